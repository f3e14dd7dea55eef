// The host's PCL 5e job: the sample document printed on the PCL 5e model, read back whole with the PCL 5
// tokenizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "hostrun.h"
#include "options.h"
#include "printjob.h"
#include "uirun.h"
#include "sample.h"
#include "support/gl2_reader.h"
#include "support/pcl5_tokenizer.h"
#include "support/platform_fixture.h"
#include "winplat/control.h"

namespace drvhost {
namespace {

TEST(HostLanguageOption, PicksTheLanguageAndItsJobFile) {
  std::string error;
  auto pcl5 = ParseOptions({"--language", "pcl5"}, &error);
  ASSERT_TRUE(pcl5.has_value()) << error;
  EXPECT_EQ(pcl5->language, Language::kPcl5);
  auto xl = ParseOptions({"--language=pclxl"}, &error);
  ASSERT_TRUE(xl.has_value()) << error;
  EXPECT_EQ(xl->language, Language::kPclXl);
  EXPECT_EQ(ParseOptions({}, &error)->language, Language::kPclXl);
  EXPECT_FALSE(ParseOptions({"--language", "pcl6"}, &error).has_value());
  EXPECT_NE(UsageText().find("--language"), std::string::npos);
  EXPECT_STREQ(kDefaultPcl5Output, "drvhost-job.pcl");
}

// The language picks the printer model for every command: each one but remove takes the option.
TEST(HostLanguageOption, EveryCommandTakesIt) {
  // Each command with the options it needs besides.
  const std::vector<std::vector<std::string>> commands = {
      {"caps"}, {"devmode"}, {"convert", "--devmode", "in.dm", "--out", "out.dm"}, {"check", "--devmode", "in.dm"},
      {"properties"}, {"install"}};
  for (const auto& command : commands) {
    for (const char* language : {"pclxl", "pcl5", "ps"}) {
      SCOPED_TRACE(testing::Message() << command[0] << " --language " << language);
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--language", language});
      std::string error;
      EXPECT_TRUE(ParseOptions(args, &error).has_value()) << error;
    }
  }
  std::string error;
  EXPECT_FALSE(ParseOptions({"remove", "--language", "pcl5"}, &error).has_value());
}

class HostPcl5JobTest : public drvtest::PlatformFixture {};

// A DEVMODE made under each language answers from that language's model: the PCL 5e model's private
// part is not the PCL XL model's.
TEST_F(HostPcl5JobTest, ADevModeComesFromTheModelOfTheLanguage) {
  std::vector<std::vector<uint8_t>> made;
  for (const char* model : {DRV_MODEL_FILE, DRV_MODEL_FILE_PCL5}) {
    std::string error;
    const std::string out = Root() + "/dm-" + std::to_string(made.size());
    auto options = ParseOptions({"devmode", "--language", made.empty() ? "pclxl" : "pcl5", "--out", out}, &error);
    ASSERT_TRUE(options.has_value()) << error;
    std::string text;
    ASSERT_TRUE(RunUICommand(*options, model, DRVUI_LIBRARY_FILE, &text, &error)) << error;
    made.push_back(ReadBytes(out));
    ASSERT_EQ(made.back().size(), 1172u);
  }
  EXPECT_NE(made[0], made[1]);
}

// The sample through the engine as a PJL and PCL 5e job: its frame, pages and images, and its vector pages
// drawn in colour with QX-GL/2 figures.
TEST_F(HostPcl5JobTest, PrintsTheSampleAsAPjlAndPcl5eJob) {
  Options options;
  options.language = Language::kPcl5;
  options.output = Root() + "/job.pcl";
  JobReport report;
  std::string error;
  ASSERT_TRUE(PrintSampleJob(options, DRV_MODEL_FILE_PCL5, &report, &error)) << error;
  EXPECT_EQ(report.pages, static_cast<uint32_t>(kSamplePages));
  const std::vector<uint8_t> bytes = ReadBytes(options.output);
  ASSERT_EQ(report.bytes, bytes.size());

  const drvtest::Pcl5Tokens tokens = drvtest::Pcl5Tokenize(bytes);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  ASSERT_FALSE(tokens.tokens.empty());
  EXPECT_EQ(tokens.tokens.front().kind, drvtest::Pcl5Token::Kind::kUel);
  EXPECT_EQ(tokens.tokens.back().kind, drvtest::Pcl5Token::Kind::kUel);
  bool enters_pcl = false;
  for (const auto& t : tokens.tokens) enters_pcl |= t.kind == drvtest::Pcl5Token::Kind::kPjl && t.value == "@PJL ENTER LANGUAGE=PCL";
  EXPECT_TRUE(enters_pcl);
  // The job header once, then each page printed and ejected.
  EXPECT_EQ(tokens.Count("E"), 1u);
  EXPECT_EQ(tokens.tokens[*tokens.Find("&uD")].Integer(), 600);
  EXPECT_EQ(tokens.Count("&lX"), static_cast<size_t>(kSamplePages));
  size_t form_feeds = 0;
  for (const auto& t : tokens.tokens) form_feeds += t.kind == drvtest::Pcl5Token::Kind::kControl && t.name == "\x0c";
  EXPECT_EQ(form_feeds, static_cast<size_t>(kSamplePages));
  // Every QX-GL/2 interval is closed again.
  EXPECT_EQ(tokens.Count("%B"), tokens.Count("%A"));
  // The images decode back to whole rows.
  size_t images = 0;
  for (size_t start : tokens.FindAll("*rA")) {
    size_t at = start;
    while (at > 0 && tokens.tokens[at].name != "*rS") --at;
    const int32_t width = tokens.tokens[at].Integer();
    const auto raster = drvtest::Pcl5ReadRaster(tokens, at, (width + 7) / 8);
    ASSERT_TRUE(raster.ok) << raster.error;
    EXPECT_FALSE(raster.rows.empty());
    ++images;
  }
  EXPECT_GE(images, 1u);

  // The spooler holds one page end per page, the last one included.
  const std::vector<winplat::control::Job> jobs = winplat::control::Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].pageEnds.size(), static_cast<size_t>(kSamplePages));
  EXPECT_EQ(std::vector<uint8_t>(jobs[0].bytes.begin(), jobs[0].bytes.end()), bytes);

