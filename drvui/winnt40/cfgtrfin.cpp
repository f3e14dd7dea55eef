/*
 * Carries the finishing features (bins, accessories, stapling, duplex, n-up, booklets, folding,
 * punch unit) between the configuration tree and the settings. An import finds its setting, reads
 * the feature as text and stores the code of the first row with that token; an export looks for
 * the first row with the code and writes its token. Since several codes share a token, the
 * installed accessory settles some of them, so physical features have to be imported before the
 * printing features that consult them. Duplex, stapler choice and n-up also run the translators of
 * their dependent features. CreateFinishingTranslator picks the translator by feature name.
 */
#include "cfgtrfin.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "cfgxlib.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "runtime/drvctx.h"

namespace {

using attrid::kPhysicalSettings;
using attrid::kPrinting;

// ---- the token tables, rows in search order -------------------------------------------------------------

constexpr GTokenRow kOutputBinRows[] = {
    {1, u"Auto"},              {1, u"Top"},              {2, u"Left"},
    {14, u"Stacker-Stapled"},  {9, u"Stacker-Stapled"},  {3, u"Stacker-Stapled"},
    {13, u"Stacker"},          {15, u"Stacker"},         {4, u"Stacker"},
    {12, u"StackerFaceDown"},  {11, u"StackerFaceUp"},   {10, u"Booklet"},
    {62, u"MainBinFaceDown"},  {63, u"MainBinFaceUp"},   {64, u"UpperBinFaceDown"},
    {65, u"UpperBinFaceUp"},   {60, u"MainBinFaceDown"}, {61, u"MainBinFaceUp"},
    {66, u"UpperBinFaceDown"}, {67, u"UpperBinFaceUp"},  {16, u"OutputBin1"},
    {17, u"OutputBin2"},       {18, u"OutputBin3"},
};
// The order of the rows is part of the table's meaning. On import the first row of a token wins,
// so "Stacker" gives 13 before any accessory is considered; on export the first row of a code
// wins, so a bin read from "Top" (1) goes out as "Auto". The assertion guards the number of rows,
// not their order.
static_assert(std::size(kOutputBinRows) == 23);
// Codes 8 and 9 are second codes for "1parallel" and "2parallel": an import reaches them only
// through the accessory rule in GStaplingTranslator, while an export finds them here. The
// "Stitching" row gives the 1 stored in the booklet maker's setting; exporting staple option 1
// meets the earlier "1parallel" row first.
constexpr GTokenRow kStaplingRows[] = {{0, u"Default"},   {1, u"1parallel"}, {2, u"1diagonal"}, {3, u"2parallel"},
                                       {4, u"3parallel"}, {5, u"6parallel"}, {1, u"Stitching"}, {8, u"1parallel"},
                                       {9, u"2parallel"}, {7, u"None"}};
constexpr GTokenRow kFalseTrue[] = {{0, u"FALSE"}, {1, u"TRUE"}};
// The feature itself says "TRUE" for duplex on, which has no row here. The two edge tokens come
// from the DuplexEdge feature below it, and the duplex translator looks up both features' values
// in this one table.
constexpr GTokenRow kDuplexRows[] = {{0, u"FALSE"}, {1, u"ShortEdge"}, {2, u"LongEdge"}};
// Preserve layout is the inverse of the feature: "FALSE" keeps the page as it is (1).
constexpr GTokenRow kAutoScalingRows[] = {{1, u"FALSE"}, {0, u"TRUE"}};
constexpr GTokenRow kNUpRows[] = {{1, u"OneUp"}, {2, u"TwoUp"},  {4, u"FourUp"},
                                  {6, u"SixUp"}, {9, u"NineUp"}, {16, u"SixteenUp"}};
constexpr GTokenRow kBookletRows[] = {{0, u"OFF"}, {1, u"LeftEdge"}, {2, u"RightEdge"}};
constexpr GTokenRow kOffOn[] = {{0, u"OFF"}, {1, u"ON"}};
// The outward tri-fold's token carries a trailing blank: it is the exchange's spelling.
constexpr GTokenRow kFoldingRows[] = {{0, u"None"},           {1, u"TriFoldInward"},   {2, u"TriFoldOutward "},
                                      {4, u"HalfFoldInward"}, {5, u"HalfFoldOutward"}, {3, u"ZFold"},
                                      {6, u"FoldAndStitch"}};

// The tables by translator.
constexpr GFinishingTable kOutputBinTable = {"GOutputBinTranslator", u"printing/OutputBin", 255, kOutputBinRows};
constexpr GFinishingTable kStaplingTable = {"GStaplingTranslator", u"printing/StaplerChoice/Stapling", 255,
                                            kStaplingRows};
constexpr GFinishingTable kStaplerChoiceTable = {"GStaplerChoiceTranslator", u"printing/StaplerChoice", 255,
                                                 kFalseTrue};
constexpr GFinishingTable kDuplexTable = {"GPrintingDuplexTranslator", u"printing/Duplex", 255, kDuplexRows};
constexpr GFinishingTable kAutoScalingTable = {"GAutoDuplexScalingTranslator", u"printing/Duplex/QXAutoDuplexScaling",
                                               255, kAutoScalingRows};
constexpr GFinishingTable kNUpTable = {"GNUpChoiceTranslator", u"printing/NUpChoice", 128, kNUpRows};
constexpr GFinishingTable kBookletTable = {"GBookletPrintingChoiceTranslator", u"printing/BookletPrintingChoice", 255,
                                           kBookletRows};
constexpr GFinishingTable kStraightPaperPathTable = {"GStraightPaperPathTranslator", u"printing/StraightPaperPath", 255,
                                                     kOffOn};
constexpr GFinishingTable kFoldingTable = {"GFoldingTranslator", u"printing/Folding", 255, kFoldingRows};
// FindFinishingTable searches this list only. The translators use their tables directly, so a
// table missing here would still work for import and export but could not be found by name.
constexpr const GFinishingTable* kTables[] = {&kOutputBinTable, &kStaplingTable,          &kStaplerChoiceTable,
                                              &kDuplexTable,    &kAutoScalingTable,       &kNUpTable,
                                              &kBookletTable,   &kStraightPaperPathTable, &kFoldingTable};

// The accessory and the duplex edge have no table to hold their path. The other paths repeat those
// of the tables because translators also read or write each other's features; both spellings of a
// path have to stay equal.
constexpr char16_t kAccessoryPath[] = u"physical/AccessoryOutputBins";
constexpr char16_t kStaplerChoicePath[] = u"printing/StaplerChoice";
constexpr char16_t kStaplingPath[] = u"printing/StaplerChoice/Stapling";
constexpr char16_t kDuplexPath[] = u"printing/Duplex";
constexpr char16_t kDuplexEdgePath[] = u"printing/Duplex/DuplexEdge";
constexpr char16_t kAutoScalingPath[] = u"printing/Duplex/QXAutoDuplexScaling";
// Characters of the accessory's value buffer and bytes of a narrow conversion.
constexpr size_t kAccessoryChars = 128;
// This limit applies in both directions: it sizes the narrow buffer an import converts into, and
// it is the cut SettingTextToWide applies to a stored text on export.
constexpr size_t kNarrowBytes = 128;

// Output accessories (part numbers of 365/316) the rules look at.
constexpr std::string_view kStapleStackerParts[] = {"K4412", "K4413", "K4417"};
constexpr std::string_view kFaceDownParts[] = {"R8164B", "R8165B"};
// These are wide strings, unlike the part lists above, because they are compared with the token
// just read from the library and not with the part number stored in the settings. Importing one of
// them marks the stapler as present, which the stapler choice requires.
constexpr std::u16string_view kStaplerAccessories[] = {u"R7052", u"K4413", u"K4417", u"R9027B", u"R9330"};
constexpr char kStitchingFinisher[] = "K4417";

// The bins the face-down accessories bring, by token: the code with such an accessory, the code without.
struct BinRefinement {
  // Compared with the whole value of the OutputBin feature, so each token here has to match a
  // token of kOutputBinRows exactly.
  const char16_t* token;
  int16_t withAccessory;
  int16_t without;
};
// With R8164B installed "MainBinFaceDown" becomes 62, with another accessory or an empty part
// number 60. When the settings have no accessory setting at all, this table is not consulted and
// the first row of kOutputBinRows stands: 62 for "MainBinFaceDown", but 64 for "UpperBinFaceDown".
constexpr BinRefinement kFaceBins[] = {{u"MainBinFaceDown", 62, 60},
                                       {u"MainBinFaceUp", 63, 61},
                                       {u"UpperBinFaceDown", 66, 64},
                                       {u"UpperBinFaceUp", 67, 65}};

// The punch unit and the post-insertion kit: setting, feature name and path.
struct PunchFeature {
  int32_t attribute;
  const char16_t* feature;
  const char16_t* path;
};
// The feature names have to match those in kMakers. The translator's constructor searches by name,
// and a name without a row leaves it without a path, so that its import and export both answer 0.
constexpr PunchFeature kPunchFeatures[] = {
    {attrid::kPostInsertionKit, u"QXPostInsertionKit", u"physical/QXPostInsertionKit"},
    {attrid::kPunchUnit, u"QXPunchUnitType", u"physical/QXPunchUnitType"},
};

// The n-up values and the margins that the printer model keeps beside the printing settings rather than
// in them: where each is looked for when the printing settings lack it (0: the settings' root).
struct PlacedBeside {
  int32_t attribute;
  int32_t container;
};
// PrintingValue uses both kinds of row. RunNUpDetail uses only rows with a container, because a
// table translator needs a container id to look in.
constexpr PlacedBeside kPlacedBeside[] = {
    {attrid::kPagesPerSheet, attrid::kPageLayout},     {attrid::kPageBorders, attrid::kPageLayout},
    {attrid::kPageOrder, attrid::kPageLayout},         {attrid::kSymmetricMargins, 0},
    {attrid::kSymmetricDuplexMargins, 0},
};

// ---- settings -------------------------------------------------------------------------------------------

// A printing value setting (container 362), or where the model keeps it beside the printing settings.
GValueAttribute* PrintingValue(GObject* settings, int32_t attribute) {
  GObject* printing = FindInTree(settings, kPrinting);
  // The places beside the printing settings are tried only when the printing settings exist;
  // without them no printing value is found at all.
  if (printing == nullptr) return nullptr;
  // A setting inside the printing settings takes precedence over one kept beside them.
  if (auto* found = FindKind<GValueAttribute>(printing, attribute)) return found;
  for (const PlacedBeside& placed : kPlacedBeside) {
    if (placed.attribute != attribute) continue;
    return placed.container == 0 ? FindKind<GValueAttribute>(settings, attribute)
                                 : FindSetting(settings, placed.container, attribute);
  }
  return nullptr;
}

GValueAttribute* PhysicalValue(GObject* settings, int32_t attribute) {
  return FindSetting(settings, kPhysicalSettings, attribute);
}

// The installed output accessory (365/316), or none when the settings do not carry it.
const std::string* OutputAccessory(GObject* settings) {
  auto* accessory = FindKind<GStringAttribute>(FindInTree(settings, kPhysicalSettings), attrid::kOutputAccessory);
  // The pointer refers to the text inside the setting, so it follows later changes to that setting
  // and must not outlive it. An empty text still gives a pointer: "no accessory installed" is an
  // answer, while none means that the settings cannot tell.
  return accessory != nullptr ? &accessory->GetString() : nullptr;
}

// Compares whole part numbers. Without an accessory setting the answer is false, so callers need
// no check of their own before asking.
bool AccessoryIs(const std::string* accessory, std::span<const std::string_view> parts) {
  return accessory != nullptr && std::find(parts.begin(), parts.end(), *accessory) != parts.end();
}

// Manual duplex allowed or a duplex unit installed.
bool DuplexPossible(GObject* settings) {
  const GValueAttribute* manual = PhysicalValue(settings, attrid::kManualDuplex);
  const GValueAttribute* unit = PhysicalValue(settings, attrid::kDuplexUnit);
  // The two tests differ on purpose of the values they accept: any nonzero value allows manual
  // duplex, but only 1 counts as an installed unit. A setting that is missing counts as no.
  return (manual != nullptr && manual->GetValue() != 0) || (unit != nullptr && unit->GetValue() == 1);
}

// ---- the library ----------------------------------------------------------------------------------------

// The first row whose token equals the value exactly, or none.
const GTokenRow* RowOfToken(const GFinishingTable& table, const GConfigValueBuffer& value) {
  for (const GTokenRow& row : table.rows)
    if (value.Equals(row.token)) return &row;
  return nullptr;
}

// When several rows share a code the first one names it, so the row order decides the exported
// token. Output bin 1, for instance, is exported as "Auto" and not as "Top".
const GTokenRow* RowOfCode(const GFinishingTable& table, int16_t code) {
  for (const GTokenRow& row : table.rows)
    if (row.code == code) return &row;
  return nullptr;
}

// A plain table import into `setting`: 1 when a row matched, with a copy of the setting appended.
int ImportTable(GConfigExchangeLibrary* library, const GFinishingTable& table, GValueAttribute* setting,
                GAttributeComposite* changes) {
  if (setting == nullptr) return 0;
  GConfigValueBuffer value(table.bufferLength);
  // A refused context means the tree does not offer the feature, and the setting keeps its value.
  // That case is not noted, unlike a value that was read but has no row.
  if (!ReadConfigFeature(library, table.path, value)) return 0;
  const GTokenRow* row = RowOfToken(table, value);
  if (row == nullptr) {
    library->NoteNotTaken(table.path);
    return 0;
  }
  setting->SetValue(row->code);
  // The copy is made after the new code is stored, so the change entry carries the new value.
  // Reading "FourUp" with the n-up table sets 4 and appends an entry with 4.
  AddChangeCopy(changes, setting);
  return 1;
}

// A plain table export of `setting` to `path` (the table's own when none): 1 once a row's token was given.
int ExportTable(GConfigExchangeLibrary* library, const GFinishingTable& table, const GValueAttribute* setting,
                const char16_t* path = nullptr) {
  if (library == nullptr || setting == nullptr) return 0;
  const GTokenRow* row = RowOfCode(table, setting->GetValue());
  // A code without a row writes nothing and answers 0, so the exchange is not given a token the
  // table does not know.
  if (row == nullptr) return 0;
  library->SetExport(path != nullptr ? path : table.path, row->token);
  return 1;
}

// The borders and page-order translators of n-up, over the container that holds their setting.
int RunNUpDetail(const char* name, GObject* settings, GConfigExchangeLibrary* library, GAttributeComposite* changes,
                 bool import) {
  const GTableTranslatorSpec* spec = FindTableTranslatorSpec(name);
  if (spec == nullptr) return 0;
  // The spec is copied because its container may have to be changed for this run while the shared
  // table stays as it is. GTableTranslator keeps a reference to its spec, so the copy has to be
  // declared before the translator and live as long as it does.
  GTableTranslatorSpec placed = *spec;
  if (FindSetting(settings, placed.container, placed.attribute) == nullptr) {
    // Only a setting missing from the spec's own container is redirected. Page borders and page
    // order are then looked for in the page layout container.
    for (const PlacedBeside& beside : kPlacedBeside)
      if (beside.attribute == placed.attribute && beside.container != 0) placed.container = beside.container;
  }
  GTableTranslator translator(library, nullptr, placed);
  return import ? translator.ConfigToSettings(settings, changes) : translator.SettingsToConfig(settings);
}

}  // namespace

