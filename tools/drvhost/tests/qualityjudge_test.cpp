// Every page of the sample at each print quality and in each page language, rendered as a printer of the
// language renders it, against the engine's own drawing of the page at that quality: lines (widths and
// dashes), patterns and placement as the application drew them, whatever the resolution. One case per
// quality and page, so that the high quality's large references are drawn one page at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "compare.h"
#include "langjudge.h"
#include "options.h"
#include "pagejudge.h"
#include "printjob.h"
#include "sample.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

using langjudge::kLanguages;
using langjudge::LanguageName;
using langjudge::ModelOf;
using langjudge::RenderJob;

// The rendering's resolution; the reference is reduced to it and both are compared in blocks of 2 x 2.
constexpr int kDpiQualityjudge = 150;
// Per channel, over a box the comparison leaves out (the printer's hatch cells are its own): the hatch's
// mean colour is the engine's.
constexpr double kMeanToleranceQualityjudge = 24.0;

struct Quality {
  const char* name;
  std::optional<int16_t> code;  // the DEVMODE's print quality; none: the model's default
  int dpi;
};
const Quality kQualities[] = {{"Draft", -1, 300}, {"Normal", std::nullopt, 600}, {"High", -4, 1200}};

class QualityJudgeTest : public drvtest::PlatformFixture,
                         public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(QualityJudgeTest, ThePagePrintsAsTheEngineDrawsItInEveryLanguage) {
  const Quality& quality = kQualities[std::get<0>(GetParam())];
  const int page = std::get<1>(GetParam());
  if (const char* missing = langjudge::MissingRenderer()) GTEST_SKIP() << "no renderer of " << missing;

  Options options;
  options.quality = quality.code;
  // The engine's drawing of the page (its mark shows 1, as the one-page jobs' do), reduced to the
  // rendering's pixels, with the boxes a comparison leaves out.
  const int reduce = quality.dpi / kDpiQualityjudge;
  std::optional<pagecmp::Image> reference;
  std::vector<pagecmp::Box> leftOut;
  std::string error;
  const std::pair<int, int> drawn[] = {{page, 1}};
  ASSERT_TRUE(DrawReferencePages(options, DRV_MODEL_FILE, drawn, [&](const ReferenceImage& image) {
    reference = pagecmp::Reduce(image.image, reduce);
    for (const RECT& r : image.leftOut) {
      leftOut.push_back(pagejudge::ReducedBox(static_cast<int>(r.left), static_cast<int>(r.top),
                                              static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top),
                                              reduce));
    }
  }, &error)) << error;
  ASSERT_TRUE(reference.has_value());

  for (const Language language : kLanguages) {
    const std::string what = std::string(LanguageName(language)) + ", " + quality.name + ", page " +
                             std::to_string(page + 1);
    options.language = language;
    std::vector<uint8_t> job;
    const int pages[] = {page};
    ASSERT_TRUE(PrintSamplePages(options, ModelOf(language), pages, &job, &error)) << what << ": " << error;
    const std::vector<pagecmp::Image> printed =
        RenderJob(job, language, kDpiQualityjudge, Root() + "/" + quality.name + "-" + std::to_string(static_cast<int>(language)));
    ASSERT_EQ(printed.size(), 1u) << what;
    ASSERT_NO_FATAL_FAILURE(pagejudge::ExpectSame(*reference, printed[0], leftOut, what));
    // What is left out (the hatch) holds the engine's colours on the average.
    langjudge::ExpectMeanColours(*reference, printed[0], leftOut, kMeanToleranceQualityjudge, what);
  }
}

INSTANTIATE_TEST_SUITE_P(QualitiesAndPages, QualityJudgeTest,
                         ::testing::Combine(::testing::Range(0, 3), ::testing::Range(0, kSamplePages)),
                         [](const auto& info) {
                           return std::string(kQualities[std::get<0>(info.param)].name) + "Page" +
                                  std::to_string(std::get<1>(info.param) + 1);
                         });

}  // namespace
}  // namespace drvhost
