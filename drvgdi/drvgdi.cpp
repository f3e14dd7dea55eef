// Entry points of the graphics library: the exports the engine calls, the start-up and shut-down of the
// library's process-wide objects, and the 28 hooks of its table. Every hook finds its device through the
// PDEV record of the surface and forwards the call to it; nothing is thrown across the library's edge:
// a hook that meets an exception answers the result it holds at that moment.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "classes.h"
#include "core/codecs.h"
#include "core/crtlocale.h"
#include "core/newhndlr.h"
#include "core/provider.h"
#include "core/unicode.h"
#include "fonts/ftdtabse.h"
#include "graphics/gray.h"
#include "runtime/drvext.h"
#include "runtime/drvrsrvr.h"
#include "runtime/osfactry.h"
#include "runtime/prnident.h"
#include "winnt/devicent.h"
#include "winnt/fontobjnt.h"
#include "winnt/ntfntmtr.h"
#include "winnt/ntfonts.h"
#include "winnt/pathnt.h"
#include "winnt/platnt.h"
#include "winnt/spoolprv.h"
#include "winnt/surfclass.h"
#include "winnt/ttfilent.h"
#include "winnt/ttflplnt.h"
#include "winplat/errors.h"
#include "winplat/modules.h"
#include "winplat/winddi.h"

namespace {

// The driver version handed to the engine.
constexpr ULONG kDriverVersion = DDI_DRIVER_VERSION_NT4;
// The smallest DRVENABLEDATA the engine may hand over.
constexpr ULONG kEnableDataSize = 12;

GDriverServer* g_server = nullptr;
GSpoolerProvider* g_spooler = nullptr;
// Whether the last PDEV enabled speaks PostScript, for the engine's queries without a device; PDEVs are
// enabled on several threads at once.
std::atomic<ULONG> g_postScript{0};

// The library's classes and runtime locale, from load to unload; what start-up made and shut-down left
// (the driver server, the font pool and the platform services) goes at unload.
struct LibraryLife {
  LibraryLife() {
    try {
      RegisterSharedClasses(DriverLibrary::Graphics);
      GClassFactory::Register(SpoolerClassEntries());
      GClassFactory::Register(TTFontFileClassEntries());
      GClassFactory::Register(GdiFontClassEntries());
      crtlocale::SetLocale("C");
    } catch (...) {
      // Without memory at load the classes stay unregistered: no model reads, no PDEV is enabled.
    }
  }
  ~LibraryLife() {
    try {
      delete GetDriverServer();
      g_server = nullptr;
      DeleteTTFontPool();
      ReleaseCodePageService();
      delete GetOSFactory();
      GClassFactory::Unregister(GdiFontClassEntries());
      GClassFactory::Unregister(TTFontFileClassEntries());
      GClassFactory::Unregister(SpoolerClassEntries());
      UnregisterSharedClasses(DriverLibrary::Graphics);
    } catch (...) {
    }
  }
};
LibraryLife g_life;

GPdevRecord* Record(DHPDEV pdev) { return reinterpret_cast<GPdevRecord*>(pdev); }

GDeviceNT* DeviceOf(DHPDEV pdev) { return pdev != nullptr ? Record(pdev)->device : nullptr; }

// The device of a surface: only a device surface has one, through its PDEV record.
GDeviceNT* DeviceOf(SURFOBJ* surface) {
  if (surface == nullptr || surface->iType != STYPE_DEVICE) return nullptr;
  return DeviceOf(surface->dhpdev);
}

// Classifies the surface for the device; for drawing into the band bitmap the surface becomes the band
// bitmap's.
int Classify(GDeviceNT* device, SURFOBJ*& surface, DrawClass drawClass) {
  SurfaceFacts facts;
  facts.deviceSurface = surface != nullptr && surface->iType == STYPE_DEVICE;
  facts.hasDevice = device != nullptr;
  if (device != nullptr) {
    facts.allRasterized = device->IsRasterized(1) != 0;
    facts.rasterized = device->IsRasterized(0) != 0;
    facts.hasBandSurface = device->GetBandController().HasBandSurface();
  }
  const int answer = ClassifySurface(facts, drawClass);
  if (answer == surfclass::kBand) surface = device->GetBandController().GetBandSurface();
  return answer;
}

// The skeleton of the drawing hooks: TRUE once a device is found; the device's operation when the
// device draws, the band operation (on the band bitmap's surface) for a rasterized page, nothing
// otherwise.
template <typename Op, typename BandOp>
BOOL DrawingHook(SURFOBJ* surface, Op op, BandOp band) {
  BOOL result = FALSE;
  try {
    GDeviceNT* device = DeviceOf(surface);
    if (device == nullptr) return FALSE;
    result = TRUE;
    switch (Classify(device, surface, DrawClass::kDrawing)) {
      case surfclass::kDevice: result = op(*device); break;
      case surfclass::kBand: result = band(*device, surface); break;
      default: break;
    }
  } catch (...) {
  }
  return result;
}

// The skeleton of the control hooks: FALSE until the device answers.
template <typename R, typename Op>
R ControlHook(SURFOBJ* surface, Op op) {
  R result = 0;
  try {
    GDeviceNT* device = DeviceOf(surface);
    if (device == nullptr) return 0;
    if (Classify(device, surface, DrawClass::kControl) == surfclass::kDevice) result = op(*device);
  } catch (...) {
  }
  return result;
}

// A new rectangle clip (whole dots), deleted with EngDeleteClip.
CLIPOBJ* RectangleClip(const RECTL& bounds) {
  CLIPOBJ* clip = EngCreateClip();
  if (clip == nullptr) return nullptr;
  clip->rclBounds = RECTL{std::min(bounds.left, bounds.right), std::min(bounds.top, bounds.bottom),
                          std::max(bounds.left, bounds.right), std::max(bounds.top, bounds.bottom)};
  clip->iDComplexity = DC_RECT;
  clip->iFComplexity = FC_RECT;
  clip->iMode = 0;
  clip->fjOptions = 0;
  return clip;
}

// The solid colours of a call's brushes (0x00RRGGBB) as their grey levels while the object lives, then as
// they were.
class GreyedBrushes {
 public:
  GreyedBrushes(std::initializer_list<BRUSHOBJ*> brushes, bool greys) {
    if (!greys) return;
    for (BRUSHOBJ* brush : brushes) {
      if (brush == nullptr || brush->iSolidColor == 0xFFFFFFFF) continue;
      const ULONG c = brush->iSolidColor;
      kept_.push_back({brush, c});
      const auto level = static_cast<ULONG>(
          GGrayConverter::GrayLuminance(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                        static_cast<int>(c & 0xFF)) & 0xFF);
      brush->iSolidColor = level * 0x010101u;
    }
  }
  ~GreyedBrushes() {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) it->first->iSolidColor = it->second;
  }
  GreyedBrushes(const GreyedBrushes&) = delete;
  GreyedBrushes& operator=(const GreyedBrushes&) = delete;

