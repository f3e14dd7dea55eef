// The rules of the device configuration and of the administrator's locks, on the printer's own settings:
// the lock tips and the greyed options, the locked settings put back at the sheet's OK, the
// user-configured entry that a change of the installed options makes, the Tray 1 copy and the
// automatic-configuration notices.
#include <gtest/gtest.h>

#include "core/attrids.h"
#include "core/valattr.h"
#include "pagetest.h"
#include "ui/basicsopts.h"
#include "ui/configopts.h"
#include "ui/finishopts.h"
#include "ui/rulesaccess.h"
#include "ui/tips.h"
#include "uitestctx.h"
#include "winplat/control.h"

namespace drvtest {
namespace {

using winplat::control::Action;

// Checks the rules that follow the administrator's lock list and the installed options, working on
// the settings tree that the options themselves write to. The fixtures put locks or configuration
// entries into that tree, and a resolve lets the added rules turn them into UI states, recorded
// options or copied values. Putting locked settings back is a separate step: RestoreLockedSettings
// compares the sheet with the context's defaults and writes the printer's value where the two
// differ. Put therefore changes the sheet's side and PrinterValue the printer's side.
constexpr GControlEntry kDuplexControlsRulesaccess[] = {{3011, 302}, {3012, 303}, {0, 0}};
constexpr GControlEntry kOrientationControlsRulesaccess[] = {{1031, 102}, {1032, 103}, {1033, 104}, {1030, -1}, {0, 0}};
constexpr GControlEntry kDuplexTipControls[] = {{3013, -1}, {0, 0}};

constexpr char16_t kLockedText[] = u"This feature was set and locked by the system administrator.";

// The sheet's OK as the property sheet sends it to each page.
void ApplySheet(GUIContext& context, HWND page) {
  // The header lives on the stack, which is enough because OnPageMessage is a direct call and the
  // pointer is needed no longer than that.
  NMHDR header{page, 0, PSN_APPLY};
  context.OnPageMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}

class LockTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    Put(attrid::kDuplexUnit, 1);
    // Lock adds its list below this composite. The cast gives null when the node is missing or of
    // another kind, and the assertion then stops the test before Lock can use it.
    shared_ = dynamic_cast<GAttributeComposite*>(data.settings->FindById(attrid::kSharedUIData));
    ASSERT_NE(shared_, nullptr);
  }
  // The administrator's list with these entries (an old list is dropped).
  void Lock(std::vector<GObject*> entries) {
    while (GObject* old = data.settings->RemoveById(attrid::kAdminLocks)) DropObject(old);
    // An empty vector still creates a list, just without entries; that is how the tests unlock a
    // setting.
    auto* locks = new GAttributeComposite(attrid::kAdminLocks);
    for (GObject* entry : entries) locks->AddChild(entry);
    shared_->AddChild(locks);
  }
  // The locked id is the value, narrowed to 16 bits, and the entry's own id is 0. Swapping the two
  // arguments would lock nothing.
  static GObject* Id(int32_t id) { return new GValueAttribute(static_cast<int16_t>(id), 0); }
  // The printer's own value of a setting (what the sheet's defaults hold).
  void PrinterValue(int32_t id, int16_t value) {
    // Looks in the context's defaults, not in data.settings, so the sheet's current value stays as
    // it is. The assertion leaves this helper alone; the calling test goes on.
    auto* setting = FindKind<GValueAttribute>(context->GetDefaults(), id);
    ASSERT_NE(setting, nullptr) << id;
    setting->SetValue(value);
  }
  std::string TextOf(int32_t id) {
    std::string text;
    context->GetSettingsView().GetString(id, text);
    return text;
  }

  GAttributeComposite* shared_ = nullptr;
};

// ---- the lock tips ------------------------------------------------------------------------------------

