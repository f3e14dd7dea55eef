// The rules of the layout and finishing options, registered as a sheet registers them, over the printer's
// default settings: what they grey and correct, the tips beside the options, and how many passes a
// resolve takes. Options are driven through their real wrappers on a page of platform controls.
#include <gtest/gtest.h>

#include "core/attrids.h"
#include "pagetest.h"
#include "runtime/drvctx.h"
#include "runtime/media.h"
#include "ui/basicsopts.h"
#include "ui/effectsopts.h"
#include "ui/finishopts.h"
#include "ui/nuprule.h"
#include "ui/papersize.h"
#include "ui/ruleslayout.h"
#include "ui/tips.h"
#include "uitestctx.h"

namespace drvtest {
namespace {

using winplat::control::Action;

constexpr GControlEntry kDuplexControlsRuleslayout[] = {{3011, 302}, {3012, 303}, {0, 0}};
constexpr GControlEntry kPagesControlsRuleslayout[] = {{3015, 323}, {3017, 323}, {3019, 324}, {3040, 325}, {3041, 325}, {0, 0}};
constexpr GControlEntry kOrderedControlsRuleslayout[] = {{1025, 106}, {0, 0}};
constexpr GControlEntry kScalingControlsRuleslayout[] = {{6021, 505}, {6022, 505}, {6023, 506}, {0, 0}};
constexpr GControlEntry kFitControlsRuleslayout[] = {{6024, 507}, {6033, 507}, {6034, 509}, {6020, -1}, {0, 0}};

// Tip buttons and the UI-state pairs they show.
struct Tip {
  int button;
  int32_t state;
  int32_t message;
};
constexpr Tip kOrderedTip = {2066, attrid::kOrderedPrintingState, attrid::kOrderedPrintingTip};
constexpr Tip kScalingTip = {6025, attrid::kScaleState, attrid::kScaleTip};
constexpr Tip kFitTip = {6026, attrid::kFitToPageState, attrid::kFitToPageTip};

class LayoutRulesTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    Put(attrid::kDuplexUnit, 1);
    Put(attrid::kManualDuplex, 0);
    // As the plug-in entry does: the pages-per-sheet rule first, then the sheet's rules; a rule of the
    // test last notes every pass.
    context->AddRule(std::make_unique<GPagesPerSheetRule>(context.get(), nullptr));
    RegisterOptionRules(*context, env->GetOutputDevice());
    auto counter = std::make_unique<TestRule>(context.get());
    passes = counter.get();
    context->AddRule(std::move(counter));
  }

  void BindTip(const Tip& tip) {
    page->Add(tip.button, u"Button", BS_OWNERDRAW, u"Feature Tip");
    const GControlEntry controls[] = {{tip.button, -1}};
    page->Bind(std::make_unique<GFeatureTipWrapper>(
        std::make_unique<GFeatureTipFeature>(context.get(), tip.state, tip.message), controls, 0));
  }
  // What a click on a shown tip says; empty when no box came up.
  std::u16string TipText(int button) {
    const size_t before = winplat::control::MessageBoxes().size();
    EXPECT_EQ(page->Do({Action::Press(Wide(std::to_string(button)))}), "");
    const auto boxes = winplat::control::MessageBoxes();
    return boxes.size() > before ? boxes.back().text : u"";
  }
  void PutText(int32_t id, const char* text) {
    if (!context->GetSettingsView().SetString(id, text)) data.settings->AddChild(new GStringAttribute(text, id));
  }
  static std::u16string Load(uint32_t id) {
    std::u16string text;
    uihelp::LoadResourceString(id, text);
    return text;
  }
  // How many passes the resolves since the last call ran.
  size_t Passes() {
    const size_t count = passes->passes.size();
    passes->passes.clear();
    return count;
  }

  TestRule* passes = nullptr;
};

// ---- ordered printing ------------------------------------------------------------------------------------

