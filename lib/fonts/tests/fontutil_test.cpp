// The small shared classes of fonts and text: angles, sparse bit sets and the text-spacing stepper.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "fonts/angle.h"
#include "fonts/bitset.h"
#include "fonts/spacing.h"

namespace {

TEST(AngleTest, NormalisesIntoOneTurn) {
  const struct {
    float in;
    float out;
  } cases[] = {{0, 0}, {359.5f, 359.5f}, {360, 0}, {725, 5}, {-30, 330}, {-725, 355}, {-360, 0},
               {3.6e6f + 90, 90}, {-3.6e6f - 90, 270}, {-1e-30f, 0}};
  for (const auto& c : cases) {
    GAngle a(c.in);
    EXPECT_FLOAT_EQ(a.GetDegrees(), c.out) << c.in;
    EXPECT_GE(a.GetDegrees(), 0.0f);
    EXPECT_LT(a.GetDegrees(), 360.0f);
    a.Assign(c.in);
    EXPECT_FLOAT_EQ(a.GetDegrees(), c.out) << c.in;
  }
  // Values far beyond one turn are reduced without stepping turn by turn.
  for (float huge : {1e30f, -1e30f, 3e38f}) {
    EXPECT_GE(GAngle(huge).GetDegrees(), 0.0f) << huge;
    EXPECT_LT(GAngle(huge).GetDegrees(), 360.0f) << huge;
  }
  EXPECT_NEAR(GAngle(30).Sin(), 0.5, 1e-7);
  EXPECT_NEAR(GAngle(60).Cos(), 0.5, 1e-7);
  EXPECT_NEAR(GAngle(-90).Sin(), -1.0, 1e-7);
}

int Collect(uint32_t n, void* user) {
  static_cast<std::vector<uint32_t>*>(user)->push_back(n);
  return static_cast<int>(n) + 1;
}

TEST(SparseBitSetTest, KeepsSortedBlocksAndVisitsMembersInOrder) {
  GSparseBitSet set;
  std::vector<uint32_t> seen;
  EXPECT_EQ(set.ForEach(&Collect, &seen), 0);
  for (uint32_t n : {300u, 5u, 130u, 127u, 0xFFFFFFFFu}) set.Set(n);
  std::vector<uint32_t> bases;
  set.ForEachBlockBase([&](uint32_t b) { bases.push_back(b); });
  EXPECT_EQ(bases, (std::vector<uint32_t>{0, 128, 256, 0xFFFFFF80u}));
  EXPECT_EQ(set.ForEach(&Collect, &seen), 0);  // the last call's result: 0xFFFFFFFF + 1 as int
  EXPECT_EQ(seen, (std::vector<uint32_t>{5, 127, 130, 300, 0xFFFFFFFFu}));

  const struct {
    uint32_t n;
    int member;
  } tests[] = {{5, 1}, {6, 0}, {127, 1}, {128, 0}, {130, 1}, {300, 1}, {384, 0}, {0xFFFFFFFFu, 1}, {1000000, 0}};
  for (const auto& t : tests) EXPECT_EQ(set.Test(t.n), t.member) << t.n;

  set.Reset(130);
  set.Reset(131);     // not a member
  set.Reset(100000);  // no block
  EXPECT_EQ(set.Test(130), 0);
  seen.clear();
  EXPECT_EQ(set.ForEach(&Collect, &seen), 0);
  EXPECT_EQ(seen, (std::vector<uint32_t>{5, 127, 300, 0xFFFFFFFFu}));

  set.Clear();
  EXPECT_EQ(set.Test(5), 0);
  seen.clear();
  EXPECT_EQ(set.ForEach(&Collect, &seen), 0);
  EXPECT_TRUE(seen.empty());
}

TEST(SparseBitSetTest, MembersSetInAnyOrderAreTheSetsMembersInOrder) {
  // Rising runs, jumps back before the first block, into the middle and onto a block already there,
  // and a set used again after Clear: the list stays sorted and holds every number once.
  GSparseBitSet set;
  std::set<uint32_t> expected;
  uint32_t state = 12345;
  const auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) {
      const uint32_t r = next();
      const uint32_t n = (r >> 28) < 8 ? static_cast<uint32_t>(i) * 37u + round : (r >> 8) % 200000u;
      set.Set(n);
      expected.insert(n);
    }
    std::vector<uint32_t> seen;
    set.ForEach(&Collect, &seen);
    EXPECT_EQ(seen, std::vector<uint32_t>(expected.begin(), expected.end()));
    std::vector<uint32_t> bases;
    set.ForEachBlockBase([&](uint32_t b) { bases.push_back(b); });
    EXPECT_TRUE(std::adjacent_find(bases.begin(), bases.end(), std::greater_equal<>()) == bases.end());
    set.Clear();
    expected.clear();
  }
}

TEST(SparseBitSetTest, ALongListIsFreedWithoutDeepRecursion) {
  GSparseBitSet set;
  // Descending, so that each block goes to the front of the list.
  for (uint32_t i = 200000; i-- > 0;) set.Set(i * 128);
  EXPECT_EQ(set.Test(199999u * 128), 1);
}

TEST(TextSpacingTest, DefaultStepperHasNoSpacing) {
  GTextSpacing none;
  EXPECT_EQ(none.HasSpacing(), 0);
  EXPECT_EQ(none.NextCharacterExtra(), 0);
  EXPECT_EQ(none.NextBreakExtra(), 0);
}

TEST(TextSpacingTest, DistributorsSpreadTheRemainder) {
  // 7 extra units over 3 characters: 2 each and one more whenever the accumulator runs out.
  GSpacingDistributor character{2, 3, 1, 3, 3};
  GSpacingDistributor breaks{5, 1, 0, 1, 1};
  GTextSpacing spacing(character, breaks, 0, 0);
  EXPECT_EQ(spacing.HasSpacing(), 1);
  std::vector<int16_t> extras;
  for (int i = 0; i < 4; ++i) extras.push_back(spacing.NextCharacterExtra());
  EXPECT_EQ(extras, (std::vector<int16_t>{2, 2, 3, 0}));
  EXPECT_EQ(spacing.NextBreakExtra(), 5);
  EXPECT_EQ(spacing.NextBreakExtra(), 0);
  EXPECT_EQ(spacing.HasSpacing(), 0);
}

TEST(TextSpacingTest, EndlessCharacterSpacingReachesBreaksWhenAsked) {
  GSpacingDistributor character{4, 9, 9, 0, 9};
  GSpacingDistributor breaks{10, 1, 0, 2, 1};
  GTextSpacing spacing(character, breaks, 1, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(spacing.NextCharacterExtra(), 4);
  EXPECT_EQ(spacing.NextBreakExtra(), 14);
  EXPECT_EQ(spacing.NextBreakExtra(), 14);
  EXPECT_EQ(spacing.NextBreakExtra(), 4);
  EXPECT_EQ(spacing.CharacterDistributor().stepsLeft, 1);
}

}  // namespace
