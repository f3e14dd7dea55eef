/*
 * Keeps the geometry of shapes, moves it to and from value streams, and hands each concrete shape
 * to its own drawing hook. The base class manages the point list, which is either borrowed from
 * the creator or owned and freed by the shape; the constructors of poly-lines, poly-Beziers and
 * polygons then rearrange that list. The bounding box is worked out on request and cached behind a
 * valid flag. Borrowed points must outlive the shape unless MakeSelfContained has copied them.
 */
#include "graphics/shape.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/attrib.h"
#include "core/vstream.h"
#include "graphics/bundle.h"

namespace {
// Written twice for a concrete shape: once by the base and once after it by the class itself.
constexpr uint32_t kShapeVersion = 1;

// Answers null when memory runs out; the callers then go on with the borrowed points.
GShortPoint* CopyPoints(const GShortPoint* from, uint32_t count) {
  auto* copy = new (std::nothrow) GShortPoint[count];
  if (copy != nullptr) std::copy_n(from, count, copy);
  return copy;
}

void PutPoint(GValueOutStream& s, GShortPoint p) {
  s.PutShort(p.x);
  s.PutShort(p.y);
}

bool ReadPoint(GValueInStream& s, GShortPoint& p) { return s.GetShort(p.x) && s.GetShort(p.y); }
}  // namespace

// ---- GShapeGraphic --------------------------------------------------------------------------------------

GShapeGraphic::GShapeGraphic(const GShortRect& box, GGraphicBundle* bundle, const int32_t& id)
    : GGraphic(bundle, id), box_valid_(1), box_(box) {}

// The box is left not valid, so the first GetBoundingBox works it out from the points.
GShapeGraphic::GShapeGraphic(const GPointList& points, GGraphicBundle* bundle, const int32_t& id)
    : GGraphic(bundle, id) {
  TakePoints(points);
}

GShapeGraphic::GShapeGraphic(const GShortRect& box, const GPointList& points, GGraphicBundle* bundle,
                             const int32_t& id)
    : GShapeGraphic(box, points, kDefaultMode, bundle, id) {}

// The given box counts as valid, so GetBoundingBox answers it without looking at the points.
GShapeGraphic::GShapeGraphic(const GShortRect& box, const GPointList& points, int32_t mode,
                             GGraphicBundle* bundle, const int32_t& id)
    : GGraphic(bundle, id), mode_(mode), box_valid_(1), box_(box) {
  TakePoints(points);
}

GShapeGraphic::GShapeGraphic(const GShortRect& box, int32_t mode, GGraphicBundle* bundle, const int32_t& id)
    : GGraphic(bundle, id), mode_(mode), box_valid_(1), box_(box) {}

// The valid flag is left out of the list and stays 0, but the box itself is copied. A copied
// rectangle has no points to compute from, so GetBoundingBox answers this copied box.
GShapeGraphic::GShapeGraphic(const GShapeGraphic& other)
    : GGraphic(other),
      mode_(other.mode_),
      points_(other.points_),
      box_(other.box_),
      start_(other.start_),
      end_(other.end_),
      corner_(other.corner_) {
  SetId(other.GetId());
  // The list was copied with its owns flag; left set, both shapes would free the same buffer.
  points_.owns = 0;
  if (other.points_.owns != 0 && other.points_.count != 0) {
    if (GShortPoint* copy = CopyPoints(other.points_.points, other.points_.count)) {
      points_.buffer = points_.points = copy;
      points_.owns = 1;
    }
  }
}

GShapeGraphic::~GShapeGraphic() { FreePoints(); }

void GShapeGraphic::FreePoints() {
  // The buffer is freed, not the points pointer, which SkipFirstPoint may have moved past the
  // start of the allocation.
  if (points_.owns != 0) delete[] points_.buffer;
  points_ = GPointList{};
}

// Does not free the list held before, so a caller that may own one calls FreePoints first. An
// owned list is copied, not taken over: its buffer still belongs to whoever passed it.
void GShapeGraphic::TakePoints(const GPointList& points) {
  points_ = GPointList{};
  points_.count = points.count;
  points_.buffer = points.buffer;
  points_.points = points.points;
  if (points.owns != 0 && points.count != 0) {
    if (GShortPoint* copy = CopyPoints(points.points, points.count)) {
      points_.buffer = points_.points = copy;
      points_.owns = 1;
    }
  }
}

