#include "filters/reverse.h"

#include <vector>

#include "filters/diskcomp.h"
#include "filters/letterhead.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"
#include "runtime/media.h"

int16_t GReverseFilter::OnDocumentStart(GDocumentStart* command) {
  if (command == nullptr || command->GetState() == nullptr) return 0;
  GObject* settings = command->GetState();
  int16_t order = 0;
  const bool hasOrder = jobutil::ReadValue(settings, attrid::kPrintOrder, order);
  const bool byDuplex = jobutil::ValueOr(settings, attrid::kReverseByDuplex, 0) != 0;
  const int16_t duplex = byDuplex ? jobutil::ValueOr(settings, attrid::kDuplex, 0) : 0;
  const bool reverse =
      hasOrder && (byDuplex ? (order == 0 && duplex != 0) || (order == 1 && duplex == 0) : order == 1);
  // Every document decides the letterhead handling and the sheets anew.
  letterheadDuplex_ = 0;
  pairing_ = 0;
  firstPageState_.Reset();
  paperChanged_ = 0;
  releasedPages_ = 0;
  lastTray_ = 0;
  lastMediaType_.clear();
  if (!reverse) {
    Deactivate();
    return 0;
  }
  Activate();
  BeginDocument(command);
  const bool duplexUnit = PrinterHasDuplexUnit(GetJob());
  if (duplexUnit && IsDuplexedLetterhead(settings)) {
    letterheadDuplex_ = 1;
  } else if (duplexUnit && jobutil::ValueOr(settings, attrid::kDuplex, 0) != 0) {
    // The duplex unit prints both sides of a sheet in a row: the sheets go back to front, each keeping its
    // front and back.
    pairing_ = 1;
  }
  return 0;
}

int16_t GReverseFilter::OnPageStart(GPageStart* command) {
  if (command == nullptr) return 0;
  GObject* state = command->GetState();
  if (letterheadDuplex_ != 0 && counter_ == 0 && state != nullptr)
    firstPageState_.Reset(state->DeepCopy());
  // An even-numbered page on other paper than the page before it starts a sheet of its own.
  const bool evenPage = counter_ % 2 == 1;
  const std::string mediaType = MediaTypeNameOf(state);
  if (!mediaType.empty()) {
    if (evenPage && letterheadDuplex_ != 0 && mediaType != kLetterheadMediaType && mediaType != lastMediaType_)
      paperChanged_ = 1;
    lastMediaType_ = mediaType;
  }
  int16_t tray = 0;
  if (jobutil::ReadValue(state, attrid::kPaperSource, tray)) {
    if (evenPage && letterheadDuplex_ != 0 && tray != lastTray_) paperChanged_ = 1;
    lastTray_ = tray;
  }
  ++counter_;
  GSpoolLockHold hold;
  return OpenPage(command, counter_);
}

int16_t GReverseFilter::OnPageEnd(GPageEnd* command) {
  GSpoolLockHold hold;
  GCommandCompositeOnDisk* page = OpenPageRecord();
  if (page == nullptr) return 0;
  GCountedPtr record(page);
  if (const int16_t r = ClosePage(command, true); r != 0) {
    paperChanged_ = 0;
    return r;
  }
  if (paperChanged_ != 0 && firstPageState_) {
    HoldPage(MakeBlankPage(firstPageState_.Get()));
    ++counter_;
  }
  paperChanged_ = 0;
  HoldPage(record);
  ForgetOpenPage();
  return SaveCompanionFonts();
}

void GReverseFilter::Release(GCommand* command, bool documentEnd) {
  if (HasOutput()) {
    if (letterheadDuplex_ != 0 && firstPageState_ && (counter_ - releasedPages_) % 2 == 1) {
      // The last sheet's back: the blank page is on the paper of the last page, unless that was letterhead.
      GCountedPtr state(firstPageState_->DeepCopy());
      int16_t tray = 0;
      if (jobutil::ReadValue(state.Get(), attrid::kPaperSource, tray) && tray != lastTray_)
        jobutil::SetValue(state.Get(), attrid::kPaperSource, lastTray_);
      if (auto* media = FindKind<GMedia>(state.Get(), attrid::kMedia);
          media != nullptr && media->GetTypeName() == kLetterheadMediaType && media->GetTypeName() != lastMediaType_)
        media->SetTypeName(lastMediaType_);
      HoldPage(MakeBlankPage(state.Get()));
      ++counter_;
    } else if (pairing_ != 0 && (counter_ - releasedPages_) % 2 == 1) {
      // The last sheet's back side, on the paper of its front.
      HoldBlankBack();
      ++counter_;
    }
    if (documentEnd) firstPageState_.Reset();
    const std::vector<uint32_t> order = LastSheetFirst(releasedPages_ + 1, counter_, pairing_ != 0);
    if (documentEnd) {
      ReleasePages(order, command);
      releasedPages_ = 0;
    } else {
      // The document goes on: its later pages are held for its end. The pages released stay listed (and
      // their files named) until then, so that a later page never takes the name of a page still in use.
      AppendHeld(order, command);
      releasedPages_ = counter_;
    }
  }
  paperChanged_ = 0;
}

int16_t GReverseFilter::OnDocumentEnd(GDocumentEnd* command) {
  Release(command, true);
  return 0;
}

int16_t GReverseFilter::ReleaseFirstHalf(GCommand* command) {
  Release(command, false);
  return 0;
}

void GReverseFilter::AdoptedPageStarts(GObject* child) {
  if (letterheadDuplex_ == 0 || counter_ != 0) return;
  const GHeldPageStart start = FindHeldPageStart(child);
  GCommand* pageStart = start.Command();
  if (pageStart != nullptr && pageStart->GetState() != nullptr) firstPageState_.Reset(pageStart->GetState()->DeepCopy());
}

int16_t GReverseFilter::OnJobAbort(GJobAbort* command) {
  paperChanged_ = 0;
  return GSpoolingFilter::OnJobAbort(command);
}

void GReverseFilter::DiscardHeldPages() {
  firstPageState_.Reset();
  releasedPages_ = 0;
  GSpoolingFilter::DiscardHeldPages();
}
