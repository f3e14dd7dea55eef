#pragma once
// GOstrel: the PCL XL back-end. It turns the commands played on it into a PCL XL job stream: the
// stream header and the session (BeginSession, OpenDataSource) at document start, the page set-up at each
// page start, the drawing in between, and the closing operators at document end or abort.
//
// Output path: the back-end is the sink of its own XL stream (8192 bytes). Every full buffer and every
// flush goes to the job's output channel; the first failed write stops all further output of the job and
// is answered once, by the hook during which the back-end next finishes (TakeStreamError).
//
// The members are spread over several files: ostrel.cpp (object, session and document), ostrelpage.cpp
// (page set-up), ostrelvec.cpp (vector drawing and graphics state), ostrelras.cpp (raster images and
// patterns).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "fonts/remapper.h"
#include "graphics/geom.h"
#include "graphics/transform.h"
#include "pclxl/jpegarea.h"
#include "pclxl/oldevice.h"
#include "pclxl/xlops.h"
#include "pclxl/xlstream.h"

class GBitmap;
class GClip;
class GFont;
class GScaledFont;
class GTextString;
class MTrueTypeFileFont;
class GDitherMatrix;
class GDeviceFontList;
class GTextStringGraphic;
class GMedia;
class GWorkerPool;
class GPaletteTable;
class GRowFilter;
class GRowPipeline;
class GShapeGraphic;

// The code remapper of the back-end: new codes run 256, 257, ... 8191, then 8448 on, never into the
// range 8192-8447 that passes through unchanged.
class GOstrelFontCodeRemapper : public GFontCodeRemapper {
 public:
  void AdvanceNextCode() override;
};

// A page's media as the page set-up reads it.
struct GPageMedia {
  GMedia* media = nullptr;
  GObject* object = nullptr;
  int16_t id = 0;
  std::string type_name;
  GShortSize size;
  uint16_t x_resolution = 600;
  uint16_t y_resolution = 600;
};
// Reads a page's media attribute (class 1002); false when there is none.
bool ReadPageMedia(GObject* attribute, GPageMedia& media);

// What the printer was last told of text: the selected font and the character attributes.
struct GOstrelTextState {
  std::string font_name;
  float size = 0.0f;
  int16_t symbol_set = 0;
  float bold = 0.0f;
  float shear_x = 0.0f;
  float shear_y = 0.0f;
  float scale_x = 1.0f;
  float scale_y = 1.0f;
  float angle = 0.0f;
  uint8_t sub_mode = 0;
  uint8_t writing_mode = 0;
};

// What the pen or the brush paints with, as last selected: it decides whether a transparent fill is
// drawn opaque.
enum class GOstrelPaintKind : int32_t {
  kColor = 0,    // a solid colour
  kHatch = 1,    // a hatch or hatch-like pattern
  kPattern = 2,  // another raster pattern
  kNone = 3,     // the null source
};

class GOstrel : public GPDLDevice, public XLStreamSink {
  DRV_PERSISTENT_CLASS(GOstrel, GPDLDevice, classid::kOstrel)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kStreamBufferSize = 8192;
  // Size of the area in which the stream header's comment is built (the terminating zero included).
  static constexpr size_t kHeaderCommentArea = 200;
  // The bytes of the comment that marks the end of the first half of a manual-duplex job.
  static constexpr uint16_t kFirstHalfMarkLength = 120;
  // Vendor-unique function codes.
  static constexpr uint16_t kVUJobValue = 0x2002;
  static constexpr uint16_t kVUTray5 = 0x2005;
  static constexpr uint16_t kVUHalftone18 = 0x2008;
  static constexpr uint16_t kVUHalftone22 = 0x2009;
  static constexpr uint16_t kVUColorTreatment = 0x1004;
  // Values of the raster compression setting: chosen by the port, without loss, the most compression.
  static constexpr int16_t kAutomaticCompression = 0;
  static constexpr int16_t kLosslessCompression = 1;
  static constexpr int16_t kMostCompression = 2;

