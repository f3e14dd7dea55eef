// The caps command: the user-interface library loaded through the platform prints its capabilities.
#include <gtest/gtest.h>

#include <string>

#include "capsrun.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

class HostCapsTest : public drvtest::PlatformFixture {};

TEST_F(HostCapsTest, PrintsTheTableOfTheCodesAsked) {
  Options options;
  options.command = Command::kCaps;
  options.operands = {"bins", "DC_BINNAMES", "33", "papersize", "dc_manufacturer"};
  std::string table, error;
  ASSERT_TRUE(RunCaps(options, DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &table, &error)) << error;
  for (const char* line : {"DC_BINS (6): 2\n  7\n  1\n", "DC_BINNAMES (12): 2\n  \" Automatically Select\"\n  \" Tray 1\"\n",
                           "DC_NUP (33): 5\n  2\n  4\n  6\n  9\n  16\n", "DC_PAPERSIZE (3): ", "  215.9 x 279.4 mm\n",
                           "DC_MANUFACTURER (23): not supported\n"}) {
    EXPECT_NE(table.find(line), std::string::npos) << line << "\nin\n" << table;
  }
  // Asked again on the same state, the answers are the same.
  std::string again;
  ASSERT_TRUE(RunCaps(options, DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &again, &error)) << error;
  EXPECT_EQ(again, table);
}

TEST_F(HostCapsTest, ALibraryThatDoesNotLoadIsAClearFailure) {
  Options options;
  options.command = Command::kCaps;
  std::string table, error;
  EXPECT_FALSE(RunCaps(options, DRV_MODEL_FILE, "/nonexistent/libdrvui.so", &table, &error));
  EXPECT_NE(error.find("cannot load the user-interface library"), std::string::npos) << error;
  options.operands = {"DC_NOSUCH"};
  EXPECT_FALSE(RunCaps(options, DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &table, &error));
  EXPECT_NE(error.find("unknown capability"), std::string::npos) << error;
}

TEST(HostCapsCodes, NamesAndNumbers) {
  EXPECT_EQ(CapabilityCode("DC_PAPERS"), 2);
  EXPECT_EQ(CapabilityCode("papers"), 2);
  EXPECT_EQ(CapabilityCode("Nup"), 33);
  EXPECT_EQ(CapabilityCode("29"), 29);
  EXPECT_EQ(CapabilityCode("70000"), -1);
  EXPECT_EQ(CapabilityCode("paper"), -1);
}

}  // namespace
}  // namespace drvhost
