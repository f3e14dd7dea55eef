// The PCL XL back-end's vector drawing and graphics state: paths, relative point runs, painting with
// transparency, line attributes, clipping, pen and brush sources, raster operations and the page transform.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/brush.h"
#include "graphics/cap.h"
#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/fillmode.h"
#include "graphics/graphic.h"
#include "graphics/joint.h"
#include "graphics/paint.h"
#include "graphics/pen.h"
#include "graphics/rop.h"
#include "graphics/shape.h"
#include "graphics/transform.h"
#include "ostreltest.h"
#include "pclxl/ostrel.h"
#include "support/pclxl_capture.h"
#include "support/pclxl_tokenizer.h"

namespace {

using drvtest::XLBytes;
using drvtest::XLHex;
using drvtest::XLTokenize;
using xltest::Job;
using xltest::ValueConfiguration;
using xltest::ValueState;
using Lines = std::vector<std::string>;

// Points copied by the shape that takes them.
GPointList Points(std::vector<GShortPoint>& points) {
  // An empty vector gives a list with a count of 0, which the test of empty figures uses. The
  // vector must stay alive until the shape has been constructed.
  return GPointList{1, points.data(), points.data(), static_cast<uint32_t>(points.size())};
}

// A job in its first page, with the channel's bytes so far forgotten; kind 0 grey, 1 colour.
struct PageJob : Job {
  // The document state takes 0 under id 296 for a colour job and 1 for a grey one, the reverse of
  // the flag. Fatal assertions are not allowed in a constructor, so a failed start is recorded and
  // the test goes on.
  explicit PageJob(bool color = false, GConfiguration* configuration = nullptr) : Job(configuration) {
    EXPECT_EQ(Start(ValueState(attrid::kDocumentState, {{296, static_cast<int16_t>(color ? 0 : 1)}})), 0);
    EXPECT_EQ(Page(), 0);
    Clear();
  }
  // The commands written since the last call.
  Lines Take() {
    // Clearing after the read gives each step of a test its own list of commands. Tests that
    // compare raw bytes use Out directly.
    const auto tokens = XLTokenize(Out());
    EXPECT_TRUE(tokens.ok) << tokens.error;
    Clear();
    return tokens.Lines();
  }
};

// Steps from (0, 0) through the points, as the shape of a polyline-to.
std::vector<GShortPoint> Walk(std::initializer_list<GShortPoint> points) { return {points}; }

// ---- relative point runs ----------------------------------------------------------------------------------

// A nested polyline-to writes only its runs; the steps run from the current point (0, 0).
Lines NestedPolylineTo(std::vector<GShortPoint> points) {
  PageJob job;
  GPathGraphic path(nullptr, 0);
  std::vector<GShortPoint> copy = points;
  // The path takes over the child, hence the new. Because the polyline is nested, it adds its runs
  // without a NewPath or PaintPath of its own.
  path.AddChild(new GPolyLineToGraphic(Points(copy), nullptr, 0));
  job.device->DrawPath(&path);
  Lines lines = job.Take();
  // NewPath first, PaintPath last: the runs lie between them.
  EXPECT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "NewPath");
  EXPECT_EQ(lines.back(), "PaintPath");
  return Lines(lines.begin() + 1, lines.end() - 1);
}

TEST(OstrelPointRuns, RunsFollowTheStretchesOfSmallSteps) {
  // Steps of 1 are small, steps of 200 are not.
  auto walk = [](const std::string& kinds) {
    // Only x moves. "ssL" gives 1, 2, 202: the printer gets the differences 1, 1, 200, and 200
    // does not fit a signed byte.
    std::vector<GShortPoint> points;
    GShortPoint p;
    for (char c : kinds) {
      p.x = static_cast<int16_t>(p.x + (c == 's' ? 1 : 200));
      points.push_back(p);
    }
    return points;
  };
  auto run = [](int points, int type) {
    return "LineRelPath NumberOfPoints=uint16(" + std::to_string(points) + ") PointType=ubyte(" +
           std::to_string(type) + ")";
  };
  // Type 1 sends two bytes a point and type 3 four. In these rows six small steps beside a long
  // one earn a run of their own, while five are absorbed into the 16-bit run, as in sssssL, which
  // goes as six points. A list of small steps alone goes as bytes from two steps on, and a lone
  // step goes as 16-bit.
  struct Case {
    const char* kinds;
    std::vector<std::pair<int, int>> runs;  // points, point type
  } cases[] = {
      {"ssssssL", {{6, 1}, {1, 3}}},
      {"LLLssssssL", {{3, 3}, {6, 1}, {1, 3}}},
      {"ss", {{2, 1}}},
      {"sssss", {{5, 1}}},
      {"s", {{1, 3}}},
      {"L", {{1, 3}}},
      {"ssLs", {{4, 3}}},
      {"Lss", {{3, 3}}},
      {"sssssLssssss", {{6, 3}, {6, 1}}},
      {"ssssssssss", {{10, 1}}},
  };
  for (const Case& c : cases) {
    const Lines lines = NestedPolylineTo(walk(c.kinds));
    // Stops before the loop indexes a run that was not written.
    ASSERT_EQ(lines.size(), c.runs.size()) << c.kinds;
    for (size_t i = 0; i < c.runs.size(); ++i) {
      // Cuts the line at its data, so the count and the type are compared and the coordinates are
      // left to the tests below.
      EXPECT_EQ(lines[i].substr(0, lines[i].find(" data")), run(c.runs[i].first, c.runs[i].second))
          << c.kinds << " run " << i;
    }
  }
}

