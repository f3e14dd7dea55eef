/*
 * Exercises a device that maps 16-bit ids to shared sets of trays or bins and keeps one id
 * selected, and then the trays and bins themselves. The plain tests work on objects in memory.
 * Those on the `PaperDeviceTest` fixture, which registers the classes first, store an object to
 * bytes and read it back. The version and entry-count tests patch the stored bytes at fixed
 * offsets, the class version being at 24, so a change of the binary layout means adjusting them
 * too.
 */
#include "runtime/paperdev.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/dispstr.h"
#include "papertest.h"
#include "runtime/media.h"

namespace {

using PaperDeviceTest = PaperTest;

// A set of `n` trays with ids from `first`.
GAttributeComposite* TraySetPaperdev(int n, int16_t first = 1) {
  // The set comes from a plain `new` and no test deletes it; callers hand it straight to
  // `AddElement`.
  auto* set = new GAttributeComposite(0);
  for (int i = 0; i < n; ++i) set->AddChild(new GTray("Tray", static_cast<int16_t>(first + i)));
  return set;
}

// Gives the ids in the order the device's map is walked, which need not be the order they were
// added in.
std::vector<uint16_t> Ids(const GPaperHandlingDevice& d) {
  std::vector<uint16_t> ids;
  d.GetElementIds(ids);
  return ids;
}

// The smaller size is the larger one less the offset of 100 on both sides: 5100 - 200 = 4900 and
// 6600 - 200 = 6400. Callers vary the name alone, to get media that differ in nothing else.
std::unique_ptr<GMedia> LetterPaperdev(const char* name = "Letter") {
  return std::make_unique<GMedia>(name, GShortSize{5100, 6600}, GShortSize{4900, 6400}, GShortPoint{100, 100}, 0, 1,
                                  600, 600);
}

// Records the trays it is shown and returns 4. The plain hooks give 1 for a device and a bin
// below, so a 4 from `Accept` shows that the override's own result was passed back.
class TrayVisitor : public MPeripheralHooks {
 public:
  std::vector<GTray*> trays;
  int16_t VisitTray(GTray* tray) override {
    trays.push_back(tray);
    return 4;
  }
};

TEST(PaperHandlingDevice, DefaultsAndNonOptionalDevicesAreAlwaysInstalled) {
  const GPaperHandlingDevice d;
  EXPECT_EQ(d.GetName(), "");
  EXPECT_EQ(d.GetKind(), 0);
  EXPECT_EQ(d.IsOptional(), 1);
  EXPECT_EQ(d.IsInstalled(), 0);
  EXPECT_EQ(d.GetSelectedId(), 0);
  EXPECT_EQ(d.GetElementCount(), 0u);
  EXPECT_EQ(d.GObject::GetId(), 0);

  // Built as neither optional nor installed, yet it reports installed: a fixed device refuses
  // `SetInstalled(0)` by returning false and stays at 1.
  GPaperHandlingDevice fixed("Main", GPaperHandlingDevice::kInput, 0, 0, 2, 0, 90);
  EXPECT_EQ(fixed.IsInstalled(), 1);
  EXPECT_FALSE(fixed.SetInstalled(0));
  EXPECT_EQ(fixed.IsInstalled(), 1);

  GPaperHandlingDevice optional(7, "Tray unit", "Optional", "Lower", GPaperHandlingDevice::kInput, 1, 0, 3, 1);
  EXPECT_EQ(optional.IsInstalled(), 0);
  EXPECT_EQ(optional.GetDisplayName().GetCode(), 7);
  EXPECT_EQ(optional.GetDisplayName().GetText(), "Tray unit");
  EXPECT_TRUE(optional.SetInstalled(1));
  EXPECT_EQ(optional.IsInstalled(), 1);
  EXPECT_TRUE(optional.SetInstalled(0));
  // Making it a fixed device installs it.
  optional.SetOptional(0);
  EXPECT_EQ(optional.IsInstalled(), 1);
  EXPECT_FALSE(optional.SetInstalled(0));
  // The setters return the value they replace: 3 and 1 are what the constructor was given, and the
  // new mode 5 shows in the getter.
  EXPECT_EQ(optional.SetMode(5), 3);
  EXPECT_EQ(optional.SetExtra(0), 1);
  EXPECT_EQ(optional.GetMode(), 5);
}

TEST(PaperHandlingDevice, SelectionFollowsAddRemoveAndSelect) {
  GPaperHandlingDevice d("Main", 0, 0, 1, 0, 0);
  // An id of 0 added to an empty device selects nothing.
  d.AddElement(0, TraySetPaperdev(1));
  EXPECT_EQ(d.GetSelectedId(), 0);
  // The entry under id 0 was there and held a set, though `GetSelectedId` cannot tell it from no
  // selection, since 0 also stands for none.
  EXPECT_TRUE(d.RemoveElement(0));
  d.AddElement(5, TraySetPaperdev(1));
  d.AddElement(7, TraySetPaperdev(2));
  // The first set added while nothing is selected becomes the selection; adding 7 afterwards does
  // not move it.
  EXPECT_EQ(d.GetSelectedId(), 5);
  // Selecting an id the device does not hold fails and leaves the selection where it was.
  EXPECT_FALSE(d.Select(6));
  EXPECT_EQ(d.GetSelectedId(), 5);
  EXPECT_TRUE(d.Select(7));
  EXPECT_TRUE(d.Select(5));
  // Removing the selected set selects the next one; removing the last leaves none.
  GCountedPtr removed = d.RemoveElement(5);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->GetCount(), 1u);
  EXPECT_EQ(d.GetSelectedId(), 7);
  EXPECT_FALSE(d.RemoveElement(5));
  EXPECT_TRUE(d.RemoveElement(7));
  EXPECT_EQ(d.GetSelectedId(), 0);
  EXPECT_EQ(d.GetElementCount(), 0u);
}

