// The paper size of the Paper page: the size's side effects at the printer's limits, its text in inches
// and millimetres on the size button, and the saved custom sizes with their spooler forms.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

#include "core/strconv.h"
#include "paperfix.h"
#include "ui/papersize.h"

namespace drvtest {
namespace {

// Each entry pairs a control id with its help id: the paper list 2015, the size button 2014 and
// the static 2013. The ids must match the ones Make adds to the fake dialog.
constexpr GControlEntry kSizeControls[] = {{2015, 202}, {2014, 215}, {2013, 202}, {0, 0}};
// Paper codes as the kPaper setting stores them. Letter is code 1 and appears below as a plain
// literal.
constexpr int16_t k11x17 = 21;
constexpr int16_t kLegal = 6;
constexpr int16_t kA4 = 23;

// A non-null handle with no window behind it. That is enough here, because the message boxes are
// answered from a queue instead of being shown over an owner.
HWND Owner() { return reinterpret_cast<HWND>(uintptr_t{1}); }

using CustomPaperTest = PaperTest;

TEST_F(CustomPaperTest, TheSizeReadsInInchesOrMillimetres) {
  struct Case {
    // 1 forces inches, 2 forces millimetres and 0 follows the locale. The first row sets a metric
    // locale with unit 1 and still expects inches, so an explicit unit wins.
    int16_t units;
    // The Windows measurement system as the locale reports it: "0" is metric, "1" is U.S.
    const char16_t* measure;
    const char16_t* decimal;
    int16_t paper;
    // 90 swaps the two measurements, so Letter reads 11 x 8.5.
    int16_t orientation;
    const char16_t* expected;
  } cases[] = {
      {1, u"0", u".", 1, 0, u"8.5 x 11 inches"},
      {2, u"1", u".", 1, 0, u"216 x 279 mm."},
      {1, u"1", u",", 1, 0, u"8,5 x 11 inches"},
      {1, u"1", u".", kA4, 0, u"8.27 x 11.69 inches"},
      {2, u"1", u".", kA4, 0, u"210 x 297 mm."},
      {1, u"1", u".", 1, 90, u"11 x 8.5 inches"},
      {0, u"1", u".", 1, 0, u"8.5 x 11 inches"},   // unit from the locale
      {0, u"0", u".", kLegal, 0, u"216 x 356 mm."},
  };
  // One feature serves all rows and is built before any of their locales and settings are in
  // place. A unit or separator fixed at construction would fail by the second row.
  GCustomPaperFeature feature(context.get());
  for (const Case& c : cases) {
    SetLocale(c.measure, c.decimal);
    Set(attrid::kPaperUnits, c.units);
    Set(attrid::kPaper, c.paper);
    Set(attrid::kOrientation, c.orientation);
    // Millimetres are rounded to whole numbers: 8.5 in is 215.9 mm and reads 216, 11 in is 279.4
    // and reads 279, and the 14 in of Legal are 355.6 and read 356. Inches keep up to two
    // decimals.
    EXPECT_EQ(feature.FormatSize(false), c.expected) << c.paper << " at " << c.orientation << " unit " << c.units;
  }
}

TEST_F(CustomPaperTest, ThePrintSizeIsTheFitToSizeOrTheBookletSheet) {
  GCustomPaperFeature feature(context.get());
  Set(attrid::kFitToSize, 1);
  Set(attrid::kFitTargetPaper, kA4);
  // The argument selects the size: true gives the sheet printed on, false the size of the
  // document's own paper, which stays Letter while the fit target is A4.
  EXPECT_EQ(feature.FormatSize(true), u"8.27 x 11.69 inches");
  EXPECT_EQ(feature.FormatSize(false), u"8.5 x 11 inches");
  // Fit to size goes off before booklet goes on, so the booklet sheet alone decides the next
  // result. The A4 target is still stored and must no longer count.
  Set(attrid::kFitToSize, 0);
  Set(attrid::kBooklet, 1);
  Set(attrid::kBookletPaper, kLegal);
  EXPECT_EQ(feature.FormatSize(true), u"14 x 8.5 inches") << "the booklet sheet lies across";
  Set(attrid::kBooklet, 0);
  Set(attrid::kPagesPerSheet, 2);
  EXPECT_EQ(feature.FormatSize(true), u"11 x 8.5 inches") << "two pages per sheet: the height first";
}

TEST_F(CustomPaperTest, ASizeBeyondTheLargestAsksBeforeItResetsTheLayout) {
  // With Legal as the largest size, 11 x 17 exceeds the limit both ways: 11 over 8.5 inches and 17
  // over 14.
  SetLargestSize(kLegal);
  // Both values differ from what the reset would write (1 page, Letter as the target), so a reset
  // that ran despite Cancel would show.
  Set(attrid::kPagesPerSheet, 2);
  Set(attrid::kFitTargetPaper, kA4);
  GCustomPaperFeature feature(context.get());
  EXPECT_TRUE(feature.IsOutsideLimits(k11x17));
  EXPECT_FALSE(feature.IsOutsideLimits(kLegal));
  EXPECT_FALSE(feature.IsOutsideLimits(0)) << "Letter";

  // Cancel: nothing changes.
  const size_t shown = winplat::control::MessageBoxes().size();
  // The answer has to be queued before SetValue, because the question is asked and answered inside
  // that call.
  winplat::control::QueueMessageBoxAnswer(IDCANCEL);
  // The writes that raise the question run between BeginChange and EndChange with an owner window.
  // The later write that asks nothing is made without them.
  context->BeginChange(Owner());
  EXPECT_FALSE(feature.SetValue(k11x17));
  context->EndChange();
  auto boxes = winplat::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), shown + 1);
  EXPECT_EQ(boxes.back().text, Load(11014));
  // The search pins the first line break and the ending below pins the second, so the breaks of
  // the resource text must arrive as real newline characters.
  EXPECT_NE(boxes.back().text.find(u"to 100,\n\"Pages Per Sheet\""), std::u16string::npos) << "three lines";
  EXPECT_TRUE(boxes.back().text.ends_with(u"to Off.\nContinue?"));
  EXPECT_EQ(boxes.back().caption, u"For Your Information");
  EXPECT_EQ(Value(attrid::kPaper), 1);
  EXPECT_EQ(Value(attrid::kPagesPerSheet), 2);
  EXPECT_EQ(Value(attrid::kFitToSize), 0);
  EXPECT_EQ(Value(attrid::kFitTargetPaper), kA4);

