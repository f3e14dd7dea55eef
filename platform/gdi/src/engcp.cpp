// The engine's code-page calls, over the platform's code pages.
#include "winplat/winddi.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "winplat/winnls.h"

namespace {

// UTF-16 of `bytes` bytes of the code page, or false when they do not convert.
bool ToWide(UINT codePage, const char* source, int bytes, std::vector<char16_t>& out) {
  // Two passes: the first call, given no buffer, returns the units needed, and the second fills a
  // buffer of exactly that size.
  out.clear();
  // Zero bytes succeed with an empty result. Zero and negative counts must not reach
  // MultiByteToWideChar, which fails on 0 and takes -1 as a null-terminated source.
  if (bytes <= 0) return bytes == 0;
  const int needed = MultiByteToWideChar(codePage, 0, source, bytes, nullptr, 0);
  if (needed <= 0) return false;
  out.resize(static_cast<size_t>(needed));
  return MultiByteToWideChar(codePage, 0, source, bytes, out.data(), needed) == needed;
}

// The counterpart of ToWide, with the source counted in UTF-16 units, not bytes; zero units
// succeed, a negative count fails.
bool FromWide(UINT codePage, const char16_t* source, int units, std::vector<char>& out) {
  out.clear();
  if (units <= 0) return units == 0;
  const int needed = WideCharToMultiByte(codePage, 0, source, units, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  out.resize(static_cast<size_t>(needed));
  return WideCharToMultiByte(codePage, 0, source, units, out.data(), needed, nullptr, nullptr) == needed;
}

// Converts into the caller's buffer, keeping what fits; the bytes written, or -1.
INT MultiToWideBytes(UINT codePage, char16_t* wide, INT wideBytes, const char* multi, INT multiBytes) {
  std::vector<char16_t> units;
  // Null pointers pass only with a zero count; the test of multi must precede ToWide, which would
  // read from it.
  if (wideBytes < 0 || (wide == nullptr && wideBytes != 0) || (multi == nullptr && multiBytes != 0) ||
      !ToWide(codePage, multi, multiBytes, units)) {
    return -1;
  }
  // An odd byte count rounds down to whole units: five units into 7 bytes keep three, and 6 is
  // returned.
  const size_t take = std::min(units.size(), static_cast<size_t>(wideBytes) / 2);
  if (take != 0) std::memcpy(wide, units.data(), take * 2);
  return static_cast<INT>(take * 2);
}

INT WideToMultiBytes(UINT codePage, const char16_t* wide, INT wideBytes, char* multi, INT multiBytes) {
  std::vector<char> bytes;
  // wideBytes is halved to units, so a null source passes with 0 or 1 bytes, both of which mean no
  // units.
  if (multiBytes < 0 || (multi == nullptr && multiBytes != 0) || (wide == nullptr && wideBytes > 1) ||
      !FromWide(codePage, wide, wideBytes / 2, bytes)) {
    return -1;
  }
  const size_t take = std::min(bytes.size(), static_cast<size_t>(multiBytes));
  if (take != 0) std::memcpy(multi, bytes.data(), take);
  return static_cast<INT>(take);
}

}  // namespace

// Both sizes are in bytes, unlike MultiByteToWideChar, which counts its output in wide characters.
INT EngMultiByteToWideChar(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString,
                           INT BytesInMultiByteString) {
  return MultiToWideBytes(CodePage, WideCharString, BytesInWideCharString, MultiByteString, BytesInMultiByteString);
}

INT EngWideCharToMultiByte(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString,
                           INT BytesInMultiByteString) {
  return WideToMultiBytes(CodePage, WideCharString, BytesInWideCharString, MultiByteString, BytesInMultiByteString);
}

void EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString, ULONG* BytesInUnicodeString,
                            CHAR* MultiByteString, ULONG BytesInMultiByteString) {
  // The clamp keeps a ULONG above the INT range from turning negative and being refused;
  // 0x7FFFFFFE is also even, so it holds whole UTF-16 units.
  const INT written = MultiToWideBytes(GetACP(), UnicodeString, static_cast<INT>(std::min<ULONG>(MaxBytesInUnicodeString, 0x7FFFFFFE)),
                                       MultiByteString, static_cast<INT>(std::min<ULONG>(BytesInMultiByteString, 0x7FFFFFFE)));
  // There is no return value, so a failure shows only as zero bytes, like empty input.
  if (BytesInUnicodeString != nullptr) *BytesInUnicodeString = written < 0 ? 0 : static_cast<ULONG>(written);
}

void EngUnicodeToMultiByteN(CHAR* MultiByteString, ULONG MaxBytesInMultiByteString, ULONG* BytesInMultiByteString,
                            WCHAR* UnicodeString, ULONG BytesInUnicodeString) {
  // The source goes first here and the destination last, the reverse of this function's own
  // parameters, so each size must stay with its buffer.
  const INT written = WideToMultiBytes(GetACP(), UnicodeString, static_cast<INT>(std::min<ULONG>(BytesInUnicodeString, 0x7FFFFFFE)),
                                       MultiByteString, static_cast<INT>(std::min<ULONG>(MaxBytesInMultiByteString, 0x7FFFFFFE)));
  if (BytesInMultiByteString != nullptr) *BytesInMultiByteString = written < 0 ? 0 : static_cast<ULONG>(written);
}

void EngGetCurrentCodePage(USHORT* OemCodePage, USHORT* AnsiCodePage) {
  // Either pointer may be null when the caller wants just one.
  if (OemCodePage != nullptr) *OemCodePage = static_cast<USHORT>(GetOEMCP());
  if (AnsiCodePage != nullptr) *AnsiCodePage = static_cast<USHORT>(GetACP());
}
