// The engine's drawing fall-backs on bitmap surfaces: bit blocks with any ROP4, copies (run-length
// encoded sources decoded to 8 bits), stretches in the four stretch modes, and painting a clip with a
// brush. Fills and strokes are in fill.cpp.
#include <algorithm>
#include <cstring>

#include "raster.h"
#include "winplat/errors.h"

namespace wingdi {
namespace {

// Loses the direction of an inverted rectangle, so a caller that mirrors must work out its flips
// first.
RECTL Ordered(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}
// Rectangles that don't meet give an inverted result, which Empty recognises.
RECTL Cut(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

BOOL Fail() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// A source's pixels; run-length encoded data is decoded into `storage` first.
std::optional<Bits> SourceBits(SURFOBJ* so, std::vector<BYTE>& storage) {
  // The Bits returned for run-length data point into `storage`, so the caller must keep that
  // vector alive and unchanged while it uses them.
  if (so == nullptr) return std::nullopt;
  if (so->iBitmapFormat == BMF_8RLE || so->iBitmapFormat == BMF_4RLE) {
    // The size limits bound the buffer allocated below, which holds one byte for every decoded
    // pixel.
    if (so->pvBits == nullptr || so->sizlBitmap.cx <= 0 || so->sizlBitmap.cy <= 0 || so->sizlBitmap.cx > (1 << 16) ||
        so->sizlBitmap.cy > (1 << 16)) {
      return std::nullopt;
    }
    // Rows are padded to whole 4-byte units: 5 pixels take 8 bytes. The buffer starts zeroed, so
    // pixels the decoder doesn't write read as index 0.
    const LONG stride = (so->sizlBitmap.cx + 3) & ~3;
    storage.assign(size_t(stride) * size_t(so->sizlBitmap.cy), 0);
    Bits out{storage.data(), stride, so->sizlBitmap.cx, so->sizlBitmap.cy, BMF_8BPP};
    DecodeRleTo8(static_cast<const BYTE*>(so->pvBits), so->cjBits, so->iBitmapFormat == BMF_4RLE, out);
    return out;
  }
  return BitsOf(so);
}

// Takes the lock only for the lookup; the shared pointer keeps the palette usable afterwards. A
// surface the engine doesn't know gets the default palette of its format. `so` must not be null.
std::shared_ptr<Palette> PaletteOfSurface(const SURFOBJ* so) {
  std::lock_guard lock(EngineLock());
  const auto surface = FindSurfaceLocked(so);
  return surface ? surface->EffectivePalette() : DefaultPaletteFor(so->iBitmapFormat);
}

// The same condition under which Encode matches by luminance: more than two entries, each with
// equal red, green and blue.
bool GreyPalette(const Palette& p) {
  if (p.mode != PAL_INDEXED || p.colors.size() < 3) return false;
  return std::all_of(p.colors.begin(), p.colors.end(), [](ULONG c) {
    return ((c >> 16) & 0xFF) == ((c >> 8) & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF);
  });
}

// One axis of a stretch: target pixel u of n covers source [first, last) of m pixels (a shrink), or the
// source pixel under its centre.
struct Span {
  // Offsets from the source rectangle's edge, not from the bitmap's, with `last` excluded.
  int64_t first, last, centre;
};
// Extents are differences of 32-bit coordinates: their products are worked out in 128 bits.
using Wide = unsigned __int128;
// Expects 0 <= u < n and m > 0. `first` rounds down and `last` up, so neighbours may share a
// source pixel: with n = 2 and m = 5, target 0 covers [0, 3) with centre 1 and target 1 covers [2,
// 5) with centre 3. In an enlargement (n = 5, m = 2) target 2 has centre 1.
Span SpanOf(int64_t u, int64_t n, int64_t m) {
  const Wide wu = static_cast<Wide>(u), wn = static_cast<Wide>(n), wm = static_cast<Wide>(m);
  const auto first = static_cast<int64_t>(wu * wm / wn);
  const auto last = static_cast<int64_t>(std::max<Wide>(Wide(first) + 1, ((wu + 1) * wm + wn - 1) / wn));
  const auto centre = static_cast<int64_t>((2 * wu + 1) * wm / (2 * wn));
  return Span{first, last, centre};
}
// The part of a span that lies within the source bitmap (offset `at`, `size` pixels): loops never run
// over pixels that are not there.
std::pair<int64_t, int64_t> InBitmap(int64_t first, int64_t last, LONG at, LONG size) {
  // Pixel i of the span is bitmap pixel at + i, which must lie in [0, size). With at = -3 and size
  // = 10, [0, 5) becomes [3, 5).
  const int64_t lo = std::max<int64_t>(first, -int64_t{at}), hi = std::min<int64_t>(last, int64_t{size} - at);
  // A span wholly outside would come out inverted; this makes it empty instead.
  return {std::min(lo, hi), hi};
}

}  // namespace

// Stretches source rectangle `from` onto target rectangle `to` (either may be inverted) and applies the
// ROP4 with the brush and the mask (in source pixels). Shared by the two stretch entries.
BOOL StretchBits(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, POINTL* htOrigin,
                 const RECTL& to, const RECTL& from, POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, ROP4 rop4) {
  // Works in two stages: the visible part of the stretched picture is built in a scratch bitmap of
  // the target's format, then RunBlt combines it with the target pixel for pixel, applying ROP,
  // brush, mask and clip.
  const auto t = BitsOf(target);
  std::vector<BYTE> decoded;
  const auto s = SourceBits(source, decoded);
  if (!t || !s || mode < BLACKONWHITE || mode > HALFTONE) return Fail();
  std::optional<BrushTile> tile;
  if (RopUsesPattern(rop4)) {
    tile = TileOfBrush(brush, target, nullptr);
    if (!tile) return Fail();
  }
  std::optional<Bits> m;
  // The low byte of the ROP4 applies where the mask is 1 and the high byte where it is 0. With
  // equal bytes the mask can't change the result and is ignored.
  if ((rop4 & 0xFF) != ((rop4 >> 8) & 0xFF) && mask != nullptr) {
    m = BitsOf(mask);
    if (!m || m->format != BMF_1BPP) return Fail();
  }
  // Two inversions on one axis cancel out, so only a difference between target and source mirrors.
  // This must precede Ordered, which discards the direction.
  const bool flipX = (to.left > to.right) != (from.left > from.right);
  const bool flipY = (to.top > to.bottom) != (from.top > from.bottom);
  const RECTL d = Ordered(to), f = Ordered(from);
  // The difference of two 32-bit coordinates may not fit in 32 bits.
  const int64_t dw = int64_t{d.right} - d.left, dh = int64_t{d.bottom} - d.top;
  const int64_t sw = int64_t{f.right} - f.left, sh = int64_t{f.bottom} - f.top;
  // An empty rectangle draws nothing and counts as success. It also keeps zero out of the
  // divisions in SpanOf.
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return TRUE;
  const auto clipRects = ClipRectsOf(clip);
  // Only this part is computed and stored, so a huge stretch with a small visible area needs small
  // buffers.
  RECTL visible = Cut(d, RECTL{0, 0, t->cx, t->cy});
  if (clipRects) {
    // Starts inverted, so an empty clip list leaves nothing visible. The box only limits the work;
    // the exact rectangles are applied by RunBlt.
    RECTL bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const RECTL& r : *clipRects) {
      bounds = RECTL{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                     std::max(bounds.bottom, r.bottom)};
    }
    visible = Cut(visible, bounds);
  }
  if (Empty(visible)) return TRUE;
  const LONG vw = visible.right - visible.left, vh = visible.bottom - visible.top;

