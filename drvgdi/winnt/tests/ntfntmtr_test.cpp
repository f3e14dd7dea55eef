// The job's font dictionaries over the process-wide font-metrics record: what an owner finds, how the end
// of a font realisation reaches every device, the hand-over of fonts, and dictionaries used on several
// threads while realisations end; and the device's angle, length and character-set computations.
#include "winnt/ntfntmtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/report.h"
#include "core/unicode.h"
#include "runtime/osfactry.h"
#include "runtime/prnident.h"
#include "support/platform_fixture.h"
#include "winnt/devicent.h"
#include "winnt/ntfonts.h"
#include "winnt/platnt.h"
#include "winplat/control.h"
#include "winplat/wingdi.h"

namespace {

// An owner that records the callbacks and drops the font from its dictionary, as the device does.
class RecordingOwner final : public MFontDictionaryOwner {
 public:
  // With no dictionary set, the callback is only recorded and the entry stays in the table. Tests
  // that count table entries after a realisation ends must set the pointer first.
  void RemoveJobFont(uint32_t key, int kind) override {
    calls.emplace_back(key, kind);
    if (dictionary != nullptr) dictionary->RemoveUnrecorded(key, kind);
  }
  // Filled in after construction, because the dictionary's constructor needs the owner's address
  // first. It is not owned, and null means record only.
  GFontDictionaryNT* dictionary = nullptr;
  std::vector<std::pair<uint32_t, int>> calls;
};

class FontDictionaryTest : public drvtest::PlatformFixture {
 protected:
  // The platform services come up before the font classes are registered, and TearDown undoes the
  // steps in reverse order.
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    CreatePlatformServices();
    GClassFactory::Register(GdiFontClassEntries());
  }
  void TearDown() override {
    GClassFactory::Unregister(GdiFontClassEntries());
    ReleaseCodePageService();
    // Deletes whichever factory is current at the end. After the failing-lock test that is the
    // last FailingLockPlatform, not the one SetUp created.
    delete GetOSFactory();
    drvtest::PlatformFixture::TearDown();
  }
  // A bitmap font without a font object: enough for the dictionaries.
  static GCountedPtr NewFont(int16_t weight = 400) {
    // Only the weight is set; the native font pointer is null, so these fonts can be stored, found
    // and counted but have no realisation to render from.
    GFontMetrics metrics;
    metrics.weight = weight;
    return GCountedPtr(new GBitmapFont(nullptr, metrics, GFontRequest(), nullptr));
  }
  // A borrowed pointer: the counted pointer must outlive its use. The cast gives null for an empty
  // pointer or an object that is not a GFont.
  static GFont* AsFont(const GCountedPtr& p) { return dynamic_cast<GFont*>(p.Get()); }
};

// Keys that no other test of the process uses: the record is process-wide.
uint32_t FreshKey() {
  // Keys advance by 32 because a font is stored under key + kind, so neighbouring keys leave room
  // for kinds 0 to 31. The start is a multiple of 32, so key / 32 is exact: 0x40000000 gives
  // 0x2000000. The counter is atomic, so no two calls get the same key.
  static std::atomic<uint32_t> next{0x40000000};
  return next.fetch_add(32);
}

TEST_F(FontDictionaryTest, AFindAnswersANewHandleOnTheStoredImplementation) {
  RecordingOwner owner;
  GFontDictionaryNT dictionary(&owner);
  const uint32_t key = FreshKey();
  GCountedPtr font = NewFont();
  // A number other than 0, so that the check after the insert can tell a reset from an untouched
  // value.
  AsFont(font)->SetDownloadNumber(7);
  dictionary.InsertFont(key, AsFont(font), 3);
  EXPECT_EQ(AsFont(font)->GetDownloadNumber(), 0);  // the insert starts the font's downloads afresh
  GCountedPtr found = dictionary.FindFont(key, 3);
  ASSERT_TRUE(found);
  // The handle is a new object, yet the implementation below it is the same one. Comparing handles
  // is therefore no test of whether two fonts are the same.
  EXPECT_NE(found.Get(), font.Get());
  EXPECT_EQ(AsFont(found)->GetImplementation(), AsFont(font)->GetImplementation());
  EXPECT_TRUE(found->IsKindOf(classid::kBitmapFont));
  // Stored under key + kind: another kind of the same key is another font.
  EXPECT_FALSE(dictionary.FindFont(key, 4));
  EXPECT_TRUE(dictionary.ContainsFont(key, 3));
  EXPECT_EQ(dictionary.GetCount(GCountedPtrDictionaryNT::kFontTable), 1u);
  // Removal unmarks: the record no longer names this owner's (key, 3).
  EXPECT_TRUE(dictionary.RemoveFont(key, 3));
  EXPECT_FALSE(dictionary.RemoveFont(key, 3));
  EXPECT_FALSE(GFontMetricsCacheNT::Instance().IsMarked(key, 3, &owner));
  EXPECT_FALSE(dictionary.FindFont(key, 3));
}

