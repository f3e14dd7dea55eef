// Page comparison: identical pages, edges moved by a pixel, missing shapes, left-out areas, reduction, and
// the program's answers and strip.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compare.h"

namespace {

using pagecmp::Box;
using pagecmp::Image;

// Checks the comparison on small drawn pages, first through direct calls and then by running the
// built program on saved PNGs. The helpers draw a page of two boxes and a disc whose edges can be
// moved by a known number of pixels, so each test knows which differences fall in the band along
// the edges. The program tests share a temporary folder, made before and removed after each test,
// that holds the images, the strip and the captured output.
Image Blank(int w, int h) {
  Image image;
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFFFFFF);
  return image;
}

// Does no clipping, so the box must lie inside the image; the right and bottom ends are exclusive.
void FillBox(Image& image, Box box, uint32_t color) {
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width; ++x) image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] = color;
  }
}

void FillDisc(Image& image, double cx, double cy, double r, uint32_t color) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Measured from the pixel's centre, hence the 0.5: a disc at x 35 with radius 15 covers
      // pixels 20 to 49 on its middle rows, evenly on both sides.
      if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r) {
        image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] = color;
      }
    }
  }
}

// A page of a few shapes; `grow` moves every edge outwards, `shift` moves all of it.
Image Page(int grow, int shift, bool withDisc = true) {
  Image page = Blank(120, 90);
  FillBox(page, Box{10 - grow + shift, 10 - grow, 40 + 2 * grow, 20 + 2 * grow}, 0x000000);
  FillBox(page, Box{60 - grow + shift, 15 - grow, 30 + 2 * grow, 50 + 2 * grow}, 0x2040C0);
  if (withDisc) FillDisc(page, 35 + shift, 60, 15 + grow, 0xC02020);
  return page;
}

TEST(PageCompareTest, IdenticalPagesGiveNothing) {
  const auto result = pagecmp::Compare(Page(0, 0), Page(0, 0), {});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->differ, 0);
  EXPECT_EQ(result->share, 0.0);
  // All 10800 pixels are expected although the page has edges: pixels near an edge stay in the
  // total and are just not reported as differing. Left-out pixels do lower it.
  EXPECT_EQ(result->counted, 120 * 90);
}

TEST(PageCompareTest, EdgesMovedByOnePixelStayWithinTheBandAlongTheFirstPagesEdges) {
  for (const auto& [grow, shift] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
    SCOPED_TRACE(testing::Message() << "grow " << grow << " shift " << shift);
    const auto result = pagecmp::Compare(Page(0, 0), Page(grow, shift), {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->differ, 0);
  }
  // Two pixels are more than the band.
  const auto result = pagecmp::Compare(Page(0, 0), Page(2, 0), {});
  ASSERT_TRUE(result);
  EXPECT_GT(result->differ, 0);
}

TEST(PageCompareTest, AMissingShapeIsReportedUnlessItsAreaIsLeftOut) {
  auto result = pagecmp::Compare(Page(0, 0), Page(0, 0, false), {});
  ASSERT_TRUE(result);
  EXPECT_GT(result->share, 0.05);
  pagecmp::Options options;
  // The disc covers 20 to 49 across and 45 to 74 down; the rectangle adds one pixel on each side.
  options.leaveOut.push_back(Box{19, 44, 32, 32});
  result = pagecmp::Compare(Page(0, 0), Page(0, 0, false), options);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->differ, 0);
  EXPECT_LT(result->counted, 120 * 90);
}

TEST(PageCompareTest, ReductionAveragesAreasAndTheToleranceAbsorbsWhatRemains) {
  // A checkerboard against mid grey: equal once reduced by 2, within a tolerance of 1.
  Image checker = Blank(8, 8), grey = Blank(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) checker.pixels[static_cast<size_t>(y * 8 + x)] = (x + y) % 2 == 0 ? 0x000000 : 0xFFFFFF;
  }
  // Each 2 x 2 block holds two black and two white pixels, a mean of 127.5 against 127 here.
  // Tolerance 1 absorbs the gap, while tolerance 0 below must report all 16 pixels, which needs
  // the mean to come out as 128. The reduced checkerboard is uniform, so no edge hides them.
  grey.pixels.assign(64, 0x7F7F7F);
  pagecmp::Options options;
  options.factor = 2;
  options.tolerance = 1;
  auto result = pagecmp::Compare(checker, grey, options);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->counted, 16);
  EXPECT_EQ(result->differ, 0);
  options.factor = 1;
  result = pagecmp::Compare(checker, grey, options);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->differ, 0);  // every pixel of the checkerboard is an edge
  options.factor = 2;
  options.tolerance = 0;
  result = pagecmp::Compare(checker, grey, options);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->differ, 16);
  // Images of other sizes, and options out of range, cannot be compared.
  EXPECT_FALSE(pagecmp::Compare(checker, Blank(8, 7), {}));
  options.factor = 0;
  EXPECT_FALSE(pagecmp::Compare(checker, grey, options));
}

class PageCompareProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    folder_ = std::filesystem::temp_directory_path() / ("pagecmp-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string File(const std::string& name) const { return (folder_ / name).string(); }
  // The program's exit code and what it printed.
  int Run(const std::string& arguments, std::string& output) {
    const std::string out = File("out.txt");
    const int status = std::system((std::string(PAGECMP_PROGRAM) + " " + arguments + " >" + out + " 2>/dev/null").c_str());
    std::ifstream in(out);
    std::getline(in, output);
    // A program ended by a signal gives -1, which matches none of its own exit codes 0, 1 and 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::filesystem::path folder_;
};

TEST_F(PageCompareProgramTest, PrintsTheShareExitsByTheLimitAndWritesTheStrip) {
  ASSERT_TRUE(pagecmp::Save(Page(0, 0), File("a.png")));
  ASSERT_TRUE(pagecmp::Save(Page(1, 0), File("b.png")));
  ASSERT_TRUE(pagecmp::Save(Page(0, 0, false), File("c.png")));
  std::string output;
  EXPECT_EQ(Run(File("a.png") + " " + File("a.png"), output), 0);
  EXPECT_EQ(output, "0.000000");
  // Page b is grown by one pixel, so its differences stay in the band and even the default limit
  // of 0 is met.
  EXPECT_EQ(Run(File("a.png") + " " + File("b.png") + " --strip " + File("strip.png"), output), 0);
  const auto strip = pagecmp::Load(File("strip.png"));
  ASSERT_TRUE(strip);
  // Three panels side by side, each as wide as the unreduced page.
  EXPECT_EQ(strip->width, 3 * 120);
  EXPECT_EQ(strip->height, 90);
  EXPECT_EQ(Run(File("a.png") + " " + File("c.png"), output), 1);
  EXPECT_GT(std::atof(output.c_str()), 0.05);
  // Same pair as above: only the limit turns the exit code from 1 to 0.
  EXPECT_EQ(Run(File("a.png") + " " + File("c.png") + " --limit 0.5", output), 0);
  EXPECT_EQ(Run(File("a.png") + " " + File("c.png") + " --leave-out 19,44,32,32", output), 0);
  // Files that are missing or no PNG, and bad arguments.
  std::ofstream(File("junk.png")) << "not a picture";
  EXPECT_EQ(Run(File("a.png") + " " + File("missing.png"), output), 2);
  EXPECT_EQ(Run(File("junk.png") + " " + File("a.png"), output), 2);
  EXPECT_EQ(Run(File("a.png") + " " + File("a.png") + " --factor x", output), 2);
  EXPECT_EQ(Run(File("a.png") + " " + File("a.png") + " --leave-out 1,2,3", output), 2);
}

}  // namespace
