#pragma once
// drvhost run to its end on a test's own state folder, as the command-line tests drive it: a printer
// installed into the folder, its document sheet closed with OK, the sample job printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostrun.h"

namespace drvhost {

// The longest a traced host run may take to reach its stop, or to be seen waiting on a lock.
inline constexpr int kHostStopSeconds = 300;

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

// What two runs at once came to: one held between its reading of the stores and its OK, the other run to
// its end meanwhile.
struct HeldRuns {
  int heldExit = -1;
  std::string heldErrors;
  int otherExit = -1;
  std::string otherErrors;
};

// Runs the sheet `held` (its steps, drawing its page `page`) and, once it has read the stores, the run
// `other` to its end; only then does the held sheet go on to its OK. The held sheet is held open between
// its reading and its OK not by timing: it draws its page (--render) into a fifo whose buffer holds less
// than the picture, and nothing reads it until the other run has ended; a picture larger than the buffer
// proves that the held sheet could not pass its drawing before then. Fails the test (fatally) when the
// sheets do not run so.
void RunWhileHeld(const std::string& root, const std::string& state, const std::vector<std::string>& held,
                  const std::string& page, const std::vector<std::string>& other, HeldRuns* runs);

// The calls of flock() that the run `args` makes on the state folder (on a copy of it, which is removed),
// traced to its end: the registry's lock between processes, taken and let go. 0 where the run fails.
int LockCalls(const std::string& root, const std::string& state, const std::vector<std::string>& args);

// Runs `held` on the state folder under the tracer, which stops it at its `when`th flock() call (not by
// timing: the stop signal comes as the call returns, so the run is held with the registry's lock where the
// call took it, without it where the call let it go), then the run `other` until it ends or waits for that
// lock; only then does the held run go on. Fails the test (fatally) where the held run ends without
// reaching that call.
void RunBesideHeldLockCall(const std::string& root, const std::string& state, const std::vector<std::string>& held,
                           int when, const std::vector<std::string>& other, HeldRuns* runs);

// The sizes the user saved that `caps` lists on the printer of the state folder: each name, with its size
// as `caps papersize` gives it ("127.0 x 177.8 mm").
std::map<std::string, std::string> SavedSizes(const std::string& stateFolder);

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
