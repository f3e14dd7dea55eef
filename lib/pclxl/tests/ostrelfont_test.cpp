// Font and glyph download of the PCL XL back-end: headers and characters read back with the test
// tokenizer and checked against the font formats' rules and the font files' own tables, the charges to
// the printer-memory budget, eviction before a header, and texts split within a header's declared count.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fonts/bigend.h"
#include "fonts/tests/ttfbuild.h"
#include "fonts/textstr.h"
#include "fonts/ttflpool.h"
#include "ostreltest.h"
#include "pclxl/dlfont.h"
#include "pclxl/ostrel.h"
#include "runtime/osfactnt.h"
#include "support/fontsupport.h"
#include "support/pclxl_capture.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"

namespace {

using drvtest::GFontImage;
using drvtest::GTestBitmapFont;
using drvtest::GTestFontImp;
using drvtest::GTestTTFont;

// The tokenizer reports operators and attributes as bytes, so the enum values are turned into
// bytes before they are compared.
constexpr uint8_t Op(XLOp op) { return XLCode(op); }
constexpr uint8_t At(XLAttr id) { return XLCode(id); }

// A file that cannot be opened gives an empty vector and no error here; SetUp checks for that
// before any test uses the fonts.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The image is read on first use and then shared by all tests. Being static it keeps one address
// for the whole run, which matters because fonts and the font pool refer to an image by its
// address.
const GFontImage& DejaVu() {
  static const GFontImage image{ReadFile(std::string(DRV_DEJAVU_DIR) + "/DejaVuSans.ttf")};
  return image;
}
const GFontImage& Droid() {
  static const GFontImage image{ReadFile(std::string(DRV_DROID_DIR) + "/DroidSansFallbackFull.ttf")};
  return image;
}

// A read past the end is recorded as a failure and answers 0, so parsing can go on and the message
// still names the offset and the size.
uint16_t U16(std::span<const uint8_t> b, size_t at) {
  uint16_t v = 0;
  EXPECT_TRUE(bigend::U16(b, at, v)) << "16-bit value at " << at << " past " << b.size();
  return v;
}
uint32_t U32(std::span<const uint8_t> b, size_t at) {
  uint32_t v = 0;
  EXPECT_TRUE(bigend::U32(b, at, v)) << "32-bit value at " << at << " past " << b.size();
  return v;
}

// A table of a font file, found through the file's own table directory.
std::vector<uint8_t> FileTable(const GFontImage& image, const std::string& tag) {
  const std::vector<uint8_t>& b = image.bytes;
  const uint16_t count = U16(b, 4);
  for (uint16_t i = 0; i < count; ++i) {
    // The directory starts after a 12-byte file header and has 16 bytes per table: tag, checksum,
    // offset and length at 0, 4, 8 and 12. The third record, i = 2, is therefore at 44.
    const size_t record = 12 + 16u * i;
    if (std::string(b.begin() + record, b.begin() + record + 4) != tag) continue;
    const uint32_t offset = U32(b, record + 8);
    const uint32_t length = U32(b, record + 12);
    return std::vector<uint8_t>(b.begin() + offset, b.begin() + offset + length);
  }
  // A table the file lacks gives an empty vector. Reading a field of it through U16 or U32 then
  // fails with a message.
  return {};
}

// A glyph's glyf data and its (advance, side bearing) from hmtx or vmtx, read straight from the file.
std::vector<uint8_t> FileGlyph(const GFontImage& image, uint16_t glyph) {
  const std::vector<uint8_t> head = FileTable(image, "head");
  const std::vector<uint8_t> loca = FileTable(image, "loca");
  const std::vector<uint8_t> glyf = FileTable(image, "glyf");
  // The value at 50 in head tells how loca is stored: non-zero means 32-bit offsets, zero means
  // 16-bit values that hold half the offset, hence the doubling below. For glyph 3 in the short
  // form, the start is read at byte 6 and the end at byte 8.
  const bool wide = U16(head, 50) != 0;
  const uint32_t start = wide ? U32(loca, glyph * 4u) : U16(loca, glyph * 2u) * 2u;
  // A glyph has no length of its own; it ends where the next one starts. Two equal offsets give an
  // empty outline, as for a blank character.
  const uint32_t end = wide ? U32(loca, glyph * 4u + 4) : U16(loca, glyph * 2u + 2) * 2u;
  return std::vector<uint8_t>(glyf.begin() + start, glyf.begin() + end);
}
std::pair<uint16_t, int16_t> FileMetrics(const GFontImage& image, uint16_t glyph, bool vertical) {
  const std::vector<uint8_t> header = FileTable(image, vertical ? "vhea" : "hhea");
  const std::vector<uint8_t> metrics = FileTable(image, vertical ? "vmtx" : "hmtx");
  // Both hhea and vhea hold at 34 the number of full metric records, each an advance and a side
  // bearing of two bytes.
  const uint16_t longs = U16(header, 34);
  // Glyphs past the full records share the last advance, and their bearings follow as a plain
  // 16-bit array. With 3 full records and glyph 5, the advance is read at 3 * 4 - 4 = 8 and the
  // bearing at (3 + 5) * 2 = 16, which is 12 bytes of records plus two bearings.
  const uint16_t advance = U16(metrics, glyph < longs ? glyph * 4u : longs * 4u - 4);
  const int16_t bearing = static_cast<int16_t>(U16(metrics, glyph < longs ? glyph * 4u + 2 : (longs + glyph) * 2u));
  return {advance, bearing};
}

// ---- the stream read back ---------------------------------------------------------------------------------------

struct Character {
  uint16_t code = 0;
  std::vector<uint8_t> data;
};

// One font header and the characters sent for its font until the next header or removal of that name.
struct Download {
  std::string name;
  // Stays -1 until a BeginFontHeader has supplied a format, so an unset value cannot pass for
  // format 0.
  double format = -1;
  std::vector<std::vector<uint8_t>> pieces;  // the data of each ReadFontHeader
  std::vector<uint8_t> header;               // all of it
  std::vector<Character> characters;
  // Set by a RemoveFont of the same name; from then on characters are no longer added to this
  // download.
  bool removed = false;
};

struct ReadBack {
  std::vector<Download> downloads;
  std::vector<std::string> removed;  // RemoveFont names, in order
  std::vector<Character> later;      // characters of a font whose header went earlier
  std::vector<uint8_t> ops;          // every operator
};

// The tokenizer gives array elements as doubles, so the name is put together one character at a
// time. A command without a FontName gives an empty string.
std::string NameOf(const drvtest::XLCommand& c) {
  const drvtest::XLAttribute* a = c.Find(At(XLAttr::FontName));
  std::string name;
  if (a != nullptr) {
    for (double v : a->value.values) name.push_back(static_cast<char>(v));
  }
  return name;
}

// Reads a stream of font operators; every size the stream states is checked against the data it carries.
ReadBack Read(const std::vector<uint8_t>& bytes) {
  ReadBack back;
  const drvtest::XLTokens tokens = drvtest::XLTokenize(bytes);
  EXPECT_TRUE(tokens.ok) << tokens.error;
  // Points into the downloads vector, whose elements may move when it grows. That is harmless, as
  // the pointer is set again straight after each push_back and goes back to null at EndFontHeader.
  Download* open = nullptr;
  std::string char_font;
  for (const drvtest::XLCommand& c : tokens.commands) {
    back.ops.push_back(c.op);
    if (c.op == Op(XLOp::BeginFontHeader)) {
      back.downloads.push_back(Download{});
      open = &back.downloads.back();
      open->name = NameOf(c);
      open->format = c.Find(At(XLAttr::FontFormat))->value.values.at(0);
    } else if (c.op == Op(XLOp::ReadFontHeader)) {
      EXPECT_NE(open, nullptr) << "ReadFontHeader outside a header";
      // Leaves this command out instead of using a null pointer, so one misplaced ReadFontHeader
      // is reported without ending the whole test program.
      if (open == nullptr) continue;
      EXPECT_TRUE(c.hasData);
      EXPECT_EQ(c.Find(At(XLAttr::FontHeaderLength))->value.values.at(0), static_cast<double>(c.data.size()));
      // A piece may hold at most 65535 bytes, the largest length a 16-bit value can state; longer
      // data has to be split by the writer.
      EXPECT_LE(c.data.size(), 65535u);
      open->pieces.push_back(c.data);
      open->header.insert(open->header.end(), c.data.begin(), c.data.end());
    } else if (c.op == Op(XLOp::EndFontHeader)) {
      open = nullptr;
    } else if (c.op == Op(XLOp::BeginChar)) {
      // ReadChar does not name its font, so the name is remembered from the BeginChar that opened
      // the run.
      char_font = NameOf(c);
    } else if (c.op == Op(XLOp::ReadChar)) {
      EXPECT_TRUE(c.hasData);
      EXPECT_EQ(c.Find(At(XLAttr::CharDataSize))->value.values.at(0), static_cast<double>(c.data.size()));
      // Searched afresh for each character. The loop has no break, so among live downloads of the
      // same name the newest one wins. When none is found, the header was in bytes read earlier,
      // and the character goes to the later list.
      Download* target = nullptr;
      for (Download& d : back.downloads) {
        if (d.name == char_font && !d.removed) target = &d;
      }
      const Character character{static_cast<uint16_t>(c.Find(At(XLAttr::CharCode))->value.values.at(0)), c.data};
      (target != nullptr ? target->characters : back.later).push_back(character);
    } else if (c.op == Op(XLOp::RemoveFont)) {
      back.removed.push_back(NameOf(c));
      // Marks each download of that name, so characters sent after the removal need a new header
      // to be counted.
      for (Download& d : back.downloads) {
        if (d.name == back.removed.back()) d.removed = true;
      }
    }
  }
  return back;
}

// A font header: the descriptor and the segments, each checked to lie within the header, up to the
// null segment, which must end it.
struct Header {
  uint8_t format = 0xFF;
  uint16_t symbol_set = 0;
  uint8_t scaling = 0;
  uint16_t declared = 0;
  std::vector<std::string> tags;  // in order, the null segment left out
  // Keyed by tag, so a repeated segment would overwrite the first here; the tag list above would
  // still show both.
  std::map<std::string, std::vector<uint8_t>> segments;
  uint32_t segment_bytes = 0;  // tags and sizes included
};

Header ParseHeader(const std::vector<uint8_t>& bytes) {
  Header h;
  if (bytes.size() < 8) {
    ADD_FAILURE() << "no descriptor";
    return h;
  }
  // The descriptor has eight bytes: format, orientation, symbol set in two bytes, scaling,
  // variety, and the declared number of characters in two bytes, high byte first.
  h.format = bytes[0];
  EXPECT_EQ(bytes[1], 0) << "orientation";
  h.symbol_set = U16(bytes, 2);
  h.scaling = bytes[4];
  EXPECT_EQ(bytes[5], 0) << "variety";
  h.declared = U16(bytes, 6);
  size_t at = 8;
  // The loop ends only through a return: at the null segment, or with a failure when the data runs
  // out first. A header without a null segment is thus reported, not accepted.
  for (;;) {
    // The unsigned subtraction cannot wrap, because the position is moved only over data already
    // checked to lie within the header.
    if (bytes.size() - at < 6) {
      ADD_FAILURE() << "segment header past the end at " << at;
      return h;
    }
    const std::string tag(bytes.begin() + at, bytes.begin() + at + 2);
    const uint32_t size = U32(bytes, at + 2);
    if (tag == "\xFF\xFF") {
      EXPECT_EQ(size, 0u);
      EXPECT_EQ(at + 6, bytes.size()) << "the null segment ends the header";
      return h;
    }
    // The six bytes of tag and size were checked just before, so subtracting them is sound.
    // Comparing the size with what is left, instead of adding it to the position, avoids overflow
    // when a broken size is huge.
    if (bytes.size() - at - 6 < size) {
      ADD_FAILURE() << "segment " << tag << " passes the end";
      return h;
    }
    h.tags.push_back(tag);
    h.segments[tag] = std::vector<uint8_t>(bytes.begin() + at + 6, bytes.begin() + at + 6 + size);
    h.segment_bytes += 6 + size;
    at += 6 + size;
  }
}

// ---- fonts and the back-end ------------------------------------------------------------------------------------

GFontMetrics FontMetrics(int32_t symbol_set, bool vertical, uint16_t first, uint16_t last) {
  // Resolution, height and scale are the same for all tests. Only the symbol set, the direction
  // and the code range vary; the range decides how many characters a header declares.
  GFontMetrics m;
  m.verticalResolution = 600;
  m.horizontalResolution = 600;
  m.emHeight = 50;
  m.weight = 400;
  m.symbolSet = symbol_set;
  m.xScale = 1.0f;
  m.yScale = 1.0f;
  m.firstChar = first;
  m.lastChar = last;
  m.typefaceName = "Face";
  m.verticalFont = vertical;
  return m;
}

GTextString TextOstrelfont(const std::vector<uint16_t>& codes, int32_t symbol_set) {
  return GTextString(GCodeBuffer<uint16_t>::Copy(codes), symbol_set);
}

class FontDownloadTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    drvtest::RegisterFontTestClasses();
    // The fonts and the device come after the class registration, and TearDown takes them apart
    // before it withdraws that registration.
    os_ = new GOSFactoryNT();
    pool_ = new drvtest::GImageFontPool();
    ASSERT_FALSE(DejaVu().bytes.empty()) << "DejaVu Sans (installed by scripts/setup.sh)";
    ASSERT_FALSE(Droid().bytes.empty()) << "Droid Sans Fallback (installed by scripts/setup.sh)";
    // The session is opened before the budget is set, because a document start clears the usage
    // and can set the limit.
    ASSERT_EQ(job_.Start(), 0);
    // 64 MB is ample for the fonts used here, so no download is evicted unless a test sets a
    // smaller budget itself.
    job_.device->GetMemoryBudget().Reset(64u << 20);
    // Throws away the stream header and session commands, so that the tests see font operators
    // alone.
    job_.Clear();
  }
  void TearDown() override {
    // The handles were built with a pointer to the device, so they go before it. The fonts go
    // before the pool that supplied their font files, and the base fixture is taken down last.
    handles_.clear();
    fonts_.clear();
    job_.device.reset();
    DeleteTTFontPool();
    delete os_;
    drvtest::UnregisterFontTestClasses();
    drvtest::PlatformFixture::TearDown();
  }

  GOstrel& Device() { return *job_.device; }

  // The image's address serves as the native font handle, and the pool finds the font file by that
  // same address. The fixture keeps the font, so the pointer given back is good until TearDown.
  GTestTTFont* TrueType(const GFontImage& image, const GFontMetrics& metrics) {
    auto* imp = new GTestFontImp(GFontImp::kTrueTypeKind, const_cast<GFontImage*>(&image), metrics, GFontRequest(),
                                 pool_->GetFontFile(const_cast<GFontImage*>(&image)));
    fonts_.push_back(std::make_unique<GTestTTFont>(imp, nullptr));
    return static_cast<GTestTTFont*>(fonts_.back().get());
  }
  // Needs no font file. The glyph images come from the font's bitmaps map, which a test fills in
  // before sending text.
  GTestBitmapFont* Bitmap(const GFontMetrics& metrics) {
    auto* imp = new GTestFontImp(GFontImp::kBitmapKind, &bitmap_native_, metrics, GFontRequest());
    fonts_.push_back(std::make_unique<GTestBitmapFont>(imp, nullptr));
    return static_cast<GTestBitmapFont*>(fonts_.back().get());
  }
  // A font of the back-end, in its list, of the kind and download type.
  GOstrelFontHandle& Handle(const std::string& name, int32_t type, GDownloadKind kind = GDownloadKind::kTrueType) {
    auto handle = std::make_unique<GOstrelFontHandle>(&Device());
    handle->SetName(name);
    handle->SetKind(kind);
    handle->SetDownloadType(type);
    // The device's list gets a clone while the test keeps its own handle. The two share their
    // state: the eviction test sets usage and last-use stamps through its handle after the clone
    // was added, and the device acts on them.
    Device().GetDownloadedFonts()->Add(GFontMetrics(), GFontRequest(), handle->Clone());
    handles_.push_back(std::move(handle));
    // The reference stays good when more handles are added, since the vector moves only the owning
    // pointers and not the objects.
    return *handles_.back();
  }
  ReadBack Out() {
    ReadBack back = Read(job_.Out());
    // Clearing after the read makes each call show only what was written since the one before.
    // Characters of a header read earlier therefore appear in the later list.
    job_.Clear();
    return back;
  }

  xltest::Job job_;
  GOSFactoryNT* os_ = nullptr;
  drvtest::GImageFontPool* pool_ = nullptr;
  // Holds no data; a bitmap font just needs some address as its native handle.
  GFontImage bitmap_native_;
  std::vector<std::unique_ptr<GFont>> fonts_;
  std::vector<std::unique_ptr<GOstrelFontHandle>> handles_;
};

