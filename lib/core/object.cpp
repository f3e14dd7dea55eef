/*
 * Gives every object its identity, its stored form and default tree behaviour, and creates objects
 * by class id or name. A plain object acts as a tree of one: finds and selections test the object
 * itself, while removals and replacements do nothing. Composites are recognised by a non-null
 * AsComposite and walked through their iterator. Counted pointers share objects through the
 * reference count and delete at zero. The class factory sits behind one lock and exists only while
 * it holds entries.
 */
#include "core/object.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/compos.h"
#include "core/objstream.h"
#include "core/partread.h"
#include "core/vstream.h"
#include "winplat/lockrank.h"

namespace {

// This library's serial counter: 0 at load, and 0 is never drawn.
std::atomic<uint32_t> g_serial{0};

// Takes the current value and leaves the next one behind: from 0 it takes 1 and stores 2. After
// 0xFFFFFFFF is taken the counter wraps to 0, and the next draw takes 1 again. Relaxed order is
// enough because no other data is published through the counter.
uint32_t DrawSerial() {
  uint32_t v = g_serial.load(std::memory_order_relaxed);
  for (;;) {
    const uint32_t take = v == 0 ? 1 : v;
    // A failed exchange reloads v with the current counter, so take is worked out afresh on each
    // round.
    if (g_serial.compare_exchange_weak(v, take + 1, std::memory_order_relaxed)) return take;
  }
}

}  // namespace

// ---- GObject --------------------------------------------------------------------------------------------

GObject::GObject() : serial_(DrawSerial()) {}
GObject::GObject(const int32_t& id) : id_(id), serial_(DrawSerial()) {}
// A copy keeps the id and even the serial of its source, so a serial alone does not tell the two
// apart; AssignSerial draws a new one. The reference count is not taken over.
GObject::GObject(const GObject& other) : id_(other.id_), serial_(other.serial_) {}

GObject& GObject::operator=(const GObject& other) {
  if (this != &other) {
    id_ = other.id_;
    serial_ = other.serial_;
  }
  return *this;
}

GObject::~GObject() = default;

GObject* GObject::NewInstance() const { return new GObject(); }
GObject* GObject::Copy() const { return new GObject(*this); }
ClassId GObject::TypeId() const { return classid::kCollectable; }
// Three words of 4 bytes, as Store writes them: version, id and serial.
uint32_t GObject::StoreSize() const { return 12; }

// std::less gives a total order even for unrelated pointers, which a plain < does not promise. The
// order follows addresses, so it can differ from run to run.
int GObject::CompareTo(const GObject* other) const {
  if (this == other) return 0;
  return std::less<const GObject*>()(this, other) ? -1 : 1;
}

// Hashes the address, not the id, so two objects that Equals accepts can hash differently. The
// shift brings higher bits into the low ones, which alignment leaves 0: address 0x1000 gives
// 0x1200.
uint32_t GObject::Hash() const {
  const auto a = reinterpret_cast<uintptr_t>(this);
  return static_cast<uint32_t>(a ^ (a >> 3));
}

// Adds the type test because the base Equals compares ids alone.
bool GObject::EqualsSameType(const GObject* other) const {
  return other != nullptr && TypeId() == other->TypeId() && Equals(other);
}

void GObject::Restore(GValueInStream& s) {
  uint32_t version;
  if (!s.GetULong(version) || version != 1) return;
  uint32_t id;
  uint32_t serial;
  // Both words are read before either is assigned, so a short stream changes nothing.
  if (!s.GetULong(id) || !s.GetULong(serial)) return;
  id_ = static_cast<int32_t>(id);
  // A stored 0, as RecurseChildren leaves it, means no serial: the object keeps the one it drew
  // when it was constructed.
  if (serial != 0) serial_ = serial;
}

void GObject::Restore(GValueFile& f) { Restore(f.In()); }

void GObject::Store(GValueOutStream& s) const {
  s.PutULong(1);
  s.PutULong(static_cast<uint32_t>(id_));
  s.PutULong(serial_);
}

void GObject::Store(GValueFile& f) const { Store(f.Out()); }

bool GObject::IsKindOf(ClassId id) const { return id == classid::kObject; }
bool GObject::Equals(const GObject* other) const { return other != nullptr && id_ == other->id_; }
bool GObject::Differs(const GObject* other) const { return !Equals(other); }

