/*
 * Produces 1-bit glyph bitmaps from the Windows font engine and keeps them for reuse. A request
 * goes first to the cache; on a miss RenderGlyphBits copies the engine's bits, EmboldenGlyph
 * thickens them if bold is asked for, and CacheGlyph stores a copy of the result. The state shared
 * by these steps is one cache keyed by glyph code alone, so angle, em height, scales and bold
 * matter only on a miss. The classes also write themselves to a stream, base part first, then a
 * version, then their own data, and Restore must read in that order.
 */
#include "winnt/bmfontnt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/objstream.h"
#include "core/partread.h"
#include "core/vstream.h"
#include "fonts/angle.h"

namespace {

// Bytes in a 1-bit row padded to 32 bits: width 32 gives 4, width 33 gives 8.
uint32_t RowBytesFor(int64_t width) { return static_cast<uint32_t>((width + 31) / 32 * 4); }

std::unique_ptr<GByteBlock> EmptyBlock() { return std::make_unique<GByteBlock>(nullptr, 0, true); }

// Null means either a size of 0 or no memory; EmboldenGlyph asks only for nonzero sizes, so there
// it means no memory.
std::unique_ptr<uint8_t[]> ZeroedBytes(uint64_t size) {
  if (size == 0) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]());
}

// The nearest integer to l * d / n, halves away from zero.
int32_t Step(int32_t l, int32_t d, int32_t n) {
  // Division truncates toward zero, so half of the divisor is added on the side of d's sign; this
  // relies on l and n being positive. For l = 1, n = 2, d = 1 gives 4 / 4 = 1 and d = -1 gives -4
  // / 4 = -1.
  const int64_t twice = int64_t{2} * l * d;
  return static_cast<int32_t>(d >= 0 ? (twice + n) / (int64_t{2} * n) : (twice - n) / (int64_t{2} * n));
}

// A bitmap of the engine's surfaces, unlocked and deleted when it goes.
class EngineBitmap {
 public:
  // Either step may fail; Surface() is then null, and that is the one thing a user has to test.
  EngineBitmap(SIZEL size, LONG rowBytes, bool zeroInit) {
    bitmap_ = EngCreateBitmap(size, rowBytes, BMF_1BPP, BMF_TOPDOWN | (zeroInit ? 0 : BMF_NOZEROINIT), nullptr);
    if (bitmap_ != nullptr) surface_ = EngLockSurface(reinterpret_cast<HSURF>(bitmap_));
  }
  ~EngineBitmap() {
    // The lock has to be given back before the bitmap beneath it is deleted.
    if (surface_ != nullptr) EngUnlockSurface(surface_);
    if (bitmap_ != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(bitmap_));
  }
  EngineBitmap(const EngineBitmap&) = delete;
  EngineBitmap& operator=(const EngineBitmap&) = delete;
  SURFOBJ* Surface() const { return surface_; }

 private:
  HBITMAP bitmap_ = nullptr;
  SURFOBJ* surface_ = nullptr;
};

}  // namespace

// ---- GBitmapGlyphCacheNode --------------------------------------------------------------------------------

GBitmapGlyphCacheNode::GBitmapGlyphCacheNode(std::unique_ptr<GByteBlock> bitmap, const GGlyphBitmapMetrics& metrics)
    : GGlyphCacheNode(std::move(bitmap), nullptr),
      xOrigin_(metrics.xOrigin),
      yOrigin_(metrics.yOrigin),
      strideBits_(metrics.strideBits),
      height_(metrics.height),
      width_(metrics.width) {}

void GBitmapGlyphCacheNode::GetMetrics(GGlyphBitmapMetrics& metrics) const {
  metrics.xOrigin = xOrigin_;
  metrics.yOrigin = yOrigin_;
  metrics.strideBits = strideBits_;
  metrics.height = height_;
  // A width the caller brings in survives a cache hit, so start from fresh metrics to get the
  // stored one.
  if (metrics.width == 0) metrics.width = width_;
}

bool GBitmapGlyphCacheNode::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const GBitmapGlyphCacheNode*>(other);
  return o != nullptr && o->TypeId() == TypeId() && GGlyphCacheNode::Equals(other) && o->xOrigin_ == xOrigin_ &&
         o->yOrigin_ == yOrigin_ && o->strideBits_ == strideBits_ && o->height_ == height_ && o->width_ == width_;
}

