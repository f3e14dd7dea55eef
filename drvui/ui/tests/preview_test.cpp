// The page preview: the sheet and its page grid (checked exactly through the record of what was drawn),
// page orders, booklets, scaling and fit, the watermark's angle and colour, the marks, the covers, mirror
// and the colour transform (checked by sampling pixels of solid fills), and the clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/attrids.h"
#include "core/valattr.h"
#include "fakectl.h"
#include "ui/preview.h"
#include "ui/wmlist.h"
#include "uitestctx.h"
#include "winplat/gdicontrol.h"
#include "winplat/window.h"

namespace drvtest {
namespace {

namespace gdictl = winplat::gdi::control;

// The item sits away from the window's corner, so drawing at the wrong origin shows up in the
// pixels. Code that indexes the window raster has to add this offset.
constexpr LONG kItemLeft = 10;
constexpr LONG kItemTop = 10;
constexpr LONG kItemWidth = 160;
constexpr LONG kItemHeight = 240;

// RECT has no comparison operator. A tuple brings one, and lets a failed check print the four
// edges.
std::tuple<LONG, LONG, LONG, LONG> Tie(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// A test writes settings, calls Paint, and then inspects three results of that painting: the
// returned record of drawing calls, the window pixels in pixels_, and Geometry. The sheet, page
// and cell rectangles are in logical dots, while sheetHit and caption are in pixels of the item.
// Dividing dots by Geometry().pixel leads from the first to the second.
class PreviewTest : public UIContextTest {
 protected:
  void SetUp() override {
    UIContextTest::SetUp();
    // A real child window is needed because clicks are turned into screen positions through it.
    control_ = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE, kItemLeft, kItemTop, kItemWidth, kItemHeight,
                               fake_.Window(), reinterpret_cast<HMENU>(static_cast<intptr_t>(preview::kControlId)),
                               nullptr, nullptr);
    ASSERT_NE(control_, nullptr);
    // The raster must exist before the first painting, since pixels are read back from it. 400 x
    // 300 holds the item, which ends at 170 x 250.
    ASSERT_TRUE(gdictl::SetWindowRaster(fake_.Window(), 400, 300));
    // The test resources hold the hand cursor.
    testResources_ = LoadLibraryW(Wide(DRVUIUI_TEST_RESOURCE_FILE).c_str());
    ASSERT_NE(testResources_, nullptr);
    // Set before the wrapper is created, so the cursor can be found from the start.
    uihelp::SetResourceInstance(testResources_);
    const GControlEntry controls[] = {{preview::kControlId, preview::kHelpId}};
    wrapper_ = std::make_unique<GPagePreviewWrapper>(std::make_unique<GPagePreviewFeature>(context.get()), controls);
    wrapper_->Attach(fake_.Window());
    wrapper_->OnAttach();
  }
  void TearDown() override {
    // The wrapper goes first, while the context and the resource library it may use still exist.
    // The resource instance is cleared before the library is freed, so it never refers to an
    // unloaded module.
    wrapper_.reset();
    gdictl::SetRecording(false);
    uihelp::SetResourceInstance(nullptr);
    // The handle can still be null: when an assertion stops SetUp early, the test framework runs
    // TearDown all the same.
    if (testResources_ != nullptr) FreeLibrary(testResources_);
    UIContextTest::TearDown();
  }

  // Writes a setting, adding it at the settings' root when the tree lacks it.
  void Put(int32_t id, int16_t value) {
    if (!context->GetSettingsView().Contains(id)) Settings()->AddChild(new GValueAttribute(value, id));
    // A failed assertion here ends only this helper, and the calling test goes on with the setting
    // unwritten.
    ASSERT_TRUE(Set(id, value)) << id;
  }
  // The chosen watermark "Draft": a record of the list, and the job's current watermark naming it.
  void ChooseWatermark(int16_t angleKind, int16_t pages, int16_t shade, COLORREF colour) {
    auto* list = dynamic_cast<GAttributeComposite*>(context->GetSettingsView().FindComposite(attrid::kWatermarkList));
    ASSERT_NE(list, nullptr);
    auto* record = new GAttributeComposite(attrid::kWatermarkRecord);
    record->AddChild(new GStringAttribute("Draft", attrid::kWatermarkEntryName));
    // The drawn message differs from the entry's name in case, so a search for DRAFT finds the
    // text and not the name.
    record->AddChild(new GStringAttribute("DRAFT", attrid::kWatermarkText));
    record->AddChild(new GStringAttribute("Arial", attrid::kWatermarkFont));
    record->AddChild(new GValueAttribute(0, attrid::kWatermarkCharSet));
    // Style 1 asks for bold, which the angle test reads back as font weight 700.
    record->AddChild(new GValueAttribute(1, attrid::kWatermarkStyle));
    record->AddChild(new GValueAttribute(220, attrid::kWatermarkSize));
    record->AddChild(new GValueAttribute(angleKind, attrid::kWatermarkAngleKind));
    record->AddChild(new GValueAttribute(0, attrid::kWatermarkAngle));
    record->AddChild(new GValueAttribute(GetRValue(colour), attrid::kWatermarkRed));
    record->AddChild(new GValueAttribute(GetGValue(colour), attrid::kWatermarkGreen));
    record->AddChild(new GValueAttribute(GetBValue(colour), attrid::kWatermarkBlue));
    record->AddChild(new GValueAttribute(shade, attrid::kWatermarkShade));
    list->AddChild(record);
    auto* current = new GAttributeComposite(attrid::kWatermark);
    current->AddChild(new GValueAttribute(0, attrid::kWatermarkSource));
    // 0 puts the watermark on all pages, 1 on the first page only.
    current->AddChild(new GValueAttribute(pages, attrid::kWatermarkPages));
    // This name is the link between the job and the list: it must equal the record's entry name,
    // or nothing is drawn.
    current->AddChild(new GStringAttribute("Draft", attrid::kWatermarkChosenName));
    current->AddChild(new GValueAttribute(0, attrid::kWatermarkNumber));
    Settings()->AddChild(current);
  }

  // One full painting of the item; the record of what it drew and the window's pixels.
  std::vector<gdictl::RecordedCall> Paint() {
    // Recording is on before the DC is obtained, so the drawing through that DC is captured from
    // its first call.
    gdictl::SetRecording(true);
    HDC dc = gdictl::GetPartDC(fake_.Window(), RECT{kItemLeft, kItemTop, kItemLeft + kItemWidth, kItemTop + kItemHeight});
    EXPECT_NE(dc, nullptr);
    DRAWITEMSTRUCT item{};
    item.CtlID = preview::kControlId;
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = control_;
    item.hDC = dc;
    // The rectangle starts at 0, 0 because the DC covers just the item's part of the window.
    item.rcItem = RECT{0, 0, kItemWidth, kItemHeight};
    wrapper_->OnMessage(WM_DRAWITEM, preview::kControlId, reinterpret_cast<LPARAM>(&item));
    // The record is fetched by its DC, so this has to happen before the DC is released.
    auto record = gdictl::TakeRecord(dc);
    ReleaseDC(fake_.Window(), dc);
    gdictl::SetRecording(false);
    LONG width = 0, height = 0;
    gdictl::WindowPixels(fake_.Window(), pixels_, width, height);
    rasterWidth_ = width;
    return record;
  }
  // A pixel of the item (device units of the item), as RGB.
  COLORREF Pixel(LONG x, LONG y) const {
    // Rows lie one after another in a raster of the whole window. With a width of 400, item pixel
    // (0, 0) is element 10 x 400 + 10 = 4010. The raster keeps red in the high byte and COLORREF
    // keeps it in the low one, hence the repacking.
    const uint32_t p = pixels_.at(static_cast<size_t>((y + kItemTop) * rasterWidth_ + x + kItemLeft));
    return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
  }

  // The cells: outlined with the black pen and no brush (page borders on), each once, in drawing order;
  // the first outline is cell 1's, and the chart's smaller square is left out.
  static std::vector<RECT> Cells(const std::vector<gdictl::RecordedCall>& record) {
    std::vector<RECT> cells;
    for (const auto& call : record) {
      if (call.call != "Rectangle" || call.brushStyle != BS_NULL || call.penStyle != PS_SOLID || call.penColor != 0)
        continue;
      const RECT r{call.logical[0].x, call.logical[0].y, call.logical[1].x, call.logical[1].y};
      // The first outline fixes the cell size, and rectangles of another size are dropped. This
      // relies on cell 1 being outlined before any other shape with the same pen.
      if (!cells.empty() && (r.right - r.left != cells[0].right - cells[0].left ||
                             r.bottom - r.top != cells[0].bottom - cells[0].top))
        continue;
      // An outline drawn again is ignored, so the order stays that of the first drawing.
      if (std::none_of(cells.begin(), cells.end(), [&](const RECT& c) { return Tie(c) == Tie(r); })) cells.push_back(r);
    }
    return cells;
  }
  // The pointers lead into the given record. When a painting is passed in directly, the result may
  // be used only within the same expression, for example for its size.
  static std::vector<const gdictl::RecordedCall*> Texts(const std::vector<gdictl::RecordedCall>& record,
                                                        const std::u16string& text) {
    std::vector<const gdictl::RecordedCall*> found;
    for (const auto& call : record)
      if (call.call == "ExtTextOutW" && call.text == text) found.push_back(&call);
    return found;
  }
  static bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

  // Clicks the control at a point of the item.
  void ClickAt(POINT point) {
    ClientToScreen(control_, &point);
    SetCursorPos(point.x, point.y);
    wrapper_->OnMessage(WM_COMMAND, MAKEWPARAM(preview::kControlId, BN_CLICKED), reinterpret_cast<LPARAM>(control_));
  }
  static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  // Refers to the wrapper's current geometry, so a test that compares two paintings copies the
  // rectangles before it paints again.
  const GPreviewGeometry& Geometry() const { return wrapper_->Geometry(); }

  HMODULE testResources_ = nullptr;
  FakeDialog fake_;
  HWND control_ = nullptr;
  std::unique_ptr<GPagePreviewWrapper> wrapper_;
  // The whole window after the last Paint, not just the item. The next Paint overwrites it, so a
  // comparison needs a copy.
  std::vector<uint32_t> pixels_;
  LONG rasterWidth_ = 0;
};

TEST_F(PreviewTest, PagesPerSheetLayTheSheetAcrossAndFillItsGridRowByRow) {
  struct Case {
    int16_t pages, orientation, rows, columns;
    bool sheetWide;
  };
  // Two and six pages turn the sheet against the orientation: six portrait pages lie 3 across and
  // 2 down on a wide sheet. The square grids of 4, 9 and 16 leave it as the orientation has it.
  const Case cases[] = {{6, 0, 2, 3, true},  {6, 90, 3, 2, false}, {2, 0, 1, 2, true},  {2, 90, 2, 1, false},
                        {4, 0, 2, 2, false}, {4, 90, 2, 2, true},  {9, 0, 3, 3, false}, {16, 0, 4, 4, false}};
  // Cells recognizes the cells by their outlines, which are drawn with page borders on.
  Put(attrid::kPageBorders, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pages << " pages, orientation " << c.orientation);
    Put(attrid::kPagesPerSheet, c.pages);
    Put(attrid::kOrientation, c.orientation);
    const auto cells = Cells(Paint());
    const RECT sheet = Geometry().sheet;
    EXPECT_EQ(sheet.right - sheet.left > sheet.bottom - sheet.top, c.sheetWide);
    ASSERT_EQ(cells.size(), static_cast<size_t>(c.rows * c.columns));
    // Counting distinct edges proves the grid and not just the number of cells: six equal cells
    // with 3 left edges and 2 top edges can only stand in 2 rows of 3.
    std::set<LONG> lefts, tops;
    for (const RECT& cell : cells) {
      lefts.insert(cell.left);
      tops.insert(cell.top);
      // Equal cells inside the sheet, each the shape of a page turned like the sheet's pages.
      EXPECT_EQ(cell.right - cell.left, cells[0].right - cells[0].left);
      EXPECT_EQ(cell.bottom - cell.top, cells[0].bottom - cells[0].top);
      EXPECT_GE(cell.left, sheet.left);
      EXPECT_LE(cell.right, sheet.right);
      EXPECT_GE(cell.top, sheet.top);
      EXPECT_LE(cell.bottom, sheet.bottom);
    }
    EXPECT_EQ(lefts.size(), static_cast<size_t>(c.columns));
    EXPECT_EQ(tops.size(), static_cast<size_t>(c.rows));
    // Order 0: row by row, left to right.
    for (size_t i = 1; i < cells.size(); ++i)
      EXPECT_TRUE(cells[i].top > cells[i - 1].top || (cells[i].top == cells[i - 1].top && cells[i].left > cells[i - 1].left));
  }
}

TEST_F(PreviewTest, PageOrdersNumberTheCellsInTheirVisitingOrder) {
  // The cell of each number on a 4-up sheet: 'a' top left, 'b' top right, 'c' bottom left, 'd' bottom right.
  const std::map<int16_t, std::string> orders = {{0, "abcd"}, {1, "acbd"}, {2, "badc"}, {3, "bdac"}};
  Put(attrid::kPagesPerSheet, 4);
  for (const auto& [order, expected] : orders) {
    SCOPED_TRACE(testing::Message() << "order " << order);
    Put(attrid::kPageOrder, order);
    const auto record = Paint();
    const RECT page = Geometry().page;
    // The centre of the page separates the four cells, so a number's position relative to it tells
    // its cell.
    const POINT middle = Centre(page);
    std::string seen;
    for (char16_t n = u'1'; n <= u'4'; ++n) {
      const auto numbers = Texts(record, std::u16string(1, n));
      ASSERT_EQ(numbers.size(), 3u);  // the white halo twice, then the number in blue
      EXPECT_EQ(numbers[2]->textColor, RGB(0, 0, 255));
      const POINT at = numbers[2]->logical[0];
      // Right of the centre adds 1 and below it adds 2. A number at the lower right gives 'a' + 3
      // = 'd'.
      seen += static_cast<char>('a' + (at.x > middle.x ? 1 : 0) + (at.y > middle.y ? 2 : 0));
    }
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(PreviewTest, BadPagesPerSheetOrOrderDrawsOnePageOrTheFirstOrder) {
  Put(attrid::kPageBorders, 1);
  // None of these counts has a layout, so each must fall back to a single cell instead of an empty
  // or partly filled grid.
  for (int16_t pages : {0, 3, 5, -1, 17}) {
    Put(attrid::kPagesPerSheet, pages);
    Paint();
    EXPECT_EQ(Geometry().rows * Geometry().columns, 1) << pages;
  }
  Put(attrid::kPagesPerSheet, 4);
  Put(attrid::kPageOrder, 7);
  Paint();
  // An unknown page order falls back to 0, row by row.
  EXPECT_EQ(Geometry().order, 0);
}

TEST_F(PreviewTest, AMissingPaperSizeIsDrawnAsLetterAndNeverWithZeroSize) {
  Put(attrid::kPaper, 1);
  Paint();
  // A copy, because the geometry changes with the paintings that follow.
  const RECT letter = Geometry().sheet;
  for (int16_t code : {int16_t{0}, int16_t{999}, int16_t{-5}, int16_t{0x7FFF}}) {
    Put(attrid::kPaper, code);
    // The bad code is first used for the paper, the fit target and the booklet sheet together,
    // where a positive width is all that is asked. With fit and booklet off again, only the paper
    // counts and the sheet must equal Letter exactly.
    Put(attrid::kFitToSize, 1);
    Put(attrid::kFitTargetPaper, code);
    Put(attrid::kBooklet, 1);
    Put(attrid::kBookletPaper, code);
    Paint();
    EXPECT_GT(Geometry().sheet.right - Geometry().sheet.left, 0) << code;
    Put(attrid::kFitToSize, 0);
    Put(attrid::kBooklet, 0);
    Paint();
    EXPECT_EQ(Tie(Geometry().sheet), Tie(letter)) << code;
  }
}

TEST_F(PreviewTest, TheCanvasFitsTheLargestPaperIsotropically) {
  Put(attrid::kPaper, 1);
  Paint();
  const GPreviewGeometry& g = Geometry();
  const GDotSize letter = wrapper_->Snapshot().paper;
  // The canvas is as wide as the item: 160 pixels of g.pixel dots each.
  EXPECT_EQ(g.canvas, kItemWidth * g.pixel);
  // Dots per pixel, rounded up so that the longest side fits into 160 - 15 = 145 pixels. A longest
  // side of 3300 dots would give 3300 / 145 + 1 = 23, and 3300 / 23 is about 143 pixels.
  EXPECT_EQ(g.pixel, std::max({letter.width, letter.height, g.largest}) / (kItemWidth - 15) + 1);
  // One pixel is k dots both ways: the sheet on the screen keeps the paper's proportions.
  EXPECT_NEAR(g.sheetHit.right - g.sheetHit.left, (g.sheet.right - g.sheet.left) / g.pixel, 1);
  // The tolerance of one pixel covers the rounding of the two edges, each of which may lose a
  // fraction.
  EXPECT_NEAR(g.sheetHit.bottom - g.sheetHit.top, (g.sheet.bottom - g.sheet.top) / g.pixel, 1);
  // The sheet ends within the first 160 pixels of height, although the item is 240 high.
  EXPECT_LE(g.sheetHit.bottom, kItemWidth);
}

TEST_F(PreviewTest, BookletsShowHalvesOfLargeSheetsAndATwoUpLayoutOfOthers) {
  Put(attrid::kPageBorders, 1);
  Put(attrid::kBooklet, 1);
  for (int16_t sheetCode : {preview::kTabloidCode, preview::kA3Code}) {
    Put(attrid::kBookletPaper, sheetCode);
    Paint();
    const GPreviewGeometry& g = Geometry();
    EXPECT_EQ(g.gutter, 0) << sheetCode;
    // The second (last) cell is the page's right half.
    EXPECT_NEAR(g.cell.right - g.cell.left, (g.page.right - g.page.left) / 2, g.pixel / 2) << sheetCode;
    // The right half starts exactly one cell width from the page's left edge, so the halves meet
    // without a gap or an overlap.
    EXPECT_EQ(g.cell.left, g.page.left + (g.cell.right - g.cell.left)) << sheetCode;
    EXPECT_EQ(g.cell.top, g.page.top);
  }
  Put(attrid::kBookletPaper, 1);
  Paint();
  // On a Letter sheet the two pages are reduced instead: there is a gutter, and the cells start
  // below the top of the page.
  EXPECT_GT(Geometry().gutter, 0);
  EXPECT_EQ(Geometry().columns, 2);
  EXPECT_GT(Geometry().cell.top, Geometry().page.top);
}

TEST_F(PreviewTest, HalfSizeDrawsThePageAtHalfInTheTopLeftCorner) {
  Put(attrid::kScale, 50);
  const auto record = Paint();
  const GPreviewGeometry& g = Geometry();
  const LONG width = g.page.right - g.page.left, height = g.page.bottom - g.page.top;
  bool found = false;
  for (const auto& call : record) {
    if (call.call != "FillRect") continue;
    const RECT r{call.logical[0].x, call.logical[0].y, call.logical[1].x, call.logical[1].y};
    // The position must match exactly, while the size may be off by half a pixel and one dot,
    // since half of the page need not be a whole number of pixels.
    if (r.left == g.page.left && r.top == g.page.top && std::abs((r.right - r.left) - width / 2) <= g.pixel / 2 + 1 &&
        std::abs((r.bottom - r.top) - height / 2) <= g.pixel / 2 + 1)
      found = true;
  }
  EXPECT_TRUE(found);
}

TEST_F(PreviewTest, FitToAnotherSizeCentresTheReducedPageInADottedFrame) {
  Put(attrid::kPaper, 1);
  Put(attrid::kFitToSize, 1);
  Put(attrid::kScaleToFit, 1);
  Put(attrid::kFitTargetPaper, 27);  // A5: smaller than Letter
  const auto record = Paint();
  const GPreviewGeometry& g = Geometry();
  // Checked first because the rest assumes a reduced page: A5 is smaller than Letter both ways.
  ASSERT_LT(g.effectiveScale, 100);
  std::vector<RECT> frames;
  for (const auto& call : record)
    if (call.call == "Rectangle" && call.penStyle == PS_DOT && call.penColor == RGB(128, 128, 128))
      frames.push_back(RECT{call.logical[0].x, call.logical[0].y, call.logical[1].x, call.logical[1].y});
  ASSERT_EQ(frames.size(), 1u);
  const RECT frame = frames[0];
  // Equal margins left and right prove the centring. One dot of difference is allowed for a
  // remainder that does not divide by two.
  EXPECT_LE(std::abs((frame.left - g.sheet.left) - (g.sheet.right - frame.right)), 1);
  EXPECT_LE(std::abs((frame.top - g.sheet.top) - (g.sheet.bottom - frame.bottom)), 1);
  EXPECT_LT(frame.right - frame.left, g.sheet.right - g.sheet.left);
}

TEST_F(PreviewTest, TheDiagonalWatermarkTakesTheSheetsDiagonalAngle) {
  // Angle kind 1 is the diagonal. The record's own angle stays 0, so the expected angles can only
  // come from the sheet.
  ChooseWatermark(1, 0, 128, RGB(0, 0, 0));
  Put(attrid::kPaper, 1);
  // Escapement counts tenths of a degree. For Letter, the arctangent of 11 / 8.5 is 52.3 degrees
  // and that of 8.5 / 11 is 37.7. Both are cut to whole degrees, giving 520 and 370, where
  // rounding would make the second 380.
  for (const auto& [orientation, escapement] : {std::pair{0, 520}, std::pair{90, 370}}) {
    Put(attrid::kOrientation, static_cast<int16_t>(orientation));
    const GDotSize paper = wrapper_->Feature()->GetPaperSizeInDots();
    const int32_t res = wrapper_->Feature()->GetResolution();
    // 17 / 2 stands for 8.5 inches in integers. Multiplying by the resolution first keeps the half
    // inch.
    EXPECT_EQ(paper, orientation == 0 ? (GDotSize{res * 17 / 2, res * 11}) : (GDotSize{res * 11, res * 17 / 2}));
    const auto record = Paint();
    const auto texts = Texts(record, u"DRAFT");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->font.lfEscapement, escapement);
    EXPECT_EQ(texts[0]->font.lfWeight, 700);
  }
}

// The watermark is the list's record that the job's watermark names; while the Watermark Details dialog
// edits a record, the picture follows the working copy at once, and an unchosen record shows only once
// its message was typed.
TEST_F(PreviewTest, ThePictureFollowsTheRecordTheDialogEdits) {
  ChooseWatermark(0, 0, 128, RGB(0, 0, 0));
  // A second feature over the same context plays the dialog's part. The preview is never told of
  // it directly and has to find the edit through the context.
  GWatermarkListFeature list(context.get());
  list.LoadWorkingCopy();
  list.SetEditState(wmlist::kStored);
  ASSERT_EQ(Texts(Paint(), u"DRAFT").size(), 1u);

  context->BeginChange(fake_.Window());
  list.SetMessage("REVISED");
  list.SetEditState(wmlist::kStoredEdited);
  // Asked before EndChange, while the change is still open.
  EXPECT_TRUE(wrapper_->Feature()->IsChanged()) << "an edit of the working copy repaints";
  context->EndChange();
  auto record = Paint();
  EXPECT_EQ(Texts(record, u"REVISED").size(), 1u);
  EXPECT_TRUE(Texts(record, u"DRAFT").empty());

  // The stored record again once the edit is over; a name that left the list draws nothing.
  list.SetEditState(wmlist::kStored);
  EXPECT_EQ(Texts(Paint(), u"DRAFT").size(), 1u);
  // The record is still in the list, but no entry is called "Gone", so the job's watermark
  // resolves to nothing.
  ASSERT_TRUE(context->GetSettingsView().SetString(attrid::kWatermarkChosenName, "Gone"));
  EXPECT_TRUE(Texts(Paint(), u"DRAFT").empty());

  // A new record typed but not chosen yet.
  list.SetEditState(wmlist::kNewTyped);
  EXPECT_EQ(Texts(Paint(), u"REVISED").size(), 1u);
  list.SetMessage("");
  EXPECT_TRUE(Texts(Paint(), u"REVISED").empty()) << "no message, no watermark";
  list.SetEditState(wmlist::kNothing);
}

TEST_F(PreviewTest, AFirstPageWatermarkIsDrawnOnTheFirstCellOnly) {
  ChooseWatermark(0, 1, 128, RGB(0, 0, 0));
  Put(attrid::kWatermarkPages, 1);
  Put(attrid::kPagesPerSheet, 4);
  auto record = Paint();
  ASSERT_EQ(Texts(record, u"DRAFT").size(), 1u);
  const auto ones = Texts(record, u"1");
  ASSERT_FALSE(ones.empty());
  // The number 1 marks the first cell. Less than half a page height between it and the watermark
  // means that both are in the same row.
  EXPECT_LT(std::abs(Texts(record, u"DRAFT")[0]->logical[0].y - ones.back()->logical[0].y),
            (Geometry().page.bottom - Geometry().page.top) / 2);
  Put(attrid::kWatermarkPages, 0);
  record = Paint();
  // The same layout with the setting at 0 repeats the text in each of the four cells.
  EXPECT_EQ(Texts(record, u"DRAFT").size(), 4u);
}

TEST_F(PreviewTest, WatermarkColoursMixTheShadeIntoTheBaseColour) {
  using preview::WatermarkColour;
  struct Case {
    WatermarkColour colour;
    int16_t shade;
    COLORREF expected;
  };
  // The channels of the base colour stay at 255 and the others take the shade: Yellow with 64
  // gives (255, 255, 64). Neutral puts the shade in all three. Red with 255 ends at 232 rather
  // than 255, so the text stays tinted instead of turning white.
  const Case cases[] = {{WatermarkColour::Red, 255, RGB(255, 232, 232)},   {WatermarkColour::Neutral, 255, RGB(255, 255, 255)},
                        {WatermarkColour::Yellow, 64, RGB(255, 255, 64)},  {WatermarkColour::Green, 0, RGB(0, 255, 0)},
                        {WatermarkColour::Cyan, 160, RGB(160, 255, 255)},  {WatermarkColour::Blue, 224, RGB(224, 224, 255)},
                        {WatermarkColour::Magenta, 32, RGB(255, 32, 255)}, {WatermarkColour::Neutral, 96, RGB(96, 96, 96)}};
  for (const Case& c : cases)
    EXPECT_EQ(preview::MixWatermarkColour(c.colour, c.shade), c.expected) << static_cast<int>(c.colour) << " " << c.shade;
  // The drawn text takes the mixed colour.
  ChooseWatermark(0, 0, 255, RGB(255, 0, 0));
  const auto record = Paint();
  const auto texts = Texts(record, u"DRAFT");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->textColor, RGB(255, 232, 232));
}

TEST_F(PreviewTest, TonerSavingAndNegativeTransformThePageColours) {
  struct Case {
    bool negative, toner;
    COLORREF black, gray, white;
  };
  // Negative takes 255 - c, and toner saving takes 128 + c / 2. With both, negative comes first:
  // gray 128 becomes 127 and then 128 + 63 = 191. The other order would give 192 and then 63.
  const Case cases[] = {{false, false, RGB(0, 0, 0), RGB(128, 128, 128), RGB(255, 255, 255)},
                        {false, true, RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 255, 255)},
                        {true, false, RGB(255, 255, 255), RGB(127, 127, 127), RGB(0, 0, 0)},
                        {true, true, RGB(255, 255, 255), RGB(191, 191, 191), RGB(128, 128, 128)}};
  Put(attrid::kPagesPerSheet, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "negative " << c.negative << ", toner saving " << c.toner);
    EXPECT_EQ(preview::TransformColour(RGB(0, 0, 0), c.negative, c.toner), c.black);
    EXPECT_EQ(preview::TransformColour(RGB(128, 128, 128), c.negative, c.toner), c.gray);
    EXPECT_EQ(preview::TransformColour(RGB(255, 255, 255), c.negative, c.toner), c.white);
    Put(attrid::kInverseTransfer, c.negative ? 1 : 0);
    Put(attrid::kInkSaving, c.toner ? 1 : 0);
    Paint();
    // The page fill of the last cell, below its text lines and away from its number.
    const GPreviewGeometry& g = Geometry();
    // g.cell is the cell drawn last. The point lies three pixels above its lower edge and is still
    // in dots; the divisions below turn it into item pixels.
    POINT sample{(g.cell.left + g.cell.right) / 2, g.cell.bottom - 3 * g.pixel};
    const int saved = 0;
    (void)saved;
    sample.x /= g.pixel;
    sample.y /= g.pixel;
    // The bare page counts as white, so its pixel must show the transformed white, which is black
    // for a plain negative.
    EXPECT_EQ(Pixel(sample.x, sample.y), c.white);
  }
}

