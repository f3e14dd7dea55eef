#include "uictx.h"

#include <utility>

#include "core/assoc.h"
#include "core/attrids.h"
#include "core/custsize.h"
#include "core/enumattr.h"
#include "core/osversion.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "qspool.h"
#include "rule.h"
#include "rulesaccess.h"
#include "runtime/media.h"
#include "runtime/osfactry.h"
#include "winnt40/mininst.h"
#include "winnt40/prnenvui.h"
#include "winnt40/sheethost.h"
#include "winplat/compstui.h"
#include "winplat/modules.h"
#include "winplat/user.h"
#include "winplat/window.h"

namespace {

// The ANSI text of a wide name quoted as one argument by the Windows rules: backslashes before a quote
// and at the end are doubled, a quote is escaped; nothing in the name can end the argument.
std::string QuoteArgument(const std::u16string& name) {
  const std::string text = WideToNarrow(name);
  std::string quoted = "\"";
  size_t slashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      quoted.append(slashes * 2 + 1, '\\');
    } else {
      quoted.append(slashes, '\\');
    }
    slashes = 0;
    quoted.push_back(c);
  }
  quoted.append(slashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

// The program path as the first argument: quoted when it holds a blank (the first argument knows no
// escapes, and a path holds no quote).
std::string ProgramArgument(const std::string& path) {
  return path.find_first_of(" \t") == std::string::npos ? path : "\"" + path + "\"";
}

GAttributeComposite* AsAttributeComposite(GObject* object) {
  return object != nullptr && object->IsKindOf(classid::kAttributeComposite) ? dynamic_cast<GAttributeComposite*>(object)
                                                                            : nullptr;
}

// The direct child of the composite with that id when it is a composite.
GAttributeComposite* ChildComposite(GAttributeComposite* parent, int32_t id) {
  if (parent == nullptr) return nullptr;
  for (uint32_t i = 0; i < parent->GetCount(); ++i) {
    GObject* child = parent->ChildAt(i);
    if (child != nullptr && child->GetId() == id) {
      if (GAttributeComposite* composite = AsAttributeComposite(child)) return composite;
    }
  }
  return nullptr;
}

bool FindHome(GAttributeComposite* composite, const GObject* target, GChangePath& path) {
  for (uint32_t i = 0; i < composite->GetCount(); ++i) {
    GObject* child = composite->ChildAt(i);
    if (child == target) return true;
    if (GAttributeComposite* inner = AsAttributeComposite(child)) {
      path.push_back(inner->GetId());
      if (FindHome(inner, target, path)) return true;
      path.pop_back();
    }
  }
  return false;
}

// Adds to the target a copy of every direct child of the source whose id the target lacks.
void MergeMissing(GAttributeComposite* source, GAttributeComposite* target) {
  for (uint32_t i = 0; i < source->GetCount(); ++i) {
    GObject* child = source->ChildAt(i);
    if (child == nullptr) continue;
    bool present = false;
    for (uint32_t j = 0; j < target->GetCount() && !present; ++j) {
      GObject* own = target->ChildAt(j);
      present = own != nullptr && own->GetId() == child->GetId();
    }
    if (!present) target->AddChild(child->DeepCopy());
  }
}

}  // namespace

// ---- GSettingChange -----------------------------------------------------------------------------------

GSettingChange::GSettingChange(std::unique_ptr<GAttribute> before, std::optional<GChangePath> path, GChangePath home)
    : before_(std::move(before)), path_(std::move(path)), home_(std::move(home)) {}

GSettingChange::~GSettingChange() = default;

bool GSettingChange::Equals(const GSettingChange& other) const {
  return GetId() == other.GetId() && before_->Equals(other.before_.get()) && path_ == other.path_;
}

GUIShared::~GUIShared() = default;

// ---- creation and destruction -------------------------------------------------------------------------

GUIContext::GUIContext(GUIData* data) : data_(data) {
  if (data_ == nullptr) return;
  environment_ = dynamic_cast<GPrinterEnvironment*>(data_->context);
  settings_ = data_->settings;
  if (data_->context != nullptr) {
    configuration_ = data_->context->GetPrinterSettings();
    paperMappings_ = data_->context->GetPaperMappings();
    modelPart84_ = data_->context->GetOSTrayMap();
  }
  // Every sheet starts with a fresh UI state.
  if (settings_ != nullptr) {
    RemoveAllById(settings_, attrid::kUIState);
    settings_->AddChild(new GAttributeComposite(attrid::kUIState));
  }
  if (environment_ != nullptr) defaults_.reset(environment_->BuildPrinterSettings());
}

