#include "qspool.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/attrids.h"
#include "core/custsize.h"
#include "core/enumattr.h"
#include "core/osversion.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "configopts.h"
#include "paperopts.h"
#include "papersize.h"
#include "runtime/devmode.h"
#include "runtime/formtray.h"
#include "runtime/liststore.h"
#include "runtime/osfactry.h"
#include "runtime/paperdev.h"
#include "runtime/prnenv.h"
#include "core/wmrecord.h"
#include "uihelp.h"
#include "winplat/user.h"

namespace quickset {
namespace {

GAttributeComposite* AsComposite(GObject* object) {
  return object != nullptr && object->IsKindOf(classid::kAttributeComposite) ? dynamic_cast<GAttributeComposite*>(object)
                                                                            : nullptr;
}

// The direct children of a composite (the pool's entries).
std::vector<GObject*> Children(GObject* composite) {
  std::vector<GObject*> children;
  if (GAttributeComposite* parent = AsComposite(composite)) {
    for (uint32_t i = 0; i < parent->GetCount(); ++i) {
      if (GObject* child = parent->ChildAt(i)) children.push_back(child);
    }
  }
  return children;
}

// A copy of the entry without its name and user mark.
GCountedPtr Bare(GObject* entry) {
  GCountedPtr copy(entry->DeepCopy());
  for (int32_t id : {attrid::kPresetName, attrid::kQuickSetUserMark}) RemoveAllById(copy.Get(), id);
  return copy;
}

GCountedPtr NewPool() { return GCountedPtr(new GAttributeComposite(attrid::kQuickSetPool)); }

// Sets the entry's name (376), added when missing.
void SetEntryName(GObject* entry, const std::string& name) {
  if (auto* attribute = FindKind<GStringAttribute>(entry, attrid::kPresetName)) {
    attribute->SetString(name);
    return;
  }
  RemoveAllById(entry, attrid::kPresetName);
  entry->AddChild(new GStringAttribute(name, attrid::kPresetName));
}

// The sheet's pool takes the sets of the store as it stands (`stored`), others' changes among them, and no
// longer offers the sets of this store that others deleted or renamed (per user, of the user's own sets).
void TakeStored(GAttributeComposite* pool, GAttributeComposite* stored, bool userStore) {
  for (GObject* entry : Children(stored)) {
    if (GAttributeComposite* present = FindEntry(pool, EntryName(entry))) {
      if (!present->Equals(entry)) pool->Replace(present, entry);
    } else {
      pool->AddChild(entry->DeepCopy());
    }
  }
  std::vector<std::string> gone;
  for (GObject* entry : Children(pool)) {
    if ((!userStore || IsUserEntry(entry)) && FindEntry(stored, EntryName(entry)) == nullptr)
      gone.push_back(EntryName(entry));
  }
  for (const std::string& name : gone) RemoveEntry(pool, name);
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string EntryName(GObject* entry) {
  auto* name = FindKind<GStringAttribute>(entry, attrid::kPresetName);
  return name != nullptr ? name->GetString() : std::string();
}

bool IsUserEntry(GObject* entry) {
  auto* mark = FindKind<GValueAttribute>(entry, attrid::kQuickSetUserMark);
  return mark != nullptr && mark->GetValue() == 1;
}

GAttributeComposite* FindEntry(GAttributeComposite* pool, const std::string& name) {
  for (GObject* entry : Children(pool)) {
    if (EntryName(entry) == name) return AsComposite(entry);
  }
  return nullptr;
}

bool RemoveEntry(GAttributeComposite* pool, const std::string& name) {
  GAttributeComposite* entry = FindEntry(pool, name);
  if (entry == nullptr) return false;
  DropObject(pool->RemoveChild(entry));
  return true;
}

bool SameSettings(GObject* a, GObject* b) {
  if (a == nullptr || b == nullptr) return false;
  return Bare(a)->Equals(Bare(b).Get());
}

void MergeUserPool(GAttributeComposite* shared, GAttributeComposite* user) {
  for (GObject* entry : Children(user)) {
    GCountedPtr copy(entry->DeepCopy());
    if (copy->FindById(attrid::kQuickSetUserMark) != nullptr) {
      GValueAttribute mine(1, attrid::kQuickSetUserMark);
      copy->ReplaceById(attrid::kQuickSetUserMark, &mine);
    }
    RemoveEntry(shared, EntryName(entry));
    shared->AddChild(copy.Detach());
  }
}

GCountedPtr SelectUserQuickSets(GAttributeComposite* pool) {
  GCountedPtr selected = NewPool();
  for (GObject* entry : Children(pool)) {
    if (IsUserEntry(entry)) selected->AddChild(entry->DeepCopy());
  }
  return selected;
}

bool UsesUserStore(bool perUser) {
  GOSFactory* os = GetOSFactory();
  return perUser && os != nullptr && (os->GetOSVersion().GetVersion() >> 16) >= 5;
}

GCountedPtr LoadPool(GPrinterEnvironment* environment, bool perUser, bool* created) {
  if (created != nullptr) *created = false;
  GOSFactory* os = GetOSFactory();
  GCountedPtr pool;
  if (os != nullptr && environment != nullptr) {
    // A damaged store gives the sets that still read; one of which none reads is as none stored.
    GOSFactory::ListDamage damage;
    const auto load = [&](const std::u16string& store) {
      GCountedPtr stored = liststore::LoadQuickSetPool(environment, store, &damage);
      auto* read = stored.As<GAttributeComposite>();
      return damage.damaged && read != nullptr && read->GetCount() == 0 ? GCountedPtr() : stored;
    };
    pool = load(kSharedStore);
    const std::u16string userStore = UsesUserStore(perUser) ? environment->GetLocalQuickSetPoolName() : u"";
    GCountedPtr user = userStore.empty() ? GCountedPtr() : load(userStore);
    if (user && pool) {
      MergeUserPool(pool.As<GAttributeComposite>(), user.As<GAttributeComposite>());
    } else if (user) {
      pool = user;
    }
  }
  if (!pool) {
    pool = NewPool();
    if (created != nullptr) *created = true;
  }
  return pool;
}

int SaveQuickSetPool(GAttributeComposite* pool, GAttributeComposite* base, bool perUser,
                     GPrinterEnvironment* environment, const std::vector<Rename>& renames) {
  GOSFactory* os = GetOSFactory();
  // Every refusal names its cause in the last error, as the writes' own failures do.
  const auto refuse = [](DWORD cause) {
    SetLastError(cause);
    return 0;
  };
  if (os == nullptr || environment == nullptr || pool == nullptr) return refuse(ERROR_INVALID_PARAMETER);
  std::u16string store = kSharedStore;
  GCountedPtr mine(pool);
  GCountedPtr before(base);
  if (UsesUserStore(perUser)) {
    store = environment->GetLocalQuickSetPoolName();
    // The user's store is named by the printer's identity.
    if (store.empty()) return refuse(ERROR_INVALID_PRINTER_NAME);
    mine = SelectUserQuickSets(pool);
    if (base != nullptr) before = SelectUserQuickSets(base);
  }
  auto* ours = mine.As<GAttributeComposite>();
  auto* was = before.As<GAttributeComposite>();
  // The pool is read, changed and written in one transaction, under the lock that keeps other processes'
  // writes apart: another sheet's Save, Delete or rename between the read and the write would otherwise be
  // written over with the pool as this sheet read it.
  GStoreTransaction transaction(os);
  if (!transaction.Begun()) return 0;
  // What is stored now, another sheet's saves included. Of a damaged store the sets that still read are
  // kept, and its bytes are kept beside it before the pool is written over them: bytes that cannot be
  // kept are not written over.
  GOSFactory::ListDamage damage;
  GCountedPtr stored = liststore::LoadQuickSetPool(environment, store, &damage);
  // A stored pool that cannot be read is no pool: its sets are still there, and stay.
  if (!stored && liststore::IsStoreUnreadable(environment, store)) return refuse(ERROR_CANTREAD);
  if (damage.damaged && os->SetAsideStore(environment, store, damage.bytes).empty()) return 0;
  if (!stored) stored = NewPool();
  auto* target = stored.As<GAttributeComposite>();
  const bool userStore = UsesUserStore(perUser);
  // This sheet's renames of stored sets, applied to the sets as the store holds them now (another sheet's
  // Save of a set stays in it), and to the sheet's own record of what it read, so that a renamed set
  // counts as neither deleted nor added below. A set the store no longer holds under the name it had was
  // renamed or deleted by another sheet since: the rename is refused, and nothing of this store is
  // written. A set this sheet made and has not stored yet is added under its new name below.
  GCountedPtr renamedBase = was != nullptr ? GCountedPtr(was->DeepCopy()) : GCountedPtr();
  was = renamedBase.As<GAttributeComposite>();
  for (const Rename& rename : renames) {
    GAttributeComposite* read = was != nullptr ? FindEntry(was, rename.from) : nullptr;
    if (read == nullptr || rename.to == rename.from) continue;
    GAttributeComposite* present = FindEntry(target, rename.from);
    if (present == nullptr) {
      TakeStored(pool, target, userStore);
      return refuse(kRenamedSetGone);
    }
    RemoveEntry(target, rename.to);
    SetEntryName(present, rename.to);
    RemoveEntry(was, rename.to);
    if ((read = FindEntry(was, rename.from)) != nullptr) SetEntryName(read, rename.to);
  }
  // This sheet's deletions, then its additions and changes, by name.
  for (GObject* entry : Children(was)) {
    const std::string name = EntryName(entry);
    if (FindEntry(ours, name) == nullptr) RemoveEntry(target, name);
  }
  for (GObject* entry : Children(ours)) {
    const std::string name = EntryName(entry);
    GAttributeComposite* earlier = was != nullptr ? FindEntry(was, name) : nullptr;
    if (earlier != nullptr && earlier->Equals(entry)) continue;
    if (GAttributeComposite* present = FindEntry(target, name)) {
      target->Replace(present, entry);
    } else {
      target->AddChild(entry->DeepCopy());
    }
  }
  if (os->SaveObject(environment, store, target) == 0 || transaction.Commit() == 0) return 0;
  // The sheet sees what the other sheets stored.
  TakeStored(pool, target, userStore);
  return 1;
}

NameCheck CheckName(std::string& name) {
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) {
    name.clear();
    return NameCheck::kEmpty;
  }
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  if (name.size() > kMaxNameLength) return NameCheck::kTooLong;
  const std::string defaultName(kDefaultName);
  if (EqualsIgnoringCase(name, defaultName.substr(defaultName.find_first_not_of(' ')))) return NameCheck::kDefault;
  return NameCheck::kGood;
}

}  // namespace quickset

// ---- the feature ----------------------------------------------------------------------------------------

namespace {

GAttributeComposite* AsEntry(GObject* object) {
  return object != nullptr && object->IsKindOf(classid::kAttributeComposite) ? dynamic_cast<GAttributeComposite*>(object)
                                                                            : nullptr;
}

// The entry's 16-bit value of the id, when it holds one.
bool EntryValue(GObject* entry, int32_t id, int16_t& value) {
  auto* attribute = FindKind<GValueAttribute>(entry, id);
  value = attribute != nullptr ? attribute->GetValue() : 0;
  return attribute != nullptr;
}

int16_t EntryValue(GObject* entry, int32_t id) {
  int16_t value = 0;
  EntryValue(entry, id, value);
  return value;
}

// Sets the entry's value of the id (added when missing).
void SetEntryValue(GObject* entry, int32_t id, int16_t value) {
  if (auto* attribute = FindKind<GValueAttribute>(entry, id)) {
    attribute->SetValue(value);
    return;
  }
  RemoveAllById(entry, id);
  entry->AddChild(new GValueAttribute(value, id));
}

using quickset::SetEntryName;

// The settings whose codes may stand for saved sizes, the paper first: the fit target shares the paper's
// custom size where both are the job's own.
constexpr int32_t kSizeSettings[] = {attrid::kPaper, attrid::kFitTargetPaper};

// Settings a set keeps besides those of the model's template: the last sheet's type, which the Paper page
// sets on its own while the first sheet takes paper of its own.
constexpr int32_t kKeptBesideTemplate[] = {attrid::kLastPageMediaType};

// The watermark pages (382) of no watermark.
constexpr int16_t kNoWatermarkPages = 2;

constexpr int32_t kSources[] = {attrid::kPaperSource, attrid::kOtherPaperSource, attrid::kBackCoverSource,
                                attrid::kFrontCoverSource, attrid::kLastPageTray};


// Whether the duplex unit takes the custom size of that code: the set's own size where the code is the
// job's own and the set holds one.
bool IsSizeAllowed(GUIContext* context, GObject* entry, int16_t code) {
  GPrinterEnvironment* environment = context->GetEnvironment();
  GAttributeComposite* settings = context->GetSettings();
  if (environment == nullptr || settings == nullptr) return false;
  // The job's own size is the set's, where the set holds one: the current settings stand in for the rest.
  auto* width = FindKind<GValueAttribute>(entry, attrid::kCustomWidth);
  auto* length = FindKind<GValueAttribute>(entry, attrid::kCustomLength);
  if (code != uictx::kFirstCustomCode || width == nullptr || length == nullptr)
    return environment->IsPaperSizeAllowed(code, settings) != 0;
  GCountedPtr judged(settings->DeepCopy());
  for (const GValueAttribute* own : {width, length}) {
    if (auto* present = FindKind<GValueAttribute>(judged.Get(), own->GetId())) {
      present->SetValue(own->GetValue());
    } else {
      judged->AddChild(own->DeepCopy());
    }
  }
  environment->RefreshCustomSizes(judged.Get());
  return environment->IsPaperSizeAllowed(code, judged.Get()) != 0;
}


// Whether the printer has the envelope feeder: put in by its own setting, or by the device sheet as the
// optional paper source. True where the model has no feeder to speak of.
bool HasEnvelopeFeeder(GUIContext* context) {
  int16_t setting = 0;
  const bool known = context->GetSettingsView().GetValue(attrid::kEnvelopeFeeder, setting);
  if (known && setting != 0) return true;
  GSettingsView configuration = context->GetConfigurationView();
  GObject* devices = configuration.GetComposite() != nullptr
                         ? configuration.GetComposite()->FindById(attrid::kPaperHandlingDevices)
                         : nullptr;
  bool modelled = false;
  std::unique_ptr<GIterator> d = devices != nullptr ? devices->CreateIterator() : nullptr;
  while (d && d->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(d->Current());
    if (device == nullptr || device->GetKind() != GPaperHandlingDevice::kInput) continue;
    std::unique_ptr<GIterator> t = device->CreateIterator();
    while (t && t->Next()) {
      auto* tray = dynamic_cast<GTray*>(t->Current());
      if (tray == nullptr || tray->GetId() != quickset::kSourceEnvelopeFeeder) continue;
      if (device->IsInstalled() != 0) return true;
      modelled = true;
    }
  }
  return !known && !modelled;
}

}  // namespace

GQuickSetFeature::GQuickSetFeature(GUIContext* context) : GFeature(context) {
  state_ = dynamic_cast<GQuickSetState*>(context->FindShared(attrid::kQuickSetState));
  if (state_ == nullptr) {
    auto state = std::make_unique<GQuickSetState>();
    state_ = state.get();
    context->SetShared(attrid::kQuickSetState, std::move(state));
    // The current Quick Set's name and edit mark live in the sheet's UI state unless the settings carry them.
    GSettingsView settings = context->GetSettingsView();
    if (!settings.Contains(attrid::kPresetName)) context->AddUIState(std::make_unique<GStringAttribute>("", attrid::kPresetName));
    if (!settings.Contains(attrid::kQuickSetEdited))
      context->AddUIState(std::make_unique<GValueAttribute>(0, attrid::kQuickSetEdited));
  }
  ++state_->useCount;
}

std::string GQuickSetFeature::CurrentName() {
  std::string name;
  GetContext()->GetSettingsView().GetString(attrid::kPresetName, name);
  return name;
}

void GQuickSetFeature::SetCurrentName(const std::string& name) {
  GetContext()->GetSettingsView().SetString(attrid::kPresetName, name);
}

void GQuickSetFeature::SetEdited(bool edited) {
  GetContext()->GetSettingsView().SetValue(attrid::kQuickSetEdited, edited ? 1 : 0);
}

std::u16string GQuickSetFeature::AdminDefaultName() {
  int16_t id = 0;
  std::u16string name;
  if (GetContext()->GetSettingsView().GetValue(attrid::kAdminDefaultPreset, id) && id != 0)
    uihelp::LoadResourceString(static_cast<uint16_t>(id), name);
  return name;
}

GQuickSetFeature::~GQuickSetFeature() {
  if (--state_->useCount == 0) GetContext()->RemoveShared(attrid::kQuickSetState);
}

uint16_t GQuickSetFeature::GetAccess() {
  uint16_t access = GFeature::GetAccess();
  if (GetContext()->IsPerUser()) access = static_cast<uint16_t>(access & ~1u);
  return access;
}

int16_t GQuickSetFeature::Setting(int32_t id, bool* present) {
  int16_t value = 0;
  const bool found = GetContext()->GetSettingsView().GetValue(id, value);
  if (present != nullptr) *present = found;
  return value;
}

GAttributeComposite* GQuickSetFeature::GetPool() {
  bool created = false;
  GAttributeComposite* pool = GetContext()->GetQuickSetPool(&created);
  if (created && pool != nullptr) AddPredefinedQuickSets(pool);
  return pool;
}

void GQuickSetFeature::AddPredefinedQuickSets(GAttributeComposite* pool) {
  GAttributeComposite* list = GetContext()->GetConfigurationView().FindComposite(attrid::kPresetList);
  if (list == nullptr) return;
  const std::u16string adminName = AdminDefaultName();
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    GObject* child = list->ChildAt(i);
    if (AsEntry(child) == nullptr || child->GetId() == attrid::kPresetTemplate) continue;
    GCountedPtr copy(child->DeepCopy());
    copy->SetId(0);
    GCountedPtr nameId(copy->RemoveById(attrid::kPresetNameString));
    if (auto* id = nameId.As<GValueAttribute>()) {
      std::u16string name;
      uihelp::LoadResourceString(static_cast<uint16_t>(id->GetValue()), name);
      SetEntryName(copy.Get(), WideToNarrow(name));
      if (!adminName.empty() && name == adminName) {
        GPrinterEnvironment* environment = GetContext()->GetEnvironment();
        if (environment != nullptr) SetEntryValue(copy.Get(), attrid::kPaper, environment->GetDefaultPaperId());
        ApplyOutputBinRule(copy.Get());
      }
    }
    pool->AddChild(copy.Detach());
  }
}

