// The options of the Finishing page on a page of real controls: both sides by binding edge, preserve
// layout, pages per sheet with borders and order, booklet printing, and the pages-per-sheet rule.
#include <gtest/gtest.h>

#include "core/attrids.h"
#include "core/optcodes.h"
#include "pagetest.h"
#include "ui/finishopts.h"
#include "ui/nuprule.h"

namespace drvtest {
namespace {

using winplat::control::Action;

// Control tables for the four wrappers bound in SetUp. Each ends at the {0, 0} entry, and each id
// in them is a control that SetUp creates, so an id added here needs a control there too.
constexpr GControlEntry kPreserveControls[] = {{3047, 356}, {0, 0}};
constexpr GControlEntry kDuplexControls[] = {{3011, 302}, {3012, 303}, {0, 0}};
constexpr GControlEntry kBookletControls[] = {{3024, 301}, {3025, 301}, {0, 0}};
constexpr GControlEntry kPagesControls[] = {{3015, 323}, {3017, 323}, {3019, 324}, {3040, 325}, {3041, 325}, {0, 0}};

// Fixture that binds the real feature and wrapper pairs to one page, so that a press on one option
// can change another, as when turning duplex off also clears the booklet.
class FinishingTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    // Only a duplex unit value of 1 counts as installed. Without it, and with no manual duplexing,
    // the duplex boxes and the preserve layout box would be hidden.
    Put(attrid::kDuplexUnit, 1);
    page->AddCheckBox(3047, u"Preserve La&yout");
    page->AddCheckBox(3011, u"Print &on Both Sides");
    page->AddCheckBox(3012, u"Flip Pages &Up");
    // The tests reach a combo by the text of the static added just before it, without ampersand
    // and colon: "Booklet Printing" picks in 3025, "Pages per Sheet" in 3015. Changing a label
    // here means changing the actions as well.
    page->Add(3024, u"Static", 0, u"Booklet &Printing:");
    page->AddCombo(3025);
    page->Add(3017, u"Static", 0, u"Pages per &Sheet:");
    page->AddCombo(3015);
    page->AddCheckBox(3019, u"Print Page &Borders");
    page->Add(3040, u"Static", 0, u"Pa&ge Order:");
    page->AddCombo(3041);
    // The page receives the wrapper and the wrapper its feature, both by unique_ptr, while the
    // feature gets only a plain pointer to the context, which therefore has to outlive its use by
    // the page.
    page->Bind(std::make_unique<GPreserveLayoutWrapper>(std::make_unique<GPreserveLayoutFeature>(context.get()),
                                                        kPreserveControls));
    page->Bind(std::make_unique<GDuplexWrapper>(std::make_unique<GDuplexFeature>(context.get()), kDuplexControls));
    page->Bind(std::make_unique<GBookletWrapper>(std::make_unique<GBookletFeature>(context.get()), kBookletControls));
    page->Bind(std::make_unique<GPagesPerSheetWrapper>(std::make_unique<GPagesPerSheetFeature>(context.get()),
                                                       kPagesControls));
  }
  // Reads a value from inside the page layout composite. When the composite cannot be entered the
  // result is -1, which no test here expects, so a missing layout fails instead of passing for
  // order 0.
  int16_t Layout(int32_t id) {
    GSettingsView view = context->GetSettingsView();
    int16_t value = -1;
    if (view.EnterComposite(attrid::kPageLayout)) view.GetValue(id, value);
    return value;
  }
};

