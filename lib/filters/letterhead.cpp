#include "filters/letterhead.h"

#include "core/vstream.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"
#include "printer/sides.h"
#include "runtime/media.h"

bool PrinterHasDuplexUnit(GJobController* job) {
  if (job == nullptr) return false;
  // The job's physical settings hold the installed options of the printer it prints on; the printer
  // settings hold them only for a model without variants (their job template says "not installed").
  GObject* settings = job->HasJobSettings() ? job->GetOrCreateJobSettings() : nullptr;
  GObject* physical = settings != nullptr ? settings->FindById(attrid::kPhysicalSettings) : nullptr;
  int16_t unit = 0;
  if (jobutil::ReadValue(physical, attrid::kDuplexUnit, unit)) return unit != 0;
  return jobutil::ValueOr(job->GetPrinterSettings(), attrid::kDuplexUnit, 0) != 0;
}

std::string MediaTypeNameOf(GObject* settings) {
  const GMedia* media = FindKind<GMedia>(settings, attrid::kMedia);
  return media != nullptr ? media->GetTypeName() : std::string();
}

bool IsDuplexedLetterhead(GObject* settings) {
  return MediaTypeNameOf(settings) == kLetterheadMediaType && jobutil::ValueOr(settings, attrid::kDuplex, 0) != 0 &&
         jobutil::ValueOr(settings, attrid::kStraightPaperPath, 0) == 0;
}

int16_t TurnPage(int16_t orientation) {
  switch (orientation) {
    case 0:
      return 180;
    case 90:
      return 270;
    case 180:
      return 0;
    case 270:
      return 90;
    default:
      return orientation;
  }
}

uint32_t GLetterheadFilter::StoreSize() const { return GPeripheral::StoreSize() + 4; }

void GLetterheadFilter::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  s.PutULong(1);
}

void GLetterheadFilter::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  uint32_t version = 0;
  s.GetULong(version);
}

GCountedPtr GLetterheadFilter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  if (c->TypeId() == GDocumentStart::kClassId) {
    DecideLetterhead(c);
  } else if (c->TypeId() == GPageStart::kClassId) {
    GCountedPtr state(c->DetachState());
    int16_t orientation = 0;
    if (jobutil::ReadValue(state.Get(), attrid::kOrientation, orientation))
      jobutil::SetValue(state.Get(), attrid::kOrientation, TurnPage(orientation));
    if (state) c->SetStateRef(state);
  }
  return command;
}

void GLetterheadFilter::DecideLetterhead(GCommand* command) {
  GCountedPtr state(command->DetachState());
  device_ = static_cast<GDocumentStart*>(command)->GetOriginator();
  GJobController* job = device_ != nullptr ? device_->GetJobController() : nullptr;
  // The page order with which the reverse filter reverses this two-sided job: back to front, or, where
  // two-sided jobs are reversed by how their sheets stack (1116), front to back.
  const int16_t reversing = jobutil::ValueOr(state.Get(), attrid::kReverseByDuplex, 0) != 0 ? 0 : 1;
  int16_t order = 0;
  // Only a job whose sheets the unit turns: one whose two-sided printing is dropped is a one-sided job.
  const bool applies = PrinterHasDuplexUnit(job) && IsDuplexedLetterhead(state.Get()) &&
                       jobsides::Decide(state.Get(), job) == jobsides::Sides::kDuplexUnit &&
                       jobutil::ReadValue(state.Get(), attrid::kPrintOrder, order) && order != reversing;
  if (applies) {
    jobutil::SetValue(state.Get(), attrid::kPrintOrder, reversing);
    Activate();
  } else {
    Deactivate();
  }
  if (state) command->SetStateRef(state);
}
