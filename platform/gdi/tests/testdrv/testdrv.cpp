// The recording test driver (see testdrv.h).
#include "testdrv/testdrv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "winplat/winddiui.h"

namespace {

// Turns the calls a printer driver gets into text lines that a test can compare. DrvEnableDriver
// hands out the g_hooks table; the hooks behind it draw nothing, but format their arguments
// through the text helpers, append a line to g_log and answer as g_settings says. EnablePDEV
// creates the TestPdev that comes back in later calls as the DHPDEV, EnableSurface hangs a surface
// on it, and DisableSurface has to run before DisablePDEV, which frees it. Settings, log and last
// surface are globals shared by all devices, and tests change them in place through the exported
// pointers.
TestDriverSettings g_settings;
std::vector<std::string> g_log;
// The surface created last, by whichever device. DisableSurface clears it when that surface goes,
// so that TestDriverGetSurface does not answer a deleted handle.
HSURF g_lastSurface = nullptr;

// The driver's own record of a device. The engine sees it as an opaque DHPDEV, and the casts back
// in the hooks rely on EnablePDEV having made it.
struct TestPdev {
  int id;
  // Kept from EnablePDEV because EnableSurface gets no HDEV, yet needs one for
  // EngAssociateSurface.
  HDEV hdev = nullptr;
  HPALETTE palette = nullptr;
  // Stays null when EnableSurface answered another device's surface; DisableSurface then has
  // nothing to delete.
  HSURF surface = nullptr;
};

// Characters from 0x80 up become '?', so the log stays plain ASCII; a null pointer gives an empty
// string.
std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

// A null device gives 0. Numbering starts at 1 by default, so a 0 in the log then means that no
// device was passed.
int IdOf(DHPDEV pdev) { return pdev == nullptr ? 0 : reinterpret_cast<TestPdev*>(pdev)->id; }
int IdOf(const SURFOBJ* surface) { return surface == nullptr ? 0 : IdOf(surface->dhpdev); }

void Log(const std::string& line) { g_log.push_back(line); }

// Pads to six digits, so 0xFF becomes "0000FF"; larger values take up to eight digits, which the
// buffer holds.
std::string Hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value));
  return text;
}

// Creates the device record and fills the two capability blocks. The record and its palette live
// until DisablePDEV.
DHPDEV EnablePDEV(DEVMODEW* devMode, LPWSTR port, ULONG, HSURF*, ULONG capsSize, ULONG* caps, ULONG devInfoSize,
                  DEVINFO* devInfo, HDEV hdev, LPWSTR device, HANDLE) {
  // Numbers are handed out in order of creation and not reused, so log lines of an old and a new
  // device can be told apart during a reset.
  auto* pdev = new TestPdev{g_settings.nextPdevId++};
  pdev->hdev = hdev;
  Log("DrvEnablePDEV " + std::to_string(pdev->id) + " port=" + Narrow(port) + " device=" + Narrow(device) +
      " copies=" + (devMode != nullptr ? std::to_string(devMode->dmCopies) : std::string("none")));
  GDIINFO gdi{};
  gdi.ulVersion = 0x500;
  gdi.ulTechnology = DT_RASPRINTER;
  // Sizes in millimetres fit the pixel counts below: 4800 pixels at 600 per inch are 8 inches or
  // 203 mm, and 6600 are 11 inches or 279 mm.
  gdi.ulHorzSize = 203;
  gdi.ulVertSize = 279;
  // Only the pixel counts drop to 0 for zeroResolution; the millimetre sizes and the 600 per inch
  // stay.
  gdi.ulHorzRes = g_settings.zeroResolution ? 0 : 4800;
  gdi.ulVertRes = g_settings.zeroResolution ? 0 : 6600;
  gdi.cBitsPixel = 24;
  gdi.cPlanes = 1;
  gdi.ulNumColors = 0xFFFFFF;
  gdi.ulLogPixelsX = gdi.ulLogPixelsY = 600;
  gdi.flTextCaps = TC_OP_CHARACTER | TC_SA_DOUBLE;
  gdi.ulAspectX = gdi.ulAspectY = 600;
  // The diagonal of the two aspects: the square root of 600² + 600² is about 848.
  gdi.ulAspectXY = 848;
  gdi.ptlPhysOffset = POINTL{100, 100};
  gdi.szlPhysSize = SIZEL{5100, 6600};
  // Copies no more than the caller has room for, so a caller with a shorter GDIINFO gets its
  // leading fields and nothing is written past its end. The DEVINFO below is handled the same way.
  std::memcpy(caps, &gdi, capsSize < sizeof gdi ? capsSize : sizeof gdi);
  DEVINFO info{};
  info.flGraphicsCaps = g_settings.graphicsCaps;
  // Has to agree with the format EnableSurface picks from the same setting, so `indexed` must not
  // change between the two calls.
  info.iDitherFormat = g_settings.indexed ? BMF_8BPP : BMF_24BPP;
  info.cxDither = info.cyDither = 2;
  if (g_settings.indexed) {
    // Index 0 is black and index 1 is white; the indices DitherColor writes refer to this order.
    ULONG colors[2] = {0x000000, 0xFFFFFF};
    pdev->palette = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
  } else {
    pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  }
  info.hpalDefault = pdev->palette;
  std::memcpy(devInfo, &info, devInfoSize < sizeof info ? devInfoSize : sizeof info);
  return reinterpret_cast<DHPDEV>(pdev);
}

