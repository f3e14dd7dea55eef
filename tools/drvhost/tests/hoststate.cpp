// drvhost run on a test's own state folder.
#include "hoststate.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/ps_support.h"

namespace drvhost {

std::string RunHostIn(const std::string& stateFolder, std::vector<std::string> args, bool succeeds) {
  args.insert(args.begin(), {DRVHOST_FILE, "--state", stateFolder});
  std::string output;
  EXPECT_EQ(drvtest::RunProgram(args, &output) == 0, succeeds) << output;
  return output;
}

void InstallPrinter(const std::string& stateFolder, const std::string& config) {
  std::vector<std::string> args = {"--state", stateFolder, "install"};
  if (!config.empty()) {
    const std::string file = stateFolder + ".config.txt";
    std::ofstream(file) << config;
    args.insert(args.end(), {"--config", file});
  }
  const Ran ran = RunHost(args);
  ASSERT_EQ(ran.exit, 0) << ran.output;
}

std::string DocumentSheet(const std::string& stateFolder, const std::vector<std::string>& steps, const std::string& out,
                          const std::string& on) {
  std::vector<std::string> args;
  if (!on.empty()) args = {"--devmode", on};
  args.insert(args.end(), {"properties", "--out", out});
  args.insert(args.end(), steps.begin(), steps.end());
  return RunHostIn(stateFolder, args);
}

std::string PrintSample(const std::string& stateFolder, std::vector<std::string> args, const std::string& job) {
  args.insert(args.end(), {"-o", job});
  RunHostIn(stateFolder, args);
  return ReadText(job);
}

bool InstalledState::Make(const std::string& name, const std::string& config,
                          const std::vector<std::string>& installOptions,
                          const std::vector<std::vector<std::string>>& after) {
  folder_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder_);
  const std::string state = folder_.string();
  std::vector<std::string> install = {"install"};
  install.insert(install.end(), installOptions.begin(), installOptions.end());
  if (!config.empty()) {
    const std::string file = state + ".config.txt";
    std::ofstream(file) << config;
    install.insert(install.end(), {"--config", file});
  }
  ok_ = false;
  failure_.clear();
  Ran ran = RunHostOn(state, install);
  if (ran.exit != 0) {
    failure_ = "the printer did not install: " + ran.output;
    return false;
  }
  for (const std::vector<std::string>& args : after) {
    ran = RunHostOn(state, args);
    if (ran.exit != 0) {
      failure_ = "the installed state's set-up failed (" + args.front() + "): " + ran.output;
      return false;
    }
  }
  ok_ = true;
  return true;
}

void InstalledState::CopyTo(const std::string& stateFolder) const {
  std::filesystem::copy(folder_, stateFolder, std::filesystem::copy_options::recursive);
}

