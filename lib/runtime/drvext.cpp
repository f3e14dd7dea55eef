/*
 * Registers and unregisters driver extension libraries for a printer, and runs them during a job.
 * Registering loads a library, asks it for a callback table, and records its description, default
 * settings, trays and bins in the job settings and in named stores; unregistering takes the same
 * records out again. At job start LoadAll rebuilds per-extension slots from those records, loads
 * the job libraries and starts them. The page methods and UnloadAll then collect their data into
 * commands. Slots, settings and registered entries are tied together by one extension index, so
 * the numbering must stay dense and shared.
 */
#include "runtime/drvext.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "core/assoc.h"
#include "core/attrib.h"
#include "core/dynlib.h"
#include "core/modelrec.h"
#include "core/valattr.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "graphics/passthru.h"
#include "runtime/drvctx.h"
#include "runtime/extvalue.h"
#include "runtime/osfactry.h"
#include "runtime/paperdev.h"
#include "winplat/modules.h"

namespace {

// The text fields of the description block with the ids of their settings, in the entry's order (the
// flags, 996, stand between the third and the fourth text).
struct TextField {
  // Position of the text inside GExtensionInfo, so that Text and SetText can reach any field by
  // pointer arithmetic. The size beside it must equal the real array size there, because both
  // helpers take it as their only bound.
  size_t offset;
  size_t size;
  int32_t id;
};
// The order matters twice: Register writes the entry's children in this order, and Field falls
// back to the first row.
constexpr TextField kTexts[] = {
    {offsetof(GExtensionInfo, vendor), 40, attrid::kExtensionVendor},
    {offsetof(GExtensionInfo, name), 40, attrid::kExtensionName},
    {offsetof(GExtensionInfo, third), 32, attrid::kExtensionText3},
    {offsetof(GExtensionInfo, fourth), 30, attrid::kExtensionText4},
    {offsetof(GExtensionInfo, library), 30, attrid::kExtensionLibrary},
    {offsetof(GExtensionInfo, fifth), 40, attrid::kExtensionText5},
    {offsetof(GExtensionInfo, sixth), 60, attrid::kExtensionText6},
};

// A text of the block, read no further than its field even when the extension left no terminator.
std::string Text(const GExtensionInfo& info, const TextField& f) {
  const char* p = reinterpret_cast<const char*>(&info) + f.offset;
  return std::string(p, strnlen(p, f.size));
}

// The inverse of Text, used when LoadAll rebuilds a block from stored strings. The field is
// cleared first and one byte is kept for the terminator, so a 45-character text in a 40-byte field
// keeps its first 39 characters and still ends in zero.
void SetText(GExtensionInfo& info, const TextField& f, const std::string& text) {
  char* p = reinterpret_cast<char*>(&info) + f.offset;
  std::memset(p, 0, f.size);
  std::memcpy(p, text.data(), std::min(text.size(), f.size - 1));
}

// An id that is not in the table answers the vendor row rather than failing, so callers must pass
// one of the ids of kTexts. The reference points into the static table and stays valid.
const TextField& Field(int32_t id) {
  for (const TextField& f : kTexts)
    if (f.id == id) return f;
  return kTexts[0];
}

// The zeroed block makes a text that the extension does not fill in read as empty, which is what
// IsRequiredMissing tests for.
GExtensionInfo EmptyInfo() {
  GExtensionInfo info;
  std::memset(&info, 0, sizeof info);
  return info;
}

// A direct child by attribute id.
GObject* Child(GObject* parent, int32_t id) {
  // A null parent or one that is not a composite gives none, so calls can be nested without checks
  // in between. Only the first match at this level is found, and the pointer is borrowed from the
  // parent.
  auto* c = dynamic_cast<GAttributeComposite*>(parent);
  if (c == nullptr) return nullptr;
  for (uint32_t i = 0; i < c->GetCount(); ++i)
    if (c->ChildAt(i)->GetId() == id) return c->ChildAt(i);
  return nullptr;
}

// A missing entry and an empty text look the same to the caller.
std::string StringOf(GObject* entry, int32_t id) {
  auto* s = dynamic_cast<GStringAttribute*>(Child(entry, id));
  return s != nullptr ? s->GetString() : std::string();
}

// The fallback also covers an entry of another class. Index lookups mostly pass -1, which can
// never equal a valid index.
int16_t ValueOf(GObject* entry, int32_t id, int16_t fallback) {
  auto* v = dynamic_cast<GValueAttribute*>(Child(entry, id));
  return v != nullptr ? v->GetValue() : fallback;
}

// Changes an existing value only; when the entry has no such child, nothing is added.
void SetValue(GObject* entry, int32_t id, int16_t value) {
  if (auto* v = dynamic_cast<GValueAttribute*>(Child(entry, id))) v->SetValue(value);
}

// The list of that id in the container, made when missing. A list holding only a placeholder entry
// counts as empty: the placeholder goes.
GAttributeComposite* ListIn(GAttributeComposite* container, int32_t id) {
  auto* list = dynamic_cast<GAttributeComposite*>(Child(container, id));
  if (list == nullptr) {
    list = new GAttributeComposite(id);
    container->AddChild(list);
  }
  if (list->GetCount() == 1 && ValueOf(list->ChildAt(0), attrid::kExtensionIndex, 0) == extid::kPlaceholderIndex) {
    // The local takes the removed placeholder and releases it at the end of the block, after the
    // list has let go of it.
    GCountedPtr gone = list->Children().RemoveAt(0);
  }
  return list;
}

// Removes the entries with that index and lowers the greater indexes by one; answers whether one went.
bool RemoveIndex(GAttributeComposite* list, int16_t index) {
  bool removed = false;
  // Walks from the end because a removal shifts the later positions down. The test before the
  // decrement also ends the loop at once for an empty list, where an unsigned count minus one
  // would wrap.
  for (uint32_t i = list->GetCount(); i-- > 0;) {
    if (ValueOf(list->ChildAt(i), attrid::kExtensionIndex, -1) == index) {
      GCountedPtr gone = list->Children().RemoveAt(i);
      removed = true;
    }
  }
  // Closes the gap so that indexes stay dense: with 0, 1, 2 and 3 in the list, removing 1 leaves
  // 0, 2 and 3, which become 0, 1 and 2. An entry without an index reads as -1 and is left alone.
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    const int16_t at = ValueOf(list->ChildAt(i), attrid::kExtensionIndex, -1);
    if (at > index) SetValue(list->ChildAt(i), attrid::kExtensionIndex, static_cast<int16_t>(at - 1));
  }
  return removed;
}

