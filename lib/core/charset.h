#pragma once
// Character sets of GDI fonts by Windows code page.
#include <cstdint>

// The character set a code page has none of: text in it is taken as in no single character set.
inline constexpr uint8_t kOtherCharset = 255;

// The character set of a Windows code page: the single-byte and Far East code pages have their own;
// any other code page gives kOtherCharset.
uint8_t CodePageToCharset(uint32_t codePage);
