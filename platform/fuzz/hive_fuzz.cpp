// hive_fuzz: a hive file may hold anything (a crash of another tool, a hand edit). Loading it must
// never crash, and a hive that loads must write back to a file that loads to the same tree.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzztemp.h"
#include "winplat/control.h"
#include "winplat/registry.h"

namespace {

std::string& RootFolder() {
  static std::string root;
  return root;
}

void RemoveRoot() {
  std::error_code ignored;
  if (!RootFolder().empty()) std::filesystem::remove_all(RootFolder(), ignored);
}

// The platform's root: a temporary folder of this run, removed when the process ends.
std::string Root() {
  if (RootFolder().empty()) {
    std::string base = fuzztemp::Base() + "/hive-fuzz-XXXXXX";
    if (!mkdtemp(base.data())) abort();
    RootFolder() = base;
    std::atexit(RemoveRoot);
    winplat::control::SetRoot(base);
  }
  return RootFolder();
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
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got) != ERROR_SUCCESS ||
        got != size)
      abort();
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Root();
  const std::string file = winplat::control::HiveFile(HKEY_CURRENT_USER);
  // Copies of damaged hives set aside by the last run.
  for (int n = 1; std::remove((file + ".damaged." + std::to_string(n)).c_str()) == 0; ++n) {
  }
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  winplat::control::Reset();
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
  if (before.find(u"v:fuzz-marker=") == std::u16string::npos && before != after) abort();
  return 0;
}
