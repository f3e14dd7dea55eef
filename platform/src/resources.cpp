// Strings and version information of data-only modules (resource files). Every read is bounded by the
// file's size: a damaged file answers "not found", never a read past its end.
#include "winplat/resources.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "resmodule.h"
#include "resparse.h"
#include "winplat/window.h"
#include "winplat/errors.h"
#include "winplat/files.h"
#include "winplat/winnls.h"

namespace {

namespace rf = winplat::resfile;

// The bytes are taken in little-endian order whatever the machine's own. The span's index operator
// checks nothing, so the caller must have made sure that at + 1 lies inside it.
uint16_t Read16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
// Each byte is widened before its shift: a top byte of 0x80 or more, shifted by 24 as a plain int,
// would run into the sign bit.
uint32_t Read32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

using Resource = winplat::detail::ModuleResource;

// The data in the answer is a view into the file's bytes, so the caller must keep those bytes
// alive while it uses the result.
std::optional<Resource> FindResource(std::span<const uint8_t> file, uint16_t type, uint16_t id) {
  return winplat::detail::FindInFile(file, type, id);
}

// The whole file, when it is a resource file of a readable size.
std::optional<std::vector<uint8_t>> ReadResourceFile(LPCWSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  const std::string path = winplat::NativePath(fileName);
  // Opened at its end, so that tellg gives the size before anything is read.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (path.empty() || !file) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {};
  }
  const std::streamoff size = file.tellg();
  // The size is bounded before the buffer is allocated from it. A failed tellg answers -1, which
  // falls under the lower bound and is refused here too.
  if (size < static_cast<std::streamoff>(rf::kHeaderSize) || size > static_cast<std::streamoff>(rf::kMaxFileSize)) {
    SetLastError(ERROR_BAD_FORMAT);
    return {};
  }
  // The magic first: any other file (an application's executable, asked for its version) is refused
  // without being read whole.
  uint8_t magic[sizeof rf::kMagic] = {};
  file.seekg(0);
  file.read(reinterpret_cast<char*>(magic), sizeof magic);
  if (file.gcount() != static_cast<std::streamsize>(sizeof magic) ||
      std::memcmp(magic, rf::kMagic, sizeof rf::kMagic) != 0) {
    SetLastError(ERROR_BAD_FORMAT);
    return {};
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes.data()), size);
  // A file that gave fewer bytes than its measured size, such as one cut short meanwhile, is
  // refused rather than returned with a tail of zeros.
  if (file.gcount() != size) {
    SetLastError(ERROR_BAD_FORMAT);
    return {};
  }
  return bytes;
}

// The version block of a file: the resource's bytes when it is a sound block (its size field equal to
// the resource size).
std::optional<std::vector<uint8_t>> VersionBlock(LPCWSTR fileName) {
  auto file = ReadResourceFile(fileName);
  if (!file) return {};
  auto resource = FindResource(*file, rf::kTypeVersion, 1);
  // The length test stands first because the magic and the size field at offset 4 are read from
  // those 8 bytes.
  if (!resource || resource->data.size() < 8 ||
      std::memcmp(resource->data.data(), rf::kVersionMagic, sizeof rf::kVersionMagic) != 0 ||
      Read32(resource->data, 4) != resource->data.size()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return {};
  }
  // Copied out, because the resource's data points into the local file buffer, which ends with
  // this function.
  return std::vector<uint8_t>(resource->data.begin(), resource->data.end());
}

