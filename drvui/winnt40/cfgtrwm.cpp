/*
 * Carries the chosen watermark and its look between the configuration tree and the settings. An
 * import matches the watermark token, finds the list entry with that number, takes over its name
 * and number, and then runs six detail translators that write to the current watermark. Because
 * the details touch only that shared object, the finished look is copied into the list entry last.
 * An export runs the other way and reads the look from the list entry, except for the page choice,
 * which stays with the current watermark. Values that were set are also copied into the caller's
 * change list.
 */
#include "cfgtrwm.h"

#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "cfgxlib.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "core/wmrecord.h"

namespace {

constexpr char16_t kWatermarksPath[] = u"printing/Watermarks";
constexpr char16_t kCustomAnglePath[] = u"printing/Watermarks/WMFontEscapement/WMCustomAngle";
// Buffer size for the watermark token; the detail translators use the buffer's default size.
constexpr size_t kWatermarksBuffer = 128;

// The look a current watermark gets where it lacks a value: a very light grey diagonal "Arial" text in
// the regular style on no pages.
constexpr int16_t kInitialShade = 224;
// Used for red, green and blue alike. A colour created this way is 224, 224, 224, which matches no
// row of the colour table, so it exports nothing.
constexpr int16_t kInitialColor = 224;
constexpr int16_t kInitialStyle = 0;
constexpr int16_t kInitialPages = 2;
constexpr int16_t kInitialAngleKind = 1;
constexpr int16_t kInitialAngle = 0;
constexpr int16_t kInitialCharSet = 0;
constexpr char kInitialFont[] = "Arial";
// The angle choice that carries an angle of its own, and the angles it takes.
constexpr int16_t kCustomAngleKind = 4;
// The limit itself is accepted: 360 is taken, 361 is not.
constexpr int32_t kLargestAngle = 360;

// The watermark number of no watermark, and the page choice of every page.
constexpr int16_t kNoWatermark = 0;
constexpr int16_t kAllPages = 0;
// The code is the number by which the import looks up the list entry, so it has to agree with the
// numbers of the list's records.
constexpr GTokenRow kWatermarkRows[] = {{0, u"None"}, {1, u"Confidential"}, {2, u"Draft"}, {3, u"Sample"}};
// Export needs an exact code. A shade of 224 goes out as "VeryLight", while one between two steps,
// such as 200, has no token and is not exported.
constexpr GTokenRow kShadeRows[] = {{232, u"Lightest Color"}, {255, u"Lightest"}, {224, u"VeryLight"},
                                    {192, u"Light"},          {160, u"MediumLight"}, {128, u"Medium"},
                                    {96, u"MediumDark"},      {64, u"Dark"},         {32, u"VeryDark"},
                                    {0, u"Darkest"}};
// The codes are compared as whole numbers, not bit by bit: 3 is bold and italic together, but 5
// (bold and underline) has no row and is not exported.
constexpr GTokenRow kStyleRows[] = {{0, u"Regular"}, {1, u"Bold"},      {2, u"Italic"},
                                    {3, u"BoldItalic"}, {4, u"Underline"}, {8, u"Strikeout"}};
constexpr GTokenRow kPagesRows[] = {{2, u"NoPages"}, {0, u"AllPages"}, {1, u"FirstPageOnly"}};
// The code of "Custom" must stay equal to kCustomAngleKind, which decides whether the angle below
// this feature is read or written.
constexpr GTokenRow kAngleRows[] = {{0, u"Horizontal"}, {1, u"Diagonal"}, {2, u"Vertical"}, {3, u"TopDiagonal"},
                                    {4, u"Custom"}};
// The narrow name is what the settings hold and the wide token is what the tree holds; both sides
// are compared exactly, so a font outside these rows is neither imported nor exported.
constexpr GWMFontRow kFontRows[] = {{"Times New Roman", u"Times New Roman"},
                                    {"Courier New", u"Courier New"},
                                    {"Helvetica", u"Helvetica"},
                                    {"Arial", u"Arial"}};
constexpr GWMColorRow kColorRows[] = {{u"Gray", 255, 255, 255},  {u"Red", 255, 0, 0},    {u"Yellow", 255, 255, 0},
                                      {u"Blue", 0, 0, 255},      {u"Green", 0, 255, 0},  {u"Cyan", 0, 255, 255},
                                      {u"Magenta", 255, 0, 255}};

// The order is red, green, blue: the colour translator indexes its own arrays by the position in
// this one.
constexpr int32_t kColorIds[] = {attrid::kWatermarkRed, attrid::kWatermarkGreen, attrid::kWatermarkBlue};

// The values the current watermark gives back to its list entry after an import, in this order (those
// the entry holds).
constexpr int32_t kCopiedBack[] = {attrid::kWatermarkSize,      attrid::kWatermarkNumber,   attrid::kWatermarkShade,
                                   attrid::kWatermarkStyle,     attrid::kWatermarkPages,    attrid::kWatermarkAngleKind,
                                   attrid::kWatermarkAngle,     attrid::kWatermarkRed,      attrid::kWatermarkGreen,
                                   attrid::kWatermarkBlue,      attrid::kWatermarkCharSet,  attrid::kWatermarkFont};

// The value of the watermark, created with `initial` when it lacks one.
GValueAttribute* ValueOrCreate(GObject* watermark, int32_t id, int16_t initial) {
  // The watermark must not be null, since a missing value is added to it as a child. A value that
  // is already there keeps its number; `initial` counts only on creation.
  if (auto* found = FindKind<GValueAttribute>(watermark, id)) return found;
  auto* created = new GValueAttribute(initial, id);
  watermark->AddChild(created);
  return created;
}

// Gives the entry the current watermark's value of `id` where the entry has that value; nothing when
// either lacks it. A value the entry lacks is none the list's records hold (the page choice is the
// current watermark's alone): a record given one more would be stored as no record reads back.
void CopyBack(GObject* watermark, GObject* entry, int32_t id) {
  GObject* source = watermark->FindById(id);
  if (source == nullptr) return;
  GObject* target = entry->FindById(id);
  auto* sourceValue = dynamic_cast<GValueAttribute*>(source);
  auto* sourceText = dynamic_cast<GStringAttribute*>(source);
  // A cast of a null target gives null, so an entry without this value falls through both
  // branches. Numbers are copied only to numbers and texts only to texts; a mixed pair changes
  // nothing.
  if (auto* value = dynamic_cast<GValueAttribute*>(target); value != nullptr && sourceValue != nullptr) {
    value->SetValue(sourceValue->GetValue());
  } else if (auto* text = dynamic_cast<GStringAttribute*>(target); text != nullptr && sourceText != nullptr) {
    text->SetString(sourceText->GetString());
  }
}

}  // namespace

