/*
 * Translates between the path-and-token features of the configuration tree and the driver's
 * settings, in both directions, for quality, resolution, colour, model, memory and plain numbers.
 * An import finds its target attribute, reads the feature through the exchange library, maps the
 * token or number by a table and stores it; most imports also add a deep copy of the changed
 * attribute to the change list. An export runs the same tables backwards and hands a token or
 * number to the library. Printer settings, reached through the driver context, supply presets,
 * ranges and defaults. A result of 0 tells the caller that nothing was taken over.
 */
#include "cfgtrqual.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "cfgtrpaper.h"
#include "cfgxlib.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/coloropt.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "runtime/drvctx.h"

namespace {

using attrid::kPhysicalSettings;
using attrid::kPrinting;
using attrid::kPrintingDocument;

// ---- the tables ---------------------------------------------------------------------------------------

// One pair of the quality presets' mapping: the preset's attribute and the setting it stands for
// (`container`/`target`; inside the resolution composite when `inResolution`). `screen` pairs apply only
// when the preset's screen flag is not 0. In search order.
struct GQualityPresetPair {
  int32_t preset;
  int32_t container;
  int32_t target;
  // The three resolution values sit one level deeper than the others, so PresetTarget makes a
  // second lookup for pairs with this flag.
  bool inResolution;
  // The screen values mean something just when the preset's screen flag is on; import and
  // comparison skip these pairs otherwise.
  bool screen;
};

// Import, export comparison and the storing of the custom preset walk this one table, so a new row
// takes effect in the three of them at once. Its order is also the order in which the copies reach
// the change list.
constexpr GQualityPresetPair kPresetPairs[] = {
    {attrid::kPresetEnhancement, kPrinting, attrid::kResolutionEnhancement, false, false},
    {attrid::kPresetPatternScaling, kPrinting, attrid::kPatternScaling, false, false},
    {attrid::kPresetEdgeToEdge, kPrinting, attrid::kEdgeToEdge, false, false},
    {attrid::kPresetPageProtect, kPrinting, attrid::kPageProtect, false, false},
    {attrid::kPresetManualDuplex, kPrinting, attrid::kManualDuplex, false, false},
    {attrid::kPresetRasterCompression, kPrinting, attrid::kRasterCompression, false, false},
    {attrid::kPresetCleaning, kPrinting, attrid::kCleaning, false, false},
    {attrid::kPresetResolutionX, kPrinting, attrid::kResolutionX, true, false},
    {attrid::kPresetResolutionY, kPrinting, attrid::kResolutionY, true, false},
    {attrid::kPresetResolutionMode, kPrinting, attrid::kResolutionMode, true, false},
    {attrid::kPresetRenderMode, kPrintingDocument, attrid::kRenderMode, false, false},
    {attrid::kPresetTrueTypeAsBitmaps, kPrintingDocument, attrid::kTrueTypeAsBitmaps, false, false},
    {attrid::kPresetTextAsBlack, kPrintingDocument, attrid::kTextAsBlack, false, false},
    {attrid::kPresetCustomScreen, kPrintingDocument, attrid::kCustomScreen, false, true},
    {attrid::kPresetScreenFrequency, kPrintingDocument, attrid::kScreenFrequency, false, true},
    {attrid::kPresetScreenAngle, kPrintingDocument, attrid::kScreenAngle, false, true},
    {attrid::kPresetVendorJobValue, kPrintingDocument, attrid::kVendorJobValue, false, false},
    {attrid::kPresetDitherKey, kPrintingDocument, attrid::kDitherKey, false, false},
    {attrid::kPresetResolutionDitherKey, kPrinting, attrid::kResolutionDitherKey, false, false},
};

constexpr char16_t kQualityPath[] = u"printing/PrintQuality";
// These rows serve models whose settings hold a quality attribute. Without that attribute the
// tokens are handled by hand: Best and Normal on import; Best, Normal or Custom on export.
constexpr GTokenRow kQualityRows[] = {
    {-2, u"Fast"}, {-1, u"FastNormal"}, {0, u"Normal"}, {1, u"Best"}, {99, u"Custom"}};
const GTableTranslatorSpec kQualitySpec = {"GPrintQualityTranslator", kQualityPath, nullptr, kPrinting,
                                           attrid::kPrintQuality, cfgxchg::kValueChars, GChangeEntry::Value,
                                           kQualityRows};
// The quality choice of the best level, and the one whose plain paper keeps the lower resolution too.
constexpr int16_t kBestQuality = 1;
constexpr int16_t kFastNormalQuality = -1;
constexpr int16_t kHighResolution = 600;
constexpr int16_t kLowResolution = 300;

// The resolution tokens; a token's code also gives its resolution in dpi and its mode (the fast 1200 dpi
// one prints in photo mode).
constexpr char16_t kResolutionPath[] = u"printing/Resolution";
// Order matters for the export, which takes the first fitting row. Codes 1, 4, 5 and 6 share 1200
// dpi and mode 1, so settings imported from "PRORES_1200_180" are exported as "PRORES_1200".
constexpr GTokenRow kResolutionRows[] = {{2, u"600dpi"},          {3, u"300dpi"},          {0, u"FASTRES_1200"},
                                         {1, u"PRORES_1200"},     {4, u"PRORES_1200_141"}, {5, u"PRORES_1200_180"},
                                         {6, u"PRORES_1200_212"}};
constexpr int16_t kPhotoModeResolutionCode = 0;
constexpr uint16_t kResolutionBuffer = 128;
// Codes other than 2 and 3 fall through to 1200 dpi, so a new row with another resolution needs
// its own case here as well as in the table.
int16_t ResolutionDpi(int16_t code) { return code == 2 ? 600 : code == 3 ? 300 : 1200; }
// Code 0 gives mode 2, and the other codes give mode 1, the 600 and 300 dpi ones included. The
// mode is what tells the fast 1200 dpi token from the other 1200 dpi tokens.
int16_t ResolutionMode(int16_t code) { return code == kPhotoModeResolutionCode ? 2 : 1; }

// The colour mode of manual colour options.
constexpr int16_t kManualColorMode = 6;
constexpr char16_t kChromalisPath[] = u"printing/QXChromalis";
constexpr uint16_t kChromalisBuffer = 128;

// Which colour-options classes carry a sub-feature.
enum class Carried : uint8_t { Both, Enhanced, Ver2 };

// One sub-feature of the colour options: its path, the option (kind, aspect), the import's tokens with
// the code for any other token, the export's codes with the token for any other code, and whether an
// import needs its context to count as complete.
struct ChromalisSub {
  const char16_t* path;
  int kind;
  int aspect;
  // The import and export tables are separate because each direction has its own fallback: an
  // unlisted token becomes importOtherwise, an unlisted code becomes exportOtherwise.
  std::span<const GTokenRow> importRows;
  uint16_t importOtherwise;
  std::span<const GTokenRow> exportRows;
  const char16_t* exportOtherwise;
  // When a required sub-feature cannot be read, the whole colour import is given up; one that is
  // not required keeps the code the options already hold.
  bool required;
  // Guards both directions through Carries, so that GetOption and SetOption are not called for an
  // option the class at hand lacks.
  Carried carried;
};

// A two-way choice lists one token for the import and the other code for the export. For text,
// "Smooth" imports as 42 and another token as 41; on export 41 gives "Detail" and another code
// gives "Smooth".
constexpr GTokenRow kSmooth42[] = {{42, u"Smooth"}};
constexpr GTokenRow kSmooth52[] = {{52, u"Smooth"}};
constexpr GTokenRow kSmooth62[] = {{62, u"Smooth"}};
constexpr GTokenRow kDetail41[] = {{41, u"Detail"}};
constexpr GTokenRow kDetail51[] = {{51, u"Detail"}};
constexpr GTokenRow kDetail61[] = {{61, u"Detail"}};
constexpr GTokenRow kFourColor71[] = {{71, u"4-Color"}};
constexpr GTokenRow kFourColor81[] = {{81, u"4-Color"}};
constexpr GTokenRow kFourColor91[] = {{91, u"4-Color"}};
constexpr GTokenRow kBlackOnly70[] = {{70, u"BlackOnly"}};
constexpr GTokenRow kBlackOnly80[] = {{80, u"BlackOnly"}};
// For photos the roles are swapped compared with text and graphics: the import lists "BlackOnly"
// (90) and falls back to 91, while the export lists 91 and falls back to "BlackOnly". An unknown
// token thus ends as the four-colour code here, but as the black-only code for text (70) and
// graphics (80).
constexpr GTokenRow kBlackOnly90[] = {{90, u"BlackOnly"}};
constexpr GTokenRow kRgbImport[] = {{99, u"Device"}};
constexpr GTokenRow kRgbExport[] = {{98, u"Default-sRGB"}};
// A three-way choice lists two tokens and leaves the third to the fallback. For text,
// "Default-sRGB" gives 100, "Device" 102 and another token, "Vivid" among them, 101; the export
// lists 100 and 101 and writes "Device" for the rest.
constexpr GTokenRow kTextSrgbImport[] = {{100, u"Default-sRGB"}, {102, u"Device"}};
constexpr GTokenRow kGraphicsSrgbImport[] = {{103, u"Default-sRGB"}, {105, u"Device"}};
constexpr GTokenRow kPhotoSrgbImport[] = {{106, u"Default-sRGB"}, {108, u"Device"}};
constexpr GTokenRow kTextSrgbExport[] = {{100, u"Default-sRGB"}, {101, u"Vivid"}};
constexpr GTokenRow kGraphicsSrgbExport[] = {{103, u"Default-sRGB"}, {104, u"Vivid"}};
constexpr GTokenRow kPhotoSrgbExport[] = {{106, u"Default-sRGB"}, {107, u"Vivid"}};
// Used for both directions, with 95 and "Normal" as the fallbacks, so an unlisted token and an
// unlisted code both end at the normal setting.
constexpr GTokenRow kEdgeRows[] = {{96, u"Maximum"}, {93, u"Off"}, {94, u"Light"}};

// The RGB colour is an option of the enhanced class only, the per-kind sRGB colours of the version-2
// class only: neither is read, written nor exported for the other class.
const ChromalisSub kChromalisSubs[] = {
    {u"printing/QXChromalis/QXChromalis_Text_Halftone", kTextKind, 1, kSmooth42, 41, kDetail41, u"Smooth", true,
     Carried::Both},
    {u"printing/QXChromalis/QXChromalis_Text_NeutralGrays", kTextKind, 0, kFourColor71, 70, kBlackOnly70,
     u"4-Color", true, Carried::Both},
    {u"printing/QXChromalis/QXChromalis_Graphics_Halftone", kGraphicsKind, 1, kSmooth52, 51, kDetail51, u"Smooth",
     true, Carried::Both},
    {u"printing/QXChromalis/QXChromalis_Graphics_NeutralGrays", kGraphicsKind, 0, kFourColor81, 80, kBlackOnly80,
     u"4-Color", true, Carried::Both},
    {u"printing/QXChromalis/QXChromalis_Photo_Halftone", kPhotoKind, 1, kSmooth62, 61, kDetail61, u"Smooth", true,
     Carried::Both},
    {u"printing/QXChromalis/QXChromalis_Photo_NeutralGrays", kPhotoKind, 0, kBlackOnly90, 91, kFourColor91,
     u"BlackOnly", true, Carried::Both},
    {u"printing/QXChromalis/QXChromalis_ColorOptions_RGBColor", kGlobalKind, 3, kRgbImport, 98, kRgbExport,
     u"Device", false, Carried::Enhanced},
    {u"printing/QXChromalis/QXChromalis_Text_SRGBColor", kTextKind, 3, kTextSrgbImport, 101, kTextSrgbExport,
     u"Device", false, Carried::Ver2},
    {u"printing/QXChromalis/QXChromalis_Graphics_SRGBColor", kGraphicsKind, 3, kGraphicsSrgbImport, 104,
     kGraphicsSrgbExport, u"Device", false, Carried::Ver2},
    {u"printing/QXChromalis/QXChromalis_Photo_SRGBColor", kPhotoKind, 3, kPhotoSrgbImport, 107, kPhotoSrgbExport,
     u"Device", false, Carried::Ver2},
    {u"printing/QXChromalis/QXChromalis_ColorOptions_EdgeControl", kGlobalKind, 2, kEdgeRows, 95, kEdgeRows,
     u"Normal", true, Carried::Both},
};
// Sizes the array of codes in the import, whose indexes run parallel to this table.
constexpr size_t kChromalisSubCount = std::size(kChromalisSubs);

constexpr char16_t kGrayPath[] = u"printing/PrintColorAsGray";
// Two spellings share a code. An import accepts either; an export tries them from the top, so
// "Disable" and "Enable" come before "FALSE" and "TRUE".
constexpr GTokenRow kGrayRows[] = {{0, u"Disable"}, {1, u"Enable"}, {0, u"FALSE"}, {1, u"TRUE"}};
const GTableTranslatorSpec kGraySpec = {"GPrintColorAsGrayTranslator", kGrayPath, nullptr, kPrintingDocument,
                                        attrid::kPrintColorAsGray, cfgxchg::kValueChars, GChangeEntry::Value,
                                        kGrayRows};

constexpr char16_t kBundlesPath[] = u"physical/Bundles";
constexpr uint16_t kBundlesBuffer = 128;
// The served printer's models; the configuration tree names no other model of this driver.
constexpr GBundleRow kBundleRows[] = {
    {"QX Trevan 5150", u"QX Trevan 5150"},
    {"QX Trevan 5150dt", u"QX Trevan 5150dt"},
    {"QX Trevan 5150dtn", u"QX Trevan 5150dtn"},
};

constexpr char16_t kMemoryPath[] = u"physical/Memory";
constexpr uint16_t kMemoryBuffer = 64;

// These bounds both guard the narrowing in ReadShort and stand as open limits in the number specs,
// where the printer's own range then does the restricting.
constexpr int16_t kShortMin = std::numeric_limits<int16_t>::min();
constexpr int16_t kShortMax = std::numeric_limits<int16_t>::max();

// The holder of 0 makes PrinterRange look for the copies range in the whole of the printer
// settings.
const GNumberTranslatorSpec kCopiesSpec = {u"printing/Copies", kPrintingDocument, attrid::kCopies, cfgxchg::kValueChars,
                                           kShortMin, kShortMax, 0, attrid::kCopiesRange};
// The range has the same id as the setting itself, so the holder confines the search to the
// installed options.
const GNumberTranslatorSpec kWorkSpaceSpec = {u"physical/DriverWorkSpaceSetting", kPhysicalSettings,
                                              attrid::kPrinterMemory, cfgxchg::kValueChars, kShortMin, kShortMax,
                                              attrid::kInstalledOptions, attrid::kPrinterMemory};
// A scale has to pass two tests, 25 to 400 here and then the printer's range if it has one. A
// value outside is refused and not clamped: 500 leaves the scale as it was.
const GNumberTranslatorSpec kScaleSpec = {u"printing/ScaleChoice", kPrinting, attrid::kScale, 128, 25, 400, 0,
                                          attrid::kScaleRange};

constexpr char16_t kDryTimePath[] = u"printing/DryTime";
// Seconds on the left, the driver's level on the right. There is no row for 0 seconds, so an
// import of 0 changes nothing, while an export writes 0 for a level without a row, such as 4.
constexpr GDryTimeRow kDryTimeRows[] = {{5, 5},   {10, 6}, {15, 7},  {20, 8}, {25, 9},
                                        {30, 10}, {-15, 1}, {-10, 2}, {-5, 3}};


// ---- helpers ------------------------------------------------------------------------------------------

// The feature's value as a 16-bit number: none when its context cannot be set or the number does not fit.
std::optional<int16_t> ReadShort(GConfigExchangeLibrary* library, const char16_t* path, uint16_t length) {
  const std::optional<int32_t> number = ReadConfigNumber(library, path, length);
  // The check has to come before the cast: 40000 would otherwise wrap to -25536 and be stored as a
  // plausible negative number.
  if (!number || *number < kShortMin || *number > kShortMax) return std::nullopt;
  return static_cast<int16_t>(*number);
}

GObject* PrinterSettings(GDriverContext* context) {
  return context != nullptr ? context->GetPrinterSettings() : nullptr;
}

// An attribute of the printer settings by id (depth first), or none.
GObject* PrinterSetting(GDriverContext* context, int32_t id) {
  GObject* printer = PrinterSettings(context);
  return printer != nullptr ? printer->FindById(id) : nullptr;
}

// A range of the printer settings: below `holder` (0: anywhere in them).
GRangeAttribute* PrinterRange(GDriverContext* context, int32_t holder, int32_t range) {
  // A range id of 0 stands for no range, and the caller then applies just its own limits.
  if (range == 0) return nullptr;
  GObject* printer = PrinterSettings(context);
  if (holder != 0) printer = FindInTree(printer, holder);
  return FindKind<GRangeAttribute>(printer, range);
}

// The setting a pair of the quality mapping names, or none.
GValueAttribute* PresetTarget(GObject* settings, const GQualityPresetPair& pair) {
  // Walks from the settings to the container, then for resolution pairs to the composite inside
  // it, and finally to the value. A missing container is passed on unchecked, so null handling
  // rests with FindInTree and FindKind.
  GObject* container = FindInTree(settings, pair.container);
  if (pair.inResolution) container = FindInTree(container, attrid::kResolution);
  return FindKind<GValueAttribute>(container, pair.target);
}

// A preset without the flag is treated like one whose flag is 0: its screen values are left out of
// both copying and comparing.
bool ScreenValuesApply(GObject* preset) {
  auto* flag = FindKind<GValueAttribute>(preset, attrid::kPresetScreenFlag);
  return flag != nullptr && flag->GetValue() != 0;
}

// The first sheet's media type: in the document settings, or in the printing settings where the model
// keeps it.
GStringAttribute* FirstMediaType(GObject* settings) {
  if (auto* media = FindKind<GStringAttribute>(FindInTree(settings, kPrintingDocument), attrid::kMediaType))
    return media;
  return FindKind<GStringAttribute>(FindInTree(settings, kPrinting), attrid::kMediaType);
}

int ImportTable(const char* name, GConfigExchangeLibrary* library, GDriverContext* context, GObject* settings,
                GAttributeComposite* changes) {
  // The spec is looked up by name at run time, so the name has to match its table entry exactly;
  // an unknown name imports nothing and gives 0.
  const GTableTranslatorSpec* spec = FindTableTranslatorSpec(name);
  if (spec == nullptr) return 0;
  GTableTranslator translator(library, context, *spec);
  return translator.ConfigToSettings(settings, changes);
}

// Counterpart of ImportTable, with the same lookup and the same 0 for an unknown name.
int ExportTable(const char* name, GConfigExchangeLibrary* library, GDriverContext* context, GObject* settings) {
  const GTableTranslatorSpec* spec = FindTableTranslatorSpec(name);
  if (spec == nullptr) return 0;
  GTableTranslator translator(library, context, *spec);
  return translator.SettingsToConfig(settings);
}

// The colour-options attribute of the document settings: the enhanced class, else version 2.
GChromalisAttribute* ColorOptions(GObject* document) {
  if (document == nullptr) return nullptr;
  if (auto* enhanced = dynamic_cast<GChromalisEnhancedAttribute*>(
          document->FindByClassId(GChromalisEnhancedAttribute::kClassId)))
    return enhanced;
  return dynamic_cast<GChromalisEnhancedAttributeVer2*>(
      document->FindByClassId(GChromalisEnhancedAttributeVer2::kClassId));
}

bool Carries(const GChromalisAttribute& options, Carried carried) {
  if (carried == Carried::Both) return true;
  // Options that are not of the enhanced class are taken for version 2, which fits because
  // ColorOptions hands out just these two. A third class would need a case of its own here.
  const bool enhanced = dynamic_cast<const GChromalisEnhancedAttribute*>(&options) != nullptr;
  return enhanced == (carried == Carried::Enhanced);
}

// Whether the options equal the printer's default options (208 of the same class); false without them.
bool SameAsPrinterDefault(const GChromalisAttribute& options, GDriverContext* context) {
  GObject* defaults = PrinterSetting(context, attrid::kDefaultColorOptions);
  if (auto* mine = dynamic_cast<const GChromalisEnhancedAttribute*>(&options)) {
    auto* theirs = dynamic_cast<const GChromalisEnhancedAttribute*>(defaults);
    return theirs != nullptr && mine->SameOptions(*theirs);
  }
  // Both casts have to succeed, so defaults of the other class count as different and do not get
  // compared option by option.
  auto* mine = dynamic_cast<const GChromalisEnhancedAttributeVer2*>(&options);
  auto* theirs = dynamic_cast<const GChromalisEnhancedAttributeVer2*>(defaults);
  return mine != nullptr && theirs != nullptr && mine->SameOptions(*theirs);
}

}  // namespace

