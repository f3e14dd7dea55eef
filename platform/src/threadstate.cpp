// The state of each thread: its focus, and the steps and records it acts with (its own, or those of the
// thread that started it). Kept by thread id while the thread runs; a thread's entry goes when it ends.
#include "threadstate.h"

#include <pthread.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "state.h"
#include "winplat/lockrank.h"
#include "winplat/sync.h"

namespace winplat::detail {
namespace {

struct ThreadEntry {
  HWND focus = nullptr;
  std::shared_ptr<ThreadSteps> steps;  // the thread's own, or those of the thread it acts for
};

struct ThreadStates {
  winplat::RankedMutex mutex{winplat::LockId::kThreadStates};
  std::map<DWORD, ThreadEntry> threads;
};

ThreadStates& States() {
  static auto* states = new ThreadStates;
  return *states;
}

// Run when a thread that has an entry ends, after its thread-local objects are gone: the entry goes, so
// that a later thread given the same id starts with nothing. The value is the thread's id.
void EndThread(void* value) {
  const auto id = static_cast<DWORD>(reinterpret_cast<uintptr_t>(value));
  ThreadEntry ended;  // what the steps' actions hold goes after the lock is let go
  ThreadStates& s = States();
  std::lock_guard lock(s.mutex);
  if (auto entry = s.threads.find(id); entry != s.threads.end()) {
    ended = std::move(entry->second);
    s.threads.erase(entry);
  }
}

const pthread_key_t* EndKey() {
  static pthread_key_t key;
  static const bool made = ::pthread_key_create(&key, &EndThread) == 0;
  return made ? &key : nullptr;
}

// The calling thread's entry, made when it has none. Caller holds the lock.
ThreadEntry& Own(ThreadStates& s) {
  const DWORD self = GetCurrentThreadId();
  auto [entry, made] = s.threads.try_emplace(self);
  if (made) {
    if (const pthread_key_t* key = EndKey()) ::pthread_setspecific(*key, reinterpret_cast<void*>(uintptr_t{self}));
  }
  return entry->second;
}

ThreadSteps& OwnSteps(ThreadStates& s) {
  ThreadEntry& entry = Own(s);
  if (!entry.steps) entry.steps = std::make_shared<ThreadSteps>();
  return *entry.steps;
}

}  // namespace

void WithThreadSteps(const std::function<void(ThreadSteps&)>& use) {
  ThreadStates& s = States();
  std::lock_guard lock(s.mutex);
  use(OwnSteps(s));
}

std::shared_ptr<ThreadSteps> StepsToHandOn() {
  ThreadStates& s = States();
  std::lock_guard lock(s.mutex);
  OwnSteps(s);
  return Own(s).steps;
}

void ActFor(std::shared_ptr<ThreadSteps> steps) {
  if (!steps) return;
  ThreadStates& s = States();
  std::lock_guard lock(s.mutex);
  Own(s).steps = std::move(steps);
}

HWND ThreadFocus() {
  ThreadStates& s = States();
  std::lock_guard lock(s.mutex);
  auto entry = s.threads.find(GetCurrentThreadId());
  return entry != s.threads.end() ? entry->second.focus : nullptr;
}

void SetThreadFocus(HWND window) {
  ThreadStates& s = States();
  std::lock_guard lock(s.mutex);
  Own(s).focus = window;
}

void ForgetFocus(HWND window) {
  ThreadStates& s = States();
  std::lock_guard lock(s.mutex);
  for (auto& [id, entry] : s.threads) {
    if (entry.focus == window) entry.focus = nullptr;
  }
}

void ResetThreadStates() {
  std::map<DWORD, ThreadEntry> dropped;
  ThreadStates& s = States();
  std::lock_guard lock(s.mutex);
  dropped.swap(s.threads);
}

}  // namespace winplat::detail

namespace winplat::control {

void DropThreadSteps() {
  detail::ThreadSteps dropped;  // destroyed once the lock is let go
  detail::WithThreadSteps([&](detail::ThreadSteps& steps) { std::swap(dropped, steps); });
}

}  // namespace winplat::control
