#pragma once
// The lock that the OS services make (see core/lock.h for the lock interface and its convention).
#include "core/lock.h"
#include "winplat/types.h"

// An unnamed binary semaphore (initial count 1, maximum 1).
class GSemaphoreLock final : public GLock {
 public:
  GSemaphoreLock();
  ~GSemaphoreLock() override;
  // -2 when the semaphore cannot be released.
  int Release() override;
  // Waits without a time limit; -1 when the wait fails.
  int Acquire() override;
  bool IsValid() const { return semaphore_ != nullptr; }

 private:
  HANDLE semaphore_;
};
