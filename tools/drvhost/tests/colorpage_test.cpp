// The grey-scale choice of the Color page as a user makes it through the host, and the PCL 5e rendering
// modes of the quality details: each choice is offered, kept in the DEVMODE and reaches the job.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hoststate.h"
#include "sheetlisting.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

class ColorPageCommandTest : public drvtest::PlatformFixture {
 protected:
  std::string Host(std::vector<std::string> args) { return RunHostIn(Root() + "/state", std::move(args)); }
};

TEST_F(ColorPageCommandTest, GrayscaleWithBlackInkOnlyIsKeptAndTellsThePrinter) {
  Host({"install"});
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    const char* pjl;  // the job's grey-scale line
  } cases[] = {
      {"colour", {}, "@PJL SET GRAYSCALE=OFF\r\n"},
      {"grey, high quality", {"--set", "Color/Print In Grayscale=1"}, "@PJL SET GRAYSCALE=COMPOSITE\r\n"},
      {"grey, black ink only",
       {"--set", "Color/Print In Grayscale=1", "--click", "Color/Black Ink Only"},
       "@PJL SET GRAYSCALE=BLACKONLY\r\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dm = Root() + "/c" + std::to_string(n) + ".dm";
    const std::string job = Root() + "/c" + std::to_string(n++) + ".pxl";
    std::vector<std::string> steps = {"properties"};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    steps.insert(steps.end(), {"--out", dm});
    Host(steps);
    // The sheet opened again on the stored DEVMODE shows the choice.
    const std::string shown = Host({"properties", "--devmode", dm});
    const bool blackOnly = std::string(c.pjl).find("BLACKONLY") != std::string::npos;
    const std::string radio = LineWith(shown, "Button (id 14514)");
    ASSERT_FALSE(radio.empty()) << shown;
    EXPECT_EQ(radio.find("value 1") != std::string::npos, blackOnly) << radio;
    Host({"--devmode", dm, "-o", job});
    const std::string text = ReadText(job);
    EXPECT_NE(text.find(c.pjl), std::string::npos) << text.substr(0, 600);
  }
}

TEST_F(ColorPageCommandTest, ThePcl5eRenderingModesCanBeChosenAndTheJobFollowsTheChoice) {
  Host({"--language", "pcl5", "install"});
  const std::string details = Host({"--language", "pcl5", "properties", "--click", "Paper/Details..."});
  for (const char* radio : {"Button 9022", "Button 9023", "Button 9024"}) {
    const std::string line = LineWith(details, radio);
    ASSERT_FALSE(line.empty()) << radio << "\n" << details;
    EXPECT_EQ(line.find("disabled"), std::string::npos) << line;
  }
  // The sample document with the default (graphics as vectors) and with every page sent as raster: the
  // raster job carries the pages' drawings as raster graphics.
  const auto rasterStarts = [](const std::string& job) {
    size_t count = 0;
    for (size_t at = job.find("\x1b*r"); at != std::string::npos; at = job.find("\x1b*r", at + 1)) ++count;
    return count;
  };
  Host({"--language", "pcl5", "properties", "--out", Root() + "/vector.dm"});
  Host({"--language", "pcl5", "properties", "--click", "Paper/Details...", "--click",
        "Print Quality Details/Send Page as Raster", "--click", "Print Quality Details/OK", "--out",
        Root() + "/raster.dm"});
  Host({"--language", "pcl5", "--devmode", Root() + "/vector.dm", "-o", Root() + "/vector.pcl"});
  Host({"--language", "pcl5", "--devmode", Root() + "/raster.dm", "-o", Root() + "/raster.pcl"});
  const std::string vector = ReadText(Root() + "/vector.pcl"), raster = ReadText(Root() + "/raster.pcl");
  ASSERT_FALSE(vector.empty());
  EXPECT_GT(rasterStarts(raster), 2 * rasterStarts(vector));
  EXPECT_GT(raster.size(), 2 * vector.size());
}

}  // namespace
}  // namespace drvhost
