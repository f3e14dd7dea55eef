#pragma once
// Synchronisation and threads: critical sections (recursive, as on Windows), semaphores, waits, threads.
#include "winplat/types.h"

// A critical section as the caller allocates it; InitializeCriticalSection fills it and
// DeleteCriticalSection frees what it holds. The same thread may enter it again (recursion).
struct CRITICAL_SECTION {
  void* impl;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

WINPLAT_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
WINPLAT_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
WINPLAT_API void EnterCriticalSection(LPCRITICAL_SECTION section);
WINPLAT_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
WINPLAT_API void LeaveCriticalSection(LPCRITICAL_SECTION section);
WINPLAT_API void DeleteCriticalSection(LPCRITICAL_SECTION section);

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 259;

// Semaphores: counts between 0 and the maximum. A named semaphore is shared by every caller in the
// process that opens the same name (the second creator gets ERROR_ALREADY_EXISTS).
WINPLAT_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount,
                                    LPCWSTR name);
// Adds `releaseCount`; fails with ERROR_TOO_MANY_POSTS when that would pass the maximum.
WINPLAT_API BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

// Waits for a semaphore count (taking it) or for a thread to end. Answers WAIT_OBJECT_0, WAIT_TIMEOUT or
// WAIT_FAILED (ERROR_INVALID_HANDLE). Time-outs run on the real monotonic clock.
WINPLAT_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Closes any kernel handle (file, semaphore, thread); ERROR_INVALID_HANDLE when it is not open.
WINPLAT_API BOOL CloseHandle(HANDLE handle);

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
// Starts a thread running `start(parameter)`. The handle is signalled when it returns; its result is
// the exit code. Suspended creation is not offered (ERROR_INVALID_PARAMETER).
WINPLAT_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
WINPLAT_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
WINPLAT_API DWORD GetCurrentThreadId();
// Pseudo-handles of the calling thread and process; DuplicateHandle turns the thread's into a real
// handle that WaitForSingleObject can wait on, signalled once the thread has ended: for a thread the
// platform did not start, after its thread-local objects are gone. A thread that is still running when
// the process ends through exit() is never signalled (the main thread, which runs the exit handlers,
// among them), as the real system ends the other threads before the libraries hear of the end.
WINPLAT_API HANDLE GetCurrentThread();
WINPLAT_API HANDLE GetCurrentProcess();
constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;
// Within the current process only (ERROR_INVALID_PARAMETER otherwise); the access asked for is not
// checked.
WINPLAT_API BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                                 DWORD access, BOOL inherit, DWORD options);
// Frees one load of the module and ends the calling thread with the exit code. The load is freed after
// the thread's frames have been unwound (for a thread the platform did not start, once the thread has
// ended), so that a library may end its own thread and be unloaded by it; the call does not return.
[[noreturn]] WINPLAT_API void FreeLibraryAndExitThread(HMODULE module, DWORD exitCode);
WINPLAT_API DWORD GetCurrentProcessId();
// Blocks the calling thread for the given time. While the platform clock is frozen (a test set it
// through winplat::control) the clock moves on by that time instead and the call returns at once.
WINPLAT_API void Sleep(DWORD milliseconds);
