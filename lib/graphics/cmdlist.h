#pragma once
// Commands that steer the chain rather than draw: the command list, which a node expands and submits
// element by element; the error command, which replaces a command whose play failed; the no-command,
// which replaces a command a node consumed; and the null command, a placeholder that carries its state
// through every node and draws nothing. Error and no-commands stop a command at the next composite.
#include <cstdint>
#include <memory>

#include "core/compos.h"
#include "graphics/command.h"

class GCommandComposite : public GCommand {
  DRV_PERSISTENT_CLASS(GCommandComposite, GCommand, classid::kCommandComposite)

 public:
  explicit GCommandComposite(const int32_t& id = 0) : GCommand(id) {}
  GCommandComposite(GObject* state, const int32_t& id) : GCommand(state, id) {}
  // A command copy whose list shares the source's elements.
  GCommandComposite(const GCommandComposite& other) : GCommand(other), list_(other.list_) {}

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  // Clears the changed flag.
  void Restore(GValueInStream& s) override;
  // Same class, equal command parts and equal lists.
  bool Equals(const GObject* other) const override;
  // A copy whose elements are deep copies; the state is shared as by the copy.
  GObject* DeepCopy() const override;

  // Commands only (anything else is deleted at once); an element taken sets the changed flag, as does
  // every removal or replacement that removed or replaced something.
  void AddChild(GObject* child) override;
  void PrependChild(GObject* child) override;
  GObject* RemoveChild(GObject* child) override { return Changed(list_.RemoveChild(child)); }
  GObject* RemoveById(const int32_t& id) override { return Changed(list_.RemoveById(id)); }
  GObject* RemoveByClassId(const ClassId& id) override { return Changed(list_.RemoveByClassId(id)); }
  int ReplaceById(const int32_t& id, const GObject* r) override { return Changed(list_.ReplaceById(id, r)); }
  int ReplaceByClassId(const ClassId& id, const GObject* r) override {
    return Changed(list_.ReplaceByClassId(id, r));
  }
  int Replace(const GObject* old_child, const GObject* r) override { return Changed(list_.Replace(old_child, r)); }
  int ReplaceIsA(const ClassId& id, const GObject* r) override { return Changed(list_.ReplaceIsA(id, r)); }
  void RemoveAll() override;
  GObject* FindById(const int32_t& id) override { return Self(list_.FindById(id)); }
  GObject* FindByClassId(const ClassId& id) override { return Self(list_.FindByClassId(id)); }
  GObject* FindEqual(const GObject* other) override { return Self(list_.FindEqual(other)); }
  GObject* FindIsA(const ClassId& id) override { return Self(list_.FindIsA(id)); }
  GObject* CollectByClassId(const ClassId& id, GObject* t) override { return list_.CollectByClassId(id, t); }
  GObject* CollectById(const int32_t& id, GObject* t) override { return list_.CollectById(id, t); }
  GObject* CollectIsA(const ClassId& id, GObject* t) override { return list_.CollectIsA(id, t); }
  MPersistentComposite* SelectById(const int32_t& id) override { return list_.SelectById(id); }
  MPersistentComposite* SelectByClassId(const ClassId& id) override { return list_.SelectByClassId(id); }
  MPersistentComposite* SelectIsA(const ClassId& id) override { return list_.SelectIsA(id); }
  MPersistentComposite* AsComposite() override { return &list_; }
  uint32_t GetCount() const override { return list_.GetCount(); }
  uint32_t GetTotalCount() const override { return list_.GetTotalCount(); }
  std::unique_ptr<GIterator> CreateIterator() override { return list_.CreateIterator(); }

  // Makes every element self-contained.
  void MakeSelfContained() override;
  // A node expands the list itself: nothing is called.
  int16_t PlayOn(MPeripheralHooks&) override { return 0; }

  MPersistentComposite& Elements() { return list_; }
  const MPersistentComposite& Elements() const { return list_; }

 private:
  template <typename T>
  T Changed(T result) {
    if (result) SetChanged(1);
    return result;
  }
  GObject* Self(GObject* found) { return found == &list_ ? this : found; }

  MPersistentComposite list_;
};

class GErrorCommand : public GCommand {
  DRV_PERSISTENT_CLASS(GErrorCommand, GCommand, classid::kErrorCommand)

 public:
  GErrorCommand() = default;
  // Holds the failed command counted.
  GErrorCommand(uint16_t code, GCommand* failed, const int32_t& id);
  GErrorCommand(const GErrorCommand& other) = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, equal command parts, equal codes and the same failed command object.
  bool Equals(const GObject* other) const override;
  int16_t PlayOn(MPeripheralHooks& node) override { return node.OnError(this); }

  uint16_t GetCode() const { return code_; }
  void SetCode(uint16_t code) { code_ = code; }
  uint16_t ExchangeCode(uint16_t code) {
    const uint16_t old = code_;
    code_ = code;
    return old;
  }
  GCommand* GetFailedCommand() const { return static_cast<GCommand*>(failed_.Get()); }
  void SetFailedCommand(GCommand* failed) { failed_.Reset(failed); }
  // Gives the failed command up; when this was its only holder the caller owns it.
  GCommand* DetachFailedCommand() { return static_cast<GCommand*>(failed_.Detach()); }

 private:
  uint16_t code_ = 0;
  GCountedPtr failed_;
};

class GNoCommand : public GCommand {
  DRV_PERSISTENT_CLASS(GNoCommand, GCommand, classid::kNoCommand)

 public:
  explicit GNoCommand(const int32_t& id = 0) : GCommand(id) {}
  GNoCommand(const GNoCommand& other) = default;

  uint32_t StoreSize() const override { return GCommand::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  // It never carries a state: the offered object is deleted, the offered reference released.
  void SetState(GObject* state) override;
  void SetStateRef(const GCountedPtr&) override {}
  int16_t PlayOn(MPeripheralHooks&) override { return 0; }
};

class GNullCommand : public GCommand {
  DRV_PERSISTENT_CLASS(GNullCommand, GCommand, classid::kNullCommand)

 public:
  explicit GNullCommand(const int32_t& id = 0) : GCommand(id) {}
  GNullCommand(GObject* state, const int32_t& id) : GCommand(state, id) {}
  GNullCommand(const GNullCommand& other) = default;

  uint32_t StoreSize() const override { return GCommand::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t PlayOn(MPeripheralHooks&) override { return 0; }
};
