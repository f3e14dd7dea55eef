// The program of the process-end tests: loads the process-end test library (beside it), lets it hold
// itself, gives its own load back and ends the process. argv[1] says how:
//   thread-end   the library's load goes when the main thread ends; main returns
//   time         the library's load goes 100 ms later; main returns
//   exit-thread  as time, but a thread made by CreateThread calls exit() while the main thread waits
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "winplat/errors.h"
#include "winplat/modules.h"
#include "winplat/sync.h"

namespace {

constexpr DWORD kHoldTime = 100;

DWORD ExitHere(LPVOID) { std::exit(0); }

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  const bool byThreadEnd = std::strcmp(mode, "thread-end") == 0;
  const bool onThread = std::strcmp(mode, "exit-thread") == 0;
  if (!byThreadEnd && !onThread && std::strcmp(mode, "time") != 0) {
    std::fprintf(stderr, "usage: exitrun thread-end|time|exit-thread\n");
    return 2;
  }
  HMODULE library = LoadLibraryW(u"libwinplat_exitlib.so");
  if (library == nullptr) {
    std::fprintf(stderr, "exitrun: the library does not load (%u)\n", static_cast<unsigned>(GetLastError()));
    return 1;
  }
  auto hold = reinterpret_cast<BOOL (*)(DWORD)>(GetProcAddress(library, "ExitLibHoldItself"));
  if (hold == nullptr || !hold(byThreadEnd ? 0 : kHoldTime)) {
    std::fprintf(stderr, "exitrun: the library does not hold itself\n");
    return 1;
  }
  FreeLibrary(library);
  std::fflush(stdout);
  if (onThread) {
    HANDLE thread = CreateThread(nullptr, 0, &ExitHere, nullptr, 0, nullptr);
    if (thread == nullptr) return 1;
    WaitForSingleObject(thread, INFINITE);
    return 1;  // not reached: the thread ends the process
  }
  return 0;
}
