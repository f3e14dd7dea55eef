// font_fuzz: damaged copies of the test fonts (bytes flipped, tables cut short, the file cut) added as
// memory fonts and realized: metrics, names, glyph bits, glyph paths, the file image, text metrics and
// text drawn into a memory DC. Nothing may crash, hang, leak or read past what the engine hands out.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzztemp.h"
#include "winplat/gdicontrol.h"
#include "winplat/winddi.h"

namespace {

// The family is what the font is later asked for by, so it has to match the name inside the file.
struct Base {
  const char* file;
  const char16_t* family;
};
constexpr Base kBases[] = {{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", u"DejaVu Sans"},
                           {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", u"Liberation Serif"},
                           {"/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf", u"Liberation Mono"}};

// Reads each file once and keeps it. If it cannot be read, the entry stays empty, is tried again
// next time, and the caller gives up on its size.
const std::vector<uint8_t>& FileOf(size_t i) {
  static std::vector<uint8_t> files[3];
  if (files[i].empty()) {
    std::ifstream in(kBases[i].file, std::ios::binary);
    files[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files[i];
}

// Reads past the end give 0, so a short input still picks a font, a size and glyphs.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Answers 0 where the four bytes do not all lie inside the file, as happens once an edit has cut
// the table directory.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3] : 0;
}
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // A write that does not fit is dropped and leaves the file as it was.
  if (at + 4 > b.size()) return;
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

// The seeds: a few edits of each of the fonts (the first byte picks the font).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (uint8_t which = 0; which < 3; ++which) {
    std::vector<uint8_t> seed = fuzztemp::ChoiceBytes(48, which + 1u);
    // The first byte is taken modulo 3 to pick the font, so each seed starts on a different one.
    seed[0] = which;
    fuzztemp::WriteSeed("edits" + std::to_string(which), seed);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const size_t which = in.Byte() % 3;
  // A copy, since the edits must not reach the kept file.
  std::vector<uint8_t> font = FileOf(which);
  if (font.size() < 12) return 0;
  // Bytes 4 and 5 hold the table count, high byte first: 00 13 gives 19. It is read before the
  // edits, which may damage it.
  const size_t tables = std::min<size_t>((font[4] << 8) | font[5], 64);
  for (int steps = in.Byte() % 16; steps > 0 && !in.Done(); --steps) {
    switch (in.Byte() % 4) {
      case 0: {  // flip bytes somewhere
        const size_t at = in.Word() % font.size();
        // The lowest bit is set, so the XOR is never zero and the byte does change.
        font[at] ^= static_cast<uint8_t>(in.Byte() | 1);
        break;
      }
      case 1: {  // flip bytes inside a table
        // Directory entries of 16 bytes follow the 12-byte header, with the offset at 8 and the
        // length at 12: entry 2 starts at 44. The max avoids a division by zero in a font that
        // states no tables.
        const size_t entry = 12 + 16 * (in.Byte() % std::max<size_t>(tables, 1));
        const size_t start = Be32(font, entry + 8), length = Be32(font, entry + 12);
        // A damaged entry may point past the end, so the position is held to the last byte.
        if (length > 0 && start < font.size()) font[std::min(font.size() - 1, start + in.Word() % length)] ^= in.Byte() | 1;
        break;
      }
      case 2: {  // a table cut short
        const size_t entry = 12 + 16 * (in.Byte() % std::max<size_t>(tables, 1));
        const uint32_t length = Be32(font, entry + 12);
        // The new length is below the old one, while the table's data stays in place.
        PutBe32(font, entry + 12, length == 0 ? 0 : in.Word() % length);
        break;
      }
      default:  // the file cut
        // At least one byte stays, since later edits divide by the size.
        font.resize(std::max<size_t>(1, in.Word() % font.size()));
        break;
    }
  }
  DWORD faces = 0;
  // The font may be refused; the run then goes on with whatever the family name finds.
  HANDLE added = AddFontMemResourceEx(font.data(), static_cast<DWORD>(font.size()), nullptr, &faces);
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 64, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  LOGFONTW lf{};
  lf.lfHeight = -static_cast<LONG>(in.Byte() % 64 + 1);
  // Escapement counts tenths of a degree, so this turns the text in steps of 1.5 degrees.
  lf.lfEscapement = static_cast<LONG>(in.Byte()) * 15;
  lf.lfWeight = in.Byte() < 128 ? FW_NORMAL : FW_BOLD;
  lf.lfItalic = in.Byte() & 1;
  std::u16string family = kBases[which].family;
  // The structure is zeroed and the names are shorter than the field, so the text stays
  // terminated.
  std::copy(family.begin(), family.end(), lf.lfFaceName);
  HFONT hfont = CreateFontIndirectW(&lf);
  SelectObject(dc, hfont);
  if (FONTOBJ* fo = winplat::gdi::control::RealizeFont(dc)) {
    if (IFIMETRICS* ifi = FONTOBJ_pifi(fo)) {
      // Every name and the charset list lie inside cjThis and end there.
      const auto* base = reinterpret_cast<const uint8_t*>(ifi);
      for (PTRDIFF at : {ifi->dpwszFamilyName, ifi->dpwszStyleName, ifi->dpwszFaceName, ifi->dpwszUniqueName}) {
        if (at < 0 || static_cast<ULONG>(at) >= ifi->cjThis) __builtin_trap();
        const auto* name = reinterpret_cast<const char16_t*>(base + at);
        size_t n = 0;
        while (name[n] != 0) {
          // Checks the next character before reading it: with cjThis 104, a name at 100 must end
          // by the character at 102.
          if (static_cast<ULONG>(at) + 2 * ++n >= ifi->cjThis) __builtin_trap();
        }
      }
    }
    ULONG imageSize = 0;
    if (const auto* image = static_cast<const uint8_t*>(FONTOBJ_pvTrueTypeFontFile(fo, &imageSize))) {
      // volatile keeps the otherwise unused reads in the program, so each byte of the image is
      // touched.
      volatile uint8_t sum = 0;
      for (ULONG i = 0; i < imageSize; ++i) sum = static_cast<uint8_t>(sum + image[i]);
    }
    for (int g = 0; g < 4; ++g) {
      // Any 16-bit number, so often a glyph the font does not have.
      HGLYPH glyph = in.Byte() | (HGLYPH{in.Byte()} << 8);
      PVOID out = nullptr;
      if (FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &glyph, &out) == 1) {
        const GLYPHBITS* gb = static_cast<GLYPHDATA*>(out)->gdf.pgb;
        volatile uint8_t sum = 0;
        // Rows are padded to whole bytes: a width of 9 takes 2 bytes per row.
        const size_t bytes = size_t((gb->sizlBitmap.cx + 7) / 8) * size_t(gb->sizlBitmap.cy);
        for (size_t i = 0; i < bytes; ++i) sum = static_cast<uint8_t>(sum + gb->aj[i]);
      }
      if (FONTOBJ_cGetGlyphs(fo, FO_PATHOBJ, 1, &glyph, &out) == 1) {
        PATHOBJ* po = static_cast<GLYPHDATA*>(out)->gdf.ppo;
        PATHOBJ_vEnumStart(po);
        PATHDATA pd{};
        // Walks the path for its own sake; one without an end would hang here.
        while (PATHOBJ_bEnum(po, &pd)) {
        }
      }
    }
  }
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SIZE extent{};
  GetTextExtentPoint32W(dc, u"Ag0", 3, &extent);
  TextOutW(dc, 2, 2, u"Ag0", 3);
  // The bitmap must leave the DC before it is deleted. The font stays selected, so it is deleted
  // after the DC.
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  DeleteObject(hfont);
  if (added != nullptr) RemoveFontMemResourceEx(added);
  return 0;
}
