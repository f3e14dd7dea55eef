#pragma once
// The encodings the PostScript back-end gives printer-resident fonts: a text's symbol set maps to an
// encoding number, the number to one of the six entries of the standard procedure set's `mappings`
// array, and each entry has the PostScript text that fills it with 256 glyph names.
#include <cstdint>
#include <string>

namespace psencoding {

// The entries of `mappings`; the digit ends the name of a re-encoded copy of a resident font.
constexpr int32_t kWestern = 0;
constexpr int32_t kCentralEuropean = 1;
constexpr int32_t kTurkish = 2;
constexpr int32_t kBaltic = 3;
constexpr int32_t kSymbol = 4;
constexpr int32_t kOwnEncoding = 5;

// The encoding number of a symbol set (0 for a set without one).
int32_t NumberOf(int32_t symbol_set);
// The `mappings` entry of a symbol set: by its encoding number, the font's own encoding for the sets
// 53 to 55, Western for every other.
int32_t MappingOf(int32_t symbol_set);
// The PostScript that fills the entry: "mappings N [/name ... ] put " with the 256 glyph names of its
// code page; the symbol font's own encoding for the symbol entry and an empty array (keep the font's
// encoding) for the last.
std::string VectorText(int32_t mapping);

}  // namespace psencoding
