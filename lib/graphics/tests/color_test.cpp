/*
 * Covers RGB colours and the conversion of colours to grey. Colour arithmetic works on each byte
 * separately and wraps at 256, and the storage tests fix the exact binary layout of a colour. The
 * grey tests run a converter object that holds its own weights, tables and selected routine.
 * Convert goes through the selected routine, so weights or tables have to be loaded before the
 * result means anything.
 */
#include <gtest/gtest.h>

#include <functional>

#include "graphics/color.h"
#include "graphics/gray.h"
#include "graphics/paint.h"
#include "gfxtest.h"

namespace {

struct Rgb {
  int r, g, b;
};

void ExpectRgb(const GRGBColor& c, Rgb want, const char* what) {
  EXPECT_EQ(c.GetRed(), want.r) << what;
  EXPECT_EQ(c.GetGreen(), want.g) << what;
  EXPECT_EQ(c.GetBlue(), want.b) << what;
  EXPECT_EQ(c.GetAlpha(), 255) << what << ": arithmetic leaves alpha 255";
}

using ColorTest = GraphicsTest;

TEST_F(ColorTest, DefaultColourIsBlackWithAlphaZero) {
  GRGBColor c;
  uint8_t r, g, b, a;
  c.Get(r, g, b, a);
  EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(ColorTest, ArithmeticIsComponentWiseModulo256) {
  // The operands have alphas 7, 9 and 0, so the 255 that ExpectRgb demands cannot have come from
  // them.
  const GRGBColor a(200, 100, 50, 7);
  const GRGBColor b(100, 200, 250, 9);
  const GRGBColor small(7, 3, 2, 0);
  struct Case {
    const char* what;
    // Each case runs only in the loop below. Those that assign work on a local copy, which keeps
    // a, b and small unchanged for the cases that follow.
    std::function<GRGBColor()> run;
    Rgb want;
  };
  // Results keep their low byte: 200 + 100 = 300 gives 44, 100 - 200 = -100 gives 156, and 7 * 40
  // = 280 gives 24. An int operand is cut to its low byte first, which shows in division: 258
  // divides by 2, and 0x310 by 16, so 200 becomes 12.
  const Case cases[] = {
      {"+= colour", [&] { GRGBColor c = a; return c += b; }, {44, 44, 44}},
      {"-= colour", [&] { GRGBColor c = a; return c -= b; }, {100, 156, 56}},
      {"*= colour", [&] { GRGBColor c = small; return c *= GRGBColor(40, 100, 200, 0); }, {24, 44, 144}},
      {"/= colour", [&] { GRGBColor c = a; return c /= GRGBColor(3, 7, 2, 0); }, {66, 14, 25}},
      {"+= int", [&] { GRGBColor c = a; return c += 100; }, {44, 200, 150}},
      {"-= int", [&] { GRGBColor c = a; return c -= 60; }, {140, 40, 246}},
      {"*= int", [&] { GRGBColor c = a; return c *= 3; }, {88, 44, 150}},
      {"/= int uses its low byte", [&] { GRGBColor c = a; return c /= 258; }, {100, 50, 25}},
      {"*= negative int", [&] { GRGBColor c = small; return c *= -1; }, {249, 253, 254}},
      {"colour + colour", [&] { return a + b; }, {44, 44, 44}},
      {"colour - colour", [&] { return b - a; }, {156, 100, 200}},
      {"colour * colour", [&] { return small * GRGBColor(40, 100, 200, 0); }, {24, 44, 144}},
      {"colour / colour", [&] { return a / GRGBColor(3, 7, 2, 0); }, {66, 14, 25}},
      {"colour + int", [&] { return a + 56; }, {0, 156, 106}},
      {"colour - int", [&] { return a - 201; }, {255, 155, 105}},
      {"colour * int", [&] { return a * 2; }, {144, 200, 100}},
      {"colour / int", [&] { return a / 0x310; }, {12, 6, 3}},
      {"int + colour", [&] { return 56 + a; }, {0, 156, 106}},
      {"int - colour", [&] { return 10 - a; }, {66, 166, 216}},
      {"int * colour", [&] { return 2 * a; }, {144, 200, 100}},
      {"int / colour: low byte by each component", [&] { return 0x1FF / GRGBColor(2, 5, 255, 0); }, {127, 51, 1}},
  };
  for (const Case& c : cases) ExpectRgb(c.run(), c.want, c.what);
}

TEST_F(ColorTest, NegateTakesEachComponentFrom256) {
  // A component of 0 gives 256, which wraps back to 0. The result is a triple, so alpha plays no
  // part.
  EXPECT_EQ(GRGBColor(0, 1, 255, 3).Negate(), GColorTriple(0, 255, 1));
  EXPECT_EQ(GRGBColor(128, 2, 100, 3).Negate(), GColorTriple(128, 254, 156));
}

TEST_F(ColorTest, EqualityComparesBytesNotObjectIds) {
  GRGBColor a(1, 2, 3, 4);
  GRGBColor b(1, 2, 3, 4);
  a.SetId(5);
  b.SetId(6);
  EXPECT_TRUE(a.Equals(&b));
  // Each colour differs from a in exactly one byte, alpha included.
  for (GRGBColor other : {GRGBColor(9, 2, 3, 4), GRGBColor(1, 9, 3, 4), GRGBColor(1, 2, 9, 4), GRGBColor(1, 2, 3, 9)})
    EXPECT_FALSE(a.Equals(&other));
  GColorPaint paint;
  EXPECT_FALSE(a.Equals(&paint));
}

TEST_F(ColorTest, CopyAndAssignmentKeepIdentityAndBytes) {
  GRGBColor a(10, 20, 30, 40);
  a.SetId(77);
  GRGBColor copy(a);
  // A copied colour keeps its id and serial, unlike a copied command, which starts again with id
  // 0.
  EXPECT_EQ(copy.GetId(), 77);
  EXPECT_EQ(copy.GetSerial(), a.GetSerial());
  GRGBColor assigned;
  assigned = a;
  EXPECT_EQ(assigned.GetId(), 77);
  EXPECT_TRUE(assigned.Equals(&a));
  const GRGBColor triple(GColorTriple(1, 2, 3), 4);
  const GRGBColor same(1, 2, 3, 4);
  EXPECT_TRUE(triple.Equals(&same));
  EXPECT_TRUE(triple.AsRGBColor().Equals(&same));
  EXPECT_EQ(triple.GetAlpha(), 4);
}

TEST_F(ColorTest, StoredBytesOfAnRGBColour) {
  GRGBColor c(0x11, 0x22, 0x33, 0x44);
  c.SetId(5);
  c.SetSerial(9);
  // ':' class 53 '{' | object part: version 1, id 5, serial 9 | colour version 1 | rgb version 1, bytes | '}'
  EXPECT_EQ(Binary(&c), Hex("3a 3500 7b 01000000 05000000 09000000 01000000 01000000 11223344 7d"));
  // Five four-byte numbers and the four colour bytes make 24. The four opening bytes and the
  // closing one are not counted.
  EXPECT_EQ(c.StoreSize(), 24u);
  for (int kind = 0; kind <= 3; ++kind) {
    GCountedPtr back = RoundTrip(&c, kind);
    ASSERT_TRUE(back.As<GRGBColor>() != nullptr);
    EXPECT_TRUE(back->Equals(&c)) << kind;
    EXPECT_EQ(back->GetId(), 5);
  }
}

TEST_F(ColorTest, RestoreOfAnotherVersionKeepsTheBytes) {
  GRGBColor c(0x11, 0x22, 0x33, 0x44);
  std::vector<uint8_t> bytes = Binary(&c);
  // Index 20 follows 4 opening bytes, 12 of the object part and 4 of the first colour version. It
  // is the low byte of the second version, which turns from 1 into 2.
  bytes[20] = 2;                                  // the colour's own version
  bytes.erase(bytes.begin() + 24, bytes.begin() + 28);  // and no bytes after it
  std::string error;
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind, &error);
  ASSERT_TRUE(back.As<GRGBColor>() != nullptr) << error;
  // With an unknown version the reader takes no colour bytes, so the restored colour still has its
  // default value of four zeros.
  const GRGBColor fresh;
  EXPECT_TRUE(back->Equals(&fresh));
}

// ---- grey routines --------------------------------------------------------------------------------------

TEST(GrayTest, LuminanceGivesTheGreyByteInBothBytes) {
  // The grey byte fills both halves of the result, which equals multiplying it by 257: red gives
  // 76, and 76 * 257 = 19532.
  struct Case {
    int r, g, b, want;
  } cases[] = {
      {255, 255, 255, 65535}, {0, 0, 0, 0}, {255, 0, 0, 19532}, {0, 255, 0, 151 * 257},
      {0x1FF, 0x100, 0, 19532},  // only the low byte counts
  };
  for (const Case& c : cases) EXPECT_EQ(GGrayConverter::GrayLuminance(c.r, c.g, c.b), c.want) << c.r << " " << c.g;
}

TEST(GrayTest, WeightedUsesTheWeightsOfItsJob) {
  GGrayConverter job;
  // The first byte is the shift and the other three weigh red, green and blue. The weights add up
  // to 256, so white gives (256 * 255) >> 8 = 255.
  const uint8_t weights[] = {8, 77, 150, 29};
  ASSERT_TRUE(job.SetGrayWeights(weights));
  EXPECT_EQ(job.GrayWeighted(255, 255, 255), 255);
  EXPECT_EQ(job.GrayWeighted(100, 0, 0), (77 * 100) >> 8);
  const uint8_t short_weights[] = {8, 77, 150};
  // Three bytes are too few. The call is refused and the earlier weights stay in force, as the
  // next line shows.
  EXPECT_FALSE(job.SetGrayWeights(short_weights));
  EXPECT_EQ(job.GrayWeighted(255, 255, 255), 255);
  GGrayConverter other;  // another job keeps its own (zero) weights
  EXPECT_EQ(other.GrayWeighted(255, 255, 255), 0);
}

TEST(GrayTest, TablesBlendTheRemappedValueByChroma) {
  // Five tables of 256 bytes lie one after the other: red, green, blue, remap and the blend weight
  // looked up by chroma.
  std::vector<uint8_t> tables(GGrayConverter::kTableBytes);
  for (int i = 0; i < 256; ++i) {
    tables[i] = static_cast<uint8_t>(i / 4);         // red
    tables[256 + i] = static_cast<uint8_t>(i / 2);   // green
    tables[512 + i] = static_cast<uint8_t>(i / 4);   // blue
    tables[768 + i] = static_cast<uint8_t>(255 - i); // remap
    tables[1024 + i] = i == 0 ? 255 : 0;             // neutral inputs take the remap fully
  }
  GGrayConverter job;
  ASSERT_TRUE(job.LoadGrayTables(tables));
  job.SelectRoutine(GGrayRoutine::kTables);
  // Neutral 200: m = 50 + 100 + 50 = 200, w = 255: (55 * 255 + 0 + 255) >> 8 = 55.
  EXPECT_EQ(job.Convert(200, 200, 200), 55);
  // (200, 0, 0): m = 50, chroma = 200, w = 0: (0 + 255 * 50 + 255) >> 8 = 50.
  EXPECT_EQ(job.Convert(200, 0, 0), 50);
  // White: m = 63 + 127 + 63 = 253, remapped to 2.
  EXPECT_EQ(job.GrayFromTables(255, 255, 255), (2 * 255 + 255) >> 8);
  // One byte short of the 1280 that the five tables need, so loading is refused.
  EXPECT_FALSE(job.LoadGrayTables(std::span<const uint8_t>(tables.data(), 1279)));
}

TEST(GrayTest, TheSelectedRoutineConverts) {
  GGrayConverter job;
  // A new converter uses the luminance routine until another is selected.
  EXPECT_EQ(job.GetRoutine(), GGrayRoutine::kLuminance);
  EXPECT_EQ(job.Convert(255, 0, 0), 19532);
  // A shift of 0 leaves the weighted sum as it is: 1 + 2 + 3 = 6.
  const uint8_t weights[] = {0, 1, 1, 1};
  job.SetGrayWeights(weights);
  job.SelectRoutine(GGrayRoutine::kWeighted);
  EXPECT_EQ(job.Convert(1, 2, 3), 6);
}

}  // namespace
