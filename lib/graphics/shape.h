#pragma once
// Shape graphics: figures given by a list of 16-bit device points, a bounding box, or both. The shape base
// holds the geometry and its persistence; rectangles, poly-Beziers and polygons bind it to their drawing
// hooks. A shape may borrow its creator's points until MakeSelfContained copies them.
#include <cstdint>

#include "graphics/geom.h"
#include "graphics/graphic.h"

class GShapeGraphic : public GGraphic {
  DRV_ABSTRACT_CLASS(GShapeGraphic, GGraphic, classid::kShapeGraphic)

 public:
  // The mode of a shape whose creator gives none.
  static constexpr int32_t kDefaultMode = 2;

  GShapeGraphic() = default;
  GShapeGraphic(const GShortRect& box, GGraphicBundle* bundle, const int32_t& id);
  // The points are copied when the list's owns flag is 1 (and there are points), else borrowed.
  GShapeGraphic(const GPointList& points, GGraphicBundle* bundle, const int32_t& id);
  GShapeGraphic(const GShortRect& box, const GPointList& points, GGraphicBundle* bundle, const int32_t& id);
  GShapeGraphic(const GShortRect& box, const GPointList& points, int32_t mode, GGraphicBundle* bundle,
                const int32_t& id);
  GShapeGraphic(const GShortRect& box, int32_t mode, GGraphicBundle* bundle, const int32_t& id);
  // Same attribute id, new serial, the bundle shared; box no longer valid; points borrowed from the source,
  // or copied when the source owns them.
  GShapeGraphic(const GShapeGraphic& other);
  GShapeGraphic& operator=(const GShapeGraphic&) = delete;
  ~GShapeGraphic() override;

  uint32_t StoreSize() const override { return GGraphic::StoreSize() + 36 + 4 * points_.count; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Shape equality; the concrete shapes first require the same class.
  bool Equals(const GObject* other) const override;
  // Copies borrowed points into a buffer of the shape's own (they stay borrowed when memory runs out).
  void MakeSelfContained() override;

  // Computed from the start point and the points when not valid (with more than one point), then cached.
  virtual const GShortRect& GetBoundingBox();

  void SetStartPoint(GShortPoint p) { start_ = p; }
  GShortPoint GetStartPoint() const { return start_; }
  void SetEndPoint(GShortPoint p) { end_ = p; }
  GShortPoint GetEndPoint() const { return end_; }
  void SetMode(int32_t mode) { mode_ = mode; }
  int32_t GetMode() const { return mode_; }
  void SetCornerSize(GShortSize size) { corner_ = size; }
  GShortSize GetCornerSize() const { return corner_; }
  uint32_t GetPointCount() const { return points_.count; }
  // The cubic segments of a poly-Bezier: the count divided by 3.
  uint32_t GetSegmentCount() const { return points_.count / 3; }
  // The point at the index; (0, 0) outside the list.
  GShortPoint GetPoint(uint32_t index) const;
  const GPointList& GetPointList() const { return points_; }
  // Frees owned points and takes the new list (copied or borrowed as by the constructor); the box is no
  // longer valid.
  void SetPoints(const GPointList& points);
  int32_t IsBoxValid() const { return box_valid_; }

 protected:
  // Replaces the point list by one the shape owns; the old owned buffer is freed.
  void AdoptOwned(GShortPoint* buffer, uint32_t count);
  // Skips the first point of the list (the buffer still starts at it).
  void SkipFirstPoint();
  void FreePoints();

 private:
  void TakePoints(const GPointList& points);

  int32_t mode_ = kDefaultMode;
  GPointList points_;
  int32_t box_valid_ = 0;
  GShortRect box_;
  GShortPoint start_;
  GShortPoint end_;
  GShortSize corner_;
};

class GRectangleGraphic : public GShapeGraphic {
  DRV_PERSISTENT_CLASS(GRectangleGraphic, GShapeGraphic, classid::kRectangleGraphic)

 public:
  GRectangleGraphic() = default;
  GRectangleGraphic(const GShortRect& rect, GGraphicBundle* bundle, const int32_t& id)
      : GShapeGraphic(rect, bundle, id) {}
  GRectangleGraphic(const GRectangleGraphic&) = default;

  uint32_t StoreSize() const override { return GShapeGraphic::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t PlayOn(MPeripheralHooks& node) override;
};

class GPolyBezierGraphic : public GShapeGraphic {
  DRV_PERSISTENT_CLASS(GPolyBezierGraphic, GShapeGraphic, classid::kPolyBezierGraphic)

