// Files: the path namespace under the root folder and the Win32 file calls over POSIX descriptors.
#include "winplat/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "handles.h"
#include "state.h"
#include "winplat/errors.h"
#include "winplat/unicode.h"

namespace winplat {
namespace {

// Maps Windows paths onto a host folder tree and carries out Win32 file calls with POSIX
// descriptors. NativePath picks a starting folder from the form of the path, and Components
// resolves the rest without climbing above that start. CreateFileW and the lock functions wrap a
// descriptor in a File object behind a handle, which the calls that read, write, seek or measure
// look up again. Host errors are translated to Windows codes in the last error, with ENOENT split
// by whether the parent folder exists. The private-folder functions add checks of owner and
// permissions.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Splits a relative path into components, resolving "." and ".." without climbing above the start.
std::vector<std::u16string> Components(std::u16string_view rest) {
  std::vector<std::u16string> parts;
  size_t i = 0;
  // The loop also runs with i at the end of the text, where it sees an empty part that is skipped;
  // j + 1 then ends it.
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    std::u16string_view part = rest.substr(i, j - i);
    // A ".." with nothing left to remove is dropped: "a\..\..\b" adds a, removes it, ignores the
    // second ".." and ends as just b. Empty parts are skipped too, so doubled separators collapse.
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.emplace_back(part);
    }
    i = j + 1;
  }
  return parts;
}

std::string Join(std::string base, std::u16string_view rest) {
  for (const auto& part : Components(rest)) {
    // Each part brings its own slash, so an empty base gives an absolute path and an empty rest
    // returns base unchanged.
    base += '/';
    base += Utf16ToUtf8(part);
  }
  return base;
}

}  // namespace

std::string NativePath(std::u16string_view path) {
  // Both prefixes are four characters long, so one removal fits either.
  if (StartsWithNoCase(path, u"\\\\?\\") || StartsWithNoCase(path, u"\\??\\")) path.remove_prefix(4);
  if (path.empty()) return {};
  if (path[0] == u'/') {
    // Native absolute path: passes through (only '\' separators inside are converted).
    std::string native = Join("", path);
    // Join returns nothing for inputs such as "/" or "/..", which mean the root itself.
    return native.empty() ? std::string("/") : native;
  }
  if (path.size() >= 2 && path[1] == u':' &&
      ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))) {
    const char letter = static_cast<char>(Lower(path[0]));
    // The letter is lowercased so that "D:" and "d:" reach the same folder on a case-sensitive
    // host.
    std::string drive = letter == 'c' ? detail::StandardFolder("drives/c") : detail::RootFolder() + "/drives/" + letter;
    // Whatever follows the colon starts at the drive's top, so "C:a" and "C:\a" give the same
    // path.
    return Join(drive, path.substr(2));
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // \\server\share\rest: server and share are the first two components.
    auto parts = Components(path.substr(2));
    std::string out = detail::RootFolder() + "/unc";
    for (const auto& part : parts) {
      out += '/';
      out += Utf16ToUtf8(part);
    }
    return out;
  }
  if (IsSeparator(path[0])) {
    // Eleven is the separator plus the ten letters of SystemRoot. What follows must be the end or
    // a separator, so "\SystemRootX" is not taken for it.
    if (StartsWithNoCase(path.substr(1), u"SystemRoot") &&
        (path.size() == 11 || IsSeparator(path[11]))) {
      detail::StandardFolder("windows/System32/Spool/Printers");  // the system folders are there
      return Join(detail::RootFolder() + "/windows", path.substr(11));
    }
    // A rooted path without a drive is read as a native absolute path: "\tmp\x" becomes "/tmp/x".
    std::string native = Join("", path);
    return native.empty() ? std::string("/") : native;
  }
  std::string relative = Join("", path);
  // Join put a slash in front, which is dropped to keep the path relative: "a\b" goes through
  // "/a/b" to "a/b". It then depends on the process's working directory.
  return relative.empty() ? std::string(".") : relative.substr(1);
}

// Only separators change and no drive letter is added: "/a/b" becomes "\a\b", which NativePath
// reads back through its branch for rooted paths.
std::u16string WindowsPath(std::string_view native) {
  std::u16string out = Utf8ToUtf16(native);
  for (auto& c : out)
    if (c == u'/') c = u'\\';
  return out;
}

}  // namespace winplat

namespace {

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    // Host errors without a counterpart in this table share one general code.
    default: return ERROR_INVALID_FUNCTION;
  }
}