// Four bytes of version and five 16-bit values; this has to change together with Store.
uint32_t GBitmapGlyphCacheNode::StoreSize() const { return GGlyphCacheNode::StoreSize() + 4 + 5 * 2; }

void GBitmapGlyphCacheNode::Store(GValueOutStream& s) const {
  GGlyphCacheNode::Store(s);
  s.PutULong(kVersion);
  s.PutShort(xOrigin_);
  s.PutShort(yOrigin_);
  s.PutShort(strideBits_);
  s.PutShort(height_);
  s.PutShort(width_);
}

void GBitmapGlyphCacheNode::Restore(GValueInStream& s) {
  GGlyphCacheNode::Restore(s);
  // Cleared first, so that a bad stream or an unknown version leaves zeros and not the values held
  // before.
  xOrigin_ = yOrigin_ = strideBits_ = height_ = width_ = 0;
  if (!s.IsGood()) return;
  uint32_t version = 0;
  if (!s.GetULong(version)) return;
  if (version != 1 && version != kVersion) {
    partread::NoteUnreadPart();
    return;
  }
  // Read into a local array, so that a stream ending midway does not leave some fields set and
  // others not. A version 1 record supplies four values, and the width stays 0.
  int16_t values[5] = {};
  const int count = version == 1 ? 4 : 5;
  for (int i = 0; i < count; ++i) {
    if (!s.GetShort(values[i])) return;
  }
  xOrigin_ = values[0];
  yOrigin_ = values[1];
  strideBits_ = values[2];
  height_ = values[3];
  width_ = values[4];
}

// ---- GGlyphTransformNT: bitmap operations ------------------------------------------------------------------

void GGlyphTransformNT::ShiftRows(const uint8_t* source, uint8_t* destination, uint32_t rowBytes, uint32_t rows,
                                  int32_t rowOffset, int32_t bitShift) {
  if (rows == 0 || rowBytes == 0) return;
  const int64_t offset = rowOffset % static_cast<int64_t>(rows);
  const bool right = bitShift >= 0;
  const uint32_t magnitude = static_cast<uint32_t>(std::abs(static_cast<int64_t>(bitShift)));
  const uint32_t byteShift = (magnitude / 8) % rowBytes;
  const uint32_t bits = magnitude % 8;
  for (uint32_t r = 0; r < rows; ++r) {
    // Destination row r takes source row r + offset, which is why a positive offset moves the
    // image up.
    const int64_t from = static_cast<int64_t>(r) + offset;
    if (from < 0 || from >= static_cast<int64_t>(rows)) continue;
    const uint8_t* in = source + static_cast<uint64_t>(from) * rowBytes;
    uint8_t* out = destination + static_cast<uint64_t>(r) * rowBytes;
    for (uint32_t i = 0; i < rowBytes; ++i) {
      const uint8_t b = in[i];
      if (b == 0) continue;
      if (right) {
        const uint64_t at = uint64_t{i} + byteShift;
        if (at < rowBytes) out[at] |= static_cast<uint8_t>(b >> bits);
        if (bits != 0 && at + 1 < rowBytes) out[at + 1] |= static_cast<uint8_t>(b << (8 - bits));
      } else {
        const int64_t at = static_cast<int64_t>(i) - byteShift;
        if (at >= 0) out[at] |= static_cast<uint8_t>(b << bits);
        if (bits != 0 && at - 1 >= 0) out[at - 1] |= static_cast<uint8_t>(b >> (8 - bits));
      }
    }
  }
}

