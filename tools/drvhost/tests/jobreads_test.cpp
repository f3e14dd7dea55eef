// A job's reads of the printer's stores are one read transaction from its DEVMODE through the document's
// start, and what the libraries write inside it (the user-interface library's probe of the printer's data
// at StartDoc, on a printer printed to for the first time) reaches the disk at its commit. The host runs
// as a process of its own under a tracer that fails one rename of the run with a full disk (strace's
// syscall tampering; skipped where the system has no strace or allows no tracing).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hostrun.h"
#include "hoststate.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

class HostJobReadsTest : public drvtest::PlatformFixture {
 protected:
  static void SetUpTestSuite() {
    installed_.Make("jobreads");
    tracing_ = HostTracing();
  }
  static void TearDownTestSuite() { installed_.Remove(); }

  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    ASSERT_TRUE(installed_.Ok()) << installed_.Failure();
  }
  std::string State() const { return Root() + "/state"; }
  void Fresh() {
    std::filesystem::remove_all(State());
    installed_.CopyTo(State());
  }

  static inline InstalledState installed_;
  static inline bool tracing_ = false;
};

// Every rename of a first print on the printer fails in turn with a full disk: the print fails with the
// cause told, never exits 0 with a write of the driver lost (the commit of the job's reads among them,
// and whatever the driver writes as the document starts).
TEST_F(HostJobReadsTest, APrintWhoseWriteIsLostOnAFullDiskFailsAndSaysSo) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::string renames = "rename,renameat,renameat2";
  const std::string job = Root() + "/job.pxl";
  const std::vector<std::string> print = {"-o", job};
  Fresh();
  const std::string log = Root() + "/renames.log";
  ASSERT_EQ(RunTracedHostOn(State(), {"-y", "-e", "trace=" + renames}, print, log).exit, 0);
  std::vector<std::string> calls;
  {
    std::istringstream in(ReadText(log));
    for (std::string line; std::getline(in, line);)
      if (line.find("rename") != std::string::npos) calls.push_back(line);
  }
  size_t hiveWrites = 0;
  for (const std::string& call : calls) hiveWrites += call.find("/registry/") != std::string::npos ? 1 : 0;
  // The font list's printer data and the job's reads commit together, once the job's DEVMODE is made.
  ASSERT_GE(hiveWrites, 1u) << "the first print wrote no printer's data: " << ReadText(log);
  for (size_t when = 1; when <= calls.size(); ++when) {
    SCOPED_TRACE(calls[when - 1]);
    Fresh();
    const Ran ran = RunTracedHostOn(State(), {"-e", "trace=" + renames, "-e",
                                              "inject=" + renames + ":error=ENOSPC:when=" + std::to_string(when)},
                                    print);
    EXPECT_EQ(ran.exit, 1) << ran.output;
    EXPECT_NE(ran.Said(), "") << ran.output;
    const bool toldFull = ran.output.find("full") != std::string::npos ||
                          ran.output.find("No space left on device") != std::string::npos;
    EXPECT_TRUE(toldFull) << ran.output;
  }
}

// The runs that read the printer's stores in one read transaction without printing, the DEVMODE the
// devmode command makes and the engine's own drawing of --reference: every rename of such a run on a
// printer used for the first time fails in turn with a full disk, and the run fails with the cause told
// (the commit of its reads among them), never exits 0 with the write lost.
TEST_F(HostJobReadsTest, ARunOfReadsWhoseWriteIsLostOnAFullDiskFailsAndSaysSo) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::string renames = "rename,renameat,renameat2";
  const struct {
    const char* name;
    std::vector<std::string> args;
  } runs[] = {
      {"devmode", {"devmode", "--copies", "2"}},
      {"reference", {"--reference", Root() + "/reference", "--pages", "1"}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    Fresh();
    const std::string log = Root() + "/renames.log";
    const Ran traced = RunTracedHostOn(State(), {"-e", "trace=" + renames}, run.args, log);
    ASSERT_EQ(traced.exit, 0) << traced.output;
    size_t calls = 0, hiveWrites = 0;
    for (const std::string& line : SplitLines(ReadText(log))) {
      if (line.find("rename") == std::string::npos) continue;
      ++calls;
      hiveWrites += line.find("/registry/") != std::string::npos ? 1 : 0;
    }
    ASSERT_GE(hiveWrites, 1u) << "the run wrote no printer data: " << ReadText(log);
    for (size_t when = 1; when <= calls; ++when) {
      SCOPED_TRACE("rename " + std::to_string(when));
      Fresh();
      const Ran ran = RunTracedHostOn(State(), {"-e", "trace=" + renames, "-e",
                                                "inject=" + renames + ":error=ENOSPC:when=" + std::to_string(when)},
                                      run.args);
      EXPECT_EQ(ran.exit, 1) << ran.output;
      const bool toldFull = ran.output.find("full") != std::string::npos ||
                            ran.output.find("No space left on device") != std::string::npos;
      EXPECT_TRUE(toldFull) << ran.output;
    }
  }
}

}  // namespace
}  // namespace drvhost
