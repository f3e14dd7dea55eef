// Dialogs from the templates of a resource file: a dialog whose procedure does real work, run modally by
// a plan of actions as a person would, nested dialogs and message boxes, what Describe shows, and the
// answer rule of SendMessageW on dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform_fixture.h"
#include "winplat/commctrl.h"
#include "winplat/control.h"
#include "winplat/dialogcontrol.h"
#include "winplat/errors.h"
#include "winplat/modules.h"
#include "winplat/resources.h"
#include "winplat/sync.h"
#include "winplat/sysinfo.h"
#include "winplat/unicode.h"
#include "winplat/user.h"

namespace {

using winplat::control::Action;

// Loads the library that holds the dialog templates before a test and frees it afterwards. The
// templates are asked for by number: 100, 101 and 200 can be shown, while 300 and 999 serve the
// failure test.
class Dialogs : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    module_ = LoadLibraryW(u"testdialogs.dll");
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when the load in SetUp failed its assertion, so the handle may still be
    // null here. The library goes before the base fixture takes its own state down.
    if (module_ != nullptr) FreeLibrary(module_);
    PlatformFixture::TearDown();
  }
  HMODULE module_ = nullptr;
};

// Dialog procedures are plain functions that cannot capture a test's locals, so tests and
// procedures share these globals. A test that shows LimitsProc sets this one first, because the
// More button loads template 101 from it.
HMODULE g_module = nullptr;
// Makes LimitsProc end its dialog with 3 during WM_INITDIALOG. It outlives a test, so whoever sets
// it must clear it again.
bool g_endAtInit = false;
INT_PTR g_moreResult = 0;
int g_messageBoxAnswer = 0;

// OK asks a question first and then ends the dialog with the number in item 20. The answer is only
// recorded and does not change the result: with 42 in the item and IDNO as the answer, the dialog
// still returns 42.
INT_PTR MoreProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
    g_messageBoxAnswer = MessageBoxW(dialog, u"Keep it?", u"More", MB_YESNO);
    EndDialog(dialog, GetDlgItemInt(dialog, 20, nullptr, FALSE));
  }
  return FALSE;
}

