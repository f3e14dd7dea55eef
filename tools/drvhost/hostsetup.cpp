#include "hostsetup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "filebytes.h"
#include "install.h"
#include "printjob.h"
#include "prnsetup.h"
#include "runtime/prnident.h"
#include "winplat/control.h"
#include "winplat/registry.h"
#include "winplat/spooler.h"
#include "winplat/sysinfo.h"
#include "winplat/unicode.h"
#include "winplat/lockrank.h"

namespace drvhost {

RunState::RunState() = default;

RunState::~RunState() {
  if (installLock_ >= 0) {
    winplat::lockrank::Released(&installLock_);
    ::close(installLock_);
  }
}

namespace {

// Whether a folder holds a platform's state: its registry folder, where the machine hive of an installed
// printer lives (an installation killed before its first hive write leaves only the folder and that
// write's temporary, which the next run on the state clears). A folder without it is read no further,
// since a read makes the state's folders and lock files.
bool HoldsState(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder / "registry", ec);
}

// Anything else in the place of the registry folder (a file): a registry that cannot be used, as a folder
// in the place of its hive is, never a state without a printer. Told before the state is opened, which
// would make the machine's folders in it; empty when there is nothing else there.
std::string RegistryInPlace(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::path registry = folder / "registry";
  const auto status = std::filesystem::status(registry, ec);
  if (!std::filesystem::exists(std::filesystem::symlink_status(registry, ec)) || std::filesystem::is_directory(status))
    return {};
  return registry.string() + (std::filesystem::is_regular_file(status) ? " is a file, not a folder" : " is not a folder");
}

// An install running on the folder holds its install lock from the folder's making to its end: a run that
// finds it held waits for the install to end (and says so), so that it finds the printer installed, or
// the folder as a refused install left it. The lock file is not made where there is none.
void WaitForInstall(const std::string& folder) {
  const std::string path = (std::filesystem::path(folder) / RunState::kInstallLockFile).string();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  int locked = 0;
  while ((locked = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0 && errno == EWOULDBLOCK) {
    std::fprintf(stderr, "drvhost: an install is running on %s; waiting for it to end\n", folder.c_str());
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
  }
  ::close(fd);
}

}  // namespace

bool RunState::Open(const Options& options, std::string* note, std::string* error) {
  installed_ = false;
  if (!options.state.empty()) {
    // Only install changes which printer a state holds, and only it makes the folder; remove deletes the
    // printer of a folder that holds a state, and the other commands work on the printer installed there,
    // and without one on a state of their own, so that no command leaves a printer half set up or a
    // folder it was not asked to make.
    const bool installs = options.command == Command::kInstall;
    const bool removes = options.command == Command::kRemove;
    std::error_code ec;
    if (installs && !HoldFolder(options.state, error)) return false;
    if (!installs) WaitForInstall(options.state);
    const auto status = std::filesystem::status(options.state, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
      *error = options.state + (std::filesystem::is_regular_file(status) ? " is a file, not a folder" : " is not a folder");
      return false;
    }
    if (const std::string other = RegistryInPlace(options.state); !other.empty()) {
      *error = other + "; " + options.state + " is left as it was";
      return false;
    }
    // The machine's hive there and empty held the printer the state's registry folder was made for.
    const std::filesystem::path hive = std::filesystem::path(options.state) / "registry" / "HKLM.hive";
    const bool emptied = std::filesystem::is_regular_file(hive, ec) && std::filesystem::file_size(hive, ec) == 0;
    if (installs || HoldsState(options.state)) {
      winplat::control::SetRoot(std::filesystem::absolute(options.state).string());
      rooted_ = true;
      // A registry that is there and cannot be read (no access, a folder in its place, a read error) is
      // no missing printer: the run fails with the cause, and install writes nothing over it.
      if (const std::string problem = winplat::control::RegistryProblem(); !problem.empty()) {
        *error = problem + "; " + options.state + " is left as it was";
        return false;
      }
      if (installs) return true;
      installed_ = PrinterInstalled();
      // A key line that did not read may be the printer's or its data's: the run goes on with neither a
      // printer of its own nor the printer's data made anew over what that line holds.
      const std::string unread = UnreadKeyLinesWords();
      if (installed_ && !removes && !unread.empty() && !PrinterInitialized()) {
        *error = "the record of the printer installed in " + options.state +
                 " was damaged: its data did not read; " + unread +
                 " (set that line right to have the printer's data back, or remove the printer and install it again)";
        return false;
      }
      if (installed_ || removes) return true;
      if (emptied || PrinterRecordDamaged()) {
        *error = "the record of the printer installed in " + options.state +
                 " was damaged: the spooler finds no printer in it " +
                 (unread.empty() ? std::string("(install the printer again)")
                                 : "; " + unread + " (set that line right to have the printer back, or install the printer again)");
        return false;
      }
    }
    if (removes) {
      *error = "the printer is not installed in " + options.state + "; " + options.state + " is left as it was";
      return false;
    }
    // What the sheets save (Quick Sets, watermarks, saved sizes, the device sheet's settings) would go to
    // a printer of the run's own and be lost with it.
    if (options.command == Command::kProperties) {
      *error = "the printer is not installed in " + options.state +
               " (run install first): properties is refused there, since what its sheets save would go to a "
               "printer of the run's own and be lost; " + options.state + " is left as it was";
      return false;
    }
    *note = "the printer is not installed in " + options.state + " (run install first); " + options.state +
            " is left as it was";
    passedOver_ = options.state;
  }
  temporary_ = std::make_unique<TemporaryStateRoot>();
  if (temporary_->path().empty()) {
    *error = "cannot make a temporary folder for the platform's state";
    return false;
  }
  return true;
}

bool RunState::HoldFolder(const std::string& state, std::string* error) {
  // Another install on the folder may hold the lock, and one that installed nothing removes the lock file
  // (and the folder, where it made it) before it lets go: the lock then taken is of a file no longer there,
  // and the folder is looked at again.
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (installLock_ >= 0) {
      winplat::lockrank::Released(&installLock_);
      ::close(installLock_);
    }
    installLock_ = -1;
    lockMade_ = false;
    RecordFolder(state);
    std::error_code made, ec;
    std::filesystem::create_directories(state, made);
    const auto status = std::filesystem::status(state, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) return true;  // Open says so
    if (made || !std::filesystem::is_directory(status)) {
      *error = "cannot make the folder " + state + ": " + (made ? made : ec).message();
      return false;
    }
    if (state_.empty()) return true;
    const std::string path = (state_ / kInstallLockFile).string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool created = fd >= 0;
    const bool existed = fd < 0 && errno == EEXIST;
    if (existed) fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The lock file was removed between the opens (by an install that installed nothing, as it let go):
    // the folder is looked at again, and the lock file made afresh.
    if (fd < 0 && existed && errno == ENOENT) continue;
    // Without the lock (a folder that takes no file, a system that refuses the lock) the install goes on as
    // before: its own writes then fail with their cause, since the registry's lock is refused as well.
    if (fd < 0) return true;
    int locked = 0;
    winplat::lockrank::Acquiring(winplat::LockId::kInstall, &installLock_);
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) winplat::lockrank::Released(&installLock_);
    if (locked != 0) {
      if (created) ::unlink(path.c_str());
      ::close(fd);
      return true;
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      installLock_ = fd;
      lockMade_ = created;
      // What the folder holds now is another run's or the user's, whoever made the folder.
      held_.clear();
      for (std::filesystem::directory_iterator it(state_, ec), end; !ec && it != end; it.increment(ec))
        held_.push_back(it->path().filename());
      return true;
    }
    winplat::lockrank::Released(&installLock_);
    ::close(fd);
  }
  *error = "cannot lock " + state + " for the installation: other installs on it kept removing its lock file";
  return false;
}

