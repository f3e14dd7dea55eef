#include "core/custsize.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct ConvCase {
  int32_t from, to;
  uint32_t w, h;
  uint32_t ew, eh;
};

TEST(ConvertMediaSize, FixedRulesRoundHalfUp) {
  const ConvCase cases[] = {
      // Letter in hundredths of an inch to millimetres: 215.9 rounds up, 279.4 down.
      {0, 1, 850, 1100, 216, 279},
      {1, 0, 210, 297, 827, 1169},
      {0, 2, 850, 1100, 85000, 110000},
      {0, 3, 850, 1100, 215900, 279400},
      {1, 2, 210, 297, 82677, 116929},
      {1, 3, 210, 297, 210000, 297000},
      // Last two digits 77 round up, 49 round down, 50 (exactly half of 100) up.
      {2, 0, 85077, 85049, 851, 850},
      {2, 0, 85050, 0, 851, 0},
      {2, 1, 82677, 116929, 210, 297},
      {2, 3, 85000, 110000, 215900, 279400},
      {3, 0, 215900, 279400, 850, 1100},
      {3, 1, 215500, 215499, 216, 215},
      // 1 um: 50/127 stays 0; 2 um: 100/127 rounds up to 1; 63.5 boundary of the odd divisor.
      {3, 2, 1, 2, 0, 1},
      {3, 2, 127, 0, 50, 0},
      // Same or unknown units leave the values alone.
      {2, 2, 7, 9, 7, 9},
      {4, 1, 7, 9, 7, 9},
      {0, -1, 7, 9, 7, 9},
  };
  for (const auto& c : cases) {
    uint32_t w = c.w, h = c.h;
    EXPECT_TRUE(ConvertMediaSize(c.from, c.to, w, h)) << c.from << "->" << c.to;
    EXPECT_EQ(w, c.ew) << c.from << "->" << c.to << " width " << c.w;
    EXPECT_EQ(h, c.eh) << c.from << "->" << c.to << " height " << c.h;
  }
}

TEST(ConvertMediaSize, LargeValuesUseWideArithmeticAndRejectOverflow) {
  // 100000 mm: the 32-bit product 5e9 would wrap; the result itself fits.
  uint32_t w = 100000, h = 1;
  EXPECT_TRUE(ConvertMediaSize(1, 0, w, h));
  EXPECT_EQ(w, 393701u);
  EXPECT_EQ(h, 4u);
  // Results past 32 bits are refused and both values stay.
  const struct {
    int32_t from, to;
    uint32_t w, h;
  } over[] = {{0, 2, 42949673, 1}, {1, 3, 1, 4294968}, {1, 2, 4294967295u, 1}, {0, 3, 1, 0x7FFFFFFF}};
  for (const auto& c : over) {
    uint32_t ow = c.w, oh = c.h;
    EXPECT_FALSE(ConvertMediaSize(c.from, c.to, ow, oh)) << c.from << "->" << c.to;
    EXPECT_EQ(ow, c.w);
    EXPECT_EQ(oh, c.h);
  }
  // The largest value that still fits is converted.
  w = 42949672;
  h = 0;
  EXPECT_TRUE(ConvertMediaSize(0, 2, w, h));
  EXPECT_EQ(w, 4294967200u);
}

}  // namespace

#include "attrtest.h"

