#include "core/workers.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