 private:
  std::vector<std::pair<BRUSHOBJ*, ULONG>> kept_;
};

// A drawing call on a vector page that keeps its picture (GDeviceNT::PagePicture): `draw` draws the call into
// the picture as well, through the clip it is given (the call's clip cut to the area it reaches: the engine
// works over the whole of a clip's bounds); a call whose raster operation the back-end does not apply then
// goes as the picture of the area it reaches (`reach`, through its clip) instead of through `op`. Without a
// picture, `op` alone. In a job of greys the picture holds the greys the page prints, so that a raster
// operation works on greys as the printer's does: the call's solid colours (`brushes`) go in as their
// greys, and what it drew is made grey after it.
template <typename Op, typename DrawIn>
BOOL WithPicture(GDeviceNT& device, uint8_t rop3, SURFOBJ* source, CLIPOBJ* clip, const std::optional<RECTL>& reach,
                 std::initializer_list<BRUSHOBJ*> brushes, DrawIn draw, Op op) {
  GPagePictureNT* kept = device.PagePicture();
  if (kept == nullptr) return op(device);
  SURFOBJ* picture = kept->Surface();
  const RECTL page{0, 0, picture->sizlBitmap.cx, picture->sizlBitmap.cy};
  const bool greys = device.ColorMode() != 1;
  if (!reach || (clip != nullptr && clip->iDComplexity == DC_COMPLEX)) {
    const RECTL area = reach ? kept->AreaOf(*reach, clip) : kept->AreaOf(page, clip);
    kept->MarkDrawn(area);
    {
      GreyedBrushes greyed(brushes, greys);
      draw(picture, clip);
    }
    if (greys) kept->MakeGrey(area);
  } else {
    const RECTL area = kept->AreaOf(*reach, clip);
    if (area.left < area.right && area.top < area.bottom) {
      kept->MarkDrawn(area);
      CLIPOBJ* cut = RectangleClip(area);
      if (cut != nullptr) {
        GreyedBrushes greyed(brushes, greys);
        draw(picture, cut);
      }
      if (cut != nullptr) EngDeleteClip(cut);
      if (greys) kept->MakeGrey(area);
    }
  }
  if (reach && device.SendsPictureFor(rop3, source)) return device.SendPictureArea(*reach, clip);
  return op(device);
}

// Where a path call can draw (none without a path), grown by `margin` dots.
std::optional<RECTL> PathReachOf(PATHOBJ* path, LONG margin) {
  if (path == nullptr) return std::nullopt;
  return bandrect::PathReach(path, margin);
}

