// Dialogs from templates: the dialog window's procedure (the answer rule of the default dialog
// procedure), modeless, modal and page dialogs, and the dialog-item calls. A modal dialog never waits:
// the actions queued for its template run after WM_INITDIALOG, and the platform ends a dialog they leave
// open with IDCANCEL.
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "headless.h"
#include "resparse.h"
#include "state.h"
#include "threadstate.h"
#include "winplat/dialogcontrol.h"
#include "winplat/errors.h"
#include "winplat/resources.h"
#include "winplat/sheetcontrol.h"
#include "winplat/sync.h"
#include "winplat/user.h"
#include "winplat/winnls.h"
#include "wintable.h"
#include "winplat/lockrank.h"

namespace {

using winplat::detail::DialogTemplate;
using winplat::detail::Find;
using winplat::detail::FindQuiet;
using winplat::detail::Kind;
using winplat::detail::LockWindows;
using winplat::detail::Window;

// Messages whose answer is what the dialog procedure returns, not DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
  // These messages carry their result in the return value itself, such as the focus choice of
  // WM_INITDIALOG or the brush of a color message. The color messages have consecutive numbers, so
  // a range test covers them.
  return message == WM_INITDIALOG || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
         message == WM_VKEYTOITEM || message == WM_CHARTOITEM || message == WM_COMPAREITEM ||
         message == WM_QUERYDRAGICON;
}

// The template of the instance's resource file; none (with the last error) when it is missing or damaged.
std::optional<DialogTemplate> LoadTemplate(HINSTANCE instance, LPCWSTR name, WORD& id) {
  // Only numeric names are accepted, because the number also becomes the template id by which
  // queued actions are matched.
  if (name == nullptr || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return {};
  }
  // For a numeric resource the pointer value is the id itself, not an address. It is stored before
  // the lookup, so the caller has it even when loading fails.
  id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  HRSRC resource = FindResourceW(instance, name, RT_DIALOG);
  if (resource == nullptr) return {};
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(instance, resource)));
  if (bytes == nullptr) return {};
  auto parsed = winplat::detail::ParseDialogTemplate(std::span(bytes, SizeofResource(instance, resource)));
  if (!parsed) SetLastError(ERROR_INVALID_DATA);
  return parsed;
}

// A horizontal unit is a quarter of 6 pixels and a vertical one an eighth of 13. Edges are scaled
// rather than sizes, so controls that touch in the template still touch after rounding. With x = 7
// and cx = 50 the edges are 10.5 and 85.5, which MulDiv rounds to 11 and 86.
RECT DialogUnits(int x, int y, int cx, int cy) {
  RECT r{x, y, x + cx, y + cy};
  r.left = MulDiv(r.left, 6, 4);
  r.right = MulDiv(r.right, 6, 4);
  r.top = MulDiv(r.top, 13, 8);
  r.bottom = MulDiv(r.bottom, 13, 8);
  return r;
}