 public:
  GPolyBezierGraphic() = default;
  // The first point becomes the start point; the rest are taken three at a time as the two control
  // points and the end point of each cubic segment.
  GPolyBezierGraphic(const GPointList& points, GGraphicBundle* bundle, const int32_t& id);
  GPolyBezierGraphic(const GPolyBezierGraphic&) = default;
  // A curve needs its start point: with no points there is no command (none answered, the bundle
  // dropped).
  static GPolyBezierGraphic* Make(const GPointList& points, GGraphicBundle* bundle, const int32_t& id);

  uint32_t StoreSize() const override { return GShapeGraphic::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t PlayOn(MPeripheralHooks& node) override;

  // Non-zero asks the output device to draw the curve inside its filled-figure mode.
  int32_t GetPolygonMode() const { return polygon_mode_; }

 private:
  int32_t polygon_mode_ = 0;
};

class GPolygonGraphic : public GShapeGraphic {
  DRV_PERSISTENT_CLASS(GPolygonGraphic, GShapeGraphic, classid::kPolygonGraphic)

 public:
  GPolygonGraphic() = default;
  // The polygon is closed: when the first and last points differ, the list becomes the last point
  // followed by all points, owned by the shape.
  GPolygonGraphic(const GPointList& points, GGraphicBundle* bundle, const int32_t& id);
  GPolygonGraphic(const GPolygonGraphic&) = default;
  // With no points there is no command (none answered, the bundle dropped).
  static GPolygonGraphic* Make(const GPointList& points, GGraphicBundle* bundle, const int32_t& id);

  uint32_t StoreSize() const override { return GShapeGraphic::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t PlayOn(MPeripheralHooks& node) override;
};

// The pieces into which the graphics library cuts a path: a poly-line that starts a sub-path, the line and
// curve runs that continue from the current point, and an ellipse in a box. They add no fields to the
// shape; each plays on its own hook.
class GPolyLineGraphic : public GShapeGraphic {
  DRV_PERSISTENT_CLASS(GPolyLineGraphic, GShapeGraphic, classid::kPolyLineGraphic)

 public:
  GPolyLineGraphic() = default;
  // The first point becomes the start point and the list is advanced past it; the remaining points are
  // the lines. An empty list leaves the start at (0, 0).
  GPolyLineGraphic(const GPointList& points, GGraphicBundle* bundle, const int32_t& id);
  GPolyLineGraphic(const GPolyLineGraphic&) = default;

  uint32_t StoreSize() const override { return GShapeGraphic::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t PlayOn(MPeripheralHooks& node) override;
};

// Lines from the node's current point through each point.
class GPolyLineToGraphic : public GShapeGraphic {
  DRV_PERSISTENT_CLASS(GPolyLineToGraphic, GShapeGraphic, classid::kPolyLineToGraphic)

 public:
  GPolyLineToGraphic() = default;
  GPolyLineToGraphic(const GPointList& points, GGraphicBundle* bundle, const int32_t& id)
      : GShapeGraphic(points, bundle, id) {}
  GPolyLineToGraphic(const GPolyLineToGraphic&) = default;

  uint32_t StoreSize() const override { return GShapeGraphic::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t PlayOn(MPeripheralHooks& node) override;
};

// Cubic segments from the node's current point: groups of two control points and an end point.
class GPolyBezierToGraphic : public GShapeGraphic {
  DRV_PERSISTENT_CLASS(GPolyBezierToGraphic, GShapeGraphic, classid::kPolyBezierToGraphic)

 public:
  GPolyBezierToGraphic() = default;
  GPolyBezierToGraphic(const GPointList& points, GGraphicBundle* bundle, const int32_t& id)
      : GShapeGraphic(points, bundle, id) {}
  GPolyBezierToGraphic(const GPolyBezierToGraphic&) = default;

  uint32_t StoreSize() const override { return GShapeGraphic::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t PlayOn(MPeripheralHooks& node) override;
};

// An ellipse inscribed in a box. The driver makes none itself (the engine sends ellipses as curves); stored
// ones restore and play.
class GEllipseGraphic : public GShapeGraphic {
  DRV_PERSISTENT_CLASS(GEllipseGraphic, GShapeGraphic, classid::kEllipseGraphic)

 public:
  GEllipseGraphic() = default;
  GEllipseGraphic(const GShortRect& box, int32_t mode, GGraphicBundle* bundle, const int32_t& id)
      : GShapeGraphic(box, mode, bundle, id) {}
  GEllipseGraphic(const GEllipseGraphic&) = default;

  uint32_t StoreSize() const override { return GShapeGraphic::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t PlayOn(MPeripheralHooks& node) override;
};