TEST_F(FontDictionaryTest, AKeyMarkedOnlyByAnotherOwnerIsNotFound) {
  // Neither owner is given a dictionary, so nothing but the explicit calls below changes the
  // table.
  RecordingOwner mine, other;
  GFontDictionaryNT dictionary(&mine);
  const uint32_t key = FreshKey();
  GCountedPtr font = NewFont();
  dictionary.InsertFont(key, AsFont(font), 5);
  GFontMetricsCacheNT& cache = GFontMetricsCacheNT::Instance();
  // The table holds the font, but the record says only the other owner has it.
  cache.Unmark(key, 5, &mine);
  cache.Mark(key, 5, &other);
  EXPECT_FALSE(dictionary.FindFont(key, 5));
  EXPECT_FALSE(dictionary.ContainsFont(key, 5));
  // The count is still 1, so the two refusals above come from the record and not from a missing
  // table entry.
  EXPECT_EQ(dictionary.GetCount(GCountedPtrDictionaryNT::kFontTable), 1u);
  // The owner is a local object while the record lives as long as the process; its mark has to go
  // before the pointer dangles.
  cache.RemoveOwner(&other);
}

TEST_F(FontDictionaryTest, TheEndOfARealisationCallsBackEveryDeviceThatKeepsItsFonts) {
  RecordingOwner first, second;
  GFontDictionaryNT one(&first), two(&second);
  // Both owners need their dictionary here, since the table counts below fall to 0 only if the
  // callback really drops the entries.
  first.dictionary = &one;
  second.dictionary = &two;
  const uint32_t key = FreshKey();
  GCountedPtr a = NewFont(), b = NewFont(), c = NewFont();
  one.InsertFont(key, AsFont(a), 0);
  one.InsertFont(key, AsFont(b), 18);
  two.InsertFont(key, AsFont(c), 0);
  GFontMetricsCacheNT& cache = GFontMetricsCacheNT::Instance();
  // Taken as a baseline, because other tests may have left keys in the process-wide record.
  const uint32_t keys = cache.GetKeyCount();
  FONTOBJ fo{};
  // The reverse of how a key is formed: the realisation's iUniq times 32 gives the key, and all
  // kinds of that key end together.
  fo.iUniq = key / 32;
  ForgetFontRealisation(&fo);
  // One callback for each kind the owner keeps, in rising order of kind; the second owner hears
  // only of its own kind 0.
  EXPECT_EQ(first.calls, (std::vector<std::pair<uint32_t, int>>{{key, 0}, {key, 18}}));
  EXPECT_EQ(second.calls, (std::vector<std::pair<uint32_t, int>>{{key, 0}}));
  EXPECT_EQ(one.GetCount(GCountedPtrDictionaryNT::kFontTable), 0u);
  EXPECT_EQ(two.GetCount(GCountedPtrDictionaryNT::kFontTable), 0u);
  // Three marks, spread over two owners and two kinds, count as a single key, hence a drop of one.
  EXPECT_EQ(cache.GetKeyCount(), keys - 1);
  // The fonts live on with whoever else holds them; a second end finds nothing.
  EXPECT_EQ(AsFont(a)->GetImplementation()->GetUseCount(), 1);
  EXPECT_FALSE(cache.RemoveKey(key));
}