namespace {

using CustomMediaSizeTest = SettingsTest;

TEST(CustomMediaSize, SizeInDotsAndFromDots) {
  GCustomMediaSize letter(1, "Letter", kUnitTenThousandthInch, 85000, 110000, 0);
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(letter.GetSizeInDots(600, 600, w, h));
  EXPECT_EQ(w, 5100u);
  EXPECT_EQ(h, 6600u);
  // 5100 x 6600 dots at 600 dpi: 850 x 1100 hundredths, then 216 x 279 mm.
  GCustomMediaSize from_dots(1, "Letter", 600, 600, kUnitMillimetre, 5100, 6600, 4);
  EXPECT_EQ(from_dots.GetUnit(), kUnitMillimetre);
  from_dots.GetSize(w, h);
  EXPECT_EQ(w, 216u);
  EXPECT_EQ(h, 279u);
  EXPECT_EQ(from_dots.GetId(), 4);
  // Truncation: 5105 dots at 600 dpi is 850 hundredths.
  GCustomMediaSize truncated(1, "", 600, 300, kUnitHundredthInch, 5105, 3305, 0);
  truncated.GetSize(w, h);
  EXPECT_EQ(w, 850u);
  EXPECT_EQ(h, 1101u);
  // A zero resolution gives an empty size instead of a division by zero.
  GCustomMediaSize zero(1, "", 0, 600, kUnitMillimetre, 5100, 6600, 0);
  zero.GetSize(w, h);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  // Hundredths past 32 bits, or a converted size past 32 bits, give 0 by 0 too.
  GCustomMediaSize huge(1, "", 1, 1, kUnitHundredthInch, 100000000, 1, 0);
  huge.GetSize(w, h);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  GCustomMediaSize huge_um(1, "", 1, 1, kUnitMicrometre, 40000000, 1, 0);
  huge_um.GetSize(w, h);
  EXPECT_EQ(huge_um.GetUnit(), kUnitMicrometre);
  EXPECT_EQ(w, 0u);
}

TEST(CustomMediaSize, ConvertToUnitInAllUnitsAndOverflowLeavesTheSize) {
  const struct {
    int32_t unit;
    uint32_t w, h;
  } a4[] = {{kUnitHundredthInch, 827, 1169}, {kUnitTenThousandthInch, 82677, 116929}, {kUnitMicrometre, 210000, 297000}};
  for (const auto& c : a4) {
    GCustomMediaSize s(9, "A4", kUnitMillimetre, 210, 297, 0);
    ASSERT_TRUE(s.ConvertToUnit(c.unit));
    uint32_t w, h;
    s.GetSize(w, h);
    EXPECT_EQ(s.GetUnit(), c.unit);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
  GCustomMediaSize big(9, "big", kUnitMillimetre, 4294968, 10, 0);
  EXPECT_FALSE(big.ConvertToUnit(kUnitMicrometre));
  uint32_t w, h;
  big.GetSize(w, h);
  EXPECT_EQ(big.GetUnit(), kUnitMillimetre);
  EXPECT_EQ(w, 4294968u);
  GCustomMediaSize huge(9, "huge", kUnitMillimetre, 100000000, 10, 0);
  EXPECT_FALSE(huge.GetSizeInDots(600, 600, w, h));
  // Dots past 32 bits are refused too; within, wide arithmetic gives the exact count.
  GCustomMediaSize wide(9, "wide", kUnitTenThousandthInch, 4000000000u, 1, 0);
  EXPECT_FALSE(wide.GetSizeInDots(20000, 600, w, h));
  ASSERT_TRUE(wide.GetSizeInDots(600, 600, w, h));
  EXPECT_EQ(w, 240000000u);
}

TEST(CustomMediaSize, EqualityComparesInMicrometresAcrossUnits) {
  GCustomMediaSize mm(9, "A4", kUnitMillimetre, 210, 297, 3);
  const struct {
    int16_t code;
    const char* name;
    int32_t unit;
    uint32_t w, h;
    int32_t id;
    bool equal;
  } cases[] = {
      {9, "A4", kUnitMicrometre, 210000, 297000, 3, true},
      {9, "a4", kUnitMicrometre, 210000, 297000, 3, false},
      {8, "A4", kUnitMillimetre, 210, 297, 3, false},
      {9, "A4", kUnitMillimetre, 210, 297, 4, false},
      {9, "A4", kUnitMicrometre, 210001, 297000, 3, false},
      {9, "A4", kUnitMillimetre, 210, 298, 3, false},
      // An overflowing conversion is not equal.
      {9, "A4", kUnitMillimetre, 4294968, 297, 3, false},
  };
  for (const auto& c : cases) {
    GCustomMediaSize other(c.code, c.name, c.unit, c.w, c.h, c.id);
    EXPECT_EQ(mm.Equals(&other), c.equal) << c.name << " " << c.unit << " " << c.w;
  }
  GCustomMediaSize big(9, "A4", kUnitMillimetre, 4294968, 297, 3);
  GCustomMediaSize big_um(9, "A4", kUnitMicrometre, 4294967295u, 297000, 3);
  EXPECT_FALSE(big.Equals(&big_um));
  EXPECT_EQ(mm.Accept(*std::make_unique<RecordingVisitor>()), 0);
}

TEST_F(CustomMediaSizeTest, LayoutAndRoundTrip) {
  GCustomMediaSize s(9, "A", kUnitMillimetre, 210, 297, 7);
  s.SetSerial(3);
  EXPECT_EQ(StoreToBytes(&s, kBinaryKind),
            Hex("3A 0703 7B 01000000 07000000 03000000 01000000 01000000 01000000 0900 01000000 01000000 41"
                " 01000000 D2000000 29010000 7D"));
  EXPECT_EQ(s.StoreSize(), 12u + 8u + 22u + 1u);
}

TEST(MarginPool, AddAndGetAt) {
  GMarginPool pool(959);
  EXPECT_EQ(pool.GetAt(0), nullptr);
  EXPECT_EQ(pool.Add(nullptr), -1);
  GMarginRecord r{};
  r.rotation[1].top = 4233;
  EXPECT_EQ(pool.Add(&r), 0);
  r.rotation[1].top = 1;
  EXPECT_EQ(pool.Add(&r), 1);
  ASSERT_NE(pool.GetAt(1), nullptr);
  EXPECT_EQ(pool.GetAt(0)->rotation[1].top, 4233u);
  EXPECT_EQ(pool.GetAt(2), nullptr);
  GMarginPool copy(pool);
  EXPECT_EQ(copy.GetRecordCount(), 2u);
  EXPECT_NE(copy.GetAt(0), pool.GetAt(0));
  EXPECT_EQ(copy.GetId(), 959);
}

TEST_F(CustomMediaSizeTest, MarginPoolLayoutAndBoundedRestore) {
  GMarginPool pool(959);
  pool.SetSerial(1);
  GMarginRecord r{};
  uint32_t n = 1;
  for (auto& set : r.rotation) {
    set.left = n++;
    set.top = n++;
    set.right = n++;
    set.bottom = n++;
  }
  pool.Add(&r);
  std::string values;
  for (int i = 1; i <= 16; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02X000000", i);
    values += buf;
  }
  const std::string head = "3A F603 7B 01000000 BF030000 01000000 01000000";
  EXPECT_EQ(StoreToBytes(&pool, kBinaryKind), Hex(head + " 01000000" + values + " 7D"));
  EXPECT_EQ(pool.StoreSize(), 12u + 8u + 64u);
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip(&pool, kind);
    ASSERT_TRUE(back);
    auto* p = back.As<GMarginPool>();
    ASSERT_EQ(p->GetRecordCount(), 1u);
    EXPECT_EQ(p->GetAt(0)->rotation[3].bottom, 16u);
  }
  // A count far beyond the input restores nothing and allocates nothing for it.
  std::string error;
  GCountedPtr huge = RestoreFromBytes(Hex(head + " FFFFFF0F" + values + " 7D"), kBinaryKind, &error);
  EXPECT_FALSE(huge && huge.As<GMarginPool>()->GetRecordCount() != 0);
  // A truncated record leaves the pool empty.
  GMarginPool target(1);
  target.Add(&r);
  auto bytes = Hex("01000000 BF030000 01000000 01000000 02000000" + values);
  GMemorySource src(bytes);
  auto in = MakeValueInStream(kBinaryKind, src);
  target.Restore(*in);
  EXPECT_EQ(target.GetRecordCount(), 0u);
}

}  // namespace
