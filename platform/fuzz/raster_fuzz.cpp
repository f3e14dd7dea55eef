// raster_fuzz: the engine's own raster code with outside values: random bitmaps of every format, random
// rectangles, points, raster operations, stretch modes, run-length data, paths and line attributes given
// straight to the fall-backs. Nothing may crash, hang, leak or write past a bitmap.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzztemp.h"
#include "winplat/gdicontrol.h"
#include "winplat/winddi.h"

namespace {

// Hands out the input from front to back. A read past the end gives 0 instead of failing, so
// callers need no length checks and an input cut short still means the same calls on every run.
// The bytes are borrowed and must outlive the object.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // The first byte is the highest: 12 34 56 78 (hex) gives 0x12345678. With one byte 01 left, the
  // rest read as 0 and the result is 0x01000000.
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<int32_t>(v);
  }
  // A first byte below 220 gives a near value, -128 to 127, in or around bitmaps of at most 40
  // pixels a side; the other 36 values give any 32-bit number. It takes 2 or 5 bytes.
  LONG Coord() { return Byte() < 220 ? static_cast<int8_t>(Byte()) : Int(); }
  // Braces evaluate left to right, so the bytes map to the sides in a fixed order. The sides are
  // not sorted: right may lie left of left.
  RECTL Rect() { return RECTL{Coord(), Coord(), Coord(), Coord()}; }
  POINTL Point() { return POINTL{Coord(), Coord()}; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A 28.4 coordinate of a whole part and a fraction, kept within the 32 bits.
FIX Fix(LONG whole, uint8_t fraction) {
  // The product is made in 64 bits because a far coordinate times 16 leaves 32. Whole 3 with
  // fraction 8 gives 56 (3.5); -1 with 4 gives -12 (-0.75).
  return static_cast<FIX>(std::clamp<int64_t>(int64_t{whole} * 16 + (fraction & 15), INT32_MIN, INT32_MAX));
}

const ULONG kFormats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};