// Finds a table by the translator's name, compared exactly. The answer points to a constant table
// and is none for a name not in kTables.
const GFinishingTable* FindFinishingTable(const std::string& translator) {
  for (const GFinishingTable* table : kTables)
    if (translator == table->translator) return table;
  return nullptr;
}

// ---- output bin -----------------------------------------------------------------------------------------

int GOutputBinTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  const GFinishingTable& table = kOutputBinTable;
  int result = 0;
  // A nonzero answer of the helper counts as a finished import: the feature is not read and no
  // change entry is made here, but the lock below is still applied.
  if (AskHelper(attrid::kOutputBin, 0) != 0) {
    result = 1;
  } else {
    GValueAttribute* bin = PrintingValue(settings, attrid::kOutputBin);
    if (bin == nullptr) return 0;
    GConfigValueBuffer value(table.bufferLength);
    if (!ReadConfigFeature(library_, table.path, value)) return 0;
    const GTokenRow* row = RowOfToken(table, value);
    if (row != nullptr) {
      // This first code is provisional. "Stacker-Stapled" gives 14, which K4417 turns into 9 and
      // K4412 or K4413 into 3; with another accessory 14 stays. "Stacker" gives 13, which R7051
      // turns into 15 and the staple stackers into 4.
      bin->SetValue(row->code);
      // The installed output accessory decides between the bins that share a token.
      if (const std::string* accessory = OutputAccessory(settings)) {
        if (value.Equals(u"Stacker")) {
          if (*accessory == "R7051") bin->SetValue(15);
          else if (AccessoryIs(accessory, kStapleStackerParts)) bin->SetValue(4);
        } else if (value.Equals(u"Stacker-Stapled")) {
          if (*accessory == kStitchingFinisher) bin->SetValue(9);
          else if (*accessory == "K4412" || *accessory == "K4413") bin->SetValue(3);
        }
        for (const BinRefinement& face : kFaceBins) {
          if (value.Equals(face.token))
            bin->SetValue(AccessoryIs(accessory, kFaceDownParts) ? face.withAccessory : face.without);
        }
      }
      // Has to follow the accessory rules, otherwise the change entry would hold the provisional
      // code and disagree with the setting.
      AddChangeCopy(changes, bin);
      result = 1;
    }
  }
  // The lock is looked at even when the value matched no row. Its answer is not part of the
  // result, which tells only whether the bin was set.
  ApplyLock(settings, table.path, attrid::kOutputBin, false);
  return result;
}