TEST_F(PreviewTest, ClicksTurnTheOrientationKeepTheBindingAndSwitchTheUnits) {
  Put(attrid::kDuplex, 1);
  Put(attrid::kPaperUnits, 1);
  // A click always ends at 0 or 90: the upside-down orientations 180 and 270 go to 90 and 0 and
  // are never a result.
  const std::pair<int16_t, int16_t> turns[] = {{180, 90}, {270, 0}, {0, 90}, {90, 0}};
  for (const auto& [from, to] : turns) {
    Put(attrid::kOrientation, from);
    // Read anew in each round, because the click before has already swapped it.
    const int16_t duplex = Value(attrid::kDuplex);
    Paint();
    ClickAt(Centre(Geometry().sheetHit));
    EXPECT_EQ(Value(attrid::kOrientation), to) << from;
    // The long-edge and short-edge values trade places with each turn. Without the swap, turning
    // the page would move the binding to another edge of the sheet.
    EXPECT_EQ(Value(attrid::kDuplex), duplex == 1 ? 2 : 1) << from;
  }
  // The caption: inches, a click, millimetres at the next painting.
  Paint();
  const std::u16string inches = wrapper_->Feature()->GetSizeCaption();
  EXPECT_NE(inches.find(u"inches"), std::u16string::npos);
  const int16_t orientation = Value(attrid::kOrientation);
  ClickAt(Centre(Geometry().caption));
  // The caption has its own click area, so a click there must not also turn the page.
  EXPECT_EQ(Value(attrid::kOrientation), orientation);
  EXPECT_EQ(Value(attrid::kPaperUnits), 2);
  const auto record = Paint();
  // The inches text was saved before the click. It must be gone, and the new text must appear
  // exactly once, so the caption is replaced and not drawn over.
  EXPECT_EQ(Texts(record, inches).size(), 0u);
  EXPECT_EQ(Texts(record, wrapper_->Feature()->GetSizeCaption()).size(), 1u);
  EXPECT_NE(wrapper_->Feature()->GetSizeCaption().find(u"mm"), std::u16string::npos);
}