TEST(OstrelPointRuns, MixedStepsGoAsOneRunOfSixteenBitPoints) {
  PageJob job;
  std::vector<GShortPoint> points = Walk({{10, 0}, {20, 5}, {400, 5}, {410, 5}});
  // Three of the four steps would fit a byte, but the step of 380 in the middle leaves no stretch
  // long enough to split off.
  GPolyLineToGraphic line(Points(points), nullptr, 0);
  EXPECT_EQ(job.device->DrawPolylineTo(&line), 0);
  // LineRelPath NumberOfPoints 4, PointType 3, 16 bytes: (10, 0) (10, 5) (380, 0) (10, 0); then the paint
  // step, without NewPath.
  EXPECT_EQ(XLHex(job.Out()), XLHex(XLBytes("C1 04 00 F8 4D  C0 03 F8 50  9D  FB 10"
                                            " 0A 00 00 00  0A 00 05 00  7C 01 00 00  0A 00 00 00"
                                            " 86")));
  // The current point is the last absolute point and not the last step, so a following relative
  // run starts from the right place.
  EXPECT_EQ(job.device->GetCurrentPoint(), (GShortPoint{410, 5}));
}

TEST(OstrelPointRuns, SmallStepsGoAsSignedBytes) {
  PageJob job;
  // The steps reach -127 and 127, near both ends of the signed byte range. As bytes, -1 is FF,
  // -127 is 81 and 127 is 7F.
  std::vector<GShortPoint> points = Walk({{1, -1}, {-126, 0}, {0, 127}});
  GPolyLineToGraphic line(Points(points), nullptr, 0);
  GPathGraphic path(nullptr, 0);
  // The path takes over its children, so it gets a copy and not the shape on the stack.
  path.AddChild(line.Copy());
  job.device->DrawPath(&path);
  // NewPath; LineRelPath 3 points PointType 1: (1, -1) (-127, 1) (126, 127); PaintPath.
  EXPECT_EQ(XLHex(job.Out()), XLHex(XLBytes("85  C1 03 00 F8 4D  C0 01 F8 50  9D  FB 06  01 FF 81 01 7E 7F  86")));
}

TEST(OstrelPointRuns, AListLongerThanACountCanHoldIsSplitIntoRuns) {
  PageJob job;
  std::vector<GShortPoint> points;
  // 40000 steps of 200 (16-bit points), then 70000 small ones.
  for (int i = 0; i < 40000; ++i) points.push_back({static_cast<int16_t>(i % 2 == 0 ? 200 : 0), 0});
  for (int i = 0; i < 70000; ++i) points.push_back({static_cast<int16_t>(i % 2), 0});
  GPolyLineToGraphic line(Points(points), nullptr, 0);
  job.device->DrawPolylineTo(&line);
  const auto tokens = XLTokenize(job.Out());
  ASSERT_TRUE(tokens.ok) << tokens.error;
  std::vector<std::pair<double, double>> runs;  // points, type
  for (const auto& c : tokens.commands) {
    // 9D is the LineRelPath operator, 4D its number of points and 50 its point type, as in the
    // byte streams above.
    if (c.op != 0x9D) continue;
    runs.emplace_back(c.Find(0x4D)->value.values[0], c.Find(0x50)->value.values[0]);
    // The data length must agree with the declared count: two bytes a point for type 1, four for
    // type 3.
    EXPECT_EQ(c.data.size(), c.Find(0x4D)->value.values[0] * (c.Find(0x50)->value.values[0] == 1 ? 2 : 4));
  }
  // A run holds at most 32767 points, the largest signed 16-bit number. The 40000 long steps split
  // into 32767 and 7233, the 70000 small ones into 32767 twice and 4466.
  const std::vector<std::pair<double, double>> expected = {
      {32767, 3}, {40000 - 32767, 3}, {32767, 1}, {32767, 1}, {70000 - 2 * 32767, 1}};
  EXPECT_EQ(runs, expected);
}

