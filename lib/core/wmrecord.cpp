/*
 * Builds the records a watermark list starts with, finds records by name or number, and checks or
 * corrects their fields. One constant table drives both directions: AddBuiltInRecords turns its
 * rows into attribute composites, and NumberOfName maps a name back to a row's number. Cut is the
 * common measure of text length: Bound shortens with it, IsWithinBounds tests with it and
 * FindRecord compares through it, so the three agree on what a stored name looks like. Nothing is
 * kept between calls; the state lives in the attributes of the records passed in.
 */
#include "core/wmrecord.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/attrib.h"
#include "core/attrids.h"
#include "core/charset.h"
#include "core/object.h"
#include "core/strconv.h"
#include "core/valattr.h"

namespace wmrecord {
namespace {

// The string-table entries of the built-in records: messages, then sizes in points.
constexpr uint32_t kNoneText = 11060;
constexpr uint32_t kConfidentialText = 11074;
constexpr uint32_t kDraftText = 11075;
constexpr uint32_t kSampleText = 11076;
constexpr uint32_t kNoneSize = 11077;
constexpr uint32_t kConfidentialSize = 11078;
constexpr uint32_t kSampleSize = 11079;
constexpr uint32_t kDraftSize = 11080;
constexpr int16_t kRegular = 0;
constexpr int16_t kBold = 1;
// The angle kind of the built-in records.
constexpr int16_t kDiagonal = 1;

// Row order is the order of the list, not of the numbers (0, 1, 3, 2). The unnamed row must stay
// first, because NumberOfName reads it as kBuiltIn[0].
constexpr GBuiltInWatermark kBuiltIn[] = {
    {0, false, kNoneText, " (none)", kRegular, kNoneSize, 80},
    {1, true, kConfidentialText, "Confidential", kBold, kConfidentialSize, 90},
    {3, true, kSampleText, "SAMPLE", kBold, kSampleSize, 140},
    {2, true, kDraftText, "Draft", kBold, kDraftSize, 220},
};

// The faces of the built-in records by code page: the face with platform category 2, and otherwise.
struct GFaceChoice {
  uint16_t codePage;
  const char16_t* categoryTwoFace;
  const char16_t* face;
};
constexpr char16_t kArial[] = u"Arial";
// A code page without a row here keeps the Arial that BuiltInFont starts from, so only exceptions
// need an entry.
constexpr GFaceChoice kFaces[] = {
    {932, u"\uFF2D\uFF33 \u660E\u671D", u"\uFF2D\uFF33 \uFF30\u660E\u671D"},
    {936, u"\u5B8B\u4F53", u"\u5B8B\u4F53"},
    {949, u"\uBC14\uD0D5\uCCB4", u"\uBC14\uD0D5"},
    {950, u"\u7D30\u660E\u9AD4", u"\u65B0\u7D30\u660E\u9AD4"},
    {1250, u"Arial CE", kArial},
    {1251, u"Arial Cyr", kArial},
};
constexpr int32_t kFixedPitchCategory = 2;
constexpr uint16_t kUnicodeCodePage = 1200;
constexpr uint16_t kWesternCodePage = 1252;

// The first half of a UTF-16 pair; a cut right after it would leave half a character.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

void CutString(GObject* record, int32_t id, size_t limit) {
  // Comparing bytes with a character limit is only a quick filter: text of no more bytes than the
  // limit cannot be too long, and Cut decides the rest. A record without the field is left as it
  // is.
  auto* text = FindKind<GStringAttribute>(record, id);
  if (text != nullptr && text->GetString().size() > limit) text->SetString(Cut(text->GetString(), limit));
}

// The record's name when it has one.
const std::string* NameOf(GObject* record) {
  // Null means the name attribute is missing, which differs from an empty name: the " (none)"
  // record has the attribute with empty text. The pointer refers to the attribute's own string, so
  // use it before the name or the record changes.
  auto* name = FindKind<GStringAttribute>(record, attrid::kWatermarkEntryName);
  return name != nullptr ? &name->GetString() : nullptr;
}

}  // namespace

std::span<const GBuiltInWatermark> BuiltInWatermarks() { return kBuiltIn; }

GAttributeComposite* MakeBuiltInRecord(const GBuiltInWatermark& mark, const std::string& text, const std::string& face,
                                       int16_t charSet, int16_t size, int16_t color) {
  // Returned as a plain pointer for the caller to place; AddBuiltInRecords hands it straight to
  // the list.
  auto* record = new GAttributeComposite(attrid::kWatermarkRecord);
  // An unnamed record still gets a name attribute, with empty text. Without it FindRecordByNumber
  // would skip the record, and number 0 would find nothing.
  record->AddChild(new GStringAttribute(mark.named ? text : std::string(), attrid::kWatermarkEntryName));
  record->AddChild(new GStringAttribute(text, attrid::kWatermarkText));
  record->AddChild(new GStringAttribute(face, attrid::kWatermarkFont));
  record->AddChild(new GValueAttribute(charSet, attrid::kWatermarkCharSet));
  record->AddChild(new GValueAttribute(mark.style, attrid::kWatermarkStyle));
  record->AddChild(new GValueAttribute(0, attrid::kWatermarkReserved));
  record->AddChild(new GValueAttribute(size, attrid::kWatermarkSize));
  record->AddChild(new GValueAttribute(0, attrid::kWatermarkWidth));
  record->AddChild(new GValueAttribute(kDiagonal, attrid::kWatermarkAngleKind));
  record->AddChild(new GValueAttribute(0, attrid::kWatermarkAngle));
  record->AddChild(new GValueAttribute(0, attrid::kWatermarkExtra1));
  record->AddChild(new GValueAttribute(0, attrid::kWatermarkExtra2));
  for (int32_t id : {attrid::kWatermarkShade, attrid::kWatermarkRed, attrid::kWatermarkGreen, attrid::kWatermarkBlue})
    record->AddChild(new GValueAttribute(color, id));
  record->AddChild(new GValueAttribute(mark.number, attrid::kWatermarkNumber));
  return record;
}

GBuiltInFont BuiltInFont(uint16_t codePage, int32_t platformCategory) {
  // Only the character set lookup replaces 1200 by 1252. The face loop below compares the code
  // page as given, and since 1200 has no row it ends with Arial.
  GBuiltInFont font{kArial, CodePageToCharset(codePage == kUnicodeCodePage ? kWesternCodePage : codePage)};
  for (const GFaceChoice& choice : kFaces) {
    // For example, 1250 gives "Arial CE" with category 2 and plain Arial with any other category.
    if (choice.codePage == codePage) font.face = platformCategory == kFixedPitchCategory ? choice.categoryTwoFace : choice.face;
  }
  return font;
}

void AddBuiltInRecords(GObject* list, const GBuiltInFont& font, int16_t color, const StringLoader& load) {
  if (list == nullptr) return;
  const std::string face = WideToNarrow(font.face);
  for (const GBuiltInWatermark& mark : kBuiltIn) {
    // The loader may be an empty function, and calling one throws, so it is tested before each
    // use.
    const std::u16string loaded = load ? load(mark.textString) : std::u16string();
    const std::string text = loaded.empty() ? std::string(mark.text) : WideToNarrow(loaded);
    const std::u16string sizeText = load ? load(mark.sizeString) : std::u16string();
    // Only an empty text selects the table's size. Otherwise atoi reads the leading digits: "90"
    // gives 90, and text that starts with no number gives 0.
    const int16_t size =
        sizeText.empty() ? mark.size : static_cast<int16_t>(std::atoi(WideToNarrow(sizeText).c_str()));
    list->AddChild(MakeBuiltInRecord(mark, text, face, font.charSet, size, color));
  }
}

int16_t NumberOfName(std::string_view name) {
  for (const GBuiltInWatermark& mark : kBuiltIn) {
    // The unnamed row is compared as the empty name, so "" gives 0 here while its text " (none)"
    // matches no row and is left to the last line. Names are compared with the table's own texts,
    // not with loaded ones: "Draft" gives 2, "draft" gives 999.
    if (name == (mark.named ? std::string_view(mark.text) : std::string_view())) return mark.number;
  }
  return name == kBuiltIn[0].text ? kBuiltIn[0].number : kOtherNumber;
}

std::string Cut(std::string_view text, size_t limit) {
  // A character takes at least one byte: text of no more bytes than the limit fits.
  if (text.size() <= limit) return std::string(text);
  const std::u16string wide = NarrowToWide(text);
  if (!wide.empty()) {
    // Length is counted in UTF-16 units, so a character stored as a surrogate pair counts as two.
    // With a limit of 31, 20 characters of two bytes each are 40 bytes but 20 units, and the text
    // is returned whole.
    if (wide.size() <= limit) return std::string(text);
    size_t keep = limit;
    // With a limit of 31, a high surrogate in the 31st unit lowers the cut to 30, dropping the
    // whole pair.
    if (IsHighSurrogate(wide[keep - 1])) --keep;
    std::string narrow = WideToNarrow(std::u16string_view(wide).substr(0, keep));
    // An empty result is valid only when nothing was to be kept, as with a limit of 1 and a pair
    // at the start. Otherwise it is taken as a failed conversion, and the cut by bytes follows.
    if (!narrow.empty() || keep == 0) return narrow;
  }
  return std::string(text.substr(0, limit));
}

GObject* FindRecord(GObject* list, std::string_view name) {
  if (list == nullptr || name.empty()) return nullptr;
  // Both sides are cut because either may be unbounded: a 35-character name finds the record
  // stored under its first 31 characters. Names that differ only after the 31st character
  // therefore count as equal, and the first one wins.
  const std::string wanted = Cut(name, kNameLimit);
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it && it->Next()) {
    const std::string* recordName = NameOf(it->Current());
    if (recordName != nullptr && Cut(*recordName, kNameLimit) == wanted) return it->Current();
  }
  return nullptr;
}

