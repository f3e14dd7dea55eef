// Font and glyph download of the PCL XL back-end: the bitmap and TrueType font headers, the default
// glyphs, TrueType characters (classes 1 and 2, composite components included) and bitmap characters
// (class 0), each charged to the printer-memory budget.
//
// Header data goes out in pieces, each a ReadFontHeader of at most 65535 bytes: the descriptor, each
// segment's tag, size and fixed part, each table's data (cut where it passes 65535 bytes, its zero
// padding with its last piece when both fit), and the null segment.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "fonts/bigend.h"
#include "fonts/font.h"
#include "fonts/fontsrc.h"
#include "fonts/remapper.h"
#include "fonts/symset.h"
#include "fonts/textstr.h"
#include "fonts/ttftfile.h"
#include "pclxl/ostrel.h"
#include "pclxl/xlops.h"

namespace {

constexpr uint32_t kPieceLimit = 0xFFFF;        // bytes of one ReadFontHeader or one character
constexpr uint16_t kDeclaredLimit = 1024;       // characters a header declares at most
// One code serves glyph 0 and composite components: they reach the printer through ReadChar, but
// no text code selects them.
constexpr uint16_t kNoCode = 0xFFFF;            // the code of glyph 0 and of composite components
// The font's sent set holds character codes and glyph indexes together. Codes are 16-bit, so
// adding 0x10000 keeps them apart: code 5 is entry 5, glyph 5 is entry 0x10005.
constexpr uint32_t kGlyphMark = 0x10000;        // glyph indexes in the sent set
constexpr uint32_t kGlyphNeed = 250;            // budget per new TrueType character
// 65500 wraps to -36 as a signed 16-bit number. While the descender still holds this value, the
// TrueType header leaves out its VR segment.
constexpr int16_t kNoDescender = static_cast<int16_t>(65500);
constexpr uint8_t kScalingBitmap = 254;
constexpr uint8_t kScalingTrueType = 1;
constexpr int32_t kSetUnicode = 16;
constexpr int32_t kSetDefaultGlyph = 17;
constexpr int32_t kTypeCompact = 2;
// 0xA5 is 165 in decimal, the code WriteDefaultGlyphs looks up in the font to find this
// character's glyph.
constexpr uint16_t kCompactDefaultCode = 0xA5;
constexpr uint16_t kUnicodeDefaultCode = 0xFF65;

using BigEndianBytes = bigend::Writer;

const uint8_t* NameBytes(const std::string& name) { return reinterpret_cast<const uint8_t*>(name.data()); }
// Operator name lengths are 16-bit. The clamp comes before the cast, because a name of 65536 bytes
// would otherwise wrap to length 0.
uint16_t NameLength(const std::string& name) { return static_cast<uint16_t>(std::min<size_t>(name.size(), 0xFFFF)); }

// One ReadFontHeader with its data.
void WriteHeaderPiece(XLStream* s, const uint8_t* bytes, uint32_t count) {
  // The length is narrowed to 16 bits here, so callers must keep count at or below kPieceLimit.
  // The operator, the data length and the raw bytes have to state and carry the same number of
  // bytes.
  XLOpReadFontHeader(s, static_cast<uint16_t>(count));
  XLWriteDataLength(s, count);
  XLWriteRawBytes(s, bytes, count);
}
void WriteHeaderPiece(XLStream* s, const BigEndianBytes& bytes) {
  WriteHeaderPiece(s, bytes.Get().data(), bytes.Size());
}

// A table's data in pieces, then its zero padding: with the last piece when both fit, else on its own.
void WriteTablePieces(XLStream* s, std::span<const uint8_t> data, uint32_t padding) {
  static constexpr uint8_t kZeros[3] = {0, 0, 0};
  size_t at = 0;
  // The strict comparison leaves 1 to 65535 bytes for the last piece of a table that isn't empty.
  // A table of 70000 bytes goes out as 65535 and then 4465.
  while (data.size() - at > kPieceLimit) {
    WriteHeaderPiece(s, data.data() + at, kPieceLimit);
    at += kPieceLimit;
  }
  const uint32_t last = static_cast<uint32_t>(data.size() - at);
  if (last + padding <= kPieceLimit) {
    // Reached only with empty data and no padding; a ReadFontHeader without bytes is not written.
    if (last + padding == 0) return;
    XLOpReadFontHeader(s, static_cast<uint16_t>(last + padding));
    XLWriteDataLength(s, last + padding);
    if (last != 0) XLWriteRawBytes(s, data.data() + at, last);
    if (padding != 0) XLWriteRawBytes(s, kZeros, padding);
    return;
  }
  // Here both parts hold bytes but don't fit together. For example, 65534 bytes of data with 2
  // bytes of padding would make 65536, so the data goes as one piece and the zeros as another.
  WriteHeaderPiece(s, data.data() + at, last);
  WriteHeaderPiece(s, kZeros, padding);
}

// The font header's descriptor: format, orientation, symbol set, scaling technology, variety, characters.
BigEndianBytes Descriptor(uint16_t symbol_set, uint8_t scaling, uint16_t declared) {
  BigEndianBytes b;
  b.U8(0);
  b.U8(0);
  b.U16(symbol_set);
  b.U8(scaling);
  b.U8(0);
  b.U16(declared);
  return b;
}

// These 6 bytes close the segment list, so this must be the last piece before EndFontHeader.
BigEndianBytes NullSegment() {
  BigEndianBytes b;
  b.U16(0xFFFF);
  b.U32(0);
  return b;
}

// ---- the vertical exclusion ranges ------------------------------------------------------------------------

struct CodeRange {
  // Both ends belong to the range; a single code is written with first equal to last.
  uint16_t first;
  uint16_t last;
};

constexpr CodeRange kAll8Bit[] = {{0x0000, 0x00FF}};
constexpr CodeRange kAll7Bit[] = {{0x0000, 0x007F}};
constexpr CodeRange kListA[] = {
    {0x0000, 0x00A6}, {0x00A9, 0x00AF}, {0x00B2, 0x00B3}, {0x00B5, 0x00B5}, {0x00B7, 0x00F6}, {0x00F8, 0x00FF},
    {0x20A9, 0x20A9}, {0x2195, 0x2195}, {0x21B5, 0x21B5}, {0x22A0, 0x22A0}, {0x2550, 0x2551}, {0x2554, 0x2554},
    {0x2557, 0x2557}, {0x255A, 0x255A}, {0x255D, 0x255D}, {0x2560, 0x2560}, {0x2563, 0x2563}, {0x2566, 0x2566},
    {0x2569, 0x2569}, {0x256C, 0x256C}, {0x2591, 0x2592}, {0xFF60, 0xFFDF}, {0xFFE7, 0xFFFF}};
constexpr CodeRange kListC[] = {{0x0000, 0x00A6}, {0x00A9, 0x00AF}, {0x00B2, 0x00DF}, {0x00E2, 0x00E7},
                                {0x00EB, 0x00EB}, {0x00EE, 0x00F1}, {0x00F4, 0x00F6}, {0x00F8, 0x00F8},
                                {0x00FB, 0x00FB}, {0x00FD, 0x00FF}, {0x20A9, 0x20A9}, {0xFF60, 0xFFDF},
                                {0xFFE7, 0xFFFF}};
constexpr CodeRange kListD[] = {{0x0000, 0x00A1}, {0x00A4, 0x00A4}, {0x00A6, 0x00A6}, {0x00A9, 0x00AF},
                                {0x00B2, 0x00B3}, {0x00B6, 0x00B6}, {0x00B9, 0x00D6}, {0x00D8, 0x00F6},
                                {0x00F8, 0x00FF}, {0x20A9, 0x20A9}, {0xFF60, 0xFFDF}, {0xFFE7, 0xFFFF}};
constexpr CodeRange kListE[] = {{0x0000, 0x00FF}, {0x20A9, 0x20A9}, {0xFF60, 0xFFDF}, {0xFFE7, 0xFFFF}};

// The ranges excluded from vertical rotation for a font of symbol-set field f sent as type t; empty for
// none.
std::span<const CodeRange> VerticalExclusions(int32_t f, int32_t t) {
  switch (f) {
    case 17:
      if (t == 17) return kAll8Bit;
      if (t == 16) return kListA;
      return {};
    case 23:
      if (t == 23) return kAll7Bit;
      if (t == 16) return kListD;
      return {};
    case 18:
    case 19:
      if (t == 16) return kListC;
      if (t == 18 || t == 19) return kAll7Bit;
      return {};
    case 20:
    case 21:
    case 22:
      if (t == 16) return kListE;
      if (t >= 20 && t <= 22) return kAll7Bit;
      return {};
    case 16:
      return kListE;
    default:
      return kAll7Bit;
  }
}

// ---- the galley segments ------------------------------------------------------------------------------------

constexpr uint8_t kGalleyCompact[] = {0x47, 0x43, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0xFF,
                                      0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xA5};
constexpr uint8_t kGalleyUnicode[] = {0x47, 0x43, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0xFF, 0xFF,
                                      0x00, 0x03, 0x00, 0x20, 0x00, 0x7D, 0xFF, 0x65, 0x20, 0x3E,
                                      0x20, 0x3E, 0xFF, 0x65, 0xFF, 0x61, 0xFF, 0x9F, 0xFF, 0x65};
constexpr uint8_t kGalleyEmpty[] = {0x47, 0x43, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};

// An empty span and kGalleyEmpty are different answers: the first makes the header writer leave
// the segment out, the second still writes a 12-byte segment. Only a font of set 17 downloaded as
// a type other than 2, 16 or 17 gets the empty span.
std::span<const uint8_t> GalleySegment(int32_t f, int32_t t) {
  if (f != kSetDefaultGlyph) return kGalleyEmpty;
  if (t == kSetDefaultGlyph || t == kTypeCompact) return kGalleyCompact;
  if (t == kSetUnicode) return kGalleyUnicode;
  return {};
}

// The global tables of a TrueType header, in directory order.
struct HeaderTable {
  int table;
  const char* tag;
  bool required;
};
// The header writer keeps this order for both the directory entries and the table data. The gdir
// entry is never read from the font: it gets a directory entry with zero offset and length.
constexpr HeaderTable kHeaderTables[] = {
    {GTTFontReader::kCvt, "cvt ", false},  {GTTFontReader::kFpgm, "fpgm", false},
    {GTTFontReader::kGdir, "gdir", false}, {GTTFontReader::kHead, "head", true},
    {GTTFontReader::kMaxp, "maxp", true},  {GTTFontReader::kPrep, "prep", false}};

// The component glyphs of a composite glyph's data (negative contour count), read inside the data only.
std::vector<uint16_t> CompositeComponents(std::span<const uint8_t> data) {
  std::vector<uint16_t> components;
  uint16_t contours = 0;
  if (!bigend::U16(data, 0, contours) || static_cast<int16_t>(contours) >= 0) return components;
  // The component records follow the contour count and the four bounding-box values, 10 bytes in
  // all. The position is 64-bit, so adding record sizes cannot wrap around.
  uint64_t at = 10;
  for (;;) {
    uint16_t flags = 0;
    uint16_t glyph = 0;
    // Data that ends in the middle of a record stops the walk, and the components found so far are
    // still returned.
    if (!bigend::U16(data, at, flags) || !bigend::U16(data, at + 2, glyph)) break;
    components.push_back(glyph);
    // Flag 0x0001 means 16-bit arguments, otherwise they are bytes. With flags 0x0021 the first
    // record takes 4 + 4 bytes, so the next one starts at 18.
    at += 4 + ((flags & 0x0001) != 0 ? 4 : 2);
    // At most one scale form follows the arguments: one value, two values or a 2x2 matrix of
    // 16-bit numbers. It is skipped only to find the next record.
    if ((flags & 0x0008) != 0) {
      at += 2;
    } else if ((flags & 0x0040) != 0) {
      at += 4;
    } else if ((flags & 0x0080) != 0) {
      at += 8;
    }
    // Flag 0x0020 announces a further component; without it this record was the last.
    if ((flags & 0x0020) == 0) break;
  }
  return components;
}

}  // namespace

