#pragma once
// GDataStoreProxy: a handle through which code that holds a driver context reads and writes the
// printer data of that context's printer; every operation forwards to the OS services with the context.
#include <cstdint>
#include <span>
#include <string>

#include "core/object.h"
#include "winplat/types.h"

class GDriverContextBase;
class MOSServices;

class GServicesProxy {
 public:
  GServicesProxy() = default;
  GServicesProxy(const GServicesProxy&) = delete;
  GServicesProxy& operator=(const GServicesProxy&) = delete;
  virtual ~GServicesProxy();
  virtual int SetDword(const std::u16string& valueName, DWORD value) = 0;
  virtual int SetString(const std::u16string& valueName, const std::u16string& value) = 0;
  virtual int WriteBlob(const std::u16string& storeName, std::span<const uint8_t> bytes) = 0;
  virtual int SaveObject(const std::u16string& storeName, const GObject* object) = 0;
  virtual int SaveNumberedObject(int32_t number, const GObject* object) = 0;
  virtual DWORD GetDword(const std::u16string& valueName, DWORD fallback) = 0;
  virtual std::u16string GetString(const std::u16string& valueName, const std::u16string& fallback) = 0;
  virtual int ReadBlob(const std::u16string& storeName, uint8_t* buffer, uint32_t capacity, uint32_t* length) = 0;
  virtual GCountedPtr LoadObject(const std::u16string& storeName, int portable) = 0;
  virtual GCountedPtr LoadNumberedObject(int32_t number, int portable) = 0;
};

class GDataStoreProxy final : public GServicesProxy {
 public:
  // The context is borrowed; the OS services are the library's instance.
  GDataStoreProxy(GDriverContextBase* context, MOSServices* os);
  ~GDataStoreProxy() override;
  int SetDword(const std::u16string& valueName, DWORD value) override;
  int SetString(const std::u16string& valueName, const std::u16string& value) override;
  int WriteBlob(const std::u16string& storeName, std::span<const uint8_t> bytes) override;
  int SaveObject(const std::u16string& storeName, const GObject* object) override;
  // Saves under the number written in decimal.
  int SaveNumberedObject(int32_t number, const GObject* object) override;
  DWORD GetDword(const std::u16string& valueName, DWORD fallback) override;
  std::u16string GetString(const std::u16string& valueName, const std::u16string& fallback) override;
  int ReadBlob(const std::u16string& storeName, uint8_t* buffer, uint32_t capacity, uint32_t* length) override;
  GCountedPtr LoadObject(const std::u16string& storeName, int portable) override;
  GCountedPtr LoadNumberedObject(int32_t number, int portable) override;

  // The store name of a number: its decimal digits.
  static std::u16string NumberedName(int32_t number);

 private:
  GDriverContextBase* context_;
  MOSServices* os_;
};
