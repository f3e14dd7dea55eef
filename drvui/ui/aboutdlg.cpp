/*
 * Fills the About box and answers the buttons that open it. Both wrappers end in ShowAbout, which
 * gathers two lists of lines in the feature and then runs the modal box with the feature's own
 * pointer as parameter. AboutBoxProc gets that pointer back at WM_INITDIALOG and calls InitDialog,
 * which places the box, writes its text lines and empties the two lists into the list boxes. The
 * lists must therefore be built before the box starts, and the feature must live until the box
 * closes.
 */
#include "aboutdlg.h"

#include <algorithm>

#include "core/attrids.h"
#include "core/classids.h"
#include "core/dispstr.h"
#include "core/strconv.h"
#include "runtime/osfactry.h"
#include "uictx.h"
#include "uihelp.h"
#include "winnt40/resstr.h"
#include "winplat/user.h"
#include "winplat/window.h"
#include "winplat/wingdi.h"

namespace {

// Controls of the About box.
constexpr int kDriverVersionLine = 11521;
constexpr int kExtensionList = 11522;
constexpr int kModelLine = 11523;
constexpr int kResourceVersionLine = 11524;
constexpr int kDriverNote = 11526;
constexpr int kBoxLogo = 11527;
constexpr int kStatusList = 11539;
// The logo button of the pages.
constexpr WORD kPageLogo = 11525;

// Bitmaps of the resource module.
constexpr uint16_t kPageLogoBitmap = 11251;
constexpr uint16_t kPageLogoMask = 11252;
constexpr uint16_t kBoxLogoBitmap = 11255;
constexpr uint16_t kBoxLogoMask = 11256;

// Strings.
namespace text {
constexpr uint32_t kVersion = 11015;
constexpr uint32_t kVersionNumber = 11016;
constexpr uint32_t kVersionSuffix = 11017;
constexpr uint32_t kDriverNote = 11019;
constexpr uint32_t kProductName = 13620;
constexpr uint32_t kMaker = 11941;
constexpr uint32_t kModelPcl5 = 14005;
constexpr uint32_t kModelPcl6 = 14006;
constexpr uint32_t kModelPostScript = 14007;
constexpr uint32_t kAdminApplied = 14110;
constexpr uint32_t kAdminNotApplied = 14111;
constexpr uint32_t kNoAdmin = 14112;
constexpr uint32_t kAutoConfigured = 14113;
constexpr uint32_t kNotAutoConfigured = 14114;
constexpr uint32_t kAutoNotAttempted = 14115;
constexpr uint32_t kLastConfigured = 14116;
constexpr uint32_t kDefaultConfiguration = 14117;
constexpr uint32_t kUserConfigured = 14118;
constexpr uint32_t kAdminConfigured = 14119;
}  // namespace text

// Values of the printer model setting (927) whose model line names the PCL 5 driver, unless the driver's
// own name says PCL6.
constexpr int16_t kPcl5ModelCodes[] = {8001, 8002, 8003, 14113, 14118, 14119};

// Serves both as the default handed to the printer-data call and as the mark BuildStatusLines
// compares with, so a stored text "FAILED" cannot be told from a missing one.
constexpr char16_t kFailed[] = u"FAILED";

// The load result is not checked. When no text is delivered the string stays empty, which
// InitDialog tests for with the driver note and the product name.
std::u16string Load(uint32_t id) {
  std::u16string text;
  uihelp::LoadResourceString(id, text);
  return text;
}

// A printer-data text of the sheet's printer, "FAILED" when it cannot be read.
std::u16string PrinterData(GUIContext& context, const std::u16string& name) {
  GOSFactory* os = GetOSFactory();
  // Without a system layer or an environment there is no printer to ask, and callers get the same
  // text as for a missing value.
  if (os == nullptr || context.GetEnvironment() == nullptr) return kFailed;
  return os->GetPrinterDataString(context.GetEnvironment(), name, kFailed);
}

// Folds only the letters A to Z, so "Series pcl6" contains "PCL6" but accented letters must match
// exactly. An empty text contains nothing, not even an empty part.
bool ContainsIgnoringCase(const std::u16string& text, std::u16string_view part) {
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                           [&lower](char16_t a, char16_t b) { return lower(a) == lower(b); });
  return found != text.end();
}

