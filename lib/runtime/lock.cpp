/*
 * Wraps a one-count semaphore as a lock: Acquire takes the count, Release returns it, and a second
 * Acquire blocks, even on the same thread.
 */
#include "runtime/lock.h"

#include "winplat/sync.h"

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
