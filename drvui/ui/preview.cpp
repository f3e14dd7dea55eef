// The page preview's feature (the facts it reads from the settings) and the wrapper's messages, snapshot,
// canvas, sheet and page grid, caption and cover layers. The cells and marks are in previewdraw.cpp.
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/attrids.h"
#include "core/valattr.h"
#include "finishopts.h"
#include "runtime/media.h"
#include "uictx.h"
#include "uihelp.h"
#include "wmlist.h"

namespace {

// Inputs of the picture besides the orientation, duplex, paper and watermark.
constexpr int32_t kPictureInputs[] = {
    attrid::kWatermarkPages, attrid::kPagesPerSheet, attrid::kPageOrder,     attrid::kPrintColorAsGray,
    attrid::kInkSaving,      attrid::kStapling,      attrid::kBinder,        attrid::kScale,
    attrid::kBooklet,        attrid::kBookletPaper,  attrid::kPageBorders,   attrid::kFitToSize,
    attrid::kFitTargetPaper, attrid::kResolution,    attrid::kResolutionX,   attrid::kResolutionY,
    attrid::kMirrorPage,     attrid::kOutputBin,     attrid::kInverseTransfer, attrid::kScaleToFit,
    attrid::kOrientation,    attrid::kDuplex,        attrid::kPaper,         attrid::kPaperUnits,
    attrid::kDifferentFirstPage, attrid::kWatermarkChosenName, attrid::kWatermarkEntryName,
    attrid::kWatermarkList,  attrid::kWatermarkText, attrid::kWatermarkFont, attrid::kWatermarkCharSet,
    attrid::kWatermarkStyle, attrid::kWatermarkSize, attrid::kWatermarkAngleKind, attrid::kWatermarkAngle,
    attrid::kWatermarkRed,   attrid::kWatermarkGreen, attrid::kWatermarkBlue, attrid::kWatermarkShade};
// GPagePreviewFeature::IsChanged checks these on top of kPictureInputs. An attribute that a new
// cover drawing reads has to be added here, or Refresh without force would skip the repaint.
constexpr int32_t kCoverInputs[] = {attrid::kFinisherStaple, attrid::kDifferentFirstPage,
                                    attrid::kFrontCoverChoice, attrid::kBackCoverChoice};

// Stands in when the settings give no common resolution, so the divisions by resolution_ in
// GetSizeCaption never meet zero.
constexpr int16_t kDefaultResolution = 600;
// The output accessory whose fourth bin gives the accessory mark, and the stitching accessories.
constexpr char kAccessoryOutput[] = "VKL-30";
constexpr int16_t kAccessoryBin = 4;
// HasStitchingAccessory compares the whole name, so a longer name that begins with one of these
// doesn't match.
constexpr const char* kStitchingAccessories[] = {"K4417A", "K4417"};
// Units of the sizes shown.
constexpr int16_t kInches = 1;
// Just this value selects millimetres. GetSizeCaption and ToggleUnits take every other stored
// value, an unset one included, as inches.
constexpr int16_t kMillimetres = 2;
// Watermark angle kinds.
constexpr int16_t kAngleHorizontal = 0;
// Also the kind assumed when there is no current watermark to ask.
constexpr int16_t kAngleDiagonal = 1;
constexpr int16_t kAngleVertical = 2;
constexpr int16_t kAngleTopDiagonal = 3;
// Size caption texts.
constexpr uint32_t kMillimetresText = 11021;
constexpr uint32_t kInchesText = 11022;
constexpr uint32_t kTimesText = 11023;
constexpr uint32_t kNoWatermarkText = 11060;

// Just 90 and 270 count as turned; 0, 180 and any unexpected value are treated as upright.
bool IsTurned(int16_t orientation) { return orientation == 90 || orientation == 270; }

std::u16string ResourceText(uint32_t id, const char16_t* fallback) {
  std::u16string text;
  if (uihelp::LoadResourceString(id, text) == 0) text = fallback;
  return text;
}

// Widens char by char without a code page, which is right for plain ASCII such as the digits and
// point from FormatNumber.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A size in inches as "%1.2lf" without trailing zeros or a trailing point; millimetres rounded half up by
// the first decimal.
std::string FormatNumber(double inches, int16_t units) {
  char buffer[32];
  if (units == kMillimetres) {
    // 8.5 inches are 215.9 mm and print as 216; 11 inches are 279.4 mm and print as 279.
    const double mm = inches * 25.4;
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(std::floor(mm + 0.5)));
    return buffer;
  }
  std::snprintf(buffer, sizeof buffer, "%1.2f", inches);
  // "8.50" becomes "8.5". "11.00" loses both zeros and then its point, giving "11". The zeros of a
  // whole number such as 10 stay, because trimming stops at the point.
  std::string text = buffer;
  while (!text.empty() && text.back() == '0' && text.find('.') != std::string::npos) text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// ---- colours --------------------------------------------------------------------------------------------

namespace preview {

// The shade becomes the strength of the components that aren't full: Red at shade 224 gives (255,
// 224, 224). Neutral has no full component and gives a plain grey of the shade.
COLORREF MixWatermarkColour(WatermarkColour colour, int16_t shade) {
  const BYTE v = static_cast<BYTE>(std::clamp<int>(shade, 0, 255));
  // At 255 each tint would come out pure white and vanish on the white sheet, so the tints stop at
  // 232. Neutral uses v itself and may reach white.
  const BYTE t = v == 255 ? 232 : v;
  switch (colour) {
    case WatermarkColour::Red: return RGB(255, t, t);
    case WatermarkColour::Yellow: return RGB(255, 255, t);
    case WatermarkColour::Green: return RGB(t, 255, t);
    case WatermarkColour::Cyan: return RGB(t, 255, 255);
    case WatermarkColour::Blue: return RGB(t, t, 255);
    case WatermarkColour::Magenta: return RGB(255, t, 255);
    case WatermarkColour::Neutral: break;
  }
  return RGB(v, v, v);
}

// The negative comes first, and the toner saving then halves the distance to white of the inverted
// colour. Black with toner saving alone becomes 255 - 255 / 2 = 128; black with both becomes 255
// and stays there.
COLORREF TransformColour(COLORREF colour, bool negative, bool tonerSaving) {
  int c[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
  for (int& component : c) {
    if (negative) component = 255 - component;
    if (tonerSaving) component = 255 - (255 - component) / 2;
  }
  return RGB(static_cast<BYTE>(c[0]), static_cast<BYTE>(c[1]), static_cast<BYTE>(c[2]));
}

}  // namespace preview

// Selects the object for the life of this instance. The device context must outlive it. Pass owned
// as false for stock objects and system colour brushes, which must not be deleted here.
GSelectedObject::GSelectedObject(HDC dc, HGDIOBJ object, bool owned) : dc_(dc), object_(object), owned_(owned) {
  previous_ = SelectObject(dc, object);
}

GSelectedObject::~GSelectedObject() {
  // The previous object goes back first, because GDI doesn't properly delete a pen or brush that
  // is still selected in a device context.
  SelectObject(dc_, previous_);
  if (owned_) DeleteObject(object_);
}

// ---- GPreviewFeature ------------------------------------------------------------------------------------

GPreviewFeature::GPreviewFeature(GUIContext* context)
    : GFeature(context), watermarks_(std::make_unique<GWatermarkListFeature>(context)) {
  // LookUpSize needs resolution_, so it is set before any size can be asked for.
  CacheResolution();
  GSettingsView state = context->GetUIStateView();
  // Written just when absent, so that a caption the user has hidden stays hidden when another
  // feature is made on the same UI state.
  if (!state.Contains(attrid::kPreviewCaption)) state.SetValue(attrid::kPreviewCaption, 1);
}

GPreviewFeature::~GPreviewFeature() = default;

int16_t GPreviewFeature::GetState() { return uistate::kShown; }

bool GPreviewFeature::IsChanged() {
  GSettingsView settings = GetContext()->GetSettingsView();
  // The watermark's working copy is checked too, since CurrentWatermark draws from it while a
  // record is being edited.
  return std::any_of(std::begin(kPictureInputs), std::end(kPictureInputs),
                     [&](int32_t id) { return settings.IsChanged(id); }) ||
         watermarks_->IsWorkingCopyChanged();
}

// The accessory's name alone isn't enough: the booklet maker must be set to 1 as well. An empty
// name matches no entry.
bool GPreviewFeature::HasStitchingAccessory() {
  std::string accessory;
  GetContext()->GetSettingsView().GetString(attrid::kOutputAccessory, accessory);
  const bool stitching = std::any_of(std::begin(kStitchingAccessories), std::end(kStitchingAccessories),
                                     [&](const char* name) { return accessory == name; });
  return stitching && GetSettingValue(attrid::kBookletMaker) == 1;
}

// The plain preview has no covers. PaintCaption asks this for every preview, so the answer here
// keeps the caption directly under the sheet.
bool GPreviewFeature::HasCoverSheet(int) { return false; }

int16_t GPreviewFeature::GetPagesPerSheet() const { return GetSettingValue(attrid::kPagesPerSheet); }
int16_t GPreviewFeature::GetPageOrder() const { return GetSettingValue(attrid::kPageOrder); }
bool GPreviewFeature::HasPageBorders() const { return GetSettingValue(attrid::kPageBorders) == 1; }
int16_t GPreviewFeature::GetOrientation() const { return GetSettingValue(attrid::kOrientation); }
int16_t GPreviewFeature::GetScale() const { return GetSettingValue(attrid::kScale); }
bool GPreviewFeature::IsFitToSize() const { return GetSettingValue(attrid::kFitToSize) == 1; }
bool GPreviewFeature::IsScaleToFit() const { return GetSettingValue(attrid::kScaleToFit) == 1; }
int16_t GPreviewFeature::GetBookletBinding() const { return GetSettingValue(attrid::kBooklet); }
// Answers 0 while booklet printing is off, even if a booklet paper is still stored. Paint and
// PaintSheetAndGrid take 0 as "no booklet".
int16_t GPreviewFeature::GetBookletSheet() const {
  return GetBookletBinding() != 0 ? GetSettingValue(attrid::kBookletPaper) : 0;
}
int16_t GPreviewFeature::GetDuplex() const {
  // With neither a duplex unit nor manual duplex the stored duplex value is ignored, so that no
  // duplex marks are drawn.
  if (GetSettingValue(attrid::kDuplexUnit) == 0 && GetSettingValue(attrid::kManualDuplex) == 0) return 0;
  // The stored value names the paper's edge (1 long, 2 short) whatever the orientation; the picture
  // wants the user's choice, which the duplex feature reads through the orientation.
  return GDuplexFeature(GetContext()).GetValue();
}
bool GPreviewFeature::IsWatermarkFirstPageOnly() const { return GetSettingValue(attrid::kWatermarkPages) == 1; }
// Two of the stored values, 1 and 3, mean a grey picture; the others leave the colours.
bool GPreviewFeature::IsGrayscale() const {
  const int16_t gray = GetSettingValue(attrid::kPrintColorAsGray);
  return gray == 1 || gray == 3;
}
bool GPreviewFeature::IsTonerSaving() const { return GetSettingValue(attrid::kInkSaving) == 1; }
bool GPreviewFeature::IsMirror() const { return GetSettingValue(attrid::kMirrorPage) == 1; }
bool GPreviewFeature::IsNegative() const { return GetSettingValue(attrid::kInverseTransfer) == 1; }
bool GPreviewFeature::HasStapler() const { return GetSettingValue(attrid::kStapling) == 1; }
bool GPreviewFeature::HasBinder() const { return GetSettingValue(attrid::kBinder) == 1; }
bool GPreviewFeature::IsEnvelope() const {
  return uihelp::IsRestrictedPaperCode(GetSettingValue(attrid::kPaper));
}
bool GPreviewFeature::HasAccessoryOutput() const {
  std::string accessory;
  GetContext()->GetSettingsView().GetString(attrid::kOutputAccessory, accessory);
  return accessory == kAccessoryOutput && GetSettingValue(attrid::kOutputBin) == kAccessoryBin;
}
int16_t GPreviewFeature::GetPunching() const { return GetSettingValue(attrid::kPunch); }
int16_t GPreviewFeature::GetFolding() const { return GetSettingValue(attrid::kFold); }
int16_t GPreviewFeature::GetStapling() const { return GetSettingValue(attrid::kFinisherStaple); }

// Both a non-positive value and the "no common resolution" marker fall back to 600, so resolution_
// is positive afterwards. LookUpSize searches media at exactly this resolution and GetSizeCaption
// divides by it, so both must use the same cached value.
void GPreviewFeature::CacheResolution() {
  const int16_t common = GetContext()->GetCommonResolution();
  resolution_ = common > 0 && common != uictx::kNoCommonResolution ? common : kDefaultResolution;
}

// Tries the code itself, then Letter, then a computed Letter. The result has positive sides in
// every case, which Paint relies on when it divides by the paper's width and height.
GDotSize GPreviewFeature::LookUpSize(int16_t code, int16_t orientation) const {
  GSettingsView configuration = GetContext()->GetConfigurationView();
  for (int16_t tried : {code, preview::kLetterCode}) {
    if (GMedia* media = configuration.FindPaperSizeAt(tried, orientation, resolution_)) {
      // An entry with an empty size is passed over as if it were missing, so the search goes on to
      // Letter.
      const GShortSize size = media->GetSize();
      if (size.width > 0 && size.height > 0) return {size.width, size.height};
    }
  }
  // Not even Letter: its size at the resolution, so that nothing is drawn with a zero size.
  GDotSize letter{resolution_ * 17 / 2, resolution_ * 11};
  // At 600 dots per inch the computed Letter is 5100 x 6600, and 6600 x 5100 for orientation 90 or
  // 270.
  if (IsTurned(orientation)) std::swap(letter.width, letter.height);
  return letter;
}

GDotSize GPreviewFeature::GetPaperSizeInDots() const {
  return LookUpSize(GetSettingValue(attrid::kPaper), GetOrientation());
}
GDotSize GPreviewFeature::GetSizeInDots(int16_t code) const { return LookUpSize(code, GetOrientation()); }
// Uses the document's own orientation, so that Paint can compare width with width and height with
// height.
GDotSize GPreviewFeature::GetPrintOnSizeInDots() const {
  return LookUpSize(GetSettingValue(attrid::kFitTargetPaper), GetOrientation());
}
GDotSize GPreviewFeature::GetLargestCustomSize() const { return LookUpSize(preview::kLargestCustomCode, GetOrientation()); }

// Describes the sheet that is printed on: the fit-to size first, then the booklet sheet, else the
// document's paper. Fit to size wins when both are set.
std::u16string GPreviewFeature::GetSizeCaption() const {
  int16_t code = GetSettingValue(attrid::kPaper);
  int16_t orientation = GetOrientation();
  if (IsFitToSize()) {
    code = GetSettingValue(attrid::kFitTargetPaper);
  } else if (GetBookletBinding() != 0) {
    code = GetSettingValue(attrid::kBookletPaper);
    // Two booklet pages lie side by side on a sheet that is turned against them: an upright
    // document gives a sheet at 90, a turned one a sheet at 0.
    orientation = IsTurned(orientation) ? 0 : 90;
  }
  const GDotSize size = LookUpSize(code, orientation);
  // Dots divided by the resolution give inches: 5100 dots at 600 are 8.5.
  const double a = static_cast<double>(size.width) / resolution_;
  const double b = static_cast<double>(size.height) / resolution_;
  // The sides are ordered by the orientation and not by the media's own width and height, so the
  // caption reads the same however the media reports them.
  double width = IsTurned(orientation) ? std::max(a, b) : std::min(a, b);
  double height = IsTurned(orientation) ? std::min(a, b) : std::max(a, b);
  const int16_t pages = GetPagesPerSheet();
  // Two or six pages turn the sheet, just as in Paint, so upright Letter then reads 11 x 8.5.
  if (pages == 2 || pages == 6) std::swap(width, height);
  int16_t units = GetSettingValue(attrid::kPaperUnits);
  if (units != kMillimetres) units = kInches;
  const std::u16string unitText =
      units == kMillimetres ? ResourceText(kMillimetresText, u" mm.") : ResourceText(kInchesText, u" inches");
  return Widen(FormatNumber(width, units)) + ResourceText(kTimesText, u" x ") + Widen(FormatNumber(height, units)) +
         unitText;
}

// Kept in the UI state and not in the settings, so hiding the caption changes no print setting and
// IsChanged doesn't report it.
void GPreviewFeature::SetCaptionShown(bool shown) {
  GetContext()->GetUIStateView().SetValue(attrid::kPreviewCaption, shown ? 1 : 0);
}

void GPreviewFeature::ToggleOrientation() {
  GSettingsView settings = GetContext()->GetSettingsView();
  const int16_t orientation = GetOrientation();
  // Swaps between 0 and 90 only; 180 and 270 aren't restored by a second click. From 180 it goes
  // to 90 and then to 0.
  settings.SetValue(attrid::kOrientation, orientation == 0 || orientation == 180 ? 90 : 0);
  // The binding edge stays where it was on the paper: long-edge and short-edge binding trade places.
  const int16_t duplex = GetSettingValue(attrid::kDuplex);
  // A stored value other than 1 or 2 stays as it is, so the click doesn't turn duplex on.
  if (duplex == 1 || duplex == 2) settings.SetValue(attrid::kDuplex, duplex == 1 ? 2 : 1);
}

void GPreviewFeature::ToggleUnits() {
  GSettingsView settings = GetContext()->GetSettingsView();
  int16_t units = GetSettingValue(attrid::kPaperUnits);
  // An unset unit is shown as inches, so it is taken as inches before it is switched. Without this
  // the first click would store inches and the caption wouldn't change.
  if (units != kMillimetres) units = kInches;
  settings.SetValue(attrid::kPaperUnits, units == kInches ? kMillimetres : kInches);
}

namespace {
// A fresh record (kNewRecord) is left out on purpose: CurrentWatermark adds it by itself, while
// HasNoWatermark treats it like a record that isn't being edited.
bool IsEditing(int16_t state) { return state == wmlist::kStoredEdited || state == wmlist::kNewTyped; }
}  // namespace

// While a record is new or being edited, its working copy comes before the stored one, so the
// picture follows the edit. Otherwise the chosen name is looked up. Null when no name is chosen;
// callers must also allow for a name that isn't found.
GObject* GPreviewFeature::CurrentWatermark() const {
  const int16_t state = watermarks_->GetEditState();
  if (state == wmlist::kNewRecord || IsEditing(state)) {
    if (GObject* working = watermarks_->GetWorkingCopy()) return working;
  }
  const std::string chosen = watermarks_->GetChosenName();
  return chosen.empty() ? nullptr : watermarks_->FindByName(chosen);
}

bool GPreviewFeature::HasNoWatermark() const {
  const std::u16string text = GetWatermarkText();
  // The list's "(none)" text counts as no text, so that this word is never drawn across the page.
  const bool noText = text.empty() || text == ResourceText(kNoWatermarkText, u" (none)");
  // A record being edited shows as soon as it has a message, chosen or not.
  if (IsEditing(watermarks_->GetEditState())) return noText;
  // For a record that isn't being edited, one reason is enough to draw nothing: no chosen name,
  // the pages value 2, or no text.
  return watermarks_->GetChosenName().empty() || GetSettingValue(attrid::kWatermarkPages) == 2 || noText;
}

std::u16string GPreviewFeature::GetWatermarkText() const {
  std::u16string text;
  if (GObject* watermark = CurrentWatermark())
    GSettingsView(watermark, GetContext(), true).GetWString(attrid::kWatermarkText, text);
  return text;
}

std::u16string GPreviewFeature::GetWatermarkFontName() const {
  std::u16string font;
  if (GObject* watermark = CurrentWatermark())
    GSettingsView(watermark, GetContext(), true).GetWString(attrid::kWatermarkFont, font);
  // A missing watermark and an empty font name both end in Arial, so the drawing code gets a
  // usable face name.
  return font.empty() ? u"Arial" : font;
}

namespace {
// A null watermark gives `absent`, which lets each getter name its own default without checking
// the pointer.
int16_t WatermarkValue(GObject* watermark, GUIContext* context, int32_t id, int16_t absent) {
  int16_t value = absent;
  if (watermark != nullptr) GSettingsView(watermark, context, true).GetValue(id, value);
  return value;
}
}  // namespace

int16_t GPreviewFeature::GetWatermarkCharset() const {
  return WatermarkValue(CurrentWatermark(), GetContext(), attrid::kWatermarkCharSet, DEFAULT_CHARSET);
}
int16_t GPreviewFeature::GetWatermarkPointSize() const {
  return WatermarkValue(CurrentWatermark(), GetContext(), attrid::kWatermarkSize, 0);
}
int16_t GPreviewFeature::GetWatermarkStyle() const {
  const int16_t style = WatermarkValue(CurrentWatermark(), GetContext(), attrid::kWatermarkStyle, 0);
  // A style outside 0 to 3 becomes 0.
  return style >= 0 && style <= 3 ? style : 0;
}
int16_t GPreviewFeature::GetWatermarkShade() const {
  return WatermarkValue(CurrentWatermark(), GetContext(), attrid::kWatermarkShade, 224);
}

// Names a colour only when every component is exactly 0 or 255: (255, 255, 0) is Yellow, while
// (255, 128, 0) is Neutral. Black and white are Neutral too, and so is a missing watermark, whose
// components read as 0. MixWatermarkColour then turns the name and the shade into the drawn
// colour.
preview::WatermarkColour GPreviewFeature::GetWatermarkColour() const {
  using preview::WatermarkColour;
  GObject* watermark = CurrentWatermark();
  const int16_t r = WatermarkValue(watermark, GetContext(), attrid::kWatermarkRed, 0);
  const int16_t g = WatermarkValue(watermark, GetContext(), attrid::kWatermarkGreen, 0);
  const int16_t b = WatermarkValue(watermark, GetContext(), attrid::kWatermarkBlue, 0);
  const auto full = [](int16_t c) { return c == 255; };
  const auto none = [](int16_t c) { return c == 0; };
  if (full(r) && none(g) && none(b)) return WatermarkColour::Red;
  if (full(r) && full(g) && none(b)) return WatermarkColour::Yellow;
  if (none(r) && full(g) && none(b)) return WatermarkColour::Green;
  if (none(r) && full(g) && full(b)) return WatermarkColour::Cyan;
  if (none(r) && none(g) && full(b)) return WatermarkColour::Blue;
  if (full(r) && none(g) && full(b)) return WatermarkColour::Magenta;
  return WatermarkColour::Neutral;
}

int16_t GPreviewFeature::GetWatermarkAngle() const {
  GObject* watermark = CurrentWatermark();
  const int16_t kind = WatermarkValue(watermark, GetContext(), attrid::kWatermarkAngleKind, kAngleDiagonal);
  // The angle of the paper's diagonal in whole degrees, cut off and not rounded. Letter at 5100 x
  // 6600 gives 52, and turned to 6600 x 5100 it gives 37. The width is checked before the
  // division.
  const auto diagonal = [this]() -> int16_t {
    const GDotSize paper = GetPaperSizeInDots();
    if (paper.width <= 0) return 0;
    return static_cast<int16_t>(std::atan(static_cast<double>(paper.height) / paper.width) * 180.0 / M_PI);
  };
  switch (kind) {
    case kAngleHorizontal: return 0;
    case kAngleDiagonal: return diagonal();
    case kAngleVertical: return 90;
    // The same slope the other way, so upright Letter gives -52.
    case kAngleTopDiagonal: return static_cast<int16_t>(-diagonal());
    // Any other kind takes the angle stored with the watermark, or 0 when there is no watermark.
    default: return WatermarkValue(watermark, GetContext(), attrid::kWatermarkAngle, 0);
  }
}

// ---- GPagePreviewFeature ----------------------------------------------------------------------------------

bool GPagePreviewFeature::IsChanged() {
  if (GPreviewFeature::IsChanged()) return true;
  GSettingsView settings = GetContext()->GetSettingsView();
  return std::any_of(std::begin(kCoverInputs), std::end(kCoverInputs),
                     [&](int32_t id) { return settings.IsChanged(id); });
}

bool GPagePreviewFeature::HasCoverSheet(int kind) {
  // The cover choices may still be stored while the different first page is off, so this switch is
  // asked first.
  if (GetSettingValue(attrid::kDifferentFirstPage) == 0) return false;
  if (kind == preview::kBackCover) return GetSettingValue(attrid::kBackCoverChoice) != 0;
  if (kind == preview::kFrontCover) return GetSettingValue(attrid::kFrontCoverChoice) != 0;
  // Other kinds, such as the 5 that PaintCaption asks about, have no cover sheet here.
  return false;
}

// ---- GPreviewWrapper: messages ----------------------------------------------------------------------------

GPreviewWrapper::GPreviewWrapper(std::unique_ptr<GPreviewFeature> feature, std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {
  // LoadCursorW gives a shared cursor, which needs no destroying. If it can't be loaded, OnMessage
  // shows the arrow instead.
  hand_ = LoadCursorW(uihelp::GetResourceInstance(), MAKEINTRESOURCEW(preview::kHandCursor));
}

GPreviewWrapper::~GPreviewWrapper() { ReleaseCellFonts(); }

void GPreviewWrapper::Refresh(bool force) {
  // Nothing is repainted while no input of the picture has changed, unless the caller forces it.
  if (!Feature()->IsChanged() && !force) return;
  // The call is virtual, so the page preview records its covers here as well. The control is then
  // invalidated without erasing, because Paint fills the background itself and an extra erase
  // would flicker.
  TakeSnapshot();
  if (HWND dialog = GetDialog())
    if (HWND control = GetDlgItem(dialog, preview::kControlId)) InvalidateRect(control, nullptr, FALSE);
}

void GPreviewWrapper::OnAttach() {
  // Must come before GetLargestCustomSize, which looks its size up at the cached resolution.
  Feature()->CacheResolution();
  // Empty rectangles contain no point, so until the first Paint fills them the cursor is never on
  // the picture.
  geometry_.sheetHit = RECT{};
  geometry_.caption = RECT{};
  const GDotSize largest = Feature()->GetLargestCustomSize();
  // Paint scales by this side, so papers up to this size keep their true proportion to one another
  // in the control.
  geometry_.largest = std::max(largest.width, largest.height);
}

void GPreviewWrapper::UpdateControls(bool) { TakeSnapshot(); }
void GPreviewWrapper::OnCommand() {}
void GPreviewWrapper::InitControls() { SetState(Feature()->GetState()); }

bool GPreviewWrapper::IsReadOnly() { return (Feature()->GetAccess() & 1) != 0; }

// Compares the cursor with the rectangles left by the last Paint, which are in client pixels of
// the control. On failure it returns early and leaves onCaption alone, so callers must set it to
// false beforehand.
bool GPreviewWrapper::CursorOnPicture(bool& onCaption) {
  HWND control = GetDialog() != nullptr ? GetDlgItem(GetDialog(), preview::kControlId) : nullptr;
  POINT cursor{};
  if (control == nullptr || !GetCursorPos(&cursor) || !ScreenToClient(control, &cursor)) return false;
  const auto inside = [&](const RECT& r) {
    // The right and bottom edges lie outside, so an empty rectangle holds nothing.
    return cursor.x >= r.left && cursor.x < r.right && cursor.y >= r.top && cursor.y < r.bottom;
  };
  onCaption = inside(geometry_.caption);
  return onCaption || inside(geometry_.sheetHit);
}

int16_t GPreviewWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETCURSOR: {
      bool onCaption = false;
      const bool hand = CursorOnPicture(onCaption) && !IsReadOnly();
      SetCursor(hand && hand_ != nullptr ? hand_ : LoadCursorW(nullptr, IDC_ARROW));
      // A dialog procedure hands its result back through DWLP_MSGRESULT. The value 1 says the
      // cursor is set and stops Windows from setting its own.
      if (GetDialog() != nullptr) SetWindowLongPtrW(GetDialog(), DWLP_MSGRESULT, 1);
      return 1;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item == nullptr || item->CtlID != static_cast<UINT>(preview::kControlId)) return 0;
      // A full draw repaints the picture and then puts the focus rectangle on top. When just the
      // focus arrives, the picture stays and the rectangle alone is drawn.
      if ((item->itemAction & ODA_DRAWENTIRE) != 0) {
        Paint(item->hDC, item->rcItem);
        if ((item->itemState & ODS_FOCUS) != 0) DrawFocus(item->hDC, item->rcItem);
      } else if ((item->itemAction & ODA_FOCUS) != 0 && (item->itemState & ODS_FOCUS) != 0) {
        DrawFocus(item->hDC, item->rcItem);
      }
      return 0;
    }
    case WM_CONTEXTMENU:
      Feature()->SetCaptionShown(false);
      return 1;
    case WM_COMMAND: {
      if (LOWORD(wParam) != preview::kControlId || HIWORD(wParam) != BN_CLICKED || IsReadOnly()) return 0;
      bool onCaption = false;
      // The return value is ignored: a click anywhere off the caption, even beside the sheet,
      // turns the page. A press from the keyboard also ends here and goes by where the cursor
      // happens to be.
      CursorOnPicture(onCaption);
      if (onCaption)
        Feature()->ToggleUnits();
      else
        Feature()->ToggleOrientation();
      return 1;
    }
    default:
      return 0;
  }
}