// Folds only the letters a to z, by subtracting 32 (98 for b becomes 66 for B). Other characters
// must match exactly, so the result does not depend on a locale.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Answers the number of characters without the terminator; 0 means failure or, with a buffer of
// one character, that only the terminator fitted.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
  if (buffer == nullptr || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Emptied before the search, so that a failed lookup leaves an empty string. With size 0 the
  // buffer is a place for a pointer and is left alone until there is one to store.
  if (size > 0) buffer[0] = 0;
  auto bytes = winplat::detail::DataModuleBytes(instance);
  std::optional<Resource> text;
  if (bytes == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  // The range test must come before the cast, which would turn id 0x10001 into 1 and find another
  // string. A text with less than one whole character counts as not found.
  if (id > 0xFFFF || !(text = FindResource(*bytes, rf::kTypeString, static_cast<uint16_t>(id))) ||
      text->data.size() < 2) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // An odd last byte is dropped: 5 bytes of data give 2 characters.
  const size_t length = text->data.size() / 2;
  if (size == 0) {
    // The text stays in the module, which keeps it while it is loaded.
    *reinterpret_cast<const uint8_t**>(buffer) = text->data.data();
    // The characters are handed out in place with no terminator added, so the caller must go by
    // this length.
    return static_cast<int>(length);
  }
  // Leaves room for the terminator: with size 4 and a text of 10 characters, 3 are copied and
  // buffer[3] gets the zero. Size 0 has returned above, so the subtraction cannot wrap.
  const size_t copied = std::min(length, static_cast<size_t>(size) - 1);
  for (size_t i = 0; i < copied; ++i) buffer[i] = static_cast<char16_t>(Read16(text->data, 2 * i));
  buffer[copied] = 0;
  return static_cast<int>(copied);
}

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
  if (handle != nullptr) *handle = 0;
  auto block = VersionBlock(fileName);
  // A sound block has at least 8 bytes, so 0 can only mean failure, with the last error set by
  // VersionBlock or the reading under it.
  return block ? static_cast<DWORD>(block->size()) : 0;
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD length, LPVOID data) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The file is read again here, not kept from the size query. The length is therefore compared
  // with the block as it is now, which may have changed since the caller asked.
  auto block = VersionBlock(fileName);
  if (!block) return FALSE;
  if (length < block->size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block->data(), block->size());
  return TRUE;
}