// The old buffer is freed before the new list is read, so the list must not be this shape's own or
// point into its buffer. The start point is left as it was, and the new list's first point is not
// skipped.
void GShapeGraphic::SetPoints(const GPointList& points) {
  FreePoints();
  TakePoints(points);
  box_valid_ = 0;
}

// The buffer must come from new[], because FreePoints releases it with delete[]. The box flag is
// not touched; that is left to the caller.
void GShapeGraphic::AdoptOwned(GShortPoint* buffer, uint32_t count) {
  FreePoints();
  points_.owns = 1;
  points_.buffer = points_.points = buffer;
  points_.count = count;
}

void GShapeGraphic::SkipFirstPoint() {
  if (points_.count == 0) return;
  // Moves the pointer and leaves the buffer alone, so this works on borrowed and owned lists: with
  // 4 points, the list then shows the last 3.
  ++points_.points;
  --points_.count;
}

void GShapeGraphic::MakeSelfContained() {
  if (points_.count == 0 || points_.owns != 0) return;
  // Copies from the current first point, so a skipped point is not carried over and buffer and
  // points are equal again.
  if (GShortPoint* copy = CopyPoints(points_.points, points_.count)) {
    points_.buffer = points_.points = copy;
    points_.owns = 1;
  }
}

GShortPoint GShapeGraphic::GetPoint(uint32_t index) const {
  return index < points_.count ? points_.points[index] : GShortPoint{};
}

const GShortRect& GShapeGraphic::GetBoundingBox() {
  if (box_valid_ != 0) return box_;
  if (points_.count > 1) {
    // The search begins at the start point because poly-lines and poly-Beziers have moved it out
    // of the list. Start (10, 20) with points (5, 30) and (40, 25) gives left 5, top 20, right 40,
    // bottom 30.
    box_ = GShortRect{start_.x, start_.y, start_.x, start_.y};
    for (uint32_t i = 0; i < points_.count; ++i) {
      const GShortPoint p = points_.points[i];
      box_.left = std::min(box_.left, p.x);
      box_.top = std::min(box_.top, p.y);
      box_.right = std::max(box_.right, p.x);
      box_.bottom = std::max(box_.bottom, p.y);
    }
  }
  // With fewer than two points the box keeps the value it had and is marked valid as it is.
  box_valid_ = 1;
  return box_;
}

// The fixed fields take 36 bytes and each point 4, which StoreSize has to match.
void GShapeGraphic::Store(GValueOutStream& s) const {
  GGraphic::Store(s);
  s.PutULong(kShapeVersion);
  s.PutInt(mode_);
  s.PutUInt(points_.count);
  if (points_.count != 0) {
    std::vector<int8_t> bytes(static_cast<size_t>(points_.count) * 4);
    for (uint32_t i = 0; i < points_.count; ++i) {
      // The bytes are laid out low byte first whatever the machine's own order. Going through
      // uint16_t keeps the sign out of the shift: -2 becomes 0xFFFE and is stored as FE, FF.
      const auto x = static_cast<uint16_t>(points_.points[i].x);
      const auto y = static_cast<uint16_t>(points_.points[i].y);
      bytes[4 * i] = static_cast<int8_t>(x & 0xFF);
      bytes[4 * i + 1] = static_cast<int8_t>(x >> 8);
      bytes[4 * i + 2] = static_cast<int8_t>(y & 0xFF);
      bytes[4 * i + 3] = static_cast<int8_t>(y >> 8);
    }
    s.PutChars(bytes.data(), bytes.size());
  }
  s.PutInt(box_valid_);
  s.PutShort(box_.left);
  s.PutShort(box_.top);
  s.PutShort(box_.right);
  s.PutShort(box_.bottom);
  PutPoint(s, start_);
  PutPoint(s, end_);
  s.PutShort(corner_.width);
  s.PutShort(corner_.height);
}

