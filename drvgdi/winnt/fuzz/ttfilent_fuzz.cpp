// ttfilent_fuzz: damaged copies of a test font (bytes flipped, table records moved or lengthened, the
// file cut) handed to the engine as private fonts and read through GTTFontFileNT: tables, glyph data,
// outlines, the character map and the collection look-up of the raw bytes. Nothing may crash or read
// outside the image.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fonts/fuzz/smallfont.h"
#include "fuzztemp.h"
#include "winnt/ttfilent.h"
#include "winplat/gdicontrol.h"
#include "winplat/wingdi.h"

namespace {

// Glyphs of the edited font; the inputs ask for glyphs up to 300, past its end too.
constexpr uint16_t kGlyphs = 128;

// The font that the inputs edit: the test font cut down to its first glyphs, made once. A copy of the
// whole face per input would cost far more than what the input exercises.
const std::vector<uint8_t>& BaseFile() {
  static const std::vector<uint8_t> file = [] {
    std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
    const std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fuzzfonts::SmallFont(whole, kGlyphs);
  }();
  return file;
}

void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (at + 4 > b.size()) return;
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

// The seeds: a few edits of the font (five bytes each: a position, a kind and a value).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (uint32_t n = 1; n <= 2; ++n) fuzztemp::WriteSeed("edits" + std::to_string(n), fuzztemp::ChoiceBytes(40 * n, n));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> font = BaseFile();
  if (font.size() < 12 || size < 2) return 0;
  // The input as a collection's raw bytes.
  uint32_t offset = 0;
  GTTFontFileNT::FindCollectionFont(std::span<const uint8_t>(data, size), u"Liberation Sans", offset);
  // The input as edits of the font: (position, value) pairs; a value 0 cuts the file there.
  for (size_t i = 0; i + 4 < size; i += 5) {
    const size_t at = (size_t{data[i]} << 16 | size_t{data[i + 1]} << 8 | data[i + 2]) % font.size();
    if (data[i + 4] == 0 && at > 12) {
      font.resize(at);
    } else if (data[i + 3] < 32) {
      PutBe32(font, 12 + 16 * (data[i + 3] % 20) + 8 + 4 * (data[i + 4] & 1), uint32_t{data[i + 4]} << (data[i] % 25));
    } else {
      font[at] ^= data[i + 4];
    }
  }
  DWORD faces = 0;
  HANDLE added = AddFontMemResourceEx(font.data(), static_cast<DWORD>(font.size()), nullptr, &faces);
  if (added == nullptr) return 0;
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  lf.lfHeight = -static_cast<LONG>(data[0] % 100 + 1);
  const std::u16string face = u"Liberation Sans";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT hfont = CreateFontIndirectW(&lf);
  SelectObject(dc, hfont);
  if (FONTOBJ* fo = winplat::gdi::control::RealizeFont(dc)) {
    GTTFontFileNT reader(1);
    std::unique_ptr<GByteBlock> block;
    for (size_t i = 0; i < size && i < 16; ++i) {
      const uint16_t glyph = static_cast<uint16_t>(data[i] | data[(i + 1) % size] << 8) % 300;
      reader.GetGlyphData(fo, (i & 1) != 0, glyph, block);
      reader.GetGlyphOutline(fo, (i & 2) != 0, glyph, 0, block, 0, 0, nullptr);
      reader.MapCodeToGlyph(fo, false, data[i], 0);
    }
    uint8_t bytes[32];
    for (const char* tag : {"head", "loca", "glyf", "cmap", "name", "post", "OS/2", "hmtx"}) {
      const uint32_t t = static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) | static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 8 |
                         static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(tag[3])) << 24;
      const uint32_t length = reader.QueryTableLength(fo, t);
      reader.ReadTableBytes(fo, t, length > 32 ? length - 32 : 0, bytes, 32);
      reader.ReadTableBuffer(fo, t, block, length);
    }
  }
  DeleteDC(dc);
  DeleteObject(hfont);
  RemoveFontMemResourceEx(added);
  return 0;
}
