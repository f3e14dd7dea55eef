// The UI context: change scopes and undo, the defaults, the printer model's common resolution and Update
// Now.
#include <gtest/gtest.h>

#include "core/enumattr.h"
#include "runtime/osfactry.h"
#include "winnt40/vmlprov.h"
#include "core/provider.h"
#include "uitestctx.h"
#include "winplat/control.h"
#include "winplat/window.h"

namespace drvtest {
namespace {

// Turns a small number into a handle that is only compared. No window stands behind it.
HWND FakeWindowUictx(uintptr_t n) { return reinterpret_cast<HWND>(n); }

// Each write saves the value it replaces, without merging repeats. In the pushed scope 2 saves 1
// and 3 saves 2, and popping with undo ends at 1. Afterwards 4 saves 1 and 5 saves 4, and the
// commit writes back 4 and then 1.
TEST_F(UIContextTest, AValueWrittenTwiceInOneScopeIsRecordedTwiceAndAnUndoRestoresTheOldest) {
  context->BeginChange(FakeWindowUictx(1));
  context->PushChangeScope();
  ASSERT_TRUE(Set(attrid::kCopies, 2));
  ASSERT_TRUE(Set(attrid::kCopies, 3));
  EXPECT_EQ(context->GetChangedIds(), (std::vector<int32_t>{attrid::kCopies, attrid::kCopies}));
  ASSERT_EQ(context->GetChangeList().size(), 2u);
  context->PopChangeScope(true);
  EXPECT_EQ(Value(attrid::kCopies), 1) << "the undo scope kept the oldest value";

  ASSERT_TRUE(Set(attrid::kCopies, 4));
  ASSERT_TRUE(Set(attrid::kCopies, 5));
  context->CommitChanges();
  EXPECT_EQ(Value(attrid::kCopies), 1) << "the change list is written back in order, the oldest last";
  EXPECT_TRUE(context->GetChangeList().empty());
  EXPECT_TRUE(context->GetChangedIds().empty());
  // EndChange returns how many scopes are still open, so 0 means that the outermost one has just
  // closed.
  EXPECT_EQ(context->EndChange(), 0);
}

// The first message leaves copies at 2 and closes its scope. The commit in the second message
// takes back orientation and pages per sheet, but no longer knows about copies, which stay at 2.
TEST_F(UIContextTest, CommitChangesUndoesExactlyOneMessagesChanges) {
  context->BeginChange(FakeWindowUictx(1));
  Set(attrid::kCopies, 2);
  EXPECT_EQ(context->GetActiveWindow(), FakeWindowUictx(1));
  EXPECT_EQ(context->EndChange(), 0);
  EXPECT_EQ(context->GetActiveWindow(), nullptr);

  context->BeginChange(FakeWindowUictx(1));
  EXPECT_TRUE(context->GetChangeList().empty()) << "the outermost scope forgets the message before";
  Set(attrid::kOrientation, 90);
  Set(attrid::kPagesPerSheet, 4);
  context->CommitChanges();
  context->EndChange();
  EXPECT_EQ(Value(attrid::kCopies), 2);
  EXPECT_EQ(Value(attrid::kOrientation), 0);
  EXPECT_EQ(Value(attrid::kPagesPerSheet), 1);
}

// The pushed scope sits between the page's message and the dialog's, so it gathers both the
// dialog's own write and what the rule adds to it. Popping it with true takes back copies and
// collate together, and with false keeps both.
TEST_F(UIContextTest, AModalScopesCancelRestoresWhatRulesChangedInItAndOkKeepsIt) {
  // The rule collates whenever copies change.
  AddRule([this](TestRule&, const std::vector<int32_t>& changed, bool) {
    for (int32_t id : changed) {
      if (id == attrid::kCopies) Set(attrid::kCollate, 1);
    }
  });
  // Cancel has to come first because it puts back copies 1 and collate 0 for the next round. After
  // OK, copies would already be 5, and writing 5 again would record no change for the rule to see.
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "Cancel" : "OK");
    context->BeginChange(FakeWindowUictx(1));  // the page's message that opens the dialog
    context->PushChangeScope();
    context->BeginChange(FakeWindowUictx(2));  // a message of the dialog
    EXPECT_EQ(context->GetActiveWindow(), FakeWindowUictx(1)) << "only the outermost scope sets the window";
    Set(attrid::kCopies, 5);
    // The rule runs on the ids recorded so far. Its write of collate happens inside the pushed
    // scope, so a cancel covers it too.
    context->Resolve(false);
    EXPECT_EQ(Value(attrid::kCollate), 1);
    // The result is 1 because the page's scope is still open around the dialog's.
    EXPECT_EQ(context->EndChange(), 1);
    context->PopChangeScope(cancel);
    context->EndChange();
    EXPECT_EQ(Value(attrid::kCopies), cancel ? 1 : 5);
    EXPECT_EQ(Value(attrid::kCollate), cancel ? 0 : 1);
  }
}

