/*
 * Lets the user define, save, rename and delete custom paper sizes in a dialog opened by a button.
 * The button loads the chosen paper as the working size, which the wrappers read and change
 * through GPaperSizeFeature. The two size edits turn text into hundredths of an inch or
 * micrometres and clamp it. The name combo keeps a mode (save, rename or delete) that decides what
 * its one action button does; picking a size, typing a name or changing a measure moves it between
 * the modes.
 */
#include "custpaper.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/strconv.h"
#include "runtime/osfactry.h"
#include "runtime/prnenv.h"
#include "uictx.h"
#include "uihelp.h"
#include "winnt40/prnenvui.h"
#include "winnt40/resstr.h"
#include "winplat/commctrl.h"
#include "winplat/errors.h"
#include "winplat/user.h"
#include "winplat/window.h"

namespace {

constexpr uint32_t kUseInches = 11002;
constexpr uint32_t kUseMillimetres = 11003;
constexpr uint32_t kNameTooLong = 11006;
constexpr uint32_t kStandardNameTaken = 11007;
constexpr uint32_t kReplaceQuestion = 11008;
constexpr uint32_t kCustomNameTaken = 11009;
constexpr uint32_t kTooManySizes = 11010;
constexpr uint32_t kProblemCaption = 11011;
constexpr uint32_t kSizeNotSaved = 11962;
constexpr uint32_t kSizeNotDeleted = 11963;
constexpr uint32_t kSizeNotRenamed = 11966;
constexpr uint32_t kUntitled = 11029;
constexpr uint32_t kDeleteQuestion = 13600;
constexpr uint32_t kWarningCaption = 13601;
// The edit reads this many characters at most.
constexpr int kSizeTextLength = 16;
constexpr int kCloseButton = 8;
// The largest size a text may give, in either unit (far beyond any sheet; clamped to the limits).
constexpr uint64_t kSaturated = 0x7FFFFFFF;

std::u16string LoadText(uint32_t id) {
  std::u16string text;
  uihelp::LoadResourceString(id, text);
  return text;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// ---- typed sizes --------------------------------------------------------------------------------------

namespace custpaper {

// Gives micrometres for whole millimetres ("210" becomes 210000) or hundredths of an inch for a
// decimal number ("8.27" with a point becomes 827). Signs, unit marks and other stray characters
// make it false, and value is then left as it was.
bool ParseSize(const std::u16string& text, int32_t unit, const std::u16string& decimal, uint32_t& value) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
  while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  uint64_t whole = 0;
  size_t i = begin;
  size_t digits = 0;
  // Held at the limit on each digit, so a long row of digits cannot overflow 64 bits, nor can the
  // multiplication below.
  for (; i < end && IsDigit(text[i]); ++i, ++digits) whole = std::min<uint64_t>(whole * 10 + (text[i] - u'0'), kSaturated);
  uint64_t hundredths = 0;
  if (unit != kUnitMicrometre && i < end && !decimal.empty() && text.compare(i, decimal.size(), decimal) == 0) {
    i += decimal.size();
    // Two decimals count; a third rounds the hundredths half up; more are read and dropped.
    int place = 0;
    for (; i < end && IsDigit(text[i]); ++i, ++digits, ++place) {
      const int digit = text[i] - u'0';
      if (place == 0) hundredths += static_cast<uint64_t>(digit) * 10;
      if (place == 1) hundredths += static_cast<uint64_t>(digit);
      // Rounding may carry into the whole part through the sum below: "0.995" gives 90 + 9 + 1 =
      // 100, one inch.
      if (place == 2 && digit >= 5) hundredths += 1;
    }
  }
  // One digit on either side of the separator is enough: ".5" gives 50 and "8." gives 800, while a
  // separator alone is refused. In millimetres the separator is never read, so it fails here too.
  if (i != end || digits == 0) return false;
  const uint64_t result = unit == kUnitMicrometre ? whole * 1000 : whole * 100 + hundredths;
  value = static_cast<uint32_t>(std::min(result, kSaturated));
  return true;
}

std::u16string FormatSize(uint32_t value, int32_t unit, const std::u16string& decimal) {
  std::array<char, 32> buffer{};
  if (unit == kUnitMicrometre) {
    // Rounds to the nearest millimetre, half up: 215900 becomes 216400 / 1000 = 216. The sum is
    // made in 64 bits so that the largest values do not wrap.
    std::snprintf(buffer.data(), buffer.size(), "%lu", static_cast<unsigned long>((uint64_t{value} + 500) / 1000));
    return NarrowToWide(buffer.data());
  }
  std::snprintf(buffer.data(), buffer.size(), "%lu", static_cast<unsigned long>(value / 100));
  std::u16string text = NarrowToWide(buffer.data()) + decimal;
  std::snprintf(buffer.data(), buffer.size(), "%02lu", static_cast<unsigned long>(value % 100));
  return text + NarrowToWide(buffer.data());
}

}  // namespace custpaper

// ---- GCustomSizeWrapper -------------------------------------------------------------------------------

GCustomSizeWrapper::GCustomSizeWrapper(std::unique_ptr<GPaperSizeFeature> feature,
                                       std::span<const GControlEntry> controls, bool height)
    : GWrapper(std::move(feature), controls), height_(height) {}

uint32_t GCustomSizeWrapper::Current() {
  return height_ ? Sizes()->GetWorkingHeight() : Sizes()->GetWorkingWidth();
}

void GCustomSizeWrapper::Write(uint32_t value) {
  if (height_) {
    Sizes()->SetWorkingHeight(value);
  } else {
    Sizes()->SetWorkingWidth(value);
  }
}

void GCustomSizeWrapper::OnAttach() {
  ShowSize();
  // The low word is the maximum, so the range runs from 0 to 1 and the up arrow counts upwards.
  // The size is never taken from the arrows' position, only from the direction of a step.
  if (HWND arrows = GetDlgItem(GetDialog(), GetControlId(1))) SendMessageW(arrows, UDM_SETRANGE, 0, MAKELONG(1, 0));
}

int16_t GCustomSizeWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const int edit = GetControlId(0);
  const int arrows = GetControlId(1);
  switch (message) {
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header == nullptr || static_cast<int>(header->idFrom) != arrows || header->code != UDN_DELTAPOS) return 0;
      const auto* step = reinterpret_cast<const NMUPDOWN*>(lParam);
      // Only the sign counts: a larger delta, as sent while an arrow is held down, still makes one
      // step.
      StepSize(step->iDelta > 0 ? 1 : -1);
      return 1;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) != static_cast<uint16_t>(edit)) return 0;
      if (HIWORD(wParam) == EN_KILLFOCUS) {
        // A number is clamped and shown again in its normal form; text that is no number is
        // replaced by the size still held.
        ReadSize();
        ShowSize();
        return 1;
      }
      if (HIWORD(wParam) == EN_SETFOCUS) {
        SendDlgItemMessageW(GetDialog(), edit, EM_SETSEL, 0, -1);
        return 1;
      }
      return 0;
    case WM_VSCROLL:
      if (reinterpret_cast<HWND>(lParam) != GetDlgItem(GetDialog(), arrows)) return 0;
      SendDlgItemMessageW(GetDialog(), edit, EM_SETSEL, 0, 0);
      return 1;
    default:
      return 0;
  }
}

