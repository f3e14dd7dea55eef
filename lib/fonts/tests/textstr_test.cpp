/*
 * Tests how GTextString, a run of 8-bit or 16-bit codes tagged with a symbol set, is stored,
 * restored, compared, copied and converted, and how the font code remapper numbers 16-bit codes.
 * The helpers build strings from literal codes and flatten them back to 16-bit values, so narrow
 * and wide strings can share one expected list. Storage tests pin the exact bytes first and then
 * send the object through each encoding. Conversion tests hand ConvertFrom a small remapper and a
 * fixed code-page table, so that each expected code follows from the few rules written here.
 */
#include "fonts/textstr.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/unicode.h"
#include "fonts/remapper.h"
#include "fonts/symset.h"
#include "fonttest.h"

namespace {

using fonttest::Bytes;
using fonttest::Hex;
using TextStringTest = fonttest::FontClassesTest;

// The codes must be copied: the vector is a by-value parameter and is gone once the function
// returns, so a borrowed buffer would dangle.
GTextString Narrow(std::vector<uint8_t> codes, int32_t set) {
  return GTextString(GCodeBuffer<uint8_t>::Copy(codes), set);
}
GTextString Wide(std::vector<uint16_t> codes, int32_t set) {
  return GTextString(GCodeBuffer<uint16_t>::Copy(codes), set);
}
// Reads through GetCodeAt rather than a raw pointer, which works for both widths and also for
// strings that have a length but no codes.
std::vector<uint16_t> Codes(const GTextString& s) {
  std::vector<uint16_t> out;
  for (uint32_t i = 0; i < s.GetLength(); ++i) out.push_back(s.GetCodeAt(i));
  return out;
}

// Advances by one and skips the pass-through range 8192-8447, as the page-language back-end does.
class SkippingRemapper final : public GFontCodeRemapper {
 public:
  // The base class hands out the current next code first and advances afterwards, so the test
  // looks at the code to come. From 0x1FFE this gives 0x1FFF; from 0x1FFF it jumps to 0x2100,
  // because a code assigned inside 0x2000-0x20FF would collide with one that passes through
  // unchanged.
  void AdvanceNextCode() override { SetNextCode(GetNextCode() + 1 == 0x2000 ? 0x2100 : GetNextCode() + 1); }
  void Start(uint16_t code) { SetNextCode(code); }
};

// A code-page service with a few fixed characters: set 4 is Latin (bytes = Unicode below 0x100, and
// U+20AC is 0x80); set 18 is double-byte (U+4E00 is D2 BB); set 17 knows nothing.
class TableService final : public GCodePageService {
 public:
  char16_t CharToWide(uint8_t c, int type) override {
    calls.push_back(type);
    if (type == 4) return c == 0x80 ? u'\u20AC' : static_cast<char16_t>(c);
    return 0;
  }
  int AnsiToWide(const char*, char16_t*, int) override { return 0; }
  int MultiByteToWide(const char*, char16_t*, int, int) override { return 0; }
  uint16_t WideToChar(char16_t c, int type) override {
    calls.push_back(type);
    // Set 4 answers 0x3F for a character it lacks, while set 18 answers 0. The conversion cases
    // below depend on this: U+4E00 becomes 0x3F in set 4, and U+20AC becomes 0 in set 18.
    if (type == 4) return c == u'\u20AC' ? 0x80 : c < 0x100 ? c : 0x3F;
    if (type == 18) return c == u'\u4E00' ? 0xD2BB : c < 0x80 ? c : 0;
    return 0;
  }
  int WideToMultiByte(const char16_t*, char*, int, int) override { return 0; }
  std::vector<int> calls;
};

// In the binary form, 3A, the class number (2203 is 802, low byte first) and 7B open the object,
// and 7D closes it. Inside come three 32-bit words of the object part, with id 5 and serial 7
// last, then the version, a 16-bit length, the char size, the symbol set and the codes. The
// portable form writes the same values as decimal lines, so 0x20AC appears as 8364.
TEST_F(TextStringTest, RoundTripsEverySymbolSetKindWithExactBytes) {
  GTextString unicode = Wide({0x41, 0x20AC}, symset::kUnicode);
  GTextString glyphs = Wide({0x0003, 0x01FF}, symset::kGlyphIndex);
  GTextString compact = Wide({0x0100}, symset::kCompactCode);
  GTextString latin = Narrow({0x41, 0xE9}, 4);
  GTextString chinese = Wide({0xD2BB}, 18);
  GTextString empty;
  const struct {
    GTextString* string;
    const char* binary;
    const char* portable;
  } cases[] = {
      {&unicode, "3A 2203 7B 01000000 05000000 07000000 01000000 0200 02000000 10000000 4100 AC20 7D",
       ":802\n\\[1\n5\n7\n1\n2\n2\n16\n65\n8364\n\\]"},
      {&glyphs, "3A 2203 7B 01000000 05000000 07000000 01000000 0200 02000000 01000000 0300 FF01 7D",
       ":802\n\\[1\n5\n7\n1\n2\n2\n1\n3\n511\n\\]"},
      {&compact, "3A 2203 7B 01000000 05000000 07000000 01000000 0100 02000000 02000000 0001 7D",
       ":802\n\\[1\n5\n7\n1\n1\n2\n2\n256\n\\]"},
      {&latin, "3A 2203 7B 01000000 05000000 07000000 01000000 0200 01000000 04000000 41 E9 7D",
       ":802\n\\[1\n5\n7\n1\n2\n1\n4\n65\n233\n\\]"},
      {&chinese, "3A 2203 7B 01000000 05000000 07000000 01000000 0100 02000000 12000000 BBD2 7D",
       ":802\n\\[1\n5\n7\n1\n1\n2\n18\n53947\n\\]"},
      {&empty, "3A 2203 7B 01000000 05000000 07000000 01000000 0000 01000000 00000000 7D",
       ":802\n\\[1\n5\n7\n1\n0\n1\n0\n\\]"},
  };
  // The id and serial are set to known values because both are part of the stored bytes.
  for (const auto& c : cases) {
    c.string->SetId(5);
    c.string->SetSerial(7);
    const auto binary = StoreToBytes(c.string, kBinaryKind);
    EXPECT_EQ(binary, Hex(c.binary)) << c.binary;
    EXPECT_EQ(StoreToBytes(c.string, kPortableKind), Bytes(c.portable)) << c.binary;
    // The object part (12) and the fields (14) and the codes; the framing is not part of the object.
    EXPECT_EQ(c.string->StoreSize(), 12u + 14u + uint32_t{c.string->GetLength()} * c.string->GetCharSize());
    // For the Unicode string the size just checked is 12 + 14 + 2 * 2 = 30, while its binary form
    // has 35 bytes, the other five being the frame.
    for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
      GCountedPtr back = RoundTrip(c.string, kind);
      auto* restored = back.As<GTextString>();
      ASSERT_NE(restored, nullptr);
      EXPECT_TRUE(restored->Equals(c.string)) << c.binary << " kind " << kind;
      EXPECT_EQ(Codes(*restored), Codes(*c.string));
      EXPECT_EQ(restored->GetCharSize(), c.string->GetCharSize());
      EXPECT_EQ(restored->GetSymbolSet(), c.string->GetSymbolSet());
    }
  }
}