GAttributeComposite* GQuickSetFeature::FindQuickSet(const std::string& name) {
  return quickset::FindEntry(GetPool(), name);
}

void GQuickSetFeature::SetUnitFromLocale(GObject* entry) {
  int16_t unit = 0;
  if (!EntryValue(entry, attrid::kPaperUnits, unit) || unit != 0) return;
  GOSFactory* os = GetOSFactory();
  const std::u16string measure =
      os != nullptr ? os->GetUserString(u"Control Panel\\International", u"iMeasure", u"") : u"";
  SetEntryValue(entry, attrid::kPaperUnits, measure == u"1" ? quickset::kUnitInches : quickset::kUnitMillimetres);
}

void GQuickSetFeature::ApplyOutputBinRule(GObject* entry) {
  if (FindKind<GValueAttribute>(entry, attrid::kOutputBin) == nullptr) return;
  int16_t bin = quickset::kBinPrinterChoice;
  if (GAttributeComposite* admin = GetContext()->LoadAdminQuickSets()) {
    int16_t adminBin = 0;
    if (EntryValue(admin, attrid::kOutputBin, adminBin)) bin = adminBin;
  }
  if (Setting(attrid::kScanner) == 1) {
    const int16_t finishing = Setting(attrid::kFinishingMode);
    bin = finishing == 1 || finishing == 2 ? 4 : finishing == 3 ? 12 : 2;
  }
  if (bin != quickset::kBinPrinterChoice) SetEntryValue(entry, attrid::kOutputBin, bin);
}

