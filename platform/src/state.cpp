// The state root and the helpers the service families share to keep their files under it.
#include "state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

namespace winplat::detail {
namespace {

struct FaultSlot {
  int times = 0;
  DWORD error = 0;
};

struct RootState {
  std::mutex mutex;
  std::string root;  // empty: not chosen yet
  std::map<control::Fault, FaultSlot> faults;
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
void MakeStandardFolders(const std::string& root) {
  MakeFolders(root + "/drives/c");
  MakeFolders(root + "/windows/System32/Spool/Printers");
  MakeFolders(root + "/temp");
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

}  // namespace

std::string RootFolder() {
  RootState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.root.empty()) {
    s.root = DefaultRoot();
    MakeStandardFolders(s.root);
  }
  return s.root;
}

std::string StateFolder(std::string_view name) {
  std::string path = RootFolder() + "/" + std::string(name);
  MakeFolders(path);
  return path;
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return false;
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

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  static std::atomic<unsigned long> written{0};
  const std::string temp =
      path + "." + std::to_string(::getpid()) + "." + std::to_string(written.fetch_add(1)) + ".tmp";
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
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    errno = failure;
    return false;
  }
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd >= 0) {
    ::fsync(dirfd);
    ::close(dirfd);
  }
  return true;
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

FileLock::FileLock(const std::string& lockFile) {
  fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

uint64_t FileLock::Changes() const {
  uint8_t bytes[8] = {};
  if (fd_ < 0 || ::pread(fd_, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return 0;
  uint64_t count = 0;
  for (int i = 7; i >= 0; --i) count = (count << 8) | bytes[i];
  return count;
}

uint64_t FileLock::CountChange() {
  const uint64_t count = Changes() + 1;
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(count >> (8 * i));
  if (fd_ >= 0 && ::pwrite(fd_, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return 0;
  return count;
}

FileLock::~FileLock() {
  // Closing the file lets the lock go.
  if (fd_ >= 0) ::close(fd_);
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

void SetRoot(const std::string& nativePath) {
  {
    detail::RootState& s = detail::State();
    std::lock_guard lock(s.mutex);
    s.root = nativePath;
    while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
    detail::MakeStandardFolders(s.root);
  }
  Reset();
}

void Reset() {
  ClearFaults();
  detail::ResetRegistry();
  detail::ResetSpooler();
  detail::ResetSysInfo();
  detail::ResetUser();
  detail::ResetNls();
  detail::ResetModules();
  detail::ResetSheets();
  detail::ResetTimers();
  detail::ResetDialogs();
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
