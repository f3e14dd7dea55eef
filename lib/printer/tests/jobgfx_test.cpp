/*
 * Checks how the job controller keeps line values, clips and paths and passes them to the graphic
 * bundle. The tests call a prepared device directly, without starting a document. An ended path
 * becomes a clip that the controller keeps, with an equal copy placed in the bundle. A push saves
 * the line values and the clip, and the matching pop restores them and puts them into the bundle
 * again. A bundle that something else still holds is left as it is and a new one takes its place.
 */
#include <gtest/gtest.h>

#include "graphics/cap.h"
#include "graphics/clip.h"
#include "graphics/graphic.h"
#include "graphics/joint.h"
#include "jobtest.h"

namespace {

using namespace jobtest;

class GraphicStateTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    MakeDevice();
    device->PrepareJob();
  }
};

// A null result means that the value equals the one handed out last, so there is nothing new to
// send.
TEST_F(GraphicStateTest, LineAttributesAreHandedOutOnlyWhenTheyChange) {
  GCap* first = device->GetCapAttribute(GCap::kButt);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetCap(), GCap::kButt);
  EXPECT_EQ(device->GetCapAttribute(GCap::kButt), nullptr);
  GCap* round = device->GetCapAttribute(GCap::kRound);
  ASSERT_NE(round, nullptr);
  EXPECT_EQ(round->GetCap(), GCap::kRound);

  GJoint* bevel = device->GetJoinAttribute(GJoint::kBevel, 10.0f);
  ASSERT_NE(bevel, nullptr);
  EXPECT_EQ(bevel->GetJoint(), GJoint::kBevel);
  // The miter limit counts only for miter joints: going from 10 to 4 on a bevel is no change.
  EXPECT_EQ(device->GetJoinAttribute(GJoint::kBevel, 4.0f), nullptr);
  auto* miter = dynamic_cast<GMiterJoint*>(device->GetJoinAttribute(GJoint::kMiter, 4.0f));
  ASSERT_NE(miter, nullptr);
  EXPECT_EQ(miter->GetMiterLimit(), 4.0f);
  EXPECT_EQ(device->GetJoinAttribute(GJoint::kMiter, 4.0f), nullptr);
  // The joint stays a miter, but the limit goes from 4 to 6, which is enough for a new attribute.
  miter = dynamic_cast<GMiterJoint*>(device->GetJoinAttribute(GJoint::kMiter, 6.0f));
  ASSERT_NE(miter, nullptr);
  EXPECT_EQ(miter->GetMiterLimit(), 6.0f);
}

TEST_F(GraphicStateTest, PopOnAnEmptyStackClipsToThePageAndKeepsTheLineValues) {
  device->SetLineCap(GCap::kButt);
  // Set beforehand so that the false below shows that the pop cleared it.
  device->SetClipSent();
  device->PopGraphicState();
  EXPECT_EQ(device->GetLineCap(), GCap::kButt);
  EXPECT_EQ(device->GetKeptClip(), nullptr);
  EXPECT_FALSE(device->IsClipSent());
  GClip* clip = device->GetBundle()->GetClip();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->TypeId(), GClipToPage::kClassId);
  EXPECT_EQ(clip->GetId(), attrid::kClipKey);
  // No line attributes without a saved state.
  EXPECT_EQ(device->GetBundle()->GetCap(), nullptr);
}

TEST_F(GraphicStateTest, PushAndPopRestoreLineValuesAndTheClip) {
  device->BeginPath();
  device->EndPath(0);
  ASSERT_NE(device->GetCurrentPath(), nullptr);
  // The second argument selects the operation: 0 pushes, 1 pops, 2 and 3 turn the current path
  // into a clip. Fill mode 1 makes this clip even-odd, which is checked again after the pop.
  EXPECT_EQ(device->SetClipPath(1, 2), 1);
  ASSERT_NE(device->GetKeptClip(), nullptr);
  EXPECT_EQ(device->SetClipPath(0, 0), 1);  // push
  // Each of these values is moved away from its saved one, so the pop has something to restore.
  device->SetLineCap(GCap::kButt);
  device->SetLineJoin(GJoint::kMiter);
  device->SetMiterLimit(3.0f);
  device->SetSavedInt(12);
  // The first clip used up the path, so this call still returns 1 but leaves no kept clip.
  EXPECT_EQ(device->SetClipPath(1, 3), 1);  // no path left: the clip goes
  EXPECT_EQ(device->GetKeptClip(), nullptr);
  device->SetClipSent();

  // Hold the bundle as a drawing command would, so that the pop makes a new one.
  GCountedPtr held(device->GetCurrentBundle());
  EXPECT_EQ(device->SetClipPath(0, 1), 1);  // pop
  // None of the four was set before the push, so these are the controller's starting values: cap
  // 0, join 1, limit 10 and saved integer 0.
  EXPECT_EQ(device->GetLineCap(), 0);
  EXPECT_EQ(device->GetLineJoin(), 1);
  EXPECT_EQ(device->GetMiterLimit(), 10.0f);
  EXPECT_EQ(device->GetSavedInt(), 0);
  EXPECT_FALSE(device->IsClipSent());
  auto* kept = dynamic_cast<GClipToPath*>(device->GetKeptClip());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetWinding(), GClip::kEvenOdd);
  // The restored line attributes and clip go into the new bundle.
  GGraphicBundle* bundle = device->GetBundle();
  ASSERT_NE(bundle, held.Get());
  // Unlike a pop on an empty stack, this one does put the line attributes into the bundle.
  ASSERT_NE(bundle->GetCap(), nullptr);
  EXPECT_EQ(bundle->GetCap()->GetCap(), 0);
  ASSERT_NE(bundle->GetJoint(), nullptr);
  EXPECT_EQ(bundle->GetJoint()->GetJoint(), GJoint::kRound);
  EXPECT_NE(dynamic_cast<GClipToPath*>(bundle->GetClip()), nullptr);
}