std::u16string EntryText(GObject* entry, GUIContext& context, int32_t id) {
  std::string narrow;
  // A text that cannot be read stays empty. BuildExtensionLines skips an entry only for an empty
  // name; its other lines are added with just their prefix.
  GSettingsView(entry, &context, true).GetString(id, narrow);
  return NarrowToWide(narrow);
}

// The model line's text: the page language of the printer model's output device. A model without one is
// named by its configuration code and the driver's name.
uint32_t ModelLineText(GUIContext& context, GSettingsView& settings) {
  GPrinterEnvironment* environment = context.GetEnvironment();
  GObject* device = environment != nullptr ? environment->GetOutputDevice() : nullptr;
  if (device != nullptr) {
    // The order of the tests matters only for the fallback: a device that is neither kPcl5e nor
    // kPostScript gets the PCL 6 text.
    if (device->IsKindOf(classid::kPcl5e)) return text::kModelPcl5;
    if (device->IsKindOf(classid::kPostScript)) return text::kModelPostScript;
    return text::kModelPcl6;
  }
  // Starts at 0, which is not among the PCL 5 codes, so a model that is not read ends as PCL 6.
  int16_t model = 0;
  settings.GetValue(attrid::kPrinterModel, model);
  const bool pcl5Model =
      std::find(std::begin(kPcl5ModelCodes), std::end(kPcl5ModelCodes), model) != std::end(kPcl5ModelCodes);
  // The driver's name overrules the code. Model 8002 gives the PCL 5 text, but PCL 6 when the name
  // contains "PCL6"; model 8004 gives PCL 6 with either name.
  const bool pcl6Name = environment != nullptr && ContainsIgnoringCase(environment->GetDriverName(), u"PCL6");
  return pcl5Model && !pcl6Name ? text::kModelPcl5 : text::kModelPcl6;
}

}  // namespace

// ---- GHalvardAboutFeature ------------------------------------------------------------------------------

void GHalvardAboutFeature::ShowAbout(HWND owner, uint16_t dialogId) {
  // Both lists are complete before the dialog call, because InitDialog reads them while that call
  // is still running.
  BuildExtensionLines(extensionLines_, *GetContext());
  BuildStatusLines(statusLines_, *GetContext());
  // The pointer to this object travels as the dialog parameter and arrives as lParam of
  // WM_INITDIALOG. The call returns only when the box is closed.
  DialogBoxParamW(uihelp::GetResourceInstance(), MAKEINTRESOURCEW(dialogId), owner, &AboutBoxProc,
                  reinterpret_cast<LPARAM>(this));
}

void GHalvardAboutFeature::BuildExtensionLines(std::vector<std::u16string>& lines, GUIContext& context) {
  // Cleared before the lookup, so a configuration without registered extensions gives an empty
  // list and not the lines of an earlier call.
  lines.clear();
  GAttributeComposite* extensions = context.GetSettingsView().FindComposite(attrid::kRegisteredExtensions);
  if (extensions == nullptr) return;
  for (uint32_t i = 0; i < extensions->GetCount(); ++i) {
    GObject* entry = extensions->ChildAt(i);
    if (entry == nullptr) continue;
    const std::u16string name = EntryText(entry, context, attrid::kExtensionName);
    // An entry without a name adds nothing, not even a separator: three named entries and one
    // unnamed give 15 lines.
    if (name.empty()) continue;
    lines.push_back(name + u"   " + EntryText(entry, context, attrid::kExtensionText3));
    lines.push_back(u"   " + EntryText(entry, context, attrid::kExtensionVendor));
    lines.push_back(u"   Extension support: " + EntryText(entry, context, attrid::kExtensionText5));
    lines.push_back(u"   " + EntryText(entry, context, attrid::kExtensionText6));
    lines.push_back(std::u16string(70, u'-'));
  }
}

