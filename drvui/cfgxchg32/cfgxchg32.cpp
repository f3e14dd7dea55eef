// cfgxchg32: the configuration-exchange library of this build. It holds a configuration tree of
// features ("physical/Memory", "printing/MediaType", "factory/physical/DuplexUnit") whose values are
// text tokens, read from a text file named by the environment variable CFGXCHG32_TREE:
//
//   # a comment
//   printing/MediaType=PLAIN;lock=TRUE      one feature per line: path=token, then ;name=value attributes
//   printing/Folding="TriFoldOutward "      a token in double quotes keeps its blanks
//   !refuse=RVXStartConfig RVXEnumFeatures  entries that answer 0 (for tests of a refusing library)
//
// An import (RVXStartConfig ... RVXEndConfig) reads the tree; an export (RVXStartExport ... RVXEndExport)
// stores every value it is given below "factory/" and writes the file back: every line it did not change
// (comments, blank lines, lines that are no feature, of any length) as it was, in its place; a line it
// changes keeps its line end (CR LF or LF), and a line it adds takes that of the file's first line. The
// file is replaced whole (a temporary file of its own, synced, renamed over it) and keeps its permissions; a
// symbolic link stays a link, and the file it names is replaced. Lists of feature names are names
// separated by new lines, closed by a zero byte.
//
// A start or end that fails (a file that does not read, a disk that is full or read-only) answers 0 and
// sets the last error to the system's cause; without a tree named (CFGXCHG32_TREE unset) there is nothing
// to read or write: 0 with no error.
//
// Every buffer the caller hands in holds at least 256 wide characters (lists 2048 bytes): values and
// tokens are cut to 255 characters and a terminator, lists to 2047 bytes and a terminator.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "winplat/errors.h"
#include "winplat/files.h"

#define CFGX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t kValueChars = 255;  // characters a value buffer takes, the terminator included
constexpr size_t kListBytes = 2048;  // bytes a list buffer takes, the terminator included

struct Feature {
  std::string path;  // empty: a line that is no feature (a comment, a blank line, ...)
  std::string value;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;      // the line as the file holds it, without its line end
  bool changed = false;  // an export gave it a new value: written from path, value and attributes
  bool crlf = false;     // the line ends in CR LF: a changed line keeps it
};

struct Tree {
  std::vector<Feature> features;
  std::string mark;          // a byte-order mark that opened the file, written back before the first line
  bool lastLineEnded = true; // whether the file's last line had its line end
  bool crlf = false;         // the file's first line ends in CR LF: lines an export adds do too
  std::set<std::string> refused;
  std::string context;  // path of the current context; empty: none
  bool open = false;
  bool exporting = false;
};

Tree& State() {
  static Tree tree;
  return tree;
}

std::string TreeFile() {
  const char* file = std::getenv("CFGXCHG32_TREE");
  return file != nullptr ? file : "";
}

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\r')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  return text.substr(begin, end - begin);
}

// A value with blanks at either end is written in double quotes, which keep them.
std::string Unquote(const std::string& text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2) : text;
}
std::string Quote(const std::string& text) {
  return Trim(text) != text || (!text.empty() && text.front() == '"') ? '"' + text + '"' : text;
}

// Wide text to the file's narrow form: code units above 0xFF become '?'. Stops at a zero or after
// `limit` code units.
std::string Narrow(const char16_t* text, size_t limit = 4096) {
  std::string out;
  if (text == nullptr) return out;
  for (size_t i = 0; i < limit && text[i] != 0; ++i) out += text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
  return out;
}

void WriteWide(char16_t* buffer, const std::string& text) {
  if (buffer == nullptr) return;
  const size_t n = std::min(text.size(), kValueChars - 1);
  for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
  buffer[n] = 0;
}

bool Refused(const char* entry) { return State().refused.count(entry) != 0; }

