/*
 * Backs the controls for fitting to a paper size, scaling, margins and watermarks. Feature classes
 * read and write settings through the views of the UI context; wrapper classes carry those values
 * to and from the dialog's controls. A control message makes a wrapper store a value through its
 * feature, and a later UpdateControls redraws it when forced or when a setting it depends on is
 * among the context's changed ids. The groups meet only in shared settings: the scale shows a
 * computed percentage while fitting is on, and both watermark wrappers use one pages setting. The
 * combo boxes must be attached before they are filled.
 */
#include "effectsopts.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/attrids.h"
#include "core/custsize.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "core/wmrecord.h"
#include "runtime/devmode.h"
#include "runtime/media.h"
#include "papersize.h"
#include "uictx.h"
#include "uihelp.h"
#include "wmlist.h"
#include "winplat/window.h"
#include "winplat/lockrank.h"

namespace {

// Control positions.
constexpr size_t kFitCheck = 0;
constexpr size_t kFitCombo = 1;
constexpr size_t kScaleCheck = 2;
// The scale wrapper has a control list of its own, so its positions start again at 0.
constexpr size_t kScaleEdit = 0;
constexpr size_t kScaleBar = 2;

// The text of the fit check box.
constexpr uint32_t kPrintOnString = 11617;
// Paper sizes whose large-paper scaling leaves no choice of printing on another size.
constexpr int16_t kLargePapers[] = {21, 22, 39, 44};
// The largest thumb position that is still a percentage; above it the thumb stands for the maximum.
constexpr int16_t kLargestThumb = 390;
// The maximum without a range in the configuration.
constexpr int16_t kNoRangeMaximum = 0x7FFF;
// 382: no watermark.
constexpr int16_t kNoWatermarkPages = 2;
// Another value of the setting that holds kNoWatermarkPages; 0 there means a watermark without the
// first-page restriction.
constexpr int16_t kFirstPageOnly = 1;

bool IsChecked(HWND dialog, int16_t id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Lets a feature react to settings other than its own, so that its wrapper redraws when a related
// choice changes.
bool IsIdChanged(GUIContext* context, int32_t id) {
  const std::vector<int32_t>& ids = context->GetChangedIds();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The lower case of a character of the Latin, Greek and Cyrillic alphabets; others stay as they are.
char16_t Lower(char16_t c) {
  // 0xD7 and 0x3A2 lie inside the capital ranges but are not capitals, so they are left out. In
  // these blocks the small letter is 0x20 higher: 0x410 becomes 0x430.
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return static_cast<char16_t>(c + 0x20);
  // These Cyrillic capitals sit 0x50 below their small letters: 0x401 becomes 0x451.
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  // The four excluded characters do not form a pair with the character that follows them.
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Latin Extended-A pairs capital and small letters; the odd stretch 0x139-0x148 and 0x179-0x17E pairs
    // the other way round.
    const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // Steps to the next code only from the capital's side of a pair: 0x100 is even outside the odd
    // stretch and gives 0x101, 0x139 is odd inside it and gives 0x13A, while 0x101 and 0x13A stay.
    if ((c % 2 == 1) == oddCapitals) return static_cast<char16_t>(c + 1);
  }
  return c;
}

// The previous procedures of subclassed scroll bars, per window.
winplat::RankedMutex g_procsLock{winplat::LockId::kScaleBarProcs};
// Hands out a reference to the shared map, so a caller must hold g_procsLock for as long as it
// uses the map, not just for this call.
std::map<HWND, WNDPROC>& PreviousProcs() {
  static std::map<HWND, WNDPROC> procs;
  return procs;
}

}  // namespace

namespace effects {

// Compares the lowered names by character code, not by the rules of a locale. The sort is stable,
// so names that differ only in case keep the order they came in.
void SortNames(std::vector<std::u16string>& names) {
  auto lowered = [](const std::u16string& text) {
    std::u16string copy = text;
    for (char16_t& c : copy) c = Lower(c);
    return copy;
  };
  std::stable_sort(names.begin(), names.end(),
                   [&lowered](const std::u16string& a, const std::u16string& b) { return lowered(a) < lowered(b); });
}

}  // namespace effects

// ---- GFitToLetterFeature ------------------------------------------------------------------------------

GFitToLetterFeature::GFitToLetterFeature(GUIContext* context) : GSettingFeature(context, attrid::kFitToSize) {}

// The state is not worked out here: it is read from the UI state view.
int16_t GFitToLetterFeature::GetState() {
  int16_t state = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kFitToPageState, state);
  return state;
}