TEST_F(LockTest, ALockedDuplexGreysTheOptionAndItsTipSaysTheAdministratorLockedIt) {
  page->AddCheckBox(3011, u"Print &on Both Sides");
  page->AddCheckBox(3012, u"Flip Pages &Up");
  page->Add(3013, u"Button");
  page->Bind(std::make_unique<GDuplexWrapper>(std::make_unique<GDuplexFeature>(context.get()), kDuplexControlsRulesaccess));
  page->Bind(std::make_unique<GFeatureTipWrapper>(
      std::make_unique<GFeatureTipFeature>(context.get(), attrid::kUIDuplexTipState, attrid::kUIDuplexTipMessage),
      kDuplexTipControls, 0));
  context->AddRule(std::make_unique<GAdminLockRule>(context.get()));
  Put(attrid::kDuplex, 2);

  page->Open();
  EXPECT_TRUE(page->Enabled(3011)) << "nothing locked";
  EXPECT_FALSE(page->Visible(3013));

  // The list is written directly into the tree, so the page is opened again afterwards to bring
  // the tip and the greyed box up to date.
  Lock({Id(attrid::kDuplex)});
  page->Open();
  // The lock greys the box but does not clear it: the stored duplex value 2 still shows as
  // checked.
  EXPECT_TRUE(page->Checked(3011));
  EXPECT_FALSE(page->Enabled(3011));
  ASSERT_TRUE(page->Visible(3013));
  // The tip is a button, and its click is routed like a real notification, with the id and code in
  // wParam and the control's window in lParam.
  page->Route(3013, WM_COMMAND, MAKEWPARAM(3013, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page->Window(), 3013)));
  const auto boxes = winplat::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Feature Tip");
  EXPECT_EQ(boxes[0].text, kLockedText);

  // Taken off the list, the next resolve shows the option free again.
  Lock({});
  page->Open();
  EXPECT_TRUE(page->Enabled(3011));
  EXPECT_FALSE(page->Visible(3013));
}

TEST_F(LockTest, EachLockedSettingRaisesItsStatesAndOthersShowNothing) {
  context->AddRule(std::make_unique<GAdminLockRule>(context.get()));
  struct Pair {
    int32_t state;
    int32_t message;  // 0: a state without a message
  };
  // The two entries with message 0 are states that grey something without explaining it, so no
  // text is looked up for them.
  const Pair pairs[] = {{attrid::kUIDuplexTipState, attrid::kUIDuplexTipMessage},
                        {attrid::kDuplexState, 0},
                        {attrid::kUISourceDisabled, attrid::kUISourceTipMessage},
                        {attrid::kUIMediaTypeDisabled, 0},
                        {attrid::kUIMediaTypeTipState, attrid::kUIMediaTypeTipMessage},
                        {attrid::kGrayscaleState, attrid::kGrayscaleTipMessage}};
  struct Case {
    int32_t locked;
    std::vector<int32_t> raised;  // states raised to 1 (with their message, 5200)
  } cases[] = {
      {attrid::kDuplex, {attrid::kUIDuplexTipState, attrid::kDuplexState}},
      {attrid::kPaperSource, {attrid::kUISourceDisabled}},
      {attrid::kMediaType, {attrid::kUIMediaTypeDisabled, attrid::kUIMediaTypeTipState}},
      {attrid::kPrintColorAsGray, {attrid::kGrayscaleState}},
      {attrid::kCopies, {}},
      {attrid::kOutputBin, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "locked " << c.locked);
    Lock({Id(c.locked)});
    // A full resolve is needed because replacing the lock list is not a change made in a change
    // scope.
    context->Resolve(true);
    for (const Pair& pair : pairs) {
      // States outside the case's list are expected to be 0, which also covers the round before.
      // After the duplex case, the paper source case requires both duplex states to have dropped
      // back from 1.
      const bool raised = std::find(c.raised.begin(), c.raised.end(), pair.state) != c.raised.end();
      EXPECT_EQ(State(pair.state), raised ? 1 : 0) << std::hex << pair.state;
      if (pair.message != 0) {
        EXPECT_EQ(State(pair.message), raised ? 5200 : 0) << std::hex << pair.message;
      }
    }
  }
}

