/*
 * Builds the property pages of the driver's settings sheet over records that the caller supplies.
 * A builder makes the page with NewPage, then adds wrappers, which tie a feature over the shared
 * context to a table of control ids, and the tips that go beside them. Pages for document settings
 * end in FinishDocumentPage, which adds the shared tail and builds the help table after the last
 * wrapper; the NT Forms and Configure pages close themselves. On the Paper page the output
 * device's language picks the dialog templates and some of the options. Dialogs opened by a button
 * are filled here and handed to that button's wrapper.
 */
#include "pages.h"

#include <cstring>
#include <span>
#include <string>

#include "core/classids.h"
#include "core/object.h"
#include "aboutdlg.h"
#include "basicsopts.h"
#include "coloropts.h"
#include "configopts.h"
#include "custpaper.h"
#include "devpict.h"
#include "dialog.h"
#include "effectsopts.h"
#include "finishopts.h"
#include "formsopts.h"
#include "paperopts.h"
#include "papersize.h"
#include "preview.h"
#include "qsets.h"
#include "qualityopts.h"
#include "resmod.h"
#include "tips.h"
#include "uictx.h"
#include "uihelp.h"
#include "wmdialog.h"

namespace {

// A feature tip of a page table: its button, the UI-state ids of its state and its message, and its
// picture pair (1: the second).
struct TipRow {
  int32_t button;
  int32_t state;
  int32_t message;
  uint16_t bitmapFlag;
};

// The control table holds the tip's button alone, with -1 where other tables give a help id, and
// {0, 0} ends it. The tip joins the dialog at once, so where this call stands among the AddWrapper
// calls decides its place in the order.
void AddTip(GDialog& dialog, GUIContext* context, const TipRow& tip) {
  const GControlEntry controls[] = {{tip.button, -1}, {0, 0}};
  dialog.AddWrapper(std::make_unique<GFeatureTipWrapper>(
      std::make_unique<GFeatureTipFeature>(context, tip.state, tip.message), controls, tip.bitmapFlag));
}

// Keeps the order of the table, so moving a row in one of the tip arrays moves that tip among the
// dialog's wrappers.
void AddTips(GDialog& dialog, GUIContext* context, std::span<const TipRow> tips) {
  for (const TipRow& tip : tips) AddTip(dialog, context, tip);
}

// ---- the tips of the pages ------------------------------------------------------------------------------

// The common tail of every document page: the About logo, the preview and the Quick Sets, then their tips.
constexpr TipRow kTailTips[] = {{1013, 0x4000009D, 0x4000009E, 1}, {1015, 0x4000009D, 0x4000009E, 1}};

// Paper: beside the page groups, the cover, the size, the Custom... button, the source and the qualities;
// in the quality dialog beside the rendering modes and text as black (PCL 5e only) and TrueType.
constexpr TipRow kPaperPagesTip = {2064, 0x4000007C, 0x4000007D, 0};
constexpr TipRow kCoverTip = {2063, 0x40000071, 0x40000072, 0};
constexpr TipRow kPaperSizeTip = {2024, 0x40000037, 0x40000038, 0};
constexpr TipRow kCustomPaperTip = {2028, 0x40000039, 0x4000003A, 1};
// These five go in as one run straight after the paper source wrapper, so the tips of the
// qualities are on the page before the print quality wrapper itself.
constexpr TipRow kSourceAndQualityTips[] = {{2065, 0x40000091, 0x40000092, 0},
                                            {2067, 0x40000063, 0x40000064, 0},
                                            {2027, 0x40000088, 0x40000089, 0},
                                            {2029, 0x400000AC, 0x400000AB, 0},
                                            {2025, 0x40000067, 0x40000068, 0}};
constexpr TipRow kRenderingModeTips[] = {{9033, 0x400000A3, 0x400000A4, 0}, {9034, 0x400000A5, 0x400000A6, 0}};
constexpr TipRow kTextAsBlackTip = {7067, 0x400000A7, 0x400000A8, 0};
constexpr TipRow kTrueTypeTip = {3023, 0x4000003B, 0x4000003C, 0};

// Finishing: beside preserve layout, duplex, booklet and pages per sheet.
constexpr TipRow kPreserveLayoutTip = {3049, 0x400000BC, 0x400000BD, 0};
constexpr TipRow kDuplexTip = {3013, 0x4000001B, 0x4000001C, 0};
constexpr TipRow kBookletTip = {3026, 0x40000027, 0x40000028, 0};
constexpr TipRow kPagesPerSheetTip = {3018, 0x40000023, 0x40000024, 0};

// Effects: beside the margins, the scaling, fit to page and the watermark; in the Watermark Details dialog
// beside the font and the New button.
constexpr TipRow kMarginTips[] = {{2120, 0x40000069, 0x4000006A, 0}, {2121, 0x4000006B, 0x4000006C, 0}};
constexpr TipRow kScalingTip = {6025, 0x40000025, 0x40000026, 0};
constexpr TipRow kFitToPageTip = {6026, 0x40000029, 0x4000002A, 0};
constexpr TipRow kWatermarkTip = {6014, 0x40000039, 0x4000003A, 0};
constexpr TipRow kWatermarkFontTip = {6533, 0x4000009F, 0x400000A0, 0};
constexpr TipRow kWatermarkListTip = {5020, 0x40000048, 0x40000049, 0};

// Color: beside grayscale and black ink only. Basics: beside ordered printing.
constexpr TipRow kColorTips[] = {{14118, 0x40000086, 0x40000087, 0}, {14516, 0x4000008F, 0x40000090, 0}};
constexpr TipRow kOrderedPrintingTip = {2066, 0x400000A1, 0x400000A2, 0};

// The About logo of every page.
constexpr GControlEntry kAboutLogoControls[] = {{11525, -1}, {0, 0}};
// Finishing: rows 1, 3, 5 and 7.
constexpr GControlEntry kPreserveLayoutControls[] = {{3047, 356}, {0, 0}};
constexpr GControlEntry kDuplexControls[] = {{3011, 302}, {3012, 303}, {0, 0}};
// The second number of an entry is the control's help id. Controls that belong to one option may
// share it, as 3024 and 3025 share 301 here.
constexpr GControlEntry kBookletControls[] = {{3024, 301}, {3025, 301}, {0, 0}};
constexpr GControlEntry kPagesPerSheetControls[] = {{3015, 323}, {3017, 323}, {3019, 324}, {3040, 325}, {3041, 325}, {0, 0}};
// Basics: rows 1, 2, 4 and 5.
constexpr GControlEntry kCopiesControls[] = {{1021, 101}, {1022, 101}, {1024, 101}, {1023, 101}, {1020, -1}, {0, 0}};
constexpr GControlEntry kOrderedPrintingControls[] = {{1025, 106}, {0, 0}};
constexpr GControlEntry kOrientationControls[] = {{1031, 102}, {1032, 103}, {1033, 104}, {1030, -1}, {0, 0}};
constexpr GControlEntry kAboutButtonControls[] = {{1050, 105}, {0, 0}};

// Document pages get the logo through FinishDocumentPage. The NT Forms and Configure builders call
// this directly, because they take neither the preview nor the Quick Sets.
void AddAboutLogo(GDialog& dialog, GUIContext* context) {
  dialog.AddWrapper(
      std::make_unique<GAboutLogoWrapper>(std::make_unique<GHalvardAboutFeature>(context), kAboutLogoControls));
}
// Color: row 1. NT Forms: row 1. Configure: rows 1 to 7.
constexpr GControlEntry kGrayscaleControls[] = {{14116, 806}, {14515, 1203}, {14514, 1204}, {14005, -1}, {0, 0}};
// The order follows the list at the wrapper's declaration: the tray, form and type combos (12003,
// 12006, 12008), then "Clear All" (12009), then the labels, texts and groups. A label shares the
// help id of its combo, as 12002 does with 12003. Keep the first four in place when adding a
// control.
constexpr GControlEntry kFormToTrayControls[] = {{12003, 701}, {12006, 702}, {12008, 703}, {12009, 704},
                                                 {12002, 701}, {12005, 702}, {12007, 703}, {12004, -1},
                                                 {12010, -1},  {12011, -1},  {12012, -1},  {12001, -1}, {0, 0}};
constexpr GControlEntry kPrinterModelControls[] = {{7013, 612}, {7010, -1}, {0, 0}};
constexpr GControlEntry kDuplexUnitControls[] = {{7023, 607}, {0, 0}};
constexpr GControlEntry kManualDuplexControls[] = {{7039, 640}, {0, 0}};
constexpr GControlEntry kPaperSourcesControls[] = {{7037, 604}, {7038, 604}, {7020, -1}, {0, 0}};
constexpr GControlEntry kMemoryControls[] = {{7091, 611}, {7092, 611}, {7093, 611}, {7043, -1}, {7040, -1}, {0, 0}};
constexpr GControlEntry kUpdateNowControls[] = {{7052, 605}, {7050, -1}, {0, 0}};
constexpr GControlEntry kPictureControls[] = {{2021, 606}, {0, 0}};

// Help bases of the pages and of their dialogs.
constexpr uint16_t kPaperHelp = 200;
// Used for both quality templates, so the PCL 5e dialog and the general one share a single help
// base.
constexpr uint16_t kQualityHelp = 332;
constexpr uint16_t kCustomPaperHelp = 219;
constexpr uint16_t kFinishingHelp = 300;
constexpr uint16_t kEffectsHelp = 500;
constexpr uint16_t kWatermarkHelp = 522;
constexpr uint16_t kColorHelp = 900;
constexpr uint16_t kBasicsHelp = 100;
constexpr uint16_t kFormsHelp = 700;
constexpr uint16_t kConfigureHelp = 600;

// A null device is not PCL 5e, and not PostScript either. Without a device the Paper page
// therefore takes the general templates, photo printing, the raster compression choice and the
// error page option.
bool IsPcl5(GObject* outputDevice) {
  return outputDevice != nullptr && outputDevice->IsKindOf(classid::kPcl5e);
}

// Asked separately from IsPcl5 because there are three cases, not two: a device that is neither
// gets the live compression and error page controls, while a PostScript one has them hidden.
bool IsPostScript(GObject* outputDevice) {
  return outputDevice != nullptr && outputDevice->IsKindOf(classid::kPostScript);
}

// Controls of a dialog template that the model's page language has no use for: hidden, bound to no
// setting.
class GHiddenControlsWrapper : public GWrapper {
 public:
  // The base class is built over a feature, so a plain GFeature fills that place. The controls
  // passed in should be the full set that the live wrapper would bind, labels and group included,
  // or the rest would stay visible.
  GHiddenControlsWrapper(GUIContext* context, std::span<const GControlEntry> controls)
      : GWrapper(std::make_unique<GFeature>(context), controls) {}
  // Empty on purpose, like OnCommand: a refresh must not run the base class's update over controls
  // that are meant to stay hidden.
  void UpdateControls(bool) override {}
  void OnCommand() override {}
  // The one place where this class sets a state; the empty overrides above leave it as it is from
  // then on.
  void InitControls() override { SetState(uistate::kHidden); }
};

// The page over the record, with its title when it has one.
std::unique_ptr<GPropertyPage> NewPage(PROPSHEETPAGEW* record, uint16_t dialogId, GUIContext* context, bool helpFlag,
                                       uint16_t helpBase, uint32_t titleId) {
  // Tested before the page is constructed over the two pointers. The builders test the result in
  // turn and return null to their caller before they add any wrapper.
  if (record == nullptr || context == nullptr) return nullptr;
  auto page = std::make_unique<GPropertyPage>(record, GetResourceInstance(), dialogId, context, helpFlag, helpBase);
  // The page's constructor sets the record's flags afresh; the title is used only with PSP_USETITLE.
  if (titleId != 0) uipages::SetPageTitle(record, titleId);
  return page;
}

// The preview of the printed sheet {1070, 901}.
void AddPreview(GDialog& dialog, GUIContext* context) {
  // Takes any GDialog, since the preview appears in the Watermark Details dialog as well as on the
  // document pages. Each call makes a feature and a wrapper of its own over the given context.
  const GControlEntry controls[] = {{preview::kControlId, preview::kHelpId}, {0, 0}};
  dialog.AddWrapper(
      std::make_unique<GPagePreviewWrapper>(std::make_unique<GPagePreviewFeature>(context), controls));
}

// The Quick Sets group: the combo, Save, Delete and the group box.
constexpr GControlEntry kQuickSetControls[] = {{1011, 902}, {1012, 903}, {1014, 904}, {1010, -1}, {0, 0}};

// The common tail of the document pages: the About logo {11525}, the preview {1070} and the Quick Sets
// {1011, 1012, 1014, 1010} come before the Quick Sets' two tips; then the page's help table.
std::unique_ptr<GPropertyPage> FinishDocumentPage(std::unique_ptr<GPropertyPage> page, GUIContext* context) {
  // The page must not be null, as it is dereferenced here without a test; the builders return
  // early when NewPage fails, so they never get this far without one.
  AddAboutLogo(*page, context);
  AddPreview(*page, context);
  page->AddWrapper(
      std::make_unique<GQuickSetWrapper>(std::make_unique<GQuickSetFeature>(context), kQuickSetControls));
  AddTips(*page, context, kTailTips);
  // Runs once the last wrapper is on the page, here as in the other builders. A wrapper added to
  // the tail belongs above this call.
  page->BuildHelpIdTable();
  return page;
}

}  // namespace

