#pragma once
// The fit-to-size filter: prints a document on another paper (setting 273, when 270 asks for it). Every
// page whose paper is not the target gets the target paper, turned to the page's orientation, and a
// transform that centres the page on it (scale mode 0) or scales it to fit the printable area (mode 1).
#include <cstdint>

#include "graphics/transform.h"
#include "printer/peripheral.h"
#include "runtime/media.h"

class GJobController;

class GFitToSizeFilter : public GPeripheral {
  DRV_PERSISTENT_CLASS(GFitToSizeFilter, GPeripheral, classid::kFitToSizeFilter)

 public:
  enum ScaleMode : int32_t { kFitWithoutScaling = 0, kScaleToFit = 1 };

  GFitToSizeFilter() = default;
  GFitToSizeFilter(const GFitToSizeFilter&) = default;

  // Persisted: the chain-node part, the class version 1 and the target media.
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  GCountedPtr Process(const GCountedPtr& command) override;
  void MergeStateAttribute(GState*) override {}
  void FlushStateChanges(int32_t) override {}
  int SupportsPageScaling() override { return 1; }
  GPageScale GetPageScale(GPageScale& result, const GObject* page_settings, GState* page_state, int32_t page_number,
                          int32_t& mode) override;
  uint32_t GetTransformFlags() override { return scaleMode_ != kFitWithoutScaling ? 10u : 0u; }
  int16_t OnDocumentStart(GDocumentStart* command) override;

  // The transform that puts a page on paper `page` onto paper `target` in the given scale mode; the
  // identity for a page whose paper or printable size has no width or height.
  static GTransformAttribute FitTransform(const GMedia& target, const GMedia& page, int32_t scaleMode);

  const GMedia& GetTargetMedia() const { return target_; }
  const GTransformAttribute& GetFitTransform() const { return transform_; }
  int32_t GetScaleMode() const { return scaleMode_; }

 private:
  // A copy of the target turned to the orientation, with the page's media-type name.
  GMedia TurnedTarget(int32_t orientation, const std::string& typeName);

  GTransformAttribute transform_;
  GMedia page_;
  GMedia target_;
  int32_t scaleMode_ = kFitWithoutScaling;
  GJobController* job_ = nullptr;
};