std::unique_ptr<GAttributeComposite> GQuickSetFeature::SnapshotSettings() {
  auto entry = std::make_unique<GAttributeComposite>(0);
  GSettingsView settings = GetContext()->GetSettingsView();
  GObject* templ = GetContext()->GetConfigurationView().FindQuickSetTemplate();
  if (GAttributeComposite* fields = AsEntry(templ)) {
    for (uint32_t i = 0; i < fields->GetCount(); ++i) {
      GObject* field = fields->ChildAt(i);
      if (field == nullptr) continue;
      if (std::unique_ptr<GObject> copy = settings.CloneAttribute(field->GetId())) entry->AddChild(copy.release());
    }
  }
  for (int32_t id : kKeptBesideTemplate) {
    if (entry->FindById(id) != nullptr) continue;
    if (std::unique_ptr<GObject> copy = settings.CloneAttribute(id)) entry->AddChild(copy.release());
  }
  AddSizeObjects(entry.get());
  SetUnitFromLocale(entry.get());
  ApplyOutputBinRule(entry.get());
  if (entry->FindById(attrid::kDuplex) != nullptr && Setting(attrid::kDuplexUnit) == 0 &&
      Setting(attrid::kManualDuplex) == 0) {
    SetEntryValue(entry.get(), attrid::kDuplex, 0);
  }
  if (entry->FindById(attrid::kFinisherStaple) != nullptr && Setting(attrid::kStacker) == 0) {
    SetEntryValue(entry.get(), attrid::kFinisherStaple, 0);
  }
  if (!HasEnvelopeFeeder(GetContext())) {
    for (int32_t source : kSources) {
      if (EntryValue(entry.get(), source) == quickset::kSourceEnvelopeFeeder)
        SetEntryValue(entry.get(), source, quickset::kSourcePrinterChoice);
    }
  }
  return entry;
}

