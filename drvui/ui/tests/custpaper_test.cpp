// The Custom Paper Size dialog's wrappers over platform controls: typed sizes and their refusals, the
// arrows, the unit button, and saving, naming and replacing custom sizes as spooler forms.
#include <gtest/gtest.h>

#include "core/strconv.h"
#include "paperfix.h"
#include "ui/custpaper.h"
#include "winplat/commctrl.h"
#include "winplat/control.h"

namespace drvtest {
namespace {

// As the tables end with {0, 0}, new controls go before that pair. Make() does not create the last
// five controls of the width table, so the width wrapper has to cope without them.
constexpr GControlEntry kNameControls[] = {{2050, 218}, {2051, 217}, {8, 226}, {2049, -1}, {9, 1300}, {0, 0}};
constexpr GControlEntry kHeightControls[] = {{11421, 211}, {11422, 211}, {11431, -1}, {11433, -1}, {2054, 211}, {0, 0}};
constexpr GControlEntry kWidthControls[] = {{11411, 212}, {11412, 212}, {11430, -1}, {11432, -1}, {2053, 212},
                                            {11413, -1},  {11414, -1},  {11423, -1}, {11424, -1}, {2055, -1}, {0, 0}};
constexpr GControlEntry kUnitsControls[] = {{2052, 213}, {0, 0}};

TEST(CustomPaperText, TypedSizesAreDigitsWithTheLocalesDecimalSign) {
  // Unit 0 gives hundredths, so 8.5 becomes 850. Unit 3 takes whole numbers only and gives
  // thousandths, so 216 becomes 216000 and 215.9 is refused. Signs and exponents are refused,
  // blanks around the number are not. The decimal sign must be the one passed in. A number too
  // large is accepted and held at 0x7FFFFFFF instead of wrapping.
  struct Case {
    const char16_t* text;
    int32_t unit;
    const char16_t* decimal;
    bool accepted;
    uint32_t value;
  } cases[] = {
      {u"8.5", 0, u".", true, 850},    {u" 14 ", 0, u".", true, 1400},  {u"8.55", 0, u".", true, 855},
      {u"8,5", 0, u",", true, 850},    {u"8,5", 0, u".", false, 0},     {u"-3", 0, u".", false, 0},
      {u"1e9", 0, u".", false, 0},     {u"", 0, u".", false, 0},        {u".", 0, u".", false, 0},
      {u"216", 3, u".", true, 216000}, {u"215.9", 3, u".", false, 0},   {u"+5", 3, u".", false, 0},
      {u"99999999999999", 0, u".", true, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    uint32_t value = 0;
    EXPECT_EQ(custpaper::ParseSize(c.text, c.unit, c.decimal, value), c.accepted) << WideToNarrow(c.text);
    // After a refusal the output value is not checked, so callers should not rely on it.
    if (c.accepted) {
      EXPECT_EQ(value, c.value) << WideToNarrow(c.text);
    }
  }
  EXPECT_EQ(custpaper::FormatSize(850, 0, u","), u"8,50");
  // Millimetres are rounded to whole numbers for display: 215900 is 215.9 and shows as 216.
  // Parsing that text again gives 216000, so formatting and parsing do not round-trip in this
  // unit.
  EXPECT_EQ(custpaper::FormatSize(215900, 3, u"."), u"216");
  EXPECT_EQ(custpaper::FormatSize(5, 0, u"."), u"0.05");
}

class CustomDialogTest : public PaperTest {
 protected:
  // Called by each test and not from SetUp, because a test may first have to change the limits the
  // dialog works with.
  void Make() {
    for (auto [id, cls] : std::initializer_list<std::pair<int, const char16_t*>>{
             {2051, u"Button"}, {8, u"Button"},     {2049, u"Button"}, {9, u"Button"},
             {11421, u"Edit"},    {11422, UPDOWN_CLASSW}, {11431, u"Static"}, {11433, u"Static"}, {2054, u"Static"},
             {11411, u"Edit"},    {11412, UPDOWN_CLASSW}, {11430, u"Static"}, {11432, u"Static"}, {2053, u"Static"},
             {2052, u"Button"}}) {
      dialog.Add(id, cls);
    }
    // The drop-down style combines an edit with a list, which the tests need: names are typed and
    // saved sizes are chosen in the same control.
    AddStyled(2050, u"ComboBox", CBS_DROPDOWN);
    // The feature is a temporary, gone at the end of this statement, so the edit it begins must be
    // kept outside it, where the wrappers' own features find it. It comes before the first
    // refresh, which shows the size being edited.
    GPaperSizeFeature(context.get()).BeginCustomEdit(Value(attrid::kPaper));  // as the Custom... button does
    auto feature = [this] { return std::make_unique<GPaperSizeFeature>(context.get()); };
    name = std::make_unique<GCustomPaperNameWrapper>(feature(), kNameControls);
    height = std::make_unique<GCustomHeightWrapper>(feature(), kHeightControls);
    width = std::make_unique<GCustomWidthWrapper>(feature(), kWidthControls);
    units = std::make_unique<GCustomUnitsWrapper>(feature(), kUnitsControls);
    for (GWrapper* w : All()) w->Attach(dialog.Window());
    RefreshAll(true);
  }
  std::vector<GWrapper*> All() { return {name.get(), height.get(), width.get(), units.get()}; }
  void RefreshAll(bool force) {
    for (GWrapper* w : All()) w->Refresh(force);
  }
  // A control message as the dialog routes it: inside a change scope that closes after the refresh.
  int16_t Route(GWrapper* wrapper, UINT message, WPARAM wParam, LPARAM lParam) {
    context->BeginChange(dialog.Window());
    const int16_t mark = wrapper->OnMessage(message, wParam, lParam);
    RefreshAll(false);
    context->EndChange();
    return mark;
  }
  // Types a size into an edit and leaves it.
  void Type(int edit, const std::u16string& text) {
    // Any id other than 11411 goes to the height wrapper, so only 11411 and 11421 are meaningful.
    // The mark must be 1 for refused sizes as well.
    SetDlgItemTextW(dialog.Window(), edit, text.c_str());
    GWrapper* wrapper = edit == 11411 ? static_cast<GWrapper*>(width.get()) : height.get();
    EXPECT_EQ(Route(wrapper, WM_COMMAND, Command(edit, EN_KILLFOCUS), 0), 1);
  }
  void Arrow(int arrows, int delta) {
    NMUPDOWN step{};
    step.hdr.hwndFrom = dialog.At(arrows).window;
    step.hdr.idFrom = static_cast<UINT_PTR>(arrows);
    step.hdr.code = UDN_DELTAPOS;
    step.iDelta = delta;
    GWrapper* wrapper = arrows == 11412 ? static_cast<GWrapper*>(width.get()) : height.get();
    EXPECT_EQ(Route(wrapper, WM_NOTIFY, static_cast<WPARAM>(arrows), reinterpret_cast<LPARAM>(&step)), 1);
  }
  // The same button saves, deletes or renames depending on the mode. The handler must return 1
  // each time, also when the name is refused or the user answers No.
  void NameButton() { EXPECT_EQ(Route(name.get(), WM_COMMAND, Command(2051, BN_CLICKED), 0), 1); }
  // Windows sends no CBN_EDITCHANGE for text set from code, so it is sent by hand.
  void TypeName(const std::u16string& text) {
    SetWindowTextW(dialog.At(2050).window, text.c_str());
    Route(name.get(), WM_COMMAND, Command(2050, CBN_EDITCHANGE), 0);
  }
  // Starts a new size as the Custom... button does.
  void NewSize() {
    // Starts from paper code 1 whatever size was edited before. The mode is set back to saving
    // because a previous save leaves the button on Delete, and SetUntitledName then picks a name
    // not yet taken.
    context->BeginChange(dialog.Window());
    GPaperSizeFeature(context.get()).BeginCustomEdit(1);
    name->SetMode(custpaper::kSave);
    name->SetUntitledName();
    RefreshAll(false);
    context->EndChange();
  }

  std::unique_ptr<GCustomPaperNameWrapper> name;
  std::unique_ptr<GCustomHeightWrapper> height;
  std::unique_ptr<GCustomWidthWrapper> width;
  std::unique_ptr<GCustomUnitsWrapper> units;
};

TEST_F(CustomDialogTest, ALandscapeSizeIsSavedPortraitAsASpoolerForm) {
  // Set before Make, so that the width limit already allows 14 when it is typed.
  SetLargestInches(19, 19);  // a landscape 14 in wide fits
  Make();
  EXPECT_EQ(View(2050).text, u"Untitled");
  EXPECT_EQ(View(2051).text, u"Sa&ve");
  EXPECT_EQ(View(11411).text, u"8.50");
  EXPECT_TRUE(dialog.At(11430).visible);
  EXPECT_FALSE(dialog.At(11432).visible);
  Type(11411, u"14");
  Type(11421, u"8.5");
  // The edits keep the landscape shape until the size is saved; only the save turns it.
  EXPECT_EQ(View(11411).text, u"14.00");
  NameButton();
  auto form = env->GetSpoolerForm(u"Untitled");
  ASSERT_TRUE(form.has_value());
  // Forms are measured in thousandths of a millimetre: 8.5 in is 215900 and 14 in is 355600. The
  // shorter side has become the width although 14 was typed there.
  EXPECT_EQ(form->width, 215900);
  EXPECT_EQ(form->height, 355600);
  EXPECT_EQ(View(2050).items, std::vector<std::u16string>{u"Untitled"});
  EXPECT_EQ(View(2051).text, u"D&elete");
  EXPECT_EQ(View(11411).text, u"8.50") << "the saved size is portrait";
  EXPECT_EQ(View(11421).text, u"14.00");

  // A new size after it is Untitled2.
  NewSize();
  EXPECT_EQ(View(2050).text, u"Untitled2");
}

TEST_F(CustomDialogTest, BadSizesAreRefusedAndGoodOnesClampedAndStepped) {
  Make();
  for (const char16_t* bad : {u"-3", u"8,5", u"1e9", u""}) {
    Type(11411, bad);
    EXPECT_EQ(View(11411).text, u"8.50") << "refused: the stored width again";
  }
  Type(11411, u"1");
  EXPECT_EQ(View(11411).text, u"3.00") << "the smallest width";
  Type(11421, u"40");
  EXPECT_EQ(View(11421).text, u"19.00") << "the largest height";
  // The arrows go to the next tenth of an inch and do not simply add one. From 8.55 a step up
  // gives 8.60, not 8.65, and the step down from there gives 8.50.
  Type(11411, u"8.55");
  Arrow(11412, 1);
  EXPECT_EQ(View(11411).text, u"8.60");
  Arrow(11412, -1);
  EXPECT_EQ(View(11411).text, u"8.50");
  // The decimal sign is taken up while the dialog is open: the comma refused above is now accepted
  // and also used for display.
  SetLocale(u"1", u",");
  Type(11411, u"8,25");
  EXPECT_EQ(View(11411).text, u"8,25");
}

TEST_F(CustomDialogTest, TheUnitButtonSwitchesToMillimetres) {
  Make();
  EXPECT_EQ(View(2052).text, u"&Use Millimeters");
  EXPECT_EQ(Route(units.get(), WM_COMMAND, Command(2052, BN_CLICKED), 0), 1);
  EXPECT_EQ(Value(attrid::kPaperUnits), 2);
  // The button names the unit it would switch to, not the one in use.
  EXPECT_EQ(View(2052).text, u"&Use Inches");
  EXPECT_EQ(View(11411).text, u"216");
  EXPECT_TRUE(dialog.At(11432).visible);
  EXPECT_FALSE(dialog.At(11430).visible);
  // The height is 11 in, or 279.4 mm, and one step up shows 280.
  Arrow(11422, 1);
  EXPECT_EQ(View(11421).text, u"280");
}

TEST_F(CustomDialogTest, ANameDifferingOnlyInCaseAsksBeforeItReplaces) {
  Make();
  NameButton();  // saves "Untitled"
  NewSize();
  TypeName(u"UNTITLED");
  Type(11421, u"12");
  const size_t shown = winplat::control::MessageBoxes().size();
  // The answer is queued before the click, because the box is answered while the handler is still
  // running.
  winplat::control::QueueMessageBoxAnswer(IDNO);
  NameButton();
  auto boxes = winplat::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), shown + 1);
  EXPECT_EQ(boxes.back().text, Load(11008));
  EXPECT_EQ(boxes.back().type, static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
  // 279400 is the 11 in of the first save; the 12 in typed for the new size must not reach the
  // form after a No.
  EXPECT_EQ(env->GetSpoolerForm(u"Untitled")->height, 279400) << "kept";

  winplat::control::QueueMessageBoxAnswer(IDYES);
  // After the No, the typed name and height are still in the dialog, so a second click asks again
  // and this time writes 12 in, 304800.
  NameButton();
  auto replaced = env->GetSpoolerForm(u"UNTITLED");
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(replaced->height, 304800);
  GPaperSizeFeature sizes(context.get());
  // The lookup by name ignores case too, and a newly made feature sees the replaced size.
  EXPECT_NE(sizes.FindPaperSizeByName("untitled"), nullptr);
}

TEST_F(CustomDialogTest, ABlankNameBecomesUntitledAndAStandardNameIsRefused) {
  Make();
  TypeName(u"   ");
  EXPECT_FALSE(dialog.At(2051).enabled) << "nothing to save under";
  // The message goes straight to the wrapper, past the disabled button, and so reaches the
  // fallback to the name Untitled.
  NameButton();
  EXPECT_TRUE(env->GetSpoolerForm(u"Untitled").has_value());
  NewSize();
  TypeName(u"Letter");
  const size_t shown = winplat::control::MessageBoxes().size();
  NameButton();
  auto boxes = winplat::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), shown + 1);
  EXPECT_EQ(boxes.back().text, Load(11007));
  // After the refusal the edit returns to the proposed free name, not to the text that was typed.
  EXPECT_EQ(View(2050).text, u"Untitled2");
}