void GCustomSizeWrapper::UpdateControls(bool force) {
  if (force || Sizes()->IsChanged()) ShowSize();
}

void GCustomSizeWrapper::ShowSize() {
  const int32_t unit = Sizes()->GetUnits();
  const bool millimetres = unit == kUnitMicrometre;
  ShowControl(2, !millimetres);
  ShowControl(3, millimetres);
  uihelp::SetControlText(GetDialog(), GetControlId(0), custpaper::FormatSize(Current(), unit, uipaper::LocaleDecimal()));
}

// False for text that is no size, and the working size stays as it was. Longer text is cut to
// kSizeTextLength characters; the extra buffer element holds the terminating null.
bool GCustomSizeWrapper::ReadSize() {
  std::array<char16_t, kSizeTextLength + 1> buffer{};
  const UINT length = GetDlgItemTextW(GetDialog(), GetControlId(0), buffer.data(), static_cast<int>(buffer.size()));
  const std::u16string text(buffer.data(), std::min<size_t>(length, kSizeTextLength));
  uint32_t value = 0;
  if (!custpaper::ParseSize(text, Sizes()->GetUnits(), uipaper::LocaleDecimal(), value)) return false;
  Write(ClampSize(value));
  return true;
}

void GCustomSizeWrapper::StepSize(int direction) {
  // Typed text may not have reached the working size yet, so it is read first; otherwise the step
  // would start from an older size than the edit shows.
  ReadSize();
  const bool millimetres = Sizes()->GetUnits() == kUnitMicrometre;
  // One millimetre or a tenth of an inch, in signed 64 bits so that a step below zero does not
  // wrap.
  int64_t value = static_cast<int64_t>(Current()) + (millimetres ? 1000 : 10) * direction;
  // Lands on a whole tenth, rounding down after the step: 827 goes up to 837 and then 830, or down
  // to 817 and then 810.
  if (!millimetres) value -= value % 10;
  Write(ClampSize(static_cast<uint32_t>(std::max<int64_t>(value, 0))));
  ShowSize();
}

