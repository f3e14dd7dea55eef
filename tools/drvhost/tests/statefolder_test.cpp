// The host's state folder when a step cannot finish: an installation killed on its way, a disk that fills
// while the printer is set up, a folder that cannot be written. No step that failed is reported as done,
// and the next installation sets the printer up fully.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hostrun.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

class HostStateFolderTest : public drvtest::PlatformFixture {
 protected:
  std::string State() const { return Root() + "/state"; }
  static Ran Host(const std::string& state, std::vector<std::string> args) {
    args.insert(args.begin(), {"--state", state});
    return RunHost(std::move(args));
  }
  // A finished installation: its listing has the UUID the user-interface library gave the printer.
  static void ExpectInstalled(const Ran& install) {
    EXPECT_EQ(install.exit, 0) << install.output;
    EXPECT_NE(install.output.find("printer: Trevan 5150dtn installed\n"), std::string::npos) << install.output;
    EXPECT_EQ(install.output.find("uuid: (none)"), std::string::npos) << install.output;
    EXPECT_NE(install.output.find("watermark 2: \"Draft\""), std::string::npos) << install.output;
  }
  // A state without the printer: a command says so and works on a state of its own.
  void ExpectNotInstalled(const std::string& state) {
    const Ran caps = Host(state, {"caps", "bins"});
    EXPECT_EQ(caps.exit, 0) << caps.output;
    EXPECT_NE(caps.output.find("the printer is not installed in"), std::string::npos) << caps.output;
  }
};

