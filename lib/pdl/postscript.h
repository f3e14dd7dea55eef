#pragma once
// GPostScript: the back-end that writes a job as PostScript Level 2 through its GPSWriter. Document start
// reads the job's settings into the writer (page device, colour set-up, encodings); the header, prolog and
// set-up go out at the first page start; each page has its set-up and trailer, the document its trailer.
// Drawing uses the short procedure names of the standard procedure set.
//
// A failed write to the output channel stops the job's output and is answered once, by the next chain
// operation. Under application PostScript (the application writes the document structure) the back-end
// writes no structure of its own, only drawing and the procedure sets the application asks for.
//
// The members are spread over postscript.cpp (object, job, pages, pass-through) and psdraw.cpp (drawing).
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/geom.h"
#include "graphics/transform.h"
#include "pclxl/dlfont.h"
#include "pclxl/oldevice.h"
#include "pdl/pswriter.h"

class GBitmap;
class GDeviceFontDescription;
class GDitherMatrix;
class GFont;
class GPSFontHandle;
class GMedia;
class GPaletteTable;
class GShapeGraphic;
class GTextString;

class GPostScript : public GPDLDevice, public GPSSink {
  DRV_PERSISTENT_CLASS(GPostScript, GPDLDevice, classid::kPostScript)

 public:
  static constexpr uint32_t kVersion = 1;
  // Image data goes out in blocks below this many bytes.
  static constexpr int32_t kImageBlockBytes = 16384;
  // Output modes.
  static constexpr int32_t kModeNone = 0;
  static constexpr int32_t kModeDrawing = 1;
  static constexpr int32_t kModePassThrough = 2;

  GPostScript();
  GPostScript(std::string name, GState* default_state, GObject* configuration, const int32_t& id);
  GPostScript(const GPostScript& other);
  GPostScript& operator=(const GPostScript&) = delete;
  ~GPostScript() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  uint32_t GetTransformFlags() override { return 0; }

  // ---- chain node ------------------------------------------------------------------------------------
  int16_t Accept(MPeripheralHooks& visitor) override;
  void Reset() override;

  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;
  int16_t OnPageStart(GPageStart* command) override;
  int16_t OnPageEnd(GPageEnd* command) override;
  int16_t OnJobAbort(GJobAbort* command) override;
  int16_t OnPassThrough(GPassThroughCommand* command) override;
  int16_t OnDownloadHeader(GDownloadHeaderCommand* command) override;

  int16_t DrawEllipse(GEllipseGraphic* graphic) override;
  int16_t DrawPath(GPathGraphic* graphic) override;
  int16_t DrawPolyBezier(GPolyBezierGraphic* graphic) override;
  int16_t DrawPolyBezierTo(GPolyBezierToGraphic* graphic) override;
  int16_t DrawPolyline(GPolyLineGraphic* graphic) override;
  int16_t DrawPolylineTo(GPolyLineToGraphic* graphic) override;
  int16_t DrawPolygon(GPolygonGraphic* graphic) override;
  int16_t DrawRectangle(GRectangleGraphic* graphic) override;
  int16_t DrawRaster(GRasterGraphic* graphic) override;
  // Downloads a whole face ahead of its text: an outline font as a Type 42 font with all its glyph data,
  // a bitmap font as a Type 3 font with the glyphs of codes 0 to 255.
  int16_t DownloadFace(GDownloadFace* command) override;
  // Text in a printer-resident font: the font re-encoded for the text's symbol set and shown; other
  // fonts downloaded as Type 42, Type 1 or Type 3 fonts.
  int16_t DrawTextString(GTextStringGraphic* graphic) override;

  int16_t VisitBrush(GBrush* attribute) override;
  int16_t VisitCap(GCap* attribute) override;
  int16_t VisitClipToPage(GClipToPage* attribute) override;
  int16_t VisitClipToPath(GClipToPath* attribute) override;
  int16_t VisitClipToRectangle(GClipToRectangle* attribute) override;
  int16_t VisitClipToSingleRectangle(GClipToSingleRectangle* attribute) override;
  int16_t VisitColorMap(GColorMap* attribute) override;
  int16_t VisitDashedPen(GDashedPen* attribute) override;
  int16_t VisitFillMode(GFillMode* attribute) override;
  int16_t VisitHalftone(GHalftone* attribute) override;
  int16_t VisitJoint(GJoint* attribute) override;
  int16_t VisitMiterJoint(GMiterJoint* attribute) override;
  int16_t VisitNoBrush(GNoBrush* attribute) override;
  int16_t VisitNoPen(GNoPen* attribute) override;
  int16_t VisitPen(GPen* attribute) override;
  int16_t VisitRasterOperation(GRasterOperation* attribute) override;
  int16_t VisitValueAttribute(GValueAttribute* attribute) override;
  int16_t VisitStringAttribute(GStringAttribute* attribute) override;
  int16_t VisitEnumAttribute(GEnumAttribute* attribute) override;
  int16_t VisitRangeAttribute(GRangeAttribute* attribute) override;
  int16_t VisitTransform(GTransformAttribute* attribute) override;

