/*
 * Tests the palette table: its default entries, the grey test, index bounds, equality, assignment
 * and storing. A table holds copies of the colours it is given, in order. Its id counts in
 * equality, yet neither copying nor assigning carries it over.
 */
#include <gtest/gtest.h>

#include "graphics/palette.h"
#include "gfxtest.h"

namespace {

using PaletteTest = GraphicsTest;

GRGBColor Rgb(const GColor* c) { return c->AsRGBColor(); }

TEST_F(PaletteTest, DefaultTableIsWhiteThenBlackAndGrey) {
  GPaletteTable table;
  ASSERT_EQ(table.GetCount(), 2u);
  const GRGBColor white(255, 255, 255, 255), black(0, 0, 0, 255);
  EXPECT_TRUE(Rgb(table.At(0)).Equals(&white));
  EXPECT_TRUE(Rgb(table.At(1)).Equals(&black));
  EXPECT_EQ(table.IsGray(), 1);
}

TEST_F(PaletteTest, GreyTest) {
  // An entry is grey when red, green and blue are equal, so 7, 7, 8 already fails. One such entry
  // makes the whole table not grey, while an empty table counts as grey.
  const GRGBColor red(255, 0, 0, 255), grey(7, 7, 7, 0), bluish(7, 7, 8, 0);
  struct Case {
    std::vector<const GColor*> colors;
    int gray;
  } cases[] = {{{&red}, 0}, {{}, 1}, {{&grey, &grey}, 1}, {{&grey, &bluish}, 0}};
  for (const Case& c : cases) EXPECT_EQ(GPaletteTable(c.colors).IsGray(), c.gray) << c.colors.size();
}

TEST_F(PaletteTest, AnIndexOutOfRangeIsAFailedCall) {
  GPaletteTable table;
  // With two entries, 2 is the first index past the end; the answer is null and the table stays as
  // it was.
  EXPECT_EQ(table.At(2), nullptr);
  EXPECT_EQ(table.At(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(table.GetCount(), 2u);
}

TEST_F(PaletteTest, EqualityNeedsTheSameIdentityAndEntries) {
  const GRGBColor a(1, 2, 3, 4), b(5, 6, 7, 8);
  const GColor* list[] = {&a, &b};
  GPaletteTable t1(list), t2(list);
  EXPECT_TRUE(t1.Equals(&t2));  // both made with object id 0
  GPaletteTable copy(t1);
  EXPECT_TRUE(copy.Equals(&t1));
  EXPECT_NE(copy.At(0), t1.At(0));  // entries are copies
  t2.SetId(9);
  EXPECT_FALSE(t1.Equals(&t2));
  // A copy starts with id 0 instead of 9, so it differs from its source. The copy of t1 above was
  // equal because t1 has id 0 itself.
  GPaletteTable copy_of_9(t2);
  EXPECT_EQ(copy_of_9.GetId(), 0);
  EXPECT_FALSE(copy_of_9.Equals(&t2));
  // The same colours in another order make a different table.
  const GColor* reversed[] = {&b, &a};
  GPaletteTable other_order(reversed);
  EXPECT_FALSE(t1.Equals(&other_order));
}

TEST_F(PaletteTest, AssignmentReplacesEntriesAndKeepsIdentity) {
  const GRGBColor a(1, 2, 3, 4);
  const GColor* list[] = {&a};
  GPaletteTable source(list);
  GPaletteTable target;
  target.SetId(4);
  // Both default entries go and the single source entry comes in, while the id stays 4.
  target = source;
  EXPECT_EQ(target.GetId(), 4);
  ASSERT_EQ(target.GetCount(), 1u);
  EXPECT_TRUE(target.At(0)->Equals(&a));
  const GPaletteTable& self = target;
  // Assigning a table to itself must not lose its entries, as clearing them before copying would.
  target = self;
  EXPECT_EQ(target.GetCount(), 1u);
}

TEST_F(PaletteTest, StoredTableRoundTripsAndReplacesEntries) {
  const GRGBColor a(1, 2, 3, 4), b(5, 6, 7, 8), c(9, 10, 11, 12);
  const GColor* list[] = {&a, &b, &c};
  GPaletteTable table(list);
  for (int kind = 0; kind <= 3; ++kind) {
    GCountedPtr back = RoundTrip(&table, kind);
    auto* t = back.As<GPaletteTable>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetCount(), 3u);  // the default entries were replaced
    EXPECT_TRUE(t->Equals(&table)) << kind;
  }
}

TEST_F(PaletteTest, AHostileEntryCountFailsTheRead) {
  GPaletteTable table;
  std::vector<uint8_t> bytes = Binary(&table);
  // ':' id '{' object part (12) version (4) then the count.
  bytes[20] = 0xFF;
  bytes[21] = 0xFF;
  bytes[22] = 0xFF;
  bytes[23] = 0x7F;
  std::string error;
  // Low byte first, the four bytes make the count 0x7FFFFFFF, far beyond the entries that follow.
  EXPECT_FALSE(RestoreFromBytes(bytes, kBinaryKind, &error));
  EXPECT_NE(error, "");
}

}  // namespace
