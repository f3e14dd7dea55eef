#pragma once
// GPcl5e: the PCL 5e back-end with vector graphics in QX-GL/2. It writes every command that carries a
// value through its template interpreter into its own 8192-byte buffer, whose sink is the back-end: a
// full buffer or a flush goes to the job's output channel. The first failed write stops the job's output
// and is answered once, by the document or page operation that next finishes.
//
// Within a page the printer is either in PCL mode or in QX-GL/2 mode. Source transparency, pattern
// transparency and the raster operation are held separately on each side; the two pending masks say
// which of them a side does not hold yet, and each switch writes what its mask asks for.
//
// The members are spread over pcl5e.cpp (object, job, mode switch, cursor, page transform),
// pcl5page.cpp (page start and end), pcl5ras.cpp (raster images and patterns), pcl5color.cpp (colour
// modes, palettes, paints, patterns and raster operations) and pcl5vec.cpp (vector shapes, line
// attributes and clips).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/color.h"
#include "graphics/geom.h"
#include "pclxl/oldevice.h"
#include "pclxl/xlstream.h"
#include "pdl/pcltmpl.h"
#include "runtime/media.h"

class GBitmap;
class GBrush;
class GDeviceFontDescription;
class GFont;
class GPclFontHandle;
struct GPclGlyphFontKey;
class GScaledFont;
class GTextString;
class GCap;
class GClip;
class GClipToPage;
class GClipToPath;
class GClipToRectangle;
class GClipToSingleRectangle;
class GDashedPen;
class GFillMode;
class GJoint;
class GMiterJoint;
class GNoBrush;
class GNoPen;
class GPen;
class GRasterOperation;
class GShapeGraphic;
class GDitherMatrix;
class GPaletteTable;

// The device capabilities of a PCL 5e printer, from the capability record 136 of the configuration's
// list 112.
struct GPcl5eCapabilities {
  bool segmented_font_headers = false;  // bit 0
  bool pixel_placement = false;         // bit 1
  bool logical_operations = false;      // bit 2
  bool rotated_custom_paper = false;    // bit 3: 90 and 270 degrees exchanged
  bool uncentred_custom_paper = false;  // bit 4
  bool quick_rectangle_fill = false;    // bit 8
  bool custom_paper_command = false;    // bit 9
  bool custom_logical_page = false;     // bit 10
  bool duplex_command = false;          // bit 11 clear
};

// The colour mode of the job.
enum class GPcl5eColorMode : int32_t { kGray = 0, kColor = 1, kMonochrome = 2 };

class GPcl5e : public GPDLDevice, public XLStreamSink {
  DRV_PERSISTENT_CLASS(GPcl5e, GPDLDevice, classid::kPcl5e)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kStreamBufferSize = 8192;
  // Row data goes out in chunks of at most this many bytes.
  static constexpr int32_t kRasterChunkBytes = 32512;
  // Colour rows longer than this are never sent adaptively.
  static constexpr int32_t kAdaptiveRowLimit = 10836;
  // Bytes written at the end of the first half of a manual-duplex job.
  static constexpr uint32_t kFirstHalfMarkLength = 200;
  // The resolution at which the printer lays a user-defined pattern whose header states none (the
  // format-1 header of colour and grey patterns), whatever the job's resolution.
  static constexpr int32_t kUnstatedPatternResolution = 2 * kPatternResolution;

  // Bits of the two pending masks (and of the masks of the mode switch).
  enum : uint32_t {
    kRestoreSourceTransparency = 1,
    kRestorePatternTransparency = 2,
    kRestoreRasterOperation = 4,
    kRestoreInputWindow = 8,
  };

  GPcl5e();
  GPcl5e(std::string name, GState* default_state, GObject* configuration, const int32_t& id);
  GPcl5e(const GPcl5e& other);
  GPcl5e& operator=(const GPcl5e&) = delete;
  // Flushes nothing: bytes still buffered are lost.
  ~GPcl5e() override;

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
  int16_t OnManualDuplexFirstHalf(GManualDuplexFirstHalf* command) override;
  int16_t OnPageStart(GPageStart* command) override;
  int16_t OnPageEnd(GPageEnd* command) override;
  int16_t OnJobAbort(GJobAbort* command) override;
  int16_t OnPassThrough(GPassThroughCommand* command) override;

