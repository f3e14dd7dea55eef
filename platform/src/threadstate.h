#pragma once
// Internal: the state of each thread that the user services keep, in one place. A thread has its own
// keyboard focus, and its steps and records: what the control interface queued for its sheets, modal
// dialogs and message boxes, and what those showed. A thread started through CreateThread (the driver's
// notice thread) acts for the thread that started it: it takes that thread's steps, and what it shows is
// recorded as that thread's. A thread's state goes when the thread ends; its steps and records also when a
// run on it ends (control::DropThreadSteps) and at the reset.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "winplat/control.h"
#include "winplat/dialogcontrol.h"
#include "winplat/sheetcontrol.h"
#include "winplat/types.h"

namespace winplat::detail {

// Actions queued for a modal dialog: by its template id, or by its caption (templateId 0).
struct QueuedDialogActions {
  WORD templateId = 0;
  std::u16string caption;
  std::vector<control::Action> actions;
};

struct ThreadSteps {
  std::deque<control::SheetPlan> sheetPlans;
  std::vector<control::SheetRecord> sheets;
  std::deque<QueuedDialogActions> dialogActions;
  std::vector<control::DialogRecord> dialogs;
  std::deque<int> answers;
  std::vector<control::MessageBoxRecord> boxes;
};

// Runs `use` on the steps and records of the calling thread (of the thread it acts for) under the lock
// of the threads' states, which is taken last: `use` takes no other lock and calls nothing that does.
void WithThreadSteps(const std::function<void(ThreadSteps&)>& use);

// The steps of the calling thread, for a thread it starts (CreateThread); and, on the started thread,
// makes them the ones it acts for.
std::shared_ptr<ThreadSteps> StepsToHandOn();
void ActFor(std::shared_ptr<ThreadSteps> steps);

// The calling thread's keyboard focus; null when it has none. The window table's lock may be held.
HWND ThreadFocus();
void SetThreadFocus(HWND window);
// A window that is gone is no thread's focus.
void ForgetFocus(HWND window);

}  // namespace winplat::detail