TEST_F(TextStringTest, RestoringDamagedOrForeignInputFails) {
  const auto good = Hex("3A 2203 7B 01000000 05000000 07000000 01000000 0200 02000000 10000000 4100 AC20 7D");
  // Tries each proper prefix, from no bytes at all to everything but the closing 7D, so a missing
  // end mark must fail too.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    ExpectRestoreFails(std::span<const uint8_t>(good.data(), cut), kBinaryKind, "cut at " + std::to_string(cut));
  }
  // A length far beyond the input is refused before anything is sized by it.
  ExpectRestoreFails(Hex("3A 2203 7B 01000000 05000000 07000000 01000000 FFFF 02000000 10000000 4100 7D"), kBinaryKind,
                     "hostile length");
  // A portable length beyond the input.
  ExpectRestoreFails(Bytes(":802\n\\[1\n5\n7\n1\n60000\n1\n4\n65\n\\]"), kPortableKind, "portable length");
}

// An unknown version is not a restore error: the object comes back with its class intact, length 0
// and no codes of either width. Callers therefore cannot take a successful restore as proof that
// there is text.
TEST_F(TextStringTest, AnotherClassVersionLeavesTheStringEmpty) {
  // Version 2, with fields that a reader of version 1 does not know.
  const auto bytes = Hex("3A 2203 7B 01000000 05000000 07000000 02000000 7D");
  std::string error;
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind, &error);
  ASSERT_TRUE(back) << error;
  auto* s = back.As<GTextString>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetLength(), 0);
  EXPECT_EQ(s->GetWideCodes(), nullptr);
  EXPECT_EQ(s->GetNarrowCodes(), nullptr);
}