void RunState::RecordFolder(const std::string& state) {
  std::error_code ec;
  state_ = std::filesystem::absolute(state, ec);
  made_.clear();
  held_.clear();
  if (ec) return;
  // The outermost folder that is not there yet: create_directories makes it and those inside it.
  for (std::filesystem::path folder = state_.lexically_normal(); !folder.empty() && folder != folder.root_path();
       folder = folder.parent_path()) {
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) break;
    made_ = folder;
  }
  if (!made_.empty()) return;
  for (std::filesystem::directory_iterator it(state_, ec), end; !ec && it != end; it.increment(ec))
    held_.push_back(it->path().filename());
}

void RunState::LeaveNothingMade() {
  // A printer is looked for only in a state the run opened: asking the platform elsewhere would make its
  // folders where the platform keeps them by default.
  if (state_.empty() || temporary_ != nullptr || (rooted_ && PrinterInstalled())) return;
  // Only what the platform makes in a state folder, and only what was not there when the run took the
  // folder's install lock: a file of the user's, or of another run on the folder, stays. No other install
  // works in the folder while the lock is held.
  static constexpr const char* kPlatformFolders[] = {"drives", "registry", "spooler", "temp", "windows"};
  std::error_code ec;
  for (const char* name : kPlatformFolders) {
    if (std::find(held_.begin(), held_.end(), name) != held_.end()) continue;
    const std::filesystem::path path = state_ / name;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) std::filesystem::remove_all(path, ec);
  }
  // The lock file the run made goes while the lock is held: an install waiting for it then finds it gone and
  // takes the folder afresh.
  if (installLock_ >= 0 && lockMade_) std::filesystem::remove(state_ / kInstallLockFile, ec);
  // The folders the run made for the state, each once it is empty.
  if (made_.empty()) return;
  for (std::filesystem::path folder = state_.lexically_normal(); !folder.empty(); folder = folder.parent_path()) {
    if (!std::filesystem::remove(folder, ec) || folder == made_) break;
  }
}

