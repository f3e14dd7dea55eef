/*
 * Brings the property pages of extension libraries into a document sheet in two passes over shared
 * state. The pass without a page array reads the registered entries, loads the libraries flagged
 * as having pages and counts those pages; the pass with an array fetches and places them through
 * the callbacks kept from the first. One slot index ties together an extension's information,
 * settings, callbacks and library. The libraries call back through the C functions at the end,
 * with the manager as their handle.
 */
#include "extuimgr.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/attrib.h"
#include "core/attrids.h"
#include "core/dynlib.h"
#include "core/valattr.h"
#include "runtime/drvctx.h"
#include "runtime/osfactry.h"
#include "winplat/modules.h"

namespace {

// Results of the UI callbacks.
constexpr int16_t kOk = 0;
constexpr int16_t kNoData = 1;
constexpr int16_t kShorterBuffer = 2;
constexpr int16_t kRefused = 5;
constexpr int16_t kNoSettings = 10;
constexpr int16_t kLongerBuffer = 11;
// The slot index of an extension that is not there.
constexpr int16_t kNoSlot = 100;

GObject* Child(GObject* parent, int32_t id) { return parent != nullptr ? parent->FindById(id) : nullptr; }

int16_t ValueOf(GObject* entry, int32_t id, int16_t fallback) {
  auto* value = FindKind<GValueAttribute>(entry, id);
  return value != nullptr ? value->GetValue() : fallback;
}

std::string StringOf(GObject* entry, int32_t id) {
  auto* text = FindKind<GStringAttribute>(entry, id);
  return text != nullptr ? text->GetString() : std::string();
}

// Needs a size of at least 1: one byte is held back so that the field ends in zero, and an 8-byte
// field keeps at most 7 bytes of the text.
void CopyText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Collects the entries first, so that callers can change an entry with no iterator open on the
// list. A null list gives an empty result.
std::vector<GObject*> Entries(GObject* list) {
  std::vector<GObject*> out;
  if (list == nullptr) return out;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it && it->Next()) {
    if (GObject* entry = it->Current()) out.push_back(entry);
  }
  return out;
}

}  // namespace

// Defined here because the header only declares GDynamicLibrary, and the unique_ptr members need
// the whole type.
GExtensionUIManager::GExtensionUIManager() = default;

// Unloads what is still loaded without calling the extensions' own Destroy callbacks; only
// Destroy(GUIData*) does that.
GExtensionUIManager::~GExtensionUIManager() {
  for (auto& library : libraries_) {
    if (library != nullptr) library->Unload();
  }
}

// Empties every slot, then fills them from two separate lists joined only by the extension index.
void GExtensionUIManager::ReadEntries() {
  GObject* settings = data_ != nullptr ? data_->settings : nullptr;
  count_ = 0;
  for (auto& info : info_) info.reset();
  for (auto& text : settings_) text.clear();
  for (GObject* entry : Entries(Child(Child(settings, attrid::kPrinterWideData), attrid::kRegisteredExtensions))) {
    const int16_t slot = ValueOf(entry, attrid::kExtensionIndex, -1);
    if (slot < 0 || slot >= kMaxExtensions) continue;
    auto info = std::make_unique<GExtensionInfo>();
    std::memset(info.get(), 0, sizeof(GExtensionInfo));
    CopyText(info->vendor, sizeof info->vendor, StringOf(entry, attrid::kExtensionVendor));
    CopyText(info->name, sizeof info->name, StringOf(entry, attrid::kExtensionName));
    CopyText(info->third, sizeof info->third, StringOf(entry, attrid::kExtensionText3));
    CopyText(info->fourth, sizeof info->fourth, StringOf(entry, attrid::kExtensionText4));
    CopyText(info->library, sizeof info->library, StringOf(entry, attrid::kExtensionLibrary));
    CopyText(info->fifth, sizeof info->fifth, StringOf(entry, attrid::kExtensionText5));
    CopyText(info->sixth, sizeof info->sixth, StringOf(entry, attrid::kExtensionText6));
    info->flags = static_cast<uint16_t>(ValueOf(entry, attrid::kExtensionFlags, 0));
    // Counts filled slots, not entries: the indexes 0, 1 and 1 give a count of 2, and the last
    // entry for slot 1 replaces the earlier one.
    if (info_[static_cast<size_t>(slot)] == nullptr) ++count_;
    info_[static_cast<size_t>(slot)] = std::move(info);
  }
  for (GObject* entry : Entries(Child(Child(settings, attrid::kExtensionSettings), attrid::kExtensionSettingsList))) {
    const int16_t slot = ValueOf(entry, attrid::kExtensionIndex, -1);
    if (slot >= 0 && slot < kMaxExtensions) settings_[static_cast<size_t>(slot)] = StringOf(entry, attrid::kExtensionSettingsBytes);
  }
}