// Where a blit can draw: its target rectangle ordered (none without one).
std::optional<RECTL> TargetReachOf(const RECTL* target) {
  if (target == nullptr) return std::nullopt;
  return RECTL{std::min(target->left, target->right), std::min(target->top, target->bottom),
               std::max(target->left, target->right), std::max(target->top, target->bottom)};
}

// The source copy of stretches and copies (a masked copy copies its source where it draws at all).
constexpr uint8_t kSourceCopyRop = 0xCC;

// The foreground three-operand code of a mix, and of a four-operand code.
uint8_t ForegroundRop(MIX mix) { return MixToRop(mix & 0xFF); }
uint8_t ForegroundRop4(ROP4 rop4) { return static_cast<uint8_t>(rop4 & 0xFF); }

// ---- the hooks ----------------------------------------------------------------------------------------------

DHPDEV DrvEnablePDEV(DEVMODEW* devMode, LPWSTR logAddress, ULONG patternCount, HSURF* patterns, ULONG capsSize,
                     ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev, LPWSTR deviceName,
                     HANDLE printer) {
  uint32_t cookie = 0;
  bool acquired = false;
  GPdevRecord* record = nullptr;
  try {
    if (g_server == nullptr) return nullptr;
    auto identity = std::make_unique<GPrinterIdentity>(
        printer, deviceName != nullptr ? std::u16string(deviceName) : std::u16string(), reinterpret_cast<intptr_t>(hdev));
    // The platform services of this library make every device context, and each is a GDeviceNT.
    auto* device = static_cast<GDeviceNT*>(g_server->AcquireDevice(std::move(identity), &cookie));
    if (device == nullptr) return nullptr;
    acquired = true;
    record = new GPdevRecord{cookie, device, nullptr};
    if (device->EnablePDEV(record, devMode, logAddress, patternCount, patterns, capsSize,
                           reinterpret_cast<GDIINFO*>(gdiInfo), devInfoSize, devInfo) == 1) {
      g_postScript.store(device->IsPostScript() != 0 ? 1 : 0, std::memory_order_relaxed);
      return reinterpret_cast<DHPDEV>(record);
    }
  } catch (...) {
  }
  // A PDEV that was not enabled gives its context and palette back.
  try {
    if (record != nullptr) {
      if (record->device != nullptr) record->device->ForgetPdev();
      if (record->palette != nullptr) EngDeletePalette(record->palette);
      delete record;
    }
    if (acquired && g_server != nullptr) g_server->ReleaseDevice(cookie);
  } catch (...) {
  }
  return nullptr;
}

BOOL DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
  try {
    GDeviceNT* oldDevice = DeviceOf(oldPdev);
    GDeviceNT* newDevice = DeviceOf(newPdev);
    if (oldDevice == nullptr || newDevice == nullptr) return FALSE;
    return oldDevice->ResetPDEV(*newDevice);
  } catch (...) {
    return FALSE;
  }
}

void DrvCompletePDEV(DHPDEV pdev, HDEV hdev) {
  try {
    if (GDeviceNT* device = DeviceOf(pdev)) device->CompletePDEV(hdev);
  } catch (...) {
  }
}

void DrvDisablePDEV(DHPDEV pdev) {
  try {
    GDeviceNT* device = DeviceOf(pdev);
    if (device == nullptr) return;
    device->DisablePDEV();
    GPdevRecord* record = Record(pdev);
    device->ForgetPdev();
    if (record->palette != nullptr) EngDeletePalette(record->palette);
    if (g_server != nullptr) g_server->ReleaseDevice(record->cookie);
    delete record;
  } catch (...) {
  }
}