std::string HostDriverFolder() { return winplat::control::Root() + "/driver"; }

namespace {

// The driver name of the installed printer; empty when it cannot be read.
std::u16string InstalledDriverName() { return GPrinterIdentity(nullptr, kPrinterName, 0).GetDriverName(); }

// The file name of the driver data file the installed printer's driver entry names; empty when it cannot
// be read.
std::string InstalledDataFileName() {
  std::u16string name = kPrinterName;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return {};
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<uint64_t> storage(needed / sizeof(uint64_t) + 1);
  std::u16string file;
  if (needed >= sizeof(DRIVER_INFO_2W) &&
      GetPrinterDriverW(printer, nullptr, 2, reinterpret_cast<LPBYTE>(storage.data()), needed, &needed)) {
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(storage.data());
    if (info->pDataFile != nullptr) file = reinterpret_cast<const char16_t*>(info->pDataFile);
  }
  ClosePrinter(printer);
  // A full path in Windows form.
  const size_t slash = file.find_last_of(u"\\/");
  return winplat::Utf16ToUtf8(slash == std::u16string::npos ? file : file.substr(slash + 1));
}

// The model ("5150", ...) whose entry the installed driver is named after: "QX Trevan 5150dt PCL XL";
// empty when it is none of them.
std::string InstalledModel() {
  const std::u16string driver = InstalledDriverName();
  for (const std::string& model : PrinterNames()) {
    const std::string entry = ModelEntryName(model) + " PCL XL";
    if (driver == std::u16string(entry.begin(), entry.end())) return model;
  }
  return {};
}

// The driver entry of a model ("QX Trevan 5150 PCL XL").
std::u16string DriverEntryOf(const std::string& model) {
  const std::string name = ModelEntryName(model) + " PCL XL";
  return std::u16string(name.begin(), name.end());
}

// The models of this driver whose driver entries the state holds ("5150", ...). Where the printer's record
// does not name its entry, these are the models it can have been installed as.
std::vector<std::string> InstalledEntryModels() {
  std::vector<std::string> models;
  HKEY drivers = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3",
                    0, KEY_READ, &drivers) != ERROR_SUCCESS)
    return models;
  for (const std::string& model : PrinterNames()) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(drivers, DriverEntryOf(model).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    RegCloseKey(key);
    models.push_back(model);
  }
  RegCloseKey(drivers);
  return models;
}

