/*
 * Maps the string ids of the dialog's choices to stored watermark values and back, and keeps the
 * list of watermark records with one working copy of the selected record. Features built on the
 * same context share a counted state object that says whether the copy is unselected, stored,
 * edited or new. LoadWorkingCopy has to come first, because the setters change only an existing
 * copy and leave the list alone. CommitWorkingCopy then puts a duplicate of the copy into the
 * list, replacing the old record if it was an edited one. SetUniqueName derives the name from the
 * message, so it follows SetMessage.
 */
#include "wmlist.h"

#include <array>
#include <memory>

#include "core/attrids.h"
#include "core/osversion.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "core/wmrecord.h"
#include "runtime/osfactry.h"
#include "uihelp.h"

namespace wmlist {
namespace {

struct GChoice {
  uint32_t stringId;
  int16_t value;
};

// Shading: the shade (403) each item writes, lightest first.
constexpr GChoice kShades[] = {{11089, 255}, {11090, 224}, {11091, 192}, {11092, 160}, {11093, 128},
                               {11094, 96},  {11095, 64},  {11096, 32},  {11097, 0}};
// Doubles as the fallback of both shade lookups, so an unknown id and an unknown stored shade meet
// at the same choice.
constexpr int16_t kVeryLightShade = 224;

// The colour written to the record and the swatch are kept apart because they can differ: the gray
// item writes 255, 255, 255 but is drawn as 0x7F7F7F. A COLORREF has red in its low byte, so 255,
// 0, 0 becomes 0x0000FF.
struct GColorChoice {
  uint32_t stringId;
  GColor color;
  uint32_t swatch;  // COLORREF of the item's swatch
};
// The colour items; "Gray" (and any other id) writes white, the look of a shaded watermark.
constexpr GColorChoice kColors[] = {
    {kGrayString, {255, 255, 255}, 0x7F7F7F}, {11083, {255, 0, 0}, 0x0000FF},   {11084, {255, 255, 0}, 0x00FFFF},
    {11085, {0, 255, 0}, 0x00FF00},           {11086, {0, 255, 255}, 0xFFFF00}, {11087, {0, 0, 255}, 0xFF0000},
    {11088, {255, 0, 255}, 0xFF00FF},
};
// Built from kColors at compile time, so the ids handed out by ColorStrings keep the table's order
// and length when a colour is added.
constexpr std::array<uint32_t, std::size(kColors)> kColorIds = [] {
  std::array<uint32_t, std::size(kColors)> ids{};
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = kColors[i].stringId;
  return ids;
}();

}  // namespace

// A load result of 0 counts as a missing string and yields the fallback, which therefore must not
// be null.
std::u16string LoadText(uint32_t id, const char16_t* fallback) {
  std::u16string text;
  if (uihelp::LoadResourceString(id, text) == 0) text = fallback;
  return text;
}

std::u16string NoneText() { return LoadText(kNoneString, u" (none)"); }

int16_t ShadeOfString(uint32_t stringId) {
  for (const GChoice& choice : kShades) {
    if (choice.stringId == stringId) return choice.value;
  }
  return kVeryLightShade;
}

// Matches exactly, without rounding to the nearest shade: 160 gives 11092, while 200 is in no row
// and gives the very light string, as 224 does.
uint32_t StringOfShade(int16_t shade) {
  for (const GChoice& choice : kShades) {
    if (choice.value == shade && shade != kVeryLightShade) return choice.stringId;
  }
  return kVeryLightString;
}

// The style is the id's distance from kRegularString, so the style ids must stay consecutive in
// the resources: kRegularString + 2 gives 2. An id outside the range gives 0, the regular style.
int16_t StyleOfString(uint32_t stringId) {
  return stringId >= kRegularString && stringId <= kBoldItalicString ? static_cast<int16_t>(stringId - kRegularString)
                                                                     : 0;
}

uint32_t StringOfStyle(int16_t style) {
  return style >= 1 && style <= 3 ? kRegularString + static_cast<uint32_t>(style) : kRegularString;
}

GColor ColorOfString(uint32_t stringId) {
  for (const GColorChoice& choice : kColors) {
    if (choice.stringId == stringId) return choice.color;
  }
  return kColors[0].color;
}

// All three parts must match. White, or a colour such as 250, 0, 0 that no item has, ends at the
// gray string.
uint32_t StringOfColor(const GColor& color) {
  for (const GColorChoice& choice : kColors) {
    if (choice.stringId != kGrayString && choice.color.red == color.red && choice.color.green == color.green &&
        choice.color.blue == color.blue)
      return choice.stringId;
  }
  return kGrayString;
}

std::span<const uint32_t> ColorStrings() { return kColorIds; }

uint32_t SwatchOfString(uint32_t stringId) {
  for (const GColorChoice& choice : kColors) {
    if (choice.stringId == stringId) return choice.swatch;
  }
  return kColors[0].swatch;
}

}  // namespace wmlist