// A plain object holds no children, but it still takes charge of the one passed in: the temporary
// counted pointer lets it go, and a child that nobody else references is deleted.
void GObject::AddChild(GObject* child) { GCountedPtr release(child); }
void GObject::PrependChild(GObject* child) { GCountedPtr release(child); }
GObject* GObject::RemoveChild(GObject*) { return nullptr; }
GObject* GObject::RemoveById(const int32_t&) { return nullptr; }
GObject* GObject::RemoveByClassId(const ClassId&) { return nullptr; }
// An answer of 0 means nothing was replaced, and the object offered as replacement is left
// untouched with the caller.
int GObject::ReplaceById(const int32_t&, const GObject*) { return 0; }
int GObject::ReplaceByClassId(const ClassId&, const GObject*) { return 0; }
int GObject::Replace(const GObject*, const GObject*) { return 0; }
int GObject::ReplaceIsA(const ClassId&, const GObject*) { return 0; }
// Unlike AddChild, this does not touch the child, which stays with the caller.
void GObject::AddChildOnDisk(GObject*) {}
void GObject::PrependChildOnDisk(GObject*) {}
GCountedPtr GObject::RemoveChildOnDisk(GObject*) { return GCountedPtr(); }
GCountedPtr GObject::RemoveByIdOnDisk(const int32_t&) { return GCountedPtr(); }
GCountedPtr GObject::RemoveByClassIdOnDisk(const ClassId&) { return GCountedPtr(); }
int GObject::ReplaceByIdOnDisk(const int32_t&, const GObject*) { return 0; }
int GObject::ReplaceByClassIdOnDisk(const ClassId&, const GObject*) { return 0; }
void GObject::RemoveAll() {}

// The plain finds add no reference, so the result is good only while somebody else keeps the
// object alive; the counted finds below hold one.
GObject* GObject::FindById(const int32_t& id) { return id_ == id ? this : nullptr; }
GObject* GObject::FindByClassId(const ClassId& id) { return TypeId() == id ? this : nullptr; }
GObject* GObject::FindEqual(const GObject* other) { return Equals(other) ? this : nullptr; }
GObject* GObject::FindIsA(const ClassId& id) { return IsKindOf(id) ? this : nullptr; }

// Answers the target whether or not this object matched, so a caller cannot tell a match from the
// result.
GObject* GObject::CollectByClassId(const ClassId& id, GObject* target) {
  if (target != nullptr && TypeId() == id) target->AddChild(this);
  return target;
}

GObject* GObject::CollectById(const int32_t& id, GObject* target) {
  if (target != nullptr && id_ == id) target->AddChild(this);
  return target;
}

GObject* GObject::CollectIsA(const ClassId& id, GObject* target) {
  if (target != nullptr && IsKindOf(id)) target->AddChild(this);
  return target;
}

namespace {
// No match gives null rather than an empty composite. A match gives a newly allocated composite
// that the caller has to dispose of.
MPersistentComposite* SelectSelf(GObject* self, bool match) {
  if (!match) return nullptr;
  auto* c = new MPersistentComposite();
  c->AddChild(self);
  return c;
}
}  // namespace

MPersistentComposite* GObject::SelectById(const int32_t& id) { return SelectSelf(this, id_ == id); }
MPersistentComposite* GObject::SelectByClassId(const ClassId& id) { return SelectSelf(this, TypeId() == id); }
MPersistentComposite* GObject::SelectIsA(const ClassId& id) { return SelectSelf(this, IsKindOf(id)); }

GCountedPtr GObject::FindCountedById(const int32_t& id) { return id_ == id ? GCountedPtr(this) : GCountedPtr(); }
GCountedPtr GObject::FindCountedByClassId(const ClassId& id) {
  return TypeId() == id ? GCountedPtr(this) : GCountedPtr();
}
GCountedPtr GObject::FindCountedEqual(const GObject* other) {
  return Equals(other) ? GCountedPtr(this) : GCountedPtr();
}

