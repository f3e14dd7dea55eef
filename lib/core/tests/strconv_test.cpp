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
    std::string narrow;  // empty: does not convert
  } cases[] = {
      {"C", u"Tray 1", "Tray 1"},
      {"C", u"caf\u00e9", "caf\xe9"},      // in "C" every byte is the character of its value
      {"C", u"\u20ac", ""},                // above 255: no conversion in "C"
      {".ACP", u"caf\u00e9", "caf\xe9"},   // code page 1252
      {".ACP", u"\u20ac5", "\x80" "5"},
      {".ACP", u"\u4e00", ""},             // not in the page
      {".932", u"\u4e00", "\x88\xea"},     // a double-byte page
  };
  for (const auto& c : cases) {
    ASSERT_NE(crtlocale::SetLocale(c.locale), nullptr) << c.locale;
    EXPECT_EQ(WideToNarrow(c.wide), c.narrow) << c.locale;
    if (!c.narrow.empty()) {
      EXPECT_EQ(NarrowToWide(c.narrow), c.wide) << c.locale;
    }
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
