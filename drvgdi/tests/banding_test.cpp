// Rasterized pages: the engine renders the page's drawing into the driver's band bitmap, band by band,
// and each band that was drawn into reaches the job as a raster image; read back from the spooler's job
// with the PCL XL tokenizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "hooks_fixture.h"
#include "page_fixture.h"
#include "printer/jobctl.h"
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
  JobText Print(int pages, const std::function<void(HDC, int)>& draw, const char16_t* printer = kPrinter) {
    const size_t before = Jobs().size();
    HDC dc = CreatePrinterDC(nullptr, printer);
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
    EXPECT_EQ(jobs.size(), before + 1);
    if (jobs.size() != before + 1) return JobText{};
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
  AddChangedPrinter([](GObject& m) { SetRenderMode(m, GJobController::kRasterAll); });
  const JobText job = Print(2, [](HDC dc, int page) {
    // The first page has ink at its top only, the second page none.
    if (page == 0) FillBlack(dc, RECT{100, 100, 400, 300});
  });
  ASSERT_TRUE(job.xl.ok) << job.xl.error;
  EXPECT_EQ(job.CountOf("BeginPage"), 2);
  EXPECT_EQ(job.CountOf("BeginImage"), 1);
  EXPECT_EQ(job.CountOf("RectanglePath"), 0);
}

// The lines of a job's pages that place and send images.
std::vector<std::string> ImageLines(const JobText& job) {
  std::vector<std::string> lines;
  for (const drvtest::XLCommand& c : job.xl.commands) {
    const std::string op = drvtest::XLOperatorName(c.op);
    if (op == "BeginImage" || op == "SetClipRectangle" || op == "SetCursor" || op == "ReadImage") {
      lines.push_back(c.Text());
    }
  }
  return lines;
}

std::vector<std::vector<uint8_t>> ImageData(const JobText& job) {
  std::vector<std::vector<uint8_t>> data;
  for (const drvtest::XLCommand& c : job.xl.commands) {
    if (drvtest::XLOperatorName(c.op) == "ReadImage") data.push_back(c.data);
  }
  return data;
}

TEST_F(BandingTest, APageAtHalfSizeIsTheSameScaledByTheEngineOrByTheDriver) {
  AddChangedPrinter([](GObject& m) {
    SetRenderMode(m, GJobController::kRasterAll);
    SetScalePercent(m, 50);
  });
  const auto draw = [](HDC dc, int) {
    FillBlack(dc, RECT{100, 100, 400, 3000});
    FillBlack(dc, RECT{2000, 4000, 2600, 6000});
  };
  std::vector<JobText> jobs;
  for (const bool engineScales : {true, false}) {
    winplat::gdi::control::SetQueryPerBandInfo(engineScales);
    jobs.push_back(Print(1, draw));
  }
  ASSERT_TRUE(jobs[0].xl.ok) << jobs[0].xl.error;
  ASSERT_TRUE(jobs[1].xl.ok) << jobs[1].xl.error;
  const std::vector<std::string> lines = ImageLines(jobs[0]);
  // Bands of the half-size page: 2475 dots wide, 1072 rows high, the second one placed at its top.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SetCursor Point=sint16_xy(0,1072)"), lines.end());
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) {
                           return line.rfind("BeginImage", 0) == 0 &&
                                  line.find("DestinationSize=uint16_xy(2475,1072)") != std::string::npos;
                         }),
            lines.end());
  // A band goes out without a clip of its own: its image is exactly the band.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("SetClipRectangle", 0) == 0; }),
            0);
  EXPECT_EQ(lines, ImageLines(jobs[1]));
  EXPECT_EQ(ImageData(jobs[0]), ImageData(jobs[1]));
}

// A line of text in a font of the system's, in the colour, low in the page's first band and into the
// second; `reordered` keeps its first character and its width but puts the others in reverse order.
void DrawText(HDC dc, const std::u16string& face, COLORREF color, bool fixedPitch, bool reordered = false,
              bool underline = false) {
  LOGFONTW lf{};
  lf.lfHeight = -120;
  lf.lfWeight = FW_NORMAL;
  lf.lfUnderline = underline ? TRUE : FALSE;
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, color);
  std::u16string text = fixedPitch ? u"Fixed pitch 0123" : u"Proportional text";
  if (reordered) std::reverse(text.begin() + 1, text.end());
  TextOutW(dc, 300, 2100, text.c_str(), static_cast<int>(text.size()));
  SelectObject(dc, old);
  DeleteObject(font);
}

