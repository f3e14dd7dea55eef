#include "filters/faceup.h"

#include <vector>

#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"

namespace {

// Whether the device's printer has a duplex unit: its printer settings say so, else the installed
// options of its job settings.
bool HasDuplexUnit(GJobController* job) {
  if (job == nullptr) return false;
  int16_t unit = 0;
  if (jobutil::ReadValue(job->GetPrinterSettings(), attrid::kDuplexUnit, unit)) return unit != 0;
  GObject* settings = job->HasJobSettings() ? job->GetOrCreateJobSettings() : nullptr;
  GObject* physical = settings != nullptr ? settings->FindById(attrid::kPhysicalSettings) : nullptr;
  return jobutil::ValueOr(physical, attrid::kDuplexUnit, 0) != 0;
}

}  // namespace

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
  pairing_ = HasDuplexUnit(GetJob()) && jobutil::ValueOr(settings, attrid::kDuplex, 0) != 0 ? 1 : 0;
  firstPageState_.Reset();
  return 0;
}

int16_t GFaceUpFilter::OnPageStart(GPageStart* command) {
  if (command == nullptr) return 0;
  GSpoolLockHold hold;
  if (pairing_ != 0 && counter_ == 0 && command->GetState() != nullptr)
    firstPageState_.Reset(command->GetState()->DeepCopy());
  ++counter_;
  return OpenPage(command, counter_);
}

int16_t GFaceUpFilter::OnPageEnd(GPageEnd* command) {
  GSpoolLockHold hold;
  return ClosePage(command);
}

int16_t GFaceUpFilter::OnDocumentEnd(GDocumentEnd* command) {
  if (!HasOutput()) return 0;
  if (pairing_ != 0 && firstPageState_ && counter_ % 2 == 1) {
    // The last sheet's back side.
    GCountedPtr blank(new GCommandComposite(0));
    blank->AddChild(new GPageStart(firstPageState_->DeepCopy(), 0));
    blank->AddChild(new GPageEnd(0));
    HoldPage(blank);
    ++counter_;
  }
  firstPageState_.Reset();
  const uint32_t n = counter_;
  std::vector<uint32_t> order;
  order.reserve(n);
  if (pairing_ != 0) {
    // Sheet by sheet from the last, each with its front and back: n - 1, n, then n - 3, n - 2, ... 1, 2.
    std::vector<std::vector<uint32_t>> sheets;
    for (uint32_t front = 1; front <= n; front += 2) {
      sheets.push_back({front});
      if (front + 1 <= n) sheets.back().push_back(front + 1);
    }
    for (auto sheet = sheets.rbegin(); sheet != sheets.rend(); ++sheet) order.insert(order.end(), sheet->begin(), sheet->end());
  } else {
    for (uint32_t page = n; page >= 1; --page) order.push_back(page);
  }
  ReleasePages(order, command);
  return 0;
}

void GFaceUpFilter::DiscardHeldPages() {
  firstPageState_.Reset();
  GSpoolingFilter::DiscardHeldPages();
}
