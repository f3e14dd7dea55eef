// The rule by which a printer-resident font stands in for a font of the job.
#include <gtest/gtest.h>

#include "fonts/devfmatch.h"
#include "printer/devfont.h"

namespace {

// The defaults agree with what Fixed describes, so each case differs from a match only in the
// property that it changes.
GFontMetrics Job(int16_t emHeight, int32_t symbolSet = 21) {
  GFontMetrics m;
  m.weight = 400;
  m.italic = false;
  m.symbolSet = symbolSet;
  m.xScale = 1.0f;
  m.yScale = 1.0f;
  m.emHeight = emHeight;
  m.typefaceName = "LinePrinter";
  return m;
}

// Symbol sets 21 and 8 are listed, which makes 9 and Unicode (16) unlisted ones.
GDeviceFontDescription Fixed(int32_t fontType, int32_t scalableKind = 0, int16_t height = 50) {
  return GDeviceFontDescription("LinePrinter", "#HEIGHT", 21, {21, 8}, 400, 0, 16, 0, scalableKind, height, 0,
                                fontType);
}

// The Unicode cases keep the em height at 50, the height of the description, so the height cannot
// be what decides them. Set 16 is not in the list, yet types 4 and 7 accept it while 1, 3 and 8
// refuse it. For the fixed heights, 60 against 50 fails with type 2 and passes with type 5.
TEST(DeviceFontMatch, HeightsSymbolSetsAndNamesByFontType) {
  const struct {
    const char* what;
    GDeviceFontDescription description;
    GFontMetrics metrics;
    bool matches;
  } cases[] = {
      {"fixed height, same height", Fixed(2), Job(50), true},
      {"fixed height type 2, other em height", Fixed(2), Job(60), false},
      {"fixed height type 5, other em height", Fixed(5), Job(60), true},
      {"scalable never compares heights", Fixed(2, 1), Job(60), true},
      {"scalable kind 5 never compares heights", Fixed(1, 5), Job(999), true},
      {"symbol set not listed", Fixed(2), Job(50, 9), false},
      {"Unicode text, type 1", Fixed(1), Job(50, 16), false},
      {"Unicode text, type 3", Fixed(3), Job(50, 16), false},
      {"Unicode text, type 4", Fixed(4), Job(50, 16), true},
      {"Unicode text, type 7", Fixed(7), Job(50, 16), true},
      {"Unicode text, type 8", Fixed(8), Job(50, 16), false},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceFontMatches(c.description, c.metrics), c.matches) << c.what;
}

TEST(DeviceFontMatch, WeightItalicScaleAndNameMustAgree) {
  GFontMetrics bold = Job(50);
  bold.weight = 700;
  GFontMetrics italic = Job(50);
  italic.italic = true;
  GFontMetrics stretched = Job(50);
  stretched.xScale = 1.5f;
  GFontMetrics other = Job(50);
  // One letter short of the full name: a common prefix is not enough, and being scalable does not
  // relax the name either.
  other.typefaceName = "LinePrinte";
  EXPECT_TRUE(DeviceFontMatches(Fixed(2), Job(50)));
  EXPECT_FALSE(DeviceFontMatches(Fixed(2), bold));
  EXPECT_FALSE(DeviceFontMatches(Fixed(2), italic));
  EXPECT_FALSE(DeviceFontMatches(Fixed(2), stretched));
  EXPECT_TRUE(DeviceFontMatches(Fixed(2, 1), stretched));  // a scalable font scales
  EXPECT_FALSE(DeviceFontMatches(Fixed(2), other));
  EXPECT_FALSE(DeviceFontMatches(Fixed(2, 1), other));
}

}  // namespace
