// Text through the engine: what DrvTextOut is handed (string, font, brushes, opaque box, extra
// rectangles), the hooked-only rule around it, DrvDestroyFont when a realization ends, font escapes, and
// text rendered by the engine into memory DCs against golden images.
#include <cairo.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <unistd.h>

#include "gdi_fixture.h"
#include "winplat/errors.h"

namespace gditest {
namespace {

using testing::HasSubstr;

// Draws text on DCs and checks the result, mostly through the recording driver's log. SetUp
// registers three installed fonts and a small bitmap font; StartPageDc configures the driver,
// opens a page and empties the log; a test then draws and uses Lines to take the lines it cares
// about. Taking the log empties it, so each check covers just the calls made since the one before.
// The damaged-font and golden-image tests use memory DCs instead, where the engine renders the
// glyphs itself.
constexpr const char* kDejaVuSansText = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberationSerifText = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
constexpr const char* kLiberationMonoText = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";

// A bitmap font of two characters: "A" and the space, six pixels apart, seven above the baseline.
constexpr const char* kTinyBdf =
    "STARTFONT 2.1\nFONT -test-tiny-medium-r-normal--8-80-75-75-c-60-iso10646-1\nSIZE 8 75 75\n"
    "FONTBOUNDINGBOX 6 8 0 -1\nSTARTPROPERTIES 4\nFAMILY_NAME \"Tiny\"\nWEIGHT_NAME \"Medium\"\nFONT_ASCENT 7\n"
    "FONT_DESCENT 1\nENDPROPERTIES\nCHARS 2\nSTARTCHAR A\nENCODING 65\nSWIDTH 750 0\nDWIDTH 6 0\nBBX 5 7 0 0\n"
    "BITMAP\n20\n50\n88\nF8\n88\n88\n88\nENDCHAR\nSTARTCHAR space\nENCODING 32\nSWIDTH 750 0\nDWIDTH 6 0\n"
    "BBX 1 1 0 0\nBITMAP\n00\nENDCHAR\nENDFONT\n";

class TextTest : public GdiFixture {
 protected:
  // The base fixture is set up first and torn down last. The stream is a temporary, closed at the
  // end of its statement, so the font file is complete on disk before it is registered.
  void SetUp() override {
    GdiFixture::SetUp();
    // One file per test process: tests run side by side and must not rewrite each other's font.
    bdf_ = Root() + "/tiny-" + std::to_string(getpid()) + ".bdf";
    std::ofstream(bdf_) << kTinyBdf;
    // Exactly one face must be added per file; a machine without one of the installed fonts stops
    // here with the file's name.
    for (const std::string& f : Files()) ASSERT_EQ(AddFontResourceExW(Wide(f).c_str(), FR_PRIVATE, nullptr), 1) << f;
  }
  void TearDown() override {
    // Fonts are unregistered before the temporary file is deleted.
    for (const std::string& f : Files()) RemoveFontResourceExW(Wide(f).c_str(), FR_PRIVATE, nullptr);
    std::remove(bdf_.c_str());
    GdiFixture::TearDown();
  }
  std::vector<std::string> Files() const { return {kDejaVuSansText, kLiberationSerifText, kLiberationMonoText, bdf_}; }
  std::string Root() const {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp");
  }

  // The settings are written before the DC is created, since the driver reads them while it
  // enables its device and surface. The log lines of this preparation are dropped, so a test
  // starts with an empty log.
  HDC StartPageDc(FLONG hooks, FLONG caps) {
    Settings().hooks = hooks;
    Settings().graphicsCaps = caps;
    HDC dc = CreatePrinterDC();
    EXPECT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"doc", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &doc), 0);
    EXPECT_EQ(StartPage(dc), 1);
    TakeLog();
    return dc;
  }
  void Finish(HDC dc) {
    EndPage(dc);
    EndDoc(dc);
    DeleteDC(dc);
  }
  // The log lines of the hooks named.
  std::vector<std::string> Lines(std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const std::string& line : TakeLog()) {
      for (const char* name : names) {
        // The space after the name makes the match exact: "DrvStretchBlt" does not pick up lines
        // of "DrvStretchBltROP".
        if (line.rfind(std::string(name) + " ", 0) == 0) out.push_back(line);
      }
    }
    return out;
  }
  // A negative height asks for an em of that many pixels rather than a cell height. The caller
  // deletes the font.
  HFONT Font(const std::u16string& face, LONG height, bool underline = false, bool strikeOut = false) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    // No terminator is copied; the zeroed structure supplies it, so the name must be shorter than
    // lfFaceName.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
  }

  std::string bdf_;
};

