// Vector shapes of the PCL 5e back-end read back with the PCL 5 tokenizer and the QX-GL/2 argument
// reader: ellipses as Bezier figures, polygons painted again from the printer's polygon buffer,
// rectangles under clips, pen widths, dashes, caps and joins, and the integer sine and arctangent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/brush.h"
#include "graphics/cap.h"
#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/graphic.h"
#include "graphics/joint.h"
#include "graphics/paint.h"
#include "graphics/pen.h"
#include "graphics/shape.h"
#include "pcl5test.h"
#include "support/gl2_reader.h"

namespace {

using pcl5test::Configuration;
using pcl5test::Job;
using pcl5test::ValueState;
using drvtest::Gl2DecodePolyline;
using drvtest::Gl2Numbers;
using drvtest::Pcl5Tokens;

GColorPaint* PaintPcl5vec(uint8_t r, uint8_t g, uint8_t b) { return new GColorPaint(new GRGBColor(r, g, b, 255)); }

// A job on a page, in QX-GL/2 with its set-up written; the output cleared.
struct VectorJob {
  explicit VectorJob(std::initializer_list<uint32_t> capabilities = {1, 2}, int16_t resolution = 600)
      : job(Configuration(capabilities)) {
    auto* doc = ValueState(246, {{attrid::kPrintColorAsGray, 0}});
    auto* res = new GAttributeComposite(attrid::kResolution);
    res->AddChild(new GValueAttribute(resolution, attrid::kResolutionX));
    res->AddChild(new GValueAttribute(resolution, attrid::kResolutionY));
    doc->AddChild(res);
    EXPECT_EQ(job.Start(doc), 0);
    EXPECT_EQ(job.Page(), 0);
    job.device->EnterGL2(0xF);
    Mark();
  }
  void Brush(uint8_t r, uint8_t g, uint8_t b) {
    GBrush brush(PaintPcl5vec(r, g, b), 0);
    job.device->VisitBrush(&brush);
  }
  void Pen(int16_t width) {
    GPen pen(width, PaintPcl5vec(0, 0, 0), 0);
    job.device->VisitPen(&pen);
  }
  void NoPen() {
    GNoPen none;
    job.device->VisitNoPen(&none);
  }
  // Marks the output so far: Since() reads what comes after it (the tokenizer still reads the whole job,
  // so that it knows the mode).
  void Mark() { mark = job.Out().size(); }
  Pcl5Tokens Since() {
    Pcl5Tokens tokens = job.Tokens();
    std::vector<drvtest::Pcl5Token> after;
    for (auto& t : tokens.tokens)
      if (t.offset >= mark) after.push_back(std::move(t));
    tokens.tokens = std::move(after);
    return tokens;
  }
  Job job;
  size_t mark = 0;
};

std::vector<std::string> Names(const Pcl5Tokens& tokens) {
  std::vector<std::string> names;
  for (const auto& t : tokens.tokens) names.push_back(t.name);
  return names;
}

// The points a "PE" figure visits, from its absolute start through its relative moves.
std::vector<GShortPoint> PolylinePoints(const Pcl5Tokens& tokens) {
  std::vector<GShortPoint> points;
  int32_t x = 0, y = 0;
  for (size_t i : tokens.FindAll("PE")) {
    const auto read = Gl2DecodePolyline(tokens.tokens[i].value);
    EXPECT_TRUE(read.ok) << read.error;
    for (const auto& m : read.moves) {
      x = m.absolute ? m.x : x + m.x;
      y = m.absolute ? m.y : y + m.y;
      points.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
    }
  }
  return points;
}

TEST(Pcl5eVectors, AnEllipseIsOneFigureOfThirteenBezierPointsFromTheTopCentre) {
  VectorJob v;
  v.Brush(30, 80, 200);
  v.NoPen();
  v.Mark();
  GRectangleGraphic box(GShortRect{1000, 2000, 3000, 3000}, nullptr, 0);
  auto* ellipse = reinterpret_cast<GEllipseGraphic*>(static_cast<GShapeGraphic*>(&box));
  ASSERT_EQ(v.job.device->DrawEllipse(ellipse), 0);
  const Pcl5Tokens tokens = v.Since();
  const auto names = Names(tokens);
  const auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  // Pen up to the start, the polygon buffer opened, the curve, the buffer closed and filled.
  EXPECT_LT(at("PU"), at("PM"));
  EXPECT_LT(at("PM"), at("BZ"));
  EXPECT_EQ(tokens.Count("PM"), 2u);
  EXPECT_EQ(tokens.Count("FP"), 1u);
  EXPECT_EQ(tokens.Count("EP"), 0u);
  const auto start = Gl2Numbers(tokens.tokens[*tokens.Find("PU")].value);
  EXPECT_EQ(start, (std::vector<double>{2000, 2000}));
  const auto curve = Gl2Numbers(tokens.tokens[*tokens.Find("BZ")].value);
  ASSERT_EQ(curve.size(), 24u);  // 12 points after the start: four segments
  // Every segment ends on the ellipse, within a dot of it; the last at the start.
  for (size_t s = 0; s < 4; ++s) {
    const double x = curve[s * 6 + 4], y = curve[s * 6 + 5];
    const double ex = (x - 2000) / 1000, ey = (y - 2500) / 500;
    EXPECT_NEAR(ex * ex + ey * ey, 1.0, 0.01) << "segment " << s;
  }
  EXPECT_EQ(curve[22], 2000);
  EXPECT_EQ(curve[23], 2000);
  // Clockwise on the page: the first segment ends at the right.
  EXPECT_NEAR(curve[4], 3000, 2);
  EXPECT_NEAR(curve[5], 2500, 2);
}

TEST(Pcl5eVectors, ArcPointsBeyondTheSixteenBitRangeAreClampedNotWrapped) {
  std::array<GShortPoint, GPcl5e::kArcPointCount> points{};
  const GShortRect box{-32768, -32768, 32767, 32767};
  const GShortPoint top{0, -32768};
  ASSERT_EQ(GPcl5e::ArcPoints(box, top, top, 0, points), 13);
  // The rightmost point lies one dot beyond the range: it stays at the right edge.
  EXPECT_EQ(points[3].x, 32767);
  EXPECT_EQ(points[3].y, 0);
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(i);
    // Control points beyond the box are clamped to its edges, never carried round to the other side.
    if (i == 1 || i == 2) { EXPECT_GT(points[static_cast<size_t>(i)].x, 0); }
  }
  // Mode 1 gives the same points in reverse order.
  std::array<GShortPoint, GPcl5e::kArcPointCount> reversed{};
  ASSERT_EQ(GPcl5e::ArcPoints(box, top, top, 1, reversed), 13);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(reversed[static_cast<size_t>(i)], points[static_cast<size_t>(12 - i)]);
}