// ---- GWatermarkListFeature ------------------------------------------------------------------------------

namespace {

// Where the working copy's fields are, for the undo of a change.
const GChangePath kWorkingPath{attrid::kUIState, attrid::kWatermarkWorkingCopy};

// The record with the empty name (" (none)").
GObject* FindNoneRecord(GObject* list) {
  // The record found still belongs to the list. One without a name attribute is passed over, not
  // taken for the empty name.
  std::unique_ptr<GIterator> it = list != nullptr ? list->CreateIterator() : nullptr;
  while (it && it->Next()) {
    auto* name = FindKind<GStringAttribute>(it->Current(), attrid::kWatermarkEntryName);
    if (name != nullptr && name->GetString().empty()) return it->Current();
  }
  return nullptr;
}

std::string StringOf(GObject* record, int32_t id) {
  auto* text = FindKind<GStringAttribute>(record, id);
  return text != nullptr ? text->GetString() : std::string();
}

}  // namespace

// The first feature on a context creates the shared state and hands its ownership to the context;
// later ones find it there and only raise the count. shared_ is thus a borrowed pointer.
GWatermarkListFeature::GWatermarkListFeature(GUIContext* context) : GFeature(context) {
  shared_ = dynamic_cast<GWatermarkListState*>(context->FindShared(attrid::kWatermarkListShared));
  if (shared_ == nullptr) {
    auto state = std::make_unique<GWatermarkListState>();
    shared_ = state.get();
    context->SetShared(attrid::kWatermarkListShared, std::move(state));
  }
  ++shared_->useCount;
}

GWatermarkListFeature::~GWatermarkListFeature() {
  // Only the last feature clears up, since the others still use the working copy and the state.
  // The context must outlive its features, and shared_ is not to be touched once the state is
  // removed.
  if (--shared_->useCount > 0) return;
  GetContext()->RemoveUIState(attrid::kWatermarkWorkingCopy);
  GetContext()->RemoveShared(attrid::kWatermarkListShared);
}

GObject* GWatermarkListFeature::GetList() { return GetContext()->GetDefaultSubtree(); }

void GWatermarkListFeature::EnsureDefaults() {
  GOSFactory* os = GetOSFactory();
  EnsureDefaults(uihelp::FirstTranslation(uihelp::GetResourceInstance()).codePage,
                 os != nullptr ? os->GetOSVersion().GetPlatformCategory() : 0);
}

void GWatermarkListFeature::EnsureDefaults(uint16_t codePage, int32_t platformCategory) {
  GObject* list = GetList();
  // Only an empty list is filled, so existing records are never mixed with a second set of
  // built-in ones.
  if (list == nullptr || list->GetCount() != 0) return;
  int16_t color = 0;
  if (!GetContext()->GetSettingsView().GetValue(attrid::kInitialWatermarkColor, color)) color = wmrecord::kDefaultColor;
  wmrecord::AddBuiltInRecords(list, wmrecord::BuiltInFont(codePage, platformCategory), color, [](uint32_t id) {
    std::u16string text;
    uihelp::LoadResourceString(id, text);
    return text;
  });
}

bool GWatermarkListFeature::IsListFull() {
  GObject* list = GetList();
  int count = list != nullptr ? static_cast<int>(list->GetCount()) : 0;
  // A new record that is not yet committed takes a place too: with a limit of 50, 49 stored
  // records and a new one make the list full. An edited stored record adds nothing, as its commit
  // replaces the old one. The call also updates the tip's state, so it is more than a query.
  if (shared_->state == wmlist::kNewRecord || shared_->state == wmlist::kNewTyped) ++count;
  GSettingsView state = GetContext()->GetUIStateView();
  if (count < shared_->limit) {
    state.SetValue(attrid::kNewWatermarkTipState, 2);
    return false;
  }
  state.SetValue(attrid::kNewWatermarkTipText, static_cast<int16_t>(wmlist::kListFullString));
  state.SetValue(attrid::kNewWatermarkTipState, 1);
  return true;
}