TEST_F(LayoutRulesTest, DuplexForcesOrderedPrintingOnAndGreysItWithItsTipInAtMostThreePasses) {
  page->AddCheckBox(3011, u"Print &on Both Sides");
  page->AddCheckBox(3012, u"Flip Pages &Up");
  page->AddCheckBox(1025, u"&Ordered Printing");
  page->Bind(std::make_unique<GDuplexWrapper>(std::make_unique<GDuplexFeature>(context.get()), kDuplexControlsRuleslayout));
  page->Bind(std::make_unique<GOrderedPrintingWrapper>(std::make_unique<GOrderedPrintingFeature>(context.get()),
                                                       kOrderedControlsRuleslayout));
  BindTip(kOrderedTip);
  page->Open();
  ASSERT_FALSE(page->Checked(1025));
  ASSERT_TRUE(page->Enabled(1025));
  EXPECT_FALSE(page->Visible(2066));
  Passes();

  const size_t boxes = winplat::control::MessageBoxes().size();
  EXPECT_EQ(page->Do({Action::Press(u"Print on Both Sides")}), "");
  EXPECT_LE(Passes(), 3u) << "ordered printing is written once, not in every pass";
  EXPECT_EQ(winplat::control::MessageBoxes().size(), boxes) << "no box while the rules settle";
  EXPECT_EQ(Value(attrid::kPrintOrder), 1);
  EXPECT_TRUE(page->Checked(1025));
  EXPECT_FALSE(page->Enabled(1025));
  ASSERT_TRUE(page->Visible(2066));
  EXPECT_EQ(TipText(2066), Load(5408));
  EXPECT_EQ(Load(5408), u"To use this feature, turn off the \"Print On Both Sides\" setting (see \"Finishing\" tab\").");

  // Activating a page with duplex on: one full resolve, settled at once.
  page->Open();
  EXPECT_LE(Passes(), 3u);
  EXPECT_TRUE(page->Checked(1025));

  // Turning duplex off turns ordered printing off and gives it back.
  EXPECT_EQ(page->Do({Action::Press(u"Print on Both Sides")}), "");
  EXPECT_LE(Passes(), 3u);
  EXPECT_EQ(Value(attrid::kPrintOrder), 0);
  EXPECT_FALSE(page->Checked(1025));
  EXPECT_TRUE(page->Enabled(1025));
  EXPECT_FALSE(page->Visible(2066));
  // Without a duplex change the user's choice stands.
  EXPECT_EQ(page->Do({Action::Press(u"Ordered Printing")}), "");
  EXPECT_EQ(Value(attrid::kPrintOrder), 1);
}

// ---- scaling and printing on another size -----------------------------------------------------------------

TEST_F(LayoutRulesTest, FourPagesPerSheetGreyScalingAndPrintingOnAnotherSizeWithTip5109) {
  page->Add(3017, u"Static", 0, u"Pages per &Sheet:");
  page->AddCombo(3015);
  page->AddCheckBox(3019, u"Print Page &Borders");
  page->Add(3040, u"Static", 0, u"Pa&ge Order:");
  page->AddCombo(3041);
  page->Add(6021, u"Edit");
  page->Add(6022, u"Static");
  page->Add(6023, u"ScrollBar");
  page->AddCheckBox(6024, u"&Print Document On:");
  page->AddCombo(6033);
  page->AddCheckBox(6034, u"&Scale to Fit");
  page->Add(6020, u"Button", BS_GROUPBOX);
  page->Bind(std::make_unique<GPagesPerSheetWrapper>(std::make_unique<GPagesPerSheetFeature>(context.get()),
                                                     kPagesControlsRuleslayout));
  page->Bind(std::make_unique<GScalingWrapper>(std::make_unique<GScalingFeature>(context.get()), kScalingControlsRuleslayout));
  page->Bind(
      std::make_unique<GFitToLetterWrapper>(std::make_unique<GFitToLetterFeature>(context.get()), nullptr, kFitControlsRuleslayout));
  BindTip(kScalingTip);
  BindTip(kFitTip);
  page->Open();
  ASSERT_TRUE(page->Enabled(6021));
  ASSERT_TRUE(page->Enabled(6024));

  EXPECT_EQ(page->Do({Action::Pick(u"Pages per Sheet", u"4")}), "");
  EXPECT_FALSE(page->Enabled(6021));
  EXPECT_FALSE(page->Enabled(6023));
  EXPECT_FALSE(page->Enabled(6024));
  ASSERT_TRUE(page->Visible(6025));
  ASSERT_TRUE(page->Visible(6026));
  EXPECT_EQ(TipText(6025), Load(5109));
  EXPECT_EQ(TipText(6026), Load(5109));
  EXPECT_EQ(Load(5109), u"To use this feature, set \"Pages Per Sheet\" to 1 (see \"Finishing\" tab).");

  EXPECT_EQ(page->Do({Action::Pick(u"Pages per Sheet", u"1")}), "");
  EXPECT_TRUE(page->Enabled(6021));
  EXPECT_TRUE(page->Enabled(6024));
  EXPECT_FALSE(page->Visible(6025));
  EXPECT_FALSE(page->Visible(6026));
}

