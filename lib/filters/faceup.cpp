#include "filters/faceup.h"

#include <vector>

#include "filters/letterhead.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"

int16_t GFaceUpFilter::OnDocumentStart(GDocumentStart* command) {
  if (command == nullptr || command->GetState() == nullptr) return 0;
  GObject* settings = command->GetState();
  if (!jobutil::ValueIs(settings, attrid::kFaceUpDelivery, 1)) {
    Deactivate();
    return 0;
  }
  Activate();
  BeginDocument(command);
  // Sheets are paired anew for every document: a simplex document after a duplex one is not paired.
  pairing_ = PrinterHasDuplexUnit(GetJob()) && jobutil::ValueOr(settings, attrid::kDuplex, 0) != 0 ? 1 : 0;
  releasedPages_ = 0;
  return 0;
}

int16_t GFaceUpFilter::OnPageStart(GPageStart* command) {
  if (command == nullptr) return 0;
  GSpoolLockHold hold;
  ++counter_;
  return OpenPage(command, counter_);
}

int16_t GFaceUpFilter::OnPageEnd(GPageEnd* command) {
  GSpoolLockHold hold;
  return ClosePage(command);
}

void GFaceUpFilter::Release(GCommand* command, bool documentEnd) {
  if (!HasOutput()) return;
  if (pairing_ != 0 && (counter_ - releasedPages_) % 2 == 1) {
    // The last sheet's back side, on the paper of its front: the last page may be on other paper than the
    // first (a back cover, the last page's own paper), and its pages may come adopted from a holder ahead.
    HoldBlankBack();
    ++counter_;
  }
  // The first half of a document printed in two halves goes out as it comes: its stack, face up, goes back
  // into the printer as it lies, the sheet printed last on top, and the second half comes to those sheets
  // last sheet first. That half is the stack delivered, which, turned over, reads from the first page.
  std::vector<uint32_t> order;
  if (documentEnd) {
    order = LastSheetFirst(releasedPages_ + 1, counter_, pairing_ != 0);
  } else {
    for (uint32_t page = releasedPages_ + 1; page <= counter_; ++page) order.push_back(page);
  }
  if (documentEnd) {
    ReleasePages(order, command);
    releasedPages_ = 0;
  } else {
    // The half that was put back into the printer comes with the document end; the pages released now stay
    // listed (and their files named) until then.
    AppendHeld(order, command);
    releasedPages_ = counter_;
  }
}

int16_t GFaceUpFilter::OnDocumentEnd(GDocumentEnd* command) {
  Release(command, true);
  return 0;
}

int16_t GFaceUpFilter::ReleaseFirstHalf(GCommand* command) {
  Release(command, false);
  return 0;
}

void GFaceUpFilter::DiscardHeldPages() {
  releasedPages_ = 0;
  GSpoolingFilter::DiscardHeldPages();
}