GUIContext::~GUIContext() {
  // After a store of the pool that failed and was not made good, the pool here holds what the user was
  // told is not saved: the sheet's end writes none of it, so that the store keeps its last good bytes, and
  // the sheet ends with the failure's cause.
  if (quickSetFailure_ != ERROR_SUCCESS) {
    GPrinterEnvironmentUI::KeepSheetFailure(quickSetFailure_);
  } else if (quickSetPool_ && !quickSetsDiscarded_ && IsQuickSetPoolChanged()) {
    SaveQuickSets();
  }
  if (quickSetRefusal_ != ERROR_SUCCESS) GPrinterEnvironmentUI::KeepSheetFailure(quickSetRefusal_);
  // Rules go in their order, before the state they refer to.
  for (auto& rule : rules_) rule.reset();
  rules_.clear();
  ClearChanges();
  scopes_.clear();
  shared_.clear();
}

// ---- rules --------------------------------------------------------------------------------------------

void GUIContext::AddRule(std::unique_ptr<GRule> rule) {
  if (rule != nullptr) rules_.push_back(std::move(rule));
}

void GUIContext::Resolve(bool full) {
  if (resolving_) return;
  resolving_ = true;
  std::vector<int32_t> pass;
  pass.swap(changedIds_);
  bool firstPass = true;
  // A pass runs without changes when the resolve is full: the first, and the one after an undo.
  bool checkAll = full;
  int16_t passes = 0;
  while (!pass.empty() || checkAll) {
    checkAll = false;
    if (firstPass) {
      for (auto& rule : rules_) rule->Initialize();
      firstPass = false;
    }
    bool undone = false;
    for (auto& rule : rules_) {
      const uint32_t undos = undoCount_;
      rule->Evaluate(pass, full);
      // A rule undid the message's changes (a conflict answered Cancel, a refused change): the rest of
      // the pass would act on ids whose changes no longer exist. The resolve starts again from the
      // restored settings, with only what was written after the undo; the rules are not initialised
      // again, so that a question already asked in this resolve is not asked twice.
      if (undoCount_ != undos) {
        undone = true;
        break;
      }
    }
    // What this pass wrote, the rules' own writes included, is the next pass's list.
    pass.clear();
    pass.swap(changedIds_);
    if (undone) checkAll = full;
    if (++passes > 100) break;  // a loop that does not settle: the last pass's ids are dropped
  }
  resolving_ = false;
}

// ---- change scopes ------------------------------------------------------------------------------------

void GUIContext::ClearChanges() {
  changes_.clear();
  changedIds_.clear();
}

void GUIContext::BeginChange(HWND window) {
  if (nesting_++ == 0) {
    activeWindow_ = window;
    ClearChanges();
  }
}

int16_t GUIContext::EndChange() {
  --nesting_;
  if (nesting_ == 0) activeWindow_ = nullptr;
  return nesting_;
}

GChangePath GUIContext::HomeOf(const GObject* attribute) const {
  GChangePath path;
  if (settings_ == nullptr || attribute == nullptr) return path;
  if (!FindHome(settings_, attribute, path)) path.clear();
  return path;
}

void GUIContext::RecordChange(const GAttribute& attribute, const std::optional<GChangePath>& path) {
  const GChangePath home = HomeOf(&attribute);
  auto copy = [&attribute]() {
    return std::unique_ptr<GAttribute>(static_cast<GAttribute*>(attribute.DeepCopy()));
  };
  changes_.push_back(std::make_unique<GSettingChange>(copy(), path, home));
  changedIds_.push_back(attribute.GetId());
  // Each undo scope keeps the oldest value of every setting changed while it is open.
  for (GChangeList& scope : scopes_) {
    bool held = false;
    for (const auto& change : scope) held = held || change->GetId() == attribute.GetId();
    if (!held) scope.push_back(std::make_unique<GSettingChange>(copy(), path, home));
  }
}

