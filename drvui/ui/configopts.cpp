/*
 * Binds the printer configuration controls to the settings: the model list, the button that
 * queries the printer, the input accessory, the duplex options and the memory size. A wrapper
 * turns a dialog message into a feature call, the feature writes the setting together with those
 * that depend on it, and UpdateControls shows the stored value again. Configuration sources are
 * list entries that carry a snapshot of the installed options: RecordConfigurationSource fills a
 * snapshot and ApplyModelEntry copies part of it back into the physical settings. Both find their
 * entry by its printer model id, which is also the id of the resource string naming it.
 */
#include "configopts.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/attrids.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "formsopts.h"
#include "runtime/osfactry.h"
#include "runtime/paperdev.h"
#include "uictx.h"
#include "uihelp.h"
#include "winnt40/resstr.h"
#include "winplat/commctrl.h"
#include "winplat/user.h"
#include "winplat/window.h"

namespace {

// The paper sources an accessory change sends back to automatic selection.
constexpr std::array<int32_t, 5> kSourceSettings = {attrid::kPaperSource, attrid::kOtherPaperSource, attrid::kLastPageTray,
                                                    attrid::kFrontCoverSource, attrid::kBackCoverSource};
constexpr int16_t kAutoSelect = 19;
// The installed options a configuration entry's snapshot holds: values, then strings.
constexpr std::array<int32_t, 13> kSnapshotValues = {
    attrid::kDuplexUnit,       attrid::kManualDuplex,       attrid::kPrinterCollates, attrid::kHardDisk,
    attrid::kJobRetentionEnabled, attrid::kPrinterMakesCopies, attrid::kMemorySize,    attrid::kDriverWorkSpace,
    attrid::kScaleFromLarge,   attrid::kPhysicalCheck,      attrid::kBackEndPhysicalValue, attrid::kLetterhead,
    attrid::kEnvelopeFeeder};
constexpr std::array<int32_t, 2> kSnapshotStrings = {attrid::kOutputAccessory, attrid::kInputAccessory};
// A snapshot value that stands for "not known".
constexpr int16_t kUnknownValue = -101;
// The device facts of the last query are good (the query result 313 of the installed options).
constexpr int16_t kQuerySucceeded = 2;

std::u16string LoadText(uint32_t id) {
  std::u16string text;
  uihelp::LoadResourceString(id, text);
  return text;
}

bool IsConfigurationSource(int16_t id) {
  return id == configtext::kAutoConfigured || id == configtext::kUserConfigured || id == configtext::kAdminConfigured;
}

// The direct children of a composite (borrowed), in order.
std::vector<GAttributeComposite*> Entries(GAttributeComposite* list) {
  std::vector<GAttributeComposite*> entries;
  // The null test sits in the loop condition, so a missing list gives an empty result and callers
  // need no check of their own.
  for (uint32_t i = 0; list != nullptr && i < list->GetCount(); ++i) {
    if (auto* entry = dynamic_cast<GAttributeComposite*>(list->ChildAt(i))) entries.push_back(entry);
  }
  return entries;
}

// The entry's own attribute of that id and class, or none.
template <typename T>
T* Own(GAttributeComposite* entry, int32_t id) {
  // Looks at direct children only and stops at the first one with the id; if that child is of
  // another class the result is null, even if a later child would fit.
  for (uint32_t i = 0; i < entry->GetCount(); ++i) {
    GObject* child = entry->ChildAt(i);
    if (child != nullptr && child->GetId() == id) return dynamic_cast<T*>(child);
  }
  return nullptr;
}

// The first entry of the list whose 927 is the id.
GAttributeComposite* FindEntry(GAttributeComposite* list, int16_t id) {
  for (GAttributeComposite* entry : Entries(list)) {
    auto* model = Own<GValueAttribute>(entry, attrid::kPrinterModel);
    if (model != nullptr && model->GetValue() == id) return entry;
  }
  return nullptr;
}

// The low word is narrowed to a signed 16-bit value because control ids are held that way: an id
// of 40000 becomes -25536 on both sides and still matches.
bool IsCommand(WPARAM wParam, int16_t controlId) { return static_cast<int16_t>(LOWORD(wParam)) == controlId; }

}  // namespace

