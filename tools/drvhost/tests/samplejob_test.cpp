// The sample document as the host prints it, read back with the PCL XL tokenizer: on each page, the
// operators that show what the page draws, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hostrun.h"
#include "jobsheets.h"
#include "printjob.h"
#include "sample.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

class SampleJobTest : public drvtest::PlatformFixture {
 protected:
  // The job of the sample document with the host's default options (colour, Letter, portrait), written to
  // the named file of the test's root folder.
  std::vector<uint8_t> PrintJob(const std::string& name) {
    Options options;
    options.output = Root() + "/" + name;
    JobReport report;
    std::string error;
    EXPECT_TRUE(PrintSampleJob(options, DRV_MODEL_FILE, &report, &error)) << error;
    return ReadBytes(options.output);
  }
};

// ---- what a raster operation shows ---------------------------------------------------------------------

using Rgb = std::array<uint8_t, 3>;

// A rectangle as the page paints it: its box, the brush colour (none for a null brush), the ROP3 in force
// and whether transparency was asked for when its path began (a solid brush is then painted between
// opaque modes, which make no difference to it).
struct PaintedRectangle {
  std::vector<double> box;
  std::optional<Rgb> brush;
  uint8_t rop = 0;
  bool transparent = false;
};

std::vector<std::vector<PaintedRectangle>> PaintedRectangles(const drvtest::XLTokens& tokens) {
  std::vector<std::vector<PaintedRectangle>> pages;
  std::optional<Rgb> brush;
  uint8_t rop = 252;  // the printer's default ROP3 at the start of a page
  bool transparent = false;
  bool transparentAtPath = false;
  std::vector<double> box;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "BeginPage") {
      pages.emplace_back();
      rop = 252;
      box.clear();
    } else if (op == "SetBrushSource") {
      brush.reset();
      if (const drvtest::XLAttribute* rgb = Find(command, "RGBColor");
          rgb != nullptr && rgb->value.values.size() == 3) {
        brush = Rgb{static_cast<uint8_t>(rgb->value.values[0]), static_cast<uint8_t>(rgb->value.values[1]),
                    static_cast<uint8_t>(rgb->value.values[2])};
      }
    } else if (op == "SetROP") {
      if (const drvtest::XLAttribute* code = Find(command, "ROP3"))
        rop = static_cast<uint8_t>(code->value.values.at(0));
    } else if (op == "SetSourceTxMode") {
      if (const drvtest::XLAttribute* mode = Find(command, "TxMode")) transparent = mode->value.values.at(0) == 1;
    } else if (op == "RectanglePath") {
      if (const drvtest::XLAttribute* bounds = Find(command, "BoundingBox")) box = bounds->value.values;
      transparentAtPath = transparent;
    } else if (op == "PaintPath" && !box.empty() && !pages.empty()) {
      pages.back().push_back({box, brush, rop, transparentAtPath});
      box.clear();
    } else if (op == "NewPath" || op == "LineRelPath" || op == "BezierRelPath") {
      box.clear();
    }
  }
  return pages;
}

bool Overlap(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == 4 && b.size() == 4 && a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// The sample's transparent fill is a see-through cyan square over a red one: a shape's source is black,
// so the operation it is painted with must show the brush on the white page, and let the red square
// show through where the two overlap.
TEST_F(SampleJobTest, TheTransparentFillShowsItsBrushAndTheRedThroughIt) {
  const drvtest::XLTokens tokens = Tokens(PrintJob("job.pxl"));
  ASSERT_TRUE(tokens.ok) << tokens.error;
  const PaintedRectangle* fill = nullptr;
  const PaintedRectangle* under = nullptr;
  const std::vector<std::vector<PaintedRectangle>> pages = PaintedRectangles(tokens);
  // The first transparent paint is the fill (the page marks that follow it may be painted in the
  // transparency it leaves behind).
  for (const std::vector<PaintedRectangle>& page : pages) {
    for (size_t i = 0; i < page.size() && fill == nullptr; ++i) {
      if (!page[i].transparent || !page[i].brush) continue;
      fill = &page[i];
      for (size_t j = 0; j < i; ++j) {
        if (page[j].brush && Overlap(page[j].box, page[i].box)) under = &page[j];
      }
    }
  }
  ASSERT_NE(fill, nullptr) << "no transparent fill in the sample";
  ASSERT_NE(under, nullptr) << "nothing under the transparent fill";
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  const Rgb paper = ApplyRop3(fill->rop, black, *fill->brush, white);
  const Rgb red = ApplyRop3(under->rop, black, *under->brush, white);
  EXPECT_EQ(paper, *fill->brush) << "ROP3 " << int{fill->rop} << " does not show the brush on the page";
  EXPECT_EQ(red, *under->brush);
  const Rgb overlap = ApplyRop3(fill->rop, black, *fill->brush, red);
  EXPECT_NE(overlap, red) << "the fill leaves no mark over the red";
  EXPECT_NE(overlap, *fill->brush) << "the fill hides the red instead of letting it show through";
}

TEST_F(SampleJobTest, ThePhotographGoesAsOneJpegStreamAndTheOfficeImageAsDeltaRows) {
  // The page of images alone (the engine's images of the text page's lines are 1-bit delta rows too).
  std::vector<uint8_t> job;
  std::string error;
  const int pages[] = {kSampleImagePage};
  ASSERT_TRUE(PrintSamplePages(Options{}, DRV_MODEL_FILE, pages, &job, &error)) << error;
  const drvtest::XLTokens tokens = Tokens(job);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  std::vector<const drvtest::XLCommand*> reads;
  for (const drvtest::XLCommand& command : tokens.commands) {
    if (drvtest::XLOperatorName(command.op) == "ReadImage") reads.push_back(&command);
  }
  ASSERT_EQ(reads.size(), 2u);
  // A whole JPEG stream: start-of-image marker first, end-of-image marker last.
  const std::vector<uint8_t>& jpeg = reads[0]->data;
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 2), (std::vector<uint8_t>{0xFF, 0xD8}));
  EXPECT_EQ(std::vector<uint8_t>(jpeg.end() - 2, jpeg.end()), (std::vector<uint8_t>{0xFF, 0xD9}));
  // Both images compress: the photograph (480 x 320) to well under its 460800 bytes of pixels, the office
  // image (640 x 360, mostly white) to a small part of its 691200.
  EXPECT_LT(jpeg.size(), 460800u / 4);
  EXPECT_LT(reads[1]->data.size(), 691200u / 20);
}

