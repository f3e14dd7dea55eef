#include "samplegdi.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "sample.h"
#include "samplecolors.h"
#include "textpage.h"
#include "winplat/winddi.h"

namespace drvhost {

namespace {

using namespace sample;

COLORREF Ref(SampleRgb c) { return RGB(c.red, c.green, c.blue); }

// Selects GDI objects into the DC for a scope: each made object is deleted at the end, after the DC's
// own is selected back; the DC's raster operation, fill mode and clip are restored too.
class DrawScope {
 public:
  explicit DrawScope(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}
  ~DrawScope() {
    RestoreDC(dc_, saved_);
    for (HGDIOBJ object : made_) DeleteObject(object);
  }
  DrawScope(const DrawScope&) = delete;
  DrawScope& operator=(const DrawScope&) = delete;

  bool Use(HGDIOBJ object, bool made = true) {
    if (object == nullptr) return false;
    if (made) made_.push_back(object);
    return SelectObject(dc_, object) != nullptr;
  }
  bool Pen(SampleRgb c, int width) { return Use(CreatePen(PS_SOLID, width, Ref(c))); }
  bool NoPen() { return Use(GetStockObject(NULL_PEN), false); }
  bool Brush(SampleRgb c) { return Use(CreateSolidBrush(Ref(c))); }
  bool NoBrush() { return Use(GetStockObject(NULL_BRUSH), false); }
  // A geometric pen with its end caps, joins and dash array (none: solid).
  bool GeometricPen(SampleRgb c, int width, DWORD capAndJoin, std::initializer_list<DWORD> dashes = {}) {
    LOGBRUSH brush{BS_SOLID, Ref(c), 0};
    const std::vector<DWORD> style(dashes);
    const DWORD kind = style.empty() ? PS_SOLID : PS_USERSTYLE;
    return Use(ExtCreatePen(PS_GEOMETRIC | kind | capAndJoin, static_cast<DWORD>(width), &brush,
                            static_cast<DWORD>(style.size()), style.empty() ? nullptr : style.data()));
  }

