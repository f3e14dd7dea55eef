#pragma once
// GDeviceNT: the printer device of the graphics library. One object per device context of the driver
// server: the job controller that turns the engine's document, page and drawing calls into commands for
// the chain, and the printer environment that holds the DEVMODE object, over one driver context.
//
// The device answers the engine's capability records (GDIINFO, DEVINFO), makes the device surface and
// runs the documents of its PDEV. A state machine (CheckDeviceState) guards every operation; a job error
// puts the device in the failed state until the document ends.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "bandnt.h"
#include "picturent.h"
#include "fonts/fontdict.h"
#include "graphics/bitmap.h"
#include "fonts/fontmetr.h"
#include "printer/jobctl.h"
#include "runtime/prnenv.h"
#include "winplat/winddi.h"

class GBrush;
class GCap;
class GClip;
class GCommand;
class GDeviceNT;
class GGraphic;
class GGraphicBundle;
class GJoint;
class GPaint;
class GPathNT;
class GPen;
class GPrinterIdentity;
class GRasterOperation;
class GTextStringGraphic;

// What GDI keeps per printer device: the driver server's cookie of the context, its device (borrowed;
// the context owns it) and the default palette (deleted when the PDEV is disabled).
struct GPdevRecord {
  uint32_t cookie = 0;
  GDeviceNT* device = nullptr;
  HPALETTE palette = nullptr;
};

// The state the device's state machine reads.
struct GDeviceFlow {
  enum State : int32_t { kDisabled = 0, kHandedOver = 1, kEnabled = 2, kFailed = 3, kInDocument = 4 };
  enum Phase : int32_t { kPdevEnabled = 0, kPdevCompleted = 1, kSurfaceEnabled = 2 };
  int32_t state = kDisabled;
  int32_t phase = kPdevEnabled;
  bool betweenPages = false;
  bool inPage = false;
  bool banding = false;
  bool jobPending = false;
};

// Operation codes of the state check.
namespace devop {
constexpr int kEnablePdev = 3;
constexpr int kCompletePdev = 5;
constexpr int kDisablePdev = 6;
constexpr int kResetPdevNew = 7;
constexpr int kResetPdevOld = 8;
constexpr int kEnableSurface = 9;
constexpr int kDisableSurface = 10;
constexpr int kStartDoc = 11;
constexpr int kEndDoc = 12;
constexpr int kStartPage = 13;
constexpr int kSendPage = 14;
constexpr int kStartBanding = 15;
constexpr int kNextBand = 16;
constexpr int kEscape = 17;
constexpr int kRealizeBrush = 18;
constexpr int kDraw = 19;
}  // namespace devop

// Answers of the state check.
namespace devstate {
constexpr int16_t kAllowed = 0;
constexpr int16_t kRefused = 401;
constexpr int16_t kFailed = 403;
}  // namespace devstate

// 0 when the operation is allowed in that state, 401 when it is refused, 403 when the device failed and
// the operation is not one that a failed device still takes (disable, end of document, page end).
int16_t CheckDeviceState(int code, const GDeviceFlow& flow);

// The result code of a request the device cannot take as asked (an unknown escape, a parameter it does
// not know); its last error is ERROR_INVALID_PARAMETER.
inline constexpr uint32_t kInvalidRequestState = 7;

// Sets the thread's last error for a result code (its low 16 bits) and answers the error; 0 sets nothing.
DWORD MapStateError(uint32_t code);

// The symbol-set type of a Windows code page, 0 for a page without one.
int CodePageToSymbolSetType(UINT codePage);

// The font choice's record and the resident fonts it names (fontobjnt.h).
class GDeviceFontDescription;
struct GFontObjInfoNT;

class GDeviceNT final : public GJobController, public GPrinterEnvironment, public MDeviceView, public MFontDictionaryOwner {
 public:
  // The device resolution that GDIINFO reports.
  static constexpr ULONG kDevicePelsDpi = 600;

  explicit GDeviceNT(const GPrinterIdentity& identity);
  ~GDeviceNT() override;

