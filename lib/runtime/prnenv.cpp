#include "runtime/prnenv.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "core/assoc.h"
#include "core/attrib.h"
#include "core/custsize.h"
#include "core/dataprox.h"
#include "runtime/liststore.h"
#include "core/state.h"
#include "core/strconv.h"
#include "core/trace.h"
#include "core/osversion.h"
#include "core/valattr.h"
#include "core/wmrecord.h"
#include "runtime/drvext.h"
#include "runtime/mediaq.h"
#include "runtime/nodecfg.h"
#include "runtime/osfactry.h"
#include "runtime/prnident.h"
#include "runtime/storemerge.h"
#include "winplat/modules.h"
#include "winplat/registry.h"
#include "winplat/resources.h"
#include "winplat/spooler.h"
#include "winplat/winnls.h"

namespace {

std::atomic<int> g_processAppFlags{0};
std::atomic<int> g_localWatermarks{0};

constexpr const char16_t* kVendorKey = u"Software\\Varnell\\";
constexpr const char16_t* kAppFlagKey = u"SOFTWARE\\Varnell\\QX Selvin Drivers";
constexpr const char16_t* kDevModesKey = u"Printers\\DevModes2";

constexpr int32_t kMicrometres = 3;

std::vector<GObject*> Children(GObject* parent) {
  std::vector<GObject*> out;
  if (parent == nullptr) return out;
  std::unique_ptr<GIterator> it = parent->CreateIterator();
  while (it && it->Next()) {
    if (GObject* child = it->Current()) out.push_back(child);
  }
  return out;
}

int16_t ReadOr(GObject* tree, int32_t id, int16_t fallback) {
  auto* v = FindKind<GValueAttribute>(tree, id);
  return v != nullptr ? v->GetValue() : fallback;
}

GObject* DirectChild(GObject* parent, int32_t id) {
  for (GObject* child : Children(parent)) {
    if (child->GetId() == id) return child;
  }
  return nullptr;
}

// A copy of settings as a DEVMODE holds them: without the printer-wide stores and the sheet's state.
GObject* DevModePart(const GObject* settings) {
  GObject* copy = settings->DeepCopy();
  for (int32_t id : {attrid::kPrinterWideData, attrid::kSharedUIData, attrid::kPhysicalSettings, attrid::kUIState}) {
    while (GObject* part = DirectChild(copy, id)) DropObject(copy->RemoveChild(part));
  }
  return copy;
}

// A DWORD registry value that really is a DWORD.
bool ReadDword(HKEY root, const std::u16string& path, const std::u16string& name, DWORD* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  const LONG result = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return false;
  *value = data;
  return true;
}

int32_t DotsToMicrometres(int32_t dots, int32_t resolution) {
  return resolution > 0 ? static_cast<int32_t>(int64_t{dots} * 25400 / resolution) : 0;
}

// Sizes in thousandths of a millimetre that match within a tenth of a millimetre.
bool Near(int32_t a, int32_t b) { return (a > b ? int64_t{a} - b : int64_t{b} - a) <= 100; }

// Names of custom sizes, which stand for forms, compare as the forms' names.
bool SameSizeName(std::string_view a, std::string_view b) { return SameFormName(NarrowToWide(a), NarrowToWide(b)); }

// The bytes a store holds: all of them where it reads by its count, else what still reads of them
// (GOSFactory::ReadDamagedStore, which says what did not).
void StoredBytes(GDriverContextBase* context, const std::u16string& name, GOSFactory::StoreSalvage* read) {
  GOSFactory* os = GetOSFactory();
  if (os != nullptr && !os->ReadStoreBytes(context, name, &read->bytes)) os->ReadDamagedStore(context, name, read);
}

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

}  // namespace

bool SameFormName(std::u16string_view a, std::u16string_view b) {
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

int IsUuidText(const std::u16string& text) {
  std::u16string_view core(text);
  if (core.size() == 38) {
    if (core.front() != u'{' || core.back() != u'}') return 0;
    core = core.substr(1, 36);
  }
  if (core.size() != 36) return 0;
  for (size_t i = 0; i < core.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? core[i] != u'-' : !IsHex(core[i])) return 0;
  }
  return 1;
}

GPrinterEnvironment::GPrinterEnvironment() = default;
GPrinterEnvironment::~GPrinterEnvironment() = default;

void GPrinterEnvironment::SetProcessAppFlags(int flags) { g_processAppFlags = flags; }
int GPrinterEnvironment::GetProcessAppFlags() { return g_processAppFlags; }
void GPrinterEnvironment::SetLocalWatermarksEnabled(int enabled) { g_localWatermarks = enabled != 0 ? 1 : 0; }
int GPrinterEnvironment::IsLocalWatermarksEnabled() { return g_localWatermarks; }

int GPrinterEnvironment::TakesAppFlagsFromDevMode() const { return 0; }
GCompactSettingsCodec* GPrinterEnvironment::GetSettingsCodec() {
  if (!settingsCodec_) settingsCodec_ = std::make_unique<GSettingsCodec>();
  return settingsCodec_.get();
}

GCompactSettingsCodec* GPrinterEnvironment::GetUpgradeCodec() {
  if (!upgradeCodec_) upgradeCodec_ = std::make_unique<GSettingsCodec>();
  upgradeCodec_->Reset();
  return upgradeCodec_.get();
}
int GPrinterEnvironment::SelectFormForPaper(int32_t, int16_t, int16_t, int16_t, int) { return 1; }
int GPrinterEnvironment::GetCustomLimits(int16_t orientation, int16_t xRes, int16_t yRes, int32_t* minWidth,
                                         int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight) {
  GObject* media = GetMediaSizes();
  return MediaSizeInList(media, mediaid::kCustomMinimum, orientation, xRes, yRes, minWidth, minHeight) != 0 &&
                 MediaSizeInList(media, mediaid::kCustomMaximum, orientation, xRes, yRes, maxWidth, maxHeight) != 0
             ? 1
             : 0;
}

// ---- application flags and DEVMODE size ---------------------------------------------------------------

void GPrinterEnvironment::InitAppFlags() {
  if (TakesAppFlagsFromDevMode() != 0) {
    SetAppFlags(0);
    return;
  }
  int flags = GetProcessAppFlags();
  if ((flags & devmode::kPublicOnlyFlags) != 0 && IsDevModeAppFlagEnabled() == 0) flags &= ~devmode::kPublicOnlyFlags;
  SetAppFlags(flags);
}

int GPrinterEnvironment::IsDevModeAppFlagEnabled() {
  DWORD value = 0;
  if (ReadDword(HKEY_CURRENT_USER, kAppFlagKey, u"EnableDevmodeAppflag", &value)) return value != 0 ? 1 : 0;
  if (ReadDword(HKEY_LOCAL_MACHINE, kAppFlagKey, u"EnableDevmodeAppflag", &value)) return value != 0 ? 1 : 0;
  return 1;
}

uint32_t GPrinterEnvironment::GetDevModeSize(int trim) {
  if ((GetAppFlags() & devmode::kPublicOnlyFlags) == 0) return devmode::kTotalSize;
  if (trim != 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kDevModesKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      std::vector<BYTE> copy(devmode::kTotalSize);
      DWORD type = 0;
      DWORD size = static_cast<DWORD>(copy.size());
      const std::u16string& name = GetPrinterName();
      if (RegQueryValueExW(key, name.c_str(), nullptr, &type, copy.data(), &size) == ERROR_SUCCESS &&
          type == REG_BINARY && size > devmode::kPublicSize && size <= copy.size()) {
        DEVMODEW pub;
        std::memcpy(&pub, copy.data(), sizeof pub);
        pub.dmSize = devmode::kPublicSize;
        pub.dmDriverExtra = 0;
        RegSetValueExW(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&pub), sizeof pub);
      }
      RegCloseKey(key);
    }
  }
  return devmode::kPublicSize;
}

// ---- the printer's UUID and its keys ------------------------------------------------------------------

