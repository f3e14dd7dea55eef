// The device's conversions that need no job: the engine's paths as drawing commands, line attributes as
// pens, caps and joints, mixes as raster operations, and the realized brush record with its raster paint.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/object.h"
#include "graphics/bitmap.h"
#include "graphics/brush.h"
#include "graphics/cap.h"
#include "graphics/color.h"
#include "graphics/graphic.h"
#include "graphics/joint.h"
#include "graphics/paint.h"
#include "graphics/palette.h"
#include "graphics/pen.h"
#include "graphics/rop.h"
#include "graphics/rpaint.h"
#include "graphics/shape.h"
#include "winnt/brushnt.h"
#include "winnt/devicent.h"
#include "winnt/pathnt.h"
#include "winplat/gdicontrol.h"

namespace {

using winplat::gdi::control::MakePath;
using winplat::gdi::control::SubPath;

// Turns whole device pixels into the engine's 28.4 fixed point, where one pixel is 16 units:
// Fx(10, 20) is {160, 320}. Tests that need a fraction of a pixel write the POINTFIX by hand.
POINTFIX Fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// Runs a whole path through ConvertPath. In the braces the tests pass, each sub-path is its
// points, then whether they are curve data, then whether it is closed. The converted graphic goes
// straight into a counted pointer, so callers can cast it and let it go out of scope.
GCountedPtr Convert(const std::vector<SubPath>& subPaths) {
  GPathNT path(MakePath(subPaths), true);
  return GCountedPtr(GDeviceNT::ConvertPath(path, 0, nullptr));
}

// Collects the points a shape lists after its start. The start point is held apart and has to be
// checked through GetStartPoint: a triangle from (10, 10) gives only (20, 10) and (20, 20) here.
std::vector<GShortPoint> PointsOf(const GShapeGraphic& s) {
  std::vector<GShortPoint> out;
  for (uint32_t i = 0; i < s.GetPointCount(); ++i) out.push_back(s.GetPoint(i));
  return out;
}

// A closed four-corner outline should collapse to the simpler rectangle command whatever its
// direction or first corner. The box is compared in whole pixels, so the 28.4 corner (1760, 1120)
// has to come back as (110, 70).
TEST(ConvertPath, ARectanglePathInEitherWindingIsOneRectangle) {
  // The first two start at the top left and run in opposite directions; the third runs the same
  // way round as the first but starts at the opposite corner.
  const std::vector<std::vector<POINTFIX>> windings = {
      {Fx(10, 20), Fx(110, 20), Fx(110, 70), Fx(10, 70)},
      {Fx(10, 20), Fx(10, 70), Fx(110, 70), Fx(110, 20)},
      {Fx(110, 70), Fx(10, 70), Fx(10, 20), Fx(110, 20)},
  };
  for (const auto& points : windings) {
    GCountedPtr graphic = Convert({{points, false, true}});
    auto* rect = graphic.As<GRectangleGraphic>();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->GetBoundingBox(), (GShortRect{10, 20, 110, 70}));
  }
  // The same corners as curve data are a path.
  GCountedPtr curves = Convert({{{Fx(10, 20), Fx(110, 20), Fx(110, 70), Fx(10, 70)}, true, true}});
  // Read as curve data, the four points are a start and three control points, so their corner
  // positions say nothing about the outline and the rectangle shortcut must not apply.
  EXPECT_NE(curves.As<GPathGraphic>(), nullptr);
}

// Two sub-paths in one engine path come out as an outer path with one inner path for each, in
// order. Closing belongs to the inner path, so the open curve after a closed triangle must not
// inherit the triangle's flag.
TEST(ConvertPath, SubPathsArePathsOfTheirPiecesAndOnlyTheClosedOneIsClosed) {
  GCountedPtr graphic = Convert({{{Fx(10, 10), Fx(20, 10), Fx(20, 20)}, false, true},
                                 {{Fx(-1, 0), Fx(5, 5), Fx(6, 6), Fx(7, 7)}, true, false}});
  auto* path = graphic.As<GPathGraphic>();
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->GetCount(), 2u);
  auto* first = dynamic_cast<GPathGraphic*>(path->Children().ChildAt(0));
  auto* second = dynamic_cast<GPathGraphic*>(path->Children().ChildAt(1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->IsClosed(), 1);
  EXPECT_EQ(second->IsClosed(), 0);
  // The pieces sit one level further down: outer path, sub-path, then the line or curve. The casts
  // follow that nesting, and each is asserted before use because a failed dynamic_cast gives null.
  auto* line = dynamic_cast<GPolyLineGraphic*>(first->Children().ChildAt(0));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetStartPoint(), (GShortPoint{10, 10}));
  EXPECT_EQ(PointsOf(*line), (std::vector<GShortPoint>{{20, 10}, {20, 20}}));
  auto* curve = dynamic_cast<GPolyBezierGraphic*>(second->Children().ChildAt(0));
  ASSERT_NE(curve, nullptr);
  // Fx(-1, 0) is -16 in 28.4, a whole negative pixel, so it stays -1.
  EXPECT_EQ(curve->GetStartPoint(), (GShortPoint{-1, 0}));
}

