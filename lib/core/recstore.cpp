/*
 * Keeps objects in record files on disk and lets many handles share one open file. A handle finds
 * or opens the file object for its name through a process-wide registry and forwards its calls
 * there. Storing writes each object to its own block, enters the block's offset in a B-tree under
 * a numeric key and returns a record that joins the tree under the root; finding walks those
 * records and reads the block back. The record tree lives in memory while the file is open: Open
 * loads it and Close writes it out. One recursive lock guards the registry and the stores.
 */
#include "core/recstore.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/objstream.h"
#include "winplat/unicode.h"
#include "winplat/lockrank.h"

namespace {

using Lock = std::lock_guard<winplat::RankedRecursiveMutex>;

// A full index still takes a page end, and a 703 that follows a 702 or a 661.
// Deepest composite nesting that a store takes apart, and record files opened one inside another.
constexpr int kMaxNesting = 256;
// Loading an index can restore handles that open further files, each inside the Open of the one
// before. Eight levels may be open at once and the ninth is marked failed, which also bounds files
// that name each other in a ring.
constexpr int kMaxOpenNesting = 8;

// The counted pointer keeps the file open for as long as the entry is listed, even with no handle
// on it.
struct OpenEntry {
  std::string name;
  GCountedPtr file;
};

// The process-wide state of the record store, released at library end.
struct StoreRegistry {
  winplat::RankedRecursiveMutex lock{winplat::LockId::kRecordStore};
  std::vector<OpenEntry> list;                        // names and their shared open files
  // These pointers hold no reference. The file's constructor adds itself and its destructor takes
  // itself out, so an entry does not outlive its object.
  std::vector<MPersistentCompositeOnDiskImp*> live;  // every open file, listed or not
  // The class last admitted by StoreObject, shared by all files and not kept per file.
  ClassId previousClass = 0;
  int openNesting = 0;

  ~StoreRegistry() {
    std::vector<OpenEntry> released;
    {
      Lock hold(lock);
      released.swap(list);
    }
    // Closing files may detach handles held by their index records: the list is empty by then.
    Lock hold(lock);
    // The clear is explicit because released was declared before hold and would otherwise be
    // destroyed after the lock is dropped. Closing a file also uses the lock and the live list,
    // which still exist at this point.
    released.clear();
  }
};

StoreRegistry& Registry() {
  static StoreRegistry registry;
  return registry;
}

// Record keys become lowercase hex text without leading zeros, so 26 gives "1a". A 32-bit key
// needs at most 8 digits and the closing zero, which fits the buffer.
std::string KeyText(uint32_t key) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", key);
  return text;
}

bool IsRecordFile(const GObject& object) {
  return object.IsKindOf(classid::kPersistentCompositeOnDisk) ||
         object.IsKindOf(classid::kCommandCompositeOnDisk);
}

}  // namespace

// The lock is recursive because locked methods call each other: ReplaceObject calls StoreObject,
// and closing one file can detach handles on another.
winplat::RankedRecursiveMutex& RecordStoreLock() { return Registry().lock; }

// ---- MPersistentCompositeOnDiskImp --------------------------------------------------------------------------

MPersistentCompositeOnDiskImp::MPersistentCompositeOnDiskImp() = default;

// Copies the name but neither opens the file nor enters the live list.
MPersistentCompositeOnDiskImp::MPersistentCompositeOnDiskImp(const MPersistentCompositeOnDiskImp& other)
    : GObject(other), name_(other.name_) {}

MPersistentCompositeOnDiskImp::MPersistentCompositeOnDiskImp(const std::string& name, bool mayCreate)
    : name_(name) {
  Lock hold(RecordStoreLock());
  Open(mayCreate);
  // The file joins the live list only after Open returns, so a handle restored while its index
  // loads cannot find it there.
  Registry().live.push_back(this);
}

MPersistentCompositeOnDiskImp::~MPersistentCompositeOnDiskImp() {
  Lock hold(RecordStoreLock());
  auto& live = Registry().live;
  // The file leaves the live list before it closes, so that no handle attached during the close
  // can pick it up.
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  Close();
}

// The result is false in every case, which lets callers report and return in one statement. The
// flag also keeps Close from saving an index.
bool MPersistentCompositeOnDiskImp::Fail(const std::string& message) {
  file_.Fail(message);
  failed_ = true;
  return false;
}

