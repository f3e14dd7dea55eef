#pragma once
// Texts of the resource library: GResourceModule holds a resource library (a data-only module loaded by
// its path) for a scope; GResourceStringLoader resolves a display string to its text.
#include <cstdint>
#include <functional>
#include <string>

#include "core/dispstr.h"
#include "winplat/types.h"

class GResourceModule {
 public:
  // Loads the library; an empty path or a library that does not load leaves the object empty.
  explicit GResourceModule(const std::u16string& path);
  GResourceModule(const GResourceModule&) = delete;
  GResourceModule& operator=(const GResourceModule&) = delete;
  ~GResourceModule();

  bool IsLoaded() const { return module_ != nullptr; }
  HMODULE Get() const { return module_; }
  // String `id` with at most `maxChars` - 1 characters; empty when there is none.
  std::u16string LoadString(uint32_t id, int maxChars = 256) const;

 private:
  HMODULE module_ = nullptr;
};

// The string that says in words why a write failed (a full or read-only disk, ...); 0 for an error that
// has none.
uint32_t WriteFailureTextId(DWORD error);

// The message of a write that failed: `what` (what was not written), then the cause in words where there
// are words for it (WriteFailureTextId, its text as `load` gives it), and the cause's number.
std::u16string WriteFailureText(const std::u16string& what, DWORD error,
                                const std::function<std::u16string(uint32_t id)>& load);

// String `id` of a module, at most `maxChars` - 1 characters; empty without the module or the string.
std::u16string LoadModuleString(HMODULE module, uint32_t id, int maxChars = 256);

class GResourceStringLoader {
 public:
  explicit GResourceStringLoader(HMODULE module) : module_(module) {}
  GResourceStringLoader(const GResourceStringLoader&) = delete;
  GResourceStringLoader& operator=(const GResourceStringLoader&) = delete;
  virtual ~GResourceStringLoader();

  // The default text of the display string, replaced by string `code` of the resource library that
  // its second text names (loaded for the call), else of the loader's module, when that string exists.
  // Code 0 answers the default text.
  std::u16string Load() const;
  std::u16string LoadFrom(const GDisplayString& display);
  void SetDisplayString(const GDisplayString& display) { display_ = display; }

  // Characters of the buffer that strings are read into.
  static constexpr int kBufferChars = 256;

 private:
  HMODULE module_;
  GDisplayString display_;
};