void GGlyphTransformNT::Smear(uint8_t* source, uint8_t* destination, uint32_t rowBytes, uint32_t rows, int32_t dx,
                              int32_t dy, bool& widened) {
  const uint64_t bytes = uint64_t{rowBytes} * rows;
  if (bytes == 0) return;
  std::memcpy(destination, source, bytes);
  // The longer component sets the number of copies, so consecutive copies are at most one pixel
  // apart on either axis. For (3, 1) n is 3, and the copies land at (1, 0), (2, 1) and (3, 1).
  const int32_t n = std::max(std::abs(dx), std::abs(dy));
  if (n == 0) return;
  // The rounded first step tells whether the path starts diagonally: (3, 2) starts with (1, 1) and
  // is widened, (3, 1) starts with (1, 0) and is not.
  if (!widened && std::abs(Step(1, dx, n)) == 1 && std::abs(Step(1, dy, n)) == 1) {
    // Diagonal steps: one pixel wider first, so that they leave no gaps.
    ShiftRows(source, destination, rowBytes, rows, 0, dx > 0 ? 1 : -1);
    // The widened image also becomes the source, since the loop below draws its copies from there.
    // The caller's source buffer is therefore changed.
    std::memcpy(source, destination, bytes);
    widened = true;
  }
  for (int32_t l = 1; l <= n; ++l) {
    ShiftRows(source, destination, rowBytes, rows, Step(l, dy, n), Step(l, dx, n));
  }
}

void GGlyphTransformNT::GetBoldAmount(int32_t& x, int32_t& y, int16_t emHeight) {
  // Truncation makes em height 100 give 2 (from 2.99) and 12 give 0, which the minimum below
  // raises to 1.
  const auto amount = static_cast<int32_t>(static_cast<float>(emHeight) * kBoldFactor);
  x = y = std::max(1, amount);
}

void GGlyphTransformNT::GetBoldVectors(int32_t& v1x, int32_t& v1y, int32_t& v2x, int32_t& v2y, int32_t angle,
                                       float xScale, float yScale, int32_t boldX, int32_t boldY) {
  // The four right angles use the amounts as they are, with no scales or rounding involved. Other
  // values, 360 and negative angles included, take the general path below.
  switch (angle) {
    case 0:
      v1x = boldX, v1y = 0, v2x = 0, v2y = boldY;
      return;
    case 90:
      v1x = 0, v1y = boldX, v2x = -boldY, v2y = 0;
      return;
    case 180:
      v1x = -boldX, v1y = 0, v2x = 0, v2y = -boldY;
      return;
    case 270:
      v1x = 0, v1y = -boldX, v2x = boldY, v2y = 0;
      return;
    default:
      break;
  }
  const GAngle a(static_cast<float>(angle));
  const double c = a.Cos();
  const double s = a.Sin();
  const double f = boldX * static_cast<double>(xScale);
  const double g = boldY * static_cast<double>(yScale);
  // The first vector runs along the text and the second at a right angle to it, a quarter turn on.
  // Both are truncated toward zero: amounts of 2 at 45 degrees with scales of 1 give 1.41, hence
  // (1, 1) and (-1, 1).
  v1x = static_cast<int32_t>(f * c);
  v1y = static_cast<int32_t>(f * s);
  v2x = static_cast<int32_t>(-g * s);
  v2y = static_cast<int32_t>(g * c);
}