// Copies the facts once, so that all the drawing steps of one painting work from the same values.
// Paint may overwrite some of them afterwards for a booklet.
void GPreviewWrapper::TakeSnapshot() {
  GPreviewFeature* f = Feature();
  GPreviewSnapshot& s = snapshot_;
  s.pagesPerSheet = f->GetPagesPerSheet();
  s.grayscale = f->IsGrayscale();
  s.tonerSaving = f->IsTonerSaving();
  s.negative = f->IsNegative();
  s.mirror = f->IsMirror();
  s.stapler = f->HasStapler();
  s.binder = f->HasBinder();
  s.envelope = f->IsEnvelope();
  s.orientation = f->GetOrientation();
  s.scale = f->GetScale();
  s.borders = f->HasPageBorders();
  s.duplex = f->GetDuplex();
  s.watermarkFirstPageOnly = f->IsWatermarkFirstPageOnly();
  s.resolution = f->GetResolution();
  s.fitToSize = f->IsFitToSize();
  s.bookletSheet = f->GetBookletSheet();
  s.scaleToFit = f->IsScaleToFit();
  s.accessoryOutput = f->HasAccessoryOutput();
  s.punching = f->GetPunching();
  s.folding = f->GetFolding();
  s.stapling = f->GetStapling();
  // The accessory output takes precedence, so the two accessory flags are never both set.
  s.stitchingAccessory = !s.accessoryOutput && f->HasStitchingAccessory();
  // A stitching accessory shows the stapler mark even when stapling itself is off.
  if (s.stitchingAccessory) s.stapler = true;
  s.paper = f->GetPaperSizeInDots();
  // Covers are off by default; GPagePreviewWrapper::TakeSnapshot sets them after calling this.
  s.backCover = false;
  s.frontCover = false;
}