// The rows have static storage, so the returned span stays valid for the whole run of the program.
std::span<const GDryTimeRow> DryTimeRows() { return kDryTimeRows; }
std::span<const GBundleRow> BundleRows() { return kBundleRows; }

// ---- print quality ------------------------------------------------------------------------------------

namespace {

// Whether the settings hold the preset's values: every pair whose two sides exist is equal. A missing
// preset or container counts as a match.
bool MatchesPreset(GObject* settings, GObject* preset) {
  // With nothing to compare, the answer is yes, so the caller's order of questions decides which
  // token such settings get.
  if (preset == nullptr || FindInTree(settings, kPrinting) == nullptr ||
      FindInTree(settings, kPrintingDocument) == nullptr)
    return true;
  const bool screen = ScreenValuesApply(preset);
  for (const GQualityPresetPair& pair : kPresetPairs) {
    if (pair.screen && !screen) continue;
    auto* value = FindKind<GValueAttribute>(preset, pair.preset);
    GValueAttribute* target = PresetTarget(settings, pair);
    // A pair with one side missing cannot speak against the preset. One differing value is enough
    // to end the search.
    if (value != nullptr && target != nullptr && value->GetValue() != target->GetValue()) return false;
  }
  return true;
}

}  // namespace

// Works in one of two modes, chosen by whether the printing settings hold a quality attribute.
// With it, the token table sets that attribute; without it, the quality is nothing but the sum of
// the values a preset lists, and those are written one by one.
int GPrintQualityTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  GObject* printing = FindInTree(settings, kPrinting);
  if (printing == nullptr || library_ == nullptr) return 0;
  if (FindKind<GValueAttribute>(printing, attrid::kPrintQuality) != nullptr) {
    GTableTranslator table(library_, context_, kQualitySpec);
    return table.ConfigToSettings(settings, changes);
  }
  // Preset mode: Best and Normal copy their preset into the settings.
  int result = 0;
  GConfigValueBuffer value;
  if (library_->Get(kQualityPath, value.Data()) == 1) {
    // Other tokens, such as "Fast" or "Custom", select no preset and leave the single values as
    // they are; the two table imports further down still run.
    GObject* preset = value.Equals(u"Best")     ? PrinterSetting(context_, attrid::kBestQualityPreset)
                      : value.Equals(u"Normal") ? PrinterSetting(context_, attrid::kNormalQualityPreset)
                                                : nullptr;
    // The pairs spread over the printing and the document settings. Asking for both first keeps
    // half a preset from being copied when the document settings are missing.
    if (preset != nullptr && FindInTree(settings, kPrintingDocument) != nullptr) {
      const bool screen = ScreenValuesApply(preset);
      for (const GQualityPresetPair& pair : kPresetPairs) {
        if (pair.screen && !screen) continue;
        auto* from = FindKind<GValueAttribute>(preset, pair.preset);
        GValueAttribute* target = PresetTarget(settings, pair);
        if (from == nullptr || target == nullptr) continue;
        target->SetValue(from->GetValue());
        // The copy is taken after the value is set, so the change list carries the new value.
        if (changes != nullptr) changes->AddChild(target->DeepCopy());
      }
      result = 1;
    }
  }
  // These two run after the preset copy, which writes text-as-black and TrueType values of its
  // own. What the configuration says about them therefore has the last word; run earlier, it would
  // be overwritten by the preset.
  if (ImportTable("GTextAsBlackTranslator", library_, context_, settings, changes) != 0) result = 1;
  if (ImportTable("GTTAsBitmapSettingTranslator", library_, context_, settings, changes) != 0) result = 1;
  return result;
}