TEST_F(LockTest, AListWithEntriesOfOtherKindsOrUnknownIdsIsReadAsFarAsItIsValid) {
  context->AddRule(std::make_unique<GAdminLockRule>(context.get()));
  // The paper source id sits one level down, inside a composite. Its state is expected to stay 0
  // below, so just the list's direct children count as locks.
  auto* nested = new GAttributeComposite(0);
  nested->AddChild(Id(attrid::kPaperSource));  // not an entry of the list itself
  // The two valid ids come last, so an odd entry must be skipped and must not end the reading. The
  // text entry, the range and the ids 0, -1 and 0x7FFF raise nothing, while the final entry still
  // locks duplex although its own id is 12.
  Lock({new GStringAttribute("253", 0), Id(0x7FFF), Id(-1), Id(0), nested, new GRangeAttribute(0, 0, 1, 1, 0),
        Id(attrid::kMediaType), new GValueAttribute(static_cast<int16_t>(attrid::kDuplex), 12)});
  Put(attrid::kDuplex, 2);
  // Sheet and printer both hold 2, so the restore further down has nothing to write for duplex and
  // can return 0.
  PrinterValue(attrid::kDuplex, 2);
  context->Resolve(true);
  EXPECT_EQ(State(attrid::kUIMediaTypeTipMessage), 5200);
  EXPECT_EQ(State(attrid::kUIDuplexTipMessage), 5200) << "an entry's own id does not matter";
  EXPECT_EQ(State(attrid::kUISourceDisabled), 0);
  EXPECT_EQ(State(attrid::kGrayscaleState), 0);
  // The OK: nothing but what differs from the printer is written.
  const std::string type = TextOf(attrid::kMediaType);
  // The return value is the number of settings written back.
  EXPECT_EQ(RestoreLockedSettings(*context, context->GetDefaults()), 0);
  EXPECT_EQ(TextOf(attrid::kMediaType), type);
  EXPECT_EQ(Value(attrid::kDuplex), 2);
}

TEST_F(LockTest, TheLockMessageReplacesWhatAnEarlierRuleWroteInTheSamePass) {
  // An earlier rule explains the duplex tip its own way.
  context->AddRule(std::make_unique<TestRule>(context.get(), [this](TestRule& rule, const std::vector<int32_t>&, bool) {
    // This rule is added before the lock rule and so runs first in the pass. Its state is already
    // 1 when the lock rule comes, which shows that the message is replaced even if raising the
    // state changes nothing.
    rule.RaiseValue(attrid::kUIDuplexTipState, 1);
    context->GetUIStateView().SetValue(attrid::kUIDuplexTipMessage, 5111);
  }));
  context->AddRule(std::make_unique<GAdminLockRule>(context.get()));
  context->Resolve(true);
  // With nothing locked, the lock rule must leave the other rule's message alone.
  EXPECT_EQ(State(attrid::kUIDuplexTipMessage), 5111);
  Lock({Id(attrid::kDuplex)});
  context->Resolve(true);
  EXPECT_EQ(State(attrid::kUIDuplexTipMessage), 5200);
}

// ---- the locks at the sheet's OK ----------------------------------------------------------------------

TEST_F(LockTest, ALockedSettingChangedThroughAnotherOptionIsPutBack) {
  page->AddRadio(1031, u"&Portrait");
  page->AddRadio(1032, u"&Landscape");
  page->AddCheckBox(1033, u"&Rotate by 180 degrees");
  page->Add(1030, u"Button", BS_GROUPBOX, u"Orientation");
  page->Bind(std::make_unique<GOrientationWrapper>(std::make_unique<GOrientationFeature>(context.get()),
                                                   kOrientationControlsRulesaccess));
  // Brings in the option rules, among them the one that turns the binding edge with the
  // orientation; the wrapper alone would not change duplex.
  RegisterOptionRules(*context, nullptr);
  PrinterValue(attrid::kDuplex, 2);
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked" : "free");
    // Both values are reset because the free round leaves orientation at 90 and duplex at 1.
    Put(attrid::kOrientation, 0);
    Put(attrid::kDuplex, 2);
    Lock(locked ? std::vector<GObject*>{Id(attrid::kDuplex)} : std::vector<GObject*>{});
    page->Open();
    // Landscape keeps the pages' flip: the stored binding edge turns with it.
    EXPECT_EQ(page->Do({Action::Press(u"Landscape")}), "");
    EXPECT_EQ(Value(attrid::kOrientation), 90);
    // Going from 0 to 90 degrees turns duplex from 2 into 1, locked or not. The lock does not stop
    // the rule; the restore puts the 2 back afterwards.
    EXPECT_EQ(Value(attrid::kDuplex), 1);
    RestoreLockedSettings(*context, context->GetDefaults());
    EXPECT_EQ(Value(attrid::kDuplex), locked ? 2 : 1);
    EXPECT_EQ(Value(attrid::kOrientation), 90) << "what is not locked stays the user's";
  }
}