// The combo shows either the target or the job's paper, so a change of either one has to count as
// a change of this feature too.
bool GFitToLetterFeature::IsChanged() {
  return GSettingFeature::IsChanged() || IsIdChanged(GetContext(), attrid::kFitTargetPaper) ||
         IsIdChanged(GetContext(), attrid::kPaper);
}

int16_t GFitToLetterFeature::GetTargetSize() { return GetSettingValue(attrid::kFitTargetPaper); }

void GFitToLetterFeature::SetTargetSize(int16_t code) {
  GetContext()->GetSettingsView().SetValue(attrid::kFitTargetPaper, code);
}

// Last resort of UpdateControls when neither the stored target nor the job's paper can be
// selected. Without an environment the target becomes code 1.
void GFitToLetterFeature::ResetTargetSize() {
  GPrinterEnvironment* environment = GetContext()->GetEnvironment();
  SetTargetSize(environment != nullptr ? environment->GetDefaultPaperId() : int16_t{1});
}

int16_t GFitToLetterFeature::GetPaperSize() { return GetSettingValue(attrid::kPaper); }

bool GFitToLetterFeature::GetScaleToFit() { return GetSettingValue(attrid::kScaleToFit) == 1; }

void GFitToLetterFeature::SetScaleToFit(bool on) {
  GetContext()->GetSettingsView().SetValue(attrid::kScaleToFit, on ? 1 : 0);
}

int16_t GFitToLetterFeature::GetLargePaperScaling() { return GetSettingValue(attrid::kScaleFromLarge); }

int GFitToLetterFeature::EnumeratePaperSizes(GPrinterEnvironment::FormCallback callback, void* user) {
  return GetContext()->EnumPaperSizes(callback, user, 1);
}

// The parameter is a working copy, so the caller keeps its unresolved code; AddPaperSize relies on
// that.
int16_t GFitToLetterFeature::ResolveCode(int16_t code) {
  ResolveCustomPaperCode(code, GetContext());
  return code;
}

bool GFitToLetterFeature::IsOfferedByTrays(int16_t code) { return GTrayPaperCheck(GetContext()).IsPaperOffered(code); }

bool GFitToLetterFeature::IsPaperOutsideLimits() { return GCustomPaperFeature(GetContext()).IsOutsideLimits(); }

void GFitToLetterFeature::RestorePaperSize() { GCustomPaperFeature(GetContext()).SetValue(0); }

// ---- GFitToLetterWrapper ------------------------------------------------------------------------------

GFitToLetterWrapper::GFitToLetterWrapper(std::unique_ptr<GFitToLetterFeature> feature,
                                         std::unique_ptr<GSettingFeature> paperSize,
                                         std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls), paperSize_(std::move(paperSize)) {}

GFitToLetterFeature* GFitToLetterWrapper::Fit() const { return static_cast<GFitToLetterFeature*>(GetFeature()); }

// A new choice in the combo is handled here and answered with 1, which marks a change for the
// dialog. All other messages take the base class's path.
int16_t GFitToLetterWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == static_cast<uint16_t>(GetControlId(kFitCombo)) &&
      HIWORD(wParam) == CBN_SELCHANGE) {
    OnCommand();
    return 1;
  }
  return GWrapper::OnMessage(message, wParam, lParam);
}

// The combo must be attached first, because FillPaperSizes works on it.
void GFitToLetterWrapper::OnAttach() {
  sizes_.Attach(GetDialog(), GetControlId(kFitCombo));
  FillPaperSizes();
  // Paper outside the limits cannot stay as it is: with large-paper scaling set, fitting is turned
  // on and the paper is kept; otherwise the paper setting is restored.
  if (Fit()->IsPaperOutsideLimits()) {
    if (Fit()->GetLargePaperScaling() != 0)
      Fit()->SetValue(1);
    else
      Fit()->RestorePaperSize();
  }
}

void GFitToLetterWrapper::OnCommand() {
  // -1 is taken as no selection; the job's own paper then becomes the target.
  const LPARAM selected = sizes_.GetSelectedData();
  const int16_t target = selected != -1 ? static_cast<int16_t>(selected) : Fit()->GetPaperSize();
  Fit()->SetTargetSize(target);
  Fit()->SetValue(IsChecked(GetDialog(), GetControlId(kFitCheck)) ? 1 : 0);
  HWND scale = GetDlgItem(GetDialog(), GetControlId(kScaleCheck));
  // A disabled box is not read, so the stored choice survives while fitting is off. When the user
  // has just ticked the fit box, the scale box is still disabled and its setting stays untouched
  // for that call.
  if (scale != nullptr && IsWindowEnabled(scale)) Fit()->SetScaleToFit(IsChecked(GetDialog(), GetControlId(kScaleCheck)));
}

