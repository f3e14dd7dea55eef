/*
 * Copies, stores, restores and compares what commands have in common: the object part and one
 * counted state. Store and Restore mirror each other: object part, version 1, then the state as a
 * nested object.
 */
#include "graphics/command.h"

#include "core/objstream.h"
#include "core/vstream.h"

GCommand& GCommand::operator=(const GCommand& other) {
  if (this != &other) state_ = other.state_;
  return *this;
}

GCommand::~GCommand() = default;

uint32_t GCommand::StoreSize() const { return GObject::StoreSize() + 4 + NestedStoreSize(state_.Get()); }

void GCommand::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  WriteObject(s, state_.Get());
}

void GCommand::Restore(GValueInStream& s) {
  GObject::Restore(s);
  changed_ = 0;
  if (!RestoreVersion(s, 1)) return;
  // Reached only when RestoreVersion accepts the version; otherwise the state held before stays,
  // though the changed flag is already clear.
  state_ = ReadObjectAs<GState>(s);
}

bool GCommand::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const GCommand*>(other);
  if (o == nullptr || !GObject::Equals(other)) return false;
  if (state_.Get() == o->state_.Get()) return true;
  return state_ && o->state_ && state_->Equals(o->state_.Get());
}

void GCommand::SetState(GObject* state) { state_ = GCountedPtr(state); }

void GCommand::SetStateRef(const GCountedPtr& state) { state_ = state; }

GObject* GCommand::DetachState() { return state_.Detach(); }
