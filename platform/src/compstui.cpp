// The Common Property Sheet UI without a screen. A sheet is run at once from start to end: the sheet
// function is asked to set up (INIT) and for its header, its pages are created (PSPCB_CREATE), the start
// page is shown (its dialog made from its template, WM_INITDIALOG, then PSN_SETACTIVE), the user's plan
// acts on the pages and moves between them (PSN_KILLACTIVE on the page left, which may refuse; the new
// page is shown as above) and closes the sheet: with OK the active page is left and every initialised
// page applies (PSN_APPLY); then the pages' dialogs are destroyed, the pages released (PSPCB_RELEASE)
// and the sheet function is told to clean up (DESTROY).
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "headless.h"
#include "state.h"
#include "threadstate.h"
#include "winplat/compstui.h"
#include "winplat/errors.h"
#include "winplat/sheetcontrol.h"
#include "winplat/sync.h"
#include "winplat/unicode.h"
#include "winplat/lockrank.h"

namespace {

struct Page {
  PROPSHEETPAGEW page{};
  std::u16string title;  // a copy of the caller's title, else its template's caption (the tab's text)
  WORD templateId = 0;
  HWND window = nullptr;
  bool created = false;
  bool initialized = false;
  int activations = 0;
  DWORD error = 0;
};

struct Sheet {
  PFNPROPSHEETUI function = nullptr;
  PROPSHEETUI_INFO info{};
  HWND window = nullptr;
  std::vector<std::unique_ptr<Page>> pages;
  int startPage = -1;
  LONG result = CPSUI_CANCEL;
};

// The plans and the records are the thread's (threadstate.h): a sheet takes a plan its own thread
// queued, and each thread reads back the sheets it ran.
struct SheetState {
  winplat::RankedMutex mutex{winplat::LockId::kPropertySheets};
  std::vector<Sheet*> running;  // the sheets between their window's making and its end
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
      const std::u16string caption =
          winplat::detail::PageTemplateCaption(given->hInstance, given->pszTemplate, page->templateId);
      if ((given->dwFlags & PSP_USETITLE) != 0 && given->pszTitle != nullptr) {
        page->title = given->pszTitle;
        page->page.pszTitle = page->title.c_str();
      } else {
        page->title = caption;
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

LRESULT Notify(const Sheet& sheet, Page& page, UINT code, LPARAM lParam = 0) {
  if (page.window == nullptr) return 0;
  PSHNOTIFY notice{{sheet.window, 0, code}, lParam};
  return SendMessageW(page.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
}

// Shows a page: its dialog is made the first time (WM_INITDIALOG), then PSN_SETACTIVE.
void Show(const Sheet& sheet, Page& page) {
  if (page.window == nullptr && page.error == 0) {
    page.window = winplat::detail::CreatePageDialog(page.page.hInstance, page.page.pszTemplate, sheet.window,
                                                    page.page.pfnDlgProc, reinterpret_cast<LPARAM>(&page.page), page.title);
    if (page.window == nullptr) {
      page.error = GetLastError() != 0 ? GetLastError() : ERROR_INVALID_DATA;
      return;
    }
    page.initialized = true;
  }
  if (page.window == nullptr) return;
  ShowWindow(page.window, SW_SHOWNA);
  ++page.activations;
  Notify(sheet, page, PSN_SETACTIVE);
}

std::u16string Folded(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'&') continue;
    out += c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  }
  return out;
}

// The position among the shown pages of a page named by its title or its position; -1 when none.
int FindPage(const std::vector<Page*>& shown, const std::u16string& name) {
  for (size_t i = 0; i < shown.size(); ++i) {
    if (!shown[i]->title.empty() && Folded(shown[i]->title) == Folded(name)) return static_cast<int>(i);
  }
  if (name.empty() || name.size() > 4 || name.find_first_not_of(u"0123456789") != std::u16string::npos) return -1;
  size_t position = 0;
  for (char16_t c : name) position = position * 10 + static_cast<size_t>(c - u'0');
  return position < shown.size() ? static_cast<int>(position) : -1;
}

}  // namespace

namespace winplat::control {

void QueueSheetPlan(const SheetPlan& plan) {
  winplat::detail::WithThreadSteps([&](winplat::detail::ThreadSteps& steps) { steps.sheetPlans.push_back(plan); });
}

std::vector<SheetRecord> Sheets() {
  std::vector<SheetRecord> sheets;
  winplat::detail::WithThreadSteps([&](winplat::detail::ThreadSteps& steps) { sheets = steps.sheets; });
  return sheets;
}

std::vector<SheetTab> SheetTabs(HWND sheet) {
  std::vector<SheetTab> tabs;
  if (sheet == nullptr) return tabs;
  SheetState& s = States();
  std::lock_guard lock(s.mutex);
  for (const Sheet* running : s.running) {
    if (running->window != sheet) continue;
    for (const auto& page : running->pages) {
      if (page->created) tabs.push_back({page->title, page->window});
    }
  }
  return tabs;
}

}  // namespace winplat::control

LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI function, LPARAM param, LPDWORD result) {
  if (function == nullptr) return ERR_CPSUI_INVALID_PDATA;
  winplat::control::SheetPlan plan;
  winplat::detail::WithThreadSteps([&](winplat::detail::ThreadSteps& steps) {
    if (!steps.sheetPlans.empty()) {
      plan = std::move(steps.sheetPlans.front());
      steps.sheetPlans.pop_front();
    }
  });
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
    SheetState& s = States();
    {
      std::lock_guard lock(s.mutex);
      std::erase(s.running, &sheet);
    }
    if (sheet.window != nullptr) winplat::detail::DestroyHeadlessWindow(sheet.window);
    winplat::detail::WithThreadSteps(
        [&](winplat::detail::ThreadSteps& steps) { steps.sheets.push_back(std::move(record)); });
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
  {
    SheetState& s = States();
    std::lock_guard lock(s.mutex);
    s.running.push_back(&sheet);
  }

  // Pages: created in the order added; a page whose callback refuses creation is left out. Their
  // dialogs are made when they are first shown.
  for (auto& page : sheet.pages) {
    if ((page->page.dwFlags & PSP_USECALLBACK) != 0 && page->page.pfnCallback != nullptr)
      page->created = page->page.pfnCallback(nullptr, PSPCB_CREATE, &page->page) != 0;
    else
      page->created = true;
  }
  std::vector<Page*> shown;
  for (auto& page : sheet.pages) {
    if (page->created) shown.push_back(page.get());
  }
  record.startPage = sheet.startPage;
  int active = -1;
  bool cancel = !plan.ok;
  if (!shown.empty()) {
    active = 0;
    if (sheet.startPage >= 0 && sheet.pages[static_cast<size_t>(sheet.startPage)]->created) {
      for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == sheet.pages[static_cast<size_t>(sheet.startPage)].get()) active = static_cast<int>(i);
      }
    }
    Show(sheet, *shown[static_cast<size_t>(active)]);
    // Leaves the active page for another: a page that answers PSN_KILLACTIVE with TRUE stays.
    const auto leave = [&]() {
      if (Notify(sheet, *shown[static_cast<size_t>(active)], PSN_KILLACTIVE) == 0) return true;
      ++record.refusedLeaves;
      return false;
    };
    const auto moveTo = [&](int next) {
      if (next == active || !leave()) return;
      if (HWND window = shown[static_cast<size_t>(active)]->window) ShowWindow(window, SW_HIDE);
      active = next;
      Show(sheet, *shown[static_cast<size_t>(active)]);
    };
    for (const auto& action : plan.actions) {
      Page& page = *shown[static_cast<size_t>(active)];
      if (action.kind == winplat::control::Action::Kind::ShowPage) {
        const int next = FindPage(shown, action.text);
        if (next < 0) record.failure = "no page \"" + winplat::Utf16ToUtf8(action.text) + "\" on the sheet";
        else moveTo(next);
      } else if (action.kind == winplat::control::Action::Kind::Help) {
        Notify(sheet, page, PSN_HELP);
      } else if (page.window == nullptr) {
        record.failure = "the page \"" + winplat::Utf16ToUtf8(page.title) + "\" has no dialog";
      } else {
        record.failure = winplat::detail::RunAction(page.window, action);
      }
      if (!record.failure.empty()) break;
    }
    if (record.failure.empty() && plan.leaveOnPage >= 0 && static_cast<size_t>(plan.leaveOnPage) < shown.size())
      moveTo(plan.leaveOnPage);
    cancel = cancel || !record.failure.empty();
    if (!cancel) {
      if (!leave()) {
        record.okRefused = true;
      } else {
        for (Page* page : shown) {
          if (page->initialized && Notify(sheet, *page, PSN_APPLY, TRUE) != PSNRET_NOERROR) {
            record.okRefused = true;
            break;
          }
        }
      }
    }
    if (cancel || record.okRefused) {
      for (Page* page : shown) {
        if (page->initialized) Notify(sheet, *page, PSN_RESET);
      }
      sheet.result = CPSUI_CANCEL;
    }
  } else if (cancel) {
    sheet.result = CPSUI_CANCEL;
  }
  record.activePage = active;
  for (auto& page : sheet.pages) {
    if (page->window != nullptr) winplat::detail::DestroyHeadlessWindow(page->window);
    page->window = nullptr;
    winplat::control::SheetPageRecord pageRecord;
    pageRecord.title = page->title;
    pageRecord.templateId = page->templateId;
    pageRecord.created = page->created;
    pageRecord.initialized = page->initialized;
    pageRecord.shown = page->initialized;
    pageRecord.activations = page->activations;
    pageRecord.error = page->error;
    if (page->created && (page->page.dwFlags & PSP_USECALLBACK) != 0 && page->page.pfnCallback != nullptr) {
      page->page.pfnCallback(nullptr, PSPCB_RELEASE, &page->page);
      pageRecord.released = true;
    }
    record.pages.push_back(std::move(pageRecord));
  }
  if (result != nullptr) *result = static_cast<DWORD>(sheet.result);
  return finish(sheet.result);
}