// Owns a bitmap and its lock. If either cannot be had, `so` stays null, which the caller must
// check before drawing.
struct Bitmap {
  HBITMAP handle = nullptr;
  SURFOBJ* so = nullptr;
  Bitmap(Input& in, ULONG format) {
    handle = EngCreateBitmap(SIZEL{1 + in.Byte() % 40, 1 + in.Byte() % 40}, 0, format, in.Byte() & 1 ? BMF_TOPDOWN : 0,
                             nullptr);
    if (handle != nullptr) so = EngLockSurface(reinterpret_cast<HSURF>(handle));
    if (so != nullptr) std::memset(so->pvBits, in.Byte(), so->cjBits);
  }
  ~Bitmap() {
    // The lock goes before the surface it holds.
    if (so != nullptr) EngUnlockSurface(so);
    if (handle != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(handle));
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (uint32_t n = 1; n <= 3; ++n) fuzztemp::WriteSeed("choices" + std::to_string(n), fuzztemp::ChoiceBytes(96 * n, n));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  Bitmap target(in, kFormats[in.Byte() % 6]), source(in, kFormats[in.Byte() % 6]), mask(in, BMF_1BPP);
  // Nothing but the three bitmaps exists yet, and their destructors clean up, so leaving here
  // leaks nothing.
  if (target.so == nullptr || source.so == nullptr || mask.so == nullptr) return 0;
  BRUSHOBJ* brushes[3] = {winplat::gdi::control::MakeSolidBrush(target.so, static_cast<COLORREF>(in.Int())),
                          winplat::gdi::control::MakeHatchBrush(target.so, in.Byte() % 6, in.Int(), in.Int()),
                          winplat::gdi::control::MakePatternBrush(target.so, reinterpret_cast<HSURF>(source.handle))};
  std::vector<RECTL> clipRects;
  for (int i = in.Byte() % 4; i > 0; --i) clipRects.push_back(in.Rect());
  CLIPOBJ* clip = clipRects.empty() ? nullptr : winplat::gdi::control::MakeClip(clipRects);
  // Each step takes 14 coordinates and two choice bytes, 30 to 72 bytes, before its call's own. A
  // step begun near the end finishes on zeros.
  for (int step = 0; step < 16 && !in.Done(); ++step) {
    RECTL rect = in.Rect(), from = in.Rect();
    POINTL at = in.Point(), maskAt = in.Point(), origin = in.Point();
    BRUSHOBJ* brush = brushes[in.Byte() % 3];
    switch (in.Byte() % 7) {
      case 0:
        EngBitBlt(target.so, source.so, in.Byte() & 1 ? mask.so : nullptr, clip, nullptr, &rect, &at, &maskAt, brush,
                  &origin, static_cast<ROP4>(in.Int()) & 0xFFFF);
        break;
      case 1: {
        // Run-length data straight from the input.
        std::vector<BYTE> rle(in.Byte());
        for (BYTE& b : rle) b = in.Byte();
        // A surface described by hand over `rle`, with no handle to release. Its size is chosen
        // apart from the data, so runs may end early or pass its edges.
        SURFOBJ encoded{};
        encoded.sizlBitmap = SIZEL{1 + in.Byte() % 64, 1 + in.Byte() % 64};
        encoded.iBitmapFormat = in.Byte() & 1 ? BMF_8RLE : BMF_4RLE;
        encoded.iType = STYPE_BITMAP;
        encoded.pvBits = rle.data();
        encoded.cjBits = static_cast<ULONG>(rle.size());
        EngCopyBits(target.so, &encoded, clip, nullptr, &rect, &at);
        break;
      }
      case 2:
        EngStretchBltROP(target.so, source.so, in.Byte() & 1 ? mask.so : nullptr, clip, nullptr, nullptr, &origin, &rect,
                         &from, &maskAt, 1 + in.Byte() % 4, brush, static_cast<DWORD>(in.Int()) & 0xFFFF);
        break;
      case 3: EngPaint(target.so, clip, brush, &origin, static_cast<MIX>(in.Int()) & 0xFFFF); break;
      case 4:
      case 5: {
        std::vector<winplat::gdi::control::SubPath> subPaths(1 + in.Byte() % 3);
        for (auto& sub : subPaths) {
          sub.beziers = (in.Byte() & 1) != 0;
          // Curves need a start and three points each: 1, 4 or 7 points. Lines get 1 to 6.
          for (int n = 1 + (sub.beziers ? 3 * (in.Byte() % 3) : in.Byte() % 6); n > 0; --n) {
            sub.points.push_back(POINTFIX{Fix(in.Coord(), in.Byte()), Fix(in.Coord(), in.Byte())});
          }
          sub.closed = (in.Byte() & 1) != 0;
        }
        PATHOBJ* path = winplat::gdi::control::MakePath(subPaths);
        if (in.Byte() & 1) {
          EngFillPath(target.so, path, clip, brush, &origin, static_cast<MIX>(in.Int()) & 0xFFFF, 1 + in.Byte() % 2);
        } else {
          FLOAT_LONG style[4];
          for (FLOAT_LONG& s : style) s.l = in.Int();
          LINEATTRS la{};
          la.fl = in.Byte() & 0x0F;
          // Joins and caps are defined for 0 to 2, so 3 tries an undefined one.
          la.iJoin = in.Byte() % 4;
          la.iEndCap = in.Byte() % 4;
          if (la.fl & LA_GEOMETRIC) {
            la.elWidth.e = static_cast<float>(in.Byte() % 32);
            // Geometric lines read the style as floats, so the integers read above are replaced by
            // lengths of 0 to 15.
            for (FLOAT_LONG& s : style) s.e = static_cast<float>(in.Byte() % 16);
          } else {
            la.elWidth.l = 1;
          }
          la.eMiterLimit = static_cast<float>(in.Byte() % 20);
          // At most 4, the number of entries in `style`.
          la.cstyle = in.Byte() % 5;
          la.pstyle = style;
          EngStrokePath(target.so, path, clip, nullptr, brush, &origin, &la, static_cast<MIX>(in.Int()) & 0xFFFF);
        }
        EngDeletePath(path);
        break;
      }
      default: EngEraseSurface(target.so, &rect, static_cast<ULONG>(in.Int())); break;
    }
  }
  if (clip != nullptr) EngDeleteClip(clip);
  // The pattern brush was made from `source`, so the brushes go before the bitmaps, which are
  // released on return.
  for (BRUSHOBJ* brush : brushes) winplat::gdi::control::DeleteBrush(brush);
  return 0;
}