// Bit blits are hooked along with text, so boxes and text bitmaps that the engine draws itself
// show up in the log.
constexpr FLONG kHooks = HOOK_BITBLT | HOOK_TEXTOUT;

TEST_F(TextTest, DrvTextOutGetsTheStringItsFontAndBrushes) {
  HDC dc = StartPageDc(kHooks, GCAPS_OPAQUERECT);
  HFONT font = Font(u"Liberation Mono", -100);
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 0, 0));
  SetTextAlign(dc, TA_BASELINE);
  // Fixed pitch, default placement: one increment of 60 pixels (1229 units of 2048 at an em of 100).
  ASSERT_TRUE(TextOutW(dc, 100, 200, u"Hi!", 3));
  auto lines = Lines({"DrvTextOut", "DrvBitBlt"});
  // A single line also shows that no separate blit was made for the background.
  ASSERT_EQ(lines.size(), 1u);
  // Type 4 is TrueType. Accelerator 3 combines default placement (1) with horizontal text (2).
  EXPECT_THAT(lines[0], HasSubstr("font=Liberation Mono type=000004 n=3 accel=000003 inc=60 cp=1252"));
  EXPECT_THAT(lines[0], HasSubstr("@100,200;"));
  EXPECT_THAT(lines[0], HasSubstr("@160,200;"));
  EXPECT_THAT(lines[0], HasSubstr("@220,200 "));
  // Red is 0x0000FF as a COLORREF but #FF0000 here, as the brush carries the device's BGR colour.
  // Mix 0D0D is R2_COPYPEN for both foreground and background.
  EXPECT_THAT(lines[0], HasSubstr("opaque=none extra= clip=T fg=#FF0000 bg=none mix=0D0D"));
  // Proportional text placed by the caller's advances: no default placement, no increment; the
  // alignment's top puts the baseline an ascender below the reference point.
  SelectObject(dc, Font(u"DejaVu Sans", -100));
  SetTextAlign(dc, TA_TOP);
  // The advances place the glyphs at 100, 130 and 170; the last one moves only the position after
  // the text, which is not logged.
  const INT dx[3] = {30, 40, 50};
  ASSERT_TRUE(ExtTextOutW(dc, 100, 200, 0, nullptr, u"WiW", 3, dx));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  lines = Lines({"DrvTextOut"});
  ASSERT_EQ(lines.size(), 1u);
  // The baseline is worked out from the font's own ascent, so the check does not depend on a fixed
  // number.
  const std::string y = std::to_string(200 + tm.tmAscent);
  EXPECT_THAT(lines[0], HasSubstr("accel=000002 inc=0"));
  EXPECT_THAT(lines[0], HasSubstr("@100," + y + ";"));
  EXPECT_THAT(lines[0], HasSubstr("@130," + y + ";"));
  EXPECT_THAT(lines[0], HasSubstr("@170," + y + " "));
  // Glyph indices as given.
  const WCHAR glyphs[2] = {36, 37};
  ASSERT_TRUE(ExtTextOutW(dc, 0, 0, ETO_GLYPH_INDEX, nullptr, glyphs, 2, nullptr));
  lines = Lines({"DrvTextOut"});
  ASSERT_EQ(lines.size(), 1u);
  // 0x100 marks glyph indices, added to default placement (1) and horizontal text (2), since no
  // advances are passed this time.
  EXPECT_THAT(lines[0], HasSubstr("accel=000103"));
  EXPECT_THAT(lines[0], HasSubstr(" at=36@"));
  EXPECT_THAT(lines[0], HasSubstr(";37@"));
  Finish(dc);
  DeleteObject(font);
}

