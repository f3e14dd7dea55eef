#include "runtime/lock.h"

#include "runtime/report.h"
#include "winplat/sync.h"

GLock::~GLock() = default;

void GLock::OnRelease(int) {}

GSemaphoreLock::GSemaphoreLock() : semaphore_(CreateSemaphoreW(nullptr, 1, 1, nullptr)) {}

GSemaphoreLock::~GSemaphoreLock() {
  if (semaphore_ != nullptr) CloseHandle(semaphore_);
}

int GSemaphoreLock::Acquire() {
  if (semaphore_ == nullptr || WaitForSingleObject(semaphore_, INFINITE) != WAIT_OBJECT_0) return -1;
  return 0;
}

int GSemaphoreLock::Release() {
  if (semaphore_ == nullptr || !ReleaseSemaphore(semaphore_, 1, nullptr)) return -2;
  return 0;
}

bool GLockSlot::Fill(std::unique_ptr<GLock> lock) {
  GLock* expected = nullptr;
  if (lock == nullptr || !lock_.compare_exchange_strong(expected, lock.get(), std::memory_order_acq_rel)) return false;
  lock.release();
  return true;
}

void AcquireLock(GLock* lock, const char* source, int line) {
  if (lock != nullptr && lock->Acquire() != 0) {
    ReportError(errkind::kCritical, errid::kLockAcquire, source, line, "");
  }
}

void ReleaseLock(GLock* lock, const char* source, int line) {
  if (lock != nullptr && lock->Release() == -2) {
    ReportError(errkind::kCritical, errid::kLockRelease, source, line, "");
  }
}