GObject* GWatermarkListFeature::FindByName(const std::string& name) { return wmrecord::FindRecord(GetList(), name); }

// Sets the number and the name together so that they agree. The working copy is not reloaded here;
// an empty name clears the selection.
void GWatermarkListFeature::SelectByName(const std::string& name) {
  GSettingsView view = GetContext()->GetSettingsView();
  const std::string none = WideToNarrow(wmlist::NoneText());
  view.SetValue(attrid::kWatermarkNumber, name == none ? int16_t{0} : wmrecord::NumberOfName(name));
  view.SetString(attrid::kWatermarkChosenName, wmrecord::Cut(name, wmrecord::kNameLimit));
}

std::string GWatermarkListFeature::GetChosenName() {
  std::string name;
  GetContext()->GetSettingsView().GetString(attrid::kWatermarkChosenName, name);
  return name;
}

void GWatermarkListFeature::LoadWorkingCopy() {
  // The previous copy goes first, so uncommitted edits are lost unless CommitWorkingCopy ran
  // before.
  GetContext()->RemoveUIState(attrid::kWatermarkWorkingCopy);
  EnsureDefaults();
  const std::string chosen = GetChosenName();
  GObject* record = chosen.empty() ? nullptr : FindByName(chosen);
  if (record == nullptr) {
    // The chosen name is no longer in the list: the selection is cleared, and the record with the
    // empty name is used instead.
    if (!chosen.empty()) SelectByName(std::string());
    record = FindNoneRecord(GetList());
  }
  GObject* copy = nullptr;
  if (record != nullptr) {
    copy = record->DeepCopy();
  } else {
    // A list without the entry " (none)": its built-in record stands in.
    const wmrecord::GBuiltInWatermark& none = wmrecord::BuiltInWatermarks()[0];
    const wmrecord::GBuiltInFont font = wmrecord::BuiltInFont(0, 0);
    copy = wmrecord::MakeBuiltInRecord(none, WideToNarrow(wmlist::NoneText()), WideToNarrow(font.face), font.charSet,
                                       none.size, wmrecord::kDefaultColor);
  }
  // Applied to the copy, so the record in the list keeps its stored values until a commit.
  wmrecord::Bound(copy, GetContext()->GetConfigurationView().FindRange(attrid::kWatermarkSizeRange));
  // The copy needs its own id, as GetWorkingCopy looks it up by that id in the UI state.
  copy->SetId(attrid::kWatermarkWorkingCopy);
  // Until AddUIState takes ownership, the copy belongs to this method, which must drop it if it is
  // not an attribute.
  auto* attribute = dynamic_cast<GAttribute*>(copy);
  if (attribute == nullptr) {
    DropObject(copy);
    return;
  }
  GetContext()->AddUIState(std::unique_ptr<GAttribute>(attribute));
  // The name is read again because SelectByName may have cleared it since `chosen` was taken; a
  // vanished name must end as kNothing, not kStored.
  shared_->state = GetChosenName().empty() ? wmlist::kNothing : wmlist::kStored;
}

GObject* GWatermarkListFeature::GetWorkingCopy() { return GetContext()->FindUIState(attrid::kWatermarkWorkingCopy); }

std::string GWatermarkListFeature::GetWorkingString(int32_t id) { return StringOf(GetWorkingCopy(), id); }

// A missing attribute reads as 0 and cannot be told from a stored 0.
int16_t GWatermarkListFeature::GetWorkingValue(int32_t id) {
  auto* value = FindKind<GValueAttribute>(GetWorkingCopy(), id);
  return value != nullptr ? value->GetValue() : 0;
}

// Has to run before the list is altered, so that the change is recorded against the old content.
void GWatermarkListFeature::RecordListChange() {
  if (auto* list = dynamic_cast<GAttribute*>(GetList())) GetContext()->RecordChange(*list, std::nullopt);
}

