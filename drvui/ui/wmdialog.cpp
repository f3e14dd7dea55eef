/*
 * Runs the watermark details dialog and the button that opens it. The list, font, size and angle
 * wrappers each show and change one part of the same working copy of a watermark record, which
 * they reach through their GWatermarkListFeature. Messages arrive in OnMessage, which writes the
 * user's choice to the working copy; UpdateControls carries the copy back into the controls. The
 * edit state (nothing, stored, stored and edited, new, new and typed) decides which row the list
 * shows for the copy and whether it is committed. The edit wrapper loads the copy before the
 * dialog opens, then commits it on OK or puts the earlier choice back on any other result.
 */
#include "wmdialog.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/attrids.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "core/wmrecord.h"
#include "printer/msfonts.h"
#include "runtime/media.h"
#include "uictx.h"
#include "uihelp.h"
#include "winplat/commctrl.h"
#include "winplat/user.h"
#include "winplat/window.h"
#include "winplat/wingdi.h"

namespace {

// Positions of the list wrapper's controls.
constexpr size_t kList = 0;
constexpr size_t kNew = 1;
constexpr size_t kDelete = 2;
constexpr size_t kMessage = 3;
// Of the font wrapper's.
constexpr size_t kFontCombo = 0;
constexpr size_t kShadingCombo = 1;
constexpr size_t kStyleCombo = 2;
constexpr size_t kColorCombo = 3;
// Of the size wrapper's.
constexpr size_t kSizeEdit = 0;
constexpr size_t kSizeArrows = 1;
// Of the angle wrapper's.
constexpr size_t kDiagonalRadio = 0;
constexpr size_t kHorizontalRadio = 1;
constexpr size_t kAngleRadio = 2;
constexpr size_t kAngleEdit = 3;
constexpr size_t kAngleArrows = 4;

constexpr uint32_t kDeleteQuestion = 13600;
constexpr uint32_t kWarningCaption = 13601;
constexpr uint32_t kReservedName = 13602;
// The first and last storage devices whose fonts a watermark may not use, and their entries' type.
constexpr int kFirstFontDevice = 6;
constexpr int kLastFontDevice = 9;
constexpr uint8_t kPrinterFontType = 1;
// The character set of a font item without one.
constexpr int16_t kDefaultCharset = 1;
constexpr char16_t kArial[] = u"Arial";
// The size edit is read up to this many characters; the rest is ignored.
constexpr size_t kSizeDigits = 15;
constexpr double kDegreesPerRadian = 57.29577951308232;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Only blanks and tabs at the two ends go; those between words stay, and a text of nothing else
// becomes empty.
std::u16string Trim(const std::u16string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::u16string ControlText(HWND dialog, int16_t id) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return {};
  const int length = GetWindowTextLengthW(control);
  // Room for the terminator, and a valid buffer even when the control reports no text.
  std::vector<char16_t> buffer(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  const int copied = GetWindowTextW(control, buffer.data(), static_cast<int>(buffer.size()));
  return std::u16string(buffer.data(), static_cast<size_t>(std::max(copied, 0)));
}

std::u16string LoadString(uint32_t id) {
  std::u16string text;
  uihelp::LoadResourceString(id, text);
  return text;
}

// The text of a combo item of a string id (the id's text, or the id in digits without the resources).
std::u16string ChoiceText(uint32_t id) {
  std::u16string text = LoadString(id);
  return text.empty() ? NarrowToWide(std::to_string(id)) : text;
}

bool IsChecked(HWND dialog, int16_t id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

}  // namespace

// ---- GWMListWrapper ----------------------------------------------------------------------------------

GWMListWrapper::GWMListWrapper(std::unique_ptr<GWatermarkListFeature> feature, std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

// The cast holds because the constructor accepts no other kind of feature.
GWatermarkListFeature* GWMListWrapper::List() const { return static_cast<GWatermarkListFeature*>(GetFeature()); }

void GWMListWrapper::OnAttach() { list_.Attach(GetDialog(), GetControlId(kList)); }

void GWMListWrapper::OnCommand() {}

std::u16string GWMListWrapper::MessageText() { return ControlText(GetDialog(), GetControlId(kMessage)); }

// Shows the stored records and then puts the working copy in place of the record it was taken
// from, so the list follows the typing before anything is committed.
void GWMListWrapper::FillList() {
  list_.ResetContent();
  const std::u16string none = wmlist::NoneText();
  // Anything but a composite gives a null pointer, and the loop then adds no row.
  auto* records = dynamic_cast<GAttributeComposite*>(List()->GetList());
  for (uint32_t i = 0; records != nullptr && i < records->GetCount(); ++i) {
    GObject* record = records->ChildAt(i);
    auto* name = FindKind<GStringAttribute>(record, attrid::kWatermarkEntryName);
    if (name == nullptr) continue;  // a record without a name is none of the list's
    auto* origin = FindKind<GValueAttribute>(record, attrid::kWatermarkOrigin);
    // A record without an origin counts as not the user's own. The item data tells the two kinds
    // apart: 0 for own records and for the row without a name, 1 for the others.
    const bool own = origin != nullptr && origin->GetValue() == wmlist::kOwnRecord;
    if (name->GetString().empty())
      list_.AddItem(none, 0);
    else
      list_.AddItem(NarrowToWide(wmrecord::Cut(name->GetString(), wmrecord::kNameLimit)), own ? 0 : 1);
  }
  const int16_t state = List()->GetEditState();
  // An edited record may have a new name while the stored one still has the old. If "Draft" is
  // being changed to "Final", the row "Draft" is removed here and "Final" is added below.
  if (state == wmlist::kStoredEdited) list_.DeleteByText(NarrowToWide(List()->GetChosenName()));
  if (state == wmlist::kNewRecord || state == wmlist::kNewTyped || state == wmlist::kStoredEdited) {
    const std::string name = List()->GetWorkingString(attrid::kWatermarkEntryName);
    if (!name.empty()) list_.AddItem(NarrowToWide(name), 0);
  }
}

// Without a chosen record there is nothing to share, so the origin is looked at only in the other
// states.
bool GWMListWrapper::IsShared() {
  return List()->GetEditState() != wmlist::kNothing &&
         List()->GetWorkingValue(attrid::kWatermarkOrigin) != wmlist::kOwnRecord;
}

// Such a record can be neither deleted nor retyped; OnDelete and both message handlers test this
// themselves and do not rely on the disabled controls.
bool GWMListWrapper::IsProtected() { return IsShared() && GetFeature()->GetContext()->HasOpenMark(); }

void GWMListWrapper::SelectName(const std::u16string& name) {
  // The selection is cleared first, so the former row does not stand for a name that the search
  // cannot find.
  list_.SetCurSel(-1);
  list_.SelectString(name);
}

// With force the rows are rebuilt as well; otherwise selection and message follow only a change of
// the chosen name.
void GWMListWrapper::UpdateControls(bool force) {
  if (force) FillList();
  if (force || GetFeature()->GetContext()->GetSettingsView().IsChanged(attrid::kWatermarkChosenName)) {
    const std::string name = List()->GetWorkingString(attrid::kWatermarkEntryName);
    const std::u16string message = NarrowToWide(List()->GetWorkingString(attrid::kWatermarkText));
    SelectName(name.empty() ? wmlist::NoneText() : NarrowToWide(name));
    // Filling the edit can raise EN_CHANGE. OnMessageChange then finds the text equal to the
    // working copy and does not treat it as typing.
    if (MessageText() != message) uihelp::SetControlText(GetDialog(), GetControlId(kMessage), message);
  }
  if (IsShared()) {
    // This branch returns before any control is enabled, so a shared record never gets the mark 1
    // set at the end.
    List()->SetEditMark(0);
    if (IsProtected()) {
      EnableControl(kDelete, false);
      EnableControl(kMessage, false);
    }
    return;
  }
  const int16_t state = List()->GetEditState();
  if (state != wmlist::kNothing) {
    EnableControl(kDelete, true);
    EnableControl(kMessage, true);
  } else if (List()->IsListFull()) {
    // With nothing chosen, typing would start a new record, and a full list has no room for one.
    EnableControl(kMessage, false);
  }
  List()->SetEditMark(1);
}

// Delete needs a chosen record and New needs room in the list. The message is closed only when the
// list is full and nothing is chosen, since any other typing has a record to go to.
void GWMListWrapper::InitControls() {
  const int16_t state = List()->GetEditState();
  EnableControl(kDelete, state != wmlist::kNothing);
  const bool full = List()->IsListFull();
  EnableControl(kNew, !full);
  if (full) EnableControl(kMessage, state != wmlist::kNothing);
}

int16_t GWMListWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_VKEYTOITEM) {
    const WORD key = LOWORD(wParam);
    if (key != VK_UP && key != VK_DOWN) return 0;
    const int16_t count = list_.GetCount();
    if (count <= 0) return 0;
    const int16_t current = list_.GetCurSel();
    int16_t next = 0;
    // The arrow keys wrap around. With 5 rows, up from row 0 goes to 4 and down from 4 goes to 0.
    // Without a selection, up takes the last row and down takes row 1, or row 0 when it is the
    // only one.
    if (key == VK_UP)
      next = current <= 0 ? static_cast<int16_t>(count - 1) : static_cast<int16_t>(current - 1);
    else
      next = current < 0 ? std::min<int16_t>(1, static_cast<int16_t>(count - 1))
                         : (current + 1 >= count ? int16_t{0} : static_cast<int16_t>(current + 1));
    list_.SetCurSel(next);
    // A selection set by program sends no LBN_SELCHANGE, so the new row has to be loaded here.
    OnSelect(false);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  const WORD id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  // Control ids are signed 16-bit values while the message carries an unsigned word. Without the
  // cast an id above 0x7FFF would be negative and would not match.
  if (id == static_cast<uint16_t>(GetControlId(kNew)) && code == BN_CLICKED) {
    OnNew();
  } else if (id == static_cast<uint16_t>(GetControlId(kDelete)) && code == BN_CLICKED) {
    OnDelete();
  } else if (id == static_cast<uint16_t>(GetControlId(kList)) && code == LBN_SELCHANGE) {
    OnSelect(true);
  } else if (id == static_cast<uint16_t>(GetControlId(kMessage)) && code == EN_CHANGE) {
    OnMessageChange();
  } else if (id == static_cast<uint16_t>(GetControlId(kMessage)) && code == EN_KILLFOCUS) {
    OnMessageDone();
  } else {
    return 0;
  }
  return 1;
}

void GWMListWrapper::OnNew() {
  // Pending edits are stored first, because the new record takes over the working copy. The full
  // check comes after it, as the commit may itself use up the last place.
  List()->CommitWorkingCopy();
  // A full list takes no new record, whether or not the button could be pressed.
  if (List()->IsListFull()) {
    InitControls();
    return;
  }
  // The message is set before the name is made, in the same order as in TakeMessage, and the
  // forced update comes last so that the list and the edit show the finished record.
  List()->SetEditState(wmlist::kNewRecord);
  List()->SetMessage(WideToNarrow(wmlist::LoadText(wmlist::kUntitledString, u"Untitled")));
  List()->SetUniqueName();
  List()->MarkOwn();
  UpdateControls(true);
}

void GWMListWrapper::OnDelete() {
  const int16_t state = List()->GetEditState();
  // With nothing chosen, or with a protected record, the question is not even asked.
  if (state == wmlist::kNothing || IsProtected()) return;
  if (ShowMessage(GetDialog(), LoadString(kDeleteQuestion), LoadString(kWarningCaption),
                  MB_ICONWARNING | MB_OKCANCEL) != IDOK)
    return;
  List()->DeleteSelected();
  // The state is reset before LoadChosen, which rebuilds the list; an edited state left over would
  // add the deleted record's working name as a row again.
  List()->SetEditState(wmlist::kNothing);
  LoadChosen();
  // The focus leaves the Delete button, which is disabled when nothing is chosen.
  SetFocus(GetDlgItem(GetDialog(), GetControlId(kList)));
}

// Makes the selected row the chosen record. With commit set, a new or edited record is stored
// first, unless its message is empty; this has to precede LoadChosen, which replaces the working
// copy.
void GWMListWrapper::OnSelect(bool commit) {
  const int16_t state = List()->GetEditState();
  if (commit && (state == wmlist::kNewRecord || state == wmlist::kNewTyped || state == wmlist::kStoredEdited) &&
      !MessageText().empty())
    List()->CommitWorkingCopy();
  std::u16string selected;
  // Without a selected row the choice and the working copy stay as they are.
  if (!list_.GetSelectedText(selected)) return;
  List()->SelectByName(WideToNarrow(selected));
  LoadChosen();
}

void GWMListWrapper::LoadChosen() {
  // The copy is read before the controls are updated, as these take their texts from it.
  List()->LoadWorkingCopy();
  UpdateControls(true);
  // Another record in the working copy: every box of the dialog shows it (face, size, style, shading,
  // colour and angle as well as the message), not only the list's own. Marked after the message box was
  // filled, whose own change notice ends with the mark cleared.
  GetFeature()->GetContext()->SetModified(true);
}

// The one place where typed text enters the working copy, used while typing and again when the
// edit loses the focus.
void GWMListWrapper::TakeMessage(const std::u16string& text) {
  List()->SetMessage(WideToNarrow(text));
  List()->SetUniqueName();
  List()->MarkOwn();
}

void GWMListWrapper::OnMessageChange() {
  // The limit makes the edit itself refuse further typing, so the text does not outgrow the
  // record's message.
  SendDlgItemMessageW(GetDialog(), GetControlId(kMessage), EM_LIMITTEXT, wmrecord::kTextLimit, 0);
  const std::u16string text = MessageText();
  const std::string stored = List()->GetWorkingString(attrid::kWatermarkText);
  const std::u16string message = NarrowToWide(stored);
  // The message as it is kept: characters the narrow text lacks are kept as marks.
  if (text == message || WideToNarrow(text) == stored) {
    reservedTyped_ = false;
    // A fresh record shows its preset text. Selecting all of it lets the first key replace it
    // instead of adding to it.
    if (List()->GetEditState() == wmlist::kNewRecord) {
      SendDlgItemMessageW(GetDialog(), GetControlId(kMessage), EM_SETSEL, 0, -1);
      SetFocus(GetDlgItem(GetDialog(), GetControlId(kMessage)));
    }
    return;
  }
  // " (none)" names no watermark, and an empty message names nothing.
  const std::u16string trimmed = Trim(text);
  // Such a text is only remembered here and not stored; the warning waits for OnMessageDone, since
  // the user may pass through an empty text while retyping the message.
  reservedTyped_ = trimmed.empty() || trimmed == Trim(wmlist::NoneText());
  if (reservedTyped_ || IsProtected()) return;
  // Typing with nothing chosen would create a record, which a full list cannot take.
  if (List()->GetEditState() == wmlist::kNothing && List()->IsListFull()) return;
  TakeMessage(text);
  // The state is read once, so the second test cannot see what the first has just set. Nothing and
  // new become new and typed, stored becomes stored and edited, and the two typed states stay as
  // they are.
  const int16_t state = List()->GetEditState();
  if (state == wmlist::kNothing || state == wmlist::kNewRecord) List()->SetEditState(wmlist::kNewTyped);
  if (state == wmlist::kStored) List()->SetEditState(wmlist::kStoredEdited);
  // FillList depends on the edit state to replace the old row, so it runs after the change of
  // state; the rebuilt list then needs its selection again.
  FillList();
  SelectName(NarrowToWide(List()->GetWorkingString(attrid::kWatermarkEntryName)));
}

// Finishes the typing when the edit loses the focus: a reserved or empty text is refused with a
// warning, and other text is stored once more without its outer blanks.
void GWMListWrapper::OnMessageDone() {
  const std::u16string trimmed = Trim(MessageText());
  const std::u16string message = NarrowToWide(List()->GetWorkingString(attrid::kWatermarkText));
  if (reservedTyped_) {
    // Cleared before the message box, which takes the focus and runs its own message loop, so the
    // warning does not come up a second time.
    reservedTyped_ = false;
    ShowMessage(GetDialog(), LoadString(kReservedName), LoadString(kWarningCaption), MB_ICONWARNING);
    // The edit returns to the last message that was accepted.
    uihelp::SetControlText(GetDialog(), GetControlId(kMessage), message);
    return;
  }
  if (IsProtected()) return;
  // Characters the message cannot keep are named to the user; the edit then shows the message as kept.
  const bool marked = uihelp::WarnUnconvertible(GetDialog(), trimmed);
  // While typing, "Draft " was stored with its blank; here the trimmed "Draft" differs from it and
  // replaces it. The narrow comparison keeps a text that differs only by replaced characters from
  // being stored again.
  if (trimmed != message && WideToNarrow(trimmed) != List()->GetWorkingString(attrid::kWatermarkText)) {
    TakeMessage(trimmed);
    FillList();
    SelectName(NarrowToWide(List()->GetWorkingString(attrid::kWatermarkEntryName)));
  }
  if (marked)
    uihelp::SetControlText(GetDialog(), GetControlId(kMessage),
                           NarrowToWide(List()->GetWorkingString(attrid::kWatermarkText)));
}

// ---- GWMFontWrapper ----------------------------------------------------------------------------------

GWMFontWrapper::GWMFontWrapper(std::unique_ptr<GWatermarkListFeature> feature, std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

GWatermarkListFeature* GWMFontWrapper::List() const { return static_cast<GWatermarkListFeature*>(GetFeature()); }

// Gathers the names of the printer's own fonts on the enabled storage devices. AddFamily keeps
// these out of the font list.
void GWMFontWrapper::CollectPrinterFonts() {
  // Emptied first, so that attaching again does not keep names from an earlier round.
  printerFonts_.clear();
  GPrinterEnvironment* environment = GetFeature()->GetContext()->GetEnvironment();
  if (environment == nullptr) return;
  for (int device = kFirstFontDevice; device <= kLastFontDevice; ++device) {
    if (GetMassStorageDeviceState(*environment, device) != msfonts::kEnabled) continue;
    GMassStorageFontListReader reader(*environment, device);
    int32_t id = 0;
    // A device whose font list cannot be opened is skipped and the others are still read.
    if (!reader.Open(&id)) continue;
    // The callback captures nothing, so the set travels through the user pointer; its answer 1
    // continues with the next font.
    reader.ForEachFont(
        [](const std::string& name, const std::string&, const uint8_t* record, void* user) {
          if (record != nullptr && record[0] == kPrinterFontType)
            static_cast<std::set<std::u16string>*>(user)->insert(NarrowToWide(name));
          return 1;
        },
        &printerFonts_);
  }
}

// Called by GDI for each family; 1 continues the enumeration, also for the families passed over
// because they are not TrueType.
int GWMFontWrapper::EnumMethodWrapper(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD fontType, LPARAM param) {
  if (logFont == nullptr || (fontType & TRUETYPE_FONTTYPE) == 0) return 1;
  // The search stops at LF_FACESIZE, so a name that fills the whole array without a terminator is
  // not read past its end.
  const std::u16string name(logFont->lfFaceName, std::find(logFont->lfFaceName, logFont->lfFaceName + LF_FACESIZE, u'\0'));
  reinterpret_cast<GWMFontWrapper*>(param)->AddFamily(name, logFont->lfCharSet);
  return 1;
}

// The character set is kept as the item's data, from which it goes into the record together with
// the face.
void GWMFontWrapper::AddFamily(const std::u16string& name, int16_t charSet) {
  if (name.empty() || printerFonts_.count(name) != 0) return;
  fonts_.AddItem(name, charSet);
}

void GWMFontWrapper::OnAttach() {
  fonts_.Attach(GetDialog(), GetControlId(kFontCombo));
  shading_.Attach(GetDialog(), GetControlId(kShadingCombo));
  styles_.Attach(GetDialog(), GetControlId(kStyleCombo));
  colors_.Attach(GetDialog(), GetControlId(kColorCombo));
  // Must come before the enumeration, since AddFamily checks each family against these names.
  CollectPrinterFonts();
  fonts_.ResetContent();
  HDC screen = GetDC(nullptr);
  if (screen != nullptr) {
    // Without a family name GDI reports one font for each family; this object travels as the
    // parameter of the static callback.
    EnumFontFamiliesW(screen, nullptr, &GWMFontWrapper::EnumMethodWrapper, reinterpret_cast<LPARAM>(this));
    ReleaseDC(nullptr, screen);
  }
  FillShading();
  FillColors();
  FillStyles();
}

void GWMFontWrapper::FillShading() {
  shading_.ResetContent();
  // The string id serves as item text and item data alike. Selections are stored and shown again
  // by that id, so they do not depend on a row's position.
  for (uint32_t id = wmlist::kLightestString; id <= wmlist::kDarkestString; ++id) shading_.AddItem(ChoiceText(id), id);
}

void GWMFontWrapper::FillStyles() {
  styles_.ResetContent();
  for (uint32_t id = wmlist::kRegularString; id <= wmlist::kBoldItalicString; ++id) styles_.AddItem(ChoiceText(id), id);
}

void GWMFontWrapper::FillColors() {
  colors_.ResetContent();
  // A missing capability counts as no colour; only a value of 1 offers the whole list.
  const bool color = GetFeature()->GetContext()->GetConfigurationView().FindValue(attrid::kColorCapability) != nullptr &&
                     [this] {
                       int16_t value = 0;
                       GetFeature()->GetContext()->GetConfigurationView().GetValue(attrid::kColorCapability, value);
                       return value == 1;
                     }();
  // The loop stops after the first entry on other printers, so the list of colours has to begin
  // with gray.
  for (uint32_t id : wmlist::ColorStrings()) {
    colors_.AddItem(ChoiceText(id), id);
    if (!color) break;  // "Gray" only
  }
}

// Shows the working copy's face, style, shade and colour. It also writes to the copy in one case:
// a watermark without a face receives the one selected here.
void GWMFontWrapper::UpdateControls(bool force) {
  if (!force && !List()->IsWorkingCopyChanged()) return;
  const std::u16string font = NarrowToWide(List()->GetWorkingString(attrid::kWatermarkFont));
  // Cleared first, so a face that is not in the list leaves the box without a selection.
  fonts_.SetCurSel(-1);
  fonts_.SelectString(font);
  // A face that the machine's families do not list (one the engine draws in a face of another name, one
  // the machine lacks) stays the watermark's: the list then shows no face, and only the user's choice
  // replaces it. A watermark without a face takes Arial, else the first family.
  if (font.empty()) {
    fonts_.SelectString(kArial);
    if (fonts_.GetCurSel() < 0 && fonts_.GetCount() > 0) fonts_.SetCurSel(0);
    std::string chosen;
    if (fonts_.GetCurSel() >= 0 && fonts_.GetSelectedText(chosen)) {
      // Face and character set are stored together. Negative item data, such as the error value of
      // a combo, becomes the default character set.
      const LPARAM charSet = fonts_.GetSelectedData();
      List()->SetFontName(chosen);
      List()->SetCharset(charSet >= 0 ? static_cast<int16_t>(charSet) : kDefaultCharset);
    }
  }
  styles_.SelectByData(wmlist::StringOfStyle(List()->GetWorkingValue(attrid::kWatermarkStyle)));
  shading_.SelectByData(wmlist::StringOfShade(List()->GetWorkingValue(attrid::kWatermarkShade)));
  const wmlist::GColor color{List()->GetWorkingValue(attrid::kWatermarkRed),
                             List()->GetWorkingValue(attrid::kWatermarkGreen),
                             List()->GetWorkingValue(attrid::kWatermarkBlue)};
  const uint32_t colorId = wmlist::StringOfColor(color);
  // A colour the box does not offer is shown as gray, for instance a red watermark on a printer
  // without colour. The record keeps its own colour.
  colors_.SelectByData(colors_.HasData(colorId) ? colorId : wmlist::kGrayString);
}

void GWMFontWrapper::DrawColorItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  // An item number of -1 means the combo has no item to draw.
  if (dc == nullptr || static_cast<int>(item.itemID) < 0) return;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  // Pen, brush, font, colours and mode are all changed below; restoring the saved state undoes
  // them together.
  const int saved = SaveDC(dc);
  HBRUSH background = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  FillRect(dc, &item.rcItem, background);
  DeleteObject(background);
  // The swatch: the left quarter, inset 2 across and 3 down, framed in black.
  const int quarter = (item.rcItem.right - item.rcItem.left) / 4;
  HBRUSH swatch = CreateSolidBrush(wmlist::SwatchOfString(static_cast<uint32_t>(item.itemData)));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, swatch);
  // For an item from 0 to 100 across and 0 to 16 down, the quarter is 25, the frame runs from (2,
  // 3) to (23, 13), and the text starts at 25.
  Rectangle(dc, item.rcItem.left + 2, item.rcItem.top + 3, item.rcItem.left + quarter - 2, item.rcItem.bottom - 3);
  // The swatch brush must be out of the DC before it can be deleted.
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(swatch);
  // The text after it, centred in the item's height.
  std::u16string text;
  HWND combo = GetDlgItem(GetDialog(), GetControlId(kColorCombo));
  const LRESULT length = combo != nullptr ? SendMessageW(combo, CB_GETLBTEXTLEN, item.itemID, 0) : CB_ERR;
  // Shuts out the negative error value, an empty item and very long texts; the item then shows its
  // swatch alone.
  if (length > 0 && length < 0x400) {
    // CB_GETLBTEXT also writes a terminator, which the resize below cuts off again.
    text.assign(static_cast<size_t>(length) + 1, u'\0');
    const LRESULT copied = SendMessageW(combo, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied > 0 ? static_cast<size_t>(std::min(copied, length)) : 0);
  }
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  // In an item 16 high, a text 12 high starts 2 below the top.
  const int top = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - extent.cy) / 2;
  TextOutW(dc, item.rcItem.left + quarter, top, text.c_str(), static_cast<int>(text.size()));
  RestoreDC(dc, saved);
}

