#pragma once
// What the page filters that move and scale pages share: composing page transforms, the default
// transform of a paper, the placeholder that carries a page's transform to the nodes behind, and the
// rewrite of a drawing's transform.
#include <cstdint>

#include "core/object.h"
#include "graphics/transform.h"

class GCommand;
class GMedia;
class GState;

namespace pagexfrm {

// The transform that applies `inner` and then `outer`: a transform takes a point p to offset + R(s p),
// R turning by its angle as the page's rotation does, so the inner offset is scaled and turned by the
// outer transform.
GTransformAttribute ComposeTransforms(const GTransformAttribute& outer, const GTransformAttribute& inner);

// A page transform (inner) whose pages another filter places on a sheet with `placed`, a transform made
// for the page's own (0, 0) at `origin` on its paper (the printable origin): the inner transform's page
// lands where `placed` puts that paper's points. An inner transform that is the paper's default
// (offset `origin`, no turn, scale 1) gives `placed` itself.
GTransformAttribute PlaceOnSheet(const GTransformAttribute& placed, const GTransformAttribute& inner,
                                 GShortPoint origin);

// Whether the transform moves, turns or scales nothing.
bool IsIdentity(const GTransformAttribute& transform);

// The transform held in the state (found by class), or none.
GTransformAttribute* FindTransform(GObject* state);

// The media record 259 of the state when it is a GMedia, or none.
GMedia* FindMedia(GObject* state);

// The transform of a page without one: no turn, the printable origin of its paper as offset, scale 1.
GTransformAttribute DefaultTransform(const GMedia* media);

// Puts the transform into the state in place of the one it holds (the state takes the object).
void PutTransform(GState& state, GTransformAttribute* transform);

// Replaces the transform that the command's state holds, when it holds one, by
// ComposeTransforms(outer, it).
void ComposeInto(GCommand* command, const GTransformAttribute& outer);

// A null command whose state is a new graphic bundle holding a copy of the transform.
GCountedPtr MakePlaceholder(const GTransformAttribute& transform);

// The command followed by the placeholder that carries the transform.
GCountedPtr FollowWithPlaceholder(const GCountedPtr& command, const GTransformAttribute& transform);

// Single-precision value truncated toward zero.
inline int32_t Trunc(float value) { return static_cast<int32_t>(value); }

}  // namespace pagexfrm
