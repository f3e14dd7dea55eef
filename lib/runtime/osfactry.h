#pragma once
// GOSFactory: the one object through which the shared driver library reaches the operating system and
// the print spooler. Each library holds exactly one instance for the life of the process; the abstract
// class implements the platform-neutral operations, GOSFactoryNT the Windows NT ones, and each library
// derives its own class that makes the objects only it can make.
//
// Instances are heap objects: the constructor deletes the instance registered before it and registers
// itself; the registered instance is deleted when the library unloads (or by whoever deletes it first).
//
// They are also the object model's OS services (MOSServices), installed with the instance.
//
// Creation operations answer new objects owned by the caller, or none. Those whose classes live in
// later layers answer plain pointers that the caller deletes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/ossvc.h"
#include "runtime/ctxbase.h"
#include "runtime/lock.h"
#include "winplat/types.h"

class GBitmapFontManager;
class GCodePageService;
class GCompactSettingsCodec;
class GDataStoreProxy;
class GDriverContext;
class GFontDictionary;
class MFontDictionaryOwner;
class GGlyphSource;
class GJobController;
class GLocaleInfo;
class GModule;
class GObjectInStream;
class GObjectOutStream;
class GOSVersion;
class GOutputStream;
class GPrinterIdentity;

// A calendar date and time as GetDateTime answers it.
struct GDateTime {
  int16_t year = 0;
  int16_t month = 0;      // 1-12
  int16_t day = 0;        // 1-31
  int16_t hour = 0;       // 0-23
  int16_t minute = 0;
  int16_t second = 0;
  int16_t reserved = 0;   // stays 0
  int16_t dayOfWeek = 0;  // 0 = Sunday
  bool operator==(const GDateTime&) const = default;
};
static_assert(sizeof(GDateTime) == 16, "GDateTime is eight 16-bit fields");

// The operations of MOSServices (locks, code pages, printer data) are declared again below in their places.
class GOSFactory : public MOSServices {
 public:
  // Store name that is always kept with the object persistence, never the compact codec.
  static constexpr const char16_t* kBinPoolStore = u"VXKBinPool";
  // Attempts of MakeTempFileName before it gives up and answers an empty name.
  static constexpr int kTempNameTries = 256;

  GOSFactory();
  GOSFactory(const GOSFactory&) = delete;
  GOSFactory& operator=(const GOSFactory&) = delete;