HSURF DrvEnableSurface(DHPDEV pdev) {
  try {
    GDeviceNT* device = DeviceOf(pdev);
    return device != nullptr ? device->EnableSurface() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void DrvDisableSurface(DHPDEV pdev) {
  try {
    if (GDeviceNT* device = DeviceOf(pdev)) device->DisableSurface();
  } catch (...) {
  }
}

BOOL DrvStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId) {
  return ControlHook<BOOL>(surface, [&](GDeviceNT& d) { return d.StartDoc(documentName, jobId); });
}

BOOL DrvEndDoc(SURFOBJ* surface, FLONG flags) {
  return ControlHook<BOOL>(surface, [&](GDeviceNT& d) { return d.EndDoc(flags); });
}

BOOL DrvStartPage(SURFOBJ* surface) {
  return ControlHook<BOOL>(surface, [&](GDeviceNT& d) { return d.StartPage(surface); });
}

BOOL DrvSendPage(SURFOBJ* surface) {
  return ControlHook<BOOL>(surface, [&](GDeviceNT& d) { return d.SendPage(); });
}

BOOL DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* translation,
                     ULONG hatch) {
  try {
    GDeviceNT* device = DeviceOf(target);
    if (device == nullptr) return FALSE;
    switch (Classify(device, target, DrawClass::kBrush)) {
      case surfclass::kDevice: return device->RealizeBrush(brush, pattern, mask, translation, hatch);
      case surfclass::kBand:
        // The engine draws into the band with brushes of its own.
        device->GetBandController().EndDrawing();
        return TRUE;
      default: return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}

// The clip-line buffer of a stroke through a complex clip.
constexpr ULONG kClipLineBytes = 832;

// A cosmetic stroke through a clip the job cannot follow: the visible runs of each line as sub-paths of
// their own, drawn without a clip. FALSE for geometric or curved strokes and when nothing is visible.
BOOL StrokeThroughClip(GDeviceNT& device, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                       BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* attributes, MIX mix) {
  if (path == nullptr || (attributes != nullptr && (attributes->fl & LA_GEOMETRIC) != 0) ||
      (path->fl & PO_BEZIERS) != 0) {
    return FALSE;
  }
  GPathNT runs;
  bool any = false;
  alignas(CLIPLINE) uint8_t buffer[kClipLineBytes];
  auto* line = reinterpret_cast<CLIPLINE*>(buffer);
  constexpr ULONG kRunsHeld = (kClipLineBytes - offsetof(CLIPLINE, arun)) / sizeof(RUN);
  PATHOBJ_vEnumStartClipLines(path, clip, surface, attributes);
  BOOL more = TRUE;
  while (more) {
    line->c = 0;
    more = PATHOBJ_bEnumClipLines(path, kClipLineBytes, line);
    const FIX dx = line->ptfxB.x - line->ptfxA.x;
    const FIX dy = line->ptfxB.y - line->ptfxA.y;
    const FIX length = std::max(std::abs(dx), std::abs(dy));
    for (ULONG i = 0; i < std::min(line->c, kRunsHeld); ++i) {
      const RUN& run = line->arun[i];
      const POINTFIX from{line->ptfxA.x + ScaledRunPoint(dx, run.iStart, length),
                          line->ptfxA.y + ScaledRunPoint(dy, run.iStart, length)};
      const POINTFIX to{line->ptfxA.x + ScaledRunPoint(dx, run.iStop, length),
                        line->ptfxA.y + ScaledRunPoint(dy, run.iStop, length)};
      runs.MoveTo(from);
      runs.PolyLineTo(&to, 1);
      any = true;
    }
  }
  if (!any) return FALSE;
  return device.StrokePath(&runs, nullptr, xform, brush, brushOrigin, attributes, mix);
}

// A fill of one axis-aligned rectangle through a clip the job cannot follow: the clip's outline filled
// within the rectangle. FALSE for any other path.
BOOL FillThroughClip(GDeviceNT& device, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                     FLONG options) {
  if (path == nullptr) return FALSE;
  PATHOBJ_vEnumStart(path);
  PATHDATA record{0, 0, nullptr};
  if (PATHOBJ_bEnum(path, &record) || (record.flags & PD_CLOSEFIGURE) == 0 || (record.flags & PD_BEZIERS) != 0 ||
      record.pptfx == nullptr) {
    return FALSE;
  }
  const POINTFIX* p = record.pptfx;
  const bool four = record.count == 4;
  const bool fiveClosed = record.count == 5 && p[4].x == p[0].x && p[4].y == p[0].y;
  if (!four && !fiveClosed) return FALSE;
  const bool across = p[0].y == p[1].y && p[3].y == p[2].y && p[0].x == p[3].x && p[2].x == p[1].x;
  const bool down = p[0].y == p[3].y && p[1].y == p[2].y && p[0].x == p[1].x && p[3].x == p[2].x;
  if (!across && !down) return FALSE;
  PATHOBJ* outline = CLIPOBJ_ppoGetPath(clip);
  if (outline == nullptr) return FALSE;
  GPathNT filled(outline, true);
  CLIPOBJ* rectangle = RectangleClip(RECTL{p[0].x >> 4, p[0].y >> 4, p[2].x >> 4, p[2].y >> 4});
  const BOOL result = device.FillPath(&filled, rectangle, brush, brushOrigin, mix, options);
  if (rectangle != nullptr) EngDeleteClip(rectangle);
  return result;
}

BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                   POINTL* brushOrigin, LINEATTRS* attributes, MIX mix) {
  const auto vector = [&](GDeviceNT& d) {
    if (d.NeedsClipConversion(clip)) {
      return StrokeThroughClip(d, surface, path, clip, xform, brush, brushOrigin, attributes, mix);
    }
    GPathNT wrapped(path, false);
    return d.StrokePath(&wrapped, clip, xform, brush, brushOrigin, attributes, mix);
  };
  return DrawingHook(surface, [&](GDeviceNT& d) {
    return WithPicture(d, ForegroundRop(mix), nullptr, clip, PathReachOf(path, bandrect::StrokeMargin(xform, attributes)),
                       {brush}, [&](SURFOBJ* picture, CLIPOBJ* cut) {
                         if (path != nullptr) EngStrokePath(picture, path, cut, xform, brush, brushOrigin, attributes, mix);
                       }, vector);
  }, [&](GDeviceNT& d, SURFOBJ* band) {
    return d.StrokePathOnBitmap(band, path, clip, xform, brush, brushOrigin, attributes, mix);
  });
}

BOOL DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                 FLONG options) {
  const auto vector = [&](GDeviceNT& d) {
    if (d.NeedsClipConversion(clip)) return FillThroughClip(d, path, clip, brush, brushOrigin, mix, options);
    GPathNT wrapped(path, false);
    return d.FillPath(&wrapped, clip, brush, brushOrigin, mix, options);
  };
  return DrawingHook(surface, [&](GDeviceNT& d) {
    return WithPicture(d, ForegroundRop(mix), nullptr, clip, PathReachOf(path, 0), {brush}, [&](SURFOBJ* picture, CLIPOBJ* cut) {
      if (path != nullptr) EngFillPath(picture, path, cut, brush, brushOrigin, mix, options);
    }, vector);
  }, [&](GDeviceNT& d, SURFOBJ* band) {
    return d.FillPathOnBitmap(band, path, clip, brush, brushOrigin, mix, options);
  });
}

BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke,
                          LINEATTRS* attributes, BRUSHOBJ* fill, POINTL* brushOrigin, MIX mix, FLONG options) {
  const auto vector = [&](GDeviceNT& d) -> BOOL {
    if (d.NeedsClipConversion(clip)) return FALSE;
    GPathNT wrapped(path, false);
    return d.StrokeAndFillPath(&wrapped, clip, xform, stroke, attributes, fill, brushOrigin, mix, options);
  };
  return DrawingHook(surface, [&](GDeviceNT& d) -> BOOL {
    // A call the device refuses goes back to the engine, which breaks it into calls that come here again.
    if (d.NeedsClipConversion(clip)) return FALSE;
    return WithPicture(d, ForegroundRop(mix), nullptr, clip, PathReachOf(path, bandrect::StrokeMargin(xform, attributes)),
                       {stroke, fill}, [&](SURFOBJ* picture, CLIPOBJ* cut) {
                         if (path != nullptr) {
                           EngStrokeAndFillPath(picture, path, cut, xform, stroke, attributes, fill, brushOrigin, mix,
                                                options);
                         }
                       }, vector);
  }, [&](GDeviceNT& d, SURFOBJ* band) {
    return d.StrokeAndFillPathOnBitmap(band, path, clip, xform, stroke, attributes, fill, brushOrigin, mix, options);
  });
}

BOOL DrvPaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
  BOOL result = FALSE;
  try {
    GDeviceNT* device = DeviceOf(surface);
    if (device == nullptr) return FALSE;
    result = TRUE;
    if (!device->IsOverlayMode() || device->IsRasterized(0) == 0) {
      switch (Classify(device, surface, DrawClass::kPaint)) {
        case surfclass::kDevice: {
          std::optional<RECTL> reach;
          if (clip != nullptr) reach = clip->rclBounds;
          result = WithPicture(*device, ForegroundRop(mix), nullptr, clip, reach, {brush}, [&](SURFOBJ* picture, CLIPOBJ* cut) {
            EngPaint(picture, cut, brush, brushOrigin, mix);
          }, [&](GDeviceNT& d) { return d.Paint(clip, brush, brushOrigin, mix); });
          break;
        }
        case surfclass::kBand: result = device->PaintOnBitmap(surface, clip, brush, brushOrigin, mix); break;
        default: break;
      }
      return result;
    }
    // Overlay mode of a rasterized page: the paint goes to the device in the overlay colour.
    if (Classify(device, surface, DrawClass::kBrush) != surfclass::kBand || brush == nullptr) return TRUE;
    const ULONG solid = brush->iSolidColor;
    const COLORREF overlay = device->GetOverlayColor();
    brush->iSolidColor = ((overlay & 0xFF) << 16) | (overlay & 0xFF00) | ((overlay >> 16) & 0xFF);
    result = device->Paint(clip, brush, brushOrigin, mix);
    brush->iSolidColor = solid;
  } catch (...) {
  }
  return result;
}