// The last error of a failed read or write: the system's cause, as the caller's platform names it.
void SetErrorFromErrno(int error, DWORD otherwise) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: SetLastError(ERROR_DISK_FULL); return;
    case EROFS: SetLastError(ERROR_WRITE_PROTECT); return;
    case EACCES:
    case EPERM: SetLastError(ERROR_ACCESS_DENIED); return;
    case ENOENT: SetLastError(ERROR_FILE_NOT_FOUND); return;
    case ENOTDIR:
    case ELOOP: SetLastError(ERROR_PATH_NOT_FOUND); return;
    default: SetLastError(otherwise); return;
  }
}

// The whole file; false, with the last error set, when it does not read.
bool ReadAll(const std::string& name, std::string& text) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetErrorFromErrno(errno, ERROR_READ_FAULT);
    return false;
  }
  char piece[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetErrorFromErrno(errno, ERROR_READ_FAULT);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(piece, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool Load() {
  Tree& tree = State();
  tree.features.clear();
  tree.refused.clear();
  tree.context.clear();
  tree.mark.clear();
  tree.lastLineEnded = true;
  tree.crlf = false;
  const std::string name = TreeFile();
  if (name.empty()) {
    SetLastError(ERROR_SUCCESS);
    return false;
  }
  std::string text;
  if (!ReadAll(name, text)) return false;
  // A byte-order mark before the first line (editors write one) is not part of its path.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) tree.mark = text.substr(0, 3);
  tree.lastLineEnded = text.empty() || text.back() == '\n';
  for (size_t begin = tree.mark.size(); begin < text.size();) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string raw = text.substr(begin, end - begin);
    const bool crlf = end < text.size() && !raw.empty() && raw.back() == '\r';
    if (begin == tree.mark.size()) tree.crlf = crlf;
    begin = end + 1;
    // Every line has its place, kept as it was unless an export changes its value.
    tree.features.push_back({{}, {}, {}, raw, false, crlf});
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    const size_t equal = line.find('=');
    if (equal == std::string::npos || equal == 0) continue;
    if (line[0] == '!') {
      if (line.compare(0, equal, "!refuse") == 0) {
        std::istringstream names(line.substr(equal + 1));
        std::string entry;
        while (names >> entry) tree.refused.insert(entry);
      }
      continue;
    }
    Feature feature;
    feature.path = Trim(line.substr(0, equal));
    size_t semi = line.find(';', equal + 1);
    feature.value = Unquote(Trim(line.substr(equal + 1, semi == std::string::npos ? std::string::npos : semi - equal - 1)));
    while (semi != std::string::npos) {
      const size_t begin = semi + 1;
      semi = line.find(';', begin);
      const std::string attribute = line.substr(begin, semi == std::string::npos ? std::string::npos : semi - begin);
      const size_t eq = attribute.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      feature.attributes.emplace_back(Trim(attribute.substr(0, eq)), Trim(attribute.substr(eq + 1)));
    }
    if (feature.path.empty()) continue;
    feature.text = raw;
    feature.crlf = crlf;
    tree.features.back() = std::move(feature);
  }
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The temporaries of an export are named "<file>.cfgxchg32-tmp.<process id>.XXXXXX": the fixed mark
// tells them from every file of the user's beside the tree (a "cfg.txt.20240315.backup" is the user's).
constexpr std::string_view kTemporaryMark = ".cfgxchg32-tmp.";
constexpr size_t kRandom = 6;  // the characters mkostemp puts for the XXXXXX

// The process id of the writer a temporary of the file named `base` names; empty when the name is no
// temporary of ours.
std::string_view TemporaryWriter(std::string_view name, std::string_view base) {
  if (name.size() < base.size() + kTemporaryMark.size() + 2 + kRandom || name.substr(0, base.size()) != base ||
      name.substr(base.size(), kTemporaryMark.size()) != kTemporaryMark || name[name.size() - kRandom - 1] != '.')
    return {};
  for (const char c : name.substr(name.size() - kRandom)) {
    const bool drawn = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!drawn) return {};
  }
  const size_t digits = base.size() + kTemporaryMark.size();
  return name.substr(digits, name.size() - kRandom - 1 - digits);
}

// Removes the temporary files that exports killed before their rename left beside the file, those of a
// process that no longer runs. A temporary of a process that runs is its writer's, and stays; a file not
// named as our temporary is never touched.
void RemoveDeadWritersTemporaries(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view writer = TemporaryWriter(entry->d_name, base);
    if (writer.empty() || !winplat::IsEndedProcess(writer)) continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// Replaces the file whole with the bytes: a temporary file of this call's own beside the file (the one a
// symbolic link names), synced, with the file's permissions (and owner, where this process may give
// it), renamed over it; the folder synced after. A failure leaves the file as it was.
bool ReplaceFile(const std::string& name, const std::string& bytes) {
  std::string target = name;
  struct stat link {};
  if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (resolved == nullptr) {  // a link to nothing: no file to replace
      SetErrorFromErrno(errno, ERROR_WRITE_FAULT);
      return false;
    }
    target = resolved;
    std::free(resolved);
  }
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // The temporary carries this process's id: one that a killed export left is told from a running
  // export's, and the next export removes it.
  RemoveDeadWritersTemporaries(target);
  std::string temporary = target + std::string(kTemporaryMark) + std::to_string(::getpid()) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    SetErrorFromErrno(errno, ERROR_WRITE_FAULT);
    return false;
  }
  int failure = 0;  // the first errno of the steps that failed
  const auto step = [&failure](bool done) {
    if (!done && failure == 0) failure = errno != 0 ? errno : EIO;
    return done;
  };
  bool ok = step(::fchmod(fd, exists ? (st.st_mode & 07777) : 0644) == 0);
  if (ok && exists && ::geteuid() == 0 && !step(::fchown(fd, st.st_uid, st.st_gid) == 0)) ok = false;
  ok = ok && step(WriteAll(fd, bytes)) && step(::fsync(fd) == 0);
  ok = step(::close(fd) == 0) && ok;
  if (!ok || !step(::rename(temporary.c_str(), target.c_str()) == 0)) {
    ::unlink(temporary.c_str());
    SetErrorFromErrno(failure, ERROR_WRITE_FAULT);
    return false;
  }
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool Save() {
  const std::string name = TreeFile();
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  const Tree& tree = State();
  std::string out = tree.mark;
  for (size_t i = 0; i < tree.features.size(); ++i) {
    const Feature& feature = tree.features[i];
    if (!feature.changed) {
      out += feature.text;
    } else {
      out += feature.path + '=' + Quote(feature.value);
      for (const auto& [key, value] : feature.attributes) out += ';' + key + '=' + value;
      if (feature.crlf) out += '\r';
    }
    if (i + 1 < tree.features.size() || tree.lastLineEnded || feature.changed) out += '\n';
  }
  return ReplaceFile(name, out);
}

Feature* Find(const std::string& path) {
  for (Feature& feature : State().features)
    if (!feature.path.empty() && feature.path == path) return &feature;
  return nullptr;
}

// Answers 0 when the entry is refused or no import or export is open.
bool Usable(const char* entry) { return State().open && !Refused(entry); }

// The features of a tree that no exchange holds open: no call reads them until the next start reads the
// file again, and they go, so that the library holds no copy of a tree between exchanges. The entries
// the tree refuses stay (RVXEnumListToken answers by them, open or not).
void DropFeatures(Tree& tree) {
  std::vector<Feature>().swap(tree.features);
  std::string().swap(tree.context);
  std::string().swap(tree.mark);
}

}  // namespace

