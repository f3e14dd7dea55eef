// Pages placed on the paper by scale, fit to paper and pages per sheet, alone and combined, printed in
// PCL 5e and PostScript as the PCL XL job prints them (whose page transforms pageplace_test.cpp judges):
// the page-number marks and every shape at the place and size the combination gives, in each language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "compare.h"
#include "jobsettings.h"
#include "langjudge.h"
#include "options.h"
#include "pagejudge.h"
#include "printjob.h"
#include "support/platform_fixture.h"
#include "winplat/control.h"

namespace drvhost {
namespace {

using langjudge::LanguageName;

constexpr int kDpiPlacejudge = 100;

struct Placement {
  const char* name;
  std::vector<std::string> args;
};

const Placement kPlacements[] = {
    {"TwoUpAtHalfScale", {"--pages-per-sheet", "2", "--scale", "50"}},
    {"TwoUpFittedToA4", {"--pages-per-sheet", "2", "--fit-to", "a4"}},
    {"FourUpA4FittedToLetter", {"--pages-per-sheet", "4", "--fit-to", "letter", "--paper", "a4"}},
    {"FourUpAt70Percent", {"--pages-per-sheet", "4", "--scale", "70"}},
    {"NineUpFittedToLegal", {"--pages-per-sheet", "9", "--fit-to", "legal"}},
    {"NineUpAt40Percent", {"--pages-per-sheet", "9", "--scale", "40"}},
};

// The part both images have: a renderer that turns the sheet may round its size a pixel the other way.
void CropToCommon(pagecmp::Image& a, pagecmp::Image& b) {
  const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  for (pagecmp::Image* image : {&a, &b}) {
    if (image->width == w && image->height == h) continue;
    pagecmp::Image cut;
    cut.width = w;
    cut.height = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) cut.pixels.push_back(image->At(x, y));
    *image = std::move(cut);
  }
}

// The image turned a quarter turn clockwise or back.
pagecmp::Image Turned(const pagecmp::Image& image, bool clockwise) {
  pagecmp::Image turned;
  turned.width = image.height;
  turned.height = image.width;
  turned.pixels.resize(image.pixels.size());
  for (int y = 0; y < turned.height; ++y) {
    for (int x = 0; x < turned.width; ++x) {
      const int sx = clockwise ? y : image.width - 1 - y;
      const int sy = clockwise ? image.height - 1 - x : x;
      turned.pixels[static_cast<size_t>(y) * static_cast<size_t>(turned.width) + static_cast<size_t>(x)] = image.At(sx, sy);
    }
  }
  return turned;
}

std::optional<pagecmp::Result> CompareBlocks(const pagecmp::Image& a, const pagecmp::Image& b) {
  pagecmp::Options compare;
  compare.factor = pagejudge::kFactor;
  compare.tolerance = pagejudge::kTolerance;
  return pagecmp::Compare(a, b, compare);
}

class PlaceJudgeTest : public drvtest::PlatformFixture, public ::testing::WithParamInterface<int> {};

TEST_P(PlaceJudgeTest, EveryLanguagePrintsTheSheetAsThePclXlJob) {
  const Placement& placement = kPlacements[GetParam()];
  if (const char* missing = langjudge::MissingRenderer()) GTEST_SKIP() << "no renderer of " << missing;
  std::vector<pagecmp::Image> xl;
  for (const Language language : langjudge::kLanguages) {
    std::vector<std::string> args = placement.args;
    args.insert(args.end(), {"--pages", "9"});
    std::string error;
    std::optional<Options> options = ParseOptions(args, &error);
    ASSERT_TRUE(options) << error;
    options->language = language;
    std::vector<uint8_t> job;
    std::vector<int> pages;
    for (int p = 0; p < options->pages; ++p) pages.push_back(p % kSamplePages);
    // Placements the sheet greys together (a scale or a fitted paper beside pages per sheet): the DEVMODE
    // carries them, as an application may hand it over.
    Options printing;
    ASSERT_TRUE(WithSettingsDevMode(*options, langjudge::ModelOf(language), winplat::control::Root(), &printing, &error))
        << error;
    ASSERT_TRUE(PrintSamplePages(printing, langjudge::ModelOf(language), pages, &job, &error)) << error;
    const std::vector<pagecmp::Image> printed =
        langjudge::RenderJob(job, language, kDpiPlacejudge, Root() + "/" + std::to_string(static_cast<int>(language)));
    if (language == Language::kPclXl) {
      xl = printed;
      ASSERT_FALSE(xl.empty());
      continue;
    }
    ASSERT_EQ(printed.size(), xl.size()) << LanguageName(language);
    for (size_t s = 0; s < printed.size(); ++s) {
      const std::string what = std::string(LanguageName(language)) + " sheet " + std::to_string(s + 1);
      std::optional<pagecmp::Result> result = CompareBlocks(xl[s], printed[s]);
      // A renderer that sets a turned sheet up as turned media draws it turned: it is turned back.
      if (!result && std::abs(printed[s].width - xl[s].height) <= 1 && std::abs(printed[s].height - xl[s].width) <= 1) {
        for (const bool clockwise : {true, false}) {
          pagecmp::Image sheet = xl[s];
          pagecmp::Image turned = Turned(printed[s], clockwise);
          CropToCommon(sheet, turned);
          const std::optional<pagecmp::Result> compared = CompareBlocks(sheet, turned);
          if (compared && (!result || compared->share < result->share)) result = compared;
        }
      }
      ASSERT_TRUE(result.has_value()) << what << ": sizes " << xl[s].width << "x" << xl[s].height << " and "
                                      << printed[s].width << "x" << printed[s].height;
      EXPECT_LE(result->share, pagejudge::kLimit) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, PlaceJudgeTest, ::testing::Range(0, static_cast<int>(std::size(kPlacements))),
                         [](const auto& info) { return std::string(kPlacements[info.param].name); });

}  // namespace
}  // namespace drvhost
