/*
 * Runs queued tasks on threads that are started on demand. Post queues a task and lets StartLocked
 * add a thread if needed; each thread loops in Work, taking tasks from the front of the queue. The
 * queue, the thread list and the counters are shared under one mutex, which is released while a
 * task runs. Stop raises a flag that ends the threads once the queue is empty.
 */
#include "core/workers.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

unsigned GWorkerPool::UsableProcessors() {
  // The set grows until it holds every processor the system numbers.
  for (int count = CPU_SETSIZE; count <= (1 << 16); count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (set == nullptr) break;
    const size_t size = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(size, set);
    const int got = sched_getaffinity(0, size, set);
    const int usable = got == 0 ? CPU_COUNT_S(size, set) : 0;
    // Saved before CPU_FREE, which may change errno. EINVAL means the set was too small and leads
    // to a retry at double the size; any other error ends the search.
    const int error = got == 0 ? 0 : errno;
    CPU_FREE(set);
    if (usable > 0) return static_cast<unsigned>(usable);
    if (error != EINVAL) break;
  }
  // hardware_concurrency may answer 0 when the number is unknown, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

GWorkerPool::GWorkerPool(unsigned threads) { wanted_ = threads != 0 ? threads : UsableProcessors(); }

GWorkerPool::~GWorkerPool() { Stop(); }

bool GWorkerPool::StartLocked() {
  // Comparing with the queue length counts tasks that idle threads have not yet picked up: with
  // one idle thread, a second task posted at once makes 2 > 1 and starts another thread.
  if (queue_.size() > idle_ && threads_.size() < wanted_) {
    // A thread the system refuses ends the growing: the pool keeps those it has (maybe none).
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Lowering the target to the present count also stops later Posts from trying again.
      wanted_ = static_cast<unsigned>(threads_.size());
    } catch (const std::bad_alloc&) {
      wanted_ = static_cast<unsigned>(threads_.size());
    }
  }
  return !threads_.empty();
}

bool GWorkerPool::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
    if (!StartLocked()) {
      queue_.pop_back();
      return false;
    }
  }
  wake_.notify_one();
  return true;
}

unsigned GWorkerPool::GetThreadCount() const {
  std::lock_guard lock(mutex_);
  return stopping_ ? 0 : wanted_;
}

unsigned GWorkerPool::GetRunningCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned>(threads_.size());
}

void GWorkerPool::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  // Joined outside the lock, since the threads need the mutex to drain the queue and leave.
  for (std::thread& t : threads) t.join();
}

void GWorkerPool::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}
