// A library for the process-end tests. Like a library's keep-alive it holds a load of its own, which a
// thread of its own gives back with FreeLibraryAndExitThread: once the thread that asked has ended, or
// after a time. The same call makes an object whose exit handler stays a while in the library's code
// (made after the attach, so that exit() runs it early) and then says "goodbye".
#include <unistd.h>

#include <chrono>
#include <thread>

#include "winplat/modules.h"
#include "winplat/sync.h"

namespace {

constexpr auto kGoodbyeTime = std::chrono::milliseconds(400);

struct Hold {
  HMODULE self = nullptr;
  HANDLE watched = nullptr;  // the thread whose end gives the load back; none: the time does
  DWORD time = 0;
};

DWORD GiveBack(LPVOID parameter) {
  auto* hold = static_cast<Hold*>(parameter);
  if (hold->watched != nullptr) {
    WaitForSingleObject(hold->watched, INFINITE);
    CloseHandle(hold->watched);
  } else {
    Sleep(hold->time);
  }
  HMODULE self = hold->self;
  delete hold;
  FreeLibraryAndExitThread(self, 0);
}

struct SlowGoodbye {
  ~SlowGoodbye() {
    std::this_thread::sleep_for(kGoodbyeTime);
    static const char kText[] = "goodbye\n";
    [[maybe_unused]] const ssize_t written = ::write(1, kText, sizeof kText - 1);
  }
};

}  // namespace

// Takes a load of the library, given back when the calling thread ends (time 0) or after `time` ms.
extern "C" DRV_EXPORT BOOL ExitLibHoldItself(DWORD time) {
  static SlowGoodbye goodbye;
  auto* hold = new Hold{nullptr, nullptr, time};
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ExitLibHoldItself),
                          &hold->self) ||
      (time == 0 && !DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &hold->watched, 0,
                                     FALSE, DUPLICATE_SAME_ACCESS))) {
    delete hold;
    return FALSE;
  }
  HANDLE thread = CreateThread(nullptr, 0, &GiveBack, hold, 0, nullptr);
  if (thread == nullptr) {
    FreeLibrary(hold->self);
    delete hold;
    return FALSE;
  }
  CloseHandle(thread);
  return TRUE;
}