 private:
  HDC dc_;
  int saved_;
  std::vector<HGDIOBJ> made_;
};

bool Box(HDC dc, LONG left, LONG top, LONG right, LONG bottom) { return Rectangle(dc, left, top, right, bottom) != 0; }

// A rectangle filled with the colour, without an outline, painted with the binary raster operation.
bool Fill(HDC dc, RECT r, SampleRgb c, int rop2 = R2_COPYPEN) {
  DrawScope scope(dc);
  SetROP2(dc, rop2);
  return scope.NoPen() && scope.Brush(c) && Box(dc, r.left, r.top, r.right, r.bottom);
}

// A rectangle with an outline of the width (0: none) and a fill (none: hollow).
bool Outlined(HDC dc, RECT r, const SampleRgb* fill, const SampleRgb* stroke, int width) {
  DrawScope scope(dc);
  const bool pen = stroke != nullptr && width > 0 ? scope.Pen(*stroke, width) : scope.NoPen();
  const bool brush = fill != nullptr ? scope.Brush(*fill) : scope.NoBrush();
  return pen && brush && Box(dc, r.left, r.top, r.right, r.bottom);
}

bool PolygonOf(HDC dc, std::initializer_list<POINT> points, const SampleRgb* fill, const SampleRgb* stroke, int width) {
  DrawScope scope(dc);
  const bool pen = stroke != nullptr ? scope.Pen(*stroke, width) : scope.NoPen();
  const bool brush = fill != nullptr ? scope.Brush(*fill) : scope.NoBrush();
  const std::vector<POINT> list(points);
  return pen && brush && Polygon(dc, list.data(), static_cast<int>(list.size())) != 0;
}

// Page 1: a frame and a row of coloured squares, a yellow panel, a grey bar whose highlight is inverted
// with XOR and inverted back, and a table of cells painted over a larger background.
bool RectanglesPage(HDC dc) {
  return Outlined(dc, {300, 300, 3300, 3300}, nullptr, &kBlack, 12) &&
         Outlined(dc, {500, 500, 1300, 1300}, &kRed, nullptr, 0) &&
         Outlined(dc, {1400, 500, 2200, 1300}, &kGreen, &kBlack, 6) &&
         Outlined(dc, {2300, 500, 3100, 1300}, &kBlue, nullptr, 0) &&
         Outlined(dc, {500, 1500, 3100, 1700}, &kGrey, nullptr, 0) &&
         Outlined(dc, {500, 1900, 3100, 3100}, &kYellow, &kBlue, 24) &&
         Fill(dc, {600, 1550, 3000, 1650}, kYellow, R2_XORPEN) && Fill(dc, {600, 1550, 3000, 1650}, kYellow, R2_XORPEN) &&
         Fill(dc, {700, 2100, 2900, 2900}, kLightGrey) && Fill(dc, {700, 2100, 2900, 2300}, kBlue) &&
         Fill(dc, {700, 2300, 1800, 2900}, kCyan) && Fill(dc, {1800, 2300, 2900, 2900}, kGreen);
}

// Page 2: a triangle, a five-pointed star and a hexagon, and a square hatched with a diagonal cross.
bool PolygonsPage(HDC dc) {
  if (!PolygonOf(dc, {{500, 1300}, {1300, 1300}, {900, 500}}, &kRed, &kBlack, 8) ||
      !PolygonOf(dc, {{2300, 500}, {2535, 1223}, {1920, 776}, {2680, 776}, {2065, 1223}}, &kYellow, &kBlack, 8) ||
      !PolygonOf(dc, {{1300, 1900}, {2100, 1900}, {2500, 2500}, {2100, 3100}, {1300, 3100}, {900, 2500}}, &kGreen,
                 nullptr, 0)) {
    return false;
  }
  DrawScope scope(dc);
  return scope.NoPen() && scope.Use(CreateHatchBrush(HS_DIAGCROSS, Ref(kBlue))) &&
         Box(dc, kHatchLeft, kHatchTop, kHatchRight, kHatchBottom);
}

// Page 3: a closed path of a curve and lines, filled blue and outlined, an open red curve and a green frame.
bool PathsPage(HDC dc) {
  {
    DrawScope scope(dc);
    if (!scope.Pen(kBlack, 10) || !scope.Brush(kBlue)) return false;
    const POINT curve[] = {{500, 500}, {1800, 500}, {1800, 1500}};
    if (!BeginPath(dc) || !MoveToEx(dc, 500, 1500, nullptr) || !PolyBezierTo(dc, curve, 3) ||
        !LineTo(dc, 1150, 2200) || !CloseFigure(dc) || !EndPath(dc) || !StrokeAndFillPath(dc)) {
      return false;
    }
  }
  {
    DrawScope scope(dc);
    const POINT open[] = {{500, 2600}, {1200, 1900}, {2400, 3300}, {3100, 2600}};
    if (!scope.Pen(kRed, 16) || !PolyBezier(dc, open, 4)) return false;
  }
  return Outlined(dc, {2200, 500, 3100, 1500}, nullptr, &kGreen, 20);
}

// Page 4: a wave cut by a clip region, a disc cut by a star-shaped clip path, zigzags with each end cap and
// join, a dashed outline, and a see-through cyan fill over a red square.
bool LinesPage(HDC dc) {
  {
    // Curves clipped to a region, which is made in device coordinates: the page's corners mapped there.
    DrawScope scope(dc);
    POINT corners[] = {{500, 400}, {1700, 1200}};
    if (!LPtoDP(dc, corners, 2)) return false;
    HRGN region = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    if (region == nullptr) return false;
    const bool clipped = SelectClipRgn(dc, region) != ERROR;
    DeleteObject(region);
    const POINT wave[] = {{300, 800}, {700, 100}, {1100, 1500}, {1500, 800}, {1700, 500}, {1800, 600}, {1900, 800}};
    if (!clipped || !scope.Pen(kBlue, 30) || !PolyBezier(dc, wave, 7)) return false;
  }
  {
    // A grey disc, clipped to the inside of an even-odd star path.
    DrawScope scope(dc);
    const POINT star[] = {{2450, 300}, {2685, 1023}, {2070, 576}, {2830, 576}, {2215, 1023}};
    SetPolyFillMode(dc, ALTERNATE);
    if (!BeginPath(dc) || !Polygon(dc, star, 5) || !EndPath(dc) || !SelectClipPath(dc, RGN_AND)) return false;
    const POINT disc[] = {{2750, 450}, {2750, 950}, {2450, 950}, {2150, 950}, {2150, 450}, {2450, 450}};
    if (!scope.Pen(kBlack, 4) || !scope.Brush(kLightGrey) || !BeginPath(dc) || !MoveToEx(dc, 2450, 450, nullptr) ||
        !PolyBezierTo(dc, disc, 6) || !CloseFigure(dc) || !EndPath(dc) || !StrokeAndFillPath(dc)) {
      return false;
    }
  }
  struct Zig {
    LONG x;
    SampleRgb color;
    DWORD capAndJoin;
  };
  const Zig zigs[] = {{500, kBlack, PS_ENDCAP_FLAT | PS_JOIN_MITER},
                      {1400, kRed, PS_ENDCAP_ROUND | PS_JOIN_ROUND},
                      {2300, kBlue, PS_ENDCAP_SQUARE | PS_JOIN_BEVEL}};
  for (const Zig& z : zigs) {
    DrawScope scope(dc);
    SetMiterLimit(dc, 10.0f, nullptr);
    const POINT points[] = {{z.x, 1800}, {z.x + 200, 1500}, {z.x + 400, 1800}, {z.x + 600, 1500}, {z.x + 800, 1800}};
    if (!scope.GeometricPen(z.color, 40, z.capAndJoin) || !Polyline(dc, points, 5)) return false;
  }
  {
    // A dashed outline, drawn round from its top left corner so that the dashes start there on every device.
    DrawScope scope(dc);
    const POINT outline[] = {{500, 2000}, {3100, 2000}, {3100, 2400}, {500, 2400}, {500, 2000}};
    if (!scope.GeometricPen(kGreen, 12, PS_ENDCAP_FLAT | PS_JOIN_MITER, {60, 30, 10, 30}) ||
        !Polyline(dc, outline, 5)) {
      return false;
    }
  }
  // The see-through fill: the page masked with the paint (cyan on white paper, the red showing through).
  return Outlined(dc, {500, 2600, 1700, 3200}, &kRed, nullptr, 0) &&
         Fill(dc, {1100, 2800, 2300, 3300}, kCyan, R2_MASKPEN);
}

// The mark of the page's number: a row of black squares per decimal digit (a bar for a zero).
bool NumberMark(HDC dc, int number) {
  std::vector<int> digits;
  for (int rest = number; rest > 0; rest /= 10) digits.insert(digits.begin(), rest % 10);
  for (size_t row = 0; row < digits.size(); ++row) {
    const LONG top = kMarkTop + static_cast<LONG>(row) * kMarkPitch;
    if (digits[row] == 0 && !Fill(dc, {kMarkLeft, top, kMarkLeft + kMarkSize, top + kMarkZeroHeight}, kBlack)) {
      return false;
    }
    for (int square = 0; square < digits[row]; ++square) {
      const LONG left = kMarkLeft + square * kMarkPitch;
      if (!Fill(dc, {left, top, left + kMarkSize, top + kMarkSize}, kBlack)) return false;
    }
  }
  return true;
}

// Page 5: the photograph stretched to its own size, the office document copied as it stands where the
// device has the page's resolution (else stretched to its size too: a copy is in device pixels).
bool ImagesPage(HDC dc, bool pageResolution) {
  const std::vector<SampleImage> images = SampleImages();
  bool ok = true;
  for (size_t i = 0; i < images.size(); ++i) {
    const SampleImage& image = images[i];
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    if (i == 0 || !pageResolution) {
      ok = StretchDIBits(dc, image.left, image.top, image.width, image.height, 0, 0, image.width, image.height,
                         image.bgr.data(), &info, DIB_RGB_COLORS, SRCCOPY) != 0 && ok;
    } else {
      ok = SetDIBitsToDevice(dc, image.left, image.top, static_cast<DWORD>(image.width),
                             static_cast<DWORD>(image.height), 0, 0, 0, static_cast<UINT>(image.height),
                             image.bgr.data(), &info, DIB_RGB_COLORS) != 0 && ok;
    }
  }
  return ok;
}

bool DrawLines(HDC dc, const std::vector<DcTextLine>& lines, int resolution);

// The family name the engine finds a font file of the page of text by, and whether the file's face is bold.
struct TextFace {
  const char* file;
  const char16_t* family;
  bool bold;
};
constexpr TextFace kTextFaces[] = {
    {"DejaVuSans.ttf", u"DejaVu Sans", false},
    {"DejaVuSerif-Bold.ttf", u"DejaVu Serif", true},
    {"DejaVuSansMono.ttf", u"DejaVu Sans Mono", false},
    {"DroidSansFallbackFull.ttf", u"Droid Sans Fallback", false},
};

// The page of text as an application draws it: each line in black on the baseline at its position, in a
// font of the face its file holds at the DC's resolution, or of the face it names (the lines that ask for
// the printer's resident fonts name the workstation's faces of those names; the bitmap font's line goes in
// its file's face). Sizes are in page units, kSampleDpi to the inch.
bool TextPage(HDC dc) {
  DrawScope scope(dc);
  const int resolution = kSampleDpi;
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  bool ok = true;
  for (const TextLine& line : TextPageLines()) {
    LOGFONTW font{};
    if (!TextLineFont(line, resolution, &font)) return false;
    const SelectedFont selected(dc, font);
    if (!selected.Made()) return false;
    std::vector<INT> advances;
    if (line.spacing != 0) advances.assign(line.text.size(), line.spacing);
    ok = ExtTextOutW(dc, line.x, line.y, 0, nullptr, line.text.data(),
                     static_cast<UINT>(line.text.size()), advances.empty() ? nullptr : advances.data()) &&
         ok;
  }
  return DrawLines(dc, DcTextLines(), resolution) && ok;
}

}  // namespace

bool TextLineFont(const TextLine& line, int resolution, LOGFONTW* font) {
  const std::string file = std::filesystem::path(line.file).filename().string();
  const auto face = std::find_if(std::begin(kTextFaces), std::end(kTextFaces),
                                 [&](const TextFace& f) { return file == f.file; });
  if (face == std::end(kTextFaces)) return false;
  *font = LOGFONTW{};
  font->lfHeight = -line.points * resolution / 72;
  font->lfWeight = line.weight != 0 ? line.weight : face->bold ? FW_BOLD : FW_NORMAL;
  font->lfItalic = line.italic ? 1 : 0;
  std::u16string family = face->family;
  if (!line.faceName.empty()) family.assign(line.faceName.begin(), line.faceName.end());
  std::copy_n(family.begin(), std::min<size_t>(family.size(), LF_FACESIZE - 1), font->lfFaceName);
  return true;
}

const std::vector<DcTextLine>& DcTextLines() {
  static const std::vector<DcTextLine> lines = {
      {3250, 3250, u"Escapement 900", 900, false, false, false, false, false},
      {300, 2760, u"Underlined and struck out", 0, true, true, false, false, false},
      {300, 2930, u"On a light grey box", 0, false, false, true, false, false},
      {300, 3090, u"On the background mode's grey", 0, false, false, false, true, false},
      {300, 3250, u"Glyph indices of DejaVu Sans", 0, false, false, false, false, true},
  };
  return lines;
}

bool DrawDcTextLines(HDC dc, const std::vector<DcTextLine>& lines) {
  const int resolution = GetDeviceCaps(dc, LOGPIXELSY) > 0 ? GetDeviceCaps(dc, LOGPIXELSY) : kSampleDpi;
  return DrawLines(dc, lines, resolution);
}

namespace {

// The lines with fonts of `resolution` logical units to the inch.
bool DrawLines(HDC dc, const std::vector<DcTextLine>& lines, int resolution) {
  DrawScope scope(dc);
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, Ref(kLightGrey));
  bool ok = true;
  for (const DcTextLine& line : lines) {
    LOGFONTW font{};
    font.lfHeight = -12 * resolution / 72;
    font.lfWeight = FW_NORMAL;
    font.lfEscapement = line.escapement;
    font.lfOrientation = line.escapement;
    font.lfUnderline = line.underline ? 1 : 0;
    font.lfStrikeOut = line.strikeOut ? 1 : 0;
    const std::u16string family = u"DejaVu Sans";
    std::copy(family.begin(), family.end(), font.lfFaceName);
    const SelectedFont selected(dc, font);
    if (!selected.Made()) return false;
    SetBkMode(dc, line.opaqueMode ? OPAQUE : TRANSPARENT);
    std::u16string text = line.text;
    const auto count = static_cast<int>(text.size());
    if (line.glyphIndices) {
      std::vector<WORD> indices(text.size());
      ok = GetGlyphIndicesW(dc, line.text.data(), count, indices.data(), 0) == static_cast<DWORD>(count) && ok;
      text.assign(indices.begin(), indices.end());
    }
    const UINT options = (line.opaqueBox ? ETO_OPAQUE : 0) | (line.glyphIndices ? ETO_GLYPH_INDEX : 0);
    ok = ExtTextOutW(dc, line.x, line.y, options, line.opaqueBox ? &kOpaqueBox : nullptr, text.data(),
                     static_cast<UINT>(count), nullptr) && ok;
  }
  return ok;
}

// Maps the page's units (kSampleDpi to the inch) onto the DC's resolution, within whatever mapping the
// DC has (a scaled drawing stays scaled). False when the DC takes no mapping.
bool MapPageUnits(HDC dc, int dpiX, int dpiY) {
  if (GetMapMode(dc) != MM_ANISOTROPIC) {
    if (SetMapMode(dc, MM_ANISOTROPIC) == 0 || !SetWindowExtEx(dc, 1, 1, nullptr) ||
        !SetViewportExtEx(dc, 1, 1, nullptr)) {
      return false;
    }
  }
  SIZE window{}, viewport{};
  return SetWindowExtEx(dc, 1, 1, &window) && SetViewportExtEx(dc, 1, 1, &viewport) &&
         SetWindowExtEx(dc, window.cx * kSampleDpi, window.cy * kSampleDpi, nullptr) &&
         SetViewportExtEx(dc, viewport.cx * dpiX, viewport.cy * dpiY, nullptr);
}

}  // namespace