  // These pointers must outlive the views below, which borrow the palettes' entries.
  const std::shared_ptr<Palette> fromPalette = PaletteOfSurface(source);
  const std::shared_ptr<Palette> toPalette = PaletteOfSurface(target);
  const ColorMap map = ColorMap::FromXlate(xlate);
  const PaletteView fromView = fromPalette->View(), toView = toPalette->View();
  const bool twoColours = toPalette->mode == PAL_INDEXED && toPalette->colors.size() == 2;
  const bool grey = GreyPalette(*toPalette);
  const POINTL ht = htOrigin != nullptr ? *htOrigin : POINTL{0, 0};

  // The stretched picture in the target's format, and its mask.
  const ULONG bpp = FormatBits(t->format);
  // Rows are padded to 32 bits: 5 pixels of 24 bits need 120 bits and take 16 bytes.
  const LONG stride = static_cast<LONG>(((int64_t{vw} * bpp + 31) / 32) * 4);
  std::vector<BYTE> pixels(size_t(stride) * size_t(vh), 0);
  const Bits stretched{pixels.data(), stride, vw, vh, t->format};
  const LONG maskStride = (vw + 31) / 32 * 4;
  // Zeroed, so a pixel whose mask bit isn't set below counts as 0.
  std::vector<BYTE> maskPixels(m ? size_t(maskStride) * size_t(vh) : 0, 0);
  const Bits stretchedMask{maskPixels.data(), maskStride, vw, vh, BMF_1BPP};
  const POINTL mp = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};