// ---- the budget ----------------------------------------------------------------------------------------------------

TEST_F(FontDownloadTest, DeclaredCharactersAndHeaderPagesFollowTheCodeRange) {
  // The page count is one for an enabled budget, one more from 256 characters on, and the number
  // of characters divided by 256 and rounded up. So 1024 characters need 1 + 1 + 4 = 6 pages, and
  // 255 need 1 + 0 + 1 = 2.
  struct Case {
    uint16_t first, last;
    bool budget;
    uint16_t declared;
    uint32_t pages;
  } cases[] = {
      {0x20, 0x7E, true, 95, 2},         // budget + one page
      {0x20, 0x7E, false, 95, 1},
      {0, 299, true, 300, 4},            // n = 300: w = 1, p = 2
      {0, 299, false, 300, 3},
      {0, 254, true, 255, 2},            // below 256: one page, narrow
      {0, 255, true, 256, 3},            // 256: wide, one page
      {0, 0xFFFE, true, 1024, 6},        // at most 1024
      {0x20, 0xFFFF, true, 1024, 6},     // a last code of 0xFFFF declares 1024
      {0x80, 0x20, true, 1, 2},          // last below first: one character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " budget " << c.budget);
    Device().GetMemoryBudget().SetEnabled(c.budget ? 1 : 0);
    // Both ends of the range count: 0x7E - 0x20 + 1 = 95. Larger ranges are held to 1024, and a
    // reversed one still declares a single character, so a header never declares zero in these
    // cases.
    const uint16_t n = GOstrel::GetDeclaredCharCount(c.first, c.last);
    EXPECT_EQ(n, c.declared);
    EXPECT_EQ(Device().GetFontHeaderPages(n), c.pages);
  }
}