// A paper code that the printer's custom-size limits leave out, made so when none is: the largest custom
// size becomes Letter's, so that Legal lies beyond it.
int16_t PaperOutsideLimits(GUIContext& context, GObject* configuration) {
  GCustomPaperFeature paper(&context);
  constexpr int16_t kLegal = 6;
  if (paper.IsOutsideLimits(kLegal)) return kLegal;
  auto* pool = dynamic_cast<GAttributeComposite*>(configuration->FindById(attrid::kMediaList));
  for (uint32_t i = 0; pool != nullptr && i < pool->GetCount(); ++i) {
    auto* largest = dynamic_cast<GMedia*>(pool->ChildAt(i));
    if (largest == nullptr || largest->GetId() != mediaid::kCustomMaximum) continue;
    for (uint32_t k = 0; k < pool->GetCount(); ++k) {
      auto* letter = dynamic_cast<GMedia*>(pool->ChildAt(k));
      if (letter == nullptr || letter->GetId() != mediaid::kLetter || letter->GetRotation() != largest->GetRotation() ||
          letter->GetXResolution() != largest->GetXResolution())
        continue;
      GMedia copy(*letter);
      copy.SetId(mediaid::kCustomMaximum);
      pool->Replace(largest, &copy);
      break;
    }
  }
  return paper.IsOutsideLimits(kLegal) ? kLegal : 0;
}

TEST_F(LayoutRulesTest, ScalingAndPrintingOnAnotherSizeNameTheFirstConflict) {
  const int16_t outside = PaperOutsideLimits(*context, env->GetPrinterSettings());
  ASSERT_NE(outside, 0);
  struct Case {
    int16_t pages, booklet, fit, scale, fromLarge, paper, duplex;
    int16_t scalingTip, fitTip;
  } cases[] = {
      {1, 0, 0, 100, 0, 1, 0, 0, 0},
      {4, 1, 1, 50, 1, outside, 0, 5109, 5109},  // pages per sheet first
      {1, 1, 0, 100, 0, 1, 1, 5115, 5115},       // then a booklet (one that can be printed)
      // Fit to page greys the percentage, a percentage fit to page: where both are on, the percentage gives
      // way to the fit that paper outside the limits needs.
      {1, 0, 1, 50, 1, outside, 0, 5135, 11013},
      {1, 0, 1, 100, 1, outside, 0, 5135, 11013},
      {1, 0, 0, 100, 1, outside, 0, 0, 11013},   // scaled down from large paper: always on for this size
      {1, 0, 0, 100, 0, outside, 0, 0, 0},
      {1, 0, 0, 100, 1, 1, 0, 0, 0},
      {2, 0, 0, 100, 0, 1, 0, 5109, 5109},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pages " << c.pages << ", booklet " << c.booklet << ", fit " << c.fit
                                    << ", scale " << c.scale << ", from large " << c.fromLarge << ", paper " << c.paper
                                    << ", duplex " << c.duplex);
    Put(attrid::kPagesPerSheet, c.pages);
    Put(attrid::kBooklet, c.booklet);
    Put(attrid::kFitToSize, c.fit);
    Put(attrid::kScale, c.scale);
    Put(attrid::kScaleFromLarge, c.fromLarge);
    Put(attrid::kPaper, c.paper);
    Put(attrid::kDuplex, c.duplex);
    Passes();
    page->Open();
    EXPECT_LE(Passes(), 3u) << "settled";
    EXPECT_EQ(State(attrid::kScaleTip), c.scalingTip);
    EXPECT_EQ(State(attrid::kScaleState), c.scalingTip != 0 ? 1 : 0);
    EXPECT_EQ(State(attrid::kFitToPageTip), c.fitTip);
    EXPECT_EQ(State(attrid::kFitToPageState), c.fitTip != 0 ? 1 : 0);
  }
}

