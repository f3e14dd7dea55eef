// Every render mode over every way of placing pages on the paper, in every page language: the sample
// document printed with its graphics (or all of it) as band images prints, sheet for sheet, what the same
// job printed as vectors prints, text included. The sheets are read by the independent interpreters (PCL XL
// and PCL 5e by the judge, PostScript by the renderer) at a low resolution and compared in blocks, so that a
// shape moved, scaled twice, cut off, left out or painted over shows in whole blocks. Each case is one page
// language and one layout, so that CTest runs them side by side; each of its three jobs is made once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "compare.h"
#include "jobsettings.h"
#include "langjudge.h"
#include "options.h"
#include "printer/jobctl.h"
#include "printjob.h"
#include "winplat/control.h"
#include "sample.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

// The sheets are read at this resolution and compared in blocks of kBlock x kBlock of their pixels. The
// interpreters average images rather than sample them, so that a band's fine hatch keeps its tint
// (sampled, its lines of one printer dot fall between the pixels at some scales).
constexpr int kReadDpiRendermatrix = 75;
constexpr int kBlock = 6;
// A block matches when a block of the other sheet at most one block away has the same mean within this
// much per channel: a shape's edge a dot or two off, a pen a dot wider and the printer's hatch cells move
// a block's mean a little or move it to its neighbour; a shape missing, scaled twice or painted over does
// not match anywhere near.
constexpr int kTolerance = 64;
// A block counts as ink when a channel of its mean lies below this.
constexpr int kPaper = 235;
// The sheets' margins outside the printable area (a little more than the printers' 1/8 inch), in pixels:
// the vector job's drawing of an enlarged page runs on into them, the bands end at the printable area.
constexpr int kMargin = 12;
// The share of a sheet's blocks that may find no match.
constexpr double kLimit = 0.01;

enum class LayoutRendermatrix { kOne, kTwoUp, kFourUp, kBooklet, kHalf, kLarger, kFitToExecutive };

struct MatrixCase {
  Language language;
  LayoutRendermatrix layout;
};

std::string LanguageNameRendermatrix(Language language) {
  switch (language) {
    case Language::kPcl5: return "Pcl5e";
    case Language::kPostScript: return "PostScript";
    default: return "PclXl";
  }
}

std::string LayoutName(LayoutRendermatrix layout) {
  switch (layout) {
    case LayoutRendermatrix::kOne: return "OnePage";
    case LayoutRendermatrix::kTwoUp: return "TwoUp";
    case LayoutRendermatrix::kFourUp: return "FourUp";
    case LayoutRendermatrix::kBooklet: return "Booklet";
    case LayoutRendermatrix::kHalf: return "Scale50";
    case LayoutRendermatrix::kLarger: return "Scale150";
    default: return "FitToExecutive";
  }
}

Options OptionsOf(const MatrixCase& c, int16_t renderMode) {
  Options options;
  options.language = c.language;
  options.renderMode = renderMode;
  switch (c.layout) {
    case LayoutRendermatrix::kTwoUp: options.pagesPerSheet = 2; break;
    case LayoutRendermatrix::kFourUp: options.pagesPerSheet = 4; break;
    case LayoutRendermatrix::kBooklet: options.booklet = 1; break;
    case LayoutRendermatrix::kHalf: options.scale = 50; break;
    case LayoutRendermatrix::kLarger: options.scale = 150; break;
    case LayoutRendermatrix::kFitToExecutive: options.fitTo = "executive"; break;
    default: break;
  }
  return options;
}

bool InkedRendermatrix(uint32_t pixel) {
  return static_cast<int>(pixel >> 16 & 0xFF) < kPaper || static_cast<int>(pixel >> 8 & 0xFF) < kPaper ||
         static_cast<int>(pixel & 0xFF) < kPaper;
}

bool Near(uint32_t a, uint32_t b) {
  for (const int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > kTolerance) return false;
  }
  return true;
}