// A name longer than a spooler form's is refused with its own message, on Save and on Rename, and the saved
// size under the old name stays.
TEST_F(CustomDialogTest, ANameTooLongIsToldAsSuchAndSavesNothing) {
  Make();
  NameButton();  // saves "Untitled"
  const std::u16string tooLong = u"A custom paper name of forty characters";
  // The order matters: the first pass ends with the saved size selected, and the second needs
  // that, because typing over a saved size's name is what switches the mode to renaming.
  for (bool rename : {false, true}) {
    SCOPED_TRACE(rename ? "rename" : "save");
    if (!rename) NewSize();
    TypeName(tooLong);
    if (rename) {
      EXPECT_EQ(name->GetMode(), custpaper::kRename);
    }
    const size_t shown = winplat::control::MessageBoxes().size();
    NameButton();
    auto boxes = winplat::control::MessageBoxes();
    ASSERT_EQ(boxes.size(), shown + 1);
    EXPECT_EQ(boxes.back().text, Load(11006));
    EXPECT_EQ(boxes.back().text, u"That name is too long.  A custom paper name can have at most 31 characters.");
    EXPECT_FALSE(env->GetSpoolerForm(tooLong).has_value());
    EXPECT_TRUE(env->GetSpoolerForm(u"Untitled").has_value());
    if (!rename) {
      // Back to the saved size, whose name the next typing renames.
      context->BeginChange(dialog.Window());
      // Selecting by message sends no CBN_SELCHANGE, so it is routed separately below. Item 0 is
      // Untitled, the only saved size.
      SendMessageW(dialog.At(2050).window, CB_SETCURSEL, 0, 0);
      context->EndChange();
      Route(name.get(), WM_COMMAND, Command(2050, CBN_SELCHANGE), 0);
    }
  }
}

