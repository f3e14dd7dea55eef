/*
 * Stores, restores, compares and edits the steering commands. Each Store writes the base command
 * part, then version 1, then its own fields, and the matching Restore reads them back in that
 * order, so the two must change together with StoreSize. The command list keeps its elements in a
 * member composite and lets in commands alone, both when a child is added and after a restore.
 */
#include "graphics/cmdlist.h"

#include "core/attrib.h"
#include "core/objstream.h"
#include "core/vstream.h"

namespace {
// The value is ignored, so any version is accepted, but it must be read to leave the stream at the
// next item.
void SkipVersion(GValueInStream& s) {
  uint32_t version;
  s.GetULong(version);
}
// Compares exact types, since a dynamic_cast alone would also accept a derived class.
bool SameClassCommand(const GObject* self, const GObject* other) {
  return other != nullptr && other->TypeId() == self->TypeId();
}
}  // namespace

// ---- GCommandComposite ----------------------------------------------------------------------------------

uint32_t GCommandComposite::StoreSize() const { return GCommand::StoreSize() + 4 + NestedStoreSize(&list_); }

void GCommandComposite::Store(GValueOutStream& s) const {
  GCommand::Store(s);
  s.PutULong(1);
  WriteObject(s, &list_);
}

void GCommandComposite::Restore(GValueInStream& s) {
  GCommand::Restore(s);
  // Cleared ahead of the early returns, so a restore that stops below leaves the flag clear too.
  SetChanged(0);
  if (!RestoreVersion(s, 1)) return;
  if (!ReadObjectInto(s, list_)) return;
  // Only commands belong in the list: a stored list with anything else is a failed restore.
  for (uint32_t i = 0; i < list_.GetCount(); ++i) {
    const GObject* e = list_.ChildAt(i);
    if (e == nullptr || !e->IsKindOf(GCommand::kClassId)) {
      // One wrong element empties the whole list, so no partly valid list is left to be expanded.
      list_.RemoveAll();
      s.SetError("[TYPE] Command list holds an object that is no command");
      return;
    }
  }
}

bool GCommandComposite::Equals(const GObject* other) const {
  const auto* o = dynamic_cast<const GCommandComposite*>(other);
  return SameClassCommand(this, other) && o != nullptr && GCommand::Equals(other) && list_.Equals(&o->list_);
}

GObject* GCommandComposite::DeepCopy() const {
  auto* copy = new GCommandComposite(*this);
  // The copy constructor shared the source's elements; they are let go here before their deep
  // copies take the same places.
  copy->list_.RemoveAll();
  for (uint32_t i = 0; i < list_.GetCount(); ++i) copy->list_.AddChild(list_.ChildAt(i)->DeepCopy());
  copy->SetChanged(0);
  return copy;
}

void GCommandComposite::AddChild(GObject* child) {
  if (child == nullptr) return;
  if (!child->IsKindOf(GCommand::kClassId)) {
    DropObject(child);
    return;
  }
  list_.AddChild(child);
  SetChanged(1);
}

void GCommandComposite::PrependChild(GObject* child) {
  if (child == nullptr) return;
  if (!child->IsKindOf(GCommand::kClassId)) {
    DropObject(child);
    return;
  }
  list_.PrependChild(child);
  SetChanged(1);
}

void GCommandComposite::RemoveAll() {
  // The count is tested before the list is emptied; afterwards it would be 0 and the change would
  // go unmarked.
  if (list_.GetCount() != 0) SetChanged(1);
  list_.RemoveAll();
}

void GCommandComposite::MakeSelfContained() {
  for (uint32_t i = 0; i < list_.GetCount(); ++i) {
    // The call is virtual, so a nested command list passes it on to its own elements.
    if (auto* c = dynamic_cast<GCommand*>(list_.ChildAt(i))) c->MakeSelfContained();
  }
}

// ---- GErrorCommand --------------------------------------------------------------------------------------

GErrorCommand::GErrorCommand(uint16_t code, GCommand* failed, const int32_t& id)
    : GCommand(id), code_(code), failed_(failed) {}

uint32_t GErrorCommand::StoreSize() const {
  return GCommand::StoreSize() + 4 + 2 + 4 + (failed_ ? NestedStoreSize(failed_.Get()) : 0);
}

void GErrorCommand::Store(GValueOutStream& s) const {
  GCommand::Store(s);
  s.PutULong(1);
  s.PutUShort(code_);
  s.PutLong(failed_ ? 1 : 0);
  if (failed_) WriteObject(s, failed_.Get());
}

void GErrorCommand::Restore(GValueInStream& s) {
  GCommand::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  uint16_t code = 0;
  int32_t has = 0;
  // Both values are read before either member changes, so a short stream keeps the old code and
  // failed command.
  if (!s.GetUShort(code) || !s.GetLong(has)) return;
  code_ = code;
  failed_.Reset();
  if (has == 1) failed_ = ReadObjectAs<GCommand>(s);
}

// The failed command is compared by address: two errors holding separate but equal commands
// differ, while two holding none can match.
bool GErrorCommand::Equals(const GObject* other) const {
  const auto* o = dynamic_cast<const GErrorCommand*>(other);
  return SameClassCommand(this, other) && o != nullptr && GCommand::Equals(other) && code_ == o->code_ &&
         failed_.Get() == o->failed_.Get();
}

// ---- GNoCommand, GNullCommand ---------------------------------------------------------------------------

void GNoCommand::Store(GValueOutStream& s) const {
  GCommand::Store(s);
  s.PutULong(1);
}

void GNoCommand::Restore(GValueInStream& s) {
  GCommand::Restore(s);
  SkipVersion(s);
  // The base method is named outright because this class's own SetState discards its argument and
  // would leave the restored state in place.
  GCommand::SetState(nullptr);  // a stored state is not kept
}

bool GNoCommand::Equals(const GObject* other) const {
  return SameClassCommand(this, other) && GCommand::Equals(other);
}

void GNoCommand::SetState(GObject* state) { DropObject(state); }

void GNullCommand::Store(GValueOutStream& s) const {
  GCommand::Store(s);
  s.PutULong(1);
}

void GNullCommand::Restore(GValueInStream& s) {
  GCommand::Restore(s);
  SkipVersion(s);
}

bool GNullCommand::Equals(const GObject* other) const {
  return SameClassCommand(this, other) && GCommand::Equals(other);
}
