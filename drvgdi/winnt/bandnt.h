#pragma once
// GBandControllerNT: the band bitmap of a rasterized job. The engine renders the page's drawing into it,
// band by band (or the whole page at once when the page is not split), and each band that something was
// drawn into goes to the device as a raster image, ANDed onto the page (white costs nothing). The
// controller decides the band height, walks the engine through the bands, cuts each drawing call's clip to
// the current band and scales coordinates while the page prints at another scale and the engine does not
// scale for it.
//
// GBandClipIteratorNT: the pieces of one clip that fall into the current band, scaled with the page.
#include <cstdint>
#include <optional>

#include "printer/peripheral.h"
#include "winplat/winddi.h"

class GDeviceNT;

// Rectangles of the band and its clips (right and bottom exclusive).
namespace bandrect {
// What lies in both; empty (left >= right or top >= bottom) when they do not meet.
RECTL Intersection(const RECTL& a, const RECTL& b);
// The smallest rectangle holding both.
RECTL Union(const RECTL& a, const RECTL& b);
// Where a path can draw: the bounds of its points in whole dots, grown by `margin` dots.
RECTL PathReach(PATHOBJ* path, LONG margin);
// How far a stroke reaches beyond its path: a cosmetic line a dot or two, a geometric one half its
// width (miters up to the miter limit) through the transform.
LONG StrokeMargin(XFORMOBJ* xform, const LINEATTRS* attributes);
// Where text can draw: the string's box, the opaque box and the underlines (a list ended by an empty
// rectangle), grown by the box's height for glyphs that overhang it; none without any of them.
std::optional<RECTL> TextReach(const STROBJ* string, const RECTL* opaque, const RECTL* extra);
}  // namespace bandrect

// Results of the band steps.
namespace bandstep {
constexpr int kNothingNew = 10000;
constexpr int kBandReady = 10001;
constexpr int kLastBandDone = 10002;
}  // namespace bandstep

class GBandControllerNT {
 public:
  // Bands are whole multiples of this many rows (a page too short for one such band is one band).
  static constexpr LONG kBandRowMultiple = 16;
  // Rows the band bitmap has beyond the band, for drawing the engine lets run over the band's bottom.
  static constexpr LONG kSpareRows = 10;
  // The raster operation a band is sent with: ANDed onto the page (source AND destination).
  static constexpr ROP4 kBandFlushRop = 0x8888;

  GBandControllerNT() = default;
  ~GBandControllerNT();
  GBandControllerNT(const GBandControllerNT&) = delete;
  GBandControllerNT& operator=(const GBandControllerNT&) = delete;

  // ---- set-up --------------------------------------------------------------------------------------------
  // The page of a device surface: engine format 1 (BMF_1BPP), 3 (BMF_8BPP) or 5 (BMF_24BPP). A changed page
  // size drops the band bitmap; the scales become 1.0.
  void Setup(GDeviceNT* device, HDEV engineDevice, SIZEL pageSize, ULONG format, bool noBanding);
  // The other controller's page, format and no-banding flag, when it has them.
  void TakeOver(GDeviceNT* device, const GBandControllerNT& other);
  void DisableBanding() { banding_ = false; }
  // The band height and count of a page of that size; answers whether the page is split into bands.
  bool ComputeBandHeight(SIZEL size);

  // ---- the band bitmap -----------------------------------------------------------------------------------
  // Makes the band bitmap (band height + spare rows, scaled page width) and erases it; false without one.
  bool CreateBandBitmap();
  void DeleteBandBitmap();
  // White over the whole band bitmap; the band is clean again.
  void EraseBand();
  // The band bitmap's surface for a drawing call; forgets what the last call left (saved clip, scaled path).
  SURFOBJ* GetBandSurface();
  bool HasBandSurface() const { return bandSurface_ != nullptr; }
  // Something is drawn into the band: it is sent when it is done. A call whose clip misses the band
  // leaves it clean.
  void MarkDirty() { dirty_ = true; }
  bool IsDirty() const { return dirty_; }

  // ---- clips ---------------------------------------------------------------------------------------------
  // A rectangle clip of the band rectangle, made once per call.
  CLIPOBJ* MakeBandClip();
  void DeleteBandClip();
  // Clamps the rectangle to the band; whether anything is left.
  bool ClipRectToBand(RECTL& rect) const;
  // The clip of a call cut to the band: none or trivial becomes the band clip; a clip that misses the band
  // answers false; otherwise its bounds are cut to the band until EndDrawing puts them back.
  bool ClipToBand(CLIPOBJ*& clip);

  // ---- scaling -------------------------------------------------------------------------------------------
  // The driver scales: the engine does not, and a scale is not 1.0.
  bool IsScaling() const;
  // Scales a rectangle (truncated); false when the engine scales or both scales are 1.0.
  bool ScaleRect(RECTL& rect) const;
  SIZEL ScaleSize(SIZEL size) const;
  void SuspendScaling();
  void ResumeScaling();
  // Replaces the path by an engine path of its points scaled; false (path unchanged) when nothing scales.
  // The scaled path lives until EndDrawing.
  bool ScalePath(PATHOBJ*& path);
  // The end of every band drawing call: the saved clip is restored, the scaled path and band clip deleted.
  void EndDrawing();

  // ---- pages and bands -----------------------------------------------------------------------------------
  // A rasterized page starts at the given scales: a banded page makes its bitmap and waits for the engine's
  // first band; a page that is not banded opens its only band at once.
  int StartPage(GPageScale scales);
  // Flushes the current band and moves to the next one, or opens the first; `point` gets the band's top
  // left in the engine's (unscaled) page, (-1, -1) after the last band.
  int AdvanceBand(POINTL* point, GPageScale scales);
  // Sends the current band to the device when something was drawn into it.
  int FlushBand();
  // The end of a page that is not banded: its band is flushed.
  int FinishPage(GPageScale scales);
  // The engine scales from now on; the band and page it renders at.
  void QueryPerBandInfo(BOOL* repeat, SIZEL* bandSize, ULONG* horizontalResolution, ULONG* verticalResolution);
  // The band and the page at the device's own resolution: the engine hands the calls over unscaled and
  // the driver goes on scaling them.
  void KeepDeviceResolution(SIZEL* bandSize, ULONG* horizontalResolution, ULONG* verticalResolution) const;
  void BeginBanding() { bandIndex_ = 0; }

  // ---- queries -------------------------------------------------------------------------------------------
  bool IsBanding() const { return banding_; }
  bool IsEngineScaling() const { return engineScales_; }
  LONG GetBandTop() const { return (bandIndex_ - 1) * bandHeight_; }
  // The current band in the engine's (unscaled) page: from the top the engine was given for it down to
  // the next band's; empty before the first band.
  RECTL GetEngineBandRect() const;
  LONG GetBandHeight() const { return bandHeight_; }
  LONG GetBandCount() const { return bandCount_; }
  LONG GetBandIndex() const { return bandIndex_; }
  SIZEL GetPageSize() const { return pageSize_; }
  SIZEL GetScaledPageSize() const { return scaledSize_; }
  ULONG GetFormat() const { return format_; }
  const RECTL& GetBandRect() const { return bandRect_; }
  float GetScaleX() const { return scaleX_; }
  float GetScaleY() const { return scaleY_; }
  // Bytes of one row of a bitmap of that format and width, padded to 32 bits.
  static int64_t StrideOf(ULONG format, LONG width);
  static int BitsOfBandFormat(ULONG format);
  // White in a bitmap of the format: the index of white in the device's palettes, or the colour.
  static ULONG WhiteOfFormat(ULONG format);
  // Makes a clip one rectangle of the band (unique number 0, bank clip).
  static void SetRectangleClip(CLIPOBJ* clip, const RECTL& bounds);

 private:
  // New scales: the scaled page size, its band height (one band for a page that is not banded), and
  // no bitmap until the next is made at that size.
  void Rescale(GPageScale scales);
  // The band the engine renders: the page's width, the band's height (with its spare row) unscaled.
  SIZEL EngineBandSize() const;
  // The engine's page row where the band after `bands` whole bands starts.
  LONG EngineRowOfBand(LONG bands) const;

  GDeviceNT* device_ = nullptr;
  HDEV engineDevice_ = nullptr;
  HBITMAP bandBitmap_ = nullptr;
  SURFOBJ* bandSurface_ = nullptr;
  CLIPOBJ* bandClip_ = nullptr;
  RECTL bandRect_{0, 0, 0, 0};
  CLIPOBJ* savedClip_ = nullptr;
  CLIPOBJ savedWords_{};
  bool clipSaved_ = false;
  PATHOBJ* scaledPath_ = nullptr;
  bool banding_ = false;
  bool pageBandPending_ = false;
  bool noBanding_ = false;
  bool engineScales_ = false;
  SIZEL pageSize_{0, 0};
  SIZEL scaledSize_{0, 0};
  LONG bandHeight_ = 0;
  ULONG format_ = 0;
  LONG bandIndex_ = 0;
  LONG bandCount_ = 0;
  int suspendDepth_ = 0;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  float savedScaleX_ = 1.0f;
  float savedScaleY_ = 1.0f;
  bool dirty_ = false;
};

// The pieces of a clip inside the current band: the clip itself cut to the band when it needs no
// splitting, else one rectangle clip per run of its (scaled) rectangles, moved along as the pieces are
// asked for. The scales are those of the controller when the iterator is made. `reach`, when given, is
// the part of the band the call can draw into at all (band coordinates): the pieces are cut to it, so that
// a call beyond the band draws nothing and leaves the band clean.
class GBandClipIteratorNT {
 public:
  GBandClipIteratorNT(GBandControllerNT& controller, CLIPOBJ* clip, const RECTL* reach = nullptr);
  ~GBandClipIteratorNT();
  GBandClipIteratorNT(const GBandClipIteratorNT&) = delete;
  GBandClipIteratorNT& operator=(const GBandClipIteratorNT&) = delete;
  // The next piece (the band counts as drawn into); none when the clip has nothing more in the band.
  CLIPOBJ* Next();

 private:
  bool ReadRect(RECTL& out);
  // Cuts a rectangle to the reach; whether anything is left.
  bool CutToReach(RECTL& rect) const;

  GBandControllerNT& controller_;
  CLIPOBJ* clip_ = nullptr;
  bool hasReach_ = false;
  RECTL reach_{};
  bool single_ = true;
  bool done_ = false;
  bool scaling_ = false;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  CLIPOBJ* piece_ = nullptr;
  // Rectangles read from the clip and not yet used.
  RECTL pending_{};
  bool hasPending_ = false;
  bool more_ = true;
  struct {
    ULONG count;
    RECTL rects[16];
  } buffer_{};
  ULONG next_ = 0;
};
