// The engine's picture of a vector page: an engine bitmap of the page, white at each page's start, and the
// device's side: which calls go as the picture of their area, and that area sent as a raster graphic.
#include "picturent.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "bandnt.h"
#include "brushnt.h"
#include "core/attrib.h"
#include "devicent.h"
#include "graphics/bitmap.h"
#include "graphics/bundle.h"
#include "graphics/gray.h"
#include "graphics/raster.h"
#include "graphics/rop.h"
#include "pathnt.h"
#include "pclxl/oldevice.h"

// Reuses the bitmap of the page before when the size is the same, and then whitens just the area
// marked as drawn. On failure no surface is held, and the caller must do without a picture.
bool GPagePictureNT::StartPage(HDEV engineDevice, SIZEL size) {
  if (surface_ != nullptr && (surface_->sizlBitmap.cx != size.cx || surface_->sizlBitmap.cy != size.cy)) Drop();
  if (surface_ == nullptr) {
    // The byte count is worked out in 64 bits so that an oversized page is refused here instead of
    // overflowing LONG.
    const int64_t stride = GBandControllerNT::StrideOf(BMF_24BPP, size.cx);
    if (size.cx <= 0 || size.cy <= 0 || stride * size.cy > std::numeric_limits<LONG>::max()) return false;
    HBITMAP bitmap = EngCreateBitmap(size, static_cast<LONG>(stride), BMF_24BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
    if (bitmap == nullptr) return false;
    // Associated with the device, the bitmap takes the device's colours; the engine draws into it itself.
    if (engineDevice != nullptr) EngAssociateSurface(reinterpret_cast<HSURF>(bitmap), engineDevice, 0);
    SURFOBJ* surface = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    if (surface == nullptr) {
      EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
      return false;
    }
    // The members are set once both creation and locking have succeeded, so bitmap_ and surface_
    // are either both set or both null.
    bitmap_ = bitmap;
    surface_ = surface;
    // BMF_NOZEROINIT leaves the new bitmap's contents undefined. Marking the whole page as drawn
    // makes the erase below whiten all of it.
    drawn_ = RECTL{0, 0, size.cx, size.cy};
  }
  if (drawn_.left < drawn_.right && drawn_.top < drawn_.bottom) {
    EngEraseSurface(surface_, &drawn_, GBandControllerNT::WhiteOfFormat(BMF_24BPP));
  }
  drawn_ = RECTL{0, 0, 0, 0};
  return true;
}

// Whatever draws into the picture has to be reported here, or its pixels survive into the next
// page of the same size.
void GPagePictureNT::MarkDrawn(const RECTL& rect) {
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;
  // An empty drawn_ is replaced, not united: its {0, 0, 0, 0} would stretch the area to the page's
  // corner. A first mark of (50,60,70,80) is therefore kept exactly.
  drawn_ = drawn_.left < drawn_.right && drawn_.top < drawn_.bottom ? bandrect::Union(drawn_, rect) : rect;
}

void GPagePictureNT::MakeGrey(const RECTL& rect) {
  if (surface_ == nullptr || surface_->pvScan0 == nullptr) return;
  // Cut to the bitmap, since the loops below write straight into its memory.
  const RECTL area = bandrect::Intersection(rect, RECTL{0, 0, surface_->sizlBitmap.cx, surface_->sizlBitmap.cy});
  if (area.left >= area.right || area.top >= area.bottom) return;
  for (LONG y = area.top; y < area.bottom; ++y) {
    auto* row = static_cast<uint8_t*>(surface_->pvScan0) + static_cast<intptr_t>(surface_->lDelta) * y;
    for (LONG x = area.left; x < area.right; ++x) {
      uint8_t* p = row + static_cast<size_t>(x) * 3;  // blue, green, red
      // Pixels that are already grey keep their exact level and skip the conversion.
      if (p[0] == p[1] && p[1] == p[2]) continue;
      const auto level = static_cast<uint8_t>(GGrayConverter::GrayLuminance(p[2], p[1], p[0]) & 0xFF);
      p[0] = p[1] = p[2] = level;
    }
  }
}

// Unlocks before deleting, the reverse of how StartPage acquired them. drawn_ may stay stale,
// because the next new bitmap sets it afresh. A repeated call does nothing.
void GPagePictureNT::Drop() {
  if (surface_ != nullptr) EngUnlockSurface(surface_);
  if (bitmap_ != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(bitmap_));
  surface_ = nullptr;
  bitmap_ = nullptr;
}

RECTL GPagePictureNT::AreaOf(const RECTL& reach, const CLIPOBJ* clip) const {
  if (surface_ == nullptr) return RECTL{0, 0, 0, 0};
  RECTL area = bandrect::Intersection(reach, RECTL{0, 0, surface_->sizlBitmap.cx, surface_->sizlBitmap.cy});
  // For a complex clip this is just the bounding rectangle, so the area can include pixels that
  // the clip excludes.
  if (clip != nullptr && clip->iDComplexity != DC_TRIVIAL) area = bandrect::Intersection(area, clip->rclBounds);
  return area;
}

// ---- the device's side --------------------------------------------------------------------------------

namespace {

// The raster operation of the picture's areas: the area copied onto the page.
constexpr uint16_t kSourceCopy = 0xCCCC;

// Null when the back end is of another type; callers test for that.
GPDLDevice* BackEndOf(GDeviceNT& device) { return dynamic_cast<GPDLDevice*>(device.GetBackEnd()); }

}  // namespace

void GDeviceNT::StartPagePicture() {
  const GPDLDevice* backEnd = BackEndOf(*this);
  const bool wanted = IsRasterized(0) == 0 && backEnd != nullptr && !backEnd->AppliesEveryRop() && pageSurface_ != nullptr;
  // Not wanted and could not be made end the same way: without a surface, PagePicture answers null
  // for the page.
  if (!wanted || !picture_.StartPage(engineDevice_, pageSurface_->sizlBitmap)) picture_.Drop();
}

GPagePictureNT* GDeviceNT::PagePicture() {
  if (!flow_.inPage || ignoreOutput_ || overlay_ || GetPathNesting() > 0 || picture_.Surface() == nullptr) {
    return nullptr;
  }
  return &picture_;
}

// Tells whether the back end cannot apply the operation at the source's depth; no source counts as
// 0 bits. It does not check that a picture exists, which SendPictureArea does itself.
bool GDeviceNT::SendsPictureFor(uint8_t rop3, SURFOBJ* source) {
  const GPDLDevice* backEnd = BackEndOf(*this);
  const int sourceBits = source != nullptr ? BitsOfFormat(source->iBitmapFormat) : 0;
  return backEnd != nullptr && !backEnd->AppliesRop(rop3, sourceBits);
}

// The early exits answer TRUE with nothing sent; otherwise the answer is that of SubmitGraphic.
BOOL GDeviceNT::SendPictureArea(const RECTL& reach, CLIPOBJ* clip) {
  if (CheckState(devop::kDraw) != 0) return TRUE;
  const RECTL area = picture_.AreaOf(reach, clip);
  SURFOBJ* picture = picture_.Surface();
  if (picture == nullptr || area.left >= area.right || area.top >= area.bottom) return TRUE;
  // The area's rows copied out: the picture is drawn on while the chain may still hold the graphic.
  const LONG width = area.right - area.left, height = area.bottom - area.top;
  const size_t stride = static_cast<size_t>(GBandControllerNT::StrideOf(BMF_24BPP, width));
  auto rows = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[stride * static_cast<size_t>(height)]());
  if (rows == nullptr) return TRUE;
  for (LONG y = 0; y < height; ++y) {
    const auto* from = static_cast<const uint8_t*>(picture->pvScan0) +
                       static_cast<intptr_t>(picture->lDelta) * (area.top + y) + static_cast<size_t>(area.left) * 3;
    // Copies the pixels alone. The buffer was allocated zeroed, so any padding up to the stride
    // stays 0: a width of 5 has 15 pixel bytes per row.
    std::memcpy(rows.get() + stride * static_cast<size_t>(y), from, static_cast<size_t>(width) * 3);
  }
  GBitmapDescription d;
  d.owns = 1;
  // The unique_ptr gives up the rows here; owns = 1 marks them as belonging to the bitmap.
  d.pixels = rows.release();
  d.data_size = static_cast<uint32_t>(stride * static_cast<size_t>(height));
  d.alignment = 4;
  d.left = 0;
  d.top = 0;
  d.right = ClampToShort(width);
  d.bottom = ClampToShort(height);
  d.bits_per_pixel = 24;
  d.planes = 1;
  d.bottom_up = 0;
  GBitmap bitmap(d);
  if (bitmap.IsNull()) return TRUE;
  GGraphicBundle* bundle = MakeDrawingBundle(clip, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0xFFFF);
  // A plain copy is enough, because the picture already holds the result of the operation that the
  // back end cannot apply.
  bundle->SetRasterOperation(MakeRasterOperationFromRop(kSourceCopy));
  // Both rectangles have the same size, so nothing is scaled: area (100,200,164,232) is sent from
  // (0,0,64,32).
  const GShortRect from{0, 0, ClampToShort(width), ClampToShort(height)};
  const GShortRect to{ClampToShort(area.left), ClampToShort(area.top), ClampToShort(area.right),
                      ClampToShort(area.bottom)};
  auto* graphic = new (std::nothrow) GRasterGraphic(bitmap, bundle, from, to, GBitmap());
  if (graphic == nullptr) {
    // No graphic exists to take over the bundle, so it has to be dropped here.
    DropObject(bundle);
    return TRUE;
  }
  return SubmitGraphic(graphic);
}
