// The Common Property Sheet UI without a screen: the sheet protocol, the pages' callbacks and dialog
// messages in their order, the user's plan and what the sheets were; and the headless windows.
#include "winplat/compstui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/platform_fixture.h"
#include "winplat/errors.h"
#include "winplat/sheetcontrol.h"

namespace {

// Runs CommonPropertySheetUIW with a sheet function, page callbacks and page dialog procedures
// that append to g_events, so that a test can compare a whole run with one expected list.
// SheetFunction adds the pages and leaves the sheet handle, the callback and the page handles in
// globals, through which ApplyingProc sets a result later. What the user does is queued with
// QueueSheetPlan before the call, since the sheet is already destroyed when the call returns. The
// globals outlive a test, so each test that runs a sheet clears g_events first.
class PropertySheets : public drvtest::PlatformFixture {};

// What the sheet function and the pages saw, in order.
std::vector<std::string> g_events;
// Starts at -1, which is neither CPSUI_CANCEL (0) nor CPSUI_OK (1), so a value that was never
// reported can be told from either.
LONG_PTR g_lastResult = -1;

// Static strings, so pszTitle still points to valid text after the INIT call. The actions name
// pages by these titles without regard to case: u"one" finds "One".
const char16_t* const kTitles[] = {u"One", u"Two", u"Three"};

// A 0 in answer to PSPCB_CREATE keeps the page off the sheet, and such a page gets no
// PSPCB_RELEASE either: the expected lists hold "create 2" but no "release 2". The index in lParam
// is what ties an event to its page.
UINT PageCallback(HWND, UINT message, PROPSHEETPAGEW* page) {
  g_events.push_back((message == PSPCB_CREATE ? "create " : "release ") + std::to_string(page->lParam));
  return page->lParam == 2 && message == PSPCB_CREATE ? 0 : 1;  // page 2 refuses to be created
}

// The page windows as their dialog procedures learnt them, by page.
HWND g_pageWindows[3] = {};
// Pages that refuse to be left (PSN_KILLACTIVE answered TRUE through DWLP_MSGRESULT).
bool g_refuseLeave[3] = {};

INT_PTR PageProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // WM_INITDIALOG is the message that brings the page structure, so its address is kept in
    // DWLP_USER for the later ones. The structure filled in SheetFunction is a loop local, so this
    // has to be the address of a copy that lives as long as the page.
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    const LPARAM index = reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam;
    g_events.push_back("init " + std::to_string(index));
    g_pageWindows[index] = window;
    return 0;
  }
  // Messages that arrive before WM_INITDIALOG find 0 here, hence the null test below.
  const auto* page = reinterpret_cast<PROPSHEETPAGEW*>(GetWindowLongPtrW(window, DWLP_USER));
  if (message == WM_NOTIFY && page != nullptr) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Any code not named here is logged as "reset ", so a further notification would show up under
    // that word as well.
    const std::string what = header->code == PSN_KILLACTIVE  ? "leave "
                             : header->code == PSN_APPLY     ? "apply "
                             : header->code == PSN_SETACTIVE ? "show "
                             : header->code == PSN_HELP      ? "help "
                                                             : "reset ";
    g_events.push_back(what + std::to_string(page->lParam));
    EXPECT_EQ(GetParent(window), header->hwndFrom);  // the sheet's window tells its pages
    if (header->code == PSN_KILLACTIVE && g_refuseLeave[page->lParam]) {
      // The return value of a dialog procedure only says that the message was handled; the answer
      // itself is read from DWLP_MSGRESULT. Both lines are needed for the refusal to count.
      SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
  }
  return 0;
}

HANDLE g_sheet = nullptr;
PFNCOMPROPSHEET g_function = nullptr;
// Indexed by the page's lParam, so handles must be pushed in the order of the page numbers.
std::vector<LONG_PTR> g_handles;

// A return above 0 lets the sheet go on; 0 from PROPSHEETUI_REASON_INIT stops it, as
// ASheetThatRefusesToStartIsDestroyed shows. The type behind param depends on the reason, so each
// case casts it for itself.
LONG SheetFunction(PROPSHEETUI_INFO* info, LPARAM param) {
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      g_events.push_back("INIT");
      g_sheet = info->hComPropSheet;
      g_function = info->pfnComPropSheet;
      g_handles.clear();
      for (int i = 0; i < 3; ++i) {
        PROPSHEETPAGEW page{};
        page.dwSize = sizeof page;
        page.dwFlags = PSP_USETITLE | PSP_USECALLBACK;
        page.pszTitle = kTitles[i];
        page.pfnDlgProc = &PageProc;
        page.pfnCallback = &PageCallback;
        page.lParam = i;
        g_handles.push_back(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                  reinterpret_cast<LPARAM>(&page), 0));
      }
      PROPSHEETPAGEW wrong{};
      // Too small for any version of PROPSHEETPAGEW, so the page is turned down with a null
      // handle. It is not pushed to g_handles, which would shift nothing here but would no longer
      // match the page count.
      wrong.dwSize = 12;
      EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                      reinterpret_cast<LPARAM>(&wrong), 0), 0);
      // Starting on page 1 shows that windows are made on demand: all three pages get their create
      // callback first, yet "init 1" comes before "init 0".
      info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, g_handles[1], 0);
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      g_events.push_back("HEADER");
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(param);
      // The two flags are 4 and 2, the 6 that RunsTheProtocolInOrder expects in headerFlags.
      header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      header->pTitle = u"Sheet";
      header->IconID = 77;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      g_lastResult = reinterpret_cast<SETRESULT_INFO*>(param)->Result;
      g_events.push_back("RESULT " + std::to_string(g_lastResult));
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      g_events.push_back("DESTROY");
      return 1;
    default:
      return 0;
  }
}

