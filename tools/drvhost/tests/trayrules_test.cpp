// The rules of trays and paper types through the host, as a person meets them: a paper type that the
// second tray cannot take, chosen on the Paper page of a printer with that tray installed, asks to move
// the job to the first tray; the answer decides the listing, the DEVMODE and the job's tray.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "jobsheets.h"
#include "hoststate.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

class TrayRulesCommandTest : public drvtest::PlatformFixture {
 protected:
  // drvhost with the test's state folder; what it printed.
  std::string Drvhost(std::vector<std::string> args) { return RunHostIn(Root() + "/state", std::move(args)); }
  // The first sheet's BeginPage of the sample job printed with these options.
  std::string FirstSheet(std::vector<std::string> args) {
    const std::string job = Root() + "/job.pxl";
    args.insert(args.end(), {"-o", job});
    Drvhost(args);
    const std::vector<uint8_t> bytes = ReadBytes(job);
    const std::vector<Sheet> sheets = Sheets(Tokens(bytes));
    return sheets.empty() ? std::string() : sheets.front().begin;
  }
  static std::string Attribute(const std::string& begin, const std::string& name) {
    const size_t at = begin.find(name + "=");
    return at == std::string::npos ? std::string() : begin.substr(at, begin.find_first_of(" )", at + name.size() + 1) + 1 - at);
  }
};

TEST_F(TrayRulesCommandTest, ThickPhotoPaperInTray2AsksToMoveTheJobToTray1) {
  const std::string config = Root() + "/tray2.txt";
  std::ofstream(config) << "physical/OptionalPaperSources=K4710B\n";
  Drvhost({"install", "--config", config});
  const std::string box =
      "message box \"Incompatible Options\": \"The selected paper type cannot be used with the current tray. The "
      "paper Source setting will be changed to Tray 1.\" (OK, Cancel) answered ";

  // Cancel: the type's change is undone, the tray stays.
  std::string sheet = Drvhost({"properties", "--set", "Paper/Source is=Tray 2", "--answer", "cancel", "--set",
                               "Paper/Type is=Thick Photo Paper"});
  EXPECT_NE(sheet.find(box + "Cancel\n"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("\"Tray 2\" ComboBox (id 2020) value \"Tray 2\""), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("\"Plain Paper\" ComboBox (id 2018) value \"Plain Paper\""), std::string::npos) << sheet;

  // OK: the type stays and the pages go to tray 1, as a job printed from tray 1.
  const std::string dm = Root() + "/o.dm";
  sheet = Drvhost({"properties", "--set", "Paper/Source is=Tray 2", "--answer", "ok", "--set",
                   "Paper/Type is=Thick Photo Paper", "--out", dm});
  EXPECT_NE(sheet.find(box + "OK\n"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("\"Tray 1\" ComboBox (id 2020) value \"Tray 1\""), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("\"Thick Photo Paper\" ComboBox (id 2018) value \"Thick Photo Paper\""), std::string::npos)
      << sheet;
  const std::string printed = FirstSheet({"--devmode", dm});
  const std::string tray1 = FirstSheet({"--source", "tray1"});
  const std::string tray2 = FirstSheet({"--source", "tray2"});
  ASSERT_FALSE(Attribute(tray1, "MediaSource").empty()) << tray1;
  EXPECT_EQ(Attribute(printed, "MediaSource"), Attribute(tray1, "MediaSource")) << printed;
  EXPECT_NE(Attribute(printed, "MediaSource"), Attribute(tray2, "MediaSource")) << tray2;
}

}  // namespace
}  // namespace drvhost
