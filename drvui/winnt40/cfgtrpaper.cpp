/*
 * Moves the paper choices between a configuration tree and the driver's settings: trays, media
 * types, paper sizes, the first-page, back-cover and fit-to-size choices, and the installed input
 * options. On import a token is read by its feature path, looked up in a constant table and
 * written as a code or key to a setting; export walks the same tables from value back to token.
 * Tray lookups also read the devices of the driver context, so their answers depend on which
 * devices count as installed at that moment. A choice translator runs its own table first and, for
 * one particular code, creates the translators of the dependent features and passes the same call
 * on to them. A result of 0 means that the feature was not translated.
 */
#include "cfgtrpaper.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "cfgxlib.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "prnenvui.h"
#include "runtime/drvctx.h"
#include "runtime/paperdev.h"

namespace {

// This tray id means automatic selection. It is also the import default, so an imported tray that
// cannot be resolved ends up here.
constexpr int16_t kAutomaticTray = 19;
// Handled apart from the table on import, because automatic selection needs no installed tray to
// back it.
constexpr char16_t kPrinterSelect[] = u"PrinterSelect";
constexpr size_t kNarrowBytes = 128;
constexpr size_t kShortBuffer = 128;
// Paper ids from here on stand for forms of the spooler rather than the model's own paper.
constexpr int16_t kFirstFormPaper = 4000;
// The element sets of the printer's own input with and without tray 1.
constexpr int16_t kInputSetWithTray1 = 8;
constexpr int16_t kInputSetWithoutTray1 = 7;

// Trays: the model's tray name (a tray's name contains it) and the tree's token.
constexpr GTrayRow kTrayRows[] = {
    {"Auto Select", u"PrinterSelect"}, {"Envelope Feeder", u"EnvFeed"}, {"Manual Feed", u"ManualFeed"},
    {"Tray 1", u"Tray1"},              {"Tray 2", u"Tray2"},            {"Tray2_500", u"Tray2_500"},
    {"Tray 3", u"Tray3"},              {"Tray3_500", u"Tray3_500"},     {"Tray3_250", u"Tray3_250"},
    {"Tray3_1500", u"Tray3_1500"},     {"Tray4_500", u"Tray4_500"},     {"Tray4_1500", u"Tray4_1500"},
    {"Tray4_2000", u"Tray4_2000"},     {"Tray 4", u"Tray4"},            {"Tray 5", u"Tray5"},
    {"Tray 6", u"Tray6"},              {"Tray 7", u"Tray7"},            {"Tray 8", u"Tray8"},
    {"Tray 9", u"Tray9"},              {"Tray 10", u"Tray10"},          {"Tray 11", u"Tray11"},
    {"Tray 12", u"Tray12"},
};
// The count is pinned so that a row lost or added by accident stops the build.
static_assert(std::size(kTrayRows) == 22);

// Media types: the media key of the settings and the tree's token, in search order. The branded papers
// of the model (its media-type names) take rows 2 to 10 and 37 to 46; some of them have two tokens.
// The keys of the branded photo papers.
constexpr std::string_view kBrandedPhotoMedia[] = {"GlossyPhoto1", "GlossyPhoto2", "GlossyPhoto3", "GlossyPhoto4",
                                                   "SemiGlossPhoto"};
// Keys and tokens may both repeat, so the order of the rows is part of the behaviour. Import takes
// the first row with the token. Export tries the rows of a key from the top: "Heavy" offers
// HEAVY_GP first and HEAVY only if that export returns 0. Moving a row can therefore change which
// token is written.
constexpr GMediaRow kMediaRows[] = {
    {"", u"AUTO"},
    {"Plain", u"PLAIN"},
    {"CoatedPaper", u"COATED_PAPER"},
    {"HeavyCoated", u"HEAVY_COATED_PAPER"},
    {"InkjetFilm", u"INKJET_TRANSPARENCY_FILM"},
    {"InkjetFilm", u"INKJET_TRANSPARENCY_FILM_2"},
    {"PhotoCoated", u"PHOTO_QUALITY_COATED_PAPER"},
    {"GlossyPhoto1", u"GLOSSY_PHOTO_PAPER_1"},
    {"MattePhoto", u"MATTE_PHOTO_PAPER"},
    {"GlossyBrochure", u"GLOSSY_BROCHURE_PAPER"},
    {"MatteBrochure", u"MATTE_BROCHURE_PAPER"},
    {"Preprinted", u"PREPRINTED"},
    {"Letterhead", u"LETTERHEAD"},
    {"Transparency", u"TRANSPARENCY"},
    {"Prepunched", u"PREPUNCHED"},
    {"Labels", u"LABELS"},
    {"Bond", u"BOND"},
    {"Recycled", u"RECYCLED"},
    {"Color", u"COLOR"},
    {"Card Stock", u"CARDSTOCK_GP"},
    {"Card Stock", u"CARDSTOCK"},
    {"Rough", u"ROUGH"},
    {"Heavy", u"HEAVY_GP"},
    {"Light", u"LIGHT_GP"},
    {"Gloss", u"GLOSS"},
    {"Heavy", u"HEAVY"},
    {"Light", u"LIGHT"},
    {"Heavy Gloss", u"HEAVY_GLOSSY"},
    {"NQX Heavy Gloss", u"NON_QX_HEAVY_GLOSSY"},
    {"Heavy Gloss", u"HEAVY_GLOSSY_GP"},
    {"Gloss Film", u"GLOSSY_FILM"},
    {"Type28lb1", u"28_LB_TYPE1"},
    {"Type28lb2", u"28_LB_TYPE2"},
    {"Envelope", u"ENVELOPE"},
    {"Gloss", u"GLOSSY(75_105GM2)"},
    {"Light", u"LIGHT"},
    {"Heavy Gloss", u"HEAVY_GLOSSY"},
    {"GlossyPhoto2", u"GLOSSY_PHOTO_PAPER_2"},
    {"GlossyPhoto3", u"GLOSSY_PHOTO_PAPER_3"},
    {"GlossyPhoto4", u"GLOSSY_PHOTO_PAPER_4"},
    {"SemiGlossPhoto", u"SEMI_GLOSS_PHOTO_PAPER"},
    {"MattePhoto", u"MATTE_PHOTO_PAPER_2"},
    {"GlossyPhoto1", u"GLOSSY_PHOTO_PAPER_HEAVY"},
    {"SemiGlossPhoto", u"SEMI_GLOSS_PHOTO_PAPER_HEAVY"},
    {"GlossyLabels", u"GLOSSY_LABELS"},
    {"MatteCoated", u"MATTE_COATED_PAPER"},
    {"MatteLabels", u"MATTE_LABELS"},
    {"Extra Heavy", u"EXTRA_HEAVY"},
    {"Intermediate", u"INTERMEDIATE"},
    {"High Gloss Images", u"HIGH_GLOSS"},
    {"Vellum", u"VELLUM"},
    {"Tab", u"TAB"},
    {"Custom", u"CUSTOM"},
};
static_assert(std::size(kMediaRows) == 53);

// Paper sizes: the tree's paper code and token, in search order. The codes are the tree's; they are
// the model's paper ids where the model has the size.
constexpr GTokenRow kPaperRows[] = {
    {0, u"UNDEFINED"},
    {1, u"LETTER"},
    {2, u"LETTER_EXTRA"},
    {3, u"LETTER_EXTRA_TRANSVERSE"},
    {4, u"LETTER_TRANSVERSE"},
    {5, u"LETTER_SMALL"},
    {6, u"LEGAL"},
    {7, u"LEGAL_EXTRA"},
    {8, u"ENV_10"},
    {9, u"ENV_11"},
    {10, u"ENV_12"},
    {11, u"ENV_14"},
    {12, u"ENV_9"},
    {13, u"ENV_C5"},
    {14, u"ENV_B5"},
    {15, u"ENV_DL"},
    {16, u"ENV_MONARCH"},
    {17, u"EXECUTIVE"},
    {18, u"FOLIO"},
    {19, u"LEDGER"},
    {20, u"10X14"},
    {21, u"11X17"},
    {22, u"A3"},
    {23, u"A4"},
    {24, u"A4_EXTRA"},
    {25, u"A4_TRANSVERSE"},
    {26, u"A4_SMALL"},
    {27, u"A5"},
    {28, u"B4"},
    {56, u"B5"},
    {30, u"BSHEET"},
    {31, u"CSHEET"},
    {32, u"DSHEET"},
    {33, u"ESHEET"},
    {34, u"NOTE"},
    {35, u"QUARTO"},
    {36, u"STATEMENT"},
    {37, u"TABLOID"},
    {38, u"TABLOID_EXTRA"},
    {39, u"B4_JIS"},
    {40, u"B5_JIS"},
    {71, u"DBL_JAPANESE_POSTCARD"},
    {42, u"EXECUTIVE_JIS"},
    {43, u"16K"},
    {44, u"8K"},
    {45, u"11X17_MAX"},
    {46, u"A3_OVERSIZE"},
    {47, u"INDEX_CARD_3X5"},
    {48, u"INDEX_CARD_4X6"},
    {49, u"INDEX_CARD_5X8"},
    {50, u"ENV_A2"},
    {51, u"A6_CARD"},
    {52, u"ENV_C6"},
    {53, u"JISB6"},
    {54, u"JIS_POSTCARD"},
    {55, u"POSTCARD"},
    {56, u"B5ISO"},
    {57, u"A6"},
    {58, u"8_5X13"},
    {59, u"JENV_CHOU3"},
    {60, u"JENV_CHOU4"},
    {61, u"HAGAKI_CARD"},
    {62, u"SUPERB"},
    {63, u"425_X_6"},
    {69, u"JAPANESE_POSTCARD"},
    {70, u"DBL_JAPANESE_POSTCARD_ROTATED"},
    {68, u"12X18"},
    {73, u"QX_GREETING_CARD_ENV"},
    {72, u"OfukuHagaki"},
    {76, u"11X17_PLUS_WIDE"},
    {77, u"A5_PLUS_WIDE"},
    {78, u"A4_PLUS_WIDE"},
    {79, u"A3_PLUS_WIDE"},
    {80, u"B4_JIS_PLUS_WIDE"},
    {81, u"B5_JIS_PLUS_WIDE"},
    {83, u"RA3"},
    {53, u"B6_JIS"},
    {85, u"4X6_IN_WT"},
    {66, u"A3_NOBI"},
    {84, u"JENV_KAKU2"},
};
// Some codes have two tokens, and both are understood on import while export takes the upper row.
// Code 56 is written as B5 and never as B5ISO, and code 53 as JISB6 and never as B6_JIS.
static_assert(std::size(kPaperRows) == 80);

// Code 1 is the one that brings the features of the remaining pages along; see the constructor of
// the first-page translator.
constexpr GTokenRow kFirstPageRows[] = {{0, u"SameFirstPage"}, {1, u"DifferentFirstPage"}};
// Only code 2 has a tray and media type of its own to translate; codes 0 and 1 are complete in
// themselves.
constexpr GTokenRow kBackCoverRows[] = {{0, u"NoBackPage"}, {1, u"UseFirstPage"}, {2, u"UseAlternateSource"}};
constexpr GTokenRow kFitRows[] = {{0, u"PrintActualSize"}, {1, u"FitToOtherSize"}};
constexpr GTokenRow kTray1Rows[] = {{0, u"NotInstalled"}, {1, u"Installed"}};

const GTableTranslatorSpec kFirstPageSpec = {"GUseDiffFirstPageChoiceTranslator", u"printing/UseDiffFirstPageChoice",
                                             nullptr, attrid::kPrintingDocument, attrid::kDifferentFirstPage, 255,
                                             GChangeEntry::Copy, kFirstPageRows};
const GTableTranslatorSpec kBackCoverSpec = {
    "GBackCoverChoiceTranslator", u"printing/UseDiffFirstPageChoice/BackCoverChoice", nullptr, attrid::kPrinting,
    attrid::kBackCoverChoice, 255, GChangeEntry::Copy, kBackCoverRows};
const GTableTranslatorSpec kFitSpec = {"GFitToOtherSizeChoiceTranslator", u"printing/FitToOtherSizeChoice", nullptr,
                                       attrid::kPrinting, attrid::kFitToSize, 255, GChangeEntry::Copy, kFitRows};
// Unlike the three choices above, this one asks for no change entry.
const GTableTranslatorSpec kTray1Spec = {"GTray1Translator", u"physical/Tray1", nullptr, attrid::kPhysicalSettings,
                                         attrid::kTray1Installed, 255, GChangeEntry::None, kTray1Rows};

// The sources and media types that follow the first sheet's while the first page is not different.
constexpr int32_t kFollowingSources[] = {attrid::kOtherPaperSource, attrid::kBackCoverSource, attrid::kLastPageTray,
                                         attrid::kFrontCoverSource, attrid::kFrontCoverTray, attrid::kBackCoverTray};
// Kept apart from the sources because these settings hold text keys, while the sources hold tray
// numbers.
constexpr int32_t kFollowingMediaTypes[] = {attrid::kOtherMediaType, attrid::kBackCoverMediaType,
                                            attrid::kLastPageMediaType, attrid::kFrontCoverMediaType};

// Ties a setting to its feature path. The position in the arrays below is the type number given to
// a translator's constructor, so rows must not be reordered without changing the callers that pass
// 1 or 2.
struct Kind {
  int32_t attribute;
  const char16_t* path;
};
// Type 0 is the main source, 1 the source of the remaining pages and 2 that of the back cover.
constexpr Kind kInputBinKinds[] = {{attrid::kPaperSource, u"printing/InputBin"},
                                   {attrid::kOtherPaperSource, u"printing/UseDiffFirstPageChoice/InputBinRest"},
                                   {attrid::kBackCoverSource,
                                    u"printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverTrayChoice"}};
// Uses the same type numbers as the input bins, so a choice translator can create both with one
// number.
constexpr Kind kMediaTypeKinds[] = {
    {attrid::kMediaType, u"printing/MediaType"},
    {attrid::kOtherMediaType, u"printing/UseDiffFirstPageChoice/MediaTypeRest"},
    {attrid::kBackCoverMediaType, u"printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverMediaTypeSetting"}};
// Type 1 is the target size and is created when the fit choice has code 1.
constexpr Kind kPaperSizeKinds[] = {{attrid::kPaper, u"printing/PaperSize"},
                                    {attrid::kFitTargetPaper, u"printing/FitToOtherSizeChoice/TargetSizeChoice"}};

template <size_t N>
const Kind& KindOf(const Kind (&kinds)[N], int type) {
  // A type outside the array falls back to the first row: with three rows, 2 gives the last one,
  // while 3 or -1 gives row 0.
  return kinds[type >= 0 && static_cast<size_t>(type) < N ? type : 0];
}

// True when the printing document settings say that the first page is not different (264 is 0).
bool SameFirstPage(GObject* settings) {
  // A missing attribute gives false, so callers leave the other pages' settings alone unless the
  // value is known to be 0.
  GObject* document = FindInTree(settings, attrid::kPrintingDocument);
  auto* different = FindKind<GValueAttribute>(document, attrid::kDifferentFirstPage);
  return different != nullptr && different->GetValue() == 0;
}

// Every paper-handling device of the printer's model.
std::vector<GPaperHandlingDevice*> Devices(GDriverContext* context) {
  // The pointers are borrowed from the context's list and keep its order, which decides between
  // several matches later. Without a context or a list the result is empty, and tray lookups then
  // find nothing.
  std::vector<GPaperHandlingDevice*> devices;
  GObject* list = context != nullptr ? context->GetPaperHandlingDevices() : nullptr;
  std::unique_ptr<GIterator> it = list != nullptr ? list->CreateIterator() : nullptr;
  // The iterator has to be advanced before the first Current(). Entries of another class are
  // skipped.
  while (it && it->Next())
    if (auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current())) devices.push_back(device);
  return devices;
}