bool IsTrayAccessory(const std::string& name) { return name == kTrayAccessory250 || name == kTrayAccessory500; }

// Only code 1 depends on the accessory. Code 1 with an empty accessory name gives false unless
// force is set, while any other code gives true.
bool IsSourceInstalled(int16_t code, const std::string& accessory, bool force) {
  return force || code != 1 || IsTrayAccessory(accessory);
}

bool IsPresetValueExcluded(int16_t, const std::string&, GUIContext*) { return false; }

bool IsPresetPaperSizeSupported(int16_t, GUIContext*) { return true; }

// ---- GUpdateNowFeature ---------------------------------------------------------------------------------

int16_t GUpdateNowFeature::UpdateNow(HWND) {
  // The wait cursor covers the query alone and is put back before the result is handled. On result
  // 0 the automatic source is recorded, and it becomes the selected model only if its snapshot was
  // really taken. The id is written through the settings view, because
  // GPrinterModelFeature::SetValue would start another query for it.
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const int16_t result = GetContext()->UpdateNow();
  SetCursor(previous);
  if (result == 0) {
    bool refreshed = false;
    RecordConfigurationSource(configtext::kAutoConfigured, &refreshed);
    if (refreshed) GetContext()->GetSettingsView().SetValue(attrid::kPrinterModel, configtext::kAutoConfigured);
  }
  return result;
}

int16_t GUpdateNowFeature::IsConfigurationPossible() { return GetSettingValue(attrid::kAgentStatus); }

int16_t GUpdateNowFeature::IsConfigurationBarred() { return GetSettingValue(attrid::kAutoConfigBarred); }

// The return value says whether the entry got its label in this call, and *refreshed whether the
// snapshot was taken; the two can differ. With an automatic source that already has a label and a
// query result of 2, the function returns false but sets *refreshed to true.
bool GUpdateNowFeature::RecordConfigurationSource(uint16_t sourceId, bool* refreshed) {
  // Cleared before the early returns, so the caller reads false when no entry is found or no
  // snapshot is due.
  if (refreshed != nullptr) *refreshed = false;
  GUIContext* context = GetContext();
  GAttributeComposite* entry =
      FindEntry(context->GetSettingsView().FindComposite(attrid::kConfigSources), static_cast<int16_t>(sourceId));
  if (entry == nullptr) return false;
  GSettingsView view(entry, context, false);
  bool labelled = false;
  std::string label;
  // An empty label marks a source that was not recorded before. Filling it also makes the source
  // appear in the model list, since FillModelList passes over sources with an empty label.
  if (view.GetString(attrid::kVariantName, label) && label.empty()) {
    labelled = view.SetString(attrid::kVariantName, WideToNarrow(LoadText(sourceId)));
  }
  // The administrator's source takes its snapshot only when it is first labelled, the user's
  // source on each call, and the automatic source when first labelled or after a successful query.
  const bool refresh = (sourceId == configtext::kAdminConfigured && labelled) || sourceId == configtext::kUserConfigured ||
                       (sourceId == configtext::kAutoConfigured && (labelled || context->GetQueryResult() == kQuerySucceeded));
  if (!refresh) return labelled;
  // The snapshot takes the current settings; a value the settings do not know stays as it was.
  GSettingsView settings = context->GetSettingsView();
  settings.EnterComposite(attrid::kPhysicalSettings);
  for (int32_t id : kSnapshotValues) {
    int16_t value = 0;
    // The entry's own attributes decide what is stored: an id the entry lacks is skipped rather
    // than added.
    if (Own<GValueAttribute>(entry, id) != nullptr && settings.GetValue(id, value) && value != kUnknownValue)
      view.SetValue(id, value);
  }
  // Strings have no marker for an unknown value, so an empty text is copied too; for the input
  // accessory it means that none is installed.
  for (int32_t id : kSnapshotStrings) {
    std::string text;
    if (Own<GStringAttribute>(entry, id) != nullptr && settings.GetString(id, text)) view.SetString(id, text);
  }
  if (refreshed != nullptr) *refreshed = true;
  return labelled;
}

