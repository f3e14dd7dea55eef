#pragma once
// Windows without a screen: a table of windows with their class, id, style, rectangle, text, parent and
// children, made by CreateWindowExW or from dialog templates (resource files, winplat/resformat.h), and
// the standard controls (buttons, statics, edits, combo boxes, list boxes, scroll bars; up-downs,
// trackbars and rich edits in winplat/commctrl.h) with their messages and notifications. Nothing is
// drawn; what a person would do with a dialog is done through the control interface
// (winplat/dialogcontrol.h), which also reads back what is shown.
//
// Coordinates: a window's rectangle is kept in the client coordinates of its parent (screen coordinates
// for a window without one); a window has no frame, so its client area is its whole rectangle. Dialog
// units convert with fixed base units of 6 x 13 pixels (MapDialogRect).
#include "winplat/errors.h"
#include "winplat/types.h"
#include "winplat/wingdi.h"

// ---- handles, procedures, helpers --------------------------------------------------------------------
using HICON = struct HICON__*;
using HCURSOR = HICON;
using HMENU = struct HMENU__*;
using ATOM = WORD;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using DLGPROC = INT_PTR (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

constexpr WORD LOWORD(DWORD_PTR value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(DWORD_PTR value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr LONG MAKELONG(WORD low, WORD high) {
  return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(low, high))); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(low, high))); }
// A resource named by a 16-bit id instead of a text.
inline LPWSTR MAKEINTRESOURCEW(ULONG_PTR id) { return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))); }
inline bool IS_INTRESOURCE(LPCWSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

// ---- messages ------------------------------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_DELETEITEM = 0x002D;
constexpr UINT WM_VKEYTOITEM = 0x002E;
constexpr UINT WM_CHARTOITEM = 0x002F;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_COMPAREITEM = 0x0039;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_USER = 0x0400;

// WM_SETCURSOR's hit test, and the mouse buttons of the mouse messages.
constexpr WORD HTCLIENT = 1;
constexpr WPARAM MK_LBUTTON = 0x1;

// Virtual keys.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_DELETE = 0x2E;

// ---- window styles ---------------------------------------------------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_CONTROL = 0x0400;

// Buttons.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD BS_NOTIFY = 0x4000;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BM_GETIMAGE = 0x00F6;
constexpr UINT BM_SETIMAGE = 0x00F7;
constexpr UINT BST_UNCHECKED = 0x0;
constexpr UINT BST_CHECKED = 0x1;
constexpr UINT BST_INDETERMINATE = 0x2;
constexpr UINT BST_FOCUS = 0x8;
constexpr WORD BN_CLICKED = 0;
constexpr WORD BN_SETFOCUS = 6;
constexpr WORD BN_KILLFOCUS = 7;

// Statics.
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_OWNERDRAW = 0xD;
constexpr DWORD SS_BITMAP = 0xE;
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_NOTIFY = 0x100;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;
constexpr WORD STN_CLICKED = 0;

// Edits.
constexpr DWORD ES_LEFT = 0x0;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD ES_READONLY = 0x800;
constexpr DWORD ES_NUMBER = 0x2000;
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD EN_MAXTEXT = 0x0501;

// Combo boxes.
constexpr DWORD CBS_SIMPLE = 0x1;
constexpr DWORD CBS_DROPDOWN = 0x2;
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x10;
constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x20;
constexpr DWORD CBS_AUTOHSCROLL = 0x40;
constexpr DWORD CBS_SORT = 0x100;
constexpr DWORD CBS_HASSTRINGS = 0x200;
constexpr UINT CB_GETEDITSEL = 0x0140;
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_SETEDITSEL = 0x0142;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_SETITEMHEIGHT = 0x0153;
constexpr UINT CB_GETITEMHEIGHT = 0x0154;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr UINT CB_GETDROPPEDWIDTH = 0x015F;
constexpr UINT CB_SETDROPPEDWIDTH = 0x0160;
constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;
constexpr WORD CBN_ERRSPACE = static_cast<WORD>(-1);
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_DBLCLK = 2;
constexpr WORD CBN_SETFOCUS = 3;
constexpr WORD CBN_KILLFOCUS = 4;
constexpr WORD CBN_EDITCHANGE = 5;
constexpr WORD CBN_EDITUPDATE = 6;
constexpr WORD CBN_DROPDOWN = 7;
constexpr WORD CBN_CLOSEUP = 8;

// List boxes.
constexpr DWORD LBS_NOTIFY = 0x1;
constexpr DWORD LBS_SORT = 0x2;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x10;
constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x20;
constexpr DWORD LBS_HASSTRINGS = 0x40;
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x400;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SELECTSTRING = 0x018C;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_FINDSTRING = 0x018F;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193;
constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;
constexpr WORD LBN_SETFOCUS = 4;
constexpr WORD LBN_KILLFOCUS = 5;

// Scroll bars (as controls, SB_CTL) and the codes of WM_HSCROLL / WM_VSCROLL.
constexpr DWORD SBS_HORZ = 0x0;
constexpr DWORD SBS_VERT = 0x1;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_ENDSCROLL = 8;
constexpr UINT SBM_SETPOS = 0x00E0;
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;
constexpr UINT SBM_GETRANGE = 0x00E3;
constexpr UINT SBM_SETSCROLLINFO = 0x00E9;
constexpr UINT SBM_GETSCROLLINFO = 0x00EA;
constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_DISABLENOSCROLL = 0x8;
constexpr UINT SIF_TRACKPOS = 0x10;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};
// A scroll bar control (SB_CTL) takes these as SBM_ messages through its window procedure, so that a
// subclass sees them. SetScrollInfo answers the position, kept between the minimum and the last place
// where a whole page still fits.
WINPLAT_API int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw);
WINPLAT_API BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info);
WINPLAT_API int SetScrollPos(HWND window, int bar, int position, BOOL redraw);
WINPLAT_API int GetScrollPos(HWND window, int bar);

