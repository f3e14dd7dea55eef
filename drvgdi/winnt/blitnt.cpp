// The device's bit-block transfers: source surfaces as raster graphics (or, without a source, rectangles),
// the bitmaps made over the surfaces' pixels with their palettes, and the one-entry cache that keeps a
// surface blitted again unchanged from being converted again.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "brushnt.h"
#include "core/attrids.h"
#include "core/codecs.h"
#include "devicent.h"
#include "graphics/brush.h"
#include "graphics/bundle.h"
#include "graphics/color.h"
#include "graphics/gray.h"
#include "graphics/paint.h"
#include "graphics/palette.h"
#include "graphics/raster.h"
#include "graphics/rop.h"
#include "graphics/shape.h"
#include "pathnt.h"
#include "printer/jobutil.h"

namespace {

// Sources this wide or tall are dropped by BitBlt.
constexpr LONG kLargestBlitSide = 32768;
// The raster operations of the blits that name none.
constexpr uint16_t kSourceCopy = 0xCCCC;
// As a ROP4, the low byte (0xCC, source) applies where the mask bit is 1 and the high byte (0xAA,
// destination unchanged) where it is 0.
constexpr uint16_t kMaskedCopy = 0xAACC;
// Grey rows shorter than this are not worth compressing.
constexpr uint32_t kSmallestCompressed = 13;
// The compression of a bitmap stored as a 32-bit length and an LZW code stream.
constexpr int32_t kLzwCompression = GBitmapImp::kLzw;

// Edges may come in either order and beyond 16 bits: left 40000 and right 10 become 10 and 32767.
// Sorting here loses the direction, so a caller that needs mirroring must test the original edges
// first.
GShortRect Ordered(LONG left, LONG top, LONG right, LONG bottom) {
  return GShortRect{ClampToShort(std::min(left, right)), ClampToShort(std::min(top, bottom)),
                    ClampToShort(std::max(left, right)), ClampToShort(std::max(top, bottom))};
}

GShortRect Ordered(const RECTL& r) { return Ordered(r.left, r.top, r.right, r.bottom); }

// A rectangle from a point and a size (either may be negative), ordered.
GShortRect FromPoint(const POINTL* point, LONG width, LONG height) {
  // A missing point counts as (0, 0). A negative extent reaches back from the point: x 10 with
  // width -4 gives left 6 and right 10.
  const LONG x = point != nullptr ? point->x : 0;
  const LONG y = point != nullptr ? point->y : 0;
  return Ordered(x, y, x + width, y + height);
}

bool IsRle(ULONG format) { return format == BMF_4RLE || format == BMF_8RLE; }

// The translation's colour vector, or none.
const ULONG* VectorOf(XLATEOBJ* translation) {
  if (translation == nullptr) return nullptr;
  if (translation->pulXlate != nullptr) return translation->pulXlate;
  if (translation->iSrcType == PAL_INDEXED) return XLATEOBJ_piVector(translation);
  return nullptr;
}

// Splits 0x00RRGGBB when `redHigh` is set, 0x00BBGGRR otherwise: 0x00112233 gives red 0x11 and
// blue 0x33, or red 0x33 and blue 0x11. The top byte is ignored and the colour is opaque. The
// caller takes over the new object.
GRGBColor* ColorOf(ULONG v, bool redHigh) {
  const auto high = static_cast<uint8_t>(v >> 16), middle = static_cast<uint8_t>(v >> 8),
             low = static_cast<uint8_t>(v);
  return redHigh ? new GRGBColor(high, middle, low, 255) : new GRGBColor(low, middle, high, 255);
}

// Builds the identity ramp, entry i being (i, i, i), so that the 8-bit samples of a grey bitmap
// serve directly as palette indices.
GPaletteTable* GrayPalette() {
  std::vector<GCountedPtr> held;
  std::vector<const GColor*> colors;
  held.reserve(256);
  colors.reserve(256);
  for (int i = 0; i < 256; ++i) {
    auto* c = new GRGBColor(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 255);
    // `held` keeps the colours referenced while the table is built from the bare pointers in
    // `colors`; its references go when the function returns.
    held.emplace_back(c);
    colors.push_back(c);
  }
  return new GPaletteTable(colors);
}

}  // namespace

// ---- the blits ------------------------------------------------------------------------------------------

BOOL GDeviceNT::SubmitGraphic(GCommand* graphic) {
  const int16_t error = SubmitChecked(graphic);
  if (error == 0) return TRUE;
  MapStateError(static_cast<uint16_t>(error));
  flow_.state = GDeviceFlow::kFailed;
  return FALSE;
}

