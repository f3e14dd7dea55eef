/*
 * Routes a dialog's messages to the wrappers that own its controls and then brings settings and
 * controls up to date. RouteToWindow and BroadcastMessage open a change, collect the wrappers'
 * marks and leave it to AfterChange to resolve, refresh and close the change. Property pages,
 * modal dialogs and timed dialogs share GDialog::DialogProc; their window procedures differ in how
 * they find the object, which must have its window handle before WM_INITDIALOG is handled.
 * RunModal closes the caller's open changes while the inner dialog runs and opens them again
 * afterwards.
 */
#include "dialog.h"

#include "core/strconv.h"
#include "uictx.h"
#include "uihelp.h"
#include "winnt40/uiext.h"
#include "winplat/commctrl.h"
#include "winplat/sysinfo.h"
#include "winplat/user.h"
#include "wrapper.h"

namespace {

constexpr UINT kFirstMouseMessage = WM_MOUSEMOVE;
// The range ends with the right button, so middle button and wheel messages are not routed.
constexpr UINT kLastMouseMessage = WM_RBUTTONDBLCLK;
// As the answer to WM_VKEYTOITEM, -2 tells the list box that the key was dealt with and it should
// do nothing more.
constexpr INT_PTR kNoItemAction = -2;

// A control list as WinHelpA takes it: pairs ending {0, 0}.
std::vector<DWORD> HelpPairs(const std::vector<GControlEntry>& controls) {
  std::vector<DWORD> pairs;
  // Two DWORDs for each control and two for the end: three controls need 8.
  pairs.reserve(2 * controls.size() + 2);
  for (const GControlEntry& entry : controls) {
    pairs.push_back(static_cast<DWORD>(entry.controlId));
    pairs.push_back(static_cast<DWORD>(entry.helpId));
  }
  pairs.push_back(0);
  pairs.push_back(0);
  return pairs;
}

bool HasHelpId(const GWrapper& wrapper) {
  for (const GControlEntry& entry : wrapper.GetControlList()) {
    // Both 0 and -1 count as no help; one entry with another id is enough.
    if (entry.helpId != 0 && entry.helpId != -1) return true;
  }
  return false;
}

}  // namespace

// ---- GDialog ------------------------------------------------------------------------------------------

GDialog::GDialog(uint16_t dialogId, GUIContext* context, bool, uint16_t helpBase)
    : context_(context), dialogId_(dialogId), helpBase_(helpBase) {
  if (context_ != nullptr) helpFile_ = WideToNarrow(context_->GetHelpFilePath());
}

GDialog::~GDialog() {
  // The loop fixes the order of destruction to the order of adding, while the dialog's other
  // members still exist.
  for (auto& wrapper : wrappers_) wrapper.reset();
}

void GDialog::AddWrapper(std::unique_ptr<GWrapper> wrapper) {
  // Null is dropped here, so the loops over the list can use each entry untested.
  if (wrapper != nullptr) wrappers_.push_back(std::move(wrapper));
}

void GDialog::AttachWrappers() {
  for (auto& wrapper : wrappers_) {
    wrapper->Attach(window_);
    wrapper->Refresh(false);
  }
}

void GDialog::RefreshAll(bool force) {
  for (auto& wrapper : wrappers_) wrapper->Refresh(force);
}

int16_t GDialog::BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  context_->BeginChange(window_);
  int16_t mark = 0;
  // The marks are combined without stopping early, so each wrapper sees the message even after one
  // has reported a change.
  for (auto& wrapper : wrappers_) mark = static_cast<int16_t>(mark | wrapper->OnMessage(message, wParam, lParam));
  return AfterChange(mark);
}

int16_t GDialog::RouteToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  context_->BeginChange(window_);
  GWrapper* wrapper = FindWrapperByWindow(window);
  // A window without a wrapper gives mark 0 but still passes through AfterChange, which closes the
  // change opened above.
  const int16_t mark = wrapper != nullptr ? wrapper->OnMessage(message, wParam, lParam) : 0;
  return AfterChange(mark);
}

int16_t GDialog::RouteToControl(int controlId, UINT message, WPARAM wParam, LPARAM lParam) {
  return RouteToWindow(GetDlgItem(window_, controlId), message, wParam, lParam);
}

