// Windows, focus and the scripted steps of sheets, dialogs and message boxes on several threads of one
// process: each thread has a focus of its own among its own windows, and the steps a thread queues are
// taken by that thread's sheets, dialogs and boxes alone (and by a thread it starts through CreateThread),
// and recorded as its own.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <latch>
#include <memory>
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

// A window destroyed by another thread than the one whose focus it holds is that thread's focus no more.
TEST_F(WindowThreads, AWindowDestroyedFromAnotherThreadLeavesNoFocus) {
  HWND made = nullptr;
  std::latch focused(1), destroyed(1);
  HWND focusAfter = reinterpret_cast<HWND>(1);
  std::thread owner([&] {
    made = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetFocus(made);
    focused.count_down();
    destroyed.wait();
    focusAfter = GetFocus();
  });
  focused.wait();
  EXPECT_TRUE(DestroyWindow(made));
  destroyed.count_down();
  owner.join();
  EXPECT_FALSE(IsWindow(made));
  EXPECT_EQ(focusAfter, nullptr) << "the thread's focus is a window that is gone";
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

// A thread of the process that queued nothing, beside one whose steps wait for its own dialog of the same
// template: the first thread's dialog and box take none of the other's steps (the platform ends the
// dialog; the box takes its default), and each thread reads back only what it showed itself.
TEST_F(WindowThreads, AThreadThatQueuedNothingTakesNoOtherThreadsSteps) {
  HMODULE dialogs = LoadLibraryW(u"testdialogs.dll");
  ASSERT_NE(dialogs, nullptr);
  std::atomic<int> ranOn{0};
  std::latch queued(1), otherDone(1);
  std::vector<winplat::control::DialogRecord> scriptedDialogs, otherDialogs;
  std::vector<winplat::control::MessageBoxRecord> scriptedBoxes, otherBoxes;
  int otherAnswer = 0;
  std::thread scripted([&] {
    const DWORD self = GetCurrentThreadId();
    winplat::control::QueueDialogActions(100, {winplat::control::Action::Run([&, self](HWND) {
                                                 ranOn = GetCurrentThreadId() == self ? 1 : 2;
                                               })});
    winplat::control::QueueMessageBoxAnswer(IDNO);
    queued.count_down();
    otherDone.wait();
    DialogBoxParamW(dialogs, MAKEINTRESOURCEW(100), nullptr, &PlainDialogProc, 0);
    MessageBoxW(nullptr, u"Mine?", u"Scripted", MB_YESNO);
    scriptedDialogs = winplat::control::Dialogs();
    scriptedBoxes = winplat::control::MessageBoxes();
  });
  std::thread other([&] {
    queued.wait();
    DialogBoxParamW(dialogs, MAKEINTRESOURCEW(100), nullptr, &PlainDialogProc, 0);
    otherAnswer = MessageBoxW(nullptr, u"Yours?", u"Other", MB_YESNO);
    otherDialogs = winplat::control::Dialogs();
    otherBoxes = winplat::control::MessageBoxes();
    otherDone.count_down();
  });
  other.join();
  scripted.join();
  EXPECT_EQ(ranOn.load(), 1) << "0: the steps ran on no dialog; 2: on the other thread's";
  ASSERT_EQ(otherDialogs.size(), 1u);
  EXPECT_TRUE(otherDialogs[0].endedByPlatform) << "the other thread's dialog ran steps";
  EXPECT_EQ(otherAnswer, IDYES) << "the other thread's box took the scripted thread's answer";
  ASSERT_EQ(otherBoxes.size(), 1u);
  EXPECT_EQ(otherBoxes[0].caption, u"Other");
  EXPECT_EQ(scriptedDialogs.size(), 1u);
  ASSERT_EQ(scriptedBoxes.size(), 1u);
  EXPECT_EQ(scriptedBoxes[0].caption, u"Scripted");
  EXPECT_EQ(scriptedBoxes[0].answer, IDNO);
  EXPECT_TRUE(winplat::control::Dialogs().empty()) << "the main thread showed no dialog";
  EXPECT_TRUE(winplat::control::MessageBoxes().empty()) << "the main thread showed no box";
  FreeLibrary(dialogs);
}

// A thread started through CreateThread (as the driver starts its notice) takes the steps of the thread
// that started it, and what it shows is that thread's record; a thread started otherwise takes none.
TEST_F(WindowThreads, AThreadStartedThroughThePlatformActsForItsStarter) {
  HMODULE dialogs = LoadLibraryW(u"testdialogs.dll");
  ASSERT_NE(dialogs, nullptr);
  struct Shown {
    HMODULE dialogs;
    INT_PTR dialog = 0;
    int box = 0;
    int sheetPage = -1;  // the page its sheet closed on
  };
  const auto show = [](Shown& shown) {
    shown.dialog = DialogBoxParamW(shown.dialogs, MAKEINTRESOURCEW(100), nullptr, &PlainDialogProc, 0);
    shown.box = MessageBoxW(nullptr, u"Go on?", u"Notice", MB_YESNO);
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, &TwoPageSheet, 0, &result);
    const auto sheets = winplat::control::Sheets();
    if (!sheets.empty()) shown.sheetPage = sheets.back().activePage;
  };
  const auto queue = [] {
    winplat::control::QueueDialogActions(100, {winplat::control::Action::Run([](HWND dialog) { EndDialog(dialog, 7); })});
    winplat::control::QueueMessageBoxAnswer(IDNO);
    winplat::control::SheetPlan plan;
    plan.leaveOnPage = 1;
    winplat::control::QueueSheetPlan(plan);
  };
  queue();
  Shown started{dialogs};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID parameter) -> DWORD {
        std::unique_ptr<std::pair<Shown*, void (*)(Shown&)>> shown(
            static_cast<std::pair<Shown*, void (*)(Shown&)>*>(parameter));
        shown->second(*shown->first);
        return 0;
      },
      new std::pair<Shown*, void (*)(Shown&)>(&started, show), 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(started.dialog, 7) << "the started thread's dialog did not take its starter's steps";
  EXPECT_EQ(started.box, IDNO);
  EXPECT_EQ(started.sheetPage, 1);
  ASSERT_EQ(winplat::control::Dialogs().size(), 1u) << "the started thread's dialog is its starter's record";
  EXPECT_EQ(winplat::control::Dialogs()[0].result, 7);
  ASSERT_EQ(winplat::control::MessageBoxes().size(), 1u);
  EXPECT_EQ(winplat::control::MessageBoxes()[0].answer, IDNO);
  EXPECT_EQ(winplat::control::Sheets().size(), 1u);

  // A thread of its own (not through the platform) shows the same with nothing of this thread's.
  winplat::control::DropThreadSteps();
  queue();
  Shown own{dialogs};
  std::thread([&] { show(own); }).join();
  EXPECT_EQ(own.dialog, IDCANCEL) << "the platform ends a dialog without steps";
  EXPECT_EQ(own.box, IDYES);
  EXPECT_EQ(own.sheetPage, 0);
  EXPECT_TRUE(winplat::control::Dialogs().empty());
  EXPECT_TRUE(winplat::control::MessageBoxes().empty());
  EXPECT_EQ(winplat::control::TakeQueuedMessageBoxAnswers(), std::vector<int>{IDNO}) << "this thread's steps wait";
  FreeLibrary(dialogs);
}