GUpdateNowWrapper::GUpdateNowWrapper(std::unique_ptr<GUpdateNowFeature> feature, std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

// Returns 1 only when the query succeeded. After a failure the user sees a message, with a
// separate text for result 8, and the return value is 0.
int16_t GUpdateNowWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || !IsCommand(wParam, GetControlId(0)) || HIWORD(wParam) != BN_CLICKED) return 0;
  SetFocus(GetDlgItem(GetDialog(), GetControlId(0)));
  const int16_t result = Feature()->UpdateNow(GetDialog());
  if (result == 0) return 1;
  ShowMessage(GetDialog(),
              LoadText(result == 8 ? configtext::kWrongModelError : configtext::kCommunicationError),
              LoadText(configtext::kInformation), MB_ICONHAND);
  return 0;
}

void GUpdateNowWrapper::InitControls() {
  const int16_t state = GetFeature()->GetState();
  SetState(state);
  // The button is enabled only if automatic configuration is not barred and the agent status is
  // not zero. In other states the enabling is left as SetState made it.
  if (state == uistate::kShown)
    EnableControl(0, Feature()->IsConfigurationBarred() == 0 && Feature()->IsConfigurationPossible() != 0);
}

// ---- GPrinterModelFeature ------------------------------------------------------------------------------

GPrinterModelFeature::GPrinterModelFeature(GUIContext* context)
    : GSettingFeature(context, attrid::kPrinterModel), updateNow_(std::make_unique<GUpdateNowFeature>(context)) {}

GPrinterModelFeature::~GPrinterModelFeature() = default;

// The id is stored before anything else, and the result reports that write, not the query. For the
// automatic source a successful query ends the call, as UpdateNow has already recorded the source.
// After a failed query the message is shown and the call goes on like that for any other id: the
// entry's stored values are applied and the settings saved.
bool GPrinterModelFeature::SetValue(int16_t id) {
  GUIContext* context = GetContext();
  const bool written = context->GetSettingsView().SetValue(attrid::kPrinterModel, id);
  if (id == configtext::kAutoConfigured) {
    const int16_t code = updateNow_->UpdateNow(context->GetActiveWindow());
    if (code == 0) return written;
    uihelp::ShowMessageBox(nullptr, LoadText(code == 8 ? configtext::kWrongModelError : configtext::kCommunicationError),
                           LoadText(configtext::kInformation), MB_ICONERROR);
  }
  ApplyModelEntry(id);
  context->SaveSettings();
  return written;
}

// Takes over the kind of the last update noted in the printer data. The default "FAILED" stands in
// for a missing entry and, like any text other than "Auto" or "Admin", leaves the selection alone.
void GPrinterModelFeature::InitModelSelection() {
  GOSFactory* os = GetOSFactory();
  GPrinterEnvironment* environment = GetContext()->GetEnvironment();
  if (os == nullptr || environment == nullptr) return;
  const std::u16string type = os->GetPrinterDataString(environment, u"LastUpdateType", u"FAILED");
  uint16_t id = 0;
  if (type == u"Auto") id = configtext::kAutoConfigured;
  else if (type == u"Admin") id = configtext::kAdminConfigured;
  else return;
  // RecordConfigurationSource returns true only when it has just labelled the source. The source
  // is therefore selected the first time it is seen, and opening the page again does not override
  // a model chosen since.
  if (updateNow_->RecordConfigurationSource(id))
    GetContext()->GetSettingsView().SetValue(attrid::kPrinterModel, static_cast<int16_t>(id));
}

