/*
 * Connects the settings for booklets, two-sided printing, its margins and several pages per sheet
 * with their dialog controls. In each of the four parts a feature translates between a choice and
 * the stored settings, and a wrapper carries it to and from the controls: OnCommand writes through
 * SetValue, and UpdateControls reads the settings back when forced or when they changed. The parts
 * meet in shared settings: turning duplex off also turns the booklet off, and preserve layout
 * follows the duplex setting. Combos hold the code as item data, so they must be attached and
 * filled before a selection is made or read.
 */
#include "finishopts.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/attrids.h"
#include "core/optcodes.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "runtime/drvctx.h"
#include "papersize.h"
#include "uictx.h"
#include "uihelp.h"
#include "winplat/compstui.h"
#include "winplat/window.h"

namespace {

// Starts from 0, so a state value that has not been written reads as uistate::kShown.
int16_t UIStateValue(GUIContext* context, int32_t id) {
  int16_t value = 0;
  context->GetUIStateView().GetValue(id, value);
  return value;
}

bool IsChecked(HWND dialog, int16_t controlId) { return IsDlgButtonChecked(dialog, controlId) == BST_CHECKED; }

// Neither a duplex unit nor manual duplexing: nothing can print on both sides.
bool CannotDuplex(const GFeature& feature) {
  // A duplex unit counts as present only with the value 1, so an absent setting, which reads as 0,
  // means no unit.
  return feature.GetSettingValue(attrid::kManualDuplex) == 0 && feature.GetSettingValue(attrid::kDuplexUnit) != 1;
}

// Fills a combo with the codes whose label loads, the code as item data.
template <typename Label>
void FillCombo(GDlgComboBox& combo, const std::vector<int16_t>& codes, Label label) {
  // Emptying the combo also drops its selection, so a caller that refills it must select the
  // current code again afterwards. Codes without a label or with a string that doesn't load are
  // left out, and selecting such a code later finds no item.
  combo.ResetContent();
  for (int16_t code : codes) {
    const uint16_t id = label(code);
    if (id == 0 || id == uilabel::kNoLabel) continue;
    std::u16string text;
    if (uihelp::LoadResourceString(id, text) > 0) combo.AddItem(text, code);
  }
}

// The string that gives the number of page orders.
constexpr uint32_t kPageOrderCountString = 11051;

// Paper codes of the booklet sheets besides Letter and A4.
namespace sheet {
constexpr int16_t kLegal = 6;
constexpr int16_t kTabloid = 21;
constexpr int16_t kA3 = 22;
constexpr int16_t kB4Jis = 39;
constexpr int16_t kB5Jis = 40;
}  // namespace sheet

}  // namespace

// ---- booklet -------------------------------------------------------------------------------------------

