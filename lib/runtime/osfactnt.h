#pragma once
// GOSFactoryNT: the OS services over the Windows NT spooler, registry, process environment and the
// runtime's clock and random source. Each library derives its own class from it; on its own it makes
// none of the library-specific objects (driver contexts, devices, fonts, output streams, code pages).
//
// Chunked stores: a byte block kept under a store name N as a count value N (REG_DWORD) and chunk values
// "N:0", "N:1", ... (REG_BINARY) of 248 bytes each but the last, which holds the rest (possibly nothing);
// the count is the length divided by 248, plus 1, so that the last chunk is never a whole one. A store
// name that begins with "???" names a registry value of the current user instead:
// "???\<root key as signed decimal>\<key path>\<value name>"; only keys under
// HKEY_CURRENT_USER\Software\Varnell\ are reached, any other target is refused.
#include <mutex>

#include "runtime/osfactry.h"

class GOSFactoryNT : public GOSFactory {
 public:
  static constexpr uint32_t kChunkSize = 248;
  // Largest store that is written or read; a count above it is a broken store.
  static constexpr uint32_t kMaxStoreBytes = 16u << 20;
  static constexpr uint32_t kMaxChunks = kMaxStoreBytes / kChunkSize;
  // Largest string value that is read from printer data or the registry.
  static constexpr uint32_t kMaxStringBytes = 1u << 20;

  GOSFactoryNT();
  ~GOSFactoryNT() override;

  GDriverContext* CreateDriverContext(const GPrinterIdentity& identity) override;
  GDriverContext* CreateDeviceContext(const GPrinterIdentity& identity) override;
  GFontDictionary* CreateFontDictionary(MFontDictionaryOwner* owner) override;
  int GetDateTime(GDateTime& local, GDateTime& universal, int16_t& bias) override;
  void SetTimeZoneBias(int16_t minutes) override;
  GOutputStream* CreateOutputStream(GJobController* device, const std::u16string& portName, uint32_t value) override;
  GBitmapFontManager* CreateBitmapFontManager() override;
  GGlyphSource* CreateFontMetrics() override;
  std::unique_ptr<GCodePageService> CreateCodePageService() override;
  std::unique_ptr<GObjectInStream> CreateMemoryInputStream(const void* buffer, size_t length, int kind) override;
  std::unique_ptr<GObjectInStream> CreateFileInputStream(const std::u16string& fileName, int kind) override;
  std::unique_ptr<GObjectOutStream> CreateMemoryOutputStream(void* buffer, size_t capacity, int kind) override;
  std::unique_ptr<GObjectOutStream> CreateFileOutputStream(const std::u16string& fileName, int kind) override;
  std::u16string GetDriverDataFile(GDriverContextBase* context) override;
  std::unique_ptr<GLocaleInfo> CreateLocaleInfo() override;
  // "TempDirectoryLocation" of the printer data when it names an existing absolute folder, else the
  // variables TMP and TEMP, else "\SystemRoot\System32\Spool\Printers".
  std::u16string GetTempDirectory(GDriverContextBase* context) override;
  std::u16string GetDriverDirectory() override;
  void SeedRandom() override;
  int Random() override;
  int FileExists(const std::u16string& path) override;
  int CreateEmptyFile(const std::u16string& path) override;
  int CreateNewEmptyFile(const std::u16string& path) override;
  int CreatePrivateFolder(const std::u16string& path) override;
  int IsPrivateFolder(const std::u16string& path) override;
  int RemovePrivateFolder(const std::u16string& path) override;
  std::vector<std::u16string> ListFolder(const std::u16string& path) override;
  HANDLE CreateLockFile(const std::u16string& path) override;
  HANDLE TryLockFile(const std::u16string& path) override;
  void CloseLockFile(HANDLE lock) override;
  int SetPrinterDataDword(GDriverContextBase* context, const std::u16string& valueName, DWORD value) override;
  int SetPrinterDataString(GDriverContextBase* context, const std::u16string& valueName,
                           const std::u16string& value) override;
  // Writes the store's chunks and count in one transaction: old or new, whole (see osfactnt.cpp).
  int WriteChunkedBlob(GDriverContextBase* context, const std::u16string& storeName,
                       std::span<const uint8_t> bytes) override;
  DWORD GetPrinterDataDword(GDriverContextBase* context, const std::u16string& valueName, DWORD fallback) override;
  std::u16string GetPrinterDataString(GDriverContextBase* context, const std::u16string& valueName,
                                      const std::u16string& fallback) override;
  // A store whose chunks stand without a count that holds (missing, beyond the largest store, or fewer than
  // the chunks) is there (a query answers 1) and does not read.
  int ReadChunkedBlob(GDriverContextBase* context, const std::u16string& storeName, uint8_t* buffer, uint32_t capacity,
                      uint32_t* length) override;
  bool ReadDamagedStore(GDriverContextBase* context, const std::u16string& storeName, StoreSalvage* read) override;
  // Deletes the store's count and chunks in one transaction: all of them or none.
  int DeleteChunkedBlob(GDriverContextBase* context, const std::u16string& storeName) override;
  int SetPrinterKeyString(GDriverContextBase* context, const std::u16string& subKey, const std::u16string& valueName,
                          const std::u16string& value) override;
  std::u16string GetPrinterKeyString(GDriverContextBase* context, const std::u16string& subKey,
                                     const std::u16string& valueName, const std::u16string& fallback) override;
  int DeletePrinterDataValue(GDriverContextBase* context, const std::u16string& valueName) override;
  std::u16string GetMachineString(const std::u16string& keyPath, const std::u16string& valueName,
                                  const std::u16string& fallback) override;
  DWORD GetMachineDword(const std::u16string& keyPath, const std::u16string& valueName, DWORD fallback) override;
  LONG InitMachineDword(const std::u16string& keyPath, const std::u16string& valueName, DWORD value) override;
  int MachineKeyExists(const std::u16string& keyPath) override;
  std::u16string GetUserString(const std::u16string& keyPath, const std::u16string& valueName,
                               const std::u16string& fallback) override;
  DWORD GetUserDword(const std::u16string& keyPath, const std::u16string& valueName, DWORD fallback) override;
  int UserKeyExists(const std::u16string& keyPath) override;
  int SetUserDword(const std::u16string& keyPath, const std::u16string& valueName, DWORD value) override;
  std::unique_ptr<GLock> CreateSemaphoreLock() override;
  // The registry's transaction of the calling thread (RegBeginTransaction).
  int BeginStoreTransaction() override;
  int CommitStoreTransaction() override;
  void AbortStoreTransaction() override;