// Resets all state first, since RemoveAll calls this again on the same object. Failure is reported
// through failed_ and not by a return value.
void MPersistentCompositeOnDiskImp::Open(bool mayCreate) {
  failed_ = false;
  open_ = false;
  root_.ClearRecords();
  nextKey_ = 1;
  auto& nesting = Registry().openNesting;
  if (nesting >= kMaxOpenNesting) {
    // The file stays marked as not open, so a later Close does nothing.
    failed_ = true;
    return;
  }
  ++nesting;
  if (file_.Open(name_, mayCreate)) {
    open_ = true;
    if (file_.Created() || file_.Start() == -1) {
      index_.Create();
      // The owner word of the B-tree keeps the next record key across sessions. A new file starts
      // at 1, because key 0 belongs to the root and never matches a search.
      index_.SetOwnerWord(nextKey_);
      index_.Save();
    } else if (index_.Load(file_.Start())) {
      // A stored counter of 0 is raised to 1 for the same reason: no object may get the root's
      // key.
      nextKey_ = std::max<uint32_t>(index_.OwnerWord(), 1);
      LoadIndex();
    }
  }
  --nesting;
  failed_ = failed_ || file_.Failed();
}

// The index of records comes back from the block that "IndexOfRecords" names; that key and block go.
bool MPersistentCompositeOnDiskImp::LoadIndex() {
  const auto key = GBTree::MakeKey(kIndexKey);
  int32_t offset = 0;
  const auto found = index_.Find(key, offset);
  if (found == GBTree::Result::kAbsent) return true;  // never closed: the index starts empty
  if (found != GBTree::Result::kOk) return false;
  const int32_t capacity = file_.StoredCapacity(offset);
  if (capacity < 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(capacity));
  if (!file_.ReadAt(offset, bytes)) return false;
  GMemorySource source(bytes);
  auto in = MakeFileFormInStream(source);
  if (!ReadObjectInto(*in, root_) || !in->IsGood()) {
    // The half-read tree is dropped, and Fail stops Close from writing the empty root in place of
    // the index. The key and block are removed only after a clean read, so a bad index stays in
    // the file.
    root_.ClearRecords();
    return Fail("[INDEX] Bad index of records: " + in->ErrorText());
  }
  return index_.Remove(key) == GBTree::Result::kOk && file_.Free(offset);
}

bool MPersistentCompositeOnDiskImp::SaveIndex() {
  std::vector<uint8_t> bytes;
  GVectorSink sink(bytes);
  auto out = MakeFileFormOutStream(sink);
  WriteObject(*out, &root_);
  if (!out->IsGood()) return Fail("[WRITEERR] Write error");
  // The block is written before its key enters the tree, so the key never names a block that was
  // not written.
  const int32_t offset = WriteNewBlock(bytes);
  if (offset < 0) return false;
  const auto key = GBTree::MakeKey(kIndexKey);
  auto result = index_.Insert(key, offset);
  if (result == GBTree::Result::kExists) result = index_.Replace(key, offset);
  return result == GBTree::Result::kOk;
}

void MPersistentCompositeOnDiskImp::Close() {
  if (!open_) return;
  // After any failure the file is closed without saving the records. Otherwise the index goes
  // first, because its key must be in the tree before the tree is saved.
  if (!failed_ && !file_.Failed() && SaveIndex()) {
    index_.SetOwnerWord(nextKey_);
    index_.Save();
  }
  file_.Close();
  open_ = false;
}

bool MPersistentCompositeOnDiskImp::HasFailed() const { return failed_ || file_.Failed(); }

uint32_t MPersistentCompositeOnDiskImp::StoreSize() const { return GObject::StoreSize() + 4; }

void MPersistentCompositeOnDiskImp::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
}

void MPersistentCompositeOnDiskImp::Restore(GValueInStream& s) {
  GObject::Restore(s);
  RestoreVersion(s, kVersion);
}

// Records are compared by address and not by content. Two file objects whose records have equal
// fields still differ, while two without records are equal if their base parts are.
bool MPersistentCompositeOnDiskImp::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const MPersistentCompositeOnDiskImp*>(other);
  if (o == nullptr || o->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  if (o->root_.RecordCount() != root_.RecordCount()) return false;
  for (uint32_t i = 0; i < root_.RecordCount(); ++i) {
    if (o->root_.RecordAt(i) != root_.RecordAt(i)) return false;
  }
  return true;
}

