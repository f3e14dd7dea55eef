/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, with well-formed and
 * malformed text, and the length count of wide strings.
 */
#include "winplat/unicode.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* utf8;
  std::u16string utf16;
};

TEST(Unicode, RoundTripsAcrossAllEncodingLengths) {
  // The non-empty rows need one, two, three and four UTF-8 bytes per character; the last one is a
  // surrogate pair in UTF-16.
  const Case cases[] = {
      {"", u""},
      {"Letter", u"Letter"},
      {"A4 \xC3\xA9t\xC3\xA9", u"A4 \u00E9t\u00E9"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
      {"\xF0\x9F\x96\xA8", u"\U0001F5A8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(winplat::Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(winplat::Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Unicode, MalformedInputBecomesReplacementCharacters) {
  // The literal is split because the b would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(winplat::Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  // Each byte of the cut-off sequence gives a replacement of its own.
  EXPECT_EQ(winplat::Utf8ToUtf16("a\xE6\x97"), u"a\uFFFD\uFFFD");
  EXPECT_EQ(winplat::Utf8ToUtf16("\xC0\x80"), u"\uFFFD");  // overlong NUL
  // A surrogate without its partner becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(winplat::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Unicode, WideLengthStopsAtTerminator) {
  EXPECT_EQ(winplat::WideLength(u"Trevan"), 6u);
  EXPECT_EQ(winplat::WideLength(nullptr), 0u);
}

}  // namespace
