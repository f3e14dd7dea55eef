#pragma once
// The persistent root object GObject, the counted pointer GCountedPtr, the child iterator interface and
// the class factory.
//
// Writing a persistent class
// --------------------------
//   class GFoo : public GObject {              // or any persistent base
//     DRV_PERSISTENT_CLASS(GFoo, GObject, 1234)   // class id, name "GFoo", NewInstance, Copy, TypeId,
//    public:                                       //   IsKindOf (own id, then the base's), CreateInstance
//     static constexpr uint32_t kVersion = 1;
//     uint32_t StoreSize() const override { return GObject::StoreSize() + 4 + 2 + NarrowStringSize(name_.size()); }
//     void Store(GValueOutStream& s) const override {
//       GObject::Store(s);                         // 1. the base part first
//       s.PutULong(kVersion);                      // 2. the class version, 32-bit unsigned long
//       s.PutShort(value_);                        // 3. the fields, in a fixed order
//       s.PutNarrowString(name_);
//     }
//     void Restore(GValueInStream& s) override {
//       GObject::Restore(s);
//       if (!RestoreVersion(s, kVersion)) return;  // another version: read nothing more, keep defaults
//       s.GetShort(value_);
//       s.GetNarrowString(name_);
//     }
//   };
// - Override only Store(GValueOutStream&) and Restore(GValueInStream&): the file-form overloads pass to
//   them (the file's typed streams frame strings and objects the file's way).
// - StoreSize is exact and counts the file form: 2/4/8 bytes per value, NarrowStringSize/WideStringSize
//   for strings, NestedStoreSize(obj) for a member object; the record store allocates by it.
// - Member objects are held by GCountedPtr and written with WriteObject (or member.Store(s)); read them
//   with the typed ReadObjectAs<T> (objstream.h): an object of the wrong class counts as a failed restore.
//   Never trust a count read from the stream: use s.CheckCount before sizing anything by it, and stop
//   reading when a Get answers false. A failed restore never ends the process: it fails the stream.
// - Register the class in its library's ordered registration list with GFoo::ClassEntry() (see
//   GClassFactory); abstract bases use DRV_ABSTRACT_CLASS and are not registered.
// - Ownership: an object is born with reference count -1 (nobody holds it) and belongs to its creator;
//   GCountedPtr holds shared objects, AddChild makes a composite the owner, and operations documented as
//   answering a new object hand it to the caller.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/attrids.h"
#include "core/classids.h"

class GValueOutStream;
class GValueInStream;
class GValueFile;
class GIterator;
class GCountedPtr;
class MPersistentComposite;

class GObject {
 public:
  static constexpr ClassId kClassId = classid::kObject;

  GObject();
  explicit GObject(const int32_t& id);
  GObject(const GObject& other);
  GObject& operator=(const GObject& other);
  virtual ~GObject();

