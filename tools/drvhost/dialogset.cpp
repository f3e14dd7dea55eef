#include "dialogset.h"

#include <algorithm>
#include <string>

#include "core/attrib.h"
#include "core/valattr.h"
#include "printer/jobutil.h"
#include "uirun.h"

namespace drvhost {

namespace {

bool Given(const Options& options, const char* option) {
  return std::find(options.used.begin(), options.used.end(), option) != options.used.end();
}

void SetOrAddText(GObject* tree, int32_t id, const std::string& text) {
  if (tree == nullptr) return;
  if (auto* setting = FindKind<GStringAttribute>(tree, id)) {
    setting->SetString(text);
  } else {
    tree->AddChild(new GStringAttribute(text, id));
  }
}

}  // namespace

void SetQualityAndColor(DEVMODEW& pub, const Options& options) {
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

void SetDialogFields(DEVMODEW& pub, const Options& options) {
  if (Given(options, "--paper")) {
    pub.dmPaperSize = DevModePaperCode(options.paper);
    pub.dmFields |= DM_PAPERSIZE;
    pub.dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
  }
  if (Given(options, "--orientation")) {
    pub.dmOrientation = options.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    pub.dmFields |= DM_ORIENTATION;
  }
  if (Given(options, "--copies")) {
    pub.dmCopies = static_cast<int16_t>(options.copies);
    pub.dmFields |= DM_COPIES;
  }
  if (Given(options, "--duplex")) {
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
  SetQualityAndColor(pub, options);
}

bool HasDialogSettings(const Options& options) {
  return options.source || !options.mediaType.empty() || Given(options, "--pages-per-sheet");
}

void ApplyDialogSettings(GObject* settings, const Options& options) {
  GObject* document = settings != nullptr ? settings->FindById(attrid::kPrintingDocument) : nullptr;
  if (document == nullptr) return;
  if (options.source) {
    jobutil::SetOrAddValue(document, attrid::kPaperSource, *options.source);
    jobutil::SetOrAddValue(document, attrid::kOtherPaperSource, *options.source);
  }
  if (!options.mediaType.empty()) {
    SetOrAddText(document, attrid::kMediaType, options.mediaType);
    SetOrAddText(document, attrid::kOtherMediaType, options.mediaType);
  }
  if (Given(options, "--pages-per-sheet")) {
    if (GObject* layout = settings->FindById(attrid::kPageLayout))
      jobutil::SetOrAddValue(layout, attrid::kPagesPerSheet, static_cast<int16_t>(options.pagesPerSheet));
  }
}

}  // namespace drvhost
