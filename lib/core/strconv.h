#pragma once
// Conversions between wide (UTF-16) and narrow text used throughout the driver. Narrow text is in the
// multibyte encoding of this library's runtime locale (the "C" locale or the ANSI code page).
#include <string>
#include <string_view>

// The character that stands for one the narrow encoding lacks.
inline constexpr char kUnconvertedMark = '?';

// Text that does not convert gives an empty result.
std::u16string NarrowToWide(std::string_view text);
// Text of characters up to 127 becomes their low bytes; other text goes through the locale's
// multibyte rules, character by character (a surrogate pair counts as one): a character the encoding
// lacks becomes kUnconvertedMark and the rest of the text converts all the same.
std::string WideToNarrow(std::u16string_view text);
// The same, into a result of the caller's.
void NarrowToWide(std::string_view text, std::u16string& out);
// True when every character converted.
bool WideToNarrow(std::u16string_view text, std::string& out);
// The characters of the text that the narrow encoding lacks, in their order, each once.
std::u16string UnconvertibleCharacters(std::u16string_view text);
