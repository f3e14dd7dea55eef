// Text through the engine and the graphics library: a page of text calls read back from the job with the
// PCL XL tokenizer (fonts downloaded once per job, the order of a call's background, run and lines), and
// the hook's answers for text it leaves to the engine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/modelrec.h"
#include "engine_fixture.h"
#include "hooks_fixture.h"
#include "page_fixture.h"
#include "runtime/drvctx.h"
#include "winplat/gdicontrol.h"

namespace gditest {
namespace {

constexpr char16_t kSerifFile[] = u"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
constexpr char16_t kSansFile[] = u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// A second printer of the model, for a job in another render mode.
constexpr char16_t kBandPrinter[] = u"Trevan 5150dtn bands";

HFONT MakeFont(const std::u16string& face, LONG height, bool underline = false, bool strikeOut = false) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = FW_NORMAL;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfStrikeOut = strikeOut ? 1 : 0;
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

// A printer whose capabilities ask for text of 10 points or less as bitmaps.
void SmallTextAsBitmaps(GObject& model) {
  GObject* settings = GetNodeConfiguration(model.FindById(attrid::kPrinterNode));
  GObject* capabilities = settings != nullptr ? settings->FindById(attrid::kCapabilityList) : nullptr;
  ASSERT_NE(capabilities, nullptr);
  capabilities->AddChild(new GCapabilities(attrid::kCapabilityTextAsBitmaps, 32, {21}));
}

// The headers of the outline and the bitmap download of Liberation Serif.
constexpr char kOutlineHeader[] = "BeginFontHeader FontName=ubyte_array(\"0TTLiberation Serif\") FontFormat=ubyte(0)";
constexpr char kBitmapHeader[] = "BeginFontHeader FontName=ubyte_array(\"1BMLiberation Serif\")";

bool StartsWith(const std::string& line, const std::string& start) { return line.rfind(start, 0) == 0; }

int Count(const std::vector<std::string>& lines, const std::string& start) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return StartsWith(l, start); }));
}

std::string Dump(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

class DeviceTextTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    for (const char16_t* f : {kSerifFile, kSansFile}) ASSERT_EQ(AddFontResourceExW(f, FR_PRIVATE, nullptr), 1);
  }
  void TearDown() override {
    for (const char16_t* f : {kSerifFile, kSansFile}) RemoveFontResourceExW(f, FR_PRIVATE, nullptr);
    if (!model_.empty()) std::filesystem::remove(model_);
    EngineFixture::TearDown();
  }
  // Adds the printer with the generated model changed by `change`.
  void UseModel(const std::function<void(GObject&)>& change, const std::u16string& name = kPrinter) {
    model_ = (std::filesystem::temp_directory_path() / ("text-model-" + std::to_string(::getpid()) + ".dat")).string();
    WriteChangedModel(model_, change);
    AddPrinter(model_, name);
  }
  // Text of 200 pixels (24 points at 600 dpi) and of 40 (under 10 points), each size drawn twice.
  std::vector<std::string> TwoSizesTwice() {
    return PrintPage([](HDC dc) {
      SetBkMode(dc, TRANSPARENT);
      HFONT big = MakeFont(u"Liberation Serif", -200);
      HFONT small = MakeFont(u"Liberation Serif", -40);
      HGDIOBJ old = SelectObject(dc, big);
      EXPECT_TRUE(TextOutW(dc, 300, 400, u"Hello", 5));
      SelectObject(dc, small);
      EXPECT_TRUE(TextOutW(dc, 300, 500, u"small", 5));
      SelectObject(dc, big);
      EXPECT_TRUE(TextOutW(dc, 300, 700, u"World", 5));
      SelectObject(dc, small);
      EXPECT_TRUE(TextOutW(dc, 300, 800, u"print", 5));
      SelectObject(dc, old);
      DeleteObject(big);
      DeleteObject(small);
    });
  }
  // One page drawn by `draw`; the lines of the whole job's PCL XL stream.
  std::vector<std::string> PrintPage(const std::function<void(HDC)>& draw, const char16_t* printer = kPrinter) {
    HDC dc = CreatePrinterDC(nullptr, printer);
    EXPECT_NE(dc, nullptr);
    const DOCINFOW info{sizeof(DOCINFOW), u"text", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &info), 0);
    EXPECT_EQ(StartPage(dc), 1);
    draw(dc);
    EXPECT_EQ(EndPage(dc), 1);
    EXPECT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
    const JobText job = ReadJob(Jobs().back().bytes);
    EXPECT_TRUE(job.xl.ok) << job.xl.error;
    std::vector<std::string> lines;
    for (const drvtest::XLCommand& c : job.xl.commands) lines.push_back(c.Text());
    return lines;
  }

  std::string model_;
};

