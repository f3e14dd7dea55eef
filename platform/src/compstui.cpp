// The Common Property Sheet UI without a screen. A sheet is run at once from start to end: the sheet
// function is asked to set up (INIT) and for its header, its pages are created (PSPCB_CREATE) with a
// headless dialog window each, the start page is initialised (WM_INITDIALOG), the user's plan moves to
// another page (PSN_KILLACTIVE on the page left) and closes the sheet: with OK the active page is left
// and every initialised page applies (PSN_APPLY); then the pages are released (PSPCB_RELEASE) and the
// sheet function is told to clean up (DESTROY).
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "headless.h"
#include "state.h"
#include "winplat/compstui.h"
#include "winplat/errors.h"
#include "winplat/sheetcontrol.h"

namespace {

struct Page {
  PROPSHEETPAGEW page{};
  std::u16string title;  // a copy of the caller's title
  HWND window = nullptr;
  bool created = false;
  bool initialized = false;
};

struct Sheet {
  PFNPROPSHEETUI function = nullptr;
  PROPSHEETUI_INFO info{};
  HWND window = nullptr;
  std::vector<std::unique_ptr<Page>> pages;
  int startPage = -1;
  LONG result = CPSUI_CANCEL;
};

struct SheetState {
  std::mutex mutex;
  std::deque<winplat::control::SheetPlan> plans;
  std::vector<winplat::control::SheetRecord> records;
};

SheetState& States() {
  static auto* state = new SheetState;
  return *state;
}

// Handles of pages: their position + 1.
HPROPSHEETPAGE PageHandle(size_t position) { return reinterpret_cast<HPROPSHEETPAGE>(position + 1); }
int PagePosition(const Sheet& sheet, LPARAM handle) {
  const auto value = static_cast<uintptr_t>(handle);
  return value >= 1 && value <= sheet.pages.size() ? static_cast<int>(value - 1) : -1;
}

LONG_PTR SheetFunction(HANDLE handle, UINT function, LPARAM param1, LPARAM param2) {
  auto* sheet = static_cast<Sheet*>(handle);
  if (sheet == nullptr) return 0;
  switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      const auto* given = reinterpret_cast<const PROPSHEETPAGEW*>(param1);
      if (given == nullptr || given->dwSize != sizeof(PROPSHEETPAGEW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      auto page = std::make_unique<Page>();
      page->page = *given;
      if ((given->dwFlags & PSP_USETITLE) != 0 && given->pszTitle != nullptr) {
        page->title = given->pszTitle;
        page->page.pszTitle = page->title.c_str();
      }
      sheet->pages.push_back(std::move(page));
      return reinterpret_cast<LONG_PTR>(PageHandle(sheet->pages.size() - 1));
    }
    case CPSFUNC_SET_HSTARTPAGE: {
      const int position = PagePosition(*sheet, param1);
      if (position < 0) return 0;
      sheet->startPage = position;
      return 1;
    }
    case CPSFUNC_SET_RESULT: {
      SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, reinterpret_cast<HANDLE>(param1), param2};
      PROPSHEETUI_INFO info = sheet->info;
      info.Reason = PROPSHEETUI_REASON_SET_RESULT;
      const LONG answer = sheet->function(&info, reinterpret_cast<LPARAM>(&result));
      sheet->info.UserData = info.UserData;
      sheet->result = static_cast<LONG>(param2);
      return answer;
    }
    default:
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return 0;
  }
}

void Notify(Page& page, UINT code) {
  NMHDR header{page.window, 0, code};
  SendMessageW(page.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}

void Initialize(Page& page) {
  if (page.initialized || page.window == nullptr) return;
  page.initialized = true;
  SendMessageW(page.window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&page.page));
}

}  // namespace

namespace winplat::detail {
void ResetSheets() {
  SheetState& s = States();
  std::lock_guard lock(s.mutex);
  s.plans.clear();
  s.records.clear();
}
}  // namespace winplat::detail

namespace winplat::control {

void QueueSheetPlan(const SheetPlan& plan) {
  SheetState& s = States();
  std::lock_guard lock(s.mutex);
  s.plans.push_back(plan);
}

std::vector<SheetRecord> Sheets() {
  SheetState& s = States();
  std::lock_guard lock(s.mutex);
  return s.records;
}

}  // namespace winplat::control

LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI function, LPARAM param, LPDWORD result) {
  if (function == nullptr) return ERR_CPSUI_INVALID_PDATA;
  winplat::control::SheetPlan plan;
  {
    SheetState& s = States();
    std::lock_guard lock(s.mutex);
    if (!s.plans.empty()) {
      plan = s.plans.front();
      s.plans.pop_front();
    }
  }
  winplat::control::SheetRecord record;
  Sheet sheet;
  sheet.function = function;
  sheet.info = PROPSHEETUI_INFO{sizeof(PROPSHEETUI_INFO), PROPSHEETUI_INFO_VERSION, 0, PROPSHEETUI_REASON_INIT,
                                &sheet, &SheetFunction, param, 0, 0};
  const auto call = [&](WORD reason, LPARAM lParam) {
    sheet.info.Reason = reason;
    return function(&sheet.info, lParam);
  };
  const auto finish = [&](LONG answer) {
    call(PROPSHEETUI_REASON_DESTROY, 1);
    record.destroyed = true;
    record.result = sheet.result;
    record.windowTitle = winplat::detail::HeadlessWindowText(sheet.window);
    if (sheet.window != nullptr) winplat::detail::DestroyHeadlessWindow(sheet.window);
    SheetState& s = States();
    std::lock_guard lock(s.mutex);
    s.records.push_back(std::move(record));
    return answer;
  };

  if (call(PROPSHEETUI_REASON_INIT, 0) <= 0) {
    if (result != nullptr) *result = static_cast<DWORD>(CPSUI_CANCEL);
    return finish(ERR_CPSUI_GETLASTERROR);
  }
  PROPSHEETUI_INFO_HEADER header{sizeof(PROPSHEETUI_INFO_HEADER), 0, nullptr, owner, nullptr, 0};
  call(PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header));
  record.headerFlags = header.Flags;
  record.iconId = header.IconID;
  if (header.pTitle != nullptr) record.headerTitle = header.pTitle;
  sheet.window = winplat::detail::CreateHeadlessWindow(owner, record.headerTitle, nullptr);

  // Pages: created in the order added; a page whose callback refuses creation is left out.
  for (auto& page : sheet.pages) {
    if ((page->page.dwFlags & PSP_USECALLBACK) != 0 && page->page.pfnCallback != nullptr)
      page->created = page->page.pfnCallback(nullptr, PSPCB_CREATE, &page->page) != 0;
    else
      page->created = true;
    if (page->created) page->window = winplat::detail::CreateHeadlessWindow(sheet.window, page->title, page->page.pfnDlgProc);
  }
  std::vector<Page*> shown;
  for (auto& page : sheet.pages) {
    if (page->created) shown.push_back(page.get());
  }
  record.startPage = sheet.startPage;
  int active = -1;
  if (!shown.empty()) {
    active = 0;
    if (sheet.startPage >= 0 && sheet.pages[static_cast<size_t>(sheet.startPage)]->created) {
      for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == sheet.pages[static_cast<size_t>(sheet.startPage)].get()) active = static_cast<int>(i);
      }
    }
    Initialize(*shown[static_cast<size_t>(active)]);
    if (plan.leaveOnPage >= 0 && static_cast<size_t>(plan.leaveOnPage) < shown.size() && plan.leaveOnPage != active) {
      Notify(*shown[static_cast<size_t>(active)], PSN_KILLACTIVE);
      active = plan.leaveOnPage;
      Initialize(*shown[static_cast<size_t>(active)]);
    }
    if (plan.ok) {
      Notify(*shown[static_cast<size_t>(active)], PSN_KILLACTIVE);
      for (Page* page : shown) {
        if (page->initialized) Notify(*page, PSN_APPLY);
      }
    } else {
      for (Page* page : shown) {
        if (page->initialized) Notify(*page, PSN_RESET);
      }
      sheet.result = CPSUI_CANCEL;
    }
  } else if (!plan.ok) {
    sheet.result = CPSUI_CANCEL;
  }
  record.activePage = active;
  for (auto& page : sheet.pages) {
    if (page->window != nullptr) winplat::detail::DestroyHeadlessWindow(page->window);
    page->window = nullptr;
    winplat::control::SheetPageRecord pageRecord;
    pageRecord.title = page->title;
    pageRecord.created = page->created;
    pageRecord.initialized = page->initialized;
    if (page->created && (page->page.dwFlags & PSP_USECALLBACK) != 0 && page->page.pfnCallback != nullptr) {
      page->page.pfnCallback(nullptr, PSPCB_RELEASE, &page->page);
      pageRecord.released = true;
    }
    record.pages.push_back(std::move(pageRecord));
  }
  if (result != nullptr) *result = static_cast<DWORD>(sheet.result);
  return finish(sheet.result);
}