  auto inSource = [&](LONG x, LONG y) { return x >= 0 && y >= 0 && x < s->cx && y < s->cy; };
  // The target pixels that have source pixels: the others stay as they are.
  Coverage valid = MakeCoverage(visible);
  for (LONG y = 0; y < vh; ++y) {
    // Counted from the top of the whole target rectangle, not of the visible part, so clipping
    // never shifts the picture. With d.top = -2, visible row 0 is row 2 of the stretch, or row 7
    // of 10 when flipped.
    int64_t v = int64_t{visible.top} + y - d.top;
    if (flipY) v = dh - 1 - v;
    const Span sy = SpanOf(v, dh, sh);
    BYTE* out = stretched.Row(y);
    for (LONG x = 0; x < vw; ++x) {
      int64_t u = int64_t{visible.left} + x - d.left;
      if (flipX) u = dw - 1 - u;
      const Span sx = SpanOf(u, dw, sw);
      // The source pixel under the target pixel's centre. It may lie outside the bitmap and must
      // be checked before it is read.
      const LONG cx = static_cast<LONG>(int64_t{f.left} + sx.centre), cy = static_cast<LONG>(int64_t{f.top} + sy.centre);
      if (m) {
        // The mask is sampled at the same place as the source, as an offset from the source
        // rectangle moved by the mask point. Outside the mask bitmap it counts as 0.
        const int64_t mx = int64_t{cx} - f.left + mp.x, my = int64_t{cy} - f.top + mp.y;
        const bool on = mx >= 0 && my >= 0 && mx < m->cx && my < m->cy &&
                        GetPixel(m->Row(static_cast<LONG>(my)), BMF_1BPP, static_cast<LONG>(mx)) != 0;
        if (on) SetPixel(stretchedMask.Row(y), BMF_1BPP, x, 1);
      }
      ULONG value = 0;
      if (mode == HALFTONE) {
        // Area average in whole-pixel weights: overlap of [u*m, (u+1)*m) with each source pixel's [i*n, (i+1)*n).
        Wide r = 0, g = 0, b = 0, total = 0;
        const auto [y0, y1] = InBitmap(sy.first, sy.last, f.top, s->cy);
        const auto [x0, x1] = InBitmap(sx.first, sx.last, f.left, s->cx);
        for (int64_t iy = y0; iy < y1; ++iy) {
          // The inner min holds the start at or below the end; without it, pixels that don't
          // overlap would wrap round in unsigned arithmetic instead of weighing 0.
          const Wide wy = std::min<Wide>(Wide(v + 1) * Wide(sh), Wide(int64_t{iy} + 1) * Wide(dh)) -
                          std::min(std::max<Wide>(Wide(v) * Wide(sh), Wide(iy) * Wide(dh)),
                                   std::min<Wide>(Wide(v + 1) * Wide(sh), Wide(int64_t{iy} + 1) * Wide(dh)));
          if (wy == 0) continue;
          for (int64_t ix = x0; ix < x1; ++ix) {
            // For 3 source pixels onto 2, target 0 spans [0, 3) and the source pixels span [0, 2)
            // and [2, 4), so they weigh 2 and 1.
            const Wide hiX = std::min<Wide>(Wide(u + 1) * Wide(sw), Wide(int64_t{ix} + 1) * Wide(dw));
            const Wide wx = hiX - std::min(std::max<Wide>(Wide(u) * Wide(sw), Wide(ix) * Wide(dw)), hiX);
            if (wx == 0) continue;
            // Averaging needs real colours, as palette indexes have no meaningful mean. This mode
            // therefore goes through both palettes and doesn't use the translation `map`.
            const Rgb c = Decode(fromView, GetPixel(s->Row(static_cast<LONG>(f.top + iy)), s->format, static_cast<LONG>(f.left + ix)));
            const Wide w = wx * wy;
            r += c.r * w;
            g += c.g * w;
            b += c.b * w;
            total += w;
          }
        }
        auto mean = [&](Wide sum) { return static_cast<BYTE>((sum + total / 2) / total); };
        // No source pixel lies here, so the target pixel is left alone. The check must come before
        // the first call of `mean`, which divides by total. At a bitmap's edge total counts only
        // the pixels present, so missing ones don't darken the mean.
        if (total == 0) continue;
        const Rgb avg{mean(r), mean(g), mean(b)};
        // The dither position is taken from the halftone origin in target coordinates, so the
        // pattern doesn't move when the clip changes.
        const LONG tx = visible.left + x - ht.x, ty = visible.top + y - ht.y;
        if (twoColours) {
          const Rgb c0 = Decode(toView, 0), c1 = Decode(toView, 1);
          // The palette may hold its lighter colour at either index. With black at 0 and white at
          // 1 this is false, and a light pixel gets 1.
          const bool firstLighter = Luminance(c0) > Luminance(c1);
          const bool light = DitherLight(Luminance(avg), tx, ty);
          value = light == firstLighter ? 0 : 1;
        } else if (grey) {
          const BYTE l = Luminance(avg);
          value = Encode(toView, Rgb{l, l, l});
        } else {
          value = Encode(toView, avg);
        }
      } else {
        const bool shrinkX = sw > dw, shrinkY = sh > dh;
        // COLORONCOLOR simply drops surplus pixels, and an enlargement has none to combine; both
        // take the centre pixel.
        const bool combine = mode != COLORONCOLOR && (shrinkX || shrinkY);
        if (!combine) {
          if (!inSource(cx, cy)) continue;
          value = map(GetPixel(s->Row(cy), s->format, cx));
        } else {
          // BLACKONWHITE keeps black (AND of the pixels), WHITEONBLACK keeps white (OR).
          bool first = true;
          // An axis that doesn't shrink contributes only its centre pixel, so combining happens
          // along the shrunk axes alone.
          const auto [y0, y1] = InBitmap(shrinkY ? sy.first : sy.centre, shrinkY ? sy.last : sy.centre + 1, f.top, s->cy);
          const auto [x0, x1] = InBitmap(shrinkX ? sx.first : sx.centre, shrinkX ? sx.last : sx.centre + 1, f.left, s->cx);
          for (int64_t iy = y0; iy < y1; ++iy) {
            for (int64_t ix = x0; ix < x1; ++ix) {
              // Pixels are translated before they are combined, so AND and OR act on the target's
              // colour values. The first one seeds the result, since an AND starting from 0 would
              // stay 0.
              const ULONG p = map(GetPixel(s->Row(static_cast<LONG>(f.top + iy)), s->format, static_cast<LONG>(f.left + ix)));
              value = first ? p : (mode == BLACKONWHITE ? (value & p) : (value | p));
              first = false;
            }
          }
          if (first) continue;
        }
      }
      SetPixel(out, t->format, x, value);
      // Reached only by pixels that got a value; every `continue` above leaves its pixel out.
      // Coverage is addressed in target coordinates, while the scratch row starts at 0.
      valid.Set(visible.left + x, visible.top + y);
    }
  }
  Blt blt;
  blt.target = *t;
  blt.rect = visible;
  // The scratch picture already has the target's size and colours, so no colour map is set here.
  blt.source = &stretched;
  blt.mask = m ? &stretchedMask : nullptr;
  Bits validBits = valid.AsBits();
  // Limits the drawing to the pixels marked valid, so gaps in the source don't write the scratch
  // bitmap's zeros to the target.
  blt.area = &validBits;
  blt.areaOrigin = POINTL{visible.left, visible.top};
  blt.brush = tile ? &*tile : nullptr;
  blt.clip = clipRects ? &*clipRects : nullptr;
  blt.rop4 = rop4;
  RunBlt(blt);
  return TRUE;
}

}  // namespace wingdi

