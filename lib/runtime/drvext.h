#pragma once
// Driver extensions: libraries in the driver's folder, registered per printer by name (at most four),
// that describe themselves, may add input trays and output bins to the printer model, keep up to 50
// bytes of settings in the job settings, and contribute data while a job runs: PJL lines for the job
// header and trailer (composite 985), raw data for the page description at document start and end
// (composite 986), and raw data placed after page starts and before page ends.
//
// The interface an extension library is built against is the records and entry-point tables below. The
// tables hold pointers, so they have a 64-bit layout of ours; the description block is a fixed record of
// 276 bytes.
//
// Library names are bare file names: they are loaded from the driver's folder only; a name with a path
// separator, a drive or a parent reference is refused like a library that does not load.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/object.h"
#include "winplat/types.h"

class GAttributeComposite;
class GCommand;
class GDocumentEnd;
class GDocumentStart;
class GDriverContext;
class GDynamicLibrary;
class GPageEnd;
class GPageStart;

extern "C" {

// The description an extension fills in at registration. Every text is zero-terminated.
struct GExtensionInfo {
  char vendor[40];        // required
  char name[40];          // required; the extension's identity
  char third[32];         // required
  uint32_t flags;         // GExtensionInfo::k... bits
  char fourth[30];        // required
  char library[30];       // the job-time library's bare file name; required with kHasJobLibrary
  char fifth[40];         // required
  char sixth[60];         // required
};

// Registration flags.
constexpr uint32_t kExtSuppliesTrays = 0x1;
constexpr uint32_t kExtSuppliesBins = 0x2;
constexpr uint32_t kExtHasPropertyPages = 0x4;
constexpr uint32_t kExtHasJobLibrary = 0x8;

// Tray and bin groups. A call answers an array of group headers; each header points at its own entries.
struct GExtensionTray {
  const char* name;
  int16_t number;     // the extension's tray number; the tray id is number + 32 (ids up to 51)
  int16_t pdlValue;   // the page-description language's value for the tray
  int32_t reserved;
};
struct GExtensionBin {
  const char* name;
  const char* pjlName;  // the name the PJL OUTBIN line gives
  int16_t number;       // the extension's bin number; the bin id is number + 30 (ids up to 59)
  int16_t reserved[3];
};
struct GExtensionTrayGroup {
  const char* name;
  const GExtensionTray* entries;
  int16_t count;
  int16_t reserved[3];
};
struct GExtensionBinGroup {
  const char* name;
  const GExtensionBin* entries;
  int16_t count;
  int16_t reserved[3];
};

// Filled by QXExt_QueryInterface with selector 0. Every entry may be null.
struct GExtensionCallbacks {
  int16_t (*Describe)(GExtensionInfo* info, int16_t pdlKind);
  int16_t (*GetTrays)(const GExtensionTrayGroup** groups, int16_t* count, int16_t pdlKind);
  int16_t (*GetBins)(const GExtensionBinGroup** groups, int16_t* count, int16_t pdlKind);
  void (*OnRegistered)();
  void (*OnUnregistered)();
  int16_t (*GetDefaultSettings)(const uint8_t** data, int16_t* length);
};

// The driver's entry points that an extension reaches through QXDrv_QueryInterface (version 50).
struct GDriverCallbacks {
  int16_t (*GetValue)(int16_t code, int16_t* out, void* manager);
  int16_t (*GetExtSettings)(uint8_t* buffer, int16_t length, const char* extension, void* manager);
  int16_t (*SetExtSettings)(const uint8_t* buffer, int16_t length, const char* extension, void* manager);
};
using GDriverQueryInterface = int16_t (*)(int16_t version, GDriverCallbacks* table);

// Filled by QXExt_QueryInterface of the job-time library with selector 2. Every entry may be null.
struct GExtensionJobCallbacks {
  int16_t (*Start)(GDriverQueryInterface query, uint32_t* mask, void* manager);
  void (*Finish)(void* manager);
  int16_t (*GetData)(uint32_t event, const uint8_t** data, int16_t* length, void* manager);
  void (*FreeData)(const uint8_t* data, void* manager);
};

// The extension library's one export.
using GExtensionQueryInterface = int32_t (*)(uint32_t selector, void* table);

// The driver's exports (each driver library that links them exports them).
DRV_EXPORT int16_t QXDrv_QueryInterface(int16_t version, GDriverCallbacks* table);
DRV_EXPORT int16_t QXDrv_GetValue(int16_t code, int16_t* out, void* manager);
DRV_EXPORT int16_t QXDrv_GetExtSettings(uint8_t* buffer, int16_t length, const char* extension, void* manager);
DRV_EXPORT int16_t QXDrv_SetExtSettings(const uint8_t* buffer, int16_t length, const char* extension, void* manager);
}

