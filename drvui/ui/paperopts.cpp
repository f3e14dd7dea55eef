/*
 * Lets the user choose media type, print quality, photo mode, tray and cover paper on a property
 * page. The features read and write the settings view and the UI state view; the wrappers turn
 * control messages into feature calls and show the stored values again. The selected page group,
 * kept in the UI state, is shared by the type, tray, cover and group-list options: it decides
 * which setting each of them reads or writes. While different paper is off, the group is the first
 * page and its tray and type are copied to the other groups. A wrapper must attach and fill its
 * list before a selection can be shown, because selection goes by item text or item data.
 */
#include "paperopts.h"

#include <algorithm>
#include <functional>
#include <array>

#include "core/assoc.h"
#include "core/attrids.h"
#include "core/modelrec.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "runtime/formtray.h"
#include "runtime/paperdev.h"
#include "uictx.h"
#include "uihelp.h"
#include "winnt40/resstr.h"
#include "winplat/user.h"
#include "winplat/wingdi.h"

namespace {

// The key every failed lookup falls back to: an id outside the built-in range, a name the model
// lacks, or an empty name.
constexpr char kPlainKey[] = "Plain";
// The memory warning of the optimised photo mode.
constexpr uint32_t kMemoryWarning = 2303;
constexpr uint32_t kWarningCaption = 2304;
// Tip messages of the rules that ask for a source of its own (first page, other pages, back cover,
// front cover, last page) or for booklet printing off.
constexpr uint16_t kSourceFirst = 5172;
constexpr uint16_t kSourceOther = 5173;
constexpr uint16_t kSourceBack = 5174;
constexpr uint16_t kSourceFront = 5180;
constexpr uint16_t kSourceLast = 5181;
constexpr uint16_t kBookletOff = 5388;
// Page groups.
constexpr int16_t kFirstPage = 0;
constexpr int16_t kOtherPages = 1;
constexpr int16_t kBackCoverGroup = 2;
constexpr int16_t kFrontCoverGroup = 3;
constexpr int16_t kLastPage = 4;
// Groups 5 and 6 have no row in the group list. CoverChoiceOf gives them cover settings of their
// own, while the type and tray switches send them to their default branches.
constexpr int16_t kFrontCoverGroup5 = 5;
constexpr int16_t kBackCoverGroup6 = 6;
// Cover choices: none, the first page's source, a source of its own.
constexpr int16_t kCoverOwnSource = 2;
// The source chosen when the tray list has no match for the stored one. IsGroupMarked does not
// count it as paper of a group's own.
constexpr int16_t kAnyTray = 19;
// The list's labels and the mark beside a group with paper of its own.
constexpr uint16_t kGroupLabels[] = {12054, 12051, 12052, 12057, 12053};
constexpr uint16_t kMarkBitmap = 11288;
constexpr int kMarkWidth = 15;
constexpr int kItemHeight = 15;
// Controls that move with different paper.
constexpr int kDifferentPaperBox = 2022;
constexpr int kCoverBox = 11554;
constexpr int kSourceLabel = 2019;
constexpr int kSourceCombo = 2020;
constexpr int kSourceTip = 2065;
constexpr int kTypeLabel = 2017;
constexpr int kTypeTip = 2063;
constexpr int kTypeCombo = 2018;

bool Contains(std::initializer_list<uint16_t> set, uint16_t value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// Starts from 0, so a state that the view leaves unwritten reads as the first page's group, or as
// a tip that is not raised.
int16_t UIState(GUIContext* context, int32_t id) {
  int16_t value = 0;
  context->GetUIStateView().GetValue(id, value);
  return value;
}

// The key of association `id` of the model's media-type names, or none.
GStringAttribute* ModelKey(GObject* configuration, int16_t id) {
  // Each step tolerates absence: no configuration, no name table or no iterator ends in a null
  // result, which callers must test. The result points into the configuration's own table, so the
  // caller must not delete it.
  GObject* names = configuration != nullptr ? configuration->FindById(attrid::kMediaTypeNames) : nullptr;
  std::unique_ptr<GIterator> it = names != nullptr ? names->CreateIterator() : nullptr;
  while (it && it->Next()) {
    auto* association = dynamic_cast<MPersistentAssociation*>(it->Current());
    GObject* key = association != nullptr ? association->GetKey() : nullptr;
    auto* value = association != nullptr ? dynamic_cast<GStringAttribute*>(association->GetValue()) : nullptr;
    // The model stores the ids as persistable longs; a value attribute is taken as well.
    int32_t keyId = -1;
    if (auto* number = dynamic_cast<GPersistableLong*>(key)) keyId = number->GetValue();
    if (auto* number = dynamic_cast<GValueAttribute*>(key)) keyId = number->GetValue();
    // A matching id whose value is not a string attribute does not end the search; a later
    // association with the same id can still answer.
    if (value != nullptr && keyId == id) return value;
  }
  return nullptr;
}

// The resolution of a quality (radio index). The photo mode counts at Best only, where the page shows
// it: at another quality its buttons are cleared and greyed, and the mode kept for a return to Best
// must not make a Normal page print at 1200 dpi after one sheet and at 600 after another.
int16_t ResolutionFor(int16_t index, const std::string& key, uint16_t keyId, int16_t different, int16_t photo) {
  // The order of the tests is the rule: different paper wins over the photo mode, and the photo
  // mode over the plain quality. For index 0 with photo mode 2 the result is 1200, but with
  // different paper on it is 600.
  if (different == 1) return 600;
  if (index == 0 && photo == 1) return 600;
  if (index == 0 && photo == 2) return 1200;
  switch (index) {
    case 0:
      return 600;
    case 1:
      // Here the key text itself is compared, so a custom type or any built-in type other than
      // "Plain" gets 600.
      return key == kPlainKey ? 300 : 600;
    case 2:
      return 300;
    default:
      // Index 3 ends here, and so does any index outside 0 to 3. Only this case looks at the
      // string id of the type.
      return keyId == uimedia::kBrandedTransparency ? 600 : 300;
  }
}

}  // namespace

// ---- the key table ------------------------------------------------------------------------------------

std::string StringIdToMediaKey(GObject* configuration, uint16_t stringId) {
  // Custom type ids lie outside this range and come back as "Plain"; KeyOf therefore handles them
  // before calling here.
  if (stringId < uimedia::kFirstType || stringId > uimedia::kLastType) return kPlainKey;
  GStringAttribute* key = ModelKey(configuration, static_cast<int16_t>(stringId));
  return key != nullptr && !key->GetString().empty() ? key->GetString() : std::string(kPlainKey);
}

// Reverse lookup, from key to string id. The plain key is answered without asking the model; for
// other keys the ids are tried in ascending order, so the lowest id wins if two share a key. The
// first custom id doubles as the answer for "no built-in type", so a caller must look through the
// custom names before trusting it.
uint16_t MediaKeyToStringId(GObject* configuration, const std::string& key) {
  if (key == kPlainKey) return uimedia::kPlainPaper;
  for (uint16_t id = uimedia::kFirstType; id <= uimedia::kLastType; ++id) {
    GStringAttribute* model = ModelKey(configuration, static_cast<int16_t>(id));
    if (model != nullptr && model->GetString() == key) return id;
  }
  return uimedia::kFirstCustomType;
}

// Maps a page group to its media type setting. The writing flag matters only for groups outside 0
// to 4: they read the back cover's type but write the first page's.
int32_t MediaTypeIdOfGroup(int16_t group, bool writing) {
  switch (group) {
    case kFirstPage:
      return attrid::kMediaType;
    case kOtherPages:
      return attrid::kOtherMediaType;
    case kBackCoverGroup:
      return attrid::kBackCoverMediaType;
    case kFrontCoverGroup:
      return attrid::kFrontCoverMediaType;
    case kLastPage:
      return attrid::kLastPageMediaType;
    default:
      return writing ? attrid::kMediaType : attrid::kBackCoverMediaType;
  }
}

// ---- GMediaTypeFeature --------------------------------------------------------------------------------

int16_t GMediaTypeFeature::GetPageGroup() { return UIState(GetContext(), attrid::kUIPaperPageGroup); }

// The page-wide disable flag is tested first and overrides every group. After that, a tip state
// applies only when the pending message concerns something other than the current group's own
// source. With group 1 selected, message 5172 (first page) yields the tip state, while 5173, the
// group's own message, leaves the control shown.
int16_t GMediaTypeFeature::GetState() {
  GUIContext* context = GetContext();
  if (UIState(context, attrid::kUIMediaTypeDisabled) == 1) return uistate::kDisabled;
  const auto message = static_cast<uint16_t>(UIState(context, attrid::kUIMediaTypeTipMessage));
  const int16_t tip = UIState(context, attrid::kUIMediaTypeTipState);
  // A cover's type follows its choice: 0 hides the control, 1 greys it because the cover shares
  // the first page's source, and 2 lets the user pick, subject to the tip.
  const auto cover = [&](int32_t choiceId, std::initializer_list<uint16_t> messages) -> int16_t {
    const int16_t choice = GetSettingValue(choiceId);
    if (choice == 0) return uistate::kHidden;
    if (choice != kCoverOwnSource) return uistate::kDisabled;
    return Contains(messages, message) ? tip : uistate::kShown;
  };
  switch (GetPageGroup()) {
    case kFirstPage:
      return uistate::kShown;
    case kOtherPages:
      return Contains({kSourceFirst, kSourceBack, kSourceFront, kSourceLast}, message) ? tip : uistate::kShown;
    case kBackCoverGroup:
      return cover(attrid::kBackCoverChoice, {kSourceFirst, kSourceOther, kSourceFront, kSourceLast});
    case kFrontCoverGroup:
      return cover(attrid::kFrontCoverChoice, {kSourceFirst, kSourceOther, kSourceBack, kSourceLast});
    case kLastPage:
      // The last page is the one group that also reacts to the message about booklet printing.
      return Contains({kSourceFirst, kSourceOther, kSourceBack, kSourceFront, kBookletOff}, message) ? tip
                                                                                                    : uistate::kShown;
    default:
      return uistate::kShown;
  }
}

// Hands out one custom type name per call. The position is kept in customIndex_ between calls, so
// a caller must call ResetCustomTypes before starting a new pass; otherwise it carries on where
// the last pass stopped.
bool GMediaTypeFeature::NextCustomType(std::u16string& name) {
  GObject* list = GetContext()->GetSettingsView().FindComposite(attrid::kJobResources);
  auto* composite = dynamic_cast<GAttributeComposite*>(list);
  while (composite != nullptr && customIndex_ < composite->GetCount()) {
    // The index advances before the type test, so an entry that is not a string is skipped and
    // cannot hold the loop in place.
    auto* entry = dynamic_cast<GStringAttribute*>(composite->ChildAt(customIndex_++));
    if (entry == nullptr) continue;
    name = NarrowToWide(entry->GetString());
    return true;
  }
  return false;
}

// Finds the string id of a key, built-in types first. The first custom id is ambiguous: it stands
// for the first custom type and for an unknown key. The custom name tells them apart, since it is
// filled on a match and emptied when nothing matches. For a built-in type it is left untouched, so
// the caller should pass an empty string.
uint16_t GMediaTypeFeature::StringIdOf(const std::string& key, std::u16string* customName) {
  const uint16_t id = MediaKeyToStringId(GetContext()->GetConfiguration(), key);
  if (id != uimedia::kFirstCustomType) return id;
  // A key of no built-in type: the custom type of that name, if any.
  ResetCustomTypes();
  std::u16string name;
  const std::u16string wide = NarrowToWide(key);
  // The number n counts the names handed out, not the entries of the list. The third name, n = 2,
  // gets kFirstCustomType + 2, the same id that FillTypes gives it.
  for (uint16_t n = 0; n < uimedia::kCustomTypeCount && NextCustomType(name); ++n) {
    if (name == wide) {
      if (customName != nullptr) *customName = name;
      return static_cast<uint16_t>(uimedia::kFirstCustomType + n);
    }
  }
  if (customName != nullptr) customName->clear();
  return uimedia::kFirstCustomType;
}

// Returns the text to look for in the combo box. A custom type is shown under its own name and a
// built-in one under its resource string.
std::u16string GMediaTypeFeature::GetMediaTypeName() {
  std::string key;
  GetContext()->GetSettingsView().GetString(MediaTypeIdOfGroup(GetPageGroup(), false), key);
  std::u16string custom;
  const uint16_t id = StringIdOf(key, &custom);
  if (!custom.empty()) return custom;
  std::u16string text;
  // A custom id without a custom name means the key is unknown. The text then stays empty, and
  // UpdateControls selects nothing.
  if (!uimedia::IsCustomType(id)) uihelp::LoadResourceString(id, text);
  return text;
}

std::string GMediaTypeFeature::KeyOf(const std::u16string& text, uint16_t stringId) {
  // A custom type keeps its own name as its key; the key table would give every custom type "Plain".
  if (uimedia::IsCustomType(stringId) && !text.empty()) return WideToNarrow(text);
  return StringIdToMediaKey(GetContext()->GetConfiguration(), stringId);
}

// Stores the key under the selected group's setting. If that is the first page and different paper
// is off, the other four groups receive the same key, so that they cannot keep an older type that
// would show up once different paper is turned on.
void GMediaTypeFeature::SetMediaType(const std::u16string& text, uint16_t stringId) {
  const std::string key = KeyOf(text, stringId);
  GSettingsView view = GetContext()->GetSettingsView();
  const int16_t group = GetPageGroup();
  view.SetString(MediaTypeIdOfGroup(group, true), key);
  if (group == kFirstPage && GetSettingValue(attrid::kDifferentFirstPage) == 0) {
    for (int32_t id : {attrid::kOtherMediaType, attrid::kLastPageMediaType, attrid::kBackCoverMediaType,
                       attrid::kFrontCoverMediaType}) {
      view.SetString(id, key);
    }
  }
}

// Watches more than the media type, because the displayed name depends on the group and the list
// on the custom types in the job resources.
bool GMediaTypeFeature::IsMediaTypeChanged() {
  GSettingsView view = GetContext()->GetSettingsView();
  for (int32_t id : {attrid::kUIPaperPageGroup, attrid::kMediaType, attrid::kOtherMediaType,
                     attrid::kBackCoverMediaType, attrid::kDifferentFirstPage, attrid::kFrontCoverMediaType,
                     attrid::kLastPageMediaType, attrid::kJobResources}) {
    if (view.IsChanged(id)) return true;
  }
  // The paper size matters only when forms are assigned to trays, since only then is the list
  // filtered by size.
  return HasFormAssignments() && view.IsChanged(attrid::kPaper);
}

// Null when there are no settings, no such attribute, or an attribute of another class;
// HasFormAssignments and IsTypeAssignedForSize both answer false in that case.
GFormToTrayDatabase* GMediaTypeFeature::Database() {
  GAttributeComposite* settings = GetContext()->GetSettings();
  return dynamic_cast<GFormToTrayDatabase*>(settings != nullptr ? settings->FindById(attrid::kFormTrays) : nullptr);
}

bool GMediaTypeFeature::HasFormAssignments() {
  GFormToTrayDatabase* database = Database();
  return database != nullptr && database->HasAssignments();
}

bool GMediaTypeFeature::IsTypeAssignedForSize(uint16_t stringId) {
  GFormToTrayDatabase* database = Database();
  if (database == nullptr) return false;
  // With fit to size on, the sheet that is really fed is the target paper, so the assignment is
  // looked up for that size and not for the document's.
  const int16_t size = GetSettingValue(attrid::kFitToSize) != 0 ? GetSettingValue(attrid::kFitTargetPaper)
                                                                 : GetSettingValue(attrid::kPaper);
  return database->IsFormWithMediaAssigned(size, static_cast<int16_t>(stringId));
}

// ---- GMediaTypeWrapper --------------------------------------------------------------------------------

void GMediaTypeWrapper::OnAttach() {
  combo_.Attach(GetDialog(), GetControlId(0));
  FillTypes();
}

// Rebuilds the list from the built-in types followed by the custom ones. Without form assignments
// every type with a text is listed; with them, only types assigned for the current size.
void GMediaTypeWrapper::FillTypes() {
  combo_.ResetContent();
  const bool restricted = Media()->HasFormAssignments();
  for (uint16_t id = uimedia::kFirstType; id <= uimedia::kLastType; ++id) {
    std::u16string text;
    // An id without a resource string has nothing to show and is left out.
    if (uihelp::LoadResourceString(id, text) == 0) continue;
    if (!restricted || Media()->IsTypeAssignedForSize(id)) combo_.AddItem(text, id);
  }
  Media()->ResetCustomTypes();
  std::u16string name;
  for (uint16_t n = 0; n < uimedia::kCustomTypeCount && Media()->NextCustomType(name); ++n) {
    // The id is derived before the filter is applied, so a type left out does not shift the ids of
    // those after it. StringIdOf numbers the names in the same way, and the two must stay in step.
    const auto id = static_cast<uint16_t>(uimedia::kFirstCustomType + n);
    if (!restricted || Media()->IsTypeAssignedForSize(id)) combo_.AddItem(name, id);
  }
  combo_.FitDropWidth();
}

int16_t GMediaTypeWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == static_cast<uint16_t>(GetControlId(0))) {
    // Other notifications of this combo box end here with 0 and do not reach the base class.
    if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
    OnCommand();
    return 1;
  }
  return GWrapper::OnMessage(message, wParam, lParam);
}