TEST_F(FinishingTest, TheStoredDuplexValueNamesTheBindingEdgeByOrientation) {
  // Unflipped, the stored value is 2 at 0 and 180 degrees but 1 at 90 and 270, and the flip swaps
  // the two. At 90 degrees, for example, pressing only the first box stores 1, and flipping as
  // well stores 2.
  struct Case {
    int16_t angle;
    bool flip;
    int16_t stored;
  } cases[] = {
      {0, false, 2}, {0, true, 1}, {180, false, 2}, {180, true, 1},
      {90, false, 1}, {90, true, 2}, {270, false, 1}, {270, true, 2},
  };
  for (const Case& c : cases) {
    Put(attrid::kOrientation, c.angle);
    // Back to one-sided, because the previous case left duplex on and the press below would then
    // turn it off.
    Put(attrid::kDuplex, 0);
    page->Open();
    ASSERT_FALSE(page->Checked(3011));
    ASSERT_FALSE(page->Enabled(3012)) << "nothing to flip while one-sided";
    std::vector<Action> actions = {Action::Press(u"Print on Both Sides")};
    // The flip has to come second: its box is disabled until the first press has turned duplex on.
    if (c.flip) actions.push_back(Action::Press(u"Flip Pages Up"));
    EXPECT_EQ(page->Do(actions), "");
    EXPECT_EQ(Value(attrid::kDuplex), c.stored) << c.angle << (c.flip ? " flipped" : "");
    // Read back: the same boxes.
    page->Open();
    EXPECT_TRUE(page->Checked(3011));
    EXPECT_EQ(page->Checked(3012), c.flip) << c.angle;
    EXPECT_TRUE(page->Enabled(3012));
  }
}

TEST_F(FinishingTest, TurningDuplexOffAlsoTurnsTheBookletOffAndTheBookletFixesTheFlip) {
  Put(attrid::kDuplex, 2);
  Put(attrid::kBooklet, 1);
  Put(attrid::kBookletPaper, 1);  // Letter, left binding
  // Duplex stays stored as 2 for both angles. That agrees with the table of the first test, where
  // 2 is the unflipped value at 0 degrees and the flipped one at 90.
  for (int16_t angle : {0, 90}) {
    Put(attrid::kOrientation, angle);
    page->Open();
    EXPECT_TRUE(page->Checked(3011));
    EXPECT_FALSE(page->Enabled(3012)) << "the booklet decides the flip";
    EXPECT_EQ(page->Checked(3012), angle == 90) << "checked in landscape only";
  }
  // The page is still open at 90 degrees with the flip box checked, so finding that box clear
  // afterwards shows that the press cleared it.
  EXPECT_EQ(page->Do({Action::Press(u"Print on Both Sides")}), "");
  EXPECT_EQ(Value(attrid::kDuplex), 0);
  EXPECT_EQ(Value(attrid::kBooklet), 0);
  EXPECT_EQ(Value(attrid::kBookletPaper), 1) << "the sheet size stays";
  EXPECT_FALSE(page->Checked(3012));
  EXPECT_FALSE(page->Enabled(3012));
}

TEST_F(FinishingTest, DuplexIsHiddenWithoutAUnitAndWithoutManualDuplexAndSaysManuallyWhenOnlyThatIsLeft) {
  // An installed unit wins over manual duplexing, so {1, 1} keeps the plain text. The manual text
  // needs a unit value other than 1 and a manual value that is not zero; both 1 and 3 do.
  struct Case {
    int16_t unit;
    int16_t manual;
    bool shown;
    const char16_t* text;
  } cases[] = {
      {1, 0, true, u"Print &on Both Sides"},
      {1, 1, true, u"Print &on Both Sides"},
      {0, 1, true, u"Print &on Both Sides (Manually)"},
      {0, 3, true, u"Print &on Both Sides (Manually)"},
      {0, 0, false, nullptr},
      {2, 0, false, nullptr},  // only 1 counts as installed
  };
  for (const Case& c : cases) {
    Put(attrid::kDuplexUnit, c.unit);
    Put(attrid::kManualDuplex, c.manual);
    // Duplex is stored as on in each case, so whether the boxes show depends on the unit and
    // manual values alone.
    Put(attrid::kDuplex, 2);
    page->Open();
    EXPECT_EQ(page->Visible(3011), c.shown) << c.unit << " " << c.manual;
    EXPECT_EQ(page->Visible(3012), c.shown);
    EXPECT_EQ(page->Visible(3047), c.shown) << "preserve layout goes with it";
    if (c.text != nullptr) {
      EXPECT_EQ(page->Text(3011), c.text) << c.unit << " " << c.manual;
    }
  }
}

