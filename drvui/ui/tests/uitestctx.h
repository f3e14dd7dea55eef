#pragma once
// Fixture of the property-sheet framework's tests: the generated printer model's environment (whose
// configuration the tests may change), a small settings tree of the sheet, and the GUIContext made for
// them; the resource file is the UI's resource module. Test rules note what the resolver asks of them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/attrids.h"
#include "core/valattr.h"
#include "ui/rule.h"
#include "ui/uictx.h"
#include "ui/uihelp.h"
#include "uitest.h"

namespace drvtest {

// A rule that notes its calls and runs the test's check in Evaluate.
class TestRule : public GRule {
 public:
  using Check = std::function<void(TestRule& rule, const std::vector<int32_t>& changed, bool full)>;
  TestRule(GUIContext* context, Check check = {}) : GRule(context), check_(std::move(check)) {}

  void Initialize() override { ++initialized; }
  void Evaluate(const std::vector<int32_t>& changed, bool full) override {
    passes.push_back(changed);
    if (check_) check_(*this, changed, full);
  }
  using GRule::ConfirmCorrection;
  using GRule::RefuseChange;

  int initialized = 0;
  std::vector<std::vector<int32_t>> passes;

 private:
  Check check_;
};

class UIContextTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    env = &MakeEnvironment();
    uihelp::SetResourceInstance(resources_);
    tree_ = GCountedPtr(SmallTree());
    data.size = sizeof(GUIData);
    data.context = env;
    data.settings = tree_.As<GAttributeComposite>();
    data.settingsRoot = env->GetSettingsRoot();
    data.printerName = printerName.data();
    data.portName = portName.data();
    context = std::make_unique<GUIContext>(&data);
  }
  void TearDown() override {
    context.reset();
    tree_.Reset();
    uihelp::SetResourceInstance(nullptr);
    UITest::TearDown();
  }

  // Copies 1, orientation 0, the page layout {pages per sheet 1, order 0}, the shared user-interface data
  // with a watermark list, and the extensions' settings.
  static GAttributeComposite* SmallTree() {
    auto* root = new GAttributeComposite(0);
    root->AddChild(new GValueAttribute(1, attrid::kCopies));
    root->AddChild(new GValueAttribute(0, attrid::kCollate));
    root->AddChild(new GValueAttribute(0, attrid::kOrientation));
    auto* layout = new GAttributeComposite(attrid::kPageLayout);
    layout->AddChild(new GValueAttribute(1, attrid::kPagesPerSheet));
    layout->AddChild(new GValueAttribute(0, attrid::kPageOrder));
    root->AddChild(layout);
    auto* shared = new GAttributeComposite(attrid::kSharedUIData);
    shared->AddChild(new GAttributeComposite(attrid::kWatermarkList));
    root->AddChild(shared);
    root->AddChild(new GAttributeComposite(attrid::kExtensionSettings));
    return root;
  }

  GAttributeComposite* Settings() const { return data.settings; }
  // How many attributes with the id the tree holds, at any depth.
  static int CountIds(GObject* tree, int32_t id) {
    int count = 0;
    auto* composite = dynamic_cast<GAttributeComposite*>(tree);
    for (uint32_t i = 0; composite != nullptr && i < composite->GetCount(); ++i) {
      GObject* child = composite->ChildAt(i);
      if (child != nullptr && child->GetId() == id) ++count;
      count += CountIds(child, id);
    }
    return count;
  }
  // Takes every attribute with the id out of the tree.
  static void RemoveAll(GObject* tree, int32_t id) {
    while (GObject* removed = tree->RemoveById(id)) DropObject(removed);
  }
  int16_t Value(int32_t id) {
    int16_t value = 0;
    context->GetSettingsView().GetValue(id, value);
    return value;
  }
  bool Set(int32_t id, int16_t value) { return context->GetSettingsView().SetValue(id, value); }
  int16_t State(int32_t id) {
    int16_t value = 0;
    context->GetUIStateView().GetValue(id, value);
    return value;
  }
  TestRule* AddRule(TestRule::Check check = {}) {
    auto rule = std::make_unique<TestRule>(context.get(), std::move(check));
    TestRule* kept = rule.get();
    context->AddRule(std::move(rule));
    return kept;
  }

  GPrinterEnvironmentUI* env = nullptr;
  GUIData data{};
  std::u16string printerName = kUIPrinter;
  std::u16string portName = u"LPT1:";
  std::unique_ptr<GUIContext> context;

 private:
  GCountedPtr tree_;
};

// UI-state ids of the tests.
inline constexpr int32_t kStateA = 0x40000101;
inline constexpr int32_t kStateB = 0x40000102;

}  // namespace drvtest
