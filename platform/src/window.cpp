// Headless windows: the table of windows with their class, id, style, rectangle, text, parent and
// children; the class registry with the standard controls; messages, focus, geometry and cursors.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "headless.h"
#include "resmodule.h"
#include "resparse.h"
#include "state.h"
#include "threadstate.h"
#include "winplat/commctrl.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/resformat.h"
#include "winplat/resources.h"
#include "winplat/sync.h"
#include "winplat/user.h"
#include "winplat/window.h"
#include "wintable.h"
#include "winplat/lockrank.h"

namespace {

using winplat::detail::Kind;
using winplat::detail::Window;

// The registry key is the upper-case name, while `name` keeps the spelling used at registration,
// which is what windows copy. `standard` marks the built-in controls, which UnregisterClassW
// refuses to remove.
struct WindowClass {
  std::u16string name;
  WNDPROC proc = nullptr;
  Kind kind = Kind::Plain;
  HCURSOR cursor = nullptr;
  HINSTANCE instance = nullptr;
  bool standard = false;
};

// The desktop handle lies below the first window handle and has no entry in the table, so Find
// fails on it; GetTopWindow compares against it explicitly.
constexpr uintptr_t kDesktop = 0x8;
constexpr uintptr_t kFirstWindow = 0x10000;
constexpr uintptr_t kFirstCursor = 0x20000;
constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;

// The mutex guards every field. It is recursive, so a thread that already holds it can call
// helpers that lock again. A Window pointer taken from the table is valid only while the mutex is
// held, because DestroyWindow on another thread frees the record.
struct WindowTable {
  winplat::RankedRecursiveMutex mutex{winplat::LockId::kWindows};
  std::map<uintptr_t, std::unique_ptr<Window>> windows;
  // ResetWindows leaves this counter alone, so a handle kept from before a reset does not match a
  // window made after it.
  uintptr_t next = kFirstWindow;
  std::map<std::u16string, UINT> messages;  // registered message names, upper case
  std::map<std::u16string, WindowClass> classes;  // by upper-case name
  ATOM nextAtom = 0xC000;
  // Cursors: system ones by id, resource ones by module and id, each with its own handle.
  std::map<std::pair<HMODULE, WORD>, HCURSOR> cursors;
  // System cursors take kFirstCursor plus a 16-bit id, at most 0x2FFFF, so resource cursors start
  // at 0x30000 and cannot collide with them.
  uintptr_t nextCursor = kFirstCursor + 0x10000;
  HCURSOR cursor = nullptr;
  POINT cursorPos{0, 0};
};

// Folds only the ASCII letters a to z. Names that differ in the case of an accented letter
// therefore stay different keys.
std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

// The handle is computed from the id and needs no table entry: 32512 is 0x7F00 and gives 0x27F00.
HCURSOR SystemCursor(WORD id) { return reinterpret_cast<HCURSOR>(kFirstCursor + id); }

// Clears the registry before filling it, so a second call drops the classes a program registered
// and also undoes cursor changes made to the standard ones.
void AddStandardClasses(WindowTable& table) {
  const struct {
    const char16_t* name;
    WNDPROC proc;
    Kind kind;
    WORD cursor;
  } standard[] = {
      {u"Button", &winplat::detail::ButtonProc, Kind::Button, 32512},
      {u"Static", &winplat::detail::StaticProc, Kind::Static, 32512},
      {u"Edit", &winplat::detail::EditProc, Kind::Edit, 32513},
      {RICHEDIT_CLASSW, &winplat::detail::EditProc, Kind::RichEdit, 32513},
      {u"ComboBox", &winplat::detail::ComboBoxProc, Kind::ComboBox, 32512},
      {u"ListBox", &winplat::detail::ListBoxProc, Kind::ListBox, 32512},
      {u"ScrollBar", &winplat::detail::ScrollBarProc, Kind::ScrollBar, 32512},
      {UPDOWN_CLASSW, &winplat::detail::UpDownProc, Kind::UpDown, 32512},
      {TRACKBAR_CLASSW, &winplat::detail::TrackbarProc, Kind::Trackbar, 32512},
      {WC_DIALOG, &winplat::detail::DialogWindowProc, Kind::Dialog, 32512},
  };
  table.classes.clear();
  for (const auto& c : standard)
    table.classes[Upper(c.name)] = WindowClass{c.name, c.proc, c.kind, SystemCursor(c.cursor), nullptr, true};
}

// The static initializer runs once even when several threads arrive together. The table is not
// deleted, so it stays usable while other static objects are being destroyed at exit.
WindowTable& Table() {
  static auto* table = [] {
    auto* made = new WindowTable;
    AddStandardClasses(*made);
    return made;
  }();
  return *table;
}

// Looks the class up by name on each call instead of keeping a pointer in the window. The result
// is null once the class is unregistered, or when CreateClassWindow was given a name that is not
// registered. The caller must hold the lock.
WindowClass* ClassOf(WindowTable& table, const Window& window) {
  auto it = table.classes.find(Upper(window.className));
  return it != table.classes.end() ? &it->second : nullptr;
}

// The origin of a window's client area in screen coordinates.
POINT ScreenOrigin(WindowTable& table, HWND window) {
  // Adds the left and top of the window and of each ancestor, since every rectangle is relative to
  // its parent: a child at (10,20) in a window at (100,50) gives (110,70). There is no frame in
  // this model, so window corner and client corner coincide. The depth limit ends the walk even if
  // the parent chain were a loop, and a handle not in the table ends it early.
  POINT origin{0, 0};
  for (int depth = 0; window != nullptr && depth < 64; ++depth) {
    auto it = table.windows.find(reinterpret_cast<uintptr_t>(window));
    if (it == table.windows.end()) break;
    origin.x += it->second->rect.left;
    origin.y += it->second->rect.top;
    window = it->second->parent;
  }
  return origin;
}

}  // namespace

