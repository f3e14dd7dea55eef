/*
 * Turns the font-list files named in printer data into a store of font lists and brings the
 * printer model in line with it. UpdateAddedFonts drives the path: for a device index it opens the
 * file, looks at the device's state bits, reads the header, then walks the entries into a new
 * GDeviceFontList that replaces an older stored one. Open must come before ReadHeader, and
 * ReadHeader before a walk, because the walk takes its entry offsets from the header block kept in
 * the device object. PruneAddedFonts then merges the store into the model's lists.
 */
#include "printer/msfonts.h"

#include <cstring>

#include "runtime/drvctx.h"
#include "runtime/osfactry.h"
#include "winplat/files.h"
#include "winplat/sync.h"

namespace msfonts {
namespace {

struct Device {
  const char16_t* valueName;
  int32_t fontListId;
  DeviceKind kind;
};
// The position in this table is the device index. It also picks the device's bit pair in the
// "DisabledMSDs" value, so moving a row would give a device the saved state of another.
const Device kDevices[kDeviceCount] = {
    {u"ROMAddOnFonts1", attrid::kRomAddOnFonts1, DeviceKind::kRomAddOn},
    {u"ROMAddOnFonts2", attrid::kRomAddOnFonts2, DeviceKind::kRomAddOn},
    {u"DiskFonts1", attrid::kDiskFonts1, DeviceKind::kDisk},
    {u"DiskFonts2", attrid::kDiskFonts2, DeviceKind::kDisk},
    {u"FlashFonts1", attrid::kFlashFonts1, DeviceKind::kFlash},
    {u"FlashFonts2", attrid::kFlashFonts2, DeviceKind::kFlash},
    {u"DIMMFonts1", attrid::kDimmFonts1, DeviceKind::kDimm},
    {u"DIMMFonts2", attrid::kDimmFonts2, DeviceKind::kDimm},
    {u"DIMMFonts3", attrid::kDimmFonts3, DeviceKind::kDimm},
    {u"DIMMFonts4", attrid::kDimmFonts4, DeviceKind::kDimm},
};

bool ValidIndex(int index) { return index >= 0 && index < kDeviceCount; }

}  // namespace

const std::u16string& DeviceValueName(int index) {
  // The names are built once, on the first call, because they are returned by reference. An index
  // out of range gets the static empty string, which the path functions take as no such device.
  static const std::array<std::u16string, kDeviceCount> names = [] {
    std::array<std::u16string, kDeviceCount> n;
    for (int i = 0; i < kDeviceCount; ++i) n[i] = kDevices[i].valueName;
    return n;
  }();
  static const std::u16string none;
  return ValidIndex(index) ? names[index] : none;
}

int32_t FontListId(int index) { return ValidIndex(index) ? kDevices[index].fontListId : 0; }

DeviceKind KindOf(int index) { return ValidIndex(index) ? kDevices[index].kind : DeviceKind::kRomAddOn; }

int32_t MapSymbolSetCode(uint16_t code) {
  struct Pair {
    uint16_t code;
    int32_t type;
  };
  // Several codes share one type: 51 to 54, 58 and 214 give 9, for example. Code 207 gives 16, the
  // number of kUnicodeSymbolSet, and ReadEntry relies on that match when it decides whether to add
  // that set.
  static constexpr Pair kMap[] = {
      {5, 3},    {6, 53},   {7, 55},   {8, 54},   {51, 9},   {52, 9},   {53, 9},   {54, 9},   {58, 9},
      {214, 9},  {55, 7},   {153, 7},  {211, 7},  {56, 12},  {215, 12}, {57, 8},   {213, 8},  {101, 4},
      {102, 4},  {106, 4},  {107, 4},  {210, 4},  {103, 5},  {208, 5},  {108, 14}, {151, 14}, {209, 14},
      {201, 15}, {202, 17}, {203, 18}, {204, 19}, {205, 21}, {206, 23}, {207, 16}, {216, 22}, {217, 20},
      {105, 6},  {152, 6},  {212, 6},
  };
  for (const Pair& p : kMap) {
    if (p.code == code) return p.type;
  }
  return 0;
}

}  // namespace msfonts

using msfonts::DeviceKind;
using msfonts::kAddedFonts;

