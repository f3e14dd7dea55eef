#pragma once
// The copy-page filter: makes the copies of a job in the driver, page by page (each page repeated before
// the next one comes), for a job whose tray-1 media (907) the printer's table (906) maps to "LOW". Each
// page is written once to its page record and listed as many times as it has copies; the list is released
// at the document end, and at the manual-duplex first-half command so that each half has its copies. The
// job's copy count goes to 1 for the nodes behind it.
#include <cstdint>

#include "filters/spool.h"

class GCopyPageFilter : public GSpoolingFilter {
  DRV_PERSISTENT_CLASS(GCopyPageFilter, GPeripheral, classid::kCopyPageFilter)

 public:
  // The text of table 906 that has the driver make the copies.
  static constexpr const char* kDriverCopiesText = "LOW";

  GCopyPageFilter() = default;
  // A copy holds no document.
  GCopyPageFilter(const GCopyPageFilter& other) : GSpoolingFilter(other) {}

  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;
  int16_t OnPageStart(GPageStart* command) override;
  int16_t OnPageEnd(GPageEnd* command) override;
  int16_t OnJobAbort(GJobAbort* command) override;

  uint16_t GetCopyCount() const { return copyCount_; }

 protected:
  const char16_t* PageExtension() const override { return u".cpg"; }
  const char16_t* FontExtension() const override { return u".cft"; }
  bool ReleasesAtFirstHalf() const override { return true; }
  int16_t ReleaseFirstHalf(GCommand* command) override;
  bool AdoptsNow() const override { return !IsHoldingDocument() || firstHalfAdopted_ != 0; }
  OutsideDocument CompositeOutsideDocument() const override { return OutsideDocument::kExpandChild; }
  void HoldAdoptedPage(const GCountedPtr& page, bool whole) override;
  void AdoptedRelease(ClassId type) override;
  void DiscardHeldPages() override;

 private:
  // The copies of a page that the command's state asks for (a count above 1 is set to 1 there, the
  // driver making the copies), else the copy count.
  uint16_t GetPageCopies(GCommand* command);
  // The copies a held page's start and end ask for; a page record whose commands changed is rewritten.
  uint16_t AdoptedPageCopies(GObject* page);
  // The list entries not yet released, in list order.
  std::vector<uint32_t> Unreleased();
  void ClearCounts();

  uint16_t copyCount_ = 1;
  uint32_t extraEntries_ = 0;
  uint32_t releasedEntries_ = 0;
  int32_t firstHalfReleased_ = 0;
  int32_t firstHalfAdopted_ = 0;
};
