#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "filters/emulmarg.h"
#include "filters/fitsize.h"
#include "filters/pagexfrm.h"
#include "filters/scalepg.h"
#include "filters/symdup.h"
#include "placetest.h"

namespace {

using placetest::Paper;
using placetest::PlaceTest;
using placetest::ScaleOf;
using TransformFilterTest = PlaceTest;

// A drawing whose graphic state holds the transform.
GGraphicBundle* BundleWith(const GTransformAttribute& t) {
  auto* bundle = new GGraphicBundle();
  bundle->SetAttribute(new GTransformAttribute(t));
  return bundle;
}

// The transforms of the rectangles the back-end drew.
std::vector<GTransformAttribute> DrawingTransforms(const placetest::GPlacedBackEnd& b) {
  std::vector<GTransformAttribute> found;
  for (const placetest::Seen& s : b.OfKind(GRectangleGraphic::kClassId))
    if (s.transform) found.push_back(*s.transform);
  return found;
}

TEST(ComposeTransforms, AppliesTheInnerThenTheOuter) {
  const GTransformAttribute outer(0, GShortPoint{100, 200}, 0.5f, 0.5f);
  const GTransformAttribute inner(0, GShortPoint{40, 60}, 2.0f, 2.0f);
  const GTransformAttribute t = pagexfrm::ComposeTransforms(outer, inner);
  EXPECT_EQ(t.GetOffset(), (GShortPoint{120, 230}));
  EXPECT_EQ(ScaleOf(t), 1.0f);
}

// Where a transform takes a page point, as n-up's placement turns pages: a quarter turn takes the page's
// x axis up the sheet and its y axis to the right.
std::pair<double, double> Apply(const GTransformAttribute& t, double x, double y) {
  float sx = 1.0f, sy = 1.0f;
  t.GetScale(sx, sy);
  x *= sx;
  y *= sy;
  double tx = x, ty = y;
  switch (((t.GetAngle() % 360) + 360) % 360) {
    case 90: tx = y; ty = -x; break;
    case 180: tx = -x; ty = -y; break;
    case 270: tx = -y; ty = x; break;
    default: break;
  }
  return {t.GetOffset().x + tx, t.GetOffset().y + ty};
}

// Composed transforms and a page placed on a sheet take every point where the two steps take it (within
// the dot that truncated offsets lose), at each quarter turn of the outer transform.
TEST(ComposeTransforms, TakesEachPointWhereTheTwoStepsTakeItAtEveryTurn) {
  const GShortPoint origin{100, 120};
  const GTransformAttribute inners[] = {GTransformAttribute(0, origin, 1.0f, 1.0f),       // the paper's default
                                        GTransformAttribute(0, origin, 0.5f, 0.5f),       // page scale
                                        GTransformAttribute(0, GShortPoint{340, 90}, 0.75f, 0.75f)};  // fit to paper
  for (const int16_t angle : {0, 90, 180, 270}) {
    const GTransformAttribute outer(angle, GShortPoint{2500, 3100}, 0.5f, 0.5f);
    for (const GTransformAttribute& inner : inners) {
      SCOPED_TRACE(::testing::Message() << "angle " << angle << ", inner offset " << inner.GetOffset().x);
      const GTransformAttribute composed = pagexfrm::ComposeTransforms(outer, inner);
      const GTransformAttribute placed = pagexfrm::PlaceOnSheet(outer, inner, origin);
      for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{400.0, 0.0}, std::pair{0.0, 600.0}, std::pair{300.0, 200.0}}) {
        const auto [ix, iy] = Apply(inner, x, y);
        const auto [cx, cy] = Apply(outer, ix, iy);
        const auto [gx, gy] = Apply(composed, x, y);
        EXPECT_NEAR(gx, cx, 1.0) << x << "," << y;
        EXPECT_NEAR(gy, cy, 1.0) << x << "," << y;
        // Placed on the sheet: the outer transform is made for the page's (0, 0) at the paper's origin.
        const auto [px, py] = Apply(outer, ix - origin.x, iy - origin.y);
        const auto [qx, qy] = Apply(placed, x, y);
        EXPECT_NEAR(qx, px, 1.0) << x << "," << y;
        EXPECT_NEAR(qy, py, 1.0) << x << "," << y;
      }
    }
  }
  // A page on its paper's default transform is placed exactly as the outer transform says.
  const GTransformAttribute cell(90, GShortPoint{7, 9}, 0.5f, 0.5f);
  const GTransformAttribute onCell = pagexfrm::PlaceOnSheet(cell, GTransformAttribute(0, origin, 1.0f, 1.0f), origin);
  EXPECT_TRUE(onCell.Equals(&cell));
}

TEST_F(TransformFilterTest, FullSizeLeavesTheScaleFilterInactive) {
  auto* filter = new GScalePageFilter();
  MakeChain({filter});
  ASSERT_EQ(Start(), 0);
  EXPECT_FALSE(filter->IsActive());
  EXPECT_EQ(filter->GetTransformFlags(), 0u);
}

