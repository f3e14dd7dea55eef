/*
 * Checks a single media (its geometry, equality, visiting and stored form), the angle helper, the
 * conversion of a custom size into a media, and a pool that is searched by rotation, resolution
 * and size. Stored forms are tested by writing a media or pool to bytes and reading it back in
 * three stream kinds, then comparing with Equals, so the equality test underpins the round trips.
 * The pool tests share one fixture whose entries differ in just the properties the iterator and
 * the lookup filter on. They also rely on the order in which the fixture adds those entries.
 */
#include "runtime/media.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/custsize.h"
#include "core/valattr.h"
#include "papertest.h"
#include "runtime/prtarea.h"

namespace {

using MediaTest = PaperTest;

// The sizes stay at 5100 x 6600 whatever rotation or resolution is passed: nothing is scaled or
// swapped. That lets the equality cases change one field at a time, and the pool hold entries of
// equal size that differ only in rotation or resolution.
GMedia Letter(int32_t rotation = 0, uint16_t xres = 600, uint16_t yres = 600, int16_t id = 1) {
  return GMedia("Letter", {5100, 6600}, {4900, 6400}, {100, 100}, rotation, id, xres, yres);
}

// Records the media it is shown.
class MediaVisitor : public MPeripheralHooks {
 public:
  std::vector<GMedia*> seen;
  int16_t VisitMedia(GMedia* media) override {
    seen.push_back(media);
    // An arbitrary value, so that Accept answering 7 shows the visitor's result was passed
    // through.
    return 7;
  }
};

TEST(Media, DefaultsAndConstructorFields) {
  const GMedia d;
  // A media has two ids: the attribute id of its base, 190 unless the constructor is given
  // another, and its own media id. GMedia::GetId hides the base's method, so the base has to be
  // named to reach the attribute id.
  EXPECT_EQ(d.GObject::GetId(), 190);
  EXPECT_EQ(d.GetXResolution(), 600);
  EXPECT_EQ(d.GetYResolution(), 600);
  EXPECT_EQ(d.GetId(), 0);
  EXPECT_EQ(d.GetRotation(), 0);
  EXPECT_EQ(d.GetName(), "");
  EXPECT_EQ(d.GetFirstName(), "");

  const GMedia m("A4", {4960, 7016}, {4760, 6816}, {100, 120}, 90, 9, 300, 600, 259, 7, "First", "Plain");
  EXPECT_EQ(m.GObject::GetId(), 259);
  EXPECT_EQ(m.GetId(), 9);
  EXPECT_EQ(m.GetCode(), 7);
  EXPECT_EQ(m.GetFirstName(), "First");
  EXPECT_EQ(m.GetTypeName(), "Plain");
  EXPECT_EQ(m.GetXResolution(), 300);
  EXPECT_EQ(m.GetYResolution(), 600);
  EXPECT_TRUE(m.IsKindOf(1002) && m.IsKindOf(753) && m.IsKindOf(751));
}

TEST(Media, PrintableGeometryAndTrailingMargins) {
  const GMedia m("Letter", {2550, 3300}, {2450, 3150}, {50, 60}, 0, 1, 300, 300);
  // The right and bottom edges are origin plus printable size: 50 + 2450 = 2500 and 60 + 3150 =
  // 3210.
  EXPECT_EQ(m.GetPrintableRect(), (GShortRect{50, 60, 2500, 3210}));
  EXPECT_EQ(m.GetPrintableEnd(), (GShortPoint{2500, 3210}));
  // Right margin 2550 - 2450 - 50, bottom 3300 - 3150 - 60.
  EXPECT_EQ(m.GetTrailingMargins(), (GShortSize{50, 90}));
}

TEST(Media, EqualityComparesEveryField) {
  const GMedia base = Letter();
  struct Case {
    const char* what;
    GMedia other;
  };
  GMedia typed = Letter();
  typed.SetTypeName("Glossy");
  GMedia coded = Letter();
  coded.SetCode(3);
  GMedia first = Letter();
  first.SetFirstName("x");
  GMedia renumbered = Letter();
  renumbered.SetId(2);
  // Each entry departs from the base in one field only, so a field left out of Equals fails under
  // its own name. A field added to GMedia needs an entry here as well.
  const Case differing[] = {
      {"x resolution", Letter(0, 300, 600)},
      {"y resolution", Letter(0, 600, 300)},
      {"rotation", Letter(90)},
      {"media id", renumbered},
      {"type name", typed},
      {"code", coded},
      {"first name", first},
      {"name", GMedia("Legal", {5100, 6600}, {4900, 6400}, {100, 100}, 0, 1, 600, 600)},
      {"size", GMedia("Letter", {5101, 6600}, {4900, 6400}, {100, 100}, 0, 1, 600, 600)},
      {"printable size", GMedia("Letter", {5100, 6600}, {4900, 6401}, {100, 100}, 0, 1, 600, 600)},
      {"origin", GMedia("Letter", {5100, 6600}, {4900, 6400}, {100, 99}, 0, 1, 600, 600)},
      {"attribute id", GMedia("Letter", {5100, 6600}, {4900, 6400}, {100, 100}, 0, 1, 600, 600, 259)},
  };
  for (const Case& c : differing) EXPECT_FALSE(base.Equals(&c.other)) << c.what;
  const GMedia same = Letter();
  EXPECT_TRUE(base.Equals(&same));
  const GMedia copy(base);
  EXPECT_TRUE(copy.Equals(&base));
}

TEST(Media, AcceptCallsVisitMediaAndAnswersItsResult) {
  GMedia m = Letter();
  MediaVisitor v;
  EXPECT_EQ(m.Accept(v), 7);
  ASSERT_EQ(v.seen.size(), 1u);
  EXPECT_EQ(v.seen[0], &m);
}

TEST(NormalizeAngle, BringsAnglesIntoOneTurn) {
  // Negative angles wrap upward: -361 leaves -1, which becomes 359. At the extremes 2147483647
  // leaves 127, so its negative gives 360 - 127 = 233, and the lowest 32-bit value gives 232. That
  // value is written as a subtraction because 2147483648 does not fit an int before the minus sign
  // is applied.
  const struct {
    int32_t in, out;
  } cases[] = {{0, 0},      {90, 90},    {359, 359}, {360, 0},           {450, 90},        {-90, 270},
               {-360, 0},   {-361, 359}, {-1, 359},  {-720, 0},          {-2147483647, 233},
               {2147483647, 127},        {-2147483647 - 1, 232}};
  for (const auto& c : cases) EXPECT_EQ(NormalizeAngle(c.in), c.out) << c.in;
}

TEST_F(MediaTest, StoredFieldsInBinaryFormAndRoundTripInEveryKind) {
  const GMedia m("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 90, 9, 600, 300, 190, 7, "F", "T");
  const std::vector<uint8_t> bytes = StoreToBytes(&m, kBinaryKind);
  // After the framing, the root part (version, id, serial) and the attribute part: the class version,
  // the name, six sizes, rotation, both resolutions and the code, the two names, the media id.
  ASSERT_EQ(bytes.size(), 81u);
  // The numbers are little-endian: 60 13 is 0x1360, the width 4960. Sizes, resolutions, code and
  // media id take two bytes each, while the rotation 5a 00 00 00 takes four. Resolutions of 600
  // and 300 make a swapped order visible. Changing the order or width of a field breaks data
  // already stored under the same class version.
  EXPECT_EQ(Hex(bytes, 16, 65),
            "01 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 02 00 00 00 41 34 60 13 68 1b 98 12 a0 1a 64 00 "
            "64 00 5a 00 00 00 58 02 2c 01 07 00 01 00 00 00 01 00 00 00 46 01 00 00 00 01 00 00 00 54 09 00 7d");
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip<GMedia>(m, kind);
    EXPECT_TRUE(back && back->Equals(&m)) << kind;
  }
}

TEST_F(MediaTest, OtherStoredVersionKeepsDefaults) {
  const GMedia m = Letter();
  std::vector<uint8_t> bytes = StoreToBytes(&m, kBinaryKind);
  // Offset 24 is the third four-byte word after the 16 bytes of framing; its low byte turns
  // version 1 into 2.
  bytes[24] = 2;  // the media's class version
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind);
  // The rest of the bytes are not read as the media's: the read fails or yields default fields.
  if (back) {
    const auto* r = back.As<GMedia>();
    ASSERT_NE(r, nullptr);
    // The name tells the outcomes apart: had the fields been read in spite of the version, it
    // would be "Letter".
    EXPECT_EQ(r->GetName(), "");
    EXPECT_EQ(r->GetXResolution(), 600);
  }
}