std::u16string GPrinterEnvironment::GetPrinterUuid() {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr) return {};
  std::u16string uuid = os->GetPrinterDataString(this, u"PrinterUUID", u"");
  // The UUID becomes part of a registry path: nothing else may.
  return IsUuidText(uuid) != 0 ? uuid : std::u16string();
}

std::u16string GPrinterEnvironment::GetLocalJobStorageKey() {
  const std::u16string uuid = GetPrinterUuid();
  return uuid.empty() ? std::u16string() : kVendorKey + uuid + u"\\LocalJobStorageData";
}

int GPrinterEnvironment::SetLocalJobStorage(DWORD value) {
  GOSFactory* os = GetOSFactory();
  const std::u16string key = GetLocalJobStorageKey();
  return os != nullptr && !key.empty() ? os->SetUserDword(key, u"LocalJobStorage", value) : 0;
}

namespace {
// A store in the current user's registry under the vendor's key; the caller passes a checked UUID in the
// tail, so nothing outside the vendor's key is named.
std::u16string UserStoreName(const std::u16string& tail) {
  const auto root = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(HKEY_CURRENT_USER)));
  return u"???\\" + NarrowToWide(std::to_string(root)) + u"\\" + kVendorKey + tail;
}
}  // namespace

std::u16string GPrinterEnvironment::GetLocalWatermarkPoolName() {
  const std::u16string uuid = GetPrinterUuid();
  if (uuid.empty()) return {};
  return UserStoreName(uuid + u"\\LocalWatermarkPoolData\\LocalWatermarkPool");
}

std::u16string GPrinterEnvironment::GetLocalQuickSetPoolName() {
  const std::u16string uuid = GetPrinterUuid();
  if (uuid.empty()) return {};
  return UserStoreName(u"QXMonolithicPrinters\\" + uuid + u"\\QuicksetPoolData\\QuicksetPool");
}

// ---- numbered stores ----------------------------------------------------------------------------------

GCountedPtr GPrinterEnvironment::LoadNumberedStore(int32_t id) {
  GOSFactory* os = GetOSFactory();
  GCountedPtr store = os != nullptr ? os->LoadWholeObject(this, GDataStoreProxy::NumberedName(id)) : GCountedPtr();
  // A store that reads as another kind of object, or under another id (a bit of its head changed), is
  // not the store: damaged, never one to take.
  if (store && (store.As<GAttributeComposite>() == nullptr || store->GetId() != id)) {
    DRV_TRACE("store %d refused: it reads as object %d", static_cast<int>(id), static_cast<int>(store->GetId()));
    return GCountedPtr();
  }
  return store;
}

std::u16string GPrinterEnvironment::KeepUnreadStore(int32_t id, bool* kept, std::vector<std::u16string>* letGo) {
  *kept = true;
  GOSFactory* os = GetOSFactory();
  const std::u16string name = GDataStoreProxy::NumberedName(id);
  uint32_t length = 0;
  if (os == nullptr || os->ReadChunkedBlob(this, name, nullptr, 0, &length) == 0 || LoadNumberedStore(id))
    return {};
  GOSFactory::StoreSalvage read;
  StoredBytes(this, name, &read);
  SetLastError(ERROR_SUCCESS);
  std::u16string copy = os->SetAsideStore(this, name, read.bytes, letGo);
  *kept = !copy.empty();
  return copy;
}

MendedStore GPrinterEnvironment::MendNumberedStore(int32_t id, GCountedPtr made) {
  MendedStore mended;
  mended.store = made;
  GOSFactory* os = GetOSFactory();
  if (os == nullptr || !made) return mended;
  const std::u16string name = GDataStoreProxy::NumberedName(id);
  // Read again, kept aside and written under the lock: another process may have mended or written the
  // store since the caller found it wanting.
  GStoreTransaction transaction(os);
  const DWORD refused = transaction.Begun() ? ERROR_SUCCESS : GetLastError();
  if (GCountedPtr stored = LoadNumberedStore(id)) {
    mended.store = stored;
    return mended;
  }
  uint32_t length = 0;
  mended.damaged = os->ReadChunkedBlob(this, name, nullptr, 0, &length) != 0;
  GOSFactory::StoreSalvage read;
  if (mended.damaged) StoredBytes(this, name, &read);
  mended.countLost = read.countLost;
  mended.chunksLost = read.chunksLost;
  const std::vector<uint8_t>& bytes = read.bytes;
  if (refused != ERROR_SUCCESS) {
    mended.cause = refused;
    return mended;
  }
  if (mended.damaged) {
    bool kept = false;
    mended.keptAs = KeepUnreadStore(id, &kept, &mended.letGo);
    if (!kept) {
      mended.cause = GetLastError();
      return mended;
    }
    // Chunks that stand without their count and read whole as the store are the store as it was.
    if (mended.chunksLost == 0 && !bytes.empty()) {
      GCountedPtr whole = os->WholeObjectOf(this, name, bytes);
      if (whole && whole.As<GAttributeComposite>() != nullptr && whole->GetId() == id) {
        mended.store = whole;
        mended.recovered = true;
      }
    }
  }
  SetLastError(ERROR_SUCCESS);
  mended.written = SaveNumberedStore(mended.store.Get()) != 0 && transaction.Commit() != 0;
  if (!mended.written) {
    // Nothing of the transaction is kept: the copy neither.
    mended.cause = GetLastError();
    mended.keptAs.clear();
    mended.letGo.clear();
  }
  return mended;
}

int GPrinterEnvironment::SaveNumberedStore(const GObject* composite) {
  if (composite == nullptr) return 0;
  return SaveNamedStore(GDataStoreProxy::NumberedName(composite->GetId()), composite);
}

// ---- DEVMODE load and settings commit -----------------------------------------------------------------

int GPrinterEnvironment::LoadDevMode(std::span<const uint8_t> devMode) {
  const bool given = !devMode.empty();
  if (devMode_ != nullptr) {
    if (given) {
      if (devMode_->Equals(devMode) != 0) return 1;
      defaultsLoaded_ = 0;
    } else if (defaultsLoaded_ != 0) {
      ResetDevMode(GetPrinterHandle());
      changeMask_ |= 2;
      return 1;
    } else {
      defaultsLoaded_ = 1;
    }
  }
  changeMask_ = -1;
  DropDevMode();
  ResetDevMode(GetPrinterHandle());
  if (devMode_->IsFromPrinter() != 0) {
    // Installed options that do not read are made anew and written back at once, so that every part of
    // the driver answers the same set.
    GCountedPtr physical = LoadNumberedStore(attrid::kPhysicalSettings);
    if (!physical) {
      std::unique_ptr<GAttributeComposite> defaults(BuildPrinterSettings());
      physical = MakeStore(attrid::kPhysicalSettings, defaults.get());
    }
    ApplyExtensionMaps(physical.Get());
    devMode_->FixCollate();
  } else if (std::unique_ptr<GAttributeComposite> fresh(BuildPrinterSettings()); fresh != nullptr) {
    // No DEVMODE of the printer's own (none stored, or one whose settings do not read whole): it is made
    // from the model's defaults with the printer-wide stores as they read. Only the DEVMODE is new; a
    // store the printer lacks, or that does not read, is made as the printer's set-up makes it.
    for (int32_t id : {attrid::kPrinterWideData, attrid::kSharedUIData, attrid::kPhysicalSettings}) {
      GCountedPtr store = LoadNumberedStore(id);
      if (!store) store = MakeStore(id, fresh.get());
      if (GObject* old = DirectChild(fresh.get(), id)) DropObject(fresh->RemoveChild(old));
      fresh->AddChild(store.Detach());
    }
    CommitSettings(fresh.get(), 0);
    // A stored DEVMODE of another form keeps its public fields over the settings made.
    if (!devMode_->StoredOtherForm().empty()) devMode_->Merge(devMode_->StoredOtherForm());
    // A damaged stored DEVMODE is replaced by the one made; a printer without one (being set up) gets
    // its DEVMODE from its set-up.
    if (devMode_->IsStoredDamaged() != 0) StoreDefaultDevMode();
  }
  int result = 1;
  // A DEVMODE that cannot be used is reported; the loaded settings stay the printer's.
  if (given) result = devMode_->Merge(devMode);
  if (TakesAppFlagsFromDevMode() != 0) SetAppFlags(static_cast<int>(devMode_->GetAppFlagsWord()));
  if (GOSFactory* os = GetOSFactory()) os->SetTimeZoneBias(devMode_->GetTimeZoneBias());
  if (devMode_->IsFromPrinter() != 0 && given) emf_ = devMode_->IsEMFDatatype();
  return result;
}