TEST_F(PreviewTest, AReadOnlySheetIgnoresClicksAndShowsTheArrow) {
  Put(attrid::kOrientation, 0);
  Paint();
  POINT point = Centre(Geometry().sheetHit);
  ClientToScreen(control_, &point);
  SetCursorPos(point.x, point.y);
  // The first cursor request comes while the sheet is still writable, to have a cursor to compare
  // with.
  wrapper_->OnMessage(WM_SETCURSOR, 0, 0);
  const HCURSOR writable = GetCursor();
  // Access changes after the painting and without a repaint, so both the click and the cursor must
  // consult it at the moment of use.
  data.access = 1;
  ClickAt(Centre(Geometry().sheetHit));
  EXPECT_EQ(Value(attrid::kOrientation), 0);
  SetCursorPos(point.x, point.y);
  wrapper_->OnMessage(WM_SETCURSOR, 0, 0);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
  // Shows that the writable sheet had a different cursor. Without this check, a preview that
  // always shows the arrow would pass.
  EXPECT_NE(writable, GetCursor());
}

TEST_F(PreviewTest, TheFrontCoverTintsByAndAndLowersTheCaption) {
  Put(attrid::kPagesPerSheet, 4);
  Paint();
  // The picture without the cover serves as the base of the comparison and is copied before the
  // next Paint replaces it.
  const std::vector<uint32_t> plain = pixels_;
  const RECT caption = Geometry().caption;
  const RECT sheet = Geometry().sheetHit;
  Put(attrid::kDifferentFirstPage, 1);
  Put(attrid::kFrontCoverChoice, 1);
  Paint();
  // The caption moves down by a tenth of the sheet's height on the screen, in whole pixels.
  EXPECT_EQ(Geometry().caption.top - caption.top, (sheet.bottom - sheet.top) * 10 / 100);
  // Inside the sheet and the moved cover: every pixel is the AND of the picture and the cover colour.
  POINT offset{wrapper_->CoverOffsetX(), wrapper_->CoverOffsetY()};
  // The cover's offset is in dots, while the loops below run over pixels.
  const LONG dx = offset.x / Geometry().pixel, dy = offset.y / Geometry().pixel;
  int checked = 0;
  // Every third pixel is sampled, with two pixels left free at the borders so that outlines do not
  // disturb the comparison.
  for (LONG y = sheet.top + dy + 2; y < sheet.bottom - 2; y += 3) {
    for (LONG x = sheet.left + dx + 2; x < sheet.right - 2; x += 3) {
      const uint32_t p = plain.at(static_cast<size_t>((y + kItemTop) * rasterWidth_ + x + kItemLeft));
      const COLORREF before = RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
      // The AND works on each colour channel: white paper takes the cover colour itself, and black
      // stays black.
      ASSERT_EQ(Pixel(x, y), before & preview::kCoverColour) << x << ", " << y;
      ++checked;
    }
  }
  // Guards against an empty overlap, for which the loops would check nothing and still pass.
  EXPECT_GT(checked, 100);
}