// Only the flushes of a rasterized job's bands are at the page's final scale: the bands are drawn at the
// scaled size. Every other blit has the engine's page coordinates, which the printer's page scale scales
// as it scales the vector drawing, so its raster is a plain one whether or not the page is scaled.
bool GDeviceNT::IsBandFlush(ROP4 rop4) const {
  return IsRasterized(0) != 0 && rop4 == GBandControllerNT::kBandFlushRop;
}

// Without a source the target becomes a rectangle filled through the bundle. With one, the whole
// surface becomes a bitmap and a source rectangle picks the part to draw, so that several blits
// from one unchanged surface can share the cached bitmap.
BOOL GDeviceNT::BitBlt(SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
                       POINTL* sourcePoint, POINTL*, BRUSHOBJ* brush, POINTL*, ROP4 rop4) {
  // TRUE tells the engine that the call was handled. Nothing is drawn when the state check
  // refuses, output is being ignored or there is no target.
  if (CheckState(devop::kDraw) != 0 || ignoreOutput_ || targetRect == nullptr) return TRUE;
  // Rectangles of graphics have 16-bit edges, so 32767 is the largest extent that can be addressed
  // from 0; a side of exactly 32768 is already dropped.
  if (source != nullptr && (source->sizlBitmap.cx >= kLargestBlitSide || source->sizlBitmap.cy >= kLargestBlitSide))
    return TRUE;
  // The bundle belongs to this method until a graphic takes it, so the early returns below have to
  // drop it.
  GGraphicBundle* b = MakeDrawingBundle(clip, brush, nullptr, nullptr, nullptr, nullptr, nullptr, 0xFFFF);
  b->SetRasterOperation(MakeRasterOperationFromRop(static_cast<uint16_t>(rop4)));
  const GShortRect destination = Ordered(*targetRect);
  if (source == nullptr) {
    if ((rop4 & 0xFFFF) == 0 && brush == nullptr) {
      // Blackness: the rectangle is painted black whatever the bundle's brush was.
      DropObject(b->RemoveBrush());
      b->SetBrush(new GBrush(new GColorPaint(new GRGBColor(0, 0, 0, 255)), 0));
    }
    return SubmitGraphic(new GRectangleGraphic(destination, b, 0));
  }
  // The translation goes into the bitmap as a palette, and the pixels themselves are left as they
  // are. `from` is in the coordinates of this whole-surface bitmap.
  GBitmap bitmap = MakeBitmapFromSurface(source, translation, RECTL{0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy},
                                         false, false, 0);
  if (bitmap.IsNull()) {
    DropObject(b);
    return TRUE;
  }
  const GShortRect from =
      FromPoint(sourcePoint, targetRect->right - targetRect->left, targetRect->bottom - targetRect->top);
  // The graphic's constructor takes the bundle through this variable. When the non-throwing `new`
  // finds no memory the constructor does not run, so the bundle is still held here and must be
  // dropped.
  GGraphicBundle* owned = b;
  GCommand* graphic = nullptr;
  if (IsBandFlush(rop4)) {
    graphic = new (std::nothrow) GPreScaledRasterGraphic(bitmap, owned, from, destination, GBitmap());
  } else {
    graphic = new (std::nothrow) GRasterGraphic(bitmap, owned, from, destination, GBitmap());
  }
  if (graphic == nullptr) {
    DropObject(owned);
    return TRUE;
  }
  return SubmitGraphic(graphic);
}

BOOL GDeviceNT::StretchBlt(SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
                           RECTL* sourceRect) {
  // A plain stretch is the ROP variant without a brush; the presence of a mask decides between the
  // two raster operations.
  return StretchBltROP(source, mask, clip, translation, targetRect, sourceRect, nullptr,
                       mask != nullptr ? kMaskedCopy : kSourceCopy);
}

