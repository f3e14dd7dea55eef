/*
 * Answers questions about one printer for a driver and applies settings to it. InstallModel takes
 * the settings tree and the mapping lists out of a model; later lookups go from the settings root
 * to the printer node, to its configuration, and search there by id. Job settings, the default
 * paper and the list with symmetric margins are made on demand and kept, and InstallModel or
 * Reattach discards what no longer fits. Media, tray and resource queries share callback-driven
 * walks, with small predicates on top. Before a model is installed, lookups find nothing and
 * queries give their fallback answers.
 */
#include "runtime/drvctx.h"

#include <algorithm>
#include <array>
#include <vector>
#include <utility>

#include "core/assoc.h"
#include "core/attrib.h"
#include "core/custsize.h"
#include "core/dataprox.h"
#include "core/localeinfo.h"
#include "core/objstream.h"
#include "core/provider.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "runtime/compact.h"
#include "runtime/drvext.h"
#include "runtime/nodecfg.h"
#include "runtime/osfactry.h"
#include "runtime/paperdev.h"
#include "runtime/prnident.h"

namespace {

// The direct child of `parent` with that id, or none.
GObject* ChildById(GObject* parent, int32_t id) {
  // A null parent is accepted so that lookups can be chained without a test at each step: with no
  // settings root, GetPrinterSubtree and GetNodeConfiguration pass the null on and the search ends
  // here.
  if (parent == nullptr) return nullptr;
  std::unique_ptr<GIterator> it = parent->CreateIterator();
  while (it && it->Next()) {
    GObject* child = it->Current();
    if (child != nullptr && child->GetId() == id) return child;
  }
  return nullptr;
}

// The descendant of `tree` with that id (the tree itself not included), or none.
GObject* Descendant(GObject* tree, int32_t id) { return tree != nullptr ? tree->FindById(id) : nullptr; }

// Calls fn with each direct child of `list` until it answers true; answers whether one did.
template <typename Fn>
bool AnyChild(GObject* list, Fn fn) {
  // A missing list counts as one without a match. Callers decide what that means: IsNameAllowed
  // turns it into "allowed", IsResolutionSupported into "not supported".
  if (list == nullptr) return false;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it && it->Next()) {
    GObject* child = it->Current();
    if (child != nullptr && fn(*child)) return true;
  }
  return false;
}

// The 16-bit value of setting `id` inside `tree` (the tree itself included), when it exists.
bool ReadShort(GObject* tree, int32_t id, int16_t* value) {
  auto* setting = FindKind<GValueAttribute>(tree, id);
  // The output stays untouched when the setting is missing, so callers preset the value they want
  // as a default, as GeometryOf does with the fields of PageGeometry.
  if (setting == nullptr) return false;
  *value = setting->GetValue();
  return true;
}

}  // namespace

GObject* GetNodeConfiguration(GObject* node) {
  // A chain node keeps its configuration beside its children.
  if (auto* peripheral = dynamic_cast<MChainNodeSettings*>(node)) return peripheral->GetConfiguration();
  // Any other node has its configuration as a direct child. A null node also ends up here, because
  // dynamic_cast of null gives null, and comes back as null.
  return ChildById(node, attrid::kConfiguration);
}

GDriverContext::GDriverContext() : extensions_(std::make_unique<GExtensionManager>(this)) {}

// Defined here and not in the class, since destroying the extension manager through its smart
// pointer needs the complete GExtensionManager type.
GDriverContext::~GDriverContext() = default;

void GDriverContext::SetNames(std::u16string printerName, std::u16string driverName, std::u16string portName) {
  printerName_ = std::move(printerName);
  driverName_ = std::move(driverName);
  portName_ = std::move(portName);
}

// ---- model --------------------------------------------------------------------------------------------

int GDriverContext::InstallModel(GObject& model) {
  // Check everything before taking anything, so that a model that does not fit leaves the context as
  // it was.
  // The settings root is a settings composite or the chain root, a chain node that is one too.
  GObject* root = model.FindById(attrid::kSettingsRoot);
  // A model without a root is accepted. Only a root of an unsuitable class is refused, and at this
  // point nothing has been removed from the model.
  if (root != nullptr && !root->IsKindOf(classid::kAttributeComposite) && !root->IsKindOf(classid::kPeripheral))
    return 0;
  for (int32_t id : {attrid::kPaperMappings, attrid::kOSTrayMap, attrid::kResourceMappings}) {
    GObject* part = model.FindById(id);
    // The getters hand these parts out as GResourceMappingList, so a part of another class has to
    // stop the installation here. An absent part is fine.
    if (part != nullptr && !part->IsKindOf(GResourceMappingList::kClassId)) return 0;
  }
  // Made before anything changes, so that running out of memory leaves the context as it was.
  GCountedPtr emptyResources(new GResourceMappingList(attrid::kResourceMappings));
  // Removes a part from the model and gives it to a counted pointer. A part that the model lacks
  // yields an empty pointer, so assigning the result also clears what an earlier model left in
  // that member.
  const auto take = [&model](int32_t id) {
    GObject* removed = model.RemoveById(id);
    return removed != nullptr ? GCountedPtr(removed) : GCountedPtr();
  };
  settingsRoot_ = take(attrid::kSettingsRoot);
  paperMappings_ = take(attrid::kPaperMappings);
  osTrayMap_ = take(attrid::kOSTrayMap);
  resourceMappings_ = take(attrid::kResourceMappings);
  if (!resourceMappings_) resourceMappings_ = std::move(emptyResources);
  // The colour capability and the symmetric media list were worked out from the former model: the
  // first is marked for reading again, the second dropped. Existing job settings stay, unlike in
  // Reattach.
  stale_ = 1;
  mediaList_.Reset();
  return 1;
}

GObject* GDriverContext::GetPrinterSubtree() const { return ChildById(settingsRoot_.Get(), attrid::kPrinterNode); }

// The starting point of most queries in this context. It is null as long as no settings root is
// installed or the root has no printer node.
GObject* GDriverContext::GetPrinterSettings() { return GetNodeConfiguration(GetPrinterSubtree()); }

GResourceMappingList* GDriverContext::GetPaperMappings() const { return paperMappings_.As<GResourceMappingList>(); }
GResourceMappingList* GDriverContext::GetOSTrayMap() const { return osTrayMap_.As<GResourceMappingList>(); }
GResourceMappingList* GDriverContext::GetResourceMappings() const {
  return resourceMappings_.As<GResourceMappingList>();
}

GObject* GDriverContext::GetMediaSettings() { return Descendant(GetPrinterSettings(), attrid::kMediaList); }

GObject* GDriverContext::GetPaperHandlingDevices() {
  return Descendant(GetPrinterSettings(), attrid::kPaperHandlingDevices);
}

// A missing setting and a stored 0 give the same answer, so callers cannot tell the two apart.
int16_t GDriverContext::GetSetting958() {
  int16_t value = 0;
  return ReadShort(GetPrinterSettings(), attrid::kDoubleByteCodePage, &value) ? value : 0;
}

GObject* GDriverContext::GetOutputDevice() {
  // Found by the class of the output-language device base: the back-ends live in later layers.
  GObject* printer = GetPrinterSubtree();
  return printer != nullptr ? printer->FindIsA(classid::kPdlDevice) : nullptr;
}

GAttributeComposite* GDriverContext::GetOrCreateJobSettings() {
  // Made on first use and kept until RenewJobSettings or Reattach. Code that must not cause the
  // creation tests jobSettings_ directly, as GetMediaSizes and IsFormPrintable do.
  if (!jobSettings_) jobSettings_.Reset(CreateJobSettings());
  return jobSettings_.As<GAttributeComposite>();
}