// Passes on both the text and the id, because a custom type is stored by its name and a built-in
// one by the key found for its id.
void GMediaTypeWrapper::OnCommand() {
  const int16_t selected = combo_.GetCurSel();
  if (selected < 0) return;
  std::string narrow;
  combo_.GetSelectedText(narrow);
  Media()->SetMediaType(NarrowToWide(narrow), static_cast<uint16_t>(combo_.GetItemData(selected)));
}

// The list is refilled before the selection is made, since a change of size or of custom types can
// alter its contents. The selection is cleared first, so an empty name leaves the box with nothing
// selected.
void GMediaTypeWrapper::UpdateControls(bool force) {
  if (!force && !Media()->IsMediaTypeChanged()) return;
  FillTypes();
  combo_.SetCurSel(-1);
  const std::u16string name = Media()->GetMediaTypeName();
  if (!name.empty()) combo_.SelectString(name);
}

void GMediaTypeWrapper::InitControls() { SetState(Media()->GetState()); }

// ---- GPrintQualityFeature -----------------------------------------------------------------------------

void GPrintQualityFeature::SetQuality(int16_t index) {
  GUIContext* context = GetContext();
  GSettingsView view = context->GetSettingsView();
  // Radio index to stored value: 0, 1, 2, 3 become 1, 0, -1, -2. GetQuality is the inverse, so
  // both must be changed together.
  static constexpr int16_t kQualities[] = {1, 0, -1, -2};
  view.SetValue(attrid::kPrintQuality, index >= 0 && index <= 3 ? kQualities[index] : 0);
  std::string key;
  // The first page's type decides the resolution, whichever page group is selected.
  view.GetString(attrid::kMediaType, key);
  const uint16_t keyId = MediaKeyToStringId(context->GetConfiguration(), key);
  const int16_t resolution = ResolutionFor(index, key, keyId, GetSettingValue(attrid::kDifferentFirstPage),
                                           GetSettingValue(attrid::kPhotoPrintingMode));
  GSettingsView inner = view;
  // The copy enters the composite, which leaves the outer view at its own level. If the composite
  // cannot be entered, the quality stays written and the resolution is left as it was.
  if (!inner.EnterComposite(attrid::kResolution)) return;
  inner.SetValue(attrid::kResolutionX, resolution);
  inner.SetValue(attrid::kResolutionY, resolution);
}