void GPrinterEnvironment::ResetDevMode(HANDLE printer) {
  devMode_ = std::make_unique<GDevModeNT>(this, printer);
  defaultAsRead_.Reset();
  if (printer != nullptr && devMode_->IsFromPrinter() != 0 && devMode_->GetSettings() != nullptr)
    defaultAsRead_ = GCountedPtr(DevModePart(devMode_->GetSettings()));
}

void GPrinterEnvironment::DropDevMode() {
  devMode_.reset();
  defaultAsRead_.Reset();
}

int GPrinterEnvironment::SwapDevMode(GPrinterEnvironment& other) {
  devMode_.swap(other.devMode_);
  std::swap(defaultAsRead_, other.defaultAsRead_);
  int ok = 1;
  if (devMode_ != nullptr && devMode_->Attach(this) == 0) ok = 0;
  if (other.devMode_ != nullptr && other.devMode_->Attach(&other) == 0) ok = 0;
  return ok;
}

int GPrinterEnvironment::CommitSettings(GAttributeComposite* settings, int save) {
  if (settings == nullptr) return 0;
  KeepOnlyOwnTargetSize(this, DirectChild(settings, attrid::kCustomSizes), settings);
  ApplyExtensionMaps(settings);
  // Detached parts are held here until they go back.
  GCountedPtr uiState;
  if (DirectChild(settings, attrid::kUIState) != nullptr) uiState = GCountedPtr(settings->RemoveById(attrid::kUIState));
  std::pair<int32_t, GCountedPtr> parts[] = {
      {attrid::kPrinterWideData, {}}, {attrid::kSharedUIData, {}}, {attrid::kPhysicalSettings, {}}};
  for (auto& [id, part] : parts) {
    if (DirectChild(settings, id) != nullptr) part = GCountedPtr(settings->RemoveById(id));
    if (!part) part = GCountedPtr(new GState(id));
  }
  // The cause of the first write that failed (a full or read-only disk), taken when it fails: the calls
  // after it (size probes that answer ERROR_INSUFFICIENT_BUFFER among them) overwrite the last error.
  DWORD cause = ERROR_SUCCESS;
  const auto keepCause = [&cause](bool ok) {
    if (!ok && cause == ERROR_SUCCESS) cause = GetLastError();
    return ok ? 1 : 0;
  };
  int saved = 1;
  // Everything the commit writes is one transaction: a run killed or a disk that fails on the way leaves
  // every store as it was.
  GStoreTransaction transaction(save == 1 ? GetOSFactory() : nullptr);
  // Each store gets the changes these settings made to it since this context read it, applied to the
  // store as it stands now under the transaction's lock: another process's change since (a value, a
  // watermark) stays, and where both changed the same part this commit's wins. A store the settings left
  // as they read it is not written.
  GCountedPtr mergedPhysical;
  const auto commitPart = [this, &mergedPhysical](GObject* part) {
    const auto read = storesAsRead_.find(part->GetId());
    const GObject* base = read != storesAsRead_.end() ? read->second.Get() : nullptr;
    if (base != nullptr && base->Equals(part)) return 1;
    const GCountedPtr current = ReadStoreAsHeld(part->GetId());
    // Shared data (the user's watermarks) that is there and cannot be read is not written over.
    if (!current && part->GetId() == attrid::kSharedUIData &&
        liststore::IsStoreUnreadable(this, GDataStoreProxy::NumberedName(part->GetId()))) {
      SetLastError(ERROR_CANTREAD);
      return 0;
    }
    // A store that is there and did not read as what it is keeps its bytes beside it before anything is
    // written over them; bytes that cannot be kept are not written over.
    if (bool kept = true; !current && (KeepUnreadStore(part->GetId(), &kept), !kept)) return 0;
    const GCountedPtr merged(storemerge::Merge(base, part, current.Get()));
    if (!merged) return 0;
    if (part->GetId() == attrid::kPhysicalSettings) mergedPhysical = merged;
    if (current && current->Equals(merged.Get())) return 1;
    return SaveNumberedStore(merged.Get());
  };
  if (save == 1) {
    saved &= keepCause(transaction.Begun() || GetOSFactory() == nullptr);
    saved &= keepCause(commitPart(parts[0].second.Get()) != 0);
    // A watermark made since the stores were read as a copy of another gets an identity of its own.
    storemerge::IdentifyEntries(parts[1].second.Get(), storemerge::Entries::kSinceRead);
    if (IsLocalWatermarksEnabled() != 0) SaveLocalWatermarks(parts[1].second.Get());
    saved &= keepCause(commitPart(parts[1].second.Get()) != 0);
    saved &= keepCause(commitPart(parts[2].second.Get()) != 0);
    if (saved != 0) saved &= keepCause(transaction.Commit() != 0);
    if (saved != 0) {
      for (auto& [id, part] : parts) storesAsRead_[id] = GCountedPtr(part->DeepCopy());
      // The model answers the installed options as they are stored now, another process's changes among
      // them.
      if (mergedPhysical && !mergedPhysical->Equals(parts[2].second.Get())) ApplyExtensionMaps(mergedPhysical.Get());
    }
  }
  settings->RecurseChildren();
  int stored = 0;
  if (devMode_ == nullptr) devMode_ = std::make_unique<GDevModeNT>(this, nullptr);
  stored = devMode_->Store(settings);
  keepCause(stored == 1);
  if (uiState) settings->AddChild(uiState.Detach());
  for (auto& [id, part] : parts) settings->AddChild(part.Detach());
  if (saved != 0 && stored == 1) return 1;
  // The caller learns why from the last error.
  if (cause != ERROR_SUCCESS) SetLastError(cause);
  return 0;
}

// ---- printer and job settings -------------------------------------------------------------------------

void GPrinterEnvironment::ApplyBaseSettings(GObject* configuration, GAttributeComposite* result) {
  GOSFactory* os = GetOSFactory();
  const std::u16string base = os != nullptr ? os->GetPrinterDataString(this, u"Base", u"<none>") : u"<none>";
  if (base != u"<none>") {
    LookupAlias(base, result);
    return;
  }
  auto* fromModel = FindKind<GValueAttribute>(configuration, attrid::kVariantFromModelName);
  if (fromModel == nullptr || fromModel->GetValue() != 1) return;
  std::u16string lowered = GetModelName();
  for (char16_t& c : lowered) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  for (std::u16string_view word : {std::u16string_view(u"series"), std::u16string_view(u"pcl")}) {
    const size_t at = lowered.find(word);
    if (at == std::u16string::npos) continue;
    // The name ends before the character in front of the word (the space that parts them).
    LookupAlias(std::u16string_view(GetModelName()).substr(0, at > 0 ? at - 1 : 0), result);
    return;
  }
}

GAttributeComposite* GPrinterEnvironment::BuildPrinterSettings() {
  GObject* node = GetPrinterSubtree();
  GObject* configuration = GetPrinterSettings();
  GState* defaults = nullptr;
  if (auto* peripheral = dynamic_cast<MChainNodeSettings*>(node)) {
    if (configuration == nullptr) configuration = peripheral->GetConfiguration();
    defaults = peripheral->GetDefaultState();
  } else {
    defaults = FindKind<GState>(node, attrid::kNodeState);
  }
  GObject* base = DirectChild(configuration, attrid::kJobSettingsTemplate);
  if (base == nullptr)
    base = configuration != nullptr ? configuration->FindById(attrid::kJobSettingsTemplate) : nullptr;
  if (base == nullptr || base->AsComposite() == nullptr) return nullptr;
  std::unique_ptr<GObject> copy(base->DeepCopy());
  auto* result = dynamic_cast<GAttributeComposite*>(copy.get());
  if (result == nullptr) return nullptr;
  copy.release();
  result->SetId(attrid::kJobSettings);
  if (GObject* document = DirectChild(defaults, attrid::kDocumentState)) {
    std::unique_ptr<GObject> doc(document->DeepCopy());
    if (GObject* media = doc->RemoveById(attrid::kMedia)) DropObject(media);
    doc->AddChild(new GValueAttribute(GetDefaultPaperId(), attrid::kPaper));
    doc->SetId(attrid::kPrinting);
    result->AddChild(doc.release());
  }
  if (GObject* page = DirectChild(defaults, attrid::kPageState)) {
    GObject* pageCopy = page->DeepCopy();
    pageCopy->SetId(attrid::kPrintingPage);
    result->AddChild(pageCopy);
  }
  ApplyBaseSettings(configuration, result);
  ApplyStoredDeviceOptions(result);
  RefreshCustomSizes(result);
  return result;
}

