#pragma once
// GWorkerPool: a few threads that run independent tasks for the driver (the strips of an image's
// compression). The threads start on the first task and end with Stop or the pool; a pool whose threads
// cannot be started runs nothing itself, and its users do the work in their own thread. Tasks must not
// throw and must not wait on other tasks of the pool.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class GWorkerPool {
 public:
  // At most `threads` threads; 0: one per core of the machine.
  explicit GWorkerPool(unsigned threads = 0);
  ~GWorkerPool();
  GWorkerPool(const GWorkerPool&) = delete;
  GWorkerPool& operator=(const GWorkerPool&) = delete;

  // Queues the task for a thread of the pool (starting the threads on first use); false when the pool has
  // no thread to run it (none could be started, or the pool is stopped): the task is not kept.
  bool Post(std::function<void()> task);
  // The threads the pool runs or would start (0 once stopped).
  unsigned GetThreadCount() const;
  // Threads running now.
  unsigned GetRunningCount() const;
  // Lets the queued tasks finish, then ends and joins every thread; later Posts answer false.
  void Stop();

 private:
  void Work();
  bool StartLocked();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  unsigned wanted_ = 1;
  bool started_ = false;
  bool stopping_ = false;
};