TEST_F(PreviewTest, MirrorFlipsTheSheetButNotTheMarksOrCaption) {
  Put(attrid::kPagesPerSheet, 4);
  Put(attrid::kStapling, 1);
  Paint();
  const std::vector<uint32_t> plain = pixels_;
  // Collects line ends in device coordinates. A mirrored mapping could leave the logical values
  // equal while the line moves on the screen, so only device values prove that it stayed in place.
  const auto stapler = [](const std::vector<gdictl::RecordedCall>& record) {
    std::vector<std::pair<LONG, LONG>> ends;
    for (const auto& call : record)
      if (call.call == "LineTo" && call.penWidth > 0) ends.emplace_back(call.device[0].x, call.device[0].y);
    return ends;
  };
  Put(attrid::kMirrorPage, 0);
  const auto plainStapler = stapler(Paint());
  Put(attrid::kMirrorPage, 1);
  // From here on pixels_ holds the mirrored picture, and plain the one from before.
  const auto mirroredRecord = Paint();
  const RECT sheet = Geometry().sheetHit;
  const RECT caption = Geometry().caption;
  const auto at = [&](const std::vector<uint32_t>& raster, LONG x, LONG y) {
    return raster.at(static_cast<size_t>((y + kItemTop) * rasterWidth_ + x + kItemLeft));
  };
  // A marker: the emblem's blue on cell 1 moves to its mirror place.
  int moved = 0;
  for (LONG y = sheet.top + 1; y < sheet.bottom - 1; ++y)
    for (LONG x = sheet.left + 1; x < sheet.right - 1; ++x)
      if (at(plain, x, y) == 0x0000FF && !(y < sheet.top + 12 && x > sheet.right - 30)) {
        // With an exclusive right edge, column x lands on left + right - 1 - x: in a sheet from 20
        // to 120, column 21 moves to 118. In the raster's byte order 0x0000FF is blue.
        EXPECT_EQ(at(pixels_, sheet.left + sheet.right - 1 - x, y), 0x0000FFu) << x << ", " << y;
        ++moved;
      }
  // Without any blue pixel found, the loops above would pass without having tested the flip.
  EXPECT_GT(moved, 0);
  // The caption must match pixel for pixel, since mirrored text could not be read.
  for (LONG y = caption.top; y < caption.bottom; ++y)
    for (LONG x = caption.left; x < caption.right; ++x) ASSERT_EQ(at(pixels_, x, y), at(plain, x, y));
  EXPECT_EQ(stapler(mirroredRecord), plainStapler);
}

