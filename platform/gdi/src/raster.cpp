// The engine's raster code: pixels of the six bitmap formats, colour maps, brush tiles, and the one
// raster operation (ROP4 over pattern, source and destination bits, with a mask) that every fall-back
// comes down to. Rows are worked in the target's packed format, a 64-bit word at a time.
#include "raster.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace wingdi {
namespace {

// Right and bottom are exclusive. Rectangles that do not meet give an inverted result: 0..4 cut
// with 6..9 has left 6 and right 4. Callers therefore test the result with Empty before using it.
RECTL Cut(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// Bytes of a ROP3 over rows: each result bit is the rop's bit at (p << 2 | s << 1 | d).
template <class Word>
Word Rop3Word(BYTE rop, Word p, Word s, Word d) {
  // Each case is the closed form of what the loop below gives for that rop, so the two must agree.
  // For example, 0xB8 has bits 3, 4, 5 and 7 set: the pattern where the source is 0 and the
  // destination where it is 1.
  switch (rop) {
    case 0x00: return 0;
    case 0xFF: return ~Word{0};
    case 0xAA: return d;
    case 0x55: return ~d;
    case 0xCC: return s;
    case 0x33: return ~s;
    case 0xF0: return p;
    case 0x0F: return ~p;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x5A: return p ^ d;
    case 0xA0: return p & d;
    case 0xFA: return p | d;
    case 0xC0: return p & s;
    case 0xB8: return (p & ~s) | (d & s);
    case 0xE2: return (d & ~s) | (p & s);
    default: break;
  }
  // Any other rop is the OR of one term per set bit, where bit i picks p or ~p by i & 4, s or ~s
  // by i & 2, d or ~d by i & 1. 0x22 has bits 1 and 5, which differ only in p, so the terms join
  // to ~s & d.
  Word r = 0;
  for (int i = 0; i < 8; ++i) {
    if (((rop >> i) & 1) == 0) continue;
    r |= ((i & 4) != 0 ? p : ~p) & ((i & 2) != 0 ? s : ~s) & ((i & 1) != 0 ? d : ~d);
  }
  return r;
}

// A null p or s reads as zeros, which does not matter when the rop ignores that operand. The
// output may be the destination row itself, because a word is loaded in full before it is stored.
void Rop3Bytes(BYTE rop, BYTE* out, const BYTE* p, const BYTE* s, const BYTE* d, size_t n) {
  static const BYTE kZero[8] = {};
  size_t i = 0;
  if (rop == 0xCC && s != nullptr) {
    std::memmove(out, s, n);
    return;
  }
  if (rop == 0xF0 && p != nullptr) {
    std::memmove(out, p, n);
    return;
  }
  // The words go through memcpy because a row may start at any byte address. Byte order within the
  // word has no effect, as the operations are purely bitwise. The loop after this one takes the
  // last 0 to 7 bytes.
  for (; i + 8 <= n; i += 8) {
    uint64_t pw = 0, sw = 0, dw = 0;
    std::memcpy(&pw, p != nullptr ? p + i : kZero, 8);
    std::memcpy(&sw, s != nullptr ? s + i : kZero, 8);
    std::memcpy(&dw, d + i, 8);
    const uint64_t r = Rop3Word<uint64_t>(rop, pw, sw, dw);
    std::memcpy(out + i, &r, 8);
  }
  for (; i < n; ++i) {
    out[i] = Rop3Word<BYTE>(rop, p != nullptr ? p[i] : 0, s != nullptr ? s[i] : 0, d[i]);
  }
}

// The first bit at or after `from` (before `end`) of a one-bit row that equals `want`; `end` when none.
int64_t ScanBits(const BYTE* row, int64_t from, int64_t end, bool want) {
  auto bit = [row](int64_t x) { return ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0; };
  int64_t x = from;
  // Single steps up to a byte boundary, after which whole words and bytes can be compared at once.
  for (; x < end && (x & 7) != 0; ++x) {
    if (bit(x) == want) return x;
  }
  // A byte equal to this holds no wanted bit and can be skipped whole. Words narrow the search to
  // 64 bits, bytes to 8, and the last loop finds the bit. The bounds keep whole-word reads from
  // passing `end`.
  const BYTE other = want ? 0x00 : 0xFF;
  while (x + 64 <= end) {
    uint64_t word;
    std::memcpy(&word, row + (x >> 3), 8);
    if (word != (want ? uint64_t{0} : ~uint64_t{0})) break;
    x += 64;
  }
  while (x + 8 <= end && row[x >> 3] == other) x += 8;
  for (; x < end; ++x) {
    if (bit(x) == want) return x;
  }
  return end;
}

// Compares the rop's half where an operand is 1 with the half where it is 0; a difference means
// the operand matters. For the source (shift 2, sel 0x33), 0xCC gives 0x33 against 0, so it is
// used; 0xF0 gives 0x30 against 0x30, so it is not.
bool RopUses(BYTE rop, int shift, BYTE sel) { return ((rop >> shift) & sel) != (rop & sel); }

// The bits of a pixel value, all set for a true flag, in the format (for masks and coverage).
ULONG AllOnes(ULONG format) {
  const ULONG bpp = FormatBits(format);
  // Shifting a 32-bit value by 32 is undefined, so 32 bits per pixel takes its own case. One bit
  // gives 1 and 24 bits give 0xFFFFFF.
  return bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1;
}

}  // namespace

ULONG FormatBits(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    // Callers take 0 as "no plain pixels": BitsOf then refuses the surface and RunBlt returns
    // without drawing.
    default: return 0;
  }
}

