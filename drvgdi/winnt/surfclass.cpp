#include "surfclass.h"

int ClassifySurface(const SurfaceFacts& f, DrawClass drawClass) {
  if (!f.deviceSurface) return surfclass::kNotDevice;
  if (!f.hasDevice || drawClass == DrawClass::kControl) return surfclass::kDevice;
  int answer = surfclass::kDevice;
  switch (drawClass) {
    case DrawClass::kText:
      // The band controller takes banded drawing and leaves text to the device, so text goes into the
      // band bitmap only when everything is rasterized.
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
  if ((answer == surfclass::kBand || answer == surfclass::kBandText) && !f.hasBandSurface)
    answer = surfclass::kNoBandSurface;
  return answer;
}
