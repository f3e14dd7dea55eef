#pragma once
// The instructions of a manually duplexed job ("Print on Both Sides Instructions"): a modal dialog shown
// without a property sheet, whose three picture buttons show how to put the printed half back into the
// printer.
#include <cstdint>
#include <memory>
#include <span>

#include "feature.h"
#include "wrapper.h"

namespace duplexguide {
// The dialog template.
constexpr uint16_t kDialog = 7400;
}  // namespace duplexguide

// Nothing of its own: always shown.
class GManualDuplexGuideFeature : public GFeature {
 public:
  explicit GManualDuplexGuideFeature(GUIContext* context) : GFeature(context) {}
  int16_t GetState() override { return uistate::kShown; }
};

// Controls: the three picture buttons, then OK. Draws each button's picture when the button is painted;
// nothing else.
class GManualDuplexGuideWrapper : public GWrapper {
 public:
  GManualDuplexGuideWrapper(std::unique_ptr<GManualDuplexGuideFeature> feature,
                            std::span<const GControlEntry> controls);

  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnAttach() override {}
  void UpdateControls(bool) override {}
  void OnCommand() override {}
  void InitControls() override {}
};
