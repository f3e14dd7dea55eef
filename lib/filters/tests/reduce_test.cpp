/*
 * Tests a filter that holds back filled rectangles, resolves their overlaps and sends them on when
 * something arrives that it cannot hold. Rect builds the input from a Look, Hold submits
 * rectangles that must be kept, and Elements flattens an answer, so a test can check both the held
 * Pending entries and the commands that go on. Where overlaps are resolved the picture decides:
 * PaintDrawn paints the input in order, PaintPending paints what is held, and the two grids must
 * be equal.
 */
#include "filters/reduce.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "graphics/brush.h"
#include "graphics/bundle.h"
#include "graphics/clip.h"
#include "graphics/cmdlist.h"
#include "graphics/color.h"
#include "graphics/graphic.h"
#include "graphics/jobcmd.h"
#include "graphics/paint.h"
#include "graphics/pen.h"
#include "graphics/rop.h"
#include "graphics/shape.h"

namespace {

using Pending = GReducingFilter::Pending;
using Rgb = std::array<uint8_t, 3>;

// Both codes repeat one byte. That shows where an overlap gets a mixed code: 0x5AF0 has the high
// byte of kXor and the low byte of kPaint.
constexpr uint16_t kPaint = 0xF0F0;
constexpr uint16_t kXor = 0x5A5A;
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{220, 30, 40};
constexpr Rgb kBlue{30, 80, 200};

// A paint of a pattern, as the graphics library's pattern brushes hold.
class GTestPatternPaint : public GPaint {
 public:
  // It answers as a raster paint and is no GColorPaint, so it offers no single colour; the pattern
  // brush case below depends on that.
  ClassId TypeId() const override { return classid::kRasterPaint; }
  bool IsKindOf(ClassId id) const override { return id == classid::kRasterPaint || GPaint::IsKindOf(id); }
  GObject* Copy() const override { return new GTestPatternPaint(*this); }
  // The tests inspect commands and draw on no MPaintDevice, so accepting the paint has nothing to
  // do.
  int16_t AcceptAsPen(MPaintDevice&) override { return 0; }
  int16_t AcceptAsBrush(MPaintDevice&) override { return 0; }
};

// kRectangle and kOutsideRectangle take their box from Look::clipBox; the other values ignore it.
enum class Clip { kNone, kPage, kRectangle, kOutsideRectangle, kPath };

// The defaults give a black paint fill without a clip or a visible pen. The cases of rectangles
// that cannot be held fill this struct by position, so the order of the fields must stay and new
// ones belong at the end.
struct Look {
  Rgb color = kBlack;
  uint16_t rop = kPaint;
  Clip clip = Clip::kNone;
  GShortRect clipBox{};
  bool pen = false;
  bool pattern = false;
};

// Returns a bare pointer, which the callers wrap in a GCountedPtr at once. Each call makes a new
// bundle and brush, so comparing brush pointers tells which submitted rectangle a held piece came
// from.
GRectangleGraphic* Rect(GShortRect box, const Look& look) {
  auto* bundle = new GGraphicBundle();
  GPaint* paint = look.pattern ? static_cast<GPaint*>(new GTestPatternPaint())
                               : new GColorPaint(new GRGBColor(look.color[0], look.color[1], look.color[2], 255));
  bundle->SetBrush(new GBrush(paint, 0));
  if (look.pen) {
    bundle->SetPen(new GPen(4, new GColorPaint(new GRGBColor(0, 0, 0, 255)), 0));
  } else {
    // The missing pen is set explicitly as a GNoPen; the flush test expects that kind again on the
    // command that goes on.
    bundle->SetPen(new GNoPen());
  }
  bundle->SetRasterOperation(new GRasterOperation(look.rop, GRasterOperation::kPlain, 0));
  switch (look.clip) {
    case Clip::kNone:
      break;
    case Clip::kPage:
      bundle->SetClip(new GClipToPage(attrid::kClipKey));
      break;
    case Clip::kRectangle:
    case Clip::kOutsideRectangle:
      bundle->SetClip(new GClipToSingleRectangle(
          look.clipBox, look.clip == Clip::kOutsideRectangle ? GClip::kOutside : GClip::kInside, GClip::kWinding,
          attrid::kClipKey));
      break;
    case Clip::kPath:
      // The path gets no points, since the case turns on the kind of clip and not on its outline.
      bundle->SetClip(new GClipToPath(new GPathGraphic(nullptr, 0), GClip::kInside, GClip::kWinding, attrid::kClipKey));
      break;
  }
  return new GRectangleGraphic(box, bundle, 0);
}

GRectangleGraphic* Rect(GShortRect box, Rgb color = kBlack, uint16_t rop = kPaint) {
  Look look;
  look.color = color;
  look.rop = rop;
  return Rect(box, look);
}

// A GNoCommand is the answer to a rectangle that was kept: nothing goes on yet. A null answer
// gives false, so it does not pass for a held rectangle.
bool IsNoCommand(const GCountedPtr& c) { return c && c->TypeId() == GNoCommand::kClassId; }

// The elements of an answer: the command itself, or the commands of a composite.
std::vector<GCountedPtr> Elements(const GCountedPtr& answer) {
  std::vector<GCountedPtr> out;
  // A null answer becomes an empty list, so the size check of the calling test fails instead of a
  // null pointer being used here.
  if (!answer) return out;
  if (answer->TypeId() != GCommandComposite::kClassId) return {answer};
  std::unique_ptr<GIterator> it = answer->CreateIterator();
  while (it->Next()) out.emplace_back(it->Current());
  return out;
}

// Left, top, right, bottom: the order that Grid::Fill and the expected boxes use.
std::array<int32_t, 4> BoxOf(const Pending& p) { return {p.left, p.top, p.right, p.bottom}; }

// A brush that is null or has no colour paint yields (1, 2, 3), which no rectangle here is drawn
// in. The comparison then fails, where a fallback to black could match by accident.
Rgb ColorOf(GObject* brush) {
  auto* b = dynamic_cast<GBrush*>(brush);
  auto* paint = b != nullptr ? dynamic_cast<GColorPaint*>(b->GetPaint()) : nullptr;
  const GRGBColor c = paint != nullptr ? paint->GetColor()->AsRGBColor() : GRGBColor(1, 2, 3, 255);
  return {c.GetRed(), c.GetGreen(), c.GetBlue()};
}

// Paints rectangles (paint and XOR fills) in order on a white grid of single dots.
class Grid {
 public:
  // The compared pictures reach no further than 198, so nothing of them is lost at the edge of the
  // grid.
  static constexpr int kSize = 200;
  Grid() : dots_(kSize * kSize, Rgb{255, 255, 255}) {}
  void Fill(const std::array<int32_t, 4>& box, Rgb color, int16_t rasterClass) {
    // Right and bottom are exclusive: a box from 0 to 10 fills dots 0 to 9. Parts outside the grid
    // are cut off, which also keeps the index in range.
    for (int y = std::max(0, box[1]); y < std::min(kSize, box[3]); ++y) {
      for (int x = std::max(0, box[0]); x < std::min(kSize, box[2]); ++x) {
        Rgb& d = dots_[y * kSize + x];
        // XOR works on each channel by itself: 0 ^ 220 gives 220, and a second 220 gives 0 again.
        // Any other class is painted as a plain cover, so the grid can judge just paint and XOR
        // fills.
        if (rasterClass == GReducingFilter::kXorClass) {
          for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] ^ color[c]);
        } else {
          d = color;
        }
      }
    }
  }
  bool operator==(const Grid&) const = default;

 private:
  std::vector<Rgb> dots_;
};

