// The page preview's cells (a stylised page or an envelope), the watermark and page numbers on them, and
// the marks around the sheet (duplex pictures, binding ticks, booklet fold, stapler and binder). All read
// the snapshot and geometry of the painting; lengths in pixels are turned into logical units with Px.
#include <algorithm>
#include <cmath>
#include <string>

#include "preview.h"
#include "uihelp.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGray = RGB(128, 128, 128);
constexpr COLORREF kLightGray = RGB(192, 192, 192);
constexpr COLORREF kEmblem = RGB(0, 0, 255);
constexpr COLORREF kEmblemGray = RGB(64, 64, 64);
constexpr COLORREF kPageNumber = RGB(0, 0, 255);
constexpr LONG kBold = 700;
constexpr char16_t kPageNumberFace[] = u"Arial";
// Device pixels between two binding ticks along the edge; DrawBindingTicks passes it through Px.
constexpr int32_t kTickStep = 5;

void Line(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// The pen width 0 gives a line one device pixel thick under whatever mapping is set, and the null
// brush leaves the inside as it was.
void Outline(HDC dc, const RECT& r, COLORREF colour) {
  GSelectedObject pen(dc, CreatePen(PS_SOLID, 0, colour), true);
  GSelectedObject brush(dc, GetStockObject(NULL_BRUSH), false);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
}

// FillRect takes the brush without selecting it, so it can be deleted at once. The right and
// bottom edges are left out, so fills that share an edge do not overlap.
void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// `height` is in logical units and `escapement` in tenths of a degree, counterclockwise. The
// caller owns the returned font and must select it out of every DC before deleting it.
HFONT MakeFont(LONG height, LONG escapement, LONG weight, bool italic, BYTE charset, const std::u16string& face) {
  LOGFONTW font{};
  // A negative height asks for the character height instead of the cell height, which would
  // include the internal leading.
  font.lfHeight = -height;
  font.lfEscapement = escapement;
  font.lfWeight = weight;
  font.lfItalic = italic ? 1 : 0;
  font.lfCharSet = charset;
  font.lfOutPrecision = OUT_TT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH;
  // The face is cut to leave one element free; the structure starts zeroed, so the name stays
  // terminated.
  const size_t length = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::copy_n(face.begin(), length, font.lfFaceName);
  return CreateFontIndirectW(&font);
}

int32_t Width(const RECT& r) { return r.right - r.left; }
int32_t Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

// Colours of the printed image go through here. The fit frame, fold line, binding ticks and page
// numbers use theirs directly and look the same in a negative or toner-saving preview.
COLORREF GPreviewWrapper::Transform(COLORREF colour) const {
  return preview::TransformColour(colour, snapshot_.negative, snapshot_.tonerSaving);
}

// TextOutW places the text's top left corner and the font's escapement turns the text around it,
// so this finds where that corner lands when the text turns about the cell's centre. An 80 by 60
// extent gives r = 50: at 0 degrees the corner is about 40 left of and 30 above the centre, at 90
// degrees about 30 left and 40 below.
POINT GPreviewWrapper::CentredTextOrigin(SIZE extent, double degrees) const {
  const RECT& cell = geometry_.cell;
  const double half_x = extent.cx / 2.0;
  const double half_y = extent.cy / 2.0;
  const double r = std::sqrt(half_x * half_x + half_y * half_y);
  // The direction from the centre to the unturned top left corner, plus the turn. A zero width
  // skips the division.
  double theta = degrees * M_PI / 180.0 + (extent.cx != 0 ? M_PI - std::atan(static_cast<double>(extent.cy) / extent.cx) : 0.0);
  while (theta >= 2 * M_PI) theta -= 2 * M_PI;
  const int32_t cx = cell.left + Width(cell) / 2;
  const int32_t cy = cell.top + Height(cell) / 2;
  // The sine is subtracted because y grows downwards here while angles run counterclockwise.
  POINT origin{cx + static_cast<LONG>(std::trunc(r * std::cos(theta))), cy - static_cast<LONG>(std::trunc(r * std::sin(theta)))};
  // Below 100 percent the cell's contents start at the gutter instead of the margin; text lines,
  // emblem and chart shift by the same difference.
  if (geometry_.effectiveScale < 100) {
    origin.x += geometry_.gutter - geometry_.margin;
    origin.y += geometry_.gutter - geometry_.margin;
  }
  return origin;
}

// ---- cells ------------------------------------------------------------------------------------------------

void GPreviewWrapper::DrawFitFrame(HDC dc) {
  if (!snapshot_.fitToSize || geometry_.sameSize) return;
  {
    GSelectedObject pen(dc, CreatePen(PS_DOT, 0, kGray), true);
    GSelectedObject brush(dc, GetStockObject(NULL_BRUSH), false);
    // With an opaque background the gaps of the dotted pen are painted light gray, so the frame
    // shows on any colour beneath it.
    const COLORREF background = SetBkColor(dc, kLightGray);
    const int mode = SetBkMode(dc, OPAQUE);
    Rectangle(dc, geometry_.cell.left, geometry_.cell.top, geometry_.cell.right, geometry_.cell.bottom);
    SetBkMode(dc, mode);
    SetBkColor(dc, background);
  }
  // Drawn after the dotted frame, so the sheet's edge stays solid where the two coincide.
  Outline(dc, geometry_.sheet, kBlack);
}

// Order matters: the fit frame may reach outside the sheet, so it comes before the clip; the white
// fill comes before all contents; the emblem and chart cover text lines, and the watermark and
// number go over them.
void GPreviewWrapper::PaintPageCell(HDC dc, int16_t number) {
  const GPreviewGeometry& g = geometry_;
  const RECT& cell = g.cell;
  const int16_t pages = snapshot_.pagesPerSheet;
  DrawFitFrame(dc);

  // A lone page that is not fitted is clipped to the page; otherwise the clip is the part of the
  // cell on the sheet, as a fitted or scaled cell can extend past it.
  RECT clip = g.page;
  if (pages > 1 || snapshot_.fitToSize) {
    clip.left = std::max(cell.left, g.sheet.left);
    clip.top = std::max(cell.top, g.sheet.top);
    clip.right = std::min(cell.right, g.sheet.right);
    clip.bottom = std::min(cell.bottom, g.sheet.bottom);
  }
  const int saved = SaveDC(dc);
  // One pixel is kept free on each side so that the contents do not paint over the edge lines.
  IntersectClipRect(dc, clip.left + Px(1), clip.top + Px(1), clip.right - Px(1), clip.bottom - Px(1));
  const bool border = snapshot_.borders && pages > 1 && !IsBooklet();
  if (border) Outline(dc, cell, Transform(kBlack));
  Fill(dc, cell, Transform(kWhite));

  // Text lines: paragraphs of full lines, each opened indented and closed by half a line.
  {
    GSelectedObject pen(dc, CreatePen(PS_SOLID, 0, Transform(kGray)), true);
    const int32_t m = g.margin;
    // At least 1, because the loop below advances by this amount and would never end with 0.
    const int32_t s = std::max<int32_t>(g.spacing, 1);
    int32_t x0 = cell.left + m;
    int32_t x1 = cell.right - m;
    int32_t xm = x1 / 2 + x0 / 2;
    int32_t y = cell.top + m;
    int32_t yEnd = std::min(g.page.bottom - g.gutter, cell.bottom - m);
    if (g.effectiveScale < 100) {
      const int32_t shift = g.gutter - m;
      // The end moves with the start, so the block keeps its size; the clip cuts what then passes
      // the sheet.
      x0 += shift, x1 += shift, xm += shift, y += shift, yEnd += shift;
    } else if (g.effectiveScale > 100) {
      // Enlarged text runs to the page's right edge, and the half line's end is kept within the
      // page as well.
      x1 = g.page.right;
      if (xm > g.page.right || xm < x0) xm = g.page.right;
    }
    // The depth of a paragraph: a quarter of the text height, but at least three line steps. With
    // y = 20, a bottom limit of 420 and s = 10 it is 100: one indented line, nine full lines as
    // `left` falls from 90 to 10, then a half line.
    const int32_t paragraph = std::max(3 * s, (cell.bottom - m - y) / 4);
    int32_t left = 0;
    int count = 0;
    bool opening = true;
    while (y < yEnd) {
      if (left > 0) {
        Line(dc, x0, y, x1, y);
      } else if (opening) {
        Line(dc, x0 + m, y, x1, y);
        left = paragraph;
        ++count;
        opening = false;
      } else {
        Line(dc, x0, y, xm, y);
        opening = true;
        // Page 1 of a booklet ends with the closing half line of its second paragraph and leaves
        // the rest blank.
        if (count == 2 && number == 1 && IsBooklet()) break;
      }
      // After a closing line this drops below zero, which does no harm: the next pass opens a
      // paragraph and sets it afresh.
      left -= s;
      y += s;
    }
  }

  // In a booklet the cell numbered 2 carries the emblem and chart, and also the watermark when
  // that is limited to the first page.
  if (number == (IsBooklet() ? 2 : 1)) {
    DrawEmblem(dc);
    DrawChart(dc);
  }
  const int16_t watermarkCell = IsBooklet() ? 2 : 1;
  if (number == watermarkCell || !snapshot_.watermarkFirstPageOnly) DrawWatermark(dc);
  if (pages > 1) DrawPageNumber(dc, number);
  RestoreDC(dc, saved);
  // Drawn once the clip is lifted, since the clip stops a pixel short of the cell's edge and would
  // cut the border away.
  if (border) Outline(dc, cell, Transform(kBlack));
}

// The envelope counterpart of PaintPageCell: it draws two blocks of lines instead of paragraphs,
// emblem and chart, and does not fill the cell, so the existing background shows through.
void GPreviewWrapper::PaintEnvelopeCell(HDC dc, int16_t number) {
  const GPreviewGeometry& g = geometry_;
  const RECT& cell = g.cell;
  const int16_t pages = snapshot_.pagesPerSheet;
  if (pages > 1 && snapshot_.borders) Outline(dc, cell, Transform(kBlack));
  DrawFitFrame(dc);
  const RECT clip = pages > 1 || snapshot_.fitToSize ? g.sheet : g.page;
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, clip.left + Px(1), clip.top + Px(1), clip.right - Px(2), clip.bottom - Px(2));
  {
    GSelectedObject pen(dc, CreatePen(PS_SOLID, 0, Transform(kGray)), true);
    const int32_t m = g.margin;
    const int32_t s = std::max<int32_t>(g.spacing, 1);
    const int32_t q = Width(cell) / 5;
    const int32_t senderMargin = g.effectiveScale < 100 ? g.gutter : m;
    // Up to three short lines in the top left corner, each a fifth of the cell wide; a low cell
    // gets fewer, as the loop stops at the bottom margin.
    for (int i = 0, y = cell.top + senderMargin; i < 3 && y <= cell.bottom - m; ++i, y += s)
      Line(dc, cell.left + senderMargin, y, cell.left + senderMargin + q, y);
    // Up to four lines starting two fifths down. For a cell 500 wide with m = 20, q is 100 and
    // they run from 220 to 420 past the left edge.
    for (int i = 0, y = cell.top + m + Height(cell) * 2 / 5; i < 4 && y <= cell.bottom - m; ++i, y += s)
      Line(dc, cell.left + m + 2 * q, y, cell.left + m + 4 * q, y);
  }
  if (number == 1 || !snapshot_.watermarkFirstPageOnly) DrawWatermark(dc);
  if (pages > 1) DrawPageNumber(dc, number);
  RestoreDC(dc, saved);
  // Repeated after the contents because the dotted fit frame runs along the same cell edge and
  // would otherwise replace the solid border.
  if (snapshot_.borders && pages > 1 && !IsBooklet()) Outline(dc, cell, Transform(kBlack));
}