TEST_F(FontDictionaryTest, AMissingKeyOrOwnerChangesNothing) {
  RecordingOwner owner, stranger;
  GFontMetricsCacheNT& cache = GFontMetricsCacheNT::Instance();
  const uint32_t key = FreshKey();
  // Asking about an unknown key must not create it: the RemoveKey two lines down would otherwise
  // find an entry and answer true.
  EXPECT_FALSE(cache.Unmark(key, 1, &owner));
  EXPECT_FALSE(cache.IsMarked(key, 1, &owner));
  EXPECT_FALSE(cache.RemoveKey(key));
  cache.Mark(key, 1, &owner);
  // The key and kind match but the owner does not, so the mark must survive for the owner that set
  // it.
  EXPECT_FALSE(cache.Unmark(key, 1, &stranger));
  EXPECT_TRUE(cache.IsMarked(key, 1, &owner));
  EXPECT_TRUE(cache.RemoveKey(key));
  // Exactly one callback, from the successful RemoveKey; the refused calls before it notified
  // nobody.
  EXPECT_EQ(owner.calls.size(), 1u);
}

TEST_F(FontDictionaryTest, FontsTheOtherDeviceLacksMoveToItAndTheRestAreReleased) {
  RecordingOwner oldOwner, newOwner;
  GFontDictionaryNT from(&oldOwner), to(&newOwner);
  // k1 is present on both sides with different fonts, k2 only on the old side. This covers both
  // the conflict and the plain move.
  const uint32_t k1 = FreshKey(), k2 = FreshKey();
  GCountedPtr shared = NewFont(), moving = NewFont(), kept = NewFont();
  from.InsertFont(k1, AsFont(shared), 0);
  from.InsertFont(k2, AsFont(moving), 2);
  to.InsertFont(k1, AsFont(kept), 0);
  std::vector<std::pair<uint32_t, int>> missing;
  // The order of the owners matters: the result lists what the first has and the second lacks, so
  // k1 is left out and only (k2, 2) remains.
  GFontMetricsCacheNT::Instance().CollectMissing(&oldOwner, &newOwner, missing);
  EXPECT_EQ(missing, (std::vector<std::pair<uint32_t, int>>{{k2, 2}}));
  from.MoveFontsTo(to);
  EXPECT_EQ(from.GetCount(GCountedPtrDictionaryNT::kFontTable), 0u);
  EXPECT_EQ(to.GetCount(GCountedPtrDictionaryNT::kFontTable), 2u);
  GCountedPtr moved = to.FindFont(k2, 2);
  ASSERT_TRUE(moved);
  EXPECT_EQ(AsFont(moved)->GetImplementation(), AsFont(moving)->GetImplementation());
  GCountedPtr stays = to.FindFont(k1, 0);
  ASSERT_TRUE(stays);
  // On a conflict the receiver's own font wins; the one from the old device does not overwrite it.
  EXPECT_EQ(AsFont(stays)->GetImplementation(), AsFont(kept)->GetImplementation());
  // The old owner's mark goes even for the font that was not moved, so a later end of that
  // realisation will not call it back.
  EXPECT_FALSE(GFontMetricsCacheNT::Instance().IsMarked(k1, 0, &oldOwner));
}

TEST_F(FontDictionaryTest, TablesReplaceAndTheDownloadCounterCounts) {
  RecordingOwner owner;
  GFontDictionaryNT dictionary(&owner);
  GCountedPtr first = NewFont(), second = NewFont();
  dictionary.Insert(GCountedPtrDictionaryNT::kFirstTable, 64, first.Get());
  dictionary.Insert(GCountedPtrDictionaryNT::kFirstTable, 64, second.Get());  // replaces, releasing the first
  EXPECT_EQ(dictionary.GetCount(GCountedPtrDictionaryNT::kFirstTable), 1u);
  EXPECT_EQ(dictionary.Find(GCountedPtrDictionaryNT::kFirstTable, 64).Get(), second.Get());
  EXPECT_FALSE(dictionary.Contains(GCountedPtrDictionaryNT::kThirdTable, 64));
  GCountedPtr taken = dictionary.Take(GCountedPtrDictionaryNT::kFirstTable, 64);
  EXPECT_EQ(taken.Get(), second.Get());
  // Reading does not advance the counter: it starts at 1, and after this read and two advances it
  // stands at 3. A reset returns it to 1, not 0.
  EXPECT_EQ(dictionary.GetNextDownloadNumber(), 1);
  dictionary.AdvanceDownloadNumber();
  dictionary.AdvanceDownloadNumber();
  EXPECT_EQ(dictionary.GetNextDownloadNumber(), 3);
  dictionary.ResetDownloadNumber();
  EXPECT_EQ(dictionary.GetNextDownloadNumber(), 1);
}

