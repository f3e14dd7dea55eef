/*
 * Tests a filter that keeps the pages of a document and releases them last first, adding blank
 * pages where a duplexed letterhead job needs them. A test changes the job settings, builds the
 * chain, prints numbered pages and compares the numbers that reach the recording back-end, where 0
 * stands for a blank page. Settings must be in place before the document starts, as the filter
 * decides by document whether to reverse; the paper source may change between pages.
 */
#include "filters/reverse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "filters/letterhead.h"
#include "ordertest.h"

namespace {

using ordertest::OrderTest;
using ReverseTest = OrderTest;

// One row of the decision. Without the duplex rule, order 1 reverses. With it, a duplex value
// other than 0 turns the order round: order 0 with duplex 2 reverses, order 1 with duplex 1 does
// not. An absent order leaves the pages as they are, even with the rule set.
struct DecideCase {
  const char* name;
  std::optional<int16_t> order;   // 710, none: absent
  std::optional<int16_t> byDuplex;  // 1116
  int16_t duplex;                 // 253
  std::vector<int> printed;
};

class ReverseDecideTest : public OrderTest, public ::testing::WithParamInterface<DecideCase> {};

TEST_P(ReverseDecideTest, ReversesOnlyTheDocumentsItsSettingsAskFor) {
  const DecideCase& c = GetParam();
  // An absent value is left unset and not written as 0, so that the filter meets a job without the
  // setting.
  if (c.order) SetPrinting(attrid::kPrintOrder, *c.order);
  if (c.byDuplex) SetPrinting(attrid::kReverseByDuplex, *c.byDuplex);
  SetPrinting(attrid::kDuplex, c.duplex);
  auto* filter = new GReverseFilter();
  MakeFilterChain({filter});
  ASSERT_EQ(PrintDocument(3), 0);
  EXPECT_EQ(pageBackEnd->pages, c.printed);
  // Of three pages, a reversed document starts with 3, so the expected pages also tell whether the
  // filter must be active.
  EXPECT_EQ(filter->IsActive(), c.printed.front() == 3);
  EXPECT_TRUE(JobFolders().empty());
}

// The last argument names the tests after their cases; such names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReverseDecideTest,
    ::testing::Values(DecideCase{"BackToFront", 1, std::nullopt, 0, {3, 2, 1}},
                      DecideCase{"BackToFrontWithoutDuplexRule", 1, 0, 2, {3, 2, 1}},
                      DecideCase{"FrontToBack", 0, 0, 0, {1, 2, 3}},
                      DecideCase{"NoOrder", std::nullopt, std::nullopt, 0, {1, 2, 3}},
                      DecideCase{"DuplexFrontToBackByDuplexRule", 0, 1, 2, {3, 2, 1}},
                      DecideCase{"SimplexFrontToBackByDuplexRule", 0, 1, 0, {1, 2, 3}},
                      DecideCase{"SimplexBackToFrontByDuplexRule", 1, 1, 0, {3, 2, 1}},
                      DecideCase{"DuplexBackToFrontByDuplexRule", 1, 1, 1, {1, 2, 3}},
                      DecideCase{"NoOrderByDuplexRule", std::nullopt, 1, 2, {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReverseTest, ThePagesComeOutInOneReleasedCompositeBetweenStartAndEnd) {
  SetPrinting(attrid::kPrintOrder, 1);
  MakeFilterChain({new GReverseFilter()});
  ASSERT_EQ(PrintDocument(3), 0);
  ASSERT_EQ(pageBackEnd->released.size(), 1u);
  std::vector<ClassId> kinds;
  std::unique_ptr<GIterator> it = pageBackEnd->released[0]->CreateIterator();
  while (it->Next()) kinds.push_back(it->Current()->TypeId());
  // The start and the end of the document keep their places around the pages; just the pages
  // between them change order.
  EXPECT_EQ(kinds, (std::vector<ClassId>{GDocumentStart::kClassId, GCommandCompositeOnDisk::kClassId,
                                         GCommandCompositeOnDisk::kClassId, GCommandCompositeOnDisk::kClassId,
                                         GDocumentEnd::kClassId}));
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(Device().saved.size(), 3u);
}

// A duplexed letterhead job through the duplex unit.
class LetterheadDuplexTest : public OrderTest {
 protected:
  void SetUp() override {
    OrderTest::SetUp();
    ApplyLetterhead();
  }
  // Kept apart from SetUp because a test that rebuilds the settings has to apply these again.
  void ApplyLetterhead() {
    SetPrinting(attrid::kPrintOrder, 1);
    SetPrinting(attrid::kDuplex, 2);
    SetMediaType(kLetterheadMediaType);
  }
};

// Three pages leave the last sheet without a back. A blank is added as the fourth side, and since
// the release runs backwards from there it comes out first: 0, 3, 2, 1.
TEST_F(LetterheadDuplexTest, AnOddPageCountGetsABlankFromTheFirstPageReleasedFirst) {
  auto* filter = new GReverseFilter();
  MakeFilterChain({filter}, 1);
  ASSERT_EQ(PrintDocument(3), 0);
  EXPECT_TRUE(filter->IsLetterheadDuplex());
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{0, 3, 2, 1}));
  EXPECT_EQ(PageMediaType(0), kLetterheadMediaType);
  EXPECT_EQ(PageValue(0, attrid::kPaperSource), 6);
}

TEST_F(LetterheadDuplexTest, WithoutADuplexUnitOrWithTheStraightPathThereAreNoBlankPages) {
  for (const bool straightPath : {false, true}) {
    // New settings drop what SetUp applied, so the letterhead values have to be set again after
    // this line.
    settings.Reset(BuildJobSettings());
    ApplyLetterhead();
    pageBackEnd = nullptr;
    if (straightPath) SetPrinting(attrid::kStraightPaperPath, 1);
    auto* filter = new GReverseFilter();
    // The round with the straight path does have a duplex unit, so that the path alone accounts
    // for the letterhead handling being off.
    MakeFilterChain({filter}, straightPath ? 1 : 0);
    ASSERT_EQ(PrintDocument(3), 0);
    EXPECT_FALSE(filter->IsLetterheadDuplex()) << straightPath;
    // Without a duplex unit the pages come single, last first. With it (the straight path only keeps the
    // letterhead handling off) the duplex unit pairs the sheets: they go last first, each keeping its
    // front and back, the odd page count completed by a blank back.
    EXPECT_EQ(pageBackEnd->pages, straightPath ? (std::vector<int>{3, 0, 1, 2}) : (std::vector<int>{3, 2, 1}))
        << straightPath;
  }
}

TEST_F(LetterheadDuplexTest, AnEvenPageOnAnotherTrayGetsABlankPageBeforeIt) {
  MakeFilterChain({new GReverseFilter()}, 1);
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  // Changed after page 1 and before page 2, so that the two sides of the first sheet ask for
  // different trays. Page 1 then needs a blank back, and page 2 starts a new sheet.
  SetJobDocument(attrid::kPaperSource, 1);
  ASSERT_EQ(PrintPage(2), 0);
  ASSERT_EQ(PrintPage(3), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  // Held: 1, blank, 2, 3 (four sides, no blank at the end); released last first.
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{3, 2, 0, 1}));
  // The blank page is on the first page's paper.
  EXPECT_EQ(PageValue(2, attrid::kPaperSource), 6);
}