// Allocates a block for the bytes and writes it whole (its spare bytes zero), so that the file always
// reaches its end.
int32_t MPersistentCompositeOnDiskImp::WriteNewBlock(std::vector<uint8_t>& bytes) {
  const int32_t offset = file_.Allocate(static_cast<uint32_t>(bytes.size()));
  if (offset < 0) return -1;
  const int32_t capacity = file_.DataCapacity(offset);
  if (capacity < static_cast<int32_t>(bytes.size())) return -1;
  // The caller's vector grows to the block's capacity: 10 bytes in a block of 16 get 6 zero bytes
  // behind them.
  bytes.resize(static_cast<size_t>(capacity), 0);
  return file_.WriteAt(offset, bytes) ? offset : -1;
}

int32_t MPersistentCompositeOnDiskImp::WriteBlock(const GObject& object, uint32_t key) {
  std::vector<uint8_t> bytes;
  GVectorSink sink(bytes);
  auto out = MakeFileFormOutStream(sink);
  // The object is written to memory first, so a failing Store takes no space in the file.
  WriteObject(*out, &object);
  if (!out->IsGood()) {
    Fail("[WRITEERR] Write error");
    return -1;
  }
  const int32_t offset = WriteNewBlock(bytes);
  if (offset < 0) {
    failed_ = true;
    return -1;
  }
  // The caller has already moved nextKey_ past this key, so the word names the next free one:
  // after key 5 is handed out alone, it is 6.
  index_.SetOwnerWord(nextKey_);
  const auto result = index_.Insert(GBTree::MakeKey(KeyText(key)), offset);
  if (result != GBTree::Result::kOk) {
    // A key already in use (a damaged counter) refuses this store; nothing stays allocated.
    if (result == GBTree::Result::kError || !file_.Free(offset)) failed_ = true;
    return -1;
  }
  return offset;
}

GCountedPtr MPersistentCompositeOnDiskImp::ReadBlock(int32_t offset) {
  // Never more bytes than the file holds, whatever the block's length word says.
  const int32_t capacity = file_.StoredCapacity(offset);
  if (capacity < 0) {
    failed_ = true;
    return GCountedPtr();
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(capacity));
  if (!file_.ReadAt(offset, bytes)) {
    failed_ = true;
    return GCountedPtr();
  }
  GMemorySource source(bytes);
  auto in = MakeFileFormInStream(source);
  GCountedPtr object = ReadObject(*in);
  // Bytes that were read but do not form an object give an empty result without marking the file
  // failed, so other records stay usable. Only a block that cannot be read marks it.
  if (!in->IsGood()) return GCountedPtr();
  return object;
}

GCountedPtr MPersistentCompositeOnDiskImp::StoreObject(const GObject& object, bool force) {
  Lock hold(RecordStoreLock());
  if (HasFailed()) return GCountedPtr();
  const ClassId id = object.TypeId();
  auto& previous = Registry().previousClass;
  // The limit counts top-level records only, and a forced store skips it. As the test is "greater
  // than", a root with exactly kMaxRecords still takes one more ordinary object.
  if (!force && root_.RecordCount() > kMaxRecords && id != classid::kPageEnd &&
      !(id == classid::kTrailingCommand &&
        (previous == classid::kLeadingCommand || previous == classid::kOtherLeadingCommand)))
    return GCountedPtr();
  // A refused object does not get this far. If a full index turns away a leading command, its
  // class is not remembered here, and that alone will not admit the trailing command after it.
  previous = id;
  return StoreNested(object, 0);
}