// The helper is asked first here too, and its nonzero answer replaces the table export. Codes 13,
// 15 and 4 all go out as "Stacker", so a later import needs the same accessory setting to get the
// same code back.
int GOutputBinTranslator::SettingsToConfig(GObject* settings) {
  if (AskHelper(attrid::kOutputBin, 1) != 0) return 1;
  return ExportTable(library_, kOutputBinTable, PrintingValue(settings, attrid::kOutputBin));
}

// ---- accessory output bins ------------------------------------------------------------------------------

int GAccessoryOutputBinsTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* /*changes*/) {
  GObject* physical = FindInTree(settings, kPhysicalSettings);
  auto* accessory = FindKind<GStringAttribute>(physical, attrid::kOutputAccessory);
  if (accessory == nullptr || library_ == nullptr) return 0;
  GConfigValueBuffer value(kAccessoryChars);
  if (!ReadConfigFeature(library_, kAccessoryPath, value)) return 0;
  GConfigTextBuffer narrow(kNarrowBytes);
  library_->WideToChar(narrow.Data(), value.Data());
  // An empty text is how the settings record that nothing is installed, and the export turns it
  // back into "NotInstalled". Any other token is stored as its part number, which the output bin
  // and stapling rules compare later.
  accessory->SetString(value.Equals(u"NotInstalled") ? std::string() : narrow.Text());
  const std::u16string token = value.Text();
  if (std::find(std::begin(kStaplerAccessories), std::end(kStaplerAccessories), token) != std::end(kStaplerAccessories)) {
    // The stapler choice import gives up while this setting is 0, so the accessory has to be
    // imported before it. K4417 additionally switches on the finisher's stitching.
    if (GValueAttribute* stapler = PhysicalValue(settings, attrid::kStacker)) stapler->SetValue(1);
    if (value.Equals(u"K4417")) {
      if (GValueAttribute* stitching = PhysicalValue(settings, attrid::kFinisherStitching)) stitching->SetValue(1);
    }
  }
  // The printer's paper-handling device of that name is installed.
  if (!accessory->GetString().empty()) InstallPaperHandlingDevice(context_, accessory->GetString());
  return 1;
}