// ENOENT means a missing folder on the way when the parent does not exist.
DWORD MissingError(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // Without a slash the parent is the working directory, and with a slash only at the front it is
  // the root, so just the file can be missing.
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st {};
  // For "/x/y/z" this tests "/x/y": if that exists only the file is missing, otherwise the path
  // is.
  return ::stat(path.substr(0, slash).c_str(), &st) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

void SetErrorFromErrno(int error, const std::string& path) {
  // The error arrives by value, so the stat call in MissingError may change errno without harm.
  SetLastError(error == ENOENT ? MissingError(path) : ErrorFromErrno(error));
}

// Owns its descriptor and closes it when the last reference to the object goes, which also drops a
// flock held through it. The two flags record the access the caller asked for, because the
// descriptor may be opened with more.
class File : public winplat::detail::KernelObject {
 public:
  File(int fd, bool read, bool write) : fd_(fd), read_(read), write_(write) {}
  ~File() override {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  bool CanRead() const { return read_; }
  bool CanWrite() const { return write_; }

 private:
  int fd_;
  bool read_;
  bool write_;
};

// A null name becomes an empty path, so one emptiness test covers both; callers that need the
// difference look at the pointer again.
std::string PathOf(LPCWSTR name) { return name ? winplat::NativePath(name) : std::string(); }

}  // namespace

// The share mode, security attributes, flags and template handle are accepted but not used.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD, HANDLE) {
  const std::string path = PathOf(fileName);
  if (path.empty()) {
    SetLastError(fileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  DWORD injected = 0;
  if (winplat::detail::TakeFault(winplat::control::Fault::CreateFile, injected)) {
    // An injected fault without a code of its own is reported as access denied.
    SetLastError(injected ? injected : ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // With no generic bit set the descriptor is opened for reading but both flags stay false, so
  // ReadFile and WriteFile refuse the handle.
  const bool read = desiredAccess & (GENERIC_READ | GENERIC_ALL);
  const bool write = desiredAccess & (GENERIC_WRITE | GENERIC_ALL);
  int flags = O_CLOEXEC;
  flags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  struct stat st {};
  // Checked before opening, because a successful open with O_CREAT does not tell whether the file
  // was there already.
  const bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  switch (disposition) {
    // O_EXCL lets the kernel refuse an existing file in the same step as creating it, so of two
    // callers only one succeeds.
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      // Emptying an existing file is refused without write access, unlike CREATE_ALWAYS, which is
      // widened below.
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  // O_TRUNC needs write access on Linux; CREATE_ALWAYS without write access still empties the file.
  if ((flags & O_TRUNC) && !write) flags = (flags & ~O_ACCMODE) | O_RDWR;
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    SetErrorFromErrno(errno, path);
    return INVALID_HANDLE_VALUE;
  }
  const bool reportsExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  HANDLE h = winplat::detail::AddHandle(std::make_shared<File>(fd, read, write));
  // ERROR_ALREADY_EXISTS accompanies a valid handle here; it is information, not a failure. It is
  // set last so that nothing after it can replace it.
  SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, OVERLAPPED* overlapped) {
  auto f = winplat::detail::FindHandleAs<File>(file);
  // Cleared before any check, so each failure below reports 0 bytes.
  if (bytesRead) *bytesRead = 0;
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (overlapped || (!buffer && bytesToRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!f->CanRead()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD total = 0;
  // read may deliver less than asked, so the loop goes on until the request is filled or the file
  // ends. A successful call with a smaller count therefore means end of file.
  while (total < bytesToRead) {
    const ssize_t n = ::read(f->fd(), static_cast<char*>(buffer) + total, bytesToRead - total);
    if (n < 0) {
      // A signal interrupted the call before any data arrived, so it is simply repeated.
      if (errno == EINTR) continue;
      SetLastError(ERROR_READ_FAULT);
      return FALSE;
    }
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (bytesRead) *bytesRead = total;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, OVERLAPPED* overlapped) {
  auto f = winplat::detail::FindHandleAs<File>(file);
  if (bytesWritten) *bytesWritten = 0;
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (overlapped || (!buffer && bytesToWrite)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!f->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD total = 0;
  while (total < bytesToWrite) {
    const ssize_t n = ::write(f->fd(), static_cast<const char*>(buffer) + total, bytesToWrite - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
      // Unlike ReadFile, a failed write reports how much was written before the error.
      if (bytesWritten) *bytesWritten = total;
      return FALSE;
    }
    total += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = total;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD moveMethod) {
  auto f = winplat::detail::FindHandleAs<File>(file);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the distance is a signed 32-bit value. With one, the low part is unsigned:
  // a distance of -1 and a high part of 0 mean offset 4294967295, not one byte back.
  int64_t offset = distance;
  if (distanceHigh)
    offset = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                  static_cast<uint32_t>(distance));
  const int whence = moveMethod == FILE_BEGIN ? SEEK_SET : moveMethod == FILE_CURRENT ? SEEK_CUR
                     : moveMethod == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  const off_t result = ::lseek(f->fd(), offset, whence);
  if (result < 0) {
    // For a valid whence, lseek reports EINVAL when the resulting position would be negative.
    SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_FUNCTION);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(result) >> 32);
  // The low half of a large position can equal INVALID_SET_FILE_POINTER; a cleared last error is
  // how the caller tells that from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(result);
}

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
  auto f = winplat::detail::FindHandleAs<File>(file);
  struct stat st {};
  if (!f || ::fstat(f->fd(), &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  // The size is split into two halves: 5368709120 bytes give 1 in the high part and 1073741824 in
  // the result.
  if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
  // Cleared because a valid low half may equal INVALID_FILE_SIZE.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(st.st_size);
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = winplat::detail::FindHandleAs<File>(file);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return ::fsync(f->fd()) == 0 ? TRUE : FALSE;
}

BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists) {
  const std::string from = PathOf(existingFileName);
  const std::string to = PathOf(newFileName);
  if (from.empty() || to.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string bytes;
  // The source is read completely before the target is opened, so an unreadable source leaves an
  // existing target untouched. The whole file is held in memory meanwhile.
  if (!winplat::detail::ReadWholeFile(from, bytes)) {
    // Relies on errno still holding the reason ReadWholeFile failed.
    SetErrorFromErrno(errno, from);
    return FALSE;
  }
  // O_EXCL makes an existing target an error; otherwise O_TRUNC empties it, so no old bytes remain
  // behind shorter new contents.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC), 0644);
  if (fd < 0) {
    SetErrorFromErrno(errno, to);
    return FALSE;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
    // write may accept only part of the data; the next round continues from there.
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
  const std::string path = PathOf(fileName);
  struct stat st {};
  // stat follows links, so a symbolic link to a folder is refused like the folder itself.
  if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (path.empty() || ::unlink(path.c_str()) != 0) {
    // No system call has run for an empty path, so ENOENT stands in for errno and leads to
    // ERROR_FILE_NOT_FOUND.
    SetErrorFromErrno(path.empty() ? ENOENT : errno, path);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
  const std::string path = PathOf(fileName);
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    SetErrorFromErrno(path.empty() ? ENOENT : errno, path);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // Judged by the owner's write bit alone, not by whether this process could write the file.
  return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_READONLY;
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
  const std::string path = PathOf(pathName);
  if (path.empty() || ::mkdir(path.c_str(), 0755) != 0) {
    const int error = path.empty() ? ENOENT : errno;
    // These two cases differ from the general mapping: for mkdir, ENOENT means that a parent is
    // missing, and an existing name is ERROR_ALREADY_EXISTS rather than ERROR_FILE_EXISTS.
    SetLastError(error == EEXIST ? ERROR_ALREADY_EXISTS : error == ENOENT ? ERROR_PATH_NOT_FOUND
                                                                          : ErrorFromErrno(error));
    return FALSE;
  }
  return TRUE;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  const std::u16string path = winplat::WindowsPath(winplat::detail::StateFolder("temp")) + u"\\";
  const DWORD length = static_cast<DWORD>(path.size());
  // The two results count differently: a buffer that is too small gets the size needed with the
  // terminator, success gets the length without it. For a path of 10 characters, a buffer of 10
  // returns 11 and a buffer of 11 returns 10.
  if (!buffer || bufferLength <= length) return length + 1;
  path.copy(buffer, length);
  buffer[length] = 0;
  return length;
}

// ---- private folders and lock files ---------------------------------------------------------------------

namespace winplat {
namespace {

bool IsPrivateFolderStat(const struct stat& st) {
  // Private means a real folder, owned by the effective user, with no permission bits for group or
  // others: mode 0700 passes, 0750 does not. Callers must not pass a stat that followed a link.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The folder of a path and the last component (native form).
bool SplitNative(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.find_last_of('/');
  // Fails without a slash or with nothing after the last one; "/x" splits into "/" and "x".
  if (slash == std::string::npos || slash + 1 >= path.size()) return false;
  folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  name = path.substr(slash + 1);
  return name != "." && name != "..";
}

}  // namespace

BOOL CreatePrivateDirectory(std::u16string_view path) {
  const std::string native = NativePath(path);
  if (native.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // The mode is given at creation, so the folder is never open to others, not even briefly. The
  // umask can only remove bits.
  if (::mkdir(native.c_str(), 0700) != 0) {
    const int error = errno;
    SetLastError(error == EEXIST ? ERROR_ALREADY_EXISTS : error == ENOENT ? ERROR_PATH_NOT_FOUND
                                                                          : ErrorFromErrno(error));
    return FALSE;
  }
  struct stat st {};
  // Checks what is really there now, because a file system may not honor the mode. lstat looks at
  // the name itself, so a link put in its place does not pass.
  if (::lstat(native.c_str(), &st) != 0 || !IsPrivateFolderStat(st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL IsPrivateDirectory(std::u16string_view path) {
  const std::string native = NativePath(path);
  struct stat st {};
  // lstat does not follow links, so a link to a private folder fails the folder test below.
  if (native.empty() || ::lstat(native.c_str(), &st) != 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (!IsPrivateFolderStat(st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateLockedFile(std::u16string_view path) {
  const std::string native = NativePath(path);
  std::string folder, name;
  if (native.empty() || !SplitNative(native, folder, name)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  // Made under a name of its own, locked, then renamed: the lock file never exists unlocked by its name.
  const std::string fresh = folder + "/." + name + "." + std::to_string(::getpid()) + ".new";
  // O_EXCL refuses a leftover of the same name instead of reusing it, and mode 0600 keeps the file
  // to its owner.
  const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetErrorFromErrno(errno, fresh);
    return INVALID_HANDLE_VALUE;
  }
  // link() never replaces an existing name.
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  // The link is a second name for the same file, so the lock held through fd already applies when
  // the final name appears.
  const int linked = locked ? ::link(fresh.c_str(), native.c_str()) : -1;
  // Saved at once, because the unlink that follows can change errno.
  const int error = errno;
  ::unlink(fresh.c_str());
  // Covers a failed lock as well as a failed link, since linked is -1 when the lock was not
  // obtained.
  if (linked != 0) {
    ::close(fd);
    SetLastError(locked && error == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  // The lock lives as long as the File behind this handle; closing the descriptor releases it.
  return detail::AddHandle(std::make_shared<File>(fd, true, true));
}

HANDLE TryLockFile(std::u16string_view path) {
  const std::string native = NativePath(path);
  // There is no O_CREAT, so only an existing file can be locked here.
  const int fd = native.empty() ? -1 : ::open(native.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    SetErrorFromErrno(native.empty() ? ENOENT : errno, native);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  // The checks use the open descriptor rather than the path, so the file examined is the one that
  // gets locked, even if the name is changed meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // LOCK_NB makes this return at once when another holder has the lock, instead of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    SetLastError(ERROR_LOCK_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return detail::AddHandle(std::make_shared<File>(fd, true, true));
}

bool IsEndedProcess(std::string_view processIdDigits) {
  const pid_t writer = detail::ProcessId(processIdDigits);
  // Signal 0 sends nothing and only tests whether the process exists. ESRCH alone counts as ended,
  // because EPERM means it runs under another user. Ids of 0 or below are excluded first, since
  // kill treats them as process groups.
  return writer > 0 && writer != ::getpid() && ::kill(writer, 0) != 0 && errno == ESRCH;
}

std::vector<std::u16string> ListDirectory(std::u16string_view path) {
  std::vector<std::u16string> names;
  const std::string native = NativePath(path);
  DIR* dir = native.empty() ? nullptr : ::opendir(native.c_str());
  // A folder that cannot be opened gives the same empty list as one without entries.
  if (dir == nullptr) return names;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(Utf8ToUtf16(name));
  }
  ::closedir(dir);
  return names;
}

BOOL RemovePrivateDirectory(std::u16string_view path) {
  const std::string native = NativePath(path);
  // O_NOFOLLOW and O_DIRECTORY make the open fail for a link or a plain file.
  const int dfd = native.empty() ? -1 : ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  // The order matters: st is filled only if the descriptor is valid and fstat succeeds.
  if (dfd < 0 || ::fstat(dfd, &st) != 0 || !IsPrivateFolderStat(st)) {
    if (dfd >= 0) ::close(dfd);
    SetLastError(dfd < 0 ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The entries are removed relative to the folder that was checked, so a folder swapped in under the
  // same name meanwhile is never touched.
  const int listing = ::dup(dfd);
  // fdopendir takes over the descriptor and closedir closes it, hence the duplicate; dfd has to
  // stay open for the removals.
  DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (dir == nullptr) {
    // When fdopendir fails the duplicate still belongs to this function.
    if (listing >= 0) ::close(listing);
    ::close(dfd);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Names are gathered first, because removing entries while readdir runs leaves it unspecified
  // what it returns next.
  std::vector<std::string> names;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // Flag 0 removes files but not subfolders. Results are not checked here, as anything left over
  // makes the rmdir below fail.
  for (const std::string& name : names) ::unlinkat(dfd, name.c_str(), 0);
  ::close(dfd);
  if (::rmdir(native.c_str()) != 0) {
    // POSIX lets rmdir report a folder that is not empty with either code.
    SetLastError(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

}  // namespace winplat
