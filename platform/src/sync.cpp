// Critical sections, semaphores, threads and the kernel handle table, over the C++ thread library.
#include "winplat/sync.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "clock.h"
#include "handles.h"
#include "procend.h"
#include "threadstate.h"
#include "winplat/errors.h"
#include "winplat/modules.h"
#include "winplat/lockrank.h"

namespace winplat::detail {
namespace {

struct HandleTable {
  winplat::RankedMutex mutex{winplat::LockId::kHandles};
  uintptr_t next = 0x100;
  std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // outlives every static destructor that closes handles
  return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = Handles();
  std::lock_guard lock(t.mutex);
  const uintptr_t value = t.next;
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
  HandleTable& t = Handles();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> doomed;  // destroyed outside the lock
  HandleTable& t = Handles();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  doomed = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace winplat::detail

namespace {

using winplat::detail::KernelObject;

// Something WaitForSingleObject can wait on.
class Waitable : public KernelObject {
 public:
  // Waits until signalled (and takes the signal where that consumes it); false on time-out.
  virtual bool Wait(DWORD milliseconds) = 0;
};

template <class Pred>
bool WaitFor(std::condition_variable_any& cv, std::unique_lock<winplat::RankedMutex>& lock, DWORD milliseconds, Pred pred) {
  if (milliseconds == INFINITE) {
    cv.wait(lock, pred);
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), pred);
}

class Semaphore : public Waitable {
 public:
  Semaphore(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}

  bool Wait(DWORD milliseconds) override {
    std::unique_lock lock(mutex_);
    if (!WaitFor(cv_, lock, milliseconds, [this] { return count_ > 0; })) return false;
    --count_;
    return true;
  }

  bool Release(LONG n, LONG* previous) {
    std::lock_guard lock(mutex_);
    if (n <= 0 || n > maximum_ - count_) return false;
    if (previous) *previous = count_;
    count_ += n;
    cv_.notify_all();
    return true;
  }

 private:
  winplat::RankedMutex mutex_{winplat::LockId::kWaitables};
  std::condition_variable_any cv_;
  LONG count_;
  const LONG maximum_;
};

class Thread : public Waitable {
 public:
  bool Wait(DWORD milliseconds) override {
    std::unique_lock lock(mutex_);
    return WaitFor(cv_, lock, milliseconds, [this] { return done_; });
  }
  void Started(DWORD id) {
    std::lock_guard lock(mutex_);
    id_ = id;
    cv_.notify_all();
  }
  // The thread's id, once it has started.
  DWORD Id() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return id_ != 0; });
    return id_;
  }
  void Finish(DWORD code) {
    std::lock_guard lock(mutex_);
    exitCode_ = code;
    done_ = true;
    cv_.notify_all();
  }
  DWORD ExitCode() {
    std::lock_guard lock(mutex_);
    return done_ ? exitCode_ : STILL_ACTIVE;
  }

 private:
  winplat::RankedMutex mutex_{winplat::LockId::kWaitables};
  std::condition_variable_any cv_;
  bool done_ = false;
  DWORD exitCode_ = 0;
  DWORD id_ = 0;
};

// The thread object of the calling thread: set by the start of a thread made by CreateThread, made on
// first use for any other thread.
thread_local std::shared_ptr<Thread> tCurrentThread;
// A module that FreeLibraryAndExitThread frees once the thread's own frames are gone, and its code.
thread_local HMODULE tModuleToFree = nullptr;
thread_local DWORD tExitCode = 0;
thread_local bool tPlatformThread = false;

// The end of the process, as the thread that ends it meets it. exit() runs the calling thread's
// thread-local destructors before any exit handler (a library's static objects among them): a thread
// that may call exit() while it runs marks the process as ending there, so that no library is unloaded
// under its exit handlers (procend.h). Armed on the main thread, whose thread-local objects go only when
// the process ends (or when it calls pthread_exit, after which libraries are no longer unloaded either),
// and on a thread made by CreateThread while it runs its start routine.
struct ProcessEndWatch {
  bool armed = false;
  ~ProcessEndWatch() {
    if (armed) winplat::detail::MarkProcessEnding();
  }
};
thread_local ProcessEndWatch tProcessEnd;

// The platform is loaded on the main thread, before the program's libraries are.
[[maybe_unused]] const bool gMainThreadWatched = [] {
  if (GetCurrentThreadId() == GetCurrentProcessId()) tProcessEnd.armed = true;
  return true;
}();

// What is kept for a thread the platform did not start, until the thread is gone: its thread object, and
// what FreeLibraryAndExitThread left to free. POSIX runs a key's destructor when the thread ends, after
// its frames are unwound and its thread-local objects are gone, and never when the process ends through
// exit(): as on Windows, where the process's end stops its other threads, a thread is never seen to end
// while it still runs (the main thread runs the exit handlers).
struct ForeignThread {
  std::shared_ptr<Thread> thread;
  HMODULE moduleToFree = nullptr;
  DWORD exitCode = 0;
};

// The calling thread's, also the value of its key.
thread_local ForeignThread* tForeignThread = nullptr;

// Every thread's that has not ended: those of threads still running when the process ends stay with it.
winplat::RankedMutex gForeignThreadsMutex{winplat::LockId::kForeignThreads};
std::set<ForeignThread*>& ForeignThreads() {
  static auto* threads = new std::set<ForeignThread*>;
  return *threads;
}