TEST(Pcl5eVectors, APolygonDrawnAgainRightAfterwardsIsPaintedWithoutItsPoints) {
  VectorJob v;
  v.Brush(220, 30, 40);
  v.Pen(10);
  v.Mark();
  GShortPoint corners[] = {{100, 100}, {900, 150}, {500, 800}};
  const GPointList list{0, nullptr, corners, 3};
  GPolygonGraphic polygon(list, nullptr, 0);
  ASSERT_EQ(v.job.device->DrawPolygon(&polygon), 0);
  const Pcl5Tokens first = v.Since();
  const std::vector<GShortPoint> points = PolylinePoints(first);
  // The figure starts at the polygon's closing point, runs through the corners and closes.
  const std::vector<GShortPoint> expected = {{500, 800}, {500, 800}, {100, 100}, {900, 150}, {500, 800}, {500, 800}};
  EXPECT_EQ(points, expected);
  EXPECT_EQ(first.Count("FP"), 1u);
  EXPECT_EQ(first.Count("EP"), 1u);
  v.Mark();

  GPolygonGraphic again(list, nullptr, 0);
  ASSERT_EQ(v.job.device->DrawPolygon(&again), 0);
  const Pcl5Tokens second = v.Since();
  EXPECT_EQ(second.Count("PE"), 0u);
  EXPECT_EQ(second.Count("PM"), 0u);
  EXPECT_EQ(second.Count("FP"), 1u);
  EXPECT_EQ(second.Count("EP"), 1u);
  v.Mark();

  // A different polygon sends its points.
  GShortPoint other[] = {{100, 100}, {900, 150}, {500, 801}};
  GPolygonGraphic changed(GPointList{0, nullptr, other, 3}, nullptr, 0);
  ASSERT_EQ(v.job.device->DrawPolygon(&changed), 0);
  EXPECT_EQ(v.Since().Count("PE"), 2u);
}

