#include "filters/aafilter.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/attrib.h"
#include "core/valattr.h"
#include "core/bytes.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "graphics/passthru.h"
#include "runtime/drvext.h"
#include "spooltest.h"

namespace {

class HookFilterTest : public spooltest::SpoolTest {
 protected:
  // The device over a chain of the job-level hook, `faceUpFilters` face-up filters, the page-level hook
  // and the page back-end; face-up delivery on.
  void MakeHookChain(int faceUpFilters) {
    settings->FindById(attrid::kPrinting)->AddChild(jobtest::Value(attrid::kFaceUpDelivery, faceUp));
    auto* spoolDevice = new spooltest::GSpoolDevice(u"USB001", settings.Get());
    device.reset(spoolDevice);
    auto* root = new GPeripheralComposite("root", nullptr, new GConfiguration(attrid::kConfiguration), 353, 0, 6, 2);
    device->chainRoot.Reset(root);
    device->printerSettings.Reset(BuildPrinterSettings());
    GCountedPtr model(new MPersistentComposite());
    auto* mappings = new GResourceMappingList(attrid::kPaperMappings);
    mappings->AddUniqueKey(new GResourceMapping(0, 1, 1, 0));
    model->AddChild(mappings);
    ASSERT_EQ(device->InstallModel(*model), 1);
    first = new GAAFilter1();
    root->AddChild(first);
    for (int i = 0; i < faceUpFilters; ++i) {
      auto* filter = new GFaceUpFilter();
      faceUps.push_back(filter);
      root->AddChild(filter);
    }
    second = new GAAFilter2();
    root->AddChild(second);
    pageBackEnd = new spooltest::GPageBackEnd();
    backEnd = pageBackEnd;
    root->AddChild(pageBackEnd);
  }