int16_t GWMFontWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // Requests that concern only the focus are ignored, as the drawing does not depend on it.
    if (item != nullptr && static_cast<int>(item->CtlID) == GetControlId(kColorCombo) &&
        (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0)
      DrawColorItem(*item);
    return 0;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE) return 0;
  const WORD id = LOWORD(wParam);
  if (id == static_cast<uint16_t>(GetControlId(kFontCombo))) {
    std::string name;
    if (!fonts_.GetSelectedText(name)) return 0;
    const LPARAM charSet = fonts_.GetSelectedData();
    List()->SetFontName(name);
    List()->SetCharset(charSet >= 0 ? static_cast<int16_t>(charSet) : kDefaultCharset);
  } else if (id == static_cast<uint16_t>(GetControlId(kShadingCombo))) {
    List()->SetShade(static_cast<uint32_t>(shading_.GetSelectedData()));
  } else if (id == static_cast<uint16_t>(GetControlId(kStyleCombo))) {
    List()->SetStyle(static_cast<uint32_t>(styles_.GetSelectedData()));
  } else if (id == static_cast<uint16_t>(GetControlId(kColorCombo))) {
    // With gray as the only entry, picking it leaves the stored colour alone, so a record in
    // another colour does not lose it here.
    if (colors_.GetCount() <= 1) return 0;  // not a colour printer
    List()->SetColor(static_cast<uint32_t>(colors_.GetSelectedData()));
  } else {
    return 0;
  }
  return 1;
}