TEST_F(LockTest, OkPutsBackEveryLockedSettingThatDiffersFromThePrinterWhateverItsKind) {
  Lock({Id(attrid::kMediaType), Id(attrid::kCopies), Id(attrid::kPrintColorAsGray), Id(attrid::kDuplex)});
  PrinterValue(attrid::kCopies, 1);
  PrinterValue(attrid::kDuplex, 0);
  // Read through a view on the defaults, because TextOf would return the sheet's own media type.
  const std::string printerType = [&] {
    std::string text;
    GSettingsView(context->GetDefaults(), context.get(), true).GetString(attrid::kMediaType, text);
    return text;
  }();
  // These two checks protect the test itself: if the printer's type were empty or already
  // "Transparency", the change below would give the restore nothing to put back.
  ASSERT_FALSE(printerType.empty());
  ASSERT_NE(printerType, "Transparency");
  context->BeginChange(page->Window());
  ASSERT_TRUE(context->GetSettingsView().SetString(attrid::kMediaType, "Transparency"));
  Put(attrid::kCopies, 7);
  Put(attrid::kDuplex, 0);  // as the printer has it
  Put(attrid::kCollate, 0);
  context->EndChange();

  context->BeginChange(page->Window());  // forgets the user's change: what follows is the restore's
  // Two writes: the media type, and copies from 7 back to 1. Duplex is locked but equal at 0, the
  // grayscale setting is locked but was not touched, and collate is not locked.
  EXPECT_EQ(RestoreLockedSettings(*context, context->GetDefaults()), 2);
  EXPECT_EQ(TextOf(attrid::kMediaType), printerType);
  EXPECT_EQ(Value(attrid::kCopies), 1);
  EXPECT_EQ(Value(attrid::kDuplex), 0);
  EXPECT_EQ(Value(attrid::kCollate), 0) << "not locked";
  // Each write counts as a change, so that the rules see it should the sheet go on.
  const std::vector<int32_t> changed = context->GetChangedIds();
  // The scope was opened anew after the user's change, so an id found here was recorded by the
  // restore.
  EXPECT_NE(std::find(changed.begin(), changed.end(), attrid::kMediaType), changed.end());
  EXPECT_NE(std::find(changed.begin(), changed.end(), attrid::kCopies), changed.end());
  EXPECT_EQ(std::find(changed.begin(), changed.end(), attrid::kDuplex), changed.end()) << "equal: not written";
  context->EndChange();
  // Every page hears the OK: the second finds nothing left to do.
  EXPECT_EQ(RestoreLockedSettings(*context, context->GetDefaults()), 0);
}

TEST_F(LockTest, TheSheetsOkPutsBackTheValuesOfThePrintersOwnSettings) {
  // This printer keeps no DEVMODE of its own: its values are the model's defaults.
  Lock({Id(attrid::kCopies)});
  // The model's defaults are built as a separate tree, which the unique_ptr frees again. The
  // number is therefore read from the printer's side and not written into the test.
  const int16_t printerCopies = [&] {
    int16_t copies = 0;
    std::unique_ptr<GAttributeComposite> model(env->BuildPrinterSettings());
    GSettingsView(model.get(), nullptr, true).GetValue(attrid::kCopies, copies);
    return copies;
  }();
  // Adding 6 makes the sheet differ from the printer whatever the default is.
  Put(attrid::kCopies, static_cast<int16_t>(printerCopies + 6));
  // Travels the same way as the OK and differs just in the notification code, so it shows that the
  // restore depends on PSN_APPLY and not on a page notification as such.
  NMHDR leave{page->Window(), 0, PSN_KILLACTIVE};
  context->OnPageMessage(page->Window(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&leave));
  EXPECT_EQ(Value(attrid::kCopies), printerCopies + 6) << "leaving a page is no OK";
  // RestoreLockedSettings is not called here; the restore has to come from the context's own
  // handling of the page message.
  ApplySheet(*context, page->Window());
  EXPECT_EQ(Value(attrid::kCopies), printerCopies);
}

TEST_F(LockTest, ASettingOfAnotherKindInTheSheetThanInThePrinterIsLeftAsItIs) {
  Lock({Id(attrid::kCopies), Id(attrid::kPageLayout)});
  // The sheet's copies became a text; the page layout is a composite.
  GStringAttribute text("7", attrid::kCopies);
  ASSERT_NE(data.settings->ReplaceById(attrid::kCopies, &text), 0);
  // The printer holds copies as a number and the sheet holds a text. The kinds do not match, so
  // nothing is written and the count stays 0.
  EXPECT_EQ(RestoreLockedSettings(*context, context->GetDefaults()), 0);
  EXPECT_NE(dynamic_cast<GStringAttribute*>(data.settings->FindById(attrid::kCopies)), nullptr);
}