void GUIContext::ApplyChange(const GSettingChange& change) {
  const int32_t id = change.GetId();
  if (id == attrid::kCustomSizes) return;  // the custom sizes follow the spooler's forms, not the undo
  if (id == attrid::kQuickSetPool) {
    quickSetPool_.Reset(change.GetAttribute().DeepCopy());
    return;
  }
  if (settings_ == nullptr) return;
  GSettingsView view = GetSettingsView();
  bool reached = true;
  if (change.GetPath().has_value()) {
    for (int32_t step : *change.GetPath()) reached = reached && view.EnterComposite(step);
  }
  if (reached && view.GetComposite()->FindById(id) != nullptr) {
    view.GetComposite()->ReplaceById(id, &change.GetAttribute());
    return;
  }
  // The setting was removed meanwhile: it goes back where it was, as far as that composite still exists.
  GAttributeComposite* home = settings_;
  for (int32_t step : change.GetHome()) {
    GAttributeComposite* next = ChildComposite(home, step);
    if (next == nullptr) break;
    home = next;
  }
  home->AddChild(change.GetAttribute().DeepCopy());
}

void GUIContext::ApplyChangeList(const GChangeList& list) {
  // Newest first: a setting written several times ends with the value it had before the first write.
  for (auto change = list.rbegin(); change != list.rend(); ++change) ApplyChange(**change);
  modified_ = true;
}

void GUIContext::CommitChanges() {
  ApplyChangeList(changes_);
  ClearChanges();
  ++undoCount_;
}

void GUIContext::PushChangeScope() { scopes_.emplace_back(); }

void GUIContext::PopChangeScope(bool apply) {
  if (scopes_.empty()) return;
  GChangeList scope = std::move(scopes_.back());
  scopes_.pop_back();
  if (apply) ApplyChangeList(scope);
}

void GUIContext::OnPageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!firstMessageDone_) {
    const bool borrowed = activeWindow_ == nullptr;
    if (borrowed) activeWindow_ = window;
    Resolve(true);
    if (borrowed) activeWindow_ = nullptr;
    firstMessageDone_ = true;
  }
  // The sheet was cancelled: its end stores no Quick Sets (Save and Delete have stored theirs).
  if (message == WM_NOTIFY && lParam != 0 && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_RESET)
    DiscardQuickSetChanges();
  // The sheet's OK: what the administrator locked leaves the sheet as the printer has it.
  if (message == WM_NOTIFY && lParam != 0 && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY)
    RestoreLockedSettings(*this);
  if (data_ != nullptr && data_->hook != nullptr) data_->hook(window, message, wParam, lParam, data_);
}

bool GUIContext::SetModified(bool modified) {
  modified_ = modified;
  return modified_;
}

bool GUIContext::IsModified() const { return nesting_ <= 1 && modified_; }

void GUIContext::RestoreDefaults() {
  if (environment_ == nullptr || settings_ == nullptr) return;
  GCountedPtr fresh(environment_->BuildPrinterSettings());
  auto* tree = fresh.As<GAttributeComposite>();
  if (tree == nullptr) return;
  // The shared user-interface data and the extensions' settings keep their objects.
  for (int32_t id : {attrid::kExtensionSettings, attrid::kSharedUIData}) {
    GCountedPtr theirs(tree->RemoveById(id));
    GCountedPtr ours(settings_->RemoveById(id));
    auto* kept = ours.As<GAttributeComposite>();
    if (kept == nullptr) {
      if (theirs) tree->AddChild(theirs.Detach());
      continue;
    }
    if (auto* given = theirs.As<GAttributeComposite>()) MergeMissing(given, kept);
    tree->AddChild(ours.Detach());
  }
  // The UI state survives; a tree without one gets a new one.
  RemoveAllById(tree, attrid::kUIState);
  GObject* state = settings_->RemoveById(attrid::kUIState);
  tree->AddChild(state != nullptr ? state : new GAttributeComposite(attrid::kUIState));
  // The sheet's record holds the settings; the old tree goes when nothing holds it any more.
  settingsHold_ = fresh;
  settings_ = tree;
  if (data_ != nullptr) {
    data_->settings = tree;
    if (data_->host != nullptr) data_->host->settings = fresh;
  }
  modified_ = true;
}

// ---- access and outside operations --------------------------------------------------------------------

bool GUIContext::IsPerUser() const { return data_ != nullptr && (data_->access & uiext::kPerUserMark) != 0; }