// Covers how coordinates are narrowed to 16 bits and how a later piece picks up where the one
// before it ended.
TEST(ConvertPath, PiecesThatContinueASubPathStartAtTheCurrentPoint) {
  GPathNT path;
  // Raw fixed point, not Fx: this is a sixteenth of a pixel left of and above the origin. Rounding
  // towards zero would give (0, 0); the expected (-1, -1) shows that the conversion rounds down.
  path.MoveTo(POINTFIX{-1, -1});
  // 70,000 pixels still fits the engine's 32-bit coordinate (1,120,000 units) but not the 16-bit
  // point of the graphic. It has to stop at 32,767, since plain narrowing would wrap it to 4,464.
  const POINTFIX line[] = {Fx(70000, 3)};
  path.PolyLineTo(line, 1);
  GCountedPtr graphic(GDeviceNT::ConvertPath(path, 0, nullptr));
  auto* outer = graphic.As<GPathGraphic>();
  ASSERT_NE(outer, nullptr);
  auto* sub = dynamic_cast<GPathGraphic*>(outer->Children().ChildAt(0));
  ASSERT_NE(sub, nullptr);
  auto* start = dynamic_cast<GPolyLineGraphic*>(sub->Children().ChildAt(0));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->GetStartPoint(), (GShortPoint{-1, -1})) << "-1 in 28.4 is -1";
  EXPECT_EQ(PointsOf(*start), (std::vector<GShortPoint>{{32767, 3}})) << "x = 70,000 clamped";

  // A line and then curves in one sub-path: the curves go on from the line's end.
  PATHOBJ* engine = EngCreatePath();
  // Built with the engine's own calls, because this sub-path mixes lines and curves while a
  // SubPath entry carries one curve flag for all its points.
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(PATHOBJ_bMoveTo(engine, Fx(0, 0)));
  POINTFIX to[] = {Fx(5, 0)};
  ASSERT_TRUE(PATHOBJ_bPolyLineTo(engine, to, 1));
  // Bezier points come in threes, two controls and an end. The segment's own start is the current
  // point, here the line's end at (5, 0).
  POINTFIX bez[] = {Fx(6, 1), Fx(7, 2), Fx(8, 3)};
  ASSERT_TRUE(PATHOBJ_bPolyBezierTo(engine, bez, 3));
  GPathNT mixed(engine, true);
  GCountedPtr made(GDeviceNT::ConvertPath(mixed, 0, nullptr));
  auto* mixedPath = made.As<GPathGraphic>();
  ASSERT_NE(mixedPath, nullptr);
  auto* mixedSub = dynamic_cast<GPathGraphic*>(mixedPath->Children().ChildAt(0));
  ASSERT_NE(mixedSub, nullptr);
  // One move, one line call and one curve call make a single sub-path with two pieces; the curve
  // must not open a sub-path of its own.
  ASSERT_EQ(mixedSub->GetCount(), 2u);
  // The continuing piece is the "To" kind of curve, unlike the GPolyBezierGraphic that opens a
  // sub-path with its own start point. Its three points count as one segment.
  auto* curveTo = dynamic_cast<GPolyBezierToGraphic*>(mixedSub->Children().ChildAt(1));
  ASSERT_NE(curveTo, nullptr);
  EXPECT_EQ(curveTo->GetSegmentCount(), 1u);
}

// A path without any record still converts to a full nesting of outer path, sub-path and line, so
// code that walks the result finds the usual levels. The line is the "To" kind, as there is no
// move to give it a start point, and it holds zero points.
TEST(ConvertPath, AnEmptyPathIsOneSubPathOfOneEmptyLine) {
  GPathNT path;
  GCountedPtr graphic(GDeviceNT::ConvertPath(path, 0, nullptr));
  auto* outer = graphic.As<GPathGraphic>();
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(outer->GetCount(), 1u);
  auto* sub = dynamic_cast<GPathGraphic*>(outer->Children().ChildAt(0));
  ASSERT_NE(sub, nullptr);
  auto* line = dynamic_cast<GPolyLineToGraphic*>(sub->Children().ChildAt(0));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetPointCount(), 0u);
}

// ---- pens --------------------------------------------------------------------------------------------------