bool GQuickSetFeature::MatchesCurrentSettings(const std::string& name) {
  GAttributeComposite* stored = FindQuickSet(name);
  if (stored == nullptr) return false;
  // The set's sizes as they are found now, compared by their codes (and the job's own size by its width
  // and length).
  GCountedPtr entry = ResolvedEntry(stored);
  std::unique_ptr<GAttributeComposite> snapshot = SnapshotSettings();
  RemoveAllById(entry.Get(), attrid::kPresetCustomSize);
  RemoveAllById(snapshot.get(), attrid::kPresetCustomSize);
  for (int32_t id : {attrid::kCustomWidth, attrid::kCustomLength}) {
    if (entry->FindById(id) == nullptr) continue;
    std::unique_ptr<GObject> copy = GetContext()->GetSettingsView().CloneAttribute(id);
    if (copy != nullptr) snapshot->AddChild(copy.release());
  }
  // A set stored when sets kept fewer settings is compared on the settings it holds.
  std::vector<GObject*> unheld;
  for (uint32_t i = 0; i < snapshot->GetCount(); ++i) {
    GObject* child = snapshot->ChildAt(i);
    if (child != nullptr && entry->FindById(child->GetId()) == nullptr) unheld.push_back(child);
  }
  for (GObject* child : unheld) DropObject(snapshot->RemoveChild(child));
  return quickset::SameSettings(entry.Get(), snapshot.get());
}