  // Opens (creating when needed) the key of a registry target with full access and answers its value
  // name; 1 on success. The caller closes the key.
  virtual int OpenRegistryTarget(const std::u16string& storeName, HKEY* key, std::u16string* valueName);
  // 1 for a registry target name: longer than two characters and beginning with "???".
  virtual int IsRegistryName(const std::u16string& storeName);
  // The printer handle that the context holds open, or none (a plain NT context holds none).
  virtual HANDLE GetPrinterHandle(GDriverContextBase* context);

  // The printer-data key of a printer under the local machine.
  static std::u16string PrinterKeyPath(const std::u16string& printerName);
  // The universal time of a local time for a bias in minutes (universal = local + bias).
  static GDateTime ApplyBias(const GDateTime& local, int16_t bias);

 protected:
  // Where a chunked store lives: the printer data of an open printer, or a registry key.
  struct StoreTarget {
    HANDLE printer = nullptr;
    HKEY key = nullptr;
  };
  // Writes one value of a chunked store; answers the Win32 error code.
  virtual DWORD WriteStoreValue(const StoreTarget& target, const std::u16string& name, DWORD type,
                                std::span<const uint8_t> data);
  // Reads one value of a chunked store (without `data`, its size); answers the Win32 error code.
  virtual DWORD ReadStoreValue(const StoreTarget& target, const std::u16string& name, DWORD* type, uint8_t* data,
                               DWORD size, DWORD* got);

 private:
  DWORD DeleteStoreValue(const StoreTarget& target, const std::u16string& name);
  DWORD ReadStoreCount(const StoreTarget& target, const std::u16string& name);
  int WriteStore(const StoreTarget& target, const std::u16string& name, std::span<const uint8_t> bytes);
  // The values of WriteStore, inside its transaction.
  int WriteStoreValues(const StoreTarget& target, const std::u16string& name, std::span<const uint8_t> bytes);
  // True when the store already holds exactly these bytes in `count` chunks.
  bool StoreHolds(const StoreTarget& target, const std::u16string& name, uint32_t count,
                  std::span<const uint8_t> bytes);
  int ReadStore(const StoreTarget& target, const std::u16string& name, uint8_t* buffer, uint32_t capacity,
                uint32_t* length);
  int ReadStoreValues(const StoreTarget& target, const std::u16string& name, uint8_t* buffer, uint32_t capacity,
                      uint32_t* length);
  // How many chunks stand under the store's name one after another from the first, whatever its count says.
  uint32_t CountChunks(const StoreTarget& target, const std::u16string& name);
  int DeleteStore(const StoreTarget& target, const std::u16string& name);
  // The chunks of ReadDamagedStore, inside its read transaction.
  bool ReadDamagedValues(const StoreTarget& target, const std::u16string& name, StoreSalvage* read);

  std::atomic<int16_t> bias_{0};
  std::once_flag directoryOnce_;
};