  // OK: 1-up, fit to page on Letter, booklet off.
  Set(attrid::kBooklet, 1);
  // Booklet was switched on just before, so its return to 0 below comes from accepting the
  // question.
  winplat::control::QueueMessageBoxAnswer(IDOK);
  context->BeginChange(Owner());
  EXPECT_TRUE(feature.SetValue(k11x17));
  context->EndChange();
  EXPECT_EQ(winplat::control::MessageBoxes().size(), shown + 2);
  EXPECT_EQ(Value(attrid::kPaper), k11x17);
  EXPECT_EQ(Value(attrid::kPagesPerSheet), 1);
  EXPECT_EQ(Value(attrid::kFitToSize), 1);
  EXPECT_EQ(Value(attrid::kFitTargetPaper), 1);
  EXPECT_EQ(Value(attrid::kBooklet), 0);
  // kPaper holds 11x17 here, yet the print size reads Letter, because fit to size is now on with
  // Letter as its target.
  EXPECT_EQ(feature.FormatSize(true), u"8.5 x 11 inches") << "the button shows the size printed on";

  // Back within the limits: the print-on size and fit to page come back; no question.
  EXPECT_TRUE(feature.SetValue(kLegal));
  EXPECT_EQ(winplat::control::MessageBoxes().size(), shown + 2);
  EXPECT_EQ(Value(attrid::kPaper), kLegal);
  // A4 and fit off are the values from before the accepted reset. The feature has to remember them
  // across that write to be able to put them back here.
  EXPECT_EQ(Value(attrid::kFitTargetPaper), kA4);
  EXPECT_EQ(Value(attrid::kFitToSize), 0);
}