std::optional<Bits> BitsOf(const SURFOBJ* so) {
  if (so == nullptr || so->pvScan0 == nullptr || FormatBits(so->iBitmapFormat) == 0 || so->sizlBitmap.cx <= 0 ||
      so->sizlBitmap.cy <= 0) {
    return std::nullopt;
  }
  // The pixels are borrowed, so the surface must outlive the result. lDelta keeps its sign; Row
  // multiplies by it, so a negative one walks up through memory.
  return Bits{static_cast<BYTE*>(so->pvScan0), so->lDelta, so->sizlBitmap.cx, so->sizlBitmap.cy, so->iBitmapFormat};
}

ULONG GetPixel(const BYTE* row, ULONG format, LONG x) {
  switch (format) {
    // The leftmost pixel is the most significant bit, and at 4 bits the even pixel is the high
    // nibble. No bounds are checked in any format; x must lie within the row.
    case BMF_1BPP: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case BMF_4BPP: return (x & 1) == 0 ? row[x >> 1] >> 4 : row[x >> 1] & 15;
    case BMF_8BPP: return row[x];
    // Put together from bytes, low byte first, so the row needs no alignment.
    case BMF_16BPP: return row[2 * x] | (ULONG{row[2 * x + 1]} << 8);
    case BMF_24BPP: return row[3 * x] | (ULONG{row[3 * x + 1]} << 8) | (ULONG{row[3 * x + 2]} << 16);
    case BMF_32BPP: {
      ULONG v;
      std::memcpy(&v, row + 4 * x, 4);
      return v;
    }
    default: return 0;
  }
}

// Value bits beyond the format's width are dropped, and in the sub-byte formats the neighbouring
// pixels in the byte are kept. An unknown format writes nothing.
void SetPixel(BYTE* row, ULONG format, LONG x, ULONG value) {
  switch (format) {
    case BMF_1BPP: {
      const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
      row[x >> 3] = (value & 1) != 0 ? static_cast<BYTE>(row[x >> 3] | bit) : static_cast<BYTE>(row[x >> 3] & ~bit);
      break;
    }
    case BMF_4BPP: {
      BYTE& b = row[x >> 1];
      b = (x & 1) == 0 ? static_cast<BYTE>((b & 0x0F) | ((value & 0xF) << 4)) : static_cast<BYTE>((b & 0xF0) | (value & 0xF));
      break;
    }
    case BMF_8BPP: row[x] = static_cast<BYTE>(value); break;
    case BMF_16BPP:
      row[2 * x] = static_cast<BYTE>(value);
      row[2 * x + 1] = static_cast<BYTE>(value >> 8);
      break;
    case BMF_24BPP:
      row[3 * x] = static_cast<BYTE>(value);
      row[3 * x + 1] = static_cast<BYTE>(value >> 8);
      row[3 * x + 2] = static_cast<BYTE>(value >> 16);
      break;
    case BMF_32BPP: std::memcpy(row + 4 * x, &value, 4); break;
    default: break;
  }
}

