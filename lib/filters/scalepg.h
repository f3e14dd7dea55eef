#pragma once
// The page scale filter: prints every page at a percentage of its size (setting 269), scaling the page
// about its printable origin and every drawing with it. It works for a document whose scale is not 100 %
// and steps aside otherwise.
#include <cstdint>

#include "graphics/transform.h"
#include "printer/peripheral.h"

class GScalePageFilter : public GPeripheral {
  DRV_PERSISTENT_CLASS(GScalePageFilter, GPeripheral, classid::kScalePageFilter)

 public:
  GScalePageFilter() = default;
  GScalePageFilter(const GScalePageFilter&) = default;

  // Persisted: the chain-node part, then the class version 1; a restore starts from scale 1.
  uint32_t StoreSize() const override { return GPeripheral::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  GCountedPtr Process(const GCountedPtr& command) override;
  void MergeStateAttribute(GState*) override {}
  void FlushStateChanges(int32_t) override {}
  int SupportsPageScaling() override { return 1; }
  // (v / 100, v / 100) for the scale v of the job settings, (1, 1) without one, (0, 0) in mode 3.
  GPageScale GetPageScale(GPageScale& result, const GObject* page_settings, GState* page_state, int32_t page_number,
                          int32_t& mode) override;
  // 10 once a scale other than 1 was set up, else 0.
  uint32_t GetTransformFlags() override { return scaling_ != 0 ? 10u : 0u; }
  int16_t OnDocumentStart(GDocumentStart* command) override;

  float GetScale() const { return scale_; }
  const GTransformAttribute& GetPageTransform() const { return transform_; }

 private:
  GTransformAttribute transform_;
  float scale_ = 1.0f;
  int32_t scaling_ = 0;
};
