#pragma once
// The realized brush: the record the driver keeps in the engine's brush for a hatch or pattern brush
// (its kind, the translation's colours and, for a pattern, a copy of its pixels), and the raster paint
// made from it whenever the brush is used.
#include <cstddef>
#include <cstdint>

#include "winplat/winddi.h"

class GRasterPaint;

namespace rbrush {
// The record's signature, first and in its last four bytes.
constexpr uint32_t kSignature = 0x4446484D;
// Bytes of the record beyond its palette and pattern: the header, free space and the end signature.
constexpr uint32_t kOverhead = 31;
// The kind of a pattern brush; kinds below it are hatch styles.
constexpr uint16_t kPatternKind = 6;
// Field offsets.
constexpr size_t kSizeAt = 4;
constexpr size_t kPaletteCountAt = 8;
constexpr size_t kKindAt = 10;
constexpr size_t kBitsPerPixelAt = 12;
constexpr size_t kHeightAt = 14;
constexpr size_t kWidthAt = 16;
constexpr size_t kPatternSizeAt = 18;
constexpr size_t kBottomUpAt = 20;
constexpr size_t kPaletteAt = 24;
}  // namespace rbrush

// Bits per pixel of an uncompressed bitmap format, 0 for any other format.
uint16_t BitsOfFormat(ULONG format);

// Allocates the record in the engine's brush and fills it: a hatch brush (hatch below HS_DDI_MAX) keeps its
// style and colours, a pattern brush also its pattern's format and pixels. FALSE when the engine gives no
// memory or a pattern brush has no pattern.
BOOL WriteRealizedBrush(BRUSHOBJ* brush, SURFOBJ* pattern, XLATEOBJ* translation, ULONG hatch);

// The raster paint of a realized brush (a new object owned by the caller), or none for a record that is
// not sound or a pattern that makes no bitmap. A pattern paint owns a copy of the pixels; a hatch paint is
// the 8 x 8 hatch pattern of its style in its two colours.
GRasterPaint* MakeRasterPaint(const void* record);