void GPreviewWrapper::DrawEmblem(HDC dc) {
  const GPreviewGeometry& g = geometry_;
  const RECT& cell = g.cell;
  const int32_t inset = g.effectiveScale <= 99 ? g.gutter : g.margin;
  const int32_t x = cell.left + inset;
  const int32_t y = cell.top + inset;
  const int32_t side = std::min(Height(cell) - 2 * g.margin, Width(cell) - 2 * g.margin) / 4;
  // A fifth of the side, rounded to whole device pixels so that the arms of the cross come out
  // equal. With side = 400 and 12 dots per pixel: 80 + 6 = 86, 86 / 12 = 7, so u = 84.
  const int32_t u = (side / 5 + g.pixel / 2) / g.pixel * g.pixel;
  // Clears the text lines behind the cross, with a small rim around it.
  Fill(dc, RECT{x - Px(1), y - Px(1), x + 5 * u + Px(1), y + 5 * u + Px(2)}, Transform(kWhite));
  // A cross of twelve corners, four units wide and five high.
  const POINT cross[12] = {{x + u, y},         {x + 3 * u, y},     {x + 3 * u, y + 2 * u}, {x + 4 * u, y + 2 * u},
                           {x + 4 * u, y + 3 * u}, {x + 3 * u, y + 3 * u}, {x + 3 * u, y + 5 * u}, {x + u, y + 5 * u},
                           {x + u, y + 3 * u}, {x, y + 3 * u},     {x, y + 2 * u},         {x + u, y + 2 * u}};
  // Without a pen the polygon gets no outline and keeps to its pixel-rounded corners. The pen is a
  // stock object, hence not owned; the brush is created here and deleted at the end of the scope.
  GSelectedObject pen(dc, GetStockObject(NULL_PEN), false);
  GSelectedObject brush(dc, CreateSolidBrush(Transform(snapshot_.grayscale ? kEmblemGray : kEmblem)), true);
  Polygon(dc, cross, 12);
}

