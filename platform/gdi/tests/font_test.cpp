// Fonts as the engine realizes them for a device: the face's IFIMETRICS against its own tables, the
// notional-to-device transform, glyph bits and outlines, private fonts, the system look-up and the text
// metrics programs ask for. The tests add their fonts by file, so that no other font of the machine
// decides a result.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <bitset>
#include <optional>

#include "gdi_fixture.h"
#include "winplat/errors.h"

namespace gditest {
namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberationSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
constexpr const char* kLiberationMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";

std::vector<BYTE> ReadAllFont(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tables of a TrueType file, read the plain way.
class Sfnt {
 public:
  explicit Sfnt(std::vector<BYTE> bytes) : b_(std::move(bytes)) {}
  size_t Table(const char* tag) const {
    const unsigned count = U16(4);
    for (unsigned i = 0; i < count; ++i) {
      const size_t at = 12 + 16 * i;
      if (std::memcmp(b_.data() + at, tag, 4) == 0) return U32(at + 8);
    }
    ADD_FAILURE() << "no table " << tag;
    return 0;
  }
  unsigned U16(size_t at) const { return (unsigned{b_.at(at)} << 8) | b_.at(at + 1); }
  int S16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const { return (uint32_t{U16(at)} << 16) | U16(at + 2); }
  int16_t Field(const char* tag, size_t offset) const { return static_cast<int16_t>(S16(Table(tag) + offset)); }
  // The glyph of a character through the format 4 subtable of the Unicode cmap.
  HGLYPH Glyph(char16_t ch) const {
    const size_t cmap = Table("cmap");
    for (unsigned i = 0; i < U16(cmap + 2); ++i) {
      const size_t rec = cmap + 4 + 8 * i;
      if (U16(rec) != 3 || U16(rec + 2) != 1) continue;
      const size_t sub = cmap + U32(rec + 4);
      if (U16(sub) != 4) continue;
      const unsigned segs = U16(sub + 6) / 2;
      const size_t ends = sub + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs, ranges = deltas + 2 * segs;
      for (unsigned s = 0; s < segs; ++s) {
        if (ch > U16(ends + 2 * s) || ch < U16(starts + 2 * s)) continue;
        const unsigned range = U16(ranges + 2 * s);
        if (range == 0) return (ch + U16(deltas + 2 * s)) & 0xFFFF;
        const unsigned g = U16(ranges + 2 * s + range + 2 * (ch - U16(starts + 2 * s)));
        return g == 0 ? 0 : (g + U16(deltas + 2 * s)) & 0xFFFF;
      }
    }
    return 0;
  }

 private:
  std::vector<BYTE> b_;
};

std::u16string WideAt(const IFIMETRICS* ifi, PTRDIFF offset) {
  const auto* p = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset);
  return std::u16string(p);
}

std::vector<BYTE> CharSetsOf(const IFIMETRICS* ifi) {
  std::vector<BYTE> sets;
  for (const BYTE* p = reinterpret_cast<const BYTE*>(ifi) + ifi->dpCharSets; *p != DEFAULT_CHARSET; ++p) sets.push_back(*p);
  return sets;
}

class FontTest : public GdiFixture {
 protected:
  void SetUp() override {
    GdiFixture::SetUp();
    for (const char* f : {kDejaVuSans, kLiberationSerif, kLiberationMono}) {
      ASSERT_EQ(AddFontResourceExW(Wide(f).c_str(), FR_PRIVATE, nullptr), 1) << f;
    }
    dc_ = CreatePrinterDC();
    ASSERT_NE(dc_, nullptr);
  }
  void TearDown() override {
    for (HFONT f : fonts_) DeleteObject(f);
    if (dc_ != nullptr) DeleteDC(dc_);
    for (const char* f : {kDejaVuSans, kLiberationSerif, kLiberationMono}) RemoveFontResourceExW(Wide(f).c_str(), FR_PRIVATE, nullptr);
    GdiFixture::TearDown();
  }
  // Selects a font into the printer DC (600 dpi) and answers its realization.
  FONTOBJ* Select(const std::u16string& face, LONG height, LONG escapement = 0, LONG weight = FW_NORMAL,
                  bool italic = false, LONG width = 0) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    fonts_.push_back(font);
    SelectObject(dc_, font);
    return winplat::gdi::control::RealizeFont(dc_);
  }