// A percentage and printing on another size both on (as a click on the greyed "Print Document On" lands
// while the typed percentage is taken): one gives way, so that the sheet shows what prints. The
// percentage stays, unless the paper is outside the limits and scaled down from large paper.
TEST_F(LayoutRulesTest, APercentageAndPrintingOnAnotherSizeDoNotStayOnTogether) {
  const int16_t outside = PaperOutsideLimits(*context, env->GetPrinterSettings());
  ASSERT_NE(outside, 0);
  struct Case {
    int16_t fromLarge, paper;
    int16_t fitAfter, scaleAfter, scalingTip, fitTip;
  } cases[] = {
      {0, 1, 0, 150, 0, 5108},
      {1, 1, 0, 150, 0, 5108},
      {1, outside, 1, 100, 5135, 11013},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from large " << c.fromLarge << ", paper " << c.paper);
    Put(attrid::kPagesPerSheet, 1);
    Put(attrid::kBooklet, 0);
    Put(attrid::kFitToSize, 1);
    Put(attrid::kScale, 150);
    Put(attrid::kScaleFromLarge, c.fromLarge);
    Put(attrid::kPaper, c.paper);
    Put(attrid::kDuplex, 0);
    Passes();
    page->Open();
    EXPECT_LE(Passes(), 3u) << "settled";
    EXPECT_EQ(Value(attrid::kFitToSize), c.fitAfter);
    EXPECT_EQ(Value(attrid::kScale), c.scaleAfter);
    EXPECT_EQ(State(attrid::kScaleTip), c.scalingTip);
    EXPECT_EQ(State(attrid::kFitToPageTip), c.fitTip);
  }
}

// ---- booklet ---------------------------------------------------------------------------------------------

