// The engine's drawing fall-backs on bitmap surfaces: bit blocks with any ROP4, copies (run-length
// encoded sources decoded to 8 bits), stretches in the four stretch modes, and painting a clip with a
// brush. Fills and strokes are in fill.cpp.
#include <algorithm>
#include <cstring>

#include "raster.h"
#include "winplat/errors.h"

namespace wingdi {
namespace {

RECTL Ordered(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}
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
  if (so == nullptr) return std::nullopt;
  if (so->iBitmapFormat == BMF_8RLE || so->iBitmapFormat == BMF_4RLE) {
    if (so->pvBits == nullptr || so->sizlBitmap.cx <= 0 || so->sizlBitmap.cy <= 0 || so->sizlBitmap.cx > (1 << 16) ||
        so->sizlBitmap.cy > (1 << 16)) {
      return std::nullopt;
    }
    const LONG stride = (so->sizlBitmap.cx + 3) & ~3;
    storage.assign(size_t(stride) * size_t(so->sizlBitmap.cy), 0);
    Bits out{storage.data(), stride, so->sizlBitmap.cx, so->sizlBitmap.cy, BMF_8BPP};
    DecodeRleTo8(static_cast<const BYTE*>(so->pvBits), so->cjBits, so->iBitmapFormat == BMF_4RLE, out);
    return out;
  }
  return BitsOf(so);
}

std::shared_ptr<Palette> PaletteOfSurface(const SURFOBJ* so) {
  std::lock_guard lock(EngineLock());
  const auto surface = FindSurfaceLocked(so);
  return surface ? surface->EffectivePalette() : DefaultPaletteFor(so->iBitmapFormat);
}

bool GreyPalette(const Palette& p) {
  if (p.mode != PAL_INDEXED || p.colors.size() < 3) return false;
  return std::all_of(p.colors.begin(), p.colors.end(), [](ULONG c) {
    return ((c >> 16) & 0xFF) == ((c >> 8) & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF);
  });
}

// One axis of a stretch: target pixel u of n covers source [first, last) of m pixels (a shrink), or the
// source pixel under its centre.
struct Span {
  LONG first, last, centre;
};
Span SpanOf(int64_t u, int64_t n, int64_t m) {
  const LONG first = static_cast<LONG>(u * m / n);
  const LONG last = static_cast<LONG>(std::max<int64_t>(first + 1, ((u + 1) * m + n - 1) / n));
  const LONG centre = static_cast<LONG>((2 * u + 1) * m / (2 * n));
  return Span{first, last, centre};
}

}  // namespace

