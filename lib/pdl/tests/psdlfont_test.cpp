// Fonts the PostScript back-end downloads: the code remapper, the release of downloaded fonts with the
// removal of their blocks, the kind chosen for a new font and outline fonts sent with their TrueType
// tables, read back and run in the renderer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/attrids.h"
#include "core/unicode.h"
#include "fonts/dlface.h"
#include "fonts/bigend.h"
#include "fonts/textgfx.h"
#include "graphics/passthru.h"
#include "pdl/psfont.h"
#include "printer/devfont.h"
#include "printer/fontlist.h"
#include "pstest.h"
#include "runtime/osfactnt.h"
#include "support/fontsupport.h"
#include "support/platform_fixture.h"
#include "support/type1_reader.h"

namespace {

using pstest::ValueState;
using drvtest::GFontImage;

// Codes below 256 pass through unchanged. A higher code takes the next free number on first sight
// and keeps it, which is why the second 300 gives 289 again. Numbering starts at 289, which is 256
// + 33, so block 1 runs from 289 to 511 and holds 223 codes.
TEST(PSFontCodeRemapper, GivesCodesInBlocksOf223FromLowByte33) {
  GPSFontCodeRemapper remapper;
  const struct {
    uint16_t code;
    uint16_t mapped;
  } cases[] = {{65, 65}, {300, 289}, {301, 290}, {300, 289}, {255, 255}, {8200, 291}, {40000, 292}};
  for (const auto& c : cases) EXPECT_EQ(remapper.Map(c.code), c.mapped) << c.code;
  // Up to 511 in block 1, then on from 545.
  uint16_t last = 0;
  // Four numbers of block 1 (289 to 292) are gone by now, so the loop spends the remaining 219 on
  // codes 1000 to 1218. None of these was mapped above, so each step uses up a number. The next
  // new code must then skip 512 to 544 and land on 512 + 33 = 545.
  for (uint16_t code = 1000; last != 511; ++code) last = remapper.Map(code);
  EXPECT_EQ(remapper.Map(0xFFFE), 545);
}

// Fills the remapper with distinct codes from 256 upwards until its capacity is reached. The set
// catches a number given to two codes, and the mask checks that a low byte of 0 to 32 does not
// come out.
TEST(PSFontCodeRemapper, RefusesANewCodeOnceEveryCodeIsGiven) {
  GPSFontCodeRemapper remapper;
  std::set<uint16_t> given;
  // Wider than the 16-bit codes, so the counter itself does not wrap. When the loop ends it stands
  // on a code that has not been mapped yet, which the check for a full remapper needs.
  uint32_t code = 256;
  for (; given.size() < GPSFontCodeRemapper::kCapacity; ++code) {
    const uint16_t mapped = remapper.Map(static_cast<uint16_t>(code));
    ASSERT_GE(mapped & 0xFF, 33);
    ASSERT_TRUE(given.insert(mapped).second) << "handed out twice: " << mapped;
  }
  // 0 is the answer for a new code when no number is left. A code mapped earlier is still
  // answered, so being full does not disturb text that uses known codes.
  EXPECT_EQ(remapper.Map(static_cast<uint16_t>(code)), 0) << "full";
  EXPECT_EQ(remapper.Map(256), 289) << "a code given keeps its number";
  remapper.Reset();
  EXPECT_EQ(remapper.Map(0x1234), 289);
}

// A file that can't be opened gives an empty vector rather than an error, so tests that need the
// font check that the bytes are not empty.
std::vector<uint8_t> ReadFilePsdlfont(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Read once and kept for the whole run. The fonts and the font pool are handed the address of this
// image, so it has to stay the same object across tests.
const GFontImage& DejaVuPsdlfont() {
  static const GFontImage image{ReadFilePsdlfont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")};
  return image;
}

// Metrics at 600 dots per inch with no scaling. Two calls with the same face and symbol set give
// equal metrics, which the test of a font coming again depends on; it then changes one field to
// get a different font.
GFontMetrics MetricsPsdlfont(const std::string& face, int32_t symbol_set) {
  GFontMetrics m;
  m.verticalResolution = 600;
  m.horizontalResolution = 600;
  m.emHeight = 100;
  m.weight = 400;
  m.symbolSet = symbol_set;
  m.xScale = 1.0f;
  m.yScale = 1.0f;
  m.firstChar = 0x20;
  m.lastChar = 0xFF;
  m.typefaceName = face;
  return m;
}

// Latin-1 as the Western code page.
class GLatinCodePage final : public GCodePageService {
 public:
  char16_t CharToWide(uint8_t c, int) override { return c; }
  int AnsiToWide(const char*, char16_t*, int) override { return 0; }
  int MultiByteToWide(const char* source, char16_t* destination, int, int count) override {
    // The cast to an unsigned byte stops sign extension where char is signed: byte 0xE9 becomes
    // U+00E9, while a plain conversion would give 0xFFE9.
    for (int i = 0; i < count; ++i) destination[i] = static_cast<uint8_t>(source[i]);
    return count;
  }
  // A character above 0xFF has no Latin-1 code and gives 0, so such characters reach the fonts in
  // the tests through wide runs, drawn with symbol set 16.
  uint16_t WideToChar(char16_t c, int) override { return c <= 0xFF ? c : 0; }
  int WideToMultiByte(const char16_t*, char*, int, int) override { return 0; }
};

class GLatinOS final : public GOSFactoryNT {
 public:
  std::unique_ptr<GCodePageService> CreateCodePageService() override { return std::make_unique<GLatinCodePage>(); }
};

// Holds the job, the fonts and the platform objects a download needs. A test calls Start, makes
// fonts with TrueType or Bitmap, draws with Draw and reads the PostScript with Take. Start has
// already taken the prolog into header_, so a job to be rendered has to be put together as header_
// followed by the later output.
class PSDownloadTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    drvtest::RegisterFontTestClasses();
    // Drops a code page service left from before, so that the one the test uses can come from the
    // Latin-1 factory made on the next line.
    ReleaseCodePageService();
    os_ = new GLatinOS();
    pool_ = new drvtest::GImageFontPool();
  }
  void TearDown() override {
    // The fonts go before the job because the handles they carry as device data are built on a
    // pointer to the back-end, which the job owns. The code page service is likewise released
    // before the factory that created it is deleted.
    fonts_.clear();
    job_.reset();
    DeleteTTFontPool();
    ReleaseCodePageService();
    delete os_;
    drvtest::UnregisterFontTestClasses();
    drvtest::PlatformFixture::TearDown();
  }

  // A job with its first page begun; `font_mode` is the device-font mode of the document.
  void Start(int32_t font_mode = 0) {
    auto* config = new GConfiguration(198);
    auto* lists = new GDeviceFontListComposite();
    lists->AddFontList(new GDeviceFontList(attrid::kPostScriptFonts));
    config->AddChild(lists);
    job_ = std::make_unique<pstest::Job>(config);
    ASSERT_EQ(job_->Start(ValueState(246, {{attrid::kPostScriptFontMode, font_mode}})), 0);
    // Sets the font memory budget to 64 * 1,048,576 = 67,108,864 before the page begins, so that
    // the downloads of a test fit and memory does not decide what is sent.
    job_->device->GetMemoryBudget().Reset(64u << 20);
    ASSERT_EQ(job_->Page(), 0);
    // Takes the document start and the page start out of the log. Later calls of Take then show
    // just what the drawing sent, and counts of a prolog procedure can be made separately on each
    // part.
    header_ = job_->Take();
  }

  // fonts_ owns the font; the pointer returned is a loan that ends when fonts_ is cleared. The
  // const_cast is there because the font implementation and the pool take a non-const image.
  drvtest::GTestTTFont* TrueType(const GFontMetrics& metrics) {
    auto* image = const_cast<GFontImage*>(&DejaVuPsdlfont());
    auto* imp = new drvtest::GTestFontImp(GFontImp::kTrueTypeKind, image, metrics, {}, pool_->GetFontFile(image));
    fonts_.push_back(std::make_unique<drvtest::GTestTTFont>(imp, nullptr));
    return static_cast<drvtest::GTestTTFont*>(fonts_.back().get());
  }

  // A bitmap font whose glyphs are filled boxes 16 dots wide and 20 high above the baseline.
  drvtest::GTestBitmapFont* Bitmap(const GFontMetrics& metrics, const std::u16string& codes) {
    auto* imp = new drvtest::GTestFontImp(GFontImp::kBitmapKind, &bitmap_native_, metrics, {});
    fonts_.push_back(std::make_unique<drvtest::GTestBitmapFont>(imp, nullptr));
    auto* font = static_cast<drvtest::GTestBitmapFont*>(fonts_.back().get());
    for (char16_t c : codes) {
      drvtest::GTestBitmapFont::Glyph g;
      g.metrics = {1, 20, 32, 20, 16};
      // Each of the 20 rows takes 4 bytes, 80 in all. The first two bytes are set, giving 16 black
      // dots, and the other two are padding, which the expected Type 3 data leaves out: a row is
      // sent as FFFF.
      g.bytes.assign(20 * 4, 0);
      for (int r = 0; r < 20; ++r) g.bytes[r * 4] = g.bytes[r * 4 + 1] = 0xFF;
      font->bitmaps[static_cast<uint16_t>(c)] = g;
    }
    return font;
  }

  // Draws one run at x 600 and returns the back-end's result, 0 for success. The graphic gets its
  // own copy of the font and of the codes, yet the tests read the download handle from the font
  // they passed in, so a handle attached through the copy has to show on the original as well.
  int16_t Draw(GFont* font, const std::u16string& text, int32_t symbol_set, int16_t y = 600) {
    auto* copy = static_cast<GFont*>(font->Copy());
    auto* owned = new uint16_t[text.size()];
    std::copy(text.begin(), text.end(), owned);
    std::vector<GShortPoint> points{{600, y}};
    // The list points into the local vector, so the position is valid just while this function
    // runs.
    GPointList list{0, points.data(), points.data(), 1};
    GCountedPtr graphic(new GTextStringGraphic(copy, owned, 1, symbol_set, list, 0,
                                               static_cast<uint16_t>(text.size()), nullptr));
    return job_->device->DrawTextString(graphic.As<GTextStringGraphic>());
  }

  std::unique_ptr<pstest::Job> job_;
  std::string header_;
  GLatinOS* os_ = nullptr;
  drvtest::GImageFontPool* pool_ = nullptr;
  GFontImage bitmap_native_;
  std::vector<std::unique_ptr<GFont>> fonts_;
};

// Three handles cover the cases of a release: a resident font with memory, a downloaded font with
// memory and blocks, and a downloaded font with a block but no memory. Only the second may produce
// removal code, while the memory of both the first and the second must go back to the budget.
TEST_F(PSDownloadTest, ReleaseAllRemovesTheDownloadedFontsBlocksOnlyAndGivesTheMemoryBack) {
  Start();
  GPostScript& ps = *job_->device;
  auto* list = ps.GetDownloadedFonts();
  // The comparison is made against this reading, not against zero, so the test does not depend on
  // what starting the job has already used. The three fonts then add 2048 + 4096 + 0 = 6144.
  const uint32_t before = ps.GetMemoryBudget().GetUsed();
  auto resident = std::make_unique<GPSFontHandle>(&ps);
  resident->SetKind(psfontkind::kResident);
  resident->AddBytesUsed(2048);
  auto bitmap = std::make_unique<GPSFontHandle>(&ps);
  bitmap->SetKind(psfontkind::kType3);
  bitmap->SetFontNumber(7);
  bitmap->AddBytesUsed(4096);
  auto empty = std::make_unique<GPSFontHandle>(&ps);
  empty->SetKind(psfontkind::kType3);
  empty->SetFontNumber(8);
  // The table must exist before blocks are marked, because a mark made without one is dropped.
  ASSERT_TRUE(ps.CreateDefinedFontTable());
  ps.MarkBlockDefined(7, 0);
  ps.MarkBlockDefined(7, 3);
  ps.MarkBlockDefined(8, 0);
  list->Add(MetricsPsdlfont("A", 4), {}, std::move(resident));
  list->Add(MetricsPsdlfont("B", 4), {}, std::move(bitmap));
  list->Add(MetricsPsdlfont("C", 4), {}, std::move(empty));
  EXPECT_EQ(ps.GetMemoryBudget().GetUsed(), before + 6144);
  list->ReleaseAll();
  // One removal for each block marked for font 7. The names join the font number and the block
  // number as three digits each, so font 7 with block 3 is F007003. The unmarked blocks 1 and 2
  // between them give no output.
  EXPECT_EQ(job_->Take(),
            "7 0 100 100 DefineNewFont /F007000 /DDL007000 t3mF %Font Delete \r\n\r\n"
            "7 3 100 100 DefineNewFont /F007003 /DDL007003 t3mF %Font Delete \r\n\r\n");
  EXPECT_EQ(ps.GetMemoryBudget().GetUsed(), before);
  EXPECT_FALSE(ps.IsBlockDefined(7, 3));
  EXPECT_TRUE(ps.IsBlockDefined(8, 0)) << "a font holding no memory is left alone";
}

// Valid font numbers are 0 to 511 and valid blocks 0 to 255. The pairs take both corners of that
// range and one entry inside it.
TEST_F(PSDownloadTest, TheDefinedFontTableKeeps512FontsOf256Blocks) {
  Start();
  GPostScript& ps = *job_->device;
  // Start may have left a table behind, and the first check needs there to be none.
  ps.FreeDefinedFontTable();
  ps.MarkBlockDefined(1, 1);
  EXPECT_FALSE(ps.IsBlockDefined(1, 1)) << "no table, nothing recorded";
  ASSERT_TRUE(ps.CreateDefinedFontTable());
  for (const auto& [font, block] : std::vector<std::pair<int, int>>{{0, 0}, {511, 255}, {3, 9}}) {
    ps.MarkBlockDefined(font, block);
    EXPECT_TRUE(ps.IsBlockDefined(font, block));
  }
  // One past the last font: the mark is ignored and the query answers false, so callers get no
  // error for a number out of range.
  ps.MarkBlockDefined(512, 0);
  EXPECT_FALSE(ps.IsBlockDefined(512, 0));
  // A neighbour of the marked block 9 reads as undefined, which shows that blocks are recorded
  // separately. Clearing font 3 then leaves the mark of font 511 in place.
  EXPECT_FALSE(ps.IsBlockDefined(3, 8));
  ps.ClearDefinedBlocks(3);
  EXPECT_FALSE(ps.IsBlockDefined(3, 9));
  EXPECT_TRUE(ps.IsBlockDefined(511, 255));
}

// The font program is set up on first use and later runs send just the glyphs still lacking.
// "Hello" has five letters but four different glyphs, so four pieces of glyph data go out.
TEST_F(PSDownloadTest, AnOutlineFontGoesAsType42AndItsBlockIsDefinedOnce) {
  ASSERT_FALSE(DejaVuPsdlfont().bytes.empty()) << "DejaVu Sans (installed by scripts/setup.sh)";
  Start(0);
  drvtest::GTestTTFont* font = TrueType(MetricsPsdlfont("DejaVu Sans", 4));
  ASSERT_EQ(Draw(font, u"Hello", 4), 0);
  const std::string first = job_->Take();
  EXPECT_EQ(drvtest::CountOf(header_, "/t42CSB"), 1u) << "the prolog is the document's";
  EXPECT_EQ(drvtest::CountOf(first, "/t42CSB {"), 0u);
  EXPECT_EQ(drvtest::CountOf(first, "0 0 initFont\r\n"), 1u) << first.substr(0, 400);
  EXPECT_EQ(drvtest::CountOf(first, "/F000000 t42newfontname t42mF"), 1u);
  EXPECT_EQ(drvtest::CountOf(first, "exch putinterval \r\n"), 4u) << "H, e, l, o";
  // The device data is held through a more general type. The cast gives null when nothing was
  // attached or when the handle is not one of the PostScript back-end, and the assertion covers
  // both.
  auto* handle = dynamic_cast<GPSFontHandle*>(font->GetDeviceData());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetKind(), psfontkind::kType42);
  // The name puts a mark for the kind of download before the face: TT here, BM for the Type 3
  // fonts in the tests below.
  EXPECT_EQ(handle->GetName(), "0TTDejaVu Sans");

