/*
 * Lets the user record which paper form and paper type each input tray holds. The feature keeps
 * these assignments in a database attribute of the settings and judges which forms and types the
 * tray and two-sided printing allow. The wrapper fills three combo boxes from those judgments and
 * writes the chosen tray, form and type back as one assignment. The selected tray is itself a
 * stored setting that the filters read, so it has to be stored before the form and type lists are
 * filled. Changes to assignments are made on a copy of the database, which replaces the stored one
 * if it differs.
 */
#include "formsopts.h"

#include <algorithm>
#include <array>

#include "core/attrids.h"
#include "core/custsize.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "runtime/formtray.h"
#include "runtime/media.h"
#include "papersize.h"
#include "runtime/paperdev.h"
#include "uictx.h"
#include "uihelp.h"
#include "winnt40/resstr.h"
#include "winplat/window.h"

namespace {

// Positions in the control entries handed to the constructor, used through GetControlId, so the
// entries must come in this order.
constexpr size_t kTrays = 0;
constexpr size_t kForms = 1;
constexpr size_t kTypes = 2;
constexpr size_t kClearAll = 3;

// Standard forms that neither tray 1 nor the duplexing unit takes.
constexpr std::array<int16_t, 12> kLargeOrOddForms = {27, 36, 48, 49, 57, 59, 60, 61, 72, 73, 84, 85};
// Standard forms the duplexing unit takes without asking.
constexpr std::array<int16_t, 10> kDuplexForms = {1, 6, 17, 21, 22, 23, 39, 40, 62, 66};
// Forms manual duplexing refuses.
constexpr std::array<int16_t, 4> kManualDuplexRefused = {59, 60, 73, 84};
// Paper types (by their string ids; their keys are distinct, and every other id is plain paper) that
// cannot be printed on both sides: the transparencies, the photo papers and the labels.
constexpr std::array<int16_t, 11> kOneSidedTypes = {2503, 2506, 2507, 2508, 2509, 2515, 2516, 2517, 2518, 2519, 2521};
constexpr int16_t kThickPlainType = 2513;
// The types tray 1 takes: plain paper, letterhead and thick plain paper (ids outside the built-in types
// count as plain paper).
constexpr std::array<int16_t, 3> kFirstTrayTypes = {2500, 2512, kThickPlainType};

template <size_t N>
bool Holds(const std::array<int16_t, N>& list, int16_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Both ends of the range count as built in. Ids outside it, such as those of the custom types, are
// exempt from the tray 1 type rule in IsTypeRestrictedForTray.
bool IsBuiltInType(int16_t typeId) { return typeId >= formtext::kFirstType && typeId <= formtext::kLastType; }

bool IsCustomCode(int16_t code) { return code >= uictx::kFirstCustomCode; }

std::u16string LoadText(uint32_t id) {
  std::u16string text;
  uihelp::LoadResourceString(id, text);
  return text;
}

}  // namespace

// ---- GFormToTrayLinkFeature --------------------------------------------------------------------------

GFormToTrayLinkFeature::GFormToTrayLinkFeature(GUIContext* context) : GFeature(context) {}

GFormToTrayLinkFeature::~GFormToTrayLinkFeature() = default;

// Collects the ids of the trays in installed input devices, in the preferred order when the
// printer has one. False means that the configuration has no paper handling devices, which callers
// must tell apart from an empty list. With names given, one name is added per id, so both vectors
// stay parallel.
bool GFormToTrayLinkFeature::BuildTrayList(std::vector<int16_t>& trays, std::vector<std::u16string>* names) {
  GSettingsView configuration = GetContext()->GetConfigurationView();
  GObject* devices = configuration.GetComposite() != nullptr
                         ? configuration.GetComposite()->FindById(attrid::kPaperHandlingDevices)
                         : nullptr;
  if (devices == nullptr) return false;
  // Each entry of the preferred order becomes one pass over all devices that picks out that tray
  // id. For an order of 3, 1 the first pass adds tray 3 and the second tray 1; a tray the order
  // doesn't name is left out.
  GAttributeComposite* order = configuration.FindComposite(attrid::kPreferredTrayOrder);
  std::vector<std::optional<int16_t>> passes;
  if (order != nullptr) {
    for (uint32_t i = 0; i < order->GetCount(); ++i) {
      auto* value = dynamic_cast<GValueAttribute*>(order->ChildAt(i));
      if (value != nullptr) passes.emplace_back(value->GetValue());
    }
  } else {
    // Without a preferred order a single pass with no wanted id takes the trays in device order.
    passes.emplace_back(std::nullopt);
  }
  GResourceStringLoader loader(uihelp::GetResourceInstance());
  for (const std::optional<int16_t>& wanted : passes) {
    std::unique_ptr<GIterator> d = devices->CreateIterator();
    while (d && d->Next()) {
      auto* device = dynamic_cast<GPaperHandlingDevice*>(d->Current());
      if (device == nullptr || device->IsInstalled() == 0 || device->GetKind() != GPaperHandlingDevice::kInput) continue;
      std::unique_ptr<GIterator> t = device->CreateIterator();
      while (t && t->Next()) {
        auto* tray = dynamic_cast<GTray*>(t->Current());
        if (tray == nullptr || (wanted.has_value() && tray->GetId() != *wanted)) continue;
        trays.push_back(tray->GetId());
        if (names == nullptr) continue;
        std::u16string name = loader.LoadFrom(tray->GetDisplayString());
        // The device's own string has priority and the driver's label is the fallback. A name that
        // is still empty is pushed all the same, because FillTrays reads names by the index of the
        // id.
        if (name.empty()) {
          const uint16_t id = uilabel::TrayIdToStringId(*GetContext(), tray->GetId());
          if (id != uilabel::kNoLabel) name = LoadText(id);
        }
        names->push_back(name);
      }
    }
  }
  return true;
}

int GFormToTrayLinkFeature::EnumForms(FormCallback callback, void* user) {
  return GetContext()->EnumForms(callback, user, 0);
}

GFormToTrayDatabase* GFormToTrayLinkFeature::FindDatabase() {
  GObject* found = GetContext()->GetSettingsView().FindAttribute(attrid::kFormTrays, classid::kFormToTrayDatabase);
  return dynamic_cast<GFormToTrayDatabase*>(found);
}

void GFormToTrayLinkFeature::GetTrayAssignment(int16_t tray, int16_t& form, int16_t& type) {
  GFormToTrayDatabase* database = FindDatabase();
  form = database != nullptr ? database->GetFormForTray(tray) : GFormToTrayDatabase::kDefaultForm;
  type = database != nullptr ? database->GetMediaForTray(tray) : GFormToTrayDatabase::kDefaultMedia;
}

template <typename Change>
bool GFormToTrayLinkFeature::ChangeDatabase(const Change& change) {
  GSettingsView view = GetContext()->GetSettingsView();
  GFormToTrayDatabase* database = FindDatabase();
  if (database == nullptr) return false;
  GFormToTrayDatabase copy(*database);
  change(copy);
  if (copy.Equals(database)) return true;
  // The change is recorded while the settings still hold the old database, so this has to come
  // before the replacement.
  view.RecordChange(*database);
  view.ReplaceAttribute(attrid::kFormTrays, copy);
  return true;
}

void GFormToTrayLinkFeature::SetTrayAssignment(int16_t tray, int16_t form, int16_t type) {
  ChangeDatabase([&](GFormToTrayDatabase& database) { database.SetAssociation(tray, form, type); });
}

void GFormToTrayLinkFeature::ClearAll() {
  ChangeDatabase([](GFormToTrayDatabase& database) { database.Clear(); });
}

int16_t GFormToTrayLinkFeature::GetSelectedTray() { return GetSettingValue(attrid::kFormTraySelected); }

void GFormToTrayLinkFeature::SetSelectedTray(int16_t tray) {
  GSettingsView view = GetContext()->GetSettingsView();
  if (view.SetValue(attrid::kFormTraySelected, tray)) return;
  // A model without the value keeps it beside the database, in the printer-wide settings.
  view.EnterComposite(attrid::kPhysicalSettings);
  view.CreateValue(tray, attrid::kFormTraySelected);
}

int16_t GFormToTrayLinkFeature::GetDefaultForm() { return GetContext()->GetPlatformCode(); }

// Only the tray with id kSecondTray limits types, and only built-in ones: a built-in type outside
// kFirstTrayTypes is refused there, while custom types pass.
bool GFormToTrayLinkFeature::IsTypeRestrictedForTray(int16_t typeId) {
  return GetSelectedTray() == trayid::kSecondTray && IsBuiltInType(typeId) && !Holds(kFirstTrayTypes, typeId);
}

bool GFormToTrayLinkFeature::IsFormRestrictedForTray(int16_t paperCode, int16_t tray) {
  // A saved custom size named after a standard size is judged as that size, as the paper rules do.
  ResolveCustomPaperCode(paperCode, GetContext());
  // These trays take any form, so no size is looked up for them. An id that is neither one of
  // these nor kSecondTray refuses each form.
  if (tray == trayid::kFirstTray || tray == trayid::kHidden18 || tray == trayid::kAutoSelect) return false;
  if (tray != trayid::kSecondTray) return true;
  // A custom code is judged by its measured size, a standard code by the lists.
  if (IsCustomCode(paperCode)) return !IsCustomSizeAllowed(paperCode);
  return uihelp::IsRestrictedPaperCode(paperCode) || Holds(kLargeOrOddForms, paperCode);
}

// A stored duplex choice counts only if the sheet can be turned by the unit or by hand. With
// kDuplex at 1 but both kManualDuplex and kDuplexUnit at 0 the result is false, and the duplex
// filters let everything pass.
bool GFormToTrayLinkFeature::IsDuplexing() {
  return (GetSettingValue(attrid::kManualDuplex) != 0 || GetSettingValue(attrid::kDuplexUnit) != 0) &&
         GetSettingValue(attrid::kDuplex) != 0;
}

bool GFormToTrayLinkFeature::IsManualDuplex() { return GetSettingValue(attrid::kManualDuplex) != 0; }

bool GFormToTrayLinkFeature::IsFormAllowedWithDuplex(int16_t paperCode, int16_t) {
  if (!IsDuplexing()) return true;
  ResolveCustomPaperCode(paperCode, GetContext());
  if (uihelp::IsRestrictedPaperCode(paperCode)) return false;
  // Manual duplexing is decided here, before the unit's lists, because it refuses far fewer forms.
  // Code 84 is refused either way, while code 85 passes by hand and is refused by the unit,
  // provided IsRestrictedPaperCode hasn't already refused them.
  if (IsManualDuplex()) return !Holds(kManualDuplexRefused, paperCode);
  if (Holds(kDuplexForms, paperCode)) return true;
  if (Holds(kLargeOrOddForms, paperCode)) return false;
  const int16_t answer = GetContext()->QueryEnvironment(paperCode);
  // Codes in neither list depend on the environment's answer: for 1 or 2 the measured size
  // decides, and for other answers the form is allowed.
  return answer == 1 || answer == 2 ? IsCustomSizeAllowed(paperCode) : true;
}

bool GFormToTrayLinkFeature::IsTypeAllowedWithDuplex(int16_t typeId) {
  if (!IsDuplexing()) return true;
  if (Holds(kOneSidedTypes, typeId)) return false;
  // Thick plain paper may be turned by hand but not by the unit. If both are set, manual duplexing
  // wins and 2513 is allowed.
  return typeId != kThickPlainType || IsManualDuplex();
}

// Converts the paper to inches and checks it against fixed limits. A size that can't be determined
// is refused.
bool GFormToTrayLinkFeature::IsCustomSizeAllowed(int16_t paperCode) {
  double w = 0, h = 0;
  if (IsCustomCode(paperCode)) {
    // The custom size of that code among the settings' custom sizes (none: no size).
    const GCustomMediaSize* size = nullptr;
    if (GAttributeComposite* sizes = GetContext()->GetSettingsView().FindComposite(attrid::kCustomSizes)) {
      for (uint32_t i = 0; i < sizes->GetCount() && size == nullptr; ++i) {
        auto* candidate = dynamic_cast<GCustomMediaSize*>(sizes->ChildAt(i));
        if (candidate != nullptr && candidate->GetPaperCode() == paperCode) size = candidate;
      }
    }
    uint32_t width = 0, height = 0;
    if (size == nullptr || !size->GetSizeInUnit(kUnitMicrometre, width, height)) return false;
    // There are 25400 micrometres in an inch: 215900 by 279400 gives 8.5 by 11.
    w = width / 25400.0;
    h = height / 25400.0;
  } else {
    GSettingsView resolution = GetContext()->GetSettingsView();
    int16_t x = 0, y = 0;
    if (resolution.EnterComposite(attrid::kResolution)) {
      resolution.GetValue(attrid::kResolutionX, x);
      resolution.GetValue(attrid::kResolutionY, y);
    }
    // The lower of the two resolutions is used for the lookup and as the divisor below, and both
    // must be the same number. At 1200 by 600, r is 600, and a width of 5100 dots gives 8.5
    // inches. Values that were not found stay 0, which skips the lookup and refuses the paper.
    const int16_t r = std::min(x, y);
    GMedia* media = r > 0 ? GetContext()->GetConfigurationView().FindPaperSizeAt(paperCode, 0, r) : nullptr;
    if (media == nullptr) return false;
    // The size is in dots at r both ways.
    w = static_cast<double>(media->GetSize().width) / r;
    h = static_cast<double>(media->GetSize().height) / r;
  }
  // Sorting the sides makes the result independent of orientation. The limits are inclusive: 8.5
  // by 11 passes, while 5.83 by 8.27 fails on both sides.
  const double shortSide = std::min(w, h);
  const double longSide = std::max(w, h);
  return shortSide >= 7.2 && shortSide <= 13 && longSide >= 10.1 && longSide <= 19;
}

// Starts the walk that NextCustomType continues, so it must be called before each new pass.
// Without the list the iterator is null and the first NextCustomType returns false.
void GFormToTrayLinkFeature::ResetCustomTypes() {
  GObject* list = GetContext()->GetSettingsView().FindComposite(attrid::kJobResources);
  customTypes_ = list != nullptr ? list->CreateIterator() : nullptr;
}

// Entries that aren't strings are skipped within the call, so they use up no id in FillTypes. The
// name is left untouched when false is returned.
bool GFormToTrayLinkFeature::NextCustomType(std::u16string& name) {
  while (customTypes_ != nullptr && customTypes_->Next()) {
    if (auto* text = dynamic_cast<GStringAttribute*>(customTypes_->Current())) {
      name = NarrowToWide(text->GetString());
      return true;
    }
  }
  return false;
}

void GFormToTrayLinkFeature::RemoveStaleTrays() {
  std::vector<int16_t> installed;
  installed.reserve(64);
  // Without a tray list nothing is known to be missing. Going on with an empty list would remove
  // all the assignments.
  if (!BuildTrayList(installed, nullptr)) return;
  ChangeDatabase([&](GFormToTrayDatabase& database) {
    std::vector<int16_t> trays;
    database.GetTrays(trays);
    // The tray ids were copied out first, so removing entries doesn't disturb this loop.
    for (int16_t tray : trays) {
      if (std::find(installed.begin(), installed.end(), tray) == installed.end()) database.RemoveTray(tray);
    }
  });
}

// Removes the assignments whose paper type the present duplex settings refuse; the others stay as
// they are. It reads those settings through IsTypeAllowedWithDuplex, so a new duplex choice must
// be stored before the call.
void GFormToTrayLinkFeature::RebuildLinks() {
  GFormToTrayDatabase* current = FindDatabase();
  if (current == nullptr) return;
  std::vector<int16_t> drop;
  std::vector<int16_t> trays;
  current->GetTrays(trays);
  for (int16_t tray : trays) {
    if (!IsTypeAllowedWithDuplex(current->GetMediaForTray(tray))) drop.push_back(tray);
  }
  if (drop.empty()) return;
  ChangeDatabase([&](GFormToTrayDatabase& database) {
    for (int16_t tray : drop) database.RemoveTray(tray);
  });
}

// The counterpart of RebuildLinks for forms. The whole assignment of a tray goes, its type
// included, even if only the form is refused.
void GFormToTrayLinkFeature::DropFormsNotAllowedWithDuplex() {
  GFormToTrayDatabase* current = FindDatabase();
  if (current == nullptr) return;
  std::vector<int16_t> drop;
  std::vector<int16_t> trays;
  current->GetTrays(trays);
  for (int16_t tray : trays) {
    if (!IsFormAllowedWithDuplex(current->GetFormForTray(tray), tray)) drop.push_back(tray);
  }
  if (drop.empty()) return;
  ChangeDatabase([&](GFormToTrayDatabase& database) {
    for (int16_t tray : drop) database.RemoveTray(tray);
  });
}

// ---- GFormToTrayLinkWrapper --------------------------------------------------------------------------

GFormToTrayLinkWrapper::GFormToTrayLinkWrapper(std::unique_ptr<GFormToTrayLinkFeature> feature,
                                               std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

void GFormToTrayLinkWrapper::OnAttach() {
  trays_.Attach(GetDialog(), GetControlId(kTrays));
  forms_.Attach(GetDialog(), GetControlId(kForms));
  types_.Attach(GetDialog(), GetControlId(kTypes));
  FillTrays();
  FillForms();
  FillTypes();
}

void GFormToTrayLinkWrapper::FillTrays() {
  trays_.ResetContent();
  std::vector<int16_t> ids;
  std::vector<std::u16string> names;
  Feature()->BuildTrayList(ids, &names);
  for (size_t i = 0; i < ids.size(); ++i) {
    // These two ids are valid for the feature but are not offered to the user. A setting that
    // holds one of them makes UpdateControls fall back to kFirstTray.
    if (ids[i] == trayid::kHidden18 || ids[i] == trayid::kAutoSelect) continue;
    trays_.AddItem(names[i], ids[i]);
  }
}

void GFormToTrayLinkWrapper::FillForms() {
  forms_.ResetContent();
  // The entry for no particular form carries the value 0, which OnFormChange and OnTypeChange test
  // for.
  forms_.AddItem(LoadText(formtext::kUnspecified), 0);
  Feature()->EnumForms(&GFormToTrayLinkWrapper::MediaNameCallback, this);
}

void GFormToTrayLinkWrapper::FillTypes() {
  GFormToTrayLinkFeature* feature = Feature();
  types_.ResetContent();
  const int16_t tray = feature->GetSelectedTray();
  types_.AddItem(LoadText(formtext::kUnspecified), formtext::kUnspecified);
  for (int16_t id = formtext::kFirstType; id <= formtext::kLastType; ++id) {
    const std::u16string name = LoadText(static_cast<uint32_t>(id));
    // An id without a text in the resources leaves no blank line in the list.
    if (name.empty()) continue;
    if ((!feature->IsTypeRestrictedForTray(id) || tray == trayid::kFirstTray) && feature->IsTypeAllowedWithDuplex(id))
      types_.AddItem(name, id);
  }
  feature->ResetCustomTypes();
  std::u16string custom;
  // Custom types are numbered by their position among the strings: the third one gets
  // kFirstCustomType + 2. An assignment stores that number, so it follows the order of the list
  // and not the name. Neither the tray filter nor the duplex filter is applied here.
  for (int16_t id = formtext::kFirstCustomType; feature->NextCustomType(custom); ++id) types_.AddItem(custom, id);
  types_.FitDropWidth();
}

// Called for each enumerated form. It returns 1 for a form that is left out too, so the
// enumeration can't tell the two cases apart.
int GFormToTrayLinkWrapper::AddFormIfAllowed(int16_t paperCode, const std::u16string& name) {
  GFormToTrayLinkFeature* feature = Feature();
  const int16_t tray = feature->GetSelectedTray();
  if (!feature->IsFormRestrictedForTray(paperCode, tray) && feature->IsFormAllowedWithDuplex(paperCode, tray))
    forms_.AddItem(name, paperCode);
  return 1;
}

// Plain function for the enumeration; its last argument must be the wrapper that FillForms passed
// as user data.
int GFormToTrayLinkWrapper::MediaNameCallback(int32_t, int16_t paperCode, const std::u16string& name, void* wrapper) {
  return static_cast<GFormToTrayLinkWrapper*>(wrapper)->AddFormIfAllowed(paperCode, name);
}

int16_t GFormToTrayLinkWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // With bit 0 of the access set, or for other messages than commands, the base class takes over
  // and none of the changes below can happen.
  if ((GetFeature()->GetAccess() & 1) != 0 || message != WM_COMMAND) return GWrapper::OnMessage(message, wParam, lParam);
  const auto id = static_cast<int16_t>(LOWORD(wParam));
  const WORD code = HIWORD(wParam);
  if (id == GetControlId(kTrays)) {
    if (code != CBN_SELCHANGE) return 0;
    const LPARAM tray = trays_.GetSelectedData();
    if (tray != -1) Feature()->SetSelectedTray(static_cast<int16_t>(tray));
    // Another tray has its own assignment and its own allowed forms and types, so the lists are
    // rebuilt and not merely reselected.
    UpdateControls(true);
    return 1;
  }
  if (id == GetControlId(kForms)) {
    if (code != CBN_SELCHANGE) return 0;
    OnFormChange();
    return 1;
  }
  if (id == GetControlId(kTypes)) {
    if (code != CBN_SELCHANGE) return 0;
    OnTypeChange();
    return 1;
  }
  if (id == GetControlId(kClearAll)) {
    if (code != BN_CLICKED) return 0;
    Feature()->ClearAll();
    UpdateControls(true);
    SetFocus(GetDlgItem(GetDialog(), GetControlId(kClearAll)));
    return 1;
  }
  return GWrapper::OnMessage(message, wParam, lParam);
}

// Keeps form and type either both unspecified or both set. Choosing a form while the type is
// unspecified selects the first built-in type, and choosing the unspecified form resets the type.
// OnCommand then reads the boxes again and so stores the adjusted pair.
void GFormToTrayLinkWrapper::OnFormChange() {
  const LPARAM form = forms_.GetSelectedData();
  const LPARAM type = types_.GetSelectedData();
  if (form != -1 && form != 0 && type == formtext::kUnspecified) types_.SelectByData(formtext::kFirstType);
  if (form == 0 && type != formtext::kUnspecified) types_.SelectByData(formtext::kUnspecified);
  OnCommand();
}

// The same rule from the other side: an unspecified type resets the form to 0, and a real type
// beside form 0 brings in the default form.
void GFormToTrayLinkWrapper::OnTypeChange() {
  const LPARAM form = forms_.GetSelectedData();
  const LPARAM type = types_.GetSelectedData();
  if (type == formtext::kUnspecified && form != 0) forms_.SelectByData(0);
  if (type != -1 && type != formtext::kUnspecified && form == 0) forms_.SelectByData(Feature()->GetDefaultForm());
  OnCommand();
}

void GFormToTrayLinkWrapper::OnCommand() {
  const LPARAM tray = trays_.GetSelectedData();
  const LPARAM form = forms_.GetSelectedData();
  const LPARAM type = types_.GetSelectedData();
  // A box without a selection reports -1. Nothing is stored then, since -1 cast to int16_t would
  // be written as a form, type or tray.
  if (tray == -1 || form == -1 || type == -1) return;
  Feature()->SetTrayAssignment(static_cast<int16_t>(tray), static_cast<int16_t>(form), static_cast<int16_t>(type));
}

void GFormToTrayLinkWrapper::UpdateControls(bool force) {
  if (!force) return;
  GFormToTrayLinkFeature* feature = Feature();
  int16_t tray = feature->GetSelectedTray();
  FillTrays();
  // The stored tray may no longer be in the list, for instance after its device was removed. The
  // fallback is also written to the settings.
  if (!trays_.HasData(tray)) tray = trayid::kFirstTray;
  // Must come before FillForms and FillTypes, which take the tray from the setting and not from
  // the combo box. Otherwise the lists would be filtered for the previous tray.
  feature->SetSelectedTray(tray);
  trays_.SelectByData(tray);
  int16_t form = 0, type = 0;
  feature->GetTrayAssignment(tray, form, type);
  FillForms();
  // Selecting has to follow the filling, because FillForms empties the box first; the same holds
  // for the types.
  forms_.SelectByData(form);
  FillTypes();
  types_.SelectByData(type);
}

void GFormToTrayLinkWrapper::InitControls() { SetState(GetFeature()->GetState()); }