// The lines of a hive's key, from its header to the next key's.
std::string KeyLines(const std::string& hive, const std::string& header) {
  const size_t at = hive.find(header);
  if (at == std::string::npos) return {};
  const size_t end = hive.find("\n[", at);
  return hive.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// An installation killed by a signal while the user-interface library sets the printer up leaves no
// printer: the commands that follow say it is not installed, and the next installation sets it up fully
// and can be removed.
//
// The moment is found under the lock every registry call of the processes sharing the state takes: while
// the test holds it, the host changes no hive, so a printer key that still carries the spooler's mark of
// a pending set-up is one whose set-up cannot finish before the signal, however fast or slow either
// process runs. An installation that got through unseen (the test not run for all of it) is removed and
// run again.
class HostKilledInstallTest : public HostStateFolderTest, public ::testing::WithParamInterface<int> {};

TEST_P(HostKilledInstallTest, LeavesNoPrinterAndTheNextInstallSetsItUp) {
  const std::string hive = State() + "/registry/HKLM.hive";
  const std::string key = "\\Printers\\Trevan 5150dtn]";
  bool killed = false;
  for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
    HostProcess install({"--state", State(), "install"}, Root() + "/install.err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    bool finished = false;
    while (!killed && !finished) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the install did not begin: " << install.Errors();
      const int lock = ::open((State() + "/registry/hives.lock").c_str(), O_RDWR | O_CLOEXEC);
      if (lock < 0) {  // no registry yet
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      int signalled = 0;
      if (::flock(lock, LOCK_EX) == 0) {
        const std::string lines = KeyLines(ReadText(hive), key);
        if (lines.find("\"Set Up Pending\"=dword:00000001") != std::string::npos) {
          signalled = install.Signal(GetParam()) ? 1 : -1;
        } else if (lines.find("\"Name\"=") != std::string::npos) {
          finished = true;  // set up, and the mark gone
        }
      }
      ::close(lock);  // the host takes its next registry call
      ASSERT_GE(signalled, 0) << "the signal was not sent";
      killed = signalled == 1;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (killed) {
      EXPECT_EQ(install.Wait(), -1) << "the install ended before the signal: " << install.Errors();
      break;
    }
    EXPECT_EQ(install.Wait(), 0) << install.Errors();
    const Ran removed = Host(State(), {"remove"});
    ASSERT_EQ(removed.exit, 0) << removed.output;
  }
  ASSERT_TRUE(killed) << "five installations ended before the test could stop one";
  ExpectNotInstalled(State());
  ExpectInstalled(Host(State(), {"install"}));
  const Ran again = Host(State(), {"install"});
  EXPECT_EQ(again.exit, 1);
  EXPECT_NE(again.output.find("the printer is installed already"), std::string::npos) << again.output;
  const Ran removed = Host(State(), {"remove"});
  EXPECT_EQ(removed.exit, 0) << removed.output;
  EXPECT_EQ(ReadText(hive).find(key), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, HostKilledInstallTest, ::testing::Values(SIGINT, SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "Interrupt" : info.param == SIGTERM ? "Terminate" : "Kill");
                         });

// An installation on a disk that fills while the printer is set up (a small file system from a fifth of
// the pages a finished installation writes, the registry's temporary copy counted, to more than them all)
// either finishes or fails naming the full disk; a failed one leaves no printer, and once there is room
// the next installation sets it up fully.
class HostFullDiskInstallTest : public HostStateFolderTest, public ::testing::WithParamInterface<int> {};

TEST_P(HostFullDiskInstallTest, FailsOrFinishesAndTheNextInstallSetsThePrinterUp) {
  // What a finished installation leaves in its state folder.
  const std::string reference = Root() + "/reference";
  ExpectInstalled(Host(reference, {"install"}));
  constexpr uintmax_t kPage = 4096;  // the file system's unit
  uintmax_t pages = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(reference)) {
    if (entry.is_regular_file()) pages += 2 * ((entry.file_size() + kPage - 1) / kPage);
  }
  const uintmax_t size = std::max<uintmax_t>((pages * static_cast<uintmax_t>(GetParam()) + 9) / 10, 1) * kPage;
  const std::string copy = Root() + "/copy";
  std::filesystem::create_directories(State());
  std::filesystem::create_directories(copy);
  const std::optional<Ran> full = InPrivateMounts(
      "mount -t tmpfs -o size=$2 tmpfs \"$1\" || exit 77\n"
      "echo mounted\n"
      "\"$4\" --state \"$1\" install\n"
      "echo \"exit $?\"\n"
      "cp -a \"$1/.\" \"$3/\"\n",
      {State(), std::to_string(size), copy, DRVHOST_FILE});
  if (!full) GTEST_SKIP() << "no mount namespace of the test's own with a small file system (needs root)";
  SCOPED_TRACE("a file system of " + std::to_string(size / kPage) + " pages for " + std::to_string(pages));
  const bool finished = full->output.find("exit 0\n") != std::string::npos;
  if (finished) {
    EXPECT_EQ(full->output.find("uuid: (none)"), std::string::npos) << full->output;
    EXPECT_NE(full->output.find("watermark 2: \"Draft\""), std::string::npos) << full->output;
    const Ran again = Host(copy, {"install"});
    EXPECT_NE(again.output.find("the printer is installed already"), std::string::npos) << again.output;
    return;
  }
  EXPECT_NE(full->output.find("exit 1\n"), std::string::npos) << full->output;
  EXPECT_EQ(full->output.find(" installed\n"), std::string::npos) << full->output;
  EXPECT_NE(full->output.find("the disk of the state folder is full"), std::string::npos) << full->output;
  ExpectNotInstalled(copy);
  ExpectInstalled(Host(copy, {"install"}));
}

INSTANTIATE_TEST_SUITE_P(TenthsOfTheInstallation, HostFullDiskInstallTest, ::testing::Values(2, 5, 8, 10, 13));

// A state folder that cannot be written (a read-only mount of it, as root; without root, a folder without
// write permission): removal fails and says why, and the printer stays installed; a command that needs to
// write the printer's data names the cause too.
TEST_F(HostStateFolderTest, RemoveOnAFolderThatCannotBeWrittenFailsAndKeepsThePrinter) {
  ExpectInstalled(Host(State(), {"install"}));
  std::vector<Ran> runs;
  std::string cause;
  if (::geteuid() == 0) {
    const std::optional<Ran> readOnly = InPrivateMounts(std::string(kReadOnlyFolder) +
                                                            "\"$2\" --state \"$1\" remove; echo \"exit $?\"\n"
                                                            "\"$2\" --state \"$1\" caps bins; echo \"exit $?\"\n",
                                                        {State(), DRVHOST_FILE});
    if (!readOnly) GTEST_SKIP() << "no mount namespace of the test's own for a read-only mount of the folder";
    runs.push_back(*readOnly);
    cause = "the state folder is read-only";
  } else {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(State())) {
      if (entry.is_directory()) ::chmod(entry.path().c_str(), 0555);
    }
    ::chmod(State().c_str(), 0555);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"remove"}, {"caps", "bins"}}) {
      Ran ran = Host(State(), args);
      ran.output += "exit " + std::to_string(ran.exit) + "\n";
      runs.push_back(ran);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(State())) {
      if (entry.is_directory()) ::chmod(entry.path().c_str(), 0755);
    }
    ::chmod(State().c_str(), 0755);
    cause = "access is denied";
  }
  std::string said;
  for (const Ran& ran : runs) said += ran.output;
  EXPECT_EQ(said.find("removed"), std::string::npos) << said;
  const size_t refused = said.find("drvhost: the spooler did not delete the printer: " + cause);
  ASSERT_NE(refused, std::string::npos) << said;
  // The removal fails the run.
  const size_t exited = said.find("exit ", refused);
  ASSERT_NE(exited, std::string::npos) << said;
  EXPECT_NE(said.compare(exited, 7, "exit 0\n"), 0) << said;
  // Reading the installed printer writes nothing: caps still answers on the folder that cannot be written.
  EXPECT_NE(said.find("DC_BINS (6): 3\n"), std::string::npos) << said;
  // The printer is still there, whole.
  const Ran again = Host(State(), {"install"});
  EXPECT_NE(again.output.find("the printer is installed already"), std::string::npos) << again.output;
  const Ran removed = Host(State(), {"remove"});
  EXPECT_EQ(removed.exit, 0) << removed.output;
  ExpectNotInstalled(State());
}