  HDC dc_ = nullptr;
  std::vector<HFONT> fonts_;
};

TEST_F(FontTest, IfiMetricsOfAFaceAreItsTablesValues) {
  struct Face {
    const char* file;
    std::u16string name, style;
  };
  for (const Face& face : {Face{kDejaVuSans, u"DejaVu Sans", u"Book"}, Face{kLiberationSerif, u"Liberation Serif", u"Regular"}}) {
    SCOPED_TRACE(face.file);
    const Sfnt t(ReadAllFont(face.file));
    FONTOBJ* fo = Select(face.name, -100);
    ASSERT_NE(fo, nullptr);
    const IFIMETRICS* ifi = FONTOBJ_pifi(fo);
    ASSERT_NE(ifi, nullptr);
    EXPECT_EQ(WideAt(ifi, ifi->dpwszFamilyName), face.name);
    EXPECT_EQ(WideAt(ifi, ifi->dpwszStyleName), face.style);
    EXPECT_EQ(WideAt(ifi, ifi->dpwszFaceName).substr(0, face.name.size()), face.name);
    EXPECT_GE(ifi->cjThis, sizeof(IFIMETRICS));
    for (PTRDIFF at : {ifi->dpwszFamilyName, ifi->dpwszStyleName, ifi->dpwszFaceName, ifi->dpwszUniqueName, ifi->dpCharSets}) {
      EXPECT_GE(at, static_cast<PTRDIFF>(sizeof(IFIMETRICS)));
      EXPECT_LT(at, static_cast<PTRDIFF>(ifi->cjThis));
    }
    const bool v2 = t.Field("OS/2", 0) >= 2;  // the later fields of the OS/2 table
    const struct {
      const char* what;
      long engine, table;
    } fields[] = {
        {"units per em", ifi->fwdUnitsPerEm, t.Field("head", 18)},
        {"lowest ppem", ifi->fwdLowestPPEm, t.Field("head", 46)},
        {"win ascender", ifi->fwdWinAscender, t.Field("OS/2", 74)},
        {"win descender", ifi->fwdWinDescender, t.Field("OS/2", 76)},
        {"mac ascender", ifi->fwdMacAscender, t.Field("hhea", 4)},
        {"mac descender", ifi->fwdMacDescender, t.Field("hhea", 6)},
        {"mac line gap", ifi->fwdMacLineGap, t.Field("hhea", 8)},
        {"typo ascender", ifi->fwdTypoAscender, t.Field("OS/2", 68)},
        {"typo descender", ifi->fwdTypoDescender, t.Field("OS/2", 70)},
        {"typo line gap", ifi->fwdTypoLineGap, t.Field("OS/2", 72)},
        {"average width", ifi->fwdAveCharWidth, t.Field("OS/2", 2)},
        {"widest advance", ifi->fwdMaxCharInc, t.Field("hhea", 10)},
        {"underscore size", ifi->fwdUnderscoreSize, t.Field("post", 10)},
        {"underscore position", ifi->fwdUnderscorePosition, t.Field("post", 8)},
        {"strikeout size", ifi->fwdStrikeoutSize, t.Field("OS/2", 26)},
        {"strikeout position", ifi->fwdStrikeoutPosition, t.Field("OS/2", 28)},
        {"x height", ifi->fwdXHeight, v2 ? t.Field("OS/2", 86) : 0},
        {"cap height", ifi->fwdCapHeight, v2 ? t.Field("OS/2", 88) : 0},
        {"weight", ifi->usWinWeight, t.Field("OS/2", 4)},
        {"selection", ifi->fsSelection, t.Field("OS/2", 62) & 0x7F},
        {"embedding", ifi->fsType, t.Field("OS/2", 8)},
        {"default character", ifi->wcDefaultChar, v2 ? static_cast<uint16_t>(t.Field("OS/2", 90)) : 0},
        {"break character", ifi->wcBreakChar, v2 ? static_cast<uint16_t>(t.Field("OS/2", 92)) : 0x20},
        {"box left", ifi->rclFontBox.left, t.Field("head", 36)},
        {"box bottom", ifi->rclFontBox.bottom, t.Field("head", 38)},
        {"box right", ifi->rclFontBox.right, t.Field("head", 40)},
        {"box top", ifi->rclFontBox.top, t.Field("head", 42)},
        {"caret rise", ifi->ptlCaret.y, t.Field("hhea", 18)},
        {"caret run", ifi->ptlCaret.x, t.Field("hhea", 20)},
        {"panose family", ifi->panose.bFamilyType, t.U16(t.Table("OS/2") + 32) >> 8},
    };
    for (const auto& f : fields) EXPECT_EQ(f.engine, f.table) << f.what;
    // Character sets: one per code-page range bit the face claims, the first one the face's own.
    const uint32_t ranges = t.U32(t.Table("OS/2") + 78);
    const std::vector<BYTE> sets = CharSetsOf(ifi);
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.size(), std::min<size_t>(16, std::bitset<32>(ranges & 0xE03F01FF).count()));
    EXPECT_EQ(sets.front(), ANSI_CHARSET);
    EXPECT_EQ(ifi->jWinCharSet, ANSI_CHARSET);
    EXPECT_EQ(std::count(sets.begin(), sets.end(), RUSSIAN_CHARSET), (ranges >> 2) & 1);
    EXPECT_EQ(std::count(sets.begin(), sets.end(), GREEK_CHARSET), (ranges >> 3) & 1);
    EXPECT_EQ(ifi->jWinPitchAndFamily & 0x0F, VARIABLE_PITCH);
    EXPECT_TRUE(ifi->flInfo & FM_INFO_TECH_TRUETYPE);
    EXPECT_FALSE(ifi->flInfo & FM_INFO_CONSTANT_WIDTH);
    EXPECT_EQ(fo->flFontType, FO_TYPE_TRUETYPE);
  }
  // The families by their looks: DejaVu Sans without serifs, Liberation Serif with them.
  EXPECT_EQ(FONTOBJ_pifi(Select(u"DejaVu Sans", -100))->jWinPitchAndFamily & 0xF0, FF_SWISS);
  EXPECT_EQ(FONTOBJ_pifi(Select(u"Liberation Serif", -100))->jWinPitchAndFamily & 0xF0, FF_ROMAN);
  const IFIMETRICS* mono = FONTOBJ_pifi(Select(u"Liberation Mono", -100));
  EXPECT_EQ(mono->jWinPitchAndFamily, FF_MODERN | FIXED_PITCH);
  EXPECT_TRUE(mono->flInfo & FM_INFO_CONSTANT_WIDTH);
}

