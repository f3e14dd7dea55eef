#pragma once
// Modules: loading libraries by path, looking up their exports, and the module file names.
//
// A module handle (HMODULE) is the base address of a loaded object, as on Windows. A library that
// exports "DllMain" (extern "C", BOOL(HINSTANCE, DWORD, LPVOID)) gets DLL_PROCESS_ATTACH when
// LoadLibrary first loads it and DLL_PROCESS_DETACH when the last FreeLibrary unloads it.
//
// Search rules: an absolute path (Windows or native form) is loaded as it stands; a bare name (no
// separator) is looked up only in the folder of the module that calls LoadLibrary, with ".so" added
// when the name has no extension. Nothing else is loaded: no current-folder or PATH search, no
// relative paths with folders.
#include "winplat/types.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

using DllMainProc = BOOL (*)(HINSTANCE instance, DWORD reason, LPVOID reserved);

// Loads (or counts another load of) a library. Fails with ERROR_MOD_NOT_FOUND, ERROR_BAD_EXE_FORMAT or
// ERROR_DLL_INIT_FAILED (its DllMain refused the attach; it is then detached and unloaded again).
WINPLAT_API HMODULE LoadLibraryW(LPCWSTR fileName);
// The same with a name in the ANSI code page.
WINPLAT_API HMODULE LoadLibraryA(LPCSTR fileName);
// Counts one load off; the last one detaches and unloads the library. Once the process has begun to end
// (the thread that calls exit() marks it before any exit handler runs) no library is unloaded any more:
// the last load is counted off and the library stays, so that its exit handlers run in its own code.
WINPLAT_API BOOL FreeLibrary(HMODULE module);
// The address of an export by name (null module: the program); ERROR_PROC_NOT_FOUND when missing.
WINPLAT_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// The full file name of a module (null: the program) in Windows form. Answers the length copied; a
// buffer that is too small receives the truncated name with a terminator, the answer is the buffer
// size and the error ERROR_INSUFFICIENT_BUFFER.
WINPLAT_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
WINPLAT_API DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
// The handle of a module already in the process: by the address of something inside it
// (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS; how a library finds its own handle), by the file name of a
// library loaded through LoadLibrary, or the program for a null name. Without the UNCHANGED_REFCOUNT
// flag a library loaded through LoadLibrary counts one more load.
WINPLAT_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
