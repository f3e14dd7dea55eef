// The display: its capabilities and colour scheme, and the rasters of top-level windows that GetDC and
// BeginPaint give DCs on. The window tree is winplat's; the engine keeps only a raster per top-level window.
#include "display.h"

#include <cstring>
#include <iterator>
#include <map>

#include "dcdraw.h"
#include "memdc.h"
#include "raster.h"
#include "winplat/errors.h"
#include "winplat/window.h"

namespace wingdi {
namespace {

// Keeps one bitmap raster per top-level window in a map and hands out DCs that draw on it. GetDC,
// BeginPaint and GetPartDC go through WindowDc, which climbs to the top-level window, then finds
// its raster or makes one on first use. SetWindowRaster swaps in a new raster, ForgetWindow drops
// it, and WindowPixels copies it out. The map is used under EngineLock; window-tree calls are made
// before that lock is taken.
constexpr DWORD kInvalidWindow = 1400;  // ERROR_INVALID_WINDOW_HANDLE
constexpr LONG kDisplayWidth = 1024, kDisplayHeight = 768, kDpi = 96;
constexpr SIZEL kDefaultRaster{640, 480};

// The rasters by top-level window; the display's own (GetDC of no window) under null.
std::map<HWND, HBITMAP>& Rasters() {
  // Allocated once and never deleted, so no destructor runs at exit while other code may still use
  // the map.
  static auto* rasters = new std::map<HWND, HBITMAP>();
  return *rasters;
}

// The top-level window of a window: its last ancestor.
HWND TopLevel(HWND window) {
  // The cap of 1024 steps ends the walk even if the parent links form a loop. A window without a
  // parent is its own top.
  for (int depth = 0; depth < 1024; ++depth) {
    HWND parent = GetParent(window);
    if (parent == nullptr) break;
    window = parent;
  }
  return window;
}

// Fills the raster with the scheme's face colour.
void PaintFaceLocked(HBITMAP raster) {
  const auto surface = BitmapSurfaceLocked(raster);
  if (!surface) return;
  const auto bits = BitsOf(&surface->so);
  if (!bits) return;
  const ULONG face = DeviceColorLocked(*surface, *SchemeColor(COLOR_BTNFACE));
  for (LONG y = 0; y < bits->cy; ++y) {
    for (LONG x = 0; x < bits->cx; ++x) SetPixel(bits->Row(y), bits->format, x, face);
  }
}

// Makes (or remakes) the raster of a top-level window.
HBITMAP MakeRasterLocked(HWND top, SIZEL size) {
  // The new raster is made and painted before the old one is dropped, so a failed allocation
  // leaves the old one in the map. Old pixels are not carried over.
  const HBITMAP raster = NewRasterLocked(size);
  if (raster == nullptr) return nullptr;
  PaintFaceLocked(raster);
  if (const auto it = Rasters().find(top); it != Rasters().end()) DropRasterLocked(it->second);
  Rasters()[top] = raster;
  return raster;
}

// A DC on the raster of the window's top-level window; null with the last error.
HDC WindowDc(HWND window, const RECT* part) {
  HWND top = nullptr;
  if (window != nullptr) {
    if (!IsWindow(window)) {
      SetLastError(kInvalidWindow);
      return nullptr;
    }
    top = TopLevel(window);
  }
  // A child window draws at its place in its top-level window's raster, clipped to itself.
  RECT place{};
  // A top-level window at (100, 100) and a child from (130, 150) to (230, 200) give the place (30,
  // 50) to (130, 100). A null window equals its null top and skips this; a part from the caller is
  // passed on without the child's offset.
  if (part == nullptr && window != top) {
    RECT mine{}, theirs{};
    if (GetWindowRect(window, &mine) && GetWindowRect(top, &theirs)) {
      place = RECT{mine.left - theirs.left, mine.top - theirs.top, mine.right - theirs.left, mine.bottom - theirs.top};
      part = &place;
    }
  }
  // Held from lookup to DC creation, so ForgetWindow or SetWindowRaster cannot drop the raster in
  // between.
  std::lock_guard lock(EngineLock());
  HBITMAP raster = nullptr;
  if (const auto it = Rasters().find(top); it != Rasters().end()) {
    raster = it->second;
  } else {
    raster = MakeRasterLocked(top, top == nullptr ? SIZEL{kDisplayWidth, kDisplayHeight} : kDefaultRaster);
  }
  if (raster == nullptr) return nullptr;
  return NewWindowDcLocked(raster, part);
}

}  // namespace

const GDIINFO& DisplayInfo() {
  static const GDIINFO info = [] {
    GDIINFO g{};
    g.ulVersion = 0x5000;
    g.ulTechnology = DT_RASDISPLAY;
    g.ulHorzRes = kDisplayWidth;
    g.ulVertRes = kDisplayHeight;
    // Millimetres, from 25.4 per inch with both sides scaled by ten to stay in integers: 1024 *
    // 254 / 960 gives 270, and 768 gives 203, rounded down.
    g.ulHorzSize = static_cast<ULONG>(kDisplayWidth * 254 / (kDpi * 10));
    g.ulVertSize = static_cast<ULONG>(kDisplayHeight * 254 / (kDpi * 10));
    g.cBitsPixel = 32;
    g.cPlanes = 1;
    g.ulNumColors = static_cast<ULONG>(-1);
    g.flTextCaps = TC_CP_STROKE | TC_RA_ABLE;
    g.ulLogPixelsX = kDpi;
    g.ulLogPixelsY = kDpi;
    g.ulAspectX = 36;
    g.ulAspectY = 36;
    g.ulAspectXY = 51;
    g.szlPhysSize = SIZEL{kDisplayWidth, kDisplayHeight};
    return g;
  }();
  return info;
}

std::optional<COLORREF> SchemeColor(int index) {
  static constexpr COLORREF kFace = RGB(212, 208, 200), kShadow = RGB(128, 128, 128), kNavy = RGB(10, 36, 106);
  // RGB() leaves the top byte zero, so this marker cannot equal a real colour.
  static constexpr COLORREF kNone = 0xFFFFFFFF;
  // Indexed by the COLOR_ value itself, so entries must keep their places; the filler at 25 holds
  // the later ones in line.
  static constexpr COLORREF kScheme[] = {
      RGB(200, 200, 200),  // COLOR_SCROLLBAR
      RGB(0, 128, 128),    // COLOR_BACKGROUND
      RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
      kShadow,             // COLOR_INACTIVECAPTION
      kFace,               // COLOR_MENU
      RGB(255, 255, 255),  // COLOR_WINDOW
      RGB(0, 0, 0),        // COLOR_WINDOWFRAME
      RGB(0, 0, 0),        // COLOR_MENUTEXT
      RGB(0, 0, 0),        // COLOR_WINDOWTEXT
      RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
      kFace,               // COLOR_ACTIVEBORDER
      kFace,               // COLOR_INACTIVEBORDER
      kShadow,             // COLOR_APPWORKSPACE
      kNavy,               // COLOR_HIGHLIGHT
      RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
      kFace,               // COLOR_BTNFACE
      kShadow,             // COLOR_BTNSHADOW
      kShadow,             // COLOR_GRAYTEXT
      RGB(0, 0, 0),        // COLOR_BTNTEXT
      kFace,               // COLOR_INACTIVECAPTIONTEXT
      RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
      RGB(64, 64, 64),     // COLOR_3DDKSHADOW
      kFace,               // COLOR_3DLIGHT
      RGB(0, 0, 0),        // COLOR_INFOTEXT
      RGB(255, 255, 225),  // COLOR_INFOBK
      kNone,               // 25: none
      RGB(0, 0, 128),      // COLOR_HOTLIGHT
      RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
      RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
      kNavy,               // COLOR_MENUHILIGHT
      kFace,               // COLOR_MENUBAR
  };
  if (index < 0 || index >= static_cast<int>(std::size(kScheme)) || kScheme[index] == kNone) return std::nullopt;
  return kScheme[index];
}

SIZEL WindowRasterSize(HWND top) {
  std::lock_guard lock(EngineLock());
  // Looked up by the exact handle, so a child window finds nothing here; null finds the display's
  // own raster once it exists.
  const auto it = Rasters().find(top);
  const auto surface = it == Rasters().end() ? nullptr : BitmapSurfaceLocked(it->second);
  return surface ? surface->so.sizlBitmap : SIZEL{0, 0};
}

bool ReadWindowArea(HWND top, const RECT& area, uint32_t* out, ptrdiff_t stride) {
  std::lock_guard lock(EngineLock());
  const auto it = Rasters().find(top);
  const auto surface = it == Rasters().end() ? nullptr : BitmapSurfaceLocked(it->second);
  const auto bits = surface ? BitsOf(&surface->so) : std::nullopt;
  // Right and bottom are exclusive, so they may equal the raster's size. An empty area is refused
  // too, and nothing is written to out on refusal.
  if (!bits || area.left < 0 || area.top < 0 || area.right > bits->cx || area.bottom > bits->cy ||
      area.left >= area.right || area.top >= area.bottom)
    return false;
  const PaletteView view = surface->EffectivePalette()->View();
  for (LONG y = area.top; y < area.bottom; ++y) {
    // The stride counts bytes, hence the BYTE cast; with area.top 10 and stride 400, row 12 lands
    // 800 bytes into out.
    auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<BYTE*>(out) + stride * (y - area.top));
    if (bits->format == BMF_32BPP && view.type == PAL_BGR) {
      // The raster's own format: blue, green, red and a spare byte.
      const auto* from = reinterpret_cast<const uint32_t*>(bits->Row(y)) + area.left;
      for (LONG x = 0; x < area.right - area.left; ++x) row[x] = from[x] & 0xFFFFFF;
      continue;
    }
    for (LONG x = area.left; x < area.right; ++x) {
      const Rgb c = Decode(view, wingdi::GetPixel(bits->Row(y), bits->format, x));
      row[x - area.left] = (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    }
  }
  return true;
}

}  // namespace wingdi

