// The display and window DCs, the painting calls over bitmaps (fills, focus frames, flood fills, pixels),
// bitmaps made compatible, from bits and from resources, DPtoLP, the font families and the record of
// each DC's calls.
#include <cstring>
#include <fstream>

#include "gdi_fixture.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/files.h"
#include "winplat/resources.h"
#include "winplat/user.h"
#include "winplat/window.h"

namespace gditest {
namespace {

namespace gdic = winplat::gdi::control;

// COLORREF keeps red in its low byte, so this value is 0x00008080. The transparent picture test
// uses it as the key colour, so it must stay different from the white and the blue that picture
// also contains.
constexpr COLORREF kOlive = RGB(128, 128, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Gives a test a window with a raster of 200 x 100 pixels behind it, plus helpers for drawing on
// memory bitmaps. Coordinates in the tests, such as the 200 and 100 expected from BeginPaint,
// depend on that size.
class DisplayTest : public GdiFixture {
 protected:
  // The base fixture comes first, since the window is built on what it prepares. A fatal assertion
  // here keeps the test body from running, but TearDown still runs, possibly with window_ still
  // null.
  void SetUp() override {
    GdiFixture::SetUp();
    window_ = winplat::control::CreateClassWindow(u"displaytest", [](HWND, UINT, WPARAM, LPARAM) { return 0; });
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(gdic::SetWindowRaster(window_, 200, 100));
  }
  // Recording is switched off here as well as in the test that uses it, because a failed ASSERT
  // leaves that test before its own switch-off. The raster is dropped while the window handle
  // still exists, and the base fixture goes last, in the reverse order of SetUp.
  void TearDown() override {
    gdic::SetRecording(false);
    gdic::ForgetWindow(window_);
    winplat::control::DestroyClassWindow(window_);
    GdiFixture::TearDown();
  }
  // A memory DC drawing on a new bitmap compatible with the window (32 bits), filled white.
  HDC Canvas(int width, int height, HBITMAP* bitmap) {
    // The window's DC lends its pixel format: a bitmap compatible with a fresh memory DC would
    // have one bit per pixel, as the GetObject test shows. The caller owns both the DC and the
    // bitmap, and deletes the DC first so that the bitmap is no longer selected.
    HDC screen = GetDC(window_);
    *bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(window_, screen);
    SelectObject(dc, *bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return dc;
  }
  // Reads row by row from the top, so pixel (x, y) ends up at index y * width + x. A pixel outside
  // the bitmap or the clip would come back as CLR_INVALID, so callers compare two results only
  // with the same clip in force.
  std::vector<COLORREF> Pixels(HDC dc, int width, int height) {
    std::vector<COLORREF> out;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) out.push_back(GetPixel(dc, x, y));
    }
    return out;
  }
  HWND window_ = nullptr;
};

// Both kinds of DC describe the display, not the surface they draw on. The window's raster is 200
// pixels wide, yet HORZRES answers 1024 for it.
TEST_F(DisplayTest, WindowAndMemoryDcsHaveTheDisplaysCapabilities) {
  HDC window = GetDC(window_);
  HDC memory = CreateCompatibleDC(nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(memory, nullptr);
  for (HDC dc : {window, memory}) {
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), static_cast<int>(DT_RASDISPLAY));
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  }
  EXPECT_EQ(GetDeviceCaps(window, HORZRES), 1024);
  // The display's own DC (of no window) draws on the whole display.
  HDC display = GetDC(nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(GetDeviceCaps(display, HORZRES), 1024);
  EXPECT_EQ(GetDeviceCaps(display, VERTRES), 768);
  EXPECT_EQ(GetDeviceCaps(display, LOGPIXELSY), 96);
  // (1023, 767) is the last pixel of a 1024 x 768 display, and x = 1024 is the first column past
  // it, so this pair pins down the edge exactly.
  EXPECT_NE(GetPixel(display, 1023, 767), CLR_INVALID);
  EXPECT_EQ(GetPixel(display, 1024, 0), CLR_INVALID);
  EXPECT_EQ(ReleaseDC(nullptr, display), 1);
  // A new window raster has the scheme's face colour; a window DC is released, not deleted.
  EXPECT_EQ(GetPixel(window, 5, 5), GetSysColor(COLOR_BTNFACE));
  // The refused DeleteDC must leave the DC alive, because the release after it has to succeed. The
  // second release answers 0, as the handle was given up by the first.
  EXPECT_FALSE(DeleteDC(window));
  EXPECT_EQ(ReleaseDC(window_, window), 1);
  EXPECT_EQ(ReleaseDC(window_, window), 0);
  EXPECT_TRUE(DeleteDC(memory));
}

TEST_F(DisplayTest, AMemoryDcFromNoDcMeasuresTextAsTheDisplayDoes) {
  // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67, which MulDiv rounds to 11. The minus
  // sign asks for an em height of 11 pixels instead of a cell height.
  HFONT font = CreateFontW(-MulDiv(8, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Liberation Sans");
  SIZE sizes[2]{};
  HDC window = GetDC(window_);
  HDC memory = CreateCompatibleDC(nullptr);
  HDC dcs[2] = {window, memory};
  for (int i = 0; i < 2; ++i) {
    // The previous font goes back after the measurement, so that the font is selected in neither
    // DC when it is deleted at the end.
    HGDIOBJ old = SelectObject(dcs[i], font);
    ASSERT_TRUE(GetTextExtentPoint32W(dcs[i], u"Hg", 2, &sizes[i]));
    SelectObject(dcs[i], old);
  }
  EXPECT_GT(sizes[1].cx, 0);
  // The text height counts ascent and descent together, so it is expected to be no smaller than
  // the 11-pixel em.
  EXPECT_GE(sizes[1].cy, 11);
  EXPECT_EQ(sizes[0].cx, sizes[1].cx);
  EXPECT_EQ(sizes[0].cy, sizes[1].cy);
  // DEFAULT_GUI_FONT is that font: 8 points at 96 dots per inch.
  SIZE gui{};
  SelectObject(memory, GetStockObject(DEFAULT_GUI_FONT));
  ASSERT_TRUE(GetTextExtentPoint32W(memory, u"Hg", 2, &gui));
  EXPECT_EQ(gui.cy, sizes[1].cy);
  EXPECT_TRUE(DeleteObject(GetStockObject(DEFAULT_GUI_FONT)));  // a stock object stays
  EXPECT_TRUE(GetTextExtentPoint32W(memory, u"Hg", 2, &gui));
  ReleaseDC(window_, window);
  DeleteDC(memory);
  DeleteObject(font);
}

TEST_F(DisplayTest, TheSchemeColoursPaintThroughFillRect) {
  HBITMAP bitmap = nullptr;
  HDC dc = Canvas(30, 10, &bitmap);
  RECT left{0, 0, 10, 10}, middle{10, 0, 20, 10};
  // FillRect takes a system colour index plus one in place of a brush handle. The added one keeps
  // index 0 from looking like a null handle.
  EXPECT_EQ(FillRect(dc, &left, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_HIGHLIGHT + 1))), 1);
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(FillRect(dc, &middle, face), 1);
  EXPECT_TRUE(DeleteObject(face));  // the scheme's brushes stay
  EXPECT_EQ(FillRect(dc, &middle, face), 1);
  EXPECT_EQ(GetPixel(dc, 9, 9), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetPixel(dc, 10, 0), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetPixel(dc, 20, 0), kWhite);  // the right edge is left out
  // GetSysColor answers 0 for an index without a colour, which is also the value of black. The
  // null brush from GetSysColorBrush is what tells the two apart.
  EXPECT_EQ(GetSysColor(25), 0u);
  EXPECT_EQ(GetSysColorBrush(25), nullptr);
  EXPECT_EQ(GetSysColorBrush(-1), nullptr);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

// A picture drawn transparently: its olive area becomes a mask through the background colour, then the
// picture goes onto a patterned background with SRCAND and SRCINVERT.
TEST_F(DisplayTest, ATransparentPictureShowsTheBackgroundThroughItsOliveArea) {
  HDC screen = GetDC(window_);
  HBITMAP pictureBitmap = CreateCompatibleBitmap(screen, 40, 20);
  ASSERT_NE(pictureBitmap, nullptr);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(pictureBitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 32);
  HDC picture = CreateCompatibleDC(screen);
  SelectObject(picture, pictureBitmap);
  // Right and bottom edges are excluded, so the blue covers columns 10 to 29 and rows 5 to 14. The
  // corner points checked at the end, (10,5) and (29,14), are its first and last pixels.
  RECT all{0, 0, 40, 20}, blue{10, 5, 30, 15};
  FillRect(picture, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBRUSH blueBrush = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(picture, &blue, blueBrush);
  // The white around the blue becomes olive.
  HBRUSH olive = CreateSolidBrush(kOlive);
  HGDIOBJ oldBrush = SelectObject(picture, olive);
  // A surface fill spreads through connected pixels of the given colour, with the brush selected
  // in the DC. The blue block touches no edge, so one seed at (0,0) runs around it and reaches
  // (39,19).
  ASSERT_TRUE(ExtFloodFill(picture, 0, 0, kWhite, FLOODFILLSURFACE));
  SelectObject(picture, oldBrush);
  EXPECT_EQ(GetPixel(picture, 39, 19), kOlive);
  EXPECT_EQ(GetPixel(picture, 15, 10), RGB(0, 0, 255));

  // The mask: olive (the picture's background colour) becomes 1, the rest 0.
  HBITMAP maskBitmap = CreateBitmap(40, 20, 1, 1, nullptr);
  HDC mask = CreateCompatibleDC(screen);
  SelectObject(mask, maskBitmap);
  // A blit from a colour DC to a one-bit DC compares pixels with the background colour of the
  // source DC. It therefore has to be set on the picture, and before the blit. With another colour
  // there the mask would mark the wrong area.
  SetBkColor(picture, kOlive);
  ASSERT_TRUE(BitBlt(mask, 0, 0, 40, 20, picture, 0, 0, SRCCOPY));
  // The picture's olive becomes black, so that SRCINVERT leaves the background there.
  ASSERT_TRUE(BitBlt(picture, 0, 0, 40, 20, mask, 0, 0, 0x00220326));

  // The background: a green cross hatch on white in the window.
  RECT back{0, 0, 100, 60};
  FillRect(screen, &back, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 160, 0));
  FillRect(screen, &back, hatch);
  // These points lie in the 40 x 20 picture but outside its blue block. They are read at an offset
  // of (30, 20), where the picture is about to be placed, so that the same pixels can be compared
  // afterwards.
  const std::vector<POINT> outside{{1, 1}, {3, 9}, {38, 18}, {20, 2}, {8, 12}};
  std::vector<COLORREF> before;
  for (POINT p : outside) before.push_back(GetPixel(screen, 30 + p.x, 20 + p.y));
  // Mask pixels of 1 act as white here and those of 0 as black, so the AND keeps the hatch around
  // the block and clears a black hole for it. The XOR then adds 0 outside and blue on black
  // inside. In the reverse order the AND would wipe out the blue.
  ASSERT_TRUE(BitBlt(screen, 30, 20, 40, 20, mask, 0, 0, SRCAND));
  ASSERT_TRUE(BitBlt(screen, 30, 20, 40, 20, picture, 0, 0, SRCINVERT));
  for (size_t i = 0; i < outside.size(); ++i) {
    EXPECT_EQ(GetPixel(screen, 30 + outside[i].x, 20 + outside[i].y), before[i]) << i;
  }
  // Guards against an empty success: if the sampled points were all plain white, a picture that
  // painted white over the background would pass too. At least one point has to lie on a hatch
  // line.
  EXPECT_NE(std::count(before.begin(), before.end(), kWhite), static_cast<long>(before.size()));  // hatch seen
  for (POINT p : std::vector<POINT>{{10, 5}, {29, 14}, {20, 10}}) {
    EXPECT_EQ(GetPixel(screen, 30 + p.x, 20 + p.y), RGB(0, 0, 255)) << p.x << "," << p.y;
  }
  ReleaseDC(window_, screen);
  // The memory DCs go before the objects, because a bitmap still selected in a DC cannot be
  // deleted and the checks below expect each deletion to succeed.
  DeleteDC(picture);
  DeleteDC(mask);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(pictureBitmap), static_cast<HGDIOBJ>(maskBitmap),
                    static_cast<HGDIOBJ>(blueBrush), static_cast<HGDIOBJ>(olive), static_cast<HGDIOBJ>(hatch)}) {
    EXPECT_TRUE(DeleteObject(o));
  }
}

TEST_F(DisplayTest, AFloodFillOfARingsInsideStopsAtTheRing) {
  // The two fill types read the colour argument in opposite ways. FLOODFILLBORDER runs until it
  // meets that colour, so it gets the ring's red, while FLOODFILLSURFACE runs as long as it finds
  // that colour, so it gets the white inside.
  for (UINT type : {FLOODFILLBORDER, FLOODFILLSURFACE}) {
    HBITMAP bitmap = nullptr;
    HDC dc = Canvas(60, 60, &bitmap);
    HPEN red = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
    SelectObject(dc, red);
    // With no brush the ellipse draws just its outline and keeps the white that Canvas put inside,
    // which the surface fill needs under its seed at (30, 30).
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, 10, 10, 50, 50);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(dc, green);
    ASSERT_TRUE(ExtFloodFill(dc, 30, 30, type == FLOODFILLBORDER ? RGB(255, 0, 0) : kWhite, type));
    EXPECT_EQ(GetPixel(dc, 30, 30), RGB(0, 255, 0)) << type;
    EXPECT_EQ(GetPixel(dc, 30, 15), RGB(0, 255, 0)) << type;
    EXPECT_EQ(GetPixel(dc, 30, 10), RGB(255, 0, 0)) << type;  // the ring
    // These points would turn green if the fill leaked through the ring. (12,12) lies inside the
    // ellipse's bounding box but about 25 pixels from its centre, beyond the radius of 20 and half
    // the pen.
    for (POINT p : std::vector<POINT>{{2, 2}, {57, 57}, {30, 55}, {12, 12}}) {
      EXPECT_EQ(GetPixel(dc, p.x, p.y), kWhite) << type << " " << p.x << "," << p.y;
    }
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteObject(red);
    DeleteObject(green);
  }
}

