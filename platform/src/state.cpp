// The state root and the helpers the service families share to keep their files under it.
#include "state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "winplat/files.h"
#include "winplat/lockrank.h"

namespace winplat::detail {
namespace {

struct FaultSlot {
  int times = 0;
  DWORD error = 0;
};

// A state file kept in memory, with the count of its writes that tells its versions apart.
struct MemoryFile {
  std::string bytes;
  unsigned long long serial = 0;
};

struct RootState {
  winplat::RankedMutex mutex{winplat::LockId::kStateTable};
  std::string root;  // empty: not chosen yet
  control::StateKeeping keeping = control::StateKeeping::Durable;
  std::map<control::Fault, FaultSlot> faults;
  std::map<std::string, MemoryFile> memory;  // the state files of a root kept in memory
  unsigned long long writes = 0;             // of the files in memory
  std::set<std::string> cleared;             // folders whose dead writers' temporaries were removed
  std::set<std::string> made;                // state folders made under a root kept in memory
};

RootState& State() {
  static RootState* state = new RootState;  // never destroyed: used by other static destructors
  return *state;
}

std::string DefaultRoot() {
  if (const char* env = std::getenv("WINPLAT_ROOT"); env && *env) return env;
  std::string temp = "/tmp";
  if (const char* env = std::getenv("TMPDIR"); env && *env == '/') temp = env;
  while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
  return temp + "/winplat-" + std::to_string(static_cast<unsigned>(::getuid()));
}

// The folders every Windows machine has: the system drive, the spool folder and the temporary folder.
constexpr std::string_view kStandardFolders[] = {"drives/c", "windows/System32/Spool/Printers", "temp"};

void MakeStandardFolders(const std::string& root) {
  for (const std::string_view folder : kStandardFolders) MakeFolders(root + "/" + std::string(folder));
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The folder of a file's path.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// The temporaries of WriteFileAtomically end in this mark ("<file>.<process id>.<n>.winplat.tmp"), which
// tells them from a file of someone else's in the folder.
constexpr std::string_view kTemporaryEnd = ".winplat.tmp";

// Whether a name ends in `end` and has something before it.
bool EndsWith(std::string_view name, std::string_view end) {
  return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// Removes the temporary files that writers killed on their way left in a folder, those of a process that
// no longer runs. A temporary of a process that runs is its writer's, and stays; a file not named as our
// temporary (an older "<file>.<process id>.<n>.tmp" among them, which may as well be someone's) is never
// touched.
void RemoveDeadWritersTemporaries(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!EndsWith(name, kTemporaryEnd)) continue;
    const std::string_view stem(name.data(), name.size() - kTemporaryEnd.size());
    const size_t countDot = stem.find_last_of('.');
    if (countDot == std::string_view::npos || ProcessId(stem.substr(countDot + 1)) < 0) continue;
    const size_t pidDot = stem.find_last_of('.', countDot == 0 ? 0 : countDot - 1);
    if (pidDot == std::string_view::npos || pidDot == 0) continue;
    if (!IsEndedProcess(stem.substr(pidDot + 1, countDot - pidDot - 1))) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(entry.path().c_str());
  }
}

// The keeping of the root (choosing the root when none is chosen yet); for a durable root, the
// temporaries that dead writers left in the folder of `path` are removed the first time it is used.
control::StateKeeping KeepingFor(const std::string& path) {
  RootFolder();
  RootState& s = State();
  std::string folder;
  {
    std::lock_guard lock(s.mutex);
    if (s.keeping != control::StateKeeping::Durable) return s.keeping;
    folder = FolderOf(path);
    if (!s.cleared.insert(folder).second) return s.keeping;
  }
  RemoveDeadWritersTemporaries(folder);
  return control::StateKeeping::Durable;
}

}  // namespace

pid_t ProcessId(std::string_view digits) {
  if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return -1;
  pid_t id = 0;
  for (const char c : digits) id = id * 10 + (c - '0');
  return id;
}

std::string RootFolder() {
  RootState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.root.empty()) {
    s.root = DefaultRoot();
    MakeStandardFolders(s.root);
  }
  return s.root;
}