// With widths of 300 to 850 and heights of 500 to 1400, a side may be anything from 300 to 1400.
// When both maximums are 0 there is no upper limit.
uint32_t GCustomSizeWrapper::ClampSize(uint32_t value) {
  // A size is saved portrait: a side typed now may end up as either side, so it is kept within the limits
  // of both; saving turns the size and then holds each side to its own limits.
  GPaperSizeFeature* sizes = Sizes();
  const uint32_t least = std::min(sizes->GetMinWidth(), sizes->GetMinHeight());
  const uint32_t most = std::max(sizes->GetMaxWidth(), sizes->GetMaxHeight());
  if (value < least) return least;
  if (most != 0 && value > most) return most;
  return value;
}

// ---- GCustomUnitsWrapper ------------------------------------------------------------------------------

int16_t GCustomUnitsWrapper::OnMessage(UINT message, WPARAM, LPARAM) {
  if (message != WM_COMMAND) return 0;
  OnCommand();
  SetFocus(GetDlgItem(GetDialog(), GetControlId(0)));
  return 1;
}

void GCustomUnitsWrapper::OnCommand() {
  Sizes()->SetUnits(Sizes()->GetUnits() == kUnitMicrometre ? kUnitHundredthInch : kUnitMicrometre);
}

void GCustomUnitsWrapper::UpdateControls(bool force) {
  if (!force && !Sizes()->IsChanged()) return;
  // The caption names the unit a press would switch to, not the one in use.
  uihelp::SetControlText(GetDialog(), GetControlId(0),
                         LoadText(Sizes()->GetUnits() == kUnitMicrometre ? kUseInches : kUseMillimetres));
}

void GCustomUnitsWrapper::InitControls() { SetState(Sizes()->GetState()); }

// ---- GCustomPaperNameWrapper --------------------------------------------------------------------------

std::string GCustomPaperNameWrapper::ComboText() {
  std::string text;
  combo_.GetText(text);
  return text;
}

void GCustomPaperNameWrapper::FocusCombo() { SetFocus(GetDlgItem(GetDialog(), GetControlId(0))); }

int GCustomPaperNameWrapper::Ask(uint32_t text, uint32_t caption, UINT style) {
  return ShowMessage(GetDialog(), LoadText(text), LoadText(caption), style);
}

// Enter goes to the default button, so in delete mode it closes instead of deleting the size. The
// action button's caption is not changed here; SetButtonMode does that, at the latest through
// UpdateControls.
void GCustomPaperNameWrapper::SetMode(uint16_t mode) {
  mode_ = mode;
  const int defaultButton = mode == custpaper::kDelete ? kCloseButton : GetControlId(1);
  SendMessageW(GetDialog(), DM_SETDEFID, static_cast<WPARAM>(defaultButton), 0);
}

// The mode's number is also the string id of the button's caption, so a new mode needs a text
// under the same id.
void GCustomPaperNameWrapper::SetButtonMode(uint16_t mode) {
  SetMode(mode);
  uihelp::SetControlText(GetDialog(), GetControlId(1), LoadText(mode));
}

