// Clips: regions kept as exact rectangle sets (pixman's y-x banded order is the right-down order),
// enumerated in four directions, and their outlines as paths.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>

#include "engine.h"
#include "winplat/errors.h"
#include "winplat/gdicontrol.h"

namespace wingdi {
namespace {

// Owns the clips, keyed by the address of the public CLIPOBJ that callers hold.
std::unordered_map<const CLIPOBJ*, std::unique_ptr<Clip>>& Clips() {
  static auto* clips = new std::unordered_map<const CLIPOBJ*, std::unique_ptr<Clip>>();
  return *clips;
}

// Right and bottom edges are exclusive, so equal edges are empty, and so are inverted ones.
bool IsEmpty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// Coordinates the region code takes without overflow.
constexpr LONG kCoordinateLimit = 1 << 30;
LONG ClampCoordinate(LONG v) { return std::clamp<LONG>(v, -kCoordinateLimit, kCoordinateLimit); }
RECTL Clamped(const RECTL& r) {
  return RECTL{ClampCoordinate(r.left), ClampCoordinate(r.top), ClampCoordinate(r.right), ClampCoordinate(r.bottom)};
}

// The clip's region as its public fields state it, cut to rclBounds unless `all`.
void EffectiveRegion(const Clip& clip, bool all, pixman_region32_t* out) {
  const RECTL b = Clamped(clip.co.rclBounds);
  // Unless the clip is DC_COMPLEX, rclBounds alone defines it: the stored region isn't consulted
  // and `all` makes no difference. In each case `out` is initialized here and the caller must
  // finish it.
  if (clip.co.iDComplexity != DC_COMPLEX) {
    if (IsEmpty(b)) {
      pixman_region32_init(out);
    } else {
      // The subtraction is done in 64 bits because clamped edges can lie 2^31 apart, from -2^30 to
      // 2^30, which fits unsigned but not a signed 32-bit integer.
      pixman_region32_init_rect(out, b.left, b.top, static_cast<unsigned>(int64_t{b.right} - b.left),
                                static_cast<unsigned>(int64_t{b.bottom} - b.top));
    }
    return;
  }
  pixman_region32_init(out);
  // The copy needs an initialized destination. The cast only satisfies pixman's signature; the
  // clip's region isn't changed.
  pixman_region32_copy(out, const_cast<pixman_region32_t*>(&clip.region));
  if (!all) {
    if (IsEmpty(b)) {
      pixman_region32_clear(out);
    } else {
      pixman_region32_intersect_rect(out, out, b.left, b.top, static_cast<unsigned>(int64_t{b.right} - b.left),
                                     static_cast<unsigned>(int64_t{b.bottom} - b.top));
    }
  }
}

// Reorders right-down rectangles (bands top to bottom, left to right in a band) for a direction.
void Order(std::vector<RECTL>& rects, ULONG direction) {
  const bool leftwards = direction == CD_LEFTDOWN || direction == CD_LEFTUP;
  // Any other direction, CD_ANY included, leaves the right-down order as it is.
  const bool upwards = direction == CD_RIGHTUP || direction == CD_LEFTUP;
  std::vector<std::vector<RECTL>> bands;
  for (const RECTL& r : rects) {
    // A change of top or bottom starts a new band. Given A and B side by side above C, the bands
    // are {A, B} and {C}; CD_LEFTUP yields C, B, A and CD_RIGHTUP yields C, A, B.
    if (bands.empty() || bands.back().front().top != r.top || bands.back().front().bottom != r.bottom) bands.emplace_back();
    bands.back().push_back(r);
  }
  if (upwards) std::reverse(bands.begin(), bands.end());
  rects.clear();
  for (auto& band : bands) {
    if (leftwards) std::reverse(band.begin(), band.end());
    rects.insert(rects.end(), band.begin(), band.end());
  }
}

// Takes a snapshot of the rectangles, so later changes to the clip don't affect an enumeration
// already under way.
void StartLocked(Clip& clip, bool all, ULONG direction) {
  clip.enumeration = ClipRectangles(clip, all);
  Order(clip.enumeration, direction);
  clip.next = 0;
  clip.started = true;
}

}  // namespace

Clip::Clip() { pixman_region32_init(&region); }
Clip::~Clip() { pixman_region32_fini(&region); }

Clip* FindClipLocked(const CLIPOBJ* clip) {
  const auto it = Clips().find(clip);
  return it == Clips().end() ? nullptr : it->second.get();
}

Clip* NewClipLocked() {
  auto clip = std::make_unique<Clip>();
  Clip* raw = clip.get();
  Clips()[&raw->co] = std::move(clip);
  return raw;
}

// The rectangles are copied out because pixman's array belongs to the temporary region freed
// below.
std::vector<RECTL> ClipRectangles(const Clip& clip, bool all) {
  pixman_region32_t region;
  EffectiveRegion(clip, all, &region);
  int count = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&region, &count);
  std::vector<RECTL> rects;
  rects.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) rects.push_back(RECTL{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  pixman_region32_fini(&region);
  return rects;
}

// A null or DC_TRIVIAL clip admits all points. The region is initialized even then, because the
// destructor always finishes it. Otherwise the test keeps its own region and no longer depends on
// the clip.
ClipTest::ClipTest(const Clip* clip) : everything_(clip == nullptr || clip->co.iDComplexity == DC_TRIVIAL) {
  if (everything_) {
    pixman_region32_init(&region_);
  } else {
    EffectiveRegion(*clip, false, &region_);
    const pixman_box32_t* e = pixman_region32_extents(&region_);
    window_ = RECTL{e->x1, e->y1, e->x2, e->y2};
  }
}
ClipTest::~ClipTest() { pixman_region32_fini(&region_); }

bool ClipTest::Contains(LONG x, LONG y) const {
  return everything_ || pixman_region32_contains_point(const_cast<pixman_region32_t*>(&region_), x, y, nullptr);
}

}  // namespace wingdi

