// drvhost run on a test's own state folder.
#include "hoststate.h"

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

}  // namespace drvhost