void GPreviewWrapper::DrawChart(HDC dc) {
  const GPreviewGeometry& g = geometry_;
  const RECT& cell = g.cell;
  // The chart is a square of half the shorter side inside the margins, standing in the lower left
  // corner; the bars are laid out in tenths of it.
  const int32_t e = std::min(Height(cell) - 2 * g.margin, Width(cell) - 2 * g.margin) / 2;
  const int32_t o = e / 10;
  int32_t left = cell.left + g.margin;
  const int32_t bottom = cell.bottom - g.margin;
  if (g.effectiveScale < 100) left += g.gutter - g.margin;
  const int32_t top = bottom - e;
  // Nothing is drawn when the whole chart would lie below the page's usable area, as can happen
  // with an enlarged cell.
  if (g.page.bottom - g.gutter < top) return;
  // The white rim is two pixels at 100 percent and shrinks with the scale: 12 dots per pixel at 50
  // percent gives 2 * 6 = 12, one pixel.
  const int32_t grow = 2 * (g.pixel * g.effectiveScale / 100);
  Fill(dc, RECT{left - grow, top - grow, left + e + grow, bottom + grow}, Transform(kWhite));
  struct Bar {
    int32_t from, to, top;
    COLORREF colour, gray;
  };
  // Left, right and top in tenths of the square, top counted downwards. With e = 200 the first bar
  // runs from 20 to 60 and starts 140 down, so it is 60 high. Each bar starts where the previous
  // one ends.
  const Bar bars[] = {{1, 3, 7, RGB(255, 0, 0), RGB(117, 117, 117)},
                      {3, 5, 4, RGB(255, 255, 0), RGB(243, 243, 243)},
                      {5, 7, 5, RGB(0, 255, 0), RGB(204, 204, 204)},
                      {7, 9, 2, RGB(0, 0, 255), RGB(64, 64, 64)}};
  for (const Bar& bar : bars)
    Fill(dc, RECT{left + bar.from * o, top + bar.top * o, left + bar.to * o, bottom},
         Transform(snapshot_.grayscale ? bar.gray : bar.colour));
  // Last, because the bars reach down to the same bottom row and would cover the frame there.
  Outline(dc, RECT{left, top, left + e, bottom}, Transform(kBlack));
}

