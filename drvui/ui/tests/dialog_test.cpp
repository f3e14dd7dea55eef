// The dialog layer: routing and what runs after a routed message, property pages, modal dialogs with and
// without an undo scope, the timed dialogs, the name dialog, context help, and the stored-job notice.
#include <gtest/gtest.h>

#include <algorithm>

#include "dcrecorder.h"
#include "evtenv.h"
#include "fakectl.h"
#include "ui/dialog.h"
#include "core/strconv.h"
#include "ui/feature.h"
#include "ui/resmod.h"
#include "ui/stddlg.h"
#include "ui/wrapper.h"
#include "uitestctx.h"
#include "winplat/control.h"
#include "winplat/dialogcontrol.h"
#include "winplat/sysinfo.h"
#include "winplat/user.h"

namespace drvtest {

// A check box bound to a value setting. It notes its messages and its refreshes (with their force), and
// answers `answer` to a click after `during` ran.
class CheckWrapper : public GWrapper {
 public:
  // The feature is built here and its concrete type is fixed, which is what lets Setting()
  // downcast it without a check.
  CheckWrapper(GUIContext* context, int32_t setting, std::vector<GControlEntry> controls)
      : GWrapper(std::make_unique<GSettingFeature>(context, setting), controls) {}
  // Setting to control: any value other than 0 shows as a tick. The force flag changes nothing in
  // what is drawn; it is only noted, so that tests can tell a forced refresh from a plain one.
  void UpdateControls(bool force) override {
    refreshes.push_back(force);
    CheckDlgButton(GetDialog(), GetControlId(0), Setting()->GetValue() != 0 ? BST_CHECKED : BST_UNCHECKED);
  }
  // Control to setting: the box's state is read back as it is, so the box must already show its
  // new state when the command arrives. An auto check box sees to that itself on a click; a test
  // that calls the dialog procedure directly has to set it first.
  void OnCommand() override {
    Setting()->SetValue(IsDlgButtonChecked(GetDialog(), GetControlId(0)) == BST_CHECKED ? 1 : 0);
  }
  void InitControls() override { SetState(uistate::kShown); }
  // Every message is noted before it is handled, so even those passed on to the base class leave a
  // trace. For a command the setting is written first, then `during` runs, and `answer` is
  // returned whether or not the setting really changed.
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back(message);
    if (message != WM_COMMAND) return GWrapper::OnMessage(message, wParam, lParam);
    OnCommand();
    if (during) during();
    return answer;
  }
  GSettingFeature* Setting() const { return static_cast<GSettingFeature*>(GetFeature()); }

  // One entry for each refresh, in order; tests clear it to drop the refreshes of the set-up
  // before they count.
  std::vector<bool> refreshes;
  std::vector<UINT> messages;
  // What a command reports to the dialog: 1 for a change, 0 for none.
  int16_t answer = 1;
  std::function<void()> during;
};

// Runs the dialogs on a small test resource library with templates such as 100, 101 and 102
// instead of the product's own resources; a test that needs the product's templates switches back
// to them itself.
class DialogTest : public UIContextTest {
 protected:
  void SetUp() override {
    UIContextTest::SetUp();
    testResources_ = LoadLibraryW(Wide(DRVUIUI_TEST_RESOURCE_FILE).c_str());
    ASSERT_NE(testResources_, nullptr);
    uihelp::SetResourceInstance(testResources_);
  }
  void TearDown() override {
    // The resource instance is cleared before the library goes, so that no stale module handle
    // stays behind. The null check matters because TearDown also runs when the assertion in SetUp
    // has failed.
    uihelp::SetResourceInstance(nullptr);
    if (testResources_ != nullptr) FreeLibrary(testResources_);
    UIContextTest::TearDown();
  }

  // The dialog takes the wrapper over; the pointer returned is only borrowed and must not be used
  // once the dialog is gone. It is fetched before the move, which leaves the unique_ptr empty.
  CheckWrapper* AddCheck(GDialog& dialog, int32_t setting, std::vector<GControlEntry> controls) {
    auto wrapper = std::make_unique<CheckWrapper>(context.get(), setting, std::move(controls));
    CheckWrapper* kept = wrapper.get();
    dialog.AddWrapper(std::move(wrapper));
    return kept;
  }
  // A rule that notes whether each pass ran over all rules.
  TestRule* NotingRule(std::vector<bool>& fullPasses) {
    // The rule holds a reference to the vector, so the vector must outlive the last pass of the
    // rules that a test triggers.
    return AddRule([&fullPasses](TestRule&, const std::vector<int32_t>&, bool full) { fullPasses.push_back(full); });
  }
  // The control id goes into the low word and the code into the high word; BN_CLICKED is 0, so
  // Clicked(201) is simply 201.
  static WPARAM Clicked(int id) { return MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED); }

  HMODULE testResources_ = nullptr;
};