// ---- Colour maps ---------------------------------------------------------------------------------
ColorMap ColorMap::FromPalettes(const Palette& from, const Palette& to) {
  ColorMap m;
  // An indexed source has few values, so all are converted now and a lookup is a plain index.
  // Entries hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
  if (from.mode == PAL_INDEXED) {
    m.mode_ = Mode::Table;
    const PaletteView view = to.View();
    for (ULONG entry : from.colors) {
      m.table_.push_back(Encode(view, Rgb{static_cast<BYTE>(entry >> 16), static_cast<BYTE>(entry >> 8),
                                          static_cast<BYTE>(entry)}));
    }
    return m;
  }
  // Other sources are converted on demand from copies of both palettes. Neither path yields
  // Identity, even for equal palettes, so RunBlt does not take its direct source path with such a
  // map.
  m.mode_ = Mode::Direct;
  m.from_ = from;
  m.to_ = to;
  return m;
}

ColorMap ColorMap::ToMono(const Palette& from, Rgb background) {
  ColorMap m;
  m.mode_ = Mode::Mono;
  m.from_ = from;
  m.background_ = background;
  return m;
}

ColorMap ColorMap::FromXlate(XLATEOBJ* xo) {
  ColorMap m;
  if (xo == nullptr || (xo->flXlate & XO_TRIVIAL) != 0) return m;
  // The table is copied, so this map does not need the XLATEOBJ afterwards. With a null pulXlate
  // the table stays empty and every value maps to 0.
  if (xo->iSrcType == PAL_INDEXED || (xo->flXlate & XO_TABLE) != 0) {
    m.mode_ = Mode::Table;
    if (xo->pulXlate != nullptr) m.table_.assign(xo->pulXlate, xo->pulXlate + xo->cEntries);
    return m;
  }
  // The translation record is read under the engine lock, and what the map needs from it is copied
  // out before the lock is released.
  std::lock_guard lock(EngineLock());
  if (const Translation* t = FindTranslationLocked(xo)) {
    if (t->toMono) {
      m.mode_ = Mode::Mono;
      m.from_.mode = t->source.type;
      std::copy(t->source.masks, t->source.masks + 3, m.from_.masks);
      m.background_ = t->monoBackground;
      return m;
    }
    m.mode_ = Mode::Direct;
    m.from_.mode = t->source.type;
    std::copy(t->source.masks, t->source.masks + 3, m.from_.masks);
    m.to_.mode = t->destination.type;
    std::copy(t->destination.masks, t->destination.masks + 3, m.to_.masks);
    // An indexed destination needs its colours for Encode to choose from; for other types the
    // masks copied above are enough.
    if (m.to_.mode == PAL_INDEXED) m.to_.colors = t->vector;
    return m;
  }
  // No record was found, so the map keeps the pointer and asks XLATEOBJ_iXlate for each new value.
  // The XLATEOBJ must outlive the map in this mode.
  m.mode_ = Mode::Xlate;
  m.xo_ = xo;
  return m;
}

ULONG ColorMap::operator()(ULONG value) const {
  switch (mode_) {
    case Mode::Identity: return value;
    // An index past the table gives 0 rather than reading beyond it.
    case Mode::Table: return value < table_.size() ? table_[value] : 0;
    default: break;
  }
  // Decoding and encoding a colour costs more than a lookup, so results are remembered. This const
  // call changes the cache, so threads must not use one map at the same time.
  const auto hit = cache_.find(value);
  if (hit != cache_.end()) return hit->second;
  ULONG out = 0;
  if (mode_ == Mode::Xlate) {
    out = XLATEOBJ_iXlate(xo_, value);
  } else {
    const Rgb rgb = Decode(from_.View(), value);
    if (mode_ == Mode::Mono) {
      out = rgb.r == background_.r && rgb.g == background_.g && rgb.b == background_.b ? 1 : 0;
    } else {
      out = Encode(to_.View(), rgb);
    }
  }
  // Caps the memory a picture with many colours can take. Once full, new values are still computed
  // but no longer stored.
  if (cache_.size() < 65536) cache_.emplace(value, out);
  return out;
}