// The device must not be null. The trays stay owned elsewhere and come in the device's own order.
std::vector<GTray*> Trays(GPaperHandlingDevice* device) {
  std::vector<GTray*> trays;
  std::unique_ptr<GIterator> it = device->CreateIterator();
  while (it && it->Next())
    if (auto* tray = dynamic_cast<GTray*>(it->Current())) trays.push_back(tray);
  return trays;
}

// Both conditions count: an installed device of another kind must not supply a paper source.
bool IsInstalledInput(const GPaperHandlingDevice* device) {
  return device->IsInstalled() != 0 && device->GetKind() == GPaperHandlingDevice::kInput;
}

}  // namespace

// ---- paper source -----------------------------------------------------------------------------------------

GInputBinTranslator::GInputBinTranslator(GConfigExchangeLibrary* library, GDriverContext* context, int type)
    : GConfigTranslator(library, context),
      type_(type),
      attribute_(KindOf(kInputBinKinds, type).attribute),
      path_(KindOf(kInputBinKinds, type).path) {
  rowCount_ = static_cast<uint16_t>(std::size(kTrayRows));
}

std::span<const GTrayRow> GInputBinTranslator::Rows() { return kTrayRows; }

// Turns a table name into the id of the first tray whose name contains it, looking at installed
// input devices only. The ids belong to the model, so they cannot be stored in the table.
int16_t GInputBinTranslator::InstalledTrayId(const char* name) const {
  for (GPaperHandlingDevice* device : Devices(context_)) {
    if (!IsInstalledInput(device)) continue;
    for (GTray* tray : Trays(device))
      if (tray->GetName().find(name) != std::string::npos) return tray->GetId();
  }
  // Zero is the caller's sign for "no such tray", and it then keeps automatic selection.
  return 0;
}