uint16_t GUIContext::GetAccess() const {
  return data_ != nullptr ? static_cast<uint16_t>(data_->access & uiext::kAccessCodeMask) : 0;
}

uint16_t GUIContext::GetEffectiveAccess() const {
  uint16_t access = GetAccess();
  if (access != 0 && IsPerUser()) access = static_cast<uint16_t>(access & ~2u);
  return access;
}

bool GUIContext::HasOpenMark() const { return data_ != nullptr && (data_->access & uiext::kOpenMark) != 0; }

GResourceMappingList* GUIContext::GetPaperMappings() const { return paperMappings_; }

GResourceMappingList* GUIContext::GetModelPart84() const { return modelPart84_; }

HWND GUIContext::GetActiveWindow() const { return activeWindow_; }

int16_t GUIContext::QueryEnvironment(int16_t paperCode) {
  if (environment_ == nullptr) return 0;
  const int answer = environment_->ValidatePaperInSettings(settings_, paperCode);
  return answer == 1 || answer == 2 ? static_cast<int16_t>(answer) : 0;
}

int GUIContext::SaveSettings() {
  const int result = environment_ != nullptr ? environment_->ApplyExtensionMaps(settings_) : 0;
  modified_ = true;
  return result;
}

int16_t GUIContext::UpdateNow() {
  GOSFactory* os = GetOSFactory();
  const std::u16string printer = data_ != nullptr && data_->printerName != nullptr ? data_->printerName : u"";
  const std::u16string port = data_ != nullptr && data_->portName != nullptr ? data_->portName : u"";
  const int32_t category = os != nullptr ? os->GetOSVersion().GetPlatformCategory() : 0;
  if (os != nullptr && category != 2) {
    // Started without a shell and hidden; each name stays one argument whatever it holds.
    const std::string program = WideToNarrow(os->GetDriverDirectory()) + "\\" + uictx::kConfigAgent;
    const std::string command = ProgramArgument(program) + "  /G /P " + QuoteArgument(printer) + " /D " +
                                QuoteArgument(port);
    WinExec(command.c_str(), SW_HIDE);
  }
  int16_t result = kNoProvider;
  GSettingsView configuration = GetConfigurationView();
  int16_t barred = 0;
  GAttributeComposite* document = configuration.FindComposite(attrid::kPrintingDocument);
  const bool viaInstaller = configuration.GetValue(attrid::kAutoConfigBarred, barred) && barred != 0 &&
                            document != nullptr && document->FindById(attrid::kAutoConfiguration) != nullptr;
  if (viaInstaller && os != nullptr && environment_ != nullptr) {
    os->SetPrinterDataDword(environment_, GPrinterModule::kUpdateRequest, 1);
    HANDLE handle = category == 3 ? environment_->GetPrinterHandle() : nullptr;
    {
      GMiniInstaller installer(printer, handle);
      if (installer.IsLoaded() != 0) result = environment_->ConnectProvider(1);
      os->SetPrinterDataDword(environment_, GPrinterModule::kUpdateRequest, 0);
    }
  } else if (environment_ != nullptr) {
    result = environment_->ConnectProvider(1);
  }
  if (configToSettings_) configToSettings_(data_);
  modified_ = true;
  return result;
}

// ---- views --------------------------------------------------------------------------------------------

GSettingsView GUIContext::GetSettingsView() { return GSettingsView(settings_, this, false); }

GSettingsView GUIContext::GetConfigurationView() {
  return GSettingsView(configuration_, this, true);
}

GSettingsView GUIContext::GetUIStateView() { return GSettingsView(GetUIState(), this, false); }

GSettingsView GUIContext::GetDefaultsView() { return GSettingsView(defaults_.get(), this, true); }

// ---- what the option classes use ----------------------------------------------------------------------

int16_t GUIContext::GetPlatformCode() const {
  GOSFactory* os = GetOSFactory();
  return os != nullptr ? static_cast<int16_t>(os->GetOSVersion().GetPlatformCode()) : 0;
}

int GUIContext::EnumPaperSizes(GPrinterEnvironment::FormCallback callback, void* user, int check) {
  return environment_ != nullptr ? environment_->EnumForms(callback, user, check, settings_) : 0;
}