  // ---- operations of the output-language device --------------------------------------------------------
  void RemoveFont(const std::string&) override {}
  // PostScript cannot read the page: an operation that reads it is applied only where a 1-bit raster is
  // painted as a mask (IsMaskRop), and the no-operation of the destination alone draws nothing anyway.
  bool AppliesRop(uint8_t rop3, int sourceBits) const override;
  bool AppliesEveryRop() const override { return false; }
  // The raster operations under which a raster graphic is reduced to a 1-bit image painted as a mask.
  static bool IsMaskRop(uint32_t rop);
  // 128 for a Far East font; else 8 when a printer-resident font stands in for the font (with the
  // description and the value asked for), 32 (mode 0) or 48 (modes 1 and 2) when none does, 4 for other
  // modes.
  uint8_t QueryFontFormat(const GFontMetrics* metrics, int32_t mode, int32_t option, int32_t* value,
                          int32_t italic, int32_t weight, const GDeviceFontDescription** description) override;
  int16_t VisitRasterPaintAsPen(GRasterPaint* paint) override;
  int16_t VisitColorPaintAsPen(GColorPaint* paint) override;
  int16_t VisitRasterPaintAsBrush(GRasterPaint* paint) override;
  int16_t VisitColorPaintAsBrush(GColorPaint* paint) override;

  // ---- operations of the back-end -------------------------------------------------------------------------
  // The resource name of the header that a download-header command of the code writes: the standard
  // procedure set for code 0 and for its resend code 19; 0 (and an empty name) for any other code.
  static int GetHeaderName(int32_t code, std::string& name);
  // 1 driver drawing, 2 pass-through data; the coordinate system is switched around pass-through.
  virtual void SetOutputMode(int32_t mode);
  // The page matrix of the transform: the job's page matrix moved to the transform's offset and turned
  // by its angle, then (with_scale) scaled by its scale.
  void WritePageTransform(const GTransformAttribute& transform, bool with_scale);
  // Writes the bitmap's source rectangle into the destination (device dots), as an image or as a tiling
  // pattern left on the operand stack.
  virtual int16_t DrawImage(GBitmap* bitmap, const GShortRect& destination, const GShortRect& source,
                            bool as_pattern, bool transparent_pattern);
  // Makes the raster paint's bitmap a pattern for the brush (1) or the pen (2); 1 when it did.
  virtual int16_t DrawPatternBrush(GRasterPaint* paint, int32_t target);
  // The same for a paint's bitmap and flags: the pattern is a square of the bitmap's smaller side, grown
  // by the job's resolution over 150 when the paint scales (or the job scales patterns and the paint is
  // not transparent); it is left on the operand stack. 0 for a null or empty bitmap.
  int16_t DrawPatternBrush(const GBitmap& bitmap, bool scale, bool transparent, int32_t target);
  // A raster paint as pen or brush: its pattern selected, or no pen or brush when it makes none.
  int16_t SelectRasterPaint(bool as_pen, const GBitmap& bitmap, bool scale, bool transparent);

  // ---- the writer's sink and state read by the tests -------------------------------------------------------
  void Write(const uint8_t* bytes, uint32_t count) override;
  GPSWriter& Writer() { return *writer_; }
  int16_t TakePendingError();
  int16_t GetPendingError() const { return pending_error_; }
  bool IsOutputEnabled() const { return output_enabled_ != 0; }
  int32_t GetOutputMode() const { return output_mode_; }
  int32_t GetApplicationPostScript() const { return application_ps_; }
  int32_t GetColor() const { return color_; }
  uint16_t GetXResolution() const { return x_resolution_; }
  uint16_t GetYResolution() const { return y_resolution_; }
  GShortPoint GetCurrentPoint() const { return current_point_; }
  int32_t GetPagesStarted() const { return pages_started_; }
  // ---- the blocks of downloaded fonts defined in the printer ------------------------------------------------
  static constexpr int32_t kDefinedFonts = 512;
  bool CreateDefinedFontTable();
  void FreeDefinedFontTable() { defined_fonts_.reset(); }
  bool HasDefinedFontTable() const { return defined_fonts_ != nullptr; }
  bool IsBlockDefined(int32_t font, int32_t block) const;
  void MarkBlockDefined(int32_t font, int32_t block);
  void ClearDefinedBlocks(int32_t font);
  // Re-defines every defined block of the font as empty (a removal line each, in block order) and
  // forgets them.
  void WriteFontRemoval(int32_t font, GDownloadKind kind);