static_assert(sizeof(GExtensionInfo) == 276);
static_assert(offsetof(GExtensionInfo, flags) == 112 && offsetof(GExtensionInfo, fourth) == 116 &&
              offsetof(GExtensionInfo, library) == 146 && offsetof(GExtensionInfo, fifth) == 176 &&
              offsetof(GExtensionInfo, sixth) == 216);
static_assert(sizeof(GExtensionTray) == 16 && sizeof(GExtensionBin) == 24);
static_assert(sizeof(GExtensionTrayGroup) == 24 && sizeof(GExtensionBinGroup) == 24);

// The table that QXDrv_QueryInterface fills: the job-time entries of the library, unless the library
// installs entries of its own (the user-interface library gives its UI entries); none returns to them.
void SetDriverTable(const GDriverCallbacks* table);

// Selectors of QXExt_QueryInterface and the interface version of QXDrv_QueryInterface.
constexpr uint32_t kExtRegistrationSelector = 0;
constexpr uint32_t kExtJobSelector = 2;
constexpr int16_t kDriverInterfaceVersion = 50;
constexpr int kMaxExtensions = 4;
constexpr size_t kMaxExtensionSettings = 50;

// Job-time events (bits of an extension's event mask).
namespace extevent {
constexpr uint32_t kDefaultMask = 16;
constexpr uint32_t kPjlAtStart = 32;
constexpr uint32_t kPjlAtEnd = 64;
constexpr uint32_t kDataAtStart = 128;
constexpr uint32_t kDataAtEnd = 256;
constexpr uint32_t kAfterPageStart = 512;
constexpr uint32_t kBeforePageEnd = 1024;
constexpr uint32_t kAfterPageStartSecond = 2048;
constexpr uint32_t kBeforePageEndSecond = 4096;
}  // namespace extevent

// Results of registration and removal.
namespace extresult {
constexpr int16_t kOk = 0;
constexpr int16_t kNoLibrary = 1;
constexpr int16_t kNotEnabled = 5;
constexpr int16_t kNoTrayMaps = 7;
constexpr int16_t kNoBinMap = 8;
constexpr int16_t kTooMany = 9;
constexpr int16_t kNotRegistered = 10;
constexpr int16_t kNameTaken = 13;
constexpr int16_t kMissingText = 14;
constexpr int16_t kSettingsTooLong = 15;
}  // namespace extresult

namespace extid {
// The index of a placeholder entry: a list holding only it counts as empty.
constexpr int16_t kPlaceholderIndex = 100;
}  // namespace extid

// Numbering of extension trays and bins. A bin's id and its key in the PJL bin map are one number, 30 to
// 59, the range the PJL writer looks up in the bin map, so that a bin chosen in the output-bin setting
// (248) gets its own OUTBIN name. -1: out of range.
int16_t ExtensionTrayId(int16_t number);     // number + 32, up to 51
int16_t ExtensionBinId(int16_t number);      // number + 30, up to 59
int16_t ExtensionPjlBinKey(int16_t number);  // the bin id