// Runs the same opaque text with and without GCAPS_OPAQUERECT. Without it, a blit with the
// pattern-copy operation F0F0 fills the box before the text; with it, the box arrives in
// DrvTextOut itself.
TEST_F(TextTest, TheOpaqueRectangleGoesFirstWithoutOpaqueRectCapability) {
  const RECT box{10, 10, 300, 150};
  struct Case {
    FLONG caps;
    std::vector<std::string> starts;
    const char* opaque;
  };
  for (const Case& c : {Case{0, {"DrvBitBlt src=none clip=T rect=(10,10,300,150) brush=#FFFFFF rop=F0F0", "DrvTextOut"}, "opaque=none"},
                        Case{GCAPS_OPAQUERECT, {"DrvTextOut"}, "opaque=(10,10,300,150)"}}) {
    SCOPED_TRACE(c.caps);
    HDC dc = StartPageDc(kHooks, c.caps);
    HFONT font = Font(u"DejaVu Sans", -40);
    SelectObject(dc, font);
    ASSERT_TRUE(ExtTextOutW(dc, 20, 20, ETO_OPAQUE, &box, u"ab", 2, nullptr));
    const auto lines = Lines({"DrvTextOut", "DrvBitBlt"});
    ASSERT_EQ(lines.size(), c.starts.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.starts[i], 0), 0u) << lines[i];
    // The text call is last in both cases, so the last line is the one that shows the opaque box.
    EXPECT_THAT(lines.back(), HasSubstr(c.opaque));
    Finish(dc);
    DeleteObject(font);
  }
}

TEST_F(TextTest, UnderlineAndStrikeoutAreTheExtraRectangles) {
  HDC dc = StartPageDc(kHooks, GCAPS_OPAQUERECT);
  HFONT font = Font(u"DejaVu Sans", -100, true, true);
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE);
  // The advances fix the width at 100 pixels, so both bars run from x = 100 to 200 whatever the
  // glyph widths are.
  const INT dx[2] = {50, 50};
  ASSERT_TRUE(ExtTextOutW(dc, 100, 300, 0, nullptr, u"ab", 2, dx));
  const auto lines = Lines({"DrvTextOut"});
  ASSERT_EQ(lines.size(), 1u);
  // DejaVu Sans: underline at -130 units, 90 thick; strikeout at 530 units, 102 thick (of 2048).
  const IFIMETRICS* ifi = FONTOBJ_pifi(winplat::gdi::control::RealizeFont(dc));
  auto px = [](int units) { return std::lround(units * 100.0 / 2048); };
  // Positions count upwards from the baseline and y grows downwards, hence the subtraction. An
  // underline at -130 units gives -6 pixels and starts at 306, ending 4 lower at 310; the
  // strikeout at 530 gives 26 and runs from 274 to 279.
  const long under = 300 - px(ifi->fwdUnderscorePosition), strike = 300 - px(ifi->fwdStrikeoutPosition);
  EXPECT_THAT(lines[0], HasSubstr("extra=(100," + std::to_string(under) + ",200," +
                                  std::to_string(under + px(ifi->fwdUnderscoreSize)) + ")(100," + std::to_string(strike) +
                                  ",200," + std::to_string(strike + px(ifi->fwdStrikeoutSize)) + ")"));
  Finish(dc);
  DeleteObject(font);
}

TEST_F(TextTest, ARefusedTextOutIsDrawnAsATextBitmapThroughDrvBitBlt) {
  // DrvTextOut still logs the call before it answers FALSE, so the refused call comes first and
  // the blit that replaces it second.
  Settings().refuse = {"DrvTextOut"};
  HDC dc = StartPageDc(kHooks, 0);
  HFONT font = Font(u"Liberation Mono", -100);
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE);
  ASSERT_TRUE(TextOutW(dc, 100, 200, u"II", 2));
  const auto lines = Lines({"DrvTextOut", "DrvBitBlt"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("DrvTextOut", 0), 0u);
  // The ink of both glyphs in one one-bit bitmap, placed on the glyphs, the foreground brush through it.
  EXPECT_EQ(lines[1].rfind("DrvBitBlt src=", 0), 0u);
  EXPECT_THAT(lines[1], HasSubstr("/1@0,0 clip=T rect=("));
  // Operation B8 takes the brush where the source is 0 and keeps the destination where it is 1, so
  // the paper between the strokes stays untouched.
  EXPECT_THAT(lines[1], HasSubstr("brush=#000000 rop=B8B8"));
  Finish(dc);
  DeleteObject(font);
}