GObject* CurrentWatermark(GObject* settings) {
  // Searches in two steps, so a watermark object outside the printing document is not picked up.
  GObject* document = FindInTree(settings, attrid::kPrintingDocument);
  return document != nullptr ? document->FindById(attrid::kWatermark) : nullptr;
}

// ---- one value of the look ------------------------------------------------------------------------------

GWMValueTranslator::GWMValueTranslator(GConfigExchangeLibrary* library, const char16_t* path, int32_t attribute,
                                       int16_t initial, std::span<const GTokenRow> rows)
    : GConfigTranslator(library, nullptr), path_(path), attribute_(attribute), initial_(initial), rows_(rows) {
  // The row loops of the import and export run up to this inherited count. The largest table here
  // has ten rows, so the narrowing loses nothing.
  rowCount_ = static_cast<uint16_t>(rows.size());
}

GValueAttribute* GWMValueTranslator::ImportValue(GObject* settings, GAttributeComposite* changes) {
  GObject* watermark = CurrentWatermark(settings);
  if (watermark == nullptr) return nullptr;
  // Created before the tree is read: even when the feature is absent, the current watermark ends
  // up with a value, and only the null result tells that nothing was imported.
  GValueAttribute* value = ValueOrCreate(watermark, attribute_, initial_);
  GConfigValueBuffer token;
  if (!ReadConfigFeature(library_, path_, token)) return nullptr;
  for (uint16_t i = 0; i < rowCount_; ++i) {
    // For the shade, the token "Dark" finds the row with code 64, which becomes the value.
    if (!token.Equals(rows_[i].token)) continue;
    value->SetValue(rows_[i].code);
    // The copy is made after the value is set, so the change list carries the new number.
    AddChangeCopy(changes, value);
    return value;
  }
  // The feature was read but its token has no row. The value keeps its number, and the note makes
  // the exchange list this path among those not taken.
  library_->NoteNotTaken(path_);
  return nullptr;
}

int GWMValueTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  return ImportValue(settings, changes) != nullptr ? 1 : 0;
}

