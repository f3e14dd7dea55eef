#include "filters/mandup.h"

#include <algorithm>
#include <memory>

#include "core/vstream.h"
#include "filters/diskcomp.h"
#include "filters/letterhead.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"
#include "printer/sides.h"
#include "runtime/devmode.h"
#include "runtime/media.h"
#include "runtime/paperdev.h"

namespace {

constexpr const char* kTransparencyMediaType = "Transparency";
constexpr const char* kLabelsMediaType = "Labels";
// The bin option that makes an output bin of kind 1.
constexpr int32_t kBinOptionKind1 = 1;
// What the document end tells the nodes behind when the second half comes from the first page's tray.
constexpr const char* kReinsertMessage = "test";

// Visits the trays (or bins) of the installed paper-handling devices of one kind until `visit` answers
// true.
template <typename Element, typename Visit>
bool VisitInstalled(GObject* devices, int32_t kind, Visit visit) {
  std::unique_ptr<GIterator> d = devices != nullptr ? devices->CreateIterator() : nullptr;
  while (d && d->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(d->Current());
    if (device == nullptr || device->GetKind() != kind || device->IsInstalled() == 0) continue;
    std::unique_ptr<GIterator> e = device->CreateIterator();
    while (e && e->Next()) {
      auto* element = dynamic_cast<Element*>(e->Current());
      if (element != nullptr && visit(*element)) return true;
    }
  }
  return false;
}

}  // namespace

// ---- persistence ------------------------------------------------------------------------------------------

void GManualDuplexFilter::Store(GValueOutStream& s) const {
  GSpoolingFilter::Store(s);
  s.PutShort(reinsertionTray_);
}

void GManualDuplexFilter::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  uint32_t version = 0;
  if (!s.GetULong(version) || version != 1) return;
  int16_t tray = 0;
  if (s.GetShort(tray)) reinsertionTray_ = tray;
}

bool GManualDuplexFilter::Equals(const GObject* other) const {
  const auto* o = dynamic_cast<const GManualDuplexFilter*>(other);
  return o != nullptr && GSpoolingFilter::Equals(other) && o->reinsertionTray_ == reinsertionTray_;
}

// ---- the decision -------------------------------------------------------------------------------------------

bool GManualDuplexFilter::Decide(GObject* settings, GJobController* job) {
  GObject* printer = job->GetPrinterSettings();
  manualMode_ = jobutil::ValueOr(printer, attrid::kManualDuplex, 0);
  // Without the item the printer has no duplex unit, as the model's installed options have it.
  const int16_t unit = jobutil::ValueOr(printer, attrid::kDuplexUnitInstalled, 0);

  const GMedia* media = FindKind<GMedia>(settings, attrid::kMedia);
  documentMediaType_ = media != nullptr ? media->GetTypeName() : std::string();
  if (jobutil::ReadValue(settings, attrid::kLastPageTray, lastPageTray_) && lastPageTray_ != kAutomaticTray)
    specialPaper_ = 1;
  if (std::string lastType; jobutil::ReadString(settings, attrid::kLastPageMediaType, lastType) && !lastType.empty()) {
    specialPaper_ = 1;
    lastPageMediaType_ = lastType;
  }

  // The job's sides, as every node decides them: a job that prints one-sided is a one-sided job for the
  // nodes behind (its page order too); one printed by hand asks the printer for one side.
  switch (jobsides::Decide(settings, job)) {
    case jobsides::Sides::kOneSided:
      devmode::MakeOneSided(settings);
      // Paper the unit does not turn marks the pass on a printer of both means, as its paper path asks.
      if (manualMode_ != 0 && unit != 0 &&
          (documentMediaType_ == kTransparencyMediaType || documentMediaType_ == kLabelsMediaType))
        jobutil::SetValue(settings, attrid::kManualDuplexPass, 1);
      return false;
    case jobsides::Sides::kByHand:
      if (unit != 0) {
        jobutil::SetValue(settings, attrid::kDuplex, 0);
        jobutil::SetValue(settings, attrid::kManualDuplexPass, 1);
      }
      return true;
    case jobsides::Sides::kDuplexUnit:
      break;
  }
  return false;
}

