// The registry: two hives held in memory, loaded from their text files (hivetext.h) on first use after a
// reset and written back atomically after every change; the transactions that hold it, the lock that
// keeps the processes sharing a root apart, and the mend of a damaged hive.
#include "winplat/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hivemend.h"
#include "hivetext.h"
#include "state.h"
#include "winplat/control.h"
#include "winplat/damagedcopies.h"
#include "winplat/errors.h"
#include "winplat/unicode.h"
#include "winplat/user.h"
#include "winplat/winnls.h"
#include "winplat/lockrank.h"

namespace {

using winplat::hive::CountKeys;
using winplat::hive::Folded;
using winplat::hive::HiveDamage;
using winplat::hive::HiveText;
using winplat::hive::Key;
using winplat::hive::kMaxKeyDepth;
using winplat::hive::kMaxKeyNameLength;
using winplat::hive::kMaxValueNameLength;
using winplat::hive::ParseHive;
using winplat::hive::Value;

enum HiveId { kMachine = 0, kUser = 1, kHiveCount = 2 };

struct Hive {
  bool loaded = false;
  // Changed since its file was last written: on a root kept in memory the text of the hive is made when
  // the file is read or the registry reset (WriteBack), not at each change.
  bool unsaved = false;
  Key root;
  winplat::detail::FileVersion version;  // of the file the hive was last loaded from or written to
  // The errno of a hive file that is there and cannot be read (no access, a folder in its place, a read
  // error): the hive is then neither read nor written, so that nothing is written over the file.
  int unreadable = 0;
  // The errno of the copy of a damaged file that could not be kept aside (a full disk, every name
  // taken): the hive is then never written over the file, so that no damaged line goes without a copy,
  // and a change of it fails with that cause until a read keeps the copy.
  int unkept = 0;
  // Counts the times its tree was made anew (read again, reset) or lost a key: a key found by an open
  // handle stays where it was found until then (keys are held by pointer, and adding one moves none).
  uint64_t tree = 0;
  // On a root kept in memory, the hive as it stood before the transaction's first change of it, while
  // its file does not hold that yet (the changes before the transaction were not written back): what a
  // rollback returns to, kept as a tree instead of being written out as text at that change. Written
  // to the file (MaterializeRollbackPoint) before anything reads the file or makes the tree anew.
  std::unique_ptr<Key> rollback;
};

struct OpenKey {
  HiveId hive;
  std::vector<std::u16string> path;
  REGSAM access;
  // The key of the path as last found, while the hive's tree is the one it was found in (`tree`): a
  // call on the handle walks the path again only after that tree was made anew or lost a key.
  Key* node = nullptr;
  uint64_t tree = 0;
};

// A key found below another by a path: a process opens the same few keys by their paths again and again
// (the spooler opens a printer's data key for each value it reads or writes).
struct FoundPath {
  HiveId hive = kMachine;
  const Key* base = nullptr;
  uint64_t tree = 0;  // the hive's tree it was found in (see Hive::tree)
  std::u16string subKey;
  std::vector<std::u16string> parts;  // the path split
  Key* node = nullptr;
};

struct Registry {
  winplat::RankedMutex mutex{winplat::LockId::kRegistry};
  // The root's lock file, kept open while the root is used (a durable root only); `opened` once it was
  // tried, `lockError` the errno of an open that failed: then no call uses the registry.
  winplat::detail::SharedLockFile lockFile{winplat::LockId::kHives};
  bool opened = false;
  int lockError = 0;
  // The registry's folder that could not be made (a file in its place, a state folder that cannot be
  // written), once `opened`: no hive is there to read, and none can be written.
  winplat::detail::FolderFailure folderFailure;
  std::string lockPath;
  // The journal of a commit that changes both hives at once (winplat::detail::ReplaceStateFilesTogether),
  // beside the lock file.
  std::string journalPath;
  bool durable = false;      // the root is shared with other processes (known once `opened`)
  bool processHeld = false;  // this process holds the lock file's lock
  bool swept = false;        // the temporaries of commits stopped on their way were looked for
  // The errno of the processes' lock that the system last refused (ENOLCK), 0 once it was taken: a
  // change found to be needed without the lock is refused, and told once (`lockRefusalTold`).
  int lockRefused = 0;
  bool lockRefusalTold = false;
  // The journal that the last holder of the lock in this process could not finish (a state that cannot
  // be written): the hives' committed bytes are in the temporaries it names, and no hive is written.
  winplat::detail::StandingJournal standing;
  uint64_t changes = 0;      // the lock file's count of changes as this process last saw it
  std::string files[kHiveCount];  // the hives' files, once asked for
  Hive hives[kHiveCount];
  std::map<uintptr_t, OpenKey> handles;
  // What the predefined handles of the hives' root keys stand for.
  OpenKey roots[kHiveCount] = {{kMachine, {}, KEY_ALL_ACCESS}, {kUser, {}, KEY_ALL_ACCESS}};
  uintptr_t nextHandle = 0x1000;
  // A thread's transaction holds `mutex` from its begin to its end (see RegBeginTransaction): locked and
  // unlocked by that thread alone, with no state of the lock's own that another thread could read or
  // change while the registry passes from one thread to the next.
  bool doomed = false;               // an inner transaction that changed the registry was rolled back
  // A root kept in memory whose transaction has yet to write back a hive's earlier changes, which its
  // rollback returns to: done before the transaction's first change of that hive (see KeepRollbackPoint).
  bool rollbackPointDue[kHiveCount] = {};
  bool dirty[kHiveCount] = {};       // hives the transaction changed
  bool unlockedChange = false;       // the transaction changed a hive while the lock was refused
  uint64_t marked = 0;               // changes the transaction made
  std::vector<uint64_t> inner;       // `marked` as each open inner transaction began
  // The keys last found by their paths (FindPath), each while its hive's tree stands.
  FoundPath found[16];
  size_t nextFound = 0;
  // The damaged bytes of a hive file told to the user (their check and length) whose mend could not be
  // written: read again (after a change that the state refused), they are not told again.
  uint64_t damageTold[kHiveCount] = {};
};

// Notices for the user that no call's result carries, until the host takes them. Kept apart from the
// registry's state, so that a reset does not drop one that was not told yet.
winplat::RankedMutex gNoticesMutex{winplat::LockId::kNotices};
std::vector<std::string> gNotices;

void AddNotice(std::string text) {
  std::lock_guard lock(gNoticesMutex);
  gNotices.push_back(std::move(text));
}

// The depth of the calling thread's transactions: above 0 the thread holds the registry.
thread_local int tTransactionDepth = 0;

Registry& Reg() {
  static auto* registry = new Registry;
  return *registry;
}

// Caller holds the lock.
const std::string& HiveFile(HiveId id) {
  Registry& r = Reg();
  if (r.files[id].empty())
    r.files[id] = winplat::detail::StateFilesFolder("registry") + (id == kMachine ? "/HKLM.hive" : "/HKCU.hive");
  return r.files[id];
}

// The file that holds a hive's bytes: its own, or the temporary that a journal not finished names for it
// while that is there. Caller holds the lock.
std::string HiveSource(HiveId id) {
  Registry& r = Reg();
  const std::string& file = HiveFile(id);
  const auto it = r.standing.files.find(file);
  if (it == r.standing.files.end() || !winplat::detail::VersionOf(it->second).exists) return file;
  return it->second;
}

// Takes the lock that processes sharing the root take on the hive folder, unless this process holds it:
// a change reads the hive as the file holds it, changes it and writes it back before another process
// can. When another process has changed a hive since this one last looked (the lock file's count says
// so), the hives are read again. When the system refuses the lock (ENOLCK on some network file
// systems), `lockRefused` says why: the hives are read as their files and a journal not finished leave
// them, and no hive is written (SaveHives). Caller holds the process's lock.
void HoldProcessLock() {
  Registry& r = Reg();
  if (!r.durable || r.processHeld) return;
  if (!r.lockFile.IsOpen()) {
    // Without the lock file (its open failed) nothing is written, and no journal is finished here: the
    // hives a journal names are read where it left them.
    if (r.lockError != 0) r.standing.files = winplat::detail::JournalledFiles(r.journalPath);
    return;
  }
  const uint64_t changes = r.lockFile.Changes();
  if (!r.lockFile.Lock()) {
    r.lockRefused = errno != 0 ? errno : ENOLCK;
    // Read without the lock, as without the lock file; read again when the count changes.
    r.standing.files = winplat::detail::JournalledFiles(r.journalPath);
    if (changes != r.changes) {
      r.changes = changes;
      for (Hive& hive : r.hives) hive.loaded = false;
    }
    return;
  }
  r.processHeld = true;
  r.lockRefused = 0;
  // A commit of several hives stopped on its way (a process killed) is finished before any hive is read:
  // its journal says the change was made. The others learn of it from the count. One that cannot be
  // finished (a state that cannot be written) stays, and its temporaries are read in place of the hives.
  // The temporaries of one killed before its journal was written are looked for once a run.
  if (winplat::detail::FinishStateFileReplacement(r.journalPath, !r.swept, r.standing)) r.lockFile.CountChange();
  r.swept = true;
  const uint64_t counted = r.lockFile.Changes();
  if (counted != r.changes) {
    r.changes = counted;
    for (Hive& hive : r.hives) hive.loaded = false;
    return;
  }
  // A hive file replaced by other means than the registry (a copy put back) is read again as well.
  for (int id = 0; id < kHiveCount; ++id) {
    Hive& hive = r.hives[id];
    if (hive.loaded && hive.version != winplat::detail::StateFileVersion(HiveSource(static_cast<HiveId>(id))))
      hive.loaded = false;
  }
}

// Whether the calling thread holds the registry in a transaction.
bool InTransaction() { return tTransactionDepth > 0; }

enum class Access { kRead, kWrite };

void KeepRollbackPoint(HiveId id);

// Every registry call holds the process's lock (a thread's transaction holds it for all its calls). A
// call that changes the registry holds the lock of the processes as well; one that only reads takes it
// only when another process has changed the hives since this one read them (or a hive is still to be
// read), so that a run that reads reads each hive once. Status() is ERROR_CANTOPEN when the root's lock
// file cannot be opened (a folder in its place): without it no process could keep apart from the
// others, and no call uses the registry.
class RegistryLock {
 public:
  explicit RegistryLock(Access access = Access::kRead) {
    if (InTransaction()) {
      // A transaction begun to read holds the processes' lock from its first change on (and keeps what a
      // rollback returns to before it changes a hive: KeepRollbackPoint). After a reset inside it
      // (control::Reset), the root is opened again.
      if (access == Access::kWrite) {
        status_ = Enter(access);
      } else if (!Reg().opened) {
        status_ = Enter(access);
      }
      return;
    }
    thread_ = std::unique_lock<winplat::RankedMutex>(Reg().mutex);
    status_ = Enter(access);
  }
  ~RegistryLock() {
    if (thread_.owns_lock()) Leave();
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
  LONG Status() const { return status_; }

  // Opens the root's lock file on first use. Caller holds the process's lock.
  static LONG Enter(Access access) {
    Registry& r = Reg();
    if (!r.opened) {
      // A child process shares the open lock file, and with it the lock, with its parent: it opens its own.
      static const int kForkHandler = ::pthread_atfork(nullptr, nullptr, [] {
        Registry& child = Reg();
        child.lockFile.Close();
        child.processHeld = false;
        child.opened = false;
        child.lockError = 0;
        child.swept = false;
      });
      (void)kForkHandler;
      r.opened = true;
      r.durable = winplat::detail::StateShared();
      if (r.durable) {
        const std::string folder = winplat::detail::StateFilesFolder("registry", &r.folderFailure);
        r.lockPath = folder + "/hives.lock";
        r.journalPath = folder + "/hives.commit";
        // Without its folder the lock file is missing for the folder's cause.
        if (!r.lockFile.Open(r.lockPath))
          r.lockError = r.folderFailure.error != 0 ? r.folderFailure.error : errno != 0 ? errno : EIO;
      }
    }
    if (r.lockError != 0) {
      // Without the lock no process may change the registry; what its files hold (each replaced whole)
      // is still read.
      if (access == Access::kWrite) return LockFailure(r.lockError);
      return ERROR_SUCCESS;
    }
    // A lock the system refuses refuses the call's change when there is one to write (SaveHives): a call
    // that finds its change made already (a value written again as it stands) answers success.
    if (access == Access::kWrite || (r.durable && r.lockFile.Changes() != r.changes)) HoldProcessLock();
    return ERROR_SUCCESS;
  }
  // The error of a change refused for a lock file that could not be opened: a state that cannot be
  // written says so, as its files' writes would; anything else in the lock file's place, ERROR_CANTOPEN.
  static LONG LockFailure(int error) {
    switch (error) {
      case EROFS: return static_cast<LONG>(ERROR_WRITE_PROTECT);
      case ENOSPC:
      case EDQUOT: return static_cast<LONG>(ERROR_DISK_FULL);
      case EACCES:
      case EPERM: return static_cast<LONG>(ERROR_ACCESS_DENIED);
      default: return static_cast<LONG>(ERROR_CANTOPEN);
    }
  }
  // A lock file that could not be opened for a cause other than a state that cannot be written.
  static bool LockMissing() {
    const Registry& r = Reg();
    return r.lockError != 0 && LockFailure(r.lockError) == static_cast<LONG>(ERROR_CANTOPEN);
  }
  // Lets the lock of the processes go, unless a transaction holds it. Caller holds the process's lock.
  static void Leave() {
    Registry& r = Reg();
    if (!r.processHeld || InTransaction()) return;
    r.lockFile.Unlock();
    r.processHeld = false;
  }

 private:
  std::unique_lock<winplat::RankedMutex> thread_;
  LONG status_ = ERROR_SUCCESS;
};

// After this process wrote a hive's file: the version it wrote, and one change more for the others.
// Caller holds the lock.
void NoteWritten(Hive& hive, const std::string& file) {
  hive.version = winplat::detail::StateFileVersion(file);
  Registry& r = Reg();
  if (r.processHeld) r.changes = r.lockFile.CountChange();
}


// A REG_SZ value: the text and its terminator, UTF-16LE.
Value StringValue(const char16_t* name, std::u16string_view text) {
  Value value{name, REG_SZ, {}, {}};
  for (char16_t c : std::u16string(text) + u'\0') {
    value.data.push_back(static_cast<BYTE>(c));
    value.data.push_back(static_cast<BYTE>(c >> 8));
  }
  return value;
}

// What a fresh machine has in its registry.
void SeedMachine(Key& root) {
  Key* options = root.AddSubkey(u"SYSTEM")->AddSubkey(u"CurrentControlSet")->AddSubkey(u"Control")
                     ->AddSubkey(u"ProductOptions");
  options->values.push_back(StringValue(u"ProductType", u"WinNT"));
  options->values.push_back(Value{u"ProductSuite", REG_MULTI_SZ, {0, 0}, {}});
}

// The measurement system of a locale as the locale information has it: "1" for the United States
// system (the locales of the United States: English, Spanish, Hawaiian), "0" for the metric system.
std::u16string_view MeasureOfLocale(LCID locale) {
  constexpr LANGID kUnitedStates[] = {0x0409, 0x540A, 0x0475};
  for (LANGID language : kUnitedStates) {
    if ((locale & 0xFFFF) == language) return u"1";
  }
  return u"0";
}

// What a fresh user profile has in its registry: the regional settings of the user's locale, as the
// system writes them when it makes the profile. Only the measurement system is written (the rest reads
// as the United States defaults where it is missing).
void SeedUser(Key& root) {
  Key* international = root.AddSubkey(u"Control Panel")->AddSubkey(u"International");
  international->values.push_back(StringValue(u"iMeasure", MeasureOfLocale(GetUserDefaultLCID())));
}

// A copy of a tree of keys, made without recursion (as a tree is taken apart).
std::unique_ptr<Key> CopyOf(const Key& root) {
  auto copy = std::make_unique<Key>();
  std::vector<std::pair<const Key*, Key*>> pending{{&root, copy.get()}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    to->name = from->name;
    to->values = from->values;
    to->unread = from->unread;
    for (const auto& [folded, sub] : from->subkeys) {
      Key* made = to->subkeys.emplace_hint(to->subkeys.end(), folded, std::make_unique<Key>())->second.get();
      pending.emplace_back(sub.get(), made);
    }
  }
  return copy;
}

// Writes the hive as it stood before the transaction's first change of it (Hive::rollback) to its file,
// as it would have been written at that change, unless the file was replaced since the hive was read:
// then the replacement stays. Either way the copy is gone. Caller holds the lock.
void MaterializeRollbackPoint(HiveId id) {
  Hive& hive = Reg().hives[id];
  const std::unique_ptr<Key> point = std::move(hive.rollback);
  if (point == nullptr) return;
  hive.unsaved = false;
  const std::string file = HiveFile(id);
  if (winplat::detail::StateFileVersion(file) != hive.version) return;
  winplat::detail::KeepStateFileInMemory(file, HiveText(*point));
  NoteWritten(hive, file);
}

// Writes the changes of a hive that its file does not hold yet, unless the file was replaced since the
// hive was read (through the control interface): then the replacement stays, as it would for a hive
// written at each change. Caller holds the lock.
void WriteBack(HiveId id) {
  Hive& hive = Reg().hives[id];
  // Inside a transaction that changed the hive, its file is to hold the hive as it was before.
  if (hive.rollback != nullptr) {
    MaterializeRollbackPoint(id);
    return;
  }
  if (!hive.loaded || !hive.unsaved || hive.unkept != 0) return;
  hive.unsaved = false;
  const std::string file = HiveFile(id);
  if (winplat::detail::StateFileVersion(file) != hive.version) return;
  winplat::detail::KeepStateFileInMemory(file, HiveText(hive.root));
  NoteWritten(hive, file);
}

// The hive as its file holds it: loaded on first use, and again whenever another process has replaced
// the file since (the lock file's count says so; while the lock of the processes is held, the file's
// version is looked at as well, for a file replaced by other means). Caller holds the lock.
Hive& LoadedHive(HiveId id) {
  Registry& r = Reg();
  Hive& hive = r.hives[id];
  // A write that is to be interrupted leaves the hive as its file holds it: the file holds every change
  // before that write.
  if (hive.unsaved && winplat::detail::FaultPending(winplat::control::Fault::HiveWrite)) WriteBack(id);
  const std::string& file = HiveFile(id);
  // A transaction's changes are the hive until its commit.
  if (hive.loaded && InTransaction() && r.dirty[id]) return hive;
  // The file may be read below: it holds the hive as it stood before the transaction changed it.
  if (hive.rollback != nullptr) MaterializeRollbackPoint(id);
  if (r.durable) {
    // Looked at whenever the lock of the processes is taken.
    if (hive.loaded) return hive;
    // Without the lock (the system refused it) the hive is read all the same.
    HoldProcessLock();
  }
  // A hive that a journal not finished names is read from its temporary (a durable root's only).
  const std::string source = r.durable ? HiveSource(id) : file;
  const winplat::detail::FileVersion version = winplat::detail::StateFileVersion(source);
  if (hive.loaded && hive.version == version) return hive;
  hive.loaded = true;
  hive.unsaved = false;
  hive.unreadable = 0;
  hive.unkept = 0;
  hive.root = Key{};
  ++hive.tree;
  hive.version = version;
  std::string text;
  // A file that cannot be looked at (a folder that cannot be searched) is there as far as anyone can
  // tell: only one that is missing makes a fresh hive.
  struct stat st {};
  const int looked = version.exists || !r.durable || ::stat(source.c_str(), &st) == 0 ? 0 : errno;
  const bool missing = !version.exists && (!r.durable || looked == ENOENT);
  if (missing) {
    if (id == kMachine) SeedMachine(hive.root);
    if (id == kUser) SeedUser(hive.root);
    return hive;
  }
  // A file that cannot be looked at is told with the cause (a link to itself: ELOOP).
  errno = looked;
  if (!version.exists || !winplat::detail::ReadStateFile(source, text)) {
    hive.unreadable = errno != 0 ? errno : EIO;
    const std::string message = "winplat: registry hive " + file + " cannot be read: " +
                                std::strerror(hive.unreadable) + "\n";
    OutputDebugStringA(message.c_str());
    return hive;
  }
  const HiveDamage damage = ParseHive(text, hive.root);
  if (damage.firstLine == 0) r.damageTold[id] = 0;
  if (damage.firstLine != 0) {
    // A damaged hive is set aside under a name of its own (earlier copies stay) and every line that
    // parses, before the damage and after it, becomes the hive; a damaged value stays in it as damaged,
    // marked as known (the mended hive's next load does not find it again).
    // A journal's temporary is the journal's to rename: it is not set aside, nor its hive written.
    // Nor is one of a shared root mended without the processes' lock (the system refused it).
    std::vector<std::string> letGo;
    const bool setAside = source == file && (!r.durable || r.processHeld);
    const std::string copy = setAside ? winplat::hive::SetAside(file, text, &letGo) : std::string();
    if (setAside && copy.empty()) hive.unkept = errno != 0 ? errno : EIO;
    // Key lines found not to read keep the name of the copy, with their lines, in the mended file.
    if (!copy.empty()) {
      const size_t slash = copy.rfind('/');
      for (auto& unread : hive.root.unread)
        if (unread.kept.empty()) unread.kept = copy.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    // The mended hive replaces the damaged file in one rename, once a copy of it is kept.
    int unwritten = 0;
    if (!copy.empty()) {
      if (winplat::detail::ReplaceStateFile(file, HiveText(hive.root)))
        NoteWritten(hive, file);
      else
        unwritten = errno != 0 ? errno : EIO;
    }
    // Told once: a mend that could not be written finds the same bytes at each read of the hive.
    const uint64_t told = (static_cast<uint64_t>(::crc32(0L, reinterpret_cast<const Bytef*>(text.data()),
                                                         static_cast<uInt>(text.size())))
                           << 32) ^ (text.size() + 1);
    const bool toldBefore = r.damageTold[id] == told;
    r.damageTold[id] = copy.empty() || unwritten != 0 ? told : 0;
    const std::string message = winplat::hive::DamageTrace(file, damage, hive.root, copy);
    OutputDebugStringA(message.c_str());
    // The user is told once: the hive written back is whole, and the next load finds nothing to set aside.
    // A mend that could not be written is told with its cause, and made again by the next load.
    if (!toldBefore) AddNotice(winplat::hive::DamageNotice(file, damage, hive.root, copy, letGo, unwritten));
  }
  return hive;
}

// The error a failed hive write answers: what kept the file from being written, where the system said.
LONG WriteFailure(int error) {
  switch (error) {
    case EROFS: return static_cast<LONG>(ERROR_WRITE_PROTECT);
    case ENOSPC:
    case EDQUOT: return static_cast<LONG>(ERROR_DISK_FULL);
    case EACCES:
    case EPERM: return static_cast<LONG>(ERROR_ACCESS_DENIED);
    default: return static_cast<LONG>(ERROR_CANTWRITE);
  }
}

// Writes changed hives as one change: all of them or, on failure, none, and the in-memory hives return
// to what their files hold. Several hives of a durable root are written through a journal (one rename
// makes the change; winplat::detail::ReplaceStateFilesTogether). Inside a transaction the hives are only
// marked: its commit writes them. Caller holds the lock.
LONG SaveHives(std::span<const HiveId> ids) {
  Registry& r = Reg();
  // A damaged hive whose copy could not be kept is not written over: the change fails with the cause
  // (in a transaction, its commit fails as well).
  int unkept = 0;
  for (const HiveId id : ids) unkept = unkept != 0 ? unkept : r.hives[id].unkept;
  if (InTransaction()) {
    for (const HiveId id : ids) r.dirty[id] = true;
    if (unkept != 0) return WriteFailure(unkept);
    ++r.marked;
    if (r.durable && !r.processHeld) r.unlockedChange = true;
    return ERROR_SUCCESS;
  }
  const auto dropAll = [&r, ids](LONG failure) {
    for (const HiveId id : ids) {
      r.hives[id].loaded = false;
      LoadedHive(id);
    }
    return failure;
  };
  if (unkept != 0) return dropAll(WriteFailure(unkept));
  if (!winplat::detail::StateShared()) {
    // A root kept in memory is this process's alone, and the hive is what the file would hold: its text
    // is made once, when it is read (WriteBack). An injected interruption fails the write as on disk.
    DWORD ignored = 0;
    if (winplat::detail::TakeFault(winplat::control::Fault::HiveWrite, ignored))
      return dropAll(WriteFailure(EIO));
    for (const HiveId id : ids) r.hives[id].unsaved = true;
    return ERROR_SUCCESS;
  }
  // A hive of a shared root is written only under the processes' lock, and so is each change of a
  // transaction: one made while the system refused it may undo another process's, or be undone by the
  // journal of one (every change takes the lock first, and a lock file that cannot be opened refuses it).
  if (!r.processHeld || r.unlockedChange) {
    if (!r.lockRefusalTold) {
      AddNotice("the registry's lock file " + r.lockPath + " could not be locked: " +
                std::strerror(r.lockRefused != 0 ? r.lockRefused : ENOLCK) +
                "; the registry is not changed without it");
      r.lockRefusalTold = true;
    }
    return dropAll(static_cast<LONG>(ERROR_LOCK_VIOLATION));
  }
  // A hive written now would be put back by the journal that stands when it is finished: the change it
  // holds is kept, and this one refused with the cause.
  if (r.standing.error != 0) return dropAll(WriteFailure(r.standing.error));
  bool written = false;
  if (ids.size() == 1) {
    written = winplat::detail::ReplaceStateFile(HiveFile(ids[0]), HiveText(r.hives[ids[0]].root));
  } else {
    std::vector<std::pair<std::string, std::string>> files;
    for (const HiveId id : ids) files.emplace_back(HiveFile(id), HiveText(r.hives[id].root));
    // Counted before the files change: a process that finds the count changed takes the lock, and with
    // it finishes a journal that this process, killed, left.
    if (r.processHeld) r.changes = r.lockFile.CountChange();
    written = winplat::detail::ReplaceStateFilesTogether(files, r.journalPath);
  }
  if (!written) return dropAll(WriteFailure(errno));
  for (const HiveId id : ids) NoteWritten(r.hives[id], HiveFile(id));
  return ERROR_SUCCESS;
}

LONG SaveHive(HiveId id) { return SaveHives(std::span<const HiveId>(&id, 1)); }

// ---- Handles and paths -----------------------------------------------------------------------------

bool IsRoot(HKEY key, HiveId& id) {
  const auto value = reinterpret_cast<uintptr_t>(key);
  // Accept the sign-extended form (as Windows defines it) and the zero-extended one.
  const uint32_t low = static_cast<uint32_t>(value);
  const uint64_t high = static_cast<uint64_t>(value) >> 32;
  if (high != 0 && high != 0xFFFFFFFFu) return false;
  if (low == 0x80000001u) id = kUser;
  else if (low == 0x80000002u) id = kMachine;
  else return false;
  return true;
}

// The record of a handle (its hive, path and access); ERROR_INVALID_HANDLE when it is not open. The
// record is the registry's, valid while the caller holds the lock. Caller holds the lock.
LONG Resolve(HKEY key, OpenKey*& out) {
  HiveId id;
  if (IsRoot(key, id)) {
    out = &Reg().roots[id];
    return ERROR_SUCCESS;
  }
  auto& handles = Reg().handles;
  auto it = handles.find(reinterpret_cast<uintptr_t>(key));
  if (it == handles.end()) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  out = &it->second;
  return ERROR_SUCCESS;
}

// Splits a subkey path; ERROR_BAD_PATHNAME for empty components or over-long names.
LONG SplitPath(std::u16string_view subKey, std::vector<std::u16string>& parts) {
  while (!subKey.empty() && subKey.back() == u'\\') subKey.remove_suffix(1);
  if (subKey.empty()) return ERROR_SUCCESS;
  size_t start = 0;
  for (;;) {
    const size_t slash = subKey.find(u'\\', start);
    const std::u16string_view part = subKey.substr(start, slash == std::u16string_view::npos ? slash : slash - start);
    if (part.empty()) return static_cast<LONG>(ERROR_BAD_PATHNAME);
    if (part.size() > kMaxKeyNameLength) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    parts.emplace_back(part);
    if (slash == std::u16string_view::npos) return ERROR_SUCCESS;
    start = slash + 1;
  }
}

Key* Walk(Key& root, const std::vector<std::u16string>& path) {
  Key* key = &root;
  for (const auto& name : path) {
    key = key->FindSubkey(name);
    if (!key) return nullptr;
  }
  return key;
}

// Splits a subkey path below `base` (a key of the hive) into its parts and finds the key they lead to
// (none where there is no such key), as SplitPath and Walk do; a path found before in the hive's tree as
// it stands is neither split nor walked again. Caller holds the lock.
LONG FindPath(HiveId hive, Key& base, std::u16string_view subKey, std::vector<std::u16string>& parts, Key*& node) {
  Registry& r = Reg();
  const uint64_t tree = r.hives[hive].tree;
  for (const FoundPath& f : r.found) {
    if (f.base == &base && f.tree == tree && f.hive == hive && f.node != nullptr && f.subKey == subKey) {
      parts = f.parts;
      node = f.node;
      return ERROR_SUCCESS;
    }
  }
  if (LONG status = SplitPath(subKey, parts)) return status;
  node = Walk(base, parts);
  if (node != nullptr) {
    FoundPath& f = r.found[r.nextFound++ % std::size(r.found)];
    f.hive = hive;
    f.base = &base;
    f.tree = tree;
    f.subKey.assign(subKey);
    f.parts = parts;
    f.node = node;
  }
  return ERROR_SUCCESS;
}

// The key behind an open handle, and the handle's record; ERROR_KEY_DELETED when the key no longer
// exists. The key is walked to from the hive's root when the handle has not found it in the hive's tree as
// it stands. Caller holds the lock.
LONG KeyOf(HKEY handle, REGSAM needed, Key*& key, OpenKey*& open) {
  if (LONG r = Resolve(handle, open)) return r;
  if (needed && (open->access & needed) != needed) return static_cast<LONG>(ERROR_ACCESS_DENIED);
  Hive& hive = LoadedHive(open->hive);
  if (hive.unreadable != 0) return static_cast<LONG>(ERROR_CANTREAD);
  if (open->node == nullptr || open->tree != hive.tree) {
    open->node = Walk(hive.root, open->path);
    open->tree = hive.tree;
  }
  key = open->node;
  return key ? ERROR_SUCCESS : static_cast<LONG>(ERROR_KEY_DELETED);
}

HKEY NewHandle(OpenKey open) {
  Registry& r = Reg();
  const uintptr_t value = r.nextHandle;
  r.nextHandle += 4;
  r.handles.emplace(value, std::move(open));
  return reinterpret_cast<HKEY>(value);
}

REGSAM EffectiveAccess(REGSAM desired) {
  return (desired & MAXIMUM_ALLOWED) ? KEY_ALL_ACCESS : desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
}

// Copies value data under the query rules.
LONG CopyOut(const std::vector<BYTE>& bytes, DWORD valueType, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (data && !dataSize) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  if (type) *type = valueType;
  if (!dataSize) return ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(bytes.size());
  if (!data) {
    *dataSize = size;
    return ERROR_SUCCESS;
  }
  if (*dataSize < size) {
    *dataSize = size;
    return static_cast<LONG>(ERROR_MORE_DATA);
  }
  std::copy(bytes.begin(), bytes.end(), data);
  *dataSize = size;
  return ERROR_SUCCESS;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::vector<BYTE> WideBytesToAnsi(const std::vector<BYTE>& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  const std::string narrow = winplat::WideToAnsi(text);
  return std::vector<BYTE>(narrow.begin(), narrow.end());
}

}  // namespace

namespace winplat::detail {
// The control calls below are made inside a transaction as well (the thread holds the registry then,
// and takes no lock), as RegCloseKey is.
void WriteBackRegistry() {
  std::unique_lock<winplat::RankedMutex> lock;
  if (!InTransaction()) lock = std::unique_lock<winplat::RankedMutex>(Reg().mutex);
  for (int id = 0; id < kHiveCount; ++id) {
    // A transaction's changes are written by its commit, never before: the file of a hive it changed
    // holds the hive as it stood before them.
    if (!(InTransaction() && Reg().dirty[id]) || Reg().hives[id].rollback != nullptr)
      WriteBack(static_cast<HiveId>(id));
  }
}

void ResetRegistry() {
  Registry& r = Reg();
  std::unique_lock<winplat::RankedMutex> lock;
  if (!InTransaction()) lock = std::unique_lock<winplat::RankedMutex>(r.mutex);
  // A transaction's changes are dropped with the rest: its commit finds nothing to write. It goes on
  // holding the registry, and its next call opens the root again.
  for (bool& dirty : r.dirty) dirty = false;
  r.unlockedChange = false;
  for (int id = 0; id < kHiveCount; ++id) MaterializeRollbackPoint(static_cast<HiveId>(id));
  for (auto& hive : r.hives) {
    hive.loaded = false;
    hive.unsaved = false;
    hive.unreadable = 0;
    hive.root = Key{};
    ++hive.tree;
  }
  r.handles.clear();
  // The root may change: its files and lock file are looked up again.
  if (r.processHeld) r.lockFile.Unlock();
  r.processHeld = false;
  r.lockFile.Close();
  r.opened = false;
  r.lockError = 0;
  r.folderFailure = {};
  r.swept = false;
  r.lockRefused = 0;
  r.lockRefusalTold = false;
  r.standing = {};
  r.durable = false;
  r.changes = 0;
  for (auto& file : r.files) file.clear();
}

void ForgetHiveFile(const std::string& path) {
  Registry& r = Reg();
  std::unique_lock<winplat::RankedMutex> lock;
  if (!InTransaction()) lock = std::unique_lock<winplat::RankedMutex>(r.mutex);
  for (int id = 0; id < kHiveCount; ++id) {
    if (r.files[id] == path) r.hives[id].loaded = false;
  }
}
}  // namespace winplat::detail

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  if (!result) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  RegistryLock lock;
  if (LONG r = lock.Status()) return r;
  OpenKey* from = nullptr;
  Key* base = nullptr;
  if (LONG r = KeyOf(key, 0, base, from)) return r;
  std::vector<std::u16string> parts;
  Key* target = base;
  if (subKey) {
    if (LONG r = FindPath(from->hive, *base, subKey, parts, target))
      return r == static_cast<LONG>(ERROR_BAD_PATHNAME) ? static_cast<LONG>(ERROR_FILE_NOT_FOUND) : r;
  }
  if (!target) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  OpenKey open{from->hive, from->path, EffectiveAccess(desired), target, Reg().hives[from->hive].tree};
  for (auto& p : parts) open.path.push_back(std::move(p));
  *result = NewHandle(std::move(open));
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  const std::u16string wide = subKey ? winplat::AnsiToWide(subKey) : std::u16string();
  return RegOpenKeyExW(key, subKey ? wide.c_str() : nullptr, options, desired, result);
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition) {
  if (!result) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  RegistryLock lock(Access::kWrite);
  if (LONG r = lock.Status()) return r;
  OpenKey* from = nullptr;
  Key* base = nullptr;
  if (LONG r = KeyOf(key, 0, base, from)) return r;
  std::vector<std::u16string> parts;
  if (subKey && *subKey == u'\\') return static_cast<LONG>(ERROR_BAD_PATHNAME);
  Key* existing = base;
  if (subKey)
    if (LONG r = FindPath(from->hive, *base, subKey, parts, existing)) return r;
  if (from->path.size() + parts.size() > kMaxKeyDepth) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  OpenKey open{from->hive, from->path, EffectiveAccess(desired)};
  if (!existing) {
    KeepRollbackPoint(open.hive);
    Key* k = base;
    for (const auto& name : parts) k = k->AddSubkey(name);
    if (LONG r = SaveHive(open.hive)) return r;
    open.node = k;
  } else {
    open.node = existing;
  }
  open.tree = Reg().hives[open.hive].tree;
  if (disposition) *disposition = existing ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  for (auto& p : parts) open.path.push_back(std::move(p));
  *result = NewHandle(std::move(open));
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  RegistryLock lock;
  if (LONG r = lock.Status()) return r;
  OpenKey* open = nullptr;
  Key* k = nullptr;
  if (LONG r = KeyOf(key, KEY_QUERY_VALUE, k, open)) return r;
  const Value* v = k->FindValue(valueName ? std::u16string_view(valueName) : std::u16string_view());
  if (!v) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  if (v->Damaged()) return static_cast<LONG>(ERROR_FILE_CORRUPT);
  return CopyOut(v->data, v->type, type, data, dataSize);
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  const std::u16string name = valueName ? winplat::AnsiToWide(valueName) : std::u16string();
  RegistryLock lock;
  if (LONG r = lock.Status()) return r;
  OpenKey* open = nullptr;
  Key* k = nullptr;
  if (LONG r = KeyOf(key, KEY_QUERY_VALUE, k, open)) return r;
  const Value* v = k->FindValue(name);
  if (!v) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  if (v->Damaged()) return static_cast<LONG>(ERROR_FILE_CORRUPT);
  return CopyOut(IsStringType(v->type) ? WideBytesToAnsi(v->data) : v->data, v->type, type, data, dataSize);
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  if (!data && dataSize) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  const std::u16string_view name = valueName ? std::u16string_view(valueName) : std::u16string_view();
  if (name.size() > kMaxValueNameLength) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  RegistryLock lock(Access::kWrite);
  if (LONG r = lock.Status()) return r;
  OpenKey* open = nullptr;
  Key* k = nullptr;
  if (LONG r = KeyOf(key, KEY_SET_VALUE, k, open)) return r;
  Value* v = k->FindValue(name);
  // A value written again as it stands leaves the hive's file alone (each save is synced to the disk).
  if (v != nullptr && !v->Damaged() && v->type == type &&
      std::equal(v->data.begin(), v->data.end(), data, data + dataSize))
    return ERROR_SUCCESS;
  KeepRollbackPoint(open->hive);
  std::vector<BYTE> bytes(data, data + dataSize);
  if (v != nullptr) {
    v->type = type;
    v->data = std::move(bytes);
    v->damaged.clear();
  } else {
    k->values.push_back(Value{std::u16string(name), type, std::move(bytes), {}});
  }
  return SaveHive(open->hive);
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  const std::u16string_view name = valueName ? std::u16string_view(valueName) : std::u16string_view();
  RegistryLock lock(Access::kWrite);
  if (LONG r = lock.Status()) return r;
  OpenKey* open = nullptr;
  Key* k = nullptr;
  if (LONG r = KeyOf(key, KEY_SET_VALUE, k, open)) return r;
  for (auto it = k->values.begin(); it != k->values.end(); ++it) {
    if (winplat::hive::SameFolded(it->name, name)) {
      KeepRollbackPoint(open->hive);
      k->values.erase(it);
      return SaveHive(open->hive);
    }
  }
  return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  if (!subKey || !*subKey) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  RegistryLock lock(Access::kWrite);
  if (LONG r = lock.Status()) return r;
  OpenKey* open = nullptr;
  Key* base = nullptr;
  if (LONG r = KeyOf(key, 0, base, open)) return r;
  std::vector<std::u16string> parts;
  if (LONG r = SplitPath(subKey, parts)) return r == static_cast<LONG>(ERROR_BAD_PATHNAME) ? static_cast<LONG>(ERROR_FILE_NOT_FOUND) : r;
  if (parts.empty()) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  const std::u16string leaf = parts.back();
  parts.pop_back();
  Key* parent = Walk(*base, parts);
  Key* target = parent ? parent->FindSubkey(leaf) : nullptr;
  if (!target) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  if (!target->subkeys.empty()) return static_cast<LONG>(ERROR_ACCESS_DENIED);
  KeepRollbackPoint(open->hive);
  parent->subkeys.erase(Folded(leaf));
  // Handles that found the key (or found nothing since) walk their paths again.
  ++Reg().hives[open->hive].tree;
  return SaveHive(open->hive);
}

namespace {
LONG CopyName(const std::u16string& name, LPWSTR out, LPDWORD length) {
  if (!out || !length) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  if (*length < name.size() + 1) return static_cast<LONG>(ERROR_MORE_DATA);
  name.copy(out, name.size());
  out[name.size()] = 0;
  *length = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}
}  // namespace

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR keyClass,
                   LPDWORD classLength, FILETIME* lastWriteTime) {
  RegistryLock lock;
  if (LONG r = lock.Status()) return r;
  OpenKey* open = nullptr;
  Key* k = nullptr;
  if (LONG r = KeyOf(key, KEY_ENUMERATE_SUB_KEYS, k, open)) return r;
  if (index >= k->subkeys.size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
  auto it = k->subkeys.begin();
  std::advance(it, index);
  if (LONG r = CopyName(it->second->name, name, nameLength)) return r;
  if (keyClass && classLength && *classLength > 0) keyClass[0] = 0;
  if (classLength) *classLength = 0;
  if (lastWriteTime) *lastWriteTime = FILETIME{};
  return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize) {
  RegistryLock lock;
  if (LONG r = lock.Status()) return r;
  OpenKey* open = nullptr;
  Key* k = nullptr;
  if (LONG r = KeyOf(key, KEY_QUERY_VALUE, k, open)) return r;
  if (index >= k->values.size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
  const Value& v = k->values[index];
  if (LONG r = CopyName(v.name, valueName, valueNameLength)) return r;
  if (v.Damaged()) {
    // Its name is listed; its data is not there to read.
    if (data) return static_cast<LONG>(ERROR_FILE_CORRUPT);
    return CopyOut({}, REG_NONE, type, nullptr, dataSize);
  }
  return CopyOut(v.data, v.type, type, data, dataSize);
}

LONG RegCloseKey(HKEY key) {
  HiveId id;
  if (IsRoot(key, id)) return ERROR_SUCCESS;
  std::unique_lock<winplat::RankedMutex> lock;
  if (!InTransaction()) lock = std::unique_lock<winplat::RankedMutex>(Reg().mutex);
  return Reg().handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : static_cast<LONG>(ERROR_INVALID_HANDLE);
}

namespace {
// Drops what a transaction changed: the hives are read again from their files, which hold the hives as
// they were before it (a root kept in memory wrote its hives back before the transaction's first change).
// Caller holds the registry.
void DropTransaction() {
  Registry& r = Reg();
  for (int id = 0; id < kHiveCount; ++id) {
    Hive& hive = r.hives[id];
    if (r.dirty[id]) {
      // A hive kept as it stood before the transaction (a root kept in memory) takes that tree back, as
      // long as its file is the one the hive was read from; otherwise it is read again.
      if (hive.rollback != nullptr && hive.loaded &&
          winplat::detail::StateFileVersion(HiveFile(static_cast<HiveId>(id))) == hive.version) {
        hive.root = std::move(*hive.rollback);
        hive.rollback.reset();
        ++hive.tree;
      } else {
        MaterializeRollbackPoint(static_cast<HiveId>(id));
        hive.loaded = false;
      }
    }
    r.dirty[id] = false;
  }
  r.doomed = false;
}

const pthread_key_t* TransactionKey();

// Lets the registry go at the end of the outermost transaction: the last thing this thread does with it.
void EndTransaction() {
  Registry& r = Reg();
  if (const pthread_key_t* key = TransactionKey()) ::pthread_setspecific(*key, nullptr);
  // What a rollback would have returned to is not needed once the transaction is over.
  for (Hive& hive : r.hives) hive.rollback.reset();
  tTransactionDepth = 0;
  r.unlockedChange = false;
  RegistryLock::Leave();
  r.mutex.unlock();
}
// A root kept in memory holds changes in its hives until they are written back: a hive written back
// before a transaction's first change of it, its file holds what a rollback returns to (a rollback reads
// again only the hives the transaction changed). A transaction that only reads, or a call that finds its
// change made already, writes nothing back, and one begun after no change finds nothing to write. Called
// before each change of a hive; outside a transaction it does nothing. Caller holds the registry.
void KeepRollbackPoint(HiveId id) {
  Registry& r = Reg();
  if (!InTransaction() || !r.rollbackPointDue[id]) return;
  r.rollbackPointDue[id] = false;
  Hive& hive = r.hives[id];
  // The hive's changes not written back yet are kept as a copy of its tree rather than written out as
  // text now (the most of a transaction's cost on a large hive): the file gets them only if it is read
  // or the rollback needs it (MaterializeRollbackPoint); a commit drops the copy.
  if (hive.loaded && hive.unsaved && winplat::detail::StateFileVersion(HiveFile(id)) == hive.version) {
    hive.rollback = CopyOf(hive.root);
    return;
  }
  WriteBack(id);
}
}  // namespace

namespace {
// A thread that ends while it holds the registry in a transaction (it returned from its start routine,
// or was ended, before the transaction's end) would hold the registry, and the processes' lock with it,
// for good: its transaction is rolled back and the registry let go as the thread ends. The key's value
// is set for the outermost transaction's length; POSIX runs its destructor on the ending thread, after
// its frames are gone (and never on the thread that ends the process through exit()).
void RollBackOnThreadEnd(void*) {
  if (!InTransaction()) return;
  OutputDebugStringA("winplat: a thread ended inside a registry transaction; it is rolled back\n");
  tTransactionDepth = 1;
  DropTransaction();
  EndTransaction();
}

const pthread_key_t* TransactionKey() {
  static pthread_key_t key;
  static const bool made = ::pthread_key_create(&key, &RollBackOnThreadEnd) == 0;
  return made ? &key : nullptr;
}
}  // namespace

LONG RegBeginTransaction(DWORD flags) {
  const Access access = (flags & REG_TRANSACTION_READ) != 0 ? Access::kRead : Access::kWrite;
  if (InTransaction()) {
    if (access == Access::kWrite)
      if (LONG status = RegistryLock::Enter(access)) return status;
    ++tTransactionDepth;
    Reg().inner.push_back(Reg().marked);
    return ERROR_SUCCESS;
  }
  Registry& r = Reg();
  std::unique_lock<winplat::RankedMutex> hold(r.mutex);
  if (LONG status = RegistryLock::Enter(access)) return status;
  // One version of every hive for the whole transaction: a hive is read again inside it only where the
  // processes' lock is taken then (a hive not read yet), and another process may have changed both
  // hives in between. Every hive not read yet is read now, under that lock; the lock, once taken, stays
  // until the end, so that a hive it finds changed is read again in the same version. Costs nothing
  // where the hives are read and no other process changed them.
  if (r.durable) {
    for (int pass = 0; pass < 2; ++pass) {
      for (Hive& hive : r.hives)
        if (!hive.loaded) LoadedHive(static_cast<HiveId>(&hive - r.hives));
    }
  }
  for (bool& due : r.rollbackPointDue) due = !r.durable;
  for (bool& dirty : r.dirty) dirty = false;
  r.unlockedChange = false;
  r.doomed = false;
  r.marked = 0;
  r.inner.clear();
  // The transaction holds the mutex on until EndTransaction (or the end of the thread).
  hold.release();
  tTransactionDepth = 1;
  if (const pthread_key_t* key = TransactionKey()) ::pthread_setspecific(*key, &r);
  return ERROR_SUCCESS;
}

LONG RegCommitTransaction() {
  if (!InTransaction()) return static_cast<LONG>(ERROR_INVALID_FUNCTION);
  Registry& r = Reg();
  if (tTransactionDepth > 1) {
    --tTransactionDepth;
    r.inner.pop_back();
    return ERROR_SUCCESS;
  }
  LONG result = ERROR_SUCCESS;
  if (r.doomed) {
    result = static_cast<LONG>(ERROR_CANCELLED);
    DropTransaction();
  } else {
    std::vector<HiveId> changed;
    for (int id = 0; id < kHiveCount; ++id) {
      if (r.dirty[id]) changed.push_back(static_cast<HiveId>(id));
      r.dirty[id] = false;
    }
    // Written outside the transaction's marking, as one change of every changed hive.
    tTransactionDepth = 0;
    if (!changed.empty()) result = SaveHives(changed);
    tTransactionDepth = 1;
  }
  EndTransaction();
  return result;
}

LONG RegRollbackTransaction() {
  if (!InTransaction()) return static_cast<LONG>(ERROR_INVALID_FUNCTION);
  Registry& r = Reg();
  if (tTransactionDepth > 1) {
    --tTransactionDepth;
    // An inner transaction that changed nothing (one begun to read) has nothing to undo.
    if (r.marked != r.inner.back()) r.doomed = true;
    r.inner.pop_back();
    return ERROR_SUCCESS;
  }
  DropTransaction();
  EndTransaction();
  return ERROR_SUCCESS;
}

namespace winplat::control {

std::vector<std::string> TakeNotices() {
  std::lock_guard lock(gNoticesMutex);
  std::vector<std::string> taken;
  taken.swap(gNotices);
  return taken;
}

std::string HiveFile(HKEY root) {
  HiveId id;
  if (!IsRoot(root, id)) return std::string();
  std::unique_lock<winplat::RankedMutex> lock;
  if (!InTransaction()) lock = std::unique_lock<winplat::RankedMutex>(Reg().mutex);
  return ::HiveFile(id);
}

std::string RegistryProblem() {
  RegistryLock lock;
  Registry& r = Reg();
  // The registry's folder that could not be made: what is in its place, or why.
  if (const winplat::detail::FolderFailure& failure = r.folderFailure; failure.error != 0) {
    struct stat st {};
    if (failure.error == ENOTDIR && ::lstat(failure.folder.c_str(), &st) == 0)
      return failure.folder + (S_ISREG(st.st_mode) ? " is a file, not a folder" : " is not a folder");
    return "cannot make the folder " + failure.folder + ": " + std::strerror(failure.error);
  }
  // A state that cannot be written is read; its writes fail with their cause.
  if (RegistryLock::LockMissing())
    return "cannot open the registry's lock file " + r.lockPath + ": " + std::strerror(r.lockError);
  for (HiveId id : {kMachine, kUser}) {
    const Hive& hive = LoadedHive(id);
    if (hive.unreadable != 0)
      return "cannot read the registry file " + ::HiveFile(id) + ": " + std::strerror(hive.unreadable);
  }
  return std::string();
}

std::vector<UnreadKeyLine> UnreadKeyLines(HKEY root) {
  std::vector<UnreadKeyLine> lines;
  HiveId id;
  if (!IsRoot(root, id)) return lines;
  RegistryLock lock;
  const Hive& hive = LoadedHive(id);
  const std::string file = ::HiveFile(id);
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
  for (const auto& unread : hive.root.unread)
    lines.push_back({winplat::hive::UnreadKeyText(unread), unread.kept.empty() ? std::string() : folder + unread.kept,
                     winplat::hive::UnreadKeyValueNames(unread), unread.lines.empty() ? 0 : unread.lines.size() - 1});
  return lines;
}

std::string KeptCopyHolding(HKEY root, const std::u16string& keyPath, const std::u16string& name) {
  HiveId id;
  if (!IsRoot(root, id)) return std::string();
  std::vector<std::u16string> parts;
  if (SplitPath(keyPath, parts) != ERROR_SUCCESS) return std::string();
  std::string file;
  {
    RegistryLock lock;
    file = ::HiveFile(id);
  }
  const std::vector<unsigned> copies = winplat::hive::HiveCopies(file);
  if (copies.empty()) return std::string();
  const std::string copy = winplat::hive::HiveCopyName(file, copies.back());
  std::string text;
  if (!winplat::detail::ReadWholeFile(copy, text)) return std::string();
  Key tree;
  winplat::hive::ParseHive(text, tree);
  Key* key = Walk(tree, parts);
  return key != nullptr && key->FindValue(name) != nullptr ? copy : std::string();
}

bool SetRegistryValue(HKEY root, const std::u16string& keyPath, const std::u16string& name, DWORD type,
                      const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG r = RegSetValueExW(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

bool SetRegistryString(HKEY root, const std::u16string& keyPath, const std::u16string& name,
                       const std::u16string& value) {
  std::vector<BYTE> bytes;
  for (char16_t c : value + u'\0') {
    bytes.push_back(static_cast<BYTE>(c));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  return SetRegistryValue(root, keyPath, name, REG_SZ, bytes);
}

bool SetRegistryDword(HKEY root, const std::u16string& keyPath, const std::u16string& name, DWORD value) {
  return SetRegistryValue(root, keyPath, name, REG_DWORD,
                          {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)});
}

}  // namespace winplat::control
