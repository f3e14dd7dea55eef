#pragma once
// Where the fuzz harnesses keep their files, and their removal when the process ends: a harness leaves
// nothing behind. The place is $TMPDIR when set (so that a run can be confined to a folder of its own),
// else /dev/shm when writable, else /tmp. With FUZZ_SEED_DIR set, a harness writes seeds of its own
// into that folder when it starts (files the code makes as a job or a test would make them).
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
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

// The folder FUZZ_SEED_DIR names, empty when it is not set.
inline std::string SeedFolder() {
  const char* dir = std::getenv("FUZZ_SEED_DIR");
  return dir != nullptr ? dir : "";
}

// Writes one seed into the seed folder (nothing without one).
inline void WriteSeed(const std::string& name, const void* data, size_t size) {
  const std::string dir = SeedFolder();
  if (dir.empty()) return;
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}
inline void WriteSeed(const std::string& name, const std::vector<uint8_t>& bytes) {
  WriteSeed(name, bytes.data(), bytes.size());
}

// A seed of `size` bytes spread over every value (a fixed sequence, the same on every run), for harnesses
// whose input is a string of choices: each byte picks a call or an argument, so that the first runs
// already take many paths and the fuzzer has somewhere to start from.
inline std::vector<uint8_t> ChoiceBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed != 0 ? seed : 1;
  for (uint8_t& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

// Puts libFuzzer options before the command line's own (which override them), for LLVMFuzzerInitialize.
//
// A harness whose every input runs the same few thousand edges of the registry and the spooler before
// and after the part that depends on it takes "-entropic_feature_frequency_threshold=16": libFuzzer's
// entropic schedule counts each edge as a rare feature until it has been seen as often as the threshold
// says (255 by default), and looks every feature of every input up in that list one by one, so that until
// then each input costs as much again in bookkeeping as in its own run, growing with every feature found.
// With 16 the shared edges stop counting as rare after the first inputs, and what only some inputs reach
// is rare still.
inline void PutOptionsFirst(int* argc, char*** argv, std::initializer_list<const char*> options) {
  // Never freed: libFuzzer keeps *argv, and the options are reached from here to the end.
  static auto* arguments = new std::vector<char*>();
  arguments->assign(*argv, *argv + *argc);
  size_t at = 1;
  for (const char* option : options) {
    arguments->insert(arguments->begin() + static_cast<ptrdiff_t>(at++), ::strdup(option));
  }
  arguments->push_back(nullptr);
  *argc = static_cast<int>(arguments->size()) - 1;
  *argv = arguments->data();
}

// The font files FUZZ_SEED_FONTS names (separated by ':'), as sources of small seed fonts.
inline std::vector<std::string> SeedFonts() {
  std::vector<std::string> fonts;
  const char* list = std::getenv("FUZZ_SEED_FONTS");
  if (list == nullptr) return fonts;
  const std::string text = list;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) fonts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fonts;
}

}  // namespace fuzztemp
