/*
 * Ties the life of the outside library to a printer handle that is either borrowed from the caller
 * or opened here. The constructor settles the handle first, since without one no library path is
 * set and nothing is loaded. Initialize and Terminate then look up their entries by name at each
 * call.
 */
#include "mininst.h"

#include "prnenvui.h"
#include "runtime/osfactry.h"
#include "winplat/modules.h"
#include "winplat/spooler.h"

GMiniInstaller::GMiniInstaller(const std::u16string& printerName, HANDLE printer)
    : GPrinterModule(printerName, printer), printer_(printer) {
  if (printer_ == nullptr) {
    std::u16string name = printerName;
    if (!OpenPrinterW(name.data(), &printer_, nullptr)) printer_ = nullptr;
    ownsHandle_ = printer_ != nullptr;
    userData_ = printer_;
  }
  if (printer_ == nullptr) return;
  GOSFactory* os = GetOSFactory();
  if (os == nullptr) return;
  SetLibraryPath(os->GetDriverDirectory() + u"\\" + printerevent::kMiniInstallerLibrary);
  LoadIfRequested();
}

GMiniInstaller::~GMiniInstaller() {
  // The entry called by Terminate is given the printer handle, so the handle is closed only
  // afterwards.
  if (IsLoaded() != 0) Terminate();
  if (ownsHandle_ && printer_ != nullptr) ::ClosePrinter(printer_);
  printer_ = nullptr;
}

int GMiniInstaller::Initialize() {
  auto entry = reinterpret_cast<EntryProc>(GetProcAddress(module_, "InitializeMiniInstaller"));
  if (entry == nullptr) return -1;
  if (printer_ != nullptr) return entry(printer_, nullptr, 1);
  if (!name_.empty()) return entry(nullptr, name_.c_str(), 1);
  return -1;
}

int GMiniInstaller::Terminate() {
  if (IsLoaded() == 0) return -1;
  auto entry = reinterpret_cast<EntryProc>(GetProcAddress(module_, "KillMiniInstaller"));
  const int result = entry != nullptr && printer_ != nullptr ? entry(printer_, nullptr, 1) : -1;
  // The library is freed even when the entry is missing and the answer is -1.
  Unload();
  return result;
}