struct Drawn {
  GShortRect box;
  Rgb color;
  uint16_t rop;
};

// The reference picture, with nothing resolved. The order of the input counts, because a paint
// hides what lies below it and an XOR depends on it.
Grid PaintDrawn(const std::vector<Drawn>& drawn, Grid grid = Grid()) {
  for (const Drawn& d : drawn)
    grid.Fill({d.box.left, d.box.top, d.box.right, d.box.bottom}, d.color, GReducingFilter::RasterClassOf(d.rop));
  return grid;
}

// Starts from the same white grid as PaintDrawn, so that a difference can come only from the held
// rectangles.
Grid PaintPending(const GReducingFilter& filter, Grid grid = Grid()) {
  for (const Pending& p : filter.GetPending()) grid.Fill(BoxOf(p), ColorOf(p.brush.Get()), p.rasterClass);
  return grid;
}

// Submits the rectangles to a filter that has seen a document start; every one is held.
void Hold(GReducingFilter& filter, const std::vector<Drawn>& drawn) {
  for (const Drawn& d : drawn) {
    GCountedPtr answer = filter.Submit(GCountedPtr(Rect(d.box, d.color, d.rop)));
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with the
    // later rectangles unsubmitted.
    ASSERT_TRUE(IsNoCommand(answer)) << d.box.left << "," << d.box.top;
  }
}