BOOL GDeviceNT::StretchBltROP(SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
                              RECTL* sourceRect, BRUSHOBJ* brush, ROP4 rop4) {
  if (CheckState(devop::kDraw) != 0 || ignoreOutput_ || targetRect == nullptr || source == nullptr) return TRUE;
  GGraphicBundle* owned = MakeDrawingBundle(clip, brush, nullptr, nullptr, nullptr, nullptr, nullptr, 0xFFFF);
  owned->SetRasterOperation(MakeRasterOperationFromRop(static_cast<uint16_t>(rop4)));
  // Mirroring is expressed by reversed target edges. It has to be read here, before Ordered sorts
  // them: left 100 and right 20 set the horizontal flip, and the graphic is then placed at
  // 20..100.
  const bool flipHorizontally = targetRect->right < targetRect->left;
  const bool flipVertically = targetRect->bottom < targetRect->top;
  // The flips become properties of the bitmap and so part of its cache key: the same surface drawn
  // once plain and once mirrored is converted twice.
  GBitmap bitmap = MakeBitmapFromSurface(source, translation, RECTL{0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy},
                                         flipVertically, flipHorizontally, 0);
  if (bitmap.IsNull()) {
    DropObject(owned);
    return TRUE;
  }
  // Without a source rectangle the whole surface is stretched over the target.
  const GShortRect from = sourceRect != nullptr
                              ? Ordered(*sourceRect)
                              : Ordered(0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy);
  GCommand* graphic = new (std::nothrow) GRasterGraphic(bitmap, owned, from, Ordered(*targetRect), GBitmap());
  if (graphic == nullptr) {
    DropObject(owned);
    return TRUE;
  }
  return SubmitGraphic(graphic);
}

BOOL GDeviceNT::CopyBits(SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
                         POINTL* sourcePoint) {
  if (CheckState(devop::kDraw) != 0 || ignoreOutput_ || targetRect == nullptr || source == nullptr) return TRUE;
  GGraphicBundle* owned = MakeDrawingBundle(clip, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0xFFFF);
  owned->SetRasterOperation(MakeRasterOperationFromRop(kSourceCopy));
  GBitmap bitmap = MakeBitmapFromSurface(source, translation, RECTL{0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy},
                                         false, false, 0);
  if (bitmap.IsNull()) {
    DropObject(owned);
    return TRUE;
  }
  // A copy is one to one, so the source size is taken from the ordered and clamped destination. A
  // 30 by 20 target with source point (5, 7) reads 5..35 by 7..27.
  const GShortRect destination = Ordered(*targetRect);
  const GShortRect from = FromPoint(sourcePoint, LONG{destination.right} - destination.left,
                                    LONG{destination.bottom} - destination.top);
  auto* graphic = new (std::nothrow) GRasterGraphic(bitmap, owned, from, destination, GBitmap());
  if (graphic == nullptr) {
    DropObject(owned);
    return TRUE;
  }
  return SubmitGraphic(graphic);
}

// ---- bitmaps of surfaces --------------------------------------------------------------------------------

GDeviceNT::BitmapCacheKey GDeviceNT::KeyOf(SURFOBJ* surface, XLATEOBJ* translation, bool flipVertically,
                                           bool flipHorizontally, int32_t colorOrder) {
  BitmapCacheKey key;
  key.unique = surface->iUniq;
  key.width = surface->sizlBitmap.cx;
  key.height = surface->sizlBitmap.cy;
  key.dataSize = surface->cjBits;
  key.bits = surface->pvBits;
  key.flipVertically = flipVertically;
  key.flipHorizontally = flipHorizontally;
  key.colorOrder = colorOrder;
  if (translation != nullptr) {
    key.xlateFlags = translation->flXlate;
    key.sourceType = translation->iSrcType;
    key.destinationType = translation->iDstType;
    if (const ULONG* vector = VectorOf(translation)) key.entries.assign(vector, vector + translation->cEntries);
  }
  return key;
}

// Bitmap and key are reset together, so a key never outlives the bitmap it describes.
void GDeviceNT::ClearBitmapCache() {
  cachedBitmap_ = GBitmap();
  cacheKey_ = BitmapCacheKey{};
}

// True when colour prints as grey and the job also uses booklet, manual duplex or a non-zero print
// order. Manual duplex counts only if duplex itself is on too. A setting without a value counts as
// off.
bool GDeviceNT::IsGrayHeldJob() {
  GAttributeComposite* settings = SettingsRoot();
  if (jobutil::ValueOr(settings, attrid::kPrintColorAsGray, 0) == 0) return false;
  const bool manualDuplex = jobutil::ValueOr(settings, attrid::kDuplex, 0) != 0 &&
                            jobutil::ValueOr(settings, attrid::kManualDuplex, 0) != 0;
  return jobutil::ValueOr(settings, attrid::kBooklet, 0) != 0 || manualDuplex ||
         jobutil::ValueOr(settings, attrid::kPrintOrder, 0) != 0;
}