namespace {

const std::u16string kDisabledDevices = u"DisabledMSDs";
const std::u16string kMassStorageFonts = u"MassStorageFonts";

// A file of this size or less holds no font list.
constexpr uint64_t kMinFileSize = 36;
// The header block is 32 fixed bytes, whose last four hold the entry count, followed by a table of
// 4-byte entry offsets.
constexpr size_t kHeaderFixed = 32;
constexpr size_t kEntryRecord = 28;
constexpr int32_t kUnicodeSymbolSet = 16;
constexpr uint16_t kUnicodeFileCode = 207;
constexpr int32_t kBoldWeight = 700;

// Built byte by byte, so the address needs no alignment and the host's byte order plays no part.
uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Widening the bytes before the shift keeps a top byte of 0x80 or more from overflowing a signed
// int.
uint32_t GetLE32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

std::u16string DriverDirectory() {
  GOSFactory* os = GetOSFactory();
  return os != nullptr ? os->GetDriverDirectory() : std::u16string();
}

}  // namespace

// ---- printer data -------------------------------------------------------------------------------------------

std::u16string GetMassStorageFontListPath(GDriverContext& context, int index) {
  GOSFactory* os = GetOSFactory();
  const std::u16string& name = msfonts::DeviceValueName(index);
  if (os == nullptr || name.empty()) return {};
  std::u16string path = os->GetPrinterDataString(&context, name, u"");
  if (path.empty()) return path;
  if (path.find(u'\\') == std::u16string::npos) path = DriverDirectory() + u"\\" + path;
  return path;
}

int SetMassStorageFontListPath(GDriverContext& context, int index, const std::u16string& path) {
  GOSFactory* os = GetOSFactory();
  const std::u16string& name = msfonts::DeviceValueName(index);
  if (os == nullptr || name.empty()) return 0;
  std::u16string stored = path;
  const std::u16string folder = DriverDirectory();
  // The separator test keeps a folder that merely starts with the same letters from matching: with
  // the driver directory C:\drv, C:\drv\a.bin is stored as a.bin, but C:\drv2\a.bin stays whole.
  // The comparison is case-sensitive.
  if (!folder.empty() && stored.size() > folder.size() + 1 && stored.compare(0, folder.size(), folder) == 0 &&
      stored[folder.size()] == u'\\') {
    stored.erase(0, folder.size() + 1);
  }
  return os->SetPrinterDataString(&context, name, stored);
}

uint32_t GetMassStorageDeviceState(GDriverContext& context, int index) {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr || index < 0 || index >= msfonts::kDeviceCount) return 0;
  const DWORD bits = os->GetPrinterDataDword(&context, kDisabledDevices, 0);
  // Device i owns bits 2i and 2i+1. With the value 0x24, index 1 reads 1 (enabled) and index 2
  // reads 2 (disabled).
  return (bits >> (2 * index)) & 3u;
}

int SetMassStorageDeviceState(GDriverContext& context, int index, uint32_t state) {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr || index < 0 || index >= msfonts::kDeviceCount) return 1;
  DWORD bits = os->GetPrinterDataDword(&context, kDisabledDevices, 0);
  // The old pair is cleared first, since or-ing alone could turn 2 into 3. Setting index 2 to 1 in
  // 0x24 gives 0x14, and the other devices keep their bits.
  bits = (bits & ~(DWORD{3} << (2 * index))) | ((state & 3u) << (2 * index));
  os->SetPrinterDataDword(&context, kDisabledDevices, bits);
  return 1;
}

int IsMassStorageFontsEnabled(GDriverContext& context) {
  GOSFactory* os = GetOSFactory();
  return os != nullptr && os->GetPrinterDataDword(&context, kMassStorageFonts, 0) == 1 ? 1 : 0;
}

void SetMassStorageFontsEnabled(GDriverContext& context, int flag) {
  if (GOSFactory* os = GetOSFactory()) os->SetPrinterDataDword(&context, kMassStorageFonts, flag == 1 ? 1 : 0);
}

int UpdateMassStorageFontsFlag(GDriverContext& context) {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr) return 0;
  const DWORD old = os->GetPrinterDataDword(&context, kMassStorageFonts, 0);
  DWORD now = 0;
  for (int i = 0; i < msfonts::kDeviceCount && now == 0; ++i) {
    if (GetMassStorageFontListPath(context, i).empty()) continue;
    // A ROM, disk or flash slot counts by its path alone, whatever its state bits say; a DIMM
    // counts unless its kDisabled bit is set. An undecided DIMM therefore turns the flag on,
    // although UpdateAddedFonts loads no list from it until it is enabled.
    if (msfonts::KindOf(i) != DeviceKind::kDimm || (GetMassStorageDeviceState(context, i) & msfonts::kDisabled) == 0) {
      now = 1;
    }
  }
  if (now == old) return 0;
  os->SetPrinterDataDword(&context, kMassStorageFonts, now);
  return 1;
}