TEST(ReducingFilter, RasterClassesOfPaintAndXor) {
  EXPECT_EQ(GReducingFilter::RasterClassOf(0xF0), GReducingFilter::kPaintClass);
  EXPECT_EQ(GReducingFilter::RasterClassOf(0xF0F0), GReducingFilter::kPaintClass);
  EXPECT_EQ(GReducingFilter::RasterClassOf(0x5A), GReducingFilter::kXorClass);
  // These two pin the class numbers at both ends of the one-byte codes.
  EXPECT_EQ(GReducingFilter::RasterClassOf(0x00), 1);
  EXPECT_EQ(GReducingFilter::RasterClassOf(0xFF), 16);
}

// Right edge 10 against left edge 9 shares one column and is no overlap; against left edge 8 it
// shares two and is one. Rectangles that merely share a border line are therefore not cut.
TEST(ReducingFilter, RectanglesThatTouchOrShareADotDoNotOverlap) {
  struct Case {
    std::array<int32_t, 4> a, b;
    bool overlap;
  } cases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false},  // touching
      {{0, 0, 10, 10}, {9, 0, 20, 10}, false},   // one dot shared
      {{0, 0, 10, 10}, {8, 0, 20, 10}, true},
      {{0, 0, 10, 10}, {0, 9, 10, 20}, false},
      {{0, 0, 10, 10}, {2, 2, 5, 5}, true},
  };
  for (const Case& c : cases) {
    Pending a, b;
    a.left = c.a[0], a.top = c.a[1], a.right = c.a[2], a.bottom = c.a[3];
    b.left = c.b[0], b.top = c.b[1], b.right = c.b[2], b.bottom = c.b[3];
    EXPECT_EQ(GReducingFilter::Overlap(a, b), c.overlap);
    // The answer must not depend on which of the two came first.
    EXPECT_EQ(GReducingFilter::Overlap(b, a), c.overlap);
  }
}

// 220 ^ 220 is 0, and likewise for the other channels, so the second fill undoes the first
// whatever lies below, and both can be dropped.
TEST(ReducingFilter, TwoIdenticalXorRectanglesOfOneColourLeaveNothing) {
  GReducingFilter filter;
  Hold(filter, {{{10, 10, 90, 60}, kRed, kXor}, {{10, 10, 90, 60}, kRed, kXor}});
  EXPECT_EQ(filter.GetPendingCount(), 0u);
  // Nothing goes on before the page end.
  GCountedPtr end(new GPageEnd(0));
  // With nothing held, the page end comes back as the same object and not inside a composite.
  EXPECT_EQ(filter.Submit(end).Get(), end.Get());
}

