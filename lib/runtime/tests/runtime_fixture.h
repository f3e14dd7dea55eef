#pragma once
// Test fixtures of the runtime: a critical error that throws instead of ending the process.
#include <gtest/gtest.h>

#include "core/report.h"
#include "support/platform_fixture.h"

namespace drvtest {

// What the test terminator throws: the report that would have ended the process.
struct ProcessEnded {
  GErrorReport report;
  int shutdownsBefore;
};

inline int g_shutdownCalls = 0;

inline void CountShutdown() { ++g_shutdownCalls; }

inline void ThrowingTerminator(const GErrorReport& report) { throw ProcessEnded{report, g_shutdownCalls}; }

// Installs the throwing terminator and a counting shutdown hook for each test, on a fresh platform root.
class CriticalErrorTest : public PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    g_shutdownCalls = 0;
    previousTerminator_ = SetProcessTerminator(&ThrowingTerminator);
    previousShutdown_ = SetCriticalErrorShutdown(&CountShutdown);
  }
  void TearDown() override {
    SetProcessTerminator(previousTerminator_);
    SetCriticalErrorShutdown(previousShutdown_);
    PlatformFixture::TearDown();
  }
  static int ShutdownCalls() { return g_shutdownCalls; }

 private:
  GProcessTerminator previousTerminator_ = nullptr;
  GShutdownHook previousShutdown_ = nullptr;
};

}  // namespace drvtest
