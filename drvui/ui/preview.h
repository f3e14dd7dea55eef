#pragma once
// The page preview: the owner-drawn button on every document page and in the watermark details dialog
// that shows one printed sheet as the settings would print it (paper and orientation, the pages placed on
// it, scaling and fit, borders, watermark, duplex, binding, stapler and binder marks, mirror and negative
// images, toner saving, covers) with its size caption. A click on the sheet turns the orientation; a click
// on the caption switches the units of the sizes shown.
//
// GPreviewFeature gathers the facts from the settings; GPreviewWrapper copies them into a snapshot before
// every painting and paints. The pages use GPagePreviewFeature and GPagePreviewWrapper, which add the
// cover sheets.
//
// Sizes are in dots at the configuration's common resolution; the picture is drawn in logical units of an
// isotropic mapping in which one device pixel is k dots and the largest paper fits the control.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "feature.h"
#include "winplat/wingdi.h"
#include "winplat/window.h"
#include "wrapper.h"

class GObject;
class GWatermarkListFeature;

namespace preview {
// The owner-drawn button and its help id.
constexpr int32_t kControlId = 1070;
constexpr int32_t kHelpId = 901;
// The hand cursor shown over the sheet and the caption.
constexpr uint16_t kHandCursor = 11270;
// Duplex pictures and the mask of the mirrored ones.
constexpr uint16_t kDuplexBitmap = 11260;
constexpr uint16_t kDuplexFlipBitmap = 11261;
constexpr uint16_t kDuplexMirroredBitmap = 11262;
constexpr uint16_t kDuplexFlipMirroredBitmap = 11263;
constexpr uint16_t kDuplexMirroredMask = 11264;
// Paper codes: Letter (what a size the media pool lacks is drawn as), the two sheets whose booklets show
// halves without gutters, and the largest custom size.
constexpr int16_t kLetterCode = 1;
constexpr int16_t kTabloidCode = 21;
constexpr int16_t kA3Code = 22;
constexpr int16_t kLargestCustomCode = 17384;
// The cover sheets HasCoverSheet answers for.
constexpr int kBackCover = 2;
constexpr int kFrontCover = 3;
constexpr COLORREF kCoverColour = RGB(199, 184, 199);

// Base colours of a watermark; the shade mixes white into them.
enum class WatermarkColour : int16_t { Neutral, Red, Yellow, Green, Cyan, Blue, Magenta };
// The watermark's colour: the base colour with its other components at the shade (232 for the lightest).
COLORREF MixWatermarkColour(WatermarkColour colour, int16_t shade);
// The negative image inverts each component; toner saving then halves its distance from white.
COLORREF TransformColour(COLORREF colour, bool negative, bool tonerSaving);
}  // namespace preview

// A GDI object selected into a DC for one step: the previous one is selected back, and an owned object
// deleted, at the end of the scope.
class GSelectedObject {
 public:
  GSelectedObject(HDC dc, HGDIOBJ object, bool owned);
  ~GSelectedObject();
  GSelectedObject(const GSelectedObject&) = delete;
  GSelectedObject& operator=(const GSelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ object_;
  HGDIOBJ previous_;
  bool owned_;
};

struct GDotSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const GDotSize&) const = default;
};

class GPreviewFeature : public GFeature {
 public:
  // Caches the common resolution and creates the caption flag (shown) when absent.
  explicit GPreviewFeature(GUIContext* context);
  ~GPreviewFeature() override;

  // Always shown and enabled.
  int16_t GetState() override;
  // Whether any input of the picture was written since the outermost change scope opened.
  virtual bool IsChanged();
  // The stitching accessory: the output accessory K4417A or K4417 with the booklet maker on.
  virtual bool HasStitchingAccessory();
  // The cover sheets (kBackCover, kFrontCover); none in the base class.
  virtual bool HasCoverSheet(int kind);

  // ---- facts -----------------------------------------------------------------------------------------
  int16_t GetPagesPerSheet() const;
  int16_t GetPageOrder() const;
  bool HasPageBorders() const;
  int16_t GetOrientation() const;
  int16_t GetScale() const;
  bool IsFitToSize() const;
  bool IsScaleToFit() const;
  int16_t GetBookletBinding() const;
  // The booklet sheet's paper code while booklets are on, else 0.
  int16_t GetBookletSheet() const;
  // 0 when no duplexing is possible, else the duplex setting (1 both sides, 2 flip pages up).
  int16_t GetDuplex() const;
  bool IsWatermarkFirstPageOnly() const;
  bool IsGrayscale() const;
  bool IsTonerSaving() const;
  bool IsMirror() const;
  bool IsNegative() const;
  bool HasStapler() const;
  bool HasBinder() const;
  bool IsEnvelope() const;
  bool HasAccessoryOutput() const;
  int16_t GetPunching() const;
  int16_t GetFolding() const;
  int16_t GetStapling() const;