// Looks in the one-entry cache, expands run-length data, turns the translation into a palette and
// describes the pixels as a bitmap, or hands deep-colour sources of a grey held job to
// MakeGrayBitmap. A null bitmap means that nothing can be drawn. `rect` is not part of the cache
// key, so callers must pass the whole surface, as the blits here do.
GBitmap GDeviceNT::MakeBitmapFromSurface(SURFOBJ* surface, XLATEOBJ* translation, const RECTL& rect,
                                         bool flipVertically, bool flipHorizontally, int32_t colorOrder) {
  if (surface == nullptr) return GBitmap();
  BitmapCacheKey key = KeyOf(surface, translation, flipVertically, flipHorizontally, colorOrder);
  // A unique number of 0 marks a surface that must not be cached, so such a surface neither hits
  // the cache here nor is stored at the end.
  if (!cachedBitmap_.IsNull() && key.unique != 0 && key == cacheKey_) return cachedBitmap_;
  // Emptied before the conversion, so a failure further down leaves no entry behind.
  ClearBitmapCache();

  // A vertical flip reverses the row order instead of moving pixels: bottom-up rows without a flip
  // and top-down rows with one both read as bottom-up; the other two cases read as top-down.
  bool bottomUp = ((surface->fjBitmap & BMF_TOPDOWN) == 0) != flipVertically;
  const uint8_t* pixels = static_cast<const uint8_t*>(surface->pvBits);
  uint32_t dataSize = surface->cjBits;
  int depth = BitsOfFormat(surface->iBitmapFormat);
  std::unique_ptr<uint8_t[]> expanded;
  if (IsRle(surface->iBitmapFormat)) {
    HBITMAP created = nullptr;
    // Decoded without the translation: the pixels stay indices, which the translation's palette colours.
    SURFOBJ* decoded = ExpandRleSurface(surface, nullptr, &created);
    if (decoded == nullptr) return GBitmap();
    // The pixels are copied out because the engine's decoded surface is deleted again a few lines
    // below, while the bitmap needs them for longer.
    dataSize = decoded->cjBits;
    expanded.reset(new (std::nothrow) uint8_t[dataSize]);
    if (expanded != nullptr && decoded->pvBits != nullptr) std::memcpy(expanded.get(), decoded->pvBits, dataSize);
    // The surface is unlocked before it is deleted, and this happens before the check for a failed
    // allocation, so that path does not leak it.
    EngUnlockSurface(decoded);
    EngDeleteSurface(reinterpret_cast<HSURF>(created));
    if (expanded == nullptr) return GBitmap();
    pixels = expanded.get();
    // Four-bit run-length data has 8 bits per pixel as well once ExpandRleSurface has written it
    // into its 8-bit bitmap.
    depth = 8;
    // The expansion is top-down whatever the run-length data's order was.
    bottomUp = flipVertically;
  }
  if (depth == 0) return GBitmap();

  GPaletteTable* palette = nullptr;
  // Below 16 bits a pixel is an index and needs the palette; deeper pixels carry their colour
  // themselves.
  if (translation != nullptr && translation->cEntries != 0 && depth < 16) {
    // `list` holds references to the colours until the palette table has been built from the bare
    // pointers.
    std::vector<GCountedPtr> list;
    MakePaletteFromTranslation(translation, translation->cEntries, list);
    if (!list.empty()) {
      std::vector<const GColor*> colors;
      colors.reserve(list.size());
      for (const GCountedPtr& c : list) colors.push_back(c.As<GColor>());
      palette = new GPaletteTable(colors);
    }
  }

  GBitmap answer;
  // Indexed sources keep their pixels even in a grey held job; only those deeper than 8 bits are
  // reduced to one grey byte per pixel.
  if (depth > 8 && IsGrayHeldJob()) {
    DropObject(palette);
    answer = MakeGrayBitmap(surface, rect, depth, bottomUp);
  } else {
    GBitmapDescription d;
    // Ownership must be settled before the next line: release() empties `expanded`, and testing it
    // afterwards would report the buffer as not owned. Pixels that belong to the surface are
    // passed as not owned.
    d.owns = expanded != nullptr ? 1 : 0;
    d.pixels = expanded != nullptr ? expanded.release() : pixels;
    d.data_size = dataSize;
    d.alignment = 4;
    d.left = ClampToShort(rect.left);
    d.top = ClampToShort(rect.top);
    d.right = ClampToShort(rect.right);
    d.bottom = ClampToShort(rect.bottom);
    d.bits_per_pixel = static_cast<uint8_t>(depth);
    d.planes = 1;
    d.color_order = colorOrder;
    d.compression = 0;
    d.palette = palette;
    d.bottom_up = bottomUp ? 1 : 0;
    d.mirror = flipHorizontally ? 1 : 0;
    answer = GBitmap(d);
  }
  // Failed conversions are not remembered, so the next blit of the same surface tries again.
  if (!answer.IsNull() && key.unique != 0) {
    cachedBitmap_ = answer;
    cacheKey_ = std::move(key);
  }
  return answer;
}

