// The compact settings codec: its byte form, its round trips in both modes against the template of the
// printer model, and its behaviour on damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/attrclasses.h"
#include "core/assoc.h"
#include "core/custsize.h"
#include "core/dispstr.h"
#include "core/modelrec.h"
#include "core/objstream.h"
#include "runtime/setcodec.h"
#include "runtime/tests/prnenvtest.h"
#include "runtime/tests/samesettings.h"

namespace {

using drvtest::C;
using drvtest::EnvironmentTest;
using drvtest::SameSettings;
using drvtest::V;
using compactmode::kNarrow;
using compactmode::kWide;

// The bytes after the lead-in.
std::vector<uint8_t> Body(const GObject& object, int mode) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(GSettingsCodec::EncodeToBytes(object, mode, bytes));
  EXPECT_GE(bytes.size(), 20u);
  for (size_t i = 0; i < 20 && i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0x73);
  return std::vector<uint8_t>(bytes.begin() + 20, bytes.end());
}

TEST(SettingsCodecBytes, ValuesAndStringsAsTheFormatWritesThem) {
  EXPECT_EQ(Body(GValueAttribute(7, 253), kNarrow), (std::vector<uint8_t>{0x75, 0xFD, 0x00}));
  EXPECT_EQ(Body(GValueAttribute(25, 253), kNarrow), (std::vector<uint8_t>{0x03, 0xFD, 0x00, 0x19, 0x00}));
  EXPECT_EQ(Body(GStringAttribute("ab", 10), kWide),
            (std::vector<uint8_t>{0x07, 0x0A, 0x00, 0x00, 0x00, 0x03, 0x00, 0x61, 0x62, 0x00}));
  // Values 0 and 20 take the short form, -1 and 21 the long one.
  EXPECT_EQ(Body(GValueAttribute(0, 1), kNarrow)[0], 110);
  EXPECT_EQ(Body(GValueAttribute(20, 1), kNarrow)[0], 130);
  EXPECT_EQ(Body(GValueAttribute(-1, 1), kNarrow)[0], 3);
  EXPECT_EQ(Body(GValueAttribute(21, 1), kNarrow)[0], 3);
  // A composite: its length runs from the length field to the closing byte, plus 2.
  GAttributeComposite composite(5);
  composite.AddChild(new GValueAttribute(1, 6));
  EXPECT_EQ(Body(composite, kNarrow), (std::vector<uint8_t>{0x01, 0x01, 0x00, 0x05, 0x00, 0x07, 0x00, 0x6F, 0x06,
                                                            0x00, 0x00}));
  std::vector<uint8_t> none;
  EXPECT_FALSE(GSettingsCodec::EncodeToBytes(composite, 2, none));
}

class SettingsCodecTest : public EnvironmentTest {
 protected:
  // The job settings of the model, with every kind of setting the job settings may hold.
  GCountedPtr JobSettings() {
    GCountedPtr settings(env->BuildPrinterSettings());
    EXPECT_TRUE(settings);
    return settings;
  }
  GCountedPtr RoundTrip(const GObject& object, int mode) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(GSettingsCodec::EncodeToBytes(object, mode, bytes));
    return codec.DecodeBytes(bytes.data(), bytes.size(), env.get(), mode);
  }
  GSettingsCodec codec;
};

TEST_F(SettingsCodecTest, TheJobSettingsRoundTripInBothModes) {
  GCountedPtr settings = JobSettings();
  // Wide mode gives the tree back as it was; narrow mode takes the printer-wide subtrees and the
  // user-interface state from the template (here equal to the data) and appends them after the rest.
  GCountedPtr wide = RoundTrip(*settings, kWide);
  ASSERT_TRUE(wide);
  EXPECT_TRUE(wide->Equals(settings.Get()));
  GCountedPtr narrow = RoundTrip(*settings, kNarrow);
  ASSERT_TRUE(narrow);
  EXPECT_TRUE(SameSettings(narrow.Get(), settings.Get()));
  const uint32_t count = narrow->GetCount();
  ASSERT_GE(count, 3u);
  std::vector<int32_t> last;
  std::unique_ptr<GIterator> it = narrow->CreateIterator();
  for (uint32_t i = 0; it && it->Next(); ++i) {
    if (i >= count - 3) last.push_back(it->Current()->GetId());
  }
  std::sort(last.begin(), last.end());
  EXPECT_EQ(last, (std::vector<int32_t>{attrid::kPhysicalSettings, attrid::kSharedUIData, attrid::kPrinterWideData}));
  // The defaults copied from the template carry none of the template's own additions (the empty
  // watermark entry of the shared list).
  GObject* watermarks = narrow->FindById(attrid::kWatermarkList);
  ASSERT_NE(watermarks, nullptr);
  EXPECT_TRUE(watermarks->Equals(settings->FindById(attrid::kWatermarkList)));
  // Changed values come back as they were written.
  FindKind<GValueAttribute>(settings.Get(), 253)->SetValue(2);
  FindKind<GValueAttribute>(settings.Get(), 291)->SetValue(999);
  GCountedPtr back = RoundTrip(*settings, kNarrow);
  ASSERT_TRUE(back);
  EXPECT_EQ(drvtest::SettingValue(back.Get(), 253), 2);
  EXPECT_EQ(drvtest::SettingValue(back.Get(), 291), 999);
}