TEST_F(CustomPaperTest, EveryAcceptedSizeTurnsBookletOffWithoutAsking) {
  GCustomPaperFeature feature(context.get());
  Set(attrid::kBooklet, 1);
  // Four pages per sheet is the control value: the reset for a size beyond the limits would turn
  // it into 1, while an ordinary size change must leave it alone.
  Set(attrid::kPagesPerSheet, 4);
  const size_t shown = winplat::control::MessageBoxes().size();
  EXPECT_TRUE(feature.SetValue(kA4));
  EXPECT_EQ(Value(attrid::kBooklet), 0);
  EXPECT_EQ(Value(attrid::kPagesPerSheet), 4) << "within the limits the layout stays";
  EXPECT_EQ(winplat::control::MessageBoxes().size(), shown);
  // The direct write is a second way in and must also accept the code and store it.
  EXPECT_TRUE(feature.SetValueDirect(kLegal));
  EXPECT_EQ(Value(attrid::kPaper), kLegal);
}

// Builds the three paper controls and the wrapper over them. Settings and access that the first
// display should reflect are put in place before Make, because Make attaches and refreshes at
// once.
class PaperSizeWrapperTest : public PaperTest {
 protected:
  void Make() {
    dialog.Add(2015);
    dialog.Add(2014, u"Button");
    dialog.Add(2013, u"Static");
    wrapper = std::make_unique<GPaperSizeWrapper>(std::make_unique<GCustomPaperFeature>(context.get()),
                                                  std::make_unique<GPaperSizeFeature>(context.get()), kSizeControls);
    // The controls must already be in the dialog when the wrapper attaches. The refresh then fills
    // the list and the button text, which the tests read straight after Make.
    wrapper->Attach(dialog.Window());
    wrapper->Refresh(true);
  }
  std::unique_ptr<GPaperSizeWrapper> wrapper;
};

TEST_F(PaperSizeWrapperTest, TheButtonShowsTheSizeAndAClickTogglesTheUnit) {
  Set(attrid::kPaperUnits, 0);  // the locale says inches
  Make();
  // The ampersand marks x as the button's access key. FormatSize returns the text without it, so
  // the wrapper puts it in.
  EXPECT_EQ(View(2014).text, u"8.5 &x 11 inches");
  EXPECT_EQ(wrapper->OnMessage(WM_COMMAND, Command(2014, BN_CLICKED), 0), 1);
  // The toggle starts from the unit on display, not from the stored number: 0 shows inches through
  // the locale, so the first click stores 2. The second stores 1, and the locale setting 0 does
  // not come back.
  EXPECT_EQ(Value(attrid::kPaperUnits), 2);
  EXPECT_EQ(View(2014).text, u"216 &x 279 mm.");
  wrapper->OnMessage(WM_COMMAND, Command(2014, BN_CLICKED), 0);
  EXPECT_EQ(Value(attrid::kPaperUnits), 1);
  EXPECT_EQ(View(2014).text, u"8.5 &x 11 inches");
}

TEST_F(PaperSizeWrapperTest, TheListHoldsTheSizesAndAChoiceWritesIt) {
  Make();
  const auto view = View(2015);
  ASSERT_GE(view.items.size(), 5u);
  EXPECT_EQ(view.items[static_cast<size_t>(view.selection)], u"Letter");
  GDlgComboBox combo;
  combo.Attach(dialog.Window(), 2015);
  // Selecting from code sends no notification on Windows, so the test sends CBN_SELCHANGE itself.
  // The item is found by its paper code, not by its position in the list.
  combo.SelectByData(kA4);
  EXPECT_EQ(wrapper->OnMessage(WM_COMMAND, Command(2015, CBN_SELCHANGE), 0), 1);
  EXPECT_EQ(Value(attrid::kPaper), kA4);
  // The return value tells the two notifications apart: 1 for the selection change that was acted
  // on, 0 for opening the list.
  EXPECT_EQ(wrapper->OnMessage(WM_COMMAND, Command(2015, CBN_DROPDOWN), 0), 0);
  wrapper->Refresh(false);
  EXPECT_EQ(View(2014).text, u"8.27 &x 11.69 inches");
}

