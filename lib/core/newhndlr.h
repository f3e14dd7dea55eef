#pragma once
// What a driver library does when an allocation fails.
//
// Each library installs OnOutOfMemory as the runtime's new-handler when it starts. The handler keeps a
// small reserve block: at a failure it gives the block back to the heap, asks the driver server to free
// what it can (its spare contexts first, then whatever a busy context can release), renews the reserve
// and lets the runtime retry the allocation. When nothing can be freed it raises the critical error 101,
// which shuts the driver server down and ends the process. Should a report ever return (it never does:
// even an injected terminator throws), the handler throws std::bad_alloc after a bounded number of
// attempts instead of looping.
#include <cstddef>

// Default size of the reserve block.
constexpr size_t kDefaultReserveSize = 1024;
// Size of the block that the handler tries to obtain after a critical error that returned.
constexpr size_t kLastResortBlockSize = 5120;
// Attempts at that block before the handler gives up with std::bad_alloc.
constexpr int kLastResortAttempts = 16;

// Installs the handler (once; the handler it replaces is kept) and renews the reserve, of `size` bytes
// when size is not 0. Without OS services nothing is installed.
void InstallNewHandler(size_t size);
// The reserve each driver library sets aside when it loads.
constexpr size_t kLibraryNewHandlerReserve = 1024;
// Reinstalls the handler that InstallNewHandler replaced, frees the reserve and deletes the lock.
void RemoveNewHandler();
// The new-handler: returning makes the runtime retry the allocation.
void OnOutOfMemory();
// Asks the driver server to free memory; when it cannot, shuts it down and raises the critical error.
void ReleaseMemoryOrAbort();

// How the handler reaches the driver server, which registers this while it is the process's server (as
// it registers its shutdown with the error report): answers non-zero when the server could free
// something, so that a retry is worth it; else the server has been shut down and it answers 0. Null (the
// default) frees nothing. Answers the hook installed before.
using GMemoryReleaseHook = int (*)();
GMemoryReleaseHook SetMemoryReleaseHook(GMemoryReleaseHook hook);

// The allocator of the reserve and last-resort blocks (the runtime's plain allocator by default; tests
// inject failures through it). Null restores the default. Answers the one installed before.
using GPlainAllocator = void* (*)(size_t size);
GPlainAllocator SetPlainAllocator(GPlainAllocator allocator);

// The reserve as it stands: its size when a block is held, else 0.
size_t GetReserveBlockSize();
// The size that the next renewal of the reserve allocates.
size_t GetReserveSize();
