#pragma once
// A dialog of the platform's windows for the wrapper tests: a visible parent window with list controls
// (the platform's combo boxes and list boxes) as children, found by their ids through GetDlgItem.
#include <map>

#include "winplat/control.h"
#include "winplat/dialogcontrol.h"
#include "winplat/window.h"

namespace drvtest {

class FakeDialog {
 public:
  FakeDialog() = default;
  ~FakeDialog() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  FakeDialog(const FakeDialog&) = delete;
  FakeDialog& operator=(const FakeDialog&) = delete;

  // Made on first use, once the test's platform state is set up.
  HWND Window() {
    if (window_ == nullptr)
      window_ = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    return window_;
  }

  // What a person sees of a control: its own visibility and whether it takes input.
  struct Control {
    HWND window = nullptr;
    bool visible = false;
    bool enabled = false;
  };

  // A control of that class (a combo box unless said) and id.
  void Add(int id, const char16_t* className = u"ComboBox") {
    CreateWindowExW(0, className, u"", WS_CHILD | WS_VISIBLE, 10, 10 + 30 * Count(), 200, 100,
                    Window(), reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  Control At(int id) {
    Control control;
    control.window = GetDlgItem(Window(), id);
    winplat::control::WindowView view;
    if (control.window != nullptr && winplat::control::ViewWindow(control.window, view)) {
      control.visible = view.visible;
      control.enabled = view.enabled;
    }
    return control;
  }

 private:
  int Count() {
    winplat::control::WindowView view;
    return winplat::control::ViewWindow(Window(), view) ? static_cast<int>(view.children.size()) : 0;
  }

  HWND window_ = nullptr;
};

}  // namespace drvtest
