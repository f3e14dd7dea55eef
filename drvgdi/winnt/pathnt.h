#pragma once
// GPathNT: the path the device's drawing operations read. It either wraps the engine's path object
// (borrowed, or owned and deleted with the wrapper) or holds sub-paths of its own, built point by point;
// both are enumerated record by record as the engine enumerates a path. Beside it: the outline of a
// clip region as one such path, and the translation between binary raster operations (mixes) and the
// ternary ones of the page description.
#include <cstdint>
#include <memory>
#include <vector>

#include "winplat/winddi.h"

class GPathNT {
 public:
  // A path of its own, empty.
  GPathNT() = default;
  // Wraps the engine's path; `owned` deletes it with the wrapper.
  GPathNT(PATHOBJ* path, bool owned);
  ~GPathNT();
  GPathNT(const GPathNT&) = delete;
  GPathNT& operator=(const GPathNT&) = delete;

  bool IsOwnList() const { return gdi_ == nullptr; }
  // The wrapped path's flags (PO_BEZIERS, PO_ELLIPSE, ...); 0 for a path of its own.
  FLONG GetFlags() const { return flags_; }
  PATHOBJ* GetGdiPath() const { return gdi_; }

  // Building (a path of its own): a new sub-path at the point; the previous one is ended.
  void MoveTo(POINTFIX point);
  // Lines or cubic groups appended to the last sub-path; false (nothing changed) when there is none.
  bool PolyLineTo(const POINTFIX* points, ULONG count);
  bool PolyBezierTo(const POINTFIX* points, ULONG count);
  // Ends and closes the last sub-path; nothing without one.
  void CloseFigure();

  void EnumStart();
  // The next record: flags, count and points (valid while the path is unchanged); answers whether another
  // record follows. A path of its own with nothing more to give answers 0 and an empty record.
  BOOL Enum(PATHDATA* out);
  // The bounds of all points in 28.4.
  void GetBounds(RECTFX* out) const;

  // Clip-line enumeration of the wrapped path (0 without one).
  void EnumStartClipLines(CLIPOBJ* clip, SURFOBJ* surface, LINEATTRS* attributes);
  BOOL EnumClipLines(ULONG size, CLIPLINE* line);

 private:
  struct Record {
    FLONG flags = 0;
    std::vector<POINTFIX> points;
  };
  void Grow(POINTFIX point);
  bool Append(const POINTFIX* points, ULONG count);

  FLONG flags_ = 0;
  PATHOBJ* gdi_ = nullptr;
  bool owned_ = false;
  std::vector<Record> records_;
  size_t cursor_ = 0;
  RECTFX bounds_{};
};

// The outline of a clip region whose rectangles, top to bottom, form one vertical chain (each begins on
// the row where the one before ends and overlaps it): one closed sub-path in 28.4, up the left edge,
// across the top and down the right edge. None when the region is not such a chain or its edges have more
// steps than the outline holds.
std::unique_ptr<GPathNT> ClipRegionToPath(CLIPOBJ* clip);

// The position p whole pixels along a line of the given 28.4 delta and major length: (16 p delta) / length,
// truncated toward zero.
FIX ScaledRunPoint(FIX delta, LONG position, FIX length);

// The ternary raster operation of a binary one (R2_BLACK 1 .. R2_WHITE 16); any other code gives 0xF0.
uint8_t MixToRop(uint32_t rop2);
// The binary raster operation of a ternary one that involves no source; false for any other.
bool RopToMix(uint8_t rop3, uint32_t* rop2);

// A 28.4 coordinate in whole device dots (rounded toward minus infinity), clamped to 16 bits.
int16_t FixToDevice(FIX value);
// A 32-bit coordinate clamped to 16 bits.
int16_t ClampToShort(LONG value);