namespace booklet {

namespace {

// One booklet choice as it is stored: the value for kBooklet and the value for kBookletPaper. The
// row's place in kChoices is the choice less one, so inserting or moving a row changes the meaning
// of the choice numbers and of the labels that go with them.
struct Choice {
  int16_t binding;
  int16_t paper;
};

// Choices 1 to 14: left binding 1, right binding 2, on the sheet's paper code.
constexpr std::array<Choice, kLastChoice> kChoices = {{
    {1, mediaid::kLetter},  {1, sheet::kTabloid}, {1, mediaid::kA4},     {1, sheet::kA3},
    {2, mediaid::kLetter},  {2, sheet::kTabloid}, {2, mediaid::kA4},     {2, sheet::kA3},
    {1, sheet::kLegal},   {2, sheet::kLegal},   {1, sheet::kB4Jis},  {2, sheet::kB4Jis},
    {1, sheet::kB5Jis},   {2, sheet::kB5Jis},
}};

}  // namespace

// Choice 6 reads row 5 and gives binding 2 on kTabloid. For kOff or a number out of range the
// answer is false and both outputs keep what the caller put in them.
bool ChoiceToSetting(int16_t choice, int16_t& binding, int16_t& paper) {
  if (choice < 1 || choice > kLastChoice) return false;
  binding = kChoices[static_cast<size_t>(choice - 1)].binding;
  paper = kChoices[static_cast<size_t>(choice - 1)].paper;
  return true;
}

// The reverse of ChoiceToSetting: binding 2 on kTabloid is found in row 5 and gives choice 6.
// Binding 0 is off whatever paper is stored, and so is a paper that has no row for that binding.
int16_t SettingToChoice(int16_t binding, int16_t paper) {
  if (binding == 0) return kOff;
  // A right binding looks in the right-binding rows; any other binding in the left-binding rows.
  const int16_t side = binding == 2 ? 2 : 1;
  for (size_t i = 0; i < kChoices.size(); ++i) {
    if (kChoices[i].binding == side && kChoices[i].paper == paper) return static_cast<int16_t>(i + 1);
  }
  return kOff;
}

// Reads the number from a string resource, so the language of the resources decides how many page
// orders are offered. An empty text or one without a leading number gives 0, which callers treat
// like two orders or fewer.
int16_t PageOrderCount() {
  std::u16string text;
  uihelp::LoadResourceString(kPageOrderCountString, text);
  const std::string narrow = WideToNarrow(text);
  // Leading blanks and a sign as a C library would take them; anything else ends the number.
  size_t at = narrow.find_first_not_of(" \t");
  if (at == std::string::npos) return 0;
  // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over first.
  if (narrow[at] == '+') ++at;
  int value = 0;
  const auto [end, error] = std::from_chars(narrow.data() + at, narrow.data() + narrow.size(), value);
  (void)end;
  if (error != std::errc()) return 0;
  // A number that fits int but not int16_t is held at the limit: 40000 becomes 32767. Without the
  // clamp the cast would wrap it to a negative count.
  return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

}  // namespace booklet

GBookletFeature::GBookletFeature(GUIContext* context) : GSettingFeature(context, attrid::kBooklet) {}

int16_t GBookletFeature::GetState() { return UIStateValue(GetContext(), attrid::kBookletState); }

// Turning the booklet off writes binding 0 and leaves the stored paper alone, which
// SettingToChoice then ignores. For a real choice both settings are written even if the first
// write fails, and the answer is true only when both succeeded.
bool GBookletFeature::SetValue(int16_t choice) {
  GSettingsView view = GetContext()->GetSettingsView();
  int16_t binding = 0;
  int16_t paper = 0;
  if (!booklet::ChoiceToSetting(choice, binding, paper)) return view.SetValue(attrid::kBooklet, 0);
  const bool written = view.SetValue(attrid::kBooklet, binding);
  return view.SetValue(attrid::kBookletPaper, paper) && written;
}

// A choice is spread over two settings, and going from choice 1 to choice 3 changes just the
// paper, so both are asked.
bool GBookletFeature::IsChanged() {
  return GSettingFeature::IsChanged() || GetContext()->GetSettingsView().IsChanged(attrid::kBookletPaper);
}

int16_t GBookletFeature::GetValue() {
  return booklet::SettingToChoice(GetSettingValue(attrid::kBooklet), GetSettingValue(attrid::kBookletPaper));
}

// Builds the choices for the document's current paper, with off first. The model's own lists
// decide when there are some; otherwise the paper, the large sheets and the number of page orders
// do. The result depends on the paper, which is why the combo is refilled on a refresh and not
// just once.
void GBookletFeature::CollectChoices(std::vector<int16_t>& choices) {
  GSettingsView configuration = GetContext()->GetConfigurationView();
  const int16_t paper = GetSettingValue(attrid::kPaper);
  // The 11x17 and A3 sheets only when the printer takes both.
  constexpr int16_t kLargeSheetResolution = 600;
  const bool large = configuration.FindPaperSizeAt(sheet::kTabloid, 0, kLargeSheetResolution) != nullptr &&
                     configuration.FindPaperSizeAt(sheet::kA3, 0, kLargeSheetResolution) != nullptr;
  // In kChoices, 2 and 6 are the left and right bindings on kTabloid, and 4 and 8 those on kA3.
  const auto isLargeSheet = [](int16_t choice) { return choice == 2 || choice == 4 || choice == 6 || choice == 8; };
  choices.clear();
  choices.push_back(booklet::kOff);

  if (GAttributeComposite* lists = configuration.FindComposite(attrid::kBookletChoiceLists)) {
    for (uint32_t i = 0; i < lists->GetCount(); ++i) {
      auto* entry = dynamic_cast<GBookletComposite*>(lists->ChildAt(i));
      // The first list whose source code is the current paper is used and the rest are not looked
      // at.
      if (entry == nullptr || entry->GetSourceCode() != paper) continue;
      for (int16_t k = 0; k < entry->GetCodeCount(); ++k) {
        const int16_t choice = entry->GetAt(k);
        // A code of -1 ends the list early, before its full count is reached.
        if (choice == -1) break;
        if (!large && isLargeSheet(choice)) continue;
        choices.push_back(choice);
      }
      break;
    }
    // The built-in choices below are not mixed with the model's lists: with lists but none for
    // this paper, off is the only choice.
    return;
  }

  const bool rightBinding = booklet::PageOrderCount() > 2;
  if (paper == mediaid::kLetter) {
    choices.push_back(1);
    if (rightBinding) {
      choices.push_back(5);
      choices.push_back(9);
      if (large) choices.push_back(10);
    }
    if (large) {
      choices.push_back(2);
      choices.push_back(6);
    }
  } else if (paper == sheet::kLegal) {
    choices.push_back(9);
    if (large) choices.push_back(10);
  } else {
    // Any paper other than Letter and Legal gets the A4 and A3 choices, so a custom size lands
    // here too.
    choices.push_back(3);
    if (rightBinding) choices.push_back(7);
    if (large) {
      choices.push_back(4);
      choices.push_back(8);
    }
  }
}

GBookletWrapper::GBookletWrapper(std::unique_ptr<GBookletFeature> feature, std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

// The cast holds because the constructor takes no other type of feature.
GBookletFeature* GBookletWrapper::Booklet() const { return static_cast<GBookletFeature*>(GetFeature()); }

void GBookletWrapper::FillChoices() {
  std::vector<int16_t> codes;
  Booklet()->CollectChoices(codes);
  FillCombo(choices_, codes, [this](int16_t code) { return Booklet()->GetChoiceLabel(code); });
}

void GBookletWrapper::OnAttach() {
  choices_.Attach(GetDialog(), GetControlId(1));
  FillChoices();
}

int16_t GBookletWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && static_cast<int16_t>(LOWORD(wParam)) == GetControlId(1) &&
      HIWORD(wParam) == CBN_SELCHANGE) {
    OnCommand();
    return 1;
  }
  return GWrapper::OnMessage(message, wParam, lParam);
}