// ---- budget ---------------------------------------------------------------------------------------------------

uint16_t GOstrel::GetSymbolSetValue(int32_t code) { return PclSymbolSetValue(code); }

uint16_t GOstrel::GetDeclaredCharCount(uint16_t first, uint16_t last) {
  // Tested before the subtraction, so an open-ended range gives 1024 whatever its first code is.
  // The cap also lets callers store the count in a signed 16-bit field.
  if (last == 0xFFFF) return kDeclaredLimit;
  if (last < first) return 1;
  return static_cast<uint16_t>(std::min<uint32_t>(static_cast<uint32_t>(last) - first + 1, kDeclaredLimit));
}

uint32_t GOstrel::GetFontHeaderPages(uint16_t declared) const {
  const uint32_t e = GetMemoryBudget().IsEnabled() ? 1 : 0;
  const uint32_t w = declared >= 256 ? 1 : 0;
  // Rounds up to code pages of 256. With the budget enabled, 224 characters reserve 1 + 0 + 1 = 2
  // pages, and 300 reserve 1 + 1 + 2 = 4.
  const uint32_t p = declared >= 256 ? (declared + 255u) / 256u : 1;
  return e + w + p;
}

void GOstrel::MakeRoomForFont(uint32_t need) { MakeRoomForFonts(need); }

