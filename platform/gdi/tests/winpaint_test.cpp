// Pictures of windows: a dialog of every control kind painted with the plain look, owner-drawn controls
// painted by their owner, against a golden PNG.
#include <cairo.h>

#include <cstdlib>
#include <filesystem>

#include "gdi_fixture.h"
#include "winplat/commctrl.h"
#include "winplat/control.h"
#include "winplat/dialogcontrol.h"
#include "winplat/unicode.h"
#include "winplat/window.h"

namespace gditest {
namespace {

namespace gdic = winplat::gdi::control;

constexpr int kOwnerDrawn = 40;
constexpr COLORREF kOwnerColor = RGB(0, 160, 0);

// The pixels of a PNG (0x00RRGGBB), empty when it cannot be read.
std::vector<uint32_t> ReadPng(const std::string& path, int& width, int& height) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  std::vector<uint32_t> out;
  if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
    width = cairo_image_surface_get_width(png);
    height = cairo_image_surface_get_height(png);
    cairo_surface_flush(png);
    const auto* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(stride) * y);
      for (int x = 0; x < width; ++x) out.push_back(row[x] & 0xFFFFFF);
    }
  }
  cairo_surface_destroy(png);
  return out;
}

class WindowPictureTest : public GdiFixture {
 protected:
  void SetUp() override {
    GdiFixture::SetUp();
    // The dialog's owner-drawn button is painted by its parent: a green face with a black frame.
    dialog_ = winplat::control::CreateClassWindow(u"picturetest", [this](HWND, UINT message, WPARAM, LPARAM lParam) {
      if (message != WM_DRAWITEM) return LRESULT{0};
      const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      ++drawItems_;
      drawnRect_ = draw->rcItem;
      HBRUSH green = CreateSolidBrush(kOwnerColor);
      FillRect(draw->hDC, &draw->rcItem, green);
      DeleteObject(green);
      SelectObject(draw->hDC, GetStockObject(NULL_BRUSH));
      Rectangle(draw->hDC, draw->rcItem.left, draw->rcItem.top, draw->rcItem.right, draw->rcItem.bottom);
      SetBkMode(draw->hDC, TRANSPARENT);
      SetTextColor(draw->hDC, RGB(255, 255, 255));
      SelectObject(draw->hDC, GetStockObject(DEFAULT_GUI_FONT));
      TextOutW(draw->hDC, 6, 4, reinterpret_cast<LPCWSTR>(u"Drawn"), 5);
      return LRESULT{TRUE};
    });
    ASSERT_NE(dialog_, nullptr);
    MoveWindow(dialog_, 0, 0, 330, 250, FALSE);
  }
  void TearDown() override {
    gdic::ForgetWindow(dialog_);
    winplat::control::DestroyClassWindow(dialog_);
    GdiFixture::TearDown();
  }
  HWND Add(const char16_t* className, const char16_t* text, DWORD style, int x, int y, int w, int h, int id) {
    HWND control = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(className), reinterpret_cast<LPCWSTR>(text),
                                   WS_CHILD | WS_VISIBLE | style, x, y, w, h, dialog_,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    EXPECT_NE(control, nullptr) << winplat::Utf16ToUtf8(className);
    return control;
  }
  // A dialog of every control kind, a disabled label, a hidden control and an owner-drawn button.
  void BuildDialog() {
    Add(u"Button", u"Paper", BS_GROUPBOX, 8, 4, 150, 96, 1);
    Add(u"Static", u"&Size:", SS_LEFT, 16, 22, 40, 13, 2);
    HWND size = Add(u"ComboBox", u"", CBS_DROPDOWNLIST, 60, 19, 90, 80, 3);
    for (const char16_t* item : {u"Letter", u"A4", u"Legal"})
      SendMessageW(size, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(size, CB_SETCURSEL, 1, 0);
    Add(u"Static", u"Copies:", SS_LEFT | WS_DISABLED, 16, 48, 40, 13, 4);
    Add(u"Edit", u"1", ES_LEFT | WS_BORDER, 60, 45, 70, 20, 5);
    HWND updown = Add(UPDOWN_CLASSW, u"", 0, 130, 45, 16, 20, 6);
    SendMessageW(updown, UDM_SETRANGE, 0, MAKELPARAM(99, 1));
    HWND duplex = Add(u"Button", u"&Duplex", BS_AUTOCHECKBOX, 16, 72, 70, 16, 7);
    SendMessageW(duplex, BM_SETCHECK, BST_CHECKED, 0);
    Add(u"Button", u"Hidden", BS_PUSHBUTTON | 0, 90, 70, 60, 20, 8);
    ShowWindow(GetDlgItem(dialog_, 8), SW_HIDE);

    Add(u"Button", u"Orientation", BS_GROUPBOX, 166, 4, 156, 96, 10);
    HWND portrait = Add(u"Button", u"&Portrait", BS_AUTORADIOBUTTON | WS_GROUP, 176, 22, 80, 16, 11);
    Add(u"Button", u"&Landscape", BS_AUTORADIOBUTTON, 176, 42, 80, 16, 12);
    SendMessageW(portrait, BM_SETCHECK, BST_CHECKED, 0);
    Add(u"Button", u"Greyed", BS_AUTOCHECKBOX | WS_DISABLED, 176, 62, 80, 16, 13);
    Add(u"Button", u"Mixed", BS_AUTO3STATE, 176, 80, 80, 16, 14);
    SendMessageW(GetDlgItem(dialog_, 14), BM_SETCHECK, BST_INDETERMINATE, 0);

    HWND list = Add(u"ListBox", u"", WS_BORDER, 8, 108, 110, 64, 20);
    for (const char16_t* item : {u"Plain paper", u"Photo paper", u"Transparency"})
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    HWND track = Add(TRACKBAR_CLASSW, u"", TBS_HORZ, 126, 108, 120, 28, 21);
    SendMessageW(track, TBM_SETRANGE, TRUE, MAKELONG(0, 10));
    SendMessageW(track, TBM_SETPOS, TRUE, 7);
    HWND scroll = Add(u"ScrollBar", u"", SBS_VERT, 300, 108, 17, 64, 22);
    SendMessageW(scroll, SBM_SETRANGE, 0, 100);
    SendMessageW(scroll, SBM_SETPOS, 25, TRUE);
    Add(u"Static", u"Centred", SS_CENTER, 126, 140, 120, 13, 23);
    HWND rich = Add(RICHEDIT_CLASSW, u"Rich text", 0, 126, 156, 120, 20, 24);
    (void)rich;
    Add(u"Edit", u"Read only", ES_READONLY, 8, 180, 110, 20, 25);
    HWND edit = Add(u"ComboBox", u"Draft", CBS_DROPDOWN, 126, 180, 120, 80, 26);
    (void)edit;
    Add(u"Button", u"Owner", BS_OWNERDRAW, 8, 212, 70, 24, kOwnerDrawn);
    Add(u"Button", u"OK", BS_DEFPUSHBUTTON, 166, 212, 72, 24, IDOK);
    Add(u"Button", u"Cancel", BS_PUSHBUTTON, 246, 212, 72, 24, IDCANCEL);
  }
  std::string Temp(const char* name) { return (std::filesystem::path(Root()) / name).string(); }

  HWND dialog_ = nullptr;
  int drawItems_ = 0;
  RECT drawnRect_{};
};

TEST_F(WindowPictureTest, DialogOfEveryControlKindMatchesItsGoldenPicture) {
  BuildDialog();
  const std::string path = Temp("dialog.png");
  ASSERT_TRUE(gdic::RenderWindow(dialog_, path));
  // The owner painted its button once, on a DC whose item is the control's own client rectangle.
  EXPECT_EQ(drawItems_, 1);
  EXPECT_EQ(drawnRect_.left, 0);
  EXPECT_EQ(drawnRect_.right, 70);
  EXPECT_EQ(drawnRect_.bottom, 24);
  int width = 0, height = 0;
  const std::vector<uint32_t> picture = ReadPng(path, width, height);
  ASSERT_EQ(width, 330);
  ASSERT_EQ(height, 250);
  const auto at = [&](int x, int y) { return picture[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; };
  // What the owner drew is where its button is; the hidden button left the face showing.
  EXPECT_EQ(at(8 + 30, 212 + 20), 0x00A000u);
  EXPECT_EQ(at(8, 212), 0x000000u);
  EXPECT_EQ(at(120, 80), 0xD4D0C8u);
  // The list's selected item is in the highlight colour.
  EXPECT_EQ(at(8 + 100, 108 + 2 + 13 + 6), 0x0A246Au);

  const std::string golden = std::string(WINGDI_GOLDEN_FOLDER) + "/dialog_controls.png";
  if (std::getenv("WINGDI_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::copy_file(path, golden, std::filesystem::copy_options::overwrite_existing);
    return;
  }
  int gw = 0, gh = 0;
  const std::vector<uint32_t> expected = ReadPng(golden, gw, gh);
  ASSERT_EQ(gw, width) << golden;
  ASSERT_EQ(gh, height);
  size_t differ = 0;
  for (size_t i = 0; i < picture.size(); ++i) differ += picture[i] != expected[i] ? 1 : 0;
  EXPECT_EQ(differ, 0u);
}

TEST_F(WindowPictureTest, PictureOfNoWindowOrAnUnwritableFileFails) {
  EXPECT_FALSE(gdic::RenderWindow(nullptr, Temp("none.png")));
  EXPECT_FALSE(gdic::RenderWindow(reinterpret_cast<HWND>(0x7777), Temp("none.png")));
  EXPECT_FALSE(gdic::RenderWindow(dialog_, Temp("no/such/folder.png")));
  EXPECT_FALSE(gdic::RenderSheet(dialog_, Temp("sheet.png")));  // no sheet around it
}


TEST_F(WindowPictureTest, ChildWindowsDcDrawsAtItsPlace) {
  HWND child = Add(u"Static", u"", SS_LEFT, 40, 30, 20, 10, 50);
  ASSERT_TRUE(gdic::SetWindowRaster(dialog_, 100, 80));
  HDC dc = GetDC(child);
  ASSERT_NE(dc, nullptr);
  RECT all{0, 0, 100, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));  // cut to the child
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  ReleaseDC(child, dc);
  PAINTSTRUCT paint{};
  ASSERT_NE(BeginPaint(child, &paint), nullptr);
  EXPECT_EQ(paint.rcPaint.right, 20);
  EXPECT_EQ(paint.rcPaint.bottom, 10);
  EndPaint(child, &paint);
  std::vector<uint32_t> pixels;
  LONG width = 0, height = 0;
  ASSERT_TRUE(gdic::WindowPixels(dialog_, pixels, width, height));
  const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; };
  EXPECT_EQ(at(40, 30), 0u);
  EXPECT_EQ(at(59, 39), 0u);
  EXPECT_EQ(at(60, 39), 0xD4D0C8u);
  EXPECT_EQ(at(39, 30), 0xD4D0C8u);
  EXPECT_EQ(at(40, 40), 0xD4D0C8u);
  EXPECT_EQ(at(0, 0), 0xD4D0C8u);
}

// A sheet's frame around the active page: the tabs of its pages, the page's controls below them, and
// the sheet's buttons.
TEST_F(WindowPictureTest, SheetPictureFramesThePageWithTabsAndButtons) {
  HWND first = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Static"), reinterpret_cast<LPCWSTR>(u"Layout"),
                               WS_CHILD | WS_VISIBLE, 0, 0, 240, 120, dialog_, nullptr, nullptr, nullptr);
  HWND second = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Static"), reinterpret_cast<LPCWSTR>(u"Paper/Quality"),
                                WS_CHILD, 0, 0, 240, 120, dialog_, nullptr, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Button"), reinterpret_cast<LPCWSTR>(u"Owner"),
                  WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 70, 24, first,
                  reinterpret_cast<HMENU>(static_cast<intptr_t>(kOwnerDrawn)), nullptr, nullptr);
  // The owner-drawn button's owner is the page; its WM_DRAWITEM goes there (a static ignores it), so
  // the button's place keeps the page's face.
  CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Button"), reinterpret_cast<LPCWSTR>(u"&Booklet"),
                  WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 50, 100, 16, first, nullptr, nullptr, nullptr);
  const std::string path = Temp("sheet.png");
  ASSERT_TRUE(gdic::RenderSheet(first, path));
  int width = 0, height = 0;
  const std::vector<uint32_t> picture = ReadPng(path, width, height);
  ASSERT_GT(width, 250);
  ASSERT_GT(height, 120 + 21 + 23);
  const auto at = [&](int x, int y) { return picture[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; };
  // The page sits below the tabs inside the frame: its check box's white square at its place.
  EXPECT_EQ(at(7 + 2 + 10 + 6, 7 + 21 + 2 + 50 + 8), 0xFFFFFFu);
  // The default OK button's black ring at the bottom, four buttons from the right.
  const int okLeft = width - 7 - 4 * 75 - 3 * 6;
  EXPECT_EQ(at(okLeft, height - 7 - 23), 0x000000u);
  EXPECT_EQ(drawItems_, 0);
}

}  // namespace
}  // namespace gditest
