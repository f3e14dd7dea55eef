/*
 * Sends small documents through a chain with the copy-page filter and checks which pages reach the
 * back-end, how often and in what order. The fixture sets up the job's copy count, the tray-1
 * media key and the table that key is looked up in, and these must be in place before the document
 * starts. The filter stores a page once and lists it once per copy. The list goes out at the
 * document end or at the end of the first half of a two-part job, and an abort drops it.
 */
#include "filters/copypage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assoc.h"
#include "ordertest.h"

namespace {

using ordertest::OrderTest;

// The tray-1 media key that the printer's table maps to the driver's copies, and one it maps elsewhere.
constexpr int16_t kDriverCopiesKey = 3;
// This key is in the table too, but under "HIGH". The cases below show that a key found there is
// not enough: with 3 copies, key 3 ("LOW") turns the filter on and key 4 leaves it off.
constexpr int16_t kOtherKey = 4;

class CopyPageTest : public OrderTest {
 protected:
  // The chain of one copy-page filter; the job asks for `copies` copies on tray-1 media `key`, and the
  // printer makes the copies when `printerCopies` is set.
  void MakeCopyChain(int16_t copies, int16_t key = kDriverCopiesKey, bool printerCopies = false) {
    settings->FindById(attrid::kPrinting)->AddChild(jobtest::Value(attrid::kTray1Media, key));
    jobtest::Setting(settings->FindById(attrid::kPrintingDocument), attrid::kCopies)->SetValue(copies);
    // Both flags change together, so a case has either the printer making and collating the copies
    // or neither.
    for (int32_t id : {attrid::kPrinterCollates, attrid::kPrinterMakesCopies})
      jobtest::Setting(settings->FindById(attrid::kPhysicalSettings), id)->SetValue(printerCopies ? 1 : 0);
    // The printer makes the copies that are to be collated.
    jobtest::Setting(settings->FindById(attrid::kPrintingDocument), attrid::kCollate)->SetValue(printerCopies ? 1 : 0);
    filter = new GCopyPageFilter();
    MakeFilterChain({filter});
    auto* table = new MAssociationList(attrid::kTray1MediaNames);
    table->SetAssociation(new MPersistentAssociation(jobtest::Value(0, kDriverCopiesKey), jobtest::Text(0, "LOW"), 0));
    table->SetAssociation(new MPersistentAssociation(jobtest::Value(0, kOtherKey), jobtest::Text(0, "HIGH"), 0));
    device->printerSettings->AddChild(table);
  }
  // The job's copies as the nodes behind the filter see them.
  int16_t DocumentValue(int32_t id) const { return jobutil::ValueOr(backEnd->documentState.Get(), id, -1); }

  // Null until MakeCopyChain or the test itself builds the chain, so read it only after that.
  GCopyPageFilter* filter = nullptr;
};

TEST_F(CopyPageTest, EachPageIsWrittenOnceAndListedForEveryCopy) {
  MakeCopyChain(3);
  ASSERT_EQ(PrintDocument(2), 0);
  // Copies come out uncollated: all three of page 1 before the first of page 2.
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(Device().saved.size(), 2u);
  ASSERT_EQ(pageBackEnd->released.size(), 1u);
  // Eight entries are the document start, 2 pages times 3 copies, and the document end, although
  // only two pages were saved.
  EXPECT_EQ(pageBackEnd->released[0]->GetCount(), 8u);
  // Behind the filter the job has one copy and every page is printed once.
  EXPECT_EQ(DocumentValue(attrid::kCopies), 1);
  EXPECT_EQ(DocumentValue(attrid::kPrinterCopies), 1);
  for (size_t page = 0; page < backEnd->pageStates.size(); ++page) {
    EXPECT_NE(PageValue(page, attrid::kDriverCopies), 3) << page;
    // The fallback of 1 lets a page end without the attribute pass as one copy. A 3 left here
    // would multiply the copies already listed.
    EXPECT_EQ(jobutil::ValueOr(backEnd->pageEndStates[page].Get(), attrid::kDriverCopies, 1), 1) << page;
  }
  EXPECT_TRUE(JobFolders().empty());
}

struct OffCase {
  const char* name;
  int16_t copies;
  int16_t key;
  bool printerCopies;
};

class CopyPageOffTest : public CopyPageTest, public ::testing::WithParamInterface<OffCase> {};

// An inactive filter holds nothing back, so no released list arrives, each page comes once, and
// the job keeps its own copy count instead of having it set to 1.
TEST_P(CopyPageOffTest, TheFilterStaysOff) {
  const OffCase& c = GetParam();
  MakeCopyChain(c.copies, c.key, c.printerCopies);
  ASSERT_EQ(PrintDocument(2), 0);
  EXPECT_FALSE(filter->IsActive());
  EXPECT_TRUE(pageBackEnd->released.empty());
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{1, 2}));
  EXPECT_EQ(DocumentValue(attrid::kCopies), c.copies);
}