TEST_F(FinishingTest, APaperTheUnitCannotTakeIsDuplexedByHand) {
  // Both ways are available here, the unit from SetUp and manual duplexing from this line, so the
  // paper alone decides which text appears.
  Put(attrid::kManualDuplex, 1);
  struct Case {
    int16_t paper;
    bool manual;
  } cases[] = {{1, false}, {23, false}, {40, false}, {0x10, true} /* not in the unit's list */};
  for (const Case& c : cases) {
    Put(attrid::kPaper, c.paper);
    page->Open();
    EXPECT_EQ(page->Text(3011), c.manual ? u"Print &on Both Sides (Manually)" : u"Print &on Both Sides") << c.paper;
  }
  // Fit to another size: the target size counts.
  Put(attrid::kPaper, 0x10);
  Put(attrid::kFitToSize, 1);
  Put(attrid::kFitTargetPaper, 1);
  page->Open();
  EXPECT_EQ(page->Text(3011), u"Print &on Both Sides");
}

TEST_F(FinishingTest, ADuplexValueThatNamesNoEdgeReadsAsOneSidedAndIsWrittenBack) {
  for (int16_t stored : {3, -1, 253}) {
    Put(attrid::kDuplex, stored);
    page->Open();
    EXPECT_FALSE(page->Checked(3011)) << stored;
    // No box has been pressed: opening the page is enough to replace the stored value with 0.
    EXPECT_EQ(Value(attrid::kDuplex), 0) << stored;
  }
}

TEST_F(FinishingTest, PreserveLayoutIsStoredInvertedAndGreyedWhileOneSidedOrEmulatingMargins) {
  Put(attrid::kDuplex, 2);
  Put(attrid::kMarginEmulation, 0);
  // The box shows the opposite of this value: 1 leaves it unchecked, the first press stores 0, and
  // the second stores 1 again and clears the choice mark.
  Put(attrid::kSymmetricDuplexMargins, 1);
  page->Open();
  EXPECT_EQ(State(attrid::kPreserveLayoutChoice), 1) << "set when the option attaches";
  EXPECT_TRUE(page->Enabled(3047));
  EXPECT_FALSE(page->Checked(3047));
  EXPECT_EQ(page->Do({Action::Press(u"Preserve Layout")}), "");
  EXPECT_EQ(Value(attrid::kSymmetricDuplexMargins), 0);
  EXPECT_EQ(State(attrid::kPreserveLayoutChoice), 1);
  EXPECT_EQ(page->Do({Action::Press(u"Preserve Layout")}), "");
  EXPECT_EQ(Value(attrid::kSymmetricDuplexMargins), 1);
  EXPECT_EQ(State(attrid::kPreserveLayoutChoice), 0);

  // Duplex turned on while the mark stands checks the box.
  PutState(attrid::kPreserveLayoutChoice, 1);
  // Symmetric duplex margins are 1 at this point, so the 0 found after the second press comes from
  // turning duplex on while the mark is set, not from a press on the box itself.
  EXPECT_EQ(page->Do({Action::Press(u"Print on Both Sides")}), "");  // off
  EXPECT_FALSE(page->Enabled(3047)) << "one-sided";
  EXPECT_EQ(page->Do({Action::Press(u"Print on Both Sides")}), "");  // on again
  EXPECT_EQ(Value(attrid::kSymmetricDuplexMargins), 0);
  EXPECT_TRUE(page->Checked(3047));
  EXPECT_TRUE(page->Enabled(3047));

  Put(attrid::kMarginEmulation, 1);
  page->Open();
  EXPECT_FALSE(page->Enabled(3047)) << "the laser margins decide";
}

