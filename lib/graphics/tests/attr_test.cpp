/*
 * Checks the drawing attributes, from brushes and pens to raster operations and transforms,
 * through their public calls. Most tests hold a table that pairs attributes with the expected
 * answer, and one loop runs the same checks on each row. They cover dispatch to a recording
 * visitor, equality, default and truncated values, and the sharing of paints against the copying
 * of dashes. For storage, Binary gives an object's bytes, RoundTrip writes and reads it back, and
 * RestoreFromBytes reads bytes that a test has altered.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "graphics/brush.h"
#include "graphics/bundle.h"
#include "graphics/cap.h"
#include "graphics/fillmode.h"
#include "graphics/joint.h"
#include "graphics/pen.h"
#include "graphics/rop.h"
#include "graphics/transform.h"
#include "gfxtest.h"
#include "recorder.h"

namespace {

using AttributeTest = GraphicsTest;

// Each call makes a new paint, so two attributes built with Paint(9) hold different objects and
// are equal only if paints are compared by value. The attribute that is given the raw pointer
// holds the reference from then on.
GColorPaint* Paint(uint8_t r) { return new GColorPaint(new GRGBColor(r, 0, 0, 255)); }

// The array does not carry its length, so each caller passes the count beside it: Dashes({4, 2})
// goes with a count of 2.
std::unique_ptr<int16_t[]> Dashes(std::initializer_list<int16_t> v) {
  auto d = std::make_unique<int16_t[]>(v.size());
  std::copy(v.begin(), v.end(), d.get());
  return d;
}

TEST_F(AttributeTest, EachAttributeVisitsItsOwnHookAndPassesTheResultBack) {
  struct Case {
    GAttribute* attribute;
    const char* hook;
    ClassId family;
  } cases[] = {
      {new GBrush(Paint(1), 0), "VisitBrush", 251},
      {new GNoBrush(), "VisitNoBrush", 251},
      {new GPen(3, Paint(1), 0), "VisitPen", 201},
      {new GNoPen(), "VisitNoPen", 201},
      {new GDashedPen(Dashes({4, 2}), 2, 1, nullptr, 0, 0), "VisitDashedPen", 201},
      {new GCap(GCap::kRound, 0), "VisitCap", 301},
      {new GJoint(GJoint::kRound, 0), "VisitJoint", 351},
      {new GMiterJoint(10.0f, 0), "VisitMiterJoint", 351},
      {new GFillMode(GFillMode::kWinding, 0), "VisitFillMode", 102},
      {new GRasterOperation(0xCC, 0, 0), "VisitRasterOperation", 401},
      {new GTransformAttribute(), "VisitTransform", 103},
  };
  for (const Case& c : cases) {
    GCountedPtr hold(c.attribute);
    GRecordingNode node;
    node.result = 42;
    EXPECT_EQ(c.attribute->Accept(node), 42) << c.hook;
    ASSERT_EQ(node.calls.size(), 1u) << c.hook;
    EXPECT_EQ(node.calls[0].first, c.hook);
    EXPECT_EQ(node.calls[0].second, c.attribute);
    EXPECT_EQ(c.attribute->GetClassId(), c.family) << c.hook;
    EXPECT_EQ(c.attribute->IsChanged(), true) << c.hook << ": the visit leaves the flag to the hook";
  }
}

// Each pair is compared both ways, because two classes could disagree: a plain joint and a miter
// joint must each refuse the other. The table also fixes which fields count: the id matters for
// pens and caps, but not for fill modes and raster operations.
TEST_F(AttributeTest, Equality) {
  struct Case {
    const char* what;
    GCountedPtr a, b;
    bool equal;
  };
  auto P = [](GObject* o) { return GCountedPtr(o); };
  const Case cases[] = {
      {"pens of width 3 with equal paints", P(new GPen(3, Paint(9), 5)), P(new GPen(3, Paint(9), 5)), true},
      {"pens of other widths", P(new GPen(3, Paint(9), 5)), P(new GPen(4, Paint(9), 5)), false},
      {"pens of other ids", P(new GPen(3, Paint(9), 5)), P(new GPen(3, Paint(9), 6)), false},
      {"pen with and without paint", P(new GPen(3, Paint(9), 5)), P(new GPen(3, nullptr, 5)), false},
      {"pens without paint", P(new GPen(3, nullptr, 5)), P(new GPen(3, nullptr, 5)), true},
      {"brush and no-brush", P(new GBrush(nullptr, 0)), P(new GNoBrush()), false},
      {"brushes with equal paints", P(new GBrush(Paint(2), 1)), P(new GBrush(Paint(2), 1)), true},
      {"brushes with other paints", P(new GBrush(Paint(2), 1)), P(new GBrush(Paint(3), 1)), false},
      {"no-pens", P(new GNoPen()), P(new GNoPen()), true},
      {"dashed pens", P(new GDashedPen(Dashes({4, 2}), 2, 1, nullptr, 1, 0)),
       P(new GDashedPen(Dashes({4, 2}), 2, 1, nullptr, 1, 0)), true},
      {"dashed pens, other dash", P(new GDashedPen(Dashes({4, 2}), 2, 1, nullptr, 1, 0)),
       P(new GDashedPen(Dashes({4, 3}), 2, 1, nullptr, 1, 0)), false},
      {"dashed pens, other offset", P(new GDashedPen(Dashes({4, 2}), 2, 1, nullptr, 1, 0)),
       P(new GDashedPen(Dashes({4, 2}), 2, 1, nullptr, 2, 0)), false},
      {"dashed pen and pen", P(new GDashedPen(nullptr, 0, 1, nullptr, 0, 0)), P(new GPen(1, nullptr, 0)), false},
      {"caps", P(new GCap(1, 4)), P(new GCap(1, 4)), true},
      {"caps of other ids", P(new GCap(1, 4)), P(new GCap(1, 5)), false},
      {"caps of other styles", P(new GCap(1, 4)), P(new GCap(2, 4)), false},
      {"joint and miter joint", P(new GJoint(0, 0)), P(new GMiterJoint(1.0f, 0)), false},
      {"miter joints, other limits", P(new GMiterJoint(1.0f, 0)), P(new GMiterJoint(2.0f, 0)), false},
      {"fill modes of other ids", P(new GFillMode(1, 4)), P(new GFillMode(1, 5)), true},
      {"fill modes of other modes", P(new GFillMode(1, 4)), P(new GFillMode(0, 4)), false},
      {"raster operations of other ids", P(new GRasterOperation(0xCC, 1, 4)), P(new GRasterOperation(0xCC, 1, 9)), true},
      {"raster operations of other kinds", P(new GRasterOperation(0xCC, 1, 4)), P(new GRasterOperation(0xCC, 0, 4)), false},
      {"transforms, other offsets", P(new GTransformAttribute(0, {1, 2}, 1.0f, 1.0f)),
       P(new GTransformAttribute(0, {1, 3}, 1.0f, 1.0f)), false},
      {"transforms, other angles", P(new GTransformAttribute(0, {1, 2}, 1.0f, 1.0f)),
       P(new GTransformAttribute(90, {1, 2}, 1.0f, 1.0f)), false},
      {"transforms", P(new GTransformAttribute(90, {1, 2}, 0.5f, 1.0f)),
       P(new GTransformAttribute(90, {1, 2}, 0.5f, 1.0f)), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a->Equals(c.b.Get()), c.equal) << c.what;
    EXPECT_EQ(c.b->Equals(c.a.Get()), c.equal) << c.what;
  }
}

// A plain joint built with kMiter reports kNone, while GMiterJoint, which has the limit, reports
// kMiter. The remaining checks fix default values; a default pen is 1 wide, a default dashed pen
// 0.
TEST_F(AttributeTest, JointStyleZeroIsNeverAPlainJoint) {
  EXPECT_EQ(GJoint(GJoint::kMiter, 0).GetJoint(), GJoint::kNone);
  EXPECT_EQ(GJoint(GJoint::kBevel, 0).GetJoint(), GJoint::kBevel);
  const GMiterJoint miter(10.0f, 0);
  EXPECT_EQ(miter.GetJoint(), GJoint::kMiter);
  EXPECT_EQ(miter.GetMiterLimit(), 10.0f);
  EXPECT_EQ(GJoint().GetJoint(), GJoint::kNone);
  EXPECT_EQ(GCap().GetCap(), GCap::kSquare);
  EXPECT_EQ(GFillMode().GetMode(), GFillMode::kNotGiven);
  EXPECT_EQ(GRasterOperation().GetKind(), GRasterOperation::kNotGiven);
  EXPECT_EQ(GPen().GetWidth(), 1);
  EXPECT_EQ(GDashedPen().GetWidth(), 0);
}

// The rows fit one rule: an operation is transparent only with kind 1 and a code whose top hex
// digit is A. 0x9FFF and 0xB000 lie just outside that range, and 0xA0CC with kind 0 or 2 shows
// that the code alone is not enough.
TEST_F(AttributeTest, RasterOperationTransparency) {
  struct Case {
    uint16_t code;
    int32_t kind;
    bool transparent;
  } cases[] = {{0xA0CC, 1, true}, {0xA0CC, 0, false}, {0xAFFF, 1, true}, {0xB000, 1, false}, {0x9FFF, 1, false},
               {0xA0CC, 2, false}};
  for (const Case& c : cases)
    EXPECT_EQ(GRasterOperation(c.code, c.kind, 0).IsTransparent(), c.transparent) << std::hex << c.code << " " << c.kind;
}

// The second transform's scale applies to the first offset before its own offset is added: 100 * 2
// + 10 = 210 and 50 * 4 + 20 = 220. Scales multiply, and angles add without wrapping at 360, so
// 180 + 270 stays 450. Fractions are dropped towards zero: 3 * 0.5 gives 1 and -3 * 0.5 gives -1.
// The row with scale 1e30 fixes the result, -1, of a product far beyond 16 bits.
TEST_F(AttributeTest, TransformCompositionAndTruncation) {
  struct Case {
    GTransformAttribute first, second;
    GShortPoint offset;
    float x_scale, y_scale;
    int16_t angle;
  } cases[] = {
      {GTransformAttribute(0, {100, 50}, 0.5f, 0.5f), GTransformAttribute(90, {10, 20}, 2.0f, 4.0f), {210, 220}, 1.0f, 2.0f, 90},
      {GTransformAttribute(0, {3, -3}, 1.0f, 1.0f), GTransformAttribute(0, {0, 0}, 0.5f, 0.5f), {1, -1}, 0.5f, 0.5f, 0},
      {GTransformAttribute(180, {7, -7}, 1.0f, 1.0f), GTransformAttribute(270, {1, 1}, 0.3f, 0.3f), {3, -1}, 0.3f, 0.3f, 450},
      {GTransformAttribute(0, {1000, 0}, 1.0f, 1.0f), GTransformAttribute(0, {0, 0}, 1e30f, 1.0f), {-1, 0}, 1e30f, 1.0f, 0},
  };
  for (const Case& c : cases) {
    GTransformAttribute t = GTransformAttribute::Compose(c.first, c.second);
    float x, y;
    t.GetScale(x, y);
    EXPECT_EQ(t.GetOffset(), c.offset) << t.GetOffset().x << "," << t.GetOffset().y;
    EXPECT_EQ(x, c.x_scale);
    EXPECT_EQ(y, c.y_scale);
    EXPECT_EQ(t.GetAngle(), c.angle);
    EXPECT_EQ(t.GetId(), 0);
  }
  GTransformAttribute t;
  // The angle keeps only the low 16 bits, so 0x10005 becomes 5.
  t.SetAngle(0x10005);
  EXPECT_EQ(t.GetAngle(), 5);
}

TEST_F(AttributeTest, PaintsAreSharedAndDashesCopied) {
  GColorPaint* paint = Paint(1);
  GPen pen(2, paint, 7);
  // The count is of holders beyond the first: 0 while the pen alone has the paint, 1 once a copy
  // or a brush shares it.
  EXPECT_EQ(paint->RefCount(), 0);
  {
    GPen copy(pen);
    EXPECT_EQ(copy.GetPaint(), paint);
    EXPECT_EQ(paint->RefCount(), 1);
    EXPECT_EQ(copy.GetId(), 7);
  }
  EXPECT_EQ(paint->RefCount(), 0);
  pen.SetPaint(paint);  // the same paint again changes nothing
  EXPECT_EQ(paint->RefCount(), 0);
  GBrush brush(nullptr, 0);
  brush.SetPaint(paint);
  EXPECT_EQ(paint->RefCount(), 1);
  brush.SetPaint(nullptr);
  EXPECT_EQ(brush.GetPaint(), nullptr);

  auto dashed = std::make_unique<GDashedPen>(Dashes({5, 6, 7}), 3, 1, nullptr, 2, 0);
  const int16_t* source = dashed->GetDashes();
  {
    GDashedPen copy(*dashed);
    // Each dashed pen has its own array, so the copy can be destroyed at the end of this block and
    // the source's dashes are still readable below.
    EXPECT_NE(copy.GetDashes(), source);
    EXPECT_TRUE(copy.Equals(dashed.get()));
  }
  EXPECT_EQ(dashed->GetDashes()[2], 7);
  // A null array with a count of 5 is taken as no dashes, so the count does not promise data that
  // is not there.
  GDashedPen none(nullptr, 5, 1, nullptr, 0, 0);
  EXPECT_EQ(none.GetDashCount(), 0u);
}

TEST_F(AttributeTest, StoredBytesOfAPenAndADashedPen) {
  GPen pen(3, nullptr, 160);
  // The serial is part of the stored bytes, so it is set to a known value before the comparison.
  pen.SetSerial(1);
  // object part | attribute version, changed | graphic attribute version | pen version, width, nil paint
  EXPECT_EQ(Binary(&pen), Hex("3a c900 7b 01000000 a0000000 01000000 01000000 01000000 01000000 01000000 0300"
                              " 40 00000000 7d"));
  // Numbers are stored low byte first: 0900 is the offset 9, 02000000 the count, and 0400 feff the
  // dashes 4 and -2.
  GDashedPen dashed(Dashes({4, -2}), 2, 1, nullptr, 9, 0);
  dashed.SetSerial(1);
  EXPECT_EQ(Binary(&dashed), Hex("3a cb00 7b 01000000 00000000 01000000 01000000 01000000 01000000 01000000 0100"
                                 " 40 00000000 01000000 0900 02000000 0400 feff 7d"));
  // A dashed pen adds ten bytes to a plain pen even without dashes: four leading bytes, two for
  // the offset and four for the count.
  GDashedPen empty(nullptr, 0, 1, nullptr, 0, 0);
  EXPECT_EQ(empty.StoreSize(), GPen(1, nullptr, 0).StoreSize() + 10);
}

TEST_F(AttributeTest, EveryAttributeRoundTripsInEveryEncoding) {
  std::vector<GCountedPtr> all = {
      GCountedPtr(new GBrush(Paint(3), 154)), GCountedPtr(new GBrush(nullptr, 154)), GCountedPtr(new GNoBrush()),
      GCountedPtr(new GPen(3, Paint(4), 160)), GCountedPtr(new GNoPen()),
      GCountedPtr(new GDashedPen(Dashes({4, 2, 1}), 3, 2, Paint(5), 1, 160)),
      GCountedPtr(new GDashedPen(nullptr, 0, 2, nullptr, 0, 160)), GCountedPtr(new GCap(GCap::kButt, 166)),
      GCountedPtr(new GJoint(GJoint::kBevel, 172)), GCountedPtr(new GMiterJoint(4.5f, 172)),
      GCountedPtr(new GFillMode(GFillMode::kEvenOdd, 182)), GCountedPtr(new GRasterOperation(0xA0CC, 1, 183)),
      GCountedPtr(new GTransformAttribute(90, {-5, 7}, 0.25f, 3.0f)),
  };
  for (const GCountedPtr& a : all) {
    // Each attribute goes through encodings 0 to 3. The type id is compared besides equality, so
    // that coming back as a related class shows up.
    for (int kind = 0; kind <= 3; ++kind) {
      GCountedPtr back = RoundTrip(a.Get(), kind);
      ASSERT_TRUE(back) << a->TypeId();
      EXPECT_EQ(back->TypeId(), a->TypeId());
      EXPECT_TRUE(back->Equals(a.Get())) << a->TypeId() << " kind " << kind;
      EXPECT_TRUE(a->Equals(back.Get())) << a->TypeId() << " kind " << kind;
    }
  }
}

TEST_F(AttributeTest, AHostileDashCountFailsTheRead) {
  GDashedPen dashed(Dashes({4}), 1, 1, nullptr, 0, 0);
  std::vector<uint8_t> bytes = Binary(&dashed);
  // The count sits 2 + 4 + 2 + 1 bytes before the end: count, one dash, '}'.
  const size_t at = bytes.size() - 1 - 2 - 4;
  // Sets the top byte of the low-byte-first count, turning 1 into 0x40000001, more than a thousand
  // million dashes where the data holds one. The read must fail with a message and give no object.
  bytes[at + 3] = 0x40;
  std::string error;
  EXPECT_FALSE(RestoreFromBytes(bytes, kBinaryKind, &error));
  EXPECT_NE(error, "");
}

}  // namespace