struct PenCase {
  const char* what;
  // Decides how width and style are read: with LA_GEOMETRIC both are floats in world units,
  // without it both are integers.
  FLONG flags;
  LONG width;
  // Has to be filled with E() for geometric pens and L() for cosmetic ones, to match the union
  // member the flags select.
  std::vector<FLOAT_LONG> style;
  bool dashed;
  // Device width after scaling. It is at least 1 in these cases: width 0 asks for the thinnest
  // line and comes out as 1, even at double scale.
  int16_t wantWidth;
  // Expected lengths with a dash first, also when the style begins with a gap.
  std::vector<int16_t> dashes;
  // Where in the dash array the stroke begins. It is 0 unless the style starts with a gap; then it
  // equals the first dash, so that the dash is skipped and the line opens in the gap.
  int16_t offset;
  // The world-to-device scale of the stroke's transform.
  double scale = 1.0;
};

// Stores an integer in the engine's float-or-integer union, as cosmetic styles need. The same bits
// read as a float would be a different number.
FLOAT_LONG L(LONG v) {
  FLOAT_LONG f;
  f.l = v;
  return f;
}
// The float counterpart, for geometric styles.
FLOAT_LONG E(float v) {
  FLOAT_LONG f;
  f.e = v;
  return f;
}

// Checks width, dashes and offset together. Cosmetic lengths grow with the resolution: at 600 each
// style unit becomes 12, so {3, 5} gives {36, 60}. With LA_STARTGAP the 3 is the gap and the 5 the
// dash, so the pair is swapped to {60, 36} and offset 60 puts the start in the gap of 36.
// Geometric lengths take the transform's scale instead: {30, 50} at double scale, gap first, is
// {100, 60} with offset 100. A length of a million stops at 32,767.
TEST(ConvertPen, LineAttributesMakeThePenTheyDescribe) {
  const PenCase cases[] = {
      {"plain, width 0", 0, 0, {}, false, 1, {}, 0},
      {"plain, width 5", 0, 5, {}, false, 5, {}, 0},
      {"alternate", LA_ALTERNATE, 0, {}, true, 1, {1}, 0},
      {"cosmetic {3, 5} at 600", LA_STYLED, 1, {L(3), L(5)}, true, 1, {36, 60}, 0},
      {"cosmetic {3, 5} starting with a gap", LA_STYLED | LA_STARTGAP, 1, {L(3), L(5)}, true, 1, {60, 36}, 60},
      {"geometric {3, 5} starting with a gap", LA_GEOMETRIC | LA_STYLED | LA_STARTGAP, 0, {E(30.5f), E(50.0f)}, true,
       1, {50, 30}, 50},
      {"geometric long dash", LA_GEOMETRIC | LA_STYLED, 0, {E(1e6f), E(2.0f)}, true, 1, {32767, 2}, 0},
      // A geometric pen is in world units: its width and dashes reach the device through the transform;
      // a cosmetic pen is in device units whatever the transform.
      {"geometric width 12 at half scale", LA_GEOMETRIC, 12, {}, false, 6, {}, 0, 0.5},
      {"geometric width 12 at double scale", LA_GEOMETRIC, 12, {}, false, 24, {}, 0, 2.0},
      {"geometric width 5 at a third, rounded", LA_GEOMETRIC, 5, {}, false, 2, {}, 0, 1.0 / 3},
      {"geometric {30, 50} at half scale", LA_GEOMETRIC | LA_STYLED, 12, {E(30.0f), E(50.0f)}, true, 6, {15, 25}, 0,
       0.5},
      {"geometric {30, 50} starting with a gap at double scale", LA_GEOMETRIC | LA_STYLED | LA_STARTGAP, 12,
       {E(30.0f), E(50.0f)}, true, 24, {100, 60}, 100, 2.0},
      {"geometric hairline at double scale", LA_GEOMETRIC, 0, {}, false, 1, {}, 0, 2.0},
      {"cosmetic width 1 at double scale", 0, 1, {}, false, 1, {}, 0, 2.0},
      {"cosmetic {3, 5} at 600 at half scale", LA_STYLED, 1, {L(3), L(5)}, true, 1, {36, 60}, 0, 0.5},
  };
  for (const PenCase& c : cases) {
    SCOPED_TRACE(c.what);
    LINEATTRS la{};
    la.fl = c.flags;
    // The width is a union too, so it must be written through the member that the flag tells
    // MakePen to read.
    if ((c.flags & LA_GEOMETRIC) != 0) {
      la.elWidth.e = static_cast<float>(c.width);
    } else {
      la.elWidth.l = c.width;
    }
    // The engine structure wants a pointer to writable entries and the case is const, hence a
    // copy. It has to outlive the MakePen call, because la.pstyle points into it.
    std::vector<FLOAT_LONG> style = c.style;
    la.cstyle = static_cast<ULONG>(style.size());
    // A solid line is described by a null style together with a count of zero.
    la.pstyle = style.empty() ? nullptr : style.data();
    GCountedPtr pen(GDeviceNT::MakePen(new GColorPaint(new GRGBColor(1, 2, 3, 255)), &la, 600, 600, c.scale));
    ASSERT_NE(pen.As<GPen>(), nullptr);
    EXPECT_EQ(pen.As<GPen>()->GetWidth(), c.wantWidth);
    auto* dashed = pen.As<GDashedPen>();
    ASSERT_EQ(dashed != nullptr, c.dashed);
    // Solid pens have no dashes to compare; the assertion above has already checked that this was
    // expected.
    if (dashed == nullptr) continue;
    EXPECT_EQ(std::vector<int16_t>(dashed->GetDashes(), dashed->GetDashes() + dashed->GetDashCount()), c.dashes);
    EXPECT_EQ(dashed->GetDashOffset(), c.offset);
  }
  // No paint and no attributes still yield an object, the explicit "no pen", rather than null. The
  // scale argument is left to its default.
  GCountedPtr none(GDeviceNT::MakePen(nullptr, nullptr, 600, 600));
  EXPECT_NE(none.As<GNoPen>(), nullptr);
}

