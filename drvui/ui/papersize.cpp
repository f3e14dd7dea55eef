/*
 * Handles the choice of paper: fills the paper list, applies a new paper together with the
 * settings it affects, shows the size as clickable text, and edits and saves custom sizes.
 * GPaperSizeWrapper turns dialog messages into calls on GCustomPaperFeature, whose SetValue checks
 * the printer's custom-size limits. GPaperSizeFeature works on one working size held in the UI
 * state: BeginCustomEdit has to place it before the setters or SaveWorking have an effect, and
 * SaveWorking copies it into the saved list. Both features share the settings, above all the paper
 * code and kPaperUnits, which decides between inches and millimetres.
 */
#include "papersize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "core/assoc.h"
#include "core/attrids.h"
#include "core/enumattr.h"
#include "core/modelrec.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "runtime/drvctx.h"
#include "runtime/media.h"
#include "runtime/paperdev.h"
#include "uictx.h"
#include "uihelp.h"
#include "winplat/registry.h"
#include "winplat/user.h"
#include "winplat/window.h"
#include "winplat/wingdi.h"

namespace {

// Texts of the size and the questions.
constexpr uint32_t kMillimetresText = 11021;
constexpr uint32_t kInchesText = 11022;
constexpr uint32_t kSizeSeparator = 11023;
constexpr uint32_t kSeparatorAccel = 11024;
constexpr uint32_t kSeparatorAccelAfter = 11025;
constexpr uint32_t kLimitQuestion = 11014;
constexpr uint32_t kForYourInformation = 11909;
constexpr uint32_t kUntitledSuffix = 11434;
// The hand cursor over the size button.
constexpr uint16_t kHandCursor = 11270;
// The dialog's window value that puts the accelerator after the x.
constexpr int kAccelAfterIndex = 0x2000;
// The tray that selects the custom-size limits when the settings name none.
constexpr int16_t kDefaultLimitTray = 6;
constexpr int16_t kDefaultResolution = 600;
// Paper codes of the print-on table.
constexpr int16_t kLetter = 1;
constexpr int16_t kA4 = 23;

std::u16string LoadText(uint32_t id) {
  std::u16string text;
  uihelp::LoadResourceString(id, text);
  return text;
}

// Reads a string from the user's regional settings. It returns false when the key or value is
// missing, is not a string or does not fit the buffer; an empty string that exists still returns
// true, so callers test for that themselves.
bool ReadInternational(const char16_t* name, std::u16string& value) {
  value.clear();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  std::array<char16_t, 80> buffer{};
  DWORD type = 0;
  // The size is in bytes and leaves out the last character, so the zeroed buffer still ends in a
  // zero after a value of full length.
  DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(char16_t));
  const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  const size_t count = std::min<size_t>(size / sizeof(char16_t), buffer.size() - 1);
  // The stored length usually counts the terminator, and registry strings may hold more than one,
  // so trailing zeros are stripped to leave just the text.
  value.assign(buffer.data(), count);
  while (!value.empty() && value.back() == u'\0') value.pop_back();
  return true;
}

// Compares narrow names without regard to the case of ASCII letters.
bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether a saved entry is a custom size of its own: a custom code and a name.
bool IsSavedEntry(const GCustomMediaSize* size) {
  return size != nullptr && uipaper::IsCustomCode(size->GetPaperCode()) && !size->GetName().empty();
}

// The fallback applies only when the setting can't be read; a stored 0 is returned as 0.
int16_t ReadOr(GSettingsView view, int32_t id, int16_t fallback) {
  int16_t value = 0;
  return view.GetValue(id, value) ? value : fallback;
}

// Prints a number of inches with two decimals and drops the trailing zeros and a trailing point.
std::string FormatInches(double inches) {
  std::array<char, 48> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%1.2f", inches);
  std::string text = buffer.data();
  // Zeros are dropped only behind a point, since a bare 10 would otherwise shrink to 1. So 8.50
  // becomes 8.5, and 11.00 loses first its zeros and then the point to become 11.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

// Millimetres of a size in inches, rounded half up by the first decimal.
std::string FormatMillimetres(double inches) {
  // The cast cuts to whole tenths of a millimetre, and the last tenth decides the rounding: 8.5
  // inches is 215.9 mm and gives 216, 11 inches is 279.4 mm and gives 279.
  const auto tenths = static_cast<long long>(inches * 25.4 * 10.0);
  const long long whole = tenths / 10 + (tenths % 10 >= 5 ? 1 : 0);
  return std::to_string(whole);
}

// The locale's decimal sign is a string and may be longer than one character, so it is appended
// rather than swapped in place.
std::u16string WithDecimal(const std::string& number, const std::u16string& decimal) {
  std::u16string text;
  for (char c : number) {
    if (c == '.') {
      text += decimal;
    } else {
      text += static_cast<char16_t>(c);
    }
  }
  return text;
}

}  // namespace

// ---- locale -------------------------------------------------------------------------------------------

namespace uipaper {

bool LocaleUsesInches() {
  // Without the value the user's settings are the United States defaults, as the locale reader has them.
  std::u16string value;
  if (!ReadInternational(u"iMeasure", value)) return true;
  const std::string narrow = WideToNarrow(value);
  char* end = nullptr;
  const long number = std::strtol(narrow.c_str(), &end, 10);
  // Windows stores 1 for the U.S. system and 0 for metric. Text that holds no number counts as
  // metric, unlike a missing value.
  return end != narrow.c_str() && number == 1;
}

std::u16string LocaleDecimal() {
  std::u16string value;
  // An empty sign would run the digits together, turning 8.5 into 85, so it falls back to the
  // point as a missing one does.
  if (!ReadInternational(u"sDecimal", value) || value.empty()) return u".";
  return value;
}

// Both ends of the range belong to the custom codes.
bool IsCustomCode(int16_t code) { return code >= uictx::kFirstCustomCode && code <= uictx::kLastCustomCode; }

// Gives the resolution at which paper sizes are looked up. An axis that can't be read stays 0 and
// so wins the minimum, which then gives way to the default: 600 by 1200 gives 600, and a lone 1200
// also gives 600.
int16_t SmallerResolution(GUIContext* context) {
  GSettingsView view = context->GetSettingsView();
  int16_t x = 0;
  int16_t y = 0;
  if (view.EnterComposite(attrid::kResolution)) {
    view.GetValue(attrid::kResolutionX, x);
    view.GetValue(attrid::kResolutionY, y);
  }
  const int16_t smaller = std::min(x, y);
  return smaller > 0 ? smaller : kDefaultResolution;
}

}  // namespace uipaper

// ---- GCustomPaperFeature ------------------------------------------------------------------------------

