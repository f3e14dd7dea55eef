// A step of a properties run that the sheet refuses with an error message box (a Quick Set name or a
// custom paper name over its length) fails the run (exit 1) with the box's words and writes no --out; the
// name refused is not saved. Each run is the host as a process of its own on one installed printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostrun.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

class RefusedStepsTest : public drvtest::PlatformFixture {};

TEST_F(RefusedStepsTest, ANameTooLongFailsTheRunWithTheSheetsWords) {
  const std::string state = Root() + "/state";
  const Ran install = RunHostOn(state, {"install"});
  ASSERT_EQ(install.exit, 0) << install.output;
  const std::string quickSet(41, 'q');
  const std::string paper(32, 'p');
  const struct {
    std::vector<std::string> steps;
    std::string said;
    std::string name;  // the name refused, as a later sheet would list it
  } cases[] = {
      {{"--set", "Basics/Print Task Quick Sets=" + quickSet, "--click", "Basics/Save"},
       "drvhost: the sheet refused a step with the message box \"Print Task Quick Sets\": \"That name is too long.  A "
       "Quick Set name can have at most 40 characters.\"",
       quickSet},
      {{"--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=" + paper, "--click", "Custom Paper Size/Save"},
       "drvhost: the sheet refused a step with the message box \"Custom Paper Problem\": \"That name is too long.  A "
       "custom paper name can have at most 31 characters.\"",
       paper},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const std::string out = Root() + "/refused.dm";
    std::vector<std::string> args = {"properties", "--out", out};
    args.insert(args.end(), c.steps.begin(), c.steps.end());
    const Ran ran = RunHostOn(state, args);
    EXPECT_EQ(ran.exit, 1) << ran.output;
    EXPECT_EQ(ran.Said(), c.said + "; " + out + " not written") << ran.output;
    EXPECT_FALSE(std::filesystem::exists(out));
    const Ran listed = RunHostOn(state, {"properties"});
    ASSERT_EQ(listed.exit, 0) << listed.output;
    EXPECT_EQ(listed.output.find(c.name), std::string::npos) << listed.output;
  }
  // A name of the length the sheet takes is saved, and the run ends well.
  const Ran saved = RunHostOn(state, {"properties", "--set", "Basics/Print Task Quick Sets=" + quickSet.substr(1),
                                      "--click", "Basics/Save"});
  EXPECT_EQ(saved.exit, 0) << saved.output;
  EXPECT_NE(RunHostOn(state, {"properties"}).output.find(quickSet.substr(1)), std::string::npos);
}

}  // namespace
}  // namespace drvhost