// The PJL header carries the time of the job; the page description is the document's alone.
TEST_F(SampleJobTest, ThePageDescriptionIsTheSameOnEveryRun) {
  const drvtest::XLTokens first = Tokens(PrintJob("first.pxl"));
  const drvtest::XLTokens second = Tokens(PrintJob("second.pxl"));
  ASSERT_TRUE(first.ok) << first.error;
  ASSERT_TRUE(second.ok) << second.error;
  ASSERT_FALSE(first.commands.empty());
  EXPECT_EQ(first.header, second.header);
  EXPECT_TRUE(first.Lines() == second.Lines());
  ASSERT_EQ(first.commands.size(), second.commands.size());
  for (size_t i = 0; i < first.commands.size(); ++i) {
    EXPECT_TRUE(first.commands[i].data == second.commands[i].data) << i << ": " << first.commands[i].Text();
  }
}

TEST_F(SampleJobTest, PagesOfTheSamplePrintAsAJobOfTheirOwn) {
  struct Case {
    std::vector<int> pages;
    bool printed;
    int images;  // BeginImage operators
  } cases[] = {
      {{kSampleImagePage}, true, 2},
      {{0, kSampleImagePage, 0}, true, 2},
      {{}, true, 0},
      {{kSamplePages}, false, 0},
      {{0, -1}, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> job;
    std::string error;
    ASSERT_EQ(PrintSamplePages(Options{}, DRV_MODEL_FILE, c.pages, &job, &error), c.printed) << error;
    if (!c.printed) {
      EXPECT_NE(error.find("no page"), std::string::npos) << error;
      EXPECT_TRUE(job.empty());
      continue;
    }
    // The graphics library starts its job at the first page: a document of none leaves the job empty.
    if (c.pages.empty()) {
      EXPECT_TRUE(job.empty());
      continue;
    }
    const drvtest::XLTokens tokens = Tokens(job);
    ASSERT_TRUE(tokens.ok) << tokens.error;
    int pages = 0, images = 0;
    for (const drvtest::XLCommand& command : tokens.commands) {
      pages += drvtest::XLOperatorName(command.op) == "BeginPage" ? 1 : 0;
      images += drvtest::XLOperatorName(command.op) == "BeginImage" ? 1 : 0;
    }
    EXPECT_EQ(pages, static_cast<int>(c.pages.size()));
    EXPECT_EQ(images, c.images);
  }
}

// The number each page carries, read from its mark: the rows of black squares of the mark's size at the
// top of the page, a digit per row (its count of squares; a bar for a zero), the highest first.
std::vector<int> PageNumbers(const drvtest::XLTokens& tokens) {
  std::vector<int> numbers;
  std::vector<int> digits;
  int row = -1;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "BeginPage") {
      digits.clear();
      row = -1;
    } else if (op == "EndPage") {
      int number = 0;
      for (const int digit : digits) number = number * 10 + digit;
      numbers.push_back(number);
    } else if (op == "RectanglePath") {
      for (const drvtest::XLAttribute& a : command.attributes) {
        if (drvtest::XLAttributeName(a.id) != "BoundingBox") continue;
        const std::optional<MarkRectangle> mark = MarkRectangleOf(a.value.values);
        if (!mark) continue;
        if (mark->row != row) {
          digits.push_back(0);
          row = mark->row;
        }
        if (mark->counts) ++digits.back();
      }
    }
  }
  return numbers;
}