using namespace wingdi;

// A missing index reads as 0, the same as black; SchemeColor tells the two apart.
DWORD GetSysColor(int index) { return SchemeColor(index).value_or(0); }

HBRUSH GetSysColorBrush(int index) {
  std::lock_guard lock(EngineLock());
  return SysColorBrushLocked(index);
}

HDC GetDC(HWND window) { return WindowDc(window, nullptr); }

int ReleaseDC(HWND, HDC dc) { return ReleaseWindowDc(dc) ? 1 : 0; }

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  if (window == nullptr || paint == nullptr) {
    SetLastError(window == nullptr ? kInvalidWindow : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HDC dc = WindowDc(window, nullptr);
  if (dc == nullptr) return nullptr;
  // Cleared only once a DC exists, so a failed call leaves the caller's structure as it was.
  std::memset(paint, 0, sizeof *paint);
  paint->hdc = dc;
  const HWND top = TopLevel(window);
  if (window != top) {
    GetClientRect(window, &paint->rcPaint);
    return dc;
  }
  // Taken only here because WindowDc takes the same lock itself; that call also made the raster if
  // there was none.
  std::lock_guard lock(EngineLock());
  if (const auto surface = BitmapSurfaceLocked(Rasters()[top])) {
    paint->rcPaint = RECT{0, 0, surface->so.sizlBitmap.cx, surface->so.sizlBitmap.cy};
  }

  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ReleaseWindowDc(paint->hdc);
  return TRUE;
}

namespace winplat::gdi::control {

bool SetWindowRaster(HWND window, LONG width, LONG height) {
  if (window == nullptr || !IsWindow(window) || width <= 0 || height <= 0) return false;
  // Given a child, this replaces the whole raster of its top-level window.
  const HWND top = TopLevel(window);
  std::lock_guard lock(EngineLock());
  return MakeRasterLocked(top, SIZEL{width, height}) != nullptr;
}

HDC GetPartDC(HWND window, const RECT& part) {
  if (window == nullptr) return nullptr;
  return WindowDc(window, &part);
}

bool WindowPixels(HWND window, std::vector<uint32_t>& pixels, LONG& width, LONG& height) {
  // A handle that is no longer a window is used as the key itself, so a destroyed top-level
  // window's pixels stay readable until ForgetWindow. Null reads the display's raster.
  const HWND top = window != nullptr && IsWindow(window) ? TopLevel(window) : window;
  // Size and pixels are read under separate locks; if the raster shrinks in between,
  // ReadWindowArea refuses the area and this returns false.
  const SIZEL size = WindowRasterSize(top);
  if (size.cx <= 0 || size.cy <= 0) return false;
  width = size.cx;
  height = size.cy;
  pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  return ReadWindowArea(top, RECT{0, 0, width, height}, pixels.data(), static_cast<ptrdiff_t>(width) * 4);
}

void ForgetWindow(HWND window) {
  std::lock_guard lock(EngineLock());
  // The handle is not climbed to its top, so this works after the window is gone and does nothing
  // for a child.
  const auto it = Rasters().find(window);
  if (it == Rasters().end()) return;
  DropRasterLocked(it->second);
  Rasters().erase(it);
}

}  // namespace winplat::gdi::control