// A page dialog procedure that applies through the sheet function, as a sheet host's hook does.
INT_PTR ApplyingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // PageProc goes first because it stores the page in DWLP_USER and logs the event; the PSN_APPLY
  // branch below reads the page from there.
  PageProc(window, message, wParam, lParam);
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY) {
    const auto* page = reinterpret_cast<PROPSHEETPAGEW*>(GetWindowLongPtrW(window, DWLP_USER));
    g_function(g_sheet, CPSFUNC_SET_RESULT, g_handles[static_cast<size_t>(page->lParam)], CPSUI_OK);
  }
  return 0;
}

TEST_F(PropertySheets, RunsTheProtocolInOrder) {
  g_events.clear();
  // Handles left by an earlier sheet would break the check that page 0 has no window yet.
  std::fill(std::begin(g_pageWindows), std::end(g_pageWindows), nullptr);
  winplat::control::SheetPlan plan;
  plan.leaveOnPage = 0;
  // On the start page: the page not shown yet has no window; Help reaches the active page; shown again,
  // a page is activated again without a second WM_INITDIALOG.
  plan.actions = {winplat::control::Action::Run([](HWND page) {
                    g_events.push_back("acting");
                    EXPECT_EQ(page, g_pageWindows[1]);
                    EXPECT_TRUE(IsWindowVisible(page));
                    EXPECT_EQ(g_pageWindows[0], nullptr);
                  }),
                  winplat::control::Action::PressHelp(), winplat::control::Action::Page(u"one"),
                  winplat::control::Action::Page(u"1")};
  winplat::control::QueueSheetPlan(plan);
  DWORD result = 99;
  // OK is pressed, as the apply events show, but the answer stays CPSUI_CANCEL until a page calls
  // CPSFUNC_SET_RESULT.
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, &SheetFunction, 0, &result), CPSUI_CANCEL);
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_CANCEL));  // no page set the result
  // After "help 1" the action for u"one" gives "leave 1, init 0, show 0", and u"1", which is no
  // title and counts from 0, gives "leave 0, show 1". Then leaveOnPage 0 gives "leave 1, show 0",
  // and OK asks page 0 once more before it applies both pages that were shown.
  const std::vector<std::string> expected = {
      "INIT",   "HEADER",  "create 0", "create 1", "create 2", "init 1",  "show 1",  "acting",  "help 1",
      "leave 1", "init 0", "show 0",   "leave 0",  "show 1",   "leave 1", "show 0",  "leave 0", "apply 0",
      "apply 1", "release 0", "release 1", "DESTROY"};
  EXPECT_EQ(g_events, expected);
  EXPECT_FALSE(IsWindow(g_pageWindows[0]));  // gone with the sheet
  const auto sheets = winplat::control::Sheets();
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].headerFlags, 6);
  EXPECT_EQ(sheets[0].iconId, 77u);
  EXPECT_EQ(sheets[0].windowTitle, u"Sheet");
  ASSERT_EQ(sheets[0].pages.size(), 3u);
  EXPECT_FALSE(sheets[0].pages[2].created);
  EXPECT_EQ(sheets[0].startPage, 1);
  EXPECT_EQ(sheets[0].activePage, 0);
  EXPECT_TRUE(sheets[0].destroyed);
  // Page 0 is activated by u"one" and by leaveOnPage, page 1 at the start and by u"1".
  EXPECT_EQ(sheets[0].pages[0].activations, 2);
  EXPECT_EQ(sheets[0].pages[1].activations, 2);
  EXPECT_TRUE(sheets[0].pages[1].shown);
  EXPECT_FALSE(sheets[0].pages[2].shown);
  EXPECT_EQ(sheets[0].failure, "");
}