uint16_t GOstrel::GetDeviceCode(const GFontHandle& font, const GTextString& text, uint16_t code) {
  // Both glyph senders mark and send characters under the code returned here, so text using the
  // font must be written with the same mapping or it would name characters the printer doesn't
  // have.
  if (text.GetSymbolSet() == font.GetDownloadType() || GetCodeRemapper() == nullptr) return code;
  return GetCodeRemapper()->Map(code);
}

// ---- headers ----------------------------------------------------------------------------------------------------

void GOstrel::WriteBitmapFontHeader(GFontHandle& font, const GScaledFont& scaled) {
  const uint16_t n = GetDeclaredCharCount(scaled.GetFirstCode(), scaled.GetLastCode());
  const uint32_t pages = GetFontHeaderPages(n);
  // Room is made before BeginFontHeader, so that evicting other downloads is finished before this
  // header is opened.
  MakeRoomForFont((pages << 10) + 658);
  XLStream* s = stream_.get();
  const std::string& name = font.GetName();
  XLOpBeginFontHeader(s, NameBytes(name), NameLength(name), 0);
  // SendBitmapGlyphs stops at this count, so it must equal the number in the descriptor that
  // follows.
  font.SetCharCount(static_cast<int16_t>(n));
  WriteHeaderPiece(s, Descriptor(GetSymbolSetValue(font.GetDownloadType()), kScalingBitmap, n));
  BigEndianBytes resolution;
  resolution.Tag("BR");
  // The size covers the two resolutions only, not the tag or the size field itself; the other
  // segments follow the same rule.
  resolution.U32(4);
  resolution.U16(static_cast<uint16_t>(scaled.GetHorizontalResolution()));
  resolution.U16(static_cast<uint16_t>(scaled.GetResolution()));
  WriteHeaderPiece(s, resolution);
  WriteHeaderPiece(s, NullSegment());
  XLOpEndFontHeader(s);
  // 8 descriptor bytes, 10 for the BR segment and 6 for the null segment. A font with nonzero
  // bytes used is taken by the glyph senders as having its header at the printer.
  font.AddBytesUsed(24);
  font.AddBytesUsed((pages << 10) + 650);
  // The use stamp ranks the font when least recently used downloads are evicted.
  font.SetLastUse(static_cast<uint32_t>(use_clock_));
}