// ---- Brushes -------------------------------------------------------------------------------------
std::optional<BrushTile> TileOfBrush(BRUSHOBJ* brush, const SURFOBJ* target, const POINTL* origin) {
  if (brush == nullptr) return std::nullopt;
  BrushTile tile;
  if (origin != nullptr) tile.origin = *origin;
  // 0xFFFFFFFF marks a brush without a single colour. Any other value is already a target pixel
  // value and fills the default 1 x 1 tile without a colour map.
  if (brush->iSolidColor != 0xFFFFFFFF) {
    tile.pixels[0] = brush->iSolidColor;
    return tile;
  }
  std::shared_ptr<Surface> pattern;
  // HS_DDI_MAX stands for "not a hatch" unless BrushPatternLocked sets a real style.
  ULONG hatch = HS_DDI_MAX;
  std::shared_ptr<Palette> to;
  {
    // The lock covers only the lookups. The shared pointers then keep the pattern and the palette
    // alive while the tile is built without it.
    std::lock_guard lock(EngineLock());
    if (!BrushPatternLocked(brush, pattern, hatch) || !pattern) return std::nullopt;
    const auto surface = FindSurfaceLocked(target);
    to = surface ? surface->EffectivePalette() : DefaultPaletteFor(target->iBitmapFormat);
  }
  const auto bits = BitsOf(&pattern->so);
  if (!bits) return std::nullopt;
  const ColorMap map = ColorMap::FromPalettes(*pattern->EffectivePalette(), *to);
  tile.solid = false;
  tile.w = bits->cx;
  tile.h = bits->cy;
  tile.pixels.assign(size_t(tile.w) * size_t(tile.h), 0);
  tile.foreground.assign(tile.pixels.size(), 1);
  for (LONG y = 0; y < tile.h; ++y) {
    for (LONG x = 0; x < tile.w; ++x) {
      const ULONG v = GetPixel(bits->Row(y), bits->format, x);
      tile.pixels[size_t(y) * size_t(tile.w) + size_t(x)] = map(v);
      // In a hatch, entry 0 is the line, so v == 0 marks foreground. The test uses the pattern's
      // own value, since the mapped one depends on the target's palette. Non-hatch patterns keep
      // the 1 assigned above.
      if (hatch < HS_DDI_MAX) tile.foreground[size_t(y) * size_t(tile.w) + size_t(x)] = v == 0 ? 1 : 0;
    }
  }
  return tile;
}

// ---- Clips and raster operations -----------------------------------------------------------------
std::optional<std::vector<RECTL>> ClipRectsOf(CLIPOBJ* clip) {
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) return std::nullopt;
  std::vector<RECTL> rects;
  if (clip->iDComplexity == DC_RECT) {
    rects.push_back(clip->rclBounds);
    return rects;
  }
  std::lock_guard lock(EngineLock());
  // A complex clip found among the engine's own gives its full list of rectangles; one that is not
  // found falls back to its bounds.
  if (const Clip* c = FindClipLocked(clip)) return ClipRectangles(*c, false);
  rects.push_back(clip->rclBounds);
  return rects;
}

// The low byte is the foreground rop and the next byte the background rop; the operand counts as
// used when either depends on it.
bool RopUsesSource(ROP4 rop4) { return RopUses(BYTE(rop4), 2, 0x33) || RopUses(BYTE(rop4 >> 8), 2, 0x33); }
bool RopUsesPattern(ROP4 rop4) { return RopUses(BYTE(rop4), 4, 0x0F) || RopUses(BYTE(rop4 >> 8), 4, 0x0F); }