void GHalvardAboutFeature::BuildStatusLines(std::vector<std::u16string>& lines, GUIContext& context) {
  lines.clear();
  GSettingsView settings = context.GetSettingsView();
  int16_t flag = 0;
  // The section appears only when the setting was read and is exactly 1; otherwise the printer's
  // data is not asked for it.
  if (settings.GetValue(attrid::kAutoConfiguration, flag) && flag == 1) {
    const std::u16string value = PrinterData(context, u"OLTLastUpdate");
    // Three outcomes: the text "ERROR" gives the not-attempted line, a missing value gives the
    // not-configured line, and any other text is taken as the time of the update and appended
    // unchanged after a space.
    if (value == u"ERROR") {
      lines.push_back(Load(text::kAutoNotAttempted));
    } else if (value == kFailed) {
      lines.push_back(Load(text::kNotAutoConfigured));
    } else {
      lines.push_back(Load(text::kAutoConfigured) + u" " + value);
    }
  }
  // The same variable is used again, so the success of GetValue has to be tested too: a 1 left
  // over from the check above must not switch this section on.
  if (settings.GetValue(attrid::kConfigExchange, flag) && flag == 1) {
    const std::u16string value = PrinterData(context, u"RVXLastUpdate");
    if (value == u"ERROR") {
      lines.push_back(Load(text::kNoAdmin));
    } else if (value == kFailed) {
      lines.push_back(Load(text::kAdminNotApplied));
    } else {
      lines.push_back(Load(text::kAdminApplied) + u" " + value);
    }
  }
  // This line and the next are added whatever the settings say, so the list has two to four lines.
  // A missing date shows as "FAILED" behind the label.
  lines.push_back(Load(text::kLastConfigured) + u" " + PrinterData(context, u"LastUpdated"));
  const std::u16string kind = PrinterData(context, u"LastUpdateType");
  // Stays in force for every text other than the three below, "FAILED" included. The comparisons
  // are exact, so "user" also counts as the default configuration.
  uint32_t kindText = text::kDefaultConfiguration;
  if (kind == u"User") kindText = text::kUserConfigured;
  if (kind == u"Auto") kindText = text::kAutoConfigured;
  if (kind == u"Admin") kindText = text::kAdminConfigured;
  lines.push_back(Load(kindText));
}