namespace winplat::detail {

// The returned lock owns the mutex, so the caller must keep it in a named variable for as long as
// it uses table data.
std::unique_lock<winplat::RankedRecursiveMutex> LockWindows() { return std::unique_lock(Table().mutex); }

// Leaves the last error untouched, for callers to whom a missing window is a normal answer. The
// lock must be held by the caller, here and in Find.
Window* FindQuiet(HWND window) {
  WindowTable& table = Table();
  auto it = table.windows.find(reinterpret_cast<uintptr_t>(window));
  return it != table.windows.end() ? it->second.get() : nullptr;
}

Window* Find(HWND window) {
  Window* found = FindQuiet(window);
  if (found == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return found;
}

// Reads the parent under the lock but sends after releasing it, so that the parent's procedure
// does not run under a lock taken here. A top-level or unknown control yields 0.
LRESULT SendToParent(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND parent = nullptr;
  {
    auto lock = LockWindows();
    if (Window* w = FindQuiet(control)) parent = w->parent;
  }
  return parent != nullptr ? SendMessageW(parent, message, wParam, lParam) : 0;
}

void NotifyParent(HWND control, WORD code) {
  int id = 0;
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(control);
    if (w == nullptr) return;
    id = w->id;
  }
  // The id goes in the low word and the code in the high word: id 5 with code 2 gives 0x00020005.
  // Only the low 16 bits of the id survive the cast.
  SendToParent(control, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(control));
}

// Works in two phases: under the lock it checks class and parent and stores the record, then
// without the lock it sends WM_CREATE. The record has to be in the table first, because
// SendMessageW finds the procedure through it and the procedure may query its own window.
HWND MakeWindow(DWORD exStyle, const std::u16string& className, const std::u16string& text, DWORD style, RECT rect,
                HWND parent, int id, HINSTANCE instance, LPVOID param) {
  HWND handle = nullptr;
  {
    auto lock = LockWindows();
    WindowTable& table = Table();
    auto cls = table.classes.find(Upper(className));
    if (cls == table.classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* parentWindow = nullptr;
    // An unknown parent fails here, before a handle is used up or anything is stored; Find has
    // already set the last error.
    if (parent != nullptr && (parentWindow = Find(parent)) == nullptr) return nullptr;
    auto window = std::make_unique<Window>();
    handle = reinterpret_cast<HWND>(table.next);
    table.next += 0x10;
    window->handle = handle;
    window->parent = parent;
    // Name, kind and procedure are copied from the class, so the window keeps working after its
    // class is unregistered.
    window->className = cls->second.name;
    window->kind = cls->second.kind;
    window->proc = cls->second.proc;
    window->style = style;
    window->exStyle = exStyle;
    // Only a child window has a control id. For other styles the value is dropped from the record,
    // though WM_CREATE still carries it in the menu field.
    window->id = (style & WS_CHILD) != 0 ? id : 0;
    window->rect = rect;
    window->text = text;
    window->instance = instance;
    window->thread = GetCurrentThreadId();
    switch (window->kind) {
      case Kind::UpDown:
        window->lower = 100;  // the control's own default range runs from 100 down to 0
        window->upper = 0;
        window->pos = 100;
        break;
      case Kind::Trackbar:
        window->upper = 100;
        window->page = 20;
        break;
      case Kind::ScrollBar:
        window->upper = 100;
        break;
      case Kind::Edit:
      case Kind::RichEdit:
        window->selStart = window->selEnd = 0;
        break;
      default:
        break;
    }
    // Children are kept in creation order, which ChildWindowFromPoint and GetTopWindow rely on
    // when they pick the first one.
    if (parentWindow != nullptr) parentWindow->children.push_back(handle);
    // The move leaves `window` empty, so the code below uses `handle` and the parameters only.
    table.windows[reinterpret_cast<uintptr_t>(handle)] = std::move(window);
  }
  // The structure wants height before width and y before x: a rectangle {10,20,110,50} is passed
  // as 30, 100, 20, 10. The two string pointers borrow the caller's strings, so a procedure must
  // copy them if it needs them after WM_CREATE. The class name is in the caller's spelling, not
  // the registered one.
  CREATESTRUCTW create{param,
                      instance,
                      reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                      parent,
                      static_cast<int>(rect.bottom - rect.top),
                      static_cast<int>(rect.right - rect.left),
                      static_cast<int>(rect.top),
                      static_cast<int>(rect.left),
                      static_cast<LONG>(style),
                      text.c_str(),
                      className.c_str(),
                      exStyle};
  // A result of -1 vetoes the creation. DestroyWindow then also unlinks the handle from the
  // parent, and the procedure sees WM_DESTROY and WM_NCDESTROY for a window whose creation it
  // refused.
  if (SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  return handle;
}

HWND CreateHeadlessWindow(HWND parent, const std::u16string& text, DLGPROC dialogProc) {
  HWND window = MakeWindow(0, WC_DIALOG, text, WS_POPUP | WS_VISIBLE, RECT{0, 0, 0, 0}, parent, 0, nullptr, nullptr);
  auto lock = LockWindows();
  // The dialog procedure is set only after MakeWindow returns, so it is not yet in place during
  // WM_CREATE. If creation failed the handle is null, the lookup finds nothing and null is
  // returned.
  if (Window* w = FindQuiet(window)) w->dialogProc = dialogProc;
  return window;
}

void DestroyHeadlessWindow(HWND window) { DestroyWindow(window); }

// Reads the stored text directly instead of sending WM_GETTEXT, so a window procedure that answers
// that message itself is not asked. An unknown window gives an empty string.
std::u16string HeadlessWindowText(HWND window) {
  auto lock = LockWindows();
  Window* w = FindQuiet(window);
  return w != nullptr ? w->text : std::u16string();
}

// Drops the cached handles of one module. A later LoadCursorW with the same module value and id
// then gets a fresh handle, because the counter is not wound back.
void ForgetModuleCursors(HMODULE module) {
  auto lock = LockWindows();
  std::erase_if(Table().cursors, [&](const auto& entry) { return entry.first.first == module; });
}

// Drops the windows without sending WM_DESTROY or any other message. Registered message ids and
// the handle and atom counters survive, so ids that a program has cached in variables keep their
// meaning across a reset.
void ResetWindows() {
  auto lock = LockWindows();
  WindowTable& table = Table();
  table.windows.clear();
  table.cursors.clear();
  table.cursor = nullptr;
  table.cursorPos = POINT{0, 0};
  AddStandardClasses(table);
}

}  // namespace winplat::detail

using winplat::detail::Find;
using winplat::detail::FindQuiet;
using winplat::detail::LockWindows;

// ---- classes ------------------------------------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  // Ids in place of names and empty names are refused, because classes are found by name only.
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr || IS_INTRESOURCE(windowClass->lpszClassName) ||
      windowClass->lpszClassName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto lock = LockWindows();
  WindowTable& table = Table();
  const std::u16string key = Upper(windowClass->lpszClassName);
  if (table.classes.count(key) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Registered classes get Kind::Plain even if they reuse a standard control's procedure, so
  // MakeWindow gives them none of the control-specific starting values.
  table.classes[key] = WindowClass{windowClass->lpszClassName, windowClass->lpfnWndProc, Kind::Plain,
                                   windowClass->hCursor, windowClass->hInstance, false};
  // The atom is returned but not stored with the class; a window must be created by class name.
  return table.nextAtom++;
}

// A standard class is reported as not found rather than removed. Existing windows of a removed
// class keep their own copy of the procedure but lose the class cursor, since ClassOf then returns
// null for them.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  if (className == nullptr || IS_INTRESOURCE(className)) return FALSE;
  auto lock = LockWindows();
  WindowTable& table = Table();
  auto it = table.classes.find(Upper(className));
  if (it == table.classes.end() || it->second.standard) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  table.classes.erase(it);
  return TRUE;
}

// Changes the class, so the new cursor applies to all its windows at once. Only the cursor index
// is supported. A return of 0 can mean failure or that there was no cursor before.
ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value) {
  auto lock = LockWindows();
  Window* w = Find(window);
  if (w == nullptr) return 0;
  WindowClass* cls = ClassOf(Table(), *w);
  if (cls == nullptr || index != GCLP_HCURSOR) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  const auto before = reinterpret_cast<ULONG_PTR>(cls->cursor);
  cls->cursor = reinterpret_cast<HCURSOR>(value);
  return before;
}