  ASSERT_EQ(Draw(font, u"Hello, world", 4, 900), 0);
  const std::string second = job_->Take();
  EXPECT_EQ(drvtest::CountOf(second, "initFont"), 0u);
  EXPECT_EQ(drvtest::CountOf(second, "exch putinterval \r\n"), 4u) << "',', 'w', 'r', 'd' (a space has no data)";
}

// A font of the document covers one block of 256 codes, so a wide run may need several. Here A
// keeps code 65 in block 0, while U+0416 and U+0436 are remapped to 289 and 290, both in block 1.
TEST_F(PSDownloadTest, AWideRunDefinesABlockFontPerBlock) {
  Start(0);
  drvtest::GTestTTFont* font = TrueType(MetricsPsdlfont("DejaVu Sans", 16));
  ASSERT_EQ(Draw(font, u"A\u0416\u0436", 16), 0);
  const std::string text = job_->Take();
  // A code below 256 stays in block 0; the others get codes of block 1.
  EXPECT_EQ(drvtest::CountOf(text, "0 0 initFont"), 1u);
  EXPECT_EQ(drvtest::CountOf(text, "0 1 initFont"), 1u);
  // Glyph names in a Type 42 font carry the low byte in decimal, so 289 - 256 = 33 gives G33. The
  // Type 1 tests further down look for hexadecimal names instead, such as G41 for code 65.
  EXPECT_NE(text.find("/G33 "), std::string::npos) << "the first code given, 289, is low byte 33 of block 1";
  EXPECT_NE(text.find("/F000001"), std::string::npos);
}