  // ---- driver context -----------------------------------------------------------------------------------
  MDeviceView* GetDeviceInterface() override { return this; }
  MUserInterfaceView* GetUIInterface() override { return nullptr; }
  void Deactivate() override {}
  std::unique_ptr<GPrinterIdentity> GetIdentity() override;
  // The device keeps the application flags at 0: no per-application flag changes what it prints.
  void InitAppFlags() override;
  // A spare context taken for another request: a new job, the new printer handle and names; the DEVMODE
  // object goes when the printer is another one.
  void Reattach(const GPrinterIdentity& identity) override;
  HANDLE GetPrinterHandle() override { return printer_; }

  // ---- job controller -----------------------------------------------------------------------------------
  uint32_t GetServerCookie() const override { return pdev_ != nullptr ? pdev_->cookie : 0; }
  // The symbol-set type of the engine's ANSI code page.
  int GetDeviceCodePage() override;
  int16_t CheckJob() override { return 0; }
  void OnEndPath(int) override {}
  bool ShouldClosePath(int flag) override { return flag == 2; }
  // The abort flag, else the engine's cancel of the page surface's job.
  int IsAborted() override;
  // The graphics library looks up no watermark definition of its own: none.
  GObject* FindWatermark() override { return nullptr; }

  // ---- the PDEV and its surface -------------------------------------------------------------------------
  // 1 when enabled; 0 when the state refuses, the model has no capability records, the paper has no media
  // or the default palette cannot be made. GDIINFO is written only when capsSize holds it (else 0);
  // DEVINFO is copied up to devInfoSize bytes.
  int EnablePDEV(GPdevRecord* pdev, const DEVMODEW* devMode, const char16_t* logAddress, ULONG patternCount,
                 HSURF* patterns, ULONG capsSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo);
  void CompletePDEV(HDEV engineDevice);
  int16_t DisablePDEV();
  // Hands the running job of this (old) device over to the device of a new PDEV; TRUE when done.
  BOOL ResetPDEV(GDeviceNT& fresh);
  HSURF EnableSurface();
  void DisableSurface();

  // ---- documents and pages ------------------------------------------------------------------------------
  BOOL StartDoc(const char16_t* documentName, DWORD jobId);
  BOOL EndDoc(FLONG flags);
  BOOL StartPage(SURFOBJ* surface);
  BOOL SendPage();

  // ---- paths, fills and painting ------------------------------------------------------------------------
  // Each draws only inside a page (otherwise TRUE, nothing drawn); TRUE when drawn, DDI_ERROR (-1) when the
  // chain failed the command (the device then fails until the document ends).
  BOOL StrokePath(GPathNT* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush, POINTL* brushOrigin,
                  LINEATTRS* attributes, MIX mix);
  BOOL FillPath(GPathNT* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix, FLONG options);
  BOOL StrokeAndFillPath(GPathNT* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke, LINEATTRS* attributes,
                         BRUSHOBJ* fill, POINTL* brushOrigin, MIX mix, FLONG options);
  // The clip region itself, outlined, filled with the brush.
  BOOL Paint(CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);
  BOOL DrawPath(GPathNT* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke, LINEATTRS* attributes,
                BRUSHOBJ* fill, POINTL* brushOrigin, MIX mix, FLONG options);
  // Keeps the brush's realization in the engine's brush: FALSE outside the states that allow it.
  BOOL RealizeBrush(BRUSHOBJ* brush, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* translation, ULONG hatch);