DWORD SetClassLongW(HWND window, int index, LONG value) {
  // Going through DWORD extends the value with zeros instead of the sign: 0x80000000 stays
  // 0x80000000 and does not become 0xFFFFFFFF80000000.
  return static_cast<DWORD>(SetClassLongPtrW(window, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
}

DWORD GetClassLongW(HWND window, int index) {
  auto lock = LockWindows();
  Window* w = Find(window);
  if (w == nullptr) return 0;
  WindowClass* cls = ClassOf(Table(), *w);
  if (cls == nullptr || index != GCL_HCURSOR) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // Only the low 32 bits of the cursor handle are returned.
  return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(cls->cursor));
}

// ---- windows ------------------------------------------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (className == nullptr || IS_INTRESOURCE(className)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // Position and size become edges, so x 10 with width 100 gives right 110. The menu argument
  // carries the control id of a child window.
  return winplat::detail::MakeWindow(exStyle, className, windowName != nullptr ? windowName : u"", style,
                                     RECT{x, y, x + width, y + height}, parent,
                                     static_cast<int>(reinterpret_cast<intptr_t>(menu)), instance, param);
}

// The order is WM_DESTROY to the window, then the children, then WM_NCDESTROY, and only then
// removal, so the window can still be looked up while it handles both messages. The lock is
// released around every send, so the window has to be looked up again after each one.
BOOL DestroyWindow(HWND window) {
  std::vector<HWND> children;
  {
    auto lock = LockWindows();
    if (Find(window) == nullptr) return FALSE;
  }
  SendMessageW(window, WM_DESTROY, 0, 0);
  {
    auto lock = LockWindows();
    // The list is copied because each destroyed child erases itself from the parent's own list. It
    // is read after WM_DESTROY, so children that the handler already destroyed are not in it.
    if (Window* w = FindQuiet(window)) children = w->children;
  }
  for (HWND child : children) DestroyWindow(child);
  SendMessageW(window, WM_NCDESTROY, 0, 0);
  winplat::detail::KillWindowTimers(window);
  auto lock = LockWindows();
  WindowTable& table = Table();
  Window* w = FindQuiet(window);
  // A handler may have destroyed this window in a nested call; the work is then done and the call
  // still succeeds.
  if (w == nullptr) return TRUE;
  // For a top-level window the parent is null, which is not in the table, so nothing is unlinked.
  if (Window* parent = FindQuiet(w->parent)) std::erase(parent->children, window);
  winplat::detail::ForgetFocus(window);
  table.windows.erase(reinterpret_cast<uintptr_t>(window));
  return TRUE;
}

