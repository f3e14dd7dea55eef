// Rasterized pages: the engine renders the page's drawing into the driver's band bitmap, band by band,
// and each band that was drawn into reaches the job as a raster image; read back from the spooler's job
// with the PCL XL tokenizer.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "hooks_fixture.h"
#include "winplat/errors.h"
#include "winplat/gdicontrol.h"

namespace gditest {
namespace {

class BandingTest : public HooksFixture {
 protected:
  // The printer with the generated model changed for the test.
  void AddChangedPrinter(const std::function<void(GObject&)>& change) {
    const std::string model = Root() + "/banding.dat";
    WriteChangedModel(model, change);
    AddPrinter(model);
  }
  static DOCINFOW Document() { return DOCINFOW{sizeof(DOCINFOW), u"banding", nullptr, nullptr, 0}; }
  // Prints pages through the engine; `draw` draws page n.
  JobText Print(int pages, const std::function<void(HDC, int)>& draw) {
    HDC dc = CreatePrinterDC();
    EXPECT_NE(dc, nullptr) << GetLastError();
    if (dc == nullptr) return JobText{};
    const DOCINFOW info = Document();
    EXPECT_GT(StartDocW(dc, &info), 0) << GetLastError();
    for (int page = 0; page < pages; ++page) {
      EXPECT_EQ(StartPage(dc), 1) << GetLastError();
      draw(dc, page);
      EXPECT_EQ(EndPage(dc), 1) << GetLastError();
    }
    EXPECT_EQ(EndDoc(dc), 1);
    EXPECT_TRUE(DeleteDC(dc));
    const auto jobs = Jobs();
    EXPECT_EQ(jobs.size(), 1u);
    if (jobs.empty()) return JobText{};
    return ReadJob(jobs.back().bytes);
  }
};

void FillBlack(HDC dc, const RECT& r) {
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
  SelectObject(dc, old);
  DeleteObject(brush);
}

TEST_F(BandingTest, AllRasterizedPagesAreSentAsImagesOfTheBandsDrawnInto) {
  AddChangedPrinter([](GObject& m) { SetRenderMode(m, 3); });
  const JobText job = Print(2, [](HDC dc, int page) {
    // The first page has ink at its top only, the second page none.
    if (page == 0) FillBlack(dc, RECT{100, 100, 400, 300});
  });
  ASSERT_TRUE(job.xl.ok) << job.xl.error;
  EXPECT_EQ(job.CountOf("BeginPage"), 2);
  EXPECT_EQ(job.CountOf("BeginImage"), 1);
  EXPECT_EQ(job.CountOf("RectanglePath"), 0);
}

}  // namespace
}  // namespace gditest
