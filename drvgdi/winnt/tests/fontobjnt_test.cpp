// The font choice for the engine's fonts: the classification of text calls into run kinds, the code page
// of a naming table, the coverage of resident fonts, the choice between outline and bitmap fonts, and the
// device's operations over realisations of the test fonts (the record on the font object, the face name).
#include "winnt/fontobjnt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "core/compos.h"
#include "core/modelrec.h"
#include "core/unicode.h"
#include "core/valattr.h"
#include "fonts/fontclasses.h"
#include "fonts/tests/ttfbuild.h"
#include "fonts/ttflpool.h"
#include "fontfixture.h"
#include "realizer.h"
#include "runtime/drvrsrvr.h"
#include "runtime/osfactry.h"
#include "runtime/prnident.h"
#include "support/platform_fixture.h"
#include "winnt/devicent.h"
#include "winnt/ntfonts.h"
#include "winnt/platnt.h"
#include "winnt/ttfilent.h"
#include "winnt/ttflplnt.h"
#include "winplat/control.h"

namespace {

// ---- classification ------------------------------------------------------------------------------------

// A face with the character sets 0 (ANSI), 2 (symbol) and 128 (Japanese).
GTextRunFacts Facts(uint8_t charset, int16_t generation = 5, bool doubleByte = false) {
  // The position of a set in `charsets` is the kind a run in that set gets: 2 leads to kind 1 and
  // 128 to kind 2, while 161 and 255 are not listed and end as Unicode, kind 16.
  GTextRunFacts facts;
  facts.charset = charset;
  facts.doubleByte = doubleByte;
  facts.charsets = {0, 2, 128};
  facts.charsetCount = 3;
  // With this set, ClassifyRun puts its questions to the callback; the `bare` case further down
  // clears it to show the path without questions.
  facts.asksDevice = true;
  facts.osGeneration = generation;
  return facts;
}

// A device that holds resident fonts for the kinds in `resident` and answers `flags` for them.
struct FakeDevice {
  // Unicode questions are looked up under runkind::kUnicode whatever kind comes with them, so a
  // list such as {0, 16} answers both the set's question and the Unicode one.
  std::vector<int> resident;
  uint32_t flags = 8;
  bool textCovered = true;
  // Counts the calls of the callback, which lets a test tell a remembered answer from a repeated
  // question.
  int asked = 0;
  GDeviceFontAsk Ask() {
    // The lambda holds `this`, so the device must outlive the callback, and a change to `resident`
    // or `flags` still shows in callbacks handed out earlier.
    return [this](int kind, bool unicode, uint32_t& answer) {
      ++asked;
      const int asKind = unicode ? runkind::kUnicode : kind;
      const bool match = std::find(resident.begin(), resident.end(), asKind) != resident.end();
      // A miss still writes an answer, 48, so the caller's variable is set on both paths and the
      // return value alone tells whether a font was found.
      answer = match ? flags : 48;
      return match;
    };
  }
  // The coverage answer is the same for the set's font and the Unicode font, as the argument is
  // ignored.
  GCoverageAsk Covered() {
    return [this](bool) { return textCovered; };
  }
};

TEST(ClassifyRunTest, KindsOfTextCalls) {
  struct Case {
    const char* name;
    GTextRunFacts facts;
    // Goes in with the text call and may come back changed: the generation 5 symbol face without a
    // resident font enters with 0 and leaves with SO_GLYPHINDEX_TEXTOUT.
    FLONG accel;
    std::vector<int> resident;
    // Matters once a resident font is found; in the cases with an empty `resident` the text ends
    // up as Unicode, glyph indices or its set's index regardless.
    bool covered;
    // Values below 16 are the index of the text's set in the face's list, 16 is Unicode, 17 is
    // Unicode text that a resident font covers and 18 is glyph indices.
    int kind;
    FLONG accelAfter;
    // 0 when the accelerator flags settle the kind, 1 when the face lacks the set and just the
    // Unicode question is left, 2 when both the set's entry and the Unicode entry are asked.
    int asks;
  } cases[] = {
      {"glyph indices before any device query", Facts(0), SO_GLYPHINDEX_TEXTOUT, {0, 16}, true, 18,
       SO_GLYPHINDEX_TEXTOUT, 0},
      {"glyph indices of a symbol face", Facts(2), SO_GLYPHINDEX_TEXTOUT, {}, true, 18, SO_GLYPHINDEX_TEXTOUT, 0},
      {"generation 5 symbol face without a resident font", Facts(2, 5), 0, {}, true, 18, SO_GLYPHINDEX_TEXTOUT, 2},
      {"generation 4 symbol face keeps its set's index", Facts(2, 4), 0, {}, true, 1, 0, 2},
      {"generation 4 ANSI text goes as Unicode", Facts(0, 4), 0, {}, true, 16, 0, 2},
      {"generation 4 Japanese text keeps its index", Facts(128, 4, true), 0, {}, true, 2, 0, 2},
      {"generation 5 Japanese text without a resident font", Facts(128, 5, true), 0, {}, true, 16, 0, 2},
      {"a set the face lacks is Unicode", Facts(161), 0, {}, true, 16, 0, 1},
      {"no character set of the code page", Facts(255), 0, {}, true, 16, 0, 1},
      {"keep the engine's font, double-byte", Facts(128, 5, true), SO_DO_NOT_SUBSTITUTE_DEVICE_FONT, {2}, true, 2,
       SO_DO_NOT_SUBSTITUTE_DEVICE_FONT, 0},
      {"keep the engine's font, single-byte", Facts(0), SO_DO_NOT_SUBSTITUTE_DEVICE_FONT, {0}, true, 16,
       SO_DO_NOT_SUBSTITUTE_DEVICE_FONT, 0},
      {"a resident font that covers the text", Facts(0), 0, {0}, true, 0, 0, 2},
      {"a resident font that lacks a character", Facts(0), 0, {0}, false, 16, 0, 2},
      {"a resident Unicode font that covers the text", Facts(0), 0, {0, 16}, true, 17, 0, 2},
      {"a resident Unicode font, Japanese text it lacks", Facts(128, 5, true), 0, {2, 16}, false, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevice device;
    device.resident = c.resident;
    device.textCovered = c.covered;
    // A new record for each case, because the device's answers are remembered in it and would
    // otherwise lower the count of the next case.
    GFontObjInfoNT info;
    FLONG accel = c.accel;
    EXPECT_EQ(ClassifyRun(c.facts, accel, info, device.Ask(), device.Covered()), c.kind);
    EXPECT_EQ(accel, c.accelAfter);
    EXPECT_EQ(device.asked, c.asks);
  }
}

TEST(ClassifyRunTest, TheDeviceIsAskedOncePerKindAndTheCoveredKindTakesTheUnicodeAnswer) {
  FakeDevice device;
  device.resident = {0, 16};
  // A value other than the fake's default of 8, so that finding it in entry 17 proves it was
  // carried over from a device answer.
  device.flags = 8 | 0x80;
  GFontObjInfoNT info;
  FLONG accel = 0;
  EXPECT_EQ(ClassifyRun(Facts(0), accel, info, device.Ask(), device.Covered()), 17);
  EXPECT_EQ(info.unicodeDeviceFont, 1u);
  // The fake was asked twice, for entries 0 and 16, and never for 17; the flags of entry 17 are
  // therefore taken from the Unicode answer.
  EXPECT_EQ(info.kinds[17].deviceFlags, 8u | 0x80u);
  // The same call with the same record: entries 0 and 16 are already marked as asked, so the count
  // below stays at 2.
  EXPECT_EQ(ClassifyRun(Facts(0), accel, info, device.Ask(), device.Covered()), 17);
  EXPECT_EQ(device.asked, 2) << "entries 0 and 16 asked once each";
  // A symbol face never gets the Unicode device-font flag.
  GFontObjInfoNT symbol;
  FakeDevice symbolDevice;
  // Both the symbol set's own entry 1 and the Unicode entry are resident, and the set's entry is
  // the one that wins for this face.
  symbolDevice.resident = {1, 16};
  EXPECT_EQ(ClassifyRun(Facts(2), accel, symbol, symbolDevice.Ask(), symbolDevice.Covered()), 1);
  EXPECT_EQ(symbol.unicodeDeviceFont, 0u);
  // A face that is neither TrueType nor named for device fonts marks the entries asked without asking.
  GTextRunFacts bare = Facts(0);
  bare.asksDevice = false;
  FakeDevice silent;
  GFontObjInfoNT none;
  // Without an answer from the device nothing counts as resident, so the ANSI run falls back to
  // Unicode, kind 16.
  EXPECT_EQ(ClassifyRun(bare, accel, none, silent.Ask(), silent.Covered()), 16);
  EXPECT_EQ(silent.asked, 0);
  // The marks are set although the callback never ran, which keeps a later call with this record
  // from treating the entries as still open.
  EXPECT_EQ(none.kinds[0].asked, 1u);
  EXPECT_EQ(none.kinds[16].asked, 1u);
}

TEST(ClassifyRunTest, CourierNewTextGoesInTheFirstSingleByteSetThatEncodesIt) {
  // Sets of the face: 4 (Windows Latin 1), 17 (Japanese), 14 (Cyrillic), 5 (Latin 2).
  const int32_t sets[] = {4, 17, 14, 5};
  // A pretend code page: set 14 converts U+0416, set 5 converts U+0141, nothing converts U+4E00.
  auto convert = [](char16_t c, int32_t set) -> uint16_t {
    // Only the characters the cases need are converted. Set 17 gets 0 for everything, and so does
    // a plain letter such as 'a' in every set.
    if (set == 14 && c == u'\u0416') return 0xC6;
    if (set == 5 && c == u'\u0141') return 0xA3;
    if (set == 4 && c == u'\u00E9') return 0xE9;
    if (set == 4 && c == u'\u2022') return 0x40;  // a result below 128 counts as none
    return 0;
  };
  struct Case {
    // A counted string, since one case holds a NUL in the middle: built with the length 3, u"a\0b"
    // keeps all its characters, where a plain literal would end after 'a'.
    std::u16string text;
    // A position in `sets`, not a set number: U+0416 converts in set 14, which stands at index 2.
    // It is -1 when no set encodes the whole text.
    int index;
  } cases[] = {
      {u"ab\u00E9", 0}, {u"a\u0416", 2}, {u"\u0141x", 3}, {u"\u4E00", -1}, {std::u16string(u"a\0b", 3), -1},
      {u"\u2022", -1},
  };
  // In "a" plus U+0416 the letter 'a' converts to 0 and the answer is still index 2, so characters
  // below 128 need no conversion. A NUL is the exception and fails the text in every set.
  for (const Case& c : cases) {
    EXPECT_EQ(FindSingleByteCharset(sets, c.text, convert), c.index);
  }
  // The index found stands in for Unicode when the face's list does not name the text's set.
  GTextRunFacts facts = Facts(255);
  // Character set 255 alone would end as kind 16, as in the table of kinds above; with this index
  // the run is treated as if its set were the third of the face's list.
  facts.courierIndex = 2;
  FakeDevice device;
  GFontObjInfoNT info;
  FLONG accel = 0;
  // The entry at the index has to be resident for the result 2; the Unicode entry is not, so it
  // cannot take the text over.
  device.resident = {2};
  EXPECT_EQ(ClassifyRun(facts, accel, info, device.Ask(), device.Covered()), 2);
}

// ---- the naming table --------------------------------------------------------------------------------

// A name table of (platform, language) records.
std::vector<uint8_t> NameTable(const std::vector<std::pair<uint16_t, uint16_t>>& records, int stringOffsetChange = 0) {
  // The header takes 6 bytes and each record 12. All records name the same two-byte string at
  // offset 0 of the string area, the single letter written at the end.
  ttfbuild::Be b;
  // With one record the strings start at 6 + 12 = 18 and the table is 20 bytes long. A change of
  // -2 gives 16, inside the record, and a change of 40 gives 58, past the table's end.
  b.U16(0).U16(static_cast<uint32_t>(records.size()))
      .U16(static_cast<uint32_t>(6 + 12 * records.size() + stringOffsetChange));
  for (const auto& [platform, language] : records) b.U16(platform).U16(1).U16(language).U16(4).U16(2).U16(0);
  b.U16(0x0041);
  return b;
}

std::vector<uint8_t> FontWithNames(const std::vector<std::pair<uint16_t, uint16_t>>& records, int change = 0) {
  // The reader under test needs no more than a directory that leads to the name table, so the font
  // has no glyphs.
  return ttfbuild::Font().Add("head", ttfbuild::Head(0, 0, 100, 100, 0)).Add("name", NameTable(records, change)).Build();
}

// The font with its table offsets counted from `base` on instead of from its own start.
std::vector<uint8_t> Rebased(std::vector<uint8_t> font, uint32_t base) {
  // The table count is the big-endian word at byte 4 of the font.
  const uint32_t tables = font[4] << 8 | font[5];
  for (uint32_t t = 0; t < tables; ++t) {
    // Directory records follow the 12-byte header, 16 bytes each, with the table's offset at byte
    // 8 of the record: 20 for the first table, 36 for the second.
    const size_t at = 12 + 16 * t + 8;
    const uint32_t offset = (uint32_t{font[at]} << 24 | font[at + 1] << 16 | font[at + 2] << 8 | font[at + 3]) + base;
    // Written back with the high byte first: k = 0 takes the top 8 bits by a shift of 24, k = 3
    // the lowest by a shift of 0.
    for (int k = 0; k < 4; ++k) font[at + k] = static_cast<uint8_t>(offset >> (24 - 8 * k));
  }
  return font;
}

// A collection of the fonts: each font's table offsets counted from the start of the collection.
std::vector<uint8_t> Collection(const std::vector<std::vector<uint8_t>>& fonts) {
  ttfbuild::Be b;
  b.Tag("ttcf").U32(0x00010000).U32(static_cast<uint32_t>(fonts.size()));
  // The first font begins behind the 12-byte header and one 4-byte offset per font, at byte 20 for
  // a collection of two.
  uint32_t base = static_cast<uint32_t>(12 + 4 * fonts.size());
  std::vector<uint32_t> bases;
  for (const auto& font : fonts) {
    // Kept for the second loop: all font offsets have to be written before the first font's bytes,
    // and each font needs its own offset again when it is appended.
    bases.push_back(base);
    b.U32(base);
    base += static_cast<uint32_t>(font.size());
  }
  std::vector<uint8_t> out = b;
  for (size_t f = 0; f < fonts.size(); ++f) {
    // Without the shift the table offsets would lead into the collection's header or into another
    // font, since readers count them from the start of the whole image.
    const std::vector<uint8_t> font = Rebased(fonts[f], bases[f]);
    out.insert(out.end(), font.begin(), font.end());
  }
  return out;
}

// Record order decides, not the language: with English, Korean and Japanese records the English
// one is passed over and the Korean one gives 949. In a collection the walk goes on to the next
// font when one has no such record.
TEST(NamingCodePageTest, TheFirstMicrosoftRecordInAFarEastLanguageNamesTheCodePage) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    // 0 stands for no code page, both for a well-formed font without a Far East record and for an
    // image that cannot be read, such as the six bytes of the last case.
    uint16_t codePage;
  } cases[] = {
      {"Japanese", FontWithNames({{3, 0x0411}}), 932},
      {"traditional Chinese", FontWithNames({{3, 0x0404}}), 950},
      {"Hong Kong", FontWithNames({{3, 0x0C04}}), 950},
      {"simplified Chinese", FontWithNames({{3, 0x0804}}), 936},
      {"Singapore", FontWithNames({{3, 0x1004}}), 936},
      {"Korean", FontWithNames({{3, 0x0412}}), 949},
      {"the first of two", FontWithNames({{3, 0x0409}, {3, 0x0412}, {3, 0x0411}}), 949},
      {"another platform", FontWithNames({{1, 0x0411}}), 0},
      {"English only", FontWithNames({{3, 0x0409}}), 0},
      {"strings before the records' end", FontWithNames({{3, 0x0411}}, -2), 0},
      {"strings past the table", FontWithNames({{3, 0x0411}}, 40), 0},
      {"a collection's second font", Collection({FontWithNames({{3, 0x0409}}), FontWithNames({{3, 0x0412}})}), 949},
      {"a collection without one", Collection({FontWithNames({{3, 0x0409}})}), 0},
      {"no font at all", std::vector<uint8_t>{'t', 't', 'c', 'f', 0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetCollectionCodePage(c.image), c.codePage);
  }
  // Code page 0 of a Japanese face's text becomes 932, whose character set is 128.
  EXPECT_EQ(CodePageToCharset(GetCollectionCodePage(FontWithNames({{3, 0x0411}}))), 128);
  // No code page leads to 255, the same value the classification cases use for text without a
  // character set, which then goes as Unicode.
  EXPECT_EQ(CodePageToCharset(0), 255);
  EXPECT_EQ(CodePageToCharset(1252), 0);
}

TEST(NamingCodePageTest, DirectoriesClaimingMoreThanTheImageHoldsEndTheWalk) {
  // `shared` fonts of the collection share one directory of 0xFFFF empty records, about the whole image;
  // a Japanese font follows them. One such directory is read and the Japanese font still found; after
  // two the image is spent and the walk ends without a code page instead of reading every directory.
  const std::vector<uint8_t> japanese = FontWithNames({{3, 0x0411}});
  // The largest count a 16-bit field can state. At 16 bytes a record the directory takes 1,048,560
  // bytes, so 4096 readings of it would come to about 4 GB.
  constexpr uint32_t kTables = 0xFFFF;
  struct Case {
    uint32_t shared;
    uint16_t codePage;
  } cases[] = {{1, 932}, {2, 0}, {4096, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shared);
    // The list of offsets has one more entry than there are shared fonts, for the Japanese font at
    // the end. With one shared font the directory starts at 12 + 4 * 2 = 20.
    const uint32_t directory = 12 + 4 * (c.shared + 1);
    // Skips the directory's 12-byte header and its records: 20 + 12 + 1,048,560 = 1,048,592 for
    // one shared font.
    const uint32_t font = directory + 12 + 16 * kTables;
    ttfbuild::Be b;
    b.Tag("ttcf").U32(0x00010000).U32(c.shared + 1);
    // The same offset each time, so the image grows by 4 bytes for each font while the work it
    // asks for grows by a whole directory.
    for (uint32_t i = 0; i < c.shared; ++i) b.U32(directory);
    b.U32(font);
    // The header is the version, the count and three search words left at zero; the records behind
    // it have empty tags, so none of them can match the name table.
    b.U32(0x00010000).U16(kTables).Zeros(6).Zeros(16 * size_t{kTables});
    // The Japanese font's table offsets must count from the start of the image, as in every
    // collection.
    b.Bytes(Rebased(japanese, font));
    const std::vector<uint8_t> image = b;
    EXPECT_EQ(GetCollectionCodePage(image), c.codePage);
  }
}

// ---- coverage --------------------------------------------------------------------------------------------

// A coverage table: its size, the doubled segment count, search hints, end codes, a pad and start codes.
std::vector<uint16_t> Coverage(const std::vector<std::pair<uint16_t, uint16_t>>& segments) {
  // For two segments the words are: size, 4, three hints, two end codes at 5 and 6, the pad at 7
  // and two start codes at 8 and 9, ten in all.
  std::vector<uint16_t> t = {0, static_cast<uint16_t>(2 * segments.size()), 0, 0, 0};
  for (const auto& s : segments) t.push_back(s.second);
  t.push_back(0);
  for (const auto& s : segments) t.push_back(s.first);
  // The size counts words, not bytes, and is known once the start codes are in; until then the
  // first word holds a 0 as its placeholder.
  t[0] = static_cast<uint16_t>(t.size());
  return t;
}

TEST(CoverageTest, CodesInsideASegmentAreCovered) {
  // Segments are inclusive at both ends, which the cases test at 0x20 and 0x7E, and the codes next
  // to a segment, 0x1F and 0x460, are outside.
  const std::vector<uint16_t> table = Coverage({{0x20, 0x7E}, {0xA0, 0xFF}, {0x400, 0x45F}, {0xFFFF, 0xFFFF}});
  struct Case {
    uint16_t code;
    bool covered;
  } cases[] = {{0x20, true}, {0x7E, true}, {0x1F, false}, {0x80, false}, {0xA0, true}, {0x416, true},
               {0x460, false}, {0x4E00, false}, {0xFFFF, true}};
  for (const Case& c : cases) EXPECT_EQ(IsCodeCovered(c.code, table), c.covered) << c.code;
  // An empty table covers nothing; there is no header to read, so the length has to be looked at
  // first.
  EXPECT_FALSE(IsCodeCovered(0x41, {}));
}

TEST(CoverageTest, AHandedOverTableIsCheckedBeforeItIsKept) {
  // Ten words with two segments; the blocks below damage copies of it, one header word at a time.
  const std::vector<uint16_t> good = Coverage({{0x20, 0x7E}, {0xA0, 0xFF}});
  {
    GFontObjInfoNT info;
    // True means that the record holds a table, not that this one was taken: the second offer
    // below also gets true although its table is dropped.
    EXPECT_TRUE(info.AdoptCoverage(good));
    EXPECT_EQ(info.coverage, good);
    EXPECT_EQ(info.CoverageSegments(), 2u);
    // A table is kept only once.
    EXPECT_TRUE(info.AdoptCoverage(Coverage({{0x30, 0x39}})));
    EXPECT_EQ(info.coverage, good);
  }
  {
    // A stated size beyond the words handed over: only those are taken.
    std::vector<uint16_t> handed = good;
    // The stated 5000 words stand against ten handed over; copying by the stated size would read
    // far past the end of the vector.
    handed[0] = 5000;
    GFontObjInfoNT info;
    EXPECT_TRUE(info.AdoptCoverage(handed));
    EXPECT_EQ(info.coverage.size(), good.size());
    // The size word is rewritten to 10 in the kept copy, so that the table agrees with its own
    // length from then on.
    EXPECT_EQ(info.coverage[0], good.size());
    EXPECT_TRUE(IsCodeCovered(0xA5, info.coverage));
  }
  {
    // A segment count beyond the size: only the segments that fit are read.
    std::vector<uint16_t> handed = good;
    // A doubled count of 0xFFFE claims 32767 segments. Ten words less the five of the header and
    // the pad leave room for 4 codes, that is 2 segments.
    handed[1] = 0xFFFE;
    GFontObjInfoNT info;
    EXPECT_TRUE(info.AdoptCoverage(handed));
    EXPECT_EQ(info.CoverageSegments(), 2u);
    EXPECT_TRUE(IsCodeCovered(0x41, info.coverage));
    // This lookup goes to the damaged table itself, not the adopted copy, so IsCodeCovered has to
    // limit the segment count on its own. 0x100 lies just past the last segment and would send a
    // trusting search beyond the table.
    EXPECT_FALSE(IsCodeCovered(0x100, handed));
  }
  {
    // Too short for its header: nothing kept.
    GFontObjInfoNT info;
    // Three words cannot hold the five-word header, even though the stated size of 3 agrees with
    // the length.
    EXPECT_FALSE(info.AdoptCoverage(std::vector<uint16_t>{3, 2, 0}));
    // Eight words that would make a proper one-segment table, but the stated size of 2 is below
    // the header, and the smaller of stated and real size counts.
    EXPECT_FALSE(info.AdoptCoverage(std::vector<uint16_t>{2, 2, 0, 0, 0, 0x7E, 0, 0x20}));
    EXPECT_TRUE(info.coverage.empty());
  }
}

// ---- the font choice -------------------------------------------------------------------------------------

// Upright 12-point TrueType text at 600 dpi on a printer without the capability child 112.
GFontChoiceFacts Upright(int16_t emHeight = 100) {
  // The default em height of 100 pixels at 600 dpi is 100 / 600 * 72 = 12 points. These facts
  // alone give outlines with font flags 1, so a case shows the effect of what it changes.
  GFontChoiceFacts facts;
  facts.kind = 16;
  facts.fontType = FO_TYPE_TRUETYPE;
  facts.metrics.verticalResolution = 600;
  facts.metrics.emHeight = emHeight;
  facts.metrics.weight = 400;
  facts.metrics.xScale = 1.0f;
  facts.metrics.yScale = 1.0f;
  facts.winCharSet = 0;
  return facts;
}

GFontChoiceFacts SmallSizeRule(int16_t emHeight, int postScriptMode = -1) {
  // At 600 dpi 83 pixels are 9.96 points and 84 are 10.08, while 416 are 49.92 and 417 are 50.04.
  // The pairs of cases thus lie on both sides of 10 points, and of 50 points in PostScript
  // TrueType mode 1.
  GFontChoiceFacts facts = Upright(emHeight);
  facts.caps.smallSize = true;
  facts.postScriptTrueTypeMode = postScriptMode;
  return facts;
}

// The facts come in by value, so the change touches a copy and a case can be written as one
// expression in a table.
GFontChoiceFacts With(GFontChoiceFacts facts, const std::function<void(GFontChoiceFacts&)>& change) {
  change(facts);
  return facts;
}

TEST(ChooseFontFormTest, OutlinesOrBitmaps) {
  // The default capabilities allow rotation; clearing this one flag sends rotated text to bitmaps
  // while upright text is unaffected by it.
  GTextCaps noRotation;
  noRotation.rotated = false;
  struct Case {
    const char* name;
    GFontChoiceFacts facts;
    // A rule that asks for bitmaps can be outweighed: the glyph indices of a face whose last
    // character is 300 become bitmaps when set 136 exists with bit 0 clear, and stay outlines when
    // the bit is set.
    bool bitmap;
    // 2 marks a resident font that is used, 1 a font that is sent. 4 is added to the 1 when glyph
    // indices are wanted, by the printer or by flag 0x80 of the device's entry, which gives 5.
    uint32_t flags;
  } cases[] = {
      {"upright text", Upright(), false, 1},
      {"the job sends TrueType as bitmaps", With(Upright(), [](auto& f) { f.bitmapWanted = true; }), true, 1},
      {"83 pixels at 600 dpi", SmallSizeRule(83), true, 1},
      {"84 pixels at 600 dpi", SmallSizeRule(84), false, 1},
      {"84 pixels, small-size rule off", Upright(84), false, 1},
      {"416 pixels, PostScript TrueType mode 1", SmallSizeRule(416, 1), true, 1},
      {"417 pixels, PostScript TrueType mode 1", SmallSizeRule(417, 1), false, 1},
      {"416 pixels, PostScript TrueType mode 2", SmallSizeRule(416, 2), false, 1},
      {"a big symbol face under the rule", With(SmallSizeRule(400), [](auto& f) { f.winCharSet = 2; }), true, 1},
      {"a vertical face", With(Upright(), [](auto& f) { f.metrics.verticalFont = true; }), true, 1},
      {"a vertical face, small-size rule on", With(SmallSizeRule(400), [](auto& f) { f.metrics.verticalFont = true; }),
       true, 1},
      {"rotated without bit 19", With(Upright(), [&](auto& f) { f.escapement = 90; f.caps = noRotation; }), true, 1},
      {"rotated without the capability child", With(Upright(), [](auto& f) { f.escapement = 90; }), false, 1},
      {"rotated and bold without the child", With(Upright(), [](auto& f) { f.escapement = 90; f.fontType |= FO_SIM_BOLD; }),
       true, 1},
      {"simulated italic the printer lacks",
       With(Upright(), [](auto& f) { f.fontType |= FO_SIM_ITALIC; f.caps.simulatedItalic = false; }), true, 1},
      {"stretched, the printer cannot", With(Upright(), [](auto& f) { f.metrics.xScale = 1.5f; f.caps.stretched = false; }),
       true, 1},
      {"mirrored, the printer cannot", With(Upright(), [](auto& f) { f.metrics.yScale = -1.0f; f.caps.stretched = false; }),
       true, 1},
      {"minus zero is no mirror", With(Upright(), [](auto& f) { f.metrics.yScale = -0.0f; f.metrics.xScale = 0.0f; f.caps.stretched = false; }),
       false, 1},
      {"glyph indices the printer takes", With(Upright(), [](auto& f) { f.caps.glyphIndices = true; }), true, 5},
      {"glyph indices of a wide face, set 136 bit 0 clear",
       With(Upright(), [](auto& f) { f.kind = 18; f.metrics.lastChar = 300; f.caps.hasSet136 = true; }), true, 1},
      {"glyph indices of a wide face, set 136 bit 0 set",
       With(Upright(), [](auto& f) { f.kind = 18; f.metrics.lastChar = 300; f.caps.hasSet136 = true; f.caps.set136Bit0 = true; }),
       false, 1},
      {"a resident font for kind 0", With(Upright(), [](auto& f) { f.kind = 0; f.entry.deviceFont = 1; f.entry.deviceFlags = 8; }),
       false, 2},
      {"a resident font, PostScript device-font mode 1",
       With(Upright(), [](auto& f) { f.kind = 0; f.entry.deviceFont = 1; f.postScriptDeviceFontMode = 1; }), false, 1},
      {"covered Unicode text", With(Upright(), [](auto& f) { f.kind = 17; f.bitmapWanted = true; }), true, 1},
      {"covered Unicode text the device keeps",
       With(Upright(), [](auto& f) { f.kind = 17; f.bitmapWanted = true; f.entry.deviceFlags = 0x48; }), false, 2},
      {"the device asks for glyph indices", With(Upright(), [](auto& f) { f.entry.deviceFlags = 0x80; }), true, 5},
      {"a raster font", With(Upright(), [](auto& f) { f.fontType = FO_TYPE_RASTER; }), true, 1},
      {"a symbol face, generation 4, Hebrew system",
       With(Upright(), [](auto& f) { f.winCharSet = 2; f.osGeneration = 4; f.ansiCodePage = 1255; }), true, 1},
      {"a symbol face, generation 5, Arabic system",
       With(Upright(), [](auto& f) { f.winCharSet = 2; f.ansiCodePage = 1256; }), false, 1},
      {"overlay on PostScript keeps the small-size rule",
       With(SmallSizeRule(400), [](auto& f) { f.caps.glyphIndices = true; f.postScriptBackEnd = true; f.overlay = true; }),
       false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The choice works on the facts alone, so neither a device nor a realised font is needed here.
    const GFontChoice choice = ChooseFontForm(c.facts);
    EXPECT_EQ(choice.bitmapFont, c.bitmap);
    EXPECT_EQ(choice.request.fontFlags, c.flags);
  }
}

// The weight asked of the font and the weight put to the device differ for simulated bold, because
// the first has to describe the emboldened result.
TEST(ChooseFontFormTest, SimulatedBoldAndItalicInTheRequestAndTheDeviceQuery) {
  struct Case {
    int16_t weight;
    FLONG type;
    // For simulated bold the figures are the weight plus 300, held at 1000: 400 gives 700, 500
    // gives 800, and 800 gives 1000 instead of 1100.
    int16_t requested;
    // The device query raises the normal weight 400 to 700 under simulated bold and leaves 500,
    // 700 and 800 as they are.
    int32_t queried;
  } cases[] = {
      {800, FO_SIM_BOLD, 1000, 800}, {700, FO_SIM_BOLD, 1000, 700}, {400, FO_SIM_BOLD, 700, 700},
      {500, FO_SIM_BOLD, 800, 500},  {400, 0, 400, 400},            {900, 0, 900, 900},
  };
  for (const Case& c : cases) {
    GFontChoiceFacts facts = Upright();
    facts.metrics.weight = c.weight;
    // Added to the TrueType bit, not put in its place, so the font still counts as TrueType in the
    // choice.
    facts.fontType |= c.type;
    EXPECT_EQ(ChooseFontForm(facts).request.requestedWeight, c.requested) << c.weight;
    EXPECT_EQ(QueryWeight(facts.fontType, c.weight), c.queried) << c.weight;
  }
  GFontChoiceFacts italic = Upright();
  italic.fontType |= FO_SIM_ITALIC;
  EXPECT_TRUE(ChooseFontForm(italic).request.requestedItalic);
  EXPECT_EQ(QueryItalic(italic.fontType), 1);
  EXPECT_EQ(QueryItalic(FO_TYPE_TRUETYPE), 0);
  GFontChoiceFacts turned = Upright();
  turned.escapement = 90;
  turned.orientation = 90;
  // Adds 0x10000 to the second request word, 0x10004 against the 4 of the plain upright request at
  // the end of this test.
  turned.caps.wide = true;
  const GFontRequest request = ChooseFontForm(turned).request;
  // The facts hold whole degrees, and 90 comes out as 90 without a conversion from tenths.
  EXPECT_EQ(request.escapementAngle.GetDegrees(), 90.0f);
  EXPECT_EQ(request.charAngle.GetDegrees(), 90.0f);
  EXPECT_EQ(request.orientationAngle.GetDegrees(), 90.0f);
  EXPECT_EQ(request.requestValueA, 16);
  EXPECT_EQ(request.requestValueB, 0x10004);
  EXPECT_EQ(ChooseFontForm(Upright()).request.requestValueB, 4);
}

TEST(ChooseFontFormTest, CapabilitiesComeFromThePrinterSettings) {
  // Without settings the printer is taken to manage every transformation, and the extra rules,
  // such as the one for small sizes, stay off.
  const GTextCaps none = ReadTextCaps(nullptr);
  EXPECT_TRUE(none.rotated && none.stretched && none.simulatedBold && none.simulatedItalic);
  EXPECT_FALSE(none.glyphIndices || none.smallSize || none.wide || none.hasSet136);

  GConfiguration settings(1);
  auto* list = new MPersistentComposite(attrid::kCapabilityList);
  // Bit 19 is missing from this set, which is what turns `rotated` off below.
  list->AddChild(new GCapabilities(attrid::kCapabilityText, 32, {10, 11, 20}));
  list->AddChild(new GCapabilities(attrid::kCapabilityTextAsBitmaps, 32, {7, 8, 9, 21}));
  // This set has no bits at all: being present is enough for hasSet136, while set136Bit0 stays
  // false.
  list->AddChild(new GCapabilities(attrid::kCapabilityRenderMode, 8));
  settings.AddChild(list);
  // ReadTextCaps would also give plausible defaults if the list could not be found, so the lookup
  // is checked before its answers are.
  ASSERT_EQ(settings.FindById(attrid::kCapabilityList), list);
  const GTextCaps caps = ReadTextCaps(&settings);
  EXPECT_FALSE(caps.rotated);
  EXPECT_TRUE(caps.stretched && caps.simulatedBold && caps.simulatedItalic && caps.smallSize && caps.hasSet136);
  EXPECT_FALSE(caps.glyphIndices || caps.wide || caps.set136Bit0);
  // The same rotated text is judged three times. With the small-size rule on, its 100 pixels are
  // above the limit and give outlines; with the rule off the missing rotation gives bitmaps; with
  // the defaults rotation is allowed again.
  GFontChoiceFacts rotated = Upright();
  rotated.escapement = 30;
  rotated.caps = caps;
  EXPECT_FALSE(ChooseFontForm(rotated).bitmapFont) << "the small-size rule decides by the size alone";
  rotated.caps.smallSize = false;
  EXPECT_TRUE(ChooseFontForm(rotated).bitmapFont);
  rotated.caps = none;
  EXPECT_FALSE(ChooseFontForm(rotated).bitmapFont);

  // Bit 23 of set 128 asks for the wide request word; a list without set 127 keeps its answers.
  GConfiguration wide(1);
  auto* wideList = new MPersistentComposite(attrid::kCapabilityList);
  // There is no kCapabilityText child in this list, so nothing clears `rotated` and it keeps its
  // default of true.
  wideList->AddChild(new GCapabilities(attrid::kCapabilityTextAsBitmaps, 32, {7, 8, 9, 23}));
  wide.AddChild(wideList);
  ASSERT_EQ(wide.FindById(attrid::kCapabilityList), wideList);
  EXPECT_TRUE(ReadTextCaps(&wide).rotated);
  EXPECT_TRUE(ReadTextCaps(&wide).wide);
}

// ---- the device over realisations of the test fonts ----------------------------------------------------

class FontChoiceDeviceTest : public drvtest::GdiFontFixture {
 protected:
  // The base class comes first, since the device and the realised fonts rest on the platform
  // services and font classes it sets up.
  void SetUp() override {
    drvtest::GdiFontFixture::SetUp();
    device_ = std::make_unique<GDeviceNT>(GPrinterIdentity(nullptr, u"Printer", u"Driver", u"Port", 0));
  }
  void TearDown() override {
    // Records are freed while their font objects still stand; the base TearDown then drops the
    // realizer that handed them out. The call also reaches objects whose record a test has freed
    // itself, so it has to accept a null pvConsumer.
    for (FONTOBJ* fo : selected_) FreeFontObjInfo(fo);
    selected_.clear();
    device_.reset();
    drvtest::GdiFontFixture::TearDown();
  }
  FONTOBJ* Select(LONG height = -100, LONG weight = FW_NORMAL) {
    // A negative height asks for the em height, here 100 pixels, and not for the height of the
    // cell.
    FONTOBJ* fo = fonts_->Select(u"Liberation Sans", height, weight);
    if (fo != nullptr) {
      // At 600 pixels per inch the default em of 100 pixels is 12 points, the same size as in the
      // tests of the font choice.
      fo->sizLogResPpi = SIZE{600, 600};
      // Noted for TearDown, which frees the record that a call may hang on the object. A failed
      // selection is not noted and returns null, so callers check it.
      selected_.push_back(fo);
    }
    return fo;
  }

  std::unique_ptr<GDeviceNT> device_;
  // Holds borrowed pointers; the objects themselves come from fonts_ and must not be deleted
  // through this list.
  std::vector<FONTOBJ*> selected_;
};

// The kinds are 1 for TrueType, 0 for raster and -1 for none of these, and a null object also gets
// -1.
TEST_F(FontChoiceDeviceTest, FontKindsAndTheRecordOnTheFontObject) {
  FONTOBJ* fo = Select();
  ASSERT_NE(fo, nullptr);
  EXPECT_EQ(GDeviceNT::GetFontKind(fo), 1);
  FONTOBJ raster{};
  raster.flFontType = FO_TYPE_RASTER;
  EXPECT_EQ(GDeviceNT::GetFontKind(&raster), 0);
  // The type bit alone is not enough: a zeroed object has no font file behind it, so it is refused
  // although it claims to be TrueType.
  FONTOBJ noFile{};
  noFile.flFontType = FO_TYPE_TRUETYPE;
  EXPECT_EQ(GDeviceNT::GetFontKind(&noFile), -1);
  FONTOBJ device{};
  device.flFontType = FO_TYPE_DEVICE;
  EXPECT_EQ(GDeviceNT::GetFontKind(&device), -1);
  EXPECT_EQ(GDeviceNT::GetFontKind(nullptr), -1);

  GFontObjInfoNT* info = GDeviceNT::AttachFontObjInfo(fo);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(fo->pvConsumer, info);
  EXPECT_FALSE(info->fontImage.empty());
  EXPECT_EQ(info->collectionOffset, 0u);
  for (const GFontObjKindEntry& e : info->kinds) EXPECT_EQ(e.deviceFlags, 1u);
  // A mark that a rebuilt or cleared record would lose; finding it after the second attach proves
  // that the existing record was returned untouched.
  info->kinds[3].asked = 1;
  EXPECT_EQ(GDeviceNT::AttachFontObjInfo(fo), info);
  EXPECT_EQ(info->kinds[3].asked, 1u);
  FreeFontObjInfo(fo);
  // The pointer is cleared along with the record, so a later attach makes a new one and a second
  // free finds nothing to do.
  EXPECT_EQ(fo->pvConsumer, nullptr);
  // A raster font's record has no image.
  GFontObjInfoNT* bare = GDeviceNT::AttachFontObjInfo(&raster);
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(bare->fontImage.empty());
  // This object lives on the stack and is not in selected_, so TearDown would not free its record.
  FreeFontObjInfo(&raster);
  EXPECT_EQ(raster.pvConsumer, nullptr);
}

TEST_F(FontChoiceDeviceTest, TextCallsOfAPrinterWithoutAModel) {
  FONTOBJ* fo = Select();
  ASSERT_NE(fo, nullptr);
  std::u16string text = u"Hello";
  STROBJ string{};
  string.cGlyphs = static_cast<ULONG>(text.size());
  // The string object points into `text`, which therefore has to outlive both classification
  // calls.
  string.pwszOrg = reinterpret_cast<LPWSTR>(text.data());
  string.flAccel = SO_GLYPHINDEX_TEXTOUT;
  EXPECT_EQ(device_->ClassifyTextRun(fo, &string), 18);
  // No attach came before: ClassifyTextRun itself puts the record on the font object.
  auto* info = static_cast<GFontObjInfoNT*>(fo->pvConsumer);
  ASSERT_NE(info, nullptr);
  // The glyph index flag settles the kind before the device comes into play, so no entry is marked
  // as asked.
  for (const GFontObjKindEntry& e : info->kinds) EXPECT_EQ(e.asked, 0u);
  // Without an output device nothing is resident: Unicode.
  string.flAccel = 0;
  EXPECT_EQ(device_->ClassifyTextRun(fo, &string), 16);
  EXPECT_EQ(info->kinds[16].deviceFont, 0u);
  // The entry keeps its starting flags of 1, as no device has answered for it.
  EXPECT_EQ(info->kinds[16].deviceFlags, 1u);
  EXPECT_TRUE(GDeviceNT::IsTextCovered(&string, fo, 0));
  EXPECT_FALSE(GDeviceNT::IsTextCovered(&string, fo, 1));

  // The last argument picks the form: 0 gives the TrueType font and 1, below, a bitmap font made
  // from the same realisation.
  GCountedPtr font = device_->CreateFontForFontObj(fo, 16, 0);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->IsKindOf(classid::kTTFont));
  EXPECT_EQ(font.As<GFont>()->GetFontFlags(), fontflag::kDownloaded);
  GCountedPtr bitmap = device_->CreateFontForFontObj(fo, 16, 1);
  ASSERT_TRUE(bitmap);
  EXPECT_FALSE(bitmap->IsKindOf(classid::kTTFont));
  EXPECT_TRUE(bitmap->IsKindOf(classid::kBitmapFont));
  // A zeroed object is neither TrueType nor raster, and the answer is an empty pointer instead of
  // a font.
  FONTOBJ stranger{};
  EXPECT_FALSE(device_->CreateFontForFontObj(&stranger, 16, 0));
}

TEST_F(FontChoiceDeviceTest, FaceNamesAreNumberedOncePerFontAndNeverForAnUnkeptOne) {
  FONTOBJ* fo = Select();
  ASSERT_NE(fo, nullptr);
  // The rest of the test relies on it: the number finds the font again, and 0 means that the font
  // is not kept.
  ASSERT_NE(fo->iUniq, 0u);
  char first[16] = {};
  char second[16] = {};
  EXPECT_EQ(device_->GetFaceName(fo, sizeof first, first), 1);
  EXPECT_EQ(device_->GetFaceName(fo, sizeof second, second), 1);
  EXPECT_STREQ(first, "F001000");
  EXPECT_STREQ(second, first);
  // The name and its NUL must fit: otherwise nothing is written.
  char small[7];
  // The filling shows that a refused call leaves the buffer alone. It has no NUL, hence the
  // comparison by length below.
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(device_->GetFaceName(fo, sizeof small, small), 0);
  EXPECT_EQ(std::string(small, sizeof small), "xxxxxxx");
  // "F001000" has 7 characters and needs 8 bytes with its NUL, so 8 is the smallest size that
  // succeeds and the 7 above the largest that fails.
  EXPECT_EQ(device_->GetFaceName(fo, 8, second), 1);

  // A realisation without a unique number gets a new font, and a new number, every time.
  FONTOBJ* other = Select(-50);
  ASSERT_NE(other, nullptr);
  // Remembered so that the realisation goes back to fonts_ as it came, after the test has worked
  // with a 0 in its place.
  const ULONG uniq = other->iUniq;
  other->iUniq = 0;
  char a[16] = {};
  char b[16] = {};
  EXPECT_EQ(device_->GetFaceName(other, sizeof a, a), 1);
  EXPECT_EQ(device_->GetFaceName(other, sizeof b, b), 1);
  EXPECT_STREQ(a, "F002000");
  EXPECT_STREQ(b, "F003000");
  // Fonts are filed under the unique number times 32, which is 0 here; had one of the two been
  // kept, every other object without a number would find it.
  EXPECT_FALSE(device_->GetFontDictionary()->ContainsFont(0, 16));
  other->iUniq = uniq;

  // No font of a font object that is neither TrueType nor raster: 1, nothing written.
  FONTOBJ stranger{};
  char untouched[4] = {'x', 'x', 'x', 0};
  // The result is 1 although no name was written, so a caller cannot take 1 as proof that the
  // buffer holds one.
  EXPECT_EQ(device_->GetFaceName(&stranger, sizeof untouched, untouched), 1);
  EXPECT_STREQ(untouched, "xxx");
  EXPECT_EQ(device_->DownloadFace(&stranger), 1);
}

TEST_F(FontChoiceDeviceTest, AFaceIsMarkedDownloadedOnceAndFontManagementFindsTheSameFont) {
  FONTOBJ* fo = Select();
  ASSERT_NE(fo, nullptr);
  // Set to a value the call does not leave behind, so the 0 checked below must have been written
  // by it.
  int raster = -1;
  const GDeviceFontDescription* description = nullptr;
  GCountedPtr before = device_->GetFontForFontManagement(fo, raster, description);
  ASSERT_TRUE(before);
  EXPECT_EQ(raster, 0);
  EXPECT_EQ(description, nullptr);
  EXPECT_EQ(before.As<GFont>()->GetDeviceValue(), 0);
  EXPECT_EQ(before.As<GFont>()->GetNativeFont(), fo);
  EXPECT_EQ(device_->DownloadFace(fo), 1);
  // The second call finds the face marked already; the download number stays 1 below instead of
  // rising.
  EXPECT_EQ(device_->DownloadFace(fo), 1);
  GCountedPtr after = device_->GetFontForFontManagement(fo, raster, description);
  ASSERT_TRUE(after);
  // The two pointers may be different font objects; sharing one implementation is what makes the
  // download mark visible through the second.
  EXPECT_EQ(after.As<GFont>()->GetImplementation(), before.As<GFont>()->GetImplementation());
  EXPECT_EQ(after.As<GFont>()->GetDeviceValue(), 1);
  EXPECT_EQ(after.As<GFont>()->GetDownloadNumber(), 1);
  // With a unique number of 3 the key would be 96, so the keys of neighbouring numbers lie 32
  // apart.
  EXPECT_TRUE(device_->GetFontDictionary()->ContainsFont(fo->iUniq * 32, 16));
}

// ---- the Courier New rule on the printer models -----------------------------------------------------------

// Liberation Mono renamed "Courier New": a name table of its own (family, subfamily and full name on the
// Windows platform) appended and named in the directory.
std::vector<uint8_t> CourierNewFont() {
  std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf", std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing file reads as empty and gives an empty result, which the fixture's SetUp turns into
  // a failed assertion. The check also keeps the header reads below inside the file.
  if (file.size() < 12) return {};
  const std::u16string names[] = {u"Courier New", u"Regular", u"Courier New"};
  const uint16_t ids[] = {1, 2, 4};
  ttfbuild::Be name;
  // The strings start behind the 6-byte header and three 12-byte records, at byte 42.
  name.U16(0).U16(3).U16(6 + 12 * 3);
  uint32_t offset = 0;
  for (int i = 0; i < 3; ++i) {
    // Lengths and offsets count bytes, two for each character: the names take 22, 14 and 22 bytes
    // and start at 0, 22 and 36.
    name.U16(3).U16(1).U16(0x0409).U16(ids[i]).U16(static_cast<uint32_t>(2 * names[i].size())).U16(offset);
    offset += static_cast<uint32_t>(2 * names[i].size());
  }
  for (const std::u16string& text : names) {
    for (char16_t c : text) name.U16(c);
  }
  while (file.size() % 4 != 0) file.push_back(0);
  // Taken after the padding, so the new table begins on a multiple of four as the font format
  // asks.
  const uint32_t at = static_cast<uint32_t>(file.size());
  const std::vector<uint8_t>& table = name.Get();
  file.insert(file.end(), table.begin(), table.end());
  const uint32_t tables = file[4] << 8 | file[5];
  for (uint32_t t = 0; t < tables; ++t) {
    const size_t record = 12 + 16 * t;
    // The directory entry is redirected in place. The old name table stays in the file with
    // nothing pointing to it, so no other table moves.
    if (std::memcmp(file.data() + record, "name", 4) != 0) continue;
    for (int k = 0; k < 4; ++k) {
      // Bytes 8 to 11 of the record are the table's offset and bytes 12 to 15 its length, both
      // with the high byte first.
      file[record + 8 + k] = static_cast<uint8_t>(at >> (24 - 8 * k));
      file[record + 12 + k] = static_cast<uint8_t>(table.size() >> (24 - 8 * k));
    }
  }
  return file;
}

class CourierNewRuleTest : public FontChoiceDeviceTest {
 protected:
  void SetUp() override {
    FontChoiceDeviceTest::SetUp();
    RegisterSharedClasses(DriverLibrary::Graphics);
    font_ = CourierNewFont();
    ASSERT_FALSE(font_.empty());
    DWORD faces = 0;
    // Makes the renamed face available to this process, so that fonts_->Select finds it by the
    // name "Courier New".
    added_ = AddFontMemResourceEx(font_.data(), static_cast<DWORD>(font_.size()), nullptr, &faces);
    ASSERT_NE(added_, nullptr);
  }
  void TearDown() override {
    // The order is the reason for repeating the base class's steps: records go first, then the
    // realizer with its fonts, then the font resource they were realised from. The base class
    // later finds selected_ empty and fonts_ already null, which both do no harm.
    for (FONTOBJ* fo : selected_) FreeFontObjInfo(fo);
    selected_.clear();
    fonts_.reset();
    // Still null when SetUp stopped at an earlier assertion.
    if (added_ != nullptr) RemoveFontMemResourceEx(added_);
    UnregisterSharedClasses(DriverLibrary::Graphics);
    FontChoiceDeviceTest::TearDown();
  }
  // A device of a printer of that model, with the rule's setting when `rule` is not negative.
  std::unique_ptr<GDeviceNT> DeviceOf(const char* modelFile, const std::u16string& printer, int rule) {
    const std::string path(modelFile);
    winplat::control::PrinterSetup setup;
    setup.name = printer;
    setup.driverName = u"Trevan 5150";
    setup.port = u"LPT1:";
    // The model's path is split at its last slash, because the printer setup takes the folder and
    // the file name apart.
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string file = path.substr(path.rfind('/') + 1);
    setup.driverFolder = std::u16string(folder.begin(), folder.end());
    setup.dataFile = std::u16string(file.begin(), file.end());
    // Each device of the test comes with a printer name of its own, so the setups with the setting
    // on, off and absent do not share one entry.
    if (!winplat::control::AddPrinter(setup)) return nullptr;
    auto device = std::make_unique<GDeviceNT>(GPrinterIdentity(nullptr, printer, u"Trevan 5150", u"LPT1:", 0));
    if (GDriverServer::LoadModelData(*device) != 1 || device->GetPrinterSettings() == nullptr) return nullptr;
    // A negative rule leaves the attribute out altogether, a different case from a stored 0; the
    // test expects both to leave the rule off.
    if (rule >= 0) device->GetPrinterSettings()->AddChild(new GValueAttribute(static_cast<int16_t>(rule), attrid::kCourierNewRule));
    return device;
  }
  // The kind of a text call of a fresh realisation of the face (the engine's code page of a string the
  // test makes is 0).
  int KindOf(GDeviceNT& device, std::u16string text) {
    // Selected anew for each call, since answers remembered on a font object would carry over from
    // one printer to the next.
    FONTOBJ* fo = fonts_->Select(u"Courier New", -100);
    // No run kind is negative, so a failed selection cannot pass for a result.
    if (fo == nullptr) return -1;
    fo->sizLogResPpi = SIZE{600, 600};
    selected_.push_back(fo);
    STROBJ string{};
    string.cGlyphs = static_cast<ULONG>(text.size());
    string.pwszOrg = reinterpret_cast<LPWSTR>(text.data());
    GDeviceNT::AttachFontObjInfo(fo);
    return device.ClassifyTextRun(fo, &string);
  }

