#include "filters/pagexfrm.h"

#include <algorithm>
#include <cmath>

#include "core/attrids.h"
#include "core/state.h"
#include "graphics/bundle.h"
#include "graphics/cmdlist.h"
#include "graphics/command.h"
#include "runtime/media.h"

namespace pagexfrm {

namespace {

// A vector turned as a transform of the angle turns the page (a quarter turn takes x to -y).
void Turn(int32_t angle, double& x, double& y) {
  const int32_t a = ((angle % 360) + 360) % 360;
  const double px = x, py = y;
  switch (a) {
    case 0: break;
    case 90: x = py; y = -px; break;
    case 180: x = -px; y = -py; break;
    case 270: x = -py; y = px; break;
    default: {
      const double r = a * 3.14159265358979323846 / 180.0;
      x = px * std::cos(r) + py * std::sin(r);
      y = -px * std::sin(r) + py * std::cos(r);
      break;
    }
  }
}

int16_t Coordinate(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// outer offset + R_outer(outer scale x vector).
GShortPoint Through(const GTransformAttribute& outer, double x, double y) {
  float sx = 1.0f, sy = 1.0f;
  outer.GetScale(sx, sy);
  x *= static_cast<double>(sx);
  y *= static_cast<double>(sy);
  Turn(outer.GetAngle(), x, y);
  const GShortPoint o = outer.GetOffset();
  return GShortPoint{Coordinate(o.x + x), Coordinate(o.y + y)};
}

}  // namespace

GTransformAttribute ComposeTransforms(const GTransformAttribute& outer, const GTransformAttribute& inner) {
  GTransformAttribute result = GTransformAttribute::Compose(inner, outer);
  // Without a turn the plain composition holds (its offsets as it computes them).
  if (outer.GetAngle() % 360 == 0) return result;
  const GShortPoint o = inner.GetOffset();
  result.SetOffset(Through(outer, o.x, o.y));
  return result;
}

GTransformAttribute PlaceOnSheet(const GTransformAttribute& placed, const GTransformAttribute& inner,
                                 GShortPoint origin) {
  float sx = 1.0f, sy = 1.0f;
  inner.GetScale(sx, sy);
  const GShortPoint o = inner.GetOffset();
  if (inner.GetAngle() % 360 == 0 && sx == 1.0f && sy == 1.0f && o.x == origin.x && o.y == origin.y) return placed;
  // The inner transform's page point p lies at o + R(s p) on the paper, which is (o - origin) + R(s p)
  // from the point that `placed` takes the page's (0, 0) to.
  GTransformAttribute result = GTransformAttribute::Compose(inner, placed);
  result.SetOffset(Through(placed, static_cast<double>(o.x) - origin.x, static_cast<double>(o.y) - origin.y));
  result.SetId(placed.GetId());
  return result;
}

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