// Fills the list if needed, then looks for an entry to select: first the target, then the job's
// paper, then the default paper. The two fallbacks also write the target setting, so a refresh can
// change settings.
void GFitToLetterWrapper::UpdateControls(bool force) {
  const bool sizeChanged = paperSize_ != nullptr && paperSize_->IsChanged();
  if (!force && !Fit()->IsChanged() && !sizeChanged) return;
  const int16_t on = Fit()->GetValue();
  std::u16string text;
  if (uihelp::LoadResourceString(kPrintOnString, text) > 0) uihelp::SetControlText(GetDialog(), GetControlId(kFitCheck), text);
  CheckDlgButton(GetDialog(), GetControlId(kFitCheck), on == 1 ? BST_CHECKED : BST_UNCHECKED);
  // Refilling empties the combo, so it has to come before the selection below.
  if (sizeChanged || force) FillPaperSizes();
  int16_t target = Fit()->GetTargetSize();
  // While fitting is off the combo follows the job's paper without storing it: with paper 9 and
  // target 5 it shows 9, and once fitting is on it shows 5.
  if (on == 0 && Fit()->GetPaperSize() != target) target = Fit()->GetPaperSize();
  CheckDlgButton(GetDialog(), GetControlId(kScaleCheck), Fit()->GetScaleToFit() ? BST_CHECKED : BST_UNCHECKED);
  auto selectedText = [this]() {
    std::string shown;
    return sizes_.GetCurSel() >= 0 && sizes_.GetSelectedText(shown) && !shown.empty();
  };
  // Clears the old selection so that selectedText() judges the attempt that follows and not a
  // leftover entry.
  sizes_.SetCurSel(-1);
  sizes_.SelectByData(target);
  if (selectedText()) return;
  sizes_.SelectByData(Fit()->GetPaperSize());
  if (selectedText()) {
    Fit()->SetTargetSize(Fit()->GetPaperSize());
    return;
  }
  Fit()->ResetTargetSize();
  sizes_.SelectByData(Fit()->GetTargetSize());
}

// A negative state, or one above kHidden, leaves the controls exactly as they are. Otherwise they
// are hidden, or shown with their enabling worked out below.
void GFitToLetterWrapper::InitControls() {
  const int16_t state = Fit()->GetState();
  if (state < 0) return;
  if (state == uistate::kHidden) {
    ShowAll(false);
    return;
  }
  if (state > uistate::kHidden) return;
  ShowAll(true);
  bool enableCheck = state == uistate::kShown;
  // For these papers the fit box stays disabled even in the kShown state: with large-paper scaling
  // set and paper 21, the user cannot switch fitting on or off.
  if (Fit()->GetLargePaperScaling() != 0 &&
      std::find(std::begin(kLargePapers), std::end(kLargePapers), Fit()->GetPaperSize()) != std::end(kLargePapers))
    enableCheck = false;
  EnableControl(kFitCheck, enableCheck);
  // The combo and the scale box follow the stored fit value, not the state that governs the check
  // box.
  const bool on = Fit()->GetValue() == 1;
  EnableControl(kFitCombo, on);
  EnableControl(kScaleCheck, on);
}

// The wrapper travels through the enumeration as the user pointer. The answer is 1 even for a size
// that AddPaperSize leaves out.
int GFitToLetterWrapper::MediaNameCallback(void* user, int16_t code, const std::u16string& name) {
  static_cast<GFitToLetterWrapper*>(user)->AddPaperSize(code, name);
  return 1;
}