// ---- the device and its file ----------------------------------------------------------------------------------

GMassStorageDevice::GMassStorageDevice(GDriverContext& context, int index)
    : context_(context), path_(GetMassStorageFontListPath(context, index)), index_(index) {}

GMassStorageDevice::~GMassStorageDevice() { Close(); }

bool GMassStorageDevice::Open(int32_t* fontListId) {
  // The id is written before the first step that can fail, because UpdateAddedFonts needs it to
  // remove the stored list of a device whose file does not open.
  if (fontListId != nullptr) *fontListId = msfonts::FontListId(index_);
  Close();
  if (path_.empty()) return false;
  HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  // INVALID_FILE_SIZE is also a possible low half of a large size, so it counts as a failure only
  // when the high half is zero.
  if (low == INVALID_FILE_SIZE && high == 0) {
    CloseHandle(file);
    return false;
  }
  file_ = file;
  fileSize_ = (uint64_t{high} << 32) | low;
  return true;
}

// Dropping the header together with the handle makes a later walk visit nothing and GetListValue
// answer 0. The members are reset, so a second call, such as the destructor's after an explicit
// Close, does nothing more.
void GMassStorageDevice::Close() {
  header_.clear();
  if (file_ != nullptr) CloseHandle(static_cast<HANDLE>(file_));
  file_ = nullptr;
  fileSize_ = 0;
}

bool GMassStorageDevice::ReadAt(uint64_t offset, void* data, size_t n) {
  // The offset is compared with the size first, so the subtraction cannot wrap. The 0x7FFFFFFF
  // limit is there because SetFilePointer, given no high part, takes the distance as a signed
  // 32-bit number.
  if (file_ == nullptr || offset > fileSize_ || n > fileSize_ - offset || offset > 0x7FFFFFFF) return false;
  if (SetFilePointer(static_cast<HANDLE>(file_), static_cast<LONG>(offset), nullptr, FILE_BEGIN) ==
      INVALID_SET_FILE_POINTER) {
    return false;
  }
  DWORD read = 0;
  // A short read counts as a failure, so callers do not go on with a partly filled buffer.
  return ReadFile(static_cast<HANDLE>(file_), data, static_cast<DWORD>(n), &read, nullptr) != 0 && read == n;
}

bool GMassStorageDevice::ReadHeader(int32_t* fontListId) {
  header_.clear();
  if (fontListId != nullptr) *fontListId = 0;
  if (fileSize_ < kMinFileSize) return false;
  uint8_t lead[8];
  if (!ReadAt(0, lead, sizeof lead)) return false;
  const uint32_t length = GetLE32(lead + 4);
  // The length comes from the file, so it is bounded by the file size before it sizes the buffer.
  if (length < kHeaderFixed || length > fileSize_) return false;
  std::vector<uint8_t> header(length);
  if (!ReadAt(0, header.data(), header.size())) return false;
  const uint32_t count = GetLE32(header.data() + 28);
  // The offset table must fit in the rest of the block: a length of 40 leaves 8 bytes and allows
  // at most 2 entries. Dividing the room instead of multiplying the count avoids an overflow, and
  // WalkEntries indexes the table on the strength of this check.
  if (count > (length - kHeaderFixed) / 4) return false;
  header_ = std::move(header);
  if (fontListId != nullptr) *fontListId = msfonts::FontListId(index_);
  return true;
}

int32_t GMassStorageDevice::GetListValue() const {
  return header_.empty() ? 0 : static_cast<int32_t>(GetLE32(header_.data() + 8));
}