// ---- GPreviewWrapper: painting ----------------------------------------------------------------------------

void GPreviewWrapper::SetCanvasMapping(HDC dc) const {
  // Must come first, since the extents have no effect in a fixed mapping mode such as MM_TEXT.
  // Isotropic keeps both axes at the same scale, so the square canvas fits the shorter side of the
  // control and paper isn't distorted.
  SetMapMode(dc, MM_ISOTROPIC);
  // In isotropic mode the window extent has to be set before the viewport extent, because Windows
  // adjusts the viewport to the window when it is set.
  SetWindowExtEx(dc, geometry_.canvas, geometry_.canvas, nullptr);
  SetViewportExtEx(dc, canvasPixels_.cx, canvasPixels_.cy, nullptr);
}

void GPreviewWrapper::Paint(HDC dc, const RECT& item) {
  TakeSnapshot();
  // Fonts of an earlier painting may have been made for another scale or text, so they are dropped
  // before any cell is drawn.
  ReleaseCellFonts();
  GPreviewGeometry& g = geometry_;
  GDotSize p = snapshot_.paper;
  // A booklet is drawn as its sheet with two pages, whatever paper and pages per sheet are set.
  // This has to follow TakeSnapshot, which would overwrite both values.
  if (snapshot_.bookletSheet != 0) {
    p = Feature()->GetSizeInDots(snapshot_.bookletSheet);
    snapshot_.paper = p;
    snapshot_.pagesPerSheet = 2;
  }
  // The canvas: one pixel is k dots, so that the largest paper fits in the control less 15 pixels.
  const int32_t cx = std::max<int32_t>(item.right - item.left, 1);
  const int32_t cy = std::max<int32_t>(item.bottom - item.top, 1);
  canvasPixels_ = SIZE{cx, cy};
  const int32_t m0 = std::min(cx, cy);
  const int32_t largest = std::max({p.width, p.height, g.largest});
  // With a longest side of 6600 dots and a control 115 pixels wide and high, a pixel is 6600 / 100
  // + 1 = 67 dots and the canvas 115 * 67 = 7705. Adding 1 rounds up, so that the paper can't
  // outgrow the 100 pixels.
  g.pixel = largest / std::max(m0 - 15, 1) + 1;
  g.canvas = m0 * g.pixel;

  HDC target = dc;
  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  // The mapping, colours and objects changed from here on are undone by the one RestoreDC at the
  // end.
  const int saved = SaveDC(dc);
  // A mirrored picture is built off screen, because MirrorSheet reads the pixels back. The bitmap
  // is made from dc: one made from the new memory context would be monochrome.
  if (snapshot_.mirror) {
    memory = CreateCompatibleDC(dc);
    bitmap = CreateCompatibleBitmap(dc, cx, cy);
    oldBitmap = SelectObject(memory, bitmap);
    target = memory;
  }
  // Device units of the control's client area: the target's device origin is the item's top left.
  POINT origin{0, 0};
  // Taken before the canvas mapping is set. Subtracting it later turns device positions into
  // positions within the control.
  LPtoDP(target, &origin, 1);
  uihelp::PaintControlBackground(target, RECT{origin.x, origin.y, origin.x + cx, origin.y + cy});
  SetCanvasMapping(target);

  // The document's size, and what it is printed on.
  GDotSize t = p;
  g.sameSize = false;
  if (snapshot_.fitToSize) {
    t = Feature()->GetPrintOnSizeInDots();
    // Percentages, cut off to whole numbers. Legal at 5100 x 8400 printed on Letter at 5100 x 6600
    // gives 100 and 78, so the page is drawn at 78 when scaled to fit. Without scale to fit it
    // stays at 100.
    const int32_t rx = t.width * 100 / p.width;
    const int32_t ry = t.height * 100 / p.height;
    // Because of the cut-off, a target less than one percent larger still counts as the same size.
    g.sameSize = rx == 100 && ry == 100;
    g.effectiveScale = static_cast<int16_t>(snapshot_.scaleToFit ? std::min(rx, ry) : 100);
  } else {
    g.effectiveScale = snapshot_.scale;
  }
  // Two or six pages turn the sheet against the document. A turned document with two pages
  // therefore ends up on an upright sheet.
  const bool turned = IsTurned(snapshot_.orientation) != (snapshot_.pagesPerSheet == 2 || snapshot_.pagesPerSheet == 6);
  const auto place = [&](const GDotSize& size) {
    // The sides are sorted first, so the placement depends on `turned` alone and not on how the
    // media reports its size. The result is centred on the canvas.
    int32_t w = std::min(size.width, size.height);
    int32_t h = std::max(size.width, size.height);
    if (turned) std::swap(w, h);
    const int32_t left = (g.canvas - w) / 2;
    const int32_t top = (g.canvas - h) / 2;
    return RECT{left, top, left + w, top + h};
  };
  // The page is the document's size and the sheet what it is printed on. They differ only with fit
  // to size.
  g.page = place(p);
  g.sheet = place(t);
  // The sheet's rectangle in pixels of the control, for CursorOnPicture, MirrorSheet, PaintCaption
  // and FocusRect, which all work outside the canvas mapping.
  POINT corners[2] = {{g.sheet.left, g.sheet.top}, {g.sheet.right, g.sheet.bottom}};
  LPtoDP(target, corners, 2);
  g.sheetHit = RECT{corners[0].x - origin.x, corners[0].y - origin.y, corners[1].x - origin.x, corners[1].y - origin.y};

  // A booklet ignores the stored page order: binding 2 runs from right to left (order 2), any
  // other from left to right.
  int16_t order = snapshot_.bookletSheet != 0 ? (Feature()->GetBookletBinding() == 2 ? 2 : 0) : Feature()->GetPageOrder();
  g.order = order >= 0 && order <= 3 ? order : 0;

  // PrepareLayers works out the cover offsets from the sheet and the order, so both must be set by
  // now. The back layer is drawn before the sheet, which then hides all but its edge.
  PrepareLayers(target, RECT{origin.x, origin.y, origin.x + cx, origin.y + cy});
  DrawBackLayer(target);
  PaintSheetAndGrid(target);

  if (memory != nullptr) {
    // The marks are drawn after this step and straight on dc, so they aren't mirrored with the
    // page.
    MirrorSheet(memory);
    // The copy is made in pixels. On this path dc gets the canvas mapping only after the copy,
    // which the marks below need.
    SetMapMode(memory, MM_TEXT);
    BitBlt(dc, 0, 0, cx, cy, memory, 0, 0, SRCCOPY);
    // The bitmap must be out of the memory context before it can be deleted.
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    SetCanvasMapping(dc);
  }

  if (snapshot_.accessoryOutput || snapshot_.stitchingAccessory) DrawAccessoryMark(dc);
  if (snapshot_.duplex != 0) DrawDuplexMarks(dc);
  if (snapshot_.stapler) DrawStaplerMark(dc);
  if (snapshot_.punching != 0) DrawPunchMarks(dc);
  if (snapshot_.stapling != 0) DrawStapleMarks(dc);
  if (snapshot_.folding != 0) DrawFoldMarks(dc);
  if (snapshot_.binder) DrawBinderMark(dc);
  // Comes after the marks, so that a front cover lies over them. The caption follows and stays
  // readable on top.
  DrawFrontLayer(dc, RECT{0, 0, cx, cy});
  if (Feature()->ShowsCaption()) PaintCaption(dc, RECT{0, 0, cx, cy});
  RestoreDC(dc, saved);
  // After RestoreDC no cell font can still be selected in dc, so the fonts can be deleted.
  ReleaseCellFonts();
}