// The new settings are complete before Reset lets go of the old ones, because the argument is
// evaluated first. Pointers got earlier from GetOrCreateJobSettings must not be used afterwards,
// unless the caller holds its own reference.
void GDriverContext::RenewJobSettings() { jobSettings_.Reset(CreateJobSettings()); }

// ---- virtual operations -------------------------------------------------------------------------------

void GDriverContext::Reattach(const GPrinterIdentity& identity) {
  SetNames(identity.GetPrinterName(), identity.GetDriverName(), identity.GetPortName());
  // The model parts taken by InstallModel stay in place, but values derived from them are worked
  // out again on the next request.
  stale_ = 1;
  mediaList_.Reset();
  // The job settings belong to the printer the context worked for before.
  jobSettings_.Reset();
}

int GDriverContext::IsBusy() { return 0; }

int GDriverContext::GetColorCapability() {
  // stale_ guards this one value; the media list is reset separately. A missing setting is
  // remembered as 0 too, so the tree is searched once per InstallModel or Reattach and not on each
  // call.
  if (stale_ != 0) {
    int16_t value = 0;
    colorCapability_ = ReadShort(GetPrinterSettings(), attrid::kColorCapability, &value) ? value : 0;
    stale_ = 0;
  }
  return colorCapability_;
}

int GDriverContext::IsRemotePrinter() { return 0; }

int GDriverContext::IsResolutionSupported(int16_t x, int16_t y) {
  GObject* list = Descendant(GetPrinterSettings(), attrid::kResolutionList);
  // Both values must match within the same entry. With the entries 600 x 600 and 1200 x 600, a
  // query for 1200 x 600 gives 1, while 1200 x 1200 gives 0 although 1200 occurs in the list.
  return AnyChild(list, [x, y](GObject& element) {
           int16_t ex = 0;
           int16_t ey = 0;
           return ReadShort(&element, attrid::kResolutionX, &ex) && ReadShort(&element, attrid::kResolutionY, &ey) &&
                  ex == x && ey == y;
         })
             ? 1
             : 0;
}

int GDriverContext::MapPaperToForm(int16_t paperCode, int16_t* mediaId) {
  GResourceMappingList* mappings = GetPaperMappings();
  // In the paper mappings the key is the media id and the mapped id is the paper code. For a
  // mapping with key 2 and mapped id 9, this method turns 9 into 2 and MapFormToPaper turns 2 into
  // 9.
  GResourceMapping* mapping = mappings != nullptr ? mappings->FindByMappedId(paperCode) : nullptr;
  if (mapping == nullptr) return 0;
  // The output may be null, which makes the call a plain test for existence. On failure it is not
  // written, so a caller's preset value survives.
  if (mediaId != nullptr) *mediaId = mapping->GetKeyId();
  return 1;
}

int GDriverContext::MapFormToPaper(int16_t mediaId, int16_t* paperCode) {
  GResourceMappingList* mappings = GetPaperMappings();
  GResourceMapping* mapping = mappings != nullptr ? mappings->FindByKeyId(mediaId) : nullptr;
  if (mapping == nullptr) return 0;
  if (paperCode != nullptr) *paperCode = mapping->GetMappedId();
  return 1;
}

int16_t DefaultPaperForCountry(int32_t country) {
  // Tests three closed ranges of country codes: 0 to 2, 50 to 59 and 500 to 599. Thus 1, 52 and
  // 506 give letter, while 3, 49 and any negative code give A4.
  const bool letter = (country >= 0 && country <= 2) || (country >= 50 && country <= 59) ||
                      (country >= 500 && country <= 599);
  return letter ? mediaid::kLetter : mediaid::kA4;
}

int16_t GDriverContext::GetDefaultPaperId() {
  // 0 means "not determined yet". The result, including the letter fallback for a missing factory
  // or locale, is kept from then on; neither InstallModel nor Reattach clears it, as it does not
  // depend on the printer.
  if (defaultPaperId_ == 0) {
    GOSFactory* os = GetOSFactory();
    std::unique_ptr<GLocaleInfo> locale = os != nullptr ? os->CreateLocaleInfo() : nullptr;
    defaultPaperId_ = locale != nullptr ? DefaultPaperForCountry(locale->GetInt(GLocaleInfo::kICountry))
                                        : mediaid::kLetter;
  }
  return defaultPaperId_;
}

int GDriverContext::ValidatePaperInSettings(GObject* settings, int16_t paperId) {
  // Orientation and resolution are read from the settings for the sake of the common signature.
  // The ValidatePaperId below ignores them and judges by the paper id alone.
  const PageGeometry g = GeometryOf(settings);
  return ValidatePaperId(settings, paperId, g.orientation, g.xRes, g.yRes);
}

int GDriverContext::ValidatePaperId(GObject* /*settings*/, int16_t paperId, int16_t /*orientation*/,
                                    int16_t /*xRes*/, int16_t /*yRes*/) {
  // Compared without sign, so that ids stored as negative 16-bit values count as large ones: -1
  // becomes 65535 and falls into the custom range. The answer 2 covers both custom ids and ids
  // missing from the list.
  if (static_cast<uint16_t>(paperId) >= static_cast<uint16_t>(mediaid::kFirstCustom)) return 2;
  GObject* list = Descendant(GetPrinterSettings(), attrid::kPaperIds);
  // With no list to check against, a paper below the custom range is accepted with 1. An empty
  // list is different: nothing matches in it, and the answer is 2.
  if (list == nullptr) return 1;
  return AnyChild(list,
                  [paperId](GObject& element) {
                    auto* value = dynamic_cast<GValueAttribute*>(&element);
                    return value != nullptr && value->GetValue() == paperId;
                  })
             ? 1
             : 2;
}

std::u16string GDriverContext::GetResourcePath() {
  // The first search finds the element by id, the second makes sure that a string attribute is
  // what comes back. If either fails, the path is empty.
  auto* path =
      FindKind<GStringAttribute>(Descendant(GetPrinterSettings(), attrid::kResourceLibrary), attrid::kResourceLibrary);
  return path != nullptr ? NarrowToWide(path->GetString()) : std::u16string();
}

int16_t GDriverContext::NormalizeMediaId(GObject* /*settings*/, int16_t mediaId) { return mediaId; }

int GDriverContext::MapFormIndexToPaper(int32_t /*formIndex*/, int16_t* /*paperCode*/) { return 0; }

int GDriverContext::IsNameAllowed(std::string_view name) {
  GObject* list = Descendant(GetPrinterSettings(), attrid::kReservedNames);
  // The answer is inverted: a name found in the list gives 0. The comparison is exact, so case
  // matters here, unlike in VariantSettings, and a missing list allows every name.
  return AnyChild(list,
                  [name](GObject& element) {
                    auto* text = dynamic_cast<GStringAttribute*>(&element);
                    return text != nullptr && text->GetString() == name;
                  })
             ? 0
             : 1;
}

int16_t GDriverContext::ConnectProvider(int /*flag*/) {
  // The channel belongs to this call and is destroyed on return. A missing channel and missing
  // printer settings give the same kNoProvider; otherwise the answer of Query is passed on
  // unchanged.
  std::unique_ptr<GPMLDescriptorHelper> channel(
      GetProviderRegistry().CreateContextChannel(this, portName_, provcaps::kSettingsUpdate));
  if (!channel) return kNoProvider;
  GObject* settings = GetPrinterSettings();
  if (settings == nullptr) return kNoProvider;
  return channel->Query(settings, 1);
}