void EndForeignThread(void* value) {
  std::unique_ptr<ForeignThread> foreign(static_cast<ForeignThread*>(value));
  tForeignThread = nullptr;
  {
    std::lock_guard lock(gForeignThreadsMutex);
    ForeignThreads().erase(foreign.get());
  }
  if (foreign->moduleToFree != nullptr) FreeLibrary(foreign->moduleToFree);
  foreign->thread->Finish(foreign->exitCode);
}

// The key of ForeignThread, or none when it could not be made (the threads' objects then never end).
const pthread_key_t* ForeignThreadKey() {
  static pthread_key_t key;
  static const bool made = ::pthread_key_create(&key, &EndForeignThread) == 0;
  return made ? &key : nullptr;
}

std::shared_ptr<Thread> CurrentThread() {
  if (!tCurrentThread) {
    auto thread = std::make_shared<Thread>();
    thread->Started(GetCurrentThreadId());
    if (const pthread_key_t* key = ForeignThreadKey(); key != nullptr && tForeignThread == nullptr) {
      auto foreign = std::make_unique<ForeignThread>();
      foreign->thread = thread;
      std::lock_guard lock(gForeignThreadsMutex);
      if (::pthread_setspecific(*key, foreign.get()) == 0) {
        ForeignThreads().insert(foreign.get());
        tForeignThread = foreign.release();
      }
    }
    tCurrentThread = thread;
  }
  return tCurrentThread;
}

// Named semaphores of the process: a name stays known while one of its handles is open.
winplat::RankedMutex gNamesMutex{winplat::LockId::kSemaphoreNames};
std::map<std::u16string, std::weak_ptr<Semaphore>>& Names() {
  static auto* names = new std::map<std::u16string, std::weak_ptr<Semaphore>>;
  return *names;
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  if (section) section->impl = new std::recursive_mutex;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) {
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InitializeCriticalSection(section);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  static_cast<std::recursive_mutex*>(section->impl)->lock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return static_cast<std::recursive_mutex*>(section->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  static_cast<std::recursive_mutex*>(section->impl)->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  if (!section) return;
  delete static_cast<std::recursive_mutex*>(section->impl);
  section->impl = nullptr;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (name && *name) {
    std::lock_guard lock(gNamesMutex);
    auto& slot = Names()[std::u16string(name)];
    if (auto existing = slot.lock()) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return winplat::detail::AddHandle(existing);
    }
    auto created = std::make_shared<Semaphore>(initialCount, maximumCount);
    slot = created;
    SetLastError(ERROR_SUCCESS);
    return winplat::detail::AddHandle(created);
  }
  SetLastError(ERROR_SUCCESS);
  return winplat::detail::AddHandle(std::make_shared<Semaphore>(initialCount, maximumCount));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  auto s = winplat::detail::FindHandleAs<Semaphore>(semaphore);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!s->Release(releaseCount, previousCount)) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto w = winplat::detail::FindHandleAs<Waitable>(handle);
  if (!w) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return w->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
  if (!winplat::detail::RemoveHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  if (!start || creationFlags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<Thread>();
  // The thread acts for this one: it takes the steps queued here, and what it shows is recorded here.
  auto steps = winplat::detail::StepsToHandOn();
  try {
    std::thread([thread, start, parameter, steps = std::move(steps)]() mutable {
      tPlatformThread = true;
      tCurrentThread = thread;
      winplat::detail::ActFor(std::move(steps));
      thread->Started(GetCurrentThreadId());
      tProcessEnd.armed = true;
      try {
        const DWORD code = start(parameter);
        tProcessEnd.armed = false;
        thread->Finish(code);
      } catch (...) {
        tProcessEnd.armed = false;
        // FreeLibraryAndExitThread ends the thread by unwinding it: the thread's frames in the library
        // are gone now, so that the library may go. The unwinding (or any exception) must go on.
        if (tModuleToFree != nullptr) {
          FreeLibrary(tModuleToFree);
          thread->Finish(tExitCode);
        }
        throw;
      }
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = thread->Id();
  return winplat::detail::AddHandle(thread);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto t = winplat::detail::FindHandleAs<Thread>(thread);
  if (!t || !exitCode) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = t->ExitCode();
  return TRUE;
}

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                     DWORD options) {
  if (target == nullptr || sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *target = nullptr;
  std::shared_ptr<KernelObject> object;
  if (source == GetCurrentThread()) {
    object = CurrentThread();
  } else {
    object = winplat::detail::FindHandle(source);
  }
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((options & DUPLICATE_CLOSE_SOURCE) != 0 && source != GetCurrentThread()) winplat::detail::RemoveHandle(source);
  *target = winplat::detail::AddHandle(std::move(object));
  return TRUE;
}

void FreeLibraryAndExitThread(HMODULE module, DWORD exitCode) {
  if (!tPlatformThread) {
    // A thread the platform did not start: the load is freed when the thread has ended.
    CurrentThread();
    if (ForeignThread* foreign = tForeignThread) {
      foreign->moduleToFree = module;
      foreign->exitCode = exitCode;
    } else {
      FreeLibrary(module);
    }
    ::pthread_exit(nullptr);
  }
  tModuleToFree = module;
  tExitCode = exitCode;
  ::pthread_exit(nullptr);
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

void Sleep(DWORD milliseconds) {
  if (milliseconds != INFINITE && winplat::detail::AdvanceFrozenClock(0)) {
    winplat::detail::RunClock(milliseconds);  // a frozen clock moves on at once, delivering its timers
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  winplat::detail::RunClock(0);
}
