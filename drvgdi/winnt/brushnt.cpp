/*
 * Turns a hatch or pattern brush into one self-contained byte record inside the engine's brush,
 * and turns that record back into a raster paint. WriteRealizedBrush lays out a 24-byte header,
 * the colours at 4 bytes each, the pattern's pixels and an end signature; MakeRasterPaint reads
 * the same offsets back. The two share no state but the record, so a change of an offset, a field
 * width or the overhead has to be made on both sides.
 */
#include "brushnt.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/color.h"
#include "graphics/palette.h"
#include "graphics/rpaint.h"

namespace {

// Copies bytes because a field need not be aligned: a record of 71 bytes has its end signature at
// offset 67. T sets the width written, so callers name it.
template <typename T>
void Put(uint8_t* record, size_t at, T value) {
  std::memcpy(record + at, &value, sizeof value);
}

template <typename T>
T Get(const uint8_t* record, size_t at) {
  T value;
  std::memcpy(&value, record + at, sizeof value);
  return value;
}

// A device colour of the device's palette: red in bits 16-23, green 8-15, blue 0-7.
GRGBColor ColorOf(uint32_t value) {
  // The top byte is dropped and the colour is opaque: 0x00FF8000 gives red 255, green 128, blue 0.
  return GRGBColor(static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value),
                   255);
}

// The hatch pattern's style for a brush's hatch kind (the cross and the diagonal cross swap places).
int32_t HatchStyle(uint16_t kind) {
  switch (kind) {
    case HS_VERTICAL: return GHatchPattern::kVertical;
    case HS_FDIAGONAL: return GHatchPattern::kFallingDiagonal;
    case HS_BDIAGONAL: return GHatchPattern::kRisingDiagonal;
    case HS_CROSS: return 5;  // the cross
    case HS_DIAGCROSS: return GHatchPattern::kDiagonalCross;
    // HS_HORIZONTAL lands here, as does a kind that no case names.
    default: return GHatchPattern::kHorizontal;
  }
}

}  // namespace

uint16_t BitsOfFormat(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

BOOL WriteRealizedBrush(BRUSHOBJ* brush, SURFOBJ* pattern, XLATEOBJ* translation, ULONG hatch) {
  const bool isHatch = hatch < HS_DDI_MAX;
  // A pattern of zero bytes may come without pixels; a missing pointer with a non-zero length may
  // not.
  if (!isHatch && (pattern == nullptr || (pattern->pvBits == nullptr && pattern->cjBits != 0))) return FALSE;
  // The translation's colours: its vector, or the engine's vector when it has entries but none of its own.
  const ULONG* palette = nullptr;
  ULONG count = 0;
  if (translation != nullptr && translation->cEntries != 0) {
    palette = translation->pulXlate != nullptr ? translation->pulXlate : XLATEOBJ_piVector(translation);
    // The count stays 0 without a vector, so the loop that copies the colours does not touch a
    // null pointer.
    if (palette != nullptr) count = translation->cEntries;
  }
  const uint64_t patternBytes = pattern != nullptr ? pattern->cjBits : 0;
  // Summed in 64 bits so that it cannot wrap before the limit check. A pattern of 32 bytes with 2
  // colours takes 32 + 8 + 31 = 71 bytes: pixels at 32 to 63, then 3 unused bytes, then the
  // signature.
  const uint64_t size = patternBytes + 4 * uint64_t{count} + rbrush::kOverhead;
  if (count > 0xFFFF || size > 0xFFFFFFFFu) return FALSE;
  auto* record = static_cast<uint8_t*>(BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(size)));
  if (record == nullptr) return FALSE;
  // A hatch record leaves the pattern fields unwritten, so they read as 0.
  std::memset(record, 0, static_cast<size_t>(size));
  Put<uint32_t>(record, 0, rbrush::kSignature);
  Put<uint32_t>(record, rbrush::kSizeAt, static_cast<uint32_t>(size));
  Put<uint32_t>(record, static_cast<size_t>(size) - 4, rbrush::kSignature);
  Put<uint16_t>(record, rbrush::kPaletteCountAt, static_cast<uint16_t>(count));
  for (ULONG i = 0; i < count; ++i) Put<uint32_t>(record, rbrush::kPaletteAt + 4 * size_t{i}, palette[i]);
  if (isHatch) {
    Put<uint16_t>(record, rbrush::kKindAt, static_cast<uint16_t>(hatch));
    Put<uint16_t>(record, rbrush::kBitsPerPixelAt, 1);
    return TRUE;
  }
  Put<uint16_t>(record, rbrush::kKindAt, rbrush::kPatternKind);
  Put<uint16_t>(record, rbrush::kBitsPerPixelAt, BitsOfFormat(pattern->iBitmapFormat));
  Put<uint16_t>(record, rbrush::kHeightAt, static_cast<uint16_t>(pattern->sizlBitmap.cy));
  Put<uint16_t>(record, rbrush::kWidthAt, static_cast<uint16_t>(pattern->sizlBitmap.cx));
  Put<uint16_t>(record, rbrush::kPatternSizeAt, static_cast<uint16_t>(pattern->cjBits));
  Put<uint32_t>(record, rbrush::kBottomUpAt, (pattern->fjBitmap & BMF_TOPDOWN) != 0 ? 0u : 1u);
  if (patternBytes != 0) {
    std::memcpy(record + rbrush::kPaletteAt + 4 * size_t{count}, pattern->pvBits, static_cast<size_t>(patternBytes));
  }
  return TRUE;
}