TEST_F(FontDictionaryTest, TwoDevicesKeepFontsWhileAThirdThreadEndsTheirRealisations) {
  GPrinterIdentity identity(nullptr, u"Printer", u"Driver", u"Port", 0);
  GDeviceNT deviceA(identity), deviceB(identity);
  ASSERT_NE(deviceA.GetFontDictionary(), nullptr);
  ASSERT_NE(deviceB.GetFontDictionary(), nullptr);
  const uint32_t base = FreshKey();
  // The calls are made only to reserve the keys. With base they form one run, base + 32 * i for i
  // from 0 to 63, which the lambda and both sweeps compute again by hand.
  for (int i = 0; i < 63; ++i) FreshKey();  // 64 keys of this test
  std::atomic<bool> stop{false};
  std::atomic<int> found{0};
  auto work = [&](GDeviceNT& device, int seed) {
    GFontDictionary& dictionary = *device.GetFontDictionary();
    for (int round = 0; round < 400; ++round) {
      // As 7 and 64 share no factor, any 64 consecutive rounds visit each key once. Seed 1 starts
      // at base + 32, then base + 256. Both workers use the same 64 keys, so they meet each other
      // and the destroyer.
      const uint32_t key = base + 32 * static_cast<uint32_t>((round * 7 + seed) % 64);
      const int kind = (round + seed) % GFontDictionary::kKindCount;
      GCountedPtr font = NewFont();
      dictionary.InsertFont(key, AsFont(font), kind);
      // The find may come back empty, because the destroyer can end the realisation right after
      // the insert. A hit is therefore counted, not required, and the counted pointer holds the
      // handle during the check.
      if (GCountedPtr again = dictionary.FindFont(key, kind)) {
        ++found;
        EXPECT_TRUE(again->IsKindOf(classid::kFont));
      }
      // The result is ignored, since the entry may already have gone with its realisation.
      if (round % 5 == 0) dictionary.RemoveFont(key, kind);
    }
  };
  std::thread destroyer([&] {
    // The flag is read between whole sweeps, so the thread always finishes the 64 keys it has
    // begun.
    while (!stop.load()) {
      for (uint32_t i = 0; i < 64; ++i) {
        FONTOBJ fo{};
        fo.iUniq = (base + 32 * i) / 32;
        ForgetFontRealisation(&fo);
      }
    }
  });
  std::thread a([&] { work(deviceA, 1); });
  std::thread b([&] { work(deviceB, 2); });
  a.join();
  b.join();
  // Set only after both workers have been joined, so realisations keep ending for as long as fonts
  // are being inserted.
  stop = true;
  destroyer.join();
  // Guards against a run in which each find lost the race and the check inside the lambda never
  // ran.
  EXPECT_GT(found.load(), 0);
  // Whatever is left ends with its realisations.
  for (uint32_t i = 0; i < 64; ++i) {
    // The last sweep is needed because a worker can insert a key after the destroyer has passed
    // it. No other thread of the test is running by now, so the counts below are exact.
    FONTOBJ fo{};
    fo.iUniq = (base + 32 * i) / 32;
    ForgetFontRealisation(&fo);
  }
  EXPECT_EQ(static_cast<GCountedPtrDictionaryNT*>(deviceA.GetFontDictionary())->GetCount(GCountedPtrDictionaryNT::kFontTable), 0u);
  EXPECT_EQ(static_cast<GCountedPtrDictionaryNT*>(deviceB.GetFontDictionary())->GetCount(GCountedPtrDictionaryNT::kFontTable), 0u);
}

// A lock whose steps answer what the test says.
class ScriptedLock final : public GLock {
 public:
  // The two results are fixed at construction and nothing is actually locked, so the lock suits
  // only single-threaded use.
  ScriptedLock(int acquire, int release) : acquire_(acquire), release_(release) {}
  int Acquire() override { return acquire_; }
  int Release() override { return release_; }

 private:
  int acquire_, release_;
};

// Platform services whose locks fail as scripted.
class FailingLockPlatform final : public GPlatformNT {
 public:
  FailingLockPlatform(int acquire, int release) : acquire_(acquire), release_(release) {}
  // Each slot gets a lock of its own, and all of them give the same two answers.
  void CreateLock(GLockSlot& slot) override { slot.Fill(std::make_unique<ScriptedLock>(acquire_, release_)); }

 private:
  int acquire_, release_;
};