// The job library's name is the one text that may be absent, and only when the flags do not
// announce a job library. A block that was never filled in fails at the first text.
bool IsRequiredMissing(const GExtensionInfo& info) {
  for (const TextField& f : kTexts) {
    if (f.id == attrid::kExtensionLibrary) continue;
    if (Text(info, f).empty()) return true;
  }
  return (info.flags & kExtHasJobLibrary) != 0 && Text(info, Field(attrid::kExtensionLibrary)).empty();
}

// Holds the address, not a copy, so an installed table must outlive its use here. Null selects the
// built-in functions.
std::atomic<const GDriverCallbacks*> g_installedTable{nullptr};

// The pointer is loaded once and then used, so another thread that resets it between the test and
// the read cannot turn it into null here.
GDriverCallbacks DriverTable() {
  if (const GDriverCallbacks* installed = g_installedTable.load()) return *installed;
  return GDriverCallbacks{&QXDrv_GetValue, &QXDrv_GetExtSettings, &QXDrv_SetExtSettings};
}

}  // namespace

void SetDriverTable(const GDriverCallbacks* table) { g_installedTable = table; }

// ---- numbering and names ------------------------------------------------------------------------------------

int16_t ExtensionTrayId(int16_t number) {
  // Numbers 0 to 19 map to tray ids 32 to 51; 20 would be 52 and answers -1. The sum is made in
  // int, so a number near the top of the 16-bit range cannot wrap into the valid range.
  const int id = number + 32;
  return id >= 32 && id <= 51 ? static_cast<int16_t>(id) : -1;
}

int16_t ExtensionBinId(int16_t number) {
  // Numbers 0 to 29 map to bin ids 30 to 59, and anything else gives -1, which callers take as a
  // sign to skip the entry.
  const int id = number + 30;
  return id >= 30 && id <= 59 ? static_cast<int16_t>(id) : -1;
}

// The bin map is keyed by the bin id itself, so adding and removing must both go through this
// function to hit the same association.
int16_t ExtensionPjlBinKey(int16_t number) { return ExtensionBinId(number); }

bool IsBareLibraryName(std::u16string_view name) {
  // The two dot names contain no separator but still name directories, so they are refused by
  // themselves. A name such as "ext.dll" passes, while "..\ext.dll" and "c:ext.dll" fail on their
  // separator or colon, which keeps the path built in Query inside the driver directory.
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c == u'\\' || c == u'/' || c == u':' || c < 0x20) return false;
  return true;
}

// ---- the manager --------------------------------------------------------------------------------------------

GExtensionManager::GExtensionManager(GDriverContext* owner) : owner_(owner), query_(&QXDrv_QueryInterface) {}

// Job libraries may still be loaded when no UnloadAll ran, so they are released here.
GExtensionManager::~GExtensionManager() { FreeJob(); }

// Detaches the manager from its context. Afterwards the lookups that start at the owner answer
// none, so a registration finds no lists to write to. The job slots are not touched.
void GExtensionManager::Reset() {
  owner_ = nullptr;
  query_ = &QXDrv_QueryInterface;
}

// Searched anew on each call because the context can install another model; a kept pointer could
// outlive the device it names. A device of a derived class is accepted too.
GObject* GExtensionManager::FindBackEnd() const {
  GObject* printer = owner_ != nullptr ? owner_->GetPrinterSubtree() : nullptr;
  return printer != nullptr ? printer->FindIsA(classid::kPdlDevice) : nullptr;
}

// This number is handed to the extension's Describe, GetTrays and GetBins calls, which may answer
// differently for each kind. A back end of another class gives 0, the same as having none.
int16_t GExtensionManager::GetPdlKind() const {
  GObject* back_end = FindBackEnd();
  if (back_end == nullptr) return 0;
  if (back_end->TypeId() == classid::kOstrel) return 12;
  if (back_end->TypeId() == classid::kPcl5e) return 11;
  return 0;
}

GAttributeComposite* GExtensionManager::PrinterWide() const {
  // The test comes first because GetOrCreateJobSettings would otherwise make job settings as a
  // side effect of a mere lookup.
  if (owner_ == nullptr || !owner_->HasJobSettings()) return nullptr;
  return dynamic_cast<GAttributeComposite*>(Child(owner_->GetOrCreateJobSettings(), attrid::kPrinterWideData));
}

// Unlike PrinterWide this adds the container when the job settings lack it, so the call can change
// the settings although the method is const. LoadAll therefore reads the container through Child
// instead.
GAttributeComposite* GExtensionManager::DevmodeSettings() const {
  if (owner_ == nullptr || !owner_->HasJobSettings()) return nullptr;
  GAttributeComposite* settings = owner_->GetOrCreateJobSettings();
  auto* container = dynamic_cast<GAttributeComposite*>(Child(settings, attrid::kExtensionSettings));
  if (container == nullptr && settings != nullptr) {
    container = new GAttributeComposite(attrid::kExtensionSettings);
    settings->AddChild(container);
  }
  return container;
}

