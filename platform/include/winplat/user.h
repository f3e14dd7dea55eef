#pragma once
// User services: message boxes (answered by the control interface, no window is shown), MulDiv, the
// user and computer names, UUIDs, debug output and starting programs.
#include "winplat/types.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON1 = 0x0;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_APPLMODAL = 0x0;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;
// Right-aligned text, read right to left (Hebrew and Arabic).
constexpr UINT MB_RIGHT = 0x80000;
constexpr UINT MB_RTLREADING = 0x100000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Records the message box and answers the next answer queued through the control interface, or else
// the default button of the box (MB_DEFBUTTON1..3 among its buttons).
WINPLAT_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// number * numerator / denominator computed in 64 bits and rounded half away from zero; -1 when the
// denominator is 0 or the result does not fit in 32 bits.
WINPLAT_API int MulDiv(int number, int numerator, int denominator);

// The user's name. The size in characters goes in with room for the terminator and comes back with
// it; ERROR_INSUFFICIENT_BUFFER (and the size needed) when it does not fit.
WINPLAT_API BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
// The computer's name. The size comes back without the terminator; ERROR_BUFFER_OVERFLOW (and the size
// needed with the terminator) when it does not fit.
WINPLAT_API BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using UUID = GUID;
static_assert(sizeof(GUID) == 16, "GUID size");
using RPC_STATUS = LONG;
using RPC_WSTR = WCHAR*;
using RPC_CSTR = unsigned char*;
constexpr RPC_STATUS RPC_S_OK = 0;
constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;

// A random (version 4) UUID, or the next one queued through the control interface.
WINPLAT_API RPC_STATUS UuidCreate(UUID* uuid);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case, freed with RpcStringFreeW.
WINPLAT_API RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* text);
WINPLAT_API RPC_STATUS RpcStringFreeW(RPC_WSTR* text);
// The same text narrow, freed with RpcStringFreeA.
WINPLAT_API RPC_STATUS UuidToStringA(const UUID* uuid, RPC_CSTR* text);
WINPLAT_API RPC_STATUS RpcStringFreeA(RPC_CSTR* text);

// Debug output goes to standard error when the environment variable WINPLAT_DEBUG_OUTPUT is set to
// something other than "0"; otherwise it is dropped.
WINPLAT_API void OutputDebugStringA(LPCSTR text);
WINPLAT_API void OutputDebugStringW(LPCWSTR text);

// Starts a program from a command line in the ANSI code page. The command line is split into an
// argument vector by the Windows rules and the program is started directly, never through a shell; the
// program must be an absolute path or a bare name in the caller's folder. Every request is recorded for
// the control interface, and programs are only started when it allows it (otherwise the request is
// answered as started). Answers a value above 31 on success, else ERROR_FILE_NOT_FOUND (2).
constexpr UINT SW_SHOW = 5;
WINPLAT_API UINT WinExec(LPCSTR commandLine, UINT show);