INT_PTR GDialog::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // Wrappers must be attached before the forced refresh, and settings resolved before it, so
      // that the controls first show resolved values.
      AttachWrappers();
      context_->Resolve(true);
      RefreshAll(true);
      return 1;
    case WM_COMMAND:
    case WM_DRAWITEM: {
      // For WM_COMMAND the low word is the control id and the high word the notification; for
      // WM_DRAWITEM wParam is the id itself. One expression serves both.
      const int id = LOWORD(wParam);
      if (id == uidialog::kHelpButton) ShowContextHelp();
      else RouteToControl(id, message, wParam, lParam);
      return 0;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header == nullptr) return 0;
      switch (header->code) {
        case UDN_DELTAPOS:
          RouteToControl(LOWORD(wParam), message, wParam, lParam);
          return 0;
        case PSN_HELP:
          ShowContextHelp();
          return 1;
        case PSN_KILLACTIVE:
          // Wrappers can take over pending input here, but their marks do not reach the sheet: the
          // answer 0 lets the page be left.
          BroadcastMessage(message, wParam, lParam);
          return 0;
        case PSN_SETACTIVE:
          // Settings may have changed on another page meanwhile, so everything is resolved and
          // refreshed by force.
          context_->Resolve(true);
          RefreshAll(true);
          return 0;
        default:
          return 0;
      }
    }
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (info != nullptr) ShowHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP);
      return 0;
    }
    case WM_CONTEXTMENU: {
      auto* window = reinterpret_cast<HWND>(wParam);
      // Help comes first; the owning wrapper sees the click only when there was no help to show.
      if (!ShowHelp(window, HELP_CONTEXTMENU)) RouteToWindow(window, message, wParam, lParam);
      return 0;
    }
    case WM_SETCURSOR: {
      GWrapper* wrapper = FindWrapperByWindow(reinterpret_cast<HWND>(wParam));
      // Sent without opening a change. The wrapper's result is the message's answer here, not a
      // change mark: nonzero says that the cursor has been set.
      return wrapper != nullptr ? wrapper->OnMessage(message, wParam, lParam) : 0;
    }
    case WM_VKEYTOITEM:
      BroadcastMessage(message, wParam, lParam);
      return kNoItemAction;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // lParam is the handle of the scroll bar or up-down control that sent the message.
      RouteToWindow(reinterpret_cast<HWND>(lParam), message, wParam, lParam);
      return 0;
    default:
      break;
  }
  if (message >= kFirstMouseMessage && message <= kLastMouseMessage) {
    const POINT point{static_cast<LONG>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                      static_cast<LONG>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
    // Disabled controls and plain static ones let the mouse through to the dialog.
    // ChildWindowFromPoint still finds them, so their wrappers get the message, with the point in
    // the dialog's coordinates.
    HWND child = ChildWindowFromPoint(window_, point);
    if (child != nullptr) RouteToWindow(child, message, wParam, lParam);
  }
  return 0;
}

HWND GDialog::GetHwnd() const { return window_; }

bool GDialog::ShowHelp(HWND window, UINT command) {
  // A built table serves the whole dialog, whichever window was asked about. Without one, only the
  // pairs of the wrapper owning the window are used.
  if (!helpTable_.empty()) {
    WinHelpA(window, helpFile_.c_str(), command, reinterpret_cast<ULONG_PTR>(helpTable_.data()));
    return true;
  }
  GWrapper* wrapper = FindWrapperWithHelp(window);
  if (wrapper == nullptr) return false;
  const std::vector<DWORD> pairs = HelpPairs(wrapper->GetControlList());
  WinHelpA(window, helpFile_.c_str(), command, reinterpret_cast<ULONG_PTR>(pairs.data()));
  return true;
}

GWrapper* GDialog::FindWrapperByWindow(HWND window) {
  for (auto& wrapper : wrappers_) {
    if (wrapper->OwnsWindow(window)) return wrapper.get();
  }
  return nullptr;
}

GWrapper* GDialog::FindWrapperWithHelp(HWND window) {
  for (auto& wrapper : wrappers_) {
    // The search goes on past an owner without help ids, so another wrapper owning the same window
    // can supply them.
    if (wrapper->OwnsWindow(window) && HasHelpId(*wrapper)) return wrapper.get();
  }
  return nullptr;
}

void GDialog::BuildHelpIdTable() {
  // Call this after the last AddWrapper, as later wrappers are not included. The closing zeros
  // make the table non-empty even without wrappers, so ShowHelp uses it from then on.
  helpTable_.clear();
  for (auto& wrapper : wrappers_) {
    for (const GControlEntry& entry : wrapper->GetControlList()) {
      helpTable_.push_back(static_cast<DWORD>(entry.controlId));
      helpTable_.push_back(static_cast<DWORD>(entry.helpId));
    }
  }
  helpTable_.push_back(0);
  helpTable_.push_back(0);
}

