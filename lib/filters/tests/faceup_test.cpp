/*
 * Runs documents through one or two face-up filters and checks that the sheets reach the back-end
 * in reverse, so that a face-up stack reads in order. While the document is open, each page is
 * held in a record file in the job's folder. The document end releases the held pages as one list,
 * and an abort drops them; either way the folder must be gone afterwards. The fixture keeps the
 * filters in faceUps, front one first, and the back-end records the page numbers it meets.
 */
#include "filters/faceup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "spooltest.h"

namespace {

using spooltest::SpoolTest;
using FaceUpTest = SpoolTest;

// The printed list gives page numbers in the order the back-end meets them.
struct OrderCase {
  const char* name;
  int16_t duplex;
  int16_t duplexUnit;
  int pages;
  std::vector<int> printed;  // 0: a blank page
};

class FaceUpOrderTest : public SpoolTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(FaceUpOrderTest, ReleasesTheSheetsForAFaceUpStack) {
  const OrderCase& c = GetParam();
  // The first argument is the number of face-up filters, followed by the job's duplex setting and
  // whether the printer has a duplex unit.
  MakeChain(1, c.duplex, c.duplexUnit);
  ASSERT_EQ(PrintDocument(c.pages), 0);
  EXPECT_EQ(pageBackEnd->pages, c.printed);
  EXPECT_EQ(device->GetJobState(), GJobController::kRunning);
  // Every page went through whole, the blank one too: a page start and a page end each.
  EXPECT_EQ(pageBackEnd->pageEndStates.size(), c.printed.size());
  EXPECT_TRUE(JobFolders().empty());
}

// With a duplex unit, whole sheets are reversed but the front stays before its back. Three pages
// make the sheets (1, 2) and (3, blank), released as 3, 0, 1, 2. Without the unit, duplex pages
// are reversed singly, as in 4, 3, 2, 1. A simplex page gets no blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaceUpOrderTest,
    ::testing::Values(OrderCase{"Simplex3", 0, 1, 3, {3, 2, 1}},
                      OrderCase{"DuplexWithUnit3AddsABlankBack", 1, 1, 3, {3, 0, 1, 2}},
                      OrderCase{"DuplexWithUnit4", 2, 1, 4, {3, 4, 1, 2}},
                      OrderCase{"DuplexWithoutUnit4", 1, 0, 4, {4, 3, 2, 1}},
                      OrderCase{"SimplexWithUnit1", 0, 1, 1, {1}}, OrderCase{"DuplexWithUnit1", 1, 1, 1, {1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaceUpTest, OffOrAbsentTheFilterStepsAsideAndPagesPassInOrder) {
  for (const int16_t setting : {0, 2}) {
    faceUp = setting;
    // The job settings are built again after faceUp changes, and the old filters are dropped from
    // the list so that faceUps[0] is the one from this round.
    settings.Reset(BuildJobSettings());
    faceUps.clear();
    MakeChain();
    ASSERT_EQ(PrintDocument(3), 0);
    EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{1, 2, 3})) << setting;
    EXPECT_FALSE(faceUps[0]->IsActive());
    EXPECT_TRUE(JobFolders().empty());
  }
}

TEST_F(FaceUpTest, AOnePageDocumentIsReleasedAsStartPageEnd) {
  MakeChain();
  ASSERT_EQ(PrintDocument(1), 0);
  ASSERT_EQ(pageBackEnd->released.size(), 1u);
  GObject* released = pageBackEnd->released[0].Get();
  // The held page counts as one entry, however many commands its file contains.
  ASSERT_EQ(released->GetCount(), 3u);
  std::unique_ptr<GIterator> it = released->CreateIterator();
  std::vector<ClassId> kinds;
  while (it->Next()) kinds.push_back(it->Current()->TypeId());
  EXPECT_EQ(kinds, (std::vector<ClassId>{GDocumentStart::kClassId, GCommandCompositeOnDisk::kClassId,
                                         GDocumentEnd::kClassId}));
  // The back-end met the document start once, inside the release.
  EXPECT_EQ(std::count(backEnd->calls.begin(), backEnd->calls.end(), "OnDocumentStart"), 1);
}

TEST_F(FaceUpTest, SheetPairingIsDecidedAgainForEveryDocument) {
  MakeChain(1, 1, 1);
  ASSERT_EQ(PrintDocument(3), 0);
  EXPECT_TRUE(faceUps[0]->IsPairingSheets());
  // The back-end adds to its page list across documents, so the first document's pages are cleared
  // before the second is checked.
  pageBackEnd->pages.clear();
  // The same chain prints on with duplex off. If the pairing were carried over, the three pages
  // would come out as 3, 0, 1, 2 again.
  jobtest::Setting(Sub(attrid::kPrinting), attrid::kDuplex)->SetValue(0);
  ASSERT_EQ(PrintDocument(3), 0);
  EXPECT_FALSE(faceUps[0]->IsPairingSheets());
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{3, 2, 1}));
}

