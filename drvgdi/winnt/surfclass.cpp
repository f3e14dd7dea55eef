#include "surfclass.h"

int ClassifySurface(const SurfaceFacts& f, DrawClass drawClass) {
  if (!f.deviceSurface) return surfclass::kNotDevice;
  if (!f.hasDevice || drawClass == DrawClass::kControl) return surfclass::kDevice;
  int answer = surfclass::kDevice;
  switch (drawClass) {
    case DrawClass::kText:
      // Text goes into the band bitmap only when everything is rasterized; otherwise the device prints it.
      answer = f.allRasterized ? surfclass::kBand : surfclass::kDevice;
      break;
    case DrawClass::kBrush:
    case DrawClass::kDrawing:
    case DrawClass::kPaint:
      answer = f.rasterized ? surfclass::kBand : surfclass::kDevice;
      break;
    case DrawClass::kControl:
      break;
  }
  if (answer == surfclass::kBand && !f.hasBandSurface)
    answer = surfclass::kNoBandSurface;
  return answer;
}