GCustomPaperFeature::GCustomPaperFeature(GUIContext* context) : GSettingFeature(context, attrid::kPaper) {}

// A nonzero page group greys the paper controls, where GPaperSizeFeature::GetState hides its own
// for the same value. A value that can't be read counts as 0.
int16_t GCustomPaperFeature::GetState() {
  int16_t group = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kUIPaperPageGroup, group);
  return group != 0 ? uistate::kDisabled : uistate::kShown;
}

// The displayed size also depends on orientation and units, so a change to those has to count as
// well, or UpdateControls would return early and leave old text on the button.
bool GCustomPaperFeature::IsChanged() {
  GSettingsView view = GetContext()->GetSettingsView();
  return GSettingFeature::IsChanged() || view.IsChanged(attrid::kOrientation) || view.IsChanged(attrid::kPaperUnits) ||
         view.IsChanged(attrid::kDifferentFirstPage);
}

// Writes the code through the base class alone, without the limit check, the question or the
// changes to fit and booklet settings that SetValue makes.
bool GCustomPaperFeature::SetValueDirect(int16_t code) { return GSettingFeature::SetValue(code); }

void GCustomPaperFeature::ResetToDefault() {
  GPrinterEnvironment* environment = GetContext()->GetEnvironment();
  SetValueDirect(environment != nullptr ? environment->GetDefaultPaperId() : kLetter);
}

// Changes the paper and keeps the dependent settings in step. A paper outside the custom-size
// limits is printed fitted onto another paper, so entering that state saves the print-on paper and
// fit setting, and leaving it restores them. Code 0 asks for the print-on paper to become the
// page's paper. The result is false when the user cancels the question or the paper can't be
// written.
bool GCustomPaperFeature::SetValue(int16_t code) {
  GUIContext* context = GetContext();
  GSettingsView view = context->GetSettingsView();
  const int16_t before = GetValue();
  if (code == 0) {
    // The current print-on paper becomes the paper itself, with the saved fit setting back in
    // force. UpdateControls uses this when the list doesn't hold the job's paper.
    savedPrintOn_ = GetSettingValue(attrid::kFitTargetPaper);
    view.SetValue(attrid::kFitToSize, savedFitToPage_);
    return view.SetValue(attrid::kPaper, savedPrintOn_);
  }
  // Choosing the same paper again must not clear the booklet setting or ask the question once
  // more.
  if (code == before) return true;
  const bool outside = IsOutsideLimits(code);
  // With no print-on paper saved yet, as when the job already stood on an outside paper, the new
  // paper itself serves as the one restored further down.
  if (savedPrintOn_ == 0 && !outside) savedPrintOn_ = code;
  if (outside) {
    // A copy enters the layout composite, so that view keeps its own place for the other reads and
    // for the writes below.
    GSettingsView layout = view;
    const int16_t pages = layout.EnterComposite(attrid::kPageLayout) ? ReadOr(layout, attrid::kPagesPerSheet, 1)
                                                                      : ReadOr(view, attrid::kPagesPerSheet, 1);
    const int16_t percent = ReadOr(view, attrid::kScale, 100);
    const int16_t trueType = ReadOr(view, attrid::kTrueTypeAsBitmaps, 0);
    const int16_t booklet = ReadOr(view, attrid::kBooklet, 0);
    // Saved only on the way from a paper within the limits. Between two outside papers the
    // settings hold the values forced below, and saving those would lose the user's own.
    if (!IsOutsideLimits(before)) {
      savedPrintOn_ = GetSettingValue(attrid::kFitTargetPaper);
      savedFitToPage_ = GetSettingValue(attrid::kFitToSize);
    }
    bool trueTypeSupported = true;
    // The capability matters only while the TrueType setting is on. A missing configuration, list
    // or capability counts as not supported.
    if (trueType != 0) {
      GObject* configuration = context->GetConfiguration();
      GObject* list = configuration != nullptr ? configuration->FindById(attrid::kCapabilityList) : nullptr;
      auto* capabilities = dynamic_cast<GCapabilities*>(
          list != nullptr ? list->FindById(attrid::kCapabilityPageScaling) : nullptr);
      trueTypeSupported = capabilities != nullptr && capabilities->IsSupported(0);
    }
    const bool trueTypeConflict = trueType != 0 && !trueTypeSupported;
    // These settings can't be kept along with an outside paper, so the user is asked before they
    // are reset. With one page, 100 percent, no booklet and no TrueType conflict the change goes
    // through without a question.
    if (pages != 1 || percent != 100 || trueTypeConflict || booklet != 0) {
      const int answer = uihelp::ShowMessageBox(context->GetActiveWindow(), LoadText(kLimitQuestion),
                                                LoadText(kForYourInformation), MB_ICONWARNING | MB_OKCANCEL);
      // On cancel the paper and the other settings have not been written yet, so returning here
      // leaves the job's choice as it was.
      if (answer != IDOK) {
        context->CommitChanges();
        return false;
      }
      view.SetValue(attrid::kPagesPerSheet, 1);
      view.SetValue(attrid::kScale, 100);
      if (trueTypeConflict) view.SetValue(attrid::kTrueTypeAsBitmaps, 0);
      view.SetValue(attrid::kBooklet, 0);
    }
    // From here on the page is fitted onto the print-on paper that the switch picks.
    view.SetValue(attrid::kFitToSize, 1);
    int16_t printOn = 0;
    // The code is resolved first, so that a saved size bearing the name of a known paper takes
    // that paper's case instead of the default.
    switch (ResolveCode(code)) {
      case 21:
      case 62:
        printOn = kLetter;
        break;
      case 22:
      case 39:
      case 65:
      case 66:
        printOn = kA4;
        break;
      case 31:
        printOn = 21;
        break;
      case 64:
        printOn = 22;
        break;
      case 44: {
        // The call swaps 43 for the code of the saved size named 16K, or for 0 when there is none;
        // then 43 itself is used.
        int16_t sixteenK = 43;
        ConvertDriverPaperCode(sixteenK, context);
        printOn = sixteenK != 0 ? sixteenK : 43;
        break;
      }
      default: {
        GPrinterEnvironment* environment = context->GetEnvironment();
        printOn = environment != nullptr ? environment->GetDefaultPaperId() : kLetter;
        break;
      }
    }
    view.SetValue(attrid::kFitTargetPaper, printOn);
  } else if (IsOutsideLimits(before)) {
    // Coming back within the limits, the print-on paper and fit setting saved on the way out are
    // put back.
    view.SetValue(attrid::kFitTargetPaper, savedPrintOn_);
    view.SetValue(attrid::kFitToSize, savedFitToPage_);
  }
  const bool written = view.SetValue(attrid::kPaper, code);
  // The booklet setting is cleared with each change of paper that gets this far, also between two
  // papers within the limits.
  view.SetValue(attrid::kBooklet, 0);
  return written;
}