TEST_F(FontDownloadTest, SymbolSetValuesAreNumberTimes32PlusLetterLess64) {
  // "19U": 19 x 32 + 'U' - 64.
  struct Case {
    int32_t code;
    int number;
    char letter;
  } cases[] = {{1, 0, 'A'},  {2, 0, 'B'},  {3, 19, 'M'}, {4, 19, 'U'},  {5, 9, 'E'},   {6, 5, 'T'},
               {7, 9, 'G'},  {8, 9, 'H'},  {9, 9, 'V'},  {12, 19, 'L'}, {14, 9, 'R'},  {15, 19, 'T'},
               {16, 18, 'N'}, {17, 19, 'K'}, {18, 18, 'C'}, {19, 20, 'C'}, {20, 19, 'H'}, {21, 19, 'H'},
               {22, 18, 'H'}, {23, 18, 'T'}, {53, 579, 'L'}, {54, 581, 'L'}, {55, 14, 'L'}};
  // For code 4, 19 * 32 + 85 - 64 = 629. Different codes may share a value, as 20 and 21 both do.
  for (const Case& c : cases) EXPECT_EQ(GOstrel::GetSymbolSetValue(c.code), c.number * 32 + c.letter - 64) << c.code;
  // Codes that have no symbol set of their own answer 0, including a negative one.
  for (int32_t code : {0, 10, 11, 13, 24, 52, 56, -1}) EXPECT_EQ(GOstrel::GetSymbolSetValue(code), 0) << code;
}

// ---- the bitmap header ---------------------------------------------------------------------------------------------

TEST_F(FontDownloadTest, BitmapHeaderOfA95CharacterFont) {
  GTestBitmapFont* font = Bitmap(FontMetrics(1, false, 0x20, 0x7E));
  GScaledFont scaled(font, 1.0f, 1.0f);
  GOstrelFontHandle& handle = Handle("1BMFace", 1, GDownloadKind::kBitmap);
  // Only the header is written here, straight through the device; SendBitmapGlyphs below writes
  // the same header on its own when the font is not yet at the printer.
  Device().WriteBitmapFontHeader(handle, scaled);
  const ReadBack back = Out();
  ASSERT_EQ(back.downloads.size(), 1u);
  const Download& d = back.downloads[0];
  EXPECT_EQ(d.name, "1BMFace");
  EXPECT_EQ(d.format, 0);
  // Descriptor, resolution segment and null segment each go in a ReadFontHeader of their own, 8,
  // 10 and 6 bytes long, which makes the 24 bytes charged below.
  ASSERT_EQ(d.pieces.size(), 3u);
  // Format 0, orientation 0, symbol set 0A (1), bitmap (254), variety 0, 95 characters.
  EXPECT_EQ(drvtest::XLHex(d.pieces[0]), "00 00 00 01 FE 00 00 5F");
  // The resolution segment: 600 by 600 dots.
  EXPECT_EQ(drvtest::XLHex(d.pieces[1]), "42 52 00 00 00 04 02 58 02 58");
  EXPECT_EQ(drvtest::XLHex(d.pieces[2]), "FF FF 00 00 00 00");
  EXPECT_EQ(back.ops, (std::vector<uint8_t>{Op(XLOp::BeginFontHeader), Op(XLOp::ReadFontHeader),
                                            Op(XLOp::ReadFontHeader), Op(XLOp::ReadFontHeader),
                                            Op(XLOp::EndFontHeader)}));
  // The handle takes over the declared count; it is the ceiling for the characters sent later.
  EXPECT_EQ(handle.GetCharCount(), 95);
  // The 24 header bytes, then the estimate of two pages: ((1 + 0 + 1) << 10) + 650.
  EXPECT_EQ(handle.GetBytesUsed(), 24u + 2048u + 650u);
  // The budget was empty at SetUp and this is the only download, so the two figures must agree.
  EXPECT_EQ(Device().GetMemoryBudget().GetUsed(), handle.GetBytesUsed());
}

// ---- the TrueType header -----------------------------------------------------------------------------------------

// Checks the global-table segment against the font file: the directory's fields, its entries in
// order with offsets that follow each other, each table whole and zero-padded.
void ExpectGlobalTables(const std::vector<uint8_t>& gt, const GFontImage& image, const std::vector<std::string>& tags) {
  // The offset table's twelve bytes are read below, so a shorter segment has to stop the check
  // here.
  ASSERT_GE(gt.size(), 12u);
  EXPECT_EQ(U32(gt, 0), 0x00010000u);
  const uint16_t k = U16(gt, 4);
  // An assertion, because the loop below uses the count as an index into the expected tags.
  ASSERT_EQ(k, tags.size());
  // Finds the largest power of two not above the number of tables, and its exponent, for the three
  // search fields. With 6 tables they are 16 * 4 = 64, 2 and 16 * (6 - 4) = 32.
  uint16_t s = 1;
  uint16_t log = 0;
  while (s * 2 <= k) {
    s = static_cast<uint16_t>(s * 2);
    ++log;
  }
  EXPECT_EQ(U16(gt, 6), 16 * s);
  EXPECT_EQ(U16(gt, 8), log);
  EXPECT_EQ(U16(gt, 10), 16 * (k - s));
  // The first table begins right behind the directory, at 12 + 16 * 6 = 108 for six tables. Each
  // later one must start where its predecessor ended.
  uint32_t next = 12 + 16u * k;
  for (uint16_t i = 0; i < k; ++i) {
    const size_t e = 12 + 16u * i;
    const std::string tag(gt.begin() + e, gt.begin() + e + 4);
    SCOPED_TRACE(tag);
    EXPECT_EQ(tag, tags[i]);
    EXPECT_EQ(U32(gt, e + 4), 0u) << "checksum";
    const uint32_t offset = U32(gt, e + 8);
    const uint32_t length = U32(gt, e + 12);
    // This entry has no counterpart in the font file and carries no data, so offset and length are
    // zero and the running offset stays where it is.
    if (tag == "gdir") {
      EXPECT_EQ(offset, 0u);
      EXPECT_EQ(length, 0u);
      continue;
    }
    EXPECT_EQ(offset, next);
    EXPECT_EQ(length % 4, 0u);
    // Must hold before the bytes are compared, as the loops below index the segment with these
    // values.
    ASSERT_LE(offset + length, gt.size());
    const std::vector<uint8_t> table = FileTable(image, tag);
    // Lengths in the directory include the padding to four bytes: a table of 70001 bytes is listed
    // with 70004.
    EXPECT_EQ(length, (table.size() + 3) / 4 * 4);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), gt.begin() + offset)) << "the table whole";
    for (uint32_t p = static_cast<uint32_t>(table.size()); p < length; ++p) EXPECT_EQ(gt[offset + p], 0) << p;
    next = offset + length;
  }
  EXPECT_EQ(next, gt.size()) << "the segment ends with the last table";
}