  // The drawing. The pages, split at their form feeds.
  std::vector<std::vector<const drvtest::Pcl5Token*>> pages(1);
  for (const auto& t : tokens.tokens) {
    if (t.kind == drvtest::Pcl5Token::Kind::kControl && t.name == "\x0c") {
      pages.emplace_back();
    } else {
      pages.back().push_back(&t);
    }
  }
  pages.pop_back();
  ASSERT_EQ(pages.size(), static_cast<size_t>(kSamplePages));
  auto count = [](const std::vector<const drvtest::Pcl5Token*>& page, const std::string& name) {
    return std::count_if(page.begin(), page.end(), [&](const drvtest::Pcl5Token* t) { return t->name == name; });
  };
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(testing::Message() << "page " << p);
    const auto& page = pages[p];
    // The model prints in colour: nine palettes on every page, the vector colours in palette 1.
    EXPECT_EQ(count(page, "&pI"), 9);
    // Each polygon buffer opened is closed and painted.
    int open = 0;
    for (const drvtest::Pcl5Token* t : page) {
      if (t->name != "PM") continue;
      const int mode = t->Integer();
      if (mode == 0) {
        EXPECT_EQ(open, 0);
        open = 1;
      } else {
        EXPECT_EQ(open, 1) << "PM" << mode << " outside a polygon";
        if (mode == 2) open = 0;
      }
    }
    EXPECT_EQ(open, 0);
    for (const drvtest::Pcl5Token* t : page) {
      if (t->name != "PE") continue;
      const auto read = drvtest::Gl2DecodePolyline(t->value);
      EXPECT_TRUE(read.ok) << read.error;
      EXPECT_FALSE(read.moves.empty());
    }
    // Every vector page draws figures: filled or edged polygons, or quick rectangles; all pages carry
    // their number as filled squares. The page of text prints characters instead.
    EXPECT_GT(count(page, "FP") + count(page, "EP") + count(page, "RQ"), 0);
    const size_t printed = std::count_if(page.begin(), page.end(), [](const drvtest::Pcl5Token* t) {
      return t->kind == drvtest::Pcl5Token::Kind::kText && !t->value.empty();
    });
    if (p == static_cast<size_t>(kSampleTextPage)) {
      EXPECT_GT(printed, 0u);
    } else if (p != static_cast<size_t>(kSampleImagePage)) {
      EXPECT_GT(count(page, "FP") + count(page, "EP"), 0);
    }
  }
  // Over the sample: curves, caps and joins, a dashed line and back to solid, a rectangle clip window,
  // a see-through fill, colours of both pens.
  EXPECT_GT(tokens.Count("BZ"), 0u);
  std::vector<std::string> line_attributes;
  for (size_t i : tokens.FindAll("LA")) line_attributes.push_back(tokens.tokens[i].value.substr(0, 2));
  EXPECT_NE(std::find(line_attributes.begin(), line_attributes.end(), "1,"), line_attributes.end());
  EXPECT_NE(std::find(line_attributes.begin(), line_attributes.end(), "2,"), line_attributes.end());
  EXPECT_GT(tokens.Count("UL"), 0u);
  bool dashed = false;
  for (size_t i : tokens.FindAll("LT")) dashed |= drvtest::Gl2Numbers(tokens.tokens[i].value).size() == 3;
  EXPECT_TRUE(dashed);
  bool window = false;
  for (size_t i : tokens.FindAll("IW")) window |= drvtest::Gl2Numbers(tokens.tokens[i].value).size() == 4;
  EXPECT_TRUE(window);
  // The see-through fill masks the page with its paint (destination AND pattern: 160), and the paint
  // after it copies again (pattern: 240).
  const std::vector<size_t> operations = tokens.FindAll("MC");
  const auto masked = std::find_if(operations.begin(), operations.end(),
                                   [&](size_t i) { return tokens.tokens[i].value == "1,160"; });
  ASSERT_NE(masked, operations.end());
  EXPECT_TRUE(std::any_of(masked, operations.end(), [&](size_t i) { return tokens.tokens[i].value == "1,240"; }));
  std::vector<int> pens;
  for (size_t i : tokens.FindAll("PC")) pens.push_back(static_cast<int>(drvtest::Gl2Numbers(tokens.tokens[i].value)[0]));
  EXPECT_NE(std::find(pens.begin(), pens.end(), 1), pens.end());
  EXPECT_NE(std::find(pens.begin(), pens.end(), 2), pens.end());
}