  GOstrel();
  GOstrel(std::string name, GState* default_state, GObject* configuration, const int32_t& id);
  // Copies the persisted and setting-derived fields, the dither matrix, the current point, the page side
  // counter and the duplex mode; the copy has its own stream, font list and remapper and no media.
  GOstrel(const GOstrel& other);
  GOstrel& operator=(const GOstrel&) = delete;
  // Flushes nothing: bytes still buffered are lost.
  ~GOstrel() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  uint32_t GetTransformFlags() override { return 0; }

  // ---- chain node ------------------------------------------------------------------------------------
  int16_t Accept(MPeripheralHooks& visitor) override;
  void Reset() override;

  // ---- events (ostrel.cpp; the page start in ostrelpage.cpp) ----------------------------------------------
  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;
  int16_t OnManualDuplexFirstHalf(GManualDuplexFirstHalf* command) override;
  int16_t OnPageStart(GPageStart* command) override;
  int16_t OnPageEnd(GPageEnd* command) override;
  int16_t OnJobAbort(GJobAbort* command) override;
  int16_t OnPassThrough(GPassThroughCommand* command) override;

  // ---- drawing hooks (ostrelvec.cpp, ostrelras.cpp) ---------------------------------------------------
  int16_t DrawArc(GGraphic* graphic) override;
  int16_t DrawChord(GGraphic* graphic) override;
  int16_t DrawEllipse(GEllipseGraphic* graphic) override;
  int16_t EndScan(GGraphic* graphic) override;
  int16_t DrawPath(GPathGraphic* graphic) override;
  int16_t DrawPie(GGraphic* graphic) override;
  int16_t DrawPolyBezier(GPolyBezierGraphic* graphic) override;
  int16_t DrawPolyBezierTo(GPolyBezierToGraphic* graphic) override;
  int16_t DrawPolyline(GPolyLineGraphic* graphic) override;
  int16_t DrawPolylineTo(GPolyLineToGraphic* graphic) override;
  int16_t DrawPolygon(GPolygonGraphic* graphic) override;
  int16_t DrawRectangle(GRectangleGraphic* graphic) override;
  int16_t DrawRaster(GRasterGraphic* graphic) override;
  int16_t DrawRoundRectangle(GGraphic* graphic) override;
  int16_t DrawScanLine(GGraphic* graphic) override;
  int16_t BeginScan(GGraphic* graphic) override;
  // Text (ostreltext.cpp): the font found or made at the printer, its glyphs, the font selection and
  // the character attributes that changed, then SetCursor and Text.
  int16_t DrawTextString(GTextStringGraphic* graphic) override;

  // ---- attribute visits (ostrelvec.cpp) ---------------------------------------------------------------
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
  // Writes RemoveFont; the text state then selects its font again.
  void RemoveFont(const std::string& font_name) override;
  int16_t VisitRasterPaintAsPen(GRasterPaint* paint) override;
  int16_t VisitColorPaintAsPen(GColorPaint* paint) override;
  int16_t VisitRasterPaintAsBrush(GRasterPaint* paint) override;
  int16_t VisitColorPaintAsBrush(GColorPaint* paint) override;
  uint8_t MixModeToRop3(int32_t mix) override;
  // What the printer can do with the font: 4 + 16 for a TrueType kind bit + 28 for a bitmap kind bit;
  // a resident font matching a font of kind bit 0 makes it 72 (font types 4 to 7) or 8.
  uint8_t QueryFontDownload(GFont* font) override;
  // 32 for mode 0, 48 for modes 1 and 2, then 72 or 8 as above when a resident font matches the
  // metrics; 4 at once for any other mode. The value is the resident list's 16-bit id map entry (as a
  // decimal number) for the match's substitute id (option 0) or for the metrics' symbol set (option 1).
  uint8_t QueryFontFormat(const GFontMetrics* metrics, int32_t mode, int32_t option, int32_t* value, int32_t italic,
                          int32_t weight, const GDeviceFontDescription** description) override;
  // With configuration setting 1130 = 1: yes from protocol class 3.0 on. Otherwise yes when the text
  // holds a '!'.
  int AcceptPassThrough(std::string_view text) override;