TEST_F(DeviceTextTest, AnOutlineFontIsDownloadedOncePerJobForTextOfEverySize) {
  AddPrinter();
  const std::vector<std::string> lines = TwoSizesTwice();
  EXPECT_EQ(Count(lines, kOutlineHeader), 1) << Dump(lines);
  EXPECT_EQ(Count(lines, "BeginFontHeader"), 1) << Dump(lines);
  EXPECT_EQ(Count(lines, kBitmapHeader), 0) << Dump(lines);
  EXPECT_EQ(Count(lines, "Text "), 4) << Dump(lines);
  EXPECT_EQ(Count(lines, "RectanglePath"), 0) << Dump(lines);
}

TEST_F(DeviceTextTest, SmallTextGoesAsABitmapFontWhenThePrinterAsksForIt) {
  UseModel(SmallTextAsBitmaps);
  const std::vector<std::string> lines = TwoSizesTwice();
  EXPECT_EQ(Count(lines, kOutlineHeader), 1) << Dump(lines);
  EXPECT_EQ(Count(lines, "BeginFontHeader"), 2) << Dump(lines);
  EXPECT_EQ(Count(lines, kBitmapHeader), 1) << Dump(lines);
  EXPECT_EQ(Count(lines, "Text "), 4) << Dump(lines);
}

TEST_F(DeviceTextTest, TheOpaqueBoxComesBeforeTheRunAndTheLinesAfterIt) {
  AddPrinter();
  const std::vector<std::string> lines = PrintPage([](HDC dc) {
    HFONT font = MakeFont(u"DejaVu Sans", -200, true, true);
    HGDIOBJ old = SelectObject(dc, font);
    const RECT box{100, 100, 1500, 500};
    EXPECT_TRUE(ExtTextOutW(dc, 200, 200, ETO_OPAQUE, &box, u"ab", 2, nullptr));
    SelectObject(dc, old);
    DeleteObject(font);
  });
  std::vector<std::string> drawn;
  for (const std::string& l : lines) {
    if (StartsWith(l, "RectanglePath") || StartsWith(l, "Text ")) drawn.push_back(l);
  }
  ASSERT_EQ(drawn.size(), 4u) << Dump(lines);
  EXPECT_EQ(drawn[0], "RectanglePath BoundingBox=sint16_box(100,100,1500,500)");
  EXPECT_TRUE(StartsWith(drawn[1], "Text ")) << drawn[1];
  EXPECT_TRUE(StartsWith(drawn[2], "RectanglePath")) << drawn[2];
  EXPECT_TRUE(StartsWith(drawn[3], "RectanglePath")) << drawn[3];
}

// The text runs of a job, each with the cursor it starts at, in job order.
std::vector<std::string> Runs(const std::vector<std::string>& lines) {
  std::vector<std::string> runs;
  std::string cursor;
  for (const std::string& l : lines) {
    if (StartsWith(l, "SetCursor ")) cursor = l;
    if (StartsWith(l, "Text ")) runs.push_back(cursor + " | " + l);
  }
  return runs;
}