// Rebuilds the list from nothing and selects no entry; UpdateControls makes the selection
// afterwards.
void GFitToLetterWrapper::FillPaperSizes() {
  sizes_.ResetContent();
  Fit()->EnumeratePaperSizes(
      [](int32_t, int16_t code, const std::u16string& name, void* user) { return MediaNameCallback(user, code, name); },
      this);
  // A target on the job's own custom size (a saved size that this printer lacks) keeps it: the size is
  // offered, under the name the printer lists it by, while the target is on it.
  if (Fit()->GetTargetSize() == uictx::kFirstCustomCode) {
    std::u16string name;
    uihelp::LoadResourceString(uipaper::kCustomSizeName, name);
    sizes_.AddItem(name, uictx::kFirstCustomCode);
  }
  // A target that keeps a size of its own beside paper of the job's own size (a saved size this printer
  // lacks) is offered under the name it was saved by, while the target is on it.
  GUIContext* context = Fit()->GetContext();
  if (const GCustomMediaSize* own =
          FindOwnTargetSize(context->GetEnvironment(), context->GetSettingsView().FindComposite(attrid::kCustomSizes),
                            context->GetSettings())) {
    sizes_.AddItem(NarrowToWide(own->GetName()), own->GetPaperCode());
  }
}

// The tray check needs the resolved code, but the entry carries the unresolved one, which later
// becomes the stored target.
void GFitToLetterWrapper::AddPaperSize(int16_t code, const std::u16string& name) {
  if (Fit()->IsOfferedByTrays(Fit()->ResolveCode(code))) sizes_.AddItem(name, code);
}

// ---- GScalingFeature ----------------------------------------------------------------------------------

GScalingFeature::GScalingFeature(GUIContext* context)
    : GRangeFeature(context, attrid::kScale, attrid::kScaleRange) {}

int16_t GScalingFeature::GetState() {
  int16_t state = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kScaleState, state);
  return state;
}

// The three extra settings all feed the displayed percentage, through IsFitToPage and
// ComputeFitPercentage.
bool GScalingFeature::IsChanged() {
  return GSettingFeature::IsChanged() || IsIdChanged(GetContext(), attrid::kFitTargetPaper) ||
         IsIdChanged(GetContext(), attrid::kScaleToFit) || IsIdChanged(GetContext(), attrid::kFitToSize);
}

bool GScalingFeature::IsFitToPage() { return GetSettingValue(attrid::kFitToSize) == 1; }

// Gives the largest whole percentage at which the job's paper fits the target in both directions.
// It answers 100 when scaling to fit is off, when either size is not found, or when the job's
// paper has no positive size.
int16_t GScalingFeature::ComputeFitPercentage() {
  const int16_t paper = GetSettingValue(attrid::kPaper);
  const int16_t target = GetSettingValue(attrid::kFitTargetPaper);
  const int16_t orientation = GetSettingValue(attrid::kOrientation);
  if (GetSettingValue(attrid::kScaleToFit) == 0) return 100;
  const int16_t resolution = GetContext()->GetCommonResolution();
  GSettingsView configuration = GetContext()->GetConfigurationView();
  // Both sizes are looked up with the same orientation and resolution, so that their dots can be
  // compared.
  GMedia* from = configuration.FindPaperSizeAt(paper, orientation, resolution);
  if (from == nullptr) return 100;
  const GShortSize p = from->GetSize();
  GMedia* to = configuration.FindPaperSizeAt(target, orientation, resolution);
  if (to == nullptr || p.width <= 0 || p.height <= 0) return 100;
  const GShortSize t = to->GetSize();
  // Truncating division; a size in dots times 100 does not fit 16 bits, so the products are 32-bit.
  const int32_t byHeight = t.height * 100 / p.height;
  const int32_t byWidth = t.width * 100 / p.width;
  // The smaller ratio wins, so neither side overflows: from 5000 x 7000 to 2500 x 3000 gives 50 by
  // width and 42 by height, hence 42. The clamp guards the 16-bit result: a ratio of 40000 would
  // end as 32767.
  return static_cast<int16_t>(std::clamp<int32_t>(std::min(byHeight, byWidth), 0, 0x7FFF));
}

// ---- GScalingWrapper ----------------------------------------------------------------------------------