HWND GetParent(HWND window) {
  auto lock = LockWindows();
  Window* found = Find(window);
  return found != nullptr ? found->parent : nullptr;
}

BOOL IsWindow(HWND window) {
  auto lock = LockWindows();
  return FindQuiet(window) != nullptr ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
  if (text == nullptr || maxCount <= 0) return 0;
  // The buffer is emptied first, so the caller has a valid string even if the window is unknown or
  // its procedure ignores the message.
  text[0] = 0;
  {
    auto lock = LockWindows();
    if (Find(window) == nullptr) return 0;
  }
  // The text is requested by message, so a procedure or handler can supply its own. The count
  // includes the terminating zero.
  return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND window) { return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  {
    auto lock = LockWindows();
    if (Find(window) == nullptr) return FALSE;
  }
  // A null text is sent as an empty string, and success is whatever the window procedure reports.
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : u"")) != 0 ? TRUE : FALSE;
}

namespace {

// Maps an index to the field that stores it, for both the getter and the setter. The two dialog
// indexes exist only for Kind::Dialog; on other windows they give null, which the callers turn
// into ERROR_INVALID_INDEX. The pointer leads into the record, so it needs the lock.
LONG_PTR* Slot(Window& window, int index) {
  if (window.kind == Kind::Dialog) {
    switch (index) {
      case DWLP_MSGRESULT: return &window.messageResult;
      case DWLP_USER: return &window.user;
      default: break;
    }
  }
  return index == GWLP_USERDATA ? &window.userData : nullptr;
}

}  // namespace