TEST_F(FinishingTest, TurningDuplexOffWithTheSymmetricMarginsMarkTurnsSymmetricMarginsOn) {
  Put(attrid::kDuplex, 2);
  Put(attrid::kSymmetricMargins, 0);
  page->Open();
  // Emulation 1 must run first. Symmetric margins are set to 0 only once, before the loop, so the
  // 1 stored in the emulation 0 round would otherwise still be there when the other round expects
  // 0.
  for (int16_t emulation : {1, 0}) {
    Put(attrid::kMarginEmulation, emulation);
    PutState(attrid::kSymmetricMarginsChoice, 1);
    // The press of the previous round turned duplex off, so it is switched on again to give this
    // round something to turn off.
    Put(attrid::kDuplex, 2);
    page->Open();
    EXPECT_EQ(page->Do({Action::Press(u"Print on Both Sides")}), "");
    EXPECT_EQ(Value(attrid::kDuplex), 0);
    EXPECT_EQ(Value(attrid::kSymmetricMargins), emulation == 0 ? 1 : 0) << emulation;
  }
}

// ---- pages per sheet and booklet ---------------------------------------------------------------------

TEST_F(FinishingTest, OnePagePerSheetDisablesBordersAndOrderAndWritesOrderZero) {
  page->Open();
  EXPECT_EQ(page->Items(3015), (std::vector<std::u16string>{u"1", u"2", u"4", u"6", u"9", u"16"}));
  EXPECT_EQ(page->Items(3041), (std::vector<std::u16string>{u"Right, then Down", u"Down, then Right",
                                                            u"Left, then Down", u"Down, then Left"}))
      << "string 11051 offers four orders";
  EXPECT_EQ(page->Selected(3015), u"1");
  EXPECT_FALSE(page->Enabled(3019));
  EXPECT_FALSE(page->Enabled(3040));
  EXPECT_FALSE(page->Enabled(3041));

  EXPECT_EQ(page->Do({Action::Pick(u"Pages per Sheet", u"4")}), "");
  EXPECT_EQ(Layout(attrid::kPagesPerSheet), 4);
  EXPECT_TRUE(page->Enabled(3019));
  EXPECT_TRUE(page->Enabled(3041));
  EXPECT_EQ(page->Do({Action::Pick(u"Page Order", u"Down, then Left"), Action::Press(u"Print Page Borders")}), "");
  // The stored order is the position in the list counted from zero: "Down, then Left" is the
  // fourth entry and gives 3.
  EXPECT_EQ(Layout(attrid::kPageOrder), 3);
  EXPECT_EQ(Layout(attrid::kPageBorders), 1);

  // Going back to one page is more than greying: the order falls from 3 to 0 and the borders box
  // is cleared.
  EXPECT_EQ(page->Do({Action::Pick(u"Pages per Sheet", u"1")}), "");
  EXPECT_EQ(Layout(attrid::kPagesPerSheet), 1);
  EXPECT_EQ(Layout(attrid::kPageOrder), 0);
  EXPECT_FALSE(page->Checked(3019));
  EXPECT_FALSE(page->Enabled(3019));
  EXPECT_FALSE(page->Enabled(3041));
  EXPECT_EQ(page->Selected(3041), u"Right, then Down");
}