  // ---- conversions of the engine's objects ----------------------------------------------------------------
  // The path as drawing commands: one rectangle for an axis-aligned rectangle path, else a path of one
  // sub-path graphic per sub-path holding its line and curve pieces; none when memory runs out.
  static GGraphic* ConvertPath(GPathNT& path, FLONG options, GGraphicBundle* bundle);
  // The clip the chain follows: the escape clip when one is kept, the page, one rectangle, a list of
  // rectangles or the outline as a path; none for a clip of no known form.
  GClip* ConvertClip(CLIPOBJ* clip);
  // The pen of a stroke (GNoPen without a paint). A geometric pen's width and dashes are in world units:
  // they reach the device through the transform (its mean scale); a cosmetic pen is in device units.
  GPen* ConvertPen(BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix, LINEATTRS* attributes, XFORMOBJ* xform);
  // The mean scale of a world-to-device transform (the square root of its determinant's size): 1 without
  // a transform, for one the engine does not know, and for one that is not finite or flattens the plane.
  static double TransformScale(XFORMOBJ* xform);
  // The pen of a paint and line attributes at a resolution (cosmetic styles are in units of a fiftieth of
  // the mean resolution); a geometric pen's width and dashes are multiplied by `geometricScale` (rounded to
  // whole dots).
  static GPen* MakePen(GPaint* paint, const LINEATTRS* attributes, int xResolution, int yResolution,
                       double geometricScale = 1.0);
  static GJoint* ConvertJoint(const LINEATTRS* attributes);
  static GCap* ConvertCap(const LINEATTRS* attributes);
  GBrush* ConvertBrush(BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);
  GBrush* ConvertTextBrush(BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);
  // A solid colour as a colour paint; a realized brush as a raster paint; none without a realization.
  static GPaint* MakePaint(BRUSHOBJ* brush);
  // As MakePaint; with the job's text as black, every solid colour but white is black.
  GPaint* MakeTextPaint(BRUSHOBJ* brush) { return MakeTextPaint(brush, IsTextAsBlack() != 0); }
  static GPaint* MakeTextPaint(BRUSHOBJ* brush, bool textAsBlack);
  // The brush of overlay mode: the halftone pattern of the colour (COLORREF order) as a raster paint.
  static GBrush* MakeOverlayBrush(COLORREF color);

  // ---- bundles and raster operations ----------------------------------------------------------------------
  // The background's ternary operation in the high byte, the foreground's in the low one.
  static GRasterOperation* MakeRasterOperation(MIX mix);
  GRasterOperation* MakeDeviceRasterOperation(MIX mix);
  static GRasterOperation* MakeRasterOperationFromRop(uint16_t code);
  GGraphicBundle* MakeDrawingBundle(CLIPOBJ* clip, BRUSHOBJ* fill, POINTL* fillOrigin, BRUSHOBJ* stroke,
                                    POINTL* strokeOrigin, LINEATTRS* attributes, XFORMOBJ* xform, MIX mix);
  GGraphicBundle* MakeFillBundle(CLIPOBJ* clip, BRUSHOBJ* brush);
  // The colour of a palette index of a rasterized job's colour table (0xFFFFFF beyond it); the index
  // itself without a table.
  ULONG MapPaletteIndex(ULONG index) const { return MapPaletteIndex(colorTable_, index); }
  static ULONG MapPaletteIndex(const std::vector<ULONG>& table, ULONG index);
  // A complex clip that the job cannot follow as a path.
  bool NeedsClipConversion(const CLIPOBJ* clip) const;
  // The model clips to paths and the job is not rasterized.
  bool CanClipToPath() const { return GetCapabilityFlag(1) != 0; }
  // What the path bracket asks of the device: the level, and whether the END_PATH block's render mode
  // (its first 16-bit field) is the closed one (2).
  int GetPathLevel(const void* info) const;
  static bool IsClosedRenderMode(const void* info);

  // Overlay mode: fills take a halftone of the overlay colour (COLORREF order) and the overlay raster
  // operation.
  bool IsOverlayMode() const { return overlay_; }
  COLORREF GetOverlayColor() const { return overlayColor_; }
  void SetOverlayMode(bool on, COLORREF color) {
    overlay_ = on;
    overlayColor_ = color;
  }
  // While set, every drawing operation answers TRUE and draws nothing.
  bool IsIgnoringOutput() const { return ignoreOutput_; }
  void SetIgnoringOutput(bool on) { ignoreOutput_ = on; }