TEST_F(FontDownloadTest, TrueTypeHeaderOfDejaVuSansCarriesItsGlobalTablesAndTheGalleyOfItsSymbolSet) {
  // The field is the font's own symbol set and the type is the one it is downloaded in. The galley
  // depends on both when the field is 17, and then one type, 5, has no such segment at all. The
  // other two pairs show the short form of six bytes.
  struct Case {
    int32_t field;
    int32_t type;
    std::string galley;  // hex of the GC segment's data, "none" for no segment
  } cases[] = {
      {17, 17, "00 00 FF FF 00 01 00 00 00 FF 00 A5"},
      {17, 2, "00 00 FF FF 00 01 00 00 00 FF 00 A5"},
      {17, 16, "00 00 FF FF 00 03 00 20 00 7D FF 65 20 3E 20 3E FF 65 FF 61 FF 9F FF 65"},
      {17, 5, "none"},
      {16, 16, "00 00 FF FF 00 00"},
      {5, 2, "00 00 FF FF 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "field " << c.field << " type " << c.type);
    // Each case compares its own charge, so the usage of the header before it is cleared first.
    Device().GetMemoryBudget().ResetUsage();
    // The range is far wider than 1024 codes, so the declared count is expected at its ceiling.
    GTestTTFont* font = TrueType(DejaVu(), FontMetrics(c.field, false, 0x20, 0xFFFD));
    GOstrelFontHandle& handle = Handle("2TTDejaVu", c.type);
    ASSERT_TRUE(Device().WriteTrueTypeFontHeader(handle, font));
    const ReadBack back = Out();
    ASSERT_EQ(back.downloads.size(), 1u);
    const Download& d = back.downloads[0];
    EXPECT_EQ(d.name, "2TTDejaVu");
    EXPECT_EQ(d.format, 0);
    const Header h = ParseHeader(d.header);
    EXPECT_EQ(h.format, 0);
    EXPECT_EQ(h.symbol_set, GOstrel::GetSymbolSetValue(c.type));
    // A scaling byte of 1 marks the TrueType header, where the bitmap header has 254.
    EXPECT_EQ(h.scaling, 1);
    EXPECT_EQ(h.declared, 1024);
    EXPECT_EQ(handle.GetCharCount(), 1024);
    std::vector<std::string> tags{"GT"};
    if (c.galley != "none") tags.push_back("GC");
    EXPECT_EQ(h.tags, tags);
    // The order is alphabetical, with gdir at its place among the file's tables. The first tag is
    // padded with a blank, as tags have four characters.
    ExpectGlobalTables(h.segments.at("GT"), DejaVu(), {"cvt ", "fpgm", "gdir", "head", "maxp", "prep"});
    if (c.galley != "none") {
      EXPECT_EQ(drvtest::XLHex(h.segments.at("GC")), c.galley);
    }
    // Pieces: the descriptor, the directory with its segment's tag and size, each table with its
    // padding, the galley, the null segment.
    EXPECT_EQ(d.pieces.front().size(), 8u);
    // The directory piece holds 6 + 12 + 96 = 114 bytes, since the segment's tag and size travel
    // with it.
    EXPECT_EQ(d.pieces[1].size(), 6u + 12u + 16u * 6u);
    // Six directory entries give only five table pieces, because gdir has no data. With a galley
    // that makes nine pieces in all, without one eight.
    EXPECT_EQ(d.pieces.size(), 2u + 5u + (c.galley != "none" ? 1u : 0u) + 1u);
    // Charged: the header but the global segment's tag and size, then the estimate for 1024
    // characters: ((1 + 1 + 4) x 256 + 1024) x 4.
    EXPECT_EQ(handle.GetBytesUsed(), d.header.size() - 6 + (6u * 256u + 1024u) * 4u);
  }
}

// A vertical font adds up to two segments. VE lists code ranges left out of vertical treatment and
// depends on both the font's symbol set and the download type; VR carries the descender and is
// there in each case, even when VE is not.
TEST_F(FontDownloadTest, VerticalHeaderChoosesItsExclusionsBySymbolSetAndDownloadType) {
  // The ranges are stored flat as pairs of first and last code, both included. These 46 values are
  // the 23 ranges that the case below counts.
  const std::vector<uint16_t> list_a = {0x0000, 0x00A6, 0x00A9, 0x00AF, 0x00B2, 0x00B3, 0x00B5, 0x00B5, 0x00B7, 0x00F6,
                                        0x00F8, 0x00FF, 0x20A9, 0x20A9, 0x2195, 0x2195, 0x21B5, 0x21B5, 0x22A0, 0x22A0,
                                        0x2550, 0x2551, 0x2554, 0x2554, 0x2557, 0x2557, 0x255A, 0x255A, 0x255D, 0x255D,
                                        0x2560, 0x2560, 0x2563, 0x2563, 0x2566, 0x2566, 0x2569, 0x2569, 0x256C, 0x256C,
                                        0x2591, 0x2592, 0xFF60, 0xFFDF, 0xFFE7, 0xFFFF};
  const std::vector<uint16_t> list_e = {0x0000, 0x00FF, 0x20A9, 0x20A9, 0xFF60, 0xFFDF, 0xFFE7, 0xFFFF};
  const std::vector<uint16_t> all8 = {0x0000, 0x00FF};
  const std::vector<uint16_t> all7 = {0x0000, 0x007F};
  // Where the ranges are spelled out they are compared whole. For the longer lists only the count,
  // the end of the first range and the start of the last one are given. A count of zero means that
  // the segment must be missing.
  struct Case {
    int32_t f, t;
    std::vector<uint16_t> ranges;  // empty: no VE segment
    size_t count;                  // ranges, for the lists given by their ends only
    uint16_t first_last, last_first;
  } cases[] = {
      {17, 17, all8, 1, 0, 0},      {17, 16, list_a, 23, 0, 0},   {17, 2, {}, 0, 0, 0},
      {23, 23, all7, 1, 0, 0},      {23, 16, {}, 12, 0x00A1, 0xFFE7}, {23, 5, {}, 0, 0, 0},
      {18, 16, {}, 13, 0x00A6, 0xFFE7}, {19, 19, all7, 1, 0, 0},  {18, 2, {}, 0, 0, 0},
      {20, 16, list_e, 4, 0, 0},    {22, 21, all7, 1, 0, 0},      {21, 2, {}, 0, 0, 0},
      {16, 2, list_e, 4, 0, 0},     {5, 5, all7, 1, 0, 0},
  };
  // Read from the font file itself, at 70 in the OS/2 table, so that the expected value does not
  // depend on the code under test. It is signed, hence the casts here and at the comparison.
  const int16_t descender = static_cast<int16_t>(U16(FileTable(Droid(), "OS/2"), 70));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "f " << c.f << " t " << c.t);
    GTestTTFont* font = TrueType(Droid(), FontMetrics(c.f, true, 0, 0xFFFF));
    GOstrelFontHandle& handle = Handle("V", c.t);
    ASSERT_TRUE(Device().WriteTrueTypeFontHeader(handle, font));
    EXPECT_TRUE(handle.HasVerticalMetrics());
    // Out() clears the stream, so the first download is this case's own although all cases use the
    // same name.
    const Header h = ParseHeader(Out().downloads.at(0).header);
    const bool excluded = c.count != 0;
    std::vector<std::string> tags{"GT"};
    // Only a field of 17 with a type other than 17, 2 or 16 goes without this segment, so each
    // case here has it.
    if (c.f != 17 || c.t == 17 || c.t == 2 || c.t == 16) tags.push_back("GC");
    if (excluded) tags.push_back("VE");
    tags.push_back("VR");
    EXPECT_EQ(h.tags, tags);
    if (excluded) {
      const std::vector<uint8_t>& ve = h.segments.at("VE");
      ASSERT_GE(ve.size(), 4u);
      EXPECT_EQ(U16(ve, 0), 0) << "format";
      ASSERT_EQ(U16(ve, 2), c.count);
      // Four bytes of format and count, then four per range; list_a with its 23 ranges makes 96.
      ASSERT_EQ(ve.size(), 4 + 4 * c.count);
      std::vector<uint16_t> got;
      for (size_t i = 4; i < ve.size(); i += 2) got.push_back(U16(ve, i));
      if (!c.ranges.empty()) {
        EXPECT_EQ(got, c.ranges);
      } else {
        EXPECT_EQ(got[1], c.first_last);
        // The next to last value is the start of the final range.
        EXPECT_EQ(got[got.size() - 2], c.last_first);
      }
      for (size_t i = 0; i < got.size(); i += 2) EXPECT_LE(got[i], got[i + 1]) << "a range runs upwards";
      // Compares each start with the end before it. The strict comparison rules out overlaps and
      // also a shared end code.
      for (size_t i = 2; i < got.size(); i += 2) EXPECT_GT(got[i], got[i - 1]) << "ranges ascend apart";
    }
    const std::vector<uint8_t>& vr = h.segments.at("VR");
    ASSERT_EQ(vr.size(), 4u);
    EXPECT_EQ(U16(vr, 0), 0) << "format";
    EXPECT_EQ(static_cast<int16_t>(U16(vr, 2)), descender);
  }
}