int GUIContext::EnumForms(GPrinterEnvironment::FormCallback callback, void* user, int check) {
  return environment_ != nullptr ? environment_->EnumFormsForTray(callback, user, check, settings_) : 0;
}

int GUIContext::EnumPrinterForms(GPrinterEnvironment::FormNameCallback callback, void* user) {
  return environment_ != nullptr ? environment_->EnumPrinterForms(callback, user) : 0;
}

int GUIContext::FormExists(const std::u16string& name) {
  return environment_ != nullptr && environment_->GetSpoolerForm(name).has_value() ? 1 : 0;
}

int GUIContext::AddCustomForm(GObject* mediaList, GCustomMediaSize* media) {
  return environment_ != nullptr ? environment_->AddCustomForm(mediaList, media) : 0;
}

int GUIContext::DeleteCustomForm(GObject* mediaList, GObject* media) {
  return environment_ != nullptr ? environment_->DeleteCustomForm(mediaList, media, settings_) : 0;
}

GAttributeComposite* GUIContext::GetUIState() {
  if (settings_ == nullptr) return nullptr;
  GAttributeComposite* state = AsAttributeComposite(settings_->FindById(attrid::kUIState));
  if (state == nullptr) {
    RemoveAllById(settings_, attrid::kUIState);  // one of another class is no UI state
    state = new GAttributeComposite(attrid::kUIState);
    settings_->AddChild(state);
  }
  return state;
}

void GUIContext::AddUIState(std::unique_ptr<GAttribute> attribute) {
  GAttributeComposite* state = GetUIState();
  if (state != nullptr && attribute != nullptr) state->AddChild(attribute.release());
}

std::unique_ptr<GObject> GUIContext::RemoveUIState(int32_t id) {
  GAttributeComposite* state = GetUIState();
  return std::unique_ptr<GObject>(state != nullptr ? state->RemoveById(id) : nullptr);
}

GObject* GUIContext::FindUIState(int32_t id) {
  GAttributeComposite* state = GetUIState();
  return state != nullptr ? state->FindById(id) : nullptr;
}

GObject* GUIContext::GetDefaultSubtree() { return settings_ != nullptr ? settings_->FindById(attrid::kWatermarkList) : nullptr; }

GObject* GUIContext::GetBinNameList() { return settings_ != nullptr ? settings_->FindById(attrid::kOutputBinNames) : nullptr; }

GObject* GUIContext::GetMediaNameList() { return settings_ != nullptr ? settings_->FindById(attrid::kJobResources) : nullptr; }

int16_t GUIContext::GetQueryResult() {
  GObject* printer = data_ != nullptr && data_->context != nullptr ? data_->context->GetPrinterSettings() : nullptr;
  GObject* installed = FindKind<GObject>(printer, attrid::kInstalledOptions);
  auto* status = FindKind<GValueAttribute>(installed, attrid::kAgentStatus);
  return status != nullptr ? status->GetValue() : 0;
}

int16_t GUIContext::GetCommonResolution() {
  GAttributeComposite* list = GetConfigurationView().FindComposite(attrid::kResolutionList);
  if (list == nullptr || list->GetCount() == 0) return uictx::kNoCommonResolution;
  GObject* first = list->ChildAt(0);
  auto* x = FindKind<GValueAttribute>(first, attrid::kResolutionX);
  auto* y = FindKind<GValueAttribute>(first, attrid::kResolutionY);
  if (x == nullptr || y == nullptr || x->GetValue() != y->GetValue() || x->GetValue() >= uictx::kNoCommonResolution)
    return uictx::kNoCommonResolution;
  return x->GetValue();
}

std::u16string GUIContext::GetHelpFilePath() {
  std::string file;
  GetConfigurationView().GetString(attrid::kHelpFile, file);
  const std::u16string name = NarrowToWide(file);
  GOSFactory* os = GetOSFactory();
  char16_t path[261] = {};
  const DWORD length = os != nullptr ? GetModuleFileNameW(os->GetModuleHandle(), path, 260) : 0;
  if (length == 0 || length >= 260) return name;
  const std::u16string own(path, length);
  const size_t cut = own.find_last_of(u"\\/");
  return cut == std::u16string::npos ? name : own.substr(0, cut + 1) + name;
}