  // ---- the virtual interface, in slot order -----------------------------------------------------------
  virtual GObject* NewInstance() const;  // new default object of the same class, owned by the caller
  virtual GObject* Copy() const;         // new object made by the copy constructor, owned by the caller
  virtual ClassId TypeId() const;
  virtual uint32_t StoreSize() const;    // exact bytes of the parts in the file form
  virtual int CompareTo(const GObject* other) const;
  virtual uint32_t Hash() const;
  virtual bool EqualsSameType(const GObject* other) const;
  virtual void Restore(GValueInStream& s);
  virtual void Restore(GValueFile& f);
  virtual void Store(GValueOutStream& s) const;
  virtual void Store(GValueFile& f) const;
  virtual bool IsKindOf(ClassId id) const;
  virtual bool Equals(const GObject* other) const;
  virtual bool Differs(const GObject* other) const;
  // Takes ownership of the object: a composite holds it; anything that refuses it releases it (an object
  // that nobody else holds is then deleted).
  virtual void AddChild(GObject* child);
  virtual void PrependChild(GObject* child);
  // The remove operations answer the removed object (or a copy of it, when it is still held elsewhere),
  // owned by the caller, or none.
  virtual GObject* RemoveChild(GObject* child);
  virtual GObject* RemoveById(const int32_t& id);
  virtual GObject* RemoveByClassId(const ClassId& id);
  // The replace operations store a deep copy of the new object; the object handed in stays the caller's.
  virtual int ReplaceById(const int32_t& id, const GObject* replacement);
  virtual int ReplaceByClassId(const ClassId& id, const GObject* replacement);
  virtual int Replace(const GObject* old_child, const GObject* replacement);
  virtual int ReplaceIsA(const ClassId& id, const GObject* replacement);
  virtual void AddChildOnDisk(GObject* child);
  virtual void PrependChildOnDisk(GObject* child);
  virtual GCountedPtr RemoveChildOnDisk(GObject* child);
  virtual GCountedPtr RemoveByIdOnDisk(const int32_t& id);
  virtual GCountedPtr RemoveByClassIdOnDisk(const ClassId& id);
  virtual int ReplaceByIdOnDisk(const int32_t& id, const GObject* replacement);
  virtual int ReplaceByClassIdOnDisk(const ClassId& id, const GObject* replacement);
  virtual void RemoveAll();
  // Searches answer objects borrowed from the tree.
  virtual GObject* FindById(const int32_t& id);
  virtual GObject* FindByClassId(const ClassId& id);
  virtual GObject* FindEqual(const GObject* other);
  virtual GObject* FindIsA(const ClassId& id);
  virtual GObject* CollectByClassId(const ClassId& id, GObject* target);
  virtual GObject* CollectById(const int32_t& id, GObject* target);
  // The select operations answer a new composite owned by the caller, or none.
  virtual MPersistentComposite* SelectById(const int32_t& id);
  virtual MPersistentComposite* SelectByClassId(const ClassId& id);
  virtual GObject* CollectIsA(const ClassId& id, GObject* target);
  virtual MPersistentComposite* SelectIsA(const ClassId& id);
  virtual GCountedPtr FindCountedById(const int32_t& id);
  virtual GCountedPtr FindCountedByClassId(const ClassId& id);
  virtual GCountedPtr FindCountedEqual(const GObject* other);
  // Non-null for every object that holds children (a composite answers itself, typed by its class).
  virtual GObject* AsComposite();
  virtual uint32_t GetSerial() const;
  virtual uint32_t GetCount() const;
  virtual uint32_t GetTotalCount() const;
  virtual std::unique_ptr<GIterator> CreateIterator();
  virtual ClassId GetClassId() const;
  virtual GObject* DeepCopy() const;  // owned by the caller

  // ---- fields and helpers -------------------------------------------------------------------------------
  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  void SetSerial(uint32_t serial) { serial_ = serial; }
  // Draws a new serial from this library's counter.
  void AssignSerial();
  // Sets the serial of this object and of its whole subtree to 0.
  void RecurseChildren();

  // Reference count: -1 when no counted pointer holds the object.
  int32_t RefCount() const { return refs_.load(std::memory_order_acquire); }
  void IncRef() const { refs_.fetch_add(1, std::memory_order_acq_rel); }
  // Answers the count before the decrement.
  int32_t DecRef() const { return refs_.fetch_sub(1, std::memory_order_acq_rel); }

  static constexpr uint32_t kVersion = 1;

 protected:
  // Reads the class version of a part and answers whether the class's fields follow (the version is the
  // expected one and the stream is good).
  static bool RestoreVersion(GValueInStream& s, uint32_t expected);

 private:
  mutable std::atomic<int32_t> refs_{-1};
  int32_t id_ = 0;
  uint32_t serial_ = 0;
};

// Drops one hold on an object; the last holder deletes it.
void ReleaseObject(const GObject* object);

// The intrusive counted pointer through which objects are shared.
class GCountedPtr {
 public:
  GCountedPtr() = default;
  // Holds the object (its count is incremented); an object nobody held before now belongs to the pointer.
  explicit GCountedPtr(GObject* object) : p_(object) {
    if (p_ != nullptr) p_->IncRef();
  }
  GCountedPtr(const GCountedPtr& other) : GCountedPtr(other.p_) {}
  GCountedPtr(GCountedPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  GCountedPtr& operator=(const GCountedPtr& other) {
    Reset(other.p_);
    return *this;
  }
  GCountedPtr& operator=(GCountedPtr&& other) noexcept;
  ~GCountedPtr() { Reset(); }

  void Reset(GObject* object = nullptr);
  // Gives up the hold without ever deleting the object and answers it; when the count is then -1 nobody
  // holds it any more and the caller owns it.
  GObject* Detach();
  GObject* Get() const { return p_; }
  GObject* operator->() const { return p_; }
  GObject& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const GCountedPtr& other) const { return p_ == other.p_; }

  // The held object as T, or none when it is of another class.
  template <typename T>
  T* As() const {
    return p_ != nullptr && p_->IsKindOf(T::kClassId) ? dynamic_cast<T*>(p_) : nullptr;
  }

