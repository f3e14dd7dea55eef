/*
 * Supplies the graphics library with its Windows NT objects and answers questions about the
 * printer, its driver and the system version. The factory methods return new objects that the
 * caller takes over, and the raw-pointer ones give null when memory runs out. Printer lookups cast
 * the general device or context to GDeviceNT, so an object of another class yields a null handle
 * or an empty name instead of an error.
 */
#include "platnt.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "core/osversion.h"
#include "runtime/setcodec.h"
#include "cpservnt.h"
#include "winnt/bmfontnt.h"
#include "winnt/ntfntmtr.h"
#include "devicent.h"
#include "spoolstr.h"
#include "winplat/spooler.h"
#include "winplat/user.h"

GPlatformNT::~GPlatformNT() = default;

GDriverContext* GPlatformNT::CreateDeviceContext(const GPrinterIdentity& identity) {
  return new (std::nothrow) GDeviceNT(identity);
}
GFontDictionary* GPlatformNT::CreateFontDictionary(MFontDictionaryOwner* owner) {
  return new (std::nothrow) GFontDictionaryNT(owner);
}
GBitmapFontManager* GPlatformNT::CreateBitmapFontManager() { return new (std::nothrow) GBitmapFontManagerNT(); }
GGlyphSource* GPlatformNT::CreateFontMetrics() { return new (std::nothrow) GFontMetricsNT(); }

std::unique_ptr<GCodePageService> GPlatformNT::CreateCodePageService() {
  return std::make_unique<GCodePageServiceNT>();
}

GOutputStream* GPlatformNT::CreateOutputStream(GJobController* device, const std::u16string&, uint32_t) {
  if (device == nullptr) return nullptr;
  return new (std::nothrow) GSpoolerStream(GetDevicePrinterHandle(device), GetDevicePortName(device));
}

HANDLE GPlatformNT::GetDevicePrinterHandle(GJobController* device) {
  auto* nt = dynamic_cast<GDeviceNT*>(device);
  return nt != nullptr ? nt->GetPrinterHandle() : nullptr;
}

std::u16string GPlatformNT::GetDevicePortName(GJobController* device) {
  auto* nt = dynamic_cast<GDeviceNT*>(device);
  return nt != nullptr ? nt->GetPortName() : std::u16string();
}

std::u16string GPlatformNT::GetDriverDataFile(GDriverContextBase* context) {
  if (context == nullptr) return {};
  HANDLE printer = GetPrinterHandle(context);
  HANDLE opened = nullptr;
  // Only a handle opened here is remembered in opened and closed at the end; the device's own
  // handle stays open for its owner.
  if (printer == nullptr) {
    std::u16string name = context->GetPrinterName();
    if (!OpenPrinterW(name.data(), &opened, nullptr)) opened = nullptr;
    printer = opened;
  }
  std::u16string dataFile;
  if (printer != nullptr) {
    DWORD needed = 0;
    // This first call has no buffer and serves only to learn the size; needed stays 0 if it fails,
    // which skips the read.
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed >= sizeof(DRIVER_INFO_2W)) {
      // A buffer of pointer alignment, for the record at its start.
      std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
      auto* bytes = reinterpret_cast<BYTE*>(buffer.data());
      if (GetPrinterDriverW(printer, nullptr, 2, bytes, needed, &needed)) {
        const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(bytes);
        // The path lies inside the buffer, so it must be copied before the buffer goes out of
        // scope.
        if (info->pDataFile != nullptr) dataFile = info->pDataFile;
      }
    }
  }
  if (opened != nullptr) ClosePrinter(opened);
  return dataFile;
}

void GPlatformNT::SetEngineVersion(uint32_t) { engineVersion_ = kEngineVersion; }

GOSVersion GPlatformNT::GetOSVersion() {
  // Before SetEngineVersion runs the kept value is 0, giving 0x40000; afterwards it is 0x30000,
  // which is not below the limit, giving 0x50000.
  const uint32_t version = engineVersion_ < 0x30000 ? 0x40000 : 0x50000;
  return GOSVersion(GOSVersion::kNT5, version, engineVersion_);
}

HANDLE GPlatformNT::GetPrinterHandle(GDriverContextBase* context) {
  auto* device = dynamic_cast<GDeviceNT*>(context);
  return device != nullptr ? device->GetPrinterHandle() : nullptr;
}

void GPlatformNT::DebugPrint(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  OutputDebugStringA(text);
}

void CreatePlatformServices() {
  // A second call leaves the services already in place.
  if (GetOSFactory() != nullptr) return;
  auto* platform = new GPlatformNT();  // registers itself; deleted when the library unloads
  platform->SetCompactCodec(std::make_unique<GSettingsCodec>());
}