// Stores an object and everything below it, and returns its record without adding it to the root;
// the caller does that. Keys are taken before children are visited, so a composite may get 5 and
// its two leaves 6 and 7. Keys used by a failed store are not handed out again.
GCountedPtr MPersistentCompositeOnDiskImp::StoreNested(const GObject& object, int depth) {
  if (depth > kMaxNesting) return GCountedPtr();
  auto& self = const_cast<GObject&>(object);
  // Record files are tested before composites, because a handle answers AsComposite with itself
  // and would otherwise be taken apart into the contents of its file.
  if (IsRecordFile(object)) {
    // A file holding a handle on itself would keep itself open.
    auto* handle = dynamic_cast<MPersistentCompositeOnDisk*>(self.AsComposite());
    if (handle != nullptr && handle->GetName() == name_) return GCountedPtr();
    const uint32_t key = nextKey_++;
    GCountedPtr record(new GRecordProxy(object, key));
    if (WriteBlock(object, key) < 0) return GCountedPtr();
    return record;
  }
  if (GObject* composite = self.AsComposite()) {
    const uint32_t key = nextKey_++;
    auto* parent = new GRecordComposite(object, key);
    GCountedPtr record(parent);
    std::unique_ptr<GIterator> it = composite->CreateIterator();
    while (it->Next()) {
      GObject* child = it->Current();
      if (child == nullptr) continue;
      GCountedPtr stored = StoreNested(*child, depth + 1);
      if (!stored) {
        // Nothing of a composite that could not be stored whole stays in the file.
        for (uint32_t i = 0; i < parent->RecordCount(); ++i) Retrieve(*parent->RecordAt(i), true, 0);
        return GCountedPtr();
      }
      parent->AppendRecord(stored);
    }
    // The composite's own block holds a new instance of its class with only the id and serial set.
    // The children have blocks of their own, and Retrieve adds them back in record order. The
    // shell is written last, when all children are stored.
    GCountedPtr shell(object.NewInstance());
    shell->SetId(object.GetId());
    shell->SetSerial(object.GetSerial());
    if (WriteBlock(*shell, key) < 0) {
      for (uint32_t i = 0; i < parent->RecordCount(); ++i) Retrieve(*parent->RecordAt(i), true, 0);
      return GCountedPtr();
    }
    return record;
  }
  const uint32_t key = nextKey_++;
  GCountedPtr record(new GRecord(object, key));
  if (WriteBlock(object, key) < 0) return GCountedPtr();
  return record;
}

// Rebuilds an object from its block and adds the children named by the record. With remove set,
// key and block go once the object has been read, so an unreadable object stays stored and the
// caller keeps its record. A child that cannot be read is left out of the result.
GCountedPtr MPersistentCompositeOnDiskImp::Retrieve(const GRecord& record, bool remove, int depth) {
  if (HasFailed() || depth > kMaxNesting) return GCountedPtr();
  const auto key = GBTree::MakeKey(KeyText(record.Key()));
  int32_t offset = 0;
  if (index_.Find(key, offset) != GBTree::Result::kOk) return GCountedPtr();
  GCountedPtr object = ReadBlock(offset);
  if (!object) return GCountedPtr();
  if (remove && (index_.Remove(key) != GBTree::Result::kOk || !file_.Free(offset))) {
    failed_ = true;
    return GCountedPtr();
  }
  if (const auto* composite = dynamic_cast<const GRecordComposite*>(&record)) {
    for (uint32_t i = 0; i < composite->RecordCount(); ++i) {
      GCountedPtr child = Retrieve(*composite->RecordAt(i), remove, depth + 1);
      if (child) object->AddChild(child.Detach());
    }
  }
  return object;
}

GCountedPtr MPersistentCompositeOnDiskImp::RetrieveObject(const GRecord& record) {
  Lock hold(RecordStoreLock());
  return Retrieve(record, false, 0);
}

// Only the block and key go here. The caller must take the record out of the tree when the result
// is not empty, as TakeOutMatch and RemoveCurrent do.
GCountedPtr MPersistentCompositeOnDiskImp::RemoveObject(const GRecord& record) {
  Lock hold(RecordStoreLock());
  return Retrieve(record, true, 0);
}

GCountedPtr MPersistentCompositeOnDiskImp::ReplaceObject(const GRecord& record, const GObject& replacement) {
  Lock hold(RecordStoreLock());
  if (HasFailed()) return GCountedPtr();
  int32_t offset = 0;
  if (index_.Find(GBTree::MakeKey(KeyText(record.Key())), offset) != GBTree::Result::kOk) return GCountedPtr();
  // The new object is stored before the old one goes, so a failed store loses nothing.
  GCountedPtr fresh = StoreObject(replacement, true);
  if (!fresh) return GCountedPtr();
  Retrieve(record, true, 0);
  return fresh;
}

// The object is written to the file and its record kept in memory until Close saves the index. A
// refused or failed store adds no record and gives the caller no sign.
void MPersistentCompositeOnDiskImp::AddChildOnDisk(GObject* child) {
  if (child == nullptr) return;
  Lock hold(RecordStoreLock());
  if (GCountedPtr record = StoreObject(*child, false)) root_.AppendRecord(record);
}

