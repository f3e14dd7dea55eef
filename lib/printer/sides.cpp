#include "printer/sides.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "core/attrids.h"
#include "printer/jobutil.h"
#include "runtime/drvctx.h"
#include "runtime/media.h"

namespace jobsides {

namespace {

// Paper types of which no sheet is printed on both sides, by the unit or by hand: the films, the photo
// papers and the labels.
constexpr std::string_view kOneSidedTypes[] = {"Transparency", "ThickPhoto",   "PhotoPaper",  "InkjetFilm",
                                               "GlossyPhoto1", "GlossyPhoto2", "GlossyPhoto3", "GlossyPhoto4",
                                               "PhotoCoated",  "MatteLabels",  "GlossyLabels"};
// Paper types the duplex unit does not turn.
constexpr std::string_view kTransparency = "Transparency";
constexpr std::string_view kLabels = "Labels";

// Whether the printer's list of the papers its duplex unit takes holds the media id.
bool ListHolds(GObject* list, int16_t value) {
  std::unique_ptr<GIterator> it = list != nullptr ? list->CreateIterator() : nullptr;
  while (it && it->Next()) {
    auto* v = dynamic_cast<GValueAttribute*>(it->Current());
    if (v != nullptr && v->GetValue() == value) return true;
  }
  return false;
}

}  // namespace

bool TypeTakesTwoSided(std::string_view mediaType) {
  return std::find(std::begin(kOneSidedTypes), std::end(kOneSidedTypes), mediaType) == std::end(kOneSidedTypes);
}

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

Sides Decide(GObject* settings, GDriverContext* context) {
  if (settings == nullptr || jobutil::ValueOr(settings, attrid::kDuplex, 0) == 0) return Sides::kOneSided;
  GObject* printer = context != nullptr ? context->GetPrinterSettings() : nullptr;
  const int16_t manualMode = jobutil::ValueOr(printer, attrid::kManualDuplex, 0);
  const int16_t unit = jobutil::ValueOr(printer, attrid::kDuplexUnitInstalled, 1);

  const GMedia* media = FindKind<GMedia>(settings, attrid::kMedia);
  const int16_t mediaId = media != nullptr ? media->GetId() : 0;
  const std::string documentType = media != nullptr ? media->GetTypeName() : std::string();
  std::string names[] = {documentType, "", "", "", ""};
  jobutil::ReadString(settings, attrid::kFrontCoverMediaType, names[1]);
  jobutil::ReadString(settings, attrid::kBackCoverMediaType, names[2]);
  jobutil::ReadString(settings, attrid::kLastPageMediaType, names[3]);
  jobutil::ReadString(settings, attrid::kOtherMediaType, names[4]);

  // A sheet of any page group on paper that is never printed on both sides: the job is one-sided, by
  // the unit as by hand, as the sheet turns two-sided printing off for it.
  if (!TypesTakeTwoSided(settings)) return Sides::kOneSided;
  // Paper the duplex unit may turn; a name the printer refuses for it, or the straight paper path.
  const bool turnable = documentType != kTransparency && documentType != kLabels;
  bool refused = jobutil::ValueOr(settings, attrid::kStraightPaperPath, 0) != 0;
  for (const std::string& name : names) refused = refused || (context != nullptr && context->IsNameAllowed(name) == 0);
  const bool custom = mediaId >= mediaid::kFirstCustom;
  GObject* unitMedia = printer != nullptr ? printer->FindById(attrid::kDuplexUnitMedia) : nullptr;

  if (manualMode != 0 && unit != 0) {
    // A duplex unit and manual duplex: by hand where the unit cannot take the paper.
    bool manual = refused;
    if (!refused) {
      std::unique_ptr<GIterator> it = unitMedia != nullptr ? unitMedia->CreateIterator() : nullptr;
      if (turnable && it && it->Next()) manual = !ListHolds(unitMedia, mediaId);
      if (custom) manual = context == nullptr || context->IsPaperSizeAllowed(mediaId, settings) == 0;
    }
    if (manual) return Sides::kByHand;
    return turnable ? Sides::kDuplexUnit : Sides::kOneSided;
  }
  if (manualMode != 0) return turnable ? Sides::kByHand : Sides::kOneSided;
  // The duplex unit alone: one side for what it does not take.
  if (unit != 1 || refused || !turnable) return Sides::kOneSided;
  if (unitMedia != nullptr && !ListHolds(unitMedia, mediaId) && !custom) return Sides::kOneSided;
  return Sides::kDuplexUnit;
}

bool MakeOneSided(GObject* settings) {
  const bool duplex = jobutil::ValueOr(settings, attrid::kDuplex, 0) != 0;
  if (!duplex) return false;
  jobutil::SetValue(settings, attrid::kDuplex, 0);
  int16_t order = 0;
  if (jobutil::ValueOr(settings, attrid::kReverseByDuplex, 0) != 0 && jobutil::ReadValue(settings, attrid::kPrintOrder, order))
    jobutil::SetValue(settings, attrid::kPrintOrder, order == 0 ? 1 : 0);
  return true;
}

}  // namespace jobsides