TEST(ReducingFilter, APaintOverALargerOneLeavesFourPiecesAndTheNewOne) {
  GReducingFilter filter;
  const std::vector<Drawn> drawn = {{{0, 0, 100, 100}, kBlue, kPaint}, {{25, 25, 75, 75}, kRed, kPaint}};
  Hold(filter, drawn);
  std::vector<std::array<int32_t, 4>> boxes;
  for (const Pending& p : filter.GetPending()) boxes.push_back(BoxOf(p));
  // The left and right strips run from the top of the new rectangle (25) to the bottom of the old
  // one (100), the top strip takes the full width, and the bottom strip fills the gap from 25 to
  // 75 between the sides. The pieces so cover the rest without overlapping. The comparison also
  // fixes their order, with the new rectangle last.
  const std::vector<std::array<int32_t, 4>> expected = {
      {0, 25, 25, 100}, {75, 25, 100, 100}, {0, 0, 100, 25}, {25, 75, 75, 100}, {25, 25, 75, 75}};
  EXPECT_EQ(boxes, expected);
  EXPECT_EQ(PaintPending(filter), PaintDrawn(drawn));
  // The pieces of the larger one share its brush.
  const auto& pending = filter.GetPending();
  for (auto it = pending.begin(); it != std::prev(pending.end()); ++it)
    EXPECT_EQ(it->brush.Get(), pending.front().brush.Get());
  EXPECT_NE(pending.back().brush.Get(), pending.front().brush.Get());
}

// Black is 0 in each channel and 0 ^ c is c, so an XOR of red over black looks just like red
// paint. The overlap of 0 to 100 and 50 to 150 is the box from 50 to 100.
TEST(ReducingFilter, XorOverBlackPaintBecomesPaintOfTheXorColourInTheOverlap) {
  GReducingFilter filter;
  const std::vector<Drawn> drawn = {{{0, 0, 100, 100}, kBlack, kPaint}, {{50, 50, 150, 150}, kRed, kXor}};
  Hold(filter, drawn);
  EXPECT_EQ(PaintPending(filter), PaintDrawn(drawn));
  const Pending* overlap = nullptr;
  for (const Pending& p : filter.GetPending()) {
    if (BoxOf(p) == std::array<int32_t, 4>{50, 50, 100, 100}) overlap = &p;
  }
  ASSERT_NE(overlap, nullptr);
  EXPECT_EQ(overlap->rasterClass, GReducingFilter::kPaintClass);
  // The entry counts as paint by its class, while its code still shows both sources: 0x5A from the
  // XOR and 0xF0 from the paint.
  EXPECT_EQ(overlap->rasterCode, 0x5AF0);
  EXPECT_EQ(ColorOf(overlap->brush.Get()), kRed);
  // No two held rectangles overlap any more.
  for (const Pending& a : filter.GetPending()) {
    for (const Pending& b : filter.GetPending()) {
      if (&a != &b) {
        EXPECT_FALSE(GReducingFilter::Overlap(a, b));
      }
    }
  }
}

TEST(ReducingFilter, OverdrawOfATableResolvesToThePicturePaintedInOrder) {
  GReducingFilter filter;
  // The blue, red and black boxes together cover the grey one. The blue XOR lies wholly on black,
  // so it can become paint. The two red XOR strips start at 192, below the table's edge at 190,
  // and cancel each other although another fill comes between them.
  const std::vector<Drawn> drawn = {
      {{10, 10, 190, 190}, {200, 200, 200}, kPaint}, {{10, 10, 190, 40}, kBlue, kPaint},
      {{10, 40, 100, 190}, kRed, kPaint},            {{100, 40, 190, 190}, kBlack, kPaint},
      {{20, 192, 180, 198}, kRed, kXor},             {{120, 60, 170, 170}, kBlue, kXor},
      {{20, 192, 180, 198}, kRed, kXor},
  };
  Hold(filter, drawn);
  EXPECT_EQ(PaintPending(filter), PaintDrawn(drawn));
}

