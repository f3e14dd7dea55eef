// Text of the PostScript back-end in printer-resident fonts: which printer font stands in for a job
// font, its encoding for the text's symbol set, the font selection, the run with its advances, the
// pieces of a 16-bit run, the font questions of the graphics library, and a page of text run by the
// renderer.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "fonts/textgfx.h"
#include "graphics/passthru.h"
#include "fonts/textstr.h"
#include "pdl/psencode.h"
#include "pdl/psfont.h"
#include "printer/devfont.h"
#include "printer/fontlist.h"
#include "pstest.h"
#include "runtime/osfactnt.h"
#include "support/fontsupport.h"
#include "support/platform_fixture.h"

namespace {

using pstest::ValueState;
using drvtest::GFontImage;
using drvtest::GTestBitmapFont;
using drvtest::GTestFontImp;

// Latin-1 for the Western set (4); for the Central European set (5) the letters the tests use.
class GTwoCodePages final : public GCodePageService {
 public:
  char16_t CharToWide(uint8_t c, int) override { return c; }
  int AnsiToWide(const char*, char16_t*, int) override { return 0; }
  int MultiByteToWide(const char*, char16_t*, int, int) override { return 0; }
  uint16_t WideToChar(char16_t c, int set) override {
    if (set == 4) return c <= 0xFF ? c : 0;
    if (set == 5) return c == u'\u010C' ? 0xC8 : c == u'\u00E9' ? 0xE9 : 0;
    return 0;
  }
  int WideToMultiByte(const char16_t*, char*, int, int) override { return 0; }
};

class GTextTestOS final : public GOSFactoryNT {
 public:
  std::unique_ptr<GCodePageService> CreateCodePageService() override { return std::make_unique<GTwoCodePages>(); }
};

GFontMetrics MetricsPstext(const std::string& face, int32_t symbol_set, int16_t weight = 400, bool italic = false) {
  GFontMetrics m;
  m.verticalResolution = 600;
  m.horizontalResolution = 600;
  m.emHeight = 83;
  m.weight = weight;
  m.italic = italic;
  m.symbolSet = symbol_set;
  m.xScale = 1.0f;
  m.yScale = 1.0f;
  m.firstChar = 0x20;
  m.lastChar = 0xFF;
  m.typefaceName = face;
  return m;
}

// A scalable printer font of weight 400 selected by its PostScript name.
GDeviceFontDescription ResidentPstext(const std::string& typeface, const std::string& name, std::vector<int32_t> sets,
                                int32_t own = 4, int16_t weight = 400, int32_t italic = 0) {
  return GDeviceFontDescription(typeface, name, own, sets, weight, italic, 0, 0, 1, 0, 0, 1);
}

// The back-end with its run writer open to the test.
class GRunWriter final : public GPostScript {
 public:
  using GPostScript::GPostScript;
  void Show(GTextStringGraphic* graphic, const std::vector<uint16_t>& codes) {
    GPSFontSelection selection;
    selection.name = "/F007";
    selection.size = 50.0f;
    ShowRun(graphic, codes, true, selection, &BlockName, 0);
  }
  static std::string BlockName(const std::string& base, int32_t block) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(block));
    return base + digits;
  }
};

class PSTextTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    drvtest::RegisterFontTestClasses();
    ReleaseCodePageService();
    os_ = new GTextTestOS();
  }
  void TearDown() override {
    fonts_.clear();
    job_.reset();
    ReleaseCodePageService();
    delete os_;
    drvtest::UnregisterFontTestClasses();
    drvtest::PlatformFixture::TearDown();
  }

  // A job with one page begun, the printer fonts in a list of the id; the document state as given.
  void Start(const std::vector<GDeviceFontDescription>& residents, int32_t list_id = attrid::kPostScriptFonts,
             GState* document_state = nullptr, bool run_writer = false) {
    auto* config = new GConfiguration(198);
    auto* lists = new GDeviceFontListComposite();
    auto* list = new GDeviceFontList(list_id);
    for (const GDeviceFontDescription& d : residents) list->AddDescription(d);
    lists->AddFontList(list);
    config->AddChild(lists);
    job_ = run_writer ? std::make_unique<pstest::Job>(new GRunWriter("POSTSCRIPT", nullptr, config, 0))
                      : std::make_unique<pstest::Job>(config);
    ASSERT_EQ(job_->Start(document_state), 0);
    ASSERT_EQ(job_->Page(), 0);
    header_ = job_->Take();
  }

  GTestBitmapFont* Font(const GFontMetrics& metrics, const GFontRequest& request = {}) {
    auto* imp = new GTestFontImp(GFontImp::kBitmapKind, &native_, metrics, request);
    fonts_.push_back(std::make_unique<GTestBitmapFont>(imp, nullptr));
    return static_cast<GTestBitmapFont*>(fonts_.back().get());
  }

  // Draws the codes at (100, 200) in a new handle on the font; `advances` gives x advances.
  int16_t Draw(GFont* font, const std::vector<uint16_t>& codes, int32_t symbol_set,
               const std::vector<int16_t>& advances = {}) {
    auto* copy = static_cast<GFont*>(font->Copy());
    auto* owned = new uint16_t[codes.size()];
    std::copy(codes.begin(), codes.end(), owned);
    std::vector<GShortPoint> points;
    int16_t at = 100;
    for (size_t i = 0; i < codes.size(); ++i) {
      points.push_back({at, 200});
      if (i < advances.size()) at = static_cast<int16_t>(at + advances[i]);
    }
    if (advances.empty()) points.resize(1);
    GPointList list{0, points.data(), points.data(), static_cast<uint32_t>(points.size())};
    GCountedPtr graphic(new GTextStringGraphic(copy, owned, 1, symbol_set, list, 0,
                                               static_cast<uint16_t>(codes.size()), nullptr));
    return job_->device->DrawTextString(graphic.As<GTextStringGraphic>());
  }

  std::unique_ptr<pstest::Job> job_;
  std::string header_;  // the job up to the first page's set-up
  GTextTestOS* os_ = nullptr;
  GFontImage native_;
  std::vector<std::unique_ptr<GFont>> fonts_;
};

const std::string kTimes = "[ 83  0  0 -83 0 0 ]  0 (Times-Roman00";