  int16_t DrawRaster(GRasterGraphic* graphic) override;
  int16_t VisitTransform(GTransformAttribute* attribute) override;
  int16_t VisitValueAttribute(GValueAttribute* attribute) override;
  int16_t VisitStringAttribute(GStringAttribute* attribute) override;
  int16_t VisitRangeAttribute(GRangeAttribute* attribute) override;
  int16_t VisitEnumAttribute(GEnumAttribute* attribute) override;

  // ---- operations of the output-language device --------------------------------------------------------
  void RemoveFont(const std::string&) override {}
  int16_t VisitRasterPaintAsPen(GRasterPaint* paint) override;
  int16_t VisitColorPaintAsPen(GColorPaint* paint) override;
  int16_t VisitRasterPaintAsBrush(GRasterPaint* paint) override;
  int16_t VisitColorPaintAsBrush(GColorPaint* paint) override;
  // 1 when the bytes hold an ESC.
  int AcceptPassThrough(std::string_view text) override;

  // ---- operations of the back-end -------------------------------------------------------------------------
  virtual void ReadCapabilities();
  // Writes the bitmap's source rectangle as an image in the destination (device dots), or as the
  // user-defined pattern pattern_id. An optional clip cuts it.
  virtual int16_t WriteRaster(GBitmap* bitmap, const GShortRect& destination, const GShortRect& source,
                              GBitmap* mask, bool as_pattern, int16_t pattern_id, GClip* clip);
  // Downloads a bitmap as user-defined pattern pattern_id; answers whether anything was written. The
  // scale flag asks for the pattern to be scaled to the resolution; refuse_scaling keeps it at 1 dot per
  // pixel even with pattern scaling on.
  virtual bool DownloadPattern(const GBitmap& bitmap, bool scale, bool refuse_scaling, int16_t pattern_id);
  // Selects the palette of an image and downloads its colour entries.
  void ConfigureImageData(const GPaletteTable* palette, uint8_t bits_per_pixel, bool as_pattern);

  // Enters QX-GL/2 when not in it, then writes the QX-GL/2 state that the mask asks for.
  void EnterGL2(uint32_t mask);
  // Returns to PCL when in QX-GL/2, then writes the PCL state that the mask asks for. With forget set,
  // the next entry writes the whole QX-GL/2 set-up again.
  void LeaveGL2(uint32_t mask, bool forget = false);
  void SetGL2Mode(bool gl2);
  void SetSourceTransparency(int32_t value);
  void SetPatternTransparency(int32_t value);
  // Moves the PCL cursor; a forced coordinate is written even when the printer already has it.
  void MoveCursor(int16_t x, int16_t y, bool force_x, bool force_y);
  // Moves the PCL cursor to a device point (dots on the physical page): x counts from the left edge of
  // the printer's logical page, y from the top-margin origin. Text, images and the picture frame all
  // place themselves through this one mapping.
  void MoveCursorToDevice(int32_t x, int32_t y, bool force_x, bool force_y);
  // The PCL cursor of a device point, and whether the printer prints a character there (a negative
  // cursor is clamped to the page's edge, and the printer drops a character whose cursor lies past the
  // logical page's right edge).
  GShortPoint CursorOfDevice(int32_t x, int32_t y) const;
  bool CursorReaches(int32_t x, int32_t y) const;
  // The page transform of the graphics state: the scales (1 for none or 0) and the device offset of the
  // page's (0, 0).
  struct PageTransform {
    float sx = 1.0f, sy = 1.0f;
    GShortPoint offset{0, 0};
  };
  PageTransform CurrentPageTransform();
  // A page point on the device, through the page transform.
  static GShortPoint DeviceOfPage(const PageTransform& t, GShortPoint page);
  void SetOrientation(int32_t orientation);
  void SetRotation(int32_t rotation);
  // Selects palette number n when it is not the current one (colour and grey modes only).
  void SetPalette(int32_t number);