// A host whose standard output and error go into a pipe that is full and never read: it stops at the
// first write that reaches the pipe, and ends when the object kills it.
class StuckHost {
 public:
  explicit StuckHost(std::vector<std::string> args) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    readEnd_ = ends[0];
    const int flags = ::fcntl(ends[1], F_GETFL);
    ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
    const char byte = 'x';
    while (::write(ends[1], &byte, 1) == 1) {
    }
    ::fcntl(ends[1], F_SETFL, flags);  // the host's writes wait for room
    args.insert(args.begin(), DRVHOST_FILE);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::dup2(ends[1], 1) < 0 || ::dup2(ends[1], 2) < 0) ::_exit(126);
      ::execv(DRVHOST_FILE, argv.data());
      ::_exit(127);
    }
    ::close(ends[1]);
  }
  StuckHost(const StuckHost&) = delete;
  StuckHost& operator=(const StuckHost&) = delete;
  ~StuckHost() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (readEnd_ >= 0) ::close(readEnd_);
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int readEnd_ = -1;
};

// Whether a process holds the lock of this file.
bool Held(const std::string& lockFile) {
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// What a host killed at its start leaves is cleared by the next one: the state folder a run without an
// installed printer makes in TMPDIR, and the temporary files of the resident font list in the driver folder. The
// folders and files of hosts that still run stay, and a font list that has not changed is not written again.
TEST_F(HostStateFolderTest, WhatAHostKilledAtItsStartLeftIsClearedByTheNextOne) {
  const std::string temp = Root() + "/tmp";
  std::filesystem::create_directories(temp);
  const std::string previous = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
  ::setenv("TMPDIR", temp.c_str(), 1);
  const auto stateFolders = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("drvhost-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  {
    // A --state folder without the printer: the host says so on its standard error just after it has
    // made a folder of its own, and stays there, the pipe full, until it is killed; it is killed once its
    // folder is held, as a host's folder is for as long as it runs.
    StuckHost killed({"--state", Root() + "/no-state", "caps"});
    ASSERT_TRUE(killed.Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!(stateFolders().size() == 1 && Held(temp + "/" + stateFolders().front() + "/in-use.lock"))) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the host held no state folder";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_EQ(stateFolders().size(), 1u) << "the killed host made no folder";
  // Folders of other hosts: one that runs (it holds its folder's lock), one whose lock nobody holds, one
  // without a lock file that is old and one just made, and a folder of another name.
  const auto make = [&](const std::string& name, bool lockFile) {
    std::filesystem::create_directories(temp + "/" + name + "/registry");
    if (lockFile) std::ofstream(temp + "/" + name + "/in-use.lock");
  };
  make("drvhost-runs01", true);
  const int held = ::open((temp + "/drvhost-runs01/in-use.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  make("drvhost-ended0", true);
  make("drvhost-oldone", false);
  std::filesystem::last_write_time(temp + "/drvhost-oldone",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  make("drvhost-newone", false);
  make("drvhost-other-name", false);
  std::filesystem::last_write_time(temp + "/drvhost-other-name",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  std::string output;
  EXPECT_EQ(drvtest::RunProgram({DRVHOST_FILE, "caps", "bins"}, &output), 0) << output;
  EXPECT_EQ(stateFolders(), (std::vector<std::string>{"drvhost-newone", "drvhost-other-name", "drvhost-runs01"}));
  ::close(held);
  if (previous.empty()) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", previous.c_str(), 1);
  }

  // The resident font list of an installed printer.
  ExpectInstalled(Host(State(), {"install"}));
  EXPECT_EQ(Host(State(), {"-o", Root() + "/one.pxl"}).exit, 0);
  const std::string list = State() + "/driver/t5150rom.fls";
  struct stat before {};
  ASSERT_EQ(::stat(list.c_str(), &before), 0);
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string stale = list + "." + std::to_string(ended) + ".tmp";
  const std::string running = list + "." + std::to_string(::getpid()) + ".tmp";
  std::ofstream(stale) << "half a list";
  std::ofstream(running) << "a list being written";
  const Ran job = Host(State(), {"-o", Root() + "/two.pxl"});
  EXPECT_EQ(job.exit, 0) << job.output;
  struct stat after {};
  ASSERT_EQ(::stat(list.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the unchanged list was written again";
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(running));
}

}  // namespace
}  // namespace drvhost