TEST(PaperHandlingDevice, ReselectionAfterRemovalTakesTheFirstHeldSetInMapOrder) {
  GPaperHandlingDevice d("Main", 0, 0, 1, 0, 0);
  // Ids 20 and 36 share bucket 4, 3 is in bucket 3, 17 in bucket 1; id 1 holds no set.
  d.AddElement(20, TraySetPaperdev(1));
  d.AddElement(36, TraySetPaperdev(1));
  d.AddElement(3, TraySetPaperdev(1));
  d.AddElement(1, nullptr);
  d.AddElement(17, TraySetPaperdev(1));
  // The buckets match the id modulo 16: 1 and 17 leave 1, 3 leaves 3, 20 and 36 leave 4. The walk
  // goes bucket by bucket, so 20 comes fourth although it was added first.
  EXPECT_EQ(Ids(d), (std::vector<uint16_t>{1, 17, 3, 20, 36}));
  EXPECT_EQ(d.GetSelectedId(), 20);
  d.RemoveElement(20);
  EXPECT_EQ(d.GetSelectedId(), 17);  // id 1 comes first but holds nothing
  d.RemoveElement(17);
  EXPECT_EQ(d.GetSelectedId(), 3);
  d.RemoveElement(3);
  EXPECT_EQ(d.GetSelectedId(), 36);
  d.RemoveElement(36);
  EXPECT_EQ(d.GetSelectedId(), 0);
  // The entry without a set is still in the map although the selection is 0, so a selection of 0
  // does not mean that the device is empty.
  EXPECT_TRUE(d.Contains(1));
}

TEST(PaperHandlingDevice, AddingAnExistingIdReplacesItsSet) {
  GPaperHandlingDevice d("Main", 0, 0, 1, 0, 0);
  d.AddElement(2, TraySetPaperdev(1));
  d.AddElement(2, TraySetPaperdev(3));
  // Still one entry; the count of 3 below shows that the second set took the place of the first.
  EXPECT_EQ(d.GetElementCount(), 1u);
  ASSERT_NE(d.FindElement(2), nullptr);
  EXPECT_EQ(d.FindElement(2)->GetCount(), 3u);
  EXPECT_EQ(d.FindElement(4), nullptr);
}