// Lists the configuration's variants first, then the sources that have a label. The shown name
// comes from the string resource of the model id, not from the label, and an id without text gets
// no item. The id is kept as item data, which OnCommand and UpdateControls use to read and set the
// selection.
void GPrinterModelFeature::FillModelList(GDlgComboBox& combo) {
  GUIContext* context = GetContext();
  for (GAttributeComposite* entry : Entries(context->GetConfigurationView().FindComposite(attrid::kVariants))) {
    auto* model = Own<GValueAttribute>(entry, attrid::kPrinterModel);
    if (model == nullptr) continue;
    const std::u16string name = LoadText(static_cast<uint16_t>(model->GetValue()));
    if (!name.empty()) combo.AddItem(name, model->GetValue());
  }
  for (GAttributeComposite* entry : Entries(context->GetSettingsView().FindComposite(attrid::kConfigSources))) {
    auto* model = Own<GValueAttribute>(entry, attrid::kPrinterModel);
    auto* label = Own<GStringAttribute>(entry, attrid::kVariantName);
    if (model == nullptr || label == nullptr || label->GetString().empty()) continue;
    const std::u16string name = LoadText(static_cast<uint16_t>(model->GetValue()));
    if (!name.empty()) combo.AddItem(name, model->GetValue());
  }
}

// Sources are looked up in the settings and other models among the configuration's variants; an id
// without an entry changes nothing. Only memory, the two duplex options and the input accessory
// are applied, although a snapshot holds more. The writes go straight to the view, so the
// follow-up resets in the duplex and paper source features do not run.
void GPrinterModelFeature::ApplyModelEntry(int16_t id) {
  GUIContext* context = GetContext();
  GAttributeComposite* list = IsConfigurationSource(id) ? context->GetSettingsView().FindComposite(attrid::kConfigSources)
                                                        : context->GetConfigurationView().FindComposite(attrid::kVariants);
  GAttributeComposite* entry = FindEntry(list, id);
  if (entry == nullptr) return;
  GSettingsView settings = context->GetSettingsView();
  settings.EnterComposite(attrid::kPhysicalSettings);
  // A value the entry has not stored yet (a source never recorded) leaves the setting as it is.
  for (int32_t valueId : {attrid::kMemorySize, attrid::kDuplexUnit, attrid::kManualDuplex}) {
    auto* value = Own<GValueAttribute>(entry, valueId);
    if (value != nullptr && value->GetValue() != kUnknownValue) settings.SetValue(valueId, value->GetValue());
  }
  // An empty name is applied as well, which is how a model without an input accessory removes the
  // one set before.
  if (auto* accessory = Own<GStringAttribute>(entry, attrid::kInputAccessory))
    settings.SetString(attrid::kInputAccessory, accessory->GetString());
}

GPrinterModelWrapper::GPrinterModelWrapper(std::unique_ptr<GPrinterModelFeature> feature,
                                           std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

// The order matters: InitModelSelection may label a source, and only a labelled source gets into
// the list filled next.
void GPrinterModelWrapper::OnAttach() {
  Feature()->InitModelSelection();
  FillList();
}

// Also called from UpdateControls, so the old items are removed first; otherwise each refresh
// would add the whole list again.
void GPrinterModelWrapper::FillList() {
  combo_.Attach(GetDialog(), GetControlId(0));
  combo_.ResetContent();
  Feature()->FillModelList(combo_);
}

int16_t GPrinterModelWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND || !IsCommand(wParam, GetControlId(0))) return GWrapper::OnMessage(message, wParam, lParam);
  if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
  OnCommand();
  return 1;
}

void GPrinterModelWrapper::OnCommand() {
  const LPARAM selected = combo_.GetSelectedData();
  // Item data of -1 means that nothing is selected; the model id then falls back to 7.
  Feature()->SetValue(selected != -1 ? static_cast<int16_t>(selected) : 7);
}

