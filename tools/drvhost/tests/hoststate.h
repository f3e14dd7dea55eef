#pragma once
// drvhost run to its end on a test's own state folder, as the command-line tests drive it: a printer
// installed into the folder, its document sheet closed with OK, the sample job printed.
#include <gtest/gtest.h>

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

}  // namespace drvhost
