#pragma once
// drvhost run to its end on a test's own state folder, as the command-line tests drive it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ps_support.h"

namespace drvhost {

// Runs drvhost with `--state stateFolder` ahead of the arguments; what it printed. A run whose exit code
// is not 0 (or, with succeeds false, is 0) fails the test.
inline std::string RunHostIn(const std::string& stateFolder, std::vector<std::string> args, bool succeeds = true) {
  args.insert(args.begin(), {DRVHOST_FILE, "--state", stateFolder});
  std::string output;
  EXPECT_EQ(drvtest::RunProgram(args, &output) == 0, succeeds) << output;
  return output;
}

}  // namespace drvhost
