#include "filters/pagexfrm.h"

#include "core/attrids.h"
#include "core/state.h"
#include "graphics/bundle.h"
#include "graphics/cmdlist.h"
#include "graphics/command.h"
#include "runtime/media.h"

namespace pagexfrm {

bool IsIdentity(const GTransformAttribute& transform) {
  float sx = 1.0f, sy = 1.0f;
  transform.GetScale(sx, sy);
  const GShortPoint offset = transform.GetOffset();
  return transform.GetAngle() == 0 && offset.x == 0 && offset.y == 0 && sx == 1.0f && sy == 1.0f;
}

GTransformAttribute* FindTransform(GObject* state) {
  if (state == nullptr) return nullptr;
  GObject* found = state->FindByClassId(GTransformAttribute::kClassId);
  return found != nullptr ? dynamic_cast<GTransformAttribute*>(found) : nullptr;
}

GMedia* FindMedia(GObject* state) { return FindKind<GMedia>(state, attrid::kMedia); }

GTransformAttribute DefaultTransform(const GMedia* media) {
  return GTransformAttribute(0, media != nullptr ? media->GetPrintableOrigin() : GShortPoint{}, 1.0f, 1.0f);
}

void PutTransform(GState& state, GTransformAttribute* transform) {
  // The held transform may be shared with the nodes that merged it: it is replaced, never changed.
  DropObject(state.RemoveByClassId(GTransformAttribute::kClassId));
  state.SetAttribute(transform);
}

void ComposeInto(GCommand* command, const GTransformAttribute& outer) {
  if (command == nullptr) return;
  GState* state = command->GetStateBag();
  GTransformAttribute* held = FindTransform(state);
  if (held == nullptr) return;
  auto* composed = new GTransformAttribute(ComposeTransforms(outer, *held));
  composed->SetId(held->GetId());
  PutTransform(*state, composed);
}

GCountedPtr MakePlaceholder(const GTransformAttribute& transform) {
  auto* bundle = new GGraphicBundle();
  bundle->SetAttribute(new GTransformAttribute(transform));
  return GCountedPtr(new GNullCommand(bundle, 0));
}

GCountedPtr FollowWithPlaceholder(const GCountedPtr& command, const GTransformAttribute& transform) {
  GCountedPtr list(new GCommandComposite(0));
  list->AddChild(command.Get());
  GCountedPtr placeholder = MakePlaceholder(transform);
  list->AddChild(placeholder.Get());
  return list;
}

}  // namespace pagexfrm