  // ---- operations of the back-end ---------------------------------------------------------------------
  // The stream header line; a plain one has an empty comment.
  virtual void WriteStreamHeader(bool plain);
  // Configuration settings 561 and 562, or 2.0 when either is missing or the application asks for 2.0.
  virtual void GetProtocolClass(uint32_t& protocol_class, uint32_t& revision);
  virtual bool HasProtocolClass(uint32_t protocol_class, uint32_t revision);
  // The page's CTM of the transform: the default CTM moved to the transform's offset and turned by its
  // angle, then (with_scale) scaled by its scale.
  void WritePageTransform(const GTransformAttribute& transform, bool with_scale);
  // Writes the bitmap's source rectangle as an image in the destination, or as raster pattern number
  // pattern_id. A band of the driver's own drawing of the page (`band`) goes without loss unless the job
  // asks for the most compression.
  virtual int16_t WriteRasterImage(GBitmap* bitmap, GClip* clip, const GShortRect& destination,
                                   const GShortRect& source, bool as_pattern, int16_t pattern_id, bool band);
  // Whether the paint's pattern was written as pattern number pattern_id.
  virtual bool DefineRasterPattern(GRasterPaint* paint, int16_t pattern_id);
  // Whether the bitmap, placed in the destination, is a colour photograph worth sending as JPEG.
  bool IsPhotoImage(const GBitmap& bitmap, const GShortRect& destination) const;
  // The area the JPEG encoder writes into, kept for the job.
  GJpegOutputArea& GetJpegOutputArea() { return jpeg_area_; }
  // The threads that compress a JPEG image's strips (borrowed): by default the driver server's, none
  // without a server (the strips are then compressed one after the other).
  void SetWorkers(GWorkerPool* workers) {
    workers_ = workers;
    workers_set_ = true;
  }

  // ---- font and glyph download (ostrelfont.cpp) --------------------------------------------------------
  // The text hook calls these for a font it has made or found (name, kind and download type set). Font
  // header and character data are big-endian inside their blocks; every header and character is charged
  // to the printer-memory budget, least recently used downloads being evicted first when it runs short.
  //
  // The value written for a symbol-set code (the download type or a text's set); 0 for an unknown code.
  static uint16_t GetSymbolSetValue(int32_t code);
  // Characters a header declares for a font whose codes run first..last: at most 1024, 1024 when the
  // last code is 0xFFFF, and 1 when the last code lies below the first.
  static uint16_t GetDeclaredCharCount(uint16_t first, uint16_t last);
  // Pages of 1024 bytes a header of n characters reserves: budget flag + wide flag + code pages.
  uint32_t GetFontHeaderPages(uint16_t declared) const;
  // Evicts the least recently used downloads until `need` bytes of printer memory remain or nothing more
  // can be evicted.
  void MakeRoomForFont(uint32_t need);
  // The bitmap font header for the scaled font's codes; the font declares its characters.
  void WriteBitmapFontHeader(GFontHandle& font, const GScaledFont& scaled);
  // The TrueType font header: the global tables and the segments of the font's symbol set and writing
  // direction. False, with nothing written, when the font lacks a table or value the header needs.
  bool WriteTrueTypeFontHeader(GOstrelFontHandle& font, GFont* truetype);
  // The characters every TrueType download starts with: glyph 0 as code 0xFFFF and the symbol set's
  // default character.
  void WriteDefaultGlyphs(GOstrelFontHandle& font, GFont* truetype);
  // One ReadChar of glyph `glyph` as character `code`, then the components of a composite glyph that
  // were not sent yet, as code 0xFFFF. Answers the character bytes written. Inside BeginChar/EndChar.
  uint32_t SendTrueTypeGlyph(GOstrelFontHandle& font, MTrueTypeFileFont& file, bool vertical, uint16_t glyph,
                             uint16_t code, int depth = 0);
  // The glyphs of the text's codes from `start` on that the font has not received, with the header and
  // the default glyphs first when the font holds nothing at the printer. A font never receives more
  // characters than its header declares: the answer is how many codes from `start` on the printer holds
  // now (the caller writes those, releases the font and calls again for the rest). When the codes after
  // `start` would not fit even in a fresh font, or the font cannot be sent, the answer is the whole rest
  // and they go without glyphs. Codes are remapped as the text is when its set is not the font's.
  uint16_t SendTrueTypeGlyphs(GOstrelFontHandle& font, GFont* truetype, const GTextString& text,
                              uint16_t start = 0);
  // The same for a bitmap download: class 0 characters from the scaled font's glyph bitmaps.
  uint16_t SendBitmapGlyphs(GFontHandle& font, GScaledFont& scaled, const GTextString& text, uint16_t start = 0);
  // The character code the printer knows a text code by in the font.
  uint16_t GetDeviceCode(const GFontHandle& font, const GTextString& text, uint16_t code);