  GAAFilter1* first = nullptr;
  GAAFilter2* second = nullptr;
};

TEST_F(HookFilterTest, WithoutExtensionDataEveryPagePassesUnchanged) {
  // Directly to the back-end, and held on disk by a face-up filter between the two hooks.
  const struct {
    int faceUpFilters;
    std::vector<int> printed;
  } cases[] = {{0, {1, 2, 3}}, {1, {3, 2, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faceUpFilters);
    settings.Reset(BuildJobSettings());
    faceUps.clear();
    MakeHookChain(c.faceUpFilters);
    ASSERT_EQ(PrintDocument(3), 0);
    EXPECT_EQ(pageBackEnd->pages, c.printed);
    EXPECT_EQ(pageBackEnd->pageEndStates.size(), 3u);
    // Both hooks found the job and its context's manager, which had no extension to load.
    EXPECT_EQ(first->GetJob(), device.get());
    ASSERT_NE(first->GetManager(), nullptr);
    EXPECT_EQ(first->GetManager(), device->GetExtensionManager());
    EXPECT_EQ(second->GetManager(), device->GetExtensionManager());
    EXPECT_EQ(first->GetManager()->GetState().count, 0);
    EXPECT_EQ(device->GetJobState(), GJobController::kRunning);
    EXPECT_TRUE(JobFolders().empty());
  }
}

TEST_F(HookFilterTest, ACommandWithoutAJobPassesAsItIs) {
  const struct {
    bool pageLevel;
  } cases[] = {{false}, {true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pageLevel);
    GCountedPtr filter(c.pageLevel ? static_cast<GPeripheral*>(new GAAFilter2()) : new GAAFilter1());
    auto* node = filter.As<GPeripheral>();
    GCountedPtr start(new GDocumentStart());
    EXPECT_EQ(node->Submit(start).Get(), start.Get());
    EXPECT_EQ(static_cast<GAAFilterBase*>(node)->GetManager(), nullptr);
    for (GCommand* command : {static_cast<GCommand*>(new GPageStart()), static_cast<GCommand*>(new GPageEnd()),
                              static_cast<GCommand*>(new GDocumentEnd())}) {
      GCountedPtr hold(command);
      EXPECT_EQ(node->Submit(hold).Get(), command);
    }
  }
}

TEST_F(HookFilterTest, NeitherHookStoresOrReadsAnyBytes) {
  std::vector<uint8_t> bytes;
  {
    GVectorSink sink(bytes);
    auto out = MakeValueOutStream(kBinaryKind, sink);
    GAAFilter1 first;
    GAAFilter2 second;
    EXPECT_EQ(first.StoreSize(), 0u);
    EXPECT_EQ(second.StoreSize(), 0u);
    first.Store(*out);
    second.Store(*out);
    EXPECT_TRUE(bytes.empty());
    // Stored among other objects, each hook takes its frame and nothing of what follows.
    WriteObject(*out, &first);
    WriteObject(*out, &second);
    GValueAttribute after(7, attrid::kDuplex);
    WriteObject(*out, &after);
  }
  GMemorySource source(bytes);
  auto in = MakeValueInStream(kBinaryKind, source);
  GCountedPtr readFirst = ReadObject(*in);
  GCountedPtr readSecond = ReadObject(*in);
  GCountedPtr readAfter = ReadObject(*in);
  ASSERT_TRUE(readFirst && readSecond && readAfter);
  EXPECT_EQ(readFirst->TypeId(), GAAFilter1::kClassId);
  EXPECT_EQ(readSecond->TypeId(), GAAFilter2::kClassId);
  auto* value = readAfter.As<GValueAttribute>();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetId(), attrid::kDuplex);
  EXPECT_EQ(value->GetValue(), 7);
  EXPECT_EQ(in->Remaining(), 0u);

  // Restoring reads nothing from the stream it is given.
  const uint8_t four[] = {1, 2, 3, 4};
  GMemorySource more(four, sizeof four);
  auto moreIn = MakeValueInStream(kBinaryKind, more);
  const uint64_t before = moreIn->Remaining();
  GAAFilter1 restored1;
  GAAFilter2 restored2;
  restored1.Restore(*moreIn);
  restored2.Restore(*moreIn);
  EXPECT_EQ(moreIn->Remaining(), before);
}

TEST_F(HookFilterTest, AStoredChainWithBothHooksReadsBackToTheSameBytes) {
  GCountedPtr root(new GPeripheralComposite("root", nullptr, new GConfiguration(attrid::kConfiguration), 353, 0, 6, 2));
  root->AddChild(new GAAFilter1());
  root->AddChild(new GFaceUpFilter());
  root->AddChild(new GAAFilter2());
  const std::vector<uint8_t> bytes = StoreToBytes(root.Get(), kBinaryKind);
  std::string why;
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind, &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(StoreToBytes(back.Get(), kBinaryKind), bytes);
  // A hook has no configuration for the chain to merge.
  EXPECT_EQ(GAAFilter1().GetConfiguration(), nullptr);
}

TEST_F(HookFilterTest, PageLevelDataLandsInsidePagesHeldOnDisk) {
  // The job settings keep the lists of registered extensions and their settings.
  settings->AddChild(jobtest::Group(attrid::kExtensionSettings, {}));
  settings->AddChild(jobtest::Group(attrid::kPrinterWideData, {}));
  MakeHookChain(1);
  ASSERT_NE(device->GetExtensionManager(), nullptr);
  // While the released pages are still in their record files, the page-level data is in them: each
  // page's start is now a list of the start and the extension's data.
  std::vector<bool> written;
  pageBackEnd->onRelease = [&] {
    auto* released = pageBackEnd->released.back().As<GCommandComposite>();
    std::unique_ptr<GIterator> it = released->CreateIterator();
    while (it->Next()) {
      auto* record = dynamic_cast<GCommandCompositeOnDisk*>(it->Current());
      if (record == nullptr) continue;
      GCountedPtr first = record->FindCountedByClassId(GCommandComposite::kClassId);
      written.push_back(first && first->FindByClassId(GPassThroughCommand::kClassId) != nullptr &&
                        first->FindByClassId(GPageStart::kClassId) != nullptr);
      record->Close();
    }
  };
  // The extension is registered for the job once it is prepared.
  device->PrepareJob();
  ASSERT_EQ(device->GetExtensionManager()->Register("extpages.so"), 0);
  device->AnnounceDocument(u"report.txt", u"USB001");
  ASSERT_EQ(device->StartJob(), 0);
  for (int number = 1; number <= 2; ++number) ASSERT_EQ(PrintPage(number), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(written, (std::vector<bool>{true, true}));
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{2, 1}));
  // Around every page, as the back-end plays it: the data after the start and before the end.
  std::vector<std::string> page;
  for (const std::string& call : backEnd->Events()) {
    if (call == "OnPageStart" || call == "OnPassThrough" || call == "DrawRectangle" || call == "OnPageEnd")
      page.push_back(call);
  }
  const std::vector<std::string> one = {"OnPageStart", "OnPassThrough", "DrawRectangle", "OnPassThrough",
                                        "OnPageEnd"};
  std::vector<std::string> both(one);
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(page, both);
  EXPECT_TRUE(JobFolders().empty());
}

}  // namespace