// Mirrors the import's two modes. In preset mode it works out the token by comparing the current
// values with the printer's presets.
int GPrintQualityTranslator::SettingsToConfig(GObject* settings) {
  GObject* printing = FindInTree(settings, kPrinting);
  if (printing == nullptr || library_ == nullptr) return 0;
  if (FindKind<GValueAttribute>(printing, attrid::kPrintQuality) != nullptr) {
    GTableTranslator table(library_, context_, kQualitySpec);
    return table.SettingsToConfig(settings);
  }
  const char16_t* token = u"Custom";
  // Best is asked first, so settings that fit both presets, or a printer without a best preset,
  // are exported as "Best". "Custom" remains when a value differs from each of the two.
  if (MatchesPreset(settings, PrinterSetting(context_, attrid::kBestQualityPreset))) {
    token = u"Best";
  } else if (MatchesPreset(settings, PrinterSetting(context_, attrid::kNormalQualityPreset))) {
    token = u"Normal";
  }
  library_->SetExport(kQualityPath, token);
  return 1;
}

// Runs the pairs the other way round, from the current settings into the custom preset. The screen
// pairs are stored whatever the preset's screen flag says, and the flag itself, which is not among
// the pairs, stays as it is. The change list gets the preset's values, not the settings'.
void StoreCustomQuality(GObject* settings, GAttributeComposite* changes) {
  GAttributeComposite* custom = FindKind<GAttributeComposite>(settings, attrid::kCustomQualityPreset);
  if (custom == nullptr) return;
  for (const GQualityPresetPair& pair : kPresetPairs) {
    GValueAttribute* target = PresetTarget(settings, pair);
    auto* value = FindKind<GValueAttribute>(custom, pair.preset);
    if (target == nullptr || value == nullptr) continue;
    value->SetValue(target->GetValue());
    if (changes != nullptr) changes->AddChild(value->DeepCopy());
  }
}