// Reads into locals and changes the shape's own fields once the last read has succeeded, so a
// stream that fails midway leaves the geometry as it was. The base class's part has been restored
// by then.
void GShapeGraphic::Restore(GValueInStream& s) {
  GGraphic::Restore(s);
  if (!RestoreVersion(s, kShapeVersion)) return;
  int32_t mode;
  uint32_t count;
  // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits. The
  // check comes before the buffers are allocated.
  if (!s.GetInt(mode) || !s.GetUInt(count) || !s.CheckCount(uint64_t{count} * 4, 1)) return;
  std::unique_ptr<GShortPoint[]> points;
  if (count != 0) {
    std::vector<int8_t> bytes(static_cast<size_t>(count) * 4);
    if (!s.GetChars(bytes.data(), bytes.size())) return;
    points = std::make_unique<GShortPoint[]>(count);
    for (uint32_t i = 0; i < count; ++i) {
      // Read as unsigned bytes, so that a low byte such as 0xFE does not spread its sign over the
      // high one.
      const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + 4 * i);
      points[i].x = static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
      points[i].y = static_cast<int16_t>(static_cast<uint16_t>(b[2] | (b[3] << 8)));
    }
  }
  int32_t box_valid;
  GShortRect box;
  GShortPoint start, end;
  GShortSize corner;
  if (!s.GetInt(box_valid) || !s.GetShort(box.left) || !s.GetShort(box.top) || !s.GetShort(box.right) ||
      !s.GetShort(box.bottom) || !ReadPoint(s, start) || !ReadPoint(s, end) || !s.GetShort(corner.width) ||
      !s.GetShort(corner.height))
    return;
  mode_ = mode;
  if (count != 0) {
    // Ownership passes from the unique pointer to the shape, so a restored shape does not depend
    // on borrowed points.
    AdoptOwned(points.release(), count);
  } else {
    FreePoints();
  }
  box_valid_ = box_valid;
  box_ = box;
  start_ = start;
  end_ = end;
  corner_ = corner;
}

bool GShapeGraphic::Equals(const GObject* other) const {
  // Other shape classes pass the cast below; telling a rectangle from an ellipse is left to the
  // concrete Equals methods.
  if (!GCommand::Equals(other)) return false;
  const auto* o = dynamic_cast<const GShapeGraphic*>(other);
  if (o == nullptr) return false;
  const bool same = o == this;
  // A box that is not valid on one side is no difference, since it may simply not have been
  // computed yet.
  if (!same && box_valid_ != 0 && o->box_valid_ != 0 && !(box_ == o->box_)) return false;
  if (mode_ != o->mode_) return false;
  if (!same && (!(start_ == o->start_) || !(end_ == o->end_) || !(corner_ == o->corner_))) return false;
  if (points_.count != o->points_.count) return false;
  // Equal counts are settled first, so the comparison below cannot run past the other list. Shapes
  // that borrow the same points are done here.
  if (points_.points == o->points_.points) return true;
  return std::equal(points_.points, points_.points + points_.count, o->points_.points);
}

// ---- concrete shapes ------------------------------------------------------------------------------------

namespace {
void StoreVersion(GValueOutStream& s) { s.PutULong(kShapeVersion); }
// Reads the class's version without comparing it, to leave the stream at the end of this object;
// what follows would otherwise be read four bytes early.
void SkipVersion(GValueInStream& s) {
  uint32_t version;
  s.GetULong(version);
}
}  // namespace

void GRectangleGraphic::Store(GValueOutStream& s) const {
  GShapeGraphic::Store(s);
  StoreVersion(s);
}
void GRectangleGraphic::Restore(GValueInStream& s) {
  GShapeGraphic::Restore(s);
  SkipVersion(s);
}
bool GRectangleGraphic::Equals(const GObject* other) const {
  return other != nullptr && other->TypeId() == TypeId() && GShapeGraphic::Equals(other);
}
// The class picks the hook, so the caller can play a shape without knowing its kind; the hook's
// result is passed back.
int16_t GRectangleGraphic::PlayOn(MPeripheralHooks& node) { return node.DrawRectangle(this); }

GPolyBezierGraphic::GPolyBezierGraphic(const GPointList& points, GGraphicBundle* bundle, const int32_t& id)
    : GShapeGraphic(points, bundle, id) {
  if (GetPointCount() == 0) return;
  // The start point must be taken before the skip, after which index 0 is the first control point.
  // Seven points become a start point and six others, which are two segments.
  SetStartPoint(GetPoint(0));
  SkipFirstPoint();
}

// Takes charge of the bundle either way: it goes to the new shape or is dropped here, so the
// caller must not drop it again.
GPolyBezierGraphic* GPolyBezierGraphic::Make(const GPointList& points, GGraphicBundle* bundle, const int32_t& id) {
  if (points.count == 0 || points.points == nullptr) {
    DropObject(bundle);
    return nullptr;
  }
  return new GPolyBezierGraphic(points, bundle, id);
}

