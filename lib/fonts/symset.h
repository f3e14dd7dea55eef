#pragma once
// Symbol-set codes: the small integers that name the encoding of a text run.
#include <cstdint>

namespace symset {
constexpr int32_t kGlyphIndex = 1;   // glyph indices; no code page converts them
constexpr int32_t kCompactCode = 2;  // the compact codes of a downloaded font (see GFontCodeRemapper)
constexpr int32_t kSymbol = 3;
constexpr int32_t kUnicode = 16;
}  // namespace symset

// 3 to 12, 14, 15 and 24 to 52.
constexpr bool IsSingleByteSymbolSet(int32_t set) {
  return (set >= 3 && set <= 12) || set == 14 || set == 15 || (set >= 24 && set <= 52);
}
// 17 to 23, the Far East code pages.
constexpr bool IsDoubleByteSymbolSet(int32_t set) { return set >= 17 && set <= 23; }

// The PCL symbol-set value of a symbol-set code (number x 32 + letter - 64: 621 for 19M, 18540 for 579L);
// 0 for a code without one.
constexpr uint16_t PclSymbolSetValue(int32_t set) {
  struct Entry {
    int32_t set;
    uint16_t value;
  };
  constexpr Entry kTable[] = {{1, 1},     {2, 2},     {3, 621},   {4, 629},    {5, 293},    {6, 180},
                              {7, 295},   {8, 296},   {9, 310},   {12, 620},   {14, 306},   {15, 628},
                              {16, 590},  {17, 619},  {18, 579},  {19, 643},   {20, 616},   {21, 616},
                              {22, 584},  {23, 596},  {53, 18540}, {54, 18604}, {55, 460}};
  for (const Entry& e : kTable) {
    if (e.set == set) return e.value;
  }
  return 0;
}