bool GOstrel::WriteTrueTypeFontHeader(GOstrelFontHandle& font, GFont* truetype) {
  auto* file = dynamic_cast<MTrueTypeFileFont*>(truetype);
  if (file == nullptr) return false;
  // hhea and hmtx are not copied into the header. They are required because every character record
  // carries an advance width and a left side bearing, which TrueType keeps there.
  for (int table : {GTTFontReader::kHead, GTTFontReader::kMaxp, GTTFontReader::kHhea, GTTFontReader::kHmtx}) {
    if (file->GetTableLength(table) == 0) return false;
  }
  uint16_t glyphs = 0;
  if (!file->GetNumGlyphs(glyphs)) return false;
  const bool vertical = truetype->IsVerticalFont();
  int16_t descender = kNoDescender;
  if (vertical && !file->GetOS2Field70(descender)) return false;

  // The tables, whole, before anything is written: a table that cannot be read leaves the header out
  // when it is required and the directory without it otherwise.
  struct Sent {
    const HeaderTable* entry;
    // Stays null for gdir, which is how the data loop knows to skip it.
    std::unique_ptr<GByteBlock> data;
    uint32_t length = 0;
    uint32_t padded = 0;
  };
  std::vector<Sent> tables;
  // Counts the global-table segment's data: 12 bytes of directory head, then 16 bytes per entry
  // plus its padded table. With only gdir, head (54 bytes, padded to 56) and maxp (32), it ends at
  // 12 + 16 + 72 + 48 = 148.
  uint32_t c = 12;
  for (const HeaderTable& t : kHeaderTables) {
    Sent sent{&t, nullptr};
    if (t.table != GTTFontReader::kGdir) {
      if (file->GetTableLength(t.table) == 0) {
        if (t.required) return false;
        continue;
      }
      const uint32_t length = file->GetTableBuffer(t.table, true, sent.data);
      // The block must hold at least the reported length, as that many bytes are later read
      // straight from it.
      if (length == 0 || sent.data == nullptr || sent.data->GetSize() < length) {
        if (t.required) return false;
        continue;
      }
      if (length > 0xFFFFFFFFu - 3 - c) return false;
      sent.length = length;
      sent.padded = (length + 3) & ~3u;
    }
    c += 16 + sent.padded;
    tables.push_back(std::move(sent));
  }
  const uint32_t k = static_cast<uint32_t>(tables.size());

  // Has to be settled before the first character is sent, because SendTrueTypeGlyph picks the
  // character class from it. One of the two vertical tables alone is not enough.
  font.SetVerticalMetrics(vertical && file->GetTableLength(GTTFontReader::kVhea) != 0 &&
                          file->GetTableLength(GTTFontReader::kVmtx) != 0);
  const int32_t f = truetype->GetSymbolSet();
  const int32_t t = font.GetDownloadType();
  const uint16_t n = GetDeclaredCharCount(truetype->GetFirstCode(), truetype->GetLastCode());
  const uint32_t pages = GetFontHeaderPages(n);
  // An allowance added to the real header bytes. For 224 characters and 2 pages it is (512 + 224)
  // * 4 = 2944.
  const uint32_t estimate = (pages * 256 + n) * 4;
  MakeRoomForFont(estimate + c + 682);

  XLStream* s = stream_.get();
  const std::string& name = font.GetName();
  // Every failing return lies above this line, so a false answer leaves no half-written header in
  // the stream.
  XLOpBeginFontHeader(s, NameBytes(name), NameLength(name), 0);
  WriteHeaderPiece(s, Descriptor(GetSymbolSetValue(t), kScalingTrueType, n));

  // The global-table segment: its tag and size, the directory, then the tables.
  uint32_t search = 1;
  uint16_t selector = 0;
  // Finds the largest power of two not above the table count, as a TrueType directory's search
  // fields need. Three tables give search 2 and selector 1, written as 32, 1 and 16.
  while (search * 2 <= k) {
    search *= 2;
    ++selector;
  }
  BigEndianBytes directory;
  directory.Tag("GT");
  directory.U32(c);
  directory.U32(0x00010000);
  directory.U16(static_cast<uint16_t>(k));
  directory.U16(static_cast<uint16_t>(16 * search));
  directory.U16(selector);
  directory.U16(static_cast<uint16_t>(16 * (k - search)));
  // Offsets count from the start of the directory, not from the segment tag. In the example with
  // gdir, head and maxp the data starts at 60, so head lies at 60 and maxp at 116, ending at 148,
  // the segment size.
  uint32_t offset = 12 + 16 * k;
  for (const Sent& sent : tables) {
    directory.Tag(sent.entry->tag);
    directory.U32(0);
    // Only gdir has no data, and its offset is zero instead of pointing at the table after it.
    directory.U32(sent.padded != 0 ? offset : 0);
    directory.U32(sent.padded);
    offset += sent.padded;
  }
  WriteHeaderPiece(s, directory);
  // The tables must follow in the order of the directory loop, since their offsets were added up
  // in that order.
  for (const Sent& sent : tables) {
    if (sent.data == nullptr) continue;
    WriteTablePieces(s, std::span<const uint8_t>(sent.data->GetData(), sent.length), sent.padded - sent.length);
  }

  uint32_t segments = 0;
  const std::span<const uint8_t> galley = GalleySegment(f, t);
  if (!galley.empty()) {
    WriteHeaderPiece(s, galley.data(), static_cast<uint32_t>(galley.size()));
    segments += static_cast<uint32_t>(galley.size());
  }
  if (vertical) {
    const std::span<const CodeRange> ranges = VerticalExclusions(f, t);
    if (!ranges.empty()) {
      BigEndianBytes exclusion;
      exclusion.Tag("VE");
      // The 4 fixed bytes are the two 16-bit fields below, and each range adds 4. The four ranges
      // of kListE give a size of 20.
      exclusion.U32(4 + 4 * static_cast<uint32_t>(ranges.size()));
      exclusion.U16(0);
      exclusion.U16(static_cast<uint16_t>(ranges.size()));
      for (const CodeRange& r : ranges) {
        exclusion.U16(r.first);
        exclusion.U16(r.last);
      }
      WriteHeaderPiece(s, exclusion);
      segments += exclusion.Size();
    }
    if (descender != kNoDescender) {
      BigEndianBytes rotation;
      rotation.Tag("VR");
      rotation.U32(4);
      rotation.U16(0);
      rotation.U16(static_cast<uint16_t>(descender));
      WriteHeaderPiece(s, rotation);
      segments += rotation.Size();
    }
  }
  WriteHeaderPiece(s, NullSegment());
  XLOpEndFontHeader(s);

  font.SetCharCount(static_cast<int16_t>(n));
  font.AddBytesUsed(8 + c + segments + 6);
  font.AddBytesUsed(estimate);
  font.SetLastUse(static_cast<uint32_t>(use_clock_));
  return true;
}

