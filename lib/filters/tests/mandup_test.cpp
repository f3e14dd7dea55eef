#include "filters/mandup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "filters/booklet.h"
#include "filters/covers.h"
#include "filters/reverse.h"
#include "graphics/jobcmd.h"
#include "ordertest.h"
#include "runtime/paperdev.h"

namespace {

using ordertest::OrderTest;

// The paper path of the tests: the first tray (6, 150 sheets) and the automatic tray, one output bin.
constexpr int16_t kFirstTray = 6;
constexpr int16_t kBin = 1;

struct PaperPath {
  int32_t binOption = 1;       // 1: the bin turns the stack (kind 1), else kind 2
  bool manualFeedTray = true;  // tray 6 installed
  int32_t trayCapacity = 150;
};

class ManualDuplexTest : public OrderTest {
 protected:
  // A duplex job on a printer with manual duplex mode `mode` and, when `unit` is set, a duplex unit.
  // Filters `before` stand ahead of it in the chain.
  void MakeDuplexChain(int16_t mode, int16_t unit = 0, const PaperPath& path = {}, int16_t reinsertion = 0,
                       std::vector<GPeripheral*> before = {}) {
    SetPrinting(attrid::kDuplex, 2);
    SetPrinting(attrid::kOutputBin, kBin);
    filter = new GManualDuplexFilter(reinsertion);
    before.push_back(filter);
    MakeFilterChain(before, unit);
    GObject* printer = device->printerSettings.Get();
    printer->AddChild(jobtest::Value(attrid::kManualDuplex, mode));
    printer->AddChild(jobtest::Value(attrid::kManualDuplexLine, 1));
    auto* input = new GPaperHandlingDevice("Input", GPaperHandlingDevice::kInput, 0, 1, 1, 0);
    auto* trays = jobtest::Group(0, {new GTray("Auto", GManualDuplexFilter::kAutomaticTray, 0, 0, -1, -1, nullptr)});
    if (path.manualFeedTray) trays->AddChild(new GTray("Tray 1", kFirstTray, 0, 0, path.trayCapacity, -1, nullptr));
    input->AddElement(1, trays);
    auto* output = new GPaperHandlingDevice("Output", GPaperHandlingDevice::kOutput, 0, 1, 1, 0);
    output->AddElement(1, jobtest::Group(0, {new GBin("Bin", kBin, 0, 0, 100, -1, path.binOption, 0)}));
    printer->AddChild(jobtest::Group(attrid::kPaperHandlingDevices, {input, output}));
  }

  // The first-half command as the graphics library's device submits it.
  int16_t FirstHalf() { return device->SubmitCommand(new GManualDuplexFirstHalf(0)); }

  int16_t DocumentValue(int32_t id) const { return jobutil::ValueOr(backEnd->documentState.Get(), id, -1); }

  GManualDuplexFilter* filter = nullptr;
};

TEST_F(ManualDuplexTest, FivePagesGetABlankSixthAndEachHalfComesInItsOrder) {
  // A tray and a bin of kind 1: the second half is the odd pages backwards, the first the even ones.
  MakeDuplexChain(1);
  ASSERT_EQ(Start(), 0);
  for (int page = 1; page <= 5; ++page) ASSERT_EQ(PrintPage(page), 0);
  EXPECT_TRUE(pageBackEnd->pages.empty());
  ASSERT_EQ(FirstHalf(), 0);
  EXPECT_EQ(filter->GetFirstHalfOrder(), GManualDuplexFilter::kEvenBackward);
  EXPECT_EQ(filter->GetSecondHalfOrder(), GManualDuplexFilter::kOddBackward);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{0, 4, 2}));
  EXPECT_EQ(pageBackEnd->breaks, (std::vector<size_t>{3}));
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{0, 4, 2, 5, 3, 1}));
  EXPECT_EQ(pageBackEnd->breaks, (std::vector<size_t>{3}));
  // The second half is fed from the first page's tray; the first half's pages are turned.
  for (size_t page = 3; page < 6; ++page) EXPECT_EQ(PageValue(page, attrid::kPaperSource), kFirstTray) << page;
  EXPECT_EQ(PageValue(1, attrid::kOrientation), 180);
  EXPECT_EQ(PageValue(3, attrid::kOrientation), 0);
  // The document end tells the nodes behind that the stack goes back into the first page's tray.
  ASSERT_FALSE(pageBackEnd->released.empty());
  auto* released = pageBackEnd->released.back().As<GCommandComposite>();
  ASSERT_NE(released, nullptr);
  auto* end = dynamic_cast<GDocumentEnd*>(released->FindByClassId(GDocumentEnd::kClassId));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(jobutil::ValueOr(end->GetState(), attrid::kOperatorMessage, 0), 1);
  std::string message;
  EXPECT_TRUE(jobutil::ReadString(end->GetState(), attrid::kPanelMessage, message));
  EXPECT_EQ(message, "test");
  EXPECT_TRUE(JobFolders().empty());
}

