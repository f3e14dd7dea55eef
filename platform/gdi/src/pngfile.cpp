#include "pngfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace wingdi {
namespace {

// Where cairo's PNG encoder puts its bytes, and the cause of the first write that failed.
struct Sink {
  int fd = -1;
  int error = 0;
};

cairo_status_t WritePiece(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<Sink*>(closure);
  while (length > 0) {
    const ssize_t n = ::write(sink->fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink->error = n < 0 ? errno : EIO;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += n;
    length -= static_cast<unsigned int>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

// Encodes the surface into the descriptor; false with errno at the cause.
bool Encode(cairo_surface_t* surface, int fd) {
  Sink sink{fd, 0};
  if (cairo_surface_write_to_png_stream(surface, WritePiece, &sink) == CAIRO_STATUS_SUCCESS) return true;
  errno = sink.error != 0 ? sink.error : EIO;
  return false;
}

}  // namespace

bool WritePngFile(cairo_surface_t* surface, const std::string& path) {
  std::string target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = Encode(surface, fd);
    const int failure = errno;
    if (::close(fd) != 0 && ok) return false;
    errno = failure;
    return ok;
  }
  const std::string temp = target + "." + std::to_string(::getpid()) + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0)  // left by an earlier run of this process id
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // A file that was there keeps its permissions.
  bool ok = (!exists || ::fchmod(fd, st.st_mode & 07777) == 0) && Encode(surface, fd) && ::fsync(fd) == 0;
  int failure = ok ? 0 : errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    if (failure == 0) failure = errno;
    ::unlink(temp.c_str());
    errno = failure;
    return false;
  }
  return true;
}

}  // namespace wingdi