// Smears the glyph along the first vector, then smears that result along the second, in a bitmap
// enlarged by the length of both. Each early return comes before bits, metrics or size is touched,
// so the caller keeps a consistent plain glyph.
void GGlyphTransformNT::EmboldenGlyph(std::unique_ptr<uint8_t[]>& bits, int32_t width, int32_t height, int32_t angle,
                                      float xScale, float yScale, int16_t emHeight, GGlyphBitmapMetrics& metrics,
                                      uint32_t& size) {
  int32_t bx = 0;
  int32_t by = 0;
  GetBoldAmount(bx, by, emHeight);
  if ((bx == 0 && by == 0) || bits == nullptr || width <= 0 || height <= 0) return;
  int32_t v[4] = {};
  GetBoldVectors(v[0], v[1], v[2], v[3], angle, xScale, yScale, bx, by);
  // The smears follow one another, so their extents add up on each axis whatever their signs.
  const int64_t growX = int64_t{std::abs(v[0])} + std::abs(v[2]);
  const int64_t growY = int64_t{std::abs(v[1])} + std::abs(v[3]);
  const int64_t newWidth = width + growX;
  const int64_t newHeight = height + growY;
  const uint32_t rowBytes = RowBytesFor(newWidth);
  const uint64_t bytes = uint64_t{rowBytes} * static_cast<uint64_t>(newHeight);
  // The stride is the width rounded up to a multiple of 32, at most width + 31, and it must fit
  // the 16-bit strideBits.
  if (newWidth + 31 > INT16_MAX || newHeight > INT16_MAX || bytes > kMaxGlyphBytes) return;
  std::unique_ptr<uint8_t[]> first = ZeroedBytes(bytes);
  std::unique_ptr<uint8_t[]> second = ZeroedBytes(bytes);
  std::unique_ptr<uint8_t[]> placed = ZeroedBytes(bytes);
  if (first == nullptr || second == nullptr || placed == nullptr) return;  // the unbolded glyph stays
  // The glyph below a band of growY rows, its rows widened; then moved up and right by what the negative
  // components need, so that every smear stays inside.
  const uint32_t oldRowBytes = RowBytesFor(width);
  for (int32_t r = 0; r < height; ++r) {
    std::memcpy(placed.get() + static_cast<uint64_t>(growY + r) * rowBytes, bits.get() + static_cast<uint64_t>(r) * oldRowBytes,
                oldRowBytes);
  }
  const int32_t negX = (v[0] < 0 ? -v[0] : 0) + (v[2] < 0 ? -v[2] : 0);
  const int32_t negY = (v[1] < 0 ? -v[1] : 0) + (v[3] < 0 ? -v[3] : 0);
  const int32_t posY = (v[1] > 0 ? v[1] : 0) + (v[3] > 0 ? v[3] : 0);
  // The glyph's top row moves from growY to growY - negY, which is posY. That leaves posY free
  // rows above for upward smears, negY below for downward ones, and negX columns on the left. At
  // 90 degrees with amounts of 2 the vectors are (0, 2) and (-2, 0), so negX is 2, negY is 0 and
  // posY is 2.
  ShiftRows(placed.get(), first.get(), rowBytes, static_cast<uint32_t>(newHeight), negY, negX);
  // Shared by both smears, so that the glyph is widened at most once.
  bool widened = false;
  Smear(first.get(), second.get(), rowBytes, static_cast<uint32_t>(newHeight), v[0], v[1], widened);
  // The second smear must start from the first one's result; Smear overwrites its destination, so
  // second can be used again without clearing.
  std::memcpy(first.get(), second.get(), bytes);
  Smear(first.get(), second.get(), rowBytes, static_cast<uint32_t>(newHeight), v[2], v[3], widened);
  // The origin follows the enlarged bitmap's top left corner, left by negX and up by posY, so the
  // original pixels keep their place relative to the text position.
  metrics.xOrigin = static_cast<int16_t>(metrics.xOrigin - negX);
  metrics.yOrigin = static_cast<int16_t>(metrics.yOrigin + posY);
  metrics.strideBits = static_cast<int16_t>((newWidth + 31) / 32 * 32);
  metrics.height = static_cast<int16_t>(newHeight);
  bits = std::move(second);
  size = static_cast<uint32_t>(bytes);
}

// ---- GGlyphTransformNT: the cache ------------------------------------------------------------------------

uint32_t GGlyphTransformNT::GetCachedGlyphCount() const {
  const auto* cache = cache_.As<GGlyphCache>();
  return cache != nullptr ? cache->GetCount() : 0;
}

// Caching is best effort: when an allocation tested here fails, the glyph is just not kept, and
// the caller still has its own block.
void GGlyphTransformNT::CacheGlyph(uint16_t code, const GByteBlock& block, const GGlyphBitmapMetrics& metrics) {
  if (!cache_) {
    auto* cache = new (std::nothrow) GGlyphCache();
    if (cache == nullptr) return;
    cache_.Reset(cache);
  }
  // The cache gets its own copy of the bits, because the block stays with the caller.
  std::unique_ptr<uint8_t[]> copy;
  if (block.GetSize() != 0) {
    copy.reset(new (std::nothrow) uint8_t[block.GetSize()]);
    if (copy == nullptr) return;
    std::memcpy(copy.get(), block.GetData(), block.GetSize());
  }
  auto bitmap = std::make_unique<GByteBlock>(copy.release(), block.GetSize(), true);
  cache_.As<GGlyphCache>()->Insert(code, std::make_unique<GBitmapGlyphCacheNode>(std::move(bitmap), metrics));
}