// The expected scales are the square root of the matrix determinant's absolute value. Four across
// and one down gives sqrt(4) = 2, so width 12 becomes 24; the quarter turn at three gives sqrt(9)
// = 3 and width 36. Mirroring only changes the determinant's sign, moving does not enter it, and
// the shear leaves it at 1. For the flattened matrix it is 1 * 4 - 2 * 2 = 0, which would shrink
// any pen to nothing, so the scale falls back to 1.
TEST(ConvertPen, TheTransformsMeanScaleCarriesAGeometricPenToTheDevice) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    XFORML matrix;
    double scale;
    int16_t width;  // of a geometric pen 12 units wide
  };
  const Case cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, 1.0, 12},
      {"moved only", {1, 0, 0, 1, 300, -40}, 1.0, 12},
      {"doubled", {2, 0, 0, 2, 0, 0}, 2.0, 24},
      {"halved", {0.5f, 0, 0, 0.5f, 0, 0}, 0.5, 6},
      {"four across, one down", {4, 0, 0, 1, 0, 0}, 2.0, 24},
      {"turned a quarter at three", {0, 3, -3, 0, 10, 10}, 3.0, 36},
      {"mirrored at two", {-2, 0, 0, 2, 0, 0}, 2.0, 24},
      {"sheared", {1, 0, 5, 1, 0, 0}, 1.0, 12},
      // No mean scale: the pen stays as given.
      {"flattened to a line", {1, 2, 2, 4, 0, 0}, 1.0, 12},
      {"not finite", {kInf, 0, 0, 1, 0, 0}, 1.0, 12},
  };
  // One set of attributes serves all cases, so a differing width can come only from the matrix. It
  // must be geometric, since a cosmetic pen ignores the scale.
  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  la.elWidth.e = 12.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XFORMOBJ* xform = winplat::gdi::control::MakeXform(c.matrix);
    const double scale = GDeviceNT::TransformScale(xform);
    // Compared with a tolerance because the scale comes out of floating-point arithmetic; the pen
    // width below is an integer and must match exactly.
    EXPECT_NEAR(scale, c.scale, 1e-6);
    GCountedPtr pen(GDeviceNT::MakePen(new GColorPaint(new GRGBColor(1, 2, 3, 255)), &la, 600, 600, scale));
    ASSERT_NE(pen.As<GPen>(), nullptr);
    EXPECT_EQ(pen.As<GPen>()->GetWidth(), c.width);
    winplat::gdi::control::DeleteXform(xform);
  }
  // Without a transform, or with one the engine does not know (deleted), the scale is 1.
  EXPECT_EQ(GDeviceNT::TransformScale(nullptr), 1.0);
  // The matrix doubles, so an answer of 1 cannot have come from it and must be the fallback.
  XFORMOBJ* gone = winplat::gdi::control::MakeXform(XFORML{2, 0, 0, 2, 0, 0});
  winplat::gdi::control::DeleteXform(gone);
  EXPECT_EQ(GDeviceNT::TransformScale(gone), 1.0);
}

