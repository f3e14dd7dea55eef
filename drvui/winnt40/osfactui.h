#pragma once
// GOSFactoryUI: the OS services of the user-interface library. It keeps every Windows NT operation of
// GOSFactoryNT and makes the library's driver contexts (GPrinterEnvironmentUI); printer data and the
// driver data file are reached through the printer handle of the context.
#include "runtime/osfactnt.h"

class GOSFactoryUI : public GOSFactoryNT {
 public:
  GOSFactoryUI() = default;
  ~GOSFactoryUI() override;

  // A new GPrinterEnvironmentUI for the identity, or none when memory runs out.
  GDriverContext* CreateDriverContext(const GPrinterIdentity& identity) override;
  // The data file of the printer's driver: through the context's printer handle, else the printer
  // opened by name for the call; empty when the spooler does not answer.
  std::u16string GetDriverDataFile(GDriverContextBase* context) override;
  // The printer handle of a user-interface environment, else none.
  HANDLE GetPrinterHandle(GDriverContextBase* context) override;
};

// Makes the OS services of the library unless they exist; answers them (none when they cannot be made).
GOSFactory* CreateOSFactoryUI();
