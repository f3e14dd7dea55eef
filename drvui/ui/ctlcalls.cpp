/*
 * Routes the find, show and enable calls on dialog controls to an installed table of functions, or
 * to the platform where the table or that one entry is null. Null windows are answered here,
 * before either is asked.
 */
#include "ctlcalls.h"

namespace uictl {

namespace {

const ControlCalls* g_calls = nullptr;

}  // namespace

void SetControlCalls(const ControlCalls* calls) { g_calls = calls; }

HWND GetDlgItem(HWND dialog, int id) {
  if (dialog == nullptr) return nullptr;
  return g_calls != nullptr && g_calls->getDlgItem != nullptr ? g_calls->getDlgItem(dialog, id)
                                                              : ::GetDlgItem(dialog, id);
}

BOOL ShowWindow(HWND window, int show) {
  if (window == nullptr) return FALSE;
  return g_calls != nullptr && g_calls->showWindow != nullptr ? g_calls->showWindow(window, show)
                                                              : ::ShowWindow(window, show);
}

BOOL EnableWindow(HWND window, BOOL enable) {
  if (window == nullptr) return FALSE;
  return g_calls != nullptr && g_calls->enableWindow != nullptr ? g_calls->enableWindow(window, enable)
                                                                : ::EnableWindow(window, enable);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  // Looked up through this namespace's GetDlgItem, so an installed table decides which control
  // gets the message.
  HWND control = uictl::GetDlgItem(dialog, id);
  return control != nullptr ? ::SendMessageW(control, message, wParam, lParam) : 0;
}

}  // namespace uictl