void GDialog::SetHwnd(HWND window) { window_ = window; }

int16_t GDialog::AfterChange(int16_t mark) {
  // A mark alone refreshes without force, leaving wrappers to skip unchanged parts; a modified
  // context forces the refresh with or without a mark. With neither, nothing is refreshed.
  if (mark != 0) {
    context_->Resolve(context_->IsModified());
    RefreshAll(context_->IsModified());
  } else if (context_->IsModified()) {
    context_->Resolve(true);
    RefreshAll(true);
  }
  // The change is closed only after the refresh, and the modified flag is cleared last so that it
  // does not carry over to the next message.
  context_->EndChange();
  context_->SetModified(false);
  return 0;
}

void GDialog::ShowContextHelp() { WinHelpA(window_, helpFile_.c_str(), HELP_CONTEXT, helpBase_); }

// ---- GPropertyPage ------------------------------------------------------------------------------------

GPropertyPage::GPropertyPage(PROPSHEETPAGEW* record, HMODULE resources, uint16_t dialogId, GUIContext* context,
                             bool helpFlag, uint16_t helpBase)
    : GDialog(dialogId, context, helpFlag, helpBase), record_(record) {
  if (record_ == nullptr) return;
  // A title that the builder stored is the page's title, not the template's caption.
  record_->dwFlags = PSP_RTLREADING | (helpFlag ? PSP_HASHELP : 0) | (record_->pszTitle != nullptr ? PSP_USETITLE : 0);
  record_->hInstance = resources;
  record_->pszTemplate = MAKEINTRESOURCEW(dialogId);
  record_->pfnDlgProc = PropertyPageProc;
  // The window procedure finds the page through this pointer, so lParam must be set before
  // construction and the host record must live as long as the page's window.
  if (auto* host = reinterpret_cast<GUIPageRecord*>(record_->lParam)) host->page = this;
}

GPropertyPage::~GPropertyPage() = default;

INT_PTR GPropertyPage::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const INT_PTR answer = GDialog::DialogProc(message, wParam, lParam);
  // The context hears of the message after the wrappers have handled it; the answer stays that of
  // the base class.
  GetContext()->OnPageMessage(GetHwnd(), message, wParam, lParam);
  return answer;
}

INT_PTR PropertyPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PROPSHEETPAGEW* record = nullptr;
  if (message == WM_INITDIALOG) {
    record = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
  } else {
    record = reinterpret_cast<PROPSHEETPAGEW*>(GetWindowLongPtrW(window, DWLP_USER));
  }
  auto* host = record != nullptr ? reinterpret_cast<GUIPageRecord*>(record->lParam) : nullptr;
  auto* page = host != nullptr ? static_cast<GPropertyPage*>(host->page) : nullptr;
  // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find no record yet and get the
  // default handling.
  if (page == nullptr) return 0;
  if (message == WM_INITDIALOG) {
    page->SetHwnd(window);
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(record));
  }
  const INT_PTR answer = page->DialogProc(message, wParam, lParam);
  // Cleared only after the page has handled WM_DESTROY; what follows no longer reaches it.
  if (message == WM_DESTROY) SetWindowLongPtrW(window, DWLP_USER, 0);
  return answer;
}

// ---- the modal dialogs --------------------------------------------------------------------------------

namespace uidialog {

INT_PTR RunModal(GDialog& dialog, HWND owner, bool useScope, DLGPROC procedure) {
  GUIContext* context = dialog.GetContext();
  HWND saved = context->GetActiveWindow();
  context->Resolve(false);
  int closed = 0;
  int16_t left = 0;
  do {
    // EndChange returns how many changes are still open. With two nested ones it gives 1, then 0,
    // so closed is 2 and two are opened again below. The loop runs at least once, so the caller
    // should be inside a change.
    left = context->EndChange();
    ++closed;
  } while (left > 0);
  if (useScope) context->PushChangeScope();
  EnableWindow(owner, FALSE);
  const INT_PTR result = DialogBoxParamW(uihelp::GetResourceInstance(), MAKEINTRESOURCEW(dialog.GetDialogId()), owner,
                                         procedure, reinterpret_cast<LPARAM>(&dialog));
  EnableWindow(owner, TRUE);
  if (useScope) context->PopChangeScope(result == IDCANCEL);
  for (int i = 0; i < closed; ++i) context->BeginChange(saved);
  // Makes the caller's AfterChange resolve and force a refresh, even if its wrapper returns 0.
  context->SetModified(true);
  return result;
}

bool EndOnButton(GDialog& dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND) return false;
  const int id = LOWORD(wParam);
  if (id != IDOK && id != IDCANCEL && id != kCloseButton) return false;
  // The button's wrapper acts before the dialog ends but cannot stop it. Esc sends IDCANCEL even
  // without such a button; then nothing is routed and the dialog just closes.
  if (GetDlgItem(dialog.GetHwnd(), id) != nullptr) dialog.RouteToControl(id, message, wParam, lParam);
  EndDialog(dialog.GetHwnd(), id);
  return true;
}

