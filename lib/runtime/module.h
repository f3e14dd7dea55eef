#pragma once
// Holders of a library that is loaded for a printer on request. A derived module supplies the library
// path and its Initialize and Terminate.
#include <string>

#include "winplat/types.h"

class GModule {
 public:
  // The name (the printer name for printer modules) and the user data (a printer handle or none).
  GModule(std::u16string name, HANDLE userData);
  GModule(const GModule&) = delete;
  GModule& operator=(const GModule&) = delete;
  virtual ~GModule();
  // Called right after the library is loaded: 0 or 1 accept the load, any other value rejects it.
  virtual int Initialize() = 0;
  // For a derived module to call before its library is freed.
  virtual int Terminate() = 0;

  int IsLoaded() const { return loaded_; }
  const std::u16string& GetName() const { return name_; }
  HANDLE GetUserData() const { return userData_; }
  const std::u16string& GetLibraryPath() const { return path_; }
  HMODULE GetModuleHandle() const { return module_; }

 protected:
  void SetLibraryPath(std::u16string path) { path_ = std::move(path); }

  std::u16string name_;
  HANDLE userData_;
  int loaded_ = 0;
  std::u16string path_;
  HMODULE module_ = nullptr;
};

class GPrinterModule : public GModule {
 public:
  // Value of the printer data that asks for a one-time update through the module.
  static constexpr const char16_t* kUpdateRequest = u"QxrdbUpdateRequest";

  using GModule::GModule;
  // Unloads.
  ~GPrinterModule() override;
  virtual int IsLoadSuppressed();
  virtual int NotifyLoading(int flag);

  // Loads the library from the path and runs Initialize; 1 when the library is kept.
  int LoadLibrary();
  // Frees a loaded library.
  void Unload();
  // Loads the library when the printer's data asks for it (a missing request counts as one, once).
  void LoadIfRequested();
};
