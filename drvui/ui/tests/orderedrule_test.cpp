// The ordered-printing rule over settings whose two-sided printing is on, for each means of printing two
// sides the printer has: only where it can print them (its duplex unit, or by hand) does two-sided printing
// force the order and grey the box with its tip; without either it counts as off and the box is the user's.
#include <gtest/gtest.h>

#include "core/attrids.h"
#include "pagetest.h"
#include "ui/basicsopts.h"
#include "ui/ruleslayout.h"
#include "ui/tips.h"

namespace drvtest {
namespace {

using winplat::control::Action;

constexpr GControlEntry kOrderedControlsOrderedrule[] = {{1025, 106}, {0, 0}};
constexpr int kTipButton = 2066;

struct Means {
  const char* name;
  int16_t unit;    // duplex unit installed
  int16_t manual;  // manual duplex mode
  bool forced;
};

class OrderedPrintingRuleTest : public OptionsTest, public ::testing::WithParamInterface<Means> {};

TEST_P(OrderedPrintingRuleTest, TwoSidedPrintingForcesTheOrderOnlyWhereThePrinterCanPrintTwoSides) {
  const Means& c = GetParam();
  Put(attrid::kDuplexUnit, c.unit);
  Put(attrid::kManualDuplex, c.manual);
  Put(attrid::kDuplex, 2);
  Put(attrid::kPrintOrder, 0);
  context->AddRule(std::make_unique<GOrderedPrintingRule>(context.get()));
  page->AddCheckBox(1025, u"&Ordered Printing");
  page->Bind(std::make_unique<GOrderedPrintingWrapper>(std::make_unique<GOrderedPrintingFeature>(context.get()),
                                                       kOrderedControlsOrderedrule));
  page->Add(kTipButton, u"Button", BS_OWNERDRAW, u"Feature Tip");
  const GControlEntry tip[] = {{kTipButton, -1}};
  page->Bind(std::make_unique<GFeatureTipWrapper>(
      std::make_unique<GFeatureTipFeature>(context.get(), attrid::kOrderedPrintingState, attrid::kOrderedPrintingTip),
      tip, 0));
  page->Open();
  EXPECT_EQ(Value(attrid::kPrintOrder), c.forced ? 1 : 0);
  EXPECT_EQ(page->Checked(1025), c.forced);
  EXPECT_EQ(page->Enabled(1025), !c.forced);
  EXPECT_EQ(page->Visible(kTipButton), c.forced);
  if (!c.forced) {
    // The user's choice stands.
    EXPECT_EQ(page->Do({Action::Press(u"Ordered Printing")}), "");
    EXPECT_EQ(Value(attrid::kPrintOrder), 1);
    EXPECT_TRUE(page->Checked(1025));
  }
}

INSTANTIATE_TEST_SUITE_P(Means, OrderedPrintingRuleTest,
                         ::testing::Values(Means{"Unit", 1, 0, true}, Means{"ByHand", 0, 3, true},
                                           Means{"Neither", 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drvtest
