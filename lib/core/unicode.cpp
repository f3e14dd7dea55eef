#include "core/unicode.h"

#include <atomic>
#include <memory>

#include "core/lock.h"
#include "core/ossvc.h"

namespace {

std::atomic<GCodePageService*> g_service{nullptr};
// Holds the service for deletion at unload.
std::unique_ptr<GCodePageService> g_keeper;
GLockSlot g_lock;

}  // namespace

GCodePageService::~GCodePageService() = default;

GCodePageService* GetCodePageService() {
  if (GCodePageService* cached = g_service.load()) return cached;
  MOSServices* os = GetOSServices();
  if (g_lock.IsEmpty() && os != nullptr) os->CreateLock(g_lock);
  GLock* lock = g_lock.Get();
  AcquireLock(lock, "unicode", __LINE__);
  if (g_service.load() == nullptr && os != nullptr) {
    std::unique_ptr<GCodePageService> made = os->CreateCodePageService();
    if (made != nullptr) {
      g_keeper = std::move(made);
      g_service.store(g_keeper.get());
    }
  }
  ReleaseLock(lock, "unicode", __LINE__);
  return g_service.load();
}

void ReleaseCodePageService() {
  g_service.store(nullptr);
  g_keeper.reset();
}