// Any stored value other than 1, -1 and -2 is shown as index 1, matching SetQuality, which stores
// 0 for an index out of range.
int16_t GPrintQualityFeature::GetQuality() {
  switch (GetSettingValue(attrid::kPrintQuality)) {
    case 1:
      return 0;
    case -1:
      return 2;
    case -2:
      return 3;
    default:
      return 1;
  }
}

bool GPrintQualityFeature::IsQualityChanged() { return GetContext()->GetSettingsView().IsChanged(attrid::kPrintQuality); }

int16_t GPrintQualityFeature::GetFastTipState() { return UIState(GetContext(), attrid::kUIFastTipState); }

int16_t GPrintQualityFeature::GetNormalTipState() { return UIState(GetContext(), attrid::kUINormalTipState); }

int16_t GPrintQualityFeature::GetFastNormalTipState() { return UIState(GetContext(), attrid::kUIFastNormalTipState); }

// ---- GPrintQualityWrapper -----------------------------------------------------------------------------

int16_t GPrintQualityWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // No paper type calls for the Best button's dry-time tip, so a click on Best shows nothing more.
  GWrapper::OnMessage(message, wParam, lParam);
  // The result is 1 for every message, whatever the base class returned.
  return 1;
}

void GPrintQualityWrapper::OnCommand() {
  // The fourth button is never asked: index 3 is the result when none of the first three is
  // checked.
  int16_t index = 3;
  for (size_t i = 0; i < 3; ++i) {
    if (IsDlgButtonChecked(GetDialog(), GetControlId(i)) == BST_CHECKED) {
      index = static_cast<int16_t>(i);
      break;
    }
  }
  Quality()->SetQuality(index);
}

void GPrintQualityWrapper::UpdateControls(bool force) {
  if (!force && !Quality()->IsQualityChanged()) return;
  // CheckDlgButton changes one button only, so all four are cleared before the current one is set;
  // otherwise the earlier choice would stay checked beside it.
  for (size_t i = 0; i < 4; ++i) CheckDlgButton(GetDialog(), GetControlId(i), BST_UNCHECKED);
  CheckDlgButton(GetDialog(), GetControlId(static_cast<size_t>(Quality()->GetQuality())), BST_CHECKED);
}