// Each item carries its paper code as data, and selections are made and read by that code.
// BeginCustomList restarts the walk and has to come before NextCustom.
void GCustomPaperNameWrapper::FillNames() {
  combo_.ResetContent();
  Sizes()->BeginCustomList();
  std::string name;
  int16_t code = 0;
  while (Sizes()->NextCustom(name, code)) combo_.AddItem(NarrowToWide(name), code);
}

void GCustomPaperNameWrapper::SetUntitledName() {
  const std::string name = Sizes()->MakeUntitledName(WideToNarrow(LoadText(kUntitled)));
  Sizes()->SetWorkingName(name);
  combo_.SetText(NarrowToWide(name));
}

void GCustomPaperNameWrapper::OnAttach() {
  combo_.Attach(GetDialog(), GetControlId(0));
  FillNames();
  const int16_t current = Sizes()->GetValue();
  // A standard paper, or a custom code whose size is not found, starts a new size under an
  // untitled name, ready to be saved. Otherwise the chosen size is loaded and offered for
  // deletion.
  if (!uipaper::IsCustomCode(current) || Sizes()->FindPaperSize(current) == nullptr) {
    SetUntitledName();
    SetMode(custpaper::kSave);
  } else {
    SetMode(custpaper::kDelete);
    combo_.SelectByData(current);
    Sizes()->BeginCustomEdit(current);
  }
  combo_.LimitText(static_cast<int16_t>(uipaper::kMaxFormName));
}

void GCustomPaperNameWrapper::InitControls() { SetState(Sizes()->GetState()); }

void GCustomPaperNameWrapper::UpdateControls(bool force) {
  if (!force && !Sizes()->IsChanged()) return;
  if (!Sizes()->IsStandardFormName()) {
    if (Sizes()->IsCustomListChanged()) FillNames();
    // A saved size whose measures were changed no longer counts as saved: it becomes a new one
    // with an untitled name, and the button saves.
    if (mode_ == custpaper::kDelete && !Sizes()->IsWorkingSaved()) {
      SetMode(custpaper::kSave);
      SetUntitledName();
    }
    if (mode_ == custpaper::kRename) {
      // The typed name is not saved yet, so the old name is put in for the question and the typed
      // one put back after it. If the size no longer matches what was saved under the old name,
      // the button saves instead of renaming.
      const std::string typed = Sizes()->GetWorkingName();
      Sizes()->SetWorkingName(nameBefore_);
      if (!Sizes()->IsWorkingSaved()) SetMode(custpaper::kSave);
      Sizes()->SetWorkingName(typed);
    }
    if (Sizes()->IsWorkingSaved()) combo_.SelectByData(Sizes()->GetWorkingCode());
  }
  SetButtonMode(mode_);
}

int16_t GCustomPaperNameWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return 0;
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  if (id == kCloseButton) {
    // In delete mode closing makes the selected size the paper setting. In the other modes the
    // command is left unhandled and no size is chosen here.
    if (mode_ != custpaper::kDelete) return 0;
    const LPARAM selected = combo_.GetSelectedData();
    if (selected != -1) Sizes()->SetValue(static_cast<int16_t>(selected));
    return 1;
  }
  if (id == GetControlId(1)) {
    std::string text = ComboText();
    if (mode_ == custpaper::kSave || mode_ == custpaper::kRename) {
      // Characters a form name of the settings cannot keep are named to the user; the combo then shows
      // the name as it is kept.
      uihelp::WarnUnconvertible(GetDialog(), uihelp::GetControlText(GetDialog(), GetControlId(0)));
      text = Trimmed(text);
      combo_.SetText(NarrowToWide(text));
    }
    // A name of blanks only is no name: the size gets an untitled one.
    if (text.empty()) {
      SetUntitledName();
      text = Sizes()->GetWorkingName();
    }
    // Has to come before the switch: saving and deleting go by the working name, not by the
    // combo's text.
    Sizes()->SetWorkingName(text);
    switch (mode_) {
      case custpaper::kSave:
        SaveCustomSize();
        break;
      case custpaper::kRename:
        RenameCustomSize();
        break;
      case custpaper::kDelete:
        if (Ask(kDeleteQuestion, kWarningCaption, MB_ICONWARNING | MB_OKCANCEL) == IDOK) DeleteCustomSize();
        break;
      default:
        break;
    }
    return 1;
  }
  if (id == GetControlId(0)) {
    if (code == CBN_SELCHANGE) {
      // The code is read from the item's data because a combo's edit still holds the old text when
      // CBN_SELCHANGE arrives.
      const LPARAM selected = combo_.GetSelectedData();
      if (selected != -1) {
        SetMode(custpaper::kDelete);
        EnableControl(1, true);
        Sizes()->BeginCustomEdit(static_cast<int16_t>(selected));
      }
      return 1;
    }
    if (code == CBN_KILLFOCUS) {
      if (ComboText().empty()) SetUntitledName();
      Sizes()->SetWorkingName(ComboText());
      return 1;
    }
    if (code == CBN_EDITCHANGE) {
      const std::string text = ComboText();
      EnableControl(1, text.find_first_not_of(' ') != std::string::npos);
      // The first keystroke in a saved size's name starts a rename. The mode is then no longer
      // kDelete, so later keystrokes leave nameBefore_ alone and it keeps the saved name.
      if (mode_ == custpaper::kDelete) {
        nameBefore_ = Sizes()->GetWorkingName();
        SetButtonMode(custpaper::kRename);
      }
      return 1;
    }
  }
  return 0;
}