TEST_F(TransformFilterTest, HalfSizeHalvesEveryDrawingsTransformAndScalesThePageAboutItsOrigin) {
  SetPrinting(attrid::kScale, 50);
  auto* filter = new GScalePageFilter();
  MakeChain({filter});
  ASSERT_EQ(Start(), 0);
  ASSERT_TRUE(filter->IsActive());
  EXPECT_EQ(filter->GetTransformFlags(), 10u);
  for (int page = 1; page <= 2; ++page) {
    device->AnnouncePage();
    ASSERT_EQ(device->SubmitChecked(new GRectangleGraphic(GShortRect{0, 0, 10, 10},
                                                          BundleWith(GTransformAttribute(0, {100, 200}, 1.0f, 1.0f)), 0)),
              0);
    ASSERT_EQ(device->EndPage(), 0);
  }
  ASSERT_EQ(device->EndDocument(), 0);
  const std::vector<GTransformAttribute> drawn = DrawingTransforms(*placed);
  ASSERT_EQ(drawn.size(), 2u);
  for (const GTransformAttribute& t : drawn) {
    EXPECT_EQ(t.GetOffset(), (GShortPoint{50, 100}));
    EXPECT_EQ(ScaleOf(t), 0.5f);
  }
  // Each page keeps its origin at half size, and the placeholder after its start says the same.
  for (const placetest::Seen& s : placed->OfKind(GPageStart::kClassId)) {
    ASSERT_TRUE(s.transform);
    EXPECT_EQ(ScaleOf(*s.transform), 0.5f);
  }
  GPageScale scale;
  int32_t mode = 0;
  GCountedPtr jobSettings(placetest::State(attrid::kDocumentState, {jobtest::Value(attrid::kScale, 50)}));
  filter->GetPageScale(scale, jobSettings.Get(), nullptr, 1, mode);
  EXPECT_EQ(scale.x, 0.5f);
}

TEST_F(TransformFilterTest, APageAlreadyOnTheTargetPaperIsNotMovedAlsoAfterAFittedPage) {
  auto* filter = new GFitToSizeFilter();
  MakeChain({filter});
  GCountedPtr keep(filter);
  auto* target = Paper("Letter", 1, 5100, 6600, 0);
  target->GObject::SetId(attrid::kFitTargetMedia);
  GCountedPtr doc(new GDocumentStart(u"doc", "job", u"USB001", device.get(),
                                     placetest::State(attrid::kDocumentState,
                                                    {jobtest::Value(attrid::kFitToSize, 1), target,
                                                     jobtest::Value(attrid::kScaleToFit, 1),
                                                     Paper("A4", 23, 4960, 7016, 0)}),
                                     0));
  filter->Submit(doc);
  ASSERT_TRUE(filter->IsActive());
  EXPECT_EQ(pagexfrm::FindMedia(doc.As<GCommand>()->GetState())->GetId(), 1);
  auto pageOn = [](GMedia* paper) {
    return GCountedPtr(new GPageStart(placetest::State(attrid::kPageState, {paper, jobtest::Value(attrid::kOrientation, 0)}), 0));
  };
  auto drawing = [] {
    return GCountedPtr(new GRectangleGraphic(GShortRect{0, 0, 10, 10}, BundleWith(GTransformAttribute(0, {100, 200}, 1.0f, 1.0f)), 0));
  };
  auto transformOf = [](const GCountedPtr& c) { return *pagexfrm::FindTransform(c.As<GCommand>()->GetState()); };
  // An A4 page is scaled onto Letter by the printable heights, 6360 / 6776.
  GCountedPtr a4 = pageOn(Paper("A4", 23, 4960, 7016, 0));
  filter->Submit(a4);
  EXPECT_EQ(pagexfrm::FindMedia(a4.As<GCommand>()->GetState())->GetId(), 1);
  GCountedPtr fitted = filter->Submit(drawing());
  EXPECT_LT(ScaleOf(transformOf(fitted)), 1.0f);
  // A Letter page after it: no change, neither to the page nor to its drawings.
  GMedia* letter = Paper("Letter", 1, 5100, 6600, 0);
  letter->GObject::SetId(attrid::kMedia);
  GCountedPtr same = pageOn(letter);
  filter->Submit(same);
  EXPECT_EQ(same.As<GCommand>()->GetState()->FindByClassId(GTransformAttribute::kClassId), nullptr);
  const GTransformAttribute drawn = transformOf(filter->Submit(drawing()));
  EXPECT_EQ(drawn.GetOffset(), (GShortPoint{100, 200}));
  EXPECT_EQ(ScaleOf(drawn), 1.0f);
}

struct FitCase {
  int32_t mode;
  int16_t x, y;
  float scale;
};

