#pragma once
// Raster graphics: a rectangle of a bitmap placed at a rectangle of the page, and the same for a bitmap
// already at the page's final scale.
#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/geom.h"
#include "graphics/graphic.h"

class GClip;

class GRasterGraphic : public GGraphic {
  DRV_PERSISTENT_CLASS(GRasterGraphic, GGraphic, classid::kRasterGraphic)

 public:
  static constexpr uint32_t kVersion = 1;

  GRasterGraphic() = default;
  // The front end's form, attribute id 0. The bitmaps share their pixel stores with the ones passed.
  GRasterGraphic(GBitmap bitmap, GGraphicBundle* bundle, GShortRect source, GShortRect destination,
                 GBitmap mask);
  GRasterGraphic(GBitmap bitmap, GShortRect source, GShortRect destination, GBitmap mask,
                 GGraphicBundle* bundle, const int32_t& id);
  // The command part as every command copy; both bitmaps shared.
  GRasterGraphic(const GRasterGraphic&) = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  // The bitmap and the mask copy borrowed pixels into storage of their own.
  void MakeSelfContained() override;
  int16_t PlayOn(MPeripheralHooks& node) override;
  virtual int IsPreScaled() const { return 0; }

  GBitmap GetBitmap() const { return bitmap_; }
  GBitmap GetMask() const { return mask_; }
  GShortRect GetSource() const { return source_; }
  GShortRect GetDestination() const { return destination_; }

  // The source and destination cut down to the clip (none: unchanged). Answers 1 when the destination
  // out is exactly the visible part, 0 when whole source pixels cover a slightly larger area. The source
  // is first clamped to the bitmap, so the source out never reaches outside it.
  int ClipRectangles(const GClip* clip, GShortRect& source_out, GShortRect& destination_out) const;

 private:
  GBitmap bitmap_;
  GShortRect source_;
  GShortRect destination_;
  GBitmap mask_;
};

class GPreScaledRasterGraphic : public GRasterGraphic {
  DRV_PERSISTENT_CLASS(GPreScaledRasterGraphic, GRasterGraphic, classid::kPreScaledRasterGraphic)

 public:
  GPreScaledRasterGraphic() = default;
  GPreScaledRasterGraphic(GBitmap bitmap, GShortRect source, GShortRect destination, GBitmap mask,
                          GGraphicBundle* bundle, const int32_t& id)
      : GRasterGraphic(std::move(bitmap), source, destination, std::move(mask), bundle, id) {}
  GPreScaledRasterGraphic(GBitmap bitmap, GGraphicBundle* bundle, GShortRect source, GShortRect destination,
                          GBitmap mask)
      : GRasterGraphic(std::move(bitmap), bundle, source, destination, std::move(mask)) {}
  GPreScaledRasterGraphic(const GPreScaledRasterGraphic&) = default;

  int IsPreScaled() const override { return 1; }
};