// Derives resolution and photo mode from quality and media, so it has to run once both are in
// place. Without a quality attribute the model works by presets, and the current values are saved
// as the custom preset instead.
void FixUpPrintQuality(GObject* settings, GAttributeComposite* changes) {
  GObject* printing = FindInTree(settings, kPrinting);
  auto* quality = FindKind<GValueAttribute>(printing, attrid::kPrintQuality);
  if (quality == nullptr) {
    StoreCustomQuality(settings, changes);
    return;
  }
  GStringAttribute* media = FirstMediaType(settings);
  if (media == nullptr) return;
  GObject* resolution = FindInTree(printing, attrid::kResolution);
  auto* x = FindKind<GValueAttribute>(resolution, attrid::kResolutionX);
  auto* y = FindKind<GValueAttribute>(resolution, attrid::kResolutionY);
  int16_t dpi = kHighResolution;
  // A different first page means the sheets may not share one media type, so the first sheet's
  // type does not lower the resolution: 600 dpi holds whatever the quality.
  auto* differentFirst = FindSetting(settings, kPrintingDocument, attrid::kDifferentFirstPage);
  if (differentFirst != nullptr && differentFirst->GetValue() == 1) {
    dpi = kHighResolution;
  } else if (quality->GetValue() == kFastNormalQuality ||
             (quality->GetValue() != kBestQuality && media->GetString() == "Plain")) {
    dpi = kLowResolution;
  }
  // Stands before the check of the two axes, so the photo mode is set even where the model has no
  // resolution values. Other media leave the mode unchanged.
  if (IsBrandedPhotoMedia(media->GetString())) {
    if (auto* photo = FindKind<GValueAttribute>(printing, attrid::kPhotoPrintingMode)) {
      photo->SetValue(1);
      if (changes != nullptr) changes->AddChild(photo->DeepCopy());
    }
  }
  // Both axes or neither: setting one alone would leave an uneven resolution.
  if (x == nullptr || y == nullptr) return;
  for (GValueAttribute* axis : {x, y}) {
    axis->SetValue(dpi);
    if (changes != nullptr) changes->AddChild(axis->DeepCopy());
  }
}