int GAccessoryOutputBinsTranslator::SettingsToConfig(GObject* settings) {
  auto* accessory = FindKind<GStringAttribute>(FindInTree(settings, kPhysicalSettings), attrid::kOutputAccessory);
  if (accessory == nullptr || library_ == nullptr) return 0;
  if (accessory->GetString().empty()) {
    library_->SetExport(kAccessoryPath, u"NotInstalled");
    return 1;
  }
  GConfigValueBuffer wide(kAccessoryChars);
  SettingTextToWide(library_, accessory->GetString(), wide, kNarrowBytes);
  library_->SetExport(kAccessoryPath, wide.Data());
  return 1;
}

// ---- stapling and the stapler choice --------------------------------------------------------------------

int GStaplingTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  const GFinishingTable& table = kStaplingTable;
  GValueAttribute* stapling = PrintingValue(settings, attrid::kStapleOption);
  if (stapling == nullptr) return 0;
  GConfigValueBuffer value(table.bufferLength);
  if (ReadConfigFeature(library_, table.path, value)) {
    // Stitching is the booklet maker's, not a staple position.
    GValueAttribute* target = value.Equals(u"Stitching") ? PrintingValue(settings, attrid::kBookletMaker) : stapling;
    if (target == nullptr) return 0;
    const GTokenRow* row = RowOfToken(table, value);
    // A value that was read but has no row ends the import here. The default staple place further
    // down is only for a feature the library refuses.
    if (row == nullptr) return 0;
    target->SetValue(row->code);
    const std::string* accessory = OutputAccessory(settings);
    // On the stitching finisher the same tokens stand for codes of their own: "1parallel" first
    // sets 1 and then 8, "2parallel" first 3 and then 9. Both are exported under the same tokens
    // again.
    if (accessory != nullptr && *accessory == kStitchingFinisher) {
      if (value.Equals(u"1parallel")) target->SetValue(8);
      if (value.Equals(u"2parallel")) target->SetValue(9);
    }
    AddChangeCopy(changes, target);
    return 1;
  }
  // Without the feature, a chosen stapler staples at its default place.
  const GValueAttribute* choice = PrintingValue(settings, attrid::kStapling);
  // This reads the stapler choice as it stands now, which is why GStaplerChoiceTranslator stores
  // its own value before it runs this translator.
  if (choice == nullptr || choice->GetValue() != 1) return 0;
  stapling->SetValue(1);
  if (changes != nullptr) changes->AddChild(new GValueAttribute(1, attrid::kStapleOption));
  return 1;
}