// The back-end of a job whose application asked for bitmap fonts only.
class GBitmapFontsOnly final : public GPostScript {
 public:
  using GPostScript::GPostScript;
  int16_t OnDocumentStart(GDocumentStart* command) override {
    const int16_t result = GPostScript::OnDocumentStart(command);
    // Set after the base call, so that the value stands whatever the base does at document start.
    // The result of the base is passed on unchanged.
    bitmap_fonts_only_ = 1;
    return result;
  }
};

// The job is built by hand because Start would make the ordinary back-end. Nothing is taken after
// the page start either, so the output read at the end holds the prolog too, and the check looks
// for a glyph rather than counting.
TEST_F(PSDownloadTest, BitmapFontsOnlyMakesAnOutlineFontAType3Font) {
  auto* config = new GConfiguration(198);
  job_ = std::make_unique<pstest::Job>(new GBitmapFontsOnly("POSTSCRIPT", nullptr, config, 0));
  ASSERT_EQ(job_->Start(ValueState(246, {{attrid::kPostScriptFontMode, 0}})), 0);
  ASSERT_EQ(job_->Page(), 0);
  drvtest::GTestTTFont* font = TrueType(MetricsPsdlfont("DejaVu Sans", 4));
  // Eight rows of 4 bytes make the 32 bytes. With a width of 8 dots one byte of each row is sent,
  // hence the rows of FF expected below.
  font->bitmaps['A'] = {{0, 8, 32, 8, 8}, std::vector<uint8_t>(32, 0xFF)};
  ASSERT_EQ(Draw(font, u"A", 4), 0);
  auto* handle = dynamic_cast<GPSFontHandle*>(font->GetDeviceData());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetKind(), psfontkind::kType3);
  EXPECT_EQ(handle->GetName(), "0BMDejaVu Sans");
  EXPECT_NE(job_->Take().find("] AddImg\r\nFF\r\n"), std::string::npos);
}