// Carries the report out of the terminator to the catch block.
struct Ended {
  GErrorReport report;
};
// Throwing replaces ending the process: control leaves the failing call at once and the test can
// go on with its next case.
void ThrowOnEnd(const GErrorReport& report) { throw Ended{report}; }

TEST_F(FontDictionaryTest, AFailingLockOfTheFontMetricsRecordIsACriticalError) {
  const GProcessTerminator previous = SetProcessTerminator(&ThrowOnEnd);
  const struct {
    int acquire, release;
    uint16_t id;
  } cases[] = {{-1, 0, 301}, {0, -2, 302}};
  for (const auto& c : cases) {
    ReleaseCodePageService();
    delete GetOSFactory();
    // The old factory must be gone before the new one registers, and the code page service is
    // released before its factory, as in TearDown.
    new FailingLockPlatform(c.acquire, c.release);  // registers itself
    // A record of its own instead of the process-wide instance, created once the failing platform
    // is in place. It is destroyed at the end of each pass, before the next pass deletes that
    // platform.
    GFontMetricsCacheNT cache;
    RecordingOwner owner;
    try {
      cache.Mark(64, 0, &owner);
      // Reached only if Mark returns normally, that is, if the lock's failure went unnoticed.
      ADD_FAILURE() << "no critical error for " << c.id;
    } catch (const Ended& ended) {
      EXPECT_EQ(ended.report.kind, 2);
      EXPECT_EQ(ended.report.id, c.id);
      EXPECT_STREQ(ended.report.source, "ntfntmtr");
    }
  }
  // The terminator is process-wide, so later tests would otherwise get exceptions from it.
  SetProcessTerminator(previous);
}

// ---- angles, lengths and character sets -------------------------------------------------------------------

TEST(DeviceFontGeometry, AngleOfVectorMeasuresFromTheYAxis) {
  // Angles grow from the positive y axis towards positive x, in whole degrees rounded to the
  // nearest. For (-1, 5) the base angle is about 11.3, and 360 - 11.3 = 348.7 gives 349.
  struct Case {
    int64_t x, y;
    int32_t angle;
  };
  const Case cases[] = {
      {0, 5760, 0},      {5760, 0, 90},      {0, -5760, 180},    {-5760, 0, 270},  {-5760, 5760, 315},
      {1, 0, 90},        {5760, 5760, 45},   {5760, -5760, 135}, {-5760, -5760, 225},
      {0, 0, 0},         {-1, 200, 0},       // a base of 0 in the last quadrant is 0, not 360
      {-1, 5, 349},
      {100000, 100000, 45},                 // halved into 16 bits first
      {1000, 57, 87},    {57, 1000, 3},     // tan(86.5) < 1000/57 < tan(87.5)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(GDeviceNT::AngleOfVector(c.x, c.y), c.angle);
  }
}

// Exact lengths stay as they are, and any fraction goes up: (10, 1) is about 10.05 and gives 11,
// (70000, 1) gives 70001. For (65535, 65535) the sum of squares is 8589672450, more than 32 bits
// hold.
TEST(DeviceFontGeometry, VectorLengthIsTheEuclideanLengthRoundedUp) {
  struct Case {
    int64_t x, y, length;
  };
  const Case cases[] = {{0, 0, 0}, {0, -7, 7}, {3, 4, 5}, {-3, 4, 5}, {1, 1, 2}, {10, 1, 11},
                        {100, 100, 142}, {5760, 5760, 8146}, {70000, 1, 70001}, {65535, 65535, 92681}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(GDeviceNT::VectorLength(c.x, c.y), c.length);
  }
}

