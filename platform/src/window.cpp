// Headless windows: a table of windows with their parent, text, dialog procedure and dialog data. The
// table's lock is never held while a dialog procedure runs, so that a procedure may call back.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "headless.h"
#include "state.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/window.h"

namespace {

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_INDEX = 1413;

struct Window {
  HWND parent = nullptr;
  std::u16string text;
  DLGPROC dialogProc = nullptr;
  LONG_PTR messageResult = 0;
  LONG_PTR user = 0;
  std::u16string className;  // class windows only
  std::shared_ptr<winplat::control::WindowHandler> handler;
};

struct WindowTable {
  std::mutex mutex;
  std::map<uintptr_t, Window> windows;
  uintptr_t next = 0x10000;
  std::map<std::u16string, UINT> messages;  // registered message names, upper case
};

std::u16string Upper(const char16_t* text) {
  std::u16string out = text != nullptr ? text : u"";
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;

WindowTable& Table() {
  static auto* table = new WindowTable;
  return *table;
}

Window* Find(WindowTable& table, HWND window) {
  auto it = table.windows.find(reinterpret_cast<uintptr_t>(window));
  if (it == table.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

namespace winplat::detail {

HWND CreateHeadlessWindow(HWND parent, const std::u16string& text, DLGPROC dialogProc) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  const uintptr_t id = table.next;
  table.next += 0x10;
  table.windows[id] = Window{parent, text, dialogProc, 0, 0, {}, nullptr};
  return reinterpret_cast<HWND>(id);
}

void DestroyHeadlessWindow(HWND window) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.windows.erase(reinterpret_cast<uintptr_t>(window));
}

std::u16string HeadlessWindowText(HWND window) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.windows.find(reinterpret_cast<uintptr_t>(window));
  return it != table.windows.end() ? it->second.text : std::u16string();
}

}  // namespace winplat::detail

HWND GetParent(HWND window) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  Window* found = Find(table, window);
  return found != nullptr ? found->parent : nullptr;
}

BOOL IsWindow(HWND window) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.windows.count(reinterpret_cast<uintptr_t>(window)) != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  Window* found = Find(table, window);
  if (text == nullptr || maxCount <= 0) return 0;
  text[0] = 0;
  if (found == nullptr) return 0;
  const size_t n = std::min(found->text.size(), static_cast<size_t>(maxCount - 1));
  std::memcpy(text, found->text.data(), n * sizeof(char16_t));
  text[n] = 0;
  return static_cast<int>(n);
}

int GetWindowTextLengthW(HWND window) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  Window* found = Find(table, window);
  return found != nullptr ? static_cast<int>(found->text.size()) : 0;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  Window* found = Find(table, window);
  if (found == nullptr) return FALSE;
  found->text = text != nullptr ? std::u16string(text) : std::u16string();
  return TRUE;
}

namespace {

LONG_PTR* Slot(Window& window, int index) {
  switch (index) {
    case DWLP_MSGRESULT: return &window.messageResult;
    case DWLP_USER: return &window.user;
    default: return nullptr;
  }
}

}  // namespace

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  Window* found = Find(table, window);
  if (found == nullptr) return 0;
  if (index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(found->dialogProc);
  LONG_PTR* slot = Slot(*found, index);
  if (slot == nullptr) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return *slot;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  Window* found = Find(table, window);
  if (found == nullptr) return 0;
  if (index == DWLP_DLGPROC) {
    const auto before = reinterpret_cast<LONG_PTR>(found->dialogProc);
    found->dialogProc = reinterpret_cast<DLGPROC>(value);
    return before;
  }
  LONG_PTR* slot = Slot(*found, index);
  if (slot == nullptr) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  const LONG_PTR before = *slot;
  *slot = value;
  return before;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DLGPROC procedure = nullptr;
  std::shared_ptr<winplat::control::WindowHandler> handler;
  {
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    Window* found = Find(table, window);
    if (found == nullptr) return 0;
    procedure = found->dialogProc;
    handler = found->handler;
  }
  if (handler != nullptr && *handler) return (*handler)(window, message, wParam, lParam);
  return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (name == nullptr || name[0] == 0) return 0;
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  const std::u16string key = Upper(name);
  auto it = table.messages.find(key);
  if (it != table.messages.end()) return it->second;
  const UINT id = kFirstRegisteredMessage + static_cast<UINT>(table.messages.size());
  if (id > kLastRegisteredMessage) return 0;
  table.messages[key] = id;
  return id;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  if (className == nullptr) return nullptr;
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  const std::u16string wanted = Upper(className);
  for (const auto& [id, window] : table.windows) {
    if (window.className.empty() || Upper(window.className.c_str()) != wanted) continue;
    if (windowName != nullptr && window.text != windowName) continue;
    return reinterpret_cast<HWND>(id);
  }
  return nullptr;
}

namespace winplat::control {

HWND CreateClassWindow(const std::u16string& className, WindowHandler handler) {
  HWND window = winplat::detail::CreateHeadlessWindow(nullptr, u"", nullptr);
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  Window* found = Find(table, window);
  if (found == nullptr) return nullptr;
  found->className = className;
  found->handler = std::make_shared<WindowHandler>(std::move(handler));
  return window;
}

void DestroyClassWindow(HWND window) { winplat::detail::DestroyHeadlessWindow(window); }

}  // namespace winplat::control