// The page rows (from, to) of the clip rectangles set just before each text run.
std::vector<std::string> RunClips(const std::vector<std::string>& lines) {
  std::vector<std::string> clips;
  std::string clip;
  for (const std::string& l : lines) {
    if (StartsWith(l, "SetClipRectangle ")) clip = l;
    if (StartsWith(l, "Text ")) clips.push_back(clip);
  }
  return clips;
}

TEST_F(DeviceTextTest, TextOfPagesWithBandImagesGoesAsRunsAtThePagePositionsOfTheVectorPage) {
  // Text in the first band, in a later band and across the boundary of the first two bands (every band of
  // this page is at most a third of it), over a page whose black box goes as band images.
  const auto draw = [](HDC dc) {
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, black);
    PatBlt(dc, 200, 5600, 1000, 400, PATCOPY);
    SelectObject(dc, oldBrush);
    DeleteObject(black);
    SetBkMode(dc, TRANSPARENT);
    HFONT font = MakeFont(u"Liberation Serif", -200);
    HGDIOBJ old = SelectObject(dc, font);
    const int height = GetDeviceCaps(dc, VERTRES);
    const int band = ((height / 3) / 16) * 16;
    EXPECT_TRUE(TextOutW(dc, 300, 400, u"first", 5));
    EXPECT_TRUE(TextOutW(dc, 300, band - 100, u"across", 6));
    EXPECT_TRUE(TextOutW(dc, 300, band + 900, u"later", 5));
    SelectObject(dc, old);
    DeleteObject(font);
  };
  AddPrinter();
  const std::vector<std::string> vector = PrintPage(draw);
  UseModel([](GObject& m) { SetRenderMode(m, 2); }, kBandPrinter);
  const std::vector<std::string> banded = PrintPage(draw, kBandPrinter);
  const std::vector<std::string> vectorRuns = Runs(vector);
  ASSERT_EQ(vectorRuns.size(), 3u) << Dump(vector);
  // The text crossing the boundary comes once from each band, clipped to that band.
  const std::vector<std::string> bandedRuns = Runs(banded);
  ASSERT_EQ(bandedRuns.size(), 4u) << Dump(banded);
  EXPECT_EQ(bandedRuns[0], vectorRuns[0]);
  EXPECT_EQ(bandedRuns[1], vectorRuns[1]);
  EXPECT_EQ(bandedRuns[2], vectorRuns[1]);
  EXPECT_EQ(bandedRuns[3], vectorRuns[2]);
  const std::vector<std::string> clips = RunClips(banded);
  EXPECT_NE(clips[1], clips[2]) << Dump(banded);
  // The graphics are band images; the vector page draws its box.
  EXPECT_EQ(Count(banded, "RectanglePath"), 0) << Dump(banded);
  EXPECT_GE(Count(banded, "BeginImage"), 1) << Dump(banded);
  EXPECT_EQ(Count(vector, "BeginImage"), 0) << Dump(vector);
}

// The hook called as the engine calls it, with font and string objects of the test's making where the
// engine's are not needed.
class TextHookTest : public PageHooksTest {
 protected:
  void SetUp() override {
    PageHooksTest::SetUp();
    ASSERT_EQ(AddFontResourceExW(kSansFile, FR_PRIVATE, nullptr), 1);
  }
  void TearDown() override {
    RemoveFontResourceExW(kSansFile, FR_PRIVATE, nullptr);
    PageHooksTest::TearDown();
  }
};