// A blit without source, mask or translation (both raster operations binary) through a clip the job
// cannot follow becomes a fill of the clip's outline; any other goes to the device's blit.
BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
               RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
               ROP4 rop4) {
  const auto vector = [&](GDeviceNT& d) -> BOOL {
    if (!d.NeedsClipConversion(clip)) {
      return d.BitBlt(source, mask, clip, translation, targetRect, sourcePoint, maskPoint, brush, brushOrigin, rop4);
    }
    uint32_t foreground = 0, background = 0;
    const bool binary = RopToMix(static_cast<uint8_t>(rop4 & 0xFF), &foreground) &&
                        RopToMix(static_cast<uint8_t>((rop4 >> 8) & 0xFF), &background);
    if (!binary || source != nullptr || mask != nullptr || translation != nullptr || sourcePoint != nullptr ||
        maskPoint != nullptr) {
      return d.BitBlt(source, mask, clip, translation, targetRect, sourcePoint, maskPoint, brush, brushOrigin, rop4);
    }
    std::unique_ptr<GPathNT> path;
    CLIPOBJ* rectangle = nullptr;
    CLIPOBJ* passed = clip;
    if (clip->iMode != 0) {
      if (PATHOBJ* outline = CLIPOBJ_ppoGetPath(clip)) path = std::make_unique<GPathNT>(outline, true);
      if (path != nullptr && targetRect != nullptr) rectangle = RectangleClip(*targetRect);
      passed = rectangle;
    } else {
      path = ClipRegionToPath(clip);
      if (path != nullptr) passed = nullptr;
    }
    if (path == nullptr) return d.Draw();
    const MIX mix = static_cast<MIX>((background << 8) | foreground);
    const BOOL result = d.FillPath(path.get(), passed, brush, brushOrigin, mix, FP_WINDINGMODE);
    if (rectangle != nullptr) EngDeleteClip(rectangle);
    return result;
  };
  return DrawingHook(target, [&](GDeviceNT& d) {
    return WithPicture(d, ForegroundRop4(rop4), source, clip, TargetReachOf(targetRect), {brush},
                       [&](SURFOBJ* picture, CLIPOBJ* cut) {
      if (targetRect == nullptr) return;
      d.BitBltToBitmap(picture, source, mask, cut, translation, targetRect, sourcePoint,
                       targetRect->right - targetRect->left, targetRect->bottom - targetRect->top, maskPoint, brush,
                       brushOrigin, rop4);
    }, vector);
  }, [&](GDeviceNT& d, SURFOBJ* band) {
    return d.BitBltOnBitmap(band, source, mask, clip, translation, targetRect, sourcePoint, maskPoint, brush,
                            brushOrigin, rop4);
  });
}

BOOL DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                   COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                   POINTL* maskPoint, ULONG) {
  return DrawingHook(target, [&](GDeviceNT& d) {
    return WithPicture(d, kSourceCopyRop, source, clip,
                       TargetReachOf(targetRect), {}, [&](SURFOBJ* picture, CLIPOBJ* cut) {
      d.StretchBltToBitmap(picture, source, mask, cut, translation, adjustment, halftoneOrigin, targetRect, sourceRect,
                           maskPoint, HALFTONE);
    }, [&](GDeviceNT& d) { return d.StretchBlt(source, mask, clip, translation, targetRect, sourceRect); });
  }, [&](GDeviceNT& d, SURFOBJ* band) {
    return d.StretchBltOnBitmap(band, source, mask, clip, translation, adjustment, halftoneOrigin, targetRect,
                                sourceRect, maskPoint);
  });
}

BOOL DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
                 POINTL* sourcePoint) {
  try {
    if (target == nullptr || target->iType != STYPE_DEVICE) {
      // A copy from the device surface into a bitmap: the device surface reads back white.
      return target != nullptr && targetRect != nullptr ? EngEraseSurface(target, targetRect, 0xFFFFFFFF) : FALSE;
    }
  } catch (...) {
    return FALSE;
  }
  return DrawingHook(target, [&](GDeviceNT& d) {
    return WithPicture(d, kSourceCopyRop, source, clip, TargetReachOf(targetRect), {}, [&](SURFOBJ* picture, CLIPOBJ* cut) {
      if (targetRect == nullptr) return;
      d.CopyBitsToBitmap(picture, source, cut, translation, targetRect, sourcePoint,
                         targetRect->right - targetRect->left, targetRect->bottom - targetRect->top);
    }, [&](GDeviceNT& d) { return d.CopyBits(source, clip, translation, targetRect, sourcePoint); });
  }, [&](GDeviceNT& d, SURFOBJ* band) {
    return d.CopyBitsOnBitmap(band, source, clip, translation, targetRect, sourcePoint);
  });
}

