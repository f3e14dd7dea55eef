#pragma once
// Where the fuzz harnesses keep their files, and their removal when the process ends: a harness leaves
// nothing behind. The place is $TMPDIR when set (so that a run can be confined to a folder of its own),
// else /dev/shm when writable, else /tmp.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace fuzztemp {

inline std::string Base() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
  return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

namespace detail {
inline std::vector<std::string>& Made() {
  static auto* made = new std::vector<std::string>();  // never destroyed: the exit handler reads it
  return *made;
}
inline void RemoveMade() {
  std::error_code ignored;
  for (const std::string& path : Made()) std::filesystem::remove_all(path, ignored);
}
inline void RemoveAtExit(const std::string& path) {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(RemoveMade); });
  Made().push_back(path);
}
}  // namespace detail

// A new folder `<base>/<prefix>-XXXXXX`, removed with all it holds when the process exits. Aborts if
// it cannot be made (the harness cannot run without it).
inline std::string MakeFolder(const std::string& prefix) {
  std::string path = Base() + "/" + prefix + "-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) std::abort();
  detail::RemoveAtExit(path);
  return path;
}

// The path `<base>/<name>` of a file of this process, removed when the process exits.
inline std::string FileAtExit(const std::string& name) {
  std::string path = Base() + "/" + name;
  detail::RemoveAtExit(path);
  return path;
}

}  // namespace fuzztemp
