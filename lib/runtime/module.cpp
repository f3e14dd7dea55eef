/*
 * Loads a printer's helper library when the printer's registry data asks for it, and frees it
 * again. LoadIfRequested finds the printer's key, reads the request value and calls LoadLibrary,
 * which keeps the library when Initialize answers 0 or 1. The loaded_ flag guards both ways: a
 * second load or unload does nothing.
 */
#include "runtime/module.h"

#include "runtime/osfactry.h"
#include "winplat/modules.h"

GModule::GModule(std::u16string name, HANDLE userData) : name_(std::move(name)), userData_(userData) {}

GModule::~GModule() = default;

GPrinterModule::~GPrinterModule() { Unload(); }

int GPrinterModule::IsLoadSuppressed() { return 0; }

int GPrinterModule::NotifyLoading(int) { return 1; }

int GPrinterModule::LoadLibrary() {
  if (loaded_ != 0) return 1;
  HMODULE module = LoadLibraryW(path_.c_str());
  if (module == nullptr) return 0;
  module_ = module;
  // Set before Initialize, because Unload does nothing while the flag is 0 and a rejected library
  // would stay loaded.
  loaded_ = 1;
  const int answer = Initialize();
  if (answer == 0 || answer == 1) return 1;
  Unload();
  return 0;
}

void GPrinterModule::Unload() {
  if (loaded_ == 0) return;
  FreeLibrary(module_);
  module_ = nullptr;
  loaded_ = 0;
}

void GPrinterModule::LoadIfRequested() {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr) return;
  std::u16string key = u"System\\CurrentControlSet\\Control\\Print\\Printers\\" + name_;
  if (os->MachineKeyExists(key) == 0) {
    // A printer connection ("\\server\queue") is kept under its name with commas for backslashes.
    std::u16string connection = name_;
    for (char16_t& c : connection) {
      if (c == u'\\') c = u',';
    }
    key = u"System\\CurrentControlSet\\Control\\Print\\Printers\\" + connection;
    if (os->MachineKeyExists(key) == 0) return;
  }
  key += u"\\PrinterDriverData";
  const DWORD request = os->GetMachineDword(key, kUpdateRequest, 0xFFFFFFFF);
  if (request == 0xFFFFFFFF) {
    // Storing 0 makes the next call read 0 and return.
    os->InitMachineDword(key, kUpdateRequest, 0);
  } else if (request != 1) {
    return;
  }
  if (IsLoadSuppressed() != 0) return;
  NotifyLoading(1);
  if (LoadLibrary() == 1) {
    loaded_ = 1;
  } else {
    NotifyLoading(0);
    loaded_ = 0;
  }
}