// Values outside the engine's constants must not fail: join 7 becomes the joint "none" and cap 9
// the butt cap.
TEST(ConvertPen, JoinsAndEndCapsMapToTheirAttributes) {
  struct Case {
    ULONG join, cap;
    int32_t joint, wantCap;
    // Whether the joint must be the GMiterJoint subclass; the other joins must not be one.
    bool miter;
  };
  const Case cases[] = {{JOIN_ROUND, ENDCAP_ROUND, GJoint::kRound, GCap::kRound, false},
                        {JOIN_BEVEL, ENDCAP_SQUARE, GJoint::kBevel, GCap::kSquare, false},
                        {JOIN_MITER, ENDCAP_BUTT, GJoint::kMiter, GCap::kButt, true},
                        {7, 9, GJoint::kNone, GCap::kButt, false}};
  for (const Case& c : cases) {
    LINEATTRS la{};
    la.iJoin = c.join;
    la.iEndCap = c.cap;
    // Set for all joins, so that the join style alone, and not the presence of a limit, decides
    // whether a miter joint is made.
    la.eMiterLimit = 4.0f;
    GCountedPtr joint(GDeviceNT::ConvertJoint(&la));
    GCountedPtr cap(GDeviceNT::ConvertCap(&la));
    ASSERT_NE(joint.As<GJoint>(), nullptr);
    EXPECT_EQ(joint.As<GJoint>()->GetJoint(), c.joint) << c.join;
    EXPECT_EQ(joint.As<GMiterJoint>() != nullptr, c.miter);
    ASSERT_NE(cap.As<GCap>(), nullptr);
    EXPECT_EQ(cap.As<GCap>()->GetCap(), c.wantCap) << c.cap;
  }
  // Missing attributes give null here, whereas MakePen answers them with a GNoPen object.
  EXPECT_EQ(GDeviceNT::ConvertJoint(nullptr), nullptr);
  EXPECT_EQ(GDeviceNT::ConvertCap(nullptr), nullptr);
}

// A mix holds two binary operations, the foreground's in the low byte and the background's in the
// high byte, and each becomes the ternary code in the same position. In 0x0B0D the background's
// 0x0B (leave the destination) turns into 0xAA and the foreground's 0x0D (copy the pen) into 0xF0,
// giving 0xAAF0. That case is the one with unequal halves, so it would catch the two being
// exchanged.
TEST(RasterOperations, AMixBecomesTheTwoTernaryOperations) {
  struct Case {
    MIX mix;
    uint16_t code;
  };
  for (const Case& c : {Case{0x1010, 0xFFFF}, Case{0x0D0D, 0xF0F0}, Case{0x0B0D, 0xAAF0}, Case{0x0707, 0x5A5A}}) {
    GCountedPtr rop(GDeviceNT::MakeRasterOperation(c.mix));
    ASSERT_NE(rop.As<GRasterOperation>(), nullptr);
    EXPECT_EQ(rop.As<GRasterOperation>()->GetCode(), c.code) << std::hex << c.mix;
  }
}

// ---- realized brushes -------------------------------------------------------------------------------------

// An engine bitmap whose brushes hold the realizations the tests write.
class RealizedBrush : public ::testing::Test {
 protected:
  // Each step needs the one before: the brush is made for a locked surface, and the surface comes
  // from the bitmap. Eight pixels at one bit are one byte, but engine rows are padded to four,
  // hence the stride of 4.
  void SetUp() override {
    bitmap_ = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 8}, 4, BMF_1BPP, BMF_TOPDOWN, nullptr));
    ASSERT_NE(bitmap_, nullptr);
    surface_ = EngLockSurface(bitmap_);
    ASSERT_NE(surface_, nullptr);
    brush_ = winplat::gdi::control::MakeSolidBrush(surface_, 0);
    ASSERT_NE(brush_, nullptr);
  }
  // Undoes the setup in reverse. It also runs when an assertion stops SetUp halfway, so each
  // handle is tested before it is given back.
  void TearDown() override {
    if (brush_ != nullptr) winplat::gdi::control::DeleteBrush(brush_);
    if (surface_ != nullptr) EngUnlockSurface(surface_);
    if (bitmap_ != nullptr) EngDeleteSurface(bitmap_);
  }
  // The null defaults are what lets TearDown tell which steps of a failed setup were reached.
  HSURF bitmap_ = nullptr;
  SURFOBJ* surface_ = nullptr;
  // WriteRealizedBrush leaves its record in this object's pvRbrush, where the tests read it.
  BRUSHOBJ* brush_ = nullptr;
};

// Reads a field at a byte offset by copying, because the record is packed: the closing signature
// sits at offset 67, where a direct 32-bit read would be misaligned. T has to be a plain type that
// can be copied as bytes.
template <typename T>
T At(const void* record, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
  return v;
}