void GBookletWrapper::OnCommand() {
  // A negative value means that nothing is selected and counts as off.
  const LPARAM selected = choices_.GetSelectedData();
  Booklet()->SetValue(selected < 0 ? booklet::kOff : static_cast<int16_t>(selected));
}

void GBookletWrapper::UpdateControls(bool force) {
  if (!force && !Booklet()->IsChanged()) return;
  // The list is rebuilt before the selection is set, since filling empties the combo and the
  // choices may differ for the current paper.
  FillChoices();
  choices_.SelectByData(Booklet()->GetValue());
}

void GBookletWrapper::InitControls() { SetState(Booklet()->GetState()); }

// ---- duplex ------------------------------------------------------------------------------------------

GDuplexFeature::GDuplexFeature(GUIContext* context)
    : GSettingFeature(context, attrid::kDuplex), booklet_(std::make_unique<GBookletFeature>(context)) {}

GDuplexFeature::~GDuplexFeature() = default;

// The missing ability to duplex comes before the state that the rules wrote, so the controls stay
// hidden even if that state says shown.
int16_t GDuplexFeature::GetState() {
  if (CannotDuplex(*this)) return uistate::kHidden;
  return UIStateValue(GetContext(), attrid::kDuplexState);
}

bool GDuplexFeature::IsPortrait() const {
  const int16_t angle = GetSettingValue(attrid::kOrientation);
  return angle == 0 || angle == 180;
}

// The stored value names a binding edge relative to the paper, while the choice says how the pages
// turn, so the orientation decides the mapping: kBothSides is stored as 2 in portrait and as 1 in
// landscape. Off also switches the booklet off. An unknown choice writes nothing and answers
// false.
bool GDuplexFeature::SetValue(int16_t choice) {
  int16_t stored = 0;
  switch (choice) {
    case duplexchoice::kOff:
      booklet_->SetValue(booklet::kOff);
      stored = 0;
      break;
    case duplexchoice::kBothSides:
      stored = IsPortrait() ? 2 : 1;
      break;
    case duplexchoice::kFlipPagesUp:
      stored = IsPortrait() ? 1 : 2;
      break;
    default:
      return false;
  }
  return GSettingFeature::SetValue(stored);
}

// The booklet counts as well, because the flip box is locked while a booklet is chosen and must be
// redrawn when that changes.
bool GDuplexFeature::IsChanged() { return GSettingFeature::IsChanged() || booklet_->IsChanged(); }

