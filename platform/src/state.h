#pragma once
// Internal: the root folder that holds the platform's state, atomic file writes, injected faults and the
// reset hooks of each service family. Not part of the public headers.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "winplat/control.h"
#include "winplat/types.h"
#include "winplat/lockrank.h"

namespace winplat::detail {

// Native path of the root folder, without a trailing '/'. Created on first use.
std::string RootFolder();
// Why a folder could not be made: the folder on its path that could not be (the folder itself or one
// above it), and the errno (ENOTDIR where something other than a folder stands in its place).
struct FolderFailure {
  std::string folder;
  int error = 0;
};

// Native path of a folder below the root ("registry", "spool", ...), created when missing; `failure`,
// when given, says why it could not be (its error 0 when it is there).
std::string StateFolder(std::string_view name, FolderFailure* failure = nullptr);
// Native path of a folder that every machine has ("drives/c", "temp", the spool folder
// "windows/System32/Spool/Printers"): a durable root makes them all when it is chosen, a root kept in
// memory each when it is first asked for (most runs of such a root use none of them, and folders made
// and removed again cost the disk).
std::string StandardFolder(std::string_view name);
// Native path of the folder of state files and lock files ("registry", "spooler"): created when missing
// for a durable root; a root kept in memory has none of them on disk, and the folder is not made.
// `failure` as for StateFolder.
std::string StateFilesFolder(std::string_view name, FolderFailure* failure = nullptr);

// A process id of decimal digits (as the names of temporary files carry it), or -1.
pid_t ProcessId(std::string_view digits);

// Creates a folder and its parents; true when it exists afterwards. Otherwise errno, and `failure` when
// given, say why.
bool MakeFolders(const std::string& path, FolderFailure* failure = nullptr);
// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);
// Replaces a file atomically: writes a temporary file of this writer's own beside it
// ("<path>.<process id>.<n>.winplat.tmp"), flushes it to disk, renames it over the path and flushes the folder.
// A failure at any step leaves the old file as it was, and writers in other threads or processes never
// share a temporary file. An injected HiveWrite fault stops after half of the bytes, as a crash would,
// and answers false. On failure errno holds the cause (EIO for the injected fault).
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// Replaces several files of one folder as one change: a failure, or a process killed anywhere, leaves
// all of them as they were or all as written. The new files are written beside the old ones first
// ("<file>.<process id>.<n>.winplat.new", flushed to disk), then the journal, a small file naming each of
// them and the file it replaces, is written atomically (through a temporary of the same kind); from then on the change is made, and the
// temporaries are renamed over their files and the journal removed (FinishStateFileReplacement). A
// failure before the journal is in place leaves every file as it was and no temporary, with the cause
// in errno; after it, the journal stays for the next holder of the writers' lock to finish. Caller holds
// the lock that keeps the writers apart. For the files of a durable root (a root kept in memory is one
// process's, and its files are replaced at once).
bool ReplaceStateFilesTogether(const std::vector<std::pair<std::string, std::string>>& files,
                               const std::string& journal);
// A journal that could not be finished (a state that cannot be written, a journal that cannot be read):
// the cause, and for each file it names that is not replaced yet, the temporary that holds the file's
// bytes as the change made them. The change is made: a reader reads those temporaries (a file whose
// temporary is gone holds them itself), and no writer may replace a file until the journal is finished,
// or the journal would put the temporary over the writer's change.
struct StandingJournal {
  int error = 0;                              // errno of the step that failed; 0 when no journal stands
  std::map<std::string, std::string> files;  // file path -> temporary path
};
// Finishes the change whose journal a writer stopped on its way left: renames the temporaries it names
// that are still there and removes it. When a journal was found, or `lookForStrays` asks, removes as well
// the temporaries of writers stopped before their journal was in place. True when a file was replaced.
// A journal that stays (a rename that failed, a journal that cannot be read) is told in `standing`, and
// nothing it may name is removed. A journal that does not read as a writer's is removed and finishes
// nothing. Caller holds the writers' lock.
bool FinishStateFileReplacement(const std::string& journal, bool lookForStrays, StandingJournal& standing);
// For a reader that cannot take the writers' lock: the files a journal names, each with the temporary
// that holds its new bytes (file path -> temporary path), as the journal stands, not finished. Empty when
// there is no journal or it does not read as a writer's.
std::map<std::string, std::string> JournalledFiles(const std::string& journal);

// What tells one version of a file from another: a file replaced by WriteFileAtomically, even with the
// same size, is a new file. Compares equal for two missing files.
struct FileVersion {
  bool exists = false;
  unsigned long long device = 0, inode = 0, size = 0;
  long long modified = 0, changed = 0;  // nanoseconds
  bool operator==(const FileVersion&) const = default;
};
FileVersion VersionOf(const std::string& path);

// The files of the state that the root's keeping decides (control::StateKeeping): the registry's hives.
// Reads, replaces (atomically, as WriteFileAtomically for a durable root) and versions of such a file.
// On failure errno holds the cause.
bool ReadStateFile(const std::string& path, std::string& out);
bool ReplaceStateFile(const std::string& path, std::string_view bytes);
// Replaces a state file of a root kept in memory; no injected failure interrupts it.
void KeepStateFileInMemory(const std::string& path, std::string_view bytes);
FileVersion StateFileVersion(const std::string& path);
// Whether other processes may share the root (a durable one): locks keep them apart, and each looks for
// the others' changes.
bool StateShared();

// An exclusive lock that processes sharing the root take on a lock file (created when missing) for the
// life of the object; it waits for the process that holds it. On a root that no other process shares
// (StateShared false) it takes nothing and is not held. The threads of one process must be kept
// apart by a mutex of their own as well: the lock is the process's. A lock file that cannot be opened
// or locked (a folder in its place, a read-only folder) leaves the lock not held with the cause in
// Error(): the caller must not go on to change what the lock guards.
class FileLock {
 public:
  FileLock(const std::string& lockFile, LockId id);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // False when the lock file could not be opened or locked (Error() says why), or the root is not shared.
  bool Held() const { return fd_ >= 0; }
  // The errno of the open or lock that failed; 0 when held or not needed.
  int Error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// A lock file that a process keeps open for as long as it uses the root, and locks (exclusively, waiting
// for the process that holds it) and unlocks at will. The file also keeps a count of the changes made
// under the lock (eight bytes, little-endian, at its start): a holder that changes what the lock guards
// counts one more, and a process whose count differs from the file's knows that another process has
// changed it since (file times are too coarse to tell two quick writes apart). The count is read from a
// shared mapping of the file, so that a process that only reads learns without a system call whether it
// must look again.
class SharedLockFile {
 public:
  explicit SharedLockFile(LockId id) : id_(id) {}
  ~SharedLockFile() { Close(); }
  SharedLockFile(const SharedLockFile&) = delete;
  SharedLockFile& operator=(const SharedLockFile&) = delete;
  // Opens (creating it when missing) the lock file; false with errno saying why. On a state that cannot
  // be written (EROFS, EACCES) a lock file that is there is opened to read: it locks, and counts no
  // change (the state's files cannot be changed either).
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Takes the lock, waiting for it; false with errno when the system refused.
  bool Lock();
  void Unlock();
  // The count of changes the file holds; and, by the lock's holder, one more change counted (answering
  // the new count).
  uint64_t Changes() const;
  uint64_t CountChange();

 private:
  int fd_ = -1;
  void* mapping_ = nullptr;
  bool readOnly_ = false;
  LockId id_;
  bool locked_ = false;
};

// Takes one pending injection of the fault; true (with the error to report) when one was pending.
bool TakeFault(control::Fault fault, DWORD& error);
// Whether an injection of the fault is pending (it stays pending).
bool FaultPending(control::Fault fault);

// A root kept in memory holds the registry's changes in the hives themselves until their files are read
// or the registry is reset: this writes those changes to the hives' state files (called by
// control::ReadStateFile and control::Reset).
void WriteBackRegistry();
// A hive's file was replaced by other means than the registry (control::WriteStateFile): the next call
// reads it.
void ForgetHiveFile(const std::string& path);
// Reset hooks: each service family drops its in-memory state (called by control::Reset).
void ResetRegistry();
void ResetSpooler();
void ResetSysInfo();
void ResetUser();
void ResetNls();
void ResetModules();
void ResetWindows();
void ResetTimers();
void ResetThreadStates();

}  // namespace winplat::detail