void GWMFontWrapper::OnCommand() {}

// The font, size and angle wrappers read the same state, so the three groups are shown or disabled
// together.
void GWMFontWrapper::InitControls() {
  int16_t state = 0;
  GetFeature()->GetContext()->GetUIStateView().GetValue(attrid::kWatermarkFontState, state);
  SetState(state);
}

// ---- GWMSizeWrapper ----------------------------------------------------------------------------------

GWMSizeWrapper::GWMSizeWrapper(std::unique_ptr<GWatermarkListFeature> feature, std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {
  GSettingsView configuration = GetFeature()->GetContext()->GetConfigurationView();
  configuration.GetRangeMin(attrid::kWatermarkSizeRange, minimum_);
  configuration.GetRangeMax(attrid::kWatermarkSizeRange, maximum_);
  // Keeps the upper bound from falling below the lower one; std::clamp in Step has no defined
  // result for reversed bounds.
  maximum_ = std::max(minimum_, maximum_);
}

GWatermarkListFeature* GWMSizeWrapper::List() const { return static_cast<GWatermarkListFeature*>(GetFeature()); }

void GWMSizeWrapper::ShowSize() {
  const std::u16string text = NarrowToWide(std::to_string(List()->GetWorkingValue(attrid::kWatermarkSize)));
  uihelp::SetControlText(GetDialog(), GetControlId(kSizeEdit), text);
  // SetControlText leaves an equal text alone and its modify flag with it, so the flag is cleared
  // explicitly. Otherwise the next loss of focus would take the shown number for a typed one.
  SendDlgItemMessageW(GetDialog(), GetControlId(kSizeEdit), EM_SETMODIFY, FALSE, 0);
}

void GWMSizeWrapper::OnAttach() {
  // The range only keeps the two arrows working; the size comes from Step and not from the
  // control's position.
  SendDlgItemMessageW(GetDialog(), GetControlId(kSizeArrows), UDM_SETRANGE, 0, MAKELPARAM(1, 0));
  ShowSize();
}

void GWMSizeWrapper::UpdateControls(bool force) {
  if (force || List()->IsWorkingCopyChanged()) ShowSize();
}

// Takes the typed size into the working copy when it is a usable number, and then shows the copy's
// size in either case, so a refused entry disappears from the edit.
void GWMSizeWrapper::ReadTyped() {
  const std::u16string text = ControlText(GetDialog(), GetControlId(kSizeEdit)).substr(0, kSizeDigits);
  int32_t number = 0;
  bool digits = !text.empty();
  for (char16_t c : text) {
    // The limit is tested before the next digit is added, so the number reaches at most 32767 * 10
    // + 9 = 327679 and cannot overflow.
    if (c < u'0' || c > u'9' || number > 0x7FFF) {
      digits = false;
      break;
    }
    number = number * 10 + (c - u'0');
  }
  // Numbers below the minimum are raised to it, while 0 and numbers above the maximum are refused.
  // With bounds 10 and 500, 5 becomes 10 and 600 leaves the old size.
  if (digits && number >= 1 && number <= maximum_) List()->SetSize(std::max<int16_t>(static_cast<int16_t>(number), minimum_));
  ShowSize();
}

void GWMSizeWrapper::Step(int delta) {
  // A number typed but not yet taken counts first: typing 40 and pressing the up arrow gives 41,
  // within the bounds.
  ReadTyped();
  // Added in 32 bits, so a step past the 16-bit limit is clamped and does not wrap.
  const int32_t size = List()->GetWorkingValue(attrid::kWatermarkSize) + delta;
  List()->SetSize(static_cast<int16_t>(std::clamp<int32_t>(size, minimum_, maximum_)));
  ShowSize();
}

int16_t GWMSizeWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) != static_cast<uint16_t>(GetControlId(kSizeEdit)) || HIWORD(wParam) != EN_KILLFOCUS) return 0;
      // The edit is read only after real typing; passing through it with the Tab key changes
      // nothing.
      if (SendDlgItemMessageW(GetDialog(), GetControlId(kSizeEdit), EM_GETMODIFY, 0, 0) == 0) return 0;
      ReadTyped();
      return 1;
    case WM_VSCROLL:
      if (LOWORD(wParam) == SB_LINEUP) Step(1);
      else if (LOWORD(wParam) == SB_LINEDOWN) Step(-1);
      else return 0;
      return 1;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header == nullptr || header->code != UDN_DELTAPOS ||
          header->idFrom != static_cast<UINT_PTR>(static_cast<uint16_t>(GetControlId(kSizeArrows))))
        return 0;
      // Only the direction counts, so a faster repeat with a delta of 5 still changes the size by
      // 1.
      Step(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta > 0 ? 1 : -1);
      return 1;
    }
    default:
      return 0;
  }
}