GScalingWrapper::GScalingWrapper(std::unique_ptr<GScalingFeature> feature, std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {
  // The limits are read once, at construction, and kept for the wrapper's life; later changes to
  // the range are not picked up.
  GScalingFeature* scaling = Scaling();
  const bool ranged = GetFeature()->GetContext()->GetConfigurationView().FindRange(attrid::kScaleRange) != nullptr;
  maximum_ = ranged ? scaling->GetMax() : kNoRangeMaximum;
  minimum_ = scaling->GetMin();
  step_ = scaling->GetStep();
  // A page is ten steps, the same distance that OnMessage moves for a click beside the thumb.
  page_ = static_cast<int16_t>(step_ * 10);
}

GScalingFeature* GScalingWrapper::Scaling() const { return static_cast<GScalingFeature*>(GetFeature()); }

int16_t GScalingWrapper::Clamp(int32_t value) const {
  // std::clamp requires the lower bound not to exceed the upper one. Should the maximum be below
  // the minimum, as with 25 and 0, the inner max makes both bounds 25.
  return static_cast<int16_t>(std::clamp<int32_t>(value, minimum_, std::max(minimum_, maximum_)));
}

LRESULT CALLBACK GScalingWrapper::ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Looked up before the entry is erased below, because WM_NCDESTROY itself must still reach the
  // previous procedure.
  const WNDPROC previous = PreviousProc(window);
  if (message == WM_NCDESTROY) {
    // The lock covers only the erase. It is released before the message is passed on, since the
    // previous procedure may send messages that come back here and take the lock again.
    std::lock_guard<winplat::RankedMutex> hold(g_procsLock);
    PreviousProcs().erase(window);
  }
  return previous != nullptr ? CallWindowProcW(previous, window, message, wParam, lParam)
                             : DefWindowProcW(window, message, wParam, lParam);
}

WNDPROC GScalingWrapper::PreviousProc(HWND window) {
  std::lock_guard<winplat::RankedMutex> hold(g_procsLock);
  auto found = PreviousProcs().find(window);
  return found != PreviousProcs().end() ? found->second : nullptr;
}

void GScalingWrapper::OnAttach() {
  HWND bar = GetDlgItem(GetDialog(), GetControlId(kScaleBar));
  if (bar == nullptr) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  info.nMin = minimum_;
  info.nMax = maximum_;
  // nPage is unsigned, so a negative page size would turn into a huge one.
  info.nPage = static_cast<UINT>(std::max<int16_t>(page_, 0));
  info.nPos = Scaling()->GetRangeValue();
  SetScrollInfo(bar, SB_CTL, &info, FALSE);
  // Without this test a second attach would record ScrollBarProc as its own predecessor, and every
  // message would call itself without end.
  if (PreviousProc(bar) != nullptr) return;  // subclassed already
  const auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GScalingWrapper::ScrollBarProc)));
  std::lock_guard<winplat::RankedMutex> hold(g_procsLock);
  PreviousProcs()[bar] = previous;
}

int16_t GScalingWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  const auto edit = static_cast<uint16_t>(GetControlId(kScaleEdit));
  switch (message) {
    case WM_NOTIFY:
      // A notification from any sender but the edit field, such as the property sheet, stores the
      // number typed so far.
      if (static_cast<uint16_t>(wParam) == edit) return 0;
      OnCommand();
      return 1;
    case WM_COMMAND:
      // Typing is stored only when the field loses the focus. The forced update then replaces text
      // that was out of range by the clamped value: with a maximum of 400, a typed 900 becomes
      // 400.
      if (LOWORD(wParam) != edit || HIWORD(wParam) != EN_KILLFOCUS) return 0;
      OnCommand();
      UpdateControls(true);
      return 1;
    case WM_HSCROLL: {
      SendDlgItemMessageW(GetDialog(), edit, EM_SETSEL, 0, 0);
      // Movement starts from the stored value, not from the thumb: at 100 with step 1,
      // SB_PAGERIGHT gives 110.
      int32_t value = Scaling()->GetValue();
      switch (LOWORD(wParam)) {
        case SB_LINELEFT: value -= step_; break;
        case SB_LINERIGHT: value += step_; break;
        case SB_PAGELEFT: value -= 10 * step_; break;
        case SB_PAGERIGHT: value += 10 * step_; break;
        case SB_THUMBPOSITION: value = ClampThumbPosition(static_cast<int16_t>(HIWORD(wParam))); break;
        // During a drag the position is taken as it is; only the final SB_THUMBPOSITION can jump
        // to the maximum.
        case SB_THUMBTRACK: value = static_cast<int16_t>(HIWORD(wParam)); break;
        default: break;
      }
      // Reached for each scroll code, also those that move nothing, so the stored value is brought
      // into range in any case.
      Scaling()->SetValue(Clamp(value));
      UpdateControls(true);
      return 1;
    }
    default:
      return 0;
  }
}