// The dialog window and its controls; WM_INITDIALOG is not sent yet. Null (with the last error) when a
// control's class is not registered.
HWND BuildDialog(const DialogTemplate& t, HWND parent, DLGPROC procedure, HINSTANCE instance, WORD id, bool page,
                 bool modal) {
  // The dialog starts hidden whatever the template says; Initialize sets WS_VISIBLE once the
  // controls exist.
  DWORD style = t.style & ~WS_VISIBLE;
  RECT rect = DialogUnits(t.x, t.y, t.cx, t.cy);
  if (page) {
    // A page lies inside its sheet's frame, where the sheet shows it.
    style = (style & ~WS_POPUP) | WS_CHILD;
    // Only the size comes from the template; its position is replaced by the sheet's page origin.
    rect = RECT{winplat::control::kSheetPageLeft, winplat::control::kSheetPageTop,
                winplat::control::kSheetPageLeft + rect.right - rect.left,
                winplat::control::kSheetPageTop + rect.bottom - rect.top};
  }
  HWND dialog = winplat::detail::MakeWindow(0, WC_DIALOG, t.caption, style, rect, parent, 0, instance, nullptr);
  if (dialog == nullptr) return nullptr;
  {
    // The procedure is attached after MakeWindow returns, so it cannot see messages sent while the
    // dialog window itself was being made.
    auto lock = LockWindows();
    Window* w = FindQuiet(dialog);
    w->dialogProc = procedure;
    w->templateId = id;
    w->modal = modal;
  }
  for (const auto& item : t.items) {
    const RECT r = DialogUnits(item.x, item.y, item.cx, item.cy);
    // Each control is forced to be a child of the dialog, even if its template style says popup.
    if (winplat::detail::MakeWindow(0, item.className, item.text, (item.style | WS_CHILD) & ~WS_POPUP, r, dialog,
                                    item.id, instance, nullptr) == nullptr) {
      // Saved because the cleanup below may change the last error, and the caller should learn why
      // the control failed.
      const DWORD error = GetLastError();
      {
        auto lock = LockWindows();
        // Detaching the procedure keeps teardown messages away from code that never received
        // WM_INITDIALOG.
        if (Window* w = FindQuiet(dialog)) w->dialogProc = nullptr;
      }
      DestroyWindow(dialog);
      SetLastError(error);
      return nullptr;
    }
  }
  return dialog;
}

// Shows the dialog and sends WM_INITDIALOG; a non-zero answer gives the first tab stop the focus.
void Initialize(HWND dialog, LPARAM initParam, bool show) {
  HWND first = nullptr;
  {
    // The lock covers only the search. It is released before the message goes out, so the dialog
    // procedure does not run under it.
    auto lock = LockWindows();
    Window* w = FindQuiet(dialog);
    if (w == nullptr) return;
    if (show) w->style |= WS_VISIBLE;
    for (HWND child : w->children) {
      Window* c = FindQuiet(child);
      // A control can take the initial focus only if it is a tab stop, visible and enabled; the
      // first such child wins.
      if (c != nullptr && (c->style & WS_TABSTOP) != 0 && (c->style & WS_VISIBLE) != 0 && (c->style & WS_DISABLED) == 0) {
        first = child;
        break;
      }
    }
  }
  // A zero answer means the procedure has dealt with the focus itself. The control is checked
  // again because the handler may have destroyed it.
  if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam) != 0 && first != nullptr &&
      IsWindow(first))
    SetFocus(first);
}