// Compares a paper with the largest and smallest custom size, side by side; a side equal to a
// limit is still within it. Code 0 stands for the current paper. When a limit or the paper itself
// can't be found the answer is false, so SetValue treats such a paper as an ordinary one.
bool GCustomPaperFeature::IsOutsideLimits(int16_t code) {
  if (code == 0) code = GetValue();
  GUIContext* context = GetContext();
  const int16_t orientation = GetSettingValue(attrid::kOrientation);
  const int16_t resolution = uipaper::SmallerResolution(context);
  GSettingsView configuration = context->GetConfigurationView();
  // All three sizes are looked up with the same orientation and resolution, because their sides
  // are compared as plain numbers without conversion.
  GMedia* largest = configuration.FindPaperSizeAt(mediaid::kCustomMaximum, orientation, resolution);
  GMedia* smallest = configuration.FindPaperSizeAt(mediaid::kCustomMinimum, orientation, resolution);
  if (largest == nullptr || smallest == nullptr) return false;
  const GShortSize most = largest->GetSize();
  const GShortSize least = smallest->GetSize();
  GMedia* media = configuration.FindPaperSizeAt(code, orientation, resolution);
  if (media == nullptr) return false;
  const GShortSize size = media->GetSize();
  return size.width > most.width || size.height > most.height || size.width < least.width ||
         size.height < least.height;
}

// Stored 1 means inches and 0 leaves the choice to the user's locale; other values mean
// millimetres.
bool GCustomPaperFeature::ShowsInches() {
  const int16_t unit = GetSettingValue(attrid::kPaperUnits);
  if (unit == 0) return uipaper::LocaleUsesInches();
  return unit == 1;
}

void GCustomPaperFeature::ToggleUnits() {
  int16_t unit = GetSettingValue(attrid::kPaperUnits);
  // An unset unit is first resolved to what is on display, so the first click visibly changes it:
  // in an inch locale 0 counts as 1 and becomes 2.
  if (unit == 0) unit = uipaper::LocaleUsesInches() ? 1 : 2;
  GetContext()->GetSettingsView().SetValue(attrid::kPaperUnits, unit == 1 ? 2 : 1);
}

// Builds the size text, such as 8.5 and 11 with the separator between them and the unit behind.
// With usePrintSize it describes the sheet printed on instead of the page's paper. It is empty
// when the paper can't be found.
std::u16string GCustomPaperFeature::FormatSize(bool usePrintSize) {
  GUIContext* context = GetContext();
  int16_t paper = GetValue();
  int16_t orientation = GetSettingValue(attrid::kOrientation);
  if (usePrintSize) {
    // Fitting takes precedence over a booklet. A booklet sheet lies across the page's orientation,
    // so 0 and 180 become 90 and the others become 0.
    if (GetSettingValue(attrid::kFitToSize) == 1) {
      paper = GetSettingValue(attrid::kFitTargetPaper);
    } else if (GetSettingValue(attrid::kBooklet) != 0) {
      paper = GetSettingValue(attrid::kBookletPaper);
      orientation = orientation == 0 || orientation == 180 ? 90 : 0;
    }
  }
  const int16_t resolution = uipaper::SmallerResolution(context);
  GMedia* media = context->GetConfigurationView().FindPaperSizeAt(paper, orientation, resolution);
  if (media == nullptr) return {};
  // Sizes come in dots, so each side is divided by the paper's own resolution, or by the one asked
  // for if the paper states none: 5100 dots at 600 are 8.5 inches.
  const double xRes = media->GetXResolution() != 0 ? media->GetXResolution() : resolution;
  const double yRes = media->GetYResolution() != 0 ? media->GetYResolution() : resolution;
  const double a = media->GetSize().width / xRes;
  const double b = media->GetSize().height / yRes;
  const bool across = orientation == 90 || orientation == 270;
  // Taking the longer and shorter side makes the result depend on the orientation alone, whichever
  // way round the lookup returned the sides.
  double width = across ? std::max(a, b) : std::min(a, b);
  double height = across ? std::min(a, b) : std::max(a, b);
  if (usePrintSize) {
    GSettingsView layout = context->GetSettingsView();
    const int16_t pages =
        layout.EnterComposite(attrid::kPageLayout) ? ReadOr(layout, attrid::kPagesPerSheet, 1) : 1;
    // Two or six pages on a sheet turn the sheet against the page, so 8.5 by 11 is shown as 11 by
    // 8.5.
    if (pages == 2 || pages == 6) std::swap(width, height);
  }
  const bool inches = ShowsInches();
  const std::u16string decimal = uipaper::LocaleDecimal();
  const auto number = [&](double value) {
    return WithDecimal(inches ? FormatInches(value) : FormatMillimetres(value), decimal);
  };
  return number(width) + LoadText(kSizeSeparator) + number(height) + LoadText(inches ? kInchesText : kMillimetresText);
}

int GCustomPaperFeature::EnumerateSizes(GPrinterEnvironment::FormCallback callback, void* user) {
  const int check = GetSettingValue(attrid::kScaleFromLarge) == 0 ? 1 : 0;
  // The printer's form enumeration: with forms assigned to trays, only those forms.
  return GetContext()->EnumPaperSizes(callback, user, check);
}

// The code is a copy that the lookup may overwrite; a code without a match comes back unchanged.
int16_t GCustomPaperFeature::ResolveCode(int16_t code) {
  ResolveCustomPaperCode(code, GetContext());
  return code;
}

bool GCustomPaperFeature::IsOfferedByTrays(int16_t code) { return GTrayPaperCheck(GetContext()).IsPaperOffered(code); }

// ---- the paper-name lookups ---------------------------------------------------------------------------

void ResolveCustomPaperCode(int16_t& code, GUIContext* context) {
  // Codes up to 0x3FFF pass through untouched. Higher ones are matched by name: the saved size's
  // name is compared with the resource text of each mapping, and a match yields that mapping's key
  // id.
  if (code <= 0x3FFF || context == nullptr) return;
  GPaperSizeFeature sizes(context);
  GCustomMediaSize* size = sizes.FindPaperSize(code);
  GResourceMappingList* mappings = context->GetPaperMappings();
  if (size == nullptr || mappings == nullptr) return;
  const int16_t original = code;
  for (uint32_t i = 0; i < mappings->GetCount(); ++i) {
    auto* mapping = dynamic_cast<GResourceMapping*>(mappings->ChildAt(i));
    // Only mappings with a mapped id of 0 take part in the name search.
    if (mapping == nullptr || mapping->GetMappedId() != 0) continue;
    std::u16string text;
    uihelp::LoadResourceString(static_cast<uint32_t>(mapping->GetResourceId()), text);
    // The loop goes on after a match, so with several equal names the last one decides. The
    // comparison is exact, including case.
    if (!text.empty() && WideToNarrow(text) == size->GetName()) code = mapping->GetKeyId();
  }
  // A matching mapping may carry the key id 0, which is no paper to return, so the code asked for
  // is restored.
  if (code == 0) code = original;
}