TEST(OstrelPointRuns, PolygonStartsWithAZeroStepAndClosesItsSubPath) {
  PageJob job;
  // The list repeats its first point at the end. Four points still go out as four steps, because
  // the first is the step from the start to itself.
  std::vector<GShortPoint> points{{100, 100}, {300, 100}, {300, 300}, {100, 100}};
  GPolygonGraphic polygon(Points(points), nullptr, 0);
  EXPECT_EQ(job.device->DrawPolygon(&polygon), 0);
  // The cursor is set to (100, 100), then come the steps (0, 0), (200, 0), (0, 200) and (-200,
  // -200), with C8 00 for 200 and 38 FF for -200. 84 closes the sub-path before 86 paints it.
  EXPECT_EQ(XLHex(job.Out()), XLHex(XLBytes("85  D3 64 00 64 00 F8 4C 6B"
                                            "  C1 04 00 F8 4D  C0 03 F8 50  9D  FB 10"
                                            "  00 00 00 00  C8 00 00 00  00 00 C8 00  38 FF 38 FF"
                                            "  84  86")));
}

TEST(OstrelPointRuns, BezierGroupsAreDisplacedFromTheirStartPoint) {
  // All three points of a group are measured from the group's start, not from each other. The
  // second group starts at (16, 16), so (18, 16), (20, 18), (22, 22) become (2, 0), (4, 2), (6,
  // 6). One left-over point becomes a line, and of two the first serves as both control points. A
  // single group goes as 16-bit points even when it is small.
  struct Case {
    const char* name;
    std::vector<GShortPoint> points;  // after the start point (10, 10)
    Lines expected;
  } cases[] = {
      {"two small segments",
       {{12, 10}, {14, 12}, {16, 16}, {18, 16}, {20, 18}, {22, 22}},
       {"NewPath", "SetCursor Point=sint16_xy(10,10)",
        "BezierRelPath NumberOfPoints=uint16(6) PointType=ubyte(1) data8[12]=02 00 04 02 06 06 02 00 04 02 06 06",
        "PaintPath"}},
      {"one small segment",
       {{12, 10}, {14, 12}, {16, 16}},
       {"NewPath", "SetCursor Point=sint16_xy(10,10)",
        "BezierRelPath NumberOfPoints=uint16(3) PointType=ubyte(3) data8[12]=02 00 00 00 04 00 02 00 06 00 06 00",
        "PaintPath"}},
      {"one point left over",
       {{12, 10}, {14, 12}, {16, 16}, {500, 500}},
       {"NewPath", "SetCursor Point=sint16_xy(10,10)",
        "BezierRelPath NumberOfPoints=uint16(3) PointType=ubyte(3) data8[12]=02 00 00 00 04 00 02 00 06 00 06 00",
        "LinePath EndPoint=sint16_xy(500,500)", "PaintPath"}},
      {"two points left over",
       {{400, 10}, {500, 500}},
       {"NewPath", "SetCursor Point=sint16_xy(10,10)",
        "BezierPath ControlPoint1=sint16_xy(400,10) ControlPoint2=sint16_xy(400,10) EndPoint=sint16_xy(500,500)",
        "PaintPath"}},
  };
  for (Case& c : cases) {
    PageJob job;
    std::vector<GShortPoint> all{{10, 10}};
    all.insert(all.end(), c.points.begin(), c.points.end());
    GPolyBezierGraphic curve(Points(all), nullptr, 0);
    EXPECT_EQ(job.device->DrawPolyBezier(&curve), 0);
    EXPECT_EQ(job.Take(), c.expected) << c.name;
  }
}

TEST(OstrelPointRuns, CurrentPointFollowsTheLastWholeGroup) {
  PageJob job;
  // The first three points form the group that ends at (16, 16). The fourth is left over and does
  // not move the current point.
  std::vector<GShortPoint> points{{12, 10}, {14, 12}, {16, 16}, {30, 30}};
  GPolyBezierToGraphic curve(Points(points), nullptr, 0);
  job.device->DrawPolyBezierTo(&curve);
  EXPECT_EQ(job.device->GetCurrentPoint(), (GShortPoint{16, 16}));
}

// ---- shapes and paths -------------------------------------------------------------------------------------