// ---- watermark and page numbers -----------------------------------------------------------------------------

void GPreviewWrapper::ReleaseCellFonts() {
  for (GCellFont* cached : {&watermark_.font, &numberFont_}) {
    if (cached->font != nullptr) DeleteObject(cached->font);
    *cached = GCellFont{};
  }
  // Also clears `read`, so the next painting asks the feature for the watermark again.
  watermark_ = GCellWatermark{};
}

// The text, colour and angle are read at the first cell that needs them and reused by the rest;
// the font is kept as long as the DC and height match.
void GPreviewWrapper::DrawWatermark(HDC dc) {
  GPreviewFeature* f = Feature();
  GCellWatermark& w = watermark_;
  if (!w.read) {
    // Set before the early return, so the absence of a watermark is remembered too.
    w.read = true;
    w.none = f->HasNoWatermark();
    if (w.none) return;
    w.text = f->GetWatermarkText();
    const preview::WatermarkColour base =
        f->IsGrayscale() ? preview::WatermarkColour::Neutral : f->GetWatermarkColour();
    w.colour = preview::MixWatermarkColour(base, f->GetWatermarkShade());
    if (snapshot_.tonerSaving) w.colour = Transform(w.colour);
    w.angle = f->GetWatermarkAngle();
  }
  if (w.none) return;

  const GPreviewGeometry& g = geometry_;
  const bool halves = snapshot_.bookletSheet == preview::kTabloidCode || snapshot_.bookletSheet == preview::kA3Code;
  // The size the watermark is scaled against. For booklets on the two listed sheets it is the cell
  // itself, which makes the ratio below 1 to 1.
  const RECT& d = snapshot_.pagesPerSheet > 1 && halves ? g.cell : g.page;
  // At least 1, as it is a divisor.
  const int32_t whole = std::max<int32_t>(std::min(Height(d), Width(d)), 1);
  // Points become dots, then shrink with the cell's shorter side: 72 points at 600 dots per inch
  // are 600, and a cell of 2550 on a page of 5100 gives 300. The 64-bit product leaves room for
  // large sizes.
  const int64_t height = static_cast<int64_t>(f->GetWatermarkPointSize()) * snapshot_.resolution / 72 *
                         std::min(Height(g.cell), Width(g.cell)) / whole;
  GCellFont& cached = w.font;
  // The cached extent was measured on one DC, so another DC needs a new measurement as well as a
  // new height does.
  if (cached.font == nullptr || cached.dc != dc || cached.height != static_cast<LONG>(height)) {
    if (cached.font != nullptr) DeleteObject(cached.font);
    const int16_t style = f->GetWatermarkStyle();
    cached.font = MakeFont(static_cast<LONG>(height), w.angle * 10, style == 1 || style == 3 ? kBold : 0,
                           style == 2 || style == 3, static_cast<BYTE>(f->GetWatermarkCharset()),
                           f->GetWatermarkFontName());
    cached.dc = dc;
    cached.height = static_cast<LONG>(height);
    // Selected only for measuring and not owned, since the cache keeps the font. The extent is
    // that of horizontal text even with an escapement, which is what CentredTextOrigin expects.
    GSelectedObject measured(dc, cached.font, false);
    cached.extent = SIZE{};
    GetTextExtentPoint32W(dc, w.text.c_str(), static_cast<int>(w.text.size()), &cached.extent);
  }
  GSelectedObject font(dc, cached.font, false);
  const POINT at = CentredTextOrigin(cached.extent, w.angle);
  // Transparent, so the page's contents stay visible between the letters.
  const int mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previous = SetTextColor(dc, w.colour);
  TextOutW(dc, at.x, at.y, w.text.c_str(), static_cast<int>(w.text.size()));
  SetTextColor(dc, previous);
  SetBkMode(dc, mode);
}