  // The cached common resolution (600 when the configuration has none).
  int16_t GetResolution() const { return resolution_; }
  void CacheResolution();

  // ---- sizes in dots, turned for the orientation; a size the media pool lacks is Letter's ------------
  GDotSize GetPaperSizeInDots() const;
  GDotSize GetSizeInDots(int16_t code) const;
  GDotSize GetPrintOnSizeInDots() const;
  GDotSize GetLargestCustomSize() const;

  // ---- caption and clicks ----------------------------------------------------------------------------
  // The printed sheet's size in the units shown ("8.5 x 11 inches").
  std::u16string GetSizeCaption() const;
  bool ShowsCaption() const { return true; }
  void SetCaptionShown(bool shown);
  // Portrait becomes landscape and back; the duplex binding edge is kept by swapping the duplex value.
  void ToggleOrientation();
  // Inches become millimetres and back.
  void ToggleUnits();

  // ---- the chosen watermark ------------------------------------------------------------------------------
  bool HasNoWatermark() const;
  std::u16string GetWatermarkText() const;
  std::u16string GetWatermarkFontName() const;
  int16_t GetWatermarkCharset() const;
  int16_t GetWatermarkPointSize() const;
  // 0 regular, 1 bold, 2 italic, 3 bold italic.
  int16_t GetWatermarkStyle() const;
  // 255 lightest to 0 darkest.
  int16_t GetWatermarkShade() const;
  preview::WatermarkColour GetWatermarkColour() const;
  // Degrees: the diagonal of the paper for the diagonal kind.
  int16_t GetWatermarkAngle() const;

 private:
  GDotSize LookUpSize(int16_t code, int16_t orientation) const;
  // The chosen watermark: the list's record that 383 names, or the dialog's working copy while a new or
  // changed record is edited (none without one).
  GObject* CurrentWatermark() const;

  int16_t resolution_ = 600;
  std::unique_ptr<GWatermarkListFeature> watermarks_;
};

class GPagePreviewFeature : public GPreviewFeature {
 public:
  using GPreviewFeature::GPreviewFeature;
  bool IsChanged() override;
  // With different paper for the first page: the back cover (kind 2) and the front cover (kind 3).
  bool HasCoverSheet(int kind) override;
};

// What a painting took from the feature.
struct GPreviewSnapshot {
  int16_t pagesPerSheet = 0;
  bool grayscale = false;
  bool tonerSaving = false;
  bool negative = false;
  bool mirror = false;
  bool stapler = false;
  bool binder = false;
  bool envelope = false;
  int16_t orientation = 0;
  int16_t scale = 100;
  bool borders = false;
  int16_t duplex = 0;
  bool watermarkFirstPageOnly = false;
  int16_t resolution = 600;
  bool fitToSize = false;
  int16_t bookletSheet = 0;
  bool scaleToFit = false;
  bool accessoryOutput = false;
  int16_t punching = 0;
  int16_t folding = 0;
  int16_t stapling = 0;
  bool stitchingAccessory = false;
  GDotSize paper;
  bool backCover = false;
  bool frontCover = false;
};

// The geometry of the last painting, kept for the message handlers and the marks.
struct GPreviewGeometry {
  int32_t canvas = 0;   // X: the square canvas in logical units
  int32_t pixel = 1;    // k: dots (logical units) per device pixel
  int32_t largest = 0;  // E: the largest custom size's longer side
  RECT page{};          // the document page, logical
  RECT sheet{};         // the paper that comes out, logical
  RECT sheetHit{};      // the sheet in device units
  RECT caption{};       // the caption's box in device units
  RECT cell{};          // the cell being painted, logical
  int32_t gutter = 0;   // f
  int32_t margin = 0;   // m
  int32_t spacing = 0;  // s
  int16_t effectiveScale = 100;
  bool sameSize = false;
  int16_t order = 0;
  int16_t rows = 1;
  int16_t columns = 1;
};

class GPreviewWrapper : public GWrapper {
 public:
  GPreviewWrapper(std::unique_ptr<GPreviewFeature> feature, std::span<const GControlEntry> controls);
  ~GPreviewWrapper() override;