TEST(OstrelShapes, FiguresAtTheTopLevelArePaintedAndNestedOnesOnlyAddToThePath) {
  PageJob job;
  // Left and right are equal, so the box has no width: the path is opened, but no rectangle is
  // added and nothing is painted.
  GRectangleGraphic flat(GShortRect{10, 20, 10, 90}, nullptr, 0);
  EXPECT_EQ(job.device->DrawRectangle(&flat), 0);
  EXPECT_EQ(job.Take(), (Lines{"NewPath"}));

  GRectangleGraphic box(GShortRect{10, 20, 110, 90}, nullptr, 0);
  job.device->DrawRectangle(&box);
  EXPECT_EQ(job.Take(), (Lines{"NewPath", "RectanglePath BoundingBox=sint16_box(10,20,110,90)", "PaintPath"}));
  // After a rectangle the current point is the top left corner of its box.
  EXPECT_EQ(job.device->GetCurrentPoint(), (GShortPoint{10, 20}));

  GEllipseGraphic ellipse(GShortRect{0, 0, 50, 40}, 0, nullptr, 0);
  job.device->DrawEllipse(&ellipse);
  EXPECT_EQ(job.Take(), (Lines{"NewPath", "EllipsePath BoundingBox=sint16_box(0,0,50,40)", "PaintPath"}));

  // A path of a closed sub-path (a polyline and an ellipse) and a rectangle.
  GPathGraphic path(nullptr, 0);
  auto* sub = new GPathGraphic(nullptr, 0);
  std::vector<GShortPoint> line{{5, 5}, {300, 5}};
  // Nested, the polyline still sets the cursor to its own start. Its one step is 300 - 5 = 295, or
  // 0x127, sent as 27 01.
  sub->AddChild(new GPolyLineGraphic(Points(line), nullptr, 0));
  sub->AddChild(new GEllipseGraphic(GShortRect{0, 0, 8, 8}, 0, nullptr, 0));
  // Closing applies to the sub-path as a whole: CloseSubPath comes once after both of its children
  // and before the rectangle of the outer path.
  sub->SetClosed();
  path.AddChild(sub);
  path.AddChild(new GRectangleGraphic(GShortRect{1, 2, 3, 4}, nullptr, 0));
  EXPECT_EQ(job.device->DrawPath(&path), 0);
  // One NewPath and one PaintPath enclose everything. If a nested figure wrote its own, the parts
  // drawn before it would be lost from the path.
  EXPECT_EQ(job.Take(), (Lines{"NewPath", "SetCursor Point=sint16_xy(5,5)",
                               "LineRelPath NumberOfPoints=uint16(1) PointType=ubyte(3) data8[4]=27 01 00 00",
                               "EllipsePath BoundingBox=sint16_box(0,0,8,8)", "CloseSubPath",
                               "RectanglePath BoundingBox=sint16_box(1,2,3,4)", "PaintPath"}));
  // The flag has to be off again afterwards, or the next top-level figure would be taken for a
  // nested one and not be painted.
  EXPECT_FALSE(job.device->IsBuildingPath());
}

TEST(OstrelShapes, ChordsAndPiesTakeTheirEndPointsInDrawingOrder) {
  PageJob job;
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    GEllipseGraphic shape(GShortRect{0, 0, 60, 40}, 0, nullptr, 0);
    // The two points lie at the right and the left middle of the box, so an exchange shows plainly
    // in the output.
    shape.SetStartPoint({60, 20});
    shape.SetEndPoint({0, 20});
    shape.SetMode(mode);
    // Mode 0 runs the other way round: the end points change places.
    const std::string ends = mode == 0 ? "StartPoint=sint16_xy(0,20) EndPoint=sint16_xy(60,20)"
                                       : "StartPoint=sint16_xy(60,20) EndPoint=sint16_xy(0,20)";
    EXPECT_EQ(job.device->DrawChord(&shape), 0);
    EXPECT_EQ(job.Take(), (Lines{"NewPath", "ChordPath BoundingBox=sint16_box(0,0,60,40) " + ends, "PaintPath"}));
    EXPECT_EQ(job.device->DrawPie(&shape), 0);
    EXPECT_EQ(job.Take(), (Lines{"NewPath", "PiePath BoundingBox=sint16_box(0,0,60,40) " + ends, "PaintPath"}));
    EXPECT_EQ(job.device->GetCurrentPoint(), (GShortPoint{0, 0}));
  }
}

TEST(OstrelShapes, EmptyFiguresStillOpenAPath) {
  PageJob job;
  std::vector<GShortPoint> none;
  GPolyLineGraphic line(Points(none), nullptr, 0);
  job.device->DrawPolyline(&line);
  // There is no SetCursor, as there is no start point to read. Unlike the rectangle without width,
  // an empty polyline is still painted.
  EXPECT_EQ(job.Take(), (Lines{"NewPath", "PaintPath"}));
}