// Null marks a leaf. DeepCopy and RecurseChildren rely on it, so a class with children must
// override this together with CreateIterator.
GObject* GObject::AsComposite() { return nullptr; }
uint32_t GObject::GetSerial() const { return serial_; }
uint32_t GObject::GetCount() const { return 1; }
uint32_t GObject::GetTotalCount() const { return 1; }
// An empty iterator instead of null lets callers loop without a test.
std::unique_ptr<GIterator> GObject::CreateIterator() { return std::make_unique<GEmptyIterator>(); }
ClassId GObject::GetClassId() const { return TypeId(); }

// A leaf is duplicated by Copy. A composite is rebuilt from a new instance, to which only the id
// and deep copies of the children are carried over here, so other state of a composite class needs
// its own override.
GObject* GObject::DeepCopy() const {
  // The cast is needed because AsComposite and CreateIterator are not const; the source is only
  // read.
  auto* self = const_cast<GObject*>(this);
  if (self->AsComposite() == nullptr) return Copy();
  GObject* copy = NewInstance();
  copy->SetId(id_);
  auto it = self->CreateIterator();
  while (it->Next()) {
    if (GObject* child = it->Current()) copy->AddChild(child->DeepCopy());
  }
  return copy;
}

void GObject::AssignSerial() { serial_ = DrawSerial(); }

// Sets the serial to 0 in this object and everything below it. DrawSerial never gives 0, so it
// stands for unassigned until AssignSerial or a Restore supplies another.
void GObject::RecurseChildren() {
  serial_ = 0;
  if (AsComposite() == nullptr) return;
  auto it = CreateIterator();
  while (it->Next()) {
    if (GObject* child = it->Current()) child->RecurseChildren();
  }
}

namespace {
// Counted per thread and never reset, so a caller compares the count before and after its own
// restore, undisturbed by other threads.
thread_local unsigned long t_unreadParts = 0;
}  // namespace

void partread::NoteUnreadPart() { ++t_unreadParts; }
unsigned long partread::UnreadParts() { return t_unreadParts; }

// False means the caller must stop reading this part. Only a version that was read and differs
// counts as an unread part; a failed read does not.
bool GObject::RestoreVersion(GValueInStream& s, uint32_t expected) {
  uint32_t version;
  if (!s.GetULong(version)) return false;
  if (version != expected) partread::NoteUnreadPart();
  return version == expected;
}

void ReleaseObject(const GObject* object) {
  if (object != nullptr && object->DecRef() == 0) delete object;
}

// ---- GCountedPtr ----------------------------------------------------------------------------------------

GCountedPtr& GCountedPtr::operator=(GCountedPtr&& other) noexcept {
  // Without this test, a move onto itself would clear the pointer and release the object it should
  // keep.
  if (this != &other) {
    GObject* old = p_;
    p_ = other.p_;
    other.p_ = nullptr;
    // Released last, when this pointer already has its new value, because deleting the old object
    // can run code that looks at it again.
    ReleaseObject(old);
  }
  return *this;
}

void GCountedPtr::Reset(GObject* object) {
  if (object == p_) return;
  // The new object gets its reference before the old one is released, since the old one may hold
  // the only other reference to it, as a parent does to its child.
  if (object != nullptr) object->IncRef();
  GObject* old = p_;
  p_ = object;
  ReleaseObject(old);
}

// Drops the reference without deleting at 0, so the object can leave with no references at all.
// The caller must take it over or it leaks.
GObject* GCountedPtr::Detach() {
  GObject* p = p_;
  p_ = nullptr;
  if (p != nullptr) p->DecRef();
  return p;
}

// The caller gets an independent deep copy, and this pointer keeps its own reference.
GObject* GCountedPtr::DetachCopy() const { return p_ != nullptr ? p_->DeepCopy() : nullptr; }

uint32_t GCountedPtr::StoreSize() const { return NestedStoreSize(p_); }
void GCountedPtr::Store(GValueOutStream& s) const { WriteObject(s, p_); }
void GCountedPtr::Store(GValueFile& f) const { WriteObject(f, p_); }
// The move assignment releases the object held before.
void GCountedPtr::Restore(GValueInStream& s) { *this = ReadObject(s); }
void GCountedPtr::Restore(GValueFile& f) { *this = ReadObject(f); }

GCountedPtr GIterator::CurrentCounted() { return GCountedPtr(); }

// ---- class factory --------------------------------------------------------------------------------------

