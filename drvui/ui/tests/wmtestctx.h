#pragma once
// Fixture of the watermark tests: the small settings tree with the job's current watermark (379) ahead
// of the shared user-interface data, as the printer model orders them, and readers of the list.
#include <string>
#include <vector>

#include "core/wmrecord.h"
#include "fakectl.h"
#include "uitestctx.h"
#include "winplat/window.h"

namespace drvtest {

class WatermarkTest : public UIContextTest {
 protected:
  void SetUp() override {
    UIContextTest::SetUp();
    // The current watermark goes before the shared data, as in the model: a search by id finds its 1112.
    GObject* shared = Settings()->RemoveById(attrid::kSharedUIData);
    auto* current = new GAttributeComposite(attrid::kWatermark);
    current->AddChild(new GValueAttribute(0, attrid::kWatermarkSource));
    current->AddChild(new GValueAttribute(2, attrid::kWatermarkPages));
    current->AddChild(new GStringAttribute("", attrid::kWatermarkChosenName));
    current->AddChild(new GValueAttribute(0, attrid::kWatermarkNumber));
    Settings()->AddChild(current);
    Settings()->AddChild(shared);
  }

  // A button control of the dialog with that style (BS_CHECKBOX, BS_RADIOBUTTON).
  static void AddButton(FakeDialog& dialog, int id, LONG_PTR style) {
    dialog.Add(id, u"Button");
    HWND button = GetDlgItem(dialog.Window(), id);
    SetWindowLongPtrW(button, GWL_STYLE, GetWindowLongPtrW(button, GWL_STYLE) | style);
  }

  GObject* List() { return context->GetDefaultSubtree(); }
  // The names of the list's records in their order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (uint32_t i = 0; List() != nullptr && i < List()->GetCount(); ++i) {
      auto* name = FindKind<GStringAttribute>(dynamic_cast<GAttributeComposite*>(List())->ChildAt(i),
                                              attrid::kWatermarkEntryName);
      names.push_back(name != nullptr ? name->GetString() : "<none>");
    }
    return names;
  }
  std::string Chosen() {
    std::string name;
    context->GetSettingsView().GetString(attrid::kWatermarkChosenName, name);
    return name;
  }
  // A record of the list named `name` with the message and the owner (1125; 0: no mark).
  void AddRecord(const std::string& name, const std::string& text, int16_t owner = 0) {
    auto* record = wmrecord::MakeBuiltInRecord(wmrecord::BuiltInWatermarks()[1], text, "Arial", 0, 90, 224);
    dynamic_cast<GStringAttribute*>(record->FindById(attrid::kWatermarkEntryName))->SetString(name);
    if (owner != 0) record->AddChild(new GValueAttribute(owner, attrid::kWatermarkOrigin));
    List()->AddChild(record);
  }
};

}  // namespace drvtest