// The same outline font is downloaded under three modes: 0 gives Type 42, 1 and 2 both give Type
// 1. Each mode gets a new job because Start passes the mode in the document state.
TEST_F(PSDownloadTest, TheKindFollowsTheDeviceFontMode) {
  const struct {
    int32_t mode;
    GDownloadKind kind;
  } cases[] = {{0, psfontkind::kType42}, {1, psfontkind::kType1}, {2, psfontkind::kType1}};
  for (const auto& c : cases) {
    Start(c.mode);
    drvtest::GTestTTFont* font = TrueType(MetricsPsdlfont("DejaVu Sans", 4));
    Draw(font, u"A", 4);
    auto* handle = dynamic_cast<GPSFontHandle*>(font->GetDeviceData());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->GetKind(), c.kind) << c.mode;
    // Same order as in TearDown: the font lets go of its handle while the back-end is still there.
    // The next Start would otherwise replace the job under a live handle.
    fonts_.clear();
    job_.reset();
  }
}

// Two fonts are used, one with 8-bit runs and one with wide runs, and the second page is left
// blank. Ink on page 1 shows that the glyphs are found by name; no ink on page 2 shows that ending
// the job leaves no marks.
TEST_F(PSDownloadTest, Type42TextRendersWithInk) {
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  Start(0);
  drvtest::GTestTTFont* font = TrueType(MetricsPsdlfont("DejaVu Sans", 4));
  ASSERT_EQ(Draw(font, u"Hello", 4), 0);
  ASSERT_EQ(Draw(font, u"world", 4, 900), 0);
  drvtest::GTestTTFont* wide = TrueType(MetricsPsdlfont("DejaVu Sans", 16));
  ASSERT_EQ(Draw(wide, u"\u0416\u0436A", 16, 1200), 0);
  // New codes in the blocks already defined get their names.
  ASSERT_EQ(Draw(wide, u"\u0414\u0434B", 16, 1500), 0);
  ASSERT_EQ(Draw(wide, u"CD", 16, 1800), 0);
  // The five names come from the wide font's later runs: U+0414, U+0434 and B in the first, C and
  // D in the second. Text is used instead of Take because the same output is rendered afterwards
  // and must stay in the log.
  EXPECT_EQ(drvtest::CountOf(job_->Text(), "/CharStrings get /G"), 5u);
  ASSERT_EQ(job_->EndPage(), 0);
  ASSERT_EQ(job_->Page(), 0);
  ASSERT_EQ(job_->EndPage(), 0);
  ASSERT_EQ(job_->End(), 0);
  const drvtest::GhostscriptRun run = drvtest::RunGhostscript(header_ + job_->Text());
  EXPECT_TRUE(run.Clean()) << run.output;
  ASSERT_EQ(run.ink.size(), 2u) << run.output;
  EXPECT_GT(run.ink[0], 0.0);
  EXPECT_EQ(run.ink[1], 0.0);
}

// Follows one bitmap font through three runs: the first defines block 0 and sends A and B, the
// second adds just C, and the third is wide and opens block 1.
TEST_F(PSDownloadTest, ABitmapFontGoesAsType3AndEachGlyphOnce) {
  Start();
  drvtest::GTestBitmapFont* font = Bitmap(MetricsPsdlfont("Pixels", 4), u"ABC");
  ASSERT_EQ(Draw(font, u"ABA", 4), 0);
  const std::string first = job_->Take();
  EXPECT_EQ(drvtest::CountOf(header_, "/DefineNewFont"), 1u) << "the prolog is the document's";
  EXPECT_EQ(drvtest::CountOf(first, "/DefineNewFont"), 0u);
  EXPECT_NE(first.find("0 0 100 100 DefineNewFont /F000000 /DDL000000 t3mF \r\n\r\n"), std::string::npos) << first;
  // The second number is the character code, 65 for A. The box of 16 by 20 dots appears with its
  // top 20 dots above the baseline as -20, and the rows follow with their padding removed.
  EXPECT_NE(first.find("[0 65 16 0 1 -20 16 20 0] AddImg\r\nFFFF\r\nFFFF\r\n"), std::string::npos);
  EXPECT_EQ(drvtest::CountOf(first, "] AddImg\r\n"), 2u);
  auto* handle = dynamic_cast<GPSFontHandle*>(font->GetDeviceData());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetKind(), psfontkind::kType3);
  EXPECT_EQ(handle->GetName(), "0BMPixels");
  EXPECT_GT(handle->GetBytesUsed(), 0u);

  ASSERT_EQ(Draw(font, u"CAB", 4, 900), 0);
  const std::string second = job_->Take();
  EXPECT_EQ(drvtest::CountOf(second, "DefineNewFont"), 0u);
  EXPECT_EQ(drvtest::CountOf(second, "] AddImg\r\n"), 1u) << "only C";

  // A wide run: its codes go in block 1, a font of their own.
  ASSERT_EQ(Draw(font, u"\u0410B", 16, 1200), 0);
  EXPECT_NE(job_->Take().find("0 1 100 100 DefineNewFont /F000001 /DDL000001 t3mF"), std::string::npos);
}