// The names of the saved sizes (the forms the registry keeps) whose lines in the registry file were
// damaged: their data does not read, and the spooler leaves them out.
std::vector<std::u16string> DamagedSavedSizes() {
  std::vector<std::u16string> names;
  HKEY forms = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms", 0, KEY_READ, &forms) !=
      ERROR_SUCCESS)
    return names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    BYTE record[64];
    DWORD length = 256, type = 0, size = sizeof record;
    const LONG read = RegEnumValueW(forms, i, name, &length, nullptr, &type, record, &size);
    if (read == static_cast<LONG>(ERROR_FILE_CORRUPT)) names.emplace_back(name, length);
    else if (read != ERROR_SUCCESS && read != static_cast<LONG>(ERROR_MORE_DATA)) break;
  }
  RegCloseKey(forms);
  return names;
}

// The newest copy of the machine's registry file kept aside when it holds a line for the saved size in the
// forms' key (the registry reads its copy); empty when none does.
std::string CopyHoldingSize(const std::u16string& size) {
  return winplat::control::KeptCopyHolding(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms",
                                           size);
}

// What became of a saved size whose line in the registry file was damaged, told by its name: where a
// copy of the registry file holds its line, it is taken out of the saved sizes (told once, and a size can
// be saved under its name again); else it stays, left out by the spooler, and is told at each run.
std::string TellDamagedSize(const std::u16string& size) {
  const std::string told =
      "the saved size \"" + winplat::Utf16ToUtf8(size) + "\" did not read (its line in the registry file was damaged)";
  const std::string copy = CopyHoldingSize(size);
  HKEY forms = nullptr;
  if (!copy.empty() &&
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms", 0, KEY_ALL_ACCESS,
                    &forms) == ERROR_SUCCESS) {
    const LONG deleted = RegDeleteValueW(forms, size.c_str());
    RegCloseKey(forms);
    if (deleted == ERROR_SUCCESS) return told + " and was taken out of the saved sizes; its line is kept in " + copy;
  }
  return told + ": it is left out of the sizes until a size is saved again under its name";
}

// The installed printer's record written again to name the driver entry; false with the cause in `error`.
bool NameDriverEntry(const std::u16string& entry, std::string* error) {
  std::u16string name = kPrinterName;
  PRINTER_DEFAULTSW defaults{};
  defaults.DesiredAccess = PRINTER_ALL_ACCESS;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, &defaults)) {
    *error = SpoolerFailure("the spooler does not open the printer", GetLastError());
    return false;
  }
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<uint64_t> storage(needed / sizeof(uint64_t) + 1);
  PRINTER_INFO_2W change{};
  bool ok = needed >= sizeof(PRINTER_INFO_2W) &&
            GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(storage.data()), needed, &needed);
  if (ok) {
    // Only the driver's name is written; the record's attributes stay as they are.
    change.Attributes = reinterpret_cast<const PRINTER_INFO_2W*>(storage.data())->Attributes;
    std::u16string driver = entry;
    change.pDriverName = reinterpret_cast<LPWSTR>(driver.data());
    ok = SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(&change), 0);
  }
  const DWORD cause = ok ? 0 : GetLastError();
  ClosePrinter(printer);
  if (!ok) *error = SpoolerFailure("the spooler could not write the printer's record", cause);
  return ok;
}