TEST_F(PreviewTest, TheStaplerLineFollowsTheOrientation) {
  Put(attrid::kStapling, 1);
  struct Case {
    int16_t pages, orientation;
    int dx, dy;  // direction of the line
  };
  // The line runs right from the top left corner in portrait and down from the top right at 90.
  // Two portrait pages lie on a wide sheet and so behave like 90. At 180 and 270 the direction is
  // reversed from the opposite corner.
  const Case cases[] = {{1, 0, 1, 0}, {1, 90, 0, 1}, {2, 0, 0, 1}, {1, 180, -1, 0}, {1, 270, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pages << " pages, orientation " << c.orientation);
    Put(attrid::kPagesPerSheet, c.pages);
    Put(attrid::kOrientation, c.orientation);
    const auto record = Paint();
    const GPreviewGeometry& g = Geometry();
    const int32_t res = wrapper_->Snapshot().resolution;
    // Taking an inch as 25 mm, the line is 19 mm long and 5 mm from the edges. At 600 dots per
    // inch that is 456 and 120 dots.
    const int32_t length = res * 19 / 25, inset = res * 5 / 25, k = g.pixel;
    std::vector<POINT> ends;
    for (const auto& call : record)
      if (call.call == "LineTo" && call.penWidth == 2 * k) ends.push_back(call.logical[0]);
    ASSERT_EQ(ends.size(), 1u);
    const RECT& s = g.sheet;
    POINT start{};
    // The extra k is half the width of the pen, so the edge of the stroke, not its middle, keeps
    // the inset.
    if (c.dx == 1) start = {s.left + inset + k, s.top + inset + k};
    if (c.dx == -1) start = {s.right - inset - 2 * k, s.bottom - inset - k};
    if (c.dy == 1) start = {s.right - inset - k, s.top + inset + k};
    if (c.dy == -1) start = {s.left + inset + k, s.bottom - inset - 2 * k};
    // LineTo records only where the line ends, so the start is worked out from the corner and the
    // length added in the line's direction.
    EXPECT_EQ(ends[0].x, start.x + c.dx * length);
    EXPECT_EQ(ends[0].y, start.y + c.dy * length);
  }
}

TEST_F(PreviewTest, DuplexFlipUpTicksTheTopEdgeUnlessTheStaplerIsOn) {
  Put(attrid::kDuplexUnit, 1);
  Put(attrid::kOrientation, 0);
  Put(attrid::kDuplex, 1);  // short-edge binding: in portrait the user's Flip Pages Up
  // Counts gray line ends above the sheet's top edge, where the binding ticks of this setting are
  // drawn.
  auto ticks = [](const std::vector<gdictl::RecordedCall>& record, const RECT& sheet) {
    int above = 0;
    for (const auto& call : record)
      if (call.call == "LineTo" && call.penColor == RGB(128, 128, 128) && call.logical[0].y < sheet.top) ++above;
    return above;
  };
  auto record = Paint();
  EXPECT_GT(ticks(record, Geometry().sheet), 3);
  Put(attrid::kStapling, 1);
  record = Paint();
  // With stapling on and nothing else changed, the ticks must be gone completely.
  EXPECT_EQ(ticks(record, Geometry().sheet), 0);
}

}  // namespace
}  // namespace drvtest
