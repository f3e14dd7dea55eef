#include "pages.h"

#include <cstring>
#include <span>
#include <string>

#include "core/classids.h"
#include "core/object.h"
#include "dialog.h"
#include "preview.h"
#include "resmod.h"
#include "tips.h"
#include "uictx.h"
#include "uihelp.h"

namespace {

// A feature tip of a page table: its button, the UI-state ids of its state and its message, and its
// picture pair (1: the second).
struct TipRow {
  int32_t button;
  int32_t state;
  int32_t message;
  uint16_t bitmapFlag;
};

void AddTip(GDialog& dialog, GUIContext* context, const TipRow& tip) {
  const GControlEntry controls[] = {{tip.button, -1}, {0, 0}};
  dialog.AddWrapper(std::make_unique<GFeatureTipWrapper>(
      std::make_unique<GFeatureTipFeature>(context, tip.state, tip.message), controls, tip.bitmapFlag));
}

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

// Help bases of the pages and of their dialogs.
constexpr uint16_t kPaperHelp = 200;
constexpr uint16_t kQualityHelp = 332;
constexpr uint16_t kFinishingHelp = 300;
constexpr uint16_t kEffectsHelp = 500;
constexpr uint16_t kWatermarkHelp = 522;
constexpr uint16_t kColorHelp = 900;
constexpr uint16_t kBasicsHelp = 100;
constexpr uint16_t kFormsHelp = 700;
constexpr uint16_t kConfigureHelp = 600;

bool IsPcl5(GObject* outputDevice) {
  return outputDevice != nullptr && outputDevice->IsKindOf(classid::kPcl5e);
}

// The page over the record, with its title when it has one.
std::unique_ptr<GPropertyPage> NewPage(PROPSHEETPAGEW* record, uint16_t dialogId, GUIContext* context, bool helpFlag,
                                       uint16_t helpBase, uint32_t titleId) {
  if (record == nullptr || context == nullptr) return nullptr;
  auto page = std::make_unique<GPropertyPage>(record, GetResourceInstance(), dialogId, context, helpFlag, helpBase);
  // The page's constructor sets the record's flags afresh; the title is used only with PSP_USETITLE.
  if (titleId != 0) uipages::SetPageTitle(record, titleId);
  return page;
}

// The preview of the printed sheet {1070, 901}.
void AddPreview(GDialog& dialog, GUIContext* context) {
  const GControlEntry controls[] = {{preview::kControlId, preview::kHelpId}, {0, 0}};
  dialog.AddWrapper(
      std::make_unique<GPagePreviewWrapper>(std::make_unique<GPagePreviewFeature>(context), controls));
}

// The common tail of the document pages: the About logo {11525}, the preview {1070} and the Quick Sets
// {1011, 1012, 1014, 1010} come before the Quick Sets' two tips; then the page's help table.
std::unique_ptr<GPropertyPage> FinishDocumentPage(std::unique_ptr<GPropertyPage> page, GUIContext* context) {
  AddPreview(*page, context);
  AddTips(*page, context, kTailTips);
  page->BuildHelpIdTable();
  return page;
}

}  // namespace

namespace uipages {

uint16_t PaperDialogFor(GObject* outputDevice) { return IsPcl5(outputDevice) ? kPcl5PaperDialog : kPaperDialog; }

uint16_t QualityDialogFor(GObject* outputDevice) {
  return IsPcl5(outputDevice) ? kPcl5QualityDialog : kQualityDialog;
}

void SetPageTitle(PROPSHEETPAGEW* record, uint32_t stringId) {
  if (record == nullptr) return;
  FreePageTitle(record);
  std::u16string title;
  uihelp::LoadResourceString(stringId, title);
  auto* copy = new char16_t[title.size() + 1];
  std::memcpy(copy, title.data(), title.size() * sizeof(char16_t));
  copy[title.size()] = 0;
  record->pszTitle = copy;
  record->dwFlags |= PSP_USETITLE;
}

void FreePageTitle(PROPSHEETPAGEW* record) {
  if (record == nullptr || (record->dwFlags & PSP_USETITLE) == 0) return;
  delete[] record->pszTitle;
  record->pszTitle = nullptr;
  record->dwFlags &= ~static_cast<DWORD>(PSP_USETITLE);
}

}  // namespace uipages

// Each builder binds its page's options in this order; an option whose classes are not built yet is left
// out where its comment stands.