TEST_F(PaperSizeWrapperTest, AReadOnlySheetIgnoresTheButton) {
  // Access is set before Make, so the wrapper is read-only from its first refresh.
  data.access = 1;
  Make();
  wrapper->OnMessage(WM_COMMAND, Command(2014, BN_CLICKED), 0);
  wrapper->OnMessage(WM_LBUTTONDOWN, 0, 0);
  // The unit starts at 1, so a click that got through would leave 2.
  EXPECT_EQ(Value(attrid::kPaperUnits), 1);
}

TEST_F(PaperSizeWrapperTest, AnOtherPageGroupDisablesTheSize) {
  Make();
  // The page group lives in the UI state, not in the printer settings, and takes effect on the
  // controls at the next refresh.
  context->GetUIStateView().SetValue(attrid::kUIPaperPageGroup, 1);
  wrapper->Refresh(false);
  EXPECT_FALSE(dialog.At(2015).enabled);
  // The message goes straight to the wrapper, past the system's own blocking of disabled buttons,
  // so the wrapper has to refuse it by itself.
  wrapper->OnMessage(WM_COMMAND, Command(2014, BN_CLICKED), 0);
  EXPECT_EQ(Value(attrid::kPaperUnits), 1) << "the button does nothing while disabled";
}

// ---- saved custom sizes -------------------------------------------------------------------------------

using PaperSizeFeatureTest = PaperTest;

TEST_F(PaperSizeFeatureTest, ASavedSizeIsPortraitAndASpoolerForm) {
  GPaperSizeFeature sizes(context.get());
  // Editing starts from the size with the given code. Letter gives a working copy of 850 x 1100
  // hundredths of an inch.
  sizes.BeginCustomEdit(1);
  EXPECT_EQ(sizes.GetWorkingWidth(), 850u);
  EXPECT_EQ(sizes.GetWorkingHeight(), 1100u);
  sizes.SetWorkingName("Wide");
  sizes.SetWorkingWidth(1400);
  sizes.SetWorkingHeight(850);
  ASSERT_TRUE(sizes.SaveWorking());
  GCustomMediaSize* saved = sizes.FindPaperSizeByName("WIDE");
  ASSERT_NE(saved, nullptr) << "names compare without case";
  EXPECT_TRUE(uipaper::IsCustomCode(saved->GetPaperCode()));
  uint32_t width = 0;
  uint32_t height = 0;
  ASSERT_TRUE(saved->GetSizeInUnit(kUnitHundredthInch, width, height));
  // Typed as 1400 wide and 850 high, the size is stored with the shorter side as its width.
  EXPECT_EQ(width, 850u);
  EXPECT_EQ(height, 1400u);
  auto form = env->GetSpoolerForm(u"Wide");
  ASSERT_TRUE(form.has_value());
  // Forms are measured in thousandths of a millimetre: 8.5 x 25400 = 215900 and 14 x 25400 =
  // 355600.
  EXPECT_EQ(form->width, 215900);
  EXPECT_EQ(form->height, 355600);
  EXPECT_TRUE(sizes.IsWorkingSaved());
  EXPECT_EQ(sizes.FindPaperSize(saved->GetPaperCode()), saved);
  // Changing one measurement is enough for the working copy to count as unsaved again.
  sizes.SetWorkingHeight(1500);
  EXPECT_FALSE(sizes.IsWorkingSaved());
}