// Undoes the mapping of SetValue for the current orientation: a stored 1 reads as kFlipPagesUp at
// 0 degrees and as kBothSides at 90. Turning the page thus changes the choice that is read
// although the stored value stays. Other values pass through unchanged, and the wrapper's
// UpdateControls deals with those that are no choice.
int16_t GDuplexFeature::GetValue() {
  const int16_t stored = GSettingFeature::GetValue();
  if (stored == 1) return IsPortrait() ? duplexchoice::kFlipPagesUp : duplexchoice::kBothSides;
  if (stored == 2) return IsPortrait() ? duplexchoice::kBothSides : duplexchoice::kFlipPagesUp;
  return stored;
}

// Codes up to kFirstCustomCode must appear in the model's list of duplex media, and without that
// list none is taken. Higher codes have no entry to look up, so the printer environment judges
// them with the current settings.
bool GDuplexFeature::CanDuplexUnitTake(int16_t paperCode) {
  if (paperCode <= uictx::kFirstCustomCode) {
    GAttributeComposite* media = GetContext()->GetConfigurationView().FindComposite(attrid::kDuplexUnitMedia);
    for (uint32_t i = 0; media != nullptr && i < media->GetCount(); ++i) {
      auto* value = dynamic_cast<GValueAttribute*>(media->ChildAt(i));
      if (value != nullptr && value->GetValue() == paperCode) return true;
    }
    return false;
  }
  GPrinterEnvironment* environment = GetContext()->GetEnvironment();
  return environment != nullptr && environment->IsPaperSizeAllowed(paperCode, GetContext()->GetSettings()) != 0;
}

// Tells whether the user has to turn the sheets by hand. Manual duplexing must be switched on;
// then it is used when the unit is missing, when the media type isn't allowed, or when the unit
// can't take the paper.
bool GDuplexFeature::IsManualDuplex() {
  if (GetSettingValue(attrid::kManualDuplex) == 0) return false;
  GUIContext* context = GetContext();
  GSettingsView settings = context->GetSettingsView();
  std::string mediaType;
  settings.GetString(attrid::kMediaType, mediaType);
  GPrinterEnvironment* environment = context->GetEnvironment();
  const bool unitUsable = GetSettingValue(attrid::kDuplexUnit) == 1 && environment != nullptr &&
                          environment->IsNameAllowed(mediaType) != 0;
  if (!unitUsable) return true;

  // With fit to size on, the sheet that runs through the printer has the target size, not the
  // document's, so the target is the one to test.
  int16_t paper = GetSettingValue(GetSettingValue(attrid::kFitToSize) != 0 ? attrid::kFitTargetPaper : attrid::kPaper);
  int16_t resolved = paper;
  ResolveCustomPaperCode(resolved, context);
  GSettingsView resolution = settings;
  int16_t x = 0;
  int16_t y = 0;
  if (resolution.EnterComposite(attrid::kResolution)) {
    resolution.GetValue(attrid::kResolutionX, x);
    resolution.GetValue(attrid::kResolutionY, y);
  }
  // The standard size replaces the custom code only if the model has that size at the lower of the
  // two resolutions; otherwise the original code goes on to the test. For 1200 by 600, the lookup
  // uses 600.
  if (context->GetConfigurationView().FindPaperSizeAt(resolved, 0, std::min(x, y)) != nullptr) paper = resolved;
  return !CanDuplexUnitTake(paper);
}

// Writes 0, the value behind a ticked preserve layout box, when the last recorded choice was
// ticked. A user who had unticked the box keeps the setting as it is.
void GDuplexFeature::OnDuplexTurnedOn() {
  if (UIStateValue(GetContext(), attrid::kPreserveLayoutChoice) == 1)
    GetContext()->GetSettingsView().SetValue(attrid::kSymmetricDuplexMargins, 0);
}

// Brings symmetrical margins back if the recorded choice was on, but not while margin emulation is
// in force.
void GDuplexFeature::OnDuplexTurnedOff() {
  if (UIStateValue(GetContext(), attrid::kSymmetricMarginsChoice) == 1 &&
      GetSettingValue(attrid::kMarginEmulation) == 0)
    GetContext()->GetSettingsView().SetValue(attrid::kSymmetricMargins, 1);
}