void GWMSizeWrapper::OnCommand() {}

void GWMSizeWrapper::InitControls() {
  int16_t state = 0;
  GetFeature()->GetContext()->GetUIStateView().GetValue(attrid::kWatermarkFontState, state);
  SetState(state);
}

// ---- GWMAngleWrapper ---------------------------------------------------------------------------------

GWMAngleWrapper::GWMAngleWrapper(std::unique_ptr<GWatermarkListFeature> feature, std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

GWatermarkListFeature* GWMAngleWrapper::List() const { return static_cast<GWatermarkListFeature*>(GetFeature()); }

// The angle of the page's diagonal in whole degrees, for the paper and orientation now set.
int16_t GWMAngleWrapper::DiagonalAngle() {
  GUIContext* context = GetFeature()->GetContext();
  GSettingsView settings = context->GetSettingsView();
  int16_t paper = 0;
  int16_t orientation = 0;
  settings.GetValue(attrid::kPaper, paper);
  settings.GetValue(attrid::kOrientation, orientation);
  GMedia* media = context->GetConfigurationView().FindPaperSizeAt(paper, orientation, context->GetCommonResolution());
  // An unknown paper gives 0, and a width of 0 must not reach the division.
  if (media == nullptr || media->GetSize().width <= 0) return 0;
  const GShortSize size = media->GetSize();
  // The fraction is cut off: a page of 2100 by 2970 gives 54.7 and so 54, the same page turned
  // gives 35.
  return static_cast<int16_t>(std::atan(static_cast<double>(size.height) / size.width) * kDegreesPerRadian);
}

void GWMAngleWrapper::OnAttach() {
  // The upper limit goes into the low word and the lower limit, 0, into the high word.
  SendDlgItemMessageW(GetDialog(), GetControlId(kAngleArrows), UDM_SETRANGE, 0,
                      MAKELPARAM(wmrecord::kLargestAngle, 0));
  SendDlgItemMessageW(GetDialog(), GetControlId(kAngleArrows), UDM_SETBUDDY,
                      reinterpret_cast<WPARAM>(GetDlgItem(GetDialog(), GetControlId(kAngleEdit))), 0);
}

void GWMAngleWrapper::UpdateControls(bool force) {
  if (!force && !List()->IsWorkingCopyChanged()) return;
  const int16_t kind = List()->GetWorkingValue(attrid::kWatermarkAngleKind);
  int16_t shown = 0;
  size_t radio = kAngleRadio;
  if (kind == wmlist::kDiagonal) {
    radio = kDiagonalRadio;
    shown = DiagonalAngle();
  } else if (kind == wmlist::kHorizontal) {
    radio = kHorizontalRadio;
  } else {
    // The diagonal and horizontal kinds ignore the stored angle; only a custom one is read from
    // the copy, limited to the range of the arrows, and opens the edit.
    shown = std::clamp<int16_t>(List()->GetWorkingValue(attrid::kWatermarkAngle), 0, wmrecord::kLargestAngle);
    EnableControl(kAngleEdit, true);
    EnableControl(kAngleArrows, true);
    // The arrows are set to the shown angle, so the next click steps on from it.
    SendDlgItemMessageW(GetDialog(), GetControlId(kAngleArrows), UDM_SETPOS, 0, MAKELPARAM(shown, 0));
  }
  for (size_t i : {kDiagonalRadio, kHorizontalRadio, kAngleRadio})
    CheckDlgButton(GetDialog(), GetControlId(i), i == radio ? BST_CHECKED : BST_UNCHECKED);
  uihelp::SetControlText(GetDialog(), GetControlId(kAngleEdit), NarrowToWide(std::to_string(shown)));
}

// Reads the radio buttons into the working copy. If neither of the first two is checked, the angle
// counts as a custom one.
void GWMAngleWrapper::OnCommand() {
  HWND dialog = GetDialog();
  if (IsChecked(dialog, GetControlId(kDiagonalRadio))) {
    List()->SetAngleKind(wmlist::kDiagonal);
    // The diagonal is also stored as a number, worked out from the paper in use at this moment.
    List()->SetAngle(DiagonalAngle());
  } else if (IsChecked(dialog, GetControlId(kHorizontalRadio))) {
    List()->SetAngleKind(wmlist::kHorizontal);
    List()->SetAngle(0);
  } else {
    BOOL read = FALSE;
    const UINT typed = GetDlgItemInt(dialog, GetControlId(kAngleEdit), &read, FALSE);
    // A number above the largest angle is cut to it; an empty or unreadable edit keeps the angle
    // the record already has.
    const int16_t angle = read ? static_cast<int16_t>(std::min<UINT>(typed, wmrecord::kLargestAngle))
                               : List()->GetWorkingValue(attrid::kWatermarkAngle);
    List()->SetAngleKind(wmlist::kCustomAngle);
    List()->SetAngle(angle);
  }
}

int16_t GWMAngleWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_VSCROLL) {
    // Scroll messages of other controls carry another handle and are left to them.
    if (reinterpret_cast<HWND>(lParam) != GetDlgItem(GetDialog(), GetControlId(kAngleArrows))) return 0;
    SendDlgItemMessageW(GetDialog(), GetControlId(kAngleEdit), EM_SETSEL, 0, 0);
    // The new position of the arrows is in the high word. Using them makes the angle a custom one,
    // which UpdateControls then shows on the radio buttons.
    const auto position = static_cast<int16_t>(HIWORD(wParam));
    List()->SetAngleKind(wmlist::kCustomAngle);
    List()->SetAngle(std::clamp<int16_t>(position, 0, wmrecord::kLargestAngle));
    UpdateControls(true);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  // Of the edit's notices only the loss of focus is taken. Answering EN_CHANGE would read
  // half-typed numbers, and the update below, which writes the edit, could call itself up again.
  if (LOWORD(wParam) == static_cast<uint16_t>(GetControlId(kAngleEdit)) && HIWORD(wParam) != EN_KILLFOCUS) return 0;
  OnCommand();
  UpdateControls(true);
  return 1;
}

