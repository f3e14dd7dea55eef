// The TrueType reader over small fonts built here: tables and their caching rule, glyph data and
// composites, character mapping with its sub-table choice and conversions, vertical substitution,
// metrics, persistence and the reader lock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/objstream.h"
#include "core/unicode.h"
#include "fonts/symset.h"
#include "fonts/ttimage.h"
#include "fonttest.h"
#include "core/report.h"
#include "support/platform_fixture.h"
#include "ttfbuild.h"
#include "winplat/control.h"

namespace {

using namespace ttfbuild;
using R = GTTFontReader;

// A few characters of a few code pages: set 4 is Latin (a byte is its own character below 0x80);
// set 17 knows U+3042 as 82 A0; set 21 and set 23 know U+4E00.
class FewCodePages final : public GCodePageService {
 public:
  // Each conversion this fake leaves out returns 0, which stands for "no character", so a reader
  // that takes a path the tests do not expect ends at glyph 0.
  char16_t CharToWide(uint8_t, int) override { return 0; }
  int AnsiToWide(const char*, char16_t*, int) override { return 0; }
  int MultiByteToWide(const char* source, char16_t* destination, int set, int count) override {
    // The cast matters where char is signed: the byte 0x82 would otherwise be a negative number
    // and would not compare equal to 0x82 below.
    const auto b0 = static_cast<uint8_t>(source[0]);
    // Set 4 stops at 0x7F on purpose, because a mapping case below needs a Latin code, 0x80, that
    // has no character.
    if (set == 4 && count == 1 && b0 < 0x80) {
      destination[0] = b0;
      return 1;
    }
    if (set == 17 && count == 2 && b0 == 0x82 && static_cast<uint8_t>(source[1]) == 0xA0) {
      destination[0] = u'\u3042';
      return 1;
    }
    return 0;
  }
  // A two-byte character comes back with its lead byte in the high half, so 82 A0 is 0x82A0. Zero
  // means that the set lacks the character.
  uint16_t WideToChar(char16_t c, int set) override {
    if (set == 17 && c == u'\u3042') return 0x82A0;
    if (set == 21 && c == u'\u4E00') return 0xECE9;
    if (set == 23 && c == u'\u4E00') return 0xA440;
    return 0;
  }
  int WideToMultiByte(const char16_t*, char*, int, int) override { return 0; }
};

// Glyphs: 0-2 simple, 3 empty, 4 a composite of 1 and 2, 5 a composite whose component 99 does not
// exist, 6 a composite of itself, 7 simple.
std::vector<std::vector<uint8_t>> StandardGlyphs() {
  // The position in this list is the glyph number, and the tests below use these numbers directly.
  // Append new glyphs at the end, and adjust the counts in maxp and hmtx along with them.
  return {SimpleGlyph(10), SimpleGlyph(20), SimpleGlyph(30), {}, CompositeGlyph({1, 2}), CompositeGlyph({1, 99}),
          CompositeGlyph({6}), SimpleGlyph(40)};
}

std::vector<uint8_t> UnicodeCmap() {
  // Deltas are added modulo 65536: 1 - 0x41 is 0xFFC0, and 0x43 + 0xFFC0 = 0x10003, which leaves
  // glyph 3. The second segment goes through its glyph array instead, so 0x61 gives 7 and 0x62
  // gives 3. The (1,0) record would answer 0x41 for code 0x41, not 1, which shows at once if the
  // wrong sub-table is chosen.
  return Cmap({{1, 0, Format4({{0x41, 0x41, 0, {}}})},
               {3, 1, Format4({{0x41, 0x45, static_cast<uint16_t>(1 - 0x41), {}}, {0x61, 0x62, 0, {7, 3}}})}});
}

// A font with every required table; loca in the long format unless asked otherwise.
Font StandardFont(std::vector<uint8_t> cmap = UnicodeCmap(), bool longLoca = true) {
  // The same flag goes into head below, since the reader learns from there whether loca holds
  // 16-bit or 32-bit offsets. The two must agree or each glyph range comes out wrong.
  auto [loca, glyf] = LocaGlyf(StandardGlyphs(), longLoca);
  Font f;
  // The counts depend on each other: hhea announces 3 long metrics, hmtx has those 3 and 5 bare
  // bearings, and 3 + 5 is the 8 glyphs of maxp. The order of the ten tables matters too, because
  // the directory test computes a record's position from it.
  f.Add("OS/2", Os2(0x20, 0x7E))
      .Add("cmap", std::move(cmap))
      .Add("glyf", glyf)
      .Add("head", Head(-10, -20, 300, 400, longLoca ? 1 : 0))
      .Add("hhea", Hhea(3))
      .Add("hmtx", Metrics({{500, 1}, {600, 2}, {700, 3}}, {4, 5, 6, 7, 8}))
      .Add("loca", loca)
      .Add("maxp", Maxp(8))
      .Add("name", Be().U16(0).U16(0).U16(6))
      .Add("post", Be().U32(0x00030000).U32(0).U16(static_cast<uint16_t>(-100)).U16(50).Zeros(20));
  return f;
}

class ReaderTest : public fonttest::FontClassesTest {
 protected:
  // Builds a reader with key 7, which the persistence test expects to find again, over the font at
  // offset 0. The reader is handed a pointer to the fixture's own service, so it must not be used
  // after the fixture is gone.
  std::unique_ptr<GTTImageReader> Reader(const Font& font, bool cacheOnDemand = true) {
    auto reader = std::make_unique<GTTImageReader>(7, font.Build(), 0, cacheOnDemand);
    reader->SetCodePageService(&codePages_);
    return reader;
  }
  FewCodePages codePages_;
};

TEST_F(ReaderTest, RequiredTablesAreTheTenThatTextNeeds) {
  EXPECT_TRUE(Reader(StandardFont())->HasRequiredTables(nullptr));
  // Takes out one table at a time, so a failure names the table whose absence went unnoticed.
  for (const char* tag : {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post", "OS/2"}) {
    EXPECT_FALSE(Reader(StandardFont().Remove(tag))->HasRequiredTables(nullptr)) << tag;
  }
}

// ---- mapping ----------------------------------------------------------------------------------------------

struct MapCase {
  // Printed with a failing expectation, as the codes alone would not tell which rule broke.
  const char* what;
  Font font;
  uint16_t code;
  // Says how to read the code: 16 is Unicode text, 1 is a glyph index as long as it is below the
  // glyph count, and other sets are character codes that may need converting before the lookup.
  int32_t set;
  // Where a case is about choosing between sub-tables, this number differs from what the losing
  // sub-table would give.
  uint16_t glyph;
};

std::vector<MapCase> MapCases() {
  // Builds a cmap whose only record is (3,0), so the symbol rules apply and no Unicode sub-table
  // can answer instead.
  const auto symbolCmap = [](std::vector<Segment> segments) { return Cmap({{3, 0, Format4(std::move(segments))}}); };
  // The delta wraps as well: 2 - 0xF008 is 0x0FFA, and 0xF041 + 0x0FFA = 0x1003B, which leaves
  // 0x3B, or 59.
  const Segment f0Segment{0xF008, 0xF041, static_cast<uint16_t>(2 - 0xF008), {}};  // F008 -> 2, F041 -> 59
  // In the 0xF000 range, code 8 becomes 0xF008 and finds glyph 2. Wrong choices show in the
  // number: set 3 must give 0x41 + 2 = 0x43 from encoding 0, where encoding 1 gives 0x42. U+4E00
  // becomes 0xA440 through set 23 and then glyph 3. In format 2 the trail bytes A0 and A1 give 5
  // and 6, and A2 has no entry. Remove goes before Add because a second Add would leave two
  // records of one tag.
  return {
      {"Unicode through (3,1)", StandardFont(), 0x43, 16, 3},
      {"glyph-index array entries", StandardFont(), 0x62, 16, 3},
      {"a code between segments", StandardFont(), 0x50, 16, 0},
      {"no OS/2: every code is 0", StandardFont().Remove("OS/2"), 0x41, 16, 0},
      {"no OS/2: a glyph index below numGlyphs", StandardFont().Remove("OS/2"), 5, 1, 5},
      {"no cmap: every code is 0", StandardFont().Remove("cmap"), 0x41, 16, 0},
      {"no cmap: a glyph index below numGlyphs", StandardFont().Remove("cmap"), 7, 1, 7},
      {"set 1 below numGlyphs stays", StandardFont(), 7, 1, 7},
      {"set 1 at numGlyphs is a code: no code page for set 1", StandardFont(), 8, 1, 0},
      {"set 1 at numGlyphs is a code: the symbol range",
       StandardFont(symbolCmap({f0Segment})).Remove("OS/2").Add("OS/2", Os2(0xF020, 0xF0FF)), 8, 1, 2},
      {"0xF000 range: a code below 256 moves into it",
       StandardFont(symbolCmap({f0Segment})).Remove("OS/2").Add("OS/2", Os2(0xF020, 0xF0FF)), 0x41, 16, 59},
      {"0xF000 range: a code of 256 or more is looked up unchanged",
       StandardFont(symbolCmap({{0x141, 0x141, static_cast<uint16_t>(5 - 0x141), {}}, f0Segment}))
           .Remove("OS/2").Add("OS/2", Os2(0xF020, 0xF0FF)), 0x141, 16, 5},
      {"symbol font below 256 characters keeps Latin codes",
       StandardFont(symbolCmap({{0x41, 0x41, static_cast<uint16_t>(4 - 0x41), {}}})), 0x41, 4, 4},
      {"symbol font with more characters converts Latin codes",
       StandardFont(symbolCmap({{0x41, 0x41, static_cast<uint16_t>(4 - 0x41), {}}})).Remove("OS/2").Add("OS/2", Os2(0x20, 0x3000)),
       0x41, 4, 4},
      {"symbol font with more characters: a code without a character is 0",
       StandardFont(symbolCmap({{0x80, 0x80, 1, {}}})).Remove("OS/2").Add("OS/2", Os2(0x20, 0x3000)), 0x80, 4, 0},
      {"Latin codes on (3,1) are converted to Unicode", StandardFont(), 0x44, 4, 4},
      {"(3,1) with the 0xF000 range moves Latin codes into it",
       StandardFont(Cmap({{3, 1, Format4({f0Segment})}})).Remove("OS/2").Add("OS/2", Os2(0xF020, 0xF0FF)), 0x41, 4, 59},
      {"Unicode with only encoding 4 goes through set 23",
       StandardFont(Cmap({{3, 4, Format4({{0xA440, 0xA440, static_cast<uint16_t>(3 - 0xA440), {}}})}})), 0x4E00, 16, 3},
      {"Unicode with only encoding 5 goes through set 21",
       StandardFont(Cmap({{3, 5, Format4({{0xECE9, 0xECE9, static_cast<uint16_t>(4 - 0xECE9), {}}})}})), 0x4E00, 16, 4},
      {"Unicode with an encoding of no code page is 0",
       StandardFont(Cmap({{3, 7, Format4({{0x41, 0x41, 1, {}}})}})), 0x41, 16, 0},
      {"the only platform-3 record, encoding 2, serves symbol set 3",
       StandardFont(Cmap({{1, 0, Format4({{0x41, 0x41, 1, {}}})}, {3, 2, Format2(0x82, 0xA0, {5, 6})}})), 0x41, 3, 0x22},
      {"encoding 2 with Unicode text goes through set 17",
       StandardFont(Cmap({{3, 2, Format2(0x82, 0xA0, {5, 6})}})), 0x3042, 16, 5},
      {"format 2: a trail byte past the sub-header's entries",
       StandardFont(Cmap({{3, 2, Format2(0x82, 0xA0, {5, 6})}})), 0x82A2, 17, 0},
      {"format 2: a second trail byte", StandardFont(Cmap({{3, 2, Format2(0x82, 0xA0, {5, 6})}})), 0x82A1, 17, 6},
      {"set 3 prefers encoding 0 to an earlier encoding 1",
       StandardFont(Cmap({{3, 1, Format4({{0x41, 0x41, 1, {}}})}, {3, 0, Format4({{0x41, 0x41, 2, {}}})}})), 0x41, 3, 0x43},
      {"set 17 prefers encoding 2 to an earlier encoding 1",
       StandardFont(Cmap({{3, 1, Format4({{0x82A0, 0x82A0, 1, {}}})}, {3, 2, Format2(0x82, 0xA0, {5})}})), 0x82A0, 17, 5},
      {"a format-4 table without a segment reaching the code",
       StandardFont(Cmap({{3, 1, Format4({{0x41, 0x41, 1, {}}}, false)}})), 0x42, 16, 0},
      {"a sub-table format other than 2 and 4", StandardFont(Cmap({{3, 1, Be().U16(6).U16(10).U16(0).U16(0).U16(0)}})), 0x41,
       16, 0},
  };
}

TEST_F(ReaderTest, MapsCodesAsTheirSymbolSetAndSubTableSay) {
  for (const MapCase& c : MapCases()) {
    // Both caching modes must agree, so caching stays a matter of speed and does not change an
    // answer.
    for (bool onDemand : {true, false}) {
      auto reader = Reader(c.font, onDemand);
      EXPECT_EQ(reader->MapCodeToGlyph(nullptr, false, c.code, c.set), c.glyph) << c.what;
      // The same reader is asked again, so this answer may rest on tables and header values the
      // first call left behind. It must still be the same glyph.
      EXPECT_EQ(reader->MapCodeToGlyph(nullptr, false, c.code, c.set), c.glyph) << c.what << " (warm)";
    }
  }
}

TEST_F(ReaderTest, WithoutACodePageServiceConvertedCodesMapToGlyphZero) {
  // Built directly, since the fixture's Reader() would hand it a code page service.
  auto reader = std::make_unique<GTTImageReader>(1, StandardFont().Build(), 0, true);
  ReleaseCodePageService();
  // Unicode text on a (3,1) sub-table needs no conversion, so the lack of a service does not
  // matter here.
  EXPECT_EQ(reader->MapCodeToGlyph(nullptr, false, 0x41, 16), 1);
  // The check runs only if no process-wide service is there after the release. With one present,
  // set 4 could be converted and the answer would not have to be 0.
  if (GetCodePageService() == nullptr) {
    EXPECT_EQ(reader->MapCodeToGlyph(nullptr, false, 0x41, 4), 0);
  }
}

// Sub-tables whose counts and offsets point outside themselves map to 0 without reading outside.
TEST_F(ReaderTest, DamagedCmapsMapToGlyphZero) {
  // Undamaged, this table gives glyph 5 for 0x41 through its glyph array, so each 0 expected below
  // comes from the damage and not from a code that was missing anyway.
  auto f4 = Format4({{0x41, 0x42, 0, {5, 6}}});
  auto bigSegments = f4;
  bigSegments[6] = 0x7F;  // segCountX2 far beyond the sub-table
  auto farRange = f4;
  // The index adds up the fields in front: 6 bytes to segCountX2, 8 bytes to the end codes, then
  // end codes, padding, start codes and deltas for two segments, the second being the closing one.
  // That makes 14 + 4 + 2 + 4 + 4 = 28.
  farRange[6 + 8 + 2 * 2 + 2 + 2 * 2 + 2 * 2] = 0x7F;  // idRangeOffset of segment 0 far away
  auto shortLength = f4;
  // Ten bytes end before the end codes, which begin at byte 14. The bytes are still there in the
  // image, so the test shows that the claimed length is the limit.
  shortLength[3] = 10;  // the sub-table claims 10 bytes
  auto f2 = Format2(0x82, 0xA0, {5});
  auto farKey = f2;
  // The keys start at byte 6 with two bytes for each lead byte, so the key of 0x82 is at 6 + 260 =
  // 266.
  farKey[6 + 2 * 0x82] = 0xFF;  // sub-header key far beyond the table
  auto farHeaderOffset = f2;
  // The 256 keys take 512 bytes after the 6-byte header, sub-header 0 takes 8 more, and
  // idRangeOffset is the last field of a sub-header, at byte 6 of it. For sub-header 1 that is
  // 532.
  farHeaderOffset[6 + 512 + 8 + 6] = 0x7F;  // idRangeOffset of sub-header 1
  // The last three cases damage the cmap header rather than a sub-table. The offset 12 equals the
  // size of the whole cmap, so that sub-table starts just where the data ends, and 0xFFFFFFF0 lies
  // so near the 32-bit limit that adding a small size to it would wrap.
  const struct {
    const char* what;
    std::vector<uint8_t> cmap;
    uint16_t code;
    int32_t set;
  } cases[] = {
      {"segment count", Cmap({{3, 1, bigSegments}}), 0x41, 16},
      {"idRangeOffset", Cmap({{3, 1, farRange}}), 0x41, 16},
      {"sub-table length", Cmap({{3, 1, shortLength}}), 0x41, 16},
      {"sub-header key", Cmap({{3, 2, farKey}}), 0x82A0, 17},
      {"sub-header idRangeOffset", Cmap({{3, 2, farHeaderOffset}}), 0x82A0, 17},
      {"record count", Be().U16(0).U16(0xFFFF).U16(3).U16(1).U32(12), 0x41, 16},
      {"sub-table offset", Be().U16(0).U16(1).U16(3).U16(1).U32(0xFFFFFFF0), 0x41, 16},
      {"empty cmap", Be().U16(0), 0x41, 16},
  };
  for (const auto& c : cases) {
    auto reader = Reader(StandardFont(c.cmap));
    EXPECT_EQ(reader->MapCodeToGlyph(nullptr, false, c.code, c.set), 0) << c.what;
    // This font has neither mort nor GSUB, so asking for the vertical form must leave the 0 alone.
    EXPECT_EQ(reader->MapCodeToGlyph(nullptr, true, c.code, c.set), 0) << c.what;
  }
}

class SymbolOnOlderSystemsTest : public drvtest::PlatformFixture {};

TEST_F(SymbolOnOlderSystemsTest, SymbolSetThreeKeepsItsCodesOnlyOnVersionFourOrLess) {
  // Declared ahead of the loop so that it outlives each reader that points to it.
  FewCodePages codePages;
  // A symbol font with characters beyond 255 and no symbol range: set 3 converts, unless the system is
  // version 4 or older. The fake service converts nothing of set 3.
  const auto image = StandardFont(Cmap({{3, 0, Format4({{0x41, 0x41, 1, {}}})}})).Remove("OS/2").Add("OS/2", Os2(0x20, 0x3000)).Build();
  // The two versions lie on either side of the limit. On 4 the code stays 0x41 and the delta of 1
  // gives 0x42; on 5 it is sent to the service, which has nothing for set 3, and the result is 0.
  for (DWORD major : {4u, 5u}) {
    winplat::control::OSVersion version;
    version.major = major;
    // The version is set before the reader exists, so it makes no difference whether the reader
    // looks at it when built or when mapping.
    winplat::control::SetOSVersion(version);
    GTTImageReader reader(1, image, 0, true);
    reader.SetCodePageService(&codePages);
    EXPECT_EQ(reader.MapCodeToGlyph(nullptr, false, 0x41, 3), major <= 4 ? 0x42 : 0) << major;
  }
  // The version is shared by the whole process and is put back for the tests that follow. The loop
  // uses EXPECT and not ASSERT, so a failure still gets here.
  winplat::control::SetOSVersion({});
}

// ---- vertical substitution ----------------------------------------------------------------------------

TEST_F(ReaderTest, VerticalFormsComeFromMortAndOtherwiseFromGsub) {
  // The two tables disagree about glyph 1 on purpose, 7 in mort and 3 in GSUB, so the result tells
  // which one was used.
  const auto mort = Mort({{2, 5}, {1, 7}});
  const auto gsub = Gsub({{1, 3}, {2, 6}});
  auto both = Reader(StandardFont().Add("mort", mort).Add("GSUB", gsub));
  // The code is mapped first and the glyph substituted afterwards: 0x41 gives glyph 1, and mort
  // turns 1 into 7.
  EXPECT_EQ(both->MapCodeToGlyph(nullptr, true, 0x41, 16), 7);
  EXPECT_EQ(both->MapCodeToGlyph(nullptr, false, 0x41, 16), 1);
  EXPECT_EQ(both->MapCodeToGlyph(nullptr, true, 0x43, 16), 3) << "a glyph not in the list stays";
  auto gsubOnly = Reader(StandardFont().Add("GSUB", gsub));
  EXPECT_EQ(gsubOnly->MapCodeToGlyph(nullptr, true, 0x41, 16), 3);
  EXPECT_EQ(gsubOnly->MapCodeToGlyph(nullptr, true, 0x42, 16), 6);
  auto neither = Reader(StandardFont());
  EXPECT_EQ(neither->MapCodeToGlyph(nullptr, true, 0x41, 16), 1);
  auto extension = Reader(StandardFont().Add("GSUB", Gsub({{1, 3}, {2, 6}}, true)));
  EXPECT_EQ(extension->MapCodeToGlyph(nullptr, true, 0x42, 16), 6) << "behind an extension lookup";
  auto otherExtension = Gsub({{1, 3}}, true);
  // The extension sub-table starts at byte 38. Its second 16-bit field names the wrapped lookup
  // type, and byte 41 is the low half of that field.
  otherExtension[38 + 3] = 2;  // an extension of another lookup type
  EXPECT_EQ(Reader(StandardFont().Add("GSUB", otherExtension))->MapCodeToGlyph(nullptr, true, 0x41, 16), 1);
}

TEST_F(ReaderTest, AMortWithOneWrongByteLeavesTheGlyphAndGsubIsNotAsked) {
  const auto mort = Mort({{1, 7}});
  const auto gsub = Gsub({{1, 3}});
  for (size_t at = 0; at < 68; ++at) {
    // These six bytes, 12 to 15 and 56 to 57, are not compared by the reader, so changing them
    // leaves the substitution to 7 working.
    const bool tested = !(at >= 12 && at < 16) && at != 56 && at != 57;
    auto wrong = mort;
    // Flipping a bit guarantees a changed byte, where writing a fixed value could happen to equal
    // the old one.
    wrong[at] ^= 0x10;
    auto reader = Reader(StandardFont().Add("mort", wrong).Add("GSUB", gsub));
    // A tested byte gives 1, neither 7 nor GSUB's 3: a mort that is present but refused still
    // keeps GSUB from being asked.
    EXPECT_EQ(reader->MapCodeToGlyph(nullptr, true, 0x41, 16), tested ? 1 : 7) << "byte " << at;
  }
  // Too short for its count, or too short at all.
  auto longCount = mort;
  // Raises the low byte of the pair count from one to two while the table still holds a single
  // pair.
  longCount[69] = 2;
  EXPECT_EQ(Reader(StandardFont().Add("mort", longCount))->MapCodeToGlyph(nullptr, true, 0x41, 16), 1);
  std::vector<uint8_t> shortMort(mort.begin(), mort.begin() + 76);
  EXPECT_EQ(Reader(StandardFont().Add("mort", shortMort))->MapCodeToGlyph(nullptr, true, 0x41, 16), 1);
}

TEST_F(ReaderTest, DamagedGsubLeavesTheGlyph) {
  const auto gsub = Gsub({{1, 3}});
  for (size_t at = 0; at < gsub.size(); ++at) {
    // High, zero and middling values push counts and offsets far out, to nothing, or to somewhere
    // nearby. A value that equals the old byte does no harm here.
    for (uint8_t value : {uint8_t{0xFF}, uint8_t{0x00}, uint8_t{0x40}}) {
      auto bad = gsub;
      bad[at] = value;
      auto reader = Reader(StandardFont().Add("GSUB", bad));
      const uint16_t glyph = reader->MapCodeToGlyph(nullptr, true, 0x41, 16);
      // Any answer is an answer; the sanitizers watch the reads.
      EXPECT_LE(glyph, 0xFFFF);
    }
  }
  // A lookup of another type ends the search.
  auto otherType = gsub;
  // Byte 31 is the low half of the lookup type. With type 2 there, the lookup is not a single
  // substitution and glyph 1 stays.
  otherType[31] = 2;
  EXPECT_EQ(Reader(StandardFont().Add("GSUB", otherType))->MapCodeToGlyph(nullptr, true, 0x41, 16), 1);
  auto version = gsub;
  // Byte 1 is the low half of the major version, so the table now claims version 2.
  version[1] = 2;
  EXPECT_EQ(Reader(StandardFont().Add("GSUB", version))->MapCodeToGlyph(nullptr, true, 0x41, 16), 1);
}

// ---- tables --------------------------------------------------------------------------------------------

TEST_F(ReaderTest, OnlyTablesBelow250000BytesAreCachedOnDemand) {
  // The limit is exclusive: 249999 bytes are cached and 250000 are not.
  for (uint32_t size : {249999u, 250000u}) {
    std::vector<uint8_t> kern(size, 0);
    // Only the last byte differs from zero, so finding it proves that a read reached the table's
    // end at the right offset.
    kern[size - 1] = 0x5A;
    for (bool onDemand : {true, false}) {
      auto reader = Reader(StandardFont().Add("kern", kern), onDemand);
      uint8_t last = 0;
      EXPECT_EQ(reader->ReadTable(nullptr, R::kKern, size - 1, true, &last, 1), 1u);
      EXPECT_EQ(last, 0x5A);
      // The cache pointer is tested first because a reader that has cached nothing may have no
      // cache at all.
      const bool cached = reader->GetTableCache() != nullptr && reader->GetTableCache()->Has(R::kKern);
      EXPECT_EQ(cached, onDemand && size < 250000) << size << " on demand " << onDemand;
      std::unique_ptr<GByteBlock> block;
      EXPECT_EQ(reader->GetTableBuffer(nullptr, R::kKern, true, block), size);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(block->GetData()[size - 1], 0x5A);
      // Asking for the whole table must not bring a large one into the cache either. The size rule
      // holds for both ways of reading.
      EXPECT_EQ(reader->GetTableCache() != nullptr && reader->GetTableCache()->Has(R::kKern), onDemand && size < 250000);
    }
  }
}

TEST_F(ReaderTest, ReadTableReachesTheTablesEndAndNotOneBytePast) {
  const std::vector<uint8_t> small(100, 7);
  const std::vector<uint8_t> large(250000, 8);
  const struct {
    const char* what;
    // Only a reference, so the vectors above have to outlive the list of cases.
    const std::vector<uint8_t>& kern;
    bool onDemand;
    bool preload;
  } cases[] = {{"cached on demand", small, true, false},
               {"read piecewise", large, true, false},
               {"no caching", small, false, false},
               {"preloaded table", small, false, true}};
  for (const auto& c : cases) {
    auto reader = Reader(StandardFont().Add("kern", c.kern), c.onDemand);
    int table = R::kKern;
    uint32_t size = static_cast<uint32_t>(c.kern.size());
    if (c.preload) {
      reader->CacheTables(nullptr, 16);
      table = R::kName;
      // The name table of the standard font is a bare 6-byte header, so the offsets tried below
      // are 2 and 3.
      size = 6;
    }
    std::vector<uint8_t> buffer(8);
    EXPECT_EQ(reader->ReadTable(nullptr, table, size - 4, true, buffer.data(), 4), 4u) << c.what;
    // With 100 bytes, offset 96 plus 4 ends exactly at the end, while 97 plus 4 is one too many. A
    // read that does not fit returns 0 and not the three bytes that were left.
    EXPECT_EQ(reader->ReadTable(nullptr, table, size - 3, true, buffer.data(), 4), 0u) << c.what;
    // Offset 0xFFFFFFFF plus 4 wraps to 3 in 32 bits, so a bounds check made on the plain sum
    // would let this read pass.
    EXPECT_EQ(reader->ReadTable(nullptr, table, 0xFFFFFFFF, true, buffer.data(), 4), 0u) << c.what;
    // The buffer has only 8 bytes, so the excessive length has to be refused before anything is
    // copied.
    EXPECT_EQ(reader->ReadTable(nullptr, table, 0, true, buffer.data(), size + 1), 0u) << c.what;
  }
}

TEST_F(ReaderTest, AMissingTableIsAnEmptyCacheEntryOnlyWhenCachingOnDemand) {
  for (bool onDemand : {true, false}) {
    auto reader = Reader(StandardFont(), onDemand);
    std::unique_ptr<GByteBlock> block;
    EXPECT_EQ(reader->GetTableBuffer(nullptr, R::kVhea, true, block), 0u);
    // On the first request, caching on demand hands out an empty block and remembers that the
    // table is missing. Without caching there is no block at all, so callers should go by the
    // returned size and not by the pointer.
    EXPECT_EQ(block != nullptr, onDemand);
    EXPECT_EQ(reader->GetTableCache() != nullptr && reader->GetTableCache()->Has(R::kVhea), onDemand);
    // The block from the first request is passed in again, so the call must also clear what the
    // pointer held.
    EXPECT_EQ(reader->GetTableBuffer(nullptr, R::kVhea, true, block), 0u);
    EXPECT_EQ(block, nullptr) << "a cached empty entry gives no block";
  }
}

TEST_F(ReaderTest, TableDirectoryLetsTheLastRecordWinAndDropsTablesOutsideTheImage) {
  auto image = StandardFont().Add("kern", {1, 2, 3, 4}).Add("kern", {5, 6}).Add("GDEF", {1}).Build();
  GTTTableDirectory directory;
  ASSERT_TRUE(directory.Open(image, 0));
  EXPECT_EQ(directory.Table(MakeTableTag("kern")).size(), 2u);
  EXPECT_EQ(directory.Table(MakeTableTag("kern"))[0], 5);
  // The GDEF record's offset is moved beyond the image.
  const size_t gdefRecord = 12 + 16 * 12;
  image[gdefRecord + 8] = 0x7F;
  ASSERT_TRUE(directory.Open(image, 0));
  EXPECT_TRUE(directory.Table(MakeTableTag("GDEF")).empty());
  EXPECT_FALSE(directory.Find(MakeTableTag("GDEF")).has_value());
  // A count beyond the image reads only the records that lie inside it.
  image[5] = 0xFF;
  ASSERT_TRUE(directory.Open(image, 0));
  // Entries has a row for each record read, including the earlier kern and the tables that lie
  // outside the image. Looking up by tag is what leaves those out.
  EXPECT_EQ(directory.Entries().size(), (image.size() - 12) / 16);
  // Eleven bytes are one too few for the header, and an offset equal to the image size leaves no
  // header at all.
  EXPECT_FALSE(directory.Open(std::span<const uint8_t>(image.data(), 11), 0));
  EXPECT_FALSE(directory.Open(image, static_cast<uint32_t>(image.size())));
}

TEST_F(ReaderTest, CollectionFontsAreFoundByTheirOffset) {
  const auto font = StandardFont().Build();
  Be collection;
  // The collection header is 4 + 4 + 4 + 2 * 4 = 20 bytes long, and both of its entries name the
  // font right behind it.
  collection.Tag("ttcf").U32(0x00010000).U32(2).U32(20).U32(20);
  std::vector<uint8_t> image = collection;
  // Table offsets count from the image's start: shift every record by the 20 bytes in front.
  std::vector<uint8_t> shifted = font;
  const uint16_t count = static_cast<uint16_t>(font[4] << 8 | font[5]);
  for (uint16_t i = 0; i < count; ++i) {
    const size_t at = 12 + 16 * i + 8;
    // Widened to 32 bits before shifting, since a byte of 0x80 or more moved up by 24 would not
    // fit a signed int.
    const uint32_t offset = (uint32_t{font[at]} << 24 | uint32_t{font[at + 1]} << 16 | uint32_t{font[at + 2]} << 8 | font[at + 3]) + 20;
    shifted[at] = static_cast<uint8_t>(offset >> 24);
    shifted[at + 1] = static_cast<uint8_t>(offset >> 16);
    shifted[at + 2] = static_cast<uint8_t>(offset >> 8);
    shifted[at + 3] = static_cast<uint8_t>(offset);
  }
  image.insert(image.end(), shifted.begin(), shifted.end());
  uint32_t offset = 0;
  ASSERT_TRUE(GTTTableDirectory::FontOffset(image, 1, offset));
  EXPECT_EQ(offset, 20u);
  // Two fonts means that the indexes 0 and 1 exist.
  EXPECT_FALSE(GTTTableDirectory::FontOffset(image, 2, offset));
  // A plain font counts as a collection of one, found at offset 0. The variable still holds 20
  // from before, so the next check proves it was written.
  EXPECT_TRUE(GTTTableDirectory::FontOffset(font, 0, offset));
  EXPECT_EQ(offset, 0u);
  EXPECT_FALSE(GTTTableDirectory::FontOffset(font, 1, offset));
  GTTImageReader reader(1, image, 20, true);
  reader.SetCodePageService(&codePages_);
  EXPECT_EQ(reader.MapCodeToGlyph(nullptr, false, 0x45, 16), 5);
  uint16_t glyphs = 0;
  EXPECT_TRUE(reader.GetNumGlyphs(nullptr, glyphs));
  EXPECT_EQ(glyphs, 8);
}

// ---- glyphs --------------------------------------------------------------------------------------------

TEST_F(ReaderTest, GlyphDataInBothLocaFormats) {
  for (bool longLoca : {true, false}) {
    auto reader = Reader(StandardFont(UnicodeCmap(), longLoca));
    const auto glyphs = StandardGlyphs();
    for (uint16_t g = 0; g < glyphs.size(); ++g) {
      std::unique_ptr<GByteBlock> block;
      // The flag asks for the glyph to be cached and is set for even numbers only, which the two
      // cache lookups after the loop rely on.
      const uint32_t length = reader->GetGlyphData(nullptr, g % 2 == 0, g, block);
      // The empty glyph 3 also has to give a block. A null pointer is kept for glyphs that cannot
      // be read.
      ASSERT_NE(block, nullptr) << g;
      // Rounds up to an even size, 31 to 32 for example, because short loca entries store half the
      // offset and cannot express an odd one. The padding is counted in the length but is not part
      // of the comparison below.
      const size_t padded = (glyphs[g].size() + 1) & ~size_t{1};
      EXPECT_EQ(length, padded) << g;
      EXPECT_EQ(std::vector<uint8_t>(block->GetData(), block->GetData() + glyphs[g].size()), glyphs[g]) << g;
    }
    std::unique_ptr<GByteBlock> block;
    EXPECT_TRUE(reader->FindCachedGlyph(2, block));
    EXPECT_FALSE(reader->FindCachedGlyph(1, block));
    // Loca has nine entries for eight glyphs, and glyph 9 would need the tenth and eleventh.
    EXPECT_EQ(reader->GetGlyphData(nullptr, true, 9, block), 0u) << "beyond loca";
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(reader->GetGlyphLocation(nullptr, 1), reader->GetGlyphLocation(nullptr, 0) + 30);
  }
}

TEST_F(ReaderTest, ALocaRangeThatGoesBackwardsIsAnEmptyGlyph) {
  // Short entries count in units of two bytes, so glyph 1 runs from byte 24 back to byte 8. An
  // unsigned subtraction would turn that into a huge length.
  Font f = StandardFont(UnicodeCmap(), false).Remove("loca").Add("loca", Be().U16(0).U16(12).U16(4).U16(24));
  auto reader = Reader(f);
  std::unique_ptr<GByteBlock> block;
  EXPECT_EQ(reader->GetGlyphData(nullptr, true, 1, block), 0u);
  // Damage of this kind is treated like an empty glyph, with a block of size 0, so the glyph
  // information still succeeds.
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetSize(), 0u);
  GGlyphRequest request;
  request.glyph = 1;
  EXPECT_TRUE(reader->GetGlyphInfo(request));
  // A range beyond glyf is refused before anything is allocated for it.
  auto far = Reader(StandardFont(UnicodeCmap(), true).Remove("loca").Add("loca", Be().U32(0).U32(0xFFFFFFF0)));
  EXPECT_EQ(far->GetGlyphData(nullptr, true, 0, block), 0u);
  EXPECT_EQ(block, nullptr);
}

TEST_F(ReaderTest, CompositeGlyphsNeedEveryComponent) {
  auto reader = Reader(StandardFont());
  const struct {
    uint16_t glyph;
    bool ok;
    const char* what;
  } cases[] = {{4, true, "components 1 and 2"},
               {5, false, "component 99 cannot be read"},
               {6, false, "component refers to itself"},
               {3, true, "empty glyph"},
               {7, true, "simple glyph"},
               {200, false, "glyph beyond loca"}};
  // One reader serves all cases, so components read for an earlier glyph are still cached for
  // later ones and for the checks after the loop.
  for (const auto& c : cases) {
    GGlyphRequest request;
    request.glyph = c.glyph;
    EXPECT_EQ(reader->GetGlyphInfo(request), c.ok) << c.what;
  }
  std::unique_ptr<GByteBlock> block;
  EXPECT_TRUE(reader->FindCachedGlyph(1, block)) << "components are cached";
  EXPECT_TRUE(reader->FindCachedGlyph(2, block));
  std::vector<uint16_t> components;
  auto glyph4 = CompositeGlyph({1, 2});
  EXPECT_TRUE(R::ListComponents(glyph4, components));
  EXPECT_EQ(components, (std::vector<uint16_t>{1, 2}));
  // A record that runs past the glyph's data.
  glyph4.pop_back();
  // One missing byte is enough: the last record must be complete or the whole list is refused.
  EXPECT_FALSE(R::ListComponents(glyph4, components));
  // A simple glyph has no component list, and the answer is false rather than an empty list.
  EXPECT_FALSE(R::ListComponents(SimpleGlyph(5), components));
}

TEST_F(ReaderTest, CompositeNestingIsBoundedAtSixteenLevels) {
  // Glyph g (0..16) is a composite of g + 1; glyph 17 is simple.
  std::vector<std::vector<uint8_t>> glyphs;
  // Each glyph adds one level, so the starting glyph sets the depth: from glyph 1 there are the
  // composites 1 to 16, from glyph 0 there are 17.
  for (uint16_t g = 0; g < 17; ++g) glyphs.push_back(CompositeGlyph({static_cast<uint16_t>(g + 1)}));
  glyphs.push_back(SimpleGlyph(3));
  auto [loca, glyf] = LocaGlyf(glyphs, true);
  // Maxp still says 8 although there are now 18 glyphs. Glyph 17 is read all the same, so glyph
  // data is bounded by loca and not by the glyph count.
  auto reader = Reader(StandardFont().Remove("loca").Remove("glyf").Add("loca", loca).Add("glyf", glyf));
  GGlyphRequest request;
  request.glyph = 1;  // sixteen composites above the simple glyph
  EXPECT_TRUE(reader->GetGlyphInfo(request));
  request.glyph = 0;  // seventeen
  EXPECT_FALSE(reader->GetGlyphInfo(request));
  // A loop through two glyphs.
  auto [loopLoca, loopGlyf] = LocaGlyf({CompositeGlyph({1}), CompositeGlyph({0})}, true);
  auto loop = Reader(StandardFont().Remove("loca").Remove("glyf").Add("loca", loopLoca).Add("glyf", loopGlyf));
  request.glyph = 0;
  EXPECT_FALSE(loop->GetGlyphInfo(request));
}

TEST_F(ReaderTest, PreparingAGlyphCachesItsDownloadForm) {
  auto reader = Reader(StandardFont());
  GGlyphRequest request;
  request.glyph = 4;
  request.code = 0x44;
  request.symbolSet = 16;
  request.wantOutline = true;
  EXPECT_TRUE(reader->GetGlyphInfo(request));
  std::unique_ptr<GByteBlock> prepared;
  EXPECT_TRUE(reader->FindCachedGlyphMetrics(4, prepared));
  // The estimate and the form actually built must agree in size, so a change to one needs the same
  // change to the other.
  EXPECT_EQ(prepared->GetSize(), reader->EstimateGlyphSize(nullptr, 4, 0x44, 16, nullptr));
  request.glyph = 7;
  // The request is reused with the outline still wanted, so this flag is the thing that keeps the
  // download form from being built.
  request.prepared = true;
  EXPECT_TRUE(reader->GetGlyphInfo(request));
  EXPECT_FALSE(reader->FindCachedGlyphMetrics(7, prepared)) << "an already prepared glyph is not built again";
}

// ---- metrics -------------------------------------------------------------------------------------------

TEST_F(ReaderTest, HorizontalMetricsWithAndBeyondTheLongMetrics) {
  // Glyphs from 3 on share the last long advance, 700, and take their bearing from the list
  // behind. Glyph 7 is entry 7 - 3 = 4 of that list, which is 8. Glyph 8 would start at 3 * 4 + 5
  // * 2 = 22, exactly the size of hmtx.
  auto reader = Reader(StandardFont());
  const struct {
    uint16_t glyph;
    uint16_t advance;
    int16_t bearing;
  } cases[] = {{0, 500, 1}, {2, 700, 3}, {3, 700, 4}, {7, 700, 8}};
  for (const auto& c : cases) {
    uint16_t advance = 0;
    int16_t bearing = 0;
    ASSERT_TRUE(reader->GetHMetrics(nullptr, c.glyph, advance, bearing)) << c.glyph;
    EXPECT_EQ(advance, c.advance) << c.glyph;
    EXPECT_EQ(bearing, c.bearing) << c.glyph;
  }
  uint16_t advance = 0;
  int16_t bearing = 0;
  EXPECT_FALSE(reader->GetHMetrics(nullptr, 8, advance, bearing)) << "beyond hmtx";
  EXPECT_FALSE(reader->GetVMetrics(nullptr, 0, advance, bearing)) << "no vhea";
  // With no long metric there is no last advance to repeat, so even glyph 0 fails.
  auto none = Reader(StandardFont().Remove("hhea").Add("hhea", Hhea(0)));
  EXPECT_FALSE(none->GetHMetrics(nullptr, 0, advance, bearing)) << "no long metrics";
  // The vertical tables have the same layout as the horizontal ones, so the same helpers build
  // them. Glyph 1 repeats the advance 1000 and has its own bearing, -6.
  auto vertical = Reader(StandardFont().Add("vhea", Hhea(1)).Add("vmtx", Metrics({{1000, -5}}, {-6})));
  ASSERT_TRUE(vertical->GetVMetrics(nullptr, 1, advance, bearing));
  EXPECT_EQ(advance, 1000);
  EXPECT_EQ(bearing, -6);
}

TEST_F(ReaderTest, HeaderValuesAreReadOnceAndCountInTheGeneration) {
  auto reader = Reader(StandardFont());
  uint16_t glyphs = 0;
  int16_t descender = 0;
  const uint32_t before = reader->GetGeneration();
  ASSERT_TRUE(reader->GetNumGlyphs(nullptr, glyphs));
  ASSERT_TRUE(reader->GetOS2Field70(nullptr, descender));
  EXPECT_EQ(glyphs, 8);
  EXPECT_EQ(descender, -400);
  const uint32_t after = reader->GetGeneration();
  // Two values were read, so the generation rises by at least two. The exact amount is left open.
  EXPECT_GE(after, before + 2);
  ASSERT_TRUE(reader->GetNumGlyphs(nullptr, glyphs));
  ASSERT_TRUE(reader->GetOS2Field70(nullptr, descender));
  // A repeated request is answered from the kept values. If it counted again, the generation would
  // suggest a change that did not happen.
  EXPECT_EQ(reader->GetGeneration(), after);
  int16_t box[4] = {};
  // The result is a size in bytes, four 16-bit values, and not a count of values.
  EXPECT_EQ(reader->GetFontBBox(nullptr, box), 8u);
  EXPECT_EQ(std::vector<int16_t>(box, box + 4), (std::vector<int16_t>{-10, -20, 300, 400}));
  int16_t position = 0;
  int16_t thickness = 0;
  EXPECT_TRUE(reader->GetUnderlineMetrics(nullptr, 0, position, thickness));
  EXPECT_EQ(position, -100);
  EXPECT_EQ(thickness, 50);
  EXPECT_TRUE(reader->GetStrikeoutMetrics(nullptr, 0, position, thickness));
  EXPECT_EQ(position, 300);
  EXPECT_EQ(thickness, 50);
}

// ---- preloading, copies and persistence --------------------------------------------------------------

std::vector<uint8_t> FileFormTtftfile(const GObject* object) {
  // Stores the object in the file form, which RoundTrip is not used for, so that the loop below
  // can read it back through a stream of its own.
  std::vector<uint8_t> bytes;
  GVectorSink sink(bytes);
  auto out = MakeFileFormOutStream(sink);
  WriteObject(*out, object);
  return bytes;
}

TEST_F(ReaderTest, APreloadedReaderIsReplayedWithoutItsFont) {
  // Caching on demand is off, so the tables found in the cache below come from the preloading
  // alone.
  auto reader = Reader(StandardFont().Add("vhea", Hhea(1)).Add("vmtx", Metrics({{1000, -5}}, {})), false);
  EXPECT_TRUE(reader->CacheTables(nullptr, 16));
  EXPECT_TRUE(reader->GetTableCache()->Has(R::kCmap));
  // The empty entry lets a restored reader know that the font has no mort, although it can no
  // longer look.
  EXPECT_TRUE(reader->GetTableCache()->Has(R::kMort)) << "as an empty entry";
  // Without loca a restored reader cannot locate glyphs, so it can serve only those that were
  // cached before it was stored.
  EXPECT_FALSE(reader->GetTableCache()->Has(R::kLoca));
  std::unique_ptr<GByteBlock> block;
  EXPECT_TRUE(reader->FindCachedGlyph(0, block)) << "glyph 0 is preloaded";
  GGlyphRequest request;
  request.glyph = 4;
  // Brings glyph 4 and its components 1 and 2 into the cache, which is what the restored readers
  // live on.
  ASSERT_TRUE(reader->GetGlyphInfo(request));
  uint16_t advance = 0;
  int16_t bearing = 0;
  ASSERT_TRUE(reader->GetHMetrics(nullptr, 1, advance, bearing));
  // Taken after the last read that could raise it, as it is compared with the restored value.
  const uint32_t generation = reader->GetGeneration();
  EXPECT_GT(generation, 0u);

  const auto bytes = FileFormTtftfile(reader.get());
  EXPECT_EQ(bytes.size(), StoredObjectSize(reader.get()));
  // The value -1 is no stream kind; it selects the file form in this loop.
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind, -1}) {
    GCountedPtr back;
    if (kind < 0) {
      GMemorySource source(bytes);
      auto in = MakeFileFormInStream(source);
      back = ReadObject(*in);
    } else {
      back = RoundTrip(reader.get(), kind);
    }
    // A plain pointer into the object that back holds, valid until the end of this pass.
    auto* restored = back.As<GTTImageReader>();
    ASSERT_NE(restored, nullptr) << kind;
    EXPECT_FALSE(restored->HasImage());
    EXPECT_TRUE(restored->Equals(reader.get())) << kind;
    EXPECT_EQ(restored->GetGeneration(), generation);
    EXPECT_EQ(restored->GetKey(), 7);
    // Given before mapping, because the set 4 request below needs a conversion.
    restored->SetCodePageService(&codePages_);
    EXPECT_EQ(restored->MapCodeToGlyph(nullptr, false, 0x44, 16), 4);
    EXPECT_EQ(restored->MapCodeToGlyph(nullptr, false, 0x44, 4), 4);
    std::unique_ptr<GByteBlock> glyph;
    EXPECT_EQ(restored->GetGlyphData(nullptr, true, 4, glyph), reader->GetGlyphData(nullptr, true, 4, block));
    EXPECT_TRUE(restored->GetGlyphInfo(request)) << "the composite and its components came along";
    // Glyph 7 was not asked for before storing, and there is no image to fetch it from.
    EXPECT_EQ(restored->GetGlyphData(nullptr, true, 7, glyph), 0u) << "a glyph never read is not there";
    ASSERT_TRUE(restored->GetHMetrics(nullptr, 1, advance, bearing));
    EXPECT_EQ(advance, 600);
    ASSERT_TRUE(restored->GetVMetrics(nullptr, 0, advance, bearing));
    EXPECT_EQ(advance, 1000);
  }
}

