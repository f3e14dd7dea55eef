#pragma once
// GWorkerPool: a few threads that run independent tasks for the driver (the strips of an image's
// compression). A thread starts when a task finds none idle, up to the pool's size, so a pool never runs
// more threads than it was given tasks at once; they end with Stop or the pool. A pool whose threads
// cannot be started runs nothing itself, and its users do the work in their own thread. Tasks must not
// throw and must not wait on other tasks of the pool.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "winplat/lockrank.h"

class GWorkerPool {
 public:
  // At most `threads` threads; 0: one per processor this process may run on (its affinity), or per core of
  // the machine when that cannot be read.
  explicit GWorkerPool(unsigned threads = 0);
  ~GWorkerPool();
  GWorkerPool(const GWorkerPool&) = delete;
  GWorkerPool& operator=(const GWorkerPool&) = delete;

  // Processors the calling thread may run on (at least 1).
  static unsigned UsableProcessors();

  // Queues the task for a thread of the pool (starting one when none is idle and the pool is not full);
  // false when the pool has no thread to run it (none could be started, or the pool is stopped): the task
  // is not kept.
  bool Post(std::function<void()> task);
  // The threads the pool may run (0 once stopped): its size, less any the system refused.
  unsigned GetThreadCount() const;
  // Threads running now.
  unsigned GetRunningCount() const;
  // Lets the queued tasks finish, then ends and joins every thread; later Posts answer false.
  void Stop();

 private:
  void Work();
  // Starts a thread when the queued tasks outnumber the idle threads; false when none runs at all.
  bool StartLocked();

  mutable winplat::RankedMutex mutex_{winplat::LockId::kWorkers};
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  unsigned wanted_ = 1;
  unsigned idle_ = 0;  // threads waiting for a task
  bool stopping_ = false;
};