void CompletePDEV(DHPDEV pdev, HDEV) { Log("DrvCompletePDEV " + std::to_string(IdOf(pdev))); }

// The number is logged first, because the record is gone after the delete. The palette from
// EnablePDEV is released here too, so pdev must not be null.
void DisablePDEV(DHPDEV pdev) {
  Log("DrvDisablePDEV " + std::to_string(IdOf(pdev)));
  auto* p = reinterpret_cast<TestPdev*>(pdev);
  EngDeletePalette(p->palette);
  delete p;
}

// Logs the old device before the new one. No state moves from one record to the other.
BOOL ResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
  Log("DrvResetPDEV " + std::to_string(IdOf(oldPdev)) + " " + std::to_string(IdOf(newPdev)));
  return g_settings.refuseReset ? FALSE : TRUE;
}

HSURF EnableSurface(DHPDEV pdev) {
  auto* p = reinterpret_cast<TestPdev*>(pdev);
  Log("DrvEnableSurface " + std::to_string(p->id));
  // Returns before p->surface is set, so this device never owns the borrowed surface. If no
  // surface exists yet, the setting has no effect and a surface is created as usual.
  if (g_settings.foreignSurface && g_lastSurface != nullptr) return g_lastSurface;
  p->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), SIZEL{4800, 6600},
                                      g_settings.indexed ? BMF_8BPP : BMF_24BPP);
  // The hook flags are read at this moment, so a test has to set them before the surface is
  // enabled; later changes do not reach this surface.
  EngAssociateSurface(p->surface, p->hdev, g_settings.hooks);
  if (g_settings.banding) EngMarkBandingSurface(p->surface);
  g_lastSurface = p->surface;
  return p->surface;
}

void DisableSurface(DHPDEV pdev) {
  auto* p = reinterpret_cast<TestPdev*>(pdev);
  Log("DrvDisableSurface " + std::to_string(p->id));
  if (p->surface != nullptr) EngDeleteSurface(p->surface);
  if (g_lastSurface == p->surface) g_lastSurface = nullptr;
  // Clearing the handle keeps a second call from deleting the surface again.
  p->surface = nullptr;
}

BOOL StartDoc(SURFOBJ* surface, LPWSTR name, DWORD jobId) {
  Log("DrvStartDoc " + std::to_string(IdOf(surface)) + " " + Narrow(name) + " job=" + std::to_string(jobId));
  return TRUE;
}
BOOL EndDoc(SURFOBJ* surface, FLONG flags) {
  Log("DrvEndDoc " + std::to_string(IdOf(surface)) + " flags=" + std::to_string(flags));
  return TRUE;
}
BOOL StartPage(SURFOBJ* surface) {
  // Asks the engine for the abort state during the call, so the log shows what a driver would
  // learn at the start of a page.
  Log("DrvStartPage " + std::to_string(IdOf(surface)) + " abort=" + std::to_string(EngCheckAbort(surface)));
  return TRUE;
}
BOOL SendPage(SURFOBJ* surface) {
  Log("DrvSendPage " + std::to_string(IdOf(surface)));
  return TRUE;
}