TEST_F(MediaTest, TruncatedStoreFailsCleanly) {
  const GMedia m = Letter();
  const std::vector<uint8_t> bytes = StoreToBytes(&m, kBinaryKind);
  // Covers each proper prefix, from no bytes at all to one byte short; the full length is left out
  // because it reads back.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::string error;
    GCountedPtr back = RestoreFromBytes(std::span(bytes.data(), n), kBinaryKind, &error);
    EXPECT_FALSE(back) << n;
  }
}

TEST(Media, PrintableAreaOfACustomSizeAsMedia) {
  // Letter in ten-thousandths of an inch at 300 dpi, turned for 90 degrees, without margins.
  GCustomMediaSize letter(256, "Letter", kUnitTenThousandthInch, 85000, 110000, 0);
  // 85000 is 8.5 inches, or 2550 dots at 300 dpi, and 110000 is 11 inches, or 3300 dots. The turn
  // by 90 degrees swaps them to 3300 x 2550, and with no margins given the printable size equals
  // the full size.
  std::unique_ptr<GMedia> m = ComputePrintableArea(letter, nullptr, 300, 300, 90);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GObject::GetId(), 190);
  EXPECT_EQ(m->GetName(), "Letter");
  EXPECT_EQ(m->GetId(), 256);
  EXPECT_EQ(m->GetSize(), (GShortSize{3300, 2550}));
  EXPECT_EQ(m->GetPrintableSize(), (GShortSize{3300, 2550}));
  EXPECT_EQ(m->GetRotation(), 90);
  EXPECT_EQ(m->GetXResolution(), 300);
  EXPECT_EQ(m->GetYResolution(), 300);
  // A size too large for 16-bit fields answers none.
  GCustomMediaSize huge(257, "Banner", kUnitTenThousandthInch, 85000, 1100000, 0);
  // 110 inches at 600 dpi are 66000 dots, past even an unsigned 16-bit field, so null is answered
  // instead of a wrapped height.
  EXPECT_EQ(ComputePrintableArea(huge, nullptr, 600, 600, 0), nullptr);
}