  bool IsKindOf(ClassId id) const { return id == classid::kCountedPtr || id == classid::kObject; }
  // A deep copy of the held object, owned by the caller, or none.
  GObject* DetachCopy() const;

  // The held object as a nested object of the persisted format, or nil when empty.
  uint32_t StoreSize() const;
  void Store(GValueOutStream& s) const;
  void Store(GValueFile& f) const;
  // Reads a nested object and holds it, releasing the object held before.
  void Restore(GValueInStream& s);
  void Restore(GValueFile& f);

 private:
  GObject* p_ = nullptr;
};

// Iterator over an object's children; the caller deletes it.
class GIterator {
 public:
  virtual ~GIterator() = default;
  virtual GObject* Current() = 0;
  virtual void ReplaceCurrent(GObject* object) = 0;
  virtual bool Next() = 0;
  virtual void Reset() = 0;
  // Implemented by the iterators of record-file composites only.
  virtual GCountedPtr CurrentCounted();
  virtual void RemoveCurrent() {}
  virtual void ReplaceCurrentCounted(const GCountedPtr&) {}
  virtual int HasNext() { return 0; }
};

class GEmptyIterator final : public GIterator {
 public:
  GObject* Current() override { return nullptr; }
  void ReplaceCurrent(GObject*) override {}
  bool Next() override { return false; }
  void Reset() override {}
};

// One registration of a class: creation operation, class id, class name.
struct GClassEntry {
  GObject* (*create)();
  ClassId id;
  const char* name;
};

// The library's class factory. Each library registers its classes from one explicit, ordered
// registration function; the first registration of an id (and of a name) wins.
class GClassFactory {
 public:
  static void Register(GObject* (*create)(), ClassId id, const char* name);
  static void UnregisterById(ClassId id);
  static void UnregisterByName(const char* name);
  // Registers the entries in order; Unregister removes them in reverse order (by id, then by name).
  static void Register(std::span<const GClassEntry> entries);
  static void Unregister(std::span<const GClassEntry> entries);
  // New objects owned by the caller, or none when the class is unknown or cannot be created.
  static GObject* Create(ClassId id);
  static GObject* Create(const char* name);
  // "NoID" for an unknown id; classid::kUnknownName for an unknown name.
  static std::string NameOf(ClassId id);
  static ClassId IdOf(const char* name);
  // Whether a factory exists (it is made by the first registration and goes with the last).
  static bool Exists();
};

// The classes of the core that every library registers, in their order.
std::span<const GClassEntry> CoreClassEntries();

// The object with that id in the tree (the root included) when it is a T, else none: a setting found by
// id but of another class counts as absent.
template <typename T>
T* FindKind(GObject* tree, int32_t id) {
  if (tree == nullptr) return nullptr;
  GObject* found = tree->GetId() == id ? tree : tree->FindById(id);
  return found != nullptr && found->IsKindOf(T::kClassId) ? dynamic_cast<T*>(found) : nullptr;
}

// Declares the persistence boilerplate of a registered class inside its class body.
#define DRV_PERSISTENT_CLASS(Class, Base, Id) DRV_PERSISTENT_CLASS_NAMED(Class, Base, Id, #Class)

// The same, for a class registered under a name other than its own.
#define DRV_PERSISTENT_CLASS_NAMED(Class, Base, Id, Name)                                          \
 public:                                                                                           \
  static constexpr ClassId kClassId = (Id);                                                        \
  static constexpr const char* kClassName = Name;                                                  \
  static GObject* CreateInstance() { return new Class(); }                                         \
  static constexpr GClassEntry ClassEntry() { return GClassEntry{&Class::CreateInstance, kClassId, kClassName}; } \
  GObject* NewInstance() const override { return new Class(); }                                    \
  GObject* Copy() const override { return new Class(*this); }                                      \
  ClassId TypeId() const override { return kClassId; }                                             \
  bool IsKindOf(ClassId id) const override { return id == kClassId || Base::IsKindOf(id); }        \
                                                                                                   \
 private:

// Declares an abstract base: an id that only IsKindOf tests, no registration.
#define DRV_ABSTRACT_CLASS(Class, Base, Id)                                                        \
 public:                                                                                           \
  static constexpr ClassId kClassId = (Id);                                                        \
  bool IsKindOf(ClassId id) const override { return id == kClassId || Base::IsKindOf(id); }        \
                                                                                                   \
 private:
