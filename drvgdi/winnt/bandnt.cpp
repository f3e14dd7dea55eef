/*
 * Draws a page through one band-sized bitmap that is flushed to the device and wiped for the next
 * strip. After Setup, StartPage readies the bitmap; AdvanceBand then flushes the current band,
 * moves bandIndex_ on and erases, while FinishPage closes a page drawn as a single band. A drawing
 * call takes its surface from GetBandSurface, may cut the clip or scale the path, and must finish
 * with EndDrawing, because the engine's own clip is changed in place. GBandClipIteratorNT hands
 * out a clip as pieces within the band and marks the band dirty, without which FlushBand sends
 * nothing.
 */
#include "bandnt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "devicent.h"

namespace {

// A scale the band bitmap can be made at: a factor of 0 or less (a chain that answers no scale) is 1.0.
float Usable(float scale) { return scale > 0.0f && std::isfinite(scale) ? scale : 1.0f; }

// The clamp comes before the cast because casting a double outside the range of LONG is undefined.
// Fractions are dropped toward zero: 101 at 0.5 gives 50.
LONG Scaled(LONG value, float scale) {
  const double v = static_cast<double>(value) * scale;
  return static_cast<LONG>(std::clamp(v, -1073741824.0, 1073741824.0));
}

FIX ScaledFix(FIX value, float scale) {
  const double v = static_cast<double>(value) * scale;
  return static_cast<FIX>(std::clamp(v, double{std::numeric_limits<FIX>::min()}, double{std::numeric_limits<FIX>::max()}));
}

// Right and bottom are exclusive, so a rectangle with equal edges is empty, and so is an inverted
// one.
bool IsEmptyRect(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

namespace bandrect {

// Rectangles that do not meet give an inverted result, not zeros: columns 10..20 and 30..40 give
// left 30, right 20. Test the result with IsEmptyRect before using it.
RECTL Intersection(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

// Takes in the gap between the two. An empty rectangle is not ignored: one at 0,0,0,0 stretches
// the result to the origin.
RECTL Union(const RECTL& a, const RECTL& b) {
  return RECTL{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

}  // namespace bandrect

// ---- set-up ---------------------------------------------------------------------------------------------

// A clip saved by a call that never ended is not written back: its owner may be gone.
GBandControllerNT::~GBandControllerNT() {
  if (scaledPath_ != nullptr) EngDeletePath(scaledPath_);
  DeleteBandClip();
  DeleteBandBitmap();
}

ULONG GBandControllerNT::WhiteOfFormat(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 7;
    case BMF_8BPP: return 255;
    default: return 0xFFFFFF;
  }
}

// Zero in iUniq tells users of the clip not to cache it, which matters because the iterator
// rewrites the bounds of one clip object again and again.
void GBandControllerNT::SetRectangleClip(CLIPOBJ* clip, const RECTL& bounds) {
  clip->iUniq = 0;
  clip->rclBounds = bounds;
  clip->iDComplexity = DC_RECT;
  clip->iFComplexity = FC_RECT;
  clip->iMode = 0;
  clip->fjOptions = OC_BANK_CLIP;
}

int GBandControllerNT::BitsOfBandFormat(ULONG format) {
  switch (format) {
    case BMF_8BPP: return 8;
    case BMF_24BPP: return 24;
    default: return 1;
  }
}

// Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, rounded up to 8 words
// or 32 bytes. A negative width counts as 0.
int64_t GBandControllerNT::StrideOf(ULONG format, LONG width) {
  const int64_t bits = int64_t{BitsOfBandFormat(format)} * std::max<LONG>(width, 0);
  return ((bits + 31) / 32) * 4;
}

void GBandControllerNT::Setup(GDeviceNT* device, HDEV engineDevice, SIZEL pageSize, ULONG format, bool noBanding) {
  if ((pageSize.cx != pageSize_.cx || pageSize.cy != pageSize_.cy) && bandBitmap_ != nullptr) DeleteBandBitmap();
  format_ = format;
  engineDevice_ = engineDevice;
  device_ = device;
  pageSize_ = pageSize;
  scaledSize_ = pageSize;
  noBanding_ = noBanding;
  scaleX_ = scaleY_ = savedScaleX_ = savedScaleY_ = 1.0f;
  suspendDepth_ = 0;
  // Reads format_ and noBanding_, so both must be stored before this call. The result stays fixed
  // until the next Setup, even when a page is rescaled.
  banding_ = ComputeBandHeight(pageSize);
  bandIndex_ = 0;
  pageBandPending_ = false;
}

// Only the settings are taken over; bitmap, clip and path stay with the controller that owns them,
// and the scale starts again at 1.0. If the other controller was not set up, this one is left as
// it is.
void GBandControllerNT::TakeOver(GDeviceNT* device, const GBandControllerNT& other) {
  if (other.pageSize_.cx != 0 && other.pageSize_.cy != 0 && other.format_ != 0 && other.engineDevice_ != nullptr) {
    Setup(device, other.engineDevice_, other.pageSize_, other.format_, other.noBanding_);
  }
}

// Sets bandHeight_ and bandCount_ and tells whether the page is split. For 6600 rows a third is
// 2200, cut to 2192 as a multiple of 16, which makes 4 bands with 24 rows in the last. A page of
// 47 rows gets a third of 15, too few for a band.
bool GBandControllerNT::ComputeBandHeight(SIZEL size) {
  const LONG height = std::max<LONG>(size.cy, 0);
  bool banded = false;
  bandHeight_ = height;
  if (!noBanding_) {
    // A band holds about a third of the page's bytes, in whole multiples of 16 rows.
    const int64_t stride = StrideOf(format_, size.cx);
    if (stride > 0) {
      const int64_t rows = (int64_t{height} * stride / 3) / stride;
      const int64_t band = (rows / kBandRowMultiple) * kBandRowMultiple;
      // A page too short for a band of 16 rows stays one band.
      if (rows < height && band > 0) {
        bandHeight_ = static_cast<LONG>(band);
        banded = true;
      }
    }
  }
  // Rounds up so that a short last band is counted; a page without rows counts as one band and
  // avoids a division by zero.
  bandCount_ = bandHeight_ > 0 ? (height + bandHeight_ - 1) / bandHeight_ : 1;
  return banded;
}

// ---- the band bitmap -------------------------------------------------------------------------------------

bool GBandControllerNT::CreateBandBitmap() {
  // On failure both handles stay null: GetBandSurface then answers null, and EraseBand and
  // FlushBand do nothing.
  DeleteBandBitmap();
  bandRect_ = RECTL{0, 0, scaledSize_.cx, bandHeight_};
  const int64_t stride = StrideOf(format_, scaledSize_.cx);
  // Computed in 64 bits so that the size check below sees the true product before it is narrowed
  // to LONG.
  const int64_t rows = int64_t{bandHeight_} + kSpareRows;
  if (scaledSize_.cx <= 0 || bandHeight_ <= 0 || stride > std::numeric_limits<LONG>::max() ||
      stride * rows > std::numeric_limits<LONG>::max()) {
    return false;
  }
  const SIZEL size{scaledSize_.cx, static_cast<LONG>(rows)};
  // The memory is not zeroed here since EraseBand fills it with white below. If this kind of
  // memory is refused, user memory is tried next.
  HBITMAP bitmap = EngCreateBitmap(size, static_cast<LONG>(stride), format_, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
  if (bitmap == nullptr) {
    bitmap = EngCreateBitmap(size, static_cast<LONG>(stride), format_, BMF_TOPDOWN | BMF_NOZEROINIT | BMF_USERMEM,
                             nullptr);
  }
  if (bitmap == nullptr) return false;
  // Without an engine device (a device never completed) the bitmap draws with the engine's defaults.
  if (engineDevice_ != nullptr) EngAssociateSurface(reinterpret_cast<HSURF>(bitmap), engineDevice_, 0);
  SURFOBJ* surface = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  if (surface == nullptr) {
    // The members are not set yet, so DeleteBandBitmap could not find this bitmap; it has to be
    // freed here.
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    return false;
  }
  bandBitmap_ = bitmap;
  bandSurface_ = surface;
  EraseBand();
  return true;
}

void GBandControllerNT::DeleteBandBitmap() {
  // The lock is released before the surface is deleted, as the engine does not delete a locked
  // surface.
  if (bandSurface_ != nullptr) EngUnlockSurface(bandSurface_);
  if (bandBitmap_ != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(bandBitmap_));
  bandSurface_ = nullptr;
  bandBitmap_ = nullptr;
}

// Takes its size from the surface, so the spare rows are wiped as well. It also clears dirty_, so
// a band not yet flushed is lost if this runs first.
void GBandControllerNT::EraseBand() {
  if (bandSurface_ == nullptr) return;
  RECTL whole{0, 0, bandSurface_->sizlBitmap.cx, bandSurface_->sizlBitmap.cy};
  EngEraseSurface(bandSurface_, &whole, WhiteOfFormat(format_));
  dirty_ = false;
}

// Answers null while there is no bitmap, so the caller must check before drawing.
SURFOBJ* GBandControllerNT::GetBandSurface() {
  // What an earlier call left behind (it always ends with EndDrawing) is dropped, not restored.
  clipSaved_ = false;
  savedClip_ = nullptr;
  if (scaledPath_ != nullptr) {
    EngDeletePath(scaledPath_);
    scaledPath_ = nullptr;
  }
  return bandSurface_;
}

// ---- clips ----------------------------------------------------------------------------------------------

CLIPOBJ* GBandControllerNT::MakeBandClip() {
  // The rectangle is taken only when the clip is created. A later change of bandRect_ shows only
  // after DeleteBandClip.
  if (bandClip_ == nullptr) {
    bandClip_ = EngCreateClip();
    if (bandClip_ != nullptr) SetRectangleClip(bandClip_, bandRect_);
  }
  return bandClip_;
}

void GBandControllerNT::DeleteBandClip() {
  if (bandClip_ != nullptr) EngDeleteClip(bandClip_);
  bandClip_ = nullptr;
}

// Cuts against the band's size with its corner at 0,0. On false the rectangle is empty or inverted
// and must not be drawn.
bool GBandControllerNT::ClipRectToBand(RECTL& rect) const {
  rect = bandrect::Intersection(rect, RECTL{0, 0, bandRect_.right - bandRect_.left, bandRect_.bottom - bandRect_.top});
  return !IsEmptyRect(rect);
}

// Cuts the clip to the band; false means nothing is to be drawn. A null or trivial clip is
// replaced by the controller's own band clip, while any other is edited in place and needs
// EndDrawing to get its words back.
bool GBandControllerNT::ClipToBand(CLIPOBJ*& clip) {
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
    clip = MakeBandClip();
    return clip != nullptr;
  }
  if (clip->rclBounds.top >= bandRect_.bottom || clip->rclBounds.bottom < 0) return false;
  // A clip cut twice in one call keeps the words it came with.
  if (!clipSaved_ || savedClip_ != clip) {
    // There is room for one saved clip, so an earlier one gets its words back before another takes
    // its place.
    if (clipSaved_ && savedClip_ != nullptr) *savedClip_ = savedWords_;
    savedClip_ = clip;
    savedWords_ = *clip;
    clipSaved_ = true;
  }
  clip->fjOptions |= OC_BANK_CLIP;
  RECTL& b = clip->rclBounds;
  b = bandrect::Intersection(b, bandRect_);
  // Nothing is left inside the band: the clip is restored at once, so it goes back to the caller
  // unchanged.
  if (IsEmptyRect(b)) {
    *clip = savedWords_;
    clipSaved_ = false;
    savedClip_ = nullptr;
    return false;
  }
  return true;
}

// ---- scaling --------------------------------------------------------------------------------------------

bool GBandControllerNT::IsScaling() const { return !engineScales_ && (scaleX_ != 1.0f || scaleY_ != 1.0f); }

// Tells whether the factors differ from 1.0. Once the engine scales for itself, the coordinates
// are left alone, since a second scaling would misplace them.
bool GBandControllerNT::ScaleRect(RECTL& rect) const {
  if (engineScales_) return false;
  rect.left = Scaled(rect.left, scaleX_);
  rect.right = Scaled(rect.right, scaleX_);
  rect.top = Scaled(rect.top, scaleY_);
  rect.bottom = Scaled(rect.bottom, scaleY_);
  return scaleX_ != 1.0f || scaleY_ != 1.0f;
}

// Applies the current factors even when the engine scales, unlike ScaleRect.
SIZEL GBandControllerNT::ScaleSize(SIZEL size) const { return SIZEL{Scaled(size.cx, scaleX_), Scaled(size.cy, scaleY_)}; }

// Calls nest: two suspends need two resumes before the factors return. Resume before stepping
// pages or bands, because those steps compare and divide by the current factors.
void GBandControllerNT::SuspendScaling() {
  ++suspendDepth_;
  scaleX_ = scaleY_ = 1.0f;
}

// A call without a matching suspend does nothing.
void GBandControllerNT::ResumeScaling() {
  if (suspendDepth_ > 0 && --suspendDepth_ == 0) {
    scaleX_ = savedScaleX_;
    scaleY_ = savedScaleY_;
  }
}

// On true, path points to a scaled copy that the controller owns and EndDrawing frees, so the
// caller must not keep or delete it. On false, path is unchanged, also when no new path could be
// created.
bool GBandControllerNT::ScalePath(PATHOBJ*& path) {
  if (suspendDepth_ > 0 || path == nullptr || (scaleX_ == 1.0f && scaleY_ == 1.0f) || engineScales_) return false;
  PATHOBJ* scaled = EngCreatePath();
  if (scaled == nullptr) return false;
  std::vector<POINTFIX> points;
  // A figure may run over several records. Only its first point may be a move; a move at a later
  // record would break the figure in two and make closing return to the wrong point.
  bool startsFigure = true;
  PATHOBJ_vEnumStart(path);
  PATHDATA record{0, 0, nullptr};
  BOOL more = TRUE;
  while (more) {
    record = PATHDATA{0, 0, nullptr};
    // The call answers FALSE together with the last record, which still holds points, so the
    // record is handled before the loop tests the answer.
    more = PATHOBJ_bEnum(path, &record);
    if (record.count == 0 || record.pptfx == nullptr) continue;
    points.resize(record.count);
    for (ULONG i = 0; i < record.count; ++i) {
      points[i] = POINTFIX{ScaledFix(record.pptfx[i].x, scaleX_), ScaledFix(record.pptfx[i].y, scaleY_)};
    }
    size_t first = 0;
    if ((record.flags & PD_BEGINSUBPATH) != 0 || startsFigure) {
      PATHOBJ_bMoveTo(scaled, points[0]);
      first = 1;
    }
    if (first < points.size()) {
      const auto rest = static_cast<ULONG>(points.size() - first);
      // Curves take three points each after the start: a first record of 7 points is one move and
      // two curves.
      if ((record.flags & PD_BEZIERS) != 0) {
        PATHOBJ_bPolyBezierTo(scaled, points.data() + first, rest);
      } else {
        PATHOBJ_bPolyLineTo(scaled, points.data() + first, rest);
      }
    }
    if ((record.flags & PD_CLOSEFIGURE) != 0) PATHOBJ_bCloseFigure(scaled);
    startsFigure = (record.flags & PD_ENDSUBPATH) != 0;
  }
  // The earlier copy is freed only now because path may have been that very copy while it was
  // being read.
  if (scaledPath_ != nullptr) EngDeletePath(scaledPath_);
  scaledPath_ = scaled;
  path = scaled;
  return true;
}

// Puts the engine's clip back and frees what the call made. A second call finds nothing left to
// do.
void GBandControllerNT::EndDrawing() {
  if (clipSaved_ && savedClip_ != nullptr) *savedClip_ = savedWords_;
  clipSaved_ = false;
  savedClip_ = nullptr;
  if (scaledPath_ != nullptr) EngDeletePath(scaledPath_);
  scaledPath_ = nullptr;
  DeleteBandClip();
}

// ---- pages and bands ------------------------------------------------------------------------------------

void GBandControllerNT::Rescale(GPageScale scales) {
  // The saved pair is set too, or ResumeScaling would bring back the previous page's factors.
  scaleX_ = savedScaleX_ = Usable(scales.x);
  scaleY_ = savedScaleY_ = Usable(scales.y);
  scaledSize_ = SIZEL{Scaled(pageSize_.cx, scaleX_), Scaled(pageSize_.cy, scaleY_)};
  // The old bitmap has the old size. No new one is made here; StartPage and AdvanceBand do that
  // afterwards.
  DeleteBandBitmap();
  if (banding_) {
    ComputeBandHeight(scaledSize_);
  } else {
    // The engine draws a page that is not banded at once: it stays one band whatever its size.
    bandHeight_ = std::max<LONG>(scaledSize_.cy, 0);
    bandCount_ = 1;
  }
}

// With banding, only the bitmap is made ready and AdvanceBand opens the first band. Without it,
// the single band is opened here and stays pending until FinishPage.
int GBandControllerNT::StartPage(GPageScale scales) {
  if (banding_) {
    if (Usable(scales.x) == scaleX_ && Usable(scales.y) == scaleY_) {
      if (bandBitmap_ == nullptr) CreateBandBitmap();
    } else {
      Rescale(scales);
      CreateBandBitmap();
    }
    return bandstep::kNothingNew;
  }
  // The scales are compared before they are taken, so that a page at a new scale gets a bitmap of its size.
  pageBandPending_ = true;
  // Zero makes AdvanceBand open a band instead of flushing one.
  bandIndex_ = 0;
  POINTL point{0, 0};
  return AdvanceBand(&point, scales);
}

// Index 0 means no band is open. With 4 bands the first call opens band 1 and answers kBandReady,
// the next three flush and move on with kNothingNew, and the fifth flushes band 4, returns to 0
// and answers kLastBandDone.
int GBandControllerNT::AdvanceBand(POINTL* point, GPageScale scales) {
  int result = bandstep::kBandReady;
  if (bandIndex_ != 0) {
    // Must come before the index moves and the band is erased: the index gives the place on the
    // page, and the pixels are still needed.
    FlushBand();
    if (bandIndex_ >= bandCount_) {
      bandIndex_ = 0;
      result = bandstep::kLastBandDone;
    } else {
      ++bandIndex_;
      result = bandstep::kNothingNew;
    }
  } else {
    // New factors are taken only between pages, since a change in mid-page would move the bands
    // already sent.
    if (Usable(scales.x) != scaleX_ || Usable(scales.y) != scaleY_) Rescale(scales);
    if (bandBitmap_ == nullptr) CreateBandBitmap();
    bandIndex_ = 1;
  }
  // A point of -1,-1 tells the engine that no band follows.
  POINTL at{-1, -1};
  if (bandIndex_ != 0) {
    at = POINTL{0, EngineRowOfBand(bandIndex_ - 1)};
    EraseBand();
  }
  if (point != nullptr) *point = at;
  return result;
}

LONG GBandControllerNT::EngineRowOfBand(LONG bands) const {
  return static_cast<LONG>(static_cast<double>(bandHeight_) * bands / scaleY_);
}

// Before the first band this has no height. The last band may reach below the page, as its full
// height is counted.
RECTL GBandControllerNT::GetEngineBandRect() const {
  if (bandIndex_ <= 0) return RECTL{0, 0, pageSize_.cx, 0};
  return RECTL{0, EngineRowOfBand(bandIndex_ - 1), pageSize_.cx, EngineRowOfBand(bandIndex_)};
}

int GBandControllerNT::FlushBand() {
  if (bandSurface_ == nullptr) return bandstep::kNothingNew;
  // The last band is cut at the page's end: with 2192 rows a band and 6600 in all, band 4 goes to
  // rows 6576 to 6600.
  RECTL target{0, bandHeight_ * (bandIndex_ - 1), bandSurface_->sizlBitmap.cx,
               std::min(bandHeight_ * bandIndex_, scaledSize_.cy)};
  DeleteBandClip();
  // A band nothing was drawn on is skipped. The flag stays set after the blit until EraseBand
  // clears it.
  if (dirty_ && device_ != nullptr && !IsEmptyRect(target)) {
    std::vector<ULONG> entries;
    if (format_ == BMF_1BPP || format_ == BMF_8BPP) {
      entries = device_->GetColorTable();
      const size_t wanted = format_ == BMF_1BPP ? 2 : 256;
      if (entries.size() != wanted) {
        // A band of a format the device has no table for: black to white.
        entries.resize(wanted);
        for (size_t i = 0; i < wanted; ++i) {
          // Spreads the greys evenly: two entries give 0 and 255, and 256 entries give each index
          // its own value.
          const ULONG v = static_cast<ULONG>(i * 255 / (wanted - 1));
          entries[i] = v | (v << 8) | (v << 16);
        }
      }
    }
    // Only borrows the table, so entries must live until the blit returns.
    XLATEOBJ translation{0, XO_TRIVIAL, static_cast<USHORT>(PAL_RGB), static_cast<USHORT>(PAL_RGB),
                         static_cast<ULONG>(entries.size()), entries.empty() ? nullptr : entries.data()};
    POINTL sourcePoint{0, 0};
    POINTL maskPoint{0, 0};
    // The band's image is exactly the band, so a clip to the band would clip nothing: the blit goes
    // without one (a clip to the page, the same at every scale of the page).
    device_->BitBlt(bandSurface_, nullptr, nullptr, &translation, &target, &sourcePoint, &maskPoint, nullptr,
                    nullptr, kBandFlushRop);
  }
  bandRect_ = RECTL{0, 0, scaledSize_.cx, bandHeight_};
  return bandstep::kNothingNew;
}

// Clearing the flag makes a second call for the same page do nothing. With bandCount_ at 1, the
// step flushes the band and ends the page.
int GBandControllerNT::FinishPage(GPageScale scales) {
  if (banding_ || !pageBandPending_) return bandstep::kNothingNew;
  pageBandPending_ = false;
  POINTL point{0, 0};
  return AdvanceBand(&point, scales);
}

// Hands scaling over to the engine by reporting the scaled page as the resolution. From here on
// ScaleRect and ScalePath leave coordinates alone.
void GBandControllerNT::QueryPerBandInfo(BOOL*, SIZEL* bandSize, ULONG* horizontalResolution,
                                         ULONG* verticalResolution) {
  engineScales_ = true;
  if (horizontalResolution != nullptr) *horizontalResolution = static_cast<ULONG>(std::max<LONG>(scaledSize_.cx, 0));
  if (verticalResolution != nullptr) *verticalResolution = static_cast<ULONG>(std::max<LONG>(scaledSize_.cy, 0));
  if (bandSize != nullptr) *bandSize = EngineBandSize();
}

// The extra row makes up for the fraction dropped by the cast: 1600 rows at 1.5 would give 1066,
// but 1601 give 1067.
SIZEL GBandControllerNT::EngineBandSize() const {
  return SIZEL{pageSize_.cx, static_cast<LONG>(static_cast<double>(bandHeight_ + 1) / scaleY_)};
}

// The counterpart of QueryPerBandInfo: it reports the unscaled page and leaves engineScales_
// untouched, so it does not hand over the scaling.
void GBandControllerNT::KeepDeviceResolution(SIZEL* bandSize, ULONG* horizontalResolution,
                                             ULONG* verticalResolution) const {
  if (horizontalResolution != nullptr) *horizontalResolution = static_cast<ULONG>(std::max<LONG>(pageSize_.cx, 0));
  if (verticalResolution != nullptr) *verticalResolution = static_cast<ULONG>(std::max<LONG>(pageSize_.cy, 0));
  if (bandSize != nullptr) *bandSize = EngineBandSize();
}

// ---- the band pieces of a clip ---------------------------------------------------------------------------

GBandClipIteratorNT::GBandClipIteratorNT(GBandControllerNT& controller, CLIPOBJ* clip, const RECTL* reach)
    : controller_(controller),
      clip_(clip),
      hasReach_(reach != nullptr),
      reach_(reach != nullptr ? *reach : RECTL{}),
      scaling_(controller.IsScaling()),
      scaleX_(controller.GetScaleX()),
      scaleY_(controller.GetScaleY()) {
  const RECTL& band = controller.GetBandRect();
  bool single = clip == nullptr || clip->iDComplexity == DC_TRIVIAL;
  // While scaling, even a plain rectangle is enumerated, because its bounds are in page units and
  // must be scaled before they are cut to the band.
  if (!single && !scaling_) {
    const RECTL& b = clip->rclBounds;
    // A complex clip wholly inside the band is passed on as it is, so its region stays with the
    // drawing call.
    single = clip->iDComplexity != DC_COMPLEX ||
             (b.left >= band.left && b.top >= band.top && b.right <= band.right && b.bottom <= band.bottom);
  }
  single_ = single;
  if (single_) {
    CLIPOBJ* piece = clip;
    piece_ = controller_.ClipToBand(piece) ? piece : nullptr;
    // The clip's bounds are cut further (EndDrawing puts them back).
    if (piece_ != nullptr && !CutToReach(piece_->rclBounds)) piece_ = nullptr;
    done_ = piece_ == nullptr;
    return;
  }
  // One clip serves for the successive pieces: Next overwrites its bounds, so a piece is valid
  // only until the following call.
  piece_ = EngCreateClip();
  if (piece_ == nullptr) {
    done_ = true;
    return;
  }
  GBandControllerNT::SetRectangleClip(piece_, RECTL{0, 0, 0, 0});
  // The order, left to right and then downwards, brings neighbours on a row together, which the
  // merging in Next depends on.
  CLIPOBJ_cEnumStart(clip_, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
}

// In the single case the piece belongs to the engine or the controller, so only a clip created
// here is deleted.
GBandClipIteratorNT::~GBandClipIteratorNT() {
  controller_.DeleteBandClip();
  if (!single_ && piece_ != nullptr) EngDeleteClip(piece_);
}

// Gives the next rectangle that survives the cuts, and false at the end. A rectangle held back by
// Next comes first and skips the scaling, which it has already been through.
bool GBandClipIteratorNT::ReadRect(RECTL& out) {
  for (;;) {
    RECTL r{};
    if (hasPending_) {
      r = pending_;
      hasPending_ = false;
    } else {
      // A loop, since a batch may come back empty with more to follow. The last batch arrives with
      // FALSE, so more_ is tested only when the buffer is used up.
      while (next_ >= buffer_.count) {
        if (!more_) return false;
        buffer_.count = 0;
        more_ = CLIPOBJ_bEnum(clip_, sizeof buffer_, reinterpret_cast<ULONG*>(&buffer_)) != FALSE;
        // Keeps the index inside the array whatever count was reported.
        buffer_.count = std::min<ULONG>(buffer_.count, std::size(buffer_.rects));
        next_ = 0;
      }
      r = buffer_.rects[next_++];
      if (scaling_) {
        r = RECTL{Scaled(r.left, scaleX_), Scaled(r.top, scaleY_), Scaled(r.right, scaleX_), Scaled(r.bottom, scaleY_)};
      }
    }
    if (controller_.ClipRectToBand(r) && CutToReach(r)) {
      out = r;
      return true;
    }
  }
}

bool GBandClipIteratorNT::CutToReach(RECTL& rect) const {
  if (hasReach_) rect = bandrect::Intersection(rect, reach_);
  return !IsEmptyRect(rect);
}

// Answers the next piece, or null when done. The band is marked dirty as a piece is handed out,
// whether or not the caller draws with it.
CLIPOBJ* GBandClipIteratorNT::Next() {
  if (done_) return nullptr;
  if (single_) {
    done_ = true;
    if (piece_ != nullptr) controller_.MarkDirty();
    return piece_;
  }
  RECTL current{};
  if (!ReadRect(current)) {
    done_ = true;
    return nullptr;
  }
  RECTL r{};
  while (ReadRect(r)) {
    // Rectangles with the same top that touch or overlap become one piece, which saves drawing
    // calls: columns 0..10 and 10..25 give 0..25.
    if (r.top == current.top && r.left <= current.right && r.right >= current.left) {
      current.left = std::min(current.left, r.left);
      current.right = std::max(current.right, r.right);
      current.bottom = std::max(current.bottom, r.bottom);
    } else {
      // This rectangle starts the next piece; without holding it back it would be lost, as the
      // enumeration cannot step back.
      pending_ = r;
      hasPending_ = true;
      break;
    }
  }
  piece_->rclBounds = current;
  controller_.MarkDirty();
  return piece_;
}