// ---- dialogs ---------------------------------------------------------------------------------------------
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;
constexpr int IDHELP = 9;
constexpr int IDCLOSE = 8;

// Offsets of GetWindowLongPtrW and SetWindowLongPtrW (64-bit layout); the DWLP_ ones in a dialog window.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_USERDATA = -21;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_ID = -12;
// Offsets of the class values.
constexpr int GCL_HCURSOR = -12;
constexpr int GCLP_HCURSOR = -12;

// WM_HELP's lParam (F1 over a window): the context type, the id and window of the item under the
// focus, its context id and the mouse position.
constexpr int HELPINFO_WINDOW = 0x0001;
constexpr int HELPINFO_MENUITEM = 0x0002;
struct HELPINFO {
  UINT cbSize;  // sizeof(HELPINFO)
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
};

// The header of WM_NOTIFY's lParam.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

// ---- owner-drawn controls ------------------------------------------------------------------------------------
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODA_DRAWENTIRE = 0x1;
constexpr UINT ODA_SELECT = 0x2;
constexpr UINT ODA_FOCUS = 0x4;
constexpr UINT ODS_SELECTED = 0x1;
constexpr UINT ODS_GRAYED = 0x2;
constexpr UINT ODS_DISABLED = 0x4;
constexpr UINT ODS_CHECKED = 0x8;
constexpr UINT ODS_FOCUS = 0x10;
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};

// ---- windows -----------------------------------------------------------------------------------------------
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
// Registers a window class (names compared without case); ERROR_CLASS_ALREADY_EXISTS for a name taken.
// The standard control classes are registered from the start: "Button", "Static", "Edit", "ComboBox",
// "ListBox", "ScrollBar", "msctls_updown32", "msctls_trackbar32", "RichEdit20W" and the dialog class
// "#32770".
WINPLAT_API ATOM RegisterClassW(const WNDCLASSW* windowClass);
WINPLAT_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// The cursor of the window's class (GCL_HCURSOR); SetClassLongW answers the value before. Other offsets
// fail with ERROR_INVALID_INDEX.
WINPLAT_API DWORD GetClassLongW(HWND window, int index);
WINPLAT_API DWORD SetClassLongW(HWND window, int index, LONG value);
WINPLAT_API ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value);

