#pragma once
// The persistent composite, which owns an ordered list of children, and its ordered pointer vector.
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "core/object.h"

// The index error of the vector ("[INDEX] Index (%u) out of range [0->%u]").
class GIndexError : public std::out_of_range {
 public:
  GIndexError(uint32_t index, uint32_t count);
};

// An ordered vector of counted pointers that grows in steps of 64.
class GOrderedPtrVector {
 public:
  static constexpr uint32_t kGrowth = 64;
  // The most children a vector holds (beyond, its block size would overflow).
  static constexpr uint32_t kMaxCount = 536870847;

  explicit GOrderedPtrVector(uint32_t capacity = 10);
  GOrderedPtrVector(const GOrderedPtrVector& other);
  GOrderedPtrVector& operator=(const GOrderedPtrVector& other);
  ~GOrderedPtrVector();

  // First index whose slot holds that very object, or -1.
  int32_t IndexOf(const GObject* object) const;
  // Holds the object in the next slot (growing first when full). False when the vector is at its limit.
  bool Append(GObject* object);
  bool Insert(uint32_t index, GObject* object);
  uint32_t Occurrences(const GObject* object) const;
  int Remove(const GObject* object);
  uint32_t RemoveAllOf(const GObject* object);
  void Resize(uint32_t capacity);
  // Answers the removed object; the slots above move down.
  GCountedPtr RemoveAt(uint32_t index);
  void Replace(uint32_t index, GObject* object);
  // Releases every slot; the capacity becomes `capacity`.
  void Clear(uint32_t capacity);
  void CheckIndex(uint32_t index) const;

  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }
  GObject* At(uint32_t index) const { return slots_[index].Get(); }
  GCountedPtr* Slot(uint32_t index) { return &slots_[index]; }

 private:
  uint32_t capacity_;
  std::unique_ptr<GCountedPtr[]> slots_;
  uint32_t count_ = 0;
};

// The ordered children of a composite and the walks over them that both composite families share: the
// persistent composite and the attribute composite. Each family says which children it keeps when
// restoring and how a walk goes below a child; the walks themselves are written once, here.
class GChildList : public GOrderedPtrVector {
 public:
  using GOrderedPtrVector::GOrderedPtrVector;

  // The stored size of the children (count and each nested object), after the class version.
  uint32_t StoreSize() const;
  // Writes the count and each child.
  void Store(GValueOutStream& s) const;
  // Reads the count and each child, keeping those the family takes; the rest are released.
  void Restore(GValueInStream& s, bool (*keep)(const GObject* child));
  // Same count and, slot by slot, children that do not differ (two empty slots are the same).
  bool SameAs(const GChildList& other) const;

  // Removes the direct child at the index: answers it when nobody else holds it, else a copy of it.
  GObject* TakeAt(uint32_t index);
  // Depth first: each child is tested, then the walk goes below it through `below`.
  template <typename Match, typename Below>
  GObject* TakeFirst(const Match& match, const Below& below);
  // Replaces the first match with a deep copy of the replacement; 1 when one was replaced.
  template <typename Match, typename Below>
  int ReplaceFirst(const Match& match, const Below& below, const GObject* replacement);
  template <typename Match, typename Below>
  GObject* FindFirst(const Match& match, const Below& below);
  // Lets each child collect into the target.
  template <typename Collect>
  GObject* CollectInto(const Collect& collect, GObject* target);

  // One for the owner and the total of each child.
  uint32_t TotalCount() const;
  void ForEach(void (*fn)(GCountedPtr*, void*), void* user);
  GObject* FindIf(int (*pred)(GCountedPtr*, void*), void* user);
};

class MPersistentComposite : public GObject {
  DRV_PERSISTENT_CLASS(MPersistentComposite, GObject, classid::kPersistentComposite)