  // ---- the virtual interface ------------------------------------------------------------------------
  virtual GDriverContext* CreateDriverContext(const GPrinterIdentity& identity) = 0;
  virtual GDriverContext* CreateDeviceContext(const GPrinterIdentity& identity) = 0;
  virtual GDriverContext* AsDriverContext(GDriverContext* context);
  // A new font dictionary of a job whose fonts the owner keeps, or none.
  virtual GFontDictionary* CreateFontDictionary(MFontDictionaryOwner* owner) = 0;
  // 1 with both records and the bias filled, 0 (records cleared) when the clock cannot be read.
  virtual int GetDateTime(GDateTime& local, GDateTime& universal, int16_t& bias) = 0;
  virtual void SetTimeZoneBias(int16_t minutes);
  virtual GOutputStream* CreateOutputStream(GJobController* device, const std::u16string& portName,
                                            uint32_t value) = 0;
  // The running system's version.
  virtual GOSVersion GetOSVersion();
  virtual GBitmapFontManager* CreateBitmapFontManager() = 0;
  // A new glyph source for a font implementation, or none.
  virtual GGlyphSource* CreateFontMetrics() = 0;
  virtual std::unique_ptr<GCodePageService> CreateCodePageService() = 0;
  // Object streams of an encoding kind (0 portable, 1 binary, 2 endian-aware).
  virtual std::unique_ptr<GObjectInStream> CreateMemoryInputStream(const void* buffer, size_t length, int kind) = 0;
  virtual std::unique_ptr<GObjectInStream> CreateFileInputStream(const std::u16string& fileName, int kind) = 0;
  virtual std::unique_ptr<GObjectOutStream> CreateMemoryOutputStream(void* buffer, size_t capacity, int kind) = 0;
  virtual std::unique_ptr<GObjectOutStream> CreateFileOutputStream(const std::u16string& fileName, int kind) = 0;
  // Fills an empty slot with a new lock, once, under the lock-creation guard.
  virtual void CreateLock(GLockSlot& slot);
  virtual void SetModuleHandle(HMODULE module);
  virtual HMODULE GetModuleHandle() const;
  virtual std::u16string GetDriverDataFile(GDriverContextBase* context) = 0;
  // The user's regional settings; none when memory runs out.
  virtual std::unique_ptr<GLocaleInfo> CreateLocaleInfo() = 0;
  virtual std::u16string GetTempDirectory(GDriverContextBase* context) = 0;
  // The folder of the library's own module file, without a trailing separator.
  virtual std::u16string GetDriverDirectory() = 0;
  virtual std::unique_ptr<GModule> CreateModule(const std::u16string& printerName, HANDLE userData);
  // A full path in the folder whose name did not exist; with `create` the (empty) file now exists.
  // Empty when no name could be had within kTempNameTries attempts.
  virtual std::u16string MakeTempFileName(const std::u16string& folder, const std::u16string& nameTemplate,
                                          int create);
  virtual void SeedRandom() = 0;
  // 0 to 32767.
  virtual int Random() = 0;
  virtual int FileExists(const std::u16string& path) = 0;
  // Creates the file empty, truncating an existing one.
  virtual int CreateEmptyFile(const std::u16string& path) = 0;
  // Creates the file empty only when it does not exist yet (one step, no check-then-create race).
  virtual int CreateNewEmptyFile(const std::u16string& path) = 0;
  virtual char16_t PathSeparator() const;
  // Private folders for a job's scratch files. CreatePrivateFolder makes the folder owner-only in one step
  // (0 when the name exists or the folder is not the caller's and private); RemovePrivateFolder removes a
  // private folder with the files in it, following no links. The base has none of them.
  virtual int CreatePrivateFolder(const std::u16string& path);
  virtual int IsPrivateFolder(const std::u16string& path);
  virtual int RemovePrivateFolder(const std::u16string& path);
  virtual std::vector<std::u16string> ListFolder(const std::u16string& path);
  // A new lock file held locked until CloseLockFile (or the process ends); TryLockFile takes the lock of an
  // existing one when nobody holds it. None (a null handle) when that fails.
  virtual HANDLE CreateLockFile(const std::u16string& path);
  virtual HANDLE TryLockFile(const std::u16string& path);
  virtual void CloseLockFile(HANDLE lock);
  virtual std::u16string GetTempNameTemplate() const;
  virtual void* Allocate(size_t bytes);
  virtual void Free(void* block);
  virtual void SetEngineVersion(uint32_t version);
  virtual std::unique_ptr<GDataStoreProxy> CreateDataStoreProxy(GDriverContextBase* context);
  virtual int SetPrinterDataDword(GDriverContextBase* context, const std::u16string& valueName, DWORD value) = 0;
  virtual int SetPrinterDataString(GDriverContextBase* context, const std::u16string& valueName,
                                   const std::u16string& value) = 0;
  // A byte block as a chunked store under the store name.
  virtual int WriteChunkedBlob(GDriverContextBase* context, const std::u16string& storeName,
                               std::span<const uint8_t> bytes) = 0;
  // The object saved as a named store (the object stays the caller's).
  virtual int SaveObject(GDriverContextBase* context, const std::u16string& storeName, const GObject* object);
  // A transaction of the stores (see GStoreTransaction): what is written between its begin and its commit
  // is written as one, or not at all. 1 on success; 0 with the last error saying why (the commit: the
  // write that failed, and nothing of the transaction is kept). The base has none: each write stands alone.
  virtual int BeginStoreTransaction();
  virtual int CommitStoreTransaction();
  virtual void AbortStoreTransaction();
  virtual DWORD GetPrinterDataDword(GDriverContextBase* context, const std::u16string& valueName, DWORD fallback) = 0;
  virtual std::u16string GetPrinterDataString(GDriverContextBase* context, const std::u16string& valueName,
                                              const std::u16string& fallback) = 0;
  // Reads a chunked store. Without a buffer (or with capacity 0) a query: 1 and the capacity needed.
  virtual int ReadChunkedBlob(GDriverContextBase* context, const std::u16string& storeName, uint8_t* buffer,
                              uint32_t capacity, uint32_t* length) = 0;
  virtual int SetPrinterKeyString(GDriverContextBase* context, const std::u16string& subKey,
                                  const std::u16string& valueName, const std::u16string& value) = 0;
  virtual std::u16string GetPrinterKeyString(GDriverContextBase* context, const std::u16string& subKey,
                                             const std::u16string& valueName, const std::u16string& fallback) = 0;
  virtual int DeletePrinterDataValue(GDriverContextBase* context, const std::u16string& valueName) = 0;
  // The object of a named store, or none. `portable` reads a store of the portable encoding.
  virtual GCountedPtr LoadObject(GDriverContextBase* context, const std::u16string& storeName, int portable);
  // The object of a named store when the store reads whole: the object read writes the very bytes the
  // store holds. None for a store that is missing or does not read whole (damaged data).
  GCountedPtr LoadWholeObject(GDriverContextBase* context, const std::u16string& storeName);
  // The object of a store's bytes when they read whole (as LoadWholeObject), or none.
  GCountedPtr WholeObjectOf(GDriverContextBase* context, const std::u16string& storeName, std::span<const uint8_t> bytes);
  // What a read of a list store found wrong. A list store holds one composite whose children are the
  // list's entries (Quick Sets, watermarks); bytes that do not read whole cost only the entries they lie in.
  struct ListDamage {
    bool damaged = false;        // the store's bytes do not read whole, or its count does not hold
    bool uncounted = false;      // its chunks stand without a count that holds (ReadDamagedStore)
    uint32_t chunksLost = 0;     // chunks missing or damaged, left out (ReadDamagedStore)
    uint32_t listed = 0;         // entries the list's own count says it held; 0 where that count is lost
    uint32_t lost = 0;           // stretches of damaged bytes left out, each in place of one entry at least
    uint32_t kept = 0;           // entries that read whole
    std::vector<uint8_t> bytes;  // the store's bytes as they are, to be set aside before any write over them
  };
  // The list store's composite (class `kind`, id `id`). A store that reads whole is answered as it is;
  // one that does not is read entry by entry: each entry (a child `isEntry` takes) that reads whole and
  // writes the very bytes it was read from is kept, in its order, and a stretch that does not read is
  // passed over up to the next entry that does. None when the store is missing; `damage` says what was
  // left out.
  GCountedPtr LoadListObject(GDriverContextBase* context, const std::u16string& storeName, ClassId kind, int32_t id,
                             bool (*isEntry)(GObject* entry), ListDamage* damage);
  // The bytes a chunked store holds; false when there is none or it cannot be read.
  bool ReadStoreBytes(GDriverContextBase* context, const std::u16string& storeName, std::vector<uint8_t>* bytes);
  // What still reads of a store that is there and does not read whole by its count.
  struct StoreSalvage {
    std::vector<uint8_t> bytes;  // the chunks that read, one after another
    bool countLost = false;      // its count does not hold (lost, 0, beyond the largest store, or not its chunks')
    uint32_t chunksLost = 0;     // chunks missing or damaged (a read answers ERROR_FILE_CORRUPT), left out
  };
  // The bytes of a store whose chunks do not read by its count, for a salvage of what they hold: its count
  // lost to damage (missing, 0, beyond the largest store, fewer or more than its chunks), or a chunk of it
  // missing or damaged. The chunks from the first on are read up to a store's last (a chunk shorter than a
  // whole one); a chunk that is missing or does not read is left out and counted, and the walk goes on
  // while the count or the next chunk says the store goes on. False for a store that reads whole by its
  // count, one without chunks, and where stores have no chunks (the base).
  virtual bool ReadDamagedStore(GDriverContextBase* context, const std::u16string& storeName, StoreSalvage* read);
  // The objects of a store's bytes (the object form) that `isEntry` takes and that read whole where they
  // start, from `from` on: each found is passed over whole, every other place byte by byte. `stretches`
  // counts the stretches of bytes that no such object covers; `first` and `last` get where the first
  // object found starts and the last ends.
  std::vector<GCountedPtr> WholeObjectsIn(std::span<const uint8_t> bytes, size_t from, bool (*isEntry)(GObject* entry),
                                          uint32_t* stretches, size_t* first = nullptr, size_t* last = nullptr);
  // The numbers a copy's name takes: <store>.damaged.1 to <store>.damaged.999 (winplat/damagedcopies.h holds
  // the rule of the copies' names, their order and their bound).
  static constexpr unsigned kLastStoreCopy = 999;
  // Keeps a store's bytes beside it, before anything is written over them, under the name after the
  // newest copy's, <store>.damaged.<n>; where the newest copy holds these very bytes already, it is the
  // copy. Of the copies of that exact form, the newest winplat::copies::kKept stay: older ones are deleted, and
  // their names go to `letGo` (in the caller's transaction, with the copy). The copy's name, or empty
  // when the bytes could not be kept (the last error says why; nothing is let go then).
  std::u16string SetAsideStore(GDriverContextBase* context, const std::u16string& storeName,
                               std::span<const uint8_t> bytes, std::vector<std::u16string>* letGo = nullptr);
  // Deletes a chunked store: its count and every chunk that stands under its name. 1 when none of it
  // stands afterwards; 0 with the last error saying why. The base has no stores and deletes none.
  virtual int DeleteChunkedBlob(GDriverContextBase* context, const std::u16string& storeName);
  virtual std::u16string GetMachineString(const std::u16string& keyPath, const std::u16string& valueName,
                                          const std::u16string& fallback) = 0;
  virtual DWORD GetMachineDword(const std::u16string& keyPath, const std::u16string& valueName, DWORD fallback) = 0;
  virtual LONG InitMachineDword(const std::u16string& keyPath, const std::u16string& valueName, DWORD value) = 0;
  virtual int MachineKeyExists(const std::u16string& keyPath) = 0;
  virtual std::u16string GetUserString(const std::u16string& keyPath, const std::u16string& valueName,
                                       const std::u16string& fallback) = 0;
  virtual DWORD GetUserDword(const std::u16string& keyPath, const std::u16string& valueName, DWORD fallback) = 0;
  virtual int UserKeyExists(const std::u16string& keyPath) = 0;
  virtual int IsPlatformRestricted() const;
  virtual int SetUserDword(const std::u16string& keyPath, const std::u16string& valueName, DWORD value) = 0;
  virtual int GetPlatformValue() const;
  virtual ~GOSFactory();
  virtual std::unique_ptr<GLock> CreateSemaphoreLock() = 0;