  // ---- text and font selection (ostreltext.cpp) -----------------------------------------------------------
  // The first resident description that stands for a font of these metrics, with its list; none when
  // no list holds one.
  const GDeviceFontDescription* FindResidentFont(const GFontMetrics& metrics, const GDeviceFontList** list = nullptr);
  // Sends what of the request differs from the text state and takes it into the state. A name holding
  // an ESC is a PCL selection template, filled for the size at the vertical resolution.
  void SelectFont(const GOstrelTextState& request, uint16_t y_resolution);
  // The download name of a font: the counter, the kind's letters and the typeface name without control
  // characters, cut to 64 bytes.
  static std::string MakeDownloadName(int32_t counter, const char* kind, const std::string& typeface);
  // SetCursor at the graphic's origin (for the first piece only) and Text with `count` codes of the
  // text from `start` and their advances; codes are mapped as the font's glyphs were when `remap` is a
  // download whose type is not the text's set.
  void WriteText(GTextStringGraphic* graphic, const GTextString& text, uint16_t start, uint16_t count,
                 const GFontHandle* remap = nullptr);

  // ---- bodies of the hooks whose commands are shapes without fields of their own (ostrelvec.cpp) -------
  // They also serve the hooks of the graphics library's polyline, polyline-to, poly-Bezier-to and
  // ellipse commands.
  // An open shape: a new path unless one is being built, the cursor to its start, the segments that
  // `drawTo` writes, then the paint step.
  int16_t DrawOpenShape(GShapeGraphic* shape, int16_t (GOstrel::*drawTo)(GShapeGraphic*));
  int16_t DrawPolylineShape(GShapeGraphic* shape);
  int16_t DrawPolylineToShape(GShapeGraphic* shape);
  int16_t DrawPolyBezierToShape(GShapeGraphic* shape);
  int16_t DrawEllipseShape(GShapeGraphic* shape);
  // The pen or brush source of a raster paint given by its pattern bitmap and its two flags (ostrelras.cpp).
  int16_t SelectRasterPaint(bool as_pen, const GBitmap& pattern, bool hatch, bool hatch_like);
  bool DefineRasterPattern(const GBitmap& pattern, bool hatch, bool hatch_like, int16_t pattern_id);
  GShortPoint GetCurrentPoint() const { return current_point_; }
  GOstrelPaintKind GetPenKind() const { return pen_kind_; }
  GOstrelPaintKind GetBrushKind() const { return brush_kind_; }
  bool IsTransparent() const { return transparent_ != 0; }

  // ---- output path ------------------------------------------------------------------------------------
  int32_t Flush(XLStream* stream, uint32_t user_value, uint8_t* buffer, int32_t count) override;
  // The output error (0 when none), which is then forgotten.
  int16_t TakeStreamError();
  XLStream* GetStream() const { return stream_.get(); }

  // ---- fields read by the hooks -----------------------------------------------------------------------
  uint16_t GetXResolution() const { return x_resolution_; }
  uint16_t GetYResolution() const { return y_resolution_; }
  bool IsColor() const { return color_ != 0; }
  GMedia* GetCurrentMedia() const { return current_media_; }
  GDitherMatrix* GetDitherMatrix() const { return dither_; }
  const GOstrelTextState& GetTextState() const { return text_; }
  int16_t GetRasterMode() const { return raster_mode_; }
  int16_t GetRasterSetting() const { return raster_setting_; }
  int16_t GetDuplexMode() const { return duplex_mode_; }
  int16_t GetPageSideCounter() const { return page_sides_; }
  int16_t GetLastMediaSource() const { return last_media_source_; }
  const std::string& GetLastMediaType() const { return last_media_type_; }
  int16_t GetOutputError() const { return output_error_; }
  bool IsWriting() const { return writing_ != 0; }