// The caller must hold the window lock, since this walks live window records.
HWND DefaultButton(Window& dialog) {
  for (HWND child : dialog.children) {
    Window* c = FindQuiet(child);
    if (c == nullptr || c->kind != Kind::Button) continue;
    // Once DM_SETDEFID has stored an id, only that id counts; until then the first button with the
    // default style is taken.
    if (dialog.defaultId != 0 ? c->id == dialog.defaultId : (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return child;
  }
  return nullptr;
}

}  // namespace

namespace winplat::detail {

LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DLGPROC procedure = nullptr;
  {
    // The procedure pointer is copied under the lock and called after its release, so the
    // procedure can use the other window calls.
    auto lock = LockWindows();
    Window* w = FindQuiet(window);
    if (w == nullptr) return 0;
    procedure = w->dialogProc;
  }
  const INT_PTR handled = procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
  // A zero answer to one of these messages means "not handled" and falls through to the default
  // processing.
  if (AnswersDirectly(message)) return handled != 0 ? handled : DefWindowProcW(window, message, wParam, lParam);
  if (handled != 0) {
    auto lock = LockWindows();
    // Looked up again because the procedure may have destroyed the window; the earlier pointer
    // must not be reused.
    Window* w = FindQuiet(window);
    return w != nullptr ? w->messageResult : 0;
  }
  switch (message) {
    case DM_SETDEFID: {
      auto lock = LockWindows();
      Window* w = FindQuiet(window);
      if (w == nullptr) return FALSE;
      // Moves the default look between push buttons: the named one gains BS_DEFPUSHBUTTON and
      // others that have it go back to BS_PUSHBUTTON. Other button types, such as check boxes,
      // keep their style.
      for (HWND child : w->children) {
        Window* c = FindQuiet(child);
        if (c == nullptr || c->kind != Kind::Button) continue;
        const DWORD type = c->style & BS_TYPEMASK;
        if (c->id == static_cast<int>(wParam) && type == BS_PUSHBUTTON) c->style = (c->style & ~BS_TYPEMASK) | BS_DEFPUSHBUTTON;
        else if (c->id != static_cast<int>(wParam) && type == BS_DEFPUSHBUTTON) c->style = (c->style & ~BS_TYPEMASK) | BS_PUSHBUTTON;
      }
      // The id is stored even if no button carries it; DefaultButton then finds none.
      w->defaultId = static_cast<int>(wParam);
      return TRUE;
    }
    case DM_GETDEFID: {
      auto lock = LockWindows();
      Window* w = FindQuiet(window);
      HWND button = w != nullptr ? DefaultButton(*w) : nullptr;
      Window* b = FindQuiet(button);
      // The high word DC_HASDEFID tells an answer from the plain 0 that means there is no default
      // button.
      return b != nullptr ? MAKELONG(static_cast<WORD>(b->id), DC_HASDEFID) : 0;
    }
    case WM_CLOSE:
      // Closing is turned into a press of Cancel, so the dialog's own procedure decides whether to
      // end; the window is not destroyed here.
      SendMessageW(window, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool DialogEnded(HWND dialog) {
  auto lock = LockWindows();
  Window* w = FindQuiet(dialog);
  // A window that no longer exists counts as ended, so DialogBoxParamW does not try to end it
  // again.
  return w == nullptr || w->ended;
}

HWND CreatePageDialog(HINSTANCE instance, LPCWSTR templateName, HWND sheet, DLGPROC procedure, LPARAM initParam,
                      const std::u16string& title) {
  DialogTemplate t;
  WORD id = 0;
  // Without a template the page is an empty dialog with id 0 that carries only the title.
  if (templateName != nullptr) {
    auto loaded = LoadTemplate(instance, templateName, id);
    if (!loaded) return nullptr;
    t = std::move(*loaded);
  }
  // The template's own caption wins; the title only fills a gap.
  if (t.caption.empty()) t.caption = title;
  HWND dialog = BuildDialog(t, sheet, procedure, instance, id, true, false);
  if (dialog != nullptr) Initialize(dialog, initParam, true);
  return dialog;
}

std::u16string PageTemplateCaption(HINSTANCE instance, LPCWSTR templateName, WORD& id) {
  id = 0;
  if (templateName == nullptr) return {};
  // This is only a peek at the caption, so a failed load must not disturb the caller's last error.
  const DWORD error = GetLastError();
  auto loaded = LoadTemplate(instance, templateName, id);
  SetLastError(error);
  return loaded ? loaded->caption : std::u16string();
}

}  // namespace winplat::detail

// ---- dialogs ------------------------------------------------------------------------------------------------

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure, LPARAM initParam) {
  WORD id = 0;
  auto t = LoadTemplate(instance, templateName, id);
  if (!t) return nullptr;
  HWND dialog = BuildDialog(*t, parent, procedure, instance, id, false, false);
  // The visibility is read from the template, because BuildDialog has removed it from the window's
  // style.
  if (dialog != nullptr) Initialize(dialog, initParam, (t->style & WS_VISIBLE) != 0);
  return dialog;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure, LPARAM initParam) {
  WORD id = 0;
  auto t = LoadTemplate(instance, templateName, id);
  if (!t) return -1;
  // Remembered before the dialog exists, since initialization may move the focus into it.
  const HWND focus = GetFocus();
  HWND dialog = BuildDialog(*t, parent, procedure, instance, id, false, true);
  if (dialog == nullptr) return -1;
  // A modal dialog is shown even if its template lacks WS_VISIBLE.
  Initialize(dialog, initParam, true);
  winplat::control::DialogRecord record;
  record.templateId = id;
  record.caption = t->caption;
  // The actions queued for the template belong to this showing, even when WM_INITDIALOG ended it.
  std::vector<winplat::control::Action> actions;
  // Read after WM_INITDIALOG, so entries queued by caption match the text the procedure may have
  // set; record.caption keeps the template's text.
  const std::u16string caption = winplat::detail::HeadlessWindowText(dialog);
  winplat::detail::WithThreadSteps([&](winplat::detail::ThreadSteps& steps) {
    auto& queued = steps.dialogActions;
    // An entry with template id 0 is one queued by caption. Requiring a non-zero id keeps a dialog
    // whose id is 0 from taking such an entry by accident.
    auto found = std::find_if(queued.begin(), queued.end(),
                              [&](const auto& entry) { return entry.templateId == id && id != 0; });
    if (found == queued.end()) {
      // The caption is tried only when no entry has the id, so an id match wins even over a
      // caption entry queued earlier.
      found = std::find_if(queued.begin(), queued.end(), [&](const auto& entry) {
        return entry.templateId == 0 && winplat::detail::SameName(entry.caption, caption);
      });
    }
    if (found != queued.end()) {
      // The entry is taken out before its actions run. It therefore serves one showing, and a
      // second dialog with the same id gets the next entry in the queue.
      actions = std::move(found->actions);
      queued.erase(found);
    }
  });
  record.failure = winplat::control::RunActions(dialog, actions);
  if (!winplat::detail::DialogEnded(dialog)) {
    EndDialog(dialog, IDCANCEL);
    record.endedByPlatform = true;
  }
  // The description and the result must be collected before DestroyWindow removes the window they
  // come from.
  record.description = winplat::control::Describe(dialog);
  {
    auto lock = LockWindows();
    if (Window* w = FindQuiet(dialog)) record.result = w->endResult;
  }
  DestroyWindow(dialog);
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  // Recorded after teardown, so a dialog opened and closed by one of the actions appears before
  // the dialog that contained it.
  winplat::detail::WithThreadSteps([&](winplat::detail::ThreadSteps& steps) { steps.dialogs.push_back(record); });
  return record.result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  bool hide = false;
  {
    auto lock = LockWindows();
    Window* w = Find(dialog);
    if (w == nullptr) return FALSE;
    w->ended = true;
    w->endResult = result;
    // A modal dialog is only marked here, and DialogBoxParamW destroys it later. A modeless one
    // has no such loop behind it, so it is hidden at once but continues to exist.
    hide = !w->modal;
  }
  if (hide) ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  auto lock = LockWindows();
  Window* w = Find(dialog);
  if (w == nullptr) return nullptr;
  // Searches direct children only; with duplicate ids the first one wins.
  for (HWND child : w->children) {
    Window* c = FindQuiet(child);
    if (c != nullptr && c->id == id) return child;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  // The 0 for a missing item looks the same as a control that answered 0.
  return item != nullptr ? SendMessageW(item, message, wParam, lParam) : 0;
}

namespace {

std::u16string ItemText(HWND dialog, int id, bool& found) {
  HWND item = GetDlgItem(dialog, id);
  // Lets the caller tell a missing item from one with empty text.
  found = item != nullptr;
  if (!found) return {};
  const int length = GetWindowTextLengthW(item);
  // The extra character is for the terminator, which GetWindowTextW counts against the buffer
  // size.
  std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  const int copied = GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
  // Cut to what was copied, which drops the terminator and copes with text that changed between
  // the two calls.
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return text;
}

}  // namespace

// Accepts spaces, a minus sign if signed, digits and trailing spaces, and nothing else. Failures
// return 0 with *translated left FALSE, so only that flag tells a failure from a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated != nullptr) *translated = FALSE;
  bool found = false;
  const std::u16string text = ItemText(dialog, id, found);
  size_t at = 0;
  while (at < text.size() && text[at] == u' ') ++at;
  bool negative = false;
  if (isSigned && at < text.size() && text[at] == u'-') {
    negative = true;
    ++at;
  }
  const size_t digits = at;
  uint64_t value = 0;
  while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
    value = value * 10 + static_cast<uint64_t>(text[at] - u'0');
    // Checking after every digit keeps value below 2^32 before the next multiplication, so the
    // 64-bit arithmetic cannot wrap however long the text is.
    if (value > 0xFFFFFFFFull) return 0;
    ++at;
  }
  size_t tail = at;
  while (tail < text.size() && text[tail] == u' ') ++tail;
  // No digits at all also covers a missing item, whose text is empty.
  if (at == digits || tail != text.size()) return 0;
  // The negative range reaches one further: "-2147483648" is accepted as signed, "2147483648" is
  // not.
  if (isSigned && value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
  if (translated != nullptr) *translated = TRUE;
  // Negating in 64 bits matters for 2147483648, whose negative fits an int although the number
  // itself does not.
  return negative ? static_cast<UINT>(-static_cast<int64_t>(value)) : static_cast<UINT>(value);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits read differently: 0xFFFFFFFF becomes "-1" when signed and "4294967295"
  // otherwise.
  const std::string digits = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  const std::u16string text(digits.begin(), digits.end());
  return SetDlgItemTextW(dialog, id, text.c_str());
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
  if (text == nullptr || maxCount <= 0) return 0;
  // Terminated first, so the caller gets an empty string even when the item is missing.
  text[0] = 0;
  HWND item = GetDlgItem(dialog, id);
  return item != nullptr ? static_cast<UINT>(GetWindowTextW(item, text, maxCount)) : 0;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount) {
  if (text == nullptr || maxCount <= 0) return 0;
  text[0] = 0;
  bool found = false;
  const std::u16string wide = ItemText(dialog, id, found);
  if (!found || wide.empty()) return 0;
  // Two bytes per UTF-16 unit are enough for single-byte and double-byte ANSI pages.
  std::string narrow(wide.size() * 2 + 1, '\0');
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                                    static_cast<int>(narrow.size()), nullptr, nullptr);
  // maxCount is in bytes and includes the terminator: with maxCount 4, "hello" yields "hel" and
  // the result 3.
  const size_t copied = std::min(static_cast<size_t>(std::max(n, 0)), static_cast<size_t>(maxCount - 1));
  std::copy_n(narrow.data(), copied, text);
  text[copied] = 0;
  return static_cast<UINT>(copied);
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item != nullptr ? SetWindowTextW(item, text) : FALSE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  // TRUE says that the item exists, not that it acted on the message.
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  // A missing item gives 0, which equals BST_UNCHECKED.
  return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  // The handles are collected under the lock and messaged after it is released, so the controls'
  // message handling does not run under it.
  std::vector<std::pair<HWND, int>> buttons;
  {
    auto lock = LockWindows();
    Window* w = Find(dialog);
    if (w == nullptr) return FALSE;
    for (HWND child : w->children) {
      Window* c = FindQuiet(child);
      if (c != nullptr && c->id >= first && c->id <= last) buttons.emplace_back(child, c->id);
    }
  }
  // Both ends of the range are included. If check lies outside it, every button in the range ends
  // up unchecked.
  for (const auto& [button, id] : buttons) SendMessageW(button, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

namespace winplat::control {

// DialogBoxParamW looks for its entry right after WM_INITDIALOG; one queued later waits for the
// next matching dialog.
void QueueDialogActions(WORD templateId, std::vector<Action> actions) {
  winplat::detail::WithThreadSteps([&](winplat::detail::ThreadSteps& steps) {
    steps.dialogActions.push_back({templateId, {}, std::move(actions)});
  });
}

void QueueDialogActionsByCaption(std::u16string caption, std::vector<Action> actions) {
  winplat::detail::WithThreadSteps([&](winplat::detail::ThreadSteps& steps) {
    // Id 0 marks the entry as one to be matched by caption.
    steps.dialogActions.push_back({0, std::move(caption), std::move(actions)});
  });
}

std::vector<DialogRecord> Dialogs() {
  std::vector<DialogRecord> dialogs;
  // Hands out a copy and leaves the list in place, so repeated calls return the earlier records
  // again.
  winplat::detail::WithThreadSteps([&](winplat::detail::ThreadSteps& steps) { dialogs = steps.dialogs; });
  return dialogs;
}

}  // namespace winplat::control