  // ---- colour (pcl5color.cpp) ---------------------------------------------------------------------------
  // Pen or brush paint kinds.
  enum : int32_t { kSolidPaint = 0, kOpaquePattern = 1, kTransparentPattern = 2, kNoPaint = 3 };
  // The use of a paint.
  enum : int32_t { kPenUse = 1, kBrushUse = 2 };
  // The number of downloaded patterns the back-end keeps track of; ids run from 1 to this.
  static constexpr int32_t kPatternSlots = 256;

  // The page's colour set-up: the colour mode, the palettes and the colour options.
  void ColourSetUp();
  // Writes the colour commands of a paint of the kind for the use; the raster flag asks for the palette
  // to be selected again afterwards.
  void SelectPaint(int32_t kind, int32_t use, bool raster);
  void UsePaint(int32_t kind, int32_t use);
  void UsePaintForRaster(int32_t kind, int32_t use);
  void SelectPen(int32_t pen);
  void SetFillType(int32_t type);
  int16_t VisitRasterOperation(GRasterOperation* attribute) override;
  // The id of a downloaded dither pattern for the colour's grey (downloaded when no pattern holds it).
  int16_t ShadePattern(const GRGBColor& color);
  // Downloads the paint's bitmap as a pattern (a hatch's cells scaled to the resolution); answers its id
  // (0 when nothing could be downloaded).
  int16_t RasterPattern(GRasterPaint& paint);
  // The pattern of the pen's or the brush's raster paint, downloaded when it is not in the printer yet
  // (a paint visited outside a page goes at its first use); 0 when none could be.
  int16_t PenPattern();
  int16_t BrushPattern();
  // In colour and grey modes: the pen strokes solid again after a pattern pen.
  void ClearPenPattern();
  uint8_t GetPatternPalette(int16_t id) const;
  // The grey level the job's grey conversion gives a colour.
  uint8_t GrayOf(int red, int green, int blue) const;
  int32_t GetPalette() const { return palette_; }
  bool IsOnePalette() const { return one_palette_ != 0; }
  bool IsBlackOverride() const { return black_override_ != 0; }
  GPcl5eColorMode GetDeviceColorMode() const { return device_color_mode_; }

  // ---- vectors (pcl5vec.cpp) -------------------------------------------------------------------------------
  // Paint flags.
  enum : uint32_t { kStroke = 1, kFill = 2 };
  // Polygon state bits.
  enum : uint8_t { kPolygonPaint = 1, kPolygonOpen = 2 };
  // The most points an arc or ellipse gives.
  static constexpr int32_t kArcPointCount = 50;

  int16_t DrawEllipse(GEllipseGraphic* graphic) override;
  int16_t DrawPath(GPathGraphic* graphic) override;
  int16_t DrawPolyBezier(GPolyBezierGraphic* graphic) override;
  int16_t DrawPolyBezierTo(GPolyBezierToGraphic* graphic) override;
  int16_t DrawPolyline(GPolyLineGraphic* graphic) override;
  int16_t DrawPolylineTo(GPolyLineToGraphic* graphic) override;
  int16_t DrawPolygon(GPolygonGraphic* graphic) override;
  int16_t DrawRectangle(GRectangleGraphic* graphic) override;
  int16_t VisitPen(GPen* attribute) override;
  int16_t VisitDashedPen(GDashedPen* attribute) override;
  int16_t VisitNoPen(GNoPen* attribute) override;
  int16_t VisitBrush(GBrush* attribute) override;
  int16_t VisitNoBrush(GNoBrush* attribute) override;
  int16_t VisitCap(GCap* attribute) override;
  int16_t VisitJoint(GJoint* attribute) override;
  int16_t VisitMiterJoint(GMiterJoint* attribute) override;
  int16_t VisitFillMode(GFillMode* attribute) override;
  int16_t VisitClipToPage(GClipToPage* attribute) override;
  int16_t VisitClipToPath(GClipToPath* attribute) override;
  int16_t VisitClipToRectangle(GClipToRectangle* attribute) override;
  int16_t VisitClipToSingleRectangle(GClipToSingleRectangle* attribute) override;

