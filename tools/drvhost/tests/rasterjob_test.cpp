// Rasterized pages through the engine: the graphics library's bands, read back by the raster page reader,
// against the engine's own drawing of the same calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "classes.h"
#include "compare.h"
#include "core/attrib.h"
#include "core/valattr.h"
#include "jobshown.h"
#include "jobsettings.h"
#include "printjob.h"
#include "winplat/control.h"
#include "printer/jobctl.h"
#include "prnsetup.h"
#include "sample.h"
#include "support/platform_fixture.h"
#include "support/xlraster_reader.h"
#include "winplat/gdicontrol.h"

namespace drvhost {
namespace {

// The raster compression without loss (setting 405).
constexpr int16_t kLosslessRaster = 1;
// Colour printed as grey, which makes the device's bands 8-bit grey.
constexpr int16_t kGreyPrinting = 3;

class RasterJobTest : public drvtest::PlatformFixture {
 protected:
  // Options whose DEVMODE (a file of the test's root) asks for the render mode and the raster
  // compression without loss, on the paper, at the scale (percent), in colour or grey. The printer is set
  // up by a first job of no pages.
  Options RasterOptions(int16_t renderMode, const std::string& paper, int16_t scale = 100, bool grey = false) {
    Options options;
    options.paper = paper;
    std::vector<uint8_t> job;
    std::string error;
    EXPECT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, {}, &job, &error)) << error;
    std::ifstream in(DRV_MODEL_FILE, std::ios::binary);
    const std::vector<uint8_t> model{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<uint8_t> devMode;
    const auto change = [&](GObject* settings) {
      GObject* printing = settings->FindById(attrid::kPrinting);
      if (auto* size = FindKind<GValueAttribute>(printing, attrid::kPaper)) size->SetValue(*PaperCode(paper));
      if (auto* percent = FindKind<GValueAttribute>(printing, attrid::kScale)) {
        percent->SetValue(scale);
      } else {
        printing->AddChild(new GValueAttribute(scale, attrid::kScale));
      }
      GObject* document = settings->FindById(attrid::kPrintingDocument);
      FindKind<GValueAttribute>(document, attrid::kRenderMode)->SetValue(renderMode);
      FindKind<GValueAttribute>(document, attrid::kRasterCompression)->SetValue(kLosslessRaster);
      if (grey) FindKind<GValueAttribute>(document, attrid::kPrintColorAsGray)->SetValue(kGreyPrinting);
    };
    RegisterSharedClasses(DriverLibrary::Graphics);
    EXPECT_TRUE(MakeJobDevMode(kPrinterName, model, change, &devMode, &error)) << error;
    UnregisterSharedClasses(DriverLibrary::Graphics);
    options.devmode = Root() + "/raster.dm";
    std::ofstream(options.devmode, std::ios::binary)
        .write(reinterpret_cast<const char*>(devMode.data()), static_cast<std::streamsize>(devMode.size()));
    return options;
  }
};

// The page printed alone, read back on the reference's physical page, equals the reference pixel for
// pixel: every pixel, edges included, but those of the hatched areas the reference leaves out (the
// printer's hatch cells are its own). With `grey` the reference is drawn in 8-bit grey.
void ExpectPageEqualsItsReference(const Options& options, int page, bool grey = false) {
  ReferenceImage reference;
  drvtest::XLRasterPages read;
  std::string error;
  ASSERT_TRUE(PrintAndReadBack(options, DRV_MODEL_FILE, page, &reference, &read, &error, 100, grey)) << error;
  ASSERT_EQ(read.pages.size(), 1u);
  EXPECT_GT(read.pages[0].images, 0);
  EXPECT_EQ(read.pages[0].otherDrawing, 0);
  const std::vector<uint32_t>& printed = read.pages[0].pixels;
  size_t differ = 0, first = 0;
  const auto width = static_cast<size_t>(reference.image.width);
  const auto leftOut = [&](size_t p) {
    const auto x = static_cast<LONG>(p % width), y = static_cast<LONG>(p / width);
    return std::any_of(reference.leftOut.begin(), reference.leftOut.end(), [&](const RECT& r) {
      return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    });
  };
  for (size_t p = 0; p < printed.size(); ++p) {
    if (printed[p] == reference.image.pixels[p] || leftOut(p)) continue;
    if (differ++ == 0) first = p;
  }
  EXPECT_EQ(differ, 0u) << "first at (" << first % width << ", " << first / width << "): " << std::hex
                        << printed[first] << " for " << reference.image.pixels[first];
}

// All rasterized, each page a test of its own.
TEST_F(RasterJobTest, AllRasterizedThePageOfRectanglesEqualsTheEnginesDrawing) {
  ExpectPageEqualsItsReference(RasterOptions(GJobController::kRasterAll, "a5"), 0);
}

// The pages of polygons, paths and curves, lines and clips: the engine hands a device that takes no
// curves its curves flattened, and strokes of wide pens and fills cross the bands' edges.
class RasterCurvePageTest : public RasterJobTest, public ::testing::WithParamInterface<int> {};

TEST_P(RasterCurvePageTest, AllRasterizedThePageEqualsTheEnginesDrawing) {
  ExpectPageEqualsItsReference(RasterOptions(GJobController::kRasterAll, "a5"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(CurvePages, RasterCurvePageTest, ::testing::Values(1, 2, 3));

TEST_F(RasterJobTest, AllRasterizedThePageOfImagesEqualsTheEnginesDrawing) {
  ExpectPageEqualsItsReference(RasterOptions(GJobController::kRasterAll, "a5"), kSampleImagePage);
}

// Text of all-rasterized pages is drawn into the bands by the engine.
TEST_F(RasterJobTest, AllRasterizedThePageOfTextEqualsTheEnginesDrawing) {
  ExpectPageEqualsItsReference(RasterOptions(GJobController::kRasterAll, "a5"), kSampleTextPage);
}

// The grey job: 8-bit bands against the engine's drawing in 8-bit grey.
TEST_F(RasterJobTest, AllRasterizedInGreyThePageOfRectanglesEqualsTheEnginesGreyDrawing) {
  ExpectPageEqualsItsReference(RasterOptions(GJobController::kRasterAll, "a5", 100, true), 0, true);
}

// Images in the grey job: the bands' grey of each colour is the grey of the engine's 8-bit drawing.
TEST_F(RasterJobTest, AllRasterizedInGreyThePageOfImagesEqualsTheEnginesGreyDrawing) {
  ExpectPageEqualsItsReference(RasterOptions(GJobController::kRasterAll, "a5", 100, true), kSampleImagePage, true);
}

// Graphics as raster, a page without text: its bands are the whole page.
TEST_F(RasterJobTest, GraphicsRasterizedThePageOfImagesEqualsTheEnginesDrawing) {
  ExpectPageEqualsItsReference(RasterOptions(GJobController::kRasterGraphics, "a5"), kSampleImagePage);
}

// The compressions of the job's images: the CompressMode of each ReadImage block.
std::multiset<std::string> ImageCompressions(const std::vector<uint8_t>& job) {
  std::multiset<std::string> modes;
  for (const drvtest::XLCommand& command : Tokens(job).commands) {
    if (drvtest::XLOperatorName(command.op) != "ReadImage") continue;
    const std::string text = command.Text();
    const size_t at = text.find("CompressMode=");
    if (at != std::string::npos) modes.insert(text.substr(at, text.find(' ', at) - at));
  }
  return modes;
}

// The raster compression (setting 405) against what the page is: a band is the driver's own drawing of
// the page and goes without loss unless the job asks for the most compression; an application's
// photograph printed as vector art keeps JPEG.
TEST_F(RasterJobTest, BandsGoWithoutLossUnlessTheJobAsksForTheMostCompression) {
  const std::string jpeg = "CompressMode=ubyte(2)", deltaRow = "CompressMode=ubyte(3)";
  const struct {
    const char* name;
    int16_t renderMode;
    int16_t compression;
    int page;
    bool anyJpeg;
  } cases[] = {
      {"bands of flat shapes, automatic", GJobController::kRasterAll, 0, 0, false},
      {"bands of flat shapes, lossless", GJobController::kRasterAll, 1, 0, false},
      {"bands of the photograph, automatic", GJobController::kRasterAll, 0, kSampleImagePage, false},
      {"bands of the photograph, the most compression", GJobController::kRasterAll, 2, kSampleImagePage, true},
      {"the application's photograph, automatic", GJobController::kVector, 0, kSampleImagePage, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Options asked;
    asked.paper = "a5";
    asked.renderMode = c.renderMode;
    asked.rasterCompression = c.compression;
    std::vector<uint8_t> job;
    std::string error;
    // The rendering mode, which no page of the PCL XL sheet offers, carried by the DEVMODE.
    Options options;
    ASSERT_TRUE(WithSettingsDevMode(asked, DRV_MODEL_FILE, Root(), &options, &error)) << error;
    const int pages[] = {c.page};
    ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error)) << error;
    const auto modes = ImageCompressions(job);
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.count(jpeg) > 0, c.anyJpeg);
    if (!c.anyJpeg && c.renderMode == GJobController::kRasterAll) {
      EXPECT_EQ(modes.count(deltaRow), modes.size());
    }
  }
}

// The automatic compression of the model: the bands of flat shapes equal the engine's drawing, pixel for
// pixel.
TEST_F(RasterJobTest, AllRasterizedWithTheAutomaticCompressionThePageOfRectanglesEqualsTheEnginesDrawing) {
  Options asked;
  asked.paper = "a5";
  asked.renderMode = GJobController::kRasterAll;
  asked.rasterCompression = 0;
  Options options;
  std::string error;
  ASSERT_TRUE(WithSettingsDevMode(asked, DRV_MODEL_FILE, Root(), &options, &error)) << error;
  ExpectPageEqualsItsReference(options, 0);
}

// The page printed alone at half scale, its bands scaled by the engine (which asks the driver for them)
// or by the driver itself, equals the engine's own drawing at half size, but for the pixels at edges.
void ExpectPageAtHalfSize(const Options& options, int page, bool engineScales) {
  SCOPED_TRACE(engineScales ? "scaled by the engine" : "scaled by the driver");
  winplat::gdi::control::SetQueryPerBandInfo(engineScales);
  ReferenceImage half;
  drvtest::XLRasterPages read;
  std::string error;
  const bool printed = PrintAndReadBack(options, DRV_MODEL_FILE, page, &half, &read, &error, 50);
  winplat::gdi::control::SetQueryPerBandInfo(true);
  ASSERT_TRUE(printed) << error;
  ASSERT_EQ(read.pages.size(), 1u);
  const pagecmp::Image image{read.pages[0].width, read.pages[0].height, read.pages[0].pixels};
  const auto result = pagecmp::Compare(image, half.image, pagecmp::Options{});
  ASSERT_TRUE(result.has_value());
  EXPECT_GT(result->counted, 0);
  EXPECT_EQ(result->differ, 0);
}

// A page scale of one half set on the job: the bands hold the page of images at half its size.
TEST_F(RasterJobTest, AtHalfScaleThePageIsTheDrawingAtHalfSize) {
  const Options options = RasterOptions(GJobController::kRasterAll, "a5", 50);
  for (const bool engineScales : {true, false}) ExpectPageAtHalfSize(options, kSampleImagePage, engineScales);
}

// The page of wide outlines at half scale: the pens are half as wide, whoever scales.
TEST_F(RasterJobTest, AtHalfScaleTheEnginesBandsDrawPensHalfAsWide) {
  ExpectPageAtHalfSize(RasterOptions(GJobController::kRasterAll, "a5", 50), 2, true);
}

TEST_F(RasterJobTest, AtHalfScaleTheDriverDrawsPensHalfAsWide) {
  ExpectPageAtHalfSize(RasterOptions(GJobController::kRasterAll, "a5", 50), 2, false);
}

// A hatched rectangle painted at a brush origin off the hatch's grid, at half scale (an origin that halves
// exactly): the driver, when it scales the band itself, moves the brush origin with the page as the engine
// does, so the hatch lies where the engine's own scaling puts it.
TEST_F(RasterJobTest, AtHalfScaleAPatternBlitKeepsItsBrushOriginWhoeverScales) {
  const Options options = RasterOptions(GJobController::kRasterAll, "a5", 50);
  const DcPageDrawer draw = [](HDC dc, int) {
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 160));
    bool ok = hatch != nullptr && SetBrushOrgEx(dc, 6, 10, nullptr);
    HGDIOBJ previous = ok ? SelectObject(dc, hatch) : nullptr;
    ok = ok && PatBlt(dc, 400, 400, 1200, 900, PATCOPY);
    if (previous != nullptr) SelectObject(dc, previous);
    if (hatch != nullptr) DeleteObject(hatch);
    return ok;
  };
  std::vector<std::vector<uint32_t>> pages;
  for (const bool engineScales : {true, false}) {
    SCOPED_TRACE(engineScales ? "scaled by the engine" : "scaled by the driver");
    winplat::gdi::control::SetQueryPerBandInfo(engineScales);
    std::vector<uint8_t> job;
    std::string error;
    const bool printed = PrintDrawnThroughEngine(options, DRV_MODEL_FILE, 1, draw, &job, &error);
    winplat::gdi::control::SetQueryPerBandInfo(true);
    ASSERT_TRUE(printed) << error;
    const drvtest::XLRasterPages read = drvtest::XLReadRasterPages(Tokens(job), {3500, 5000, 75, 75});
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.pages.size(), 1u);
    pages.push_back(read.pages[0].pixels);
  }
  ASSERT_EQ(pages[0].size(), pages[1].size());
  size_t differ = 0, inked = 0;
  for (size_t p = 0; p < pages[0].size(); ++p) {
    differ += pages[0][p] != pages[1][p] ? 1 : 0;
    inked += pages[0][p] != 0xFFFFFFu ? 1 : 0;
  }
  EXPECT_GT(inked, 0u);
  EXPECT_EQ(differ, 0u);
}

