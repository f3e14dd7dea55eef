#pragma once
// The reverse-order filter: holds a document's pages and releases them last page first. A duplexed
// letterhead job (the letterhead filter ahead of it has asked for back-to-front order) keeps its pages on
// their sides of the sheets: where an even-numbered page changes the paper, a blank page goes before it,
// and an odd page count is completed by a blank page that comes out first. Any other duplex job on a printer
// with a duplex unit comes out sheet by sheet from the last sheet, each sheet's front before its back, an
// odd page count completed by a blank back side. A document printed in two halves (manual duplex) has each
// half reversed on its own.
//
// It works for a document whose page order is back to front (710 = 1) or, when the page order follows
// duplex (1116), for a duplexed document front to back and a simplex one back to front.
#include <cstdint>
#include <string>

#include "filters/spool.h"

class GReverseFilter : public GSpoolingFilter {
  DRV_PERSISTENT_CLASS(GReverseFilter, GPeripheral, classid::kReverseFilter)

 public:
  GReverseFilter() = default;
  // A copy holds no document.
  GReverseFilter(const GReverseFilter& other) : GSpoolingFilter(other) {}

  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;
  int16_t OnPageStart(GPageStart* command) override;
  int16_t OnPageEnd(GPageEnd* command) override;
  int16_t OnJobAbort(GJobAbort* command) override;

  bool IsLetterheadDuplex() const { return letterheadDuplex_ != 0; }
  bool IsPairingSheets() const { return pairing_ != 0; }

 protected:
  const char16_t* PageExtension() const override { return u".rpg"; }
  const char16_t* FontExtension() const override { return u".rft"; }
  bool ReleasesAtFirstHalf() const override { return true; }
  int16_t ReleaseFirstHalf(GCommand* command) override;
  void AdoptedPageStarts(GObject* child) override;
  void DiscardHeldPages() override;

 private:
  // Adds the held pages, last first, and the command to the output; the held pages are let go.
  void Release(GCommand* command, bool documentEnd);

  int32_t letterheadDuplex_ = 0;
  // Sheets of two sides are reversed whole.
  int32_t pairing_ = 0;
  GCountedPtr firstPageState_;
  int16_t lastTray_ = 0;
  std::string lastMediaType_;
  int32_t paperChanged_ = 0;
  // Pages released at the first-half command.
  uint32_t releasedPages_ = 0;
};
