// Documents printed through the engine with the generated model, as a program prints them: the job the
// spooler holds, read back with the PCL XL tokenizer.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fixture.h"
#include "hooks_fixture.h"
#include "winplat/errors.h"
#include "winplat/gdicontrol.h"

namespace gditest {
namespace {

// The Windows number for A4, DMPAPER_A4.
constexpr SHORT kA4 = 9;
constexpr SHORT kLongEdgeInLandscape = 3;  // DMDUP_HORIZONTAL: bound on the long edge of a landscape page
// These two are the values of DMBIN_UPPER and DMBIN_LOWER.
constexpr SHORT kUpperBin = 1;
constexpr SHORT kLowerBin = 2;

// Each test goes the way of a program: create a DC, start the document, print pages, end it,
// delete the DC. Only then does it look at the spooler's jobs.
class DocumentTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    AddPrinter();
    InstallDuplexUnit();
  }
  // The structure only points at the name, so the string must live until StartDocW has returned;
  // the tests pass literals. A null output name prints to the DC's own device.
  static DOCINFOW Document(const char16_t* name) { return DOCINFOW{sizeof(DOCINFOW), name, nullptr, nullptr, 0}; }
};

// Compares whole lines, so QTY=2 is not satisfied by QTY=20.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Copies and duplex are asked for in the PJL header and left to the printer: two copies of two
// pages still give two EndPage commands, not four.
TEST_F(DocumentTest, TwoPagesOfA4LandscapeInTwoCopiesOnBothSides) {
  PublicDevMode dm;
  dm.Paper(kA4).Landscape().Copies(2).Duplex(kLongEdgeInLandscape);
  HDC dc = CreatePrinterDC(dm.get());
  ASSERT_NE(dc, nullptr) << GetLastError();
  const DOCINFOW info = Document(u"Two pages");
  ASSERT_GT(StartDocW(dc, &info), 0) << GetLastError();
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(StartPage(dc), 1) << GetLastError();
    ASSERT_EQ(EndPage(dc), 1) << GetLastError();
  }
  ASSERT_EQ(EndDoc(dc), 1);
  ASSERT_TRUE(DeleteDC(dc));

  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, winplat::control::JobState::Completed);
  EXPECT_EQ(jobs[0].pageEnds.size(), 2u);
  const JobText job = ReadJob(jobs[0].bytes);
  for (const char* line : {"@PJL SET QTY=2", "@PJL SET DUPLEX=ON", "@PJL SET BINDING=LONGEDGE", "@PJL SET PAPER=A4",
                           "@PJL SET RESOLUTION=600"}) {
    EXPECT_TRUE(Has(job.pjl, line)) << line;
  }
  ASSERT_TRUE(job.xl.ok) << job.xl.error;
  const std::vector<std::string> pages = job.BeginPages();
  ASSERT_EQ(pages.size(), 2u);
  for (const std::string& page : pages) {
    EXPECT_NE(page.find("Orientation=ubyte(1)"), std::string::npos) << page;  // landscape
    EXPECT_NE(page.find("MediaSize=ubyte_array(\"A4\")"), std::string::npos) << page;
  }
  EXPECT_EQ(job.CountOf("EndPage"), 2);
  EXPECT_EQ(job.CountOf("EndSession"), 1);
}

// The spooler has a job, but it is empty: the driver writes nothing before the first page starts.
// EndDoc still succeeds.
TEST_F(DocumentTest, EndDocRightAfterStartDocSubmitsNothing) {
  HDC dc = CreatePrinterDC();
  ASSERT_NE(dc, nullptr) << GetLastError();
  const DOCINFOW info = Document(u"Empty");
  ASSERT_GT(StartDocW(dc, &info), 0);
  EXPECT_EQ(EndDoc(dc), 1);
  ASSERT_TRUE(DeleteDC(dc));
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(jobs[0].bytes.empty());
  EXPECT_TRUE(jobs[0].pageEnds.empty());
}

TEST_F(DocumentTest, AShortWriteAtTheFirstPageFailsThePage) {
  HDC dc = CreatePrinterDC();
  ASSERT_NE(dc, nullptr) << GetLastError();
  const DOCINFOW info = Document(u"Short");
  ASSERT_GT(StartDocW(dc, &info), 0);
  // Set after StartDocW so that it hits the writes of StartPage. The last error is cleared next,
  // so the code read afterwards comes from that call.
  winplat::control::InjectShortWrite(10);
  SetLastError(0);
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
  // The failed job ends as the driver says it does: TRUE, nothing more written.
  const uint64_t written = Jobs()[0].size;
  EXPECT_EQ(EndDoc(dc), 1);
  ASSERT_TRUE(DeleteDC(dc));
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // Compared with the size after the failure and not with zero, since the short write may have
  // left some bytes in the job.
  EXPECT_EQ(jobs[0].size, written);
}

