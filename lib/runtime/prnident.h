#pragma once
// GPrinterIdentity: the record by which an entry point names the printer it works for; the driver
// server keys its spare contexts on it.
#include <cstdint>
#include <string>
#include <vector>

#include "winplat/types.h"

class GPrinterIdentityBase {
 public:
  GPrinterIdentityBase() = default;
  GPrinterIdentityBase(const GPrinterIdentityBase&) = default;
  GPrinterIdentityBase& operator=(const GPrinterIdentityBase&) = default;
  virtual ~GPrinterIdentityBase();
  virtual int Equals(const GPrinterIdentityBase& other) const;
  virtual int SameDriver(const GPrinterIdentityBase& other) const = 0;
};

class GPrinterIdentity : public GPrinterIdentityBase {
 public:
  GPrinterIdentity();
  // Names from the spooler: the printer's level-2 information gives the printer, driver and port names.
  // Without a handle the printer is opened by name for the constructor only (the identity keeps no
  // handle); a printer that cannot be asked keeps the given name and empty driver and port names.
  GPrinterIdentity(HANDLE printer, std::u16string printerName, intptr_t userValue);
  GPrinterIdentity(HANDLE printer, std::u16string printerName, std::u16string driverName, std::u16string portName,
                   intptr_t userValue);

  // 1 when handle, printer name, user value, driver name and port name are all equal.
  int Equals(const GPrinterIdentityBase& other) const override;
  // 1 when the driver names are equal.
  int SameDriver(const GPrinterIdentityBase& other) const override;

  HANDLE GetPrinterHandle() const { return printer_; }
  const std::u16string& GetPrinterName() const { return printerName_; }
  const std::u16string& GetDriverName() const { return driverName_; }
  const std::u16string& GetPortName() const { return portName_; }
  // The graphics library passes its DEVMODE's address, the user-interface entry points 0.
  intptr_t GetUserValue() const { return userValue_; }

 private:
  HANDLE printer_ = nullptr;
  std::u16string printerName_;
  std::u16string driverName_;
  std::u16string portName_;
  intptr_t userValue_ = 0;
};

// The printer's level-2 information (PRINTER_INFO_2W at the start, its strings after it), in storage
// aligned for it; empty when it cannot be read. `size`, when given, takes the bytes the spooler wrote.
std::vector<uint64_t> ReadPrinterInfo2(HANDLE printer, DWORD* size = nullptr);
