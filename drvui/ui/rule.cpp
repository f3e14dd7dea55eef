#include "rule.h"

#include "core/attrids.h"
#include "core/classids.h"
#include "core/valattr.h"
#include "rulesaccess.h"
#include "ruleslayout.h"
#include "rulespaper.h"
#include "rulesquality.h"
#include "uictx.h"
#include "uihelp.h"
#include "winplat/user.h"

GRule::~GRule() = default;

void GRule::Initialize() {}

void GRule::RaiseValue(int32_t id, int16_t n) {
  GSettingsView state = context_->GetUIStateView();
  int16_t present = 0;
  if (state.GetValue(id, present) && present >= n) return;
  state.SetValue(id, n);
}

void GRule::ClearValue(int32_t id) { context_->GetUIStateView().SetValue(id, 0); }

bool GRule::IsValueInList(int32_t id) {
  GAttributeComposite* locks = context_->GetSettingsView().FindComposite(attrid::kAdminLocks);
  if (locks == nullptr) return false;
  for (uint32_t i = 0; i < locks->GetCount(); ++i) {
    auto* value = dynamic_cast<GValueAttribute*>(locks->ChildAt(i));
    if (value != nullptr && value->GetValue() == id) return true;
  }
  return false;
}

int GRule::ShowMessage(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style) {
  return uihelp::ShowMessageBox(owner, text, caption, style);
}

int GRule::ShowConflict(uint32_t textId, UINT buttons) {
  std::u16string text;
  std::u16string caption;
  uihelp::LoadResourceString(textId, text);
  uihelp::LoadResourceString(uirule::kConflictCaption, caption);
  return ShowMessage(context_->GetActiveWindow(), text, caption, MB_ICONINFORMATION | buttons);
}

bool GRule::ConfirmCorrection(uint32_t textId, uint32_t lockedTextId, int32_t settingId) {
  if (IsValueInList(settingId)) {
    ShowConflict(lockedTextId, MB_OK);
    context_->CommitChanges();
    return false;
  }
  if (ShowConflict(textId, MB_OKCANCEL) == IDCANCEL) {
    context_->CommitChanges();
    return false;
  }
  return true;
}

void GRule::RefuseChange(uint32_t textId) {
  ShowConflict(textId, MB_OK);
  context_->CommitChanges();
}

void RegisterOptionRules(GUIContext& context, GObject* outputDevice) {
  // The rules in the order of every pass. The pages-per-sheet rule is not among them: the plug-in entry
  // adds it itself, first, right after it builds the Finishing page that the rule holds.
  //
  //   paper size, tray media, duplex, booklet, custom paper, scaling, fit to page, automatic
  //   configuration, TrueType as bitmaps, configuration copy, print quality, ordered printing, margins,
  //   cover type, black ink, different paper, watermark font, rendering mode (PCL 5e only), tray
  //   assignment, configuration, administrator locks (last, so that its lock messages stand).
  const bool pcl5e = outputDevice != nullptr && outputDevice->IsKindOf(classid::kPcl5e);
  GUIContext* c = &context;
  context.AddRule(std::make_unique<GPaperSizeRule>(c));
  context.AddRule(std::make_unique<GTrayMediaRule>(c));
  context.AddRule(std::make_unique<GDuplexRule>(c));
  context.AddRule(std::make_unique<GBookletRule>(c));
  context.AddRule(std::make_unique<GCustomPaperRule>(c));
  context.AddRule(std::make_unique<GScalingRule>(c));
  context.AddRule(std::make_unique<GFitToPageRule>(c));
  context.AddRule(std::make_unique<GAutoConfigRule>(c));
  context.AddRule(std::make_unique<GTrueTypeBitmapRule>(c));
  context.AddRule(std::make_unique<GConfigCopyRule>(c));
  context.AddRule(std::make_unique<GPrintQualityRule>(c));
  context.AddRule(std::make_unique<GOrderedPrintingRule>(c));
  context.AddRule(std::make_unique<GMarginsRule>(c));
  context.AddRule(std::make_unique<GCoverTypeRule>(c));
  context.AddRule(std::make_unique<GBlackInkRule>(c));
  context.AddRule(std::make_unique<GDifferentPaperRule>(c));
  context.AddRule(std::make_unique<GWatermarkFontRule>(c));
  if (pcl5e) context.AddRule(std::make_unique<GRenderingModeRule>(c));
  context.AddRule(std::make_unique<GTrayAssignmentRule>(c));
  context.AddRule(std::make_unique<GConfigurationRule>(c));
  context.AddRule(std::make_unique<GAdminLockRule>(c));
}