GDuplexWrapper::GDuplexWrapper(std::unique_ptr<GDuplexFeature> feature, std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

GDuplexFeature* GDuplexWrapper::Duplex() const { return static_cast<GDuplexFeature*>(GetFeature()); }

// The leading :: is needed: without it the name would find this member and not the helper above.
bool GDuplexWrapper::IsChecked(size_t index) const { return ::IsChecked(GetDialog(), GetControlId(index)); }

int16_t GDuplexWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && static_cast<int16_t>(LOWORD(wParam)) == GetControlId(0) && HIWORD(wParam) == 0) {
    // The choice is written before the hooks run, so the duplex setting is already up to date when
    // they adjust the margins.
    OnCommand();
    if (IsChecked(0)) {
      Duplex()->OnDuplexTurnedOn();
    } else {
      Duplex()->OnDuplexTurnedOff();
    }
    return 1;
  }
  return GWrapper::OnMessage(message, wParam, lParam);
}

void GDuplexWrapper::OnCommand() {
  if (!IsChecked(0)) {
    Duplex()->SetValue(duplexchoice::kOff);
    return;
  }
  Duplex()->SetValue(IsChecked(1) ? duplexchoice::kFlipPagesUp : duplexchoice::kBothSides);
}

void GDuplexWrapper::UpdateControls(bool force) {
  GDuplexFeature* duplex = Duplex();
  HWND dialog = GetDialog();
  if (force || duplex->IsChanged()) {
    int16_t choice = duplex->GetValue();
    // A stored value that names no binding edge (damaged settings) reads as one-sided and is stored so.
    if (choice != duplexchoice::kOff && choice != duplexchoice::kBothSides && choice != duplexchoice::kFlipPagesUp) {
      // The base class's SetValue is called on purpose: the feature's own one would also turn the
      // booklet off.
      duplex->GSettingFeature::SetValue(0);
      choice = duplexchoice::kOff;
    }
    CheckDlgButton(dialog, GetControlId(0), choice != duplexchoice::kOff ? BST_CHECKED : BST_UNCHECKED);
    // Clearing the flip box here means that the next tick of the duplex box starts with
    // kBothSides, since OnCommand reads both boxes.
    if (choice == duplexchoice::kOff) {
      CheckDlgButton(dialog, GetControlId(1), BST_UNCHECKED);
      // A booklet fixes the edge, so the box is locked and shows what a stored 2 would mean:
      // unticked in portrait, ticked in landscape.
      EnableControl(1, false);
    } else if (duplex->GetBooklet().GetValue() != booklet::kOff) {
      EnableControl(1, false);
      CheckDlgButton(dialog, GetControlId(1), duplex->IsPortrait() ? BST_UNCHECKED : BST_CHECKED);
    } else {
      EnableControl(1, true);
      CheckDlgButton(dialog, GetControlId(1), choice == duplexchoice::kFlipPagesUp ? BST_CHECKED : BST_UNCHECKED);
    }
  }
  // The label is set on each refresh, outside the test for changes, because IsManualDuplex also
  // depends on settings that IsChanged doesn't ask about, such as the media type and the paper.
  constexpr uint32_t kBothSides = 11550;
  constexpr uint32_t kBothSidesManually = 11551;
  std::u16string text;
  if (uihelp::LoadResourceString(duplex->IsManualDuplex() ? kBothSidesManually : kBothSides, text) > 0)
    uihelp::SetControlText(dialog, GetControlId(0), text);
}

void GDuplexWrapper::InitControls() { SetState(Duplex()->GetState()); }

// ---- preserve layout ---------------------------------------------------------------------------------

GPreserveLayoutFeature::GPreserveLayoutFeature(GUIContext* context)
    : GSettingFeature(context, attrid::kSymmetricDuplexMargins) {}

// Hidden when nothing can print on both sides; otherwise disabled while printing is one-sided or
// margin emulation is 1, since the box has an effect only with duplex on.
int16_t GPreserveLayoutFeature::GetState() {
  if (CannotDuplex(*this)) return uistate::kHidden;
  if (GetSettingValue(attrid::kDuplex) == 0) return uistate::kDisabled;
  if (GetSettingValue(attrid::kMarginEmulation) == 1) return uistate::kDisabled;
  return uistate::kShown;
}

bool GPreserveLayoutFeature::IsChanged() {
  return GSettingFeature::IsChanged() || GetContext()->GetSettingsView().IsChanged(attrid::kDuplex);
}