void GQuickSetFeature::AddSizeObjects(GObject* entry) {
  RemoveAllById(entry, attrid::kPresetCustomSize);
  GObject* sizes = GetContext()->GetSettingsView().FindComposite(attrid::kCustomSizes);
  for (int32_t id : kSizeSettings) {
    int16_t code = 0;
    if (!EntryValue(entry, id, code) || FindCarriedSize(entry, code) != nullptr) continue;
    if (GCustomMediaSize* size = FindCarriedSize(sizes, code)) {
      GObject* copy = size->DeepCopy();
      copy->SetId(attrid::kPresetCustomSize);
      entry->AddChild(copy);
    }
  }
}

GCountedPtr GQuickSetFeature::ResolvedEntry(GObject* entry) {
  GCountedPtr copy(entry->DeepCopy());
  GPrinterEnvironment* environment = GetContext()->GetEnvironment();
  for (int32_t id : kSizeSettings) ResolveSavedSizeSetting(environment, copy.Get(), copy.Get(), id);
  // A saved size that the sheet no longer offers (deleted, or renamed, since the set was stored) and that
  // the set keeps no name and size for (as sets stored before they kept them) is found by nothing: it is
  // the printer's default paper, as the pages take a size that is gone, so that the set applies alike on
  // every sheet and is compared with the settings it gives.
  GAttributeComposite* sizes = GetContext()->GetSettingsView().FindComposite(attrid::kCustomSizes);
  for (int32_t id : kSizeSettings) {
    int16_t code = 0;
    if (environment == nullptr || !EntryValue(copy.Get(), id, code) || code == uictx::kFirstCustomCode ||
        !uipaper::IsCustomCode(code) || FindCarriedSize(copy.Get(), code) != nullptr ||
        FindCarriedSize(sizes, code) != nullptr) {
      continue;
    }
    SetEntryValue(copy.Get(), id, environment->GetDefaultPaperId());
  }
  // A watermark the list no longer holds (deleted, or renamed by an edit of its message) is no watermark,
  // as the Effects page takes the choice of a vanished record: the set applies alike on every sheet and
  // is compared with the settings it gives.
  if (GObject* watermark = copy->FindById(attrid::kWatermark)) {
    auto* chosen = FindKind<GStringAttribute>(watermark, attrid::kWatermarkChosenName);
    if (chosen != nullptr && !chosen->GetString().empty() &&
        wmrecord::FindRecord(GetContext()->GetDefaultSubtree(), chosen->GetString()) == nullptr) {
      chosen->SetString("");
      if (auto* pages = FindKind<GValueAttribute>(watermark, attrid::kWatermarkPages)) pages->SetValue(kNoWatermarkPages);
      if (auto* number = FindKind<GValueAttribute>(watermark, attrid::kWatermarkNumber)) number->SetValue(0);
    }
  }
  return copy;
}

