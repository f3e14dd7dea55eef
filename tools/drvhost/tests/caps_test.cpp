// The caps command: the user-interface library loaded through the platform prints its capabilities.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capsrun.h"
#include "uirun.h"
#include "support/platform_fixture.h"
#include "winplat/modules.h"

namespace drvhost {
namespace {

class HostCapsTest : public drvtest::PlatformFixture {};

TEST_F(HostCapsTest, PrintsTheTableOfTheCodesAsked) {
  Options options;
  options.command = Command::kCaps;
  options.operands = {"bins", "DC_BINNAMES", "33", "papersize", "dc_manufacturer", "enumresolutions"};
  std::string table, error;
  ASSERT_TRUE(RunCaps(options, DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &table, &error)) << error;
  // The printer of the run is the 5150dtn, whose second tray is installed.
  for (const char* line : {"DC_BINS (6): 3\n  7\n  1\n  2\n",
                           "DC_BINNAMES (12): 3\n  \" Automatically Select\"\n  \" Tray 1\"\n  \" Tray 2\"\n",
                           "DC_NUP (33): 5\n  2\n  4\n  6\n  9\n  16\n", "DC_PAPERSIZE (3): ", "  215.9 x 279.4 mm\n",
                           "DC_MANUFACTURER (23): not supported\n",
                           // The quality codes with the resolution each stands for in the model.
                           "DC_ENUMRESOLUTIONS (13): 4\n  -4 x -4 (print quality code: 1200 x 1200 dpi)\n"
                           "  -3 x -3 (print quality code: 600 x 600 dpi)\n"
                           "  -2 x -2 (print quality code: 600 x 600 dpi)\n"
                           "  -1 x -1 (print quality code: 300 x 300 dpi)\n"}) {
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

// The library refuses a damaged model itself, and the command says so instead of a table of zeros.
TEST_F(HostCapsTest, ADataFileTheLibraryRefusesFailsTheCommand) {
  // A library still loaded from an earlier run of this process would serve the printer from the model it
  // holds: wait until its keep-alive has let it go.
  const auto loaded = [] {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, u"libdrvui.so", &module) != FALSE;
  };
  for (int tries = 0; tries < 200 && loaded(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(loaded());
  std::ifstream in(DRV_MODEL_FILE, std::ios::binary);
  std::vector<char> model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(model.size(), 100u);
  const std::string damaged = Root() + "/damaged.dat";
  std::vector<char> appended = model;
  appended.insert(appended.end(), 100, 'A');
  const std::vector<char> half(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(model.size() / 2));
  for (const std::vector<char>* bytes : std::vector<const std::vector<char>*>{&appended, &half}) {
    std::ofstream(damaged, std::ios::binary | std::ios::trunc).write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    Options options;
    options.command = Command::kCaps;
    options.operands = {"papernames"};
    std::string table, error;
    EXPECT_FALSE(RunCaps(options, damaged, DRVUI_LIBRARY_FILE, &table, &error)) << table;
    EXPECT_NE(error.find("did not load the driver data file " + damaged), std::string::npos) << error;
  }
}

// The document commands of the library refuse a model it cannot load as caps does: one line that names the
// file, not an answer made without a printer model ("prints: no", a sheet "not applied").
TEST_F(HostCapsTest, CheckAndPropertiesOnADataFileTheLibraryRefusesFailWithOneLine) {
  const auto released = [] {
    const auto loaded = [] {
      HMODULE module = nullptr;
      return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, u"libdrvui.so", &module) != FALSE;
    };
    for (int tries = 0; tries < 200 && loaded(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !loaded();
  };
  // A DEVMODE of the driver, for the check.
  Options make;
  make.command = Command::kDevMode;
  make.out = Root() + "/job.dm";
  std::string text, error;
  ASSERT_TRUE(released());
  ASSERT_TRUE(RunUICommand(make, DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error)) << error;

  std::ifstream in(DRV_MODEL_FILE, std::ios::binary);
  const std::vector<char> model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(model.size(), 100u);
  const std::string damaged = Root() + "/damaged.dat";
  const struct {
    const char* what;
    std::vector<char> bytes;
  } files[] = {{"half a model", std::vector<char>(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(model.size() / 2))},
               {"an empty file", {}}};
  for (const Command command : {Command::kCheck, Command::kProperties}) {
    for (const auto& file : files) {
      SCOPED_TRACE(std::string(command == Command::kCheck ? "check" : "properties") + " with " + file.what);
      ASSERT_TRUE(released());
      std::ofstream(damaged, std::ios::binary | std::ios::trunc)
          .write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
      Options options;
      options.command = command;
      options.devmode = make.out;
      text.clear();
      error.clear();
      EXPECT_FALSE(RunUICommand(options, damaged, DRVUI_LIBRARY_FILE, &text, &error)) << text;
      EXPECT_NE(error.find("did not load the driver data file " + damaged), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
}

// Each model answers its own page language as the printer's personality; the run's printer takes the
// model of the language asked for, one after the other in the same state.
TEST_F(HostCapsTest, ThePersonalityIsTheModelsPageLanguage) {
  const std::pair<const char*, const char*> models[] = {
      {DRV_MODEL_FILE_PS, "\"PostScript\""}, {DRV_MODEL_FILE_PCL5, "\"PCL5e\""}, {DRV_MODEL_FILE, "\"PCL XL\""}};
  for (const auto& [model, personality] : models) {
    Options options;
    options.command = Command::kCaps;
    options.operands = {"personality"};
    std::string table, error;
    ASSERT_TRUE(RunCaps(options, model, DRVUI_LIBRARY_FILE, &table, &error)) << error;
    EXPECT_NE(table.find(std::string("DC_PERSONALITY (25): 1\n  ") + personality + "\n"), std::string::npos)
        << model << "\n" << table;
  }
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
