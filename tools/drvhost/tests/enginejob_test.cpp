// The host's engine route: the sample document printed through the engine and the graphics library on a
// DEVMODE of the host's options, read back with the PCL XL tokenizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "printjob.h"
#include "sample.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

class EngineJobTest : public drvtest::PlatformFixture {};

std::vector<std::string> PjlLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = text.find("@PJL", at)) != std::string::npos) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

TEST_F(EngineJobTest, EachSamplePageIsABlankPageOfTheChosenPaper) {
  struct Case {
    const char* paper;
    bool landscape;
    const char* pjlPaper;
    const char* mediaSize;
    const char* orientation;
  };
  const Case cases[] = {{"a4", true, "@PJL SET PAPER=A4", "MediaSize=ubyte_array(\"A4\")", "Orientation=ubyte(1)"},
                        {"legal", false, "@PJL SET PAPER=LEGAL", "MediaSize=ubyte_array(\"LEGAL\")",
                         "Orientation=ubyte(0)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    Options options;
    options.engine = true;
    options.paper = c.paper;
    options.landscape = c.landscape;
    options.copies = 3;
    options.duplex = Duplex::kLongEdge;
    std::vector<int> pages;
    for (int page = 0; page < kSamplePages; ++page) pages.push_back(page);
    std::vector<uint8_t> job;
    std::string error;
    ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error)) << error;

    const std::string text(job.begin(), job.end());
    const std::vector<std::string> pjl = PjlLines(text);
    for (const std::string& line : {std::string(c.pjlPaper), std::string("@PJL SET QTY=3"),
                                   std::string("@PJL SET DUPLEX=ON"), std::string("@PJL SET BINDING=LONGEDGE")}) {
      EXPECT_NE(std::find(pjl.begin(), pjl.end(), line), pjl.end()) << line;
    }
    const size_t start = text.find(") ");
    ASSERT_NE(start, std::string::npos);
    size_t end = text.find("\x1b%-12345X", start);
    if (end == std::string::npos) end = text.size();
    const drvtest::XLTokens tokens = drvtest::XLTokenize(std::span<const uint8_t>(job.data() + start, end - start));
    ASSERT_TRUE(tokens.ok) << tokens.error;
    int begun = 0;
    int painted = 0;
    for (const drvtest::XLCommand& command : tokens.commands) {
      const std::string op = drvtest::XLOperatorName(command.op);
      if (op == "BeginPage") {
        ++begun;
        EXPECT_NE(command.Text().find(c.mediaSize), std::string::npos) << command.Text();
        EXPECT_NE(command.Text().find(c.orientation), std::string::npos) << command.Text();
      }
      if (op == "PaintPath" || op == "ReadImage") ++painted;
    }
    EXPECT_EQ(begun, kSamplePages);
    EXPECT_EQ(painted, 0) << "the pages are blank";
  }
}

}  // namespace
}  // namespace drvhost