// The graphics library's polyline and ellipse commands, stood in for by the test commands above, submitted
// to the back-end as a chain hands them on: each reaches its hook and is drawn as a figure of its own.
TEST(OstrelShapes, PolylineAndEllipseCommandsReachTheirHooks) {
  // A row has either points or a box. Long steps go as 16-bit points, with 290 sent as 22 01, and
  // six unit steps go as bytes. A lone start point sets no cursor and leaves the current point at
  // (0, 0); the ellipse moves it to the corner of its box.
  struct Case {
    const char* name;
    std::vector<GShortPoint> points;  // a polyline's start and points; none: the ellipse of the box
    GShortRect box;
    Lines expected;
    GShortPoint current;
  } cases[] = {
      {"polyline of long steps",
       {{10, 10}, {300, 10}, {300, 300}},
       {},
       {"NewPath", "SetCursor Point=sint16_xy(10,10)",
        "LineRelPath NumberOfPoints=uint16(2) PointType=ubyte(3) data8[8]=22 01 00 00 00 00 22 01", "PaintPath"},
       {300, 300}},
      {"polyline of small steps",
       {{-5, 7}, {-4, 7}, {-4, 8}, {-3, 8}, {-3, 9}, {-2, 9}, {-2, 10}},
       {},
       {"NewPath", "SetCursor Point=sint16_xy(-5,7)",
        "LineRelPath NumberOfPoints=uint16(6) PointType=ubyte(1) data8[12]=01 00 00 01 01 00 00 01 01 00 00 01",
        "PaintPath"},
       {-2, 10}},
      {"polyline of a lone start point", {{40, 50}}, {}, {"NewPath", "PaintPath"}, {0, 0}},
      {"ellipse", {}, {100, 200, 400, 260}, {"NewPath", "EllipsePath BoundingBox=sint16_box(100,200,400,260)", "PaintPath"},
       {100, 200}},
  };
  for (Case& c : cases) {
    PageJob job;
    // The cast gives both branches of the conditional the common base type, which the compiler
    // would not find for two unrelated pointer types.
    GCountedPtr command(c.points.empty() ? static_cast<GGraphic*>(new GEllipseGraphic(c.box, 0, nullptr, 0))
                                         : new GPolyLineGraphic(Points(c.points), nullptr, 0));
    // Goes through the job's submission and not a direct Draw call, so the dispatch from the
    // command to its hook is tested too.
    EXPECT_EQ(job.Play(command), 0) << c.name;
    EXPECT_EQ(job.Take(), c.expected) << c.name;
    EXPECT_EQ(job.device->GetCurrentPoint(), c.current) << c.name;
  }
}

// ---- painting and transparency ------------------------------------------------------------------------------

TEST(OstrelPainting, TransparencyBracketsFillsOfSolidBrushesOnly) {
  PageJob job;
  // The low byte is the ROP3 that is sent: CC is 204, and further down F0 is 240 and 66 is 102.
  // With the transparency flag, 0xAA in the high byte turns the modes on and 0x00 turns them off.
  GRasterOperation transparent(0xAACC, GRasterOperation::kTransparency, 183);
  job.device->VisitRasterOperation(&transparent);
  EXPECT_EQ(job.Take(), (Lines{"SetPatternTxMode TxMode=ubyte(1)", "SetSourceTxMode TxMode=ubyte(1)",
                               "SetROP ROP3=ubyte(204)"}));
  EXPECT_TRUE(job.device->IsTransparent());

  GBrush solid(new GColorPaint(new GRGBColor(0, 0, 0, 255)), 154);
  job.device->VisitBrush(&solid);
  job.Take();
  GRectangleGraphic box(GShortRect{0, 0, 10, 10}, nullptr, 0);
  job.device->DrawRectangle(&box);
  // The modes go off just before PaintPath and on again right after it, so the state set by the
  // raster operation still holds for the next figure.
  EXPECT_EQ(job.Take(), (Lines{"NewPath", "RectanglePath BoundingBox=sint16_box(0,0,10,10)",
                               "SetPatternTxMode TxMode=ubyte(0)", "SetSourceTxMode TxMode=ubyte(0)", "PaintPath",
                               "SetPatternTxMode TxMode=ubyte(1)", "SetSourceTxMode TxMode=ubyte(1)"}));

  // A hatch brush keeps the transparent fill.
  GBitmap none;
  job.device->SelectRasterPaint(false, none, true, true);
  EXPECT_EQ(job.device->GetBrushKind(), GOstrelPaintKind::kHatch);
  job.Take();
  job.device->DrawRectangle(&box);
  EXPECT_EQ(job.Take(), (Lines{"NewPath", "RectanglePath BoundingBox=sint16_box(0,0,10,10)", "PaintPath"}));

  // With no brush, a solid pen decides.
  GNoBrush no_brush;
  // Without a brush the pen takes over the decision. No pen was set in this job, and the one it
  // starts with counts as solid.
  job.device->VisitNoBrush(&no_brush);
  EXPECT_EQ(job.Take(), (Lines{"SetBrushSource NullBrush=ubyte(0)"}));
  job.device->DrawRectangle(&box);
  // Seven commands are the path, the four mode commands and the paint of the bracketed form above;
  // the three expected without a pen are NewPath, RectanglePath and PaintPath.
  EXPECT_EQ(job.Take().size(), 7u);
  GNoPen no_pen;
  job.device->VisitNoPen(&no_pen);
  job.Take();
  job.device->DrawRectangle(&box);
  EXPECT_EQ(job.Take().size(), 3u);

  // An opaque operation ends the bracket; a plain one leaves the flag as it is.
  GRasterOperation opaque(0x00F0, GRasterOperation::kTransparency, 183);
  job.device->VisitRasterOperation(&opaque);
  EXPECT_EQ(job.Take(), (Lines{"SetPatternTxMode TxMode=ubyte(0)", "SetSourceTxMode TxMode=ubyte(0)",
                               "SetROP ROP3=ubyte(240)"}));
  EXPECT_FALSE(job.device->IsTransparent());
  GRasterOperation plain(0xAA66, GRasterOperation::kPlain, 183);
  // The high byte is 0xAA again, but the operation is plain, so no mode command is written and the
  // flag stays off.
  job.device->VisitRasterOperation(&plain);
  EXPECT_EQ(job.Take(), (Lines{"SetROP ROP3=ubyte(102)"}));
  EXPECT_FALSE(job.device->IsTransparent());
}

