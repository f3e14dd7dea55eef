#include "rulesaccess.h"

#include <algorithm>

#include "configopts.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "runtime/devmode.h"
#include "runtime/prnenv.h"
#include "uictx.h"

namespace {

// "These options were automatically set to match your printer's configuration. ..."
constexpr int16_t kAutoConfigured = 5136;
// "The configuration settings cannot be updated automatically because ..."
constexpr int16_t kNoBidirectional = 5144;
// "This feature was set and locked by the system administrator."
using uirule::kLockedByAdministrator;

// The automatic-configuration status: the printer cannot be asked, the settings came from it.
constexpr int16_t kNotAvailable = 0;
constexpr int16_t kConfiguredAutomatically = 2;

bool Holds(const std::vector<int32_t>& changed, int32_t id) {
  return std::find(changed.begin(), changed.end(), id) != changed.end();
}

// The locked settings the lock rule greys: the states it raises and the tip message it writes.
struct LockRow {
  int32_t setting;
  int32_t states[2];
  int32_t message;
};
constexpr LockRow kLockRows[] = {
    // Duplex: the tip beside it and the option itself, so that the lock greys it whichever rules run.
    {attrid::kDuplex, {attrid::kUIDuplexTipState, attrid::kDuplexState}, attrid::kUIDuplexTipMessage},
    {attrid::kPaperSource, {attrid::kUISourceDisabled, 0}, attrid::kUISourceTipMessage},
    {attrid::kMediaType, {attrid::kUIMediaTypeDisabled, attrid::kUIMediaTypeTipState}, attrid::kUIMediaTypeTipMessage},
    {attrid::kPrintColorAsGray, {attrid::kGrayscaleState, 0}, attrid::kGrayscaleTipMessage},
};

// The ids of the locked list in its order: its 16-bit value entries, anything else passed over.
std::vector<int32_t> LockedIds(GUIContext& context) {
  std::vector<int32_t> ids;
  GAttributeComposite* locks = context.GetSettingsView().FindComposite(attrid::kAdminLocks);
  for (uint32_t i = 0; locks != nullptr && i < locks->GetCount(); ++i) {
    // Setting ids are positive: 0 names no setting (it is the id of the list's own entries).
    auto* entry = dynamic_cast<GValueAttribute*>(locks->ChildAt(i));
    if (entry != nullptr && entry->GetValue() > 0) ids.push_back(entry->GetValue());
  }
  return ids;
}

}  // namespace

// ---- GConfigurationRule ---------------------------------------------------------------------------------

GConfigurationRule::GConfigurationRule(GUIContext* context)
    : GRule(context), updateNow_(std::make_unique<GUpdateNowFeature>(context)) {}

GConfigurationRule::~GConfigurationRule() = default;

void GConfigurationRule::Evaluate(const std::vector<int32_t>& changed, bool) {
  // A model entry chosen in this change is the user's choice, whatever options came with it.
  if (Holds(changed, attrid::kPrinterModel)) return;
  const bool installed = Holds(changed, attrid::kInputAccessory) || Holds(changed, attrid::kMemorySize) ||
                         Holds(changed, attrid::kDuplexUnit) || Holds(changed, attrid::kManualDuplex);
  if (!installed) return;
  GetContext()->GetSettingsView().SetValue(attrid::kPrinterModel, configtext::kUserConfigured);
  updateNow_->RecordConfigurationSource(configtext::kUserConfigured);
}

// ---- GConfigCopyRule ------------------------------------------------------------------------------------

void GConfigCopyRule::Evaluate(const std::vector<int32_t>& changed, bool full) {
  if (!full && !Holds(changed, attrid::kInputAccessory)) return;
  GSettingsView settings = GetContext()->GetSettingsView();
  int16_t tray1 = 0;
  if (!settings.GetValue(attrid::kSelectedFixedInputSet, tray1)) return;
  // Only a real copy applies the printer-wide settings and marks the sheet modified: settings without the
  // optional input set (a document's) or already holding Tray 1's take nothing, else every full resolve
  // would modify the sheet and refresh its pages by force, over what the user is typing.
  int16_t selected = 0;
  if (!settings.GetValue(attrid::kSelectedInputSet, selected) || selected == tray1) return;
  if (!settings.SetValue(attrid::kSelectedInputSet, tray1)) return;
  GetContext()->SaveSettings();
}

// ---- GAutoConfigRule ------------------------------------------------------------------------------------

void GAutoConfigRule::Initialize() {
  GSettingsView state = GetContext()->GetUIStateView();
  state.SetValue(attrid::kAutoConfigMessage, 0);
  state.SetValue(attrid::kNoAutoConfigMessage, 0);
  ClearValue(attrid::kAutoConfigState);
  ClearValue(attrid::kNoAutoConfigState);
}

void GAutoConfigRule::Evaluate(const std::vector<int32_t>&, bool) {
  GSettingsView state = GetContext()->GetUIStateView();
  int16_t status = kNotAvailable;
  GetContext()->GetSettingsView().GetValue(attrid::kAgentStatus, status);
  RaiseValue(attrid::kAutoConfigState, 0);
  RaiseValue(attrid::kNoAutoConfigState, 0);
  if (status == kConfiguredAutomatically) {
    state.SetValue(attrid::kAutoConfigMessage, kAutoConfigured);
  } else if (status == kNotAvailable) {
    RaiseValue(attrid::kNoAutoConfigState, 1);
    state.SetValue(attrid::kNoAutoConfigMessage, kNoBidirectional);
  }
}

// ---- GAdminLockRule -------------------------------------------------------------------------------------

void GAdminLockRule::Initialize() {
  GSettingsView state = GetContext()->GetUIStateView();
  for (const LockRow& row : kLockRows) {
    state.SetValue(row.message, 0);
    for (int32_t id : row.states) {
      if (id != 0) ClearValue(id);
    }
  }
}

void GAdminLockRule::Evaluate(const std::vector<int32_t>&, bool) {
  GSettingsView state = GetContext()->GetUIStateView();
  for (int32_t locked : LockedIds(*GetContext())) {
    for (const LockRow& row : kLockRows) {
      if (row.setting != locked) continue;
      for (int32_t id : row.states) {
        if (id != 0) RaiseValue(id, 1);
      }
      state.SetValue(row.message, kLockedByAdministrator);
    }
  }
}

// ---- the locks at OK ------------------------------------------------------------------------------------

int RestoreLockedSettings(GUIContext& context, GObject* printer) {
  GAttributeComposite* settings = context.GetSettings();
  if (printer == nullptr || settings == nullptr) return 0;
  GSettingsView view = context.GetSettingsView();
  int restored = 0;
  for (int32_t id : LockedIds(context)) {
    auto* present = dynamic_cast<GAttribute*>(settings->FindById(id));
    GObject* own = printer->FindById(id);
    if (present == nullptr || own == nullptr || present->AsComposite() != nullptr) continue;
    if (present->TypeId() != own->TypeId() || present->Equals(own)) continue;
    view.RecordChange(*present);
    if (view.ReplaceAttribute(id, *own) != 0) ++restored;
  }
  return restored;
}

int RestoreLockedSettings(GUIContext& context) {
  if (LockedIds(context).empty()) return 0;  // most sheets: nothing locked, no DEVMODE to read
  GPrinterEnvironment* environment = context.GetEnvironment();
  if (environment == nullptr) return RestoreLockedSettings(context, context.GetDefaults());
  // Read apart from the environment's own DEVMODE, which holds the sheet's job.
  GDevModeNT printer(environment, environment->GetPrinterHandle());
  return RestoreLockedSettings(context, printer.GetSettings());
}