TEST_F(TextTest, TheDriverHearsOfARealizationsEndWhenItsFontOrItsDcGoes) {
  HDC dc = StartPageDc(kHooks, GCAPS_OPAQUERECT);
  HFONT first = Font(u"DejaVu Sans", -40), second = Font(u"Liberation Serif", -40);
  SelectObject(dc, first);
  ASSERT_TRUE(TextOutW(dc, 0, 0, u"a", 1));
  // The text was drawn just before with the same font and DC, so this is the realization the
  // driver saw and its number can be compared with the log.
  const ULONG firstUniq = winplat::gdi::control::RealizeFont(dc)->iUniq;
  SelectObject(dc, second);
  ASSERT_TRUE(TextOutW(dc, 0, 0, u"b", 1));
  const ULONG secondUniq = winplat::gdi::control::RealizeFont(dc)->iUniq;
  TakeLog();
  // The font is no longer selected, so its realization can end at once, while the DC lives on.
  ASSERT_TRUE(DeleteObject(first));
  EXPECT_THAT(Lines({"DrvDestroyFont"}), testing::ElementsAre("DrvDestroyFont " + std::to_string(firstUniq)));
  EndPage(dc);
  EndDoc(dc);
  // Drops the lines of the page's end, so the log taken below holds just what deleting the DC
  // caused.
  TakeLog();
  DeleteDC(dc);
  const auto log = TakeLog();
  const auto destroy = std::find(log.begin(), log.end(), "DrvDestroyFont " + std::to_string(secondUniq));
  ASSERT_NE(destroy, log.end());
  // Before the device goes.
  const auto disable = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("DrvDisablePDEV", 0) == 0; });
  // Both iterators point into the same vector, so comparing them compares the order of the calls.
  EXPECT_LT(destroy, disable);
  DeleteObject(second);
  // A realization the driver never saw is not announced.
  HDC other = CreatePrinterDC();
  HFONT unseen = Font(u"DejaVu Sans", -30);
  SelectObject(other, unseen);
  // Realizes the font without drawing, so no DrvTextOut call ever carries it to the driver.
  ASSERT_NE(winplat::gdi::control::RealizeFont(other), nullptr);
  TakeLog();
  DeleteDC(other);
  DeleteObject(unseen);
  EXPECT_TRUE(Lines({"DrvDestroyFont"}).empty());
}

TEST_F(TextTest, FontEscapesReachFontManagementWithTheDcsFont) {
  HDC dc = StartPageDc(kHooks, 0);
  HFONT font = Font(u"Liberation Mono", -40);
  SelectObject(dc, font);
  // The driver receives the queried escape as four raw bytes, which is why the loop variable is a
  // DWORD and its address is passed.
  for (DWORD code : {DWORD{GETFACENAME}, DWORD{DOWNLOADFACE}}) {
    EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, 4, reinterpret_cast<LPCSTR>(&code), 0, nullptr), 1);
  }
  char name[64] = {};
  EXPECT_EQ(ExtEscape(dc, GETFACENAME, 0, nullptr, sizeof name, name), 1);
  EXPECT_STREQ(name, "Liberation Mono");
  // QUERYESCSUPPORT is 8, GETFACENAME 513 and DOWNLOADFACE 514. Asking for DrvEscape lines too
  // shows that none of the three calls went there.
  EXPECT_THAT(Lines({"DrvFontManagement", "DrvEscape"}),
              testing::ElementsAre("DrvFontManagement 8 font=Liberation Mono asked=513",
                                   "DrvFontManagement 8 font=Liberation Mono asked=514",
                                   "DrvFontManagement 513 font=Liberation Mono"));
  // Other escapes still go to DrvEscape.
  DWORD other = 0x7000;
  ExtEscape(dc, QUERYESCSUPPORT, 4, reinterpret_cast<LPCSTR>(&other), 0, nullptr);
  EXPECT_THAT(Lines({"DrvFontManagement", "DrvEscape"}), testing::ElementsAre(HasSubstr("DrvEscape")));
  Finish(dc);
  DeleteObject(font);
}