// The letter A stays in block 0 and the 700 other codes are numbered from 289. Blocks 1 to 3 take
// 3 * 223 = 669 of them and the last 31 go into block 4, as 1057 to 1087, so a sixth font must not
// appear. The font has a bitmap for A alone, so the blocks follow from the codes and not from the
// glyphs.
TEST_F(PSDownloadTest, A16BitRunDefinesTheBlocksItsCodesFallIn) {
  Start();
  drvtest::GTestBitmapFont* font = Bitmap(MetricsPsdlfont("Pixels", 16), u"A");
  std::u16string text = u"A";
  for (char16_t c = 0x4E00; c < 0x4E00 + 700; ++c) text += c;  // remapped into blocks 1 to 4
  ASSERT_EQ(Draw(font, text, 16), 0);
  const std::string out = job_->Take();
  for (const char* block : {"000", "001", "002", "003", "004"}) {
    EXPECT_NE(out.find(std::string("DefineNewFont /F000") + block + " /DDL000" + block + " t3mF"), std::string::npos)
        << block;
  }
  EXPECT_EQ(out.find("/F000005"), std::string::npos);
}

TEST_F(PSDownloadTest, AFontAfterPassThroughDataStillGetsItsProlog) {
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  Start();
  // Kept in a named string because the command is given a bare pointer to the bytes, which must
  // stay valid while it is played.
  const std::string data = "/passedthrough 1 def\r\n";
  ASSERT_EQ(job_->Play(GCountedPtr(new GPassThroughCommand(reinterpret_cast<const uint8_t*>(data.data()),
                                                           static_cast<uint16_t>(data.size()), classid::kPostScript,
                                                           0))),
            0);
  drvtest::GTestBitmapFont* font = Bitmap(MetricsPsdlfont("Pixels", 4), u"A");
  ASSERT_EQ(Draw(font, u"A", 4), 0);
  ASSERT_EQ(job_->EndPage(), 0);
  ASSERT_EQ(job_->End(), 0);
  const std::string job = header_ + job_->Text();
  // Counted over the entire job, this shows that the pass-through data neither loses the procedure
  // nor makes the back-end send it a second time.
  EXPECT_EQ(drvtest::CountOf(job, "/DefineNewFont {"), 1u);
  const drvtest::GhostscriptRun run = drvtest::RunGhostscript(job);
  EXPECT_TRUE(run.Clean()) << run.output;
  ASSERT_EQ(run.ink.size(), 1u) << run.output;
  EXPECT_GT(run.ink[0], 0.0);
}

// A second font object with equal metrics stands for the same font selected again. Find matches it
// to the earlier download and attaches a handle to it as a side effect, without anything being
// drawn.
TEST_F(PSDownloadTest, ABitmapFontComingAgainSharesTheHandleUnlessItsScaleDiffers) {
  Start();
  drvtest::GTestBitmapFont* font = Bitmap(MetricsPsdlfont("Pixels", 4), u"A");
  ASSERT_EQ(Draw(font, u"A", 4), 0);
  auto* first = dynamic_cast<GPSFontHandle*>(font->GetDeviceData());
  ASSERT_NE(first, nullptr);
  drvtest::GTestBitmapFont* again = Bitmap(MetricsPsdlfont("Pixels", 4), u"A");
  ASSERT_NE(job_->device->GetDownloadedFonts()->Find(again), nullptr);
  auto* second = dynamic_cast<GPSFontHandle*>(again->GetDeviceData());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetName(), first->GetName());
  // Both handles are asked at the same moment and report one count, which is what sharing a single
  // download means here.
  EXPECT_EQ(second->GetUseCount(), first->GetUseCount());
  GFontMetrics taller = MetricsPsdlfont("Pixels", 4);
  // A different vertical scale makes another font of the same face, so its glyph bitmaps can't be
  // reused and Find gives null.
  taller.yScale = 2.0f;
  EXPECT_EQ(job_->device->GetDownloadedFonts()->Find(Bitmap(taller, u"A")), nullptr);
}

TEST_F(PSDownloadTest, Type3TextRendersWithInkAndItsRemovalRunsToo) {
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  Start();
  drvtest::GTestBitmapFont* font = Bitmap(MetricsPsdlfont("Pixels", 4), u"AB\u0410");
  ASSERT_EQ(Draw(font, u"ABA", 4), 0);
  ASSERT_EQ(Draw(font, u"B\u0410", 16, 900), 0);
  ASSERT_EQ(job_->EndPage(), 0);
  ASSERT_EQ(job_->Page(), 0);
  // Called with page 2 open, so the removal code lands on a page that draws nothing. Codes A and B
  // are in block 0 and U+0410 is in block 1, which makes two removals, and page 2 must still come
  // out without ink.
  job_->device->GetDownloadedFonts()->ReleaseAll();
  ASSERT_EQ(job_->EndPage(), 0);
  ASSERT_EQ(job_->End(), 0);
  const std::string job = header_ + job_->Text();
  EXPECT_EQ(drvtest::CountOf(job, "%Font Delete"), 2u);
  const drvtest::GhostscriptRun run = drvtest::RunGhostscript(job);
  EXPECT_TRUE(run.Clean()) << run.output;
  ASSERT_EQ(run.ink.size(), 2u) << run.output;
  EXPECT_GT(run.ink[0], 0.0);
  EXPECT_EQ(run.ink[1], 0.0);
}