// Graphics rasterized, text left to the printer: on a scaled page the engine is asked for the bands at
// the device's resolution and the driver scales them, whether or not the engine asks.
TEST_F(RasterJobTest, GraphicsRasterizedAtHalfScaleThePageIsTheDrawingAtHalfSize) {
  const Options options = RasterOptions(GJobController::kRasterGraphics, "a5", 50);
  for (const bool engineScales : {true, false}) ExpectPageAtHalfSize(options, kSampleImagePage, engineScales);
}

// The text the printer draws on a page of rasterized graphics is placed by the page's transform: at half
// scale the job's text runs, their places and their band clips are those of the page at full scale, each
// band's runs once, and the page's transform halves them all.
TEST_F(RasterJobTest, GraphicsRasterizedAtHalfScaleTheTextRunsAreThoseOfTheFullPage) {
  // Each run with the cursor it starts at, and the clips (the bands' images have their cursors at the
  // scaled band tops and are not runs).
  const auto textOf = [](const drvtest::XLTokens& tokens) {
    std::vector<std::string> lines;
    std::string cursor;
    for (const drvtest::XLCommand& c : tokens.commands) {
      const std::string op = drvtest::XLOperatorName(c.op);
      if (op == "SetCursor") cursor = c.Text();
      if (op == "Text") lines.push_back(cursor + " " + c.Text());
      if (op == "SetClipRectangle") lines.push_back(c.Text());
    }
    return lines;
  };
  const int pages[] = {kSampleTextPage};
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> scales;
  for (const int16_t scale : {int16_t{100}, int16_t{50}}) {
    std::vector<uint8_t> job;
    std::string error;
    ASSERT_TRUE(PrintSamplePages(RasterOptions(GJobController::kRasterGraphics, "a5", scale), DRV_MODEL_FILE, pages, &job, &error))
        << error;
    const drvtest::XLTokens tokens = Tokens(job);
    ASSERT_TRUE(tokens.ok) << tokens.error;
    runs.push_back(textOf(tokens));
    std::string scaled;
    for (const drvtest::XLCommand& c : tokens.commands) {
      if (drvtest::XLOperatorName(c.op) == "SetPageScale") scaled = c.Text();
    }
    scales.push_back(scaled);
  }
  EXPECT_GT(std::count_if(runs[0].begin(), runs[0].end(),
                          [](const std::string& l) { return l.find(" Text ") != std::string::npos; }),
            0);
  EXPECT_EQ(runs[1], runs[0]);
  EXPECT_EQ(scales[1], "SetPageScale PageScale=real32_xy(0.5,0.5)");
}

}  // namespace
}  // namespace drvhost