TEST_F(SettingsCodecTest, PrinterWideStoresRoundTripInBothModes) {
  GCountedPtr settings = JobSettings();
  for (int32_t store : {365, 366, 368}) {
    GCountedPtr subtree(settings->FindById(store)->DeepCopy());
    for (int mode : {kNarrow, kWide}) {
      GCountedPtr back = RoundTrip(*subtree, mode);
      ASSERT_TRUE(back) << store << " " << mode;
      EXPECT_TRUE(back->Equals(subtree.Get())) << store << " " << mode;
    }
  }
}

TEST_F(SettingsCodecTest, NarrowModeTakesNotThePrinterWideSubtreesFromTheData) {
  GCountedPtr settings = JobSettings();
  FindKind<GValueAttribute>(settings->FindById(365), 307)->SetValue(9);   // physical settings
  FindKind<GValueAttribute>(settings->FindById(368), 1300)->SetValue(7);  // printer-wide data
  GCountedPtr narrow = RoundTrip(*settings, kNarrow);
  GCountedPtr wide = RoundTrip(*settings, kWide);
  ASSERT_TRUE(narrow);
  ASSERT_TRUE(wide);
  // The template's defaults stand in for them.
  EXPECT_EQ(drvtest::SettingValue(narrow->FindById(365), 307), 1);
  EXPECT_EQ(drvtest::SettingValue(narrow->FindById(368), 1300), 3);
  EXPECT_EQ(drvtest::SettingValue(wide->FindById(365), 307), 9);
  EXPECT_EQ(drvtest::SettingValue(wide->FindById(368), 1300), 7);
}