// Whether block (x, y) of `from` has a block of `in` at most one block away with the same mean.
bool Matched(const pagecmp::Image& from, const pagecmp::Image& in, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int qx = x + dx, qy = y + dy;
      if (qx >= 0 && qy >= 0 && qx < in.width && qy < in.height && Near(from.At(x, y), in.At(qx, qy))) return true;
    }
  }
  return false;
}

struct SheetDifference {
  long long blocks = 0;  // blocks compared
  long long inked = 0;   // of them, blocks with ink on either sheet
  long long differ = 0;  // blocks of either sheet that find no match in the other
};

// The blocks of the sheet (in blocks of kBlock pixels) where the two sheets find no match.
std::vector<bool> Unmatched(const pagecmp::Image& first, const pagecmp::Image& second) {
  const pagecmp::Image a = pagecmp::Reduce(first, kBlock), b = pagecmp::Reduce(second, kBlock);
  std::vector<bool> unmatched(a.pixels.size(), false);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      unmatched[static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)] =
          !Matched(a, b, x, y) || !Matched(b, a, x, y);
    }
  }
  return unmatched;
}

// The blocks of the two sheets, within the printable area and outside `leftOut` (blocks, when given),
// that find no match; nullopt when the sizes differ.
std::optional<SheetDifference> Difference(const pagecmp::Image& expected, const pagecmp::Image& printed,
                                          const std::vector<bool>& leftOut) {
  if (expected.width != printed.width || expected.height != printed.height) return std::nullopt;
  const pagecmp::Image a = pagecmp::Reduce(expected, kBlock), b = pagecmp::Reduce(printed, kBlock);
  const std::vector<bool> unmatched = Unmatched(expected, printed);
  const int margin = (kMargin + kBlock - 1) / kBlock;
  SheetDifference d;
  for (int y = margin; y < a.height - margin; ++y) {
    for (int x = margin; x < a.width - margin; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x);
      ++d.blocks;
      if (!InkedRendermatrix(a.pixels[i]) && !InkedRendermatrix(b.pixels[i])) continue;
      ++d.inked;
      if (unmatched[i] && (leftOut.size() != unmatched.size() || !leftOut[i])) ++d.differ;
    }
  }
  return d;
}

class RenderMatrixTest : public drvtest::PlatformFixture, public ::testing::WithParamInterface<MatrixCase> {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    const Language language = GetParam().language;
    if (language == Language::kPostScript ? !drvtest::HaveGhostscript() : access(DRV_JUDGE, X_OK) != 0)
      GTEST_SKIP() << "no interpreter for " << LanguageNameRendermatrix(language);
  }

  // The sheets of the sample document printed with the options, as the interpreter draws them.
  std::vector<pagecmp::Image> Sheets(const Options& options, const std::string& what) {
    std::vector<int> pages;
    for (int page = 0; page < kSamplePages; ++page) pages.push_back(page);
    std::vector<uint8_t> job;
    std::string error;
    // A rendering mode no page of the sheet offers: the DEVMODE carries it, as an application may hand it over.
    Options printing;
    EXPECT_TRUE(WithSettingsDevMode(options, langjudge::ModelOf(options.language), winplat::control::Root(), &printing, &error))
        << what << ": " << error;
    EXPECT_TRUE(PrintSamplePages(printing, langjudge::ModelOf(options.language), pages, &job, &error)) << what << ": " << error;
    std::vector<pagecmp::Image> sheets;
    if (job.empty()) return sheets;
    const std::string resolution = "-r" + std::to_string(kReadDpiRendermatrix);
    if (options.language == Language::kPostScript) {
      const drvtest::GhostscriptRun run = drvtest::RunGhostscriptWith(
          std::string_view(reinterpret_cast<const char*>(job.data()), job.size()), {"-sDEVICE=png16m", "-dDOINTERPOLATE", resolution},
          "png");
      EXPECT_EQ(run.exit_code, 0) << what << ": " << run.output.substr(0, 2000);
      for (const std::string& file : run.png_pages) {
        if (auto image = pagecmp::Load(file)) sheets.push_back(std::move(*image));
      }
      drvtest::RemoveRunFolder(run);
      return sheets;
    }
    const std::string folder = Root() + "/judged-" + std::to_string(counter_++);
    std::filesystem::create_directories(folder);
    const std::string in = folder + "/job.prn";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
    std::string output;
    const int code = drvtest::RunProgram({DRV_JUDGE, "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", "-dDOINTERPOLATE",
                                          resolution, "-sOutputFile=" + folder + "/sheet-%d.png", in},
                                         &output);
    EXPECT_EQ(code, 0) << what << ": " << output.substr(0, 2000);
    for (int sheet = 1;; ++sheet) {
      auto image = pagecmp::Load(folder + "/sheet-" + std::to_string(sheet) + ".png");
      if (!image) break;
      sheets.push_back(std::move(*image));
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return sheets;
  }

 private:
  int counter_ = 0;
};