TEST_F(FontDownloadTest, AHeaderIsSplitIntoPiecesOf65535BytesWithEachTablesPadding) {
  using namespace ttfbuild;
  // fpgm of 70001 bytes: a full piece, then the rest with its 3 padding bytes; prep of 65534 bytes: its
  // 2 padding bytes do not fit beside it and go alone.
  std::vector<uint8_t> fpgm(70001);
  // The changing values let a piece that is lost, repeated or out of place show up when the table
  // is compared with the file.
  for (size_t i = 0; i < fpgm.size(); ++i) fpgm[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<uint8_t> prep(65534, 0xB0);
  auto [loca, glyf] = LocaGlyf({SimpleGlyph(10)}, true);
  Font f;
  f.Add("OS/2", Os2(0x20, 0x7E))
      .Add("cmap", Cmap({{3, 1, Format4({})}}))
      .Add("fpgm", fpgm)
      .Add("glyf", glyf)
      .Add("head", Head(0, 0, 100, 100, 1))
      .Add("hhea", Hhea(1))
      .Add("hmtx", ttfbuild::Metrics({{500, 1}}, {}))
      .Add("loca", loca)
      .Add("maxp", Maxp(1))
      .Add("prep", prep);
  const GFontImage image{f.Build()};
  GOstrelFontHandle& handle = Handle("Big", 1);
  ASSERT_TRUE(Device().WriteTrueTypeFontHeader(handle, TrueType(image, FontMetrics(1, false, 0x20, 0x7E))));
  const Download d = Out().downloads.at(0);
  std::vector<size_t> sizes;
  for (const auto& p : d.pieces) sizes.push_back(p.size());
  // The tag and size, the offset table and five entries make 98 bytes.
  const size_t directory = 6 + 12 + 16 * 5;  // fpgm, gdir, head, maxp, prep
  // In order: descriptor, directory, the full first piece of fpgm, its remaining 4466 bytes with 3
  // of padding, head at 54 + 2, maxp at 6 + 2, prep, its two padding bytes, a galley of 12 bytes
  // with tag and size, and the null segment. As gdir has no data, it has no piece.
  EXPECT_EQ(sizes, (std::vector<size_t>{8, directory, 65535, 70001 - 65535 + 3, 56, 8, 65534, 2, 12, 6}));
  const Header h = ParseHeader(d.header);
  EXPECT_EQ(h.declared, 95);
  // Checks the pieces joined together again, so the split must neither lose nor add a byte.
  ExpectGlobalTables(h.segments.at("GT"), image, {"fpgm", "gdir", "head", "maxp", "prep"});
}

// The font has no hhea table, as only the horizontal metrics themselves are added. The header is
// then refused before anything is written, so the printer is never left with half a font.
TEST_F(FontDownloadTest, AFontLackingAHeaderTableGetsNoHeaderAndSendsNoGlyphs) {
  using namespace ttfbuild;
  auto [loca, glyf] = LocaGlyf({SimpleGlyph(10), SimpleGlyph(12)}, true);
  Font f;
  f.Add("OS/2", Os2(0x20, 0x7E))
      .Add("cmap", Cmap({{3, 1, Format4({{0x41, 0x41, static_cast<uint16_t>(1 - 0x41), {}}})}}))
      .Add("glyf", glyf)
      .Add("head", Head(0, 0, 100, 100, 1))
      .Add("hmtx", ttfbuild::Metrics({{500, 1}, {600, 2}}, {}))
      .Add("loca", loca)
      .Add("maxp", Maxp(2));
  const GFontImage image{f.Build()};
  GTestTTFont* font = TrueType(image, FontMetrics(16, false, 0x20, 0x7E));
  GOstrelFontHandle& handle = Handle("NoHhea", 16);
  EXPECT_FALSE(Device().WriteTrueTypeFontHeader(handle, font));
  const GTextString text = TextOstrelfont({0x41, 0x41}, 16);
  // The whole text counts as dealt with although nothing is sent. A caller that steps through a
  // text by this answer would otherwise stay at the same place for ever.
  EXPECT_EQ(Device().SendTrueTypeGlyphs(handle, font, text), 2);
  EXPECT_EQ(handle.GetCharCount(), 0);
  // The second try ends like the first, with no header and no characters.
  EXPECT_EQ(Device().SendTrueTypeGlyphs(handle, font, text), 2);
  EXPECT_TRUE(job_.Out().empty());
  EXPECT_EQ(handle.GetBytesUsed(), 0u);
  EXPECT_FALSE(handle.IsSent(0x41));
}

// ---- eviction before a header ----------------------------------------------------------------------------------------

TEST_F(FontDownloadTest, AHeaderEvictsTheLeastRecentlyUsedDownloadOnlyWhenItsNeedIsNotLeft) {
  // n = 300 codes: w = 1, p = 2; the need is ((1 + 1 + 2) x 256 + 300) x 4 + c + 682.
  GTestTTFont* probe_font = TrueType(DejaVu(), FontMetrics(16, false, 0x20, 0x20 + 299));
  // A first download is made only to learn the size of the global tables in this font, which the
  // need depends on.
  GOstrelFontHandle& probe = Handle("Probe", 16);
  ASSERT_TRUE(Device().WriteTrueTypeFontHeader(probe, probe_font));
  const Download d = Out().downloads.at(0);
  const uint32_t c = static_cast<uint32_t>(ParseHeader(d.header).segments.at("GT").size());
  // This comes to 5296 + c + 682. It is more than the charge checked next, so a header can cause
  // an eviction although its actual charge would still have fitted.
  const uint32_t need = (4u * 256u + 300u) * 4u + c + 682u;
  EXPECT_EQ(probe.GetBytesUsed(), d.header.size() - 6 + (4u * 256u + 300u) * 4u);
  // Gives the charge back to the budget, and the Out() that follows drops the removal command, so
  // the cases start without traces of the probe.
  probe.Release();
  Out();

  struct Case {
    uint32_t left;  // bytes left in the budget before the header
    // Exactly the need is enough. With one byte less, a single download of 1000 bytes has to go,
    // and that covers the shortage.
    std::vector<std::string> removed;
  } cases[] = {{need, {}}, {need - 1, {"Stamp3"}}, {need + 1000, {}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.left);
    GMemoryBudget& budget = Device().GetMemoryBudget();
    // Three handles of 1000 bytes are charged next, which leaves exactly the amount the case asks
    // for.
    budget.Reset(k.left + 3000);
    Handle("Stamp5", 16).AddBytesUsed(1000);
    handles_.back()->SetLastUse(5);
    Handle("Resident", 16, GDownloadKind::kResident).AddBytesUsed(1000);
    // The resident font has the oldest stamp but must be passed over, so the next oldest, 3, is
    // taken instead. The stamps are not in the order of adding, so picking the first entry would
    // fail too.
    handles_.back()->SetLastUse(1);
    Handle("Stamp3", 16).AddBytesUsed(1000);
    handles_.back()->SetLastUse(3);
    ASSERT_EQ(budget.GetRemaining(), k.left);
    GOstrelFontHandle& font = Handle("New", 16);
    ASSERT_TRUE(Device().WriteTrueTypeFontHeader(font, probe_font));
    EXPECT_EQ(Out().removed, k.removed);
    // Frees the case's fonts before the budget is set up again, and the following Out() discards
    // the removals that this writes.
    Device().GetDownloadedFonts()->ReleaseAll();
    Out();
  }
}

// ---- characters ---------------------------------------------------------------------------------------------------------

// The fields of a TrueType character: format, class, size, bearings, advance and glyph, then the glyph.
struct TrueTypeChar {
  uint8_t format = 0, klass = 0;
  uint16_t size = 0;
  int16_t left = 0;
  uint16_t advance = 0;
  int16_t top = 0;
  uint16_t glyph = 0;
  std::vector<uint8_t> outline;
};
TrueTypeChar ParseChar(const std::vector<uint8_t>& data) {
  TrueTypeChar t;
  // Ten bytes are the shortest character: a class 1 header with no outline behind it.
  if (data.size() < 10) {
    ADD_FAILURE() << "a character of " << data.size() << " bytes";
    return t;
  }
  t.format = data[0];
  t.klass = data[1];
  t.size = U16(data, 2);
  EXPECT_EQ(t.size, data.size() - 2) << "the size counts the bytes from itself on";
  t.left = static_cast<int16_t>(U16(data, 4));
  t.advance = U16(data, 6);
  // In class 1 the glyph number is at 8 and the outline starts at 10. Class 2 puts the top bearing
  // at 8, which moves both on by two bytes.
  size_t at = 8;
  if (t.klass == 2) {
    t.top = static_cast<int16_t>(U16(data, 8));
    at = 10;
  }
  t.glyph = U16(data, at);
  t.outline.assign(data.begin() + at + 2, data.end());
  return t;
}

// The direction changes only the character's form: both runs must carry the same horizontal
// advance, left bearing and outline from the font file, and the vertical one adds its top bearing.
TEST_F(FontDownloadTest, DroidCharactersAreClass1HorizontallyAndClass2WithVerticalMetrics) {
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    GTestTTFont* font = TrueType(Droid(), FontMetrics(16, vertical, 0, 0xFFFF));
    GOstrelFontHandle& handle = Handle(vertical ? "V" : "H", 16);
    const uint16_t code = 0x6C38;  // a CJK ideograph
    const uint16_t glyph = font->MapCodeToGlyph(code, 16);
    ASSERT_NE(glyph, 0);
    // No header was written beforehand; sending the text writes it first, followed by the default
    // glyph.
    EXPECT_EQ(Device().SendTrueTypeGlyphs(handle, font, TextOstrelfont({code}, 16)), 1);
    const ReadBack back = Out();
    ASSERT_EQ(back.downloads.size(), 1u);
    const std::vector<Character>& chars = back.downloads[0].characters;
    // The default glyph 0 as 0xFFFF, then the text's character.
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].code, 0xFFFF);
    EXPECT_EQ(ParseChar(chars[0].data).glyph, 0);
    EXPECT_EQ(chars[1].code, code);
    const TrueTypeChar t = ParseChar(chars[1].data);
    EXPECT_EQ(t.format, 1);
    EXPECT_EQ(t.klass, vertical ? 2 : 1);
    // The fields before the outline take 10 bytes in class 1 and 12 in class 2.
    EXPECT_EQ(chars[1].data.size(), t.outline.size() + (vertical ? 12u : 10u));
    EXPECT_EQ(t.glyph, glyph);
    const auto [advance, left] = FileMetrics(Droid(), glyph, false);
    EXPECT_EQ(t.advance, advance);
    EXPECT_EQ(t.left, left);
    if (vertical) {
      EXPECT_EQ(t.top, FileMetrics(Droid(), glyph, true).second) << "top side bearing from vmtx";
    }
    EXPECT_EQ(t.outline, FileGlyph(Droid(), glyph));
    EXPECT_FALSE(t.outline.empty());
    EXPECT_TRUE(handle.IsSent(code));
    // Glyph numbers are marked from 0x10000 on, above all 16-bit codes, so one record can hold
    // both kinds without a clash.
    EXPECT_TRUE(handle.IsSent(0x10000u + glyph));
  }
}