std::string StateFolder(std::string_view name, FolderFailure* failure) {
  std::string path = RootFolder() + "/" + std::string(name);
  RootState& s = State();
  if (failure != nullptr) *failure = FolderFailure{};
  {
    // A root kept in memory is this process's alone: a folder it has made stays.
    std::lock_guard lock(s.mutex);
    if (s.keeping == control::StateKeeping::Memory && s.made.count(path) != 0) return path;
  }
  if (MakeFolders(path, failure)) {
    std::lock_guard lock(s.mutex);
    if (s.keeping == control::StateKeeping::Memory) s.made.insert(path);
  }
  return path;
}

std::string StandardFolder(std::string_view name) {
  RootFolder();
  RootState& s = State();
  {
    std::lock_guard lock(s.mutex);
    if (s.keeping == control::StateKeeping::Durable) return s.root + "/" + std::string(name);
  }
  return StateFolder(name);
}

std::string StateFilesFolder(std::string_view name, FolderFailure* failure) {
  RootFolder();
  RootState& s = State();
  {
    std::lock_guard lock(s.mutex);
    if (s.keeping == control::StateKeeping::Memory) {
      if (failure != nullptr) *failure = FolderFailure{};
      return s.root + "/" + std::string(name);
    }
  }
  return StateFolder(name, failure);
}

bool MakeFolders(const std::string& path, FolderFailure* failure) {
  const auto fail = [failure](const std::string& folder, int error) {
    if (failure != nullptr) *failure = FolderFailure{folder, error};
    errno = error;
    return false;
  };
  if (path.empty()) return fail(path, ENOENT);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || fail(path, ENOTDIR);
  // A folder missing, or something else in the place of one above it: the folders above come first, and
  // the one that cannot be made is the one told.
  if (errno != ENOENT && errno != ENOTDIR) return fail(path, errno);
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), failure)) return false;
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  if (errno != EEXIST) return fail(path, errno);
  // Made meanwhile by another process, or something else in its place.
  if (::stat(path.c_str(), &st) != 0) return fail(path, errno);
  return S_ISDIR(st.st_mode) || fail(path, ENOTDIR);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

namespace {

// Flushes a folder's entries (a rename, a removal) to the disk.
void SyncFolder(const std::string& folder) {
  const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd >= 0) {
    ::fsync(dirfd);
    ::close(dirfd);
  }
}

// Writes `bytes` to a temporary file of this writer's own beside `path` ("<path>.<process id>.<n><end>")
// and flushes it to disk; its name goes to `temp`. On failure no temporary is left and errno holds the
// cause. An injected HiveWrite fault stops after half of the bytes, as a crash would.
bool WriteTemporary(const std::string& path, std::string_view bytes, std::string_view end, std::string& temp) {
  static std::atomic<unsigned long> written{0};
  temp = path + "." + std::to_string(::getpid()) + "." + std::to_string(written.fetch_add(1)) + std::string(end);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0)  // left by an earlier process of this id
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  DWORD ignored = 0;
  if (TakeFault(control::Fault::HiveWrite, ignored)) {
    // Simulated crash in the middle of the write: half a file, never renamed.
    WriteAll(fd, bytes.data(), bytes.size() / 2);
    ::close(fd);
    errno = EIO;
    return false;
  }
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  int failure = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    errno = failure;
  }
  return ok;
}

// The temporaries of ReplaceStateFilesTogether end in this mark: they are the journal's to rename, and
// only the holder of the writers' lock removes them (FinishStateFileReplacement).
constexpr std::string_view kJournalledEnd = ".winplat.new";
constexpr std::string_view kJournalHeader = "WINPLAT REPLACE 1";

// The file name of a path.
std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Renames a temporary over its file and flushes the folder; on failure the temporary is removed and
// errno holds the cause.
bool PutInPlace(const std::string& temp, const std::string& path) {
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int failure = errno;
    ::unlink(temp.c_str());
    errno = failure;
    return false;
  }
  SyncFolder(FolderOf(path));
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::string temp;
  return WriteTemporary(path, bytes, kTemporaryEnd, temp) && PutInPlace(temp, path);
}