// Does nothing for an unselected or unchanged record, nor for a copy without a name, since an
// empty name marks the entry for no watermark.
void GWatermarkListFeature::CommitWorkingCopy() {
  const int16_t state = shared_->state;
  if (state == wmlist::kNothing || state == wmlist::kStored) return;
  GObject* working = GetWorkingCopy();
  const std::string name = GetWorkingString(attrid::kWatermarkEntryName);
  if (working == nullptr || name.empty()) return;
  // The old record leaves before the new one enters, so an unchanged name does not appear twice.
  // This clears the selection, which is why the name was read earlier and is selected again below.
  if (state == wmlist::kStoredEdited) DeleteSelected();
  GObject* list = GetList();
  if (list == nullptr) return;
  RecordListChange();
  // The list gets its own duplicate, so later edits of the working copy do not reach the stored
  // record.
  GObject* record = working->DeepCopy();
  record->SetId(attrid::kWatermarkRecord);
  list->AddChild(record);
  SelectByName(name);
  shared_->state = wmlist::kStored;
}

void GWatermarkListFeature::DeleteSelected() {
  const int16_t state = shared_->state;
  const std::string chosen = GetChosenName();
  // A new record has no counterpart in the list, so for it only the selection is cleared.
  if ((state == wmlist::kStored || state == wmlist::kStoredEdited) && !chosen.empty()) {
    if (GObject* record = FindByName(chosen)) {
      RecordListChange();
      // The change was recorded before the list changed: find the record again in case it moved.
      record = FindByName(chosen);
      // RemoveChild only detaches the record; it still has to be dropped afterwards.
      if (record != nullptr && GetList()->RemoveChild(record) != nullptr) DropObject(record);
    }
  }
  SelectByName(std::string());
}

// Only kStored moves on. A new record stays new, so its commit adds it without deleting another,
// and with nothing selected an edit leads to no commit.
void GWatermarkListFeature::MarkEdited(bool edits) {
  if (edits && shared_->state == wmlist::kStored) shared_->state = wmlist::kStoredEdited;
}

// A change to an existing value is recorded before it is written, while a missing attribute is
// simply added. Writing an equal value records nothing but still marks the record as edited if
// `edits` is true.
void GWatermarkListFeature::SetWorkingValue(int32_t id, int16_t value, bool edits) {
  GObject* working = GetWorkingCopy();
  if (working == nullptr) return;
  auto* current = FindKind<GValueAttribute>(working, id);
  if (current == nullptr) {
    working->AddChild(new GValueAttribute(value, id));
  } else if (current->GetValue() != value) {
    GetContext()->RecordChange(*current, kWorkingPath);
    current->SetValue(value);
  }
  MarkEdited(edits);
}

void GWatermarkListFeature::SetWorkingString(int32_t id, const std::string& text, bool edits) {
  GObject* working = GetWorkingCopy();
  if (working == nullptr) return;
  auto* current = FindKind<GStringAttribute>(working, id);
  if (current == nullptr) {
    working->AddChild(new GStringAttribute(text, id));
  } else if (current->GetString() != text) {
    GetContext()->RecordChange(*current, kWorkingPath);
    current->SetString(text);
  }
  MarkEdited(edits);
}

// Leaves the state alone, so a caller that wants the new message committed must set the state
// itself.
void GWatermarkListFeature::SetMessage(const std::string& text) {
  SetWorkingString(attrid::kWatermarkText, wmrecord::Cut(text, wmrecord::kTextLimit), false);
}

void GWatermarkListFeature::SetUniqueName() {
  const std::string message = GetWorkingString(attrid::kWatermarkText);
  const std::string chosen = GetChosenName();
  // An edited record whose message is still the stored one keeps its name; otherwise its own entry
  // in the list would count as a clash and give it a number.
  if (shared_->state == wmlist::kStoredEdited) {
    GObject* selected = FindByName(chosen);
    if (selected != nullptr && StringOf(selected, attrid::kWatermarkText) == message) {
      SetWorkingString(attrid::kWatermarkEntryName, chosen, false);
      return;
    }
  }
  // Names are cut to their limit wherever they are read: a numbered name keeps its number within it.
  const std::string mark = WideToNarrow(wmlist::LoadText(wmlist::kNumberMarkString, u" #"));
  std::string name = wmrecord::Cut(message, wmrecord::kNameLimit);
  // With the mark " #" and both "DRAFT" and "DRAFT #2" taken, the loop ends at "DRAFT #3". An
  // empty message skips the loop and leaves an empty name, which CommitWorkingCopy refuses.
  for (int number = 2; !name.empty() && FindByName(name) != nullptr; ++number) {
    const std::string suffix = mark + std::to_string(number);
    // The message is shortened, not the suffix: " #2" leaves it kNameLimit - 3 characters. Cutting
    // the joined name could remove the number and yield the same taken name again.
    const size_t room = suffix.size() < wmrecord::kNameLimit ? wmrecord::kNameLimit - suffix.size() : 0;
    name = wmrecord::Cut(message, room) + suffix;
  }
  SetWorkingString(attrid::kWatermarkEntryName, name, false);
}