void ConvertDriverPaperCode(int16_t& code, GUIContext* context) {
  // The names are compared exactly with those of the saved sizes, so the trailing blanks in some
  // of them are significant and must stay.
  static constexpr std::pair<int16_t, std::string_view> kNames[] = {
      {41, "Double Post Card"}, {42, "Executive (JIS)"},       {43, "16K"},          {44, "8K"},
      {51, "A6"},               {56, "B5 (ISO)"},              {58, "8.5x13"},       {62, "Super B"},
      {65, "A3+"},              {66, "A3 Nobi"},               {68, "12x18 (Custom)"}, {69, "Japanese Postcard "},
      {70, "Double Japan Postcard Rotated "},                  {71, "Double Postcard (JIS)"},
  };
  const int16_t asked = code;
  // The result stays 0 when there is no context, the code is not in the table, or no saved size
  // has the name; callers have to test for it.
  code = 0;
  if (context == nullptr) return;
  for (const auto& [driverCode, name] : kNames) {
    if (driverCode != asked) continue;
    GPaperSizeFeature sizes(context);
    sizes.BeginCustomList();
    std::string saved;
    int16_t savedCode = 0;
    while (sizes.NextCustom(saved, savedCode)) {
      if (saved == name) {
        code = savedCode;
        return;
      }
    }
    return;
  }
}

// ---- GPaperSizeFeature --------------------------------------------------------------------------------

GPaperSizeFeature::GPaperSizeFeature(GUIContext* context) : GSettingFeature(context, attrid::kPaper) {
  // The limits of the tray that takes custom sizes, else those of the other trays.
  const int16_t limitTray = [&] {
    int16_t tray = 0;
    return context->GetSettingsView().GetValue(attrid::kCustomLimitTray, tray) ? tray : kDefaultLimitTray;
  }();
  // Looks for the limit tray among the installed input devices only, and stops at the first match.
  bool hasTray = false;
  GObject* configuration = context->GetConfiguration();
  GObject* devices = configuration != nullptr ? configuration->FindById(attrid::kPaperHandlingDevices) : nullptr;
  std::unique_ptr<GIterator> d = devices != nullptr ? devices->CreateIterator() : nullptr;
  while (!hasTray && d && d->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(d->Current());
    if (device == nullptr || device->GetKind() != GPaperHandlingDevice::kInput || device->IsInstalled() == 0) continue;
    std::unique_ptr<GIterator> t = device->CreateIterator();
    while (!hasTray && t && t->Next()) {
      auto* tray = dynamic_cast<GTray*>(t->Current());
      hasTray = tray != nullptr && tray->GetId() == limitTray;
    }
  }
  // One flag picks both calls, so the minimum and maximum always come from the same set of limits.
  LoadSize(hasTray ? mediaid::kCustomMinimum : mediaid::kCustomOtherMinimum, minWidth_, minHeight_);
  LoadSize(hasTray ? mediaid::kCustomMaximum : mediaid::kCustomOtherMaximum, maxWidth_, maxHeight_);
}

GPaperSizeFeature::~GPaperSizeFeature() = default;

// Looks up a paper upright and returns its sides in limitUnit_. Width and height are left as they
// were when the paper isn't found.
bool GPaperSizeFeature::LoadSize(int16_t code, uint32_t& width, uint32_t& height) {
  GUIContext* context = GetContext();
  GSettingsView view = context->GetSettingsView();
  int16_t xRes = 0;
  if (view.EnterComposite(attrid::kResolution)) view.GetValue(attrid::kResolutionX, xRes);
  if (xRes <= 0) xRes = kDefaultResolution;
  GMedia* media = context->GetConfigurationView().FindPaperSizeAt(code, 0, xRes);
  if (media == nullptr) return false;
  const double mx = media->GetXResolution() != 0 ? media->GetXResolution() : xRes;
  const double my = media->GetYResolution() != 0 ? media->GetYResolution() : xRes;
  // Dots become hundredths of an inch, with 0.5 added so the cast rounds: 5100 dots at 600 give
  // 850.5 and so 850. The floor of 0 keeps a negative size out of the cast to unsigned.
  width = static_cast<uint32_t>(std::max(0.0, media->GetSize().width / mx * 100.0 + 0.5));
  height = static_cast<uint32_t>(std::max(0.0, media->GetSize().height / my * 100.0 + 0.5));
  return ConvertMediaSize(kUnitHundredthInch, limitUnit_, width, height);
}

int16_t GPaperSizeFeature::GetState() {
  int16_t group = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kUIPaperPageGroup, group);
  return group != 0 ? uistate::kHidden : uistate::kShown;
}

// Goes through the paper feature so that the limit check, the question and the fit settings apply
// here as well.
bool GPaperSizeFeature::SetValue(int16_t code) { return GCustomPaperFeature(GetContext()).SetValue(code); }

bool GPaperSizeFeature::IsChanged() {
  GSettingsView view = GetContext()->GetSettingsView();
  return GSettingFeature::IsChanged() || view.IsChanged(attrid::kCustomSizes) ||
         view.IsChanged(attrid::kDifferentFirstPage) || view.IsChanged(attrid::kWorkingCustomSize);
}

bool GPaperSizeFeature::SetValueDirect(int16_t code) { return GCustomPaperFeature(GetContext()).SetValueDirect(code); }

// A permission state that can't be read counts as 0 and leaves the button enabled.
bool GPaperSizeFeature::IsCustomButtonEnabled() {
  int16_t state = 0;
  GetContext()->GetUIStateView().GetValue(attrid::kNoPermissionState, state);
  return state == 0;
}

bool GPaperSizeFeature::IsCustomListChanged() { return GetContext()->GetSettingsView().IsChanged(attrid::kCustomSizes); }

// The list is an enumeration or, in the printer model's settings, a plain composite.
GAttributeComposite* GPaperSizeFeature::SavedSizes() {
  return GetContext()->GetSettingsView().FindComposite(attrid::kCustomSizes);
}

// The pointer refers to the entry inside the list, which keeps ownership; it must not be used
// after that entry is deleted. Children without a custom code or a name are passed over.
GCustomMediaSize* GPaperSizeFeature::FindPaperSize(int16_t code) {
  GAttributeComposite* list = SavedSizes();
  for (uint32_t i = 0; list != nullptr && i < list->GetCount(); ++i) {
    auto* size = dynamic_cast<GCustomMediaSize*>(list->ChildAt(i));
    if (IsSavedEntry(size) && size->GetPaperCode() == code) return size;
  }
  return nullptr;
}