// Reverse lookup for export. The result is empty when no device has a tray with this id.
std::string GInputBinTranslator::TrayName(int16_t id) const {
  const std::vector<GPaperHandlingDevice*> devices = Devices(context_);
  // A tray id may be shared by alternative devices: the installed one names it.
  for (bool installedOnly : {true, false}) {
    // Suppose id 3 belongs to an absent device listed first and to an installed one listed second.
    // The first pass skips the absent one and returns the installed tray's name. The second pass
    // drops the check altogether, so a stored tray whose device is no longer installed still gets
    // its name.
    for (GPaperHandlingDevice* device : devices) {
      if (installedOnly && !IsInstalledInput(device)) continue;
      for (GTray* tray : Trays(device))
        if (tray->GetId() == id) return tray->GetName();
    }
  }
  return {};
}

// Resolves the token to an installed tray, stores it and, for the main source, hands it on to the
// sources that follow. If the attribute is missing or the feature cannot be read, it returns
// before changing a setting or applying the lock.
int GInputBinTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  auto* source = FindKind<GValueAttribute>(settings, attribute_);
  if (source == nullptr) return 0;
  GConfigValueBuffer token;
  if (!ReadConfigFeature(library_, path_, token)) return 0;
  // Set before the search so that each way of finding nothing leaves a valid tray id.
  int16_t tray = kAutomaticTray;
  if (!token.Equals(kPrinterSelect)) {
    for (uint16_t i = 0; i < rowCount_; ++i) {
      if (!token.Equals(kTrayRows[i].token)) continue;
      // An id of 0 must not reach the setting, so the automatic tray stays in place when the named
      // tray is not installed.
      if (const int16_t id = InstalledTrayId(kTrayRows[i].name); id != 0) tray = id;
      // The first row with the token decides, even when its tray was not found; no later row is
      // tried.
      break;
    }
    // A tray of no row, or one the printer has not installed: automatic selection stands in for it.
    standIn_ = tray == kAutomaticTray;
  }
  // An unresolved tray still counts as a successful import: the setting becomes 19 and the method
  // returns 1.
  source->SetValue(tray);
  AddChangeCopy(changes, source);
  // Only the main source spreads to others. The test reads the first-page choice as the settings
  // hold it now, so a choice imported after this call has no influence on what is copied here.
  if (type_ == 0 && SameFirstPage(settings) && FindKind<GValueAttribute>(settings, attrid::kOtherPaperSource)) {
    for (int32_t id : kFollowingSources) {
      auto* other = FindKind<GValueAttribute>(settings, id);
      // Each following source is optional; a missing one does not stop the rest.
      if (other == nullptr) continue;
      other->SetValue(tray);
      AddChangeCopy(changes, other);
    }
  }
  // The lock is applied after the values are written. It takes this kind's own path but the main
  // paper source's attribute id for all three kinds.
  ApplyLock(settings, path_, attrid::kPaperSource, false);
  return 1;
}