// Records stay in order of arrival, so this adds at the end too.
void MPersistentCompositeOnDiskImp::PrependChildOnDisk(GObject* child) { AddChildOnDisk(child); }

GCountedPtr MPersistentCompositeOnDiskImp::FindMatch(const GRecordMatch& match) {
  Lock hold(RecordStoreLock());
  return root_.ReadBackMatch(*this, match);
}

GCountedPtr MPersistentCompositeOnDiskImp::TakeOutMatch(const GRecordMatch& match) {
  Lock hold(RecordStoreLock());
  return root_.TakeOutMatch(*this, match);
}

int MPersistentCompositeOnDiskImp::ReplaceMatchTop(const GRecordMatch& match, const GObject* replacement) {
  // The null test belongs here because the record tree dereferences the replacement without one.
  if (replacement == nullptr) return 0;
  Lock hold(RecordStoreLock());
  return root_.ReplaceMatch(*this, match, replacement);
}

GCountedPtr MPersistentCompositeOnDiskImp::RemoveChildOnDisk(GObject* child) {
  if (child == nullptr) return GCountedPtr();
  // The match goes by serial and not by address, so another object with the same serial finds the
  // stored one too.
  return TakeOutMatch({GRecordMatch::By::kSerial, child->GetSerial(), child});
}

GCountedPtr MPersistentCompositeOnDiskImp::RemoveByIdOnDisk(const int32_t& id) {
  return TakeOutMatch({GRecordMatch::By::kId, static_cast<uint32_t>(id)});
}

GCountedPtr MPersistentCompositeOnDiskImp::RemoveByClassIdOnDisk(const ClassId& id) {
  return TakeOutMatch({GRecordMatch::By::kClassId, id});
}

int MPersistentCompositeOnDiskImp::ReplaceByIdOnDisk(const int32_t& id, const GObject* replacement) {
  return ReplaceMatchTop({GRecordMatch::By::kId, static_cast<uint32_t>(id)}, replacement);
}

int MPersistentCompositeOnDiskImp::ReplaceByClassIdOnDisk(const ClassId& id, const GObject* replacement) {
  return ReplaceMatchTop({GRecordMatch::By::kClassId, id}, replacement);
}

int MPersistentCompositeOnDiskImp::ReplaceOnDisk(const GObject* old_child, const GObject* replacement) {
  if (old_child == nullptr) return 0;
  return ReplaceMatchTop({GRecordMatch::By::kSerial, old_child->GetSerial(), old_child}, replacement);
}

GCountedPtr MPersistentCompositeOnDiskImp::FindCountedById(const int32_t& id) {
  return FindMatch({GRecordMatch::By::kId, static_cast<uint32_t>(id)});
}

GCountedPtr MPersistentCompositeOnDiskImp::FindCountedByClassId(const ClassId& id) {
  return FindMatch({GRecordMatch::By::kClassId, id});
}

GCountedPtr MPersistentCompositeOnDiskImp::FindCountedEqual(const GObject* other) {
  if (other == nullptr) return GCountedPtr();
  return FindMatch({GRecordMatch::By::kSerial, other->GetSerial(), other});
}

// Empties the store by deleting the file and opening a new one in the same object, so handles that
// share it stay valid. It closes file_ directly, as Close would first save an index that is about
// to vanish. Open then clears the records, the failure flag and the key counter.
void MPersistentCompositeOnDiskImp::RemoveAll() {
  Lock hold(RecordStoreLock());
  if (open_) {
    if (!HasFailed()) index_.Clear();
    file_.Close();
    open_ = false;
  }
  if (!name_.empty()) ::unlink(name_.c_str());
  Open(true);
}

// Counts objects that are not composites, at any depth: a composite of three lines and one line
// beside it give 4.
uint32_t MPersistentCompositeOnDiskImp::GetCount() const {
  Lock hold(RecordStoreLock());
  return root_.ObjectCount();
}

uint32_t MPersistentCompositeOnDiskImp::GetTotalCount() const { return GetCount(); }

std::unique_ptr<GIterator> MPersistentCompositeOnDiskImp::CreateIterator() {
  return std::make_unique<GRecordIterator>(*this);
}

// ---- MPersistentCompositeOnDisk -----------------------------------------------------------------------------

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk() = default;

