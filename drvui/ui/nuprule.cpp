/*
 * Shows at most one tip for pages per sheet, taken from the current settings: scaling is tested
 * first, then booklet, then fit to size.
 */
#include "nuprule.h"

#include "core/attrids.h"
#include "uictx.h"

namespace {

// Tip messages, first that applies.
using uirule::kSetScaleTo100;
using uirule::kTurnBookletOff;
using uirule::kTurnFitToPageOff;

constexpr int16_t kFullSize = 100;

}  // namespace

GPagesPerSheetRule::GPagesPerSheetRule(GUIContext* context, GPropertyPage* finishingPage)
    : GTipPairRule(context, attrid::kPagesPerSheetState, attrid::kPagesPerSheetTip), page_(finishingPage) {}

// Both arguments are ignored and the settings read anew: with scale 75 and booklet on, only the
// scaling tip shows.
void GPagesPerSheetRule::Evaluate(const std::vector<int32_t>&, bool) {
  GSettingsView settings = GetContext()->GetSettingsView();
  const auto value = [&settings](int32_t id, int16_t absent) {
    int16_t v = absent;
    return settings.GetValue(id, v) ? v : absent;
  };
  // A missing percentage is full size.
  if (value(attrid::kScale, kFullSize) != kFullSize) {
    ShowTip(kSetScaleTo100);
  } else if (value(attrid::kBooklet, 0) != 0) {
    ShowTip(kTurnBookletOff);
  } else if (value(attrid::kFitToSize, 0) == 1) {
    ShowTip(kTurnFitToPageOff);
  }
}
