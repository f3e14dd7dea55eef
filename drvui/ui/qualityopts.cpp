/*
 * Binds quality settings to dialog controls through pairs of a feature, which reads and writes the
 * settings, and a wrapper, which handles the controls. A user's action reaches a wrapper's
 * OnMessage and, unless refused there, OnCommand, which reads the control and hands the value to
 * the feature. The other way, UpdateControls copies the setting into the control, and without
 * force it does so only when the setting changed. OnAttach has to prepare the slider's range and
 * the combo's items before either path means anything. The check boxes add just their setting and
 * state ids to a common feature.
 */
#include "qualityopts.h"

#include "core/attrids.h"
#include "uictx.h"
#include "uihelp.h"
#include "winplat/commctrl.h"
#include "winplat/window.h"

namespace {

constexpr int16_t kDryTimeLeast = 1;
constexpr int16_t kDryTimeMost = 10;
constexpr int16_t kDryTimeStart = 4;
// The compression choices and their texts.
constexpr uint32_t kCompressionTexts[] = {13540, 13541, 13542};

// Only the lowest bit of the access mask locks: 1 and 3 are locked, 2 is not.
bool IsLocked(GFeature* feature) { return (feature->GetAccess() & 1) != 0; }

}  // namespace

// ---- check boxes --------------------------------------------------------------------------------------

int16_t GCheckSettingFeature::GetState() {
  // An id of 0 stands for no UI-state value, so no lookup is made.
  if (stateId_ == 0) return uistate::kShown;
  int16_t state = 0;
  GetContext()->GetUIStateView().GetValue(stateId_, state);
  return state;
}

GTrueTypeAsBitmapFeature::GTrueTypeAsBitmapFeature(GUIContext* context)
    : GCheckSettingFeature(context, attrid::kTrueTypeAsBitmaps, attrid::kUIPrintTrueTypeState) {}

GScalePatternsFeature::GScalePatternsFeature(GUIContext* context)
    : GCheckSettingFeature(context, attrid::kPatternScaling) {}

GMediaWidthSensorFeature::GMediaWidthSensorFeature(GUIContext* context)
    : GCheckSettingFeature(context, attrid::kWidthSensor) {}

GErrorPagesFeature::GErrorPagesFeature(GUIContext* context) : GCheckSettingFeature(context, attrid::kErrorReport) {}

GTextAsBlackFeature::GTextAsBlackFeature(GUIContext* context)
    : GCheckSettingFeature(context, attrid::kTextAsBlack, attrid::kUITextAsBlackState) {}

// ---- dry time -----------------------------------------------------------------------------------------

void GDryTimeFeature::SetDryTime(int16_t level) { GetContext()->GetSettingsView().SetValue(attrid::kDryTime, level); }

int16_t GDryTimeFeature::GetDryTime() { return GetSettingValue(attrid::kDryTime); }

bool GDryTimeFeature::IsDryTimeChanged() { return GetContext()->GetSettingsView().IsChanged(attrid::kDryTime); }

HWND GDryTimeWrapper::Trackbar() const { return GetDlgItem(GetDialog(), GetControlId(0)); }

void GDryTimeWrapper::OnAttach() { InitTrackbar(); }

void GDryTimeWrapper::InitTrackbar() {
  HWND trackbar = Trackbar();
  if (trackbar == nullptr) return;
  // The range travels in one parameter, least in the low word and most in the high word: 1 and 10
  // give 0x000A0001.
  SendMessageW(trackbar, TBM_SETRANGE, TRUE, MAKELONG(kDryTimeLeast, kDryTimeMost));
  SendMessageW(trackbar, TBM_SETPOS, TRUE, kDryTimeStart);
}

// Returns 1 once the move is written and 0 for everything left alone; nothing is passed on to
// GWrapper::OnMessage.
int16_t GDryTimeWrapper::OnMessage(UINT message, WPARAM, LPARAM lParam) {
  // Only a move of the slider writes the level: hovering over it is no choice of the user's.
  if (message != WM_HSCROLL || IsLocked(DryTime())) return 0;
  // A nonzero lParam is the handle of the control that scrolled, so another slider of the dialog
  // cannot write this level. A zero one is let through.
  if (lParam != 0 && reinterpret_cast<HWND>(lParam) != Trackbar()) return 0;
  OnCommand();
  return 1;
}

void GDryTimeWrapper::OnCommand() {
  HWND trackbar = Trackbar();
  if (trackbar == nullptr) return;
  // The position is asked of the trackbar because the message carries it only for thumb drags, not
  // for keys or clicks on the channel.
  DryTime()->SetDryTime(static_cast<int16_t>(SendMessageW(trackbar, TBM_GETPOS, 0, 0)));
}

void GDryTimeWrapper::UpdateControls(bool force) {
  if (!force && !DryTime()->IsDryTimeChanged()) return;
  HWND trackbar = Trackbar();
  if (trackbar == nullptr) return;
  SendMessageW(trackbar, TBM_CLEARTICS, TRUE, 0);
  // Without a stored level the slider stays where it starts.
  const int16_t level = DryTime()->GetDryTime();
  // A level outside the range is skipped, not clamped: 11 does not move the slider to 10. Setting
  // the position sends no WM_HSCROLL, so showing a level does not write it back.
  if (level >= kDryTimeLeast && level <= kDryTimeMost) SendMessageW(trackbar, TBM_SETPOS, TRUE, level);
}