TEST_F(FontTest, TheTransformScalesNotionalUnitsToTheEmAndTurnsWithTheEscapement) {
  const float scale = 100.0f / 2048;  // 12 points at 600 dpi: an em of 100 pixels over DejaVu's 2048 units
  struct Case {
    LONG escapement;
    ULONG complexity;
    XFORML matrix;
    POINTL down;  // where the notional vector (0, 5760) lands
    POINTL along; // and (2048, 0)
  };
  for (const Case& c : {Case{0, GX_SCALE, {scale, 0, 0, scale, 0, 0}, {0, 281}, {100, 0}},
                        Case{900, GX_GENERAL, {0, -scale, scale, 0, 0, 0}, {281, 0}, {0, -100}},
                        Case{1800, GX_SCALE, {-scale, 0, 0, -scale, 0, 0}, {0, -281}, {-100, 0}}}) {
    SCOPED_TRACE(c.escapement);
    FONTOBJ* fo = Select(u"DejaVu Sans", -100, c.escapement);
    ASSERT_NE(fo, nullptr);
    EXPECT_EQ(fo->sizLogResPpi.cx, 600);
    EXPECT_EQ(fo->sizLogResPpi.cy, 600);
    XFORMOBJ* xo = FONTOBJ_pxoGetXform(fo);
    XFORML m{};
    EXPECT_EQ(XFORMOBJ_iGetXform(xo, &m), c.complexity);
    EXPECT_NEAR(m.eM11, c.matrix.eM11, 1e-6);
    EXPECT_NEAR(m.eM12, c.matrix.eM12, 1e-6);
    EXPECT_NEAR(m.eM21, c.matrix.eM21, 1e-6);
    EXPECT_NEAR(m.eM22, c.matrix.eM22, 1e-6);
    POINTL in[2] = {{0, 5760}, {2048, 0}}, out[2] = {};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, XF_LTOL, 2, in, out));
    EXPECT_EQ(out[0].x, c.down.x);
    EXPECT_EQ(out[0].y, c.down.y);
    EXPECT_EQ(out[1].x, c.along.x);
    EXPECT_EQ(out[1].y, c.along.y);
  }
  // lfWidth sets the horizontal scale by the average width; a positive height is the cell.
  FONTOBJ* narrow = Select(u"DejaVu Sans", -100, 0, FW_NORMAL, false, 25);
  XFORML m{};
  XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(narrow), &m);
  EXPECT_NEAR(m.eM11, 25.0 / FONTOBJ_pifi(narrow)->fwdAveCharWidth, 1e-6);
  EXPECT_NEAR(m.eM22, scale, 1e-6);
  FONTOBJ* cell = Select(u"DejaVu Sans", 100);
  const IFIMETRICS* ifi = FONTOBJ_pifi(cell);
  XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(cell), &m);
  EXPECT_NEAR(m.eM22 * (ifi->fwdWinAscender + ifi->fwdWinDescender), 100, 1e-3);
}

