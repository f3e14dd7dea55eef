// The step of the out-of-memory handler that asks the driver server to free memory.
#include <atomic>
#include <new>

#include "core/newhndlr.h"
#include "core/report.h"

namespace {
constexpr const char* kSource = "gbnewhnd";
constexpr int kNothingToFreeLine = 148;

std::atomic<GMemoryReleaseHook> g_release{nullptr};
}  // namespace

GMemoryReleaseHook SetMemoryReleaseHook(GMemoryReleaseHook hook) { return g_release.exchange(hook); }

void ReleaseMemoryOrAbort() {
  // Dropping the spare contexts, or a busy context letting go of something, makes a retry worth it.
  GMemoryReleaseHook release = g_release.load();
  if (release != nullptr && release() != 0) return;
  ReportError(errkind::kCritical, errid::kOutOfMemory, kSource, kNothingToFreeLine, "");
  // A report never returns; should it, the allocation fails instead of ending the process here.
  throw std::bad_alloc();
}
