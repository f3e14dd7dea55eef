#pragma once
// GKeepAlive: keeps the user-interface library loaded while it is in use. It holds a load of its own
// library and runs a thread that wakes once a period: while printer-interface calls keep arriving (each
// export touches it) or documents are open it goes on; after a period without either, or as soon as the
// thread that started it ends, it gives its load back and ends itself (FreeLibraryAndExitThread, so
// that the library may be unloaded by that very call).
//
// It counts on what the system promises about threads and libraries: FreeLibraryAndExitThread never
// returns into the library; a thread is seen to end only once it runs no more code (a thread that is
// still running the process's exit handlers has not ended); and once the process has begun to end no
// library is unloaded, so the thread may wake and give its load back then without taking the library
// from under the exit handlers.
//
// Every field is touched only under the guard semaphore; the library is loaded and freed outside it.
#include <cstdint>

#include "winplat/types.h"

class GKeepAlive {
 public:
  static constexpr DWORD kDefaultPeriod = 500;
  static constexpr SIZE_T kStackSize = 4096;

  // A period of 0 becomes kDefaultPeriod.
  explicit GKeepAlive(DWORD periodMs = kDefaultPeriod);
  GKeepAlive(const GKeepAlive&) = delete;
  GKeepAlive& operator=(const GKeepAlive&) = delete;
  ~GKeepAlive();

  // Takes the module's path and launches the thread unless it holds a load already: 1 when launched.
  int Start(HMODULE module);
  // Marks the library as used for the next period: 1, or 0 when the guard cannot be taken.
  int Touch();
  // Stores whether documents are open; a document opened while no thread runs launches one (which then
  // watches the calling thread). 1, or the result of the launch.
  int SetDocumentsOpen(int flag);

  // 1 while a keep-alive thread holds the library.
  int IsHolding();
  DWORD GetPeriod() const { return period_; }

 private:
  // Unless a thread holds a load: loads the library again (outside the guard), then under the guard
  // duplicates the calling thread's handle as the watched thread and starts the thread. 1 on success.
  int Launch();
  static DWORD ThreadMain(LPVOID self);
  // The thread's loop; answers the module to give back.
  HMODULE Run();
  bool TakeGuard();
  void GiveGuard();

  char path_[260] = {};
  HMODULE held_ = nullptr;
  HANDLE guard_ = nullptr;
  int32_t used_ = 0;
  uint32_t documentsOpen_ = 0;
  HANDLE watched_ = nullptr;
  DWORD threadId_ = 0;
  HANDLE thread_ = nullptr;
  DWORD period_;
};
