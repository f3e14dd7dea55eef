#pragma once
// An environment of the printer-event and document-event tests: the resource library, the job settings
// and the default load can be the test's.
#include <functional>
#include <span>

#include "core/valattr.h"
#include "uitest.h"

namespace drvtest {

class EventEnvironment : public GPrinterEnvironmentUI {
 public:
  using GPrinterEnvironmentUI::GPrinterEnvironmentUI;
  std::u16string GetResourcePath() override {
    return resourcePath.empty() ? GPrinterEnvironmentUI::GetResourcePath() : resourcePath;
  }
  GAttributeComposite* CreateJobSettings() override {
    GAttributeComposite* settings = GPrinterEnvironmentUI::CreateJobSettings();
    if (settings != nullptr && adjust) adjust(settings);
    return settings;
  }
  int LoadDevMode(std::span<const uint8_t> devMode) override {
    return failLoad ? 0 : GPrinterEnvironmentUI::LoadDevMode(devMode);
  }

  std::u16string resourcePath;                       // empty: the model's
  std::function<void(GAttributeComposite*)> adjust;  // changes every new set of job settings
  bool failLoad = false;
};

class EventTest : public UITest {
 protected:
  EventEnvironment& Environment() {
    env_.reset();
    auto env = std::make_unique<EventEnvironment>(printer_, kUIPrinter, kUIDriver, u"LPT1:");
    EXPECT_EQ(GDriverServer::LoadModelData(*env), 1);
    env->InitAppFlags();
    EventEnvironment& result = *env;
    env_ = std::move(env);
    return result;
  }
  std::u16string PrinterData(const std::u16string& name) {
    return GetOSFactory()->GetPrinterDataString(env_.get(), name, u"<none>");
  }
};

// A printer's environment with the model's DEVMODE loaded, and its job settings: the fixture of the tests
// of what reads and writes those settings. `JobSettingsAdjustment`, when given, changes every new set of
// job settings before they are loaded.
class JobSettingsTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    env_ = &Environment();
    env_->adjust = JobSettingsAdjustment();
    ASSERT_EQ(env_->LoadDevMode({}), 1);
    settings_ = env_->GetOrCreateJobSettings();
    ASSERT_NE(settings_, nullptr);
  }
  virtual std::function<void(GAttributeComposite*)> JobSettingsAdjustment() { return {}; }

  EventEnvironment* env_ = nullptr;
  GAttributeComposite* settings_ = nullptr;
};

// A value setting of the tree, added when missing.
inline void SetValue(GObject* tree, int32_t id, int16_t value) {
  if (auto* found = FindKind<GValueAttribute>(tree, id)) {
    found->SetValue(value);
  } else {
    tree->AddChild(new GValueAttribute(value, id));
  }
}

}  // namespace drvtest