// Goes from tray id to model name to token. An id without a name, or a name without a row, is
// exported as PrinterSelect and still returns 1.
int GInputBinTranslator::SettingsToConfig(GObject* settings) {
  auto* source = FindKind<GValueAttribute>(settings, attribute_);
  if (source == nullptr || library_ == nullptr) return 0;
  const char16_t* token = kPrinterSelect;
  if (source->GetValue() != kAutomaticTray) {
    const std::string name = TrayName(source->GetValue());
    // An empty name means that the id is unknown, so the table is not searched at all.
    for (uint16_t i = 0; i < rowCount_ && !name.empty(); ++i) {
      // Here the whole name must be equal, not merely contained. "Tray 10" contains "Tray 1",
      // whose row comes earlier; the full comparison passes over it and reaches the row with
      // Tray10.
      if (name != kTrayRows[i].name) continue;
      token = kTrayRows[i].token;
      break;
    }
  }
  library_->SetExport(path_, token);
  return 1;
}

// ---- media type -------------------------------------------------------------------------------------------

GMediaTypeTranslator::GMediaTypeTranslator(GConfigExchangeLibrary* library, GDriverContext* context, int type)
    : GConfigTranslator(library, context),
      type_(type),
      attribute_(KindOf(kMediaTypeKinds, type).attribute),
      path_(KindOf(kMediaTypeKinds, type).path) {
  rowCount_ = static_cast<uint16_t>(std::size(kMediaRows));
}