// ---- named stores and settings snapshots --------------------------------------------------------------

GCountedPtr GDriverContext::LoadNamedStore(const std::u16string& name) {
  GOSFactory* os = GetOSFactory();
  // An empty pointer is also the answer without an OS factory, so callers need a single test to
  // know whether they have an object.
  return os != nullptr ? os->LoadObject(this, name, 0) : GCountedPtr();
}

int GDriverContext::SaveNamedStore(const std::u16string& name, const GObject* object) {
  GOSFactory* os = GetOSFactory();
  return os != nullptr && object != nullptr ? os->SaveObject(this, name, object) : 0;
}

namespace {

// The installed options that the automatic configuration compares, as 16-bit values and as strings.
constexpr std::array<int32_t, 15> kSnapshotValues{attrid::kDriverWorkSpace,
                                                  attrid::kMemorySize,
                                                  attrid::kPrinterMakesCopies,
                                                  attrid::kScanner,
                                                  attrid::kDuplexUnit,
                                                  attrid::kManualDuplex,
                                                  attrid::kPrinterCollates,
                                                  attrid::kStacker,
                                                  attrid::kHardDisk,
                                                  attrid::kEnvelopeFeeder,
                                                  attrid::kJobRetentionEnabled,
                                                  attrid::kScaleFromLarge,
                                                  attrid::kPhysicalCheck,
                                                  attrid::kPostInsertionKit,
                                                  attrid::kPunchUnit};
constexpr std::array<int32_t, 2> kSnapshotStrings{attrid::kOutputAccessory, attrid::kInputAccessory};
// Models that keep their settings when the last update came from the administrator or the automatic
// configuration.
constexpr int16_t kModelsKeepingSettings[] = {14113, 14119};

}  // namespace

int16_t GDriverContext::RegisterExtension(std::string_view library, int flag) {
  // The answer when the printer does not allow extensions.
  constexpr int16_t kNotAllowed = 5;
  auto* allowed = FindKind<GValueAttribute>(GetPrinterSettings(), attrid::kExtensionsAllowed);
  const int16_t allowedValue = allowed != nullptr ? allowed->GetValue() : 0;
  // An empty library name turns the call into a query. It is answered before the permission test,
  // so a printer that forbids extensions answers 0 here and 5 when a library is named.
  if (library.empty()) return allowedValue;
  if (allowedValue == 0) return kNotAllowed;
  GExtensionManager manager(this);
  // Flag 0 registers the library and any other value unregisters it. Both need the permission
  // checked above, so removing an extension is also refused when extensions are not allowed.
  return flag == 0 ? manager.Register(library) : manager.Unregister(library);
}

namespace {

// The settings (360) of the printer model entry of list 369 whose name (370) equals the name, ignoring
// case, or none.
GAttribute* VariantSettings(GObject* printerSettings, std::u16string_view name) {
  const auto sameIgnoringCase = [](std::u16string_view a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      // Folds the letters A to Z and nothing else: "Model" equals "MODEL", but accented letters
      // have to match exactly.
      const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
      // The byte is widened through unsigned char so that it does not take a sign along. Byte 0xE9
      // becomes 0x00E9; where char is signed, a direct conversion would give 0xFFE9 and never
      // match.
      if (lower(a[i]) != lower(static_cast<char16_t>(static_cast<unsigned char>(b[i])))) return false;
    }
    return true;
  };
  GObject* list = Descendant(printerSettings, attrid::kVariants);
  if (list == nullptr) return nullptr;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it && it->Next()) {
    GObject* entry = it->Current();
    auto* entryName = dynamic_cast<GStringAttribute*>(ChildById(entry, attrid::kVariantName));
    // An entry without a string name is passed over. A null entry is covered as well, because
    // ChildById answers null for it.
    if (entryName == nullptr || !sameIgnoringCase(name, entryName->GetString())) continue;
    // The first entry with the name decides. If its settings are missing, the result is null and
    // later entries of the same name are not tried.
    return dynamic_cast<GAttribute*>(ChildById(entry, attrid::kJobSettings));
  }
  return nullptr;
}

}  // namespace

int GDriverContext::LookupAlias(std::u16string_view name, GAttribute* target) {
  // A null target, an unknown name and an entry without settings all lead to 0, and in each case
  // the target is left as it was.
  GAttribute* settings = target != nullptr ? VariantSettings(GetPrinterSettings(), name) : nullptr;
  if (settings == nullptr) return 0;
  // A copy: the merge shares what it takes, and the settings must not change the printer model.
  GCountedPtr copy(settings->DeepCopy());
  target->AssignFrom(dynamic_cast<GAttribute*>(copy.Get()));
  return 1;
}

int GDriverContext::SelectModelByName(std::u16string_view name, GAttribute* settings) {
  return LookupAlias(name, settings);
}

int GDriverContext::CheckAutoConfiguration(GObject* settings) {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr || settings == nullptr) return 1;
  // The answer 0 means that the stored snapshot or the last update speaks against the present
  // settings. 1 means that nothing does, which includes having no factory, no settings or no
  // snapshot to compare.
  GCountedPtr snapshot = os->LoadObject(this, u"PhySetting", 0);
  if (!snapshot) return 1;
  int answer = 1;
  // The fallback text equals neither "Admin" nor "Auto", so receiving it leaves the answer at 1.
  const std::u16string update = os->GetPrinterDataString(this, u"LastUpdateType", u"FAILED");
  if (update == u"Admin" || update == u"Auto") {
    int16_t model = 0;
    const bool known = ReadShort(GetPrinterSettings(), attrid::kPrinterModel, &model);
    // A model that cannot be read is treated like one that does not keep its settings. For 14113
    // and 14119 the answer stays 1 at this point, but the comparisons below can still change it to
    // 0.
    if (!known || (model != kModelsKeepingSettings[0] && model != kModelsKeepingSettings[1])) answer = 0;
  }
  // An option counts when it exists on both sides, so one missing from an older snapshot is no
  // difference. A duplex unit that is 1 now and 0 in the snapshot gives 0 at once, whatever the
  // model.
  for (int32_t id : kSnapshotValues) {
    int16_t now = 0;
    int16_t then = 0;
    if (ReadShort(settings, id, &now) && ReadShort(snapshot.Get(), id, &then) && now != then) return 0;
  }
  for (int32_t id : kSnapshotStrings) {
    auto* now = FindKind<GStringAttribute>(settings, id);
    auto* then = FindKind<GStringAttribute>(snapshot.Get(), id);
    if (now != nullptr && then != nullptr && now->GetString() != then->GetString()) return 0;
  }
  return answer;
}

GObject* GDriverContext::CopyPrintingValues(GObject* source, GObject* destination) {
  struct Row {
    ClassId kind;
    int32_t from;
    int32_t to;
  };
  // The n-up choice, its borders and its order.
  static constexpr Row kRows[] = {{GValueAttribute::kClassId, attrid::kPagesPerSheet, attrid::kPagesPerSheet},
                                  {GValueAttribute::kClassId, attrid::kPageBorders, attrid::kPageBorders},
                                  {GValueAttribute::kClassId, attrid::kPageOrder, attrid::kPageOrder}};
  // The values keep their ids but sit under different parents: the printing node in the source and
  // the page layout node in the destination. A row is copied when both ends exist; nothing is
  // created.
  GObject* from = Descendant(source, attrid::kPrinting);
  GObject* to = Descendant(destination, attrid::kPageLayout);
  for (const Row& row : kRows) {
    if (row.kind != GValueAttribute::kClassId) continue;
    auto* value = FindKind<GValueAttribute>(from, row.from);
    auto* target = FindKind<GValueAttribute>(to, row.to);
    if (value != nullptr && target != nullptr) target->SetValue(value->GetValue());
  }
  return destination;
}