void GPreviewWrapper::MirrorSheet(HDC memory) {
  // Swap every pixel left of the sheet's middle with its mirror image, in device pixels.
  const RECT& r = geometry_.sheetHit;
  // Works in pixels from both edges towards the middle. With left 10 and right 15, columns 10 and
  // 14 trade places, then 11 and 13, and column 12 stays.
  SetMapMode(memory, MM_TEXT);
  for (LONG y = r.top; y < r.bottom; ++y) {
    for (LONG x = r.left, mirror = r.right - 1; x < mirror; ++x, --mirror) {
      const COLORREF left = GetPixel(memory, x, y);
      const COLORREF right = GetPixel(memory, mirror, y);
      SetPixel(memory, x, y, right);
      SetPixel(memory, mirror, y, left);
    }
  }
  SetCanvasMapping(memory);
}

void GPreviewWrapper::PaintSheetAndGrid(HDC dc) {
  GPreviewGeometry& g = geometry_;
  const int16_t pages = snapshot_.pagesPerSheet;
  // On these two booklet sheets the two pages fill exactly half the sheet each, so there is no
  // gutter.
  const bool halves = snapshot_.bookletSheet == preview::kTabloidCode || snapshot_.bookletSheet == preview::kA3Code;
  const int32_t pageW = g.page.right - g.page.left;
  const int32_t pageH = g.page.bottom - g.page.top;
  // The gutter around the cells: upright Letter at 600 gives (5100 + 6600) / 28 = 417 dots.
  const int32_t f = halves ? 0 : (pageW + pageH) / 28;
  g.gutter = f;
  {
    // A pen of width 0 is one pixel wide whatever the mapping; any other width would be scaled
    // with the canvas.
    GSelectedObject pen(dc, CreatePen(PS_SOLID, 0, RGB(0, 0, 0)), true);
    GSelectedObject brush(dc, GetStockObject(WHITE_BRUSH), false);
    Rectangle(dc, g.sheet.left, g.sheet.top, g.sheet.right, g.sheet.bottom);
  }

  // Rows and columns, and the cell's aspect in percent.
  const bool upright = snapshot_.orientation == 0 || snapshot_.orientation == 180;
  // Two and six pages lie on a turned sheet, so the longer row runs along its long side. A count
  // not listed stays one cell.
  int16_t rows = 1, columns = 1;
  switch (pages) {
    case 2: rows = upright ? 1 : 2; columns = upright ? 2 : 1; break;
    case 6: rows = upright ? 2 : 3; columns = upright ? 3 : 2; break;
    case 4: rows = columns = 2; break;
    case 9: rows = columns = 3; break;
    case 16: rows = columns = 4; break;
    default: break;
  }
  g.rows = rows;
  g.columns = columns;
  const bool square = pages == 4 || pages == 9 || pages == 16;
  // Height to width of a cell in percent. A square grid keeps the page's own shape. For two or six
  // pages the sheet is turned, so its width over its height gives the shape of an upright page:
  // 6600 x 5100 gives 129.
  const int32_t a = std::max<int32_t>(square ? pageH * 100 / std::max(pageW, 1) : pageW * 100 / std::max(pageH, 1), 1);
  // The cells are first fitted by height. Upright Letter with two pages: h = 5100 - 2 * 417 = 4266
  // and w = 426600 / 129 = 3306.
  int32_t h = std::max<int32_t>((pageH - (rows + 1) * f) / rows, 0);
  int32_t w = h * 100 / a;
  int32_t gy = (pageH - h * rows) / (rows + 1);
  int32_t gx = (pageW - w * columns) / (columns + 1);
  // Too little room is left between the columns, so the cells are fitted by width instead. In the
  // example gx is (6600 - 6612) / 3 = -4, so w becomes (6600 - 1251) / 2 = 2674, h 3449 and gx
  // 417.
  if (gx < f / 2) {
    w = std::max<int32_t>((pageW - (columns + 1) * f) / columns, 0);
    h = w * a / 100;
    gy = (pageH - h * rows) / (rows + 1);
    gx = (pageW - w * columns) / (columns + 1);
  }
  // A single page has no gutter and covers the whole page rectangle.
  if (pages == 1) {
    gx = gy = 0;
    w = pageW;
    h = pageH;
  } else if (halves) {
    gx = gy = 0;
    w = pageW;
    h = pageH;
    // The sheet is halved across the direction in which its two pages lie: one above the other
    // when turned, else side by side.
    if (IsTurned(snapshot_.orientation))
      h /= 2;
    else
      w /= 2;
  }
  // The scale applies to a single page only. The Legal page at 78 percent becomes 3978 x 6552,
  // which fits on Letter.
  if (pages == 1 && g.effectiveScale != 100) {
    w = w * g.effectiveScale / 100;
    h = h * g.effectiveScale / 100;
  }
  const int32_t k = g.pixel;
  g.margin = w / 28 + h / 28;
  // Rounded to whole pixels and at least two of them, so that lines stay apart. With 67 dots a
  // pixel and a side of 6600: 275 rounds to 4 pixels, 268 dots.
  g.spacing = std::max<int32_t>(2 * k, (std::max(w, h) / 24 + k / 2) / k * k);
  // Equal percentages may still hide a small difference, so the cell takes the sheet's exact size
  // and leaves no gap at the edge.
  if (snapshot_.fitToSize && g.sameSize) {
    w = g.sheet.right - g.sheet.left;
    h = g.sheet.bottom - g.sheet.top;
  }
  // Rounds the sides to whole pixels, so that all cells look equally large: 5100 dots at 67 a
  // pixel become 76 pixels, 5092 dots.
  w = (w + k / 2) / k * k;
  h = (h + k / 2) / k * k;

  const int16_t order = g.order;
  int16_t number = 0;
  const auto paintCell = [&](int32_t r, int32_t c) {
    RECT& cell = g.cell;
    // Rows and columns count from 1, so column c has c - 1 cells and c gaps to its left.
    cell.left = g.page.left + (c - 1) * w + c * gx;
    cell.top = g.page.top + (r - 1) * h + r * gy;
    // A page scaled to fit is centred on the sheet it is printed on, not on its own larger or
    // smaller rectangle.
    if (snapshot_.fitToSize && g.effectiveScale != 100) {
      cell.left = g.sheet.left + (g.sheet.right - g.sheet.left - w) / 2;
      cell.top = g.sheet.top + (g.sheet.bottom - g.sheet.top - h) / 2;
    }
    cell.right = cell.left + w;
    cell.bottom = cell.top + h;
    // Counts in painting order, so the order of the loops below decides which number a cell gets.
    ++number;
    if (snapshot_.envelope)
      PaintEnvelopeCell(dc, number);
    else
      PaintPageCell(dc, number);
  };
  // Orders 1 and 3 fill a column from top to bottom before the next one; 0 and 2 fill row by row.
  // Orders 2 and 3 start at the right. With four pages and order 1, page 2 is below page 1.
  if (order == 1 || order == 3) {
    for (int32_t i = 0; i < columns; ++i) {
      const int32_t c = order == 1 ? i + 1 : columns - i;
      for (int32_t r = 1; r <= rows; ++r) paintCell(r, c);
    }
  } else {
    for (int32_t r = 1; r <= rows; ++r) {
      for (int32_t i = 0; i < columns; ++i) paintCell(r, order == 2 ? columns - i : i + 1);
    }
  }
}