// Runs of ink in a row of glyph bits: (first, end) pairs.
std::vector<std::pair<LONG, LONG>> Runs(const GLYPHBITS* gb, LONG row) {
  const LONG stride = (gb->sizlBitmap.cx + 7) / 8;
  std::vector<std::pair<LONG, LONG>> runs;
  for (LONG x = 0; x < gb->sizlBitmap.cx; ++x) {
    const bool on = (gb->aj[row * stride + x / 8] >> (7 - x % 8)) & 1;
    if (on && (runs.empty() || runs.back().second != x)) runs.emplace_back(x, x + 1);
    else if (on) runs.back().second = x + 1;
  }
  return runs;
}

TEST_F(FontTest, GlyphBitsOfACapitalAStandOnTheBaselineWithTwoLegsAndABar) {
  const Sfnt t(ReadAllFont(kDejaVuSans));
  FONTOBJ* fo = Select(u"DejaVu Sans", -100);
  HGLYPH a = t.Glyph(u'A');
  ASSERT_NE(a, 0u);
  GLYPHDATA* gd = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &a, reinterpret_cast<PVOID*>(&gd)), 1u);
  ASSERT_NE(gd, nullptr);
  EXPECT_EQ(gd->hg, a);
  const GLYPHBITS* gb = gd->gdf.pgb;
  // The glyph's box in the glyf table at the em's scale: the top row at its top, the bottom row on the
  // baseline, as wide as the box; the advance rounded to whole pixels.
  const size_t glyf = t.Table("glyf"), loca = t.Table("loca");
  const bool longLoca = t.Field("head", 50) != 0;
  const size_t at = glyf + (longLoca ? t.U32(loca + 4 * a) : 2 * t.U16(loca + 2 * a));
  EXPECT_NEAR(-gb->ptlOrigin.y, t.S16(at + 8) * 100.0 / 2048, 1);
  EXPECT_EQ(gb->ptlOrigin.y + gb->sizlBitmap.cy, 0);
  const double xMin = t.S16(at + 2) * 100.0 / 2048, xMax = t.S16(at + 6) * 100.0 / 2048;
  EXPECT_NEAR(gb->ptlOrigin.x, xMin, 1);
  EXPECT_NEAR(gb->ptlOrigin.x + gb->sizlBitmap.cx, xMax, 1);
  const size_t hmtx = t.Table("hmtx");
  EXPECT_EQ(gd->fxD, 16 * std::lround(t.U16(hmtx + 4 * a) * 100.0 / 2048));
  EXPECT_EQ(gd->ptqD.x, static_cast<LONGLONG>(gd->fxD / 16) << 32);
  EXPECT_EQ(gd->rclInk.bottom, 0);
  // The shape: a narrow apex in the middle, a bar across the lower half, two legs at the bottom.
  const auto apex = Runs(gb, 0);
  ASSERT_EQ(apex.size(), 1u);
  EXPECT_NEAR((apex[0].first + apex[0].second) / 2.0, gb->sizlBitmap.cx / 2.0, 2);
  EXPECT_LT(apex[0].second - apex[0].first, gb->sizlBitmap.cx / 4);
  EXPECT_EQ(Runs(gb, gb->sizlBitmap.cy - 1).size(), 2u);
  bool bar = false;
  for (LONG y = gb->sizlBitmap.cy / 2; y < gb->sizlBitmap.cy; ++y) {
    const auto runs = Runs(gb, y);
    bar = bar || (runs.size() == 1 && runs[0].second - runs[0].first > gb->sizlBitmap.cx / 2);
  }
  EXPECT_TRUE(bar);
}