// ---- what runs after a routed message ------------------------------------------------------------------------

TEST_F(DialogTest, TheWrappersAnswerAndTheModifiedFlagDecideHowTheRulesRunAndTheRefresh) {
  FakeDialog fake;
  // BS_AUTOCHECKBOX gives the window a check state that BM_SETCHECK can set and IsDlgButtonChecked
  // can read back; a push button has none.
  CreateWindowExW(0, u"Button", u"Collate", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 10, 100, 12, fake.Window(),
                  reinterpret_cast<HMENU>(static_cast<intptr_t>(201)), nullptr, nullptr);
  GDialog dialog(100, context.get(), false, uidialog::kNoHelp);
  CheckWrapper* check = AddCheck(dialog, attrid::kCollate, {{201, -1}});
  dialog.SetHwnd(fake.Window());
  dialog.AttachWrappers();
  std::vector<bool> fullPasses;
  NotingRule(fullPasses);
  HWND box = GetDlgItem(fake.Window(), 201);

  struct Case {
    const char* what;
    int16_t answer;
    bool setsModified;
    std::vector<bool> passes;  // the resolver's passes, by their full flag
    std::vector<bool> refreshes;
  };
  // The flag outranks the answer. In the first row an answer of 1 with the flag clear gives one
  // partial pass and one plain refresh; in the last row the same 1 with the flag set gives a full
  // pass and a forced refresh. Only a 0 with the flag clear leaves both lists empty.
  const Case cases[] = {
      {"a change: only the rules of the changed ids, no force", 1, false, {false}, {false}},
      {"nothing changed, flag clear: nothing runs", 0, false, {}, {}},
      {"nothing changed, but an action set the flag: everything, forced", 0, true, {true}, {true}},
      {"a change after an action that set the flag: everything, forced", 1, true, {true}, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one dialog and one rule, so the notes of the case before must go first.
    fullPasses.clear();
    check->refreshes.clear();
    check->answer = c.answer;
    // This runs while the message is still being handled, so the flag goes up inside the open
    // change scope and before the wrapper answers.
    check->during = [&] { if (c.setsModified) context->SetModified(true); };
    // No real click takes place, so the box is flipped by hand, to the opposite of the setting.
    // The wrapper therefore writes a new value in every case, also where it answers 0: what the
    // dialog goes by is the answer, not the value.
    SendMessageW(box, BM_SETCHECK, Value(attrid::kCollate) != 0 ? BST_UNCHECKED : BST_CHECKED, 0);
    // The wrapper's answer is not handed on: the procedure returns 0 even where the wrapper said
    // 1.
    EXPECT_EQ(dialog.DialogProc(WM_COMMAND, Clicked(201), reinterpret_cast<LPARAM>(box)), 0);
    EXPECT_EQ(fullPasses, c.passes);
    EXPECT_EQ(check->refreshes, c.refreshes);
    EXPECT_EQ(context->GetNesting(), 0) << "the scope is closed";
    EXPECT_FALSE(context->IsModified()) << "and the flag cleared";
  }
}

TEST_F(DialogTest, APageThatBecomesActiveResolvesEveryRuleAndRefreshesWithForce) {
  FakeDialog fake;
  fake.Add(201, u"Button");
  fake.Add(202, u"Button");
  GDialog dialog(100, context.get(), false, uidialog::kNoHelp);
  CheckWrapper* first = AddCheck(dialog, attrid::kCollate, {{201, -1}});
  CheckWrapper* second = AddCheck(dialog, attrid::kCopies, {{202, -1}});
  dialog.SetHwnd(fake.Window());
  dialog.AttachWrappers();
  std::vector<bool> fullPasses;
  NotingRule(fullPasses);
  // Attaching may have refreshed the wrappers already; only the refreshes of the activations below
  // are to count.
  first->refreshes.clear();
  second->refreshes.clear();
  NMHDR header{fake.Window(), 0, PSN_SETACTIVE};
  // The page is activated twice to show that the full pass and the forced refresh belong to each
  // activation and not just to the first.
  for (int i = 0; i < 2; ++i) dialog.DialogProc(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  EXPECT_EQ(fullPasses, (std::vector<bool>{true, true}));
  EXPECT_EQ(first->refreshes, (std::vector<bool>{true, true}));
  EXPECT_EQ(second->refreshes, (std::vector<bool>{true, true}));
  // Leaving the page asks every wrapper, in one change scope.
  header.code = PSN_KILLACTIVE;
  dialog.DialogProc(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  // The header's control id is 0, which neither wrapper owns, so both having the message last
  // shows that it was handed round and not routed by control.
  EXPECT_EQ(first->messages.back(), static_cast<UINT>(WM_NOTIFY));
  EXPECT_EQ(second->messages.back(), static_cast<UINT>(WM_NOTIFY));
  EXPECT_EQ(context->GetNesting(), 0);
}

TEST_F(DialogTest, AMessageForAWindowNoWrapperOwnsStillOpensAndClosesAScope) {
  FakeDialog fake;
  fake.Add(203, u"Static");
  GDialog dialog(100, context.get(), false, uidialog::kNoHelp);
  dialog.SetHwnd(fake.Window());
  std::vector<bool> fullPasses;
  NotingRule(fullPasses);
  // Nobody is there to report a change, so the rules stay idle, yet the scope that was opened must
  // still be closed, or the nesting would grow with each such message.
  EXPECT_EQ(dialog.RouteToControl(203, WM_COMMAND, Clicked(203), 0), 0);
  EXPECT_TRUE(fullPasses.empty());
  EXPECT_EQ(context->GetNesting(), 0);
}

TEST_F(DialogTest, PointerScrollAndKeyMessagesReachTheWrapperTheyConcern) {
  FakeDialog fake;
  CreateWindowExW(0, u"Button", u"Collate", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 10, 100, 12, fake.Window(),
                  reinterpret_cast<HMENU>(static_cast<intptr_t>(201)), nullptr, nullptr);
  GDialog dialog(100, context.get(), false, uidialog::kNoHelp);
  CheckWrapper* check = AddCheck(dialog, attrid::kCollate, {{201, -1}});
  dialog.SetHwnd(fake.Window());
  dialog.AttachWrappers();
  HWND box = GetDlgItem(fake.Window(), 201);
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    INT_PTR answer;
    bool reached;
  };
  // The window concerned is found differently for each message. A click carries a point: the box
  // covers x 10 to 109 and y 10 to 21, so (20, 15) hits it and (300, 200) does not. WM_SETCURSOR
  // names the window in wParam and WM_HSCROLL in lParam. The key message names none here and
  // reaches the wrapper all the same.
  const Case cases[] = {
      {"a click on the box", WM_LBUTTONDOWN, 0, MAKELPARAM(20, 15), 0, true},
      {"a click beside it", WM_LBUTTONDOWN, 0, MAKELPARAM(300, 200), 0, false},
      {"the pointer over the box", WM_SETCURSOR, reinterpret_cast<WPARAM>(box), 0, 0, true},
      {"a scroll message from it", WM_HSCROLL, 0, reinterpret_cast<LPARAM>(box), 0, true},
      {"a list's key: everyone, default action", WM_VKEYTOITEM, 0, 0, -2, true},
      {"a message the dialog leaves alone", WM_CTLCOLORSTATIC, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    check->messages.clear();
    EXPECT_EQ(dialog.DialogProc(c.message, c.wParam, c.lParam), c.answer);
    // The check for an empty list comes first because back() must not be called on an empty
    // vector.
    EXPECT_EQ(!check->messages.empty() && check->messages.back() == c.message, c.reached);
    EXPECT_EQ(context->GetNesting(), 0);
  }
}

// ---- property pages -----------------------------------------------------------------------------------------

TEST_F(DialogTest, APageFillsItsRecordAndItsProcedureFindsItThroughTheHostRecord) {
  // The way from a window to its page: the window's user data holds the PROPSHEETPAGEW, whose
  // lParam points to this host record, whose page member the page's constructor fills in. Both
  // records must therefore outlive the window.
  GUIPageRecord host{};
  host.size = sizeof host;
  PROPSHEETPAGEW record{};
  record.dwSize = sizeof record;
  record.dwFlags = PSP_USECALLBACK;
  record.lParam = reinterpret_cast<LPARAM>(&host);
  // Messages before the page exists find nothing.
  EXPECT_EQ(PropertyPageProc(reinterpret_cast<HWND>(1), WM_COMMAND, 0, 0), 0);

  auto page = std::make_unique<GPropertyPage>(&record, testResources_, 100, context.get(), true, 200);
  // PSP_USECALLBACK, set above, is gone: the constructor replaces the flags instead of adding to
  // them.
  EXPECT_EQ(record.dwFlags, PSP_RTLREADING | PSP_HASHELP);
  EXPECT_EQ(record.hInstance, testResources_);
  EXPECT_EQ(record.pszTemplate, MAKEINTRESOURCEW(100));
  EXPECT_EQ(record.pfnDlgProc, &PropertyPageProc);
  EXPECT_EQ(host.page, page.get());
  CheckWrapper* check = AddCheck(*page, attrid::kCollate, {{201, 102}});
  // The table is made from the wrappers' control entries, so it has to be built after they are
  // added. The entry {201, 102} becomes one pair, and the pair 0, 0 ends the table.
  page->BuildHelpIdTable();
  EXPECT_EQ(page->GetHelpTable(), (std::vector<DWORD>{201, 102, 0, 0}));

  std::vector<bool> fullPasses;
  NotingRule(fullPasses);
  // The page record is passed as the creation parameter, as a property sheet does it.
  // WM_INITDIALOG is handled before the call returns, so the page has its window and the rules
  // have run by the next line; that is why the noting rule was added first.
  HWND window = CreateDialogParamW(testResources_, MAKEINTRESOURCEW(100), nullptr, PropertyPageProc,
                                   reinterpret_cast<LPARAM>(&record));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(page->GetHwnd(), window);
  EXPECT_EQ(GetWindowLongPtrW(window, DWLP_USER), reinterpret_cast<LONG_PTR>(&record));
  EXPECT_EQ(fullPasses, (std::vector<bool>{true, true})) << "the dialog's own, then the page's first message";
  ASSERT_FALSE(check->refreshes.empty());
  // A click reaches the wrapper through the page's procedure.
  SendMessageW(GetDlgItem(window, 201), BM_CLICK, 0, 0);
  // BM_CLICK toggles the box and sends BN_CLICKED to the dialog, so the wrapper finds the box
  // ticked and writes 1.
  EXPECT_EQ(Value(attrid::kCollate), 1);
  DestroyWindow(window);
  EXPECT_EQ(GetWindowLongPtrW(window, DWLP_USER), 0);
}

// ---- modal dialogs ------------------------------------------------------------------------------------------

TEST_F(DialogTest, CancelInAnUndoScopeRestoresWhatTheDialogAndTheRulesChanged) {
  // A rule answers a collate change with five copies.
  AddRule([](TestRule& rule, const std::vector<int32_t>& changed, bool) {
    // Without this test the rule would set five copies in every pass, and the copies would no
    // longer show that the collate change had caused them.
    if (std::find(changed.begin(), changed.end(), attrid::kCollate) != changed.end())
      rule.GetContext()->GetSettingsView().SetValue(attrid::kCopies, 5);
  });
  struct Case {
    bool useScope;
    const char16_t* button;
    INT_PTR result;
    int16_t collate;
    int16_t copies;
  };
  // Each case starts from collate 0 and copies 1; pressing Extra makes that 1 and, through the
  // rule, 5. Cancel with the undo scope goes back to 0 and 1. Without the scope the 1 and 5 stay,
  // although the result is IDCANCEL all the same.
  const Case cases[] = {
      {true, u"Cancel", IDCANCEL, 0, 1},
      {true, u"OK", IDOK, 1, 5},
      {false, u"Cancel", IDCANCEL, 1, 5},
  };
  FakeDialog owner;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scope " << c.useScope << ", " << (c.result == IDOK ? "OK" : "Cancel"));
    // The context is shared by the cases, and the one before may have left 1 and 5 behind.
    Set(attrid::kCollate, 0);
    Set(attrid::kCopies, 1);
    GModalDialog details(101, context.get(), false, uidialog::kNoHelp);
    CheckWrapper* extra = AddCheck(details, attrid::kCollate, {{210, -1}});
    // The page's click that opens the dialog is a change scope of its own.
    context->BeginChange(owner.Window());
    // DoModal does not return until the dialog has ended, so the presses must be queued before it
    // is called; they run in this order.
    winplat::control::QueueDialogActions(101, {winplat::control::Action::Press(u"Extra"),
                                               winplat::control::Action::Press(c.button)});
    EXPECT_EQ(details.DoModal(owner.Window(), c.useScope), c.result);
    EXPECT_EQ(context->GetNesting(), 1) << "the caller's scope is open again";
    EXPECT_EQ(context->GetActiveWindow(), owner.Window());
    // The flag is up in all three cases, also after an undone Cancel. A page that routed the
    // opening click would thus take the full pass and the forced refresh of the first test.
    EXPECT_TRUE(context->IsModified());
    winplat::control::WindowView view;
    ASSERT_TRUE(winplat::control::ViewWindow(owner.Window(), view));
    EXPECT_TRUE(view.enabled) << "the owner takes input again";
    // The values are compared only after the caller's scope is closed, so anything its end does to
    // them is covered too.
    context->EndChange();
    EXPECT_EQ(Value(attrid::kCollate), c.collate);
    EXPECT_EQ(Value(attrid::kCopies), c.copies);
    EXPECT_FALSE(extra->messages.empty()) << "OK and Cancel have no wrapper here; the click on Extra has";
  }
}

TEST_F(DialogTest, ATimedDialogIsSkippedWhileItsShowFlagIsZeroAndClosesItselfAfterItsTimeOut) {
  // With the clock set, time moves only through AdvanceClock, so the time-out can be tested to the
  // millisecond. The real clock is put back at the end for the tests that follow.
  winplat::control::SetClock(1'700'000'000'000);
  context->AddUIState(std::make_unique<GValueAttribute>(0, kStateA));
  GTimedModalDialog reminder(102, context.get(), 3, kStateA, false, uidialog::kNoHelp);
  winplat::control::QueueDialogActions(102, {winplat::control::Action::Press(u"OK")});
  // A skipped dialog answers IDOK, so the caller goes on as if the user had agreed. One dialog is
  // still on record: it is created and then ends itself, rather than not being made at all.
  EXPECT_EQ(reminder.DoModal(nullptr, false), IDOK);
  ASSERT_EQ(winplat::control::Dialogs().size(), 1u);
  EXPECT_FALSE(winplat::control::Dialogs().back().endedByPlatform) << "it ended before its actions ran";

  Set(kStateA, 1);
  struct Case {
    int64_t advance;
    INT_PTR result;
    bool timedOut;
  };
  // The time-out of 3 is in seconds. After 2999 ms the dialog is still open and, with no actions
  // left, the platform ends it with IDCANCEL; at exactly 3000 ms it closes itself with IDOK, so
  // the limit itself counts as expired.
  for (const Case c : {Case{2999, IDCANCEL, false}, Case{3000, IDOK, true}}) {
    SCOPED_TRACE(c.advance);
    winplat::control::QueueDialogActions(
        102, {winplat::control::Action::Run([&](HWND) { winplat::control::AdvanceClock(c.advance); })});
    EXPECT_EQ(reminder.DoModal(nullptr, false), c.result);
    EXPECT_EQ(winplat::control::Dialogs().back().endedByPlatform, !c.timedOut);
  }
  EXPECT_EQ(Value(kStateA), 1) << "nobody ticked the box";
  winplat::control::QueueDialogActions(102, {winplat::control::Action::Press(u"Don't show this message again."),
                                             winplat::control::Action::Press(u"OK")});
  EXPECT_EQ(reminder.DoModal(nullptr, false), IDOK);
  // The ticked box is stored as 0 in the show flag, the same value that made the first DoModal
  // above skip the dialog.
  EXPECT_EQ(Value(kStateA), 0);
  winplat::control::UseRealClock();
}

TEST_F(DialogTest, TheNoticeBoxTimesNothingButAsksNotToBeShownAgain) {
  winplat::control::SetClock(1'700'000'000'000);
  GTimedDialog notice(stddlg::kNoticeDialog, stddlg::kNoticePeriod, u"Front Desk", u"LPT1:", u"pat", u"QUARTER",
                      u"Room 12");
  notice.SetHelpFile("t5150.hlp");
  winplat::control::QueueDialogActions(
      stddlg::kNoticeDialog,
      {winplat::control::Action::Run([](HWND) { winplat::control::AdvanceClock(1000); }),
       winplat::control::Action::Press(u"Help"),
       winplat::control::Action::Press(u"Don't show this message again."), winplat::control::Action::Press(u"OK")});
  // This dialog is given the path of its resource library and loads it for the call, independently
  // of the resource instance set in SetUp; the module count below checks that it lets go of it
  // again.
  EXPECT_EQ(notice.DoModal(nullptr, Wide(DRVUI_RESOURCE_FILE)), IDOK);
  EXPECT_EQ(notice.GetShowAgain(), 0);
  const auto help = winplat::control::HelpRequests();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].file, "t5150.hlp");
  EXPECT_EQ(help[0].command, HELP_CONTEXT);
  EXPECT_EQ(help[0].data, stddlg::kNoticeHelpContext);
  EXPECT_EQ(GetResourceModuleCount(), 0) << "the module was released";
  // A module that does not load shows nothing.
  GTimedDialog lost(stddlg::kNoticeDialog, stddlg::kNoticePeriod, u"", u"", u"", u"", u"");
  EXPECT_EQ(lost.DoModal(nullptr, u"/nowhere/t5150res.dll"), -1);
  // The dialog never came up, so nobody can have ticked the box: a failed start must not pass for
  // a wish to see no more notices.
  EXPECT_EQ(lost.GetShowAgain(), 1);
  winplat::control::UseRealClock();
}