TEST_F(SettingsCodecTest, TheTemplateFillsInUnknownAndMissingChildren) {
  GCountedPtr settings = JobSettings();
  // Children the template does not know are dropped; children missing from the data come from it.
  auto* data = C(360, {V(2, 253), V(5, 4242), new GStringAttribute("x", 4243)});
  GCountedPtr holder(data);
  GCountedPtr back = RoundTrip(*data, kWide);
  ASSERT_TRUE(back);
  EXPECT_EQ(drvtest::SettingValue(back.Get(), 253), 2);
  EXPECT_EQ(back->FindById(4242), nullptr);
  EXPECT_EQ(back->FindById(4243), nullptr);
  EXPECT_EQ(back->GetCount(), settings->GetCount());
  EXPECT_EQ(drvtest::SettingValue(back.Get(), 291), 1);
  // A composite whose children are all unknown comes back with the template's.
  GCountedPtr unknown(C(249, {V(1, 5000), V(2, 5001)}));
  GCountedPtr resolution = RoundTrip(*unknown, kNarrow);
  ASSERT_TRUE(resolution);
  EXPECT_TRUE(resolution->Equals(settings->FindById(249)));
  // A composite the template does not have gives nothing.
  GCountedPtr stray(C(4244, {V(1, 253)}));
  EXPECT_FALSE(RoundTrip(*stray, kWide));
  // Every entry of a list whose entries share one id is taken, and the template's entries then stay out.
  GCountedPtr shared(C(attrid::kSharedUIData,
                       {C(attrid::kWatermarkList, {C(0, {new GStringAttribute("A", 384)}),
                                                   C(0, {new GStringAttribute("B", 384)}),
                                                   C(0, {new GStringAttribute("C", 384)})})}));
  GCountedPtr sharedBack = RoundTrip(*shared, kWide);
  ASSERT_TRUE(sharedBack);
  GObject* entries = sharedBack->FindById(attrid::kWatermarkList);
  ASSERT_NE(entries, nullptr);
  std::vector<std::string> names;
  std::unique_ptr<GIterator> entry = entries->CreateIterator();
  while (entry && entry->Next()) {
    auto* name = FindKind<GStringAttribute>(entry->Current(), 384);
    names.push_back(name != nullptr ? name->GetString() : "?");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
  // The watermark template joins the shared list; the working custom size joins the custom sizes.
  const GObject* templ = codec.GetTemplate();
  ASSERT_NE(templ, nullptr);
  GObject* watermark = const_cast<GObject*>(templ)->FindById(attrid::kWatermarkRecord);
  ASSERT_NE(watermark, nullptr);
  EXPECT_EQ(watermark->GetCount(), 17u);
  EXPECT_EQ(drvtest::SettingValue(watermark, attrid::kWatermarkSize), 20);
  EXPECT_NE(const_cast<GObject*>(templ)->FindById(attrid::kWorkingCustomSize), nullptr);
}

// A current watermark of the older layout (a flag under 380 and the chosen name as a string under 381)
// reads as a record taken from the list (381 = 0) by the name it held, now under 383.
TEST_F(SettingsCodecTest, AnOlderCurrentWatermarkReadsAsTheListsRecordByName) {
  const struct {
    const char* olderName;  // a string under 381; none: the current layout
    const char* chosen;     // 383 in the data; none: missing
    const char* read;       // 383 read back
  } cases[] = {
      {"Draft", "", "Draft"}, {"Draft", nullptr, "Draft"}, {"", "SAMPLE", ""},
      {nullptr, "SAMPLE", "SAMPLE"}, {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.olderName != nullptr ? c.olderName : "-") + " " + (c.chosen != nullptr ? c.chosen : "-"));
    auto* watermark = C(attrid::kWatermark, {V(0, attrid::kWatermarkRecord)});
    if (c.olderName != nullptr) {
      watermark->AddChild(new GStringAttribute(c.olderName, attrid::kWatermarkSource));
    } else {
      watermark->AddChild(V(0, attrid::kWatermarkSource));
    }
    watermark->AddChild(V(0, attrid::kWatermarkPages));
    if (c.chosen != nullptr) watermark->AddChild(new GStringAttribute(c.chosen, attrid::kWatermarkChosenName));
    watermark->AddChild(V(2, attrid::kWatermarkNumber));
    GCountedPtr data(C(attrid::kPrintingDocument, {watermark}));
    for (int mode : {kNarrow, kWide}) {
      GCountedPtr back = RoundTrip(*data, mode);
      ASSERT_TRUE(back) << mode;
      GObject* read = back->FindById(attrid::kWatermark);
      ASSERT_NE(read, nullptr) << mode;
      EXPECT_EQ(drvtest::SettingValue(read, attrid::kWatermarkSource), 0) << mode;
      auto* name = FindKind<GStringAttribute>(read, attrid::kWatermarkChosenName);
      ASSERT_NE(name, nullptr) << mode;
      EXPECT_EQ(name->GetString(), c.read) << mode;
      EXPECT_EQ(drvtest::SettingValue(read, attrid::kWatermarkPages), 0) << mode;
      EXPECT_EQ(drvtest::SettingValue(read, attrid::kWatermarkNumber), 2) << mode;
      // The older flag has no place in the current watermark; each id is read once.
      EXPECT_EQ(read->FindById(attrid::kWatermarkRecord), nullptr) << mode;
      EXPECT_EQ(read->GetCount(), 4u) << mode;
    }
  }
}