TEST_F(TextStringTest, ACharSizeWithoutCodesStoresNoCodes) {
  // Char size 4 keeps its length but offers no codes, and stores exactly what it read.
  const auto bytes = Hex("3A 2203 7B 01000000 05000000 07000000 01000000 0300 04000000 10000000 7D");
  std::string error;
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind, &error);
  ASSERT_TRUE(back) << error;
  auto* s = back.As<GTextString>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetLength(), 3);
  EXPECT_EQ(s->GetCodeAt(0), 0);
  // 26 is the 12-byte object part plus 14 bytes of fields. Counting 3 codes of 4 bytes would give
  // 38 and no longer match what is written.
  EXPECT_EQ(s->StoreSize(), 26u);
  EXPECT_EQ(StoreToBytes(s, kBinaryKind), bytes);
}

// A borrowed string points straight at the caller's array, so the array must outlive it or
// MakeOwned must run first. The copy constructor takes its own copy even when the source only
// borrows.
TEST_F(TextStringTest, BorrowedCodesAreCopiedOnlyWhenOwnedOrCopied) {
  std::vector<uint16_t> caller = {1, 2, 3};
  GTextString borrowed(GCodeBuffer<uint16_t>::Borrowed(caller.data(), 3), symset::kUnicode);
  EXPECT_EQ(borrowed.GetWideCodes(), caller.data());
  EXPECT_FALSE(borrowed.OwnsCodes());

  GTextString copy(borrowed);
  EXPECT_TRUE(copy.OwnsCodes());
  EXPECT_NE(copy.GetWideCodes(), caller.data());
  EXPECT_TRUE(copy.Equals(&borrowed));

  borrowed.MakeOwned();
  EXPECT_TRUE(borrowed.OwnsCodes());
  // Changing the caller's array after MakeOwned shows that the string no longer reads from it.
  caller[1] = 99;
  EXPECT_EQ(Codes(borrowed), (std::vector<uint16_t>{1, 2, 3}));
  const uint16_t* owned = borrowed.GetWideCodes();
  borrowed.MakeOwned();  // the copy is made once
  EXPECT_EQ(borrowed.GetWideCodes(), owned);
}

TEST_F(TextStringTest, EqualityComparesEveryField) {
  const GTextString base = Wide({1, 2}, 16);
  const GTextString sameCodes = Wide({1, 2}, 16);
  EXPECT_TRUE(base.Equals(&sameCodes));
  // Each entry differs from base in one respect: a code, the length, the symbol set, and the char
  // size with equal code values.
  const GTextString others[] = {Wide({1, 3}, 16), Wide({1}, 16), Wide({1, 2}, 18), Narrow({1, 2}, 16)};
  for (const auto& other : others) EXPECT_FALSE(base.Equals(&other));
  GTextString otherId = Wide({1, 2}, 16);
  otherId.SetId(9);
  EXPECT_FALSE(base.Equals(&otherId));
  EXPECT_EQ(base.GetCodeAt(2), 0);  // beyond the codes
}