void GScalingWrapper::OnCommand() {
  HWND edit = GetDlgItem(GetDialog(), GetControlId(kScaleEdit));
  // A disabled field may be showing a computed fit percentage, which must not overwrite the stored
  // scale.
  if (edit == nullptr || !IsWindowEnabled(edit)) return;
  BOOL read = FALSE;
  const UINT number = GetDlgItemInt(GetDialog(), GetControlId(kScaleEdit), &read, FALSE);
  // Empty text, letters or a minus sign cannot be read as an unsigned number; the stored scale
  // then stays.
  if (!read) return;
  // The cap comes before the cast, because a number such as 3000000000 would turn negative in 32
  // signed bits and be clamped to the minimum instead of the maximum.
  Scaling()->SetValue(Clamp(static_cast<int32_t>(std::min<UINT>(number, 0x7FFFFFFF))));
}

void GScalingWrapper::UpdateControls(bool force) {
  if (!force && !Scaling()->IsChanged()) return;
  // The fit percentage is only displayed. The stored scale is kept and shows again when fitting is
  // turned off.
  const int16_t shown = Scaling()->IsFitToPage() ? Scaling()->ComputeFitPercentage() : Scaling()->GetValue();
  BOOL read = FALSE;
  const UINT present = GetDlgItemInt(GetDialog(), GetControlId(kScaleEdit), &read, FALSE);
  // Text that already holds the number is left alone, since setting it again would move the caret
  // and send change notifications.
  if (!read || present != static_cast<UINT>(static_cast<uint16_t>(shown)))
    SetDlgItemInt(GetDialog(), GetControlId(kScaleEdit), static_cast<uint16_t>(shown), FALSE);
  HWND bar = GetDlgItem(GetDialog(), GetControlId(kScaleBar));
  if (bar == nullptr) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  info.nPos = shown;
  // The position is always stored, but the bar is redrawn only in the kShown state.
  SetScrollInfo(bar, SB_CTL, &info, Scaling()->GetState() == uistate::kShown ? TRUE : FALSE);
}

void GScalingWrapper::InitControls() { SetState(Scaling()->GetState()); }

// Windows stops a thumb at the maximum minus the page size plus 1, so the user could not drag to
// the maximum itself. With a maximum of 400 and a page of 10 the thumb ends at 391, which is above
// 390 and so yields 400; 390 stays 390.
int16_t GScalingWrapper::ClampThumbPosition(int16_t position) { return position > kLargestThumb ? maximum_ : position; }

// ---- margins --------------------------------------------------------------------------------------------

GEmulateLumeronMarginsFeature::GEmulateLumeronMarginsFeature(GUIContext* context)
    : GSettingFeature(context, attrid::kMarginEmulation) {}

int16_t GEmulateLumeronMarginsFeature::GetState() {
  int16_t state = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kMarginEmulationState, state);
  return state;
}

bool GEmulateLumeronMarginsFeature::SetValue(int16_t value) {
  const bool written = GSettingFeature::SetValue(value);
  // Settings are saved at once, whatever the base class answered; the caller still gets that
  // answer.
  GetContext()->SaveSettings();
  return written;
}

GSymmetricalMarginsFeature::GSymmetricalMarginsFeature(GUIContext* context)
    : GSettingFeature(context, attrid::kSymmetricMargins) {}

int16_t GSymmetricalMarginsFeature::GetState() {
  int16_t state = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kSymmetricMarginsState, state);
  return state;
}

bool GSymmetricalMarginsFeature::SetValue(int16_t value) {
  const bool written = GSettingFeature::SetValue(value);
  // The choice is also published in the UI state view, reduced to 0 or 1, before the settings are
  // saved.
  GetContext()->GetUIStateView().SetValue(attrid::kSymmetricMarginsChoice, value == 1 ? 1 : 0);
  GetContext()->SaveSettings();
  return written;
}

// Copies the stored value to the UI state view without writing or saving the setting, so the view
// holds the choice before the user touches the box.
void GSymmetricalMarginsFeature::PublishState() {
  GetContext()->GetUIStateView().SetValue(attrid::kSymmetricMarginsChoice, GetValue());
}

GSettingFeature* GMarginCheckWrapper::Setting() const { return static_cast<GSettingFeature*>(GetFeature()); }

void GMarginCheckWrapper::UpdateControls(bool force) {
  if (!force && !Setting()->IsChanged()) return;
  // The change test has already passed, so the base class is forced and does not test again.
  GCheckSettingWrapper::UpdateControls(true);
  SetState(Setting()->GetState());
}

// The cast holds only if this wrapper was built with a GSymmetricalMarginsFeature.
void GSymmetricalMarginsWrapper::OnAttach() { static_cast<GSymmetricalMarginsFeature*>(Setting())->PublishState(); }