namespace {

// Two separate indexes, since a class can be unregistered by id and by name independently.
struct Factory {
  std::unordered_map<ClassId, GClassEntry> by_id;
  std::unordered_map<std::string, GClassEntry> by_name;
};

// Guards the factory's creation, use and deletion.
winplat::RankedMutex g_factory_lock{winplat::LockId::kClassFactory};
Factory* g_factory = nullptr;

// The caller must hold g_factory_lock. Both maps have to be empty, as an entry may remain in one
// after it has left the other.
void DropWhenEmpty() {
  if (g_factory != nullptr && g_factory->by_id.empty() && g_factory->by_name.empty()) {
    delete g_factory;
    g_factory = nullptr;
  }
}

}  // namespace

void GClassFactory::Register(GObject* (*create)(), ClassId id, const char* name) {
  std::lock_guard<winplat::RankedMutex> hold(g_factory_lock);
  if (g_factory == nullptr) g_factory = new Factory();
  const GClassEntry entry{create, id, name};
  // try_emplace keeps the first registration, so a later one with the same id or name is ignored.
  // The entry stores the name as a bare pointer, which must stay valid while registered because
  // NameOf reads it.
  g_factory->by_id.try_emplace(id, entry);
  if (name != nullptr) g_factory->by_name.try_emplace(name, entry);
}

void GClassFactory::UnregisterById(ClassId id) {
  std::lock_guard<winplat::RankedMutex> hold(g_factory_lock);
  if (g_factory == nullptr) return;
  g_factory->by_id.erase(id);
  DropWhenEmpty();
}

void GClassFactory::UnregisterByName(const char* name) {
  std::lock_guard<winplat::RankedMutex> hold(g_factory_lock);
  if (g_factory == nullptr || name == nullptr) return;
  g_factory->by_name.erase(name);
  DropWhenEmpty();
}

void GClassFactory::Register(std::span<const GClassEntry> entries) {
  for (const GClassEntry& e : entries) Register(e.create, e.id, e.name);
}

// Undoes Register in reverse order. The lock is taken anew for each step, so other threads may see
// the set partly removed.
void GClassFactory::Unregister(std::span<const GClassEntry> entries) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    UnregisterById(it->id);
    UnregisterByName(it->name);
  }
}

GObject* GClassFactory::Create(ClassId id) {
  GObject* (*create)() = nullptr;
  {
    std::lock_guard<winplat::RankedMutex> hold(g_factory_lock);
    if (g_factory == nullptr) return nullptr;
    auto it = g_factory->by_id.find(id);
    if (it == g_factory->by_id.end()) return nullptr;
    create = it->second.create;
  }
  // Called after the lock is let go, so that a constructor may use the factory itself without
  // locking it twice.
  return create != nullptr ? create() : nullptr;
}

GObject* GClassFactory::Create(const char* name) {
  if (name == nullptr) return nullptr;
  GObject* (*create)() = nullptr;
  {
    std::lock_guard<winplat::RankedMutex> hold(g_factory_lock);
    if (g_factory == nullptr) return nullptr;
    auto it = g_factory->by_name.find(name);
    if (it == g_factory->by_name.end()) return nullptr;
    create = it->second.create;
  }
  return create != nullptr ? create() : nullptr;
}

// Returns a copy made under the lock. An unknown id and an entry without a name both give "NoID".
std::string GClassFactory::NameOf(ClassId id) {
  std::lock_guard<winplat::RankedMutex> hold(g_factory_lock);
  if (g_factory != nullptr) {
    auto it = g_factory->by_id.find(id);
    if (it != g_factory->by_id.end() && it->second.name != nullptr) return it->second.name;
  }
  return "NoID";
}

// A null name, an unknown name and a missing factory all give kUnknownName.
ClassId GClassFactory::IdOf(const char* name) {
  std::lock_guard<winplat::RankedMutex> hold(g_factory_lock);
  if (g_factory != nullptr && name != nullptr) {
    auto it = g_factory->by_name.find(name);
    if (it != g_factory->by_name.end()) return it->second.id;
  }
  return classid::kUnknownName;
}

bool GClassFactory::Exists() {
  std::lock_guard<winplat::RankedMutex> hold(g_factory_lock);
  return g_factory != nullptr;
}
