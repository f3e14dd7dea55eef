// The host's engine route: the sample document printed through the engine and the graphics library on a
// DEVMODE of the host's options, read back with the PCL XL tokenizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "compare.h"
#include "jobshown.h"
#include "printjob.h"
#include "sample.h"
#include "samplegdi.h"
#include "textpage.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"
#include "support/xlraster_reader.h"
#include "winplat/control.h"
#include "winplat/registry.h"
#include "winplat/wingdi.h"

namespace drvhost {
namespace {

class EngineJobTest : public drvtest::PlatformFixture {};

std::vector<std::string> PjlLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = text.find("@PJL", at)) != std::string::npos) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

TEST_F(EngineJobTest, EachSamplePageIsAPageOfTheChosenPaper) {
  struct Case {
    const char* paper;
    bool landscape;
    const char* pjlPaper;
    const char* mediaSize;
    const char* orientation;
  };
  const Case cases[] = {{"a4", true, "@PJL SET PAPER=A4", "MediaSize=ubyte_array(\"A4\")", "Orientation=ubyte(1)"},
                        {"legal", false, "@PJL SET PAPER=LEGAL", "MediaSize=ubyte_array(\"LEGAL\")",
                         "Orientation=ubyte(0)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    Options options;
    options.engine = true;
    options.paper = c.paper;
    options.landscape = c.landscape;
    options.copies = 3;
    options.duplex = Duplex::kLongEdge;
    std::vector<int> pages;
    for (int page = 0; page < kSamplePages; ++page) pages.push_back(page);
    std::vector<uint8_t> job;
    std::string error;
    ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error)) << error;

    const std::string text(job.begin(), job.end());
    const std::vector<std::string> pjl = PjlLines(text);
    for (const std::string& line : {std::string(c.pjlPaper), std::string("@PJL SET QTY=3"),
                                   std::string("@PJL SET DUPLEX=ON"), std::string("@PJL SET BINDING=LONGEDGE")}) {
      EXPECT_NE(std::find(pjl.begin(), pjl.end(), line), pjl.end()) << line;
    }
    const size_t start = text.find(") ");
    ASSERT_NE(start, std::string::npos);
    size_t end = text.find("\x1b%-12345X", start);
    if (end == std::string::npos) end = text.size();
    const drvtest::XLTokens tokens = drvtest::XLTokenize(std::span<const uint8_t>(job.data() + start, end - start));
    ASSERT_TRUE(tokens.ok) << tokens.error;
    int begun = 0;
    int painted = 0;
    for (const drvtest::XLCommand& command : tokens.commands) {
      const std::string op = drvtest::XLOperatorName(command.op);
      if (op == "BeginPage") {
        ++begun;
        EXPECT_NE(command.Text().find(c.mediaSize), std::string::npos) << command.Text();
        EXPECT_NE(command.Text().find(c.orientation), std::string::npos) << command.Text();
      }
      if (op == "PaintPath") ++painted;
    }
    EXPECT_EQ(begun, kSamplePages);
    EXPECT_GT(painted, 0);
  }
}

// Whether the lines appear in the page in their order (others may come between).
bool InOrder(const Lines& page, const Lines& lines) {
  auto at = page.begin();
  for (const std::string& line : lines) {
    at = std::find(at, page.end(), line);
    if (at == page.end()) return false;
    ++at;
  }
  return true;
}

int CountEnginejob(const Lines& page, const std::string& line) {
  return static_cast<int>(std::count(page.begin(), page.end(), line));
}

// The mark of a page's number (1 to 9) as it ends the page: black without a pen, filled over the page,
// a square per unit.
Lines MarkLines(int number) {
  Lines lines = {"SetClipToPage",
                 "SetBrushSource RGBColor=ubyte_array(0,0,0)",
                 "SetPenSource NullPen=ubyte(0)",
                 "SetFillMode FillMode=ubyte(1)",
                 "SetPatternTxMode TxMode=ubyte(0)",
                 "SetSourceTxMode TxMode=ubyte(0)",
                 "SetROP ROP3=ubyte(240)"};
  for (int square = 0; square < number; ++square) {
    const int left = kMarkLeft + square * kMarkPitch;
    lines.push_back("RectanglePath BoundingBox=sint16_box(" + std::to_string(left) + "," + std::to_string(kMarkTop) +
                    "," + std::to_string(left + kMarkSize) + "," + std::to_string(kMarkTop + kMarkSize) + ")");
    lines.push_back("PaintPath");
  }
  lines.push_back("EndPage");
  return lines;
}

// The whole sample drawn on the printer's DC as an application draws it, as one job: what each page
// draws, in order, and each page ends with the mark of its number. (The two XOR inversions of page 1
// cancel out and its light grey background is painted over: the chain's rectangle reduction leaves them
// out. The engine hands each object over with the state it draws in, which is not all listed here.)
TEST_F(EngineJobTest, EveryPageOfTheSampleReadsBackAsItsDrawing) {
  struct Page {
    const char* name;
    Lines lines;
  };
  const Page expected[] = {
      {"rectangles",
       {"RectanglePath BoundingBox=sint16_box(300,300,3300,3300)", "PaintPath",
        "SetBrushSource RGBColor=ubyte_array(220,30,40)", "SetPenSource NullPen=ubyte(0)",
        "RectanglePath BoundingBox=sint16_box(500,500,1300,1300)", "PaintPath",
        "SetBrushSource RGBColor=ubyte_array(40,160,70)", "SetPenSource RGBColor=ubyte_array(0,0,0)",
        "RectanglePath BoundingBox=sint16_box(1400,500,2200,1300)", "PaintPath",
        "RectanglePath BoundingBox=sint16_box(2300,500,3100,1300)", "PaintPath",
        "RectanglePath BoundingBox=sint16_box(500,1500,3100,1700)", "PaintPath",
        "SetBrushSource RGBColor=ubyte_array(250,210,30)", "SetPenSource RGBColor=ubyte_array(30,80,200)",
        "RectanglePath BoundingBox=sint16_box(500,1900,3100,3100)", "PaintPath",
        "RectanglePath BoundingBox=sint16_box(700,2100,2900,2300)", "PaintPath",
        "RectanglePath BoundingBox=sint16_box(700,2300,1800,2900)", "PaintPath",
        "RectanglePath BoundingBox=sint16_box(1800,2300,2900,2900)", "PaintPath"}},
      {"polygons and a hatched square",
       {"SetBrushSource RGBColor=ubyte_array(220,30,40)", "LineRelPath NumberOfPoints=uint16(2) PointType=ubyte(3)",
        "CloseSubPath", "PaintPath", "SetBrushSource RGBColor=ubyte_array(250,210,30)",
        "LineRelPath NumberOfPoints=uint16(4) PointType=ubyte(3)", "CloseSubPath", "PaintPath",
        "SetBrushSource RGBColor=ubyte_array(40,160,70)", "SetPenSource NullPen=ubyte(0)",
        "LineRelPath NumberOfPoints=uint16(5) PointType=ubyte(3)", "CloseSubPath", "PaintPath",
        "SetBrushSource PatternSelectID=sint16(1)", "RectanglePath BoundingBox=sint16_box(2600,1900,3200,3100)",
        "PaintPath"}},
      {"a path and curves",
       {"SetBrushSource RGBColor=ubyte_array(30,80,200)", "SetPenSource RGBColor=ubyte_array(0,0,0)",
        "BezierRelPath NumberOfPoints=uint16(3) PointType=ubyte(3)",
        "LineRelPath NumberOfPoints=uint16(1) PointType=ubyte(3)", "CloseSubPath", "PaintPath",
        "SetBrushSource NullBrush=ubyte(0)", "SetPenSource RGBColor=ubyte_array(220,30,40)",
        "BezierRelPath NumberOfPoints=uint16(3) PointType=ubyte(3)", "PaintPath",
        "SetPenSource RGBColor=ubyte_array(40,160,70)", "RectanglePath BoundingBox=sint16_box(2200,500,3100,1500)",
        "PaintPath"}},
      {"clips, line ends and corners, dashes and a see-through fill",
       {"SetClipRectangle BoundingBox=sint16_box(500,400,1700,1200) ClipRegion=ubyte(0)",
        "SetPenSource RGBColor=ubyte_array(30,80,200)", "BezierRelPath NumberOfPoints=uint16(6) PointType=ubyte(3)",
        "PaintPath",
        // The disc through the star: the region of the two is painted (fill, then the widened outline).
        "SetBrushSource RGBColor=ubyte_array(200,200,200)", "PaintPath", "SetBrushSource RGBColor=ubyte_array(0,0,0)",
        "PaintPath", "SetPenSource RGBColor=ubyte_array(0,0,0)", "SetMiterLimit MiterLength=uint16(10)",
        "LineRelPath NumberOfPoints=uint16(4) PointType=ubyte(3)", "PaintPath",
        "SetPenSource RGBColor=ubyte_array(220,30,40)", "LineRelPath NumberOfPoints=uint16(4) PointType=ubyte(3)",
        "PaintPath", "SetPenSource RGBColor=ubyte_array(30,80,200)",
        "LineRelPath NumberOfPoints=uint16(4) PointType=ubyte(3)", "PaintPath",
        "SetLineDash LineDashStyle=uint16_array(60,30,10,30) DashOffset=uint16(0)",
        "LineRelPath NumberOfPoints=uint16(4) PointType=ubyte(3)", "PaintPath",
        "SetBrushSource RGBColor=ubyte_array(220,30,40)", "RectanglePath BoundingBox=sint16_box(500,2600,1700,3200)",
        "PaintPath", "SetBrushSource RGBColor=ubyte_array(0,170,220)", "SetROP ROP3=ubyte(160)",
        "RectanglePath BoundingBox=sint16_box(1100,2800,2300,3300)", "PaintPath"}},
      // Copied from the source (ROP3 204); CompressMode 2: JPEG; 3: delta rows.
      {"images",
       {"SetROP ROP3=ubyte(204)",
        "BeginImage ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(480) SourceHeight=uint16(320) "
        "DestinationSize=uint16_xy(480,320)",
        "ReadImage StartLine=uint16(0) BlockHeight=uint16(320) CompressMode=ubyte(2)", "EndImage",
        "BeginImage ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(640) SourceHeight=uint16(360) "
        "DestinationSize=uint16_xy(640,360)",
        "ReadImage StartLine=uint16(0) BlockHeight=uint16(360) CompressMode=ubyte(3)", "EndImage"}},
      // Black text over the page (transparent, ROP3 252), then the engine's lines: underline and strikeout
      // rectangles, the opaque box in light grey. What the lines select and write: textpage_test.
      {"text",
       {"SetBrushSource RGBColor=ubyte_array(0,0,0)", "SetPatternTxMode TxMode=ubyte(1)",
        "SetSourceTxMode TxMode=ubyte(1)", "SetROP ROP3=ubyte(252)", "PaintPath", "PaintPath",
        "SetBrushSource RGBColor=ubyte_array(200,200,200)", "SetROP ROP3=ubyte(240)",
        "RectanglePath BoundingBox=sint16_box(280,2840,2200,2960)", "PaintPath"}},
  };
  static_assert(std::size(expected) == kSamplePages);
  Options options;
  options.engine = true;
  std::vector<int> pages;
  for (int page = 0; page < kSamplePages; ++page) pages.push_back(page);
  std::vector<uint8_t> job;
  std::string error;
  ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error)) << error;
  const drvtest::XLTokens tokens = Tokens(job);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  const std::vector<Lines> shown = ShownPages(tokens);
  ASSERT_EQ(shown.size(), std::size(expected));
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    ASSERT_FALSE(shown[i].empty());
    EXPECT_EQ(shown[i].front(), "BeginPage");
    EXPECT_TRUE(InOrder(shown[i], expected[i].lines));
    // The page's number mark ends it: a black square per unit, each square once on the page.
    const Lines mark = MarkLines(static_cast<int>(i) + 1);
    ASSERT_GE(shown[i].size(), mark.size());
    EXPECT_EQ(Lines(shown[i].end() - static_cast<std::ptrdiff_t>(mark.size()), shown[i].end()), mark);
    for (const std::string& line : mark) {
      if (line.starts_with("RectanglePath")) {
        EXPECT_EQ(CountEnginejob(shown[i], line), 1) << line;
      }
    }
  }
  // Only the text page writes text: each line of it a run.
  std::vector<int> runs(shown.size());
  int page = -1;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "BeginPage") ++page;
    if (op == "Text" && page >= 0 && page < static_cast<int>(runs.size())) ++runs[static_cast<size_t>(page)];
  }
  std::vector<int> expectedRuns(shown.size());
  expectedRuns[kSampleTextPage] = static_cast<int>(TextPageLines().size() + DcTextLines().size());
  EXPECT_EQ(runs, expectedRuns);
  // Only the hatch defines a pattern.
  int patterns = 0;
  for (const drvtest::XLCommand& command : tokens.commands) {
    if (drvtest::XLOperatorName(command.op) == "BeginRastPattern") ++patterns;
  }
  EXPECT_EQ(patterns, 1);
}

// The names come from the user-interface library's document events, which the engine runs for the printer's
// DC: the user's from the system, the computer's from the machine's registry.
TEST_F(EngineJobTest, TheUsersAndTheComputersNamesReachThePjlHeader) {
  winplat::control::SetUserName(u"JSMITH");
  winplat::control::SetComputerName(u"DESK-7");
  ASSERT_TRUE(winplat::control::SetRegistryString(HKEY_LOCAL_MACHINE,
                                                  u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                                                  u"ComputerName", u"DESK-7"));
  Options options;
  options.engine = true;
  const std::vector<int> pages = {0};
  std::vector<uint8_t> job;
  std::string error;
  ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error)) << error;
  const std::vector<std::string> lines = PjlLines(std::string(job.begin(), job.end()));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "@PJL SET JOBATTR=\"JobAcct1=JSMITH\""), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "@PJL SET JOBATTR=\"JobAcct2=DESK-7\""), lines.end());
}

TEST_F(EngineJobTest, ThePageOfImagesIsAJpegPhotographAndAnOfficeImageOfDeltaRows) {
  Options options;
  options.engine = true;
  std::vector<uint8_t> job;
  std::string error;
  const std::vector<int> pages = {kSampleImagePage};
  ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error)) << error;
  const drvtest::XLTokens tokens = Tokens(job);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  std::vector<std::string> begins;
  std::vector<const drvtest::XLCommand*> reads;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "BeginImage") begins.push_back(command.Text());
    if (op == "ReadImage") reads.push_back(&command);
  }
  ASSERT_EQ(begins.size(), 2u);
  EXPECT_NE(begins[0].find("SourceWidth=uint16(480) SourceHeight=uint16(320) DestinationSize=uint16_xy(480,320)"),
            std::string::npos)
      << begins[0];
  EXPECT_NE(begins[1].find("SourceWidth=uint16(640) SourceHeight=uint16(360) DestinationSize=uint16_xy(640,360)"),
            std::string::npos)
      << begins[1];
  ASSERT_GE(reads.size(), 2u);
  const std::vector<uint8_t>& jpeg = reads[0]->data;
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 2), (std::vector<uint8_t>{0xFF, 0xD8}));
  EXPECT_EQ(std::vector<uint8_t>(jpeg.end() - 2, jpeg.end()), (std::vector<uint8_t>{0xFF, 0xD9}));
  EXPECT_NE(reads.back()->Text().find("CompressMode=ubyte(3)"), std::string::npos) << reads.back()->Text();
}

// The reference of a page: the engine's own drawing on a white physical page, the printable area at its
// offset, with the hatched square to leave out of a comparison.
TEST_F(EngineJobTest, TheReferenceOfAPageIsTheEnginesDrawingOnThePhysicalPage) {
  Options options;
  options.pages = 2;
  options.paper = "a5";
  std::vector<ReferencePage> pages;
  std::string error;
  const std::string folder = Root() + "/reference";
  ASSERT_TRUE(WriteReferencePages(options, DRV_MODEL_FILE, folder, &pages, &error)) << error;
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].file, folder + "/page-1.png");
  EXPECT_TRUE(pages[0].leftOut.empty());
  ASSERT_EQ(pages[1].leftOut.size(), 1u);
  const RECT hatch = pages[1].leftOut[0];
  EXPECT_EQ(hatch.right - hatch.left, 600);
  EXPECT_EQ(hatch.bottom - hatch.top, 1200);
  const auto image = pagecmp::Load(pages[1].file);
  ASSERT_TRUE(image.has_value());
  // The offset: the hatched square's corner lies at the printable area's offset from its page position.
  const int dx = hatch.left - 2600, dy = hatch.top - 1900;
  EXPECT_GT(dx, 0);
  EXPECT_GT(dy, 0);
  EXPECT_EQ(image->At(0, 0), 0xFFFFFFu) << "white paper outside the printable area";
  // The red triangle's inside, and the mark's first square, at the offset.
  EXPECT_EQ(image->At(900 + dx, 1100 + dy), 0xDC1E28u);
  EXPECT_EQ(image->At(320 + dx, 80 + dy), 0x000000u);
}

// The page of images as the back-end writes it (the photograph as JPEG, the office document as delta
// rows), put on the page by the raster page reader: the office document equals the engine's own drawing,
// the photograph keeps within JPEG's loss.
TEST_F(EngineJobTest, TheImagesOfThePageOfImagesReadBackAsTheEngineDrawsThem) {
  ReferenceImage reference;
  drvtest::XLRasterPages read;
  std::string error;
  ASSERT_TRUE(PrintAndReadBack(Options{}, DRV_MODEL_FILE, kSampleImagePage, &reference, &read, &error)) << error;
  const POINT origin = reference.origin;
  ASSERT_EQ(read.pages.size(), 1u);
  EXPECT_EQ(read.pages[0].images, 2);

  const std::vector<SampleImage> images = SampleImages();
  ASSERT_EQ(images.size(), 2u);
  for (size_t i = 0; i < images.size(); ++i) {
    const SampleImage& image = images[i];
    SCOPED_TRACE(i == 0 ? "photograph" : "office document");
    int worst = 0;
    long long total = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const int px = origin.x + image.left + x, py = origin.y + image.top + y;
        const uint32_t a = read.pages[0].At(px, py), b = reference.image.At(px, py);
        for (int shift : {0, 8, 16}) {
          const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
          worst = std::max(worst, d);
          total += d;
        }
      }
    }
    if (i == 0) {
      EXPECT_LT(static_cast<double>(total) / (3.0 * image.width * image.height), 4.0);
    } else {
      EXPECT_EQ(worst, 0);
    }
  }
}

// The codes of each text run of the job, in order.
std::vector<std::u16string> TextRuns(const drvtest::XLTokens& tokens) {
  std::vector<std::u16string> runs;
  for (const drvtest::XLCommand& command : tokens.commands) {
    if (drvtest::XLOperatorName(command.op) != "Text") continue;
    std::u16string codes;
    for (const drvtest::XLAttribute& a : command.attributes) {
      if (drvtest::XLAttributeName(a.id) != "TextData") continue;
      for (const double code : a.value.values) codes.push_back(static_cast<char16_t>(code));
    }
    runs.push_back(codes);
  }
  return runs;
}

// The graphics library takes text: every line of the page of text reaches the job as a text run, top
// line first, in a font the job selects (downloaded with its glyphs, or the printer's own). A line of
// Latin-1 characters keeps its characters; the others have as many codes as characters.
TEST_F(EngineJobTest, EveryLineOfThePageOfTextReachesTheJobAsATextRunInAChosenFont) {
  Options options;
  options.paper = "a5";
  const int pages[] = {kSampleTextPage};
  std::vector<uint8_t> job;
  std::string error;
  ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error)) << error;
  const drvtest::XLTokens tokens = Tokens(job);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  const std::vector<std::u16string> runs = TextRuns(tokens);
  const std::vector<TextLine>& lines = TextPageLines();
  // The engine's own lines of the page follow the page's.
  ASSERT_EQ(runs.size(), lines.size() + DcTextLines().size());
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const std::u16string& text = lines[i].text;
    EXPECT_EQ(runs[i].size(), text.size());
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; })) {
      EXPECT_TRUE(runs[i] == text);
    }
  }
  // Each run follows a font selection; the TrueType and bitmap lines download their fonts and glyphs.
  int selections = 0, headers = 0, glyphs = 0;
  bool selected = false;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "BeginPage") selected = false;
    if (op == "SetFont") {
      ++selections;
      selected = true;
    }
    headers += op == "BeginFontHeader" ? 1 : 0;
    glyphs += op == "BeginChar" ? 1 : 0;
    if (op == "Text") {
      EXPECT_TRUE(selected);
    }
  }
  EXPECT_GT(selections, 0);
  EXPECT_GT(headers, 0);
  EXPECT_GT(glyphs, 0);
}


// A rectangle path's box as (left, top, right, bottom).
std::vector<double> Box(const drvtest::XLCommand& command) {
  for (const drvtest::XLAttribute& a : command.attributes) {
    if (drvtest::XLAttributeName(a.id) == "BoundingBox") return a.value.values;
  }
  return {};
}

// DejaVu Sans's glyph indices of the text, as the engine's font gives them.
std::u16string GlyphIndices(const std::u16string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW logFont{};
  logFont.lfHeight = -100;
  const std::u16string family = u"DejaVu Sans";
  std::copy(family.begin(), family.end(), logFont.lfFaceName);
  std::vector<WORD> indices(text.size());
  DWORD got = 0;
  {
    const SelectedFont selected(dc, logFont);
    got = GetGlyphIndicesW(dc, text.data(), static_cast<int>(text.size()), indices.data(), 0);
  }
  DeleteDC(dc);
  return got == text.size() ? std::u16string(indices.begin(), indices.end()) : std::u16string();
}