// ---- the job's resources ------------------------------------------------------------------------------

GObject* GDriverContext::GetJobSettings(GResourceMappingList& mappings) {
  // Fills `mappings` with one mapping for each entry of the job's resource list and returns that
  // list, which stays owned by the job settings. The job settings are created if there are none
  // yet.
  GObject* list = Descendant(GetOrCreateJobSettings(), attrid::kJobResources);
  if (list == nullptr) return nullptr;
  int16_t key = mediaid::kFirstJobResourceKey;
  int16_t mapped = mediaid::kFirstJobResourceMapped;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it && it->Next()) {
    // Both numbers rise with every entry, even if its mapping is turned down. The third entry
    // therefore gets kFirstJobResourceKey + 2 as its key and kFirstJobResourceMapped + 2 as its
    // mapped id.
    auto mapping = std::make_unique<GResourceMapping>(0, mapped++, key++, 0);
    // On success the list owns the mapping and the local pointer must let go, or it would be
    // deleted twice. When the key is turned down, the pointer still owns the mapping and deletes
    // it.
    if (mappings.AddUniqueKey(mapping.get()) != 0) mapping.release();
  }
  return list;
}

int GDriverContext::EnsureJobMapping(int16_t keyId) {
  GResourceMappingList* resources = GetResourceMappings();
  if (resources != nullptr && resources->FindByKeyId(keyId) != nullptr) return 1;
  // The job's mappings are built in a temporary list just for this search. Nothing is added to the
  // resource mappings: the method tests whether a key is known and does not store one.
  GResourceMappingList job;
  GetJobSettings(job);
  return job.FindByKeyId(keyId) != nullptr ? 1 : 0;
}

// First every mapping of the resource mappings: with a key the callback gets (the mapping when
// `passEntry` is set, else none; counter; key; found out; no name), and an answer other than 1 ends this
// phase. Then the mappings made for the job's resource list, in step with its entries: with a key the
// callback gets (the mapping and the entry's text when `passEntry` is set, else none and no name); its
// answers are not used. Without a key no callback is made and every entry counts as found. The counter
// rises for every entry.
int GDriverContext::EnumResourceEntries(ResourceEntryCallback callback, void* key, int passEntry, int32_t* counter) {
  int32_t localCounter = 0;
  // A counter passed in is not reset, so a caller can run several enumerations with one continuing
  // count. The local one lets the rest of the method do without null tests.
  if (counter == nullptr) counter = &localCounter;
  const bool withKey = key != nullptr && callback != nullptr;
  bool anyFound = false;
  if (GResourceMappingList* resources = GetResourceMappings()) {
    for (uint32_t i = 0; i < resources->GetCount(); ++i) {
      auto* mapping = dynamic_cast<GResourceMapping*>(resources->ChildAt(i));
      int answer = 1;
      if (withKey) {
        int found = 0;
        answer = callback(passEntry != 0 ? mapping : nullptr, counter, key, &found, nullptr);
        anyFound = anyFound || found != 0;
      } else {
        anyFound = true;
      }
      // Raised after the callback, which therefore sees the position of the entry counted from the
      // caller's starting value. The entry that ends the phase is counted too.
      ++*counter;
      if (answer != 1) break;
    }
  }
  // Starts empty so that the keys made by GetJobSettings cannot clash with others. That keeps
  // mapping number n beside list entry number n, on which the loop below relies.
  GResourceMappingList job;
  GObject* list = GetJobSettings(job);
  if (list != nullptr) {
    std::unique_ptr<GIterator> it = list->CreateIterator();
    uint32_t index = 0;
    // Ends with the shorter of the two sequences, so a mapping is never read past the end of the
    // list.
    while (it && it->Next() && index < job.GetCount()) {
      auto* mapping = dynamic_cast<GResourceMapping*>(job.ChildAt(index++));
      if (withKey) {
        int found = 0;
        if (passEntry != 0) {
          auto* text = dynamic_cast<GStringAttribute*>(it->Current());
          const std::u16string name = text != nullptr ? NarrowToWide(text->GetString()) : std::u16string();
          callback(mapping, counter, key, &found, &name);
        } else {
          callback(nullptr, counter, key, &found, nullptr);
        }
        anyFound = anyFound || found != 0;
      } else {
        anyFound = true;
      }
      ++*counter;
    }
  }
  // "Nothing found" is -1 and not 0. Both answers are true in a condition, so callers have to
  // compare with 1.
  return anyFound ? 1 : -1;
}

// ---- driver upgrade -----------------------------------------------------------------------------------

GCountedPtr RoundTripThroughCodec(const GObject& object, GCompactSettingsCodec& codec, GDriverContextBase* context,
                                  int mode) {
  constexpr int kAttempts = 3;
  constexpr int kBinary = 1;
  size_t size = StoredObjectSize(&object);
  // Half as much again is reserved, since the encoded form can differ in length from the stored
  // form. A stored size of 1000 gives attempts with 1500, 3000 and 6000 bytes, after which the
  // conversion is given up.
  size += size / 2;
  // Doubling 0 would leave it at 0 in every attempt.
  if (size == 0) size = 1;
  for (int attempt = 0; attempt < kAttempts; ++attempt, size *= 2) {
    std::vector<uint8_t> buffer(size);
    GObjectOutStream out(buffer.data(), buffer.size(), kBinary);
    // The stream need not stand at 0 once it is constructed. Taking both positions hands the
    // decoder exactly the bytes that the codec wrote.
    const uint64_t start = out.Tell();
    // A refusal by the codec ends the conversion at once. Another attempt is made when the stream
    // has failed although the codec reported success.
    if (!codec.Encode(object, out.GetStream(), mode)) return GCountedPtr();
    // Flushed before the test, because output still held back could otherwise overrun the buffer
    // after the stream had been found good.
    out.GetStream().Flush();
    if (!out.GetStream().IsGood()) continue;  // did not fit: a larger buffer
    const uint64_t end = out.Tell();
    GObjectInStream in(buffer.data() + start, static_cast<size_t>(end - start), kBinary);
    return codec.Decode(in.GetStream(), context, mode);
  }
  return GCountedPtr();
}

// With no codec, Upgrade leaves out the round trip and goes straight to the conversion of legacy
// presets.
GCompactSettingsCodec* GDriverContext::GetUpgradeCodec() { return nullptr; }

