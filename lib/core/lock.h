#pragma once
// Locks of the driver library and the one convention by which every lock user takes and gives them.
//
// Only the OS services make locks (MOSServices::CreateLock; the runtime's are the semaphores of
// runtime/lock.h). A lock is a binary semaphore without time limit and is not re-entrant: a thread that
// acquires twice without releasing blocks itself.
//
// Convention: when the lock exists, Acquire; a non-zero answer is the critical error 301 with the
// caller's source and line. Do the work. When the lock exists, Release; an answer of exactly -2 is the
// critical error 302. A missing lock (its creation failed) is skipped in both steps.
#include <atomic>
#include <memory>

#include "winplat/lockrank.h"

class GLock {
 public:
  GLock() = default;
  GLock(const GLock&) = delete;
  GLock& operator=(const GLock&) = delete;
  virtual ~GLock();
  // 0 on success, -2 when releasing fails.
  virtual int Release() = 0;
  // 0 on success, any other value when taking the lock fails.
  virtual int Acquire() = 0;
  // Does nothing.
  virtual void OnRelease(int value);
  // Its place in the lock order (winplat/lockrank.h), given by the slot it fills.
  winplat::LockId RankId() const { return rankId_; }

 private:
  friend class GLockSlot;
  winplat::LockId rankId_ = winplat::LockId::kUnranked;
};

// Where an owner keeps its lock: empty until the OS services fill it (MOSServices::CreateLock), deleted
// with the owner. Reading it while another thread fills it is safe. The slot gives the lock its place in
// the lock order; a slot without one (a test's own) is not checked.
class GLockSlot {
 public:
  GLockSlot() = default;
  explicit GLockSlot(winplat::LockId id) : id_(id) {}
  GLockSlot(const GLockSlot&) = delete;
  GLockSlot& operator=(const GLockSlot&) = delete;
  ~GLockSlot() { delete lock_.load(); }
  GLock* Get() const { return lock_.load(std::memory_order_acquire); }
  bool IsEmpty() const { return Get() == nullptr; }
  // Fills an empty slot; a filled slot keeps its lock (the new one is deleted). Answers whether it took it.
  bool Fill(std::unique_ptr<GLock> lock);
  // Deletes the lock and leaves the slot empty.
  void Clear() { delete lock_.exchange(nullptr); }

 private:
  std::atomic<GLock*> lock_{nullptr};
  winplat::LockId id_ = winplat::LockId::kUnranked;
};

// The convention's two steps.
void AcquireLock(GLock* lock, const char* source, int line);
void ReleaseLock(GLock* lock, const char* source, int line);

// Holds a lock for a scope by the convention (both reports carry the line of the guard).
class GLockGuard {
 public:
  GLockGuard(GLock* lock, const char* source, int line) : lock_(lock), source_(source), line_(line) {
    AcquireLock(lock_, source_, line_);
  }
  // A failed release is a critical error, which never returns normally (a test's terminator throws).
  ~GLockGuard() noexcept(false) { ReleaseLock(lock_, source_, line_); }
  GLockGuard(const GLockGuard&) = delete;
  GLockGuard& operator=(const GLockGuard&) = delete;

 private:
  GLock* lock_;
  const char* source_;
  int line_;
};
