#include "filters/lastpage.h"

#include <algorithm>
#include <vector>

#include "filters/diskcomp.h"
#include "filters/letterhead.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"
#include "printer/sides.h"
#include "runtime/media.h"

namespace {

// The paper source of the tray chosen automatically: the last page then keeps the tray of the others.
constexpr int16_t kAutomaticTray = 19;

}  // namespace

bool GLastPageFilter::DecideLastPage(GObject* settings, GJobController* job) {
  // The job's sides as every node decides them: a job printed by hand puts its last sheet on its paper
  // in the manual duplex filter; one whose two-sided printing is dropped is a one-sided job.
  const jobsides::Sides sides = jobsides::Decide(settings, job);
  if (sides == jobsides::Sides::kByHand) return false;
  const int16_t duplex = sides == jobsides::Sides::kDuplexUnit ? jobutil::ValueOr(settings, attrid::kDuplex, 0) : 0;
  int16_t otherTray = 0, tray = 0;
  std::string otherType, type;
  if (!jobutil::ReadValue(settings, attrid::kOtherPaperSource, otherTray) ||
      !jobutil::ReadString(settings, attrid::kOtherMediaType, otherType) ||
      !jobutil::ReadValue(settings, attrid::kLastPageTray, tray) ||
      !jobutil::ReadString(settings, attrid::kLastPageMediaType, type))
    return false;
  lastTray_ = tray;
  lastMediaType_ = type;
  if ((otherTray == tray || tray == kAutomaticTray) && (otherType == type || type.empty())) return false;
  duplex_ = duplex;
  return true;
}

int16_t GLastPageFilter::OnDocumentStart(GDocumentStart* command) {
  if (command == nullptr || command->GetState() == nullptr) return 0;
  MJobOriginator* device = command->GetOriginator();
  if (!DecideLastPage(command->GetState(), device != nullptr ? device->GetJobController() : nullptr)) {
    Deactivate();
    return 0;
  }
  Activate();
  BeginDocument(command);
  return 0;
}

int16_t GLastPageFilter::OnPageStart(GPageStart* command) {
  if (command == nullptr) return 0;
  GSpoolLockHold hold;
  return OpenPage(command, counter_);
}

int16_t GLastPageFilter::OnPageEnd(GPageEnd* command) {
  GSpoolLockHold hold;
  const int16_t result = ClosePage(command);
  ++counter_;
  return result;
}

int16_t GLastPageFilter::OnDocumentEnd(GDocumentEnd* command) {
  if (!HasOutput()) return 0;
  // A back cover is no page of the document: it keeps its own paper, and the last sheet is the one before
  // it. A blank back that came with it belongs to that sheet.
  const uint32_t held = counter_;
  const uint32_t closing = std::min(ClosingPages(), held);
  const uint32_t n = held - closing;
  uint32_t last = 0;
  if (n > 2) {
    last = duplex_ != 0 && n % 2 == 0 ? 2 : 1;
  } else {
    last = duplex_ != 0 ? 0 : (n == 2 ? 1 : 0);
  }
  const uint32_t sheetEnd = last != 0 && closing > 1 ? held - 1 : n;
  std::vector<uint32_t> order;
  order.reserve(held);
  for (uint32_t page = 1; page <= held; ++page) {
    if (page > n - last && page <= sheetEnd) RetargetLastPage(HeldPage(page));
    order.push_back(page);
  }
  ReleasePages(order, command);
  return 0;
}

void GLastPageFilter::RetargetLastPage(const GCountedPtr& page) {
  auto* record = page.As<GCommandCompositeOnDisk>();
  if (record == nullptr || record->HasFailed()) return;
  GCountedPtr start = record->FindCountedByClassId(GPageStart::kClassId);
  auto* pageStart = start.As<GCommand>();
  if (pageStart == nullptr || pageStart->GetState() == nullptr) return;
  GObject* state = pageStart->GetState();
  // No media type of its own keeps the page's, and the automatic tray the page's tray.
  if (auto* media = FindKind<GMedia>(state, attrid::kMedia); media != nullptr && !lastMediaType_.empty())
    media->SetTypeName(lastMediaType_);
  if (lastTray_ != kAutomaticTray) jobutil::SetOrAddValue(state, attrid::kPaperSource, lastTray_);
  record->ReplaceByClassIdOnDisk(GPageStart::kClassId, pageStart);
  record->Close();
}