// A write is recorded only when it replaces a different value that was already there. Setting
// copies to 1 succeeds without a record, and so does the first write of a UI state value, while
// changing that value from 2 to 1 is recorded.
TEST_F(UIContextTest, WritingThePresentValueOrCreatingAUIStateValueRecordsNothing) {
  context->BeginChange(FakeWindowUictx(1));
  EXPECT_TRUE(Set(attrid::kCopies, 1));
  EXPECT_TRUE(context->GetUIStateView().SetValue(kStateA, 2));
  EXPECT_EQ(State(kStateA), 2);
  EXPECT_TRUE(context->GetChangedIds().empty());
  EXPECT_TRUE(context->GetChangeList().empty());
  EXPECT_FALSE(Set(kStateA + 1, 1)) << "the settings view creates nothing";
  EXPECT_TRUE(context->GetUIStateView().SetValue(kStateA, 1));
  EXPECT_EQ(context->GetChangedIds(), std::vector<int32_t>{kStateA}) << "a change of the UI state is recorded";
  context->EndChange();
}

// The two low bits are the access code, 4 marks the sheet as per user and 8 is the open mark. Per
// user takes the 2 out of the effective code: 3 | 4 has code 3 but effective access 1, whereas a
// plain 2 stays 2.
TEST_F(UIContextTest, AccessBitsOfTheSheet) {
  struct Case {
    uint32_t access;
    uint16_t code, effective;
    bool perUser, open;
  } cases[] = {{0, 0, 0, false, false}, {1, 1, 1, false, false}, {2, 2, 2, false, false},
               {2 | 4, 2, 0, true, false}, {3 | 4, 3, 1, true, false}, {1 | 8, 1, 1, false, true}};
  for (const Case& c : cases) {
    data.access = c.access;
    EXPECT_EQ(context->GetAccess(), c.code) << c.access;
    EXPECT_EQ(context->GetEffectiveAccess(), c.effective) << c.access;
    EXPECT_EQ(context->IsPerUser(), c.perUser) << c.access;
    EXPECT_EQ(context->HasOpenMark(), c.open) << c.access;
  }
}

// A nested scope reads the flag as false even though it was set outside, and closing that scope
// brings the outer value back. The last EndChange has no open scope to match and returns -1.
TEST_F(UIContextTest, TheModifiedFlagIsHiddenInsideNestedScopes) {
  context->SetModified(true);
  context->BeginChange(FakeWindowUictx(1));
  EXPECT_TRUE(context->IsModified());
  context->BeginChange(FakeWindowUictx(2));
  EXPECT_FALSE(context->IsModified());
  context->EndChange();
  EXPECT_TRUE(context->IsModified());
  EXPECT_EQ(context->EndChange(), 0);
  EXPECT_EQ(context->EndChange(), -1) << "more closed than opened";
}

TEST_F(UIContextTest, AnUndoPutsBackASettingRemovedMeanwhile) {
  context->BeginChange(FakeWindowUictx(1));
  ASSERT_TRUE(Set(attrid::kPagesPerSheet, 4));
  // Removing straight from the tree bypasses the change list. The undo can therefore bring pages
  // per sheet back from the record of the write above, but knows nothing of copies.
  DropObject(Settings()->RemoveById(attrid::kPagesPerSheet));
  DropObject(Settings()->RemoveById(attrid::kCopies));  // not recorded: stays away
  context->CommitChanges();
  // The search starts at the page layout and not at the root, so a value put back at the wrong
  // level would fail the test.
  auto* layout = context->GetSettingsView().FindComposite(attrid::kPageLayout);
  ASSERT_NE(layout, nullptr);
  auto* pages = FindKind<GValueAttribute>(layout, attrid::kPagesPerSheet);
  ASSERT_NE(pages, nullptr) << "back in the page layout, where it was";
  EXPECT_EQ(pages->GetValue(), 1);
  EXPECT_FALSE(context->GetSettingsView().Contains(attrid::kCopies));
  context->EndChange();
}

TEST_F(UIContextTest, EverySheetStartsWithOneFreshUIState) {
  EXPECT_NE(context->GetUIState(), nullptr);
  context->GetUIStateView().SetValue(kStateA, 1);
  // A second context on the same settings, as a second sheet would be.
  GUIContext second(&data);
  // Starting at 7 shows that a failed GetValue still sets its output to 0, and does not leave the
  // caller's old value there.
  int16_t value = 7;
  EXPECT_FALSE(second.GetUIStateView().GetValue(kStateA, value));
  EXPECT_EQ(value, 0);
  // The new context replaces the UI state in the shared settings. Had it added its own beside the
  // old one, the count would be 2.
  EXPECT_EQ(CountIds(Settings(), attrid::kUIState), 1);
}

