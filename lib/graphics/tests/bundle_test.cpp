/*
 * Checks how a graphics bundle stores its attributes. Setting one files it under the fixed id of
 * its kind, a later one of the same family takes over the slot, and an equal one changes nothing.
 * Attributes are counted objects that a copied bundle shares with its source, so what a remove
 * call returns depends on who else still holds the object. FillBundle gives the lookup, removal
 * and round-trip tests the same seven attributes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "graphics/brush.h"
#include "graphics/bundle.h"
#include "graphics/cap.h"
#include "graphics/clip.h"
#include "graphics/fillmode.h"
#include "graphics/joint.h"
#include "graphics/pen.h"
#include "graphics/rop.h"
#include "graphics/shape.h"
#include "graphics/transform.h"
#include "gfxtest.h"

namespace {

using BundleTest = GraphicsTest;

// Two calls with the same r give separate objects with equal content, which the check for dropped
// equal brushes relies on.
GColorPaint* PaintBundle(uint8_t r) { return new GColorPaint(new GRGBColor(r, 0, 0, 255)); }

// One attribute of each kind, set through the bundle's set operations.
void FillBundle(GGraphicBundle& b) {
  // No key is passed in any of these calls, so the ids that EachKindLivesUnderItsKey expects, such
  // as 154 for the brush, do not come from the caller.
  b.SetBrush(new GBrush(PaintBundle(1), 0));
  b.SetCap(new GCap(GCap::kButt, 0));
  b.SetClip(new GClipToSingleRectangle({1, 2, 3, 4}, 0, 1, 0));
  b.SetFillMode(new GFillMode(GFillMode::kWinding, 0));
  b.SetJoint(new GMiterJoint(3.0f, 0));
  b.SetPen(new GDashedPen(nullptr, 0, 2, PaintBundle(2), 0, 0));
  b.SetRasterOperation(new GRasterOperation(0xCC, 0, 0));
}

TEST_F(BundleTest, EachKindLivesUnderItsKey) {
  GGraphicBundle b(123);
  // The constructor argument 123 does not become the id. A bundle restored in the round-trip test
  // reports 244 as well.
  EXPECT_EQ(b.GetId(), 244);
  FillBundle(b);
  struct Case {
    GObject* got;
    int32_t key;
  } cases[] = {{b.GetBrush(), 154},    {b.GetCap(), 166}, {b.GetClip(), 177},
               {b.GetFillMode(), 182}, {b.GetJoint(), 172}, {b.GetPen(), 160},
               {b.GetRasterOperation(), 183}};
  for (const Case& c : cases) {
    ASSERT_NE(c.got, nullptr) << c.key;
    EXPECT_EQ(c.got->GetId(), c.key);
  }
  // Seven sets leave seven entries, so no kind has overwritten another.
  EXPECT_EQ(b.GetCount(), 7u);
}

TEST_F(BundleTest, FamiliesReplaceInPlaceAndEqualAttributesAreDropped) {
  GGraphicBundle b;
  b.SetBrush(new GBrush(PaintBundle(1), 0));
  b.SetPen(new GPen(3, PaintBundle(2), 0));
  b.SetClip(new GClipToPage(0));
  b.SetJoint(new GJoint(GJoint::kRound, 0));

  b.SetPen(new GNoPen());  // a no-pen replaces the pen in its place
  ASSERT_NE(dynamic_cast<GNoPen*>(b.GetPen()), nullptr);
  // Children stand in the order in which their family was first set: brush 0, pen 1, clip 2, joint
  // 3. The replacement must therefore turn up at index 1, not at the end.
  EXPECT_EQ(b.ChildAt(1), b.GetPen());

  GBrush* held = b.GetBrush();
  b.SetBrush(new GBrush(PaintBundle(1), 0));  // equal: the new one is dropped
  EXPECT_EQ(b.GetBrush(), held);
  // From here on the old brush may be gone, so held must not be used again.
  b.SetBrush(new GNoBrush());
  EXPECT_NE(dynamic_cast<GNoBrush*>(b.GetBrush()), nullptr);
  EXPECT_EQ(b.ChildAt(0), b.GetBrush());

  b.SetClip(new GClipToSingleRectangle({0, 0, 5, 5}, 0, 1, 0));
  EXPECT_NE(dynamic_cast<GClipToSingleRectangle*>(b.GetClip()), nullptr);
  GClip* single = b.GetClip();
  b.SetClip(new GClipToSingleRectangle({0, 0, 5, 5}, 0, 1, 0));
  EXPECT_EQ(b.GetClip(), single);

  b.SetJoint(new GMiterJoint(10.0f, 0));
  EXPECT_NE(dynamic_cast<GMiterJoint*>(b.GetJoint()), nullptr);
  // Ten set calls have been made by now, but they cover only four families.
  EXPECT_EQ(b.GetCount(), 4u);
  // No cap was set before, so a null one must neither fail nor add an empty entry.
  b.SetCap(nullptr);
  EXPECT_EQ(b.GetCount(), 4u);
}

TEST_F(BundleTest, RemoveHandsOverOrCopiesSharedAttributes) {
  GGraphicBundle empty;
  EXPECT_EQ(empty.RemoveBrush(), nullptr);
  EXPECT_EQ(empty.RemoveCap(), nullptr);
  EXPECT_EQ(empty.RemoveClip(), nullptr);
  EXPECT_EQ(empty.RemoveFillMode(), nullptr);
  EXPECT_EQ(empty.RemoveJoint(), nullptr);
  EXPECT_EQ(empty.RemovePen(), nullptr);
  EXPECT_EQ(empty.RemoveRasterOperation(), nullptr);

  GGraphicBundle b;
  FillBundle(b);
  // Copying the bundle shares the attribute objects instead of cloning them, which gives each
  // attribute two holders.
  GGraphicBundle shared(b);
  GPen* pen_in_both = b.GetPen();
  // The caller owns what a remove call returns, whether it is a copy or the object itself, hence
  // the unique_ptr.
  std::unique_ptr<GPen> removed(b.RemovePen());
  ASSERT_NE(removed, nullptr);
  EXPECT_NE(removed.get(), pen_in_both);  // still held by the copy: a copy
  EXPECT_TRUE(removed->Equals(pen_in_both));
  EXPECT_EQ(shared.GetPen(), pen_in_both);
  EXPECT_EQ(b.GetPen(), nullptr);

  GCap* only_here = shared.GetCap();
  // Drops the references held by b, so that shared becomes the sole holder of its cap.
  b.RemoveAll();
  std::unique_ptr<GCap> cap(shared.RemoveCap());
  EXPECT_EQ(cap.get(), only_here);  // nobody else holds it: the very object
  // The count is one less than the number of holders: 0 for a single holder, -1 once nobody counts
  // the object and a plain delete is right.
  EXPECT_EQ(cap->RefCount(), -1);
}

TEST_F(BundleTest, ABundleWithOneOfEachAttributeRoundTripsInEveryEncoding) {
  GGraphicBundle b;
  FillBundle(b);
  b.SetAttribute(new GTransformAttribute(90, {-3, 4}, 0.5f, 2.0f));  // any other kind goes in as a state's
  for (int kind = 0; kind <= 3; ++kind) {
    GCountedPtr back = RoundTrip(&b, kind);
    // A plain pointer into the object that back keeps alive, so it is valid only within this turn
    // of the loop.
    auto* restored = back.As<GGraphicBundle>();
    ASSERT_NE(restored, nullptr) << kind;
    EXPECT_TRUE(restored->Equals(&b)) << kind;
    EXPECT_EQ(restored->GetId(), 244);
    EXPECT_NE(dynamic_cast<GMiterJoint*>(restored->GetJoint()), nullptr);
    EXPECT_NE(dynamic_cast<GDashedPen*>(restored->GetPen()), nullptr);
  }
  // Every other attribute class, one at a time.
  const GShortRect rects[] = {{0, 0, 1, 1}, {2, 2, 3, 3}};
  auto* path = new GPathGraphic(nullptr, 0);
  path->AddChild(new GRectangleGraphic({1, 1, 2, 2}, nullptr, 0));
  std::vector<std::function<void(GGraphicBundle&)>> others = {
      [](GGraphicBundle& x) { x.SetBrush(new GNoBrush()); },
      [](GGraphicBundle& x) { x.SetPen(new GNoPen()); },
      [](GGraphicBundle& x) { x.SetPen(new GPen(4, PaintBundle(3), 0)); },
      [](GGraphicBundle& x) { x.SetJoint(new GJoint(GJoint::kBevel, 0)); },
      [](GGraphicBundle& x) { x.SetClip(new GClipToPage(0)); },
      [&](GGraphicBundle& x) { x.SetClip(new GClipToRectangle(rects, 1, 0, 0)); },
      [&](GGraphicBundle& x) { x.SetClip(new GClipToPath(path, 0, 1, 0)); },
  };
  // Each setter runs once on a new bundle, and that one bundle then goes through all four
  // encodings.
  for (size_t i = 0; i < others.size(); ++i) {
    GGraphicBundle one;
    others[i](one);
    for (int kind = 0; kind <= 3; ++kind) {
      GCountedPtr back = RoundTrip(&one, kind);
      ASSERT_TRUE(back);
      EXPECT_TRUE(back->Equals(&one)) << i << " kind " << kind;
    }
  }
}

}  // namespace