// The lines only the engine's text calls draw, on a page of their own: the turned line's run carries its
// angle and the next is upright again; underline and strikeout are rectangles after their run, below and
// above its baseline along its length; the opaque box and the background mode's box are painted before
// their runs; the string of glyph indices reaches the printer as those indices.
TEST_F(EngineJobTest, TheEnginesOwnTextLinesKeepTheirAngleRectanglesAndGlyphIndices) {
  Options options;
  options.paper = "a5";
  std::vector<uint8_t> job;
  std::string error;
  const DcPageDrawer draw = [](HDC dc, int) { return DrawDcTextLines(dc, DcTextLines()); };
  ASSERT_TRUE(PrintDrawnThroughEngine(options, DRV_MODEL_FILE, 1, draw, &job, &error)) << error;
  const drvtest::XLTokens tokens = Tokens(job);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  const std::vector<drvtest::XLCommand>& commands = tokens.commands;
  // Where each run is, and the angle in force at it.
  std::vector<size_t> at;
  std::vector<double> angles;
  double angle = 0;
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string op = drvtest::XLOperatorName(commands[i].op);
    if (op == "SetCharAngle" && !commands[i].attributes.empty()) angle = commands[i].attributes[0].value.values.at(0);
    if (op != "Text") continue;
    at.push_back(i);
    angles.push_back(angle);
  }
  const std::vector<std::u16string> runs = TextRuns(tokens);
  const std::vector<DcTextLine>& lines = DcTextLines();
  ASSERT_EQ(runs.size(), lines.size());
  // The rectangles between two commands.
  auto boxes = [&](size_t from, size_t to) {
    std::vector<std::vector<double>> found;
    for (size_t i = from; i < to; ++i) {
      if (drvtest::XLOperatorName(commands[i].op) == "RectanglePath") found.push_back(Box(commands[i]));
    }
    return found;
  };
  for (size_t k = 0; k < lines.size(); ++k) {
    const DcTextLine& line = lines[k];
    const size_t run = k;
    SCOPED_TRACE(run);
    const size_t before = run > 0 ? at[run - 1] : 0;
    const size_t after = run + 1 < at.size() ? at[run + 1] : commands.size();
    if (line.glyphIndices) {
      const std::u16string indices = GlyphIndices(line.text);
      ASSERT_EQ(indices.size(), line.text.size());
      EXPECT_NE(indices, line.text);
      EXPECT_TRUE(runs[run] == indices);
    } else {
      EXPECT_TRUE(runs[run] == line.text);
    }
    EXPECT_EQ(angles[run], line.escapement / 10.0);
    if (line.escapement != 0 && run + 1 < angles.size()) {
      EXPECT_EQ(angles[run + 1], 0.0);
    }
    const auto ahead = boxes(before, at[run]);
    if (line.opaqueBox) {
      const std::vector<double> box{double(kOpaqueBox.left), double(kOpaqueBox.top), double(kOpaqueBox.right),
                                    double(kOpaqueBox.bottom)};
      EXPECT_NE(std::find(ahead.begin(), ahead.end(), box), ahead.end());
    }
    if (line.opaqueMode) {
      ASSERT_FALSE(ahead.empty());
      const std::vector<double>& box = ahead.back();
      EXPECT_LE(box[0], line.x);
      EXPECT_LT(box[1], line.y);
      EXPECT_GT(box[3], line.y);
    }
    if (line.underline || line.strikeOut) {
      const auto behind = boxes(at[run], after);
      ASSERT_GE(behind.size(), 2u);
      // Underline first, below the baseline; strikeout above it; both from the run's origin.
      EXPECT_EQ(behind[0][0], line.x);
      EXPECT_GE(behind[0][1], line.y);
      EXPECT_EQ(behind[1][0], line.x);
      EXPECT_LT(behind[1][3], line.y);
      EXPECT_EQ(behind[0][2], behind[1][2]);
      EXPECT_GT(behind[0][2], line.x + 1000);
    }
  }
}

// Held on disk face up or back to front and played later, the engine's lines of text on an opaque box and
// of glyph indices print as they print straight through: the same runs with the same boxes painted before
// them, the same fonts and glyphs.
TEST_F(EngineJobTest, TheEnginesOpaqueAndGlyphIndexTextLinesPrintTheSameFromAHeldPage) {
  // What the page shows of its text: its operators with the rectangles' boxes and the runs' codes, a
  // glyph's data by its size.
  auto shown = [&](Options options, const std::vector<DcTextLine>& lines) {
    options.paper = "a5";
    std::vector<uint8_t> job;
    std::string error;
    const DcPageDrawer draw = [&](HDC dc, int) { return DrawDcTextLines(dc, lines); };
    EXPECT_TRUE(PrintDrawnThroughEngine(options, DRV_MODEL_FILE, 1, draw, &job, &error)) << error;
    const drvtest::XLTokens tokens = Tokens(job);
    EXPECT_TRUE(tokens.ok) << tokens.error;
    std::vector<std::string> found;
    for (const drvtest::XLCommand& command : tokens.commands) {
      const std::string op = drvtest::XLOperatorName(command.op);
      if (op == "RectanglePath" || op == "Text" || op == "BeginFontHeader" || op == "ReadChar" || op == "PaintPath")
        found.push_back(command.Text());
    }
    return found;
  };
  Options faceUp;
  faceUp.faceUp = true;
  Options backToFront;
  backToFront.pageOrder = 1;
  for (const DcTextLine& line : DcTextLines()) {
    if (!line.opaqueBox && !line.opaqueMode && !line.glyphIndices) continue;
    SCOPED_TRACE(std::string(line.text.begin(), line.text.end()));
    const std::vector<DcTextLine> lines{line};
    const std::vector<std::string> straight = shown(Options{}, lines);
    ASSERT_FALSE(straight.empty());
    EXPECT_EQ(shown(faceUp, lines), straight);
    EXPECT_EQ(shown(backToFront, lines), straight);
  }
}

}  // namespace
}  // namespace drvhost
