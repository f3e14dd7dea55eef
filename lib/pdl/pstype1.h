#pragma once
// Type 1 pieces of the PostScript font download: the charstring of a TrueType glyph outline, the number
// encoding and the encryption of charstrings and eexec sections.
#include <cstdint>
#include <span>
#include <vector>

class MTrueTypeFileFont;

namespace pstype1 {

constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharstringKey = 4330;
// The four bytes every encrypted section starts with.
constexpr uint8_t kLeadBytes[4] = {71, 36, 181, 202};

// Encrypts the bytes in place with the key.
void Encrypt(std::span<uint8_t> bytes, uint16_t key);
// Appends the number in the charstring encoding.
void AppendNumber(std::vector<uint8_t>& out, int32_t value);

// A point of a TrueType contour.
struct GOutlinePoint {
  int32_t x = 0;
  int32_t y = 0;
  bool on_curve = true;
};
using GContour = std::vector<GOutlinePoint>;

// The contours of a glyph from its glyf data, components placed by their offsets and scales; false when
// the data is malformed or a composite refers back to itself.
bool GlyphContours(MTrueTypeFileFont& file, uint16_t glyph, std::vector<GContour>& contours);

// The unencrypted charstring (lead bytes, sbw, the contours, endchar) of the contours.
std::vector<uint8_t> Charstring(const std::vector<GContour>& contours, int32_t side_bearing, int32_t advance);

}  // namespace pstype1