TEST(Pcl5eVectors, PolylinesAndCurvesReadBackToTheirPoints) {
  VectorJob v;
  v.Pen(4);
  GNoBrush none;
  v.job.device->VisitNoBrush(&none);
  v.Mark();
  // A polyline: a pen-up move to its start, then its points relative to the pen, stroked directly.
  GShortPoint line[] = {{300, 100}, {300, 400}, {-200, 40}, {32000, 32000}};
  GRectangleGraphic shape(GShortRect{0, 0, 0, 0}, nullptr, 0);
  shape.SetPoints(GPointList{0, nullptr, line, 4});
  shape.SetStartPoint({100, 100});
  ASSERT_EQ(v.job.device->DrawPolyline(reinterpret_cast<GPolyLineGraphic*>(static_cast<GShapeGraphic*>(&shape))), 0);
  Pcl5Tokens tokens = v.Since();
  EXPECT_EQ(PolylinePoints(tokens),
            (std::vector<GShortPoint>{{100, 100}, {300, 100}, {300, 400}, {-200, 40}, {32000, 32000}}));
  EXPECT_EQ(tokens.Count("PM"), 0u);
  EXPECT_EQ(tokens.Count("EP"), 0u);

  // A poly-Bezier: a pen-up move to its start, then its segments as absolute points.
  v.Mark();
  GShortPoint curve[] = {{50, 50}, {100, 0}, {200, 0}, {250, 50}, {300, 100}, {400, 100}, {450, 50}};
  GPolyBezierGraphic bezier(GPointList{0, nullptr, curve, 7}, nullptr, 0);
  ASSERT_EQ(v.job.device->DrawPolyBezier(&bezier), 0);
  tokens = v.Since();
  ASSERT_EQ(tokens.Count("PU"), 1u);
  EXPECT_EQ(Gl2Numbers(tokens.tokens[*tokens.Find("PU")].value), (std::vector<double>{50, 50}));
  ASSERT_EQ(tokens.Count("BZ"), 1u);
  EXPECT_EQ(Gl2Numbers(tokens.tokens[*tokens.Find("BZ")].value),
            (std::vector<double>{100, 0, 200, 0, 250, 50, 300, 100, 400, 100, 450, 50}));
  EXPECT_EQ(tokens.Count("PM"), 0u);
}

TEST(Pcl5eVectors, ATextCompositePlayedWholeFillsItsRectanglesAsDrawnOneByOne) {
  const GShortRect boxes[] = {{100, 200, 400, 600}, {100, 580, 400, 590}};
  auto names = [&boxes](bool whole) {
    VectorJob v({1, 2, 8});
    v.Brush(0, 170, 220);
    v.NoPen();
    v.Mark();
    if (whole) {
      GTextGraphic text;
      for (const GShortRect& box : boxes) text.AddChild(new GRectangleGraphic(box, nullptr, 0));
      EXPECT_EQ(text.PlayOn(*v.job.device), 0);
    } else {
      for (const GShortRect& box : boxes) {
        GRectangleGraphic rect(box, nullptr, 0);
        EXPECT_EQ(v.job.device->DrawRectangle(&rect), 0);
      }
    }
    const Pcl5Tokens tokens = v.Since();
    std::vector<std::string> out;
    for (const auto& t : tokens.tokens) out.push_back(t.name + t.value);
    return out;
  };
  const std::vector<std::string> separately = names(false);
  EXPECT_EQ(names(true), separately);
  EXPECT_EQ(std::count_if(separately.begin(), separately.end(), [](const std::string& t) { return t.starts_with("RQ"); }),
            2);
}