TEST_F(FaceUpTest, PageFilesAreNamedByCounterAndCookieAndStaleOnesGoFirst) {
  // Set before the chain is made. File names are the page counter XOR the cookie in hexadecimal,
  // so page 1 gives 1 ^ 0x1a2b = 0x1a2a.
  cookie = 0x1A2B;
  MakeChain();
  ASSERT_EQ(Start(), 0);
  device->AnnouncePage();
  // The drawing gets page 1 under way, and the names are checked while the page is still open.
  ASSERT_EQ(device->SubmitChecked(new GRectangleGraphic(GShortRect{1, 0, 100, 100}, nullptr, 0)), 0);
  GFaceUpFilter& filter = *faceUps[0];
  const std::u16string folder = filter.GetFolder();
  EXPECT_EQ(filter.GetPageRecordPath(), folder + u"\\1a2a.fpg");
  EXPECT_EQ(filter.GetCompanionPath(), folder + u"\\1a2a.fft");
  ASSERT_EQ(JobFolders().size(), 1u);
  EXPECT_EQ(SpoolFiles(".fpg"), std::vector<std::string>{"1a2a.fpg"});
  ASSERT_EQ(device->EndPage(), 0);

  // A stale file where page 2 goes (2 ^ 0x1a2b = 0x1a29): it is removed, not read as a record file.
  { std::ofstream(JobFolders()[0] + "/1a29.fpg") << "left over from before"; }
  ASSERT_EQ(PrintPage(2), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{2, 1}));
  ASSERT_EQ(pageBackEnd->released.size(), 1u);
  // The held pages carry the companion path and the cookie.
  GObject* released = pageBackEnd->released[0].Get();
  std::unique_ptr<GIterator> it = released->CreateIterator();
  // The first step passes the document start and the second reaches the first held page. That is
  // page 2, because the order is reversed, hence the name 1a29 below.
  it->Next();
  it->Next();
  auto* page = dynamic_cast<GCommandCompositeOnDisk*>(it->Current());
  ASSERT_NE(page, nullptr);
  auto* cookieText = dynamic_cast<GStringAttribute*>(page->GetState()->FindById(attrid::kOriginatorCookie));
  auto* companion = dynamic_cast<GStringAttribute*>(page->GetState()->FindById(attrid::kCompanionFontFile));
  ASSERT_NE(cookieText, nullptr);
  ASSERT_NE(companion, nullptr);
  EXPECT_EQ(cookieText->GetString(), "1a2b");
  EXPECT_TRUE(companion->GetString().ends_with("/1a29.fft")) << companion->GetString();
  // The companion and the record file differ only in their ending, so swapping the last four
  // characters turns one path into the other.
  EXPECT_EQ(page->GetFileName(), companion->GetString().substr(0, companion->GetString().size() - 4) + ".fpg");
}

TEST_F(FaceUpTest, AStoreThatCannotBeMadeFailsThePageStartAndTheJob) {
  MakeChain();
  // The temporary folder does not exist: no job folder, no record file.
  ::setenv("TMP", (Root() + "/missing/folder").c_str(), 1);
  // The document start still succeeds. The missing folder shows only when the first page needs its
  // file, so the error comes back from Draw.
  ASSERT_EQ(Start(), 0);
  device->AnnouncePage();
  EXPECT_EQ(device->Draw(), 2);
  EXPECT_FALSE(faceUps[0]->IsActive());
  EXPECT_EQ(device->GetJobState(), GJobController::kFailed);
  // The failed page start must let go of the spool lock as well, or this thread would keep it
  // after the job is over.
  EXPECT_EQ(GSpoolLockHold::HeldByThisThread(), 0);
  EXPECT_TRUE(pageBackEnd->pages.empty());
  ::unsetenv("TMP");
}