namespace uipages {

// PostScript devices and a null device take the general template; only PCL 5e has one of its own.
uint16_t PaperDialogFor(GObject* outputDevice) { return IsPcl5(outputDevice) ? kPcl5PaperDialog : kPaperDialog; }

// PostScript shares the general template with the raster devices, controls it cannot use included.
// That is why BuildPaperPage covers those with GHiddenControlsWrapper instead of just leaving them
// unbound.
uint16_t QualityDialogFor(GObject* outputDevice) {
  return IsPcl5(outputDevice) ? kPcl5QualityDialog : kQualityDialog;
}

// Gives the record a heap copy of the title, which the record then owns until FreePageTitle. The
// local string dies on return, so its own buffer could not be stored. A record that already has
// PSP_USETITLE must have got its title here, because that title is deleted first.
void SetPageTitle(PROPSHEETPAGEW* record, uint32_t stringId) {
  if (record == nullptr) return;
  // Releases the title of an earlier call, so that setting a title twice on one record does not
  // leak the first.
  FreePageTitle(record);
  std::u16string title;
  uihelp::LoadResourceString(stringId, title);
  // One unit more than the text, for the terminator: a title of 6 units takes 7, with copy[6] set
  // to 0. An empty title still gives a valid string of one unit.
  auto* copy = new char16_t[title.size() + 1];
  // The length is in bytes, hence the factor: 6 units are 12 bytes. The terminator is not part of
  // the copy and is set on the next line.
  std::memcpy(copy, title.data(), title.size() * sizeof(char16_t));
  copy[title.size()] = 0;
  record->pszTitle = copy;
  // Besides telling Windows to use pszTitle, the flag marks the title as owned by the record;
  // FreePageTitle goes by it alone.
  record->dwFlags |= PSP_USETITLE;
}

void FreePageTitle(PROPSHEETPAGEW* record) {
  // Without the flag pszTitle is not read at all, so it may hold anything, and a record that never
  // had a title can be passed.
  if (record == nullptr || (record->dwFlags & PSP_USETITLE) == 0) return;
  // Pairs with the new[] in SetPageTitle. A literal or a string from another allocator must
  // therefore never be stored in a record together with PSP_USETITLE.
  delete[] record->pszTitle;
  record->pszTitle = nullptr;
  // With the pointer and the flag both cleared, a second call returns at the test above and cannot
  // free the title twice. Only this one flag is taken out; the others stay as they were.
  record->dwFlags &= ~static_cast<DWORD>(PSP_USETITLE);
}

}  // namespace uipages