void GPreviewWrapper::DrawPageNumber(HDC dc, int16_t number) {
  if (IsBooklet()) return;
  const GPreviewGeometry& g = geometry_;
  const std::u16string text = [&] {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
  }();
  const int32_t whole = std::max<int32_t>(std::min(Height(g.page), Width(g.page)), 1);
  // 400 points scaled by cell against page: at 600 dots per inch that is 3333, and a cell half the
  // page's shorter side gets 1666.
  const int64_t height =
      static_cast<int64_t>(snapshot_.resolution) * 400 / 72 * std::min(Height(g.cell), Width(g.cell)) / whole;
  GCellFont& cached = numberFont_;
  // Only the font is cached here; the extent differs with the number and is measured at each call.
  if (cached.font == nullptr || cached.height != static_cast<LONG>(height)) {
    if (cached.font != nullptr) DeleteObject(cached.font);
    cached.font = MakeFont(static_cast<LONG>(height), 0, kBold, false, DEFAULT_CHARSET, kPageNumberFace);
    cached.height = static_cast<LONG>(height);
  }
  GSelectedObject font(dc, cached.font, false);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  const POINT at = CentredTextOrigin(extent, 0);
  const int mode = SetBkMode(dc, TRANSPARENT);
  // White copies one pixel up left and down right form a rim that keeps the number readable over
  // the contents; the blue one must come last.
  const COLORREF previous = SetTextColor(dc, kWhite);
  TextOutW(dc, at.x - Px(1), at.y - Px(1), text.c_str(), static_cast<int>(text.size()));
  TextOutW(dc, at.x + Px(1), at.y + Px(1), text.c_str(), static_cast<int>(text.size()));
  SetTextColor(dc, kPageNumber);
  TextOutW(dc, at.x, at.y, text.c_str(), static_cast<int>(text.size()));
  SetTextColor(dc, previous);
  SetBkMode(dc, mode);
}