// Pins the record's layout byte by byte, then reads it back as a paint. The size adds up as 24
// bytes of fixed fields, 2 palette entries of 4, 32 bytes of pixels, 3 more bytes and the 4-byte
// closing signature: 71. A change to the layout has to be made in both WriteRealizedBrush and
// MakeRasterPaint.
TEST_F(RealizedBrush, An8By8OneBitPatternMakesA71ByteRecordAndAPatternPaint) {
  uint8_t pixels[32] = {};
  // Writes the first byte of each four-byte row: 0x81 on even rows and 0x81 >> 1 = 0x40 on odd
  // ones. Unequal neighbours make a wrong stride or row order visible.
  for (int y = 0; y < 8; ++y) pixels[y * 4] = static_cast<uint8_t>(0x81 >> (y % 2));
  SURFOBJ pattern{};
  pattern.sizlBitmap = SIZEL{8, 8};
  pattern.cjBits = sizeof pixels;
  pattern.pvBits = pixels;
  pattern.iBitmapFormat = BMF_1BPP;
  pattern.fjBitmap = BMF_TOPDOWN;
  // Red lies in bits 16 to 23 here, so the first entry is pure red and the second white.
  ULONG colors[] = {0x00FF0000, 0x00FFFFFF};
  XLATEOBJ translation{};
  translation.cEntries = 2;
  translation.pulXlate = colors;
  // HS_DDI_MAX is the first value past the engine's hatch styles and stands for a brush with a
  // bitmap pattern.
  ASSERT_TRUE(WriteRealizedBrush(brush_, &pattern, &translation, HS_DDI_MAX));
  const void* record = brush_->pvRbrush;
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(At<uint32_t>(record, 0), 0x4446484Du);
  EXPECT_EQ(At<uint32_t>(record, 4), 71u);
  EXPECT_EQ(At<uint16_t>(record, 8), 2);
  EXPECT_EQ(At<uint16_t>(record, 10), 6);
  EXPECT_EQ(At<uint16_t>(record, 12), 1);
  EXPECT_EQ(At<uint16_t>(record, 14), 8);
  EXPECT_EQ(At<uint16_t>(record, 16), 8);
  EXPECT_EQ(At<uint16_t>(record, 18), 32);
  EXPECT_EQ(At<uint32_t>(record, 20), 0u) << "top-down";
  // The palette starts right after the fixed fields, and its two entries push the pixels to offset
  // 32.
  EXPECT_EQ(At<uint32_t>(record, 24), 0x00FF0000u);
  EXPECT_EQ(At<uint8_t>(record, 32), 0x81);
  EXPECT_EQ(At<uint32_t>(record, 67), 0x4446484Du);

  std::unique_ptr<GRasterPaint> paint(MakeRasterPaint(record));
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->IsHatch(), 0);
  EXPECT_EQ(paint->IsHatchLike(), 0);
  const GBitmap& bitmap = paint->GetBitmap();
  ASSERT_FALSE(bitmap.IsNull());
  EXPECT_EQ(bitmap.GetBounds(), (GShortRect{0, 0, 8, 8}));
  EXPECT_EQ(bitmap.IsOwned(), 1) << "the engine's record is not borrowed";
  ASSERT_NE(bitmap.GetPalette(), nullptr);
  ASSERT_EQ(bitmap.GetPalette()->GetCount(), 2u);
  EXPECT_EQ(bitmap.GetPalette()->At(0)->AsRGBColor().GetRed(), 255);
  EXPECT_EQ(bitmap.GetPalette()->At(0)->AsRGBColor().GetBlue(), 0);
  // Byte 4 is the start of the second row, so the four-byte stride survived along with the odd
  // row's value.
  EXPECT_EQ(bitmap.GetBits()[4], 0x40);
}

// A hatch record carries no pixels, so it is 71 - 32 = 39 bytes long; the bitmap is made from the
// style when the paint is built. Clear bits are the lines and take palette entry 0, set bits the
// background. HS_CROSS shows both directions: two rows of 0x00 for the horizontal line, then 0x3F,
// whose two clear top bits are the vertical one.
TEST_F(RealizedBrush, HatchBrushesBecomeHatchPaintsOfTheirStyle) {
  struct Case {
    ULONG hatch;
    std::vector<uint8_t> rows;
  };
  const Case cases[] = {{HS_HORIZONTAL, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                        {HS_CROSS, {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F}},
                        {HS_DIAGCROSS, {0x27, 0x8F, 0x8F, 0x27, 0x72, 0xF8, 0xF8, 0x72}}};
  ULONG colors[] = {0x000000FF, 0x00FFFFFF};
  XLATEOBJ translation{};
  translation.cEntries = 2;
  translation.pulXlate = colors;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hatch);
    // The same brush is realized anew for each style, so the record is reached through brush_
    // after each write instead of through a kept pointer.
    ASSERT_TRUE(WriteRealizedBrush(brush_, nullptr, &translation, c.hatch));
    EXPECT_EQ(At<uint32_t>(brush_->pvRbrush, 4), 39u);
    std::unique_ptr<GRasterPaint> paint(MakeRasterPaint(brush_->pvRbrush));
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->IsHatch(), 1);
    EXPECT_EQ(paint->IsHatchLike(), 1);
    const GBitmap& bitmap = paint->GetBitmap();
    ASSERT_FALSE(bitmap.IsNull());
    // These bitmaps have one byte per row, unlike the engine pattern above with its four, so eight
    // bytes are the whole image.
    EXPECT_EQ(std::vector<uint8_t>(bitmap.GetBits(), bitmap.GetBits() + 8), c.rows);
    EXPECT_EQ(bitmap.GetPalette()->At(0)->AsRGBColor().GetBlue(), 255);
  }
}