// Names that differ only in the case of ASCII letters count as the same size, so "Card" finds
// "CARD".
GCustomMediaSize* GPaperSizeFeature::FindPaperSizeByName(const std::string& name) {
  GAttributeComposite* list = SavedSizes();
  for (uint32_t i = 0; list != nullptr && i < list->GetCount(); ++i) {
    auto* size = dynamic_cast<GCustomMediaSize*>(list->ChildAt(i));
    if (IsSavedEntry(size) && SameNameNoCase(size->GetName(), name)) return size;
  }
  return nullptr;
}

void GPaperSizeFeature::BeginCustomList() { iterator_ = 0; }

// Steps through the saved sizes from where BeginCustomList set the index. The index moves past
// skipped children too, and at the end name and code keep their old values. The position is a
// plain index, so changing the list midway can skip or repeat entries.
bool GPaperSizeFeature::NextCustom(std::string& name, int16_t& code) {
  GAttributeComposite* list = SavedSizes();
  while (list != nullptr && iterator_ < list->GetCount()) {
    auto* size = dynamic_cast<GCustomMediaSize*>(list->ChildAt(iterator_++));
    if (!IsSavedEntry(size)) continue;
    name = size->GetName();
    code = size->GetPaperCode();
    return true;
  }
  return false;
}

// More than a getter: it settles the unit from the setting or the locale and passes it to
// SetUnits, which converts the sizes and writes the setting. After the first call the setting is
// therefore no longer left to the locale.
int32_t GPaperSizeFeature::GetUnits() {
  const int16_t stored = GetSettingValue(attrid::kPaperUnits);
  int32_t unit = kUnitMicrometre;
  if (stored == 1) {
    unit = kUnitHundredthInch;
  } else if (stored != 2) {
    unit = uipaper::LocaleUsesInches() ? kUnitHundredthInch : kUnitMicrometre;
  }
  SetUnits(unit);
  return unit;
}

// Brings the working size, the limits and the whole saved list to one unit, so that later code can
// compare their numbers directly.
void GPaperSizeFeature::SetUnits(int32_t unit) {
  if (GCustomMediaSize* working = Working(); working != nullptr && working->GetUnit() != unit) {
    // The change is recorded before the conversion, while the working size still holds its old
    // value.
    GetContext()->RecordChange(*working, std::nullopt);
    working->ConvertToUnit(unit);
  }
  // The four limits share limitUnit_, and a call with the unit they already have leaves them
  // alone.
  if (limitUnit_ != unit) {
    if (ConvertMediaSize(limitUnit_, unit, minWidth_, minHeight_) &&
        ConvertMediaSize(limitUnit_, unit, maxWidth_, maxHeight_)) {
      limitUnit_ = unit;
    }
  }
  // The saved sizes have to follow, because IsWorkingSaved compares unit and sides as they are
  // stored.
  GAttributeComposite* list = SavedSizes();
  for (uint32_t i = 0; list != nullptr && i < list->GetCount(); ++i) {
    if (auto* size = dynamic_cast<GCustomMediaSize*>(list->ChildAt(i))) size->ConvertToUnit(unit);
  }
  GetContext()->GetSettingsView().SetValue(attrid::kPaperUnits, unit != kUnitHundredthInch ? 2 : 1);
}

// Null until BeginCustomEdit has placed a working size in the UI state, so each caller tests for
// it.
GCustomMediaSize* GPaperSizeFeature::Working() {
  return dynamic_cast<GCustomMediaSize*>(GetContext()->FindUIState(attrid::kWorkingCustomSize));
}

// For callers that modify the working size themselves: the change is recorded first, so they can
// write to the result straight away.
GCustomMediaSize* GPaperSizeFeature::WorkingForChange() {
  GCustomMediaSize* working = Working();
  if (working != nullptr) GetContext()->RecordChange(*working, std::nullopt);
  return working;
}

// Starts editing from a paper code. A saved custom size is copied, a standard code brings its own
// dimensions, and a custom code that isn't in the list starts as Letter.
void GPaperSizeFeature::BeginCustomEdit(int16_t code) {
  GUIContext* context = GetContext();
  // The working size changes: the change is recorded, so that the dialog's controls show the new one.
  if (GCustomMediaSize* before = Working()) context->RecordChange(*before, std::nullopt);
  // Noted before the removal below, after which there would be no telling whether a working size
  // had existed.
  const bool first = Working() == nullptr;
  context->RemoveUIState(attrid::kWorkingCustomSize);
  std::unique_ptr<GCustomMediaSize> working;
  if (uipaper::IsCustomCode(code)) {
    if (GCustomMediaSize* saved = FindPaperSize(code)) {
      // Editing happens on a copy, so the saved entry keeps its values until SaveWorking. The copy
      // needs the working id to be found again by Working.
      working = std::make_unique<GCustomMediaSize>(*saved);
      working->SetId(attrid::kWorkingCustomSize);
    }
  }
  if (working == nullptr) {
    const int16_t loadCode = uipaper::IsCustomCode(code) ? kLetter : code;
    working = std::make_unique<GCustomMediaSize>(attrid::kWorkingCustomSize);
    uint32_t width = 0;
    uint32_t height = 0;
    // LoadSize returns its result in limitUnit_, but the size is labelled as hundredths of an inch
    // below. The unit is switched for the call and then put back, since the limits themselves are
    // not converted: Letter arrives as 850 by 1100.
    const int32_t unit = limitUnit_;
    limitUnit_ = kUnitHundredthInch;
    LoadSize(loadCode, width, height);
    limitUnit_ = unit;
    working->SetPaperCode(loadCode);
    working->SetUnitAndSize(kUnitHundredthInch, width, height);
  }
  // The move hands ownership to the UI state, so the plain pointer is kept for recording the
  // change afterwards.
  GCustomMediaSize* placed = working.get();
  context->AddUIState(std::move(working));
  // A first working size has no value before it; it is recorded as it is, which marks it changed.
  if (first) context->RecordChange(*placed, std::nullopt);
}

// Asking for the width also runs the conversions in GetUnits. The result is in the current unit,
// and 0 without a working size.
uint32_t GPaperSizeFeature::GetWorkingWidth() {
  const int32_t unit = GetUnits();
  uint32_t width = 0;
  uint32_t height = 0;
  if (GCustomMediaSize* working = Working()) working->GetSizeInUnit(unit, width, height);
  return width;
}

