#pragma once
// The built host program run as a process of its own, for what main() decides (exit codes, messages)
// and for hosts that run side by side.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace drvhost {

// One run of the host: started by StartHost, ended by Wait.
class HostProcess {
 public:
  // Starts the host with these arguments; its standard error goes to `errorsFile`, its output nowhere.
  HostProcess(std::vector<std::string> args, std::string errorsFile) : errorsFile_(std::move(errorsFile)) {
    args.insert(args.begin(), DRVHOST_FILE);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ != 0) return;
    const int errors = ::open(errorsFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (errors < 0 || null < 0 || ::dup2(errors, 2) < 0 || ::dup2(null, 1) < 0) ::_exit(126);
    ::execv(DRVHOST_FILE, argv.data());
    ::_exit(127);
  }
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
  // The process's id while it runs.
  pid_t Pid() const { return pid_; }
  // What the run wrote to its standard error.
  std::string Errors() const {
    std::ifstream in(errorsFile_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string errorsFile_;
  pid_t pid_ = -1;
  int code_ = -1;
};

}  // namespace drvhost