// Copies clamped to 1..255 when the edit loses the focus; Apply enabled only while its box is checked;
// OK ends with the copies, More opens dialog 101.
INT_PTR LimitsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      for (const char16_t* paper : {u"Letter", u"A4", u"Legal"})
        SendDlgItemMessageW(dialog, 16, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(paper));
      // A start index of -1 makes the search begin at the first item. Selecting by text matters
      // because the box sorts its items: Letter is added first but ends up last, after A4 and
      // Legal.
      SendDlgItemMessageW(dialog, 16, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Letter"));
      // Three characters still let numbers up to 999 be typed, so this limit does not replace the
      // clamp on EN_KILLFOCUS.
      SendDlgItemMessageW(dialog, 11, EM_LIMITTEXT, 3, 0);
      // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so this
      // is the range 1 to 255.
      SendDlgItemMessageW(dialog, 12, UDM_SETRANGE, 0, MAKELPARAM(255, 1));
      SetDlgItemInt(dialog, 11, 1, FALSE);
      CheckRadioButton(dialog, 17, 18, 17);
      // Ends the dialog before any queued action can run. The procedure still returns normally,
      // and DialogBoxParamW then answers 3.
      if (g_endAtInit) EndDialog(dialog, 3);
      // TRUE leaves it to the dialog manager to set the initial focus.
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 11:
          // Other notifications of the edit are ignored. Clamping on a change instead would
          // rewrite the number while it is still being typed, and SetDlgItemInt itself changes the
          // text.
          if (HIWORD(wParam) == EN_KILLFOCUS) {
            BOOL ok = FALSE;
            const UINT copies = GetDlgItemInt(dialog, 11, &ok, FALSE);
            // An empty or unreadable text leaves ok FALSE and becomes 1, as does 0. A value of 500
            // becomes 255, and 1 to 255 are written back unchanged.
            SetDlgItemInt(dialog, 11, !ok || copies < 1 ? 1 : copies > 255 ? 255 : copies, FALSE);
          }
          return TRUE;
        case 13:
          EnableWindow(GetDlgItem(dialog, 14), IsDlgButtonChecked(dialog, 13) == BST_CHECKED);
          return TRUE;
        case 19:
          // The inner dialog runs its whole life inside this WM_COMMAND, so the outer dialog
          // handles its next action only after the result is stored.
          g_moreResult = DialogBoxParamW(g_module, MAKEINTRESOURCEW(101), dialog, &MoreProc, 0);
          return TRUE;
        case IDOK:
          // Reads the edit without clamping. It relies on the edit having lost the focus, and so
          // having been clamped, before OK is handled.
          EndDialog(dialog, GetDlgItemInt(dialog, 11, nullptr, FALSE));
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

TEST_F(Dialogs, APlanTypesChoosesAndEndsWithTheClampedValue) {
  g_module = module_;
  std::string during;
  // Names are matched to captions without regard to case or ampersands: "Enable Apply" finds
  // "&Enable apply", and the item "a4" finds "A4". Leaving the edit after 500 is entered triggers
  // the clamp, and Run takes its snapshot before OK closes the dialog.
  winplat::control::QueueDialogActions(
      100, {Action::Enter(u"copies", u"500"), Action::Pick(u"Paper", u"a4"), Action::Set(u"Enable Apply", u"1"),
            Action::Press(u"Landscape"), Action::Run([&](HWND dialog) { during = winplat::control::Describe(dialog); }),
            Action::Press(u"OK")});
  // The result is what LimitsProc gave EndDialog: the edit's text after the clamp, 255 rather than
  // 500.
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &LimitsProc, 0), 255);
  const auto records = winplat::control::Dialogs();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].templateId, 100);
  EXPECT_EQ(records[0].caption, u"Limits");
  EXPECT_FALSE(records[0].endedByPlatform);
  EXPECT_EQ(records[0].failure, "");
  // Everything a person sees: the clamped copies, the chosen paper among the sorted items, Apply no
  // longer greyed, the radio group, the focus on the box clicked last.
  EXPECT_EQ(during,
            "dialog \"Limits\"\n"
            "Static 10 \"&Copies:\" [11,11,101,28]\n"
            "Edit 11 \"255\" [105,11,165,31]\n"
            "msctls_updown32 12 \"\" position 255 of 1..255 buddy 11 [165,11,180,31]\n"
            "Button 13 \"&Enable apply\" checked [11,41,161,57]\n"
            "Button 14 \"&Apply\" [165,41,240,63]\n"
            "Static 15 \"Paper:\" [11,73,101,89]\n"
            "ComboBox 16 \"A4\" items *\"A4\", \"Legal\", \"Letter\" [105,73,225,171]\n"
            "Button 17 \"Portrait\" [11,106,101,122]\n"
            "Button 18 \"Landscape\" checked focus [11,122,101,138]\n"
            "Button 19 \"&More...\" [165,106,240,128]\n"
            "Button 1 \"OK\" default [135,163,210,185]\n"
            "Button 2 \"Cancel\" [218,163,293,185]\n");
  // The record describes the dialog at its end, when pressing OK has moved the focus there. The
  // snapshot taken earlier still shows it on Landscape.
  EXPECT_NE(records[0].description.find("Button 1 \"OK\" default focus"), std::string::npos) << records[0].description;
}

