// A process of its own that changes both hives of a durable root in one registry transaction, for the
// tests that stop it on its way (a tracer kills it, or fails one of its calls, at a chosen system call),
// or that reads them, or changes the user's hive alone, where the test has put the root.
//   hivecommit <root> <generation>
// sets "First" and "Second" to the generation under HKLM\SOFTWARE\Commit and HKCU\Software\Commit, and
// prints what the commit answered; exit code 0 when it succeeded.
//   hivecommit <root> <generation> user
// sets HKCU\Software\Commit "First" alone to the generation and prints "set <answer>".
//   hivecommit <root> read
// prints the four values on one line ("<HKLM First> <HKLM Second> <HKCU First> <HKCU Second> ", -1 for
// a value that cannot be read).
// Each notice the platform has for the user (control::TakeNotices) follows as a line "notice: <text>".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/registry.h"

namespace {

// Prints the platform's notices, and answers the exit code.
int Told(int code) {
  for (const std::string& notice : winplat::control::TakeNotices()) std::printf("notice: %s\n", notice.c_str());
  return code;
}

const struct {
  HKEY root;
  const char16_t* key;
} kPlaces[] = {{HKEY_LOCAL_MACHINE, u"SOFTWARE\\Commit"}, {HKEY_CURRENT_USER, u"Software\\Commit"}};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "user") != 0)) {
    std::fprintf(stderr, "usage: hivecommit <root> <generation> [user] | hivecommit <root> read\n");
    return 2;
  }
  winplat::control::SetRoot(argv[1], winplat::control::StateKeeping::Durable);
  if (std::strcmp(argv[2], "read") == 0) {
    for (const auto& place : kPlaces) {
      HKEY key = nullptr;
      const bool open = RegOpenKeyExW(place.root, place.key, 0, KEY_READ, &key) == ERROR_SUCCESS;
      for (const char16_t* name : {u"First", u"Second"}) {
        DWORD value = 0, size = sizeof value;
        const bool read = open && RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                                                   &size) == ERROR_SUCCESS;
        std::printf("%lld ", read ? static_cast<long long>(value) : -1LL);
      }
      if (open) RegCloseKey(key);
    }
    std::printf("\n");
    return Told(0);
  }
  const DWORD generation = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
  if (argc == 4) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, kPlaces[1].key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr);
    if (result == ERROR_SUCCESS) {
      result = RegSetValueExW(key, u"First", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&generation),
                              sizeof generation);
      RegCloseKey(key);
    }
    std::printf("set %ld\n", static_cast<long>(result));
    return Told(result == ERROR_SUCCESS ? 0 : 1);
  }
  LONG result = RegBeginTransaction();
  if (result != ERROR_SUCCESS) {
    std::printf("begin %ld\n", static_cast<long>(result));
    return Told(1);
  }
  for (const auto& place : kPlaces) {
    for (const char16_t* name : {u"First", u"Second"}) {
      if (!winplat::control::SetRegistryDword(place.root, place.key, name, generation)) {
        RegRollbackTransaction();
        std::printf("set failed\n");
        return Told(1);
      }
    }
  }
  result = RegCommitTransaction();
  std::printf("commit %ld\n", static_cast<long>(result));
  return Told(result == ERROR_SUCCESS ? 0 : 1);
}