std::unique_ptr<GPropertyPage> BuildPaperPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag,
                                              GObject* outputDevice) {
  auto page = NewPage(record, uipages::PaperDialogFor(outputDevice), context, helpFlag, kPaperHelp,
                      uipages::kPaperTitle);
  if (page == nullptr) return nullptr;
  const bool pcl5 = IsPcl5(outputDevice);
  // Different paper {2022, 11555}; the page groups {11553}.
  AddTip(*page, context, kPaperPagesTip);
  // The cover {11554}.
  AddTip(*page, context, kCoverTip);
  // The paper size {2015, 2014, 2013}.
  AddTip(*page, context, kPaperSizeTip);
  // The Custom Paper Size dialog 8000 and its Custom... button {2016}.
  AddTip(*page, context, kCustomPaperTip);
  // The media type {2018, 2017}; the paper source {2020, 2019}.
  AddTips(*page, context, kSourceAndQualityTips);
  // Photo paper printing {2302, 2303, 2301} (not PCL 5e); the print quality {3031 ... 3030}.
  // The Print Quality Details dialog, which its Details... button will own: rendering mode (PCL 5e) with
  // its tips, raster compression (PCL XL), dry time, text as black, scale patterns, the PCL 5e tip,
  // TrueType as bitmaps, (the Details... button joins the page here), the TrueType tip, the width sensor
  // and the error pages (PCL XL).
  auto quality = std::make_unique<GModalDialog>(uipages::QualityDialogFor(outputDevice), context, helpFlag, kQualityHelp);
  if (pcl5) AddTips(*quality, context, kRenderingModeTips);
  if (pcl5) AddTip(*quality, context, kTextAsBlackTip);
  AddTip(*quality, context, kTrueTypeTip);
  quality->BuildHelpIdTable();
  return FinishDocumentPage(std::move(page), context);
}

std::unique_ptr<GPropertyPage> BuildFinishingPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag) {
  auto page = NewPage(record, uipages::kFinishingDialog, context, helpFlag, kFinishingHelp, uipages::kFinishingTitle);
  if (page == nullptr) return nullptr;
  // Preserve layout {3047}.
  AddTip(*page, context, kPreserveLayoutTip);
  // Duplex {3011, 3012}.
  AddTip(*page, context, kDuplexTip);
  // Booklet {3024, 3025}.
  AddTip(*page, context, kBookletTip);
  // Pages per sheet {3015, 3017, 3019, 3040, 3041}.
  AddTip(*page, context, kPagesPerSheetTip);
  return FinishDocumentPage(std::move(page), context);
}

std::unique_ptr<GPropertyPage> BuildEffectsPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag) {
  auto page = NewPage(record, uipages::kEffectsDialog, context, helpFlag, kEffectsHelp, uipages::kEffectsTitle);
  if (page == nullptr) return nullptr;
  // Margin emulation {2118}; symmetrical margins {2119}.
  AddTips(*page, context, kMarginTips);
  // Scaling {6021, 6022, 6023}.
  AddTip(*page, context, kScalingTip);
  // Fit to page {6024, 6033, 6034, 6020}.
  AddTip(*page, context, kFitToPageTip);
  // First page only {6012}; the watermark {6011, 6010}.
  // The Watermark Details dialog, which its Edit... button will own: the font, its tip, the list, the
  // size, the angle, the list's tip and the preview.
  auto watermarks = std::make_unique<GModalDialog>(uipages::kWatermarkDialog, context, helpFlag, kWatermarkHelp);
  AddTip(*watermarks, context, kWatermarkFontTip);
  AddTip(*watermarks, context, kWatermarkListTip);
  AddPreview(*watermarks, context);
  watermarks->BuildHelpIdTable();
  AddTip(*page, context, kWatermarkTip);
  // The Edit... button {6013}, given the dialog.
  return FinishDocumentPage(std::move(page), context);
}

std::unique_ptr<GPropertyPage> BuildColorPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag,
                                              GObject* /*outputDevice*/) {
  auto page = NewPage(record, uipages::kColorDialog, context, helpFlag, kColorHelp, uipages::kColorTitle);
  if (page == nullptr) return nullptr;
  // Grayscale {14116, 14515, 14514, 14005}.
  AddTips(*page, context, kColorTips);
  return FinishDocumentPage(std::move(page), context);
}

std::unique_ptr<GPropertyPage> BuildBasicsPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag) {
  auto page = NewPage(record, uipages::kBasicsDialog, context, helpFlag, kBasicsHelp, uipages::kBasicsTitle);
  if (page == nullptr) return nullptr;
  // Copies {1021, 1022, 1024, 1023, 1020}; ordered printing {1025}.
  AddTip(*page, context, kOrderedPrintingTip);
  // Orientation {1031, 1032, 1033, 1030}; the About... button {1050}.
  return FinishDocumentPage(std::move(page), context);
}

std::unique_ptr<GPropertyPage> BuildFormsPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag) {
  auto page = NewPage(record, uipages::kFormsDialog, context, helpFlag, kFormsHelp, 0);
  if (page == nullptr) return nullptr;
  // The form-to-tray links {12003 ... 12001}; the About logo {11525}.
  page->BuildHelpIdTable();
  return page;
}

std::unique_ptr<GPropertyPage> BuildConfigurePage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag) {
  auto page = NewPage(record, uipages::kConfigureDialog, context, helpFlag, kConfigureHelp, 0);
  if (page == nullptr) return nullptr;
  // Printer model {7013, 7010}; duplex unit {7023}; manual duplex {7039}; paper sources {7037, 7038, 7020};
  // memory {7091, 7092, 7093, 7043, 7040}; Update Now {7052, 7050}; the picture {2021}; the About logo.
  page->BuildHelpIdTable();
  return page;
}