// Stretches source rectangle `from` onto target rectangle `to` (either may be inverted) and applies the
// ROP4 with the brush and the mask (in source pixels). Shared by the two stretch entries.
BOOL StretchBits(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, POINTL* htOrigin,
                 const RECTL& to, const RECTL& from, POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, ROP4 rop4) {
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
  if ((rop4 & 0xFF) != ((rop4 >> 8) & 0xFF) && mask != nullptr) {
    m = BitsOf(mask);
    if (!m || m->format != BMF_1BPP) return Fail();
  }
  const bool flipX = (to.left > to.right) != (from.left > from.right);
  const bool flipY = (to.top > to.bottom) != (from.top > from.bottom);
  const RECTL d = Ordered(to), f = Ordered(from);
  const int64_t dw = int64_t{d.right} - d.left, dh = int64_t{d.bottom} - d.top;
  const int64_t sw = int64_t{f.right} - f.left, sh = int64_t{f.bottom} - f.top;
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return TRUE;
  const auto clipRects = ClipRectsOf(clip);
  RECTL visible = Cut(d, RECTL{0, 0, t->cx, t->cy});
  if (clipRects) {
    RECTL bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const RECTL& r : *clipRects) {
      bounds = RECTL{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                     std::max(bounds.bottom, r.bottom)};
    }
    visible = Cut(visible, bounds);
  }
  if (Empty(visible)) return TRUE;
  const LONG vw = visible.right - visible.left, vh = visible.bottom - visible.top;

  const std::shared_ptr<Palette> fromPalette = PaletteOfSurface(source);
  const std::shared_ptr<Palette> toPalette = PaletteOfSurface(target);
  const ColorMap map = ColorMap::FromXlate(xlate);
  const PaletteView fromView = fromPalette->View(), toView = toPalette->View();
  const bool twoColours = toPalette->mode == PAL_INDEXED && toPalette->colors.size() == 2;
  const bool grey = GreyPalette(*toPalette);
  const POINTL ht = htOrigin != nullptr ? *htOrigin : POINTL{0, 0};

  // The stretched picture in the target's format, and its mask.
  const ULONG bpp = FormatBits(t->format);
  const LONG stride = static_cast<LONG>(((int64_t{vw} * bpp + 31) / 32) * 4);
  std::vector<BYTE> pixels(size_t(stride) * size_t(vh), 0);
  const Bits stretched{pixels.data(), stride, vw, vh, t->format};
  const LONG maskStride = (vw + 31) / 32 * 4;
  std::vector<BYTE> maskPixels(m ? size_t(maskStride) * size_t(vh) : 0, 0);
  const Bits stretchedMask{maskPixels.data(), maskStride, vw, vh, BMF_1BPP};
  const POINTL mp = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};

  auto inSource = [&](LONG x, LONG y) { return x >= 0 && y >= 0 && x < s->cx && y < s->cy; };
  for (LONG y = 0; y < vh; ++y) {
    int64_t v = int64_t{visible.top} + y - d.top;
    if (flipY) v = dh - 1 - v;
    const Span sy = SpanOf(v, dh, sh);
    BYTE* out = stretched.Row(y);
    for (LONG x = 0; x < vw; ++x) {
      int64_t u = int64_t{visible.left} + x - d.left;
      if (flipX) u = dw - 1 - u;
      const Span sx = SpanOf(u, dw, sw);
      const LONG cx = f.left + sx.centre, cy = f.top + sy.centre;
      if (m) {
        const LONG mx = cx - f.left + mp.x, my = cy - f.top + mp.y;
        const bool on = mx >= 0 && my >= 0 && mx < m->cx && my < m->cy && GetPixel(m->Row(my), BMF_1BPP, mx) != 0;
        if (on) SetPixel(stretchedMask.Row(y), BMF_1BPP, x, 1);
      }
      ULONG value = 0;
      if (mode == HALFTONE) {
        // Area average in whole-pixel weights: overlap of [u*m, (u+1)*m) with each source pixel's [i*n, (i+1)*n).
        uint64_t r = 0, g = 0, b = 0, total = 0;
        for (LONG iy = sy.first; iy < sy.last; ++iy) {
          const int64_t wy = std::min<int64_t>((v + 1) * sh, (int64_t{iy} + 1) * dh) - std::max<int64_t>(v * sh, int64_t{iy} * dh);
          if (wy <= 0) continue;
          for (LONG ix = sx.first; ix < sx.last; ++ix) {
            const int64_t wx = std::min<int64_t>((u + 1) * sw, (int64_t{ix} + 1) * dw) - std::max<int64_t>(u * sw, int64_t{ix} * dw);
            if (wx <= 0 || !inSource(f.left + ix, f.top + iy)) continue;
            const Rgb c = Decode(fromView, GetPixel(s->Row(f.top + iy), s->format, f.left + ix));
            const uint64_t w = static_cast<uint64_t>(wx) * static_cast<uint64_t>(wy);
            r += c.r * w;
            g += c.g * w;
            b += c.b * w;
            total += w;
          }
        }
        const Rgb avg = total == 0 ? Rgb{} : Rgb{static_cast<BYTE>((r + total / 2) / total), static_cast<BYTE>((g + total / 2) / total),
                                                   static_cast<BYTE>((b + total / 2) / total)};
        const LONG tx = visible.left + x - ht.x, ty = visible.top + y - ht.y;
        if (twoColours) {
          const Rgb c0 = Decode(toView, 0), c1 = Decode(toView, 1);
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
        const bool combine = mode != COLORONCOLOR && (shrinkX || shrinkY);
        if (!combine) {
          value = inSource(cx, cy) ? map(GetPixel(s->Row(cy), s->format, cx)) : 0;
        } else {
          // BLACKONWHITE keeps black (AND of the pixels), WHITEONBLACK keeps white (OR).
          bool first = true;
          const LONG y0 = shrinkY ? sy.first : sy.centre, y1 = shrinkY ? sy.last : sy.centre + 1;
          const LONG x0 = shrinkX ? sx.first : sx.centre, x1 = shrinkX ? sx.last : sx.centre + 1;
          for (LONG iy = y0; iy < y1; ++iy) {
            for (LONG ix = x0; ix < x1; ++ix) {
              if (!inSource(f.left + ix, f.top + iy)) continue;
              const ULONG p = map(GetPixel(s->Row(f.top + iy), s->format, f.left + ix));
              value = first ? p : (mode == BLACKONWHITE ? (value & p) : (value | p));
              first = false;
            }
          }
        }
      }
      SetPixel(out, t->format, x, value);
    }
  }
  Blt blt;
  blt.target = *t;
  blt.rect = visible;
  blt.source = &stretched;
  blt.mask = m ? &stretchedMask : nullptr;
  blt.brush = tile ? &*tile : nullptr;
  blt.clip = clipRects ? &*clipRects : nullptr;
  blt.rop4 = rop4;
  RunBlt(blt);
  return TRUE;
}

}  // namespace wingdi