// ---- GWatermarkFeature --------------------------------------------------------------------------------

GWatermarkFeature::GWatermarkFeature(GUIContext* context) : GFeature(context) {}

bool GWatermarkFeature::IsSelectionChanged() { return IsIdChanged(GetContext(), attrid::kWatermarkChosenName); }

bool GWatermarkFeature::IsListChanged() { return IsIdChanged(GetContext(), attrid::kWatermarkList); }

// Resets the cursor that NextName advances; without this call a second listing would go on where
// the last one ended.
void GWatermarkFeature::BeginNames() { next_ = 0; }

// The answer has 16 bits, so a longer list is reported as 32767 entries.
int16_t GWatermarkFeature::GetNameCount() {
  GObject* list = GetContext() != nullptr ? GetContext()->GetDefaultSubtree() : nullptr;
  return list != nullptr ? static_cast<int16_t>(std::min<uint32_t>(list->GetCount(), 0x7FFF)) : 0;
}

// Hands out the next record and moves the cursor. False means the end of the list, but also a
// record without a name attribute, which ends a listing early. The flag is 0 for an own record and
// 1 for others, including those without an origin.
bool GWatermarkFeature::NextName(std::u16string& name, int16_t& flag) {
  auto* list = dynamic_cast<GAttributeComposite*>(GetContext()->GetDefaultSubtree());
  if (list == nullptr || next_ >= list->GetCount()) return false;
  GObject* record = list->ChildAt(next_++);
  auto* text = FindKind<GStringAttribute>(record, attrid::kWatermarkEntryName);
  if (text == nullptr) return false;
  name = NarrowToWide(wmrecord::Cut(text->GetString(), wmrecord::kNameLimit));
  auto* origin = FindKind<GValueAttribute>(record, attrid::kWatermarkOrigin);
  flag = origin != nullptr && origin->GetValue() == wmlist::kOwnRecord ? 0 : 1;
  return true;
}

// Keeps three settings in step: the name, the built-in number and the pages. The text for no
// watermark is stored as an empty name with pages 2.
void GWatermarkFeature::SelectByName(const std::u16string& name) {
  GSettingsView view = GetContext()->GetSettingsView();
  std::u16string chosen = name;
  if (chosen == wmlist::NoneText()) {
    chosen.clear();
    view.SetValue(attrid::kWatermarkPages, kNoWatermarkPages);
  } else {
    int16_t pages = 0;
    view.GetValue(attrid::kWatermarkPages, pages);
    // Only the mark for no watermark is cleared: pages 2 becomes 0, while a first-page choice of 1
    // survives a change of watermark.
    if (pages == kNoWatermarkPages) view.SetValue(attrid::kWatermarkPages, 0);
  }
  SetBuiltInIndex(chosen);
  view.SetString(attrid::kWatermarkChosenName, wmrecord::Cut(WideToNarrow(chosen), wmrecord::kNameLimit));
}

// Stores 0 for no watermark, the number of the built-in whose loaded text equals the name, or
// kOtherNumber when none does. The loop does not stop at a match, so a later equal text would win.
void GWatermarkFeature::SetBuiltInIndex(const std::u16string& name) {
  int16_t number = wmrecord::kOtherNumber;
  if (name.empty() || name == wmlist::NoneText()) {
    number = 0;
  } else {
    for (const wmrecord::GBuiltInWatermark& mark : wmrecord::BuiltInWatermarks()) {
      if (mark.named && name == wmlist::LoadText(mark.textString, NarrowToWide(mark.text).c_str())) number = mark.number;
    }
  }
  GetContext()->GetSettingsView().SetValue(attrid::kWatermarkNumber, number);
}

// More than a getter: when the stored name is empty or has no record, it clears the name and
// writes the settings for no watermark.
bool GWatermarkFeature::GetSelectedName(std::u16string& name) {
  std::string chosen;
  GetContext()->GetSettingsView().GetString(attrid::kWatermarkChosenName, chosen);
  if (!chosen.empty() && wmrecord::FindRecord(GetContext()->GetDefaultSubtree(), chosen) != nullptr) {
    name = NarrowToWide(wmrecord::Cut(chosen, wmrecord::kNameLimit));
    return true;
  }
  // The choice of a vanished record becomes no watermark at all.
  name.clear();
  SelectByName(wmlist::NoneText());
  return false;
}

// ---- GWatermarkWrapper --------------------------------------------------------------------------------

