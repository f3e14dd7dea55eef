#include "core/strconv.h"

#include <gtest/gtest.h>

#include "core/crtlocale.h"
#include "support/platform_fixture.h"

namespace {

class StringConversionTest : public drvtest::PlatformFixture {
 protected:
  void TearDown() override {
    crtlocale::SetLocale("C");
    drvtest::PlatformFixture::TearDown();
  }
};

TEST_F(StringConversionTest, ConversionsFollowTheRuntimeLocale) {
  const struct {
    const char* locale;
    std::u16string wide;
    std::string narrow;
    bool whole;  // every character converted: the narrow text reads back as the wide one
  } cases[] = {
      {"C", u"Tray 1", "Tray 1", true},
      {"C", u"caf\u00e9", "caf\xe9", true},      // in "C" every byte is the character of its value
      {"C", u"\u20ac", "?", false},               // above 255: no conversion in "C"
      {".ACP", u"caf\u00e9", "caf\xe9", true},   // code page 1252
      {".ACP", u"\u20ac5", "\x80" "5", true},
      {".ACP", u"\u4e00", "?", false},            // not in the page
      {".932", u"\u4e00", "\x88\xea", true},     // a double-byte page
  };
  for (const auto& c : cases) {
    ASSERT_NE(crtlocale::SetLocale(c.locale), nullptr) << c.locale;
    std::string narrow;
    EXPECT_EQ(WideToNarrow(c.wide, narrow), c.whole) << c.locale;
    EXPECT_EQ(narrow, c.narrow) << c.locale;
    EXPECT_EQ(WideToNarrow(c.wide), c.narrow) << c.locale;
    if (c.whole) {
      EXPECT_EQ(NarrowToWide(c.narrow), c.wide) << c.locale;
      EXPECT_EQ(UnconvertibleCharacters(c.wide), u"") << c.locale;
    }
  }
}

// One character that the encoding lacks no longer empties the text: it alone becomes a mark, the others
// keep their place, and the characters missing are named once each.
TEST_F(StringConversionTest, ACharacterTheEncodingLacksIsMarkedAndTheRestConverts) {
  const struct {
    const char* locale;
    std::u16string wide;
    std::string narrow;
    std::u16string missing;
  } cases[] = {
      {".ACP", u"\u6a5f\u5bc6 \u2713 Entwurf", "?? ? Entwurf", u"\u6a5f\u5bc6\u2713"},
      {".ACP", u"Caf\u00e9 \u2713", "Caf\xe9 ?", u"\u2713"},
      {".ACP", u"\u041a\u0430\u0440\u0442\u0430 10x15", "????? 10x15", u"\u041a\u0430\u0440\u0442"},
      {".ACP", u"\u2713\u2713\u20ac", "??\x80", u"\u2713"},
      {".ACP", u"a\U0001F600b", "a?b", u"\U0001F600"},   // a surrogate pair is one character
      {".ACP", u"a\xD800" u"b", "a?b", u"\xD800"},     // a lone surrogate is no character
      {"C", u"\u00fcber \u0100", "\xfc" "ber ?", u"\u0100"},  // Latin-1 converts, the rest is marked
  };
  for (const auto& c : cases) {
    ASSERT_NE(crtlocale::SetLocale(c.locale), nullptr) << c.locale;
    std::string narrow = "old";
    EXPECT_FALSE(WideToNarrow(c.wide, narrow));
    EXPECT_EQ(narrow, c.narrow);
    EXPECT_EQ(UnconvertibleCharacters(c.wide), c.missing);
  }
}

TEST_F(StringConversionTest, SevenBitTextIsCopiedWhateverTheLocaleAndBadInputIsEmpty) {
  crtlocale::SetLocale(".932");
  EXPECT_EQ(WideToNarrow(u"A\u007f\u0001"), std::string("A\x7f\x01"));
  // A lone lead byte of the double-byte page does not convert.
  EXPECT_EQ(NarrowToWide("\x88"), u"");
  std::string out = "old";
  WideToNarrow(u"\u4e00\u4e01", out);
  EXPECT_EQ(out.size(), 4u);
  std::u16string wide = u"old";
  NarrowToWide("", wide);
  EXPECT_EQ(wide, u"");
}

}  // namespace
