#include "filters/booklet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "graphics/jobcmd.h"
#include "ordertest.h"
#include "runtime/media.h"

namespace {

using ordertest::OrderTest;
using Sides = std::vector<std::vector<int>>;

// The booklet paper of the tests: A4, while the job's paper is Letter.
constexpr int16_t kA4 = 23;

class BookletTest : public OrderTest {
 protected:
  // A booklet job bound on the edge `choice`, in sheet order `order`, on A4.
  void MakeBookletChain(int16_t choice, int16_t order = 2) {
    SetPrinting(attrid::kBooklet, choice);
    SetPrinting(attrid::kBookletPaper, kA4);
    SetPrinting(attrid::kBookletSheetOrder, order);
    filter = new GBookletFilter();
    MakeFilterChain({filter});
  }

  GBookletFilter* filter = nullptr;
};

TEST_F(BookletTest, EightPagesComeOutTwoToASideInBookletOrder) {
  const struct {
    const char* name;
    int16_t choice;
    int16_t order;
    Sides sides;
  } cases[] = {
      {"LeftInnermostFirst", 1, 1, {{6, 3}, {4, 5}, {8, 1}, {2, 7}}},
      {"LeftOutermostFirst", 1, 2, {{8, 1}, {2, 7}, {6, 3}, {4, 5}}},
      {"RightInnermostFirst", 2, 1, {{3, 6}, {5, 4}, {1, 8}, {7, 2}}},
      {"RightOutermostFirst", 2, 2, {{1, 8}, {7, 2}, {3, 6}, {5, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> order;
    for (const auto& side : c.sides)
      for (const int page : side) order.push_back(static_cast<uint32_t>(page));
    EXPECT_EQ(GBookletFilter::BookletOrder(8, c.choice, c.order), order);
    settings.Reset(BuildJobSettings());
    MakeBookletChain(c.choice, c.order);
    ASSERT_EQ(PrintDocument(8), 0);
    EXPECT_EQ(pageBackEnd->sides, c.sides);
    EXPECT_EQ(filter->GetTransformFlags(), GBookletFilter::kBookletFlags);
    EXPECT_TRUE(JobFolders().empty());
  }
}

TEST_F(BookletTest, FivePagesGainThreeBlankPagesWithTheFirstPageState) {
  MakeBookletChain(1);
  ASSERT_EQ(Start(), 0);
  // The first page asks for three copies of itself, the later ones for one: the blank pages ask as the
  // first page does.
  jobtest::Setting(Sub(attrid::kPrintingPage), attrid::kDriverCopies)->SetValue(3);
  ASSERT_EQ(PrintPage(1), 0);
  jobtest::Setting(Sub(attrid::kPrintingPage), attrid::kDriverCopies)->SetValue(1);
  for (int page = 2; page <= 5; ++page) ASSERT_EQ(PrintPage(page), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  // 8 1 | 2 7 | 6 3 | 4 5, pages 6 to 8 blank: the first three sides start with a blank page.
  EXPECT_EQ(pageBackEnd->sides, (Sides{{1}, {2}, {3}, {4, 5}}));
  EXPECT_EQ(PageValue(0, attrid::kDriverCopies), 3);
  EXPECT_EQ(PageValue(2, attrid::kDriverCopies), 3);
  EXPECT_EQ(PageValue(3, attrid::kDriverCopies), 1);
  EXPECT_TRUE(JobFolders().empty());
}

TEST_F(BookletTest, TheOuterSheetTakesThePaperOfTheFirstPage) {
  MakeBookletChain(1);
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  SetJobDocument(attrid::kPaperSource, 1);
  for (int page = 2; page <= 8; ++page) ASSERT_EQ(PrintPage(page), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  ASSERT_EQ(pageBackEnd->sides, (Sides{{8, 1}, {2, 7}, {6, 3}, {4, 5}}));
  // Both sides of the outer sheet (pages 8 and 2 start them) on the first page's tray, the rest on theirs.
  EXPECT_EQ(PageValue(0, attrid::kPaperSource), 6);
  EXPECT_EQ(PageValue(1, attrid::kPaperSource), 6);
  EXPECT_EQ(PageValue(2, attrid::kPaperSource), 1);
  EXPECT_EQ(PageValue(3, attrid::kPaperSource), 1);
}

TEST_F(BookletTest, TheReleasedDocumentIsBoundOnTheEdgeOfItsSheetsOnTheBookletPaperAndPlacedOnce) {
  MakeBookletChain(1);
  ASSERT_EQ(PrintDocument(4), 0);
  GObject* document = backEnd->documentState.Get();
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->FindById(attrid::kPageLayout), nullptr);
  // The portrait pages lie two to a turned sheet: the document and every sheet side are bound on the
  // sheet's short edge (1), the fold.
  EXPECT_EQ(jobutil::ValueOr(document, attrid::kDuplex, -1), 1);
  for (size_t side = 0; side < pageBackEnd->sides.size(); ++side)
    EXPECT_EQ(PageValue(side, attrid::kDuplex), 1) << side;
  const GMedia* media = FindKind<GMedia>(document, attrid::kMedia);
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->GetId(), kA4);
  EXPECT_EQ(media->GetTypeName(), "Plain");
  // Each page start of the job asked for long-edge duplex.
  for (size_t side = 0; side < pageBackEnd->sides.size(); ++side)
    EXPECT_NE(PageValue(side, attrid::kDuplex), 0) << side;
}

TEST_F(BookletTest, AfterTheFirstHalfTheDocumentEndAndLaterPagesPass) {
  MakeBookletChain(1);
  ASSERT_EQ(Start(), 0);
  for (int page = 1; page <= 4; ++page) ASSERT_EQ(PrintPage(page), 0);
  ASSERT_EQ(device->SubmitCommand(new GManualDuplexFirstHalf(0)), 0);
  EXPECT_EQ(pageBackEnd->sides, (Sides{{4, 1}, {2, 3}}));
  EXPECT_EQ(pageBackEnd->breaks, (std::vector<size_t>{2}));
  // A page after the break goes out as it is, before the document end.
  ASSERT_EQ(PrintPage(5), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(pageBackEnd->sides, (Sides{{4, 1}, {2, 3}, {5}}));
  EXPECT_EQ(backEnd->calls.back(), "OnDocumentEnd");
  EXPECT_TRUE(JobFolders().empty());
}

TEST_F(BookletTest, WithoutABookletChoiceOrForAPostScriptBookletTheJobIsUntouched) {
  for (const bool postScript : {false, true}) {
    SCOPED_TRACE(postScript);
    settings.Reset(BuildJobSettings());
    MakeBookletChain(postScript ? 1 : 0);
    if (postScript) {
      pageBackEnd->kind = classid::kPostScript;
      Device().SetFlags(0x20000);
    }
    ASSERT_EQ(PrintDocument(3), 0);
    EXPECT_FALSE(filter->IsActive());
    EXPECT_EQ(pageBackEnd->sides, (Sides{{1}, {2}, {3}}));
    EXPECT_TRUE(pageBackEnd->released.empty());
  }
}

TEST_F(BookletTest, ADocumentWithoutPagesReleasesItsStartAndEndOnly) {
  MakeBookletChain(1);
  ASSERT_EQ(PrintDocument(0), 0);
  EXPECT_TRUE(pageBackEnd->sides.empty());
  ASSERT_EQ(pageBackEnd->released.size(), 1u);
  EXPECT_EQ(pageBackEnd->released[0]->GetCount(), 2u);
}

TEST_F(BookletTest, NoSpoolFileIsLeftAfterAnAbortOrASpoolFailure) {
  ExpectNothingLeftAfterAbortOrSpoolFailure(".pg", [this] {
    MakeBookletChain(1);
    return filter;
  });
}

TEST_F(BookletTest, ItStoresTheChainNodePartAndItsVersionOnly) {
  std::vector<uint8_t> bytes;
  {
    GVectorSink sink(bytes);
    auto out = MakeValueOutStream(kBinaryKind, sink);
    GBookletFilter booklet;
    EXPECT_EQ(booklet.StoreSize(), GFaceUpFilter().StoreSize());
    WriteObject(*out, &booklet);
  }
  GMemorySource source(bytes);
  auto in = MakeValueInStream(kBinaryKind, source);
  GCountedPtr back = ReadObject(*in);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->TypeId(), GBookletFilter::kClassId);
  EXPECT_EQ(in->Remaining(), 0u);
}

}  // namespace
