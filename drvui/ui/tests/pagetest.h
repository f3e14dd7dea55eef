#pragma once
// A page of the platform's windows for the option tests: a window with real controls (buttons, edits,
// up-downs, combo boxes) whose notifications reach the wrappers bound to it the way the sheet's dialog
// layer routes them: each message opens a change scope, the owning wrapper answers, and a "changed"
// answer runs the rules and refreshes every wrapper before the scope closes. What a person does to the
// controls comes from the platform's actions (RunActions), so a click toggles a check box before the
// wrapper hears of it.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ui/uictx.h"
#include "ui/wrapper.h"
#include "winplat/commctrl.h"
#include "winplat/compstui.h"
#include "winplat/control.h"
#include "winplat/dialogcontrol.h"
#include "winplat/gdicontrol.h"
#include "winplat/window.h"

namespace drvtest {

// How many pixels of the control show that colour.
inline int Count(HWND control, uint32_t colour) {
  std::vector<uint32_t> pixels;
  LONG width = 0;
  LONG height = 0;
  HWND dialog = GetParent(control);
  if (!winplat::gdi::control::WindowPixels(dialog, pixels, width, height)) return -1;
  winplat::control::WindowView view;
  winplat::control::ViewWindow(control, view);
  int count = 0;
  for (LONG y = std::max<LONG>(view.rect.top, 0); y < std::min<LONG>(view.rect.bottom, height); ++y)
    for (LONG x = std::max<LONG>(view.rect.left, 0); x < std::min<LONG>(view.rect.right, width); ++x)
      count += (pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF) == colour ? 1 : 0;
  return count;
}

// Covers the control with white, as another window over it would leave it.
inline void Cover(HWND control) {
  HDC dc = GetDC(control);
  RECT all{0, 0, 1000, 1000};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  DeleteObject(white);
  ReleaseDC(control, dc);
}

class TestPage {
 public:
  explicit TestPage(GUIContext& context) : context_(context) {
    // Registered anew for every test: the platform forgets its classes with its state.
    WNDCLASSW page{};
    page.lpfnWndProc = &TestPage::Procedure;
    page.lpszClassName = u"OptionTestPage";
    RegisterClassW(&page);
    window_ = CreateWindowExW(0, u"OptionTestPage", u"", WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr, nullptr,
                              nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~TestPage() {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  TestPage(const TestPage&) = delete;
  TestPage& operator=(const TestPage&) = delete;

  HWND Window() const { return window_; }

  // A control of the page: its class, id, style (besides WS_CHILD | WS_VISIBLE) and text.
  HWND Add(int id, const char16_t* className, DWORD style = 0, const char16_t* text = u"") {
    const int row = static_cast<int>(count_++);
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 10 + 150 * (row / 10),
                           10 + 35 * (row % 10), 140, 30, window_, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                           nullptr, nullptr);
  }
  HWND AddCheckBox(int id, const char16_t* text = u"") { return Add(id, u"Button", BS_AUTOCHECKBOX, text); }
  HWND AddRadio(int id, const char16_t* text = u"") { return Add(id, u"Button", BS_AUTORADIOBUTTON, text); }
  HWND AddCombo(int id) { return Add(id, u"ComboBox", CBS_DROPDOWNLIST); }

  // Binds a wrapper to the page; the page owns it.
  template <typename W>
  W* Bind(std::unique_ptr<W> wrapper) {
    W* kept = wrapper.get();
    kept->Attach(window_);
    wrappers_.push_back(std::move(wrapper));
    return kept;
  }

  // What opening the page does: every rule runs, every wrapper shows its values.
  void Open() {
    context_.Resolve(true);
    RefreshAll(true);
  }
  void RefreshAll(bool force) {
    for (auto& wrapper : wrappers_) wrapper->Refresh(force);
  }

  // What a person does, in order; empty when every action ran.
  std::string Do(std::vector<winplat::control::Action> actions) {
    return winplat::control::RunActions(window_, actions);
  }

  // Leaving the page: every wrapper hears PSN_KILLACTIVE in one change scope.
  void Leave() {
    NMHDR header{window_, 0, PSN_KILLACTIVE};
    context_.BeginChange(window_);
    int16_t mark = 0;
    for (auto& wrapper : wrappers_) mark |= wrapper->OnMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    AfterChange(mark);
  }

  winplat::control::WindowView View(int id) const {
    winplat::control::WindowView view;
    winplat::control::ViewWindow(GetDlgItem(window_, id), view);
    return view;
  }
  std::u16string Text(int id) const { return View(id).text; }
  bool Checked(int id) const { return View(id).checked == BST_CHECKED; }
  bool Enabled(int id) const { return View(id).enabled; }
  bool Visible(int id) const { return View(id).visible; }
  std::vector<std::u16string> Items(int id) const { return View(id).items; }
  std::u16string Selected(int id) const {
    const auto view = View(id);
    return view.selection >= 0 && static_cast<size_t>(view.selection) < view.items.size()
               ? view.items[static_cast<size_t>(view.selection)]
               : std::u16string();
  }

  // Routes one message to the wrapper that owns the control, as the dialog layer does.
  LRESULT Route(int controlId, UINT message, WPARAM wParam, LPARAM lParam) {
    context_.BeginChange(window_);
    int16_t mark = 0;
    for (auto& wrapper : wrappers_) {
      if (wrapper->OwnsControl(controlId)) {
        mark = wrapper->OnMessage(message, wParam, lParam);
        break;
      }
    }
    AfterChange(mark);
    return 0;
  }

 private:
  void AfterChange(int16_t mark) {
    if (mark != 0) {
      context_.Resolve(context_.IsModified());
      RefreshAll(context_.IsModified());
    } else if (context_.IsModified()) {
      context_.Resolve(true);
      RefreshAll(true);
    }
    context_.EndChange();
    context_.SetModified(false);
  }

  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* page = reinterpret_cast<TestPage*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (page == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
      case WM_COMMAND:
      case WM_DRAWITEM:
        return page->Route(LOWORD(wParam), message, wParam, lParam);
      case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header != nullptr && header->code == UDN_DELTAPOS) page->Route(LOWORD(wParam), message, wParam, lParam);
        return 0;
      }
      case WM_VSCROLL:
      case WM_HSCROLL:
        return page->Route(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), message, wParam, lParam);
      default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
  }