TEST_F(Dialogs, ADialogLeftOpenIsCancelledAndAMissingNameFailsThePlan) {
  g_module = module_;
  // No actions: the platform ends the dialog.
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &LimitsProc, 0), IDCANCEL);
  // An item and a control that are not there: the plan stops at the first, naming it.
  winplat::control::QueueDialogActions(100, {Action::Pick(u"Paper", u"A3"), Action::Press(u"OK")});
  // The plan stopped at the pick, so OK was never pressed. Had it been, the result would be the
  // initial 1 copy instead of IDCANCEL.
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &LimitsProc, 0), IDCANCEL);
  winplat::control::QueueDialogActions(100, {Action::Press(u"Duplex")});
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &LimitsProc, 0), IDCANCEL);
  // A dialog that ends itself in WM_INITDIALOG takes its actions with it.
  g_endAtInit = true;
  winplat::control::QueueDialogActions(100, {Action::Press(u"OK")});
  // The answer is the 3 given to EndDialog. The unused action is dropped rather than kept for the
  // next showing, whose own failure below is about "apply".
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &LimitsProc, 0), 3);
  g_endAtInit = false;
  // A greyed button cannot be clicked.
  winplat::control::QueueDialogActions(100, {Action::Press(u"apply")});
  // The box that enables Apply is not checked in this showing, so the press fails and the platform
  // cancels the dialog.
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &LimitsProc, 0), IDCANCEL);
  const auto records = winplat::control::Dialogs();
  ASSERT_EQ(records.size(), 5u);
  // Index 3 is left out because that dialog ended itself in WM_INITDIALOG.
  for (size_t i : {0, 1, 2, 4}) EXPECT_TRUE(records[i].endedByPlatform);
  EXPECT_EQ(records[0].failure, "");
  EXPECT_EQ(records[1].failure, "no item \"A3\" in \"Paper\"");
  EXPECT_EQ(records[2].failure, "no control \"Duplex\" on the dialog \"Limits\"");
  EXPECT_FALSE(records[3].endedByPlatform);
  EXPECT_EQ(records[3].failure, "the dialog ended before action 1 of 1");
  EXPECT_EQ(records[4].failure, "control \"apply\" is disabled");
}

// Actions named by a caption wait for the first modal dialog that shows it, whatever its template; those
// queued for the template go first.
TEST_F(Dialogs, ActionsQueuedByCaptionRunOnTheFirstDialogOfThatCaption) {
  g_module = module_;
  // The caption on the dialog is "Limits", so case, the ampersand and the trailing colon do not
  // count in the match.
  winplat::control::QueueDialogActionsByCaption(u"&limits:", {Action::Enter(u"copies", u"7"), Action::Press(u"OK")});
  winplat::control::QueueDialogActions(100, {Action::Press(u"Cancel")});
  // Both plans fit this showing. The one queued for template 100 wins and presses Cancel, and the
  // caption's plan stays queued for the next showing, which returns its 7.
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &LimitsProc, 0), IDCANCEL);
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &LimitsProc, 0), 7);
  // Taken once: the next showing has none.
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &LimitsProc, 0), IDCANCEL);
  const auto records = winplat::control::Dialogs();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_FALSE(records[1].endedByPlatform);
  EXPECT_TRUE(records[2].endedByPlatform);
}

TEST_F(Dialogs, NestedModalsAndMessageBoxesRunInsideANotification) {
  g_module = module_;
  g_moreResult = 0;
  // The message box opens while OK is being pressed, so its answer has to stand before that press
  // in the plan. Item 20 is found by its number instead of a caption.
  winplat::control::QueueDialogActions(101, {Action::Set(u"20", u"42"), Action::Answer(IDNO), Action::Press(u"OK")});
  // Plans are kept by template, so this one can be queued after that of the inner dialog although
  // its dialog opens first. Cancel is pressed once the inner dialog has returned.
  winplat::control::QueueDialogActions(100, {Action::Press(u"More..."), Action::Press(u"Cancel")});
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &LimitsProc, 0), IDCANCEL);
  EXPECT_EQ(g_moreResult, 42);
  EXPECT_EQ(g_messageBoxAnswer, IDNO);
  const auto records = winplat::control::Dialogs();
  // Only the two dialogs leave records here; the message box adds none.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].templateId, 101);  // the inner one ends first
  EXPECT_EQ(records[1].templateId, 100);
  EXPECT_FALSE(records[1].endedByPlatform);
  EXPECT_EQ(records[1].failure, "");
}