TEST(FitTransform, CentresOrScalesThePageOntoTheTarget) {
  // Letter (5100 x 6600, printable 4860 x 6360 at 120) onto a target of 6000 x 8000 (printable 5760 x
  // 7760 at 120): centred, or scaled by 5760 / 4860 along the width.
  GCountedPtr target(Paper("T", 50, 6000, 8000, 0));
  GCountedPtr page(Paper("Letter", 1, 5100, 6600, 0));
  const float s = 5760.0f / 4860.0f;
  const auto y = static_cast<int16_t>(std::min((8000 - static_cast<int32_t>(6600 * s)) >> 1,
                                               7760 - static_cast<int32_t>(6360 * s)) -
                                      static_cast<int32_t>(120 * s) + 120);
  for (const FitCase& c : {FitCase{0, 450, 700, 1.0f}, FitCase{1, static_cast<int16_t>(120 - static_cast<int32_t>(120 * s)), y, s}}) {
    const GTransformAttribute t = GFitToSizeFilter::FitTransform(*target.As<GMedia>(), *page.As<GMedia>(), c.mode);
    EXPECT_EQ(t.GetOffset(), (GShortPoint{c.x, c.y})) << c.mode;
    EXPECT_EQ(ScaleOf(t), c.scale);
  }
  // A page without a printable area stays where it is.
  GCountedPtr empty(new GMedia());
  EXPECT_TRUE(pagexfrm::IsIdentity(GFitToSizeFilter::FitTransform(*target.As<GMedia>(), *empty.As<GMedia>(), 1)));
}

TEST_F(TransformFilterTest, TheMarginFilterAnswersNotAskedOutsideADocument) {
  SetPrinting(attrid::kMarginEmulation, 1);
  auto* filter = new GEmulateMarginsFilter();
  EXPECT_EQ(filter->GetTransformFlags(), 0x8000u);
  MakeChain({filter});
  ASSERT_EQ(Start(), 0);
  EXPECT_TRUE(filter->IsActive());
  EXPECT_EQ(filter->GetTransformFlags(), 42u);
  ASSERT_EQ(PrintPage(1), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(filter->GetTransformFlags(), 0x8000u);
}

TEST_F(TransformFilterTest, MarginEmulationPlacesThePageIntoTheWiderMarginsOfTheList) {
  auto* filter = new GEmulateMarginsFilter();
  MakeChain({filter});
  GCountedPtr keep(filter);
  GCountedPtr doc(new GDocumentStart(u"doc", "job", u"USB001", device.get(),
                                     placetest::State(attrid::kDocumentState, {jobtest::Value(attrid::kMarginEmulation, 1)}), 0));
  filter->Submit(doc);
  // A Letter page with margins of 60 goes into the list's margins of 120.
  filter->ComputeEmulation(*GCountedPtr(Paper("Letter", 1, 5100, 6600, 0, 60)).As<GMedia>());
  const GTransformAttribute t = filter->GetEmulationTransform();
  const float s = 4860.0f / 4980.0f;
  EXPECT_EQ(ScaleOf(t), s);
  EXPECT_EQ(t.GetOffset().x, 120 - static_cast<int32_t>(60 * s));
  EXPECT_EQ(filter->GetEmulatedMedia().GetPrintableOrigin(), (GShortPoint{120, 120}));
}

TEST_F(TransformFilterTest, SymmetricalDuplexShrinksUnevenMarginsAndRereadsDuplexOnFrontSidesOnly) {
  auto* filter = new GSymetricalDuplexFilter();
  MakeChain({filter}, 1);
  GCountedPtr keep(filter);
  GCountedPtr doc(new GDocumentStart(u"doc", "job", u"USB001", device.get(),
                                     placetest::State(attrid::kDocumentState, {jobtest::Value(attrid::kDuplex, 1),
                                                                             jobtest::Value(attrid::kSymmetricDuplexMargins, 0)}),
                                     0));
  filter->Submit(doc);
  ASSERT_TRUE(filter->IsActive());
  // Margins of 120 and 240 across a printable width of 4800.
  auto page = [](int16_t duplex) {
    auto* paper = new GMedia("Odd", {5160, 6600}, {4800, 6360}, {120, 120}, 0, 1, 600, 600, attrid::kMedia);
    return GCountedPtr(new GPageStart(placetest::State(attrid::kPageState, {paper, jobtest::Value(attrid::kDuplex, duplex)}), 0));
  };
  filter->Submit(page(1));
  EXPECT_FLOAT_EQ(ScaleOf(filter->GetPageTransform()), 0.975f);
  EXPECT_TRUE(filter->IsOnBackSide());
  // On the back side a page that asks for another binding keeps the sheet's.
  filter->Submit(page(2));
  EXPECT_EQ(filter->GetDuplex(), 1);
  EXPECT_FALSE(filter->IsOnBackSide());
  // On the next front side it is read again.
  filter->Submit(page(2));
  EXPECT_EQ(filter->GetDuplex(), 2);
  // Switched off, the page passes as it is.
  GCountedPtr off = page(0);
  GCountedPtr answer = filter->Submit(off);
  EXPECT_EQ(filter->GetDuplex(), 0);
  EXPECT_EQ(answer.Get(), off.Get());
  EXPECT_FALSE(filter->IsOnBackSide());
}

}  // namespace