// A pool of Letter at rotations 0 and 90, at 600 and 300 dpi, and a wide size.
class MediaPoolTest : public PaperTest {
 protected:
  void SetUp() override {
    PaperTest::SetUp();
    // The order matters to the tests below: the first choice added becomes the current one, and
    // indexes 0 and 2 are used as Letter at 600 and at 300 dpi.
    pool.AddChoice(new GMedia(Letter(0, 600, 600, 1)));
    pool.AddChoice(new GMedia(Letter(90, 600, 600, 1)));
    pool.AddChoice(new GMedia(Letter(0, 300, 300, 1)));
    pool.AddChoice(new GMedia("Wide", {9000, 6600}, {8800, 6400}, {100, 100}, 0, 5, 600, 600));
    pool.AddChoice(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600));
  }

  std::vector<std::string> Names(GIterator& it) {
    std::vector<std::string> names;
    while (it.Next()) names.push_back(dynamic_cast<GMedia*>(it.Current())->GetName());
    return names;
  }

  GMediaPool pool{189};
};

TEST_F(MediaPoolTest, IteratorYieldsOnlyMatchingRotationResolutionAndSize) {
  using Names_ = std::vector<std::string>;
  // A maximum of 0x7FFF, the largest signed 16-bit value, leaves the size open. Both resolutions
  // must match: 300 x 600 finds nothing although a 300 x 300 entry exists. A minimum height of
  // 6601 drops Letter and Wide, both 6600 high, and leaves A4 at 7016.
  const struct {
    int32_t rotation;
    uint16_t xres, yres;
    GShortSize min, max;
    Names_ expected;
  } cases[] = {
      {0, 600, 600, {0, 0}, {0x7FFF, 0x7FFF}, {"Letter", "Wide", "A4"}},
      {90, 600, 600, {0, 0}, {0x7FFF, 0x7FFF}, {"Letter"}},
      {0, 300, 300, {0, 0}, {0x7FFF, 0x7FFF}, {"Letter"}},
      {0, 300, 600, {0, 0}, {0x7FFF, 0x7FFF}, {}},
      // The wide size is past the maximum width; bounds are inclusive.
      {0, 600, 600, {0, 0}, {5100, 0x7FFF}, {"Letter", "A4"}},
      {0, 600, 600, {5100, 6600}, {5100, 6600}, {"Letter"}},
      {0, 600, 600, {0, 6601}, {0x7FFF, 0x7FFF}, {"A4"}},
      {180, 600, 600, {0, 0}, {0x7FFF, 0x7FFF}, {}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<GIterator> it = pool.CreateMediaIterator(c.rotation, c.xres, c.yres, c.min, c.max);
    EXPECT_EQ(Names(*it), c.expected) << c.rotation << " " << c.xres << "x" << c.yres << " max " << c.max.width;
  }
}

TEST_F(MediaPoolTest, IteratorStandsBeforeTheFirstAgainAtTheEnd) {
  std::unique_ptr<GIterator> it = pool.CreateMediaIterator(90, 600, 600, {0, 0}, {0x7FFF, 0x7FFF});
  // Current is valid only after a Next that answered true; before the first and after the last it
  // throws.
  EXPECT_THROW(it->Current(), GIndexError);
  ASSERT_TRUE(it->Next());
  EXPECT_EQ(dynamic_cast<GMedia*>(it->Current())->GetRotation(), 90);
  EXPECT_FALSE(it->Next());
  EXPECT_THROW(it->Current(), GIndexError);
  ASSERT_TRUE(it->Next());  // from the start again
  EXPECT_FALSE(it->Next());
}

TEST_F(MediaPoolTest, FindMediaByIdMatchesIdRotationAndResolution) {
  GMedia* letter90 = pool.FindMediaById(1, 90, 600, 600);
  ASSERT_NE(letter90, nullptr);
  EXPECT_EQ(letter90->GetRotation(), 90);
  // With the y resolution left out, the 300 x 300 entry is still found, so the omitted value does
  // not stand for a fixed 600.
  GMedia* letter300 = pool.FindMediaById(1, 0, 300);
  ASSERT_NE(letter300, nullptr);
  EXPECT_EQ(letter300->GetXResolution(), 300);
  EXPECT_EQ(pool.FindMediaById(1, 0, 600), pool.ChildAt(0));
  EXPECT_EQ(pool.FindMediaById(9, 0, 600)->GetName(), "A4");
  // A4 is held only at 600 dpi and rotation 0; id 2 not at all.
  EXPECT_EQ(pool.FindMediaById(9, 0, 300), nullptr);
  EXPECT_EQ(pool.FindMediaById(9, 90, 600), nullptr);
  EXPECT_EQ(pool.FindMediaById(9, 0, 600, 300), nullptr);
  EXPECT_EQ(pool.FindMediaById(2, 0, 600), nullptr);
}

TEST_F(MediaPoolTest, ReplacingTheCurrentChoiceKeepsTheCurrentOneHeld) {
  ASSERT_EQ(pool.GetCurrent(), pool.ChildAt(0));
  std::unique_ptr<GIterator> it = pool.CreateMediaIterator(0, 600, 600, {0, 0}, {0x7FFF, 0x7FFF});
  ASSERT_TRUE(it->Next());
  auto* replacement = new GMedia("Executive", {4350, 6300}, {4150, 6100}, {100, 100}, 0, 7, 600, 600);
  it->ReplaceCurrent(replacement);
  EXPECT_EQ(pool.ChildAt(0), replacement);
  // The replaced entry was also the selected one, so the selection has to move to the new object;
  // otherwise the pool would go on pointing at an entry it no longer holds.
  EXPECT_EQ(pool.GetCurrent(), replacement);
  EXPECT_EQ(pool.GetCount(), 5u);
}

TEST_F(MediaPoolTest, KindsCopiesAndRoundTrip) {
  EXPECT_TRUE(pool.IsKindOf(1006) && pool.IsKindOf(764) && pool.IsKindOf(757) && pool.IsKindOf(753));
  // Selecting the 300 dpi entry instead of the default first one lets the round trip show that the
  // selection is stored: a lost selection would come back as 600.
  pool.Select(pool.ChildAt(2));
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip<GMediaPool>(pool, kind);
    ASSERT_TRUE(back);
    auto* p = back.As<GMediaPool>();
    EXPECT_TRUE(p->Equals(&pool)) << kind;
    EXPECT_EQ(p->GetCount(), 5u);
    EXPECT_EQ(dynamic_cast<GMedia*>(p->GetCurrent())->GetXResolution(), 300);
    EXPECT_NE(p->FindMediaById(9, 0, 600), nullptr);
  }
  std::unique_ptr<GObject> deep(pool.DeepCopy());
  EXPECT_TRUE(deep->Equals(&pool));
  // Equals would also hold if the copy shared its children, so the pointers are compared to show
  // that the copy has its own.
  EXPECT_NE(dynamic_cast<GMediaPool*>(deep.get())->ChildAt(0), pool.ChildAt(0));
}

}  // namespace