 protected:
  // Writes bytes to the output channel unchanged, outside the stream; a failure stops the output as a
  // failed stream write does.
  void WriteToChannel(const uint8_t* bytes, uint32_t count);
  // Flushes the stream, then writes each string of setting 986 to the output channel.
  void WriteJobStrings();
  // Forgets the font selected on the printer and the character attributes sent.
  void ResetTextState();
  // The closing operators of a session: every downloaded font released, CloseDataSource, EndSession.
  void CloseSession();
  // Page set-up pieces (ostrelpage.cpp).
  void WriteColorOptions(GObject* options, bool second_version);
  void WriteDownloadedHalftone();
  // Ends a shape at the top level: PaintPath, bracketed by opaque transfer modes where transparency
  // would otherwise drop the fill.
  void WritePaintStep();
  // Whether the brush (or, with no brush, the pen) paints a solid colour or a non-hatch pattern.
  bool BrushFills() const;
  bool PaintFills() const;
  // Raster image pieces (ostrelras.cpp): the compression an image or pattern gets (before JPEG may
  // fall back), the colour space (answering whether the pixels index the palette written), one block of
  // image or pattern data, and the blocks of a row encoder's rows.
  XLCompressMode ChooseCompression(bool as_pattern, bool band, const GBitmap& bitmap, const GShortRect& destination);
  XLColorMapping WriteImageColorSpace(const GPaletteTable* palette, uint8_t bits);
  void WriteRasterBlock(bool as_pattern, uint16_t start, uint16_t lines, XLCompressMode compression,
                        std::span<const uint8_t> data);
  void WriteRowBlocks(GRowPipeline& pipeline, GRowFilter& encoder, XLCompressMode compression, bool as_pattern,
                      int32_t height);
  using BoxWithEndsOperator = void (*)(XLStream*, XLBox16, XLPoint16, XLPoint16);
  int16_t DrawBoxWithEnds(GGraphic* graphic, BoxWithEndsOperator op);

  XLStreamPtr stream_;
  int32_t transparent_ = 0;
  GOstrelPaintKind pen_kind_ = GOstrelPaintKind::kColor;
  GOstrelPaintKind brush_kind_ = GOstrelPaintKind::kColor;
  int16_t reserved_ = 1;
  GMedia* current_media_ = nullptr;
  // The page sub-state's media, held while it is the current media.
  GCountedPtr media_hold_;
  int16_t output_error_ = 0;
  int32_t writing_ = 1;
  uint16_t x_resolution_ = 0;
  uint16_t y_resolution_ = 0;
  int32_t color_ = 0;
  int32_t pattern_scaling_ = 1;
  int32_t resolution_mode2_ = 0;
  int16_t raster_mode_ = 1;
  int16_t raster_setting_ = 0;
  // The page CTM last written on the page (the default CTM after BeginPage): the one in effect at the
  // printer, whichever state the transform came in.
  GTransformAttribute page_ctm_{0, GShortPoint{0, 0}, 1.0f, 1.0f};
  GDitherMatrix* dither_ = nullptr;
  // The dither matrix, held while it is the job's.
  GCountedPtr dither_hold_;
  int32_t edge_to_edge_ = 0;
  GShortPoint current_point_{0, 0};
  int16_t last_media_source_ = 0;
  std::string last_media_type_;
  int16_t page_sides_ = -1;
  int16_t duplex_mode_ = -1;
  GOstrelTextState text_;
  GJpegOutputArea jpeg_area_{true};
  // The strips' rows and streams while a JPEG image is compressed, kept for the job like jpeg_area_.
  GJpegOutputArea jpeg_strips_;
  GWorkerPool* workers_ = nullptr;
  bool workers_set_ = false;
};

// The registration list of the PCL XL classes.
std::span<const GClassEntry> PclXlClassEntries();
