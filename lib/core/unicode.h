#pragma once
// The code-page service: converts characters between the code pages of printer symbol sets and Unicode.
// The graphics library provides one; the user-interface library has none.
#include <cstdint>

class GCodePageService {
 public:
  GCodePageService() = default;
  GCodePageService(const GCodePageService&) = delete;
  GCodePageService& operator=(const GCodePageService&) = delete;
  virtual ~GCodePageService();
  // The Unicode character of a byte in the symbol-set type's code page.
  virtual char16_t CharToWide(uint8_t c, int symbolSetType) = 0;
  // Converts with the system's ANSI code page; answers the wide characters written.
  virtual int AnsiToWide(const char* source, char16_t* destination, int byteCount) = 0;
  // Converts with the type's code page; 0 when the type has none.
  virtual int MultiByteToWide(const char* source, char16_t* destination, int symbolSetType, int byteCount) = 0;
  // A single-byte result as its byte, a double-byte one with the lead byte high; 0 when it does not convert.
  virtual uint16_t WideToChar(char16_t c, int symbolSetType) = 0;
  // Converts with the type's code page into at most twice the count in bytes; 0 when the type has none.
  virtual int WideToMultiByte(const char16_t* source, char* destination, int symbolSetType, int charCount) = 0;
};

// The library's code-page service, made by the OS services on the first call that gets one; none when
// the OS services make none (asked again on the next call).
GCodePageService* GetCodePageService();
// Deletes the service made so far (at unload), so that the next call asks the OS services again.
void ReleaseCodePageService();