TEST_F(DisplayTest, AFocusFrameDrawnTwiceRestoresThePixels) {
  HBITMAP bitmap = nullptr;
  HDC dc = Canvas(24, 16, &bitmap);
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 30, 60));
  // The frame's right and bottom edges are excluded, so its outline runs along columns 3 and 19
  // and rows 2 and 13, which is what onFrame tests below.
  RECT all{0, 0, 24, 16}, frame{3, 2, 20, 14};
  FillRect(dc, &all, hatch);
  const auto before = Pixels(dc, 24, 16);
  ASSERT_TRUE(DrawFocusRect(dc, &frame));
  const auto once = Pixels(dc, 24, 16);
  int changed = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      const bool onFrame = x >= 3 && x < 20 && y >= 2 && y < 14 && (x == 3 || x == 19 || y == 2 || y == 13);
      const size_t i = static_cast<size_t>(y * 24 + x);
      // Pixels off the frame must match exactly, while those on it are merely counted, so the test
      // does not depend on which pixel of the dotted pattern comes first.
      if (!onFrame) {
        EXPECT_EQ(once[i], before[i]) << x << "," << y;
      }
      if (once[i] != before[i]) ++changed;
    }
  }
  // Every other pixel of the 52 on the frame.
  EXPECT_GE(changed, 24);
  EXPECT_LE(changed, 28);
  // The second frame must have the same rectangle as the first: the pixels are inverted, not
  // painted, so the same inversion again brings the hatch back without any saved copy.
  ASSERT_TRUE(DrawFocusRect(dc, &frame));
  EXPECT_EQ(Pixels(dc, 24, 16), before);
  DeleteDC(dc);
  DeleteObject(bitmap);
  DeleteObject(hatch);
}

