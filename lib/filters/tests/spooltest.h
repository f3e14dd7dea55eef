#pragma once
// Helpers of the page-filter tests: a job fixture whose chain holds page filters in front of a back-end
// that records which page it is given (each test page draws one rectangle whose left edge is the page
// number), and a look at the spool folders of the temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/recstore.h"
#include "filters/diskcomp.h"
#include "filters/faceup.h"
#include "filters/filterclasses.h"
#include "filters/spool.h"
#include "printer/tests/jobtest.h"
#include "runtime/paperclasses.h"

namespace spooltest {

// The back-end: the pages it prints in order, each as the left edge of its rectangle (0: a page that
// draws nothing), and the released composites it was handed.
class GPageBackEnd : public jobtest::GRecordingBackEnd {
 public:
  int16_t OnPageStart(GPageStart* c) override {
    pages.push_back(0);
    sides.emplace_back();
    return GRecordingBackEnd::OnPageStart(c);
  }
  int16_t DrawRectangle(GRectangleGraphic* g) override {
    if (!pages.empty()) pages.back() = g->GetBoundingBox().left;
    if (!sides.empty()) sides.back().push_back(g->GetBoundingBox().left);
    if (onDraw) onDraw();
    return GRecordingBackEnd::DrawRectangle(g);
  }
  // The break between the halves of a manual-duplex job: how many pages came before it.
  int16_t OnManualDuplexFirstHalf(GManualDuplexFirstHalf*) override {
    breaks.push_back(pages.size());
    return 0;
  }
  GCountedPtr Submit(const GCountedPtr& c) override {
    if (c && c->TypeId() == GCommandComposite::kClassId) {
      released.push_back(c);
      if (onRelease) onRelease();
    }
    return GRecordingBackEnd::Submit(c);
  }
  std::vector<int> pages;
  std::vector<size_t> breaks;
  // Every page the back-end printed, with the test pages drawn on it (a sheet side of several pages).
  std::vector<std::vector<int>> sides;
  std::vector<GCountedPtr> released;
  std::function<void()> onRelease;
  std::function<void()> onDraw;
};

// The test device with a cookie of the test's choice, which records what the held pages ask of its
// fonts; with `jobFonts` the job's own font database answers them.
class GSpoolDevice : public jobtest::GTestDevice {
 public:
  using GTestDevice::GTestDevice;
  uint32_t GetServerCookie() const override { return cookie; }
  int SaveHeldPageFonts(const std::u16string& path) override {
    saved.push_back(path);
    if (jobFonts) return GJobController::SaveHeldPageFonts(path);
    return saveWorks ? 1 : 0;
  }
  int LoadHeldPageFonts(const std::u16string& path) override {
    loaded.push_back(path);
    if (onLoad) onLoad();
    if (jobFonts) return GJobController::LoadHeldPageFonts(path);
    return 1;
  }
  uint32_t cookie = 7;
  bool saveWorks = true;
  bool jobFonts = false;
  std::vector<std::u16string> saved;
  std::vector<std::u16string> loaded;
  std::function<void()> onLoad;
};

class SpoolTest : public jobtest::JobTest {
 protected:
  void SetUp() override {
    // The temporary folder is the spooler's folder of the test's platform root.
    for (const char* name : {"TMP", "TEMP"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    jobtest::JobTest::SetUp();
    GClassFactory::Register(PaperClassEntries());
    GClassFactory::Register(RecordStoreClassEntries());
    GClassFactory::Register(FilterClassEntries());
  }
  void TearDown() override {
    jobtest::JobTest::TearDown();
    GClassFactory::Unregister(FilterClassEntries());
    GClassFactory::Unregister(RecordStoreClassEntries());
    GClassFactory::Unregister(PaperClassEntries());
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
    }
  }

  // The device over a chain of `filters` face-up filters and the page back-end; face-up delivery on.
  void MakeChain(int filters = 1, int16_t duplex = 0, int16_t duplexUnit = 0) {
    jobtest::Setting(settings->FindById(attrid::kPrinting), attrid::kDuplex)->SetValue(duplex);
    settings->FindById(attrid::kPrinting)->AddChild(jobtest::Value(attrid::kFaceUpDelivery, faceUp));
    settings->FindById(attrid::kPhysicalSettings)->AddChild(jobtest::Value(attrid::kDuplexUnit, duplexUnit));
    auto* spoolDevice = new GSpoolDevice(u"USB001", settings.Get());
    spoolDevice->cookie = cookie;
    device.reset(spoolDevice);
    auto* root = new GPeripheralComposite("root", nullptr, new GConfiguration(attrid::kConfiguration), 353, 0, 6, 2);
    device->chainRoot.Reset(root);
    device->printerSettings.Reset(BuildPrinterSettings());
    GCountedPtr model(new MPersistentComposite());
    auto* mappings = new GResourceMappingList(attrid::kPaperMappings);
    mappings->AddUniqueKey(new GResourceMapping(0, 1, 1, 0));
    model->AddChild(mappings);
    ASSERT_EQ(device->InstallModel(*model), 1);
    for (int i = 0; i < filters; ++i) {
      auto* filter = new GFaceUpFilter();
      faceUps.push_back(filter);
      root->AddChild(filter);
    }
    pageBackEnd = new GPageBackEnd();
    backEnd = pageBackEnd;
    root->AddChild(pageBackEnd);
  }

  // Page `number` as the device sends it: announced, one rectangle, the page end.
  int16_t PrintPage(int number) {
    device->AnnouncePage();
    const auto left = static_cast<int16_t>(number);
    if (const int16_t r = device->SubmitChecked(new GRectangleGraphic(GShortRect{left, 0, 100, 100}, nullptr, 0));
        r != 0)
      return r;
    return device->EndPage();
  }

  // A whole document of `pages` pages; the first failing code, else the document end's.
  int16_t PrintDocument(int pages) {
    if (const int16_t r = Start(); r != 0) return r;
    for (int page = 1; page <= pages; ++page) {
      if (const int16_t r = PrintPage(page); r != 0) return r;
    }
    return device->EndDocument();
  }

  // The spooler's folder of the platform root, natively.
  std::string TempFolder() const { return Root() + "/windows/System32/Spool/Printers"; }
  // The job folders in the temporary folder.
  std::vector<std::string> JobFolders() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(TempFolder(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("drvspool-", 0) == 0) found.push_back(entry.path().string());
    }
    return found;
  }
  // The files of one extension in the job folders.
  std::vector<std::string> SpoolFiles(const std::string& extension) const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const std::string& folder : JobFolders()) {
      for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == extension) found.push_back(entry.path().filename().string());
    }
    return found;
  }

  GSpoolDevice& Device() { return static_cast<GSpoolDevice&>(*device); }

  int16_t faceUp = 1;
  uint32_t cookie = 7;
  std::vector<GFaceUpFilter*> faceUps;
  GPageBackEnd* pageBackEnd = nullptr;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace spooltest
