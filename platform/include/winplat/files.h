#pragma once
// Files: the Windows path namespace mapped onto the Linux file system, and the Win32 file calls.
//
// Path mapping (winplat::NativePath):
//   "C:\dir\file"            -> <root>/drives/c/dir/file   (any drive letter)
//   "\\server\share\file"    -> <root>/unc/server/share/file
//   "\SystemRoot\dir"        -> <root>/windows/dir
//   "\dir\file" (no drive)   -> /dir/file                  (a native absolute path written with '\')
//   "/dir/file"              -> /dir/file                  (native absolute paths pass through)
//   "dir\file" (relative)    -> dir/file                   (relative to the current folder)
// '\' separators become '/'; "." and ".." are resolved by name and never climb above the mapped root
// of a drive, share or the system folder. The "\\?\" prefix is ignored.
#include <string>
#include <string_view>
#include <vector>

#include "winplat/types.h"

namespace winplat {

// The native path of a Windows path (UTF-8).
WINPLAT_API std::string NativePath(std::u16string_view windowsPath);
// The Windows form of a native absolute path: '/' becomes '\' ("/a/b" -> "\a\b"), which NativePath
// maps back. GetModuleFileNameW, GetTempPathW and the spooler answer paths in this form.
WINPLAT_API std::u16string WindowsPath(std::string_view nativePath);

}  // namespace winplat

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

struct OVERLAPPED;  // overlapped input and output is not offered; pass null

// Opens or creates a file. Access 0 opens for neither reading nor writing (an existence test).
// Sharing modes are accepted and not enforced. Fails with INVALID_HANDLE_VALUE and ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_FILE_EXISTS (CREATE_NEW), ERROR_ACCESS_DENIED, ...; CREATE_ALWAYS and
// OPEN_ALWAYS on an existing file succeed with ERROR_ALREADY_EXISTS.
WINPLAT_API HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                               LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                               DWORD flagsAndAttributes, HANDLE templateFile);
WINPLAT_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, OVERLAPPED* overlapped);
WINPLAT_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                           OVERLAPPED* overlapped);
WINPLAT_API DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD moveMethod);
WINPLAT_API DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
WINPLAT_API BOOL FlushFileBuffers(HANDLE file);
// Copies a file (replacing the target unless failIfExists, which then fails with ERROR_FILE_EXISTS).
WINPLAT_API BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);
WINPLAT_API BOOL DeleteFileW(LPCWSTR fileName);
WINPLAT_API DWORD GetFileAttributesW(LPCWSTR fileName);
WINPLAT_API BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
// The platform's temporary folder (<root>/temp, in Windows form with a trailing '\'). Answers the
// length without the terminator, or the size needed (terminator included) when the buffer is too small.
WINPLAT_API DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);

namespace winplat {

// Private folders for a process's scratch files: the stand-in for a folder whose access list admits its
// owner only. Paths are in the Windows form (see NativePath). Failures set the last error.

// Makes the folder, owner-only, in one step: fails with ERROR_ALREADY_EXISTS when the name exists in any
// form (a file, a folder, a link), and fails when the new folder is not the caller's and private.
WINPLAT_API BOOL CreatePrivateDirectory(std::u16string_view path);
// Whether the path names a folder (not a link to one) that the caller owns and nobody else may write.
WINPLAT_API BOOL IsPrivateDirectory(std::u16string_view path);
// Makes a new owner-only lock file and holds its exclusive lock until CloseHandle (or the process ends).
// The file appears under its name only once it is locked, so whoever opens it by name and gets the lock
// knows its maker is gone. Fails with ERROR_ALREADY_EXISTS when the name exists.
WINPLAT_API HANDLE CreateLockedFile(std::u16string_view path);
// Takes the exclusive lock of an existing lock file (never through a link) without waiting; fails with
// ERROR_LOCK_VIOLATION while another holder has it, ERROR_FILE_NOT_FOUND when there is none.
WINPLAT_API HANDLE TryLockFile(std::u16string_view path);
// The names in a folder (without "." and ".."); empty when it cannot be read.
WINPLAT_API std::vector<std::u16string> ListDirectory(std::u16string_view path);
// Whether the decimal digits (a temporary file's name carries its writer's process id) name a process
// that no longer runs and is not this one: what such a writer left half done may be removed.
WINPLAT_API bool IsEndedProcess(std::string_view processIdDigits);
// Removes the entries of a private folder (files and links, which are never followed; a folder inside is
// left and makes the removal fail) and then the folder itself.
WINPLAT_API BOOL RemovePrivateDirectory(std::u16string_view path);

}  // namespace winplat
