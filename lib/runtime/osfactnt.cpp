/*
 * Implements the driver's system services on Windows: registry and printer data, date and time,
 * folders, lock files, object streams, and large byte blocks kept as numbered values. Those
 * blocks, the stores, take up the largest part. A public call turns a store name into a target,
 * which is either an open registry key or a printer handle, and the store methods work on it
 * through WriteStoreValue, ReadStoreValue and DeleteStoreValue. Writes and deletes of a store run
 * in a registry transaction, so that its chunks and its count change together. Failures come back
 * as 0, false, none or the caller's fallback.
 */
#include "runtime/osfactnt.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/localeinfo.h"
#include "core/objstream.h"
#include "core/strconv.h"
#include "core/trace.h"
#include "core/unicode.h"
#include "winplat/crt.h"
#include "winplat/errors.h"
#include "winplat/files.h"
#include "winplat/modules.h"
#include "winplat/registry.h"
#include "winplat/spooler.h"
#include "winplat/sync.h"
#include "winplat/unicode.h"

namespace {

constexpr const char16_t* kPrintersKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
constexpr const char16_t* kDefaultTempFolder = u"\\SystemRoot\\System32\\Spool\\Printers";
// Registry targets: the root key written as a signed decimal, and the only subtree they may reach.
constexpr const char16_t* kRegistryPrefix = u"???";
constexpr int64_t kCurrentUserRoot = -2147483647;
constexpr std::u16string_view kAllowedTargetPath = u"Software\\Varnell\\";

// Chunk 12 of the store "Jobs" is the value "Jobs:12". The bare store name is the value that holds
// the chunk count.
std::u16string ChunkName(const std::u16string& store, uint32_t index) {
  std::u16string name = store;
  name += u':';
  for (char c : std::to_string(index)) name += static_cast<char16_t>(c);
  return name;
}

// Folds a to z only; other letters must match exactly.
char16_t FoldCase(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (FoldCase(text[i]) != FoldCase(prefix[i])) return false;
  }
  return true;
}

// Every component of a key path is a plain name: not empty, not "." or "..".
bool HasPlainComponents(std::u16string_view path) {
  // The loop also runs when start equals the size, so that a trailing backslash counts as an empty
  // last component: "a\b\" gives "a", "b" and "", and is refused. An empty path is refused in the
  // same way.
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view part = path.substr(start, end - start);
    if (part.empty() || part == u"." || part == u"..") return false;
    start = end + 1;
  }
  return true;
}

// A string value's text: the UTF-16 units up to the first null.
std::u16string TextOf(const std::vector<uint8_t>& bytes, size_t size) {
  // Units are put together low byte first, and an odd last byte within the size is dropped.
  // Without a null the text ends at the size: the six bytes of "ABC" stored bare give "ABC", as do
  // the eight bytes with its terminator.
  std::u16string text;
  for (size_t i = 0; i + 1 < size && i + 1 < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  return text;
}

// The printer handle of a call: the context's own, or the printer opened by name for the call.
class ScopedPrinter {
 public:
  // The factory's handle comes first and stays the property of the context. Opening by name is
  // left to the caller: the DWORD and store calls ask for it, while the printer data string calls
  // do not and fail or fall back when the context has no handle.
  ScopedPrinter(GOSFactoryNT& os, GDriverContextBase* context, bool openWhenMissing) {
    handle_ = context != nullptr ? os.GetPrinterHandle(context) : nullptr;
    if (handle_ == nullptr && openWhenMissing && context != nullptr) {
      std::u16string name = context->GetPrinterName();
      PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
      if (OpenPrinterW(name.data(), &handle_, &defaults)) {
        // Marks the handle as this object's own, so that the destructor closes it and never closes
        // one borrowed from the context.
        owned_ = true;
      } else {
        handle_ = nullptr;
      }
    }
  }
  ~ScopedPrinter() {
    if (owned_) ClosePrinter(handle_);
  }
  ScopedPrinter(const ScopedPrinter&) = delete;
  ScopedPrinter& operator=(const ScopedPrinter&) = delete;
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
  bool owned_ = false;
};

// Owns one registry key and closes it at the end of the scope, on early returns too. Out hands its
// address to the call that opens the key. It must be used for one open only, since a second would
// overwrite the first key without closing it.
class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The value counts only when it is a REG_DWORD of exactly four bytes; a missing or differently
// typed one gives the fallback. The name is copied because GetPrinterDataW takes a pointer to
// non-const text.
DWORD PrinterDword(HANDLE printer, const std::u16string& valueName, DWORD fallback) {
  if (printer == nullptr) return fallback;
  std::u16string name = valueName;
  DWORD value = 0, type = 0, needed = 0;
  if (GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<BYTE*>(&value), sizeof value, &needed) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || needed != sizeof value) {
    return fallback;
  }
  return value;
}

// A REG_SZ value of non-zero size from an open key, or the fallback.
std::u16string KeyString(HKEY key, const std::u16string& valueName, const std::u16string& fallback) {
  DWORD type = 0, size = 0;
  // The first query has no buffer and asks only for type and size, so that the size can be checked
  // against the limit before memory is taken for it.
  LONG result = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size);
  if (result != ERROR_SUCCESS || type != REG_SZ || size == 0 || size > GOSFactoryNT::kMaxStringBytes) return fallback;
  std::vector<uint8_t> bytes(size + 2, 0);
  DWORD got = size;
  // Type and size are checked again because the value can change between the two queries. One that
  // has grown no longer fits the buffer, the query fails, and the fallback is answered.
  if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, bytes.data(), &got) != ERROR_SUCCESS ||
      type != REG_SZ || got == 0) {
    return fallback;
  }
  return TextOf(bytes, got);
}

// The size goes in as four and must come back as four, with the type REG_DWORD. Four bytes stored
// as REG_BINARY give the fallback.
DWORD KeyDword(HKEY key, const std::u16string& valueName, DWORD fallback) {
  DWORD value = 0, type = 0, size = sizeof value;
  if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value) {
    return fallback;
  }
  return value;
}

