#pragma once
// Internal: the conversion table of one code page, shared by the code-page calls and the C runtime's
// character classification.
#include <array>
#include <vector>

#include "winplat/types.h"

namespace winplat::detail {

struct CodePageTable {
  UINT codePage = 0;
  bool doubleByte = false;
  std::array<bool, 256> lead{};            // lead bytes of a double-byte page
  std::array<char16_t, 256> single{};      // character of each single byte
  std::array<bool, 256> singleValid{};     // false: the byte is not a character of the page
  std::vector<char16_t> pairs;             // doubleByte: character of lead << 8 | trail, 0 = invalid
  std::vector<uint16_t> reverse;           // bytes of each UTF-16 unit: byte, or lead << 8 | trail
  std::vector<uint8_t> reverseLength;      // 0 = the page has no bytes for the unit
  char16_t unicodeDefault = u'?';          // what an invalid byte sequence becomes
  std::array<uint16_t, 256> ctype{};       // the C runtime's classification of each byte
};

// The table of a code page (CP_ACP and CP_OEMCP resolved by the caller), built on first use; null
// for UTF-8 and for pages that are not offered. Tables are never freed.
const CodePageTable* FindCodePage(UINT codePage);
// The classification of the "C" locale.
const std::array<uint16_t, 256>& CLocaleCType();

}  // namespace winplat::detail
