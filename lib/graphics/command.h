#pragma once
// The command base: everything a job sends down the chain of nodes is a command, a persistent object that
// carries an optional state and is played onto a node by double dispatch (PlayOn calls exactly one hook
// of the node with the command and answers the hook's result).
#include <cstdint>

#include "core/hooks.h"
#include "core/object.h"
#include "core/state.h"

class GCommand : public GObject {
  DRV_ABSTRACT_CLASS(GCommand, GObject, classid::kCommand)

 public:
  explicit GCommand(const int32_t& id = 0) : GObject(id) {}
  // Holds the state (counted), which may be none.
  GCommand(GObject* state, const int32_t& id) : GObject(id), state_(state) {}
  // A fresh identity (object id 0, new serial), the state shared and the changed flag clear.
  GCommand(const GCommand& other) : GObject(), state_(other.state_) {}
  // Shares the other command's state.
  GCommand& operator=(const GCommand& other);
  ~GCommand() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Equal object parts, and the same state object or equal states.
  bool Equals(const GObject* other) const override;

  virtual int IsCommand() const { return 1; }
  // Releases the held state and holds the new one.
  virtual void SetState(GObject* state);
  // Shares the state of the reference.
  virtual void SetStateRef(const GCountedPtr& state);
  // Gives the state up and answers it; when this command was its only holder the caller owns it.
  virtual GObject* DetachState();
  virtual GCountedPtr GetStateRef() const { return state_; }
  // Copies whatever the command borrows of its creator's memory, so that it can outlive the call that
  // made it. Nothing to do in the base.
  virtual void MakeSelfContained() {}
  virtual int16_t PlayOn(MPeripheralHooks& node) = 0;

  // The state without a reference taken.
  GObject* GetState() const { return state_.Get(); }
  // The state as a state bag (a graphic bundle is one), or none.
  GState* GetStateBag() const { return state_.As<GState>(); }
  int32_t GetChanged() const { return changed_; }
  void SetChanged(int32_t changed) { changed_ = changed; }

 private:
  GCountedPtr state_;
  int32_t changed_ = 0;
};