void GPrinterModelWrapper::UpdateControls(bool force) {
  if (!force && !Feature()->IsChanged()) return;
  // The list is rebuilt and not just reselected, because a query may have labelled a source since
  // the last fill. Rebuilding drops the selection, so it is set again from the stored id.
  FillList();
  combo_.SelectByData(Feature()->GetValue());
}

void GPrinterModelWrapper::InitControls() { SetState(GetFeature()->GetState()); }

// ---- GPaperSourcesFeature ------------------------------------------------------------------------------

std::string GPaperSourcesFeature::GetAccessoryName() {
  std::string name;
  GetContext()->GetSettingsView().GetString(attrid::kInputAccessory, name);
  return name;
}

void GPaperSourcesFeature::SetAccessoryName(const std::string& name) {
  GUIContext* context = GetContext();
  // The old name must be read before the write, or the comparison below would always find the
  // names equal.
  const std::string previous = GetAccessoryName();
  GSettingsView settings = context->GetSettingsView();
  settings.SetString(attrid::kInputAccessory, name);
  // Choosing the same accessory again stops here and keeps the user's tray choices. A real change
  // turns the different first page off and sets the paper sources back to automatic, since they
  // may name a tray that is gone. Stale form-to-tray links are removed last, with the new
  // accessory already in the settings.
  if (name == previous) return;
  settings.SetValue(attrid::kDifferentFirstPage, 0);
  for (int32_t id : kSourceSettings) settings.SetValue(id, kAutoSelect);
  context->SaveSettings();
  GFormToTrayLinkFeature(context).RemoveStaleTrays();
}

bool GPaperSourcesFeature::IsAccessoryChanged() { return GetContext()->GetSettingsView().IsChanged(attrid::kInputAccessory); }

// Fills two parallel lists in which the same index means the same accessory. Index 0 is the "none"
// item with an empty name. If the configuration has no paper handling devices the result is false
// and both lists stay as they were.
bool GPaperSourcesFeature::BuildAccessoryList(std::vector<std::u16string>& displayNames,
                                              std::vector<std::string>& accessoryNames) {
  GSettingsView configuration = GetContext()->GetConfigurationView();
  GObject* devices = configuration.GetComposite() != nullptr
                         ? configuration.GetComposite()->FindById(attrid::kPaperHandlingDevices)
                         : nullptr;
  if (devices == nullptr) return false;
  displayNames.push_back(LoadText(configtext::kNoAccessory));
  accessoryNames.emplace_back();
  GResourceStringLoader loader(uihelp::GetResourceInstance());
  std::unique_ptr<GIterator> d = devices->CreateIterator();
  while (d && d->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(d->Current());
    if (device == nullptr || device->IsOptional() == 0 || device->GetKind() != GPaperHandlingDevice::kInput) continue;
    std::u16string display = loader.LoadFrom(device->GetDisplayName());
    // A device without a display text gets one here: the common second-tray text for the two known
    // trays, the "none" text for a device without a name, otherwise the device name itself.
    if (display.empty()) {
      if (IsTrayAccessory(device->GetName())) display = LoadText(configtext::kSecondTray);
      else if (device->GetName().empty()) display = LoadText(configtext::kNoAccessory);
      else display = NarrowToWide(device->GetName());
    }
    // Duplicates are found by the shown text, not by the name. A device that got the "none" text
    // is dropped because index 0 already shows it, and if both known trays lack a display text
    // only the first is listed.
    if (std::find(displayNames.begin(), displayNames.end(), display) != displayNames.end()) continue;
    displayNames.push_back(display);
    accessoryNames.push_back(device->GetName());
  }
  return true;
}