TEST_F(DocumentTest, ResetDcBetweenPagesGivesPageTwoTheNewSource) {
  PublicDevMode first;
  first.Paper(kA4).Source(kUpperBin);
  HDC dc = CreatePrinterDC(first.get());
  ASSERT_NE(dc, nullptr) << GetLastError();
  const DOCINFOW info = Document(u"Two sources");
  ASSERT_GT(StartDocW(dc, &info), 0);
  ASSERT_EQ(StartPage(dc), 1);
  ASSERT_EQ(EndPage(dc), 1);
  PublicDevMode second;
  second.Paper(kA4).Source(kLowerBin);
  // On success ResetDCW returns the handle it was given. It is called between EndPage and
  // StartPage, so the new source applies from page two.
  ASSERT_EQ(ResetDCW(dc, second.get()), dc) << GetLastError();
  ASSERT_EQ(StartPage(dc), 1) << GetLastError();
  ASSERT_EQ(EndPage(dc), 1);
  ASSERT_EQ(EndDoc(dc), 1);
  ASSERT_TRUE(DeleteDC(dc));

  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].pageEnds.size(), 2u);
  const JobText job = ReadJob(jobs[0].bytes);
  ASSERT_TRUE(job.xl.ok) << job.xl.error;
  EXPECT_EQ(job.CountOf("BeginSession"), 1) << "one job goes on over the reset";
  const std::vector<std::string> pages = job.BeginPages();
  ASSERT_EQ(pages.size(), 2u);
  // Cuts out the attribute up to the next space. If it is the last on the line, find gives npos
  // and substr takes the rest; if it is missing, the result is empty.
  const auto source = [](const std::string& page) {
    const size_t at = page.find("MediaSource=");
    return at == std::string::npos ? std::string() : page.substr(at, page.find(' ', at) - at);
  };
  // Both must be present first, or a page without the attribute would pass as having a different
  // source.
  EXPECT_FALSE(source(pages[0]).empty()) << pages[0];
  EXPECT_FALSE(source(pages[1]).empty()) << pages[1];
  EXPECT_NE(source(pages[0]), source(pages[1]));
}

// The device's answers where the engine would not call the driver: hooks called directly.
class DocumentHooksTest : public HooksFixture {
 protected:
  // What Start opens and Finish gives back; it has to stay in place between the two.
  struct Page {
    DHPDEV pdev = nullptr;
    HSURF surface = nullptr;
    SURFOBJ* so = nullptr;
    DWORD job = 0;
  };
  // Fills a caller's Page instead of returning one, because the ASSERT macros need a void
  // function. A failed ASSERT leaves only Start, not the test that called it.
  void Start(Page& p) {
    AddPrinter();
    p.pdev = EnablePdev();
    ASSERT_NE(p.pdev, nullptr);
    p.so = EnableSurface(p.pdev, &p.surface);
    ASSERT_NE(p.so, nullptr);
    std::u16string name = u"hooks";
    DOC_INFO_1W info{name.data(), nullptr, nullptr};
    // The spooler's job is opened before the hook, which is given its number.
    p.job = StartDocPrinterW(OpenPrinter(), 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(p.job, 0u);
    ASSERT_TRUE(Hook<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(p.so, name.data(), p.job));
  }
  // Takes things down in the reverse order: the surface is unlocked before the driver disables it,
  // and the PDEV goes last. DrvEndDoc is not called here, so a test calls it first.
  void Finish(Page& p) {
    EndDocPrinter(OpenPrinter());
    EngUnlockSurface(p.so);
    Hook<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(p.pdev);
    DisablePdev(p.pdev);
  }
  BOOL FillSomething(SURFOBJ* so) {
    // Path coordinates are in sixteenths of a pixel: 1600 is 100, so this is a triangle with legs
    // of 100 pixels. The path is deleted before the result is returned.
    PATHOBJ* path = winplat::gdi::control::MakePath({{{{0, 0}, {1600, 0}, {1600, 1600}}, false, true}});
    const BOOL result = Hook<PFN_DrvFillPath>(INDEX_DrvFillPath)(so, path, nullptr, nullptr, nullptr, 0x0D0D,
                                                                 FP_ALTERNATEMODE);
    EngDeletePath(path);
    return result;
  }
};

TEST_F(DocumentHooksTest, AFailedPageStartLeavesTheDeviceFailed) {
  Page p;
  Start(p);
  winplat::control::InjectShortWrite(10);
  SetLastError(0);
  EXPECT_FALSE(Hook<PFN_DrvStartPage>(INDEX_DrvStartPage)(p.so));
  EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
  // Cleared again so that the next error belongs to DrvSendPage: it reports an invalid state
  // instead of repeating the cancellation.
  SetLastError(0);
  EXPECT_FALSE(Hook<PFN_DrvSendPage>(INDEX_DrvSendPage)(p.so));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_STATE);
  // Taken before DrvEndDoc and Finish, so bytes written while closing would show up as growth.
  const uint64_t written = Jobs()[0].size;
  EXPECT_TRUE(Hook<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(p.so, 0));
  Finish(p);
  EXPECT_EQ(Jobs()[0].size, written) << "no stream stays open to write more";
}

TEST_F(DocumentHooksTest, ADrawingCallBetweenPagesDrawsNothing) {
  Page p;
  Start(p);
  ASSERT_TRUE(Hook<PFN_DrvStartPage>(INDEX_DrvStartPage)(p.so));
  ASSERT_TRUE(Hook<PFN_DrvSendPage>(INDEX_DrvSendPage)(p.so));
  // The hook answers TRUE although the page has already been sent. That the fill was dropped shows
  // only in the job, which has no PaintPath.
  EXPECT_TRUE(FillSomething(p.so));
  ASSERT_TRUE(Hook<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(p.so, 0));
  Finish(p);
  const JobText job = ReadJob(Jobs()[0].bytes);
  ASSERT_TRUE(job.xl.ok) << job.xl.error;
  EXPECT_EQ(job.CountOf("BeginPage"), 1);
  EXPECT_EQ(job.CountOf("PaintPath"), 0);
}

}  // namespace
}  // namespace gditest
