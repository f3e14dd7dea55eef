#pragma once
// Internal: the engine's objects and the tables that hand them out. One engine per process; every table
// is guarded by one lock, which is never held while a driver is called.
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "winplat/gdicontrol.h"
#include "winplat/winddi.h"
#include "winplat/winddiui.h"
#include "winplat/lockrank.h"

namespace wingdi {

// The calls of the device context a program that plays the engine registered as its own; null for
// every other handle.
const winplat::gdi::control::ForeignDcCalls* ForeignCalls(HDC dc);

winplat::RankedRecursiveMutex& EngineLock();
// A number that names an object once: handles are never reused, so a deleted one stays refused.
uintptr_t NextSerial();
// A fresh non-zero iUniq.
ULONG NextUniq();

// ---- Colours -------------------------------------------------------------------------------
struct Rgb {
  BYTE r = 0, g = 0, b = 0;
};
Rgb RgbOfColorRef(COLORREF color);
// A palette as the colour code reads it: its type, indexed entries (0x00RRGGBB) and bitfield masks.
struct PaletteView {
  ULONG type = PAL_BGR;
  const ULONG* entries = nullptr;
  ULONG count = 0;
  FLONG masks[3] = {0xF800, 0x07E0, 0x001F};
};
Rgb Decode(const PaletteView& palette, ULONG color);
// An entry of an indexed palette is the nearest colour, but in a palette of greys only (more than black
// and white) the grey nearest the colour's luminance.
ULONG Encode(const PaletteView& palette, Rgb rgb);
// The grey level of a colour, with the weights of the printing system's grey: 76 red, 151 green and 28
// blue in 256ths, rounded up.
BYTE Luminance(Rgb rgb);

struct Palette {
  ULONG mode = PAL_BGR;
  std::vector<ULONG> colors;
  FLONG masks[3] = {0, 0, 0};
  PaletteView View() const;
};
// The palette a surface of the format has when nobody gave it one.
std::shared_ptr<Palette> DefaultPaletteFor(ULONG format);

// ---- Surfaces ------------------------------------------------------------------------------
struct Surface {
  SURFOBJ so{};  // first: the engine hands out its address
  uintptr_t handle = 0;
  // The engine's bits, null for a device surface or the caller's bits. They come zeroed from calloc, which
  // leaves large bitmaps' pages untouched until they are drawn on.
  struct FreeBits {
    void operator()(BYTE* bits) const { std::free(bits); }
  };
  std::unique_ptr<BYTE[], FreeBits> storage;
  // Bits of an area that a DC keeps for its next picture of that size, held while the surface lies over it.
  std::shared_ptr<BYTE> area;
  FLONG hooks = 0;
  bool banding = false;
  std::shared_ptr<Palette> palette;
  int locks = 0;

  Surface();
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  std::shared_ptr<Palette> EffectivePalette() const;
};
std::shared_ptr<Surface> FindSurfaceLocked(HSURF handle);
std::shared_ptr<Surface> FindSurfaceLocked(const SURFOBJ* surface);
// A bitmap the engine uses itself (hatch patterns); registered like any other, never in the handle table.
std::shared_ptr<Surface> MakeBitmapLocked(SIZEL size, ULONG format, FLONG flags, DWORD& error);
// The same over bits of the caller's (rows of `stride` bytes, 0: the format's aligned width), which the
// surface neither owns nor frees.
std::shared_ptr<Surface> MakeBitmapOverLocked(SIZEL size, LONG stride, ULONG format, FLONG flags, BYTE* bits,
                                              DWORD& error);
std::shared_ptr<Palette> FindPaletteLocked(HPALETTE handle);

// ---- Devices -------------------------------------------------------------------------------
struct DriverLibrary {
  HMODULE module = nullptr;
  std::array<PFN, INDEX_LAST> hooks{};
  ULONG version = 0;
  int devices = 0;
  PFN_DrvDisableDriver disable = nullptr;  // the hook table's, else the exported one
  template <class F>
  F Hook(ULONG index) const {
    return reinterpret_cast<F>(hooks[index]);
  }
};

struct Device {
  uintptr_t handle = 0;  // the HDEV
  std::shared_ptr<DriverLibrary> library;
  DHPDEV pdev = nullptr;
  GDIINFO gdiInfo{};
  DEVINFO devInfo{};
  HSURF surface = nullptr;
  DWORD jobId = 0;  // of the document the device prints, 0 outside one
  HDEV Hdev() const { return reinterpret_cast<HDEV>(handle); }
};
std::shared_ptr<Device> FindDeviceLocked(HDEV hdev);
void AddDeviceLocked(const std::shared_ptr<Device>& device);
void RemoveDeviceLocked(const Device& device);
bool IsJobCancelledLocked(DWORD jobId);
ULONG EngineVersion();

// ---- Clips ---------------------------------------------------------------------------------
struct PathRecord {
  FLONG flags = 0;  // PD_BEGINSUBPATH, PD_BEZIERS, PD_CLOSEFIGURE; PD_ENDSUBPATH is worked out
  std::vector<POINTFIX> points;
};
struct Clip {
  CLIPOBJ co{};  // first: the engine hands out its address
  pixman_region32_t region;
  std::vector<RECTL> enumeration;
  size_t next = 0;
  bool started = false;
  // The path a TC_PATHOBJ clip was made from (CLIPOBJ_ppoGetPath answers a copy).
  std::vector<PathRecord> outline;