  GUIContext& context_;
  HWND window_ = nullptr;
  size_t count_ = 0;
  std::vector<std::unique_ptr<GWrapper>> wrappers_;
};

}  // namespace drvtest

#include "core/valattr.h"
#include "ui/uihelp.h"
#include "uitest.h"

namespace drvtest {

// The sheet of the generated model: the printer's default settings, the GUIContext made for them, and
// the UI's resource module for the texts.
class OptionsTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    env = &MakeEnvironment();
    uihelp::SetResourceInstance(resources_);
    tree_ = GCountedPtr(env->BuildPrinterSettings());
    ASSERT_NE(tree_.Get(), nullptr);
    data.size = sizeof(GUIData);
    data.context = env;
    data.settings = tree_.As<GAttributeComposite>();
    data.settingsRoot = env->GetSettingsRoot();
    data.printerName = printerName.data();
    data.portName = portName.data();
    context = std::make_unique<GUIContext>(&data);
    page = std::make_unique<TestPage>(*context);
  }
  void TearDown() override {
    page.reset();
    context.reset();
    tree_.Reset();
    uihelp::SetResourceInstance(nullptr);
    UITest::TearDown();
  }

  int16_t Value(int32_t id) {
    int16_t value = 0;
    context->GetSettingsView().GetValue(id, value);
    return value;
  }
  // Writes a setting as a preset would (outside any control message), creating it when missing.
  void Put(int32_t id, int16_t value) {
    GSettingsView view = context->GetSettingsView();
    if (!view.SetValue(id, value)) data.settings->AddChild(new GValueAttribute(value, id));
  }
  int16_t State(int32_t id) {
    int16_t value = 0;
    context->GetUIStateView().GetValue(id, value);
    return value;
  }
  void PutState(int32_t id, int16_t value) { context->GetUIStateView().SetValue(id, value); }

  GPrinterEnvironmentUI* env = nullptr;
  GUIData data{};
  std::u16string printerName = kUIPrinter;
  std::u16string portName = u"LPT1:";
  std::unique_ptr<GUIContext> context;
  std::unique_ptr<TestPage> page;

 private:
  GCountedPtr tree_;
};

}  // namespace drvtest