TEST_F(PaperSizeFeatureTest, UntitledNamesCountOnAndBadNamesAreRefused) {
  GPaperSizeFeature sizes(context.get());
  EXPECT_EQ(sizes.MakeUntitledName("Untitled"), "Untitled");
  sizes.BeginCustomEdit(1);
  sizes.SetWorkingName("untitled");
  ASSERT_TRUE(sizes.SaveWorking());
  // The name saved as "untitled" blocks "Untitled" because case is ignored, and the counting goes
  // on with 2, not 1.
  EXPECT_EQ(sizes.MakeUntitledName("Untitled"), "Untitled2");
  for (const std::string& name : {std::string("   "), std::string(), std::string(32, 'n')}) {
    sizes.SetWorkingName(name);
    EXPECT_FALSE(sizes.SaveWorking()) << "'" << name << "'";
    // A refused save must not leave a form behind in the spooler.
    EXPECT_FALSE(env->GetSpoolerForm(NarrowToWide(name)).has_value());
  }
  sizes.SetWorkingName(std::string(31, 'n'));
  EXPECT_TRUE(sizes.SaveWorking()) << "the spooler's longest name";
}

TEST_F(PaperSizeFeatureTest, StoredEntriesOutsideTheCustomCodesAreSkipped) {
  auto* list = dynamic_cast<GEnumAttribute*>(Settings()->FindById(attrid::kCustomSizes));
  // Three entries are stored directly, past SaveWorking and its checks: a code below the custom
  // range, the code 0x4000 without a name, and a regular one.
  list->AddChild(new GCustomMediaSize(0x3000, "Stray", kUnitHundredthInch, 500, 700, 0));
  list->AddChild(new GCustomMediaSize(0x4000, "", kUnitHundredthInch, 500, 700, 0));
  list->AddChild(new GCustomMediaSize(0x4005, "Kept", kUnitHundredthInch, 500, 700, 0));
  GPaperSizeFeature sizes(context.get());
  EXPECT_EQ(sizes.FindPaperSizeByName("Stray"), nullptr);
  EXPECT_EQ(sizes.FindPaperSize(0x3000), nullptr);
  EXPECT_EQ(sizes.FindPaperSize(0x4000), nullptr) << "the job's own custom size has no name";
  sizes.BeginCustomList();
  std::string name;
  int16_t code = 0;
  // The walk started by BeginCustomList must yield the regular entry first and then end, which
  // shows that the other two are not listed either.
  ASSERT_TRUE(sizes.NextCustom(name, code));
  EXPECT_EQ(name, "Kept");
  EXPECT_EQ(code, 0x4005);
  EXPECT_FALSE(sizes.NextCustom(name, code));
}

TEST_F(PaperSizeFeatureTest, TheLimitsFollowTheTrayThatTakesCustomSizes) {
  GPaperSizeFeature sizes(context.get());
  // The limits are in hundredths of an inch: 3 x 5 inches up to 13 x 19.
  EXPECT_EQ(sizes.GetMinWidth(), 300u);
  EXPECT_EQ(sizes.GetMinHeight(), 500u);
  EXPECT_EQ(sizes.GetMaxWidth(), 1300u);
  EXPECT_EQ(sizes.GetMaxHeight(), 1900u);
  Settings()->AddChild(new GValueAttribute(40, attrid::kCustomLimitTray));  // a tray the printer lacks
  // A new feature is created after the tray setting is added. For a tray the printer lacks, the
  // maximum becomes 8.5 x 14 inches.
  GPaperSizeFeature other(context.get());
  EXPECT_EQ(other.GetMaxWidth(), 850u);
  EXPECT_EQ(other.GetMaxHeight(), 1400u);
  Set(attrid::kPaperUnits, 2);
  // Called for its effect, with the result dropped: afterwards the limits come in the unit just
  // set. 850 hundredths of an inch x 254 = 215900 micrometres.
  other.GetUnits();
  EXPECT_EQ(other.GetMaxWidth(), 215900u) << "in micrometres";
}