  Clip();
  ~Clip();
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;
};
Clip* FindClipLocked(const CLIPOBJ* clip);
Clip* NewClipLocked();
// The clip as its public fields state it, cut to rclBounds unless `all`, in right-down order.
std::vector<RECTL> ClipRectangles(const Clip& clip, bool all);
// Whether a pixel lies in the clip (null: everything does).
class ClipTest {
 public:
  explicit ClipTest(const Clip* clip);
  ~ClipTest();
  ClipTest(const ClipTest&) = delete;
  ClipTest& operator=(const ClipTest&) = delete;
  bool Contains(LONG x, LONG y) const;
  // The extent of what the clip lets through; null when it lets everything through.
  const RECTL* Window() const { return everything_ ? nullptr : &window_; }

 private:
  bool everything_ = true;
  pixman_region32_t region_;
  RECTL window_{};
};

// ---- Paths ---------------------------------------------------------------------------------
struct ClipLineRuns {
  POINTFIX a{}, b{};
  std::vector<RUN> runs;
};
struct Path {
  PATHOBJ po{};  // first: the engine hands out its address
  std::vector<PathRecord> records;
  bool figureOpen = false;
  size_t pointCount = 0;     // over all records
  bool allIntegers = true;   // every point on whole pixels
  size_t next = 0;
  std::vector<ClipLineRuns> clipLines;
  size_t clipLine = 0, clipRun = 0;
};
Path* FindPathLocked(const PATHOBJ* path);
Path* NewPathLocked();
bool MoveToLocked(Path& path, POINTFIX point);
bool LineToLocked(Path& path, const POINTFIX* points, ULONG count, bool beziers);
bool CloseFigureLocked(Path& path);

// The cosmetic line walk: pixel p (0 .. n-1) of the line from a to b, the last pixel left out.
// Calls visit(p, x, y) for each (with a window, only for those whose major coordinate lies in it);
// answers n.
template <class Visit>
LONG WalkLine(POINTFIX a, POINTFIX b, Visit&& visit, const RECTL* window = nullptr);

// ---- Translations and brushes ------------------------------------------------------------------
struct Translation {
  XLATEOBJ xo{};  // first: the engine hands out its address
  std::vector<ULONG> vector;
  PaletteView source, destination;
  // XO_TO_MONO from a direct source: this colour becomes 1, every other 0.
  bool toMono = false;
  Rgb monoBackground{};
};
Translation* FindTranslationLocked(const XLATEOBJ* translation);
std::unique_ptr<Translation> MakeTranslationLocked(const Palette& source, const Palette& destination);
void RegisterTranslationLocked(Translation* translation);
void UnregisterTranslationLocked(const Translation* translation);

// The device colour of a COLORREF on a surface.
ULONG DeviceColorLocked(const Surface& surface, COLORREF color);
// Brushes of the drawing calls: a solid device colour, or a pattern bitmap realized on demand by the
// target's driver (hatch below HS_DDI_MAX for a hatch). Deleted with control::DeleteBrush.
BRUSHOBJ* NewSolidBrushLocked(const std::shared_ptr<Surface>& target, ULONG deviceColor);
BRUSHOBJ* NewPatternBrushLocked(const std::shared_ptr<Surface>& target, const std::shared_ptr<Surface>& pattern);

// ---- Walk of a cosmetic line ---------------------------------------------------------------
// The whole pixel nearest a FIX, in 64 bits: every FIX, the largest included, has one.
inline LONG RoundFix(FIX value) { return static_cast<LONG>((int64_t{value} + 8) >> 4); }

template <class Visit>
LONG WalkLine(POINTFIX a, POINTFIX b, Visit&& visit, const RECTL* window) {
  const int64_t dx = int64_t{b.x} - a.x;
  const int64_t dy = int64_t{b.y} - a.y;
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  const FIX aMajor = xMajor ? a.x : a.y, bMajor = xMajor ? b.x : b.y;
  const FIX aMinor = xMajor ? a.y : a.x;
  const int64_t dMinor = xMajor ? dy : dx;
  const int64_t length = xMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
  const LONG m0 = RoundFix(aMajor), m1 = RoundFix(bMajor);
  const LONG n = m1 >= m0 ? m1 - m0 : m0 - m1;
  const LONG step = m1 >= m0 ? 1 : -1;
  int64_t first = 0, last = n;  // pixels [first, last) to visit
  if (window != nullptr) {
    const int64_t lo = xMajor ? window->left : window->top, hi = xMajor ? window->right : window->bottom;
    if (step > 0) {
      first = std::max<int64_t>(first, lo - m0);
      last = std::min<int64_t>(last, hi - m0);
    } else {
      first = std::max<int64_t>(first, int64_t{m0} - hi + 1);
      last = std::min<int64_t>(last, int64_t{m0} - lo + 1);
    }
  }
  for (LONG p = static_cast<LONG>(first); p < last; ++p) {
    // The minor coordinate of the exact line p whole pixels along the major axis, rounded. The product
    // needs more than 64 bits for a line across the whole 28.4 range (2^33 times 2^33).
    const int64_t minor = aMinor + static_cast<int64_t>(16 * static_cast<__int128>(p) * dMinor / length);
    const LONG major = m0 + step * p;
    const LONG minorPixel = static_cast<LONG>((minor + 8) >> 4);
    if (xMajor) {
      visit(p, major, minorPixel);
    } else {
      visit(p, minorPixel, major);
    }
  }
  return n;
}

}  // namespace wingdi