TEST_F(SampleJobTest, EveryPageCarriesItsNumber) {
  Options options;
  options.pages = 23;
  std::vector<uint8_t> job;
  std::string error;
  std::vector<int> pages(23);
  for (int i = 0; i < 23; ++i) pages[static_cast<size_t>(i)] = i % kSamplePages;
  ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error)) << error;
  const drvtest::XLTokens tokens = Tokens(job);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  std::vector<int> expected(23);
  for (int i = 0; i < 23; ++i) expected[static_cast<size_t>(i)] = i + 1;
  EXPECT_EQ(PageNumbers(tokens), expected);
}

// The figures and images of each page, without the state commands.
std::vector<Lines> DrawnPages(const drvtest::XLTokens& tokens) {
  static const std::set<std::string> kDrawn = {"RectanglePath", "LineRelPath", "BezierRelPath", "BezierPath",
                                               "CloseSubPath",  "PaintPath",   "BeginImage",    "ReadImage",
                                               "EndImage"};
  std::vector<Lines> pages;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "BeginPage") pages.emplace_back();
    if (pages.empty() || kDrawn.count(op) == 0) continue;
    std::string text = command.Text();
    if (const size_t data = text.find(" data"); data != std::string::npos) text.erase(data);
    pages.back().push_back(text);
  }
  return pages;
}

// The text of each page: its text runs' codes, in order.
std::vector<Lines> PageTexts(const drvtest::XLTokens& tokens) {
  std::vector<Lines> pages;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "BeginPage") pages.emplace_back();
    if (pages.empty() || op != "Text") continue;
    for (const drvtest::XLAttribute& a : command.attributes)
      if (drvtest::XLAttributeName(a.id) == "TextData") pages.back().push_back(a.Text());
  }
  return pages;
}

// How often the job selects a font and downloads fonts and glyphs, and how many text runs it writes.
struct TextCounts {
  size_t text = 0, setFont = 0, fontHeaders = 0, chars = 0;
  bool operator==(const TextCounts&) const = default;
};

TextCounts CountText(const drvtest::XLTokens& tokens) {
  TextCounts counts;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    counts.text += op == "Text" ? 1 : 0;
    counts.setFont += op == "SetFont" ? 1 : 0;
    counts.fontHeaders += op == "BeginFontHeader" ? 1 : 0;
    counts.chars += op == "BeginChar" ? 1 : 0;
  }
  return counts;
}

void PrintTo(const TextCounts& c, std::ostream* os) {
  *os << "{text " << c.text << ", SetFont " << c.setFont << ", font headers " << c.fontHeaders << ", chars "
      << c.chars << "}";
}