bool ReplaceStateFilesTogether(const std::vector<std::pair<std::string, std::string>>& files,
                               const std::string& journal) {
  // Every new file first, beside the old one: a failure or a kill up to the journal leaves all old.
  std::vector<std::string> temps;
  const auto fail = [&temps](int failure) {
    for (const std::string& written : temps) ::unlink(written.c_str());
    errno = failure;
    return false;
  };
  std::string text = std::string(kJournalHeader) + "\n";
  for (const auto& [path, bytes] : files) {
    if (FolderOf(path) != FolderOf(journal)) return fail(EXDEV);
    std::string temp;
    if (!WriteTemporary(path, bytes, kJournalledEnd, temp)) return fail(errno);
    temps.push_back(temp);
    text += NameOf(temp) + "/" + NameOf(path) + "\n";
  }
  // The journal's own temporary is of the same kind: one killed before its rename is removed as well.
  std::string temp;
  if (!WriteTemporary(journal, text, kJournalledEnd, temp) || !PutInPlace(temp, journal)) return fail(errno);
  // From here on the change is made: the journal finishes it, now or for the next holder of the lock.
  StandingJournal standing;
  FinishStateFileReplacement(journal, false, standing);
  return true;
}

namespace {

// Reads a journal: its lines "<temporary>/<file>" of names in the journal's folder, each temporary named
// after its file, as paths (temporary, file) in `renames`. False, with errno, when the journal cannot be
// read (ENOENT: there is none); true with `whole` false for a journal that does not read so: it is no
// writer's and finishes nothing.
bool ReadJournal(const std::string& journal, std::vector<std::pair<std::string, std::string>>& renames,
                 bool& whole) {
  renames.clear();
  std::string text;
  if (!ReadWholeFile(journal, text)) return false;
  const std::string folder = FolderOf(journal);
  const std::string header = std::string(kJournalHeader) + "\n";
  whole = text.compare(0, header.size(), header) == 0;
  for (size_t pos = header.size(); whole && pos < text.size();) {
    const size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    const size_t slash = line.find('/');
    const std::string temp = line.substr(0, slash), file = slash == std::string::npos ? "" : line.substr(slash + 1);
    whole = end != std::string::npos && !file.empty() && file[0] != '.' && file.find('/') == std::string::npos &&
            EndsWith(temp, kJournalledEnd) && temp.compare(0, file.size() + 1, file + ".") == 0;
    if (whole) renames.emplace_back(folder + "/" + temp, folder + "/" + file);
  }
  if (!whole) renames.clear();
  return true;
}

}  // namespace

bool FinishStateFileReplacement(const std::string& journal, bool lookForStrays, StandingJournal& standing) {
  standing = StandingJournal{};
  const std::string folder = FolderOf(journal);
  std::vector<std::pair<std::string, std::string>> renames;
  bool whole = false;
  const bool found = ReadJournal(journal, renames, whole);
  if (!found && errno != ENOENT) {
    // A journal that is there and cannot be read may name a change that was made: it stays, and so do
    // the temporaries it may name.
    standing.error = errno != 0 ? errno : EIO;
    return false;
  }
  bool replaced = false;
  if (found) {
    for (size_t i = 0; i < renames.size(); ++i) {
      const auto& [temp, file] = renames[i];
      // A temporary that is gone was renamed before the writer stopped.
      if (::rename(temp.c_str(), file.c_str()) == 0) {
        replaced = true;
      } else if (errno != ENOENT) {
        // The journal stays for the next holder of the lock; until then its files' bytes are where it
        // names them.
        standing.error = errno;
        for (size_t left = i; left < renames.size(); ++left)
          standing.files.emplace(renames[left].second, renames[left].first);
        return replaced;
      }
    }
    if (whole) SyncFolder(folder);
    if (::unlink(journal.c_str()) == 0) SyncFolder(folder);
  }
  if (!found && !lookForStrays) return replaced;
  // Temporaries that no journal names: of a writer stopped before its journal was written.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    struct stat st {};
    if (EndsWith(name, kJournalledEnd) && ::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
      ::unlink(entry.path().c_str());
  }
  return replaced;
}

std::map<std::string, std::string> JournalledFiles(const std::string& journal) {
  std::map<std::string, std::string> files;
  std::vector<std::pair<std::string, std::string>> renames;
  bool whole = false;
  if (ReadJournal(journal, renames, whole)) {
    for (const auto& [temp, file] : renames) files.emplace(file, temp);
  }
  return files;
}

