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