// Loads the library from the driver directory and lets its exported entry fill in the table; a
// result other than 0 from the entry is passed on unchanged. The caller must keep the holder for
// as long as it uses the table, whose pointers lead into the library. After a failure the holder
// is null when the name was refused, but may be set when loading or the lookup of the entry
// failed.
int16_t GExtensionManager::Query(std::string_view library, uint32_t selector, void* table,
                                 std::unique_ptr<GDynamicLibrary>& holder) {
  const std::u16string bare(library.begin(), library.end());
  GOSFactory* os = GetOSFactory();
  if (os == nullptr || !IsBareLibraryName(bare)) return extresult::kNoLibrary;
  holder = std::make_unique<GDynamicLibrary>(os->GetDriverDirectory() + u"\\" + bare);
  if (holder->Load() == 0) return extresult::kNoLibrary;
  auto entry = reinterpret_cast<GExtensionQueryInterface>(GetProcAddress(holder->GetModule(), "QXExt_QueryInterface"));
  if (entry == nullptr) return extresult::kNoLibrary;
  return static_cast<int16_t>(entry(selector, table));
}

// Works in steps that each run only while the result is still 0: query, description, completeness,
// registered list, default settings, then trays and bins. The library stays loaded throughout,
// because both the callbacks and the data they hand out live in it.
int16_t GExtensionManager::Register(std::string_view library) {
  std::unique_ptr<GDynamicLibrary> holder;
  GExtensionCallbacks cb{};
  int16_t result = Query(library, kExtRegistrationSelector, &cb, holder);
  if (result != 0) {
    // The pointers the library may have written are dropped before it is unloaded.
    cb = GExtensionCallbacks{};
    if (holder != nullptr) holder->Unload();
    return result;
  }
  const int16_t kind = GetPdlKind();
  // An extension without a Describe call leaves this block empty and so ends with the missing-text
  // result.
  GExtensionInfo info = EmptyInfo();
  uint32_t flags = 0;
  bool described = true;
  if (cb.Describe != nullptr) {
    result = cb.Describe(&info, kind);
    described = result == 0;
    if (described) flags = info.flags;
  }
  if (described) {
    // 3. The block must be complete.
    if (result == 0 && IsRequiredMissing(info)) result = extresult::kMissingText;
    // 4. The registered list.
    GAttributeComposite* wide = PrinterWide();
    // Stays -1 when there is no printer-wide data to list the extension in. The default settings
    // are then not stored either, since they need an index, but the tray and bin step still runs.
    int16_t index = -1;
    if (result == 0 && wide != nullptr) {
      GAttributeComposite* list = ListIn(wide, attrid::kRegisteredExtensions);
      const std::string name = Text(info, Field(attrid::kExtensionName));
      if (list->GetCount() >= kMaxExtensions) {
        result = extresult::kTooMany;
      } else {
        // The name alone must be unique here, whatever the vendor, because job-time settings are
        // looked up by name only.
        for (uint32_t i = 0; i < list->GetCount() && result == 0; ++i)
          if (StringOf(list->ChildAt(i), attrid::kExtensionName) == name) result = extresult::kNameTaken;
      }
      if (result == 0) {
        auto* entry = new GAttributeComposite(0);
        for (const TextField& f : kTexts) {
          // The texts are copied into the entry, so it does not depend on the library after the
          // unload. The value holds 16 signed bits: flags of 0x8000 are stored as -32768, and
          // LoadAll casts them back through uint16_t to get 0x8000 again.
          entry->AddChild(new GStringAttribute(Text(info, f), f.id));
          if (f.id == attrid::kExtensionText3)
            entry->AddChild(new GValueAttribute(static_cast<int16_t>(flags), attrid::kExtensionFlags));
        }
        // Taken before the entry is added, so the first extension gets 0 and the third gets 2. The
        // count is a free index only because RemoveIndex closes the gaps when one leaves.
        index = static_cast<int16_t>(list->GetCount());
        entry->AddChild(new GValueAttribute(index, attrid::kExtensionIndex));
        list->AddChild(entry);
      }
    }
    // 5. Default settings.
    if (result == 0 && cb.GetDefaultSettings != nullptr) {
      const uint8_t* data = nullptr;
      int16_t length = 0;
      result = cb.GetDefaultSettings(&data, &length);
      GAttributeComposite* container = result == 0 && wide != nullptr ? DevmodeSettings() : nullptr;
      if (container != nullptr) {
        // The sign is tested before the conversion to an unsigned size. A length of zero is
        // accepted even without a pointer and stores an empty text, which GetExtSettings later
        // treats as no settings.
        if (length < 0 || static_cast<size_t>(length) > kMaxExtensionSettings || (length > 0 && data == nullptr)) {
          result = extresult::kSettingsTooLong;
        } else {
          GAttributeComposite* list = ListIn(container, attrid::kExtensionSettingsList);
          // The settings carry the extension's own index, so that they stay with it when an extension
          // without settings was registered before it.
          if (list->GetCount() < kMaxExtensions && index >= 0) {
            auto* entry = new GAttributeComposite(0);
            // Built with an explicit length because the settings are bytes that may contain zeros.
            // The copy is needed since the memory belongs to the extension.
            entry->AddChild(new GStringAttribute(std::string(reinterpret_cast<const char*>(data), length),
                                                 attrid::kExtensionSettingsBytes));
            entry->AddChild(new GValueAttribute(index, attrid::kExtensionIndex));
            list->AddChild(entry);
          }
        }
      }
    }
    // 6. Trays and bins.
    if (result == 0) result = ApplyMaps(cb, flags);
  }
  // Told only when all steps succeeded, and before the unload, because the function itself is in
  // the library.
  if (cb.OnRegistered != nullptr && result == 0) cb.OnRegistered();
  holder->Unload();
  return result;
}

