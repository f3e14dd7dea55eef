#pragma once
// The face-up filter: holds a document's pages and releases them for a stack delivered face up, so that
// it reads from the first page. Simplex pages come out last page first; a duplex job on a printer with a
// duplex unit comes out sheet by sheet from the last sheet, each sheet's two sides in their order, an odd
// page count being completed by a blank back side. A document printed in two halves (manual duplex) has
// its first half released as it comes, at the first-half command, and the second at the document end,
// last sheet first: the face-up stack of the first half goes back into the printer as it lies, the sheet
// printed last on top, so that each back meets the sheet of its front. It works for a document whose
// settings ask for face-up delivery (1229 = 1) and steps aside otherwise.
#include <cstdint>

#include "filters/spool.h"

class GFaceUpFilter : public GSpoolingFilter {
  DRV_PERSISTENT_CLASS(GFaceUpFilter, GPeripheral, classid::kFaceUpFilter)

 public:
  GFaceUpFilter() = default;
  // A copy holds no document.
  GFaceUpFilter(const GFaceUpFilter& other) : GSpoolingFilter(other) {}

  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;
  int16_t OnPageStart(GPageStart* command) override;
  int16_t OnPageEnd(GPageEnd* command) override;

  bool IsPairingSheets() const { return pairing_ != 0; }

 protected:
  const char16_t* PageExtension() const override { return u".fpg"; }
  const char16_t* FontExtension() const override { return u".fft"; }
  bool StopsAtPagelessComposite() const override { return true; }
  bool ReleasesAtFirstHalf() const override { return true; }
  int16_t ReleaseFirstHalf(GCommand* command) override;
  void DiscardHeldPages() override;

 private:
  // Adds the pages held since the last release, last sheet first, and the command to the output; at the
  // document end the held pages are let go.
  void Release(GCommand* command, bool documentEnd);

  int32_t pairing_ = 0;
  // Pages released at the first-half command.
  uint32_t releasedPages_ = 0;
};