TEST_F(Dialogs, ModelessDialogsAndTheirItems) {
  HWND dialog = CreateDialogParamW(module_, MAKEINTRESOURCEW(200), nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(winplat::control::FindControl(dialog, u"NAME"), GetDlgItem(dialog, 31));  // by its label
  EXPECT_EQ(winplat::control::FindControl(dialog, u"collate"), GetDlgItem(dialog, 32));
  EXPECT_EQ(winplat::control::FindControl(dialog, u"32"), GetDlgItem(dialog, 32));
  EXPECT_EQ(GetDlgItem(dialog, 99), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
  // Numbers in and out of the items.
  BOOL ok = TRUE;
  // The edit is still empty. The 0 returned looks like a real zero, and only the flag tells them
  // apart; it starts as TRUE so that the call must clear it.
  EXPECT_EQ(GetDlgItemInt(dialog, 31, &ok, FALSE), 0u);
  EXPECT_FALSE(ok);
  // Leading spaces are skipped, a minus sign counts only in a signed reading, and trailing letters
  // spoil the number. 4294967295 is the largest unsigned value accepted, and 2147483648 is one too
  // many for a signed reading. A failed reading yields 0.
  const struct {
    const char16_t* text;
    BOOL isSigned;
    bool translated;
    UINT value;
  } numbers[] = {{u"  42", FALSE, true, 42},   {u"-7", TRUE, true, static_cast<UINT>(-7)}, {u"-7", FALSE, false, 0},
                 {u"12x", FALSE, false, 0},    {u"4294967295", FALSE, true, 0xFFFFFFFF},    {u"4294967296", FALSE, false, 0},
                 {u"2147483648", TRUE, false, 0}, {u"", FALSE, false, 0}};
  for (const auto& n : numbers) {
    SetDlgItemTextW(dialog, 31, n.text);
    EXPECT_EQ(GetDlgItemInt(dialog, 31, &ok, n.isSigned), n.value) << winplat::Utf16ToUtf8(n.text);
    EXPECT_EQ(ok != 0, n.translated) << winplat::Utf16ToUtf8(n.text);
  }
  SetDlgItemTextW(dialog, 31, u"Caf\u00e9");
  char narrow[8];
  // The accented letter takes one byte in the narrow text, so the count is 4, without the
  // terminator.
  EXPECT_EQ(GetDlgItemTextA(dialog, 31, narrow, 8), 4u);
  EXPECT_EQ(std::string(narrow), "Caf\xE9");
  // A buffer of 3 holds two characters and the terminator, and the count tells what was copied,
  // not the full length.
  EXPECT_EQ(GetDlgItemTextA(dialog, 31, narrow, 3), 2u);
  EXPECT_EQ(std::string(narrow), "Ca");
  CheckDlgButton(dialog, 32, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 32), BST_CHECKED);
  // The default push button of a dialog.
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), 0);
  SendMessageW(dialog, DM_SETDEFID, 32, 0);
  // The answer packs the button's id in the low word and DC_HASDEFID in the high word, whereas the
  // 0 before meant that there was no default button.
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELONG(32, DC_HASDEFID));
  EXPECT_TRUE(DestroyWindow(dialog));
  EXPECT_FALSE(IsWindow(GetDlgItem(dialog, 32)));
}

// A dialog procedure that handles three messages its own way.
INT_PTR AnsweringProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: return FALSE;  // keeps the focus where it is
    case WM_USER + 1:
      // TRUE only says that the message was handled; the answer for the sender travels in
      // DWLP_MSGRESULT.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1234);
      return TRUE;
    case WM_USER + 2: return 77;  // handled, with DWLP_MSGRESULT left as it was
    // This message and WM_CTLCOLORSTATIC are exceptions to that rule: the procedure's return value
    // is itself the answer.
    case WM_VKEYTOITEM: return -2;
    case WM_CTLCOLORSTATIC: return 0x5150;
    default: return FALSE;
  }
}