TEST_F(LayoutRulesTest, ABookletNeedsDuplexAtFullSizeOnBookletPaperAndIsTurnedOffWhenItCannotBePrinted) {
  struct Case {
    const char* name;
    int16_t unit, manual, duplex, scale, pages, fit, paper, backCover, lastTray, otherTray;
    const char* lastType;
    int16_t state, message, bookletAfter, duplexAfter;
  } cases[] = {
      {"printable", 1, 0, 1, 100, 1, 0, 1, 0, 19, 19, "Plain", 0, 0, 1, 1},
      {"legal, by hand", 0, 1, 1, 100, 1, 0, 6, 0, 19, 19, "Plain", 0, 0, 1, 1},
      {"B4 and A4", 1, 0, 1, 100, 1, 0, 39, 0, 19, 19, "", 0, 0, 1, 1},
      {"one-sided", 1, 0, 0, 100, 1, 0, 1, 0, 19, 19, "Plain", 1, 11902, 0, 0},
      {"scaled", 1, 0, 1, 80, 4, 1, 17, 0, 19, 19, "Plain", 1, 5108, 0, 2},
      {"four per sheet", 1, 0, 1, 100, 4, 1, 17, 0, 19, 19, "Plain", 1, 5109, 0, 2},
      {"on another size", 1, 0, 2, 100, 1, 1, 17, 0, 19, 19, "Plain", 1, 5135, 0, 2},
      {"executive", 1, 0, 1, 100, 1, 0, 17, 1, 19, 19, "Plain", 1, 5116, 0, 2},
      {"back cover", 1, 0, 1, 100, 1, 0, 23, 1, 19, 19, "Plain", 1, 7416, 0, 2},
      {"last page by the printer", 1, 0, 1, 100, 1, 0, 1, 0, 19, 6, "Letterhead", 1, 7417, 0, 2},
      {"last page from the same tray", 1, 0, 1, 100, 1, 0, 1, 0, 6, 6, "Letterhead", 1, 7417, 0, 2},
      {"last page from its own tray", 1, 0, 1, 100, 1, 0, 1, 0, 1, 6, "Letterhead", 0, 0, 1, 1},
      {"no way to duplex", 0, 0, 1, 100, 1, 0, 1, 0, 19, 19, "Plain", 2, 0, 0, 2},
      {"no way to duplex, one-sided", 0, 0, 0, 100, 1, 0, 1, 0, 19, 19, "Plain", 2, 0, 0, 0},
  };
  // "Its own tray" is tray 2 (tray 1 of the model): installed, or the tray rule corrects the last page's
  // source to the printer's choice and the last page shares a tray again.
  PutText(attrid::kInputAccessory, "K4710B");
  context->SaveSettings();  // the installed options reach the model, as the Configure page's change does
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(attrid::kDuplexUnit, c.unit);
    Put(attrid::kManualDuplex, c.manual);
    Put(attrid::kDuplex, c.duplex);
    Put(attrid::kScale, c.scale);
    Put(attrid::kPagesPerSheet, c.pages);
    Put(attrid::kFitToSize, c.fit);
    Put(attrid::kPaper, c.paper);
    Put(attrid::kBackCoverChoice, c.backCover);
    Put(attrid::kLastPageTray, c.lastTray);
    Put(attrid::kOtherPaperSource, c.otherTray);
    PutText(attrid::kLastPageMediaType, c.lastType);
    PutText(attrid::kOtherMediaType, "Plain");
    Put(attrid::kBooklet, 1);  // as a preset brings it
    Put(attrid::kBookletSheetOrder, 1);
    Passes();
    page->Open();
    EXPECT_LE(Passes(), 3u) << "settled";
    EXPECT_EQ(State(attrid::kBookletState), c.state);
    EXPECT_EQ(State(attrid::kBookletTip), c.message);
    EXPECT_EQ(Value(attrid::kBooklet), c.bookletAfter);
    EXPECT_EQ(Value(attrid::kDuplex), c.duplexAfter);
    if (c.state != 2) {
      EXPECT_EQ(Value(attrid::kBookletSheetOrder), 0);
    }
  }
}

TEST_F(LayoutRulesTest, FourPagesPerSheetShowOnTheBookletOnlyWhileDuplexIsPossibleAndOn) {
  Put(attrid::kPagesPerSheet, 4);
  struct Case {
    int16_t unit, duplex, message;
  } cases[] = {{1, 1, 5109}, {1, 0, 11902}, {0, 1, 0}};
  for (const Case& c : cases) {
    Put(attrid::kDuplexUnit, c.unit);
    Put(attrid::kDuplex, c.duplex);
    Passes();
    page->Open();
    EXPECT_LE(Passes(), 3u) << "settled";
    EXPECT_EQ(State(attrid::kBookletTip), c.message) << c.unit << c.duplex;
  }
}

// ---- margins ---------------------------------------------------------------------------------------------