int16_t GManualDuplexFilter::OnDocumentStart(GDocumentStart* command) {
  if (command == nullptr || command->GetState() == nullptr) return 0;
  GObject* settings = command->GetState();
  ForgetDocument();
  manualMode_ = 0;
  firstOrder_ = secondOrder_ = 0;
  duplexMode_ = jobutil::ValueOr(settings, attrid::kDuplex, 0);
  MJobOriginator* device = command->GetOriginator();
  GJobController* job = device != nullptr ? device->GetJobController() : nullptr;
  if (duplexMode_ == 0 || job == nullptr || !Decide(settings, job)) {
    Deactivate();
    return 0;
  }
  Activate();
  BeginDocument(command);
  outputBin_ = jobutil::ValueOr(settings, attrid::kOutputBin, 0);
  int16_t copies = 0;
  if (jobutil::ReadValue(settings, attrid::kPrinterCopies, copies)) copies_ = static_cast<uint16_t>(copies);
  jobutil::SetValue(settings, attrid::kManualDuplexPass, 1);
  documentSettings_.Reset(settings->DeepCopy());
  return 0;
}

void GManualDuplexFilter::ForgetDocument() {
  secondPageTray_ = firstPageTray_ = currentSource_ = savedSource_ = 0;
  duplexMode_ = 0;
  outputBin_ = 0;
  firstTrayCapacity_ = -1;
  halfTotal_ = 0;
  secondPhase_ = 0;
  specialPaper_ = 0;
  lastPageMediaType_.clear();
  lastPageTray_ = 0;
  documentMediaType_.clear();
  copies_ = 1;
  keptPageState_.Reset();
  documentSettings_.Reset();
  firstHalfDone_ = false;
  secondHalf_ = false;
}

// ---- trays and bins -----------------------------------------------------------------------------------------

GObject* GManualDuplexFilter::PrinterSettings() const {
  GJobController* job = GetJob();
  return job != nullptr ? job->GetPrinterSettings() : nullptr;
}

GObject* GManualDuplexFilter::PaperHandlingDevices() const {
  GObject* printer = PrinterSettings();
  return printer != nullptr ? printer->FindById(attrid::kPaperHandlingDevices) : nullptr;
}

void GManualDuplexFilter::ReadTrayCapacity(int16_t tray) {
  VisitInstalled<GTray>(PaperHandlingDevices(), GPaperHandlingDevice::kInput, [&](GTray& t) {
    if (t.GetId() != tray) return false;
    firstTrayCapacity_ = t.GetCapacity();
    return true;
  });
}

int32_t GManualDuplexFilter::OutputBinKind(int16_t bin) {
  int32_t kind = 0;
  VisitInstalled<GBin>(PaperHandlingDevices(), GPaperHandlingDevice::kOutput, [&](GBin& b) {
    if (b.GetId() != bin) return false;
    kind = b.GetOptions() == kBinOptionKind1 ? 1 : 2;
    return true;
  });
  return kind;
}

bool GManualDuplexFilter::HasManualFeedTray() {
  return VisitInstalled<GTray>(PaperHandlingDevices(), GPaperHandlingDevice::kInput,
                               [](GTray& t) { return t.GetId() == kManualFeedTray; });
}

void GManualDuplexFilter::SelectHalfOrders() {
  ReadTrayCapacity(currentSource_);
  const int32_t b = OutputBinKind(outputBin_);
  // Taken as the bin's kind, mode 3 would print the even half first on every bin, while the instructions
  // the user reads name the odd half; it takes the model's own mode, which prints the odd half first on
  // the models' face-down bin.
  if (manualMode_ == kConfiguredMode) manualMode_ = kModelMode;
  secondOrder_ = manualMode_ == b ? (b == 1 ? kOddBackward : kOddForward) : (b == 1 ? kEvenForward : kEvenBackward);
  // The first half is the other pages, the same way: the stack turned over out of the face-down bin lies in
  // Tray 1 with the sheet printed first on top, and Tray 1 feeds from the top, so the backs must come in
  // the order their fronts went. (Whichever tray the second half comes from, the stack goes in as the
  // instructions say.) Backwards on the models' bin, the sheet of the first page comes out of the second
  // pass last, on top, its first page up.
  firstOrder_ = secondOrder_ ^ 2;
}

// ---- pages --------------------------------------------------------------------------------------------------