TEST_F(SettingsCodecTest, RangesDisplayStringsAndCustomSizesRoundTrip) {
  // The change list 1101 takes any child.
  GCountedPtr data(C(attrid::kExchangeChanges,
                     {new GRangeAttribute(1, 99, 1, 5, 199), new GDisplayStringAttribute(387, 12, "first", "second"),
                      new GCustomMediaSize(16385, "Card", 1, 400, 600, 276), new GStringAttribute("", 384),
                      V(-300, 253)}));
  for (int mode : {kNarrow, kWide}) {
    GCountedPtr back = RoundTrip(*data, mode);
    ASSERT_TRUE(back) << mode;
    EXPECT_TRUE(back->Equals(data.Get())) << mode;
    auto* range = FindKind<GRangeAttribute>(back.Get(), 199);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->GetMin(), 1);
    EXPECT_EQ(range->GetMax(), 99);
    EXPECT_EQ(range->GetStep(), 1);
    EXPECT_EQ(range->GetValue(), 5);
  }
  // A range where the template has a value of that id is another class: dropped, the default stays.
  GCountedPtr mixed(C(360, {new GRangeAttribute(1, 99, 1, 5, 253)}));
  GCountedPtr back = RoundTrip(*mixed, kNarrow);
  ASSERT_TRUE(back);
  EXPECT_EQ(FindKind<GRangeAttribute>(back.Get(), 253), nullptr);
  EXPECT_EQ(drvtest::SettingValue(back.Get(), 253), 0);
}

TEST_F(SettingsCodecTest, NarrowModeLosesTheWorkingCustomSize) {
  GCountedPtr settings = JobSettings();
  auto* sizes = dynamic_cast<GAttributeComposite*>(settings->FindById(276));
  ASSERT_NE(sizes, nullptr);
  sizes->AddChild(new GCustomMediaSize(16385, "Card", 1, 400, 600, attrid::kWorkingCustomSize));
  GCountedPtr wide = RoundTrip(*settings, kWide);
  ASSERT_TRUE(wide);
  auto* kept = FindKind<GCustomMediaSize>(wide.Get(), attrid::kWorkingCustomSize);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetName(), "Card");
  GCountedPtr narrow = RoundTrip(*settings, kNarrow);
  ASSERT_TRUE(narrow);
  // Its id is cut to 16 bits, matches nothing, and the template's own working size is never filled in.
  EXPECT_EQ(FindKind<GCustomMediaSize>(narrow.Get(), attrid::kWorkingCustomSize), nullptr);
  EXPECT_EQ(FindKind<GCustomMediaSize>(narrow.Get(), attrid::kWorkingCustomSize & 0xFFFF), nullptr);
}

TEST_F(SettingsCodecTest, AnEncodingStoppedByAClassWithoutRecordGivesTheTemplatesDefaults) {
  GCountedPtr settings = JobSettings();
  GCountedPtr data(C(360, {V(2, 253), new GValue32Attribute(5, 291), V(3, 258)}));
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(GSettingsCodec::EncodeToBytes(*data, kWide, bytes));
  GCountedPtr back = codec.DecodeBytes(bytes.data(), bytes.size(), env.get(), kWide);
  ASSERT_TRUE(back);
  EXPECT_EQ(drvtest::SettingValue(back.Get(), 253), 2);
  EXPECT_EQ(drvtest::SettingValue(back.Get(), 291), 1);  // the template's
  EXPECT_EQ(drvtest::SettingValue(back.Get(), 258), 1);  // the template's: the siblings after it are missing
}

TEST_F(SettingsCodecTest, ListsRoundTripAtTheTop) {
  GCountedPtr table(new MAssociationList(193));
  table.As<MAssociationList>()->SetAssociation(
      new MPersistentAssociation(new GValueAttribute(1, 0), new GStringAttribute("Plain", 0), 0));
  table.As<MAssociationList>()->SetAssociation(
      new MPersistentAssociation(new GValueAttribute(2, 0), new GValueAttribute(7, 0), 0));
  table.As<MAssociationList>()->SetAssociation(
      new MPersistentAssociation(new GValueAttribute(3, 0), new GSelectionString("A4", 3, 0), 0));
  GCountedPtr mappings(new GResourceMappingList(191));
  mappings.As<GResourceMappingList>()->Add(new GResourceMapping(70000, 9, 23, 0));
  for (int mode : {kNarrow, kWide}) {
    GCountedPtr back = RoundTrip(*table, mode);
    ASSERT_TRUE(back) << mode;
    EXPECT_TRUE(back->Equals(table.Get())) << mode;
    back = RoundTrip(*mappings, mode);
    ASSERT_TRUE(back) << mode;
    EXPECT_TRUE(back->Equals(mappings.Get())) << mode;
  }
}

