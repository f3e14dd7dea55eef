#include "filebytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace drvhost {
namespace {

std::string Bytes(size_t count) {
  if (count % (size_t{1} << 20) == 0) return std::to_string(count >> 20) + " MB";
  if (count % 1024 == 0) return std::to_string(count >> 10) + " KB";
  return std::to_string(count) + " bytes";
}

}  // namespace

bool ReadInputFile(const std::string& path, size_t limit, const std::string& what, std::vector<uint8_t>* bytes,
                   std::string* error) {
  bytes->clear();
  const auto fail = [&](const std::string& reason) {
    bytes->clear();
    bytes->shrink_to_fit();
    *error = "cannot read " + what + " " + path + ": " + reason;
    return false;
  };
  // Opened without waiting: the open of a named pipe that nobody writes would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int saved = errno;
    ::close(fd);
    return fail(std::strerror(saved));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail("it is a folder");
  }
  // A pipe or a socket has no end that can be told from a writer that is late: refused, as a
  // configuration tree that is not a regular file is.
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    ::close(fd);
    return fail("it is a pipe, not a file");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int saved = errno;
    ::close(fd);
    return fail(std::strerror(saved));
  }
  const std::string tooLarge = "it holds more than " + Bytes(limit);
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return fail(tooLarge);
  }
  // One byte past the bound tells a file that ends there from one that goes on.
  const size_t wanted = limit + 1;
  bytes->resize(std::min(wanted, S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : size_t{64} << 10));
  size_t got = 0;
  for (;;) {
    if (got == bytes->size()) {
      if (got == wanted) break;
      bytes->resize(std::min(wanted, got * 2));
    }
    const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int saved = errno;
      ::close(fd);
      return fail(std::strerror(saved));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got > limit) return fail(tooLarge);
  bytes->resize(got);
  return true;
}

bool CheckInputFile(const std::string& path, size_t limit, const std::string& what, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    *error = "cannot use " + what + " " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string reason;
  if (S_ISDIR(st.st_mode))
    reason = "it is a folder";
  else if (!S_ISREG(st.st_mode))
    reason = "it is not a regular file";
  else if (static_cast<uint64_t>(st.st_size) > limit)
    reason = "it holds more than " + Bytes(limit);
  if (reason.empty()) return true;
  *error = "cannot use " + what + " " + path + ": " + reason;
  return false;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadInputFile(path, kMaxInputFileBytes, "the file", &bytes, &error)) return {};
  return bytes;
}

}  // namespace drvhost