bool ReadStateFile(const std::string& path, std::string& out) {
  if (KeepingFor(path) != control::StateKeeping::Memory) return ReadWholeFile(path, out);
  RootState& s = State();
  std::lock_guard lock(s.mutex);
  const auto it = s.memory.find(path);
  if (it == s.memory.end()) {
    errno = ENOENT;
    return false;
  }
  out = it->second.bytes;
  return true;
}

bool ReplaceStateFile(const std::string& path, std::string_view bytes) {
  if (KeepingFor(path) != control::StateKeeping::Memory) return WriteFileAtomically(path, bytes);
  DWORD ignored = 0;
  if (TakeFault(control::Fault::HiveWrite, ignored)) {
    errno = EIO;  // the old bytes stay, as a crash before the rename leaves them
    return false;
  }
  KeepStateFileInMemory(path, bytes);
  return true;
}

void KeepStateFileInMemory(const std::string& path, std::string_view bytes) {
  RootState& s = State();
  std::lock_guard lock(s.mutex);
  MemoryFile& file = s.memory[path];
  file.bytes.assign(bytes.data(), bytes.size());
  file.serial = ++s.writes;
}

FileVersion StateFileVersion(const std::string& path) {
  if (KeepingFor(path) != control::StateKeeping::Memory) return VersionOf(path);
  RootState& s = State();
  std::lock_guard lock(s.mutex);
  const auto it = s.memory.find(path);
  if (it == s.memory.end()) return FileVersion{};
  return FileVersion{true, 0, it->second.serial, it->second.bytes.size(), 0, 0};
}

bool StateShared() {
  RootFolder();
  RootState& s = State();
  std::lock_guard lock(s.mutex);
  return s.keeping == control::StateKeeping::Durable;
}

FileVersion VersionOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileVersion{};
  constexpr long long kNano = 1000000000LL;
  return FileVersion{true,
                     static_cast<unsigned long long>(st.st_dev),
                     static_cast<unsigned long long>(st.st_ino),
                     static_cast<unsigned long long>(st.st_size),
                     static_cast<long long>(st.st_mtim.tv_sec) * kNano + st.st_mtim.tv_nsec,
                     static_cast<long long>(st.st_ctim.tv_sec) * kNano + st.st_ctim.tv_nsec};
}

FileLock::FileLock(const std::string& lockFile, LockId id) {
  if (!StateShared()) return;
  fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error_ = errno != 0 ? errno : EIO;
    return;
  }
  lockrank::Acquiring(id, this);
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error_ = errno;
    lockrank::Released(this);
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

FileLock::~FileLock() {
  // Closing the file lets the lock go.
  if (fd_ >= 0) {
    lockrank::Released(this);
    ::close(fd_);
  }
}

namespace {
constexpr size_t kCountBytes = 8;
}  // namespace

bool SharedLockFile::Open(const std::string& path) {
  Close();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    // A state that cannot be written: its lock file, where there is one, still keeps the readers apart
    // from a writer elsewhere (a lock needs no write access).
    const int cause = errno;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      errno = cause;
      return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kCountBytes)) {
      ::close(fd);
      errno = cause;
      return false;
    }
    fd_ = fd;
    readOnly_ = true;
    void* mapping = ::mmap(nullptr, kCountBytes, PROT_READ, MAP_SHARED, fd_, 0);
    mapping_ = mapping == MAP_FAILED ? nullptr : mapping;
    return true;
  }
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int cause = !S_ISREG(st.st_mode) && st.st_mode != 0 ? (S_ISDIR(st.st_mode) ? EISDIR : EINVAL) : errno;
    ::close(fd);
    errno = cause;
    return false;
  }
  fd_ = fd;
  if (st.st_size < static_cast<off_t>(kCountBytes)) {
    // A new lock file gets its count (0) under the lock, so that the mapping below has bytes to show.
    if (!Lock()) {
      const int cause = errno;
      Close();
      errno = cause;
      return false;
    }
    const bool grown = ::fstat(fd_, &st) == 0 &&
                       (st.st_size >= static_cast<off_t>(kCountBytes) || ::ftruncate(fd_, kCountBytes) == 0);
    const int cause = errno;
    Unlock();
    if (!grown) {
      Close();
      errno = cause;
      return false;
    }
  }
  void* mapping = ::mmap(nullptr, kCountBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  // Without a mapping the count is read from the file.
  mapping_ = mapping == MAP_FAILED ? nullptr : mapping;
  return true;
}