TEST_F(Dialogs, SendMessageAnswersAsTheDefaultDialogProcedure) {
  HWND dialog = CreateDialogParamW(module_, MAKEINTRESOURCEW(200), nullptr, &AnsweringProc, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(SendMessageW(dialog, WM_USER + 1, 0, 0), 1234);
  // The 77 counts only as "handled", so the sender gets the 1234 left by the message before. The
  // order of these two sends therefore matters.
  EXPECT_EQ(SendMessageW(dialog, WM_USER + 2, 0, 0), 1234);
  EXPECT_EQ(SendMessageW(dialog, WM_USER + 3, 0, 0), 0);  // not handled: the default answer
  EXPECT_EQ(SendMessageW(dialog, WM_VKEYTOITEM, 0, 0), -2);
  EXPECT_EQ(SendMessageW(dialog, WM_CHARTOITEM, 0, 0), -1);  // not handled: the default action
  EXPECT_EQ(SendMessageW(dialog, WM_CTLCOLORSTATIC, 0, 0), 0x5150);
  // WM_INITDIALOG is answered directly as well: the FALSE comes back as 0, not the 1234 still
  // stored in the dialog.
  EXPECT_EQ(SendMessageW(dialog, WM_INITDIALOG, 0, 0), 0);
  DestroyWindow(dialog);
}

TEST_F(Dialogs, TemplatesThatCannotBeMadeFail) {
  SetLastError(0);
  // Template 300 names a window class that cannot be found. The modeless call reports this with a
  // null window, the modal one with -1, since 0 can be a valid dialog result.
  EXPECT_EQ(CreateDialogParamW(module_, MAKEINTRESOURCEW(300), nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(300), nullptr, nullptr, 0), -1);
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(999), nullptr, nullptr, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(CreateDialogParamW(module_, u"Named", nullptr, nullptr, 0), nullptr);
  // Without a module the error differs from that of a template number the module lacks.
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(100), nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
}

// A 10 ms timer of a window.
std::vector<std::pair<UINT_PTR, DWORD>> g_ticks;
LRESULT TimerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) g_ticks.emplace_back(wParam, GetTickCount());
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(Dialogs, TimersFallDueAsTheClockMovesOn) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &TimerWindowProc;
  windowClass.lpszClassName = u"TimerTest";
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND window = CreateWindowExW(0, u"TimerTest", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  winplat::control::SetClock(1'000'000);
  g_ticks.clear();
  const DWORD start = GetTickCount();
  ASSERT_EQ(SetTimer(window, 7, 10, nullptr), 7u);
  // The 10 ms timer falls due at 10 and 20 within these 25 ms. The clock stands at each due time
  // while the message is delivered, and only afterwards reaches 25.
  winplat::control::AdvanceClock(25);
  EXPECT_EQ(g_ticks, (std::vector<std::pair<UINT_PTR, DWORD>>{{7, start + 10}, {7, start + 20}}));
  EXPECT_EQ(GetTickCount(), start + 25);
  EXPECT_TRUE(KillTimer(window, 7));
  winplat::control::AdvanceClock(100);
  EXPECT_EQ(g_ticks.size(), 2u);
  EXPECT_FALSE(KillTimer(window, 7));
  // Two timers through Sleep, delivered in the order they fall due.
  g_ticks.clear();
  const DWORD now = GetTickCount();
  SetTimer(window, 1, 15, nullptr);
  SetTimer(window, 2, 10, nullptr);
  Sleep(30);
  // Timer 2 comes at 10, 20 and 30, timer 1 at 15 and 30. Both are due at 30, where timer 1 is
  // expected first.
  EXPECT_EQ(g_ticks, (std::vector<std::pair<UINT_PTR, DWORD>>{{2, now + 10}, {1, now + 15}, {2, now + 20}, {1, now + 30}, {2, now + 30}}));
  // A destroyed window's timers go with it.
  DestroyWindow(window);
  g_ticks.clear();
  // Long enough for either timer to have fired several times, had it survived its window.
  Sleep(50);
  EXPECT_TRUE(g_ticks.empty());
}

TEST_F(Dialogs, HelpRequestsAreRecorded) {
  // Pairs of a control id and its help context id, closed by a pair of zeros that the record
  // leaves out.
  const DWORD ids[] = {11, 4001, 13, 4002, 0, 0};
  EXPECT_TRUE(WinHelpA(nullptr, "t5150.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids)));
  // For HELP_CONTEXT the last argument is the context number itself, not a pointer, so it is
  // recorded as data.
  EXPECT_TRUE(WinHelpA(nullptr, "t5150.hlp", HELP_CONTEXT, 435));
  const auto help = winplat::control::HelpRequests();
  ASSERT_EQ(help.size(), 2u);
  EXPECT_EQ(help[0].file, "t5150.hlp");
  EXPECT_EQ(help[0].ids, (std::vector<DWORD>{11, 4001, 13, 4002}));
  EXPECT_EQ(help[1].command, HELP_CONTEXT);
  EXPECT_EQ(help[1].data, 435u);
}

}  // namespace
