// A process of its own that changes both hives of a durable root in one registry transaction, for the
// tests that stop it on its way (a tracer kills it, or fails one of its calls, at a chosen system call).
//   hivecommit <root> <generation>
// sets "First" and "Second" to the generation under HKLM\SOFTWARE\Commit and HKCU\Software\Commit, and
// prints what the commit answered; exit code 0 when it succeeded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/registry.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hivecommit <root> <generation>\n");
    return 2;
  }
  winplat::control::SetRoot(argv[1], winplat::control::StateKeeping::Durable);
  const DWORD generation = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
  LONG result = RegBeginTransaction();
  if (result != ERROR_SUCCESS) {
    std::printf("begin %ld\n", static_cast<long>(result));
    return 1;
  }
  const struct {
    HKEY root;
    const char16_t* key;
  } places[] = {{HKEY_LOCAL_MACHINE, u"SOFTWARE\\Commit"}, {HKEY_CURRENT_USER, u"Software\\Commit"}};
  for (const auto& place : places) {
    for (const char16_t* name : {u"First", u"Second"}) {
      if (!winplat::control::SetRegistryDword(place.root, place.key, name, generation)) {
        RegRollbackTransaction();
        std::printf("set failed\n");
        return 1;
      }
    }
  }
  result = RegCommitTransaction();
  std::printf("commit %ld\n", static_cast<long>(result));
  return result == ERROR_SUCCESS ? 0 : 1;
}