// A key that cannot be opened and a value that is missing or of the wrong type all give the same
// fallback, so a caller that must tell them apart needs a fallback that no real value can have.
std::u16string RootedString(HKEY root, const std::u16string& keyPath, const std::u16string& valueName,
                            const std::u16string& fallback) {
  ScopedKey key;
  if (RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return fallback;
  return KeyString(key.Get(), valueName, fallback);
}

DWORD RootedDword(HKEY root, const std::u16string& keyPath, const std::u16string& valueName, DWORD fallback) {
  ScopedKey key;
  if (RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return fallback;
  return KeyDword(key.Get(), valueName, fallback);
}

int KeyExists(HKEY root, const std::u16string& keyPath) {
  ScopedKey key;
  return RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS ? 1 : 0;
}

// 2024 and 2000 are leap years, 1900 and 2023 are not.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

// Expects a month from 1 to 12. ApplyBias wraps the month and year before it asks, so that
// stepping back from 1 January asks for December of the year before.
int DaysInMonth(int year, int month) {
  switch (month) {
    case 2:
      return IsLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

// A folder path that names its drive, share or root: "X:\...", "\\server\share\..." or "\...".
bool IsAbsoluteFolder(const std::u16string& path) {
  // "C:\Temp" passes. "C:Temp" does not, because it depends on the current folder of the drive.
  // Forward slashes are not taken as separators here.
  if (path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
      path[1] == u':' && path[2] == u'\\') {
    return true;
  }
  return !path.empty() && path[0] == u'\\';
}

// An unset variable and an empty one both give an empty string, so callers test only for empty.
std::u16string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? winplat::Utf8ToUtf16(value) : std::u16string();
}

}  // namespace

GOSFactoryNT::GOSFactoryNT() { MakeCreationGuard(); }

GOSFactoryNT::~GOSFactoryNT() = default;

// These calls create nothing here and answer none or an empty name, so a caller must test the
// result before using it.
GDriverContext* GOSFactoryNT::CreateDriverContext(const GPrinterIdentity&) { return nullptr; }
GDriverContext* GOSFactoryNT::CreateDeviceContext(const GPrinterIdentity&) { return nullptr; }
GFontDictionary* GOSFactoryNT::CreateFontDictionary(MFontDictionaryOwner*) { return nullptr; }
GOutputStream* GOSFactoryNT::CreateOutputStream(GJobController*, const std::u16string&, uint32_t) { return nullptr; }
GBitmapFontManager* GOSFactoryNT::CreateBitmapFontManager() { return nullptr; }
GGlyphSource* GOSFactoryNT::CreateFontMetrics() { return nullptr; }
std::unique_ptr<GCodePageService> GOSFactoryNT::CreateCodePageService() { return nullptr; }
std::u16string GOSFactoryNT::GetDriverDataFile(GDriverContextBase*) { return {}; }
// With none answered here, a ScopedPrinter opens the printer by name where its caller allows that,
// and closes it after the call.
HANDLE GOSFactoryNT::GetPrinterHandle(GDriverContextBase*) { return nullptr; }

std::unique_ptr<GLock> GOSFactoryNT::CreateSemaphoreLock() { return std::make_unique<GSemaphoreLock>(); }

// The bias is the minutes to add to local time to get universal time: 60 for a zone one hour
// behind it, -330 for one five and a half hours ahead. It is kept in an atomic, so setting it
// while GetDateTime reads it gives the old or the new value.
void GOSFactoryNT::SetTimeZoneBias(int16_t minutes) { bias_.store(minutes); }

GDateTime GOSFactoryNT::ApplyBias(const GDateTime& local, int16_t bias) {
  GDateTime universal = local;
  // Division and remainder both round toward zero, so a negative bias gives a negative hour and a
  // negative minute part: -330 becomes -5 hours and -30 minutes. The minute carry has to come
  // before the day carry, because it can push the hour over midnight.
  int hour = local.hour + bias / 60;
  int minute = local.minute + bias % 60;
  if (minute < 0) {
    minute += 60;
    --hour;
  } else if (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  int year = local.year, month = local.month, day = local.day, weekday = local.dayOfWeek;
  // Only one day is carried either way, so the bias must stay within a day. With bias -330, Friday
  // 1 March 2024 02:15 gives hour -3 and minute -15, then hour -4 and minute 45. The hour becomes
  // 20, the day 0 falls back to February, and the result is Thursday 29 February 20:45.
  if (hour < 0) {
    hour += 24;
    weekday = (weekday + 6) % 7;
    if (--day < 1) {
      if (--month < 1) {
        month = 12;
        --year;
      }
      day = DaysInMonth(year, month);
    }
  } else if (hour >= 24) {
    // With bias 60, Sunday 31 December 2023 23:30 reaches hour 24. The hour becomes 0, the weekday
    // 1, day 32 wraps to 1 and month 13 to January 2024.
    hour -= 24;
    weekday = (weekday + 1) % 7;
    if (++day > DaysInMonth(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  universal.year = static_cast<int16_t>(year);
  universal.month = static_cast<int16_t>(month);
  universal.day = static_cast<int16_t>(day);
  universal.hour = static_cast<int16_t>(hour);
  universal.minute = static_cast<int16_t>(minute);
  universal.dayOfWeek = static_cast<int16_t>(weekday);
  return universal;
}

int GOSFactoryNT::GetDateTime(GDateTime& local, GDateTime& universal, int16_t& bias) {
  // The outputs are reset first, so that a failure leaves default times and not the caller's old
  // ones. The bias is filled in even then.
  local = GDateTime{};
  universal = GDateTime{};
  bias = bias_.load();
  crt::timeb now{};
  crt::ftime(&now);
  if (now.time == 0) return 0;
  const std::tm* calendar = crt::localtime(&now.time);
  if (calendar == nullptr) return 0;
  // The C calendar counts years from 1900 and months from 0, while GDateTime holds the full year
  // and months from 1. The weekday is 0 for Sunday in both the source and ApplyBias's modulo 7
  // steps.
  local.year = static_cast<int16_t>(calendar->tm_year + 1900);
  local.month = static_cast<int16_t>(calendar->tm_mon + 1);
  local.day = static_cast<int16_t>(calendar->tm_mday);
  local.hour = static_cast<int16_t>(calendar->tm_hour);
  local.minute = static_cast<int16_t>(calendar->tm_min);
  local.second = static_cast<int16_t>(calendar->tm_sec);
  local.dayOfWeek = static_cast<int16_t>(calendar->tm_wday);
  universal = ApplyBias(local, bias);
  return 1;
}

std::unique_ptr<GObjectInStream> GOSFactoryNT::CreateMemoryInputStream(const void* buffer, size_t length, int kind) {
  return std::make_unique<GObjectInStream>(buffer, length, kind);
}

std::unique_ptr<GObjectInStream> GOSFactoryNT::CreateFileInputStream(const std::u16string& fileName, int kind) {
  return std::make_unique<GObjectInStream>(fileName.c_str(), kind);
}

std::unique_ptr<GObjectOutStream> GOSFactoryNT::CreateMemoryOutputStream(void* buffer, size_t capacity, int kind) {
  return std::make_unique<GObjectOutStream>(buffer, capacity, kind);
}

std::unique_ptr<GObjectOutStream> GOSFactoryNT::CreateFileOutputStream(const std::u16string& fileName, int kind) {
  return std::make_unique<GObjectOutStream>(fileName.c_str(), kind);
}

std::unique_ptr<GLocaleInfo> GOSFactoryNT::CreateLocaleInfo() { return ReadUserLocaleInfo(); }

// Tries the printer's own setting, then TMP, then TEMP, and last the fixed spool folder, so the
// answer is never empty. A context without a printer handle reads an empty setting and goes on to
// the variables.
std::u16string GOSFactoryNT::GetTempDirectory(GDriverContextBase* context) {
  // A folder named by printer data is taken only when it is an existing absolute folder.
  const std::u16string configured = GetPrinterDataString(context, u"TempDirectoryLocation", u"");
  if (IsAbsoluteFolder(configured)) {
    // Invalid attributes have all bits set, the directory bit among them, so a missing path has to
    // be ruled out before that bit is tested.
    const DWORD attributes = GetFileAttributesW(configured.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return configured;
  }
  for (const char* variable : {"TMP", "TEMP"}) {
    std::u16string value = Environment(variable);
    if (!value.empty()) return value;
  }
  return kDefaultTempFolder;
}

std::u16string GOSFactoryNT::GetDriverDirectory() {
  // The path is worked out once, even when several threads ask at the same time, and then answered
  // from the member. It carries no trailing separator, and it is empty when the module name cannot
  // be read or holds no separator.
  std::call_once(directoryOnce_, [this] {
    char16_t name[261] = {};
    const DWORD length = GetModuleFileNameW(GetModuleHandle(), name, 260);
    std::u16string path(name, length < 260 ? length : 260);
    const size_t cut = path.rfind(PathSeparator());
    driverDirectory_ = cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
  });
  return driverDirectory_;
}

void GOSFactoryNT::SeedRandom() { crt::srand(static_cast<unsigned>(crt::time(nullptr))); }

int GOSFactoryNT::Random() { return crt::rand(); }

int GOSFactoryNT::FileExists(const std::u16string& path) {
  // Access 0 asks neither to read nor to write; the file is opened only to learn that it can be. A
  // failed open for whatever cause answers 0.
  HANDLE file = CreateFileW(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

int GOSFactoryNT::CreateEmptyFile(const std::u16string& path) {
  // CREATE_ALWAYS empties a file that already exists. Use CreateNewEmptyFile where an existing
  // file must be kept.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

int GOSFactoryNT::CreateNewEmptyFile(const std::u16string& path) {
  // CREATE_NEW fails when the name is taken, so 1 means that this call made the file. The test and
  // the creation are one step, which a FileExists call followed by a creation would not be.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

int GOSFactoryNT::CreatePrivateFolder(const std::u16string& path) {
  return winplat::CreatePrivateDirectory(path) ? 1 : 0;
}

int GOSFactoryNT::IsPrivateFolder(const std::u16string& path) { return winplat::IsPrivateDirectory(path) ? 1 : 0; }

int GOSFactoryNT::RemovePrivateFolder(const std::u16string& path) {
  return winplat::RemovePrivateDirectory(path) ? 1 : 0;
}

std::vector<std::u16string> GOSFactoryNT::ListFolder(const std::u16string& path) {
  return winplat::ListDirectory(path);
}

HANDLE GOSFactoryNT::CreateLockFile(const std::u16string& path) {
  // The file calls report failure as INVALID_HANDLE_VALUE, while callers of the factory test for
  // none. The caller owns the returned lock and gives it up through CloseLockFile, which accepts
  // none.
  HANDLE lock = winplat::CreateLockedFile(path);
  return lock == INVALID_HANDLE_VALUE ? nullptr : lock;
}

HANDLE GOSFactoryNT::TryLockFile(const std::u16string& path) {
  HANDLE lock = winplat::TryLockFile(path);
  return lock == INVALID_HANDLE_VALUE ? nullptr : lock;
}

void GOSFactoryNT::CloseLockFile(HANDLE lock) {
  if (lock != nullptr) CloseHandle(lock);
}

std::u16string GOSFactoryNT::PrinterKeyPath(const std::u16string& printerName) {
  return std::u16string(kPrintersKey) + printerName + u"\\PrinterDriverData";
}

int GOSFactoryNT::SetPrinterDataDword(GDriverContextBase* context, const std::u16string& valueName, DWORD value) {
  ScopedPrinter printer(*this, context, true);
  if (printer.Get() == nullptr) return 0;
  std::u16string name = valueName;
  return SetPrinterDataW(printer.Get(), name.data(), REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value) ==
                 ERROR_SUCCESS
             ? 1
             : 0;
}

int GOSFactoryNT::SetPrinterDataString(GDriverContextBase* context, const std::u16string& valueName,
                                       const std::u16string& value) {
  ScopedPrinter printer(*this, context, false);
  if (printer.Get() == nullptr) return 0;
  std::u16string name = valueName;
  // The text is stored low byte first and without a terminator, so "Hi" becomes 48 00 69 00.
  // GetPrinterDataString supplies the missing end from its zeroed extra bytes. An empty text is
  // stored with size 0, which reads back as the fallback.
  std::vector<uint8_t> bytes;
  for (char16_t c : value) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return SetPrinterDataW(printer.Get(), name.data(), REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size())) ==
                 ERROR_SUCCESS
             ? 1
             : 0;
}

DWORD GOSFactoryNT::GetPrinterDataDword(GDriverContextBase* context, const std::u16string& valueName,
                                        DWORD fallback) {
  ScopedPrinter printer(*this, context, true);
  return PrinterDword(printer.Get(), valueName, fallback);
}

std::u16string GOSFactoryNT::GetPrinterDataString(GDriverContextBase* context, const std::u16string& valueName,
                                                  const std::u16string& fallback) {
  ScopedPrinter printer(*this, context, false);
  if (printer.Get() == nullptr) return fallback;
  std::u16string name = valueName;
  DWORD type = 0, needed = 0;
  // A call without a buffer normally answers ERROR_MORE_DATA along with the size needed, so that
  // answer is accepted next to success.
  const DWORD probe = GetPrinterDataW(printer.Get(), name.data(), &type, nullptr, 0, &needed);
  if ((probe != ERROR_SUCCESS && probe != ERROR_MORE_DATA) || type != REG_SZ || needed == 0 ||
      needed > kMaxStringBytes) {
    return fallback;
  }
  // Two bytes more than reported, zeroed, so that a value stored without its terminator ends properly.
  std::vector<uint8_t> bytes(needed + 2, 0);
  DWORD got = 0;
  if (GetPrinterDataW(printer.Get(), name.data(), &type, bytes.data(), needed, &got) != ERROR_SUCCESS ||
      type != REG_SZ || got == 0) {
    return fallback;
  }
  return TextOf(bytes, bytes.size());
}

// Writes under a subkey of the printer's registry key, which is made when missing. An empty value
// only makes sure that the key exists: the call answers 1 and a value already there keeps its
// text.
int GOSFactoryNT::SetPrinterKeyString(GDriverContextBase* context, const std::u16string& subKey,
                                      const std::u16string& valueName, const std::u16string& value) {
  if (context == nullptr) return 0;
  ScopedKey key;
  const std::u16string path = std::u16string(kPrintersKey) + context->GetPrinterName() + u"\\" + subKey;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      key.Out(), nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  if (value.empty()) return 1;
  // The size is in bytes and includes the terminator: "abc" is stored as (3 + 1) * 2 = 8 bytes.
  return RegSetValueExW(key.Get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * 2)) == ERROR_SUCCESS
             ? 1
             : 0;
}

std::u16string GOSFactoryNT::GetPrinterKeyString(GDriverContextBase* context, const std::u16string& subKey,
                                                 const std::u16string& valueName, const std::u16string& fallback) {
  if (context == nullptr) return fallback;
  return RootedString(HKEY_LOCAL_MACHINE, std::u16string(kPrintersKey) + context->GetPrinterName() + u"\\" + subKey,
                      valueName, fallback);
}

// Goes straight to the registry by the printer's name, so no printer handle is needed. A value
// that is not there answers 0, as a refused deletion does.
int GOSFactoryNT::DeletePrinterDataValue(GDriverContextBase* context, const std::u16string& valueName) {
  if (context == nullptr) return 0;
  ScopedKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, PrinterKeyPath(context->GetPrinterName()).c_str(), 0, KEY_ALL_ACCESS,
                    key.Out()) != ERROR_SUCCESS) {
    return 0;
  }
  return RegDeleteValueW(key.Get(), valueName.c_str()) == ERROR_SUCCESS ? 1 : 0;
}

std::u16string GOSFactoryNT::GetMachineString(const std::u16string& keyPath, const std::u16string& valueName,
                                              const std::u16string& fallback) {
  return RootedString(HKEY_LOCAL_MACHINE, keyPath, valueName, fallback);
}

DWORD GOSFactoryNT::GetMachineDword(const std::u16string& keyPath, const std::u16string& valueName, DWORD fallback) {
  return RootedDword(HKEY_LOCAL_MACHINE, keyPath, valueName, fallback);
}

// Gives the value a first setting and leaves one that exists alone, whatever its type. The key
// itself must exist already; otherwise the error of the open is answered.
// GPrinterModule::LoadIfRequested uses this to record that a missing request was seen.
LONG GOSFactoryNT::InitMachineDword(const std::u16string& keyPath, const std::u16string& valueName, DWORD value) {
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (opened != ERROR_SUCCESS) return opened;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    RegSetValueExW(key, valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  return RegCloseKey(key);
}

int GOSFactoryNT::MachineKeyExists(const std::u16string& keyPath) { return KeyExists(HKEY_LOCAL_MACHINE, keyPath); }

std::u16string GOSFactoryNT::GetUserString(const std::u16string& keyPath, const std::u16string& valueName,
                                           const std::u16string& fallback) {
  return RootedString(HKEY_CURRENT_USER, keyPath, valueName, fallback);
}

DWORD GOSFactoryNT::GetUserDword(const std::u16string& keyPath, const std::u16string& valueName, DWORD fallback) {
  return RootedDword(HKEY_CURRENT_USER, keyPath, valueName, fallback);
}

int GOSFactoryNT::UserKeyExists(const std::u16string& keyPath) { return KeyExists(HKEY_CURRENT_USER, keyPath); }

// Makes the key when it is missing, unlike InitMachineDword, and replaces an existing value.
int GOSFactoryNT::SetUserDword(const std::u16string& keyPath, const std::u16string& valueName, DWORD value) {
  ScopedKey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      key.Out(), nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  return RegSetValueExW(key.Get(), valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value) == ERROR_SUCCESS
             ? 1
             : 0;
}

// ---- chunked stores ---------------------------------------------------------------------------------------

int GOSFactoryNT::IsRegistryName(const std::u16string& storeName) {
  return storeName.size() > 2 && storeName.compare(0, 3, kRegistryPrefix) == 0 ? 1 : 0;
}

int GOSFactoryNT::OpenRegistryTarget(const std::u16string& storeName, HKEY* key, std::u16string* valueName) {
  if (key == nullptr || valueName == nullptr || IsRegistryName(storeName) == 0) return 0;
  // "???\<root>\<key path>\<value name>"
  const size_t first = storeName.find(u'\\');
  if (first == std::u16string::npos) return 0;
  // After the first backslash, "-2147483647\P\Q\V" splits at its first and last backslash into the
  // root "-2147483647", the key path "P\Q" and the value name "V". When both are the same
  // backslash there is no key path between them, and the name is refused.
  const std::u16string rest = storeName.substr(first + 1);
  const size_t second = rest.find(u'\\');
  const size_t last = rest.rfind(u'\\');
  if (second == std::u16string::npos || last == second) return 0;
  std::string rootText;
  for (char16_t c : rest.substr(0, second)) {
    if (c > 0x7F) return 0;
    rootText += static_cast<char>(c);
  }
  int64_t root = 0;
  // The whole text must be one decimal number: trailing characters, an empty text and a number
  // beyond 64 bits are refused.
  const auto parsed = std::from_chars(rootText.data(), rootText.data() + rootText.size(), root);
  if (parsed.ec != std::errc() || parsed.ptr != rootText.data() + rootText.size()) return 0;
  const std::u16string path = rest.substr(second + 1, last - second - 1);
  const std::u16string value = rest.substr(last + 1);
  // Only the per-user subtree that the stores use.
  if (root != kCurrentUserRoot || !StartsWithNoCase(path, kAllowedTargetPath) ||
      path.size() == kAllowedTargetPath.size() || !HasPlainComponents(path) || value.empty()) {
    return 0;
  }
  HKEY opened = nullptr;
  // The name has passed its checks by now, which matters because this call creates a missing key.
  // Reading or deleting a store comes through here too and so also leaves the key in place.
  if (const LONG refused = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_ALL_ACCESS, nullptr, &opened, nullptr);
      refused != ERROR_SUCCESS) {
    // Registry calls return their error and do not set the last error, so it is set here for
    // callers that look there.
    SetLastError(static_cast<DWORD>(refused));
    return 0;
  }
  *key = opened;
  *valueName = value;
  return 1;
}

// The one place where a store's values are written. A target has either a key or a printer handle
// set, and the key decides the branch. Both branches answer a Win32 error code, which lets the
// store methods treat them alike.
DWORD GOSFactoryNT::WriteStoreValue(const StoreTarget& target, const std::u16string& name, DWORD type,
                                    std::span<const uint8_t> data) {
  if (target.key != nullptr) {
    return static_cast<DWORD>(
        RegSetValueExW(target.key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())));
  }
  std::u16string value = name;
  std::vector<uint8_t> bytes(data.begin(), data.end());
  return SetPrinterDataW(target.printer, value.data(), type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

DWORD GOSFactoryNT::ReadStoreValue(const StoreTarget& target, const std::u16string& name, DWORD* type, uint8_t* data,
                                   DWORD size, DWORD* got) {
  if (target.key != nullptr) {
    *got = size;
    // Here the size goes in and comes out through the same variable, which is why it was loaded
    // first; GetPrinterDataW takes the two apart. Asked without a buffer, this call answers
    // ERROR_SUCCESS and the printer call ERROR_MORE_DATA, so code that probes for a value must
    // accept both.
    return static_cast<DWORD>(RegQueryValueExW(target.key, name.c_str(), nullptr, type, data, got));
  }
  std::u16string value = name;
  return GetPrinterDataW(target.printer, value.data(), type, data, size, got);
}

DWORD GOSFactoryNT::DeleteStoreValue(const StoreTarget& target, const std::u16string& name) {
  if (target.key != nullptr) return static_cast<DWORD>(RegDeleteValueW(target.key, name.c_str()));
  std::u16string value = name;
  return DeletePrinterDataW(target.printer, value.data());
}

// Answers 0 for a missing count as well as for one that does not read, so 0 alone does not prove
// that there is no store; ReadStoreValues looks for chunks before it says so.
DWORD GOSFactoryNT::ReadStoreCount(const StoreTarget& target, const std::u16string& name) {
  if (target.key == nullptr) return PrinterDword(target.printer, name, 0);
  DWORD count = 0, type = 0, got = 0;
  // A value longer than four bytes does not fit and counts as none.
  if (ReadStoreValue(target, name, &type, reinterpret_cast<uint8_t*>(&count), sizeof count, &got) != ERROR_SUCCESS ||
      got != sizeof count) {
    return 0;
  }
  return count;
}

// A store is its chunks and its count, written in one transaction of the registry: a write killed or
// failed anywhere leaves the store as it was, and one that commits leaves it whole.
int GOSFactoryNT::WriteStore(const StoreTarget& target, const std::u16string& name, std::span<const uint8_t> bytes) {
  // A store of exactly the limit is refused too, since the test is at or above it.
  if (bytes.size() >= kMaxStoreBytes) {
    DRV_TRACE("store \"%s\" refused: %zu bytes (limit %u)", WideToNarrow(name).c_str(), bytes.size(), kMaxStoreBytes);
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  if (const LONG refused = RegBeginTransaction(); refused != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(refused));
    return 0;
  }
  if (WriteStoreValues(target, name, bytes) == 0) {
    // The cause is kept across the rollback, which could change the last error before the caller
    // reads it.
    const DWORD cause = GetLastError();
    RegRollbackTransaction();
    SetLastError(cause);
    return 0;
  }
  // Until the commit succeeds nothing is stored, so a failure here is a failure of the whole write
  // even though each value was accepted.
  if (const LONG failed = RegCommitTransaction(); failed != ERROR_SUCCESS) {
    DRV_TRACE("store \"%s\" not written (error %ld)", WideToNarrow(name).c_str(), static_cast<long>(failed));
    SetLastError(static_cast<DWORD>(failed));
    return 0;
  }
  return 1;
}

int GOSFactoryNT::WriteStoreValues(const StoreTarget& target, const std::u16string& name,
                                   std::span<const uint8_t> bytes) {
  // One more than the whole chunks, so that the last chunk is always shorter than a full one,
  // which the readers rely on to find the end. Two and a half chunks of bytes give 3; exactly two
  // also give 3, the third being empty; no bytes give 1 empty chunk.
  const uint32_t count = static_cast<uint32_t>(bytes.size() / kChunkSize) + 1;
  // Read before anything is written, because the new count replaces it and the clean-up below
  // needs to know how far the old store went.
  const DWORD previous = ReadStoreCount(target, name);
  // A store written again as it stands is left alone: every value written is a write of the printer's
  // data to the disk.
  if (previous == count && StoreHolds(target, name, count, bytes)) return 1;
  DWORD refused = ERROR_SUCCESS;  // the error of the value that could not be written
  for (uint32_t i = 0; i < count && refused == ERROR_SUCCESS; ++i) {
    const size_t offset = static_cast<size_t>(i) * kChunkSize;
    // Full chunks come first and the rest goes into the last. When the size is an exact multiple
    // the last offset equals the size and the length is 0.
    const size_t length = std::min<size_t>(kChunkSize, bytes.size() - offset);
    refused = WriteStoreValue(target, ChunkName(name, i), REG_BINARY, bytes.subspan(offset, length));
  }
  if (refused == ERROR_SUCCESS) {
    // Spelled out low byte first, the order of a REG_DWORD: a count of 300 is stored as 2C 01 00
    // 00.
    uint8_t countBytes[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                             static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
    refused = WriteStoreValue(target, name, REG_DWORD, countBytes);
  }
  if (refused != ERROR_SUCCESS) {
    DRV_TRACE("store \"%s\" not written: a value of its %u chunks was refused", WideToNarrow(name).c_str(), count);
    // The caller learns why from the last error (a full or read-only disk).
    SetLastError(refused);
    return 0;
  }
  // Stale chunks of a longer old store; a count beyond the largest store is broken and not walked. Chunks
  // that stood beyond the old count (one that was lost or damaged) go as well.
  const uint32_t stale = previous <= kMaxChunks ? previous : 0;
  // With an old count of 5 and a new one of 2, chunks 2, 3 and 4 are deleted. The results are not
  // looked at, since one of them may be missing already.
  uint32_t i = count;
  for (; i < stale; ++i) DeleteStoreValue(target, ChunkName(name, i));
  // Past one lost chunk too: the chunks after it were the old store's.
  while (i < kMaxChunks) {
    // Two missing names in a row end the walk. Say the new count is 2, the old count was lost, and
    // chunks 2 and 4 stand: 2 goes, 3 is missing but 4 goes, then 5 and 6 are both missing and the
    // loop stops.
    if (DeleteStoreValue(target, ChunkName(name, i)) == ERROR_SUCCESS) {
      ++i;
    } else if (i + 1 < kMaxChunks && DeleteStoreValue(target, ChunkName(name, i + 1)) == ERROR_SUCCESS) {
      i += 2;
    } else {
      break;
    }
  }
  return 1;
}

bool GOSFactoryNT::StoreHolds(const StoreTarget& target, const std::u16string& name, uint32_t count,
                              std::span<const uint8_t> bytes) {
  uint8_t chunk[kChunkSize];
  for (uint32_t i = 0; i < count; ++i) {
    const size_t offset = static_cast<size_t>(i) * kChunkSize;
    const size_t length = std::min<size_t>(kChunkSize, bytes.size() - offset);
    DWORD type = 0, got = 0;
    // Type, length and bytes must all agree. A chunk longer than the buffer makes the read fail,
    // so it counts as different and the store is written afresh.
    if (ReadStoreValue(target, ChunkName(name, i), &type, chunk, kChunkSize, &got) != ERROR_SUCCESS ||
        type != REG_BINARY || got != length || std::memcmp(chunk, bytes.data() + offset, length) != 0) {
      return false;
    }
  }
  return true;
}

int GOSFactoryNT::ReadStore(const StoreTarget& target, const std::u16string& name, uint8_t* buffer, uint32_t capacity,
                            uint32_t* length) {
  // The count and the chunks of one version of the store, whatever other processes write meanwhile.
  const bool held = RegBeginTransaction(REG_TRANSACTION_READ) == ERROR_SUCCESS;
  const int read = ReadStoreValues(target, name, buffer, capacity, length);
  // Nothing was written, so a rollback is enough to end the read transaction. When it could not be
  // started the read still goes ahead, only without that hold.
  if (held) RegRollbackTransaction();
  return read;
}

// Counts the chunks that stand without a gap from chunk 0. Each is probed without a buffer, so
// ERROR_MORE_DATA means present just as ERROR_SUCCESS does.
uint32_t GOSFactoryNT::CountChunks(const StoreTarget& target, const std::u16string& name) {
  uint32_t chunks = 0;
  for (; chunks < kMaxChunks; ++chunks) {
    DWORD type = 0, got = 0;
    const DWORD found = ReadStoreValue(target, ChunkName(name, chunks), &type, nullptr, 0, &got);
    if (found != ERROR_SUCCESS && found != ERROR_MORE_DATA) break;
  }
  return chunks;
}

int GOSFactoryNT::ReadStoreValues(const StoreTarget& target, const std::u16string& name, uint8_t* buffer,
                                  uint32_t capacity, uint32_t* length) {
  const DWORD count = ReadStoreCount(target, name);
  if (count == 0 || count > kMaxChunks) {
    // Chunks that stand without a count that holds (its value lost to damage, or beyond the largest store)
    // are a store that is there and does not read: never taken for a store that was never made, which a
    // write would make over them.
    const uint32_t chunks = CountChunks(target, name);
    if (count > kMaxChunks) {
      DRV_TRACE("store \"%s\" refused: a count of %lu chunks (limit %u)", WideToNarrow(name).c_str(),
                static_cast<unsigned long>(count), kMaxChunks);
    } else if (chunks != 0) {
      DRV_TRACE("store \"%s\" refused: its %u chunks stand without their count", WideToNarrow(name).c_str(), chunks);
    }
    if (chunks == 0) return 0;  // no store
    // A size query says that a store is there and gives room for its chunks, while the read itself
    // fails. A caller that asks first thus meets an unreadable store and not an absent one.
    if (buffer == nullptr || capacity == 0) {
      if (length != nullptr) *length = chunks * kChunkSize;
      return 1;
    }
    return 0;
  }
  // An upper bound, as the last chunk is short: a count of 3 asks for three full chunks of room. A
  // query without a buffer answers this bound with 1, a buffer that is too small gets it with 0,
  // and a finished read replaces it with the true length.
  const uint32_t needed = count * kChunkSize;
  if (buffer == nullptr || capacity == 0) {
    if (length != nullptr) *length = needed;
    return 1;
  }
  if (capacity < needed) {
    if (length != nullptr) *length = needed;
    return 0;
  }
  uint32_t total = 0;
  DWORD last = 0;
  for (uint32_t i = 0; i < count; ++i) {
    DWORD type = 0, got = 0;
    // Each chunk is placed right after the bytes already read and may use only the room that is
    // left, so the total cannot pass the capacity. On failure the buffer may hold earlier chunks,
    // but the length is not set.
    if (ReadStoreValue(target, ChunkName(name, i), &type, buffer + total, capacity - total, &got) != ERROR_SUCCESS ||
        type != REG_BINARY || got > capacity - total) {
      DRV_TRACE("store \"%s\" refused: chunk %u of %lu is missing or damaged", WideToNarrow(name).c_str(), i,
                static_cast<unsigned long>(count));
      return 0;
    }
    total += got;
    last = got;
  }
  // A store's last chunk holds the rest of its bytes, fewer than a chunk's: a whole one says that its count
  // is fewer than its chunks (damaged), and the bytes up to it are not the store.
  if (last >= kChunkSize) {
    DRV_TRACE("store \"%s\" refused: its count of %lu is fewer than its chunks", WideToNarrow(name).c_str(),
              static_cast<unsigned long>(count));
    return 0;
  }
  if (length != nullptr) *length = total;
  return 1;
}

// A registry name leads to a value under the user's key and does not use the context; other names
// are stored in the data of the context's printer. The key or the printer stays open until the
// store call has returned, as the target only borrows it.
int GOSFactoryNT::WriteChunkedBlob(GDriverContextBase* context, const std::u16string& storeName,
                                   std::span<const uint8_t> bytes) {
  if (IsRegistryName(storeName) != 0) {
    ScopedKey key;
    std::u16string value;
    if (OpenRegistryTarget(storeName, key.Out(), &value) == 0) return 0;
    return WriteStore(StoreTarget{nullptr, key.Get()}, value, bytes);
  }
  ScopedPrinter printer(*this, context, true);
  if (printer.Get() == nullptr) return 0;
  return WriteStore(StoreTarget{printer.Get(), nullptr}, storeName, bytes);
}

int GOSFactoryNT::ReadChunkedBlob(GDriverContextBase* context, const std::u16string& storeName, uint8_t* buffer,
                                  uint32_t capacity, uint32_t* length) {
  if (IsRegistryName(storeName) != 0) {
    ScopedKey key;
    std::u16string value;
    if (OpenRegistryTarget(storeName, key.Out(), &value) == 0) return 0;
    return ReadStore(StoreTarget{nullptr, key.Get()}, value, buffer, capacity, length);
  }
  ScopedPrinter printer(*this, context, true);
  if (printer.Get() == nullptr) return 0;
  return ReadStore(StoreTarget{printer.Get(), nullptr}, storeName, buffer, capacity, length);
}

// Deletes the count and the chunks in one transaction, so a failure part way leaves the store
// standing. Deleting a store that is not there succeeds.
int GOSFactoryNT::DeleteStore(const StoreTarget& target, const std::u16string& name) {
  if (const LONG refused = RegBeginTransaction(); refused != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(refused));
    return 0;
  }
  const DWORD count = ReadStoreCount(target, name);
  // A count beyond the limit is taken as 0, and the chunks are then found by walking alone.
  const uint32_t counted = count <= kMaxChunks ? count : 0;
  // Its count, the chunks it counts, and chunks that stand beyond them (past one lost chunk too).
  DWORD failed = DeleteStoreValue(target, name);
  if (failed == ERROR_FILE_NOT_FOUND) failed = ERROR_SUCCESS;
  for (uint32_t i = 0; i < kMaxChunks && failed == ERROR_SUCCESS; ++i) {
    const DWORD deleted = DeleteStoreValue(target, ChunkName(name, i));
    // Within the count a missing chunk is passed over, however many are gone. Beyond it, a missing
    // chunk ends the loop unless the next one stands: with a count of 2 and chunks 0, 1 and 3,
    // chunk 2 is missing, 3 is found and deleted, and the loop stops at 4.
    if (deleted == ERROR_SUCCESS || (deleted == ERROR_FILE_NOT_FOUND && i < counted)) continue;
    if (deleted != ERROR_FILE_NOT_FOUND) {
      failed = deleted;
      break;
    }
    DWORD type = 0, got = 0;
    if (i + 1 >= kMaxChunks ||
        ReadStoreValue(target, ChunkName(name, i + 1), &type, nullptr, 0, &got) == ERROR_FILE_NOT_FOUND) {
      break;
    }
  }
  if (failed != ERROR_SUCCESS) {
    RegRollbackTransaction();
    SetLastError(failed);
    return 0;
  }
  if (const LONG refused = RegCommitTransaction(); refused != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(refused));
    return 0;
  }
  return 1;
}

int GOSFactoryNT::DeleteChunkedBlob(GDriverContextBase* context, const std::u16string& storeName) {
  if (IsRegistryName(storeName) != 0) {
    ScopedKey key;
    std::u16string value;
    if (OpenRegistryTarget(storeName, key.Out(), &value) == 0) return 0;
    return DeleteStore(StoreTarget{nullptr, key.Get()}, value);
  }
  ScopedPrinter printer(*this, context, true);
  if (printer.Get() == nullptr) return 0;
  return DeleteStore(StoreTarget{printer.Get(), nullptr}, storeName);
}

// Collects what can still be read of a store that ReadStoreValues refuses. It answers true only
// when something is damaged and there is something to report, and the caller's result is left
// untouched otherwise.
bool GOSFactoryNT::ReadDamagedValues(const StoreTarget& target, const std::u16string& name, StoreSalvage* read) {
  StoreSalvage found;
  const DWORD count = ReadStoreCount(target, name);
  const uint32_t counted = count <= kMaxChunks ? count : 0;
  const auto stands = [&](uint32_t i) {
    DWORD type = 0, got = 0;
    // A damaged value (a read answers ERROR_FILE_CORRUPT) stands as well as one that reads.
    const DWORD probe = ReadStoreValue(target, ChunkName(name, i), &type, nullptr, 0, &got);
    return probe == ERROR_SUCCESS || probe == ERROR_MORE_DATA || probe == ERROR_FILE_CORRUPT;
  };
  uint8_t chunk[kChunkSize];
  uint32_t chunks = 0;  // chunk names walked, read or not
  bool ended = false;   // a store's last chunk (a short one) was read
  // Stops after the first short chunk, since WriteStoreValues makes only the last one shorter than
  // a full chunk.
  for (; chunks < kMaxChunks && !ended; ++chunks) {
    DWORD type = 0, got = 0;
    const DWORD status = ReadStoreValue(target, ChunkName(name, chunks), &type, chunk, kChunkSize, &got);
    if (status == ERROR_SUCCESS && type == REG_BINARY && got <= kChunkSize) {
      // Bytes after a lost chunk follow directly on those before it, with no gap; chunksLost tells
      // the caller that some are missing.
      found.bytes.insert(found.bytes.end(), chunk, chunk + got);
      ended = got < kChunkSize;
      continue;
    }
    // A read that failed for another cause (the disk, the registry's lock) is no damage: nothing is
    // salvaged from it.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_CORRUPT && status != ERROR_MORE_DATA &&
        status != ERROR_FILE_NOT_FOUND) {
      return false;
    }
    // A chunk that is there and does not read is lost; a missing one is lost only where the store goes on
    // after it (its count says so, or the next chunk stands).
    const bool there = status != ERROR_FILE_NOT_FOUND;
    // With a count of 4 and chunk 2 missing, 2 is below 4 and counts as lost, and the walk goes on
    // to chunk 3. With the count gone as well, chunk 2 counts as lost only because chunk 3 stands.
    if (!there && chunks >= counted && !stands(chunks + 1)) break;
    ++found.chunksLost;
  }
  // Nothing is worth reporting when no chunk was found, or when the store is one empty chunk.
  if (chunks == 0 || (found.bytes.empty() && found.chunksLost == 0)) return false;
  // The walk shows how many chunks the store really has. A count of 2 with a short chunk at index
  // 2 walks 3 names, so the count is wrong; a missing count, taken as 0, differs in the same way.
  found.countLost = counted != chunks;
  if (!found.countLost && found.chunksLost == 0) return false;  // the store reads whole by its count
  *read = std::move(found);
  return true;
}

bool GOSFactoryNT::ReadDamagedStore(GDriverContextBase* context, const std::u16string& storeName, StoreSalvage* read) {
  const auto salvage = [&](const StoreTarget& target, const std::u16string& name) {
    // Holds one version of the store during the walk, as ReadStore does, so that a write by
    // another process is not mistaken for damage.
    const bool held = RegBeginTransaction(REG_TRANSACTION_READ) == ERROR_SUCCESS;
    const bool found = ReadDamagedValues(target, name, read);
    if (held) RegRollbackTransaction();
    return found;
  };
  if (IsRegistryName(storeName) != 0) {
    ScopedKey key;
    std::u16string value;
    if (OpenRegistryTarget(storeName, key.Out(), &value) == 0) return false;
    return salvage(StoreTarget{nullptr, key.Get()}, value);
  }
  ScopedPrinter printer(*this, context, true);
  if (printer.Get() == nullptr) return false;
  return salvage(StoreTarget{printer.Get(), nullptr}, storeName);
}

// Lets a caller put several steps into one transaction, to be ended by CommitStoreTransaction or
// AbortStoreTransaction. On 0 none was started, and the last error says why.
int GOSFactoryNT::BeginStoreTransaction() {
  const LONG refused = RegBeginTransaction();
  if (refused == ERROR_SUCCESS) return 1;
  SetLastError(static_cast<DWORD>(refused));
  return 0;
}

int GOSFactoryNT::CommitStoreTransaction() {
  const LONG failed = RegCommitTransaction();
  if (failed == ERROR_SUCCESS) return 1;
  SetLastError(static_cast<DWORD>(failed));
  return 0;
}

void GOSFactoryNT::AbortStoreTransaction() { RegRollbackTransaction(); }