TEST_F(DisplayTest, GetObjectAnswersTheSizeAndDepthOfBitmaps) {
  HDC screen = GetDC(window_);
  HDC memory = CreateCompatibleDC(nullptr);
  BITMAPINFO dib{};
  dib.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 7, -5, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  // Rows of bitmaps in the device's format are padded to 16 bits and those of a DIB section to 32.
  // So 33 one-bit pixels take 6 bytes, 17 take 4, and 7 pixels of 24 bits, 21 bytes, take 24. The
  // section's height of -5 means top-down rows and is answered as 5.
  const struct {
    HBITMAP bitmap;
    LONG width, height, widthBytes;
    WORD bpp;
    bool hasBits;
  } cases[] = {
      {CreateCompatibleBitmap(screen, 33, 9), 33, 9, 132, 32, false},
      {CreateCompatibleBitmap(memory, 33, 9), 33, 9, 6, 1, false},  // the memory DC's one-bit bitmap
      {CreateCompatibleBitmap(screen, 0, 9), 1, 1, 2, 1, false},
      {CreateBitmap(17, 3, 1, 1, nullptr), 17, 3, 4, 1, false},
      {CreateDIBSection(nullptr, &dib, DIB_RGB_COLORS, &bits, nullptr, 0), 7, 5, 24, 24, true},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.bitmap, nullptr);
    // Without a buffer the answer is the size one would need. A buffer one byte too small gets 0,
    // not a partly filled structure.
    EXPECT_EQ(GetObjectW(c.bitmap, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
    BITMAP b{};
    ASSERT_EQ(GetObjectW(c.bitmap, sizeof b, &b), static_cast<int>(sizeof b));
    EXPECT_EQ(b.bmWidth, c.width);
    EXPECT_EQ(b.bmHeight, c.height);
    EXPECT_EQ(b.bmWidthBytes, c.widthBytes) << c.width;
    EXPECT_EQ(b.bmBitsPixel, c.bpp);
    EXPECT_EQ(b.bmPlanes, 1);
    EXPECT_EQ(b.bmBits, c.hasBits ? bits : nullptr);
    EXPECT_EQ(GetObjectW(c.bitmap, sizeof b - 1, &b), 0);
    EXPECT_TRUE(DeleteObject(c.bitmap));
  }
  BITMAP b{};
  // The array still holds the handle value although the loop deleted the bitmap, so this checks a
  // stale handle, which must be refused with an error.
  EXPECT_EQ(GetObjectW(cases[0].bitmap, sizeof b, &b), 0);  // deleted
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(screen, -1, 4), nullptr);
  // 70000 x 70000 pixels of 32 bits are 19.6 billion bytes, more than a 32-bit size can hold and
  // far over this limit of 1 MiB. The limit is not tied to the DC, so it is set back before the
  // test ends.
  winplat::gdi::control::SetBitmapLimit(1 << 20);
  EXPECT_EQ(CreateCompatibleBitmap(screen, 70000, 70000), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  winplat::gdi::control::SetBitmapLimit(0);
  ReleaseDC(window_, screen);
  DeleteDC(memory);
}

TEST_F(DisplayTest, DPtoLPUndoesLPtoDPInIsotropicMapping) {
  HDC dc = CreateCompatibleDC(nullptr);
  // The window extent has to be set before the viewport extent, because in isotropic mode the
  // latter is adjusted to the window's proportions when it is set. Here -300 shrinks to -200 and
  // keeps its sign, so y points up.
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 1000, 1000, nullptr);
  SetViewportExtEx(dc, 200, -300, nullptr);  // isotropic: 200 on both axes
  SetViewportOrgEx(dc, 50, 250, nullptr);
  // One pixel covers 1000 / 200 = 5 logical units, so these coordinates are multiples of 5 and
  // survive the round trip exactly. (500, 500) goes to (150, 150) and back, whereas 502 would come
  // back as 500.
  const POINT logical[] = {{0, 0}, {500, 500}, {-35, 1000}, {995, -5}, {100000, -250000}};
  for (POINT p : logical) {
    POINT q = p;
    ASSERT_TRUE(LPtoDP(dc, &q, 1));
    POINT back = q;
    ASSERT_TRUE(DPtoLP(dc, &back, 1));
    EXPECT_EQ(back.x, p.x) << p.x << "," << p.y;
    EXPECT_EQ(back.y, p.y) << p.x << "," << p.y;
  }
  POINT origin{50, 250};
  ASSERT_TRUE(DPtoLP(dc, &origin, 1));
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  EXPECT_FALSE(DPtoLP(dc, nullptr, 1));
  DeleteDC(dc);
  POINT p{};
  EXPECT_FALSE(DPtoLP(dc, &p, 1));
}