TEST_F(FontTest, TheOutlineOfACapitalOIsTwoClosedContoursOfBeziers) {
  const Sfnt t(ReadAllFont(kDejaVuSans));
  FONTOBJ* fo = Select(u"DejaVu Sans", -100);
  HGLYPH o = t.Glyph(u'O');
  GLYPHDATA* bits = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &o, reinterpret_cast<PVOID*>(&bits)), 1u);
  const RECTL ink = bits->rclInk;
  GLYPHDATA* gd = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(fo, FO_PATHOBJ, 1, &o, reinterpret_cast<PVOID*>(&gd)), 1u);
  PATHOBJ* po = gd->gdf.ppo;
  ASSERT_NE(po, nullptr);
  EXPECT_TRUE(po->fl & PO_BEZIERS);
  PATHOBJ_vEnumStart(po);
  PATHDATA pd{};
  int figures = 0, closed = 0, curves = 0;
  BOOL more = TRUE;
  while (more) {
    more = PATHOBJ_bEnum(po, &pd);
    figures += (pd.flags & PD_BEGINSUBPATH) != 0;
    closed += (pd.flags & PD_ENDSUBPATH) != 0 && (pd.flags & PD_CLOSEFIGURE) != 0;
    if (pd.flags & PD_BEZIERS) {
      ++curves;
      EXPECT_EQ(pd.count % 3, (pd.flags & PD_BEGINSUBPATH) ? 1u : 0u);
    }
    for (ULONG i = 0; i < pd.count; ++i) {
      // Device 28.4 relative to the glyph's origin, within the glyph's bits.
      EXPECT_GE(pd.pptfx[i].x, 16 * ink.left - 16);
      EXPECT_LE(pd.pptfx[i].x, 16 * ink.right + 16);
      EXPECT_GE(pd.pptfx[i].y, 16 * ink.top - 16);
      EXPECT_LE(pd.pptfx[i].y, 16 * ink.bottom + 16);
    }
  }
  EXPECT_EQ(figures, 2);
  EXPECT_EQ(closed, 2);
  EXPECT_GT(curves, 0);
  RECTFX bounds{};
  PATHOBJ_vGetBounds(po, &bounds);
  EXPECT_NEAR(bounds.yBottom / 16.0, 0, 2);  // the O sits on the baseline (with its overshoot)
}

TEST_F(FontTest, TheFontFileIsTheWholeFileMappedForTheDriver) {
  const std::vector<BYTE> file = ReadAllFont(kLiberationSerif);
  FONTOBJ* fo = Select(u"Liberation Serif", -50);
  ULONG size = 0;
  const BYTE* image = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(fo, &size));
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(size, file.size());
  EXPECT_EQ(std::memcmp(image, file.data(), size), 0);
  // One number per file and one per realization.
  FONTOBJ* other = Select(u"Liberation Serif", -80);
  EXPECT_EQ(other->iTTUniq, fo->iTTUniq);
  EXPECT_NE(other->iUniq, fo->iUniq);
  EXPECT_NE(Select(u"DejaVu Sans", -80)->iTTUniq, fo->iTTUniq);
  // What is no realization gets nothing.
  FONTOBJ stranger{};
  EXPECT_EQ(FONTOBJ_pifi(&stranger), nullptr);
  EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(&stranger, &size), nullptr);
  EXPECT_EQ(FONTOBJ_pxoGetXform(&stranger), nullptr);
  HGLYPH g = 1;
  PVOID data = nullptr;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(&stranger, FO_GLYPHBITS, 1, &g, &data), 0u);
}