TEST_F(PaperSizeFeatureTest, DeletingASizeInUseFallsBackAndRemapsTheCurrentSizeByName) {
  GPaperSizeFeature sizes(context.get());
  // Saves a size that starts as Letter and differs in name and height, and returns the code it was
  // given.
  const auto save = [&](const std::string& name, uint32_t height) {
    sizes.BeginCustomEdit(1);
    sizes.SetWorkingName(name);
    sizes.SetWorkingHeight(height);
    EXPECT_TRUE(sizes.SaveWorking());
    return sizes.FindPaperSizeByName(name)->GetPaperCode();
  };
  const int16_t first = save("First", 1200);
  const int16_t second = save("Second", 1300);
  ASSERT_NE(first, second);

  // The current size is the other one: its code after the delete is found by its name.
  Set(attrid::kPaper, second);
  EXPECT_TRUE(sizes.DeleteSaved("First"));
  EXPECT_FALSE(env->GetSpoolerForm(u"First").has_value());
  EXPECT_EQ(sizes.FindPaperSizeByName("First"), nullptr);
  // The entry is looked up again, because a delete may give the remaining sizes other codes. The
  // check therefore compares with the code found now, not with the value kept in second.
  GCustomMediaSize* moved = sizes.FindPaperSizeByName("Second");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(Value(attrid::kPaper), moved->GetPaperCode());

  // The size in use itself: the paper size falls back to the default, the form goes.
  Set(attrid::kFitTargetPaper, moved->GetPaperCode());
  // Both the paper and the fit target name this size, so both have to leave the custom range when
  // it goes.
  EXPECT_TRUE(sizes.DeleteSaved("Second"));
  EXPECT_FALSE(env->GetSpoolerForm(u"Second").has_value());
  EXPECT_FALSE(uipaper::IsCustomCode(Value(attrid::kPaper)));
  EXPECT_FALSE(uipaper::IsCustomCode(Value(attrid::kFitTargetPaper)));
}

// A form's measurements ((0, 0) without the form).
std::pair<int64_t, int64_t> Measured(const std::optional<GSpoolerForm>& form) {
  return form.has_value() ? std::pair<int64_t, int64_t>(form->width, form->height) : std::pair<int64_t, int64_t>(0, 0);
}

