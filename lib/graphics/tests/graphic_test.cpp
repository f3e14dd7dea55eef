/*
 * Checks the drawing commands built on shapes, paths and composites: which hook they play on,
 * their boxes, who owns their points, equality, and the stored form. Shapes take their points as a
 * GPointList that either borrows the caller's array or asks for a copy, and the two helpers at the
 * top build one of each kind from a vector. Bundles and children are passed as raw pointers and
 * held by the graphic that receives them, while the outermost object is a local or sits in a
 * holder. The last tests cover the text composite, which plays whole and accepts children that a
 * path drops.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/brush.h"
#include "graphics/bundle.h"
#include "graphics/clip.h"
#include "graphics/cmdlist.h"
#include "graphics/pen.h"
#include "graphics/shape.h"
#include "cmdtest.h"
#include "gfxtest.h"
#include "recorder.h"

namespace {

using GraphicTest = GraphicsTest;

// The list points into the vector, so the vector must outlive the shape and must not reallocate
// while the shape still borrows.
GPointList Borrow(std::vector<GShortPoint>& points) {
  return GPointList{0, points.data(), points.data(), static_cast<uint32_t>(points.size())};
}
GPointList CopyOf(std::vector<GShortPoint>& points) {
  GPointList list = Borrow(points);
  // The pointers are still the vector's, so the flag has to make the shape copy the points;
  // adopting the array would free it twice.
  list.owns = 1;
  return list;
}
std::vector<GShortPoint> PointsOf(const GShapeGraphic& s) {
  std::vector<GShortPoint> out;
  for (uint32_t i = 0; i < s.GetPointCount(); ++i) out.push_back(s.GetPoint(i));
  return out;
}

TEST_F(GraphicTest, EachGraphicPlaysOnItsHook) {
  // Four points make one curve segment: the start point and three more.
  std::vector<GShortPoint> pts = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  GRectangleGraphic rect({0, 0, 1, 1}, nullptr, 0);
  GPolyBezierGraphic bezier(Borrow(pts), nullptr, 0);
  GPolygonGraphic polygon(Borrow(pts), nullptr, 0);
  GPathGraphic path(nullptr, 0);
  GGraphicComposite composite(nullptr, 0);
  GRecordingNode node;
  node.result = 9;
  EXPECT_EQ(rect.PlayOn(node), 9);
  EXPECT_EQ(bezier.PlayOn(node), 9);
  EXPECT_EQ(polygon.PlayOn(node), 9);
  EXPECT_EQ(path.PlayOn(node), 9);
  // A plain composite has no hook of its own, so it answers 0 instead of the node's 9 and leaves
  // no entry in the calls.
  EXPECT_EQ(composite.PlayOn(node), 0);
  // The node notes the hook's name with the address it was given, so the comparison covers order,
  // hook and identity together.
  const std::vector<std::pair<std::string, const void*>> want = {
      {"DrawRectangle", &rect}, {"DrawPolyBezier", &bezier}, {"DrawPolygon", &polygon}, {"DrawPath", &path}};
  EXPECT_EQ(node.calls, want);
}

TEST_F(GraphicTest, ACompositeIsExpandedAndAPathIsOneCommand) {
  GGraphicComposite composite(nullptr, 0);
  composite.AddChild(new GRectangleGraphic({0, 0, 1, 1}, nullptr, 0));
  composite.AddChild(new GPathGraphic(nullptr, 0));
  composite.AddChild(new GBrush(nullptr, 0));  // not a graphic: dropped
  EXPECT_EQ(composite.GetCount(), 2u);
  ASSERT_NE(composite.AsComposite(), nullptr);
  // A node expands what answers a composite and plays the rest.
  GRecordingNode node;
  auto it = composite.CreateIterator();
  while (it->Next()) {
    auto* c = dynamic_cast<GCommand*>(it->Current());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->AsComposite(), nullptr);
    c->PlayOn(node);
  }
  ASSERT_EQ(node.calls.size(), 2u);
  EXPECT_EQ(node.calls[0].first, "DrawRectangle");
  EXPECT_EQ(node.calls[1].first, "DrawPath");
  GPathGraphic path(nullptr, 0);
  path.AddChild(new GRectangleGraphic({0, 0, 1, 1}, nullptr, 0));
  // Pieces of a path stay out of its iterator, so code walking commands sees a single path; they
  // are reached through Children() instead.
  EXPECT_FALSE(path.CreateIterator()->Next());
  EXPECT_EQ(path.Children().GetCount(), 1u);
}

TEST_F(GraphicTest, SetStateTakesOnlyABundleAndKeysIt) {
  auto* bundle = new GGraphicBundle();
  bundle->SetId(7);
  GRectangleGraphic rect({0, 0, 1, 1}, bundle, 0);
  // Becoming a graphic's state overwrites the bundle's id, here 7, with the key 244.
  EXPECT_EQ(bundle->GetId(), 244);
  EXPECT_EQ(rect.GetBundle(), bundle);
  rect.SetState(new GState(243));  // dropped, the bundle stays
  EXPECT_EQ(rect.GetState(), bundle);
  auto* other = new GGraphicBundle();
  other->SetId(1);
  // This releases the only hold on the first bundle, so its raw pointer must not be used from here
  // on.
  rect.SetState(other);
  EXPECT_EQ(rect.GetState(), other);
  EXPECT_EQ(other->GetId(), 244);
}

TEST_F(GraphicTest, PathBoundingBoxes) {
  // Returns a path without a holder, so that it can be handed to a parent path, which then holds
  // it. Only the outermost path is wrapped in a counted pointer.
  auto raw_path = [](std::vector<GCommand*> pieces) {
    auto* p = new GPathGraphic(nullptr, 0);
    for (GCommand* c : pieces) p->AddChild(c);
    return p;
  };
  auto path_of = [&](std::vector<GCommand*> pieces) { return GCountedPtr(raw_path(pieces)); };
  auto rect = [](GShortRect r) { return new GRectangleGraphic(r, nullptr, 0); };
  // Boxes read left, top, right, bottom, and a path's box takes the smallest left and top and the
  // largest right and bottom. In the first case lefts 10 and 5 give 5 and bottoms 20 and 40 give
  // 40; the composite between them is no shape and adds nothing.
  struct Case {
    const char* what;
    GCountedPtr path;
    GShortRect box;
  } cases[] = {
      {"two rectangles and a non-shape", path_of({rect({10, 10, 20, 20}), rect({5, 30, 15, 40}), new GGraphicComposite()}),
       {5, 10, 20, 40}},
      {"empty", path_of({}), {0, 0, 0, 0}},
      {"nested empty paths", path_of({raw_path({}), raw_path({raw_path({})})}), {0, 0, 0, 0}},
      {"nested path", path_of({rect({10, 10, 20, 20}), raw_path({rect({30, 5, 40, 8})})}), {10, 5, 40, 20}},
      {"a nested empty path counts as (0, 0, 0, 0)", path_of({rect({10, 10, 20, 20}), raw_path({})}), {0, 0, 20, 20}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.path.As<GPathGraphic>()->GetBoundingBox(), c.box) << c.what;
}

TEST_F(GraphicTest, PolygonsCloseAtTheirLastPoint) {
  // An open outline gets its last point put in front, so three points become four and the list
  // starts where it ends. A list that is already closed, or has a single point, stays as it is.
  struct Case {
    std::vector<GShortPoint> in, want;
  } cases[] = {
      {{{0, 0}, {100, 0}, {100, 50}}, {{100, 50}, {0, 0}, {100, 0}, {100, 50}}},
      {{{0, 0}, {100, 0}, {0, 0}}, {{0, 0}, {100, 0}, {0, 0}}},
      {{{7, 7}}, {{7, 7}}},
  };
  for (Case& c : cases) {
    GPolygonGraphic borrowed(Borrow(c.in), nullptr, 0);
    GPolygonGraphic copied(CopyOf(c.in), nullptr, 0);
    EXPECT_EQ(PointsOf(borrowed), c.want);
    EXPECT_EQ(PointsOf(copied), c.want);
    // The extra point needs an array of its own, so even a borrowed list ends up owned when it had
    // to be closed: 3 points in and 4 wanted give 1. With equal sizes the shape goes on borrowing.
    EXPECT_EQ(borrowed.GetPointList().owns, c.in.size() + 1 == c.want.size() ? 1 : 0);
  }
  std::vector<GShortPoint> none;
  // Make answers null for an empty list, so callers have to check its result before using the
  // shape.
  EXPECT_EQ(GPolygonGraphic::Make(Borrow(none), new GGraphicBundle(), 0), nullptr);
  EXPECT_EQ(GPolyBezierGraphic::Make(Borrow(none), new GGraphicBundle(), 0), nullptr);
  std::vector<GShortPoint> one = {{1, 2}};
  std::unique_ptr<GPolygonGraphic> made(GPolygonGraphic::Make(Borrow(one), nullptr, 0));
  ASSERT_NE(made, nullptr);
}

TEST_F(GraphicTest, BezierPointsAndSegments) {
  // The first of the seven points becomes the start point; the other six form two segments of
  // three. Indexes therefore run from 0 to 5, and index 0 is the second point of the input.
  std::vector<GShortPoint> pts = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
  for (GPointList list : {Borrow(pts), CopyOf(pts)}) {
    GPolyBezierGraphic b(list, nullptr, 0);
    EXPECT_EQ(b.GetStartPoint(), (GShortPoint{1, 1}));
    EXPECT_EQ(b.GetPointCount(), 6u);
    EXPECT_EQ(b.GetSegmentCount(), 2u);
    EXPECT_EQ(b.GetPoint(0), (GShortPoint{2, 2}));
    EXPECT_EQ(b.GetPoint(6), GShortPoint{});  // outside the list
    EXPECT_EQ(b.GetPolygonMode(), 0);
  }
}

TEST_F(GraphicTest, ShapeBoxesIncludeTheStartPoint) {
  std::vector<GShortPoint> pts = {{5, 5}, {15, 25}};
  GPolygonGraphic polygon(Borrow(pts), nullptr, 0);  // closed: (15, 25), (5, 5), (15, 25)
  // The start point was never set and is (0, 0), apart from the list, so it pulls left and top
  // from 5 down to 0.
  EXPECT_EQ(polygon.GetBoundingBox(), (GShortRect{0, 0, 15, 25}));
  GRectangleGraphic rect({10, 20, 110, 220}, nullptr, 0);
  EXPECT_EQ(rect.GetBoundingBox(), (GShortRect{10, 20, 110, 220}));
  GRectangleGraphic copy(rect);
  EXPECT_TRUE(rect.Equals(&copy));
  EXPECT_TRUE(copy.Equals(&rect));
  // Setting points drops the cached box; the start point setter does not.
  std::vector<GShortPoint> more = {{-3, 4}, {9, 9}};
  polygon.SetStartPoint({1, 1});
  // The box from the earlier call is still answered, although the start point has moved to (1, 1).
  EXPECT_EQ(polygon.GetBoundingBox(), (GShortRect{0, 0, 15, 25}));
  polygon.SetPoints(Borrow(more));
  // Computed afresh: the new points alone span -3, 4, 9, 9, and the start point (1, 1) set above
  // lowers the top to 1.
  EXPECT_EQ(polygon.GetBoundingBox(), (GShortRect{-3, 1, 9, 9}));
}

TEST_F(GraphicTest, CopiesAndSelfContainment) {
  // First and last point are equal, so closing adds nothing and the first polygon really does keep
  // borrowing this array.
  std::vector<GShortPoint> pts = {{1, 2}, {3, 4}, {1, 2}};
  GPolygonGraphic borrowing(Borrow(pts), nullptr, 5);
  GPolygonGraphic owning(CopyOf(pts), nullptr, 5);
  GPolygonGraphic copy_of_borrowing(borrowing);
  GPolygonGraphic copy_of_owning(owning);
  // A copy follows the ownership of its source: a borrower's copy reads the same array, an owner's
  // copy gets a separate one.
  EXPECT_EQ(copy_of_borrowing.GetPointList().points, pts.data());
  EXPECT_NE(copy_of_owning.GetPointList().points, owning.GetPointList().points);
  EXPECT_EQ(copy_of_owning.GetPointList().owns, 1);
  // A graphic's copy keeps its id, unlike the copy of a bare command, which starts again at 0.
  EXPECT_EQ(copy_of_owning.GetId(), 5);
  EXPECT_TRUE(copy_of_owning.Equals(&owning));
  borrowing.MakeSelfContained();
  EXPECT_NE(borrowing.GetPointList().points, pts.data());
  // Writing to the shared array tells the two apart: the self-contained polygon keeps (3, 4),
  // while the copy made before still borrows and now reads (99, 99), so they are no longer equal.
  pts[1] = {99, 99};
  EXPECT_EQ(borrowing.GetPoint(1), (GShortPoint{3, 4}));
  EXPECT_FALSE(borrowing.Equals(&copy_of_borrowing));

  GGraphicComposite composite(nullptr, 0);
  std::vector<GShortPoint> more = {{1, 1}, {2, 2}};
  auto* child = new GPolygonGraphic(Borrow(more), nullptr, 0);
  composite.AddChild(child);
  composite.MakeSelfContained();
  EXPECT_NE(child->GetPointList().points, more.data());
}

TEST_F(GraphicTest, ShapeEquality) {
  std::vector<GShortPoint> a = {{1, 2}, {3, 4}, {1, 2}};
  std::vector<GShortPoint> b = {{1, 2}, {3, 5}, {1, 2}};
  GPolygonGraphic pa(CopyOf(a), nullptr, 0), pa2(CopyOf(a), nullptr, 0), pb(CopyOf(b), nullptr, 0);
  EXPECT_TRUE(pa.Equals(&pa2));
  EXPECT_FALSE(pa.Equals(&pb));
  // Same points but another class, which is enough to make the two unequal.
  GPolyBezierGraphic bez(CopyOf(a), nullptr, 0);
  EXPECT_FALSE(pa.Equals(&bez));
  pa2.SetMode(0);
  EXPECT_FALSE(pa.Equals(&pa2));
  // Back to the default mode of 2, so that the end point is the only difference left in the next
  // comparison.
  pa2.SetMode(2);
  pa2.SetEndPoint({1, 1});
  EXPECT_FALSE(pa.Equals(&pa2));
  GRectangleGraphic r1({0, 0, 1, 1}, nullptr, 0), r2({0, 0, 1, 2}, nullptr, 0);
  EXPECT_FALSE(r1.Equals(&r2));
  r2.SetId(1);
  GRectangleGraphic r3({0, 0, 1, 1}, nullptr, 1);
  EXPECT_FALSE(r1.Equals(&r3));  // other object ids
}

TEST_F(GraphicTest, StoredShapeBytesAndRoundTrips) {
  // The negative coordinate and the two differing bytes of 0x0304 make sign and byte order
  // visible: they are stored as fe ff and 04 03.
  std::vector<GShortPoint> pts = {{1, -2}, {0x0304, 5}};
  GRectangleGraphic rect({1, 2, 3, 4}, nullptr, 0);
  rect.SetSerial(1);
  // object | command: version, nil state | graphic version | shape: version, mode 2, count 0, box valid 1,
  // box, start, end, corner | rectangle version
  EXPECT_EQ(Binary(&rect), Hex("3a 9302 7b 01000000 00000000 01000000 01000000 40 00000000 01000000"
                               " 01000000 02000000 00000000 01000000 0100 0200 0300 0400 0000 0000 0000 0000"
                               " 0000 0000 01000000 7d"));
  GPolyBezierGraphic bezier(Borrow(pts), nullptr, 0);
  bezier.SetSerial(1);
  // The first point is written in the start field, so the count is 1 and the list holds only
  // (0x0304, 5). The box flag is 0 and its fields are zero because no box has been asked for yet,
  // whereas the rectangle above has a valid box from the beginning.
  EXPECT_EQ(Binary(&bezier), Hex("3a 8d02 7b 01000000 00000000 01000000 01000000 40 00000000 01000000"
                                 " 01000000 02000000 01000000 04030500 00000000 0000 0000 0000 0000"
                                 " 0100 feff 0000 0000 0000 0000 01000000 7d"));
  auto* bundle = new GGraphicBundle();
  bundle->SetPen(new GPen(2, nullptr, 0));
  auto* path = new GPathGraphic(bundle, 3);
  path->AddChild(new GRectangleGraphic({1, 2, 3, 4}, nullptr, 0));
  path->AddChild(new GPolygonGraphic(Borrow(pts), nullptr, 0));
  path->AddChild(new GPolyBezierGraphic(CopyOf(pts), nullptr, 0));
  path->SetClosed();
  // Only the path is on the heap and needs a holder; the other two are locals and must not be put
  // into a counted pointer.
  GCountedPtr hold(path);
  std::vector<GObject*> all = {&rect, &bezier, path};
  for (GObject* g : all) {
    for (int kind = 0; kind <= 3; ++kind) {
      GCountedPtr back = RoundTrip(g, kind);
      ASSERT_TRUE(back);
      EXPECT_TRUE(back->Equals(g)) << g->TypeId() << " kind " << kind;
    }
  }
  GCountedPtr hold_back = RoundTrip(path, kEndianKind);
  auto* restored = hold_back.As<GPathGraphic>();
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->IsClosed(), 1);
  ASSERT_EQ(restored->Children().GetCount(), 3u);
  auto* poly = dynamic_cast<GPolygonGraphic*>(restored->Children().ChildAt(1));
  ASSERT_NE(poly, nullptr);
  // The polygon was built on two borrowed points and closed to three. After reading there is no
  // caller's array to lean on, so the restored shape must own its points.
  EXPECT_EQ(poly->GetPointList().owns, 1);
  EXPECT_EQ(poly->GetPointCount(), 3u);
  ASSERT_NE(restored->GetBundle(), nullptr);
  EXPECT_NE(restored->GetBundle()->GetPen(), nullptr);
}

TEST_F(GraphicTest, AHostilePointCountFailsTheRead) {
  std::vector<GShortPoint> pts = {{1, 2}};
  GPolygonGraphic polygon(Borrow(pts), nullptr, 0);
  std::vector<uint8_t> bytes = Binary(&polygon);
  // The count follows the shape's version and mode: 4 + 12 + 4 + 5 + 4 + 4 + 4 bytes in.
  const size_t at = 4 + 12 + 4 + 5 + 4 + 4 + 4;
  // Guards the offset: a single point needs no closing, so the low byte of the count has to be 1
  // here, and a changed layout stops the test before it alters the wrong byte.
  ASSERT_EQ(bytes[at], 1);
  // The count is little-endian, so this turns 1 into 0x40000001. At four bytes a point the size
  // would wrap to 4 in 32 bits, so a check done in that width would let the count pass.
  bytes[at + 3] = 0x40;
  std::string error;
  EXPECT_FALSE(RestoreFromBytes(bytes, kBinaryKind, &error));
  EXPECT_NE(error, "");
}

}  // namespace

namespace {

TEST_F(GraphicTest, ATextCompositePlaysWholeOnItsHookAndRoundTripsWithItsChildren) {
  auto* text = new GTextGraphic();
  GCountedPtr hold(text);
  EXPECT_TRUE(text->IsKindOf(classid::kTextGraphic));
  EXPECT_TRUE(text->IsKindOf(classid::kGraphicComposite));
  EXPECT_TRUE(text->IsKindOf(classid::kGraphic));
  EXPECT_EQ(text->GetBundle(), nullptr);
  EXPECT_EQ(text->GetId(), 0);
  auto* bundle = new GGraphicBundle();
  bundle->SetBrush(new GBrush(nullptr, 0));
  // One child has a bundle and the other has none, so the round trips below cover both forms.
  text->AddChild(new GRectangleGraphic({10, 20, 30, 40}, bundle, 0));
  text->AddChild(new GRectangleGraphic({10, 38, 30, 39}, nullptr, 0));
  // The chain expands it like any composite; played whole it reaches its own hook.
  ASSERT_NE(text->AsComposite(), nullptr);
  EXPECT_EQ(text->GetCount(), 2u);
  GRecordingNode node;
  node.result = 7;
  EXPECT_EQ(text->PlayOn(node), 7);
  // A single entry shows that the rectangles were not played on their own hooks as well.
  ASSERT_EQ(node.calls.size(), 1u);
  EXPECT_EQ(node.calls[0].first, "DrawTextGraphic");
  EXPECT_EQ(node.calls[0].second, text);
  // The composite's own part is its class version after the composite's.
  GCountedPtr plain(new GGraphicComposite(*text));
  EXPECT_EQ(text->StoreSize(), plain.As<GGraphicComposite>()->StoreSize() + 4);
  for (int kind = 0; kind <= 3; ++kind) {
    GCountedPtr back = RoundTrip(text, kind);
    auto* restored = back.As<GTextGraphic>();
    ASSERT_NE(restored, nullptr) << kind;
    EXPECT_TRUE(restored->Equals(text)) << kind;
    ASSERT_EQ(restored->Children().GetCount(), 2u);
    auto* first = dynamic_cast<GRectangleGraphic*>(restored->Children().ChildAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->GetBundle(), nullptr);
  }
  // A copy lists the same children.
  GCountedPtr copy(text->Copy());
  ASSERT_NE(copy.As<GTextGraphic>(), nullptr);
  // The pointers themselves are equal, so children are shared and a change to one shows in both
  // composites.
  EXPECT_EQ(copy.As<GTextGraphic>()->Children().ChildAt(1), text->Children().ChildAt(1));
}

// A chain node that submits a text call's pieces one by one may leave a no-command in the place of a piece
// it keeps back and a list where it lets pieces go together: the call keeps them when it is appended to
// and read back, as a page held on disk is. Other composites take graphics only.
TEST_F(CommandTest, ATextCompositeKeepsThePiecesAChainNodeLeftInItsPlace) {
  // Fills either kind of composite with the same three children. Neither the no-command nor the
  // list is a graphic, so the path at the end keeps only the last rectangle, while the text keeps
  // all three.
  auto pieces = [](GGraphicComposite& composite) {
    composite.AddChild(new GNoCommand(0));
    auto* list = new GCommandComposite(0);
    list->AddChild(new GRectangleGraphic({10, 20, 30, 40}, nullptr, 0));
    composite.AddChild(list);
    composite.AddChild(new GRectangleGraphic({10, 38, 30, 39}, nullptr, 0));
  };
  GCountedPtr text(new GTextGraphic());
  pieces(*text.As<GTextGraphic>());
  ASSERT_EQ(text->GetCount(), 3u);
  for (int kind = 0; kind <= 3; ++kind) {
    GCountedPtr back = RoundTrip(text.Get(), kind);
    auto* restored = back.As<GTextGraphic>();
    ASSERT_NE(restored, nullptr) << kind;
    EXPECT_TRUE(restored->Equals(text.Get())) << kind;
    ASSERT_EQ(restored->Children().GetCount(), 3u) << kind;
    EXPECT_EQ(restored->Children().ChildAt(0)->TypeId(), classid::kNoCommand);
    // The list has to come back as a list around its own rectangle, not flattened into the text,
    // or the pieces meant to go together would be separated.
    auto* list = dynamic_cast<GCommandComposite*>(restored->Children().ChildAt(1));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 1u);
  }
  GCountedPtr path(new GPathGraphic(nullptr, 0));
  pieces(*path.As<GPathGraphic>());
  EXPECT_EQ(path.As<GPathGraphic>()->Children().GetCount(), 1u);
}

}  // namespace