  // ---- blits (blitnt.cpp) -------------------------------------------------------------------------------
  // The source surface as a raster graphic (a rectangle without a source); TRUE also when nothing is drawn
  // (outside a page, output ignored, a source that makes no bitmap), FALSE when the chain failed it.
  BOOL BitBlt(SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
              POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4);
  BOOL StretchBlt(SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
                  RECTL* sourceRect);
  BOOL CopyBits(SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint);
  BOOL StretchBltROP(SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
                     RECTL* sourceRect, BRUSHOBJ* brush, ROP4 rop4);
  // The surface's pixels over the rectangle as a bitmap (a null bitmap for a format it cannot take): over
  // the surface's memory, or 8-bit grey and compressed for a grey job whose pages are held back. A surface
  // blitted again unchanged, with the same translation, flips and colour order, shares the first bitmap's
  // pixels.
  GBitmap MakeBitmapFromSurface(SURFOBJ* surface, XLATEOBJ* translation, const RECTL& rect, bool flipVertically,
                                bool flipHorizontally, int32_t colorOrder);
  // One colour (alpha 255) per translation entry, in the byte order of its source and destination types.
  static void MakePaletteFromTranslation(XLATEOBJ* translation, ULONG entries, std::vector<GCountedPtr>& list);
  // A run-length surface decoded into a new locked 8-bit engine bitmap (the caller unlocks and deletes
  // `created`); none when the copy fails.
  static SURFOBJ* ExpandRleSurface(SURFOBJ* surface, XLATEOBJ* translation, HBITMAP* created);
  // The blit cache forgets its bitmap (at every page end).
  void ClearBitmapCache();
  // Blits into an engine bitmap: the engine draws them, after BitBltToBitmap and CopyBitsToBitmap have
  // folded a one-rectangle clip into the target rectangle and adapted the source to the target's format.
  // `width` and `height` are those of the target rectangle as the caller had it. Each answers the engine.
  static BOOL BitBltToBitmap(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                             RECTL* targetRect, POINTL* sourcePoint, LONG width, LONG height, POINTL* maskPoint,
                             BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4);
  static BOOL CopyBitsToBitmap(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                               RECTL* targetRect, POINTL* sourcePoint, LONG width, LONG height);
  static BOOL StretchBltToBitmap(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                 XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                                 RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
  static BOOL StretchBltROPToBitmap(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                    XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                                    RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode,
                                    BRUSHOBJ* brush, ROP4 rop4);
  // When the source's format is not the target's, or the target rectangle is not `width` x `height`: the
  // source's `width` x `height` pixels at `sourcePoint` copied into a new locked engine bitmap of the
  // target's format, which replaces *source (the caller unlocks *source and deletes the answer). None
  // (and *source unchanged) when no copy is needed or made, and for 16- and 32-bit targets.
  static HBITMAP ConvertSourceSurface(SURFOBJ* target, SURFOBJ** source, XLATEOBJ* translation,
                                      const RECTL& targetRect, const POINTL& sourcePoint, LONG width, LONG height);

  // ---- escapes (escapent.cpp) ---------------------------------------------------------------------------
  // Every input is checked against its size before it is read; a size that does not hold what the escape
  // needs answers 0 with ERROR_INVALID_PARAMETER, as does a code the device does not know.
  ULONG Escape(ULONG code, ULONG inputSize, const void* input, ULONG outputSize, void* output);
  ULONG DrawEscape(ULONG code, CLIPOBJ* clip, RECTL* rect, ULONG inputSize, const void* input);
  ULONG QueryEscapeSupport(ULONG code);
  ULONG SetCopyCount(const void* input, ULONG inputSize, void* output, ULONG outputSize);
  ULONG PassThrough(const uint8_t* data, ULONG size);
  ULONG GetTechnology(void* output, ULONG outputSize);
  ULONG GetExtDeviceCaps(uint16_t index, void* output);
  ULONG SubmitXLPassThrough(const uint8_t* input, ULONG size);
  ULONG SetOverlayMode(const void* block, ULONG size);
  ULONG StartManualDuplexFirstHalf(const void* block, ULONG size);

  // ---- PostScript escapes and variable-data forms (psescnt.cpp) -----------------------------------------
  // Every one answers 0 unless the output back-end is the PostScript one. Inputs are checked against
  // their sizes before they are read.
  // The escapes that Escape does not answer itself: the PostScript escapes and the form escapes.
  ULONG PostScriptEscape(ULONG code, ULONG inputSize, const void* input, ULONG outputSize, void* output);
  // 1 when PostScriptEscape (or font management) supports the code.
  ULONG QueryPostScriptEscape(ULONG code);
  // The engine's font management: the support query, the face name and the face download.
  ULONG FontManagement(FONTOBJ* font, ULONG mode, ULONG inputSize, const void* input, ULONG outputSize,
                       void* output);
  // Downloads the header whose code the input holds (0 without input) and writes its name into the output
  // when it fits (else an empty string); 1 when done.
  ULONG DownloadHeader(const void* input, ULONG inputSize, void* output, ULONG outputSize);
  // The form escapes; each takes a 76-byte block (formescape::Block) and answers 1 or 0. A block given with
  // a size below 76 is no block.
  ULONG DefineForm(const void* block, ULONG size);
  // Writes the answer block: the size, the form's name as defined and the end marker; its output must
  // hold the 76 bytes.
  ULONG EndForm(const void* block, ULONG size, void* output, ULONG outputSize);
  ULONG ExecuteForm(const void* block, ULONG size);
  ULONG DeleteForm(const void* block, ULONG size);
  // Writes the printer's form features (16 bits).
  ULONG QueryForms(void* output, ULONG outputSize);
  // 1 when forms can be defined now (the first check after a reset), later the printer's form features;
  // 0 when the job lays pages out n-up or as a booklet, or the job does not allow forms.
  uint16_t IsVdpAvailable();
  // Keeps a name that is 1 to 32 letters, digits, '_', '.' or '-' and not yet a form; replaces any other
  // by a generated one ("QXVDPFORM" and a counter). The name buffer holds at least 33 bytes.
  int FindForm(char* name);
  // The number as the form matrix writes it: sign or blank, integer part, up to four decimals, a blank;
  // none for a value that is not finite or does not fit 32 bits.
  static std::optional<std::string> FormatNumber(float value);
  // The forms defined in this device's job, by name.
  size_t GetFormCount() const { return forms_.size(); }

  // ---- operations of later parts: their answers until they are built ------------------------------------
  // A drawing call: checked, nothing drawn; TRUE.
  BOOL Draw();
  // ---- banding of rasterized pages (bandnt.cpp, banddraw.cpp) ---------------------------------------------
  GBandControllerNT& GetBandController() { return bands_; }
  // The engine walks a banded page: the first band, each next one (the last sends the page), and the band
  // and resolutions it renders at from then on (the engine scales the page itself). FALSE when refused.
  BOOL StartBanding(POINTL* point);
  BOOL NextBand(POINTL* point);
  ULONG QueryPerBandInfo(PERBANDINFO* info);
  // Drawing into the band bitmap (`band` is its surface): the engine draws each piece of the clip that
  // falls into the band, scaled while the driver scales the page. Each answers the engine's last answer
  // and ends the band call (GBandControllerNT::EndDrawing).
  BOOL StrokePathOnBitmap(SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                          POINTL* brushOrigin, LINEATTRS* attributes, MIX mix);
  BOOL FillPathOnBitmap(SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                        FLONG options);
  BOOL StrokeAndFillPathOnBitmap(SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke,
                                 LINEATTRS* attributes, BRUSHOBJ* fill, POINTL* brushOrigin, MIX mix, FLONG options);
  BOOL PaintOnBitmap(SURFOBJ* band, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);
  BOOL BitBltOnBitmap(SURFOBJ* band, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                      RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
                      ROP4 rop4);
  BOOL StretchBltOnBitmap(SURFOBJ* band, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                          COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                          POINTL* maskPoint);
  BOOL CopyBitsOnBitmap(SURFOBJ* band, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
                        POINTL* sourcePoint);
  BOOL StretchBltROPOnBitmap(SURFOBJ* band, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                             COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                             POINTL* maskPoint, BRUSHOBJ* brush, ROP4 rop4);
  // Text into the band: the engine draws it, or, while the driver scales, a text bitmap of the string
  // composed here goes through the blit hook `blit` onto `target` (the surface the engine passed).
  using BlitHook = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                            POINTL*, ROP4);
  BOOL TextOutOnBitmap(SURFOBJ* band, SURFOBJ* target, BlitHook blit, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip,
                       RECTL* extra, RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                       MIX mix);

