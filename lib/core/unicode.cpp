#include "core/unicode.h"

#include <atomic>
#include <memory>

#include "core/lock.h"
#include "core/ossvc.h"

namespace {

// The service, owned here until ReleaseCodePageService. A plain pointer, not an owning object with a
// destructor of its own: a library's unload handler may release the service after the exit handlers
// have taken this file's objects apart.
std::atomic<GCodePageService*> g_service{nullptr};
GLockSlot g_lock(winplat::LockId::kUnicode);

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
    if (made != nullptr) g_service.store(made.release());
  }
  ReleaseLock(lock, "unicode", __LINE__);
  return g_service.load();
}

void ReleaseCodePageService() { delete g_service.exchange(nullptr); }