// lParam of WM_CREATE.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
// A window of a registered class; the id of a child comes in the menu argument. The class procedure
// gets WM_CREATE (-1 destroys the window again and fails the call). Null with
// ERROR_CANNOT_FIND_WND_CLASS for a class that is not registered.
WINPLAT_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                 int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Sends WM_DESTROY to the window, then destroys its children the same way, and forgets it (its timers
// too).
WINPLAT_API BOOL DestroyWindow(HWND window);
WINPLAT_API BOOL IsWindow(HWND window);
// The parent window, or null (ERROR_INVALID_WINDOW_HANDLE for a window that does not exist).
WINPLAT_API HWND GetParent(HWND window);
// Copies at most maxCount - 1 characters of the window's text and a terminator (WM_GETTEXT): the
// characters copied, 0 for an empty text, a bad window or a null buffer.
WINPLAT_API int GetWindowTextW(HWND window, LPWSTR text, int maxCount);
WINPLAT_API int GetWindowTextLengthW(HWND window);
// Sets the text through WM_SETTEXT (an edit notifies EN_CHANGE).
WINPLAT_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
// DWLP_MSGRESULT, DWLP_DLGPROC and DWLP_USER of a dialog window; GWLP_WNDPROC (the window procedure:
// setting it subclasses the window), GWLP_USERDATA, GWLP_ID, GWL_STYLE, GWL_EXSTYLE, GWLP_HINSTANCE and
// GWLP_HWNDPARENT of any window; other offsets fail with ERROR_INVALID_INDEX and answer 0. Set answers the
// value before.
WINPLAT_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
WINPLAT_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
// Calls a window procedure that a subclass replaced (GWLP_WNDPROC's value before).
WINPLAT_API LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// What a window does with a message its procedure does not handle: texts, fonts; -1 for WM_VKEYTOITEM
// and WM_CHARTOITEM; 0 otherwise.
WINPLAT_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the message handler of a class window of the control interface, else the window procedure. A
// dialog's window procedure answers as the default dialog procedure does: the dialog procedure's result
// says whether it handled the message, and the answer is then its DWLP_MSGRESULT, except for
// WM_INITDIALOG, WM_CTLCOLOR*, WM_VKEYTOITEM, WM_CHARTOITEM, WM_COMPAREITEM and WM_QUERYDRAGICON, whose
// answer is the result itself. 0 for a window that does not exist.
WINPLAT_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWNA = 8;
// SW_HIDE hides the window, every other command shows it; answers whether it was visible before.
WINPLAT_API BOOL ShowWindow(HWND window, int command);
WINPLAT_API BOOL IsWindowVisible(HWND window);
// Answers whether the window was disabled before; sends WM_ENABLE on a change.
WINPLAT_API BOOL EnableWindow(HWND window, BOOL enable);
WINPLAT_API BOOL IsWindowEnabled(HWND window);
// Moves the window within its parent's client area (client coordinates of the parent).
WINPLAT_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
WINPLAT_API BOOL GetWindowRect(HWND window, LPRECT rect);  // screen coordinates
WINPLAT_API BOOL GetClientRect(HWND window, LPRECT rect);  // {0, 0, width, height}
struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;  // client coordinates of the parent
};
WINPLAT_API BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
// Dialog units to pixels with the base units 6 x 13: x * 6 / 4 and y * 13 / 8.
WINPLAT_API BOOL MapDialogRect(HWND dialog, LPRECT rect);
// The child (hidden and disabled ones included) whose rectangle holds the point (client coordinates of
// the parent), else the parent itself when the point is in its client area, else null.
WINPLAT_API HWND ChildWindowFromPoint(HWND parent, POINT point);
WINPLAT_API BOOL ScreenToClient(HWND window, LPPOINT point);
WINPLAT_API BOOL ClientToScreen(HWND window, LPPOINT point);
// Counts a repaint request of the window (read back through the control interface).
WINPLAT_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
WINPLAT_API BOOL UpdateWindow(HWND window);
// The keyboard focus, one for each thread: GetFocus answers the calling thread's, or null. SetFocus sends
// WM_KILLFOCUS to the window that had it, then WM_SETFOCUS to the new one, and answers the one before; a
// window of another thread is refused (null, ERROR_ACCESS_DENIED) and no focus changes.
WINPLAT_API HWND GetFocus();
WINPLAT_API HWND SetFocus(HWND window);
// The desktop, and the first child of a window (of the desktop: the top-level window made last that is
// still there, whichever thread made it).
WINPLAT_API HWND GetDesktopWindow();
WINPLAT_API HWND GetTopWindow(HWND window);
// The thread that made the window (0 for none, and for a window of another program), and the process's
// id in `process` when given.
WINPLAT_API DWORD GetWindowThreadProcessId(HWND window, LPDWORD process);
WINPLAT_API int GetDlgCtrlID(HWND window);