// ---- marks ---------------------------------------------------------------------------------------------------

void GPreviewWrapper::DrawDuplexMarks(HDC dc) {
  const bool upright = snapshot_.orientation == 0 || snapshot_.orientation == 180;
  const int16_t order = Feature()->GetPageOrder();
  // Booklets mirror for binding 2, other sheets for page orders 2 and 3; DrawBindingTicks moves
  // the ticks to the right edge for the same two orders.
  const bool mirrored = IsBooklet() ? Feature()->GetBookletBinding() == 2 : (order == 2 || order == 3);
  uint16_t bitmap = 0;
  if (IsBooklet()) {
    DrawFoldLine(dc);
    bitmap = upright ? preview::kDuplexBitmap : preview::kDuplexFlipBitmap;
  } else {
    DrawBindingTicks(dc);
    if (snapshot_.duplex == 1) bitmap = preview::kDuplexBitmap;
    if (snapshot_.duplex == 2) bitmap = preview::kDuplexFlipBitmap;
  }
  if (bitmap == 0) return;
  if (mirrored)
    bitmap = bitmap == preview::kDuplexBitmap ? preview::kDuplexMirroredBitmap : preview::kDuplexFlipMirroredBitmap;
  // The plain picture's size positions all four variants, so they need equal dimensions.
  const RECT size = uihelp::GetBitmapRect(preview::kDuplexBitmap);
  const RECT& sheet = geometry_.sheetHit;
  // The picture sits in the sheet's lower right corner, or in the lower left when mirrored.
  const int32_t x = mirrored ? sheet.left : sheet.right - Width(size);
  const int32_t y = sheet.bottom - Height(size);
  const uint16_t mask = bitmap == preview::kDuplexMirroredBitmap || bitmap == preview::kDuplexFlipMirroredBitmap
                            ? preview::kDuplexMirroredMask
                            : 0;
  const int saved = SaveDC(dc);
  // sheetHit is in device units, so the isotropic mapping is switched off for the bitmap and
  // brought back by RestoreDC.
  SetMapMode(dc, MM_TEXT);
  uihelp::DrawMaskedBitmap(dc, x, y, bitmap, mask);
  RestoreDC(dc, saved);
}

// The fold runs across the sheet at half its height for orientations 90 and 270, and down the
// middle otherwise.
void GPreviewWrapper::DrawFoldLine(HDC dc) {
  const RECT& s = geometry_.sheet;
  GSelectedObject pen(dc, CreatePen(PS_DOT, 0, kGray), true);
  if (snapshot_.orientation == 90 || snapshot_.orientation == 270) {
    const int32_t y = s.top + Height(s) / 2;
    Line(dc, s.left, y, s.right, y);
  } else {
    const int32_t x = s.left + Width(s) / 2;
    Line(dc, x, s.top, x, s.bottom);
  }
}