TEST_F(TextTest, ABitmapFaceIsARasterFontWithBitsAndNoPath) {
  HDC dc = CreatePrinterDC();
  // The font's em is 8 pixels, so a height of -16 asks for exactly twice its size.
  HFONT font = Font(u"Tiny", -16);
  SelectObject(dc, font);
  FONTOBJ* fo = winplat::gdi::control::RealizeFont(dc);
  ASSERT_NE(fo, nullptr);
  EXPECT_EQ(fo->flFontType, FO_TYPE_RASTER);
  EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(fo, nullptr), nullptr);
  const IFIMETRICS* ifi = FONTOBJ_pifi(fo);
  EXPECT_EQ(ifi->fwdUnitsPerEm, 8);
  EXPECT_EQ(ifi->fwdWinAscender, 7);
  EXPECT_TRUE(ifi->flInfo & FM_INFO_TECH_BITMAP);
  // Scaled by two, whole pixels: the "A" doubled.
  HGLYPH a = 0;
  // Finds the "A" by its width instead of assuming a glyph index: its 5 columns become 10, while
  // the space has just 1 column to double.
  for (HGLYPH g = 0; g < 4 && a == 0; ++g) {
    GLYPHDATA* gd = nullptr;
    if (FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &g, reinterpret_cast<PVOID*>(&gd)) == 1 && gd->gdf.pgb->sizlBitmap.cx == 10) a = g;
  }
  ASSERT_NE(a, 0u);
  GLYPHDATA* gd = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &a, reinterpret_cast<PVOID*>(&gd)), 1u);
  const GLYPHBITS* gb = gd->gdf.pgb;
  EXPECT_EQ(gb->sizlBitmap.cy, 14);
  // The origin is measured from the baseline with y growing downwards, so 14 rows above it start
  // at -14.
  EXPECT_EQ(gb->ptlOrigin.y, -14);
  // The advance is in sixteenths of a pixel: 6 pixels doubled are 12, stored as 192.
  EXPECT_EQ(gd->fxD, 12 * 16);
  const BYTE rows[7] = {0x20, 0x50, 0x88, 0xF8, 0x88, 0x88, 0x88};
  for (LONG y = 0; y < 14; ++y) {
    for (LONG x = 0; x < 10; ++x) {
      // Ten one-bit pixels take 2 bytes a row: x = 9 is in the second byte, at bit 6.
      const bool set = (gb->aj[y * 2 + x / 8] >> (7 - x % 8)) & 1;
      // Halving both coordinates leads back to the unscaled glyph, so each of its pixels must
      // cover a 2 by 2 block.
      EXPECT_EQ(set, ((rows[y / 2] >> (7 - x / 2)) & 1) != 0) << x << "," << y;
    }
  }
  // A bitmap face has no outlines, so a request for paths answers no glyphs.
  EXPECT_EQ(FONTOBJ_cGetGlyphs(fo, FO_PATHOBJ, 1, &a, reinterpret_cast<PVOID*>(&gd)), 0u);
  DeleteDC(dc);
  DeleteObject(font);
}

TEST_F(TextTest, TextOnABandedPageIsJournalledAndPlayedInEachBandItCrosses) {
  // Set before StartPageDc, because the surface is marked for banding when the driver enables it.
  Settings().banding = true;
  Settings().bandHeight = 3000;
  HDC dc = StartPageDc(kHooks, GCAPS_OPAQUERECT);
  HFONT font = Font(u"Liberation Mono", -100);
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE);
  ASSERT_TRUE(TextOutW(dc, 100, 2800, u"I", 1));  // its box within the first band
  ASSERT_TRUE(TextOutW(dc, 100, 3030, u"I", 1));  // across the first two bands
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  ASSERT_TRUE(DeleteObject(font));  // the journal keeps the realization
  // No text reaches the driver while the page is being recorded; the calls come when EndPage plays
  // the journal.
  EXPECT_TRUE(Lines({"DrvTextOut"}).empty());
  EXPECT_EQ(EndPage(dc), 1);
  const auto lines = Lines({"DrvTextOut"});
  // The first text is played once and the second twice, in the bands starting at 0 and 3000. The
  // band starting at 6000 gets neither.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[0], HasSubstr("@100,2800 "));
  EXPECT_THAT(lines[1], HasSubstr("@100,3030 "));
  // A baseline at 3030 lies 30 rows into the band that begins at 3000.
  EXPECT_THAT(lines[2], HasSubstr("@100,30 "));  // moved by the second band's origin
  EXPECT_THAT(lines[2], HasSubstr("clip=R(0,0,4800,3000)"));
  EndDoc(dc);
  DeleteDC(dc);
}

