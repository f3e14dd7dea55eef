#pragma once
// Helpers of the tests of the page-order, copy and last-page filters: a chain of filters of the test's
// choice in front of the page back-end, job settings to set before the document starts, and a stand-in
// for the manual-duplex first-half command (a command of the graphics library only).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/cmdlist.h"
#include "printer/jobutil.h"
#include "runtime/media.h"
#include "spooltest.h"

namespace ordertest {

// Answers as the first-half command does; it plays nothing itself.
class GFirstHalfStandIn : public GNullCommand {
 public:
  ClassId TypeId() const override { return classid::kManualDuplexFirstHalf; }
  bool IsKindOf(ClassId id) const override {
    return id == classid::kManualDuplexFirstHalf || id == classid::kDocumentCommand || id == GCommand::kClassId ||
           id == classid::kObject;
  }
  GObject* Copy() const override { return new GFirstHalfStandIn(*this); }
};

class OrderTest : public spooltest::SpoolTest {
 protected:
  // The device over `filters` (the chain takes them) and the page back-end; the printer has a duplex unit
  // when `duplexUnit` is set (in the job's physical settings and the printer's installed options, as the
  // driver copies it).
  void MakeFilterChain(std::vector<GPeripheral*> filters, int16_t duplexUnit = 0) {
    settings->FindById(attrid::kPhysicalSettings)->AddChild(jobtest::Value(attrid::kDuplexUnit, duplexUnit));
    auto* spoolDevice = new spooltest::GSpoolDevice(u"USB001", settings.Get());
    spoolDevice->cookie = cookie;
    device.reset(spoolDevice);
    auto* root = new GPeripheralComposite("root", nullptr, new GConfiguration(attrid::kConfiguration), 353, 0, 6, 2);
    device->chainRoot.Reset(root);
    device->printerSettings.Reset(BuildPrinterSettings());
    device->printerSettings->AddChild(
        jobtest::Group(attrid::kInstalledOptions, {jobtest::Value(attrid::kDuplexUnitInstalled, duplexUnit)}));
    GCountedPtr model(new MPersistentComposite());
    auto* mappings = new GResourceMappingList(attrid::kPaperMappings);
    mappings->AddUniqueKey(new GResourceMapping(0, 1, 1, 0));
    model->AddChild(mappings);
    ASSERT_EQ(device->InstallModel(*model), 1);
    for (GPeripheral* filter : filters) root->AddChild(filter);
    pageBackEnd = new spooltest::GPageBackEnd();
    backEnd = pageBackEnd;
    root->AddChild(pageBackEnd);
  }

  // A value of the printing settings (the document start carries them), added when missing.
  void SetPrinting(int32_t id, int16_t value) {
    GObject* printing = settings->FindById(attrid::kPrinting);
    if (auto* a = jobtest::Setting(printing, id)) {
      a->SetValue(value);
    } else {
      printing->AddChild(jobtest::Value(id, value));
    }
  }
  void SetPrintingText(int32_t id, const char* text) {
    GObject* printing = settings->FindById(attrid::kPrinting);
    if (GObject* old = printing->RemoveById(id)) DropObject(old);
    printing->AddChild(jobtest::Text(id, text));
  }
  // A value of the document settings of the running job (pages made from now on take it).
  void SetJobDocument(int32_t id, int16_t value) {
    jobtest::Setting(Sub(attrid::kPrintingDocument), id)->SetValue(value);
  }
  // The media-type name of the job's pages.
  void SetMediaType(const char* name) {
    GObject* document = settings->FindById(attrid::kPrintingDocument);
    if (GObject* old = document->RemoveById(attrid::kMediaType)) DropObject(old);
    document->AddChild(jobtest::Text(attrid::kMediaType, name));
  }

  // Holds page 1 in a chain that `makeChain` makes (answering its spooling filter), then aborts the job, or
  // fails the spool file of page 2: no held page, spool file or folder is left, and nothing printed.
  void ExpectNothingLeftAfterAbortOrSpoolFailure(const std::string& extension,
                                                 const std::function<GSpoolingFilter*()>& makeChain) {
    for (const bool abort : {true, false}) {
      SCOPED_TRACE(abort ? "abort" : "spool failure");
      settings.Reset(BuildJobSettings());
      GSpoolingFilter* filter = makeChain();
      ASSERT_EQ(Start(), 0);
      ASSERT_EQ(PrintPage(1), 0);
      EXPECT_EQ(SpoolFiles(extension).size(), 1u);
      EXPECT_EQ(GSpoolLockHold::HeldByThisThread(), 0);
      if (abort) {
        ASSERT_EQ(device->SubmitCommand(new GJobAbort(0)), 0);
      } else {
        Device().saveWorks = false;
        EXPECT_EQ(PrintPage(2), 2);
      }
      EXPECT_EQ(filter->GetHeldCount(), 0u);
      EXPECT_TRUE(JobFolders().empty());
      EXPECT_TRUE(pageBackEnd->pages.empty());
    }
  }

  // The value of a setting in a page start's state the back-end met, or -1.
  int16_t PageValue(size_t page, int32_t id) const {
    if (page >= backEnd->pageStates.size()) return -1;
    return jobutil::ValueOr(backEnd->pageStates[page].Get(), id, -1);
  }
  // The media-type name of a page start's media, or "".
  std::string PageMediaType(size_t page) const {
    if (page >= backEnd->pageStates.size()) return "";
    const GMedia* media = FindKind<GMedia>(backEnd->pageStates[page].Get(), attrid::kMedia);
    return media != nullptr ? media->GetTypeName() : "";
  }
};

}  // namespace ordertest