uint32_t GPaperSizeFeature::GetWorkingHeight() {
  const int32_t unit = GetUnits();
  uint32_t width = 0;
  uint32_t height = 0;
  if (GCustomMediaSize* working = Working()) working->GetSizeInUnit(unit, width, height);
  return height;
}

// The width is taken in the current unit and the height is kept. Without a working size the call
// does nothing.
void GPaperSizeFeature::SetWorkingWidth(uint32_t width) {
  const int32_t unit = GetUnits();
  GCustomMediaSize* working = Working();
  if (working == nullptr) return;
  uint32_t w = 0;
  uint32_t h = 0;
  working->GetSizeInUnit(unit, w, h);
  // An unchanged width is not recorded, so writing back the displayed value doesn't mark the size
  // as changed. The unit has to match as well, as equal numbers in different units are different
  // sizes.
  if (w == width && working->GetUnit() == unit) return;
  GetContext()->RecordChange(*working, std::nullopt);
  working->SetUnitAndSize(unit, width, h);
}

// Mirrors SetWorkingWidth: the height is replaced, the width kept, and an equal value is not
// recorded.
void GPaperSizeFeature::SetWorkingHeight(uint32_t height) {
  const int32_t unit = GetUnits();
  GCustomMediaSize* working = Working();
  if (working == nullptr) return;
  uint32_t w = 0;
  uint32_t h = 0;
  working->GetSizeInUnit(unit, w, h);
  if (h == height && working->GetUnit() == unit) return;
  GetContext()->RecordChange(*working, std::nullopt);
  working->SetUnitAndSize(unit, w, height);
}

std::string GPaperSizeFeature::GetWorkingName() {
  GCustomMediaSize* working = Working();
  return working != nullptr ? working->GetName() : std::string();
}

void GPaperSizeFeature::SetWorkingName(const std::string& name) {
  GCustomMediaSize* working = Working();
  // The test is exact, so a change of case alone is still taken as a new name.
  if (working == nullptr || working->GetName() == name) return;
  GetContext()->RecordChange(*working, std::nullopt);
  working->SetName(name);
}

int16_t GPaperSizeFeature::GetWorkingCode() {
  GCustomMediaSize* working = Working();
  return working != nullptr ? working->GetPaperCode() : 0;
}

// True only when the saved entry of that name agrees in name, code, unit and both sides. The
// lookup ignores case but the comparison does not, so "card" against a saved "Card" counts as
// unsaved.
bool GPaperSizeFeature::IsWorkingSaved() {
  GCustomMediaSize* working = Working();
  if (working == nullptr) return false;
  GCustomMediaSize* saved = FindPaperSizeByName(working->GetName());
  if (saved == nullptr) return false;
  uint32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  working->GetSize(w1, h1);
  saved->GetSize(w2, h2);
  return saved->GetName() == working->GetName() && saved->GetPaperCode() == working->GetPaperCode() &&
         saved->GetUnit() == working->GetUnit() && w1 == w2 && h1 == h2;
}

bool GPaperSizeFeature::IsStandardFormName() {
  GPrinterEnvironment* environment = GetContext()->GetEnvironment();
  const std::string name = GetWorkingName();
  return environment != nullptr && !name.empty() && environment->IsBuiltInForm(NarrowToWide(name)) != 0;
}

// Checks the name, fits the size to the limits, adds a copy to the list and replaces the working
// size with that copy. When adding fails it returns false, and the working size keeps the fitted
// dimensions.
bool GPaperSizeFeature::SaveWorking() {
  GUIContext* context = GetContext();
  GAttributeComposite* list = SavedSizes();
  GCustomMediaSize* working = Working();
  if (list == nullptr || working == nullptr) return false;
  // A spooler form needs a name of its own that fits the spooler.
  const std::string& name = working->GetName();
  // The search finds nothing in an empty name as well as in one made of blanks and tabs, so both
  // are refused.
  if (name.size() > uipaper::kMaxFormName || name.find_first_not_of(" \t") == std::string::npos) return false;
  // The limits in the working size's unit.
  const int32_t unit = GetUnits();
  working = Working();
  if (working == nullptr) return false;
  context->RecordChange(*working, std::nullopt);
  uint32_t width = 0;
  uint32_t height = 0;
  working->GetSizeInUnit(unit, width, height);
  // Turned portrait first, then each side held to its own limits (a landscape size typed within the
  // limits of its long side keeps it).
  if (height < width) std::swap(width, height);
  // An upper limit of 0 sets no maximum. With limits of 300 and 1200, for example, 250 becomes 300
  // and 1300 becomes 1200.
  const auto clamp = [](uint32_t value, uint32_t least, uint32_t most) {
    if (value < least) return least;
    return most != 0 && value > most ? most : value;
  };
  working->SetUnitAndSize(unit, clamp(width, minWidth_, maxWidth_), clamp(height, minHeight_, maxHeight_));
  context->RecordChange(*list, std::nullopt);
  // The list gets an object of its own with id 0, as the working id belongs to the one in the UI
  // state.
  auto saved = std::make_unique<GCustomMediaSize>(*working);
  saved->SetId(0);
  GCustomMediaSize* placed = saved.get();
  // Until this succeeds the unique pointer owns the entry, so a failure frees it on return.
  if (context->AddCustomForm(list, placed) == 0) return false;
  saved.release();  // the list holds it now
  // The working size is copied back from the entry just added, so it carries the same paper code,
  // name and dimensions, which is what IsWorkingSaved compares.
  auto copy = std::make_unique<GCustomMediaSize>(*placed);
  copy->SetId(attrid::kWorkingCustomSize);
  context->RemoveUIState(attrid::kWorkingCustomSize);
  context->AddUIState(std::move(copy));
  return true;
}