// The data pointer is kept for later callbacks, so it has to stay valid while pages can reach the
// manager. The answer is the number of pages the extensions offer, capped at INT16_MAX, and in the
// second pass it includes pages that found no place.
int16_t GExtensionUIManager::Initialize(GUIData* data, uint32_t indexWord) {
  data_ = data;
  if (data == nullptr || (data->pageSet & uiext::kDevicePageBit) != 0) return 0;
  if ((data->pageSet & uiext::kDocumentPageBits) == 0) return 0;
  int32_t total = 0;
  if (data->pages == nullptr) {
    ReadEntries();
    GOSFactory* os = GetOSFactory();
    for (int16_t slot = 0; slot < count_; ++slot) {
      const auto i = static_cast<size_t>(slot);
      // An empty table marks the slot as having no pages; the skips before the query leave it so,
      // and the second pass then passes over the slot.
      callbacks_[i] = std::make_unique<GExtensionUICallbacks>(GExtensionUICallbacks{});
      if (libraries_[i] != nullptr) libraries_[i]->Unload();
      libraries_[i].reset();
      // A slot without an entry below the count is skipped.
      if (info_[i] == nullptr || (info_[i]->flags & kExtHasPropertyPages) == 0 || os == nullptr) continue;
      const std::string file(info_[i]->library, strnlen(info_[i]->library, sizeof info_[i]->library));
      const std::u16string bare(file.begin(), file.end());
      // The library name is printer data that anyone allowed to register can write: a bare name only.
      if (!IsBareLibraryName(bare)) continue;
      libraries_[i] = std::make_unique<GDynamicLibrary>(os->GetDriverDirectory() + u"\\" + bare);
      if (libraries_[i]->Load() == 0) continue;
      auto query = reinterpret_cast<GExtensionQueryInterface>(
          GetProcAddress(libraries_[i]->GetModule(), "QXExt_QueryInterface"));
      // A failed query may have written part of the table, so it is emptied and no pointer from it
      // is called later.
      if (query == nullptr || query(kExtPagesSelector, callbacks_[i].get()) != 0) *callbacks_[i] = GExtensionUICallbacks{};
      if (callbacks_[i]->GetPages == nullptr) continue;
      int16_t count = 0;
      if (callbacks_[i]->GetPages(&count, nullptr, nullptr, this) == 0 && count > 0) total += count;
    }
    return static_cast<int16_t>(std::min<int32_t>(total, INT16_MAX));
  }
  // The high word is ignored: 0x00020003 starts at page 3.
  uint32_t running = indexWord & 0xFFFF;
  for (int16_t slot = 0; slot < count_; ++slot) {
    const auto i = static_cast<size_t>(slot);
    if (info_[i] == nullptr || (info_[i]->flags & kExtHasPropertyPages) == 0 || callbacks_[i] == nullptr ||
        callbacks_[i]->GetPages == nullptr) {
      continue;
    }
    int16_t count = 0;
    if (callbacks_[i]->GetPages(&count, nullptr, nullptr, this) != 0 || count <= 0) continue;
    // Zeroed, so a descriptor the extension leaves unfilled holds null pointers. The loop below
    // keeps to count, the size of this vector, whatever the extension writes to filled.
    std::vector<GExtensionPageDescriptor> pages(static_cast<size_t>(count), GExtensionPageDescriptor{});
    int16_t filled = count;
    if (callbacks_[i]->GetPages(&filled, pages.data(), &QXDrv_QueryInterface, this) != 0) continue;
    total += count;
    // A batch that does not fit loses its first pages; none is ever placed past the array.
    for (int16_t l = 0; l < count; ++l) {
      // With a pageCount of 5, running at 3 and 3 pages, the first is skipped (3 + 3 > 5); the
      // others pass with 2 + 3 and 1 + 4 and take places 3 and 4.
      if (static_cast<uint32_t>(count - l) + running > data->pageCount || running >= data->pageCount) continue;
      PROPSHEETPAGEW& entry = data->pages[running++];
      const GExtensionPageDescriptor& page = pages[static_cast<size_t>(l)];
      entry.dwFlags = page.flags;
      entry.pszTemplate = page.pszTemplate;
      entry.pfnDlgProc = page.pfnDlgProc;
      // The page's template is looked up in this module's resources, so the library must stay
      // loaded while the sheet is open.
      entry.hInstance = libraries_[i] != nullptr ? libraries_[i]->GetModule() : nullptr;
    }
  }
  return static_cast<int16_t>(std::min<int32_t>(total, INT16_MAX));
}

// In each slot the callback runs before its library is unloaded, as its code lives there. The
// answer is that of the last extension with a Destroy callback, or 1 when none has one.
int16_t GExtensionUIManager::Destroy(GUIData*) {
  int16_t result = 1;
  for (size_t i = 0; i < callbacks_.size(); ++i) {
    if (callbacks_[i] != nullptr && callbacks_[i]->Destroy != nullptr) result = callbacks_[i]->Destroy(this);
    callbacks_[i].reset();
    info_[i].reset();
    if (libraries_[i] != nullptr) libraries_[i]->Unload();
    libraries_[i].reset();
  }
  count_ = 0;
  return result;
}