bool DrawSamplePageOnDC(HDC dc, int page, int number) {
  const int dpiX = GetDeviceCaps(dc, LOGPIXELSX) > 0 ? GetDeviceCaps(dc, LOGPIXELSX) : kSampleDpi;
  const int dpiY = GetDeviceCaps(dc, LOGPIXELSY) > 0 ? GetDeviceCaps(dc, LOGPIXELSY) : kSampleDpi;
  const bool pageResolution = dpiX == kSampleDpi && dpiY == kSampleDpi;
  DrawScope scope(dc);
  if (!pageResolution && !MapPageUnits(dc, dpiX, dpiY)) return false;
  bool ok = true;
  switch (page) {
    case 0: ok = RectanglesPage(dc); break;
    case 1: ok = PolygonsPage(dc); break;
    case 2: ok = PathsPage(dc); break;
    case 3: ok = LinesPage(dc); break;
    case kSampleImagePage: ok = ImagesPage(dc, pageResolution); break;
    case kSampleTextPage: ok = TextPage(dc); break;
    default: break;
  }
  return ok && NumberMark(dc, number);
}

std::vector<RECT> SampleLeftOut(int page) {
  if (page == 1) return {RECT{kHatchLeft, kHatchTop, kHatchRight, kHatchBottom}};
  return {};
}

}  // namespace drvhost
