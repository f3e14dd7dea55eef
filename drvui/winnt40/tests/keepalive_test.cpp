// The keep-alive holds a library while it is used and lets it go after two idle periods, or at once when
// the thread that started it ends. The library held here is the tests' probe, which notes its detach.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "uitest.h"
#include "winnt40/keepalv.h"

namespace drvtest {
namespace {

int Detaches() {
  const char* value = std::getenv("DRVUI_PROBE_DETACHED");
  return value != nullptr ? std::atoi(value) : 0;
}

class KeepAliveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_ = LoadLibraryW(Wide(DRVUI_PROBE_FILE).c_str());
    ASSERT_NE(probe_, nullptr);
    detachesBefore_ = Detaches();
  }
  void TearDown() override {
    if (probe_ != nullptr) FreeLibrary(probe_);
  }
  // Gives the test's own load back: from then on only the keep-alive holds the probe.
  void LetGo() {
    FreeLibrary(probe_);
    probe_ = nullptr;
  }
  bool Detached() const { return Detaches() > detachesBefore_; }
  // Keeps touching for a while; the library must stay.
  void UseFor(GKeepAlive& keepAlive, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      keepAlive.Touch();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  HMODULE probe_ = nullptr;
  int detachesBefore_ = 0;
};

// Long enough that a loaded machine still touches within every period.
constexpr DWORD kPeriod = 100;

TEST_F(KeepAliveTest, HoldsWhileUsedAndLetsGoAfterTwoIdlePeriods) {
  GKeepAlive keepAlive(kPeriod);
  ASSERT_EQ(keepAlive.Start(probe_), 1);
  EXPECT_EQ(keepAlive.Start(probe_), 0);  // it holds a load already
  LetGo();
  UseFor(keepAlive, std::chrono::milliseconds(4 * kPeriod));
  EXPECT_FALSE(Detached());
  EXPECT_EQ(keepAlive.IsHolding(), 1);
  EXPECT_TRUE(WaitUntil([&] { return Detached(); }));
  EXPECT_EQ(keepAlive.IsHolding(), 0);
}

TEST_F(KeepAliveTest, OpenDocumentsHoldTheLibrary) {
  GKeepAlive keepAlive(kPeriod);
  ASSERT_EQ(keepAlive.Start(probe_), 1);
  LetGo();
  keepAlive.SetDocumentsOpen(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * kPeriod));
  EXPECT_FALSE(Detached());
  // The document event that closes the last document is an export: it touches first.
  keepAlive.Touch();
  keepAlive.SetDocumentsOpen(0);
  EXPECT_TRUE(WaitUntil([&] { return Detached(); }));
}

TEST_F(KeepAliveTest, TheEndOfTheWatchedThreadEndsTheKeepAlive) {
  // A period far longer than the wait: only the watched thread's end can let the library go in time.
  GKeepAlive keepAlive(60000);
  int started = 0;
  std::thread starter([&] { started = keepAlive.Start(probe_); });
  starter.join();
  ASSERT_EQ(started, 1);
  LetGo();
  EXPECT_TRUE(WaitUntil([&] { return Detached(); }));
}

TEST_F(KeepAliveTest, ADocumentRestartsAStoppedKeepAlive) {
  GKeepAlive keepAlive(kPeriod);
  ASSERT_EQ(keepAlive.Start(probe_), 1);
  ASSERT_TRUE(WaitUntil([&] { return keepAlive.IsHolding() == 0; }));
  // The probe is still loaded by the test; a new document takes a load of its own again.
  EXPECT_EQ(keepAlive.SetDocumentsOpen(1), 1);
  EXPECT_EQ(keepAlive.IsHolding(), 1);
  LetGo();
  std::this_thread::sleep_for(std::chrono::milliseconds(5 * kPeriod));
  EXPECT_FALSE(Detached());
  keepAlive.Touch();
  keepAlive.SetDocumentsOpen(0);
  EXPECT_TRUE(WaitUntil([&] { return Detached(); }));
}

TEST(KeepAlivePeriodTest, NoPeriodMeansTheDefault) {
  EXPECT_EQ(GKeepAlive(0).GetPeriod(), GKeepAlive::kDefaultPeriod);
  EXPECT_EQ(GKeepAlive(25).GetPeriod(), 25u);
}

}  // namespace
}  // namespace drvtest
