#pragma once
// The recording test driver: a graphics library and configuration library in one, which writes each
// call it gets into a log. Tests reach its settings and log through two exports.
#include <set>
#include <string>
#include <vector>

#include "winplat/winddi.h"

struct TestDriverSettings {
  ULONG driverVersion = DDI_DRIVER_VERSION_NT4;
  bool withoutEnablePDEV = false;   // leave DrvEnablePDEV out of the hook table
  bool disableByNameOnly = false;   // leave DrvDisableDriver out of the hook table (it stays exported)
  bool foreignSurface = false;      // DrvEnableSurface answers the surface of the device enabled before
  bool zeroResolution = false;      // GDIINFO without a page size
  bool stampDevMode = false;        // CREATEDCPRE and RESETDCPRE answer a copy with dmCopies 7
  bool escapeAtEndPage = false;     // ENDPAGE sends escape 0x7000 on the DC
  bool refuseReset = false;         // DrvResetPDEV answers FALSE
  int nextPdevId = 1;               // number of the next device in the log
  // Whether the library is enabled: set by DrvEnableDriver, cleared as DrvDisableDriver ends, after
  // `whileDisabling` ran.
  bool enabled = false;
  void (*whileDisabling)() = nullptr;
  // Drawing: the surface's hooks and the device's graphics capabilities.
  FLONG hooks = HOOK_BITBLT | HOOK_STROKEPATH | HOOK_FILLPATH;
  FLONG graphicsCaps = GCAPS_BEZIERS | GCAPS_HALFTONE;
  std::set<std::string> refuse;     // hooks (by name) that answer FALSE
  bool indexed = false;             // an 8-bit surface with a palette of black and white
  ULONG ditherAnswer = DCR_SOLID;   // DrvDitherColor's answer (index 1 for DCR_SOLID)
  // Banding: the surface is marked for banding; bands of bandHeight rows.
  bool banding = false;
  LONG bandHeight = 2200;
  bool endlessBands = false;        // DrvNextBand never answers (-1, -1)
  bool repeatFirstBand = false;     // DrvQueryPerBandInfo asks for the first band twice
  ULONG bandHorzRes = 0, bandVertRes = 0;  // DrvQueryPerBandInfo's resolutions (0: leaves them)
  // What the last DrvCopyBits got: its source surface and bits, and every pixel of the source surface
  // through the translation (device colour), row by row, read during the call.
  const SURFOBJ* lastSource = nullptr;
  const void* lastSourceBits = nullptr;
  std::vector<ULONG> lastSourcePixels;
};

// Exports, looked up by name: "TestDriverGetSettings", "TestDriverGetLog" and "TestDriverGetSurface"
// (the surface the last device enabled).
using TestDriverSettingsProc = TestDriverSettings* (*)();
using TestDriverLogProc = std::vector<std::string>* (*)();
using TestDriverSurfaceProc = HSURF (*)();
