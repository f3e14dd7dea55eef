#pragma once
// Controls for the wrapper tests while the platform's dialogs have none: a dialog's controls are class
// windows of the platform found by (dialog, id) through the control calls installed here; showing and
// enabling are noted per control. A list control keeps items (text, data) and a selection and answers
// the combo-box and list-box messages.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/ctlcalls.h"
#include "winplat/control.h"

namespace drvtest {

class FakeDialog {
 public:
  FakeDialog() {
    current_ = this;
    uictl::SetControlCalls(&kCalls);
  }
  ~FakeDialog() {
    for (auto& [id, control] : controls_) winplat::control::DestroyClassWindow(control.window);
    uictl::SetControlCalls(nullptr);
    current_ = nullptr;
  }
  FakeDialog(const FakeDialog&) = delete;
  FakeDialog& operator=(const FakeDialog&) = delete;

  HWND Window() const { return reinterpret_cast<HWND>(const_cast<FakeDialog*>(this)); }

  struct Item {
    std::u16string text;
    LPARAM data = 0;
  };
  struct Control {
    HWND window = nullptr;
    bool visible = true;
    bool enabled = true;
    int showCalls = 0;
    int enableCalls = 0;
    std::vector<Item> items;
    int selection = -1;
    std::u16string text;
    WPARAM droppedWidth = 0;
  };

  // A control of that id (a list control answering CB_ and LB_ messages).
  Control& Add(int id) {
    Control& control = controls_[id];
    control.window = winplat::control::CreateClassWindow(u"FakeControl",
                                                         [this, id](HWND, UINT message, WPARAM w, LPARAM l) {
                                                           return Handle(controls_[id], message, w, l);
                                                         });
    return control;
  }
  Control& At(int id) { return controls_.at(id); }

 private:
  static HWND GetItem(HWND dialog, int id) {
    if (current_ == nullptr || dialog != current_->Window()) return nullptr;
    auto found = current_->controls_.find(id);
    return found != current_->controls_.end() ? found->second.window : nullptr;
  }
  static Control* ByWindow(HWND window) {
    if (current_ == nullptr) return nullptr;
    for (auto& [id, control] : current_->controls_) {
      if (control.window == window) return &control;
    }
    return nullptr;
  }
  static BOOL Show(HWND window, int show) {
    Control* control = ByWindow(window);
    if (control == nullptr) return FALSE;
    const bool before = control->visible;
    control->visible = show != uictl::SW_HIDE;
    ++control->showCalls;
    return before ? TRUE : FALSE;
  }
  static BOOL Enable(HWND window, BOOL enable) {
    Control* control = ByWindow(window);
    if (control == nullptr) return FALSE;
    const bool before = control->enabled;
    control->enabled = enable != FALSE;
    ++control->enableCalls;
    return before ? FALSE : TRUE;
  }

  static LRESULT Handle(Control& c, UINT message, WPARAM w, LPARAM l) {
    const auto count = static_cast<LRESULT>(c.items.size());
    const auto index = static_cast<LRESULT>(static_cast<int>(w));
    const bool valid = index >= 0 && index < count;
    switch (message) {
      case uictl::CB_ADDSTRING:
      case uictl::LB_ADDSTRING:
        c.items.push_back({reinterpret_cast<const char16_t*>(l), 0});
        return count;
      case uictl::CB_DELETESTRING:
      case uictl::LB_DELETESTRING:
        if (!valid) return -1;
        c.items.erase(c.items.begin() + index);
        if (c.selection == static_cast<int>(index)) c.selection = -1;
        else if (c.selection > static_cast<int>(index)) --c.selection;
        return count - 1;
      case uictl::CB_RESETCONTENT:
      case uictl::LB_RESETCONTENT:
        c.items.clear();
        c.selection = -1;
        return 0;
      case uictl::CB_GETCOUNT:
      case uictl::LB_GETCOUNT:
        return count;
      case uictl::CB_GETCURSEL:
      case uictl::LB_GETCURSEL:
        return c.selection;
      case uictl::CB_SETCURSEL:
      case uictl::LB_SETCURSEL:
        c.selection = valid ? static_cast<int>(index) : -1;
        return valid ? index : -1;
      case uictl::CB_GETITEMDATA:
      case uictl::LB_GETITEMDATA:
        return valid ? c.items[static_cast<size_t>(index)].data : -1;
      case uictl::CB_SETITEMDATA:
      case uictl::LB_SETITEMDATA:
        if (!valid) return -1;
        c.items[static_cast<size_t>(index)].data = l;
        return 1;
      case uictl::CB_GETLBTEXTLEN:
      case uictl::LB_GETTEXTLEN:
        return valid ? static_cast<LRESULT>(c.items[static_cast<size_t>(index)].text.size()) : -1;
      case uictl::CB_GETLBTEXT:
      case uictl::LB_GETTEXT: {
        if (!valid) return -1;
        const std::u16string& text = c.items[static_cast<size_t>(index)].text;
        auto* out = reinterpret_cast<char16_t*>(l);
        text.copy(out, text.size());
        out[text.size()] = u'\0';
        return static_cast<LRESULT>(text.size());
      }
      case uictl::CB_SETDROPPEDWIDTH:
        c.droppedWidth = w;
        return static_cast<LRESULT>(w);
      default:
        return 0;
    }
  }

  static inline FakeDialog* current_ = nullptr;
  static inline const uictl::ControlCalls kCalls{&GetItem, &Show, &Enable};
  std::map<int, Control> controls_;
};

}  // namespace drvtest