bool GCustomPaperNameWrapper::RefuseLongName(const std::string& name) {
  if (name.size() <= uipaper::kMaxFormName) return false;
  Ask(kNameTooLong, kProblemCaption, MB_ICONHAND);
  FocusCombo();
  return true;
}

bool GCustomPaperNameWrapper::SaveCustomSize() {
  if (RefuseLongName(Sizes()->GetWorkingName())) return false;
  if (Sizes()->IsStandardFormName()) {
    Ask(kStandardNameTaken, kProblemCaption, MB_ICONHAND);
    SetUntitledName();
    FocusCombo();
    return false;
  }
  if (GCustomMediaSize* existing = Sizes()->FindPaperSizeByName(Sizes()->GetWorkingName())) {
    if (Ask(kReplaceQuestion, kProblemCaption, MB_ICONQUESTION | MB_YESNO) != IDYES) {
      FocusCombo();
      return false;
    }
    // The saved size is written over in its place, under the name it was saved by, in one write: a
    // save that fails keeps it as it was.
    Sizes()->SetWorkingName(existing->GetName());
  }
  // Cleared so that a cause told below cannot be left over from an earlier call.
  SetLastError(ERROR_SUCCESS);
  if (Sizes()->SaveWorking()) {
    SetMode(custpaper::kDelete);
    return true;
  }
  // The list's limit is named only where it is what refused the size; any other failure is told with
  // its cause.
  if (Sizes()->IsSavedListFull()) {
    Ask(kTooManySizes, kProblemCaption, MB_ICONHAND);
  } else {
    TellFailure(kSizeNotSaved, GetLastError());
  }
  return false;
}

void GCustomPaperNameWrapper::TellFailure(uint32_t what, DWORD cause) {
  ShowMessage(GetDialog(), uihelp::WriteFailureText(what, cause), LoadText(kProblemCaption), MB_ICONHAND);
  // The sheet ends with the cause of the size write it could not make, OK or cancelled.
  GPrinterEnvironmentUI::KeepSheetFailure(cause);
}