// Handles nothing, so the window is created without the notice's code, and the test can set the
// heading's font before it calls the notice's procedure itself.
INT_PTR IdleProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST_F(DialogTest, TheNoticeTextsGoToTheirControlsAndTheRichLinesAreBold) {
  // The template's heading font (the platform's dialogs give their controls none) is set before the
  // notice's procedure sees WM_INITDIALOG.
  HWND window = CreateDialogParamW(resources_, MAKEINTRESOURCEW(stddlg::kNoticeDialog), nullptr, IdleProc, 0);
  ASSERT_NE(window, nullptr);
  HFONT regular = CreateFontW(-11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
  SendDlgItemMessageW(window, stddlg::kNoticeHeading, WM_SETFONT, reinterpret_cast<WPARAM>(regular), 0);
  {
    GTimedDialog notice(stddlg::kNoticeDialog, stddlg::kNoticePeriod, u"Front Desk", u"LPT1:", u"pat", u"QUARTER",
                        u"Room 12");
    EXPECT_EQ(notice.DialogProc(window, WM_INITDIALOG, 0, 0), 1);
    const std::pair<int, const char16_t*> texts[] = {
        {stddlg::kNoticeHeading, u"Front Desk"}, {stddlg::kNoticeText2, u"LPT1:"}, {stddlg::kNoticeText3, u"pat"},
        {stddlg::kNoticeText4, u"QUARTER"},      {stddlg::kNoticeText5, u"Room 12"}};
    for (const auto& [id, text] : texts) {
      winplat::control::WindowView view;
      ASSERT_TRUE(winplat::control::ViewWindow(GetDlgItem(window, id), view));
      EXPECT_EQ(view.text, text) << id;
    }
    for (int id : {stddlg::kNoticeText3, stddlg::kNoticeText4, stddlg::kNoticeNote}) {
      // GetObjectW gives 0 for a null handle, so the assertion below also catches a control that
      // was given no font.
      auto font = reinterpret_cast<HFONT>(SendDlgItemMessageW(window, id, WM_GETFONT, 0, 0));
      LOGFONTW logFont{};
      ASSERT_GT(GetObjectW(font, sizeof logFont, &logFont), 0) << id;
      // The weight must replace the heading's 400. Combining the two bit by bit would give 956,
      // which is neither.
      EXPECT_EQ(logFont.lfWeight, 700) << "bold, not 400 | 700";
      EXPECT_EQ(logFont.lfQuality, PROOF_QUALITY);
      winplat::control::WindowView view;
      ASSERT_TRUE(winplat::control::ViewWindow(GetDlgItem(window, id), view));
      EXPECT_EQ(view.background, GetSysColor(COLOR_BTNFACE));
    }
    // The window goes first, while the notice still exists; the heading's font is deleted last,
    // when no control uses it any more.
    DestroyWindow(window);
  }
  DeleteObject(regular);
}

TEST_F(DialogTest, TheNameDialogKeepsOKDisabledForABlankName) {
  // The name dialog's template is in the product's resources, so they take the place of the test
  // library here; TearDown clears the instance either way.
  uihelp::SetResourceInstance(resources_);
  std::vector<bool> okEnabled;
  const auto noteOk = winplat::control::Action::Run([&](HWND dialog) {
    winplat::control::WindowView view;
    winplat::control::ViewWindow(GetDlgItem(dialog, IDOK), view);
    okEnabled.push_back(view.enabled);
  });
  using winplat::control::Action;
  // OK is looked at four times: before any edit (disabled), after spaces and a tab (disabled),
  // after " Mine " (enabled, since it has characters that are not blank) and after the edit is
  // emptied again (disabled).
  winplat::control::QueueDialogActions(stddlg::kNameDialog, {noteOk, Action::Set(u"11514", u"   \t "), noteOk,
                                                             Action::Set(u"11514", u" Mine "), noteOk,
                                                             Action::Set(u"11514", u""), noteOk,
                                                             Action::Set(u"11514", u"Mine"), Action::Press(u"OK")});
  GGetStringDialog name(nullptr, 0, 12);
  EXPECT_EQ(name.DoModal(), IDOK);
  EXPECT_EQ(okEnabled, (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(name.GetText(), u"Mine");
  EXPECT_EQ(winplat::control::Dialogs().back().caption, u"Print Task Quick Sets");

  // OK cannot be pressed for blanks.
  winplat::control::QueueDialogActions(stddlg::kNameDialog, {Action::Set(u"11514", u"  "), Action::Press(u"OK")});
  GGetStringDialog blank(nullptr, 0, 0);
  // The press on the disabled OK fails, so the platform notes the failure and ends the dialog
  // itself, which counts as a cancel.
  EXPECT_EQ(blank.DoModal(), IDCANCEL);
  EXPECT_NE(winplat::control::Dialogs().back().failure, "");
  // Being ended by the platform is not the same as pressing Cancel: the typed blanks are not taken
  // over here, while the Cancel below does keep them.
  EXPECT_EQ(blank.GetText(), u"");
  // Cancel keeps a text that was typed; an empty edit leaves the text as it was.
  winplat::control::QueueDialogActions(stddlg::kNameDialog, {Action::Set(u"11514", u"  "), Action::Press(u"Cancel")});
  EXPECT_EQ(blank.DoModal(), IDCANCEL);
  EXPECT_EQ(blank.GetText(), u"  ");
  winplat::control::QueueDialogActions(stddlg::kNameDialog, {Action::Press(u"Cancel")});
  EXPECT_EQ(blank.DoModal(), IDCANCEL);
  EXPECT_EQ(blank.GetText(), u"  ");
}

// ---- context help -------------------------------------------------------------------------------------------

TEST_F(DialogTest, F1AndARightClickShowTheHelpTableAndTheHelpButtonTheDialogsHelp) {
  GModalDialog page(100, context.get(), true, 200);
  AddCheck(page, attrid::kCopies, {{200, 101}});
  AddCheck(page, attrid::kCollate, {{201, 102}, {202, -1}});
  page.BuildHelpIdTable();
  using winplat::control::Action;
  const auto f1 = Action::Run([](HWND dialog) {
    // Control 203 belongs to neither wrapper, yet F1 on it must bring up the same full table as
    // the right click on 201.
    HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, 203, GetDlgItem(dialog, 203), 0, {5, 5}};
    SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  });
  const auto rightClick = Action::Run([](HWND dialog) {
    SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(dialog, 201)), MAKELPARAM(20, 30));
  });
  winplat::control::QueueDialogActions(100, {f1, rightClick, Action::Press(u"Help")});
  page.DoModal(nullptr, false);
  const auto help = winplat::control::HelpRequests();
  ASSERT_EQ(help.size(), 3u);
  const std::string file = WideToNarrow(context->GetHelpFilePath());
  // The pairs follow the order in which the wrappers and their entries were added. Control 202 has
  // no help of its own and keeps its -1, which is 0xFFFFFFFF as a DWORD.
  const std::vector<DWORD> table{200, 101, 201, 102, 202, static_cast<DWORD>(-1)};
  EXPECT_EQ(help[0].command, HELP_WM_HELP);
  EXPECT_EQ(help[0].ids, table) << "the table, whatever the window";
  EXPECT_EQ(help[1].command, HELP_CONTEXTMENU);
  EXPECT_EQ(help[1].ids, table);
  EXPECT_EQ(help[2].command, HELP_CONTEXT);
  EXPECT_EQ(help[2].data, 200u);
  for (const auto& request : help) EXPECT_EQ(request.file, file);
}

