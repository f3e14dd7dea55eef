// The recording test driver (see testdrv.h).
#include "testdrv/testdrv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "winplat/winddiui.h"

namespace {

TestDriverSettings g_settings;
std::vector<std::string> g_log;
HSURF g_lastSurface = nullptr;

struct TestPdev {
  int id;
  HDEV hdev = nullptr;
  HPALETTE palette = nullptr;
  HSURF surface = nullptr;
};

std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

int IdOf(DHPDEV pdev) { return pdev == nullptr ? 0 : reinterpret_cast<TestPdev*>(pdev)->id; }
int IdOf(const SURFOBJ* surface) { return surface == nullptr ? 0 : IdOf(surface->dhpdev); }

void Log(const std::string& line) { g_log.push_back(line); }

std::string Hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value));
  return text;
}

DHPDEV EnablePDEV(DEVMODEW* devMode, LPWSTR port, ULONG, HSURF*, ULONG capsSize, ULONG* caps, ULONG devInfoSize,
                  DEVINFO* devInfo, HDEV hdev, LPWSTR device, HANDLE) {
  auto* pdev = new TestPdev{g_settings.nextPdevId++};
  pdev->hdev = hdev;
  Log("DrvEnablePDEV " + std::to_string(pdev->id) + " port=" + Narrow(port) + " device=" + Narrow(device) +
      " copies=" + (devMode != nullptr ? std::to_string(devMode->dmCopies) : std::string("none")));
  GDIINFO gdi{};
  gdi.ulVersion = 0x500;
  gdi.ulTechnology = DT_RASPRINTER;
  gdi.ulHorzSize = 203;
  gdi.ulVertSize = 279;
  gdi.ulHorzRes = g_settings.zeroResolution ? 0 : 4800;
  gdi.ulVertRes = g_settings.zeroResolution ? 0 : 6600;
  gdi.cBitsPixel = 24;
  gdi.cPlanes = 1;
  gdi.ulNumColors = 0xFFFFFF;
  gdi.ulLogPixelsX = gdi.ulLogPixelsY = 600;
  gdi.flTextCaps = TC_OP_CHARACTER | TC_SA_DOUBLE;
  gdi.ulAspectX = gdi.ulAspectY = 600;
  gdi.ulAspectXY = 848;
  gdi.ptlPhysOffset = POINTL{100, 100};
  gdi.szlPhysSize = SIZEL{5100, 6600};
  std::memcpy(caps, &gdi, capsSize < sizeof gdi ? capsSize : sizeof gdi);
  DEVINFO info{};
  info.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_HALFTONE;
  info.iDitherFormat = BMF_24BPP;
  pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  info.hpalDefault = pdev->palette;
  std::memcpy(devInfo, &info, devInfoSize < sizeof info ? devInfoSize : sizeof info);
  return reinterpret_cast<DHPDEV>(pdev);
}

void CompletePDEV(DHPDEV pdev, HDEV) { Log("DrvCompletePDEV " + std::to_string(IdOf(pdev))); }

void DisablePDEV(DHPDEV pdev) {
  Log("DrvDisablePDEV " + std::to_string(IdOf(pdev)));
  auto* p = reinterpret_cast<TestPdev*>(pdev);
  EngDeletePalette(p->palette);
  delete p;
}

BOOL ResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
  Log("DrvResetPDEV " + std::to_string(IdOf(oldPdev)) + " " + std::to_string(IdOf(newPdev)));
  return g_settings.refuseReset ? FALSE : TRUE;
}

HSURF EnableSurface(DHPDEV pdev) {
  auto* p = reinterpret_cast<TestPdev*>(pdev);
  Log("DrvEnableSurface " + std::to_string(p->id));
  if (g_settings.foreignSurface && g_lastSurface != nullptr) return g_lastSurface;
  p->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), SIZEL{4800, 6600}, BMF_24BPP);
  EngAssociateSurface(p->surface, p->hdev, HOOK_BITBLT | HOOK_STROKEPATH | HOOK_FILLPATH);
  g_lastSurface = p->surface;
  return p->surface;
}