  // ---- the picture of a vector page (picturent.cpp) ------------------------------------------------------
  // The page's picture (GPagePictureNT) for the call the engine hands over now: kept for the vector pages
  // of a back-end that does not apply every raster operation itself; none otherwise, outside a page,
  // while output is ignored, in overlay mode and while the device collects a path.
  GPagePictureNT* PagePicture();
  // Whether a call of the three-operand raster operation goes as the picture of its area: the back-end
  // does not apply the operation (to a blit of the source, when it has one).
  bool SendsPictureFor(uint8_t rop3, SURFOBJ* source);
  // The picture of the part of the page that a call reaching over `reach` through `clip` drew into (the
  // call drawn into the picture first), copied onto the page through the clip as a raster graphic; TRUE
  // when nothing of it lies on the page, FALSE (and the failed state) when the chain refuses it.
  BOOL SendPictureArea(const RECTL& reach, CLIPOBJ* clip);

  // ---- text (textnt.cpp) --------------------------------------------------------------------------------
  // The run of a text call in the font, for an operating-system generation (4 or 5), with `bandTop` added
  // to the y of glyph positions that are enumerated (a GLYPHPOS array of the string is taken as it is).
  // The run holds the font (one more use). None when the glyphs cannot be enumerated or the characters the
  // run needs are missing.
  static GTextStringGraphic* MakeTextRun(STROBJ* string, GFont* font, int generation, LONG bandTop);
  // The device's text behind DrvTextOut: one text composite (the opaque box, the run, the extra
  // rectangles up to the all-zero one) submitted to the chain. TRUE when the call is consumed (also
  // outside a page and while output is ignored), FALSE when the engine is to draw it (a font neither
  // TrueType nor raster, no font, no run), DDI_ERROR when the chain failed it (the device then fails until
  // the document ends).
  BOOL TextOut(STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque, BRUSHOBJ* foreground,
               BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix);
  // Text of a page whose graphics go as band images: the call moved down by the band's top in copies of
  // the string, its positions, the clip (the band's when the call has none) and the rectangles.
  BOOL TextOutOnBand(STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                     BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, MIX mix);
  // The text composite of `string`, in the font chosen for `classified` (the engine's string object).
  // While a band holds its text back (HoldsBandText) the composite waits for the band's image.
  BOOL SubmitText(STROBJ* classified, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                  BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, MIX mix);
  // The run in the font for this job and process (see MakeTextRun).
  GTextStringGraphic* BuildTextRun(STROBJ* string, GFont* font);
  // The font of a text call: the kept font of the run's kind (KeptFont). None when no font can be made.
  GCountedPtr FontForText(STROBJ* string, FONTOBJ* font);
  // The current band's rows in the engine's page (none before the first band): where the engine's band
  // coordinates start, and how far the band reaches.
  RECTL CurrentEngineBand() const { return bands_.GetEngineBandRect(); }