// ---- TrueType characters ------------------------------------------------------------------------------------------

void GOstrel::WriteDefaultGlyphs(GOstrelFontHandle& font, GFont* truetype) {
  auto* file = dynamic_cast<MTrueTypeFileFont*>(truetype);
  if (file == nullptr) return;
  const bool vertical = truetype->IsVerticalFont();
  XLStream* s = stream_.get();
  const std::string& name = font.GetName();
  XLOpBeginChar(s, NameBytes(name), NameLength(name));
  // Code 0xFFFF is a character at the printer like any other, so it counts against the declared number.
  font.MarkSent(kNoCode);
  font.AddGlyphCount(1);
  uint32_t bytes = SendTrueTypeGlyph(font, *file, vertical, 0, kNoCode);
  // These cases match those of GalleySegment and should change together with them. A font of set
  // 17 downloaded as a type other than 2, 16 or 17 keeps code 0 and gets no default character.
  if (truetype->GetSymbolSet() == kSetDefaultGlyph) {
    const int32_t t = font.GetDownloadType();
    uint16_t code = 0;
    uint16_t glyph = 0;
    if (t == kSetDefaultGlyph || t == kTypeCompact) {
      code = kCompactDefaultCode;
      glyph = file->MapCodeToGlyph(165, kSetDefaultGlyph);
    } else if (t == kSetUnicode) {
      code = kUnicodeDefaultCode;
      glyph = file->MapCodeToGlyph(65381, kSetUnicode);
    }
    if (code != 0) {
      font.MarkSent(code);
      font.AddGlyphCount(1);
      bytes += SendTrueTypeGlyph(font, *file, vertical, glyph, code);
    }
  }
  XLOpEndChar(s);
  font.AddBytesUsed(bytes);
}