TEST_F(FaceUpTest, AnAbortLetsEveryHeldPageAndTheFolderGo) {
  MakeChain();
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  ASSERT_EQ(PrintPage(2), 0);
  // One record file and one held entry for each finished page, so the checks after the abort have
  // something to lose.
  EXPECT_EQ(SpoolFiles(".fpg").size(), 2u);
  EXPECT_EQ(faceUps[0]->GetHeldCount(), 2u);
  ASSERT_EQ(device->SubmitCommand(new GJobAbort(0)), 0);
  EXPECT_EQ(faceUps[0]->GetHeldCount(), 0u);
  EXPECT_FALSE(faceUps[0]->IsHoldingDocument());
  EXPECT_TRUE(JobFolders().empty());
  // The abort went on to the back-end, which printed nothing.
  EXPECT_EQ(backEnd->calls.back(), "OnJobAbort");
  EXPECT_TRUE(pageBackEnd->pages.empty());
}

TEST_F(FaceUpTest, ASecondSpoolingFilterAdoptsTheHeldPagesWithoutWritingThemAgain) {
  MakeChain(2);
  size_t filesAtRelease = 0;
  // Counted during the release, because the folder is gone once the document has ended. Three
  // files, not six, show that the second filter took over the first one's.
  pageBackEnd->onRelease = [&] { filesAtRelease = SpoolFiles(".fpg").size(); };
  ASSERT_EQ(PrintDocument(3), 0);
  // Reversed twice.
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(filesAtRelease, 3u);
  ASSERT_EQ(pageBackEnd->released.size(), 1u);
  // Adopted pages advance the second filter's counter just like pages it writes itself.
  EXPECT_EQ(faceUps[1]->GetPageCounter(), 3u);
  EXPECT_TRUE(JobFolders().empty());
}

// A holder that meets the document end inside a list releases into that list: the released document
// then comes nested in what the holder answers, and the filter behind still adopts it page by page.
TEST_F(FaceUpTest, ADocumentReleasedInsideAListIsAdoptedWhereItStands) {
  MakeChain(2);
  ASSERT_EQ(Start(), 0);
  for (int page = 1; page <= 3; ++page) ASSERT_EQ(PrintPage(page), 0);
  // Builds a list of a null command and an inner list, which holds another null command and the
  // document end. The end is therefore two levels down when the first filter meets it.
  GCountedPtr outer(new GCommandComposite(0));
  GCountedPtr inner(new GCommandComposite(0));
  inner->AddChild(new GNullCommand(0));
  inner->AddChild(device->MakeDocumentEnd());
  outer->AddChild(new GNullCommand(0));
  outer->AddChild(inner.Get());
  ASSERT_EQ(device->SubmitCommand(outer.As<GCommand>()), 0);
  // Reversed twice, each page once.
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(faceUps[1]->GetPageCounter(), 3u);
  // Both filters must have let the document go. An end overlooked in the nested list would leave
  // one of them still holding pages.
  EXPECT_FALSE(faceUps[0]->IsHoldingDocument());
  EXPECT_FALSE(faceUps[1]->IsHoldingDocument());
}

TEST_F(FaceUpTest, AHeldPageThatNoLongerReadsFailsTheJobInsteadOfPrintingPartOfIt) {
  MakeChain();
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  ASSERT_EQ(PrintPage(2), 0);
  // Page 1's file is changed behind the filter's back.
  ASSERT_EQ(JobFolders().size(), 1u);
  { std::ofstream(JobFolders()[0] + "/" + SpoolFiles(".fpg")[0], std::ios::trunc) << "damaged"; }
  // The damage comes to light when the held pages are released, so it is the document end that
  // answers the error, not an earlier page.
  EXPECT_EQ(device->EndDocument(), GPeripheral::kHeldPageUnreadable);
  EXPECT_EQ(device->GetJobState(), GJobController::kFailed);
  EXPECT_TRUE(JobFolders().empty());
}

TEST_F(FaceUpTest, ADrawingWithNoOpenPageIsStopped) {
  MakeChain();
  ASSERT_EQ(Start(), 0);
  GCountedPtr drawing(new GRectangleGraphic(GShortRect{1, 0, 2, 2}, nullptr, 0));
  // Submitted straight to the filter and not through the device, so that the drawing arrives with
  // no page start before it.
  GCountedPtr answer = faceUps[0]->Submit(drawing);
  ASSERT_TRUE(answer);
  // The answer is a "no command" object rather than null, so nothing is passed on. The filter
  // stays active, and the stray drawing doesn't end the job.
  EXPECT_EQ(answer->TypeId(), GNoCommand::kClassId);
  EXPECT_TRUE(faceUps[0]->IsActive());
}

}  // namespace