// The library must still be present and loadable: its own description tells which entry to remove,
// and its own tray and bin calls tell what to take out of the maps.
int16_t GExtensionManager::Unregister(std::string_view library) {
  std::unique_ptr<GDynamicLibrary> holder;
  GExtensionCallbacks cb{};
  int16_t result = Query(library, kExtRegistrationSelector, &cb, holder);
  if (result != 0) {
    if (holder != nullptr) holder->Unload();
    return result;
  }
  GExtensionInfo info = EmptyInfo();
  uint32_t flags = 0;
  if (cb.Describe != nullptr) {
    result = cb.Describe(&info, GetPdlKind());
    if (result == 0) flags = info.flags;
  }
  GAttributeComposite* wide = PrinterWide();
  int16_t removed = -1;
  if (result == 0 && wide != nullptr) {
    GAttributeComposite* list = ListIn(wide, attrid::kRegisteredExtensions);
    const std::string vendor = Text(info, Field(attrid::kExtensionVendor));
    const std::string name = Text(info, Field(attrid::kExtensionName));
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
      GObject* entry = list->ChildAt(i);
      if (StringOf(entry, attrid::kExtensionVendor) == vendor && StringOf(entry, attrid::kExtensionName) == name) {
        // The index is read before the removal, since the entry may be gone once the local holding
        // it is released.
        removed = ValueOf(entry, attrid::kExtensionIndex, -1);
        GCountedPtr gone = list->Children().RemoveAt(i);
        break;
      }
    }
    if (removed < 0) {
      result = extresult::kNotRegistered;
    } else {
      // The entry itself has already left the list; this call lowers the indexes above it.
      RemoveIndex(list, removed);
    }
  }
  if (result == 0 && cb.GetDefaultSettings != nullptr) {
    const uint8_t* data = nullptr;
    int16_t length = 0;
    // Only the length is looked at; the stored settings are found by index, so the bytes are not
    // needed. A call that fails is ignored.
    if (cb.GetDefaultSettings(&data, &length) == 0 && wide != nullptr &&
        (length < 0 || static_cast<size_t>(length) > kMaxExtensionSettings)) {
      result = extresult::kSettingsTooLong;
    }
  }
  // The settings are keyed by the extension's index: they follow the renumbering whether or not the
  // removed extension had settings of its own.
  if (result == 0 && removed >= 0) {
    if (GAttributeComposite* container = DevmodeSettings())
      RemoveIndex(ListIn(container, attrid::kExtensionSettingsList), removed);
  }
  // Runs after the lists are renumbered; the maps are keyed by tray and bin numbers and do not
  // depend on the extension's index.
  if (result == 0) result = RemoveMaps(cb, flags);
  if (cb.OnUnregistered != nullptr && result == 0) cb.OnUnregistered();
  holder->Unload();
  return result;
}

// ---- job time -----------------------------------------------------------------------------------------------

void GExtensionManager::FreeJob() {
  // The tables are dropped before their libraries are unloaded, as their pointers lead into them.
  // The state's info pointers only borrow from the owned blocks and are cleared along with them.
  // Finish is not called here; UnloadAll does that first. Running this twice does no harm, since
  // empty slots are skipped.
  for (int i = 0; i < kMaxExtensions; ++i) {
    info_[i].reset();
    callbacks_[i].reset();
    state_.info[i] = nullptr;
    masks_[i] = 0;
    if (libraries_[i] != nullptr) libraries_[i]->Unload();
    libraries_[i].reset();
  }
}

// Prepares the job in a fixed order: free the old slots, fill the shared state, load the
// libraries, start them, and collect the data for the job start. The state must be complete before
// any Start call, because an extension may at once ask for values or settings through the manager
// pointer it receives.
void GExtensionManager::LoadAll(GDocumentStart* start) {
  FreeJob();
  state_.count = 0;
  for (std::string& s : state_.settings) s.clear();
  state_.context = owner_;
  state_.jobSettings = owner_ != nullptr && owner_->HasJobSettings() ? owner_->GetOrCreateJobSettings() : nullptr;
  state_.command = start;
  state_.backEnd = FindBackEnd();

  if (GAttributeComposite* wide = PrinterWide()) {
    GAttributeComposite* list = dynamic_cast<GAttributeComposite*>(Child(wide, attrid::kRegisteredExtensions));
    for (uint32_t i = 0; list != nullptr && i < list->GetCount(); ++i) {
      GObject* entry = list->ChildAt(i);
      const int16_t index = ValueOf(entry, attrid::kExtensionIndex, -1);
      // Slots are chosen by the stored index, not by the position in the list, so that the
      // settings read below land beside the right description. An index out of range is skipped,
      // and of two entries with the same index the first wins.
      if (index < 0 || index >= kMaxExtensions || info_[index] != nullptr) continue;
      auto info = std::make_unique<GExtensionInfo>(EmptyInfo());
      for (const TextField& f : kTexts) SetText(*info, f, StringOf(entry, f.id));
      info->flags = static_cast<uint16_t>(ValueOf(entry, attrid::kExtensionFlags, 0));
      state_.info[index] = info.get();
      info_[index] = std::move(info);
      ++state_.count;
    }
  }
  // Read through Child so that starting a job does not add missing containers to the job settings.
  GAttributeComposite* settings =
      state_.jobSettings != nullptr
          ? dynamic_cast<GAttributeComposite*>(
                Child(Child(state_.jobSettings, attrid::kExtensionSettings), attrid::kExtensionSettingsList))
          : nullptr;
  for (uint32_t i = 0; settings != nullptr && i < settings->GetCount(); ++i) {
    GObject* entry = settings->ChildAt(i);
    const int16_t index = ValueOf(entry, attrid::kExtensionIndex, -1);
    // Settings whose index has no registered extension are kept too, but cannot be reached:
    // GetExtSettings finds a slot by its description.
    if (index >= 0 && index < kMaxExtensions) state_.settings[index] = StringOf(entry, attrid::kExtensionSettingsBytes);
  }

  for (int i = 0; i < kMaxExtensions; ++i) {
    if (info_[i] == nullptr || (info_[i]->flags & kExtHasJobLibrary) == 0) continue;
    auto table = std::make_unique<GExtensionJobCallbacks>();
    *table = GExtensionJobCallbacks{};
    std::unique_ptr<GDynamicLibrary> holder;
    // A library that fails to load or to answer leaves an empty table, so the extension stays
    // registered for the job but its calls are skipped. The cleared table also discards pointers
    // written before a failed answer.
    if (Query(Text(*info_[i], Field(attrid::kExtensionLibrary)), kExtJobSelector, table.get(), holder) != 0) {
      *table = GExtensionJobCallbacks{};
    }
    callbacks_[i] = std::move(table);
    libraries_[i] = std::move(holder);
  }
  // A second pass, so that all job libraries are loaded before the first one is started.
  for (int i = 0; i < kMaxExtensions; ++i) {
    if (callbacks_[i] == nullptr || callbacks_[i]->Start == nullptr) continue;
    // The default is set before the call so that an extension which does not touch the mask gets
    // it. A failing Start only puts the default back; the extension still takes part in the later
    // events.
    masks_[i] = extevent::kDefaultMask;
    if (callbacks_[i]->Start(query_, &masks_[i], this) != 0) masks_[i] = extevent::kDefaultMask;
  }
  // Collected after the Start calls because they decide the event masks.
  CollectInto(extevent::kPjlAtStart, attrid::kPjlExtraLines, start);
  CollectInto(extevent::kDataAtStart, attrid::kRawStrings, start);
}

