// hive_fuzz: a hive file may hold anything (a crash of another tool, a hand edit). Loading it must
// never crash, and a hive that loads must write back to a file that loads to the same tree.
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "fuzztemp.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/registry.h"

namespace {

// The platform's root: a temporary folder of this run, removed when the process ends, whose hives are kept
// in memory (a hive file is an input's bytes, never written to disk and flushed).
void Root() {
  static const bool made = [] {
    winplat::control::SetRoot(fuzztemp::MakeFolder("hive-fuzz"), winplat::control::StateKeeping::Memory);
    return true;
  }();
  (void)made;
}

// Every key and value below a key, in enumeration order, as text.
void Walk(HKEY key, std::u16string& out, int depth) {
  if (depth > 64) return;
  for (DWORD i = 0;; ++i) {
    WCHAR name[16384];
    DWORD length = 16384, type = 0, size = 0;
    if (RegEnumValueW(key, i, name, &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::u16string data(size / 2 + 1, u'\0');
    DWORD got = size;
    const LONG read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
    // A damaged value is there by its name alone.
    if (read == static_cast<LONG>(ERROR_FILE_CORRUPT)) {
      out += u"d:" + std::u16string(name, length) + u"\n";
      continue;
    }
    if (read != ERROR_SUCCESS || got != size) abort();
    out += u"v:" + std::u16string(name, length) + u"=" + std::u16string(1, char16_t(type)) +
           std::u16string(reinterpret_cast<const char16_t*>(data.data()), size / 2) + (size % 2 ? u"+" : u"") + u"\n";
  }
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out += u"k:" + std::u16string(name, length) + u"\n";
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) abort();
    Walk(sub, out, depth + 1);
    RegCloseKey(sub);
  }
}

// The seed: a hive the registry wrote itself, with keys nested a few levels, names that need quoting and
// a value of each type.
void WriteSeed() {
  if (fuzztemp::SeedFolder().empty()) return;
  Root();
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Seed \"quoted\"\\Nested\\Deeper", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  const char16_t text[] = u"text, with = and \"quotes\"";
  const char16_t multi[] = u"one\0two\0";
  const DWORD dword = 0x12345678;
  const uint64_t qword = 0x0123456789ABCDEFull;
  const BYTE blob[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  RegSetValueExW(key, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  RegSetValueExW(key, u"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  RegSetValueExW(key, u"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi);
  RegSetValueExW(key, u"Dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof dword);
  RegSetValueExW(key, u"Qword", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&qword), sizeof qword);
  RegSetValueExW(key, u"Blob \\ name", 0, REG_BINARY, blob, sizeof blob);
  RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  RegCloseKey(key);
  HKEY other = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &other, nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(other, u"sDecimal", 0, REG_SZ, reinterpret_cast<const BYTE*>(u","), 4);
    RegCloseKey(other);
  }
  std::string bytes;
  if (winplat::control::ReadStateFile(winplat::control::HiveFile(HKEY_CURRENT_USER), bytes)) {
    fuzztemp::WriteSeed("hive", bytes.data(), bytes.size());
  }
  winplat::control::WriteStateFile(winplat::control::HiveFile(HKEY_CURRENT_USER), std::string());
  winplat::control::Reset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeed();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Root();
  const std::string file = winplat::control::HiveFile(HKEY_CURRENT_USER);
  if (!winplat::control::WriteStateFile(file, std::string(reinterpret_cast<const char*>(data), size))) abort();
  winplat::control::Reset();
  // The notice of a damaged hive is the host's to tell; here it is only taken, so that none pile up.
  struct TakeNotices {
    ~TakeNotices() { (void)winplat::control::TakeNotices(); }
  } takeNotices;
  std::u16string before;
  Walk(HKEY_CURRENT_USER, before, 0);
  // Rewrite the hive through a change and back, then compare what a fresh load sees.
  const DWORD one = 1;
  if (RegSetValueExW(HKEY_CURRENT_USER, u"fuzz-marker", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4) !=
      ERROR_SUCCESS)
    return 0;
  RegDeleteValueW(HKEY_CURRENT_USER, u"fuzz-marker");
  winplat::control::Reset();
  std::u16string after;
  Walk(HKEY_CURRENT_USER, after, 0);
  if (before.find(u"v:fuzz-marker=") == std::u16string::npos && before.find(u"d:fuzz-marker\n") == std::u16string::npos &&
      before != after)
    abort();
  return 0;
}
