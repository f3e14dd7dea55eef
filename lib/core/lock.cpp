/*
 * Fills lock slots, and wraps Acquire and Release with lock-order bookkeeping and critical-error
 * reports.
 */
#include "core/lock.h"

#include "core/report.h"

GLock::~GLock() = default;

void GLock::OnRelease(int) {}

bool GLockSlot::Fill(std::unique_ptr<GLock> lock) {
  GLock* expected = nullptr;
  // The rank is set before the exchange publishes the lock, since another thread may acquire it at
  // once.
  if (lock != nullptr) lock->rankId_ = id_;
  if (lock == nullptr || !lock_.compare_exchange_strong(expected, lock.get(), std::memory_order_acq_rel)) return false;
  lock.release();
  return true;
}

void AcquireLock(GLock* lock, const char* source, int line) {
  if (lock == nullptr) return;
  winplat::lockrank::Acquiring(lock->RankId(), lock);
  if (lock->Acquire() != 0) {
    // The order was noted before the wait, so a failed acquire must withdraw it.
    winplat::lockrank::Released(lock);
    ReportError(errkind::kCritical, errid::kLockAcquire, source, line, "");
  }
}

void ReleaseLock(GLock* lock, const char* source, int line) {
  if (lock == nullptr) return;
  winplat::lockrank::Released(lock);
  if (lock->Release() == -2) {
    ReportError(errkind::kCritical, errid::kLockRelease, source, line, "");
  }
}
