// The host's PostScript job: the sample document printed through the engine on the PostScript model and
// run whole by the renderer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"
#include "printjob.h"
#include "sample.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"
#include "winplat/control.h"

namespace drvhost {
namespace {

TEST(HostPostScriptOption, PicksThePostScriptModelAndItsJobFile) {
  std::string error;
  auto ps = ParseOptions({"--language", "ps"}, &error);
  ASSERT_TRUE(ps.has_value()) << error;
  EXPECT_EQ(ps->language, Language::kPostScript);
  EXPECT_STREQ(kDefaultPostScriptOutput, "drvhost-job.ps");
  EXPECT_NE(UsageText().find("pclxl|pcl5|ps"), std::string::npos);
}

class HostPostScriptJobTest : public drvtest::PlatformFixture {};

// Through the engine: the page of text in the engine's fonts, which the printer does not hold.
TEST_F(HostPostScriptJobTest, PrintsTheSampleAsAPostScriptJobTheRendererRuns) {
  Options options;
  options.language = Language::kPostScript;
  std::vector<int> all;
  for (int page = 0; page < kSamplePages; ++page) all.push_back(page);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE_PS, all, &bytes, &error)) << error;
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("@PJL ENTER LANGUAGE=POSTSCRIPT"), std::string::npos);
  EXPECT_NE(text.find("%!PS-Adobe-3.0\r\n"), std::string::npos);
  EXPECT_EQ(drvtest::CountOf(text, "%%Page: "), static_cast<size_t>(kSamplePages));
  EXPECT_NE(text.find("%%Pages: " + std::to_string(kSamplePages) + "\r\n"), std::string::npos);

  // The text page's fonts the printer does not hold are downloaded.
  EXPECT_GT(drvtest::CountOf(text, " DefineNewType1Font\r\n"), 0u);
  EXPECT_GT(drvtest::CountOf(text, " t3mF \r\n"), 0u);
  // The spooler holds one page end per page.
  const std::vector<winplat::control::Job> jobs = winplat::control::Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].pageEnds.size(), static_cast<size_t>(kSamplePages));

  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  const drvtest::GhostscriptRun run = drvtest::RunGhostscript(bytes);
  EXPECT_TRUE(run.Clean()) << run.output.substr(0, 4000);
  EXPECT_EQ(run.png_pages.size(), static_cast<size_t>(kSamplePages));
  ASSERT_EQ(run.ink.size(), static_cast<size_t>(kSamplePages)) << run.output.substr(0, 4000);
  for (size_t page = 0; page < run.ink.size(); ++page) EXPECT_GT(run.ink[page], 0.0) << "page " << page + 1;
}

}  // namespace
}  // namespace drvhost