// Each builder binds its page's options in this order; an option whose classes are not built yet is left
// out where its comment stands.

std::unique_ptr<GPropertyPage> BuildPaperPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag,
                                              GObject* outputDevice) {
  // The output device may be null here. It matters only for the choice of templates and options,
  // while a null record or context ends the build.
  auto page = NewPage(record, uipages::PaperDialogFor(outputDevice), context, helpFlag, kPaperHelp,
                      uipages::kPaperTitle);
  if (page == nullptr) return nullptr;
  const bool pcl5 = IsPcl5(outputDevice);
  const bool postScript = IsPostScript(outputDevice);
  static constexpr GControlEntry kDifferentPaper[] = {{2022, 230}, {11555, -1}, {0, 0}};
  static constexpr GControlEntry kPaperPages[] = {{11553, 231}, {0, 0}};
  static constexpr GControlEntry kCover[] = {{11554, 232}, {0, 0}};
  static constexpr GControlEntry kPaperSize[] = {{2015, 202}, {2014, 215}, {2013, 202}, {0, 0}};
  static constexpr GControlEntry kCustomName[] = {{2050, 218}, {2051, 217}, {8, 226}, {2049, -1}, {9, 1300}, {0, 0}};
  static constexpr GControlEntry kCustomHeight[] = {{11421, 211}, {11422, 211}, {11431, -1}, {11433, -1}, {2054, 211},
                                                    {0, 0}};
  static constexpr GControlEntry kCustomWidth[] = {{11411, 212}, {11412, 212}, {11430, -1}, {11432, -1},
                                                   {2053, 212},  {11413, -1},  {11414, -1}, {11423, -1},
                                                   {11424, -1},  {2055, -1},   {0, 0}};
  static constexpr GControlEntry kCustomUnits[] = {{2052, 213}, {0, 0}};
  static constexpr GControlEntry kCustomButton[] = {{2016, 206}, {0, 0}};
  static constexpr GControlEntry kMediaType[] = {{2018, 203}, {2017, 203}, {0, 0}};
  static constexpr GControlEntry kSource[] = {{2020, 205}, {2019, 205}, {0, 0}};
  static constexpr GControlEntry kPhoto[] = {{2302, 227}, {2303, 228}, {2301, -1}, {0, 0}};
  static constexpr GControlEntry kQuality[] = {{3031, 310}, {3046, 311}, {3048, 1218}, {3032, 315}, {3030, -1}, {0, 0}};
  static constexpr GControlEntry kRendering[] = {{9020, 334}, {9021, 335}, {9022, 336}, {9023, 337},
                                                 {9024, 338}, {9001, -1},  {0, 0}};
  // Serves two branches below: the live raster compression wrapper and, for PostScript, the one
  // that hides the controls, so both cover the same set. Group 9001 is in the rendering table too,
  // but only one of the branches runs, so a dialog never binds it twice.
  static constexpr GControlEntry kCompression[] = {{1002, 338}, {1005, 338}, {9001, -1}, {0, 0}};
  static constexpr GControlEntry kDryTime[] = {{14607, 950}, {14601, -1}, {14608, -1}, {14609, -1}, {0, 0}};
  static constexpr GControlEntry kTextAsBlack[] = {{6044, 346}, {0, 0}};
  static constexpr GControlEntry kScalePatterns[] = {{9015, 331}, {9007, -1}, {0, 0}};
  static constexpr GControlEntry kTrueType[] = {{3021, 313}, {9003, -1}, {0, 0}};
  static constexpr GControlEntry kDetails[] = {{3034, 321}, {0, 0}};
  static constexpr GControlEntry kWidthSensor[] = {{9036, 15317}, {9035, -1}, {0, 0}};
  static constexpr GControlEntry kErrorPages[] = {{9037, 15443}, {0, 0}};
  // A wrapper takes ownership of its feature, so one object cannot be passed to several. This
  // makes a new one for each of the six wrappers that need the paper sizes, all over the same
  // context.
  auto sizes = [context] { return std::make_unique<GPaperSizeFeature>(context); };

  page->AddWrapper(std::make_unique<GDifferentPaperWrapper>(std::make_unique<GDifferentPaperFeature>(context),
                                                            kDifferentPaper));
  page->AddWrapper(std::make_unique<GPaperPagesWrapper>(std::make_unique<GPaperPagesFeature>(context), kPaperPages));
  AddTip(*page, context, kPaperPagesTip);
  page->AddWrapper(std::make_unique<GCoverWrapper>(std::make_unique<GCoverFeature>(context), kCover));
  AddTip(*page, context, kCoverTip);
  page->AddWrapper(std::make_unique<GPaperSizeWrapper>(std::make_unique<GCustomPaperFeature>(context), sizes(),
                                                       kPaperSize));
  AddTip(*page, context, kPaperSizeTip);
  // The Custom Paper Size dialog, which its button owns.
  auto custom = std::make_unique<GModalDialog>(uipages::kCustomPaperDialog, context, helpFlag, kCustomPaperHelp);
  // The dialog is filled completely while this function still holds it: name, height, width and
  // units, then its help table.
  custom->AddWrapper(std::make_unique<GCustomPaperNameWrapper>(sizes(), kCustomName));
  custom->AddWrapper(std::make_unique<GCustomHeightWrapper>(sizes(), kCustomHeight));
  custom->AddWrapper(std::make_unique<GCustomWidthWrapper>(sizes(), kCustomWidth));
  custom->AddWrapper(std::make_unique<GCustomUnitsWrapper>(sizes(), kCustomUnits));
  custom->BuildHelpIdTable();
  // The move leaves `custom` null, so anything meant for the dialog has to be added before this
  // line.
  page->AddWrapper(std::make_unique<GCustomPaperButtonWrapper>(sizes(), kCustomButton, std::move(custom)));
  AddTip(*page, context, kCustomPaperTip);
  page->AddWrapper(std::make_unique<GMediaTypeWrapper>(std::make_unique<GMediaTypeFeature>(context), kMediaType));
  page->AddWrapper(std::make_unique<GPaperSourceWrapper>(std::make_unique<GPaperSourceFeature>(context), kSource));
  AddTips(*page, context, kSourceAndQualityTips);
  // For PCL 5e the group is left out rather than hidden, as that page comes from its own dialog
  // template. PostScript devices and a null device do get it.
  if (!pcl5) {
    page->AddWrapper(std::make_unique<GPhotoPrintingWrapper>(std::make_unique<GPhotoPrintingFeature>(context), kPhoto));
  }
  page->AddWrapper(std::make_unique<GPrintQualityWrapper>(std::make_unique<GPrintQualityFeature>(context), kQuality));
  // The Print Quality Details dialog, which its Details button owns.
  auto quality = std::make_unique<GModalDialog>(uipages::QualityDialogFor(outputDevice), context, helpFlag, kQualityHelp);
  // One of three sets goes first into the quality dialog: the rendering modes with their two tips
  // for PCL 5e, hidden controls for PostScript, and the raster compression choice for anything
  // else, a null device included.
  if (pcl5) {
    quality->AddWrapper(std::make_unique<GRenderingModeWrapper>(std::make_unique<GRenderingModeFeature>(context),
                                                                kRendering));
    AddTips(*quality, context, kRenderingModeTips);
  } else if (postScript) {
    // A PostScript job sends its images as the language's own: the compression choice changes nothing.
    quality->AddWrapper(std::make_unique<GHiddenControlsWrapper>(context, kCompression));
  } else {
    quality->AddWrapper(std::make_unique<GRasterCompressionWrapper>(
        std::make_unique<GRasterCompressionFeature>(context), kCompression));
  }
  // From here the options no longer depend on the language: dry time, text as black and scale
  // patterns are bound in all three cases.
  quality->AddWrapper(std::make_unique<GDryTimeWrapper>(std::make_unique<GDryTimeFeature>(context), kDryTime));
  quality->AddWrapper(std::make_unique<GTextAsBlackWrapper>(std::make_unique<GTextAsBlackFeature>(context), kTextAsBlack));
  quality->AddWrapper(
      std::make_unique<GScalePatternsWrapper>(std::make_unique<GScalePatternsFeature>(context), kScalePatterns));
  // Only the tip depends on PCL 5e; the text as black option itself was bound above whatever the
  // device.
  if (pcl5) AddTip(*quality, context, kTextAsBlackTip);
  quality->AddWrapper(
      std::make_unique<GTrueTypeAsBitmapWrapper>(std::make_unique<GTrueTypeAsBitmapFeature>(context), kTrueType));
  // Taken before the move below, which empties `quality` but leaves the dialog object where it is
  // on the heap. The reference stays good because the page owns the button's wrapper, which in
  // turn owns the dialog.
  GModalDialog& details = *quality;
  page->AddWrapper(std::make_unique<GPrintQualityDetailsWrapper>(std::make_unique<GPrintQualityFeature>(context),
                                                                 kDetails, std::move(quality)));
  // The rest of the dialog is added after the hand-over, so it must go through `details`;
  // `quality` is null by now.
  AddTip(details, context, kTrueTypeTip);
  details.AddWrapper(
      std::make_unique<GMediaWidthSensorWrapper>(std::make_unique<GMediaWidthSensorFeature>(context), kWidthSensor));
  // PCL 5e matches neither branch, so its dialog gets no wrapper for control 9037, neither live
  // nor hidden.
  if (postScript) {
    // The error page is the PCL XL stream's own: a PostScript job has none to ask for.
    details.AddWrapper(std::make_unique<GHiddenControlsWrapper>(context, kErrorPages));
  } else if (!pcl5) {
    details.AddWrapper(std::make_unique<GErrorPagesWrapper>(std::make_unique<GErrorPagesFeature>(context), kErrorPages));
  }
  // Waits for the wrappers added after the hand-over. The Custom Paper Size dialog, filled in one
  // go, has its table built before the move instead.
  details.BuildHelpIdTable();
  return FinishDocumentPage(std::move(page), context);
}