TEST(PaperHandlingDevice, ChildIteratorAndChildCountsFollowTheSelection) {
  GPaperHandlingDevice d("Main", 0, 0, 1, 0, 0);
  // With nothing selected the iterator is an empty one, not null, so callers may use it without a
  // check.
  EXPECT_FALSE(d.CreateIterator()->Next());
  EXPECT_EQ(d.GetFewestChildCount(), 0u);
  d.AddElement(1, TraySetPaperdev(2, 10));
  d.AddElement(2, new GAttributeComposite(0));
  d.AddElement(3, TraySetPaperdev(4, 20));
  EXPECT_EQ(d.GetFewestChildCount(), 2u);  // the empty set does not count
  EXPECT_EQ(d.GetMostChildCount(), 4u);
  // Id 1 is still selected from the first add, hence its 2 trays and not the 4 of id 3.
  EXPECT_EQ(d.GetSelectedChildCount(), 2u);
  ASSERT_TRUE(d.Select(3));
  EXPECT_EQ(d.GetSelectedChildCount(), 4u);
  // The pointer that `RemoveElement` returns below is dropped at once, so by then the iterator is
  // what still holds trays 20 to 23.
  std::unique_ptr<GIterator> it = d.CreateIterator();
  // The iterator keeps its set alive when it is removed meanwhile.
  d.RemoveElement(3);
  std::vector<int16_t> ids;
  while (it->Next()) ids.push_back(dynamic_cast<GTray*>(it->Current())->GetId());
  EXPECT_EQ(ids, (std::vector<int16_t>{20, 21, 22, 23}));
}

TEST(PaperHandlingDevice, CopiesShareSetsInANewMapAndEqualityCountsEntries) {
  GPaperHandlingDevice d("Main", 0, 0, 1, 2, 0, 90);
  d.AddElement(1, TraySetPaperdev(2));
  GPaperHandlingDevice copy(d);
  EXPECT_TRUE(copy.Equals(&d));
  // The same pointer on both sides: a copy has its own map but shares the sets, so changing a
  // shared set shows in both devices, while adding an entry to one does not.
  EXPECT_EQ(copy.FindElement(1), d.FindElement(1));
  copy.AddElement(2, TraySetPaperdev(1));
  EXPECT_EQ(d.GetElementCount(), 1u);
  EXPECT_FALSE(copy.Equals(&d));
  // Sets with other contents but the same number of entries compare equal.
  GPaperHandlingDevice other("Main", 0, 0, 1, 2, 0, 90);
  other.AddElement(1, TraySetPaperdev(5));
  EXPECT_TRUE(other.Equals(&d));
  GPaperHandlingDevice renamed("Upper", 0, 0, 1, 2, 0, 90);
  renamed.AddElement(1, TraySetPaperdev(2));
  EXPECT_FALSE(renamed.Equals(&d));
  MPeripheralHooks v;
  EXPECT_EQ(d.Accept(v), 1);
}

TEST_F(PaperDeviceTest, DeviceRoundTripKeepsMapOrderSelectionAndSets) {
  GPaperHandlingDevice d(9, "Output", "", "Bins", GPaperHandlingDevice::kOutput, 1, 1, 2, 1, 90);
  auto* bins = new GAttributeComposite(0);
  bins->AddChild(new GBin("Face down", 1, 0, 0, 250, 10, 1, 0));
  bins->AddChild(new GBin("Face up", 2, 0, 0, 50, -1, 0, 3));
  d.AddElement(18, bins);
  d.AddElement(2, TraySetPaperdev(1));
  // An id without a set must come back as an entry that is present but null, which is why
  // `Contains` and `FindElement` are both checked below.
  d.AddElement(5, nullptr);
  // Adding 18 first selected it; moving to 2 shows that the stored selection is restored rather
  // than the first entry being taken.
  ASSERT_TRUE(d.Select(2));
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip<GPaperHandlingDevice>(d, kind);
    auto* r = back.As<GPaperHandlingDevice>();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Equals(&d)) << kind;
    // Device equality compares the number of entries and not their contents, so the ids, the
    // selection and the bin set need checks of their own.
    EXPECT_EQ(Ids(*r), Ids(d));
    EXPECT_EQ(r->GetSelectedId(), 2);
    ASSERT_NE(r->FindElement(18), nullptr);
    EXPECT_TRUE(r->FindElement(18)->Equals(bins)) << kind;
    EXPECT_TRUE(r->Contains(5));
    EXPECT_EQ(r->FindElement(5), nullptr);
  }
}

