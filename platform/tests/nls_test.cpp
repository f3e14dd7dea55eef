/*
 * Checks text conversion between UTF-16 and the code pages, the configured default pages, the
 * character classes of single bytes, and the locale object of the C runtime. ToWide and ToBytes
 * wrap the two conversion calls for tests that care about the text alone; tests of sizes, errors
 * and flags call the API directly with buffers of their own. Configuration set through the control
 * interface decides what CP_ACP and the locale name ".ACP" mean, so the expected bytes depend on
 * it.
 */
#include "winplat/winnls.h"

#include <gtest/gtest.h>

#include <string>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/crt.h"
#include "winplat/errors.h"

namespace {

class CodePages : public drvtest::PlatformFixture {};

// Converts in two calls: the first, without a buffer, asks for the size, the second fills a string
// of that size. The length is passed explicitly, so no terminator is counted. Invalid input fails
// under the strict flag and comes back as an empty string, the same as empty input.
std::u16string ToWide(UINT page, const std::string& bytes) {
  const int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0) MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

// The same two steps in the other direction, but without a strict flag: a character the page lacks
// becomes the default character and sets `usedDefault`. That pointer has to stay null for CP_UTF8,
// which does not accept it.
std::string ToBytes(UINT page, const std::u16string& text, BOOL* usedDefault = nullptr) {
  const int n = WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, usedDefault);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, usedDefault);
  return out;
}

TEST_F(CodePages, SampleOfEachPageRoundTrips) {
  const struct {
    UINT page;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {874, u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", "\xca\xc7\xd1\xca\xb4\xd5"},
      {1250, u"\u0141\u00F3d\u017A", "\xa3\xf3\x64\x9f"},
      {1251, u"\u041F\u0440\u0438\u0432\u0435\u0442", "\xcf\xf0\xe8\xe2\xe5\xf2"},
      {1252, u"caf\u00E9 \u20AC", "caf\xe9 \x80"},
      {1253, u"\u03A9\u03BC\u03AD\u03B3\u03B1", "\xd9\xec\xdd\xe3\xe1"},
      {1254, u"\u0130stanbul \u011F", "\xddstanbul \xf0"},
      {1255, u"\u05E9\u05DC\u05D5\u05DD", "\xf9\xec\xe5\xed"},
      {1256, u"\u0633\u0644\u0627\u0645", "\xd3\xe1\xc7\xe3"},
      {1257, u"\u0104\u017Euolas", "\xc0\xfeuolas"},
      {1258, u"\u0110\u00E0", "\xd0\xe0"},
      {932, u"\u65E5\u672C\uFF71", "\x93\xfa\x96\x7b\xb1"},
      {936, u"\u4E2D\u6587", "\xd6\xd0\xce\xc4"},
      {949, u"\uD55C\uAD6D", "\xc7\xd1\xb1\xb9"},
      {950, u"\u4E2D\u6587", "\xa4\xa4\xa4\xe5"},
      {1361, u"\uD55C\uAD6D", "\xd0\x65\x8a\x82"},
      {CP_UTF8, u"A\u00E9\u65E5\U0001F5A8", "A\xc3\xa9\xe6\x97\xa5\xf0\x9f\x96\xa8"},
  };
  // Both directions are compared, so a table wrong one way only is still found. The 932 sample
  // mixes widths: two characters of two bytes and one of a single byte, 5 bytes in all. The UTF-8
  // sample ends in a surrogate pair, two UTF-16 units that become one sequence of four bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(ToWide(c.page, c.bytes), c.text);
    EXPECT_EQ(ToBytes(c.page, c.text), c.bytes);
  }
}

