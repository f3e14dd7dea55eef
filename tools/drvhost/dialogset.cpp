#include "dialogset.h"

#include <algorithm>
#include <string>

#include "core/attrib.h"
#include "core/valattr.h"
#include "printer/jobutil.h"
#include "uirun.h"

namespace drvhost {

namespace {

void SetOrAddText(GObject* tree, int32_t id, const std::string& text) {
  if (tree == nullptr) return;
  if (auto* setting = FindKind<GStringAttribute>(tree, id)) {
    setting->SetString(text);
  } else {
    tree->AddChild(new GStringAttribute(text, id));
  }
}

// A setting written as the document sheet's settings view writes it: the first of its id, depth-first
// from the composite, when it is there and of its kind; nothing is added.
void SetSheetValue(GObject* composite, int32_t id, int16_t value) {
  if (auto* setting = composite != nullptr ? dynamic_cast<GValueAttribute*>(composite->FindById(id)) : nullptr)
    setting->SetValue(value);
}

void SetSheetText(GObject* composite, int32_t id, const std::string& text) {
  if (auto* setting = composite != nullptr ? dynamic_cast<GStringAttribute*>(composite->FindById(id)) : nullptr)
    setting->SetString(text);
}

}  // namespace

void SetDialogFields(DEVMODEW& pub, const Options& options) {
  if (Chosen(options, "--paper", &Options::paper)) {
    pub.dmPaperSize = DevModePaperCode(options.paper);
    pub.dmFields |= DM_PAPERSIZE;
    pub.dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
  }
  if (Chosen(options, "--orientation", &Options::landscape)) {
    pub.dmOrientation = options.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    pub.dmFields |= DM_ORIENTATION;
  }
  if (Chosen(options, "--copies", &Options::copies)) {
    pub.dmCopies = static_cast<int16_t>(options.copies);
    pub.dmFields |= DM_COPIES;
  }
  if (Chosen(options, "--duplex", &Options::duplex)) {
    // The driver reads the binding edge against the page's orientation: the long edge of a landscape
    // page is the one a portrait page binds on its short edge.
    const bool landscape = (pub.dmFields & DM_ORIENTATION) != 0 && pub.dmOrientation == DMORIENT_LANDSCAPE;
    const bool longEdge = options.duplex == Duplex::kLongEdge;
    pub.dmDuplex = options.duplex == Duplex::kNone ? DMDUP_SIMPLEX
                   : longEdge != landscape         ? DMDUP_VERTICAL
                                                   : DMDUP_HORIZONTAL;
    pub.dmFields |= DM_DUPLEX;
  }
  if (options.collate) {
    pub.dmCollate = *options.collate == 1 ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    pub.dmFields |= DM_COLLATE;
  }
  if (options.quality) {
    // A quality code stands for both axes: the y resolution is not given with it.
    pub.dmPrintQuality = *options.quality;
    pub.dmFields = (pub.dmFields | DM_PRINTQUALITY) & ~DWORD{DM_YRESOLUTION};
  }
  if (options.grey) {
    pub.dmColor = *options.grey ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    pub.dmFields |= DM_COLOR;
  }
}

bool HasDialogSettings(const Options& options) {
  return options.source || !options.mediaType.empty() ||
         Chosen(options, "--pages-per-sheet", &Options::pagesPerSheet) || options.quality;
}

std::optional<int16_t> SheetQualityOf(int16_t code) {
  // The Paper page's choices write these print qualities: Best 1, Normal 0, Fast Normal -1, Fast -2.
  constexpr int16_t kBest = 1;
  constexpr int16_t kNormal = 0;
  constexpr int16_t kFast = -2;
  // The DEVMODE's print-quality codes.
  constexpr int16_t kDraft = -1;
  constexpr int16_t kLow = -2;
  constexpr int16_t kMedium = -3;
  constexpr int16_t kHigh = -4;
  switch (code) {
    case kDraft: return kFast;
    case kLow: return kNormal;
    case kMedium:
    case kHigh: return kBest;
    default: return std::nullopt;
  }
}

void ApplyDialogSettings(GObject* settings, const Options& options) {
  GObject* document = settings != nullptr ? settings->FindById(attrid::kPrintingDocument) : nullptr;
  if (document == nullptr) return;
  // The Paper page's choice for the first page is the choice of every sheet while the first page takes no
  // paper of its own.
  const bool oneForAll = jobutil::ValueOr(settings, attrid::kDifferentFirstPage, 0) == 0;
  if (options.source) {
    jobutil::SetOrAddValue(document, attrid::kPaperSource, *options.source);
    jobutil::SetOrAddValue(document, attrid::kOtherPaperSource, *options.source);
    if (oneForAll) {
      for (int32_t id : {attrid::kLastPageTray, attrid::kBackCoverSource, attrid::kFrontCoverSource})
        SetSheetValue(settings, id, *options.source);
    }
  }
  if (!options.mediaType.empty()) {
    SetOrAddText(document, attrid::kMediaType, options.mediaType);
    SetOrAddText(document, attrid::kOtherMediaType, options.mediaType);
    if (oneForAll) {
      for (int32_t id : {attrid::kLastPageMediaType, attrid::kBackCoverMediaType, attrid::kFrontCoverMediaType})
        SetSheetText(settings, id, options.mediaType);
    }
  }
  // The print quality where the Paper page's choice writes it; its resolution comes with the public field
  // (SetDialogFields), which the library turns into the model's resolution.
  if (options.quality) {
    if (const std::optional<int16_t> quality = SheetQualityOf(*options.quality))
      SetSheetValue(settings, attrid::kPrintQuality, *quality);
  }
  // Pages per sheet, in the page layout the Finishing page writes it to.
  if (Chosen(options, "--pages-per-sheet", &Options::pagesPerSheet)) {
    auto* layout = dynamic_cast<GAttributeComposite*>(settings->FindById(attrid::kPageLayout));
    SetSheetValue(layout, attrid::kPagesPerSheet, static_cast<int16_t>(options.pagesPerSheet));
  }
}

}  // namespace drvhost
