#pragma once
// The recording test driver: a graphics library and configuration library in one, which writes each
// call it gets into a log. Tests reach its settings and log through two exports.
#include <string>
#include <vector>

#include "winplat/winddi.h"

struct TestDriverSettings {
  ULONG driverVersion = DDI_DRIVER_VERSION_NT4;
  bool withoutEnablePDEV = false;   // leave DrvEnablePDEV out of the hook table
  bool foreignSurface = false;      // DrvEnableSurface answers the surface of the device enabled before
  bool zeroResolution = false;      // GDIINFO without a page size
  bool stampDevMode = false;        // CREATEDCPRE and RESETDCPRE answer a copy with dmCopies 7
  bool escapeAtEndPage = false;     // ENDPAGE sends escape 0x7000 on the DC
  bool refuseReset = false;         // DrvResetPDEV answers FALSE
  int nextPdevId = 1;               // number of the next device in the log
};

// Exports, looked up by name: "TestDriverGetSettings", "TestDriverGetLog" and "TestDriverGetSurface"
// (the surface the last device enabled).
using TestDriverSettingsProc = TestDriverSettings* (*)();
using TestDriverLogProc = std::vector<std::string>* (*)();
using TestDriverSurfaceProc = HSURF (*)();