using namespace wingdi;

// Gathers only the inputs the ROP4 needs and leaves the drawing to RunBlt. A source the ROP
// doesn't read may be null; one it does read must come with a source point.
BOOL EngBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
               RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
               ROP4 rop4) {
  const auto t = BitsOf(target);
  if (!t || targetRect == nullptr) return Fail();
  Blt blt;
  blt.target = *t;
  // An inverted target rectangle is only put in order; unlike in StretchBits, the picture isn't
  // mirrored.
  blt.rect = Ordered(*targetRect);
  blt.rop4 = rop4 & 0xFFFF;
  // The Blt keeps pointers to these locals and to the ones declared below, so they stand outside
  // the if blocks and last until RunBlt returns.
  std::vector<BYTE> decoded;
  std::optional<Bits> s;
  ColorMap map;
  if (RopUsesSource(blt.rop4)) {
    s = SourceBits(source, decoded);
    if (!s || sourcePoint == nullptr) return Fail();
    blt.source = &*s;
    blt.sourceAt = *sourcePoint;
    map = ColorMap::FromXlate(translation);
    blt.map = &map;
  }
  std::optional<BrushTile> tile;
  // The brush is also realized when the two ROP bytes differ and no mask bitmap was given, even if
  // neither byte reads the pattern.
  if (RopUsesPattern(blt.rop4) || ((blt.rop4 & 0xFF) != (blt.rop4 >> 8) && mask == nullptr && brush != nullptr)) {
    tile = TileOfBrush(brush, target, brushOrigin);
    if (!tile) return Fail();
    blt.brush = &*tile;
  }
  std::optional<Bits> m;
  // As in the stretch, a mask matters only when the two ROP bytes differ, and it must have 1 bit
  // per pixel. A missing mask point means its top left corner.
  if ((blt.rop4 & 0xFF) != (blt.rop4 >> 8) && mask != nullptr) {
    m = BitsOf(mask);
    if (!m || m->format != BMF_1BPP) return Fail();
    blt.mask = &*m;
    blt.maskAt = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};
  }
  const auto clipRects = ClipRectsOf(clip);
  blt.clip = clipRects ? &*clipRects : nullptr;
  RunBlt(blt);
  return TRUE;
}