void GCustomPaperNameWrapper::RenameCustomSize() {
  if (Sizes()->IsStandardFormName()) {
    Ask(kStandardNameTaken, kProblemCaption, MB_ICONHAND);
    FocusCombo();
    return;
  }
  std::string text = ComboText();
  if (text.empty()) {
    SetUntitledName();
    text = ComboText();
  }
  if (RefuseLongName(text)) return;
  // Unlike a save, a rename does not offer to replace the size that has the name.
  if (Sizes()->FindPaperSizeByName(text) != nullptr) {
    Ask(kCustomNameTaken, kProblemCaption, MB_ICONHAND);
    return;
  }
  // An edited size is saved under the new name.
  Sizes()->SetWorkingName(nameBefore_);
  // True when only the name was edited. With changed measures the size goes the way of a save
  // instead, with its checks and questions.
  const bool renamed = Sizes()->IsWorkingSaved();
  Sizes()->SetWorkingName(text);
  if (!renamed) {
    SaveCustomSize();
    return;
  }
  // A size shown as saved is renamed as the store holds it: saved under the new name and its old name
  // deleted in one transaction, so that a failure (or a run killed on the way) keeps the size under its
  // old name alone, and a size another sheet renamed or deleted meanwhile is not renamed again.
  GUIContext* context = Sizes()->GetContext();
  // PopChangeScope(true) undoes this scope on failure and PopChangeScope(false) keeps it on
  // success; each path below has to close it once.
  context->PushChangeScope();
  bool done = false;
  DWORD cause = ERROR_SUCCESS;
  {
    GStoreTransaction transaction(GetOSFactory());
    SetLastError(ERROR_SUCCESS);
    // Each step runs only if the one before it succeeded, so a failed rename is never committed.
    done = transaction.Begun() && Sizes()->RenameSaved(nameBefore_) && transaction.Commit() != 0;
    // Read at once, before the transaction's destructor or a later call can overwrite it.
    cause = GetLastError();
  }
  if (!done) {
    // Nothing of the rename was kept: the sheet's settings go back to what they were, the list of saved
    // sizes to the forms as they stand, and the dialog shows the size under its old name.
    context->PopChangeScope(true);
    if (GPrinterEnvironment* environment = context->GetEnvironment())
      environment->RefreshCustomSizes(context->GetSettings());
    if (GCustomMediaSize* size = Sizes()->FindPaperSizeByName(nameBefore_)) {
      SetMode(custpaper::kDelete);
      Sizes()->BeginCustomEdit(size->GetPaperCode());
    }
    if (cause == uipaper::kRenamedSizeGone) {
      TellFailure(kSizeNotRenamed, cause);
    } else if (cause == ERROR_FILE_EXISTS) {
      // Another sheet saved a size of the new name meanwhile, which is not written over.
      TellFailure(kCustomNameTaken, cause);
    } else if (Sizes()->IsSavedListFull()) {
      Ask(kTooManySizes, kProblemCaption, MB_ICONHAND);
    } else {
      TellFailure(kSizeNotSaved, cause);
    }
    return;
  }
  context->PopChangeScope(false);
  SetMode(custpaper::kDelete);
  // The codes behind the old name moved up: the working size is the saved one again.
  if (GCustomMediaSize* size = Sizes()->FindPaperSizeByName(text)) Sizes()->BeginCustomEdit(size->GetPaperCode());
}

// OnMessage asks the user before calling this. On failure the name and mode stay; after a deletion
// the untitled name belongs to no saved size, and UpdateControls moves the mode to save.
void GCustomPaperNameWrapper::DeleteCustomSize() {
  SetLastError(ERROR_SUCCESS);
  if (!Sizes()->DeleteSaved(Sizes()->GetWorkingName())) {
    TellFailure(kSizeNotDeleted, GetLastError());
    return;
  }
  SetUntitledName();
}

// ---- GCustomPaperButtonWrapper ------------------------------------------------------------------------

GCustomPaperButtonWrapper::GCustomPaperButtonWrapper(std::unique_ptr<GPaperSizeFeature> feature,
                                                     std::span<const GControlEntry> controls,
                                                     std::unique_ptr<GModalDialog> dialog)
    : GWrapper(std::move(feature), controls), dialog_(std::move(dialog)) {}

GCustomPaperButtonWrapper::~GCustomPaperButtonWrapper() = default;

int16_t GCustomPaperButtonWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != static_cast<uint16_t>(GetControlId(0))) return 0;
  // Loads the chosen paper, standard or custom, as the working size; this has to happen before the
  // dialog opens, since its controls show that size when they attach.
  Sizes()->BeginCustomEdit(Sizes()->GetValue());
  if (dialog_ != nullptr) dialog_->DoModal(GetDialog(), false);
  SetFocus(GetDlgItem(GetDialog(), GetControlId(0)));
  return 1;
}

void GCustomPaperButtonWrapper::InitControls() {
  SetState(Sizes()->GetState());
  // Comes after SetState and can only turn the button off, never on.
  if (!Sizes()->IsCustomButtonEnabled()) EnableControl(0, false);
}
