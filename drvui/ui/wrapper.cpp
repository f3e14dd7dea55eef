/*
 * Keeps an option's dialog controls and its feature in step, and wraps the messages of single
 * combo and list boxes. Attach binds a wrapper to its dialog and has to come first, since the
 * control lookups go through that window. After that Refresh carries state and value from the
 * feature to the controls, while WM_COMMAND carries the controls' contents back through OnCommand.
 * Two remembered marks, shown and enabled, with a validity flag each, spare the windows repeated
 * calls. The box helpers look their control up anew for each message and turn a missing control
 * into the box's own error value.
 */
#include "wrapper.h"

#include <algorithm>

#include "core/strconv.h"
#include "uihelp.h"
#include "winplat/user.h"
#include "winplat/window.h"
#include "winplat/wingdi.h"

// ---- GWrapper -----------------------------------------------------------------------------------------

GWrapper::GWrapper(std::unique_ptr<GFeature> feature, std::span<const GControlEntry> controls)
    : feature_(std::move(feature)) {
  for (const GControlEntry& entry : controls) {
    // Only a pair of zeros ends the list; an entry with one zero is kept. A list without the
    // terminator is taken to its end.
    if (entry.controlId == 0 && entry.helpId == 0) break;
    controls_.push_back(entry);
  }
}

GWrapper::~GWrapper() = default;

void GWrapper::Refresh(bool force) {
  InitControls();
  UpdateControls(force);
}

// The control id and notification code in WPARAM are not looked at, so the answer is 1 even when
// the command left the value as it was.
int16_t GWrapper::OnMessage(UINT message, WPARAM, LPARAM) {
  if (message != WM_COMMAND) return 0;
  OnCommand();
  return 1;
}

void GWrapper::OnAttach() {}

bool GWrapper::OwnsWindow(HWND window) {
  // GetDlgItem answers null for an id the dialog lacks, so without this test a null window would
  // match such an entry.
  if (window == nullptr) return false;
  for (const GControlEntry& entry : controls_) {
    if (GetDlgItem(dialog_, entry.controlId) == window) return true;
  }
  return false;
}

// Both sides are cut to 16 bits, so an id that arrived sign-extended still matches: 40000 in the
// list and -25536 from a message are the same id here.
bool GWrapper::OwnsControl(int32_t controlId) {
  const auto id = static_cast<int16_t>(controlId);
  return std::any_of(controls_.begin(), controls_.end(),
                     [id](const GControlEntry& entry) { return static_cast<int16_t>(entry.controlId) == id; });
}

bool GWrapper::IsSame(const GWrapper* other) const { return other == this; }

const std::vector<GControlEntry>& GWrapper::GetControlList() const { return controls_; }

// Each known state sets both marks. ShowAll and EnableAll return early when their mark already
// holds, so repeating a state costs no window calls.
void GWrapper::SetState(int16_t state) {
  switch (state) {
    case uistate::kShown:
      ShowAll(true);
      EnableAll(true);
      break;
    case uistate::kDisabled:
      ShowAll(true);
      EnableAll(false);
      break;
    case uistate::kHidden:
      ShowAll(false);
      EnableAll(false);
      break;
    default:
      break;
  }
}

// The mark is set before the loop because ShowControl refuses to show anything while shown_ is
// false. Single ShowControl calls do not change the mark, so a control hidden on its own stays
// hidden when ShowAll(true) is repeated.
void GWrapper::ShowAll(bool show) {
  if (shownValid_ && shown_ == show) return;
  shownValid_ = true;
  shown_ = show;
  for (size_t i = 0; i < controls_.size(); ++i) ShowControl(i, show);
}

void GWrapper::ShowControl(size_t index, bool show) {
  // Hiding one control is possible at any time; showing one is refused while the option as a whole
  // is hidden.
  if (index >= controls_.size() || (show && !shown_)) return;
  ShowWindow(GetDlgItem(dialog_, controls_[index].controlId), show ? SW_SHOW : SW_HIDE);
}

// The mark holds what was asked for, not the outcome: on a read-only sheet enabled_ becomes true
// although EnableControl disables the controls.
void GWrapper::EnableAll(bool enable) {
  if (enabledValid_ && enabled_ == enable) return;
  enabledValid_ = true;
  enabled_ = enable;
  for (size_t i = 0; i < controls_.size(); ++i) EnableControl(i, enable);
}