  std::vector<uint8_t> font_;
  HANDLE added_ = nullptr;
};

TEST_F(CourierNewRuleTest, ThePcl5ePrinterWithTheSettingOnSendsTheTextInTheFaceFirstSingleByteSet) {
  FONTOBJ* probe = fonts_->Select(u"Courier New", -100);
  ASSERT_NE(probe, nullptr);
  GFontMetrics metrics;
  GDeviceNT::FillFontMetrics(metrics, probe, 16);
  // The rule goes by the face name, so the renamed font must really be the one realised; a
  // substitute would make the later results of 16 pass for the wrong reason.
  ASSERT_EQ(metrics.typefaceName, "Courier New");
  const IFIMETRICS* ifi = FONTOBJ_pifi(probe);
  ASSERT_NE(ifi, nullptr);
  std::array<uint8_t, 16> charsets{};
  // The list of sets lies dpCharSets bytes from the start of the structure. One byte is enough, as
  // just the first set is checked.
  std::memcpy(charsets.data(), reinterpret_cast<const uint8_t*>(ifi) + ifi->dpCharSets, 1);
  ASSERT_EQ(charsets[0], 0) << "the face's first set is ANSI";

  auto pcl5 = DeviceOf(DRV_MODEL_FILE_PCL5, u"Trevan 5150 PCL 5e", 1);
  ASSERT_NE(pcl5, nullptr);
  // The character U+00E9 is 0xE9 in Windows Latin 1, above 127, so the first set encodes the whole
  // text and its index 0 is the kind.
  EXPECT_EQ(KindOf(*pcl5, u"Caf\u00E9"), 0) << "the resident Courier New in Windows Latin 1";
  // The explicit length of 4 keeps the NUL in the string; without it the text would be a plain
  // "Caf" and fit the first set.
  EXPECT_EQ(KindOf(*pcl5, std::u16string(u"Caf\0", 4)), 16) << "a NUL fails every set";
  EXPECT_EQ(KindOf(*pcl5, u"\u4E00"), 16) << "no single-byte set encodes it";
  auto off = DeviceOf(DRV_MODEL_FILE_PCL5, u"Trevan 5150 PCL 5e off", 0);
  ASSERT_NE(off, nullptr);
  // The same text and model as the first check with the setting at 0, so the difference between 0
  // and 16 comes from the setting alone.
  EXPECT_EQ(KindOf(*off, u"Caf\u00E9"), 16);
  auto missing = DeviceOf(DRV_MODEL_FILE_PCL5, u"Trevan 5150 PCL 5e plain", -1);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(KindOf(*missing, u"Caf\u00E9"), 16);
  // The PCL XL printer never applies it.
  auto xl = DeviceOf(DRV_MODEL_FILE, u"Trevan 5150 PCL XL", 1);
  ASSERT_NE(xl, nullptr);
  EXPECT_EQ(KindOf(*xl, u"Caf\u00E9"), 16);
}

}  // namespace