// ---- resolution ---------------------------------------------------------------------------------------

GResolutionTranslator::GResolutionTranslator(GConfigExchangeLibrary* library, GDriverContext* context)
    : GConfigTranslator(library, context) {
  // Bounds the loops that index the table, so it must not exceed the number of rows.
  rowCount_ = static_cast<uint16_t>(std::size(kResolutionRows));
}

int GResolutionTranslator::ConfigToSettings(GObject* settings, GAttributeComposite*) {
  GObject* resolution = FindInTree(FindInTree(settings, kPrinting), attrid::kResolution);
  auto* mode = FindKind<GValueAttribute>(resolution, attrid::kResolutionMode);
  auto* x = FindKind<GValueAttribute>(resolution, attrid::kResolutionX);
  auto* y = FindKind<GValueAttribute>(resolution, attrid::kResolutionY);
  // The three values are written as a set. Checking them before the token is read means a
  // resolution is not stored in part.
  if (mode == nullptr || x == nullptr || y == nullptr) return 0;
  GConfigValueBuffer token(kResolutionBuffer);
  if (!ReadConfigFeature(library_, kResolutionPath, token)) return 0;
  for (uint16_t i = 0; i < rowCount_; ++i) {
    const GTokenRow& row = kResolutionRows[i];
    if (!token.Equals(row.token)) continue;
    // Mode and dpi both come from the row's code: "FASTRES_1200" has code 0 and gives mode 2 at
    // 1200 by 1200, "600dpi" has code 2 and gives mode 1 at 600 by 600.
    mode->SetValue(ResolutionMode(row.code));
    x->SetValue(ResolutionDpi(row.code));
    y->SetValue(ResolutionDpi(row.code));
    return 1;
  }
  return 0;
}

