// A damaged machine hive of an installed state is mended by the next run on it (the damage set aside
// under a name of its own, every line that reads kept). That run killed at any rename, or its writes
// failing on a full disk, leaves the damaged hive in its place, never no hive: the printer stays
// installed, and the run after mends it. The host runs as a process of its own under a tracer (strace's
// syscall tampering; skipped where the system has no strace or allows no tracing).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hoststate.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

class HostHiveMendTest : public drvtest::PlatformFixture {
 protected:
  static void SetUpTestSuite() {
    installed_.Make("hivemend");
    tracing_ = HostTracing();
  }
  static void TearDownTestSuite() { installed_.Remove(); }

  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    ASSERT_TRUE(installed_.Ok()) << installed_.Failure();
  }
  std::string State() const { return Root() + "/state"; }
  std::string Hive() const { return State() + "/registry/HKLM.hive"; }
  // The installed state anew, its machine hive with two stray bytes on a line of their own after its
  // last line (a damaged line that costs only itself).
  void Damaged() const {
    std::filesystem::remove_all(State());
    installed_.CopyTo(State());
    std::ofstream(Hive(), std::ios::binary | std::ios::app) << "\x01\x02\n";
  }

  static inline InstalledState installed_;
  static inline bool tracing_ = false;
};

TEST_F(HostHiveMendTest, KilledAtARenameOrOnAFullDiskTheMendKeepsThePrinterInstalled) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::vector<std::string> caps = {"caps", "bins"};
  // The calls of a kind (with the files they use) of a run that mends the hive.
  const auto calls = [&caps, this](const std::string& kind) {
    Damaged();
    const std::string log = Root() + "/calls.log";
    const Ran ran = RunTracedHostOn(State(), {"-y", "-e", "trace=" + kind}, caps, log);
    EXPECT_EQ(ran.exit, 0) << ran.output;
    EXPECT_NE(ran.output.find(Hive() + " was damaged"), std::string::npos) << ran.output;
    std::vector<std::string> found;
    std::istringstream lines(ReadText(log));
    for (std::string line; std::getline(lines, line);) {
      if (line.find('(') != std::string::npos) found.push_back(line);
    }
    return found;
  };
  // Killed at each rename.
  const std::string renames = "rename,renameat,renameat2";
  std::vector<std::vector<std::string>> tampers;
  for (size_t when = 1; when <= calls(renames).size(); ++when)
    tampers.push_back({"-e", "trace=" + renames, "-e", "inject=" + renames + ":signal=KILL:when=" + std::to_string(when)});
  ASSERT_FALSE(tampers.empty());
  // A disk full from the mend's first write on (every write after it fails too), or failing every flush.
  const std::vector<std::string> writes = calls("write,pwrite64");
  size_t first = 0;
  while (first < writes.size() && writes[first].find(Hive() + ".") == std::string::npos) ++first;
  ASSERT_LT(first, writes.size()) << "the run wrote no hive";
  tampers.push_back({"-e", "trace=write,pwrite64", "-e",
                     "inject=write,pwrite64:error=ENOSPC:when=" + std::to_string(first + 1) + "+"});
  tampers.push_back({"-e", "trace=fsync,fdatasync", "-e", "inject=fsync,fdatasync:error=ENOSPC"});
  for (const std::vector<std::string>& tamper : tampers) {
    SCOPED_TRACE(tamper.back());
    Damaged();
    RunTracedHostOn(State(), tamper, caps);
    EXPECT_TRUE(std::filesystem::exists(Hive())) << "the state holds no machine hive";
    const Ran next = RunHostOn(State(), caps);
    EXPECT_EQ(next.exit, 0) << next.output;
    EXPECT_EQ(next.output.find("not installed"), std::string::npos) << next.output;
    EXPECT_NE(next.output.find("printer: Trevan 5150"), std::string::npos) << next.output;
    // The damage kept once, and the hive mended.
    EXPECT_TRUE(std::filesystem::exists(Hive() + ".damaged.1"));
    EXPECT_FALSE(std::filesystem::exists(Hive() + ".damaged.2"));
    EXPECT_EQ(ReadText(Hive()).find("\x01\x02"), std::string::npos);
  }
}

}  // namespace
}  // namespace drvhost