// A device stored in the first version: the bytes of the current store with version 1 and without the
// last fields (mode, extra and display name).
std::vector<uint8_t> VersionOneStore(const GPaperHandlingDevice& d) {
  std::vector<uint8_t> bytes = StoreToBytes(&d, kBinaryKind);
  const GDisplayString display;
  // Mode and extra take 4 bytes each, hence the 8. The display string's length is measured on a
  // default one, so this works for devices built without a display name.
  const size_t tail = 8 + StoreToBytes(&display, kBinaryKind).size();
  EXPECT_EQ(bytes[24], 2);  // the device's class version
  bytes[24] = 1;
  // The cut stops one byte short of the end, because the last byte comes after the class's fields
  // and has to stay.
  bytes.erase(bytes.end() - 1 - static_cast<std::ptrdiff_t>(tail), bytes.end() - 1);
  return bytes;
}

TEST_F(PaperDeviceTest, VersionOneDevicesTakeModeOneAndExtraByEntryCount) {
  const struct {
    int entries;
    int32_t extra;
  } cases[] = {{3, 1}, {2, 1}, {1, 0}, {0, 0}};
  for (const auto& c : cases) {
    // Mode and extra are stored as 7, a value no case expects, so one that got through would show.
    // On reading, mode becomes 1, and extra becomes 1 from two entries up and 0 below that.
    GPaperHandlingDevice d("Main", 0, 0, 1, 7, 7);
    for (int i = 0; i < c.entries; ++i) d.AddElement(static_cast<uint16_t>(i + 1), TraySetPaperdev(1));
    std::string error;
    GCountedPtr back = RestoreFromBytes(VersionOneStore(d), kBinaryKind, &error);
    auto* r = back.As<GPaperHandlingDevice>();
    ASSERT_NE(r, nullptr) << error;
    EXPECT_EQ(r->GetMode(), 1) << c.entries;
    EXPECT_EQ(r->GetExtra(), c.extra) << c.entries;
    EXPECT_EQ(r->GetElementCount(), static_cast<uint32_t>(c.entries));
    EXPECT_EQ(r->GetName(), "Main");
  }
}

TEST_F(PaperDeviceTest, LaterVersionReadsNothingOfTheClass) {
  GPaperHandlingDevice d("Main", 0, 0, 1, 7, 7);
  d.AddElement(1, TraySetPaperdev(1));
  std::vector<uint8_t> bytes = StoreToBytes(&d, kBinaryKind);
  // One above the current class version 2.
  bytes[24] = 3;
  // The fields after the version are not read as the device's, so the object ends early.
  GPaperHandlingDevice target("Kept", 1, 1, 0, 4, 4);
  GObjectInStream in(bytes.data(), bytes.size(), kBinaryKind);
  ReadObjectInto(in.GetStream(), target);
  // The target's name, mode and empty map differ from the stored "Main", 7 and one entry, so a
  // field read by mistake would show here.
  EXPECT_EQ(target.GetName(), "Kept");
  EXPECT_EQ(target.GetMode(), 4);
  EXPECT_EQ(target.GetElementCount(), 0u);
}

TEST_F(PaperDeviceTest, HostileEntryCountFailsTheRead) {
  GPaperHandlingDevice d("Main", 0, 0, 1, 0, 0);
  d.AddElement(1, TraySetPaperdev(1));
  std::vector<uint8_t> bytes = StoreToBytes(&d, kBinaryKind);
  // The entry count follows the name "Main" (4 + 4 + 4 bytes from 28), kind, optional, installed and
  // the selected id.
  const size_t at = 28 + 12 + 12 + 2;
  // The offset comes to 54. Finding the one entry's count there confirms it before the bytes are
  // overwritten.
  ASSERT_EQ(bytes[at], 1);
  // Lowest byte first, the four bytes make 0x7FFFFFFF, the largest positive 32-bit count, while
  // the data holds a single entry. The read has to fail with an error text.
  bytes[at] = 0xFF;
  bytes[at + 1] = 0xFF;
  bytes[at + 2] = 0xFF;
  bytes[at + 3] = 0x7F;
  std::string error;
  EXPECT_FALSE(RestoreFromBytes(bytes, kBinaryKind, &error));
  EXPECT_FALSE(error.empty());
}

// ---- trays and bins ----

