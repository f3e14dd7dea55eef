/*
 * Keeps one shared flag, initially true, read and written with relaxed atomics that order no other
 * memory.
 */
#include "core/vecpaths.h"

#include <atomic>

namespace vecpaths {
namespace {
std::atomic<bool> allowed{true};
}  // namespace

bool WideAllowed() { return allowed.load(std::memory_order_relaxed); }
void AllowWide(bool value) { allowed.store(value, std::memory_order_relaxed); }

}  // namespace vecpaths