BYTE Rop3OfRop2Mix(ULONG rop2) {
  // A mix runs from 1 to 16, and f is its truth table over pen and destination. Multiplying by
  // 0x05 and 0x50 repeats each pair of bits for source 0 and source 1, so the source has no
  // effect. Mix 13 gives f = 12 and 0xF0, the pattern; mix 11 gives f = 10 and 0xAA, the
  // destination unchanged.
  const ULONG f = (rop2 - 1) & 15;
  return static_cast<BYTE>((f & 3) * 0x05 + ((f >> 2) & 3) * 0x50);
}

ROP4 Rop4OfMix(MIX mix) {
  const ULONG fg = mix & 0xFF, bg = (mix >> 8) & 0xFF;
  // A background mix of 0 repeats the foreground one. Both rops are then equal, and RunBlt needs
  // no mask.
  return Rop3OfRop2Mix(fg) | (ROP4{Rop3OfRop2Mix(bg == 0 ? fg : bg)} << 8);
}

Coverage MakeCoverage(const RECTL& window) {
  Coverage c;
  c.window = window;
  const LONG w = std::max<LONG>(0, window.right - window.left), h = std::max<LONG>(0, window.bottom - window.top);
  // Rows are padded to whole bytes only: a window 10 wide has a stride of 2. An inverted window
  // gives no data.
  c.stride = (w + 7) / 8;
  c.data.assign(size_t(c.stride) * size_t(h), 0);
  return c;
}

