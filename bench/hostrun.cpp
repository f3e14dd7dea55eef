// The host program's commands run as a user runs them, each as a process of its own: on the printer
// installed in a state folder (--state), and without one, where each run sets the printer up in a state
// of its own that it removes at its end. Compare the two real_time figures of each command: a run without
// --state should take no more than one and a half times the run on the installed state.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The folder of the benchmark's files: a state with the printer installed, the DEVMODE and job files. It is
// made at its first use and removed with everything in it when the program ends (its path lives as long as
// the folder: a clean-up registered apart from it could outlive the path).
class WorkFolder {
 public:
  WorkFolder() : path_((std::filesystem::temp_directory_path() / "bench-hostrun-XXXXXX").string()) {
    if (::mkdtemp(path_.data()) == nullptr) {
      std::fprintf(stderr, "bench_hostrun: cannot make a work folder in %s\n",
                   std::filesystem::temp_directory_path().c_str());
      std::exit(1);
    }
  }
  ~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& Work() {
  static const WorkFolder work;
  return work.path();
}

// Runs the host with these arguments in the work folder, its output discarded; its exit code.
int Host(std::vector<std::string> args) {
  args.insert(args.begin(), DRVHOST_FILE);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 || ::chdir(Work().c_str()) != 0) ::_exit(126);
    ::execv(DRVHOST_FILE, argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Command {
  const char* name;
  std::vector<std::string> args;
};

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"caps", {"caps"}},
      {"devmode", {"devmode", "--out", "made.dm"}},
      {"check", {"check", "--devmode", "check.dm"}},
      {"properties", {"properties", "--out", "sheet.dm"}},
      {"job6pages", {"--pages", "6"}},
  };
  return commands;
}

// Installs the printer in the state folder and writes the DEVMODE that check reads, once.
void SetUp() {
  static const bool ready = [] {
    return Host({"--state", Work() + "/state", "install"}) == 0 && Host({"devmode", "--out", "check.dm"}) == 0;
  }();
  if (!ready) {
    // exit, not abort: the work folder goes with the program's static objects.
    std::fputs("bench_hostrun: the printer could not be installed in the work folder\n", stderr);
    std::exit(1);
  }
}

void BM_Host(benchmark::State& state, size_t command, bool installed) {
  SetUp();
  std::vector<std::string> args = Commands()[command].args;
  if (installed) args.insert(args.begin(), {"--state", Work() + "/state"});
  for (auto _ : state) {
    if (Host(args) != 0) {
      state.SkipWithError("the host failed");
      break;
    }
  }
}

const bool kRegistered = [] {
  for (size_t i = 0; i < Commands().size(); ++i) {
    const std::string name = Commands()[i].name;
    benchmark::RegisterBenchmark(("BM_Host/" + name + "/without_state").c_str(), BM_Host, i, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_Host/" + name + "/installed_state").c_str(), BM_Host, i, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
