#pragma once
// Fixture of the device and colour option tests: the generated printer model's environment, the sheet's
// settings as the printer's defaults build them (so that the physical settings, the form-to-tray database
// and the media are the model's), a GUIContext whose Update Now answers what the test says (or asks the
// real agent), and a dialog of the platform's windows holding the option's controls.
#include <memory>
#include <optional>
#include <string>

#include "core/attrids.h"
#include "core/valattr.h"
#include "fakectl.h"
#include "ui/uictx.h"
#include "ui/uihelp.h"
#include "uitest.h"
#include "winplat/control.h"
#include "winplat/window.h"

namespace drvtest {

// A sheet's context whose Update Now gives a set answer without asking the agent.
class AnsweringContext : public GUIContext {
 public:
  using GUIContext::GUIContext;
  int16_t UpdateNow() override {
    ++updates;
    return answer.has_value() ? *answer : GUIContext::UpdateNow();
  }
  std::optional<int16_t> answer;
  int updates = 0;
};

class DeviceOptionTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    env = &MakeEnvironment();
    uihelp::SetResourceInstance(resources_);
    tree_ = GCountedPtr(env->BuildPrinterSettings());
    data.size = sizeof(GUIData);
    data.context = env;
    data.settings = tree_.As<GAttributeComposite>();
    data.settingsRoot = env->GetSettingsRoot();
    data.printerName = printerName.data();
    data.portName = portName.data();
    context = std::make_unique<AnsweringContext>(&data);
  }
  // The sheet's settings built again (after a change of the spooler's forms, say).
  void Rebuild() {
    context.reset();
    tree_ = GCountedPtr(env->BuildPrinterSettings());
    data.settings = tree_.As<GAttributeComposite>();
    context = std::make_unique<AnsweringContext>(&data);
  }
  void TearDown() override {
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
  std::string Text(int32_t id) {
    std::string text;
    context->GetSettingsView().GetString(id, text);
    return text;
  }
  bool Set(int32_t id, int16_t value) { return context->GetSettingsView().SetValue(id, value); }
  // Writes the value, adding it to the physical settings when the settings lack it.
  void Put(int32_t id, int16_t value) {
    if (Set(id, value)) return;
    GSettingsView view = context->GetSettingsView();
    ASSERT_TRUE(view.EnterComposite(attrid::kPhysicalSettings));
    view.CreateValue(value, id);
  }
  // A check box or radio button (BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON) of the dialog.
  void AddButton(int id, DWORD style) {
    CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | style, 220, 10 + 20 * (id % 10), 100, 16, dialog.Window(),
                    reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  // The WM_COMMAND word of a control's notification.
  static WPARAM Command(int id, WORD code) { return static_cast<WPARAM>(MAKELONG(static_cast<WORD>(id), code)); }
  // The text of a dialog control as a person reads it.
  std::u16string ControlText(int id) {
    winplat::control::WindowView view;
    winplat::control::ViewWindow(dialog.At(id).window, view);
    return view.text;
  }
  winplat::control::WindowView View(int id) {
    winplat::control::WindowView view;
    winplat::control::ViewWindow(dialog.At(id).window, view);
    return view;
  }
  std::u16string Load(uint32_t id) {
    std::u16string text;
    uihelp::LoadResourceString(id, text);
    return text;
  }

  GPrinterEnvironmentUI* env = nullptr;
  GUIData data{};
  std::u16string printerName = kUIPrinter;
  std::u16string portName = u"LPT1:";
  std::unique_ptr<AnsweringContext> context;
  FakeDialog dialog;

 private:
  GCountedPtr tree_;
};

}  // namespace drvtest
