/*
 * Checks a table of per-character x and y advances, kept as two optional arrays under one count.
 * The tests store and restore it in several formats, feed in damaged streams, lay runs out along
 * an angle, write single advances and compare objects. An axis without an array reads as zeros by
 * index while its array getter gives null, so many checks look at both.
 */
#include "fonts/textesc.h"

#include <gtest/gtest.h>

#include <vector>

#include "fonttest.h"

namespace {

using fonttest::Bytes;
using fonttest::Hex;
using TextEscapementsTest = fonttest::FontClassesTest;

// The vector ends with this call, so the buffer needs its own elements; a borrowed one would point
// at freed memory.
GCodeBuffer<int16_t> Values(std::vector<int16_t> v) { return GCodeBuffer<int16_t>::Copy(v); }
std::vector<int16_t> Xs(const GTextEscapements& e) {
  std::vector<int16_t> out;
  for (uint32_t i = 0; i < e.GetCount(); ++i) out.push_back(e.GetXAdvance(i));
  return out;
}
std::vector<int16_t> Ys(const GTextEscapements& e) {
  std::vector<int16_t> out;
  for (uint32_t i = 0; i < e.GetCount(); ++i) out.push_back(e.GetYAdvance(i));
  return out;
}

TEST_F(TextEscapementsTest, RoundTripsEachAxisWithExactBytes) {
  GTextEscapements both(Values({10, -2}), Values({-5, 300}), 2);
  GTextEscapements xOnly(Values({7, 8, 9}), GCodeBuffer<int16_t>(), 3);
  GTextEscapements yOnly(GCodeBuffer<int16_t>(), Values({1}), 1);
  GTextEscapements none(GCodeBuffer<int16_t>(), GCodeBuffer<int16_t>(), 4);
  // After the id 5 and serial 7, the binary form has a field of 1 and a two-byte count, low byte
  // first. Each axis follows as a four-byte 1 with its advances, or a four-byte 0 when the array
  // is missing. In the first case FEFF is -2 and 2C01 is 300.
  const struct {
    GTextEscapements* e;
    const char* binary;
    const char* portable;
    uint32_t size;
  } cases[] = {
      {&both, "3A 2303 7B 01000000 05000000 07000000 01000000 0200 01000000 0A00 FEFF 01000000 FBFF 2C01 7D",
       ":803\n\\[1\n5\n7\n1\n2\n1\n10\n-2\n1\n-5\n300\n\\]", 12 + 14 + 4 + 4},
      {&xOnly, "3A 2303 7B 01000000 05000000 07000000 01000000 0300 01000000 0700 0800 0900 00000000 7D",
       ":803\n\\[1\n5\n7\n1\n3\n1\n7\n8\n9\n0\n\\]", 12 + 14 + 6},
      {&yOnly, "3A 2303 7B 01000000 05000000 07000000 01000000 0100 00000000 01000000 0100 7D",
       ":803\n\\[1\n5\n7\n1\n1\n0\n1\n1\n\\]", 12 + 14 + 2},
      {&none, "3A 2303 7B 01000000 05000000 07000000 01000000 0400 00000000 00000000 7D",
       ":803\n\\[1\n5\n7\n1\n4\n0\n0\n\\]", 12 + 14},
  };
  for (const auto& c : cases) {
    c.e->SetId(5);
    c.e->SetSerial(7);
    EXPECT_EQ(StoreToBytes(c.e, kBinaryKind), Hex(c.binary)) << c.binary;
    EXPECT_EQ(StoreToBytes(c.e, kPortableKind), Bytes(c.portable)) << c.binary;
    EXPECT_EQ(c.e->StoreSize(), c.size) << c.binary;
    for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
      GCountedPtr back = RoundTrip(c.e, kind);
      auto* restored = back.As<GTextEscapements>();
      ASSERT_NE(restored, nullptr);
      EXPECT_TRUE(restored->Equals(c.e)) << c.binary << " kind " << kind;
      // Reading by index cannot tell a missing array from one full of zeros, so the pointers are
      // compared as well.
      EXPECT_EQ(restored->GetXAdvances() == nullptr, c.e->GetXAdvances() == nullptr);
      EXPECT_EQ(restored->GetYAdvances() == nullptr, c.e->GetYAdvances() == nullptr);
      EXPECT_EQ(Xs(*restored), Xs(*c.e));
      EXPECT_EQ(Ys(*restored), Ys(*c.e));
    }
  }
}

TEST_F(TextEscapementsTest, RestoringDamagedOrForeignInputFails) {
  const auto good = Hex("3A 2303 7B 01000000 05000000 07000000 01000000 0200 01000000 0A00 FEFF 01000000 FBFF 2C01 7D");
  for (size_t cut = 0; cut < good.size(); ++cut) {
    ExpectRestoreFails(std::span<const uint8_t>(good.data(), cut), kBinaryKind, "cut at " + std::to_string(cut));
  }
  // The count FFFF is followed by only two x advances, so the restore has to fail instead of
  // reading on past them.
  ExpectRestoreFails(Hex("3A 2303 7B 01000000 05000000 07000000 01000000 FFFF 01000000 0A00 FEFF 00000000 7D"),
                     kBinaryKind, "hostile count");
  ExpectRestoreFails(Bytes(":803\n\\[1\n5\n7\n1\n40000\n1\n10\n0\n\\]"), kPortableKind, "portable count");

  std::string error;
  // Here the field after the serial is 2 instead of 1 and the object closes at once. That is a
  // success: no count or axis is expected, and the object stays empty.
  GCountedPtr back = RestoreFromBytes(Hex("3A 2303 7B 01000000 05000000 07000000 02000000 7D"), kBinaryKind, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back.As<GTextEscapements>()->GetCount(), 0);
  EXPECT_EQ(back.As<GTextEscapements>()->GetXAdvances(), nullptr);
}

