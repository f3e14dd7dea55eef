// Runs of the host that did their work end with the exit status of that work, never by a signal at
// their exit: the user-interface library's keep-alive gives its load back on a thread of its own while
// the main thread runs the exit handlers, and a library unloaded under them takes their code away.
// Hosts run side by side on one installed state, as a script runs them; each kind of run is one that
// ends right after the library was used: a cut DEVMODE refused by check, the watermark details dialog
// cancelled, a print. DRV_HOST_EXIT_ROUNDS=<n> runs each kind n times (default 3).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "hoststate.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

constexpr int kAtOnce = 6;

// Starts the host with the arguments, its output and errors thrown away.
pid_t Start(std::vector<std::string> args) {
  args.insert(args.begin(), DRVHOST_FILE);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(126);
  ::execv(DRVHOST_FILE, argv.data());
  ::_exit(127);
}

// The exit status as a shell shows it: 128 and the signal's number for a run a signal ended.
int ShellStatus(int status) { return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status); }

class HostExitTest : public drvtest::PlatformFixture {
 protected:
  static void SetUpTestSuite() { installed_.Make("hostexit"); }
  static void TearDownTestSuite() { installed_.Remove(); }
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    ASSERT_TRUE(installed_.Ok()) << installed_.Failure();
  }
  static inline InstalledState installed_;
};

TEST_F(HostExitTest, RunsSideBySideEndWithTheirOwnExitStatus) {
  const std::string state = Root() + "/state";
  installed_.CopyTo(state);
  // A DEVMODE file cut short: check refuses it (exit status 1).
  const std::string whole = Root() + "/whole.dm";
  const std::string cut = Root() + "/cut.dm";
  const Ran made = RunHostOn(state, {"devmode", "--out", whole});
  ASSERT_EQ(made.exit, 0) << made.output;
  const std::string bytes = ReadText(whole);
  ASSERT_GT(bytes.size(), 300u);
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, 300);

  struct Kind {
    const char* name;
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Kind> kinds = {
      {"check of a cut DEVMODE", {"check", "--devmode", cut}, 1},
      {"watermark details cancelled", {"properties", "--click", "Effects/Edit...", "--cancel"}, 0},
      {"print", {"-o", Root() + "/job.pxl"}, 0},
  };
  const char* asked = std::getenv("DRV_HOST_EXIT_ROUNDS");
  const int rounds = asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 3;

  std::map<pid_t, const Kind*> running;
  std::map<std::string, std::map<int, int>> statuses;  // kind: status: runs
  auto reap = [&] {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    if (pid <= 0) return false;
    auto it = running.find(pid);
    if (it == running.end()) return true;
    ++statuses[it->second->name][ShellStatus(status)];
    running.erase(it);
    return true;
  };
  for (int round = 0; round < rounds; ++round) {
    for (const Kind& kind : kinds) {
      while (running.size() >= kAtOnce && reap()) {
      }
      std::vector<std::string> args = {"--state", state};
      args.insert(args.end(), kind.args.begin(), kind.args.end());
      const pid_t pid = Start(args);
      ASSERT_GT(pid, 0);
      running[pid] = &kind;
    }
  }
  while (!running.empty() && reap()) {
  }
  for (const Kind& kind : kinds) {
    const std::map<int, int> expected = {{kind.status, rounds}};
    EXPECT_EQ(statuses[kind.name], expected) << kind.name << " (exit status: runs)";
  }
}

}  // namespace
}  // namespace drvhost