  // A font of a Far East character set was asked for or printed.
  bool HasRefusedFont() const { return refused_font_ != 0; }
  void SetDitherMatrix(GDitherMatrix* matrix) { dither_ = matrix; }

 protected:
  void ResetFields();
  // Name, number and line end: "n NAME\r\n".
  void Op(uint32_t name);
  void IntOp(int32_t value, uint32_t name);
  void Begin();
  void Paint();
  void WritePoints(const GShapeGraphic& shape, uint32_t first, uint32_t count);
  int16_t DrawPolylineToShape(GShapeGraphic* shape);
  int16_t DrawPolyBezierToShape(GShapeGraphic* shape);
  int16_t DrawOpenShape(GShapeGraphic* shape, int16_t (GPostScript::*draw_to)(GShapeGraphic*));
  void WriteClipMode(int32_t winding);
  // Writes the image's colour space; true when it wrote a palette.
  bool WriteImageColorSpace(const GPaletteTable* palette, uint8_t bits);
  void WritePrologsOnce(bool with_encodings);
  void WriteColorOptionTexts(GState* doc, bool first_page);
  int16_t Done();

  // ---- text ---------------------------------------------------------------------------------------------------
  // The last font selection written: the name and the numbers of its font matrix.
  struct GPSFontSelection {
    std::string name;
    int32_t symbol_set = 0;
    float size = 0.0f;
    float shear = 0.0f;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    float angle = 0.0f;
  };
  // The printer-resident font that stands in for a font of these metrics, searched in the device font
  // lists (only the printer's own PostScript fonts under restriction 2); none when none matches.
  const GDeviceFontDescription* FindResidentFont(const GFontMetrics& metrics);
  // A handle of a printer-resident font for the font, charged with its printer memory, entered in the
  // downloaded-font list and attached to the font.
  GPSFontHandle* MakeResidentHandle(GFont* font, const GDeviceFontDescription* description, int32_t symbol_set);
  void ShowResident(GTextStringGraphic* graphic, GFont* font, const GPSFontHandle& handle, const GTextString& text);
  // The codes of the text as single bytes of a symbol set the description supports, with that set;
  // false when the text cannot be written in any of them.
  bool ResidentCodes(const GTextString& text, const GDeviceFontDescription& description, std::vector<uint8_t>& codes,
                     int32_t& symbol_set) const;
  // The encoding vector of the mapping, once per document.
  void WriteEncodingOnce(int32_t mapping);
  // "[a b c d 0 0] r name DF", remembered as the current selection.
  void WriteFontSelection(const GPSFontSelection& selection);
  void ForgetFontSelection() { selection_ = GPSFontSelection(); }
  // Shows the codes at the text's origin in the selection; `block_name` gives the font of each block of
  // 256 codes. A run of 16-bit codes goes in pieces, one per block, each at the place of its first code.
  void ShowRun(GTextStringGraphic* graphic, const std::vector<uint16_t>& codes, bool wide,
               const GPSFontSelection& selection, std::string (*block_name)(const std::string& base, int32_t block),
               int32_t bold);