CFGX_EXPORT int RVXStartConfig(const char16_t* printerName, int /*mode*/, const char16_t* /*tag*/, int) {
  Tree& tree = State();
  tree.open = false;
  if (printerName == nullptr || !Load() || Refused("RVXStartConfig")) {
    DropFeatures(tree);
    return 0;
  }
  tree.open = true;
  tree.exporting = false;
  return 1;
}

CFGX_EXPORT int RVXStartExport(const char16_t* printerName, const char16_t* /*tag*/, int) {
  Tree& tree = State();
  tree.open = false;
  if (printerName == nullptr || !Load()) {
    DropFeatures(tree);
    return 0;
  }
  if (Refused("RVXStartExport")) {
    DropFeatures(tree);
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return 0;
  }
  tree.open = true;
  tree.exporting = true;
  return 1;
}

CFGX_EXPORT int RVXEndConfig() {
  Tree& tree = State();
  const bool wasOpen = tree.open && !tree.exporting;
  tree.open = false;
  DropFeatures(tree);
  return wasOpen && !Refused("RVXEndConfig") ? 1 : 0;
}

CFGX_EXPORT int RVXEndExport() {
  Tree& tree = State();
  const bool wasOpen = tree.open && tree.exporting;
  tree.open = false;
  if (!wasOpen || Refused("RVXEndExport")) {
    DropFeatures(tree);
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return 0;
  }
  const bool saved = Save();
  DropFeatures(tree);
  return saved ? 1 : 0;
}

