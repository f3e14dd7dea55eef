#pragma once
// Where a drawing call on a surface goes: to the device (vector commands), into the band bitmap of a
// rasterized job, or nowhere.
#include <cstdint>

// The kind of call a hook hands to the classifier.
enum class DrawClass { kControl, kBrush, kDrawing, kPaint, kText };

// Answers of the classifier.
namespace surfclass {
constexpr int kDevice = 0;         // the device draws
constexpr int kNotDevice = 1;      // the surface is not the device surface
constexpr int kBand = 2;           // into the band bitmap (text too: scaled text is composed there)
constexpr int kNoBandSurface = 4;  // band drawing wanted, but there is no band bitmap
}  // namespace surfclass

// What the classifier looks at.
struct SurfaceFacts {
  bool deviceSurface = false;   // the surface is of type STYPE_DEVICE
  bool hasDevice = false;       // its PDEV record leads to a device
  bool allRasterized = false;   // render mode 3
  bool rasterized = false;      // render mode 2 or 3
  bool banded = false;          // the page is split into more than one band
  bool hasBandSurface = false;  // the band controller has a band bitmap
};

int ClassifySurface(const SurfaceFacts& facts, DrawClass drawClass);