// A string sits under an id that should hold a number. Reading it gives 0 and no failure, and both
// SetValue and a rule's RaiseValue put a proper value in its place.
TEST_F(UIContextTest, AUIStateValueOfAnotherKindReadsAsZeroAndIsReplacedOnTheNextWrite) {
  context->GetUIState()->AddChild(new GStringAttribute("junk", kStateA));
  EXPECT_EQ(State(kStateA), 0);
  context->BeginChange(FakeWindowUictx(1));
  EXPECT_TRUE(context->GetUIStateView().SetValue(kStateA, 2));
  EXPECT_EQ(State(kStateA), 2);
  context->EndChange();
  // A rule's raise meets the same.
  context->GetUIState()->AddChild(new GStringAttribute("junk", kStateB));
  // This rule is built here and called directly, so no resolve pass is needed to make it raise the
  // value.
  TestRule rule(context.get());
  rule.RaiseValue(kStateB, 1);
  EXPECT_EQ(State(kStateB), 1);
}

// The root object is replaced, but the shared data, the extension settings and the UI state move
// into the new tree as the same objects, so pointers to those three stay valid. Pointers to other
// settings must be looked up again.
TEST_F(UIContextTest, RestoreDefaultsKeepsTheUIStateAndTheSharedSubtreesAndReplacesTheRest) {
  context->GetUIStateView().SetValue(kStateA, 2);
  Set(attrid::kCopies, 9);
  GObject* shared = Settings()->FindById(attrid::kSharedUIData);
  GObject* extensions = Settings()->FindById(attrid::kExtensionSettings);
  GObject* state = context->GetUIState();
  // Kept only to compare addresses. It is not followed after the restore, when the old tree may be
  // gone.
  GAttributeComposite* before = Settings();

  context->RestoreDefaults();
  EXPECT_NE(Settings(), before);
  EXPECT_EQ(context->GetSettings(), Settings());
  EXPECT_EQ(Settings()->FindById(attrid::kSharedUIData), shared) << "the same object";
  EXPECT_EQ(Settings()->FindById(attrid::kExtensionSettings), extensions);
  EXPECT_EQ(context->GetUIState(), state);
  EXPECT_EQ(State(kStateA), 2);
  EXPECT_TRUE(context->IsModified());
  // Everything else is the printer's defaults.
  int16_t copies = 0;
  ASSERT_TRUE(context->GetDefaultsView().GetValue(attrid::kCopies, copies));
  EXPECT_EQ(Value(attrid::kCopies), copies);
  // This fails only if orientation is in the settings without being in the defaults. The loop
  // below is stricter and wants each id present in both or absent from both.
  EXPECT_FALSE(context->GetSettingsView().Contains(attrid::kOrientation) &&
               !context->GetDefaultsView().Contains(attrid::kOrientation));
  for (int32_t id : {attrid::kPrintingDocument, attrid::kPageLayout, attrid::kCustomSizes})
    EXPECT_EQ(context->GetSettingsView().Contains(id), context->GetDefaultsView().Contains(id)) << id;

  // A tree that lost its UI state gets a new one.
  DropObject(Settings()->RemoveById(attrid::kUIState));
  context->RestoreDefaults();
  EXPECT_EQ(CountIds(Settings(), attrid::kUIState), 1);
}

// 0x7FFF is the answer for no common resolution. It is given when the two directions differ, as
// with 600 by 300, and when the list is missing or empty. An entry that is itself 0x7FFF both ways
// gives the same number.
TEST_F(UIContextTest, TheCommonResolutionIsTheFirstEntrysWhenItIsTheSameBothWays) {
  GObject* configuration = env->GetPrinterSettings();
  auto list = [](int16_t x, int16_t y) {
    auto* resolutions = new GAttributeComposite(attrid::kResolutionList);
    auto* entry = new GAttributeComposite(0);
    entry->AddChild(new GValueAttribute(x, attrid::kResolutionX));
    entry->AddChild(new GValueAttribute(y, attrid::kResolutionY));
    resolutions->AddChild(entry);
    // A second entry without any values shows that only the first one is looked at.
    resolutions->AddChild(new GAttributeComposite(0));
    return resolutions;
  };
  struct Case {
    int16_t x, y, expected;
  } cases[] = {{600, 600, 600}, {600, 300, 0x7FFF}, {300, 600, 0x7FFF}, {1200, 1200, 1200}, {0x7FFF, 0x7FFF, 0x7FFF}};
  for (const Case& c : cases) {
    // The previous list is taken out first so that the one from this case is the only one to be
    // found.
    RemoveAll(configuration, attrid::kResolutionList);
    configuration->AddChild(list(c.x, c.y));
    EXPECT_EQ(context->GetCommonResolution(), c.expected) << c.x << " x " << c.y;
  }
  RemoveAll(configuration, attrid::kResolutionList);
  EXPECT_EQ(context->GetCommonResolution(), 0x7FFF) << "no list";
  configuration->AddChild(new GAttributeComposite(attrid::kResolutionList));
  EXPECT_EQ(context->GetCommonResolution(), 0x7FFF) << "an empty list";
}