void GPreviewWrapper::PaintCaption(HDC dc, const RECT& item) {
  GPreviewGeometry& g = geometry_;
  // The sheet's hit rectangle and the text extent are both in pixels, so the canvas mapping has to
  // go.
  SetMapMode(dc, MM_TEXT);
  const RECT& sheet = g.sheetHit;
  const std::u16string text = Feature()->GetSizeCaption();
  GSelectedObject font(dc, GetStockObject(DEFAULT_GUI_FONT), false);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  const LONG boxW = extent.cx + 8;
  const LONG boxH = extent.cy + 4;
  const LONG sheetH = sheet.bottom - sheet.top;
  const bool front = Feature()->HasCoverSheet(preview::kFrontCover);
  const bool fifth = Feature()->HasCoverSheet(5);
  // A front cover hangs below the sheet, so the caption moves down by a tenth of the sheet's
  // height to clear it, or by 15 percent when kind 5 is present too.
  const LONG lower = front && fifth ? sheetH * 15 / 100 : (front || fifth ? sheetH * 10 / 100 : 0);
  RECT box;
  box.left = (sheet.left + sheet.right) / 2 - boxW / 2;
  box.top = sheet.bottom + 2 + lower;
  // A caption that would run out of the control is pushed up, even if it then covers the sheet's
  // lower edge.
  if (box.top + boxH > item.bottom) box.top = item.bottom - boxH;
  box.right = box.left + boxW;
  box.bottom = box.top + boxH;
  {
    GSelectedObject brush(dc, GetSysColorBrush(COLOR_INFOBK), false);
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
  }
  const COLORREF background = GetSysColor(COLOR_INFOBK);
  // Setting a colour is the way to learn the current one. That colour is used for the text unless
  // it equals the background, in which case it is inverted: white on white becomes black.
  const COLORREF current = SetTextColor(dc, 0);
  SetTextColor(dc, current == background ? (~current & 0xFFFFFF) : current);
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, box.left + 4, box.top + 2, text.c_str(), static_cast<int>(text.size()));
  SetTextColor(dc, current);
  // Kept for CursorOnPicture, where a click on this box switches the unit, and for FocusRect.
  g.caption = box;
}