  void SetPenWidth(int32_t width);
  void ClosePolygonFigure();
  void BeginPaint(bool fill);
  void EndPaint(uint8_t saved_state);
  void PaintPolygon();
  // The Bezier points of an elliptic arc in the box (left, top, right, bottom) from the angle of p to
  // that of q (the whole ellipse when they are the same point); answers how many points it wrote.
  static int32_t ArcPoints(const GShortRect& box, GShortPoint p, GShortPoint q, int32_t mode,
                           std::array<GShortPoint, kArcPointCount>& points);
  // Sine and cosine of an angle in tenths of a degree, scaled by 32768.
  static int32_t SinTenths(int32_t angle);
  static int32_t CosTenths(int32_t angle) { return SinTenths(angle + 900); }
  // The angle of a vector (dy positive upward) in tenths of a degree, 0 to 3599.
  static int32_t Atan2Tenths(int32_t dx, int32_t dy);
  uint32_t GetPaintFlags() const { return paint_flags_; }
  int32_t GetFillRule() const { return fill_rule_; }
  uint8_t GetPolygonState() const { return polygon_state_; }
  int32_t GetClipMode() const { return clip_mode_; }
  const GShortRect& GetClipRectangle() const { return clip_rect_; }

  // ---- fonts (pcl5dl.cpp) --------------------------------------------------------------------------------
  // A resident font found for a font: the description and whether it came with the model (its selection
  // template is then a command template) or from the printer's storage devices (outside input).
  struct ResidentMatch {
    const GDeviceFontDescription* description = nullptr;
    bool from_model = false;
  };
  // The PCL symbol-set value of a symbol-set type (number x 32 + letter - 64), 0 for an unknown type.
  static uint16_t SymbolSetValue(int32_t type);
  // Whether a selection template from the printer's storage devices is nothing but PCL font-selection
  // commands (ESC "(" symbol set, ESC "(s" parameter groups) with numbers or the height, pitch and width
  // placeholders as values; only such a template is used.
  static bool IsFontSelectionOnly(const std::string& text);
  // The handle of the font: attached, listed, resident or a new download. None when the font can be
  // neither matched nor downloaded.
  GPclFontHandle* FindFontHandle(GFont* font, int32_t text_format);
  // A new resident-font handle, attached and listed, or none.
  GPclFontHandle* FindResidentFont(GFont* font);
  // Whether the font prints as a resident font of the printer (attached already or matched).
  bool HasResidentFont(GFont* font);
  ResidentMatch MatchResidentFont(const GFontMetrics& metrics);
  bool DownloadBitmapHeader(GPclFontHandle& handle, GScaledFont& source);
  bool DownloadTrueTypeHeader(GPclFontHandle& handle, GFont* font);
  // The codes are the text's; `device_codes` the codes the printer's font holds them under.
  void DownloadBitmapCharacters(GPclFontHandle& handle, GScaledFont& source, const GTextString& text,
                                const std::vector<uint16_t>& device_codes);
  void DownloadTrueTypeCharacters(GPclFontHandle& handle, GFont* font, const GTextString& text,
                                  const std::vector<uint16_t>& device_codes);
  // Sends one glyph (and the components it lacks) as the character code; answers the bytes sent.
  uint32_t DownloadTrueTypeGlyph(GFont* font, GPclFontHandle& handle, uint16_t glyph, uint16_t code, int depth = 0);
  void SelectResidentFont(GFont* font, const ResidentMatch& match, int32_t symbol_set);
  void SelectResidentFontForLabels(GFont* font, const ResidentMatch& match, int32_t symbol_set);
  void SelectTrueTypeFont(GFont* font, GPclFontHandle& handle, int32_t symbol_set);
  void SelectBitmapFont(GScaledFont& source, GPclFontHandle& handle, int32_t symbol_set);
  void SelectFontById(int32_t id);
  void SetTextPath(int32_t path);
  void SetTextAngle(float degrees);
  void DeleteSoftFont(int32_t id);
  // The text angle of a font (its character angle), degrees.
  static float TextAngleOf(GFont* font);
  // The font height in hundredths of a point at the page scale.
  int32_t HeightHundredths(GFont* font) const;
  uint8_t QueryFontDownload(GFont* font) override;
  uint8_t QueryFontFormat(const GFontMetrics* metrics, int32_t mode, int32_t option, int32_t* value, int32_t italic,
                          int32_t weight, const GDeviceFontDescription** description) override;
  // The PCL font ids that fonts of this device hold.
  bool HoldsFontId(int32_t id) const { return held_font_ids_.contains(id); }
  void HoldFontId(int32_t id) { held_font_ids_.insert(id); }
  void DropFontId(int32_t id) { held_font_ids_.erase(id); }
  int32_t GetFontIdWritten() const { return font_id_written_; }
  float GetTextAngle() const { return text_angle_; }