BOOL DrvStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                      COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                      POINTL* maskPoint, ULONG, BRUSHOBJ* brush, DWORD rop4) {
  return DrawingHook(target, [&](GDeviceNT& d) {
    return WithPicture(d, ForegroundRop4(rop4), source, clip, TargetReachOf(targetRect), {brush},
                       [&](SURFOBJ* picture, CLIPOBJ* cut) {
      d.StretchBltROPToBitmap(picture, source, mask, cut, translation, adjustment, halftoneOrigin, targetRect,
                              sourceRect, maskPoint, HALFTONE, brush, rop4);
    }, [&](GDeviceNT& d) { return d.StretchBltROP(source, mask, clip, translation, targetRect, sourceRect, brush, rop4); });
  }, [&](GDeviceNT& d, SURFOBJ* band) {
    return d.StretchBltROPOnBitmap(band, source, mask, clip, translation, adjustment, halftoneOrigin, targetRect,
                                   sourceRect, maskPoint, brush, rop4);
  });
}

BOOL DrvTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix) {
  BOOL result = FALSE;
  try {
    GDeviceNT* device = DeviceOf(surface);
    if (device == nullptr) return FALSE;
    result = TRUE;
    SURFOBJ* target = surface;
    switch (Classify(device, surface, DrawClass::kText)) {
      case surfclass::kDevice:
        result = WithPicture(*device, ForegroundRop(mix), nullptr, clip, bandrect::TextReach(string, opaque, extra),
                             {foreground, opaqueBrush}, [&](SURFOBJ* picture, CLIPOBJ* cut) {
          EngTextOut(picture, string, font, cut, extra, opaque, foreground, opaqueBrush, brushOrigin, mix);
        }, [&](GDeviceNT& d) {
          return d.TextOut(string, font, clip, extra, opaque, foreground, opaqueBrush, brushOrigin, mix);
        });
        break;
      case surfclass::kBand:
        result = device->TextOutOnBitmap(surface, target, &DrvBitBlt, string, font, clip, extra, opaque, foreground,
                                         opaqueBrush, brushOrigin, mix);
        break;
      default: break;
    }
  } catch (...) {
  }
  return result;
}

// The devices that keep fonts of the realisation drop them; the fonts live on in the commands that hold them.
// The font choice's record on the font object goes.
void DrvDestroyFont(FONTOBJ* font) {
  try {
    ForgetFontRealisation(font);
  } catch (...) {
  }
  FreeFontObjInfo(font);
}

ULONG DrvFontManagement(SURFOBJ* surface, FONTOBJ* font, ULONG mode, ULONG inputSize, PVOID input, ULONG outputSize,
                        PVOID output) {
  try {
    if (surface == nullptr) {
      // Without a device only the support query of GETFACENAME is answered.
      if (mode != QUERYESCSUPPORT || inputSize != 4 || input == nullptr) return 0;
      ULONG queried = 0;
      std::memcpy(&queried, input, sizeof queried);
      return queried == GETFACENAME ? g_postScript.load(std::memory_order_relaxed) : 0;
    }
  } catch (...) {
    return 0;
  }
  return ControlHook<ULONG>(
      surface, [&](GDeviceNT& d) { return d.FontManagement(font, mode, inputSize, input, outputSize, output); });
}

ULONG DrvEscape(SURFOBJ* surface, ULONG code, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output) {
  return ControlHook<ULONG>(surface,
                            [&](GDeviceNT& d) { return d.Escape(code, inputSize, input, outputSize, output); });
}

ULONG DrvDrawEscape(SURFOBJ* surface, ULONG code, CLIPOBJ* clip, RECTL* rect, ULONG inputSize, PVOID input) {
  return ControlHook<ULONG>(surface, [&](GDeviceNT& d) { return d.DrawEscape(code, clip, rect, inputSize, input); });
}

BOOL DrvStartBanding(SURFOBJ* surface, POINTL* point) {
  return ControlHook<BOOL>(surface, [&](GDeviceNT& d) { return d.StartBanding(point); });
}

BOOL DrvNextBand(SURFOBJ* surface, POINTL* point) {
  return ControlHook<BOOL>(surface, [&](GDeviceNT& d) { return d.NextBand(point); });
}

ULONG DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_HALFTONE; }

ULONG DrvQueryPerBandInfo(SURFOBJ* surface, PERBANDINFO* info) {
  return ControlHook<ULONG>(surface, [&](GDeviceNT& d) { return d.QueryPerBandInfo(info); });
}

template <typename F>
PFN Fn(F f) {
  return reinterpret_cast<PFN>(f);
}