int GWMValueTranslator::SettingsToConfig(GObject* source) {
  // Looks in the object handed in and not in the current watermark, which lets the caller export
  // from a list entry.
  auto* value = FindKind<GValueAttribute>(source, attribute_);
  if (value == nullptr || library_ == nullptr) return 0;
  for (uint16_t i = 0; i < rowCount_; ++i) {
    // The first row with this code gives the token. The answer 1 means that a row was found; what
    // SetExport answers is not passed on.
    if (rows_[i].code != value->GetValue()) continue;
    library_->SetExport(path_, rows_[i].token);
    return 1;
  }
  return 0;
}

GWMShadeLevelTranslator::GWMShadeLevelTranslator(GConfigExchangeLibrary* library)
    : GWMValueTranslator(library, u"printing/Watermarks/WMShadeLevel", attrid::kWatermarkShade, kInitialShade,
                         kShadeRows) {}

GWMFontStyleTranslator::GWMFontStyleTranslator(GConfigExchangeLibrary* library)
    : GWMValueTranslator(library, u"printing/Watermarks/WMFontStyle", attrid::kWatermarkStyle, kInitialStyle,
                         kStyleRows) {}

GWMFirstPageOnlyTranslator::GWMFirstPageOnlyTranslator(GConfigExchangeLibrary* library)
    : GWMValueTranslator(library, u"printing/Watermarks/WMFirstPageOnly", attrid::kWatermarkPages, kInitialPages,
                         kPagesRows) {}

// ---- angle ------------------------------------------------------------------------------------------------

GWMFontEscapementTranslator::GWMFontEscapementTranslator(GConfigExchangeLibrary* library)
    : GWMValueTranslator(library, u"printing/Watermarks/WMFontEscapement", attrid::kWatermarkAngleKind,
                         kInitialAngleKind, kAngleRows) {}

int GWMFontEscapementTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  // The base import sets the choice first, because the choice decides whether an angle is read at
  // all.
  GValueAttribute* kind = ImportValue(settings, changes);
  if (kind == nullptr) return 0;
  if (kind->GetValue() != kCustomAngleKind) return 1;
  // The current watermark cannot be null here: ImportValue has just found a value in it.
  GValueAttribute* angle = ValueOrCreate(CurrentWatermark(settings), attrid::kWatermarkAngle, kInitialAngle);
  const std::optional<int32_t> number = ReadConfigNumber(library_, kCustomAnglePath, cfgxchg::kValueChars);
  // The choice "Custom" set above stays in the settings and in the change list; the 0 only reports
  // that no angle came with it.
  if (!number) return 0;
  const int32_t degrees = *number;
  // No angle (or a number whose low half is zero) leaves the angle; one outside its range is refused.
  if ((degrees & 0xFFFF) == 0 || degrees < 0 || degrees > kLargestAngle) {
    library_->NoteNotTaken(kCustomAnglePath);
    return 0;
  }
  // The range check comes before this cast, so the number is between 1 and 360 and fits 16 bits
  // unchanged.
  angle->SetValue(static_cast<int16_t>(degrees));
  AddChangeCopy(changes, angle);
  return 1;
}

int GWMFontEscapementTranslator::SettingsToConfig(GObject* source) {
  if (GWMValueTranslator::SettingsToConfig(source) == 0) return 0;
  // Not null: the base export answers 1 only after it found this value in the same source.
  auto* kind = FindKind<GValueAttribute>(source, attrid::kWatermarkAngleKind);
  if (kind->GetValue() != kCustomAngleKind) return 1;
  auto* angle = FindKind<GValueAttribute>(source, attrid::kWatermarkAngle);
  // A custom choice without an angle value is written as 0.
  return WriteConfigNumber(library_, kCustomAnglePath, angle != nullptr ? angle->GetValue() : 0) ? 1 : 0;
}

// ---- font -------------------------------------------------------------------------------------------------

GWMFontTranslator::GWMFontTranslator(GConfigExchangeLibrary* library) : GConfigTranslator(library, nullptr) {
  rowCount_ = static_cast<uint16_t>(std::size(kFontRows));
}

std::span<const GWMFontRow> GWMFontTranslator::Rows() { return kFontRows; }

int GWMFontTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  GObject* watermark = CurrentWatermark(settings);
  if (watermark == nullptr) return 0;
  auto* font = FindKind<GStringAttribute>(watermark, attrid::kWatermarkFont);
  // The character set is created only along with a missing font, so a watermark that already has a
  // font is not given one here.
  if (font == nullptr) {
    font = new GStringAttribute(kInitialFont, attrid::kWatermarkFont);
    watermark->AddChild(font);
    ValueOrCreate(watermark, attrid::kWatermarkCharSet, kInitialCharSet);
  }
  GConfigValueBuffer token;
  if (!ReadConfigFeature(library_, u"printing/Watermarks/WMFont", token)) return 0;
  for (uint16_t i = 0; i < rowCount_; ++i) {
    if (!token.Equals(kFontRows[i].token)) continue;
    // Only the name changes; the character set keeps its value and is not added to the changes.
    font->SetText(kFontRows[i].name);
    AddChangeCopy(changes, font);
    return 1;
  }
  library_->NoteNotTaken(u"printing/Watermarks/WMFont");
  return 0;
}

int GWMFontTranslator::SettingsToConfig(GObject* source) {
  auto* font = FindKind<GStringAttribute>(source, attrid::kWatermarkFont);
  if (font == nullptr || library_ == nullptr) return 0;
  for (uint16_t i = 0; i < rowCount_; ++i) {
    if (font->GetString() != kFontRows[i].name) continue;
    library_->SetExport(u"printing/Watermarks/WMFont", kFontRows[i].token);
    return 1;
  }
  return 0;
}

// ---- colour -----------------------------------------------------------------------------------------------

GWMColorTranslator::GWMColorTranslator(GConfigExchangeLibrary* library) : GConfigTranslator(library, nullptr) {
  rowCount_ = static_cast<uint16_t>(std::size(kColorRows));
}

std::span<const GWMColorRow> GWMColorTranslator::Rows() { return kColorRows; }

int GWMColorTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  GObject* watermark = CurrentWatermark(settings);
  if (watermark == nullptr) return 0;
  std::array<GValueAttribute*, 3> rgb{};
  // The three components are completed before the tree is read, so the row loop can set them
  // without checking for null.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = ValueOrCreate(watermark, kColorIds[i], kInitialColor);
  GConfigValueBuffer token;
  if (!ReadConfigFeature(library_, u"printing/Watermarks/WMColor", token)) return 0;
  for (uint16_t i = 0; i < rowCount_; ++i) {
    const GWMColorRow& row = kColorRows[i];
    if (!token.Equals(row.token)) continue;
    rgb[0]->SetValue(row.red);
    rgb[1]->SetValue(row.green);
    rgb[2]->SetValue(row.blue);
    // Three separate copies, appended in the order red, green, blue.
    for (GValueAttribute* value : rgb) AddChangeCopy(changes, value);
    return 1;
  }
  library_->NoteNotTaken(u"printing/Watermarks/WMColor");
  return 0;
}

int GWMColorTranslator::SettingsToConfig(GObject* source) {
  if (library_ == nullptr) return 0;
  std::array<int16_t, 3> rgb{};
  for (size_t i = 0; i < rgb.size(); ++i) {
    auto* value = FindKind<GValueAttribute>(source, kColorIds[i]);
    // A missing component counts as 0: red 255 and green 255 without a blue value still give
    // "Yellow". An object with no colour at all becomes 0, 0, 0, which has no row.
    rgb[i] = value != nullptr ? value->GetValue() : 0;
  }
  for (uint16_t i = 0; i < rowCount_; ++i) {
    const GWMColorRow& row = kColorRows[i];
    if (row.red != rgb[0] || row.green != rgb[1] || row.blue != rgb[2]) continue;
    library_->SetExport(u"printing/Watermarks/WMColor", row.token);
    return 1;
  }
  return 0;
}

// ---- the watermark ----------------------------------------------------------------------------------------

GWatermarksTranslator::GWatermarksTranslator(GConfigExchangeLibrary* library, GDriverContext* context)
    : GConfigTranslator(library, context) {
  rowCount_ = static_cast<uint16_t>(std::size(kWatermarkRows));
}

std::span<const GTokenRow> GWatermarksTranslator::Rows() { return kWatermarkRows; }

int GWatermarksTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  GObject* watermark = CurrentWatermark(settings);
  auto* name = FindKind<GStringAttribute>(watermark, attrid::kWatermarkChosenName);
  auto* number = FindKind<GValueAttribute>(watermark, attrid::kWatermarkNumber);
  // Name and number identify the choice together, so the import does not start unless the current
  // watermark has both.
  if (name == nullptr || number == nullptr) return 0;
  GConfigValueBuffer token(kWatermarksBuffer);
  if (!ReadConfigFeature(library_, kWatermarksPath, token)) return 0;
  const GTokenRow* matched = nullptr;
  for (uint16_t i = 0; i < rowCount_ && matched == nullptr; ++i)
    if (token.Equals(kWatermarkRows[i].token)) matched = &kWatermarkRows[i];
  // No note is made here, because the import loop itself lists a feature whose translator answers
  // 0.
  if (matched == nullptr) return 0;

  GObject* list = FindInTree(settings, attrid::kWatermarkList);
  GObject* entry = wmrecord::FindRecordByNumber(list, matched->code);
  if (entry != nullptr) {
    auto* entryName = FindKind<GStringAttribute>(entry, attrid::kWatermarkEntryName);
    // The name comes from the same entry as the number, since the export finds the entry again by
    // this name. An entry without a name gives an empty one.
    name->SetString(entryName != nullptr ? entryName->GetString() : std::string());
    number->SetValue(matched->code);
    AddChangeCopy(changes, name);
    AddChangeCopy(changes, number);
  }
  // The details need the list to exist but not a matching entry; without an entry they still
  // change the current watermark.
  if (list != nullptr) {
    GWMShadeLevelTranslator(library_).ConfigToSettings(settings, changes);
    GWMFontStyleTranslator(library_).ConfigToSettings(settings, changes);
    // The answer is kept because 0 covers both a missing page feature and an unknown token, and
    // either one calls for the step below.
    const bool pagesChosen = GWMFirstPageOnlyTranslator(library_).ConfigToSettings(settings, changes) != 0;
    // A watermark chosen without a choice of pages prints on every page: the initial choice of none
    // would leave the chosen watermark unprinted.
    if (entry != nullptr && matched->code != kNoWatermark && !pagesChosen) {
      // With "Draft" and no page choice in the tree, the pages translator has just created the
      // value with 2, and it becomes 0 here.
      GValueAttribute* pages = ValueOrCreate(watermark, attrid::kWatermarkPages, kInitialPages);
      pages->SetValue(kAllPages);
      AddChangeCopy(changes, pages);
    }
    GWMFontEscapementTranslator(library_).ConfigToSettings(settings, changes);
    GWMFontTranslator(library_).ConfigToSettings(settings, changes);
    GWMColorTranslator(library_).ConfigToSettings(settings, changes);
  }
  if (entry != nullptr) {
    // Must follow all detail translators. Copied earlier, the entry would keep its former look,
    // and the export, which reads the entry, would write that one.
    for (int32_t id : kCopiedBack) CopyBack(watermark, entry, id);
  }
  // The watermark token was recognised, and that alone decides the answer; details that were
  // refused have left notes of their own.
  return 1;
}

int GWatermarksTranslator::SettingsToConfig(GObject* settings) {
  GObject* watermark = CurrentWatermark(settings);
  auto* number = FindKind<GValueAttribute>(watermark, attrid::kWatermarkNumber);
  if (number == nullptr || library_ == nullptr) return 0;
  int result = 0;
  for (uint16_t i = 0; i < rowCount_ && result == 0; ++i) {
    if (kWatermarkRows[i].code != number->GetValue()) continue;
    // Here the library has to accept the token: unless SetExport answers 1, the details below are
    // not exported.
    if (library_->SetExport(kWatermarksPath, kWatermarkRows[i].token) == 1) result = 1;
  }
  // The number 0 is the choice of no watermark, which has no look to export.
  if (result == 0 || number->GetValue() == 0) return result;
  // The entry is found by the chosen name, not by the number; without a name or a match only the
  // watermark token is exported.
  auto* name = FindKind<GStringAttribute>(watermark, attrid::kWatermarkChosenName);
  GObject* entry =
      name != nullptr ? wmrecord::FindRecord(FindInTree(settings, attrid::kWatermarkList), name->GetString()) : nullptr;
  if (entry != nullptr) {
    GWMFontTranslator(library_).SettingsToConfig(entry);
    GWMShadeLevelTranslator(library_).SettingsToConfig(entry);
    GWMColorTranslator(library_).SettingsToConfig(entry);
    // Read from the current watermark, unlike its neighbours, because the list's entries hold no
    // page choice.
    GWMFirstPageOnlyTranslator(library_).SettingsToConfig(watermark);
    GWMFontStyleTranslator(library_).SettingsToConfig(entry);
    GWMFontEscapementTranslator(library_).SettingsToConfig(entry);
  }
  return result;
}