TEST_F(ReaderTest, CopyFromMergesTheCachesAndTakesTheHeaderValues) {
  auto full = Reader(StandardFont());
  full->CacheTables(nullptr, 16);
  uint16_t glyphs = 0;
  // Reads the value once so that it is among the header values handed over by the copy.
  full->GetNumGlyphs(nullptr, glyphs);
  GTTImageReader empty;
  EXPECT_FALSE(empty.Equals(full.get()));
  // Despite its name this changes the source: the table entries move to the target, and the source
  // is left without them.
  empty.CopyFrom(*full);
  EXPECT_TRUE(empty.GetTableCache()->Has(R::kCmap));
  EXPECT_FALSE(full->GetTableCache()->Has(R::kCmap)) << "the entries moved";
  uint16_t copied = 0;
  EXPECT_TRUE(empty.GetNumGlyphs(nullptr, copied));
  EXPECT_EQ(copied, 8);
  std::unique_ptr<GByteBlock> block;
  EXPECT_TRUE(empty.FindCachedGlyph(0, block));
}

TEST_F(ReaderTest, ReaderRestoreRefusesCachesOfTheWrongClass) {
  auto reader = Reader(StandardFont());
  reader->CacheTables(nullptr, 16);
  auto bytes = StoreToBytes(reader.get(), kBinaryKind);
  // The table cache's frame follows the reader's 57 bytes of fields: give it the glyph cache's id.
  const size_t frame = 4 + 12 + 57;
  // Guards the computed position. If the stored fields change in size, the test stops here instead
  // of overwriting some unrelated byte.
  ASSERT_EQ(bytes[frame], 0x3A);
  // The id is stored low byte first right behind the marker. 869 is 0x365, and only the low half
  // has to be changed to 0x65.
  bytes[frame + 1] = 0x65;  // 869
  ExpectRestoreFails(bytes, kBinaryKind, "glyph cache in the table cache's place");
  auto good = StoreToBytes(reader.get(), kBinaryKind);
  // Tries prefixes 97 bytes apart, beginning with the empty one. The condition keeps n below the
  // full size, so the complete data is not expected to fail.
  for (size_t n = 0; n + 1 < good.size(); n += 97) {
    ExpectRestoreFails(std::span<const uint8_t>(good.data(), n), kBinaryKind, "truncated");
  }
}