GObject* FindRecordByNumber(GObject* list, int16_t number) {
  std::unique_ptr<GIterator> it = list != nullptr ? list->CreateIterator() : nullptr;
  while (it && it->Next()) {
    auto* value = FindKind<GValueAttribute>(it->Current(), attrid::kWatermarkNumber);
    // Having the name attribute is enough here, even if it is empty, so number 0 can find the "
    // (none)" record that FindRecord refuses to look up.
    if (value != nullptr && value->GetValue() == number && NameOf(it->Current()) != nullptr) return it->Current();
  }
  return nullptr;
}

// Corrects only texts, angle and size. Style, angle kind, character set and colours stay as they
// are, so a record can still fail IsWithinBounds afterwards.
void Bound(GObject* record, const GRangeAttribute* sizes) {
  if (record == nullptr) return;
  CutString(record, attrid::kWatermarkText, kTextLimit);
  for (int32_t id : {attrid::kWatermarkEntryName, attrid::kWatermarkChosenName, attrid::kWatermarkFont})
    CutString(record, id, kNameLimit);
  if (auto* angle = FindKind<GValueAttribute>(record, attrid::kWatermarkAngle))
    angle->SetValue(std::clamp<int16_t>(angle->GetValue(), 0, kLargestAngle));
  auto* size = FindKind<GValueAttribute>(record, attrid::kWatermarkSize);
  // std::clamp needs its lower bound not to exceed the upper one. For a range with minimum 20 and
  // maximum 10 the upper bound becomes 20, and the size is set to 20.
  if (size != nullptr && sizes != nullptr)
    size->SetValue(std::clamp<int16_t>(size->GetValue(), sizes->GetMin(), std::max(sizes->GetMin(), sizes->GetMax())));
}

