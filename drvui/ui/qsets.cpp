/*
 * Drives the Quick Set combo and its Save and Delete buttons as a state machine whose state lives
 * in a structure shared between wrappers. OnAttach works out the starting state by comparing the
 * settings with the stored sets, and OnMessage moves it on as the user picks, types or clicks.
 * UpdateControls checks that state against the current settings and then rewrites the combo text
 * from it, so the display follows the shared state. Saving, renaming and deleting change the
 * feature's pool first and then write it out through StorePool.
 */
#include "qsets.h"

#include <optional>

#include "core/attrids.h"
#include "core/classids.h"
#include "core/coloropt.h"
#include "core/strconv.h"
#include "stddlg.h"
#include "uictx.h"
#include "uihelp.h"
#include "winplat/errors.h"
#include "winplat/user.h"
#include "winplat/window.h"

namespace {

// Positions in the wrapper's control table, not dialog ids: GetControlId turns 1 into 1012, for
// example. The order must match the table given to the constructor.
constexpr size_t kCombo = 0;
constexpr size_t kSave = 1;
constexpr size_t kDelete = 2;

std::string LoadNarrow(uint32_t id) {
  std::u16string text;
  uihelp::LoadResourceString(id, text);
  return WideToNarrow(text);
}

// The output accessories that make the predefined sets of the duplex unit's accessory usable.
constexpr const char* kAccessoryParts[] = {"K4417A", "K4417"};

// Colour modes: the options chosen by hand, and the printer's default options.
constexpr int16_t kManualColor = 6;
constexpr int16_t kDefaultColor = 7;

// The settings' colour options (295) of class T against the printer's default options (208) of the same
// class: none when the settings hold no options of that class.
template <typename T>
std::optional<bool> SameAsDefault(GUIContext* context, ClassId kind) {
  auto* mine = dynamic_cast<T*>(context->GetSettingsView().FindAttribute(attrid::kColorOptions, kind));
  if (mine == nullptr) return std::nullopt;
  auto* theirs = dynamic_cast<T*>(context->GetConfigurationView().FindAttribute(attrid::kDefaultColorOptions, kind));
  // A printer without default options of this class gives false rather than none, so the caller
  // stops here instead of trying the next class.
  return theirs != nullptr && mine->SameOptions(*theirs);
}

// Whether the colour options of the settings hold the same options as the printer's default colour
// options, compared in their own generation; false without either.
bool ColorOptionsAreTheDefault(GUIContext* context) {
  // The first class found in the settings decides, even when its answer is false; later classes
  // are tried only while the result is none.
  if (auto same = SameAsDefault<GChromalisEnhancedAttribute>(context, classid::kChromalisEnhancedAttribute)) return *same;
  if (auto same = SameAsDefault<GChromalisAttribute>(context, classid::kChromalisAttribute)) return *same;
  if (auto same = SameAsDefault<GChromalisEnhancedAttributeVer2>(context, classid::kChromalisEnhancedAttributeVer2))
    return *same;
  return false;
}

// Options chosen by hand that equal the printer's defaults are kept as the default mode: a Quick Set
// saved now follows the printer's defaults. True when the mode was changed.
bool TakeDefaultColorMode(GUIContext* context) {
  GSettingsView view = context->GetSettingsView();
  int16_t mode = 0;
  if (!view.GetValue(attrid::kColorMode, mode) || mode != kManualColor || !ColorOptionsAreTheDefault(context))
    return false;
  return view.SetValue(attrid::kColorMode, kDefaultColor);
}

}  // namespace