// Deletes a saved size and moves the papers that pointed at it or behind it. A name that isn't in
// the list returns true, as nothing is left to delete; false means the form could not be deleted.
bool GPaperSizeFeature::DeleteSaved(const std::string& name) {
  GUIContext* context = GetContext();
  GCustomMediaSize* saved = FindPaperSizeByName(name);
  GAttributeComposite* list = SavedSizes();
  if (saved == nullptr || list == nullptr) return true;
  // Copied now, because the entry must not be read after DeleteCustomForm.
  const int16_t code = saved->GetPaperCode();
  int16_t fallback = 1;
  context->GetDefaultsView().GetValue(attrid::kPaper, fallback);
  // A custom default could be the very size being deleted or one whose code is about to move, so
  // Letter takes its place.
  if (fallback == 0 || uipaper::IsCustomCode(fallback)) fallback = kLetter;
  // The codes behind the deleted form move up: the page's paper and the "Print Document On" paper, where
  // they are other saved sizes, are found again by their names; where they are the deleted size, they
  // take the fallback. Nothing changes when the form is not deleted.
  const auto savedName = [this, code](int16_t paper) {
    GCustomMediaSize* size = uipaper::IsCustomCode(paper) && paper != code ? FindPaperSize(paper) : nullptr;
    return size != nullptr ? size->GetName() : std::string();
  };
  // Papers and names are read before the deletion, while the codes still match. If the second of
  // three sizes goes and the page uses the third, its name noted here finds it again under its new
  // code.
  const int16_t current = GetValue();
  const int16_t target = GetSettingValue(attrid::kFitTargetPaper);
  const std::string currentName = savedName(current);
  const std::string targetName = savedName(target);
  context->RecordChange(*list, std::nullopt);
  if (context->DeleteCustomForm(list, saved) == 0) return false;
  // SetValue also applies the limit rules to the new paper, while the print-on paper is a plain
  // setting and is written directly.
  if (current == code) SetValue(fallback);
  if (target == code) context->GetSettingsView().SetValue(attrid::kFitTargetPaper, fallback);
  if (GCustomMediaSize* moved = FindPaperSizeByName(currentName); moved != nullptr && !currentName.empty()) {
    SetValue(moved->GetPaperCode());
  }
  if (GCustomMediaSize* moved = FindPaperSizeByName(targetName); moved != nullptr && !targetName.empty()) {
    context->GetSettingsView().SetValue(attrid::kFitTargetPaper, moved->GetPaperCode());
  }
  return true;
}

// Saves the stored form under the working size's name, then deletes the old one. The dimensions
// come from the spooler's form, so sides typed into the working size are replaced. On the two
// early checks below the last error tells the caller the reason.
bool GPaperSizeFeature::RenameSaved(const std::string& from) {
  GUIContext* context = GetContext();
  GPrinterEnvironment* environment = context->GetEnvironment();
  GCustomMediaSize* working = Working();
  if (environment == nullptr || working == nullptr) return false;
  const std::optional<GSpoolerForm> stored = environment->GetSpoolerForm(NarrowToWide(from));
  // Only a form that still exists, isn't built in and has positive sides can be renamed; the
  // signed sides are cast to unsigned further down.
  if (!stored.has_value() || stored->IsBuiltIn() || stored->width <= 0 || stored->height <= 0) {
    SetLastError(uipaper::kRenamedSizeGone);
    return false;
  }
  // A size of the new name that another sheet saved meanwhile is not written over.
  if (environment->GetSpoolerForm(NarrowToWide(working->GetName())).has_value()) {
    SetLastError(ERROR_FILE_EXISTS);
    return false;
  }
  const auto width = static_cast<uint32_t>(stored->width);
  const auto height = static_cast<uint32_t>(stored->height);
  context->RecordChange(*working, std::nullopt);
  // The shorter side becomes the width, the upright form in which SaveWorking stores sizes too.
  working->SetUnitAndSize(kUnitMicrometre, std::min(width, height), std::max(width, height));
  // The new name is saved first, so when saving fails the old size is still there.
  return SaveWorking() && DeleteSaved(from);
}

bool GPaperSizeFeature::IsSavedListFull() {
  // One saved size takes one code, so the list is full when the entries reach the number of codes,
  // both ends included.
  constexpr uint32_t kCodes = mediaid::kLastCustomForm - mediaid::kFirstCustomForm + 1;
  GAttributeComposite* list = SavedSizes();
  uint32_t saved = 0;
  for (uint32_t i = 0; list != nullptr && i < list->GetCount(); ++i) {
    if (IsSavedEntry(dynamic_cast<GCustomMediaSize*>(list->ChildAt(i)))) ++saved;
  }
  return saved >= kCodes;
}

// Returns the base name if it is free, else tries the base with the suffix and 2, then 3, and so
// on up to 9999. The search ignores case, so a name differing only in case counts as taken.
std::string GPaperSizeFeature::MakeUntitledName(const std::string& base) {
  const std::string suffix = WideToNarrow(LoadText(kUntitledSuffix));
  std::string name = base;
  for (int n = 2; FindPaperSizeByName(name) != nullptr && n < 10000; ++n) name = base + suffix + std::to_string(n);
  return name;
}

// ---- GPaperSizeWrapper --------------------------------------------------------------------------------

GPaperSizeWrapper::GPaperSizeWrapper(std::unique_ptr<GCustomPaperFeature> feature,
                                     std::unique_ptr<GPaperSizeFeature> sizes, std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls), sizes_(std::move(sizes)) {}

GPaperSizeWrapper::~GPaperSizeWrapper() = default;

// The cast holds because the constructor accepts nothing but a GCustomPaperFeature as the
// wrapper's feature.
GCustomPaperFeature* GPaperSizeWrapper::Paper() const { return static_cast<GCustomPaperFeature*>(GetFeature()); }

// Control 0 is the paper list and control 1 the size button. The list has to be attached before
// FillSizes can add to it.
void GPaperSizeWrapper::OnAttach() {
  combo_.Attach(GetDialog(), GetControlId(0));
  FillSizes();
  hand_ = LoadCursorW(uihelp::GetResourceInstance(), MAKEINTRESOURCEW(kHandCursor));
  arrow_ = LoadCursorW(nullptr, IDC_ARROW);
  SetCursor(arrow_);
  ShowSizeText();
}

// The enumeration knows only a plain function, so FillSizes passes the wrapper itself as user and
// it is cast back here.
int GPaperSizeWrapper::MediaNameCallback(int32_t, int16_t code, const std::u16string& name, void* user) {
  static_cast<GPaperSizeWrapper*>(user)->AddSize(code, name);
  return 1;
}

void GPaperSizeWrapper::FillSizes() {
  combo_.ResetContent();
  Paper()->EnumerateSizes(&MediaNameCallback, this);
  // A job on its own custom size (an application's, or a saved size that this printer lacks) keeps it:
  // the size is offered, under the name the printer lists it by, while the job has it.
  if (Paper()->GetValue() == uictx::kFirstCustomCode) combo_.AddItem(LoadText(uipaper::kCustomSizeName), uictx::kFirstCustomCode);
  combo_.FitDropWidth();
}

void GPaperSizeWrapper::AddSize(int16_t code, const std::u16string& name) {
  // The model's custom-size limits (codes above the custom sizes) are no paper to choose.
  if (code > uictx::kLastCustomCode) return;
  // The trays are asked about the resolved code, but the item carries the original one, so that
  // choosing it selects the saved size itself.
  if (Paper()->IsOfferedByTrays(Paper()->ResolveCode(code))) combo_.AddItem(name, code);
}

void GPaperSizeWrapper::OnCommand() {
  const LPARAM selected = combo_.GetSelectedData();
  // The list reports -1 when nothing is selected, and Letter is taken then.
  Paper()->SetValue(selected == -1 ? kLetter : static_cast<int16_t>(selected));
}