// A return of 0 can be a stored zero or a failure. Success does not clear the last error, so a
// caller that must tell them apart has to clear it beforehand.
LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  auto lock = LockWindows();
  Window* found = Find(window);
  if (found == nullptr) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(found->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(found->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(found->parent);
    case GWLP_ID: return found->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(found->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(found->exStyle);
    default: break;
  }
  if (index == DWLP_DLGPROC && found->kind == Kind::Dialog) return reinterpret_cast<LONG_PTR>(found->dialogProc);
  LONG_PTR* slot = Slot(*found, index);
  if (slot == nullptr) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return *slot;
}

// Returns the previous value. Instance and parent can be read but not set: their indexes fall
// through to Slot and fail, which keeps the parent field in step with the parents' child lists.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  auto lock = LockWindows();
  Window* found = Find(window);
  if (found == nullptr) return 0;
  LONG_PTR before = 0;
  switch (index) {
    // The next SendMessageW uses the new procedure. The returned old one is what a replacement
    // passes to CallWindowProcW for messages it does not handle itself.
    case GWLP_WNDPROC:
      before = reinterpret_cast<LONG_PTR>(found->proc);
      found->proc = reinterpret_cast<WNDPROC>(value);
      return before;
    case GWLP_ID:
      before = found->id;
      found->id = static_cast<int>(value);
      return before;
    case GWL_STYLE:
      before = static_cast<LONG_PTR>(found->style);
      // Only the bits are stored. Changing WS_VISIBLE or WS_DISABLED this way sends no message and
      // leaves the focus alone, unlike ShowWindow and EnableWindow.
      found->style = static_cast<DWORD>(value);
      return before;
    case GWL_EXSTYLE:
      before = static_cast<LONG_PTR>(found->exStyle);
      found->exStyle = static_cast<DWORD>(value);
      return before;
    default:
      break;
  }
  if (index == DWLP_DLGPROC && found->kind == Kind::Dialog) {
    before = reinterpret_cast<LONG_PTR>(found->dialogProc);
    found->dialogProc = reinterpret_cast<DLGPROC>(value);
    return before;
  }
  LONG_PTR* slot = Slot(*found, index);
  if (slot == nullptr) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  before = *slot;
  *slot = value;
  return before;
}

// Calls the given procedure directly, without a lookup in the table, so a replacement procedure
// can forward a message without being called again itself.
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

// Runs the procedure at once on the calling thread, whichever thread created the window. Procedure
// and handler are copied under the lock and called after it is released; the shared pointer keeps
// the handler alive even if it destroys its own window during the call.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC procedure = nullptr;
  std::shared_ptr<winplat::control::WindowHandler> handler;
  {
    auto lock = LockWindows();
    Window* found = Find(window);
    if (found == nullptr) return 0;
    procedure = found->proc;
    handler = found->handler;
  }
  // A handler takes precedence over the procedure, so setting GWLP_WNDPROC has no effect on
  // messages to a window that has a handler.
  if (handler != nullptr && *handler) return (*handler)(window, message, wParam, lParam);
  return procedure != nullptr ? procedure(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

// Keeps text and font in the window record and shows the class cursor; messages it does not know
// return 0. Each case locks for itself.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      auto lock = LockWindows();
      Window* w = Find(window);
      if (w == nullptr) return FALSE;
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      w->text = text != nullptr ? std::u16string(text) : std::u16string();
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* out = reinterpret_cast<LPWSTR>(lParam);
      // Refusing a zero count here also keeps `wParam - 1` below from wrapping round to a huge
      // number.
      if (out == nullptr || wParam == 0) return 0;
      auto lock = LockWindows();
      Window* w = Find(window);
      out[0] = 0;
      if (w == nullptr) return 0;
      // One place is kept for the terminator: with a count of 5 the text "Window" is cut to "Wind"
      // and 4 is returned.
      const size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
      std::memcpy(out, w->text.data(), n * sizeof(char16_t));
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      auto lock = LockWindows();
      Window* w = Find(window);
      return w != nullptr ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_SETFONT: {
      auto lock = LockWindows();
      if (Window* w = Find(window)) w->font = static_cast<LONG_PTR>(wParam);
      return 0;
    }
    case WM_GETFONT: {
      auto lock = LockWindows();
      Window* w = Find(window);
      return w != nullptr ? w->font : 0;
    }
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      // For these two messages -1 tells the list box to carry out its own default action for the
      // key, whereas 0 would mean that the key was already dealt with.
      return -1;
    case WM_SETCURSOR: {
      // The parent decides first; else the class cursor is shown.
      HWND parent = GetParent(window);
      // Each parent on default handling asks its own parent first, so the message climbs to the
      // outermost window. A nonzero answer stops the walk. Otherwise the class cursors are set
      // from the outside in, and the innermost window with a cursor wins.
      if (parent != nullptr && SendMessageW(parent, WM_SETCURSOR, wParam, lParam) != 0) return TRUE;
      HCURSOR cursor = nullptr;
      {
        auto lock = LockWindows();
        Window* w = FindQuiet(window);
        WindowClass* cls = w != nullptr ? ClassOf(Table(), *w) : nullptr;
        if (cls != nullptr) cursor = cls->cursor;
      }
      if (cursor != nullptr) SetCursor(cursor);
      return FALSE;
    }
    default:
      return 0;
  }
}