// The char size of the result depends on the rule as well as on the target: a wide source becomes
// single-byte for set 4, while a conversion that is not possible gives single-byte zeros, one per
// source code, so the length is kept.
TEST_F(TextStringTest, ConvertFromFollowsTheFirstRuleThatApplies) {
  TableService service;
  SkippingRemapper remapper;
  const struct {
    const char* what;
    GTextString source;
    int32_t target;
    int32_t charSize;
    std::vector<uint16_t> codes;
  } cases[] = {
      {"same set: the same codes", Wide({0x4E00, 0x41}, 18), 18, 2, {0x4E00, 0x41}},
      {"same single-byte set", Narrow({0x41, 0xE9}, 4), 4, 1, {0x41, 0xE9}},
      {"bytes to compact codes are copied", Narrow({0x41, 0xE9}, 4), symset::kCompactCode, 1, {0x41, 0xE9}},
      {"16-bit codes to compact codes are remapped", Wide({0x41, 0x4E00, 0x4E8C, 0x4E00}, 16), symset::kCompactCode,
       2, {0x41, 256, 257, 256}},
      {"glyph indices convert to nothing", Wide({5, 6}, symset::kGlyphIndex), 16, 1, {0, 0}},
      {"compact codes convert to nothing", Wide({300}, symset::kCompactCode), 4, 1, {0}},
      {"nothing converts to glyph indices", Wide({0x41, 0x42, 0x43}, 16), symset::kGlyphIndex, 1, {0, 0, 0}},
      {"Unicode to a single-byte set", Wide({0x41, 0x42, 0x43}, 16), 4, 1, {0x41, 0x42, 0x43}},
      {"Unicode to single-byte keeps the low byte", Wide({0x20AC, 0x4E00}, 16), 4, 1, {0x80, 0x3F}},
      {"a single-byte set to Unicode", Narrow({0x80, 0x41}, 4), 16, 2, {0x20AC, 0x41}},
      {"Unicode to a double-byte set", Wide({0x4E00, 0x41, 0x20AC}, 16), 18, 2, {0xD2BB, 0x41, 0}},
      {"a set without the character", Wide({0x41}, 4), 17, 2, {0}},
  };
  for (const auto& c : cases) {
    auto converted = GTextString::ConvertFrom(c.source, c.target, &remapper, &service);
    ASSERT_NE(converted, nullptr) << c.what;
    EXPECT_EQ(converted->GetSymbolSet(), c.target) << c.what;
    EXPECT_EQ(converted->GetCharSize(), c.charSize) << c.what;
    EXPECT_EQ(Codes(*converted), c.codes) << c.what;
    EXPECT_TRUE(converted->OwnsCodes() || c.codes.empty()) << c.what;
  }
}

// Without a service the target still decides the char size and the length still matches the
// source; only the code values are lost.
TEST_F(TextStringTest, ConvertFromWithoutAServiceGivesZeros) {
  auto converted = GTextString::ConvertFrom(Wide({0x41, 0x42}, 16), 4, nullptr, nullptr);
  EXPECT_EQ(converted->GetCharSize(), 1);
  EXPECT_EQ(Codes(*converted), (std::vector<uint16_t>{0, 0}));
}

TEST(FontCodeRemapperTest, NumbersCodesOnFirstSightAndPassesTheReservedRangesThrough) {
  SkippingRemapper remapper;
  // The steps run in order on one remapper, so each new code takes the next number. They probe the
  // range edges: 0x00FF passes through but 0x0100 is numbered, 0x20FF passes but 0x2100 is
  // numbered, and 0xFEFF is numbered but 0xFF00 passes.
  const struct {
    uint16_t code;
    uint16_t mapped;
  } steps[] = {
      {0x0041, 0x0041}, {0x00FF, 0x00FF}, {0x4E00, 256},  {0x4E8C, 257},  {0x4E00, 256},  {0x2000, 0x2000},
      {0x20FF, 0x20FF}, {0xFF00, 0xFF00}, {0xFFFF, 0xFFFF}, {0x0100, 258}, {0xFEFF, 259}, {0x2100, 260},
  };
  for (const auto& s : steps) EXPECT_EQ(remapper.Map(s.code), s.mapped) << std::hex << s.code;
  // Reset forgets the assignments as well as the counter: 0x4E8C was 257 before and is now the
  // first code seen, so it gets 256.
  remapper.Reset();
  EXPECT_EQ(remapper.GetNextCode(), 256);
  EXPECT_EQ(remapper.Map(0x4E8C), 256);
}

TEST(FontCodeRemapperTest, AssignedCodesSkipThePassThroughRange) {
  SkippingRemapper remapper;
  remapper.Start(0x1FFF);
  EXPECT_EQ(remapper.Map(0x3000), 0x1FFF);
  EXPECT_EQ(remapper.GetNextCode(), 0x2100);
  EXPECT_EQ(remapper.Map(0x3001), 0x2100);
}

}  // namespace