// For the input "abc" and an output of at least 3 bytes, the output becomes "cba" and the answer
// is 4. The answer is the same when the output is too small and nothing is written.
ULONG Escape(SURFOBJ* surface, ULONG code, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output) {
  Log("DrvEscape " + std::to_string(IdOf(surface)) + " code=" + std::to_string(code) +
      " in=" + std::to_string(inputSize) + " out=" + std::to_string(outputSize));
  // Answers the input reversed when there is room for it, and the input size plus 1.
  if (input != nullptr && output != nullptr && outputSize >= inputSize) {
    for (ULONG i = 0; i < inputSize; ++i) static_cast<char*>(output)[i] = static_cast<char*>(input)[inputSize - 1 - i];
  }
  return inputSize + 1;
}

// Logs the pattern, mask and translation, then stores the hatch number in the realized brush,
// where BrushText finds it again.
BOOL RealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* translation,
                  ULONG hatch) {
  std::string line = "DrvRealizeBrush " + std::to_string(IdOf(target)) + " hatch=" + std::to_string(hatch);
  if (pattern != nullptr) {
    line += " pattern=" + std::to_string(pattern->sizlBitmap.cx) + "x" + std::to_string(pattern->sizlBitmap.cy) +
            "/" + std::to_string(pattern->iBitmapFormat) + " rows=";
    // Only one-bit patterns have their rows listed, and only the first byte of a row, which covers
    // a pattern 8 pixels wide. A row with its leftmost and rightmost pixels set shows as "81".
    for (LONG y = 0; y < pattern->sizlBitmap.cy && pattern->iBitmapFormat == BMF_1BPP; ++y) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02X", static_cast<BYTE*>(pattern->pvScan0)[y * pattern->lDelta]);
      line += byte;
    }
  }
  line += mask == nullptr ? " mask=none" : " mask";
  if (translation != nullptr) {
    line += " xlate=" + std::to_string(translation->cEntries) + ":";
    for (ULONG i = 0; i < translation->cEntries; ++i) line += (i == 0 ? "" : ",") + Hex(translation->pulXlate[i]);
  }
  Log(line);
  // Eight bytes hold the two ULONGs written below. The engine owns this memory, so nothing here
  // frees it.
  auto* realized = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(brush, 8));
  if (realized == nullptr) return FALSE;
  realized[0] = 0x52424E44;
  realized[1] = hatch;
  return TRUE;
}

// Shared by the table hook and the exported function. The callback runs while `enabled` is still
// true, so it can observe the library in the middle of being disabled.
void Disabled() {
  if (g_settings.whileDisabling != nullptr) g_settings.whileDisabling();
  g_settings.enabled = false;
}

void DisableDriver() {
  Log("DrvDisableDriver");
  Disabled();
}