void SharedLockFile::Close() {
  if (locked_) lockrank::Released(this);
  locked_ = false;
  if (mapping_ != nullptr) ::munmap(mapping_, kCountBytes);
  mapping_ = nullptr;
  readOnly_ = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool SharedLockFile::Lock() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  lockrank::Acquiring(id_, this);
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      lockrank::Released(this);
      return false;
    }
  }
  locked_ = true;
  return true;
}

void SharedLockFile::Unlock() {
  if (locked_) lockrank::Released(this);
  locked_ = false;
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

uint64_t SharedLockFile::Changes() const {
  uint8_t bytes[kCountBytes] = {};
  if (mapping_ != nullptr) {
    const uint64_t raw = __atomic_load_n(static_cast<const uint64_t*>(mapping_), __ATOMIC_ACQUIRE);
    std::memcpy(bytes, &raw, sizeof bytes);
  } else if (fd_ < 0 || ::pread(fd_, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    return 0;
  }
  uint64_t count = 0;
  for (int i = 7; i >= 0; --i) count = (count << 8) | bytes[i];
  return count;
}

uint64_t SharedLockFile::CountChange() {
  if (fd_ < 0 || readOnly_) return Changes();
  const uint64_t count = Changes() + 1;
  uint8_t bytes[kCountBytes];
  for (size_t i = 0; i < kCountBytes; ++i) bytes[i] = static_cast<uint8_t>(count >> (8 * i));
  if (mapping_ != nullptr) {
    uint64_t raw = 0;
    std::memcpy(&raw, bytes, sizeof raw);
    __atomic_store_n(static_cast<uint64_t*>(mapping_), raw, __ATOMIC_RELEASE);
    return count;
  }
  return ::pwrite(fd_, bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes) ? count : 0;
}

bool FaultPending(control::Fault fault) {
  RootState& s = State();
  std::lock_guard lock(s.mutex);
  const auto it = s.faults.find(fault);
  return it != s.faults.end() && it->second.times > 0;
}

bool TakeFault(control::Fault fault, DWORD& error) {
  RootState& s = State();
  std::lock_guard lock(s.mutex);
  auto it = s.faults.find(fault);
  if (it == s.faults.end() || it->second.times <= 0) return false;
  error = it->second.error;
  if (--it->second.times == 0) s.faults.erase(it);
  return true;
}

}  // namespace winplat::detail

namespace winplat::control {

std::string Root() { return detail::RootFolder(); }

void SetRoot(const std::string& nativePath, StateKeeping keeping) {
  // The registry's changes not yet written back belong to the root left: they go with it.
  detail::ResetRegistry();
  {
    detail::RootState& s = detail::State();
    std::lock_guard lock(s.mutex);
    s.root = nativePath;
    while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
    s.keeping = keeping;
    s.memory.clear();
    s.cleared.clear();
    s.made.clear();
    if (keeping == StateKeeping::Durable) detail::MakeStandardFolders(s.root);
  }
  Reset();
}

bool ReadStateFile(const std::string& nativePath, std::string& bytes) {
  detail::WriteBackRegistry();
  return detail::ReadStateFile(nativePath, bytes);
}

bool WriteStateFile(const std::string& nativePath, const std::string& bytes) {
  const bool written = detail::ReplaceStateFile(nativePath, bytes);
  detail::ForgetHiveFile(nativePath);
  return written;
}

void Reset() {
  detail::WriteBackRegistry();
  ClearFaults();
  detail::ResetRegistry();
  detail::ResetSpooler();
  detail::ResetSysInfo();
  detail::ResetUser();
  detail::ResetNls();
  detail::ResetModules();
  detail::ResetTimers();
  detail::ResetThreadStates();
  detail::ResetWindows();
}

void InjectFault(Fault fault, DWORD error, int times) {
  detail::RootState& s = detail::State();
  std::lock_guard lock(s.mutex);
  if (times <= 0) {
    s.faults.erase(fault);
    return;
  }
  s.faults[fault] = detail::FaultSlot{times, error};
}

void ClearFaults() {
  detail::RootState& s = detail::State();
  std::lock_guard lock(s.mutex);
  s.faults.clear();
}

}  // namespace winplat::control