// The closing data is collected while the libraries are still loaded and before Finish, after
// which an extension may have given up its buffers. The slots are freed last.
void GExtensionManager::UnloadAll(GDocumentEnd* end) {
  state_.command = end;
  CollectInto(extevent::kPjlAtEnd, attrid::kPjlExtraLines, end);
  CollectInto(extevent::kDataAtEnd, attrid::kRawStrings, end);
  for (int i = 0; i < kMaxExtensions; ++i)
    if (callbacks_[i] != nullptr && callbacks_[i]->Finish != nullptr) callbacks_[i]->Finish(this);
  FreeJob();
  state_.count = 0;
}

template <typename Take>
void GExtensionManager::Collect(uint32_t event, Take&& take) {
  // Asks the extensions in index order, which is also the order in which their data reaches the
  // output. An extension is skipped unless its mask has the bit of the event.
  for (int i = 0; i < kMaxExtensions; ++i) {
    GExtensionJobCallbacks* cb = callbacks_[i].get();
    if (cb == nullptr || cb->GetData == nullptr || (masks_[i] & event) == 0) continue;
    const uint8_t* data = nullptr;
    int16_t length = 0;
    if (cb->GetData(event, &data, &length, this) != 0) continue;
    // A block without bytes or with a negative length carries nothing.
    if (data != nullptr && length > 0) take(data, static_cast<uint16_t>(length));
    // The bytes are handed back as soon as the taker returns, so the taker must copy what it
    // keeps. Blocks that were refused for their length are handed back as well.
    if (cb->FreeData != nullptr && data != nullptr) cb->FreeData(data, this);
  }
}

void GExtensionManager::CollectInto(uint32_t event, int32_t id, GCommand* command) {
  // Starts as a free-standing object and is attached only when some extension gave data, so the
  // command's state never carries an empty composite from here.
  GCountedPtr composite(new GAttributeComposite(id));
  bool any = false;
  Collect(event, [&](const uint8_t* data, uint16_t length) {
    composite->AddChild(new GStringAttribute(std::string(reinterpret_cast<const char*>(data), length), 0));
    any = true;
  });
  // The extensions have been asked by this point even when there is no command, so their buffers
  // were still taken and returned.
  if (!any || command == nullptr) return;
  if (GState* state = command->GetStateBag()) state->AddChild(composite.Get());
}

GCountedPtr GExtensionManager::CollectAround(GCommand* command, uint32_t event, bool commandFirst) {
  // Keeps the command alive while the blocks are gathered, and is itself the answer when there is
  // nothing to insert.
  GCountedPtr hold(command);
  state_.command = command;
  const GObject* back_end = FindBackEnd();
  // Marks the pass-through data with the class of the current back end, or 0 when it is neither of
  // the two.
  const int16_t target = back_end == nullptr                      ? 0
                         : back_end->TypeId() == classid::kOstrel ? classid::kOstrel
                         : back_end->TypeId() == classid::kPcl5e  ? classid::kPcl5e
                                                                  : 0;
  std::vector<GCountedPtr> blocks;
  Collect(event, [&](const uint8_t* data, uint16_t length) {
    GCountedPtr pass(new GPassThroughCommand(data, length, target, 0));
    // The copy must be made inside this callback, since Collect gives the bytes back to the
    // extension straight afterwards. A block that cannot be copied is left out.
    if (pass.As<GPassThroughCommand>()->CopyData() == 1) blocks.push_back(pass);
  });
  if (blocks.empty() || command == nullptr) return hold;
  GCountedPtr list(new GCommandComposite());
  command->MakeSelfContained();
  // With two blocks a page start gives the order command, first block, second block, while a page
  // end gives first block, second block, command. The blocks keep the extensions' order in both
  // cases.
  if (commandFirst) list->AddChild(command);
  for (const GCountedPtr& b : blocks) list->AddChild(b.Get());
  if (!commandFirst) list->AddChild(command);
  return list;
}

GCountedPtr GExtensionManager::InsertBefore(GPageStart* start, bool second) {
  // The extension data follows the page start command, so the page setup is already in effect when
  // it is sent.
  return CollectAround(start, second ? extevent::kAfterPageStartSecond : extevent::kAfterPageStart, true);
}

GCountedPtr GExtensionManager::InsertAfter(GPageEnd* end, bool second) {
  // The extension data comes ahead of the page end command and therefore still belongs to the
  // page.
  return CollectAround(end, second ? extevent::kBeforePageEndSecond : extevent::kBeforePageEnd, false);
}

