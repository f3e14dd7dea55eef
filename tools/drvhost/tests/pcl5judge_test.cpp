// The sample's PCL 5e job rendered by an independent PCL interpreter, page by page against the engine's
// own drawing (and, where the engine draws no reference of a sheet, against the same interpreter's
// rendering of the PCL XL job of the same options), judged as pagejudge.h judges pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compare.h"
#include "options.h"
#include "pagejudge.h"
#include "printjob.h"
#include "sample.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

using pagejudge::ExpectSame;
using pagejudge::kJudgeDpi;
using pagejudge::kReduce;

bool HaveJudge() { return std::filesystem::exists(DRV_JUDGE); }

class Pcl5JudgeTest : public drvtest::PlatformFixture {
 protected:
  // The job's pages as the interpreter renders them; empty when it failed.
  std::vector<pagecmp::Image> Render(const Options& options, const char* model, const std::string& name) {
    std::vector<uint8_t> job;
    std::string error;
    std::vector<int> pages;
    for (int p = 0; p < kSamplePages; ++p) pages.push_back(p);
    EXPECT_TRUE(PrintSamplePages(options, model, pages, &job, &error)) << error;
    const std::string folder = Root() + "/" + name;
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/job";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(job.data()),
                                                 static_cast<std::streamsize>(job.size()));
    const std::string command = std::string("'") + DRV_JUDGE + "' -q -dNOPAUSE -dBATCH -sDEVICE=png16m -r" +
                                std::to_string(kJudgeDpi) + " '-sOutputFile=" + folder + "/page-%d.png' '" +
                                file + "' >'" + folder + "/log' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the interpreter refused " << name;
    std::vector<pagecmp::Image> images;
    for (int p = 1;; ++p) {
      auto image = pagecmp::Load(folder + "/page-" + std::to_string(p) + ".png");
      if (!image) break;
      images.push_back(std::move(*image));
    }
    return images;
  }
};

// Every page, vector or rasterized, against the engine's own drawing of it (the hatch of the page of
// patterns left out: the printer's hatch cells are its own).
TEST_F(Pcl5JudgeTest, EveryPagePrintsAsTheEngineDrawsItInEachRenderMode) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  std::vector<pagecmp::Image> references;
  std::vector<std::vector<pagecmp::Box>> leftOut;
  {
    Options options;
    options.language = Language::kPcl5;
    std::vector<std::pair<int, int>> pages;
    for (int p = 0; p < kSamplePages; ++p) pages.emplace_back(p, p + 1);
    std::string error;
    ASSERT_TRUE(DrawReferencePages(options, DRV_MODEL_FILE_PCL5, pages, [&](const ReferenceImage& drawn) {
      references.push_back(pagecmp::Reduce(drawn.image, kReduce));
      std::vector<pagecmp::Box> boxes;
      for (const RECT& r : drawn.leftOut) {
        boxes.push_back({static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
                         static_cast<int>(r.bottom - r.top)});
      }
      leftOut.push_back(boxes);
    }, &error)) << error;
  }
  // The left-out boxes in the reduced pixels.
  for (auto& boxes : leftOut) {
    for (pagecmp::Box& b : boxes) b = {b.x / kReduce, b.y / kReduce, (b.width + kReduce - 1) / kReduce, (b.height + kReduce - 1) / kReduce};
  }
  const struct {
    const char* name;
    std::optional<int16_t> mode;
  } modes[] = {{"vector", std::nullopt}, {"graphics", 2}, {"all", 3}};
  for (const auto& m : modes) {
    Options options;
    options.language = Language::kPcl5;
    options.renderMode = m.mode;
    const std::vector<pagecmp::Image> printed = Render(options, DRV_MODEL_FILE_PCL5, m.name);
    ASSERT_EQ(printed.size(), references.size()) << m.name;
    for (size_t p = 0; p < printed.size(); ++p) {
      ExpectSame(references[p], printed[p], leftOut[p], std::string(m.name) + " page " + std::to_string(p + 1));
    }
  }
}

// The page placements the engine draws no reference of: pages four to a sheet, at half scale and in
// landscape print as the PCL XL job of the same options does.
TEST_F(Pcl5JudgeTest, PlacedPagesPrintAsThePclXlJobOfTheSameOptions) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  const struct {
    const char* name;
    int pagesPerSheet;
    int scale;
    bool landscape;
  } cases[] = {{"4-up", 4, 100, false}, {"half", 1, 50, false}, {"landscape", 1, 100, true}};
  for (const auto& c : cases) {
    Options options;
    options.pagesPerSheet = c.pagesPerSheet;
    options.scale = c.scale;
    options.landscape = c.landscape;
    const std::vector<pagecmp::Image> xl = Render(options, DRV_MODEL_FILE, std::string(c.name) + "-xl");
    options.language = Language::kPcl5;
    const std::vector<pagecmp::Image> pcl5 = Render(options, DRV_MODEL_FILE_PCL5, std::string(c.name) + "-pcl5");
    ASSERT_EQ(pcl5.size(), xl.size()) << c.name;
    ASSERT_FALSE(pcl5.empty()) << c.name;
    for (size_t p = 0; p < pcl5.size(); ++p) {
      ExpectSame(xl[p], pcl5[p], {}, std::string(c.name) + " sheet " + std::to_string(p + 1));
    }
  }
}

}  // namespace
}  // namespace drvhost
