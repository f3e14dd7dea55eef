/*
 * Implements the drawing commands: the graphic whose state is a bundle, the composite that embeds
 * a child list, and the path and text built on that composite. Store writes the parent's part
 * first, then the class's own version and data, and Restore reads in the same order. AddChild and
 * Restore both ask the virtual TakesPiece, so a subclass changes what it accepts in one place. A
 * path's bounding box is worked out from its pieces at each request, going down through nested
 * paths.
 */
#include "graphics/graphic.h"

#include <algorithm>

#include "core/hooks.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "graphics/bundle.h"
#include "graphics/shape.h"

namespace {
constexpr uint32_t kGraphicVersion = 1;

// The first piece has to replace the box, since merging it with the all-zero start value would
// pull in the origin. After that, (10, 10, 20, 20) and (15, 5, 30, 12) give (10, 5, 30, 20).
void Widen(GShortRect& box, const GShortRect& piece, bool have) {
  if (!have) {
    box = piece;
    return;
  }
  box.left = std::min(box.left, piece.left);
  box.top = std::min(box.top, piece.top);
  box.right = std::max(box.right, piece.right);
  box.bottom = std::max(box.bottom, piece.bottom);
}
}  // namespace

// ---- GGraphic -------------------------------------------------------------------------------------------

GGraphic::GGraphic(GGraphicBundle* bundle, const int32_t& id) : GCommand(bundle, id) {
  // This changes the bundle itself, so other holders of the same bundle see the new id too.
  if (bundle != nullptr) bundle->SetId(attrid::kGraphicState);
}

void GGraphic::Store(GValueOutStream& s) const {
  GCommand::Store(s);
  s.PutULong(kGraphicVersion);
}

void GGraphic::Restore(GValueInStream& s) {
  GCommand::Restore(s);
  uint32_t version;
  s.GetULong(version);  // any version goes on
}

void GGraphic::SetState(GObject* state) {
  // Null takes this way out as well, so setting null does not clear the state as it does in the
  // base class.
  if (state == nullptr || !state->IsKindOf(GGraphicBundle::kClassId)) {
    DropObject(state);
    return;
  }
  state->SetId(attrid::kGraphicState);
  GCommand::SetState(state);
}

GGraphicBundle* GGraphic::GetBundle() const { return GetStateRef().As<GGraphicBundle>(); }

// ---- GGraphicComposite ----------------------------------------------------------------------------------

uint32_t GGraphicComposite::StoreSize() const {
  GSizeScope scope;
  return GGraphic::StoreSize() + 4 + NestedStoreSize(&children_);
}

void GGraphicComposite::Store(GValueOutStream& s) const {
  GGraphic::Store(s);
  s.PutULong(kGraphicVersion);
  WriteObject(s, &children_);
}

void GGraphicComposite::Restore(GValueInStream& s) {
  GGraphic::Restore(s);
  if (!RestoreVersion(s, kGraphicVersion)) return;
  if (!ReadObjectInto(s, children_)) return;
  // Goes from the last child to the first, so that a removal does not shift the children still to
  // be checked.
  for (uint32_t i = children_.GetCount(); i-- > 0;) {
    GObject* c = children_.ChildAt(i);
    if (c == nullptr || !TakesPiece(*c)) children_.Children().RemoveAt(i);
  }
}

bool GGraphicComposite::Equals(const GObject* other) const {
  if (other == this) return true;
  // The equal TypeId is what makes the static_cast below valid.
  if (other == nullptr || other->TypeId() != TypeId() || !GCommand::Equals(other)) return false;
  return children_.Equals(&static_cast<const GGraphicComposite*>(other)->children_);
}

void GGraphicComposite::AddChild(GObject* child) {
  if (child == nullptr) return;
  if (!TakesPiece(*child)) {
    DropObject(child);
    return;
  }
  children_.AddChild(child);
}

bool GGraphicComposite::TakesPiece(const GObject& child) const { return child.IsKindOf(GGraphic::kClassId); }

void GGraphicComposite::MakeSelfContained() {
  for (uint32_t i = 0; i < children_.GetCount(); ++i)
    if (auto* c = dynamic_cast<GCommand*>(children_.ChildAt(i))) c->MakeSelfContained();
}

// ---- GPathGraphic ---------------------------------------------------------------------------------------

void GPathGraphic::Store(GValueOutStream& s) const {
  GGraphicComposite::Store(s);
  s.PutULong(kGraphicVersion);
  s.PutInt(closed_);
}

void GPathGraphic::Restore(GValueInStream& s) {
  GGraphicComposite::Restore(s);
  if (!RestoreVersion(s, kGraphicVersion)) return;
  s.GetInt(closed_);
}

bool GPathGraphic::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId()) return false;
  return static_cast<const GPathGraphic*>(other)->closed_ == closed_ && GGraphicComposite::Equals(other);
}

int16_t GPathGraphic::PlayOn(MPeripheralHooks& node) { return node.DrawPath(this); }

// `have` says whether `box` already holds a piece's box; it turns true at the first shape or
// nested path. Pieces of other classes are passed over.
bool GPathGraphic::AddPieceBoxes(GShortRect& box, bool have) {
  MPersistentComposite& pieces = Children();
  for (uint32_t i = 0; i < pieces.GetCount(); ++i) {
    GObject* piece = pieces.ChildAt(i);
    if (piece == nullptr) continue;
    if (auto* shape = dynamic_cast<GShapeGraphic*>(piece)) {
      Widen(box, shape->GetBoundingBox(), have);
      have = true;
    } else if (auto* path = dynamic_cast<GPathGraphic*>(piece)) {
      // A nested path without boxes answers (0, 0, 0, 0), which still widens: after a shape at
      // (10, 10, 20, 20) the box becomes (0, 0, 20, 20).
      Widen(box, path->GetBoundingBox(), have);
      have = true;
    }
  }
  return have;
}

GShortRect GPathGraphic::GetBoundingBox() {
  GShortRect box;
  if (!AddPieceBoxes(box, false)) return GShortRect{};
  return box;
}

// ---- GTextGraphic ---------------------------------------------------------------------------------------

void GTextGraphic::Store(GValueOutStream& s) const {
  GGraphicComposite::Store(s);
  s.PutULong(kGraphicVersion);
}

void GTextGraphic::Restore(GValueInStream& s) {
  GGraphicComposite::Restore(s);
  // The class has no fields of its own, so nothing depends on the answer; the call still takes the
  // version off the stream.
  RestoreVersion(s, kGraphicVersion);
}

int16_t GTextGraphic::PlayOn(MPeripheralHooks& node) { return node.DrawTextGraphic(this); }

// Graphics pass by kind, derived classes included, while the other two are compared by their own
// TypeId. The composite's Restore also comes through here.
bool GTextGraphic::TakesPiece(const GObject& child) const {
  return GGraphicComposite::TakesPiece(child) || child.TypeId() == classid::kNoCommand ||
         child.TypeId() == classid::kCommandComposite;
}
