#include "core/newhndlr.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/lock.h"
#include "core/ossvc.h"
#include "core/report.h"

namespace {

constexpr const char* kSource = "newhndlr";
constexpr int kNoReserveLine = 449;

// Guards the reserve block and the saved handler.
GLockSlot g_lock(winplat::LockId::kNewHandler);
std::new_handler g_previous = nullptr;
bool g_installed = false;
void* g_reserve = nullptr;
size_t g_reserveBlockSize = 0;
size_t g_reserveSize = kDefaultReserveSize;

void* DefaultAllocate(size_t size) { return std::malloc(size); }

std::atomic<GPlainAllocator> g_allocator{&DefaultAllocate};

void* PlainAllocate(size_t size) { return g_allocator.load()(size); }

// Makes `block` (of `size` bytes) the reserve; the block it replaces (another thread may have renewed
// it meanwhile) is freed. Without a block the reserve stays as it is.
void SwapReserve(void* block, size_t size) {
  if (block == nullptr) return;
  GLockGuard guard(g_lock.Get(), kSource, __LINE__);
  std::free(g_reserve);
  g_reserve = block;
  g_reserveBlockSize = size;
}

}  // namespace

GPlainAllocator SetPlainAllocator(GPlainAllocator allocator) {
  return g_allocator.exchange(allocator != nullptr ? allocator : &DefaultAllocate);
}

void InstallNewHandler(size_t size) {
  if (g_lock.IsEmpty()) {
    MOSServices* os = GetOSServices();
    if (os == nullptr) return;
    os->CreateLock(g_lock);
  }
  size_t reserveSize = 0;
  {
    GLockGuard guard(g_lock.Get(), kSource, __LINE__);
    if (!g_installed) {
      g_previous = std::set_new_handler(&OnOutOfMemory);
      g_installed = true;
    }
    if (size != 0) g_reserveSize = size;
    reserveSize = g_reserveSize;
  }
  SwapReserve(PlainAllocate(reserveSize), reserveSize);
}

void RemoveNewHandler() {
  {
    GLockGuard guard(g_lock.Get(), kSource, __LINE__);
    if (g_installed) {
      std::set_new_handler(g_previous);
      g_previous = nullptr;
      g_installed = false;
    }
    std::free(g_reserve);
    g_reserve = nullptr;
    g_reserveBlockSize = 0;
  }
  g_lock.Clear();
}

void OnOutOfMemory() {
  size_t reserveSize = 0;
  bool noReserve = false;
  {
    GLockGuard guard(g_lock.Get(), kSource, __LINE__);
    noReserve = g_reserve == nullptr;
    if (!noReserve) {
      std::free(g_reserve);
      g_reserve = nullptr;
      g_reserveBlockSize = 0;
      reserveSize = g_reserveSize;
    }
  }
  if (noReserve) {
    // The reserve was given back and could not be renewed: nothing is left to fall back on. Reported with
    // the lock let go: the critical error shuts the driver server down, which takes the contexts' lock.
    ReportError(errkind::kCritical, errid::kOutOfMemory, kSource, kNoReserveLine, "");
    for (int attempt = 0; attempt < kLastResortAttempts; ++attempt) {
      void* block = PlainAllocate(kLastResortBlockSize);
      if (block != nullptr) {
        std::free(block);
        return;
      }
      if (GLock* lock = g_lock.Get()) lock->OnRelease(0);
    }
    throw std::bad_alloc();
  }
  ReleaseMemoryOrAbort();
  // Should this fail, the next failure finds no reserve.
  SwapReserve(PlainAllocate(reserveSize), reserveSize);
}

size_t GetReserveBlockSize() {
  GLockGuard guard(g_lock.Get(), kSource, __LINE__);
  return g_reserveBlockSize;
}

size_t GetReserveSize() {
  GLockGuard guard(g_lock.Get(), kSource, __LINE__);
  return g_reserveSize;
}