void DisableSurface(DHPDEV pdev) {
  auto* p = reinterpret_cast<TestPdev*>(pdev);
  Log("DrvDisableSurface " + std::to_string(p->id));
  if (p->surface != nullptr) EngDeleteSurface(p->surface);
  if (g_lastSurface == p->surface) g_lastSurface = nullptr;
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
  Log("DrvStartPage " + std::to_string(IdOf(surface)) + " abort=" + std::to_string(EngCheckAbort(surface)));
  return TRUE;
}
BOOL SendPage(SURFOBJ* surface) {
  Log("DrvSendPage " + std::to_string(IdOf(surface)));
  return TRUE;
}

ULONG Escape(SURFOBJ* surface, ULONG code, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output) {
  Log("DrvEscape " + std::to_string(IdOf(surface)) + " code=" + std::to_string(code) +
      " in=" + std::to_string(inputSize) + " out=" + std::to_string(outputSize));
  // Answers the input reversed when there is room for it, and the input size plus 1.
  if (input != nullptr && output != nullptr && outputSize >= inputSize) {
    for (ULONG i = 0; i < inputSize; ++i) static_cast<char*>(output)[i] = static_cast<char*>(input)[inputSize - 1 - i];
  }
  return inputSize + 1;
}

BOOL RealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* translation,
                  ULONG hatch) {
  std::string line = "DrvRealizeBrush " + std::to_string(IdOf(target)) + " hatch=" + std::to_string(hatch);
  if (pattern != nullptr) {
    line += " pattern=" + std::to_string(pattern->sizlBitmap.cx) + "x" + std::to_string(pattern->sizlBitmap.cy) +
            "/" + std::to_string(pattern->iBitmapFormat) + " rows=";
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
  auto* realized = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(brush, 8));
  if (realized == nullptr) return FALSE;
  realized[0] = 0x52424E44;
  realized[1] = hatch;
  return TRUE;
}

void DisableDriver() { Log("DrvDisableDriver"); }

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

DEVMODEW* Stamped(const DEVMODEW* devMode) {
  if (devMode == nullptr) return nullptr;
  const size_t size = size_t{devMode->dmSize} + devMode->dmDriverExtra;
  auto* copy = static_cast<DEVMODEW*>(std::malloc(size));
  std::memcpy(copy, devMode, size);
  copy->dmCopies = 7;
  return copy;
}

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
    {INDEX_DrvDisableDriver, reinterpret_cast<PFN>(&DisableDriver)},
};

}  // namespace

extern "C" DRV_EXPORT BOOL DrvEnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data) {
  char version[16];
  std::snprintf(version, sizeof version, "0x%X", static_cast<unsigned>(engineVersion));
  Log(std::string("DrvEnableDriver ") + version);
  if (size < sizeof(DRVENABLEDATA)) return FALSE;
  data->iDriverVersion = g_settings.driverVersion;
  data->c = sizeof g_hooks / sizeof g_hooks[0];
  data->pdrvfn = g_hooks;
  if (g_settings.withoutEnablePDEV) {
    data->c -= 1;
    data->pdrvfn = g_hooks + 1;
  }
  return TRUE;
}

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
      if (input != nullptr) std::free(*static_cast<DEVMODEW**>(input));
      return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_ENDPAGE:
      if (g_settings.escapeAtEndPage) {
        const char payload[4] = {'m', 'a', 'r', 'k'};
        ExtEscape(dc, 0x7000, sizeof payload, payload, 0, nullptr);
      }
      return DOCUMENTEVENT_SUCCESS;
    default:
      return DOCUMENTEVENT_SUCCESS;
  }
}

extern "C" DRV_EXPORT TestDriverSettings* TestDriverGetSettings() { return &g_settings; }
extern "C" DRV_EXPORT std::vector<std::string>* TestDriverGetLog() { return &g_log; }
extern "C" DRV_EXPORT HSURF TestDriverGetSurface() { return g_lastSurface; }