TEST_F(ReaderTest, OwnerListsHoldEachIdOnce) {
  GTTImageReader reader;
  reader.AddUser(3);
  reader.AddUser(3);
  reader.AddUser(4);
  EXPECT_EQ(reader.CountUsers(), 2u);
  // A single removal is enough although 3 was added twice: the list keeps ids and does not count
  // how often they were added.
  reader.RemoveUser(3);
  EXPECT_EQ(reader.CountUsers(), 1u);
  reader.AddSaveOwner(9);
  EXPECT_TRUE(reader.HasSaveOwner(9));
  reader.RemoveSaveOwner(9);
  EXPECT_FALSE(reader.HasSaveOwner(9));
}

// ---- the reader lock -----------------------------------------------------------------------------------

struct Ended {
  // Carries the report out of the terminator to the test that provoked the error.
  GErrorReport report;
};
// Stands in for the end of the process. Throwing leaves the code that reported the error, which
// does not expect its terminator to return.
void Throw(const GErrorReport& report) { throw Ended{report}; }

class ScriptedLock : public GLock {
 public:
  // Returns fixed results and locks nothing, so a failure can be produced without a second thread.
  ScriptedLock(int acquire, int release) : acquire_(acquire), release_(release) {}
  int Acquire() override { return acquire_; }
  int Release() override { return release_; }