// A null name becomes an empty one, and Attach then leaves the handle without a file.
MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(const char16_t* name, int deleteFile, const int32_t& id)
    : MPersistentCompositeOnDisk(winplat::Utf16ToUtf8(name != nullptr ? name : u""), deleteFile, id) {}

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(const std::string& name, int deleteFile,
                                                       const int32_t& id)
    : GObject(id), name_(name), delete_(deleteFile) {
  Attach(name_);
}

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(const MPersistentCompositeOnDisk& other)
    : GObject(other), delete_(other.delete_), mayCreate_(other.mayCreate_), mayDelete_(other.mayDelete_) {
  Lock hold(RecordStoreLock());
  name_ = other.name_;
  state_ = other.state_;
  imp_ = other.imp_;
  lastFailed_ = other.lastFailed_;
  // A source that is attached but has no file is treated as detached, so the Attach below tries
  // again instead of returning at once.
  if (state_ == kAttached && !imp_) state_ = kDetached;
  Attach(name_);
}

MPersistentCompositeOnDisk::~MPersistentCompositeOnDisk() {
  // The handle lets go of the file before the name is unlinked, so a close caused by this handle
  // comes first. Only a delete_ of exactly 1 deletes, and a restored handle needs mayDelete_ as
  // well.
  Detach();
  if (delete_ == 1 && mayDelete_ && !name_.empty()) ::unlink(name_.c_str());
}

MPersistentCompositeOnDiskImp* MPersistentCompositeOnDisk::Imp() const {
  return static_cast<MPersistentCompositeOnDiskImp*>(imp_.Get());
}

void MPersistentCompositeOnDisk::Attach(const std::string& name) { AttachTo(name, mayCreate_); }

// Handles of one name share one open file: the listed one, else one still open for another handle.
void MPersistentCompositeOnDisk::AttachTo(const std::string& name, bool mayCreate) {
  Lock hold(RecordStoreLock());
  // A name with a zero character inside is refused, because c_str() would end at it and name a
  // different file. Names are compared as plain text, so two spellings of one path get two file
  // objects.
  if (state_ == kAttached || name.empty() || name.find('\0') != std::string::npos) return;
  state_ = kAttached;
  auto& registry = Registry();
  for (const auto& entry : registry.list) {
    if (entry.name == name) {
      imp_ = entry.file;
      return;
    }
  }
  GCountedPtr file;
  // An open file can be missing from the list, since Detach drops the entry while other handles
  // still use it. With handles A and B on one file, A detaches and the entry goes; when A attaches
  // again it finds B's file here and lists it anew.
  for (MPersistentCompositeOnDiskImp* open : registry.live) {
    if (open->GetName() == name && open->RefCount() >= 0) {
      file = GCountedPtr(open);
      break;
    }
  }
  // Opening comes after both loops because loading the index can attach other handles, which
  // changes the list and the live vector. A file that fails to open is still attached, and
  // HasFailed reports it.
  if (!file) file = GCountedPtr(new MPersistentCompositeOnDiskImp(name, mayCreate));
  registry.list.push_back(OpenEntry{name, file});
  imp_ = file;
}

