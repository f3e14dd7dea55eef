// Pictures of windows: a dialog of every control kind painted with the plain look, owner-drawn controls
// painted by their owner, against a golden PNG.
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "gdi_fixture.h"
#include "winplat/commctrl.h"
#include "winplat/compstui.h"
#include "winplat/control.h"
#include "winplat/dialogcontrol.h"
#include "winplat/sheetcontrol.h"
#include "winplat/user.h"
#include "winplat/unicode.h"
#include "winplat/window.h"

namespace gditest {
namespace {

namespace gdic = winplat::gdi::control;

constexpr int kOwnerDrawn = 40;
constexpr COLORREF kOwnerColor = RGB(0, 160, 0);
constexpr uint32_t kFace = 0xD4D0C8u;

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

// A picture read back, with the count of text pixels (dark: each channel below 96) in an area.
struct Picture {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  int Dark(int left, int top, int right, int bottom) const {
    int count = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
      for (int x = std::max(left, 0); x < std::min(right, width); ++x) {
        const uint32_t p = At(x, y);
        count += ((p >> 16) & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96 && (p & 0xFF) < 96 ? 1 : 0;
      }
    }
    return count;
  }
};

Picture Load(const std::string& path) {
  Picture picture;
  picture.pixels = ReadPng(path, picture.width, picture.height);
  return picture;
}

// The width of a text in the plain look's font.
LONG PlainWidth(const std::u16string& text) {
  HDC dc = GetDC(nullptr);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &size);
  ReleaseDC(nullptr, dc);
  return size.cx;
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


// A static wraps its words at its width, line under line, unless it keeps to one line; what does not fit
// is noted as cut with the pixels it needs.
TEST_F(WindowPictureTest, StaticsWrapTheirWordsAtTheirWidthAndNoteWhatTheyCut) {
  const std::u16string text = u"Assign a paper size and type to each tray before printing";
  struct Case {
    DWORD style;
    int height;
    bool secondLine;  // text on the second line's rows
    bool cut;
  } cases[] = {
      {SS_LEFT, 40, true, false},
      {SS_CENTER, 40, true, false},
      {SS_LEFT, 14, false, true},   // the second line lies below the static
      {0xC /* SS_LEFTNOWORDWRAP */, 40, false, true},
  };
  const int lineHeight = [] {
    HDC dc = GetDC(nullptr);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    ReleaseDC(nullptr, dc);
    return static_cast<int>(tm.tmHeight);
  }();
  ASSERT_GT(PlainWidth(text), 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + " " + std::to_string(c.height));
    HWND label = Add(u"Static", text.c_str(), c.style, 10, 10, 200, c.height, 60);
    std::vector<gdic::CutText> cuts;
    const std::string path = Temp("wrap.png");
    ASSERT_TRUE(gdic::RenderWindow(dialog_, path, &cuts));
    const Picture picture = Load(path);
    EXPECT_GT(picture.Dark(10, 10, 210, 10 + lineHeight), 20) << "the first line";
    EXPECT_EQ(picture.Dark(10, 10 + lineHeight, 210, 10 + 2 * lineHeight) > 20, c.secondLine);
    EXPECT_EQ(picture.Dark(210, 0, 330, 60), 0) << "nothing beyond the static's edge";
    ASSERT_EQ(cuts.size(), c.cut ? 1u : 0u);
    if (c.cut) {
      EXPECT_EQ(cuts[0].id, 60);
      EXPECT_EQ(cuts[0].text, text);
      EXPECT_GT(cuts[0].needed, cuts[0].room);
    }
    DestroyWindow(label);
  }
}

// Labels wider than their control and lists whose items their height does not hold are noted; those
// that fit are not.
TEST_F(WindowPictureTest, LabelsAndListsCutAtTheirEdgeAreNoted) {
  const std::u16string label = u"Print on Both Sides";
  const LONG width = PlainWidth(label);
  // A plain list's items are a line and a pixel high (13 at least), inside a 2-pixel frame.
  const int item = [] {
    HDC dc = GetDC(nullptr);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    ReleaseDC(nullptr, dc);
    return std::max(13, static_cast<int>(tm.tmHeight) + 1);
  }();
  struct Case {
    const char16_t* className;
    DWORD style;
    int w, h;
    bool cut;
  } cases[] = {
      {u"Button", BS_AUTOCHECKBOX, width + 13 + 4, 16, false},
      {u"Button", BS_AUTOCHECKBOX, width + 13 + 4 - 3, 16, true},
      {u"Button", BS_AUTORADIOBUTTON, width, 16, true},
      {u"Button", BS_PUSHBUTTON, width + 4, 22, false},
      {u"Button", BS_PUSHBUTTON, width + 2, 22, true},
      {u"Button", BS_GROUPBOX, width + 11, 40, false},
      {u"Button", BS_GROUPBOX, width, 40, true},
      {u"ListBox", WS_BORDER, 120, 4 + 3 * item, false},
      {u"ListBox", WS_BORDER, 120, 4 + 3 * item - 5, true},
      {u"ListBox", WS_BORDER | WS_VSCROLL, 120, 20, false},  // it scrolls
      // An edit's text 2 pixels inside its 2-pixel frame; a combo box's field also gives up its arrow
      // button (16) and a pixel before it.
      {u"Edit", ES_LEFT | WS_BORDER, width + 8, 20, false},
      {u"Edit", ES_LEFT | WS_BORDER | ES_AUTOHSCROLL, width + 5, 20, true},
      {u"ComboBox", CBS_DROPDOWNLIST, width + 23, 80, false},
      {u"ComboBox", CBS_DROPDOWNLIST, width + 20, 80, true},
      {u"ComboBox", CBS_DROPDOWN, width + 20, 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::Utf16ToUtf8(c.className) + " " + std::to_string(c.style) + " " + std::to_string(c.w) + "x" +
                 std::to_string(c.h));
    const bool list = std::u16string_view(c.className) == u"ListBox";
    const bool combo = std::u16string_view(c.className) == u"ComboBox";
    HWND control = Add(c.className, list || combo ? u"" : label.c_str(), c.style, 10, 10, c.w, c.h, 61);
    if (list) {
      for (const char16_t* item : {u"Front Cover", u"First Page", u"Back Cover"})
        SendMessageW(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    if (combo) {
      // The field shows the selected item.
      SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Letter"));
      SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
      SendMessageW(control, CB_SETCURSEL, 1, 0);
    }
    std::vector<gdic::CutText> cuts;
    ASSERT_TRUE(gdic::RenderWindow(dialog_, Temp("cut.png"), &cuts));
    ASSERT_EQ(cuts.size(), c.cut ? 1u : 0u);
    if (c.cut) {
      EXPECT_EQ(cuts[0].text, list ? u"Back Cover" : label);
    }
    DestroyWindow(control);
  }
}

// An icon or bitmap static that was given no picture shows the dialog's face only: no frame of an empty
// place.
TEST_F(WindowPictureTest, APictureStaticWithoutItsPictureShowsOnlyTheFace) {
  for (const DWORD type : {SS_ICON, SS_BITMAP}) {
    SCOPED_TRACE(type);
    HWND picture = Add(u"Static", u"", type, 20, 20, 18, 18, 62);
    const std::string path = Temp("icon.png");
    ASSERT_TRUE(gdic::RenderWindow(dialog_, path));
    const Picture drawn = Load(path);
    ASSERT_GE(drawn.width, 40);
    int other = 0;
    for (int y = 20; y < 38; ++y) {
      for (int x = 20; x < 38; ++x) other += drawn.At(x, y) != kFace ? 1 : 0;
    }
    EXPECT_EQ(other, 0);
    DestroyWindow(picture);
  }
}

// An owner-drawn combo box shows its field alone: the owner draws the selected item there, once, and
// nothing below the field.
TEST_F(WindowPictureTest, AnOwnerDrawnComboShowsTheSelectedItemInItsFieldOnly) {
  HWND combo = Add(u"ComboBox", u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 10, 10, 120, 100, 80);
  for (const char16_t* item : {u"Gray", u"Red", u"Green"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  const std::string path = Temp("combo.png");
  ASSERT_TRUE(gdic::RenderWindow(dialog_, path));
  EXPECT_EQ(drawItems_, 1);
  EXPECT_EQ(drawnRect_.left, 0);
  EXPECT_LE(drawnRect_.bottom, 24);
  const Picture picture = Load(path);
  EXPECT_EQ(picture.At(10 + 30, 10 + 2 + drawnRect_.bottom / 2), 0x00A000u) << "the item";
  EXPECT_EQ(picture.At(10 + 30, 10 + 40), kFace) << "no list below the field";
}

// A label that a group box's top frame line runs through is noted with the group's id, whichever of the two
// comes first; the group's own caption and labels below the line are not.
TEST_F(WindowPictureTest, LabelsThatAGroupBoxsFrameRunsThroughAreNoted) {
  Add(u"Static", u"&Watermarks", SS_LEFT, 16, 10, 80, 13, 70);
  Add(u"Button", u"", BS_GROUPBOX, 10, 10, 200, 70, 71);
  Add(u"Button", u"Font", BS_GROUPBOX, 10, 90, 200, 70, 72);
  Add(u"Button", u"&Diagonal", BS_AUTORADIOBUTTON, 16, 90, 90, 16, 73);
  Add(u"Static", u"Size:", SS_LEFT, 16, 110, 80, 13, 74);
  std::vector<gdic::CutText> cuts;
  ASSERT_TRUE(gdic::RenderWindow(dialog_, Temp("crossed.png"), &cuts));
  ASSERT_EQ(cuts.size(), 2u);
  EXPECT_EQ(cuts[0].id, 70);
  EXPECT_EQ(cuts[0].text, u"Watermarks");
  EXPECT_EQ(cuts[0].crossedBy, 71);
  EXPECT_EQ(cuts[1].id, 73);
  EXPECT_EQ(cuts[1].crossedBy, 72);
}

// A sheet's picture has a tab for every page in the sheet's order from the first picture on, the
// active page's raised, and the page at the place where the sheet put it: what a control draws on its
// own DC (GetDC) lands inside its rectangle of the picture.
TEST_F(WindowPictureTest, ASheetShowsATabForEveryPageInItsOrderAndItsPageWhereItsControlsDraw) {
  static const char16_t* const kTitles[] = {u"Layout", u"Paper/Quality", u"Effects", u"Color"};
  auto sheetFunction = [](PROPSHEETUI_INFO* info, LPARAM) -> LONG {
    if (info->Reason != PROPSHEETUI_REASON_INIT) return 1;
    for (const char16_t* title : kTitles) {
      PROPSHEETPAGEW page{};
      page.dwSize = sizeof page;
      page.dwFlags = PSP_USETITLE;
      page.pszTitle = title;
      // Its owner-drawn control paints itself through a DC of its own, not the item's: a blue square.
      page.pfnDlgProc = [](HWND, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
        if (message != WM_DRAWITEM) return 0;
        HWND control = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
        HDC dc = GetDC(control);
        RECT all{0, 0, 20, 10};
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &all, blue);
        DeleteObject(blue);
        ReleaseDC(control, dc);
        return TRUE;
      };
      HANDLE handle = reinterpret_cast<HANDLE>(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                                    reinterpret_cast<LPARAM>(&page), 0));
      if (std::u16string_view(title) == u"Effects")
        info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, reinterpret_cast<LPARAM>(handle), 0);
    }
    return 1;
  };
  // On the start page (the third), the owner-drawn control.
  const std::string path = Temp("tabs.png");
  bool drawn = false;
  winplat::control::SheetPlan plan;
  plan.actions.push_back(winplat::control::Action::Run([&](HWND page) {
    RECT place{};
    GetWindowRect(page, &place);
    EXPECT_EQ(place.left, winplat::control::kSheetPageLeft);
    EXPECT_EQ(place.top, winplat::control::kSheetPageTop);
    // A page without a template has no size of its own.
    MoveWindow(page, place.left, place.top, 240, 120, FALSE);
    CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Button"), reinterpret_cast<LPCWSTR>(u""),
                    WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 40, 30, 20, 10, page, nullptr, nullptr, nullptr);
    drawn = gdic::RenderSheet(page, path);
  }));
  winplat::control::QueueSheetPlan(plan);
  DWORD result = 0;
  CommonPropertySheetUIW(nullptr, sheetFunction, 0, &result);
  ASSERT_TRUE(drawn);
  const Picture picture = Load(path);
  // The tabs: a white top line from each tab's left edge, as wide as its title and 12 pixels; the
  // active one raised 2 pixels above the others and 2 wider on each side.
  int x = 7;
  for (const char16_t* title : kTitles) {
    SCOPED_TRACE(winplat::Utf16ToUtf8(title));
    const bool active = std::u16string_view(title) == u"Effects";
    const int w = static_cast<int>(PlainWidth(title)) + 12;
    const int top = active ? 7 : 9;
    const int left = active ? x - 2 : x;
    const int right = x + w + (active ? 2 : 0);
    EXPECT_EQ(picture.At(left + 3, top), 0xFFFFFFu);
    EXPECT_EQ(picture.At(right - 3, top), 0xFFFFFFu);
    EXPECT_GT(picture.Dark(left + 3, top + 2, right - 3, 7 + 21), 10) << "its title";
    if (!active) {
      EXPECT_EQ(picture.At(left + 3, 7), kFace) << "not raised";
    }
    x += w;
  }
  EXPECT_EQ(picture.At(x + 6, 9), kFace) << "no fifth tab";
  // The square lies at its control's place on the page, which lies at the sheet's page place.
  const int left = winplat::control::kSheetPageLeft + 40, top = winplat::control::kSheetPageTop + 30;
  EXPECT_EQ(picture.At(left, top), 0x0000FFu);
  EXPECT_EQ(picture.At(left + 19, top + 9), 0x0000FFu);
  EXPECT_NE(picture.At(left - 1, top), 0x0000FFu);
  EXPECT_NE(picture.At(left + 20, top + 10), 0x0000FFu);
}

// A message box's picture: its text wrapped beside its icon, its style's buttons in a row with the
// default one framed in black.
TEST_F(WindowPictureTest, AMessageBoxIsDrawnWithItsIconTextAndButtons) {
  const std::u16string text =
      u"That name is too long.  A custom paper name can have at most 31 characters, and this one has more.";
  struct Case {
    UINT type;
    int buttons;
    int chosen;
    uint32_t disc;  // the icon's colour, 0 for none
  } cases[] = {
      {MB_OK | MB_ICONHAND, 1, 0, 0xDC0000u},
      {MB_YESNO | MB_ICONQUESTION, 2, 0, 0x0046C8u},
      {MB_OKCANCEL | MB_ICONEXCLAMATION | 0x100 /* MB_DEFBUTTON2 */, 2, 1, 0xFAC800u},
      {MB_YESNOCANCEL, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string path = Temp("box.png");
    std::vector<gdic::CutText> cuts;
    ASSERT_TRUE(gdic::RenderMessageBox(text, c.type, path, &cuts));
    EXPECT_TRUE(cuts.empty());
    const Picture picture = Load(path);
    ASSERT_GT(picture.width, 200);
    // The icon's disc at the top left.
    if (c.disc != 0) {
      EXPECT_EQ(picture.At(12 + 16, 12 + 4), c.disc);
    } else {
      EXPECT_GT(picture.Dark(12, 12, 30, 30), 0) << "the text where an icon would be";
    }
    // Two lines of text at least (the text is wider than a box's line).
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < picture.height - 40; ++y) {
      const bool dark = picture.Dark(50, y, picture.width, y + 1) > 0;
      lines += dark && !inLine ? 1 : 0;
      inLine = dark;
    }
    EXPECT_GE(lines, 2);
    // The buttons' row: 75 pixels each, 6 apart, centred; the chosen one's black ring.
    const int row = c.buttons * 81 - 6;
    const int y = picture.height - 12 - 23;
    for (int i = 0; i < c.buttons; ++i) {
      const int left = (picture.width - row) / 2 + i * 81;
      EXPECT_EQ(picture.At(left + 37, y) == 0, i == c.chosen) << i;
      EXPECT_GT(picture.Dark(left + 4, y + 4, left + 71, y + 19), 5) << "its text";
    }
  }
}

}  // namespace
}  // namespace gditest