void GQuickSetFeature::StoreDefaultEntry(const std::string& name) {
  GAttributeComposite* pool = GetPool();
  if (pool == nullptr) return;
  GObject* templ = GetContext()->GetConfigurationView().FindQuickSetTemplate();
  GCountedPtr entry(templ != nullptr ? templ->DeepCopy() : new GAttributeComposite(0));
  entry->SetId(0);
  if (GPrinterEnvironment* environment = GetContext()->GetEnvironment()) {
    if (entry->FindById(attrid::kPaper) != nullptr) SetEntryValue(entry.Get(), attrid::kPaper, environment->GetDefaultPaperId());
  }
  ApplyOutputBinRule(entry.Get());
  if (GAttributeComposite* admin = GetContext()->LoadAdminQuickSets()) {
    for (uint32_t i = 0; i < admin->GetCount(); ++i) {
      GObject* child = admin->ChildAt(i);
      if (child == nullptr) continue;
      RemoveAllById(entry.Get(), child->GetId());
      entry->AddChild(child->DeepCopy());
    }
  }
  AddSizeObjects(entry.Get());
  SetUnitFromLocale(entry.Get());
  // With forms assigned to trays, the default is the form of the tray shown on the forms page (or the
  // first assigned form).
  GAttributeComposite* settings = GetContext()->GetSettings();
  auto* forms = dynamic_cast<GFormToTrayDatabase*>(settings != nullptr ? settings->FindById(attrid::kFormTrays) : nullptr);
  if (forms != nullptr && forms->HasAssignments()) {
    bool trayKnown = false;
    const int16_t tray = Setting(attrid::kFormTraySelected, &trayKnown);
    int16_t form = trayKnown && forms->HasTray(tray) ? forms->GetFormForTray(tray) : forms->GetDefaultForm();
    if (form == forms->GetDefaultForm()) form = forms->GetFirstAssignedForm();
    if (form != forms->GetDefaultForm()) {
      if (entry->FindById(attrid::kFitTargetPaper) != nullptr) SetEntryValue(entry.Get(), attrid::kFitTargetPaper, form);
      if (entry->FindById(attrid::kPaper) != nullptr) SetEntryValue(entry.Get(), attrid::kPaper, form);
      AddSizeObjects(entry.Get());
    }
  }
  std::string model;
  GetContext()->GetSettingsView().GetString(attrid::kOutputAccessory, model);
  if (int16_t staple = 0; EntryValue(entry.Get(), attrid::kFinisherStaple, staple) &&
                          !IsPresetValueExcluded(staple, model, GetContext())) {
    SetEntryValue(entry.Get(), attrid::kFinisherStaple, 0);
  }
  if (entry->FindById(attrid::kFitToSize) != nullptr) {
    const int16_t code = EntryValue(entry.Get(), attrid::kFitToSize) != 0 ? EntryValue(entry.Get(), attrid::kFitTargetPaper)
                                                                          : EntryValue(entry.Get(), attrid::kPaper);
    if (!IsPresetPaperSizeSupported(code, GetContext())) SetEntryValue(entry.Get(), attrid::kFaceDelivery, 1);
  }
  SetEntryName(entry.Get(), name);
  state_->lastName = name;
  // In its place, so that a pool that holds it already stays as it was.
  if (GAttributeComposite* present = quickset::FindEntry(pool, name)) {
    if (!present->Equals(entry.Get())) pool->Replace(present, entry.Get());
    return;
  }
  pool->AddChild(entry.Detach());
}

bool GQuickSetFeature::AddQuickSet(const std::string& name) {
  GAttributeComposite* pool = GetPool();
  if (pool == nullptr) return false;
  if (pool->GetCount() > state_->limit && quickset::FindEntry(pool, name) == nullptr) {
    std::u16string text;
    std::u16string caption;
    uihelp::LoadResourceString(quickset::kTooManyText, text);
    uihelp::LoadResourceString(quickset::kCaptionText, caption);
    uihelp::ShowMessageBox(GetContext()->GetActiveWindow(), text, caption, MB_ICONINFORMATION);
    return false;
  }
  GetContext()->RecordChange(*pool, std::nullopt);
  quickset::RemoveEntry(pool, name);
  std::unique_ptr<GAttributeComposite> entry = SnapshotSettings();
  SetEntryName(entry.get(), name);
  SetEntryValue(entry.get(), attrid::kQuickSetUserMark, GetContext()->IsPerUser() ? 1 : 0);
  state_->lastName = name;
  pool->AddChild(entry.release());
  return true;
}

bool GQuickSetFeature::ApplyQuickSet(const std::string& name) {
  GAttributeComposite* stored = FindQuickSet(name);
  GAttributeComposite* settings = GetContext()->GetSettings();
  if (stored == nullptr || settings == nullptr) return false;
  GSettingsView view = GetContext()->GetSettingsView();
  view.SetValue(attrid::kQuickSetEdited, 0);
  view.SetString(attrid::kPresetName, name);
  // The set's saved sizes as they are found now, by the names and sizes it keeps.
  GCountedPtr resolved = ResolvedEntry(stored);
  auto* entry = resolved.As<GAttributeComposite>();
  GAttributeComposite* sizes = view.FindComposite(attrid::kCustomSizes);
  bool refreshSizes = false;
  for (uint32_t i = 0; i < entry->GetCount(); ++i) {
    GObject* child = entry->ChildAt(i);
    if (child == nullptr) continue;
    const int32_t id = child->GetId();
    if (id == attrid::kPresetCustomSize || id == attrid::kQuickSetUserMark || id == attrid::kPresetName) continue;
    // Wherever the settings keep it (the layout values sit in a group of their own).
    auto* present = dynamic_cast<GAttribute*>(view.FindAttribute(id, child->GetClassId()));
    const bool ownSize = id == attrid::kCustomWidth || id == attrid::kCustomLength;
    if (present == nullptr && ownSize) {
      // The job's own size, which settings hold only once a job had one.
      settings->AddChild(child->DeepCopy());
    } else if (present == nullptr || present->Equals(child)) {
      continue;  // the settings of this printer have no such setting, or have it already
    } else {
      // Recorded, so that a rule's Cancel puts the settings back.
      view.RecordChange(*present);
      view.ReplaceAttribute(id, *child);
    }
    // The job's own size changed: the list of sizes shows it.
    refreshSizes = refreshSizes || (ownSize && sizes != nullptr);
  }
  // A fit target that keeps a size of its own has it in the list of sizes, where no form puts it.
  if (GCustomMediaSize* own = FindOwnTargetSize(GetContext()->GetEnvironment(), entry, entry); own && sizes) {
    GetContext()->RecordChange(*sizes, std::nullopt);
    if (GObject* present = FindCarriedSize(sizes, own->GetPaperCode())) DropObject(sizes->RemoveChild(present));
    GObject* copy = own->DeepCopy();
    copy->SetId(0);
    sizes->AddChild(copy);
  }
  if (refreshSizes && GetContext()->GetEnvironment() != nullptr) {
    GetContext()->RecordChange(*sizes, std::nullopt);
    GetContext()->GetEnvironment()->RefreshCustomSizes(settings);
  }
  // A set stored before sets kept the last sheet's type: while the first sheet takes no paper of its own,
  // the last sheet's type is the first sheet's, as choosing the type on the Paper page makes it.
  std::string firstType;
  if (entry->FindById(attrid::kLastPageMediaType) == nullptr && entry->FindById(attrid::kMediaType) != nullptr &&
      view.GetString(attrid::kMediaType, firstType)) {
    int16_t different = 0;
    std::string lastType;
    if (view.GetValue(attrid::kDifferentFirstPage, different) && different == 0 &&
        view.GetString(attrid::kLastPageMediaType, lastType) && lastType != firstType) {
      if (GObject* present = view.FindAttribute(attrid::kLastPageMediaType, classid::kStringAttribute)) {
        view.RecordChange(*dynamic_cast<GAttribute*>(present));
      }
      view.SetString(attrid::kLastPageMediaType, firstType);
    }
  }
  GetContext()->SetModified(true);
  return true;
}

