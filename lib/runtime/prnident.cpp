/*
 * Fills a printer identity from the spooler and compares identities by their stored fields. The
 * constructor without driver and port names gets them through ReadPrinterInfo2, opening the
 * printer itself when no handle is given. The comparisons never ask the spooler again, so an
 * identity keeps the names it found when it was built.
 */
#include "runtime/prnident.h"

#include <vector>

#include "winplat/spooler.h"

GPrinterIdentityBase::~GPrinterIdentityBase() = default;

int GPrinterIdentityBase::Equals(const GPrinterIdentityBase&) const { return 0; }

GPrinterIdentity::GPrinterIdentity() = default;

GPrinterIdentity::GPrinterIdentity(HANDLE printer, std::u16string printerName, std::u16string driverName,
                                   std::u16string portName, intptr_t userValue)
    : printer_(printer),
      printerName_(std::move(printerName)),
      driverName_(std::move(driverName)),
      portName_(std::move(portName)),
      userValue_(userValue) {}

GPrinterIdentity::GPrinterIdentity(HANDLE printer, std::u16string printerName, intptr_t userValue)
    : printer_(printer), printerName_(std::move(printerName)), userValue_(userValue) {
  HANDLE handle = printer;
  bool opened = false;
  if (handle == nullptr) {
    // OpenPrinterW takes a non-const name, so it gets a copy; a failed open leaves the given name
    // in place.
    std::u16string name = printerName_;
    if (!OpenPrinterW(name.data(), &handle, nullptr)) return;
    opened = true;
  }
  // The record's string pointers are read while the buffer is alive, and the assignments copy the
  // text out of it.
  if (const std::vector<uint64_t> buffer = ReadPrinterInfo2(handle); !buffer.empty()) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    if (info->pPrinterName != nullptr) printerName_ = info->pPrinterName;
    if (info->pDriverName != nullptr) driverName_ = info->pDriverName;
    if (info->pPortName != nullptr) portName_ = info->pPortName;
  }
  if (opened) ClosePrinter(handle);
}

int GPrinterIdentity::Equals(const GPrinterIdentityBase& other) const {
  // An identity of another class gives a null pointer here and so compares unequal.
  const auto* o = dynamic_cast<const GPrinterIdentity*>(&other);
  return o != nullptr && o->printer_ == printer_ && o->printerName_ == printerName_ && o->userValue_ == userValue_ &&
                 o->driverName_ == driverName_ && o->portName_ == portName_
             ? 1
             : 0;
}

int GPrinterIdentity::SameDriver(const GPrinterIdentityBase& other) const {
  const auto* o = dynamic_cast<const GPrinterIdentity*>(&other);
  return o != nullptr && o->driverName_ == driverName_ ? 1 : 0;
}

std::vector<uint64_t> ReadPrinterInfo2(HANDLE printer, DWORD* size) {
  DWORD needed = 0;
  // With no buffer this call is expected to fail; it is made for the byte count in needed.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  // A query that leaves needed at 0 ends here too, as does a count above 1 MiB.
  if (needed < sizeof(PRINTER_INFO_2W) || needed > (1u << 20)) return {};
  // Aligned for the record at its start; the strings follow it in the same buffer.
  std::vector<uint64_t> storage((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  if (!GetPrinterW(printer, 2, reinterpret_cast<BYTE*>(storage.data()), needed, &needed)) return {};
  if (size != nullptr) *size = needed;
  return storage;
}