void GHalvardAboutFeature::InitDialog(HWND window) {
  // Centred over the owner, in the owner's client coordinates.
  HWND parent = GetParent(window);
  RECT outer{};
  RECT own{};
  // If either rectangle cannot be read, the box keeps its place and the texts are still filled in.
  if (GetWindowRect(parent, &outer) && GetWindowRect(window, &own)) {
    const auto width = static_cast<int16_t>(own.right - own.left);
    const auto height = static_cast<int16_t>(own.bottom - own.top);
    // Half of the size difference is added to the owner's corner. An owner from 100 to 900 and a
    // box 400 wide give 100 + (800 - 400) / 2 = 300 as the left edge on the screen.
    POINT at{outer.left + (static_cast<int16_t>(outer.right - outer.left) - width) / 2,
             outer.top + (static_cast<int16_t>(outer.bottom - outer.top) - height) / 2};
    ScreenToClient(parent, &at);
    MoveWindow(window, at.x, at.y, width, height, FALSE);
  }

  GUIContext& context = *GetContext();
  GSettingsView settings = context.GetSettingsView();

  std::u16string suffix = Load(text::kVersionSuffix);
  int16_t extensions = 0;
  if (context.GetConfigurationView().GetValue(attrid::kExtensionsAllowed, extensions) && extensions == 1)
    suffix += u" (VXK 2.0)";
  uihelp::SetControlText(window, kDriverVersionLine,
                         Load(text::kVersion) + Load(text::kVersionNumber) + u" " + suffix);
  const std::u16string note = Load(text::kDriverNote);
  // An empty note leaves the text the template gave the control.
  if (!note.empty()) uihelp::SetControlText(window, kDriverNote, note);

  // The model keeps its display strings in its configuration; the settings' own are taken first.
  GSettingsView model = context.GetConfigurationView();
  // The fallback applies only when the settings have no such attribute. If they have one that is
  // not a display string, the cast gives null and the model is not asked.
  const auto displayString = [&](int32_t id) {
    GObject* found = settings.FindAttribute(id, classid::kDisplayStringAttribute);
    return dynamic_cast<GDisplayStringAttribute*>(found != nullptr ? found
                                                                   : model.FindAttribute(id, classid::kDisplayStringAttribute));
  };
  // The two marks act only as switches: both must exist for the model line to be written, and
  // their own texts are not used.
  if (displayString(attrid::kAboutModelMark) != nullptr && displayString(attrid::kAboutModelMark2) != nullptr)
    uihelp::SetControlText(window, kModelLine, Load(text::kMaker) + Load(ModelLineText(context, settings)));

  std::u16string resourceLine;
  // Kept apart from the text itself, because a version string may load as empty and still count.
  // With neither a version nor a product name the control is left alone.
  bool hasResourceLine = false;
  if (GDisplayStringAttribute* version = displayString(attrid::kResourceVersionString)) {
    GResourceStringLoader loader(uihelp::GetResourceInstance());
    resourceLine = loader.LoadFrom(version->GetDisplayString());
    hasResourceLine = true;
  }
  const std::u16string product = Load(text::kProductName);
  if (!product.empty()) {
    resourceLine += u" - " + product;
    hasResourceLine = true;
  }
  if (hasResourceLine) uihelp::SetControlText(window, kResourceVersionLine, resourceLine);

  for (const std::u16string& line : extensionLines_)
    SendDlgItemMessageW(window, kExtensionList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  // The lines have been handed over, so the feature's getters return empty lists from here until
  // the next ShowAbout.
  extensionLines_.clear();
  for (const std::u16string& line : statusLines_)
    SendDlgItemMessageW(window, kStatusList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  statusLines_.clear();
}

INT_PTR GHalvardAboutFeature::AboutBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      // The procedure is static and has no object of its own; this is the pointer ShowAbout
      // passed.
      auto* feature = reinterpret_cast<GHalvardAboutFeature*>(lParam);
      // Without an owner there is nothing to centre on, and the box stays as the template made it.
      if (feature == nullptr || GetParent(window) == nullptr) return 1;
      feature->InitDialog(window);
      return 1;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      HWND logo = GetDlgItem(window, kBoxLogo);
      // Only a request to draw the whole item paints the logo; changes of focus or selection alone
      // leave it as it is.
      if (logo != nullptr && item != nullptr && (item->itemAction & ODA_DRAWENTIRE) != 0)
        uihelp::DrawBitmapInControl(logo, kBoxLogoBitmap, kBoxLogoMask, uihelp::BitmapAlign::Centred,
                                    uihelp::BitmapMode::Transparent);
      return 0;
    }
    case WM_COMMAND:
      // The dialog manager sends IDCANCEL for Esc as well, so the key closes the box just like a
      // button.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(window, LOWORD(wParam));
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

// ---- GAboutLogoWrapper ---------------------------------------------------------------------------------

GAboutLogoWrapper::GAboutLogoWrapper(std::unique_ptr<GHalvardAboutFeature> feature,
                                     std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

GAboutLogoWrapper::~GAboutLogoWrapper() = default;

int16_t GAboutLogoWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_DRAWITEM carries the control's id in wParam and WM_COMMAND carries it in the low word, so
  // one test covers both.
  if (LOWORD(wParam) != kPageLogo) return 0;
  if (message == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (item == nullptr) return 0;
    if ((item->itemAction & ODA_DRAWENTIRE) != 0) {
      uihelp::DrawBitmapInControl(item->hwndItem, kPageLogoBitmap, kPageLogoMask, uihelp::BitmapAlign::LeftCentred,
                                  uihelp::BitmapMode::Transparent);
      return 1;
    }
    // DrawFocusRect inverts the pixels, so a second call with the same rectangle removes the
    // first. The frame covers the left 40 pixels of the button at its full height.
    RECT focus{item->rcItem.left, item->rcItem.top, item->rcItem.left + 40, item->rcItem.bottom};
    DrawFocusRect(item->hDC, &focus);
    return 0;
  }
  // A high word of 0 is a plain click. The cast holds because the constructor accepts only this
  // feature type.
  if (message == WM_COMMAND && HIWORD(wParam) == 0)
    static_cast<GHalvardAboutFeature*>(GetFeature())->ShowAbout(GetDialog(), about::kDialog);
  return 0;
}

// ---- GAboutButtonWrapper -------------------------------------------------------------------------------

GAboutButtonWrapper::GAboutButtonWrapper(std::unique_ptr<GHalvardAboutFeature> feature,
                                         std::span<const GControlEntry> controls)
    : GWrapper(std::move(feature), controls) {}

int16_t GAboutButtonWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && static_cast<int16_t>(LOWORD(wParam)) == GetControlId(0) && HIWORD(wParam) == 0) {
    static_cast<GHalvardAboutFeature*>(GetFeature())->ShowAbout(GetDialog(), about::kDialog);
    // Reached only after the box has closed, since ShowAbout does not return before that.
    SetFocus(GetDlgItem(GetDialog(), GetControlId(0)));
  }
  return 0;
}

// The feature reports kShown in every case, so the button does not depend on any setting.
void GAboutButtonWrapper::InitControls() { SetState(GetFeature()->GetState()); }
