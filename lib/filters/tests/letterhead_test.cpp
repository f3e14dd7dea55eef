/*
 * Runs two-page jobs through a chain holding only the letterhead filter and compares what reaches
 * the back-end with the job's settings. Each table row varies the conditions for turning:
 * letterhead paper, duplex, an installed duplex unit, no straight paper path and a front-to-back
 * order. A separate test checks the angle arithmetic alone.
 */
#include "filters/letterhead.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ordertest.h"

namespace {

using ordertest::OrderTest;

struct LetterheadCase {
  const char* name;
  const char* mediaType;
  int16_t duplex;
  int16_t duplexUnit;
  std::optional<int16_t> straightPath;  // 905
  int16_t order;                        // 710 the job asks for
  bool turns;
};

class LetterheadDecideTest : public OrderTest, public ::testing::WithParamInterface<LetterheadCase> {};

TEST_P(LetterheadDecideTest, TurnsThePagesAndAsksForBackToFrontOnlyForDuplexedLetterhead) {
  const LetterheadCase& c = GetParam();
  SetMediaType(c.mediaType);
  SetPrinting(attrid::kDuplex, c.duplex);
  SetPrinting(attrid::kPrintOrder, c.order);
  // An empty optional writes nothing, and that row still expects the pages to turn, just as with a
  // value of 0.
  if (c.straightPath) SetPrinting(attrid::kStraightPaperPath, *c.straightPath);
  auto* filter = new GLetterheadFilter();
  MakeFilterChain({filter}, c.duplexUnit);
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  // Changed between the pages so that each must be turned from its own angle: page 1 goes from 0
  // to 180, page 2 from 90 to 270.
  jobtest::Setting(Sub(attrid::kPrinting), attrid::kOrientation)->SetValue(90);
  ASSERT_EQ(PrintPage(2), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(filter->IsActive(), c.turns);
  // The fallback of -1 matches no row, so a missing order fails.
  EXPECT_EQ(jobutil::ValueOr(backEnd->documentState.Get(), attrid::kPrintOrder, -1), c.turns ? 1 : c.order);
  // Nothing is held: the pages come in their order.
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{1, 2}));
  EXPECT_EQ(PageValue(0, attrid::kOrientation), c.turns ? 180 : 0);
  EXPECT_EQ(PageValue(1, attrid::kOrientation), c.turns ? 270 : 90);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LetterheadDecideTest,
    ::testing::Values(LetterheadCase{"DuplexLetterheadFrontToBack", kLetterheadMediaType, 2, 1, 0, 0, true},
                      LetterheadCase{"WithoutStraightPathSetting", kLetterheadMediaType, 1, 1, std::nullopt, 0, true},
                      LetterheadCase{"AlreadyBackToFront", kLetterheadMediaType, 2, 1, 0, 1, false},
                      LetterheadCase{"Simplex", kLetterheadMediaType, 0, 1, 0, 0, false},
                      LetterheadCase{"StraightPaperPath", kLetterheadMediaType, 2, 1, 1, 0, false},
                      LetterheadCase{"NoDuplexUnit", kLetterheadMediaType, 2, 0, 0, 0, false},
                      LetterheadCase{"PlainPaper", "Plain", 2, 1, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TurnPageTest, HalfATurnForTheRightAnglesOnly) {
  // 270 wraps round to 90; 45 and -90 come back unchanged, so a negative right angle is not
  // normalised first.
  const std::vector<std::pair<int16_t, int16_t>> cases = {{0, 180}, {90, 270}, {180, 0}, {270, 90}, {45, 45}, {-90, -90}};
  for (const auto& [angle, turned] : cases) EXPECT_EQ(TurnPage(angle), turned) << angle;
}

}  // namespace