// The first document switches the letterhead handling on; the second shows that the filter decides
// anew and carries nothing over. Its page 2 changes the tray just as in the test above, where that
// brought a blank page.
TEST_F(LetterheadDuplexTest, ALaterSimplexDocumentOfTheSameFilterGetsNoBlankPages) {
  auto* filter = new GReverseFilter();
  MakeFilterChain({filter}, 1);
  ASSERT_EQ(PrintDocument(3), 0);
  ASSERT_EQ(pageBackEnd->pages, (std::vector<int>{0, 3, 2, 1}));
  // The back-end goes on adding to this list, so the first document's pages must go before the
  // second is compared.
  pageBackEnd->pages.clear();
  jobtest::Setting(Sub(attrid::kPrinting), attrid::kDuplex)->SetValue(0);
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  SetJobDocument(attrid::kPaperSource, 1);
  ASSERT_EQ(PrintPage(2), 0);
  ASSERT_EQ(PrintPage(3), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_FALSE(filter->IsLetterheadDuplex());
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{3, 2, 1}));
}

TEST_F(LetterheadDuplexTest, BehindTheLetterheadFilterTheJobComesOutBackToFrontWithEveryPageTurned) {
  // The job asks for front to back; the letterhead filter turns it round.
  SetPrinting(attrid::kPrintOrder, 0);
  SetPrinting(attrid::kOrientation, 0);
  auto* letterhead = new GLetterheadFilter();
  auto* reverse = new GReverseFilter();
  // The letterhead filter has to stand in front, because the reverse filter acts on the print
  // order it changes from 0 to 1.
  MakeFilterChain({letterhead, reverse}, 1);
  ASSERT_EQ(PrintDocument(3), 0);
  EXPECT_TRUE(letterhead->IsActive());
  EXPECT_TRUE(reverse->IsLetterheadDuplex());
  EXPECT_EQ(jobutil::ValueOr(backEnd->documentState.Get(), attrid::kPrintOrder, -1), 1);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{0, 3, 2, 1}));
  ASSERT_EQ(backEnd->pageStates.size(), 4u);
  // Four pages and not three: the blank one is turned to 180 as well.
  for (size_t page = 0; page < 4; ++page) EXPECT_EQ(PageValue(page, attrid::kOrientation), 180) << page;
}

