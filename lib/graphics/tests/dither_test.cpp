/*
 * Checks the dither matrix: bounded cell access, the cycling row cursor, bulk copies, lookup among
 * the children of a composite, the stored form and copying. Several tests share a 4 x 2 matrix
 * whose cells all differ, so a value tells which cell was read. Cells are addressed by row and
 * then column, while the constructor takes width and then height.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/compos.h"
#include "graphics/dither.h"
#include "graphics/palette.h"
#include "gfxtest.h"

namespace {

using DitherTest = GraphicsTest;

// A 4 x 2 matrix: row 0 is 10 20 30 40, row 1 is 50 60 70 80.
GDitherMatrix FourByTwo() {
  const uint8_t cells[] = {10, 20, 30, 40, 50, 60, 70, 80};
  return GDitherMatrix(4, 2, cells, 600, 0);
}

TEST_F(DitherTest, CellsOutsideTheMatrixAnswerZeroAndIgnoreWrites) {
  GDitherMatrix m = FourByTwo();
  EXPECT_EQ(m.GetCell(1, 3), 80);
  EXPECT_EQ(m.GetCell(2, 0), 0);
  EXPECT_EQ(m.GetCell(0, 4), 0);
  m.SetCell(2, 0, 99);
  m.SetCell(0, 4, 99);
  m.SetCell(0, 1, 21);
  EXPECT_EQ(m.GetCell(0, 1), 21);
  EXPECT_EQ(m.GetCell(1, 0), 50);
}

TEST_F(DitherTest, RowCursorCyclesFromTheStartColumn) {
  GDitherMatrix m = FourByTwo();
  // The cursor takes the column before the row, unlike GetCell: it starts at column 2 of row 0,
  // reads 30 and 40, then wraps to 10.
  m.SetRow(2, 0);
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) seen.push_back(m.NextCell());
  EXPECT_EQ(seen, (std::vector<int>{30, 40, 10, 20, 30, 40}));
  std::array<uint8_t, 4> row{};
  EXPECT_EQ(m.CopyRow(row, 0, 1, 0), 4u);
  EXPECT_EQ(row, (std::array<uint8_t, 4>{20, 30, 40, 10}));
  EXPECT_EQ(m.CopyRow(row, 0, 0, 2), 0u);  // no such row
  // CopyRow moves the same cursor, so after the request for row 2 there is no row to read from.
  EXPECT_EQ(m.NextCell(), 0);
}

TEST_F(DitherTest, CopyCellsCopiesNoMoreThanTheMatrixOrTheBuffer) {
  GDitherMatrix m = FourByTwo();
  std::array<uint8_t, 64> buffer{};
  // The count is the product of both arguments, capped by the eight cells and by the buffer. 255 x
  // 255 is 65025, which would be 1 if it were cut to eight bits, yet 8 is wanted.
  struct Case {
    uint8_t a, b;
    size_t buffer;
    uint32_t want;
  } cases[] = {{2, 3, 64, 6}, {255, 255, 64, 8}, {4, 2, 5, 5}, {0, 9, 64, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(m.CopyCells(std::span<uint8_t>(buffer.data(), c.buffer), c.a, c.b), c.want) << int(c.a);
  EXPECT_EQ(buffer[7], 80);
  EXPECT_EQ(buffer[8], 0);
}

TEST_F(DitherTest, LookupByResolutionAndKeys) {
  const uint8_t cell[] = {1};
  MPersistentComposite config(330);
  auto add = [&](uint16_t x, uint16_t y, uint8_t k1, uint8_t k2, int16_t k3, int32_t extra) {
    auto* m = new GDitherMatrix(1, 1, cell, x, y, k1, k2, k3, 0);
    m->SetExtra(extra);
    config.AddChild(m);
  };
  add(300, 300, 0, 0, 0, 1);    // any key at 300 dpi
  add(600, 600, 5, 2, -1, 2);   // special mode
  add(600, 600, 5, 2, 7, 3);
  add(600, 300, 0, 0, 0, 4);
  // It takes index 4, so the last matrix sits at index 5: positions count all children, not only
  // matrices.
  config.AddChild(new GPaletteTable());  // not a matrix: skipped
  add(600, 600, 0, 0, 0, 5);
  // In normal mode a matrix with keys (0, 0, 0) serves as fallback, so 6, 2, 7 finds the last one,
  // and a requested key 3 of 0 accepts the stored -1. In special mode a requested key 1 of 0
  // matches the stored 5, and 55 or 123 as key 3 still finds the matrix stored with -1.
  struct Case {
    uint16_t x, y;
    int16_t k1, k2, k3;
    int32_t position;
    bool special;
    int32_t want_extra;  // 0: none
  } cases[] = {
      {300, 300, 9, 9, 9, -1, false, 1},
      {300, 300, 9, 9, 9, -1, true, 0},   // keys (0, 0, 0) never match in special mode
      {600, 600, 5, 2, 7, -1, false, 3},  // key 3 of -1 is no wildcard in normal mode
      {600, 600, 5, 2, 0, -1, false, 2},
      {600, 600, 5, 2, 123, -1, true, 2},
      {600, 600, 0, 2, 55, -1, true, 2},
      {600, 600, 6, 2, 55, -1, true, 0},
      {600, 600, 5, 2, 7, 2, false, 5},   // the search starts after the position
      {600, 600, 6, 2, 7, -1, false, 5},
      {600, 300, 1, 1, 1, -1, false, 4},
      {1200, 1200, 0, 0, 0, -1, false, 0},
  };
  for (const Case& c : cases) {
    // No child has this index, so a position that was never written cannot pass for child 0.
    int32_t at = -7;
    GDitherMatrix* m = FindDitherMatrix(c.x, c.y, c.k1, c.k2, c.k3, config, c.position, c.special, &at);
    EXPECT_EQ(m != nullptr ? m->GetExtra() : 0, c.want_extra) << c.x << " " << c.k1 << " " << c.k3 << " " << c.special;
    if (m != nullptr) {
      EXPECT_EQ(config.ChildAt(static_cast<uint32_t>(at)), m);
    }
  }
}

TEST_F(DitherTest, StoredBytesAndRoundTrip) {
  const uint8_t cells[] = {1, 2, 3, 4, 5, 6};
  GDitherMatrix m(3, 2, cells, 300, 600, 4, 5, -1, 8);
  m.SetExtra(0x01020304);
  // Serials differ from object to object and are part of the stored bytes, so a fixed one keeps
  // the expected text stable.
  m.SetSerial(1);
  EXPECT_EQ(Binary(&m), Hex("3a 0603 7b 01000000 08000000 01000000 03000000 0300 0200 010203040506"
                            " 2c01 04030201 5802 0400 0500 ffff 7d"));
  // The 40 bytes lie between 7b and 7d: 12 for the base part, 8 before the cells, 6 cells and 14
  // after them.
  EXPECT_EQ(m.StoreSize(), 12u + 6 + 22);
  for (int kind = 0; kind <= 3; ++kind) {
    GCountedPtr back = RoundTrip(&m, kind);
    ASSERT_TRUE(back.As<GDitherMatrix>() != nullptr);
    EXPECT_TRUE(back->Equals(&m)) << kind;
  }
}

TEST_F(DitherTest, OlderRecordsRestoreWhatTheyHold) {
  // Version 1: sizes, cells and x resolution only; y resolution follows x, keys stay.
  const std::vector<uint8_t> v1 = Hex("3a 0603 7b 01000000 00000000 01000000 01000000 0100 0100 07 2c01 7d");
  // The closing byte follows the x resolution at once, so the reader has to go by the stored
  // version and stop there.
  GCountedPtr back = RestoreFromBytes(v1, kBinaryKind);
  auto* m = back.As<GDitherMatrix>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetYResolution(), 300);
  EXPECT_EQ(m->GetXResolution(), 300);
  EXPECT_EQ(m->GetCell(0, 0), 7);
  EXPECT_EQ(m->GetKey3(), 0);
}

TEST_F(DitherTest, HostileSizesFailTheRead) {
  for (const char* hex : {"3a 0603 7b 01000000 00000000 01000000 03000000 0001 0100 7d",       // width 256
                          "3a 0603 7b 01000000 00000000 01000000 03000000 ffff 0100 7d",       // width -1
                          "3a 0603 7b 01000000 00000000 01000000 03000000 ff00 ff00 0102 7d"}) {  // cells missing
    // Declared inside the loop, so each record has to produce its own error text.
    std::string error;
    EXPECT_FALSE(RestoreFromBytes(Hex(hex), kBinaryKind, &error)) << hex;
    EXPECT_NE(error, "");
  }
}

TEST_F(DitherTest, CopiesTakeANewIdentity) {
  GDitherMatrix m = FourByTwo();
  EXPECT_TRUE(GDitherMatrix(m).Equals(&m));  // both object id 0
  m.SetId(5);
  GDitherMatrix copy(m);
  EXPECT_EQ(copy.GetId(), 0);
  EXPECT_FALSE(copy.Equals(&m));
  EXPECT_EQ(copy.GetCell(1, 3), 80);
  // The target starts with a single cell and id 3; assignment replaces size and cells, making (1,
  // 2) readable, but leaves the id alone.
  GDitherMatrix assigned(1, 1, std::span<const uint8_t>(), 1, 3);
  assigned = m;
  EXPECT_EQ(assigned.GetId(), 3);
  EXPECT_EQ(assigned.GetCell(1, 2), 70);
}

}  // namespace