void GPrinterEnvironment::MergeLocalWatermarks(GObject* shared) {
  GObject* list = shared != nullptr ? shared->FindById(attrid::kWatermarkList) : nullptr;
  if (list == nullptr) return;
  for (GObject* watermark : Children(list)) {
    if (watermark->FindById(attrid::kWatermarkOrigin) == nullptr) {
      watermark->AddChild(new GValueAttribute(1, attrid::kWatermarkOrigin));
    }
  }
  GOSFactory* os = GetOSFactory();
  const std::u16string pool = GetLocalWatermarkPoolName();
  if (os == nullptr || pool.empty()) return;
  GCountedPtr local = os->LoadObject(this, pool, 0);
  for (GObject* entry : Children(local.Get())) {
    auto* name = FindKind<GStringAttribute>(entry, attrid::kWatermarkEntryName);
    if (name == nullptr) continue;
    for (GObject* held : Children(list)) {
      auto* heldName = FindKind<GStringAttribute>(held, attrid::kWatermarkEntryName);
      if (heldName != nullptr && heldName->GetString() == name->GetString()) {
        if (GObject* removed = list->RemoveChild(held)) DropObject(removed);
        break;
      }
    }
    GObject* copy = entry->DeepCopy();
    if (auto* origin = FindKind<GValueAttribute>(copy, attrid::kWatermarkOrigin)) {
      origin->SetValue(2);
    } else {
      copy->AddChild(new GValueAttribute(2, attrid::kWatermarkOrigin));
    }
    list->AddChild(copy);
  }
}

namespace {

// The code page of a library's first translation; 0 when it has none.
uint16_t LibraryCodePage(const std::u16string& path) {
  if (path.empty()) return 0;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return 0;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoW(path.c_str(), handle, size, block.data())) return 0;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) || value == nullptr ||
      length < sizeof(DWORD)) {
    return 0;
  }
  DWORD translation = 0;
  std::memcpy(&translation, value, sizeof translation);
  return static_cast<uint16_t>(translation >> 16);
}

// String `id` of a module, at most 255 characters; empty without the module or the string.
std::u16string ModuleString(HMODULE module, uint32_t id) {
  if (module == nullptr) return {};
  char16_t buffer[256] = {};
  const int length = LoadStringW(module, id, buffer, 256);
  return length > 0 ? std::u16string(buffer, static_cast<size_t>(length)) : std::u16string();
}

}  // namespace

void GPrinterEnvironment::AddDefaultWatermarks(GObject* list, GObject* settings) {
  if (list == nullptr || list->GetCount() != 0) return;
  const std::u16string resourcePath = GetResourcePath();
  HMODULE library = resourcePath.empty() ? nullptr : LoadLibraryW(resourcePath.c_str());
  const uint16_t codePage = library != nullptr ? LibraryCodePage(resourcePath) : 0;
  GOSFactory* os = GetOSFactory();
  const int32_t category = os != nullptr ? os->GetOSVersion().GetPlatformCategory() : 0;
  auto* colorSetting = FindKind<GValueAttribute>(settings, attrid::kInitialWatermarkColor);
  const int16_t color = colorSetting != nullptr ? colorSetting->GetValue() : wmrecord::kDefaultColor;
  wmrecord::AddBuiltInRecords(list, wmrecord::BuiltInFont(codePage, category), color,
                              [library](uint32_t id) { return ModuleString(library, id); });
  if (library != nullptr) FreeLibrary(library);
}

namespace {
// The user's own watermarks (origin 2) of a watermark list, as the local pool holds them.
GAttributeComposite* LocalRecords(GObject* list) {
  auto* local = new GAttributeComposite(attrid::kWatermarkList);
  for (GObject* watermark : Children(list)) {
    if (ReadOr(watermark, attrid::kWatermarkOrigin, 0) == 2) local->AddChild(watermark->DeepCopy());
  }
  return local;
}
}  // namespace

int GPrinterEnvironment::SaveLocalWatermarks(GObject* shared) {
  GOSFactory* os = GetOSFactory();
  const std::u16string pool = GetLocalWatermarkPoolName();
  GObject* list = shared != nullptr ? shared->FindById(attrid::kWatermarkList) : nullptr;
  if (os == nullptr || pool.empty() || list == nullptr) return 0;
  const GCountedPtr local(LocalRecords(list));
  // As with the printer's stores: the user's watermarks that this context changed since it read them go
  // into the pool as it stands now; a pool left as it was read is not written.
  const auto read = storesAsRead_.find(attrid::kSharedUIData);
  GCountedPtr base;
  if (read != storesAsRead_.end() && read->second)
    base = GCountedPtr(LocalRecords(read->second->FindById(attrid::kWatermarkList)));
  if (base && base->Equals(local.Get())) return 1;
  GCountedPtr current = os->LoadObject(this, pool, 0);
  if (current) {
    storemerge::IdentifyEntries(current.Get(), storemerge::Entries::kAsRead);
    // The pool's entries are the user's own, as the list marks them when it takes them in.
    for (GObject* entry : Children(current.Get())) {
      if (auto* origin = FindKind<GValueAttribute>(entry, attrid::kWatermarkOrigin)) {
        origin->SetValue(2);
      } else {
        entry->AddChild(new GValueAttribute(2, attrid::kWatermarkOrigin));
      }
    }
  }
  const GCountedPtr merged(storemerge::Merge(base.Get(), local.Get(), current.Get()));
  return merged ? os->SaveObject(this, pool, merged.Get()) : 0;
}

GCountedPtr GPrinterEnvironment::ReadStoreAsHeld(int32_t id) {
  GCountedPtr store = LoadNumberedStore(id);
  if (store && id == attrid::kSharedUIData && IsLocalWatermarksEnabled() != 0) MergeLocalWatermarks(store.Get());
  if (store && id == attrid::kSharedUIData) storemerge::IdentifyEntries(store.Get(), storemerge::Entries::kAsRead);
  return store;
}

GCountedPtr GPrinterEnvironment::BuildStore(int32_t id, GAttributeComposite* defaults) {
  GObject* made = defaults != nullptr ? DirectChild(defaults, id) : nullptr;
  GCountedPtr store = made != nullptr ? GCountedPtr(made->DeepCopy()) : GCountedPtr(new GState(id));
  if (id == attrid::kSharedUIData) AddDefaultWatermarks(store->FindById(attrid::kWatermarkList), defaults);
  return store;
}

GCountedPtr GPrinterEnvironment::MakeStore(int32_t id, GAttributeComposite* defaults) {
  GCountedPtr store = BuildStore(id, defaults);
  // Shared data (the user's watermarks) that is stored and does not read keeps its bytes beside it and
  // the user's watermarks that still read; one that cannot be read is not written over.
  if (id == attrid::kSharedUIData) return liststore::MendWatermarkList(this, store).store;
  // Another store that is stored and does not read keeps its bytes beside it likewise.
  return MendNumberedStore(id, store).store;
}

