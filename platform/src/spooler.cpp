// The print spooler: printers and drivers kept in the registry, printer handles, printer data (the
// PrinterDriverData key of the printer), and jobs spooled to files with their page ends.
#include "winplat/spooler.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "printers.h"
#include "state.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/modules.h"
#include "winplat/files.h"
#include "winplat/registry.h"
#include "winplat/unicode.h"
#include "winplat/user.h"
#include "winplat/lockrank.h"

namespace {

constexpr const char16_t* kPrintersKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
constexpr const char16_t* kDriversKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
constexpr const char16_t* kEnvironment = u"Windows x64";

// A printer's key name: connections "\\server\printer" are stored as ",,server,printer".
std::u16string KeyName(std::u16string_view printer) {
  std::u16string key(printer);
  for (auto& c : key)
    if (c == u'\\') c = u',';
  return key;
}

std::u16string PrinterKey(std::u16string_view printer) { return std::u16string(kPrintersKey) + u"\\" + KeyName(printer); }
std::u16string DataKey(std::u16string_view printer) { return PrinterKey(printer) + u"\\PrinterDriverData"; }

// Bytes that WritePrinter gathers before they go to the spool file: a driver writes through a small
// buffer of its own, and one file write per call would make the system calls, not the bytes, the cost of
// a large job.
constexpr size_t kWriteBehindBytes = size_t{1} << 20;

struct Job {
  winplat::control::Job record;
  int fd = -1;
  // Bytes taken by WritePrinter and not yet in the file; the first failed file write, kept (a Win32
  // error code) and answered by every later call of the job.
  std::vector<uint8_t> pending;
  DWORD writeError = 0;
  // The spool file stays this process's while the record lives: a lock on it (its own open of the file)
  // keeps other processes that share the root from writing their jobs into it.
  int claim = -1;
  // Beside a spool file while its job is written: "<spool file>.<process id>.spooling". A job that ends
  // takes it away; one whose process was killed leaves it, and the spool file it names is a cut job.
  std::string marker;

  Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job() {
    if (fd >= 0) ::close(fd);
    if (claim >= 0) ::close(claim);
  }
};

struct PrinterHandle {
  bool server = false;  // the print server (OpenPrinterW with no name)
  std::u16string name;  // the printer's name as stored
  DWORD access = 0;
  std::shared_ptr<Job> job;  // the document in progress, if any
};

struct Spooler {
  winplat::RankedMutex mutex{winplat::LockId::kSpooler};
  std::map<uintptr_t, PrinterHandle> handles;
  uintptr_t nextHandle = 0x40000000;
  std::map<std::u16string, DWORD> denied;  // printer key name (lower case) -> denied access bits
  DWORD nextJob = 1;
  std::vector<std::shared_ptr<Job>> jobs;
  int shortWrites = 0;
  DWORD shortWriteLimit = 0;
  std::vector<std::u16string> settingUp;  // key names (lower case) of the printers AddPrinterW sets up
  bool spoolFolderCleared = false;        // the cut jobs of dead processes were removed from the folder
};

Spooler& Spool() {
  static auto* spooler = new Spooler;
  return *spooler;
}

std::u16string Lower(std::u16string text) {
  for (auto& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return text;
}

// Whether AddPrinterW of this process is setting the printer up: its printer events open it.
bool SettingUpHere(std::u16string_view printer) {
  const std::u16string key = Lower(KeyName(printer));
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  for (const std::u16string& name : s.settingUp)
    if (name == key) return true;
  return false;
}

// Marks the printer as set up by this process for the life of the object.
class SettingUp {
 public:
  explicit SettingUp(std::u16string_view printer) : key_(Lower(KeyName(printer))) {
    Spooler& s = Spool();
    std::lock_guard lock(s.mutex);
    s.settingUp.push_back(key_);
  }
  ~SettingUp() {
    Spooler& s = Spool();
    std::lock_guard lock(s.mutex);
    for (auto it = s.settingUp.begin(); it != s.settingUp.end(); ++it) {
      if (*it == key_) {
        s.settingUp.erase(it);
        break;
      }
    }
  }
  SettingUp(const SettingUp&) = delete;
  SettingUp& operator=(const SettingUp&) = delete;

 private:
  std::u16string key_;
};

// ---- Registry helpers (the registry has its own lock) ----------------------------------------------

// The values of a key of the local machine, read through one open of it (a record of several values is
// one open, not one a value). A key that cannot be opened has no values.
class KeyValues {
 public:
  explicit KeyValues(const std::u16string& keyPath) {
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~KeyValues() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  KeyValues(const KeyValues&) = delete;
  KeyValues& operator=(const KeyValues&) = delete;

  bool Value(const char16_t* name, DWORD& type, std::vector<BYTE>& data) const {
    if (key_ == nullptr) return false;
    DWORD size = 0;
    bool ok = RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
      data.resize(size);
      ok = RegQueryValueExW(key_, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
      data.resize(size);
    }
    return ok;
  }
  std::u16string String(const char16_t* name) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Value(name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    std::u16string text(data.size() / 2, u'\0');
    std::memcpy(text.data(), data.data(), text.size() * 2);
    const size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    return text;
  }
  DWORD Dword(const char16_t* name, DWORD fallback) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Value(name, type, data) || type != REG_DWORD || data.size() != 4) return fallback;
    return data[0] | data[1] << 8 | data[2] << 16 | DWORD(data[3]) << 24;
  }

 private:
  HKEY key_ = nullptr;
};

std::u16string ReadString(const std::u16string& keyPath, const char16_t* name) {
  return KeyValues(keyPath).String(name);
}

DWORD ReadDword(const std::u16string& keyPath, const char16_t* name, DWORD fallback) {
  return KeyValues(keyPath).Dword(name, fallback);
}

// Writes a value of the local machine; false, with the registry's error as the last error, when it fails.
bool WriteValue(const std::u16string& keyPath, const char16_t* name, DWORD type, const void* data, size_t size) {
  HKEY key = nullptr;
  LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (r == ERROR_SUCCESS) {
    r = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
    RegCloseKey(key);
  }
  if (r != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(r));
  return r == ERROR_SUCCESS;
}

bool WriteString(const std::u16string& keyPath, const char16_t* name, const std::u16string& value) {
  return WriteValue(keyPath, name, REG_SZ, value.c_str(), (value.size() + 1) * 2);
}

bool WriteDword(const std::u16string& keyPath, const char16_t* name, DWORD value) {
  return WriteValue(keyPath, name, REG_DWORD, &value, 4);
}

// A printer that AddPrinterW has begun to write and its configuration library has not yet set up holds
// this value; the set-up's last step deletes it. A printer key that holds it after its set-up ended (the
// process was killed, or the disk refused the undoing) is no printer, and the next AddPrinterW of the name
// takes it away first.
constexpr const char16_t* kSetUpPending = u"Set Up Pending";

bool SetUpPending(const std::u16string& key) { return ReadDword(key, kSetUpPending, 0) != 0; }

// The printer's stored name, or empty when no printer has that name.
std::u16string StoredName(std::u16string_view printer) {
  if (printer.empty()) return {};
  const std::u16string key = PrinterKey(printer);
  if (SetUpPending(key) && !SettingUpHere(printer)) return {};
  return ReadString(key, u"Name");
}

// A DEVMODE is usable when its sizes describe exactly the bytes stored.
bool IsWholeDevMode(const BYTE* bytes, size_t size) {
  if (size < offsetof(DEVMODEW, dmFields)) return false;
  WORD dmSize = 0, dmDriverExtra = 0;
  std::memcpy(&dmSize, bytes + offsetof(DEVMODEW, dmSize), 2);
  std::memcpy(&dmDriverExtra, bytes + offsetof(DEVMODEW, dmDriverExtra), 2);
  return dmSize >= offsetof(DEVMODEW, dmFields) && size_t(dmSize) + dmDriverExtra == size;
}

size_t DevModeSize(const DEVMODEW* devMode) { return size_t(devMode->dmSize) + devMode->dmDriverExtra; }

// ---- Packing records with their strings into a caller's buffer ---------------------------------------

class Packer {
 public:
  explicit Packer(size_t fixed) : size_(fixed) {}
  // Reserves room for a string (or nothing for a null one) at an even offset, where its characters can
  // be read in place whatever the bytes before it (a DEVMODE of an odd size); answers its offset.
  size_t AddString(const std::u16string* text) {
    if (!text) return SIZE_MAX;
    size_ = (size_ + 1) & ~size_t(1);
    const size_t offset = size_;
    size_ += (text->size() + 1) * 2;
    return offset;
  }
  size_t AddBytes(size_t count) {
    size_ = (size_ + 7) & ~size_t(7);
    const size_t offset = size_;
    size_ += count;
    return offset;
  }
  size_t size() const { return size_; }

