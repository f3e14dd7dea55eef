// The Quick Sets group of the document pages on the generated model's settings: what it shows in each of
// its states, Save of a typed name or of one asked for, choosing, renaming and deleting a preset, the
// buttons a user without permission gets, the groups of two pages kept alike, and a cancelled sheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/attrids.h"
#include "core/coloropt.h"
#include "core/strconv.h"
#include "pagetest.h"
#include "runtime/osfactry.h"
#include "ui/qsets.h"
#include "ui/stddlg.h"
#include "winplat/user.h"

namespace drvtest {
namespace {

using winplat::control::Action;

constexpr GControlEntry kControlsQsets[] = {{1011, 902}, {1012, 903}, {1014, 904}, {1010, -1}, {0, 0}};
constexpr char16_t kDefault[] = u" Default Print Settings";
constexpr char16_t kPrompt[] = u"Type new Quick Set name here";

// A page with the group's controls as the document pages have them.
void AddGroup(TestPage& page) {
  page.Add(1011, u"ComboBox", CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL);
  page.Add(1012, u"Button", BS_PUSHBUTTON, u"Sa&ve");
  page.Add(1014, u"Button", BS_PUSHBUTTON, u"D&elete");
  page.Add(1010, u"Button", BS_GROUPBOX, u"Print Task &Quick Sets");
}

class QuickSetGroupTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    AddGroup(*page);
    group = Bind(*page);
    page->Open();
  }
  GQuickSetWrapper* Bind(TestPage& on) {
    return on.Bind(std::make_unique<GQuickSetWrapper>(std::make_unique<GQuickSetFeature>(context.get()), kControlsQsets));
  }
  // The names of the shared store, in order.
  std::vector<std::string> Stored() {
    std::vector<std::string> names;
    GCountedPtr pool = GetOSFactory()->LoadObject(env, quickset::kSharedStore, 0);
    auto* composite = pool.As<GAttributeComposite>();
    for (uint32_t i = 0; composite != nullptr && i < composite->GetCount(); ++i)
      names.push_back(quickset::EntryName(composite->ChildAt(i)));
    return names;
  }
  // The state, the combo's text and whether Save and Delete can be pressed.
  struct Shown {
    int16_t state;
    std::u16string text;
    bool save;
    bool remove;
    bool operator==(const Shown&) const = default;
    friend void PrintTo(const Shown& shown, std::ostream* out) {
      *out << "state " << shown.state << " \"" << WideToNarrow(shown.text) << "\" save " << shown.save << " delete "
           << shown.remove;
    }
  };
  Shown Show() { return {group->GetQuickSetState(), page->Text(1011), page->Enabled(1012), page->Enabled(1014)}; }
  std::string Saved(const std::u16string& name) {
    return page->Do({Action::Set(u"1011", name), Action::Press(u"1012")});
  }

  GQuickSetWrapper* group = nullptr;
};

TEST_F(QuickSetGroupTest, ATypedNameSavesTheSettingsAtOnceAndChoosingAPresetAppliesIt) {
  EXPECT_EQ(Show(), (Shown{quickset::kShowsDefault, kDefault, false, false}));
  EXPECT_EQ(page->Items(1011), std::vector<std::u16string>{kDefault});
  // Settings that differ from the shown entry offer Save, with the prompt in the combo.
  Put(attrid::kPagesPerSheet, 4);
  page->RefreshAll(true);
  EXPECT_EQ(Show(), (Shown{quickset::kEdited, kPrompt, true, false}));
  EXPECT_EQ(Value(attrid::kQuickSetEdited), 1);
  // Typing a name: Save becomes the default button; Save stores the pool at once.
  ASSERT_EQ(page->Do({Action::Set(u"1011", u"Office")}), "");
  EXPECT_EQ(group->GetQuickSetState(), quickset::kNaming);
  EXPECT_TRUE(page->View(1012).isDefault);
  ASSERT_EQ(page->Do({Action::Press(u"1012")}), "");
  EXPECT_EQ(Stored(), (std::vector<std::string>{quickset::kDefaultName, "Office"}));
  EXPECT_EQ(Show(), (Shown{quickset::kShowsStored, u"Office", false, true}));
  EXPECT_EQ(page->Items(1011), (std::vector<std::u16string>{kDefault, u"Office"}));
  EXPECT_FALSE(page->View(1012).isDefault);
  EXPECT_EQ(Value(attrid::kQuickSetEdited), 0);
  // The default entry puts the settings back; the preset brings its pages per sheet again.
  ASSERT_EQ(page->Do({Action::Pick(u"1011", kDefault)}), "");
  EXPECT_EQ(Value(attrid::kPagesPerSheet), 1);
  EXPECT_EQ(Show(), (Shown{quickset::kShowsDefault, kDefault, false, false}));
  ASSERT_EQ(page->Do({Action::Pick(u"1011", u"Office")}), "");
  EXPECT_EQ(Value(attrid::kPagesPerSheet), 4);
  EXPECT_EQ(Show(), (Shown{quickset::kShowsStored, u"Office", false, true}));
  std::string current;
  context->GetSettingsView().GetString(attrid::kPresetName, current);
  EXPECT_EQ(current, "Office");
  // Changing a setting of the preset leaves it: Save is offered again.
  Put(attrid::kCopies, 3);
  page->RefreshAll(true);
  EXPECT_EQ(Show(), (Shown{quickset::kEdited, kPrompt, true, false}));
}