// Lays a temporary bitmap over the surface's pixels, reads it row by row as luminance into a new
// 8-bit buffer and packs that with LZW when this saves space. The result owns its buffer and no
// longer refers to the surface.
GBitmap GDeviceNT::MakeGrayBitmap(SURFOBJ* surface, const RECTL& rect, int bitsPerPixel, bool bottomUp) {
  GBitmapDescription over;
  over.pixels = static_cast<const uint8_t*>(surface->pvBits);
  over.data_size = surface->cjBits;
  over.left = ClampToShort(rect.left);
  over.top = ClampToShort(rect.top);
  over.right = ClampToShort(rect.right);
  over.bottom = ClampToShort(rect.bottom);
  over.bits_per_pixel = static_cast<uint8_t>(bitsPerPixel);
  over.bottom_up = bottomUp ? 1 : 0;
  GBitmap source(over);
  if (source.IsNull()) return GBitmap();
  source.SetGrayFunction(&GGrayConverter::GrayLuminance);

  const GShortRect bounds = source.GetBounds();
  const int32_t width = std::max(int32_t{bounds.right} - bounds.left, 0);
  const int32_t height = std::max(int32_t{bounds.bottom} - bounds.top, 0);
  // Rows are padded to 4 bytes, matching the alignment given in the description below: a width of
  // 10 takes 12 bytes.
  const uint32_t stride = (static_cast<uint32_t>(width) + 3) & ~3u;
  // Calculated in 64 bits, so that the limit on the next line sees the true size before it is
  // narrowed to 32 bits.
  const uint64_t total = uint64_t{stride} * static_cast<uint32_t>(height);
  if (total > std::numeric_limits<uint32_t>::max() / 2) return GBitmap();
  // The buffer starts zeroed, which gives the padding bytes a defined value. An empty bitmap still
  // gets one byte.
  auto rows = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[total != 0 ? total : 1]());
  if (rows == nullptr) return GBitmap();
  // Row 0 of the buffer is the top of the image whatever the surface's order was, which is why the
  // description below says top-down.
  for (int32_t y = 0; y < height; ++y) {
    source.GetScanline(std::span<uint8_t>(rows.get() + uint64_t{stride} * static_cast<uint32_t>(y), stride),
                       bounds.left, bounds.right, bounds.top + y, GBitmap::kGray);
  }

  auto size = static_cast<uint32_t>(total);
  int32_t compression = 0;
  // This limit also keeps `size - 5` below from wrapping around.
  if (size >= kSmallestCompressed) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(rows.get()), size));
    std::ostringstream out;
    GLzwCodec codec;
    if (codec.Encode(in, out) != 0) {
      const std::string code = std::move(out).str();
      // The packed form adds a 4-byte length, so it must come out at least one byte smaller. For
      // 13 raw bytes the code may take at most 8, giving 12 in total.
      if (code.size() <= size - 5) {
        auto packed = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[4 + code.size()]);
        if (packed != nullptr) {
          // The unpacked size goes first, low byte first: 300 (0x12C) is stored as 2C 01 00 00.
          for (int i = 0; i < 4; ++i) packed[i] = static_cast<uint8_t>(size >> (8 * i));
          std::memcpy(packed.get() + 4, code.data(), code.size());
          // Frees the plain rows. If encoding fails, saves nothing or finds no memory, they stay
          // and the compression remains 0.
          rows = std::move(packed);
          size = static_cast<uint32_t>(4 + code.size());
          compression = kLzwCompression;
        }
      }
    }
  }
  GBitmapDescription d;
  d.owns = 1;
  d.pixels = rows.release();
  d.data_size = size;
  d.alignment = 4;
  d.left = bounds.left;
  d.top = bounds.top;
  d.right = bounds.right;
  d.bottom = bounds.bottom;
  d.bits_per_pixel = 8;
  d.compression = compression;
  d.palette = GrayPalette();
  d.bottom_up = 0;
  return GBitmap(d);
}

