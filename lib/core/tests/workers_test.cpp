#include "core/workers.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

// The kernel's id of the calling thread.
pid_t ThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Whether the thread of this id has ended. A joined thread can still be leaving the kernel for a moment
// after its join returns, so this waits for it to go; a thread that never ends fails after ten seconds.
// Only the pool's own threads are looked at: the process may have others (a sanitizer's, a library's).
bool Ended(pid_t tid) {
  const std::string stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
  for (int tries = 0; tries < 10000; ++tries) {
    std::ifstream in(stat);
    std::string text;
    if (!in || !std::getline(in, text)) return true;
    const size_t close = text.rfind(')');  // the state follows the name, which may hold anything
    if (close != std::string::npos && close + 2 < text.size() &&
        (text[close + 2] == 'Z' || text[close + 2] == 'X'))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(WorkerPoolThreads, TasksRunOnTheThreadsStartedForThemAndStopJoinsEveryOne) {
  const pid_t self = ThreadId();
  std::set<pid_t> threads;  // the threads the pool ran tasks on
  {
    GWorkerPool pool(3);
    EXPECT_EQ(pool.GetThreadCount(), 3u);
    EXPECT_EQ(pool.GetRunningCount(), 0u) << "no thread before the first task";
    std::mutex mutex;
    std::condition_variable changed;
    int together = 0;
    std::atomic<int> count{0};
    // The first three tasks wait for each other, so they show three threads at once (a pool with fewer
    // lets them go after ten seconds, and the count of threads below fails).
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(pool.Post([&] {
        std::unique_lock lock(mutex);
        threads.insert(ThreadId());
        ++together;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return together >= 3; });
        ++count;
      }));
    }
    for (int i = 0; i < 57; ++i) {
      ASSERT_TRUE(pool.Post([&] {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard lock(mutex);
        threads.insert(ThreadId());
        ++count;
      }));
    }
    EXPECT_EQ(pool.GetRunningCount(), 3u);
    pool.Stop();  // the queued tasks end first
    EXPECT_EQ(count.load(), 60);
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads.count(self), 0u);
    for (const pid_t tid : threads) EXPECT_TRUE(Ended(tid)) << "thread " << tid << " still runs after Stop";
    EXPECT_FALSE(pool.Post([] {})) << "a stopped pool runs nothing";
    EXPECT_EQ(pool.GetThreadCount(), 0u);
  }
  pid_t last = 0;
  {
    GWorkerPool pool(2);
    ASSERT_TRUE(pool.Post([&last] { last = ThreadId(); }));
  }  // the pool's end joins its threads
  ASSERT_NE(last, 0);
  EXPECT_NE(last, self);
  EXPECT_TRUE(Ended(last)) << "the pool's end left its thread running";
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