TEST_F(TextTest, DamagedFontsAreRefusedOrRealizedWithoutHarm) {
  std::ifstream in(kDejaVuSansText, std::ios::binary);
  const std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Offsets of the table directory's entries.
  auto tableEntry = [&](const char* tag) -> size_t {
    // A 12-byte header precedes the directory entries of 16 bytes each. The search stops after 64
    // entries or where a whole entry no longer fits; 0 means not found.
    for (size_t at = 12; at + 16 <= file.size() && at < 12 + 16 * 64; at += 16) {
      if (std::memcmp(file.data() + at, tag, 4) == 0) return at;
    }
    return 0;
  };
  // Font files store numbers with the highest byte first. An entry holds its table's offset at
  // byte 8 and the length at byte 12.
  auto be32 = [&](const std::vector<BYTE>& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
  };
  const struct {
    const char* what;
    std::function<void(std::vector<BYTE>&)> damage;
  } cases[] = {
      {"cut to its directory", [](std::vector<BYTE>& b) { b.resize(64); }},
      {"cut in half", [](std::vector<BYTE>& b) { b.resize(b.size() / 2); }},
      {"glyf table cut short",
       [&](std::vector<BYTE>& b) {
         const size_t e = tableEntry("glyf");
         // Clears the upper half of the length, so at most 65535 bytes remain declared while the
         // file keeps its size.
         b[e + 12] = b[e + 13] = 0;
       }},
      {"glyph outlines scrambled",
       [&](std::vector<BYTE>& b) {
         const size_t start = be32(b, tableEntry("glyf") + 8);
         // Every seventh byte is changed over at most 20000 bytes, so outlines break while the
         // directory stays readable.
         for (size_t i = start; i < start + 20000 && i < b.size(); i += 7) b[i] ^= 0x5A;
       }},
      {"loca scrambled",
       [&](std::vector<BYTE>& b) {
         const size_t start = be32(b, tableEntry("loca") + 8);
         // The table that locates the glyphs is damaged here, so outlines may be looked up at
         // wrong places.
         for (size_t i = start; i < start + 2000 && i < b.size(); i += 3) b[i] ^= 0xFF;
       }},
  };
  // The intact font goes first, or the family name could select it and the damaged copy would not
  // be exercised.
  ASSERT_TRUE(RemoveFontResourceExW(Wide(kDejaVuSansText).c_str(), FR_PRIVATE, nullptr));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> damaged = file;
    c.damage(damaged);
    DWORD faces = 0;
    HANDLE added = AddFontMemResourceEx(damaged.data(), static_cast<DWORD>(damaged.size()), nullptr, &faces);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = Font(u"DejaVu Sans", -30);
    SelectObject(dc, font);
    // Some face is realized (the damaged one, or the substitute of a refused file) and draws.
    FONTOBJ* fo = winplat::gdi::control::RealizeFont(dc);
    ASSERT_NE(fo, nullptr);
    // Bits and outlines take different ways through the font data, so both are requested. The
    // answers are ignored, since a broken glyph may fail; getting through the loop is what counts.
    for (HGLYPH g = 0; g < 40; ++g) {
      PVOID out = nullptr;
      FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &g, &out);
      FONTOBJ_cGetGlyphs(fo, FO_PATHOBJ, 1, &g, &out);
    }
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_TRUE(TextOutW(dc, 0, 0, u"Ag", 2));
    DeleteDC(dc);
    DeleteObject(font);
    if (added != nullptr) {
      EXPECT_TRUE(RemoveFontMemResourceEx(added));
    }
  }
  // A file FreeType refuses adds nothing.
  std::vector<BYTE> cut(file.begin(), file.begin() + 64);
  // Starts at a value other than 0, so the check below proves that the refused call wrote the
  // count.
  DWORD faces = 7;
  EXPECT_EQ(AddFontMemResourceEx(cut.data(), 64, nullptr, &faces), nullptr);
  EXPECT_EQ(faces, 0u);
  // Registers the intact font again, so TearDown finds the same fonts that SetUp left.
  EXPECT_EQ(AddFontResourceExW(Wide(kDejaVuSansText).c_str(), FR_PRIVATE, nullptr), 1);
}

