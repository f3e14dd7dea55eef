#pragma once
// The attribute base (a persistent object found by its attribute id, with a changed flag, that a chain
// node can visit) and the attribute composite, the inner node of settings trees.
#include <cstdint>
#include <memory>

#include "core/compos.h"
#include "core/hooks.h"
#include "core/object.h"

class GAttribute : public GObject {
  DRV_ABSTRACT_CLASS(GAttribute, GObject, classid::kAttribute)

 public:
  GAttribute() = default;
  explicit GAttribute(const int32_t& id) : GObject(id) {}
  GAttribute(const GAttribute& other) = default;
  // Root assignment (attribute id and serial) and the changed flag.
  GAttribute& operator=(const GAttribute& other);

  uint32_t StoreSize() const override { return GObject::StoreSize() + 8; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  std::unique_ptr<GIterator> CreateIterator() override;

  // Takes over the other's attribute id, serial and changed flag when it differs; values are not copied.
  virtual void AssignFrom(GAttribute* other);
  // Calls the one visit hook of this class (or none) and answers its result, 0 for success.
  virtual int16_t Accept(MPeripheralHooks& visitor) = 0;

  int32_t GetChanged() const { return changed_; }
  bool IsChanged() const { return changed_ != 0; }
  void SetChanged(int32_t changed) { changed_ = changed; }

 private:
  int32_t changed_ = 1;
};

// Drops an object handed over to a holder that refuses it: deleted unless a counted pointer holds it.
void DropObject(GObject* object);
// Takes every child with the id out of the tree and drops it.
void RemoveAllById(GObject* tree, int32_t id);

class GAttributeComposite : public GAttribute {
  DRV_PERSISTENT_CLASS(GAttributeComposite, GAttribute, classid::kAttributeComposite)

 public:
  GAttributeComposite();
  explicit GAttributeComposite(const int32_t& id);
  // Same attribute id, serial and changed flag; shares the source's children in a block just large
  // enough for them.
  GAttributeComposite(const GAttributeComposite& other);
  GAttributeComposite& operator=(const GAttributeComposite&) = delete;
  ~GAttributeComposite() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  // Takes attributes only; any other object is dropped.
  void AddChild(GObject* child) override;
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
  GObject* CollectIsA(const ClassId& id, GObject* target) override;
  GAttributeComposite* AsComposite() final { return this; }
  uint32_t GetCount() const override { return children_.Count(); }
  uint32_t GetTotalCount() const override;
  // Walks the child list by index; searches walk the list so themselves (MPersistentComposite's finds).
  std::unique_ptr<GIterator> CreateIterator() final;
  GObject* DeepCopy() const override;

  void AssignFrom(GAttribute* other) override;
  int16_t Accept(MPeripheralHooks& visitor) override;

  virtual void MarkAllChanged();
  virtual void ClearAllChanged();
  virtual void ForEachChild(void (*fn)(GCountedPtr*, void*), void* user);
  virtual GObject* FindIf(int (*pred)(GCountedPtr*, void*), void* user);

  // Through the root interface, whose selections are plain composites: a new composite owned by the
  // caller that shares the matching leaves (composites are never collected), or none.
  MPersistentComposite* SelectById(const int32_t& id) override;
  MPersistentComposite* SelectByClassId(const ClassId& id) override;
  MPersistentComposite* SelectIsA(const ClassId& id) override;
  // The selections answer a new attribute composite (attribute id 0) owned by the caller that shares the
  // matching leaves, or none when nothing matches.
  GAttributeComposite* SelectAttributesById(const int32_t& id);
  GAttributeComposite* SelectAttributesByClassId(const ClassId& id);
  GAttributeComposite* SelectAttributesIsA(const ClassId& id);

  GObject* ChildAt(uint32_t index) const { return children_.At(index); }
  const GOrderedPtrVector& Children() const { return children_; }
  GOrderedPtrVector& Children() { return children_; }

 protected:
  // Removes the direct child at the index: answers it when nobody else holds it, else a copy of it.
  GObject* RemoveAt(uint32_t index);

 private:
  GChildList children_;
};

// Iterator over an attribute composite's direct children, with the behaviour of the composite iterator.
class GAttributeIterator final : public GChildIterator {
 public:
  explicit GAttributeIterator(GAttributeComposite& owner) : GChildIterator(owner.Children()) {}
  void ReplaceCurrent(GObject* object) override { Place(object); }
};