// ---- the configuration rules --------------------------------------------------------------------------

class ConfigurationRuleTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    while (GObject* old = data.settings->RemoveById(attrid::kConfigSources)) DropObject(old);
    auto* sources = new GAttributeComposite(attrid::kConfigSources);
    // The order matters: UserEntryValue reads the child at index 1, which is the entry for 14118.
    for (int16_t id : {int16_t{14113}, int16_t{14118}}) {
      auto* entry = new GAttributeComposite(0);
      entry->AddChild(new GValueAttribute(id, attrid::kPrinterModel));
      entry->AddChild(new GStringAttribute(id == 14118 ? "mine" : "", attrid::kVariantName));
      // Memory and the duplex unit are the two installed options these entries hold. The input
      // accessory is left out, and the optional tray test relies on that.
      entry->AddChild(new GValueAttribute(96, attrid::kMemorySize));
      entry->AddChild(new GValueAttribute(0, attrid::kDuplexUnit));
      sources->AddChild(entry);
    }
    data.settings->AddChild(sources);
    context->AddRule(std::make_unique<GConfigurationRule>(context.get()));
    Put(attrid::kPrinterModel, 8001);
  }
  GAttributeComposite* Sources() {
    return dynamic_cast<GAttributeComposite*>(data.settings->FindById(attrid::kConfigSources));
  }
  // Returns 0 when the entry does not hold the setting, so a missing value and a stored 0 look
  // alike to the caller.
  int16_t UserEntryValue(int32_t id) {
    auto* entry = dynamic_cast<GAttributeComposite*>(Sources()->ChildAt(1));
    int16_t value = 0;
    GSettingsView(entry, context.get(), true).GetValue(id, value);
    return value;
  }
  // One change of the user's: the values written, then the rules.
  void Change(std::vector<std::pair<int32_t, int16_t>> values) {
    // The values are written inside the scope and resolved before it closes, so that a resolve
    // that is not full has changed ids to pass to the rule.
    context->BeginChange(page->Window());
    for (const auto& [id, value] : values) Put(id, value);
    context->Resolve(false);
    context->EndChange();
  }
};

TEST_F(ConfigurationRuleTest, AChangedInstalledOptionMakesTheConfigurationTheUsersOwn) {
  struct Case {
    std::vector<std::pair<int32_t, int16_t>> values;
    int16_t model;
    // The fourth case changes the memory too, but because a model is chosen in the same change,
    // that model stands and the user's entry keeps 96.
    int16_t recordedMemory;
  } cases[] = {
      {{{attrid::kMemorySize, 224}}, 14118, 224},
      {{{attrid::kDuplexUnit, 1}}, 14118, 96},
      {{{attrid::kManualDuplex, 3}}, 14118, 96},
      {{{attrid::kMemorySize, 224}, {attrid::kPrinterModel, 8003}}, 8003, 96},  // a model entry chosen
      {{{attrid::kCopies, 4}}, 8001, 96},                                    // not an installed option
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first id " << c.values[0].first);
    // The cases share one settings tree, so the values a case may have changed go back to their
    // start before the next one.
    Put(attrid::kPrinterModel, 8001);
    Put(attrid::kMemorySize, 96);
    Put(attrid::kDuplexUnit, 0);
    Put(attrid::kManualDuplex, 0);
    context->Resolve(false);
    Change(c.values);
    EXPECT_EQ(Value(attrid::kPrinterModel), c.model);
    // The first case leaves 224 in the entry. Expecting 96 in the second, where the duplex unit is
    // what changes, shows that the recorded memory follows the current setting.
    EXPECT_EQ(UserEntryValue(attrid::kMemorySize), c.recordedMemory);
  }
}