void GWatermarkListFeature::MarkOwn() {
  if (GetContext()->HasOpenMark()) SetWorkingValue(attrid::kWatermarkOrigin, wmlist::kOwnRecord, false);
}

void GWatermarkListFeature::SetFontName(const std::string& name) {
  SetWorkingString(attrid::kWatermarkFont, wmrecord::Cut(name, wmrecord::kNameLimit), true);
}

// Does not mark the record as edited by itself; SetFontName does that for a change of font.
void GWatermarkListFeature::SetCharset(int16_t charSet) { SetWorkingValue(attrid::kWatermarkCharSet, charSet, false); }

void GWatermarkListFeature::SetStyle(uint32_t stringId) {
  SetWorkingValue(attrid::kWatermarkStyle, wmlist::StyleOfString(stringId), true);
}

void GWatermarkListFeature::SetShade(uint32_t stringId) {
  SetWorkingValue(attrid::kWatermarkShade, wmlist::ShadeOfString(stringId), true);
}

void GWatermarkListFeature::SetColor(uint32_t stringId) {
  const wmlist::GColor color = wmlist::ColorOfString(stringId);
  SetWorkingValue(attrid::kWatermarkRed, color.red, true);
  SetWorkingValue(attrid::kWatermarkGreen, color.green, true);
  SetWorkingValue(attrid::kWatermarkBlue, color.blue, true);
}

void GWatermarkListFeature::SetSize(int16_t points) { SetWorkingValue(attrid::kWatermarkSize, points, true); }

void GWatermarkListFeature::SetAngleKind(int16_t kind) { SetWorkingValue(attrid::kWatermarkAngleKind, kind, true); }

void GWatermarkListFeature::SetAngle(int16_t degrees) { SetWorkingValue(attrid::kWatermarkAngle, degrees, true); }

// Without a watermark the value becomes 2. With one, 1 is kept and any other value becomes 0, so
// choosing a watermark after none turns 2 into 0.
void GWatermarkListFeature::SetPagesFromName() {
  GSettingsView view = GetContext()->GetSettingsView();
  const std::string chosen = GetChosenName();
  int16_t pages = 0;
  view.GetValue(attrid::kWatermarkPages, pages);
  if (chosen.empty() || chosen == WideToNarrow(wmlist::NoneText())) {
    view.SetValue(attrid::kWatermarkPages, 2);
  } else if (pages != 1) {
    view.SetValue(attrid::kWatermarkPages, 0);
  }
}

void GWatermarkListFeature::SetEditMark(int16_t value) {
  GSettingsView view = GetContext()->GetSettingsView();
  // Written only where the settings already hold the attribute, so it is never created here.
  if (view.FindValue(attrid::kWatermarkEditMark) != nullptr) view.SetValue(attrid::kWatermarkEditMark, value);
}

// An open mark overrides the bar, and a missing permission state counts as not barred.
bool GWatermarkListFeature::CanEdit() {
  int16_t barred = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kNoPermissionState, barred);
  return barred == 0 || GetContext()->HasOpenMark();
}

// Goes by the ids of the recorded changes, not by comparing values. The chosen name and the list
// are among them, so a new selection or a commit counts as well.
bool GWatermarkListFeature::IsWorkingCopyChanged() {
  static constexpr int32_t kIds[] = {
      attrid::kWatermarkChosenName, attrid::kWatermarkEntryName, attrid::kWatermarkList, attrid::kWatermarkFont,
      attrid::kWatermarkStyle,      attrid::kWatermarkReserved,  attrid::kWatermarkSize, attrid::kWatermarkAngleKind,
      attrid::kWatermarkAngle,      attrid::kWatermarkShade,     attrid::kWatermarkRed,  attrid::kWatermarkGreen,
      attrid::kWatermarkBlue,       attrid::kWatermarkText};
  for (int32_t changed : GetContext()->GetChangedIds()) {
    for (int32_t id : kIds) {
      if (changed == id) return true;
    }
  }
  return false;
}