TEST_F(DisplayTest, TheRecordHoldsLogicalAndDeviceCornersAndTheState) {
  // Recording is on before the first call on the DC. Mapping, selections and the raster operation
  // make no entries of their own: they show up as the state inside the entry of the next drawing
  // call, hence two entries for the whole sequence.
  gdic::SetRecording(true);
  HDC dc = GetDC(window_);
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 1000, 1000, nullptr);
  SetViewportExtEx(dc, 200, -200, nullptr);
  SetViewportOrgEx(dc, 50, 250, nullptr);
  HPEN pen = CreatePen(PS_DOT, 1, RGB(1, 2, 3));
  HBRUSH brush = CreateHatchBrush(HS_BDIAGONAL, RGB(4, 5, 6));
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  SetROP2(dc, R2_XORPEN);
  ASSERT_TRUE(Rectangle(dc, 0, 0, 500, 500));
  LOGFONTW lf{};
  lf.lfHeight = -100;
  lf.lfEscapement = 450;
  HFONT font = CreateFontIndirectW(&lf);
  SelectObject(dc, font);
  SetTextColor(dc, RGB(9, 8, 7));
  TextOutW(dc, 100, 200, u"Tilt", 4);
  // Taking the record also empties it, as the second TakeRecord below confirms, so the entries are
  // kept in a variable for the checks.
  const auto record = gdic::TakeRecord(dc);
  ASSERT_EQ(record.size(), 2u);
  const auto& rect = record[0];
  EXPECT_EQ(rect.call, "Rectangle");
  ASSERT_EQ(rect.logical.size(), 2u);
  ASSERT_EQ(rect.device.size(), 2u);
  EXPECT_EQ(rect.logical[1].x, 500);
  // The scale is 200 / 1000 = 0.2 with y pointing up from the origin (50, 250). Logical (500, 500)
  // becomes (50 + 100, 250 - 100) = (150, 150).
  EXPECT_EQ(rect.device[0].x, 50);
  EXPECT_EQ(rect.device[0].y, 250);
  EXPECT_EQ(rect.device[1].x, 150);
  EXPECT_EQ(rect.device[1].y, 150);
  EXPECT_EQ(rect.penStyle, PS_DOT);
  EXPECT_EQ(rect.penColor, RGB(1, 2, 3));
  EXPECT_EQ(rect.brushStyle, BS_HATCHED);
  EXPECT_EQ(rect.brushHatch, static_cast<ULONG_PTR>(HS_BDIAGONAL));
  EXPECT_EQ(rect.rop2, R2_XORPEN);
  const auto& text = record[1];
  // TextOutW is recorded under the name of the more general call it goes through. A test that
  // looks for "TextOutW" in the record would find nothing.
  EXPECT_EQ(text.call, "ExtTextOutW");
  EXPECT_EQ(text.text, u"Tilt");
  EXPECT_EQ(text.font.lfEscapement, 450);
  EXPECT_EQ(text.textColor, RGB(9, 8, 7));
  // The text's start (100, 200) becomes (50 + 20, 250 - 40) = (70, 210). The escapement of 450
  // tenths of a degree does not move that point.
  EXPECT_EQ(text.device[0].x, 70);
  EXPECT_EQ(text.device[0].y, 210);
  EXPECT_TRUE(gdic::TakeRecord(dc).empty());
  gdic::SetRecording(false);
  Rectangle(dc, 0, 0, 5, 5);
  EXPECT_TRUE(gdic::TakeRecord(dc).empty());
  // Stock objects take the places of the pen and brush, so that both are out of the DC before they
  // are deleted.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  ReleaseDC(window_, dc);
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(font);
}