int GStaplingTranslator::SettingsToConfig(GObject* settings) {
  const GFinishingTable& table = kStaplingTable;
  const GValueAttribute* stapling = PrintingValue(settings, attrid::kStapleOption);
  const GValueAttribute* stitching = PrintingValue(settings, attrid::kBookletMaker);
  // The reverse of the "Stitching" import: staple option 7 alone would go out as "None", so it is
  // combined with the booklet maker's 1. The parent feature is set to "TRUE" as well, since
  // stitching is chosen below it.
  if (library_ != nullptr && stapling != nullptr && stitching != nullptr && stapling->GetValue() == 7 &&
      stitching->GetValue() == 1) {
    library_->SetExport(kStaplerChoicePath, u"TRUE");
    library_->SetExport(kStaplingPath, u"Stitching");
    return 1;
  }
  return ExportTable(library_, table, stapling);
}

// Imports the choice and then the stapling below it. Nothing is read unless the stapler is
// present. The result speaks only for the choice itself: with "Stitching" it is 0, although the
// stapling import may have set the booklet maker.
int GStaplerChoiceTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  const GFinishingTable& table = kStaplerChoiceTable;
  const GValueAttribute* stapler = PhysicalValue(settings, attrid::kStacker);
  if (stapler == nullptr || stapler->GetValue() == 0) return 0;
  GValueAttribute* choice = PrintingValue(settings, attrid::kStapling);
  if (choice == nullptr) return 0;
  GConfigValueBuffer value(table.bufferLength);
  if (!ReadConfigFeature(library_, table.path, value)) return 0;
  GConfigValueBuffer stapling(kStaplingTable.bufferLength);
  // The child feature is read ahead because "Stitching" changes the meaning of the parent's
  // "TRUE": it then asks for the booklet maker, and the stapling choice keeps its value.
  const bool stitching = ReadConfigFeature(library_, kStaplingPath, stapling) && stapling.Equals(u"Stitching");
  int matched = 0;
  if (!stitching) {
    if (const GTokenRow* row = RowOfToken(table, value)) {
      choice->SetValue(row->code);
      if (changes != nullptr) changes->AddChild(new GValueAttribute(row->code, attrid::kStapling));
      matched = 1;
    }
  }
  // Runs after the choice is stored. If the choice is now 1 and the tree offers no stapling
  // feature, the stapling translator falls back to staple option 1.
  GStaplingTranslator(library_, context_).ConfigToSettings(settings, changes);
  return matched;
}

int GStaplerChoiceTranslator::SettingsToConfig(GObject* settings) {
  const int result = ExportTable(library_, kStaplerChoiceTable, PrintingValue(settings, attrid::kStapling));
  // Comes second because, for a stitched booklet, the stapling export writes "TRUE" to the
  // StaplerChoice path and has to follow the choice's own token, which may be "FALSE".
  GStaplingTranslator(library_, context_).SettingsToConfig(settings);
  return result;
}

// ---- duplex ---------------------------------------------------------------------------------------------

int GPrintingDuplexTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  const GFinishingTable& table = kDuplexTable;
  if (!DuplexPossible(settings)) return 0;
  GConfigValueBuffer value(table.bufferLength);
  if (!ReadConfigFeature(library_, kDuplexPath, value)) return 0;
  const bool on = value.Equals(u"TRUE");
  // Reads the edge into the same buffer, so the lookup below sees the edge's token in place of
  // "TRUE". With "TRUE" and "ShortEdge" the row found is code 1; with "FALSE" the edge is not read
  // and the row is code 0.
  const bool edge = on && ReadConfigFeature(library_, kDuplexEdgePath, value);
  GValueAttribute* duplex = PrintingValue(settings, attrid::kDuplex);
  if (duplex == nullptr) return 0;
  int result = 0;
  const GTokenRow* row = RowOfToken(table, value);
  // An edge of no name: long-edge duplex stands in, and the edge's line is not taken.
  if (edge && row == nullptr) library_->NoteNotTaken(kDuplexEdgePath);
  // Duplex without an edge is long-edge duplex.
  if (row != nullptr || on) {
    duplex->SetValue(row != nullptr ? row->code : 2);
    AddChangeCopy(changes, duplex);
    result = 1;
  }
  // Tests the setting's current value, not this import's result, so duplex that was already on
  // gets the dependent steps too, even when the value read matched nothing.
  if (duplex->GetValue() != 0) {
    // Two-sided pages come back to front.
    if (GValueAttribute* order = PrintingValue(settings, attrid::kPrintOrder); order != nullptr && order->GetValue() == 0) {
      order->SetValue(1);
      AddChangeCopy(changes, order);
    }
    // Margins and scaling are only worth importing for two-sided output, so this runs after the
    // duplex value is settled. A change made there counts as a change of this import.
    result |= GAutoDuplexScalingTranslator(library_, context_).ConfigToSettings(settings, changes);
  }
  // Here any nonzero answer of the library is accepted when the lock is read, and adding the lock
  // alone is enough to report a change.
  if (ApplyLock(settings, kDuplexPath, attrid::kDuplex, true) != 0) result = 1;
  return result;
}

// Splits one code over two features: 1 becomes "TRUE" with the edge "ShortEdge", 0 becomes "FALSE"
// with no edge written. The scaling is exported afterwards whatever the duplex value is, and
// either export makes the result 1.
int GPrintingDuplexTranslator::SettingsToConfig(GObject* settings) {
  const GValueAttribute* duplex = PrintingValue(settings, attrid::kDuplex);
  int result = 0;
  if (library_ != nullptr && duplex != nullptr) {
    if (const GTokenRow* row = RowOfCode(kDuplexTable, duplex->GetValue())) {
      if (row->code != 0) {
        library_->SetExport(kDuplexPath, u"TRUE");
        library_->SetExport(kDuplexEdgePath, row->token);
      } else {
        library_->SetExport(kDuplexPath, u"FALSE");
      }
      result = 1;
    }
  }
  if (GAutoDuplexScalingTranslator(library_, context_).SettingsToConfig(settings) != 0) result = 1;
  return result;
}

int GAutoDuplexScalingTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  const GFinishingTable& table = kAutoScalingTable;
  if (!DuplexPossible(settings)) return 0;
  GValueAttribute* preserve = PrintingValue(settings, attrid::kSymmetricDuplexMargins);
  if (preserve == nullptr) return 0;
  GConfigValueBuffer value(table.bufferLength);
  if (!ReadConfigFeature(library_, kDuplexPath, value)) return 0;
  // The buffer is used again for the child feature, so the lookup sees the scaling value when
  // duplex is on. With duplex "TRUE" and scaling "TRUE" the setting becomes 0, with scaling
  // "FALSE" it becomes 1.
  const bool scaling = value.Equals(u"TRUE") && ReadConfigFeature(library_, kAutoScalingPath, value);
  // Duplex off reads "FALSE" too, and keeps the layout.
  const GTokenRow* row = RowOfToken(table, value);
  if (row == nullptr) {
    // The scaling line is noted only when it was really read; otherwise the unmatched value
    // belongs to the duplex feature.
    if (scaling) library_->NoteNotTaken(kAutoScalingPath);
    return 0;
  }
  preserve->SetValue(row->code);
  AddChangeCopy(changes, preserve);
  // Keeping the layout on two-sided pages also turns on the symmetric margins. The opposite does
  // not hold: a 0 leaves them as they are.
  if (preserve->GetValue() == 1) {
    if (GValueAttribute* symmetric = PrintingValue(settings, attrid::kSymmetricMargins)) {
      symmetric->SetValue(1);
      AddChangeCopy(changes, symmetric);
    }
  }
  return 1;
}

int GAutoDuplexScalingTranslator::SettingsToConfig(GObject* settings) {
  return ExportTable(library_, kAutoScalingTable,
                     PrintingValue(settings, attrid::kSymmetricDuplexMargins));
}

// ---- n-up and booklet -----------------------------------------------------------------------------------

int GNUpChoiceTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  const GFinishingTable& table = kNUpTable;
  // A booklet takes its own pages per sheet.
  if (const GValueAttribute* booklet = PrintingValue(settings, attrid::kBooklet); booklet != nullptr && booklet->GetValue() != 0)
    return 0;
  // The result is that of the pages per sheet alone. Page order and borders are imported next
  // whether or not a row matched, and their answers are not passed on.
  const int result = ImportTable(library_, table, PrintingValue(settings, attrid::kPagesPerSheet), changes);
  RunNUpDetail("GNUpPageOrderChoiceTranslator", settings, library_, changes, true);
  RunNUpDetail("GNUpBordersChoiceTranslator", settings, library_, changes, true);
  return result;
}