void InstalledState::Remove() {
  if (folder_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
  std::filesystem::remove(folder_.string() + ".config.txt", ec);
}

void RunWhileHeld(const std::string& root, const std::string& state, const std::vector<std::string>& held,
                  const std::string& page, const std::vector<std::string>& other, HeldRuns* runs) {
  const std::string fifo = root + "/held.png";
  constexpr int kSeconds = 300;  // the longest either run may take
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // The reader is there before the writer, so that the sheet's opening of the fifo does not wait.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  const int capacity = ::fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0) << std::strerror(errno);
  std::vector<std::string> heldArgs = {"--state", state};
  heldArgs.insert(heldArgs.end(), held.begin(), held.end());
  heldArgs.insert(heldArgs.end(), {"--render", page, "--png", fifo});
  HostProcess first(heldArgs, root + "/held.err");
  // The held sheet has opened on the stores and draws its page once the fifo has bytes to read.
  pollfd drawn{reader, POLLIN, 0};
  for (int waited = 0; waited < kSeconds && ::poll(&drawn, 1, 1000) == 0 && first.Running(); ++waited) {
  }
  if ((drawn.revents & POLLIN) == 0) {
    ::close(reader);
    if (first.Running()) first.Signal(SIGKILL);
    FAIL() << "the held sheet drew nothing into the fifo (exit " << first.Wait() << "): " << first.Errors();
  }
  std::vector<std::string> otherArgs = {"--state", state};
  otherArgs.insert(otherArgs.end(), other.begin(), other.end());
  HostProcess second(otherArgs, root + "/other.err");
  for (int waited = 0; waited < kSeconds * 10 && second.Running(); ++waited) ::usleep(100 * 1000);
  EXPECT_FALSE(second.Running()) << "the other run could not end while the held sheet was open";
  // Only now is the picture read, and the held sheet goes on to its OK. A dialog is drawn again after each
  // of its steps: the fifo stays open for reading, and every picture is read, until the held run ends.
  size_t pictureBytes = 0;  // of the first picture
  bool firstRead = false;
  char buffer[4096];
  for (int waited = 0; waited < kSeconds * 100;) {
    pollfd more{reader, POLLIN, 0};
    if (::poll(&more, 1, 10) == 1 && (more.revents & POLLIN) != 0) {
      const ssize_t got = ::read(reader, buffer, sizeof buffer);
      if (got > 0) {
        if (!firstRead) pictureBytes += static_cast<size_t>(got);
        continue;
      }
    }
    // The picture's writer closed the fifo (or has yet to open it again).
    const bool closed = (more.revents & POLLHUP) != 0;
    firstRead = firstRead || closed;
    if (!first.Running()) break;
    if (closed) ::usleep(10 * 1000);
    ++waited;
  }
  ::close(reader);
  runs->otherExit = second.Wait();
  runs->otherErrors = second.Errors();
  runs->heldExit = first.Wait();
  runs->heldErrors = first.Errors();
  ASSERT_GT(pictureBytes, static_cast<size_t>(capacity))
      << "the picture fits the fifo: the held sheet was not held open while the other run saved (the held run: "
      << runs->heldErrors << ")";
}

namespace {

// The count of the calls in a tracer's log (a line each, the calls of `-e trace=` only).
int TracedCalls(const std::string& log, const std::string& call) {
  int calls = 0;
  for (const std::string& line : SplitLines(ReadText(log))) calls += line.find(" " + call + "(") != std::string::npos;
  return calls;
}

// The process the tracer stopped with SIGSTOP, by its log; 0 while none is.
pid_t StoppedByTracer(const std::string& log) {
  for (const std::string& line : SplitLines(ReadText(log))) {
    if (line.find("--- stopped by SIGSTOP ---") != std::string::npos) return static_cast<pid_t>(std::atol(line.c_str()));
  }
  return 0;
}

// Whether a process waits for the lock of the file: the kernel's list of locks names its waiters ("->").
bool WaitsForLock(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  for (const std::string& line : SplitLines(ReadText("/proc/locks")))
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  return false;
}
}  // namespace

int LockCalls(const std::string& root, const std::string& state, const std::vector<std::string>& args) {
  const std::string copy = root + "/lock-calls";
  const std::string log = root + "/lock-calls.log";
  std::filesystem::remove_all(copy);
  std::filesystem::copy(state, copy, std::filesystem::copy_options::recursive);
  const Ran ran = RunTracedHostOn(copy, {"-e", "trace=flock"}, args, log);
  std::filesystem::remove_all(copy);
  EXPECT_EQ(ran.exit, 0) << ran.output;
  return ran.exit == 0 ? TracedCalls(log, "flock") : 0;
}

void RunBesideHeldLockCall(const std::string& root, const std::string& state, const std::vector<std::string>& held,
                           int when, const std::vector<std::string>& other, HeldRuns* runs) {
  const std::string log = root + "/held.log";
  std::filesystem::remove(log);
  HostProcess first(HostProcess::Command{TracedHostCommand(
                        state, {"-e", "trace=flock", "-e", "inject=flock:signal=STOP:when=" + std::to_string(when)},
                        held, log)},
                    root + "/held.err");
  pid_t stopped = 0;
  for (int waited = 0; waited < kHostStopSeconds * 100 && stopped == 0 && first.Running(); ++waited) {
    stopped = StoppedByTracer(log);
    if (stopped == 0) ::usleep(10 * 1000);
  }
  // The process goes on however this ends, so that no run stays stopped.
  struct GoOn {
    pid_t pid;
    ~GoOn() {
      if (pid > 0) ::kill(pid, SIGCONT);
    }
  } goOn{stopped};
  if (stopped == 0) {
    runs->heldExit = first.Wait();
    runs->heldErrors = first.Errors();
    FAIL() << "the held run ended without reaching its flock call " << when << " (exit " << runs->heldExit
           << "): " << runs->heldErrors;
  }
  // Stopped where it holds the lock, the held run keeps the other waiting for it: that is where it goes on.
  const std::string lock = state + "/registry/hives.lock";
  std::vector<std::string> otherArgs = {"--state", state};
  otherArgs.insert(otherArgs.end(), other.begin(), other.end());
  HostProcess second(otherArgs, root + "/other.err");
  for (int waited = 0; waited < kHostStopSeconds * 100 && second.Running() && !WaitsForLock(lock); ++waited)
    ::usleep(10 * 1000);
  ::kill(stopped, SIGCONT);
  goOn.pid = 0;
  runs->otherExit = second.Wait();
  runs->otherErrors = second.Errors();
  runs->heldExit = first.Wait();
  runs->heldErrors = first.Errors();
}

std::map<std::string, std::string> SavedSizes(const std::string& stateFolder) {
  std::istringstream names(RunHostOn(stateFolder, {"caps", "papernames"}).output);
  std::istringstream sizes(RunHostOn(stateFolder, {"caps", "papersize"}).output);
  std::map<std::string, std::string> saved;
  // Both listings name the papers in one order, a line each.
  const std::string mark = "\" (a size the user saved)";
  for (std::string named, size; std::getline(names, named) && std::getline(sizes, size);) {
    const size_t end = named.find(mark);
    if (named.rfind("  \"", 0) != 0 || end == std::string::npos) continue;
    saved[named.substr(3, end - 3)] = size.substr(size.find_first_not_of(' '));
  }
  return saved;
}

}  // namespace drvhost