// First cuts the rectangle to what all the bitmaps cover, then the clip. For each row it gathers
// pattern, source and mask as bytes in the target's layout, applies the rop and writes back only
// the permitted pixels.
void RunBlt(const Blt& b) {
  const ULONG format = b.target.format;
  const ULONG bpp = FormatBits(format);
  if (bpp == 0) return;
  const BYTE fgRop = static_cast<BYTE>(b.rop4), bgRop = static_cast<BYTE>(b.rop4 >> 8);
  // With equal rops the mask cannot change the result, so it is neither read nor allowed to cut
  // the rectangle.
  const bool usesMask = fgRop != bgRop;
  const bool usesSource = RopUsesSource(b.rop4) && b.source != nullptr;
  const bool usesPattern = RopUsesPattern(b.rop4) && b.brush != nullptr;

  // What may change: the rectangle within the target, the source, the mask and the area. Offsets are
  // 64-bit: pixel x of the target is pixel x + dx of the source (and so on), whatever the callers give.
  RECTL limit = Cut(b.rect, RECTL{0, 0, b.target.cx, b.target.cy});
  const int64_t sdx = int64_t{b.sourceAt.x} - b.rect.left, sdy = int64_t{b.sourceAt.y} - b.rect.top;
  const int64_t mdx = int64_t{b.maskAt.x} - b.rect.left, mdy = int64_t{b.maskAt.y} - b.rect.top;
  const int64_t adx = -int64_t{b.areaOrigin.x}, ady = -int64_t{b.areaOrigin.y};
  bool empty = Empty(limit);
  // Keeps the target pixels whose partner at x + dx, y + dy lies in a cx by cy bitmap. With
  // rect.left 100, source x 20 and a source 50 wide, dx is -80, so the target is cut to 100..130.
  auto within = [&](int64_t dx, int64_t dy, LONG cx, LONG cy) {
    const int64_t l = std::max<int64_t>(limit.left, -dx), t = std::max<int64_t>(limit.top, -dy);
    const int64_t r = std::min<int64_t>(limit.right, cx - dx), btm = std::min<int64_t>(limit.bottom, cy - dy);
    if (l >= r || t >= btm) {
      empty = true;
      return;
    }
    limit = RECTL{static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(r), static_cast<LONG>(btm)};
  };
  if (!empty && usesSource) within(sdx, sdy, b.source->cx, b.source->cy);
  if (!empty && usesMask && b.mask != nullptr) within(mdx, mdy, b.mask->cx, b.mask->cy);
  if (!empty && b.area != nullptr) within(adx, ady, b.area->cx, b.area->cy);
  if (empty) return;
  std::vector<RECTL> rects;
  if (b.clip == nullptr) {
    rects.push_back(limit);
  } else {
    for (const RECTL& r : *b.clip) {
      const RECTL c = Cut(r, limit);
      if (!Empty(c)) rects.push_back(c);
    }
  }
  if (rects.empty()) return;

  // A source within the target is read from a copy, so that overlapping rectangles read what was there.
  std::vector<BYTE> sourceCopy;
  Bits source = usesSource ? *b.source : Bits{};
  // The copy has its rows top down, so the stride turns positive even when the source's was
  // negative.
  if (usesSource && source.scan0 == b.target.scan0) {
    const size_t rowBytes = static_cast<size_t>(std::abs(source.delta));
    sourceCopy.resize(rowBytes * size_t(source.cy));
    for (LONG y = 0; y < source.cy; ++y) std::memcpy(sourceCopy.data() + rowBytes * size_t(y), source.Row(y), rowBytes);
    source.scan0 = sourceCopy.data();
    source.delta = static_cast<intptr_t>(rowBytes);
  }
  // Source rows can be used in place only when they are already target bytes. Below 8 bits the
  // source and target pixels may sit at different bit positions within a byte, so those are
  // repacked pixel by pixel.
  const bool directSource = usesSource && source.format == format && (b.map == nullptr || b.map->Identity()) && bpp >= 8;
  const ULONG ones = AllOnes(format);

  // Row buffers in the target's packed layout: pixel x lies at index x - base.
  const size_t widest = size_t(limit.right - limit.left) * bpp / 8 + 16;
  std::vector<BYTE> pat(widest), src(widest), msk(widest), area(widest), fg(widest), bg(widest);
  // A solid brush gives the same bytes at every pixel of every row: built once.
  bool patternBuilt = false;
  for (const RECTL& r : rects) {
    const int64_t bitStart = int64_t{r.left} * bpp, bitEnd = int64_t{r.right} * bpp;
    // The bytes the rectangle touches, rounded outwards. At 1 bit, pixels 10 to 20 (right = 21)
    // give b0 = 1, b1 = 3 and base = 8, so pixel 10 sits at index 2 of the row buffers.
    const size_t b0 = static_cast<size_t>(bitStart >> 3), b1 = static_cast<size_t>((bitEnd + 7) >> 3);
    const size_t nb = b1 - b0;
    const LONG base = static_cast<LONG>(int64_t(b0) * 8 / bpp);
    if (usesPattern && b.brush->solid && !patternBuilt) {
      const LONG count = static_cast<LONG>(widest * 8 / bpp);
      for (LONG i = 0; i < count; ++i) SetPixel(pat.data(), format, i, b.brush->pixels[0]);
      patternBuilt = true;
    }
    for (LONG y = r.top; y < r.bottom; ++y) {
      BYTE* dst = b.target.Row(y) + b0;
      const BYTE* p = nullptr;
      const BYTE* s = nullptr;
      if (usesPattern) {
        if (b.brush->solid) {
          // Sub-byte formats repeat within a byte; wider ones start at the row buffer's first pixel.
          p = pat.data();
        } else {
          const BrushTile& t = *b.brush;
          // C++ remainders take the sign of the dividend, so the tile height is added and the
          // remainder taken again. Likewise across: x = 2 with origin 5 and width 8 gives -3, then
          // 5.
          const LONG py = static_cast<LONG>(((int64_t{y} - t.origin.y) % t.h + t.h) % t.h);
          for (LONG x = r.left; x < r.right; ++x) {
            const LONG px = static_cast<LONG>(((int64_t{x} - t.origin.x) % t.w + t.w) % t.w);
            SetPixel(pat.data(), format, x - base, t.pixels[size_t(py) * size_t(t.w) + size_t(px)]);
          }
          p = pat.data();
        }
      }
      if (usesSource) {
        const LONG sy = static_cast<LONG>(y + sdy);
        const LONG sx0 = static_cast<LONG>(r.left + sdx);
        const BYTE* srow = source.Row(sy);
        if (directSource) {
          s = srow + size_t(sx0) * (bpp / 8);
        } else {
          for (LONG x = r.left; x < r.right; ++x) {
            const ULONG v = GetPixel(srow, source.format, sx0 + (x - r.left));
            // A null map passes the value on unchanged, and SetPixel then cuts it to the target's
            // width.
            SetPixel(src.data(), format, x - base, b.map != nullptr ? (*b.map)(v) : v);
          }
          s = src.data();
        }
      }
      if (usesMask) {
        for (LONG x = r.left; x < r.right; ++x) {
          bool on;
          if (b.mask != nullptr) {
            on = GetPixel(b.mask->Row(static_cast<LONG>(y + mdy)), BMF_1BPP, static_cast<LONG>(x + mdx)) != 0;
          } else if (b.brush != nullptr) {
            // Without a mask bitmap the brush's own mask decides, so a hatch's lines get the
            // foreground rop and its gaps the background rop. A solid brush has a 1 x 1 tile
            // marked foreground.
            const BrushTile& t = *b.brush;
            const LONG py = static_cast<LONG>(((int64_t{y} - t.origin.y) % t.h + t.h) % t.h);
            const LONG px = static_cast<LONG>(((int64_t{x} - t.origin.x) % t.w + t.w) % t.w);
            on = t.foreground[size_t(py) * size_t(t.w) + size_t(px)] != 0;
          } else {
            on = true;
          }
          // The mask is widened to all bits of a pixel, so that it can be combined with packed
          // rows byte by byte below.
          SetPixel(msk.data(), format, x - base, on ? ones : 0);
        }
      }
      bool hasArea = b.area != nullptr;
      if (hasArea && bpp >= 8 && !usesMask) {
        // Whole-byte pixels: the operation runs over each span the area covers; the rest stays.
        const BYTE* arow = b.area->Row(static_cast<LONG>(y + ady));
        const int64_t end = int64_t{r.right} + adx;
        const size_t pixelBytes = bpp / 8;
        // Here `a`, `from` and `to` count in area pixels, and adx turns them back into target
        // pixels. With area origin 40 and r.left 45, area pixel 7 is target 47, two pixels in, or
        // byte 6 at 24 bits.
        for (int64_t a = int64_t{r.left} + adx; a < end;) {
          const int64_t from = ScanBits(arow, a, end, true);
          if (from >= end) break;
          const int64_t to = ScanBits(arow, from, end, false);
          const size_t at = static_cast<size_t>(from - adx - r.left) * pixelBytes;
          Rop3Bytes(fgRop, dst + at, p != nullptr ? p + at : nullptr, s != nullptr ? s + at : nullptr, dst + at,
                    static_cast<size_t>(to - from) * pixelBytes);
          a = to;
        }
        continue;
      }
      if (hasArea) {
        const BYTE* arow = b.area->Row(static_cast<LONG>(y + ady));
        for (LONG x = r.left; x < r.right; ++x) {
          SetPixel(area.data(), format, x - base, GetPixel(arow, BMF_1BPP, static_cast<LONG>(x + adx)) != 0 ? ones : 0);
        }
      }
      // Sub-byte formats: the pixels of the first and last byte outside the rectangle stay.
      const bool partial = bpp < 8 && ((bitStart & 7) != 0 || (bitEnd & 7) != 0);
      // The area buffer also serves to protect the edges, so without a real area it starts as all
      // ones.
      if (partial && !hasArea) {
        std::fill(area.begin(), area.begin() + static_cast<ptrdiff_t>(nb), 0xFF);
        hasArea = true;
      }
      if (partial) {
        const int lead = static_cast<int>(bitStart & 7), trail = static_cast<int>(bitEnd & 7);
        // For pixels 10 to 20 at 1 bit, lead is 2 and trail is 5: the first byte keeps 0x3F and
        // the last 0xF8. When both edges fall in one byte, the two masks apply to it in turn. This
        // also clears bits left in the buffer by earlier rows.
        if (lead != 0) area[0] &= static_cast<BYTE>(0xFF >> lead);
        if (trail != 0) area[nb - 1] &= static_cast<BYTE>(0xFF << (8 - trail));
      }
      if (!usesMask && !hasArea) {
        Rop3Bytes(fgRop, dst, p, s, dst, nb);
        continue;
      }
      // The result goes to a side buffer because the background rop and the area merge below still
      // need the original destination.
      Rop3Bytes(fgRop, fg.data(), p, s, dst, nb);
      if (usesMask) {
        Rop3Bytes(bgRop, bg.data(), p, s, dst, nb);
        for (size_t i = 0; i < nb; ++i) fg[i] = static_cast<BYTE>((fg[i] & msk[i]) | (bg[i] & ~msk[i]));
      }
      if (hasArea) {
        // Bits outside the area are taken back from the destination, which is still unwritten at
        // this point.
        for (size_t i = 0; i < nb; ++i) fg[i] = static_cast<BYTE>((fg[i] & area[i]) | (dst[i] & ~area[i]));
      }
      std::memcpy(dst, fg.data(), nb);
    }
  }
}