// Held on disk and released last first, every page reads back as the same page of the job printed face
// down, its text included (the fonts downloaded as often, the runs the same).
TEST_F(SampleJobTest, SevenPagesFaceUpComeOutSevenToOneAsTheyWereDrawn) {
  Options options;
  options.pages = 7;
  options.output = Root() + "/facedown.pxl";
  JobReport report;
  std::string error;
  ASSERT_TRUE(PrintSampleJob(options, DRV_MODEL_FILE, &report, &error)) << error;
  options.faceUp = true;
  options.output = Root() + "/faceup.pxl";
  ASSERT_TRUE(PrintSampleJob(options, DRV_MODEL_FILE, &report, &error)) << error;
  EXPECT_EQ(report.pages, 7u);
  const drvtest::XLTokens faceDown = Tokens(ReadBytes(Root() + "/facedown.pxl"));
  const drvtest::XLTokens faceUp = Tokens(ReadBytes(Root() + "/faceup.pxl"));
  ASSERT_TRUE(faceDown.ok) << faceDown.error;
  ASSERT_TRUE(faceUp.ok) << faceUp.error;
  EXPECT_EQ(PageNumbers(faceDown), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(PageNumbers(faceUp), (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
  // What each page draws; the state commands around them depend on the page before, which differs.
  std::vector<Lines> down = DrawnPages(faceDown);
  const std::vector<Lines> up = DrawnPages(faceUp);
  std::reverse(down.begin(), down.end());
  EXPECT_TRUE(down == up);
  const TextCounts downCounts = CountText(faceDown);
  EXPECT_GT(downCounts.text, 0u);
  EXPECT_GT(downCounts.fontHeaders, 0u);
  EXPECT_GT(downCounts.chars, 0u);
  EXPECT_EQ(CountText(faceUp), downCounts);
  std::vector<Lines> downTexts = PageTexts(faceDown);
  std::reverse(downTexts.begin(), downTexts.end());
  EXPECT_EQ(PageTexts(faceUp), downTexts);
  // The images too, byte for byte, in the reversed order.
  std::vector<std::vector<uint8_t>> downData, upData;
  for (const drvtest::XLCommand& command : faceDown.commands)
    if (command.hasData) downData.push_back(command.data);
  for (const drvtest::XLCommand& command : faceUp.commands)
    if (command.hasData) upData.push_back(command.data);
  EXPECT_EQ(downData.size(), upData.size());
  std::sort(downData.begin(), downData.end());
  std::sort(upData.begin(), upData.end());
  EXPECT_TRUE(downData == upData);
}

// Back to front: held on disk by the reverse-order filter and released last page first.
TEST_F(SampleJobTest, ThreePagesBackToFrontComeOutThreeToOne) {
  for (const int16_t order : {0, 1}) {
    Options options;
    options.pages = 3;
    options.pageOrder = order;
    options.output = Root() + "/order.pxl";
    JobReport report;
    std::string error;
    ASSERT_TRUE(PrintSampleJob(options, DRV_MODEL_FILE, &report, &error)) << error;
    const std::vector<uint8_t> job = ReadBytes(options.output);
    const drvtest::XLTokens tokens = Tokens(job);
    ASSERT_TRUE(tokens.ok) << tokens.error;
    EXPECT_EQ(PageNumbers(tokens), order == 1 ? (std::vector<int>{3, 2, 1}) : (std::vector<int>{1, 2, 3}));
  }
}

// The features that hold the pages on disk and play them later in another order print the text of the
// held pages as the job printed straight through does: the same runs, in fonts downloaded for them.
TEST_F(SampleJobTest, PagesHeldBackToFrontOrForABookletPrintTheirTextAsTheJobPrintedStraightThrough) {
  auto print = [&](Options options, const std::string& name) {
    options.pages = 6;
    options.output = Root() + "/" + name;
    JobReport report;
    std::string error;
    EXPECT_TRUE(PrintSampleJob(options, DRV_MODEL_FILE, &report, &error)) << error;
    return Tokens(ReadBytes(options.output));
  };
  // The runs of the job, in no particular order.
  auto runs = [](const drvtest::XLTokens& tokens) {
    Lines all;
    for (const Lines& page : PageTexts(tokens)) all.insert(all.end(), page.begin(), page.end());
    std::sort(all.begin(), all.end());
    return all;
  };
  const drvtest::XLTokens straight = print(Options{}, "straight.pxl");
  ASSERT_TRUE(straight.ok) << straight.error;
  const Lines expected = runs(straight);
  ASSERT_FALSE(expected.empty());
  const TextCounts counts = CountText(straight);

  Options backToFront;
  backToFront.pageOrder = 1;
  Options booklet;
  booklet.booklet = 1;
  for (const auto& [name, options] : {std::pair{"back to front", backToFront}, std::pair{"booklet", booklet}}) {
    SCOPED_TRACE(name);
    const drvtest::XLTokens tokens = print(options, "held.pxl");
    ASSERT_TRUE(tokens.ok) << tokens.error;
    EXPECT_EQ(runs(tokens), expected);
    const TextCounts held = CountText(tokens);
    EXPECT_EQ(held.text, counts.text);
    EXPECT_EQ(held.fontHeaders, counts.fontHeaders);
    EXPECT_EQ(held.chars, counts.chars);
  }
}

// Duplexed letterhead on the duplex unit: the pages come out back to front, a blank back side first, each
// page turned by half a turn.
TEST_F(SampleJobTest, DuplexedLetterheadComesOutBackToFrontTurned) {
  Options options;
  options.pages = 3;
  options.duplex = Duplex::kLongEdge;
  options.pageOrder = 0;
  options.mediaType = "Letterhead";
  options.output = Root() + "/letterhead.pxl";
  JobReport report;
  std::string error;
  ASSERT_TRUE(PrintSampleJob(options, DRV_MODEL_FILE, &report, &error)) << error;
  const std::vector<uint8_t> job = ReadBytes(options.output);
  const drvtest::XLTokens tokens = Tokens(job);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  std::vector<std::string> orientations;
  for (const drvtest::XLCommand& command : tokens.commands) {
    if (drvtest::XLOperatorName(command.op) != "BeginPage") continue;
    for (const drvtest::XLAttribute& a : command.attributes)
      if (drvtest::XLAttributeName(a.id) == "Orientation") orientations.push_back(a.value.Text());
  }
  EXPECT_EQ(PageNumbers(tokens), (std::vector<int>{0, 3, 2, 1}));
  EXPECT_EQ(orientations, std::vector<std::string>(4, "ubyte(2)"));
}

}  // namespace
}  // namespace drvhost