// An IFIMETRICS with the family name and the character-set list after it.
struct IfiWithName {
  // Made of 64-bit words so that the structure laid over it is aligned to 8 bytes.
  std::vector<uint64_t> storage;
  // Points into storage. A copy of this struct would still point at the storage of the object it
  // was copied from.
  IFIMETRICS* ifi = nullptr;
  IfiWithName(const std::u16string& family, BYTE charset, const std::vector<BYTE>& charsets = {}) {
    const size_t nameAt = sizeof(IFIMETRICS);
    // The name takes two bytes a character plus a terminating zero: for "Face" the list starts 10
    // bytes after the name.
    const size_t setsAt = nameAt + 2 * (family.size() + 1);
    const size_t size = setsAt + charsets.size() + 1;
    // Rounded up to whole words. The zero fill also supplies the name's terminator and every field
    // not set below.
    storage.assign((size + 7) / 8, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
    ifi = reinterpret_cast<IFIMETRICS*>(bytes);
    ifi->cjThis = static_cast<ULONG>(size);
    ifi->dpwszFamilyName = static_cast<PTRDIFF>(nameAt);
    std::memcpy(bytes + nameAt, family.data(), 2 * family.size());
    ifi->dpCharSets = static_cast<PTRDIFF>(setsAt);
    // An empty vector may have a null data pointer, which memcpy must not be given even for a
    // length of 0.
    if (!charsets.empty()) std::memcpy(bytes + setsAt, charsets.data(), charsets.size());
    // Ends the list. With no character sets given it is the only entry, so a reader finds the end
    // at once.
    bytes[setsAt + charsets.size()] = DEFAULT_CHARSET;
    ifi->jWinCharSet = charset;
  }
};

class DeviceFontCharsetTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    CreatePlatformServices();
    GetOSFactory()->SetEngineVersion(0x20000);  // as the driver's enable hands it over: system generation 5
  }
  void TearDown() override {
    ReleaseCodePageService();
    delete GetOSFactory();
    drvtest::PlatformFixture::TearDown();
  }
};

TEST_F(DeviceFontCharsetTest, CharacterSetsMapToSymbolSets) {
  const IfiWithName plain(u"Face", 0);
  // 134 gives 19 here because the name "Face" does not mention GB2312; the next test covers the
  // names that turn it into 18.
  const std::pair<BYTE, int32_t> cases[] = {{0, 4},    {2, 3},    {128, 17}, {129, 21}, {130, 22}, {136, 23},
                                            {161, 7},  {162, 6},  {177, 8},  {178, 9},  {186, 12}, {204, 14},
                                            {222, 15}, {238, 5},  {255, 0},  {77, 0},   {134, 19}};
  for (const auto& [charset, symbolSet] : cases) {
    SCOPED_TRACE(int(charset));
    EXPECT_EQ(GDeviceNT::CharsetToSymbolSet(charset, *plain.ifi), symbolSet);
  }
}

TEST_F(DeviceFontCharsetTest, SimplifiedChineseNamesThatSayGB2312Give18) {
  winplat::control::SetAnsiCodePage(936);
  const std::pair<std::u16string, int32_t> cases[] = {
      {u"SimGB2312", 18},
      {u"@GB2312 Song", 18},
      {u"\uFF27\uFF22" u"2312 Hei", 18},                // full-width letters, ASCII digits
      {u"@\uFF27\uFF22\uFF12\uFF13\uFF11\uFF12", 18},  // full-width letters and digits
      {u"\uFF27\uFF22" u"18030", 19},                   // the letters followed by something else
      {u"Song", 19},
      {u"GB", 19},
  };
  for (const auto& [family, symbolSet] : cases) {
    // Only a label: narrowing cuts the full-width characters to their low byte. The check itself
    // uses the untouched name.
    SCOPED_TRACE(std::string(family.begin(), family.end()));
    const IfiWithName face(family, 134);
    EXPECT_EQ(GDeviceNT::CharsetToSymbolSet(134, *face.ifi), symbolSet);
  }
}

TEST_F(DeviceFontCharsetTest, TheRunKindChoosesTheSymbolSet) {
  // Low kinds index this list: kind 1 picks 238, which maps to 5, and kind 2 picks 204, which maps
  // to 14. Kind 7 lies past the three entries and falls back to character set 0, which maps to 4.
  const IfiWithName latin(u"Face", 0, {0, 238, 204});
  const IfiWithName symbol(u"Symbols", SYMBOL_CHARSET, {2});
  struct Case {
    // Borrowed from the two locals above, which outlive the loop.
    const IfiWithName* face;
    int kind;
    int32_t symbolSet;
  };
  const Case cases[] = {
      {&latin, 0, 4},   {&latin, 1, 5},    {&latin, 2, 14},  {&latin, 7, 4},  // past the list: the face's own set
      {&latin, 16, 16}, {&latin, 17, 16},  {&latin, 18, 1},  {&latin, 19, 1}, {&latin, 25, 4},
      {&symbol, 0, 3},  {&symbol, 16, 16},  // symbol fonts keep Unicode on this system generation
      {&symbol, 18, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(GDeviceNT::GetRunSymbolSet(*c.face->ifi, c.kind), c.symbolSet);
  }
}

}  // namespace