bool GMassStorageDevice::ReadEntry(uint32_t offset, Entry& e) {
  if (!ReadAt(offset, e.record.data(), e.record.size())) return false;
  const uint8_t* r = e.record.data();
  const uint16_t nameLength = GetLE16(r + 4);
  const uint32_t nameOffset = GetLE32(r + 6);
  const uint16_t templateLength = GetLE16(r + 10);
  const uint32_t templateOffset = GetLE32(r + 12);
  e.weight = GetLE16(r + 16);
  e.italic = GetLE16(r + 18);
  const uint8_t flags = r[20];
  const uint8_t kind = r[21];
  e.value22 = static_cast<int16_t>(GetLE16(r + 22));
  const uint16_t sets = GetLE16(r + 24);
  e.excluded = (kind & 0x80) != 0;
  e.flagA = flags & 1;
  e.flagB = (flags >> 2) & 1;
  const int spacing = flags >> 4;
  // The high four bits select the class in steps of 16, and values outside 1 to 5 give 0. Flags of
  // 0x35 give class 48, with flag A and flag B both 1.
  e.spacingClass = spacing >= 1 && spacing <= 5 ? 16 * spacing : 0;
  // The top bit was taken as the exclusion mark above, so a kind of 0x83 is an excluded entry of
  // technology 2.
  switch (kind & 0x7F) {
    case 2: e.technology = 1; break;
    case 3: e.technology = 2; break;
    case 4: e.technology = 5; break;
    default:
      e.technology = 0;
      e.flagA = 1;
  }
  e.symbolSets.clear();
  e.defaultSymbolSet = 0;
  // An entry without symbol sets is still a good read, so the walk goes on; WalkEntries skips it,
  // which is why its name and template can stay unread.
  if (sets == 0) return true;
  std::vector<uint16_t> codes(sets);
  // The first code lies inside the 28-byte record, and further codes follow directly behind it.
  codes[0] = GetLE16(r + 26);
  if (sets > 1) {
    std::vector<uint8_t> more(2 * size_t{sets - 1u});
    if (!ReadAt(uint64_t{offset} + kEntryRecord, more.data(), more.size())) return false;
    for (size_t i = 1; i < sets; ++i) codes[i] = GetLE16(more.data() + 2 * (i - 1));
  }
  bool unicodeCode = false;
  for (uint16_t code : codes) {
    e.symbolSets.push_back(msfonts::MapSymbolSetCode(code));
    unicodeCode = unicodeCode || code == kUnicodeFileCode;
  }
  const bool single = sets == 1;
  const bool secondIsThree = !single && e.symbolSets[1] == 3;
  // Codes 53 and 5 map to 9 and 3, so the default is 9 and nothing is added. Codes 53 and 55 map
  // to 9 and 7, so the default is 16 and 16 is appended. With 53 and 207 the default is also 16,
  // but it is already in the list.
  e.defaultSymbolSet = single || secondIsThree ? e.symbolSets[0] : kUnicodeSymbolSet;
  if (!single && !secondIsThree && !unicodeCode) e.symbolSets.push_back(kUnicodeSymbolSet);
  e.typefaceName.assign(nameLength, '\0');
  e.selectionTemplate.assign(templateLength, '\0');
  // Both offsets count from the start of the entry; the sum is made in 64 bits so that a large
  // offset fails in ReadAt instead of wrapping round to a place inside the file.
  return ReadAt(uint64_t{offset} + nameOffset, e.typefaceName.data(), nameLength) &&
         ReadAt(uint64_t{offset} + templateOffset, e.selectionTemplate.data(), templateLength);
}

template <typename Visit>
void GMassStorageDevice::WalkEntries(bool skipExcluded, const Visit& visit) {
  if (header_.empty()) return;
  const uint32_t count = GetLE32(header_.data() + 28);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = GetLE32(header_.data() + kHeaderFixed + 4 * size_t{i});
    Entry entry;
    if (!ReadEntry(offset, entry)) return;
    if ((skipExcluded && entry.excluded) || entry.symbolSets.empty()) continue;
    visit(entry);
  }
}

int32_t GMassStorageDevice::DeviceFontType(const Entry& entry) const {
  const DeviceKind kind = msfonts::KindOf(index_);
  if (kind == DeviceKind::kDimm && entry.flagB != 0) return msfonts::kDimmSecondKindFontType;
  return static_cast<int32_t>(kind);
}

std::unique_ptr<GDeviceFontList> GMassStorageFontListReader::BuildFontList() {
  auto list = std::make_unique<GDeviceFontList>(msfonts::FontListId(GetIndex()));
  // Excluded entries are left out of the list here, while ForEachFont passes false and reports
  // them too.
  WalkEntries(true, [&](const Entry& e) {
    list->AddDescription(GDeviceFontDescription(e.typefaceName, e.selectionTemplate, e.defaultSymbolSet, e.symbolSets,
                                                static_cast<int16_t>(e.weight), e.italic != 0 ? 1 : 0, e.spacingClass,
                                                e.flagA, e.technology, e.value22, 0, DeviceFontType(e)));
  });
  list->SetListValue(GetListValue());
  return list;
}