// The setting and the box are opposites: 0 means layout preserved. The choice goes into the UI
// state as 1 for preserved, where OnDuplexTurnedOn finds it later.
bool GPreserveLayoutFeature::SetValue(int16_t value) {
  const bool written = GSettingFeature::SetValue(value);
  GetContext()->GetUIStateView().SetValue(attrid::kPreserveLayoutChoice, value == 0 ? 1 : 0);
  return written;
}

GPreserveLayoutWrapper::GPreserveLayoutWrapper(std::unique_ptr<GPreserveLayoutFeature> feature,
                                               std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

// The choice starts as preserved, so turning duplex on before the user has touched the box writes
// 0 to the setting.
void GPreserveLayoutWrapper::OnAttach() {
  GetFeature()->GetContext()->GetUIStateView().SetValue(attrid::kPreserveLayoutChoice, 1);
}

void GPreserveLayoutWrapper::OnCommand() {
  static_cast<GPreserveLayoutFeature*>(GetFeature())->SetValue(::IsChecked(GetDialog(), GetControlId(0)) ? 0 : 1);
}

void GPreserveLayoutWrapper::UpdateControls(bool force) {
  auto* feature = static_cast<GPreserveLayoutFeature*>(GetFeature());
  if (!force && !feature->IsChanged()) return;
  // Everything but 1 shows as ticked, so an absent setting, read as 0, appears as layout
  // preserved.
  CheckDlgButton(GetDialog(), GetControlId(0), feature->GetValue() != 1 ? BST_CHECKED : BST_UNCHECKED);
}

void GPreserveLayoutWrapper::InitControls() { SetState(GetFeature()->GetState()); }

// ---- pages per sheet ---------------------------------------------------------------------------------

GPagesPerSheetFeature::GPagesPerSheetFeature(GUIContext* context) : GSettingFeature(context, attrid::kPagesPerSheet) {}

int16_t GPagesPerSheetFeature::GetState() { return UIStateValue(GetContext(), attrid::kPagesPerSheetState); }

// The page settings are read inside the page layout composite, so the view has to enter it first.
// Without the composite the answer is 0, which is none of the offered page counts.
int16_t GPagesPerSheetFeature::GetLayoutValue(int32_t id) {
  GSettingsView view = GetContext()->GetSettingsView();
  int16_t value = 0;
  if (view.EnterComposite(attrid::kPageLayout)) view.GetValue(id, value);
  return value;
}

bool GPagesPerSheetFeature::SetLayoutValue(int32_t id, int16_t value) {
  GSettingsView view = GetContext()->GetSettingsView();
  return view.EnterComposite(attrid::kPageLayout) && view.SetValue(id, value);
}

bool GPagesPerSheetFeature::SetValue(int16_t pages) { return SetLayoutValue(attrid::kPagesPerSheet, pages); }

// Borders and order belong to the same group of controls, so a change to either one must refresh
// it too.
bool GPagesPerSheetFeature::IsChanged() {
  GSettingsView view = GetContext()->GetSettingsView();
  return GSettingFeature::IsChanged() || view.IsChanged(attrid::kPageBorders) || view.IsChanged(attrid::kPageOrder);
}

int16_t GPagesPerSheetFeature::GetValue() { return GetLayoutValue(attrid::kPagesPerSheet); }

bool GPagesPerSheetFeature::GetPageBorders() { return GetLayoutValue(attrid::kPageBorders) == 1; }

void GPagesPerSheetFeature::SetPageBorders(bool borders) { SetLayoutValue(attrid::kPageBorders, borders ? 1 : 0); }

int16_t GPagesPerSheetFeature::GetPageOrder() { return GetLayoutValue(attrid::kPageOrder); }

void GPagesPerSheetFeature::SetPageOrder(int16_t order) { SetLayoutValue(attrid::kPageOrder, order); }

void GPagesPerSheetFeature::CollectPageCounts(std::vector<int16_t>& counts) { counts = {1, 2, 4, 6, 9, 16}; }

// Orders 2 and 3, which run from right to left, are added when the string resource gives more than
// two orders.
void GPagesPerSheetFeature::CollectPageOrders(std::vector<int16_t>& orders) {
  orders = {0, 1};
  if (booklet::PageOrderCount() > 2) {
    orders.push_back(2);
    orders.push_back(3);
  }
}

GPagesPerSheetWrapper::GPagesPerSheetWrapper(std::unique_ptr<GPagesPerSheetFeature> feature,
                                             std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

GPagesPerSheetFeature* GPagesPerSheetWrapper::Pages() const {
  return static_cast<GPagesPerSheetFeature*>(GetFeature());
}

namespace {
constexpr size_t kCountCombo = 0;
constexpr size_t kBordersBox = 2;
constexpr size_t kOrderLabel = 3;
constexpr size_t kOrderCombo = 4;
}  // namespace

void GPagesPerSheetWrapper::OnAttach() {
  counts_.Attach(GetDialog(), GetControlId(kCountCombo));
  FillPageCounts();
  orders_.Attach(GetDialog(), GetControlId(kOrderCombo));
  FillPageOrders();
}

void GPagesPerSheetWrapper::FillPageCounts() {
  std::vector<int16_t> codes;
  GPagesPerSheetFeature::CollectPageCounts(codes);
  FillCombo(counts_, codes, [this](int16_t code) { return Pages()->GetPageCountLabel(code); });
}

void GPagesPerSheetWrapper::FillPageOrders() {
  std::vector<int16_t> codes;
  GPagesPerSheetFeature::CollectPageOrders(codes);
  FillCombo(orders_, codes, [this](int16_t code) { return Pages()->GetPageOrderLabel(code); });
}

int16_t GPagesPerSheetWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    // Leaving the page stores what the controls show, even if no command came before; other
    // notifications are not handled.
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr || header->code != PSN_KILLACTIVE) return 0;
    OnCommand();
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  const auto id = static_cast<int16_t>(LOWORD(wParam));
  const WORD notification = HIWORD(wParam);
  if (id == GetControlId(kCountCombo)) {
    if (notification == CBN_SELCHANGE) OnCommand();
    return 1;
  }
  if (id == GetControlId(kBordersBox) || id == GetControlId(kOrderCombo)) {
    // One test serves both controls: 0 is a button's click and 1 a combo's changed selection.
    // Other notifications are swallowed without a write.
    if (notification == 0 || notification == 1) OnCommand();
    return 1;
  }
  return 0;
}