GMedia* GUIContext::MakeCustomPaperSize(int16_t code, int16_t xRes, int16_t yRes) {
  // The list is an enumeration, or a plain composite in the printer model's settings.
  GAttributeComposite* sizes = GetSettingsView().FindComposite(attrid::kCustomSizes);
  if (sizes == nullptr) return nullptr;
  GCustomMediaSize* size = nullptr;
  for (uint32_t i = 0; i < sizes->GetCount() && size == nullptr; ++i) {
    auto* candidate = dynamic_cast<GCustomMediaSize*>(sizes->ChildAt(i));
    if (candidate != nullptr && candidate->GetPaperCode() == code) size = candidate;
  }
  if (size == nullptr) return nullptr;
  std::unique_ptr<GMedia> media = ComputePrintableAreaForSize(*size, settings_, configuration_,
                                                              static_cast<uint16_t>(xRes), static_cast<uint16_t>(yRes));
  if (media == nullptr) return nullptr;
  RemoveUIState(attrid::kCustomPaperMedia);
  media->GObject::SetId(attrid::kCustomPaperMedia);  // the attribute id; the media keeps its own
  GMedia* kept = media.get();
  AddUIState(std::move(media));
  return kept;
}

bool GUIContext::IsChangePending(int32_t id, const std::optional<GChangePath>& path) const {
  for (const auto& change : changes_) {
    if (change->GetId() == id && change->GetPath() == path) return true;
  }
  return false;
}

GUIShared* GUIContext::FindShared(int32_t key) const {
  auto found = shared_.find(key);
  return found != shared_.end() ? found->second.get() : nullptr;
}

void GUIContext::SetShared(int32_t key, std::unique_ptr<GUIShared> object) { shared_[key] = std::move(object); }

void GUIContext::RemoveShared(int32_t key) { shared_.erase(key); }

// ---- Quick Sets ---------------------------------------------------------------------------------------

GAttributeComposite* GUIContext::GetQuickSetPool(bool* created) {
  if (created != nullptr) *created = false;
  if (!quickSetPool_) {
    bool fresh = false;
    quickSetPool_ = quickset::LoadPool(environment_, IsPerUser(), &fresh);
    quickSetBase_ = GCountedPtr(quickSetPool_->DeepCopy());
    if (created != nullptr) *created = fresh;
  }
  return quickSetPool_.As<GAttributeComposite>();
}

int GUIContext::SaveQuickSets() {
  auto* pool = quickSetPool_.As<GAttributeComposite>();
  if (pool == nullptr) return 0;
  const int saved = quickset::SaveQuickSetPool(pool, quickSetBase_.As<GAttributeComposite>(), IsPerUser(),
                                               environment_, quickSetRenames_);
  if (saved != 0) {
    quickSetBase_ = GCountedPtr(pool->DeepCopy());
    quickSetRenames_.clear();
    quickSetFailure_ = ERROR_SUCCESS;
  } else if (GetLastError() == quickset::kRenamedSetGone) {
    // The set this sheet renamed is gone from the store: the pool is the store's as it stands, with
    // nothing of this sheet's left to store, and the sheet ends with the refusal.
    quickSetBase_ = GCountedPtr(pool->DeepCopy());
    quickSetRenames_.clear();
    quickSetFailure_ = ERROR_SUCCESS;
    quickSetRefusal_ = quickset::kRenamedSetGone;
  } else {
    const DWORD cause = GetLastError();
    quickSetFailure_ = cause != ERROR_SUCCESS ? cause : ERROR_CAN_NOT_COMPLETE;
    SetLastError(quickSetFailure_);
  }
  return saved;
}

void GUIContext::RecordQuickSetRename(const std::string& from, const std::string& to) {
  quickSetRenames_.push_back({from, to});
}

bool GUIContext::IsQuickSetPoolChanged() const {
  if (!quickSetPool_) return false;
  return !quickSetBase_ || !quickSetPool_->Equals(quickSetBase_.Get());
}

GAttributeComposite* GUIContext::LoadAdminQuickSets() {
  if (!adminLoaded_) {
    adminLoaded_ = true;
    GOSFactory* os = GetOSFactory();
    if (os != nullptr && environment_ != nullptr) adminQuickSet_ = os->LoadObject(environment_, quickset::kAdminStore, 0);
    if (adminQuickSet_.As<GAttributeComposite>() == nullptr) adminQuickSet_.Reset();
  }
  return adminQuickSet_.As<GAttributeComposite>();
}