// ---- visibility, geometry, focus -------------------------------------------------------------------------

BOOL ShowWindow(HWND window, int command) {
  bool before = false, now = false;
  {
    auto lock = LockWindows();
    Window* w = Find(window);
    if (w == nullptr) return FALSE;
    before = (w->style & WS_VISIBLE) != 0;
    now = command != SW_HIDE;
    if (now) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
  }
  // The message goes out only when the visible bit really changes, so showing a visible window
  // again is silent. The return value tells the earlier state, not success.
  if (before != now) SendMessageW(window, WM_SHOWWINDOW, now ? TRUE : FALSE, 0);
  // A hidden window must not keep the calling thread's focus; clearing it sends WM_KILLFOCUS.
  if (!now && GetFocus() == window) SetFocus(nullptr);
  return before ? TRUE : FALSE;
}

// A window counts as visible only if it and all its ancestors have the visible bit. A missing
// ancestor, or a chain of more than 64 windows, gives FALSE.
BOOL IsWindowVisible(HWND window) {
  auto lock = LockWindows();
  Window* w = FindQuiet(window);
  for (int depth = 0; w != nullptr && depth < 64; ++depth) {
    if ((w->style & WS_VISIBLE) == 0) return FALSE;
    if (w->parent == nullptr) return TRUE;
    w = FindQuiet(w->parent);
  }
  return FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool wasDisabled = false;
  {
    auto lock = LockWindows();
    Window* w = Find(window);
    if (w == nullptr) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  // Equality here means a change: disabled and now enabling is true == true, enabled and now
  // disabling is false == false. The other two combinations leave the state as it was and send
  // nothing.
  if (wasDisabled == (enable != 0)) SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  if (!enable && GetFocus() == window) SetFocus(nullptr);
  // Reports whether the window was disabled before the call, so FALSE is also the normal answer
  // for an enabled window.
  return wasDisabled ? TRUE : FALSE;
}

// Tests only the window's own bit; a disabled parent does not count.
BOOL IsWindowEnabled(HWND window) {
  auto lock = LockWindows();
  Window* w = FindQuiet(window);
  return w != nullptr && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  auto lock = LockWindows();
  Window* w = Find(window);
  if (w == nullptr) return FALSE;
  // Coordinates are relative to the parent. No size or move message is sent, and the repaint flag
  // is ignored.
  w->rect = RECT{x, y, x + width, y + height};
  return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  auto lock = LockWindows();
  Window* w = Find(window);
  if (w == nullptr) return FALSE;
  // Starts from the parent because the window's own rectangle already holds its offset:
  // {10,20,60,40} in a parent at (100,50) becomes {110,70,160,90}.
  const POINT origin = ScreenOrigin(Table(), w->parent);
  *rect = RECT{w->rect.left + origin.x, w->rect.top + origin.y, w->rect.right + origin.x, w->rect.bottom + origin.y};
  return TRUE;
}

// The client area is the whole window moved to the origin, with nothing taken off for borders or a
// title, in line with ScreenOrigin.
BOOL GetClientRect(HWND window, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  auto lock = LockWindows();
  Window* w = Find(window);
  if (w == nullptr) return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
  if (placement == nullptr) return FALSE;
  auto lock = LockWindows();
  Window* w = Find(window);
  if (w == nullptr) return FALSE;
  placement->length = sizeof(WINDOWPLACEMENT);
  placement->flags = 0;
  placement->showCmd = (w->style & WS_VISIBLE) != 0 ? SW_SHOWNORMAL : SW_HIDE;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  // The stored rectangle is returned as it is, so for a child it is relative to the parent.
  placement->rcNormalPosition = w->rect;
  return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  {
    auto lock = LockWindows();
    if (Find(dialog) == nullptr) return FALSE;
  }
  // Uses fixed base units of 6 by 13 pixels: 4 horizontal units make 6 pixels and 8 vertical units
  // make 13. A width of 100 becomes 150, and a height of 50 becomes 81.25, which MulDiv rounds to
  // 81. The dialog's font plays no part.
  rect->left = MulDiv(rect->left, 6, 4);
  rect->right = MulDiv(rect->right, 6, 4);
  rect->top = MulDiv(rect->top, 13, 8);
  rect->bottom = MulDiv(rect->bottom, 13, 8);
  return TRUE;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  auto lock = LockWindows();
  Window* w = Find(parent);
  if (w == nullptr) return nullptr;
  // The point is in the parent's client coordinates. Right and bottom edges are exclusive, so in a
  // window 100 wide x 99 is inside and x 100 is not.
  if (point.x < 0 || point.y < 0 || point.x >= w->rect.right - w->rect.left || point.y >= w->rect.bottom - w->rect.top)
    return nullptr;
  // Checks direct children only, and where they overlap the one created first wins. Hidden and
  // disabled children are hit as well. If no child contains the point, the parent itself is the
  // answer.
  for (HWND child : w->children) {
    Window* c = FindQuiet(child);
    if (c != nullptr && point.x >= c->rect.left && point.x < c->rect.right && point.y >= c->rect.top &&
        point.y < c->rect.bottom)
      return child;
  }
  return parent;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  if (point == nullptr) return FALSE;
  auto lock = LockWindows();
  if (Find(window) == nullptr) return FALSE;
  // Starts at the window itself, unlike GetWindowRect: for a window at (10,20) in a parent at
  // (100,50), screen point (115,75) becomes (5,5). ClientToScreen is the exact reverse.
  const POINT origin = ScreenOrigin(Table(), window);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  if (point == nullptr) return FALSE;
  auto lock = LockWindows();
  if (Find(window) == nullptr) return FALSE;
  const POINT origin = ScreenOrigin(Table(), window);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  // A null window succeeds without counting anything; otherwise each call adds one to the window's
  // repaint count.
  if (window == nullptr) return TRUE;
  auto lock = LockWindows();
  Window* w = Find(window);
  if (w == nullptr) return FALSE;
  ++w->repaints;
  return TRUE;
}

// Paints nothing and only tells whether the window exists, without setting the last error.
BOOL UpdateWindow(HWND window) { return IsWindow(window); }

HWND GetFocus() { return winplat::detail::ThreadFocus(); }

// The focus belongs to the calling thread. It is stored first and announced afterwards, without
// the lock, so both handlers already see the new focus from GetFocus. A null return can mean
// failure or that no window had the focus.
HWND SetFocus(HWND window) {
  HWND before = nullptr;
  {
    auto lock = LockWindows();
    if (window != nullptr) {
      Window* w = Find(window);
      if (w == nullptr) return nullptr;
      // A window of another thread takes no focus from this one; that thread's focus stays as it is.
      if (w->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
    }
    before = winplat::detail::ThreadFocus();
    // Setting the focus to the window that already has it sends no messages.
    if (before == window) return before;
    winplat::detail::SetThreadFocus(window);
  }
  if (before != nullptr && IsWindow(before)) SendMessageW(before, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  // The WM_KILLFOCUS handler may have moved the focus elsewhere, so the new window is told only if
  // it still holds it.
  if (window != nullptr && GetFocus() == window) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(before), 0);
  return before;
}

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(kDesktop); }

DWORD GetWindowThreadProcessId(HWND window, LPDWORD process) {
  DWORD thread = 0;
  {
    auto lock = LockWindows();
    Window* w = Find(window);
    if (w == nullptr) return 0;
    thread = w->thread;
  }
  // The windows in the table belong to this process, so its id is the answer. For an unknown
  // window the function returns earlier and leaves `process` unwritten.
  if (process != nullptr) *process = thread != 0 ? GetCurrentProcessId() : 0;
  return thread;
}

HWND GetTopWindow(HWND window) {
  auto lock = LockWindows();
  WindowTable& table = Table();
  if (window == nullptr || window == GetDesktopWindow()) {
    // Handles grow with each new window and the map is sorted by handle, so the backward walk
    // finds the newest top-level window. For a parent window the result below is instead its
    // oldest child.
    for (auto it = table.windows.rbegin(); it != table.windows.rend(); ++it) {
      if (it->second->parent == nullptr) return it->second->handle;
    }
    return nullptr;
  }
  Window* w = Find(window);
  return w != nullptr && !w->children.empty() ? w->children.front() : nullptr;
}

int GetDlgCtrlID(HWND window) {
  auto lock = LockWindows();
  Window* w = Find(window);
  // Returns 0 for an unknown window as well as for one that is not a child.
  return w != nullptr ? w->id : 0;
}

// ---- cursors ----------------------------------------------------------------------------------------------

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (name == nullptr || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // With a numeric name the pointer value itself is the id, so it is not dereferenced.
  const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  if (instance == nullptr) {
    constexpr WORD kSystem[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651};
    // Without a module only the ids in this list exist; any other is refused, although
    // SystemCursor could compute a handle for it.
    if (std::find(std::begin(kSystem), std::end(kSystem), id) == std::end(kSystem)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    return SystemCursor(id);
  }
  // The resource must exist and load before a handle is issued, but its content is not used here.
  // This is done before the window lock is taken.
  HRSRC resource = FindResourceW(instance, name, RT_CURSOR);
  if (resource == nullptr) return nullptr;
  if (LoadResource(instance, resource) == nullptr) return nullptr;
  auto lock = LockWindows();
  WindowTable& table = Table();
  // Loading the same module and id again returns the same handle. Only a new pair takes a number:
  // the first resource cursor gets 0x30000, the next 0x30010.
  auto [it, added] = table.cursors.try_emplace(std::pair{instance, id}, nullptr);
  if (added) {
    it->second = reinterpret_cast<HCURSOR>(table.nextCursor);
    table.nextCursor += 0x10;
  }
  return it->second;
}

// Stores the handle without checking it; null is accepted and means no cursor.
HCURSOR SetCursor(HCURSOR cursor) {
  auto lock = LockWindows();
  HCURSOR before = Table().cursor;
  Table().cursor = cursor;
  return before;
}

HCURSOR GetCursor() {
  auto lock = LockWindows();
  return Table().cursor;
}

BOOL GetCursorPos(LPPOINT point) {
  if (point == nullptr) return FALSE;
  auto lock = LockWindows();
  *point = Table().cursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  auto lock = LockWindows();
  // The position is only remembered for GetCursorPos. No window receives a message.
  Table().cursorPos = POINT{x, y};
  return TRUE;
}

// ---- registered messages, windows of other programs --------------------------------------------------------

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (name == nullptr || name[0] == 0) return 0;
  auto lock = LockWindows();
  WindowTable& table = Table();
  // Names that differ only in ASCII case share one id.
  const std::u16string key = Upper(name);
  auto it = table.messages.find(key);
  if (it != table.messages.end()) return it->second;
  // The id follows from the number of names so far: the first gets 0xC000, the second 0xC001. This
  // stays unique only because entries are not removed from the map. Once all 16384 ids are taken,
  // a new name returns 0 and is not stored.
  const UINT id = kFirstRegisteredMessage + static_cast<UINT>(table.messages.size());
  if (id > kLastRegisteredMessage) return 0;
  table.messages[key] = id;
  return id;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  if (className == nullptr || IS_INTRESOURCE(className)) return nullptr;
  auto lock = LockWindows();
  WindowTable& table = Table();
  const std::u16string wanted = Upper(className);
  // Walks from the lowest handle, so the oldest matching top-level window is returned. The class
  // is compared without regard to ASCII case, the title exactly and from the stored text rather
  // than by message.
  for (const auto& [id, window] : table.windows) {
    if (window->parent != nullptr || Upper(window->className) != wanted) continue;
    if (windowName != nullptr && window->text != windowName) continue;
    return window->handle;
  }
  return nullptr;
}

namespace winplat::control {

// Makes a top-level window driven by a handler instead of a class procedure. The class name is
// stored without looking in the registry, so FindWindowW can find a window of a class that was not
// registered. No WM_CREATE is sent.
HWND CreateClassWindow(const std::u16string& className, WindowHandler handler) {
  auto lock = LockWindows();
  WindowTable& table = Table();
  auto window = std::make_unique<Window>();
  HWND handle = reinterpret_cast<HWND>(table.next);
  table.next += 0x10;
  window->handle = handle;
  window->className = className;
  window->handler = std::make_shared<WindowHandler>(std::move(handler));
  table.windows[reinterpret_cast<uintptr_t>(handle)] = std::move(window);
  return handle;
}

// Takes the normal route, so the handler receives WM_DESTROY and WM_NCDESTROY before the record
// goes away.
void DestroyClassWindow(HWND window) { DestroyWindow(window); }

}  // namespace winplat::control