int GNUpChoiceTranslator::SettingsToConfig(GObject* settings) {
  const GValueAttribute* perSheet = PrintingValue(settings, attrid::kPagesPerSheet);
  const int result = ExportTable(library_, kNUpTable, perSheet);
  // One page per sheet has no order or borders to describe, so "OneUp" goes out alone. For
  // "FourUp" both details follow it.
  if (perSheet != nullptr && perSheet->GetValue() != 1) {
    RunNUpDetail("GNUpBordersChoiceTranslator", settings, library_, nullptr, false);
    RunNUpDetail("GNUpPageOrderChoiceTranslator", settings, library_, nullptr, false);
  }
  return result;
}

int GBookletPrintingChoiceTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  const GFinishingTable& table = kBookletTable;
  GValueAttribute* booklet = PrintingValue(settings, attrid::kBooklet);
  const int result = ImportTable(library_, table, booklet, changes);
  // A booklet prints one page per sheet side: an n-up choice already taken goes back to one.
  GValueAttribute* perSheet = PrintingValue(settings, attrid::kPagesPerSheet);
  // Together with the booklet test in GNUpChoiceTranslator this makes the result independent of
  // the order of the features. If "FourUp" came first, its 4 goes back to 1 here; if the booklet
  // came first, the n-up import is turned away.
  if (booklet != nullptr && booklet->GetValue() != 0 && perSheet != nullptr && perSheet->GetValue() != 1) {
    perSheet->SetValue(1);
    // An n-up entry already in the change list is corrected in place so that it agrees with the
    // setting, and no second entry is added.
    if (auto* entry = FindKind<GValueAttribute>(changes, attrid::kPagesPerSheet)) entry->SetValue(1);
  }
  return result;
}

int GBookletPrintingChoiceTranslator::SettingsToConfig(GObject* settings) {
  return ExportTable(library_, kBookletTable, PrintingValue(settings, attrid::kBooklet));
}

// ---- straight paper path and folding --------------------------------------------------------------------

int GStraightPaperPathTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  const GFinishingTable& table = kStraightPaperPathTable;
  const GValueAttribute* manual = PhysicalValue(settings, attrid::kManualDuplex);
  // Only the import depends on manual duplex being allowed; the export writes whatever value the
  // setting holds.
  if (manual == nullptr || manual->GetValue() == 0) return 0;
  return ImportTable(library_, table, PrintingValue(settings, attrid::kStraightPaperPath), changes);
}

int GStraightPaperPathTranslator::SettingsToConfig(GObject* settings) {
  return ExportTable(library_, kStraightPaperPathTable, PrintingValue(settings, attrid::kStraightPaperPath));
}

int GFoldingTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  const GFinishingTable& table = kFoldingTable;
  // The finishing mode below is touched only after a folding token was recognised, so an unread or
  // unknown value leaves both settings alone. The mode itself gets no change entry.
  if (ImportTable(library_, table, PrintingValue(settings, attrid::kFold), changes) == 0) return 0;
  if (GValueAttribute* mode = PhysicalValue(settings, attrid::kFinishingMode)) mode->SetValue(3);
  return 1;
}

int GFoldingTranslator::SettingsToConfig(GObject* settings) {
  return ExportTable(library_, kFoldingTable, PrintingValue(settings, attrid::kFold));
}

// ---- punch unit and post-insertion kit ------------------------------------------------------------------

GPunchUnitTypeTranslator::GPunchUnitTypeTranslator(GConfigExchangeLibrary* library, GDriverContext* context,
                                                   const std::u16string& feature)
    : GConfigTranslator(library, context) {
  // Finds the setting and the path once, so that the import and export serve either feature with
  // the same code. The name comes from the factory, which makes this class for both.
  for (const PunchFeature& row : kPunchFeatures) {
    if (feature != row.feature) continue;
    attribute_ = row.attribute;
    path_ = row.path;
    break;
  }
}

int GPunchUnitTypeTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  GObject* physical = FindInTree(settings, kPhysicalSettings);
  if (physical == nullptr || path_ == nullptr) return 0;
  GConfigValueBuffer value;
  if (!ReadConfigFeature(library_, path_, value)) return 0;
  // "none" is how the driver exports a missing unit: it reads back as none.
  const bool none = value.Equals(u"None") || value.Equals(u"none");
  GObject* setting = physical->FindById(attribute_);
  if (setting == nullptr) return 0;
  // The model may keep this setting as a number or as text. A number can only tell installed (1)
  // from missing (0), so the unit's name is lost and the export has to find it elsewhere; a text
  // keeps the name itself and is empty when the unit is missing.
  if (setting->IsKindOf(GValueAttribute::kClassId)) {
    static_cast<GValueAttribute*>(setting)->SetValue(none ? 0 : 1);
  } else if (setting->IsKindOf(GStringAttribute::kClassId)) {
    GConfigTextBuffer narrow(kNarrowBytes);
    if (!none) library_->WideToChar(narrow.Data(), value.Data());
    static_cast<GStringAttribute*>(setting)->SetString(none ? std::string() : narrow.Text());
  } else {
    return 0;
  }
  AddChangeCopy(changes, setting);
  return 1;
}