// ---- Run-length encoded bitmaps ----------------------------------------------------------------------
void DecodeRleTo8(const BYTE* data, size_t size, bool four, const Bits& out) {
  LONG x = 0, y = 0;  // y counts from the bottom
  // Pixels outside the bitmap are dropped while the position still advances, so the data stays in
  // step. Pixels that the data skips keep what the bitmap held before.
  auto put = [&](LONG px, BYTE v) {
    if (px >= 0 && px < out.cx && y >= 0 && y < out.cy) out.Row(out.cy - 1 - y)[px] = v;
  };
  size_t i = 0;
  while (i + 1 < size) {
    const BYTE count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      // An RLE4 run alternates the two nibbles, high one first: count 5 with value 0x12 gives 1 2
      // 1 2 1.
      for (int k = 0; k < count; ++k) put(x + k, four ? static_cast<BYTE>((k & 1) == 0 ? value >> 4 : value & 0x0F) : value);
      x += count;
      continue;
    }
    // After a zero count, 0 ends the line, 1 ends the picture, 2 moves right and up by the next
    // two bytes, and 3 or more gives that many literal pixels. Data cut short ends the decoding
    // and leaves what was drawn so far.
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (i + 2 > size) return;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {
      const size_t bytes = four ? (size_t{value} + 1) / 2 : value;
      if (i + bytes > size) return;
      for (int k = 0; k < value; ++k) {
        put(x + k, four ? static_cast<BYTE>((k & 1) == 0 ? data[i + k / 2] >> 4 : data[i + k / 2] & 0x0F) : data[i + k]);
      }
      x += value;
      // Literal pixels are padded to an even number of bytes: five RLE4 pixels fill 3 bytes and
      // take up 4.
      i += (bytes + 1) & ~size_t{1};
    }
    if (y >= out.cy) return;  // everything further is past the top
  }
}