std::span<const GMediaRow> GMediaTypeTranslator::Rows() { return kMediaRows; }

// Takes the settings' media key, not the tree's token, and compares it exactly.
bool IsBrandedPhotoMedia(const std::string& key) {
  return std::find(std::begin(kBrandedPhotoMedia), std::end(kBrandedPhotoMedia), key) != std::end(kBrandedPhotoMedia);
}

// The helper is asked first, and the table is used only if it answers 0. Either way the lock is
// applied at the end, except when the attribute is missing or the feature cannot be read.
int GMediaTypeTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  // The second argument tells the directions apart: 0 here for import, 1 in the export below.
  int result = AskHelper(attribute_, 0) != 0 ? 1 : 0;
  if (result == 0) {
    auto* media = FindKind<GStringAttribute>(settings, attribute_);
    if (media == nullptr) return 0;
    GConfigValueBuffer token;
    if (!ReadConfigFeature(library_, path_, token)) return 0;
    // Setting the result ends the loop, so the first matching row wins. A token of no row leaves
    // the media type as it was and gives 0.
    for (uint16_t i = 0; i < rowCount_ && result == 0; ++i) {
      if (!token.Equals(kMediaRows[i].token)) continue;
      const char* key = kMediaRows[i].key;
      media->SetText(key);
      // An entry already present among the changes is overwritten, which avoids two entries for
      // the same attribute with different keys.
      if (auto* entry = FindKind<GStringAttribute>(changes, attribute_)) {
        entry->SetText(key);
      } else {
        AddChangeCopy(changes, media);
      }
      // While the first page is not different, the other pages must show the same media as the
      // main setting. As with the trays, this relies on the first-page choice already being up to
      // date.
      if (type_ == 0 && SameFirstPage(settings) && FindKind<GStringAttribute>(settings, attrid::kOtherMediaType)) {
        for (int32_t id : kFollowingMediaTypes) {
          auto* other = FindKind<GStringAttribute>(settings, id);
          if (other == nullptr) continue;
          other->SetText(key);
          AddChangeCopy(changes, other);
        }
      }
      result = 1;
    }
  }
  ApplyLock(settings, path_, attrid::kMediaType, false);
  return result;
}

