#include "nuprule.h"

#include "core/attrids.h"
#include "uictx.h"

namespace {

// Tip messages, first that applies.
constexpr int16_t kSetScaleTo100 = 5108;
constexpr int16_t kTurnBookletOff = 5115;
constexpr int16_t kTurnFitToPageOff = 5135;

constexpr int16_t kFullSize = 100;

}  // namespace

void GPagesPerSheetRule::Initialize() {
  GetContext()->GetUIStateView().SetValue(attrid::kPagesPerSheetTip, 0);
  ClearValue(attrid::kPagesPerSheetState);
}

void GPagesPerSheetRule::Evaluate(const std::vector<int32_t>&, bool) {
  GSettingsView settings = GetContext()->GetSettingsView();
  const auto value = [&settings](int32_t id) {
    int16_t v = 0;
    settings.GetValue(id, v);
    return v;
  };
  int16_t message = 0;
  if (value(attrid::kScale) != kFullSize) {
    message = kSetScaleTo100;
  } else if (value(attrid::kBooklet) != 0) {
    message = kTurnBookletOff;
  } else if (value(attrid::kFitToSize) == 1) {
    message = kTurnFitToPageOff;
  }
  if (message == 0) return;
  RaiseValue(attrid::kPagesPerSheetState, 1);
  GetContext()->GetUIStateView().SetValue(attrid::kPagesPerSheetTip, message);
}