GCountedPtr GDriverContext::ConvertLegacyPresets(GObject& legacy) {
  GObject* templ = Descendant(GetPrinterSettings(), attrid::kPresetTemplate);
  // Without a current template there is nothing to build presets from. The empty result passes
  // through Upgrade to its callers, which then save nothing, so the stored object remains as it
  // is.
  if (templ == nullptr) return GCountedPtr();
  GCountedPtr container(new GAttributeComposite(kLegacyPresetContainer));
  std::unique_ptr<GIterator> presets = legacy.CreateIterator();
  while (presets && presets->Next()) {
    GObject* preset = presets->Current();
    if (preset == nullptr) continue;
    GCountedPtr copy(templ->DeepCopy());
    // A single failed copy abandons the whole conversion, so that an incomplete set of presets is
    // never saved over the old one.
    if (!copy) return GCountedPtr();
    if (preset->GetId() == attrid::kPresetTemplate) {
      // A template entry keeps the current template but for its name, description and two choices.
      for (int32_t id : {attrid::kPresetName, attrid::kWatermark, attrid::kCustomQualityPreset, attrid::kPaper}) {
        if (GObject* child = ChildById(preset, id)) copy->ReplaceById(id, child);
      }
    } else {
      // An ordinary preset must not keep the id copied from the template, since that id is what
      // marks a template entry in the test above.
      copy->SetId(0);
      // The ids are gathered first because ReplaceById changes the very children that the iterator
      // walks over.
      std::vector<int32_t> ids;
      std::unique_ptr<GIterator> it = copy->CreateIterator();
      while (it && it->Next()) {
        if (GObject* child = it->Current()) ids.push_back(child->GetId());
      }
      // The template decides which children exist. If it has A and B and the old preset has B and
      // C, the result has A from the template and B from the preset, and C is dropped.
      for (int32_t id : ids) {
        if (GObject* child = ChildById(preset, id)) copy->ReplaceById(id, child);
      }
      GObject* name = ChildById(preset, attrid::kPresetName);
      // The name is the exception to that rule: it is carried over even if the template has no
      // name child, so the preset does not become nameless.
      if (name != nullptr && ChildById(copy.Get(), attrid::kPresetName) == nullptr) {
        copy->AddChild(name->DeepCopy());
      }
    }
    // Detach gives the reference to the container. From here on the local pointer no longer
    // releases the copy.
    container->AddChild(copy.Detach());
  }
  return container;
}

GCountedPtr GDriverContext::Upgrade(GCountedPtr object) {
  // An empty pointer passes straight through, which lets callers hand in the result of a load
  // without testing it first.
  if (!object) return object;
  if (GCompactSettingsCodec* codec = GetUpgradeCodec()) {
    object = RoundTripThroughCodec(*object, *codec, this, compactmode::kWide);
    if (!object) return object;
  }
  // Tested after the round trip, as the decoded object is the one to convert. The old object stays
  // alive during the conversion, because the assignment replaces it only when the result is ready.
  if (object->GetId() == kLegacyPresetContainer) object = ConvertLegacyPresets(*object);
  return object;
}

int GDriverContext::LoadNamedObject(std::string_view name) {
  GOSFactory* os = GetOSFactory();
  const std::u16string wide = NarrowToWide(name);
  if (os == nullptr || wide.empty()) return 0;
  // More than a load: the object is read, upgraded and written back under the same name. If
  // loading or upgrading fails, nothing is written and the answer is 0.
  GCountedPtr object = Upgrade(os->LoadObject(this, wide, 1));
  return object ? os->SaveObject(this, wide, object.Get()) : 0;
}

int GDriverContext::ReloadNamedObject(int32_t storeId) {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr) return 0;
  std::unique_ptr<GDataStoreProxy> proxy = os->CreateDataStoreProxy(this);
  if (!proxy) return 0;
  GCountedPtr object = Upgrade(proxy->LoadNumberedObject(storeId, 1));
  // Saved under the object's own id, which the conversion may have changed.
  return object ? os->SaveObject(this, GDataStoreProxy::NumberedName(object->GetId()), object.Get()) : 0;
}

// ---- media, forms and trays ---------------------------------------------------------------------------

PageGeometry GeometryOf(GObject* settings) {
  PageGeometry g;
  ReadShort(settings, attrid::kOrientation, &g.orientation);
  // X and Y are searched below the resolution node and not in the whole tree, because the same ids
  // are also used elsewhere, for instance in the entries of the printer's resolution list.
  GObject* resolution = Descendant(settings, attrid::kResolution);
  ReadShort(resolution, attrid::kResolutionX, &g.xRes);
  ReadShort(resolution, attrid::kResolutionY, &g.yRes);
  return g;
}

namespace {

// The defaults leave both bounds open: 0 to 0x7FFF is the whole range of non-negative 16-bit
// sizes.
struct SizeLimits {
  GShortSize minimum{0, 0};
  GShortSize maximum{0x7FFF, 0x7FFF};
};

// The custom limits of a media list for a rotation and resolution: the sizes of its media 17385
// (minimum) and 17384 (maximum); a bound whose media is missing stays open.
SizeLimits CustomLimits(GMediaPool* pool, int16_t rotation, int16_t xRes, int16_t yRes) {
  SizeLimits limits;
  if (pool == nullptr) return limits;
  const auto x = static_cast<uint16_t>(xRes);
  const auto y = static_cast<uint16_t>(yRes);
  if (GMedia* m = pool->FindMediaById(mediaid::kCustomMinimum, rotation, x, y)) limits.minimum = m->GetSize();
  if (GMedia* m = pool->FindMediaById(mediaid::kCustomMaximum, rotation, x, y)) limits.maximum = m->GetSize();
  return limits;
}

// The media with equal margins on opposite sides, the larger of each pair.
GMedia* SymmetricMedia(const GMedia& m) {
  const GShortSize size = m.GetSize();
  const GShortPoint origin = m.GetPrintableOrigin();
  const GShortSize trailing = m.GetTrailingMargins();
  // The wider margin wins, so the printable area can shrink but never grow. For a width of 5100
  // with 100 on the left and 150 on the right, both become 150 and the printable width is 5100 -
  // 300 = 4800.
  const int16_t left = std::max(origin.x, trailing.width);
  const int16_t top = std::max(origin.y, trailing.height);
  const GShortSize printable{static_cast<int16_t>(size.width - 2 * left),
                             static_cast<int16_t>(size.height - 2 * top)};
  // Two ids are carried over: GetId is the one that EnumMediaSizes looks up in the paper mappings,
  // and the qualified call reads the id of the base object.
  return new GMedia(m.GetName().c_str(), size, printable, GShortPoint{left, top}, m.GetRotation(), m.GetId(),
                    m.GetXResolution(), m.GetYResolution(), m.GObject::GetId(), m.GetCode(),
                    m.GetFirstName().c_str(), m.GetTypeName().c_str());
}

// Callback of IsFormPrintable: found when the media's paper mapping gives the paper code in `key`.
int MatchPaperCode(GMedia*, GResourceMapping* mapping, int32_t*, void* key, int* found) {
  // The callbacks here share one protocol: 1 asks for the next entry, and 0 stops the walk after
  // `found` has been set. The key must point to an int16_t, as the cast cannot check it.
  if (mapping == nullptr || mapping->GetMappedId() != *static_cast<int16_t*>(key)) return 1;
  *found = 1;
  return 0;
}

// Callback of HasTrayCode: found when the tray's OS tray mapping gives the bin code in `key`.
int MatchBinCode(GTray*, GResourceMapping* mapping, int32_t*, void* key, int* found) {
  if (mapping == nullptr || mapping->GetMappedId() != *static_cast<int16_t*>(key)) return 1;
  *found = 1;
  return 0;
}

// Callback of HasInstalledTray: found when the tray has the id in `key`.
int MatchTrayId(GTray* tray, GResourceMapping*, int32_t*, void* key, int* found) {
  // Looks at the tray alone and ignores the mapping, which may be null because HasInstalledTray
  // does not ask for mapped trays.
  if (tray->GetId() != *static_cast<int16_t*>(key)) return 1;
  *found = 1;
  return 0;
}

bool Within(uint32_t width, uint32_t height, const SizeLimits& limits) {
  // Negative minimums are raised to 0 before the conversion; -1 would otherwise become 4294967295
  // and shut out every size. A negative maximum admits nothing. Both bounds are inclusive.
  return width >= static_cast<uint32_t>(std::max<int16_t>(limits.minimum.width, 0)) &&
         height >= static_cast<uint32_t>(std::max<int16_t>(limits.minimum.height, 0)) &&
         limits.maximum.width >= 0 && limits.maximum.height >= 0 &&
         width <= static_cast<uint32_t>(limits.maximum.width) && height <= static_cast<uint32_t>(limits.maximum.height);
}

}  // namespace

