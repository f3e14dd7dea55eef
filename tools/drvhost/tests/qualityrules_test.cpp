// The print-quality rule on the whole sheet, as a person drives it through the host: what the Paper page
// lists after the paper type changed (the choices greyed, the tips and what they say), and what a sheet
// opened on the DEVMODE it wrote then shows.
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

class QualityRulesCommandTest : public drvtest::PlatformFixture {
 protected:
  std::string Host(std::vector<std::string> args) { return RunHostIn(Root() + "/state", std::move(args)); }
  // The listing's line of the control with that id on the page of that title.
  static std::string Line(const std::string& listing, const std::string& page, int id) {
    return PageControlLine(listing, page, id);
  }
};

constexpr char kNotForThisMedia[] = "message \"This feature is not available with the media type selected.\"";

TEST_F(QualityRulesCommandTest, TransparencyFilmBringsNormalAndGreysFastNormalAndThePhotoModesOnTheSheet) {
  Host({"install"});
  const std::string dm = Root() + "/t.dm";
  const std::string sheet = Host({"properties", "--set", "Paper/Type is=Other transparency film", "--out", dm});
  EXPECT_TRUE(Line(sheet, "Paper", 3046).ends_with("value 1 enabled")) << Line(sheet, "Paper", 3046);
  EXPECT_TRUE(Line(sheet, "Paper", 3048).ends_with("value 0 greyed")) << Line(sheet, "Paper", 3048);
  EXPECT_TRUE(Line(sheet, "Paper", 3032).ends_with("enabled")) << Line(sheet, "Paper", 3032);
  EXPECT_TRUE(Line(sheet, "Paper", 2029).ends_with(kNotForThisMedia)) << Line(sheet, "Paper", 2029);
  EXPECT_TRUE(Line(sheet, "Paper", 2025).ends_with("hidden")) << Line(sheet, "Paper", 2025);
  EXPECT_TRUE(Line(sheet, "Paper", 2302).ends_with("greyed")) << Line(sheet, "Paper", 2302);
  EXPECT_TRUE(Line(sheet, "Paper", 2303).ends_with("greyed")) << Line(sheet, "Paper", 2303);

  // The sheet's DEVMODE carries the Normal quality the type brought: a sheet opened on it shows it.
  const std::string again = Host({"--devmode", dm, "properties"});
  EXPECT_TRUE(Line(again, "Paper", 3046).ends_with("value 1 enabled")) << Line(again, "Paper", 3046);
  EXPECT_TRUE(Line(again, "Paper", 2018).find("value \"Other transparency film\"") != std::string::npos)
      << Line(again, "Paper", 2018);
}

}  // namespace
}  // namespace drvhost
