// The sample's PCL 5e job rendered by an independent PCL interpreter, page by page against the engine's
// own drawing (and, where the engine draws no reference of a sheet, against the same interpreter's
// rendering of the PCL XL job of the same options), judged as pagejudge.h judges pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "compare.h"
#include "hoststate.h"
#include "langjudge.h"
#include "options.h"
#include "pagejudge.h"
#include "printjob.h"
#include "sample.h"
#include "support/pcl5_tokenizer.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

// The resolution at which the judge reads the hatch and watermark pages.
constexpr int kDpi = 150;

using pagejudge::ExpectSame;
using pagejudge::kJudgeDpi;
using pagejudge::kReduce;

bool HaveJudge() { return std::filesystem::exists(DRV_JUDGE); }

class Pcl5JudgeTest : public drvtest::PlatformFixture {
 protected:
  // The job's pages as the interpreter renders them; empty when it failed.
  // `count` pages: page k is the sample's page k mod 6. `job`, when given, receives the job's bytes.
  std::vector<pagecmp::Image> Render(const Options& options, const char* model, const std::string& name,
                                     int count = kSamplePages, std::vector<uint8_t>* bytes = nullptr) {
    std::vector<uint8_t> job;
    std::string error;
    std::vector<int> pages;
    for (int p = 0; p < count; ++p) pages.push_back(p % kSamplePages);
    EXPECT_TRUE(PrintSamplePages(options, model, pages, &job, &error)) << error;
    if (bytes != nullptr) *bytes = job;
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

// The engine's drawing of `count` pages of the sample (page k the sample's page k mod 6 with the mark of
// number k + 1), reduced to the judge's pixels, with the boxes a comparison leaves out of each.
struct References {
  std::vector<pagecmp::Image> pages;
  std::vector<std::vector<pagecmp::Box>> leftOut;
};

bool DrawReferences(int count, References* references, std::string* error) {
  Options options;
  options.language = Language::kPcl5;
  std::vector<std::pair<int, int>> pages;
  for (int p = 0; p < count; ++p) pages.emplace_back(p % kSamplePages, p + 1);
  return DrawReferencePages(options, DRV_MODEL_FILE_PCL5, pages, [&](const ReferenceImage& drawn) {
    references->pages.push_back(pagecmp::Reduce(drawn.image, kReduce));
    std::vector<pagecmp::Box> boxes;
    for (const RECT& r : drawn.leftOut) {
      // In the reduced pixels.
      boxes.push_back({static_cast<int>(r.left) / kReduce, static_cast<int>(r.top) / kReduce,
                       (static_cast<int>(r.right - r.left) + kReduce - 1) / kReduce,
                       (static_cast<int>(r.bottom - r.top) + kReduce - 1) / kReduce});
    }
    references->leftOut.push_back(boxes);
  }, error);
}

// Every page, vector or rasterized, against the engine's own drawing of it (the hatch of the page of
// patterns left out: the printer's hatch cells are its own).
TEST_F(Pcl5JudgeTest, EveryPagePrintsAsTheEngineDrawsItInEachRenderMode) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  References drawn;
  std::string error;
  ASSERT_TRUE(DrawReferences(kSamplePages, &drawn, &error)) << error;
  const std::vector<pagecmp::Image>& references = drawn.pages;
  const std::vector<std::vector<pagecmp::Box>>& leftOut = drawn.leftOut;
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

// The sample printed twice in one job: the second printing of a page selects the soft fonts its first
// printing sent, so no font header follows the sixth page and each reaches the printer once, and every
// page of the twelve still prints as the engine draws it.
TEST_F(Pcl5JudgeTest, ARepeatedPagePrintsWithTheFontsOfItsFirstPrinting) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  constexpr int kPages = 2 * kSamplePages;
  References drawn;
  std::string error;
  ASSERT_TRUE(DrawReferences(kPages, &drawn, &error)) << error;
  Options options;
  options.language = Language::kPcl5;
  std::vector<uint8_t> job;
  const std::vector<pagecmp::Image> printed = Render(options, DRV_MODEL_FILE_PCL5, "twice", kPages, &job);
  ASSERT_EQ(printed.size(), drawn.pages.size());
  for (size_t p = 0; p < printed.size(); ++p) {
    ExpectSame(drawn.pages[p], printed[p], drawn.leftOut[p], "page " + std::to_string(p + 1));
  }
  // The font headers ("ESC *c#D" naming the font, then "ESC )s#W" with its header) by the page they are on.
  const drvtest::Pcl5Tokens tokens = drvtest::Pcl5Tokenize(job);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  std::multiset<int32_t> first;
  std::multiset<int32_t> second;
  int32_t id = -1;
  int pages = 0;
  for (const drvtest::Pcl5Token& t : tokens.tokens) {
    if (t.kind == drvtest::Pcl5Token::Kind::kControl && t.name == "\f") ++pages;
    if (t.name == "*cD") id = t.Integer();
    if (t.name == ")sW") (pages < kSamplePages ? first : second).insert(id);
  }
  EXPECT_EQ(pages, kPages);
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(second.empty()) << second.size() << " fonts sent again";
  EXPECT_EQ(std::set<int32_t>(first.begin(), first.end()).size(), first.size()) << "a font sent twice";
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

// One sample page of each job, at the same resolution, in blocks of `factor` x `factor` pixels.
void ExpectSameAs(const pagecmp::Image& xl, const pagecmp::Image& pcl5, int factor, const std::string& what) {
  pagecmp::Options compare;
  compare.factor = factor;
  compare.tolerance = pagejudge::kTolerance;
  const auto result = pagecmp::Compare(xl, pcl5, compare);
  ASSERT_TRUE(result.has_value()) << what << ": sizes " << xl.width << "x" << xl.height << " and " << pcl5.width
                                  << "x" << pcl5.height;
  EXPECT_LE(result->share, pagejudge::kLimit) << what;
}

// The hatched square of the page of patterns prints in its blue hatch, cell for cell as the PCL XL job
// prints it (the hatch's mean colour against the engine's drawing is in the quality test), and the sample
// page lands where the PCL XL job puts it on every paper the PCL 5e model takes, in both orientations:
// each paper's logical page is its own.
TEST_F(Pcl5JudgeTest, TheHatchAndEveryPapersPagePrintAsThePclXlJob) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  const struct {
    const char* paper;
    bool landscape;
    int page;
    int factor;  // 1: a shape moved by two dots at 600 dpi shows
  } cases[] = {{"letter", false, 1, 2},    {"letter", false, 0, 1}, {"a4", false, 0, 1}, {"a4", true, 0, 1},
               {"legal", false, 0, 1},     {"executive", true, 0, 1}};
  for (const auto& c : cases) {
    const std::string what = std::string(c.paper) + (c.landscape ? " landscape" : "") + " page " +
                             std::to_string(c.page + 1);
    Options options;
    options.paper = c.paper;
    options.landscape = c.landscape;
    std::vector<pagecmp::Image> printed[2];
    for (const Language language : {Language::kPclXl, Language::kPcl5}) {
      options.language = language;
      std::vector<uint8_t> job;
      std::string error;
      const int pages[] = {c.page};
      ASSERT_TRUE(PrintSamplePages(options, langjudge::ModelOf(language), pages, &job, &error)) << what << error;
      printed[language == Language::kPcl5 ? 1 : 0] =
          langjudge::RenderJob(job, language, kDpi, Root() + "/" + what + std::to_string(static_cast<int>(language)));
    }
    ASSERT_EQ(printed[0].size(), 1u) << what;
    ASSERT_EQ(printed[1].size(), 1u) << what;
    ExpectSameAs(printed[0][0], printed[1][0], c.factor, what);
  }
}

// The watermarks that the user-interface library draws over the page (a light grey halftone of the
// printer's list) print light grey over the page's drawing, as the PCL XL job prints them: not solid black.
TEST_F(Pcl5JudgeTest, WatermarksPrintLightGreyAsInThePclXlJob) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  constexpr int kHalftoneCell = 4;
  const std::string state = Root() + "/state";
  RunHostIn(state, {"install"});
  for (const char* watermark : {"Confidential", "Draft"}) {
    std::vector<pagecmp::Image> printed[2];
    for (const Language language : {Language::kPclXl, Language::kPcl5}) {
      const std::string name = std::string(watermark) + (language == Language::kPcl5 ? "-pcl5" : "-xl");
      const std::string file = Root() + "/" + name + ".job";
      RunHostIn(state, {"--language", language == Language::kPcl5 ? "pcl5" : "pclxl", "--watermark", watermark,
                        "--pages", "2", "-o", file});
      std::ifstream in(file, std::ios::binary);
      const std::vector<uint8_t> job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      printed[language == Language::kPcl5 ? 1 : 0] = langjudge::RenderJob(job, language, kDpi, Root() + "/" + name);
    }
    ASSERT_EQ(printed[0].size(), 2u) << watermark;
    ASSERT_EQ(printed[1].size(), printed[0].size()) << watermark;
    // Blocks of a halftone cell: the two printers' halftone dots need not lie in the same phase.
    for (size_t p = 0; p < printed[0].size(); ++p)
      ExpectSameAs(printed[0][p], printed[1][p], kHalftoneCell, std::string(watermark) + " page " + std::to_string(p + 1));
  }
}

}  // namespace
}  // namespace drvhost
