#pragma once
// Control interface of the platform's property sheets for the host program and the tests: what the user
// will do on the next sheets, and what the sheets were. Not a Windows service.
#include <string>
#include <vector>

#include "winplat/types.h"

namespace winplat::control {

// What the user does on a sheet: moves to the page of that position (among the pages created; -1 stays
// on the start page), then closes with OK or cancel.
struct SheetPlan {
  bool ok = true;
  int leaveOnPage = -1;
};
// Plans for the next sheets, used in the order queued; a sheet without a plan closes with OK on its start
// page.
WINPLAT_API void QueueSheetPlan(const SheetPlan& plan);

struct SheetPageRecord {
  std::u16string title;      // pszTitle of a page with one
  bool created = false;      // PSPCB_CREATE answered non-zero
  bool initialized = false;  // its dialog procedure got WM_INITDIALOG
  bool released = false;     // PSPCB_RELEASE was sent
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
};
// Every sheet since the last reset, in the order run.
WINPLAT_API std::vector<SheetRecord> Sheets();

}  // namespace winplat::control