 private:
  size_t size_;
};

LPWSTR PutString(LPBYTE buffer, size_t offset, const std::u16string* text) {
  if (offset == SIZE_MAX || !text) return nullptr;
  auto* out = reinterpret_cast<LPWSTR>(buffer + offset);
  std::memcpy(out, text->c_str(), (text->size() + 1) * 2);
  return out;
}

// ---- Handles -----------------------------------------------------------------------------------------

// Copies the handle's state out; false (with ERROR_INVALID_HANDLE set) when it is not open.
bool FindHandle(HANDLE handle, PrinterHandle& out) {
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  auto it = s.handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == s.handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  out = it->second;
  return true;
}

bool FindPrinter(HANDLE handle, PrinterHandle& out) {
  if (!FindHandle(handle, out)) return false;
  if (out.server) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

std::string JobFileName(DWORD id) {
  char name[32];
  std::snprintf(name, sizeof name, "/%05u.SPL", static_cast<unsigned>(id));
  return winplat::detail::StandardFolder("windows/System32/Spool/Printers") + name;
}

constexpr char kMarkerEnd[] = ".spooling";

// Whether the name is one that JobFileName gives: five or more digits and ".SPL".
bool IsJobFileName(std::string_view name) {
  constexpr std::string_view kEnd = ".SPL";
  if (name.size() < 5 + kEnd.size() || name.substr(name.size() - kEnd.size()) != kEnd) return false;
  const std::string_view digits = name.substr(0, name.size() - kEnd.size());
  return digits.size() <= 10 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the spool files of jobs whose process was killed while it wrote them (their markers name a
// process that no longer runs), with the markers. A spool file that a process has claimed since (it holds
// the file's lock) is that process's job, and stays. Caller holds the spooler's lock.
void RemoveCutJobs() {
  Spooler& s = Spool();
  if (s.spoolFolderCleared || !winplat::detail::StateShared()) return;
  s.spoolFolderCleared = true;
  const std::string folder = winplat::detail::StandardFolder("windows/System32/Spool/Printers");
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  const std::string_view end = kMarkerEnd;
  for (const std::string& name : names) {
    if (name.size() <= end.size() || name.compare(name.size() - end.size(), end.size(), end) != 0) continue;
    const std::string_view stem = std::string_view(name).substr(0, name.size() - end.size());
    const size_t dot = stem.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) continue;
    if (!winplat::IsEndedProcess(stem.substr(dot + 1))) continue;
    const std::string_view job = stem.substr(0, dot);
    // A marker names the spool file of a job ("00001.SPL"); one that names any other file is no marker of
    // ours, and neither it nor the file it names is touched.
    if (!IsJobFileName(job)) continue;
    const std::string file = folder + "/" + std::string(job);
    // Opened without waiting (a FIFO in its place would wait for a reader for ever), and only a regular
    // file is a spool file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      // Removed while this process holds its lock: a process that opened it before claims it only once
      // its lock is let go, and then finds the name no longer its file's (ClaimSpoolFile).
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(file.c_str());
      ::close(fd);
    }
    struct stat marker {};
    const std::string markerFile = folder + "/" + name;
    if (::lstat(markerFile.c_str(), &marker) == 0 && S_ISREG(marker.st_mode)) ::unlink(markerFile.c_str());
  }
}

// Whether the open file is the one the path names (a file removed after it was opened is not).
bool StillNamed(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Opens the spool file of the first job id from `id` on whose file no other process has a job, emptied
// and claimed for this one; moves `id` to the id taken. False with errno set when none can be opened.
bool ClaimSpoolFile(DWORD& id, Job& job) {
  constexpr DWORD kMostTried = 10000;
  RemoveCutJobs();
  for (DWORD tried = 0; tried < kMostTried; ++tried, ++id) {
    const std::string file = JobFileName(id);
    // Opened without waiting and without following a link: a FIFO, a folder or a link in the place of a
    // job's file is no spool file, and its id is passed over.
    const int claim = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (claim < 0 && (errno == ENXIO || errno == ELOOP || errno == EISDIR)) continue;
    if (claim < 0) return false;
    struct stat claimed {};
    if (::fstat(claim, &claimed) != 0 || !S_ISREG(claimed.st_mode)) {
      ::close(claim);
      continue;
    }
    if (::flock(claim, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(claim);
      if (error == EWOULDBLOCK) continue;  // another process's job
      errno = error;
      return false;
    }
    if (!StillNamed(claim, file)) {  // removed as a cut job's file after it was opened
      ::close(claim);
      continue;
    }
    // The job writes through an open of its own, so that ending the job keeps the claim. A file left by an
    // earlier job is emptied; an empty one is not truncated again, since a truncated file is flushed to
    // the disk when it is closed (a pause of tens of milliseconds at the end of a large job).
    const int fd = ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || (st.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
      const int error = errno;
      if (fd >= 0) ::close(fd);
      ::close(claim);
      errno = error;
      return false;
    }
    job.record.file = file;
    job.fd = fd;
    job.claim = claim;
    // Without its marker (a folder that takes no new file) a job killed on its way is not told from a
    // finished one: its file stays until a later job takes its id, as it did before markers.
    if (winplat::detail::StateShared()) {
      const std::string marker = file + "." + std::to_string(::getpid()) + kMarkerEnd;
      const int made = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (made >= 0) {
        ::close(made);
        job.marker = marker;
      }
    }
    return true;
  }
  errno = EAGAIN;
  return false;
}

// Writes the bytes to the job's file; false with job.writeError set when the file refuses them.
bool WriteToFile(Job& job, const uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(job.fd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      job.writeError = errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
      job.record.error = job.writeError;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Puts the gathered bytes into the file; false (the error kept in the job) when they could not all go.
bool FlushPending(Job& job) {
  if (job.writeError != 0) return false;
  if (job.pending.empty() || job.fd < 0) return true;
  const bool ok = WriteToFile(job, job.pending.data(), job.pending.size());
  job.pending.clear();
  return ok;
}

// The job's spool file is whole or gone: its marker goes.
void DropMarker(Job& job) {
  if (job.marker.empty()) return;
  ::unlink(job.marker.c_str());
  job.marker.clear();
}

// Ends the job's writing; false when bytes it had taken could not be put into its file.
bool CloseJob(Job& job, winplat::control::JobState state) {
  const bool flushed = FlushPending(job);
  job.pending = {};
  if (job.fd >= 0) {
    ::close(job.fd);
    job.fd = -1;
  }
  job.record.state = state;
  return flushed;
}

}  // namespace

namespace winplat::detail {

bool IsSpoolerHandle(HANDLE handle) {
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  return s.handles.count(reinterpret_cast<uintptr_t>(handle)) != 0;
}

void ResetSpooler() {
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  for (auto& job : s.jobs) CloseJob(*job, job->record.state);
  s.handles.clear();
  s.denied.clear();
  s.jobs.clear();
  s.nextJob = 1;
  s.shortWrites = 0;
  s.spoolFolderCleared = false;  // the root may be another
}

}  // namespace winplat::detail

// ---- Printers ----------------------------------------------------------------------------------------

BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults) {
  if (!printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *printer = nullptr;
  DWORD access = defaults ? defaults->DesiredAccess : 0;
  PrinterHandle h;
  if (!printerName || !*printerName) {
    h.server = true;
    h.access = access ? access : SERVER_ACCESS_ADMINISTER;
  } else {
    h.name = StoredName(printerName);
    if (h.name.empty()) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    h.access = access ? access : PRINTER_ACCESS_USE;
  }
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  RemoveCutJobs();
  if (!h.server) {
    auto it = s.denied.find(Lower(KeyName(h.name)));
    if (it != s.denied.end() && (it->second & h.access)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  const uintptr_t value = s.nextHandle;
  s.nextHandle += 4;
  s.handles.emplace(value, std::move(h));
  *printer = reinterpret_cast<HANDLE>(value);
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  auto it = s.handles.find(reinterpret_cast<uintptr_t>(printer));
  if (it == s.handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->second.job) CloseJob(*it->second.job, winplat::control::JobState::Incomplete);
  s.handles.erase(it);
  return TRUE;
}

namespace {

struct PrinterRecord {
  std::u16string name, server, share, port, driver, comment, location, guid;
  std::vector<BYTE> devMode;
  DWORD attributes = 0;
};

PrinterRecord ReadPrinter(const std::u16string& name) {
  const KeyValues key(PrinterKey(name));
  PrinterRecord r;
  r.name = name;
  r.server = key.String(u"Server");
  r.share = key.String(u"Share Name");
  r.port = key.String(u"Port");
  r.driver = key.String(u"Printer Driver");
  r.comment = key.String(u"Description");
  r.location = key.String(u"Location");
  r.guid = key.String(u"ObjectGUID");
  r.attributes = key.Dword(u"Attributes", PRINTER_ATTRIBUTE_LOCAL);
  DWORD type = 0;
  if (!key.Value(u"Default DevMode", type, r.devMode) || type != REG_BINARY ||
      !IsWholeDevMode(r.devMode.data(), r.devMode.size()))
    r.devMode.clear();
  return r;
}

bool TooSmall(size_t size, DWORD bufferSize, LPBYTE buffer, LPDWORD needed) {
  if (needed) *needed = static_cast<DWORD>(size);
  if (!buffer || bufferSize < size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return true;
  }
  return false;
}

}  // namespace

BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize, LPDWORD needed) {
  PrinterHandle h;
  if (!FindPrinter(printer, h)) return FALSE;
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const PrinterRecord r = ReadPrinter(h.name);
  if (level == 2) {
    static const std::u16string empty, processor = u"winprint", datatype = u"RAW";
    Packer p(sizeof(PRINTER_INFO_2W));
    const size_t devMode = r.devMode.empty() ? SIZE_MAX : p.AddBytes(r.devMode.size());
    const std::u16string* server = r.server.empty() ? nullptr : &r.server;
    const size_t offsets[] = {p.AddString(server),     p.AddString(&r.name),    p.AddString(&r.share),
                              p.AddString(&r.port),    p.AddString(&r.driver),  p.AddString(&r.comment),
                              p.AddString(&r.location), p.AddString(&empty),    p.AddString(&processor),
                              p.AddString(&datatype),  p.AddString(&empty)};
    if (TooSmall(p.size(), bufferSize, buffer, needed)) return FALSE;
    PRINTER_INFO_2W info{};
    info.pServerName = PutString(buffer, offsets[0], server);
    info.pPrinterName = PutString(buffer, offsets[1], &r.name);
    info.pShareName = PutString(buffer, offsets[2], &r.share);
    info.pPortName = PutString(buffer, offsets[3], &r.port);
    info.pDriverName = PutString(buffer, offsets[4], &r.driver);
    info.pComment = PutString(buffer, offsets[5], &r.comment);
    info.pLocation = PutString(buffer, offsets[6], &r.location);
    info.pSepFile = PutString(buffer, offsets[7], &empty);
    info.pPrintProcessor = PutString(buffer, offsets[8], &processor);
    info.pDatatype = PutString(buffer, offsets[9], &datatype);
    info.pParameters = PutString(buffer, offsets[10], &empty);
    if (devMode != SIZE_MAX) {
      std::memcpy(buffer + devMode, r.devMode.data(), r.devMode.size());
      info.pDevMode = reinterpret_cast<DEVMODEW*>(buffer + devMode);
    }
    info.Attributes = r.attributes;
    info.Priority = 1;
    info.DefaultPriority = 1;
    {
      Spooler& s = Spool();
      std::lock_guard lock(s.mutex);
      for (const auto& job : s.jobs)
        if (job->record.state == winplat::control::JobState::Spooling && Lower(job->record.printer) == Lower(r.name))
          ++info.cJobs;
    }
    std::memcpy(buffer, &info, sizeof info);
    return TRUE;
  }
  if (level == 7) {
    const bool published = (r.attributes & PRINTER_ATTRIBUTE_PUBLISHED) && !r.guid.empty();
    Packer p(sizeof(PRINTER_INFO_7W));
    const size_t guid = p.AddString(published ? &r.guid : nullptr);
    if (TooSmall(p.size(), bufferSize, buffer, needed)) return FALSE;
    PRINTER_INFO_7W info{};
    info.pszObjectGUID = PutString(buffer, guid, published ? &r.guid : nullptr);
    info.dwAction = published ? DSPRINT_PUBLISH : DSPRINT_UNPUBLISH;
    std::memcpy(buffer, &info, sizeof info);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_LEVEL);
  return FALSE;
}

namespace {
std::u16string NewGuidText() {
  UUID uuid{};
  UuidCreate(&uuid);
  RPC_WSTR text = nullptr;
  if (UuidToStringW(&uuid, &text) != RPC_S_OK) return {};
  std::u16string out = u"{" + std::u16string(text) + u"}";
  RpcStringFreeW(&text);
  return out;
}
}  // namespace

BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command) {
  PrinterHandle h;
  if (!FindPrinter(printer, h)) return FALSE;
  if (command != 0 || level == 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (level != 2 && level != 7) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(h.access & PRINTER_ACCESS_ADMINISTER)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const std::u16string key = PrinterKey(h.name);
  bool ok = true;
  if (level == 2) {
    PRINTER_INFO_2W info;
    std::memcpy(&info, buffer, sizeof info);
    if (info.pDevMode && !IsWholeDevMode(reinterpret_cast<const BYTE*>(info.pDevMode), DevModeSize(info.pDevMode))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (info.pPortName) ok = ok && WriteString(key, u"Port", info.pPortName);
    if (info.pDriverName) ok = ok && WriteString(key, u"Printer Driver", info.pDriverName);
    if (info.pShareName) ok = ok && WriteString(key, u"Share Name", info.pShareName);
    if (info.pComment) ok = ok && WriteString(key, u"Description", info.pComment);
    if (info.pLocation) ok = ok && WriteString(key, u"Location", info.pLocation);
    if (info.pDevMode) ok = ok && WriteValue(key, u"Default DevMode", REG_BINARY, info.pDevMode, DevModeSize(info.pDevMode));
    const DWORD keep = ReadDword(key, u"Attributes", PRINTER_ATTRIBUTE_LOCAL) & PRINTER_ATTRIBUTE_PUBLISHED;
    ok = ok && WriteDword(key, u"Attributes", (info.Attributes & ~PRINTER_ATTRIBUTE_PUBLISHED) | keep);
  } else {
    PRINTER_INFO_7W info;
    std::memcpy(&info, buffer, sizeof info);
    DWORD attributes = ReadDword(key, u"Attributes", PRINTER_ATTRIBUTE_LOCAL);
    switch (info.dwAction) {
      case DSPRINT_PUBLISH:
      case DSPRINT_REPUBLISH:
      case DSPRINT_UPDATE:
        if (ReadString(key, u"ObjectGUID").empty() || info.dwAction == DSPRINT_REPUBLISH)
          ok = WriteString(key, u"ObjectGUID", NewGuidText());
        attributes |= PRINTER_ATTRIBUTE_PUBLISHED;
        break;
      case DSPRINT_UNPUBLISH:
        ok = WriteString(key, u"ObjectGUID", u"");
        attributes &= ~PRINTER_ATTRIBUTE_PUBLISHED;
        break;
      default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    ok = ok && WriteDword(key, u"Attributes", attributes);
  }
  // A failed write left its error (the disk's cause) as the last error.
  return ok ? TRUE : FALSE;
}

namespace {

// A file of a driver entry ("Driver", "Data File", "Configuration File") as a full path: a bare name
// lies in the driver's folder. Empty without the entry or its folder.
std::u16string DriverFilePath(const std::u16string& driver, const char16_t* value) {
  const KeyValues key(std::u16string(kDriversKey) + u"\\" + driver);
  const std::u16string folder = key.String(u"Directory");
  const std::u16string file = key.String(value);
  if (driver.empty() || folder.empty()) return {};
  if (file.empty() || file[0] == u'\\' || file[0] == u'/' || (file.size() > 1 && file[1] == u':')) return file;
  return folder + (folder.back() == u'\\' ? u"" : u"\\") + file;
}

}  // namespace

BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD bufferSize,
                       LPDWORD needed) {
  PrinterHandle h;
  if (!FindPrinter(printer, h)) return FALSE;
  if (level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (environment && Lower(environment) != Lower(kEnvironment)) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  const std::u16string driver = ReadString(PrinterKey(h.name), u"Printer Driver");
  const std::u16string key = std::u16string(kDriversKey) + u"\\" + driver;
  if (driver.empty() || ReadString(key, u"Directory").empty()) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  const std::u16string env = kEnvironment, driverPath = DriverFilePath(driver, u"Driver"),
                       dataFile = DriverFilePath(driver, u"Data File"),
                       configFile = DriverFilePath(driver, u"Configuration File");
  Packer p(sizeof(DRIVER_INFO_2W));
  const size_t offsets[] = {p.AddString(&driver), p.AddString(&env), p.AddString(&driverPath), p.AddString(&dataFile),
                            p.AddString(&configFile)};
  if (TooSmall(p.size(), bufferSize, buffer, needed)) return FALSE;
  DRIVER_INFO_2W info{};
  info.cVersion = 3;
  info.pName = PutString(buffer, offsets[0], &driver);
  info.pEnvironment = PutString(buffer, offsets[1], &env);
  info.pDriverPath = PutString(buffer, offsets[2], &driverPath);
  info.pDataFile = PutString(buffer, offsets[3], &dataFile);
  info.pConfigFile = PutString(buffer, offsets[4], &configFile);
  std::memcpy(buffer, &info, sizeof info);
  return TRUE;
}

// ---- Printer data ----------------------------------------------------------------------------------

DWORD GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed) {
  PrinterHandle h;
  if (!FindPrinter(printer, h)) return ERROR_INVALID_HANDLE;
  if (!needed || (!data && size)) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DataKey(h.name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return ERROR_FILE_NOT_FOUND;
  const LPCWSTR name = valueName ? valueName : u"";
  DWORD valueType = 0, valueSize = 0;
  LONG r = RegQueryValueExW(key, name, nullptr, &valueType, nullptr, &valueSize);
  if (r == ERROR_SUCCESS) {
    *needed = valueSize;
    if (type) *type = valueType;
    if (size < valueSize) {
      r = static_cast<LONG>(ERROR_MORE_DATA);
    } else if (valueSize > 0) {
      DWORD copied = size;
      r = RegQueryValueExW(key, name, nullptr, &valueType, data, &copied);
      *needed = copied;
    }
  }
  RegCloseKey(key);
  return static_cast<DWORD>(r);
}

DWORD SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type, LPBYTE data, DWORD size) {
  PrinterHandle h;
  if (!FindPrinter(printer, h)) return ERROR_INVALID_HANDLE;
  // The cause stays as the last error too, for a caller that can only answer FALSE (a printer event).
  const auto refuse = [](DWORD error) {
    SetLastError(error);
    return error;
  };
  if (!(h.access & PRINTER_ACCESS_ADMINISTER)) return refuse(ERROR_ACCESS_DENIED);
  if (!data && size) return refuse(ERROR_INVALID_PARAMETER);
  HKEY key = nullptr;
  if (LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, DataKey(h.name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                               &key, nullptr)) {
    SetLastError(static_cast<DWORD>(r));
    return static_cast<DWORD>(r);
  }
  const LONG r = RegSetValueExW(key, valueName ? valueName : u"", 0, type, data, size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(r));
  return static_cast<DWORD>(r);
}

DWORD DeletePrinterDataW(HANDLE printer, LPWSTR valueName) {
  PrinterHandle h;
  if (!FindPrinter(printer, h)) return ERROR_INVALID_HANDLE;
  if (!(h.access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DataKey(h.name).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return ERROR_FILE_NOT_FOUND;
  const LONG r = RegDeleteValueW(key, valueName ? valueName : u"");
  RegCloseKey(key);
  return static_cast<DWORD>(r);
}

DWORD EnumPrinterDataW(HANDLE printer, DWORD index, LPWSTR valueName, DWORD valueNameSize, LPDWORD valueNameNeeded,
                       LPDWORD type, LPBYTE data, DWORD dataSize, LPDWORD dataNeeded) {
  PrinterHandle h;
  if (!FindPrinter(printer, h)) return ERROR_INVALID_HANDLE;
  if (!valueNameNeeded || !dataNeeded || (!valueName && valueNameSize) || (!data && dataSize))
    return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DataKey(h.name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return ERROR_NO_MORE_ITEMS;
  // Read the value's name and size first.
  std::u16string name(16384, u'\0');
  DWORD nameLength = static_cast<DWORD>(name.size());
  DWORD valueType = 0, valueSize = 0;
  LONG r = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &valueType, nullptr, &valueSize);
  if (r != ERROR_SUCCESS) {
    RegCloseKey(key);
    return static_cast<DWORD>(r);
  }
  name.resize(nameLength);
  if (valueNameSize == 0 && dataSize == 0) {
    // Sizes of the longest name and the largest data of all values.
    DWORD maxName = 0, maxData = 0;
    for (DWORD i = 0;; ++i) {
      std::u16string n(16384, u'\0');
      DWORD length = static_cast<DWORD>(n.size()), bytes = 0;
      if (RegEnumValueW(key, i, n.data(), &length, nullptr, nullptr, nullptr, &bytes) != ERROR_SUCCESS) break;
      maxName = std::max<DWORD>(maxName, (length + 1) * 2);
      maxData = std::max(maxData, bytes);
    }
    RegCloseKey(key);
    *valueNameNeeded = maxName;
    *dataNeeded = maxData;
    return ERROR_SUCCESS;
  }
  const DWORD nameBytes = (nameLength + 1) * 2;
  if (valueNameSize < nameBytes || dataSize < valueSize) {
    RegCloseKey(key);
    *valueNameNeeded = nameBytes;
    *dataNeeded = valueSize;
    return ERROR_MORE_DATA;
  }
  DWORD copied = dataSize;
  r = RegQueryValueExW(key, name.c_str(), nullptr, &valueType, data, &copied);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return static_cast<DWORD>(r);
  std::memcpy(valueName, name.c_str(), nameBytes);
  *valueNameNeeded = nameBytes;
  *dataNeeded = copied;
  if (type) *type = valueType;
  return ERROR_SUCCESS;
}

// ---- Jobs ------------------------------------------------------------------------------------------

namespace {

// The job of a handle; null (with the error set) when there is none.
std::shared_ptr<Job> JobOf(HANDLE printer) {
  PrinterHandle h;
  if (!FindPrinter(printer, h)) return nullptr;
  if (!h.job) SetLastError(ERROR_SPL_NO_STARTDOC);
  return h.job;
}

}  // namespace

DWORD StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo) {
  PrinterHandle h;
  if (!FindPrinter(printer, h)) return 0;
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  if (!docInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!(h.access & PRINTER_ACCESS_USE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  if (h.job) {
    SetLastError(ERROR_INVALID_PRINTER_STATE);
    return 0;
  }
  DWORD injected = 0;
  if (winplat::detail::TakeFault(winplat::control::Fault::StartDocPrinter, injected)) {
    SetLastError(injected ? injected : ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  DOC_INFO_1W info;
  std::memcpy(&info, docInfo, sizeof info);
  const std::u16string datatype = info.pDatatype ? info.pDatatype : u"RAW";
  const std::u16string lower = Lower(datatype);
  if (lower != u"raw" && lower != u"text" && lower != u"nt emf 1.008") {
    SetLastError(ERROR_INVALID_DATATYPE);
    return 0;
  }
  auto job = std::make_shared<Job>();
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  job->record.printer = h.name;
  job->record.document = info.pDocName ? info.pDocName : u"";
  job->record.datatype = datatype;
  job->record.outputFile = info.pOutputFile ? info.pOutputFile : u"";
  DWORD id = s.nextJob;
  if (info.pOutputFile && *info.pOutputFile) {
    job->record.file = winplat::NativePath(info.pOutputFile);
    job->fd = ::open(job->record.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } else {
    ClaimSpoolFile(id, *job);
  }
  job->record.id = id;
  s.nextJob = id + 1;
  if (job->fd < 0) {
    const int error = errno;
    SetLastError(error == ENOENT                        ? ERROR_PATH_NOT_FOUND
                 : error == EROFS                       ? ERROR_WRITE_PROTECT
                 : error == ENOSPC || error == EDQUOT   ? ERROR_DISK_FULL
                                                        : ERROR_ACCESS_DENIED);
    return 0;
  }
  job->record.state = winplat::control::JobState::Spooling;
  s.jobs.push_back(job);
  auto it = s.handles.find(reinterpret_cast<uintptr_t>(printer));
  if (it != s.handles.end()) it->second.job = job;
  return job->record.id;
}

BOOL StartPagePrinter(HANDLE printer) { return JobOf(printer) ? TRUE : FALSE; }

BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD size, LPDWORD written) {
  if (written) *written = 0;
  auto job = JobOf(printer);
  if (!job) return FALSE;
  if (!written || (!buffer && size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD injected = 0;
  if (winplat::detail::TakeFault(winplat::control::Fault::WritePrinter, injected)) {
    SetLastError(injected ? injected : ERROR_WRITE_FAULT);
    return FALSE;
  }
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  if (job->fd < 0) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return FALSE;
  }
  DWORD take = size;
  if (s.shortWrites > 0) {
    --s.shortWrites;
    take = std::min(take, s.shortWriteLimit);
  }
  // Small writes gather in the job's buffer; a write that does not fit sends the buffer first, and one
  // at least as large as the buffer goes to the file directly.
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  bool ok = job->writeError == 0;
  if (ok && job->pending.size() + take > kWriteBehindBytes) ok = FlushPending(*job);
  if (ok && take >= kWriteBehindBytes) {
    ok = WriteToFile(*job, bytes, take);
  } else if (ok) {
    if (job->pending.capacity() < kWriteBehindBytes) job->pending.reserve(kWriteBehindBytes);
    job->pending.insert(job->pending.end(), bytes, bytes + take);
  }
  if (!ok) {
    SetLastError(job->writeError);
    return FALSE;
  }
  job->record.size += take;
  *written = take;
  return TRUE;
}

BOOL EndPagePrinter(HANDLE printer) {
  auto job = JobOf(printer);
  if (!job) return FALSE;
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  // A page's bytes are in the file once it ends.
  if (!FlushPending(*job)) {
    SetLastError(job->writeError);
    return FALSE;
  }
  job->record.pageEnds.push_back(job->record.size);
  return TRUE;
}

BOOL EndDocPrinter(HANDLE printer) {
  auto job = JobOf(printer);
  if (!job) return FALSE;
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  // A job whose last bytes could not be put into its file is not complete, and its spool file, cut short,
  // is removed as an aborted job's is (a file the document named is the document's to keep).
  const bool written = CloseJob(*job, winplat::control::JobState::Completed);
  if (!written) {
    job->record.state = winplat::control::JobState::Incomplete;
    if (job->record.outputFile.empty()) ::unlink(job->record.file.c_str());
  }
  DropMarker(*job);
  auto it = s.handles.find(reinterpret_cast<uintptr_t>(printer));
  if (it != s.handles.end()) it->second.job.reset();
  if (!written) {
    SetLastError(job->writeError);
    return FALSE;
  }
  return TRUE;
}

BOOL AbortPrinter(HANDLE printer) {
  auto job = JobOf(printer);
  if (!job) return FALSE;
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  job->pending.clear();
  CloseJob(*job, winplat::control::JobState::Aborted);
  ::unlink(job->record.file.c_str());
  DropMarker(*job);
  auto it = s.handles.find(reinterpret_cast<uintptr_t>(printer));
  if (it != s.handles.end()) it->second.job.reset();
  return TRUE;
}

// ---- Control ---------------------------------------------------------------------------------------

// ---- Installation -----------------------------------------------------------------------------------

namespace {

// Calls the printer's configuration library with a printer event, as the spooler does: its answer, or
// TRUE when the printer has no configuration library or the library no DrvPrinterEvent.
BOOL SendPrinterEvent(const std::u16string& printer, int event) {
  const std::u16string config = DriverFilePath(ReadString(PrinterKey(printer), u"Printer Driver"), u"Configuration File");
  if (config.empty()) return TRUE;
  HMODULE library = LoadLibraryW(config.c_str());
  if (library == nullptr) return TRUE;
  using PrinterEventProc = BOOL (*)(LPWSTR, int, DWORD, LPARAM);
  BOOL answer = TRUE;
  if (auto proc = reinterpret_cast<PrinterEventProc>(GetProcAddress(library, "DrvPrinterEvent"))) {
    std::u16string name = printer;
    answer = proc(name.data(), event, 0, 0);
  }
  FreeLibrary(library);
  return answer;
}

// Deletes a key of the local machine with its subkeys: ERROR_SUCCESS when it is gone (or was not there),
// else the registry's error of the first deletion that failed (the key then stays, with what was left).
LONG DeleteKeyTree(const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return ERROR_SUCCESS;
  std::vector<std::u16string> children;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.emplace_back(name, length);
  }
  RegCloseKey(key);
  for (const std::u16string& child : children) {
    if (const LONG r = DeleteKeyTree(path + u"\\" + child)) return r;
  }
  const LONG r = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
  return r == static_cast<LONG>(ERROR_FILE_NOT_FOUND) ? ERROR_SUCCESS : r;
}

// Takes a printer whose set-up failed away again; the error that failed the set-up stays the last error.
void UndoSetUp(const std::u16string& key, DWORD cause) {
  DeleteKeyTree(key);
  SetLastError(cause);
}

}  // namespace

HANDLE AddPrinterW(LPWSTR serverName, DWORD level, LPBYTE printer) {
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(printer);
  if (level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  if (serverName != nullptr && *serverName != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (info == nullptr || info->pPrinterName == nullptr || *info->pPrinterName == 0 || info->pDriverName == nullptr ||
      info->pPortName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string name = info->pPrinterName;
  if (name.find_first_of(u"\\,") != std::u16string::npos) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  // One set-up at a time among the processes that share the root: a printer whose set-up is pending
  // while this lock is held was left by a set-up that ended unfinished.
  winplat::detail::FileLock setUpLock(winplat::detail::StateFilesFolder("spooler") + "/setup.lock", winplat::LockId::kSetUp);
  if (setUpLock.Error() != 0) {
    // Without the lock another set-up could take this one for left over: none is made.
    SetLastError(setUpLock.Error() == EACCES || setUpLock.Error() == EPERM ? ERROR_ACCESS_DENIED : ERROR_CANTOPEN);
    return nullptr;
  }
  const std::u16string key = PrinterKey(name);
  const bool leftOver = SetUpPending(key);
  if (!leftOver && !StoredName(name).empty()) {
    SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
    return nullptr;
  }
  const std::u16string driver = info->pDriverName;
  if (DriverFilePath(driver, u"Driver").empty()) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  if (leftOver) {
    if (const LONG r = DeleteKeyTree(key)) {
      SetLastError(static_cast<DWORD>(r));
      return nullptr;
    }
  }
  const auto text = [](LPWSTR value) { return value != nullptr ? std::u16string(value) : std::u16string(); };
  // The mark of a pending set-up is the key's first value, so that no state of the key lacks it until the
  // set-up is done.
  bool ok = WriteDword(key, kSetUpPending, 1) && WriteString(key, u"Name", name) &&
            WriteString(key, u"Printer Driver", driver) &&
            WriteString(key, u"Port", info->pPortName) && WriteString(key, u"Server", u"") &&
            WriteString(key, u"Share Name", text(info->pShareName)) &&
            WriteString(key, u"Description", text(info->pComment)) &&
            WriteString(key, u"Location", text(info->pLocation)) &&
            WriteDword(key, u"Attributes", info->Attributes | PRINTER_ATTRIBUTE_LOCAL);
  if (ok && info->pDevMode != nullptr && DevModeSize(info->pDevMode) >= offsetof(DEVMODEW, dmFields)) {
    ok = WriteValue(key, u"Default DevMode", REG_BINARY, info->pDevMode, DevModeSize(info->pDevMode));
  }
  if (!ok) {
    UndoSetUp(key, GetLastError());
    return nullptr;
  }
  // The configuration library sets the new printer up; a printer it refuses is taken away again, with the
  // error the library left (a write of the printer's data that failed), else ERROR_CAN_NOT_COMPLETE.
  BOOL initialized = FALSE;
  {
    SettingUp here(name);
    SetLastError(ERROR_SUCCESS);
    initialized = SendPrinterEvent(name, PRINTER_EVENT_INITIALIZE);
  }
  if (!initialized) {
    const DWORD cause = GetLastError();
    UndoSetUp(key, cause != ERROR_SUCCESS ? cause : ERROR_CAN_NOT_COMPLETE);
    return nullptr;
  }
  HKEY printerKey = nullptr;
  LONG done = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &printerKey);
  if (done == ERROR_SUCCESS) {
    done = RegDeleteValueW(printerKey, kSetUpPending);
    RegCloseKey(printerKey);
  }
  if (done != ERROR_SUCCESS) {
    UndoSetUp(key, static_cast<DWORD>(done));
    return nullptr;
  }
  HANDLE handle = nullptr;
  std::u16string copy = name;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  return OpenPrinterW(copy.data(), &handle, &defaults) ? handle : nullptr;
}

BOOL DeletePrinter(HANDLE printer) {
  PrinterHandle h;
  if (!FindPrinter(printer, h)) return FALSE;
  if ((h.access & PRINTER_ACCESS_ADMINISTER) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Everything the deletion changes in the registry (what the driver removes with the printer when it
  // hears of it, its stores and saved settings, and the printer's key) is one transaction: a deletion
  // killed on its way leaves the printer installed with all it had, or removed. A printer whose key could
  // not be deleted (a read-only or full disk) is still there: the call fails with the registry's error.
  if (const LONG refused = RegBeginTransaction(); refused != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(refused));
    return FALSE;
  }
  SendPrinterEvent(h.name, PRINTER_EVENT_DELETE);
  if (const LONG r = DeleteKeyTree(PrinterKey(h.name))) {
    RegRollbackTransaction();
    SetLastError(static_cast<DWORD>(r));
    return FALSE;
  }
  if (const LONG failed = RegCommitTransaction(); failed != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(failed));
    return FALSE;
  }
  return TRUE;
}

namespace {

// A connection event for a printer of a server ("\\server\printer") that is set up.
BOOL ConnectionEvent(LPWSTR name, int event) {
  const std::u16string printer = name != nullptr ? StoredName(name) : std::u16string();
  if (printer.empty() || printer.compare(0, 2, u"\\\\") != 0) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  SendPrinterEvent(printer, event);
  return TRUE;
}

}  // namespace

BOOL AddPrinterConnectionW(LPWSTR name) { return ConnectionEvent(name, PRINTER_EVENT_ADD_CONNECTION); }

BOOL DeletePrinterConnectionW(LPWSTR name) { return ConnectionEvent(name, PRINTER_EVENT_DELETE_CONNECTION); }

namespace winplat::control {

bool AddPrinter(const PrinterSetup& setup) {
  SetLastError(ERROR_SUCCESS);
  if (setup.name.empty() || setup.driverName.empty() ||
      (!setup.devMode.empty() && !IsWholeDevMode(setup.devMode.data(), setup.devMode.size()))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::u16string server = setup.serverName;
  if (server.empty() && setup.name.size() > 2 && setup.name.compare(0, 2, u"\\\\") == 0)
    server = setup.name.substr(0, setup.name.find(u'\\', 2));
  const std::u16string key = PrinterKey(setup.name);
  const DWORD attributes = setup.attributes | (server.empty() ? 0 : PRINTER_ATTRIBUTE_NETWORK);
  bool ok = WriteString(key, u"Name", setup.name) && WriteString(key, u"Printer Driver", setup.driverName) &&
            WriteString(key, u"Port", setup.port) && WriteString(key, u"Server", server) &&
            WriteString(key, u"Share Name", setup.shareName) && WriteString(key, u"Description", setup.comment) &&
            WriteString(key, u"Location", setup.location) && WriteDword(key, u"Attributes", attributes);
  if (ok && !setup.devMode.empty())
    ok = WriteValue(key, u"Default DevMode", REG_BINARY, setup.devMode.data(), setup.devMode.size());
  return ok && AddPrinterDriver(setup);
}

bool AddPrinterDriver(const PrinterSetup& setup) {
  SetLastError(ERROR_SUCCESS);
  if (setup.driverName.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::u16string driverKey = std::u16string(kDriversKey) + u"\\" + setup.driverName;
  const std::u16string folder = setup.driverFolder.empty() ? std::u16string()
                                                           : WindowsPath(NativePath(setup.driverFolder));
  return WriteString(driverKey, u"Directory", folder) && WriteString(driverKey, u"Driver", setup.driverFile) &&
         WriteString(driverKey, u"Configuration File", setup.configFile) &&
         WriteString(driverKey, u"Data File", setup.dataFile);
}

void DenyPrinterAccess(const std::u16string& printer, DWORD accessMask) {
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  if (accessMask)
    s.denied[Lower(KeyName(printer))] = accessMask;
  else
    s.denied.erase(Lower(KeyName(printer)));
}

void InjectShortWrite(DWORD maxBytes, int times) {
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  s.shortWriteLimit = maxBytes;
  s.shortWrites = times;
}

std::vector<Job> JobRecords() {
  std::vector<Job> out;
  Spooler& s = Spool();
  std::lock_guard lock(s.mutex);
  // A job still spooling shows in its file every byte taken so far.
  for (const auto& job : s.jobs) {
    FlushPending(*job);
    out.push_back(job->record);
  }
  return out;
}

std::vector<Job> Jobs() {
  std::vector<Job> out = JobRecords();
  for (auto& job : out) {
    std::string bytes;
    if (job.state != JobState::Aborted && detail::ReadWholeFile(job.file, bytes))
      job.bytes.assign(bytes.begin(), bytes.end());
  }
  return out;
}

}  // namespace winplat::control
