#pragma once
// Clips: where drawing marks the page. Every clip carries its winding rule and whether drawing stays
// inside or outside; all clips belong to the family 756, so any clip replaces any other in a bundle.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/gfxattr.h"
#include "graphics/geom.h"

class GPathGraphic;

class GClip : public GGraphicAttribute {
  DRV_ABSTRACT_CLASS(GClip, GGraphicAttribute, classid::kClip)

 public:
  enum : int32_t { kEvenOdd = 0, kWinding = 1, kNotGiven = 2 };
  enum : int32_t { kInside = 0, kOutside = 1 };

  GClip() = default;
  GClip(int32_t exterior, int32_t winding, const int32_t& id)
      : GGraphicAttribute(id), winding_(winding), exterior_(exterior) {}
  GClip(const GClip&) = default;

  uint32_t StoreSize() const override { return GGraphicAttribute::StoreSize() + 12; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same attribute id, winding and exterior.
  bool Equals(const GObject* other) const override;
  ClassId GetClassId() const override { return kClassId; }

  // 1 and the clip's bounding rectangle, or 0 when the clip has none.
  virtual int GetBounds(GShortRect& bounds) const = 0;

  void SetWinding(int32_t winding) { winding_ = winding; }
  int32_t GetWinding() const { return winding_; }
  void SetExterior(int32_t exterior) { exterior_ = exterior; }
  int32_t GetExterior() const { return exterior_; }

 private:
  int32_t winding_ = kNotGiven;
  int32_t exterior_ = kNotGiven;
};

// Removes any clip.
class GClipToPage : public GClip {
  DRV_PERSISTENT_CLASS(GClipToPage, GClip, classid::kClipToPage)

 public:
  GClipToPage() : GClipToPage(attrid::kClipKey) {}
  explicit GClipToPage(const int32_t& id) : GClip(kInside, kWinding, id) {}
  GClipToPage(const GClipToPage&) = default;

  uint32_t StoreSize() const override { return GClip::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks& visitor) override;
  int GetBounds(GShortRect&) const override { return 0; }
};

// Clips to a path, which the clip owns.
class GClipToPath : public GClip {
  DRV_PERSISTENT_CLASS(GClipToPath, GClip, classid::kClipToPath)

 public:
  GClipToPath() = default;
  // Takes over the path (may be none).
  GClipToPath(GPathGraphic* path, int32_t exterior, int32_t winding, const int32_t& id);
  // A copy of the path of its own.
  GClipToPath(const GClipToPath& other);
  ~GClipToPath() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Clip equality, and both paths absent or both present and equal.
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks& visitor) override;
  int GetBounds(GShortRect& bounds) const override;

  // The path, kept by the clip.
  GPathGraphic* GetPath() const;

 private:
  GCountedPtr path_;
};

// Clips to a union of rectangles.
class GClipToRectangle : public GClip {
  DRV_PERSISTENT_CLASS(GClipToRectangle, GClip, classid::kClipToRectangle)

 public:
  GClipToRectangle() = default;
  GClipToRectangle(const GShortRect& rect, int32_t exterior, int32_t winding, const int32_t& id);
  GClipToRectangle(std::span<const GShortRect> rects, int32_t exterior, int32_t winding, const int32_t& id);
  // Keeps the attribute id and flags of the source, so that a copy still sits under its bundle key.
  GClipToRectangle(const GClipToRectangle&) = default;

  uint32_t StoreSize() const override { return GClip::StoreSize() + 8 + 8 * GetCount(); }
  void Store(GValueOutStream& s) const override;
  // Appends the rectangles read to the list.
  void Restore(GValueInStream& s) override;
  // Clip equality and the same rectangles in order.
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks& visitor) override;
  // The union of the rectangles; 0 with an empty bounds when there are none.
  int GetBounds(GShortRect& bounds) const override;

  uint32_t GetCount() const override { return static_cast<uint32_t>(rects_.size()); }
  // The rectangle, or (0, 0, 0, 0) when the index is not below the count.
  GShortRect GetRectangle(uint32_t index) const;

 private:
  std::vector<GShortRect> rects_;
};

// Clips to one rectangle.
class GClipToSingleRectangle : public GClip {
  DRV_PERSISTENT_CLASS(GClipToSingleRectangle, GClip, classid::kClipToSingleRectangle)

 public:
  GClipToSingleRectangle() = default;
  GClipToSingleRectangle(const GShortRect& rect, int32_t exterior, int32_t winding, const int32_t& id)
      : GClip(exterior, winding, id), rect_(rect) {}
  // Keeps the attribute id and flags of the source.
  GClipToSingleRectangle(const GClipToSingleRectangle&) = default;

  uint32_t StoreSize() const override { return GClip::StoreSize() + 12; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks& visitor) override;
  int GetBounds(GShortRect& bounds) const override;

  const GShortRect& GetRectangle() const { return rect_; }

 private:
  GShortRect rect_;
};