// Whether a library name from outside may be loaded: a bare file name without separators, drive or
// parent reference.
bool IsBareLibraryName(std::u16string_view name);

// The values an extension may ask for while a job runs: the job's context and settings, the current
// command and the model's output back-end, the loaded extensions and their settings.
struct GExtensionJobState {
  GDriverContext* context = nullptr;
  GObject* jobSettings = nullptr;
  GCommand* command = nullptr;
  GObject* backEnd = nullptr;
  const GExtensionInfo* info[kMaxExtensions] = {};
  std::string settings[kMaxExtensions];
  int16_t count = 0;
};

class GExtensionManager {
 public:
  explicit GExtensionManager(GDriverContext* owner);
  GExtensionManager(const GExtensionManager&) = delete;
  GExtensionManager& operator=(const GExtensionManager&) = delete;
  ~GExtensionManager();

  void Reset();
  GExtensionJobState& GetState() { return state_; }

  // Registration and removal by bare library name; 16-bit results of extresult.
  int16_t Register(std::string_view library);
  int16_t Unregister(std::string_view library);

  // Job time: load the registered extensions' job-time libraries and collect their document-start data
  // into the document start's state; collect the document-end data and unload.
  void LoadAll(GDocumentStart* start);
  void UnloadAll(GDocumentEnd* end);
  // The command that goes on: a list of the page start and the data after it (InsertBefore), or of the
  // data and then the page end (InsertAfter); the command itself when no data came.
  GCountedPtr InsertBefore(GPageStart* start, bool second);
  GCountedPtr InsertAfter(GPageEnd* end, bool second);

  // The settings of the loaded extension of that name into the buffer: 10 when it has none, else 2 when
  // the buffer is shorter, 11 when the settings are shorter, 0 when both are equal.
  int16_t GetExtSettings(uint8_t* buffer, int16_t length, std::string_view extension) const;

  // Records the model's output back-end in the job state and answers the value code (extvalue.h).
  int16_t GetValue(int16_t code, int16_t* out, GObject* settings);

  // The page-description kind of the model's output back-end: 12 PCL XL, 11 PCL 5e, else 0.
  int16_t GetPdlKind() const;

  // Adds (removes) the extension's trays and bins to (from) the bin pool and the tray and bin maps, and
  // saves them as the printer's extension stores; 0, or 7 without both tray maps, 8 without the bin map.
  int16_t ApplyMaps(const GExtensionCallbacks& callbacks, uint32_t flags);
  int16_t RemoveMaps(const GExtensionCallbacks& callbacks, uint32_t flags);

 private:
  GObject* FindBackEnd() const;
  GAttributeComposite* PrinterWide() const;
  GAttributeComposite* DevmodeSettings() const;
  struct Maps;
  void LoadMaps(Maps& maps, bool trays, bool bins);
  void SaveMaps(const Maps& maps, bool trays, bool bins);
  // Loads the library from the driver's folder and fills the table; the result of the query, or 1.
  int16_t Query(std::string_view library, uint32_t selector, void* table, std::unique_ptr<GDynamicLibrary>& holder);
  // Asks every loaded extension with the event in its mask; `take` gets each data block.
  template <typename Take>
  void Collect(uint32_t event, Take&& take);
  void CollectInto(uint32_t event, int32_t id, GCommand* command);
  GCountedPtr CollectAround(GCommand* command, uint32_t event, bool commandFirst);
  void FreeJob();

  GDriverContext* owner_;
  std::unique_ptr<GExtensionInfo> info_[kMaxExtensions];
  std::unique_ptr<GExtensionJobCallbacks> callbacks_[kMaxExtensions];
  std::unique_ptr<GDynamicLibrary> libraries_[kMaxExtensions];
  uint32_t masks_[kMaxExtensions] = {};
  GDriverQueryInterface query_ = nullptr;
  GExtensionJobState state_;
};
