// Banded pages read by the independent PCL XL interpreter: pages rasterized by the graphics library at
// another scale than 1 (several pages on a sheet, a page scale) land where and as large as the same job's
// vector drawing puts them. Skipped where the interpreter is absent.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "compare.h"
#include "jobshown.h"
#include "printer/jobctl.h"
#include "jobsettings.h"
#include "printjob.h"
#include "winplat/control.h"
#include "sample.h"
#include "support/platform_fixture.h"
#include "winplat/wingdi.h"

namespace drvhost {
namespace {

// The sheets are read at half the printer's 600 dpi: two printer dots are one pixel.
constexpr int kReadDpi = 300;
constexpr int kDotsPerPixel = 600 / kReadDpi;
// The sheet's margins outside the printable area, in printer dots.
constexpr int kPrintableMargin = 76;

// Runs of rows (or columns) of a part of a page that hold ink, in pixels: [first, last).
struct InkRun {
  int first = 0, last = 0;
};

class BandJudgeTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    if (access(DRV_JUDGE, X_OK) != 0) GTEST_SKIP() << "no PCL XL interpreter at " << DRV_JUDGE;
  }

  // Page `page` (from 1) of the job as the interpreter draws it; nullopt, with a message, when it fails.
  std::optional<pagecmp::Image> Read(const std::vector<uint8_t>& job, int page, std::string* error) {
    const std::string in = Root() + "/judged.pxl", out = Root() + "/judged.png";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
    const std::string resolution = "-r" + std::to_string(kReadDpi);
    const std::string first = "-dFirstPage=" + std::to_string(page), last = "-dLastPage=" + std::to_string(page);
    const std::string output = "-sOutputFile=" + out;
    std::vector<const char*> args = {DRV_JUDGE,         "-q",          "-dNOPAUSE",   "-dBATCH", "-sDEVICE=png16m",
                                     resolution.c_str(), first.c_str(), last.c_str(), output.c_str(), in.c_str(),
                                     nullptr};
    const pid_t child = fork();
    if (child == 0) {
      std::freopen("/dev/null", "w", stdout);
      execv(DRV_JUDGE, const_cast<char* const*>(args.data()));
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      *error = "the interpreter failed on the job";
      return std::nullopt;
    }
    auto image = pagecmp::Load(out);
    if (!image) *error = "the interpreter wrote no page";
    return image;
  }

  // The job of `pages` pages printed with the options, each page drawn by `draw`.
  std::vector<uint8_t> Drawn(const Options& options, int pages, const DcPageDrawer& draw) {
    std::vector<uint8_t> job;
    std::string error;
    EXPECT_TRUE(PrintDrawnThroughEngine(SettingsDevMode(options), DRV_MODEL_FILE, pages, draw, &job, &error)) << error;
    return job;
  }

  // The job of one sample page printed with the options.
  std::vector<uint8_t> Sample(const Options& options, int page) {
    std::vector<uint8_t> job;
    std::string error;
    const int pages[] = {page};
    EXPECT_TRUE(PrintSamplePages(SettingsDevMode(options), DRV_MODEL_FILE, pages, &job, &error)) << error;
    return job;
  }

  // The options as a DEVMODE that carries their rendering mode, which no page of the PCL XL sheet offers.
  Options SettingsDevMode(const Options& options) {
    Options printing;
    std::string error;
    EXPECT_TRUE(WithSettingsDevMode(options, DRV_MODEL_FILE, winplat::control::Root(), &printing, &error)) << error;
    return printing;
  }
};

bool Inked(uint32_t pixel) {
  const auto channel = [pixel](int shift) { return static_cast<int>((pixel >> shift) & 0xFF); };
  return channel(0) < 192 || channel(8) < 192 || channel(16) < 192;
}