int GResolutionTranslator::SettingsToConfig(GObject* settings) {
  GObject* resolution = FindInTree(FindInTree(settings, kPrinting), attrid::kResolution);
  auto* mode = FindKind<GValueAttribute>(resolution, attrid::kResolutionMode);
  auto* x = FindKind<GValueAttribute>(resolution, attrid::kResolutionX);
  // The mode may be missing, in which case the first search below finds nothing and the second
  // decides by resolution. The vertical value is not consulted.
  if (x == nullptr || library_ == nullptr) return 0;
  // The first row of the resolution and mode, else the first of the resolution.
  const GTokenRow* found = nullptr;
  for (uint16_t i = 0; i < rowCount_ && found == nullptr; ++i) {
    const GTokenRow& row = kResolutionRows[i];
    if (ResolutionDpi(row.code) == x->GetValue() && mode != nullptr && ResolutionMode(row.code) == mode->GetValue())
      found = &row;
  }
  // Reached with an unknown or missing mode. At 1200 dpi the first row that fits is then
  // "FASTRES_1200".
  for (uint16_t i = 0; i < rowCount_ && found == nullptr; ++i) {
    if (ResolutionDpi(kResolutionRows[i].code) == x->GetValue()) found = &kResolutionRows[i];
  }
  if (found == nullptr) return 0;
  library_->SetExport(kResolutionPath, found->token);
  return 1;
}

// ---- colour options -----------------------------------------------------------------------------------

int GChromalisTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  GObject* document = FindInTree(settings, kPrintingDocument);
  auto* mode = FindKind<GValueAttribute>(document, attrid::kColorMode);
  if (mode == nullptr) return 0;
  GConfigValueBuffer token(kChromalisBuffer);
  if (!ReadConfigFeature(library_, kChromalisPath, token) || !token.Equals(u"Manual")) return 0;

  // The sub-features: answers whether the options were taken over.
  const auto details = [&]() -> int {
    GChromalisAttribute* options = ColorOptions(document);
    // Settings without a colour-options attribute still get the manual mode, since 1 means carry
    // on.
    if (options == nullptr) return 1;
    uint16_t codes[kChromalisSubCount] = {};
    for (size_t i = 0; i < kChromalisSubCount; ++i) {
      const ChromalisSub& sub = kChromalisSubs[i];
      // The codes start from the current options, so a sub-feature that is absent from the
      // configuration and not required is written back with the value it had. If a current option
      // cannot be read, the options stay as they are and just the mode is switched.
      if (Carries(*options, sub.carried) && !options->GetOption(sub.kind, sub.aspect, codes[i])) return 1;
    }
    bool complete = true;
    for (size_t i = 0; i < kChromalisSubCount; ++i) {
      const ChromalisSub& sub = kChromalisSubs[i];
      if (!Carries(*options, sub.carried)) continue;
      GConfigValueBuffer value(kChromalisBuffer);
      if (!ReadConfigFeature(library_, sub.path, value)) {
        complete = complete && !sub.required;
        continue;
      }
      // The fallback goes in first and a matching row replaces it. For the text halftone, "Smooth"
      // turns 41 into 42, while "Detail" matches no row and stays at 41.
      codes[i] = sub.importOtherwise;
      for (const GTokenRow& row : sub.importRows) {
        if (value.Equals(row.token)) {
          codes[i] = static_cast<uint16_t>(row.code);
          break;
        }
      }
    }
    // Up to here the codes live in the local array alone, so an incomplete set leaves the options
    // unchanged.
    if (!complete) return 0;
    for (size_t i = 0; i < kChromalisSubCount; ++i) {
      const ChromalisSub& sub = kChromalisSubs[i];
      if (Carries(*options, sub.carried) && !options->SetOption(sub.kind, sub.aspect, codes[i])) return 0;
    }
    // Options equal to the printer's defaults call for no manual mode. The 0 makes the caller
    // return before the mode is set, and no copy goes to the change list. The comparison needs the
    // new codes, hence its place after SetOption.
    if (SameAsPrinterDefault(*options, context_)) return 0;
    if (changes != nullptr) changes->AddChild(options->DeepCopy());
    return 1;
  };
  if (details() == 0) return 0;
  mode->SetValue(kManualColorMode);
  if (changes != nullptr) changes->AddChild(mode->DeepCopy());
  return 1;
}