TEST_F(PropertySheets, APageThatRefusesToBeLeftStaysActiveAndOkAppliesNothing) {
  g_events.clear();
  g_refuseLeave[1] = true;
  winplat::control::SheetPlan plan;
  plan.leaveOnPage = 0;
  winplat::control::QueueSheetPlan(plan);
  DWORD result = 99;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, &SheetFunction, 0, &result), CPSUI_CANCEL);
  // The flag is a global; left set, it would hold page 1 in the tests that follow.
  g_refuseLeave[1] = false;
  // The first "leave 1" is the attempt to go to page 0, the second is OK asking the active page.
  // Both are refused, so the sheet ends by cancel, and the reset reaches page 1 alone because page
  // 0 was never shown.
  const std::vector<std::string> expected = {"INIT",    "HEADER",  "create 0", "create 1",  "create 2", "init 1",
                                             "show 1",  "leave 1", "leave 1",  "reset 1",   "release 0",
                                             "release 1", "DESTROY"};
  EXPECT_EQ(g_events, expected);
  const auto sheet = winplat::control::Sheets().back();
  EXPECT_EQ(sheet.activePage, 1);
  EXPECT_EQ(sheet.refusedLeaves, 2);
  EXPECT_TRUE(sheet.okRefused);
  EXPECT_FALSE(sheet.pages[0].shown);
}

TEST_F(PropertySheets, AFailedActionCancelsTheSheetAndSaysWhy) {
  g_events.clear();
  winplat::control::SheetPlan plan;
  plan.actions = {winplat::control::Action::Page(u"Four"), winplat::control::Action::PressHelp()};
  winplat::control::QueueSheetPlan(plan);
  winplat::control::SheetPlan second;
  second.actions = {winplat::control::Action::Press(u"Collate")};
  // Plans are used up one a call, so the second CommonPropertySheetUIW below takes this one.
  winplat::control::QueueSheetPlan(second);
  DWORD result = 99;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, &SheetFunction, 0, &result), CPSUI_CANCEL);
  EXPECT_EQ(winplat::control::Sheets().back().failure, "no page \"Four\" on the sheet");
  // Help was queued after the failing action, so a count of 0 shows that the rest of the plan is
  // dropped. Both counts come before the second run, which adds to the same list.
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "help 1"), 0);
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "reset 1"), 1);
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, &SheetFunction, 0, &result), CPSUI_CANCEL);
  EXPECT_EQ(winplat::control::Sheets().back().failure, "no control \"Collate\" on the dialog \"Two\"");
}

TEST_F(PropertySheets, TheResultComesFromThePages) {
  g_events.clear();
  // Pages that apply through the sheet function make the sheet's result OK; cancel resets them.
  const auto run = [](bool ok) {
    winplat::control::SheetPlan plan;
    plan.ok = ok;
    winplat::control::QueueSheetPlan(plan);
    DWORD result = 99;
    const LONG answer = CommonPropertySheetUIW(
        nullptr,
        [](PROPSHEETUI_INFO* info, LPARAM param) -> LONG {
          // Only INIT is replaced, to add one page with ApplyingProc; the other reasons go to
          // SheetFunction, which records the result in g_lastResult.
          if (info->Reason != PROPSHEETUI_REASON_INIT) return SheetFunction(info, param);
          g_sheet = info->hComPropSheet;
          g_function = info->pfnComPropSheet;
          g_handles.clear();
          // Zeroed, so lParam is 0 and matches the single entry of g_handles, and without
          // PSP_USECALLBACK no create or release event is logged.
          PROPSHEETPAGEW page{};
          page.dwSize = sizeof page;
          page.pfnDlgProc = &ApplyingProc;
          g_handles.push_back(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                    reinterpret_cast<LPARAM>(&page), 0));
          return 1;
        },
        0, &result);
    EXPECT_EQ(static_cast<LONG>(result), answer);
    return answer;
  };
  EXPECT_EQ(run(true), CPSUI_OK);
  EXPECT_EQ(g_lastResult, CPSUI_OK);
  // Cancel sends no PSN_APPLY, so ApplyingProc has no occasion to set a result.
  EXPECT_EQ(run(false), CPSUI_CANCEL);
}

TEST_F(PropertySheets, ASheetThatRefusesToStartIsDestroyed) {
  g_events.clear();
  DWORD result = 99;
  EXPECT_EQ(CommonPropertySheetUIW(
                nullptr,
                [](PROPSHEETUI_INFO* info, LPARAM) -> LONG {
                  g_events.push_back(info->Reason == PROPSHEETUI_REASON_INIT ? "INIT" : "other");
                  return 0;
                },
                0, &result),
            ERR_CPSUI_GETLASTERROR);
  // The sheet function is called once more after its refusal, which gives it the chance to free
  // what it made during INIT.
  EXPECT_EQ(g_events, (std::vector<std::string>{"INIT", "other"}));
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, nullptr, 0, &result), ERR_CPSUI_INVALID_PDATA);
}

TEST_F(PropertySheets, WindowsWithoutAScreen) {
  char16_t text[8];
  EXPECT_EQ(GetWindowTextW(reinterpret_cast<HWND>(0x42), text, 8), 0);
  EXPECT_EQ(GetParent(reinterpret_cast<HWND>(0x42)), nullptr);
  // Has to follow GetParent directly, since a further call could replace the error. 1400 is
  // ERROR_INVALID_WINDOW_HANDLE.
  EXPECT_EQ(GetLastError(), 1400u);
  EXPECT_FALSE(SetWindowTextW(reinterpret_cast<HWND>(0x42), u"x"));
  EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(0x42), WM_INITDIALOG, 0, 0), 0);
}

}  // namespace
