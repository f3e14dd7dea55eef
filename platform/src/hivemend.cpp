// The mend of a damaged hive file: the copies kept aside, and the words that tell the user of it.
#include "hivemend.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "state.h"
#include "winplat/control.h"
#include "winplat/damagedcopies.h"

namespace winplat::hive {
namespace {

// Makes a file of the bytes under a name that is free (never over a file that is there), flushed to the
// disk; false with errno when it cannot.
bool WriteNewFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const int failure = done == bytes.size() && ::fsync(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
  ::close(fd);
  if (failure != 0) {
    ::unlink(path.c_str());
    errno = failure;
    return false;
  }
  return true;
}

// The numbers a copy's name takes: <file>.damaged.1 to <file>.damaged.99999 (winplat::copies).
constexpr unsigned kLastHiveCopy = 99999;

// The numbers of the names of copies of a hive file in its folder (winplat::copies), oldest first.
}  // namespace

std::vector<unsigned> HiveCopies(const std::string& file) {
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  std::vector<unsigned> copies;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return copies;
  while (const dirent* entry = ::readdir(dir)) {
    if (const unsigned n = winplat::copies::CopyNumber<char>(base, entry->d_name, kLastHiveCopy)) copies.push_back(n);
  }
  ::closedir(dir);
  return winplat::copies::OldestFirst(std::move(copies), kLastHiveCopy);
}

std::string HiveCopyName(const std::string& file, unsigned n) { return winplat::copies::CopyName<char>(file, n); }

// Keeps a copy of a damaged hive file, whose bytes are `bytes`, under the name after the newest copy's,
// <file>.damaged.<n> (winplat::copies): a second name of the file, or where the file system has no such
// names a copy of its bytes; a name taken by anything else is passed over. The file itself stays in place
// until the mended hive replaces it in one rename, so that a process killed on its way, or a mend that
// cannot be written (a full disk), leaves the damaged hive where it was, never no hive. The newest copy,
// when it holds these very bytes (a mend of them that did not get through), is the copy: none is made
// again. Of the copies, the newest winplat::copies::kKept stay: older ones (files only) are removed once
// the new one is made, and their names go to `letGo`. Caller holds the processes' lock, where there is
// one. Empty, with errno saying why, when none is kept.
std::string SetAside(const std::string& file, const std::string& bytes, std::vector<std::string>* letGo) {
  const std::vector<unsigned> copies = HiveCopies(file);
  std::string last;
  if (!copies.empty() && winplat::detail::ReadWholeFile(HiveCopyName(file, copies.back()), last) && last == bytes)
    return HiveCopyName(file, copies.back());
  const auto isFile = [](const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  std::string made;
  unsigned n = winplat::copies::NextNumber(copies, kLastHiveCopy);
  for (unsigned tried = 0; tried < kLastHiveCopy && made.empty(); ++tried, n = n % kLastHiveCopy + 1) {
    const std::string copy = HiveCopyName(file, n);
    if (::link(file.c_str(), copy.c_str()) == 0) {
      made = copy;
      break;
    }
    if (errno == EEXIST) continue;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK) return std::string();
    if (WriteNewFile(copy, bytes)) {
      made = copy;
      break;
    }
    if (errno == EEXIST) continue;
    return std::string();
  }
  if (made.empty()) {
    errno = EEXIST;
    return made;
  }
  // The oldest copies beyond the bound go; only files (a folder or a link of that name is not a copy).
  const size_t going = winplat::copies::Going(copies.size());
  for (size_t i = 0; i < going; ++i) {
    const std::string old = HiveCopyName(file, copies[i]);
    if (old == made || !isFile(old) || ::unlink(old.c_str()) != 0) continue;
    letGo->push_back(old);
  }
  return made;
}

namespace {

// The key lines a parse found not to read, in words for the notice (the copy of the file is named by the
// notice itself).
std::string UnreadWords(const Key& root, const HiveDamage& damage) {
  if (damage.unreadKeys == 0 || root.unread.size() < damage.unreadKeys) return std::string();
  std::string words;
  for (size_t n = root.unread.size() - damage.unreadKeys; n < root.unread.size(); ++n) {
    const auto& unread = root.unread[n];
    words += winplat::control::UnreadKeyLineWords(
                 {winplat::hive::UnreadKeyText(unread), std::string(), {}, unread.lines.empty() ? 0 : unread.lines.size() - 1}) +
             ", ";
  }
  return words;
}

// The whole lines a parse found out of their place, and a file cut short, in words for the notice.
std::string PlaceWords(const HiveDamage& damage) {
  std::string words;
  if (damage.lost != 0)
    words += "a whole line (or more) was missing before " + std::to_string(damage.lost) +
             (damage.lost == 1 ? " line" : " lines") + " (no value was read into another key), ";
  if (damage.moved != 0)
    words += std::to_string(damage.moved) + (damage.moved == 1 ? " line" : " lines") +
             " found out of place " + (damage.moved == 1 ? "was" : "were") + " read in " +
             (damage.moved == 1 ? "its own key" : "their own keys") + ", ";
  if (damage.cut) words += "the file was cut short (its end line is missing) and what stood after that is lost, ";
  return words;
}

}  // namespace

std::string DamageNotice(const std::string& file, const HiveDamage& damage, const Key& root, const std::string& copy,
                         const std::vector<std::string>& letGo, int unwritten) {
  std::string kept = copy.empty() ? std::string("could not be set aside") : "is kept as " + copy;
  for (size_t i = 0; i < letGo.size(); ++i)
    kept += (i == 0 ? (letGo.size() == 1 ? " (the older copy " : " (the older copies ") : ", ") + letGo[i] +
            (i + 1 == letGo.size() ? (letGo.size() == 1 ? " was let go)" : " were let go)") : "");
  return "the registry file " + file + " was damaged at line " + std::to_string(damage.firstLine) + " and " + kept +
         "; " + std::to_string(damage.lines) + (damage.lines == 1 ? " line" : " lines") + " that could not be read " +
         (damage.lines == 1 ? "was" : "were") + " left out, " + UnreadWords(root, damage) + PlaceWords(damage) +
         (damage.mended == 0 ? std::string()
                             : std::to_string(damage.mended) + (damage.mended == 1 ? " line" : " lines") +
                                   " found changed " + (damage.mended == 1 ? "was" : "were") + " set right by " +
                                   (damage.mended == 1 ? "its check" : "their checks") + ", ") +
         (damage.values == 0 ? std::string()
                             : std::to_string(damage.values) + (damage.values == 1 ? " value" : " values") +
                                   " whose data could not be read " + (damage.values == 1 ? "reads" : "read") +
                                   " as damaged until written again, ") +
         std::to_string(CountKeys(root)) + " keys were read" +
         (unwritten != 0 ? std::string("; the mended file could not be written (") + std::strerror(unwritten) +
                               "), and the damaged one stays in its place"
                         : std::string());
}

std::string DamageTrace(const std::string& file, const HiveDamage& damage, const Key& root, const std::string& copy) {
  return "winplat: registry hive " + file + " is damaged at line " + std::to_string(damage.firstLine) + "; kept as " +
         (copy.empty() ? std::string("(not kept)") : copy) + "; " + std::to_string(damage.lines) + " lines left out, " +
         std::to_string(damage.values) + " damaged values kept, " + std::to_string(damage.mended) +
         " lines set right, " + std::to_string(damage.unreadKeys) + " key lines unread, " +
         std::to_string(damage.lost) + " lines lost before, " + std::to_string(damage.moved) + " lines moved, " +
         (damage.cut ? "cut short, " : "") + std::to_string(CountKeys(root)) + " keys read\n";
}

}  // namespace winplat::hive

namespace winplat::control {

std::string UnreadKeyLineWords(const UnreadKeyLine& line) {
  return "the key line \"" + line.text + "\" did not read: it and the " + std::to_string(line.under) +
         (line.under == 1 ? " line" : " lines") +
         " under it are kept in the file as found, marked \";!\" and \";+\", and read as nothing until it is set right" +
         (line.kept.empty() ? std::string() : "; the whole file as it was is kept as " + line.kept);
}

}  // namespace winplat::control
