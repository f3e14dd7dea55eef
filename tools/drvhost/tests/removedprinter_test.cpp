// A run on the printer installed in a state folder that another run's remove takes away under it: the run
// is stopped by the tracer where it loads the user-interface library (not by timing), the remove runs to
// its end, and the stopped run goes on and fails saying that the printer was removed, ahead of the step
// that failed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hostrun.h"
#include "hoststate.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {


// The id of the run the tracer stopped, once its log says so; 0 while it has not.
pid_t StoppedInLog(const std::string& log) {
  const std::string traced = ReadText(log);
  return traced.find("--- stopped by SIGSTOP ---") != std::string::npos ? std::stoi(traced) : 0;
}

// Sends a stopped run on when the scope ends, unless it was sent on before.
class RunGoesOn {
 public:
  explicit RunGoesOn(pid_t pid) : pid_(pid) {}
  ~RunGoesOn() { Now(); }
  RunGoesOn(const RunGoesOn&) = delete;
  RunGoesOn& operator=(const RunGoesOn&) = delete;
  void Now() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
    pid_ = 0;
  }

 private:
  pid_t pid_;
};

class RemovedPrinterTest : public drvtest::PlatformFixture {};

TEST_F(RemovedPrinterTest, ARunWhosePrinterAnotherRunRemovesSaysSo) {
  if (!HostTracing()) GTEST_SKIP() << "strace cannot trace the host on this system";
  const std::vector<std::vector<std::string>> commands = {
      {"devmode", "--out", Root() + "/made.dm"}, {"-o", Root() + "/job.pxl", "--pages", "1"}, {"caps", "bins"}};
  int n = 0;
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(Joined(command));
    const std::string state = Root() + "/state" + std::to_string(++n);
    const Ran install = RunHostOn(state, {"install"});
    ASSERT_EQ(install.exit, 0) << install.output;
    const std::string log = Root() + "/run" + std::to_string(n) + ".log";
    HostProcess run(HostProcess::Command{TracedHostCommand(
                        state, {"-P", DRVUI_LIBRARY_FILE, "-e", "trace=openat", "-e", "inject=openat:signal=STOP:when=1"},
                        command, log)},
                    Root() + "/run" + std::to_string(n) + ".err");
    pid_t stopped = 0;
    for (int waited = 0; waited < kHostStopSeconds * 100 && stopped == 0 && run.Running(); ++waited) {
      stopped = StoppedInLog(log);
      if (stopped == 0) ::usleep(10 * 1000);
    }
    RunGoesOn goesOn(stopped);
    ASSERT_GT(stopped, 0) << "the run did not stop at the library's loading: " << run.Errors();
    const Ran remove = RunHostOn(state, {"remove"});
    goesOn.Now();
    EXPECT_EQ(remove.exit, 0) << remove.output;
    EXPECT_EQ(run.Wait(), 1) << run.Errors();
    EXPECT_NE(run.Errors().find("drvhost: the printer was removed from the state folder while this run used it "
                                "(another run's remove): "),
              std::string::npos)
        << run.Errors();
  }
}

}  // namespace
}  // namespace drvhost
