#pragma once
// The locks of the process in one order, and the check that every acquisition keeps it.
//
// LockTable() gives every lock of the process a rank: a thread that holds a lock takes only locks of a
// higher rank (docs/architecture.md lists the table and the reason for each place). The trees built
// with a sanitizer (DRV_LOCK_RANK) check each acquisition against the locks the calling thread holds
// (a short thread-local list) and report each lock taken out of order, naming both locks, their ranks
// and where each was taken (docs/architecture.md). Elsewhere each call returns at once.
//
// Only a wait is checked: a lock taken without waiting (a try-lock) cannot close a cycle, and is only
// recorded as held. Taking again a recursive lock the thread holds is no wait either.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "winplat/types.h"

namespace winplat {

enum class LockId : uint8_t {
  kUnranked,  // a test's own lock: never checked
  kInstall,
  kSetupServices,
  kEngine,
  kSetUp,
  kDriverLibraries,
  kRegistry,
  kHives,
  kForms,
  kLoader,
  kSpool,
  kDriverContexts,
  kTrueTypePool,
  kTrueTypeReader,
  kFontDatabase,
  kFontMetrics,
  kFontDictionary,
  kFontObjects,
  kSheets,
  kDocuments,
  kKeepAlive,
  kResourceModule,
  kScaleBarProcs,
  kHostClasses,
  kClassFactory,
  kConfigExchange,
  kRecordStore,
  kCodecs,
  kWorkers,
  kPhotoStrips,
  kLockCreation,
  kNewHandler,
  kUnicode,
  kCrtLocale,
  kFontFiles,
  kFontconfig,
  kGdiRecords,
  kForeignDc,
  kSpooler,
  kPropertySheets,
  kWindows,
  kUser,
  kThreadStates,
  kTimers,
  kSysInfo,
  kStateTable,
  kNlsTables,
  kHandles,
  kForeignThreads,
  kSemaphoreNames,
  kWaitables,
  kNotices,
  kTrace,
  kCount
};

struct LockEntry {
  LockId id;
  int rank;
  const char* name;
  // Where the lock is declared.
  const char* where;
  // Several locks of this entry may be held at once, taken in the one order their code gives.
  bool peersNest = false;
};

// The table, outermost first (ranks ascending), one entry per id.
WINPLAT_API const LockEntry* LockTable(size_t* count);
WINPLAT_API const LockEntry& LockEntryOf(LockId id);

namespace lockrank {

// Whether this tree checks (the trees built with a sanitizer); elsewhere the calls below do nothing.
WINPLAT_API bool Checking();
// Before a wait for the lock: checks it against the calling thread's held locks, then records it held.
WINPLAT_API void Acquiring(LockId id, const void* lock, bool recursive = false);
// A lock taken without waiting (a try-lock that succeeded): recorded as held, not checked.
WINPLAT_API void Acquired(LockId id, const void* lock);
// The lock given back (its latest record on the calling thread).
WINPLAT_API void Released(const void* lock);
// How many locks the calling thread holds.
WINPLAT_API int HeldCount();

}  // namespace lockrank

// A std::mutex with its place in the table.
class RankedMutex {
 public:
  explicit constexpr RankedMutex(LockId id) : id_(id) {}
  RankedMutex(const RankedMutex&) = delete;
  RankedMutex& operator=(const RankedMutex&) = delete;
  void lock() {
    lockrank::Acquiring(id_, this);
    mutex_.lock();
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    lockrank::Acquired(id_, this);
    return true;
  }
  void unlock() {
    lockrank::Released(this);
    mutex_.unlock();
  }

 private:
  std::mutex mutex_;
  LockId id_;
};

// A std::recursive_mutex with its place in the table.
class RankedRecursiveMutex {
 public:
  explicit RankedRecursiveMutex(LockId id) : id_(id) {}
  RankedRecursiveMutex(const RankedRecursiveMutex&) = delete;
  RankedRecursiveMutex& operator=(const RankedRecursiveMutex&) = delete;
  void lock() {
    lockrank::Acquiring(id_, this, true);
    mutex_.lock();
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    lockrank::Acquired(id_, this);
    return true;
  }
  void unlock() {
    lockrank::Released(this);
    mutex_.unlock();
  }

 private:
  std::recursive_mutex mutex_;
  LockId id_;
};

}  // namespace winplat
