// The options of the Basics page on a page of real controls: copies with its up-down and labels,
// ordered printing, and the orientation with the duplex binding it carries along.
#include <gtest/gtest.h>

#include "core/attrids.h"
#include "pagetest.h"
#include "ui/basicsopts.h"

namespace drvtest {
namespace {

using winplat::control::Action;

// The tables pair each control id with a second number, -1 for the group boxes, and finish with a
// zero pair. The tests bind wrappers with them to a page of real controls, drive it with scripted
// actions, and then compare the stored settings with what the controls show. Settings changed from
// outside reach the controls when the page is opened or refreshed: RefreshAll(true) follows a
// changed value here, and RefreshAll(false) a changed rule state.
constexpr GControlEntry kCopiesControls[] = {{1021, 101}, {1022, 101}, {1024, 101}, {1023, 101}, {1020, -1}, {0, 0}};
constexpr GControlEntry kOrderedControls[] = {{1025, 106}, {0, 0}};
constexpr GControlEntry kOrientationControls[] = {{1031, 102}, {1032, 103}, {1033, 104}, {1030, -1}, {0, 0}};

// Puts copies and ordered printing on one page and opens it at once, so each test begins with a
// live page and a count of 1.
class CopiesTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    page->Add(1021, u"Edit", WS_TABSTOP);
    page->Add(1022, u"msctls_updown32");
    page->Add(1024, u"Static", 0, u"&Copy");
    page->Add(1023, u"Static", 0, u"&Copies");
    page->Add(1020, u"Button", BS_GROUPBOX, u"Copies");
    page->Add(1025, u"Button", WS_TABSTOP | BS_AUTOCHECKBOX, u"&Ordered Printing");
    page->Bind(std::make_unique<GCopiesWrapper>(std::make_unique<GCopiesFeature>(context.get()), kCopiesControls));
    page->Bind(std::make_unique<GOrderedPrintingWrapper>(std::make_unique<GOrderedPrintingFeature>(context.get()),
                                                         kOrderedControls));
    page->Open();
  }
  // The label that shows, "&Copy" or "&Copies" (empty when both or neither show).
  std::u16string Label() {
    const bool copy = page->Visible(1024);
    const bool copies = page->Visible(1023);
    // Equal flags mean that both labels show or neither does; the empty result then matches no
    // expected label and the test fails.
    if (copy == copies) return u"";
    return copy ? u"&Copy" : u"&Copies";
  }
};

// The label must change in both directions, so the count goes from 1 to 3 and back to 1.
TEST_F(CopiesTest, TheUpDownTakesTheModelsRangeAndTheLabelFollowsTheCount) {
  const auto upDown = page->View(1022);
  EXPECT_EQ(upDown.minimum, 1);
  EXPECT_EQ(upDown.maximum, 999);
  EXPECT_EQ(page->Text(1021), u"1");
  EXPECT_EQ(Label(), u"&Copy");
  EXPECT_EQ(page->Do({Action::Enter(u"1021", u"3")}), "");
  EXPECT_EQ(Value(attrid::kCopies), 3);
  EXPECT_EQ(Label(), u"&Copies");
  EXPECT_EQ(page->Do({Action::Enter(u"1021", u"1")}), "");
  EXPECT_EQ(Label(), u"&Copy");
}

// Numbers out of range are clamped to 1 to 999, while text that is not a plain number leaves the
// count alone. The value 4294967295, the largest of 32 bits, still counts as a number and becomes
// 999; the forty digits do not and are ignored.
TEST_F(CopiesTest, TypedTextIsClampedOrIgnoredWhenTheEditIsLeft) {
  struct Case {
    const char16_t* typed;
    int16_t stored;     // the count afterwards (it was 5)
    const char16_t* shown;
  } cases[] = {
      {u"1000", 999, u"999"},
      {u"0", 1, u"1"},
      {u"4294967295", 999, u"999"},
      {u"1e3", 5, u"5"},
      {u"-4", 5, u"5"},
      {u"1234567890123456789012345678901234567890", 5, u"5"},
      {u"", 5, u"5"},
      {u" 12 ", 12, u" 12 "},  // a number that equals the count is left as typed
  };
  for (const Case& c : cases) {
    // Starting each case from 5 makes ignored text recognisable, since no accepted entry in the
    // table gives 5.
    ASSERT_EQ(page->Do({Action::Enter(u"1021", u"5")}), "");
    ASSERT_EQ(Value(attrid::kCopies), 5);
    EXPECT_EQ(page->Do({Action::Enter(u"1021", c.typed)}), "");
    EXPECT_EQ(Value(attrid::kCopies), c.stored) << std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed));
    // Ignored or clamped text is replaced by the stored count, but " 12 " keeps its blanks because
    // it already stands for that count.
    EXPECT_EQ(page->Text(1021), c.shown);
  }
}