TEST_F(ReverseTest, PagesAfterTheFirstHalfAreReleasedReversedAtTheDocumentEnd) {
  SetPrinting(attrid::kPrintOrder, 1);
  auto* filter = new GReverseFilter();
  MakeFilterChain({filter});
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  ASSERT_EQ(PrintPage(2), 0);
  // The pages held so far go out at this command, last first, while the document stays open. Pages
  // 3 and 4 form a second batch that is reversed by itself, giving 2, 1, 4, 3 and not 4, 3, 2, 1.
  ASSERT_EQ(device->SubmitCommand(new ordertest::GFirstHalfStandIn()), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{2, 1}));
  EXPECT_TRUE(filter->IsHoldingDocument());
  ASSERT_EQ(PrintPage(3), 0);
  ASSERT_EQ(PrintPage(4), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{2, 1, 4, 3}));
  EXPECT_EQ(pageBackEnd->released.size(), 2u);
  // Two batches are released, but the document end may reach the back-end just once.
  EXPECT_EQ(std::count(backEnd->calls.begin(), backEnd->calls.end(), "OnDocumentEnd"), 1);
  EXPECT_TRUE(JobFolders().empty());
}

TEST_F(ReverseTest, AnAbortLetsEveryHeldPageGoAndPasses) {
  SetPrinting(attrid::kPrintOrder, 1);
  auto* filter = new GReverseFilter();
  MakeFilterChain({filter});
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  ASSERT_EQ(PrintPage(2), 0);
  // Checked before the abort, to show that there are page files for it to remove.
  EXPECT_EQ(SpoolFiles(".rpg").size(), 2u);
  ASSERT_EQ(device->SubmitCommand(new GJobAbort(0)), 0);
  EXPECT_EQ(filter->GetHeldCount(), 0u);
  EXPECT_TRUE(JobFolders().empty());
  EXPECT_EQ(backEnd->calls.back(), "OnJobAbort");
  // Held pages are dropped by an abort and not printed, and the spool lock must not stay with this
  // thread.
  EXPECT_TRUE(pageBackEnd->pages.empty());
  EXPECT_EQ(GSpoolLockHold::HeldByThisThread(), 0);
}

TEST_F(ReverseTest, BehindTheFaceUpFilterItAdoptsTheHeldPages) {
  SetPrinting(attrid::kPrintOrder, 1);
  SetPrinting(attrid::kFaceUpDelivery, 1);
  auto* reverse = new GReverseFilter();
  // Both filters reverse, so the pages end in their first order. Three saves for two holding
  // filters show that the second took over the files of the first; writing its own would make six.
  MakeFilterChain({new GFaceUpFilter(), reverse});
  ASSERT_EQ(PrintDocument(3), 0);
  // Reversed twice; the second filter wrote no page of its own.
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(reverse->GetPageCounter(), 3u);
  EXPECT_TRUE(Device().saved.size() == 3u);
}

}  // namespace