// A length of -1 means up to and including the terminator: two characters and it make 3 units, or
// 2 * 2 + 1 = 5 bytes. The buffers of 2 and 4 are each one short, and the call answers 0. A length
// of 0 is an invalid parameter, not an empty conversion.
TEST_F(CodePages, SizeProbesAndShortBuffers) {
  const char* text = "\x93\xfa\x96\x7b";  // two characters of 932
  EXPECT_EQ(MultiByteToWideChar(932, 0, text, -1, nullptr, 0), 3);  // with the terminator
  WCHAR wide[2];
  EXPECT_EQ(MultiByteToWideChar(932, 0, text, -1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5\u672C", -1, nullptr, 0, nullptr, nullptr), 5);
  char bytes[4];
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5\u672C", -1, bytes, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "x", 0, wide, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "x", 1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(CodePages, InvalidInputAndMissingCharacters) {
  WCHAR wide[8];
  // A lead byte without its trail byte.
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x93", 2, wide, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  // C0 80 is an overlong form of U+0000, which strict UTF-8 refuses.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xc0\x80", 2, wide, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  // Without the strict flag the bad byte is replaced by U+FFFD and counted, so the answer is 2.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xff", 2, wide, 8), 2);
  EXPECT_EQ(wide[1], 0xFFFD);
  // 1252 leaves 0x81 undefined; it maps to U+0081 and back.
  EXPECT_EQ(ToWide(1252, "\x81"), u"\u0081");

  BOOL usedDefault = FALSE;
  EXPECT_EQ(ToBytes(1252, u"a\u65E5b", &usedDefault), "a?b");
  EXPECT_TRUE(usedDefault);
  char bytes[8];
  // The caller's own default character takes the place of '?'.
  EXPECT_EQ(WideCharToMultiByte(1251, 0, u"\u00E9", 1, bytes, 8, "*", &usedDefault), 1);
  EXPECT_EQ(bytes[0], '*');
  // UTF-8 can encode every character, so a default character is refused as a parameter even where
  // the text would not need it.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 8, "*", nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(CodePages, AnsiAndOemPagesFollowTheConfiguration) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
  EXPECT_EQ(GetSystemDefaultLangID(), 0x0409);
  // CP_ACP is resolved at the time of the call: the same constant reads by 1252 here and by 932
  // after the change below.
  EXPECT_EQ(ToWide(CP_ACP, "\xe9"), u"\u00E9");
  winplat::control::SetAnsiCodePage(932);
  winplat::control::SetLanguage(0x0411);
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
  EXPECT_EQ(ToWide(CP_ACP, "\x93\xfa"), u"\u65E5");
  EXPECT_TRUE(IsDBCSLeadByte(0x93));
  CPINFO info{};
  ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
  EXPECT_EQ(info.MaxCharSize, 2u);
  // Lead bytes are listed as inclusive ranges in pairs, ended by a pair of zeros: 81 to 9F and E0
  // to FC, so 0x93 falls in the first.
  const BYTE leads[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
  EXPECT_EQ(0, memcmp(info.LeadByte, leads, sizeof leads));
  // The page set above does not outlast a reload.
  Reload();
  EXPECT_EQ(GetACP(), 1252u);
}

TEST(CharacterClasses, MatchTheRuntimeTables) {
  using namespace crt;
  // Page 0 classifies ASCII only, so 0xE9 has no class there but is a lower case letter in 1252.
  // The whole mask is compared: a flag too many fails as well as one missing, as with the tab,
  // which is blank in 1252 and not in page 0.
  const struct {
    unsigned char c;
    UINT page;
    int type;
  } cases[] = {
      {'A', 0, kUpper | kHex | kAlpha},
      {'g', 0, kLower | kAlpha},
      {'7', 0, kDigit | kHex},
      {' ', 0, kSpace | kBlank},
      {'\t', 0, kSpace | kControl},
      {'!', 0, kPunct},
      {0x7F, 0, kControl},
      {0xE9, 0, 0},
      {0xE9, 1252, kLower | kAlpha},
      {0xC9, 1252, kUpper | kAlpha},
      {0x80, 1252, kPunct},
      {0xA0, 1252, kSpace | kBlank},
      {0xB2, 1252, kDigit | kPunct},
      {'\t', 1252, kSpace | kControl | kBlank},
      {0x81, 1252, kControl},
      {0xE0, 1251, kLower | kAlpha},
      {0x93, 932, 0},  // a lead byte
      {0xB1, 932, kAlpha},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CharTypeInCodePage(c.c, c.page), c.type) << std::hex << int(c.c) << " in " << std::dec << c.page;
  // Whether a byte leads depends on the page: 0x93 does in 932 and not in 1252, while 0xB1 is a
  // whole character in 932.
  EXPECT_TRUE(IsLeadByteInCodePage(0x93, 932));
  EXPECT_FALSE(IsLeadByteInCodePage(0xB1, 932));
  EXPECT_FALSE(IsLeadByteInCodePage(0x93, 1252));
  EXPECT_FALSE(IsLeadByteInCodePage(0x93, 0));
  EXPECT_TRUE(IsLeadByteInCodePage(0x84, 1361));
}

// A locale starts in "C", page 0. Set answers the resolved page and not the name it was given, so
// ".ACP" comes back as ".1252" and the language part of "Japanese_Japan.932" is dropped.
TEST_F(CodePages, RuntimeLocaleFollowsSetlocaleNames) {
  crt::RuntimeLocale locale;
  EXPECT_EQ(locale.CodePage(), 0u);
  EXPECT_FALSE(locale.IsPrint(0xE9));
  EXPECT_STREQ(locale.Set(crt::RuntimeLocale::kCType, ".ACP"), ".1252");
  EXPECT_TRUE(locale.IsPrint(0xE9));
  EXPECT_EQ(locale.MaxCharSize(), 1);
  EXPECT_STREQ(locale.Set(crt::RuntimeLocale::kAll, "Japanese_Japan.932"), ".932");
  EXPECT_EQ(locale.MaxCharSize(), 2);
  // An unknown page answers null and leaves the locale as it was, still 932.
  EXPECT_EQ(locale.Set(crt::RuntimeLocale::kAll, ".99999"), nullptr);
  EXPECT_EQ(locale.CodePage(), 932u);
  EXPECT_STREQ(locale.Set(crt::RuntimeLocale::kAll, "C"), "C");

  // "C": bytes are characters of the same value; characters above 255 do not convert.
  std::u16string wide;
  std::string narrow;
  EXPECT_TRUE(locale.MultiByteToWide("\xe9", wide));
  EXPECT_EQ(wide, u"\u00E9");
  EXPECT_FALSE(locale.WideToMultiByte(u"\u0100", narrow));
  locale.Set(crt::RuntimeLocale::kAll, ".1252");
  EXPECT_TRUE(locale.WideToMultiByte(u"\u20AC", narrow));
  EXPECT_EQ(narrow, "\x80");
  // Unlike ToBytes, the locale fails on a character its page lacks and puts no '?' in its place.
  EXPECT_FALSE(locale.WideToMultiByte(u"\u65E5", narrow));
}

}  // namespace
