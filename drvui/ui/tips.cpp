/*
 * Shows or hides a tip button from two values in the UI state, then draws it and answers clicks on
 * it. The wrapper asks its feature for the state when the controls are initialised, and for the
 * message again at each click, so a click shows the text set last. The hand cursor is loaded on
 * attach, which therefore has to come before the first cursor message.
 */
#include "tips.h"

#include "uictx.h"
#include "uihelp.h"
#include "winplat/user.h"
#include "winplat/wingdi.h"

// ---- GFeatureTipFeature -------------------------------------------------------------------------------

GFeatureTipFeature::GFeatureTipFeature(GUIContext* context, int32_t stateId, int32_t messageId)
    : GFeature(context), stateId_(stateId), messageId_(messageId) {}

GFeatureTipFeature::~GFeatureTipFeature() = default;

// The read-only bit is tested first and beats both values. With state 0, message 5350 shows the
// button and 5400 hides it; with state 1, even message 0 shows it.
int16_t GFeatureTipFeature::GetState() {
  if ((GetAccess() & 1) != 0) return uistate::kHidden;
  const int16_t state = GetSettingValue(stateId_);
  const int16_t message = GetMessage();
  if (state == 1) return message != uitip::kHiddenMessage ? uistate::kShown : uistate::kHidden;
  return message >= uitip::kFirstShownMessage && message <= uitip::kLastShownMessage ? uistate::kShown
                                                                                     : uistate::kHidden;
}

bool GFeatureTipFeature::IsAvailable() { return true; }

int16_t GFeatureTipFeature::GetMessage() {
  int16_t message = 0;
  GetContext()->GetUIStateView().GetValue(messageId_, message);
  return message;
}

// ---- GFeatureTipWrapper -------------------------------------------------------------------------------

GFeatureTipWrapper::GFeatureTipWrapper(std::unique_ptr<GFeatureTipFeature> feature,
                                       std::span<const GControlEntry> controls, uint16_t bitmapFlag)
    : GWrapper(std::move(feature), controls), bitmapFlag_(bitmapFlag) {}

GFeatureTipWrapper::~GFeatureTipWrapper() = default;

// The unchecked cast relies on the constructor, which accepts no other feature type.
GFeatureTipFeature* GFeatureTipWrapper::GetTipFeature() const { return static_cast<GFeatureTipFeature*>(GetFeature()); }

int16_t GFeatureTipWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const int button = GetControlId(0);
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(hand_);
      break;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (LOWORD(wParam) != static_cast<WORD>(button) || item == nullptr) break;
      uint16_t bitmap = bitmapFlag_ == 1 ? uitip::kBitmapAltNormal : uitip::kBitmapNormal;
      // The pushed picture's number must directly follow the normal one: flag 1 gives 11282,
      // pushed 11283.
      if ((item->itemState & ODS_SELECTED) != 0) ++bitmap;
      uihelp::DrawBitmapInControl(item->hwndItem, bitmap, 0, uihelp::BitmapAlign::Centred,
                                  uihelp::BitmapMode::ButtonFace);
      // Drawn after the picture, which would otherwise cover it.
      if ((item->itemState & ODS_FOCUS) != 0) DrawFocusRect(item->hDC, &item->rcItem);
      break;
    }
    case WM_COMMAND: {
      // The whole wParam is compared, so the notification code in its high word must be 0, a plain
      // click.
      if (wParam != static_cast<WPARAM>(static_cast<WORD>(button))) break;
      const int16_t id = GetTipFeature()->GetMessage();
      if (id == 0) break;
      std::u16string text;
      std::u16string caption;
      uihelp::LoadResourceString(static_cast<uint16_t>(id), text);
      uihelp::LoadResourceString(uitip::kCaptionString, caption);
      ShowMessage(GetDialog(), text, caption, MB_ICONINFORMATION);
      break;
    }
    default:
      break;
  }
  return 0;
}

void GFeatureTipWrapper::OnAttach() {
  hand_ = LoadCursorW(uihelp::GetResourceInstance(), MAKEINTRESOURCEW(uitip::kHandCursor));
  // With a class cursor set, Windows would restore it at each mouse move and displace the hand.
  SetClassLongW(GetDlgItem(GetDialog(), GetControlId(0)), GCL_HCURSOR, 0);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void GFeatureTipWrapper::UpdateControls(bool) {}

// Clicks are handled in OnMessage.
void GFeatureTipWrapper::OnCommand() {}

void GFeatureTipWrapper::InitControls() { SetState(GetTipFeature()->GetState()); }