GPaperSourcesWrapper::GPaperSourcesWrapper(std::unique_ptr<GPaperSourcesFeature> feature,
                                           std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

void GPaperSourcesWrapper::OnAttach() {
  names_.clear();
  std::vector<std::u16string> displayNames;
  std::vector<std::string> accessoryNames;
  Feature()->BuildAccessoryList(displayNames, accessoryNames);
  combo_.Attach(GetDialog(), GetControlId(0));
  combo_.ResetContent();
  // The combo box keeps the address of each name as item data. The strings are allocated one by
  // one so that these addresses stay valid while names_ grows; stored directly in the vector they
  // could move.
  for (size_t i = 0; i < displayNames.size(); ++i) {
    names_.push_back(std::make_unique<std::string>(accessoryNames[i]));
    combo_.AddItem(displayNames[i], reinterpret_cast<LPARAM>(names_.back().get()));
  }
}

int16_t GPaperSourcesWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND || !IsCommand(wParam, GetControlId(0))) return GWrapper::OnMessage(message, wParam, lParam);
  if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
  OnCommand();
  return 1;
}

void GPaperSourcesWrapper::OnCommand() {
  const LPARAM selected = combo_.GetSelectedData();
  // The item data is compared as an address and never followed, so -1 for an empty selection
  // matches no name and the setting stays.
  for (const auto& name : names_) {
    if (reinterpret_cast<LPARAM>(name.get()) == selected) {
      Feature()->SetAccessoryName(*name);
      return;
    }
  }
}

void GPaperSourcesWrapper::UpdateControls(bool force) {
  if (!force && !Feature()->IsAccessoryChanged()) return;
  const std::string installed = Feature()->GetAccessoryName();
  // An accessory the model does not list shows as none ("(None)" is the first item).
  LPARAM shown = names_.empty() ? -1 : reinterpret_cast<LPARAM>(names_.front().get());
  for (const auto& name : names_) {
    if (*name == installed) {
      shown = reinterpret_cast<LPARAM>(name.get());
      break;
    }
  }
  // The old selection is cleared first, so with an empty list the box shows nothing selected.
  combo_.SetCurSel(-1);
  if (shown != -1) combo_.SelectByData(shown);
}

void GPaperSourcesWrapper::InitControls() { SetState(GetFeature()->GetState()); }

// ---- duplexing unit and manual duplexing -------------------------------------------------------------

GDuplexUnitFeature::GDuplexUnitFeature(GUIContext* context) : GSettingFeature(context, attrid::kDuplexUnit) {}

// Two-sided printing is switched off only when neither way of doing it is left. Setting the unit
// to 0 while manual duplexing is nonzero keeps the duplex setting.
bool GDuplexUnitFeature::SetValue(int16_t value) {
  const bool written = GSettingFeature::SetValue(value);
  if (value == 0 && GetSettingValue(attrid::kManualDuplex) == 0) GetContext()->GetSettingsView().SetValue(attrid::kDuplex, 0);
  return written;
}

GManualDuplexFeature::GManualDuplexFeature(GUIContext* context) : GSettingFeature(context, attrid::kManualDuplex) {}

bool GManualDuplexFeature::SetValue(int16_t value) {
  GSettingsView settings = GetContext()->GetSettingsView();
  const bool written = GSettingFeature::SetValue(value);
  // The order of these two tests matters, as the second reads the duplex setting the first may
  // have cleared. Take duplex 1 and manual duplexing set to 0: with a unit installed duplex stays
  // 1 and the straight paper path is reset, while without a unit duplex becomes 0 and the straight
  // paper path is left alone.
  if (value == 0 && GetSettingValue(attrid::kDuplexUnit) == 0) settings.SetValue(attrid::kDuplex, 0);
  if (value == 0 && GetSettingValue(attrid::kDuplex) != 0) settings.SetValue(attrid::kStraightPaperPath, 0);
  GetContext()->SaveSettings();
  return written;
}

GDuplexUnitWrapper::GDuplexUnitWrapper(std::unique_ptr<GDuplexUnitFeature> feature, std::span<const GControlEntry> controls)
    : GCheckSettingWrapper(std::move(feature), controls, 1, false) {}