int GPrinterEnvironment::StoreDefaultDevMode() {
  HANDLE printer = GetPrinterHandle();
  if (devMode_ == nullptr || printer == nullptr) return 0;
  // The default DEVMODE is read and written in one transaction: the settings this context changed since
  // it read the default go into the default as it stands now, so that another process's change since
  // stays; where both changed a setting, this one's wins.
  GOSFactory* os = GetOSFactory();
  GStoreTransaction transaction(os);
  if (os != nullptr && !transaction.Begun()) return 0;
  GAttributeComposite* held = devMode_->GetSettings();
  if (defaultAsRead_ && held != nullptr) {
    GDevModeNT stored(this, printer);
    const GCountedPtr current(stored.IsFromPrinter() != 0 && stored.GetSettings() != nullptr
                                  ? DevModePart(stored.GetSettings())
                                  : nullptr);
    if (current && !current->Equals(defaultAsRead_.Get())) {
      const GCountedPtr mine(DevModePart(held));
      const GCountedPtr merged(storemerge::Merge(defaultAsRead_.Get(), mine.Get(), current.Get()));
      if (auto* tree = merged.As<GAttributeComposite>(); tree != nullptr && !tree->Equals(mine.Get())) {
        // The held settings keep their printer-wide parts.
        for (int32_t id : {attrid::kPrinterWideData, attrid::kSharedUIData, attrid::kPhysicalSettings}) {
          if (GObject* part = DirectChild(held, id)) tree->AddChild(part->DeepCopy());
        }
        if (devMode_->Store(tree) != 1) return 0;
      }
    }
  }
  std::vector<uint64_t> storage = ReadPrinterInfo2(printer);
  if (storage.empty()) return 0;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(storage.data());
  GDevModeRecord record = devMode_->GetDevMode();
  info->pDevMode = &record.pub;
  info->pSecurityDescriptor = nullptr;
  SetLastError(ERROR_SUCCESS);
  if (!SetPrinterW(printer, 2, reinterpret_cast<BYTE*>(info), 0) || transaction.Commit() == 0) return 0;
  if (devMode_->GetSettings() != nullptr) defaultAsRead_ = GCountedPtr(DevModePart(devMode_->GetSettings()));
  return 1;
}

GAttributeComposite* GPrinterEnvironment::CreateJobSettings() {
  GAttributeComposite* held = devMode_ != nullptr ? devMode_->GetSettings() : nullptr;
  changeMask_ &= ~1;
  if (held == nullptr) {
    if (GCountedPtr physical = LoadNumberedStore(attrid::kPhysicalSettings)) ApplyExtensionMaps(physical.Get());
    return BuildPrinterSettings();
  }
  std::unique_ptr<GAttributeComposite> copy(dynamic_cast<GAttributeComposite*>(held->DeepCopy()));
  if (copy == nullptr) return BuildPrinterSettings();
  // A printer-wide store the printer lacks (a printer the driver did not install) or that does not read
  // (damaged printer data) is made as the printer's set-up makes it (MakeStore); the job's own settings
  // stay as its DEVMODE gives them.
  GCountedPtr physical = LoadNumberedStore(attrid::kPhysicalSettings);
  GCountedPtr shared = LoadNumberedStore(attrid::kSharedUIData);
  GCountedPtr wide = LoadNumberedStore(attrid::kPrinterWideData);
  if (!physical || !shared || !wide) {
    std::unique_ptr<GAttributeComposite> defaults(BuildPrinterSettings());
    const std::pair<GCountedPtr*, int32_t> stores[] = {
        {&physical, attrid::kPhysicalSettings}, {&shared, attrid::kSharedUIData}, {&wide, attrid::kPrinterWideData}};
    for (const auto& [store, id] : stores) {
      if (!*store) *store = MakeStore(id, defaults.get());
    }
  }
  ApplyExtensionMaps(physical.Get());
  for (int32_t id : {attrid::kPhysicalSettings, attrid::kSharedUIData, attrid::kPrinterWideData}) {
    if (GObject* old = copy->RemoveById(id)) DropObject(old);
  }
  // The settings hold the shared data as ReadStoreAsHeld makes it.
  if (IsLocalWatermarksEnabled() != 0) MergeLocalWatermarks(shared.Get());
  // Watermarks stored without an identity are given theirs, so that they keep it through their changes.
  storemerge::IdentifyEntries(shared.Get(), storemerge::Entries::kAsRead);
  for (GCountedPtr* store : {&physical, &shared, &wide})
    storesAsRead_[(*store)->GetId()] = GCountedPtr((*store)->DeepCopy());
  copy->AddChild(physical.Detach());
  copy->AddChild(shared.Detach());
  copy->AddChild(wide.Detach());
  RefreshCustomSizes(copy.get());
  return copy.release();
}

GAttributeComposite* GPrinterEnvironment::GetDevModeSettings() {
  return devMode_ != nullptr ? devMode_->GetSettings() : nullptr;
}

void GPrinterEnvironment::ApplyStoredDeviceOptions(GAttributeComposite* settings) {
  GObject* physical = settings != nullptr ? settings->FindById(attrid::kPhysicalSettings) : nullptr;
  GObject* printer = GetPrinterSettings();
  GOSFactory* os = GetOSFactory();
  if (physical == nullptr || printer == nullptr || os == nullptr) return;
  for (GObject* child : Children(printer->FindById(attrid::kDeviceOptions))) {
    // An entry pairs an attribute id (a value attribute) with the name of a printer-data value (a
    // string): as an association, or as a composite of the two.
    GValueAttribute* key = nullptr;
    GStringAttribute* valueName = nullptr;
    if (auto* a = dynamic_cast<MPersistentAssociation*>(child)) {
      key = dynamic_cast<GValueAttribute*>(a->GetKey());
      valueName = dynamic_cast<GStringAttribute*>(a->GetValue());
    } else {
      for (GObject* part : Children(child)) {
        if (key == nullptr) key = dynamic_cast<GValueAttribute*>(part);
        if (valueName == nullptr) valueName = dynamic_cast<GStringAttribute*>(part);
      }
    }
    if (key == nullptr || valueName == nullptr) continue;
    GObject* target = physical->FindById(key->GetValue());
    const std::u16string name = NarrowToWide(valueName->GetString());
    if (auto* value = dynamic_cast<GValueAttribute*>(target)) {
      const DWORD data = os->GetPrinterDataDword(this, name, 0xFFFFFFFFu);
      if (data != 0xFFFFFFFFu) value->SetValue(static_cast<int16_t>(data));
    } else if (auto* text = dynamic_cast<GStringAttribute*>(target)) {
      const std::u16string data = os->GetPrinterDataString(this, name, u"<none>");
      if (data != u"<none>") text->SetString(WideToNarrow(data));
    } else if (auto* range = dynamic_cast<GRangeAttribute*>(target)) {
      const DWORD data = os->GetPrinterDataDword(this, name, 0xFFFFFFFFu);
      const auto v = static_cast<int32_t>(data);
      if (data != 0xFFFFFFFFu && v >= range->GetMin() && v <= range->GetMax()) range->SetValue(static_cast<int16_t>(v));
    }
  }
  if (auto* flag = FindKind<GValueAttribute>(printer, attrid::kDoubleByteCodePage)) {
    const UINT cp = GetOEMCP();
    flag->SetValue(cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361 ? 1 : 0);
  }
}

// ---- spooler forms ------------------------------------------------------------------------------------