// An outline font of one glyph (code and glyph 65): a zigzag of `points` points whose charstring is
// about four bytes per point.
class GZigzagFont final : public drvtest::GTestBitmapFont, public MTrueTypeFileFont {
 public:
  // Builds a TrueType glyph record by hand: one contour, four zero words for the bounds, the index
  // of the last point, no instructions, then flags, x steps and y steps. For 9000 points that is
  // 14 + 9000 + 18000 + 18000 = 45014 bytes. The bounds are not the true ones, so the test
  // measures the outline it reads back.
  GZigzagFont(GFontImp* implementation, int points) : GTestBitmapFont(implementation, nullptr) {
    bigend::Writer g;
    g.U16(1);
    for (int i = 0; i < 4; ++i) g.U16(0);
    g.U16(static_cast<uint16_t>(points - 1));
    g.U16(0);
    // Flag value 1 marks a point on the curve whose x and y steps are both full 16-bit numbers, as
    // written by the next two loops.
    for (int i = 0; i < points; ++i) g.U8(1);
    // The steps are relative, so x swings between 500 and 0. With y rising by 1 at each point, no
    // two neighbouring segments are in line and none can be merged into one.
    for (int i = 0; i < points; ++i) g.U16(static_cast<uint16_t>(i % 2 == 0 ? 500 : -500));
    for (int i = 0; i < points; ++i) g.U16(1);
    glyph_ = g.Get();
  }
  // Draw works on a copy of the font. A copy made by the base class could not carry glyph_, and
  // the back-end would then find no outline.
  GObject* Copy() const override { return new GZigzagFont(*this); }
  uint32_t GetTableBuffer(int, bool, std::unique_ptr<GByteBlock>&) override { return 0; }
  uint32_t ReadTable(int, uint32_t, bool, uint8_t*, uint32_t) override { return 0; }
  // The block is set in either case: glyph 65 gets the record, another glyph gets an empty block
  // and the length 0.
  uint32_t GetGlyphData(bool, uint16_t glyph, std::unique_ptr<GByteBlock>& block) override {
    block = std::make_unique<GByteBlock>(glyph == 65 ? glyph_.data() : nullptr,
                                         glyph == 65 ? static_cast<uint32_t>(glyph_.size()) : 0, false);
    return glyph == 65 ? static_cast<uint32_t>(glyph_.size()) : 0;
  }
  uint32_t GetGlyph(bool, uint16_t, uint16_t, std::unique_ptr<GByteBlock>&, int32_t, int32_t) override { return 0; }
  uint32_t EstimateGlyphSize(uint16_t, uint16_t, int32_t) override { return 0; }
  uint32_t GetGlyphLocation(uint16_t) override { return 0; }
  uint32_t GetFontBBox(int16_t[4]) override { return 0; }
  // Code and glyph number are the same, so code 65 asks for glyph 65. The count of 66 given by the
  // next method is the smallest that makes 65 a valid glyph number.
  uint16_t MapCodeToGlyph(uint16_t code, int32_t) override { return code; }
  bool GetNumGlyphs(uint16_t& count) override {
    count = 66;
    return true;
  }
  bool GetOS2Field70(int16_t&) override { return false; }
  bool GetHMetrics(uint16_t, uint16_t& advance, int16_t& side) override {
    advance = 1000;
    side = 0;
    return true;
  }
  bool GetVMetrics(uint16_t, uint16_t&, int16_t&) override { return false; }
  // The font has no tables to offer, so it suits the Type 1 path, which needs just the outline and
  // the metrics; the test therefore starts in mode 1.
  uint32_t GetTableLength(int) override { return 0; }

 private:
  GZigzagFont(const GZigzagFont& other) : GTestBitmapFont(other), MTrueTypeFileFont(), glyph_(other.glyph_) {}
  std::vector<uint8_t> glyph_;
};

// At about four bytes a point, 9000 points need some 36,000 bytes, more than the 32,000 the
// section is measured against. The letter is drawn twice but there are still two sections: the
// font definition and one set of glyphs.
TEST_F(PSDownloadTest, AGlyphLargerThanTheCharstringBufferGoesWhole) {
  Start(1);
  auto* imp = new drvtest::GTestFontImp(GFontImp::kTrueTypeKind, &bitmap_native_, MetricsPsdlfont("Zigzag", 4), {});
  fonts_.push_back(std::make_unique<GZigzagFont>(imp, 9000));
  ASSERT_EQ(Draw(fonts_.back().get(), u"AA", 4), 0);
  const std::string text = job_->Take();
  const std::vector<std::string> sections = drvtest::Type1Sections(text);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_GT(sections[1].size(), 32000u);
  const std::map<std::string, drvtest::Type1Glyph> glyphs = drvtest::Type1Glyphs(text);
  ASSERT_TRUE(glyphs.contains("G41"));
  const drvtest::Type1Glyph& g = glyphs.at("G41");
  EXPECT_GT(g.commands.size(), 9000u);
  EXPECT_EQ(g.contours, 1);
  // The first point is at y = 1 and the last at y = 9000, so the full height is 8999. A charstring
  // cut short or with a part missing would give a smaller value.
  EXPECT_EQ(g.y_max - g.y_min, 8999);
}

// Downloads complete faces first and then draws with them. The outline face gets number 0 and the
// bitmap face number 1, and the text that follows must not send a single glyph.
TEST_F(PSDownloadTest, WholeFacesRenderWithTheirTextAndSendNoGlyphsAgain) {
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  Start(0);
  drvtest::GTestTTFont* outline = TrueType(MetricsPsdlfont("DejaVu Sans", 4));
  GDownloadFace outline_face(static_cast<GFont*>(outline->Copy()), 4);
  ASSERT_EQ(job_->device->DownloadFace(&outline_face), 0);
  drvtest::GTestBitmapFont* bitmap = Bitmap(MetricsPsdlfont("Pixels", 4), u"AB");
  GDownloadFace bitmap_face(static_cast<GFont*>(bitmap->Copy()), 4);
  ASSERT_EQ(job_->device->DownloadFace(&bitmap_face), 0);
  const std::string faces = job_->Take();
  EXPECT_NE(faces.find("/fontstring000000 [<\r\n"), std::string::npos);
  EXPECT_EQ(drvtest::CountOf(faces, "exch putinterval \r\n"), 0u) << "the glyph data went with the font";
  EXPECT_NE(faces.find("1 0 100 100 DefineNewFont /F001000 /DDL001000 t3mF \r\n\r\n"), std::string::npos);
  // The two patterns differ by the blank after the procedure name, so they don't count each
  // other's lines. A and B have images and the other codes are sent empty: 2 + 254 = 256.
  EXPECT_EQ(drvtest::CountOf(faces, "] AddImgStd\r\n"), 2u);
  EXPECT_EQ(drvtest::CountOf(faces, "] AddImgStd \r\n\r\n"), 254u) << "codes without a glyph";

  // The faces' handles carry over to the fonts' text.
  outline->SetDeviceData(outline_face.GetFont()->DetachDeviceData().release());
  bitmap->SetDeviceData(bitmap_face.GetFont()->DetachDeviceData().release());
  ASSERT_EQ(Draw(outline, u"Hello", 4), 0);
  ASSERT_EQ(Draw(bitmap, u"ABBA", 4, 900), 0);
  const std::string text = job_->Take();
  EXPECT_EQ(drvtest::CountOf(text, "exch putinterval \r\n"), 0u);
  // The short pattern also matches AddImgStd, so both ways of sending a bitmap glyph are ruled
  // out.
  EXPECT_EQ(drvtest::CountOf(text, "AddImg"), 0u);
  ASSERT_EQ(job_->EndPage(), 0);
  ASSERT_EQ(job_->End(), 0);
  // Faces and text were taken out of the log separately, so they are joined again in the order
  // they were sent; the fonts must come before the text that uses them.
  const drvtest::GhostscriptRun run = drvtest::RunGhostscript(header_ + faces + text + job_->Text());
  EXPECT_TRUE(run.Clean()) << run.output;
  ASSERT_EQ(run.ink.size(), 1u) << run.output;
  EXPECT_GT(run.ink[0], 0.0);
}