TEST_F(DisplayTest, APartDcDrawsInsideItsPartOnly) {
  HDC part = gdic::GetPartDC(window_, RECT{20, 10, 60, 40});
  ASSERT_NE(part, nullptr);
  // Reaches far past the 40 x 30 part on all sides, so that any pixel painted outside would show
  // in the neighbours read below.
  RECT everything{-100, -100, 500, 500};
  HBRUSH navy = CreateSolidBrush(RGB(0, 0, 128));
  FillRect(part, &everything, navy);
  EXPECT_EQ(GetPixel(part, 0, 0), RGB(0, 0, 128));  // the part's top left is its origin
  // Its clip stays inside the part, whatever the program selects.
  SelectClipRgn(part, nullptr);
  // RGN_OR adds this wide region to the clip, which on an ordinary DC would let drawing spread.
  // The clip box must still measure 60 - 20 = 40 by 40 - 10 = 30.
  HRGN wide = CreateRectRgn(-50, -50, 400, 400);
  ExtSelectClipRgn(part, wide, RGN_OR);
  FillRect(part, &everything, navy);
  RECT box{};
  GetClipBox(part, &box);
  EXPECT_EQ(box.right - box.left, 40);
  EXPECT_EQ(box.bottom - box.top, 30);
  DeleteObject(wide);
  ReleaseDC(window_, part);
  std::vector<uint32_t> pixels;
  LONG width = 0, height = 0;
  // The window's pixels are 0x00RRGGBB, the reverse of a COLORREF. Navy is thus 0x000080 here
  // though RGB(0, 0, 128) is 0x800000, and the face colour has to be put together channel by
  // channel below.
  ASSERT_TRUE(gdic::WindowPixels(window_, pixels, width, height));
  ASSERT_EQ(width, 200);
  ASSERT_EQ(height, 100);
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; };
  EXPECT_EQ(at(20, 10), 0x000080u);
  EXPECT_EQ(at(59, 39), 0x000080u);
  const uint32_t face = (GetRValue(GetSysColor(COLOR_BTNFACE)) << 16) | (GetGValue(GetSysColor(COLOR_BTNFACE)) << 8) |
                        GetBValue(GetSysColor(COLOR_BTNFACE));
  // The neighbours just left of the first pixel, right of the last column and below the last row.
  // (59, 39) is the last pixel inside.
  EXPECT_EQ(at(19, 10), face);
  EXPECT_EQ(at(60, 39), face);
  EXPECT_EQ(at(20, 40), face);
  DeleteObject(navy);
}