GQuickSetWrapper::GQuickSetWrapper(std::unique_ptr<GQuickSetFeature> feature, std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {
  // The count is reached through the feature, so it can be touched only after the base class has
  // taken the feature over.
  ++Shared().useCount;
}

GQuickSetWrapper::~GQuickSetWrapper() { --Shared().useCount; }

HWND GQuickSetWrapper::Control(size_t index) const { return GetDlgItem(GetDialog(), GetControlId(index)); }

bool GQuickSetWrapper::ComboHasFocus() const {
  HWND focus = GetFocus();
  HWND combo = Control(kCombo);
  // The focus of an editable combo normally sits in its inner edit window, so a focus window whose
  // parent is the combo counts too.
  return focus != nullptr && combo != nullptr && (focus == combo || GetParent(focus) == combo);
}

void GQuickSetWrapper::EnterState(int16_t state) {
  GQuickSetWrapperState& shared = Shared();
  shared.state = state;
  // States 2, 3 and 4 set the edit mark; 0 and 1 clear it.
  Feature()->SetEdited(state != quickset::kShowsDefault && state != quickset::kShowsStored);
  if (state == quickset::kEdited) {
    // The prompt stands in for a typed name. TakeTypedName recognises it and asks for a real one,
    // so Save pressed straight from this state opens the name dialog.
    shared.typed = shared.prompt;
    Feature()->SetCurrentName(shared.prompt);
  }
}

void GQuickSetWrapper::OnAttach() {
  combo_.Attach(GetDialog(), GetControlId(kCombo));
  GQuickSetWrapperState& shared = Shared();
  const int16_t scanner = Feature()->GetSettingValue(attrid::kScanner);
  // The state is worked out only on the first attach or after a scanner change. Otherwise a page
  // attaching later takes over the shared state as it is, including a name half typed elsewhere.
  if (shared.firstTime || scanner != shared.scanner) {
    shared.firstTime = false;
    shared.scanner = scanner;
    shared.prompt = LoadNarrow(quickset::kTypeNameText);
    const std::string defaultName = LoadNarrow(quickset::kDefaultNameText);
    shared.defaultName = defaultName.empty() ? std::string(quickset::kDefaultName) : defaultName;
    // The default entry has to be stored before the comparisons below, which look it up by name.
    Feature()->StoreDefaultEntry(shared.defaultName);
    std::string name = shared.defaultName;
    if (Feature()->GetSettingValue(attrid::kQuickSetEdited) == 0) {
      const std::string current = Feature()->CurrentName();
      if (!current.empty() && Feature()->MatchesCurrentSettings(current)) name = current;
    }
    // The default entry wins when both it and the current set equal the settings. If no usable
    // current name was found, name is still the default, so the second test fails as well and the
    // state becomes edited.
    if (Feature()->MatchesCurrentSettings(shared.defaultName)) {
      EnterState(quickset::kShowsDefault);
    } else if (Feature()->MatchesCurrentSettings(name)) {
      Feature()->SetCurrentName(name);
      EnterState(quickset::kShowsStored);
    } else {
      EnterState(quickset::kEdited);
    }
  }
  FillList();
  combo_.LimitText(static_cast<int16_t>(quickset::kMaxNameLength));
}

bool GQuickSetWrapper::NeedsMissingAccessory(const std::string& name) {
  for (uint32_t id = quickset::kFirstAccessorySetText; id <= quickset::kLastAccessorySetText; ++id) {
    const std::string text = LoadNarrow(id);
    if (text.empty() || text != name) continue;
    std::string accessory;
    GetFeature()->GetContext()->GetSettingsView().GetString(attrid::kOutputAccessory, accessory);
    for (const char* part : kAccessoryParts) {
      if (accessory == part) return false;
    }
    // Without a listed accessory the set is still usable when the finishing mode is 3; any other
    // mode hides it.
    return Feature()->GetSettingValue(attrid::kFinishingMode) != 3;
  }
  return false;
}

void GQuickSetWrapper::FillList() {
  combo_.ResetContent();
  GAttributeComposite* pool = Feature()->GetPool();
  for (uint32_t i = 0; pool != nullptr && i < pool->GetCount(); ++i) {
    GObject* entry = pool->ChildAt(i);
    const std::string name = entry != nullptr ? quickset::EntryName(entry) : std::string();
    if (name.empty()) continue;
    Feature()->SetUnitFromLocale(entry);
    // The default entry skips both filters, so it stays in the list whatever the printer has
    // installed.
    if (name != Shared().defaultName && (NeedsMissingAccessory(name) || !Feature()->IsApplicable(entry))) continue;
    combo_.AddItem(NarrowToWide(name), quickset::IsUserEntry(entry) ? quickset::kUserItem : quickset::kSharedItem);
  }
  // A deep copy, because UpdateControls compares it with the live pool to notice changes; a shared
  // pointer would always compare equal. It is taken after the loop so that it includes anything
  // the loop changed in the entries.
  filled_ = pool != nullptr ? GCountedPtr(pool->DeepCopy()) : GCountedPtr();
  filledScanner_ = Feature()->GetSettingValue(attrid::kScanner);
}

void GQuickSetWrapper::InitControls() {
  // EnableButtons has to come second, so that its choice for Save and Delete is the one that
  // stays.
  SetState(Feature()->GetState());
  EnableButtons();
}

void GQuickSetWrapper::EnableButtons() {
  const int16_t featureState = Feature()->GetState();
  const int16_t state = Shared().state;
  const bool sharedShownPerUser = GetFeature()->GetContext()->IsPerUser() && state == quickset::kShowsStored &&
                                  combo_.GetSelectedData() == quickset::kSharedItem;
  // This test comes first and disables both buttons whatever the feature's state is. If neither
  // branch applies, the buttons are left as they were.
  if (!Feature()->CanEdit() || state == quickset::kShowsDefault || sharedShownPerUser) {
    EnableControl(kSave, false);
    EnableControl(kDelete, false);
  } else if (featureState == uistate::kShown) {
    EnableControl(kSave, state != quickset::kShowsStored);
    EnableControl(kDelete, state == quickset::kShowsStored);
  }
}

void GQuickSetWrapper::UpdateControls(bool force) {
  GQuickSetWrapperState& shared = Shared();
  GAttributeComposite* pool = Feature()->GetPool();
  const int16_t scanner = Feature()->GetSettingValue(attrid::kScanner);
  // An empty copy counts as a change, so a pool that appears after an empty fill is picked up.
  const bool poolChanged = pool != nullptr && (!filled_ || !filled_->Equals(pool));
  if (poolChanged || scanner != filledScanner_ || force) {
    if (GAttributeComposite* entry = Feature()->FindQuickSet(shared.defaultName)) Feature()->ApplyOutputBinRule(entry);
    const std::u16string admin = Feature()->AdminDefaultName();
    if (!admin.empty()) {
      if (GAttributeComposite* entry = Feature()->FindQuickSet(WideToNarrow(admin))) Feature()->ApplyOutputBinRule(entry);
    }
    FillList();
  }
  // The shown entry no longer matches what the settings became.
  const int16_t before = shared.state;
  // Only states tied to a stored set are checked. Edited and naming stay as they are even if the
  // settings happen to equal a set again. A rename whose settings changed becomes naming (3 to 4),
  // so Save then adds a new set instead of renaming the old one, and the typed text is kept.
  switch (shared.state) {
    case quickset::kShowsDefault:
      if (!Feature()->MatchesCurrentSettings(shared.defaultName)) EnterState(quickset::kEdited);
      break;
    case quickset::kShowsStored:
    case quickset::kRenaming:
      if (!Feature()->MatchesCurrentSettings(Feature()->CurrentName()))
        EnterState(shared.state == quickset::kRenaming ? quickset::kNaming : quickset::kEdited);
      break;
    default:
      break;
  }
  if (shared.state != before) EnableButtons();
  // While the user types, the combo text and the default button are left alone, or the caret and
  // the input would be disturbed; force overrides this.
  const bool typing = ComboHasFocus() && !force;
  if (!typing) RestoreDefaultButton(false);
  switch (shared.state) {
    case quickset::kShowsDefault:
      combo_.SelectString(NarrowToWide(shared.defaultName));
      break;
    case quickset::kShowsStored:
      combo_.SelectString(NarrowToWide(Feature()->CurrentName()));
      break;
    case quickset::kEdited:
      combo_.SetCurSel(-1);
      combo_.SetText(NarrowToWide(shared.prompt));
      break;
    default:
      if (!typing) {
        combo_.SetCurSel(-1);
        combo_.SetText(NarrowToWide(shared.typed));
      }
      break;
  }
}

void GQuickSetWrapper::RestoreDefaultButton(bool focusCombo) {
  HWND dialog = GetDialog();
  // DM_SETDEFID alone does not reliably remove the heavy border from the former default button, so
  // both button styles are reset as well.
  SendMessageW(Control(kSave), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendMessageW(Control(kDelete), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
  if (focusCombo) SetFocus(Control(kCombo));
}

int16_t GQuickSetWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return 0;
  const int16_t id = static_cast<int16_t>(LOWORD(wParam));
  const WORD code = HIWORD(wParam);
  GQuickSetWrapperState& shared = Shared();
  if (id == GetControlId(kSave)) {
    if (code != BN_CLICKED) return 0;
    if (shared.state == quickset::kEdited || shared.state == quickset::kNaming) Save();
    else if (shared.state == quickset::kRenaming) Rename();
    RestoreDefaultButton(true);
    return 1;
  }
  if (id == GetControlId(kDelete)) {
    if (code != BN_CLICKED || shared.state != quickset::kShowsStored) return 0;
    std::u16string text;
    std::u16string caption;
    uihelp::LoadResourceString(quickset::kDeleteText, text);
    uihelp::LoadResourceString(quickset::kDeleteCaptionText, caption);
    if (ShowMessage(GetDialog(), text, caption, MB_ICONWARNING | MB_OKCANCEL) == IDOK) {
      Delete();
      RestoreDefaultButton(true);
    }
    return 1;
  }
  if (id != GetControlId(kCombo)) return 0;
  switch (code) {
    case CBN_SELCHANGE: {
      std::string name;
      // The list selection is read because the edit part does not yet hold the new text when this
      // notification arrives.
      if (!combo_.GetSelectedText(name)) return 0;
      if (name != shared.defaultName) {
        const std::u16string admin = Feature()->AdminDefaultName();
        if (!admin.empty() && WideToNarrow(admin) == name) {
          if (GAttributeComposite* entry = Feature()->FindQuickSet(name)) Feature()->ApplyOutputBinRule(entry);
        }
        EnterState(quickset::kShowsStored);
      } else {
        EnterState(quickset::kShowsDefault);
      }
      Feature()->ApplyQuickSet(name);
      return 1;
    }
    case CBN_KILLFOCUS:
      if (shared.state != quickset::kRenaming) return 0;
      combo_.GetText(shared.typed);
      RestoreDefaultButton(false);
      return 0;
    case CBN_EDITCHANGE: {
      combo_.GetText(shared.typed);
      // The first keystroke decides what Save will do: from 0 or 2 it adds a set, from 1 it
      // renames the shown one. Later keystrokes keep that choice.
      if (shared.state == quickset::kShowsDefault || shared.state == quickset::kEdited) EnterState(quickset::kNaming);
      else if (shared.state == quickset::kShowsStored) EnterState(quickset::kRenaming);
      if ((shared.state == quickset::kRenaming || shared.state == quickset::kNaming) && Feature()->CanEdit()) {
        // Enter now presses Save instead of closing the dialog with OK, until RestoreDefaultButton
        // undoes it.
        SendMessageW(GetDialog(), DM_SETDEFID, static_cast<WPARAM>(GetControlId(kSave)), 0);
        SendMessageW(Control(kSave), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      }
      return 1;
    }
    default:
      return 0;
  }
}

bool GQuickSetWrapper::TakeTypedName(std::string& name) {
  GQuickSetWrapperState& shared = Shared();
  name = shared.typed;
  quickset::CheckName(name);
  if (name.empty() || name == shared.prompt) {
    // Entered before asking, so a cancelled dialog leaves the group in naming with the old text;
    // if that is still the prompt, the next Save asks again.
    EnterState(quickset::kNaming);
    GGetStringDialog ask(GetDialog(), quickset::kNamePromptText, static_cast<uint16_t>(quickset::kMaxNameLength));
    if (ask.DoModal() != IDOK) return false;
    name = WideToNarrow(ask.GetText());
    uihelp::WarnUnconvertible(GetDialog(), ask.GetText());
    shared.typed = name;
  } else {
    // The name as typed in the combo: characters the stored name cannot keep are named to the user.
    uihelp::WarnUnconvertible(GetDialog(), uihelp::GetControlText(GetDialog(), GetControlId(kCombo)));
  }
  return Feature()->ConfirmSaveName(name);
}

void GQuickSetWrapper::Save() {
  GUIContext* context = GetFeature()->GetContext();
  // Must run before the set is added, so that the set stores mode 7 instead of 6 when the chosen
  // options equal the defaults.
  const bool defaultColor = TakeDefaultColorMode(context);
  std::string name;
  if (!TakeTypedName(name)) return;
  Feature()->SetCurrentName(name);
  if (!Feature()->AddQuickSet(name)) return;
  if (defaultColor) Feature()->ApplyQuickSet(name);
  // The list is rebuilt first because the new name can be selected only once it is in it.
  FillList();
  combo_.SelectString(NarrowToWide(name));
  EnterState(quickset::kShowsStored);
  StorePool();
}

void GQuickSetWrapper::StorePool() {
  // Clears any older error, so that the cause read after a failed save is not left over from an
  // earlier call.
  SetLastError(ERROR_SUCCESS);
  if (GetFeature()->GetContext()->SaveQuickSets() != 0) return;
  // Read at once, since loading the caption could overwrite the thread's last error.
  const DWORD cause = GetLastError();
  std::u16string caption;
  uihelp::LoadResourceString(quickset::kCaptionText, caption);
  // A rename whose set another sheet renamed or deleted meanwhile is told as such.
  const uint32_t what = cause == quickset::kRenamedSetGone ? quickset::kNotRenamedText : quickset::kNotSavedText;
  uihelp::ShowMessageBox(GetDialog(), uihelp::WriteFailureText(what, cause), caption, MB_ICONERROR);
}

void GQuickSetWrapper::Rename() {
  GQuickSetWrapperState& shared = Shared();
  const std::string current = Feature()->CurrentName();
  std::string name = shared.typed;
  quickset::CheckName(name);
  // An unchanged name ends the rename without touching the pool or writing anything.
  if (name == current) {
    EnterState(quickset::kShowsStored);
    return;
  }
  if (!TakeTypedName(name)) return;
  // Tested again because TakeTypedName may have replaced the name with one from the dialog,
  // possibly the current one.
  if (name != current) {
    Feature()->RenameQuickSet(name);
    StorePool();
  }
  EnterState(quickset::kShowsStored);
  FillList();
}

void GQuickSetWrapper::Delete() {
  // Copied before EnterState, which replaces the feature's current name with the prompt. The list
  // is not refilled here; UpdateControls does that when it finds the pool differs from its copy.
  const std::string name = Feature()->CurrentName();
  if (name.empty() || name == Shared().defaultName) return;
  Feature()->DeleteQuickSet(name);
  EnterState(quickset::kEdited);
  StorePool();
}