void GWMAngleWrapper::InitControls() {
  int16_t state = 0;
  GetFeature()->GetContext()->GetUIStateView().GetValue(attrid::kWatermarkFontState, state);
  // The state is applied to the whole group first; disabling the edit and arrows afterwards is
  // what makes the exception last.
  SetState(state);
  // The typed angle is only for a custom angle.
  const int16_t kind = List()->GetWorkingValue(attrid::kWatermarkAngleKind);
  if (state == uistate::kShown && (kind == wmlist::kDiagonal || kind == wmlist::kHorizontal)) {
    EnableControl(kAngleEdit, false);
    EnableControl(kAngleArrows, false);
  }
}

// ---- GWatermarkEditWrapper ---------------------------------------------------------------------------

GWatermarkEditWrapper::GWatermarkEditWrapper(std::unique_ptr<GWatermarkListFeature> feature,
                                             std::span<const GControlEntry> controls,
                                             std::unique_ptr<GModalDialog> details)
    : GWrapper(std::move(feature), controls), details_(std::move(details)) {}

// The cast holds because the constructor accepts no other kind of feature.
GWatermarkListFeature* GWatermarkEditWrapper::List() const {
  return static_cast<GWatermarkListFeature*>(GetFeature());
}

int16_t GWatermarkEditWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != static_cast<uint16_t>(GetControlId(0)) ||
      HIWORD(wParam) != BN_CLICKED)
    return 0;
  RunDetails();
  return 1;
}