  // ---- downloaded fonts ------------------------------------------------------------------------------------
  // A handle for a font the printer does not hold: Type 42 or Type 1 for an outline font, Type 3 for a
  // bitmap font; none for a font with neither.
  GPSFontHandle* MakeDownloadHandle(GFont* font, int32_t run_set);
  void ShowType42(GTextStringGraphic* graphic, GFont* font, GPSFontHandle& handle, const GTextString& text);
  void ShowType1(GTextStringGraphic* graphic, GFont* font, GPSFontHandle& handle, const GTextString& text);
  // Defines block `block` of the handle's font: an empty Type 1 font whose glyphs come later.
  void DefineType1Block(GFont* font, GPSFontHandle& handle, int32_t block);
  // Encrypts the section and writes it as an eexec part: hexadecimal lines, the zero lines, cleartomark.
  void WriteEexecSection(std::vector<uint8_t>& section, bool with_eexec);
  void ShowType3(GTextStringGraphic* graphic, GFont* font, GPSFontHandle& handle, const GTextString& text);
  // The codes of a run as shown in the blocks of a downloaded font, with the run's codes they stand
  // for (codes above 255 remapped; a code that gets none is left out).
  void BlockCodes(const GTextString& text, std::vector<uint16_t>& shown, std::vector<uint16_t>& original,
                  bool& wide);
  // Writes the glyph of a bitmap font as "AddImg" (or "AddImgStd") with its rows; answers the bytes
  // written, 0 without a bitmap.
  uint32_t WriteType3Glyph(GFont* font, int32_t number, uint16_t code, uint16_t shown, const char* procedure);
  // A download handle of the kind for the font, attached to it and entered in the list.
  GPSFontHandle* NewDownloadHandle(GFont* font, GDownloadKind kind, int32_t symbol_set);
  // Defines block `block` of the handle's font with the glyphs of the codes given (low byte, glyph);
  // false when the font's tables cannot be read.
  // With `whole` the glyph data goes with the definition.
  bool DefineType42Block(GFont* font, GPSFontHandle& handle, int32_t block,
                         const std::vector<std::pair<uint8_t, uint16_t>>& glyphs, bool whole = false);
  // Writes the glyph's data (and its components') into the block's strings once.
  void SendType42Glyph(GFont* font, GPSFontHandle& handle, int32_t block, uint16_t glyph, int depth);
  // ---- fonts of earlier pages ------------------------------------------------------------------------------
  // A block defined on an earlier page and used again on this one: its definition and the glyphs sent so
  // far are written again, framed as the font's resource and skipped by a printer that holds the font,
  // so that the page stands alone.
  void UseBlock(int32_t font, int32_t block);
  // Frames a block's definition: the resource's first line, then the copy of what follows begins.
  void BeginBlockDefinition(int32_t font, int32_t block);
  void EndBlockDefinition();
  // Keeps what is written for the block (its glyphs) from here to EndBlockText.
  void BeginBlockText(int32_t font, int32_t block);
  void EndBlockText();
  // Writes the prolog of a font kind unless the document's prolog holds it; the bytes it counts.
  uint32_t FontPrologOnce(int32_t& sent, std::string_view text);
  // The selection of block fonts "/Fnnnbbb" of a downloaded font.
  GPSFontSelection DownloadSelection(GFont* font, int32_t number);

  // The font numbers given to download handles (their fonts' names "/Fnnn..."), as long as the font counter
  // runs.
  std::set<int32_t> given_font_numbers_;
  // What each defined block (font number, block) holds in the printer, as written: its definition and
  // the glyphs sent since; forgotten with the block.
  std::map<std::pair<int32_t, int32_t>, std::string> block_texts_;
  // The blocks and the encoding vectors the current page has used.
  std::set<std::pair<int32_t, int32_t>> page_blocks_;
  std::set<int32_t> page_encodings_;
  // The block whose text is being kept, and the text.
  std::pair<int32_t, int32_t> copied_block_{-1, -1};
  std::string copied_text_;
  std::unique_ptr<uint8_t[]> defined_fonts_;
  std::unique_ptr<GPSWriter> writer_;
  int16_t reserved_ = 1;
  GMedia* current_media_ = nullptr;
  GCountedPtr media_hold_;
  int16_t pending_error_ = 0;
  int32_t output_enabled_ = 1;
  uint16_t x_resolution_ = 0;
  uint16_t y_resolution_ = 0;
  int32_t color_ = 0;
  int32_t scale_patterns_ = 1;
  int32_t high_resolution_ = 0;
  int16_t compress_images_ = 1;
  GDitherMatrix* dither_ = nullptr;
  GCountedPtr dither_hold_;
  int32_t first_page_pending_ = 0;
  int32_t pages_started_ = 0;
  int32_t keep_gstate_ = 0;
  int32_t bitmap_fonts_only_ = 0;
  int32_t output_mode_ = kModeNone;
  int32_t restore_coordinates_ = 0;
  GShortPoint current_point_{0, 0};
  int16_t last_media_source_ = -1;
  // A page of the document selected a tray (or the manual feed) of its own.
  int32_t tray_selected_ = 0;
  std::string last_media_type_;
  int32_t type1_prolog_sent_ = 0;
  int32_t type3_prolog_sent_ = 0;
  int32_t type42_prolog_sent_ = 0;
  // The encodings and procedure-set prologs that pass-through and downloaded headers need were written.
  int32_t procset_prologs_sent_ = 0;
  int16_t resident_font_restriction_ = 2;
  int32_t mapping_symbol_set_ = 0;
  int16_t truetype_format_ = 0;
  int32_t application_ps_ = 0;
  // A page of the output channel has begun and not yet ended.
  int32_t stream_page_open_ = 0;
  int32_t refused_font_ = 0;
  GPSFontSelection selection_;
  // The page transform the job last set with its scale: the one the printer holds, which a filter that
  // places the page may have sent in a state of its own.
  GTransformAttribute page_ctm_{0, GShortPoint{0, 0}, 1.0f, 1.0f};
};

// The registration list of the PostScript classes.
std::span<const GClassEntry> PostScriptClassEntries();
