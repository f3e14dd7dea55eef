#pragma once
// GMiniInstaller: the outside mini-installer library setupaid of the driver folder, loaded for a printer
// when its printer data asks for an update, with the entries "InitializeMiniInstaller" and
// "KillMiniInstaller" (each given a printer handle, a printer name and the value 1).
#include <string>

#include "runtime/module.h"

class GMiniInstaller : public GPrinterModule {
 public:
  using EntryProc = int32_t (*)(HANDLE printer, const char16_t* printerName, DWORD value);

  // Without a handle the printer is opened by name (and the handle owned); without either nothing loads.
  GMiniInstaller(const std::u16string& printerName, HANDLE printer);
  ~GMiniInstaller() override;

  // Calls "InitializeMiniInstaller": its result, or -1 when the entry or a printer is missing.
  int Initialize() override;
  // Calls "KillMiniInstaller" and frees the library: its result, or -1.
  int Terminate() override;

  HANDLE GetPrinter() const { return printer_; }

 private:
  HANDLE printer_ = nullptr;
  bool ownsHandle_ = false;
};