// Opens the details dialog on a fresh working copy and settles the outcome. Records stored or
// deleted while the dialog was open stay so after Cancel; only the choice is put back.
void GWatermarkEditWrapper::RunDetails() {
  GWatermarkListFeature* list = List();
  list->LoadWorkingCopy();
  // A copy of the name, since the choice itself changes while the dialog is open.
  const std::string remembered = list->GetChosenName();
  // Without a details dialog the result is -1 and takes the same path as Cancel.
  const INT_PTR result = details_ != nullptr ? details_->DoModal(GetDialog(), false) : -1;
  if (result == IDOK) {
    // In the states stored and nothing there is no pending record to commit.
    const int16_t state = list->GetEditState();
    if (state == wmlist::kNewRecord || state == wmlist::kNewTyped || state == wmlist::kStoredEdited)
      list->CommitWorkingCopy();
    list->SetEditMark(0);
    list->SetPagesFromName();
    return;
  }
  // Cancel: the choice goes back to the watermark chosen before, or to none when it was deleted.
  const bool kept = !remembered.empty() && list->FindByName(remembered) != nullptr;
  // An empty name selects no watermark, and the state has to match: stored for a kept choice,
  // nothing otherwise.
  list->SelectByName(kept ? remembered : std::string());
  list->SetEditState(kept ? wmlist::kStored : wmlist::kNothing);
  // The pages are set again only when the earlier choice is gone; a kept one leaves them as they
  // are.
  if (!kept) list->SetPagesFromName();
  list->SetEditMark(0);
}

// The button shows no setting of its own, so there is nothing to refresh.
void GWatermarkEditWrapper::UpdateControls(bool) {}

void GWatermarkEditWrapper::OnCommand() {}

void GWatermarkEditWrapper::InitControls() {
  SetState(uistate::kShown);
  // The button stays visible and is only disabled when editing is not possible.
  if (!List()->CanEdit()) EnableControl(0, false);
}