// The button indexes do not follow the order of the calls: the fast tip belongs to button 3, the
// normal tip to 1 and the fast normal tip to 2. A tip state of 1 greys its button. These calls
// come after SetState so that they have the last word on the single buttons.
void GPrintQualityWrapper::InitControls() {
  SetState(Quality()->GetState());
  EnableControl(3, Quality()->GetFastTipState() != 1);
  EnableControl(1, Quality()->GetNormalTipState() != 1);
  EnableControl(2, Quality()->GetFastNormalTipState() != 1);
}

// ---- GPrintQualityDetailsWrapper ---------------------------------------------------------------------

GPrintQualityDetailsWrapper::GPrintQualityDetailsWrapper(std::unique_ptr<GPrintQualityFeature> feature,
                                                         std::span<const GControlEntry> controls,
                                                         std::unique_ptr<GModalDialog> dialog)
    : GWrapper(std::move(feature), controls), dialog_(std::move(dialog)) {}

GPrintQualityDetailsWrapper::~GPrintQualityDetailsWrapper() = default;

// Opens the details dialog on a click, for which the notification code is 0. The result is 1 only
// if the dialog was closed with OK; cancelling it, or having no dialog, gives 0.
int16_t GPrintQualityDetailsWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != static_cast<uint16_t>(GetControlId(0)) || HIWORD(wParam) != 0)
    return 0;
  return dialog_ != nullptr && dialog_->DoModal(GetDialog(), true) == IDOK ? 1 : 0;
}

// ---- GPhotoPrintingFeature ----------------------------------------------------------------------------

void GPhotoPrintingFeature::SetPhotoMode(int16_t index) {
  // Only 1 and 2 are stored as they are; any other index becomes 0, the value for no photo mode.
  // GetPhotoMode applies the same limits when reading, so a stray stored value also counts as 0.
  GetContext()->GetSettingsView().SetValue(attrid::kPhotoPrintingMode, index == 1 || index == 2 ? index : 0);
}

int16_t GPhotoPrintingFeature::GetPhotoMode() {
  const int16_t mode = GetSettingValue(attrid::kPhotoPrintingMode);
  return mode == 1 || mode == 2 ? mode : 0;
}

bool GPhotoPrintingFeature::IsPhotoModeChanged() {
  return GetContext()->GetSettingsView().IsChanged(attrid::kPhotoPrintingMode);
}

void GPhotoPrintingFeature::SelectEnhancedMode() { GetContext()->GetSettingsView().SetValue(attrid::kPhotoPrintingMode, 1); }

// The raw setting, not a radio index: the best quality is 1 here, whereas
// GPrintQualityFeature::GetQuality returns 0 for it.
int16_t GPhotoPrintingFeature::GetQuality() { return GetSettingValue(attrid::kPrintQuality); }

std::string GPhotoPrintingFeature::GetFirstPageMediaKey() {
  std::string key;
  GetContext()->GetSettingsView().GetString(attrid::kMediaType, key);
  return key;
}

int16_t GPhotoPrintingFeature::GetFirstTipState() { return UIState(GetContext(), attrid::kUIPhotoFirstDisabled); }

int16_t GPhotoPrintingFeature::GetSecondTipState() { return UIState(GetContext(), attrid::kUIPhotoSecondDisabled); }

// Both glossy tests take the first page's type, whichever group is selected. These three ids are
// also part of the wider set in IsGlossyOfFive, which adds 2506 and 2516.
bool GPhotoPrintingFeature::IsGlossyOfThree() {
  const uint16_t id = MediaKeyToStringId(GetContext()->GetConfiguration(), GetFirstPageMediaKey());
  return Contains({2507, 2508, 2509}, id);
}

bool GPhotoPrintingFeature::IsGlossyOfFive() {
  const uint16_t id = MediaKeyToStringId(GetContext()->GetConfiguration(), GetFirstPageMediaKey());
  return Contains({2506, 2507, 2508, 2509, 2516}, id);
}

// The message box gets the context's active window, not the window passed in.
void GPhotoPrintingFeature::ShowMemoryWarning(HWND) {
  std::u16string text;
  std::u16string caption;
  uihelp::LoadResourceString(kMemoryWarning, text);
  uihelp::LoadResourceString(kWarningCaption, caption);
  uihelp::ShowMessageBox(GetContext()->GetActiveWindow(), text, caption, MB_ICONWARNING);
}

// ---- GPhotoPrintingWrapper ----------------------------------------------------------------------------

bool GPhotoPrintingWrapper::IsChecked(size_t index) {
  return IsDlgButtonChecked(GetDialog(), GetControlId(index)) == BST_CHECKED;
}

void GPhotoPrintingWrapper::Check(size_t index, bool check) {
  CheckDlgButton(GetDialog(), GetControlId(index), check ? BST_CHECKED : BST_UNCHECKED);
}

// The buttons start greyed only if both conditions fail: the quality is not 1 and the first page's
// type is not one of the three glossy ones.
void GPhotoPrintingWrapper::OnAttach() {
  if (Photo()->GetQuality() != 1 && !Photo()->IsGlossyOfThree()) {
    EnableControl(0, false);
    EnableControl(1, false);
    Check(0, false);
  }
}

int16_t GPhotoPrintingWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The warning appears only when the click has left the second button checked, so unchecking it
  // stays silent. It is shown before the message goes to the base class.
  if (message == WM_COMMAND && LOWORD(wParam) == static_cast<uint16_t>(GetControlId(1)) && HIWORD(wParam) == 0 &&
      IsChecked(1)) {
    Photo()->ShowMemoryWarning(GetDialog());
  }
  GWrapper::OnMessage(message, wParam, lParam);
  return 1;
}

// If both buttons were checked the first would win; with neither checked the mode becomes 0.
void GPhotoPrintingWrapper::OnCommand() { Photo()->SetPhotoMode(IsChecked(0) ? 1 : IsChecked(1) ? 2 : 0); }

void GPhotoPrintingWrapper::UpdateControls(bool) {
  const int16_t quality = Photo()->GetQuality();
  const int16_t mode = Photo()->GetPhotoMode();
  Check(0, false);
  Check(1, false);
  // The mode counts at quality 1 only, and the setting is not touched here. With mode 2 stored and
  // quality 0, chosen is 0 and both buttons are cleared and greyed; back at quality 1, chosen is 2
  // again and the second button is checked for a glossy type.
  const int16_t chosen = quality == 1 ? mode : 0;
  if (chosen == 0) {
    EnableControl(0, false);
    EnableControl(1, false);
    return;
  }
  // For other types the buttons stay unchecked, and their enabled state is left to InitControls.
  if (Photo()->IsGlossyOfFive()) {
    EnableControl(0, true);
    EnableControl(1, true);
    Check(chosen == 1 ? 0 : 1, true);
  }
}

void GPhotoPrintingWrapper::InitControls() {
  SetState(Photo()->GetState());
  EnableControl(0, Photo()->GetFirstTipState() != 1);
  EnableControl(1, Photo()->GetSecondTipState() != 1);
}

// ---- GDifferentPaperFeature ---------------------------------------------------------------------------

GDifferentPaperFeature::GDifferentPaperFeature(GUIContext* context)
    : GSettingFeature(context, attrid::kDifferentFirstPage) {}

bool GDifferentPaperFeature::IsChanged() { return GSettingFeature::IsChanged(); }

