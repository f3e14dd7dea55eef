#pragma once
// Windows without a screen: what a dialog procedure of a property page sees of its window. A window has
// a parent, a text and the dialog's user data (DWLP_USER); nothing is drawn and there are no controls.
// The platform makes such windows for the pages of a property sheet (see compstui.h).
#include "winplat/types.h"

constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INITDIALOG = 0x0110;

// Offsets of GetWindowLongPtrW and SetWindowLongPtrW in a dialog window (64-bit layout).
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;

using DLGPROC = INT_PTR (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The header of WM_NOTIFY's lParam.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

// The parent window, or null (ERROR_INVALID_WINDOW_HANDLE for a window that does not exist).
WINPLAT_API HWND GetParent(HWND window);
// Copies at most maxCount - 1 characters of the window's text and a terminator: the characters copied,
// 0 for an empty text, a bad window or a null buffer.
WINPLAT_API int GetWindowTextW(HWND window, LPWSTR text, int maxCount);
WINPLAT_API int GetWindowTextLengthW(HWND window);
WINPLAT_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
// DWLP_MSGRESULT, DWLP_DLGPROC and DWLP_USER of a dialog window; other offsets fail with
// ERROR_INVALID_INDEX and answer 0. Set answers the value before.
WINPLAT_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
WINPLAT_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
WINPLAT_API BOOL IsWindow(HWND window);
// Calls the message handler of a class window, else the dialog procedure of the window, with the message;
// 0 when the window has neither.
WINPLAT_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A message id for a name, the same for every caller: 0xC000 to 0xFFFF, names compared without case;
// 0 for a null or empty name.
WINPLAT_API UINT RegisterWindowMessageW(LPCWSTR name);
// The first window of the class (names compared without case) whose text equals the window name (any
// text when it is null); null when there is none. Class windows are made through the control interface.
WINPLAT_API HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
