// The Trevan 5150 model: the chain of nodes a job runs through and the driver's mapping tables.
#include "model.h"

#include "build.h"
#include "core/compos.h"
#include "filters/aafilter.h"
#include "filters/booklet.h"
#include "filters/copypage.h"
#include "filters/faceup.h"
#include "filters/covers.h"
#include "filters/emulmarg.h"
#include "filters/fitsize.h"
#include "filters/nup.h"
#include "filters/scalepg.h"
#include "filters/symdup.h"
#include "filters/lastpage.h"
#include "filters/letterhead.h"
#include "filters/mandup.h"
#include "filters/reverse.h"
#include "filters/chromalis.h"
#include "filters/reduce.h"
#include "filters/watermark.h"
#include "printer/periphcomp.h"
#include "printer/printer.h"

namespace model {
namespace {

// The chain root takes no add-on libraries (add-on list 0, mode 2).
constexpr int32_t kNoAddOnList = 0;
constexpr int32_t kAnyAddOnKind = 6;
constexpr int32_t kNoAddOns = 2;

// The printer node: its configuration is the printer settings, its default state the document and page
// defaults. It takes no add-on libraries itself.
GObject* BuildPrinterNode() {
  // The settings are made before the default state (see build.h).
  GConfiguration* settings = BuildPrinterSettings();
  auto* printer = new GPrinter("Trevan 5150", BuildPrinterDefaultState(), settings, attrid::kPrinterNode);
  AddPrinterChildren(*printer);
  return printer;
}

// OS tray map entry: tray id -> DEVMODE bin code, with the string resource of the tray's name
// (10100 + tray id).
struct TrayCode {
  int16_t tray;
  int16_t bin;
};
// Trays: 19 automatic selection (DMBIN_AUTO 7), 6 the first tray (DMBIN_UPPER 1), 1 the optional second
// tray (DMBIN_LOWER 2), 5 the optional envelope feeder (DMBIN_ENVELOPE 5).
constexpr TrayCode kTrayCodes[] = {{19, 7}, {6, 1}, {1, 2}, {5, 5}};

// Resource mappings: media-type id (the keys of list 193) -> the DEVMODE source code that selects that
// media type, from 260 on (the codes below 256 are the system's), with the name's string resource.
struct MediaTypeCode {
  int16_t mediaType;
  int16_t source;
};
constexpr MediaTypeCode kMediaTypeCodes[] = {
    {2500, 260}, {2512, 261}, {2513, 262}, {2516, 263}, {2519, 264}, {2520, 265}, {2521, 266}, {2522, 267},
};

}  // namespace

GObject* BuildChainRoot() {
  // The chain root holds the page filters in their order and, last, the printer node.
  auto* configuration = new GConfiguration(attrid::kConfiguration);
  auto* root = new GPeripheralComposite("Trevan 5150", new GState(attrid::kNodeState), configuration,
                                        attrid::kSettingsRoot, kNoAddOnList, kAnyAddOnKind, kNoAddOns);
  // The page filters keep one fixed order, into which each filter joins at its place: GAAFilter1,
  // GChromalisFilter, GReducingFilter, GWatermarkFilter, GBookletFilter, GScalePageFilter,
  // GFitToSizeFilter, GNupFilter, GEmulateMarginsFilter, GSymetricalDuplexFilter, GFrontCoverFilter,
  // GBackCoverFilter, GLetterheadFilter, GLastPageFilter, GManualDuplexFilter, GCopyPageFilter,
  // GReverseFilter, GFaceUpFilter, GAAFilter2. Each works only for a job whose settings ask for it.
  // The colour options of the model are the version-2 attribute: the colour-options filter applies
  // them with option version 4.
  root->AddChild(new GAAFilter1());
  root->AddChild(new GChromalisFilter("", nullptr, nullptr, 0, GChromalisFilter::kEnhancedSRGB));
  root->AddChild(new GReducingFilter());
  root->AddChild(new GWatermarkFilter());
  root->AddChild(new GBookletFilter());
  root->AddChild(new GScalePageFilter());
  root->AddChild(new GFitToSizeFilter());
  root->AddChild(new GNupFilter());
  root->AddChild(new GEmulateMarginsFilter());
  root->AddChild(new GSymetricalDuplexFilter());
  root->AddChild(new GFrontCoverFilter());
  root->AddChild(new GBackCoverFilter());
  root->AddChild(new GLetterheadFilter());
  root->AddChild(new GLastPageFilter());
  // The second half of a manual-duplex job comes from the tray of the first page (reinsertion tray 0).
  root->AddChild(new GManualDuplexFilter(0));
  root->AddChild(new GCopyPageFilter());
  root->AddChild(new GReverseFilter());
  root->AddChild(new GFaceUpFilter());
  root->AddChild(new GAAFilter2());
  root->AddChild(BuildPrinterNode());
  return root;
}

GResourceMappingList* BuildPaperMappings() {
  auto* list = new GResourceMappingList(attrid::kPaperMappings);
  size_t count = 0;
  const PaperCode* codes = PaperCodes(&count);
  for (size_t i = 0; i < count; ++i) {
    list->AddUniqueKey(new GResourceMapping(codes[i].nameResource, codes[i].paperCode, codes[i].mediaId, 0));
  }
  return list;
}

GResourceMappingList* BuildOSTrayMap() {
  auto* list = new GResourceMappingList(attrid::kOSTrayMap);
  for (const TrayCode& code : kTrayCodes) list->AddUniqueKey(new GResourceMapping(10100 + code.tray, code.bin, code.tray, 0));
  return list;
}

GResourceMappingList* BuildResourceMappings() {
  auto* list = new GResourceMappingList(attrid::kResourceMappings);
  for (const MediaTypeCode& code : kMediaTypeCodes) {
    list->AddUniqueKey(new GResourceMapping(code.mediaType, code.source, code.mediaType, 0));
  }
  return list;
}

std::unique_ptr<GObject> BuildDriverData() {
  auto data = std::make_unique<MPersistentComposite>(0);
  // Version of the model description: 4.26, for the driver 5150.411 (read by nothing, kept with the file).
  data->AddChild(new GPMDVersionInfo(0x0004001A, 0x141E019B, 1, attrid::kModelVersionInfo));
  data->AddChild(BuildChainRoot());
  data->AddChild(BuildPaperMappings());
  data->AddChild(BuildOSTrayMap());
  data->AddChild(BuildResourceMappings());
  return data;
}

}  // namespace model
