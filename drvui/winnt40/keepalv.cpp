/*
 * Keeps a library in memory by holding a second load of it, owned by a thread that decides when to
 * let go. Start records the module's path, Launch turns that path into a load and a thread, and
 * Run is the thread's loop. Touch and SetDocumentsOpen only change fields that the loop reads at
 * its next wake. Whoever clears held_ takes over the duty to free that load, so each load is given
 * back once.
 */
#include "keepalv.h"

#include <cstring>

#include "winplat/modules.h"
#include "winplat/sync.h"
#include "winplat/lockrank.h"

GKeepAlive::GKeepAlive(DWORD periodMs)
    : guard_(CreateSemaphoreW(nullptr, 1, 1, nullptr)), period_(periodMs == 0 ? kDefaultPeriod : periodMs) {}

GKeepAlive::~GKeepAlive() {
  if (guard_ != nullptr) CloseHandle(guard_);
}

bool GKeepAlive::TakeGuard() {
  if (guard_ == nullptr) return false;
  // The rank is noted before the wait and withdrawn if the wait fails, so every note has its
  // matching release.
  winplat::lockrank::Acquiring(winplat::LockId::kKeepAlive, this);
  if (WaitForSingleObject(guard_, INFINITE) == WAIT_OBJECT_0) return true;
  winplat::lockrank::Released(this);
  return false;
}

void GKeepAlive::GiveGuard() {
  winplat::lockrank::Released(this);
  ReleaseSemaphore(guard_, 1, nullptr);
}

int GKeepAlive::Start(HMODULE module) {
  // The module's name is asked for outside the guard: the loader's lock comes before it.
  char path[sizeof path_];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  if (!TakeGuard()) return 0;
  bool due = false;
  if (held_ == nullptr) {
    // A path cut short is reported with the full buffer size, so a length of 260 is refused. At
    // most 259 characters pass, and length + 1 copies the terminator too.
    due = length > 0 && length < sizeof path_;
    if (due) std::memcpy(path_, path, length + 1);
  }
  GiveGuard();
  return due ? Launch() : 0;
}

int GKeepAlive::Launch() {
  char path[sizeof path_];
  if (!TakeGuard()) return 0;
  // path_ stays empty until Start has stored one, so a document opened before that launches
  // nothing.
  const bool due = held_ == nullptr && path_[0] != '\0';
  std::memcpy(path, path_, sizeof path);
  GiveGuard();
  if (!due) return 0;
  // The load and its release are made outside the guard: the loader's lock comes before it.
  HMODULE loaded = LoadLibraryA(path);
  if (loaded == nullptr) return 0;
  int result = 0;
  if (TakeGuard()) {
    if (held_ == nullptr) {  // else another launch holds a load meanwhile, and this one is given back
      held_ = loaded;
      loaded = nullptr;
      // GetCurrentThread gives a pseudo handle that means whichever thread uses it, so a real one
      // is made for the new thread to wait on. If that fails, the loop merely sleeps between its
      // checks.
      if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &watched_, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        watched_ = nullptr;
      // The new thread first waits for the guard, which is still held here, so it sees held_ and
      // watched_ complete.
      thread_ = CreateThread(nullptr, kStackSize, &GKeepAlive::ThreadMain, this, 0, &threadId_);
      if (thread_ == nullptr) {
        loaded = held_;
        held_ = nullptr;
        threadId_ = 0;
        if (watched_ != nullptr) CloseHandle(watched_);
        watched_ = nullptr;
      } else {
        CloseHandle(thread_);
        thread_ = nullptr;
        result = 1;
      }
    }
    GiveGuard();
  }
  // Not null when another launch won or no thread could be started; otherwise the load now belongs
  // to held_.
  if (loaded != nullptr) FreeLibrary(loaded);
  return result;
}

int GKeepAlive::Touch() {
  if (!TakeGuard()) return 0;
  used_ = 1;
  GiveGuard();
  return 1;
}

int GKeepAlive::SetDocumentsOpen(int flag) {
  if (!TakeGuard()) return 0;
  documentsOpen_ = flag != 0 ? 1 : 0;
  // Any nonzero flag is stored as open, but only the value 1 launches a thread.
  const bool due = flag == 1 && held_ == nullptr;
  GiveGuard();
  return due ? Launch() : 1;
}

int GKeepAlive::IsHolding() {
  if (!TakeGuard()) return 0;
  const int holding = held_ != nullptr ? 1 : 0;
  GiveGuard();
  return holding;
}

DWORD GKeepAlive::ThreadMain(LPVOID self) {
  if (HMODULE module = static_cast<GKeepAlive*>(self)->Run()) FreeLibraryAndExitThread(module, 0);
  return 0;
}

HMODULE GKeepAlive::Run() {
  bool guarded = TakeGuard();
  while (guarded) {
    HANDLE watched = watched_;
    const DWORD period = period_;
    GiveGuard();
    guarded = false;
    if (watched == nullptr) {
      Sleep(period);
    } else if (WaitForSingleObject(watched, period) != WAIT_TIMEOUT) {
      guarded = TakeGuard();  // the watched thread has ended
      break;
    }
    if (!(guarded = TakeGuard())) break;
    // With no documents open, a touch sets 1, the next wake reads 1 and stores 0, and the wake
    // after that reads 0 and stops. With a period of 500 ms the load therefore goes between about
    // 500 and 1000 ms after the last touch.
    const int32_t used = used_;
    used_ = used - 1;
    if (used == 0 && documentsOpen_ == 0) break;  // idle for a period: stop with the guard held
  }
  // The fields are cleared before the guard is given back, so a launch that follows finds no
  // holder and makes a load and thread of its own.
  HMODULE module = held_;
  held_ = nullptr;
  threadId_ = 0;
  HANDLE watched = watched_;
  watched_ = nullptr;
  if (guarded) GiveGuard();
  if (watched != nullptr) CloseHandle(watched);
  return module;
}