uint32_t GOstrel::SendTrueTypeGlyph(GOstrelFontHandle& font, MTrueTypeFileFont& file, bool vertical, uint16_t glyph,
                                    uint16_t code, int depth) {
  // Marked before the components are followed, so a composite that names itself or one of its
  // parents cannot be sent again. The character code is marked by the caller, not here.
  font.MarkSent(kGlyphMark + glyph);
  std::unique_ptr<GByteBlock> block;
  uint32_t length = file.GetGlyphData(true, glyph, block);
  uint16_t advance = 0;
  int16_t left = 0;
  bool metrics = file.GetHMetrics(glyph, advance, left);
  const bool class2 = vertical && font.HasVerticalMetrics();
  int16_t top = 0;
  if (class2) {
    uint16_t vertical_advance = 0;
    // GetVMetrics stands first so that it is called, and can fill in top, even when the horizontal
    // metrics have failed. The vertical advance is read but not sent.
    metrics = file.GetVMetrics(glyph, vertical_advance, top) && metrics;
  }
  // Two bytes of format and class, two of size, then left bearing, advance and glyph index; class
  // 2 adds the top bearing.
  const uint32_t fixed = class2 ? 12 : 10;
  // A glyph that cannot be described, or would not fit its 16-bit size, goes without its outline.
  if (!metrics || block == nullptr || block->GetSize() < length || length > kPieceLimit - fixed) length = 0;

  BigEndianBytes head;
  head.U8(1);
  head.U8(class2 ? 2 : 1);
  // The size field counts itself but not the format and class bytes. A class 1 glyph of 100 bytes
  // states 108 here and 110 in ReadChar.
  head.U16(static_cast<uint16_t>(length + fixed - 2));
  head.U16(static_cast<uint16_t>(left));
  head.U16(advance);
  if (class2) head.U16(static_cast<uint16_t>(top));
  head.U16(glyph);
  XLStream* s = stream_.get();
  XLOpReadChar(s, code, length + fixed);
  XLWriteDataLength(s, length + fixed);
  XLWriteRawBytes(s, head.Get().data(), head.Size());
  std::vector<uint16_t> components;
  if (length != 0) {
    XLWriteRawBytes(s, block->GetData(), length);
    components = CompositeComponents(std::span<const uint8_t>(block->GetData(), length));
  }
  // The component list is a copy, so the outline can be freed before the recursion; otherwise each
  // nesting level would hold one in memory.
  block.reset();
  uint32_t bytes = length + fixed;
  if (depth >= GTTFontReader::kMaxCompositeDepth) return bytes;
  for (uint16_t component : components) {
    // Asked just before each send, because an earlier component may have brought this one along.
    // Components take no place in the font's glyph count.
    if (font.IsSent(kGlyphMark + component)) continue;
    bytes += SendTrueTypeGlyph(font, file, vertical, component, kNoCode, depth + 1);
  }
  return bytes;
}