// Returns 1 when the helper has done the export or the library has accepted a token, and otherwise
// 0.
int GMediaTypeTranslator::SettingsToConfig(GObject* settings) {
  if (AskHelper(attribute_, 1) != 0) return 1;
  auto* media = FindKind<GStringAttribute>(settings, attribute_);
  if (media == nullptr || library_ == nullptr) return 0;
  for (uint16_t i = 0; i < rowCount_; ++i) {
    if (media->GetString() != kMediaRows[i].key) continue;
    // A refused token does not end the search, since a later row may offer another token for the
    // same key. "InkjetFilm" goes out as INKJET_TRANSPARENCY_FILM, or as
    // INKJET_TRANSPARENCY_FILM_2 if the first export returns 0.
    if (library_->SetExport(path_, kMediaRows[i].token) != 0) return 1;
  }
  return 0;
}

// ---- paper size -------------------------------------------------------------------------------------------

GPaperSizeTranslator::GPaperSizeTranslator(GConfigExchangeLibrary* library, GDriverContext* context, int type)
    : GConfigTranslator(library, context),
      attribute_(KindOf(kPaperSizeKinds, type).attribute),
      path_(KindOf(kPaperSizeKinds, type).path) {
  rowCount_ = static_cast<uint16_t>(std::size(kPaperRows));
}

std::span<const GTokenRow> GPaperSizeTranslator::Rows() { return kPaperRows; }

// Maps a table code to the paper id the driver uses, in two steps: code to form index, then form
// index to paper. Any step that fails gives back the code unchanged.
int16_t GPaperSizeTranslator::DriverPaper(int16_t code) {
  // Only the user-interface environment has the form mappings; with another context, or none, the
  // code is used directly.
  auto* environment = dynamic_cast<GPrinterEnvironmentUI*>(context_);
  if (environment == nullptr) return code;
  // Kept in 32 bits until its range has been checked. An index of 40000 would not survive the cast
  // to int16_t, whose largest value is 32767.
  const int32_t form = environment->MapFormIndex(code);
  int16_t paper = code;
  // A code that names no form of the spooler stays as the tree gives it.
  if (form <= 0 || form > INT16_MAX || environment->MapPaperToForm(static_cast<int16_t>(form), &paper) == 0)
    return code;
  return paper;
}

// The paper attribute is looked up below the printing settings, not from the root as the tray and
// media type are.
int GPaperSizeTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  GObject* printing = FindInTree(settings, attrid::kPrinting);
  auto* paper = FindKind<GValueAttribute>(printing, attribute_);
  if (paper == nullptr) return 0;
  GConfigValueBuffer token;
  if (!ReadConfigFeature(library_, path_, token)) return 0;
  for (uint16_t i = 0; i < rowCount_; ++i) {
    if (!token.Equals(kPaperRows[i].token)) continue;
    // What is stored is the mapped paper id, which can differ from the table's code; export has to
    // undo this.
    paper->SetValue(DriverPaper(kPaperRows[i].code));
    AddChangeCopy(changes, paper);
    // Besides the paper itself, the changes receive a marker that the size came from an import. It
    // is added for the fit target as well as for the main paper, and no pointer to it is kept
    // here.
    if (changes != nullptr) changes->AddChild(new GValueAttribute(0, attrid::kPaperSizeImported));
    return 1;
  }
  return 0;
}

// Writes the token of the first row with the paper's code. A paper without a row exports nothing
// and returns 0.
int GPaperSizeTranslator::SettingsToConfig(GObject* settings) {
  GObject* printing = FindInTree(settings, attrid::kPrinting);
  auto* paper = FindKind<GValueAttribute>(printing, attribute_);
  if (paper == nullptr || library_ == nullptr) return 0;
  int16_t code = paper->GetValue();
  // Form-based ids are far above the table, whose highest code is 85, so they must be brought back
  // to a model paper before the search. Without a context such an id matches no row.
  if (code > kFirstFormPaper && context_ != nullptr) code = context_->NormalizeMediaId(settings, code);
  for (uint16_t i = 0; i < rowCount_; ++i) {
    if (kPaperRows[i].code != code) continue;
    library_->SetExport(path_, kPaperRows[i].token);
    return 1;
  }
  return 0;
}

// ---- choices that bring further features along ------------------------------------------------------------