const DRVFN kHooks[] = {
    {INDEX_DrvEnablePDEV, Fn(&DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, Fn(&DrvResetPDEV)},
    {INDEX_DrvCompletePDEV, Fn(&DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, Fn(&DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(&DrvEnableSurface)},
    {INDEX_DrvDisableSurface, Fn(&DrvDisableSurface)},
    {INDEX_DrvStartDoc, Fn(&DrvStartDoc)},
    {INDEX_DrvEndDoc, Fn(&DrvEndDoc)},
    {INDEX_DrvStartPage, Fn(&DrvStartPage)},
    {INDEX_DrvSendPage, Fn(&DrvSendPage)},
    {INDEX_DrvRealizeBrush, Fn(&DrvRealizeBrush)},
    {INDEX_DrvStrokePath, Fn(&DrvStrokePath)},
    {INDEX_DrvFillPath, Fn(&DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, Fn(&DrvStrokeAndFillPath)},
    {INDEX_DrvPaint, Fn(&DrvPaint)},
    {INDEX_DrvBitBlt, Fn(&DrvBitBlt)},
    {INDEX_DrvStretchBlt, Fn(&DrvStretchBlt)},
    {INDEX_DrvCopyBits, Fn(&DrvCopyBits)},
    {INDEX_DrvStretchBltROP, Fn(&DrvStretchBltROP)},
    {INDEX_DrvTextOut, Fn(&DrvTextOut)},
    {INDEX_DrvDestroyFont, Fn(&DrvDestroyFont)},
    {INDEX_DrvFontManagement, Fn(&DrvFontManagement)},
    {INDEX_DrvEscape, Fn(&DrvEscape)},
    {INDEX_DrvDrawEscape, Fn(&DrvDrawEscape)},
    {INDEX_DrvStartBanding, Fn(&DrvStartBanding)},
    {INDEX_DrvNextBand, Fn(&DrvNextBand)},
    {INDEX_DrvDitherColor, Fn(&DrvDitherColor)},
    {INDEX_DrvQueryPerBandInfo, Fn(&DrvQueryPerBandInfo)},
};
static_assert(sizeof kHooks / sizeof kHooks[0] == 28, "the hook table has 28 entries");

}  // namespace

// ---- exports ----------------------------------------------------------------------------------------------

extern "C" DRV_EXPORT BOOL DllMain(HMODULE, DWORD reason, void*) {
  // What the library keeps between calls and frees only when it is unloaded (never in the exit handlers).
  if (reason == DLL_PROCESS_DETACH) GBlobCompressor::ReleaseStates();
  return TRUE;
}

extern "C" DRV_EXPORT BOOL DrvEnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data) {
  if (engineVersion < DDI_DRIVER_VERSION_NT4 || size < kEnableDataSize || data == nullptr) return FALSE;
  BOOL result = FALSE;
  try {
    data->iDriverVersion = kDriverVersion;
    data->c = sizeof kHooks / sizeof kHooks[0];
    data->pdrvfn = const_cast<DRVFN*>(kHooks);
    result = TRUE;
    CreatePlatformServices();
    GOSFactory* os = GetOSFactory();
    if (os == nullptr) return FALSE;
    os->SetEngineVersion(engineVersion);
    InstallNewHandler(kLibraryNewHandlerReserve);
    g_server = CreateDriverServer();
    if (GetDriverServer() == nullptr) return FALSE;
    g_server->ResumeWorkers();
    // One pool for the process: a second enable keeps the pool whose readers are in use.
    if (GetTTFontPool() == nullptr) new (std::nothrow) GTTFontPoolNT();
    if (GetTTFontPool() == nullptr) return FALSE;
    CreateFontDatabaseLock();
    if (g_spooler == nullptr) {
      g_spooler = new (std::nothrow) GSpoolerProvider();
      GetProviderRegistry().Register(g_spooler, GSpoolerProvider::kRegisteredName);
    }
    return TRUE;
  } catch (...) {
  }
  return result;
}

extern "C" DRV_EXPORT void DrvDisableDriver() {
  try {
    if (g_server != nullptr) {
      g_server->DropSpares();
      g_server->Clear();
      g_server->StopWorkers();
    }
    GetProviderRegistry().Unregister(GSpoolerProvider::kRegisteredName);
    delete g_spooler;
    g_spooler = nullptr;
    DeleteFontDatabaseLock();
    DeleteTTFontPool();
    GFontMetricsCacheNT::DeleteInstance();
    RemoveNewHandler();
  } catch (...) {
  }
}

extern "C" DRV_EXPORT BOOL DrvQueryDriverInfo(DWORD query, PVOID buffer, DWORD size, LPDWORD needed) {
  if (query != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (needed != nullptr) *needed = sizeof(DWORD);
  if (buffer == nullptr || size < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const DWORD yes = TRUE;
  std::memcpy(buffer, &yes, sizeof yes);
  return TRUE;
}