  // ---- queries ------------------------------------------------------------------------------------------
  int16_t CheckState(int code) const { return CheckDeviceState(code, Flow()); }
  GDeviceFlow Flow() const;
  // The printer's port name from the spooler (level 2), kept; the kept name when the spooler does not answer.
  const std::u16string& QueryPortName();
  // The media of the job's paper: printable size in millimetres and dots, physical size and printable
  // origin; 0 (nothing written) when the paper has no media.
  int GetPrintableArea(SIZEL* millimetres, SIZEL* printable, SIZEL* physical, POINTL* origin);
  int FillGdiInfo(GDIINFO* info);
  int FillDevInfo(DEVINFO* info, ULONG size);
  // Colour mode 1 (colour), 2 (monochrome by choice) or 0.
  int ColorMode() const { return GetColorAsGrayMode(); }
  // The printer prints no colour (the model's colour capability is 0).
  bool IsMonochromePrinter();
  HSURF GetSurface() const { return surface_; }
  GPdevRecord* GetPdevRecord() const { return pdev_; }
  // The PDEV record goes (disabled, or never enabled): the device keeps no pointer to it.
  void ForgetPdev() { pdev_ = nullptr; }
  HDEV GetEngineDevice() const { return engineDevice_; }
  int IsNoBanding() const { return noBanding_; }
  const std::vector<ULONG>& GetColorTable() const { return colorTable_; }