std::vector<GSpoolerForm> GPrinterEnvironment::GetFormList() {
  std::vector<GSpoolerForm> forms;
  HANDLE printer = GetPrinterHandle();
  if (printer == nullptr) return forms;
  DWORD needed = 0;
  DWORD count = 0;
  EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
  if (needed == 0) return forms;
  std::vector<uint64_t> storage((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  auto* bytes = reinterpret_cast<BYTE*>(storage.data());
  if (!EnumFormsW(printer, 1, bytes, needed, &needed, &count)) return forms;
  if (count > needed / sizeof(FORM_INFO_1W)) return forms;
  const auto* records = reinterpret_cast<const FORM_INFO_1W*>(bytes);
  forms.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    GSpoolerForm form;
    form.flags = records[i].Flags;
    if (records[i].pName != nullptr) form.name = reinterpret_cast<const char16_t*>(records[i].pName);
    form.width = records[i].Size.cx;
    form.height = records[i].Size.cy;
    forms.push_back(std::move(form));
  }
  return forms;
}

std::optional<GSpoolerForm> GPrinterEnvironment::GetSpoolerForm(const std::u16string& name) {
  HANDLE printer = GetPrinterHandle();
  if (printer == nullptr || name.empty()) return std::nullopt;
  std::u16string formName = name;
  DWORD needed = 0;
  GetFormW(printer, reinterpret_cast<LPWSTR>(formName.data()), 1, nullptr, 0, &needed);
  if (needed < sizeof(FORM_INFO_1W)) return std::nullopt;
  std::vector<uint64_t> storage((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  auto* bytes = reinterpret_cast<BYTE*>(storage.data());
  if (!GetFormW(printer, reinterpret_cast<LPWSTR>(formName.data()), 1, bytes, needed, &needed)) return std::nullopt;
  const auto* record = reinterpret_cast<const FORM_INFO_1W*>(bytes);
  GSpoolerForm form;
  form.flags = record->Flags;
  if (record->pName != nullptr) form.name = reinterpret_cast<const char16_t*>(record->pName);
  form.width = record->Size.cx;
  form.height = record->Size.cy;
  return form;
}

int GPrinterEnvironment::FitsCustomLimits(const GSpoolerForm& form, int16_t xRes, int16_t yRes, int16_t orientation,
                                          int check) {
  if (check == 0) return 1;
  return CompareToCustomLimits(form, xRes, yRes, orientation) == FormFit::kFits ? 1 : 0;
}

GPrinterEnvironment::FormFit GPrinterEnvironment::CompareToCustomLimits(const GSpoolerForm& form, int16_t xRes,
                                                                        int16_t yRes, int16_t orientation) {
  int32_t minW = 0;
  int32_t minH = 0;
  int32_t maxW = 0;
  int32_t maxH = 0;
  if (xRes <= 0 || yRes <= 0 || GetCustomLimits(orientation, xRes, yRes, &minW, &minH, &maxW, &maxH) == 0) {
    return FormFit::kFits;
  }
  const auto toMicrometres = [](int32_t dots, int16_t res) { return static_cast<int32_t>(int64_t{dots} * 25400 / res); };
  int32_t loW = toMicrometres(minW, xRes);
  int32_t loH = toMicrometres(minH, yRes);
  int32_t hiW = toMicrometres(maxW, xRes);
  int32_t hiH = toMicrometres(maxH, yRes);
  // A sheet can be fed either way round: its shorter side is held against the shorter side of the
  // limits and its longer side against the longer, whatever the orientation of the job.
  const int32_t formShort = std::min(form.width, form.height);
  const int32_t formLong = std::max(form.width, form.height);
  if (formShort < std::min(loW, loH) || formLong < std::max(loW, loH)) return FormFit::kSmaller;
  if (formShort > std::min(hiW, hiH) || formLong > std::max(hiW, hiH)) return FormFit::kLarger;
  return FormFit::kFits;
}

int GPrinterEnvironment::IsFormOffered(const GSpoolerForm& form, int16_t position, int16_t orientation, int16_t xRes,
                                       int16_t yRes, bool scaleFromLarge) {
  if (form.width <= 0 || form.height <= 0) return 0;
  // A built-in form prints on the model's media of its code; without one the job would take the default
  // paper instead.
  if (form.IsBuiltIn() && GDriverContext::MapPaperToForm(position, nullptr) == 0) return 0;
  const FormFit fit = CompareToCustomLimits(form, xRes, yRes, orientation);
  return fit == FormFit::kFits || (fit == FormFit::kLarger && scaleFromLarge) ? 1 : 0;
}

int GPrinterEnvironment::IsPaperOffered(int16_t orientation, int16_t xRes, int16_t yRes, int16_t paperCode,
                                        bool scaleFromLarge) {
  if (paperCode == prnenv::kCustomPaperCode) {
    int32_t minW = 0, minH = 0, maxW = 0, maxH = 0;
    return xRes > 0 && yRes > 0 && GetCustomLimits(0, xRes, yRes, &minW, &minH, &maxW, &maxH) != 0 ? 1 : 0;
  }
  std::vector<GSpoolerForm> forms = GetFormList();
  if (paperCode < 1 || static_cast<size_t>(paperCode) > forms.size()) return 0;
  return IsFormOffered(forms[static_cast<size_t>(paperCode) - 1], paperCode, orientation, xRes, yRes, scaleFromLarge);
}

int GPrinterEnvironment::MapPaperToForm(int16_t paperCode, int16_t* mediaId) {
  if (paperCode == prnenv::kCustomPaperCode) {
    if (mediaId != nullptr) *mediaId = mediaid::kFirstCustom;
    return 1;
  }
  if (paperCode < 1) return 0;
  std::vector<GSpoolerForm> forms = GetFormList();
  if (static_cast<size_t>(paperCode) > forms.size()) return 0;
  if (forms[static_cast<size_t>(paperCode) - 1].IsBuiltIn()) return GDriverContext::MapPaperToForm(paperCode, mediaId);
  if (mediaId != nullptr) *mediaId = static_cast<int16_t>(0x3FFF + paperCode);
  return 1;
}

int GPrinterEnvironment::MapFormToPaper(int16_t mediaId, int16_t* paperCode) {
  if (mediaId == mediaid::kFirstCustom) {
    if (paperCode != nullptr) *paperCode = prnenv::kCustomPaperCode;
    return 1;
  }
  if (static_cast<uint16_t>(mediaId) > static_cast<uint16_t>(mediaid::kFirstCustom)) {
    if (paperCode != nullptr) *paperCode = static_cast<int16_t>(static_cast<uint16_t>(mediaId) - 0x3FFF);
    return 1;
  }
  int16_t code = 0;
  if (GDriverContext::MapFormToPaper(mediaId, &code) != 0 && code != 0) {
    if (paperCode != nullptr) *paperCode = code;
    return 1;
  }
  // A user form of the media's size stands for it: the media is taken unrotated, at its own resolution.
  GMediaPool* pool = GetMediaSizes();
  GMedia* media = nullptr;
  for (GObject* choice : Children(pool)) {
    auto* candidate = dynamic_cast<GMedia*>(choice);
    if (candidate != nullptr && candidate->GetId() == mediaId && candidate->GetRotation() == 0) {
      media = candidate;
      break;
    }
  }
  if (media == nullptr) return 0;
  const int32_t width = DotsToMicrometres(media->GetSize().width, media->GetXResolution());
  const int32_t height = DotsToMicrometres(media->GetSize().height, media->GetYResolution());
  std::vector<GSpoolerForm> forms = GetFormList();
  for (size_t i = 0; i < forms.size(); ++i) {
    if (forms[i].IsBuiltIn() || !Near(forms[i].width, width) || !Near(forms[i].height, height)) continue;
    if (paperCode != nullptr) *paperCode = static_cast<int16_t>(i + 1);
    return 1;
  }
  return 0;
}

int GPrinterEnvironment::IsFormPrintable(int16_t orientation, int16_t xRes, int16_t yRes, int check, int16_t position) {
  std::vector<GSpoolerForm> forms = GetFormList();
  if (position < 1 || static_cast<size_t>(position) > forms.size()) return 0;
  return FitsCustomLimits(forms[static_cast<size_t>(position) - 1], xRes, yRes, orientation, check);
}

int GPrinterEnvironment::EnumFormsImpl(FormCallback callback, void* user, int check, GObject* settings,
                                       bool trayFilter) {
  GObject* resolution = settings != nullptr ? settings->FindById(attrid::kResolution) : nullptr;
  const int16_t xRes = ReadOr(resolution, attrid::kResolutionX, 0);
  const int16_t yRes = ReadOr(resolution, attrid::kResolutionY, 0);
  const int16_t orientation = ReadOr(settings, attrid::kOrientation, 0);
  // With assignments in the form-to-tray database only the forms assigned to a tray are offered.
  GObject* physical = settings != nullptr ? settings->FindById(attrid::kPhysicalSettings) : nullptr;
  GObject* database = physical != nullptr ? physical->FindById(attrid::kFormTrays) : nullptr;
  if (database == nullptr && GetPrinterSettings() != nullptr)
    database = GetPrinterSettings()->FindById(attrid::kFormTrays);
  const bool filter = trayFilter && HasFormTrayAssignments(database) != 0;
  std::vector<GSpoolerForm> forms = GetFormList();
  int count = 0;
  for (size_t i = 0; i < forms.size(); ++i) {
    const GSpoolerForm& form = forms[i];
    if (FitsCustomLimits(form, xRes, yRes, orientation, check) == 0) continue;
    const auto position = static_cast<int16_t>(i + 1);
    int16_t media = 0;
    if (form.IsBuiltIn()) {
      if (GDriverContext::MapPaperToForm(position, &media) == 0) continue;
    } else {
      media = static_cast<int16_t>(mediaid::kFirstCustom + position - 1);
    }
    // The database names a tray's form by its paper code.
    if (filter && IsFormAssignedToTray(database, media) == 0) continue;
    ++count;
    if (callback != nullptr && callback(count, media, form.name, user) != 1) break;
  }
  return count;
}

int GPrinterEnvironment::EnumForms(FormCallback callback, void* user, int check, GObject* settings) {
  return EnumFormsImpl(callback, user, check, settings, true);
}

int GPrinterEnvironment::EnumFormsForTray(FormCallback callback, void* user, int check, GObject* settings) {
  return EnumFormsImpl(callback, user, check, settings, false);
}

int GPrinterEnvironment::EnumPrinterForms(FormNameCallback callback, void* user) {
  if (callback == nullptr) return 0;
  for (const GSpoolerForm& form : GetFormList()) {
    if (form.IsBuiltIn() && callback(form.name, user) == 0) return 0;
  }
  return 1;
}

int GPrinterEnvironment::IsBuiltInForm(const std::u16string& name) {
  std::optional<GSpoolerForm> form = GetSpoolerForm(name);
  return form.has_value() && form->IsBuiltIn() ? 1 : 0;
}

void GPrinterEnvironment::RefreshCustomSizes(GObject* settings) {
  if (GObject* list = settings != nullptr ? DirectChild(settings, attrid::kCustomSizes) : nullptr) {
    FillCustomSizes(list, settings);
  }
}

void GPrinterEnvironment::FillCustomSizes(GObject* list, GObject* settings) {
  if (list == nullptr) return;
  KeepOnlyOwnTargetSize(this, list, settings);
  auto* width = FindKind<GValueAttribute>(settings, attrid::kCustomWidth);
  auto* length = FindKind<GValueAttribute>(settings, attrid::kCustomLength);
  if (width != nullptr && length != nullptr) {
    list->AddChild(new GCustomMediaSize(mediaid::kFirstCustom, "", kMicrometres,
                                        static_cast<uint32_t>(std::max<int32_t>(width->GetValue(), 0)) * 100,
                                        static_cast<uint32_t>(std::max<int32_t>(length->GetValue(), 0)) * 100, 0));
  }
  GObject* resolution = settings != nullptr ? settings->FindById(attrid::kResolution) : nullptr;
  const int16_t xRes = ReadOr(resolution, attrid::kResolutionX, 0);
  const int16_t yRes = ReadOr(resolution, attrid::kResolutionY, 0);
  const int16_t orientation = ReadOr(settings, attrid::kOrientation, 0);
  const int check = ReadOr(GetPrinterSettings(), attrid::kScaleFromLarge, 0) == 0 ? 1 : 0;
  std::vector<GSpoolerForm> forms = GetFormList();
  for (size_t i = 0; i < forms.size(); ++i) {
    const GSpoolerForm& form = forms[i];
    if (form.IsBuiltIn() || FitsCustomLimits(form, xRes, yRes, orientation, check) == 0) continue;
    const auto w = static_cast<uint32_t>(std::max(form.width, 0));
    const auto h = static_cast<uint32_t>(std::max(form.height, 0));
    list->AddChild(new GCustomMediaSize(static_cast<int16_t>(mediaid::kFirstCustom + i), WideToNarrow(form.name),
                                        kMicrometres, std::min(w, h), std::max(w, h), 0));
  }
}

int GPrinterEnvironment::AddCustomForm(GObject* mediaList, GCustomMediaSize* media) {
  HANDLE printer = GetPrinterHandle();
  if (mediaList == nullptr || media == nullptr || printer == nullptr) return 0;
  uint32_t width = 0;
  uint32_t height = 0;
  if (!media->GetSizeInUnit(kUnitMicrometre, width, height) || width > INT32_MAX || height > INT32_MAX) return 0;
  const std::u16string name = NarrowToWide(media->GetName());
  if (WriteSpoolerForm(printer, name, static_cast<int32_t>(width), static_cast<int32_t>(height), FORM_USER, 1) !=
      FormWrite::kWritten) {
    return 0;
  }
  // The form's position, counted from the end of the list; names compare as the spooler compares them.
  const std::vector<GSpoolerForm> forms = GetFormList();
  size_t position = 0;
  for (size_t i = forms.size(); i > 0 && position == 0; --i) {
    if (SameFormName(forms[i - 1].name, name)) position = i;
  }
  // Position 1 would give the job's own custom size (0x4000); a size that gets no code of its own is
  // not taken into the list and stays the caller's.
  if (position <= 1 || position > static_cast<size_t>(INT16_MAX - 0x3FFF)) return 0;
  media->SetPaperCode(static_cast<int16_t>(0x3FFF + position));
  PlaceCustomSize(mediaList, media, &SameSizeName);
  return 1;
}

int GPrinterEnvironment::DeleteCustomForm(GObject* mediaList, GObject* media) {
  return DeleteCustomForm(mediaList, media, HasJobSettings() ? GetOrCreateJobSettings() : nullptr);
}

int GPrinterEnvironment::DeleteCustomForm(GObject* mediaList, GObject* media, GObject* settings) {
  auto* size = dynamic_cast<GCustomMediaSize*>(media);
  HANDLE printer = GetPrinterHandle();
  if (mediaList == nullptr || size == nullptr || printer == nullptr) return 0;
  std::u16string name = NarrowToWide(size->GetName());
  if (name.empty() || !DeleteFormW(printer, reinterpret_cast<LPWSTR>(name.data()))) return 0;
  // The positions behind the deleted form moved up: every size is made again.
  FillCustomSizes(mediaList, settings);
  return 1;
}

int GPrinterEnvironment::ValidatePaperId(GObject* settings, int16_t mediaId, int16_t orientation, int16_t xRes,
                                         int16_t yRes) {
  int16_t paperCode = 0;
  if (MapFormToPaper(mediaId, &paperCode) == 0) {
    return GDriverContext::ValidatePaperId(settings, mediaId, orientation, xRes, yRes);
  }
  // The paper code of the job's custom size (256) addresses no form, whatever the list holds there.
  std::unique_ptr<GMedia> media =
      mediaId != mediaid::kFirstCustom ? GetFormMedia(paperCode, orientation, xRes, yRes) : nullptr;
  if (media == nullptr) return 0;
  return GDriverContext::ValidatePaperId(settings, media->GetId(), orientation, xRes, yRes);
}

int16_t GPrinterEnvironment::NormalizeMediaId(GObject* settings, int16_t mediaId) {
  int16_t paperCode = 0;
  if (mediaId == mediaid::kFirstCustom || MapFormToPaper(mediaId, &paperCode) == 0) return mediaId;
  const PageGeometry g = GeometryOf(settings);
  std::unique_ptr<GMedia> media = GetFormMedia(paperCode, g.orientation, g.xRes, g.yRes);
  // Only the model's standard media replace the id.
  constexpr int16_t kLastStandardMedia = 3999;
  return media != nullptr && media->GetId() <= kLastStandardMedia ? media->GetId() : mediaId;
}

// ---- the rest of the context operations ---------------------------------------------------------------

int GPrinterEnvironment::IsRemotePrinter() {
  HANDLE printer = GetPrinterHandle();
  if (printer == nullptr) return 0;
  const std::vector<uint64_t> storage = ReadPrinterInfo2(printer);
  if (storage.empty()) return 0;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(storage.data());
  return info->pServerName != nullptr && info->pServerName[0] != 0 ? 1 : 0;
}

std::u16string GPrinterEnvironment::GetResourcePath() {
  const std::u16string model = GDriverContext::GetResourcePath();
  if (!IsBareLibraryName(model)) return std::u16string();
  GOSFactory* os = GetOSFactory();
  const std::u16string folder = os != nullptr ? os->GetDriverDirectory() : std::u16string();
  if (folder.empty()) return model;
  return folder + os->PathSeparator() + model;
}

// ---- media of forms -----------------------------------------------------------------------------------

GMedia* GPrinterEnvironment::FindMediaForForm(const GSpoolerForm& form, int16_t orientation, int16_t xRes,
                                              int16_t yRes) {
  GMediaPool* pool = GetMediaSizes();
  if (pool == nullptr || xRes <= 0 || yRes <= 0) return nullptr;
  const bool turned = orientation == 90 || orientation == 270;
  std::unique_ptr<GIterator> it = pool->CreateMediaIterator(orientation, static_cast<uint16_t>(xRes),
                                                            static_cast<uint16_t>(yRes), GShortSize{0, 0},
                                                            GShortSize{0x7FFF, 0x7FFF});
  while (it && it->Next()) {
    auto* media = dynamic_cast<GMedia*>(it->Current());
    if (media == nullptr || media->GetId() <= 0 || media->GetId() >= mediaid::kFirstCustom) continue;
    int32_t width = DotsToMicrometres(media->GetSize().width, xRes);
    int32_t height = DotsToMicrometres(media->GetSize().height, yRes);
    if (turned) std::swap(width, height);
    if (Near(form.width, width) && Near(form.height, height)) return media;
  }
  return nullptr;
}

std::unique_ptr<GMedia> GPrinterEnvironment::GetFormMedia(int16_t position, int16_t orientation, int16_t xRes,
                                                          int16_t yRes) {
  std::vector<GSpoolerForm> forms = GetFormList();
  if (position < 1 || static_cast<size_t>(position) > forms.size()) return nullptr;
  const GSpoolerForm& form = forms[static_cast<size_t>(position) - 1];
  if (GMedia* media = FindMediaForForm(form, orientation, xRes, yRes)) return std::make_unique<GMedia>(*media);
  if (xRes <= 0 || yRes <= 0 || form.width <= 0 || form.height <= 0) return nullptr;
  const auto w = static_cast<uint32_t>(form.width);
  const auto h = static_cast<uint32_t>(form.height);
  GCustomMediaSize size(mediaid::kFirstCustom, WideToNarrow(form.name), kMicrometres, std::min(w, h), std::max(w, h),
                        0);
  std::unique_ptr<GMedia> media = ComputePrintableArea(size, GetPrinterSettings(), static_cast<uint16_t>(xRes),
                                                       static_cast<uint16_t>(yRes), orientation);
  if (media != nullptr && media->GetId() == mediaid::kFirstCustom && position != prnenv::kCustomPaperCode) {
    media->SetId(static_cast<int16_t>(0x3FFF + position));
  }
  return media;
}

std::unique_ptr<GMedia> GPrinterEnvironment::GetMediaForPaper(int16_t mediaId, int16_t orientation, int16_t xRes,
                                                              int16_t yRes) {
  if (xRes <= 0 || yRes <= 0) return nullptr;
  if (mediaId == mediaid::kFirstCustom) {
    GAttributeComposite* job = GetOrCreateJobSettings();
    auto* width = FindKind<GValueAttribute>(job, attrid::kCustomWidth);
    auto* length = FindKind<GValueAttribute>(job, attrid::kCustomLength);
    if (width == nullptr || length == nullptr || width->GetValue() <= 0 || length->GetValue() <= 0) return nullptr;
    GCustomMediaSize size(mediaid::kFirstCustom, "", kMicrometres, static_cast<uint32_t>(width->GetValue()) * 100,
                          static_cast<uint32_t>(length->GetValue()) * 100, 0);
    return ComputePrintableArea(size, GetPrinterSettings(), static_cast<uint16_t>(xRes), static_cast<uint16_t>(yRes),
                                orientation);
  }
  if (static_cast<uint16_t>(mediaId) > static_cast<uint16_t>(mediaid::kFirstCustom)) {
    return GetFormMedia(static_cast<int16_t>(static_cast<uint16_t>(mediaId) - 0x3FFF), orientation, xRes, yRes);
  }
  GMediaPool* pool = GetMediaSizes();
  GMedia* media = pool != nullptr ? pool->FindMediaById(mediaId, orientation, static_cast<uint16_t>(xRes),
                                                        static_cast<uint16_t>(yRes))
                                  : nullptr;
  return media != nullptr ? std::make_unique<GMedia>(*media) : nullptr;
}

GPrinterEnvironment::FormWrite GPrinterEnvironment::WriteSpoolerForm(HANDLE printer, const std::u16string& name,
                                                                    int32_t width, int32_t height, DWORD newFlags,
                                                                    int update) {
  if (printer == nullptr || name.empty() || width <= 0 || height <= 0) return FormWrite::kFailed;
  std::u16string formName = name;
  FORM_INFO_1W record{};
  record.Flags = newFlags;
  record.pName = reinterpret_cast<LPWSTR>(formName.data());
  record.Size.cx = width;
  record.Size.cy = height;
  record.ImageableArea.left = 0;
  record.ImageableArea.top = 0;
  record.ImageableArea.right = width;
  record.ImageableArea.bottom = height;
  std::optional<GSpoolerForm> existing = GetSpoolerForm(name);
  if (existing.has_value()) {
    if (existing->IsBuiltIn()) return FormWrite::kBuiltIn;
    if (update != 1) return FormWrite::kKept;
    // A printer form stays a printer form.
    record.Flags = existing->flags;
    return SetFormW(printer, record.pName, 1, reinterpret_cast<LPBYTE>(&record)) ? FormWrite::kWritten
                                                                                  : FormWrite::kFailed;
  }
  return AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&record)) ? FormWrite::kWritten : FormWrite::kFailed;
}

int GPrinterEnvironment::UpdateSpoolerForm(HANDLE printer, const GMedia& media, const std::u16string& name,
                                           int update) {
  const int32_t width = DotsToMicrometres(media.GetSize().width, media.GetXResolution());
  const int32_t height = DotsToMicrometres(media.GetSize().height, media.GetYResolution());
  return WriteSpoolerForm(printer, name, width, height, FORM_PRINTER, update) != FormWrite::kFailed ? 1 : 0;
}

int GPrinterEnvironment::SizeWithinTolerance(const GSpoolerForm& form, const GCustomMediaSize& media,
                                             int32_t widthTolerance, int32_t heightTolerance) {
  uint32_t width = 0;
  uint32_t height = 0;
  if (!media.GetSizeInUnit(kUnitMicrometre, width, height)) return 0;
  const auto within = [](int32_t formSide, uint32_t side, int32_t tolerance) {
    const int64_t difference = int64_t{formSide} - int64_t{side};
    return tolerance >= 0 && difference <= tolerance && -difference <= tolerance;
  };
  return within(form.width, width, widthTolerance) && within(form.height, height, heightTolerance) ? 1 : 0;
}

int GPrinterEnvironment::FormMatchesMedia(HANDLE printer, const GCustomMediaSize& media, int update) {
  uint32_t width = 0;
  uint32_t height = 0;
  if (!media.GetSizeInUnit(kUnitMicrometre, width, height) || width > INT32_MAX || height > INT32_MAX) return 0;
  const std::u16string name = NarrowToWide(media.GetName());
  if (WriteSpoolerForm(printer, name, static_cast<int32_t>(width), static_cast<int32_t>(height), FORM_PRINTER,
                       update) == FormWrite::kFailed) {
    return 0;
  }
  const std::optional<GSpoolerForm> form = GetSpoolerForm(name);
  return form.has_value() && SizeWithinTolerance(*form, media, 100, 100) != 0 ? 1 : 0;
}