// A rename takes the size as the printer's forms hold it when it is made, whatever the sheet read before:
// another sheet's change of the form's measurements meanwhile is renamed with it; a form deleted
// meanwhile, or a form of the new name saved meanwhile, refuses the rename with its cause and leaves the
// forms as they were (never one size under two names, never a size written over).
TEST_F(PaperSizeFeatureTest, ARenameTakesTheSizeAsTheFormsHoldIt) {
  // Thousandths of a millimetre: 6 x 25400 = 152400 and 8 x 25400 = 203200. They differ from the 5
  // x 7 inches this sheet saves, so a form shows whose measurements it carries.
  constexpr LONG kSixInches = 152400;
  constexpr LONG kEightInches = 203200;
  const struct {
    const char* name;
    std::function<void()> meanwhile;  // another sheet's change after this one read the sizes
    DWORD refused;                    // the rename's error; ERROR_SUCCESS: renamed
    LONG renamedWidth, renamedHeight;  // the form of the new name after it
  } cases[] = {
      {"measurements changed", [] { winplat::control::AddForm(u"Keep", kSixInches, kEightInches, FORM_USER); },
       ERROR_SUCCESS, kSixInches, kEightInches},
      {"deleted",
       [this] {
         // DeleteFormW takes a pointer to writable characters, hence the local copy of the name.
         std::u16string name = u"Keep";
         DeleteFormW(env->GetPrinterHandle(), name.data());
       },
       uipaper::kRenamedSizeGone, 0, 0},
      {"a size of the new name saved",
       [] { winplat::control::AddForm(u"South", kSixInches, kEightInches, FORM_USER); }, ERROR_FILE_EXISTS,
       kSixInches, kEightInches},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GPaperSizeFeature sizes(context.get());
    sizes.BeginCustomEdit(1);
    sizes.SetWorkingName("Keep");
    sizes.SetWorkingWidth(500);
    sizes.SetWorkingHeight(700);
    ASSERT_TRUE(sizes.SaveWorking());
    // Loads the saved 5 x 7 inches into the working copy before the other sheet acts, so the sheet
    // holds outdated measurements when the rename starts.
    sizes.BeginCustomEdit(sizes.FindPaperSizeByName("Keep")->GetPaperCode());
    c.meanwhile();
    // Taken after the other sheet's change and before the rename, so it is the state a refused
    // rename must preserve: no form in the "deleted" case, 5 x 7 inches when the new name was
    // taken.
    const std::optional<GSpoolerForm> kept = env->GetSpoolerForm(u"Keep");
    sizes.SetWorkingName("South");
    // Cleared first, so that an error read after a refusal was set by the rename and not by an
    // earlier call.
    SetLastError(ERROR_SUCCESS);
    const bool renamed = sizes.RenameSaved("Keep");
    EXPECT_EQ(renamed, c.refused == ERROR_SUCCESS);
    if (!renamed) {
      EXPECT_EQ(GetLastError(), c.refused);
      // The old name stays as the other sheet left it.
      EXPECT_EQ(Measured(env->GetSpoolerForm(u"Keep")), Measured(kept));
    } else {
      EXPECT_FALSE(env->GetSpoolerForm(u"Keep").has_value()) << "the old name is gone";
    }
    // Also checked after a refusal: no form when the old one was deleted, and the other sheet's 6
    // x 8 inches when the name was taken, not this sheet's 5 x 7.
    EXPECT_EQ(Measured(env->GetSpoolerForm(u"South")), (std::pair<int64_t, int64_t>(c.renamedWidth, c.renamedHeight)));
    // The next case starts from no saved size.
    for (const char16_t* name : {u"Keep", u"South"}) {
      std::u16string form = name;
      DeleteFormW(env->GetPrinterHandle(), form.data());
    }
    // The forms are already deleted, so this clears what the feature's own list still holds, under
    // whichever name the case ended.
    if (GCustomMediaSize* left = sizes.FindPaperSizeByName("Keep")) sizes.DeleteSaved(left->GetName());
    if (GCustomMediaSize* left = sizes.FindPaperSizeByName("South")) sizes.DeleteSaved(left->GetName());
  }
}

TEST_F(PaperSizeFeatureTest, DriverPaperCodesFindTheSizesOfTheirNames) {
  GPaperSizeFeature sizes(context.get());
  sizes.BeginCustomEdit(1);
  sizes.SetWorkingName("16K");
  ASSERT_TRUE(sizes.SaveWorking());
  const int16_t saved = sizes.FindPaperSizeByName("16K")->GetPaperCode();
  struct Case {
    int16_t code;
    // Code 43 resolves to the size saved as "16K". 44 and 57 find no saved size and become 0, and
    // so does the standard code 1.
    int16_t expected;
  } cases[] = {{43, saved}, {44, 0}, {57, 0}, {1, 0}};
  for (const Case& c : cases) {
    // The function rewrites its argument, so each row works on a copy and keeps the original for
    // the failure text.
    int16_t code = c.code;
    ConvertDriverPaperCode(code, context.get());
    EXPECT_EQ(code, c.expected) << c.code;
  }
  // 0x3FFF is the upper edge of the codes left alone, one below the job's own custom size at
  // 0x4000.
  for (int16_t code : {int16_t{1}, int16_t{0x3FFF}}) {
    int16_t resolved = code;
    ResolveCustomPaperCode(resolved, context.get());
    EXPECT_EQ(resolved, code) << "standard codes stay";
  }
}

}  // namespace
}  // namespace drvtest
