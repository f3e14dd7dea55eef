/*
 * Connects the copies, print-order and orientation settings with their controls. Input runs from
 * OnMessage or OnCommand through the wrapper, which reads the controls and stores a checked value
 * in its feature; UpdateControls takes the opposite way and shows the stored value. Without force
 * it acts only when the feature reports a change. Turning the page between portrait and landscape
 * also changes the duplex setting.
 */
#include "basicsopts.h"

#include <algorithm>

#include "core/attrids.h"
#include "uictx.h"
#include "winplat/commctrl.h"
#include "winplat/compstui.h"
#include "winplat/window.h"

namespace {

// Positions in the control table given to the wrapper, not dialog ids; the table has to list its
// controls in this order.
constexpr size_t kCopiesEdit = 0;
constexpr size_t kCopiesUpDown = 1;
constexpr size_t kCopyLabel = 2;
constexpr size_t kCopiesLabel = 3;

// Positions in the orientation wrapper's own control table, counted from 0 again.
constexpr size_t kPortraitRadio = 0;
constexpr size_t kLandscapeRadio = 1;
constexpr size_t kRotateBox = 2;

int16_t UIStateValue(GUIContext* context, int32_t id) {
  // The result of the lookup is ignored, so a state that is not delivered counts as 0.
  int16_t value = 0;
  context->GetUIStateView().GetValue(id, value);
  return value;
}

}  // namespace

// ---- copies --------------------------------------------------------------------------------------------

GCopiesFeature::GCopiesFeature(GUIContext* context)
    : GRangeFeature(context, attrid::kCopies, attrid::kCopiesRange) {}

int16_t GCopiesFeature::GetState() { return UIStateValue(GetContext(), attrid::kCopiesState); }

GCopiesWrapper::GCopiesWrapper(std::unique_ptr<GCopiesFeature> feature, std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {
  // The limits are read once, here. Later changes of the feature's range do not reach Clamp or the
  // up-down control.
  maximum_ = Copies()->GetMax();
  minimum_ = Copies()->GetMin();
  step_ = Copies()->GetStep();
}

GCopiesFeature* GCopiesWrapper::Copies() const { return static_cast<GCopiesFeature*>(GetFeature()); }

// Takes 64 bits so that a large typed number or a sum is compared before it is narrowed. With a
// range of 1 to 999, 0 becomes 1 and 4000000000 becomes 999.
int16_t GCopiesWrapper::Clamp(int64_t value) const {
  // A model whose range is upside down clamps to its maximum, as the range's lower bound comes second.
  return static_cast<int16_t>(std::max<int64_t>(std::min<int64_t>(value, maximum_), minimum_));
}

void GCopiesWrapper::OnAttach() {
  HWND upDown = GetDlgItem(GetDialog(), GetControlId(kCopiesUpDown));
  if (upDown == nullptr) return;
  // The message expects the upper limit in the low word and the lower limit in the high word.
  SendMessageW(upDown, UDM_SETRANGE, 0,
               MAKELONG(static_cast<WORD>(maximum_), static_cast<WORD>(minimum_)));
  SendMessageW(upDown, UDM_SETPOS, 0, Copies()->GetRangeValue());
}

int16_t GCopiesWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header == nullptr) return 0;
      if (static_cast<int16_t>(header->idFrom) == GetControlId(kCopiesUpDown)) {
        if (header->code == UDN_DELTAPOS) {
          const auto* upDown = reinterpret_cast<const NMUPDOWN*>(lParam);
          // Only the sign of iDelta counts, so a delta of 5 still moves the count by one step.
          StepCopies(static_cast<int16_t>(upDown->iDelta > 0 ? step_ : -step_));
        }
        return 1;
      }
      // Stores a number still being typed before the page loses its active state.
      if (header->code == PSN_KILLACTIVE) {
        OnCommand();
        return 1;
      }
      return 0;
    }
    case WM_COMMAND:
      if (static_cast<int16_t>(LOWORD(wParam)) == GetControlId(kCopiesEdit) && HIWORD(wParam) == EN_KILLFOCUS) {
        OnCommand();
        // Forced, so that the field shows what was stored: 5000 typed with a maximum of 999 turns
        // into 999, and unreadable text is replaced by the old count.
        UpdateControls(true);
        return 1;
      }
      return 0;
    case WM_VSCROLL:
      // Puts the caret at the start and removes any selection in the edit field.
      SendDlgItemMessageW(GetDialog(), GetControlId(kCopiesEdit), EM_SETSEL, 0, 0);
      return 0;
    default:
      return 0;
  }
}

void GCopiesWrapper::OnCommand() {
  BOOL translated = FALSE;
  // Read as unsigned, so an empty field or one with a minus sign is not translated and the stored
  // count stays.
  const UINT typed = GetDlgItemInt(GetDialog(), GetControlId(kCopiesEdit), &translated, FALSE);
  if (translated) Copies()->SetValue(Clamp(typed));
}

void GCopiesWrapper::StepCopies(int16_t delta) {
  // The typed number is stored first, so the step starts from what the user sees: 7 typed over a
  // stored 3 and one step of 1 up give 8.
  OnCommand();
  Copies()->SetValue(Clamp(static_cast<int64_t>(Copies()->GetValue()) + delta));
}