// The runs of rows (`rows`) or columns of the box [left, right) x [top, bottom) that hold ink.
std::vector<InkRun> InkRuns(const pagecmp::Image& image, bool rows, int left, int top, int right, int bottom) {
  right = std::min(right, image.width);
  bottom = std::min(bottom, image.height);
  std::vector<InkRun> runs;
  const int from = rows ? top : left, to = rows ? bottom : right;
  bool open = false;
  for (int i = from; i < to; ++i) {
    bool ink = false;
    for (int j = rows ? left : top; j < (rows ? right : bottom) && !ink; ++j) {
      ink = rows ? Inked(image.At(j, i)) : Inked(image.At(i, j));
    }
    if (ink && !open) runs.push_back(InkRun{i, i + 1});
    if (ink) runs.back().last = i + 1;
    open = ink;
  }
  return runs;
}

// The runs of the banded page equal those of the vector page, each end within `slack` pixels; only the
// first `count` runs when given.
void ExpectSameRuns(const std::vector<InkRun>& vector, const std::vector<InkRun>& banded, int slack, const char* what,
                    size_t count = 0) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(vector.empty());
  if (count == 0) {
    ASSERT_EQ(banded.size(), vector.size());
    count = vector.size();
  } else {
    ASSERT_GE(vector.size(), count);
    ASSERT_GE(banded.size(), count);
  }
  for (size_t i = 0; i < count; ++i) {
    EXPECT_NEAR(banded[i].first, vector[i].first, slack) << "run " << i;
    EXPECT_NEAR(banded[i].last, vector[i].last, slack) << "run " << i;
  }
}

// A black rectangle outlined in red, at the same place of every page.
bool DrawRectangle(HDC dc, int) {
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
  HPEN pen = CreatePen(PS_SOLID, 8, RGB(220, 0, 0));
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  const bool ok = Rectangle(dc, 900, 700, 2700, 2100) != FALSE;
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
  return ok;
}

struct NupCase {
  int perSheet;
  int16_t renderMode;
};

class NupBandTest : public BandJudgeTest, public ::testing::WithParamInterface<NupCase> {};

// Every page's rectangle lies on the sheet where the vector job puts it, as large: the page scale of the
// pages on a sheet is applied once, whoever asks for it.
TEST_P(NupBandTest, EachPagesRectangleLiesWhereTheVectorJobPutsIt) {
  const NupCase c = GetParam();
  Options options;
  options.pagesPerSheet = c.perSheet;
  options.renderMode = GJobController::kVector;
  const std::vector<uint8_t> vectorJob = Drawn(options, c.perSheet, DrawRectangle);
  options.renderMode = c.renderMode;
  const std::vector<uint8_t> bandedJob = Drawn(options, c.perSheet, DrawRectangle);
  std::string error;
  const auto vector = Read(vectorJob, 1, &error);
  ASSERT_TRUE(vector) << error;
  const auto banded = Read(bandedJob, 1, &error);
  ASSERT_TRUE(banded) << error;
  ASSERT_EQ(banded->width, vector->width);
  ASSERT_EQ(banded->height, vector->height);
  const int slack = 2 / kDotsPerPixel;
  const auto rows = InkRuns(*vector, true, 0, 0, vector->width, vector->height);
  ExpectSameRuns(rows, InkRuns(*banded, true, 0, 0, banded->width, banded->height), slack, "rows of the sheet");
  // The columns of each row of pages.
  for (const InkRun& row : rows) {
    ExpectSameRuns(InkRuns(*vector, false, 0, row.first, vector->width, row.last),
                   InkRuns(*banded, false, 0, row.first, banded->width, row.last), slack, "columns of a row of pages");
  }
}

INSTANTIATE_TEST_SUITE_P(PagesPerSheet, NupBandTest,
                         ::testing::Values(NupCase{2, GJobController::kRasterGraphics},
                                           NupCase{4, GJobController::kRasterGraphics},
                                           NupCase{9, GJobController::kRasterGraphics},
                                           NupCase{2, GJobController::kRasterAll},
                                           NupCase{4, GJobController::kRasterAll},
                                           NupCase{9, GJobController::kRasterAll}),
                         [](const auto& info) {
                           return std::to_string(info.param.perSheet) + "UpMode" +
                                  std::to_string(info.param.renderMode);
                         });

class ScaledBandTest : public BandJudgeTest, public ::testing::WithParamInterface<int> {};

