#pragma once
// Raster paints: a pen or brush that puts a pattern bitmap on the page instead of one colour. The paint
// holds its pattern through a shared holder (GRasterPaintImp), so copies of a paint share one bitmap and
// the pattern id the output back-end gives it. GHatchPattern makes the 8 x 8 one-bit bitmaps of the six
// hatch styles.
#include <array>
#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/color.h"
#include "graphics/paint.h"

// The shared pattern holder of raster paints: the pattern bitmap and the back-end's pattern id.
class GRasterPaintImp : public GObject {
  DRV_PERSISTENT_CLASS(GRasterPaintImp, GObject, classid::kRasterPaintImp)

 public:
  static constexpr uint32_t kVersion = 1;

  // An empty bitmap, pattern id 0.
  GRasterPaintImp() = default;
  // Holds a handle on the bitmap's store; pattern id 0.
  explicit GRasterPaintImp(const GBitmap& bitmap) : bitmap_(bitmap) {}
  // The bitmap and the pattern id; a new holder of its own.
  GRasterPaintImp(const GRasterPaintImp& other) : GObject(other), bitmap_(other.bitmap_), pattern_id_(other.pattern_id_) {}
  GRasterPaintImp& operator=(const GRasterPaintImp&) = delete;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, same pattern id and equal bitmaps.
  bool Equals(const GObject* other) const override;

  GBitmap& GetBitmap() { return bitmap_; }
  const GBitmap& GetBitmap() const { return bitmap_; }
  int16_t GetPatternId() const { return pattern_id_; }
  void SetPatternId(int16_t id) { pattern_id_ = id; }
  // The paints that hold this holder (1 for a holder held by one paint).
  int32_t GetShareCount() const { return RefCount() + 1; }

 private:
  GBitmap bitmap_;
  int16_t pattern_id_ = 0;
};

class GRasterPaint : public GPaint {
  DRV_PERSISTENT_CLASS(GRasterPaint, GPaint, classid::kRasterPaint)

 public:
  static constexpr uint32_t kVersion = 1;

  // No holder, both flags 0.
  GRasterPaint() = default;
  // A new holder with the bitmap; the hatch flag is `hatch`, the hatch-like flag `hatch` OR `hatch_like`.
  GRasterPaint(const GBitmap& bitmap, int32_t hatch, int32_t hatch_like);
  // Shares the holder and copies both flags.
  GRasterPaint(const GRasterPaint& other) = default;
  GRasterPaint& operator=(const GRasterPaint&) = delete;
  ~GRasterPaint() override = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  // Releases the holder it had, then reads the stored one.
  void Restore(GValueInStream& s) override;
  // Same class and either no holder on both sides or equal holders; the flags are not compared.
  bool Equals(const GObject* other) const override;

  int16_t AcceptAsPen(MPaintDevice& device) override { return device.VisitRasterPaintAsPen(this); }
  int16_t AcceptAsBrush(MPaintDevice& device) override { return device.VisitRasterPaintAsBrush(this); }

  // The holder's pattern id; 0 without a holder.
  int16_t GetPatternId() const;
  // Nothing without a holder.
  void SetPatternId(int16_t id);
  // The pattern; a paint without a holder first gets an empty one (an empty bitmap).
  GBitmap& GetBitmap();
  int32_t IsHatch() const { return hatch_; }
  int32_t IsHatchLike() const { return hatch_like_; }
  // The holder (borrowed), or none.
  const GRasterPaintImp* GetHolder() const { return holder_.As<GRasterPaintImp>(); }

 private:
  GCountedPtr holder_;  // a GRasterPaintImp, shared between copies
  int32_t hatch_ = 0;
  int32_t hatch_like_ = 0;
};

// The 8 x 8 one-bit pattern of a hatch style in two colours: a 0 bit takes palette entry 0 (the hatch
// colour), a 1 bit entry 1 (the background). It registers under GBitmap's id after GBitmap, so the
// factory makes a GBitmap for that id and a GHatchPattern only by name.
class GHatchPattern : public GBitmap {
  DRV_PERSISTENT_CLASS(GHatchPattern, GBitmap, classid::kBitmap)

 public:
  static constexpr uint32_t kVersion = 1;
  // The styles of the patterns (any other value is the cross).
  enum Style : int32_t { kHorizontal = 0, kVertical = 1, kFallingDiagonal = 2, kRisingDiagonal = 3, kDiagonalCross = 4 };

  GHatchPattern() = default;
  GHatchPattern(int32_t style, const GRGBColor& hatch, const GRGBColor& background);
  GHatchPattern(const GHatchPattern&) = default;

  uint32_t StoreSize() const override { return GBitmap::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

  // The style's eight rows, top row first, the leftmost pixel in the highest bit.
  static std::array<uint8_t, 8> GetPattern(int32_t style);
};
