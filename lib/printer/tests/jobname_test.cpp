/*
 * Checks how a document name becomes the job name. Directories and an application prefix are
 * removed, then the name is cut to 16 characters, upper-cased and checked; a name that is empty or
 * holds a refused character gives way to a time stamp from the test clock. In UTF-8 mode a
 * character table from the printer's configuration decides what is allowed, and the case is kept.
 * The encoding and upper-casing helpers are static and are also tested without a device.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobtest.h"

namespace {

using namespace jobtest;

class JobNameTest : public JobTest {
 protected:
  // The document must be announced first, since BuildJobName works from the announced name. One
  // device can build several names in turn.
  std::string NameFor(const std::u16string& document) {
    device->AnnounceDocument(document, u"USB001");
    return device->BuildJobName();
  }
};

struct NameCase {
  const char16_t* document;
  const char* name;
};

class JobNameTableTest : public JobNameTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(JobNameTableTest, DocumentNameBecomesTheJobName) {
  MakeDevice();
  EXPECT_EQ(NameFor(GetParam().document), GetParam().name);
  // The name is also stored in the controller, not just returned.
  EXPECT_EQ(device->GetJobName(), GetParam().name);
}

// Both kinds of slash separate directories and the last one counts, so "dir/" leaves an empty
// name. The cut comes after the prefix is removed: "a Microsoft Word - b" becomes "A MICROSOFT
// WORD", exactly 16 characters.
INSTANTIATE_TEST_SUITE_P(
    Table, JobNameTableTest,
    ::testing::Values(NameCase{u"C:\\Reports/2004\\q3.doc", "Q3.DOC"},
                      NameCase{u"Microsoft Word - budget.xls", "BUDGET.XLS"},
                      // A space follows the first word after the prefix: no match.
                      NameCase{u"Microsoft Office Word - x", "MICROSOFT OFFICE"},
                      NameCase{u"Microsoft Excel,Pro - sheet", "SHEET"},
                      // The first occurrence of the prefix counts.
                      NameCase{u"notes Microsoft Word - a Microsoft Word - b", "A MICROSOFT WORD"},
                      NameCase{u"abcdefghijklmnopqrstuvwxyz1234", "ABCDEFGHIJKLMNOP"},
                      NameCase{u"REPORT", "REPORT"},
                      // A double quote in the first 16 characters: the time stamp.
                      NameCase{u"say \"hi\".txt", "20041231235959"},
                      // ... but not after them.
                      NameCase{u"abcdefghijklmnop\"", "ABCDEFGHIJKLMNOP"},
                      // A character the printer cannot show: the time stamp.
                      NameCase{u"caf\u00e9", "20041231235959"},
                      NameCase{u"dir/", "20041231235959"},
                      NameCase{u"", "20041231235959"}));

// The replacement text is treated like a document name, so "Scan" is upper-cased too; StoreJobName
// then writes the result into the settings.
TEST_F(JobNameTest, UnnamedDocumentTakesSetting1032AndGoesIntoSetting1031) {
  settings->FindById(attrid::kPrinting)->AddChild(Text(attrid::kUnnamedDocument, "Scan"));
  MakeDevice();
  device->AnnounceDocument(u"", u"USB001");
  device->StoreJobName();
  EXPECT_EQ(device->GetJobName(), "SCAN");
  EXPECT_EQ(FindKind<GStringAttribute>(Sub(attrid::kPrinting), attrid::kJobName)->GetString(), "SCAN");
}

TEST_F(JobNameTest, WithoutClockOrCodePagesTheNameIsEmptyOrTheStamp) {
  MakeDevice();
  os->clockWorks = false;
  // The quote calls for the time stamp, and with no clock to supply one the name stays empty.
  EXPECT_EQ(NameFor(u"say \"hi\""), "");
  os->clockWorks = true;
  os->codePages = false;
  // Released after the flag changes, so that the next name is not converted by a service obtained
  // while code pages still worked.
  ReleaseCodePageService();
  EXPECT_EQ(NameFor(u"report"), "20041231235959");
}

// The character table of setting 1026: segments 0x20-0x7E, 0xC0-0x17F and 0x4E00-0x9FFF, then the
// closing segment 0xFFFF.
std::string NameTable(int segments = 4) {
  const uint16_t ends[] = {0x007E, 0x017F, 0x9FFF, 0xFFFF};
  const uint16_t starts[] = {0x0020, 0x00C0, 0x4E00, 0xFFFF};
  // The second word is twice the segment count. Only that word follows the argument: the table
  // always holds four segments, 14 words or 28 bytes, so NameTable(40) claims far more than it
  // contains.
  std::vector<uint16_t> words = {4, static_cast<uint16_t>(2 * segments), 8, 2, 0};
  for (uint16_t e : ends) words.push_back(e);
  words.push_back(0);
  for (uint16_t s : starts) words.push_back(s);
  std::string bytes;
  // Words are stored low byte first, whatever the host's byte order.
  for (uint16_t w : words) {
    bytes += static_cast<char>(w & 0xFF);
    bytes += static_cast<char>(w >> 8);
  }
  return bytes;
}

// The span does not own its bytes, so the string has to outlive it; a temporary lasts only to the
// end of the full expression.
std::span<const uint8_t> Bytes(const std::string& s) {
  return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST_F(JobNameTest, CharacterTableDecidesWhatIsAllowed) {
  const std::string table = NameTable();
  // Most cases sit on either side of a segment border, for example 0x17F inside and 0x180 just
  // outside. 0xFFFF passes because the closing segment contains it.
  struct {
    char16_t c;
    bool allowed;
  } cases[] = {{u'A', true}, {0x1F, false}, {0x7F, false}, {0xBF, false}, {0xC0, true},
               {0x17F, true}, {0x180, false}, {0x4E2D, true}, {0xFFFF, true}};
  for (const auto& c : cases) EXPECT_EQ(GJobController::IsNameCharAllowed(c.c, Bytes(table)), c.allowed) << int(c.c);
  // A segment count larger than the table allows nothing, and reads nothing beyond it.
  const std::string lying = NameTable(40);
  EXPECT_FALSE(GJobController::IsNameCharAllowed(u'A', Bytes(lying)));
  // One byte short cuts the last start word, and even 'A', which lies in the first segment, is
  // then refused: the table must be complete before it is used.
  EXPECT_FALSE(GJobController::IsNameCharAllowed(u'A', Bytes(table.substr(0, table.size() - 1))));
  EXPECT_FALSE(GJobController::IsNameCharAllowed(u'A', {}));
}

TEST_F(JobNameTest, Utf8ModeChecksTheTableAndEncodesTheName) {
  Setting(settings->FindById(attrid::kPrinting), attrid::kUtf8Mode)->SetValue(1);
  MakeDevice();
  auto* root = static_cast<GPeripheralComposite*>(device->GetChainRoot());
  root->GetOwnConfiguration()->AddChild(new GStringAttribute(NameTable(), attrid::kUtf8NameCharacters));
  // The table was added to the configuration after the chain was built, so the root has to be told
  // of the change.
  root->OnConfigurationChanged(nullptr);
  // Not upper-cased in UTF-8 mode; é (0xE9) is two bytes.
  EXPECT_EQ(NameFor(u"caf\u00e9"), "caf\xC3\xA9");
  // The controller keeps the name in one byte per character here; only the returned name is UTF-8.
  EXPECT_EQ(device->GetJobName(), "caf\xE9");
  // A character outside every range: the time stamp.
  EXPECT_EQ(NameFor(u"a\u0001b"), "20041231235959");
}

// UTF-8 mode does not fall back to the ordinary check: with no table each character is refused and
// the time stamp is used.
TEST_F(JobNameTest, Utf8ModeWithoutTableAllowsNothing) {
  Setting(settings->FindById(attrid::kPrinting), attrid::kUtf8Mode)->SetValue(1);
  MakeDevice();
  EXPECT_EQ(NameFor(u"report"), "20041231235959");
}

TEST(JobNameEncoding, Utf8OfSurrogatePairsAndTheLengthLimit) {
  const std::u16string name = u"A\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(GJobController::EncodeUtf8(name), "\x41\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  // One, two, three and four bytes for the four characters make 10; the surrogate pair counts as
  // one character.
  EXPECT_EQ(GJobController::Utf8Length(name), 10u);
  // A lone surrogate is one three-byte character.
  EXPECT_EQ(GJobController::EncodeUtf8(u"\xD800x"), "\xED\xA0\x80x");
  // Only whole characters within 48 bytes.
  const std::u16string wide(17, u'\u4e2d');
  // 17 characters of three bytes would need 51, so 16 are kept, which is exactly 48.
  EXPECT_EQ(GJobController::EncodeUtf8(wide).size(), 48u);
  EXPECT_EQ(GJobController::EncodeUtf8(wide + u"\U0001F600").size(), 48u);
  // "ab" takes two bytes and the next character four; 6 exceeds the limit of 5, so that character
  // is dropped whole.
  EXPECT_EQ(GJobController::EncodeUtf8(u"ab\U0001F600", 5), "ab");
}

// The name is changed in place and the result tells whether its characters are allowed: a tab is
// refused, while '~' and '}' pass. These names are all shorter than 16 characters; the table of
// document names covers the limit.
TEST(JobNameEncoding, UppercaseLooksAtTheFirstSixteenCharacters) {
  std::u16string name = u"report-1";
  EXPECT_TRUE(GJobController::UppercaseJobName(name));
  EXPECT_EQ(name, u"REPORT-1");
  std::u16string tab = u"a\tb";
  EXPECT_FALSE(GJobController::UppercaseJobName(tab));
  std::u16string tilde = u"~}";
  EXPECT_TRUE(GJobController::UppercaseJobName(tilde));
}

}  // namespace