void GPolyBezierGraphic::Store(GValueOutStream& s) const {
  GShapeGraphic::Store(s);
  StoreVersion(s);
}
void GPolyBezierGraphic::Restore(GValueInStream& s) {
  // The stored list already lacks the start point, which the base reads as a field of its own, so
  // nothing is skipped again.
  GShapeGraphic::Restore(s);
  SkipVersion(s);
}
bool GPolyBezierGraphic::Equals(const GObject* other) const {
  return other != nullptr && other->TypeId() == TypeId() && GShapeGraphic::Equals(other);
}
int16_t GPolyBezierGraphic::PlayOn(MPeripheralHooks& node) { return node.DrawPolyBezier(this); }

GPolygonGraphic::GPolygonGraphic(const GPointList& points, GGraphicBundle* bundle, const int32_t& id)
    : GShapeGraphic(points, bundle, id) {
  const uint32_t n = GetPointCount();
  if (n == 0) return;
  const GShortPoint first = GetPoint(0);
  const GShortPoint last = GetPoint(n - 1);
  // An already closed list, or a single point, stays as the base took it.
  if (first == last) return;
  auto* closed = new (std::nothrow) GShortPoint[n + 1];
  // Without memory the polygon keeps the points as given, not closed.
  if (closed == nullptr) return;
  closed[0] = last;
  // Points A, B, C become C, A, B, C with a count of 4. The old list must stay until this loop has
  // read it; AdoptOwned then frees it if it was owned.
  for (uint32_t i = 0; i < n; ++i) closed[i + 1] = GetPoint(i);
  AdoptOwned(closed, n + 1);
}

GPolygonGraphic* GPolygonGraphic::Make(const GPointList& points, GGraphicBundle* bundle, const int32_t& id) {
  if (points.count == 0 || points.points == nullptr) {
    DropObject(bundle);
    return nullptr;
  }
  return new GPolygonGraphic(points, bundle, id);
}

void GPolygonGraphic::Store(GValueOutStream& s) const {
  GShapeGraphic::Store(s);
  StoreVersion(s);
}
void GPolygonGraphic::Restore(GValueInStream& s) {
  // The list was stored after closing, so it is not closed a second time.
  GShapeGraphic::Restore(s);
  SkipVersion(s);
}
bool GPolygonGraphic::Equals(const GObject* other) const {
  return other != nullptr && other->TypeId() == TypeId() && GShapeGraphic::Equals(other);
}
int16_t GPolygonGraphic::PlayOn(MPeripheralHooks& node) { return node.DrawPolygon(this); }

// ---- the graphics library's path pieces -----------------------------------------------------------------

GPolyLineGraphic::GPolyLineGraphic(const GPointList& points, GGraphicBundle* bundle, const int32_t& id)
    : GShapeGraphic(points, bundle, id) {
  if (GetPointCount() == 0) return;
  // As for the poly-Bezier, the point is read before the list moves past it; two points leave a
  // start point and one line.
  SetStartPoint(GetPoint(0));
  SkipFirstPoint();
}

// Defines the four overrides for a shape with no fields of its own: the base does the work, and
// the macro adds the version, the class test and the hook. A class that gains a field needs its
// own methods instead.
#define DRV_PLAIN_SHAPE(Class, Hook)                                                                    \
  void Class::Store(GValueOutStream& s) const {                                                        \
    GShapeGraphic::Store(s);                                                                           \
    StoreVersion(s);                                                                                   \
  }                                                                                                    \
  void Class::Restore(GValueInStream& s) {                                                             \
    GShapeGraphic::Restore(s);                                                                         \
    SkipVersion(s);                                                                                    \
  }                                                                                                    \
  bool Class::Equals(const GObject* other) const {                                                     \
    return other == this || (other != nullptr && other->TypeId() == TypeId() && GShapeGraphic::Equals(other)); \
  }                                                                                                    \
  int16_t Class::PlayOn(MPeripheralHooks& node) { return node.Hook(this); }

DRV_PLAIN_SHAPE(GPolyLineGraphic, DrawPolyline)
DRV_PLAIN_SHAPE(GPolyLineToGraphic, DrawPolylineTo)
DRV_PLAIN_SHAPE(GPolyBezierToGraphic, DrawPolyBezierTo)
DRV_PLAIN_SHAPE(GEllipseGraphic, DrawEllipse)

#undef DRV_PLAIN_SHAPE
