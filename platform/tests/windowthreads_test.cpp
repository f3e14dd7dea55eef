// Windows, focus and the scripted steps of sheets, dialogs and message boxes on several threads of one
// process: each thread has a focus of its own among its own windows, and the steps a thread queues are
// taken by that thread's sheets, dialogs and boxes alone.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/platform_fixture.h"
#include "winplat/compstui.h"
#include "winplat/control.h"
#include "winplat/dialogcontrol.h"
#include "winplat/errors.h"
#include "winplat/modules.h"
#include "winplat/sheetcontrol.h"
#include "winplat/sync.h"
#include "winplat/window.h"

namespace {

class WindowThreads : public drvtest::PlatformFixture {};

// The focus messages each window got, with the thread they ran on.
struct FocusMessage {
  HWND window;
  UINT message;
  DWORD thread;
};
std::mutex g_focusMutex;
std::vector<FocusMessage> g_focusMessages;

LRESULT FocusRecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
    std::lock_guard lock(g_focusMutex);
    g_focusMessages.push_back({window, message, GetCurrentThreadId()});
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(WindowThreads, EachThreadHasItsOwnFocusAndTakesNoneFromAnother) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &FocusRecordingProc;
  windowClass.lpszClassName = u"FocusRecorder";
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  g_focusMessages.clear();

  HWND first = nullptr;
  DWORD firstThread = 0;
  std::latch focused(1), secondDone(1);
  std::string firstSaw;
  std::thread one([&] {
    firstThread = GetCurrentThreadId();
    first = CreateWindowExW(0, u"FocusRecorder", u"one", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetFocus(first);
    focused.count_down();
    secondDone.wait();
    // The other thread's focus and its refused SetFocus left this thread's focus where it was.
    if (GetFocus() != first) firstSaw = "the first thread lost its focus";
    DestroyWindow(first);
  });
  focused.wait();
  HWND second = nullptr;
  DWORD secondThread = 0;
  std::thread two([&] {
    secondThread = GetCurrentThreadId();
    EXPECT_EQ(GetFocus(), nullptr) << "a thread that set no focus has none";
    second = CreateWindowExW(0, u"FocusRecorder", u"two", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(SetFocus(second), nullptr) << "the focus before is this thread's: none";
    EXPECT_EQ(GetFocus(), second);
    SetLastError(0);
    EXPECT_EQ(SetFocus(first), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetFocus(), second);
    DestroyWindow(second);
    EXPECT_EQ(GetFocus(), nullptr);
    secondDone.count_down();
  });
  two.join();
  one.join();
  EXPECT_EQ(firstSaw, "");
  EXPECT_EQ(GetFocus(), nullptr) << "the main thread set no focus";
  EXPECT_EQ(GetWindowThreadProcessId(first, nullptr), 0u) << "the window is gone";

  // Each window's focus messages ran on its own thread: the second thread never took the first's focus.
  std::vector<std::string> seen;
  for (const FocusMessage& m : g_focusMessages) {
    const bool ofFirst = m.window == first;
    seen.push_back(std::string(ofFirst ? "first " : "second ") + (m.message == WM_SETFOCUS ? "set" : "kill"));
    EXPECT_EQ(m.thread, ofFirst ? firstThread : secondThread) << seen.back();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"first set", "second set"}));
  UnregisterClassW(u"FocusRecorder", nullptr);
}

TEST_F(WindowThreads, AWindowTellsTheThreadThatMadeIt) {
  HWND made = nullptr;
  DWORD maker = 0;
  std::thread thread([&] {
    maker = GetCurrentThreadId();
    made = CreateWindowExW(0, u"Static", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  });
  thread.join();
  DWORD process = 0;
  EXPECT_EQ(GetWindowThreadProcessId(made, &process), maker);
  EXPECT_EQ(process, GetCurrentProcessId());
  EXPECT_NE(maker, GetCurrentThreadId());
  DestroyWindow(made);
  EXPECT_EQ(GetWindowThreadProcessId(made, nullptr), 0u);
}

// A sheet of two pages without templates, through which OK applies nothing.
LONG TwoPageSheet(PROPSHEETUI_INFO* info, LPARAM) {
  if (info->Reason != PROPSHEETUI_REASON_INIT) return 1;
  static const char16_t* const kTitles[] = {u"Left", u"Right"};
  for (const char16_t* title : kTitles) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USETITLE;
    page.pszTitle = title;
    page.pfnDlgProc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; };
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page), 0);
  }
  return 1;
}

INT_PTR PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

// Two threads queue their sheet plans, dialog actions and message box answers at once, then run them at
// once: each sheet closes on the page its own thread's plan names, each dialog runs its own thread's
// actions, each box takes its own thread's answer, and each thread reads back its own sheets.
TEST_F(WindowThreads, TwoThreadsQueueingAtOnceEachRunTheirOwnSteps) {
  constexpr int kRounds = 60;
  HMODULE dialogs = LoadLibraryW(u"testdialogs.dll");
  ASSERT_NE(dialogs, nullptr);
  std::atomic<int> ranActions{0}, crossedActions{0};
  std::barrier queued(2);
  auto run = [&](int page, int answer, std::vector<std::string>* failures) {
    for (int round = 0; round < kRounds; ++round) {
      winplat::control::SheetPlan plan;
      plan.leaveOnPage = page;
      plan.ok = page == 1;
      winplat::control::QueueSheetPlan(plan);
      winplat::control::QueueMessageBoxAnswer(answer);
      const DWORD self = GetCurrentThreadId();
      const auto check = [self, &ranActions, &crossedActions](HWND) {
        ++ranActions;
        if (GetCurrentThreadId() != self) ++crossedActions;
      };
      winplat::control::QueueDialogActions(100, {winplat::control::Action::Run(check)});
      queued.arrive_and_wait();
      DWORD result = 0;
      CommonPropertySheetUIW(nullptr, &TwoPageSheet, 0, &result);
      DialogBoxParamW(dialogs, MAKEINTRESOURCEW(100), nullptr, &PlainDialogProc, 0);
      const int box = MessageBoxW(nullptr, u"Go on?", u"Question", MB_YESNOCANCEL);
      const std::vector<winplat::control::SheetRecord> sheets = winplat::control::Sheets();
      if (sheets.size() != static_cast<size_t>(round + 1)) {
        failures->push_back("round " + std::to_string(round) + ": " + std::to_string(sheets.size()) + " sheets");
      } else if (sheets.back().activePage != page) {
        failures->push_back("round " + std::to_string(round) + ": closed on page " +
                            std::to_string(sheets.back().activePage));
      }
      if (box != answer) failures->push_back("round " + std::to_string(round) + ": answer " + std::to_string(box));
      queued.arrive_and_wait();
    }
    if (!winplat::control::TakeQueuedMessageBoxAnswers().empty()) failures->push_back("answers left");
  };
  std::vector<std::string> left, right;
  std::thread one(run, 0, IDNO, &left);
  std::thread two(run, 1, IDCANCEL, &right);
  one.join();
  two.join();
  EXPECT_TRUE(left.empty()) << left.size() << " failures, the first: " << left.front();
  EXPECT_TRUE(right.empty()) << right.size() << " failures, the first: " << right.front();
  EXPECT_EQ(ranActions.load(), 2 * kRounds);
  EXPECT_EQ(crossedActions.load(), 0) << "a dialog ran the actions another thread queued";
  EXPECT_TRUE(winplat::control::Sheets().empty()) << "the main thread ran no sheet";
  FreeLibrary(dialogs);
}

}  // namespace