void GCopiesWrapper::UpdateControls(bool force) {
  if (!force && !Copies()->IsChanged()) return;
  const int16_t value = Copies()->GetValue();
  BOOL translated = FALSE;
  const UINT shown = GetDlgItemInt(GetDialog(), GetControlId(kCopiesEdit), &translated, FALSE);
  // A stored count below 0 (damaged settings) shows as 0, never as a wrapped-around number.
  const auto wanted = static_cast<UINT>(std::max<int16_t>(value, 0));
  // Writes only when the number differs, which leaves the caret and selection alone while the text
  // is already right.
  if (!translated || shown != wanted) SetDlgItemInt(GetDialog(), GetControlId(kCopiesEdit), wanted, FALSE);
  // Exactly one of the two labels is visible; 0 takes the plural one.
  ShowControl(kCopyLabel, value == 1);
  ShowControl(kCopiesLabel, value != 1);
}

void GCopiesWrapper::InitControls() { SetState(Copies()->GetState()); }

// ---- ordered printing ------------------------------------------------------------------------------

GOrderedPrintingFeature::GOrderedPrintingFeature(GUIContext* context)
    : GSettingFeature(context, attrid::kPrintOrder) {}

int16_t GOrderedPrintingFeature::GetState() { return UIStateValue(GetContext(), attrid::kOrderedPrintingState); }


// ---- orientation -----------------------------------------------------------------------------------

namespace orientation {

bool IsKnown(int16_t angle) {
  return angle == kPortrait || angle == kLandscape || angle == kPortraitRotated || angle == kLandscapeRotated;
}

bool IsPortrait(int16_t angle) { return angle == kPortrait || angle == kPortraitRotated; }

}  // namespace orientation

GOrientationFeature::GOrientationFeature(GUIContext* context) : GSettingFeature(context, attrid::kOrientation) {}

void GOrientationFeature::SwapDuplexBinding() {
  // Exchanges the values 1 and 2; any other duplex value is left unchanged.
  const int16_t duplex = GetSettingValue(attrid::kDuplex);
  if (duplex == 1 || duplex == 2) GetContext()->GetSettingsView().SetValue(attrid::kDuplex, duplex == 1 ? 2 : 1);
}

// An angle counts as supported when the model has an entry for the current paper at that angle and
// the common resolution.
bool GOrientationFeature::IsRotationSupported(int16_t angle) {
  GUIContext* context = GetContext();
  return context->GetConfigurationView().FindPaperSizeAt(GetSettingValue(attrid::kPaper), angle,
                                                         context->GetCommonResolution()) != nullptr;
}

GOrientationWrapper::GOrientationWrapper(std::unique_ptr<GOrientationFeature> feature,
                                         std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

GOrientationFeature* GOrientationWrapper::Orientation() const {
  return static_cast<GOrientationFeature*>(GetFeature());
}

bool GOrientationWrapper::IsChecked(size_t index) const {
  return IsDlgButtonChecked(GetDialog(), GetControlId(index)) == BST_CHECKED;
}

void GOrientationWrapper::OnCommand() {
  using namespace orientation;
  GOrientationFeature* feature = Orientation();
  // Read before SetValue replaces it; the checks below need the old angle.
  const int16_t before = feature->GetValue();
  int16_t after = kPortrait;
  // Landscape follows the rotate box without asking for support. In portrait the box counts only
  // if the paper allows kPortraitRotated; otherwise the result stays kPortrait.
  if (IsChecked(kLandscapeRadio)) {
    after = IsChecked(kRotateBox) ? kLandscapeRotated : kLandscape;
  } else if (feature->IsRotationSupported(kPortraitRotated)) {
    after = IsChecked(kRotateBox) ? kPortraitRotated : kPortrait;
  }
  // The rotation does not carry over when the page turns between portrait and landscape.
  if (before == kLandscapeRotated && after == kPortraitRotated) after = kPortrait;
  // The box is still checked from the old orientation when the radio button changes, so
  // kPortraitRotated followed by a click on landscape gives kLandscape.
  if (before == kPortraitRotated && after == kLandscapeRotated) after = kLandscape;
  feature->SetValue(after);
  // From kPortrait to kPortraitRotated nothing is exchanged; from kPortrait to kLandscape the
  // duplex value 1 becomes 2.
  if (before != after && IsPortrait(before) != IsPortrait(after)) feature->SwapDuplexBinding();
}

void GOrientationWrapper::UpdateControls(bool force) {
  using namespace orientation;
  GOrientationFeature* feature = Orientation();
  if (!force && !feature->IsChanged()) return;
  int16_t angle = feature->GetValue();
  // An angle that is none of the four (damaged settings) is shown and stored as portrait.
  if (!IsKnown(angle)) {
    feature->SetValue(kPortrait);
    angle = kPortrait;
  }
  const bool portrait = IsPortrait(angle);
  const bool rotated = angle == kPortraitRotated || angle == kLandscapeRotated;
  CheckRadioButton(GetDialog(), GetControlId(kPortraitRadio), GetControlId(kLandscapeRadio),
                   GetControlId(portrait ? kPortraitRadio : kLandscapeRadio));
  if (feature->IsRotationSupported(kPortraitRotated)) {
    // Enabled again here: a paper size chosen before may have disabled the box.
    EnableControl(kRotateBox, true);
    CheckDlgButton(GetDialog(), GetControlId(kRotateBox), rotated ? BST_CHECKED : BST_UNCHECKED);
  } else if (portrait) {
    // Cleared before it is disabled, so the greyed box does not show a rotation the paper lacks.
    CheckDlgButton(GetDialog(), GetControlId(kRotateBox), BST_UNCHECKED);
    EnableControl(kRotateBox, false);
  } else {
    // In landscape the box stays usable even without portrait rotation, matching what OnCommand
    // accepts.
    EnableControl(kRotateBox, true);
    CheckDlgButton(GetDialog(), GetControlId(kRotateBox), angle == kLandscapeRotated ? BST_CHECKED : BST_UNCHECKED);
  }
}

void GOrientationWrapper::InitControls() { SetState(GetFeature()->GetState()); }