// The driver entry of the installed printer pointed at the driver data file and the built libraries,
// as install writes it. The entry is the one the printer's record names on its "Printer Driver" line: a
// line damaged in the state's files (gone, empty, or a name the spooler cannot keep) is told as such, and
// mended to name the one entry of this driver the state holds, or among several the one of the model
// --printer names (a model without an entry there is refused before: TakeInstalledPrinter); the run stops
// there (its model and language were taken without it) and the printer keeps its data. Where the model
// cannot be told, the user is asked to name it.
bool PointDriverEntry(const Options& options, const std::string& modelFile, const std::string& uiLibrary,
                      std::string* error) {
  winplat::control::PrinterSetup driver;
  driver.driverName = InstalledDriverName();
  driver.driverFolder = std::filesystem::path(DRVGDI_LIBRARY).parent_path().u16string();
  driver.driverFile = std::filesystem::path(DRVGDI_LIBRARY).filename().u16string();
  driver.configFile = std::filesystem::path(uiLibrary).u16string();
  driver.dataFile = std::filesystem::path(modelFile).u16string();
  const std::string damaged = "the record of the printer installed in " +
                              (options.state.empty() ? std::string("the run's state") : options.state) +
                              " was damaged: its \"Printer Driver\" line ";
  // The record mended to name the state's one entry (the one the record named), or of the state's entries
  // the one of the model the user names.
  const auto mend = [&](const std::string& what) {
    const std::vector<std::string> models = InstalledEntryModels();
    const bool named = std::find(options.used.begin(), options.used.end(), "--printer") != options.used.end() &&
                       std::find(models.begin(), models.end(), options.printer) != models.end();
    const std::string model = models.size() == 1 ? models.front() : named ? options.printer : std::string();
    if (model.empty()) {
      *error = damaged + what +
               (models.empty() ? " (the state holds no driver entry of this driver to name again: remove the printer "
                                 "and install it again)"
                               : " (name the model it was installed as with --printer, and the record is mended "
                                 "keeping the printer's Quick Sets, watermarks and installed options)");
      return false;
    }
    const std::u16string entry = DriverEntryOf(model);
    std::string failed;
    if (!NameDriverEntry(entry, &failed)) {
      *error = damaged + what + "; " + failed;
      return false;
    }
    *error = damaged + what + "; it names the driver entry \"" + winplat::Utf16ToUtf8(entry) +
             (models.size() == 1 ? "\" again" : "\" of the model --printer names") +
             ", and the printer keeps its Quick Sets, watermarks and installed options: run the command again";
    return false;
  };
  if (driver.driverName.empty()) return mend("is missing or empty");
  if (!winplat::control::AddPrinterDriver(driver)) {
    const DWORD cause = GetLastError();
    if (cause != ERROR_INVALID_PARAMETER) {
      *error = SpoolerFailure("the spooler could not write the installed printer's driver entry", cause);
      return false;
    }
    // Its start, whole characters only.
    constexpr size_t kShown = 40;
    std::u16string start = driver.driverName.substr(0, kShown);
    if (!start.empty() && start.back() >= 0xD800 && start.back() <= 0xDBFF) start.pop_back();
    const std::string name = winplat::Utf16ToUtf8(start) + (start.size() < driver.driverName.size() ? "..." : "");
    return mend("names a driver the spooler cannot keep (\"" + name + "\", " + std::to_string(driver.driverName.size()) +
                " characters)");
  }
  return true;
}