TEST(ReducingFilter, AnotherCommandLetsTheHeldRectanglesGoFirst) {
  GReducingFilter filter;
  Look look;
  look.color = kRed;
  look.clip = Clip::kRectangle;
  // The box 10 to 60 is cut by the clip 0 to 50 to the box 10 to 50, which is what goes on.
  look.clipBox = {0, 0, 50, 50};
  GCountedPtr first(Rect({10, 10, 60, 60}, look));
  ASSERT_TRUE(IsNoCommand(filter.Submit(first)));
  GCountedPtr end(new GPageEnd(0));
  const std::vector<GCountedPtr> out = Elements(filter.Submit(end));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].Get(), end.Get());
  auto* emitted = dynamic_cast<GRectangleGraphic*>(out[0].Get());
  ASSERT_NE(emitted, nullptr);
  EXPECT_EQ(emitted->GetBoundingBox(), (GShortRect{10, 10, 50, 50}));
  auto* bundle = dynamic_cast<GGraphicBundle*>(emitted->GetState());
  ASSERT_NE(bundle, nullptr);
  auto* clip = dynamic_cast<GClipToSingleRectangle*>(bundle->GetClip());
  ASSERT_NE(clip, nullptr);
  // The clip goes on whole beside the cut box; it is not shrunk to the rectangle.
  EXPECT_EQ(clip->GetRectangle(), (GShortRect{0, 0, 50, 50}));
  ASSERT_NE(bundle->GetRasterOperation(), nullptr);
  EXPECT_EQ(bundle->GetRasterOperation()->GetCode(), kPaint);
  EXPECT_EQ(ColorOf(bundle->GetBrush()), kRed);
  ASSERT_NE(bundle->GetPen(), nullptr);
  EXPECT_EQ(bundle->GetPen()->TypeId(), classid::kNoPen);
  EXPECT_EQ(filter.GetPendingCount(), 0u);
}

TEST(ReducingFilter, RectanglesItCannotHoldFlushAndGoOnUnchanged) {
  struct Case {
    const char* name;
    Look look;
  } cases[] = {
      {"visible pen", {kRed, kPaint, Clip::kNone, {}, true, false}},
      {"pattern brush", {kRed, kPaint, Clip::kNone, {}, false, true}},
      {"path clip", {kRed, kPaint, Clip::kPath, {}, false, false}},
      {"outside clip", {kRed, kPaint, Clip::kOutsideRectangle, {0, 0, 20, 20}, false, false}},
      {"wholly outside its clip", {kRed, kPaint, Clip::kRectangle, {150, 150, 190, 190}, false, false}},
  };
  for (const Case& c : cases) {
    // A new filter holding one blue rectangle for each case, so that a flush shows as one element
    // in front of the command.
    GReducingFilter filter;
    Hold(filter, {{{0, 0, 100, 100}, kBlue, kPaint}});
    GCountedPtr command(Rect({10, 10, 60, 60}, c.look));
    const std::vector<GCountedPtr> out = Elements(filter.Submit(command));
    ASSERT_EQ(out.size(), 2u) << c.name;
    EXPECT_EQ(dynamic_cast<GRectangleGraphic*>(out[0].Get())->GetBoundingBox(), (GShortRect{0, 0, 100, 100})) << c.name;
    // The same object must come out: the rectangle is passed on as it came, neither cut nor
    // rebuilt.
    EXPECT_EQ(out[1].Get(), command.Get()) << c.name;
    EXPECT_EQ(filter.GetPendingCount(), 0u) << c.name;
  }
}

TEST(ReducingFilter, APageClipIsNotCutAlsoAtNegativeCoordinates) {
  GReducingFilter filter;
  Look look;
  look.clip = Clip::kPage;
  ASSERT_TRUE(IsNoCommand(filter.Submit(GCountedPtr(Rect({-50, -40, 100, 100}, look)))));
  ASSERT_EQ(filter.GetPendingCount(), 1u);
  EXPECT_EQ(BoxOf(filter.GetPending().front()), (std::array<int32_t, 4>{-50, -40, 100, 100}));
  // The page clip is remembered as a flag, from which the clip of the emitted rectangle is set up
  // again, as checked below.
  EXPECT_EQ(filter.GetPending().front().clipToPage, 1);
  const std::vector<GCountedPtr> out = Elements(filter.Submit(GCountedPtr(new GPageEnd(0))));
  ASSERT_EQ(out.size(), 2u);
  auto* emitted = dynamic_cast<GRectangleGraphic*>(out[0].Get());
  EXPECT_EQ(emitted->GetBoundingBox(), (GShortRect{-50, -40, 100, 100}));
  EXPECT_EQ(dynamic_cast<GGraphicBundle*>(emitted->GetState())->GetClip()->TypeId(), classid::kClipToPage);
}