TEST_F(FontTest, BoldAndItalicAreSimulatedOnlyWhenTheFaceLacksThem) {
  struct Case {
    LONG weight;
    bool italic;
    FLONG simulations;
  };
  for (const Case& c : {Case{FW_NORMAL, false, 0}, Case{FW_MEDIUM, false, 0}, Case{FW_SEMIBOLD, false, FO_SIM_BOLD},
                        Case{FW_BOLD, true, FO_SIM_BOLD | FO_SIM_ITALIC}, Case{FW_NORMAL, true, FO_SIM_ITALIC}}) {
    SCOPED_TRACE(c.weight);
    FONTOBJ* fo = Select(u"Liberation Mono", -100, 0, c.weight, c.italic);
    EXPECT_EQ(fo->flFontType & (FO_SIM_BOLD | FO_SIM_ITALIC), c.simulations);
  }
  // A simulated bold glyph is wider than the plain one by its share of the em; an italic one leans by a
  // quarter of its height: the middle of its top row lies that far right of the middle of its bottom row.
  const Sfnt t(ReadAllFont(kLiberationMono));
  HGLYPH i = t.Glyph(u'I');
  struct Shape {
    LONG width, height;
    double lean;
  };
  auto shapeOf = [&](FONTOBJ* fo) {
    GLYPHDATA* gd = nullptr;
    EXPECT_EQ(FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &i, reinterpret_cast<PVOID*>(&gd)), 1u);
    const GLYPHBITS* gb = gd->gdf.pgb;
    LONG first = 0, last = gb->sizlBitmap.cy - 1;
    while (first < last && Runs(gb, first).empty()) ++first;
    while (last > first && Runs(gb, last).empty()) --last;
    const auto top = Runs(gb, first), bottom = Runs(gb, last);
    if (top.empty() || bottom.empty()) {
      ADD_FAILURE() << "no ink";
      return Shape{};
    }
    const double lean = (top.front().first + top.back().second) / 2.0 - (bottom.front().first + bottom.back().second) / 2.0;
    return Shape{gb->sizlBitmap.cx, gb->sizlBitmap.cy, lean};
  };
  const Shape plain = shapeOf(Select(u"Liberation Mono", -96));
  const Shape bold = shapeOf(Select(u"Liberation Mono", -96, 0, FW_BOLD));
  const Shape italic = shapeOf(Select(u"Liberation Mono", -96, 0, FW_NORMAL, true));
  EXPECT_NEAR(bold.width - plain.width, 2, 1);  // 96 / 48 pixels
  EXPECT_NEAR(plain.lean, 0, 1);
  EXPECT_NEAR(italic.lean, plain.height / 4.0, 2);
}

TEST_F(FontTest, FacesAreFoundByNameAmongPrivateFontsThenTheSystems) {
  // A private face by its family name, whatever the case.
  EXPECT_EQ(WideAt(FONTOBJ_pifi(Select(u"dejavu sans", -40)), FONTOBJ_pifi(Select(u"dejavu sans", -40))->dpwszFamilyName),
            u"DejaVu Sans");
  // The system's look-up substitutes a face of the same metrics for one the machine lacks.
  const IFIMETRICS* arial = FONTOBJ_pifi(Select(u"Arial", -40));
  ASSERT_NE(arial, nullptr);
  EXPECT_EQ(WideAt(arial, arial->dpwszFamilyName), u"Liberation Sans");
  // Removed private fonts are gone; a file that is no font adds nothing.
  EXPECT_FALSE(RemoveFontResourceExW(u"/no/such/font.ttf", FR_PRIVATE, nullptr));
  EXPECT_EQ(AddFontResourceExW(Wide(std::string(WINGDI_TESTDRV_FOLDER) + "/" + WINGDI_TESTDRV_FILE).c_str(), FR_PRIVATE,
                               nullptr),
            0);
}

