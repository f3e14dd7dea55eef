#pragma once
// GSpoolerProvider: the output-channel provider of the graphics library, registered as "Basic Spooler".
// A job with a device gets the OS services' spooler stream on the device's printer; a job without one
// gets a file stream named by the port name.
#include <cstdint>
#include <span>
#include <string>

#include "core/provider.h"

class GSpoolerProvider final : public GProvider {
  DRV_PERSISTENT_CLASS(GSpoolerProvider, GProvider, classid::kSpoolerProvider)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr const char* kRegisteredName = "Basic Spooler";
  // Output channels whose capability bits lie within 0x3.
  static constexpr uint32_t kCapabilities = 0x3;

  GSpoolerProvider() = default;
  GSpoolerProvider(const GSpoolerProvider&) = default;

  GOutputStream* CreateChannel(GJobController* originator, const std::string& registeredName, uint32_t mask,
                               const std::u16string& portName) override;
  uint32_t GetCapabilities() const override { return kCapabilities; }

  // Equal only to itself.
  bool Equals(const GObject* other) const override { return other == this; }
  uint32_t StoreSize() const override { return GProvider::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
};

// The persistent classes of the graphics library's platform services, in their registration order.
std::span<const GClassEntry> SpoolerClassEntries();