int GPunchUnitTypeTranslator::SettingsToConfig(GObject* settings) {
  GObject* setting = FindInTree(FindInTree(settings, kPhysicalSettings), attribute_);
  // Covers a translator made with an unknown feature name too: it has neither a path nor a setting
  // to export.
  if (setting == nullptr || library_ == nullptr || path_ == nullptr || attribute_ == 0) return 0;
  GConfigValueBuffer wide;
  if (auto* text = dynamic_cast<GStringAttribute*>(setting)) {
    if (text->GetString().empty()) {
      library_->SetExport(path_, u"none");
      return 1;
    }
    SettingTextToWide(library_, text->GetString(), wide, kNarrowBytes);
    library_->SetExport(path_, wide.Data());
    return 1;
  }
  auto* value = dynamic_cast<GValueAttribute*>(setting);
  if (value == nullptr) return 0;
  if (value->GetValue() == 0) {
    library_->SetExport(path_, u"none");
    return 1;
  }
  // An installed unit exports the model the outside agent reported for it; the last entry decides.
  GObject* printer = context_ != nullptr ? context_->GetPrinterSettings() : nullptr;
  GObject* models = FindInTree(FindInTree(printer, attrid::kInstalledOptions), attrid::kOptionModels);
  // Without a context, printer settings or a list of models there is no name to give for an
  // installed unit, so nothing is written and the answer is 0.
  if (models == nullptr) return 0;
  int result = 0;
  std::unique_ptr<GIterator> it = models->CreateIterator();
  while (it && it->Next()) {
    GObject* entry = it->Current();
    const auto* id = FindKind<GValueAttribute>(entry, attrid::kOptionSetting);
    const auto* model = FindKind<GStringAttribute>(entry, attrid::kOptionModel);
    // The list serves several options, and an entry counts only when its setting id is this
    // translator's own. The walk does not stop at a match, and each further match writes the same
    // path again.
    if (id == nullptr || model == nullptr || id->GetValue() != attribute_) continue;
    SettingTextToWide(library_, model->GetString(), wide, kNarrowBytes);
    library_->SetExport(path_, wide.Data());
    result = 1;
  }
  return result;
}

// ---- the factory's part ---------------------------------------------------------------------------------

namespace {

// The features these translators serve, each with its maker; the context goes only to the translators
// that read the printer model.
using Maker = std::unique_ptr<GConfigTranslator> (*)(const std::u16string& feature, GConfigExchangeLibrary* library,
                                                     GDriverContext* context);
template <typename T>
std::unique_ptr<GConfigTranslator> Make(const std::u16string&, GConfigExchangeLibrary* library, GDriverContext*) {
  // The context is dropped here, and the translators that these in turn create get none either. A
  // translator that starts to use its context has to be moved to MakeWithContext in the table.
  return std::make_unique<T>(library, nullptr);
}
template <typename T>
std::unique_ptr<GConfigTranslator> MakeWithContext(const std::u16string&, GConfigExchangeLibrary* library,
                                                   GDriverContext* context) {
  return std::make_unique<T>(library, context);
}
// Has a maker of its own because the constructor needs the feature name to tell the punch unit
// from the post-insertion kit.
std::unique_ptr<GConfigTranslator> MakePunchUnit(const std::u16string& feature, GConfigExchangeLibrary* library,
                                                 GDriverContext* context) {
  return std::make_unique<GPunchUnitTypeTranslator>(library, context, feature);
}

struct FeatureMaker {
  const char16_t* feature;
  Maker make;
};
// The names are the last parts of the feature paths, and each appears once, so the order of the
// rows does not affect which translator is made.
constexpr FeatureMaker kMakers[] = {
    {u"Duplex", Make<GPrintingDuplexTranslator>},
    {u"AccessoryOutputBins", MakeWithContext<GAccessoryOutputBinsTranslator>},
    {u"StaplerChoice", Make<GStaplerChoiceTranslator>},
    {u"Stapling", Make<GStaplingTranslator>},
    {u"OutputBin", Make<GOutputBinTranslator>},
    {u"NUpChoice", Make<GNUpChoiceTranslator>},
    {u"BookletPrintingChoice", Make<GBookletPrintingChoiceTranslator>},
    {u"StraightPaperPath", Make<GStraightPaperPathTranslator>},
    {u"QXAutoDuplexScaling", Make<GAutoDuplexScalingTranslator>},
    {u"QXPostInsertionKit", MakePunchUnit},
    {u"Folding", Make<GFoldingTranslator>},
    {u"QXPunchUnitType", MakePunchUnit},
};

}  // namespace

// The name has to match exactly, upper and lower case included. The caller owns the new translator
// but keeps the library and the context, which have to outlive it; an unknown name gives none.
std::unique_ptr<GConfigTranslator> CreateFinishingTranslator(const std::u16string& featureName,
                                                             GConfigExchangeLibrary* library, GDriverContext* context) {
  for (const FeatureMaker& maker : kMakers)
    if (featureName == maker.feature) return maker.make(featureName, library, context);
  return nullptr;
}