// ---- Drawing hooks: each logs its call with its objects, and answers FALSE when told to refuse ----
std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}
// FIX has four fraction bits, so 24 is printed as "1.5" and 160 as "10".
std::string Fix(FIX v) { return Num(v / 16.0); }
std::string Rect(const RECTL& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// A path as records: M(x,y) starts a sub-path, L lines, B Bézier points, Z closes; flags first.
std::string PathText(PATHOBJ* path) {
  if (path == nullptr) return "none";
  std::string text;
  if ((path->fl & PO_BEZIERS) != 0) text += "bez ";
  if ((path->fl & PO_ELLIPSE) != 0) text += "ell ";
  // Restarts the enumeration, so the text begins with the first record even if the path was walked
  // before.
  PATHOBJ_vEnumStart(path);
  PATHDATA data;
  BOOL more = TRUE;
  size_t shown = 0;
  while (more) {
    // The record is filled in even on the call that answers FALSE, which just means that none
    // follow. The points are therefore handled before `more` is tested; stopping at once would
    // lose the last record.
    more = PATHOBJ_bEnum(path, &data);
    for (ULONG i = 0; i < data.count; ++i) {
      if (++shown > 256) return text + "...";  // a long path is cut short in the log
      // Only the first point of a record that begins a sub-path is a move. A closed triangle in
      // one record reads "M(0,0)L(10,0)L(0,10)Z".
      const bool first = i == 0 && (data.flags & PD_BEGINSUBPATH) != 0;
      text += first ? "M" : (data.flags & PD_BEZIERS) != 0 ? "B" : "L";
      text += "(" + Fix(data.pptfx[i].x) + "," + Fix(data.pptfx[i].y) + ")";
    }
    if ((data.flags & PD_CLOSEFIGURE) != 0) text += "Z";
  }
  return text;
}

// The first letter tells the kind: T for trivial, R for one rectangle, P for a path and C for a
// list of rectangles.
std::string ClipText(CLIPOBJ* clip) {
  if (clip == nullptr) return "none";
  if (clip->iDComplexity == DC_TRIVIAL) return "T";
  if (clip->iDComplexity == DC_RECT) return "R" + Rect(clip->rclBounds);
  if (clip->iMode == TC_PATHOBJ) {
    PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
    std::string text = "P[" + PathText(path) + "]";
    // The path from CLIPOBJ_ppoGetPath belongs to the caller, so it is deleted once its text is
    // made.
    EngDeletePath(path);
    return text;
  }
  const ULONG count = CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  std::string text = "C" + std::to_string(count) + Rect(clip->rclBounds);
  // Has the layout of ENUMRECTS, a count followed by rectangles, with room for 8 of them per
  // batch.
  struct {
    ULONG c;
    RECTL rects[8];
  } buffer;
  BOOL more = TRUE;
  int shown = 0;
  while (more) {
    more = CLIPOBJ_bEnum(clip, sizeof buffer, &buffer.c);
    // At most three rectangles are written out, while the loop still walks the remaining batches
    // to the end. The count and bounds in front describe the whole region.
    for (ULONG i = 0; i < buffer.c && shown < 3; ++i, ++shown) text += Rect(buffer.rects[i]);
  }
  return text;
}

// A brush without a solid colour has 0xFFFFFFFF there. Asking for its realization can make the
// engine call RealizeBrush, so the DrvRealizeBrush line lands in the log ahead of the line of the
// drawing hook that asked.
std::string BrushText(BRUSHOBJ* brush) {
  if (brush == nullptr) return "none";
  if (brush->iSolidColor != 0xFFFFFFFF) return "#" + Hex(brush->iSolidColor);
  auto* realized = static_cast<ULONG*>(BRUSHOBJ_pvGetRbrush(brush));
  return realized == nullptr ? "unrealized" : "hatch" + std::to_string(realized[1]);
}

// Widths and style lengths are unions: geometric lines hold floats in them, cosmetic lines hold
// integers. LA_GEOMETRIC decides which member is read, since the wrong one would print meaningless
// numbers. A style of 3 and 1 is appended as " s3,1".
std::string LineText(LINEATTRS* la) {
  if (la == nullptr) return "none";
  std::string text = "fl" + std::to_string(la->fl) + " w" +
                     ((la->fl & LA_GEOMETRIC) != 0 ? Num(la->elWidth.e) : std::to_string(la->elWidth.l)) +
                     " j" + std::to_string(la->iJoin) + " c" + std::to_string(la->iEndCap);
  for (ULONG i = 0; i < la->cstyle; ++i) {
    text += i == 0 ? " s" : ",";
    text += (la->fl & LA_GEOMETRIC) != 0 ? Num(la->pstyle[i].e) : std::to_string(la->pstyle[i].l);
  }
  return text;
}

std::string SurfaceText(SURFOBJ* s) {
  if (s == nullptr) return "none";
  return std::to_string(s->sizlBitmap.cx) + "x" + std::to_string(s->sizlBitmap.cy) + "/" +
         std::to_string(s->iBitmapFormat);
}

// Four digits show both halves of a mix or ROP4, so 0x0D0D reads "0D0D".
std::string MixText(ULONG mix) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(mix));
  return text;
}

// The hook name serves both as the start of the log line and as the key into `refuse`, so tests
// must spell it the same way. A refused call is logged too, which puts it in front of whatever the
// engine does instead.
BOOL Answer(const char* hook, const std::string& line) {
  Log(std::string(hook) + " " + line);
  return g_settings.refuse.count(hook) != 0 ? FALSE : TRUE;
}

