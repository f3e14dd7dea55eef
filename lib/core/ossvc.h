#pragma once
// MOSServices: what the object model asks of the operating system and the print spooler. The driver
// runtime's OS services (GOSFactory) implement it and install themselves here when they are made; until
// then, and after they are gone, there are none and every user answers as it does without OS services.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/object.h"
#include "winplat/types.h"

class GCodePageService;
class GDriverContextBase;
class GLockSlot;

class MOSServices {
 public:
  virtual ~MOSServices() = default;

  // Fills an empty slot with a new lock, once, under the lock-creation guard.
  virtual void CreateLock(GLockSlot& slot) = 0;
  virtual std::unique_ptr<GCodePageService> CreateCodePageService() = 0;

  // The printer data of a context's printer (the context is only passed on).
  virtual int SetPrinterDataDword(GDriverContextBase* context, const std::u16string& valueName, DWORD value) = 0;
  virtual int SetPrinterDataString(GDriverContextBase* context, const std::u16string& valueName,
                                   const std::u16string& value) = 0;
  // A byte block as a chunked store under the store name.
  virtual int WriteChunkedBlob(GDriverContextBase* context, const std::u16string& storeName,
                               std::span<const uint8_t> bytes) = 0;
  // The object saved as a named store (the object stays the caller's).
  virtual int SaveObject(GDriverContextBase* context, const std::u16string& storeName, const GObject* object) = 0;
  virtual DWORD GetPrinterDataDword(GDriverContextBase* context, const std::u16string& valueName, DWORD fallback) = 0;
  virtual std::u16string GetPrinterDataString(GDriverContextBase* context, const std::u16string& valueName,
                                              const std::u16string& fallback) = 0;
  // Reads a chunked store. Without a buffer (or with capacity 0) a query: 1 and the capacity needed.
  virtual int ReadChunkedBlob(GDriverContextBase* context, const std::u16string& storeName, uint8_t* buffer,
                              uint32_t capacity, uint32_t* length) = 0;
  // The object of a named store, or none. `portable` reads a store of the portable encoding.
  virtual GCountedPtr LoadObject(GDriverContextBase* context, const std::u16string& storeName, int portable) = 0;
};

// The installed OS services, or none.
MOSServices* GetOSServices();
// Installs the services, replacing those installed before.
void InstallOSServices(MOSServices* services);
// Takes the services back when they are the installed ones.
void RemoveOSServices(MOSServices* services);