TEST_F(DisplayTest, BeginPaintGivesTheWholeRasterToPaint) {
  PAINTSTRUCT paint{};
  // Nothing was marked for painting beforehand, and the paint rectangle still covers the full
  // raster.
  HDC dc = BeginPaint(window_, &paint);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(paint.hdc, dc);
  EXPECT_EQ(paint.rcPaint.right, 200);
  EXPECT_EQ(paint.rcPaint.bottom, 100);
  EXPECT_TRUE(EndPaint(window_, &paint));
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);  // gone with EndPaint
  // A handle that is no window must fail with an error. It must not fall back to the display's DC,
  // which GetDC gives for a null window.
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x4242)), nullptr);
  EXPECT_EQ(GetLastError(), 1400u);
}

TEST_F(DisplayTest, BadHandlesAndSeedsFailAndLeaveTheRasterAlone) {
  HBITMAP bitmap = nullptr;
  HDC dc = Canvas(10, 10, &bitmap);
  const auto before = Pixels(dc, 10, 10);
  // A bitmap already selected into another DC.
  HDC other = CreateCompatibleDC(nullptr);
  // A bitmap can be selected in one DC at a time, and Canvas left this one in dc. The refusal must
  // not disturb that first selection, since the rest of the test goes on drawing through it.
  EXPECT_EQ(SelectObject(other, bitmap), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A seed outside the bitmap or the clip.
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  for (POINT seed : std::vector<POINT>{{-1, 3}, {10, 3}, {3, 100}}) {
    // Cleared for each seed, otherwise the error left by the previous one would satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(ExtFloodFill(dc, seed.x, seed.y, kWhite, FLOODFILLSURFACE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The clip leaves columns and rows 0 to 4, so (7, 7) is inside the bitmap but cut off. Reading
  // there is refused just as writing is.
  IntersectClipRect(dc, 0, 0, 5, 5);
  EXPECT_FALSE(ExtFloodFill(dc, 7, 7, kWhite, FLOODFILLSURFACE));
  EXPECT_EQ(GetPixel(dc, 7, 7), CLR_INVALID);
  EXPECT_EQ(GetPixel(dc, 10, 0), CLR_INVALID);
  EXPECT_EQ(SetPixel(dc, 7, 7, RGB(1, 2, 3)), CLR_INVALID);  // cut by the clip
  // The clip must go before the comparison, because Pixels would read the cut-off pixels as
  // CLR_INVALID and not as the white that was stored.
  SelectClipRgn(dc, nullptr);
  EXPECT_EQ(Pixels(dc, 10, 10), before);
  EXPECT_EQ(SetPixel(dc, 2, 2, RGB(1, 2, 3)), RGB(1, 2, 3));
  // A deleted DC and a foreign brush.
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteDC(dc));
  RECT r{0, 0, 5, 5};
  EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(DrawFocusRect(dc, &r));
  EXPECT_EQ(FillRect(other, &r, reinterpret_cast<HBRUSH>(0x7777)), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A printer's DC has no pixels to read or fill.
  HDC printer = CreatePrinterDC();
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(GetPixel(printer, 1, 1), CLR_INVALID);
  EXPECT_FALSE(ExtFloodFill(printer, 1, 1, 0, FLOODFILLBORDER));
  DeleteDC(printer);
  DeleteDC(other);
  DeleteObject(bitmap);
}

TEST_F(DisplayTest, TheFontFamiliesAreThoseTheLookUpFinds) {
  HDC dc = CreateCompatibleDC(nullptr);
  std::vector<std::u16string> families;
  // The callback is passed as a plain function pointer, so the lambda cannot capture and the
  // vector travels through the LPARAM. Returning 1 asks for the next font, and the last return
  // value becomes the result of the enumeration.
  auto collect = [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM param) {
    EXPECT_EQ(type, TRUETYPE_FONTTYPE);
    reinterpret_cast<std::vector<std::u16string>*>(param)->push_back(lf->lfFaceName);
    return 1;
  };
  ASSERT_EQ(EnumFontFamiliesW(dc, nullptr, collect, reinterpret_cast<LPARAM>(&families)), 1);
  ASSERT_FALSE(families.empty());
  EXPECT_NE(std::find(families.begin(), families.end(), u"DejaVu Sans"), families.end());
  EXPECT_NE(std::find(families.begin(), families.end(), u"Liberation Sans"), families.end());
  // A sorted copy brings duplicates together for unique. The original keeps the order of
  // enumeration.
  auto sorted = families;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());  // each once
  // The faces of one family, and a stop after the first.
  std::vector<std::u16string> faces;
  // The lower-case name must match, and the names handed back have the font's own spelling. Given
  // a family, the enumeration calls back once per face, so the same name repeats.
  EnumFontFamiliesW(dc, u"liberation sans", collect, reinterpret_cast<LPARAM>(&faces));
  EXPECT_GE(faces.size(), 2u);  // regular, bold, italic, ...
  for (const auto& face : faces) EXPECT_EQ(face, u"Liberation Sans");
  // Returning 0 ends the enumeration at once, and that 0 is also what the call answers.
  int calls = 0;
  EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM p) {
    ++*reinterpret_cast<int*>(p);
    return 0;
  }, reinterpret_cast<LPARAM>(&calls)), 0);
  EXPECT_EQ(calls, 1);
  // The program's added fonts come first.
  const std::string mono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
  // The file lies among the system's fonts, so its family may be found there as well as through
  // this call. It must still be listed just once, in first place.
  ASSERT_EQ(AddFontResourceExW(Wide(mono).c_str(), FR_PRIVATE, nullptr), 1);
  // The callback appends, so the families of the first enumeration have to be cleared or they
  // would hold on to the first place.
  families.clear();
  EnumFontFamiliesW(dc, nullptr, collect, reinterpret_cast<LPARAM>(&families));
  ASSERT_FALSE(families.empty());
  EXPECT_EQ(families[0], u"Liberation Mono");
  EXPECT_EQ(std::count(families.begin(), families.end(), u"Liberation Mono"), 1);
  EXPECT_TRUE(RemoveFontResourceExW(Wide(mono).c_str(), FR_PRIVATE, nullptr));
  DeleteDC(dc);
}