// GPagesPerSheetRule keeps a borrowed pointer to the page built here, so the page has to live as
// long as the context's rules. No output device is asked for, because the four options are the
// same for any page language.
std::unique_ptr<GPropertyPage> BuildFinishingPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag) {
  auto page = NewPage(record, uipages::kFinishingDialog, context, helpFlag, kFinishingHelp, uipages::kFinishingTitle);
  if (page == nullptr) return nullptr;
  page->AddWrapper(std::make_unique<GPreserveLayoutWrapper>(std::make_unique<GPreserveLayoutFeature>(context),
                                                            kPreserveLayoutControls));
  AddTip(*page, context, kPreserveLayoutTip);
  page->AddWrapper(std::make_unique<GDuplexWrapper>(std::make_unique<GDuplexFeature>(context), kDuplexControls));
  AddTip(*page, context, kDuplexTip);
  page->AddWrapper(std::make_unique<GBookletWrapper>(std::make_unique<GBookletFeature>(context), kBookletControls));
  AddTip(*page, context, kBookletTip);
  page->AddWrapper(std::make_unique<GPagesPerSheetWrapper>(std::make_unique<GPagesPerSheetFeature>(context),
                                                           kPagesPerSheetControls));
  AddTip(*page, context, kPagesPerSheetTip);
  return FinishDocumentPage(std::move(page), context);
}

