/*
 * Checks the four clip kinds (page, path, rectangle list, single rectangle) for bounds, default
 * flags, visiting, equality, copying and storage. Visiting goes through Accept, which calls the
 * hook for the clip's own kind on a recording node. The storage tests send clips through four
 * encodings and then work on the binary form directly, where the position of each field matters.
 */
#include <gtest/gtest.h>

#include "graphics/bundle.h"
#include "graphics/clip.h"
#include "graphics/shape.h"
#include "gfxtest.h"
#include "recorder.h"

namespace {

using ClipTest = GraphicsTest;

// Gives a path of two rectangles, so that its bounds must join both: {10, 10, 20, 20} and {5, 30,
// 15, 40} make {5, 10, 20, 40}.
GPathGraphic* PathOf(GShortRect a, GShortRect b) {
  auto* path = new GPathGraphic(nullptr, 0);
  path->AddChild(new GRectangleGraphic(a, nullptr, 0));
  path->AddChild(new GRectangleGraphic(b, nullptr, 0));
  return path;
}

TEST_F(ClipTest, BoundsOfEachClip) {
  // The two overlap, and their union {0, 0, 200, 60} takes its right and bottom edges from the
  // second.
  const GShortRect rects[] = {{0, 0, 100, 50}, {80, 40, 200, 60}};
  struct Case {
    const char* what;
    GCountedPtr clip;
    int has;
    GShortRect bounds;
  } cases[] = {
      {"page", GCountedPtr(new GClipToPage(0)), 0, {9, 9, 9, 9}},
      {"rectangles", GCountedPtr(new GClipToRectangle(rects, 0, 1, 177)), 1, {0, 0, 200, 60}},
      {"no rectangles", GCountedPtr(new GClipToRectangle()), 0, {0, 0, 0, 0}},
      {"single rectangle", GCountedPtr(new GClipToSingleRectangle({-5, 3, 7, 9}, 0, 1, 177)), 1, {-5, 3, 7, 9}},
      {"path", GCountedPtr(new GClipToPath(PathOf({10, 10, 20, 20}, {5, 30, 15, 40}), 0, 1, 177)), 1, {5, 10, 20, 40}},
      {"no path", GCountedPtr(new GClipToPath()), 0, {9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    // The odd start value shows whether GetBounds wrote anything. A page clip and a missing path
    // leave the 9s alone, while an empty rectangle list answers 0 too but still clears the bounds.
    GShortRect bounds{9, 9, 9, 9};
    EXPECT_EQ(dynamic_cast<GClip*>(c.clip.Get())->GetBounds(bounds), c.has) << c.what;
    EXPECT_EQ(bounds, c.bounds) << c.what;
    // The class id is the same for each kind of clip, so it cannot tell them apart.
    EXPECT_EQ(c.clip->GetClassId(), 756) << c.what;
  }
  GClipToRectangle clip(rects, 0, 1, 177);
  EXPECT_EQ(clip.GetRectangle(1), (GShortRect{80, 40, 200, 60}));
  // Index 2 is one past the end of the two rectangles and gives a default rectangle.
  EXPECT_EQ(clip.GetRectangle(2), GShortRect{});
}

TEST_F(ClipTest, DefaultsAndFlags) {
  GClipToPage page(5);
  // A page clip starts with definite flags, whereas the other three report kNotGiven until flags
  // are passed.
  EXPECT_EQ(page.GetExterior(), GClip::kInside);
  EXPECT_EQ(page.GetWinding(), GClip::kWinding);
  EXPECT_EQ(GClipToPage().GetId(), 177);
  for (GClip* c : std::initializer_list<GClip*>{new GClipToPath(), new GClipToRectangle(), new GClipToSingleRectangle()}) {
    GCountedPtr hold(c);
    EXPECT_EQ(c->GetWinding(), GClip::kNotGiven);
    EXPECT_EQ(c->GetExterior(), GClip::kNotGiven);
    EXPECT_EQ(c->GetId(), 0);
  }
}

TEST_F(ClipTest, EachClipVisitsItsOwnHook) {
  GClipToPage page(0);
  GClipToPath path;
  GClipToRectangle rect;
  GClipToSingleRectangle single;
  GRecordingNode node;
  // The node's hooks answer this value, and Accept has to pass it back to its caller.
  node.result = 3;
  EXPECT_EQ(page.Accept(node), 3);
  path.Accept(node);
  rect.Accept(node);
  single.Accept(node);
  ASSERT_EQ(node.calls.size(), 4u);
  EXPECT_EQ(node.calls[0], std::make_pair(std::string("VisitClipToPage"), static_cast<const void*>(&page)));
  EXPECT_EQ(node.calls[1].first, "VisitClipToPath");
  EXPECT_EQ(node.calls[2].first, "VisitClipToRectangle");
  EXPECT_EQ(node.calls[3].first, "VisitClipToSingleRectangle");
}

TEST_F(ClipTest, EqualityAndCopies) {
  const GShortRect r{1, 2, 3, 4};
  // Each of the last two differs from a in one value: the first flag is 0 instead of 1, or the
  // last coordinate is 5 instead of 4.
  GClipToSingleRectangle a(r, 1, 0, 177), b(r, 1, 0, 177), other_flag(r, 0, 0, 177), other_rect({1, 2, 3, 5}, 1, 0, 177);
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_FALSE(a.Equals(&other_flag));
  EXPECT_FALSE(a.Equals(&other_rect));
  GClipToPath p1, p2;
  EXPECT_TRUE(p1.Equals(&p2));
  GClipToPath with_path(PathOf(r, r), 0, 1, 0);
  GClipToPath same_path(PathOf(r, r), 0, 1, 0);
  EXPECT_FALSE(with_path.Equals(&p1));
  // Asked from both sides, because the object without a path must cope as well as the one that has
  // it.
  EXPECT_FALSE(p1.Equals(&with_path));
  EXPECT_TRUE(with_path.Equals(&same_path));
  GClipToPage page(177);
  EXPECT_FALSE(page.Equals(&a));

  // Copies keep attribute id and flags, so that they still sit under the bundle's clip key.
  const GShortRect rects[] = {{0, 0, 1, 1}, {2, 2, 3, 3}};
  // The two flags differ here and in the other clips copied below, so a copy that swapped them
  // would be noticed.
  GClipToRectangle multi(rects, 1, 0, 177);
  GClipToRectangle multi_copy(multi);
  GClipToSingleRectangle single_copy(a);
  GClipToPath path_copy(with_path);
  for (std::pair<GClip*, GClip*> c : {std::pair<GClip*, GClip*>{&multi_copy, &multi}, {&single_copy, &a}, {&path_copy, &with_path}}) {
    EXPECT_EQ(c.first->GetId(), c.second->GetId());
    EXPECT_EQ(c.first->GetWinding(), c.second->GetWinding());
    EXPECT_EQ(c.first->GetExterior(), c.second->GetExterior());
    EXPECT_TRUE(c.first->Equals(c.second));
  }
  // The copy has its own path object, although the two compare equal.
  EXPECT_NE(path_copy.GetPath(), with_path.GetPath());
}

TEST_F(ClipTest, RoundTripsAndRestoreAppendsRectangles) {
  const GShortRect rects[] = {{0, 0, 1, 1}, {2, 2, 3, 3}, {-4, -4, 5, 5}};
  std::vector<GCountedPtr> clips = {
      GCountedPtr(new GClipToPage(177)),
      GCountedPtr(new GClipToRectangle(rects, 1, 0, 177)),
      GCountedPtr(new GClipToSingleRectangle({1, 2, 3, 4}, 0, 1, 177)),
      GCountedPtr(new GClipToPath(PathOf({1, 1, 2, 2}, {3, 3, 4, 4}), 1, 1, 177)),
      GCountedPtr(new GClipToPath()),
  };
  for (const GCountedPtr& c : clips)
    for (int kind = 0; kind <= 3; ++kind) {
      GCountedPtr back = RoundTrip(c.Get(), kind);
      ASSERT_TRUE(back);
      EXPECT_TRUE(back->Equals(c.Get())) << c->TypeId() << " kind " << kind;
    }
  GCountedPtr hold = RoundTrip(clips[1].Get(), kBinaryKind);
  auto* restored = hold.As<GClipToRectangle>();
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->GetCount(), 3u);
  EXPECT_EQ(restored->GetRectangle(2), rects[2]);

  GClipToRectangle single({1, 1, 1, 1}, 0, 0, 0);
  // The sum is 57 bytes. StoreSize gives 52, as it leaves out the four opening bytes and the
  // closing one.
  EXPECT_EQ(Binary(&single).size(), 4 + 12 + 8 + 4 + 12 + 4 + 4 + 8 + 1u);
  EXPECT_EQ(single.StoreSize(), 12 + 8 + 4 + 12 + 4 + 4 + 8u);
}

TEST_F(ClipTest, AHostileRectangleCountFailsTheRead) {
  GClipToRectangle clip({1, 1, 1, 1}, 0, 0, 0);
  std::vector<uint8_t> bytes = Binary(&clip);
  // Counting back from the end skips the closing byte and the 8 bytes of the one rectangle. In 57
  // bytes that is index 47, the last byte of the little-endian count, so a count of 1 becomes
  // 0x7F000001.
  bytes[bytes.size() - 1 - 8 - 1] = 0x7F;  // the count's high byte
  std::string error;
  EXPECT_FALSE(RestoreFromBytes(bytes, kBinaryKind, &error));
  EXPECT_NE(error, "");
}

}  // namespace
