/*
 * Pins how value attributes normalise, step, compare, accept a visitor and come back from stored
 * bytes. A range follows different rules on each path: the constructor corrects its arguments,
 * SetMin and SetMax leave the value alone, SetValue and stepping clamp it, and a restore corrects
 * nothing. The restore tests use handwritten streams, because the constructor would not produce
 * such a range.
 */
#include "core/valattr.h"

#include <gtest/gtest.h>

#include "attrtest.h"

namespace {

using ValueAttributeTest = SettingsTest;

TEST(RangeAttribute, ConstructorNormalisesBoundsValueAndStep) {
  const struct {
    int16_t min, max, step, value;
    int16_t emin, emax, estep, evalue;
  } cases[] = {
      {10, 5, 0, 3, 10, 10, 1, 10},       // maximum below minimum, value below, step 0
      {0, 100, 10, 95, 0, 100, 10, 95},   // as given
      {0, 100, 10, 200, 0, 100, 10, 100},  // value above
      {-50, -10, -3, -60, -50, -10, -3, -50},
      {-32768, 32767, 0, 0, -32768, 32767, 1, 0},
  };
  for (const auto& c : cases) {
    // Only a step of 0 is replaced, by 1. A negative step is kept: -3 stays -3, while the value
    // -60 rises to the minimum -50.
    GRangeAttribute r(c.min, c.max, c.step, c.value, 1);
    EXPECT_EQ(r.GetMin(), c.emin);
    EXPECT_EQ(r.GetMax(), c.emax);
    EXPECT_EQ(r.GetStep(), c.estep);
    EXPECT_EQ(r.GetValue(), c.evalue) << c.min << " " << c.max << " " << c.value;
  }
}

TEST(RangeAttribute, SteppingClampsAndSaturatesAtTheBoundItWasHeadingFor) {
  enum Op { kInc, kDec };
  const struct {
    int16_t min, max, step, value;
    Op op;
    int16_t expected;
  } cases[] = {
      {0, 100, 10, 95, kInc, 100},
      {0, 100, 10, 100, kInc, 100},
      {0, 100, 10, 5, kDec, 0},
      {0, 100, 10, 50, kDec, 40},
      // Past the 16-bit limits: the bound in the direction of the move, never a wrap to the other end.
      {0, 32767, 10, 32760, kInc, 32767},
      {-32768, 0, 10, -32760, kDec, -32768},
      {-32768, 32767, 32767, 32767, kInc, 32767},
      {-32768, 32767, 32767, -32768, kDec, -32768},
      // A negative step moves the other way and still saturates.
      {-32768, 32767, -32768, -5, kInc, -32768},
      {-32768, 32767, -32768, 5, kDec, 32767},
  };
  for (const auto& c : cases) {
    GRangeAttribute r(c.min, c.max, c.step, c.value, 1);
    // The sum must not be cut to 16 bits before clamping: 32760 + 10 is 32770, which would wrap to
    // -32766 and then clamp to 0 instead of 32767. With the step -32768, incrementing -5 heads
    // down to -32773 and ends at -32768.
    c.op == kInc ? r.Increment() : r.Decrement();
    EXPECT_EQ(r.GetValue(), c.expected) << c.value << (c.op == kInc ? " + " : " - ") << c.step;
  }
}

TEST(RangeAttribute, SettersKeepBoundsOrderedWithoutReclamping) {
  GRangeAttribute r(0, 40, 1, 20, 1);
  // A minimum above the maximum stops at the maximum, so 50 becomes 40. The value 20 now lies
  // below the range.
  r.SetMin(50);
  EXPECT_EQ(r.GetMin(), 40);
  EXPECT_EQ(r.GetValue(), 20);
  EXPECT_FALSE(r.Contains(20));
  EXPECT_TRUE(r.Contains(40));
  // In the same way -5 is raised to the minimum, which leaves 40 as the only number in the range.
  r.SetMax(-5);
  EXPECT_EQ(r.GetMax(), 40);
  r.SetMax(60);
  // SetValue does clamp: between 40 and 60, 100 gives 60 and -100 gives 40.
  r.SetValue(100);
  EXPECT_EQ(r.GetValue(), 60);
  r.SetValue(-100);
  EXPECT_EQ(r.GetValue(), 40);
  // A step of 0 set later leaves the value where it is.
  r.SetStep(0);
  r.Increment();
  EXPECT_EQ(r.GetValue(), 40);
  r.Decrement();
  EXPECT_EQ(r.GetValue(), 40);
}

TEST(ValueAttributes, EqualityComparesClassIdAndValue) {
  // The value comes first and the id second, so b differs from a by its id and d by its value.
  GValueAttribute a(1, 10), b(1, 11), c(1, 10), d(2, 10);
  EXPECT_FALSE(a.Equals(&b));
  EXPECT_TRUE(a.Equals(&c));
  EXPECT_FALSE(a.Equals(&d));
  GValue32Attribute w(1, 10);
  // The same value and id in another class are not equal.
  EXPECT_FALSE(a.Equals(&w));
  GStringAttribute s1("abc", 5), s2("ABC", 5), s3(std::string("abc"), 5);
  EXPECT_FALSE(s1.Equals(&s2));
  EXPECT_TRUE(s1.Equals(&s3));
  GRangeAttribute r1(0, 10, 1, 5, 3), r2(0, 10, 2, 5, 3), r3(0, 10, 1, 5, 3);
  // These two differ only in their step, which therefore counts in the comparison.
  EXPECT_FALSE(r1.Equals(&r2));
  EXPECT_TRUE(r1.Equals(&r3));
}

TEST(ValueAttributes, BooleanAndTextSetters) {
  GValueAttribute v;
  const struct {
    int in;
    int16_t out;
  } bools[] = {{-5, 1}, {0, 0}, {70000, 1}, {1, 1}};
  for (const auto& b : bools) {
    // A nonzero input is stored as 1 and not as itself; 70000 would not even fit the 16-bit value.
    v.SetBool(b.in);
    EXPECT_EQ(v.GetValue(), b.out);
    EXPECT_EQ(v.IsTrue(), b.out != 0);
    EXPECT_EQ(v.IsFalse(), b.out == 0);
  }
  GStringAttribute s("x", 1);
  s.SetText(nullptr);
  EXPECT_EQ(s.GetString(), "");
  EXPECT_EQ(GStringAttribute(static_cast<const char*>(nullptr), 1).GetString(), "");
}

TEST(ValueAttributes, AcceptCallsTheOwnHookOnly) {
  RecordingVisitor visitor;
  visitor.results = {{1, 3}, {2, 4}, {3, 5}, {4, 6}};
  GValueAttribute v(0, 1);
  GStringAttribute s("", 2);
  GRangeAttribute r(0, 1, 1, 0, 3);
  GValue32Attribute w(0, 4);
  EXPECT_EQ(v.Accept(visitor), 3);
  EXPECT_EQ(s.Accept(visitor), 4);
  EXPECT_EQ(r.Accept(visitor), 5);
  // The 32-bit attribute calls no hook and answers 0, although a result of 6 is prepared for its
  // id 4. Hence three recorded calls for four attributes.
  EXPECT_EQ(w.Accept(visitor), 0);
  ASSERT_EQ(visitor.calls.size(), 3u);
  EXPECT_STREQ(visitor.calls[0].first, "value");
  EXPECT_STREQ(visitor.calls[1].first, "string");
  EXPECT_STREQ(visitor.calls[2].first, "range");
  EXPECT_EQ(v.GetChanged(), 1);  // the flag is the hook's to clear
}

TEST_F(ValueAttributeTest, RestoredRangeTakesTheStoredNumbersAsTheyAre) {
  // minimum 10, maximum 5, step 0, value 99: no clamping, no step correction.
  auto stored = Hex("3A FA02 7B 01000000 07000000 03000000 01000000 00000000 01000000 0A00 0500 0000 6300 7D");
  std::string error;
  // The last four numbers before the closing 7D are minimum, maximum, step and value, low byte
  // first: 0A00 is 10 and 6300 is 99.
  GCountedPtr p = RestoreFromBytes(stored, kBinaryKind, &error);
  ASSERT_TRUE(p) << error;
  auto* r = p.As<GRangeAttribute>();
  EXPECT_EQ(r->GetMin(), 10);
  EXPECT_EQ(r->GetMax(), 5);
  EXPECT_EQ(r->GetStep(), 0);
  EXPECT_EQ(r->GetValue(), 99);
  EXPECT_EQ(r->GetChanged(), 0);
  // Stepping such a range still ends inside [min, max] order: minimum first, then maximum.
  r->Increment();
  // 99 + 0 passes the minimum 10 and is then cut to the maximum 5. Clamping in the other order
  // would give 10.
  EXPECT_EQ(r->GetValue(), 5);
}

TEST_F(ValueAttributeTest, AnotherClassVersionKeepsTheFields) {
  // The last number before the closing 7D is the class version, here 2 instead of 1, and no value
  // follows it. The restore still yields an object, with its value at the default 0.
  auto stored = Hex("3A FB02 7B 01000000 07000000 03000000 01000000 01000000 02000000 7D");
  GCountedPtr p = RestoreFromBytes(stored, kBinaryKind);
  ASSERT_TRUE(p);
  EXPECT_EQ(p.As<GValueAttribute>()->GetValue(), 0);
}

}  // namespace