GWatermarkWrapper::GWatermarkWrapper(std::unique_ptr<GWatermarkFeature> feature,
                                     std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

GWatermarkFeature* GWatermarkWrapper::Watermark() const { return static_cast<GWatermarkFeature*>(GetFeature()); }

void GWatermarkWrapper::OnAttach() {
  combo_.Attach(GetDialog(), GetControlId(0));
  FillWatermarks();
}

int16_t GWatermarkWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != static_cast<uint16_t>(GetControlId(0)) ||
      HIWORD(wParam) != CBN_SELCHANGE)
    return 0;
  std::string selected;
  combo_.GetSelectedText(selected);
  Watermark()->SelectByName(NarrowToWide(selected));
  return 1;
}

// Nothing to do here, because OnMessage stores a new selection itself.
void GWatermarkWrapper::OnCommand() {}

void GWatermarkWrapper::UpdateControls(bool force) {
  // The list comes before the selection, because refilling empties the combo.
  if (force || Watermark()->IsListChanged()) FillWatermarks();
  if (force || Watermark()->IsSelectionChanged()) {
    std::u16string name;
    // Entry 0 is the text for no watermark, which FillWatermarks adds first.
    if (Watermark()->GetSelectedName(name) && !name.empty())
      combo_.SelectString(name);
    else
      combo_.SetCurSel(0);
  }
}

void GWatermarkWrapper::InitControls() { SetState(Watermark()->GetState()); }

// The text for no watermark stays on top, outside the sort. The item data number the sorted
// entries from 1 and are not record positions: "B" and "a" become "a" with 1 and "B" with 2.
void GWatermarkWrapper::FillWatermarks() {
  combo_.ResetContent();
  combo_.AddItem(wmlist::NoneText(), 0);
  Watermark()->BeginNames();
  const int16_t count = Watermark()->GetNameCount();
  std::vector<std::u16string> names;
  std::u16string name;
  int16_t flag = 0;
  // Blank names are skipped and do not add to the size, so with blanks in the list it is NextName
  // that ends the loop.
  while (static_cast<int16_t>(names.size()) < count && Watermark()->NextName(name, flag)) {
    if (!name.empty()) names.push_back(name);
  }
  effects::SortNames(names);
  LPARAM data = 1;
  for (const std::u16string& entry : names) combo_.AddItem(entry, data++);
}

// ---- first page only ------------------------------------------------------------------------------------

GWatermarkFirstPageFeature::GWatermarkFirstPageFeature(GUIContext* context)
    : GSettingFeature(context, attrid::kWatermarkPages) {}

// Looks only at whether a name is stored, not whether its record still exists.
bool GWatermarkFirstPageFeature::HasWatermark() {
  std::string chosen;
  GetContext()->GetSettingsView().GetString(attrid::kWatermarkChosenName, chosen);
  return !chosen.empty();
}

GWatermarkFirstPageWrapper::GWatermarkFirstPageWrapper(std::unique_ptr<GWatermarkFirstPageFeature> feature,
                                                       std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

GWatermarkFirstPageFeature* GWatermarkFirstPageWrapper::FirstPage() const {
  return static_cast<GWatermarkFirstPageFeature*>(GetFeature());
}

void GWatermarkFirstPageWrapper::OnCommand() {
  // Without a watermark the pages setting gets its fixed value, whatever the box shows.
  if (!FirstPage()->HasWatermark()) {
    FirstPage()->SetValue(kNoWatermarkPages);
    return;
  }
  FirstPage()->SetValue(IsChecked(GetDialog(), GetControlId(0)) ? kFirstPageOnly : 0);
}

void GWatermarkFirstPageWrapper::UpdateControls(bool force) {
  if (!force && !FirstPage()->IsChanged()) return;
  // Both 0 and the value for no watermark leave the box clear.
  CheckDlgButton(GetDialog(), GetControlId(0), FirstPage()->GetValue() == kFirstPageOnly ? BST_CHECKED : BST_UNCHECKED);
}

void GWatermarkFirstPageWrapper::InitControls() {
  // Enabling depends on the chosen watermark and not on a state. Without one the box is cleared
  // and disabled, but the setting is not written here.
  if (FirstPage()->HasWatermark()) {
    UpdateControls(true);
    // EnableControl keeps a read-only sheet's check box disabled.
    EnableControl(0, true);
    return;
  }
  CheckDlgButton(GetDialog(), GetControlId(0), BST_UNCHECKED);
  EnableControl(0, false);
}