std::unique_ptr<GPropertyPage> BuildEffectsPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag) {
  auto page = NewPage(record, uipages::kEffectsDialog, context, helpFlag, kEffectsHelp, uipages::kEffectsTitle);
  if (page == nullptr) return nullptr;
  constexpr GControlEntry kEmulateMargins[] = {{2118, 220}, {0, 0}};
  page->AddWrapper(std::make_unique<GEmulateLumeronMarginsWrapper>(
      std::make_unique<GEmulateLumeronMarginsFeature>(context), kEmulateMargins));
  constexpr GControlEntry kSymmetricMargins[] = {{2119, 221}, {0, 0}};
  page->AddWrapper(std::make_unique<GSymmetricalMarginsWrapper>(std::make_unique<GSymmetricalMarginsFeature>(context),
                                                                kSymmetricMargins));
  // The tips wait until both margin wrappers are on the page, unlike the other options here, whose
  // tip follows its own wrapper.
  AddTips(*page, context, kMarginTips);
  constexpr GControlEntry kScaling[] = {{6021, 505}, {6022, 505}, {6023, 506}, {0, 0}};
  page->AddWrapper(std::make_unique<GScalingWrapper>(std::make_unique<GScalingFeature>(context), kScaling));
  AddTip(*page, context, kScalingTip);
  // Fit to page; the custom sizes' feature tells it when the list of sizes changed.
  constexpr GControlEntry kFitToPage[] = {{6024, 507}, {6033, 507}, {6034, 509}, {6020, -1}, {0, 0}};
  page->AddWrapper(std::make_unique<GFitToLetterWrapper>(std::make_unique<GFitToLetterFeature>(context),
                                                         std::make_unique<GPaperSizeFeature>(context), kFitToPage));
  AddTip(*page, context, kFitToPageTip);
  constexpr GControlEntry kFirstPage[] = {{6012, 503}, {0, 0}};
  page->AddWrapper(
      std::make_unique<GWatermarkFirstPageWrapper>(std::make_unique<GWatermarkFirstPageFeature>(context), kFirstPage));
  constexpr GControlEntry kWatermark[] = {{6011, 501}, {6010, -1}, {0, 0}};
  page->AddWrapper(std::make_unique<GWatermarkWrapper>(std::make_unique<GWatermarkFeature>(context), kWatermark));
  // The Watermark Details dialog, which its Edit... button owns: the font, its tip, the list, the size, the
  // angle, the list's tip and the preview.
  auto watermarks = std::make_unique<GModalDialog>(uipages::kWatermarkDialog, context, helpFlag, kWatermarkHelp);
  // This one goes on the page, beside the watermark controls, although the dialog has just been
  // created; the tips for the dialog are added to `watermarks`.
  AddTip(*page, context, kWatermarkTip);
  constexpr GControlEntry kFont[] = {{5012, 515}, {5014, 516}, {5019, 517}, {5027, 523}, {5011, 515},
                                     {5013, 516}, {5018, 517}, {5026, 523}, {5010, -1},  {0, 0}};
  // The font, list, size and angle wrappers and the Edit... button own a GWatermarkListFeature
  // each: five objects over one context. A new part of the dialog needs its own as well.
  watermarks->AddWrapper(std::make_unique<GWMFontWrapper>(std::make_unique<GWatermarkListFeature>(context), kFont));
  AddTip(*watermarks, context, kWatermarkFontTip);
  constexpr GControlEntry kList[] = {{5002, 510}, {5003, 511}, {5004, 512}, {5006, 521}, {5001, -1}, {5005, -1}, {0, 0}};
  watermarks->AddWrapper(std::make_unique<GWMListWrapper>(std::make_unique<GWatermarkListFeature>(context), kList));
  constexpr GControlEntry kSize[] = {{5016, 518}, {5017, 518}, {5015, 518}, {0, 0}};
  watermarks->AddWrapper(std::make_unique<GWMSizeWrapper>(std::make_unique<GWatermarkListFeature>(context), kSize));
  constexpr GControlEntry kAngle[] = {{5008, 513}, {5009, 514}, {5021, 519}, {5022, 520}, {5028, 520}, {5007, -1}, {0, 0}};
  watermarks->AddWrapper(std::make_unique<GWMAngleWrapper>(std::make_unique<GWatermarkListFeature>(context), kAngle));
  AddTip(*watermarks, context, kWatermarkListTip);
  // The dialog gets a preview besides the one that FinishDocumentPage puts on the page, with the
  // same control and help ids. The two do not clash, as they sit in different dialogs.
  AddPreview(*watermarks, context);
  // Has to come before the Edit... button's wrapper takes the dialog, since `watermarks` is null
  // after that move.
  watermarks->BuildHelpIdTable();
  constexpr GControlEntry kEdit[] = {{6013, 502}, {0, 0}};
  page->AddWrapper(std::make_unique<GWatermarkEditWrapper>(std::make_unique<GWatermarkListFeature>(context), kEdit,
                                                           std::move(watermarks)));
  return FinishDocumentPage(std::move(page), context);
}