// A small font: glyph 3 is made of 1 and 2, glyph 4 of 1 and 5, glyph 6 of itself; 'A' shows 3, 'B' 4,
// 'C' 6, 'D' 1; other codes map to glyph 0.
GFontImage CompositeFont() {
  using namespace ttfbuild;
  // The order of the list gives the glyph numbers, from 0 to 6. The component lists refer to
  // these, and so do the four map entries for the codes 0x41 to 0x44.
  auto [loca, glyf] = LocaGlyf({SimpleGlyph(8), SimpleGlyph(10), SimpleGlyph(12), CompositeGlyph({1, 2}),
                                CompositeGlyph({1, 5}), SimpleGlyph(14), CompositeGlyph({6})},
                               true);
  Font f;
  f.Add("OS/2", Os2(0x20, 0x7E))
      .Add("cmap", Cmap({{3, 1, Format4({{0x41, 0x44, 0, {3, 4, 6, 1}}})}}))
      .Add("glyf", glyf)
      .Add("head", Head(0, 0, 100, 100, 1))
      .Add("hhea", Hhea(7))
      .Add("hmtx", ttfbuild::Metrics({{500, 1}, {510, 2}, {520, 3}, {530, 4}, {540, 5}, {550, 6}, {560, 7}}, {}))
      .Add("loca", loca)
      .Add("maxp", Maxp(7));
  return GFontImage{f.Build()};
}

// Components follow the character that needs them, and each glyph is sent once in that role. 'A'
// brings 1 and 2; 'B' then adds only 5, as 1 is already there. 'C' names itself and is marked as
// sent by then, which ends what would otherwise be an endless descent.
TEST_F(FontDownloadTest, CompositeComponentsGoOnceAsCode0xFFFFAndASelfReferenceEnds) {
  const GFontImage image = CompositeFont();
  GTestTTFont* font = TrueType(image, FontMetrics(16, false, 0x20, 0x7E));
  GOstrelFontHandle& handle = Handle("Comp", 16);
  EXPECT_EQ(Device().SendTrueTypeGlyphs(handle, font, TextOstrelfont({'A', 'B', 'C'}, 16)), 3);
  ReadBack back = Out();
  ASSERT_EQ(back.downloads.size(), 1u);
  // Collects code and glyph together, as components share the code 0xFFFF and can be told apart
  // only by their glyph.
  std::vector<std::pair<uint16_t, uint16_t>> sent;  // (code, glyph)
  for (const Character& c : back.downloads[0].characters) sent.emplace_back(c.code, ParseChar(c.data).glyph);
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {0xFFFF, 0}, {'A', 3}, {0xFFFF, 1}, {0xFFFF, 2}, {'B', 4}, {0xFFFF, 5}, {'C', 6}};
  EXPECT_EQ(sent, expected);
  // Glyph 1 is now at the printer as a component, but 'D' is a character of its own.
  EXPECT_EQ(Device().SendTrueTypeGlyphs(handle, font, TextOstrelfont({'D', 'A'}, 16)), 2);
  back = Out();
  // The font is still at the printer, so no header is written and the character lands in the later
  // list.
  ASSERT_EQ(back.downloads.size(), 0u);
  ASSERT_EQ(back.later.size(), 1u);
  EXPECT_EQ(back.later[0].code, 'D');
  EXPECT_EQ(ParseChar(back.later[0].data).glyph, 1);
  EXPECT_EQ(back.ops, (std::vector<uint8_t>{Op(XLOp::BeginChar), Op(XLOp::ReadChar), Op(XLOp::EndChar)}));
}

TEST_F(FontDownloadTest, AGlyphPastTheCharacterSizeOrWithoutMetricsGoesWithoutItsOutline) {
  using namespace ttfbuild;
  // Glyph 1 fills a class 1 character to 65534 bytes; glyph 2 would pass 65535; glyph 3 has no side
  // bearing in hmtx.
  auto big = [](size_t size) {
    // Begins as a well-formed simple glyph and is then filled up to the size wanted.
    std::vector<uint8_t> g = SimpleGlyph(10);
    g.resize(size, 0x5A);
    return g;
  };
  // With ten bytes in front of the outline, 65524 makes a character of 65534 bytes, and 65526
  // would make 65536.
  auto [loca, glyf] = LocaGlyf({SimpleGlyph(8), big(65524), big(65526), SimpleGlyph(12)}, true);
  Font f;
  f.Add("OS/2", Os2(0x20, 0x7E))
      .Add("cmap", Cmap({{3, 1, Format4({{0x41, 0x43, 0, {1, 2, 3}}})}}))
      .Add("glyf", glyf)
      .Add("head", Head(0, 0, 100, 100, 1))
      .Add("hhea", Hhea(3))
      .Add("hmtx", ttfbuild::Metrics({{500, 1}, {510, 2}, {520, 3}}, {}))
      .Add("loca", loca)
      .Add("maxp", Maxp(4));
  const GFontImage image{f.Build()};
  GTestTTFont* font = TrueType(image, FontMetrics(16, false, 0x20, 0x7E));
  GOstrelFontHandle& handle = Handle("Sizes", 16);
  EXPECT_EQ(Device().SendTrueTypeGlyphs(handle, font, TextOstrelfont({'A', 'B', 'C'}, 16)), 3);
  const ReadBack back = Out();
  ASSERT_EQ(back.downloads.size(), 1u);
  const std::vector<Character>& chars = back.downloads[0].characters;
  // The default glyph comes first, which is why the checks below look one place further on.
  ASSERT_EQ(chars.size(), 4u);
  struct Expected {
    uint16_t code;
    uint16_t glyph;
    size_t outline;
  } expected[] = {{'A', 1, 65524}, {'B', 2, 0}, {'C', 3, 0}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].code);
    EXPECT_EQ(chars[i + 1].code, expected[i].code);
    const TrueTypeChar t = ParseChar(chars[i + 1].data);
    EXPECT_EQ(t.glyph, expected[i].glyph);
    EXPECT_EQ(t.outline.size(), expected[i].outline);
    if (expected[i].outline != 0) {
      EXPECT_EQ(t.outline, FileGlyph(image, expected[i].glyph));
    }
    // A character that went without its outline is still marked, so later texts do not send it
    // again.
    EXPECT_TRUE(handle.IsSent(expected[i].code));
  }
}

