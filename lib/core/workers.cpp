#include "core/workers.h"

#include <algorithm>
#include <system_error>
#include <utility>

GWorkerPool::GWorkerPool(unsigned threads) {
  wanted_ = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

GWorkerPool::~GWorkerPool() { Stop(); }

bool GWorkerPool::StartLocked() {
  if (started_) return !threads_.empty();
  started_ = true;
  // A thread the system refuses ends the starting: the pool keeps those it has (maybe none).
  try {
    while (threads_.size() < wanted_) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return !threads_.empty();
}

bool GWorkerPool::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || !StartLocked()) return false;
    queue_.push_back(std::move(task));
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
  for (std::thread& t : threads) t.join();
}

void GWorkerPool::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}