// With settings of 5 bytes, a length of 3 copies 3 bytes and answers 2, a length of 8 copies 5 and
// answers 11, and a length of 5 copies all and answers 0. An unknown extension or one with empty
// settings answers 10. With a null buffer nothing is copied and the answer only compares the
// sizes.
int16_t GExtensionManager::GetExtSettings(uint8_t* buffer, int16_t length, std::string_view extension) const {
  const std::string* settings = nullptr;
  for (int i = 0; i < kMaxExtensions; ++i) {
    if (state_.info[i] != nullptr && Text(*state_.info[i], Field(attrid::kExtensionName)) == extension) {
      settings = &state_.settings[i];
      break;
    }
  }
  if (settings == nullptr || settings->empty()) return 10;
  // A negative length counts as no room instead of turning into a huge unsigned size.
  const size_t room = length > 0 ? static_cast<size_t>(length) : 0;
  if (buffer != nullptr) std::memcpy(buffer, settings->data(), std::min(room, settings->size()));
  if (room < settings->size()) return 2;
  if (settings->size() < room) return 11;
  return 0;
}

int16_t GExtensionManager::GetValue(int16_t code, int16_t* out, GObject* settings) {
  // Refreshed on each call, because the model may have changed since LoadAll, or LoadAll may not
  // have run.
  state_.backEnd = FindBackEnd();
  return GetExtensionValue(code, out, settings, &state_);
}

// ---- trays and bins -----------------------------------------------------------------------------------------

namespace {

// The id of an extension device's one element set (0 would mean that no set is selected).
constexpr uint16_t kElementSet = 1;

// The groups a tray or bin call gives: none when the call is missing or fails.
template <typename Group, typename Call>
std::span<const Group> Groups(Call call, int16_t kind) {
  // The returned view lies in the extension's memory and is valid only while its library is
  // loaded. An empty view lets the callers' loops and their tests for work fall through without a
  // special case.
  const Group* groups = nullptr;
  int16_t count = 0;
  if (call == nullptr || call(&groups, &count, kind) != 0 || groups == nullptr || count <= 0) return {};
  return {groups, static_cast<size_t>(count)};
}

template <typename Entry>
std::span<const Entry> Entries(const Entry* entries, int16_t count) {
  // Guards the inner list in the same way: a group with a null pointer or a count below 1 simply
  // has no trays or bins.
  if (entries == nullptr || count <= 0) return {};
  return {entries, static_cast<size_t>(count)};
}

// Copies the text, so devices and mappings do not point into the library after it is unloaded.
std::string NameOf(const char* name) { return name != nullptr ? std::string(name) : std::string(); }

GCountedPtr Key(int16_t key) { return GCountedPtr(new GValueAttribute(key, 0)); }

void DropAssociation(MAssociationList* list, int16_t key) {
  if (list == nullptr) return;
  GCountedPtr k = Key(key);
  // The list hands the removed association back, so it has to be dropped here; a key that is not
  // in the list gives none.
  if (MPersistentAssociation* gone = list->RemoveKey(k.Get())) DropObject(gone);
}

// The configuration entry of the model's child node with that attribute id.
GObject* NodeSetting(GObject* printer, int32_t child, int32_t setting) {
  GObject* node = printer != nullptr ? printer->FindById(child) : nullptr;
  GObject* config = GetNodeConfiguration(node);
  return config != nullptr ? config->FindById(setting) : nullptr;
}

// Sets a device-name setting of the physical options to the group's name when it is empty (adding), or
// empties it when it holds that name (removing).
void SetDeviceName(GObject* physical, int32_t setting, const std::string& name, bool adding) {
  auto* s = dynamic_cast<GStringAttribute*>(physical != nullptr ? Child(physical, setting) : nullptr);
  if (s == nullptr) return;
  // Filling only an empty setting keeps a device chosen earlier, and clearing only a matching name
  // keeps the choice when another extension's device was selected in the meantime.
  if (adding && s->GetString().empty()) s->SetString(name);
  if (!adding && s->GetString() == name) s->SetString(std::string());
}

}  // namespace

// The pieces that one registration changes, loaded and saved together. The counted members hold
// either objects read from the named stores or the model's own ones; the physical settings are
// borrowed from the job settings.
struct GExtensionManager::Maps {
  GCountedPtr pool;
  GCountedPtr osTrays;
  GCountedPtr pdlTrays;
  GCountedPtr pjlBins;
  GObject* physical = nullptr;
  GResourceMappingList* OsTrays() const { return osTrays.As<GResourceMappingList>(); }
  MAssociationList* PdlTrays() const { return pdlTrays.As<MAssociationList>(); }
  MAssociationList* PjlBins() const { return pjlBins.As<MAssociationList>(); }
};

void GExtensionManager::LoadMaps(Maps& maps, bool trays, bool bins) {
  // Leaves the maps empty without an owner. SaveMaps relies on that: it uses the owner only for a
  // piece that was loaded.
  if (owner_ == nullptr) return;
  GObject* printer = owner_->GetPrinterSubtree();
  maps.pool = owner_->LoadNamedStore(u"VXKBinPool");
  // The stores come first since they already contain what earlier extensions added; the model's
  // own objects are the starting point when nothing was stored yet.
  // GDriverContext::ApplyExtensionMaps later brings the stores into the model.
  if (!maps.pool) maps.pool.Reset(owner_->GetPaperHandlingDevices());
  maps.physical =
      owner_->HasJobSettings() ? Child(owner_->GetOrCreateJobSettings(), attrid::kPhysicalSettings) : nullptr;
  if (trays) {
    maps.osTrays = owner_->LoadNamedStore(u"VXKOSTrayMap");
    // A stored object of the wrong class is treated like a missing one.
    if (!maps.osTrays.As<GResourceMappingList>()) maps.osTrays.Reset(owner_->GetOSTrayMap());
    maps.pdlTrays = owner_->LoadNamedStore(u"VXKPDLTrayMap");
    if (!maps.pdlTrays.As<MAssociationList>())
      maps.pdlTrays.Reset(NodeSetting(printer, attrid::kPageDescriptionNode, attrid::kPdlTrayMap));
  }
  if (bins) {
    maps.pjlBins = owner_->LoadNamedStore(u"VXKPJLBinMap");
    if (!maps.pjlBins.As<MAssociationList>())
      maps.pjlBins.Reset(NodeSetting(printer, attrid::kJobLanguageNode, attrid::kPjlBinMap));
  }
}

