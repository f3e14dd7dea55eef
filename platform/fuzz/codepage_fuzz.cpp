// codepage_fuzz: conversions of arbitrary bytes and UTF-16 in every code page offered. They must never
// crash or write past a buffer, and the size a probe reports must be the size written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzztemp.h"
#include "winplat/winnls.h"

// The seeds: text in a few of the code pages (the first byte picks the page, the second the flags).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const struct {
    const char* name;
    uint8_t page;
    std::string text;
  } kSeeds[] = {{"ansi", 3, "Caf\xE9 \x80 na\xEFve"},
                {"japanese", 10, "\x93\xfa\x96\x7b\x8c\xea abc \x82\xa0"},
                {"korean", 12, "\xc7\xd1\xb1\xdb ok"},
                {"utf8", 15, "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80 \xED\xA0\x80"}};
  for (const auto& seed : kSeeds) {
    std::vector<uint8_t> bytes{seed.page, 1};
    bytes.insert(bytes.end(), seed.text.begin(), seed.text.end());
    fuzztemp::WriteSeed(seed.name, bytes);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const UINT kPages[] = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258,
                                932, 936,  949,  950,  1361, CP_UTF8, 437};
  if (size < 2) return 0;
  const UINT page = kPages[data[0] % std::size(kPages)];
  const DWORD flags = (data[1] & 1) ? MB_ERR_INVALID_CHARS : 0;
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  const int count = static_cast<int>(size - 2);
  if (count == 0) return 0;

  const int wideSize = MultiByteToWideChar(page, flags, bytes, count, nullptr, 0);
  if (wideSize > 0) {
    std::u16string wide(static_cast<size_t>(wideSize), u'\0');
    if (MultiByteToWideChar(page, flags, bytes, count, wide.data(), wideSize) != wideSize) abort();
    const int narrowSize = WideCharToMultiByte(page, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(narrowSize), '\0');
    if (narrowSize > 0 &&
        WideCharToMultiByte(page, 0, wide.data(), wideSize, narrow.data(), narrowSize, nullptr, nullptr) != narrowSize)
      abort();
  }
  // The same bytes read as UTF-16 text.
  std::u16string text(static_cast<size_t>(count) / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  if (!text.empty()) {
    const int n = WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0 && WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                                     nullptr) != n)
      abort();
  }
  return 0;
}