void MPersistentCompositeOnDisk::Detach() {
  Lock hold(RecordStoreLock());
  if (state_ == kDetached) return;
  state_ = kDetached;
  // The state is kept so that HasFailed can still answer once the file is gone.
  if (Imp() != nullptr) lastFailed_ = Imp()->HasFailed();
  // Entries are released once the list is consistent again: closing a file may detach other handles.
  std::vector<OpenEntry> released;
  auto& list = Registry().list;
  for (auto it = list.begin(); it != list.end();) {
    if (it->name == name_) {
      released.push_back(std::move(*it));
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  // Locals are destroyed in reverse order: this reference first, then the released entries, and
  // the lock last. A file that closes here therefore closes under the lock.
  GCountedPtr mine = std::move(imp_);
  imp_ = GCountedPtr();
}

// Attaches a detached handle again under its kept name, so calls after Detach work. The result is
// null when the name cannot be attached, for instance when it is empty, and callers must test for
// it.
MPersistentCompositeOnDiskImp* MPersistentCompositeOnDisk::GetImp() {
  Lock hold(RecordStoreLock());
  if (state_ != kAttached) Attach(name_);
  return Imp();
}

bool MPersistentCompositeOnDisk::HasFailed() {
  Lock hold(RecordStoreLock());
  if (state_ == kAttached && Imp() != nullptr) lastFailed_ = Imp()->HasFailed();
  return lastFailed_;
}

uint32_t MPersistentCompositeOnDisk::StoreSize() const {
  return GObject::StoreSize() + 4 + 4 + NarrowStringSize(name_.size()) + 4;
}

void MPersistentCompositeOnDisk::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  s.PutInt(state_);
  s.PutNarrowString(name_);
  s.PutInt(delete_);
}

void MPersistentCompositeOnDisk::Restore(GValueInStream& s) {
  // Detaching comes first because it finds the list entries by name_, which is overwritten below.
  Detach();
  GObject::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  int32_t state = 0;
  int32_t deleteFile = 0;
  std::string name;
  // All three values are read before one is used, so a short stream leaves the name and the delete
  // flag unchanged. The stored state is read only to get past it; AttachTo sets the real one.
  if (!s.GetInt(state) || !s.GetNarrowString(name) || !s.GetInt(deleteFile)) return;
  name_ = name;
  delete_ = deleteFile;
  // The name came from outside: only an existing record file is attached, and only then deleted.
  mayCreate_ = false;
  mayDelete_ = false;
  AttachTo(name_, false);
  // Deleting is allowed only if the file opened without failure. mayCreate_ stays false, so a
  // later attach through GetImp will not create the file either.
  mayDelete_ = Imp() != nullptr && !Imp()->HasFailed();
}

bool MPersistentCompositeOnDisk::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const MPersistentCompositeOnDisk*>(other);
  return o != nullptr && o->TypeId() == TypeId() && o->name_ == name_ && o->state_ == state_ &&
         o->imp_ == imp_ && o->delete_ == delete_;
}

GObject* MPersistentCompositeOnDisk::DeepCopy() const { return Copy(); }

// This and the forwarding methods below go through GetImp, so they reattach a detached handle
// first. Without a file they do nothing and return an empty pointer or 0.
void MPersistentCompositeOnDisk::AddChildOnDisk(GObject* child) {
  if (auto* file = GetImp()) file->AddChildOnDisk(child);
}
void MPersistentCompositeOnDisk::PrependChildOnDisk(GObject* child) {
  if (auto* file = GetImp()) file->PrependChildOnDisk(child);
}
GCountedPtr MPersistentCompositeOnDisk::RemoveChildOnDisk(GObject* child) {
  auto* file = GetImp();
  return file != nullptr ? file->RemoveChildOnDisk(child) : GCountedPtr();
}
GCountedPtr MPersistentCompositeOnDisk::RemoveByIdOnDisk(const int32_t& id) {
  auto* file = GetImp();
  return file != nullptr ? file->RemoveByIdOnDisk(id) : GCountedPtr();
}
GCountedPtr MPersistentCompositeOnDisk::RemoveByClassIdOnDisk(const ClassId& id) {
  auto* file = GetImp();
  return file != nullptr ? file->RemoveByClassIdOnDisk(id) : GCountedPtr();
}
int MPersistentCompositeOnDisk::ReplaceByIdOnDisk(const int32_t& id, const GObject* replacement) {
  auto* file = GetImp();
  return file != nullptr ? file->ReplaceByIdOnDisk(id, replacement) : 0;
}
int MPersistentCompositeOnDisk::ReplaceByClassIdOnDisk(const ClassId& id, const GObject* replacement) {
  auto* file = GetImp();
  return file != nullptr ? file->ReplaceByClassIdOnDisk(id, replacement) : 0;
}
int MPersistentCompositeOnDisk::ReplaceOnDisk(const GObject* old_child, const GObject* replacement) {
  auto* file = GetImp();
  return file != nullptr ? file->ReplaceOnDisk(old_child, replacement) : 0;
}
void MPersistentCompositeOnDisk::RemoveAll() {
  if (auto* file = GetImp()) file->RemoveAll();
}
GCountedPtr MPersistentCompositeOnDisk::FindCountedById(const int32_t& id) {
  auto* file = GetImp();
  return file != nullptr ? file->FindCountedById(id) : GCountedPtr();
}
GCountedPtr MPersistentCompositeOnDisk::FindCountedByClassId(const ClassId& id) {
  auto* file = GetImp();
  return file != nullptr ? file->FindCountedByClassId(id) : GCountedPtr();
}
GCountedPtr MPersistentCompositeOnDisk::FindCountedEqual(const GObject* other) {
  auto* file = GetImp();
  return file != nullptr ? file->FindCountedEqual(other) : GCountedPtr();
}
uint32_t MPersistentCompositeOnDisk::GetCount() const {
  // Counting may have to attach the handle, which changes it, so the const is cast away.
  auto* file = const_cast<MPersistentCompositeOnDisk*>(this)->GetImp();
  return file != nullptr ? file->GetCount() : 0;
}
uint32_t MPersistentCompositeOnDisk::GetTotalCount() const {
  auto* file = const_cast<MPersistentCompositeOnDisk*>(this)->GetImp();
  return file != nullptr ? file->GetTotalCount() : 0;
}
std::unique_ptr<GIterator> MPersistentCompositeOnDisk::CreateIterator() {
  auto* file = GetImp();
  // Callers can loop without a null test even when there is no file.
  if (file == nullptr) return std::make_unique<GEmptyIterator>();
  return file->CreateIterator();
}