TEST_F(FinishingTest, ACountComboWithoutSelectionStoresOnePageAndKeepsBordersAndOrder) {
  page->Open();
  EXPECT_EQ(page->Do({Action::Pick(u"Pages per Sheet", u"9"), Action::Pick(u"Page Order", u"Down, then Right"),
                      Action::Press(u"Print Page Borders")}),
            "");
  // CB_SETCURSEL with -1 clears the selection and sends no CBN_SELCHANGE, so the page is not told
  // of it. The stored 9 becomes 1 only when the page is left.
  SendDlgItemMessageW(page->Window(), 3015, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  page->Leave();
  EXPECT_EQ(Layout(attrid::kPagesPerSheet), 1);
  // Unlike picking "1", which clears the borders box, an empty selection leaves the borders as
  // they were.
  EXPECT_EQ(Layout(attrid::kPageBorders), 1);
}

TEST_F(FinishingTest, TheBookletTableHoldsBothWays) {
  GBookletFeature feature(context.get());
  // The range goes past both ends of the table: 0, 15 and 16 take the branch that switches the
  // booklet off.
  for (int16_t choice = 0; choice <= 16; ++choice) {
    // No choice stores a binding of 5, and 77 is a marker for the paper, so what SetValue wrote
    // and what it left alone can be told apart.
    Put(attrid::kBooklet, 5);
    Put(attrid::kBookletPaper, 77);
    feature.SetValue(choice);
    if (choice >= 1 && choice <= 14) {
      EXPECT_EQ(feature.GetValue(), choice);
      // Choices 1 to 4 store binding 1 and 5 to 8 binding 2; from 9 on, odd choices store 1 and
      // even ones 2.
      EXPECT_EQ(Value(attrid::kBooklet), choice <= 4 || choice == 9 || choice == 11 || choice == 13 ? 1 : 2) << choice;
    } else {
      EXPECT_EQ(Value(attrid::kBooklet), 0) << choice;
      EXPECT_EQ(Value(attrid::kBookletPaper), 77) << "off leaves the sheet size";
      EXPECT_EQ(feature.GetValue(), 0);
    }
  }
  // Pairs that are only read. Paper 23 gives choice 3 with binding 3 but 0 with binding 0, so a
  // zero binding means off whatever the paper, and an unknown paper such as 99 reads as off too.
  struct Stored {
    int16_t binding;
    int16_t paper;
    int16_t choice;
  } stored[] = {{1, 21, 2}, {2, 21, 6}, {1, 39, 11}, {2, 39, 12}, {1, 40, 13}, {2, 40, 14},
                {3, 23, 3} /* any other binding reads as left */, {2, 99, 0}, {0, 23, 0}};
  for (const Stored& s : stored) {
    Put(attrid::kBooklet, s.binding);
    Put(attrid::kBookletPaper, s.paper);
    EXPECT_EQ(feature.GetValue(), s.choice) << s.binding << "/" << s.paper;
  }
}

TEST_F(FinishingTest, ChoicesThirteenAndFourteenAreReadButNotListed) {
  GObject* configuration = env->GetPrinterSettings();
  auto* lists = new GAttributeComposite(attrid::kBookletChoiceLists);
  auto* entry = new GBookletComposite(1, 0);
  // Of the values appended, only 1 and 5 become entries, the two Letter bindings. 13 and 14 are
  // skipped, and the 9 after the end mark is not reached.
  entry->AppendPair(1, 13);
  entry->AppendPair(14, 5);
  entry->AppendPair(-1, 9);  // the list ends at 0xFFFF
  lists->AddChild(entry);
  configuration->AddChild(lists);
  Put(attrid::kPaper, 1);
  Put(attrid::kBooklet, 1);
  // Binding 1 with paper 40 reads as choice 13, which has no entry in the list, so the combo shows
  // no selection.
  Put(attrid::kBookletPaper, 40);
  page->Open();
  EXPECT_EQ(page->Items(3025),
            (std::vector<std::u16string>{u"Off", u"Letter (Left Binding)", u"Letter (Right Binding)"}));
  EXPECT_EQ(page->Selected(3025), u"") << "choice 13 selects nothing";
  // The list was added to the printer settings that env hands out, so the test takes it out again.
  DropObject(configuration->RemoveById(attrid::kBookletChoiceLists));
}

TEST_F(FinishingTest, TheBookletListFollowsThePaperSizeOnAForcedRefresh) {
  struct Case {
    int16_t paper;
    std::vector<std::u16string> items;
  } cases[] = {
      {1, {u"Off", u"Letter (Left Binding)", u"Letter (Right Binding)", u"Legal (Left Binding)",
           u"Legal (Right Binding)", u"11x17 (Left Binding)", u"11x17 (Right Binding)"}},
      {6, {u"Off", u"Legal (Left Binding)", u"Legal (Right Binding)"}},
      {23, {u"Off", u"A4 (Left Binding)", u"A4 (Right Binding)", u"A3 (Left Binding)", u"A3 (Right Binding)"}},
  };
  page->Open();
  for (const Case& c : cases) {
    Put(attrid::kPaper, c.paper);
    page->RefreshAll(false);
    page->RefreshAll(true);
    EXPECT_EQ(page->Items(3025), c.items) << c.paper;
  }
  // Not forced and nothing of the booklet changed: the list stays.
  Put(attrid::kPaper, 6);
  // Paper 6 would give three entries. The five of paper 23 remain, which is why an A3 binding can
  // still be picked below.
  page->RefreshAll(false);
  EXPECT_EQ(page->Items(3025).size(), 5u);

  EXPECT_EQ(page->Do({Action::Pick(u"Booklet Printing", u"A3 (Right Binding)")}), "");
  EXPECT_EQ(Value(attrid::kBooklet), 2);
  EXPECT_EQ(Value(attrid::kBookletPaper), 22);
}

TEST_F(FinishingTest, WithoutLargeSheetsTheLargeChoicesAreMissing) {
  GObject* configuration = env->GetPrinterSettings();
  // The removed list stays in pool and goes back at the end. The check in between is an EXPECT, so
  // a failure there still reaches that step.
  GObject* pool = configuration->RemoveById(attrid::kMediaList);
  ASSERT_NE(pool, nullptr);
  Put(attrid::kPaper, 1);
  page->Open();
  // With the media list, paper 1 offers seven entries. Here four are left: the right binding of
  // Legal and both 11x17 bindings are gone.
  EXPECT_EQ(page->Items(3025), (std::vector<std::u16string>{u"Off", u"Letter (Left Binding)",
                                                            u"Letter (Right Binding)", u"Legal (Left Binding)"}));
  configuration->AddChild(pool);
}

TEST_F(FinishingTest, BookletOnDisablesFlipPagesUp) {
  Put(attrid::kDuplex, 2);
  Put(attrid::kOrientation, 0);
  page->Open();
  EXPECT_TRUE(page->Enabled(3012));
  EXPECT_EQ(page->Do({Action::Pick(u"Booklet Printing", u"Letter (Left Binding)")}), "");
  EXPECT_FALSE(page->Enabled(3012));
  EXPECT_EQ(page->Do({Action::Pick(u"Booklet Printing", u"Off")}), "");
  EXPECT_TRUE(page->Enabled(3012));
}

TEST_F(FinishingTest, ThePagesPerSheetRuleGreysTheOptionWithTheFirstReason) {
  context->AddRule(std::make_unique<GPagesPerSheetRule>(context.get(), nullptr));
  // The reasons rank scale, booklet, fit: {50, 1, 1} has all three and reports 5108, the same case
  // at scale 100 reports 5115, and fit alone 5135. A fit value of 2 is no reason.
  struct Case {
    int16_t scale;
    int16_t booklet;
    int16_t fit;
    int16_t message;
  } cases[] = {{100, 0, 0, 0}, {50, 1, 1, 5108}, {100, 1, 1, 5115}, {100, 0, 1, 5135}, {100, 0, 2, 0}};
  for (const Case& c : cases) {
    Put(attrid::kScale, c.scale);
    Put(attrid::kBooklet, c.booklet);
    Put(attrid::kFitToSize, c.fit);
    page->Open();
    EXPECT_EQ(State(attrid::kPagesPerSheetTip), c.message);
    // The state is only 0 or 1; which reason applied is told by the message number in the tip.
    EXPECT_EQ(State(attrid::kPagesPerSheetState), c.message != 0 ? 1 : 0);
    EXPECT_EQ(page->Enabled(3015), c.message == 0) << c.message;
  }
}

}  // namespace
}  // namespace drvtest
