// The built libdrvui.so, loaded as the spooler loads it: DllMain runs, the exports answer, and the
// keep-alive gives the library back once it is no longer used.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/damagedmodel.h"
#include "uitest.h"
#include "winplat/errors.h"

namespace drvtest {
namespace {

using DeviceCapabilitiesProc = DWORD (*)(HANDLE, LPWSTR, WORD, PVOID, DEVMODEW*);
using UpgradeProc = BOOL (*)(DWORD, LPBYTE);
using SheetsProc = LONG (*)(PROPSHEETUI_INFO*, LPARAM);

class LibraryTest : public PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    ASSERT_TRUE(AddUIPrinter());
  }
  LONG Caps(HMODULE library, WORD code, void* output) {
    auto caps = reinterpret_cast<DeviceCapabilitiesProc>(GetProcAddress(library, "DrvDeviceCapabilities"));
    EXPECT_NE(caps, nullptr);
    if (caps == nullptr) return 0;
    std::u16string name = kUIPrinter;
    return static_cast<LONG>(caps(nullptr, name.data(), code, output, nullptr));
  }
};

TEST_F(LibraryTest, LoadsAnswersAndIsLetGoWhenIdle) {
  HMODULE library = LoadLibraryW(Wide(DRVUI_LIBRARY_FILE).c_str());
  ASSERT_NE(library, nullptr);
  int32_t choices[6] = {0, 0, 0, 0, 0, -7};
  EXPECT_EQ(Caps(library, DC_NUP, nullptr), 5);
  EXPECT_EQ(Caps(library, DC_NUP, choices), 5);
  EXPECT_EQ(std::vector<int32_t>(choices, choices + 6), (std::vector<int32_t>{2, 4, 6, 9, 16, -7}));
  char16_t bins[2 * caps::kBinNameChars] = {};
  EXPECT_EQ(Caps(library, DC_BINNAMES, bins), 2);
  EXPECT_EQ(std::u16string(bins + caps::kBinNameChars), u" Tray 1");
  EXPECT_EQ(Caps(library, DC_EXTRA, nullptr), 952);  // the product has no appflg32

  auto sheets = reinterpret_cast<SheetsProc>(GetProcAddress(library, "DrvDocumentPropertySheets"));
  ASSERT_NE(sheets, nullptr);
  EXPECT_EQ(sheets(nullptr, 0), -1);
  auto upgrade = reinterpret_cast<UpgradeProc>(GetProcAddress(library, "DrvUpgradePrinter"));
  ASSERT_NE(upgrade, nullptr);
  SetLastError(0);
  EXPECT_EQ(upgrade(2, nullptr), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The media-name help of the configuration exchange answers 0 without a request.
  auto helper = reinterpret_cast<int16_t (*)(void*)>(GetProcAddress(library, "RVXHELPER"));
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper(nullptr), 0);

  // The keep-alive holds its own load: the library stays after the caller lets go, until it has been
  // idle for two periods.
  const std::u16string file = u"libdrvui.so";
  ASSERT_TRUE(FreeLibrary(library));
  EXPECT_TRUE(IsLoaded(file));
  EXPECT_TRUE(WaitUntil([&] { return !IsLoaded(file); }, 10.0));
}

// The library refuses a damaged driver data file itself (no host checks it first): no context, so every
// capability answers 0, and the reason goes to the debug output.
TEST_F(LibraryTest, ADamagedDataFileAnswersNoCapabilityAndTracesItsReason) {
  const std::vector<DamagedModel> cases = DamagedModels(DRV_MODEL_FILE);
  HMODULE library = LoadLibraryW(Wide(DRVUI_LIBRARY_FILE).c_str());
  ASSERT_NE(library, nullptr);
  auto caps = reinterpret_cast<DeviceCapabilitiesProc>(GetProcAddress(library, "DrvDeviceCapabilities"));
  ASSERT_NE(caps, nullptr);
  setenv("WINPLAT_DEBUG_OUTPUT", "1", 1);
  int number = 0;
  for (const DamagedModel& c : cases) {
    SCOPED_TRACE(c.what);
    // A printer and a driver of its own for each case, so that no context of an earlier case serves it.
    const std::string suffix = " " + std::to_string(++number);
    const std::string model = Root() + "/model" + suffix + ".dat";
    std::ofstream(model, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    winplat::control::PrinterSetup setup;
    setup.name = kUIPrinter + Wide(suffix);
    setup.driverName = kUIDriver + Wide(suffix);
    setup.port = u"LPT1:";
    setup.dataFile = Wide(model);
    setup.driverFolder = Wide(DriverFolder());
    ASSERT_TRUE(winplat::control::AddPrinter(setup));
    testing::internal::CaptureStderr();
    std::u16string name = setup.name;
    const auto driver = static_cast<LONG>(caps(nullptr, name.data(), DC_DRIVER, nullptr, nullptr));
    const auto papers = static_cast<LONG>(caps(nullptr, name.data(), DC_PAPERS, nullptr, nullptr));
    const std::string output = testing::internal::GetCapturedStderr();
    if (c.reason == nullptr) {
      EXPECT_NE(driver, 0);
      EXPECT_GT(papers, 0);
      EXPECT_EQ(output.find("refused"), std::string::npos) << output;
      continue;
    }
    EXPECT_EQ(driver, 0);
    EXPECT_EQ(papers, 0);
    EXPECT_NE(output.find("driver data file " + model + " refused: " + c.reason), std::string::npos) << output;
  }
  unsetenv("WINPLAT_DEBUG_OUTPUT");
  FreeLibrary(library);
}

TEST_F(LibraryTest, AppFlagsComeFromAppflg32BesideTheLibrary) {
  // A driver folder of its own: the library, its resource file and the tests' appflg32.DLL.
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(Root()) / "driver";
  fs::create_directories(folder);
  fs::copy_file(DRVUI_LIBRARY_FILE, folder / "libdrvui-appflags.so");
  fs::copy_file(DRVUI_RESOURCE_FILE, folder / "t5150res.dll");
  fs::copy_file(DRVUI_APPFLAGS_FILE, folder / "appflg32.DLL");
  HMODULE library = LoadLibraryW(Wide((folder / "libdrvui-appflags.so").string()).c_str());
  ASSERT_NE(library, nullptr);
  // The flags ask for public-only DEVMODEs: no private bytes.
  EXPECT_EQ(Caps(library, DC_EXTRA, nullptr), 0);
  EXPECT_EQ(Caps(library, DC_SIZE, nullptr), 220);
  FreeLibrary(library);
  EXPECT_TRUE(WaitUntil([&] { return !IsLoaded(u"libdrvui-appflags.so"); }, 10.0));
}

}  // namespace
}  // namespace drvtest