bool GGlyphTransformNT::FindGlyph(uint16_t code, std::unique_ptr<GByteBlock>& block, GGlyphBitmapMetrics& metrics) const {
  const auto* cache = cache_.As<GGlyphCache>();
  const auto* node = cache != nullptr ? dynamic_cast<const GBitmapGlyphCacheNode*>(cache->Find(code)) : nullptr;
  if (node == nullptr) return false;
  block = node->GetData();
  // A hit never hands out a null block; GetGlyphBitmap reads the size from it without a test.
  if (block == nullptr) block = EmptyBlock();
  node->GetMetrics(metrics);
  return true;
}

bool GGlyphTransformNT::FindGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) const {
  const auto* cache = cache_.As<GGlyphCache>();
  const auto* node = cache != nullptr ? dynamic_cast<const GBitmapGlyphCacheNode*>(cache->Find(code)) : nullptr;
  if (node == nullptr) return false;
  node->GetMetrics(metrics);
  return true;
}

bool GGlyphTransformNT::PrepareGlyph(GNativeFont font, uint16_t code, int32_t angle, int16_t emHeight, float xScale,
                                     float yScale, bool bold) {
  GGlyphBitmapMetrics metrics;
  std::unique_ptr<GByteBlock> block;
  // Called for its effect on the cache; the local block and metrics are dropped. A glyph that
  // cannot be rendered is not cached, so a later request tries again.
  GetGlyphBitmap(font, code, true, angle, emHeight, xScale, yScale, metrics, block, bold);
  return true;
}

bool GGlyphTransformNT::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const GGlyphTransformNT*>(other);
  if (o == nullptr || o->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  // Settles the cases with a missing cache, so that both pointers are set for the comparison
  // below.
  if (!cache_ || !o->cache_) return !cache_ && !o->cache_;
  return cache_->Equals(o->cache_.Get());
}

uint32_t GGlyphTransformNT::StoreSize() const { return GObject::StoreSize() + 4 + NestedStoreSize(cache_.Get()); }

void GGlyphTransformNT::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  WriteObject(s, cache_.Get());
}

void GGlyphTransformNT::Restore(GValueInStream& s) {
  GObject::Restore(s);
  // The old cache goes before the version is checked, so a failed restore ends with no cache and
  // not with stale glyphs.
  cache_.Reset(nullptr);
  if (!s.IsGood() || !RestoreVersion(s, kVersion)) return;
  cache_ = ReadObjectAs<GGlyphCache>(s);
}

// ---- GBitmapFontManagerNT ---------------------------------------------------------------------------------

bool RenderGlyphBits(FONTOBJ* font, uint16_t code, bool zeroInit, GRenderedGlyphNT& glyph) {
  glyph = GRenderedGlyphNT();
  if (font == nullptr) return false;
  HGLYPH handle = code;
  GLYPHDATA* data = nullptr;
  if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &handle, reinterpret_cast<PVOID*>(&data)) == 0 || data == nullptr ||
      data->gdf.pgb == nullptr) {
    return false;
  }
  const GLYPHBITS* bits = data->gdf.pgb;
  const int64_t width = bits->sizlBitmap.cx;
  const int64_t height = bits->sizlBitmap.cy;
  // Checked in 64 bits before anything is allocated; a glyph without pixels, such as a blank,
  // fails here too. The 31 leaves room for rounding the stride up.
  if (width <= 0 || height <= 0 || width + 31 > INT16_MAX || height > INT16_MAX) return false;
  const uint32_t rowBytes = RowBytesFor(width);
  if (uint64_t{rowBytes} * static_cast<uint64_t>(height) > GGlyphTransformNT::kMaxGlyphBytes) return false;
  EngineBitmap bitmap(SIZEL{static_cast<LONG>(width), static_cast<LONG>(height)}, static_cast<LONG>(rowBytes), zeroInit);
  SURFOBJ* surface = bitmap.Surface();
  // The surface may use longer rows than asked for, so the copies step by lDelta; shorter or
  // negative steps are refused.
  if (surface == nullptr || surface->pvScan0 == nullptr || surface->lDelta < static_cast<LONG>(rowBytes)) return false;
  // The engine's rows are padded to bytes only: a width of 33 takes 5 bytes here and 8 in the
  // result.
  const auto sourceRow = static_cast<uint32_t>((width + 7) / 8);
  auto* scan = static_cast<uint8_t*>(surface->pvScan0);
  for (int64_t r = 0; r < height; ++r) {
    std::memcpy(scan + r * surface->lDelta, bits->aj + r * sourceRow, sourceRow);
  }
  const uint64_t size = uint64_t{rowBytes} * static_cast<uint64_t>(height);
  glyph.bits.reset(new (std::nothrow) uint8_t[size]);
  if (glyph.bits == nullptr) return false;
  for (int64_t r = 0; r < height; ++r) {
    // Whole padded rows are copied, so the bytes past sourceRow are zero only if the bitmap was
    // made with zeroInit. Bits to be shown or smeared need that, or the padding could turn into
    // stray pixels.
    std::memcpy(glyph.bits.get() + r * rowBytes, scan + r * surface->lDelta, rowBytes);
  }
  glyph.size = static_cast<uint32_t>(size);
  glyph.metrics.xOrigin = static_cast<int16_t>(bits->ptlOrigin.x);
  // The engine counts y downwards; negated, a top edge 12 rows above the baseline becomes 12, the
  // direction in which EmboldenGlyph adds posY.
  glyph.metrics.yOrigin = static_cast<int16_t>(-bits->ptlOrigin.y);
  glyph.metrics.strideBits = static_cast<int16_t>(rowBytes * 8);
  glyph.metrics.height = static_cast<int16_t>(height);
  glyph.metrics.width = static_cast<int16_t>(width);
  return true;
}

