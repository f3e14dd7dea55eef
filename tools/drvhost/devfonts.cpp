#include "devfonts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <tuple>

#include "filebytes.h"
#include "fonts/bigend.h"
#include "fonts/ttimage.h"
#include "install.h"
#include "printjob.h"
#include "winplat/files.h"
#include "winplat/registry.h"
#include "winplat/spooler.h"
#include "winplat/wingdi.h"

namespace drvhost {
namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// The list value of the file: a new file replaces a stored list of a smaller value.
constexpr uint32_t kListValue = 1;
// Entry fields: regular weight, upright, modern family (spacing class 3), scalable (technology code 2),
// symbol sets Latin (file code 101) and Unicode (207).
constexpr uint16_t kWeight = 400;
constexpr uint8_t kFlags = 0x30;
constexpr uint8_t kTechnology = 2;
constexpr uint16_t kSymbolSetCodes[] = {101, 207};

// The face whose copies stand in for the resident fonts on the workstation.
const std::string kResidentFaceFile = std::string(DRV_DEJAVU_DIR) + "/DejaVuSansMono.ttf";

// Names that RenamedFontFile writes anew or leaves out.
constexpr uint16_t kFamilyName = 1, kStyleName = 2, kUniqueName = 3, kFullName = 4, kPostScriptName = 6;
constexpr uint16_t kTypographicFamily = 16, kTypographicStyle = 17;
// The Windows platform's Unicode names in US English.
constexpr uint16_t kWindows = 3, kUnicodeBmp = 1, kUsEnglish = 0x409;
// The sum the head table's checksum adjustment makes the whole file's.
constexpr uint32_t kFileChecksum = 0xB1B0AFBA;
// More tables than any font has.
constexpr uint16_t kMaxTables = 256;

struct NameRecord {
  uint16_t platform = 0, encoding = 0, language = 0, id = 0;
  std::vector<uint8_t> text;  // as stored
  auto Key() const { return std::tie(platform, encoding, language, id); }
};

std::vector<uint8_t> BigEndianUtf16(std::u16string_view text) {
  std::vector<uint8_t> out;
  for (const char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c & 0xFF));
  }
  return out;
}

// The name table with the face's names made of `family`; empty when the table does not read.
std::vector<uint8_t> RenamedNameTable(std::span<const uint8_t> table, std::u16string_view family) {
  uint16_t format = 0, count = 0, storage = 0;
  if (!bigend::U16(table, 0, format) || !bigend::U16(table, 2, count) || !bigend::U16(table, 4, storage) || format > 1) {
    return {};
  }
  std::vector<NameRecord> records;
  for (uint16_t i = 0; i < count; ++i) {
    const uint64_t at = 6 + uint64_t{i} * 12;
    NameRecord r;
    uint16_t length = 0, offset = 0;
    if (!bigend::U16(table, at, r.platform) || !bigend::U16(table, at + 2, r.encoding) ||
        !bigend::U16(table, at + 4, r.language) || !bigend::U16(table, at + 6, r.id) ||
        !bigend::U16(table, at + 8, length) || !bigend::U16(table, at + 10, offset)) {
      return {};
    }
    const uint64_t start = uint64_t{storage} + offset;
    if (start > table.size() || table.size() - start < length) return {};
    // Language-tagged names (format 1) go with the tags they refer to.
    const bool tagged = r.language >= 0x8000;
    if (tagged || r.id == kFamilyName || r.id == kUniqueName || r.id == kFullName || r.id == kPostScriptName ||
        r.id == kTypographicFamily || r.id == kTypographicStyle) {
      continue;
    }
    r.text.assign(table.begin() + static_cast<std::ptrdiff_t>(start),
                  table.begin() + static_cast<std::ptrdiff_t>(start + length));
    records.push_back(std::move(r));
  }
  std::u16string postScript;
  std::copy_if(family.begin(), family.end(), std::back_inserter(postScript), [](char16_t c) { return c != u' '; });
  const bool hasStyle = std::any_of(records.begin(), records.end(), [](const NameRecord& r) {
    return r.platform == kWindows && r.encoding == kUnicodeBmp && r.language == kUsEnglish && r.id == kStyleName;
  });
  auto add = [&](uint16_t id, std::u16string_view text) {
    records.push_back({kWindows, kUnicodeBmp, kUsEnglish, id, BigEndianUtf16(text)});
  };
  add(kFamilyName, family);
  add(kUniqueName, family);
  add(kFullName, family);
  add(kPostScriptName, postScript);
  if (!hasStyle) add(kStyleName, u"Regular");
  std::sort(records.begin(), records.end(), [](const NameRecord& a, const NameRecord& b) { return a.Key() < b.Key(); });

  bigend::Writer out;
  const size_t storageAt = 6 + records.size() * 12;
  if (storageAt > 0xFFFF) return {};
  out.U16(0);
  out.U16(static_cast<uint16_t>(records.size()));
  out.U16(static_cast<uint16_t>(storageAt));
  size_t offset = 0;
  for (const NameRecord& r : records) {
    if (r.text.size() > 0xFFFF || offset > 0xFFFF) return {};
    out.U16(r.platform);
    out.U16(r.encoding);
    out.U16(r.language);
    out.U16(r.id);
    out.U16(static_cast<uint16_t>(r.text.size()));
    out.U16(static_cast<uint16_t>(offset));
    offset += r.text.size();
  }
  for (const NameRecord& r : records) out.Append(r.text);
  return out.Get();
}

}  // namespace

