#pragma once
// The registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, each a hive kept in a readable text file
// under the root folder (registry/HKLM.hive, registry/HKCU.hive) and rewritten atomically after every
// change. Key and value names are compared without regard to case and keep the case they were created
// with. Subkeys enumerate in name order, values in the order they were created. The functions answer
// Win32 error codes (ERROR_SUCCESS on success) and do not touch the last-error value.
#include "winplat/errors.h"
#include "winplat/types.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000000))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000002))))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000003))))

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key (ERROR_FILE_NOT_FOUND when missing). A null or empty subkey opens the key itself.
WINPLAT_API LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
WINPLAT_API LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Opens a key, creating it and any missing keys on the way.
WINPLAT_API LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                 REGSAM desired, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// Reads a value. With a null data pointer and a size pointer: stores the size and succeeds. With a
// buffer that is too small: ERROR_MORE_DATA and the size needed. Missing value: ERROR_FILE_NOT_FOUND.
// The bytes come as stored (a string's terminator only when it was stored). A damaged value (its line in
// the hive's file fails its check, or its data does not parse): ERROR_FILE_CORRUPT, its name being all
// that reads; RegSetValueExW writes a good value over it and RegDeleteValueW removes it.
WINPLAT_API LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                  LPDWORD dataSize);
// The same with the name and string data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) in the ANSI code page.
WINPLAT_API LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                  LPDWORD dataSize);
// Stores a value (the key needs KEY_SET_VALUE access, else ERROR_ACCESS_DENIED).
WINPLAT_API LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                DWORD dataSize);
WINPLAT_API LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some).
WINPLAT_API LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Subkey by index: the name's size in characters goes in with room for the terminator and comes back
// without it; ERROR_MORE_DATA when it does not fit, ERROR_NO_MORE_ITEMS past the last one.
WINPLAT_API LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                               LPWSTR keyClass, LPDWORD classLength, FILETIME* lastWriteTime);
// Value by index: name as for RegEnumKeyExW, type and data as for RegQueryValueExW. A damaged value
// enumerates by its name (type REG_NONE and size 0 when no data is asked for), and ERROR_FILE_CORRUPT
// when its data is.
WINPLAT_API LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD reserved,
                               LPDWORD type, LPBYTE data, LPDWORD dataSize);
WINPLAT_API LONG RegCloseKey(HKEY key);

// Transactions (an extension of this platform's registry): the changes the calling thread makes between
// RegBeginTransaction and RegCommitTransaction are one change of the registry. The thread holds the
// registry (other threads and processes wait) from the begin to the commit or rollback; its changes are
// made to the hives as their files stand at the begin, read back by its own calls, and written at the
// commit, all changed hives as one change (one rename: of the hive's file, or of a journal naming the new
// files of both hives, which the next call of any process finishes). A process killed before that
// rename leaves every hive as it was; after it, as the transaction left it. A write that fails at the
// commit (a full or read-only disk) drops every change of the transaction and answers its error; so
// does a transaction that changed the registry while the system refused the lock that keeps processes
// apart (ERROR_LOCK_VIOLATION, as a change outside a transaction answers then).
// Transactions nest: only the outermost commit writes, and a rollback of an inner one that changed the
// registry makes the outermost commit drop everything and answer ERROR_CANCELLED (an inner one that
// only read leaves it intact). A transaction still open when its thread ends is rolled back, and the
// registry let go. Keep them short: no waiting on other threads or processes
// inside one. With REG_TRANSACTION_READ the transaction is begun to read values of one version (a value
// in several parts, values of both hives): other processes are kept apart only from its first change on,
// from which on it reads the version its change is made to.
constexpr DWORD REG_TRANSACTION_READ = 1;
WINPLAT_API LONG RegBeginTransaction(DWORD flags = 0);
WINPLAT_API LONG RegCommitTransaction();
WINPLAT_API LONG RegRollbackTransaction();
