#include "hostsetup.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "filebytes.h"
#include "install.h"
#include "printjob.h"
#include "prnsetup.h"
#include "winplat/control.h"
#include "winplat/spooler.h"
#include "winplat/sysinfo.h"

namespace drvhost {

RunState::RunState() = default;
RunState::~RunState() = default;

bool RunState::Open(const Options& options, std::string* note, std::string* error) {
  if (!options.state.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.state, ec);
    if (ec || !std::filesystem::is_directory(options.state)) {
      *error = "cannot use " + options.state + " for the platform's state";
      return false;
    }
    winplat::control::SetRoot(std::filesystem::absolute(options.state).string());
    // Only install and remove change which printer a state holds; the other commands work on the
    // printer installed there, and without one on a state of their own, so that no command leaves a
    // printer half set up.
    const bool setsUp = options.command == Command::kInstall || options.command == Command::kRemove;
    if (setsUp || PrinterInstalled()) return true;
    *note = "the printer is not installed in " + options.state + " (run install first); " + options.state +
            " is left as it was";
  }
  temporary_ = std::make_unique<TemporaryStateRoot>();
  if (temporary_->path().empty()) {
    *error = "cannot make a temporary folder for the platform's state";
    return false;
  }
  return true;
}

std::string HostDriverFolder() { return winplat::control::Root() + "/driver"; }

namespace {

// The driver name of the installed printer; empty when it cannot be read.
std::u16string InstalledDriverName() {
  std::u16string name = kPrinterName;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return {};
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<uint64_t> storage(needed / sizeof(uint64_t) + 1);
  std::u16string driver;
  if (needed >= sizeof(PRINTER_INFO_2W) &&
      GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(storage.data()), needed, &needed)) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(storage.data());
    if (info->pDriverName != nullptr) driver = reinterpret_cast<const char16_t*>(info->pDriverName);
  }
  ClosePrinter(printer);
  return driver;
}

// The driver entry of the installed printer pointed at the driver data file and the built libraries,
// as install writes it.
bool PointDriverEntry(const std::string& modelFile, const std::string& uiLibrary, std::string* error) {
  winplat::control::PrinterSetup driver;
  driver.driverName = InstalledDriverName();
  driver.driverFolder = std::filesystem::path(DRVGDI_LIBRARY).parent_path().u16string();
  driver.driverFile = std::filesystem::path(DRVGDI_LIBRARY).filename().u16string();
  driver.configFile = std::filesystem::path(uiLibrary).u16string();
  driver.dataFile = std::filesystem::path(modelFile).u16string();
  if (driver.driverName.empty() || !winplat::control::AddPrinterDriver(driver)) {
    *error = SpoolerFailure("the spooler refused the installed printer's driver entry", GetLastError());
    return false;
  }
  return true;
}

// Whether the platform's clock runs in real time (a caller may have frozen it at a time of its own).
bool ClockRunsInRealTime() {
  const DWORD before = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return GetTickCount() != before;
}

// Adds the printer as install adds it. The library's printer events wait for the spooler to finish
// adding the printer; in a state that no other process shares, the spooler is done when the call
// returns, so the wait passes on the platform's clock held at the present time (a clock already held
// stays as it is).
HANDLE AddPrinterOfTheRun(const std::string& modelFile, const std::string& uiLibrary, const std::string& entry,
                          std::string* error) {
  const bool hold = ClockRunsInRealTime();
  if (hold) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    winplat::control::SetClock(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  }
  HANDLE printer = AddPrinterThroughSpooler(modelFile, uiLibrary, entry, error);
  if (hold) winplat::control::UseRealClock();
  // The library's printer event fails the addition when it cannot set the printer up from the model.
  if (printer == nullptr)
    *error = "the user-interface library did not load the driver data file " + modelFile +
             " to set the printer up (" + *error + "; WINPLAT_DEBUG_OUTPUT=1 shows its reason)";
  return printer;
}

}  // namespace

std::string HostPrinterModel(const Options& options) {
  if (std::find(options.used.begin(), options.used.end(), "--printer") != options.used.end()) return options.printer;
  // The driver is named after its model entry: "QX Trevan 5150dt PCL XL".
  const std::u16string driver = InstalledDriverName();
  for (const std::string& model : PrinterNames()) {
    const std::string entry = ModelEntryName(model) + " PCL XL";
    if (driver == std::u16string(entry.begin(), entry.end())) return model;
  }
  return options.printer;
}

bool SetUpHostPrinter(const Options& options, const std::string& modelFile, const std::string& uiLibrary,
                      std::string* error) {
  // The printer this process installed for its runs in a state of theirs, with the model file and the
  // model entry it was installed with: a later run of the process in that state that names another
  // model gets a printer installed anew, as a run of its own would.
  static std::string ownRoot;
  static std::string ownModel;
  static std::string ownEntry;
  const std::string entry = ModelEntryName(options.printer);
  const bool own = ownRoot == winplat::control::Root() && PrinterInstalled();
  if (own && (ownModel != modelFile || ownEntry != entry)) {
    std::string removed;
    if (!RunRemove(&removed, error)) return false;
  }
  if (!PrinterInstalled()) {
    HANDLE printer = AddPrinterOfTheRun(modelFile, uiLibrary, entry, error);
    if (printer == nullptr) return false;
    ClosePrinter(printer);
    ownRoot = winplat::control::Root();
    ownModel = modelFile;
    ownEntry = entry;
  } else if (!own) {
    // The printer installed in the state folder: its driver entry takes the model of the language asked
    // for, and a model entry the command line names gives it that entry's installed options.
    if (!PointDriverEntry(modelFile, uiLibrary, error)) return false;
    if (std::find(options.used.begin(), options.used.end(), "--printer") != options.used.end()) {
      const std::vector<uint8_t> model = ReadFileBytes(modelFile);
      if (!InstallPrinterDefaults(kPrinterName, model, entry, error)) return false;
    }
  }
  return true;
}

}  // namespace drvhost
