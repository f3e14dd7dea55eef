// The device sheet as the user reaches it through the host: Update Now asks the printer through the
// agent and shows what it reported.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

struct Ran {
  int exit = -1;
  std::string output;
};

class DeviceSheetTest : public drvtest::PlatformFixture {
 protected:
  Ran Host(std::vector<std::string> args) {
    args.insert(args.begin(), {DRVHOST_FILE, "--state", State()});
    Ran ran;
    ran.exit = drvtest::RunProgram(args, &ran.output);
    return ran;
  }
  std::string State() const { return Root() + "/state"; }
  std::string Path(const std::string& name) const { return Root() + "/" + name; }
  // The listing's lines that name the control, on the page's part of the listing.
  static std::string PagePart(const std::string& listing, const std::string& title) {
    const size_t at = listing.find("  \"" + title + "\" (dialog");
    if (at == std::string::npos) return {};
    const size_t end = listing.find("\n  \"", at + 1);
    return listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  void Install() {
    const Ran install = Host({"install"});
    ASSERT_EQ(install.exit, 0) << install.output;
  }
};

TEST_F(DeviceSheetTest, UpdateNowTakesThePrintersMemoryAndStartsTheAgentHidden) {
  Install();
  const std::string agent = Path("a.txt");
  std::ofstream(agent) << "MODEL_NAME = text Trevan 5150dtn\nhrMemorySize = number 294912\n";
  const Ran update = Host({"properties", "--device", "--agent", agent, "--click", "Configure/Update Now"});
  ASSERT_EQ(update.exit, 0) << update.output;
  const std::string configure = PagePart(update.output, "Configure");
  EXPECT_NE(configure.find("Total Memory"), std::string::npos) << configure;
  EXPECT_NE(configure.find("\"288\""), std::string::npos) << configure;
  EXPECT_NE(update.output.find("cfgagent.exe  /G /P \"Trevan 5150dtn\" /D "), std::string::npos) << update.output;
  EXPECT_NE(update.output.find("(hidden)"), std::string::npos) << update.output;
}

}  // namespace
}  // namespace drvhost
