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
  MPersistentComposite* AsComposite() override { return this; }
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
  // Removal and replacement of the first match, depth first.
  template <typename Match>
  GObject* RemoveFirst(const Match& match);
  template <typename Match, typename Recurse>
  int ReplaceFirst(const Match& match, const Recurse& recurse, const GObject* replacement);
  template <typename Match>
  GObject* FindFirstMatch(const Match& match);

  GOrderedPtrVector children_;
};

// The selection itself when collecting put anything in it; else it is deleted and none is answered.
MPersistentComposite* KeepIfAny(MPersistentComposite* selection);

// Iterator over a composite's children.
class GCompositeIterator final : public GIterator {
 public:
  explicit GCompositeIterator(MPersistentComposite& owner) : owner_(owner) {}
  GObject* Current() override;
  void ReplaceCurrent(GObject* object) override;
  bool Next() override;
  void Reset() override { index_ = -1; }

 private:
  MPersistentComposite& owner_;
  int64_t index_ = -1;
};