BOOL StrokePath(SURFOBJ*, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush, POINTL*, LINEATTRS* la,
                MIX mix) {
  XFORML m{};
  // Only the complexity code is logged; the matrix is fetched because the call fills one in.
  const ULONG complexity = XFORMOBJ_iGetXform(xform, &m);
  return Answer("DrvStrokePath", PathText(path) + " clip=" + ClipText(clip) + " brush=" + BrushText(brush) +
                                     " la=" + LineText(la) + " mix=" + MixText(mix) + " xf=" + std::to_string(complexity));
}
BOOL FillPath(SURFOBJ*, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL*, MIX mix, FLONG options) {
  return Answer("DrvFillPath", PathText(path) + " clip=" + ClipText(clip) + " brush=" + BrushText(brush) +
                                   " mix=" + MixText(mix) + " mode=" + std::to_string(options));
}
BOOL StrokeAndFillPath(SURFOBJ*, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ*, BRUSHOBJ* stroke, LINEATTRS* la,
                       BRUSHOBJ* fill, POINTL*, MIX mix, FLONG options) {
  return Answer("DrvStrokeAndFillPath", PathText(path) + " clip=" + ClipText(clip) + " pen=" + BrushText(stroke) +
                                            " la=" + LineText(la) + " brush=" + BrushText(fill) +
                                            " mix=" + MixText(mix) + " mode=" + std::to_string(options));
}
BOOL Paint(SURFOBJ*, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL*, MIX mix) {
  return Answer("DrvPaint", "clip=" + ClipText(clip) + " brush=" + BrushText(brush) + " mix=" + MixText(mix));
}
BOOL BitBlt(SURFOBJ*, SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ*, RECTL* rect, POINTL* from, POINTL*,
            BRUSHOBJ* brush, POINTL*, ROP4 rop4) {
  std::string line = "src=" + SurfaceText(source);
  // A blit that uses just a brush has no source, so both the source surface and the source point
  // may be null.
  if (from != nullptr) line += "@" + std::to_string(from->x) + "," + std::to_string(from->y);
  return Answer("DrvBitBlt", line + " clip=" + ClipText(clip) + " rect=" + Rect(*rect) + " brush=" + BrushText(brush) +
                                 " rop=" + MixText(rop4));
}
// The raw value of a source pixel.
ULONG PixelValue(const SURFOBJ* s, LONG x, LONG y) {
  // The stride is signed and widened before multiplying, so bottom-up bitmaps with a negative
  // lDelta are walked correctly.
  const BYTE* row = static_cast<const BYTE*>(s->pvScan0) + static_cast<intptr_t>(s->lDelta) * y;
  switch (s->iBitmapFormat) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it right by 5.
    case BMF_1BPP: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    // Even pixels are in the high half of the byte: x = 3 reads the low half of byte 1.
    case BMF_4BPP: return (x & 1) == 0 ? row[x >> 1] >> 4 : row[x >> 1] & 15;
    case BMF_8BPP: return row[x];
    case BMF_16BPP: return row[2 * x] | (ULONG{row[2 * x + 1]} << 8);
    case BMF_24BPP: return row[3 * x] | (ULONG{row[3 * x + 1]} << 8) | (ULONG{row[3 * x + 2]} << 16);
    case BMF_32BPP: {
      ULONG v;
      // Copied bytewise, so the row need not be aligned for a ULONG.
      std::memcpy(&v, row + 4 * x, 4);
      return v;
    }
    default: return 0;
  }
}

// Unlike the other hooks it also leaves what it saw in g_settings. The pixels are copied during
// the call; the two pointers are bare addresses and do not keep the surface or its bits alive. The
// source point must lie inside the source, because its pixel is read for the log.
BOOL CopyBits(SURFOBJ*, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* rect, POINTL* from) {
  g_settings.lastSource = source;
  g_settings.lastSourceBits = source->pvBits;
  g_settings.lastSourcePixels.clear();
  for (LONG y = 0; y < source->sizlBitmap.cy; ++y) {
    for (LONG x = 0; x < source->sizlBitmap.cx; ++x) {
      g_settings.lastSourcePixels.push_back(XLATEOBJ_iXlate(translation, PixelValue(source, x, y)));
    }
  }
  // The source pixel at the source point, in device colour.
  return Answer("DrvCopyBits", "src=" + SurfaceText(source) + "@" + std::to_string(from->x) + "," +
                                   std::to_string(from->y) + " clip=" + ClipText(clip) + " rect=" + Rect(*rect) +
                                   " px=" + Hex(XLATEOBJ_iXlate(translation, PixelValue(source, from->x, from->y))));
}
BOOL StretchBlt(SURFOBJ*, SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL* rect,
                RECTL* from, POINTL*, ULONG mode) {
  return Answer("DrvStretchBlt", "src=" + SurfaceText(source) + Rect(*from) + " clip=" + ClipText(clip) +
                                     " rect=" + Rect(*rect) + " mode=" + std::to_string(mode));
}
BOOL StretchBltROP(SURFOBJ*, SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                   RECTL* rect, RECTL* from, POINTL*, ULONG mode, BRUSHOBJ*, DWORD rop4) {
  return Answer("DrvStretchBltROP", "src=" + SurfaceText(source) + Rect(*from) + " clip=" + ClipText(clip) +
                                        " rect=" + Rect(*rect) + " mode=" + std::to_string(mode) +
                                        " rop=" + MixText(rop4));
}
// Writes a 2 by 2 checkerboard of indices 1 and 0, matching the cxDither and cyDither of 2 that
// EnablePDEV reports. It is written whatever answer the settings ask for.
ULONG DitherColor(DHPDEV, ULONG, ULONG rgb, ULONG* colors) {
  Log("DrvDitherColor " + Hex(rgb));
  colors[0] = 1;
  colors[1] = 0;
  colors[2] = 0;
  colors[3] = 1;
  return g_settings.ditherAnswer;
}
ULONG DrawEscape(SURFOBJ*, ULONG code, CLIPOBJ* clip, RECTL*, ULONG size, PVOID) {
  Log("DrvDrawEscape " + std::to_string(code) + " clip=" + ClipText(clip) + " in=" + std::to_string(size));
  return size + 1;
}