void* ModalObject(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    return reinterpret_cast<void*>(lParam);
  }
  return reinterpret_cast<void*>(GetWindowLongPtrW(window, DWLP_USER));
}

void ForgetModalObject(HWND window, UINT message) {
  if (message == WM_DESTROY) SetWindowLongPtrW(window, DWLP_USER, 0);
}

}  // namespace uidialog

GModalDialog::GModalDialog(uint16_t dialogId, GUIContext* context, bool helpFlag, uint16_t helpBase)
    : GDialog(dialogId, context, helpFlag, helpBase) {}

GModalDialog::~GModalDialog() = default;

INT_PTR GModalDialog::DoModal(HWND owner, bool useScope) {
  return uidialog::RunModal(*this, owner, useScope, ModalDlgProc);
}

INT_PTR GModalDialog::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Closing buttons stop here, since the base class would route them to their wrapper a second
  // time.
  if (uidialog::EndOnButton(*this, message, wParam, lParam)) return 0;
  return GDialog::DialogProc(message, wParam, lParam);
}

INT_PTR GModalDialog::ModalDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* dialog = static_cast<GModalDialog*>(uidialog::ModalObject(window, message, lParam));
  if (dialog == nullptr) return 0;
  if (message == WM_INITDIALOG) dialog->SetHwnd(window);
  const INT_PTR answer = dialog->DialogProc(message, wParam, lParam);
  uidialog::ForgetModalObject(window, message);
  return answer;
}

GTimedModalDialog::GTimedModalDialog(uint16_t dialogId, GUIContext* context, uint16_t timeoutSeconds,
                                     int32_t showFlagId, bool helpFlag, uint16_t helpBase)
    : GDialog(dialogId, context, helpFlag, helpBase), timeout_(timeoutSeconds), showFlagId_(showFlagId) {}

GTimedModalDialog::~GTimedModalDialog() = default;

INT_PTR GTimedModalDialog::DoModal(HWND owner, bool useScope) {
  return uidialog::RunModal(*this, owner, useScope, ModalDlgProc);
}

INT_PTR GTimedModalDialog::TimedDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      int16_t show = 0;
      GetContext()->GetSettingsView().GetValue(showFlagId_, show);
      if (show != 0) {
        start_ = GetTickCount();
        lastTick_ = start_;
        SetTimer(window, uidialog::kTimerId, uidialog::kTimedModalPeriod, nullptr);
      } else {
        // With the show flag at 0 the dialog ends at once with IDOK, so the caller sees the same
        // result as after a timeout.
        EndDialog(window, IDOK);
      }
      break;
    }
    case WM_DESTROY: {
      KillTimer(window, uidialog::kTimerId);
      // The check box can still be read because a parent gets WM_DESTROY before its children are
      // destroyed.
      if (GetDlgItem(window, uidialog::kDontShowAgain) != nullptr &&
          IsDlgButtonChecked(window, uidialog::kDontShowAgain) == BST_CHECKED) {
        GetContext()->GetSettingsView().SetValue(showFlagId_, 0);
      }
      break;
    }
    case WM_COMMAND:
      if (uidialog::EndOnButton(*this, message, wParam, lParam)) return 0;
      break;
    case WM_TIMER: {
      lastTick_ = GetTickCount();
      // Unsigned subtraction stays right when the tick count wraps: from FFFFFF00 to 00000100 is
      // 512 ms. The division rounds down, so a timeout of 5 holds at 4999 ms and ends at the first
      // tick from 5000 ms on.
      if ((lastTick_ - start_) / 1000 >= timeout_) EndDialog(window, IDOK);
      return 0;
    }
    default:
      break;
  }
  return GDialog::DialogProc(message, wParam, lParam);
}

INT_PTR GTimedModalDialog::ModalDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* dialog = static_cast<GTimedModalDialog*>(uidialog::ModalObject(window, message, lParam));
  if (dialog == nullptr) return 0;
  if (message == WM_INITDIALOG) dialog->SetHwnd(window);
  const INT_PTR answer = dialog->TimedDialogProc(window, message, wParam, lParam);
  uidialog::ForgetModalObject(window, message);
  return answer;
}