// Adds the printer as install adds it. The library's printer events wait for the spooler to finish
// adding the printer; in a state that no other process shares, the spooler is done when the call
// returns, so the wait passes on the platform's clock held at the present time (a clock already held
// stays as it is).
HANDLE AddPrinterOfTheRun(const std::string& modelFile, const std::string& uiLibrary, const std::string& entry,
                          std::string* error) {
  const bool hold = !winplat::control::ClockFrozen();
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

bool RunState::TakeInstalledPrinter(Options* options, std::span<const ModelFile> models, std::string* error) const {
  if (!installed_) return true;
  const auto given = [&](const char* option) {
    return std::find(options->used.begin(), options->used.end(), option) != options->used.end();
  };
  const std::string installed = ": the printer installed in " + options->state + " ";
  const std::string why = " (only install sets a state's printer up: remove it and install again for another)";
  std::string model = InstalledModel();
  if (model.empty()) {
    // A record that names none of the driver's entries (its "Printer Driver" line damaged): the printer is of
    // a model whose entry the state holds, the one there or one of them, and SetUpHostPrinter mends the
    // record to name it. A --printer of another model would point the printer's record and data at it.
    const std::vector<std::string> models = InstalledEntryModels();
    if (models.size() == 1) {
      model = models.front();
    } else if (given("--printer") && std::find(models.begin(), models.end(), options->printer) == models.end()) {
      std::string named;
      for (const std::string& entry : models) named += (named.empty() ? "a Trevan " : " or a Trevan ") + entry;
      *error = "--printer " + options->printer + installed +
               (models.empty() ? "has no driver entry of this driver in the state"
                               : "is " + named + ", the models whose driver entries the state holds") +
               " (its record's \"Printer Driver\" line was damaged; only install sets a state's printer up)";
      return false;
    }
  }
  if (!model.empty()) {
    if (given("--printer") && options->printer != model) {
      *error = "--printer " + options->printer + installed + "is a Trevan " + model + why;
      return false;
    }
    options->printer = model;
  }
  const std::string dataFile = InstalledDataFileName();
  for (const ModelFile& file : models) {
    if (std::filesystem::path(file.path).filename() != dataFile) continue;
    if (given("--language") && options->language != file.language) {
      *error = std::string("--language ") + LanguageName(options->language) + installed + "prints " +
               LanguageName(file.language) + why;
      return false;
    }
    options->language = file.language;
  }
  return true;
}

std::string HostPrinterModel(const Options& options) {
  if (std::find(options.used.begin(), options.used.end(), "--printer") != options.used.end()) return options.printer;
  const std::string model = InstalledModel();
  return model.empty() ? options.printer : model;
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
    // The printer installed in the state folder keeps what it was installed with; its driver entry only
    // takes the built libraries and this build's driver data file of its language.
    if (!PointDriverEntry(options, modelFile, uiLibrary, error)) return false;
    // What of the printer's own data does not read is made anew before the commands use it; the user
    // hears it once, as it is written back.
    // A run on data that cannot be written back still works with what was made anew, and says so.
    std::vector<std::string> told;
    std::string unwritten;
    if (!MendPrinterData(kPrinterName, ReadFileBytes(modelFile), &told, &unwritten)) told.push_back(unwritten);
    for (const std::u16string& size : DamagedSavedSizes()) told.push_back(TellDamagedSize(size));
    for (const std::string& line : told) std::fprintf(stderr, "drvhost: %s\n", line.c_str());
  }
  return true;
}

JobReadScope::JobReadScope() : held_(RegBeginTransaction(REG_TRANSACTION_READ) == ERROR_SUCCESS) {}

JobReadScope::~JobReadScope() {
  std::string error;
  if (!Commit(&error)) std::fprintf(stderr, "drvhost: %s\n", error.c_str());
}

bool JobReadScope::Commit(std::string* error) {
  if (!held_) return true;
  held_ = false;
  const LONG result = RegCommitTransaction();
  if (result == ERROR_SUCCESS) return true;
  std::string cause;
  switch (static_cast<DWORD>(result)) {
    case ERROR_DISK_FULL: cause = "the disk is full"; break;
    case ERROR_WRITE_PROTECT: cause = "the disk is read-only"; break;
    case ERROR_ACCESS_DENIED: cause = "access is denied"; break;
    case ERROR_LOCK_VIOLATION: cause = "the system refused the registry's lock"; break;
    default: cause = "the write failed"; break;
  }
  *error = "what the driver saved in the printer's settings as the job started was lost: the registry could not be "
           "written (" + cause + ", error " + std::to_string(result) + ")";
  return false;
}

}  // namespace drvhost