// The first row of the current band, carried from one banding call to the next. It is shared by
// all surfaces, so one page at a time can be banded.
LONG g_bandTop = 0;
// Whether the repeat of the first band was already asked for on this page; StartBanding resets it.
bool g_repeated = false;
BOOL StartBanding(SURFOBJ*, POINTL* origin) {
  g_bandTop = 0;
  g_repeated = false;
  *origin = POINTL{0, 0};
  Log("DrvStartBanding (0,0)");
  return TRUE;
}
// Steps down by bandHeight until the surface is used up. With 6600 rows and bands of 2200, the
// origins after the start are 2200 and 4400, and the third call reaches 6600 and answers (-1,-1).
// The height must be positive, or the end is not reached.
BOOL NextBand(SURFOBJ* surface, POINTL* origin) {
  g_bandTop += g_settings.bandHeight;
  if (!g_settings.endlessBands && g_bandTop >= surface->sizlBitmap.cy) {
    *origin = POINTL{-1, -1};
  } else {
    *origin = POINTL{0, g_settings.endlessBands ? 0 : g_bandTop};
  }
  Log("DrvNextBand (" + std::to_string(origin->x) + "," + std::to_string(origin->y) + ")");
  return TRUE;
}
ULONG QueryPerBandInfo(SURFOBJ*, PERBANDINFO* info) {
  // Logged before the fields are changed, so the line shows the values the engine proposed.
  Log("DrvQueryPerBandInfo " + std::to_string(info->szlBand.cx) + "x" + std::to_string(info->szlBand.cy) + " " +
      std::to_string(info->ulHorzRes) + "x" + std::to_string(info->ulVertRes));
  info->szlBand.cy = g_settings.bandHeight;
  if (g_settings.bandHorzRes != 0) info->ulHorzRes = g_settings.bandHorzRes;
  if (g_settings.bandVertRes != 0) info->ulVertRes = g_settings.bandVertRes;
  // True once at most per page, and only while the first band is current. Without g_repeated the
  // first band would be asked for again and again.
  info->bRepeatThisBand = g_settings.repeatFirstBand && !g_repeated && g_bandTop == 0;
  if (info->bRepeatThisBand) g_repeated = true;
  return 1;
}

const char* EventName(int event) {
  switch (event) {
    case DOCUMENTEVENT_CREATEDCPRE: return "CREATEDCPRE";
    case DOCUMENTEVENT_CREATEDCPOST: return "CREATEDCPOST";
    case DOCUMENTEVENT_RESETDCPRE: return "RESETDCPRE";
    case DOCUMENTEVENT_RESETDCPOST: return "RESETDCPOST";
    case DOCUMENTEVENT_STARTDOC: return "STARTDOC";
    case DOCUMENTEVENT_STARTPAGE: return "STARTPAGE";
    case DOCUMENTEVENT_ENDPAGE: return "ENDPAGE";
    case DOCUMENTEVENT_ENDDOC: return "ENDDOC";
    case DOCUMENTEVENT_ABORTDOC: return "ABORTDOC";
    case DOCUMENTEVENT_DELETEDC: return "DELETEDC";
    case DOCUMENTEVENT_ENDDOCPOST: return "ENDDOCPOST";
    case DOCUMENTEVENT_STARTDOCPOST: return "STARTDOCPOST";
    default: return "?";
  }
}

