// install and remove through the host, each run a process of its own: they name the model and the page
// language they installed and removed, and remove leaves a folder that holds no state as it found it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostrun.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

class HostInstallNamesTest : public drvtest::PlatformFixture {
 protected:
  // The folder's entries, with their paths below it.
  static std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      entries.push_back(std::filesystem::relative(it->path(), folder).string());
    return entries;
  }
};

// Each model in each page language: install says which it installed, and remove, which takes neither
// option, names the printer it removed as it was installed.
TEST_F(HostInstallNamesTest, InstallAndRemoveNameTheModelAndLanguage) {
  const struct {
    const char* printer;
    const char* language;  // --language
    const char* named;     // the listing's name of it
  } cases[] = {
      {"5150", "pcl5", "PCL 5e"},
      {"5150dt", "ps", "PostScript"},
      {"5150dtn", "pclxl", "PCL XL"},
      {"5150", "pclxl", "PCL XL"},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.printer) + " " + c.language;
    SCOPED_TRACE(label);
    const std::string state = Root() + "/" + c.printer + "-" + c.language;
    const std::string lines = std::string("printer: Trevan ") + c.printer + " %s\npage language: " + c.named + "\n";
    const auto expected = [&](const char* done) {
      std::string text = lines;
      text.replace(text.find("%s"), 2, done);
      return text;
    };
    const Ran install = RunHostOn(state, {"install", "--printer", c.printer, "--language", c.language});
    ASSERT_EQ(install.exit, 0) << install.output;
    EXPECT_NE(install.output.find(expected("installed")), std::string::npos) << install.output;
    const Ran remove = RunHostOn(state, {"remove"});
    ASSERT_EQ(remove.exit, 0) << remove.output;
    EXPECT_NE(remove.output.find(expected("removed")), std::string::npos) << remove.output;
  }
}

// remove on a folder that holds no state (missing, or empty) fails, says so, and leaves the folder as it
// was: nothing is made in it or for it. A folder whose printer was removed still answers "not installed".
TEST_F(HostInstallNamesTest, RemoveLeavesAFolderWithoutAStateAsItWas) {
  const std::string missing = Root() + "/missing";
  const std::string empty = Root() + "/empty";
  std::filesystem::create_directories(empty);
  for (const std::string& folder : {missing, empty}) {
    SCOPED_TRACE(folder);
    const bool existed = std::filesystem::exists(folder);
    const Ran remove = RunHostOn(folder, {"remove"});
    EXPECT_EQ(remove.exit, 1) << remove.output;
    EXPECT_NE(remove.output.find("drvhost: the printer is not installed in " + folder), std::string::npos)
        << remove.output;
    EXPECT_EQ(remove.output.find("removed"), std::string::npos) << remove.output;
    EXPECT_EQ(std::filesystem::exists(folder), existed);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{});
  }
  const std::string state = Root() + "/state";
  ASSERT_EQ(RunHostOn(state, {"install"}).exit, 0);
  ASSERT_EQ(RunHostOn(state, {"remove"}).exit, 0);
  const Ran again = RunHostOn(state, {"remove"});
  EXPECT_EQ(again.exit, 1) << again.output;
  EXPECT_NE(again.output.find("the printer is not installed"), std::string::npos) << again.output;
}

// A state whose printer was removed, with a key line of its registry file that did not read and holds none
// of a printer's lines (the system's product options, the saved sizes, the driver's entry): a run says the
// printer is not installed and the registry tells the line, never "the record of the printer ... was
// damaged", which failed every command with no printer there to set right; install then sets one up.
TEST_F(HostInstallNamesTest, AKeyLineThatDidNotReadAfterRemoveIsNoDamagedPrinter) {
  const std::string removed = Root() + "/removed";
  ASSERT_EQ(RunHostOn(removed, {"install"}).exit, 0);
  ASSERT_EQ(RunHostOn(removed, {"remove"}).exit, 0);
  const std::string hive = ReadText(removed + "/registry/HKLM.hive");
  const char* const keys[] = {
      "[SYSTEM\\CurrentControlSet\\Control\\ProductOptions]",
      "[SYSTEM\\CurrentControlSet\\Control\\Print\\Forms]",
      "[SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\QX Trevan 5150dtn PCL XL]",
  };
  int n = 0;
  for (const std::string key : keys) {
    SCOPED_TRACE(key);
    const size_t at = hive.find("\n" + key + "\n");
    ASSERT_NE(at, std::string::npos) << hive;
    // Two bits, beyond what the line's check sets right.
    std::string changed = key;
    changed[3] = static_cast<char>(changed[3] ^ 0x01);
    changed[30] = static_cast<char>(changed[30] ^ 0x02);
    const std::string state = Root() + "/state" + std::to_string(n++);
    std::filesystem::copy(removed, state, std::filesystem::copy_options::recursive);
    std::string damaged = hive;
    damaged.replace(at + 1, key.size(), changed);
    std::ofstream(state + "/registry/HKLM.hive", std::ios::binary | std::ios::trunc) << damaged;
    const Ran caps = RunHostOn(state, {"caps", "bins"});
    EXPECT_EQ(caps.exit, 0) << caps.output;
    EXPECT_NE(caps.output.find("drvhost: the printer is not installed in " + state + " (run install first)"),
              std::string::npos)
        << caps.output;
    EXPECT_NE(caps.output.find("\"" + changed + "\" did not read"), std::string::npos) << caps.output;
    EXPECT_EQ(caps.output.find("record of the printer"), std::string::npos) << caps.output;
    const Ran install = RunHostOn(state, {"install"});
    EXPECT_EQ(install.exit, 0) << install.output;
    EXPECT_NE(install.output.find("printer: Trevan 5150dtn installed\n"), std::string::npos) << install.output;
  }
}

}  // namespace
}  // namespace drvhost