// Appends one colour per entry, in index order. For a destination that is neither RGB nor BGR, or
// an unsupported source type, the list is left as it was, and the caller then builds no palette.
void GDeviceNT::MakePaletteFromTranslation(XLATEOBJ* translation, ULONG entries, std::vector<GCountedPtr>& list) {
  if (translation == nullptr) return;
  const ULONG* vector = VectorOf(translation);
  const ULONG source = translation->iSrcType;
  const ULONG destination = translation->iDstType;
  // A type of 0 is treated as RGB, here and for the source.
  const bool toRgb = destination == 0 || destination == PAL_RGB;
  const bool toBgr = destination == PAL_BGR;
  if (!toRgb && !toBgr) return;
  const bool direct = source == 0 || source == PAL_RGB || source == PAL_BGR;
  const bool translated = source == PAL_INDEXED || source == PAL_BITFIELDS;
  if (!direct && !translated) return;
  // Red in the high byte unless exactly one side is blue-first.
  const bool redHigh = toRgb ? source != PAL_BGR : source == PAL_BGR;
  // A direct source has its colours in the vector alone, so without one there is nothing to read.
  // Indexed and bit-field sources go through the engine's lookup and need no vector.
  if (!translated && vector == nullptr) return;
  for (ULONG i = 0; i < entries; ++i) {
    // An indexed or bit-field source is looked up entry by entry; a direct one gives its colours.
    const ULONG v = translated ? XLATEOBJ_iXlate(translation, i) : vector[i];
    list.emplace_back(ColorOf(v, redHigh));
  }
}

// Lets the engine decode the runs into a new top-down 8-bit bitmap. On success the caller gets the
// locked surface and its handle, and must unlock the one and delete the other. On failure
// everything made here is undone and `created` is not written.
SURFOBJ* GDeviceNT::ExpandRleSurface(SURFOBJ* surface, XLATEOBJ* translation, HBITMAP* created) {
  if (surface == nullptr || created == nullptr) return nullptr;
  const SIZEL size = surface->sizlBitmap;
  // Rows of one byte per pixel, rounded up to 4 bytes: 10 pixels take 12.
  const LONG rowBytes = static_cast<LONG>(((int64_t{size.cx} + 3) / 4) * 4);
  HBITMAP bitmap = EngCreateBitmap(size, rowBytes, BMF_8BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
  if (bitmap == nullptr) return nullptr;
  SURFOBJ* locked = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  if (locked == nullptr) {
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    return nullptr;
  }
  RECTL whole{0, 0, size.cx, size.cy};
  POINTL origin{0, 0};
  if (!EngCopyBits(locked, surface, nullptr, translation, &whole, &origin)) {
    EngUnlockSurface(locked);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    return nullptr;
  }
  *created = bitmap;
  return locked;
}

// ---- blits into engine bitmaps --------------------------------------------------------------------------

namespace {

// A one-rectangle clip folded into a target rectangle: what is left of the target, where that lies from
// the target's top-left corner, and the clip still to pass (none once folded).
struct FoldedTarget {
  RECTL rect;
  POINTL offset{0, 0};
  CLIPOBJ* clip;
};

// Example: a target from 10 to 110 with a clip from 30 to 60 becomes 30..60 with an offset of 20,
// and no clip is passed on. Source and mask must then be read 20 further in, or the picture would
// shift.
FoldedTarget FoldClip(CLIPOBJ* clip, const RECTL& target) {
  FoldedTarget folded{target, POINTL{0, 0}, clip};
  // Trivial and complex clips are passed on unchanged, with the full target and a zero offset.
  if (clip == nullptr || clip->iDComplexity != DC_RECT) return folded;
  const RECTL& bounds = clip->rclBounds;
  RECTL& r = folded.rect;
  r.left = std::max(target.left, bounds.left);
  r.top = std::max(target.top, bounds.top);
  // Where target and clip do not meet, the far edge is raised to the near one, giving an empty
  // rectangle, not a reversed one.
  r.right = std::max(r.left, std::min(target.right, bounds.right));
  r.bottom = std::max(r.top, std::min(target.bottom, bounds.bottom));
  folded.offset = POINTL{r.left - target.left, r.top - target.top};
  folded.clip = nullptr;
  return folded;
}

// 0 stands for a format to which sources are not converted; ConvertSourceSurface then leaves the
// source as it is.
int BitsOfTargetFormat(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_24BPP: return 24;
    default: return 0;
  }
}

// A source as an engine call reads it: an adapted copy (unlocked and deleted with this) or the source
// itself, and the point to read from.
class AdaptedSource {
 public:
  // Without a source or a point nothing is adapted, and `point` stays null. The object must
  // outlive the engine call that uses its surface and point.
  AdaptedSource(SURFOBJ* target, SURFOBJ* source, XLATEOBJ* translation, const FoldedTarget& folded,
                POINTL* point, LONG width, LONG height)
      : surface(source), translation(translation) {
    if (source == nullptr || point == nullptr) return;
    created_ = GDeviceNT::ConvertSourceSurface(target, &surface, translation, folded.rect, *point, width, height);
    // The copy begins at the source point, so reading starts at the fold offset alone. Its colours
    // are already the target's, and applying the translation again would change them twice.
    // Without a copy, the offset is added to the original point and the translation is kept.
    if (created_ != nullptr) {
      at = folded.offset;
      this->translation = nullptr;
    } else {
      at = POINTL{point->x + folded.offset.x, point->y + folded.offset.y};
    }
    this->point = &at;
  }
  ~AdaptedSource() {
    // A source that was used directly belongs to the caller and is left locked.
    if (created_ == nullptr) return;
    EngUnlockSurface(surface);
    EngDeleteSurface(reinterpret_cast<HSURF>(created_));
  }
  AdaptedSource(const AdaptedSource&) = delete;
  AdaptedSource& operator=(const AdaptedSource&) = delete;

  SURFOBJ* surface;
  XLATEOBJ* translation;
  POINTL* point = nullptr;

 private:
  POINTL at{0, 0};
  HBITMAP created_ = nullptr;
};

// While it lives, a clip of one rectangle (full complexity FC_RECT) is narrowed to the target rectangle.
class NarrowedClip {
 public:
  // The clip object is the caller's and is changed in place, so the destructor puts the old bounds
  // back after the engine call. Bounds 0..500 with a target of 300..100 are narrowed to 100..300.
  // Clips with several rectangles are not touched.
  NarrowedClip(CLIPOBJ* clip, const RECTL* target) {
    if (clip == nullptr || target == nullptr || clip->iDComplexity == DC_COMPLEX || clip->iFComplexity != FC_RECT)
      return;
    clip_ = clip;
    kept_ = clip->rclBounds;
    const RECTL t{std::min(target->left, target->right), std::min(target->top, target->bottom),
                  std::max(target->left, target->right), std::max(target->top, target->bottom)};
    RECTL& b = clip->rclBounds;
    b.left = std::max(b.left, t.left);
    b.top = std::max(b.top, t.top);
    b.right = std::max(b.left, std::min(b.right, t.right));
    b.bottom = std::max(b.top, std::min(b.bottom, t.bottom));
  }
  ~NarrowedClip() {
    if (clip_ != nullptr) clip_->rclBounds = kept_;
  }
  NarrowedClip(const NarrowedClip&) = delete;
  NarrowedClip& operator=(const NarrowedClip&) = delete;

 private:
  CLIPOBJ* clip_ = nullptr;
  RECTL kept_{};
};

// The caller's mode is kept only between surfaces of the same format; a change of format is
// halftoned.
ULONG StretchModeFor(SURFOBJ* target, SURFOBJ* source, ULONG mode) {
  return target != nullptr && source != nullptr && target->iBitmapFormat == source->iBitmapFormat
             ? mode
             : static_cast<ULONG>(HALFTONE);
}

}  // namespace