int GChromalisTranslator::SettingsToConfig(GObject* settings) {
  GObject* document = FindInTree(settings, kPrintingDocument);
  auto* mode = FindKind<GValueAttribute>(document, attrid::kColorMode);
  if (mode == nullptr || library_ == nullptr) return 0;
  // Sub-features have a meaning in manual mode alone, so another mode exports one token and stops.
  if (mode->GetValue() != kManualColorMode) {
    library_->SetExport(kChromalisPath, u"Automatic");
    return 1;
  }
  library_->SetExport(kChromalisPath, u"Manual");
  GChromalisAttribute* options = ColorOptions(document);
  if (options == nullptr) return 1;
  for (const ChromalisSub& sub : kChromalisSubs) {
    uint16_t code = 0;
    // Options the class does not carry, or that cannot be read, are left out of the export without
    // ending it.
    if (!Carries(*options, sub.carried) || !options->GetOption(sub.kind, sub.aspect, code)) continue;
    const char16_t* token = sub.exportOtherwise;
    for (const GTokenRow& row : sub.exportRows) {
      // Row codes are signed and option codes unsigned, so the cast brings both to the same type
      // before they are compared.
      if (code == static_cast<uint16_t>(row.code)) {
        token = row.token;
        break;
      }
    }
    library_->SetExport(sub.path, token);
  }
  return 1;
}

// ---- print colour as grey -----------------------------------------------------------------------------

int GPrintColorAsGrayTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  GTableTranslator table(library_, context_, kGraySpec);
  int result = table.ConfigToSettings(settings, changes);
  // Looked up after the table import, so the tests below see the newly imported value. A setting
  // that was already 1 also brings the grey options in, even if the configuration holds no token
  // for the choice itself.
  auto* gray = FindSetting(settings, kPrintingDocument, attrid::kPrintColorAsGray);
  if (gray != nullptr && gray->GetValue() == 1)
    result |= ImportTable("GPrintColorAsGrayOptionsTranslator", library_, context_, settings, changes);
  // Depends just on the setting being there, not on whether an import succeeded.
  if (gray != nullptr) ApplyLock(settings, kGrayPath, attrid::kPrintColorAsGray, true);
  return result != 0 ? 1 : 0;
}

int GPrintColorAsGrayTranslator::SettingsToConfig(GObject* settings) {
  auto* gray = FindSetting(settings, kPrintingDocument, attrid::kPrintColorAsGray);
  int result = 0;
  if (gray != nullptr && library_ != nullptr) {
    for (const GTokenRow& row : kGrayRows) {
      if (row.code != gray->GetValue()) continue;
      // If the library does not accept a token, the search goes on to the other spelling of the
      // same code: for 1, "Enable" and then "TRUE".
      if (library_->SetExport(kGrayPath, row.token) != 0) {
        result = 1;
        break;
      }
    }
  }
  // The grey options are exported even when grey printing is off, and their success alone is
  // enough for a result of 1.
  if (ExportTable("GPrintColorAsGrayOptionsTranslator", library_, context_, settings) != 0) result = 1;
  return result;
}

// ---- printer model ------------------------------------------------------------------------------------

GBundlesTranslator::GBundlesTranslator(GConfigExchangeLibrary* library, GDriverContext* context)
    : GConfigTranslator(library, context) {
  rowCount_ = static_cast<uint16_t>(std::size(kBundleRows));
}

int GBundlesTranslator::ConfigToSettings(GObject* settings, GAttributeComposite*) {
  // The selection below writes through a GAttribute, so settings of another kind are turned away
  // before the token is read.
  auto* target = dynamic_cast<GAttribute*>(settings);
  if (target == nullptr || context_ == nullptr) return 0;
  GConfigValueBuffer token(kBundlesBuffer);
  if (!ReadConfigFeature(library_, kBundlesPath, token)) return 0;
  for (uint16_t i = 0; i < rowCount_; ++i) {
    if (!token.Equals(kBundleRows[i].token)) continue;
    // The table yields the model's name, and the context does the actual switch. Its result
    // becomes the result of the import.
    return context_->SelectModelByName(NarrowToWide(kBundleRows[i].name), target);
  }
  return 0;
}

// Goes from the model number in the settings to the entry of the printer's variant list with that
// number, and from that entry's name to the token.
int GBundlesTranslator::SettingsToConfig(GObject* settings) {
  auto* model = FindSetting(settings, kPhysicalSettings, attrid::kPrinterModel);
  GObject* list = PrinterSetting(context_, attrid::kVariants);
  if (model == nullptr || list == nullptr || library_ == nullptr) return 0;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it && it->Next()) {
    GObject* entry = it->Current();
    auto* id = FindKind<GValueAttribute>(entry, attrid::kPrinterModel);
    auto* name = FindKind<GStringAttribute>(entry, attrid::kVariantName);
    if (id == nullptr || name == nullptr || id->GetValue() != model->GetValue()) continue;
    for (uint16_t i = 0; i < rowCount_; ++i) {
      // The whole name has to be equal: one model's name is the beginning of the other two, so a
      // comparison by prefix would pick the wrong row.
      if (name->GetString() != kBundleRows[i].name) continue;
      library_->SetExport(kBundlesPath, kBundleRows[i].token);
      return 1;
    }
    // The first entry with the right number settles the matter. If its name has no row, nothing is
    // exported and later entries are not looked at.
    return 0;
  }
  return 0;
}