void GDryTimeWrapper::InitControls() {
  // The slider follows no rule's state, but a read-only sheet offers it disabled.
  if (IsLocked(DryTime())) EnableAll(false);
}

// ---- rendering mode -----------------------------------------------------------------------------------

GRenderingModeFeature::GRenderingModeFeature(GUIContext* context) : GSettingFeature(context, attrid::kRenderMode) {}

int16_t GRenderingModeFeature::GetState() {
  int16_t state = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kUIPageRasterState, state);
  return state;
}

bool GRenderingModeFeature::IsRenderingSelectable() {
  int16_t selectable = 0;
  // The value counts only when it was found, and then any nonzero value allows the choice.
  return GetContext()->GetConfigurationView().GetValue(attrid::kRenderModeSelectable, selectable) && selectable != 0;
}

int16_t GRenderingModeFeature::GetGraphicsRasterState() {
  int16_t state = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kUIGraphicsRasterState, state);
  return state;
}

int16_t GRenderingModeWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Only commands are held back; other messages still reach the base class.
  if (message == WM_COMMAND && (IsLocked(Rendering()) || !Rendering()->IsRenderingSelectable())) return 0;
  return GWrapper::OnMessage(message, wParam, lParam);
}

void GRenderingModeWrapper::OnCommand() {
  // Mode 3 is the answer when none of the first three buttons is checked, so the fourth needs no
  // test of its own.
  int16_t mode = 3;
  for (size_t i = 1; i <= 3; ++i) {
    if (IsDlgButtonChecked(GetDialog(), GetControlId(i)) == BST_CHECKED) {
      // Buttons count from 1 and modes from 0: the second button gives mode 1.
      mode = static_cast<int16_t>(i - 1);
      break;
    }
  }
  Rendering()->SetValue(mode);
}

void GRenderingModeWrapper::UpdateControls(bool force) {
  if (!force && !Rendering()->IsChanged()) return;
  if (!Rendering()->IsRenderingSelectable()) {
    // Nothing in this method enables the controls again.
    for (size_t i = 0; i <= 4; ++i) EnableControl(i, false);
  }
  const int16_t mode = Rendering()->GetValue();
  // The reverse of OnCommand: mode 0 checks button 1, mode 2 checks button 3, and every other
  // value, such as 3 or -1, checks button 4.
  const int checked = mode >= 0 && mode <= 2 ? GetControlId(static_cast<size_t>(mode) + 1) : GetControlId(4);
  // This clears the other buttons whose ids lie between the first and the last given, so the ids
  // of the four must form one range.
  CheckRadioButton(GetDialog(), GetControlId(1), GetControlId(4), checked);
}

void GRenderingModeWrapper::InitControls() {
  // The rules' states of the two raster choices; a read-only sheet or a model without the choice keeps
  // them disabled.
  const bool selectable = Rendering()->IsRenderingSelectable();
  // Button 3 is mode 2 and button 4 is mode 3. A state of 1 disables the button; any other, 0
  // included, leaves it to the configuration.
  EnableControl(3, selectable && Rendering()->GetGraphicsRasterState() != 1);
  EnableControl(4, selectable && Rendering()->GetState() != 1);
}

// ---- raster compression -------------------------------------------------------------------------------

int16_t GRasterCompressionFeature::GetCompression() { return GetSettingValue(attrid::kRasterCompression); }

void GRasterCompressionFeature::SetCompression(int16_t compression) {
  GetContext()->GetSettingsView().SetValue(attrid::kRasterCompression, compression);
}

bool GRasterCompressionFeature::IsCompressionChanged() {
  return GetContext()->GetSettingsView().IsChanged(attrid::kRasterCompression);
}

void GRasterCompressionWrapper::OnAttach() {
  // The combo must be bound to its control before it is filled.
  combo_.Attach(GetDialog(), GetControlId(1));
  FillCompressions();
}

void GRasterCompressionWrapper::FillCompressions() {
  // Emptying the list first keeps a second fill from doubling the items.
  combo_.ResetContent();
  for (int16_t i = 0; i < 3; ++i) {
    std::u16string text;
    uihelp::LoadResourceString(kCompressionTexts[i], text);
    // Each item carries its compression value as data, so selecting and reading do not depend on
    // its place in the list.
    combo_.AddItem(text, i);
  }
}

int16_t GRasterCompressionWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && IsLocked(Compression())) return 0;
  return GWrapper::OnMessage(message, wParam, lParam);
}

void GRasterCompressionWrapper::OnCommand() {
  const LPARAM selected = combo_.GetSelectedData();
  // With no item selected the data is -1, and compression 0 is stored instead.
  Compression()->SetCompression(selected == -1 ? 0 : static_cast<int16_t>(selected));
}

void GRasterCompressionWrapper::UpdateControls(bool force) {
  if (!force && !Compression()->IsCompressionChanged()) return;
  // Clearing the selection first keeps the former choice from staying on show when no item carries
  // the stored value, for example 5.
  combo_.SetCurSel(-1);
  combo_.SelectByData(Compression()->GetCompression());
}

void GRasterCompressionWrapper::InitControls() {
  if (IsLocked(Compression())) EnableAll(false);
}