// A code without a glyph of its own is marked to save a second lookup and send, and it takes part
// in the glyph count. The repeated H goes out once.
TEST_F(FontDownloadTest, ASecondTextSendsOnlyItsNewCodesAndAGlyph0CodeIsMarkedButNotSent) {
  GTestTTFont* font = TrueType(DejaVu(), FontMetrics(16, false, 0x20, 0xFFFD));
  GOstrelFontHandle& handle = Handle("Two", 16);
  const uint16_t unmapped = 0xE8FF;  // a private-use code without a glyph
  ASSERT_EQ(font->MapCodeToGlyph(unmapped, 16), 0);
  EXPECT_EQ(Device().SendTrueTypeGlyphs(handle, font, TextOstrelfont({'H', 'i', 'H', unmapped}, 16)), 4);
  ReadBack first = Out();
  ASSERT_EQ(first.downloads.size(), 1u);
  std::vector<uint16_t> codes;
  for (const Character& c : first.downloads[0].characters) codes.push_back(c.code);
  EXPECT_EQ(codes, (std::vector<uint16_t>{0xFFFF, 'H', 'i'}));
  EXPECT_TRUE(handle.IsSent(unmapped));
  // Kept from the first text, so that the second can be checked by its difference alone.
  const uint32_t used = handle.GetBytesUsed();
  const int16_t glyphs = handle.GetGlyphCount();
  EXPECT_EQ(glyphs, 4) << "0xFFFF, H, i and the unmapped code";

  const std::vector<uint8_t> bytes = job_.Out();
  EXPECT_TRUE(bytes.empty());
  // Of the five codes only 'o' is new, and it stands there twice. The answer counts the codes
  // dealt with, not the characters sent.
  EXPECT_EQ(Device().SendTrueTypeGlyphs(handle, font, TextOstrelfont({'i', 'H', 'o', unmapped, 'o'}, 16)), 5);
  // Read without clearing, because the same bytes are tokenized once more below to add up the
  // character sizes.
  ReadBack second = Read(job_.Out());
  EXPECT_EQ(second.downloads.size(), 0u) << "no second header";
  const drvtest::XLTokens tokens = drvtest::XLTokenize(job_.Out());
  std::vector<uint16_t> second_codes;
  uint32_t charged = 0;
  for (const auto& c : tokens.commands) {
    if (c.op != Op(XLOp::ReadChar)) continue;
    second_codes.push_back(static_cast<uint16_t>(c.Find(At(XLAttr::CharCode))->value.values.at(0)));
    charged += static_cast<uint32_t>(c.data.size());
  }
  job_.Clear();
  EXPECT_EQ(second_codes, (std::vector<uint16_t>{'o'}));
  EXPECT_EQ(handle.GetBytesUsed(), used + charged) << "the character's bytes are charged";
  EXPECT_EQ(handle.GetGlyphCount(), glyphs + 1);
  // Nothing new: nothing written.
  EXPECT_EQ(Device().SendTrueTypeGlyphs(handle, font, TextOstrelfont({'o', 'H'}, 16)), 2);
  EXPECT_TRUE(job_.Out().empty());
}

TEST_F(FontDownloadTest, ACodeInAnotherSetThanTheDownloadIsSentRemappedWithTheGlyphOfItsOwnSet) {
  GTestTTFont* font = TrueType(DejaVu(), FontMetrics(16, false, 0x20, 0xFFFD));
  GOstrelFontHandle& handle = Handle("Remap", 2);
  const uint16_t code = 0x0416;  // Cyrillic Zhe, outside the codes that pass through
  EXPECT_EQ(Device().SendTrueTypeGlyphs(handle, font, TextOstrelfont({code, 'A'}, 16)), 2);
  // Asking again after the send gives the code already assigned, the first one the remapper hands
  // out.
  const uint16_t device_code = Device().GetCodeRemapper()->Map(code);
  EXPECT_EQ(device_code, GFontCodeRemapper::kFirstCode);
  const ReadBack back = Out();
  ASSERT_EQ(back.downloads.size(), 1u);
  const auto& chars = back.downloads[0].characters;
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[1].code, device_code);
  EXPECT_EQ(ParseChar(chars[1].data).glyph, font->MapCodeToGlyph(code, 16));
  // This code passes through unchanged, so only the other one uses up a remapped code.
  EXPECT_EQ(chars[2].code, 'A');
  EXPECT_EQ(ParseHeader(back.downloads[0].header).symbol_set, GOstrel::GetSymbolSetValue(2));
}

TEST_F(FontDownloadTest, DefaultGlyphsOfASymbolSet17FontFollowTheDownloadType) {
  // Glyph 0 always goes as 0xFFFF. A field of 17 adds a second default for three types: 0xA5, or
  // 0xFF65, which is the 65381 given as its source. The source columns are unused where 0xFFFF
  // stands alone.
  struct Case {
    int32_t field, type;
    std::vector<uint16_t> codes;
    uint16_t source_code;
    int32_t source_set;
  } cases[] = {
      {17, 17, {0xFFFF, 0xA5}, 165, 17},
      {17, 2, {0xFFFF, 0xA5}, 165, 17},
      {17, 16, {0xFFFF, 0xFF65}, 65381, 16},
      {17, 5, {0xFFFF}, 0, 0},
      {16, 16, {0xFFFF}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << "/" << c.type);
    GTestTTFont* font = TrueType(Droid(), FontMetrics(c.field, false, 0, 0xFFFF));
    GOstrelFontHandle& handle = Handle("D", c.type);
    ASSERT_TRUE(Device().WriteTrueTypeFontHeader(handle, font));
    // Noted before the default glyphs go out, so that their own charge can be told from the
    // header's.
    const uint32_t header_charge = handle.GetBytesUsed();
    Out();
    Device().WriteDefaultGlyphs(handle, font);
    const drvtest::XLTokens tokens = drvtest::XLTokenize(job_.Out());
    job_.Clear();
    ASSERT_FALSE(tokens.commands.empty());
    // All the default glyphs go between the opening and the closing of a character run.
    EXPECT_EQ(tokens.commands.front().op, Op(XLOp::BeginChar));
    EXPECT_EQ(tokens.commands.back().op, Op(XLOp::EndChar));
    std::vector<uint16_t> codes;
    uint32_t bytes = 0;
    for (const auto& cmd : tokens.commands) {
      if (cmd.op != Op(XLOp::ReadChar)) continue;
      codes.push_back(static_cast<uint16_t>(cmd.Find(At(XLAttr::CharCode))->value.values.at(0)));
      bytes += static_cast<uint32_t>(cmd.data.size());
      const uint16_t glyph = ParseChar(cmd.data).glyph;
      if (codes.back() == 0xFFFF) {
        EXPECT_EQ(glyph, 0);
      } else {
        EXPECT_EQ(glyph, font->MapCodeToGlyph(c.source_code, c.source_set));
      }
    }
    EXPECT_EQ(codes, c.codes);
    // The defaults are marked like any other character, so a text that holds 0xA5 itself does not
    // send it again.
    for (uint16_t code : c.codes) EXPECT_TRUE(handle.IsSent(code));
    EXPECT_EQ(handle.GetGlyphCount(), static_cast<int16_t>(c.codes.size()));
    EXPECT_EQ(handle.GetBytesUsed(), header_charge + bytes);
  }
}

