#pragma once
// The margin filter: places every page into the printable area that its paper has in the media list of
// the printer model (margin emulation, 711), or gives the page that list's paper definition (symmetrical
// margins, 713). It steps aside when neither is asked for.
#include <cstdint>

#include "graphics/transform.h"
#include "printer/peripheral.h"
#include "runtime/media.h"

class GJobController;

class GEmulateMarginsFilter : public GPeripheral {
  DRV_PERSISTENT_CLASS(GEmulateMarginsFilter, GPeripheral, classid::kEmulateMarginsFilter)

 public:
  enum Mode : int32_t { kEmulateMargins = 0, kSymmetricalMargins = 1 };
  // The flags before the first document and after every document end.
  static constexpr uint32_t kFlagsOutsideDocument = 0x8000;
  // The flags while it works.
  static constexpr uint32_t kFlagsWorking = 42;

  GEmulateMarginsFilter() = default;
  GEmulateMarginsFilter(const GEmulateMarginsFilter&) = default;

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
  uint32_t GetTransformFlags() override { return flags_; }
  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;

  // Finds the paper in the media list and computes the emulated media and transform; nothing changes
  // for the paper of the previous page.
  void ComputeEmulation(const GMedia& paper);

  int32_t GetMode() const { return mode_; }
  const GMedia& GetEmulatedMedia() const { return emulated_; }
  const GTransformAttribute& GetEmulationTransform() const { return transform_; }

 private:
  uint32_t flags_ = kFlagsOutsideDocument;
  int32_t mode_ = kEmulateMargins;
  GTransformAttribute transform_;
  GMedia page_;
  GMedia emulated_;
  GJobController* job_ = nullptr;
};
