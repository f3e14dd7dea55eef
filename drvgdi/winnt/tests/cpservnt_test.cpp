/*
 * Tests conversion between Windows code pages and UTF-16, where a symbol-set type number picks the
 * page. The plain table test covers the map from type to page; the fixture tests then send
 * characters, strings and text runs through it. MultiByteToWide takes and returns bytes,
 * WideToMultiByte takes characters and returns bytes, and AnsiToWide returns characters, so the
 * expected counts differ between calls. The last test lets GTextString find the service itself,
 * which is why it sets up the platform services first.
 */
#include "winnt/cpservnt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/textstr.h"
#include "support/platform_fixture.h"
#include "winnt/platnt.h"
#include "winplat/control.h"

namespace {

using CodePageServiceTest = drvtest::PlatformFixture;

// Walks past both ends of the table, so gaps such as 10 or 13 are checked to give 0. Types 18 and
// 19 share page 936, and 20 and 21 share 949, so a page alone does not identify its type.
TEST(SymbolSetTableTest, MapsEachTypeWithACodePageAndNoOther) {
  const std::vector<std::pair<int, UINT>> table = {
      {4, 1252}, {5, 1250}, {6, 1254}, {7, 1253},  {8, 1255},  {9, 1256},  {12, 1257}, {14, 1251},
      {15, 874}, {17, 932}, {18, 936}, {19, 936},  {20, 949},  {21, 949},  {22, 1361}, {23, 950},
  };
  for (int type = -1; type <= 60; ++type) {
    UINT expected = 0;
    for (const auto& [t, cp] : table) {
      if (t == type) expected = cp;
    }
    EXPECT_EQ(SymbolSetToCodePage(type), expected) << type;
  }
}

// One character of each code page, both ways: its code in the page (a byte, or lead x 256 + trail) and
// its Unicode character.
struct PageCharacter {
  int type;
  uint16_t code;
  char16_t unicode;
};
const PageCharacter kCharacters[] = {
    {4, 0x80, u'\u20AC'},    {5, 0x8A, u'\u0160'},    {6, 0xD0, u'\u011E'},    {7, 0xC1, u'\u0391'},
    {8, 0xE0, u'\u05D0'},    {9, 0xC7, u'\u0627'},    {12, 0xC0, u'\u0104'},   {14, 0xC0, u'\u0410'},
    {15, 0xA1, u'\u0E01'},   {17, 0x82A0, u'\u3042'}, {18, 0xD2BB, u'\u4E00'}, {19, 0xD2BB, u'\u4E00'},
    {20, 0xB0A1, u'\uAC00'}, {21, 0xB0A1, u'\uAC00'}, {22, 0x8861, u'\uAC00'}, {23, 0xA440, u'\u4E00'},
};

TEST_F(CodePageServiceTest, ConvertsACharacterOfEachCodePageBothWays) {
  GCodePageServiceNT service;
  for (const auto& c : kCharacters) {
    EXPECT_EQ(service.WideToChar(c.unicode, c.type), c.code) << c.type;
    // Bytes of the code as they stand in the page, lead byte first.
    std::string bytes;
    // Codes above 0xFF are double-byte: 0x82A0 becomes the bytes 82 A0, while 0x80 stays a single
    // byte without a leading zero.
    if (c.code > 0xFF) bytes.push_back(static_cast<char>(c.code >> 8));
    bytes.push_back(static_cast<char>(c.code & 0xFF));
    char16_t wide[4] = {};
    // The result is 2 for single-byte and double-byte input alike, because it counts the bytes of
    // the one UTF-16 unit written.
    EXPECT_EQ(service.MultiByteToWide(bytes.data(), wide, c.type, static_cast<int>(bytes.size())), 2) << c.type;
    EXPECT_EQ(wide[0], c.unicode) << c.type;
    // CharToWide takes a single byte, so double-byte codes cannot go through it.
    if (c.code <= 0xFF) {
      EXPECT_EQ(service.CharToWide(static_cast<uint8_t>(c.code), c.type), c.unicode) << c.type;
    }
    char back[4] = {};
    EXPECT_EQ(service.WideToMultiByte(&c.unicode, back, c.type, 1), static_cast<int>(bytes.size())) << c.type;
    EXPECT_EQ(std::string(back, bytes.size()), bytes) << c.type;
  }
}

// The buffers start out filled with x to show that a refused conversion writes nothing, besides
// returning 0.
TEST_F(CodePageServiceTest, TypesWithoutACodePageAnswerZero) {
  GCodePageServiceNT service;
  for (int type : {0, 1, 2, 3, 10, 11, 13, 16, 24, 52}) {
    char16_t wide[4] = {u'x', u'x'};
    char bytes[4] = {'x', 'x'};
    EXPECT_EQ(service.MultiByteToWide("AB", wide, type, 2), 0) << type;
    EXPECT_EQ(wide[0], u'x');
    EXPECT_EQ(service.WideToMultiByte(u"AB", bytes, type, 2), 0) << type;
    EXPECT_EQ(bytes[0], 'x');
    EXPECT_EQ(service.CharToWide('A', type), 0) << type;
    EXPECT_EQ(service.WideToChar(u'A', type), 0) << type;
  }
}

TEST_F(CodePageServiceTest, StringsConvertWholeAndAnsiFollowsTheSystemCodePage) {
  GCodePageServiceNT service;
  char16_t wide[8] = {};
  // Counted in bytes: two double-byte characters and one single byte of page 936.
  EXPECT_EQ(service.MultiByteToWide("\xD2\xBB\xB6\xFE" "A", wide, 18, 5), 6);
  EXPECT_EQ(std::u16string(wide, 3), u"\u4E00\u4E8C" "A");
  char bytes[8] = {};
  // Three characters go in and 2 + 2 + 1 = 5 bytes come out.
  EXPECT_EQ(service.WideToMultiByte(u"\u4E00\u4E8C" "A", bytes, 18, 3), 5);
  EXPECT_EQ(std::string(bytes, 5), "\xD2\xBB\xB6\xFE" "A");

  // A character the page lacks becomes its default character.
  EXPECT_EQ(service.WideToChar(u'\u4E00', 4), '?');

  // The literal is split because the hex escape would otherwise take the A as another digit.
  EXPECT_EQ(service.AnsiToWide("\x80" "A", wide, 2), 2);
  EXPECT_EQ(std::u16string(wide, 2), u"\u20AC" "A");
  // The service was created before this change, so the next result shows that it does not keep the
  // earlier ANSI page.
  winplat::control::SetAnsiCodePage(1251);
  EXPECT_EQ(service.AnsiToWide("\xC0", wide, 1), 1);
  EXPECT_EQ(wide[0], u'\u0410');
  EXPECT_EQ(service.AnsiToWide("", wide, 0), 0);
}

// The character size belongs to the whole run: page 1252 stores one byte per code, page 936 two,
// even for the plain letter. What a page lacks is lost for good, so U+4E00 becomes '?' in the
// Latin run, but survives the way through page 936 and back.
TEST_F(CodePageServiceTest, TextRunsConvertThroughTheLibrarysService) {
  CreatePlatformServices();
  ReleaseCodePageService();
  const std::vector<uint16_t> codes = {0x41, 0x20AC, 0x4E00};
  GTextString unicode(GCodeBuffer<uint16_t>::Copy(codes), 16);
  auto latin = GTextString::ConvertFrom(unicode, 4, nullptr);
  ASSERT_EQ(latin->GetCharSize(), 1);
  EXPECT_EQ(latin->GetCodeAt(0), 0x41);
  EXPECT_EQ(latin->GetCodeAt(1), 0x80);
  EXPECT_EQ(latin->GetCodeAt(2), '?');
  auto chinese = GTextString::ConvertFrom(unicode, 18, nullptr);
  ASSERT_EQ(chinese->GetCharSize(), 2);
  EXPECT_EQ(chinese->GetCodeAt(0), 0x41);
  EXPECT_EQ(chinese->GetCodeAt(1), 0x80);  // the euro sign is one byte in page 936
  EXPECT_EQ(chinese->GetCodeAt(2), 0xD2BB);
  auto back = GTextString::ConvertFrom(*latin, 16, nullptr);
  ASSERT_EQ(back->GetCharSize(), 2);
  EXPECT_EQ(back->GetCodeAt(1), 0x20AC);
  // Double-byte characters come back whole, not from their low byte alone.
  auto wide = GTextString::ConvertFrom(*chinese, 16, nullptr);
  ASSERT_EQ(wide->GetCharSize(), 2);
  EXPECT_EQ(wide->GetCodeAt(0), 0x41);
  EXPECT_EQ(wide->GetCodeAt(1), 0x20AC);
  EXPECT_EQ(wide->GetCodeAt(2), 0x4E00);
  ReleaseCodePageService();
  delete GetOSFactory();
}

}  // namespace