const GDriverUICallbacks* GExtensionUIManager::UITable() {
  static const GDriverUICallbacks table{&QXDrv_UIGetValue, &QXDrv_UIGetExtSettings, &QXDrv_UISetExtSettings};
  return &table;
}

int16_t GExtensionUIManager::QueryInterface(int16_t version, GDriverUICallbacks* table) {
  if (version != kDriverInterfaceVersion || table == nullptr) return kRefused;
  *table = *UITable();
  return kOk;
}

int16_t GExtensionUIManager::GetValue(int16_t code, int16_t* out) {
  if (out == nullptr || data_ == nullptr || data_->settings == nullptr || data_->context == nullptr) return kNoData;
  GExtensionManager manager(data_->context);
  return manager.GetValue(code, out, data_->settings);
}

// When two slots share the name, the higher one wins. With 10 bytes stored, a length of 4 copies 4
// and answers kShorterBuffer, 20 copies 10 and answers kLongerBuffer, and 10 answers kOk. A null
// buffer gets the same answers without a copy.
int16_t GExtensionUIManager::GetExtSettings(uint8_t* buffer, int16_t length, const char* extension) {
  const std::string* found = nullptr;
  for (size_t i = 0; extension != nullptr && i < info_.size(); ++i) {
    if (info_[i] != nullptr && std::string(info_[i]->name, strnlen(info_[i]->name, sizeof info_[i]->name)) == extension)
      found = &settings_[i];
  }
  if (found == nullptr || found->empty()) return kNoSettings;
  const size_t size = found->size();
  const size_t room = length > 0 ? static_cast<size_t>(length) : 0;
  if (buffer != nullptr) std::memcpy(buffer, found->data(), std::min(size, room));
  if (room < size) return kShorterBuffer;
  if (room > size) return kLongerBuffer;
  return kOk;
}

// Writes to the settings tree and to settings_, from which GetExtSettings reads. The result speaks
// for the tree alone: no list entry is created, so kNoData also means that none had the slot's
// index.
int16_t GExtensionUIManager::SetExtSettings(const uint8_t* bytes, int16_t length, const char* extension) {
  if (length < 0 || static_cast<size_t>(length) > kMaxExtensionSettings) return extresult::kSettingsTooLong;
  if (length > 0 && bytes == nullptr) return kNoData;
  int16_t slot = kNoSlot;
  for (size_t i = 0; extension != nullptr && i < info_.size(); ++i) {
    if (info_[i] != nullptr && std::string(info_[i]->name, strnlen(info_[i]->name, sizeof info_[i]->name)) == extension)
      slot = static_cast<int16_t>(i);
  }
  const std::string value(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  bool taken = false;
  GObject* settings = data_ != nullptr ? data_->settings : nullptr;
  for (GObject* entry : Entries(Child(Child(settings, attrid::kExtensionSettings), attrid::kExtensionSettingsList))) {
    if (ValueOf(entry, attrid::kExtensionIndex, -1) != slot) continue;
    if (auto* text = FindKind<GStringAttribute>(entry, attrid::kExtensionSettingsBytes)) {
      text->SetString(value);
    } else {
      entry->AddChild(new GStringAttribute(value, attrid::kExtensionSettingsBytes));
    }
    taken = true;
  }
  if (slot >= 0 && slot < kMaxExtensions) settings_[static_cast<size_t>(slot)] = value;
  return taken ? kOk : kNoData;
}

extern "C" {

// These C functions catch everything because an exception must not cross into the extension that
// called them. The handle must be the manager itself, as the cast is unchecked.
int16_t QXDrv_UIGetValue(int16_t code, int16_t* out, void* handle) {
  if (handle == nullptr || out == nullptr) return kNoData;
  try {
    return static_cast<GExtensionUIManager*>(handle)->GetValue(code, out);
  } catch (...) {
    return kNoData;
  }
}

int16_t QXDrv_UIGetExtSettings(uint8_t* buffer, int16_t length, const char* extension, void* handle) {
  if (handle == nullptr) return kNoData;
  try {
    return static_cast<GExtensionUIManager*>(handle)->GetExtSettings(buffer, length, extension);
  } catch (...) {
    return kNoData;
  }
}

int16_t QXDrv_UISetExtSettings(const uint8_t* data, int16_t length, const char* extension, void* handle) {
  if (handle == nullptr) return kNoData;
  try {
    return static_cast<GExtensionUIManager*>(handle)->SetExtSettings(data, length, extension);
  } catch (...) {
    return kNoData;
  }
}

}  // extern "C"