// A bit block with the plain source copy in both ROP bytes, so neither mask nor brush is needed.
// Run-length sources are decoded on the way by SourceBits.
BOOL EngCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
                 POINTL* sourcePoint) {
  return EngBitBlt(target, source, nullptr, clip, translation, targetRect, sourcePoint, nullptr, nullptr, nullptr,
                   0xCCCC);
}

// The colour adjustment is ignored. The rectangles are checked here because they are dereferenced
// for the call; StretchBits checks the surfaces and the mode.
BOOL EngStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                      COLORADJUSTMENT* /*adjustment*/, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                      POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, DWORD rop4) {
  if (targetRect == nullptr || sourceRect == nullptr) return Fail();
  return StretchBits(target, source, mask, clip, translation, halftoneOrigin, *targetRect, *sourceRect, maskPoint, mode,
                     brush, rop4 & 0xFFFF);
}

// The null brush is enough because neither 0xCC (source) nor 0xAA (target) reads a pattern.
BOOL EngStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                   COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                   POINTL* maskPoint, ULONG mode) {
  // With a mask, the source goes where the mask has 1 bits and the target stays elsewhere.
  return EngStretchBltROP(target, source, mask, clip, translation, adjustment, halftoneOrigin, targetRect, sourceRect,
                          maskPoint, mode, nullptr, mask != nullptr ? 0xAACC : 0xCCCC);
}

// A brush is required whatever the mix, so one that can't be realized fails the call before
// anything is drawn.
BOOL EngPaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
  const auto t = BitsOf(surface);
  if (!t) return Fail();
  const auto tile = TileOfBrush(brush, surface, brushOrigin);
  if (!tile) return Fail();
  const auto clipRects = ClipRectsOf(clip);
  Blt blt;
  blt.target = *t;
  // The rectangle is the whole surface; the clip rectangles alone give the painted shape.
  blt.rect = RECTL{0, 0, t->cx, t->cy};
  blt.brush = &*tile;
  blt.clip = clipRects ? &*clipRects : nullptr;
  blt.rop4 = Rop4OfMix(mix);
  RunBlt(blt);
  return TRUE;
}