void GExtensionManager::SaveMaps(const Maps& maps, bool trays, bool bins) {
  if (maps.pool) owner_->SaveNamedStore(u"VXKBinPool", maps.pool.Get());
  // The two tray maps are written as a pair or not at all, since a tray needs an entry in both to
  // be selectable and printable.
  if (trays && maps.OsTrays() != nullptr && maps.PdlTrays() != nullptr) {
    owner_->SaveNamedStore(u"VXKOSTrayMap", maps.OsTrays());
    owner_->SaveNamedStore(u"VXKPDLTrayMap", maps.PdlTrays());
  }
  if (bins && maps.PjlBins() != nullptr) owner_->SaveNamedStore(u"VXKPJLBinMap", maps.PjlBins());
}

// Adds the devices to the pool, then the map entries, and saves the result. Groups are asked for
// only when the flags announce them. Missing maps give an error result, but the devices are still
// added and the pool is still saved.
int16_t GExtensionManager::ApplyMaps(const GExtensionCallbacks& cb, uint32_t flags) {
  const int16_t kind = GetPdlKind();
  const auto trays = (flags & kExtSuppliesTrays) != 0 ? Groups<GExtensionTrayGroup>(cb.GetTrays, kind)
                                                      : std::span<const GExtensionTrayGroup>{};
  const auto bins = (flags & kExtSuppliesBins) != 0 ? Groups<GExtensionBinGroup>(cb.GetBins, kind)
                                                    : std::span<const GExtensionBinGroup>{};
  int16_t tray_result = 0;
  int16_t bin_result = 0;
  if (!trays.empty() || !bins.empty()) {
    Maps maps;
    LoadMaps(maps, !trays.empty(), !bins.empty());
    GObject* pool = maps.pool.Get();
    for (const GExtensionTrayGroup& group : trays) {
      auto* set = new GAttributeComposite(0);
      for (const GExtensionTray& e : Entries(group.entries, group.count)) {
        // An entry with a number outside the range is left out here and again in the map loop, so
        // the device and the maps hold the same trays.
        if (const int16_t id = ExtensionTrayId(e.number); id >= 0) set->AddChild(new GTray(NameOf(e.name), id));
      }
      auto* device = new GPaperHandlingDevice(NameOf(group.name), GPaperHandlingDevice::kInput, 1, 1, 0, 0);
      device->AddElement(kElementSet, set);
      if (pool != nullptr) pool->AddChild(device);
      else DropObject(device);
    }
    if (!trays.empty()) {
      if (maps.OsTrays() == nullptr || maps.PdlTrays() == nullptr) {
        tray_result = extresult::kNoTrayMaps;
      } else {
        for (const GExtensionTrayGroup& group : trays) {
          for (const GExtensionTray& e : Entries(group.entries, group.count)) {
            const int16_t id = ExtensionTrayId(e.number);
            if (id < 0) continue;
            // For tray number 3 the id is 35, and the mapping carries 10553, 291 and 35.
            // RemoveMaps later finds it by the id.
            auto* mapping = new GResourceMapping(e.number + 10550, static_cast<int16_t>(e.number + 288), id, 0);
            // A mapping that the list refuses still belongs to this function. The page-description
            // association below is set in either case.
            if (maps.OsTrays()->Add(mapping) == 0) delete mapping;
            maps.PdlTrays()->SetAssociation(
                new MPersistentAssociation(new GValueAttribute(id, 0), new GValueAttribute(e.pdlValue, 0), 0));
          }
        }
        // The physical options have one name for the input device, so only the first group can be
        // chosen.
        SetDeviceName(maps.physical, attrid::kInputAccessory, NameOf(trays.front().name), true);
      }
    }
    for (const GExtensionBinGroup& group : bins) {
      auto* set = new GAttributeComposite(0);
      for (const GExtensionBin& e : Entries(group.entries, group.count)) {
        if (const int16_t id = ExtensionBinId(e.number); id >= 0) set->AddChild(new GBin(NameOf(e.name), id));
      }
      auto* device = new GPaperHandlingDevice(NameOf(group.name), GPaperHandlingDevice::kOutput, 1, 1, 0, 0);
      device->AddElement(kElementSet, set);
      if (pool != nullptr) pool->AddChild(device);
      else DropObject(device);
    }
    if (!bins.empty()) {
      if (maps.PjlBins() == nullptr) {
        bin_result = extresult::kNoBinMap;
      } else {
        for (const GExtensionBinGroup& group : bins) {
          for (const GExtensionBin& e : Entries(group.entries, group.count)) {
            const int16_t key = ExtensionPjlBinKey(e.number);
            if (key < 0) continue;
            // The key appears twice: as the key of the association and as the id of the selection
            // string it leads to.
            maps.PjlBins()->SetAssociation(
                new MPersistentAssociation(new GValueAttribute(key, 0), new GSelectionString(NameOf(e.pjlName), key, 0), 0));
          }
        }
        SetDeviceName(maps.physical, attrid::kOutputAccessory, NameOf(bins.front().name), true);
      }
    }
    SaveMaps(maps, !trays.empty(), !bins.empty());
  }
  const bool both = (flags & kExtSuppliesTrays) != 0 && (flags & kExtSuppliesBins) != 0;
  // When both kinds are supplied and both fail, the tray error is the one reported.
  if (both) return tray_result != 0 ? tray_result : bin_result;
  if ((flags & kExtSuppliesTrays) != 0) return tray_result;
  if ((flags & kExtSuppliesBins) != 0) return bin_result;
  return 0;
}

