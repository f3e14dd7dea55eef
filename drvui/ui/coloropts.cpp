/*
 * Connects the grayscale check box and its two radio buttons to two stored settings, the grayscale
 * flag and the gray method. A command runs from the controls through OnCommand into the feature's
 * setters, and UpdateControls carries the settings back to the dialog. The duplex setting and the
 * media type decide whether black ink can be chosen, and the lock values of the UI-state view are
 * laid over that result last. ApplyLocks reads the check box and not the setting, so the box has
 * to be right before it runs.
 */
#include "coloropts.h"

#include "core/attrids.h"
#include "uictx.h"
#include "winplat/window.h"

namespace {

// Positions in the wrapper's control list, as GetControlId takes them, not dialog ids; they must
// follow the order of the entries handed to the constructor.
constexpr size_t kGrayscaleBox = 0;
constexpr size_t kHighQuality = 1;
constexpr size_t kBlackInk = 2;
constexpr char kPlainKey[] = "Plain";

}  // namespace

// ---- GGrayscaleFeature --------------------------------------------------------------------------------

GGrayscaleFeature::GGrayscaleFeature(GUIContext* context) : GSettingFeature(context, attrid::kPrintColorAsGray) {}

int16_t GGrayscaleFeature::GetState() {
  int16_t state = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kGrayscaleState, state);
  return state;
}

bool GGrayscaleFeature::IsChanged() {
  GSettingsView view = GetContext()->GetSettingsView();
  return view.IsChanged(attrid::kPrintColorAsGray) || view.IsChanged(attrid::kGrayMethod);
}

// Any value other than 1 is stored as 0, so the gray method written here is 0 or 1.
void GGrayscaleFeature::SetBlackInkOnly(int16_t value) {
  GetContext()->GetSettingsView().SetValue(attrid::kGrayMethod, value == 1 ? 1 : 0);
}

int16_t GGrayscaleFeature::GetBlackInkOnly() { return GetSettingValue(attrid::kGrayMethod) == 1 ? 1 : 0; }

int16_t GGrayscaleFeature::GetDuplex() { return GetSettingValue(attrid::kDuplex); }

std::string GGrayscaleFeature::GetFirstPageMediaKey() {
  std::string key;
  GetContext()->GetSettingsView().GetString(attrid::kMediaType, key);
  return key;
}

int16_t GGrayscaleFeature::GetHighQualityTipState() {
  int16_t state = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kHighQualityLock, state);
  return state;
}

int16_t GGrayscaleFeature::GetBlackInkTipState() {
  int16_t state = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kBlackInkLock, state);
  return state;
}

bool GGrayscaleFeature::IsBlackInkPossible() { return GetDuplex() == 0 && GetFirstPageMediaKey() == kPlainKey; }

// ---- GGrayscaleWrapper --------------------------------------------------------------------------------

GGrayscaleWrapper::GGrayscaleWrapper(std::unique_ptr<GGrayscaleFeature> feature, std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

GGrayscaleFeature* GGrayscaleWrapper::Feature() const { return static_cast<GGrayscaleFeature*>(GetFeature()); }

bool GGrayscaleWrapper::IsChecked(size_t index) const {
  return IsDlgButtonChecked(GetDialog(), GetControlId(index)) == BST_CHECKED;
}

void GGrayscaleWrapper::Check(size_t index, bool on) {
  CheckDlgButton(GetDialog(), GetControlId(index), on ? BST_CHECKED : BST_UNCHECKED);
}

void GGrayscaleWrapper::EnableRadio(size_t index, bool enable) { EnableControl(index, enable); }

void GGrayscaleWrapper::OnAttach() {
  if (Feature()->IsBlackInkPossible()) return;
  EnableRadio(kHighQuality, true);
  EnableRadio(kBlackInk, false);
  Check(kHighQuality, true);
  Check(kBlackInk, false);
}

// Clearing the box also resets the gray method, so a black ink choice does not outlive grayscale
// and come back when the box is checked again.
void GGrayscaleWrapper::OnCommand() {
  GGrayscaleFeature* feature = Feature();
  if (IsChecked(kGrayscaleBox)) {
    feature->SetValue(1);
    feature->SetBlackInkOnly(IsChecked(kBlackInk) ? 1 : 0);
  } else {
    feature->SetValue(0);
    feature->SetBlackInkOnly(0);
  }
}

void GGrayscaleWrapper::UpdateControls(bool force) {
  GGrayscaleFeature* feature = Feature();
  if (!force && !feature->IsChanged()) return;
  const bool gray = feature->GetValue() == 1;
  Check(kGrayscaleBox, gray);
  // Both radios are already disabled here, and without grayscale ApplyLocks could only disable
  // them again, so it is not called.
  if (!gray) {
    EnableRadio(kHighQuality, false);
    EnableRadio(kBlackInk, false);
    Check(kHighQuality, true);
    Check(kBlackInk, false);
    return;
  }
  // CheckDlgButton does not clear the other radio of a group, so both are cleared before one is
  // checked.
  Check(kHighQuality, false);
  Check(kBlackInk, false);
  // High quality is shown here whatever gray method is stored; the stored value itself is not
  // changed.
  if (!feature->IsBlackInkPossible()) {
    EnableRadio(kHighQuality, true);
    EnableRadio(kBlackInk, false);
    Check(kHighQuality, true);
    ApplyLocks();
    return;
  }
  EnableRadio(kHighQuality, true);
  EnableRadio(kBlackInk, true);
  Check(feature->GetBlackInkOnly() == 0 ? kHighQuality : kBlackInk, true);
  // The rules' locks hold over the choices just enabled.
  ApplyLocks();
}

void GGrayscaleWrapper::InitControls() {
  SetState(Feature()->GetState());
  ApplyLocks();
}

// A lock value of 1 disables its radio. Otherwise the radio is enabled only under grayscale, and
// with the box clear it keeps the state it had.
void GGrayscaleWrapper::ApplyLocks() {
  GGrayscaleFeature* feature = Feature();
  const bool gray = IsChecked(kGrayscaleBox);
  if (feature->GetHighQualityTipState() == 1) {
    EnableRadio(kHighQuality, false);
  } else if (gray) {
    EnableRadio(kHighQuality, true);
  }
  if (feature->GetBlackInkTipState() == 1) {
    EnableRadio(kBlackInk, false);
  } else if (gray && feature->IsBlackInkPossible()) {
    EnableRadio(kBlackInk, true);
  }
}