std::vector<uint8_t> RenamedFontFile(std::span<const uint8_t> file, std::u16string_view family) {
  uint16_t count = 0;
  GTTTableDirectory directory;
  if (file.size() < 4 || std::equal(file.begin(), file.begin() + 4, "ttcf") || !bigend::U16(file, 4, count) ||
      count == 0 || count > kMaxTables || !directory.Open(file, 0) || directory.Entries().size() != count) {
    return {};
  }
  struct Table {
    uint32_t tag = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<Table> tables;
  bool named = false;
  bool headed = false;
  for (const GTTTableDirectory::Entry& entry : directory.Entries()) {
    if (entry.offset > file.size() || file.size() - entry.offset < entry.length) return {};
    std::span<const uint8_t> bytes = file.subspan(entry.offset, entry.length);
    Table table{entry.tag, std::vector<uint8_t>(bytes.begin(), bytes.end())};
    if (entry.tag == MakeTableTag("name")) {
      table.bytes = RenamedNameTable(bytes, family);
      if (table.bytes.empty()) return {};
      named = true;
    }
    if (entry.tag == MakeTableTag("head")) {
      if (table.bytes.size() < kHeadChecksumAdjustmentAt + 4) return {};
      std::fill_n(table.bytes.begin() + kHeadChecksumAdjustmentAt, 4, uint8_t{0});
      headed = true;
    }
    tables.push_back(std::move(table));
  }
  // The whole file's checksum goes into the head table: a file without one is no font to rename.
  if (!named || !headed) return {};

  // The offset table as it was (the same number of tables), the directory, then the tables on 4-byte bounds.
  bigend::Writer out;
  out.Append(file.first(12));
  size_t offset = 12 + tables.size() * 16;
  for (const Table& t : tables) {
    for (int k = 0; k < 4; ++k) out.U8(static_cast<uint8_t>(t.tag >> (8 * k)));  // the tag's bytes in file order
    out.U32(bigend::TableChecksum(t.bytes));
    out.U32(static_cast<uint32_t>(offset));
    out.U32(static_cast<uint32_t>(t.bytes.size()));
    offset += (t.bytes.size() + 3) & ~size_t{3};
  }
  size_t headAt = 0;
  for (const Table& t : tables) {
    if (t.tag == MakeTableTag("head")) headAt = out.Size();
    out.Append(t.bytes);
    while (out.Size() % 4 != 0) out.U8(0);
  }
  std::vector<uint8_t>& bytes = out.Bytes();
  const uint32_t adjustment = kFileChecksum - bigend::TableChecksum(bytes);
  for (size_t k = 0; k < 4; ++k) {
    bytes[headAt + kHeadChecksumAdjustmentAt + k] = static_cast<uint8_t>(adjustment >> (24 - 8 * k));
  }
  return bytes;
}

bool AddResidentFaces(std::string* error) {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    const std::vector<uint8_t> file = ReadFileBytes(kResidentFaceFile);
    for (const ResidentFont& font : ResidentFonts()) {
      const std::u16string family(font.typefaceName.begin(), font.typefaceName.end());
      std::vector<uint8_t> renamed = RenamedFontFile(file, family);
      DWORD faces = 0;
      // The engine keeps its own copy, for the life of the process as an installed font.
      if (renamed.empty() ||
          AddFontMemResourceEx(renamed.data(), static_cast<DWORD>(renamed.size()), nullptr, &faces) == nullptr) {
        failure = "cannot add the face " + font.typefaceName + " made of " + kResidentFaceFile;
        return;
      }
    }
  });
  if (!failure.empty()) *error = failure;
  return failure.empty();
}