// ---- GRecordIterator ----------------------------------------------------------------------------------------

GRecordIterator::GRecordIterator(MPersistentCompositeOnDiskImp& file) : file_(&file) {}

GRecordIterator::~GRecordIterator() {
  // The open file may close here: releases of open files happen under the record-store lock.
  Lock hold(RecordStoreLock());
  // Left to the member's own destructor, the release would come after the lock has been dropped.
  file_.Reset();
}

MPersistentCompositeOnDiskImp& GRecordIterator::File() const {
  return *static_cast<MPersistentCompositeOnDiskImp*>(file_.Get());
}

GRecord* GRecordIterator::CurrentRecord() const {
  auto& root = File().Root();
  // An index of -1 means there is no current record, before the first step or after the end. The
  // signed 64-bit type holds both -1 and every 32-bit count.
  if (index_ < 0 || index_ >= static_cast<int64_t>(root.RecordCount())) return nullptr;
  return root.RecordAt(static_cast<uint32_t>(index_));
}

bool GRecordIterator::Next() {
  Lock hold(RecordStoreLock());
  ++index_;
  // The count is read anew at each step, so records added or removed during the loop are seen. At
  // the end the index returns to -1, and another Next starts again from the first record.
  if (index_ < static_cast<int64_t>(File().Root().RecordCount())) return true;
  index_ = -1;
  return false;
}

// Each call reads a new object from the file. Changes to it do not reach the store unless it is
// passed to ReplaceCurrent.
GCountedPtr GRecordIterator::CurrentCounted() {
  Lock hold(RecordStoreLock());
  GRecord* record = CurrentRecord();
  return record != nullptr ? File().RetrieveObject(*record) : GCountedPtr();
}

void GRecordIterator::RemoveCurrent() {
  Lock hold(RecordStoreLock());
  GRecord* record = CurrentRecord();
  if (record == nullptr) return;
  GCountedPtr keep(record);
  if (File().RemoveObject(*record)) {
    File().Root().RemoveRecordAt(static_cast<uint32_t>(index_));
    // The index steps back so that Next lands on the record that followed: removing at 2 leaves 1,
    // and Next gives 2, where the former record 3 now stands.
    --index_;
  }
}

void GRecordIterator::ReplaceCurrent(GObject* object) {
  GCountedPtr hold(object);
  ReplaceCurrentCounted(hold);
}

void GRecordIterator::ReplaceCurrentCounted(const GCountedPtr& object) {
  if (!object) return;
  Lock hold(RecordStoreLock());
  GRecord* record = CurrentRecord();
  if (record == nullptr) return;
  GCountedPtr keep(record);
  if (GCountedPtr fresh = File().ReplaceObject(*record, *object)) {
    // The new record takes the same index, so the iterator now stands on the replacement and Next
    // goes on behind it.
    File().Root().SetRecordAt(static_cast<uint32_t>(index_), fresh);
  }
}

// ---- registration -------------------------------------------------------------------------------------------

namespace {
// With constinit the table is set up at compile time, so code that runs during static
// initialization can read it already.
constinit const GClassEntry kRecordStoreClasses[] = {
    MPersistentCompositeOnDisk::ClassEntry(), MPersistentCompositeOnDiskImp::ClassEntry(),
    GRecord::ClassEntry(),                    GRecordProxy::ClassEntry(),
    GRecordComposite::ClassEntry(),
};
}  // namespace

std::span<const GClassEntry> RecordStoreClassEntries() { return kRecordStoreClasses; }