// A child that cannot be read ends its composite: the reading goes on just past the composite's closing
// byte when its length points there, and ends at the data's end when the length points back or past it.
TEST_F(SettingsCodecTest, ABadLengthEndsTheReadingAtTheDataEnd) {
  GCountedPtr data(C(attrid::kJobSettings, {C(249, {V(2, 323), V(7, 324)}), V(5, 253)}));
  for (int mode : {kNarrow, kWide}) {
    const size_t vid = mode == kNarrow ? 2 : 4;
    std::vector<uint8_t> whole;
    ASSERT_TRUE(GSettingsCodec::EncodeToBytes(*data, mode, whole));
    // The lead-in and the outer head (type, version, id, length), then the resolution's head.
    const size_t inner = 20 + 1 + 2 * vid + 2;
    ASSERT_EQ(whole[inner], 0x01);
    const size_t lengthAt = inner + 1 + 2 * vid;
    const size_t secondValue = lengthAt + 2 + 1 + vid;
    ASSERT_EQ(whole[secondValue], 110 + 7);
    const auto good = static_cast<uint16_t>(whole[lengthAt] | whole[lengthAt + 1] << 8);
    struct Case {
      uint16_t length;
      bool siblingRead;
    };
    const Case cases[] = {{good, true}, {0, false}, {1, false}, {3, false},
                          {static_cast<uint16_t>(whole.size()), false}, {0xFFFF, false}};
    for (const Case& c : cases) {
      std::vector<uint8_t> bytes = whole;
      bytes[secondValue] = 0x63;  // no such record
      bytes[lengthAt] = static_cast<uint8_t>(c.length);
      bytes[lengthAt + 1] = static_cast<uint8_t>(c.length >> 8);
      GCountedPtr back = codec.DecodeBytes(bytes.data(), bytes.size(), env.get(), mode);
      ASSERT_TRUE(back) << mode << " " << c.length;
      GObject* resolution = back->FindById(249);
      ASSERT_NE(resolution, nullptr);
      EXPECT_EQ(drvtest::SettingValue(resolution, 323), 2) << mode << " " << c.length;    // read before
      EXPECT_EQ(drvtest::SettingValue(resolution, 324), 600) << mode << " " << c.length;  // the template's
      EXPECT_EQ(drvtest::SettingValue(back.Get(), 253), c.siblingRead ? 5 : 0) << mode << " " << c.length;
    }
  }
}

TEST_F(SettingsCodecTest, DamagedDataNeverCrashes) {
  GCountedPtr settings = JobSettings();
  std::vector<uint8_t> whole;
  ASSERT_TRUE(GSettingsCodec::EncodeToBytes(*settings, kNarrow, whole));
  for (size_t n = 0; n < whole.size(); ++n) {
    codec.DecodeBytes(whole.data(), n, env.get(), kNarrow);
  }
  for (size_t at = 20; at < whole.size(); ++at) {
    for (uint8_t value : {0x00, 0x01, 0x09, 0x0E, 0xFF}) {
      std::vector<uint8_t> bytes = whole;
      bytes[at] = value;
      codec.DecodeBytes(bytes.data(), bytes.size(), env.get(), kNarrow);
    }
  }
  // A lead-in with a byte other than 0x73 gives nothing.
  std::vector<uint8_t> bytes = whole;
  bytes[3] = 0x72;
  EXPECT_FALSE(codec.DecodeBytes(bytes.data(), bytes.size(), env.get(), kNarrow));
  // Composites nested deeper than the limit: the one past it fails and ends its parent, so the tree read
  // stops at the limit instead of running down the stack.
  std::vector<uint8_t> deep(20, 0x73);
  for (int i = 0; i < 200; ++i) deep.insert(deep.end(), {0x01, 0x01, 0x00, 0x68, 0x01, 0xFF, 0xFF});
  GCountedPtr tree = codec.DecodeBytes(deep.data(), deep.size(), env.get(), kNarrow);
  ASSERT_TRUE(tree);
  int depth = 0;
  for (GObject* node = tree.Get(); node != nullptr; ++depth) {
    GObject* next = nullptr;
    std::unique_ptr<GIterator> it = node->CreateIterator();
    while (it && it->Next()) {
      if (it->Current()->GetId() == attrid::kJobSettings) next = it->Current();
    }
    node = next;
  }
  EXPECT_LE(depth, GSettingsCodec::kMaxDepth + 1);
}

}  // namespace