GMediaPool* GDriverContext::GetMediaSizes() {
  GObject* settings = GetPrinterSettings();
  int16_t emulation = 0;
  int16_t symmetric = 0;
  // Existing job settings are consulted but not created here. Without them both switches stay 0
  // and the printer's own media list is the answer.
  if (jobSettings_) {
    ReadShort(jobSettings_.Get(), attrid::kMarginEmulation, &emulation);
    ReadShort(jobSettings_.Get(), attrid::kSymmetricMargins, &symmetric);
  }
  // Margin emulation has its own list and takes precedence, so the switch for symmetric margins
  // has no effect while it is on.
  if (emulation != 0) return FindKind<GMediaPool>(settings, attrid::kMarginEmulationMediaList);
  auto* list = FindKind<GMediaPool>(settings, attrid::kMediaList);
  if (symmetric == 0 || list == nullptr) return list;
  // Built once from the printer's list and kept in the context. Turning the switch off and on
  // again reuses it, since it depends on the printer's media alone; InstallModel and Reattach drop
  // it.
  if (!mediaList_) {
    GCountedPtr derived(new GMediaPool(0));
    auto* pool = derived.As<GMediaPool>();
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
      if (const auto* media = dynamic_cast<const GMedia*>(list->ChildAt(i))) pool->AddChoice(SymmetricMedia(*media));
    }
    mediaList_ = std::move(derived);
  }
  return mediaList_.As<GMediaPool>();
}

int GDriverContext::EnumMediaSizes(MediaSizeCallback callback, void* key, int16_t orientation, int16_t xRes,
                                   int16_t yRes, int useMapping, int customLimits, int32_t* counter) {
  GMediaPool* pool = GetMediaSizes();
  if (pool == nullptr) return -1;
  int32_t localCounter = 0;
  if (counter == nullptr) counter = &localCounter;
  // The limits are looked up for the requested orientation and resolution. With customLimits 0
  // they stay open, so the iterator does not leave out media for their size unless it is negative.
  const SizeLimits limits = customLimits != 0 ? CustomLimits(pool, orientation, xRes, yRes) : SizeLimits{};
  const bool withKey = key != nullptr && callback != nullptr;
  GResourceMappingList* mappings = GetPaperMappings();
  bool anyFound = false;
  std::unique_ptr<GIterator> it = pool->CreateMediaIterator(
      orientation, static_cast<uint16_t>(xRes), static_cast<uint16_t>(yRes), limits.minimum, limits.maximum);
  while (it->Next()) {
    auto* media = dynamic_cast<GMedia*>(it->Current());
    GResourceMapping* mapping = mappings != nullptr ? mappings->FindByKeyId(media->GetId()) : nullptr;
    // Passed over before the callback and the counter, so with useMapping the count covers just
    // the media that have a paper code.
    if (useMapping != 0 && mapping == nullptr) continue;
    int answer = 1;
    if (withKey) {
      int found = 0;
      answer = callback(media, mapping, counter, key, &found);
      anyFound = anyFound || found != 0;
    } else {
      anyFound = true;
    }
    ++*counter;
    if (answer != 1) break;
  }
  return anyFound ? 1 : -1;
}

int GDriverContext::IsPaperOffered(int16_t orientation, int16_t xRes, int16_t yRes, int16_t paperCode,
                                   bool scaleFromLarge) {
  // The first attempt applies the printer's custom limits; the second, made only if large papers
  // may be scaled down, leaves them open. A custom size just above the maximum thus fails the
  // first and can pass the second.
  if (IsFormPrintable(orientation, xRes, yRes, 1, paperCode) != 0) return 1;
  return scaleFromLarge ? IsFormPrintable(orientation, xRes, yRes, 0, paperCode) : 0;
}

int GDriverContext::IsFormPrintable(int16_t orientation, int16_t xRes, int16_t yRes, int customLimits,
                                    int16_t paperCode) {
  int16_t key = paperCode;
  if (EnumMediaSizes(&MatchPaperCode, &key, orientation, xRes, yRes, 1, customLimits, nullptr) == 1) return 1;
  // Without job settings there are no custom sizes to look through, and the paper is not refused
  // on that ground.
  if (!jobSettings_) return 1;
  // The limits of custom sizes are taken at rotation 0 whatever the orientation.
  const SizeLimits limits = customLimits != 0 ? CustomLimits(GetMediaSizes(), 0, xRes, yRes) : SizeLimits{};
  GObject* sizes = Descendant(jobSettings_.Get(), attrid::kCustomSizes);
  // The resolution must be positive because it is converted to unsigned below, where a negative
  // value would become a huge one.
  if (sizes == nullptr || xRes <= 0 || yRes <= 0) return 0;
  std::unique_ptr<GIterator> it = sizes->CreateIterator();
  while (it && it->Next()) {
    const auto* size = dynamic_cast<const GCustomMediaSize*>(it->Current());
    int16_t code = 0;
    // The code stored in a custom size is a media id, so it goes through the paper mappings before
    // it is compared with the requested paper code. A size without a mapping cannot match.
    if (size == nullptr || MapFormToPaper(size->GetPaperCode(), &code) == 0 || code != paperCode) continue;
    uint32_t width = 0;
    uint32_t height = 0;
    if (size->GetSizeInDots(static_cast<uint32_t>(xRes), static_cast<uint32_t>(yRes), width, height) &&
        Within(width, height, limits)) {
      return 1;
    }
  }
  return 0;
}

int GDriverContext::FindTrayForMedia(TrayCallback callback, void* key, int useMap, int32_t* counter) {
  int32_t localCounter = 0;
  if (counter == nullptr) counter = &localCounter;
  const bool withKey = key != nullptr && callback != nullptr;
  GResourceMappingList* trayMap = GetOSTrayMap();
  GObject* devices = GetPaperHandlingDevices();
  bool anyFound = false;

  // One pass over the installed input trays; `only` limits it to the trays of one id.
  const auto pass = [&](const int16_t* only) {
    std::unique_ptr<GIterator> d = devices != nullptr ? devices->CreateIterator() : nullptr;
    while (d && d->Next()) {
      auto* device = dynamic_cast<GPaperHandlingDevice*>(d->Current());
      // Trays count only when they belong to an input device that is installed. ApplyExtensionMaps
      // changes that state, so the answers can differ before and after it.
      if (device == nullptr || device->GetKind() != GPaperHandlingDevice::kInput || device->IsInstalled() == 0) {
        continue;
      }
      std::unique_ptr<GIterator> t = device->CreateIterator();
      while (t->Next()) {
        auto* tray = dynamic_cast<GTray*>(t->Current());
        if (tray == nullptr || (only != nullptr && tray->GetId() != *only)) continue;
        GResourceMapping* mapping = trayMap != nullptr ? trayMap->FindByKeyId(tray->GetId()) : nullptr;
        if (useMap != 0 && mapping == nullptr) continue;
        int answer = 1;
        if (withKey) {
          int found = 0;
          answer = callback(tray, mapping, counter, key, &found);
          anyFound = anyFound || found != 0;
        } else {
          anyFound = true;
        }
        ++*counter;
        // Ends this pass, not the whole search: with a preferred order, the passes for the
        // remaining ids still run. anyFound keeps an earlier hit through them.
        if (answer != 1) return;
      }
    }
  };

  // A preferred order sets both the sequence and the choice of trays. With trays 1, 2 and 3 and
  // the order 3, 1, tray 3 is visited first, then tray 1, and tray 2 not at all.
  if (GObject* order = Descendant(GetPrinterSettings(), attrid::kPreferredTrayOrder)) {
    std::unique_ptr<GIterator> it = order->CreateIterator();
    while (it && it->Next()) {
      auto* value = dynamic_cast<GValueAttribute*>(it->Current());
      if (value == nullptr) continue;
      const int16_t id = value->GetValue();
      pass(&id);
    }
  } else {
    pass(nullptr);
  }
  return anyFound ? 1 : -1;
}

