#pragma once
// Providers of channels and the registry in which each library files them by name.
//
// A provider opens output channels (the job's byte output) or context channels (through which a driver
// context asks an outside component for device facts). Its capability mask holds output capabilities in
// the low 16 bits and context capabilities in the high 16 bits.
#include <cstdint>
#include <string>
#include <vector>

#include "core/object.h"

class GDriverContext;
class GJobController;
class GOutputStream;
class GProvider;

namespace provcaps {
constexpr uint32_t kOutputMask = 0x0000FFFFu;
// The capability with which a driver context asks for a provider that updates its printer settings.
constexpr uint32_t kSettingsUpdate = 0x00010000u;
}  // namespace provcaps

// Base of the context channels that providers create.
class GPMLDescriptorHelper {
 public:
  GPMLDescriptorHelper(GProvider* provider, std::string registeredName, std::u16string portName);
  GPMLDescriptorHelper(const GPMLDescriptorHelper&) = delete;
  GPMLDescriptorHelper& operator=(const GPMLDescriptorHelper&) = delete;
  virtual ~GPMLDescriptorHelper();
  virtual bool IsReady() const = 0;
  virtual std::string* GetFirstText() { return &first_; }
  virtual std::string* GetSecondText() { return &second_; }
  // Brings the settings up to date; 0 on success, else a result code.
  virtual int16_t Query(GObject* settingsRoot, int flag) = 0;

  GProvider* GetProvider() const { return provider_; }
  const std::string& GetRegisteredName() const { return name_; }
  const std::u16string& GetPortName() const { return port_; }

 private:
  GProvider* provider_;
  std::string name_;
  std::u16string port_;
  std::string first_;
  std::string second_;
};

class GProvider : public GObject {
  DRV_ABSTRACT_CLASS(GProvider, GObject, classid::kProvider)

 public:
  GProvider() = default;
  GProvider(const GProvider&) = default;
  GProvider& operator=(const GProvider&) = default;

  // A new context channel owned by the caller, or none (the base answers none).
  virtual GPMLDescriptorHelper* CreateContextChannel(GDriverContext* context, const std::string& registeredName,
                                                     uint32_t mask, const std::u16string& portName);
  // A new output channel owned by the caller, or none (the base answers none). The originator is the
  // device that issued the job, or none.
  virtual GOutputStream* CreateChannel(GJobController* originator, const std::string& registeredName, uint32_t mask,
                                       const std::u16string& portName);
  virtual uint32_t GetCapabilities() const = 0;
  // True when every requested bit is in the mask.
  virtual bool HasCapability(uint32_t bits) const;

  // Never equal, so that a configuration never refuses a provider as a duplicate.
  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
};

// The library's providers by name. Registration happens while the library starts and stops; lookups do
// not change the registry, which therefore has no lock. The registry never owns a provider.
class GProviderRegistry {
 public:
  GProviderRegistry() = default;
  GProviderRegistry(const GProviderRegistry&) = delete;
  GProviderRegistry& operator=(const GProviderRegistry&) = delete;

  // 1 when the name is already registered (nothing changes), else files the provider and answers 0.
  int Register(GProvider* provider, const std::string& name);
  // Removes the entries of that name; answers 0.
  int Unregister(const std::string& name);
  // The first output channel that a provider holding every requested bit creates, or none.
  GOutputStream* CreateChannel(GJobController* originator, const std::u16string& portName, uint32_t mask);
  // The first context channel that a provider holding every requested bit creates, or none.
  GPMLDescriptorHelper* CreateContextChannel(GDriverContext* context, const std::u16string& portName,
                                             uint32_t mask);
  // Providers that have every bit of the mask, counted in each list the mask reaches.
  int CountProviders(uint32_t mask) const;
  // The provider registered under that name, or none.
  GProvider* FindProvider(const std::string& name) const;

 private:
  struct Entry {
    std::string name;
    GProvider* provider;
  };
  static bool Has(const std::vector<Entry>& list, const std::string& name);
  static void Remove(std::vector<Entry>& list, const std::string& name);
  std::vector<Entry> output_;
  std::vector<Entry> context_;
};

// The library's one registry.
GProviderRegistry& GetProviderRegistry();