// Set changes the text without leaving the edit, unlike Enter, so these steps show that an arrow
// must pick up the pending text before it adds its step. Otherwise 7 and one step up would give 2,
// from the stored 1, and not 8.
TEST_F(CopiesTest, TheArrowsTakeTheTypedNumberFirstThenStepWithinTheRange) {
  // Typed but not left: the arrow takes "7" and steps from there.
  EXPECT_EQ(page->Do({Action::Set(u"1021", u"7"), Action::Step(u"1022", 1)}), "");
  EXPECT_EQ(Value(attrid::kCopies), 8);
  EXPECT_EQ(page->Text(1021), u"8");
  EXPECT_EQ(page->Do({Action::Step(u"1022", -3)}), "");
  EXPECT_EQ(Value(attrid::kCopies), 5);
  // The typed 998 plus 4 would be 1002 and stops at 999; below, 2 minus 5 would be -3 and stops at
  // 1.
  EXPECT_EQ(page->Do({Action::Set(u"1021", u"998"), Action::Step(u"1022", 4)}), "");
  EXPECT_EQ(Value(attrid::kCopies), 999);
  EXPECT_EQ(page->Do({Action::Set(u"1021", u"2"), Action::Step(u"1022", -5)}), "");
  EXPECT_EQ(Value(attrid::kCopies), 1);
  EXPECT_EQ(Label(), u"&Copy");
  // Text that is no number does not stop the step: the stored count steps.
  EXPECT_EQ(page->Do({Action::Set(u"1021", u"x"), Action::Step(u"1022", 1)}), "");
  // The stored 1 plus one step gives 2, with the "x" discarded.
  EXPECT_EQ(Value(attrid::kCopies), 2);
}

TEST_F(CopiesTest, LeavingThePageTakesTheTypedNumberAndTheRulesStateGreysTheOption) {
  EXPECT_EQ(page->Do({Action::Set(u"1021", u"42")}), "");
  EXPECT_EQ(Value(attrid::kCopies), 1) << "not taken while the edit has the focus";
  // Leaving the page has to commit the pending text, or a number typed just before would be lost.
  page->Leave();
  EXPECT_EQ(Value(attrid::kCopies), 42);

  PutState(attrid::kCopiesState, uistate::kDisabled);
  page->RefreshAll(false);
  EXPECT_FALSE(page->Enabled(1021));
  EXPECT_FALSE(page->Enabled(1022));
  PutState(attrid::kCopiesState, uistate::kShown);
  page->RefreshAll(false);
  EXPECT_TRUE(page->Enabled(1021));
}

// Goes both ways: presses write 1 and 0 to the setting, and values put into the setting show in
// the box after a refresh.
TEST_F(CopiesTest, OrderedPrintingRoundTripsAndFollowsItsState) {
  EXPECT_FALSE(page->Checked(1025));
  EXPECT_EQ(page->Do({Action::Press(u"Ordered Printing")}), "");
  EXPECT_EQ(Value(attrid::kPrintOrder), 1);
  EXPECT_EQ(page->Do({Action::Press(u"Ordered Printing")}), "");
  EXPECT_EQ(Value(attrid::kPrintOrder), 0);
  Put(attrid::kPrintOrder, 1);
  page->RefreshAll(true);
  EXPECT_TRUE(page->Checked(1025));
  Put(attrid::kPrintOrder, 2);  // only 1 is on
  page->RefreshAll(true);
  EXPECT_FALSE(page->Checked(1025));
  PutState(attrid::kOrderedPrintingState, uistate::kHidden);
  page->RefreshAll(false);
  EXPECT_FALSE(page->Visible(1025));
}

// ---- orientation -----------------------------------------------------------------------------------

class OrientationTest : public OptionsTest {
 protected:
  // Does not open the page, unlike the copies fixture: the tests store an angle first, and opening
  // then loads it into the controls.
  void SetUp() override {
    OptionsTest::SetUp();
    page->AddRadio(1031, u"&Portrait");
    page->AddRadio(1032, u"&Landscape");
    page->AddCheckBox(1033, u"&Rotate by 180 degrees");
    page->Add(1030, u"Button", BS_GROUPBOX, u"Orientation");
    page->Bind(std::make_unique<GOrientationWrapper>(std::make_unique<GOrientationFeature>(context.get()),
                                                     kOrientationControls));
  }
  // The angle the controls show.
  int16_t Shown() {
    const bool landscape = page->Checked(1032);
    EXPECT_NE(landscape, page->Checked(1031)) << "exactly one radio";
    // The radio gives the base angle and the box adds half a turn, so Landscape with the box
    // ticked reads as 90 + 180 = 270.
    return static_cast<int16_t>((landscape ? 90 : 0) + (page->Checked(1033) ? 180 : 0));
  }
};