TEST_F(PSTextTest, AResidentFontIsReEncodedOnceAndSelectedWithTheEncodingsDigit) {
  Start({ResidentPstext("Times New Roman,Times", "Times-Roman", {4, 5})});
  GTestBitmapFont* font = Font(MetricsPstext("Times", 4));
  ASSERT_EQ(Draw(font, {'A', 'B'}, 4, {50, 60}), 0);
  EXPECT_EQ(job_->Take(), "O\r\n" + psencoding::VectorText(psencoding::kWestern) +
                              "\r\nBRUSH_TYPE psisfill pop\r\n100 200 Q\r\n" + kTimes +
                              "0) DF\r\n\r\n<4142> [50 0 ] 0 XS\r\n");

  // The vector went once; one code is shown without advances; another set has its own vector.
  ASSERT_EQ(Draw(font, {'C', 'D'}, 4, {50, 60}), 0);
  ASSERT_EQ(Draw(font, {'E'}, 4, {40}), 0);
  ASSERT_EQ(Draw(font, {0xC8}, 5), 0);
  const std::string text = job_->Take();
  EXPECT_EQ(drvtest::CountOf(text, "mappings 0 "), 0u);
  EXPECT_NE(text.find("\r\n<45> 0 SH\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(psencoding::VectorText(psencoding::kCentralEuropean)), std::string::npos);
  EXPECT_NE(text.find(kTimes + "1) DF\r\n\r\n<C8> 0 SH\r\n"), std::string::npos) << text;

  // A resident font holds two blocks of printer memory (its block and the enabled budget's one) until
  // the document ends.
  EXPECT_EQ(job_->device->GetMemoryBudget().GetUsed(), 2048u);
  ASSERT_EQ(job_->EndPage(), 0);
  ASSERT_EQ(job_->End(), 0);
  EXPECT_EQ(job_->device->GetMemoryBudget().GetUsed(), 0u);
}

TEST_F(PSTextTest, APrinterFontMatchesByFaceWeightItalicAndSymbolSet) {
  const std::vector<GDeviceFontDescription> residents = {
      ResidentPstext("Times New Roman,Times", "Times-Roman", {4}),
      ResidentPstext("Times New Roman,Times", "Times-Bold", {4}, 4, 700),
      ResidentPstext("Symbol", "Symbol", {3}, 3),
      ResidentPstext("Wingdings", "Dingbats", {3}, 53),
  };
  const struct Case {
    const char* name;
    GFontMetrics metrics;
    int32_t run_set;
    std::vector<uint16_t> codes;
    const char* selection;  // none when the font is downloaded instead, empty when nothing is shown
  } cases[] = {
      {"first name", MetricsPstext("Times New Roman", 4), 4, {'a'}, "(Times-Roman000) DF"},
      {"name after the comma", MetricsPstext("Times", 4), 4, {'a'}, "(Times-Roman000) DF"},
      {"part of a name", MetricsPstext("Roman", 4), 4, {'a'}, nullptr},
      {"bold", MetricsPstext("Times", 4, 700), 4, {'a'}, "(Times-Bold000) DF"},
      {"italic", MetricsPstext("Times", 4, 400, true), 4, {'a'}, nullptr},
      {"symbol set not listed", MetricsPstext("Times", 5), 5, {'a'}, nullptr},
      {"symbol font", MetricsPstext("Symbol", 3), 3, {0x61}, "(Symbol004) DF"},
      {"own encoding for symbol text", MetricsPstext("Wingdings", 3), 3, {0xF021}, "(Dingbats005) DF"},
      {"glyph indices", MetricsPstext("Times", 4), 1, {'a'}, nullptr},
      {"16-bit codes of a single-byte set", MetricsPstext("Times", 4), 4, {0x141}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(residents);
    ASSERT_EQ(Draw(Font(c.metrics), c.codes, c.run_set), 0);
    const std::string text = job_->Take();
    if (c.selection == nullptr) {
      // No printer font stands in: the font is downloaded.
      EXPECT_EQ(text.find(") DF"), std::string::npos) << text;
      EXPECT_NE(text.find("/F000"), std::string::npos) << text;
    } else if (*c.selection == 0) {
      EXPECT_EQ(text, "O\r\n");
    } else {
      EXPECT_NE(text.find(c.selection), std::string::npos) << text;
    }
  }
  // The encodings of the symbol font and of a font's own encoding.
  EXPECT_EQ(psencoding::VectorText(psencoding::kOwnEncoding), "mappings 5 [] put ");
  EXPECT_EQ(psencoding::MappingOf(3), psencoding::kSymbol);
  EXPECT_EQ(psencoding::MappingOf(54), psencoding::kOwnEncoding);
}

TEST_F(PSTextTest, OnlyThePrintersOwnPostScriptFontsCountUnlessTheRestrictionIsLifted) {
  for (const int16_t restriction : {int16_t{2}, int16_t{0}}) {
    SCOPED_TRACE(restriction);
    // The fonts of a mass-storage list.
    Start({ResidentPstext("Times", "Times-Roman", {4})}, attrid::kDiskFonts1,
          ValueState(attrid::kDocumentState, {{attrid::kPostScriptFontRestriction, restriction}}));
    ASSERT_EQ(Draw(Font(MetricsPstext("Times", 4)), {'a'}, 4), 0);
    EXPECT_EQ(job_->Take().find(") DF\r\n") != std::string::npos, restriction != 2);
  }
}

// Under application PostScript the encodings go with the first downloaded header, inside the standard
// procedure set, and text writes none of its own.
TEST_F(PSTextTest, UnderApplicationPostScriptTheEncodingsGoWithTheFirstDownloadedHeader) {
  Start({ResidentPstext("Times", "Times-Roman", {4, 5})}, attrid::kPostScriptFonts,
        ValueState(attrid::kDocumentState, {{attrid::kDeviceValue, 1}}));
  ASSERT_EQ(job_->Play(GCountedPtr(new GDownloadHeaderCommand(0, 0))), 0);
  ASSERT_EQ(job_->Play(GCountedPtr(new GDownloadHeaderCommand(0, 0))), 0);
  const std::string text = job_->Take();
  EXPECT_EQ(drvtest::CountOf(text, "%%BeginResource: procset QX_Standard_Proc"), 1u);
  for (int32_t mapping = psencoding::kWestern; mapping <= psencoding::kOwnEncoding; ++mapping) {
    EXPECT_EQ(drvtest::CountOf(text, psencoding::VectorText(mapping)), 1u) << mapping;
  }
  EXPECT_LT(text.find("QX_Standard_Proc begin\r\n"), text.find("mappings 0 "));
  ASSERT_EQ(Draw(Font(MetricsPstext("Times", 5)), {0xC8}, 5), 0);
  const std::string shown = job_->Take();
  EXPECT_EQ(drvtest::CountOf(shown, "mappings"), 0u);
  EXPECT_NE(shown.find(kTimes + "1) DF\r\n"), std::string::npos) << shown;
}

TEST_F(PSTextTest, UnicodeTextTakesTheFirstSetThatHoldsItStartingWithTheSelectedOne) {
  Start({ResidentPstext("Times", "Times-Roman", {4, 5, 16})});
  GTestBitmapFont* font = Font(MetricsPstext("Times", 16));
  ASSERT_EQ(Draw(font, {'A', 0x010C}, 16), 0);
  std::string text = job_->Take();
  EXPECT_NE(text.find(kTimes + "1) DF\r\n\r\n<41C8> 0 SH\r\n"), std::string::npos) << text;
  // "é" is in both sets: the selected one (Central European) is kept.
  ASSERT_EQ(Draw(font, {0x00E9}, 16), 0);
  text = job_->Take();
  EXPECT_NE(text.find(kTimes + "1) DF\r\n\r\n<E9> 0 SH\r\n"), std::string::npos) << text;
  // A character no set holds: nothing is shown.
  ASSERT_EQ(Draw(font, {0x4E00}, 16), 0);
  EXPECT_EQ(job_->Take(), "O\r\n");
}

TEST_F(PSTextTest, ASixteenBitRunGoesInOnePiecePerBlockWithItsCodesInPlace) {
  Start({}, attrid::kPostScriptFonts, nullptr, true);
  auto* device = static_cast<GRunWriter*>(job_->device.get());
  std::vector<GShortPoint> points{{100, 200}, {110, 200}, {125, 200}, {145, 200}};
  GPointList list{0, points.data(), points.data(), 4};
  auto* codes = new uint16_t[4]{0x0041, 0x0142, 0x0043, 0x0144};
  GCountedPtr graphic(new GTextStringGraphic(static_cast<GFont*>(Font(MetricsPstext("Times", 16))->Copy()), codes, 1, 16, list, 0,
                                             4, nullptr));
  device->Show(graphic.As<GTextStringGraphic>(), {0x0041, 0x0142, 0x0043, 0x0144});
  EXPECT_EQ(job_->Take(),
            "BRUSH_TYPE psisfill pop\r\n"
            "100 200 Q\r\n[ 50  0  0 -50 0 0 ]  0 /F007000 DF\r\n\r\n<4143> [25 20 ] 0 XS\r\n"
            "110 200 Q\r\n[ 50  0  0 -50 0 0 ]  0 /F007001 DF\r\n\r\n<4244> [35 0 ] 0 XS\r\n");
}

TEST_F(PSTextTest, AnswersTheGraphicsLibrarysFontQuestions) {
  Start({ResidentPstext("Times", "Times-Roman", {4})});
  GPostScript& device = *job_->device;
  const GFontMetrics times = MetricsPstext("Times", 4);
  const GFontMetrics other = MetricsPstext("Garamond", 4);
  const GFontMetrics far_east = MetricsPstext("Times", 18);
  const struct Case {
    const GFontMetrics* metrics;
    int32_t mode;
    uint8_t answer;
    bool described;
  } cases[] = {
      {&times, 0, 8, true},  {&times, 1, 8, true},     {&other, 0, 32, false},
      {&other, 2, 48, false}, {&times, 3, 4, false},   {&far_east, 0, 128, false},
  };
  for (const Case& c : cases) {
    int32_t value = -1;
    const GDeviceFontDescription* description = nullptr;
    EXPECT_EQ(device.QueryFontFormat(c.metrics, c.mode, 1, &value, 0, 400, &description), c.answer);
    EXPECT_EQ(description != nullptr, c.described);
    EXPECT_EQ(value, 0);
  }
  EXPECT_TRUE(device.HasRefusedFont());
}

// A page of text in the printer's fonts runs in the renderer and puts ink on the page.
TEST_F(PSTextTest, ResidentTextRendersWithInk) {
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  Start({ResidentPstext("Times", "Times-Roman", {4, 5}), ResidentPstext("Symbol", "Symbol", {3}, 3)});
  GTestBitmapFont* font = Font(MetricsPstext("Times", 4));
  ASSERT_EQ(Draw(font, {'H', 'e', 'l', 'l', 'o', 0xE9}, 4, {50, 40, 20, 20, 45, 40}), 0);
  ASSERT_EQ(Draw(font, {0xC8}, 5), 0);
  ASSERT_EQ(Draw(Font(MetricsPstext("Symbol", 3)), {0x61, 0x62}, 3), 0);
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

}  // namespace
