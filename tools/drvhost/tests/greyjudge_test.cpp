// Every page of the sample in greys, in each page language, rendered as a printer of the language renders
// it, against the engine's own drawing of the page in greys that `drvhost --reference DIR --color grey`
// writes: one document in greys prints one page whatever the printer's language (a raster operation works
// on the greys the page prints, not on colours made grey after it).
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compare.h"
#include "langjudge.h"
#include "options.h"
#include "pagejudge.h"
#include "printjob.h"
#include "sample.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

using langjudge::LanguageName;
using langjudge::ModelOf;
using langjudge::RenderJob;

// The rendering's resolution (the reference, drawn at 600 dpi, is reduced to it): a page's shapes in
// greys are large; no finer reading is needed to see one printed in another grey.
constexpr int kDpi = 100;
constexpr int kReduceGreyjudge = 600 / kDpi;
// Per channel, over a box the comparison leaves out (the printer's hatch cells are its own).
constexpr double kMeanTolerance = 24.0;

// A reference page as the host wrote it: the file and the boxes a comparison leaves out (in 600 dpi
// pixels), read from its line "reference: FILE [--leave-out X,Y,W,H ...]".
struct WrittenReference {
  std::string file;
  std::vector<pagecmp::Box> leftOut;
};

std::vector<WrittenReference> ReadReferenceLines(const std::string& out) {
  std::vector<WrittenReference> pages;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("reference: ", 0) != 0) continue;
    std::istringstream words(line.substr(11));
    WrittenReference page;
    words >> page.file;
    for (std::string word; words >> word;) {
      if (word != "--leave-out" || !(words >> word)) continue;
      pagecmp::Box box;
      char comma = 0;
      std::istringstream numbers(word);
      if (numbers >> box.x >> comma >> box.y >> comma >> box.width >> comma >> box.height) page.leftOut.push_back(box);
    }
    pages.push_back(page);
  }
  return pages;
}

class GreyJudgeTest : public drvtest::PlatformFixture {};

TEST_F(GreyJudgeTest, EveryPageInGreysPrintsAsTheEnginesGreyDrawingInEveryLanguage) {
  if (const char* missing = langjudge::MissingRenderer()) GTEST_SKIP() << "no renderer of " << missing;

  // The engine's own drawing in greys, by the host as a user runs it.
  const std::string folder = Root() + "/reference";
  std::string out;
  ASSERT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--reference", folder, "--color", "grey"}, &out), 0) << out;
  const std::vector<WrittenReference> written = ReadReferenceLines(out);
  ASSERT_EQ(written.size(), static_cast<size_t>(kSamplePages)) << out;
  std::vector<pagecmp::Image> references;
  std::vector<std::vector<pagecmp::Box>> leftOut;
  for (const WrittenReference& page : written) {
    SCOPED_TRACE(page.file);
    std::optional<pagecmp::Image> image = pagecmp::Load(page.file);
    ASSERT_TRUE(image.has_value());
    // Greys only: the reference follows the job's colour choice.
    size_t coloured = 0;
    for (const uint32_t p : image->pixels) coloured += ((p >> 16) & 0xFF) != (p & 0xFF) || ((p >> 8) & 0xFF) != (p & 0xFF);
    EXPECT_EQ(coloured, 0u) << "the reference of a job in greys is drawn in colour";
    references.push_back(pagecmp::Reduce(*image, kReduceGreyjudge));
    std::vector<pagecmp::Box> boxes;
    for (const pagecmp::Box& b : page.leftOut)
      boxes.push_back(pagejudge::ReducedBox(b.x, b.y, b.width, b.height, kReduceGreyjudge));
    leftOut.push_back(boxes);
  }

  Options options;
  options.grey = true;
  std::vector<int> pages;
  for (int page = 0; page < kSamplePages; ++page) pages.push_back(page);
  for (const Language language : langjudge::kLanguages) {
    options.language = language;
    std::vector<uint8_t> job;
    std::string error;
    ASSERT_TRUE(PrintSamplePages(options, ModelOf(language), pages, &job, &error)) << LanguageName(language) << ": "
                                                                                   << error;
    const std::vector<pagecmp::Image> printed =
        RenderJob(job, language, kDpi, Root() + "/grey-" + std::to_string(static_cast<int>(language)));
    ASSERT_EQ(printed.size(), references.size()) << LanguageName(language);
    for (size_t page = 0; page < printed.size(); ++page) {
      const std::string what = std::string(LanguageName(language)) + ", page " + std::to_string(page + 1);
      ASSERT_NO_FATAL_FAILURE(pagejudge::ExpectSame(references[page], printed[page], leftOut[page], what));
      // What is left out (the hatch) holds the engine's greys on the average.
      langjudge::ExpectMeanColours(references[page], printed[page], leftOut[page], kMeanTolerance, what);
    }
  }
}

}  // namespace
}  // namespace drvhost