// Graphics as bands (text left to the printer) and everything as bands, against the vector job. The vector
// job counts where it matches the engine's drawing: for PCL 5e and PostScript, where it matches the PCL XL
// vector job of the same options (which the other tests hold to the engine's drawing), so that what the
// vector drawing of a language lacks (the PCL 5e job's hatched square) is not held against its bands.
TEST_P(RenderMatrixTest, BandedSheetsPrintWhatTheVectorJobPrints) {
  const MatrixCase c = GetParam();
  const std::vector<pagecmp::Image> vector = Sheets(OptionsOf(c, GJobController::kVector), "vector");
  ASSERT_FALSE(vector.empty());
  std::vector<std::vector<bool>> leftOut(vector.size());
  if (c.language != Language::kPclXl) {
    const std::vector<pagecmp::Image> drawing =
        Sheets(OptionsOf(MatrixCase{Language::kPclXl, c.layout}, GJobController::kVector), "PCL XL vector");
    ASSERT_EQ(drawing.size(), vector.size());
    for (size_t sheet = 0; sheet < vector.size(); ++sheet) {
      // The renderer reads a sheet printed across as a landscape page, the judge as a turned portrait one:
      // such a sheet is compared whole.
      if (drawing[sheet].width == vector[sheet].width && drawing[sheet].height == vector[sheet].height)
        leftOut[sheet] = Unmatched(drawing[sheet], vector[sheet]);
    }
  }
  for (const int16_t mode : {GJobController::kRasterGraphics, GJobController::kRasterAll}) {
    const std::string name = mode == GJobController::kRasterAll ? "all as bands" : "graphics as bands";
    SCOPED_TRACE(name);
    const std::vector<pagecmp::Image> banded = Sheets(OptionsOf(c, mode), name);
    ASSERT_EQ(banded.size(), vector.size());
    for (size_t sheet = 0; sheet < vector.size(); ++sheet) {
      const auto d = Difference(vector[sheet], banded[sheet], leftOut[sheet]);
      ASSERT_TRUE(d.has_value()) << "sheet " << sheet + 1 << ": sizes differ";
      EXPECT_GT(d->inked, 0) << "sheet " << sheet + 1;
      EXPECT_LE(static_cast<double>(d->differ), kLimit * static_cast<double>(d->blocks))
          << "sheet " << sheet + 1 << ": " << d->differ << " of " << d->blocks << " blocks (" << d->inked
          << " with ink) differ";
    }
  }
}

std::vector<MatrixCase> AllCases() {
  std::vector<MatrixCase> cases;
  for (const Language language : {Language::kPclXl, Language::kPcl5, Language::kPostScript}) {
    for (const LayoutRendermatrix layout : {LayoutRendermatrix::kOne, LayoutRendermatrix::kTwoUp, LayoutRendermatrix::kFourUp, LayoutRendermatrix::kBooklet, LayoutRendermatrix::kHalf,
                                LayoutRendermatrix::kLarger, LayoutRendermatrix::kFitToExecutive}) {
      cases.push_back({language, layout});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Matrix, RenderMatrixTest, ::testing::ValuesIn(AllCases()), [](const auto& info) {
  return LanguageNameRendermatrix(info.param.language) + LayoutName(info.param.layout);
});

}  // namespace
}  // namespace drvhost
