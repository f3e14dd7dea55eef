// A print option that the document sheet greys beside another is refused with the tip the sheet shows
// beside its control, as the properties listing of the same choices shows it; each run is the host as a
// process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostrun.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

class GreyedTipsTest : public drvtest::PlatformFixture {};

// The message of the listed tip of that id ("... tip (id N) enabled message "..."").
std::string ListedTip(const std::string& listing, const std::string& id) {
  for (const std::string& line : SplitLines(listing)) {
    if (line.find("tip (id " + id + ") enabled message \"") == std::string::npos) continue;
    const size_t from = line.find("message \"") + 9;
    return line.substr(from, line.rfind('"') - from);
  }
  return {};
}

TEST_F(GreyedTipsTest, AnOptionTheSheetGreysBesidePagesPerSheetIsRefusedWithTheTipBesideIt) {
  const Ran listed = RunHost({"properties", "--set", "Finishing/Pages per Sheet=4"});
  ASSERT_EQ(listed.exit, 0) << listed.output;
  const struct {
    std::vector<std::string> option;
    const char* control;  // as the refusal names it
    const char* tip;      // the id of the tip the Effects page shows beside it
  } cases[] = {
      {{"--scale", "50"}, "% of Normal Size", "6025"},
      {{"--fit-to", "a5"}, "Print Document On", "6026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.option));
    const std::string tip = ListedTip(listed.output, c.tip);
    ASSERT_FALSE(tip.empty()) << listed.output;
    std::vector<std::string> args = {"--pages-per-sheet", "4", "-o", Root() + "/refused.pxl"};
    args.insert(args.end(), c.option.begin(), c.option.end());
    const Ran ran = RunHost(args);
    EXPECT_EQ(ran.exit, 2) << ran.output;
    EXPECT_EQ(ran.Said(), "drvhost: " + Joined(c.option) + " is refused: the Effects page greys \"" + c.control +
                              "\": \"" + tip + "\"");
  }
}

}  // namespace
}  // namespace drvhost
