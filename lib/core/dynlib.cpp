/*
 * Holds one load of a run-time library and calls its exports by name. Calls go through FindExport,
 * which loads on demand, so no explicit Load is needed beforehand. The loaded flag and the module
 * handle change together in Load and Unload, which pairs one LoadLibraryW with one FreeLibrary.
 */
#include "core/dynlib.h"

#include "core/vstream.h"
#include "winplat/modules.h"

GDynamicLibrary::GDynamicLibrary() = default;

GDynamicLibrary::GDynamicLibrary(std::u16string path) : path_(std::move(path)) {}

GDynamicLibrary::GDynamicLibrary(const GDynamicLibrary& other) : GObject(), path_(other.path_) { LoadLike(other); }

GDynamicLibrary& GDynamicLibrary::operator=(const GDynamicLibrary& other) {
  if (this == &other) return *this;
  // Must come before the path changes hands and LoadLike runs: while the old library counted as
  // loaded, Load would do nothing and the old module would stay under the new path.
  Unload();
  GObject::operator=(other);
  path_ = other.path_;
  LoadLike(other);
  return *this;
}

GDynamicLibrary::~GDynamicLibrary() { Unload(); }

void GDynamicLibrary::LoadLike(const GDynamicLibrary& other) {
  if (other.loaded_ == 1) Load();
}

int32_t GDynamicLibrary::Load() {
  // Repeated calls take no further load, so a single Unload balances them. After a failure the
  // flag stays 0 and the next call tries again.
  if (loaded_ == 0) {
    HMODULE module = LoadLibraryW(path_.c_str());
    if (module != nullptr) {
      module_ = module;
      loaded_ = 1;
    }
  }
  return loaded_;
}

void GDynamicLibrary::Unload() {
  if (loaded_ == 1) {
    FreeLibrary(module_);
    loaded_ = 0;
    module_ = nullptr;
  }
}

void* GDynamicLibrary::FindExport(const char* exportName) {
  if (Load() == 0 || exportName == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(module_, exportName));
}

int32_t GDynamicLibrary::CallExportV(const char* exportName, void* argumentBlock) {
  void* address = FindExport(exportName);
  if (address == nullptr) return 0;
  // The cast is unchecked: the export must really have this signature. A result of 0 can come from
  // the export as well as from a failed lookup.
  return reinterpret_cast<GExportV>(address)(argumentBlock);
}

uint16_t GDynamicLibrary::CallExport(const char* exportName, uint32_t first, void* second) {
  void* address = FindExport(exportName);
  if (address == nullptr) return 0;
  // A result of 0x00012345 is answered as 0x2345.
  return static_cast<uint16_t>(reinterpret_cast<GExport2>(address)(first, second));
}

bool GDynamicLibrary::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GDynamicLibrary*>(other);
  return o != nullptr && o->path_ == path_ && o->loaded_ == loaded_ && o->module_ == module_;
}

// The 8 covers the version and the length of the path; each UTF-16 unit takes 2 bytes.
uint32_t GDynamicLibrary::StoreSize() const { return GObject::StoreSize() + 8 + 2 * static_cast<uint32_t>(path_.size()); }

void GDynamicLibrary::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  s.PutWideString(path_);
}

void GDynamicLibrary::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (RestoreVersion(s, kVersion)) {
    std::u16string path;
    if (s.GetWideString(path)) path_ = std::move(path);
  }
  // Runs even when the version or path could not be read, so a restored holder starts unloaded and
  // the next call loads from the path it now has.
  Unload();
}

namespace {
constinit const GClassEntry kLibraryHolderClasses[] = {GDynamicLibrary::ClassEntry()};
}  // namespace

std::span<const GClassEntry> LibraryHolderClassEntries() { return kLibraryHolderClasses; }
