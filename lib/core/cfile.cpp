/*
 * Wraps one C FILE handle and keeps to the library's rules for moving between reads and writes.
 * Both forms of Open close an earlier file first, and SwitchTo runs before each transfer. On a
 * closed object, reads, writes, seeks and queries answer false or zero without reaching the
 * library.
 */
#include "core/cfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "winplat/crt.h"
#include "winplat/files.h"
#include "winplat/winnls.h"

namespace {

const char* ModeText(GCFile::Mode mode) {
  switch (mode) {
    case GCFile::Mode::kRead: return "rb";
    case GCFile::Mode::kWrite: return "wb";
    case GCFile::Mode::kReadWrite: return "r+b";
    case GCFile::Mode::kCreate: return "w+b";
    case GCFile::Mode::kCreateNew: return "wb";
  }
  return "rb";
}

const char16_t* WideModeText(GCFile::Mode mode) {
  switch (mode) {
    case GCFile::Mode::kRead: return u"rb";
    case GCFile::Mode::kWrite: return u"wb";
    case GCFile::Mode::kReadWrite: return u"r+b";
    case GCFile::Mode::kCreate: return u"w+b";
    case GCFile::Mode::kCreateNew: return u"wb";
  }
  return u"rb";
}

// A new file, made exclusively with owner-only access; O_EXCL never follows a link at the name.
FILE* CreateNew(const std::u16string& path) {
  if (path.empty()) return nullptr;
  const int fd = ::open(winplat::NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "wb");
  // The stream owns the descriptor only if fdopen succeeds; otherwise it would leak.
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace

GCFile::~GCFile() { Close(); }

bool GCFile::Open(const char* path, Mode mode) {
  Close();
  if (path == nullptr) return false;
  // Exclusive creation exists only in the wide form, so the narrow path is converted first.
  if (mode == Mode::kCreateNew) return Open(winplat::AnsiToWide(path).c_str(), mode);
  file_ = crt::fopen(path, ModeText(mode));
  last_op_ = 0;
  return file_ != nullptr;
}

bool GCFile::Open(const char16_t* path, Mode mode) {
  Close();
  if (path == nullptr) return false;
  file_ = mode == Mode::kCreateNew ? CreateNew(path) : _wfopen(path, WideModeText(mode));
  last_op_ = 0;
  return file_ != nullptr;
}

bool GCFile::Remove(const char16_t* path) { return path != nullptr && _wremove(path) == 0; }

bool GCFile::Close() {
  if (file_ == nullptr) return true;
  // fclose writes out buffered data, so false can mean that earlier writes were lost. The handle
  // is gone either way.
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

void GCFile::SwitchTo(int op) {
  // A seek by zero keeps the position and still counts as the required step between reading and
  // writing.
  if (last_op_ != 0 && last_op_ != op) std::fseek(file_, 0, SEEK_CUR);
  last_op_ = op;
}

size_t GCFile::Read(void* data, size_t n) {
  if (file_ == nullptr || n == 0) return 0;
  SwitchTo(1);
  return std::fread(data, 1, n, file_);
}

bool GCFile::Write(const void* data, size_t n) {
  if (file_ == nullptr) return false;
  if (n == 0) return true;
  SwitchTo(2);
  return std::fwrite(data, 1, n, file_) == n;
}

bool GCFile::Seek(uint64_t offset) {
  if (file_ == nullptr || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  // The seek itself separates the two directions, so either may follow.
  last_op_ = 0;
  return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

uint64_t GCFile::Tell() const {
  if (file_ == nullptr) return 0;
  const off_t at = ftello(file_);
  return at < 0 ? 0 : static_cast<uint64_t>(at);
}

// Measures by seeking to the end and back, so the position is kept; 0 also stands for failure.
uint64_t GCFile::Size() const {
  if (file_ == nullptr) return 0;
  const off_t at = ftello(file_);
  if (at < 0 || fseeko(file_, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(file_);
  fseeko(file_, at, SEEK_SET);
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

bool GCFile::Flush() { return file_ != nullptr && std::fflush(file_) == 0; }