// ---- bitmaps of resource modules ---------------------------------------------------------------------

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  // Writes the low byte first, as the resource file and DIB headers expect. The value 7 in 2 bytes
  // becomes 07 00.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A packed DIB 3 x 2, 24 bits, bottom-up: red green blue over white black grey.
std::vector<uint8_t> Dib24() {
  std::vector<uint8_t> dib;
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  dib.resize(sizeof h);
  std::memcpy(dib.data(), &h, sizeof h);
  // Three pixels of 3 bytes fill 9 of the 12 bytes in a row, the rest being padding to 32 bits.
  // With its 40-byte header the DIB is 40 + 24 = 64 bytes long.
  const uint8_t rows[2][12] = {{255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0},   // bottom row, BGR
                               {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}};      // top row
  for (const auto& row : rows) dib.insert(dib.end(), row, row + 12);
  return dib;
}

// A one-bit DIB 8 x 1 with a colour table of dark blue and yellow.
std::vector<uint8_t> Dib1() {
  std::vector<uint8_t> dib;
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 8, 1, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
  dib.resize(sizeof h);
  std::memcpy(dib.data(), &h, sizeof h);
  // In one-bit rows the high bit is the leftmost pixel. The first four pixels take the second
  // colour and the last four the first, which the loading test checks at x = 0 and x = 4.
  for (uint8_t v : {0x40, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xF0, 0, 0, 0}) dib.push_back(v);
  return dib;
}

