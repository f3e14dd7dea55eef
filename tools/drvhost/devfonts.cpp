#include "devfonts.h"

#include <fstream>

#include "printer/msfonts.h"
#include "runtime/drvctx.h"

namespace drvhost {
namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// The list value of the file: a new file replaces a stored list of a smaller value.
constexpr uint32_t kListValue = 1;
// Entry fields: regular weight, upright, modern family (spacing class 3), scalable (technology code 2),
// symbol sets Latin (file code 101) and Unicode (207).
constexpr uint16_t kWeight = 400;
constexpr uint8_t kFlags = 0x30;
constexpr uint8_t kTechnology = 2;
constexpr uint16_t kSymbolSetCodes[] = {101, 207};

}  // namespace

const std::vector<ResidentFont>& ResidentFonts() {
  static const std::vector<ResidentFont> fonts = {
      {"Courier New", "Courier         "},
      {"Letter Gothic", "\x1b(19U\x1b(s0p#PITCHh#HEIGHTv0s0b4102T"},
  };
  return fonts;
}

std::vector<uint8_t> ResidentFontListFile() {
  const std::vector<ResidentFont>& fonts = ResidentFonts();
  const size_t headerLength = 32 + 4 * fonts.size();
  std::vector<uint8_t> b(headerLength);
  Put32(b, 4, static_cast<uint32_t>(headerLength));
  Put32(b, 8, kListValue);
  Put32(b, 28, static_cast<uint32_t>(fonts.size()));
  constexpr size_t kCodes = std::size(kSymbolSetCodes);
  for (size_t i = 0; i < fonts.size(); ++i) {
    const ResidentFont& font = fonts[i];
    const size_t at = b.size();
    Put32(b, 32 + 4 * i, static_cast<uint32_t>(at));
    const size_t record = 28 + 2 * (kCodes - 1);
    b.resize(at + record);
    Put16(b, at + 4, static_cast<uint32_t>(font.typefaceName.size()));
    Put32(b, at + 6, static_cast<uint32_t>(record));
    Put16(b, at + 10, static_cast<uint32_t>(font.selection.size()));
    Put32(b, at + 12, static_cast<uint32_t>(record + font.typefaceName.size()));
    Put16(b, at + 16, kWeight);
    b[at + 20] = kFlags;
    b[at + 21] = kTechnology;
    Put16(b, at + 24, kCodes);
    Put16(b, at + 26, kSymbolSetCodes[0]);
    for (size_t c = 1; c < kCodes; ++c) Put16(b, at + 28 + 2 * (c - 1), kSymbolSetCodes[c]);
    b.insert(b.end(), font.typefaceName.begin(), font.typefaceName.end());
    b.insert(b.end(), font.selection.begin(), font.selection.end());
  }
  return b;
}

bool InstallResidentFontList(GDriverContext& context, const std::string& driverFolder) {
  const std::vector<uint8_t> bytes = ResidentFontListFile();
  const std::u16string wide = kResidentFontList;
  const std::string name(wide.begin(), wide.end());
  {
    std::ofstream out(driverFolder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.good()) return false;
  }
  return SetMassStorageFontListPath(context, 0, wide) == 1;
}

void TakeAddedFonts(GDriverContext& context) {
  GCountedPtr added = context.UpdateAddedFonts();
  context.PruneAddedFonts(added.As<GDeviceFontListComposite>());
}

}  // namespace drvhost