TEST_F(ConfigurationRuleTest, AChangedOptionalTraySetsTheUserConfiguredEntry) {
  context->BeginChange(page->Window());
  // The tray is a text setting, so it cannot go through Change, which takes 16-bit numbers.
  ASSERT_TRUE(context->GetSettingsView().SetString(attrid::kInputAccessory, "K4710B"));
  context->Resolve(false);
  context->EndChange();
  EXPECT_EQ(Value(attrid::kPrinterModel), 14118);
  std::string recorded;
  // The model switches to the user's entry, but the tray is not added to it: the text is still
  // empty because the entry has no such setting.
  GSettingsView(Sources()->ChildAt(1), context.get(), true).GetString(attrid::kInputAccessory, recorded);
  EXPECT_TRUE(recorded.empty()) << "the entry records only the options it holds";
}

TEST_F(OptionsTest, TheConfigCopyRuleCopiesTray1OnFullResolvesAndOnATrayChange) {
  context->AddRule(std::make_unique<GConfigCopyRule>(context.get()));
  // Source and target start with different values, 3 and 0, so a copy made too early would be
  // visible.
  Put(attrid::kSelectedFixedInputSet, 3);
  Put(attrid::kSelectedInputSet, 0);
  context->SetModified(false);
  context->BeginChange(page->Window());
  Put(attrid::kCopies, 2);
  context->Resolve(false);
  context->EndChange();
  EXPECT_EQ(Value(attrid::kSelectedInputSet), 0) << "neither full nor the tray";

  // Nothing changed the tray up to here; the full flag alone causes the copy from 3.
  context->Resolve(true);
  EXPECT_EQ(Value(attrid::kSelectedInputSet), 3);
  EXPECT_TRUE(context->IsModified()) << "the printer-wide settings were applied";

  // The new source value 5 is written outside the scope. The resolve below is not full, so the
  // change of the input accessory inside the scope is what triggers the copy.
  Put(attrid::kSelectedFixedInputSet, 5);
  context->BeginChange(page->Window());
  ASSERT_TRUE(context->GetSettingsView().SetString(attrid::kInputAccessory, "K4736B"));
  context->Resolve(false);
  context->EndChange();
  EXPECT_EQ(Value(attrid::kSelectedInputSet), 5);

  // Without a Tray 1 selection nothing is copied.
  while (GObject* old = data.settings->RemoveById(attrid::kSelectedFixedInputSet)) DropObject(old);
  Put(attrid::kSelectedInputSet, 1);
  // With the source missing, a full resolve must leave the target at 1 and not overwrite it with a
  // default such as 0.
  context->Resolve(true);
  EXPECT_EQ(Value(attrid::kSelectedInputSet), 1);
}

TEST_F(OptionsTest, TheAutoConfigNoticesFollowTheConfigurationStatus) {
  context->AddRule(std::make_unique<GAutoConfigRule>(context.get()));
  struct Case {
    int16_t status;
    int16_t autoMessage, noAutoState, noAutoMessage;
  } cases[] = {{0, 0, 1, 5144}, {1, 0, 0, 0}, {2, 5136, 0, 0}, {0, 0, 1, 5144}};
  // Status 0 comes first and again last. After status 2 has set 5136, the last round requires that
  // message back at 0 and the other notice shown again, so the rule must write both sides on a
  // resolve.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.status);
    Put(attrid::kAgentStatus, c.status);
    context->Resolve(true);
    EXPECT_EQ(State(attrid::kAutoConfigState), 0);
    // The value 0 is not enough: the state must also exist after the rule has run.
    EXPECT_TRUE(context->GetUIStateView().Contains(attrid::kAutoConfigState));
    EXPECT_EQ(State(attrid::kAutoConfigMessage), c.autoMessage);
    EXPECT_EQ(State(attrid::kNoAutoConfigState), c.noAutoState);
    EXPECT_EQ(State(attrid::kNoAutoConfigMessage), c.noAutoMessage);
  }
}

TEST_F(OptionsTest, TheNoticeTextsKeepTheirLineBreaks) {
  std::u16string text;
  // The expected text has a blank directly before the line break; both must survive the loading of
  // the resource.
  uihelp::LoadResourceString(5144, text);
  EXPECT_EQ(text,
            u"The configuration settings cannot be updated automatically because \nbidirectional communication is "
            u"not available now.");
  uihelp::LoadResourceString(5136, text);
  // Looks for the part around the line break alone, so the rest of the wording is not fixed by
  // this check.
  EXPECT_NE(text.find(u"configuration. \nClick the \"Update Now\" button"), std::u16string::npos);
}

}  // namespace
}  // namespace drvtest