// Makes a copy with malloc that the matching POST event frees. The size includes dmDriverExtra, so
// the driver's private bytes behind the public part are copied too.
DEVMODEW* Stamped(const DEVMODEW* devMode) {
  if (devMode == nullptr) return nullptr;
  const size_t size = size_t{devMode->dmSize} + devMode->dmDriverExtra;
  auto* copy = static_cast<DEVMODEW*>(std::malloc(size));
  std::memcpy(copy, devMode, size);
  copy->dmCopies = 7;
  return copy;
}

// ---- Text: the string, font and brushes DrvTextOut gets; the ends of realizations; font escapes ----
std::string FaceOf(FONTOBJ* font) {
  // dpwszFamilyName is a byte offset from the start of the metrics, hence the step through a BYTE
  // pointer.
  IFIMETRICS* ifi = FONTOBJ_pifi(font);
  if (ifi == nullptr) return "none";
  return Narrow(reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFamilyName));
}

BOOL TextOut(SURFOBJ*, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque, BRUSHOBJ* foreground,
             BRUSHOBJ* opaqueBrush, POINTL*, MIX mix) {
  std::string line = "font=" + FaceOf(font) + " type=" + Hex(font->flFontType) + " n=" + std::to_string(string->cGlyphs) +
                     " accel=" + Hex(string->flAccel) + " inc=" + std::to_string(string->ulCharInc) +
                     " cp=" + std::to_string(STROBJ_dwGetCodePage(string)) + " bk=" + Rect(string->rclBkGround) + " at=";
  GLYPHPOS* positions = string->pgp;
  ULONG count = string->cGlyphs;
  // The engine may leave pgp null, in which case the glyphs have to be enumerated. The count then
  // becomes that of the first batch, and the loop below lists up to 16 glyphs.
  if (positions == nullptr) {
    STROBJ_vEnumStart(string);
    STROBJ_bEnum(string, &count, &positions);
  }
  for (ULONG i = 0; i < count && i < 16; ++i) {
    line += (i == 0 ? "" : ";") + std::to_string(positions[i].hg) + "@" + std::to_string(positions[i].ptl.x) + "," +
            std::to_string(positions[i].ptl.y);
  }
  line += " opaque=" + (opaque != nullptr ? Rect(*opaque) : std::string("none"));
  line += " extra=";
  // The list of extra rectangles has no count; a rectangle of four zeros ends it.
  for (RECTL* r = extra; r != nullptr && (r->left | r->top | r->right | r->bottom) != 0; ++r) line += Rect(*r);
  return Answer("DrvTextOut", line + " clip=" + ClipText(clip) + " fg=" + BrushText(foreground) +
                                  " bg=" + BrushText(opaqueBrush) + " mix=" + MixText(mix));
}

// iUniq identifies the realization, so a test can tell which font's end was announced.
void DestroyFont(FONTOBJ* font) { Log("DrvDestroyFont " + std::to_string(font->iUniq)); }

ULONG FontManagement(SURFOBJ*, FONTOBJ* font, ULONG mode, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output) {
  std::string line = "DrvFontManagement " + std::to_string(mode) + " font=" + (font ? FaceOf(font) : "none");
  if (mode == QUERYESCSUPPORT && inputSize >= 4) {
    ULONG asked = 0;
    // The queried escape number arrives as raw bytes, so it is copied out instead of read through
    // a cast pointer.
    std::memcpy(&asked, input, 4);
    line += " asked=" + std::to_string(asked);
  }
  Log(line);
  if (mode == GETFACENAME && font != nullptr && output != nullptr) {
    const std::string face = FaceOf(font);
    // The terminator needs room as well: "Liberation Mono" takes 16 bytes. A smaller buffer is
    // left untouched and the answer is 0.
    if (outputSize < face.size() + 1) return 0;
    std::memcpy(output, face.c_str(), face.size() + 1);
  }
  return 1;
}