uint32_t GBitmapFontManagerNT::GetGlyphBitmap(GNativeFont font, uint16_t code, bool cache, int32_t angle,
                                              int16_t emHeight, float xScale, float yScale, GGlyphBitmapMetrics& metrics,
                                              std::unique_ptr<GByteBlock>& block, bool bold) {
  if (FindGlyph(code, block, metrics)) return block->GetSize();
  // From here on the outputs are valid even if rendering fails: zero metrics, an empty block and a
  // size of 0.
  metrics = GGlyphBitmapMetrics();
  block = EmptyBlock();
  GRenderedGlyphNT glyph;
  if (!RenderGlyphBits(const_cast<FONTOBJ*>(static_cast<const FONTOBJ*>(font)), code, true, glyph)) return 0;
  metrics = glyph.metrics;
  uint32_t size = glyph.size;
  // The plain glyph's dimensions come from glyph.metrics, while the separate metrics and size are
  // updated to the bolded form. If emboldening gives up, they still match the plain bits.
  if (bold) EmboldenGlyph(glyph.bits, glyph.metrics.width, glyph.metrics.height, angle, xScale, yScale, emHeight, metrics, size);
  block = std::make_unique<GByteBlock>(glyph.bits.release(), size, true);
  if (cache) CacheGlyph(code, *block, metrics);
  return size;
}

bool GBitmapFontManagerNT::GetGlyphMetrics(GNativeFont font, uint16_t code, int32_t, GGlyphBitmapMetrics& metrics) {
  // A hit answers with the metrics as cached, enlarged if the glyph was bolded; a miss answers
  // with those of the plain glyph and caches nothing.
  if (FindGlyphMetrics(code, metrics)) return true;
  metrics = GGlyphBitmapMetrics();
  GRenderedGlyphNT glyph;
  // The bits are discarded here, so the bitmap need not be cleared first.
  if (!RenderGlyphBits(const_cast<FONTOBJ*>(static_cast<const FONTOBJ*>(font)), code, false, glyph)) return false;
  metrics = glyph.metrics;
  return true;
}

uint32_t GBitmapFontManagerNT::StoreSize() const { return GGlyphTransformNT::StoreSize() + 4; }

void GBitmapFontManagerNT::Store(GValueOutStream& s) const {
  GGlyphTransformNT::Store(s);
  s.PutULong(kVersion);
}

void GBitmapFontManagerNT::Restore(GValueInStream& s) {
  GGlyphTransformNT::Restore(s);
  if (!s.IsGood()) return;
  // No fields follow this version; it is read because Store writes it after the base part.
  RestoreVersion(s, kVersion);
}