bool IsWithinBounds(GObject* record, const GRangeAttribute* sizes) {
  if (record == nullptr) return false;
  constexpr int16_t kLargestAngleKind = 4;
  constexpr int16_t kAllStyles = 15;
  constexpr int16_t kLargestByte = 255;
  // A text fits when Cut would leave it unchanged, which is the same measure that Bound applies. A
  // missing field passes, here and in the check below.
  const auto fits = [record](int32_t id, size_t limit) {
    auto* text = FindKind<GStringAttribute>(record, id);
    return text == nullptr || Cut(text->GetString(), limit) == text->GetString();
  };
  const auto within = [record](int32_t id, int16_t least, int16_t most) {
    auto* value = FindKind<GValueAttribute>(record, id);
    return value == nullptr || (value->GetValue() >= least && value->GetValue() <= most);
  };
  auto* font = FindKind<GStringAttribute>(record, attrid::kWatermarkFont);
  // A missing font attribute passes, but one that is present with no name fails.
  if (font != nullptr && font->GetString().empty()) return false;
  if (!fits(attrid::kWatermarkEntryName, kNameLimit) || !fits(attrid::kWatermarkFont, kNameLimit) ||
      !fits(attrid::kWatermarkText, kTextLimit)) {
    return false;
  }
  // The upper bound is formed as in Bound, so a size that Bound has clamped to the same range
  // passes here.
  if (sizes != nullptr && !within(attrid::kWatermarkSize, sizes->GetMin(), std::max(sizes->GetMin(), sizes->GetMax())))
    return false;
  if (!within(attrid::kWatermarkAngleKind, 0, kLargestAngleKind) || !within(attrid::kWatermarkAngle, 0, kLargestAngle) ||
      !within(attrid::kWatermarkStyle, 0, kAllStyles)) {
    return false;
  }
  for (int32_t id : {attrid::kWatermarkCharSet, attrid::kWatermarkShade, attrid::kWatermarkRed, attrid::kWatermarkGreen,
                     attrid::kWatermarkBlue}) {
    if (!within(id, 0, kLargestByte)) return false;
  }
  return true;
}

}  // namespace wmrecord
