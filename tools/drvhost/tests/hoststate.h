#pragma once
// drvhost run to its end on a test's own state folder, as the command-line tests drive it: a printer
// installed into the folder, its document sheet closed with OK, the sample job printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostrun.h"

namespace drvhost {

// Runs drvhost with `--state stateFolder` ahead of the arguments; what it printed. A run whose exit code
// is not 0 (or, with succeeds false, is 0) fails the test.
std::string RunHostIn(const std::string& stateFolder, std::vector<std::string> args, bool succeeds = true);

// Installs the printer into the state folder, with the configuration lines when given (written to a file
// beside the folder). An installation that fails is a fatal failure of the test.
void InstallPrinter(const std::string& stateFolder, const std::string& config = "");

// The document sheet (opened on the DEVMODE file `on` when one is named) after the steps, closed with OK and
// its DEVMODE written to `out`: its listing. A run that fails fails the test.
std::string DocumentSheet(const std::string& stateFolder, const std::vector<std::string>& steps, const std::string& out,
                          const std::string& on = "");

// The sample job printed with the arguments (a DEVMODE, pages, the print options) into the file `job`: the
// job's bytes as text. A run that fails fails the test.
std::string PrintSample(const std::string& stateFolder, std::vector<std::string> args, const std::string& job);

// A printer installed once for a test suite into a folder of its own (below the system's temporary folder,
// named by the suite and the process) and copied for each test, so that the tests of a suite start from
// the same state without installing it again. Made in SetUpTestSuite, removed in TearDownTestSuite.
class InstalledState {
 public:
  // Installs the printer (with the configuration lines when given, and `install`'s own options), then runs
  // the host on it with each of `after` (each must succeed). False when one fails: Failure() says which.
  bool Make(const std::string& name, const std::string& config = "",
            const std::vector<std::string>& installOptions = {},
            const std::vector<std::vector<std::string>>& after = {});
  // Whether Make succeeded; what failed when it did not.
  bool Ok() const { return ok_; }
  const std::string& Failure() const { return failure_; }
  // The installed folder itself (left as it is: tests work on copies).
  std::string Folder() const { return folder_.string(); }
  // A copy of the installed state at `stateFolder` (which must not exist yet; its parent must).
  void CopyTo(const std::string& stateFolder) const;
  // Removes the installed folder.
  void Remove();

 private:
  std::filesystem::path folder_;
  bool ok_ = false;
  std::string failure_;
};

}  // namespace drvhost
