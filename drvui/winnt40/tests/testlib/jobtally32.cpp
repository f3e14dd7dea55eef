// A job-accounting library for the tests (the product ships none): it notes each call in a log that the
// tests read through "JobTallyLog". Every job gets a handle of its own, so that two jobs at once keep
// their own pages.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "winplat/types.h"
#include "winplat/unicode.h"

namespace {

std::mutex gLock;
std::vector<std::string> gLog;
uintptr_t gNextJob = 1;

std::string Narrow(const char16_t* text) { return text != nullptr ? winplat::Utf16ToUtf8(text) : std::string("-"); }

struct Record {
  uint32_t reserved, kind;
  uint16_t version, copies, word, zero;
  uint32_t unused[3];
};

std::string Describe(const Record* r) {
  if (r == nullptr) return "none";
  return "kind=" + std::to_string(r->kind) + " version=" + std::to_string(r->version) +
         " copies=" + std::to_string(r->copies) + " word=" + std::to_string(r->word);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HANDLE jtBeginJobEx(const char16_t* kind, const char16_t* document,
                                                           const char16_t* printer, const char16_t* output,
                                                           const char16_t*, Record* record) {
  std::lock_guard lock(gLock);
  const uintptr_t job = gNextJob++;
  gLog.push_back("begin " + std::to_string(job) + " " + Narrow(kind) + " " + Narrow(document) + " " + Narrow(printer) +
                 " " + Narrow(output) + " " + Describe(record));
  return reinterpret_cast<HANDLE>(job);
}

__attribute__((visibility("default"))) DWORD jtEndPage(HANDLE job, const uint16_t* page) {
  std::lock_guard lock(gLock);
  gLog.push_back("page " + std::to_string(reinterpret_cast<uintptr_t>(job)) + " size=" +
                 std::to_string(page != nullptr ? page[0] : 0));
  return 1;
}

__attribute__((visibility("default"))) DWORD jtEndJob(HANDLE job, DWORD aborted) {
  std::lock_guard lock(gLock);
  gLog.push_back("end " + std::to_string(reinterpret_cast<uintptr_t>(job)) + " " + std::to_string(aborted));
  return 1;
}

__attribute__((visibility("default"))) std::vector<std::string>* JobTallyLog() { return &gLog; }

}  // extern "C"