// ---- memory and numbers -------------------------------------------------------------------------------

int GMemoryTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  GObject* physical = FindInTree(settings, kPhysicalSettings);
  auto* memory = FindKind<GValueAttribute>(physical, attrid::kMemorySize);
  if (memory == nullptr) return 0;
  const std::optional<int16_t> number = ReadShort(library_, kMemoryPath, kMemoryBuffer);
  // Zero is refused along with unreadable and oversized numbers, so neither memory nor work space
  // changes.
  if (!number || *number == 0) return 0;
  // Has to be read before the new size is stored, because the work space follows the difference
  // between the two.
  const int32_t before = memory->GetValue();
  memory->SetValue(*number);
  if (changes != nullptr) changes->AddChild(memory->DeepCopy());
  if (auto* space = FindKind<GValueAttribute>(physical, attrid::kDriverWorkSpace)) {
    // Half of the added memory goes to the work space, in hundreds; the work space stays within its range
    // (at least 0 without one).
    const int32_t hundreds = static_cast<uint16_t>(space->GetValue()) / 100;
    // From 8 to 24 the added part is 16 * 50 / 100 = 8, so a work space of 2400 becomes (24 + 8) *
    // 100 = 3200. Less memory gives a negative part and shrinks it. The work is done in 32 bits,
    // so the product cannot overflow.
    const int32_t added = (int32_t{*number} - before) * 50 / 100;
    const GRangeAttribute* range = PrinterRange(context_, attrid::kInstalledOptions, attrid::kPrinterMemory);
    // A stored range may come with its ends the wrong way round: such a range bounds nothing.
    if (range != nullptr && range->GetMin() > range->GetMax()) range = nullptr;
    const int32_t low = range != nullptr ? range->GetMin() : 0;
    const int32_t high = range != nullptr ? range->GetMax() : kShortMax;
    // std::clamp requires low not to exceed high, which is why a reversed range was dropped above.
    // Without a range, the upper bound of 32767 keeps the cast from wrapping.
    space->SetValue(static_cast<int16_t>(std::clamp((hundreds + added) * 100, low, high)));
    if (changes != nullptr) changes->AddChild(space->DeepCopy());
  }
  return 1;
}

int GMemoryTranslator::SettingsToConfig(GObject* settings) {
  auto* memory = FindSetting(settings, kPhysicalSettings, attrid::kMemorySize);
  return memory != nullptr && WriteConfigNumber(library_, kMemoryPath, memory->GetValue()) ? 1 : 0;
}

GNumberTranslator::GNumberTranslator(GConfigExchangeLibrary* library, GDriverContext* context,
                                     const GNumberTranslatorSpec& spec)
    : GConfigTranslator(library, context), spec_(spec) {}

// Shared import of the number features. A number that fails a test is refused rather than moved to
// the nearest limit, and the old setting stays.
int GNumberTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  auto* setting = FindSetting(settings, spec_.container, spec_.attribute);
  if (setting == nullptr) return 0;
  const std::optional<int16_t> number = ReadShort(library_, spec_.path, spec_.bufferLength);
  // Zero is refused even where the limits would admit it, as those of copies and work space do.
  if (!number || *number == 0 || *number < spec_.minimum || *number > spec_.maximum) return 0;
  if (const GRangeAttribute* range = PrinterRange(context_, spec_.rangeHolder, spec_.range)) {
    if (*number < range->GetMin() || *number > range->GetMax()) return 0;
  }
  setting->SetValue(*number);
  if (changes != nullptr) changes->AddChild(setting->DeepCopy());
  return 1;
}

int GNumberTranslator::SettingsToConfig(GObject* settings) {
  auto* setting = FindSetting(settings, spec_.container, spec_.attribute);
  return setting != nullptr && WriteConfigNumber(library_, spec_.path, setting->GetValue()) ? 1 : 0;
}

int GDryTimeTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  auto* level = FindSetting(settings, kPrinting, attrid::kDryTime);
  if (level == nullptr) return 0;
  const std::optional<int16_t> seconds = ReadShort(library_, kDryTimePath, cfgxchg::kValueChars);
  if (!seconds) return 0;
  for (const GDryTimeRow& row : kDryTimeRows) {
    // Seconds have to match a row exactly: 10 gives level 6 and -15 gives level 1, but 12 fits no
    // row and leaves the level alone.
    if (row.seconds != *seconds) continue;
    level->SetValue(row.level);
    if (changes != nullptr) changes->AddChild(level->DeepCopy());
    return 1;
  }
  return 0;
}

int GDryTimeTranslator::SettingsToConfig(GObject* settings) {
  auto* level = FindSetting(settings, kPrinting, attrid::kDryTime);
  if (level == nullptr) return 0;
  // Stays 0 when the level has no row, and this 0 is then exported like a found value.
  int16_t seconds = 0;
  for (const GDryTimeRow& row : kDryTimeRows) {
    if (row.level == level->GetValue()) {
      seconds = row.seconds;
      break;
    }
  }
  return WriteConfigNumber(library_, kDryTimePath, seconds) ? 1 : 0;
}

// The three classes from here on add nothing but their spec; reading, checking and writing are
// done by GNumberTranslator.
GCopiesTranslator::GCopiesTranslator(GConfigExchangeLibrary* library, GDriverContext* context)
    : GNumberTranslator(library, context, kCopiesSpec) {}
GDriverWorkSpaceSettingTranslator::GDriverWorkSpaceSettingTranslator(GConfigExchangeLibrary* library,
                                                                     GDriverContext* context)
    : GNumberTranslator(library, context, kWorkSpaceSpec) {}
GScaleChoiceTranslator::GScaleChoiceTranslator(GConfigExchangeLibrary* library, GDriverContext* context)
    : GNumberTranslator(library, context, kScaleSpec) {}