void GPagesPerSheetWrapper::OnCommand() {
  const LPARAM selected = counts_.GetSelectedData();
  const int16_t pages = selected < 0 ? 1 : static_cast<int16_t>(selected);
  // With one page per sheet the borders and order mean nothing, so they aren't taken from the
  // controls, which are disabled then.
  if (pages > 1) {
    Pages()->SetPageBorders(::IsChecked(GetDialog(), GetControlId(kBordersBox)));
    const LPARAM order = orders_.GetSelectedData();
    Pages()->SetPageOrder(order < 0 ? 0 : static_cast<int16_t>(order));
  }
  Pages()->SetValue(pages);
}

void GPagesPerSheetWrapper::UpdateControls(bool force) {
  GPagesPerSheetFeature* pages = Pages();
  const int16_t count = pages->GetValue();
  const int16_t order = pages->GetPageOrder();
  const bool borders = pages->GetPageBorders();
  if (!force && !pages->IsChanged()) return;
  FillPageCounts();
  counts_.SelectByData(count);
  HWND dialog = GetDialog();
  // One page resets the order in the settings as well as in the combo and clears the borders box.
  // When the user then goes from 1 to 2 pages, OnCommand reads these cleared controls and stores
  // no borders and order 0.
  if (count == 1) {
    CheckDlgButton(dialog, GetControlId(kBordersBox), BST_UNCHECKED);
    EnableControl(kBordersBox, false);
    EnableControl(kOrderCombo, false);
    EnableControl(kOrderLabel, false);
    pages->SetPageOrder(0);
    orders_.SelectByData(0);
  } else {
    EnableControl(kBordersBox, true);
    CheckDlgButton(dialog, GetControlId(kBordersBox), borders ? BST_CHECKED : BST_UNCHECKED);
    EnableControl(kOrderCombo, true);
    EnableControl(kOrderLabel, true);
    orders_.SelectByData(order);
  }
}

void GPagesPerSheetWrapper::InitControls() {
  const int16_t state = Pages()->GetState();
  SetState(state);
  // Stops here for a hidden or disabled group, because enabling single controls below would undo
  // that state.
  if (state != uistate::kShown) return;
  const bool several = Pages()->GetValue() != 1;
  EnableControl(kBordersBox, several);
  EnableControl(kOrderLabel, several);
  EnableControl(kOrderCombo, several);
}
