#pragma once
// Internal: the engine's own raster code, used by the Eng* fall-backs and by memory DCs. Everything is
// whole pixels in the target's format; raster operations work on pixel bits (palette indices on indexed
// surfaces). No antialiasing and nothing random: the same calls give the same pixels.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine.h"

namespace wingdi {

// A bitmap's pixels as the raster code reads them.
struct Bits {
  BYTE* scan0 = nullptr;
  intptr_t delta = 0;
  LONG cx = 0, cy = 0;
  ULONG format = 0;
  BYTE* Row(LONG y) const { return scan0 + delta * y; }
};
ULONG FormatBits(ULONG format);  // bits per pixel, 0 for a format without plain pixels
// The pixels of a bitmap surface; nullopt for a device surface or a format without plain pixels.
std::optional<Bits> BitsOf(const SURFOBJ* so);
ULONG GetPixel(const BYTE* row, ULONG format, LONG x);
void SetPixel(BYTE* row, ULONG format, LONG x, ULONG value);

// Source pixel values to target pixel values.
class ColorMap {
 public:
  ColorMap() = default;  // identity
  static ColorMap FromPalettes(const Palette& from, const Palette& to);
  // Through a translation: the engine's own records by their palettes, others by their public fields.
  static ColorMap FromXlate(XLATEOBJ* xo);
  // To a one-bit target: the background colour becomes 1 and every other colour 0.
  static ColorMap ToMono(const Palette& from, Rgb background);
  ULONG operator()(ULONG value) const;
  bool Identity() const { return mode_ == Mode::Identity; }

 private:
  enum class Mode { Identity, Table, Direct, Mono, Xlate } mode_ = Mode::Identity;
  std::vector<ULONG> table_;
  Palette from_, to_;
  Rgb background_{};
  XLATEOBJ* xo_ = nullptr;
  mutable std::unordered_map<ULONG, ULONG> cache_;
};

// A brush as the raster code paints it: pixel values of the target over a w x h tile at an origin, and
// the brush's own mask (1 for a hatch's lines, 1 everywhere for others).
struct BrushTile {
  LONG w = 1, h = 1;
  std::vector<ULONG> pixels{0};
  std::vector<BYTE> foreground{1};
  POINTL origin{0, 0};
  bool solid = true;
};
// The tile of a brush for a target; nullopt for an unknown brush.
std::optional<BrushTile> TileOfBrush(BRUSHOBJ* brush, const SURFOBJ* target, const POINTL* origin);
// Defined with the brushes: the pattern bitmap and hatch style of a realizable brush (false when unknown).
bool BrushPatternLocked(const BRUSHOBJ* brush, std::shared_ptr<Surface>& pattern, ULONG& hatch);
// The 8 rows of an HS_ hatch, most significant bit leftmost; 0 bits are the hatch (entry 0).
void HatchRows(ULONG style, BYTE rows[8]);

// One raster operation over a rectangle of the target, cut to the clip rectangles, the target and the
// source, mask and area bitmaps. The area (a one-bit coverage) limits what changes.
struct Blt {
  Bits target;
  RECTL rect{};  // ordered, target pixels
  const Bits* source = nullptr;
  POINTL sourceAt{0, 0};  // the source pixel of rect's top left
  const ColorMap* map = nullptr;
  const Bits* mask = nullptr;
  POINTL maskAt{0, 0};
  const BrushTile* brush = nullptr;
  const Bits* area = nullptr;
  POINTL areaOrigin{0, 0};  // target pixel of the area's (0, 0)
  const std::vector<RECTL>* clip = nullptr;  // null: no clip
  ROP4 rop4 = 0xCCCC;
};
void RunBlt(const Blt& blt);

// The clip rectangles of a CLIPOBJ (null or DC_TRIVIAL: nullopt, no clip).
std::optional<std::vector<RECTL>> ClipRectsOf(CLIPOBJ* clip);
bool RopUsesSource(ROP4 rop4);
bool RopUsesPattern(ROP4 rop4);
BYTE Rop3OfRop2Mix(ULONG rop2);
ROP4 Rop4OfMix(MIX mix);

// A one-bit coverage bitmap of its own over a window of the target.
struct Coverage {
  RECTL window{};
  LONG stride = 0;
  std::vector<BYTE> data;
  Bits AsBits() { return Bits{data.data(), stride, window.right - window.left, window.bottom - window.top, BMF_1BPP}; }
  void Set(LONG x, LONG y) {
    if (x < window.left || x >= window.right || y < window.top || y >= window.bottom) return;
    const LONG cx = x - window.left;
    data[size_t(y - window.top) * size_t(stride) + size_t(cx >> 3)] |= static_cast<BYTE>(0x80 >> (cx & 7));
  }
};
Coverage MakeCoverage(const RECTL& window);

// RLE8 or RLE4 data decoded into an 8-bit bitmap (bottom-up rows as the data counts them); runs and
// deltas past the bitmap are dropped.
void DecodeRleTo8(const BYTE* data, size_t size, bool four, const Bits& out);

// Halftoning: the 16 x 16 ordered dither's threshold at a pixel (of a colour's Luminance).
bool DitherLight(BYTE luminance, LONG x, LONG y);

// A stretch of `from` onto `to` (either may be inverted: a flip) in a stretch mode, then the ROP4 with
// the brush and the mask (in source pixels).
BOOL StretchBits(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, POINTL* htOrigin,
                 const RECTL& to, const RECTL& from, POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, ROP4 rop4);

// The engine's fills and strokes (fill.cpp), on any bitmap surface.
bool FillPathBits(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin, MIX mix, FLONG mode);

}  // namespace wingdi
