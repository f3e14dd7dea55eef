#pragma once
// UTF-8 <-> UTF-16 helpers used by the platform and the host.
#include <string>
#include <string_view>

#include "winplat/types.h"

namespace winplat {

// Converts UTF-8 to UTF-16. Malformed sequences become U+FFFD.
WINPLAT_API std::u16string Utf8ToUtf16(std::string_view text);
// Converts UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
WINPLAT_API std::string Utf16ToUtf8(std::u16string_view text);
// Length of a null-terminated UTF-16 string.
WINPLAT_API size_t WideLength(const char16_t* text);

}  // namespace winplat