TEST(OstrelPainting, MixTableGivesTheRop3OfEachMix) {
  PageJob job;
  // Mixes count from 1, so mix m is found at index m - 1.
  const uint8_t expected[16] = {204, 1, 2, 3, 84, 221, 86, 87, 168, 169, 170, 171, 252, 253, 250, 51};
  for (int mix = 1; mix <= 16; ++mix) EXPECT_EQ(job.device->MixModeToRop3(mix), expected[mix - 1]) << mix;
  EXPECT_EQ(job.device->MixModeToRop3(15), 250);
  EXPECT_EQ(job.device->MixModeToRop3(13), 252);
  // A mix past the table falls back to 204, the value of mix 1, instead of reading beyond the end.
  EXPECT_EQ(job.device->MixModeToRop3(17), 204);
}

TEST(OstrelPainting, SolidColoursGoAsRgbInColourAndAsGreyOtherwise) {
  // The grey sum is 760 + 18120 + 7000 = 25880. Adding 255 before the division by 256 gives 102
  // where plain division gives 101. The weights add up to 255, so white comes to (65025 + 255) /
  // 256 = 255 exactly. Pen and brush differ just in the final operator, 79 or 63.
  struct Case {
    bool color;
    bool pen;
    const char* hex;
  } cases[] = {
      // SetColorSpace 2; SetBrushSource RGBColor ubyte_array(10, 120, 250)
      {true, false, "C0 02 F8 03 6A  C8 C1 03 00 0A 78 FA F8 0B 63"},
      {true, true, "C0 02 F8 03 6A  C8 C1 03 00 0A 78 FA F8 0B 79"},
      // SetColorSpace 1; SetBrushSource GrayLevel: ((76 x 10 + 151 x 120 + 28 x 250 + 255) / 256) = 102
      {false, false, "C0 01 F8 03 6A  C0 66 F8 09 63"},
      {false, true, "C0 01 F8 03 6A  C0 66 F8 09 79"},
  };
  for (const Case& c : cases) {
    PageJob job(c.color);
    GColorPaint paint(new GRGBColor(10, 120, 250, 255));
    if (c.pen) {
      EXPECT_EQ(paint.AcceptAsPen(*job.device), 0);
      EXPECT_EQ(job.device->GetPenKind(), GOstrelPaintKind::kColor);
    } else {
      EXPECT_EQ(paint.AcceptAsBrush(*job.device), 0);
      EXPECT_EQ(job.device->GetBrushKind(), GOstrelPaintKind::kColor);
    }
    EXPECT_EQ(XLHex(job.Out()), XLHex(XLBytes(c.hex))) << c.color << c.pen;
  }
}

// ---- line attributes ----------------------------------------------------------------------------------------