TEST_F(TextEscapementsTest, ConvertWritesTheRunAlongTheAngle) {
  const struct {
    float degrees;
    std::vector<int16_t> advances;
    // A multiple of 90 degrees leaves one axis without movement, and that axis gets no array.
    bool hasX;
    bool hasY;
    std::vector<int16_t> x;
    std::vector<int16_t> y;
  } cases[] = {
      {0, {10, 20}, true, false, {10, 20}, {0, 0}},
      {90, {10, 20}, false, true, {0, 0}, {-10, -20}},
      {180, {10, 20}, true, false, {-10, -20}, {0, 0}},
      {270, {10, 20}, false, true, {0, 0}, {10, 20}},
      {-270, {10, 20}, false, true, {0, 0}, {-10, -20}},  // normalised to 90
      // Positions 70.7 and 141.4 rounded, then differences.
      {45, {100, 100}, true, true, {71, 70}, {-71, -70}},
      // Rounding the running position keeps the error from adding up: 10 x 0.5 = 5.
      {60, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, true, true, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, {-1, -1, -1, 0, -1, -1, -1, -1, -1, -1}},
      // A run that goes backwards along the baseline: positions -70.7 and -141.4, each plus 0.5, truncated.
      {45, {-100, -100}, true, true, {-70, -70}, {70, 70}},
  };
  // The y positions are rounded before their sign is turned. At 45 degrees 70.7 becomes 71 and
  // then -71, while the backward run truncates -70.2 to -70 and ends at 70. At 60 degrees the
  // third and fourth positions, 2.6 and 3.46, both round to 3, hence the single 0 in y.
  for (const auto& c : cases) {
    auto e = GTextEscapements::Convert(GAngle(c.degrees), Values(c.advances));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetCount(), c.advances.size()) << c.degrees;
    EXPECT_EQ(e->GetXAdvances() != nullptr, c.hasX) << c.degrees;
    EXPECT_EQ(e->GetYAdvances() != nullptr, c.hasY) << c.degrees;
    EXPECT_EQ(Xs(*e), c.x) << c.degrees;
    EXPECT_EQ(Ys(*e), c.y) << c.degrees;
  }
}

TEST_F(TextEscapementsTest, ConvertTakesOverTheGivenBufferAndCopiesBorrowedOnesBeforeNegating) {
  std::vector<int16_t> caller = {10, 20};
  // At angle 0 the advances need no change, so the object goes on using the caller's memory, which
  // must outlive it.
  auto straight = GTextEscapements::Convert(GAngle(0), GCodeBuffer<int16_t>::Borrowed(caller.data(), 2));
  EXPECT_EQ(straight->GetXAdvances(), caller.data());
  // At 90 degrees the values are negated, which has to happen in a private copy or the caller
  // would find -10 and -20.
  auto turned = GTextEscapements::Convert(GAngle(90), GCodeBuffer<int16_t>::Borrowed(caller.data(), 2));
  EXPECT_NE(turned->GetYAdvances(), caller.data());
  EXPECT_EQ(caller, (std::vector<int16_t>{10, 20}));
}

TEST_F(TextEscapementsTest, SetAdvanceMakesAMissingArrayOnlyForNonZeroValues) {
  GTextEscapements e(GCodeBuffer<int16_t>(), GCodeBuffer<int16_t>(), 4);
  // A missing array already reads as 0, so storing 0 needs no allocation.
  e.SetXAdvance(3, 0);
  EXPECT_EQ(e.GetXAdvances(), nullptr);
  e.SetXAdvance(2, 9);
  ASSERT_NE(e.GetXAdvances(), nullptr);
  EXPECT_EQ(Xs(e), (std::vector<int16_t>{0, 0, 9, 0}));
  e.SetXAdvance(4, 5);  // beyond the count: made, but nothing stored
  e.SetYAdvance(4, 5);
  EXPECT_EQ(Ys(e), (std::vector<int16_t>{0, 0, 0, 0}));

  std::vector<int16_t> caller = {1, 2};
  GTextEscapements borrowed(GCodeBuffer<int16_t>::Borrowed(caller.data(), 2), GCodeBuffer<int16_t>(), 2);
  // The first write to a borrowed array swaps in an owned copy, which keeps the untouched 2.
  borrowed.SetXAdvance(0, 7);
  EXPECT_EQ(caller, (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(Xs(borrowed), (std::vector<int16_t>{7, 2}));
}

TEST_F(TextEscapementsTest, EqualityComparesAxesByValueOrIdentity) {
  const GTextEscapements base(Values({1, 2}), GCodeBuffer<int16_t>(), 2);
  const GTextEscapements same(Values({1, 2}), GCodeBuffer<int16_t>(), 2);
  EXPECT_TRUE(base.Equals(&same));
  const GTextEscapements copy(base);
  EXPECT_TRUE(copy.Equals(&base));
  // A y array of zeros yields the same advances as no array, yet the objects differ, because the
  // presence of an array counts.
  const GTextEscapements differs[] = {
      GTextEscapements(Values({1, 3}), GCodeBuffer<int16_t>(), 2),
      GTextEscapements(Values({1, 2}), Values({0, 0}), 2),  // y present on one side only
      GTextEscapements(GCodeBuffer<int16_t>(), GCodeBuffer<int16_t>(), 2),
      GTextEscapements(Values({1, 2}), GCodeBuffer<int16_t>(), 3),
  };
  for (const auto& d : differs) EXPECT_FALSE(base.Equals(&d));
}

}  // namespace