GChoiceTranslator::GChoiceTranslator(GConfigExchangeLibrary* library, GDriverContext* context,
                                     const GTableTranslatorSpec& spec, int16_t followingCode)
    : GConfigTranslator(library, context), spec_(spec), followingCode_(followingCode) {
  rowCount_ = static_cast<uint16_t>(spec.rows.size());
}

// The choice itself is imported first, because its new value decides whether the dependent
// features are read. If that fails, none of them is touched.
int GChoiceTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  if (GTableTranslator(library_, context_, spec_).ConfigToSettings(settings, changes) == 0) return 0;
  // The value is read back from the settings, so the decision rests on what is really stored there
  // and not on the token.
  auto* choice = FindKind<GValueAttribute>(FindInTree(settings, spec_.container), spec_.attribute);
  if (choice != nullptr && choice->GetValue() == followingCode_) {
    // The results of the dependent features are ignored: one that is missing from the tree does
    // not make the choice itself fail.
    for (std::unique_ptr<GConfigTranslator>& following : Following()) following->ConfigToSettings(settings, changes);
  }
  return 1;
}

// Mirrors the import. With any code but the following one, the dependent features are left out of
// the export, so the tree gets no values for a choice that is not in effect.
int GChoiceTranslator::SettingsToConfig(GObject* settings) {
  if (GTableTranslator(library_, context_, spec_).SettingsToConfig(settings) == 0) return 0;
  auto* choice = FindKind<GValueAttribute>(FindInTree(settings, spec_.container), spec_.attribute);
  if (choice != nullptr && choice->GetValue() == followingCode_) {
    for (std::unique_ptr<GConfigTranslator>& following : Following()) following->SettingsToConfig(settings);
  }
  return 1;
}

// The following code is 1, DifferentFirstPage.
GUseDiffFirstPageChoiceTranslator::GUseDiffFirstPageChoiceTranslator(GConfigExchangeLibrary* library,
                                                                     GDriverContext* context)
    : GChoiceTranslator(library, context, kFirstPageSpec, 1) {}

const GTableTranslatorSpec& GUseDiffFirstPageChoiceTranslator::TableSpec() { return kFirstPageSpec; }

// Builds new translators on every call, and they live only until the caller's loop ends. Their
// order is the order of translation.
std::vector<std::unique_ptr<GConfigTranslator>> GUseDiffFirstPageChoiceTranslator::Following() {
  std::vector<std::unique_ptr<GConfigTranslator>> following;
  // Type 1 selects the settings of the remaining pages. Being other than 0, it also keeps these
  // translators from copying their value on to other settings.
  following.push_back(std::make_unique<GMediaTypeTranslator>(library_, context_, 1));
  following.push_back(std::make_unique<GInputBinTranslator>(library_, context_, 1));
  // This is a choice translator too, so the chain can go one level deeper: DifferentFirstPage
  // followed by UseAlternateSource finally reaches the back cover's media type and tray. With
  // SameFirstPage the back-cover choice is not visited from here.
  following.push_back(std::make_unique<GBackCoverChoiceTranslator>(library_, context_));
  return following;
}

// The following code is 2, UseAlternateSource.
GBackCoverChoiceTranslator::GBackCoverChoiceTranslator(GConfigExchangeLibrary* library, GDriverContext* context)
    : GChoiceTranslator(library, context, kBackCoverSpec, 2) {}

const GTableTranslatorSpec& GBackCoverChoiceTranslator::TableSpec() { return kBackCoverSpec; }

std::vector<std::unique_ptr<GConfigTranslator>> GBackCoverChoiceTranslator::Following() {
  std::vector<std::unique_ptr<GConfigTranslator>> following;
  // Type 2 selects the back cover's rows in both kind arrays.
  following.push_back(std::make_unique<GMediaTypeTranslator>(library_, context_, 2));
  following.push_back(std::make_unique<GInputBinTranslator>(library_, context_, 2));
  return following;
}

// The following code is 1, FitToOtherSize.
GFitToOtherSizeChoiceTranslator::GFitToOtherSizeChoiceTranslator(GConfigExchangeLibrary* library,
                                                                 GDriverContext* context)
    : GChoiceTranslator(library, context, kFitSpec, 1) {}

const GTableTranslatorSpec& GFitToOtherSizeChoiceTranslator::TableSpec() { return kFitSpec; }

std::vector<std::unique_ptr<GConfigTranslator>> GFitToOtherSizeChoiceTranslator::Following() {
  std::vector<std::unique_ptr<GConfigTranslator>> following;
  // Type 1 is the target paper, which has a meaning only while the output is fitted to another
  // size.
  following.push_back(std::make_unique<GPaperSizeTranslator>(library_, context_, 1));
  return following;
}

// ---- installed options ------------------------------------------------------------------------------------

