#include "printer/sides.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "core/attrids.h"
#include "printer/jobutil.h"
#include "runtime/drvctx.h"
#include "runtime/duplexunit.h"
#include "runtime/media.h"

namespace jobsides {

namespace {

// Paper types the duplex unit's paper path does not turn, by the unit or by hand where the printer has it.
constexpr std::string_view kTransparency = "Transparency";
constexpr std::string_view kLabels = "Labels";
// Paper sizes whose pages print on the size the job fits them to.
constexpr int16_t kFittedSizes[] = {21, 22, 39, 44};

template <typename T, size_t N>
bool Holds(const T (&list)[N], const T& value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// The paper the job's sheets are: its size (the one it fits its pages to, where it does) and type, from
// the media of a document state, or from a settings tree of the job whose pages have no media yet; a
// custom size with its sides in inches where they are known.
struct Paper {
  int16_t id = 0;
  std::string type;
  bool measured = false;
  double width = 0, height = 0;
};

Paper PaperOf(GObject* settings, GDriverContext* context) {
  if (const GMedia* media = FindKind<GMedia>(settings, attrid::kMedia)) {
    const GMedia* target = jobutil::ValueOr(settings, attrid::kFitToSize, 0) != 0
                               ? FindKind<GMedia>(settings, attrid::kFitTargetMedia)
                               : nullptr;
    const GMedia* printed = target != nullptr ? target : media;
    Paper paper{printed->GetId(), media->GetTypeName()};
    if (printed->GetXResolution() != 0 && printed->GetYResolution() != 0) {
      paper.measured = true;
      paper.width = static_cast<double>(printed->GetSize().width) / printed->GetXResolution();
      paper.height = static_cast<double>(printed->GetSize().height) / printed->GetYResolution();
    }
    return paper;
  }
  Paper paper;
  const int16_t size = jobutil::ValueOr(settings, attrid::kPaper, 0);
  const bool fitted = jobutil::ValueOr(settings, attrid::kFitToSize, 0) != 0 || Holds(kFittedSizes, size);
  paper.id = fitted ? jobutil::ValueOr(settings, attrid::kFitTargetPaper, 0) : size;
  if (paper.id >= mediaid::kFirstCustom) paper.measured = duplexunit::CustomSizeInches(settings, paper.id, paper.width, paper.height);
  // The job's own size (a DEVMODE's width and length), in tenths of a millimetre.
  if (paper.id == mediaid::kFirstCustom && !paper.measured) {
    const int16_t width = jobutil::ValueOr(settings, attrid::kCustomWidth, 0);
    const int16_t length = jobutil::ValueOr(settings, attrid::kCustomLength, 0);
    paper.measured = width > 0 && length > 0;
    paper.width = width / 254.0;
    paper.height = length / 254.0;
  }
  if (paper.id > mediaid::kFirstCustom && context != nullptr) paper.id = context->NormalizeMediaId(settings, paper.id);
  jobutil::ReadString(settings, attrid::kMediaType, paper.type);
  return paper;
}

// Whether the duplex unit takes the paper: a standard size on the printer's list of the unit's papers, a
// custom size of the middle sizes its paper path turns (one of unknown sides it does not).
bool UnitTakes(GObject* printer, const Paper& paper) {
  if (paper.id < mediaid::kFirstCustom) return duplexunit::ListsMedia(printer, paper.id);
  return paper.measured && duplexunit::TakesCustomSize(paper.width, paper.height);
}

}  // namespace

bool TypeTakesTwoSided(std::string_view mediaType) { return !duplexunit::IsOneSidedType(mediaType); }

bool TypesTakeTwoSided(GObject* settings) {
  std::string name;
  if (const GMedia* media = FindKind<GMedia>(settings, attrid::kMedia); media != nullptr && !TypeTakesTwoSided(media->GetTypeName()))
    return false;
  for (int32_t id : {attrid::kMediaType, attrid::kFrontCoverMediaType, attrid::kBackCoverMediaType,
                     attrid::kLastPageMediaType, attrid::kOtherMediaType}) {
    if (jobutil::ReadString(settings, id, name) && !TypeTakesTwoSided(name)) return false;
  }
  return true;
}

namespace {

// Decide, with the cause of a one-sided answer to a job that asks for two sides.
Sides DecideWithCause(GObject* settings, GDriverContext* context, OneSidedCause* cause) {
  *cause = OneSidedCause::kNone;
  if (settings == nullptr || jobutil::ValueOr(settings, attrid::kDuplex, 0) == 0) return Sides::kOneSided;
  GObject* printer = context != nullptr ? context->GetPrinterSettings() : nullptr;
  const int16_t manualMode = jobutil::ValueOr(printer, attrid::kManualDuplex, 0);
  // Without the item the printer has no duplex unit, as the model's installed options have it.
  const int16_t unit = jobutil::ValueOr(printer, attrid::kDuplexUnitInstalled, 0);

  const Paper paper = PaperOf(settings, context);
  std::string names[] = {paper.type, "", "", "", ""};
  jobutil::ReadString(settings, attrid::kFrontCoverMediaType, names[1]);
  jobutil::ReadString(settings, attrid::kBackCoverMediaType, names[2]);
  jobutil::ReadString(settings, attrid::kLastPageMediaType, names[3]);
  jobutil::ReadString(settings, attrid::kOtherMediaType, names[4]);

  // A sheet of any page group on paper that is never printed on both sides: the job is one-sided, by
  // the unit as by hand, as the sheet turns two-sided printing off for it.
  if (!TypesTakeTwoSided(settings)) {
    *cause = OneSidedCause::kPaperType;
    return Sides::kOneSided;
  }
  // Paper the duplex unit may turn; a page group's type it does not take (a name the printer refuses
  // for it, or one only turned by hand), or the straight paper path.
  const bool turnable = paper.type != kTransparency && paper.type != kLabels;
  bool refused = jobutil::ValueOr(settings, attrid::kStraightPaperPath, 0) != 0;
  for (const std::string& name : names) {
    refused = refused || duplexunit::IsHandOnlyType(name) ||
              (context != nullptr && context->IsNameAllowed(name) == 0);
  }
  const bool takes = UnitTakes(printer, paper);

  if (manualMode != 0 && unit != 0) {
    // A duplex unit and manual duplex: by hand where the unit cannot take the paper.
    if (refused || (turnable && !takes)) return Sides::kByHand;
    if (!turnable) *cause = OneSidedCause::kPaperType;
    return turnable ? Sides::kDuplexUnit : Sides::kOneSided;
  }
  if (manualMode != 0) {
    if (!turnable) *cause = OneSidedCause::kPaperType;
    return turnable ? Sides::kByHand : Sides::kOneSided;
  }
  // The duplex unit alone: one side for what it does not take.
  if (unit != 1) return Sides::kOneSided;
  if (refused || !turnable || !takes) {
    *cause = refused || !turnable ? OneSidedCause::kPaperType : OneSidedCause::kPaperSize;
    return Sides::kOneSided;
  }
  return Sides::kDuplexUnit;
}

}  // namespace

Sides Decide(GObject* settings, GDriverContext* context) {
  OneSidedCause cause = OneSidedCause::kNone;
  return DecideWithCause(settings, context, &cause);
}

OneSidedCause WhyOneSided(GObject* settings, GDriverContext* context) {
  OneSidedCause cause = OneSidedCause::kNone;
  DecideWithCause(settings, context, &cause);
  return cause;
}

bool BacksHoldPages(GObject* settings, uint32_t pages) {
  // The backs have something to print only where the pages do not all fit the first sheet's front (n-up
  // pages to a side; a booklet's first page alone, its sheet's back holding the second). A cover is a
  // blank sheet: it leaves the backs blank.
  const int16_t perSide = std::max<int16_t>(jobutil::ValueOr(settings, attrid::kPagesPerSheet, 1), 1);
  const bool booklet = jobutil::ValueOr(settings, attrid::kBooklet, 0) != 0;
  return pages > (booklet ? 1u : static_cast<uint32_t>(perSide));
}

bool HasSecondHalf(GObject* settings, GDriverContext* context, uint32_t pages) {
  return Decide(settings, context) == Sides::kByHand && BacksHoldPages(settings, pages);
}

}  // namespace jobsides