TEST_F(TextHookTest, FontsNeitherTrueTypeNorRasterAndUnreadableGlyphsAreLeftToTheEngine) {
  Start();
  auto textOut = Hook<PFN_DrvTextOut>(INDEX_DrvTextOut);
  GLYPHPOS glyph{65, nullptr, POINTL{100, 100}};
  char16_t characters[] = u"A";
  STROBJ string{1, 0, 0, RECTL{100, 80, 120, 110}, &glyph, characters};
  struct Case {
    const char* name;
    FLONG type;
    ULONG_PTR fileNumber;
  };
  for (const Case& c : {Case{"device font", FO_TYPE_DEVICE, 0}, Case{"TrueType without a file number", FO_TYPE_TRUETYPE, 0}}) {
    SCOPED_TRACE(c.name);
    FONTOBJ font{};
    font.iUniq = 7;
    font.flFontType = c.type;
    font.iTTUniq = c.fileNumber;
    EXPECT_EQ(textOut(so_, &string, &font, nullptr, nullptr, nullptr, solid_, nullptr, nullptr, 0x0D0D), FALSE);
  }
  // A string without its own positions that the engine does not know: the enumeration reports DDI_ERROR.
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT sans = MakeFont(u"DejaVu Sans", -100);
  SelectObject(dc, sans);
  FONTOBJ* engineFont = winplat::gdi::control::RealizeFont(dc);
  ASSERT_NE(engineFont, nullptr);
  string.pgp = nullptr;
  EXPECT_EQ(textOut(so_, &string, engineFont, nullptr, nullptr, nullptr, solid_, nullptr, nullptr, 0x0D0D), FALSE);
  // The realisation is not the printer's: the engine will not end it at the driver.
  Hook<PFN_DrvDestroyFont>(INDEX_DrvDestroyFont)(engineFont);
  DeleteDC(dc);
  DeleteObject(sans);
  const std::vector<std::string> page = Finish();
  EXPECT_EQ(Count(page, "Text "), 0) << Dump(page);
}

TEST_F(TextHookTest, ACallSendsItsOpaqueBoxRunAndExtraRectanglesInOrderNormalised) {
  Start();
  auto textOut = Hook<PFN_DrvTextOut>(INDEX_DrvTextOut);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT sans = MakeFont(u"DejaVu Sans", -100);
  SelectObject(dc, sans);
  FONTOBJ* font = winplat::gdi::control::RealizeFont(dc);
  ASSERT_NE(font, nullptr);
  GLYPHPOS glyph{36, nullptr, POINTL{200, 300}};
  char16_t characters[] = u"A";
  STROBJ string{1, SO_HORIZONTAL, 0, RECTL{200, 220, 260, 320}, &glyph, characters};
  // An extra list that starts with the all-zero rectangle adds none.
  RECTL none[] = {{0, 0, 0, 0}, {5, 5, 6, 6}};
  EXPECT_EQ(textOut(so_, &string, font, nullptr, none, nullptr, solid_, nullptr, nullptr, 0x0D0D), TRUE);
  // Right to left and bottom to top; what follows the all-zero rectangle is not read.
  RECTL opaque{1500, 500, 100, 100};
  RECTL extra[] = {{300, 620, 100, 600}, {100, 400, 300, 420}, {0, 0, 0, 0}, {7, 7, 8, 8}};
  EXPECT_EQ(textOut(so_, &string, font, nullptr, extra, &opaque, solid_, solid_, nullptr, 0x0D0D), TRUE);
  // The realisation is not the printer's: the engine will not end it at the driver.
  Hook<PFN_DrvDestroyFont>(INDEX_DrvDestroyFont)(font);
  DeleteDC(dc);
  DeleteObject(sans);
  const std::vector<std::string> page = Finish();
  std::vector<std::string> drawn;
  for (const std::string& l : page) {
    if (StartsWith(l, "RectanglePath")) drawn.push_back(l);
    if (StartsWith(l, "Text ")) drawn.push_back("Text");
  }
  EXPECT_EQ(drawn, (std::vector<std::string>{"Text", "RectanglePath BoundingBox=sint16_box(100,100,1500,500)", "Text",
                                             "RectanglePath BoundingBox=sint16_box(100,600,300,620)",
                                             "RectanglePath BoundingBox=sint16_box(100,400,300,420)"}))
      << Dump(page);
}

}  // namespace
}  // namespace gditest