// Mirrors ApplyMaps by asking the extension for its groups again, so it finds the devices and
// entries only as far as the extension still gives the names and numbers it was registered with.
int16_t GExtensionManager::RemoveMaps(const GExtensionCallbacks& cb, uint32_t flags) {
  const int16_t kind = GetPdlKind();
  const auto trays = (flags & kExtSuppliesTrays) != 0 ? Groups<GExtensionTrayGroup>(cb.GetTrays, kind)
                                                      : std::span<const GExtensionTrayGroup>{};
  const auto bins = (flags & kExtSuppliesBins) != 0 ? Groups<GExtensionBinGroup>(cb.GetBins, kind)
                                                    : std::span<const GExtensionBinGroup>{};
  int16_t tray_result = 0;
  int16_t bin_result = 0;
  if (!trays.empty() || !bins.empty()) {
    Maps maps;
    LoadMaps(maps, !trays.empty(), !bins.empty());
    auto remove_devices = [&](int32_t kind_of, const std::string& name) {
      auto* pool = dynamic_cast<GAttributeComposite*>(maps.pool.Get());
      if (pool == nullptr) return;
      // Goes from the end so that removals do not disturb the positions still to visit; all
      // installed devices of that kind and name are taken out, not just the first.
      for (uint32_t i = pool->GetCount(); i-- > 0;) {
        auto* d = dynamic_cast<GPaperHandlingDevice*>(pool->ChildAt(i));
        if (d != nullptr && d->GetKind() == kind_of && d->IsInstalled() != 0 && d->GetName() == name) {
          GCountedPtr gone = pool->Children().RemoveAt(i);
        }
      }
    };
    for (const GExtensionTrayGroup& group : trays) remove_devices(GPaperHandlingDevice::kInput, NameOf(group.name));
    for (const GExtensionBinGroup& group : bins) remove_devices(GPaperHandlingDevice::kOutput, NameOf(group.name));
    if (!trays.empty()) {
      if (maps.OsTrays() == nullptr || maps.PdlTrays() == nullptr) {
        tray_result = extresult::kNoTrayMaps;
      } else {
        for (const GExtensionTrayGroup& group : trays) {
          for (const GExtensionTray& e : Entries(group.entries, group.count)) {
            const int16_t id = ExtensionTrayId(e.number);
            if (id < 0) continue;
            // The list gives up the mapping, so it is dropped here; a tray that is not mapped is
            // passed over.
            if (GResourceMapping* gone = maps.OsTrays()->RemoveByKeyId(id)) DropObject(gone);
            DropAssociation(maps.PdlTrays(), id);
          }
        }
      }
      SetDeviceName(maps.physical, attrid::kInputAccessory, NameOf(trays.front().name), false);
    }
    if (!bins.empty()) {
      if (maps.PjlBins() == nullptr) {
        bin_result = extresult::kNoBinMap;
      } else {
        for (const GExtensionBinGroup& group : bins) {
          for (const GExtensionBin& e : Entries(group.entries, group.count)) {
            // Uses the key function that ApplyMaps used, so number 4 removes key 34.
            if (const int16_t key = ExtensionPjlBinKey(e.number); key >= 0) DropAssociation(maps.PjlBins(), key);
          }
        }
      }
      SetDeviceName(maps.physical, attrid::kOutputAccessory, NameOf(bins.front().name), false);
    }
    if (maps.physical != nullptr && maps.pool) SaveMaps(maps, !trays.empty(), !bins.empty());
  }
  const bool both = (flags & kExtSuppliesTrays) != 0 && (flags & kExtSuppliesBins) != 0;
  if (both) return tray_result != 0 ? tray_result : bin_result;
  if ((flags & kExtSuppliesTrays) != 0) return tray_result;
  if ((flags & kExtSuppliesBins) != 0) return bin_result;
  return 0;
}

// ---- the driver's exports -----------------------------------------------------------------------------------

extern "C" {

int16_t QXDrv_QueryInterface(int16_t version, GDriverCallbacks* table) {
  // The version must match exactly; there is no fallback to an older table layout. On a refusal
  // the caller's table is left as it was.
  if (version != kDriverInterfaceVersion || table == nullptr) return 5;
  *table = DriverTable();
  return 0;
}

int16_t QXDrv_GetValue(int16_t code, int16_t* out, void* manager) {
  if (out == nullptr) return 1;
  // The pointer is converted without a check, so the extension must hand back the very manager
  // pointer that its job callbacks received.
  auto* m = static_cast<GExtensionManager*>(manager);
  // An extension library calls in from outside: nothing may leave as an exception.
  try {
    // Without a manager the value is still looked up, but with no job state behind it.
    return m != nullptr ? m->GetValue(code, out, nullptr) : GetExtensionValue(code, out, nullptr, nullptr);
  } catch (...) {
    return 1;
  }
}

int16_t QXDrv_GetExtSettings(uint8_t* buffer, int16_t length, const char* extension, void* manager) {
  auto* m = static_cast<const GExtensionManager*>(manager);
  // Answers the same code as for an extension without settings, so callers need to handle only one
  // "nothing there" result.
  if (m == nullptr || extension == nullptr) return 10;
  try {
    // The name is read up to its terminating zero and must equal the registered name exactly,
    // including case.
    return m->GetExtSettings(buffer, length, extension);
  } catch (...) {
    return 10;
  }
}

// Fills the third place of the driver table but refuses every request and ignores its arguments:
// through this table an extension can read its settings, not change them.
int16_t QXDrv_SetExtSettings(const uint8_t*, int16_t, const char*, void*) { return 5; }
}