TEST_F(DialogTest, WithoutATableHelpComesFromTheOwningWrapperOrTheClickGoesToIt) {
  GModalDialog dialog(101, context.get(), false, uidialog::kNoHelp);
  // BuildHelpIdTable is not called for either dialog, so the entry of the wrapper decides. With -1
  // there is no help to show, and the right click is passed to the wrapper as a message.
  CheckWrapper* extra = AddCheck(dialog, attrid::kCollate, {{210, -1}});
  GModalDialog other(101, context.get(), false, uidialog::kNoHelp);
  // The same control with a help id: now just this wrapper's pair, 210 and 350, is shown.
  AddCheck(other, attrid::kCollate, {{210, 350}});
  using winplat::control::Action;
  const auto rightClick = Action::Run([](HWND window) {
    SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(window, 210)), MAKELPARAM(20, 30));
  });
  winplat::control::QueueDialogActions(101, {rightClick});
  dialog.DoModal(nullptr, false);
  EXPECT_TRUE(winplat::control::HelpRequests().empty());
  EXPECT_NE(std::find(extra->messages.begin(), extra->messages.end(), static_cast<UINT>(WM_CONTEXTMENU)),
            extra->messages.end());
  winplat::control::QueueDialogActions(101, {rightClick});
  other.DoModal(nullptr, false);
  const auto help = winplat::control::HelpRequests();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].ids, (std::vector<DWORD>{210, 350}));
}