// Switches different paper and brings the dependent settings into line. Turning it off returns to
// the first page's group, gives every other group the first page's source and type, and drops the
// cover choices. The result reports only the write of the switch itself.
bool GDifferentPaperFeature::SetValue(int16_t value) {
  GUIContext* context = GetContext();
  GSettingsView view = context->GetSettingsView();
  const bool written = view.SetValue(attrid::kDifferentFirstPage, value);
  // The first page's source and type are read before anything is copied, as they are the values
  // that all the copies below take.
  const int16_t firstSource = GetSettingValue(attrid::kPaperSource);
  std::string firstType;
  view.GetString(attrid::kMediaType, firstType);
  if (value == 0) {
    // Without this reset, the type and tray options would go on editing a group whose list is now
    // hidden.
    context->GetUIStateView().SetValue(attrid::kUIPaperPageGroup, kFirstPage);
    for (int32_t id : {attrid::kOtherPaperSource, attrid::kLastPageTray, attrid::kBackCoverSource,
                       attrid::kFrontCoverSource}) {
      view.SetValue(id, firstSource);
    }
    for (int32_t id : {attrid::kOtherMediaType, attrid::kLastPageMediaType, attrid::kBackCoverMediaType,
                       attrid::kFrontCoverMediaType}) {
      view.SetString(id, firstType);
    }
    for (int32_t id : {attrid::kBackCoverChoice, attrid::kFrontCoverChoice, attrid::kFrontCover, attrid::kBackCover}) {
      view.SetValue(id, 0);
    }
  }
  // Done in both directions: when different paper is turned on, the other pages start out with the
  // first page's source and type, so IsGroupMarked does not mark them until the user changes one.
  view.SetValue(attrid::kOtherPaperSource, firstSource);
  view.SetString(attrid::kOtherMediaType, firstType);
  view.SetString(attrid::kLastPageMediaType, firstType);
  return written;
}

// Brings the page group into line with the switch. It writes nothing when different paper is on
// and a group already exists, so repeated calls keep the user's selection.
void GDifferentPaperFeature::SyncPageGroup() {
  GSettingsView groups = GetContext()->GetUIStateView();
  if (GetValue() == 0) {
    groups.SetValue(attrid::kUIPaperPageGroup, kFirstPage);
  } else if (!groups.Contains(attrid::kUIPaperPageGroup)) {
    // A sheet opened with different paper on starts on the first page's group. The value is made here,
    // so that choosing another group changes it and the page shows that group's tray and type.
    groups.CreateValue(kFirstPage, attrid::kUIPaperPageGroup);
  }
}

// ---- GDifferentPaperWrapper ---------------------------------------------------------------------------

void GDifferentPaperWrapper::OnCommand() {
  Different()->SetValue(IsDlgButtonChecked(GetDialog(), GetControlId(0)) == BST_CHECKED ? 1 : 0);
}

