// The downloaded-font bookkeeping: handles, the list's printer memory, eviction and release, and the
// rule by which the PCL XL list finds an already sent font.
#include "pclxl/dlfont.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fontsupport.h"
#include "pclxl/ostrel.h"
#include "printer/devfont.h"

namespace {

using drvtest::GTestBitmapFont;
using drvtest::GTestFontImp;

// A PCL XL back-end that records the fonts it is asked to remove instead of writing them.
class RecordingDevice : public GOstrel {
 public:
  // Names are kept in call order with repeats, so a test that compares the whole vector also
  // checks the order of removal and that no font is removed twice.
  void RemoveFont(const std::string& font_name) override { removed.push_back(font_name); }
  std::vector<std::string> removed;
};

// A font that counts its deletions, and a handle that can wrap it.
struct CountedFont : GDownloadedFont {
  // `deleted` is borrowed: the counter has to outlive the font, because the destructor writes
  // through it.
  CountedFont(GPDLDevice* device, int* deleted) : GDownloadedFont(device), deleted_(deleted) {}
  ~CountedFont() override { ++*deleted_; }
  int* deleted_;
};

// Takes a raw font pointer, so handing it a new font and then cloning is enough to exercise the
// use count. The font goes with its last handle.
class CountedHandle : public GFontHandle {
 public:
  explicit CountedHandle(GDownloadedFont* font) : GFontHandle(font) {}
  // The clone wraps the same font object, not a copy. That is why one clone takes the use count
  // from 1 to 2 and the font's destructor still runs just once.
  std::unique_ptr<GFontHandle> Clone() const override { return std::make_unique<CountedHandle>(Font()); }
};

// A downloaded font of the given kind, holding `bytes` of printer memory and stamped `stamp`.
std::unique_ptr<GOstrelFontHandle> DownloadDlfont(GPDLDevice* device, const std::string& name, GDownloadKind kind,
                                            uint32_t bytes, uint32_t stamp) {
  auto h = std::make_unique<GOstrelFontHandle>(device);
  h->SetName(name);
  h->SetKind(kind);
  h->SetLastUse(stamp);
  // Adding bytes also charges the device's memory budget, so callers that pass a non-zero size
  // Reset the budget first. With 0 the call is skipped, which leaves an entry that has nothing at
  // the printer.
  if (bytes != 0) h->AddBytesUsed(bytes);
  return h;
}

TEST(FontHandle, AHandleCloneKeepsTheFontAliveUntilTheLastHandleGoes) {
  RecordingDevice device;
  int deleted = 0;
  auto first = std::make_unique<CountedHandle>(new CountedFont(&device, &deleted));
  first->SetName("F1");
  std::unique_ptr<GFontHandle> clone = first->Clone();
  EXPECT_EQ(clone->GetUseCount(), 2);
  // Dropping the original handle takes the count from 2 to 1, so the font has to survive and stay
  // readable through the clone.
  first.reset();
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(clone->GetName(), "F1");
  EXPECT_EQ(clone->GetUseCount(), 1);
  clone.reset();
  EXPECT_EQ(deleted, 1);
}

// Release hinges on the bytes held. With a non-zero charge it returns the bytes to the budget and
// clears the record of sent glyphs, and it asks the device to remove the font unless the font is
// resident. With 0 bytes it leaves everything as it was.
TEST(FontHandle, ReleaseRemovesADownloadGivesItsMemoryBackAndForgetsWhatWasSent) {
  struct Case {
    GDownloadKind kind;
    uint32_t bytes;
    std::vector<std::string> removed;
  } cases[] = {
      {GDownloadKind::kTrueType, 300, {"F"}},
      {GDownloadKind::kBitmap, 40, {"F"}},
      {GDownloadKind::kResident, 10, {}},    // a resident font is not removed, but its charge goes
      {GDownloadKind::kTrueType, 0, {}},     // nothing at the printer: nothing to do
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    RecordingDevice device;
    device.GetMemoryBudget().Reset(1000);
    auto h = DownloadDlfont(&device, "F", c.kind, c.bytes, 1);
    // The character count is set to tell it apart from the glyph count: 95 has to survive Release
    // in every case, while the 3 glyphs are forgotten when there was a charge.
    h->SetCharCount(95);
    h->AddGlyphCount(3);
    h->MarkSent(0x41);
    // A second key, 0x10007, lies above the 16-bit range, so forgetting is checked for large keys
    // as well as for 0x41.
    h->MarkSent(0x10000 + 7);
    EXPECT_EQ(device.GetMemoryBudget().GetUsed(), c.bytes);
    h->Release();
    EXPECT_EQ(device.removed, c.removed);
    EXPECT_EQ(device.GetMemoryBudget().GetUsed(), 0u);
    EXPECT_EQ(h->GetBytesUsed(), 0u);
    // A released font stays valid and its handle usable; it is the end of the list that makes a
    // font invalid.
    EXPECT_TRUE(h->IsValid());
    EXPECT_EQ(h->GetCharCount(), 95);
    if (c.bytes != 0) {
      EXPECT_EQ(h->GetGlyphCount(), 0);
      EXPECT_FALSE(h->IsSent(0x41));
      EXPECT_FALSE(h->IsSent(0x10007));
    } else {
      // With no bytes charged Release has nothing to undo, so the glyph count and the sent marks
      // stay.
      EXPECT_EQ(h->GetGlyphCount(), 3);
      EXPECT_TRUE(h->IsSent(0x41));
    }
  }
}

TEST(DownloadedFontList, TotalBytesAndReleaseAll) {
  RecordingDevice device;
  device.GetMemoryBudget().Reset(10000);
  GOstrelDownloadedFontList list;
  EXPECT_EQ(list.TotalBytes(), 0u);
  // Empty metrics and request will do here, since these tests do not look fonts up with Find.
  list.Add({}, {}, DownloadDlfont(&device, "R", GDownloadKind::kResident, 100, 1));
  list.Add({}, {}, DownloadDlfont(&device, "B", GDownloadKind::kBitmap, 250, 2));
  list.Add({}, {}, DownloadDlfont(&device, "T", GDownloadKind::kTrueType, 4000, 3));
  list.Add({}, {}, DownloadDlfont(&device, "E", GDownloadKind::kTrueType, 0, 4));
  // 100 + 250 + 4000 + 0: resident fonts count towards the total too, and the list's sum agrees
  // with the device's budget.
  EXPECT_EQ(list.TotalBytes(), 4350u);
  EXPECT_EQ(device.GetMemoryBudget().GetUsed(), 4350u);

  list.ReleaseAll();
  EXPECT_EQ(list.TotalBytes(), 0u);
  EXPECT_EQ(device.GetMemoryBudget().GetUsed(), 0u);
  // Removal follows the order of adding. R is missing because it is resident, and E because it
  // held no memory, although the bytes of R are given back all the same.
  EXPECT_EQ(device.removed, (std::vector<std::string>{"B", "T"}));
  list.ReleaseAll();
  EXPECT_EQ(device.removed.size(), 2u) << "a released font has nothing left to remove";
}

// One call evicts at most one font: the one with the lowest stamp among those that are not
// resident and hold memory. It returns the bytes freed, and 0 means there was no candidate.
TEST(DownloadedFontList, EvictionReleasesTheLeastRecentlyUsedDownload) {
  struct Font {
    const char* name;
    GDownloadKind kind;
    uint32_t bytes;
    // Unsigned, so 0xFFFFFFFF is the most recent use. Compared as a signed number it would be -1,
    // and A would be evicted ahead of the font stamped 1.
    uint32_t stamp;
  };
  struct Case {
    const char* what;
    std::vector<Font> fonts;
    uint32_t freed;
    std::vector<std::string> removed;
  } cases[] = {
      {"stamps 5 and 3", {{"A", GDownloadKind::kTrueType, 10, 5}, {"B", GDownloadKind::kBitmap, 20, 3}}, 20, {"B"}},
      {"a resident font is never evicted",
       {{"R", GDownloadKind::kResident, 30, 0}, {"A", GDownloadKind::kTrueType, 10, 9}}, 10, {"A"}},
      {"a font holding no memory is passed over",
       {{"E", GDownloadKind::kBitmap, 0, 1}, {"A", GDownloadKind::kTrueType, 10, 9}}, 10, {"A"}},
      {"equal stamps: the earlier entry",
       {{"A", GDownloadKind::kTrueType, 10, 4}, {"B", GDownloadKind::kTrueType, 20, 4}}, 10, {"A"}},
      {"stamps compare unsigned",
       {{"A", GDownloadKind::kTrueType, 10, 0xFFFFFFFF}, {"B", GDownloadKind::kBitmap, 20, 1}}, 20, {"B"}},
      {"no candidate", {{"R", GDownloadKind::kResident, 30, 0}, {"E", GDownloadKind::kBitmap, 0, 0}}, 0, {}},
      {"empty list", {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingDevice device;
    device.GetMemoryBudget().Reset(1000);
    GOstrelDownloadedFontList list;
    uint32_t total = 0;
    for (const Font& f : c.fonts) {
      list.Add({}, {}, DownloadDlfont(&device, f.name, f.kind, f.bytes, f.stamp));
      total += f.bytes;
    }
    EXPECT_EQ(list.EvictLeastRecentlyUsed(), c.freed);
    EXPECT_EQ(device.removed, c.removed);
    // In the first case 10 + 20 bytes are held and B's 20 are freed, so both the list and the
    // budget must show 10.
    EXPECT_EQ(list.TotalBytes(), total - c.freed);
    EXPECT_EQ(device.GetMemoryBudget().GetUsed(), total - c.freed);
  }
}

TEST(DownloadedFontList, EvictionMakesRoomInThePrinterMemoryOldestFirst) {
  RecordingDevice device;
  GMemoryBudget& budget = device.GetMemoryBudget();
  budget.Reset(1000);
  GOstrelDownloadedFontList list;
  list.Add({}, {}, DownloadDlfont(&device, "A", GDownloadKind::kTrueType, 300, 7));
  list.Add({}, {}, DownloadDlfont(&device, "B", GDownloadKind::kBitmap, 200, 2));
  list.Add({}, {}, DownloadDlfont(&device, "R", GDownloadKind::kResident, 100, 1));
  list.Add({}, {}, DownloadDlfont(&device, "C", GDownloadKind::kTrueType, 350, 4));
  // 1000 less 300 + 200 + 100 + 350.
  EXPECT_EQ(budget.GetRemaining(), 50u);

  // A font of 700 bytes needs room: evict until it fits or nothing more can go.
  std::vector<uint32_t> freed;
  // Remaining memory goes 50, 250 (B, stamp 2), 600 (C, stamp 4), 900 (A, stamp 7), and the loop
  // ends there because 900 covers the 700. R has the oldest stamp, 1, yet is passed over.
  while (budget.GetRemaining() < 700) {
    const uint32_t n = list.EvictLeastRecentlyUsed();
    // Without this exit the loop would spin forever once only resident or empty fonts are left,
    // since the remaining memory would no longer change.
    if (n == 0) break;
    freed.push_back(n);
  }
  EXPECT_EQ(device.removed, (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(freed, (std::vector<uint32_t>{200, 350, 300}));
  EXPECT_EQ(budget.GetRemaining(), 900u);
  EXPECT_EQ(list.TotalBytes(), 100u);
  EXPECT_EQ(list.EvictLeastRecentlyUsed(), 0u) << "only the resident font is left";
}

TEST(DownloadedFontList, AGoneListLeavesItsFontsInvalidAndTheyNeverCallTheDevice) {
  RecordingDevice device;
  device.GetMemoryBudget().Reset(1000);
  std::unique_ptr<GFontHandle> kept;
  {
    // The inner scope ends the list's life while `kept` still holds the font. The device is
    // declared outside it and so outlives both.
    GOstrelDownloadedFontList list;
    auto h = DownloadDlfont(&device, "A", GDownloadKind::kTrueType, 300, 1);
    kept = h->Clone();
    list.Add({}, {}, std::move(h));
  }
  ASSERT_FALSE(kept->IsValid());
  // The list's own handle went with the list, leaving `kept` as the only one.
  EXPECT_EQ(kept->GetUseCount(), 1);
  kept->AddBytesUsed(10);
  kept->Release();
  EXPECT_TRUE(device.removed.empty());
  // Still the 300 charged at download: on an invalid font AddBytesUsed does not raise it to 310,
  // and Release neither gives the bytes back nor calls RemoveFont.
  EXPECT_EQ(device.GetMemoryBudget().GetUsed(), 300u);
}

// ---- Find ----------------------------------------------------------------------------------------------------

GFontMetrics BaseMetrics() {
  // The key the Find tests store for each entry; a case changes single fields of a copy to see
  // which ones its kind compares.
  GFontMetrics m;
  m.typefaceName = "Serif";
  m.weight = 400;
  m.symbolSet = 1;
  m.emHeight = 50;
  m.xScale = 1.0f;
  m.yScale = 1.0f;
  return m;
}

GFontRequest BaseRequest() {
  GFontRequest q;
  q.requestedWeight = 400;
  return q;
}

using MetricsEdit = void (*)(GFontMetrics&);
using RequestEdit = void (*)(GFontRequest&);

// Two overloads for "no change"; the function pointer type of the Case field picks the right one.
void Same(GFontMetrics&) {}
void Same(GFontRequest&) {}

// TrueType entries compare typeface, italic, weight, symbol set and the vertical flag, but ignore
// size, scale and character angle, as one download serves all sizes. Bitmap entries also depend on
// em height, both scales, the angle and the requested weight and italic. Resident entries match
// only a request for a resident font, and size, scale and angle matter only when their description
// is not scalable.
TEST(OstrelDownloadedFontList, FindMatchesAnEntryByTheRuleOfItsKind) {
  struct Case {
    const char* what;
    GDownloadKind entry_kind;
    int32_t scalable;      // of a resident entry's description
    int16_t font_kind;     // 1 bitmap, 3 TrueType
    // 2 in the cases that ask for a resident font, 0 in the others.
    uint32_t font_flags;
    MetricsEdit metrics;   // of the font looked for, against the entry's
    RequestEdit request;
    bool found;
  } cases[] = {
      {"TrueType, same", GDownloadKind::kTrueType, 0, 3, 0, Same, Same, true},
      {"TrueType, other typeface", GDownloadKind::kTrueType, 0, 3, 0,
       [](GFontMetrics& m) { m.typefaceName = "Serif2"; }, Same, false},
      {"TrueType, typeface a prefix", GDownloadKind::kTrueType, 0, 3, 0,
       [](GFontMetrics& m) { m.typefaceName = "Seri"; }, Same, false},
      {"TrueType, other italic", GDownloadKind::kTrueType, 0, 3, 0, [](GFontMetrics& m) { m.italic = true; }, Same,
       false},
      {"TrueType, other weight", GDownloadKind::kTrueType, 0, 3, 0, [](GFontMetrics& m) { m.weight = 700; }, Same,
       false},
      {"TrueType, other symbol set", GDownloadKind::kTrueType, 0, 3, 0, [](GFontMetrics& m) { m.symbolSet = 2; },
       Same, false},
      {"TrueType, other size and scale", GDownloadKind::kTrueType, 0, 3, 0,
       [](GFontMetrics& m) { m.emHeight = 90; m.xScale = 2.0f; }, [](GFontRequest& q) { q.charAngle.Assign(90); },
       true},
      {"TrueType, other vertical flag", GDownloadKind::kTrueType, 0, 3, 0,
       [](GFontMetrics& m) { m.verticalFont = true; }, Same, false},
      {"TrueType entry, bitmap font", GDownloadKind::kTrueType, 0, 1, 0, Same, Same, false},
      {"TrueType entry, resident asked", GDownloadKind::kTrueType, 0, 3, 2, Same, Same, false},
      {"bitmap, same", GDownloadKind::kBitmap, 0, 1, 0, Same, Same, true},
      {"bitmap entry, TrueType font", GDownloadKind::kBitmap, 0, 3, 0, Same, Same, false},
      {"bitmap, other em height", GDownloadKind::kBitmap, 0, 1, 0, [](GFontMetrics& m) { m.emHeight = 51; }, Same,
       false},
      {"bitmap, other x scale", GDownloadKind::kBitmap, 0, 1, 0, [](GFontMetrics& m) { m.xScale = 1.5f; }, Same,
       false},
      {"bitmap, other y scale", GDownloadKind::kBitmap, 0, 1, 0, [](GFontMetrics& m) { m.yScale = 0.5f; }, Same,
       false},
      {"bitmap, other vertical flag", GDownloadKind::kBitmap, 0, 1, 0,
       [](GFontMetrics& m) { m.verticalFont = true; }, Same, false},
      {"bitmap, other requested weight", GDownloadKind::kBitmap, 0, 1, 0, Same,
       [](GFontRequest& q) { q.requestedWeight = 700; }, false},
      {"bitmap, other requested italic", GDownloadKind::kBitmap, 0, 1, 0, Same,
       [](GFontRequest& q) { q.requestedItalic = true; }, false},
      {"bitmap, other character angle", GDownloadKind::kBitmap, 0, 1, 0, Same,
       [](GFontRequest& q) { q.charAngle.Assign(90); }, false},
      {"resident, same", GDownloadKind::kResident, 0, 3, 2, Same, Same, true},
      {"resident scalable, other size", GDownloadKind::kResident, 1, 3, 2,
       [](GFontMetrics& m) { m.emHeight = 90; m.xScale = 2.0f; }, [](GFontRequest& q) { q.charAngle.Assign(90); },
       true},
      {"resident fixed, other size", GDownloadKind::kResident, 0, 3, 2, [](GFontMetrics& m) { m.emHeight = 90; },
       Same, false},
      {"resident fixed, other x scale", GDownloadKind::kResident, 0, 1, 2, [](GFontMetrics& m) { m.xScale = 2.0f; },
       Same, false},
      {"resident fixed, other character angle", GDownloadKind::kResident, 0, 1, 2, Same,
       [](GFontRequest& q) { q.charAngle.Assign(90); }, false},
      {"resident entry, no resident asked", GDownloadKind::kResident, 1, 3, 0, Same, Same, false},
      {"resident scalable, other typeface", GDownloadKind::kResident, 1, 3, 2,
       [](GFontMetrics& m) { m.typefaceName = "Sans"; }, Same, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingDevice device;
    // Repeats the base values "Serif", 1, 400 and 50, so an unedited font matches it. The entry is
    // given a pointer to it, so it is declared before the list and is destroyed after it.
    GDeviceFontDescription description("Serif", "", 1, {1}, 400, 0, 0, 0, c.scalable, 50, 0, 0);
    GOstrelDownloadedFontList list;
    // No memory is charged: Find does not require an entry to hold any, so the budget needs no
    // Reset here.
    auto entry = DownloadDlfont(&device, "F1", c.entry_kind, 0, 0);
    if (c.entry_kind == GDownloadKind::kResident) entry->SetDescription(&description);
    list.Add(BaseMetrics(), BaseRequest(), std::move(entry));

    GFontMetrics m = BaseMetrics();
    c.metrics(m);
    GFontRequest q = BaseRequest();
    c.request(q);
    // Set after the edit, so the flags come from the table whatever the edit did to the request.
    q.fontFlags = c.font_flags;
    GTestBitmapFont font(new GTestFontImp(c.font_kind, nullptr, m, q), nullptr);
    GFontHandle* found = list.Find(&font);
    EXPECT_EQ(found != nullptr, c.found);
    // Gives null when the font has no device data, which is what a failed Find has to leave
    // behind.
    auto* data = dynamic_cast<GFontHandle*>(font.GetDeviceData());
    if (c.found) {
      ASSERT_NE(found, nullptr);
      ASSERT_NE(data, nullptr) << "the font holds a clone of the entry's handle";
      EXPECT_EQ(data->GetName(), "F1");
      // One handle in the list and one clone held by the font.
      EXPECT_EQ(found->GetUseCount(), 2);
    } else {
      EXPECT_EQ(data, nullptr);
    }
  }
}

// T comes first in the list but is passed over by the resident request. R1 and R2 have equal keys,
// so only their order decides between them.
TEST(OstrelDownloadedFontList, FindAnswersTheFirstPassingEntryAndAResidentRequestOnlyResidentOnes) {
  RecordingDevice device;
  GOstrelDownloadedFontList list;
  list.Add(BaseMetrics(), BaseRequest(), DownloadDlfont(&device, "T", GDownloadKind::kTrueType, 0, 0));
  list.Add(BaseMetrics(), BaseRequest(), DownloadDlfont(&device, "R1", GDownloadKind::kResident, 0, 0));
  list.Add(BaseMetrics(), BaseRequest(), DownloadDlfont(&device, "R2", GDownloadKind::kResident, 0, 0));

  GTestBitmapFont downloaded(new GTestFontImp(3, nullptr, BaseMetrics(), BaseRequest()), nullptr);
  ASSERT_NE(list.Find(&downloaded), nullptr);
  // Looks up the same font a second time, when it already holds a handle from the first call; the
  // answer must not change.
  EXPECT_EQ(list.Find(&downloaded)->GetName(), "T");

  GFontRequest q = BaseRequest();
  q.fontFlags = fontflag::kResidentFont;
  GTestBitmapFont resident(new GTestFontImp(3, nullptr, BaseMetrics(), q), nullptr);
  ASSERT_NE(list.Find(&resident), nullptr);
  EXPECT_EQ(list.Find(&resident)->GetName(), "R1");
  // A null font is allowed and finds nothing.
  EXPECT_EQ(list.Find(nullptr), nullptr);
}

}  // namespace