  // ---- fonts (devfntnt.cpp) -----------------------------------------------------------------------------
  // The job's font dictionary, made with the device (none without OS services that make one).
  GFontDictionary* GetFontDictionary() const { return fontDictionary_.get(); }
  // Drops the font under key + kind from the job's font dictionary without a word to the font-metrics
  // cache (which calls this when the engine destroys the realisation of the key).
  void RemoveJobFont(uint32_t key, int kind) override;
  // The metrics record of a font realisation for a text-run kind (0-19).
  static void FillFontMetrics(GFontMetrics& metrics, FONTOBJ* font, int kind);
  // IFIMETRICS values as device pixels: vertical lengths (the em, the ascender, the internal leading) and
  // horizontal ones (average and maximum width), through the font's transform, as 16-bit values.
  static int16_t GetDeviceEmHeight(FONTOBJ* font, int32_t value);
  static int16_t GetDeviceAscender(FONTOBJ* font, int32_t value);
  static int16_t GetDeviceInternalLeading(FONTOBJ* font, int32_t value);
  static int16_t GetDeviceAverageWidth(FONTOBJ* font, int32_t value);
  static int16_t GetDeviceMaxWidth(FONTOBJ* font, int32_t value);
  static int16_t GetExternalLeading(const IFIMETRICS& ifi, int16_t emHeight);
  // The x scale (horizontal stretch relative to the vertical) and the y scale (1.0).
  static void GetAspectRatio(FONTOBJ* font, GFontMetrics& metrics);
  // Whole degrees 0-359.
  static int32_t GetEscapementAngle(FONTOBJ* font, bool& xMirror, bool& yMirror);
  static int32_t GetOrientationAngle(FONTOBJ* font);
  // The angle of a vector measured from the y axis towards the x axis, whole degrees 0-359.
  static int32_t AngleOfVector(int64_t x, int64_t y);
  // The Euclidean length rounded up.
  static int64_t VectorLength(int64_t x, int64_t y);
  static int32_t GetRunSymbolSet(const IFIMETRICS& ifi, int kind);
  static int32_t CharsetToSymbolSet(uint8_t charset, const IFIMETRICS& ifi);

  // ---- font choice for the engine's fonts (fontobjnt.cpp, rules in fontobjnt.h) ------------------------
  // 1 for a TrueType font with a file number, 0 for a raster font, -1 for any other.
  static int GetFontKind(FONTOBJ* font);
  // The record on the font object, made on first use; a TrueType font's image is read again every time.
  // None for no font object.
  static GFontObjInfoNT* AttachFontObjInfo(FONTOBJ* font);
  // The text-run kind of a text call (0-18); may set SO_GLYPHINDEX_TEXTOUT in the string's flags.
  int ClassifyTextRun(FONTOBJ* font, STROBJ* string);
  // A new GTTFont or GBitmapFont for the kind; `bitmapWanted` is the job's TrueType-as-bitmaps value for
  // TrueType fonts and 0 for others. None when the font object has no metrics or the font cannot be made.
  GCountedPtr CreateFontForFontObj(FONTOBJ* font, int kind, int bitmapWanted);
  // The font of the realisation and kind that the job's font dictionary keeps (under the realisation's
  // key); else the font `make` makes, entered there and answered as the dictionary holds it (`made` tells
  // this). A realisation whose iUniq is 0, or a device without a dictionary, gets a font for this call only.
  // None when no font can be made.
  GCountedPtr KeptFont(FONTOBJ* font, int kind, const std::function<GCountedPtr()>& make, bool& made);
  // Asks the output device whether a resident font matches (metrics of the kind); keeps its answer in
  // `deviceFlags` and a coverage table it hands over in the record. 1 when one matches.
  int QueryDeviceFont(const GFontMetrics& metrics, int mode, FONTOBJ* font, uint32_t& deviceFlags);
  // Every character of the string is in the record's coverage (true without a table); with `needUnicode`
  // false unless the record has its Unicode device-font flag.
  static bool IsTextCovered(STROBJ* string, FONTOBJ* font, int needUnicode);
  // The font of the realisation for font management (kind 16), found in or entered into the job's font
  // dictionary; `raster` tells a raster font, `description` the resident font the device names. None for
  // a font of kind -1.
  GCountedPtr GetFontForFontManagement(FONTOBJ* font, int& raster, const GDeviceFontDescription*& description);
  GCountedPtr CreateFontForFontManagement(FONTOBJ* font, int kind, int bitmap);
  // GETFACENAME: the resident font's typeface name, else "F%03d000" of the font's download number, with its
  // NUL, into `output` when `outputSize` bytes hold them (1), else nothing written (0). 1 without a font.
  int GetFaceName(FONTOBJ* font, ULONG outputSize, void* output);
  // DOWNLOADFACE: the face goes to the printer once; 1.
  int DownloadFace(FONTOBJ* font);