TEST(PaperLevel, AbsoluteAndPercentageRules) {
  // An absolute level must be below the capacity: 499 of 500 is taken, 500 is not, and with
  // capacity -1 a level of -2 passes. A percentage must be at most 100 and needs a capacity above
  // 0. The result is cut to a whole number, 50% of 3 giving 1, and 100% of 2147483647 must not
  // overflow on the way.
  const struct {
    int32_t capacity, value;
    bool percent;
    bool accepted;
    int32_t level;
  } cases[] = {
      {500, 50, true, true, 250},   {500, 101, true, false, 7},  {500, 100, true, true, 500},
      {500, 0, true, true, 0},      {500, 500, false, false, 7}, {500, 499, false, true, 499},
      {500, 0, false, true, 0},     {-1, 50, true, false, 7},    {-1, 0, true, false, 7},
      {0, 50, true, false, 7},      {-1, -1, false, false, 7},   {-1, -2, false, true, -2},
      {3, 50, true, true, 1},       {2147483647, 100, true, true, 2147483647},
  };
  for (const auto& c : cases) {
    // Both start at level 7, so a 7 afterwards means that the refused call left the level alone.
    GTray tray("T", 1, 0, 0, c.capacity, 7, nullptr);
    GBin bin("B", 1, 0, 0, c.capacity, 7, 0, 0);
    EXPECT_EQ(tray.SetLevel(c.value, c.percent), c.accepted) << c.capacity << " " << c.value << " " << c.percent;
    EXPECT_EQ(tray.GetLevel(), c.level) << c.capacity << " " << c.value << " " << c.percent;
    EXPECT_EQ(bin.SetLevel(c.value, c.percent), c.accepted);
    EXPECT_EQ(bin.GetLevel(), c.level);
  }
}

TEST(Tray, DefaultsMediaOwnershipAndVisit) {
  GTray t("Tray 1", 3, 0);
  EXPECT_EQ(t.GetCapacity(), -1);
  EXPECT_EQ(t.GetLevel(), -1);
  EXPECT_EQ(t.GetMedia(), nullptr);
  EXPECT_EQ(t.GetId(), 3);
  t.SetMedia(LetterPaperdev());
  ASSERT_NE(t.GetMedia(), nullptr);
  // Ownership moves out to the caller and the tray is left without media.
  std::unique_ptr<GMedia> taken = t.TakeMedia();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(t.GetMedia(), nullptr);
  TrayVisitor v;
  EXPECT_EQ(t.Accept(v), 4);
  ASSERT_EQ(v.trays.size(), 1u);
  EXPECT_EQ(v.trays[0], &t);
}

TEST(Tray, CopiesOwnACopyOfTheMediaAndEqualityComparesIt) {
  GTray a("Tray 1", 1, 0, 0, 250, 100, LetterPaperdev());
  GTray b(a);
  ASSERT_NE(b.GetMedia(), nullptr);
  // Each tray owns its media, unlike the sets that device copies share, so replacing the media of
  // `b` leaves `a` as it was.
  EXPECT_NE(b.GetMedia(), a.GetMedia());
  EXPECT_TRUE(b.Equals(&a));
  b.SetMedia(LetterPaperdev("Legal"));
  EXPECT_FALSE(b.Equals(&a));  // only the media's name differs
  b = a;
  EXPECT_TRUE(b.Equals(&a));
  EXPECT_NE(b.GetMedia(), a.GetMedia());
  b.TakeMedia();
  // Media on one side only is compared from both sides, since either tray may be the one holding
  // null.
  EXPECT_FALSE(b.Equals(&a));
  EXPECT_FALSE(a.Equals(&b));
  const GTray bare1("Tray 1", 1, 5, 6, 250, 100, nullptr);
  const GTray bare2("Tray 1", 1, 5, 6, 250, 100, nullptr);
  EXPECT_TRUE(bare1.Equals(&bare2));
  const GTray other_value("Tray 1", 1, 5, 7, 250, 100, nullptr);
  EXPECT_FALSE(bare1.Equals(&other_value));
  const GTray other_display(1, "Tray 1", "", "Tray 1", 1, 5, 6, 250, 100, nullptr);
  EXPECT_FALSE(bare1.Equals(&other_display));
}