  // ---- text (pcl5text.cpp) ----------------------------------------------------------------------------------
  int16_t DrawTextString(GTextStringGraphic* graphic) override;
  virtual int16_t DrawTextAsGlyphs(GTextStringGraphic* graphic);
  // What the codes of a glyph font for the font's run of that symbol set stand for.
  GPclGlyphFontKey GlyphFontKey(GFont* font, int32_t text_set) const;
  // 0 inside the text clip, 1 cut by it, 2 wholly outside; the cell is width x height dots with its top
  // left at the position less the ascent.
  int32_t GlyphVisibility(GShortPoint position, int16_t width, int16_t height, int16_t ascent);
  GShortRect TextClipRectangle();

  // ---- output path ------------------------------------------------------------------------------------
  int32_t Flush(XLStream* stream, uint32_t user_value, uint8_t* buffer, int32_t count) override;
  // The output error (0 when none), which is then forgotten.
  int16_t TakePendingError();
  XLStream* GetStream() const { return stream_.get(); }
  GPclTemplateInterpreter& Interpreter() { return interpreter_; }
  // Runs a template into the output buffer with the arguments A, B, ... given.
  void Emit(const char* text, std::initializer_list<int32_t> arguments = {});
  // Writes bytes into the output buffer.
  void WriteBytes(const uint8_t* bytes, uint32_t count);

  // ---- state read by the drawing parts and the tests -----------------------------------------------------
  const GPcl5eCapabilities& GetCapabilities() const { return caps_; }
  GPcl5eColorMode GetColorMode() const { return color_mode_; }
  void SetColorMode(GPcl5eColorMode mode) { color_mode_ = mode; }
  uint16_t GetXResolution() const { return x_resolution_; }
  uint16_t GetYResolution() const { return y_resolution_; }
  bool IsInGL2() const { return in_gl2_ != 0; }
  GMedia* GetCurrentMedia() const { return current_media_; }
  int16_t GetPendingError() const { return pending_error_; }
  bool IsOutputEnabled() const { return output_enabled_ != 0; }
  int16_t GetSheetSideCounter() const { return sheet_sides_; }
  uint32_t GetPclPendingMask() const { return pcl_pending_; }
  uint32_t GetGL2PendingMask() const { return gl2_pending_; }
  void SetDitherMatrix(GDitherMatrix* matrix) { dither_ = matrix; }

 protected:
  // Writes bytes to the output channel outside the buffer; a failure stops the output.
  void WriteToChannel(const uint8_t* bytes, uint32_t count);
  // Setting 986 of the document, else of the back-end's configuration: strings written raw at document
  // start and end.
  GObject* RawStrings();
  void WriteRawStrings();
  void ResetDefaults();
  void MakeBuffers();
  // A new downloaded-font list and code remapper, and no font selected.
  void MakeFontBookkeeping();
  // Page set-up pieces (pcl5page.cpp).
  void WritePaperSize(GObject* configuration, const GMedia& media, int16_t id, bool custom, int32_t orientation);
  // `manual_duplex`: the second pass of manual duplex on a page with duplex on.
  void CustomSizeRegistration(const GMedia& media, int32_t orientation, bool manual_duplex);
  int32_t DitherWidth() const;
  // Where the printer's logical page starts on a paper (its id), in dots from the left edge.
  static int32_t LogicalPageLeft(int16_t paper, bool landscape, int32_t resolution);

