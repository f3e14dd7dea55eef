// Raster paints: the hatch patterns, the paint's flags and shared holder, its visits, its stored round
// trip, and the class id that the hatch pattern shares with the bitmap.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "graphics/palette.h"
#include "graphics/rpaint.h"
#include "gfxtest.h"

namespace {

using RasterPaintTest = GraphicsTest;

// The eight stored rows of a one-bit 8 x 8 pattern, one byte each.
std::vector<uint8_t> Rows(const GBitmap& bitmap) {
  // A stride of 1 and a size of 8 mean eight rows without padding, so byte i of the result is row
  // i.
  EXPECT_EQ(bitmap.GetStride(), 1u);
  EXPECT_EQ(bitmap.GetDataSize(), 8u);
  return std::vector<uint8_t>(bitmap.GetBits(), bitmap.GetBits() + 8);
}

// A clear bit selects palette entry 0, the first colour, and a set bit entry 1. The vertical rows
// are 0x3F, or 00111111: two pixels of the first colour, then six of the second. The falling
// diagonal turns its row right by one bit each time (0x3F, 0x9F, 0xCF), the rising one left (0xFC,
// 0xF9, 0xF3). Styles 5 and 99 expect the same rows, the horizontal pattern ANDed with the
// vertical one.
TEST_F(RasterPaintTest, HatchPatternsHaveTheRowsOfTheirStyleAndATwoColourPalette) {
  struct Case {
    int32_t style;
    std::vector<uint8_t> rows;
  };
  const Case cases[] = {
      {GHatchPattern::kHorizontal, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {GHatchPattern::kVertical, {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F}},
      {GHatchPattern::kFallingDiagonal, {0x3F, 0x9F, 0xCF, 0xE7, 0xF3, 0xF9, 0xFC, 0x7E}},
      {GHatchPattern::kRisingDiagonal, {0xFC, 0xF9, 0xF3, 0xE7, 0xCF, 0x9F, 0x3F, 0x7E}},
      {GHatchPattern::kDiagonalCross, {0x27, 0x8F, 0x8F, 0x27, 0x72, 0xF8, 0xF8, 0x72}},
      {5, {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F}},
      {99, {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    GHatchPattern pattern(c.style, GRGBColor(200, 0, 0, 255), GRGBColor(255, 255, 255, 255));
    ASSERT_FALSE(pattern.IsNull());
    EXPECT_EQ(pattern.GetBounds(), (GShortRect{0, 0, 8, 8}));
    EXPECT_EQ(pattern.GetBitsPerPixel(), 1u);
    EXPECT_FALSE(pattern.IsBottomUp());
    EXPECT_EQ(Rows(pattern), c.rows);
    const GPaletteTable* palette = pattern.GetPalette();
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->GetCount(), 2u);
    // Red 200 occurs only in the first colour and green 255 only in the second, so swapped entries
    // would fail one of these two checks.
    EXPECT_EQ(palette->At(0)->AsRGBColor().GetRed(), 200);
    EXPECT_EQ(palette->At(1)->AsRGBColor().GetGreen(), 255);
    const std::array<uint8_t, 8> direct = GHatchPattern::GetPattern(c.style);
    EXPECT_EQ(std::vector<uint8_t>(direct.begin(), direct.end()), c.rows);
  }
}

TEST_F(RasterPaintTest, FlagsAndSharedHolder) {
  GHatchPattern hatch(GHatchPattern::kDiagonalCross, GRGBColor(0, 0, 0, 255), GRGBColor(255, 255, 255, 255));
  struct Case {
    int32_t hatch, second, wantHatch, wantLike;
  };
  // The second flag alone makes a paint hatch-like without making it a hatch, while the first flag
  // sets both answers.
  for (const Case& c : {Case{1, 0, 1, 1}, Case{0, 0, 0, 0}, Case{0, 1, 0, 1}}) {
    GRasterPaint paint(hatch, c.hatch, c.second);
    EXPECT_EQ(paint.IsHatch(), c.wantHatch);
    EXPECT_EQ(paint.IsHatchLike(), c.wantLike);
  }
  GRasterPaint paint(hatch, 1, 0);
  // The paint's bitmap shares the hatch pattern's pixels.
  EXPECT_EQ(paint.GetBitmap().GetStore(), hatch.GetStore());
  EXPECT_EQ(paint.GetHolder()->GetShareCount(), 1);
  {
    // The copy takes a share of the same holder, so the id 7 set through it is read back from the
    // original. The inner scope ends the copy's life, and the count must then fall from 2 to 1.
    GRasterPaint copy(paint);
    EXPECT_EQ(copy.GetHolder(), paint.GetHolder());
    EXPECT_EQ(paint.GetHolder()->GetShareCount(), 2);
    copy.SetPatternId(7);
    EXPECT_EQ(paint.GetPatternId(), 7);
    EXPECT_TRUE(copy.Equals(&paint));
  }
  EXPECT_EQ(paint.GetHolder()->GetShareCount(), 1);

  // A default paint ignores a pattern id: 3 is set and 0 is read back. Two such paints are equal,
  // although they are separate objects.
  GRasterPaint empty;
  EXPECT_EQ(empty.GetPatternId(), 0);
  empty.SetPatternId(3);
  EXPECT_EQ(empty.GetPatternId(), 0);
  EXPECT_FALSE(empty.Equals(&paint));
  const GRasterPaint otherEmpty;
  EXPECT_TRUE(empty.Equals(&otherEmpty));
  EXPECT_TRUE(empty.GetBitmap().IsNull());
  EXPECT_NE(empty.GetHolder(), nullptr);
}

// Notes each visit as a letter and the paint: c for a colour paint and r for a raster paint, lower
// case as pen and upper case as brush. The fixed answer 5 lets the test see that the paint returns
// what the visit returned.
class PaintVisits : public MPaintDevice {
 public:
  std::vector<std::pair<char, GPaint*>> calls;
  int16_t VisitColorPaintAsPen(GColorPaint* p) override { return Note('c', p); }
  int16_t VisitColorPaintAsBrush(GColorPaint* p) override { return Note('C', p); }
  int16_t VisitRasterPaintAsPen(GRasterPaint* p) override { return Note('r', p); }
  int16_t VisitRasterPaintAsBrush(GRasterPaint* p) override { return Note('R', p); }

 private:
  int16_t Note(char what, GPaint* p) {
    calls.emplace_back(what, p);
    return 5;
  }
};

TEST_F(RasterPaintTest, ARasterPaintCallsTheRasterVisitOfItsRole) {
  GRasterPaint paint;
  PaintVisits device;
  EXPECT_EQ(paint.AcceptAsPen(device), 5);
  EXPECT_EQ(paint.AcceptAsBrush(device), 5);
  const std::vector<std::pair<char, GPaint*>> want = {{'r', &paint}, {'R', &paint}};
  EXPECT_EQ(device.calls, want);
}

TEST_F(RasterPaintTest, AStoredPaintComesBackWithItsPatternIdAndANewHolder) {
  // The hatch pattern is a temporary that is gone after this statement, so the paint has to keep
  // the pixels alive by itself.
  GRasterPaint paint(GHatchPattern(GHatchPattern::kVertical, GRGBColor(1, 2, 3, 255), GRGBColor(4, 5, 6, 255)), 1, 0);
  paint.SetPatternId(12);
  // Raises the original's share count to 2, so that a count of 1 on the restored paint shows a
  // holder of its own and not a stored count.
  GRasterPaint sharer(paint);
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    GCountedPtr back = RoundTrip(&paint, kind);
    auto* restored = back.As<GRasterPaint>();
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->Equals(&paint));
    EXPECT_EQ(restored->GetPatternId(), 12);
    EXPECT_EQ(restored->IsHatch(), 1);
    EXPECT_EQ(restored->IsHatchLike(), 1);
    EXPECT_EQ(restored->GetHolder()->GetShareCount(), 1);
    // Parentheses are needed here: they give eight bytes of 0x3F, where braces would give a list
    // of the two values 8 and 0x3F.
    EXPECT_EQ(Rows(restored->GetBitmap()), std::vector<uint8_t>(8, 0x3F));
  }
  // Stored without a bitmap or id, a default paint comes back with no holder at all, unlike the
  // default-constructed paint in the holder test above.
  GRasterPaint bare;
  GCountedPtr back = RoundTrip(&bare, kBinaryKind);
  ASSERT_NE(back.As<GRasterPaint>(), nullptr);
  EXPECT_EQ(back.As<GRasterPaint>()->GetHolder(), nullptr);
}

TEST_F(RasterPaintTest, TheHatchPatternsIdMakesABitmapAndItsNameAHatchPattern) {
  GCountedPtr byId(GClassFactory::Create(classid::kBitmap));
  // A dynamic_cast of a null pointer is null as well, so a failed creation would satisfy the next
  // expectation without this check.
  ASSERT_TRUE(byId);
  EXPECT_EQ(dynamic_cast<GHatchPattern*>(byId.Get()), nullptr);
  EXPECT_NE(dynamic_cast<GBitmap*>(byId.Get()), nullptr);
  GCountedPtr byName(GClassFactory::Create("GHatchPattern"));
  EXPECT_NE(dynamic_cast<GHatchPattern*>(byName.Get()), nullptr);
  GCountedPtr holder(GClassFactory::Create(classid::kRasterPaintImp));
  EXPECT_NE(holder.As<GRasterPaintImp>(), nullptr);
}

}  // namespace