int GMassStorageFontListReader::ForEachFont(Callback callback, void* user) {
  callback_ = callback;
  user_ = user;
  total_ = 0;
  if (callback_ == nullptr) return 0;
  WalkEntries(false, [&](const Entry& e) {
    std::string name = e.typefaceName;
    if (e.weight >= kBoldWeight) name += " -Bd";
    if (e.italic != 0) name += " -It";
    total_ += callback_(name, e.selectionTemplate, e.record.data(), user_);
  });
  return total_;
}

// ---- the printer-wide store ------------------------------------------------------------------------------------

GCountedPtr GDriverContext::UpdateAddedFonts() {
  GCountedPtr loaded = LoadNamedStore(kAddedFonts);
  GCountedPtr composite = loaded.As<GDeviceFontListComposite>() != nullptr ? loaded : GCountedPtr();
  UpdateMassStorageFontsFlag(*this);
  // With the flag off, the devices are still visited when the store holds lists, so that lists of
  // devices that have gone can be removed.
  if (IsMassStorageFontsEnabled(*this) == 0 && (!composite || composite->GetCount() == 0)) return composite;
  const bool remote = IsRemotePrinter() != 0;
  bool changed = false;
  for (int i = 0; i < msfonts::kDeviceCount; ++i) {
    GMassStorageFontListReader reader(*this, i);
    int32_t id = 0;
    const bool opened = reader.Open(&id);
    const uint32_t state = GetMassStorageDeviceState(*this, i);
    const bool dimm = msfonts::KindOf(i) == DeviceKind::kDimm;
    // An undecided ROM, disk or flash device becomes enabled as soon as its file opens; an
    // undecided DIMM takes the other branch and waits for an explicit enable.
    if (opened && (state == msfonts::kEnabled || (state == msfonts::kUndecided && !dimm))) {
      SetMassStorageDeviceState(*this, i, msfonts::kEnabled);
      if (!composite) composite = GCountedPtr(new GDeviceFontListComposite());
      auto* lists = composite.As<GDeviceFontListComposite>();
      int32_t headerId = 0;
      if (!reader.ReadHeader(&headerId)) continue;
      GDeviceFontList* stored = lists->FindListById(id);
      // The list value acts as a version: a stored 5 stays against a file's 5 or 4 and is replaced
      // by a 6.
      if (stored != nullptr && stored->GetListValue() >= reader.GetListValue()) continue;
      std::unique_ptr<GDeviceFontList> fresh = reader.BuildFontList();
      if (!fresh) continue;
      // The temporary counted pointer releases the removed list at the end of the statement, so
      // stored must not be used after it.
      if (stored != nullptr) GCountedPtr(lists->RemoveListById(id));
      lists->AddFontList(fresh.release());
      changed = true;
    } else {
      if (!opened) SetMassStorageDeviceState(*this, i, msfonts::kUndecided);
      // For a remote printer the stored lists stay, even when the font-list file cannot be opened
      // from here.
      if (remote || !composite) continue;
      if (GObject* removed = composite.As<GDeviceFontListComposite>()->RemoveListById(id)) {
        GCountedPtr release(removed);
        changed = true;
      }
    }
  }
  if (changed && composite) {
    SetMassStorageFontsEnabled(*this, composite->GetCount() != 0 ? 1 : 0);
    SaveNamedStore(kAddedFonts, composite.Get());
  }
  return composite;
}

bool ApplyAddedFontsToModel(GDriverContext& context) {
  GCountedPtr loaded = context.LoadNamedStore(kAddedFonts);
  auto* added = loaded.As<GDeviceFontListComposite>();
  if (added == nullptr) return false;
  context.PruneAddedFonts(added);
  return true;
}

void GDriverContext::PruneAddedFonts(GDeviceFontListComposite* added) {
  GObject* settings = GetPrinterSettings();
  GObject* found = settings != nullptr ? settings->FindById(attrid::kDeviceFontLists) : nullptr;
  auto* model = found != nullptr ? dynamic_cast<GDeviceFontListComposite*>(found) : nullptr;
  if (model == nullptr) return;
  const bool empty = added == nullptr || added->GetCount() == 0;
  for (int i = 0; i < msfonts::kDeviceCount; ++i) {
    const int32_t id = msfonts::FontListId(i);
    // A null or empty store removes the lists of every device index from the model; otherwise just
    // those whose id the store lacks go, and the merge below brings in the rest.
    if (empty || added->FindListById(id) == nullptr) GCountedPtr(model->RemoveListById(id));
  }
  if (!empty) model->MergeFrom(*added);
}
