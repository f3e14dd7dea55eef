#pragma once
// Internal: the drawing calls of a DC as the engine keeps them. Each call becomes a DrawOp in device
// space (28.4 paths, device pixels), holding copies of everything it refers to, so that a banded page can
// journal it and play it later; Execute turns one DrawOp into the driver's hook calls.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine.h"
#include "winplat/wingdi.h"

namespace wingdi {

// x' = x * m11 + y * m21 + dx, y' = x * m12 + y * m22 + dy.
struct Affine {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  std::pair<double, double> Apply(double x, double y) const { return {x * m11 + y * m21 + dx, x * m12 + y * m22 + dy}; }
  // This transform followed by `next`.
  Affine Then(const Affine& next) const;
  bool Invert(Affine& inverse) const;
  bool IsIdentity() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && dx == 0 && dy == 0; }
};

// The 28.4 range: coordinates beyond it fail the call.
constexpr double kMaxFix = 134217727.0;  // (2^31 - 1) / 16
bool ToFix(double pixels, FIX& out);

struct TextRun;

struct BrushSpec {
  enum class Kind { Null, Solid, Hatch, Pattern } kind = Kind::Null;
  COLORREF color = 0;
  ULONG hatch = 0;
  std::shared_ptr<Surface> pattern;  // a pattern brush's bitmap, with its palette
};

struct PenSpec {
  bool null = true;
  bool geometric = false;
  BrushSpec brush;           // the pen's colour (solid), or a geometric pen's hatch
  FLOATL width = 0;          // world units (geometric); cosmetic pens are one pixel wide
  double deviceWidth = 1;    // the width in device pixels, for widening a refused stroke
  ULONG join = JOIN_ROUND, cap = ENDCAP_ROUND;
  FLOATL miterLimit = 10;
  bool alternate = false;
  std::vector<FLOAT_LONG> style;  // FLOATL for geometric pens, LONG for cosmetic ones
};

// A DC's clip in device pixels; a clip made from one path keeps the path (TC_PATHOBJ).
struct ClipSpec {
  bool trivial = true;
  std::vector<RECTL> rects;
  std::vector<PathRecord> path;
};

struct DrawOp {
  enum class Kind { Path, Region, PatBlt, Picture, Escape, Text } kind = Kind::Path;
  ClipSpec clip;
  POINTL brushOrigin{0, 0};
  int rop2 = R2_COPYPEN;
  bool transparent = false;  // background mode: hatches leave their background alone
  COLORREF background = 0xFFFFFF;
  BrushSpec brush;
  // Path: the outline, filled and/or stroked.
  std::vector<PathRecord> path;
  bool ellipse = false, fill = false, stroke = false;
  FLONG fillMode = FP_ALTERNATEMODE;
  PenSpec pen;
  Affine worldToDevice;  // handed to the driver with geometric pens
  // Region: rectangles painted with the brush.
  std::vector<RECTL> region;
  // PatBlt and Picture: the target rectangle and the raster operation.
  RECTL rect{};
  BYTE rop3 = 0xF0;
  // Picture: the source bitmap and the rectangle of it.
  std::shared_ptr<Surface> picture;
  RECTL source{};
  int stretchMode = BLACKONWHITE;
  // Picture: a one-bit mask in source pixels (from maskAt) choosing between rop3 (1) and backgroundRop3 (0).
  std::shared_ptr<Surface> mask;
  POINTL maskAt{0, 0};
  std::optional<BYTE> backgroundRop3;
  // Picture onto a one-bit target from a DC: the source DC's background colour, which becomes 1.
  std::optional<COLORREF> monoBackground;
  // Escape.
  ULONG escape = 0;
  std::vector<BYTE> data;
  int* escapeAnswer = nullptr;  // where a played-at-once escape leaves the driver's answer
  // Text.
  std::shared_ptr<TextRun> text;
};

// Where a call lands: moved by a band's origin, scaled, cut to the band (band coordinates).
struct Placement {
  POINTL origin{0, 0};
  double sx = 1, sy = 1;
  std::optional<RECTL> band;
};

// A transform the driver may ask about (XFORMOBJ_iGetXform, XFORMOBJ_bApplyXform) while it is registered.
struct EngineXform {
  XFORMOBJ xo{};  // first: the engine hands out its address
  Affine matrix;
};
void RegisterXformLocked(EngineXform* xform);
void UnregisterXformLocked(const EngineXform* xform);

// Sends one drawing to the driver of the device; false when it is refused or cannot be drawn.
bool Execute(const Device& device, const DrawOp& op, const Placement& placement);

// ---- Geometry helpers (geometry.cpp) -----------------------------------------------------------
// Curves replaced by lines (within a quarter pixel).
std::vector<PathRecord> Flatten(const std::vector<PathRecord>& path);
// The pixels whose centres lie inside the path (winding or alternate), within `window`.
void RasterizePath(const std::vector<PathRecord>& path, bool winding, const RECTL& window, pixman_region32_t* out);
// The bounds of the path's points in whole pixels (rounded outwards); empty when there are none.
RECTL PathPixelBounds(const std::vector<PathRecord>& path);
// The outline of a stroke of the pen along the path, to be filled with winding.
std::vector<PathRecord> WidenPath(const std::vector<PathRecord>& path, const PenSpec& pen);
// Builders of path records.
void AddPolygon(std::vector<PathRecord>& path, const std::vector<POINTFIX>& points, bool close);
bool RegionFromRects(const std::vector<RECTL>& rects, pixman_region32_t* out);
std::vector<RECTL> RectsOf(pixman_region32_t* region);

// ---- Banding (banding.cpp) -----------------------------------------------------------------------
// Plays a banded page's journal through the driver's banding hooks; false when the page failed.
bool PlayBandedPage(const Device& device, const std::vector<DrawOp>& journal);
bool QueryPerBandInfoEnabled();

}  // namespace wingdi