  // Takes a snapshot and repaints (without erasing) when an input changed or `force`.
  void Refresh(bool force) override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnAttach() override;
  // TakeSnapshot.
  void UpdateControls(bool force) override;
  void OnCommand() override;
  void InitControls() override;

  virtual void TakeSnapshot();
  // The marks after the page grid (accessory output, punching, folding and stapling draw nothing).
  virtual void DrawStaplerMark(HDC dc);
  virtual void DrawAccessoryMark(HDC dc);
  virtual void DrawBinderMark(HDC dc);
  virtual void DrawPunchMarks(HDC dc);
  virtual void DrawFoldMarks(HDC dc);
  virtual void DrawStapleMarks(HDC dc);
  // The cover layers; nothing in the base class. `item`: the control's client area in device units.
  virtual void PrepareLayers(HDC dc, const RECT& item);
  virtual void DrawFrontLayer(HDC dc, const RECT& item);
  virtual void DrawBackLayer(HDC dc);
  virtual void DrawFocus(HDC dc, const RECT& item);

  // The whole picture on an item of the control (device rectangle from 0, 0).
  void Paint(HDC dc, const RECT& item);

  GPreviewFeature* Feature() const { return static_cast<GPreviewFeature*>(GetFeature()); }
  const GPreviewSnapshot& Snapshot() const { return snapshot_; }
  const GPreviewGeometry& Geometry() const { return geometry_; }

 protected:
  // Sets the painting's isotropic mapping on a DC.
  void SetCanvasMapping(HDC dc) const;
  // That many device pixels in logical units.
  int32_t Px(int32_t pixels) const { return pixels * geometry_.pixel; }
  // The focus rectangle of the base class, before it is clipped and drawn.
  RECT FocusRect(const RECT& item) const;
  void DrawFocusRectangle(HDC dc, RECT focus, const RECT& item);

  GPreviewSnapshot snapshot_;
  GPreviewGeometry geometry_;
  // The item's size in pixels, the viewport of the mapping.
  SIZE canvasPixels_{1, 1};

 private:
  void PaintSheetAndGrid(HDC dc);
  void PaintCaption(HDC dc, const RECT& item);
  void MirrorSheet(HDC memory);
  void PaintPageCell(HDC dc, int16_t number);
  void PaintEnvelopeCell(HDC dc, int16_t number);
  void DrawFitFrame(HDC dc);
  void DrawEmblem(HDC dc);
  void DrawChart(HDC dc);
  void DrawWatermark(HDC dc);
  void DrawPageNumber(HDC dc, int16_t number);
  void DrawDuplexMarks(HDC dc);
  void DrawFoldLine(HDC dc);
  void DrawBindingTicks(HDC dc);
  void DrawEdgeLine(HDC dc, int32_t length);
  // Where centred text of that extent starts on the cell when turned by the angle.
  POINT CentredTextOrigin(SIZE extent, double degrees) const;
  COLORREF Transform(COLORREF colour) const;
  bool IsBooklet() const { return snapshot_.bookletSheet != 0; }
  bool IsReadOnly();
  // Whether the cursor lies on the sheet or the caption, and which.
  bool CursorOnPicture(bool& onCaption);

  // What every cell of one painting shares: the watermark's facts and font with the text's extent, and
  // the page numbers' font. Made at the first cell that needs them, deleted when the painting ends.
  struct GCellFont {
    HFONT font = nullptr;
    HDC dc = nullptr;
    LONG height = 0;
    SIZE extent{};
  };
  struct GCellWatermark {
    bool read = false;
    bool none = true;
    std::u16string text;
    COLORREF colour = 0;
    int16_t angle = 0;
    GCellFont font;
  };
  void ReleaseCellFonts();

  HCURSOR hand_ = nullptr;
  GCellWatermark watermark_;
  GCellFont numberFont_;
};

class GPagePreviewWrapper : public GPreviewWrapper {
 public:
  using GPreviewWrapper::GPreviewWrapper;

  void TakeSnapshot() override;
  void PrepareLayers(HDC dc, const RECT& item) override;
  void DrawFrontLayer(HDC dc, const RECT& item) override;
  void DrawBackLayer(HDC dc) override;
  void DrawFocus(HDC dc, const RECT& item) override;
  // The front cover's tint: a rectangle of the sheet's size at the origin in the cover colour.
  virtual void FillCoverSheet(HDC dc);

  int32_t CoverOffsetX() const { return dx_; }
  int32_t CoverOffsetY() const { return dy_; }

 private:
  int32_t dx_ = 0;
  int32_t dy_ = 0;
};