// A thread's steps and records go when the thread ends, and when a run on it drops them: what their
// actions hold is released, and a dialog after the drop takes none of them.
TEST_F(WindowThreads, AThreadsStepsGoWhenItEndsOrDropsThem) {
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  std::thread([held = std::move(held)]() mutable {
    winplat::control::QueueDialogActions(100, {winplat::control::Action::Run([held](HWND) { ++*held; })});
    winplat::control::QueueMessageBoxAnswer(IDNO);
    MessageBoxW(nullptr, u"Shown", u"Ended", MB_OK);
    held.reset();
  }).join();
  EXPECT_TRUE(watch.expired()) << "an ended thread's queued steps are kept";

  HMODULE dialogs = LoadLibraryW(u"testdialogs.dll");
  ASSERT_NE(dialogs, nullptr);
  bool ran = false;
  winplat::control::QueueDialogActions(100, {winplat::control::Action::Run([&](HWND) { ran = true; })});
  winplat::control::QueueMessageBoxAnswer(IDNO);
  MessageBoxW(nullptr, u"Before", u"Run", MB_OKCANCEL);
  winplat::control::DropThreadSteps();
  EXPECT_TRUE(winplat::control::MessageBoxes().empty());
  EXPECT_EQ(DialogBoxParamW(dialogs, MAKEINTRESOURCEW(100), nullptr, &PlainDialogProc, 0), IDCANCEL);
  EXPECT_FALSE(ran) << "a dialog took the steps a run left";
  EXPECT_EQ(MessageBoxW(nullptr, u"After", u"Run", MB_YESNO), IDYES);
  EXPECT_EQ(winplat::control::Dialogs().size(), 1u);
  FreeLibrary(dialogs);
}

}  // namespace