GRasterPaint* MakeRasterPaint(const void* raw) {
  if (raw == nullptr) return nullptr;
  const auto* record = static_cast<const uint8_t*>(raw);
  if (Get<uint32_t>(record, 0) != rbrush::kSignature) return nullptr;
  const uint32_t size = Get<uint32_t>(record, rbrush::kSizeAt);
  const uint16_t count = Get<uint16_t>(record, rbrush::kPaletteCountAt);
  // Proves that the palette lies inside the record, and keeps the subtraction that gives the
  // pattern's size from going below zero.
  if (size < rbrush::kOverhead + 4 * uint32_t{count}) return nullptr;
  std::vector<GRGBColor> colors;
  colors.reserve(count);
  for (uint16_t i = 0; i < count; ++i) colors.push_back(ColorOf(Get<uint32_t>(record, rbrush::kPaletteAt + 4 * size_t{i})));
  const uint16_t kind = Get<uint16_t>(record, rbrush::kKindAt);
  try {
    if (kind != rbrush::kPatternKind) {
      const GRGBColor white(255, 255, 255, 255);
      // Colour 0 draws the lines and colour 1 the ground; a missing one becomes black or white.
      const GRGBColor hatch = count > 0 ? colors[0] : GRGBColor(0, 0, 0, 255);
      const GRGBColor background = count > 1 ? colors[1] : white;
      GHatchPattern pattern(HatchStyle(kind), hatch, background);
      if (pattern.IsNull()) return nullptr;
      return new GRasterPaint(pattern, 1, 0);
    }
    // The pattern's size is what the record holds beyond its palette: the 16-bit field would wrap.
    const uint32_t patternSize = size - rbrush::kOverhead - 4 * uint32_t{count};
    GBitmapDescription d;
    d.owns = 0;  // the record belongs to the engine: the bitmap copies the pixels below
    d.pixels = record + rbrush::kPaletteAt + 4 * size_t{count};
    d.data_size = patternSize;
    d.alignment = 4;
    d.right = static_cast<int16_t>(Get<uint16_t>(record, rbrush::kWidthAt));
    d.bottom = static_cast<int16_t>(Get<uint16_t>(record, rbrush::kHeightAt));
    d.bits_per_pixel = static_cast<uint8_t>(Get<uint16_t>(record, rbrush::kBitsPerPixelAt));
    d.bottom_up = Get<uint32_t>(record, rbrush::kBottomUpAt) != 0 ? 1 : 0;
    if (!colors.empty()) {
      std::vector<const GColor*> list;
      for (const GRGBColor& c : colors) list.push_back(&c);
      d.palette = new GPaletteTable(list);
    }
    GBitmap bitmap(d);
    if (bitmap.IsNull()) return nullptr;
    // Up to here the pixels are still the record's; copying them before the paint is made keeps
    // the paint independent of the engine's brush.
    bitmap.MakeOwned();
    return new GRasterPaint(bitmap, 0, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
