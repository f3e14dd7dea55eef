// Error reporting: which kinds end the process, what a critical error shuts down first, and the texts.
#include <gtest/gtest.h>

#include "core/report.h"
#include "runtime_fixture.h"

namespace {

using drvtest::CriticalErrorTest;
using drvtest::ProcessEnded;

// The fixture's terminator throws, so a kind that wrongly ended the process would fail this test
// with an uncaught exception. The shutdown count starts at 0 and has to stay there through the
// whole loop.
TEST_F(CriticalErrorTest, KindsOtherThanOneAndTwoReturnWithoutEffect) {
  for (int kind : {0, 3, -1, 100}) {
    ReportError(kind, errid::kLockAcquire, "src", 10, "");
    EXPECT_EQ(ShutdownCalls(), 0) << kind;
  }
}

TEST_F(CriticalErrorTest, KindOneEndsTheProcessWithoutShuttingDown) {
  try {
    ReportError(errkind::kFatal, errid::kUnknownCookie, "drvrsrvr", 77, "");
    // Reached only if ReportError comes back to its caller; the throwing terminator normally jumps
    // past this line.
    FAIL() << "ReportError returned";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.report.kind, 1);
    EXPECT_EQ(ended.report.id, 501);
    EXPECT_STREQ(ended.report.source, "drvrsrvr");
    EXPECT_EQ(ended.report.line, 77);
    EXPECT_EQ(ended.report.exitCode, 3);
  }
  EXPECT_EQ(ShutdownCalls(), 0);
}

TEST_F(CriticalErrorTest, KindTwoShutsTheServerDownThenEndsTheProcess) {
  try {
    ReportError(errkind::kCritical, errid::kOutOfMemory, "newhndlr", 449, "");
    FAIL() << "ReportError returned";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.report.kind, 2);
    EXPECT_EQ(ended.report.id, 101);
    // This count was taken at the moment the terminator ran, so 1 means the shutdown hook had
    // already been called. The check after the catch shows that it was not called a second time.
    EXPECT_EQ(ended.shutdownsBefore, 1);
  }
  EXPECT_EQ(ShutdownCalls(), 1);
}

// No fixture here, so the default terminator is in place. EXPECT_EXIT runs the statement in a
// child process, which lets it really exit without ending the test run.
TEST(ReportErrorExit, DefaultTerminatorExitsWithCodeThree) {
  EXPECT_EXIT(ReportError(errkind::kFatal, errid::kUnknownCookie, "drvrsrvr", 1, ""), ::testing::ExitedWithCode(3),
              "");
}

// Breaks the expectation that a terminator does not return, so that ReportError has to end the
// process itself.
void ReturningTerminator(const GErrorReport&) {}

TEST(ReportErrorExit, ATerminatorThatReturnsStillEndsTheProcess) {
  EXPECT_EXIT(
      {
        SetProcessTerminator(&ReturningTerminator);
        ReportError(errkind::kCritical, errid::kLockRelease, "osfactry", 1, "");
      },
      ::testing::ExitedWithCode(3), "");
}

// Only kind 2 gets the long message. Ids are cut to 16 bits: 0x10000 + 302 prints as 302 and
// 0xFFFFFFFF as 65535, so a number never takes more than five digits.
TEST(ErrorTextTest, TextsCarryTheLowSixteenBitsOfTheId) {
  struct Case {
    int kind;
    uint32_t id;
    const char* text;
  } cases[] = {
      {2, 301,
       "There has been a critical error and the printer driver cannot continue.  Save your work, and exit the "
       "current application.  (Error id = 301)"},
      {2, 0x10000 + 302,
       "There has been a critical error and the printer driver cannot continue.  Save your work, and exit the "
       "current application.  (Error id = 302)"},
      {1, 501, "Error id = 501  (No error string table, yet...)"},
      {0, 0xFFFFFFFF, "Error id = 65535  (No error string table, yet...)"},
  };
  for (const Case& c : cases) {
    const std::string text = ErrorText(c.kind, c.id);
    EXPECT_EQ(text, c.text);
    EXPECT_LT(text.size(), 256u);
  }
}

}  // namespace

namespace {

// EXPECT_EXIT matches its pattern against the child's standard error, and the variable is set
// before the report so that the debug output goes there.
TEST(ReportErrorExit, TheTextGoesToTheDebugOutput) {
  EXPECT_EXIT(
      {
        ::setenv("WINPLAT_DEBUG_OUTPUT", "1", 1);
        ReportError(errkind::kCritical, errid::kLockAcquire, "osfactry", 1, "");
      },
      ::testing::ExitedWithCode(3), "critical error and the printer driver cannot continue.*Error id = 301");
}

}  // namespace
