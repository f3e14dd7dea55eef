// Pictures of windows: a dialog and its visible children painted with a plain look on its top-level
// window's raster through the engine's own drawing calls, owner-drawn controls by their owners (a DC on
// each control's part of the raster), and the raster written as a PNG by cairo.
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "display.h"
#include "pngfile.h"
#include "winplat/dialogcontrol.h"
#include "winplat/gdicontrol.h"
#include "winplat/commctrl.h"
#include "winplat/sheetcontrol.h"
#include "winplat/user.h"
#include "winplat/window.h"

namespace {

using winplat::control::WindowView;
namespace gdic = winplat::gdi::control;

constexpr COLORREF kBlack = RGB(0, 0, 0);
// Statics that keep their text on one line.
constexpr DWORD kStaticSimple = 0xB, kStaticNoWrap = 0xC;
// A static that shows '&' as it is.
constexpr DWORD kStaticNoPrefix = 0x80;

// The texts that the picture being painted on this thread cuts short, and the control being painted.
thread_local std::vector<gdic::CutText>* tCuts = nullptr;
thread_local int tControl = 0;

// Collects the cut texts of one picture into `cuts` (when given) while it lives.
class CutSink {
 public:
  explicit CutSink(std::vector<gdic::CutText>* cuts) : before_(tCuts) {
    tCuts = cuts;
    tControl = 0;
  }
  ~CutSink() { tCuts = before_; }
  CutSink(const CutSink&) = delete;
  CutSink& operator=(const CutSink&) = delete;

 private:
  std::vector<gdic::CutText>* before_;
};

bool SameClass(const std::u16string& a, const char16_t* b) {
  const std::u16string_view other(b);
  if (a.size() != other.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(other[i])) return false;
  }
  return true;
}

// A DC on one part of the raster with the plain look's font and a transparent background.
class Part {
 public:
  Part(HWND top, const RECT& part) : top_(top), dc_(gdic::GetPartDC(top, part)) {
    if (dc_ == nullptr) return;
    SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc_, TRANSPARENT);
  }
  ~Part() {
    if (dc_ != nullptr) ReleaseDC(top_, dc_);
  }
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND top_;
  HDC dc_;
};

void Fill(HDC dc, RECT r, int sysColor) {
  if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, GetSysColorBrush(sysColor));
}

void FillColor(HDC dc, RECT r, COLORREF color) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A line from (x0, y0) to (x1, y1), the last point left out as LineTo does.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// One ring of a 3-D frame: light on the top and left sides, dark on the bottom and right.
void Ring(HDC dc, const RECT& r, COLORREF light, COLORREF dark) {
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
  Line(dc, r.left, r.bottom - 1, r.left, r.top, light);
  Line(dc, r.left, r.top, r.right - 1, r.top, light);
  Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, dark);
  Line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, dark);
}

