/*
 * Tests raster graphics and their pre-scaled variant: cutting source and destination to a clip,
 * sharing pixel stores, taking ownership of pixels, playing and storing. A graphic and its copies
 * refer to the same bitmap and mask stores, so a change of ownership in one shows in the others.
 * Both classes reach the same DrawRaster hook, where GRasterNode records them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/hooks.h"
#include "gfxtest.h"
#include "graphics/bitmap.h"
#include "graphics/bundle.h"
#include "graphics/clip.h"
#include "graphics/raster.h"

namespace {

using RasterTest = GraphicsTest;

// Records the address of each graphic drawn and answers 5, which the tests expect back from
// PlayOn.
class GRasterNode : public MPeripheralHooks {
 public:
  std::vector<std::pair<std::string, const void*>> calls;
  int16_t DrawRaster(GRasterGraphic* g) override {
    calls.emplace_back("DrawRaster", g);
    return 5;
  }
};

// Describes 8-bit pixels with alignment 1, so a row takes width bytes and a 2 by 2 bitmap needs
// four. The description gets just a pointer, so the caller keeps data alive while the bitmap is in
// use.
GBitmap Bitmap(std::vector<uint8_t>& data, int16_t width, int16_t height) {
  GBitmapDescription d;
  d.pixels = data.data();
  d.data_size = static_cast<uint32_t>(data.size());
  d.alignment = 1;
  d.right = width;
  d.bottom = height;
  d.bits_per_pixel = 8;
  return GBitmap(d);
}

TEST_F(RasterTest, ClipRectanglesExamples) {
  // In the first row 100 source pixels fill 200, so the clip 50 to 150 cuts the source to 25 to
  // 75. With a source offset of 10, 20 the same halving turns 0 to 100 into 10 to 60 across and 20
  // to 70 down.
  struct Case {
    const char* name;
    GShortRect source, destination;
    GClip* clip;
    // Empty braces stand for an emptied rectangle, expected when the box misses or when source or
    // destination has no area.
    GShortRect source_out, destination_out;
    // Is 0 in one row: with 3 pixels over 10, the clip edge at 1 falls on 0.3 of a source pixel,
    // so both rectangles come back uncut. The same uneven scale gives 1 when the box contains the
    // destination, as nothing needs cutting.
    int result;
  } cases[] = {
      {"interior clip inside", {0, 0, 100, 100}, {0, 0, 200, 200},
       new GClipToSingleRectangle({50, 50, 150, 150}, 0, 1, 0), {25, 25, 75, 75}, {50, 50, 150, 150}, 1},
      {"not on whole pixels", {0, 0, 3, 3}, {0, 0, 10, 10}, new GClipToSingleRectangle({1, 1, 10, 10}, 0, 1, 0),
       {0, 0, 3, 3}, {0, 0, 10, 10}, 0},
      {"box contains destination", {0, 0, 3, 3}, {5, 5, 10, 10},
       new GClipToSingleRectangle({0, 0, 20, 20}, 0, 1, 0), {0, 0, 3, 3}, {5, 5, 10, 10}, 1},
      {"exterior 1", {0, 0, 100, 100}, {0, 0, 200, 200}, new GClipToSingleRectangle({50, 50, 150, 150}, 1, 1, 0),
       {0, 0, 100, 100}, {0, 0, 200, 200}, 1},
      {"exterior 2", {0, 0, 100, 100}, {0, 0, 200, 200}, new GClipToSingleRectangle({50, 50, 150, 150}, 2, 1, 0),
       {0, 0, 100, 100}, {0, 0, 200, 200}, 1},
      {"box misses", {0, 0, 100, 100}, {0, 0, 200, 200}, new GClipToSingleRectangle({300, 300, 400, 400}, 0, 1, 0),
       {}, {}, 1},
      {"page clip has no box", {0, 0, 100, 100}, {0, 0, 200, 200}, new GClipToPage(0), {0, 0, 100, 100},
       {0, 0, 200, 200}, 1},
      {"no clip", {10, 10, 20, 20}, {0, 0, 5, 5}, nullptr, {10, 10, 20, 20}, {0, 0, 5, 5}, 1},
      {"empty destination", {0, 0, 100, 100}, {5, 5, 5, 9}, nullptr, {}, {}, 1},
      {"empty source", {7, 0, 7, 100}, {0, 0, 10, 10}, nullptr, {}, {}, 1},
      {"source offset added", {10, 20, 110, 120}, {0, 0, 200, 200},
       new GClipToSingleRectangle({0, 0, 100, 100}, 0, 1, 0), {10, 20, 60, 70}, {0, 0, 100, 100}, 1},
      {"source clamped to the bitmap", {100, 100, 300, 300}, {0, 0, 100, 100}, nullptr, {100, 100, 200, 200},
       {0, 0, 100, 100}, 1},
  };
  std::vector<uint8_t> data(200 * 200);
  // The last row depends on this size: its source reaches to 300 and is cut at 200, while the
  // destination keeps its full extent.
  GBitmap bitmap = Bitmap(data, 200, 200);
  for (const Case& c : cases) {
    // Takes over the row's clip and releases it at the end of the turn; the row without a clip
    // holds null.
    GCountedPtr hold(c.clip);
    GRasterGraphic g(bitmap, nullptr, c.source, c.destination, GBitmap());
    // Filled with 9 so that an output left unwritten cannot pass for an expected empty rectangle.
    GShortRect source_out{9, 9, 9, 9}, destination_out{9, 9, 9, 9};
    EXPECT_EQ(g.ClipRectangles(c.clip, source_out, destination_out), c.result) << c.name;
    EXPECT_EQ(source_out, c.source_out) << c.name;
    EXPECT_EQ(destination_out, c.destination_out) << c.name;
  }
}

TEST_F(RasterTest, CopiesShareTheBitmapsAndCompareEqual) {
  std::vector<uint8_t> data = Hex("0102 0304");
  std::vector<uint8_t> mask_data = Hex("ff00 00ff");
  GBitmap bitmap = Bitmap(data, 2, 2), mask = Bitmap(mask_data, 2, 2);
  GRasterGraphic g(bitmap, new GGraphicBundle(), {0, 0, 2, 2}, {10, 10, 20, 20}, mask);
  // Comparing store addresses shows that the pixels are shared, not copied.
  EXPECT_EQ(g.GetBitmap().GetStore(), bitmap.GetStore());
  EXPECT_EQ(g.GetMask().GetStore(), mask.GetStore());
  GRasterGraphic copy(g);
  EXPECT_TRUE(copy.Equals(&g));
  EXPECT_EQ(copy.GetBitmap().GetStore(), bitmap.GetStore());
  // One destination edge, 21 instead of 20, is enough to make the graphics unequal.
  GRasterGraphic other_dest(bitmap, {0, 0, 2, 2}, {10, 10, 20, 21}, mask, new GGraphicBundle(), 0);
  EXPECT_FALSE(other_dest.Equals(&g));
  // Has the same bitmap, mask and rectangles as g, so the class alone makes it unequal.
  GPreScaledRasterGraphic pre(bitmap, {0, 0, 2, 2}, {10, 10, 20, 20}, mask, new GGraphicBundle(), 0);
  EXPECT_FALSE(pre.Equals(&g));
  EXPECT_EQ(pre.IsPreScaled(), 1);
  EXPECT_EQ(g.IsPreScaled(), 0);
  EXPECT_TRUE(pre.IsKindOf(GRasterGraphic::kClassId));
  EXPECT_TRUE(pre.IsKindOf(GGraphic::kClassId));
}

TEST_F(RasterTest, SelfContainedGraphicsOwnBitmapAndMask) {
  std::vector<uint8_t> data = Hex("0102 0304");
  std::vector<uint8_t> mask_data = Hex("ff00 00ff");
  auto* g = new GRasterGraphic(Bitmap(data, 2, 2), nullptr, {0, 0, 2, 2}, {0, 0, 4, 4}, Bitmap(mask_data, 2, 2));
  GCountedPtr hold(g);
  // Made before the pixels become owned, so it shows whether the change reaches graphics that
  // share the stores.
  GRasterGraphic copy(*g);
  g->MakeSelfContained();
  EXPECT_NE(g->GetBitmap().GetBits(), data.data());
  EXPECT_NE(g->GetMask().GetBits(), mask_data.data());
  // Overwrites the caller's buffers; the old values read below must therefore come from owned
  // pixels.
  data.assign(data.size(), 0xEE);
  mask_data.assign(mask_data.size(), 0xEE);
  EXPECT_EQ(g->GetBitmap().GetBits()[3], 0x04);
  EXPECT_EQ(g->GetMask().GetBits()[0], 0xFF);
  EXPECT_TRUE(copy.Equals(g));  // the copy shares the now owned stores
}

TEST_F(RasterTest, BothClassesPlayAsRaster) {
  GRasterNode node;
  GRasterGraphic g;
  // Has no hook of its own; a node can tell it apart through IsPreScaled.
  GPreScaledRasterGraphic pre;
  EXPECT_EQ(g.PlayOn(node), 5);
  EXPECT_EQ(pre.PlayOn(node), 5);
  ASSERT_EQ(node.calls.size(), 2u);
  EXPECT_EQ(node.calls[0].first, "DrawRaster");
  EXPECT_EQ(node.calls[0].second, &g);
  EXPECT_EQ(node.calls[1].second, &pre);
}

TEST_F(RasterTest, RoundTripsInEveryEncoding) {
  std::vector<uint8_t> data = Hex("0102 0304");
  GBitmap bitmap = Bitmap(data, 2, 2);
  GRasterGraphic g(bitmap, {0, 1, 2, 2}, {10, 10, 20, 20}, GBitmap(), new GGraphicBundle(), 3);
  // Uses one bitmap as both picture and mask, which the check at the end of the loop relies on.
  GPreScaledRasterGraphic pre(bitmap, nullptr, {0, 0, 2, 2}, {1, 2, 3, 4}, bitmap);
  for (int kind = 0; kind <= 3; ++kind) {
    // The casts give both pointers the common base type that the list needs.
    for (const GRasterGraphic* source : {static_cast<const GRasterGraphic*>(&g), static_cast<const GRasterGraphic*>(&pre)}) {
      GCountedPtr back = RoundTrip(source, kind);
      ASSERT_TRUE(back) << kind;
      EXPECT_EQ(back->TypeId(), source->TypeId());
      EXPECT_TRUE(back->Equals(source)) << kind;
    }
    // Bitmap and mask on one store come back sharing one store.
    GCountedPtr back = RoundTrip(&pre, kind);
    const auto* r = back.As<GRasterGraphic>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetBitmap().GetStore(), r->GetMask().GetStore()) << kind;
  }
}

}  // namespace
