// The registry's transactions between the threads of one process: a transaction holds the registry
// against the others from its begin to its end, so that a read transaction sees one version of the
// values a write transaction changes together, and no hand-over of the registry from one thread to the
// next ends the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/registry.h"

namespace {

using winplat::control::StateKeeping;

constexpr char16_t kKey[] = u"SOFTWARE\\Threads";

struct ThreadsCase {
  const char* name;
  StateKeeping keeping;
  int writes;  // the writer's transactions (a durable root flushes each to the disk)
};

class RegistryThreads : public drvtest::PlatformFixture, public ::testing::WithParamInterface<ThreadsCase> {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    winplat::control::SetRoot(Root(), GetParam().keeping);
  }
  // The value, or -1 when it cannot be read.
  static long long Get(HKEY key, const char16_t* name) {
    DWORD value = 0, size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
      return -1;
    return value;
  }
  static bool Set(HKEY key, const char16_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
  }
};

// Three threads run read transactions while a fourth writes two values in each of its transactions:
// every read transaction finds both values of one write, never older than the last it found, and the
// values of the last write are there at the end, in memory and after a reload.
TEST_P(RegistryThreads, ReadTransactionsBesideAWriterSeeOneVersionEach) {
  const ThreadsCase& c = GetParam();
  constexpr int kReaders = 3;
  constexpr int kReads = 6000;  // each reader's transactions
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_TRUE(Set(key, u"First", 0));
  ASSERT_TRUE(Set(key, u"Second", 0));
  std::atomic<int> torn{0}, backwards{0}, failed{0};
  std::atomic<bool> writing{true};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 1; i <= c.writes; ++i) {
      if (RegBeginTransaction() != ERROR_SUCCESS) {
        ++failed;
        continue;
      }
      const bool set = Set(key, u"First", static_cast<DWORD>(i)) && Set(key, u"Second", static_cast<DWORD>(i));
      if (!set || RegCommitTransaction() != ERROR_SUCCESS) ++failed;
    }
    writing = false;
  });
  for (int t = 0; t < kReaders; ++t) {
    threads.emplace_back([&] {
      long long last = 0;
      for (int i = 0; i < kReads || writing; ++i) {
        if (RegBeginTransaction(REG_TRANSACTION_READ) != ERROR_SUCCESS) {
          ++failed;
          continue;
        }
        // A key opened and closed inside the transaction, as a store's read does.
        HKEY own = nullptr;
        long long first = -1, second = -1;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &own) == ERROR_SUCCESS) {
          first = Get(own, u"First");
          std::this_thread::yield();
          second = Get(own, u"Second");
          RegCloseKey(own);
        }
        if (RegCommitTransaction() != ERROR_SUCCESS || first < 0) ++failed;
        if (first != second) ++torn;
        if (first < last) ++backwards;
        last = first;
        // And a read outside any transaction between them.
        if (Get(key, u"First") < last) ++backwards;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn, 0) << "a read transaction saw the values of two writes";
  EXPECT_EQ(backwards, 0) << "a read found an older value than one read before it";
  EXPECT_EQ(Get(key, u"First"), c.writes);
  RegCloseKey(key);
  Reload();
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"Second"), c.writes);
  RegCloseKey(key);
}

// Whether a child process that changes the registry gets through within the time (a registry held for
// good makes it wait on): its exit status, or -1 when it was stopped waiting.
int ChildWrite(const char16_t* name) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(winplat::control::SetRegistryDword(HKEY_LOCAL_MACHINE, kKey, name, 1) ? 0 : 1);
  if (pid < 0) return -2;
  int status = 0;
  for (int waited = 0; waited < 1000; ++waited) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// A thread that ends inside a transaction that changed the registry (begun to write, or to read and
// then changing) leaves nothing held: its change is rolled back, and this process's other threads and
// another process change the registry at once.
TEST_P(RegistryThreads, AThreadThatEndsInsideATransactionLetsTheRegistryGo) {
  for (const DWORD flags : {DWORD{0}, REG_TRANSACTION_READ}) {
    SCOPED_TRACE(flags);
    ASSERT_TRUE(winplat::control::SetRegistryDword(HKEY_LOCAL_MACHINE, kKey, u"Kept", 1));
    std::thread([flags] {
      ASSERT_EQ(RegBeginTransaction(flags), ERROR_SUCCESS);
      ASSERT_TRUE(winplat::control::SetRegistryDword(HKEY_LOCAL_MACHINE, kKey, u"Dropped", 2));
      // Nested once more: the whole of it goes.
      ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
    }).join();
    // Another process (and, where this one holds the registry still, this process's copy of it in the
    // child) changes the registry.
    ASSERT_EQ(ChildWrite(u"Child"), 0) << "the registry is still held";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(Get(key, u"Dropped"), -1);
    EXPECT_EQ(Get(key, u"Kept"), 1);
    ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
    EXPECT_TRUE(Set(key, u"After", 3));
    EXPECT_EQ(RegCommitTransaction(), ERROR_SUCCESS);
    EXPECT_EQ(Get(key, u"After"), 3);
    // The other process's change is seen on a root it shares.
    EXPECT_EQ(Get(key, u"Child"), GetParam().keeping == StateKeeping::Durable ? 1 : -1);
    RegDeleteValueW(key, u"Child");
    RegCloseKey(key);
  }
}

INSTANTIATE_TEST_SUITE_P(Keepings, RegistryThreads,
                         ::testing::Values(ThreadsCase{"Durable", StateKeeping::Durable, 150},
                                           ThreadsCase{"Memory", StateKeeping::Memory, 3000}),
                         [](const ::testing::TestParamInfo<ThreadsCase>& info) { return std::string(info.param.name); });

}  // namespace