uint16_t GOstrel::SendTrueTypeGlyphs(GOstrelFontHandle& font, GFont* truetype, const GTextString& text,
                                     uint16_t start) {
  const uint16_t length = text.GetLength();
  if (start >= length) return 0;
  const uint16_t rest = static_cast<uint16_t>(length - start);
  auto* file = dynamic_cast<MTrueTypeFileFont*>(truetype);
  if (file == nullptr) return rest;

  std::vector<uint16_t> codes(rest);
  for (uint16_t i = 0; i < rest; ++i) codes[i] = GetDeviceCode(font, text, text.GetCodeAt(start + i));
  auto count_new = [&]() {
    // A set, so repeated codes count once: a text "AABA" with nothing sent yet needs two
    // characters.
    std::unordered_set<uint16_t> fresh;
    for (uint16_t code : codes) {
      if (!font.IsSent(code)) fresh.insert(code);
    }
    return static_cast<uint32_t>(fresh.size());
  };
  uint32_t fresh = count_new();
  // A character count of 0 marks a font whose header could not be written, which is then not tried
  // again. A new font must therefore come in with a nonzero count, even before its header sets the
  // real one.
  if (fresh == 0 || font.GetCharCount() == 0) return rest;
  // If the new codes would pass the declared number, the whole download is given up and started
  // afresh. With 224 declared and 200 used, 30 new codes trigger it. The new codes are then
  // counted again. The clamp keeps a negative count from turning into a huge unsigned one.
  if (font.GetBytesUsed() != 0 && font.GetGlyphCount() + fresh > static_cast<uint32_t>(std::max<int16_t>(font.GetCharCount(), 0))) {
    font.Release();
    fresh = count_new();
  }
  MakeRoomForFont(fresh * kGlyphNeed);
  // Tested only after the release and after room is made: a font holding nothing by now needs its
  // header and default glyphs before any other character.
  if (font.GetBytesUsed() == 0) {
    if (!WriteTrueTypeFontHeader(font, truetype)) {
      font.SetCharCount(0);
      font.SetLastUse(static_cast<uint32_t>(use_clock_));
      return rest;
    }
    WriteDefaultGlyphs(font, truetype);
  }

  const bool vertical = truetype->IsVerticalFont();
  XLStream* s = stream_.get();
  const std::string& name = font.GetName();
  bool open = false;
  uint32_t bytes = 0;
  uint16_t i = 0;
  for (; i < rest; ++i) {
    const uint16_t code = codes[i];
    if (font.IsSent(code)) continue;
    // The declared number is used up. i is then the number of leading codes dealt with, so the
    // caller can write those and come back for the rest.
    if (font.GetGlyphCount() >= font.GetCharCount()) break;
    font.AddGlyphCount(1);
    font.MarkSent(code);
    // The lookup takes the text's own code and symbol set; the mapped code is only the name the
    // printer knows the glyph by.
    const uint16_t glyph = file->MapCodeToGlyph(text.GetCodeAt(start + i), text.GetSymbolSet());
    // A code without a glyph has already been marked and counted, so it isn't looked up again and
    // no ReadChar is written for it.
    if (glyph == 0) continue;
    // BeginChar waits for the first real glyph, so a text that adds none leaves no empty
    // BeginChar/EndChar pair.
    if (!open) {
      XLOpBeginChar(s, NameBytes(name), NameLength(name));
      open = true;
    }
    bytes += SendTrueTypeGlyph(font, *file, vertical, glyph, code);
  }
  if (open) XLOpEndChar(s);
  if (bytes != 0) font.AddBytesUsed(bytes);
  // Answering 0 would leave a caller that repeats for the rest with no progress, so a font that is
  // full at the first code gives up on the whole rest.
  return i == 0 ? rest : i;
}

