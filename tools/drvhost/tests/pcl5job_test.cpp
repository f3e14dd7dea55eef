// The host's PCL 5e job: the sample document printed on the PCL 5e model, read back whole with the PCL 5
// tokenizer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "options.h"
#include "printjob.h"
#include "sample.h"
#include "support/pcl5_tokenizer.h"
#include "support/platform_fixture.h"
#include "winplat/control.h"

namespace drvhost {
namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

class HostPcl5JobTest : public drvtest::PlatformFixture {};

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
}

}  // namespace
}  // namespace drvhost
