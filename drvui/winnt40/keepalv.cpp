#include "keepalv.h"

#include "winplat/modules.h"
#include "winplat/sync.h"

GKeepAlive::GKeepAlive(DWORD periodMs)
    : guard_(CreateSemaphoreW(nullptr, 1, 1, nullptr)), period_(periodMs == 0 ? kDefaultPeriod : periodMs) {}

GKeepAlive::~GKeepAlive() {
  if (guard_ != nullptr) CloseHandle(guard_);
}

bool GKeepAlive::TakeGuard() { return guard_ != nullptr && WaitForSingleObject(guard_, INFINITE) == WAIT_OBJECT_0; }

void GKeepAlive::GiveGuard() { ReleaseSemaphore(guard_, 1, nullptr); }

int GKeepAlive::Start(HMODULE module) {
  if (!TakeGuard()) return 0;
  int result = 0;
  if (held_ == nullptr) {
    const DWORD length = GetModuleFileNameA(module, path_, sizeof path_);
    if (length > 0 && length < sizeof path_) result = Launch();
  }
  GiveGuard();
  return result;
}

int GKeepAlive::Launch() {
  if (held_ != nullptr || path_[0] == '\0') return 0;
  held_ = LoadLibraryA(path_);
  if (held_ == nullptr) return 0;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &watched_, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    watched_ = nullptr;
  thread_ = CreateThread(nullptr, kStackSize, &GKeepAlive::ThreadMain, this, 0, &threadId_);
  if (thread_ == nullptr) {
    FreeLibrary(held_);
    held_ = nullptr;
    threadId_ = 0;
    if (watched_ != nullptr) CloseHandle(watched_);
    watched_ = nullptr;
    return 0;
  }
  CloseHandle(thread_);
  thread_ = nullptr;
  return 1;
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
  int result = 1;
  if (flag == 1 && held_ == nullptr) result = Launch();
  GiveGuard();
  return result;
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
    const int32_t used = used_;
    used_ = used - 1;
    if (used == 0 && documentsOpen_ == 0) break;  // idle for a period: stop with the guard held
  }
  HMODULE module = held_;
  held_ = nullptr;
  threadId_ = 0;
  HANDLE watched = watched_;
  watched_ = nullptr;
  if (guarded) GiveGuard();
  if (watched != nullptr) CloseHandle(watched);
  return module;
}
