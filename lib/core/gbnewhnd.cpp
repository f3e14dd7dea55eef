// The step of the out-of-memory handler that asks the driver server to free memory.
#include <new>

#include "core/newhndlr.h"
#include "runtime/drvrsrvr.h"
#include "runtime/report.h"

namespace {
constexpr const char* kSource = "gbnewhnd";
constexpr int kNothingToFreeLine = 148;
}  // namespace

void ReleaseMemoryOrAbort() {
  GDriverServer* server = GetDriverServer();
  // Dropping the spare contexts, or a busy context letting go of something, makes a retry worth it.
  if (server != nullptr && server->IsBusy() != 0) return;
  if (server != nullptr) server->Shutdown();
  ReportError(errkind::kCritical, errid::kOutOfMemory, kSource, kNothingToFreeLine, "");
  // A report never returns; should it, the allocation fails instead of ending the process here.
  throw std::bad_alloc();
}
