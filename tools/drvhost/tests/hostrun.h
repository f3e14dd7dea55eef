#pragma once
// The built host program run as a process of its own, for what main() decides (exit codes, messages)
// and for hosts that run side by side; the files it wrote, read back.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ps_support.h"

namespace drvhost {

// A run of the host to its end.
struct Ran {
  int exit = -1;
  std::string output;  // standard output and error
  // The host's message (its first line "drvhost: ..."), empty when it said none.
  std::string Said() const {
    const size_t at = output.find("drvhost: ");
    return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
  }
};

// drvhost run to its end with the arguments (the program's path goes ahead of them).
Ran RunHost(std::vector<std::string> args);

// drvhost run to its end on the state folder (`--state stateFolder` ahead of the arguments).
Ran RunHostOn(const std::string& stateFolder, std::vector<std::string> args);

// Whether this system lets a test trace the host and tamper with its calls (strace's syscall tampering):
// strace is there and may trace.
bool HostTracing();

// The command that runs drvhost on the state folder under strace with these options (`-e ...`), what
// strace traced going to `log`.
std::vector<std::string> TracedHostCommand(const std::string& stateFolder, const std::vector<std::string>& traceOptions,
                                           const std::vector<std::string>& args, const std::string& log);

// drvhost on the state folder run to its end under strace with these options (`-e ...`); what strace
// traced goes to `log`.
Ran RunTracedHostOn(const std::string& stateFolder, const std::vector<std::string>& traceOptions,
                    const std::vector<std::string>& args, const std::string& log = "/dev/null");

// Runs the shell script (its arguments $1...) as root in a mount namespace of its own, so that what it
// mounts ends with it. Nothing when this system gives the test no such namespace or mount; the script
// says "mounted" once its mounts are made and exits 77 when one is refused.
std::optional<Ran> InPrivateMounts(const std::string& script, const std::vector<std::string>& args);

// Mount lines for InPrivateMounts that make the folder $1 a full file system: a small one of its own,
// holding a copy of what the folder held, the rest taken by a filler file.
inline constexpr char kFillFolder[] =
    "mkdir -p /tmp/fillfolder.$$ && cp -a \"$1/.\" /tmp/fillfolder.$$/ || exit 77\n"
    "mount -t tmpfs -o size=8m tmpfs \"$1\" || exit 77\n"
    "cp -a /tmp/fillfolder.$$/. \"$1/\" && rm -rf /tmp/fillfolder.$$ || exit 77\n"
    "dd if=/dev/zero of=\"$1/.filler\" bs=4k 2>/dev/null\n"
    "echo mounted\n";
// Mount lines for InPrivateMounts that make the folder $1 read-only.
using drvtest::kReadOnlyFolder;

// A file's bytes, as text or as bytes; empty when it cannot be read.
std::string ReadText(const std::string& path);
std::vector<uint8_t> ReadBytes(const std::string& path);

// How often `part` stands in `text` (occurrences that overlap counted too).
size_t Count(const std::string& text, const std::string& part);

// The lines of a text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

// Arguments as a command line shows them, one space apart.
std::string Joined(const std::vector<std::string>& args);

// One run of the host: started by StartHost, ended by Wait.
class HostProcess {
 public:
  // Starts the host with these arguments; its standard error goes to `errorsFile`, its output nowhere.
  HostProcess(std::vector<std::string> args, std::string errorsFile) : errorsFile_(std::move(errorsFile)) {
    args.insert(args.begin(), DRVHOST_FILE);
    Start(args);
  }
  // Starts a command that runs the host (TracedHostCommand's: the host under a tracer), its program first.
  struct Command {
    std::vector<std::string> words;
  };
  HostProcess(Command command, std::string errorsFile) : errorsFile_(std::move(errorsFile)) { Start(command.words); }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;
  ~HostProcess() { Wait(); }

  // Waits for the end of the run: its exit code, or -1 when it did not start or a signal ended it.
  int Wait() {
    if (pid_ > 0) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = 0;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return code_;
  }
  // Whether the run goes on; once it has ended, Wait answers its exit code at once.
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (ended == 0) return true;
    pid_ = 0;
    code_ = ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  // Sends the signal to the run while it has not been waited for; false when it could not (never started,
  // already waited for), so that no id of -1 or 0 ever reaches kill(), which would signal every process of
  // the user or of the group.
  bool Signal(int signal) const { return pid_ > 0 && ::kill(pid_, signal) == 0; }
  // What the run wrote to its standard error.
  std::string Errors() const {
    std::ifstream in(errorsFile_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string errorsFile_;
  pid_t pid_ = -1;
  int code_ = -1;

  void Start(std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    // posix_spawn, not fork: the child shares the test program's memory until it runs the host (a fork
    // copied the page tables of the sanitizers' large memory). Standard error goes to the errors file,
    // standard output nowhere.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 2, errorsFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
      pid_ = pid;
    } else {
      pid_ = -1;  // not started: Wait answers at once, as for a run that could not run the program
      code_ = 127;
    }
  }
};

}  // namespace drvhost
