// Locks: the semaphore lock and the convention by which every lock user takes and gives a lock.
#include <gtest/gtest.h>

#include <memory>

#include "runtime/lock.h"
#include "runtime_fixture.h"

namespace {

using drvtest::CriticalErrorTest;
using drvtest::ProcessEnded;

// A lock whose answers the test chooses.
class GScriptedLock : public GLock {
 public:
  // Fixed answers let the tests drive each branch of the lock convention without threads, while
  // the counters show how many calls reached the lock.
  GScriptedLock(int acquireAnswer, int releaseAnswer) : acquire_(acquireAnswer), release_(releaseAnswer) {}
  int Acquire() override {
    ++acquires;
    return acquire_;
  }
  int Release() override {
    ++releases;
    return release_;
  }
  int acquires = 0;
  int releases = 0;

 private:
  int acquire_;
  int release_;
};

using LockConventionTest = CriticalErrorTest;

TEST_F(LockConventionTest, FailedAcquireIsCriticalError301WithCallerSourceAndLine) {
  // Negative and positive answers are reported alike, since the critical error is expected for
  // nonzero values of either sign.
  for (int answer : {-1, 1, 258}) {
    GScriptedLock lock(answer, 0);
    try {
      AcquireLock(&lock, "drvrsrvr", 120);
      FAIL() << "acquire answer " << answer << " was not reported";
    } catch (const ProcessEnded& ended) {
      EXPECT_EQ(ended.report.kind, 2);
      EXPECT_EQ(ended.report.id, 301);
      EXPECT_STREQ(ended.report.source, "drvrsrvr");
      EXPECT_EQ(ended.report.line, 120);
      EXPECT_EQ(ended.shutdownsBefore, 1);
    }
    // The count carries over between rounds, so without this reset the next round would not see
    // shutdownsBefore equal to 1.
    drvtest::g_shutdownCalls = 0;
  }
}

TEST_F(LockConventionTest, OnlyAReleaseAnswerOfMinusTwoIsReported) {
  struct Case {
    int answer;
    // The answers -1 and 1 end the process when Acquire gives them, but pass silently here.
    bool reported;
  } cases[] = {{0, false}, {-1, false}, {-3, false}, {1, false}, {-2, true}};
  for (const Case& c : cases) {
    GScriptedLock lock(0, c.answer);
    bool reported = false;
    try {
      ReleaseLock(&lock, "unicode", 153);
    } catch (const ProcessEnded& ended) {
      reported = true;
      EXPECT_EQ(ended.report.id, 302);
      EXPECT_EQ(ended.report.kind, 2);
      EXPECT_EQ(ended.report.line, 153);
    }
    EXPECT_EQ(reported, c.reported) << "release answer " << c.answer;
    // Holds for the reported case too: the lock is asked once, and the report does not lead to a
    // second release.
    EXPECT_EQ(lock.releases, 1);
  }
}

TEST_F(LockConventionTest, MissingLockIsSkippedSilently) {
  AcquireLock(nullptr, "osfactry", 1);
  ReleaseLock(nullptr, "osfactry", 2);
  { GLockGuard guard(nullptr, "osfactry", 3); }
  // A reported error would leave the test as an uncaught ProcessEnded; the counter also shows that
  // no shutdown ran.
  EXPECT_EQ(ShutdownCalls(), 0);
}

TEST_F(LockConventionTest, GuardTakesAndGivesTheLockOnce) {
  GScriptedLock lock(0, 0);
  {
    GLockGuard guard(&lock, "ttflpool", 9);
    EXPECT_EQ(lock.acquires, 1);
    EXPECT_EQ(lock.releases, 0);
  }
  // The guard gives the lock back in its destructor, so this can only be checked after the inner
  // scope closes.
  EXPECT_EQ(lock.releases, 1);
}

TEST_F(LockConventionTest, SemaphoreLockTakesAndGivesItsOneCount) {
  GSemaphoreLock lock;
  ASSERT_TRUE(lock.IsValid());
  EXPECT_EQ(lock.Acquire(), 0);
  EXPECT_EQ(lock.Release(), 0);
  // Succeeds only because the Release before it put the single count back.
  EXPECT_EQ(lock.Acquire(), 0);
  EXPECT_EQ(lock.Release(), 0);
  lock.OnRelease(0);
}

TEST_F(LockConventionTest, ReleasingAFreeSemaphoreLockAnswersMinusTwoAndIsCritical) {
  GSemaphoreLock lock;
  EXPECT_EQ(lock.Release(), -2);
  // The refused Release above leaves the lock free, so ReleaseLock meets -2 again and turns it
  // into the critical error.
  EXPECT_THROW(ReleaseLock(&lock, "drvrsrvr", 5), ProcessEnded);
}

TEST(LockSlotTest, FillsOnlyAnEmptySlot) {
  GLockSlot slot;
  EXPECT_TRUE(slot.IsEmpty());
  EXPECT_FALSE(slot.Fill(nullptr));
  auto first = std::make_unique<GSemaphoreLock>();
  // Taken before the move, which leaves `first` null; it serves later to show that the refused
  // second Fill did not replace the lock.
  GLock* kept = first.get();
  EXPECT_TRUE(slot.Fill(std::move(first)));
  EXPECT_FALSE(slot.Fill(std::make_unique<GSemaphoreLock>()));
  EXPECT_EQ(slot.Get(), kept);
  slot.Clear();
  EXPECT_TRUE(slot.IsEmpty());
}

}  // namespace