CFGX_EXPORT int RVXSetContext(const char16_t* path) {
  if (!Usable("RVXSetContext") || path == nullptr) return 0;
  const std::string name = Narrow(path);
  if (Find(name) == nullptr) return 0;
  State().context = name;
  return 1;
}

CFGX_EXPORT int RVXGet(const char16_t* path, char16_t* value) {
  if (!Usable("RVXGet") || value == nullptr) return 0;
  const Feature* feature = Find(path != nullptr ? Narrow(path) : State().context);
  if (feature == nullptr) return 0;
  WriteWide(value, feature->value);
  return 1;
}

CFGX_EXPORT int RVXSetExport(const char16_t* path, const char16_t* token) {
  Tree& tree = State();
  if (!Usable("RVXSetExport") || !tree.exporting || path == nullptr || token == nullptr) return 0;
  const std::string name = "factory/" + Narrow(path);
  const std::string value = Narrow(token, kValueChars - 1);
  if (Feature* feature = Find(name)) {
    feature->changed = feature->changed || feature->value != value;
    feature->value = value;
  } else {
    // A new line after a last line that had no line end starts a line of its own.
    tree.lastLineEnded = true;
    tree.features.push_back({name, value, {}, {}, true, tree.crlf});
  }
  return 1;
}

CFGX_EXPORT int RVXGetNamedFeatureAttribute(const char16_t* path, const char16_t* name, char16_t* value) {
  if (!Usable("RVXGetNamedFeatureAttribute") || path == nullptr || name == nullptr || value == nullptr) return 0;
  const Feature* feature = Find(Narrow(path));
  if (feature == nullptr) return 0;
  const std::string key = Narrow(name);
  for (const auto& [attribute, text] : feature->attributes) {
    if (attribute == key) {
      WriteWide(value, text);
      return 1;
    }
  }
  return 0;
}