int GDriverContext::HasTrayCode(int16_t binCode) {
  int16_t key = binCode;
  // Mapped trays are demanded with the 1, because the bin code exists only in the mapping.
  return FindTrayForMedia(&MatchBinCode, &key, 1, nullptr) == 1 ? 1 : 0;
}

int GDriverContext::HasInstalledTray(int16_t trayId) {
  int16_t key = trayId;
  // No mapping is needed to compare tray ids. If the printer has a preferred order, an installed
  // tray that the order leaves out is not found.
  return FindTrayForMedia(&MatchTrayId, &key, 0, nullptr) == 1 ? 1 : 0;
}

int GDriverContext::AddCustomForm(GObject* mediaList, GCustomMediaSize* media) {
  if (mediaList == nullptr || media == nullptr) return 0;
  // The codes in use by the other sizes of the list.
  std::vector<bool> used(static_cast<size_t>(mediaid::kLastCustomForm - mediaid::kFirstCustomForm + 1), false);
  std::unique_ptr<GIterator> it = mediaList->CreateIterator();
  while (it && it->Next()) {
    auto* size = dynamic_cast<GCustomMediaSize*>(it->Current());
    // The size itself is left out, so if it is already in the list its present code counts as free
    // and can be given to it again.
    if (size == nullptr || size == media) continue;
    const int16_t code = size->GetPaperCode();
    if (code >= mediaid::kFirstCustomForm && code <= mediaid::kLastCustomForm)
      used[static_cast<size_t>(code - mediaid::kFirstCustomForm)] = true;
  }
  // The lowest free code is taken: with the first and third codes in use, the new size gets
  // kFirstCustomForm + 1.
  auto freeCode = std::find(used.begin(), used.end(), false);
  // With every code in use nothing has been changed yet: the size keeps its code, is not added and
  // remains the caller's responsibility.
  if (freeCode == used.end()) return 0;
  media->SetPaperCode(static_cast<int16_t>(mediaid::kFirstCustomForm + (freeCode - used.begin())));
  PlaceCustomSize(mediaList, media);
  return 1;
}

void GDriverContext::PlaceCustomSize(GObject* mediaList, GCustomMediaSize* media, SizeNameMatch sameName) {
  GObject* replaced = nullptr;
  bool listed = false;
  std::unique_ptr<GIterator> it = mediaList->CreateIterator();
  while (it && it->Next()) {
    auto* size = dynamic_cast<GCustomMediaSize*>(it->Current());
    if (size == media) listed = true;  // already held: it stays where it is
    if (size == nullptr || size == media) continue;
    const bool same = sameName != nullptr ? sameName(size->GetName(), media->GetName())
                                          : size->GetName() == media->GetName();
    // Just the first size of the same name is marked. It is removed after the walk, so that the
    // list does not change under the iterator.
    if (replaced == nullptr && same) replaced = size;
  }
  // The iterator is let go before the list it walks over is altered.
  it.reset();
  if (replaced != nullptr) {
    // RemoveChild hands the object back to the caller, which has to drop it, or it would leak.
    if (GObject* removed = mediaList->RemoveChild(replaced)) DropObject(removed);
  }
  // The list takes over `media` here, so the caller must not release it as well. A size that is
  // already listed is not added twice.
  if (!listed) mediaList->AddChild(media);
}

int GDriverContext::DeleteCustomForm(GObject* mediaList, GObject* media) {
  if (mediaList == nullptr || media == nullptr) return 0;
  // The child is identified by its address, not by its name or code. After success the caller must
  // not use the pointer again unless it holds its own reference.
  GObject* removed = mediaList->RemoveChild(media);
  if (removed == nullptr) return 0;
  DropObject(removed);
  return 1;
}

int GDriverContext::IsPaperSizeAllowed(int16_t paperCode, GObject* settings) {
  if (settings == nullptr) settings = GetOrCreateJobSettings();
  if (settings == nullptr) return 0;
  const GCustomMediaSize* size = nullptr;
  if (GObject* sizes = Descendant(settings, attrid::kCustomSizes)) {
    std::unique_ptr<GIterator> it = sizes->CreateIterator();
    while (it && it->Next() && size == nullptr) {
      const auto* s = dynamic_cast<const GCustomMediaSize*>(it->Current());
      // The code is compared as stored, without the paper mappings that IsFormPrintable uses. The
      // first size with the code is taken and the loop condition ends the walk.
      if (s != nullptr && s->GetPaperCode() == paperCode) size = s;
    }
  }
  if (size == nullptr) return 0;
  const std::unique_ptr<GMedia> area = ComputePrintableAreaForMedia(*size, settings, GetPrinterSettings());
  if (area == nullptr) return 0;
  const PageGeometry g = GeometryOf(settings);
  // Taken directly from the printer's list and not through GetMediaSizes, so the job's margin
  // switches do not affect these limits.
  auto* list = FindKind<GMediaPool>(GetPrinterSettings(), attrid::kMediaList);
  if (list == nullptr) return 0;
  const auto x = static_cast<uint16_t>(g.xRes);
  const auto y = static_cast<uint16_t>(g.yRes);
  GMedia* largest = list->FindMediaById(mediaid::kLargestCustomSize, g.orientation, x, y);
  GMedia* smallest = list->FindMediaById(mediaid::kSmallestCustomSize, g.orientation, x, y);
  // Both limits must exist for this orientation and resolution; an absent one refuses the size
  // instead of leaving that side open, as CustomLimits would.
  if (largest == nullptr || smallest == nullptr) return 0;
  const GShortSize s = area->GetSize();
  const GShortSize lo = smallest->GetSize();
  const GShortSize hi = largest->GetSize();
  // Width and height are tested separately and the bounds belong to the range. With limits of 1000
  // x 1000 and 5000 x 8000, a size of 5000 x 8000 is allowed and 5001 x 2000 is not.
  return s.width >= lo.width && s.height >= lo.height && s.width <= hi.width && s.height <= hi.height ? 1 : 0;
}

// ---- installed options --------------------------------------------------------------------------------

