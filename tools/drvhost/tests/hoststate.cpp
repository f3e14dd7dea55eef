// drvhost run on a test's own state folder.
#include "hoststate.h"

#include <unistd.h>

#include <fstream>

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

}  // namespace drvhost