// The 16-bit field ends at 65,535 and would keep only 24,464 of the 90,000 bytes, so the paint's
// data size cannot rest on that field alone.
TEST_F(RealizedBrush, APatternOverTheSixteenBitSizeKeepsItsSize) {
  // 8-bit, 300 x 300: 90,000 bytes, beyond the record's 16-bit size field.
  std::vector<uint8_t> pixels(300 * 300, 7);
  SURFOBJ pattern{};
  pattern.sizlBitmap = SIZEL{300, 300};
  pattern.cjBits = static_cast<ULONG>(pixels.size());
  pattern.pvBits = pixels.data();
  pattern.iBitmapFormat = BMF_8BPP;
  ASSERT_TRUE(WriteRealizedBrush(brush_, &pattern, nullptr, HS_DDI_MAX));
  // fjBitmap was left at zero, and without BMF_TOPDOWN the rows run from the bottom up.
  EXPECT_EQ(At<uint32_t>(brush_->pvRbrush, 20), 1u) << "bottom-up";
  std::unique_ptr<GRasterPaint> paint(MakeRasterPaint(brush_->pvRbrush));
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->GetBitmap().GetDataSize(), 90000u);
  // Without a translation a pattern's bitmap has no palette at all; the black and white default
  // belongs to hatches.
  EXPECT_EQ(paint->GetBitmap().GetPalette(), nullptr);
}

TEST_F(RealizedBrush, ATranslationWithEntriesButNoVectorGivesThoseOfTheEngineOrNone) {
  // The engine's vector of such a translation is its own (none here): the record has no palette, and the
  // hatch takes black on white.
  XLATEOBJ translation{};
  translation.cEntries = 2;
  ASSERT_TRUE(WriteRealizedBrush(brush_, nullptr, &translation, HS_HORIZONTAL));
  // The count is taken from what could be copied, not from cEntries, so it is 0 and the record is
  // 39 - 8 = 31 bytes. A count of 2 would make a reader take the bytes behind the header for
  // colours.
  EXPECT_EQ(At<uint16_t>(brush_->pvRbrush, 8), 0);
  EXPECT_EQ(At<uint32_t>(brush_->pvRbrush, 4), 31u);
  std::unique_ptr<GRasterPaint> paint(MakeRasterPaint(brush_->pvRbrush));
  ASSERT_NE(paint, nullptr);
  const GPaletteTable* palette = paint->GetBitmap().GetPalette();
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->At(0)->AsRGBColor().GetRed(), 0);
  EXPECT_EQ(palette->At(1)->AsRGBColor().GetRed(), 255);
}

// MakeRasterPaint has to look at the signature and the size before it relies on the rest. The
// second record has a valid signature but claims 20 bytes, fewer than the 24 of the fixed fields.
TEST_F(RealizedBrush, AnUnsoundRecordMakesNoPaint) {
  uint8_t record[64] = {};
  EXPECT_EQ(MakeRasterPaint(record), nullptr) << "no signature";
  const uint32_t signature = 0x4446484D, tooSmall = 20;
  std::memcpy(record, &signature, 4);
  std::memcpy(record + 4, &tooSmall, 4);
  EXPECT_EQ(MakeRasterPaint(record), nullptr);
  EXPECT_EQ(MakeRasterPaint(nullptr), nullptr);
  EXPECT_FALSE(WriteRealizedBrush(brush_, nullptr, nullptr, HS_DDI_MAX)) << "a pattern brush without a pattern";
}

}  // namespace

namespace {

// The switch tests for exact white: 0xFEFFFF is one step of red away and already turns black. With
// the switch off the same colour keeps its red of 254.
TEST(ConvertBrush, TextAsBlackTurnsEveryColourButWhiteBlack) {
  struct Case {
    ULONG solid;
    bool asBlack;
    uint8_t red;
  };
  for (const Case& c : {Case{0xFFFFFF, true, 255}, Case{0xFEFFFF, true, 0}, Case{0xFEFFFF, false, 254}}) {
    // A solid brush as the engine passes it: a colour and no realized record.
    BRUSHOBJ brush{c.solid, nullptr, 0};
    GCountedPtr paint(GDeviceNT::MakeTextPaint(&brush, c.asBlack));
    auto* color = paint.As<GColorPaint>();
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->GetColor()->AsRGBColor().GetRed(), c.red) << std::hex << c.solid;
  }
  EXPECT_EQ(GDeviceNT::MakePaint(nullptr), nullptr);
}