RECT GPreviewWrapper::FocusRect(const RECT&) const {
  const RECT& sheet = geometry_.sheetHit;
  const RECT& caption = geometry_.caption;
  // Encloses the sheet and the caption, so Paint must have set both rectangles before.
  RECT focus{sheet.left - 8, sheet.top - 8, sheet.right + 8, caption.bottom + 2};
  // The caption is centred under the sheet, so a wide one sticks out equally on both sides. With
  // the sheet at 20 and the caption at 3, both sides move by 12 - 3 = 9.
  if (caption.left < sheet.left - 8) {
    const LONG wider = sheet.left - 8 - caption.left;
    focus.left -= wider;
    focus.right += wider;
  }
  focus.left -= 2;
  focus.right += 2;
  return focus;
}

// The rectangle is cut to the control, since drawing into an owner-drawn item's context could
// otherwise reach its surroundings.
void GPreviewWrapper::DrawFocusRectangle(HDC dc, RECT focus, const RECT& item) {
  focus.left = std::max(focus.left, item.left);
  focus.top = std::max(focus.top, item.top);
  focus.right = std::min(focus.right, item.right);
  focus.bottom = std::min(focus.bottom, item.bottom);
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  // DrawFocusRect inverts pixels, so drawing the same rectangle a second time removes it.
  DrawFocusRect(dc, &focus);
  RestoreDC(dc, saved);
}