TEST_F(ManualDuplexTest, EachHalfIsReleasedOncePerCopyInARow) {
  // The printer would make two collated copies: the filter makes them instead.
  jobtest::Setting(settings->FindById(attrid::kPrintingDocument), attrid::kCopies)->SetValue(2);
  jobtest::Setting(settings->FindById(attrid::kPrintingDocument), attrid::kCollate)->SetValue(1);
  for (int32_t id : {attrid::kPrinterCollates, attrid::kPrinterMakesCopies})
    jobtest::Setting(settings->FindById(attrid::kPhysicalSettings), id)->SetValue(1);
  MakeDuplexChain(1);
  ASSERT_EQ(Start(), 0);
  for (int page = 1; page <= 4; ++page) ASSERT_EQ(PrintPage(page), 0);
  ASSERT_EQ(FirstHalf(), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(filter->GetCopies(), 1u);  // forgotten with the document
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{4, 2, 4, 2, 3, 1, 3, 1}));
  EXPECT_EQ(pageBackEnd->breaks, (std::vector<size_t>{4}));
}

TEST_F(ManualDuplexTest, ModeThreeStacksAsModeOneAndTheHalfOrdersFollowTheBin) {
  const struct {
    const char* name;
    int16_t mode;
    int32_t binOption;
    int32_t mode_after;
    int32_t first, second;
    std::vector<int> printed;
  } cases[] = {
      // Mode 3 is mode 1. A bin of option 1: the second half is the odd pages backwards.
      {"Mode3Bin1", 3, 1, 1, 3, 1, {4, 2, 3, 1}},
      // A bin of kind 2 (the models' face-down bin): the odd pages first, as with mode 1; both halves
      // backwards, whatever kind the tray is, so that each back meets its front.
      {"Mode3Bin2", 3, 0, 1, 1, 3, {3, 1, 4, 2}},
      {"Mode1Bin2", 1, 0, 1, 1, 3, {3, 1, 4, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.Reset(BuildJobSettings());
    MakeDuplexChain(c.mode, 0, PaperPath{c.binOption});
    ASSERT_EQ(PrintDocument(4), 0);
    EXPECT_EQ(filter->GetManualDuplexMode(), c.mode_after);
    EXPECT_EQ(filter->GetFirstHalfOrder(), c.first);
    EXPECT_EQ(filter->GetSecondHalfOrder(), c.second);
    EXPECT_EQ(pageBackEnd->pages, c.printed);
  }
}

TEST_F(ManualDuplexTest, AFirstHalfPageOnTheManualSourceTakesTheManualFeedTrayOrTheAutomaticOne) {
  for (const bool installed : {true, false}) {
    SCOPED_TRACE(installed);
    settings.Reset(BuildJobSettings());
    // The page source 18 is no tray of the printer: the halves are those of the tray's.
    jobtest::Setting(settings->FindById(attrid::kPrintingDocument), attrid::kPaperSource)
        ->SetValue(GManualDuplexFilter::kFirstHalfManualSource);
    PaperPath path;
    path.binOption = 0;
    path.manualFeedTray = installed;
    MakeDuplexChain(1, 0, path);
    ASSERT_EQ(PrintDocument(4), 0);
    ASSERT_EQ(pageBackEnd->pages, (std::vector<int>{3, 1, 4, 2}));
    const int16_t expected = installed ? kFirstTray : GManualDuplexFilter::kAutomaticTray;
    EXPECT_EQ(PageValue(0, attrid::kPaperSource), expected);
    EXPECT_EQ(PageValue(1, attrid::kPaperSource), expected);
    // The second half comes from the first page's source.
    EXPECT_EQ(PageValue(2, attrid::kPaperSource), GManualDuplexFilter::kFirstHalfManualSource);
  }
}

TEST_F(ManualDuplexTest, UnturnablePaperOnAPrinterWithADuplexUnitTurnsAutomaticDuplexOff) {
  const struct {
    const char* name;
    bool straightPath;  // a reason to print by hand
    bool active;
  } cases[] = {{"Labels", false, false}, {"LabelsOnAStraightPath", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.Reset(BuildJobSettings());
    SetMediaType("Labels");
    SetPrinting(attrid::kManualDuplexPass, 0);
    if (c.straightPath) SetPrinting(attrid::kStraightPaperPath, 1);
    MakeDuplexChain(1, 1);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(filter->IsActive(), c.active);
    if (c.active) {
      ASSERT_EQ(PrintPage(1), 0);
    }
    ASSERT_EQ(device->EndDocument(), 0);
    EXPECT_EQ(DocumentValue(attrid::kDuplex), 0);
    EXPECT_EQ(DocumentValue(attrid::kManualDuplexPass), 1);
  }
}

TEST_F(ManualDuplexTest, AOnePageDocumentPrintsOnce) {
  MakeDuplexChain(1);
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  ASSERT_EQ(FirstHalf(), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{1}));
  // No blank page and no break; the printer's manual-duplex line is off.
  EXPECT_TRUE(pageBackEnd->breaks.empty());
  EXPECT_EQ(jobutil::ValueOr(device->printerSettings.Get(), attrid::kManualDuplexLine, -1), 0);
  EXPECT_EQ(PageValue(0, attrid::kPaperSource), kFirstTray);
  EXPECT_TRUE(JobFolders().empty());
}

TEST_F(ManualDuplexTest, ADocumentEndWithoutAFirstHalfCommandPrintsBothHalvesWithTheBreak) {
  MakeDuplexChain(1);
  ASSERT_EQ(PrintDocument(3), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{0, 2, 3, 1}));
  EXPECT_EQ(pageBackEnd->breaks, (std::vector<size_t>{2}));
  EXPECT_EQ(device->GetJobState(), GJobController::kRunning);
  EXPECT_TRUE(JobFolders().empty());
}

TEST_F(ManualDuplexTest, ABookletsSheetSidesAreSplitIntoTheHalves) {
  // Eight pages as a left-edge booklet, outermost sheet first: 8 1 | 2 7 | 6 3 | 4 5.
  SetPrinting(attrid::kBooklet, 1);
  SetPrinting(attrid::kBookletPaper, 1);
  MakeDuplexChain(1, 0, {}, 0, {new GBookletFilter()});
  ASSERT_EQ(Start(), 0);
  for (int page = 1; page <= 8; ++page) ASSERT_EQ(PrintPage(page), 0);
  ASSERT_EQ(FirstHalf(), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  // The even sides backwards, then the odd sides backwards.
  EXPECT_EQ(pageBackEnd->sides, (std::vector<std::vector<int>>{{4, 5}, {2, 7}, {6, 3}, {8, 1}}));
  EXPECT_EQ(pageBackEnd->breaks, (std::vector<size_t>{2}));
  EXPECT_TRUE(JobFolders().empty());
}

// A booklet with a front cover: the cover filter puts the cover sheet (its front and its blank back) ahead
// of the first sheet side's start, in the list the booklet released, or ahead of the page record that side
// starts in when its first page is one of the document's (a multiple of four pages). Every side is a page
// of its own in the halves: the cover's front with the odd sides, its back with the even ones. A booklet of
// one page has blank backs only: its fronts print in their order, without a second half.
TEST_F(ManualDuplexTest, ABookletWithAFrontCoverKeepsTheCoverAndEverySide) {
  const struct {
    int pages;
    std::vector<std::vector<int>> sides;  // the even held sides backwards, then the odd ones backwards
    bool secondHalf;
  } cases[] = {
      // Held: the cover, its back, 4 1, 2 3.
      {1, {{}, {1}}, false},
      {3, {{2, 3}, {}, {1}, {}}, true},
      {4, {{2, 3}, {}, {4, 1}, {}}, true},
      // Held: the cover, its back, 8 1, 2 7, 6 3, 4 5.
      {8, {{4, 5}, {2, 7}, {}, {6, 3}, {8, 1}, {}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + " pages");
    SetPrinting(attrid::kBooklet, 1);
    SetPrinting(attrid::kBookletPaper, 1);
    SetPrinting(attrid::kFrontCoverChoice, 1);
    SetPrinting(attrid::kFrontCoverSource, kFirstTray);
    SetPrintingText(attrid::kFrontCoverMediaType, "Plain");
    MakeDuplexChain(1, 0, {}, 0, {new GBookletFilter(), new GFrontCoverFilter()});
    ASSERT_EQ(Start(), 0);
    for (int page = 1; page <= c.pages; ++page) ASSERT_EQ(PrintPage(page), 0);
    ASSERT_EQ(FirstHalf(), 0);
    ASSERT_EQ(device->EndDocument(), 0);
    EXPECT_EQ(pageBackEnd->sides, c.sides);
    EXPECT_EQ(pageBackEnd->breaks, c.secondHalf ? std::vector<size_t>{c.sides.size() / 2} : std::vector<size_t>{});
    EXPECT_TRUE(JobFolders().empty());
  }
}

// Where every back is blank (a front cover beside a page that fits one side) there is no second half: the
// fronts print in their order, the first-half command goes no further and the printer is not told of a
// second pass; whichever half the bin takes first. A second page makes the backs hold something again.
TEST_F(ManualDuplexTest, BlankBacksMakeNoSecondHalf) {
  const struct {
    const char* name;
    int32_t binOption;
    int pages;
    std::vector<int> printed;  // 0 for a blank side
    std::vector<size_t> breaks;
  } cases[] = {
      {"Bin1OnePage", 1, 1, {0, 1}, {}},
      {"Bin2OnePage", 0, 1, {0, 1}, {}},
      // Held: the cover, its back, 1, 2.
      {"Bin1TwoPages", 1, 2, {2, 0, 1, 0}, {2}},
      {"Bin2TwoPages", 0, 2, {1, 0, 2, 0}, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.Reset(BuildJobSettings());
    SetPrinting(attrid::kFrontCoverChoice, 1);
    SetPrinting(attrid::kFrontCoverSource, kFirstTray);
    SetPrintingText(attrid::kFrontCoverMediaType, "Plain");
    MakeDuplexChain(1, 0, PaperPath{c.binOption}, 0, {new GFrontCoverFilter()});
    ASSERT_EQ(Start(), 0);
    for (int page = 1; page <= c.pages; ++page) ASSERT_EQ(PrintPage(page), 0);
    ASSERT_EQ(FirstHalf(), 0);
    ASSERT_EQ(device->EndDocument(), 0);
    EXPECT_EQ(pageBackEnd->pages, c.printed);
    EXPECT_EQ(pageBackEnd->breaks, c.breaks);
    EXPECT_EQ(jobutil::ValueOr(device->printerSettings.Get(), attrid::kManualDuplexLine, -1), c.breaks.empty() ? 0 : 1);
    EXPECT_TRUE(JobFolders().empty());
  }
}

TEST_F(ManualDuplexTest, NoSpoolFileIsLeftAfterAnAbortOrASpoolFailure) {
  ExpectNothingLeftAfterAbortOrSpoolFailure(".dpg", [this] {
    MakeDuplexChain(1);
    return filter;
  });
}

TEST_F(ManualDuplexTest, TheReinsertionTrayIsStoredAfterTheSpoolingPart) {
  const auto bytesOf = [](const GObject& object) {
    std::vector<uint8_t> bytes;
    GVectorSink sink(bytes);
    auto out = MakeValueOutStream(kBinaryKind, sink);
    object.Store(*out);
    return bytes;
  };
  // The chain-node part as every spooling filter stores it, the class version 1, then the tray.
  GManualDuplexFilter filter(0x0106);
  GReverseFilter plain;
  const std::vector<uint8_t> stored = bytesOf(filter);
  ASSERT_EQ(stored.size(), bytesOf(plain).size() + 2);
  EXPECT_EQ(std::vector<uint8_t>(stored.end() - 6, stored.end()),
            (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0x06, 0x01}));
  EXPECT_EQ(filter.StoreSize(), plain.StoreSize() + 2);

  GMemorySource source(stored);
  auto in = MakeValueInStream(kBinaryKind, source);
  GManualDuplexFilter restored;
  restored.Restore(*in);
  EXPECT_EQ(restored.GetReinsertionTray(), 0x0106);
  EXPECT_TRUE(restored.Equals(&filter));
  EXPECT_EQ(GManualDuplexFilter(restored).GetReinsertionTray(), 0x0106);

  // Another class version keeps the tray it has.
  std::vector<uint8_t> other = stored;
  other[other.size() - 6] = 2;
  GMemorySource otherSource(other);
  auto otherIn = MakeValueInStream(kBinaryKind, otherSource);
  GManualDuplexFilter kept(5);
  kept.Restore(*otherIn);
  EXPECT_EQ(kept.GetReinsertionTray(), 5);
}

}  // namespace
