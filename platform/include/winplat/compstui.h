#pragma once
// The Common Property Sheet UI: CommonPropertySheetUIW runs a sheet for a caller's sheet function
// (PFNPROPSHEETUI), which adds property pages through the sheet's own function (pfnComPropSheet). The
// platform's sheet has no screen: a page's dialog is made from its template (pszTemplate in hInstance's
// resource file; a page without one gets an empty dialog) when the page is first shown, and what the
// user does (actions on the pages, OK or cancel) is chosen in advance through the control API
// (sheetcontrol.h). Records with pointers have a 64-bit layout of ours; dwSize / cbSize say which.
#include "winplat/types.h"
#include "winplat/window.h"
#include "winplat/winddiui.h"

// ---- property pages -------------------------------------------------------------------------------
struct PROPSHEETPAGEW;
using HPROPSHEETPAGE = struct HPROPSHEETPAGE__*;
using LPFNPSPCALLBACKW = UINT (*)(HWND window, UINT message, PROPSHEETPAGEW* page);

struct PROPSHEETPAGEW {
  DWORD dwSize;  // sizeof(PROPSHEETPAGEW)
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCWSTR pszTemplate;
  HANDLE hIcon;
  LPCWSTR pszTitle;  // with PSP_USETITLE
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;  // with PSP_USECALLBACK
  UINT* pcRefParent;
};

constexpr DWORD PSP_DEFAULT = 0x0000;
constexpr DWORD PSP_DLGINDIRECT = 0x0001;
constexpr DWORD PSP_USETITLE = 0x0008;
constexpr DWORD PSP_USECALLBACK = 0x0080;

// Page callback messages.
constexpr UINT PSPCB_ADDREF = 0;
constexpr UINT PSPCB_RELEASE = 1;
constexpr UINT PSPCB_CREATE = 2;

// Notifications of WM_NOTIFY to a page's dialog procedure.
constexpr UINT PSN_FIRST = static_cast<UINT>(-200);
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_RESET = PSN_FIRST - 3;
constexpr UINT PSN_HELP = PSN_FIRST - 5;
constexpr DWORD PSP_HASHELP = 0x0020;
constexpr DWORD PSP_RTLREADING = 0x0010;
// What a page answers through DWLP_MSGRESULT: PSN_KILLACTIVE TRUE keeps the page active; PSN_APPLY
// PSNRET_INVALID / PSNRET_INVALID_NOCHANGEPAGE refuse OK.
constexpr LONG_PTR PSNRET_NOERROR = 0;
constexpr LONG_PTR PSNRET_INVALID = 1;
constexpr LONG_PTR PSNRET_INVALID_NOCHANGEPAGE = 2;
// lParam of the page notifications; hdr.hwndFrom is the sheet's window. For PSN_APPLY lParam is TRUE
// when OK closes the sheet.
struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
};

// ---- the sheet --------------------------------------------------------------------------------------
using PFNPROPSHEETUI = LONG (*)(PROPSHEETUI_INFO* info, LPARAM param);

constexpr WORD PROPSHEETUI_INFO_VERSION = 0x0100;

// Functions of pfnComPropSheet.
constexpr UINT CPSFUNC_ADD_HPROPSHEETPAGE = 0;
constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
constexpr UINT CPSFUNC_SET_HSTARTPAGE = 7;
constexpr UINT CPSFUNC_SET_RESULT = 9;

// Results of a sheet.
constexpr LONG CPSUI_CANCEL = 0;
constexpr LONG CPSUI_OK = 1;
constexpr LONG ERR_CPSUI_GETLASTERROR = -1;
constexpr LONG ERR_CPSUI_INVALID_PDATA = -16;

// The header a sheet function fills at PROPSHEETUI_REASON_GET_INFO_HEADER.
struct PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPCWSTR pTitle;
  HWND hWndParent;
  HINSTANCE hInst;
  ULONG_PTR IconID;  // a resource id of the instance, or an icon handle
};
constexpr WORD PSUIHDRF_OBSOLETE = 0x0001;
constexpr WORD PSUIHDRF_NOAPPLYNOW = 0x0002;
constexpr WORD PSUIHDRF_PROPTITLE = 0x0004;
constexpr WORD PSUIHDRF_USEHICON = 0x0008;
constexpr WORD PSUIHDRF_DEFTITLE = 0x0010;
constexpr WORD PSUIHDRF_EXACT_PTITLE = 0x0020;

// lParam of PROPSHEETUI_REASON_SET_RESULT.
struct SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;
  LRESULT Result;
};

// Runs a sheet: INIT, GET_INFO_HEADER, the pages, then SET_RESULT (through CPSFUNC_SET_RESULT from the
// pages) and DESTROY. *result takes CPSUI_OK when a page set the result OK and the sheet closed with OK,
// else CPSUI_CANCEL. Answers *result, or ERR_CPSUI_GETLASTERROR when the function refused INIT (a
// null function: ERR_CPSUI_INVALID_PDATA).
WINPLAT_API LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI function, LPARAM param, LPDWORD result);