using namespace wingdi;

BOOL EngBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
               RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
               ROP4 rop4) {
  const auto t = BitsOf(target);
  if (!t || targetRect == nullptr) return Fail();
  Blt blt;
  blt.target = *t;
  blt.rect = Ordered(*targetRect);
  blt.rop4 = rop4 & 0xFFFF;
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
  if (RopUsesPattern(blt.rop4) || ((blt.rop4 & 0xFF) != (blt.rop4 >> 8) && mask == nullptr && brush != nullptr)) {
    tile = TileOfBrush(brush, target, brushOrigin);
    if (!tile) return Fail();
    blt.brush = &*tile;
  }
  std::optional<Bits> m;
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

BOOL EngCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
                 POINTL* sourcePoint) {
  return EngBitBlt(target, source, nullptr, clip, translation, targetRect, sourcePoint, nullptr, nullptr, nullptr,
                   0xCCCC);
}

BOOL EngStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                      COLORADJUSTMENT* /*adjustment*/, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                      POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, DWORD rop4) {
  if (targetRect == nullptr || sourceRect == nullptr) return Fail();
  return StretchBits(target, source, mask, clip, translation, halftoneOrigin, *targetRect, *sourceRect, maskPoint, mode,
                     brush, rop4 & 0xFFFF);
}

BOOL EngStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                   COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                   POINTL* maskPoint, ULONG mode) {
  // With a mask, the source goes where the mask has 1 bits and the target stays elsewhere.
  return EngStretchBltROP(target, source, mask, clip, translation, adjustment, halftoneOrigin, targetRect, sourceRect,
                          maskPoint, mode, nullptr, mask != nullptr ? 0xAACC : 0xCCCC);
}

BOOL EngPaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
  const auto t = BitsOf(surface);
  if (!t) return Fail();
  const auto tile = TileOfBrush(brush, surface, brushOrigin);
  if (!tile) return Fail();
  const auto clipRects = ClipRectsOf(clip);
  Blt blt;
  blt.target = *t;
  blt.rect = RECTL{0, 0, t->cx, t->cy};
  blt.brush = &*tile;
  blt.clip = clipRects ? &*clipRects : nullptr;
  blt.rop4 = Rop4OfMix(mix);
  RunBlt(blt);
  return TRUE;
}
