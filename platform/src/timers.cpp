// Timers on the platform clock, delivered in the order they fall due when the frozen clock moves on
// (AdvanceClock, Sleep); and the help requests (WinHelpA), recorded.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "clock.h"
#include "state.h"
#include "winplat/dialogcontrol.h"
#include "winplat/errors.h"
#include "winplat/sysinfo.h"
#include "wintable.h"
#include "winplat/lockrank.h"

namespace {

struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  int64_t elapse = 0;
  TIMERPROC procedure = nullptr;
  int64_t due = 0;
  uint64_t order = 0;
};

struct TimerState {
  winplat::RankedMutex mutex{winplat::LockId::kTimers};
  std::vector<Timer> timers;
  UINT_PTR nextId = 1;
  uint64_t nextOrder = 0;
  std::vector<winplat::control::HelpRecord> help;
};

TimerState& Timers() {
  static auto* state = new TimerState;
  return *state;
}

constexpr UINT kMinimumElapse = 10;

// The timer that falls due first at or before `until` (ties in the order set): it is moved on by its
// period and copied out; false when none is due.
bool TakeDue(int64_t until, Timer& out) {
  TimerState& s = Timers();
  std::lock_guard lock(s.mutex);
  auto best = s.timers.end();
  for (auto it = s.timers.begin(); it != s.timers.end(); ++it) {
    if (it->due > until) continue;
    if (best == s.timers.end() || it->due < best->due || (it->due == best->due && it->order < best->order)) best = it;
  }
  if (best == s.timers.end()) return false;
  out = *best;
  best->due += best->elapse;
  return true;
}

void Deliver(const Timer& timer) {
  const auto tick = static_cast<DWORD>(winplat::detail::NowMillis());
  if (timer.procedure != nullptr) timer.procedure(timer.window, WM_TIMER, timer.id, tick);
  else if (timer.window != nullptr) SendMessageW(timer.window, WM_TIMER, timer.id, 0);
}

}  // namespace

namespace winplat::detail {

void KillWindowTimers(HWND window) {
  TimerState& s = Timers();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.timers, [&](const Timer& t) { return t.window == window; });
}

void ResetTimers() {
  TimerState& s = Timers();
  std::lock_guard lock(s.mutex);
  s.timers.clear();
  s.help.clear();
  s.nextId = 1;
}

// Moves the frozen clock on by `millis`, stopping at each timer that falls due on the way to deliver it;
// a running clock only delivers what is due now.
void RunClock(int64_t millis) {
  const int64_t start = NowMillis();
  const int64_t until = start + std::max<int64_t>(millis, 0);
  const bool frozen = AdvanceFrozenClock(0);
  Timer timer;
  for (int guard = 0; guard < 1000000 && TakeDue(frozen ? until : NowMillis(), timer); ++guard) {
    if (frozen && timer.due > NowMillis()) AdvanceFrozenClock(timer.due - NowMillis());
    Deliver(timer);
  }
  if (frozen && until > NowMillis()) AdvanceFrozenClock(until - NowMillis());
}

}  // namespace winplat::detail

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
  if (window != nullptr && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const int64_t period = std::max(elapse, kMinimumElapse);
  TimerState& s = Timers();
  std::lock_guard lock(s.mutex);
  if (window == nullptr) id = s.nextId++;
  const int64_t due = winplat::detail::NowMillis() + period;
  for (Timer& t : s.timers) {
    if (t.window == window && t.id == id) {
      t.elapse = period;
      t.due = due;
      t.procedure = procedure;
      return window != nullptr ? 1 : id;
    }
  }
  s.timers.push_back(Timer{window, id, period, procedure, due, s.nextOrder++});
  return window != nullptr ? (id != 0 ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  TimerState& s = Timers();
  std::lock_guard lock(s.mutex);
  const size_t removed = std::erase_if(s.timers, [&](const Timer& t) { return t.window == window && t.id == id; });
  return removed != 0 ? TRUE : FALSE;
}

BOOL WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data) {
  winplat::control::HelpRecord record{window, helpFile != nullptr ? helpFile : "", command, data, {}};
  if ((command == HELP_WM_HELP || command == HELP_CONTEXTMENU) && data != 0) {
    // Pairs of control and help ids up to {0, 0}; a list without its end is cut at a sane length.
    const auto* ids = reinterpret_cast<const DWORD*>(data);
    for (size_t i = 0; i < 2 * 4096; i += 2) {
      if (ids[i] == 0 && ids[i + 1] == 0) break;
      record.ids.push_back(ids[i]);
      record.ids.push_back(ids[i + 1]);
    }
  }
  TimerState& s = Timers();
  std::lock_guard lock(s.mutex);
  s.help.push_back(std::move(record));
  return TRUE;
}

namespace winplat::control {

std::vector<HelpRecord> HelpRequests() {
  TimerState& s = Timers();
  std::lock_guard lock(s.mutex);
  return s.help;
}

}  // namespace winplat::control
