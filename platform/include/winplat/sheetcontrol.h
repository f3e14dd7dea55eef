#pragma once
// Control interface of the platform's property sheets for the host program and the tests: what the user
// will do on the next sheets, and what the sheets were. Not a Windows service.
#include <string>
#include <vector>

#include "winplat/dialogcontrol.h"
#include "winplat/types.h"

namespace winplat::control {

// What the user does on a sheet: the actions in order on the active page (Action::Page moves to another
// page, Action::PressHelp presses Help), then moves to the page of position leaveOnPage (among the pages
// created; -1 stays), then closes with OK or cancel. An action that fails ends the plan: the sheet is
// cancelled and its record says why. A page that refuses PSN_KILLACTIVE stays active; when it refuses
// OK, nothing is applied and the sheet is cancelled.
struct SheetPlan {
  bool ok = true;
  int leaveOnPage = -1;
  std::vector<Action> actions;
};
// Plans for the next sheets of the calling thread, used in the order queued; a sheet without a plan of
// its thread closes with OK on its start page.
WINPLAT_API void QueueSheetPlan(const SheetPlan& plan);

struct SheetPageRecord {
  std::u16string title;      // pszTitle of a page with one, else its template's caption
  WORD templateId = 0;       // the resource id of its dialog template (0 for none)
  bool created = false;      // PSPCB_CREATE answered non-zero
  bool initialized = false;  // its dialog procedure got WM_INITDIALOG
  bool released = false;     // PSPCB_RELEASE was sent
  bool shown = false;        // its dialog was made (the page was shown)
  int activations = 0;       // PSN_SETACTIVE sent
  DWORD error = 0;           // the last error when its dialog could not be made
};
struct SheetRecord {
  WORD headerFlags = 0;
  ULONG_PTR iconId = 0;
  std::u16string headerTitle;   // pTitle of the header
  std::u16string windowTitle;   // the sheet window's text when it closed
  std::vector<SheetPageRecord> pages;  // in the order added
  int startPage = -1;           // position of the page set by CPSFUNC_SET_HSTARTPAGE, or -1
  int activePage = -1;          // the page the sheet closed on
  LONG result = 0;              // the sheet's result
  bool destroyed = false;       // PROPSHEETUI_REASON_DESTROY was sent
  int refusedLeaves = 0;        // PSN_KILLACTIVE answers that kept a page active
  bool okRefused = false;       // OK was refused (by PSN_KILLACTIVE or PSN_APPLY): cancelled instead
  std::string failure;          // the message of the action that failed the plan
};
// Every sheet the calling thread ran since the last reset, in the order run.
WINPLAT_API std::vector<SheetRecord> Sheets();

// Where a sheet puts each page's dialog in its window (pixels): inside the frame below the row of tabs,
// a 7-pixel margin, 21-pixel tabs and the frame's 2 pixels from the corner.
inline constexpr int kSheetPageLeft = 9;
inline constexpr int kSheetPageTop = 30;

// The tabs of a sheet that is running (its window), one per created page in the sheet's order: the
// page's title and its dialog, null until the page is first shown. Empty for any other window.
struct SheetTab {
  std::u16string title;
  HWND page = nullptr;
};
WINPLAT_API std::vector<SheetTab> SheetTabs(HWND sheet);

}  // namespace winplat::control