namespace {

// target.id := source.id (16-bit values), when both exist.
void CopyValue(GObject* source, int32_t from, GObject* target, int32_t to) {
  int16_t value = 0;
  auto* setting = FindKind<GValueAttribute>(target, to);
  // Neither side is created. If the source lacks the setting, the target keeps its old value
  // instead of being set to 0.
  if (setting != nullptr && ReadShort(source, from, &value)) setting->SetValue(value);
}

// The string of setting `id`, when it exists.
const std::string* ReadString(GObject* tree, int32_t id) {
  auto* setting = FindKind<GStringAttribute>(tree, id);
  // Points into the attribute itself, so the result is usable only while that attribute exists and
  // its text is unchanged.
  return setting != nullptr ? &setting->GetString() : nullptr;
}

// The id of the first tray of the device's selected set, or -1.
int32_t FirstTrayId(GPaperHandlingDevice& device) {
  std::unique_ptr<GIterator> it = device.CreateIterator();
  if (!it->Next()) return -1;
  auto* tray = dynamic_cast<GTray*>(it->Current());
  return tray != nullptr ? tray->GetId() : -1;
}

}  // namespace

int GDriverContext::ApplyExtensionMaps(GObject* physical) {
  // Without an argument the existing job settings serve as the source; none are created for this
  // purpose. The next step narrows a larger tree down to its physical settings.
  GObject* p = physical != nullptr ? physical : jobSettings_.Get();
  if (p != nullptr && p->GetId() != attrid::kPhysicalSettings) p = p->FindById(attrid::kPhysicalSettings);
  if (p == nullptr) return 0;

  // p is the source of the values. They go to the printer settings (c), the installed options (o)
  // and the configurations of the page description node (d) and job language node (j).
  GObject* c = GetPrinterSettings();
  GObject* o = Descendant(c, attrid::kInstalledOptions);
  GObject* printer = GetPrinterSubtree();
  GObject* d = GetNodeConfiguration(ChildById(printer, attrid::kPageDescriptionNode));
  GObject* j = GetNodeConfiguration(ChildById(printer, attrid::kJobLanguageNode));

  // The installed options.
  if (d != nullptr && FindKind<GValueAttribute>(d, attrid::kPrinterMemory) == nullptr) {
    if (GObject* duplex = FindKind<GValueAttribute>(o, attrid::kPrinterMemory)) d->AddChild(duplex->DeepCopy());
  }
  CopyValue(p, attrid::kDriverWorkSpace, d, attrid::kPrinterMemory);
  CopyValue(p, attrid::kMemorySize, o, attrid::kInstalledMemory);
  CopyValue(p, attrid::kScanner, o, attrid::kScannerInstalled);
  CopyValue(p, attrid::kDuplexUnit, o, attrid::kDuplexUnitInstalled);
  CopyValue(p, attrid::kManualDuplex, c, attrid::kManualDuplex);
  CopyValue(p, attrid::kPrinterCollates, o, attrid::kCollateSupported);
  CopyValue(p, attrid::kStacker, c, attrid::kStacker);
  if (auto* target = FindKind<GValueAttribute>(o, attrid::kHardDiskInstalled)) {
    int16_t value = 0;
    // Unlike CopyValue, this writes in every case: a missing source setting or any value other
    // than 1 sets the hard disk to 0.
    target->SetValue(ReadShort(p, attrid::kHardDisk, &value) && value == 1 ? 1 : 0);
  }
  CopyValue(p, attrid::kBackEndPhysicalValue, d, attrid::kBackEndPhysicalValue);

  // The extension stores: the bin pool and the tray and bin maps.
  // A store takes the place (and the id) of the part it replaces.
  const auto replace = [this](const char16_t* store, GObject* container, int32_t id) {
    GCountedPtr object = LoadNamedStore(store);
    // Each store is optional. When it cannot be loaded, the part that is already in the tree
    // remains.
    if (!object || container == nullptr) return;
    object->SetId(id);
    container->ReplaceById(id, object.Get());
  };
  // Must come before the device loop below, which looks up the paper-handling devices anew and so
  // works on the ones from the store.
  replace(u"VXKBinPool", o, attrid::kPaperHandlingDevices);
  if (GCountedPtr trayMap = LoadNamedStore(u"VXKOSTrayMap"); trayMap.As<GResourceMappingList>() != nullptr) {
    trayMap->SetId(attrid::kOSTrayMap);
    // The tray map is held by the context and not by the settings tree, so the member itself is
    // exchanged.
    osTrayMap_ = std::move(trayMap);
  }
  replace(u"VXKPDLTrayMap", d, attrid::kPdlTrayMap);
  replace(u"VXKPJLBinMap", j, attrid::kPjlBinMap);

  // Install and select the paper-handling devices.
  const std::string* outputName = ReadString(p, attrid::kOutputAccessory);
  const std::string* inputName = ReadString(p, attrid::kInputAccessory);
  int16_t trayFive = 0;
  int16_t fixedSet = 0;
  int16_t inputSet = 0;
  int16_t outputSet = 0;
  // The flags keep a missing setting apart from a stored 0, which could be a set to select.
  const bool hasTrayFive = ReadShort(p, attrid::kEnvelopeFeeder, &trayFive);
  const bool hasFixedSet = ReadShort(p, attrid::kSelectedFixedInputSet, &fixedSet);
  const bool hasInputSet = ReadShort(p, attrid::kSelectedInputSet, &inputSet);
  const bool hasOutputSet = ReadShort(p, attrid::kSelectedOutputSet, &outputSet);
  bool inputNamed = false;
  bool trayFiveInstalled = false;
  GObject* devices = Descendant(o, attrid::kPaperHandlingDevices);
  std::unique_ptr<GIterator> it = devices != nullptr ? devices->CreateIterator() : nullptr;
  while (it && it->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
    if (device == nullptr) continue;
    // A device that is not optional keeps its installed state; at most its selected set changes.
    // Contains is asked first, so a set number meant for another device is not applied to this
    // one.
    if (device->IsOptional() == 0) {
      const auto id = static_cast<uint16_t>(fixedSet);
      if (hasFixedSet && device->GetElementCount() > 1 && device->Contains(id)) device->Select(id);
    } else if (device->GetKind() == GPaperHandlingDevice::kOutput) {
      // Installed exactly when the name matches. Without an output name, every optional output
      // device is therefore marked as not installed.
      const bool installed = outputName != nullptr && device->GetName() == *outputName;
      device->SetInstalled(installed ? 1 : 0);
      if (installed && hasOutputSet) device->Select(static_cast<uint16_t>(outputSet));
    } else if (device->GetKind() == GPaperHandlingDevice::kInput) {
      // Each optional input device starts as not installed, and either of the two tests below can
      // install it again. This clears what an earlier configuration had left.
      device->SetInstalled(0);
      // Only the first device of that name is installed; inputNamed keeps a second one with the
      // same name out.
      if (!inputNamed && inputName != nullptr && device->GetName() == *inputName) {
        inputNamed = true;
        device->SetInstalled(1);
        const auto id = static_cast<uint16_t>(inputSet);
        if (hasInputSet && device->GetElementCount() > 1 && device->Contains(id)) device->Select(id);
      }
      // Independent of the name: an envelope feeder setting of 1 installs the first optional input
      // device whose first tray is 5. The set is selected before this, because FirstTrayId looks
      // at the selected set.
      if (!trayFiveInstalled && hasTrayFive && trayFive == 1 && FirstTrayId(*device) == 5) {
        trayFiveInstalled = true;
        device->SetInstalled(1);
      }
    }
  }

  CopyValue(p, attrid::kHeldJobs, o, attrid::kHeldJobs);
  CopyValue(p, attrid::kScaleFromLarge, c, attrid::kScaleFromLarge);
  CopyValue(p, attrid::kPrintRate, o, attrid::kPrintRate);
  // Says that physical settings were found and applied. It does not tell whether any store was
  // loaded or any value changed.
  return 1;
}