TEST_F(FontTest, MemoryFontsAreCopiedAndRemovedByHandle) {
  std::vector<BYTE> file = ReadAllFont(kDejaVuSans);
  DWORD faces = 0;
  HANDLE font = AddFontMemResourceEx(file.data(), static_cast<DWORD>(file.size()), nullptr, &faces);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(faces, 1u);
  std::fill(file.begin(), file.end(), 0);  // the engine holds its own copy
  ASSERT_TRUE(RemoveFontResourceExW(Wide(kDejaVuSans).c_str(), FR_PRIVATE, nullptr));
  FONTOBJ* fo = Select(u"DejaVu Sans", -40);
  ASSERT_NE(fo, nullptr);
  ULONG size = 0;
  const BYTE* image = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(fo, &size));
  EXPECT_EQ(size, ReadAllFont(kDejaVuSans).size());
  EXPECT_EQ(std::memcmp(image, ReadAllFont(kDejaVuSans).data(), size), 0);
  EXPECT_TRUE(RemoveFontMemResourceEx(font));
  EXPECT_FALSE(RemoveFontMemResourceEx(font));
  std::vector<BYTE> junk(1000, 0x5A);
  EXPECT_EQ(AddFontMemResourceEx(junk.data(), 1000, nullptr, &faces), nullptr);
  EXPECT_EQ(faces, 0u);
  EXPECT_EQ(AddFontResourceExW(Wide(kDejaVuSans).c_str(), FR_PRIVATE, nullptr), 1);  // for TearDown
}

TEST_F(FontTest, TextMetricsAndExtentsAreDeviceLengthsOfTheFace) {
  const Sfnt t(ReadAllFont(kLiberationMono));
  Select(u"Liberation Mono", -100);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  const double s = 100.0 / t.Field("head", 18);
  EXPECT_EQ(tm.tmAscent, std::lround(t.Field("OS/2", 74) * s));
  EXPECT_EQ(tm.tmDescent, std::lround(t.Field("OS/2", 76) * s));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 100);
  EXPECT_EQ(tm.tmAveCharWidth, std::lround(t.Field("OS/2", 2) * s));
  EXPECT_EQ(tm.tmWeight, FW_NORMAL);
  EXPECT_EQ(tm.tmPitchAndFamily, FF_MODERN | TMPF_VECTOR | TMPF_TRUETYPE);  // fixed pitch: the bit is clear
  EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
  SIZE extent{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"Hello", 5, &extent));
  EXPECT_EQ(extent.cx, 5 * std::lround(t.U16(t.Table("hmtx") + 4 * t.Glyph(u'H')) * s));
  EXPECT_EQ(extent.cy, tm.tmHeight);
  // Heights are logical: in a mapping mode of 1/100 inch the em is an inch of the device, the metrics
  // the same numbers of logical units.
  SetMapMode(dc_, MM_LOENGLISH);
  TEXTMETRICW scaled{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &scaled));
  EXPECT_NEAR(scaled.tmAscent, tm.tmAscent, 1);
  XFORML m{};
  XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(winplat::gdi::control::RealizeFont(dc_)), &m);
  EXPECT_NEAR(m.eM22, 6 * s, 1e-6);
  EXPECT_FALSE(GetTextMetricsW(reinterpret_cast<HDC>(0x1234), &tm));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Heights an application may pass, up to the ends of the 32-bit range: a font whose metrics fit is drawn
// and measured; one larger than the engine's metrics can hold is refused by every text call alike.
TEST_F(FontTest, HugeFontHeightsAreDrawnAndMeasuredOrRefusedByEveryTextCall) {
  const struct {
    LONG height;
    bool fits;
  } cases[] = {{INT32_MIN, false}, {-2000000000, false}, {INT32_MAX, false}, {1000000000, false}, {100000000, true},
               {-100000000, true}};
  HDC memory = CreateCompatibleDC(dc_);
  ASSERT_NE(memory, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    Select(u"DejaVu Sans", c.height);
    HGDIOBJ previous = SelectObject(memory, fonts_.back());
    TEXTMETRICW tm{};
    SIZE extent{};
    EXPECT_EQ(GetTextMetricsW(memory, &tm) != FALSE, c.fits);
    EXPECT_EQ(GetTextExtentPoint32W(memory, u"Hg", 2, &extent) != FALSE, c.fits);
    EXPECT_EQ(TextOutW(memory, 0, 0, u"Hg", 2) != FALSE, c.fits);
    if (c.fits) {
      EXPECT_GT(tm.tmHeight, 0);
      EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
      EXPECT_EQ(extent.cy, tm.tmHeight);
    }
    SelectObject(memory, previous);
  }
  DeleteDC(memory);
}

