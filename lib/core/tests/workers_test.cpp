#include "core/workers.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Threads of this process now.
size_t ProcessThreads() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(WorkerPoolThreads, TasksRunOnTheThreadsStartedForThemAndStopJoinsEveryOne) {
  const size_t before = ProcessThreads();
  {
    GWorkerPool pool(3);
    EXPECT_EQ(pool.GetThreadCount(), 3u);
    EXPECT_EQ(pool.GetRunningCount(), 0u) << "no thread before the first task";
    std::mutex mutex;
    std::set<std::thread::id> ran;
    std::atomic<int> count{0};
    for (int i = 0; i < 60; ++i) {
      ASSERT_TRUE(pool.Post([&] {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard lock(mutex);
        ran.insert(std::this_thread::get_id());
        ++count;
      }));
    }
    EXPECT_EQ(pool.GetRunningCount(), 3u);
    EXPECT_EQ(ProcessThreads(), before + 3);
    pool.Stop();  // the queued tasks end first
    EXPECT_EQ(count.load(), 60);
    EXPECT_LE(ran.size(), 3u);
    EXPECT_EQ(ran.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(ProcessThreads(), before);
    EXPECT_FALSE(pool.Post([] {})) << "a stopped pool runs nothing";
    EXPECT_EQ(pool.GetThreadCount(), 0u);
  }
  {
    GWorkerPool pool(2);
    ASSERT_TRUE(pool.Post([] {}));
  }  // the pool's end joins its threads
  EXPECT_EQ(ProcessThreads(), before);
  EXPECT_GE(GWorkerPool().GetThreadCount(), 1u) << "one per core by default";
}

TEST(WorkerPoolThreads, APoolStartsNoMoreThreadsThanItHasTasksAtOnce) {
  GWorkerPool pool(8);
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  bool release = false;
  auto task = [&] {
    std::unique_lock lock(mutex);
    ++started;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  };
  ASSERT_TRUE(pool.Post(task));
  ASSERT_TRUE(pool.Post(task));
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started == 2; });
  }
  EXPECT_EQ(pool.GetRunningCount(), 2u) << "two tasks at once, of a pool of 8";
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  pool.Stop();
  EXPECT_EQ(pool.GetRunningCount(), 0u);
}

// The default size follows the processors this process may run on, not the machine's.
TEST(WorkerPoolThreads, TheDefaultSizeIsTheProcessorsTheProcessMayRunOn) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(GWorkerPool::UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned usable = GWorkerPool::UsableProcessors();
  const unsigned threads = GWorkerPool().GetThreadCount();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(usable, 1u);
  EXPECT_EQ(threads, 1u);
}

}  // namespace