// ---- bitmap characters ----------------------------------------------------------------------------------------------

uint16_t GOstrel::SendBitmapGlyphs(GFontHandle& font, GScaledFont& scaled, const GTextString& text, uint16_t start) {
  const uint16_t length = text.GetLength();
  if (start >= length) return 0;
  const uint16_t rest = static_cast<uint16_t>(length - start);

  std::vector<uint16_t> codes(rest);
  for (uint16_t i = 0; i < rest; ++i) codes[i] = GetDeviceCode(font, text, text.GetCodeAt(start + i));
  auto count_new = [&]() {
    std::unordered_set<uint16_t> fresh;
    for (uint16_t code : codes) {
      if (!font.IsSent(code)) fresh.insert(code);
    }
    return static_cast<uint32_t>(fresh.size());
  };
  uint32_t fresh = count_new();
  if (fresh == 0 || font.GetCharCount() == 0) return rest;
  if (font.GetBytesUsed() != 0 && font.GetGlyphCount() + fresh > static_cast<uint32_t>(std::max<int16_t>(font.GetCharCount(), 0))) {
    font.Release();
    fresh = count_new();
  }
  const uint32_t h = static_cast<uint32_t>(std::max<int16_t>(scaled.GetHeight(), 0));
  // Estimates each glyph as a square bitmap of the font's height with rows of whole bytes. At
  // height 50 that is 7 * 50 = 350 bytes, so four new characters ask for 1400.
  MakeRoomForFont((h + 7) / 8 * h * fresh);
  if (font.GetBytesUsed() == 0) WriteBitmapFontHeader(font, scaled);

  XLStream* s = stream_.get();
  const std::string& name = font.GetName();
  bool open = false;
  uint32_t bytes = 0;
  // Unlike the TrueType sender, this one marks a code only once its character is written. The set
  // keeps a repeated code without a bitmap from being counted twice within one text.
  std::unordered_set<uint16_t> counted;
  uint16_t i = 0;
  for (; i < rest; ++i) {
    const uint16_t code = codes[i];
    if (font.IsSent(code) || counted.contains(code)) continue;
    if (font.GetGlyphCount() >= font.GetCharCount()) break;
    counted.insert(code);
    font.AddGlyphCount(1);
    GGlyphBitmapMetrics metrics;
    std::unique_ptr<GByteBlock> block;
    const uint32_t size = scaled.GetGlyph(text.GetCodeAt(start + i), true, metrics, block);
    if (size == 0 || block == nullptr) continue;
    // The glyph's rows come 32-bit aligned; a character's rows are whole bytes of its width.
    std::vector<uint8_t> packed;
    uint32_t width = 0;
    uint32_t rows = 0;
    // A row 10 pixels wide arrives as 4 bytes and leaves as 2.
    PackGlyphRows(metrics, *block, size, packed, width, rows);
    if (rows == 0) continue;
    uint16_t char_width = static_cast<uint16_t>(width);
    uint16_t char_height = static_cast<uint16_t>(rows);
    // 10 bytes of the limit are kept for the character's fixed part. Width and height are cleared
    // with the image, so that they agree with the missing data.
    if (packed.size() > kPieceLimit - 10) {
      // Too large for one character: sent without its image.
      packed.clear();
      char_width = 0;
      char_height = 0;
    }
    if (!open) {
      XLOpBeginChar(s, NameBytes(name), NameLength(name));
      open = true;
    }
    const uint32_t data = static_cast<uint32_t>(packed.size());
    BigEndianBytes head;
    head.U8(0);
    head.U8(0);
    head.U16(static_cast<uint16_t>(metrics.xOrigin));
    head.U16(static_cast<uint16_t>(metrics.yOrigin));
    head.U16(char_width);
    head.U16(char_height);
    // The announced length is the 10 fixed bytes built above plus the packed rows, and it must
    // match the bytes written below.
    XLOpReadChar(s, code, data + 10);
    XLWriteDataLength(s, data + 10);
    XLWriteRawBytes(s, head.Get().data(), head.Size());
    if (data != 0) XLWriteRawBytes(s, packed.data(), data);
    font.MarkSent(code);
    bytes += data + 10;
  }
  if (open) XLOpEndChar(s);
  if (bytes != 0) font.AddBytesUsed(bytes);
  return i == 0 ? rest : i;
}