// DrvEnableDriver trims this table by position, so DrvEnablePDEV has to stay first.
DRVFN g_hooks[] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(&EnablePDEV)},
    {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(&CompletePDEV)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(&DisablePDEV)},
    {INDEX_DrvResetPDEV, reinterpret_cast<PFN>(&ResetPDEV)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(&EnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(&DisableSurface)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&StartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&EndDoc)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&StartPage)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&SendPage)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(&Escape)},
    {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&RealizeBrush)},
    {INDEX_DrvStrokePath, reinterpret_cast<PFN>(&StrokePath)},
    {INDEX_DrvFillPath, reinterpret_cast<PFN>(&FillPath)},
    {INDEX_DrvStrokeAndFillPath, reinterpret_cast<PFN>(&StrokeAndFillPath)},
    {INDEX_DrvPaint, reinterpret_cast<PFN>(&Paint)},
    {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&BitBlt)},
    {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&CopyBits)},
    {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&StretchBlt)},
    {INDEX_DrvStretchBltROP, reinterpret_cast<PFN>(&StretchBltROP)},
    {INDEX_DrvDitherColor, reinterpret_cast<PFN>(&DitherColor)},
    {INDEX_DrvDrawEscape, reinterpret_cast<PFN>(&DrawEscape)},
    {INDEX_DrvStartBanding, reinterpret_cast<PFN>(&StartBanding)},
    {INDEX_DrvNextBand, reinterpret_cast<PFN>(&NextBand)},
    {INDEX_DrvQueryPerBandInfo, reinterpret_cast<PFN>(&QueryPerBandInfo)},
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(&TextOut)},
    {INDEX_DrvDestroyFont, reinterpret_cast<PFN>(&DestroyFont)},
    {INDEX_DrvFontManagement, reinterpret_cast<PFN>(&FontManagement)},
    // Last, so that a shorter count leaves it out.
    {INDEX_DrvDisableDriver, reinterpret_cast<PFN>(&DisableDriver)},
};

}  // namespace

extern "C" DRV_EXPORT BOOL DrvEnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data) {
  char version[16];
  std::snprintf(version, sizeof version, "0x%X", static_cast<unsigned>(engineVersion));
  Log(std::string("DrvEnableDriver ") + version);
  // Checked before the first write to `data`. The call is already logged by then, but a refusal
  // leaves `enabled` as it was.
  if (size < sizeof(DRVENABLEDATA)) return FALSE;
  data->iDriverVersion = g_settings.driverVersion;
  data->c = sizeof g_hooks / sizeof g_hooks[0];
  data->pdrvfn = g_hooks;
  // Shortening the count hides the last entry, so DrvDisableDriver can be found only through its
  // export.
  if (g_settings.disableByNameOnly) data->c -= 1;
  // Starting one entry later and counting one less hides the first entry while the end stays put.
  // Together with disableByNameOnly both ends are cut.
  if (g_settings.withoutEnablePDEV) {
    data->c -= 1;
    data->pdrvfn = g_hooks + 1;
  }
  g_settings.enabled = true;
  return TRUE;
}

// The PRE events may answer a stamped DEVMODEW, and the POST events give it back to be freed.
extern "C" DRV_EXPORT int DrvDocumentEvent(HANDLE, HDC dc, int event, ULONG, PVOID input, ULONG, PVOID output) {
  Log(std::string("Event ") + EventName(event));
  switch (event) {
    case DOCUMENTEVENT_CREATEDCPRE:
      if (g_settings.stampDevMode && output != nullptr) {
        *static_cast<DEVMODEW**>(output) = Stamped(static_cast<DOCEVENT_CREATEDC*>(input)->pdm);
      }
      return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_RESETDCPRE:
      if (g_settings.stampDevMode && output != nullptr) {
        *static_cast<DEVMODEW**>(output) = Stamped(static_cast<DEVMODEW*>(input));
      }
      return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_RESETDCPOST:
      // The input points to a pointer, which must be null or come from Stamped, because it goes to
      // free().
      if (input != nullptr) std::free(*static_cast<DEVMODEW**>(input));
      return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_ENDPAGE:
      if (g_settings.escapeAtEndPage) {
        const char payload[4] = {'m', 'a', 'r', 'k'};
        // Calls back into GDI on the same DC while its end-of-page event is still running. The
        // payload is four characters without a terminator, hence the explicit size.
        ExtEscape(dc, 0x7000, sizeof payload, payload, 0, nullptr);
      }
      return DOCUMENTEVENT_SUCCESS;
    default:
      return DOCUMENTEVENT_SUCCESS;
  }
}

// Logs a different line from the table hook's, so a test can tell which of the two ways was taken.
extern "C" DRV_EXPORT void DrvDisableDriver() {
  Log("DrvDisableDriver by name");
  Disabled();
}

// Hands out the live object, so a changed setting takes effect at the next call that reads it.
extern "C" DRV_EXPORT TestDriverSettings* TestDriverGetSettings() { return &g_settings; }
extern "C" DRV_EXPORT std::vector<std::string>* TestDriverGetLog() { return &g_log; }
extern "C" DRV_EXPORT HSURF TestDriverGetSurface() { return g_lastSurface; }