RECT Inset(RECT r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// A raised frame (buttons) or a sunken one (edits, lists); the rectangle inside it.
RECT Raised(HDC dc, const RECT& r) {
  Ring(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
  Ring(dc, Inset(r, 1), GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
  return Inset(r, 2);
}
RECT Sunken(HDC dc, const RECT& r) {
  Ring(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  Ring(dc, Inset(r, 1), GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
  return Inset(r, 2);
}
// An etched line or frame: shadow with highlight beside it.
void Etched(HDC dc, const RECT& r) {
  Ring(dc, RECT{r.left + 1, r.top + 1, r.right, r.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT),
       GetSysColor(COLOR_BTNHIGHLIGHT));
  Ring(dc, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
}

std::u16string WithoutMnemonics(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    else if (text[i] == u'&') continue;
    out += text[i];
  }
  return out;
}

// Notes a text of the control being painted that needs more pixels than it has.
void NoteCut(const std::u16string& text, LONG needed, LONG room) {
  if (tCuts != nullptr && needed > room && !text.empty()) tCuts->push_back({tControl, text, needed, room});
}

SIZE Extent(HDC dc, const std::u16string& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &size);
  return size;
}

int LineHeight(HDC dc) {
  TEXTMETRICW tm{};
  return GetTextMetricsW(dc, &tm) && tm.tmHeight > 0 ? tm.tmHeight : 13;
}

// The lines of a text broken at its line breaks and at blanks so that each fits the width; a word wider
// than the width stands on a line of its own.
std::vector<std::u16string> WrapLines(HDC dc, const std::u16string& text, LONG width) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
    std::u16string line;
    bool first = true;
    size_t at = 0;
    while (at <= paragraph.size()) {
      size_t blank = paragraph.find(u' ', at);
      if (blank == std::u16string::npos) blank = paragraph.size();
      const std::u16string word = paragraph.substr(at, blank - at);
      const std::u16string longer = first ? word : line + u" " + word;
      if (first || Extent(dc, longer).cx <= width) {
        line = longer;
      } else {
        lines.push_back(line);
        line = word;
      }
      first = false;
      at = blank + 1;
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

enum class Align { Left, Center, Right };

// One line of text inside r, vertically centred or at its top; grey for a disabled control (with a white
// shadow, as engraved text). Answers the text's width.
LONG Text(HDC dc, const std::u16string& raw, const RECT& r, Align align, bool enabled, bool top = false,
          COLORREF color = GetSysColor(COLOR_BTNTEXT), bool mnemonics = true) {
  const std::u16string text = mnemonics ? WithoutMnemonics(raw) : raw;
  if (text.empty()) return 0;
  const SIZE size = Extent(dc, text);
  int x = r.left;
  if (align == Align::Center) x = (r.left + r.right - size.cx) / 2;
  if (align == Align::Right) x = r.right - size.cx;
  const int y = top ? r.top : (r.top + r.bottom - size.cy) / 2;
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  const auto out = [&](int dx, COLORREF c) {
    SetTextColor(dc, c);
    TextOutW(dc, x + dx, y + dx, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()));
  };
  if (!enabled) out(1, GetSysColor(COLOR_BTNHIGHLIGHT));
  out(0, enabled ? color : GetSysColor(COLOR_GRAYTEXT));
  RestoreDC(dc, saved);
  return size.cx;
}

// Text wrapped to the width of r from its top, line under line; notes a word wider than r or lines
// beyond its height.
void WrappedText(HDC dc, const std::u16string& raw, const RECT& r, Align align, bool enabled, bool mnemonics) {
  const std::u16string text = mnemonics ? WithoutMnemonics(raw) : raw;
  const LONG width = r.right - r.left;
  const std::vector<std::u16string> lines = WrapLines(dc, text, width);
  const int height = LineHeight(dc);
  LONG widest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const LONG top = r.top + static_cast<LONG>(i) * height;
    if (top < r.bottom) Text(dc, lines[i], RECT{r.left, top, r.right, r.bottom}, align, enabled, true,
                             GetSysColor(COLOR_BTNTEXT), false);
    widest = std::max(widest, Extent(dc, lines[i]).cx);
  }
  NoteCut(text, widest, width);
  NoteCut(text, static_cast<LONG>(lines.size()) * height, r.bottom - r.top);
}

// A small filled triangle pointing down (0), up (1), left (2) or right (3), centred in r.
void Arrow(HDC dc, const RECT& r, int direction, bool enabled) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int s = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
  POINT p[3];
  switch (direction) {
    case 0: p[0] = {cx - s, cy - s / 2}; p[1] = {cx + s, cy - s / 2}; p[2] = {cx, cy + s / 2 + 1}; break;
    case 1: p[0] = {cx - s, cy + s / 2}; p[1] = {cx + s, cy + s / 2}; p[2] = {cx, cy - s / 2 - 1}; break;
    case 2: p[0] = {cx + s / 2, cy - s}; p[1] = {cx + s / 2, cy + s}; p[2] = {cx - s / 2 - 1, cy}; break;
    default: p[0] = {cx - s / 2, cy - s}; p[1] = {cx - s / 2, cy + s}; p[2] = {cx + s / 2 + 1, cy}; break;
  }
  const COLORREF color = enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HBRUSH brush = CreateSolidBrush(color);
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  Polygon(dc, p, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// A button face with an arrow (combo boxes, up-downs, scroll bars).
void ArrowButton(HDC dc, const RECT& r, int direction, bool enabled) {
  Fill(dc, r, COLOR_BTNFACE);
  Arrow(dc, Raised(dc, r), direction, enabled);
}

void CheckMark(HDC dc, const RECT& box, COLORREF color) {
  const int x = box.left + 3, y = box.top + (box.bottom - box.top) / 2 - 1;
  for (int row = 0; row < 3; ++row) {
    Line(dc, x, y + row, x + 2, y + 2 + row, color);
    Line(dc, x + 2, y + 2 + row, x + 7, y - 3 + row, color);
  }
}

// Notes a list box without a scroll bar whose items its inside does not hold.
void NoteListCut(const WindowView& v, const RECT& inside, int height) {
  if ((v.style & WS_VSCROLL) != 0 || v.items.empty()) return;
  NoteCut(v.items.back(), static_cast<LONG>(v.items.size()) * height, inside.bottom - inside.top);
}

// The items of a list box from the first, each `height` pixels high, the selection in highlight colours.
void Items(HDC dc, const WindowView& v, const RECT& inside, int height) {
  int y = inside.top;
  for (size_t i = 0; i < v.items.size() && y < inside.bottom; ++i, y += height) {
    const RECT row{inside.left, y, inside.right, y + height};
    const bool selected = static_cast<int>(i) == v.selection;
    if (selected) Fill(dc, row, COLOR_HIGHLIGHT);
    Text(dc, v.items[i], RECT{row.left + 2, row.top, row.right - 2, row.bottom}, Align::Left, v.enabled, false,
         GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  }
}

int ItemHeight(HDC dc) {
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(dc, &tm)) return 13;
  return std::max<int>(13, tm.tmHeight + 1);
}

void PaintButton(HDC dc, const WindowView& v, const RECT& r) {
  const DWORD type = v.style & BS_TYPEMASK;
  const int h = r.bottom - r.top;
  if (type == BS_GROUPBOX) {
    SIZE size{};
    const std::u16string text = WithoutMnemonics(v.text);
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &size);
    const int line = std::max<int>(size.cy / 2, 0);
    Etched(dc, RECT{r.left, r.top + line, r.right, r.bottom});
    if (!text.empty()) {
      const RECT label{r.left + 8, r.top, std::min<LONG>(r.left + 12 + size.cx, r.right), r.top + size.cy};
      Fill(dc, label, COLOR_BTNFACE);
      Text(dc, v.text, RECT{label.left + 2, label.top, label.right, label.bottom}, Align::Left, v.enabled, true);
      NoteCut(text, size.cx, r.right - 1 - (label.left + 2));
    }
    return;
  }
  const bool check = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
  const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  if (check || radio) {
    const int box = 13;
    const RECT b{r.left, r.top + (h - box) / 2, r.left + box, r.top + (h - box) / 2 + box};
    if (check) {
      const RECT inside = Sunken(dc, b);
      Fill(dc, inside, v.checked == BST_INDETERMINATE || !v.enabled ? COLOR_BTNFACE : COLOR_WINDOW);
      if (v.checked != BST_UNCHECKED)
        CheckMark(dc, b, v.checked == BST_INDETERMINATE || !v.enabled ? GetSysColor(COLOR_GRAYTEXT) : kBlack);
    } else {
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
      HGDIOBJ oldPen = SelectObject(dc, pen);
      HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(v.enabled ? COLOR_WINDOW : COLOR_BTNFACE));
      Ellipse(dc, b.left, b.top, b.right, b.bottom);
      if (v.checked == BST_CHECKED) {
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        SelectObject(dc, GetStockObject(BLACK_PEN));
        Ellipse(dc, b.left + 4, b.top + 4, b.right - 4, b.bottom - 4);
      }
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
      DeleteObject(pen);
    }
    NoteCut(WithoutMnemonics(v.text), Text(dc, v.text, RECT{b.right + 4, r.top, r.right, r.bottom}, Align::Left, v.enabled),
            r.right - (b.right + 4));
    if (v.focused) {
      const RECT focus{b.right + 2, r.top + 1, r.right, r.bottom - 1};
      DrawFocusRect(dc, &focus);
    }
    return;
  }
  // Push buttons: the default one has a black ring around its frame.
  RECT frame = r;
  if (v.isDefault) {
    Ring(dc, frame, kBlack, kBlack);
    frame = Inset(frame, 1);
  }
  const RECT inside = Raised(dc, frame);
  NoteCut(WithoutMnemonics(v.text), Text(dc, v.text, inside, Align::Center, v.enabled), inside.right - inside.left);
  if (v.focused) {
    const RECT focus = Inset(inside, 2);
    DrawFocusRect(dc, &focus);
  }
}

void PaintStatic(HDC dc, const WindowView& v, const RECT& r) {
  const DWORD type = v.style & SS_TYPEMASK;
  if (type == SS_ICON || type == SS_BITMAP) {
    // A picture static without its picture shows nothing; with one, its place is framed.
    if (SendMessageW(v.window, STM_GETIMAGE, 0, 0) != 0) Sunken(dc, r);
    return;
  }
  if (type == kStaticSimple || type == kStaticNoWrap) {
    NoteCut(WithoutMnemonics(v.text), Text(dc, v.text, r, Align::Left, v.enabled, true), r.right - r.left);
    return;
  }
  const Align align = type == SS_CENTER ? Align::Center : type == SS_RIGHT ? Align::Right : Align::Left;
  WrappedText(dc, v.text, r, align, v.enabled, (v.style & kStaticNoPrefix) == 0);
}

void PaintEdit(HDC dc, const WindowView& v, const RECT& r, bool rich) {
  const RECT inside = Sunken(dc, r);
  const bool readOnly = (v.style & ES_READONLY) != 0;
  if (rich) FillColor(dc, inside, v.background);
  else Fill(dc, inside, v.enabled && !readOnly ? COLOR_WINDOW : COLOR_BTNFACE);
  const RECT field{inside.left + 2, inside.top + 1, inside.right - 2, inside.bottom};
  NoteCut(WithoutMnemonics(v.text),
          Text(dc, v.text, field, Align::Left, v.enabled, true, GetSysColor(COLOR_WINDOWTEXT)), field.right - field.left);
}

void PaintCombo(HDC dc, const WindowView& v, const RECT& r) {
  const int height = ItemHeight(dc);
  const DWORD type = v.style & 0x3;
  // The field: the selected item, or the edit's text.
  const RECT field{r.left, r.top, r.right, std::min<LONG>(r.bottom, r.top + height + 8)};
  const RECT inside = Sunken(dc, field);
  Fill(dc, inside, v.enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  const std::u16string shown =
      v.selection >= 0 && static_cast<size_t>(v.selection) < v.items.size() ? v.items[static_cast<size_t>(v.selection)]
                                                                            : v.text;
  const int arrow = type == CBS_SIMPLE ? 0 : std::min<int>(16, inside.right - inside.left);
  const RECT text{inside.left + 2, inside.top, inside.right - arrow - 1, inside.bottom};
  LONG needed = 0;
  if (type == CBS_DROPDOWNLIST && v.focused) {
    Fill(dc, RECT{text.left - 1, text.top + 1, text.right, text.bottom - 1}, COLOR_HIGHLIGHT);
    needed = Text(dc, shown, text, Align::Left, v.enabled, false, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    needed = Text(dc, shown, text, Align::Left, v.enabled, false, GetSysColor(COLOR_WINDOWTEXT));
  }
  NoteCut(WithoutMnemonics(shown), needed, text.right - text.left);
  if (arrow > 0) ArrowButton(dc, RECT{inside.right - arrow, inside.top, inside.right, inside.bottom}, 0, v.enabled);
  if (type == CBS_SIMPLE && field.bottom < r.bottom) {
    const RECT list = Sunken(dc, RECT{r.left, field.bottom, r.right, r.bottom});
    Fill(dc, list, COLOR_WINDOW);
    Items(dc, v, list, height);
    NoteListCut(v, list, height);
  }
}

void PaintList(HDC dc, const WindowView& v, const RECT& r) {
  const RECT inside = Sunken(dc, r);
  Fill(dc, inside, COLOR_WINDOW);
  Items(dc, v, inside, ItemHeight(dc));
  NoteListCut(v, inside, ItemHeight(dc));
}

// A scroll bar or a trackbar's channel: its thumb at the position within the range.
void PaintScrollBar(HDC dc, const WindowView& v, const RECT& r) {
  const bool vertical = (v.style & SBS_VERT) != 0;
  FillColor(dc, r, GetSysColor(COLOR_SCROLLBAR));
  const int length = vertical ? r.bottom - r.top : r.right - r.left;
  const int thick = vertical ? r.right - r.left : r.bottom - r.top;
  const int button = std::min(thick, length / 2);
  if (vertical) {
    ArrowButton(dc, RECT{r.left, r.top, r.right, r.top + button}, 1, v.enabled);
    ArrowButton(dc, RECT{r.left, r.bottom - button, r.right, r.bottom}, 0, v.enabled);
  } else {
    ArrowButton(dc, RECT{r.left, r.top, r.left + button, r.bottom}, 2, v.enabled);
    ArrowButton(dc, RECT{r.right - button, r.top, r.right, r.bottom}, 3, v.enabled);
  }
  const int track = length - 2 * button - button;
  if (track <= 0 || v.maximum <= v.minimum) return;
  const int at = button + static_cast<int>(static_cast<long long>(track) * (v.position - v.minimum) / (v.maximum - v.minimum));
  const RECT thumb = vertical ? RECT{r.left, r.top + at, r.right, r.top + at + button}
                              : RECT{r.left + at, r.top, r.left + at + button, r.bottom};
  Fill(dc, thumb, COLOR_BTNFACE);
  Raised(dc, thumb);
}

void PaintTrackbar(HDC dc, const WindowView& v, const RECT& r) {
  const bool vertical = (v.style & TBS_VERT) != 0;
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const RECT channel = vertical ? RECT{cx - 2, r.top + 8, cx + 2, r.bottom - 8} : RECT{r.left + 8, cy - 2, r.right - 8, cy + 2};
  Sunken(dc, channel);
  const int length = vertical ? channel.bottom - channel.top : channel.right - channel.left;
  const int span = std::max(1, v.maximum - v.minimum);
  const int at = static_cast<int>(static_cast<long long>(length) * (v.position - v.minimum) / span);
  const RECT thumb = vertical ? RECT{cx - 9, channel.top + at - 5, cx + 9, channel.top + at + 5}
                              : RECT{channel.left + at - 5, cy - 9, channel.left + at + 5, cy + 9};
  Fill(dc, thumb, COLOR_BTNFACE);
  Raised(dc, thumb);
}

void PaintUpDown(HDC dc, const WindowView& v, const RECT& r) {
  if ((v.style & UDS_HORZ) != 0) {
    const int mid = (r.left + r.right) / 2;
    ArrowButton(dc, RECT{r.left, r.top, mid, r.bottom}, 2, v.enabled);
    ArrowButton(dc, RECT{mid, r.top, r.right, r.bottom}, 3, v.enabled);
  } else {
    const int mid = (r.top + r.bottom) / 2;
    ArrowButton(dc, RECT{r.left, r.top, r.right, mid}, 1, v.enabled);
    ArrowButton(dc, RECT{r.left, mid, r.right, r.bottom}, 0, v.enabled);
  }
}

bool OwnerDrawn(const WindowView& v) {
  if (SameClass(v.className, u"Button")) return (v.style & BS_TYPEMASK) == BS_OWNERDRAW;
  if (SameClass(v.className, u"Static")) return (v.style & SS_TYPEMASK) == SS_OWNERDRAW;
  if (SameClass(v.className, u"ListBox")) return (v.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
  if (SameClass(v.className, u"ComboBox")) return (v.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
  return false;
}

// Paints a control whose top-left lies at `at` of the raster: on the picture's DC moved there and clipped
// to the control, or by its owner on a DC of its own part.
void PaintControl(HWND top, HDC dc, POINT origin, const WindowView& v, POINT at) {
  const LONG w = v.rect.right - v.rect.left, h = v.rect.bottom - v.rect.top;
  if (w <= 0 || h <= 0) return;
  const RECT part{at.x, at.y, at.x + w, at.y + h};
  const RECT r{0, 0, w, h};
  const int saved = SaveDC(dc);
  // The picture's DC has its part's origin in its viewport origin: the control's place is added to it.
  POINT base{};
  SetViewportOrgEx(dc, 0, 0, &base);
  SetViewportOrgEx(dc, base.x + at.x - origin.x, base.y + at.y - origin.y, nullptr);
  IntersectClipRect(dc, 0, 0, w, h);
  tControl = v.id;
  const std::u16string& c = v.className;
  if (OwnerDrawn(v)) {
    // The owner paints the control (an owner-drawn list's frame and background are the control's).
    if (SameClass(c, u"ListBox")) {
      const RECT inside = Sunken(dc, r);
      Fill(dc, inside, COLOR_WINDOW);
      const auto height = static_cast<int>(SendMessageW(v.window, LB_GETITEMHEIGHT, 0, 0));
      if (height > 0) NoteListCut(v, inside, height);
      Part items(top, RECT{part.left + 2, part.top + 2, part.right - 2, part.bottom - 2});
      if (items.dc() != nullptr) winplat::control::DrawControl(v.window, items.dc());
    } else if (SameClass(c, u"ComboBox")) {
      // The field shows the selected item alone, which the owner draws (ODS_COMBOBOXEDIT).
      constexpr UINT kComboEdit = 0x1000;
      const int measured = static_cast<int>(SendMessageW(v.window, CB_GETITEMHEIGHT, 0, 0));
      const int height = measured > 0 ? measured : ItemHeight(dc);
      const RECT field{0, 0, w, std::min<LONG>(h, height + 6)};
      const RECT inside = Sunken(dc, field);
      Fill(dc, inside, v.enabled ? COLOR_WINDOW : COLOR_BTNFACE);
      const LONG arrow = std::min<LONG>(16, inside.right - inside.left);
      ArrowButton(dc, RECT{inside.right - arrow, inside.top, inside.right, inside.bottom}, 0, v.enabled);
      Part item(top, RECT{part.left + inside.left, part.top + inside.top, part.left + inside.right - arrow,
                          part.top + inside.bottom});
      if (item.dc() != nullptr && v.selection >= 0) {
        DRAWITEMSTRUCT draw{ODT_COMBOBOX,
                            static_cast<UINT>(v.id),
                            static_cast<UINT>(v.selection),
                            ODA_DRAWENTIRE,
                            kComboEdit | (v.enabled ? 0 : ODS_DISABLED),
                            v.window,
                            item.dc(),
                            RECT{0, 0, inside.right - arrow - inside.left, inside.bottom - inside.top},
                            static_cast<ULONG_PTR>(SendMessageW(v.window, CB_GETITEMDATA, static_cast<WPARAM>(v.selection), 0))};
        SendMessageW(v.parent, WM_DRAWITEM, static_cast<WPARAM>(v.id), reinterpret_cast<LPARAM>(&draw));
      }
    } else {
      Part own(top, part);
      if (own.dc() != nullptr) winplat::control::DrawControl(v.window, own.dc());
    }
  } else if (SameClass(c, u"Button")) {
    PaintButton(dc, v, r);
  } else if (SameClass(c, u"Static")) {
    PaintStatic(dc, v, r);
  } else if (SameClass(c, u"Edit")) {
    PaintEdit(dc, v, r, false);
  } else if (SameClass(c, RICHEDIT_CLASSW)) {
    PaintEdit(dc, v, r, true);
  } else if (SameClass(c, u"ComboBox")) {
    PaintCombo(dc, v, r);
  } else if (SameClass(c, u"ListBox")) {
    PaintList(dc, v, r);
  } else if (SameClass(c, u"ScrollBar")) {
    PaintScrollBar(dc, v, r);
  } else if (SameClass(c, TRACKBAR_CLASSW)) {
    PaintTrackbar(dc, v, r);
  } else if (SameClass(c, UPDOWN_CLASSW)) {
    PaintUpDown(dc, v, r);
  }
  RestoreDC(dc, saved);
}

// Notes the labels among the children (statics, check boxes and radio buttons) whose first line of text a
// group box's top frame line runs through.
void NoteCrossedLabels(HDC dc, const std::vector<WindowView>& children) {
  if (tCuts == nullptr) return;
  const int height = LineHeight(dc);
  for (const WindowView& group : children) {
    if (!SameClass(group.className, u"Button") || (group.style & BS_TYPEMASK) != BS_GROUPBOX) continue;
    const std::u16string caption = WithoutMnemonics(group.text);
    const LONG line = group.rect.top + (caption.empty() ? height : Extent(dc, caption).cy) / 2;
    for (const WindowView& label : children) {
      const std::u16string text = WithoutMnemonics(label.text);
      if (text.empty() || label.window == group.window) continue;
      LONG top = 0;
      if (SameClass(label.className, u"Static")) {
        const DWORD type = label.style & SS_TYPEMASK;
        if (type == SS_ICON || type == SS_BITMAP || type == SS_OWNERDRAW) continue;
        top = label.rect.top;
      } else if (SameClass(label.className, u"Button")) {
        const DWORD type = label.style & BS_TYPEMASK;
        const bool box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
                         type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        if (!box) continue;
        top = (label.rect.top + label.rect.bottom - height) / 2;
      } else {
        continue;
      }
      const bool across = label.rect.left < group.rect.right && label.rect.right > group.rect.left;
      if (across && line >= top && line < top + height)
        tCuts->push_back({label.id, text, Extent(dc, text).cx, 0, group.id});
    }
  }
}

// Paints the window at `at` of its top-level window's raster (the picture's DC has its origin at
// `origin`): its face, then its visible children in creation order (a child dialog with its own
// children), depth-limited.
void PaintTree(HWND top, HDC dc, POINT origin, HWND window, POINT at, int depth) {
  WindowView self;
  if (depth > 16 || !winplat::control::ViewWindow(window, self)) return;
  const LONG w = self.rect.right - self.rect.left, h = self.rect.bottom - self.rect.top;
  if (w <= 0 || h <= 0) return;
  Fill(dc, RECT{at.x - origin.x, at.y - origin.y, at.x - origin.x + w, at.y - origin.y + h}, COLOR_BTNFACE);
  std::vector<WindowView> shown;
  for (HWND child : self.children) {
    WindowView v;
    if (winplat::control::ViewWindow(child, v) && v.visible) shown.push_back(std::move(v));
  }
  NoteCrossedLabels(dc, shown);
  for (const WindowView& v : shown) {
    const HWND child = v.window;
    const POINT place{at.x + v.rect.left, at.y + v.rect.top};
    if (!v.children.empty() && !SameClass(v.className, u"ComboBox")) PaintTree(top, dc, origin, child, place, depth + 1);
    else PaintControl(top, dc, origin, v, place);
  }
}

// Paints the window at `at` of the raster on one DC of the part it covers.
void PaintWindow(HWND top, HWND window, POINT at, LONG width, LONG height) {
  Part picture(top, RECT{at.x, at.y, at.x + width, at.y + height});
  if (picture.dc() != nullptr) PaintTree(top, picture.dc(), at, window, at, 0);
}

// The top-level window of a window: its last ancestor.
HWND TopOf(HWND window) {
  for (int depth = 0; depth < 1024; ++depth) {
    HWND parent = GetParent(window);
    if (parent == nullptr) break;
    window = parent;
  }
  return window;
}

// Writes part of the window's raster as a PNG; a file that could not be written leaves errno at its cause
// (0 for any other failure).
bool WritePng(HWND top, const RECT& area, const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, area.right - area.left, area.bottom - area.top);
  bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_surface_flush(surface);
    ok = wingdi::ReadWindowArea(top, area, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)),
                                cairo_image_surface_get_stride(surface));
    cairo_surface_mark_dirty(surface);
  }
  errno = 0;
  ok = ok && wingdi::WritePngFile(surface, path);
  const int failure = ok ? 0 : errno;
  cairo_surface_destroy(surface);
  errno = failure;
  return ok;
}

// The place of a window in its top-level window's raster.
POINT PlaceOf(HWND window, HWND top) {
  RECT mine{}, theirs{};
  GetWindowRect(window, &mine);
  GetWindowRect(top, &theirs);
  return POINT{mine.left - theirs.left, mine.top - theirs.top};
}

// Makes the top-level window's raster at least this large (painting it anew).
bool EnsureRaster(HWND top, LONG width, LONG height) {
  const SIZEL size = wingdi::WindowRasterSize(top);
  if (size.cx >= width && size.cy >= height) return true;
  return gdic::SetWindowRaster(top, std::max(size.cx, width), std::max(size.cy, height));
}

}  // namespace

namespace winplat::gdi::control {

bool RenderWindow(HWND window, const std::string& pngPath, std::vector<CutText>* cuts) {
  WindowView v;
  if (window == nullptr || !winplat::control::ViewWindow(window, v)) return false;
  const LONG w = v.rect.right - v.rect.left, h = v.rect.bottom - v.rect.top;
  if (w <= 0 || h <= 0) return false;
  const HWND top = TopOf(window);
  const POINT at = window == top ? POINT{0, 0} : PlaceOf(window, top);
  if (at.x < 0 || at.y < 0 || !EnsureRaster(top, at.x + w, at.y + h)) return false;
  CutSink sink(cuts);
  PaintWindow(top, window, at, w, h);
  return WritePng(top, RECT{at.x, at.y, at.x + w, at.y + h}, pngPath);
}

bool RenderSheet(HWND page, const std::string& pngPath, std::vector<CutText>* cuts) {
  WindowView v, sheet;
  if (page == nullptr || !winplat::control::ViewWindow(page, v) || v.parent == nullptr ||
      !winplat::control::ViewWindow(v.parent, sheet))
    return false;
  const LONG w = v.rect.right - v.rect.left, h = v.rect.bottom - v.rect.top;
  if (w <= 0 || h <= 0) return false;
  // The page lies where the sheet puts its pages, so that what its controls draw on DCs of their own
  // (GetDC) lands where the picture shows them.
  constexpr LONG kMargin = 7, kTab = 21, kButtonW = 75, kButtonH = 23, kGap = 6;
  static_assert(winplat::control::kSheetPageLeft == kMargin + 2 && winplat::control::kSheetPageTop == kMargin + kTab + 2);
  if (v.rect.left != winplat::control::kSheetPageLeft || v.rect.top != winplat::control::kSheetPageTop)
    MoveWindow(page, winplat::control::kSheetPageLeft, winplat::control::kSheetPageTop, w, h, FALSE);
  // A tab for every page of a running sheet in its order; for other windows, their children so far.
  std::vector<winplat::control::SheetTab> tabs = winplat::control::SheetTabs(v.parent);
  if (tabs.empty()) {
    for (HWND child : sheet.children) {
      WindowView tab;
      if (winplat::control::ViewWindow(child, tab)) tabs.push_back({tab.text, child});
    }
  }
  const LONG width = std::max<LONG>(w + 2 * kMargin + 4, 4 * (kButtonW + kGap) + kMargin);
  const LONG height = kMargin + kTab + h + 4 + kMargin + kButtonH + kMargin;
  const HWND top = TopOf(v.parent);
  const POINT at = v.parent == top ? POINT{0, 0} : PlaceOf(v.parent, top);
  if (at.x < 0 || at.y < 0 || !EnsureRaster(top, at.x + width, at.y + height)) return false;
  CutSink sink(cuts);
  {
    Part p(top, RECT{at.x, at.y, at.x + width, at.y + height});
    HDC dc = p.dc();
    if (dc == nullptr) return false;
    Fill(dc, RECT{0, 0, width, height}, COLOR_BTNFACE);
    // The page's frame below the tabs, the tabs of the sheet's pages (the page's own raised).
    const RECT frame{kMargin, kMargin + kTab, kMargin + w + 4, kMargin + kTab + h + 4};
    Ring(dc, frame, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    Ring(dc, Inset(frame, 1), GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
    LONG x = kMargin;
    for (const winplat::control::SheetTab& tab : tabs) {
      const std::u16string title = WithoutMnemonics(tab.title);
      const SIZE size = Extent(dc, title);
      const bool active = tab.page == page;
      const RECT r{active ? x - 2 : x, active ? kMargin : kMargin + 2, x + size.cx + 12 + (active ? 2 : 0),
                   kMargin + kTab + (active ? 1 : 0)};
      Fill(dc, r, COLOR_BTNFACE);
      Line(dc, r.left, r.bottom - 1, r.left, r.top, GetSysColor(COLOR_BTNHIGHLIGHT));
      Line(dc, r.left, r.top, r.right - 1, r.top, GetSysColor(COLOR_BTNHIGHLIGHT));
      Line(dc, r.right - 1, r.top + 1, r.right - 1, r.bottom, GetSysColor(COLOR_3DDKSHADOW));
      Line(dc, r.right - 2, r.top + 1, r.right - 2, r.bottom, GetSysColor(COLOR_BTNSHADOW));
      Text(dc, tab.title, RECT{r.left, r.top, r.right, r.bottom}, Align::Center, true);
      x += size.cx + 12;
    }
    // OK, Cancel, Apply and Help at the bottom right.
    const char16_t* names[] = {u"OK", u"Cancel", u"&Apply", u"Help"};
    LONG left = width - kMargin - 4 * kButtonW - 3 * kGap;
    for (const char16_t* name : names) {
      WindowView button;
      button.className = u"Button";
      button.text = name;
      button.enabled = std::u16string_view(name) != u"&Apply";  // nothing changed yet
      button.isDefault = std::u16string_view(name) == u"OK";
      const RECT r{left, height - kMargin - kButtonH, left + kButtonW, height - kMargin};
      PaintButton(dc, button, r);
      left += kButtonW + kGap;
    }
  }
  PaintWindow(top, page, POINT{at.x + kMargin + 2, at.y + kMargin + kTab + 2}, w, h);
  return WritePng(top, RECT{at.x, at.y, at.x + width, at.y + height}, pngPath);
}

bool RenderMessageBox(const std::u16string& text, UINT type, const std::string& pngPath, std::vector<CutText>* cuts) {
  // The buttons of the style, the default one by MB_DEFBUTTON2 and 3.
  struct Button {
    const char16_t* text;
    int id;
  };
  std::vector<Button> buttons;
  switch (type & 0xF) {
    case MB_OKCANCEL: buttons = {{u"OK", IDOK}, {u"Cancel", IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{u"&Abort", IDABORT}, {u"&Retry", IDRETRY}, {u"&Ignore", IDIGNORE}}; break;
    case MB_YESNOCANCEL: buttons = {{u"&Yes", IDYES}, {u"&No", IDNO}, {u"Cancel", IDCANCEL}}; break;
    case MB_YESNO: buttons = {{u"&Yes", IDYES}, {u"&No", IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{u"&Retry", IDRETRY}, {u"Cancel", IDCANCEL}}; break;
    default: buttons = {{u"OK", IDOK}}; break;
  }
  const size_t chosen = std::min<size_t>((type >> 8) & 0xF, buttons.size() - 1);
  const UINT icon = type & 0xF0;
  HWND box = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(WC_DIALOG), nullptr, WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  if (box == nullptr) return false;
  bool ok = gdic::SetWindowRaster(box, 100, 100);
  // The text's lines at most 320 pixels wide beside the icon, the buttons centred below.
  constexpr LONG kMargin = 12, kIcon = 32, kButtonW = 75, kButtonH = 23, kGap = 6, kWrap = 320;
  LONG textW = 0, textH = 0;
  if (ok) {
    Part measure(box, RECT{0, 0, 100, 100});
    ok = measure.dc() != nullptr;
    if (ok) {
      for (const std::u16string& line : WrapLines(measure.dc(), text, kWrap))
        textW = std::max(textW, Extent(measure.dc(), line).cx);
      textH = static_cast<LONG>(WrapLines(measure.dc(), text, kWrap).size()) * LineHeight(measure.dc());
    }
  }
  const LONG textLeft = kMargin + (icon != 0 ? kIcon + kMargin : 0);
  const LONG rowW = static_cast<LONG>(buttons.size()) * (kButtonW + kGap) - kGap;
  const LONG width = std::max(textLeft + textW + kMargin, rowW + 2 * kMargin);
  const LONG body = std::max(textH, icon != 0 ? kIcon : 0);
  const LONG height = kMargin + body + 14 + kButtonH + kMargin;
  if (ok) {
    MoveWindow(box, 0, 0, width, height, FALSE);
    const LONG textTop = kMargin + std::max<LONG>(0, (body - textH) / 2);
    CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Static"), reinterpret_cast<LPCWSTR>(text.c_str()),
                    WS_CHILD | WS_VISIBLE | SS_LEFT | kStaticNoPrefix, textLeft, textTop, textW + 1, textH, box,
                    reinterpret_cast<HMENU>(static_cast<intptr_t>(0xFFFF)), nullptr, nullptr);
    LONG left = (width - rowW) / 2;
    for (size_t i = 0; i < buttons.size(); ++i, left += kButtonW + kGap) {
      CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Button"), reinterpret_cast<LPCWSTR>(buttons[i].text),
                      WS_CHILD | WS_VISIBLE | (i == chosen ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), left,
                      height - kMargin - kButtonH, kButtonW, kButtonH, box,
                      reinterpret_cast<HMENU>(static_cast<intptr_t>(buttons[i].id)), nullptr, nullptr);
    }
    ok = gdic::SetWindowRaster(box, width, height);
  }
  if (ok) {
    CutSink sink(cuts);
    PaintWindow(box, box, POINT{0, 0}, width, height);
    if (icon != 0) {
      // The icon: a red disc with a cross (stop), a yellow one with "!" (warning), a blue one with "?" or
      // "i" (question, information).
      Part p(box, RECT{kMargin, kMargin, kMargin + kIcon, kMargin + kIcon});
      if (HDC dc = p.dc()) {
        const COLORREF disc = icon == MB_ICONHAND ? RGB(220, 0, 0) : icon == MB_ICONEXCLAMATION ? RGB(250, 200, 0)
                                                                                                : RGB(0, 70, 200);
        HBRUSH brush = CreateSolidBrush(disc);
        HPEN pen = CreatePen(PS_SOLID, 1, disc);
        HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
        Ellipse(dc, 0, 0, kIcon, kIcon);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(brush);
        DeleteObject(pen);
        const COLORREF mark = icon == MB_ICONEXCLAMATION ? kBlack : RGB(255, 255, 255);
        if (icon == MB_ICONHAND) {
          for (int d = -1; d <= 1; ++d) {
            Line(dc, 9 + d, 9, 23 + d, 23, mark);
            Line(dc, 23 + d, 9, 9 + d, 23, mark);
          }
        } else {
          const char16_t* sign = icon == MB_ICONEXCLAMATION ? u"!" : icon == MB_ICONQUESTION ? u"?" : u"i";
          Text(dc, sign, RECT{0, 0, kIcon, kIcon}, Align::Center, true, false, mark, false);
        }
      }
    }
    ok = WritePng(box, RECT{0, 0, width, height}, pngPath);
  }
  const int failure = errno;
  gdic::ForgetWindow(box);
  DestroyWindow(box);
  errno = failure;
  return ok;
}

}  // namespace winplat::gdi::control