 public:
  MPersistentComposite();
  explicit MPersistentComposite(const int32_t& id);
  MPersistentComposite(const MPersistentComposite& other);
  MPersistentComposite& operator=(const MPersistentComposite& other);
  ~MPersistentComposite() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  void AddChild(GObject* child) override;
  void PrependChild(GObject* child) override;
  GObject* RemoveChild(GObject* child) override;
  GObject* RemoveById(const int32_t& id) override;
  GObject* RemoveByClassId(const ClassId& id) override;
  int ReplaceById(const int32_t& id, const GObject* replacement) override;
  int ReplaceByClassId(const ClassId& id, const GObject* replacement) override;
  int Replace(const GObject* old_child, const GObject* replacement) override;
  int ReplaceIsA(const ClassId& id, const GObject* replacement) override;
  void RemoveAll() override;
  GObject* FindById(const int32_t& id) override;
  GObject* FindByClassId(const ClassId& id) override;
  GObject* FindEqual(const GObject* other) override;
  GObject* FindIsA(const ClassId& id) override;
  GObject* CollectByClassId(const ClassId& id, GObject* target) override;
  GObject* CollectById(const int32_t& id, GObject* target) override;
  MPersistentComposite* SelectById(const int32_t& id) override;
  MPersistentComposite* SelectByClassId(const ClassId& id) override;
  GObject* CollectIsA(const ClassId& id, GObject* target) override;
  MPersistentComposite* SelectIsA(const ClassId& id) override;
  // Always the composite itself: its finds take an object without one for no composite.
  MPersistentComposite* AsComposite() final { return this; }
  uint32_t GetCount() const override { return children_.Count(); }
  uint32_t GetTotalCount() const override;
  std::unique_ptr<GIterator> CreateIterator() override;

  // Calls the function with each child's counted pointer and the user value, in order.
  virtual void ForEach(void (*fn)(GCountedPtr*, void*), void* user);
  // The first child for which the predicate answers non-zero, or none.
  virtual GObject* FindFirst(int (*pred)(GCountedPtr*, void*), void* user);

  // The children, for iteration by index.
  GObject* ChildAt(uint32_t index) const { return children_.At(index); }
  const GOrderedPtrVector& Children() const { return children_; }
  GOrderedPtrVector& Children() { return children_; }

 private:
  // The first child, depth first, that the match takes.
  template <typename Match>
  GObject* FindFirstMatch(const Match& match);

  GChildList children_;
};

// The selection itself when collecting put anything in it; else it is deleted and none is answered.
template <typename Composite>
Composite* KeepIfAny(Composite* selection) {
  if (selection->GetCount() != 0) return selection;
  delete selection;
  return nullptr;
}

// A new composite of the given kind with what `collect` gathers into it from a tree, or none.
template <typename Composite, typename Collect>
Composite* SelectInto(const Collect& collect) {
  auto* c = new Composite();
  collect(c);
  return KeepIfAny(c);
}

// Iteration over a child list by index, shared by the iterators of both composite families.
class GChildIterator : public GIterator {
 public:
  explicit GChildIterator(GOrderedPtrVector& children) : children_(children) {}
  GObject* Current() override;
  bool Next() override;
  void Reset() override { index_ = -1; }

 protected:
  // Puts the object in the current slot, or appends it to an empty list; an index error otherwise.
  void Place(GObject* object);

 private:
  GOrderedPtrVector& children_;
  int64_t index_ = -1;
};

// Iterator over a composite's children.
class GCompositeIterator final : public GChildIterator {
 public:
  explicit GCompositeIterator(MPersistentComposite& owner) : GChildIterator(owner.Children()) {}
  // An object that cannot be placed is released.
  void ReplaceCurrent(GObject* object) override;
};

// ---- GChildList walks ---------------------------------------------------------------------------------

template <typename Match, typename Below>
GObject* GChildList::TakeFirst(const Match& match, const Below& below) {
  for (uint32_t i = 0; i < Count(); ++i) {
    GObject* c = At(i);
    if (match(c)) return TakeAt(i);
    if (GObject* r = below(c)) return r;
  }
  return nullptr;
}

template <typename Match, typename Below>
int GChildList::ReplaceFirst(const Match& match, const Below& below, const GObject* replacement) {
  if (replacement == nullptr) return 0;
  for (uint32_t i = 0; i < Count(); ++i) {
    GObject* c = At(i);
    if (match(c)) {
      Replace(i, replacement->DeepCopy());
      return 1;
    }
    if (below(c) != 0) return 1;
  }
  return 0;
}

template <typename Match, typename Below>
GObject* GChildList::FindFirst(const Match& match, const Below& below) {
  for (uint32_t i = 0; i < Count(); ++i) {
    GObject* c = At(i);
    if (match(c)) return c;
    if (GObject* r = below(c)) return r;
  }
  return nullptr;
}

template <typename Collect>
GObject* GChildList::CollectInto(const Collect& collect, GObject* target) {
  for (uint32_t i = 0; i < Count(); ++i) collect(At(i), target);
  return target;
}