// Copies the width by height part at `sourcePoint` into a new bitmap of the target's format. On
// success `*source` is the locked copy, and the caller must unlock it and delete the returned
// handle. Null means that `*source` is unchanged and can still be used with its translation.
HBITMAP GDeviceNT::ConvertSourceSurface(SURFOBJ* target, SURFOBJ** source, XLATEOBJ* translation,
                                        const RECTL& targetRect, const POINTL& sourcePoint, LONG width, LONG height) {
  if (target == nullptr || source == nullptr || *source == nullptr || width <= 0 || height <= 0) return nullptr;
  SURFOBJ* from = *source;
  const bool sameSize = int64_t{targetRect.right} - targetRect.left == width &&
                        int64_t{targetRect.bottom} - targetRect.top == height;
  // Equal formats alone do not avoid the copy: if folding cut a 100 wide target to 30, the sizes
  // differ and the source is copied.
  if (from->iBitmapFormat == target->iBitmapFormat && sameSize) return nullptr;
  const int bits = BitsOfTargetFormat(target->iBitmapFormat);
  if (bits == 0) return nullptr;
  // Bits per row rounded up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, so 8 words
  // or 32 bytes.
  const int64_t rowBytes = ((int64_t{width} * bits + 31) / 32) * 4;
  if (rowBytes > std::numeric_limits<LONG>::max()) return nullptr;
  HBITMAP bitmap = EngCreateBitmap(SIZEL{width, height}, static_cast<LONG>(rowBytes), target->iBitmapFormat,
                                   from->fjBitmap & BMF_TOPDOWN, nullptr);
  if (bitmap == nullptr) return nullptr;
  // Tied to the target's device with no hooked calls, so drawing into the copy is left to the
  // engine.
  if (target->hdev != nullptr && !EngAssociateSurface(reinterpret_cast<HSURF>(bitmap), target->hdev, 0)) {
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    return nullptr;
  }
  SURFOBJ* locked = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  if (locked == nullptr) {
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    return nullptr;
  }
  CLIPOBJ* clip = EngCreateClip();
  BOOL copied = FALSE;
  if (clip != nullptr) {
    RECTL whole{0, 0, width, height};
    clip->rclBounds = whole;
    clip->iDComplexity = DC_RECT;
    clip->iFComplexity = FC_RECT;
    // The region is as large as the copy, so the stretch call scales nothing; it converts format
    // and colours.
    RECTL region{sourcePoint.x, sourcePoint.y, static_cast<LONG>(int64_t{sourcePoint.x} + width),
                 static_cast<LONG>(int64_t{sourcePoint.y} + height)};
    // The halftone pattern stays where it would lie on the target.
    POINTL origin{static_cast<LONG>(((-int64_t{targetRect.left}) % 16 + 16) % 16),
                  static_cast<LONG>(((-int64_t{targetRect.top}) % 16 + 16) % 16)};
    // One-bit sources are not halftoned.
    const ULONG mode = from->iBitmapFormat == BMF_1BPP ? static_cast<ULONG>(BLACKONWHITE) : static_cast<ULONG>(HALFTONE);
    copied = EngStretchBlt(locked, from, nullptr, clip, translation, nullptr, &origin, &whole, &region, nullptr, mode);
    EngDeleteClip(clip);
  }
  // `copied` is also still FALSE when no clip could be made, so both failures are cleaned up here.
  if (!copied) {
    EngUnlockSurface(locked);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    return nullptr;
  }
  *source = locked;
  return bitmap;
}