  XLStreamPtr stream_;
  GPclTemplateInterpreter interpreter_;
  uint32_t pcl_pending_ = 0;
  uint32_t gl2_pending_ = 0;
  int32_t in_gl2_ = 0;
  int32_t gl2_context_set_ = 0;
  int32_t user_scaling_set_ = 0;
  int32_t raster_operation_ = 240;
  int32_t pattern_transparent_ = 1;
  int32_t source_transparent_ = 1;
  int32_t clip_mode_ = 0;
  int32_t clip_mode_written_ = 0;
  GShortRect clip_rect_{0, 0, 0, 0};
  int16_t paper_size_written_ = -1;
  int16_t sheet_sides_ = 0;
  int16_t duplex_written_ = 0;
  int32_t logical_page_ = 0;
  GPcl5eCapabilities caps_;
  int32_t palette_ = 10;
  int32_t palette_configured_ = 10;
  std::unique_ptr<GPaletteTable> image_palette_;
  int32_t orientation_written_ = -1;
  int32_t rotation_written_ = -1;
  int32_t cursor_x_stale_ = 1;
  int32_t cursor_y_stale_ = 1;
  int16_t cursor_x_ = 0;
  int16_t cursor_y_ = 0;
  // The device point (dots on the physical page) of the PCL cursor's (0, 0): the logical page's left
  // edge and the top-margin origin.
  int32_t page_left_ = 0;
  int32_t page_top_ = 0;
  // The device x of the logical page's right edge: a character whose cursor lies there or right of it is
  // not printed. No edge while the page's logical page is not known.
  int32_t page_right_ = INT32_MAX;
  // The device point where the QX-GL/2 picture frame's corner lies: the printable origin, or as near to
  // it as the cursor reaches; the scaling origin carries the rest.
  int32_t frame_x_ = 0;
  int32_t frame_y_ = 0;
  GMedia* current_media_ = nullptr;
  GCountedPtr media_hold_;
  GMedia rotated_media_;
  int16_t pending_error_ = 0;
  int32_t output_enabled_ = 1;
  uint16_t x_resolution_ = 600;
  uint16_t y_resolution_ = 600;
  GPcl5eColorMode color_mode_ = GPcl5eColorMode::kMonochrome;
  GPcl5eColorMode device_color_mode_ = GPcl5eColorMode::kMonochrome;
  int32_t scale_patterns_ = 0;
  int32_t medium_resolution_ = 0;
  int16_t compression_choice_ = 0;
  GDitherMatrix* dither_ = nullptr;
  GCountedPtr dither_hold_;
  float scale_x_ = 1.0f;
  float scale_y_ = 1.0f;
  // The device offset of the page transform last visited on this page, and whether one was.
  GShortPoint transform_offset_{0, 0};
  int32_t transform_visited_ = 0;
  int32_t scaled_origin_x_ = 0;
  int32_t scaled_origin_y_ = 0;
  int16_t raster_presentation_written_ = 0;
  int16_t paper_source_written_ = -1;
  std::string media_type_written_;
  int16_t raster_pattern_id_ = 0;
  // The raster paints of the pen and the brush, and the pattern each has in the printer (0: none yet).
  GCountedPtr pen_pattern_paint_;
  GCountedPtr brush_pattern_paint_;
  int16_t pen_pattern_id_ = 0;
  // The pen strokes with a pattern (colour and grey modes), not its pen colour.
  int32_t pen_pattern_on_ = 0;
  // A page of the output channel has begun and not yet ended.
  int32_t stream_page_open_ = 0;

  // ---- colour state ----
  // A colour that the printer holds for pen 1 or pen 2, and the palette it was set in.
  struct ColorCache {
    std::optional<std::array<uint8_t, 3>> rgb;
    int32_t palette = 10;
  };
  struct PatternEntry {
    int32_t kind = 0;  // 1 shade pattern, 2 raster pattern
    uint8_t palette = 0;
    uint8_t low = 0;
    uint8_t high = 0;
  };
  // Resets the colour and vector state of a page or job.
  void ResetColourState();
  void ResetVectorState();
  // Writes the screened-vector command of the pen for a colour in monochrome mode (unless it was the
  // last one written and `always` is clear).
  void WritePenScreen(const std::array<uint8_t, 3>& rgb, bool always);
  std::array<uint8_t, 3> ShownColor(const std::array<uint8_t, 3>& rgb) const;
  // Reads a colour-option value through a mapping table.
  int32_t MappedOption(GObject* options, int kind, int aspect, int32_t table);
  // Fills a rectangle (device dots); nothing when it is empty.
  int16_t FillRectangle(GShortRect rect);
  // Writes a point list after "PDBZ" or "BZ".
  void WriteAbsolutePoints(const GShortPoint* points, uint32_t count);
  // Writes points relative to the pen position after "PE", which then follows them.
  void WriteRelativePoints(const GShortPoint* points, uint32_t count);
  int16_t DrawPolylineToShape(GShapeGraphic* shape);
  int16_t DrawPolyBezierToShape(GShapeGraphic* shape);

