#pragma once
// GPlatformNT: the OS services of the graphics library. It keeps every Windows NT operation of
// GOSFactoryNT and makes the objects that only the graphics library has (the spooler output stream, the
// code-page service, the printer device and the font dictionary, glyph engine and glyph source); it answers the
// operating-system version from the engine version and reads the driver data file through the device's
// printer.
#include <cstdint>
#include <string>

#include "runtime/osfactnt.h"

class GPlatformNT : public GOSFactoryNT {
 public:
  // The engine version that the platform services keep, whatever the engine reports.
  static constexpr uint32_t kEngineVersion = 0x30000;

  GPlatformNT() = default;
  ~GPlatformNT() override;

  // A new printer device (GDeviceNT) for the identity.
  GDriverContext* CreateDeviceContext(const GPrinterIdentity& identity) override;
  // A new GFontDictionaryNT of the owner, GBitmapFontManagerNT and GFontMetricsNT.
  GFontDictionary* CreateFontDictionary(MFontDictionaryOwner* owner) override;
  GBitmapFontManager* CreateBitmapFontManager() override;
  GGlyphSource* CreateFontMetrics() override;
  std::unique_ptr<GCodePageService> CreateCodePageService() override;
  // A new spooler stream on the device's printer handle, named with the device's port name; the name
  // and value given are not used.
  GOutputStream* CreateOutputStream(GJobController* device, const std::u16string& name, uint32_t value) override;
  // The data file of the printer's driver: through the device's printer handle, else the printer opened
  // by the context's printer name for the call; empty when the spooler does not answer.
  std::u16string GetDriverDataFile(GDriverContextBase* context) override;
  // Keeps kEngineVersion, whatever the argument.
  void SetEngineVersion(uint32_t version) override;
  // NT 5 with version 4.0 while the kept engine version is below 0x30000, else 5.0; the build is the
  // kept engine version.
  GOSVersion GetOSVersion() override;
  // The printer handle of the context's device; none when the context has no device.
  HANDLE GetPrinterHandle(GDriverContextBase* context) override;

  // 0 after construction, then kEngineVersion.
  uint32_t GetEngineVersion() const { return engineVersion_; }

  // Formats at most 255 characters and writes them to the debugger's output.
  static void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

 protected:
  // The printer handle and the port name of a job's device (a GDeviceNT); none for another device.
  virtual HANDLE GetDevicePrinterHandle(GJobController* device);
  virtual std::u16string GetDevicePortName(GJobController* device);

 private:
  uint32_t engineVersion_ = 0;
};

// Puts a new GPlatformNT in place when the library has no OS services yet.
void CreatePlatformServices();