void GPreviewWrapper::DrawFocus(HDC dc, const RECT& item) { DrawFocusRectangle(dc, FocusRect(item), item); }

// Empty steps for derived previews. Paint calls them in the order prepare, back, front, with the
// sheet drawn between back and front.
void GPreviewWrapper::PrepareLayers(HDC, const RECT&) {}
void GPreviewWrapper::DrawFrontLayer(HDC, const RECT&) {}
void GPreviewWrapper::DrawBackLayer(HDC) {}

// ---- GPagePreviewWrapper ------------------------------------------------------------------------------------

void GPagePreviewWrapper::TakeSnapshot() {
  // The base version clears both cover flags, so it has to run before they are set.
  GPreviewWrapper::TakeSnapshot();
  snapshot_.backCover = Feature()->HasCoverSheet(preview::kBackCover);
  snapshot_.frontCover = Feature()->HasCoverSheet(preview::kFrontCover);
}

// Works out how far the covers stick out from the sheet, in canvas units, from the free space
// around it. Both layers and DrawFocus use the result.
void GPagePreviewWrapper::PrepareLayers(HDC dc, const RECT& item) {
  POINT client[2] = {{item.left, item.top}, {item.right, item.bottom}};
  DPtoLP(dc, client, 2);
  const RECT& sheet = geometry_.sheet;
  // A quarter of the free width on both sides together, at most 500. A sheet from 1302 to 6402 on
  // a width of 7705 leaves 2605, and 651 is cut to 500.
  dx_ = std::min<int32_t>((sheet.left + client[1].x - sheet.right) / 4, 500);
  dy_ = std::min<int32_t>((sheet.top + client[1].y - sheet.bottom) / 7, 450);
  // With pages running from right to left the covers stick out on the opposite sides, so dx_ may
  // be negative from here on.
  if (geometry_.order == 2 || geometry_.order == 3) dx_ = -dx_;
  SetCanvasMapping(dc);
}