void GPreviewWrapper::DrawBindingTicks(HDC dc) {
  // A stapler or binder mark takes the place of the ticks.
  if (snapshot_.stapler || snapshot_.binder) return;
  if (snapshot_.duplex != 1 && snapshot_.duplex != 2) return;
  const RECT& s = geometry_.sheet;
  const int16_t order = Feature()->GetPageOrder();
  const bool top = snapshot_.duplex == 2;
  const bool right = !top && (order == 2 || order == 3);
  // Offsets outside the edge, in pixels: outward is left (or up); at the right edge outward is right and
  // each end lies one pixel further in.
  const int32_t edge = top ? s.top : (right ? s.right : s.left);
  const int32_t outward = right ? 1 : -1;
  const int32_t in = right ? -1 : 0;
  // Turns pixels outside the edge into a coordinate; negative values lie on the sheet. With 12
  // dots per pixel, 7 and -3 give 916 and 1036 at a left edge of 1000, and 5072 and 4952 at a
  // right edge of 5000.
  const auto at = [&](int32_t pixelsOut) { return edge + outward * Px(pixelsOut + in); };
  const int32_t start = (top ? s.left : s.top) + geometry_.gutter / 2;
  const int32_t end = (top ? s.right : s.bottom) - geometry_.gutter / 2;
  HPEN black = CreatePen(PS_SOLID, 0, kBlack);
  HPEN gray = CreatePen(PS_SOLID, 0, kGray);
  HPEN white = CreatePen(PS_SOLID, 0, kWhite);
  // Selecting any of the pens here yields the DC's own pen, which has to be selected back before
  // the three are deleted.
  const HGDIOBJ previous = SelectObject(dc, gray);
  // `along` runs parallel to the edge and `from` and `to` across it, so the same tick serves the
  // side edges and the top.
  const auto segment = [&](HPEN pen, int32_t along, int32_t from, int32_t to) {
    SelectObject(dc, pen);
    if (top)
      Line(dc, along, at(from), along, at(to));
    else
      Line(dc, at(from), along, at(to), along);
  };
  // Each tick is two pixel rows: a gray and white one wholly outside the sheet, and beside it one
  // whose black part crosses the edge and ends on the sheet.
  for (int32_t t = start; t <= end; t += Px(kTickStep)) {
    segment(gray, t, 7, 5);
    segment(white, t, 5, 3);
    segment(gray, t, 3, 1);
    segment(gray, t + Px(1), 5, 3);
    segment(black, t + Px(1), 3, -3);
  }
  SelectObject(dc, previous);
  DeleteObject(black);
  DeleteObject(gray);
  DeleteObject(white);
}

// Draws a line of `length` dots near the sheet corner where the page's top left lies after
// turning, heading in the page's reading direction.
void GPreviewWrapper::DrawEdgeLine(HDC dc, int32_t length) {
  const RECT& s = geometry_.sheet;
  // At 600 dots per inch this is 120 dots from the edges.
  const int32_t inset = snapshot_.resolution * 5 / 25;
  const int16_t pages = snapshot_.pagesPerSheet;
  const int16_t o = snapshot_.orientation;
  // Two and six pages per sheet lie a quarter turn from the sheet: orientations 0 and 180 become
  // 90, and 90 and 270 become 0. Other counts keep the orientation.
  const int16_t rotation = pages == 2 || pages == 6 ? (o == 0 || o == 180 ? 90 : 0) : o;
  // Unlike the hairline pens, this width is in logical units, so Px is needed to get two device
  // pixels.
  GSelectedObject pen(dc, CreatePen(PS_SOLID, Px(2), kBlack), true);
  if (rotation == 0 && o != 180) {
    const int32_t x = s.left + inset + Px(1), y = s.top + inset + Px(1);
    Line(dc, x, y, x + length, y);
  } else if (o == 180) {
    const int32_t x = s.right - inset - Px(2), y = s.bottom - inset - Px(1);
    Line(dc, x, y, x - length, y);
  } else if (rotation == 90) {
    const int32_t x = s.right - inset - Px(1), y = s.top + inset + Px(1);
    Line(dc, x, y, x, y + length);
  } else if (rotation == 270) {
    const int32_t x = s.left + inset + Px(1), y = s.bottom - inset - Px(2);
    Line(dc, x, y, x, y - length);
  }
}

void GPreviewWrapper::DrawStaplerMark(HDC dc) { DrawEdgeLine(dc, snapshot_.resolution * 19 / 25); }
void GPreviewWrapper::DrawBinderMark(HDC dc) { DrawEdgeLine(dc, snapshot_.resolution * 40 / 25); }
void GPreviewWrapper::DrawAccessoryMark(HDC) {}
void GPreviewWrapper::DrawPunchMarks(HDC) {}
void GPreviewWrapper::DrawFoldMarks(HDC) {}
void GPreviewWrapper::DrawStapleMarks(HDC) {}