// Walks the block in order: 8 bytes of magic and size, the fixed information, a counted list of
// 4-byte translations, then a counted list of strings. Results point into the caller's block, so
// they last only as long as it does.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* start = static_cast<const uint8_t*>(block);
  if (std::memcmp(start, rf::kVersionMagic, sizeof rf::kVersionMagic) != 0) return FALSE;
  // There is no length parameter: the block's own size field bounds every later read. The caller's
  // memory must hold that many bytes, as a buffer filled by GetFileVersionInfoW does.
  const uint32_t total = Read32(std::span(start, 8), 4);
  const std::span<const uint8_t> bytes(start, total);
  constexpr size_t kFixed = 8;
  constexpr size_t kTranslations = kFixed + rf::kFixedInfoSize;
  if (total < kTranslations + 4) return FALSE;
  const std::u16string_view query(subBlock);
  if (query == u"\\" || query.empty()) {
    *buffer = const_cast<uint8_t*>(start + kFixed);
    *length = rf::kFixedInfoSize;
    return TRUE;
  }
  const uint32_t translations = Read32(bytes, kTranslations);
  // Dividing the room left avoids multiplying an unchecked count. With 10 bytes after the count
  // field, at most 2 translations are accepted.
  if (translations > (total - kTranslations - 4) / 4) return FALSE;
  if (EqualNoCase(query, u"\\VarFileInfo\\Translation")) {
    *buffer = const_cast<uint8_t*>(start + kTranslations + 4);
    *length = translations * 4;
    return TRUE;
  }
  constexpr std::u16string_view kStrings = u"\\StringFileInfo\\";
  if (query.size() <= kStrings.size() || !EqualNoCase(query.substr(0, kStrings.size()), kStrings)) return FALSE;
  // The key keeps the language part and the name together: "\StringFileInfo\040904B0\ProductName"
  // leaves "040904B0\ProductName", which must equal a stored key as a whole.
  const std::u16string_view key = query.substr(kStrings.size());
  size_t at = kTranslations + 4 + size_t{translations} * 4;
  if (at + 4 > total) return FALSE;
  const uint32_t values = Read32(bytes, at);
  at += 4;
  for (uint32_t i = 0; i < values; ++i) {
    if (at + 4 > total) return FALSE;
    const size_t keyChars = Read16(bytes, at), valueChars = Read16(bytes, at + 2);
    at += 4;
    // Both counts are in characters and the value's includes its terminator, hence at least 1. A
    // key of 3 and a value of 5 need 16 bytes after the counts.
    if (valueChars == 0 || (keyChars + valueChars) * 2 > total - at) return FALSE;
    std::u16string name(keyChars, u'\0');
    for (size_t c = 0; c < keyChars; ++c) name[c] = static_cast<char16_t>(Read16(bytes, at + 2 * c));
    const size_t valueAt = at + keyChars * 2;
    // Moved past the whole record before the comparison, so that a key that does not match leaves
    // the position at the next record.
    at = valueAt + valueChars * 2;
    if (Read16(bytes, at - 2) != 0) return FALSE;  // a value without its terminator
    // The first match wins. Its length is given in characters with the terminator, while the two
    // queries above answer lengths in bytes.
    if (EqualNoCase(name, key)) {
      *buffer = const_cast<uint8_t*>(start + valueAt);
      *length = static_cast<UINT>(valueChars);
      return TRUE;
    }
  }
  return FALSE;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  auto bytes = winplat::detail::DataModuleBytes(module);
  if (bytes == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // Only numeric types and names are supported, passed as small integers in the pointer. A text
  // name is refused before the cast to 16 bits could cut its address down to some id.
  if (type == nullptr || !IS_INTRESOURCE(type)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  std::optional<Resource> found;
  if (name == nullptr || !IS_INTRESOURCE(name) ||
      !(found = FindResource(*bytes, static_cast<uint16_t>(reinterpret_cast<ULONG_PTR>(type)),
                             static_cast<uint16_t>(reinterpret_cast<ULONG_PTR>(name))))) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The handle is the address of the entry in the module's bytes, not of its data; EntryOf turns
  // it back into an offset. It is good only while the module keeps those bytes.
  return reinterpret_cast<HRSRC>(const_cast<uint8_t*>(bytes->data() + found->entry));
}

namespace {

// The entry a resource handle of the module names: its type and its data; none for a handle that is not
// an entry of the module.
std::optional<std::pair<uint16_t, std::span<const uint8_t>>> EntryOf(HMODULE module, HRSRC resource) {
  auto bytes = winplat::detail::DataModuleBytes(module);
  if (bytes == nullptr || resource == nullptr) return {};
  const std::span<const uint8_t> file(*bytes);
  const auto at = reinterpret_cast<const uint8_t*>(resource);
  // The address must lie in this module's bytes before an offset is made from it; a handle of
  // another module stops here.
  if (at < file.data() || at >= file.data() + file.size()) return {};
  const size_t offset = static_cast<size_t>(at - file.data());
  const uint32_t count = Read32(file, 4);
  // The remainder test refuses an address in the middle of an entry, and the quotient test one
  // past the table's count.
  if (offset < rf::kHeaderSize || (offset - rf::kHeaderSize) % rf::kEntrySize != 0 ||
      (offset - rf::kHeaderSize) / rf::kEntrySize >= count || offset + rf::kEntrySize > file.size())
    return {};
  const uint32_t dataAt = Read32(file, offset + 8), size = Read32(file, offset + 12);
  // Subtracting avoids a 32-bit sum that wraps: in a file of 100 bytes, offset 90 and size
  // 0xFFFFFFF0 would add up to 74 and pass, but only 10 bytes are left.
  if (dataAt > file.size() || size > file.size() - dataAt) return {};
  return std::pair{Read16(file, offset), file.subspan(dataAt, size)};
}

}  // namespace

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  const auto entry = EntryOf(module, resource);
  if (!entry) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // Structured types are checked here, so a damaged dialog, bitmap or cursor gives no pointer,
  // though FindResourceW and SizeofResource still accept its entry.
  if (!winplat::detail::CheckResource(entry->first, entry->second)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Points straight into the module's bytes: nothing is allocated, which is why LockResource
  // returns its argument and FreeResource has nothing to release.
  return const_cast<uint8_t*>(entry->second.data());
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  const auto entry = EntryOf(module, resource);
  if (!entry) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  // An empty resource also answers 0, but without setting an error.
  return static_cast<DWORD>(entry->second.size());
}

// FALSE is this function's answer for success in the Windows API.
BOOL FreeResource(HGLOBAL) { return FALSE; }