// The output device is accepted but not used: the page has the same controls for any page
// language.
std::unique_ptr<GPropertyPage> BuildColorPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag,
                                              GObject* /*outputDevice*/) {
  auto page = NewPage(record, uipages::kColorDialog, context, helpFlag, kColorHelp, uipages::kColorTitle);
  if (page == nullptr) return nullptr;
  page->AddWrapper(std::make_unique<GGrayscaleWrapper>(std::make_unique<GGrayscaleFeature>(context), kGrayscaleControls));
  // Both tips belong to the single wrapper above, whose table holds the grayscale and the black
  // ink controls together.
  AddTips(*page, context, kColorTips);
  return FinishDocumentPage(std::move(page), context);
}

std::unique_ptr<GPropertyPage> BuildBasicsPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag) {
  auto page = NewPage(record, uipages::kBasicsDialog, context, helpFlag, kBasicsHelp, uipages::kBasicsTitle);
  if (page == nullptr) return nullptr;
  page->AddWrapper(std::make_unique<GCopiesWrapper>(std::make_unique<GCopiesFeature>(context), kCopiesControls));
  page->AddWrapper(std::make_unique<GOrderedPrintingWrapper>(std::make_unique<GOrderedPrintingFeature>(context),
                                                             kOrderedPrintingControls));
  AddTip(*page, context, kOrderedPrintingTip);
  page->AddWrapper(
      std::make_unique<GOrientationWrapper>(std::make_unique<GOrientationFeature>(context), kOrientationControls));
  // Built on the same feature class as the About logo, but with its own object and wrapper; the
  // logo still comes with the common tail.
  page->AddWrapper(
      std::make_unique<GAboutButtonWrapper>(std::make_unique<GHalvardAboutFeature>(context), kAboutButtonControls));
  return FinishDocumentPage(std::move(page), context);
}

