#pragma once
// The symmetrical duplex filter: on a duplex job of a printer whose model asks for it (204), shrinks and
// centres every page so that opposite margins are equal and the two sides of a sheet line up. With
// "Preserve Layout" (983) set, the pages keep their size.
#include <cstdint>

#include "graphics/transform.h"
#include "printer/peripheral.h"

class GMedia;

class GSymetricalDuplexFilter : public GPeripheral {
  DRV_PERSISTENT_CLASS(GSymetricalDuplexFilter, GPeripheral, classid::kSymetricalDuplexFilter)

 public:
  GSymetricalDuplexFilter() = default;
  GSymetricalDuplexFilter(const GSymetricalDuplexFilter&) = default;

  // Persisted: the chain-node part, then the class version 1.
  uint32_t StoreSize() const override { return GPeripheral::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  GCountedPtr Process(const GCountedPtr& command) override;
  void MergeStateAttribute(GState*) override {}
  void FlushStateChanges(int32_t) override {}
  int SupportsPageScaling() override { return 1; }
  GPageScale GetPageScale(GPageScale& result, const GObject* page_settings, GState* page_state, int32_t page_number,
                          int32_t& mode) override;
  uint32_t GetTransformFlags() override { return preserveLayout_ == 0 ? 10u : 0u; }
  int16_t OnDocumentStart(GDocumentStart* command) override;

  // The shrink that evens out the margins of the paper: scale and centring offset; the identity for a
  // paper without a size or printable size.
  static GTransformAttribute SymmetricShrink(const GMedia& paper);

  int16_t GetDuplex() const { return duplex_; }
  int16_t GetPreserveLayout() const { return preserveLayout_; }
  bool IsOnBackSide() const { return backSide_ != 0; }
  const GTransformAttribute& GetPageTransform() const { return transform_; }

 private:
  GTransformAttribute transform_;
  int16_t duplex_ = 0;
  int16_t preserveLayout_ = 0;
  int32_t backSide_ = 0;
};
