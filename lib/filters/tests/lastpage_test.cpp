#include "filters/lastpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/custsize.h"
#include "filters/faceup.h"
#include "filters/reverse.h"
#include "ordertest.h"

namespace {

using ordertest::OrderTest;

// The last sheet on the envelope feeder's inkjet paper (which the duplex unit takes); the other sheets
// from the first tray on plain.
constexpr int16_t kLastTray = 5;
constexpr const char* kLastType = "InkjetPaper";

class LastPageTest : public OrderTest {
 protected:
  void SetUp() override {
    OrderTest::SetUp();
    SetPrinting(attrid::kLastPageTray, kLastTray);
    SetPrintingText(attrid::kLastPageMediaType, kLastType);
  }
  // The pages the back-end met on the last sheet's paper (1-based, in the order printed), of that type.
  std::vector<int> RetargetedPages(const std::string& lastType = kLastType) const {
    std::vector<int> found;
    for (size_t page = 0; page < backEnd->pageStates.size(); ++page) {
      const bool tray = PageValue(page, attrid::kPaperSource) == kLastTray;
      const bool type = PageMediaType(page) == lastType;
      EXPECT_EQ(tray, type) << page;
      if (tray) found.push_back(static_cast<int>(page) + 1);
    }
    return found;
  }
};

struct SheetCase {
  const char* name;
  int16_t duplex;
  int pages;
  std::vector<int> retargeted;
};

class LastSheetTest : public LastPageTest, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(LastSheetTest, ThePagesOfTheLastSheetGoOnItsPaper) {
  const SheetCase& c = GetParam();
  SetPrinting(attrid::kDuplex, c.duplex);
  auto* filter = new GLastPageFilter();
  MakeFilterChain({filter}, 1);
  ASSERT_EQ(PrintDocument(c.pages), 0);
  EXPECT_TRUE(filter->IsActive());
  std::vector<int> inOrder;
  for (int page = 1; page <= c.pages; ++page) inOrder.push_back(page);
  EXPECT_EQ(pageBackEnd->pages, inOrder);
  EXPECT_EQ(RetargetedPages(), c.retargeted);
  // The other pages keep their own paper.
  EXPECT_EQ(PageValue(0, attrid::kPaperSource), c.retargeted == std::vector<int>{1} ? kLastTray : 6);
  EXPECT_TRUE(JobFolders().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LastSheetTest,
                         ::testing::Values(SheetCase{"Simplex5", 0, 5, {5}}, SheetCase{"Simplex1", 0, 1, {}},
                                           SheetCase{"Simplex2", 0, 2, {2}}, SheetCase{"Duplex6", 2, 6, {5, 6}},
                                           SheetCase{"Duplex5", 1, 5, {5}}, SheetCase{"Duplex2", 2, 2, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LastPageTest, TheAutomaticTrayWithTheOtherSheetsTypeKeepsItInactive) {
  SetPrinting(attrid::kLastPageTray, 19);
  SetPrintingText(attrid::kLastPageMediaType, "Plain");
  auto* filter = new GLastPageFilter();
  MakeFilterChain({filter});
  ASSERT_EQ(PrintDocument(3), 0);
  EXPECT_FALSE(filter->IsActive());
  EXPECT_TRUE(pageBackEnd->released.empty());
  EXPECT_TRUE(RetargetedPages().empty());
}

// A duplex job's last sheet as its sheets print: printed by hand, the manual duplex filter puts the
// last sheet on its paper and this filter stays out; where the duplex unit does not take a page group's
// paper (a media name the printer refuses, or thick paper, which only manual duplex turns) the job prints
// one-sided on a printer with the unit alone, and its last page alone goes on the last sheet's paper, or
// by hand where manual duplex is allowed beside the unit; where the unit takes the paper beside manual
// duplex, the unit prints the job and its last sheet. A printer whose settings lack the installed-options
// item has no duplex unit.
TEST_F(LastPageTest, ADuplexJobsLastSheetIsTheOneItsSidesPrintOn) {
  const struct {
    const char* name;
    int16_t unit;      // the duplex unit installed (-1: the printer has no installed-options item)
    int16_t manual;    // manual duplex allowed
    const char* type;  // the last sheet's type
    bool refused;      // the type is a name the printer refuses
    bool active;
    std::vector<int> retargeted;
    double width = 0, height = 0;  // a custom size of the job's paper, in inches (0: Letter)
    const char* pagesType = nullptr;  // the other pages' type (none: plain paper)
  } cases[] = {
      {"by hand", 0, 1, kLastType, false, false, {}},
      {"without the installed-options item", -1, 0, kLastType, false, true, {4}},
      {"a refused name", 1, 0, kLastType, true, true, {4}},
      {"thick paper on the unit alone", 1, 0, "ThickPlain", false, true, {4}},
      {"thick paper beside manual duplex", 1, 1, "ThickPlain", false, false, {}},
      {"the unit beside manual duplex", 1, 1, kLastType, false, true, {3, 4}},
      // Film and labels are never turned, by hand either: the job is one-sided (a last sheet on film, the
      // pages on labels).
      {"film by hand", 0, 1, "Transparency", false, true, {4}},
      {"pages on labels by hand", 0, 1, kLastType, false, true, {4}, 0, 0, "Labels"},
      {"glossy labels on the unit", 1, 0, "GlossyLabels", false, true, {4}},
      // A custom size beside manual duplex: the unit where it takes the size, else by hand.
      {"a middle custom size beside manual duplex", 1, 1, kLastType, false, true, {3, 4}, 8.0, 10.5},
      {"the smallest custom size beside manual duplex", 1, 1, kLastType, false, false, {}, 3.0, 5.0},
      {"the smallest custom size on the unit alone", 1, 0, kLastType, false, true, {4}, 3.0, 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.Reset(BuildJobSettings());
    SetPrinting(attrid::kLastPageTray, kLastTray);
    SetPrintingText(attrid::kLastPageMediaType, c.type);
    SetPrinting(attrid::kDuplex, 2);
    if (c.pagesType != nullptr) {
      FindKind<GStringAttribute>(settings->FindById(attrid::kPrintingDocument), attrid::kMediaType)->SetString(c.pagesType);
    }
    if (c.width != 0) {
      SetPrinting(attrid::kPaper, mediaid::kFirstCustom);
      settings->AddChild(jobtest::Group(
          attrid::kCustomSizes,
          {new GCustomMediaSize(mediaid::kFirstCustom, "", kUnitTenThousandthInch, static_cast<uint32_t>(c.width * 10000),
                                static_cast<uint32_t>(c.height * 10000), 0)}));
    }
    auto* filter = new GLastPageFilter();
    MakeFilterChain({filter}, std::max<int16_t>(c.unit, 0));
    auto* printer = device->printerSettings.Get();
    if (c.unit < 0) DropObject(printer->RemoveById(attrid::kInstalledOptions));
    printer->AddChild(jobtest::Value(attrid::kManualDuplex, c.manual));
    if (c.refused) printer->AddChild(jobtest::Group(attrid::kReservedNames, {jobtest::Text(0, c.type)}));
    ASSERT_EQ(PrintDocument(4), 0);
    EXPECT_EQ(filter->IsActive(), c.active);
    EXPECT_EQ(RetargetedPages(c.type), c.retargeted);
  }
}

TEST_F(LastPageTest, OnlyTheTrayOrOnlyTheTypeChangesThatAndKeepsTheOther) {
  for (const bool trayOnly : {true, false}) {
    settings.Reset(BuildJobSettings());
    SetPrinting(attrid::kLastPageTray, trayOnly ? kLastTray : 19);
    SetPrintingText(attrid::kLastPageMediaType, trayOnly ? "" : kLastType);
    auto* filter = new GLastPageFilter();
    MakeFilterChain({filter});
    ASSERT_EQ(PrintDocument(2), 0);
    EXPECT_TRUE(filter->IsActive()) << trayOnly;
    EXPECT_EQ(PageValue(1, attrid::kPaperSource), trayOnly ? kLastTray : 6) << trayOnly;
    EXPECT_EQ(PageMediaType(1), trayOnly ? "Plain" : kLastType) << trayOnly;
    EXPECT_EQ(PageValue(0, attrid::kPaperSource), 6) << trayOnly;
    EXPECT_EQ(PageMediaType(0), "Plain") << trayOnly;
  }
}

TEST_F(LastPageTest, BehindAnotherSpoolingFilterItAdoptsAndStillReleases) {
  SetPrinting(attrid::kFaceUpDelivery, 1);
  auto* filter = new GLastPageFilter();
  MakeFilterChain({new GFaceUpFilter(), filter});
  ASSERT_EQ(PrintDocument(3), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(filter->GetPageCounter(), 3u);
  EXPECT_EQ(RetargetedPages(), std::vector<int>{3});
  EXPECT_FALSE(filter->IsHoldingDocument());
  EXPECT_TRUE(JobFolders().empty());
}

// Behind it, a filter that reverses two-sided sheets adopts the pages whole; an odd count still gets the
// blank back of its last sheet, on that sheet's paper, so that the sheets pair.
TEST_F(LastPageTest, BehindItTwoSidedSheetsAreReversedWholeWithTheLastSheetsBlankBackOnItsPaper) {
  for (const bool faceUp : {true, false}) {
    SCOPED_TRACE(faceUp ? "face up" : "back to front");
    settings.Reset(BuildJobSettings());
    SetPrinting(attrid::kLastPageTray, kLastTray);
    SetPrintingText(attrid::kLastPageMediaType, kLastType);
    SetPrinting(attrid::kDuplex, 2);
    SetPrinting(faceUp ? attrid::kFaceUpDelivery : attrid::kPrintOrder, 1);
    GPeripheral* reversing = faceUp ? static_cast<GPeripheral*>(new GFaceUpFilter()) : new GReverseFilter();
    MakeFilterChain({new GLastPageFilter(), reversing}, 1);
    ASSERT_EQ(PrintDocument(5), 0);
    EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{5, 0, 3, 4, 1, 2}));
    EXPECT_EQ(RetargetedPages(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(JobFolders().empty());
  }
}

TEST_F(LastPageTest, AFirstHalfCommandIsSwallowedWhileTheDocumentIsHeld) {
  auto* filter = new GLastPageFilter();
  MakeFilterChain({filter});
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  ASSERT_EQ(device->SubmitCommand(new ordertest::GFirstHalfStandIn()), 0);
  EXPECT_TRUE(pageBackEnd->pages.empty());
  ASSERT_EQ(PrintPage(2), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{1, 2}));
  EXPECT_EQ(RetargetedPages(), std::vector<int>{2});
}

}  // namespace