TEST(OstrelLines, CapsJoinsAndFillModesMapToTheirPclXlValues) {
  PageJob job;
  // An unknown cap style and a fill mode that is not given write nothing, yet they are accepted.
  // The miter limit is rounded to the nearest whole number, so 10.6 becomes 11 and 10.4 becomes
  // 10, and it is sent before the join style.
  struct Case {
    GAttribute* attribute;
    Lines expected;
  } cases[] = {
      {new GCap(GCap::kRound, 166), {"SetLineCap LineCapStyle=ubyte(1)"}},
      {new GCap(GCap::kSquare, 166), {"SetLineCap LineCapStyle=ubyte(2)"}},
      {new GCap(GCap::kButt, 166), {"SetLineCap LineCapStyle=ubyte(0)"}},
      {new GCap(7, 166), {}},
      {new GJoint(GJoint::kRound, 172), {"SetLineJoin LineJoinStyle=ubyte(1)"}},
      {new GJoint(GJoint::kBevel, 172), {"SetLineJoin LineJoinStyle=ubyte(2)"}},
      {new GJoint(GJoint::kMiter, 172), {"SetLineJoin LineJoinStyle=ubyte(3)"}},  // a plain joint is never miter
      {new GMiterJoint(10.6f, 172), {"SetMiterLimit MiterLength=uint16(11)", "SetLineJoin LineJoinStyle=ubyte(0)"}},
      {new GMiterJoint(10.4f, 172), {"SetMiterLimit MiterLength=uint16(10)", "SetLineJoin LineJoinStyle=ubyte(0)"}},
      {new GFillMode(GFillMode::kEvenOdd, 182), {"SetFillMode FillMode=ubyte(1)"}},
      {new GFillMode(GFillMode::kWinding, 182), {"SetFillMode FillMode=ubyte(0)"}},
      {new GFillMode(GFillMode::kNotGiven, 182), {}},
  };
  for (Case& c : cases) {
    // The table holds bare pointers made with new; each row's attribute is taken over here and
    // released at the end of its round.
    GCountedPtr hold(c.attribute);
    EXPECT_TRUE(c.attribute->IsChanged());
    EXPECT_EQ(c.attribute->Accept(*job.device), 0);
    EXPECT_EQ(job.Take(), c.expected) << c.attribute->TypeId();
    // The change mark is cleared even when nothing was written, so an attribute with no printer
    // value is not tried again for each figure.
    EXPECT_FALSE(c.attribute->IsChanged());
  }
}

TEST(OstrelLines, PensSetDashWidthAndSource) {
  PageJob job;
  GPen pen(3, new GColorPaint(new GRGBColor(0, 0, 0, 255)), 160);
  EXPECT_EQ(pen.Accept(*job.device), 0);
  // The dash is reset before the width and the colour, so a solid pen does not inherit the pattern
  // of a dashed one used earlier.
  EXPECT_EQ(job.Take(), (Lines{"SetLineDash SolidLine=ubyte(0)", "SetPenWidth PenWidth=uint16(3)",
                               "SetColorSpace ColorSpace=ubyte(1)", "SetPenSource GrayLevel=ubyte(0)"}));

  auto dashes = std::make_unique<int16_t[]>(2);
  dashes[0] = 30;
  dashes[1] = 10;
  // The array moves into the pen. The arguments after it are the count 2, the width 5 and, behind
  // the paint, the dash offset 4.
  GDashedPen dashed(std::move(dashes), 2, 5, new GColorPaint(new GRGBColor(255, 255, 255, 255)), 4, 160);
  EXPECT_EQ(dashed.Accept(*job.device), 0);
  EXPECT_EQ(job.Take(), (Lines{"SetLineDash LineDashStyle=uint16_array(30,10) DashOffset=uint16(4)",
                               "SetPenWidth PenWidth=uint16(5)", "SetColorSpace ColorSpace=ubyte(1)",
                               "SetPenSource GrayLevel=ubyte(255)"}));

  GNoPen no_pen;
  EXPECT_EQ(no_pen.Accept(*job.device), 0);
  // Without a pen just the source changes; dash and width keep their last values, since nothing is
  // stroked with them.
  EXPECT_EQ(job.Take(), (Lines{"SetPenSource NullPen=ubyte(0)"}));
  EXPECT_EQ(job.device->GetPenKind(), GOstrelPaintKind::kNone);
}

// ---- clipping -----------------------------------------------------------------------------------------------

