// The path pieces of the graphics library: a poly-line that starts a sub-path, the line and curve runs
// that continue one, and the ellipse; their hooks, start points, equality and stored round trips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/shape.h"
#include "gfxtest.h"
#include "recorder.h"

namespace {

using ShapesTest = GraphicsTest;

// Copies no points: the list refers to the caller's own storage, so the vector must not be resized
// or destroyed while the list is in use. This is also why the parameter is not const.
GPointList Copied(std::vector<GShortPoint>& points) {
  return GPointList{1, points.data(), points.data(), static_cast<uint32_t>(points.size())};
}

// Reads the points a shape keeps. The start point of a poly-line is not among them and has to be
// asked for separately.
std::vector<GShortPoint> PointsOfShapes(const GShapeGraphic& s) {
  std::vector<GShortPoint> out;
  for (uint32_t i = 0; i < s.GetPointCount(); ++i) out.push_back(s.GetPoint(i));
  return out;
}

// A poly-line of {10, 10}, {20, 10}, {20, 20} starts at the first point and keeps the other two;
// with one point it keeps none, and with none it starts at {0, 0}. The line and curve runs keep
// every point and report {0, 0} as their start.
TEST_F(ShapesTest, OnlyAPolyLineTakesItsFirstPointAsTheStart) {
  struct Case {
    const char* name;
    std::vector<GShortPoint> points;
    GShortPoint start;
    std::vector<GShortPoint> kept;
  };
  const Case cases[] = {
      {"poly-line", {{10, 10}, {20, 10}, {20, 20}}, {10, 10}, {{20, 10}, {20, 20}}},
      {"poly-line of one point", {{5, 6}}, {5, 6}, {}},
      {"empty poly-line", {}, {0, 0}, {}},
      {"line run", {{10, 10}, {20, 10}}, {0, 0}, {{10, 10}, {20, 10}}},
      {"curve run", {{1, 2}, {3, 4}, {5, 6}}, {0, 0}, {{1, 2}, {3, 4}, {5, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GShortPoint> points = c.points;
    std::unique_ptr<GShapeGraphic> shape;
    const std::string name = c.name;
    // The beginning of the case name picks the class, so renaming a case can change what is built.
    // "poly-line" and "empty poly-line" match neither prefix and fall through to the poly-line.
    if (name.starts_with("line")) {
      shape = std::make_unique<GPolyLineToGraphic>(Copied(points), nullptr, 0);
    } else if (name.starts_with("curve")) {
      shape = std::make_unique<GPolyBezierToGraphic>(Copied(points), nullptr, 0);
      // Three points make one curve segment, since a run takes two control points and an end point
      // and continues from where the path already is.
      EXPECT_EQ(shape->GetSegmentCount(), 1u);
    } else {
      shape = std::make_unique<GPolyLineGraphic>(Copied(points), nullptr, 0);
    }
    EXPECT_EQ(shape->GetStartPoint(), c.start);
    EXPECT_EQ(PointsOfShapes(*shape), c.kept);
  }
}

TEST_F(ShapesTest, EachPiecePlaysOnItsHook) {
  std::vector<GShortPoint> pts = {{0, 0}, {1, 1}, {2, 2}};
  GPolyLineGraphic line(Copied(pts), nullptr, 0);
  GPolyLineToGraphic lineTo(Copied(pts), nullptr, 0);
  GPolyBezierToGraphic bezierTo(Copied(pts), nullptr, 0);
  GEllipseGraphic ellipse({0, 0, 10, 20}, GShapeGraphic::kDefaultMode, nullptr, 0);
  GRecordingNode node;
  // A result other than the node's default 0 shows that PlayOn returns the hook's answer.
  node.result = 4;
  EXPECT_EQ(line.PlayOn(node), 4);
  EXPECT_EQ(lineTo.PlayOn(node), 4);
  EXPECT_EQ(bezierTo.PlayOn(node), 4);
  EXPECT_EQ(ellipse.PlayOn(node), 4);
  const std::vector<std::pair<std::string, const void*>> want = {{"DrawPolyline", &line},
                                                                  {"DrawPolylineTo", &lineTo},
                                                                  {"DrawPolyBezierTo", &bezierTo},
                                                                  {"DrawEllipse", &ellipse}};
  // Comparing the whole list also rules out extra calls and a wrong order. The addresses show that
  // each piece passed itself to its hook.
  EXPECT_EQ(node.calls, want);
  EXPECT_EQ(ellipse.IsBoxValid(), 1);
  EXPECT_EQ(ellipse.GetPointCount(), 0u);
}

// The first two point lists differ only in their first point, so both poly-lines keep {5, 5}, {9,
// 9} and only the start point can make them unequal. The line run and the curve run hold the same
// points, which leaves the class as their difference.
TEST_F(ShapesTest, PolyLinesWithOtherStartPointsDifferAndPiecesOfOtherClassesDiffer) {
  std::vector<GShortPoint> a = {{0, 0}, {5, 5}, {9, 9}};
  std::vector<GShortPoint> b = {{1, 1}, {5, 5}, {9, 9}};
  std::vector<GShortPoint> rest = {{5, 5}, {9, 9}};
  GPolyLineGraphic first(Copied(a), nullptr, 0);
  GPolyLineGraphic same(Copied(a), nullptr, 0);
  GPolyLineGraphic other(Copied(b), nullptr, 0);
  GPolyLineToGraphic run(Copied(rest), nullptr, 0);
  GPolyLineToGraphic sameRun(Copied(rest), nullptr, 0);
  GPolyBezierToGraphic curve(Copied(rest), nullptr, 0);
  EXPECT_TRUE(first.Equals(&same));
  EXPECT_FALSE(first.Equals(&other));
  EXPECT_TRUE(run.Equals(&sameRun));
  EXPECT_FALSE(run.Equals(&curve));
}

// Four pieces in four encodings make sixteen round trips. The ellipse has a negative left edge and
// mode 1, so a sign or a mode lost in storing would show.
TEST_F(ShapesTest, StoredPiecesComeBackFromTheFactoryAsTheirOwnClassInEveryEncoding) {
  std::vector<GShortPoint> pts = {{10, 10}, {20, 10}, {20, 20}};
  GPolyLineGraphic line(Copied(pts), nullptr, 0);
  GPolyLineToGraphic lineTo(Copied(pts), nullptr, 0);
  GPolyBezierToGraphic bezierTo(Copied(pts), nullptr, 0);
  GEllipseGraphic ellipse({-5, 0, 10, 20}, 1, nullptr, 0);
  const GShapeGraphic* shapes[] = {&line, &lineTo, &bezierTo, &ellipse};
  for (const GShapeGraphic* shape : shapes) {
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(testing::Message() << shape->TypeId() << " kind " << kind);
      GCountedPtr back = RoundTrip(shape, kind);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->TypeId(), shape->TypeId());
      EXPECT_TRUE(back->Equals(shape));
      const auto* restored = dynamic_cast<const GShapeGraphic*>(back.Get());
      ASSERT_NE(restored, nullptr);
      // For the poly-line this is {10, 10}, which is not among its kept points, so a stored form
      // holding just those would lose it.
      EXPECT_EQ(restored->GetStartPoint(), shape->GetStartPoint());
    }
  }
  GCountedPtr made(GClassFactory::Create(classid::kPolyLineToGraphic));
  EXPECT_NE(made.As<GPolyLineToGraphic>(), nullptr);
}

}  // namespace
