#pragma once
// The last-page filter: prints the last sheet of a document on other paper (its own tray and media type)
// than the other sheets. The last sheet is known only at the document end, so the filter holds the whole
// document and then rewrites the page start of the page, or of the two pages of a duplexed sheet, that
// land on it, and releases the pages in their order.
//
// It works for a document that names a last-page tray and media type (1212, 1213) other than those of the
// other sheets (263, 262); a duplexed one only when the printer turns the sheets itself (no manual
// duplex) and none of the job's media-type names is one the printer refuses.
#include <cstdint>
#include <string>

#include "filters/spool.h"

class GLastPageFilter : public GSpoolingFilter {
  DRV_PERSISTENT_CLASS(GLastPageFilter, GPeripheral, classid::kLastPageFilter)

 public:
  GLastPageFilter() = default;
  // A copy holds no document.
  GLastPageFilter(const GLastPageFilter& other) : GSpoolingFilter(other) {}

  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;
  int16_t OnPageStart(GPageStart* command) override;
  int16_t OnPageEnd(GPageEnd* command) override;

 protected:
  const char16_t* PageExtension() const override { return u".dpg"; }
  const char16_t* FontExtension() const override { return u".dft"; }
  OutsideDocument CompositeOutsideDocument() const override { return OutsideDocument::kWholeComposite; }

 private:
  bool DecideLastPage(GObject* settings, GJobController* job);
  // Puts a held page record on the last sheet's paper; a page held in memory stays as it is.
  void RetargetLastPage(const GCountedPtr& page);

  int16_t duplex_ = 0;
  int16_t lastTray_ = 0;
  std::string lastMediaType_;
};