TEST_F(BandingTest, TextOfAllRasterizedPagesIsDrawnIntoTheBandsOfEachDepthScaledByTheEngineOrTheDriver) {
  struct Font {
    std::u16string face;
    const char* file;
    bool fixedPitch;
  };
  const Font fonts[] = {{u"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false},
                        {u"Liberation Mono", "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf", true}};
  struct Depth {
    const char* what;
    bool grey;
    bool monochromePrinter;
  };
  const Depth depths[] = {{"24-bit bands", false, false}, {"8-bit bands", true, false}, {"1-bit bands", true, true}};
  for (const Font& f : fonts) {
    std::u16string file(f.file, f.file + std::char_traits<char>::length(f.file));
    ASSERT_EQ(AddFontResourceExW(file.c_str(), FR_PRIVATE, nullptr), 1) << f.file;
  }
  int printer = 0;
  for (const Depth& d : depths) {
    for (const int scale : {100, 50}) {
      // A printer of its own for each case.
      const std::string model = Root() + "/text" + std::to_string(printer) + ".dat";
      const std::u16string name = u"text " + std::u16string(1, static_cast<char16_t>(u'a' + printer++));
      WriteChangedModel(model, [&](GObject& m) {
        SetRenderMode(m, GJobController::kRasterAll);
        SetScalePercent(m, static_cast<int16_t>(scale));
        if (d.grey) SetPrintColorAsGray(m, 3);
        if (d.monochromePrinter) MakeMonochromePrinter(m);
      });
      AddPrinter(model, name);
      for (const bool engineScales : {true, false}) {
        if (scale == 100 && !engineScales) continue;  // nothing to scale
        winplat::gdi::control::SetQueryPerBandInfo(engineScales);
        for (const Font& f : fonts) {
          const std::string what = std::string(d.what) + " at " + std::to_string(scale) + "% scaled by the " +
                                   (engineScales ? "engine, " : "driver, ") + (f.fixedPitch ? "fixed pitch" : "proportional");
          // Black text, the same text in white, its glyphs after the first in another order, and the text
          // underlined: the ink of every glyph and of the underline makes the difference.
          const JobText black =
              Print(1, [&](HDC dc, int) { DrawText(dc, f.face, RGB(0, 0, 0), f.fixedPitch); }, name.c_str());
          const JobText white =
              Print(1, [&](HDC dc, int) { DrawText(dc, f.face, RGB(255, 255, 255), f.fixedPitch); }, name.c_str());
          ASSERT_TRUE(black.xl.ok) << what << black.xl.error;
          EXPECT_EQ(black.CountOf("Text"), 0) << what;
          const auto inked = ImageData(black);
          EXPECT_GE(inked.size(), 1u) << what;
          EXPECT_EQ(black.CountOf("BeginImage"), white.CountOf("BeginImage")) << what;
          EXPECT_NE(inked, ImageData(white)) << what;
          const JobText reordered =
              Print(1, [&](HDC dc, int) { DrawText(dc, f.face, RGB(0, 0, 0), f.fixedPitch, true); }, name.c_str());
          EXPECT_NE(inked, ImageData(reordered)) << what;
          const JobText underlined = Print(
              1, [&](HDC dc, int) { DrawText(dc, f.face, RGB(0, 0, 0), f.fixedPitch, false, true); }, name.c_str());
          EXPECT_NE(inked, ImageData(underlined)) << what;
        }
      }
    }
  }
  for (const Font& f : fonts) {
    std::u16string file(f.file, f.file + std::char_traits<char>::length(f.file));
    RemoveFontResourceExW(file.c_str(), FR_PRIVATE, nullptr);
  }
}

// One drawing of each kind the engine hands the band branches, in a colour.
struct DrawingKind {
  const char* what;
  void (*draw)(HDC dc, COLORREF color);
};

void WithPenAndBrush(HDC dc, COLORREF color, int penWidth, void (*draw)(HDC)) {
  HPEN pen = CreatePen(PS_SOLID, penWidth, color);
  HBRUSH brush = CreateSolidBrush(color);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  draw(dc);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

const DrawingKind kDrawingKinds[] = {
    {"a rectangle", [](HDC dc, COLORREF c) { WithPenAndBrush(dc, c, 1, [](HDC d) { Rectangle(d, 300, 1900, 1200, 2500); }); }},
    {"an ellipse", [](HDC dc, COLORREF c) { WithPenAndBrush(dc, c, 1, [](HDC d) { Ellipse(d, 300, 1900, 1200, 2500); }); }},
    {"a wide line", [](HDC dc, COLORREF c) {
       WithPenAndBrush(dc, c, 25, [](HDC d) {
         const POINT points[] = {{300, 1900}, {1200, 2500}, {1500, 2000}};
         Polyline(d, points, 3);
       });
     }},
    {"a curve", [](HDC dc, COLORREF c) {
       WithPenAndBrush(dc, c, 1, [](HDC d) {
         const POINT points[] = {{300, 1900}, {900, 1500}, {1200, 2900}, {1800, 2200}};
         PolyBezier(d, points, 4);
       });
     }},
    {"a region", [](HDC dc, COLORREF c) {
       HRGN region = CreateRectRgn(300, 1900, 700, 2300);
       HRGN other = CreateRectRgn(600, 2200, 1200, 2600);
       CombineRgn(region, region, other, RGN_OR);
       HBRUSH brush = CreateSolidBrush(c);
       FillRgn(dc, region, brush);
       DeleteObject(brush);
       DeleteObject(other);
       DeleteObject(region);
     }},
    {"a fill through a clip of two rectangles", [](HDC dc, COLORREF c) {
       HRGN region = CreateRectRgn(300, 1900, 700, 2300);
       HRGN other = CreateRectRgn(900, 2100, 1200, 2600);
       CombineRgn(region, region, other, RGN_OR);
       SelectClipRgn(dc, region);
       WithPenAndBrush(dc, c, 1, [](HDC d) { Ellipse(d, 200, 1800, 1300, 2700); });
       SelectClipRgn(dc, nullptr);
       DeleteObject(other);
       DeleteObject(region);
     }},
    {"a stretched picture", [](HDC dc, COLORREF c) {
       // A 4 x 4 picture of the colour, stretched over 600 x 400 dots.
       BITMAPINFO info{};
       info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
       std::vector<BYTE> bits(4 * 12);
       for (size_t i = 0; i < bits.size(); i += 3) {
         bits[i] = GetBValue(c);
         bits[i + 1] = GetGValue(c);
         bits[i + 2] = GetRValue(c);
       }
       StretchDIBits(dc, 300, 1900, 600, 400, 0, 0, 4, 4, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
     }},
};

// The image data of each page of a job.
std::vector<std::vector<std::vector<uint8_t>>> PageImages(const JobText& job) {
  std::vector<std::vector<std::vector<uint8_t>>> pages;
  for (const drvtest::XLCommand& c : job.xl.commands) {
    const std::string op = drvtest::XLOperatorName(c.op);
    if (op == "BeginPage") pages.emplace_back();
    if (op == "ReadImage" && !pages.empty()) pages.back().push_back(c.data);
  }
  return pages;
}

TEST_F(BandingTest, EachKindOfDrawingInksTheBandsAtFullSizeAndScaledByTheDriver) {
  // Grey pages: 8-bit bands.
  AddChangedPrinter([](GObject& m) {
    SetRenderMode(m, GJobController::kRasterAll);
    SetPrintColorAsGray(m, 3);
    SetScalePercent(m, 50);
  });
  const std::string model = Root() + "/full.dat";
  WriteChangedModel(model, [](GObject& m) {
    SetRenderMode(m, GJobController::kRasterAll);
    SetPrintColorAsGray(m, 3);
  });
  AddPrinter(model, u"full size");
  winplat::gdi::control::SetQueryPerBandInfo(false);
  for (const char16_t* printer : {static_cast<const char16_t*>(u"full size"), kPrinter}) {
    // Each kind on a page of its own in black, then in white.
    const JobText job = Print(2 * static_cast<int>(std::size(kDrawingKinds)), [](HDC dc, int page) {
      kDrawingKinds[page / 2].draw(dc, page % 2 == 0 ? RGB(0, 0, 0) : RGB(255, 255, 255));
    }, printer);
    ASSERT_TRUE(job.xl.ok) << job.xl.error;
    const auto pages = PageImages(job);
    ASSERT_EQ(pages.size(), 2 * std::size(kDrawingKinds));
    for (size_t i = 0; i < std::size(kDrawingKinds); ++i) {
      const std::string what = std::string(kDrawingKinds[i].what) + (printer == kPrinter ? " at half size" : "");
      EXPECT_GE(pages[2 * i].size(), 1u) << what;
      EXPECT_NE(pages[2 * i], pages[2 * i + 1]) << what;
    }
  }
}

class BandHooksTest : public PageHooksTest {
 protected:
  // Walks the page's bands as the engine does, drawing band n with `draw`; the bands' points. The last
  // band sends the page.
  std::vector<POINTL> Walk(const std::function<void(size_t)>& draw) {
    std::vector<POINTL> points;
    POINTL origin{7, 7};
    EXPECT_TRUE(Hook<PFN_DrvStartBanding>(INDEX_DrvStartBanding)(so_, &origin));
    while (!(origin.x == -1 && origin.y == -1) && points.size() < 100) {
      points.push_back(origin);
      draw(points.size() - 1);
      EXPECT_TRUE(Hook<PFN_DrvNextBand>(INDEX_DrvNextBand)(so_, &origin));
    }
    return points;
  }
  BOOL Fill(const RECTL& r, CLIPOBJ* clip) {
    PATHOBJ* path = winplat::gdi::control::MakePath(
        {{{{r.left * 16, r.top * 16}, {r.right * 16, r.top * 16}, {r.right * 16, r.bottom * 16}, {r.left * 16, r.bottom * 16}},
          false,
          true}});
    const BOOL answer = Hook<PFN_DrvFillPath>(INDEX_DrvFillPath)(so_, path, clip, solid_, nullptr, 0x0D0D, FP_WINDINGMODE);
    EngDeletePath(path);
    return answer;
  }
};

TEST_F(BandHooksTest, AClipAboveTheBandDrawsNothingAndABandNothingWasDrawnIntoIsNotSent) {
  Start([](GObject& m) { SetRenderMode(m, GJobController::kRasterAll); });
  const std::vector<POINTL> points = Walk([&](size_t band) {
    if (band == 0) {
      // A clip whose bottom is above the band.
      CLIPOBJ* above = winplat::gdi::control::MakeClip({{0, -50, 400, -1}});
      EXPECT_TRUE(Fill(RECTL{100, 100, 300, 200}, above));
      EngDeleteClip(above);
    }
    if (band == 1) {
      EXPECT_TRUE(Fill(RECTL{100, 100, 300, 200}, nullptr));
    }
  });
  ASSERT_EQ(points.size(), 4u) << "a colour letter page: bands of 2144 rows";
  EXPECT_EQ(points[0].y, 0);
  EXPECT_EQ(points[1].y, 2144);
  EXPECT_EQ(points[3].y, 6432);
  // The last band sent the page.
  EXPECT_FALSE(Hook<PFN_DrvSendPage>(INDEX_DrvSendPage)(so_)) << "no page is open";
  const std::vector<std::string> page = Finish(false);
  EXPECT_EQ(Count(page, "BeginImage"), 1) << Dump(page);
  // The band of the second band's rows, placed at its top, clipped to the page only.
  EXPECT_TRUE(Has(page, "SetCursor Point=sint16_xy(0,2144)")) << Dump(page);
  EXPECT_EQ(Count(page, "BeginImage ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(4950) "
                        "SourceHeight=uint16(2144) DestinationSize=uint16_xy(4950,2144)"),
            1)
      << Dump(page);
  EXPECT_TRUE(Has(page, "SetClipToPage")) << Dump(page);
  EXPECT_EQ(Count(page, "SetClipRectangle"), 0) << Dump(page);
  EXPECT_EQ(Count(page, "RectanglePath"), 0) << Dump(page);
}

TEST_F(BandHooksTest, TextOfALaterBandGoesToThePageMovedByTheBandsTopAndLeavesTheEnginesObjects) {
  constexpr char16_t kSans[] = u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_EQ(AddFontResourceExW(kSans, FR_PRIVATE, nullptr), 1);
  Start([](GObject& m) { SetRenderMode(m, GJobController::kRasterGraphics); });
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  lf.lfHeight = -100;
  std::u16string face = u"DejaVu Sans";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT sans = CreateFontIndirectW(&lf);
  SelectObject(dc, sans);
  FONTOBJ* font = winplat::gdi::control::RealizeFont(dc);
  ASSERT_NE(font, nullptr);
  auto textOut = Hook<PFN_DrvTextOut>(INDEX_DrvTextOut);
  const std::vector<POINTL> points = Walk([&](size_t band) {
    if (band != 1) return;
    // Coordinates of the band, as the engine plays the call for it.
    GLYPHPOS glyph{36, nullptr, POINTL{200, 300}};
    char16_t characters[] = u"A";
    STROBJ string{1, SO_HORIZONTAL, 0, RECTL{200, 220, 260, 320}, &glyph, characters};
    CLIPOBJ* clip = winplat::gdi::control::MakeClip({{0, 0, 1000, 2145}});
    RECTL opaque{100, 100, 1500, 500};
    RECTL extra[] = {{100, 400, 300, 420}, {0, 0, 0, 0}};
    EXPECT_EQ(textOut(so_, &string, font, clip, extra, &opaque, solid_, solid_, nullptr, 0x0D0D), TRUE);
    // The engine plays its objects again for the next band: they are as they were.
    EXPECT_EQ(glyph.ptl.y, 300);
    EXPECT_EQ(string.rclBkGround.top, 220);
    EXPECT_EQ(string.rclBkGround.bottom, 320);
    EXPECT_EQ(clip->rclBounds.top, 0);
    EXPECT_EQ(clip->rclBounds.bottom, 2145);
    EXPECT_EQ(opaque.top, 100);
    EXPECT_EQ(extra[0].top, 400);
    // A symbol face without a resident match is sent as glyph indices: the choice marks the string it
    // builds the run from, not the engine's.
    auto* ifi = const_cast<IFIMETRICS*>(FONTOBJ_pifi(font));
    ASSERT_NE(ifi, nullptr);
    const BYTE charset = ifi->jWinCharSet;
    ifi->jWinCharSet = SYMBOL_CHARSET;
    EXPECT_EQ(textOut(so_, &string, font, clip, nullptr, nullptr, solid_, nullptr, nullptr, 0x0D0D), TRUE);
    ifi->jWinCharSet = charset;
    EXPECT_EQ(string.flAccel, FLONG{SO_HORIZONTAL});
    EngDeleteClip(clip);
    // Under a clip of several rectangles the engine draws the text.
    CLIPOBJ* two = winplat::gdi::control::MakeClip({{0, 0, 100, 100}, {200, 200, 400, 400}});
    EXPECT_EQ(textOut(so_, &string, font, two, nullptr, nullptr, solid_, nullptr, nullptr, 0x0D0D), FALSE);
    EngDeleteClip(two);
  });
  ASSERT_GE(points.size(), 2u);
  EXPECT_EQ(points[1].y, 2144);
  Hook<PFN_DrvDestroyFont>(INDEX_DrvDestroyFont)(font);
  DeleteDC(dc);
  DeleteObject(sans);
  const std::vector<std::string> page = Finish(false);
  RemoveFontResourceExW(kSans, FR_PRIVATE, nullptr);
  // Each drawing of the two calls is clipped by the moved clip, cut to the band's own rows (the engine's
  // band reaches a row into the next).
  EXPECT_EQ(Count(page, "SetClipRectangle BoundingBox=sint16_box(0,2144,1000,4288) ClipRegion=ubyte(0)"), 4)
      << Dump(page);
  std::vector<std::string> drawn;
  for (const std::string& l : page) {
    if (l.rfind("RectanglePath", 0) == 0 || l.rfind("SetCursor", 0) == 0) drawn.push_back(l);
    if (l.rfind("Text ", 0) == 0) drawn.push_back(l.substr(0, l.find(' ', 5)));
  }
  // The second run carries the glyph handle.
  EXPECT_EQ(drawn, (std::vector<std::string>{"RectanglePath BoundingBox=sint16_box(100,2244,1500,2644)",
                                             "SetCursor Point=sint16_xy(200,2444)", "Text TextData=uint16_array(65)",
                                             "RectanglePath BoundingBox=sint16_box(100,2544,300,2564)",
                                             "SetCursor Point=sint16_xy(200,2444)", "Text TextData=uint16_array(36)"}))
      << Dump(page);
}

}  // namespace
}  // namespace gditest