CFGX_EXPORT int RVXEnumFeatures(const char16_t* path, char* list) {
  if (!Usable("RVXEnumFeatures") || path == nullptr || list == nullptr) return 0;
  const std::string prefix = Narrow(path) + "/";
  std::vector<std::string> names;
  for (const Feature& feature : State().features) {
    if (feature.path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = feature.path.substr(prefix.size());
    const std::string name = rest.substr(0, rest.find('/'));
    if (name.empty() || name.size() >= kValueChars) continue;
    bool known = false;
    for (const std::string& n : names) known = known || n == name;
    if (!known) names.push_back(name);
  }
  if (names.empty()) return 0;
  std::string text;
  for (const std::string& name : names) {
    if (text.size() + name.size() + 1 > kListBytes - 1) break;
    text += name;
    text += '\n';
  }
  std::memcpy(list, text.data(), text.size());
  list[text.size()] = 0;
  return 1;
}

CFGX_EXPORT int RVXEnumListToken(char16_t* token, char* list) {
  if (Refused("RVXEnumListToken") || token == nullptr || list == nullptr) return 0;
  const size_t length = strnlen(list, kListBytes - 1);
  size_t begin = 0;
  while (begin < length && list[begin] == '\n') ++begin;
  if (begin == length) return 0;
  size_t end = begin;
  while (end < length && list[end] != '\n') ++end;
  WriteWide(token, std::string(list + begin, end - begin));
  // The rest of the list moves to the front, so that the next call takes the next name.
  const size_t rest = length - end;
  std::memmove(list, list + end, rest);
  list[rest] = 0;
  return 1;
}

CFGX_EXPORT char16_t* RVXCharToWide(char16_t* wide, const char* text) {
  if (wide == nullptr) return wide;
  WriteWide(wide, text != nullptr ? std::string(text, strnlen(text, kValueChars - 1)) : std::string());
  return wide;
}

CFGX_EXPORT int RVXWideToChar(char* narrow, const char16_t* text) {
  if (narrow == nullptr) return 0;
  const std::string value = Narrow(text, kValueChars - 1);
  std::memcpy(narrow, value.data(), value.size());
  narrow[value.size()] = 0;
  return 1;
}

// The lines of the open tree as this library reads them, for a reader to name each by its number: one
// line of text each, "number<TAB>kind<TAB>length<TAB>" then the feature's path of that many bytes and the
// line's text, trimmed of blanks (either may hold a tab), kind "feature" (a
// feature this library answers by its path), "again N" (a second line of a feature, which answers by
// its first line, number N) or "no feature" (a line that is no path=token feature: no path). Blank lines,
// comments and "!" entries are not listed. Answers the bytes the report takes with its closing zero, and
// writes it whole into `text` only where `size` holds that many; 0 where no import or export is open.
CFGX_EXPORT int RVXEnumLines(char* text, int size) {
  const Tree& tree = State();
  if (!tree.open || Refused("RVXEnumLines")) return 0;
  std::string report;
  for (size_t i = 0; i < tree.features.size(); ++i) {
    const Feature& feature = tree.features[i];
    const std::string line = Trim(feature.text);
    if (line.empty() || line[0] == '#' || line[0] == '!') continue;
    std::string kind = "no feature";
    if (!feature.path.empty()) {
      kind = "feature";
      for (size_t j = 0; j < i; ++j) {
        if (tree.features[j].path != feature.path) continue;
        kind = "again " + std::to_string(j + 1);
        break;
      }
    }
    report += std::to_string(i + 1) + '\t' + kind + '\t' + std::to_string(feature.path.size()) + '\t' + feature.path +
              line + '\n';
  }
  const int needed = static_cast<int>(std::min<size_t>(report.size() + 1, INT32_MAX));
  if (text != nullptr && size >= needed) {
    std::memcpy(text, report.data(), report.size());
    text[report.size()] = 0;
  }
  return needed;
}

// Entries the driver binds but does not call: they answer 0.
#define CFGX_UNUSED_ENTRY(name) \
  CFGX_EXPORT int name(void*, void*, void*) { return 0; }
CFGX_UNUSED_ENTRY(RVXSetListSeparator)
CFGX_UNUSED_ENTRY(RVXSetContextRelative)
CFGX_UNUSED_ENTRY(RVXGetOptionAttributes)
CFGX_UNUSED_ENTRY(RVXGetNamedOptionAttribute)
CFGX_UNUSED_ENTRY(RVXGetListSeparator)
CFGX_UNUSED_ENTRY(RVXGetFeatureAttributes)
CFGX_UNUSED_ENTRY(RVXGetContext)
CFGX_UNUSED_ENTRY(RVXGetPRV)
CFGX_UNUSED_ENTRY(RVXEnumOptions)
CFGX_UNUSED_ENTRY(RVXEnumOptionAttributes)
#ifndef CFGXCHG32_WITHOUT_ENUM_FEATURE_ATTRIBUTES
CFGX_UNUSED_ENTRY(RVXEnumFeatureAttributes)
#endif