void GQuickSetFeature::DeleteQuickSet(const std::string& name) {
  GAttributeComposite* pool = GetPool();
  if (pool == nullptr) return;
  GetContext()->RecordChange(*pool, std::nullopt);
  quickset::RemoveEntry(pool, name);
}

void GQuickSetFeature::RenameQuickSet(const std::string& newName) {
  GAttributeComposite* pool = GetPool();
  std::string current;
  GetContext()->GetSettingsView().GetString(attrid::kPresetName, current);
  GAttributeComposite* entry = quickset::FindEntry(pool, current);
  if (entry == nullptr || current == newName) return;
  GetContext()->RecordChange(*pool, std::nullopt);
  GetContext()->RecordQuickSetRename(current, newName);
  quickset::RemoveEntry(pool, newName);
  SetEntryName(entry, newName);
  GetContext()->GetSettingsView().SetString(attrid::kPresetName, newName);
}

bool GQuickSetFeature::CanEdit() {
  int16_t noPermission = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kNoPermissionTip, noPermission);
  return noPermission == 0 || GetContext()->IsPerUser();
}

bool GQuickSetFeature::ConfirmSaveName(std::string& name) {
  const quickset::NameCheck check = quickset::CheckName(name);
  if (check == quickset::NameCheck::kEmpty) return false;
  auto show = [this](uint32_t textId, UINT style) {
    std::u16string text;
    std::u16string caption;
    uihelp::LoadResourceString(textId, text);
    uihelp::LoadResourceString(quickset::kCaptionText, caption);
    return uihelp::ShowMessageBox(GetContext()->GetActiveWindow(), text, caption, style);
  };
  if (check != quickset::NameCheck::kGood) {
    // A name too long is told as such; the default entry's name cannot be replaced.
    show(check == quickset::NameCheck::kTooLong ? quickset::kTooLongText : quickset::kCannotReplaceText, MB_ICONERROR);
    return false;
  }
  if (FindQuickSet(name) == nullptr) return true;
  return show(quickset::kReplaceText, MB_ICONQUESTION | MB_YESNO) == IDYES;
}

bool GQuickSetFeature::IsApplicable(const std::string& name) { return IsApplicable(FindQuickSet(name)); }