// The halftone is a 16 x 16 one-bit bitmap with the overlay colour as palette entry 0. The input
// has red in its low byte, the reverse of the brush colours above, so a missed swap would show up
// as blue.
TEST(ConvertBrush, TheOverlayBrushIsTheHalftoneOfTheOverlayColour) {
  GCountedPtr brush(GDeviceNT::MakeOverlayBrush(0x0000FF));  // red in COLORREF order
  ASSERT_NE(brush.As<GBrush>(), nullptr);
  auto* paint = dynamic_cast<GRasterPaint*>(brush.As<GBrush>()->GetPaint());
  ASSERT_NE(paint, nullptr);
  const GBitmap& bitmap = paint->GetBitmap();
  ASSERT_FALSE(bitmap.IsNull());
  EXPECT_EQ(bitmap.GetBounds(), (GShortRect{0, 0, 16, 16}));
  EXPECT_EQ(bitmap.GetBitsPerPixel(), 1u);
  ASSERT_NE(bitmap.GetPalette(), nullptr);
  EXPECT_EQ(bitmap.GetPalette()->At(0)->AsRGBColor().GetRed(), 255);
  EXPECT_EQ(bitmap.GetPalette()->At(0)->AsRGBColor().GetGreen(), 0);
}

// Index 300 lies past the 256 entries and must not be read from the table; it comes back as
// 0xFFFFFF, the same value as the last entry. With an empty table there is nothing to map, and the
// number passes through unchanged.
TEST(ConvertBrush, PaletteIndicesMapThroughTheColourTable) {
  std::vector<ULONG> greys(256);
  for (ULONG i = 0; i < 256; ++i) greys[i] = i | (i << 8) | (i << 16);
  EXPECT_EQ(GDeviceNT::MapPaletteIndex(greys, 300), 0xFFFFFFu);
  EXPECT_EQ(GDeviceNT::MapPaletteIndex(greys, 2), 0x020202u);
  EXPECT_EQ(GDeviceNT::MapPaletteIndex({}, 300), 300u);
}

}  // namespace

// Red and blue change places when exactly one side is PAL_BGR; with BGR on both sides the order
// stays. Types of 0 and an indexed source count as RGB order. CMYK on either side leaves the list
// empty, so callers must look at its size before they use an entry.
TEST(MakePaletteFromTranslation, TheByteOrderFollowsTheSourceAndDestinationTypes) {
  struct Case {
    USHORT source, destination;
    uint8_t red, green, blue;  // of the entry 0x00112233
    size_t count;
  };
  const Case cases[] = {
      {PAL_RGB, PAL_RGB, 0x11, 0x22, 0x33, 2}, {0, 0, 0x11, 0x22, 0x33, 2},
      {PAL_BGR, PAL_RGB, 0x33, 0x22, 0x11, 2}, {PAL_RGB, PAL_BGR, 0x33, 0x22, 0x11, 2},
      {PAL_BGR, PAL_BGR, 0x11, 0x22, 0x33, 2}, {PAL_INDEXED, PAL_RGB, 0x11, 0x22, 0x33, 2},
      {PAL_INDEXED, PAL_BGR, 0x33, 0x22, 0x11, 2}, {PAL_CMYK, PAL_RGB, 0, 0, 0, 0},
      {PAL_RGB, PAL_CMYK, 0, 0, 0, 0},
  };
  ULONG vector[2] = {0x00112233, 0x00FFFFFF};
  for (const Case& c : cases) {
    // The fields are the identifier, the flags, source type, destination type, entry count and the
    // vector.
    XLATEOBJ translation{1, XO_TABLE, c.source, c.destination, 2, vector};
    std::vector<GCountedPtr> list;
    GDeviceNT::MakePaletteFromTranslation(&translation, 2, list);
    ASSERT_EQ(list.size(), c.count) << c.source << " " << c.destination;
    // With CMYK the empty list is the whole result, and there is no entry to look at.
    if (c.count == 0) continue;
    const auto* first = list[0].As<GRGBColor>();
    ASSERT_NE(first, nullptr);
    const GRGBColor expected(c.red, c.green, c.blue, 255);
    EXPECT_TRUE(first->Equals(&expected)) << c.source << " " << c.destination;
  }
}
