/*
 * Files providers by name in up to two lists, one for each half of the capability mask, and opens
 * channels by asking them in registration order. Register places a provider by the mask it reports
 * at that moment, while the searches ask for the mask again. Entries hold raw pointers, so a
 * provider has to stay alive until Unregister drops its name.
 */
#include "core/provider.h"

#include <algorithm>

#include "core/vstream.h"

GPMLDescriptorHelper::GPMLDescriptorHelper(GProvider* provider, std::string registeredName, std::u16string portName)
    : provider_(provider), name_(std::move(registeredName)), port_(std::move(portName)) {}

GPMLDescriptorHelper::~GPMLDescriptorHelper() = default;

GPMLDescriptorHelper* GProvider::CreateContextChannel(GDriverContext*, const std::string&, uint32_t,
                                                      const std::u16string&) {
  return nullptr;
}

GOutputStream* GProvider::CreateChannel(GJobController*, const std::string&, uint32_t, const std::u16string&) {
  return nullptr;
}

bool GProvider::HasCapability(uint32_t bits) const {
  const uint32_t mask = GetCapabilities();
  // Adding bits that are already there changes nothing: with mask 0x00010003, bits 0x00010001 pass
  // and bits 0x4 fail. Zero bits always pass.
  return (mask | bits) == mask;
}

bool GProvider::Equals(const GObject*) const { return false; }

// The 4 bytes are the version that Store writes after the base part.
uint32_t GProvider::StoreSize() const { return GObject::StoreSize() + 4; }

void GProvider::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
}

void GProvider::Restore(GValueInStream& s) {
  GObject::Restore(s);
  RestoreVersion(s, kVersion);
}

bool GProviderRegistry::Has(const std::vector<Entry>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
}

void GProviderRegistry::Remove(std::vector<Entry>& list, const std::string& name) {
  std::erase_if(list, [&](const Entry& e) { return e.name == name; });
}

int GProviderRegistry::Register(GProvider* provider, const std::string& name) {
  // Both lists are searched because a provider may sit in only one of them, and a name must stand
  // for one provider across both.
  if (Has(output_, name) || Has(context_, name)) return 1;
  // A null provider counts as mask 0 and enters neither list, which is why the loops below can use
  // e.provider unchecked.
  const uint32_t mask = provider != nullptr ? provider->GetCapabilities() : 0;
  if ((mask & provcaps::kOutputMask) != 0) output_.push_back(Entry{name, provider});
  // A mask above 0xFFFF has some high bit set. A provider with 0x00010001 is filed in both lists.
  if (mask > provcaps::kOutputMask) context_.push_back(Entry{name, provider});
  return 0;
}

int GProviderRegistry::Unregister(const std::string& name) {
  Remove(output_, name);
  Remove(context_, name);
  return 0;
}

GOutputStream* GProviderRegistry::CreateChannel(GJobController* originator, const std::u16string& portName,
                                                uint32_t mask) {
  for (const Entry& e : output_) {
    if ((mask & e.provider->GetCapabilities()) != mask) continue;
    // A provider that answers none does not end the search; the next match is asked.
    if (GOutputStream* channel = e.provider->CreateChannel(originator, e.name, mask, portName)) return channel;
  }
  return nullptr;
}

GPMLDescriptorHelper* GProviderRegistry::CreateContextChannel(GDriverContext* context, const std::u16string& portName,
                                                              uint32_t mask) {
  for (const Entry& e : context_) {
    if ((mask & e.provider->GetCapabilities()) != mask) continue;
    if (GPMLDescriptorHelper* channel = e.provider->CreateContextChannel(context, e.name, mask, portName)) {
      return channel;
    }
  }
  return nullptr;
}

int GProviderRegistry::CountProviders(uint32_t mask) const {
  int count = 0;
  auto countIn = [&](const std::vector<Entry>& list) {
    for (const Entry& e : list) {
      if (e.provider->HasCapability(mask)) ++count;
    }
  };
  // A provider filed in both lists counts twice when the mask spans both halves: 0x00010001 gives
  // 2 for one provider holding both bits. Mask 0 reaches no list and gives 0.
  if ((mask & provcaps::kOutputMask) != 0) countIn(output_);
  if (mask > provcaps::kOutputMask) countIn(context_);
  return count;
}

GProvider* GProviderRegistry::FindProvider(const std::string& name) const {
  for (const auto* list : {&output_, &context_}) {
    for (const Entry& e : *list) {
      if (e.name == name) return e.provider;
    }
  }
  return nullptr;
}

GProviderRegistry& GetProviderRegistry() {
  // Built on the first call, so libraries can register during static initialization whatever the
  // order of their source files.
  static GProviderRegistry registry;
  return registry;
}
