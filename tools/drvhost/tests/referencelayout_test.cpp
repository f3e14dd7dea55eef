// The reference pages (`drvhost --reference DIR`) beside the options that place the pages on the sheet:
// drawn at the job's scale, so that they are what that job prints, and refused beside a placement the
// engine does not draw; each run is the host as a process of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compare.h"
#include "hostrun.h"
#include "langjudge.h"
#include "options.h"
#include "pagejudge.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

// The rendering's resolution; the reference, drawn at 600 dpi, is reduced to it.
constexpr int kLayoutDpi = 100;
constexpr int kLayoutReduce = 600 / kLayoutDpi;

// The reference pages the host wrote ("reference: FILE [--leave-out X,Y,W,H ...]" lines), each with the
// boxes a comparison leaves out, reduced to the rendering's resolution.
struct LayoutReference {
  pagecmp::Image image;
  std::vector<pagecmp::Box> leftOut;
};

std::vector<LayoutReference> LayoutReferences(const std::string& out) {
  std::vector<LayoutReference> pages;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("reference: ", 0) != 0) continue;
    std::istringstream words(line.substr(11));
    std::string file;
    words >> file;
    std::optional<pagecmp::Image> image = pagecmp::Load(file);
    if (!image) continue;
    LayoutReference page{pagecmp::Reduce(*image, kLayoutReduce), {}};
    for (std::string word; words >> word;) {
      if (word != "--leave-out" || !(words >> word)) continue;
      pagecmp::Box box;
      char comma = 0;
      std::istringstream numbers(word);
      if (numbers >> box.x >> comma >> box.y >> comma >> box.width >> comma >> box.height)
        page.leftOut.push_back(pagejudge::ReducedBox(box.x, box.y, box.width, box.height, kLayoutReduce));
    }
    pages.push_back(page);
  }
  return pages;
}

class ReferenceLayoutTest : public drvtest::PlatformFixture {};

// At a scale of its own, the reference is the page that job prints: the job the host writes with the
// same options, rendered by the interpreter, shows each page as its reference does.
TEST_F(ReferenceLayoutTest, TheReferenceIsDrawnAtTheJobsScale) {
  if (!langjudge::HaveRenderer(Language::kPclXl)) GTEST_SKIP() << "no PCL XL interpreter at " << DRV_JUDGE;
  for (const char* scale : {"50", "150"}) {
    SCOPED_TRACE(std::string("--scale ") + scale);
    const std::string folder = Root() + "/reference" + scale;
    const Ran drawn = RunHost({"--reference", folder, "--scale", scale, "--pages", "2"});
    ASSERT_EQ(drawn.exit, 0) << drawn.output;
    const std::vector<LayoutReference> references = LayoutReferences(drawn.output);
    ASSERT_EQ(references.size(), 2u) << drawn.output;

    const std::string job = Root() + "/job" + scale + ".pxl";
    const Ran printed = RunHost({"--scale", scale, "--pages", "2", "-o", job});
    ASSERT_EQ(printed.exit, 0) << printed.output;
    const std::vector<pagecmp::Image> rendered =
        langjudge::RenderJob(ReadBytes(job), Language::kPclXl, kLayoutDpi, Root() + "/rendered" + scale);
    ASSERT_EQ(rendered.size(), references.size());
    for (size_t page = 0; page < rendered.size(); ++page) {
      ASSERT_NO_FATAL_FAILURE(pagejudge::ExpectSame(references[page].image, rendered[page], references[page].leftOut,
                                                    "page " + std::to_string(page + 1)));
    }
  }
}

// A placement of the driver's beside --reference is refused (exit 2), named with why, and no reference
// is written: the engine's drawing of each page alone is not that job's sheet.
TEST_F(ReferenceLayoutTest, APlacementOfThePagesBesideTheReferenceIsRefused) {
  const std::vector<std::string> placements[] = {
      {"--pages-per-sheet", "4"}, {"--fit-to", "a5"}, {"--booklet", "left"}};
  for (const std::vector<std::string>& placement : placements) {
    SCOPED_TRACE(Joined(placement));
    const std::string folder = Root() + "/refused" + placement[0].substr(2);
    std::vector<std::string> args = {"--reference", folder};
    args.insert(args.end(), placement.begin(), placement.end());
    const Ran ran = RunHost(args);
    EXPECT_EQ(ran.exit, 2) << ran.output;
    EXPECT_NE(ran.Said().find(Joined(placement) + " is refused beside --reference: "), std::string::npos) << ran.output;
    EXPECT_FALSE(std::filesystem::exists(folder)) << ran.output;
  }
}

// A DEVMODE that carries the layout: its scale is drawn, as the job of that DEVMODE prints it, and its
// placement of the pages is refused as the command line's is, with no reference written.
TEST_F(ReferenceLayoutTest, ADevModesLayoutIsTheReferencesToo) {
  if (!langjudge::HaveRenderer(Language::kPclXl)) GTEST_SKIP() << "no PCL XL interpreter at " << DRV_JUDGE;
  const std::string half = Root() + "/half.dm";
  const Ran made = RunHost({"properties", "--set", "Effects/6021=50", "--out", half});
  ASSERT_EQ(made.exit, 0) << made.output;
  const std::string folder = Root() + "/reference-half";
  const Ran drawn = RunHost({"--devmode", half, "--reference", folder, "--pages", "2"});
  ASSERT_EQ(drawn.exit, 0) << drawn.output;
  const std::vector<LayoutReference> references = LayoutReferences(drawn.output);
  ASSERT_EQ(references.size(), 2u) << drawn.output;
  const std::string job = Root() + "/job-half.pxl";
  const Ran printed = RunHost({"--devmode", half, "--pages", "2", "-o", job});
  ASSERT_EQ(printed.exit, 0) << printed.output;
  const std::vector<pagecmp::Image> rendered =
      langjudge::RenderJob(ReadBytes(job), Language::kPclXl, kLayoutDpi, Root() + "/rendered-half");
  ASSERT_EQ(rendered.size(), references.size());
  for (size_t page = 0; page < rendered.size(); ++page) {
    ASSERT_NO_FATAL_FAILURE(pagejudge::ExpectSame(references[page].image, rendered[page], references[page].leftOut,
                                                  "page " + std::to_string(page + 1)));
  }

  const std::string four = Root() + "/four.dm";
  ASSERT_EQ(RunHost({"properties", "--set", "Finishing/Pages per Sheet=4", "--out", four}).exit, 0);
  const std::string refused = Root() + "/reference-four";
  const Ran ran = RunHost({"--devmode", four, "--reference", refused});
  EXPECT_EQ(ran.exit, 2) << ran.output;
  EXPECT_NE(ran.Said().find("which prints 4 pages per sheet"), std::string::npos) << ran.output;
  EXPECT_FALSE(std::filesystem::exists(refused)) << ran.output;
}

}  // namespace
}  // namespace drvhost