// Adds to the window fixture a way to pack DIBs into a resource file and load it as a module, so
// that bitmaps pass through the same LoadBitmapW path a program uses.
class ResourceBitmapTest : public DisplayTest {
 protected:
  HMODULE Module(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& bitmaps) {
    std::vector<uint8_t> file{'Q', 'X', 'R', 'S'};
    Put(file, static_cast<uint32_t>(bitmaps.size()), 4);
    // Data starts after 8 bytes of head and 16 per entry. With the two DIBs of the loading test
    // the first begins at 40 and, being 64 bytes long, puts the second at 104. The loop that
    // appends the data must keep the order of the entries.
    uint32_t offset = static_cast<uint32_t>(8 + 16 * bitmaps.size());
    for (const auto& [id, bytes] : bitmaps) {
      Put(file, 2, 2);  // the bitmap type
      Put(file, id, 2);
      Put(file, 0, 4);
      Put(file, offset, 4);
      Put(file, static_cast<uint32_t>(bytes.size()), 4);
      offset += static_cast<uint32_t>(bytes.size());
    }
    for (const auto& entry : bitmaps) file.insert(file.end(), entry.second.begin(), entry.second.end());
    const std::string path = Root() + "/bitmaps.res";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is loaded. The path is fixed, so another call in the same test would overwrite it.
    // The caller frees the module.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    return LoadLibraryW(winplat::WindowsPath(path).c_str());
  }
};

TEST_F(ResourceBitmapTest, ABitmapResourceLoadsWithItsColours) {
  HMODULE module = Module({{7, Dib24()}, {8, Dib1()}});
  ASSERT_NE(module, nullptr);
  HBITMAP colour = LoadBitmapW(module, MAKEINTRESOURCEW(7));
  HBITMAP mono = LoadBitmapW(module, MAKEINTRESOURCEW(8));
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(mono, nullptr);
  BITMAP b{};
  ASSERT_TRUE(GetObjectW(colour, sizeof b, &b));
  EXPECT_EQ(b.bmWidth, 3);
  EXPECT_EQ(b.bmHeight, 2);
  // The 24-bit picture is converted to the display's 32 bits on loading, while the one-bit one
  // stays at one bit.
  EXPECT_EQ(b.bmBitsPixel, 32);
  ASSERT_TRUE(GetObjectW(mono, sizeof b, &b));
  EXPECT_EQ(b.bmBitsPixel, 1);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, colour);
  // Rows are listed here from the top, the reverse of their order in Dib24. A loader that forgot
  // to turn the rows over would fail on this table.
  const COLORREF expected[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                                   {RGB(255, 255, 255), RGB(0, 0, 0), RGB(128, 128, 128)}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixel(dc, x, y), expected[y][x]) << x << "," << y;
  }
  SelectObject(dc, mono);  // dark blue is black, yellow white
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 4, 0), RGB(0, 0, 0));
  // Deleting the DC releases the one-bit bitmap still selected in it, so both bitmaps can then be
  // deleted.
  DeleteDC(dc);
  DeleteObject(colour);
  DeleteObject(mono);
  EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(9)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  FreeLibrary(module);
}

TEST_F(ResourceBitmapTest, DamagedDibsLoadNothing) {
  auto shortBits = Dib24();
  // The missing byte is mere padding of the last row. The loader must demand complete rows,
  // padding included, and not just the bytes that hold pixels.
  shortBits.resize(shortBits.size() - 1);
  auto bigHeader = Dib24();
  bigHeader[0] = 0xFF;  // a header longer than the resource
  bigHeader[1] = 0x01;
  auto wide = Dib24();
  // Byte 4 is the low byte of the width. A row would need 255 * 3 = 765 bytes, padded to 768,
  // while the resource has 24 bytes of pixels in all.
  wide[4] = 0xFF;  // 255 pixels wide: rows past the end
  auto table = Dib1();
  // Byte 32 is the low byte of the header's colour count. One bit per pixel can address 2 colours,
  // so 200 has to be refused before a table of that size is read.
  table[32] = 200;  // more colours than one bit has
  auto fields = Dib24();
  fields[14] = 32;
  fields[16] = BI_BITFIELDS;
  // Bit fields need three masks of 4 bytes behind the 40-byte header, up to byte 52. Cutting at 44
  // leaves one of them.
  fields.resize(44);  // masks cut off
  const std::vector<std::vector<uint8_t>> damaged{shortBits, bigHeader, wide, table, fields,
                                                  std::vector<uint8_t>(10, 0), {}};
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> entries;
  // Ids run from 20 in the order of the damaged list, so the index printed on a failure names the
  // damage directly.
  for (size_t i = 0; i < damaged.size(); ++i) entries.emplace_back(static_cast<uint16_t>(20 + i), damaged[i]);
  HMODULE module = Module(entries);
  // The module itself must load, since its directory is sound. The damage may come to light only
  // when a bitmap is asked for.
  ASSERT_NE(module, nullptr);
  for (size_t i = 0; i < damaged.size(); ++i) {
    EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(static_cast<WORD>(20 + i))), nullptr) << i;
  }
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(20)), nullptr);
  EXPECT_EQ(LoadBitmapW(module, u"NAMED"), nullptr);
  FreeLibrary(module);
}

}  // namespace
}  // namespace gditest