// ---- cursors ------------------------------------------------------------------------------------------
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_HAND MAKEINTRESOURCEW(32649)
// A system cursor (null instance, IDC_*) or a cursor of a resource module (winplat/resformat.h), the
// same handle each time; null with ERROR_RESOURCE_NAME_NOT_FOUND, or ERROR_INVALID_DATA for a cursor
// whose bitmap disagrees with its size.
WINPLAT_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// The cursor shown; SetCursor answers the one before.
WINPLAT_API HCURSOR SetCursor(HCURSOR cursor);
WINPLAT_API HCURSOR GetCursor();
// The mouse position in screen coordinates (moved by the control interface's clicks).
WINPLAT_API BOOL GetCursorPos(LPPOINT point);
WINPLAT_API BOOL SetCursorPos(int x, int y);

// ---- dialogs ------------------------------------------------------------------------------------------
// A modeless dialog from a template of the instance's resource file: the dialog window, its controls
// (each with WS_CHILD), then WM_INITDIALOG with the init parameter (a non-zero answer moves the focus to
// the first control with WS_TABSTOP). Null with a last error when the template is missing or damaged
// or names a class that is not registered.
WINPLAT_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                                   LPARAM initParam);
// A modal dialog. It never waits for a person: after WM_INITDIALOG the actions queued for its template
// through the control interface run; a dialog they leave open is ended with IDCANCEL (and recorded so).
// Answers the value given to EndDialog, or -1 when the dialog could not be made.
WINPLAT_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                                    LPARAM initParam);
// Ends a modal dialog with that result once its procedure returns; hides a modeless one.
WINPLAT_API BOOL EndDialog(HWND dialog, INT_PTR result);
// The control of that id (ERROR_CONTROL_ID_NOT_FOUND).
WINPLAT_API HWND GetDlgItem(HWND dialog, int id);
WINPLAT_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// The control's text as a decimal number (leading blanks, an optional '-' when signed); *translated says
// whether it was one (0 otherwise).
WINPLAT_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
WINPLAT_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
WINPLAT_API UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount);
// The text in the ANSI code page.
WINPLAT_API UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount);
WINPLAT_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
WINPLAT_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
WINPLAT_API UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and unchecks every other button with an id from first to last.
WINPLAT_API BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// ---- timers ---------------------------------------------------------------------------------------------
// A timer of the window (or, without one, of the thread, with an id of its own): every `elapse`
// milliseconds of the platform clock WM_TIMER is sent to the window (or the procedure is called). The
// frozen clock delivers the timers that fall due when AdvanceClock or Sleep moves it on, in the order they
// fall due. Answers the timer's id, 0 on failure.
WINPLAT_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
WINPLAT_API BOOL KillTimer(HWND window, UINT_PTR id);

// ---- help -------------------------------------------------------------------------------------------------
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_CONTEXTMENU = 0x000A;
constexpr UINT HELP_FINDER = 0x000B;
constexpr UINT HELP_WM_HELP = 0x000C;
// Records the request (read back through the control interface); nothing is shown.
WINPLAT_API BOOL WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data);

// ---- registered messages and windows of other programs ------------------------------------------------------
// A message id for a name, the same for every caller: 0xC000 to 0xFFFF, names compared without case;
// 0 for a null or empty name.
WINPLAT_API UINT RegisterWindowMessageW(LPCWSTR name);
// The first top-level window of the class (names compared without case) whose text equals the window
// name (any text when it is null); null when there is none. Class windows of other programs are made
// through the control interface.
WINPLAT_API HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