void GDifferentPaperWrapper::UpdateControls(bool force) {
  if (!force && !Different()->IsChanged()) return;
  Different()->SyncPageGroup();
  CheckDlgButton(GetDialog(), GetControlId(0), Different()->GetValue() == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// The group is synchronised here as well, because UpdateControls returns early when nothing has
// changed. The source and type controls then go below the cover box while different paper is on,
// and otherwise move up to the different paper box.
void GDifferentPaperWrapper::InitControls() {
  SetState(Different()->GetState());
  Different()->SyncPageGroup();
  Relayout(Different()->GetValue() != 0 ? kCoverBox : kDifferentPaperBox);
}

void GDifferentPaperWrapper::Relayout(int anchor) {
  HWND dialog = GetDialog();
  // Each control goes below its reference control by a gap in dialog units, keeping its left edge and size.
  struct Move {
    int control;
    int reference;
    int gap;
  };
  // The order matters: each entry reads its reference's position after earlier entries have moved
  // it. Gaps run from top to top. If a vertical dialog unit were two pixels and the anchor's top
  // 100, the source label would land at 132, its combo at 156, the type label at 188 and the type
  // combo at 212.
  const Move moves[] = {{kSourceLabel, anchor, 16}, {kSourceCombo, kSourceLabel, 12}, {kSourceTip, kSourceLabel, 12},
                        {kTypeLabel, kSourceCombo, 16}, {kTypeTip, kTypeLabel, 12},     {kTypeCombo, kTypeLabel, 12}};
  for (const Move& move : moves) {
    HWND control = GetDlgItem(dialog, move.control);
    HWND reference = GetDlgItem(dialog, move.reference);
    WINDOWPLACEMENT place{};
    WINDOWPLACEMENT referencePlace{};
    // Windows requires the length member to be set before GetWindowPlacement is called.
    place.length = sizeof(place);
    referencePlace.length = sizeof(referencePlace);
    // A control missing from the template, or one whose placement cannot be read, is skipped and
    // the remaining moves still run.
    if (control == nullptr || reference == nullptr || !GetWindowPlacement(control, &place) ||
        !GetWindowPlacement(reference, &referencePlace)) {
      continue;
    }
    RECT gap{0, 0, 0, move.gap};
    // Converts the gap from dialog units to pixels, so the spacing follows the dialog's font.
    MapDialogRect(dialog, &gap);
    const RECT& r = place.rcNormalPosition;
    MoveWindow(control, r.left, referencePlace.rcNormalPosition.top + gap.bottom, r.right - r.left, r.bottom - r.top,
               TRUE);
  }
}

// ---- GPaperPagesFeature -------------------------------------------------------------------------------

GPaperPagesFeature::GPaperPagesFeature(GUIContext* context) : GSettingFeature(context, attrid::kUIPaperPageGroup) {}

int16_t GPaperPagesFeature::GetState() {
  return GetSettingValue(attrid::kDifferentFirstPage) == 0 ? uistate::kHidden : uistate::kShown;
}

bool GPaperPagesFeature::SetValue(int16_t group) {
  return GetContext()->GetUIStateView().SetValue(attrid::kUIPaperPageGroup, group);
}

int16_t GPaperPagesFeature::GetValue() { return UIState(GetContext(), attrid::kUIPaperPageGroup); }

// Covers the sources and types of the groups too, since the marks drawn beside the list rows are
// computed from them.
bool GPaperPagesFeature::IsChanged() {
  GSettingsView view = GetContext()->GetSettingsView();
  for (int32_t id : {attrid::kDifferentFirstPage, attrid::kUIPaperPageGroup, attrid::kPaperSource,
                     attrid::kMediaType, attrid::kOtherPaperSource, attrid::kOtherMediaType, attrid::kLastPageTray,
                     attrid::kLastPageMediaType, attrid::kBackCoverChoice, attrid::kFrontCoverChoice}) {
    if (view.IsChanged(id)) return true;
  }
  return false;
}

bool GPaperPagesFeature::IsDifferentPaperOn() { return GetSettingValue(attrid::kDifferentFirstPage) == 1; }

// Drops the cover choice and returns the cover to the first page's source. Settings without such a
// choice are left alone; ClearFrontCover works the same way.
void GPaperPagesFeature::ClearBackCover() {
  GSettingsView view = GetContext()->GetSettingsView();
  if (!view.Contains(attrid::kBackCoverChoice)) return;
  view.SetValue(attrid::kBackCoverChoice, 0);
  view.SetValue(attrid::kBackCoverSource, GetSettingValue(attrid::kPaperSource));
}

void GPaperPagesFeature::ClearFrontCover() {
  GSettingsView view = GetContext()->GetSettingsView();
  if (!view.Contains(attrid::kFrontCoverChoice)) return;
  view.SetValue(attrid::kFrontCoverChoice, 0);
  view.SetValue(attrid::kFrontCoverSource, GetSettingValue(attrid::kPaperSource));
}

// The rows are not in group order: the labels stand for groups 3, 0, 1, 4 and 2. For this reason
// each row carries its group as item data, and the row index must not be used as a group.
const uint16_t* GPaperPagesFeature::CollectGroupLabels(size_t& count) {
  count = std::size(kGroupLabels);
  return kGroupLabels;
}

int16_t GPaperPagesFeature::GroupOfLabel(uint16_t label) {
  switch (label) {
    case 12051:
      return kFirstPage;
    case 12052:
      return kOtherPages;
    case 12053:
      return kBackCoverGroup;
    case 12054:
      return kFrontCoverGroup;
    case 12057:
      return kLastPage;
    default:
      // As unsigned item data this becomes 0xFFFF, the value that OnCommand takes as no selection.
      return -1;
  }
}

// Tells whether a row gets the mark. The first page has it in every case and the covers when their
// choice is not 0; the other pages are compared with the first page, and the last page with the
// other pages.
bool GPaperPagesFeature::IsGroupMarked(int16_t group) {
  GSettingsView view = GetContext()->GetSettingsView();
  const auto differs = [&](int32_t source, int32_t type, int32_t refSource, int32_t refType) {
    const int16_t own = GetSettingValue(source);
    const int16_t reference = GetSettingValue(refSource);
    // Different sources settle the question without a look at the types. With a reference source
    // of 1, an own source of 2 is marked, but 19, any tray, is not.
    if (own != reference) return own != kAnyTray;
    std::string ownType;
    std::string referenceType;
    view.GetString(type, ownType);
    view.GetString(refType, referenceType);
    // With equal sources the types decide; an empty type counts as not set and gives no mark.
    return ownType != referenceType && !ownType.empty();
  };
  switch (group) {
    case kFirstPage:
      return true;
    case kBackCoverGroup:
      return GetSettingValue(attrid::kBackCoverChoice) != 0;
    case kFrontCoverGroup:
      return GetSettingValue(attrid::kFrontCoverChoice) != 0;
    case kOtherPages:
      return differs(attrid::kOtherPaperSource, attrid::kOtherMediaType, attrid::kPaperSource, attrid::kMediaType);
    case kLastPage:
      return differs(attrid::kLastPageTray, attrid::kLastPageMediaType, attrid::kOtherPaperSource,
                     attrid::kOtherMediaType);
    default:
      return false;
  }
}

// ---- GPaperPagesWrapper -------------------------------------------------------------------------------

GPaperPagesWrapper::GPaperPagesWrapper(std::unique_ptr<GPaperPagesFeature> feature,
                                       std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

GPaperPagesWrapper::~GPaperPagesWrapper() {
  // The wrapper owns the bitmap loaded in OnAttach and must release it.
  if (mark_ != nullptr) DeleteObject(mark_);
}

// The state is set even when nothing has changed, so that the list is shown or hidden with the
// different paper switch.
void GPaperPagesWrapper::Refresh(bool force) {
  if (force || Pages()->IsChanged()) UpdateControls(force);
  InitControls();
}

void GPaperPagesWrapper::OnAttach() {
  list_.Attach(GetDialog(), GetControlId(0));
  FillGroups();
  // Loaded once and kept for later attaches. If loading fails the handle stays null and DrawGroup
  // leaves out the mark.
  if (mark_ == nullptr) mark_ = LoadBitmapW(uihelp::GetResourceInstance(), MAKEINTRESOURCEW(kMarkBitmap));
}

// Rebuilds the rows and then selects the one whose item data equals the current group; the
// selection has to come last because the reset drops it.
void GPaperPagesWrapper::FillGroups() {
  list_.ResetContent();
  size_t count = 0;
  const uint16_t* labels = GPaperPagesFeature::CollectGroupLabels(count);
  for (size_t i = 0; i < count; ++i) {
    std::u16string text;
    uihelp::LoadResourceString(labels[i], text);
    list_.AddItem(text, static_cast<uint16_t>(GPaperPagesFeature::GroupOfLabel(labels[i])));
  }
  // Filling the list can change settings: with different paper off, the cover choices are cleared
  // along with it.
  if (!Pages()->IsDifferentPaperOn()) {
    Pages()->ClearBackCover();
    Pages()->ClearFrontCover();
  }
  list_.SelectByData(static_cast<uint16_t>(Pages()->GetValue()));
}

// The flag is not looked at, because Refresh has already decided whether an update is due.
void GPaperPagesWrapper::UpdateControls(bool) { FillGroups(); }

void GPaperPagesWrapper::OnCommand() {
  const uint16_t selected = list_.GetSelectedData();
  // 0xFFFF means that no row is selected, and the first page's group is taken.
  Pages()->SetValue(selected == 0xFFFF ? kFirstPage : static_cast<int16_t>(selected));
}

void GPaperPagesWrapper::InitControls() { SetState(Pages()->GetState()); }

int16_t GPaperPagesWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MEASUREITEM:
      if (auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) measure->itemHeight = kItemHeight;
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Windows sends item -1 for an empty list box that has the focus; there is no row to draw
      // then.
      if (item == nullptr || static_cast<int>(item->itemID) < 0) return 0;
      // A row is repainted when it is drawn anew or its selection changes. A change of focus alone
      // only draws the focus rectangle.
      if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0) DrawGroup(*item);
      if ((item->itemAction & ODA_FOCUS) != 0 && (item->itemState & ODS_FOCUS) != 0) DrawFocusRect(item->hDC, &item->rcItem);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == static_cast<uint16_t>(GetControlId(0)) && HIWORD(wParam) == LBN_SELCHANGE) {
        OnCommand();
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

void GPaperPagesWrapper::DrawGroup(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  if (dc == nullptr) return;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const int16_t group = static_cast<int16_t>(item.itemData);
  const bool marked = Pages()->IsGroupMarked(group);
  // Saves the background mode and the text colour, which are changed below, so that RestoreDC
  // hands the context back as it came.
  const int saved = SaveDC(dc);
  const COLORREF background = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  HBRUSH brush = CreateSolidBrush(background);
  RECT fill = item.rcItem;
  // The first 15 pixels of a marked row are left to the bitmap. An unmarked row is filled over its
  // full width, which wipes out a mark drawn earlier.
  if (marked) fill.left += kMarkWidth;
  FillRect(dc, &fill, brush);
  DeleteObject(brush);
  std::u16string text;
  HWND list = GetDlgItem(GetDialog(), GetControlId(0));
  const LRESULT length = list != nullptr ? SendMessageW(list, LB_GETTEXTLEN, item.itemID, 0) : LB_ERR;
  // An error (LB_ERR is negative), an empty label or one of 1024 characters or more leaves the
  // text empty; the row is still painted.
  if (length > 0 && length < 0x400) {
    // LB_GETTEXT also writes a terminating null, hence the extra character. For a label of 10
    // characters the buffer holds 11 and is then cut back to the 10 copied.
    text.assign(static_cast<size_t>(length) + 1, u'\0');
    const LRESULT copied = SendMessageW(list, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied > 0 ? static_cast<size_t>(std::min(copied, length)) : 0);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  // The text starts 15 pixels in for unmarked rows too, so that all labels line up.
  TextOutW(dc, item.rcItem.left + kMarkWidth, item.rcItem.top, text.c_str(), static_cast<int>(text.size()));
  if (marked && mark_ != nullptr) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ before = SelectObject(source, mark_);
    BitBlt(dc, item.rcItem.left, item.rcItem.top, kMarkWidth, item.rcItem.bottom - item.rcItem.top, source, 0, 0,
           SRCCOPY);
    // The former bitmap goes back in before the memory context is deleted, since a bitmap still
    // selected into a context can neither be deleted nor selected into another.
    SelectObject(source, before);
    DeleteDC(source);
  }
  RestoreDC(dc, saved);
}

// ---- GCoverFeature ------------------------------------------------------------------------------------

GCoverFeature::GCoverFeature(GUIContext* context) : GSettingFeature(context, attrid::kBackCoverChoice) {}

namespace {
// The setting that holds a group's cover choice. 0 marks a group without one; for it GetValue
// returns 0, and SetValue writes nothing and returns false.
int32_t CoverChoiceOf(int16_t group) {
  switch (group) {
    case kBackCoverGroup:
      return attrid::kBackCoverChoice;
    case kFrontCoverGroup:
      return attrid::kFrontCoverChoice;
    case kFrontCoverGroup5:
      return attrid::kFrontCover;
    case kBackCoverGroup6:
      return attrid::kBackCover;
    default:
      return 0;
  }
}
}  // namespace

int16_t GCoverFeature::GetValue() {
  const int32_t id = CoverChoiceOf(UIState(GetContext(), attrid::kUIPaperPageGroup));
  return id != 0 ? GetSettingValue(id) : 0;
}

bool GCoverFeature::SetValue(int16_t value) {
  const int32_t id = CoverChoiceOf(UIState(GetContext(), attrid::kUIPaperPageGroup));
  return id != 0 && GetContext()->GetSettingsView().SetValue(id, value);
}

// The first, other and last pages have no cover choice, so the box is hidden for them; for the
// remaining groups the UI state decides.
int16_t GCoverFeature::GetState() {
  const int16_t group = UIState(GetContext(), attrid::kUIPaperPageGroup);
  if (group == kFirstPage || group == kOtherPages || group == kLastPage) return uistate::kHidden;
  return UIState(GetContext(), attrid::kUICoverState);
}

bool GCoverFeature::IsChanged() {
  GSettingsView view = GetContext()->GetSettingsView();
  for (int32_t id : {attrid::kDifferentFirstPage, attrid::kBackCoverChoice, attrid::kFrontCoverChoice,
                     attrid::kFrontCover, attrid::kBackCover}) {
    if (view.IsChanged(id)) return true;
  }
  return false;
}

bool GCoverFeature::HasTrayAssignments() {
  GAttributeComposite* settings = GetContext()->GetSettings();
  auto* database =
      dynamic_cast<GFormToTrayDatabase*>(settings != nullptr ? settings->FindById(attrid::kFormTrays) : nullptr);
  return database != nullptr && database->HasAssignments();
}

// ---- GCoverWrapper ------------------------------------------------------------------------------------

int16_t GCoverWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // With the lowest access bit set the base class handles the message; otherwise only messages of
  // the box itself are dealt with here.
  if ((Cover()->GetAccess() & 1) != 0) return GWrapper::OnMessage(message, wParam, lParam);
  if (message != WM_COMMAND || LOWORD(wParam) != static_cast<uint16_t>(GetControlId(0))) return 0;
  if (HIWORD(wParam) == BN_CLICKED) {
    OnCommand();
    // The box is read back from the setting at once, so it shows what was stored and not merely
    // what was clicked.
    UpdateControls(true);
  }
  return 1;
}

void GCoverWrapper::OnCommand() {
  // A click can only store 2 or 0. The value 1, the first page's source, is set elsewhere and
  // appears as an unchecked box.
  Cover()->SetValue(IsDlgButtonChecked(GetDialog(), GetControlId(0)) == BST_CHECKED ? kCoverOwnSource : 0);
}

void GCoverWrapper::UpdateControls(bool force) {
  if (!force && !Cover()->IsChanged()) return;
  CheckDlgButton(GetDialog(), GetControlId(0), BST_UNCHECKED);
  if (Cover()->GetValue() == kCoverOwnSource) CheckDlgButton(GetDialog(), GetControlId(0), BST_CHECKED);
}

void GCoverWrapper::InitControls() {
  CheckDlgButton(GetDialog(), GetControlId(0), Cover()->GetValue() == kCoverOwnSource ? BST_CHECKED : BST_UNCHECKED);
  SetState(Cover()->GetState());
}

void GCoverWrapper::OnAttach() {
  // With forms assigned to trays a cover cannot keep a source of its own, so 2 is lowered to 1
  // before the box is first shown. This touches only the cover of the currently selected group.
  if (Cover()->HasTrayAssignments() && Cover()->GetValue() == kCoverOwnSource) Cover()->SetValue(1);
  UpdateControls(true);
}

// ---- GPaperSourceFeature ------------------------------------------------------------------------------

GPaperSourceFeature::GPaperSourceFeature(GUIContext* context) : GSettingFeature(context, attrid::kPaperSource) {}

// Returns the source of the selected group. Reading can also write: a back cover whose choice is 1
// must follow the first page, so a differing source is corrected on the way. With first source 2
// and back cover source 4, 2 is stored and returned.
int16_t GPaperSourceFeature::GetValue() {
  switch (UIState(GetContext(), attrid::kUIPaperPageGroup)) {
    case kFirstPage:
      return GetSettingValue(attrid::kPaperSource);
    case kOtherPages:
      return GetSettingValue(attrid::kOtherPaperSource);
    case kBackCoverGroup: {
      const int16_t first = GetSettingValue(attrid::kPaperSource);
      if (GetSettingValue(attrid::kBackCoverChoice) == 1 && GetSettingValue(attrid::kBackCoverSource) != first) {
        GetContext()->GetSettingsView().SetValue(attrid::kBackCoverSource, first);
        return first;
      }
      return GetSettingValue(attrid::kBackCoverSource);
    }
    case kFrontCoverGroup:
      return GetSettingValue(attrid::kFrontCoverSource);
    case kLastPage:
      return GetSettingValue(attrid::kLastPageTray);
    default:
      return GetSettingValue(attrid::kPaperSource);
  }
}

// Stores the source for the selected group. A value outside 1 to 51 changes no group and is only
// remembered as the last chosen source. The result is true in every case, so it does not tell
// whether a group was changed.
bool GPaperSourceFeature::SetValue(int16_t source) {
  GSettingsView view = GetContext()->GetSettingsView();
  if (source >= 1 && source <= 51) {
    const int16_t first = GetSettingValue(attrid::kPaperSource);
    switch (UIState(GetContext(), attrid::kUIPaperPageGroup)) {
      case kFirstPage:
        view.SetValue(attrid::kPaperSource, source);
        // While different paper is off the other groups must follow the first page, just as
        // SetMediaType does for the types.
        if (GetSettingValue(attrid::kDifferentFirstPage) == 0) {
          for (int32_t id : {attrid::kOtherPaperSource, attrid::kLastPageTray, attrid::kBackCoverSource,
                             attrid::kFrontCoverSource}) {
            view.SetValue(id, source);
          }
        }
        break;
      case kOtherPages:
        view.SetValue(attrid::kOtherPaperSource, source);
        break;
      case kLastPage:
        view.SetValue(attrid::kLastPageTray, source);
        break;
      case kFrontCoverGroup:
        // A cover that is switched off keeps the first page's source. With choice 0, first source
        // 2 and a chosen source of 5, the cover gets 2, while the last chosen source below becomes
        // 5. The back cover is treated alike.
        view.SetValue(attrid::kFrontCoverSource, GetSettingValue(attrid::kFrontCoverChoice) == 0 ? first : source);
        break;
      case kBackCoverGroup:
        view.SetValue(attrid::kBackCoverSource, GetSettingValue(attrid::kBackCoverChoice) == 0 ? first : source);
        break;
      default:
        break;
    }
  }
  view.SetValue(attrid::kLastChosenSource, source);
  return true;
}

// The page-wide disable flag comes first. The first, other and last pages then take their state
// straight from the UI state, while the covers depend on their choice.
int16_t GPaperSourceFeature::GetState() {
  GUIContext* context = GetContext();
  if (UIState(context, attrid::kUISourceDisabled) == 1) return uistate::kDisabled;
  const auto cover = [&](int32_t choiceId, int32_t stateId) -> int16_t {
    const int16_t choice = GetSettingValue(choiceId);
    if (choice == 0) return uistate::kHidden;
    // A cover with a source of its own is greyed when forms are assigned to trays, because the
    // assignments then govern the tray. For choice 1 the cover's own UI state flag decides.
    if (choice == kCoverOwnSource) {
      GCoverFeature covers(context);
      return covers.HasTrayAssignments() ? uistate::kDisabled : uistate::kShown;
    }
    return UIState(context, stateId) == 1 ? uistate::kDisabled : uistate::kShown;
  };
  switch (UIState(context, attrid::kUIPaperPageGroup)) {
    case kFirstPage:
      return UIState(context, attrid::kUIFirstSourceState);
    case kOtherPages:
      return UIState(context, attrid::kUIOtherSourceState);
    case kBackCoverGroup:
      return cover(attrid::kBackCoverChoice, attrid::kUIBackCoverSourceState);
    case kFrontCoverGroup:
      return cover(attrid::kFrontCoverChoice, attrid::kUIFrontCoverSourceState);
    case kLastPage:
      return UIState(context, attrid::kUILastSourceState);
    default:
      return uistate::kShown;
  }
}

// Also true when the group, the covers, the paper size or the installed input devices change,
// since each of them can alter the list or the source to be shown.
bool GPaperSourceFeature::IsChanged() {
  if (GSettingFeature::IsChanged()) return true;
  GSettingsView view = GetContext()->GetSettingsView();
  for (int32_t id : {attrid::kOtherPaperSource, attrid::kUIPaperPageGroup, attrid::kDifferentFirstPage,
                     attrid::kSelectedInputSet, attrid::kBackCoverChoice, attrid::kInputAccessory,
                     attrid::kFrontCoverSource, attrid::kLastPageTray, attrid::kPaper, attrid::kFitTargetPaper}) {
    if (view.IsChanged(id)) return true;
  }
  return false;
}

// Collects the trays of the installed input devices. Codes and names are parallel vectors: entry i
// of one belongs to entry i of the other. Both come back empty when the configuration has no paper
// handling devices.
void GPaperSourceFeature::CollectSources(std::vector<int16_t>& codes, std::vector<std::u16string>& names) {
  codes.clear();
  names.clear();
  GUIContext* context = GetContext();
  GObject* configuration = context->GetConfiguration();
  GObject* devices = configuration != nullptr ? configuration->FindById(attrid::kPaperHandlingDevices) : nullptr;
  if (devices == nullptr) return;
  GResourceStringLoader loader(uihelp::GetResourceInstance());
  const auto add = [&](GTray& tray) {
    std::u16string name = loader.LoadFrom(tray.GetDisplayString());
    // The tray's own display string comes first, and the label table is only the fallback. If both
    // give nothing the tray is still added with an empty name, which keeps the two vectors the
    // same length.
    if (name.empty()) {
      const uint16_t id = uilabel::TrayIdToStringId(*context, tray.GetId());
      if (id != uilabel::kNoLabel) uihelp::LoadResourceString(id, name);
    }
    codes.push_back(tray.GetId());
    names.push_back(name);
  };
  const auto visit = [&](const std::function<bool(const GTray&)>& wanted) {
    std::unique_ptr<GIterator> d = devices->CreateIterator();
    while (d && d->Next()) {
      auto* device = dynamic_cast<GPaperHandlingDevice*>(d->Current());
      // Devices of another kind and those not installed contribute no trays.
      if (device == nullptr || device->GetKind() != GPaperHandlingDevice::kInput || device->IsInstalled() == 0) continue;
      std::unique_ptr<GIterator> t = device->CreateIterator();
      while (t && t->Next()) {
        auto* tray = dynamic_cast<GTray*>(t->Current());
        if (tray != nullptr && wanted(*tray)) add(*tray);
      }
    }
  };
  GObject* order = configuration->FindById(attrid::kPreferredTrayOrder);
  // Without a preferred order the trays come in the order of the devices.
  if (order == nullptr) {
    visit([](const GTray&) { return true; });
    return;
  }
  std::unique_ptr<GIterator> o = order->CreateIterator();
  while (o && o->Next()) {
    auto* entry = dynamic_cast<GValueAttribute*>(o->Current());
    if (entry == nullptr) continue;
    const int16_t id = entry->GetValue();
    // Each entry of the order walks the devices again and adds the trays with its id. The list
    // thus follows the preferred order, and a tray the order does not name is left out.
    visit([id](const GTray& tray) { return tray.GetId() == id; });
  }
}

// ---- GPaperSourceWrapper ------------------------------------------------------------------------------

void GPaperSourceWrapper::Fill() {
  combo_.ResetContent();
  std::vector<int16_t> codes;
  std::vector<std::u16string> names;
  Source()->CollectSources(codes, names);
  // The tray code becomes the item data, by which UpdateControls later finds the row.
  for (size_t i = 0; i < codes.size(); ++i) combo_.AddItem(names[i], codes[i]);
}

void GPaperSourceWrapper::OnAttach() {
  combo_.Attach(GetDialog(), GetControlId(0));
  Fill();
}

int16_t GPaperSourceWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == static_cast<uint16_t>(GetControlId(0)) &&
      HIWORD(wParam) == CBN_SELCHANGE) {
    OnCommand();
    return 1;
  }
  return GWrapper::OnMessage(message, wParam, lParam);
}

void GPaperSourceWrapper::OnCommand() {
  const LPARAM selected = combo_.GetSelectedData();
  // With nothing selected, any tray (19) is stored.
  Source()->SetValue(selected == -1 ? kAnyTray : static_cast<int16_t>(selected));
}

// The list is refilled only when needed, but the selection is made anew on every call.
void GPaperSourceWrapper::UpdateControls(bool force) {
  if (force || Source()->IsChanged()) Fill();
  combo_.SetCurSel(-1);
  combo_.SelectByData(Source()->GetValue());
  // The stored tray may no longer be listed, for instance after a device was removed. Any tray is
  // then selected and also passed to SetValue, so refreshing the display can change the settings.
  if (combo_.GetCurSel() < 0) {
    combo_.SelectByData(kAnyTray);
    Source()->SetValue(kAnyTray);
  }
}

void GPaperSourceWrapper::InitControls() { SetState(Source()->GetState()); }
