/*
 * Passes calls on to the OS services together with the stored context and hands back their answers
 * unchanged. The numbered variants first turn the number into a store name. The proxy keeps no
 * printer data of its own, so it has nothing to flush or release.
 */
#include "core/dataprox.h"

#include "core/ossvc.h"

GServicesProxy::~GServicesProxy() = default;

// Neither pointer is tested here or later, and os_ is dereferenced by the forwarding calls, so it
// must be valid while the proxy is in use.
GDataStoreProxy::GDataStoreProxy(GDriverContextBase* context, MOSServices* os) : context_(context), os_(os) {}

GDataStoreProxy::~GDataStoreProxy() = default;

std::u16string GDataStoreProxy::NumberedName(int32_t number) {
  std::u16string name;
  // The characters are ASCII digits and perhaps a minus sign, so widening them one by one is
  // enough: -12 gives "-12", without padding.
  for (char c : std::to_string(number)) name += static_cast<char16_t>(c);
  return name;
}

int GDataStoreProxy::SetDword(const std::u16string& valueName, DWORD value) {
  return os_->SetPrinterDataDword(context_, valueName, value);
}

int GDataStoreProxy::SetString(const std::u16string& valueName, const std::u16string& value) {
  return os_->SetPrinterDataString(context_, valueName, value);
}

int GDataStoreProxy::WriteBlob(const std::u16string& storeName, std::span<const uint8_t> bytes) {
  return os_->WriteChunkedBlob(context_, storeName, bytes);
}

int GDataStoreProxy::SaveObject(const std::u16string& storeName, const GObject* object) {
  return os_->SaveObject(context_, storeName, object);
}

// Shares its names with SaveObject: number 7 and the store name "7" address the same entry.
int GDataStoreProxy::SaveNumberedObject(int32_t number, const GObject* object) {
  return os_->SaveObject(context_, NumberedName(number), object);
}

DWORD GDataStoreProxy::GetDword(const std::u16string& valueName, DWORD fallback) {
  return os_->GetPrinterDataDword(context_, valueName, fallback);
}

std::u16string GDataStoreProxy::GetString(const std::u16string& valueName, const std::u16string& fallback) {
  return os_->GetPrinterDataString(context_, valueName, fallback);
}

int GDataStoreProxy::ReadBlob(const std::u16string& storeName, uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  return os_->ReadChunkedBlob(context_, storeName, buffer, capacity, length);
}

GCountedPtr GDataStoreProxy::LoadObject(const std::u16string& storeName, int portable) {
  return os_->LoadObject(context_, storeName, portable);
}

GCountedPtr GDataStoreProxy::LoadNumberedObject(int32_t number, int portable) {
  return os_->LoadObject(context_, NumberedName(number), portable);
}