TEST_F(LayoutRulesTest, TheMarginOptionsGreyEachOtherAndFollowDuplexingAndPreserveLayout) {
  struct Case {
    const char* name;
    int16_t symmetric, emulation, duplex, unit, manual, preserve;  // preserve: 983, 0 = checked
    // afterwards
    int16_t symmetricAfter, preserveAfter;
    int16_t emulationState, emulationTip, symmetricState, symmetricTip, preserveState, preserveTip;
    int16_t preserveMark, symmetricMark;  // 0x400000C1, 0x400000C2 (-1: not looked at)
  } cases[] = {
      {"symmetric", 1, 0, 0, 1, 0, 1, 1, 1, 1, 5166, 0, 0, 0, 0, -1, -1},
      {"emulation", 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 5167, 0, 0, -1, 0},
      {"symmetric, duplexing", 1, 0, 1, 1, 0, 1, 0, 1, 0, 0, 1, 14104, 0, 0, -1, -1},
      {"both, duplexing", 1, 1, 2, 1, 0, 1, 0, 0, 0, 0, 1, 5167, 1, 5167, 1, 0},
      {"emulation, duplexing by hand", 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 1, 5167, 1, 5167, 1, 0},
      {"layout kept without duplexing", 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, -1, -1},
      {"layout kept while duplexing", 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 14104, 0, 0, -1, -1},
      {"layout dropped while duplexing", 0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 1, 14104, 0, 0, -1, -1},
      // A unit that is not plainly installed does not duplex for the margins.
      {"unit 2", 1, 0, 1, 2, 0, 0, 1, 1, 1, 5166, 0, 0, 0, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(attrid::kSymmetricMargins, c.symmetric);
    Put(attrid::kMarginEmulation, c.emulation);
    Put(attrid::kDuplex, c.duplex);
    Put(attrid::kDuplexUnit, c.unit);
    Put(attrid::kManualDuplex, c.manual);
    Put(attrid::kSymmetricDuplexMargins, c.preserve);
    PutState(attrid::kPreserveLayoutChoice, 0);
    PutState(attrid::kSymmetricMarginsChoice, 1);
    Passes();
    page->Open();
    EXPECT_LE(Passes(), 3u) << "settled";
    EXPECT_EQ(Value(attrid::kSymmetricMargins), c.symmetricAfter);
    EXPECT_EQ(Value(attrid::kMarginEmulation), c.emulation);
    EXPECT_EQ(Value(attrid::kSymmetricDuplexMargins), c.preserveAfter);
    EXPECT_EQ(State(attrid::kMarginEmulationState), c.emulationState);
    EXPECT_EQ(State(attrid::kMarginEmulationTip), c.emulationTip);
    EXPECT_EQ(State(attrid::kSymmetricMarginsState), c.symmetricState);
    EXPECT_EQ(State(attrid::kSymmetricMarginsTip), c.symmetricTip);
    EXPECT_EQ(State(attrid::kPreserveLayoutTipState), c.preserveState);
    EXPECT_EQ(State(attrid::kPreserveLayoutTip), c.preserveTip);
    if (c.preserveMark >= 0) {
      EXPECT_EQ(State(attrid::kPreserveLayoutChoice), c.preserveMark);
    }
    if (c.symmetricMark >= 0) {
      EXPECT_EQ(State(attrid::kSymmetricMarginsChoice), c.symmetricMark);
    }
  }
}

TEST_F(LayoutRulesTest, SymmetricalMarginsSwitchedOffByDuplexingKeepTheirTipUntilTheNextCheck) {
  // One check reads the margin options once: it switches symmetrical margins off and still greys the
  // emulation for them; the next check reads the new value.
  GMarginsRule rule(context.get());
  Put(attrid::kSymmetricMargins, 1);
  Put(attrid::kMarginEmulation, 0);
  Put(attrid::kDuplex, 1);
  rule.Initialize();
  EXPECT_EQ(Value(attrid::kSymmetricMargins), 0);
  EXPECT_EQ(State(attrid::kSymmetricMarginsTip), 14104);
  EXPECT_EQ(State(attrid::kMarginEmulationTip), 5166);
  EXPECT_EQ(State(attrid::kMarginEmulationState), 1);
  rule.Evaluate({attrid::kSymmetricMargins}, false);
  EXPECT_EQ(State(attrid::kMarginEmulationTip), 0);
  EXPECT_EQ(State(attrid::kMarginEmulationState), 0);
  EXPECT_EQ(State(attrid::kSymmetricMarginsTip), 14104);
}

// ---- the texts -------------------------------------------------------------------------------------------

TEST_F(LayoutRulesTest, EveryMessageOfTheRulesHasItsText) {
  for (uint32_t id : {5108u, 5109u, 5115u, 5116u, 5135u, 5166u, 5167u, 5408u, 7416u, 7417u, 11013u, 14104u})
    EXPECT_FALSE(Load(id).empty()) << id;
}

}  // namespace
}  // namespace drvtest