  // ---- compact settings codec ---------------------------------------------------------------------
  // The codec that SaveObject and LoadObject use when the printer model asks for the compact form.
  void SetCompactCodec(std::unique_ptr<GCompactSettingsCodec> codec);
  // -1 until determined, then 0 or 1.
  int16_t GetCompactFlag() const { return compact_.load(); }

  // The registered instance, or none.
  static GOSFactory* Current();

 protected:
  // Makes the lock-creation guard with CreateSemaphoreLock, replacing one made before (the NT
  // constructor makes the first).
  void MakeCreationGuard();
  GLock* CreationGuard() const { return guard_.Get(); }
  // The cached driver directory.
  std::u16string driverDirectory_;

 private:
  // The compact-codec flag from the context's printer settings (359 / 366 / 940), once per process.
  int16_t DetermineCompactFlag(GDriverContextBase* context);
  bool UsesCompactCodec(GDriverContextBase* context, const std::u16string& storeName, int portable);
  // The bytes of a named store as SaveObject writes the object; false when it cannot be written.
  bool EncodeObject(GDriverContextBase* context, const std::u16string& storeName, const GObject* object,
                    std::vector<uint8_t>* bytes);
  GCountedPtr DecodeObject(GDriverContextBase* context, const std::u16string& storeName,
                           std::span<const uint8_t> bytes, int portable);

  HMODULE module_ = nullptr;
  std::atomic<int16_t> compact_{-1};
  std::unique_ptr<GCompactSettingsCodec> codec_;
  GLockSlot guard_{winplat::LockId::kLockCreation};
};

// The library's OS services (the registered instance), or none before it is made.
GOSFactory* GetOSFactory();

// One transaction of the stores for as long as the object lives: every store, and every other value of
// the printer's data, written from its making to Commit() is kept whole or not at all, and a store read
// in it reads as it stands under the lock that keeps other processes' writes apart. Not committed, it is
// rolled back. Without OS services it does nothing.
class GStoreTransaction {
 public:
  explicit GStoreTransaction(GOSFactory* os);
  ~GStoreTransaction();
  GStoreTransaction(const GStoreTransaction&) = delete;
  GStoreTransaction& operator=(const GStoreTransaction&) = delete;
  // Whether the transaction was begun (else the last error says why; the writes in it fail as well).
  bool Begun() const { return begun_; }
  // 1 when every change is written; 0 with the last error saying why, and nothing of it is kept.
  int Commit();

 private:
  GOSFactory* os_;
  bool begun_ = false;
};