// ---- the stored-job notice of a print job -------------------------------------------------------------------

using NoticeEventTest = EventTest;

TEST_F(NoticeEventTest, AStoredJobShowsTheNoticeDialogWithItsFiveTextsAndNoMessageBox) {
  ScopedRecorder scope;
  // The notice is a static setting that outlives the environment, so it is set back to null once
  // the jobs are done; otherwise later tests that print would get it too.
  GPrinterEnvironmentUI::SetJobStorageNotice(&GTimedJobStorageNotice::Instance());
  winplat::control::QueueUuid(GUID{0x0a0b0c0d, 0x1122, 0x3344, {0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc}});
  EventEnvironment& env = Environment();
  GetOSFactory()->SetPrinterDataString(&env, u"PrinterUUID", u"0a0b0c0d-1122-3344-5566-778899aabbcc");
  {
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    // The first call only asks for the size. The buffer is made of 64-bit words so that the
    // structure's pointers are aligned, and the size is rounded up: 9 bytes would take two words.
    std::vector<uint64_t> storage((needed + 7) / 8);
    ASSERT_TRUE(GetPrinterW(printer_, 2, reinterpret_cast<BYTE*>(storage.data()), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(storage.data());
    std::u16string location = u"Room 12";
    // The structure now points to a local string, and its other strings point into the buffer, so
    // both must live until SetPrinterW has returned.
    info->pLocation = location.data();
    ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<BYTE*>(info), 0));
  }
  GObject* printing = env.GetOrCreateJobSettings()->FindById(attrid::kPrinting);
  ASSERT_NE(printing, nullptr);
  // The two retention values make this a stored job that goes by its job name.
  SetValue(printing, attrid::kRetentionMode, 1);
  SetValue(printing, attrid::kRetentionUseJobName, 1);
  printing->AddChild(new GStringAttribute("QUARTER", attrid::kJobName));
  printing->AddChild(new GStringAttribute("pat", attrid::kJobUserName));
  // Actions are queued for one dialog only, although two jobs follow; the count of dialogs below
  // shows that the second job put up none.
  winplat::control::QueueDialogActions(stddlg::kNoticeDialog,
                                       {winplat::control::Action::Press(u"Don't show this message again."),
                                        winplat::control::Action::Press(u"OK")});
  const auto job = [&] {
    // The document is called Report while the job name in the settings is QUARTER, so finding
    // QUARTER in the dialog shows which of the two the notice uses.
    DOCINFOW info{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
    env.DocumentEvent(printer_, EventDc(), DOCUMENTEVENT_STARTDOC, sizeof(DOCINFOW*), &info, 0, nullptr);
    env.DocumentEvent(printer_, EventDc(), DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr);
    env.DocumentEvent(printer_, EventDc(), DOCUMENTEVENT_ENDDOC, 0, nullptr, 0, nullptr);
    env.DocumentEvent(printer_, EventDc(), DOCUMENTEVENT_ENDDOCPOST, 0, nullptr, 0, nullptr);
  };
  job();
  // The user asked not to see it again: the next job of this user and printer shows none.
  job();
  GPrinterEnvironmentUI::SetJobStorageNotice(nullptr);

  const auto dialogs = winplat::control::Dialogs();
  for (const auto& box : winplat::control::MessageBoxes()) ADD_FAILURE() << "a message box: " << WideToNarrow(box.text);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].templateId, stddlg::kNoticeDialog);
  EXPECT_EQ(dialogs[0].result, IDOK);
  // "pat" and "QUARTER" come from the job settings and "Room 12" from the printer's location
  // written above. The description is searched as a whole, so this does not check which control
  // shows which text.
  for (const char* text : {"Trevan 5150", "LPT1:", "pat", "QUARTER", "Room 12"})
    EXPECT_NE(dialogs[0].description.find(text), std::string::npos) << text << " in\n" << dialogs[0].description;
}

}  // namespace drvtest