TEST(Pcl5eVectors, RectanglesFillTheirBoxCutToTheClip) {
  struct Case {
    const char* name;
    std::initializer_list<uint32_t> capabilities;
    GShortRect clip;  // empty: no clip
    GShortRect rect;
    std::vector<std::string> names;
    std::vector<std::vector<double>> arguments;  // of PU and RQ or RR
  };
  const GShortRect none{0, 0, 0, 0};
  const Case cases[] = {
      {"quick fill", {1, 2, 8}, none, {100, 200, 400, 600}, {"PU", "RQ"}, {{100, 200}, {300, 400}}},
      {"fill", {1, 2}, none, {100, 200, 400, 600}, {"PU", "RR"}, {{100, 200}, {300, 400}}},
      {"empty", {1, 2, 8}, none, {100, 200, 100, 600}, {}, {}},
      {"cut", {1, 2, 8}, {0, 0, 300, 300}, {100, 200, 400, 600}, {"IW", "PU", "RQ"}, {{100, 200}, {200, 100}}},
      {"outside", {1, 2, 8}, {0, 0, 50, 50}, {100, 200, 400, 600}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorJob v(c.capabilities);
    v.Brush(0, 170, 220);
    v.NoPen();
    if (c.clip.right != 0) {
      GClipToSingleRectangle clip(c.clip, 0, 0, 0);
      v.job.device->VisitClipToSingleRectangle(&clip);
      v.job.device->EnterGL2(GPcl5e::kRestoreInputWindow);
    }
    // The brush's colour goes out first.
    GRectangleGraphic first(GShortRect{10, 10, 20, 20}, nullptr, 0);
    v.job.device->DrawRectangle(&first);
    v.job.device->EnterGL2(GPcl5e::kRestoreInputWindow);
    v.Mark();
    GRectangleGraphic rect(c.rect, nullptr, 0);
    ASSERT_EQ(v.job.device->DrawRectangle(&rect), 0);
    const Pcl5Tokens tokens = v.Since();
    std::vector<std::string> names;
    std::vector<std::vector<double>> arguments;
    for (const auto& t : tokens.tokens) {
      names.push_back(t.name);
      if (t.name != "IW") arguments.push_back(Gl2Numbers(t.value));
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(arguments, c.arguments);
  }
}

TEST(Pcl5eVectors, UnderSeveralClipRectanglesAFillPaintsOnlyWhereTheyLieInsideIt) {
  VectorJob v({1, 2, 8});
  v.Brush(40, 160, 70);
  v.NoPen();
  const GShortRect rects[] = {{0, 0, 200, 200}, {300, 300, 500, 500}, {1000, 1000, 1100, 1100}};
  auto* clip = new GClipToRectangle(rects, 0, 0, 0);
  v.job.device->GetSubState(attrid::kGraphicState)->SetAttribute(clip);
  v.job.device->VisitClipToRectangle(clip);
  v.Mark();
  GRectangleGraphic rect(GShortRect{100, 100, 400, 400}, nullptr, 0);
  ASSERT_EQ(v.job.device->DrawRectangle(&rect), 0);
  const Pcl5Tokens tokens = v.Since();
  std::vector<std::vector<double>> boxes;
  const auto pus = tokens.FindAll("PU");
  const auto rqs = tokens.FindAll("RQ");
  ASSERT_EQ(pus.size(), rqs.size());
  for (size_t i = 0; i < pus.size(); ++i) {
    const auto p = Gl2Numbers(tokens.tokens[pus[i]].value);
    const auto s = Gl2Numbers(tokens.tokens[rqs[i]].value);
    boxes.push_back({p[0], p[1], p[0] + s[0], p[1] + s[1]});
  }
  // The parts of the first two clip rectangles inside the rectangle; nothing of the third.
  EXPECT_EQ(boxes, (std::vector<std::vector<double>>{{100, 100, 200, 200}, {300, 300, 400, 400}}));
}

TEST(Pcl5eVectors, PenWidthsAreWrittenInMillimetresOnceEach) {
  struct Case {
    int16_t width;
    std::string text;
  };
  // Dots + 1 at 24 dots per millimetre, plus 0.001, truncated in single precision to three decimals.
  const Case cases[] = {{0, "0.084"}, {1, "0.084"}, {11, "0.500"}, {47, "2.000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    VectorJob v;
    v.Pen(c.width);
    v.Pen(c.width);
    const Pcl5Tokens tokens = v.Since();
    ASSERT_EQ(tokens.Count("PW"), 1u);
    EXPECT_EQ(tokens.tokens[*tokens.Find("PW")].value, c.text);
  }
}

TEST(Pcl5eVectors, DashLengthsAreScaledByTheResolution) {
  struct Case {
    int16_t resolution;
    std::string pattern;
  };
  for (const Case& c : {Case{600, "1,3.75,1"}, Case{300, "1,7.50,1"}}) {
    SCOPED_TRACE(c.resolution);
    VectorJob v({1, 2}, c.resolution);
    std::unique_ptr<int16_t[]> dashes(new int16_t[2]{60, 30});
    GDashedPen pen(std::move(dashes), 2, 2, PaintPcl5vec(0, 0, 0), 0, 0);
    v.job.device->VisitDashedPen(&pen);
    Pcl5Tokens tokens = v.Since();
    ASSERT_EQ(tokens.Count("UL"), 1u);
    EXPECT_EQ(Gl2Numbers(tokens.tokens[*tokens.Find("UL")].value), (std::vector<double>{1, 60, 30}));
    ASSERT_EQ(tokens.Count("LT"), 1u);
    EXPECT_EQ(tokens.tokens[*tokens.Find("LT")].value, c.pattern);
    // A plain pen returns to solid lines.
    v.Mark();
    v.Pen(2);
    tokens = v.Since();
    ASSERT_EQ(tokens.Count("LT"), 1u);
    EXPECT_EQ(tokens.tokens[*tokens.Find("LT")].value, "");
  }
}

TEST(Pcl5eVectors, CapsAndJoinsOutsideTheirTablesWriteNothing) {
  struct Case {
    bool cap;
    int32_t value;
    std::string written;  // the "LA" arguments, empty for nothing
  };
  const Case cases[] = {
      {true, 0, "1,4"},  {true, 1, "1,2"},  {true, 2, "1,1"},  {true, 3, ""},  {true, -1, ""},
      {false, 1, "2,4"}, {false, 2, "2,5"}, {false, 3, "2,6"}, {false, 4, ""}, {false, -2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.cap ? "cap " : "joint ") << c.value);
    VectorJob v;
    v.job.device->LeaveGL2(0);
    v.Mark();
    if (c.cap) {
      GCap cap(c.value, 0);
      v.job.device->VisitCap(&cap);
    } else {
      GJoint joint(c.value, 0);
      v.job.device->VisitJoint(&joint);
    }
    const Pcl5Tokens tokens = v.Since();
    if (c.written.empty()) {
      EXPECT_TRUE(tokens.tokens.empty()) << testing::PrintToString(tokens.Lines());
    } else {
      ASSERT_EQ(tokens.Count("LA"), 1u);
      EXPECT_EQ(tokens.tokens[*tokens.Find("LA")].value, c.written);
    }
  }
  VectorJob v;
  GMiterJoint miter(7.9f, 0);
  v.job.device->VisitMiterJoint(&miter);
  EXPECT_EQ(v.Since().tokens[*v.Since().Find("LA")].value, "2,1,3,7");
}

TEST(Pcl5eVectors, IntegerSineFollowsTheSineEveryTenthOfADegree) {
  // Linear steps between whole degrees and the halving of the table's values keep the sine within five
  // parts in 65536; at whole degrees within two.
  const double pi = std::acos(-1.0);
  for (int32_t a = -3600; a < 7200; ++a) {
    const double exact = std::sin(a / 10.0 * pi / 180.0);
    const double sine = GPcl5e::SinTenths(a) / 32768.0;
    ASSERT_NEAR(sine, exact, (a % 10 == 0 ? 2.0 : 5.0) / 65536.0) << "angle " << a;
    ASSERT_EQ(GPcl5e::CosTenths(a), GPcl5e::SinTenths(a + 900));
  }
  EXPECT_EQ(GPcl5e::SinTenths(900), 32768);
  EXPECT_EQ(GPcl5e::SinTenths(2700), -32768);
  EXPECT_EQ(GPcl5e::SinTenths(0), 0);
  EXPECT_EQ(GPcl5e::SinTenths(300), 16384);
}

TEST(Pcl5eVectors, IntegerArctangentGivesTenthsOfADegreeByQuadrant) {
  struct Case {
    int32_t dx, dy, angle;
  };
  const Case cases[] = {
      {0, 0, 0},       {5, 0, 0},        {0, 5, 900},      {-5, 0, 1800},   {0, -5, 2700},
      {1, 1, 450},     {-1, 1, 1350},    {-1, -1, 2250},   {1, -1, 3150},   {1000, 577, 299},
      {577, 1000, 601}, {-1000, 577, 1501}, {100, 1, 5},    {1, 100, 895},   {-30000, -1, 1800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    EXPECT_EQ(GPcl5e::Atan2Tenths(c.dx, c.dy), c.angle);
    // Within a tenth and a half of the exact angle.
    if (c.dx != 0 || c.dy != 0) {
      double exact = std::atan2(c.dy, c.dx) * 1800.0 / std::acos(-1.0);
      if (exact < 0) exact += 3600.0;
      double diff = std::fabs(exact - c.angle);
      if (diff > 1800) diff = 3600 - diff;
      EXPECT_LE(diff, 1.5);
    }
  }
}

}  // namespace
