#pragma once
// Control interface of the platform for the host program and the tests: where the state lives, what
// the simulated machine looks like, injected failures, and read-back of what the driver did.
// These calls are not Windows services; the driver code never calls them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "winplat/sysinfo.h"
#include "winplat/types.h"
#include "winplat/user.h"

namespace winplat::control {

// ---- State root ------------------------------------------------------------------------------
// The folder that holds registry hives, spooled jobs and the other state files. It comes from the
// environment variable WINPLAT_ROOT, else "<temp folder>/winplat-<uid>".
WINPLAT_API std::string Root();
// How the state's files (the registry's hives) are kept under a root:
//  - Durable: on disk, each write to a temporary file that is flushed and renamed over the file, and
//    processes that share the root keep apart by locks and see each other's changes. For a state that
//    lives on (an installed printer).
//  - Memory: in this process's memory only, never on disk, with no locks: for a state that no other
//    process uses and that ends with the process (a run's own temporary state, the fuzz harnesses). The
//    root's other files (spooled jobs, driver files) stay on disk.
enum class StateKeeping { Durable, Memory };
// Uses another root folder (created when missing), kept as `keeping` says, and resets all in-memory state.
WINPLAT_API void SetRoot(const std::string& nativePath, StateKeeping keeping = StateKeeping::Durable);
// The bytes of a state file (HiveFile) as the root keeps it, on disk or in memory; false when it has none.
WINPLAT_API bool ReadStateFile(const std::string& nativePath, std::string& bytes);
// Replaces a state file as the root keeps it (a hive that the next Reset reads); false when refused.
WINPLAT_API bool WriteStateFile(const std::string& nativePath, const std::string& bytes);
// Drops every in-memory state and every setting made through this interface, so that the next call
// reads the state files of the root again (as a new process would).
WINPLAT_API void Reset();

// What the platform has to tell the user that no call's result carries (a damaged registry hive set
// aside, and where): each notice once, in the order they arose; the call takes them.
WINPLAT_API std::vector<std::string> TakeNotices();

// ---- Registry ----------------------------------------------------------------------------------
// Why the registry of the root cannot be used, in words with the cause (its folder cannot be made: "X is
// a file, not a folder", "cannot make the folder X: Permission denied"; its lock file cannot be opened;
// a hive's file is there and cannot be read: no access, a folder in its place, a read error); empty
// when it can. Such a registry writes nothing, and a hive that cannot be read answers every call with
// an error.
WINPLAT_API std::string RegistryProblem();
// A key line of a hive's file that did not read (its check failed, and no one changed bit explains it):
// its text as far as it is printable (other bytes as '?'), and the copy of the file kept aside when it was
// found (empty when none was kept), and the names of the value lines under it, as far as they read. Its
// lines and those under it stay in the file as found, marked.
struct UnreadKeyLine {
  std::string text;
  std::string kept;
  std::vector<std::u16string> values;
  size_t under = 0;  // the lines under it, kept with it
};
// Those of the hive of `root` (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER); none for other keys.
WINPLAT_API std::vector<UnreadKeyLine> UnreadKeyLines(HKEY root);
// The words that tell the user of such a line: the one wording of it, wherever it is told.
WINPLAT_API std::string UnreadKeyLineWords(const UnreadKeyLine& line);
// The newest copy of the file of the hive of `root` kept aside as damaged (<file>.damaged.<n>), when it
// holds a line of the value `name` in the key `keyPath` (one that reads, or one kept as damaged); empty when
// it holds none, or there is no copy.
WINPLAT_API std::string KeptCopyHolding(HKEY root, const std::u16string& keyPath, const std::u16string& name);
// Native path of the file of a hive (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER); empty for other keys.
WINPLAT_API std::string HiveFile(HKEY root);
// Creates the key when needed and stores a value; false when the registry refused.
WINPLAT_API bool SetRegistryValue(HKEY root, const std::u16string& keyPath, const std::u16string& name, DWORD type,
                                  const std::vector<BYTE>& data);
// REG_SZ with its terminator, and REG_DWORD.
WINPLAT_API bool SetRegistryString(HKEY root, const std::u16string& keyPath, const std::u16string& name,
                                   const std::u16string& value);
WINPLAT_API bool SetRegistryDword(HKEY root, const std::u16string& keyPath, const std::u16string& name, DWORD value);

// ---- Spooler -----------------------------------------------------------------------------------
struct PrinterSetup {
  std::u16string name;        // as OpenPrinterW finds it; "\\server\printer" for a connection
  std::u16string driverName;
  std::u16string port;
  std::u16string serverName;  // "\\server" for a connection (taken from the name when empty)
  std::u16string shareName;
  std::u16string comment;
  std::u16string location;
  std::u16string driverFolder;  // folder of the driver files (Windows or native path)
  std::u16string driverFile = u"libdrvgdi.so";  // file names in the driver folder, or full paths
  std::u16string configFile = u"libdrvui.so";
  std::u16string dataFile;
  std::vector<BYTE> devMode;  // the printer's default DEVMODE (dmSize + dmDriverExtra bytes), or none
  DWORD attributes = 0x40;    // PRINTER_ATTRIBUTE_LOCAL
};
// Creates the printer and its driver entry, or replaces their settings; false when refused, with the last
// error saying why (a write of the registry that failed gives its error: a read-only or full disk).
WINPLAT_API bool AddPrinter(const PrinterSetup& printer);
// Installs only the driver entry of the setup (driver name, folder and files), so that AddPrinterW can
// add printers of it; false when refused, with the last error saying why, as AddPrinter.
WINPLAT_API bool AddPrinterDriver(const PrinterSetup& driver);
// OpenPrinterW of the printer fails with ERROR_ACCESS_DENIED when the access asked for shares a bit
// with the mask (PRINTER_ACCESS_ADMINISTER, PRINTER_ACCESS_USE, ...); mask 0 lifts the denial.
WINPLAT_API void DenyPrinterAccess(const std::u16string& printer, DWORD accessMask);
// The next `times` WritePrinter calls take at most maxBytes bytes each and report that count.
WINPLAT_API void InjectShortWrite(DWORD maxBytes, int times = 1);
// Adds a user form (flags 0) or printer form (flags 2) with the whole sheet imageable.
WINPLAT_API bool AddForm(const std::u16string& name, LONG width, LONG height, DWORD flags = 0);

enum class JobState { Spooling, Completed, Aborted, Incomplete };
struct Job {
  DWORD id = 0;
  std::u16string printer;
  std::u16string document;
  std::u16string datatype;
  std::u16string outputFile;      // as the document named it, else empty
  std::string file;               // native path of the file the job was written to
  JobState state = JobState::Spooling;
  uint64_t size = 0;              // bytes written
  std::vector<uint64_t> pageEnds; // byte count at each EndPagePrinter
  std::vector<BYTE> bytes;        // the file's contents (empty for an aborted job)
  DWORD error = 0;                // what kept the job from its file (ERROR_DISK_FULL, ...); 0: nothing
};
// Every job since the last reset, in the order they were started.
WINPLAT_API std::vector<Job> Jobs();
// The same without the files' contents (bytes stays empty): what a caller that reads the file itself
// needs, at no cost in memory however large the jobs.
WINPLAT_API std::vector<Job> JobRecords();

// ---- User services ----------------------------------------------------------------------------
struct MessageBoxRecord {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT type;
  int answer;
};
// The calling thread's next message box answers this (IDOK, IDYES, ...); a thread's answers are used in
// the order it queued them.
WINPLAT_API void QueueMessageBoxAnswer(int answer);
// Every message box the calling thread showed since the last reset (or DropThreadSteps).
//
// The steps and records of this interface (sheet plans, dialog actions and message box answers; the
// sheets, dialogs and boxes shown) are each thread's own, and go when the thread ends. A thread started
// through CreateThread acts for the thread that started it: it takes that thread's steps, and what it
// shows is in that thread's records.
WINPLAT_API std::vector<MessageBoxRecord> MessageBoxes();
// Drops the calling thread's steps and records: a run on a thread ends with it, so that the next run
// there neither takes the steps it left unused nor reads what it showed.
WINPLAT_API void DropThreadSteps();

// ---- Windows of other programs ----------------------------------------------------------------------
// A window of a class that another program would own (FindWindowW finds it): a class name and a handler
// of the messages sent to it, nothing more.
using WindowHandler = std::function<LRESULT(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;
WINPLAT_API HWND CreateClassWindow(const std::u16string& className, WindowHandler handler);
WINPLAT_API void DestroyClassWindow(HWND window);
// Names that GetUserNameW and GetComputerNameW answer (defaults: the Linux user and host names).
WINPLAT_API void SetUserName(const std::u16string& name);
WINPLAT_API void SetComputerName(const std::u16string& name);
// The next UuidCreate answers this UUID (in the order queued).
WINPLAT_API void QueueUuid(const GUID& uuid);

struct ProgramRecord {
  std::string commandLine;             // UTF-8
  std::vector<std::string> arguments;  // as split by the Windows rules
  UINT show;
  bool started;                        // a process was started
};
// Programs are recorded but not started unless allowed (default: not allowed).
WINPLAT_API void AllowStartingPrograms(bool allow);
WINPLAT_API std::vector<ProgramRecord> ProgramsStarted();
// The same, and the records are forgotten: a long run that starts programs over and over (a fuzz
// harness) keeps none of them.
WINPLAT_API std::vector<ProgramRecord> TakeProgramsStarted();

// ---- Injected failures -----------------------------------------------------------------------
enum class Fault {
  HiveWrite,        // a registry hive write is interrupted half-way (the call fails, the old hive stays)
  WritePrinter,     // WritePrinter fails
  StartDocPrinter,  // StartDocPrinterW fails
  GetVersionEx,     // GetVersionExW fails
  LoadLibrary,      // LoadLibraryW fails
  CreateFile,       // CreateFileW fails
};
// The next `times` calls that reach the fault fail with `error` (0: the call's natural error code).
WINPLAT_API void InjectFault(Fault fault, DWORD error = 0, int times = 1);
WINPLAT_API void ClearFaults();

// ---- The simulated machine -------------------------------------------------------------------
// Operating-system version that GetVersionExW and GetVersion report (default: NT 5.0 build 2195).
struct OSVersion {
  DWORD major = 5;
  DWORD minor = 0;
  DWORD build = 2195;
  DWORD platformId = 2;  // VER_PLATFORM_WIN32_NT
  std::u16string servicePack;
  BYTE productType = 1;  // workstation
};
WINPLAT_API void SetOSVersion(const OSVersion& version);

// The clock: real time until set; SetClock freezes it at a time (milliseconds since 1970, UTC) and
// AdvanceClock moves the frozen clock on. It drives GetSystemTime, GetLocalTime, GetTickCount and the
// runtime's time calls.
WINPLAT_API void SetClock(int64_t unixMillis);
WINPLAT_API void AdvanceClock(int64_t millis);
WINPLAT_API void UseRealClock();
// Whether the clock is frozen (SetClock or AdvanceClock since the last UseRealClock or Reset).
WINPLAT_API bool ClockFrozen();
// The time zone (default UTC without daylight time), with the system's rules for daylight time.
WINPLAT_API void SetTimeZone(const TIME_ZONE_INFORMATION& zone);
// Values that the runtime's rand answers in turn (masked to 0..32767), instead of its generator;
// an empty list returns to the generator.
WINPLAT_API void SetRandomValues(std::vector<int> values);

// The path that GetModuleFileNameW answers for the program (a null module), as a native path; empty
// returns to the running program's own path.
WINPLAT_API void SetProgramPath(const std::string& nativePath);

// Code pages (defaults: ANSI 1252, OEM 437) and the system and user language (default 0x0409).
WINPLAT_API void SetAnsiCodePage(UINT codePage);
WINPLAT_API void SetOemCodePage(UINT codePage);
WINPLAT_API void SetLanguage(LANGID language);

}  // namespace winplat::control