bool GQuickSetFeature::IsApplicable(GObject* stored) {
  if (stored == nullptr) return false;
  // The set's saved sizes as applying it finds them.
  GCountedPtr resolved = ResolvedEntry(stored);
  GObject* entry = resolved.Get();
  GSettingsView settings = GetContext()->GetSettingsView();
  // 1. The administrator's locked settings.
  if (GAttributeComposite* locks = settings.FindComposite(attrid::kAdminLocks)) {
    GAttributeComposite* admin = GetContext()->LoadAdminQuickSets();
    for (uint32_t i = 0; admin != nullptr && i < locks->GetCount(); ++i) {
      auto* lock = dynamic_cast<GValueAttribute*>(locks->ChildAt(i));
      if (lock == nullptr) continue;
      GObject* mine = entry->FindById(lock->GetValue());
      GObject* theirs = admin->FindById(lock->GetValue());
      const bool comparable = mine != nullptr && theirs != nullptr &&
                              ((mine->IsKindOf(classid::kValueAttribute) && theirs->IsKindOf(classid::kValueAttribute)) ||
                               (mine->IsKindOf(classid::kStringAttribute) && theirs->IsKindOf(classid::kStringAttribute)));
      if (comparable && !mine->Equals(theirs)) return false;
    }
  }
  // 2. Finishing that the printer lacks.
  int16_t staple = 0;
  if (!EntryValue(entry, attrid::kFinisherStaple, staple)) staple = EntryValue(entry, attrid::kStapleOption);
  if (staple != 0 && Setting(attrid::kStacker) == 0) return false;
  if (EntryValue(entry, attrid::kPunch) != 0) {
    std::string unit;
    const bool named = settings.GetString(attrid::kPunchUnit, unit) && !unit.empty();
    if (!named && Setting(attrid::kPunchUnit) == 0) return false;
  }
  int16_t fold = 0;
  if (!EntryValue(entry, attrid::kFold, fold)) fold = EntryValue(entry, attrid::kBookletMaker);
  bool finishingKnown = false;
  const int16_t finishing = Setting(attrid::kFinishingMode, &finishingKnown);
  if (fold != 0 && finishingKnown && finishing != 3) return false;
  // 3. Duplex.
  if (EntryValue(entry, attrid::kDuplex) != 0) {
    const bool manual = Setting(attrid::kManualDuplex) != 0;
    if (Setting(attrid::kDuplexUnit) == 0 && !manual) return false;
    if (!manual) {
      GPrinterEnvironment* environment = GetContext()->GetEnvironment();
      auto* type = FindKind<GStringAttribute>(entry, attrid::kMediaType);
      if (environment != nullptr && type != nullptr && environment->IsNameAllowed(type->GetString()) == 0) return false;
      if (EntryValue(entry, attrid::kStraightPaperPath) == 1) return false;
      const int16_t code = EntryValue(entry, attrid::kFitToSize) != 0 ? EntryValue(entry, attrid::kFitTargetPaper)
                                                                       : EntryValue(entry, attrid::kPaper);
      if (uipaper::IsCustomCode(code)) {
        if (environment != nullptr && !IsSizeAllowed(GetContext(), entry, code)) return false;
      } else {
        GAttributeComposite* sizes = GetContext()->GetConfigurationView().FindComposite(attrid::kDuplexUnitMedia);
        bool listed = false;
        for (uint32_t i = 0; sizes != nullptr && i < sizes->GetCount() && !listed; ++i) {
          auto* size = dynamic_cast<GValueAttribute*>(sizes->ChildAt(i));
          listed = size != nullptr && size->GetValue() == code;
        }
        if (!listed) return false;
      }
    }
  }
  // 4. Job retention.
  const int16_t retention = EntryValue(entry, attrid::kRetentionMode);
  if (retention != 0 && (Setting(attrid::kJobRetentionEnabled) == 0 ||
                         (Setting(attrid::kHardDisk) == 0 && (retention == 1 || retention == 4)))) {
    return false;
  }
  // 5. Trays with assigned forms take the printer's choice of source only, a size that a tray holds, and
  // a paper type that a tray of that size holds (a tray with no type assigned takes any).
  const int16_t paper = EntryValue(entry, attrid::kPaper);
  GAttributeComposite* root = GetContext()->GetSettings();
  auto* forms = dynamic_cast<GFormToTrayDatabase*>(root != nullptr ? root->FindById(attrid::kFormTrays) : nullptr);
  if (forms != nullptr && forms->HasAssignments()) {
    for (int32_t source : kSources) {
      int16_t value = 0;
      if (EntryValue(entry, source, value) && value != quickset::kSourcePrinterChoice) return false;
    }
    if (entry->FindById(attrid::kPaper) != nullptr && !forms->IsFormAssigned(paper)) return false;
    if (auto* type = FindKind<GStringAttribute>(entry, attrid::kMediaType); type != nullptr && !type->GetString().empty()) {
      const auto media = static_cast<int16_t>(MediaKeyToStringId(GetContext()->GetConfiguration(), type->GetString()));
      if (!forms->IsFormWithMediaAssigned(paper, media) &&
          !forms->IsFormWithMediaAssigned(paper, forms->GetDefaultMedia())) {
        return false;
      }
    }
  }
  // 6. A size outside the printer's limits, unless large paper is scaled down.
  if (entry->FindById(attrid::kPaper) != nullptr && Setting(attrid::kScaleFromLarge) == 0 &&
      GCustomPaperFeature(GetContext()).IsOutsideLimits(paper)) {
    return false;
  }
  // 7. The printer's choice of bin on a printer with a scanner.
  if (EntryValue(entry, attrid::kOutputBin) == quickset::kBinPrinterChoice && Setting(attrid::kScanner) == 1) return false;
  // 8. Sources of trays that are not installed.
  bool tray1Known = false;
  const bool noTray1 = Setting(attrid::kTray1Installed, &tray1Known) == 0 && tray1Known;
  const bool noFeeder = !HasEnvelopeFeeder(GetContext());
  for (int32_t source : kSources) {
    int16_t value = 0;
    if (!EntryValue(entry, source, value)) continue;
    if (noTray1 && (value == 6 || value == 18)) return false;
    if (noFeeder && value == quickset::kSourceEnvelopeFeeder) return false;
  }
  // 9. The first tray's source needs one of the optional input accessories.
  std::string accessory;
  settings.GetString(attrid::kInputAccessory, accessory);
  const std::pair<int32_t, int32_t> checks[] = {{attrid::kPaperSource, 0},
                                                {attrid::kOtherPaperSource, attrid::kOtherPaperSource},
                                                {attrid::kLastPageTray, attrid::kLastPageTray},
                                                {attrid::kBackCoverSource, attrid::kBackCoverChoice},
                                                {attrid::kFrontCoverSource, attrid::kFrontCoverChoice}};
  for (const auto& [source, needed] : checks) {
    if (needed != 0 && !settings.Contains(needed)) continue;
    int16_t value = 0;
    if (EntryValue(entry, source, value) && !IsSourceInstalled(value, accessory, false)) return false;
  }
  // 10. Covers without the post-insertion kit.
  if ((EntryValue(entry, attrid::kFrontCover) != 0 || EntryValue(entry, attrid::kBackCover) != 0) &&
      Setting(attrid::kPostInsertionKit) == 0) {
    return false;
  }
  return true;
}