// The outside agent's window, noting what it is sent.
struct AgentWindow {
  AgentWindow() {
    // The callback keeps a pointer to this object, so an AgentWindow must stay where it was made.
    // The counter is set to 0 before the constructor body runs, so a message that arrives during
    // creation is counted correctly.
    window = winplat::control::CreateClassWindow(u"qxvml", [this](HWND, UINT, WPARAM, LPARAM) {
      ++requests;
      return LRESULT{0};
    });
  }
  ~AgentWindow() { winplat::control::DestroyClassWindow(window); }
  HWND window = nullptr;
  int requests = 0;
};

// Adds a registered provider to the context fixture for the length of each test.
class UIContextUpdateNowTest : public UIContextTest {
 protected:
  void SetUp() override {
    UIContextTest::SetUp();
    ASSERT_EQ(GetProviderRegistry().Register(&provider_, GVMLProvider::kRegisteredName), 0);
  }
  void TearDown() override {
    // The registry was given the address of a member of this fixture, so the entry has to go
    // before the fixture is destroyed.
    GetProviderRegistry().Unregister(GVMLProvider::kRegisteredName);
    UIContextTest::TearDown();
  }
  DWORD PrinterData(const std::u16string& name) {
    // The fallback 0xFFFFFFFF stands for a value that was never written, which lets a test tell it
    // from a stored 0.
    return GetOSFactory()->GetPrinterDataDword(env, name, 0xFFFFFFFF);
  }

  GVMLProvider provider_;
};

TEST_F(UIContextUpdateNowTest, TheAgentLineKeepsEachNameOneArgumentAndStartsHidden) {
  printerName = u"a\"b\\";
  // The assignment may have moved the string's buffer, so the pointer in data is taken again.
  data.printerName = printerName.data();
  AgentWindow agent;
  // Programs are counted from here because the list may already hold earlier starts. Exactly one
  // more is expected.
  const size_t started = winplat::control::ProgramsStarted().size();
  context->UpdateNow();
  const auto programs = winplat::control::ProgramsStarted();
  ASSERT_EQ(programs.size(), started + 1);
  const auto& program = programs.back();
  const std::string folder = winplat::Utf16ToUtf8(GetOSFactory()->GetDriverDirectory());
  EXPECT_EQ(program.arguments,
            (std::vector<std::string>{folder + "\\cfgagent.exe", "/G", "/P", "a\"b\\", "/D", "LPT1:"}))
      << program.commandLine;
  EXPECT_EQ(program.show, 0u) << "SW_HIDE";
  // Without the mini-installer setting the agent is asked directly, and the update request stays as the
  // query left it (pending: this agent does not answer).
  EXPECT_GT(agent.requests, 0);
  EXPECT_EQ(PrinterData(u"TestMiniInstallerStarted"), 0xFFFFFFFFu);
  EXPECT_EQ(PrinterData(u"QxrdbUpdateRequest"), 1u) << "left alone";
  EXPECT_TRUE(context->IsModified());
}

// Bars automatic configuration in the printer's settings and makes sure the document has an
// automatic configuration value, then runs the same update as the test above. This time the
// request ends at 0 and not at 1.
TEST_F(UIContextUpdateNowTest, AModelThatAsksForTheMiniInstallerGetsTheUpdateRequestAroundTheQuery) {
  GObject* configuration = env->GetPrinterSettings();
  configuration->AddChild(new GValueAttribute(1, attrid::kAutoConfigBarred));
  // The printer model may already bring this composite or the value inside it, so each is added
  // only when absent, which avoids a duplicate id.
  if (configuration->FindById(attrid::kPrintingDocument) == nullptr)
    configuration->AddChild(new GAttributeComposite(attrid::kPrintingDocument));
  // The cast gives null for an object of another kind, and the assertion stops the test before it
  // is used.
  auto* document = dynamic_cast<GAttributeComposite*>(configuration->FindById(attrid::kPrintingDocument));
  ASSERT_NE(document, nullptr);
  if (document->FindById(attrid::kAutoConfiguration) == nullptr)
    document->AddChild(new GValueAttribute(1, attrid::kAutoConfiguration));
  AgentWindow agent;
  context->UpdateNow();
  // The mini installer loads only while the update is requested; the agent is asked only when it loaded.
  EXPECT_GT(agent.requests, 0);
  EXPECT_EQ(PrinterData(u"QxrdbUpdateRequest"), 0u) << "set back after the query, which left it pending";
}

}  // namespace
}  // namespace drvtest