TEST_F(CustomDialogTest, DeletingTheSizeInUseAsksAndFallsBack) {
  Make();
  NameButton();
  GPaperSizeFeature sizes(context.get());
  const int16_t code = sizes.FindPaperSizeByName("Untitled")->GetPaperCode();
  // Deleting asks with this text because the size is the current paper, so it is put in use before
  // the second click.
  Set(attrid::kPaper, code);
  winplat::control::QueueMessageBoxAnswer(IDOK);
  NameButton();
  auto boxes = winplat::control::MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, Load(13600));
  EXPECT_FALSE(env->GetSpoolerForm(u"Untitled").has_value());
  // The setting must not keep the code of a size that no longer exists.
  EXPECT_FALSE(uipaper::IsCustomCode(Value(attrid::kPaper)));
  EXPECT_TRUE(View(2050).items.empty());
  EXPECT_EQ(View(2051).text, u"Sa&ve");
}

// A replace whose write fails keeps the saved size as it was and tells the user why, with the cause's
// number: a failed write is no full list.
TEST_F(CustomDialogTest, AReplaceWhoseWriteFailsKeepsTheSavedSizeAndTellsItsCause) {
  Make();
  NameButton();  // saves "Untitled", 11 inches high
  NewSize();
  TypeName(u"UNTITLED");
  Type(11421, u"12");
  winplat::control::QueueMessageBoxAnswer(IDYES);
  // Injected only after the first save has gone through, so the failure hits the replacement
  // alone.
  winplat::control::InjectFault(winplat::control::Fault::HiveWrite);
  NameButton();
  winplat::control::ClearFaults();
  // The question about replacing may be in the log as well, so only the last box is compared.
  const auto boxes = winplat::control::MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  // The text joins the general message, the cause on a new line and the system error. 1013 is
  // ERROR_CANTWRITE, a failed registry write.
  EXPECT_EQ(boxes.back().text, Load(11962) + u"\n" + Load(11959) + u" (error 1013)");
  EXPECT_EQ(env->GetSpoolerForm(u"Untitled")->height, 279400) << "the saved size is as it was";
  EXPECT_EQ(View(2050).items, std::vector<std::u16string>{u"Untitled"});
}

}  // namespace
}  // namespace drvtest