// A face an application was told by name ("F%03d000" of its download number) is defined under that name;
// a font without a download number takes the next number no font has, and a download number another font
// already has is not given twice (the later font takes a number of its own).
TEST_F(PSDownloadTest, AFaceNamedForTheApplicationIsDefinedUnderThatNameAndNoNumberTwice) {
  Start(0);
  const auto defined = [](const std::string& text) {
    std::vector<std::string> names;
    // The search text is 16 characters long and its last one is the F, at offset 15. Seven
    // characters from there give the full name, such as F003000.
    for (size_t at = text.find("DefineNewFont /F"); at != std::string::npos; at = text.find("DefineNewFont /F", at + 1))
      names.push_back(text.substr(at + 15, 7));
    return names;
  };
  const struct {
    uint16_t downloadNumber;
    const char* name;
  } cases[] = {{3, "F003000"}, {0, "F000000"}, {0, "F001000"}, {1, "F002000"}, {0, "F004000"}};
  // The steps depend on each other. Number 3 is taken by request, then 0 and 1 are given in turn.
  // The fourth font asks for 1, which is in use, and gets 2. For the fifth, 3 is already taken, so
  // it gets 4. A number stays in use although its face object is gone at the end of the step.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drvtest::GTestBitmapFont* bitmap = Bitmap(MetricsPsdlfont("Pixels", 4), u"AB");
    GDownloadFace face(static_cast<GFont*>(bitmap->Copy()), 4);
    face.GetFont()->SetDownloadNumber(c.downloadNumber);
    ASSERT_EQ(job_->device->DownloadFace(&face), 0);
    EXPECT_EQ(defined(job_->Take()), std::vector<std::string>{c.name});
  }
}

// Glyph header values of a glyph of the font: contours and bounds.
struct GlyfHeader {
  int16_t contours = 0, x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};
// Reads the first ten bytes of the glyph's TrueType data, five big-endian words. They are read
// unsigned and then cast, so 0xFFFF becomes -1. A glyph with fewer than ten bytes, as one without
// an outline, gives a header of zeros.
GlyfHeader HeaderOf(drvtest::GTestTTFont& font, uint16_t code) {
  std::unique_ptr<GByteBlock> block;
  const uint32_t n = font.GetGlyphData(true, font.MapCodeToGlyph(code, 4), block);
  GlyfHeader h;
  if (n < 10 || block == nullptr) return h;
  const std::span<const uint8_t> b(block->GetData(), n);
  uint16_t v[5] = {};
  for (int i = 0; i < 5; ++i) bigend::U16(b, static_cast<uint64_t>(i) * 2, v[i]);
  return {static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]),
          static_cast<int16_t>(v[3]), static_cast<int16_t>(v[4])};
}

// Decodes the Type 1 font that was sent and compares it with the TrueType source. Values are
// compared without scaling, so the Type 1 font has to keep the 2048 units per em of the face, the
// first number on its definition line.
TEST_F(PSDownloadTest, AType1FontReadsBackAsTheGlyphOutlines) {
  ASSERT_FALSE(DejaVuPsdlfont().bytes.empty());
  Start(1);
  drvtest::GTestTTFont* font = TrueType(MetricsPsdlfont("DejaVu Sans", 4));
  ASSERT_EQ(Draw(font, u"Hello", 4), 0);
  const std::string first = job_->Take();
  EXPECT_NE(first.find("2048 0 0 DefineNewType1Font\r\n"), std::string::npos);
  EXPECT_NE(first.find("cleartomark\r\n/F000000 /DDL000000 t1mF \r\n"), std::string::npos);
  const std::vector<std::string> sections = drvtest::Type1Sections(first);
  ASSERT_EQ(sections.size(), 2u);
  // Searching backwards from position 0 can match just at the start, so this tests how the section
  // begins. The first section holds the private data, the second opens the finished font again to
  // add glyphs.
  EXPECT_EQ(sections[0].rfind("dup/Private 8 dict dup begin", 0), 0u) << sections[0].substr(0, 40);
  EXPECT_EQ(sections[1].rfind("/DDL000000 findfont dup /Private get begin /CharStrings get begin", 0), 0u);

  const std::map<std::string, drvtest::Type1Glyph> glyphs = drvtest::Type1Glyphs(first);
  ASSERT_EQ(glyphs.size(), 4u) << "H, e, l, o";
  for (const char16_t code : std::u16string(u"Helo")) {
    char name[8];
    // The name is the code in two hexadecimal digits: H is 0x48 and is looked up as G48.
    std::snprintf(name, sizeof name, "G%02X", static_cast<unsigned>(code));
    ASSERT_TRUE(glyphs.contains(name)) << name;
    const drvtest::Type1Glyph& g = glyphs.at(name);
    const GlyfHeader h = HeaderOf(*font, code);
    uint16_t advance = 0;
    int16_t side_bearing = 0;
    ASSERT_TRUE(font->GetHMetrics(font->MapCodeToGlyph(code, 4), advance, side_bearing));
    EXPECT_EQ(g.advance, advance) << name;
    EXPECT_EQ(g.side_bearing, side_bearing) << name;
    // The header's contour count is a real count for simple glyphs; the TrueType format uses a
    // negative number for a composite one. A letter added to this list must therefore be a simple
    // glyph.
    EXPECT_EQ(g.contours, h.contours) << name;
    EXPECT_EQ(g.commands.back().name, "endchar");
    // Cubic control points stay inside the splines' hull; outlines of straight lines meet the bounds.
    EXPECT_GE(g.x_min, h.x_min) << name;
    EXPECT_LE(g.x_max, h.x_max) << name;
    EXPECT_GE(g.y_min, h.y_min) << name;
    EXPECT_LE(g.y_max, h.y_max) << name;
    if (code == u'H' || code == u'l') {
      EXPECT_EQ(std::vector<int32_t>({g.x_min, g.y_min, g.x_max, g.y_max}),
                std::vector<int32_t>({h.x_min, h.y_min, h.x_max, h.y_max})) << name;
    }
  }

  // The block is defined once; the second run sends only its new glyphs.
  ASSERT_EQ(Draw(font, u"Hollow", 4, 900), 0);
  const std::string second = job_->Take();
  EXPECT_EQ(drvtest::CountOf(second, "DefineNewType1Font"), 0u);
  const std::map<std::string, drvtest::Type1Glyph> more = drvtest::Type1Glyphs(second);
  // Of the letters in "Hollow", H, o and l went with the first run. That leaves w, code 0x77, as
  // G77.
  EXPECT_EQ(more.size(), 1u);
  EXPECT_TRUE(more.contains("G77"));
}

