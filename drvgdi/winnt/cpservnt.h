#pragma once
// GCodePageServiceNT: the code-page service of the graphics library. Each symbol-set type that has a
// Windows code page converts through the engine's code-page calls; a type without one answers 0.
#include <cstdint>

#include "core/unicode.h"
#include "winplat/types.h"

// The Windows code page of a symbol-set type, or 0 when it has none.
UINT SymbolSetToCodePage(int symbolSetType);

class GCodePageServiceNT final : public GCodePageService {
 public:
  GCodePageServiceNT() = default;
  ~GCodePageServiceNT() override;

  // The one byte converted in the type's code page.
  char16_t CharToWide(uint8_t c, int symbolSetType) override;
  // `byteCount` bytes of the system's ANSI code page; answers the wide characters written.
  int AnsiToWide(const char* source, char16_t* destination, int byteCount) override;
  // `byteCount` bytes of the type's code page into `destination`, which holds at least byteCount
  // characters; answers the bytes written (-1 when they do not convert), 0 for a type without a page.
  int MultiByteToWide(const char* source, char16_t* destination, int symbolSetType, int byteCount) override;
  // One byte: that byte; two: the lead byte high and the trail byte low; otherwise 0.
  uint16_t WideToChar(char16_t c, int symbolSetType) override;
  // `charCount` characters into `destination`, which holds at least 2 x charCount bytes; answers the
  // bytes written (-1 when they do not convert), 0 for a type without a page.
  int WideToMultiByte(const char16_t* source, char* destination, int symbolSetType, int charCount) override;
};
