#pragma once
// Dialog controls as the option wrappers reach them: the standard window messages of combo boxes, list
// boxes, buttons, up-down controls and trackbars, and the calls that find, show and enable a dialog's
// controls.
//
// These stand in until the platform's windows have controls: the platform does not declare the messages
// or GetDlgItem, ShowWindow and EnableWindow yet. The messages keep their standard numeric values and
// live in this namespace, so that they never clash with the platform's own names once it has them; the
// calls then forward to the platform's. Until then a dialog has no controls (GetDlgItem answers none) unless
// a test installs control calls of its own.
#include <cstdint>

#include "winplat/types.h"
#include "winplat/window.h"

namespace uictl {

constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_USER = 0x0400;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// Message-box styles of right-to-left reading.
constexpr UINT MB_RIGHT = 0x00080000;
constexpr UINT MB_RTLREADING = 0x00100000;

// Edit controls.
constexpr UINT EM_LIMITTEXT = 0x00C5;

// Buttons.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;

// Combo boxes.
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_SETDROPPEDWIDTH = 0x0160;
constexpr LRESULT CB_ERR = -1;

// List boxes.
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr LRESULT LB_ERR = -1;

// Up-down controls.
constexpr UINT UDM_SETRANGE = WM_USER + 101;
constexpr UINT UDM_GETRANGE = WM_USER + 102;
constexpr UINT UDM_SETPOS = WM_USER + 103;
constexpr UINT UDM_GETPOS = WM_USER + 104;
constexpr UINT UDM_SETBUDDY = WM_USER + 105;
constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
constexpr UINT UDM_SETPOS32 = WM_USER + 113;
constexpr UINT UDM_GETPOS32 = WM_USER + 114;

// Trackbars.
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;

// The calls on a dialog's controls. A test may install its own (none: the stand-ins, which know no
// control); the table must outlive its use.
struct ControlCalls {
  HWND (*getDlgItem)(HWND dialog, int id);
  BOOL (*showWindow)(HWND window, int show);
  BOOL (*enableWindow)(HWND window, BOOL enable);
};
void SetControlCalls(const ControlCalls* calls);

// The control of that id in the dialog, or none.
HWND GetDlgItem(HWND dialog, int id);
// The previous visibility (non-zero when it was visible); FALSE without a window.
BOOL ShowWindow(HWND window, int show);
// Non-zero when the window was disabled before; FALSE without a window.
BOOL EnableWindow(HWND window, BOOL enable);
// SendMessageW to the dialog's control of that id: 0 when there is no such control.
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace uictl
