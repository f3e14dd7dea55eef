#pragma once
// The letterhead filter. Preprinted letterhead must be fed so that its printed side and edge come out
// right on duplexed sheets: for a duplexed letterhead job on a printer with a duplex unit the filter turns
// every page by 180 degrees and switches the job's page order to back to front, which the reverse-order
// filter behind it then carries out. It holds nothing; it only rewrites settings as commands pass.
#include <cstdint>
#include <string>

#include "printer/peripheral.h"

class GJobController;
class MJobOriginator;

// The media-type name of letterhead stationery.
inline constexpr const char* kLetterheadMediaType = "Letterhead";

// Whether the printer of the job has a duplex unit: the physical settings of the job say so, else the
// printer settings.
bool PrinterHasDuplexUnit(GJobController* job);
// The media-type name of the media (259) in the settings, or "" when there is none.
std::string MediaTypeNameOf(GObject* settings);
// Whether the job settings ask for letterhead duplexed through the duplex unit: the media type is
// letterhead, duplex is on and the straight paper path, when present, is off (the duplex unit itself is
// the caller's question).
bool IsDuplexedLetterhead(GObject* settings);
// The orientation turned by half a turn: 0 and 180, 90 and 270 swap; any other angle stays.
int16_t TurnPage(int16_t orientation);

class GLetterheadFilter : public GPeripheral {
  DRV_PERSISTENT_CLASS(GLetterheadFilter, GPeripheral, classid::kLetterheadFilter)

 public:
  GLetterheadFilter() = default;
  GLetterheadFilter(const GLetterheadFilter& other) : GPeripheral(other) {}

  // Persisted: the chain-node part, then the class version 1 (another version is read and ignored).
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

  // Decides at the document start and turns page starts; every command goes on unchanged otherwise, and
  // none is played.
  GCountedPtr Process(const GCountedPtr& command) override;
  void MergeStateAttribute(GState*) override {}
  void FlushStateChanges(int32_t) override {}
  uint32_t GetTransformFlags() override { return 0; }

 private:
  void DecideLetterhead(GCommand* command);

  MJobOriginator* device_ = nullptr;
};