  int32_t color_options_kind_ = 0;
  int32_t one_palette_ = 0;
  ColorCache pen_cache_;
  ColorCache brush_cache_;
  int32_t selected_pen_ = 255;
  int32_t fill_type_written_ = -1;
  int32_t pen_paint_kind_ = kNoPaint;
  int32_t brush_paint_kind_ = kNoPaint;
  std::optional<std::array<uint8_t, 3>> pen_color_;
  std::optional<std::array<uint8_t, 3>> brush_color_;
  // The screened-vector level or pattern last written for the pen in monochrome mode.
  std::optional<std::pair<int32_t, int32_t>> pen_screen_written_;
  int32_t fill_selected_ = 0;
  int32_t pattern_selected_ = 0;
  int32_t black_override_ = 0;
  std::array<PatternEntry, kPatternSlots> patterns_{};
  int32_t next_pattern_slot_ = 0;
  int32_t patterns_used_ = 0;

  // ---- font and text state ----
  struct FontKey {
    std::string name;
    int32_t id = -1;
    int32_t size = -1;
    int32_t symbol_set = -1;
    bool vertical = false;
    bool operator==(const FontKey&) const = default;
  };
  // Forgets the font selection (page start, document end).
  void ForgetFontSelection();
  // Writes the font's glyph download id selection ("*c#D") once per run.
  void SelectDownloadId(int32_t id, bool& done);
  // The kind of characters a text run writes with.
  enum class TextFont { kResident, kTrueType, kBitmap };
  struct RunFont {
    TextFont kind = TextFont::kResident;
    GFont* font = nullptr;
    GPclFontHandle* handle = nullptr;
    ResidentMatch resident;
    int32_t symbol_set = 0;
    int16_t ascent = 0;
    int16_t cell_width = 0;
    int16_t cell_height = 0;
  };
  void WriteTextRun(GTextStringGraphic* graphic, const GTextString& text, const std::vector<uint16_t>& codes,
                    const RunFont& run);
  // One character as a QX-GL/2 label at the position.
  void WriteLabel(uint16_t code, bool wide, GShortPoint position, const RunFont& run, bool& first_label);
  void FlushPending(std::vector<uint8_t>& pending);
  void DownloadGlyphBlockFont(GPclFontHandle& handle, GScaledFont& source, uint16_t code);
  // A bitmap soft-font header (68 bytes of format 20, or 90 of format 16 when segmented).
  std::vector<uint8_t> BitmapHeaderBytes(GScaledFont& source, int32_t id, bool segmented, uint16_t symbol_set);
  // Writes the glyph of the code as character `device_code` of the current download id; answers the
  // bytes of descriptor and data.
  uint32_t WriteBitmapCharacter(GScaledFont& source, uint16_t code, uint16_t device_code);

  FontKey font_key_;
  float text_angle_ = 0.0f;
  int32_t italic_simulated_ = 0;
  int32_t bold_simulated_ = 0;
  int32_t font_id_written_ = -1;
  int32_t text_path_written_ = 10;
  std::set<int32_t> held_font_ids_;

  // ---- vector state ----
  uint32_t paint_flags_ = 0;
  int32_t fill_rule_ = 0;
  uint8_t polygon_state_ = 0;
  GShortPoint pen_position_{0, 0};
  std::optional<std::vector<GShortPoint>> remembered_polygon_;
  int32_t pen_width_written_ = -1;
  int32_t user_line_type_ = 0;
};

// The registration list of the PCL 5e classes.
std::span<const GClassEntry> Pcl5eClassEntries();