// ---- Text in memory DCs against golden images ----------------------------------------------------
std::string GoldenPathText(const std::string& name) { return std::string(WINGDI_GOLDEN_FOLDER) + "/" + name + ".png"; }

// Compares the black pixels of a 32-bit picture with the golden PNG; WINGDI_UPDATE_GOLDEN=1 writes it.
void ExpectGoldenText(const uint32_t* pixels, LONG width, LONG height, const std::string& name) {
  // In update mode the picture is written and nothing is compared with an earlier image.
  if (std::getenv("WINGDI_UPDATE_GOLDEN") != nullptr) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(out));
    // The stride is in bytes and the rows are indexed as 32-bit pixels, hence the division by 4.
    const int stride = cairo_image_surface_get_stride(out) / 4;
    for (LONG y = 0; y < height; ++y) {
      // The picture is reduced to black and white before it is saved. The mask drops the top byte,
      // which carries no colour.
      for (LONG x = 0; x < width; ++x) data[y * stride + x] = (pixels[y * width + x] & 0xFFFFFF) == 0 ? 0 : 0xFFFFFF;
    }
    // The pixels were written behind cairo's back, so it has to be told before it saves them.
    cairo_surface_mark_dirty(out);
    EXPECT_EQ(cairo_surface_write_to_png(out, GoldenPathText(name).c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(out);
    return;
  }
  cairo_surface_t* golden = cairo_image_surface_create_from_png(GoldenPathText(name).c_str());
  ASSERT_EQ(cairo_surface_status(golden), CAIRO_STATUS_SUCCESS) << GoldenPathText(name);
  ASSERT_EQ(cairo_image_surface_get_width(golden), width);
  ASSERT_EQ(cairo_image_surface_get_height(golden), height);
  // A PNG may load in another pixel format, so it is painted onto an RGB24 surface and compared in
  // one known layout.
  cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(rgb);
  cairo_set_source_surface(cr, golden, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(rgb);
  const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(rgb));
  const int stride = cairo_image_surface_get_stride(rgb) / 4;
  int differ = 0;
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      // Adds 1 where exactly one of the two pixels is black, so differences among other colours do
      // not count.
      differ += ((data[y * stride + x] & 0xFFFFFF) == 0) != ((pixels[y * width + x] & 0xFFFFFF) == 0);
    }
  }
  cairo_surface_destroy(rgb);
  cairo_surface_destroy(golden);
  EXPECT_EQ(differ, 0) << name;
}

TEST_F(TextTest, ALineOfTextInEachTestFontMatchesItsGoldenImage) {
  constexpr LONG kWidth = 280, kHeight = 40;
  const struct {
    std::u16string face;
    LONG height;
    const char* golden;
  } cases[] = {{u"DejaVu Sans", -24, "text_dejavu_sans"},
               {u"Liberation Serif", -24, "text_liberation_serif"},
               {u"Liberation Mono", -24, "text_liberation_mono"},
               {u"Tiny", -16, "text_tiny_bitmap"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down, so the first row in memory is the
    // first row of the image.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    // A new DIB section is all zero, which is black and would count as ink everywhere.
    PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
    HFONT font = Font(c.face, c.height);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // The bitmap font has glyphs just for "A" and the space, so it gets a text of its own, 4
    // characters long instead of 20.
    ASSERT_TRUE(TextOutW(dc, 4, 4, c.face == u"Tiny" ? u"AA A" : u"Quick fox jumps 0123", c.face == u"Tiny" ? 4 : 20));
    ExpectGoldenText(static_cast<const uint32_t*>(bits), kWidth, kHeight, c.golden);
    // A bitmap cannot be deleted while it is selected, so the earlier one is put back first.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteObject(font);
  }
}

}  // namespace
}  // namespace gditest