TEST_F(PaperDeviceTest, TrayRoundTripWithAndWithoutMedia) {
  GTray with(4, "Tray 2", "Lower", "Tray 2", 2, 11, 12, 500, 250, LetterPaperdev(), 0);
  GTray without("Manual", 1, 0, 0, 1, 0, nullptr);
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    for (const GTray* t : {&with, &without}) {
      GCountedPtr back = RoundTrip<GTray>(*t, kind);
      auto* r = back.As<GTray>();
      ASSERT_NE(r, nullptr);
      EXPECT_TRUE(r->Equals(t)) << kind << " " << t->GetName();
      EXPECT_EQ(r->GetMedia() != nullptr, t->GetMedia() != nullptr);
    }
  }
  // Binary layout of the tray's own fields (the media flag 0 and no media).
  const std::vector<uint8_t> bytes = StoreToBytes(&without, kBinaryKind);
  // From offset 24: version 2, the length 6 twice, "Manual", the id in two bytes, two zero values,
  // capacity 1, level 0 and the flag 0. The last ten bytes come after the flag.
  EXPECT_EQ(Hex(bytes, 24, 50),
            "02 00 00 00 06 00 00 00 06 00 00 00 4d 61 6e 75 61 6c 01 00 00 00 00 00 00 00 00 00 01 00 00 00 "
            "00 00 00 00 00 00 00 00 3a 12 03 7b 01 00 00 00 00 00");
}

TEST_F(PaperDeviceTest, VersionOneTrayAndBinReadEverythingButTheDisplayName) {
  GTray tray(4, "Tray 2", "", "Tray 2", 2, 11, 12, 500, 250, LetterPaperdev(), 0);
  GBin bin(5, "Top", "", "Top", 1, 1, 2, 250, 0, 1, 9);
  // The list type is spelled out because `&tray` and `&bin` have different pointer types, from
  // which no common element type is deduced.
  for (GObject* o : std::initializer_list<GObject*>{&tray, &bin}) {
    std::vector<uint8_t> bytes = StoreToBytes(o, kBinaryKind);
    const GDisplayString display(5, "Top", "");
    const GDisplayString display2(4, "Tray 2", "");
    // The length to cut depends on the text, so each object is measured with a display string
    // equal to its own. Unlike the device, there are no other late fields to add.
    const size_t tail = StoreToBytes(o == &tray ? &display2 : &display, kBinaryKind).size();
    ASSERT_EQ(bytes[24], 2);
    bytes[24] = 1;
    bytes.erase(bytes.end() - 1 - static_cast<std::ptrdiff_t>(tail), bytes.end() - 1);
    std::string error;
    GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind, &error);
    ASSERT_TRUE(back) << error;
    if (auto* t = back.As<GTray>()) {
      EXPECT_EQ(t->GetLevel(), 250);
      ASSERT_NE(t->GetMedia(), nullptr);
      EXPECT_TRUE(t->GetMedia()->Equals(tray.GetMedia()));
      // Code 0 is the default, not the 4 the tray was built with; the media is stored ahead of the
      // cut and survives.
      EXPECT_EQ(t->GetDisplayString().GetCode(), 0);
    } else {
      auto* b = back.As<GBin>();
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->GetOptions(), 1);
      EXPECT_EQ(b->GetValue3(), 9);
      EXPECT_EQ(b->GetDisplayString().GetCode(), 0);
    }
  }
}

TEST_F(PaperDeviceTest, BinFieldsEqualityAndRoundTrip) {
  GBin b(3, "Face down", "Top", "Face down", 1, 10, 20, 250, 5, 1, 30);
  EXPECT_EQ(b.GetOptions(), 1);
  EXPECT_EQ(b.GetValue3(), 30);
  MPeripheralHooks v;
  EXPECT_EQ(b.Accept(v), 1);
  GBin c(b);
  EXPECT_TRUE(c.Equals(&b));
  c.SetOptions(0);
  EXPECT_FALSE(c.Equals(&b));
  // Assigning `b` again undoes the last change, so each inequality below comes from one field
  // alone.
  c = b;
  c.SetValue3(31);
  EXPECT_FALSE(c.Equals(&b));
  c = b;
  c.SetName("Face up");
  EXPECT_FALSE(c.Equals(&b));
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip<GBin>(b, kind);
    EXPECT_TRUE(back && back->Equals(&b)) << kind;
  }
}

}  // namespace