GManualDuplexWrapper::GManualDuplexWrapper(std::unique_ptr<GManualDuplexFeature> feature,
                                           std::span<const GControlEntry> controls)
    : GCheckSettingWrapper(std::move(feature), controls, GManualDuplexFeature::kAllowed, true) {}

void GManualDuplexWrapper::OnAttach() { UpdateControls(true); }

// ---- printer memory ------------------------------------------------------------------------------------

GPrinterMemoryFeature::GPrinterMemoryFeature(GUIContext* context) : GSettingFeature(context, attrid::kMemorySize) {}

// Accepts an optional sign followed by digits only; an empty text, a lone sign or any other
// character gives no value. Negative numbers count as 0, so "-5" gives 0, "99999" gives 32767 and
// "12a" gives nothing.
std::optional<int32_t> ParseMemoryText(const std::string& text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i == text.size()) return std::nullopt;
  int32_t number = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // Capping at every digit keeps the sum within 32 bits however long the text is: the largest
    // intermediate value is 32767 * 10 + 9 = 327679.
    number = std::min<int32_t>(number * 10 + (text[i] - '0'), 0x7FFF);
  }
  return negative ? 0 : number;
}

GPrinterMemoryWrapper::GPrinterMemoryWrapper(std::unique_ptr<GPrinterMemoryFeature> feature,
                                             std::span<const GControlEntry> controls, std::span<const int16_t> list)
    : GWrapper(std::move(feature), controls) {
  // The first element selects the form of the list. After 0 come minimum, maximum and step, so {0,
  // 8, 64, 8} means 8 to 64 in steps of 8. After 1 come a count and that many single values. An
  // empty list, an unknown form or one that is too short leaves the members at their initial
  // values.
  if (list.empty()) return;
  if (list[0] == 0 && list.size() >= 4) {
    mode_ = 0;
    minimum_ = std::max<int16_t>(list[1], 0);
    maximum_ = std::max<int16_t>(list[2], 0);
    step_ = list[3];
    // Snap and StepMemory pass these limits to std::clamp, which requires the lower one not to
    // exceed the upper.
    if (maximum_ < minimum_) std::swap(minimum_, maximum_);
  } else if (list[0] == 1 && list.size() >= 3) {
    // The stated count is not relied on: it is limited to kMaxValues and to the elements really
    // present, and a negative count becomes 0. In {1, 5, 16, 8} at most two values are taken,
    // although the count says 5.
    const size_t count = std::min({static_cast<size_t>(std::max<int16_t>(list[1], 0)), kMaxValues, list.size() - 2});
    if (count == 0) return;
    mode_ = 1;
    values_.assign(list.begin() + 2, list.begin() + 2 + static_cast<std::ptrdiff_t>(count));
    // Snap and StepMemory both search the values in ascending order, and the first and last serve
    // as the limits.
    std::sort(values_.begin(), values_.end());
    minimum_ = values_.front();
    maximum_ = values_.back();
    step_ = 1;
  }
}

void GPrinterMemoryWrapper::OnAttach() {
  SendDlgItemMessageW(GetDialog(), GetControlId(1), UDM_SETRANGE, 0, MAKELONG(maximum_, minimum_));
  // Seven characters and the terminating null fit the nine-byte buffer that OnCommand reads into.
  SendDlgItemMessageW(GetDialog(), GetControlId(0), EM_LIMITTEXT, 7, 0);
}