// Changing between portrait and landscape exchanges duplex values 1 and 2, because the same
// binding edge is then the other side of the page. From 270 with duplex 1, Portrait gives angle 0
// and duplex 2. Presses that keep the shape leave duplex untouched.
TEST_F(OrientationTest, ATurnBetweenPortraitAndLandscapeSwapsTheDuplexBinding) {
  GOrientationFeature feature(context.get());
  // The rotate cases that start from portrait need this; for a paper that cannot turn, the box
  // would be disabled.
  ASSERT_TRUE(feature.IsRotationSupported(180)) << "the model turns Letter by 180 degrees";
  struct Case {
    int16_t angle;
    int16_t duplex;
    const char16_t* click;
    int16_t angleAfter;
    int16_t duplexAfter;
  } cases[] = {
      {270, 1, u"Portrait", 0, 2},     // the rotation does not carry over; the binding follows
      {270, 2, u"Portrait", 0, 1},
      {180, 1, u"Landscape", 90, 2},
      {0, 2, u"Landscape", 90, 1},
      {90, 1, u"Portrait", 0, 2},
      {0, 0, u"Landscape", 90, 0},     // one-sided stays one-sided
      {0, 7, u"Landscape", 90, 7},     // a value that names no edge is left alone
      {0, 1, u"Rotate by 180 degrees", 180, 1},  // the rotate box keeps the page's shape
      {90, 2, u"Rotate by 180 degrees", 270, 2},
      {270, 1, u"Rotate by 180 degrees", 90, 1},
      {90, 1, u"Landscape", 90, 1},    // the radio already selected
      {180, 2, u"Portrait", 180, 2},
  };
  for (const Case& c : cases) {
    // Angle and duplex are both stored before the page opens, so each case starts from its own row
    // and not from the result of the one before.
    Put(attrid::kOrientation, c.angle);
    Put(attrid::kDuplex, c.duplex);
    page->Open();
    EXPECT_EQ(Shown(), c.angle);
    EXPECT_EQ(page->Do({Action::Press(c.click)}), "");
    EXPECT_EQ(Value(attrid::kOrientation), c.angleAfter) << c.angle << " " << std::string(c.click, c.click + 4);
    EXPECT_EQ(Value(attrid::kDuplex), c.duplexAfter) << c.angle << " " << c.duplex;
    EXPECT_EQ(Shown(), c.angleAfter);
  }
}

// Follows one paper that cannot turn through both shapes: the rotate box is off in portrait, comes
// on in landscape, and goes off again on the way back.
TEST_F(OrientationTest, APaperThatCannotTurnDisablesTheRotateBoxInPortraitOnly) {
  Put(attrid::kPaper, 0x3FFE);  // no such paper in the media pool
  Put(attrid::kOrientation, 0);
  page->Open();
  EXPECT_FALSE(page->Enabled(1033));
  EXPECT_FALSE(page->Checked(1033));
  EXPECT_EQ(page->Do({Action::Press(u"Landscape")}), "");
  EXPECT_EQ(Value(attrid::kOrientation), 90);
  EXPECT_TRUE(page->Enabled(1033)) << "landscape may be turned";
  EXPECT_EQ(page->Do({Action::Press(u"Rotate by 180 degrees")}), "");
  EXPECT_EQ(Value(attrid::kOrientation), 270);
  // Going from 270 to Portrait must end at 0 and not at 180, an angle this paper does not support.
  EXPECT_EQ(page->Do({Action::Press(u"Portrait")}), "");
  EXPECT_EQ(Value(attrid::kOrientation), 0) << "portrait without rotation";
  EXPECT_FALSE(page->Enabled(1033));

  // A paper that turns enables the box again.
  Put(attrid::kPaper, 1);
  page->RefreshAll(true);
  EXPECT_TRUE(page->Enabled(1033));
}

// Opening the page is enough to correct the setting, with no press needed. The angle is not
// normalised: -90 becomes 0 and not 270.
TEST_F(OrientationTest, AnAngleOutsideTheFourCodesReadsAsPortraitAndIsWrittenBack) {
  for (int16_t angle : {45, -90, 360}) {
    Put(attrid::kOrientation, angle);
    page->Open();
    EXPECT_EQ(Shown(), 0) << angle;
    EXPECT_EQ(Value(attrid::kOrientation), 0) << angle;
  }
}

}  // namespace
}  // namespace drvtest
