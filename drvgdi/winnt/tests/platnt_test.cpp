/*
 * Checks the platform services object that the driver installs as the library's OS factory.
 * CreatePlatformServices installs it, GetOSFactory hands it out, and the tests reach the
 * NT-specific fonts, locks, code pages and printer data through that one pointer. The factory and
 * the code page service are shared by the whole process, so the fixture removes both after every
 * test. Version answers depend on order, because they change once an engine version has been set.
 */
#include "winnt/platnt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/osversion.h"
#include "core/unicode.h"
#include "support/platform_fixture.h"
#include "winnt/bmfontnt.h"
#include "winnt/cpservnt.h"
#include "winnt/ntfntmtr.h"
#include "winplat/control.h"
#include "winplat/spooler.h"

namespace {

const std::u16string kPrinter = u"Trevan 5150";

// The smallest context the factory can be asked with: it supplies a printer name and has no
// settings object.
class GTestContext : public GDriverContextBase {
 public:
  explicit GTestContext(std::u16string printer) : printer_(std::move(printer)) {}
  const std::u16string& GetPrinterName() const override { return printer_; }
  GObject* GetPrinterSettings() override { return nullptr; }

 private:
  std::u16string printer_;
};

class PlatformNTTest : public drvtest::PlatformFixture {
 protected:
  // Clears the process-wide objects so that the next test starts without a factory, which the
  // first test asserts. Deleting is harmless when a test installed none, since deleting a null
  // pointer does nothing.
  void TearDown() override {
    ReleaseCodePageService();
    delete GetOSFactory();
    drvtest::PlatformFixture::TearDown();
  }
};

TEST_F(PlatformNTTest, IsMadeOnceAndKeepsItsOwnEngineVersion) {
  ASSERT_EQ(GetOSFactory(), nullptr);
  CreatePlatformServices();
  auto* platform = dynamic_cast<GPlatformNT*>(GetOSFactory());
  ASSERT_NE(platform, nullptr);
  // A second call keeps the installed object, so pointers obtained earlier stay valid.
  CreatePlatformServices();
  EXPECT_EQ(GetOSFactory(), platform);

  EXPECT_EQ(platform->GetEngineVersion(), 0u);
  // Whatever version is passed in, even 0, the platform keeps 0x30000.
  for (uint32_t version : {0x20000u, 0x40000u, 0u}) {
    platform->SetEngineVersion(version);
    EXPECT_EQ(platform->GetEngineVersion(), 0x30000u) << version;
  }
}

TEST_F(PlatformNTTest, AnswersTheOSVersionFromTheKeptEngineVersion) {
  CreatePlatformServices();
  auto* platform = dynamic_cast<GPlatformNT*>(GetOSFactory());
  ASSERT_NE(platform, nullptr);
  // Before the engine version is set: version 4.0, build 0.
  EXPECT_EQ(platform->GetOSVersion(), GOSVersion(GOSVersion::kNT5, 0x40000, 0));
  // After the driver is enabled on an engine of version 0x20000, the kept 0x30000 answers 5.0.
  platform->SetEngineVersion(0x20000);
  // The kept value also comes back as the build number, in the third argument.
  EXPECT_EQ(platform->GetOSVersion(), GOSVersion(GOSVersion::kNT5, 0x50000, 0x30000));
}

TEST_F(PlatformNTTest, MakesTheGraphicsLibrarysObjects) {
  CreatePlatformServices();
  GOSFactory* os = GetOSFactory();
  std::unique_ptr<GFontDictionary> dictionary(os->CreateFontDictionary(nullptr));
  EXPECT_NE(dynamic_cast<GFontDictionaryNT*>(dictionary.get()), nullptr);
  std::unique_ptr<GBitmapFontManager> manager(os->CreateBitmapFontManager());
  EXPECT_NE(dynamic_cast<GBitmapFontManagerNT*>(manager.get()), nullptr);
  // Font metrics are held by a counted pointer, unlike the dictionary and the manager, which the
  // caller deletes through unique_ptr.
  GCountedPtr metrics(os->CreateFontMetrics());
  EXPECT_NE(metrics.As<GFontMetricsNT>(), nullptr);
  auto service = os->CreateCodePageService();
  EXPECT_NE(dynamic_cast<GCodePageServiceNT*>(service.get()), nullptr);
  // The library's service is made once.
  GCodePageService* first = GetCodePageService();
  EXPECT_NE(dynamic_cast<GCodePageServiceNT*>(first), nullptr);
  EXPECT_EQ(GetCodePageService(), first);
}

TEST_F(PlatformNTTest, LocksAreBinarySemaphores) {
  CreatePlatformServices();
  GLockSlot slot;
  GetOSFactory()->CreateLock(slot);
  ASSERT_NE(slot.Get(), nullptr);
  auto* lock = dynamic_cast<GSemaphoreLock*>(slot.Get());
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(lock->IsValid());
  EXPECT_EQ(lock->Acquire(), 0);
  // This release undoes the Acquire and brings the count back to its maximum of one, so the next
  // one has nothing to give back.
  EXPECT_EQ(lock->Release(), 0);
  EXPECT_EQ(lock->Release(), -2);  // the count is already at its maximum
}

TEST_F(PlatformNTTest, ReadsTheDriverDataFileOfTheContextsPrinter) {
  winplat::control::PrinterSetup setup;
  setup.name = kPrinter;
  setup.driverName = u"Trevan 5150 PCL XL";
  setup.port = u"LPT1:";
  setup.driverFolder = u"C:\\Drivers";
  setup.dataFile = u"trevan.dat";
  ASSERT_TRUE(winplat::control::AddPrinter(setup));
  CreatePlatformServices();
  GTestContext context(kPrinter);
  const std::u16string file = GetOSFactory()->GetDriverDataFile(&context);
  EXPECT_FALSE(file.empty());
  // Only the last ten characters, the length of "trevan.dat", are compared, so the test does not
  // fix the folder in front of them.
  EXPECT_EQ(file.substr(file.size() - 10), u"trevan.dat");

  // An unknown printer and a null context both answer an empty name.
  GTestContext missing(u"No Such Printer");
  EXPECT_EQ(GetOSFactory()->GetDriverDataFile(&missing), u"");
  EXPECT_EQ(GetOSFactory()->GetDriverDataFile(nullptr), u"");
}

TEST_F(PlatformNTTest, DebugPrintWritesAtMost255Characters) {
  // The variable sends debug output to stderr, where the test can capture it. It is removed again
  // afterwards so that other tests are not affected.
  setenv("WINPLAT_DEBUG_OUTPUT", "1", 1);
  testing::internal::CaptureStderr();
  GPlatformNT::DebugPrint("page %d of %s", 3, "ten");
  GPlatformNT::DebugPrint("%s", std::string(300, 'x').c_str());
  const std::string out = testing::internal::GetCapturedStderr();
  unsetenv("WINPLAT_DEBUG_OUTPUT");
  // Nothing is added between two calls, so the texts run together: 13 characters from the first,
  // then 255 of the 300 from the second.
  EXPECT_EQ(out, "page 3 of ten" + std::string(255, 'x'));
}

}  // namespace