void GWrapper::EnableControl(size_t index, bool enable) {
  if (index >= controls_.size()) return;
  // A read-only sheet enables nothing.
  if (feature_ != nullptr && (feature_->GetAccess() & 1) != 0) enable = false;
  // This test must follow the read-only rule. There a request to enable has already become a
  // request to disable, so it passes and EnableAll(true) greys the controls.
  if (enable && !enabled_) return;
  EnableWindow(GetDlgItem(dialog_, controls_[index].controlId), enable ? TRUE : FALSE);
}

HWND GWrapper::GetDialog() const { return dialog_; }

// Clearing the validity flags makes the next SetState reach the new windows even if the state is
// the same as before. OnAttach runs last, so an override already sees the new dialog.
void GWrapper::Attach(HWND dialog) {
  dialog_ = dialog;
  shown_ = true;
  enabled_ = true;
  shownValid_ = false;
  enabledValid_ = false;
  OnAttach();
}

int16_t GWrapper::GetControlId(size_t index) const {
  return index < controls_.size() ? static_cast<int16_t>(controls_[index].controlId) : 0;
}

int GWrapper::ShowMessage(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style) {
  return uihelp::ShowMessageBox(owner, text, caption, style);
}

// ---- item texts ---------------------------------------------------------------------------------------

namespace {

// The text of item `index` through the length and text messages of a combo or list box.
bool ReadItem(HWND control, UINT lengthMessage, UINT textMessage, int16_t index, std::u16string& text) {
  text.clear();
  if (control == nullptr || index < 0) return false;
  const LRESULT length = SendMessageW(control, lengthMessage, static_cast<WPARAM>(index), 0);
  // A negative length is the box's error answer, for example for an index past the end. Texts
  // above 32767 characters are refused as well.
  if (length < 0 || length > 0x7FFF) return false;
  // One character more than the length, because the text message also writes a terminator.
  std::u16string buffer(static_cast<size_t>(length) + 1, u'\0');
  const LRESULT copied =
      SendMessageW(control, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  if (copied < 0) return false;
  // The length message may report more than the text has, so the copied count decides, bounded by
  // the length asked for.
  text.assign(buffer.data(), std::min(static_cast<size_t>(copied), static_cast<size_t>(length)));
  return true;
}

}  // namespace

// ---- GDlgComboBox -------------------------------------------------------------------------------------

void GDlgComboBox::Attach(HWND dialog, int16_t controlId) {
  dialog_ = dialog;
  id_ = controlId;
}

// A missing control answers CB_ERR (-1) like a failed message, so GetCurSel then reads as "nothing
// selected".
LRESULT GDlgComboBox::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog_, id_);
  return control != nullptr ? SendMessageW(control, message, wParam, lParam) : CB_ERR;
}

bool GDlgComboBox::ItemText(int16_t index, std::u16string& text) {
  return ReadItem(GetDlgItem(dialog_, id_), CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text);
}

void GDlgComboBox::ResetContent() { Send(CB_RESETCONTENT, 0, 0); }

void GDlgComboBox::DeleteString(int16_t index) { Send(CB_DELETESTRING, static_cast<WPARAM>(index), 0); }

int16_t GDlgComboBox::GetCurSel() { return static_cast<int16_t>(Send(CB_GETCURSEL, 0, 0)); }