TEST(ReducingFilter, WithAThousandHeldTheNextIsRefusedAndGoesOnAfterThem) {
  GReducingFilter filter;
  for (int i = 0; i < static_cast<int>(GReducingFilter::kMaxPending); ++i) {
    // Boxes two dots wide at steps of three leave a gap of one dot, so none overlap and each adds
    // one entry. The right edge must fit in int16_t, which holds for a kMaxPending up to 10922.
    const auto x = static_cast<int16_t>(i * 3);
    ASSERT_TRUE(IsNoCommand(filter.Submit(GCountedPtr(Rect({x, 0, static_cast<int16_t>(x + 2), 2})))));
  }
  EXPECT_EQ(filter.GetPendingCount(), GReducingFilter::kMaxPending);
  GCountedPtr next(Rect({0, 10, 5, 15}));
  const std::vector<GCountedPtr> out = Elements(filter.Submit(next));
  ASSERT_EQ(out.size(), GReducingFilter::kMaxPending + 1);
  EXPECT_EQ(out.back().Get(), next.Get());
  EXPECT_EQ(filter.GetPendingCount(), 0u);
}

// Red XOR blue gives (194, 78, 224), which is the colour of neither brush, whereas over black the
// result is the red of the XOR itself.
TEST(ReducingFilter, AnOverlapItCannotResolveSendsEverythingOnInPaintOrder) {
  GReducingFilter filter;
  Hold(filter, {{{0, 0, 100, 100}, kBlue, kPaint}});
  // An XOR over blue paint cannot be resolved: both go on, the XOR last.
  const std::vector<GCountedPtr> out = Elements(filter.Submit(GCountedPtr(Rect({50, 50, 150, 150}, kRed, kXor))));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(dynamic_cast<GRectangleGraphic*>(out[0].Get())->GetBoundingBox(), (GShortRect{0, 0, 100, 100}));
  EXPECT_EQ(dynamic_cast<GRectangleGraphic*>(out[1].Get())->GetBoundingBox(), (GShortRect{50, 50, 150, 150}));
  EXPECT_EQ(filter.GetPendingCount(), 0u);
}

// The held rectangles are under one clip at a time. The new rectangle is therefore not in the
// answer: the old run goes on alone, and the new one is held, its box 20 to 90 cut to 20 to 80.
TEST(ReducingFilter, ARectangleOfAnotherClipStartsANewRunAfterTheHeldOnes) {
  GReducingFilter filter;
  Look page;
  page.clip = Clip::kPage;
  ASSERT_TRUE(IsNoCommand(filter.Submit(GCountedPtr(Rect({0, 0, 100, 100}, page)))));
  Look clipped;
  clipped.clip = Clip::kRectangle;
  clipped.clipBox = {0, 0, 80, 80};
  const std::vector<GCountedPtr> out = Elements(filter.Submit(GCountedPtr(Rect({20, 20, 90, 90}, clipped))));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(dynamic_cast<GRectangleGraphic*>(out[0].Get())->GetBoundingBox(), (GShortRect{0, 0, 100, 100}));
  ASSERT_EQ(filter.GetPendingCount(), 1u);
  EXPECT_EQ(BoxOf(filter.GetPending().front()), (std::array<int32_t, 4>{20, 20, 80, 80}));
}

TEST(ReducingFilter, ARectangleWithoutAClipGoesOnWithoutOne) {
  GReducingFilter filter;
  Hold(filter, {{{0, 0, 100, 100}, kBlue, kPaint}, {{10, 10, 20, 20}, kRed, kPaint}});
  const std::vector<GCountedPtr> out = Elements(filter.Submit(GCountedPtr(new GPageEnd(0))));
  // The red rectangle cuts the blue one into four pieces; with the red one and the page end that
  // makes six.
  ASSERT_EQ(out.size(), 6u);
  // The bound leaves out the last element, the page end, which is no rectangle.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    auto* bundle = dynamic_cast<GGraphicBundle*>(out[i].As<GCommand>()->GetState());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetClip(), nullptr);
  }
}

}  // namespace