 private:
  int acquire_;
  int release_;
};

class LockedReader : public GTTImageReader {
 public:
  void UseLock(int acquire, int release) {
    // The slot is emptied first, so that the scripted lock takes the place of whatever was there.
    // Fill then takes ownership of it.
    ReaderLockSlot().Clear();
    ReaderLockSlot().Fill(std::make_unique<ScriptedLock>(acquire, release));
  }
};

TEST_F(ReaderTest, LockFailuresAreCriticalErrors301And302OfTtftfile) {
  // Both handlers belong to the whole process, so the earlier ones are kept and put back at the
  // end. The loop uses EXPECT only, which lets a failed check still reach that point.
  GProcessTerminator previousTerminator = SetProcessTerminator(&Throw);
  GShutdownHook previousShutdown = SetCriticalErrorShutdown(nullptr);
  // The two calls judge their results differently: -1 from Acquire is an error, while -1 from
  // Release is accepted and only -2 is reported.
  const struct {
    int acquire;
    int release;
    int id;  // 0: nothing reported
  } cases[] = {{0, 0, 0}, {-1, 0, 301}, {0, -2, 302}, {0, -1, 0}};
  for (const auto& c : cases) {
    LockedReader reader;
    reader.UseLock(c.acquire, c.release);
    int reported = 0;
    // A failing Acquire throws past the remaining steps, so Release is not reached and 301 cannot
    // be overwritten by 302.
    try {
      reader.AcquireReaderLock();
      EXPECT_TRUE(reader.IsLocked());
      reader.ReleaseReaderLock();
      EXPECT_FALSE(reader.IsLocked());
    } catch (const Ended& ended) {
      reported = ended.report.id;
      EXPECT_EQ(ended.report.kind, 2);
      EXPECT_STREQ(ended.report.source, "ttftfile");
    }
    EXPECT_EQ(reported, c.id) << c.acquire << "/" << c.release;
  }
  SetProcessTerminator(previousTerminator);
  SetCriticalErrorShutdown(previousShutdown);
}

}  // namespace
