/*
 * Supplies driver contexts and looks up a driver's data file through the spooler.
 * GetDriverDataFile prefers the handle that GetPrinterHandle finds in the context, and opens the
 * printer by name only when there is none.
 */
#include "osfactui.h"

#include <new>
#include <vector>

#include "prnenvui.h"
#include "winplat/spooler.h"

GOSFactoryUI::~GOSFactoryUI() = default;

GDriverContext* GOSFactoryUI::CreateDriverContext(const GPrinterIdentity& identity) {
  return new (std::nothrow) GPrinterEnvironmentUI(identity);
}

HANDLE GOSFactoryUI::GetPrinterHandle(GDriverContextBase* context) {
  // A context of another class gives a null here, which sends GetDriverDataFile to the printer's
  // name.
  auto* environment = dynamic_cast<GPrinterEnvironmentUI*>(context);
  return environment != nullptr ? environment->GetPrinterHandle() : nullptr;
}

std::u16string GOSFactoryUI::GetDriverDataFile(GDriverContextBase* context) {
  if (context == nullptr) return {};
  HANDLE printer = GetPrinterHandle(context);
  HANDLE opened = nullptr;
  if (printer == nullptr) {
    std::u16string name = context->GetPrinterName();
    if (name.empty() || !OpenPrinterW(name.data(), &opened, nullptr)) opened = nullptr;
    printer = opened;
  }
  std::u16string dataFile;
  if (printer != nullptr) {
    DWORD needed = 0;
    // This first call has no buffer and only learns the size. A need of 100 bytes becomes 13
    // elements of 8 bytes, 104 in all.
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed >= sizeof(DRIVER_INFO_2W)) {
      // A buffer of pointer alignment, for the record at its start.
      std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
      auto* bytes = reinterpret_cast<BYTE*>(buffer.data());
      if (GetPrinterDriverW(printer, nullptr, 2, bytes, needed, &needed)) {
        const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(bytes);
        // pDataFile points into the buffer, so the text is copied out before the buffer goes.
        if (info->pDataFile != nullptr) dataFile = info->pDataFile;
      }
    }
  }
  // Only a handle opened by this call is closed; the context's own is left open.
  if (opened != nullptr) ClosePrinter(opened);
  return dataFile;
}

GOSFactory* CreateOSFactoryUI() {
  if (GOSFactory* existing = GetOSFactory()) return existing;
  return new (std::nothrow) GOSFactoryUI();  // registers itself; deleted when the library unloads
}