std::unique_ptr<GPropertyPage> BuildFormsPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag) {
  // With title id 0 SetPageTitle is not called, and without PSP_USETITLE the tab shows the caption
  // of the dialog template. Such a record holds no title for FreePageTitle to release.
  auto page = NewPage(record, uipages::kFormsDialog, context, helpFlag, kFormsHelp, 0);
  if (page == nullptr) return nullptr;
  page->AddWrapper(std::make_unique<GFormToTrayLinkWrapper>(std::make_unique<GFormToTrayLinkFeature>(context),
                                                            kFormToTrayControls));
  // The logo and the help table are added by hand instead of through FinishDocumentPage: the
  // form-to-tray assignments are printer-wide, and the page shows neither a preview nor Quick
  // Sets.
  AddAboutLogo(*page, context);
  page->BuildHelpIdTable();
  return page;
}

std::unique_ptr<GPropertyPage> BuildConfigurePage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag) {
  // Title id 0 again leaves the caption to the dialog template, as on the NT Forms page.
  auto page = NewPage(record, uipages::kConfigureDialog, context, helpFlag, kConfigureHelp, 0);
  if (page == nullptr) return nullptr;
  page->AddWrapper(
      std::make_unique<GPrinterModelWrapper>(std::make_unique<GPrinterModelFeature>(context), kPrinterModelControls));
  page->AddWrapper(
      std::make_unique<GDuplexUnitWrapper>(std::make_unique<GDuplexUnitFeature>(context), kDuplexUnitControls));
  page->AddWrapper(
      std::make_unique<GManualDuplexWrapper>(std::make_unique<GManualDuplexFeature>(context), kManualDuplexControls));
  page->AddWrapper(
      std::make_unique<GPaperSourcesWrapper>(std::make_unique<GPaperSourcesFeature>(context), kPaperSourcesControls));
  page->AddWrapper(std::make_unique<GPrinterMemoryWrapper>(std::make_unique<GPrinterMemoryFeature>(context),
                                                           kMemoryControls, kConfigureMemoryList));
  page->AddWrapper(std::make_unique<GUpdateNowWrapper>(std::make_unique<GUpdateNowFeature>(context), kUpdateNowControls));
  page->AddWrapper(std::make_unique<GPrinterPictureWrapper>(std::make_unique<GPrinterPictureFeature>(context),
                                                            kPictureControls, false));
  AddAboutLogo(*page, context);
  // Last here too, after the seven option wrappers and the logo; a new option goes above the logo.
  page->BuildHelpIdTable();
  return page;
}