void GPagePreviewWrapper::DrawBackLayer(HDC dc) {
  if (!snapshot_.backCover) return;
  const RECT& s = geometry_.sheet;
  GSelectedObject pen(dc, CreatePen(PS_SOLID, 0, RGB(0, 0, 0)), true);
  GSelectedObject brush(dc, CreateSolidBrush(preview::kCoverColour), true);
  // Shifted up and against dx_, the opposite way to the front cover. The sheet is painted over it
  // later and leaves just the edge in view.
  Rectangle(dc, s.left - dx_, s.top - dy_, s.right - dx_, s.bottom - dy_);
}

void GPagePreviewWrapper::FillCoverSheet(HDC dc) {
  const RECT& s = geometry_.sheet;
  HBRUSH brush = CreateSolidBrush(preview::kCoverColour);
  // Drawn at the bitmap's origin and not at the sheet's place, because DrawFrontLayer copies from
  // 0, 0.
  const RECT cover{0, 0, s.right - s.left, s.bottom - s.top};
  FillRect(dc, &cover, brush);
  DeleteObject(brush);
}

void GPagePreviewWrapper::DrawFrontLayer(HDC dc, const RECT& item) {
  if (!snapshot_.frontCover) return;
  const RECT& s = geometry_.sheet;
  const int32_t w = s.right - s.left;
  const int32_t h = s.bottom - s.top;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, item.right - item.left, item.bottom - item.top);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // The same mapping as in dc, so that the copy below isn't stretched.
  SetCanvasMapping(memory);
  FillCoverSheet(memory);
  // SRCAND combines the cover's colour with what is already drawn: the white page takes the
  // cover's colour and black marks stay black, so the page shows through.
  BitBlt(dc, s.left + dx_, s.top + dy_, w, h, memory, 0, 0, SRCAND);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);

  HBRUSH brush = CreateSolidBrush(preview::kCoverColour);
  // The parts of the cover that stick out beyond the sheet are filled solid, since combining them
  // with the control's background would give another colour.
  const RECT below{s.left + dx_, s.bottom, s.right + dx_, s.bottom + dy_};
  FillRect(dc, &below, brush);
  // dx_ is negative here, so the strip runs from s.left + dx_ to the sheet's left edge. Using the
  // other rectangle would swap its left and right.
  const bool leftward = geometry_.order == 2 || geometry_.order == 3;
  const RECT beside = leftward ? RECT{s.left + dx_, s.top + dy_, s.left, s.bottom + dy_}
                               : RECT{s.right, s.top + dy_, s.right + dx_, s.bottom + dy_};
  FillRect(dc, &beside, brush);
  DeleteObject(brush);
  GSelectedObject pen(dc, CreatePen(PS_SOLID, 0, RGB(0, 0, 0)), true);
  // The outline goes over the finished cover, and the hollow brush keeps the page below visible.
  GSelectedObject hollow(dc, GetStockObject(NULL_BRUSH), false);
  Rectangle(dc, s.left + dx_, s.top + dy_, s.right + dx_, s.bottom + dy_);
}

void GPagePreviewWrapper::DrawFocus(HDC dc, const RECT& item) {
  RECT focus = FocusRect(item);
  // The offsets in device pixels, through the painting's mapping.
  POINT offsets[2] = {{0, 0}, {std::abs(dx_), dy_}};
  const int saved = SaveDC(dc);
  // Paint has already restored the context, so its mapping is set again just for this conversion
  // and then undone.
  SetCanvasMapping(dc);
  LPtoDP(dc, offsets, 2);
  RestoreDC(dc, saved);
  // Taking the difference of the two points removes the context's origin and leaves plain
  // distances.
  const LONG ox = offsets[1].x - offsets[0].x;
  const LONG oy = offsets[1].y - offsets[0].y;
  // The back cover sticks out on one side and at the top. Both sides are widened alike, so that
  // the rectangle stays centred on the sheet.
  if (snapshot_.backCover) {
    focus.left -= ox;
    focus.right += ox;
    focus.top -= oy;
  }
  // The front cover needs no change at the bottom, which FocusRect takes from the caption, already
  // lowered for this cover.
  if (snapshot_.frontCover) {
    focus.left -= ox;
    focus.right += ox;
  }
  DrawFocusRectangle(dc, focus, item);
}