 private:
  // Forgets the forms, the ignore-output flag, the EPS value and the channel state.
  void ResetFormState();
  // Starts a job whose document start is still pending (escapes before the first page send data that
  // belong after it); 0 when started or nothing was pending.
  int16_t StartPendingJob();
  // Submits PostScript text as a pass-through command for the output back-end (checked); 0 when it went.
  int16_t SubmitPostScriptText(const std::string& text);
  // The name in a form block (of at least 76 bytes) up to its zero, at most 33 characters.
  static std::string ReadFormName(const void* block);
  // Submits a drawing's graphic (a blit's, a text call's); FALSE (and the failed state) when the chain
  // refuses it.
  BOOL SubmitGraphic(GCommand* graphic);
  // Whether a blit is the flush of a band, whose rectangles are already at the page's final scale (its
  // raster a pre-scaled one).
  bool IsBandFlush(ROP4 rop4) const;
  // What a cached bitmap was made from.
  struct BitmapCacheKey {
    ULONG unique = 0;
    LONG width = 0;
    LONG height = 0;
    ULONG dataSize = 0;
    const void* bits = nullptr;
    FLONG xlateFlags = 0;
    USHORT sourceType = 0;
    USHORT destinationType = 0;
    std::vector<ULONG> entries;
    bool flipVertically = false;
    bool flipHorizontally = false;
    int32_t colorOrder = 0;
    bool operator==(const BitmapCacheKey&) const = default;
  };
  static BitmapCacheKey KeyOf(SURFOBJ* surface, XLATEOBJ* translation, bool flipVertically, bool flipHorizontally,
                              int32_t colorOrder);
  // The grey, compressed form of a deep-colour surface; a null bitmap when the grey rows cannot be made.
  GBitmap MakeGrayBitmap(SURFOBJ* surface, const RECTL& rect, int bitsPerPixel, bool bottomUp);
  // The chain's transform flags, asked of the chain root once per job start (a pending job starts first).
  uint32_t FetchTransformFlags();
  // Pass-through data can reach the printer: the switch is on, and the back-end is PostScript or the
  // chain neither lays pages out n-up nor scales them.
  bool PassThroughReachesPrinter();
  // A narrow string escape into a job setting (or the context's model name); 0 as the answer.
  ULONG StoreStringEscape(ULONG code, const void* input, ULONG inputSize);
  // Setting 296 is on and a setting holds the job's pages back (booklet, manual duplex, print order).
  bool IsGrayHeldJob();
  // At a page's start: the page's picture made white when the page needs one, dropped when it does not.
  void StartPagePicture();
  // The text of a band waits for the band's image when the back-end cannot lay the image under what the
  // page already holds (it does not apply every raster operation): a band painted opaque after its
  // text would cover it. The text then follows the image.
  bool HoldsBandText();
  // Submits the text held back for the band just sent, in the order it came; FALSE when the chain
  // refused a part (the rest is dropped).
  BOOL SubmitHeldBandText();

  std::u16string portName_;
  HANDLE printer_ = nullptr;
  GPdevRecord* pdev_ = nullptr;
  HDEV engineDevice_ = nullptr;
  HSURF surface_ = nullptr;
  intptr_t identityEngineDevice_ = 0;
  DWORD jobId_ = 0;
  SURFOBJ* pageSurface_ = nullptr;
  std::vector<ULONG> colorTable_;
  int bandingSurface_ = 0;
  int noBanding_ = 0;
  GDeviceFlow flow_;
  bool reattaching_ = false;
  std::unique_ptr<GFontDictionary> fontDictionary_;
  bool overlay_ = false;
  COLORREF overlayColor_ = 0;
  bool ignoreOutput_ = false;
  // PostScript escapes and variable-data forms.
  GCountedPtr epsValue_;             // the application's EPSPRINTING value (attribute 601), or none
  int32_t channelState_ = 0;         // 2 between OPENCHANNEL and CLOSECHANNEL, else 0
  std::unordered_set<std::string> forms_;
  std::string currentForm_;          // the form being defined
  std::string lastGivenName_;        // the name as the application gave it to the last definition
  bool definitionOpen_ = false;
  uint16_t formCounter_ = 1;         // for generated names
  int32_t vdpFeatures_ = -1;         // -1 until read
  GBitmap cachedBitmap_;
  BitmapCacheKey cacheKey_;
  // The band bitmap of rasterized pages.
  GBandControllerNT bands_;
  // The picture of vector pages whose back-end does not apply every raster operation.
  GPagePictureNT picture_;
  // The text composites of the current band, held back until the band's image is sent (HoldsBandText).
  std::vector<GCountedPtr> heldBandText_;
};
