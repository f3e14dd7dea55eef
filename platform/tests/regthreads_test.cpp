// The registry's transactions between the threads of one process: a transaction holds the registry
// against the others from its begin to its end, so that a read transaction sees one version of the
// values a write transaction changes together, and no hand-over of the registry from one thread to the
// next ends the process.
#include <gtest/gtest.h>

#include <atomic>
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

INSTANTIATE_TEST_SUITE_P(Keepings, RegistryThreads,
                         ::testing::Values(ThreadsCase{"Durable", StateKeeping::Durable, 150},
                                           ThreadsCase{"Memory", StateKeeping::Memory, 3000}),
                         [](const ::testing::TestParamInfo<ThreadsCase>& info) { return std::string(info.param.name); });

}  // namespace