// `width` and `height` give the size of the source part at `sourcePoint`. A rectangular clip is
// folded into the target first, and source and mask are then moved by the same offset so that they
// stay aligned.
BOOL GDeviceNT::BitBltToBitmap(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                               XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint, LONG width, LONG height,
                               POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
  if (targetRect == nullptr) return EngBitBlt(target, source, mask, clip, translation, targetRect, sourcePoint,
                                              maskPoint, brush, brushOrigin, rop4);
  FoldedTarget folded = FoldClip(clip, *targetRect);
  // The destructor releases a converted copy after the engine call in the return statement has
  // finished.
  AdaptedSource adapted(target, source, translation, folded, sourcePoint, width, height);
  // A mask keeps its one bit per pixel; it is only read from where the folded target starts.
  POINTL maskAt{0, 0};
  POINTL* maskFrom = maskPoint;
  if (mask != nullptr && maskPoint != nullptr) {
    maskAt = POINTL{maskPoint->x + folded.offset.x, maskPoint->y + folded.offset.y};
    maskFrom = &maskAt;
  }
  return EngBitBlt(target, adapted.surface, mask, folded.clip, adapted.translation, &folded.rect, adapted.point,
                   maskFrom, brush, brushOrigin, rop4);
}

// The same folding and adapting as BitBltToBitmap, without mask, brush or raster operation.
BOOL GDeviceNT::CopyBitsToBitmap(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                                 RECTL* targetRect, POINTL* sourcePoint, LONG width, LONG height) {
  if (targetRect == nullptr) return EngCopyBits(target, source, clip, translation, targetRect, sourcePoint);
  FoldedTarget folded = FoldClip(clip, *targetRect);
  AdaptedSource adapted(target, source, translation, folded, sourcePoint, width, height);
  return EngCopyBits(target, adapted.surface, folded.clip, adapted.translation, &folded.rect, adapted.point);
}

// The clip is narrowed here, not folded: cutting the target of a stretch would change its scale,
// so both rectangles go to the engine unchanged.
BOOL GDeviceNT::StretchBltToBitmap(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                   XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                                   RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode) {
  NarrowedClip narrowed(clip, targetRect);
  return EngStretchBlt(target, source, mask, clip, translation, adjustment, halftoneOrigin, targetRect, sourceRect,
                       maskPoint, StretchModeFor(target, source, mode));
}

BOOL GDeviceNT::StretchBltROPToBitmap(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                      XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                                      RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode,
                                      BRUSHOBJ* brush, ROP4 rop4) {
  // Stays alive until the engine has returned, so the caller gets its clip back with the original
  // bounds.
  NarrowedClip narrowed(clip, targetRect);
  return EngStretchBltROP(target, source, mask, clip, translation, adjustment, halftoneOrigin, targetRect,
                          sourceRect, maskPoint, StretchModeFor(target, source, mode), brush, rop4);
}