TEST_F(QuickSetGroupTest, SaveWithoutANameAsksForOneAndRefusesTheDefaultName) {
  Put(attrid::kCopies, 2);
  page->RefreshAll(true);
  // Nothing typed: the name dialog; Cancel saves nothing.
  winplat::control::QueueDialogActions(stddlg::kNameDialog, {Action::Press(u"Cancel")});
  ASSERT_EQ(page->Do({Action::Press(u"1012")}), "");
  EXPECT_EQ(winplat::control::Dialogs().back().templateId, stddlg::kNameDialog);
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(group->GetQuickSetState(), quickset::kNaming);
  winplat::control::QueueDialogActions(stddlg::kNameDialog, {Action::Set(u"11514", u"  Two copies "), Action::Press(u"OK")});
  ASSERT_EQ(page->Do({Action::Press(u"1012")}), "");
  EXPECT_EQ(Stored(), (std::vector<std::string>{quickset::kDefaultName, "Two copies"}));
  EXPECT_EQ(Show(), (Shown{quickset::kShowsStored, u"Two copies", false, true}));
  // The default entry's name, in any case, cannot be replaced.
  Put(attrid::kCopies, 5);
  page->RefreshAll(true);
  // Typed (a set value would choose the entry of that name).
  ASSERT_EQ(page->Do({Action::Enter(u"1011", u"default PRINT settings"), Action::Press(u"1012")}), "");
  const auto boxes = winplat::control::MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  std::u16string refused;
  uihelp::LoadResourceString(quickset::kCannotReplaceText, refused);
  EXPECT_EQ(boxes.back().text, refused);
  EXPECT_EQ(boxes.back().type, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(Stored(), (std::vector<std::string>{quickset::kDefaultName, "Two copies"}));
  EXPECT_EQ(Value(attrid::kCopies), 5);
}

TEST_F(QuickSetGroupTest, TypingOverAStoredNameRenamesItAndDeleteAsksFirst) {
  Put(attrid::kCopies, 2);
  page->RefreshAll(true);
  ASSERT_EQ(Saved(u"Office"), "");
  ASSERT_EQ(page->Do({Action::Set(u"1011", u"Work")}), "");
  EXPECT_EQ(group->GetQuickSetState(), quickset::kRenaming);
  ASSERT_EQ(page->Do({Action::Press(u"1012")}), "");
  EXPECT_EQ(Stored(), (std::vector<std::string>{quickset::kDefaultName, "Work"}));
  EXPECT_EQ(Show(), (Shown{quickset::kShowsStored, u"Work", false, true}));
  // Delete: Cancel keeps it, OK removes it from the store and the list.
  winplat::control::QueueMessageBoxAnswer(IDCANCEL);
  ASSERT_EQ(page->Do({Action::Press(u"1014")}), "");
  EXPECT_EQ(Stored(), (std::vector<std::string>{quickset::kDefaultName, "Work"}));
  std::u16string question;
  uihelp::LoadResourceString(quickset::kDeleteText, question);
  EXPECT_EQ(winplat::control::MessageBoxes().back().text, question);
  EXPECT_EQ(winplat::control::MessageBoxes().back().type, static_cast<UINT>(MB_ICONWARNING | MB_OKCANCEL));
  winplat::control::QueueMessageBoxAnswer(IDOK);
  ASSERT_EQ(page->Do({Action::Press(u"1014")}), "");
  EXPECT_EQ(Stored(), std::vector<std::string>{quickset::kDefaultName});
  EXPECT_EQ(Show(), (Shown{quickset::kEdited, kPrompt, true, false}));
  EXPECT_EQ(page->Items(1011), std::vector<std::u16string>{kDefault});
  EXPECT_EQ(Value(attrid::kCopies), 2) << "deleting a preset keeps the settings";
}

TEST_F(QuickSetGroupTest, WithoutPermissionNeitherButtonIsOffered) {
  Put(attrid::kCopies, 2);
  PutState(attrid::kNoPermissionTip, 1);
  page->RefreshAll(true);
  EXPECT_EQ(Show(), (Shown{quickset::kEdited, kPrompt, false, false}));
  EXPECT_TRUE(page->Enabled(1011)) << "presets can still be chosen";
  // A per-user sheet keeps its own presets whatever the printer's permissions.
  data.access |= uiext::kPerUserMark;
  page->RefreshAll(true);
  EXPECT_EQ(Show(), (Shown{quickset::kEdited, kPrompt, true, false}));
}

TEST_F(QuickSetGroupTest, TheGroupsOfTwoPagesShowTheSamePresetAndList) {
  TestPage other(*context);
  AddGroup(other);
  GQuickSetWrapper* second = Bind(other);
  other.Open();
  Put(attrid::kPagesPerSheet, 2);
  page->RefreshAll(true);
  ASSERT_EQ(Saved(u"Two up"), "");
  // The other page is shown: it lists the new preset and shows it chosen.
  other.Open();
  EXPECT_EQ(second->GetQuickSetState(), quickset::kShowsStored);
  EXPECT_EQ(other.Items(1011), (std::vector<std::u16string>{kDefault, u"Two up"}));
  EXPECT_EQ(other.Text(1011), u"Two up");
}

TEST_F(QuickSetGroupTest, AnEntryThatDoesNotFitThePrinterIsNotListed) {
  // A preset stored on a printer with a duplex unit, shown on one without (and without manual duplex).
  Put(attrid::kDuplex, 1);
  Put(attrid::kDuplexUnit, 1);
  Put(attrid::kManualDuplex, 1);
  page->RefreshAll(true);
  ASSERT_EQ(Saved(u"Both sides"), "");
  Put(attrid::kDuplex, 0);
  Put(attrid::kDuplexUnit, 0);
  Put(attrid::kManualDuplex, 0);
  page->RefreshAll(true);
  EXPECT_EQ(page->Items(1011), std::vector<std::u16string>{kDefault});
  EXPECT_EQ(Stored(), (std::vector<std::string>{quickset::kDefaultName, "Both sides"})) << "it stays stored";
}

TEST_F(QuickSetGroupTest, ACancelledSheetStoresNothingAtItsEndAndOneClosedWithOkItsDefaultEntry) {
  for (const bool cancelled : {true, false}) {
    NMHDR reset{page->Window(), 0, PSN_RESET};
    if (cancelled) context->OnPageMessage(page->Window(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&reset));
    page.reset();
    context.reset();
    EXPECT_EQ(Stored(), cancelled ? std::vector<std::string>{} : std::vector<std::string>{quickset::kDefaultName});
    context = std::make_unique<GUIContext>(&data);
    page = std::make_unique<TestPage>(*context);
    AddGroup(*page);
    group = Bind(*page);
    page->Open();
  }
}

// Save looks at the colour options first: options chosen by hand (mode 6) that equal the printer's
// default options are kept as the default mode (7), and the preset saved with them is then the one the
// sheet shows. Other modes, other options and options of another generation stay as they are.
TEST_F(QuickSetGroupTest, SaveKeepsHandChosenColourOptionsEqualToTheDefaultsAsTheDefaultMode) {
  GObject* configuration = context->GetConfiguration();
  ASSERT_NE(configuration, nullptr);
  configuration->AddChild(new GChromalisEnhancedAttribute(attrid::kDefaultColorOptions));
  const struct {
    int16_t mode;
    GAttribute* options;  // the settings' colour options
    int16_t after;
  } cases[] = {
      {6, new GChromalisEnhancedAttribute(attrid::kColorOptions), 7},
      {6, new GChromalisEnhancedAttribute(attrid::kColorOptions, 70, 41, 80, 51, 91, 61, 95, 99), 6},
      {5, new GChromalisEnhancedAttribute(attrid::kColorOptions), 5},
      {6, new GChromalisEnhancedAttributeVer2(attrid::kColorOptions), 6},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    while (GObject* old = data.settings->RemoveById(attrid::kColorOptions)) DropObject(old);
    data.settings->AddChild(c.options);
    Put(attrid::kColorMode, c.mode);
    Put(attrid::kCopies, static_cast<int16_t>(2 + n));
    page->RefreshAll(true);
    const std::u16string name = u"Colour " + NarrowToWide(std::to_string(n++));
    ASSERT_EQ(Saved(name), "");
    EXPECT_EQ(Value(attrid::kColorMode), c.after);
    EXPECT_EQ(Show(), (Shown{quickset::kShowsStored, name, false, true}));
  }
}

// A name with characters the stored names cannot keep is saved with marks in their place, and the user is
// told which characters they were; a Latin-1 name is kept as typed.
TEST_F(QuickSetGroupTest, ANameWithCharactersOutsideTheCodePageIsSavedMarkedAndTheUserIsTold) {
  const struct {
    std::u16string typed;
    std::string stored;
    std::u16string told;  // the characters the message box names; empty: no box
  } cases[] = {
      {u"Caf\u00e9 \u2713", "Caf\xe9 ?", u"\u2713"},
      {u"\u00dcbersicht", "\xdc" "bersicht", u""},
  };
  std::vector<std::string> stored = {quickset::kDefaultName};
  int16_t copies = 2;
  for (const auto& c : cases) {
    Put(attrid::kCopies, copies++);
    page->RefreshAll(true);
    const size_t boxes = winplat::control::MessageBoxes().size();
    ASSERT_EQ(Saved(c.typed), "");
    stored.push_back(c.stored);
    EXPECT_EQ(Stored(), stored);
    const auto shown = winplat::control::MessageBoxes();
    if (c.told.empty()) {
      EXPECT_EQ(shown.size(), boxes);
    } else {
      ASSERT_EQ(shown.size(), boxes + 1);
      EXPECT_NE(shown.back().text.find(c.told), std::u16string::npos);
    }
  }
}

}  // namespace
}  // namespace drvtest