// ---- Halftoning ----------------------------------------------------------------------------------------
bool DitherLight(BYTE luminance, LONG x, LONG y) {
  // A 16 x 16 recursive ordered matrix: threshold ranks 0 .. 255.
  static const auto matrix = [] {
    std::array<BYTE, 256> m{};
    for (int yy = 0; yy < 16; ++yy) {
      for (int xx = 0; xx < 16; ++xx) {
        int v = 0;
        for (int bit = 0; bit < 4; ++bit) {
          const int bx = (xx >> bit) & 1, by = (yy >> bit) & 1;
          // The lowest coordinate bits give the highest rank bits, which sets neighbours far
          // apart. The top left 2 x 2 ranks are 0 and 128, then 192 and 64.
          v |= ((bx ^ by) << (2 * (3 - bit) + 1)) | (by << (2 * (3 - bit)));
        }
        m[size_t(yy) * 16 + size_t(xx)] = static_cast<BYTE>(v);
      }
    }
    return m;
  }();
  // Masking with 15 repeats the matrix across the target and also wraps negative coordinates into
  // it.
  const int rank = matrix[size_t(y & 15) * 16 + size_t(x & 15)];
  // Scaling to 256 makes both ends exact: luminance 0 lights no pixel and 255 gives 256, above all
  // the ranks. Luminance 128 lights ranks 0 to 127, half of the pixels.
  return rank < int{luminance} * 256 / 255;
}

}  // namespace wingdi