void GManualDuplexFilter::PreparePage(GCommand* pageStart) {
  if (pageStart == nullptr) return;
  GObject* state = pageStart->GetState();
  const uint32_t n = counter_;
  int16_t tray = 0;
  const bool hasTray = jobutil::ReadValue(state, attrid::kPaperSource, tray);
  if (n == 2 && hasTray) secondPageTray_ = tray;
  if (n == 0) {
    keptPageState_.Reset(state != nullptr ? state->DeepCopy() : nullptr);
    if (hasTray) firstPageTray_ = secondPageTray_ = tray;
    savedSource_ = currentSource_ = reinsertionTray_ != 0 ? reinsertionTray_ : firstPageTray_;
    SelectHalfOrders();
  } else if (n == 2) {
    keptPageState_.Reset(state != nullptr ? state->DeepCopy() : nullptr);
  }
  if (state == nullptr) return;
  const bool secondHalf = halfTotal_ == 1 || static_cast<uint32_t>(secondOrder_ / 2) == n % 2;
  if (secondHalf) {
    if (!(halfTotal_ != 0 && halfTotal_ == n)) jobutil::SetOrAddValue(state, attrid::kPaperSource, currentSource_);
    return;
  }
  if (hasTray && tray == kFirstHalfManualSource)
    jobutil::SetValue(state, attrid::kPaperSource, HasManualFeedTray() ? kManualFeedTray : kAutomaticTray);
  int16_t orientation = 0;
  if (duplexMode_ != 1 && jobutil::ReadValue(state, attrid::kOrientation, orientation))
    jobutil::SetValue(state, attrid::kOrientation, TurnPage(orientation));
}

int16_t GManualDuplexFilter::OnPageStart(GPageStart* command) {
  if (command == nullptr) return 0;
  GSpoolLockHold hold;
  PreparePage(command);
  return OpenPage(command, counter_);
}

int16_t GManualDuplexFilter::OnPageEnd(GPageEnd* command) {
  GSpoolLockHold hold;
  const int16_t result = ClosePage(command);
  ++counter_;
  return result;
}

void GManualDuplexFilter::AdoptedPageStarts(GObject* child) {
  const GHeldPageStart held = FindHeldPageStart(child);
  if (!held.start) return;
  PreparePage(held.Command());
  held.WriteBack();
}

void GManualDuplexFilter::HoldAdoptedPage(const GCountedPtr& page, bool whole) {
  if (whole) AdoptedPageStarts(page.Get());
  GSpoolingFilter::HoldAdoptedPage(page, whole);
}

// ---- the halves ---------------------------------------------------------------------------------------------

std::vector<GManualDuplexFilter::Release> GManualDuplexFilter::HalfOrder(int32_t order, uint32_t count) {
  std::vector<Release> pages;
  if (count == 0) return pages;
  if (count == 1) return {Release{1, order == kEvenBackward ? 2u : 1u}};
  const uint32_t first = order == kOddForward || order == kOddBackward ? 1 : 2;
  uint32_t position = first;
  for (uint32_t page = first; page <= count; page += 2) {
    pages.push_back(Release{page, position});
    position += 2;
  }
  if (order == kOddBackward || order == kEvenBackward) {
    // The same positions, the pages from the last one down.
    std::vector<Release> backward(pages);
    for (size_t i = 0; i < pages.size(); ++i) backward[i].page = pages[pages.size() - 1 - i].page;
    pages = std::move(backward);
  }
  return pages;
}

void GManualDuplexFilter::AdjustHalfPageSource(const GCountedPtr& page, int32_t order, uint32_t k) {
  const bool oddCodes = order == kOddForward || order == kOddBackward;
  const bool backward = order == kOddBackward || order == kEvenBackward;
  if (order == firstOrder_) {
    const bool firstSheet = backward ? (k == halfTotal_ || k + 1 == halfTotal_) : (k == 1 || k == 2);
    currentSource_ = firstSheet ? firstPageTray_ : secondPageTray_;
  }
  if (firstTrayCapacity_ == 1 && order == secondOrder_) {
    if (k != (oddCodes ? 1u : 2u)) currentSource_ = firstPageTray_;
    const GHeldPageStart held = FindHeldPageStart(page.Get());
    if (GCommand* start = held.Command(); start != nullptr && start->GetState() != nullptr) {
      jobutil::SetOrAddValue(start->GetState(), attrid::kPaperSource, currentSource_);
      held.WriteBack();
    }
  }
  if (halfTotal_ == 1 && secondPhase_ == 0 && page.As<GCommandCompositeOnDisk>() != nullptr) {
    const GHeldPageStart held = FindHeldPageStart(page.Get());
    if (GCommand* start = held.Command(); start != nullptr && start->GetState() != nullptr) {
      jobutil::SetOrAddValue(start->GetState(), attrid::kPaperSource, currentSource_);
      held.WriteBack();
    }
  }
}

void GManualDuplexFilter::ReplayHalf(int32_t order) {
  for (const Release& r : HalfOrder(order, static_cast<uint32_t>(GetHeldCount()))) {
    GCountedPtr page = HeldPage(r.page);
    AdjustHalfPageSource(page, order, r.position);
    AppendHeld({r.page}, nullptr);
  }
}