TEST_F(PSDownloadTest, Type1TextRendersWithInk) {
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  Start(1);
  drvtest::GTestTTFont* font = TrueType(MetricsPsdlfont("DejaVu Sans", 4));
  ASSERT_EQ(Draw(font, u"Hello", 4), 0);
  ASSERT_EQ(Draw(font, u"world", 4, 900), 0);
  drvtest::GTestTTFont* wide = TrueType(MetricsPsdlfont("DejaVu Sans", 16));
  // The run spans two blocks: U+0416 is remapped to 289 in block 1, while U+00C5 is below 256 and
  // keeps its code in block 0.
  ASSERT_EQ(Draw(wide, u"\u0416\u00C5", 16, 1200), 0);
  ASSERT_EQ(job_->EndPage(), 0);
  ASSERT_EQ(job_->Page(), 0);
  ASSERT_EQ(job_->EndPage(), 0);
  ASSERT_EQ(job_->End(), 0);
  const drvtest::GhostscriptRun run = drvtest::RunGhostscript(header_ + job_->Text());
  EXPECT_TRUE(run.Clean()) << run.output;
  ASSERT_EQ(run.ink.size(), 2u) << run.output;
  EXPECT_GT(run.ink[0], 0.0);
  EXPECT_EQ(run.ink[1], 0.0);
}

// A font downloaded on page 1 and used again on page 2: page 2 carries the font again, framed as its
// resource and skipped by a printer that holds it, so that page 2 cut out alone draws what it draws in
// the whole job, for each kind of download.
TEST_F(PSDownloadTest, APageCarriesTheFontsOfEarlierPagesItUses) {
  const struct {
    const char* kind;
    int32_t font_mode;
    bool bitmap;
  } cases[] = {{"Type 42", 0, false}, {"Type 1", 1, false}, {"Type 3", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Clears the fonts of the previous kind before Start replaces the job that their handles refer
    // to.
    fonts_.clear();
    Start(c.font_mode);
    // The bitmap case runs in mode 0 like the Type 42 case; it is the kind of font, not the mode,
    // that leads to Type 3.
    GFont* font = c.bitmap ? static_cast<GFont*>(Bitmap(MetricsPsdlfont("Pixels", 4), u"Helo"))
                           : static_cast<GFont*>(TrueType(MetricsPsdlfont("DejaVu Sans", 4)));
    ASSERT_EQ(Draw(font, u"Hello", 4), 0);
    ASSERT_EQ(job_->EndPage(), 0);
    ASSERT_EQ(job_->Page(), 0);
    ASSERT_EQ(Draw(font, u"Hello", 4), 0);
    ASSERT_EQ(Draw(font, u"Hello", 4, 900), 0);
    ASSERT_EQ(job_->EndPage(), 0);
    ASSERT_EQ(job_->End(), 0);
    const std::string text = header_ + job_->Text();
    const size_t second = text.find("%%Page: 2 2\r\n"), trailer = text.find("%%Trailer\r\n");
    ASSERT_LT(second, trailer);
    const std::string page = text.substr(second, trailer - second);
    EXPECT_EQ(drvtest::CountOf(page, "%%BeginResource: font F000000\r\n/F000000 FontDirectory exch known {"), 1u)
        << page.substr(0, 600);
    // Resource comments must come in pairs on the page, including those of resources other than
    // this font.
    EXPECT_EQ(drvtest::CountOf(page, "\r\n%%BeginResource:"), drvtest::CountOf(page, "\r\n%%EndResource\r\n"));
    // The checks on the text above run without the renderer too; what needs rendering is passed
    // over for each kind.
    if (!drvtest::HaveGhostscript()) continue;
    const drvtest::GhostscriptRun whole = drvtest::RunGhostscript(text);
    EXPECT_TRUE(whole.Clean()) << whole.output;
    ASSERT_EQ(whole.ink.size(), 2u) << whole.output;
    EXPECT_GT(whole.ink[0], 0.0);
    EXPECT_GT(whole.ink[1], whole.ink[0]);
    const size_t first = text.find("%%Page: 1 1\r\n");
    // Everything before page 1 is joined to everything from page 2 on, which leaves out page 1 and
    // the download it made. Page 2 then depends on the copy of the font it carries itself.
    const drvtest::GhostscriptRun alone = drvtest::RunGhostscript(text.substr(0, first) + text.substr(second));
    EXPECT_TRUE(alone.Clean()) << alone.output;
    ASSERT_EQ(alone.ink.size(), 1u) << alone.output;
    // Equal ink means the font in the page draws the same as the one kept from page 1. In the
    // whole job the copy is skipped because the font is already known; alone, it is the copy that
    // gets defined.
    EXPECT_DOUBLE_EQ(alone.ink[0], whole.ink[1]);
  }
}

}  // namespace