// The device answers how many codes from the given start fit, and the caller must release the font
// before it goes on with the rest. With 1500 codes against 1024 declared, at least two downloads
// are needed.
TEST_F(FontDownloadTest, ATextOf1500CodesGoesInPiecesThatNeverPassTheDeclaredCount) {
  GTestTTFont* font = TrueType(Droid(), FontMetrics(16, false, 0, 0xFFFF));
  GOstrelFontHandle& handle = Handle("Many", 2);  // a Unicode text in a compact download: remapped
  std::vector<uint16_t> codes;
  // Takes only codes the font has a glyph for, as others would be marked without being sent. The
  // upper bound ends the search when the font has too few, which the assertion below then reports.
  for (uint32_t code = 0x4E00; codes.size() < 1500 && code < 0xA000; ++code) {
    if (font->MapCodeToGlyph(static_cast<uint16_t>(code), 16) != 0) codes.push_back(static_cast<uint16_t>(code));
  }
  ASSERT_EQ(codes.size(), 1500u);
  const GTextString text = TextOstrelfont(codes, 16);
  // What the text hook does: write the codes the font holds, release it, go on with the rest.
  std::vector<std::pair<uint16_t, uint16_t>> pieces;
  uint16_t start = 0;
  while (start < text.GetLength()) {
    const uint16_t n = Device().SendTrueTypeGlyphs(handle, font, text, start);
    // An answer of 0 would keep this loop at the same place for ever.
    ASSERT_GT(n, 0);
    pieces.emplace_back(start, n);
    start = static_cast<uint16_t>(start + n);
    // Releasing makes the next call write a fresh header with an empty count. After the last piece
    // the font stays at the printer.
    if (start < text.GetLength()) handle.Release();
  }
  EXPECT_EQ(start, 1500);
  const ReadBack back = Out();
  ASSERT_EQ(back.downloads.size(), pieces.size());
  EXPECT_GE(pieces.size(), 2u);
  for (size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(i);
    const Download& d = back.downloads[i];
    const uint16_t declared = ParseHeader(d.header).declared;
    EXPECT_EQ(declared, 1024);
    // A set of codes, so the default glyph and any components, which share 0xFFFF, count once
    // against the declared number.
    std::set<uint16_t> received;
    for (const Character& c : d.characters) received.insert(c.code);
    EXPECT_LE(received.size(), declared);
    for (uint16_t k = pieces[i].first; k < pieces[i].first + pieces[i].second; ++k) {
      // The remapper keeps its assignments when the font is released, so asking here gives the
      // codes used in the stream, whichever piece they went in.
      const uint16_t device_code = Device().GetCodeRemapper()->Map(codes[k]);
      EXPECT_TRUE(received.contains(device_code)) << "code " << codes[k] << " of its piece";
    }
  }
}

// Here the device releases the font by itself instead of splitting the text, because the whole
// text fits an empty download.
TEST_F(FontDownloadTest, ATextPassingWhatIsLeftOfTheDeclaredCountSendsTheFontAfreshFirst) {
  GTestTTFont* font = TrueType(Droid(), FontMetrics(16, false, 0, 0xFFFF));
  GOstrelFontHandle& handle = Handle("Again", 16);
  std::vector<uint16_t> codes;
  for (uint32_t code = 0x4E00; codes.size() < 1030 && code < 0xA000; ++code) {
    if (font->MapCodeToGlyph(static_cast<uint16_t>(code), 16) != 0) codes.push_back(static_cast<uint16_t>(code));
  }
  ASSERT_EQ(codes.size(), 1030u);
  const std::vector<uint16_t> first(codes.begin(), codes.begin() + 10);
  const std::vector<uint16_t> second(codes.begin() + 10, codes.end());
  // Leaves 11 characters at the printer, the ten codes and the default glyph.
  EXPECT_EQ(Device().SendTrueTypeGlyphs(handle, font, TextOstrelfont(first, 16)), 10);
  Out();
  // 11 characters held, 1020 new ones: more than the 1024 declared, but they fit a fresh download.
  EXPECT_EQ(Device().SendTrueTypeGlyphs(handle, font, TextOstrelfont(second, 16)), 1020);
  const ReadBack back = Out();
  EXPECT_EQ(back.removed, (std::vector<std::string>{"Again"}));
  ASSERT_EQ(back.downloads.size(), 1u);
  std::set<uint16_t> received;
  for (const Character& c : back.downloads[0].characters) received.insert(c.code);
  // The 1020 codes and the default glyph, which has to be sent again with the new header.
  EXPECT_EQ(received.size(), 1021u);
  for (uint16_t code : second) EXPECT_TRUE(received.contains(code)) << code;
  EXPECT_FALSE(handle.IsSent(first[0])) << "the first text's codes went with the old download";
  EXPECT_EQ(handle.GetGlyphCount(), 1021);
}

// ---- bitmap characters ------------------------------------------------------------------------------------------------

TEST_F(FontDownloadTest, BitmapCharactersCarryTheirRowsInWholeBytesAndEmptyGlyphsAreNotMarked) {
  // Each bitmap row is cut to the bytes its width needs. The 0xEE bytes lie outside the ten pixels
  // and must not turn up in the stream.
  GTestBitmapFont* font = Bitmap(FontMetrics(1, false, 0x20, 0x7E));
  // 'A': 10 pixels wide, 3 rows of 32 bits; the bytes past the width's two are row padding.
  font->bitmaps['A'] = GTestBitmapFont::Glyph{GGlyphBitmapMetrics{-1, 7, 32, 3, 10},
                                                 {0xFF, 0xC0, 0xEE, 0xEE, 0x80, 0x40, 0xEE, 0xEE, 0x7F, 0x80, 0xEE, 0xEE}};
  // A glyph without any image, as a blank has. It is dealt with and counted, but neither written
  // nor marked.
  font->bitmaps[' '] = GTestBitmapFont::Glyph{GGlyphBitmapMetrics{0, 0, 0, 0, 0}, {}};
  GScaledFont scaled(font, 1.0f, 1.0f);
  GOstrelFontHandle& handle = Handle("1BMFace", 1, GDownloadKind::kBitmap);
  EXPECT_EQ(Device().SendBitmapGlyphs(handle, scaled, TextOstrelfont({'A', ' ', 'A'}, 1)), 3);
  const ReadBack back = Out();
  ASSERT_EQ(back.downloads.size(), 1u);
  EXPECT_EQ(ParseHeader(back.downloads[0].header).scaling, 254);
  ASSERT_EQ(back.downloads[0].characters.size(), 1u);
  const Character& a = back.downloads[0].characters[0];
  EXPECT_EQ(a.code, 'A');
  // Format 0, class 0, left -1, top 7, width 10, height 3, then rows of (10 + 7) / 8 bytes.
  EXPECT_EQ(drvtest::XLHex(a.data), "00 00 FF FF 00 07 00 0A 00 03 FF C0 80 40 7F 80");
  EXPECT_TRUE(handle.IsSent('A'));
  EXPECT_FALSE(handle.IsSent(' '));
  EXPECT_EQ(handle.GetGlyphCount(), 2) << "the empty glyph is counted";
  EXPECT_EQ(handle.GetBytesUsed(), 24u + 2048u + 650u + 16u);
  // The empty glyph is asked again; nothing is sent.
  EXPECT_EQ(Device().SendBitmapGlyphs(handle, scaled, TextOstrelfont({' ', 'A'}, 1)), 2);
  EXPECT_TRUE(Out().ops.empty());
  // 16382 rows of 4 bytes would pass a character's 16-bit size: the character goes without its image.
  font->bitmaps['B'] = GTestBitmapFont::Glyph{GGlyphBitmapMetrics{2, 9, 32, 16382, 32},
                                                 std::vector<uint8_t>(4 * 16382, 0x81)};
  EXPECT_EQ(Device().SendBitmapGlyphs(handle, scaled, TextOstrelfont({'B'}, 1)), 1);
  const ReadBack big = Out();
  ASSERT_EQ(big.later.size(), 1u);
  EXPECT_EQ(big.later[0].code, 'B');
  // The bearings 2 and 9 are kept while width and height go as zero, matching the missing image.
  EXPECT_EQ(drvtest::XLHex(big.later[0].data), "00 00 00 02 00 09 00 00 00 00");
  EXPECT_TRUE(handle.IsSent('B'));
}

}  // namespace
