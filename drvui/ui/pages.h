#pragma once
// The page builders of the driver's property sheets. Each builder makes the GPropertyPage of one page over
// the host's page record (the page object goes into the record's host record, where UI_DESTROY finds it),
// then binds every option of its page table to its controls in creation order: a feature and a wrapper per
// option, a feature tip per tip button, modal dialogs filled with their own options; last the page's help
// table. The document pages take their titles from the string table; the device pages keep the captions
// of their templates.
//
// The Paper page depends on the output device: the PCL 5e back-end gets dialog 15001 with the quality
// dialog 9000, every other back-end the PCL XL page 2000 with the quality dialog 15000.
#include <cstdint>
#include <memory>

#include "winplat/compstui.h"

class GObject;
class GPropertyPage;
class GUIContext;

namespace uipages {

// Templates of the pages and of the quality dialogs.
constexpr uint16_t kBasicsDialog = 1000;
constexpr uint16_t kPaperDialog = 2000;
constexpr uint16_t kPcl5PaperDialog = 15001;
constexpr uint16_t kFinishingDialog = 3000;
constexpr uint16_t kEffectsDialog = 6000;
constexpr uint16_t kColorDialog = 14000;
constexpr uint16_t kFormsDialog = 12000;
constexpr uint16_t kConfigureDialog = 7000;
constexpr uint16_t kQualityDialog = 15000;
constexpr uint16_t kPcl5QualityDialog = 9000;
constexpr uint16_t kWatermarkDialog = 5000;
// Title strings of the document pages.
constexpr uint32_t kFinishingTitle = 1051;
constexpr uint32_t kEffectsTitle = 1052;
constexpr uint32_t kPaperTitle = 1053;
constexpr uint32_t kBasicsTitle = 1055;
constexpr uint32_t kColorTitle = 1056;

// The Paper page's template for the output device, and that of its quality dialog.
uint16_t PaperDialogFor(GObject* outputDevice);
uint16_t QualityDialogFor(GObject* outputDevice);

// A document page's title: the string loaded into a copy of its own, which the record points to (with
// PSP_USETITLE) until FreePageTitle deletes it.
void SetPageTitle(PROPSHEETPAGEW* record, uint32_t stringId);
void FreePageTitle(PROPSHEETPAGEW* record);

}  // namespace uipages

// The builders: the page, or none when the record cannot take one. The help flag gives the pages their
// Help button.
std::unique_ptr<GPropertyPage> BuildPaperPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag,
                                              GObject* outputDevice);
std::unique_ptr<GPropertyPage> BuildFinishingPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag);
std::unique_ptr<GPropertyPage> BuildEffectsPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag);
std::unique_ptr<GPropertyPage> BuildColorPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag,
                                              GObject* outputDevice);
std::unique_ptr<GPropertyPage> BuildBasicsPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag);
std::unique_ptr<GPropertyPage> BuildFormsPage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag);
std::unique_ptr<GPropertyPage> BuildConfigurePage(PROPSHEETPAGEW* record, GUIContext* context, bool helpFlag);
