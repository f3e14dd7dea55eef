/*
 * Converts text between wide characters and the code pages of symbol-set types. The methods that
 * take a type look it up with SymbolSetToCodePage, answer 0 when it has no page, and otherwise
 * leave the conversion to the engine. The engine wants wide text measured in bytes, so counts are
 * doubled on the way, and CountFits bounds them first where the caller gives the count.
 */
#include "cpservnt.h"

#include <limits>

#include "winplat/winddi.h"

namespace {

struct SymbolSetCodePage {
  int type;
  UINT codePage;
};
// Types 18 and 19 share page 936, and 20 and 21 share 949, so a page does not lead back to one
// type.
constexpr SymbolSetCodePage kCodePages[] = {
    {4, 1252}, {5, 1250}, {6, 1254},  {7, 1253},  {8, 1255},  {9, 1256},  {12, 1257}, {14, 1251},
    {15, 874}, {17, 932}, {18, 936},  {19, 936},  {20, 949},  {21, 949},  {22, 1361}, {23, 950},
};

// Counts that the byte sizes of a conversion can be computed for.
bool CountFits(int count) { return count >= 0 && count <= (std::numeric_limits<int>::max() - 1) / 2; }

}  // namespace

UINT SymbolSetToCodePage(int symbolSetType) {
  for (const auto& entry : kCodePages) {
    if (entry.type == symbolSetType) return entry.codePage;
  }
  return 0;
}

GCodePageServiceNT::~GCodePageServiceNT() = default;

char16_t GCodePageServiceNT::CharToWide(uint8_t c, int symbolSetType) {
  const UINT codePage = SymbolSetToCodePage(symbolSetType);
  if (codePage == 0) return 0;
  char byte = static_cast<char>(c);
  // Stays 0 when the engine writes nothing.
  char16_t wide = 0;
  EngMultiByteToWideChar(codePage, &wide, 2, &byte, 1);
  return wide;
}

int GCodePageServiceNT::AnsiToWide(const char* source, char16_t* destination, int byteCount) {
  if (!CountFits(byteCount) || byteCount == 0) return 0;
  ULONG written = 0;
  EngMultiByteToUnicodeN(destination, static_cast<ULONG>(2 * byteCount), &written, const_cast<char*>(source),
                         static_cast<ULONG>(byteCount));
  // The engine reports bytes: 10 bytes are 5 characters.
  return static_cast<int>(written / 2);
}

int GCodePageServiceNT::MultiByteToWide(const char* source, char16_t* destination, int symbolSetType, int byteCount) {
  const UINT codePage = SymbolSetToCodePage(symbolSetType);
  if (codePage == 0 || !CountFits(byteCount)) return 0;
  return EngMultiByteToWideChar(codePage, destination, 2 * byteCount, const_cast<char*>(source), byteCount);
}

uint16_t GCodePageServiceNT::WideToChar(char16_t c, int symbolSetType) {
  const UINT codePage = SymbolSetToCodePage(symbolSetType);
  if (codePage == 0) return 0;
  char bytes[2] = {0, 0};
  const INT written = EngWideCharToMultiByte(codePage, &c, 2, bytes, 2);
  if (written == 1) return static_cast<uint8_t>(bytes[0]);
  // The casts to uint8_t stop a byte from 0x80 up being sign-extended: 0x88 and 0x9F give 0x889F.
  if (written == 2) return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) << 8 | static_cast<uint8_t>(bytes[1]));
  return 0;
}

int GCodePageServiceNT::WideToMultiByte(const char16_t* source, char* destination, int symbolSetType, int charCount) {
  const UINT codePage = SymbolSetToCodePage(symbolSetType);
  if (codePage == 0 || !CountFits(charCount)) return 0;
  return EngWideCharToMultiByte(codePage, const_cast<char16_t*>(source), 2 * charCount, destination, 2 * charCount);
}