const std::vector<ResidentFont>& ResidentFonts() {
  static const std::vector<ResidentFont> fonts = {
      {"Courier New", "Courier         "},
      {"Letter Gothic", "\x1b(19U\x1b(s0p#PITCHh#HEIGHTv0s0b4102T"},
  };
  return fonts;
}

std::vector<uint8_t> ResidentFontListFile() {
  const std::vector<ResidentFont>& fonts = ResidentFonts();
  const size_t headerLength = 32 + 4 * fonts.size();
  std::vector<uint8_t> b(headerLength);
  Put32(b, 4, static_cast<uint32_t>(headerLength));
  Put32(b, 8, kListValue);
  Put32(b, 28, static_cast<uint32_t>(fonts.size()));
  constexpr size_t kCodes = std::size(kSymbolSetCodes);
  for (size_t i = 0; i < fonts.size(); ++i) {
    const ResidentFont& font = fonts[i];
    const size_t at = b.size();
    Put32(b, 32 + 4 * i, static_cast<uint32_t>(at));
    const size_t record = 28 + 2 * (kCodes - 1);
    b.resize(at + record);
    Put16(b, at + 4, static_cast<uint32_t>(font.typefaceName.size()));
    Put32(b, at + 6, static_cast<uint32_t>(record));
    Put16(b, at + 10, static_cast<uint32_t>(font.selection.size()));
    Put32(b, at + 12, static_cast<uint32_t>(record + font.typefaceName.size()));
    Put16(b, at + 16, kWeight);
    b[at + 20] = kFlags;
    b[at + 21] = kTechnology;
    Put16(b, at + 24, kCodes);
    Put16(b, at + 26, kSymbolSetCodes[0]);
    for (size_t c = 1; c < kCodes; ++c) Put16(b, at + 28 + 2 * (c - 1), kSymbolSetCodes[c]);
    b.insert(b.end(), font.typefaceName.begin(), font.typefaceName.end());
    b.insert(b.end(), font.selection.begin(), font.selection.end());
  }
  return b;
}

bool InstallResidentFontList(const std::u16string& printerName, const std::string& driverFolder, std::string* error) {
  const std::vector<uint8_t> bytes = ResidentFontListFile();
  const std::u16string wide = kResidentFontList;
  const std::string native = driverFolder + "/" + std::string(wide.begin(), wide.end());
  // Replaced whole, never rewritten in place: a host in another process that shares the state folder may
  // be reading it. A list the folder holds already is left alone, and the temporary files of hosts that
  // were killed while they replaced it are removed.
  RemoveStaleTemporaries(native);
  std::vector<uint8_t> stored;
  std::string unread;
  const bool same = ReadInputFile(native, bytes.size(), "the resident font list", &stored, &unread) && stored == bytes;
  if (!same && !WriteJobFile(native, bytes)) {
    *error = "cannot write the resident font list " + native + ": " + std::strerror(errno);
    return false;
  }
  std::u16string name = printerName;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, &defaults)) {
    *error = "cannot open the printer to name its resident font list";
    return false;
  }
  // REG_SZ: the path's UTF-16 code units, little-endian, and the ending zero.
  const std::u16string path = winplat::WindowsPath(native);
  std::vector<uint8_t> value;
  for (const char16_t c : path) {
    value.push_back(static_cast<uint8_t>(c & 0xFF));
    value.push_back(static_cast<uint8_t>(c >> 8));
  }
  value.insert(value.end(), {0, 0});
  std::u16string valueName = kResidentFontListValue;
  const DWORD status =
      SetPrinterDataW(printer, valueName.data(), REG_SZ, value.data(), static_cast<DWORD>(value.size()));
  ClosePrinter(printer);
  if (status != ERROR_SUCCESS) {
    *error = SpoolerFailure("the printer's data refused the resident font list", status);
    return false;
  }
  return true;
}

}  // namespace drvhost