using namespace wingdi;

// A new clip starts as DC_TRIVIAL, which ClipTest takes as no clipping at all.
CLIPOBJ* EngCreateClip() {
  std::lock_guard lock(EngineLock());
  Clip* clip = NewClipLocked();
  clip->co.iUniq = NextUniq();
  clip->co.iDComplexity = DC_TRIVIAL;
  clip->co.iMode = TC_RECTANGLES;
  return &clip->co;
}

void EngDeleteClip(CLIPOBJ* clip) {
  std::lock_guard lock(EngineLock());
  Clips().erase(clip);
}

ULONG CLIPOBJ_cEnumStart(CLIPOBJ* co, BOOL all, ULONG type, ULONG direction, ULONG limit) {
  std::lock_guard lock(EngineLock());
  Clip* clip = FindClipLocked(co);
  if (clip == nullptr || type != CT_RECTANGLES || direction > CD_ANY) {
    if (clip != nullptr) {
      // A refused start leaves an empty enumeration marked as started, so CLIPOBJ_bEnum then
      // reports no rectangles instead of resuming the old list or starting a default one.
      clip->enumeration.clear();
      clip->next = 0;
      clip->started = true;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  StartLocked(*clip, all != FALSE, direction);
  const size_t count = clip->enumeration.size();
  // A limit of 0 means none. Five rectangles with a limit of 4 return 0xFFFFFFFF, yet the
  // enumeration is ready and can be read in full.
  if (limit != 0 && count > limit) return 0xFFFFFFFF;
  return static_cast<ULONG>(count);
}

BOOL CLIPOBJ_bEnum(CLIPOBJ* co, ULONG size, ULONG* buffer) {
  std::lock_guard lock(EngineLock());
  Clip* clip = FindClipLocked(co);
  if (clip == nullptr || buffer == nullptr || size < sizeof(ULONG)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Without a prior CLIPOBJ_cEnumStart, the rectangles within the bounds are given right-down.
  if (!clip->started) StartLocked(*clip, false, CD_RIGHTDOWN);
  // The buffer starts with a ULONG count, followed by the rectangles: 40 bytes hold (40 - 4) / 16
  // = 2 of them.
  const size_t room = (size - sizeof(ULONG)) / sizeof(RECTL);
  const size_t take = std::min(room, clip->enumeration.size() - clip->next);
  BYTE* out = reinterpret_cast<BYTE*>(buffer);
  const ULONG count = static_cast<ULONG>(take);
  std::memcpy(out, &count, sizeof count);
  if (take != 0) {
    std::memcpy(out + offsetof(ENUMRECTS, arcl), clip->enumeration.data() + clip->next, take * sizeof(RECTL));
  }
  clip->next += take;
  // TRUE means rectangles remain. With three and room for two, the first call writes two and
  // returns TRUE, the second writes one and returns FALSE.
  return clip->next < clip->enumeration.size() ? TRUE : FALSE;
}

PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* co) {
  std::lock_guard lock(EngineLock());
  Clip* clip = FindClipLocked(co);
  if (clip == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Path* path = NewPathLocked();
  // A clip in path mode replays its recorded outline; without one it falls through to the
  // rectangles.
  if (clip->co.iMode == TC_PATHOBJ && !clip->outline.empty()) {
    for (const PathRecord& r : clip->outline) {
      if ((r.flags & PD_BEGINSUBPATH) != 0 && !r.points.empty()) {
        // The first point of an opening record is the move; the rest are lines or curves from it.
        // Records that continue a figure add all their points instead.
        MoveToLocked(*path, r.points.front());
        if (r.points.size() > 1) {
          LineToLocked(*path, r.points.data() + 1, static_cast<ULONG>(r.points.size() - 1), (r.flags & PD_BEZIERS) != 0);
        }
      } else if (!r.points.empty()) {
        LineToLocked(*path, r.points.data(), static_cast<ULONG>(r.points.size()), (r.flags & PD_BEZIERS) != 0);
      }
      if ((r.flags & PD_CLOSEFIGURE) != 0) CloseFigureLocked(*path);
    }
    return &path->po;
  }
  for (const RECTL& r : ClipRectangles(*clip, false)) {
    // Path coordinates are in sixteenths of a pixel, so an edge at 10 becomes 160. The figure runs
    // from top left to top right, bottom right and bottom left, and closing it adds the left edge.
    const POINTFIX corners[3] = {{r.right * 16, r.top * 16}, {r.right * 16, r.bottom * 16}, {r.left * 16, r.bottom * 16}};
    MoveToLocked(*path, POINTFIX{r.left * 16, r.top * 16});
    LineToLocked(*path, corners, 3, false);
    CloseFigureLocked(*path);
  }
  return &path->po;
}

CLIPOBJ* winplat::gdi::control::MakeClip(const std::vector<RECTL>& rectangles) {
  std::lock_guard lock(EngineLock());
  Clip* clip = NewClipLocked();
  size_t used = 0;
  for (const RECTL& given : rectangles) {
    const RECTL r = Clamped(given);
    if (IsEmpty(r)) continue;
    ++used;
    // The union merges overlapping and touching rectangles: {0,0,4,4} and {4,0,8,4} become one,
    // and the clip is then DC_RECT.
    pixman_region32_union_rect(&clip->region, &clip->region, r.left, r.top,
                               static_cast<unsigned>(int64_t{r.right} - r.left),
                               static_cast<unsigned>(int64_t{r.bottom} - r.top));
  }
  const pixman_box32_t* extents = pixman_region32_extents(&clip->region);
  int count = 0;
  pixman_region32_rectangles(&clip->region, &count);
  clip->co.iUniq = NextUniq();
  // With no usable rectangle the bounds are empty and the clip is DC_RECT, so it admits nothing,
  // unlike a DC_TRIVIAL clip.
  clip->co.rclBounds = used == 0 ? RECTL{0, 0, 0, 0} : RECTL{extents->x1, extents->y1, extents->x2, extents->y2};
  clip->co.iDComplexity = count <= 1 ? DC_RECT : DC_COMPLEX;
  // Counted after merging: two to four rectangles give FC_RECT4, five or more FC_COMPLEX.
  clip->co.iFComplexity = count <= 1 ? FC_RECT : count <= 4 ? FC_RECT4 : FC_COMPLEX;
  clip->co.iMode = TC_RECTANGLES;
  return &clip->co;
}