// The copy count stays at 3 except in the first case, so the other three are off because of the
// printer's flags or the key alone. Key 9 has no entry in the table.
INSTANTIATE_TEST_SUITE_P(Cases, CopyPageOffTest,
                         ::testing::Values(OffCase{"OneCopy", 1, kDriverCopiesKey, false},
                                           OffCase{"ThePrinterMakesThem", 3, kDriverCopiesKey, true},
                                           OffCase{"OtherTray1Media", 3, kOtherKey, false},
                                           OffCase{"UnknownTray1Media", 3, 9, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopyPageTest, APageEndAskingForTwoCopiesListsThatPageTwice) {
  MakeCopyChain(3);
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  // Changed after page 1 has ended, so page 1 still gets the job's three copies and page 2 gets
  // two.
  jobtest::Setting(Sub(attrid::kPrintingPage), attrid::kDriverCopies)->SetValue(2);
  ASSERT_EQ(PrintPage(2), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{1, 1, 1, 2, 2}));
}

TEST_F(CopyPageTest, TheFirstHalfReleasesItsEntriesAndTheEndReleasesTheRestOnce) {
  MakeCopyChain(2);
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  ASSERT_EQ(PrintPage(2), 0);
  // The first half sends out its four entries here. The list must be empty afterwards, or pages 1
  // and 2 would come again at the document end.
  ASSERT_EQ(device->SubmitCommand(new ordertest::GFirstHalfStandIn()), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{1, 1, 2, 2}));
  ASSERT_EQ(PrintPage(3), 0);
  ASSERT_EQ(PrintPage(4), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4}));
  EXPECT_TRUE(JobFolders().empty());
}

// One page before the break and three after it give lists of two and six page entries, so the
// second release can't rely on the length of the first.
TEST_F(CopyPageTest, HalvesOfDifferentLengthsAreEachReleasedOnce) {
  MakeCopyChain(2);
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  ASSERT_EQ(device->SubmitCommand(new ordertest::GFirstHalfStandIn()), 0);
  for (int page = 2; page <= 4; ++page) ASSERT_EQ(PrintPage(page), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4}));
}

TEST_F(CopyPageTest, BehindAnotherSpoolingFilterItListsTheAdoptedPages) {
  SetPrinting(attrid::kFaceUpDelivery, 1);
  SetPrinting(attrid::kTray1Media, kDriverCopiesKey);
  jobtest::Setting(settings->FindById(attrid::kPrintingDocument), attrid::kCopies)->SetValue(2);
  filter = new GCopyPageFilter();
  // The face-up filter comes first and releases 2, 1. The copy-page filter then lists each adopted
  // page twice, which gives 2, 2, 1, 1.
  MakeFilterChain({new GFaceUpFilter(), filter});
  auto* table = new MAssociationList(attrid::kTray1MediaNames);
  table->SetAssociation(new MPersistentAssociation(jobtest::Value(0, kDriverCopiesKey), jobtest::Text(0, "LOW"), 0));
  device->printerSettings->AddChild(table);
  ASSERT_EQ(PrintDocument(2), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{2, 2, 1, 1}));
  EXPECT_TRUE(JobFolders().empty());
}

TEST_F(CopyPageTest, AnAbortLetsTheListGoAndTheCountsStartAgain) {
  MakeCopyChain(3);
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  // Held entries are counted, not pages: one page at three copies makes 3.
  EXPECT_EQ(filter->GetHeldCount(), 3u);
  ASSERT_EQ(device->SubmitCommand(new GJobAbort(0)), 0);
  EXPECT_EQ(filter->GetHeldCount(), 0u);
  EXPECT_EQ(filter->GetCopyCount(), 1u);
  EXPECT_TRUE(JobFolders().empty());
  EXPECT_TRUE(pageBackEnd->pages.empty());
}

}  // namespace
