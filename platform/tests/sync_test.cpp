/*
 * Checks the Win32 thread calls with real threads: the last-error value, critical sections and
 * semaphores. Values that a thread must see go in through its start parameter, because the thread
 * bodies are lambdas without captures. Answers come back as exit codes, which the test reads after
 * waiting for the thread to end, so the assertions stay on the test's own thread.
 */
#include "winplat/sync.h"

#include <gtest/gtest.h>

#include <atomic>

#include "winplat/errors.h"

namespace {

TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return GetLastError();
  }, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, ERROR_FILE_NOT_FOUND);
  // The create, wait and exit code calls in between succeeded, so this also holds them to leaving
  // the caller's last error alone.
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  struct Shared {
    CRITICAL_SECTION section;
    int counter = 0;
  } shared;
  InitializeCriticalSection(&shared.section);
  EnterCriticalSection(&shared.section);
  EXPECT_TRUE(TryEnterCriticalSection(&shared.section));  // the owner may enter again
  // Two entries and one leave keep the section held once. The other thread must run into that
  // hold, so the last leave waits until it has ended.
  LeaveCriticalSection(&shared.section);

  HANDLE other = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
    return TryEnterCriticalSection(&static_cast<Shared*>(p)->section);
  }, &shared, 0, nullptr);
  WaitForSingleObject(other, INFINITE);
  // Starts at 1 so that a failed exit code query cannot pass for a refused entry.
  DWORD entered = 1;
  GetExitCodeThread(other, &entered);
  EXPECT_EQ(entered, 0u) << "another thread entered a held critical section";
  CloseHandle(other);
  LeaveCriticalSection(&shared.section);

  HANDLE workers[4];
  for (auto& w : workers)
    w = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
      auto* s = static_cast<Shared*>(p);
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&s->section);
        // A plain int, not an atomic: without the section, increments would overlap and the total
        // could fall short of 4 * 10000 = 40000.
        ++s->counter;
        LeaveCriticalSection(&s->section);
      }
      return 0;
    }, &shared, 0, nullptr);
  for (auto w : workers) {
    WaitForSingleObject(w, INFINITE);
    CloseHandle(w);
  }
  EXPECT_EQ(shared.counter, 40000);
  DeleteCriticalSection(&shared.section);
}

TEST(Semaphore, CountsWaitsAndRefusesTooManyPosts) {
  HANDLE s = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT) << "a binary semaphore is not re-entrant";
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
  // The count was 0 and is now 1, the maximum, so the next release would make it 2 and is refused.
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_TRUE(CloseHandle(s));
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(s));
}

TEST(Semaphore, ReleaseWakesAWaitingThread) {
  HANDLE s = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  HANDLE waiter = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
    return WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
  }, s, 0, nullptr);
  // The waiter may not have reached its wait yet. That needs no handshake, since an early release
  // stays in the count until the waiter takes it.
  ASSERT_TRUE(ReleaseSemaphore(s, 1, nullptr));
  ASSERT_EQ(WaitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
  DWORD result = 1;
  GetExitCodeThread(waiter, &result);
  EXPECT_EQ(result, WAIT_OBJECT_0);
  CloseHandle(waiter);
  CloseHandle(s);
}

TEST(Semaphore, NamedSemaphoreIsSharedByName) {
  HANDLE a = CreateSemaphoreW(nullptr, 1, 1, u"winplat-test");
  HANDLE b = CreateSemaphoreW(nullptr, 1, 1, u"winplat-test");
  // The second create succeeds and still sets the last error, so the check must come before
  // another call can change it.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  // Both handles share one count, which the wait on a has used up; the initial count of 1 given
  // for b added nothing.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(Semaphore, InvalidCountsAreRefused) {
  EXPECT_EQ(CreateSemaphoreW(nullptr, 2, 1, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 0, nullptr), nullptr);
}

}  // namespace
