#include "duplexguide.h"

#include <array>

#include "uihelp.h"
#include "winplat/window.h"

namespace {

// The pictures of the three buttons, in control-list order.
constexpr std::array<uint16_t, 3> kPictures = {2073, 2075, 2076};

}  // namespace

GManualDuplexGuideWrapper::GManualDuplexGuideWrapper(std::unique_ptr<GManualDuplexGuideFeature> feature,
                                                     std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

int16_t GManualDuplexGuideWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_DRAWITEM) return 0;
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  if (item == nullptr || (item->itemAction & ODA_DRAWENTIRE) == 0) return 0;
  for (size_t i = 0; i < kPictures.size(); ++i) {
    if (static_cast<int16_t>(LOWORD(wParam)) == GetControlId(i) && GetControlId(i) != 0) {
      // The picture is its own mask: its white shows the button through.
      uihelp::DrawBitmapInControl(item->hwndItem, kPictures[i], kPictures[i], uihelp::BitmapAlign::Centred,
                                  uihelp::BitmapMode::Transparent);
      break;
    }
  }
  return 0;
}