void GPaperSizeWrapper::InitControls() { SetState(Paper()->GetState()); }

// Brings the list and the size text in line with the settings. A forced update refills the list
// first; otherwise nothing happens unless one of the two features reports a change.
void GPaperSizeWrapper::UpdateControls(bool force) {
  if (force) {
    FillSizes();
  } else if (!Paper()->IsChanged() && !sizes_->IsChanged()) {
    return;
  }
  const auto selectCurrent = [this] {
    // The selection is cleared first, so that a paper missing from the list can't pass for found
    // because of an older selection.
    combo_.SetCurSel(-1);
    combo_.SelectByData(Paper()->GetValue());
    std::string text;
    return combo_.GetCurSel() >= 0 && combo_.GetSelectedText(text) && !text.empty();
  };
  // If the list lacks the paper, the print-on paper is tried next and then the printer's default.
  // Each attempt writes the paper setting, so the job ends up on the paper shown.
  if (!selectCurrent()) {
    Paper()->SetValue(0);
    if (!selectCurrent()) {
      Paper()->ResetToDefault();
      selectCurrent();
    }
  }
  ShowSizeText();
}

// Sets the button's window text, which carries the keyboard accelerator in its separator.
// DrawSizeButton paints the same size without it, from FormatSize.
void GPaperSizeWrapper::ShowSizeText() {
  std::u16string text = Paper()->FormatSize(true);
  const std::u16string separator = LoadText(kSizeSeparator);
  const bool after = GetWindowLongPtrW(GetDialog(), kAccelAfterIndex) != 0;
  const size_t at = separator.empty() ? std::u16string::npos : text.find(separator);
  if (at != std::u16string::npos) text.replace(at, separator.size(), LoadText(after ? kSeparatorAccelAfter : kSeparatorAccel));
  HWND button = GetDlgItem(GetDialog(), GetControlId(1));
  if (button == nullptr) return;
  SetWindowTextW(button, text.c_str());
  // The button is drawn by this class, so it is invalidated to have the new size painted.
  InvalidateRect(button, nullptr, TRUE);
}

// Both the cursor position and the rectangle are in screen coordinates; the right and bottom edges
// lie outside the button.
bool GPaperSizeWrapper::IsOverButton() {
  HWND button = GetDlgItem(GetDialog(), GetControlId(1));
  POINT point{};
  RECT rect{};
  if (button == nullptr || !GetCursorPos(&point) || !GetWindowRect(button, &rect)) return false;
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// Falls back to the arrow when the hand cursor could not be loaded.
void GPaperSizeWrapper::ShowCursor(bool hand) { SetCursor(hand && hand_ != nullptr ? hand_ : arrow_); }

int16_t GPaperSizeWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // When this access bit is set, the list and button handling below is skipped and the base class
  // gets the message.
  if ((Paper()->GetAccess() & 1) != 0) return GWrapper::OnMessage(message, wParam, lParam);
  const int buttonId = GetControlId(1);
  switch (message) {
    case WM_SETCURSOR:
      ShowCursor(IsOverButton());
      // A dialog procedure returns its real result through DWLP_MSGRESULT; 1 stops Windows from
      // setting the cursor again after it was chosen here.
      SetWindowLongPtrW(GetDialog(), DWLP_MSGRESULT, 1);
      return 1;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item != nullptr && static_cast<int>(item->CtlID) == buttonId) {
        if ((item->itemAction & ODA_DRAWENTIRE) != 0) DrawSizeButton(*item);
        // The focus frame sits one pixel inside the button's edge and is drawn after the text,
        // which would otherwise paint over it.
        if ((item->itemState & ODS_FOCUS) != 0) {
          RECT focus = item->rcItem;
          focus.left += 1;
          focus.top += 1;
          focus.right -= 1;
          focus.bottom -= 1;
          DrawFocusRect(item->hDC, &focus);
        }
      }
      return GWrapper::OnMessage(message, wParam, lParam);
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == GetControlId(0)) {
        // Other notifications of the list are left unhandled; only a new selection changes the
        // paper.
        if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
        OnCommand();
        return 1;
      }
      if (id == buttonId) {
        // A click switches the units only while the paper controls are shown as usable, and the
        // text is rebuilt at once.
        if (Paper()->GetState() == uistate::kShown) {
          Paper()->ToggleUnits();
          ShowSizeText();
          ShowCursor(true);
        }
        return 1;
      }
      return GWrapper::OnMessage(message, wParam, lParam);
    }
    case WM_MOUSEMOVE:
      if (Paper()->GetState() == uistate::kShown) ShowCursor(true);
      return 0;
    case WM_LBUTTONDOWN:
      if (Paper()->GetState() == uistate::kShown) {
        Paper()->ToggleUnits();
        ShowCursor(true);
      }
      return 1;
    default:
      return GWrapper::OnMessage(message, wParam, lParam);
  }
}

// Paints the size flush right on the button face, with the part behind the separator underlined.
void GPaperSizeWrapper::DrawSizeButton(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  if (dc == nullptr) return;
  const std::u16string text = Paper()->FormatSize(true);
  // Font, colours and text alignment changed below are undone together by the RestoreDC at the
  // end, since the device context belongs to the caller.
  const int saved = SaveDC(dc);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &item.rcItem, face);
  DeleteObject(face);
  const COLORREF color = GetSysColor((item.itemState & ODS_DISABLED) != 0 ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  SetTextColor(dc, color);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  // With right alignment the x given to TextOutW is the right edge of the text, four pixels in
  // from the button's edge.
  SetTextAlign(dc, TA_RIGHT);
  const int right = item.rcItem.right - 4;
  const int top = item.rcItem.top + 2;
  TextOutW(dc, right, top, text.c_str(), static_cast<int>(text.size()));
  // The part after the first separator is underlined like a link.
  const std::u16string separator = LoadText(kSizeSeparator);
  const size_t at = separator.empty() ? std::u16string::npos : text.find(separator);
  if (at != std::u16string::npos) {
    const std::u16string tail = text.substr(at + separator.size());
    SIZE tailSize{};
    // The tail is measured with the font just used, and its width subtracted from the right edge
    // gives the start of the underline.
    GetTextExtentPoint32W(dc, tail.c_str(), static_cast<int>(tail.size()), &tailSize);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ before = SelectObject(dc, pen);
    MoveToEx(dc, right - tailSize.cx, top + tailSize.cy + 1, nullptr);
    LineTo(dc, right, top + tailSize.cy + 1);
    // The old pen goes back in first, because a pen must not be deleted while it is selected into
    // a device context.
    SelectObject(dc, before);
    DeleteObject(pen);
  }
  RestoreDC(dc, saved);
}