TEST(OstrelClipping, ClipsSetTheirModeAndRegion) {
  PageJob job;
  // Inside goes as region 0 and outside as region 1. With no fill mode given, SetClipMode is left
  // out and the mode in force stays.
  GClipToSingleRectangle single(GShortRect{10, 20, 30, 40}, GClip::kInside, GClip::kNotGiven, 177);
  job.device->VisitClipToSingleRectangle(&single);
  EXPECT_EQ(job.Take(), (Lines{"SetClipRectangle BoundingBox=sint16_box(10,20,30,40) ClipRegion=ubyte(0)"}));

  GClipToSingleRectangle outside(GShortRect{10, 20, 30, 40}, GClip::kOutside, GClip::kEvenOdd, 177);
  job.device->VisitClipToSingleRectangle(&outside);
  EXPECT_EQ(job.Take(), (Lines{"SetClipMode ClipMode=ubyte(1)",
                               "SetClipRectangle BoundingBox=sint16_box(10,20,30,40) ClipRegion=ubyte(1)"}));

  // Two rectangles do not fit SetClipRectangle, so they are collected in a path that then replaces
  // the clip region.
  const GShortRect rects[] = {{0, 0, 5, 5}, {10, 10, 20, 20}};
  GClipToRectangle two(rects, GClip::kInside, GClip::kWinding, 177);
  job.device->VisitClipToRectangle(&two);
  EXPECT_EQ(job.Take(), (Lines{"SetClipMode ClipMode=ubyte(0)", "NewPath",
                               "RectanglePath BoundingBox=sint16_box(0,0,5,5)",
                               "RectanglePath BoundingBox=sint16_box(10,10,20,20)", "SetClipReplace ClipRegion=ubyte(0)"}));
  GClipToRectangle none(std::span<const GShortRect>{}, GClip::kInside, GClip::kNotGiven, 177);
  job.device->VisitClipToRectangle(&none);
  // An empty list writes nothing, which leaves the previous clip in force; it does not clip
  // everything away.
  EXPECT_EQ(job.Take(), Lines{});

  // A clip to a path writes the path without painting it and replaces the clip with its outside.
  auto* path = new GPathGraphic(nullptr, 0);
  path->AddChild(new GRectangleGraphic(GShortRect{1, 1, 9, 9}, nullptr, 0));
  GClipToPath by_path(path, GClip::kOutside, GClip::kNotGiven, 177);
  EXPECT_EQ(job.device->VisitClipToPath(&by_path), 0);
  EXPECT_EQ(job.Take(), (Lines{"NewPath", "RectanglePath BoundingBox=sint16_box(1,1,9,9)",
                               "SetClipReplace ClipRegion=ubyte(1)"}));
  // The path was written in a mode that leaves out PaintPath. That mode has to end with the clip,
  // or later paths would not be painted.
  EXPECT_FALSE(job.device->IsDefiningClipPath());

  GClipToPage page;
  job.device->VisitClipToPage(&page);
  EXPECT_EQ(job.Take(), (Lines{"SetClipToPage"}));
}

// ---- transform, colour controls, scan lines -----------------------------------------------------------------------

TEST(OstrelState, PageTransformIsSentOnlyInsideAPage) {
  PageJob job;
  GTransformAttribute transform(90, GShortPoint{100, -50}, 0.5f, 2.0f);
  EXPECT_EQ(job.device->VisitTransform(&transform), 0);
  // The default matrix comes first, so the new origin, rotation and scale do not add up with a
  // transform sent earlier on the page.
  EXPECT_EQ(job.Take(), (Lines{"SetPageDefaultCTM", "SetPageOrigin PageOrigin=sint16_xy(100,-50)",
                               "SetPageRotation PageAngle=sint16(90)", "SetPageScale PageScale=real32_xy(0.5,2)"}));
  EXPECT_FALSE(transform.IsChanged());

  EXPECT_EQ(job.EndPage(), 0);
  job.Clear();
  // The first visit cleared the mark, so it is set again by hand; the last check could not
  // otherwise tell a kept mark from one that was never there.
  transform.SetChanged(1);
  job.device->VisitTransform(&transform);
  EXPECT_EQ(job.Take(), Lines{});
  // Outside a page nothing is sent and the mark stays, so the transform is still due when a page
  // is open.
  EXPECT_TRUE(transform.IsChanged());
}

TEST(OstrelState, ScanLinesSendSpansRelativeToThePreviousEnd) {
  PageJob job;
  GBrush solid(new GColorPaint(new GRGBColor(0, 0, 0, 255)), 154);
  // A solid brush together with a transparent operation is the case that needs the bracket; here
  // it surrounds the whole scan and not a single paint.
  job.device->VisitBrush(&solid);
  GRasterOperation transparent(0xAACC, GRasterOperation::kTransparency, 183);
  job.device->VisitRasterOperation(&transparent);
  job.Clear();
  // Line y = 50: spans 10..20 and 30..45.
  std::vector<GShortPoint> points{{0, 50}, {10, 20}, {30, 45}};
  // The first point gives just the line's y; each later point is a pair of x values, the start and
  // the end of a span.
  GPolyLineToGraphic line(Points(points), nullptr, 0);
  job.device->BeginScan(&line);
  EXPECT_TRUE(job.device->IsInScan());
  job.device->DrawScanLine(&line);
  job.device->EndScan(&line);
  EXPECT_FALSE(job.device->IsInScan());
  // The data gives x = 10, y = 50 and 2 spans, low byte first. Each span is its distance from the
  // previous end and its length: 10..20 is 0 and 10, then 30..45 is 30 - 20 = 10 and 15. The modes
  // go off before the scan starts and on again after it ends.
  EXPECT_EQ(XLHex(job.Out()),
            XLHex(XLBytes("C0 00 F8 2D 78  C0 00 F8 2D 7C  B6"
                          "  B9 FB 10  03 0A 00 32 00 02 00 02  00 00 0A 00 0A 00 0F 00"
                          "  B8  C0 01 F8 2D 78  C0 01 F8 2D 7C")));
}

}  // namespace