int GOptionalPaperSourcesTranslator::ConfigToSettings(GObject* settings, GAttributeComposite*) {
  // The accessory is stored by name, without a token table: whatever name the tree gives is taken
  // over as text.
  GObject* physical = FindInTree(settings, attrid::kPhysicalSettings);
  auto* accessory = FindKind<GStringAttribute>(physical, attrid::kInputAccessory);
  if (accessory == nullptr) return 0;
  GConfigValueBuffer token(kShortBuffer);
  if (!ReadConfigFeature(library_, u"physical/OptionalPaperSources", token)) return 0;
  GConfigTextBuffer narrow(kNarrowBytes);
  // The setting holds narrow text while the tree's value is wide, so the library converts it into
  // the 128-byte buffer first.
  library_->WideToChar(narrow.Data(), token.Data());
  // "None" becomes an empty name, the same form the export below turns back into "None".
  accessory->SetString(token.Equals(u"None") ? std::string() : narrow.Text());
  // The setting alone does not reach the device list that tray lookups use, so the name is also
  // passed on with the context. A tray of this accessory should be imported after this call, as
  // the lookup accepts installed devices only. For "None" the call is made with an empty name.
  InstallPaperHandlingDevice(context_, accessory->GetString());
  return 1;
}

int GOptionalPaperSourcesTranslator::SettingsToConfig(GObject* settings) {
  GObject* physical = FindInTree(settings, attrid::kPhysicalSettings);
  auto* accessory = FindKind<GStringAttribute>(physical, attrid::kInputAccessory);
  if (accessory == nullptr || library_ == nullptr) return 0;
  // No accessory has to be written out as a token of its own, so that an import can tell it from a
  // feature that is absent.
  if (accessory->GetString().empty()) {
    library_->SetExport(u"physical/OptionalPaperSources", u"None");
    return 1;
  }
  GConfigValueBuffer wide;
  // Cut to what the value buffer holds.
  if (!SettingTextToWide(library_, accessory->GetString(), wide, cfgxchg::kBufferFloor)) return 0;
  library_->SetExport(u"physical/OptionalPaperSources", wide.Data());
  return 1;
}

GTray1Translator::GTray1Translator(GConfigExchangeLibrary* library, GDriverContext* context)
    : GConfigTranslator(library, context) {
  rowCount_ = static_cast<uint16_t>(std::size(kTray1Rows));
}

const GTableTranslatorSpec& GTray1Translator::TableSpec() { return kTray1Spec; }

// Keeps two settings in step: whether tray 1 is installed, and which fixed input set the printer
// has.
int GTray1Translator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  GObject* physical = FindInTree(settings, attrid::kPhysicalSettings);
  auto* installed = FindKind<GValueAttribute>(physical, attrid::kTray1Installed);
  // Checked before the table runs, because the value is needed again below to choose the input
  // set.
  if (installed == nullptr) return 0;
  // The result is held back instead of returned at once, since the input set is updated even when
  // the table translated nothing. In that case it follows the value already stored.
  const int result = GTableTranslator(library_, context_, kTray1Spec).ConfigToSettings(settings, changes);
  // Installed, code 1, selects set 8; any other value selects set 7. The set is optional, and its
  // absence does not affect the result.
  if (auto* set = FindKind<GValueAttribute>(physical, attrid::kSelectedFixedInputSet))
    set->SetValue(installed->GetValue() == 1 ? kInputSetWithTray1 : kInputSetWithoutTray1);
  return result;
}

// Only the tray's own state is exported; the input set is derived from it again on import.
int GTray1Translator::SettingsToConfig(GObject* settings) {
  return GTableTranslator(library_, context_, kTray1Spec).SettingsToConfig(settings);
}

int GScaleFromLargePaperTranslator::ConfigToSettings(GObject* settings, GAttributeComposite*) {
  GObject* physical = FindInTree(settings, attrid::kPhysicalSettings);
  auto* scale = FindKind<GValueAttribute>(physical, attrid::kScaleFromLarge);
  if (scale == nullptr) return 0;
  GConfigValueBuffer token(kShortBuffer);
  if (!ReadConfigFeature(library_, u"physical/ScaleFromLargePaper", token)) return 0;
  // Only TRUE switches scaling on. Any other token that could be read counts as off and still
  // returns 1.
  scale->SetValue(token.Equals(u"TRUE") ? 1 : 0);
  return 1;
}

int GScaleFromLargePaperTranslator::SettingsToConfig(GObject* settings) {
  GObject* physical = FindInTree(settings, attrid::kPhysicalSettings);
  auto* scale = FindKind<GValueAttribute>(physical, attrid::kScaleFromLarge);
  if (scale == nullptr || library_ == nullptr) return 0;
  // Just the value 1 is written as TRUE, matching what the import stores; every other value is
  // written as FALSE.
  library_->SetExport(u"physical/ScaleFromLargePaper", scale->GetValue() == 1 ? u"TRUE" : u"FALSE");
  return 1;
}
