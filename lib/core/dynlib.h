#pragma once
// GDynamicLibrary: a library that the driver loads at run time by its path, calls by export name and
// frees again. Only the path is persistent; whether it is loaded describes the running process.
//
// Every holder that has loaded the library frees it exactly once: a copy takes a load of its own.
//
// Calling schemes of the exports (64-bit safe):
// - CallExportV passes one argument, the address of an argument block that the caller lays out (a
//   structure agreed with the library); the export answers a 32-bit result. Results that do not fit
//   in 32 bits (pointers) go back through fields of the block.
// - CallExport passes two arguments, a 32-bit value and an address, and answers the low 16 bits of the
//   export's 32-bit result.
#include <cstdint>
#include <span>
#include <string>

#include "core/object.h"
#include "winplat/types.h"

extern "C" {
using GExportV = int32_t (*)(void* argumentBlock);
using GExport2 = int32_t (*)(uint32_t first, void* second);
}

class GDynamicLibrary : public GObject {
  DRV_PERSISTENT_CLASS(GDynamicLibrary, GObject, classid::kDynamicLibrary)

 public:
  GDynamicLibrary();
  explicit GDynamicLibrary(std::u16string path);
  // A new object (object id 0, new serial) with the same path; when the source is loaded the copy
  // loads the library again for itself.
  GDynamicLibrary(const GDynamicLibrary& other);
  // Frees the library this holder has loaded, then takes the source's object id, serial and path and,
  // when the source is loaded, a load of its own.
  GDynamicLibrary& operator=(const GDynamicLibrary& other);
  ~GDynamicLibrary() override;

  // Loads the library when it is not loaded; answers the loaded flag.
  int32_t Load();
  void Unload();
  int32_t IsLoaded() const { return loaded_; }
  const std::u16string& GetPath() const { return path_; }
  HMODULE GetModule() const { return module_; }

  // Loads when needed and calls the export with the address of the argument block; 0 when the export
  // is missing.
  int32_t CallExportV(const char* exportName, void* argumentBlock);
  // Loads when needed and calls the export with the two arguments; the low 16 bits of its result, or 0
  // when the export is missing.
  uint16_t CallExport(const char* exportName, uint32_t first, void* second);

  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 private:
  // Takes a load of its own of the library that `other` holds loaded.
  void LoadLike(const GDynamicLibrary& other);
  void* FindExport(const char* exportName);

  std::u16string path_;
  int32_t loaded_ = 0;
  HMODULE module_ = nullptr;
};

// The persistent classes of this unit, for the library's ordered registration.
std::span<const GClassEntry> LibraryHolderClassEntries();
