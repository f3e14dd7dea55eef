#pragma once
// Fonts on the printer's storage devices: two ROM add-on slots, two disks, two flash devices and four
// DIMMs. For each device an installer leaves a font-list file and names it in printer data; the driver
// reads those files into font lists, keeps each device's enable state ("DisabledMSDs") and the overall
// flag ("MassStorageFonts") in printer data, and keeps the printer-wide store "AddedFonts" (the lists of
// all devices) up to date (GDriverContext::UpdateAddedFonts and PruneAddedFonts, defined here).
//
// The font-list file (little-endian) is outside input: every length, offset and count in it is checked
// against the file before it is used, and a bad entry ends the walk over the entries as a read error does.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "printer/fontlist.h"

class GDriverContext;

namespace msfonts {

constexpr int kDeviceCount = 10;

// The printer-data store that holds the font lists of all devices.
inline constexpr char16_t kAddedFonts[] = u"AddedFonts";

// Kinds of storage device.
enum class DeviceKind : int32_t { kRomAddOn = 1, kDisk = 2, kFlash = 3, kDimm = 4 };

// The font type of the descriptions of a DIMM entry with flag B.
constexpr int32_t kDimmSecondKindFontType = 7;

// Enable states of a device (two bits of "DisabledMSDs").
constexpr uint32_t kUndecided = 0;
constexpr uint32_t kEnabled = 1;
constexpr uint32_t kDisabled = 2;

// The printer-data value that names the device's font-list file.
const std::u16string& DeviceValueName(int index);
// The font-list id (the object id of the device's list).
int32_t FontListId(int index);
DeviceKind KindOf(int index);

// The font-list file's driver symbol-set type for a code of the file (0 for an unknown code).
int32_t MapSymbolSetCode(uint16_t code);

}  // namespace msfonts

// The absolute path of the device's font-list file (a name without a backslash lies in the driver
// directory), or empty.
std::u16string GetMassStorageFontListPath(GDriverContext& context, int index);
// Stores the path; a path inside the driver directory is stored as the name below it. The result of the
// printer-data write.
int SetMassStorageFontListPath(GDriverContext& context, int index, const std::u16string& path);
// 0 undecided, 1 enabled, 2 disabled, 3 both bits set; a missing "DisabledMSDs" reads as 0.
uint32_t GetMassStorageDeviceState(GDriverContext& context, int index);
// Replaces the device's two bits; 1.
int SetMassStorageDeviceState(GDriverContext& context, int index, uint32_t state);
int IsMassStorageFontsEnabled(GDriverContext& context);
void SetMassStorageFontsEnabled(GDriverContext& context, int flag);
// 1 when any device may contribute fonts (ROM, disk or flash with a path, or a DIMM with a path that is
// not disabled); writes the flag when it changed and answers 1 then, else 0.
int UpdateMassStorageFontsFlag(GDriverContext& context);

// Loads the store "AddedFonts" and, when it holds font lists, brings the model's storage-device font lists
// in line with it (GDriverContext::PruneAddedFonts). A missing store, or one of another type, leaves the
// model alone. True when the model's lists were brought in line.
bool ApplyAddedFontsToModel(GDriverContext& context);

// One storage device and its font-list file.
class GMassStorageDevice {
 public:
  GMassStorageDevice(GDriverContext& context, int index);
  GMassStorageDevice(const GMassStorageDevice&) = delete;
  GMassStorageDevice& operator=(const GMassStorageDevice&) = delete;
  virtual ~GMassStorageDevice();

  // Opens the font-list file for reading; false when there is no path or the file does not open. The
  // device's font-list id is written out.
  virtual bool Open(int32_t* fontListId);
  // Reads and checks the header block; false (no header) when the file is too short or the header does
  // not fit. The device's font-list id is written out (0 on failure).
  virtual bool ReadHeader(int32_t* fontListId);
  virtual void Close();
  // The header's list value, 0 without a header.
  virtual int32_t GetListValue() const;

  int GetIndex() const { return index_; }
  const std::u16string& GetPath() const { return path_; }

 protected:
  // One entry of the file, as the walk reads it.
  struct Entry {
    std::array<uint8_t, 28> record{};
    std::string typefaceName;
    std::string selectionTemplate;
    uint16_t weight = 0;
    uint16_t italic = 0;
    bool excluded = false;
    int32_t flagA = 0;
    int32_t flagB = 0;
    int32_t spacingClass = 0;
    int32_t technology = 0;
    int16_t value22 = 0;
    int32_t defaultSymbolSet = 0;
    std::vector<int32_t> symbolSets;
  };
  // Walks the header's entries; `visit` gets each entry that has symbol sets (and is not excluded, when
  // `skipExcluded`). A read error or a bad entry ends the walk.
  template <typename Visit>
  void WalkEntries(bool skipExcluded, const Visit& visit);
  int32_t DeviceFontType(const Entry& entry) const;

 private:
  // Reads n bytes at the offset; false when they do not lie inside the file or the read fails.
  bool ReadAt(uint64_t offset, void* data, size_t n);
  bool ReadEntry(uint32_t offset, Entry& entry);

  GDriverContext& context_;
  std::u16string path_;
  void* file_ = nullptr;  // the open file, or none
  uint64_t fileSize_ = 0;
  std::vector<uint8_t> header_;  // empty: no header
  int index_;
};

// Reads a device's font list.
class GMassStorageFontListReader : public GMassStorageDevice {
 public:
  // The callback of ForEachFont: (typeface name with " -Bd" and " -It" as the weight and italic flag
  // ask, selection template, the entry's 28-byte record, user data) -> a count added to the total.
  using Callback = int (*)(const std::string& name, const std::string& selectionTemplate, const uint8_t* record,
                           void* user);

  using GMassStorageDevice::GMassStorageDevice;

  // A new list of the file's entries (object id the device's font-list id, list value the header's), or
  // none without a header.
  std::unique_ptr<GDeviceFontList> BuildFontList();
  // Calls the callback for each entry and answers the sum of its answers.
  int ForEachFont(Callback callback, void* user);

 private:
  Callback callback_ = nullptr;
  void* user_ = nullptr;
  int total_ = 0;
};