// Where a page's first image lands, in dots: the cursor it starts at and the width it covers (the
// destination in decipoints, or the raster's own width when the driver scaled it).
struct PlacedImage {
  int32_t x = 0, y = 0, width = 0;
};

std::optional<PlacedImage> FirstImage(const drvtest::Pcl5Tokens& tokens) {
  const std::optional<size_t> start = tokens.Find("*rA");
  if (!start) return std::nullopt;
  PlacedImage placed;
  std::optional<double> decipoints;
  for (size_t i = 0; i < *start; ++i) {
    const drvtest::Pcl5Token& t = tokens.tokens[i];
    if (t.name == "*pX") placed.x = t.Integer();
    if (t.name == "*pY") placed.y = t.Integer();
    if (t.name == "*tH") decipoints = t.Number();
    if (t.name == "*rS") placed.width = t.Integer();
  }
  if (decipoints) placed.width = static_cast<int32_t>(*decipoints * 600 / 720 + 0.5);
  return placed;
}

// In vector mode the engine hands the driver the page's own coordinates, which the page scale scales:
// an image of a page printed at half scale lands at half the distance from the page's origin and half as
// wide as on the page at full scale, whether it is copied at its size or stretched.
TEST_F(HostPcl5JobTest, AVectorPagesImagesScaleWithThePage) {
  struct Case {
    const char* name;
    int width;  // drawn, from a 100 x 60 image
  };
  const Case cases[] = {{"copied", 100}, {"stretched", 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bgr(100 * 60 * 3, 0x40);
    const DcPageDrawer draw = [&](HDC dc, int) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof info.bmiHeader;
      info.bmiHeader.biWidth = 100;
      info.bmiHeader.biHeight = -60;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 24;
      info.bmiHeader.biCompression = BI_RGB;
      return StretchDIBits(dc, 1200, 1600, c.width, c.width * 60 / 100, 0, 0, 100, 60, bgr.data(), &info,
                           DIB_RGB_COLORS, SRCCOPY) != 0;
    };
    std::vector<PlacedImage> placed;
    for (const int scale : {100, 50}) {
      Options options;
      options.language = Language::kPcl5;
      options.renderMode = 1;
      options.scale = scale;
      std::vector<uint8_t> job;
      std::string error;
      ASSERT_TRUE(PrintDrawnThroughEngine(options, DRV_MODEL_FILE_PCL5, 1, draw, &job, &error)) << error;
      const drvtest::Pcl5Tokens tokens = drvtest::Pcl5Tokenize(job);
      ASSERT_TRUE(tokens.ok) << tokens.error;
      const std::optional<PlacedImage> image = FirstImage(tokens);
      ASSERT_TRUE(image.has_value()) << "no image at scale " << scale;
      placed.push_back(*image);
    }
    // 1200 and 1600 dots from the page's origin at full scale, 600 and 800 at half.
    EXPECT_NEAR(placed[0].x - placed[1].x, 600, 1);
    EXPECT_NEAR(placed[0].y - placed[1].y, 800, 1);
    EXPECT_NEAR(placed[0].width, c.width, 1);
    EXPECT_NEAR(placed[1].width, c.width / 2, 1);
  }
}

}  // namespace
}  // namespace drvhost