// The page of text with everything rasterized, at the scale: each line of text lies where the vector job
// puts it, as tall, from the same left edge. Compared: the page number and the lines above those in the
// printer's resident fonts, which the vector job draws in the printer's own faces; the turned line at the
// right is left out.
TEST_P(ScaledBandTest, AllRasterizedTheLinesOfTextLieWhereTheVectorJobPutsThem) {
  const int scale = GetParam();
  Options options;
  options.scale = scale;
  options.renderMode = GJobController::kVector;
  const std::vector<uint8_t> vectorJob = Sample(options, kSampleTextPage);
  options.renderMode = GJobController::kRasterAll;
  const std::vector<uint8_t> bandedJob = Sample(options, kSampleTextPage);
  std::string error;
  const auto vector = Read(vectorJob, 1, &error);
  ASSERT_TRUE(vector) << error;
  const auto banded = Read(bandedJob, 1, &error);
  ASSERT_TRUE(banded) << error;
  // The text's column: left of the turned line.
  const int right = vector->width * 30 / 100 * scale / 100;
  const int slack = 2 / kDotsPerPixel;
  const auto lines = InkRuns(*vector, true, 0, 0, right, vector->height);
  const auto bandedLines = InkRuns(*banded, true, 0, 0, right, banded->height);
  constexpr size_t kEngineFaceLines = 12;
  constexpr size_t kOwnAdvancesLine = 9;
  ExpectSameRuns(lines, bandedLines, slack, "lines of the page", kEngineFaceLines);
  for (size_t i = 0; i < kEngineFaceLines && i < lines.size() && i < bandedLines.size(); ++i) {
    const auto left = InkRuns(*vector, false, 0, lines[i].first, right, lines[i].last);
    const auto bandedLeft = InkRuns(*banded, false, 0, lines[i].first, right, lines[i].last);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(bandedLeft.empty());
    // The line of a fixed increment of its own, enlarged: the driver's text bitmap places its first
    // glyph a few dots right of the printer's (its rows are checked above).
    if (scale > 100 && i == kOwnAdvancesLine) continue;
    EXPECT_NEAR(bandedLeft.front().first, left.front().first, slack) << "left edge of line " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledBandTest, ::testing::Values(50, 200));

// The page of rectangles enlarged, everything rasterized: no band is left empty or drawn at the page's
// own size, and the drawing lies where the vector job puts it.
TEST_F(BandJudgeTest, AllRasterizedAnEnlargedPageOfRectanglesHasNoGapBetweenItsBands) {
  Options options;
  options.scale = 200;
  options.renderMode = GJobController::kVector;
  const std::vector<uint8_t> vectorJob = Sample(options, 0);
  options.renderMode = GJobController::kRasterAll;
  const std::vector<uint8_t> bandedJob = Sample(options, 0);
  std::string error;
  const auto vector = Read(vectorJob, 1, &error);
  ASSERT_TRUE(vector) << error;
  const auto banded = Read(bandedJob, 1, &error);
  ASSERT_TRUE(banded) << error;
  const int slack = 2 / kDotsPerPixel;
  // The printable area: the vector job's drawing runs on into the sheet's margins, the bands end at it.
  const int margin = kPrintableMargin / kDotsPerPixel;
  const int right = vector->width - margin, bottom = vector->height - margin;
  ExpectSameRuns(InkRuns(*vector, true, margin, margin, right, bottom),
                 InkRuns(*banded, true, margin, margin, right, bottom), slack, "rows");
  ExpectSameRuns(InkRuns(*vector, false, margin, margin, right, bottom),
                 InkRuns(*banded, false, margin, margin, right, bottom), slack, "columns");
  pagecmp::Options compare{1, 48, {}};
  for (const pagecmp::Box& edge : {pagecmp::Box{0, 0, vector->width, margin}, pagecmp::Box{0, bottom, vector->width, margin},
                                   pagecmp::Box{0, 0, margin, vector->height}, pagecmp::Box{right, 0, margin, vector->height}}) {
    compare.leaveOut.push_back(edge);
  }
  const auto result = pagecmp::Compare(*vector, *banded, compare);
  ASSERT_TRUE(result.has_value());
  EXPECT_LT(result->share, 0.005);
}

}  // namespace
}  // namespace drvhost