void GDlgComboBox::SetCurSel(int16_t index) { Send(CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

void GDlgComboBox::LimitText(int16_t length) { Send(CB_LIMITTEXT, static_cast<WPARAM>(length), 0); }

// CB_ERR is -1 as well, so an item whose data is -1 cannot be told from a failed read.
LPARAM GDlgComboBox::GetItemData(int16_t index) { return Send(CB_GETITEMDATA, static_cast<WPARAM>(index), 0); }

void GDlgComboBox::SetItemData(int16_t index, LPARAM data) {
  Send(CB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

// An error counts as an empty list, which lets the search loops below run zero times without a
// check of their own.
int16_t GDlgComboBox::GetCount() {
  const LRESULT count = Send(CB_GETCOUNT, 0, 0);
  return count > 0 ? static_cast<int16_t>(count) : 0;
}

int16_t GDlgComboBox::AddString(const std::u16string& text) {
  return static_cast<int16_t>(Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int16_t GDlgComboBox::AddItem(const std::u16string& text, LPARAM data) {
  const int16_t index = AddString(text);
  if (index != -1) SetItemData(index, data);
  return index;
}

void GDlgComboBox::SetText(const std::u16string& text) { uihelp::SetControlText(dialog_, id_, text); }

void GDlgComboBox::SelectByData(LPARAM data) {
  const int16_t count = GetCount();
  for (int16_t i = 0; i < count; ++i) {
    if (GetItemData(i) == data) {
      SetCurSel(i);
      return;
    }
  }
}

bool GDlgComboBox::HasData(LPARAM data) {
  const int16_t count = GetCount();
  for (int16_t i = 0; i < count; ++i) {
    if (GetItemData(i) == data) return true;
  }
  return false;
}

// Compares whole texts. The box's own CB_SELECTSTRING would also accept an item that merely begins
// with the text, and ignores case.
void GDlgComboBox::SelectString(const std::u16string& text) {
  const int16_t count = GetCount();
  std::u16string item;
  for (int16_t i = 0; i < count; ++i) {
    if (!ItemText(i, item)) return;
    if (item == text) {
      SetCurSel(i);
      return;
    }
  }
}

LPARAM GDlgComboBox::GetSelectedData() {
  const int16_t selected = GetCurSel();
  return selected < 0 ? -1 : GetItemData(selected);
}

// Reads the selected list item, whereas GetText reads the control's own text, which in an editable
// combo box may be typed and match no item.
bool GDlgComboBox::GetSelectedText(std::string& text) {
  text.clear();
  std::u16string item;
  const int16_t selected = GetCurSel();
  if (selected < 0 || !ItemText(selected, item)) return false;
  text = WideToNarrow(item);
  return true;
}

bool GDlgComboBox::GetText(std::string& text) {
  text.clear();
  HWND control = GetDlgItem(dialog_, id_);
  if (control == nullptr) return false;
  const int length = GetWindowTextLengthW(control);
  std::u16string buffer(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
  const int copied = GetWindowTextW(control, buffer.data(), static_cast<int>(buffer.size()));
  // An empty text also ends here, so false means "nothing there" as well as "could not be read".
  if (copied <= 0) return false;
  text = WideToNarrow(std::u16string_view(buffer.data(), static_cast<size_t>(copied)));
  return true;
}

void GDlgComboBox::FitDropWidth() {
  HWND control = GetDlgItem(dialog_, id_);
  if (control == nullptr) return;
  // Measured in the control's font on a screen-compatible device context.
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return;
  auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
  // A null font means the control uses the system font; the device context's default font then
  // stays selected.
  HGDIOBJ before = font != nullptr ? SelectObject(dc, font) : nullptr;
  LONG widest = 0;
  const int16_t count = GetCount();
  std::u16string item;
  for (int16_t i = 0; i < count; ++i) {
    SIZE size{};
    if (ItemText(i, item) && GetTextExtentPoint32W(dc, item.c_str(), static_cast<int>(item.size()), &size))
      widest = std::max(widest, size.cx);
  }
  // The font belongs to the control, so it is taken out of the device context before that is
  // deleted, and it is not deleted itself.
  if (before != nullptr) SelectObject(dc, before);
  DeleteDC(dc);
  if (widest > 0) Send(CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest), 0);
}

// ---- GDlgListBox --------------------------------------------------------------------------------------

void GDlgListBox::Attach(HWND dialog, int16_t controlId) {
  dialog_ = dialog;
  id_ = controlId;
}

LRESULT GDlgListBox::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog_, id_);
  return control != nullptr ? SendMessageW(control, message, wParam, lParam) : LB_ERR;
}

bool GDlgListBox::ItemText(int16_t index, std::u16string& text) {
  return ReadItem(GetDlgItem(dialog_, id_), LB_GETTEXTLEN, LB_GETTEXT, index, text);
}

void GDlgListBox::ResetContent() { Send(LB_RESETCONTENT, 0, 0); }

void GDlgListBox::DeleteString(int16_t index) { Send(LB_DELETESTRING, static_cast<WPARAM>(index), 0); }

void GDlgListBox::SetHorizontalExtent(int16_t extent) {
  Send(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent), 0);
}

int16_t GDlgListBox::GetCurSel() { return static_cast<int16_t>(Send(LB_GETCURSEL, 0, 0)); }

void GDlgListBox::SetCurSel(int16_t index) { Send(LB_SETCURSEL, static_cast<WPARAM>(index), 0); }

LPARAM GDlgListBox::GetItemData(int16_t index) { return Send(LB_GETITEMDATA, static_cast<WPARAM>(index), 0); }

void GDlgListBox::SetItemData(int16_t index, LPARAM data) {
  Send(LB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

int16_t GDlgListBox::GetCount() {
  const LRESULT count = Send(LB_GETCOUNT, 0, 0);
  return count > 0 ? static_cast<int16_t>(count) : 0;
}

int16_t GDlgListBox::AddString(const std::u16string& text) {
  return static_cast<int16_t>(Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int16_t GDlgListBox::AddItem(const std::u16string& text, uint16_t data) {
  const int16_t index = AddString(text);
  if (index != -1) SetItemData(index, data);
  return index;
}

void GDlgListBox::SelectByData(uint16_t data) {
  const int16_t count = GetCount();
  for (int16_t i = 0; i < count; ++i) {
    // Only the low 16 bits count: an item holding 0x10005 is found by 5.
    if (static_cast<uint16_t>(GetItemData(i)) == data) {
      SetCurSel(i);
      return;
    }
  }
}

void GDlgListBox::SelectString(const std::u16string& text) {
  const int16_t count = GetCount();
  std::u16string item;
  for (int16_t i = 0; i < count; ++i) {
    if (!ItemText(i, item)) return;
    if (item == text) {
      SetCurSel(i);
      return;
    }
  }
}

// Goes past an item it cannot read, where SelectString stops. It returns right after the deletion,
// since the later items have moved and the count is out of date.
void GDlgListBox::DeleteByText(const std::u16string& text) {
  const int16_t count = GetCount();
  std::u16string item;
  for (int16_t i = 0; i < count; ++i) {
    if (ItemText(i, item) && item == text) {
      DeleteString(i);
      return;
    }
  }
}

// 0xFFFF stands for no selection, so an item that holds 0xFFFF gives the same answer.
uint16_t GDlgListBox::GetSelectedData() {
  const int16_t selected = GetCurSel();
  return selected < 0 ? 0xFFFF : static_cast<uint16_t>(GetItemData(selected));
}

bool GDlgListBox::GetSelectedText(std::u16string& text) {
  text.clear();
  const int16_t selected = GetCurSel();
  return selected >= 0 && ItemText(selected, text);
}

// Taking a GSettingFeature here is what makes the static_cast in Feature() valid.
GCheckSettingWrapper::GCheckSettingWrapper(std::unique_ptr<GSettingFeature> feature, std::span<const GControlEntry> controls,
                                           int16_t checkedValue, bool anyNonZero)
    : GWrapper(std::move(feature), controls), checkedValue_(checkedValue), anyNonZero_(anyNonZero) {}

// The check box must be the first entry of the control list. An indeterminate box counts as blank
// and writes 0.
void GCheckSettingWrapper::OnCommand() {
  const bool checked = IsDlgButtonChecked(GetDialog(), GetControlId(0)) == BST_CHECKED;
  Feature()->SetValue(checked ? checkedValue_ : 0);
}

void GCheckSettingWrapper::UpdateControls(bool force) {
  if (!force && !Feature()->IsChanged()) return;
  const int16_t value = Feature()->GetValue();
  // With checkedValue 1 and a stored 3, the box is checked under anyNonZero and blank otherwise.
  // Showing it does not alter the 3; only a command replaces it.
  const bool checked = anyNonZero_ ? value != 0 : value == checkedValue_;
  CheckDlgButton(GetDialog(), GetControlId(0), checked ? BST_CHECKED : BST_UNCHECKED);
}

void GCheckSettingWrapper::InitControls() { SetState(GetFeature()->GetState()); }
