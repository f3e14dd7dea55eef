// The watermark records as every reader takes them: names compared as stored, records without a name
// skipped, and records from outside brought within bounds.
#include "core/wmrecord.h"

#include <gtest/gtest.h>

#include <string>

#include "core/attrib.h"
#include "core/attrids.h"
#include "core/crtlocale.h"
#include "core/valattr.h"
#include "support/platform_fixture.h"

namespace {

class WatermarkRecordTest : public drvtest::PlatformFixture {
 protected:
  void TearDown() override {
    crtlocale::SetLocale("C");
    drvtest::PlatformFixture::TearDown();
  }
  // A record named `name` (none: without 384) with the message `text`.
  static GAttributeComposite* Record(const char* name, const std::string& text, int16_t number = 999) {
    auto* record = new GAttributeComposite(attrid::kWatermarkRecord);
    if (name != nullptr) record->AddChild(new GStringAttribute(name, attrid::kWatermarkEntryName));
    record->AddChild(new GStringAttribute(text, attrid::kWatermarkText));
    record->AddChild(new GValueAttribute(number, attrid::kWatermarkNumber));
    return record;
  }
  static std::string TextOf(GObject* record, int32_t id) {
    auto* text = FindKind<GStringAttribute>(record, id);
    return text != nullptr ? text->GetString() : "<none>";
  }
  static int16_t ValueOf(GObject* record, int32_t id) { return FindKind<GValueAttribute>(record, id)->GetValue(); }
};

TEST_F(WatermarkRecordTest, TextIsCutByCharactersNeverInsideOne) {
  const std::string kanji = "\x88\xea";  // one character of code page 932 in two bytes
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += kanji;
  const struct {
    const char* locale;
    std::string text;
    size_t limit;
    std::string cut;
  } cases[] = {
      {"C", std::string(300, 'w'), 255, std::string(255, 'w')},
      {"C", "Confidential", 31, "Confidential"},
      {"C", std::string(31, 'n'), 31, std::string(31, 'n')},
      {"C", std::string(32, 'n'), 31, std::string(31, 'n')},
      // 40 double-byte characters: 31 of them, 62 bytes.
      {".932", forty, 31, forty.substr(0, 62)},
      {".932", "ab" + kanji, 3, "ab" + kanji},
      // Text that is no text of the locale (a lead byte without its second byte) is cut by bytes.
      {".932", std::string(40, 'x') + "\x88", 31, std::string(31, 'x')},
  };
  for (const auto& c : cases) {
    ASSERT_NE(crtlocale::SetLocale(c.locale), nullptr) << c.locale;
    EXPECT_EQ(wmrecord::Cut(c.text, c.limit), c.cut) << c.locale << " " << c.text.size();
  }
}

TEST_F(WatermarkRecordTest, ARecordIsFoundByItsNameAsStoredAndOneWithoutANameIsSkipped) {
  const std::string longName = std::string(31, 'L');
  GAttributeComposite list(attrid::kWatermarkList);
  list.AddChild(Record(nullptr, "Draft", 2));         // no name: never found
  list.AddChild(Record("", " (none)", 0));            // the entry " (none)"
  list.AddChild(Record("Draft", "Draft", 2));
  list.AddChild(Record("draft", "draft"));
  list.AddChild(Record((longName + "-one").c_str(), "first long"));
  list.AddChild(Record((longName + "-two").c_str(), "second long"));
  const struct {
    std::string name;
    const char* text;  // of the record found; none: nothing found
  } cases[] = {
      {"Draft", "Draft"},        {"draft", "draft"},       {"DRAFT", nullptr},
      {"", nullptr},             {"Secret", nullptr},      {"Draf", nullptr},
      // Names are compared at their stored length: the first record whose name begins alike.
      {longName + "-two", "first long"},
      {longName, "first long"},
  };
  for (const auto& c : cases) {
    GObject* found = wmrecord::FindRecord(&list, c.name);
    if (c.text == nullptr) {
      EXPECT_EQ(found, nullptr) << c.name;
    } else {
      ASSERT_NE(found, nullptr) << c.name;
      EXPECT_EQ(TextOf(found, attrid::kWatermarkText), c.text) << c.name;
    }
  }
  EXPECT_EQ(wmrecord::FindRecord(nullptr, "Draft"), nullptr);
  // By number: the named record, past the one without a name.
  EXPECT_EQ(wmrecord::FindRecordByNumber(&list, 2), list.ChildAt(2));
  EXPECT_EQ(wmrecord::FindRecordByNumber(&list, 0), list.ChildAt(1));
  EXPECT_EQ(wmrecord::FindRecordByNumber(&list, 3), nullptr);
}

TEST_F(WatermarkRecordTest, ARecordFromOutsideIsBroughtWithinBounds) {
  const GRangeAttribute sizes(6, 300, 1, 80, attrid::kWatermarkSizeRange);
  const struct {
    int16_t angle, size;
    bool range;
    int16_t boundAngle, boundSize;
  } cases[] = {
      {45, 100, true, 45, 100},  {0, 6, true, 0, 6},         {360, 300, true, 360, 300},
      {400, 999, true, 360, 300}, {-20, 2, true, 0, 6},      {-1, -5, true, 0, 6},
      {361, 999, false, 360, 999},
  };
  for (const auto& c : cases) {
    GAttributeComposite record(attrid::kWatermarkRecord);
    record.AddChild(new GStringAttribute(std::string(40, 'n'), attrid::kWatermarkEntryName));
    record.AddChild(new GStringAttribute(std::string(300, 't'), attrid::kWatermarkText));
    record.AddChild(new GStringAttribute(std::string(40, 'f'), attrid::kWatermarkFont));
    record.AddChild(new GValueAttribute(c.size, attrid::kWatermarkSize));
    record.AddChild(new GValueAttribute(c.angle, attrid::kWatermarkAngle));
    wmrecord::Bound(&record, c.range ? &sizes : nullptr);
    EXPECT_EQ(TextOf(&record, attrid::kWatermarkEntryName), std::string(31, 'n'));
    EXPECT_EQ(TextOf(&record, attrid::kWatermarkText), std::string(255, 't'));
    EXPECT_EQ(TextOf(&record, attrid::kWatermarkFont), std::string(31, 'f'));
    EXPECT_EQ(ValueOf(&record, attrid::kWatermarkAngle), c.boundAngle) << c.angle;
    EXPECT_EQ(ValueOf(&record, attrid::kWatermarkSize), c.boundSize) << c.size;
  }
  // A current watermark's chosen name is a name too; a record without these fields stays without them.
  GAttributeComposite chosen(attrid::kWatermark);
  chosen.AddChild(new GStringAttribute(std::string(40, 'c'), attrid::kWatermarkChosenName));
  wmrecord::Bound(&chosen, &sizes);
  EXPECT_EQ(TextOf(&chosen, attrid::kWatermarkChosenName), std::string(31, 'c'));
  EXPECT_EQ(chosen.GetCount(), 1u);
  wmrecord::Bound(nullptr, &sizes);
}

TEST_F(WatermarkRecordTest, TheBuiltInRecordsAndTheNumbersOfNames) {
  std::vector<std::string> names;
  for (const wmrecord::GBuiltInWatermark& mark : wmrecord::BuiltInWatermarks()) {
    GCountedPtr record(wmrecord::MakeBuiltInRecord(mark, mark.text, "Arial", 0, mark.size, 224));
    names.push_back(TextOf(record.Get(), attrid::kWatermarkEntryName));
    EXPECT_EQ(TextOf(record.Get(), attrid::kWatermarkText), mark.text);
    EXPECT_EQ(ValueOf(record.Get(), attrid::kWatermarkNumber), mark.number);
    // The name a record bears gives its number back.
    EXPECT_EQ(wmrecord::NumberOfName(names.back()), mark.number) << mark.text;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"", "Confidential", "SAMPLE", "Draft"}));
  const struct {
    const char* name;
    int16_t number;
  } cases[] = {{" (none)", 0}, {"Draft", 2}, {"SAMPLE", 3}, {"Sample", 999}, {"Draft #2", 999}, {"Mine", 999}};
  for (const auto& c : cases) EXPECT_EQ(wmrecord::NumberOfName(c.name), c.number) << c.name;
}

}  // namespace