// Programs that draw with ETO_GLYPH_INDEX ask the font's glyph indices of their characters first.
TEST_F(FontTest, GlyphIndicesAreTheFacesCmapAndMarkWhatItLacks) {
  const Sfnt t(ReadAllFont(kLiberationMono));
  Select(u"Liberation Mono", -100);
  const std::u16string text = u"Ab\uE123";  // the last a private-use character the face lacks
  WORD indices[3] = {};
  ASSERT_EQ(GetGlyphIndicesW(dc_, text.data(), 3, indices, 0), 3u);
  EXPECT_EQ(indices[0], t.Glyph(u'A'));
  EXPECT_EQ(indices[1], t.Glyph(u'b'));
  EXPECT_EQ(indices[2], 0);
  ASSERT_EQ(GetGlyphIndicesW(dc_, text.data(), 3, indices, GGI_MARK_NONEXISTING_GLYPHS), 3u);
  EXPECT_EQ(indices[0], t.Glyph(u'A'));
  EXPECT_EQ(indices[2], 0xFFFF);
  EXPECT_EQ(GetGlyphIndicesW(dc_, text.data(), -1, indices, 0), GDI_ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetGlyphIndicesW(dc_, text.data(), 3, nullptr, 0), GDI_ERROR);
  EXPECT_EQ(GetGlyphIndicesW(reinterpret_cast<HDC>(0x1234), text.data(), 3, indices, 0), GDI_ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FontTest, TheDefaultFontHasAHandleToSelectBack) {
  HFONT font = CreateFontW(-50, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Liberation Serif");
  HGDIOBJ previous = SelectObject(dc_, font);
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(SelectObject(dc_, previous), font);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_TRUE(DeleteObject(previous));  // stays
  EXPECT_EQ(SelectObject(dc_, previous), previous);
  EXPECT_NE(winplat::gdi::control::RealizeFont(dc_), nullptr);
  EXPECT_EQ(SelectObject(dc_, font), nullptr);  // deleted
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FontTest, AnAdvancedWorldTransformTurnsTheFontWithIt) {
  SetGraphicsMode(dc_, GM_ADVANCED);
  const XFORM quarter{0, -1, 1, 0, 0, 0};  // a quarter turn: x' = y, y' = -x
  ASSERT_TRUE(SetWorldTransform(dc_, &quarter));
  FONTOBJ* fo = Select(u"DejaVu Sans", -100);
  XFORML m{};
  EXPECT_EQ(XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(fo), &m), GX_GENERAL);
  const float s = 100.0f / 2048;
  EXPECT_NEAR(m.eM11, 0, 1e-6);
  EXPECT_NEAR(m.eM12, -s, 1e-6);
  EXPECT_NEAR(m.eM21, s, 1e-6);
  EXPECT_NEAR(m.eM22, 0, 1e-6);
  // Without GM_ADVANCED only the scales of the axes count: with the y axis up the text stays upright.
  ASSERT_TRUE(ModifyWorldTransform(dc_, nullptr, MWT_IDENTITY));
  ASSERT_EQ(SetGraphicsMode(dc_, GM_COMPATIBLE), GM_ADVANCED);
  SetMapMode(dc_, MM_LOENGLISH);
  EXPECT_EQ(XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(winplat::gdi::control::RealizeFont(dc_)), &m), GX_SCALE);
  EXPECT_NEAR(m.eM11, 6 * s, 1e-6);
  EXPECT_NEAR(m.eM22, 6 * s, 1e-6);
}

}  // namespace
}  // namespace gditest