// Operation 2 keeps the inside and 3 the outside. With operation 2, fill mode 1 gives even-odd and
// 0 or 2 give winding; with operation 3, fill mode 2 gives even-odd, so the winding depends on
// both arguments.
struct ClipCase {
  int fillMode, operation;
  int32_t exterior, winding;
};

class ClipPathTest : public GraphicStateTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ClipPathTest, ClipToPathTakesTheCurrentPath) {
  const ClipCase& c = GetParam();
  device->BeginPath();
  device->EndPath(0);
  EXPECT_EQ(device->SetClipPath(c.fillMode, c.operation), 1);
  // Making a clip consumes the path; a further clip needs a new BeginPath and EndPath.
  EXPECT_EQ(device->GetCurrentPath(), nullptr);
  auto* kept = dynamic_cast<GClipToPath*>(device->GetKeptClip());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetExterior(), c.exterior);
  EXPECT_EQ(kept->GetWinding(), c.winding);
  EXPECT_EQ(kept->GetId(), attrid::kClipKey);
  auto* sent = dynamic_cast<GClipToPath*>(device->GetBundle()->GetClip());
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->GetWinding(), c.winding);
  EXPECT_EQ(sent->GetExterior(), c.exterior);
}

INSTANTIATE_TEST_SUITE_P(Table, ClipPathTest,
                         ::testing::Values(ClipCase{1, 2, GClip::kInside, GClip::kEvenOdd},
                                           ClipCase{2, 2, GClip::kInside, GClip::kWinding},
                                           ClipCase{0, 2, GClip::kInside, GClip::kWinding},
                                           ClipCase{2, 3, GClip::kOutside, GClip::kEvenOdd}));

TEST_F(GraphicStateTest, ABundleHeldByACommandIsNotReused) {
  // The extra reference is what marks the bundle as in use by a command.
  GCountedPtr held(device->GetCurrentBundle());
  device->BeginPath();
  device->EndPath(0);
  ASSERT_EQ(device->SetClipPath(1, 2), 1);
  // The clip went into a new bundle; the held one is untouched.
  EXPECT_NE(device->GetBundle(), held.Get());
  EXPECT_EQ(held.As<GGraphicBundle>()->GetClip(), nullptr);
  auto* clip = dynamic_cast<GClipToPath*>(device->GetBundle()->GetClip());
  ASSERT_NE(clip, nullptr);
  // The bundle gets its own copy, an equal but separate object from the kept clip.
  EXPECT_NE(clip, device->GetKeptClip());
  EXPECT_TRUE(clip->Equals(device->GetKeptClip()));
  // Once the controller alone holds its bundle it is emptied and reused.
  GGraphicBundle* current = device->GetBundle();
  // current is a plain pointer and adds no reference, so the same bundle comes back, emptied.
  EXPECT_EQ(device->GetCurrentBundle(), current);
  EXPECT_EQ(current->GetCount(), 0u);
  // Operation 4 is not known and is refused with 0.
  EXPECT_EQ(device->SetClipPath(0, 4), 0);
}

// BeginPath returns the new nesting depth and EndPath the depth that remains: 1, 2, then 1, 0. An
// argument of 2 closes the path, 1 leaves it open.
TEST_F(GraphicStateTest, NestedPathsCloseTheInnerPathIntoTheOuterOne) {
  EXPECT_EQ(device->BeginPath(), 1);
  GPathGraphic* outer = device->GetCurrentPath();
  EXPECT_EQ(device->BeginPath(), 2);
  GPathGraphic* inner = device->GetCurrentPath();
  ASSERT_NE(inner, outer);
  EXPECT_EQ(device->EndPath(2), 1);
  EXPECT_EQ(inner->IsClosed(), 1);
  EXPECT_EQ(device->GetCurrentPath(), outer);
  EXPECT_EQ(outer->Children().GetCount(), 1u);
  // Ending an inner path is not reported; it only becomes a child of the outer one, which keeps
  // inner valid for the checks here.
  EXPECT_TRUE(device->endedPaths.empty());
  EXPECT_EQ(device->EndPath(1), 0);
  EXPECT_EQ(device->endedPaths, std::vector<int>{1});
  EXPECT_EQ(outer->IsClosed(), 0);
  // Ending with nothing open changes nothing.
  EXPECT_EQ(device->EndPath(1), 0);
  // The depth stays at 0, yet the call is still reported, so the list grows to two.
  EXPECT_EQ(device->endedPaths.size(), 2u);
}

}  // namespace