void GManualDuplexFilter::RetargetSpecialPage(const GCountedPtr& page) {
  const GHeldPageStart held = FindHeldPageStart(page.Get());
  GCommand* start = held.Command();
  if (start == nullptr || start->GetState() == nullptr) return;
  GObject* state = start->GetState();
  if (auto* media = FindKind<GMedia>(state, attrid::kMedia)) media->SetTypeName(lastPageMediaType_);
  jobutil::SetOrAddValue(state, attrid::kPaperSource, lastPageTray_);
  held.WriteBack();
}

bool GManualDuplexFilter::SecondHalfDue() const {
  // One held side has no back to print.
  GJobController* job = GetJob();
  return counter_ > 1 && job != nullptr && jobsides::BacksHoldPages(documentSettings_.Get(), job->GetPageCount());
}

void GManualDuplexFilter::RunFirstHalf(GCommand* command) {
  // A back cover that came with the first-half command keeps its own paper: the last sheet is the one
  // before it (with the cover's blank back, when one came with it).
  const bool cover = ClosingPages() > 0;
  const uint32_t beforeCover = cover ? counter_ - 1 : 0;
  if (counter_ % 2 == 1 && counter_ != 1) {
    HoldPage(MakeBlankPage(keptPageState_.Get()));
    ++counter_;
  }
  keptPageState_.Reset();
  secondHalf_ = SecondHalfDue();
  // Without a second half the fronts are the whole job: the odd sides (a cover's front, the side of the
  // pages), in their order, as a one-sided job prints them.
  if (!secondHalf_) firstOrder_ = kOddForward;
  GJobController* job = GetJob();
  if (!secondHalf_ && job != nullptr) jobutil::SetValue(job->GetPrinterSettings(), attrid::kManualDuplexLine, 0);
  halfTotal_ = counter_;
  const uint32_t held = cover ? beforeCover + beforeCover % 2 : static_cast<uint32_t>(GetHeldCount());
  const uint32_t documentTotal = cover ? held : halfTotal_;
  if (specialPaper_ != 0 && (documentTotal > 2 || (firstPageTray_ == kAutomaticTray && documentMediaType_.empty()))) {
    const auto retarget = [&](uint32_t page) {
      if (!cover || page <= beforeCover) RetargetSpecialPage(HeldPage(page));
    };
    // Both sides of the last sheet ask for its paper: the back, blank or not, is printed on the same sheet
    // when it comes round again.
    retarget(held);
    if (documentTotal != 1) retarget(held - 1);
  }
  for (uint16_t copy = 0; copy < std::max<uint16_t>(copies_, 1); ++copy) ReplayHalf(firstOrder_);
  currentSource_ = savedSource_;
  if (secondHalf_) AppendHeld({}, command);
  firstHalfDone_ = true;
}

int16_t GManualDuplexFilter::ReleaseFirstHalf(GCommand* command) {
  if (!HasOutput() || firstHalfDone_) return 0;
  RunFirstHalf(command);
  return 0;
}

int16_t GManualDuplexFilter::OnDocumentEnd(GDocumentEnd* command) {
  if (!HasOutput()) return 0;
  // Without a first-half command the first half goes out here, with a break of its own.
  if (!firstHalfDone_) {
    GCountedPtr firstHalf(new GManualDuplexFirstHalf(0));
    RunFirstHalf(firstHalf.As<GCommand>());
  }
  secondPhase_ = 1;
  // A document whose backs are blank printed its fronts with the first half.
  if (secondHalf_) {
    for (uint16_t copy = 0; copy < std::max<uint16_t>(copies_, 1); ++copy) ReplayHalf(secondOrder_);
  }
  if (reinsertionTray_ == 0 && command != nullptr && command->GetState() != nullptr) {
    GObject* state = command->GetState();
    state->AddChild(new GValueAttribute(1, attrid::kOperatorMessage));
    state->AddChild(new GStringAttribute(kReinsertMessage, attrid::kPanelMessage));
  }
  ReleasePages({}, command);
  ForgetDocument();
  return 0;
}

int16_t GManualDuplexFilter::OnJobAbort(GJobAbort* command) {
  const int16_t result = GSpoolingFilter::OnJobAbort(command);
  ForgetDocument();
  return result;
}

void GManualDuplexFilter::DiscardHeldPages() {
  keptPageState_.Reset();
  GSpoolingFilter::DiscardHeldPages();
}
