#pragma once
// What every command of one host run shares: the platform's state it works in and the printer it talks
// to. Each command calls these before it does its own work, so that caps, check, devmode, properties and
// printing answer for the same printer, set up the same way, with or without --state.
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "options.h"

namespace drvhost {

class TemporaryStateRoot;

// The driver data file of each page language.
struct ModelFile {
  Language language;
  std::string path;
};

// The platform's state of a run: the folder --state names when the printer is installed there (or the
// command is install, or remove on a folder that holds a state), else a temporary folder of the run's
// own, removed at its end; `note` says when a named folder was passed over. A folder that holds no state
// is not touched: neither made nor filled (remove then fails, and so does properties, whose sheets save on
// the printer). An install running on the folder is waited for. False, with a one-line message, when no
// folder can be used.
class RunState {
 public:
  RunState();
  ~RunState();
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;
  bool Open(const Options& options, std::string* note, std::string* error);
  // The --state folder passed over for a state of the run's own, since it holds no printer; empty when the
  // run works on the printer installed there, or was given no --state.
  const std::string& PassedOver() const { return passedOver_; }

  // On the printer installed in --state, the run takes that printer as it was installed: its model and
  // page language replace the defaults of `options`. A --printer or --language that names another is
  // refused (false, with a one-line message): only install sets a state's printer up. Nothing to do on a
  // state of the run's own, or for install.
  bool TakeInstalledPrinter(Options* options, std::span<const ModelFile> models, std::string* error) const;

  // After an install that did not install the printer: the folders and files the run made in --state (the
  // folder itself, its parents, the platform's folders in it, the install lock file) are removed, so that
  // the folder is as it was before the run. Nothing is removed where a printer is installed there.
  void LeaveNothingMade();

  // The file in --state whose lock an install holds from the folder's making to the run's end, so that
  // installs on one folder run one after the other.
  static constexpr const char* kInstallLockFile = "install.lock";

 private:
  // For install: makes --state and takes its install lock (waiting for another install on the folder to
  // end), then notes what the folder holds. False, with a one-line message, when the folder cannot be made.
  bool HoldFolder(const std::string& state, std::string* error);
  // Notes, before install makes the folder, what of it is there.
  void RecordFolder(const std::string& state);

  std::unique_ptr<TemporaryStateRoot> temporary_;
  bool installed_ = false;  // the run works on the printer installed in --state
  // For install: the outermost folder of --state that the run made (empty when --state was there), and
  // what --state held when the run took its install lock (without the lock: before the run).
  std::filesystem::path made_;
  std::filesystem::path state_;
  std::vector<std::filesystem::path> held_;
  bool rooted_ = false;  // the platform's state is the one in --state
  std::string passedOver_;
  int installLock_ = -1;   // the install lock file, locked (install only)
  bool lockMade_ = false;  // the run made the install lock file
};

// The printer of the run, in the platform's state: the one installed there, else the --printer model
// installed now through the spooler, whose events let the user-interface library set it up as install
// does. Its driver entry takes the driver data file of --language and the built libraries; a printer
// installed before the run keeps its installed options. The caller has the shared classes of the graphics
// library registered. False, with a one-line message, when anything fails.
bool SetUpHostPrinter(const Options& options, const std::string& modelFile, const std::string& uiLibrary,
                      std::string* error);

// The model of the printer of the run ("5150", "5150dt" or "5150dtn"): the one --printer names, else the
// one whose driver is installed.
std::string HostPrinterModel(const Options& options);

// The folder of the printer's driver files under the platform's state root, where its resident font
// list lies.
std::string HostDriverFolder();

// What one job reads of the printer's stores (its DEVMODE, the installed options it is checked against,
// the driver's reads as the DC and the document start) is of one version, whatever another process
// commits meanwhile: the calling thread reads in one read transaction of the registry from the scope's
// start to its end. It ends with a commit, so that what the libraries write inside it stays: Commit
// answers whether it did (with the message of a commit that failed, whose writes are all lost); a scope
// left without Commit (a run that failed already) commits and tells a failure on standard error.
class JobReadScope {
 public:
  JobReadScope();
  ~JobReadScope();
  JobReadScope(const JobReadScope&) = delete;
  JobReadScope& operator=(const JobReadScope&) = delete;
  // Ends the scope: false, with the message, when the commit failed.
  bool Commit(std::string* error);

 private:
  bool held_ = false;
};

}  // namespace drvhost