int16_t GPrinterMemoryWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr) return 0;
    // The page is left (OK among others): a size typed but not yet read is taken now.
    if (header->code == PSN_KILLACTIVE) {
      OnCommand();
      return 1;
    }
    // Page notifications do not come from the up-down control, so the test for leaving the page
    // has to stand before this filter.
    if (static_cast<int16_t>(header->idFrom) != GetControlId(1)) return 0;
    if (header->code == UDN_DELTAPOS) {
      const auto* updown = reinterpret_cast<const NMUPDOWN*>(lParam);
      // Only the direction is taken from the control; the amount is step_. In list mode step_ is 1
      // and serves merely as a sign, because StepMemory moves to the neighbouring value.
      StepMemory(updown->iDelta < 0 ? static_cast<int16_t>(-step_) : step_);
    }
    return 1;
  }
  if (message == WM_COMMAND && IsCommand(wParam, GetControlId(0)) && HIWORD(wParam) == EN_KILLFOCUS) {
    OnCommand();
    // The update is forced because the stored number may equal the old one while the edit still
    // shows other text, such as a size that was rounded down or input that was rejected.
    UpdateControls(true);
    return 1;
  }
  if (message == WM_VSCROLL) SendDlgItemMessageW(GetDialog(), GetControlId(0), EM_SETSEL, 0, 0);
  return 0;
}

// Limits the number first, then rounds down. With 8 to 64 in steps of 8, 30 becomes 30 - 30 % 8 =
// 24. With the list 8, 16, 32, the number 20 becomes 16, 5 becomes 8 and 100 becomes 32. List mode
// is set only with at least one value, so front() is valid.
int16_t GPrinterMemoryWrapper::Snap(int32_t number) const {
  int32_t value = std::clamp<int32_t>(number, minimum_, maximum_);
  if (mode_ == 0 && step_ > 0) value -= value % step_;
  if (mode_ == 1) {
    // The largest list value not above it (the list is ascending and starts at the minimum).
    int16_t below = values_.front();
    for (int16_t entry : values_) {
      if (entry <= value) below = entry;
    }
    value = below;
  }
  return static_cast<int16_t>(value);
}

void GPrinterMemoryWrapper::OnCommand() {
  char text[9] = {};
  GetDlgItemTextA(GetDialog(), GetControlId(0), text, static_cast<int>(sizeof text));
  // Empty or unreadable text leaves the stored size as it is; the forced update after the edit is
  // left then shows that size again.
  if (text[0] == '\0') return;
  const std::optional<int32_t> number = ParseMemoryText(text);
  if (!number.has_value()) return;
  Feature()->SetValue(Snap(*number));
}

// Steps from the stored size, not from the text in the edit. In range mode the sum is formed in 32
// bits and then limited, so 60 plus 8 with a maximum of 64 gives 64.
void GPrinterMemoryWrapper::StepMemory(int16_t delta) {
  int16_t v = Feature()->GetValue();
  if (mode_ == 0) {
    v = static_cast<int16_t>(std::clamp<int32_t>(v + delta, minimum_, maximum_));
  } else if (mode_ == 1 && !values_.empty()) {
    v = std::clamp(v, values_.front(), values_.back());
    // Finds the interval that holds the current value and moves to its upper end: in 8, 16, 32 the
    // value 16 becomes 32. At the top no interval matches and the value stays. The strict upper
    // comparison passes over duplicates, which would otherwise hold the value in place.
    if (delta > 0) {
      for (size_t i = 0; i + 1 < values_.size(); ++i) {
        if (values_[i] <= v && v < values_[i + 1]) {
          v = values_[i + 1];
          break;
        }
      }
    } else if (delta < 0) {
      // Searches from the top and takes the value before the first one that is not above the
      // current size, so 32 becomes 16. The loop ends at index 1, which keeps k - 1 valid and
      // leaves the smallest value unchanged.
      for (size_t k = values_.size() - 1; k >= 1; --k) {
        if (values_[k] <= v) {
          v = values_[k - 1];
          break;
        }
      }
    }
  }
  Feature()->SetValue(v);
}

void GPrinterMemoryWrapper::UpdateControls(bool force) {
  if (!force && !Feature()->IsChanged()) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", Feature()->GetValue());
  uihelp::SetControlText(GetDialog(), GetControlId(0), NarrowToWide(text));
}

void GPrinterMemoryWrapper::InitControls() { SetState(GetFeature()->GetState()); }
