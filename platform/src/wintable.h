#pragma once
// Internal: the table of headless windows shared by the window calls, the controls, the dialogs and the
// control interface. The table's lock is recursive and is never held while a window procedure, a dialog
// procedure or a handler runs, so that every procedure may call back.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "winplat/commctrl.h"
#include "winplat/control.h"
#include "winplat/window.h"
#include "winplat/lockrank.h"

namespace winplat::detail {

enum class Kind { Plain, Dialog, Button, Static, Edit, RichEdit, ComboBox, ListBox, ScrollBar, UpDown, Trackbar };

struct ListItem {
  std::u16string text;
  LPARAM data = 0;
};

constexpr size_t kDefaultTextLimit = 0x7FFFFFFE;

struct Window {
  HWND handle = nullptr;
  HWND parent = nullptr;
  std::u16string className;
  Kind kind = Kind::Plain;
  DWORD style = 0;
  DWORD exStyle = 0;
  int id = 0;
  RECT rect{};  // client coordinates of the parent
  std::u16string text;
  std::vector<HWND> children;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  DWORD thread = 0;  // the thread that made it; 0 for a window of another program
  LONG_PTR userData = 0;
  LONG_PTR font = 0;
  UINT repaints = 0;
  std::shared_ptr<winplat::control::WindowHandler> handler;  // class windows of other programs
  // Dialogs.
  DLGPROC dialogProc = nullptr;
  LONG_PTR messageResult = 0;
  LONG_PTR user = 0;
  WORD templateId = 0;
  int defaultId = 0;
  bool modal = false;
  bool ended = false;
  INT_PTR endResult = 0;
  // Buttons and statics.
  UINT check = BST_UNCHECKED;
  LONG_PTR image = 0;
  // Edits and the edit field of combo boxes.
  size_t limit = kDefaultTextLimit;
  size_t selStart = 0;
  size_t selEnd = 0;
  bool modified = false;
  COLORREF background = 0x00FFFFFF;
  // List and combo boxes.
  std::vector<ListItem> items;
  int selection = -1;
  UINT itemHeight = 13;
  int droppedWidth = 0;
  int extent = 0;
  int topIndex = 0;
  bool dropped = false;
  // Up-downs, trackbars and scroll bars.
  int lower = 0;
  int upper = 0;
  int pos = 0;
  UINT page = 0;
  int line = 1;
  HWND buddy = nullptr;
  std::vector<int> tics;
};

// The lock of the table (recursive) and a window under it; Find sets ERROR_INVALID_WINDOW_HANDLE when
// the window does not exist.
std::unique_lock<winplat::RankedRecursiveMutex> LockWindows();
Window* Find(HWND window);
Window* FindQuiet(HWND window);

// WM_COMMAND with the control's id and the code to its parent.
void NotifyParent(HWND control, WORD code);
// A message to the control's parent, lParam the control.
LRESULT SendToParent(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

// Window procedures of the standard classes.
LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What a person does to a control, as the controls carry it out (used by the actions).
// Presses the up-down's arrow once (+1 up, -1 down): UDN_DELTAPOS, then the step, then WM_VSCROLL.
void PressUpDownArrow(HWND updown, int delta);
// A scroll bar's arrow (+1 down/right) or a trackbar's line step.
void PressScrollArrow(HWND control, int delta);
// A trackbar's or scroll bar's thumb dragged to the position.
void DragThumb(HWND control, int position);
// An item chosen with the mouse in a list or combo box: the focus, the selection, then the notification.
void ChooseItem(HWND control, int index);
// Characters typed into the control that has the focus (WM_CHAR each).
void TypeText(HWND control, const std::u16string& text);
// Moves the focus to the next control of the dialog with WS_TABSTOP that is visible and enabled, as Tab
// does; an edit that gets it has its text selected.
void TabFrom(HWND control);
// Ends the close of a window's timers.
void KillWindowTimers(HWND window);
// The dialog ended (EndDialog), or the window is gone.
bool DialogEnded(HWND dialog);
// A window of a registered class (no WM_CREATE check of the caller's); see CreateWindowExW.
HWND MakeWindow(DWORD exStyle, const std::u16string& className, const std::u16string& text, DWORD style, RECT rect,
                HWND parent, int id, HINSTANCE instance, LPVOID param);

}  // namespace winplat::detail
