#include "sheetoptions.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "classes.h"
#include "filebytes.h"
#include "printjob.h"
#include "prnsetup.h"
#include "uilibrary.h"
#include "core/assoc.h"
#include "core/attrib.h"
#include "core/modelrec.h"
#include "core/valattr.h"
#include "printer/jobutil.h"
#include "runtime/media.h"
#include "winplat/control.h"
#include "winplat/dialogcontrol.h"
#include "winplat/sheetcontrol.h"
#include "winplat/unicode.h"
#include "winplat/window.h"

namespace drvhost {
namespace {

// ---- the document sheet's pages and controls that the options set ---------------------------------------

constexpr char16_t kBasicsPage[] = u"Basics";
constexpr char16_t kPaperPage[] = u"Paper";
constexpr char16_t kFinishingPage[] = u"Finishing";
constexpr char16_t kEffectsPage[] = u"Effects";
constexpr char16_t kQualityDetailsDialog[] = u"Print Quality Details";  // opened by the Paper page's Details...

// A control by its id (as `properties --set` names it: "Effects/6021") and the label the page shows
// beside it, which a refusal names.
struct SheetControl {
  const char16_t* id;
  const char* label;
};

// The Paper page.
constexpr SheetControl kPaperSize{u"2015", "Size is"};
constexpr SheetControl kPaperType{u"2018", "Type is"};
constexpr SheetControl kPaperSource{u"2020", "Source is"};
constexpr SheetControl kDifferentPaper{u"2022", "Use Different Paper/Covers"};
// The page group the page shows the paper of: "Front Cover", "Back Cover", "Last Page" (a choice of view).
constexpr SheetControl kPageGroup{u"11553", "Use Different Paper/Covers"};
constexpr SheetControl kAddCover{u"11554", "Add Blank or Preprinted Cover"};
constexpr SheetControl kQualityDetails{u"3034", "Details..."};
// The Print Quality Details dialog: the rendering modes' buttons by the mode's number, and the raster
// compression.
constexpr SheetControl kRenderModes[] = {{u"9021", "Automatic"},
                                         {u"9022", "Send Graphics as Vector"},
                                         {u"9023", "Send Graphics as Raster"},
                                         {u"9024", "Send Page as Raster"}};
constexpr SheetControl kRasterCompression{u"1005", "Raster Compression"};
// The Finishing page.
constexpr SheetControl kBothSides{u"3011", "Print on Both Sides"};
constexpr SheetControl kBookletPrinting{u"3025", "Booklet Printing"};
constexpr SheetControl kBorders{u"3019", "Print Page Borders"};
constexpr SheetControl kNupOrder{u"3041", "Page Order"};
// The Effects page.
constexpr SheetControl kWatermarks{u"6011", "Watermarks"};
constexpr SheetControl kScale{u"6021", "% of Normal Size"};
constexpr SheetControl kPrintDocumentOn{u"6024", "Print Document On"};
constexpr SheetControl kPrintDocumentOnSize{u"6033", "Print Document On"};
constexpr SheetControl kScaleToFit{u"6034", "Scale to Fit"};
// The Basics page.
constexpr SheetControl kOrderedPrinting{u"1025", "Ordered Printing"};

// The items and words of the options' values, by the value's number.
constexpr const char16_t* kNupOrderItems[] = {u"Right, then Down", u"Down, then Right", u"Left, then Down",
                                              u"Down, then Left"};
constexpr const char* kNupOrderWords[] = {"right-down", "down-right", "left-down", "down-left"};
constexpr const char16_t* kCompressionItems[] = {u"Automatic", u"Best Quality", u"Maximum Compression"};
constexpr const char* kRenderModeWords[] = {"automatic", "vector", "graphics", "all"};
constexpr const char* kCompressionWords[] = {"auto", "lossless", "maximum"};

// ---- setting and checking the controls ------------------------------------------------------------------

// What a control shows, as a --set names it: a box's "1" or "0", the item a list shows, an edit's text, a
// bar's position.
std::u16string ShownValue(const winplat::control::WindowView& view) {
  const std::u16string& kind = view.className;
  if (kind == u"Button") return view.checked == BST_CHECKED ? u"1" : u"0";
  if (kind == u"ComboBox" || kind == u"ListBox") {
    return view.selection >= 0 && static_cast<size_t>(view.selection) < view.items.size()
               ? view.items[static_cast<size_t>(view.selection)]
               : std::u16string();
  }
  if (kind == u"msctls_updown32" || kind == u"msctls_trackbar32" || kind == u"ScrollBar")
    return winplat::Utf8ToUtf16(std::to_string(view.position));
  return view.text;
}

// One control an option of the print command sets, on a page of the document sheet or on a modal dialog
// one of its buttons opens.
struct ControlChoice {
  std::u16string control;  // by the naming rule
  std::string label;       // as the page shows it, for the message
  std::function<std::u16string(HWND dialog)> value;  // worked out when the step runs, from what the sheet shows then
  // A choice of view (the page group the Paper page shows): set again before the check at the end, not
  // checked itself.
  bool view = false;
};

ControlChoice Choose(const SheetControl& control, std::function<std::u16string(HWND dialog)> value, bool view = false) {
  return {control.id, control.label, std::move(value), view};
}

std::function<std::u16string(HWND)> Fixed(std::u16string value) {
  return [value = std::move(value)](HWND) { return value; };
}

// An option of the print command as the sheet takes it: its controls, set in order on one page.
struct SheetChoice {
  std::string option;      // as given on the command line: "--scale 50"
  std::u16string page;     // the page's title
  std::vector<ControlChoice> controls = {};
  std::u16string dialog = {};  // the caption of the modal dialog that holds the controls, when they are on one
  std::u16string opener = {};  // the page's button that opens it
};

// What the plan's steps share: the first choice the sheet did not take, and what earlier steps read.
struct SheetChoiceRun {
  std::string failure;
  std::u16string paperShown;  // the Paper page's size
  bool twoSided = false;      // the Finishing page prints on both sides
};

std::string Quoted(const std::u16string& text) { return "\"" + winplat::Utf16ToUtf8(text) + "\""; }

// A message box as a refusal names it on one line: its caption and its text, line ends as blanks.
std::string BoxOnOneLine(const winplat::control::MessageBoxRecord& box) {
  std::string text = winplat::Utf16ToUtf8(box.text);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return Quoted(box.caption) + ": \"" + text + "\"";
}

std::string ItemsOf(const winplat::control::WindowView& view) {
  std::string items;
  for (const std::u16string& item : view.items) items += (items.empty() ? "" : ", ") + Quoted(item);
  return items;
}

// Sets the choice's controls on the dialog (a page, or a modal dialog) as a user sets them: a control that
// shows the value already is left as it is; one the page hides or greys (with the message of the tip beside
// it, where the page shows one), a value it does not offer, and a message box the sheet answers the choice
// with refuse the option.
void SetControls(HWND dialog, const SheetChoice& choice, const std::string& where, SheetChoiceRun* run) {
  for (const ControlChoice& control : choice.controls) {
    if (!run->failure.empty()) return;
    const std::u16string value = control.value(dialog);
    HWND found = winplat::control::FindControl(dialog, control.control);
    winplat::control::WindowView view;
    if (found == nullptr || !winplat::control::ViewWindow(found, view)) {
      run->failure = choice.option + " is refused: " + where + " has no \"" + control.label + "\"";
      return;
    }
    if (ShownValue(view) == value && !control.view) continue;
    if (!view.visible || !view.enabled) {
      // The tip the sheet shows beside the control says why.
      const std::string tip = TipBeside(dialog, found);
      run->failure = choice.option + " is refused: " + where + (view.visible ? " greys" : " hides") + " \"" +
                     control.label + "\"" + (tip.empty() ? "" : ": \"" + tip + "\"");
      return;
    }
    const size_t boxes = winplat::control::MessageBoxes().size();
    const std::string failed = winplat::control::RunActions(dialog, {winplat::control::Action::Set(control.control, value)});
    if (!failed.empty()) {
      run->failure = choice.option + " is refused: " + where + " does not offer " + Quoted(value) + " for \"" +
                     control.label + "\"" + (view.items.empty() ? "" : " (it offers " + ItemsOf(view) + ")");
      return;
    }
    const auto shown = winplat::control::MessageBoxes();
    if (shown.size() > boxes) {
      run->failure = choice.option + " is refused: the document sheet answers it with the message box " +
                     BoxOnOneLine(shown[boxes]);
      return;
    }
  }
}

// Checks, once every choice is made, that the page still shows each of the choice's values: a later
// choice that made the sheet change an earlier one, or a value the page took and then moved (a scale it
// keeps within its range), refuses the option.
void CheckControls(HWND dialog, const SheetChoice& choice, const std::string& where, SheetChoiceRun* run) {
  for (const ControlChoice& control : choice.controls) {
    if (!run->failure.empty()) return;
    const std::u16string value = control.value(dialog);
    if (control.view) {
      winplat::control::RunActions(dialog, {winplat::control::Action::Set(control.control, value)});
      continue;
    }
    HWND found = winplat::control::FindControl(dialog, control.control);
    winplat::control::WindowView view;
    if (found == nullptr || !winplat::control::ViewWindow(found, view)) continue;
    const std::u16string shown = ShownValue(view);
    if (shown != value) {
      run->failure = choice.option + " is refused: " + where + " shows " + Quoted(shown) + " for \"" + control.label +
                     "\", not " + Quoted(value) + (view.visible && view.enabled ? "" : " (the control is greyed)");
    }
  }
}

// ---- the values as the pages show them -------------------------------------------------------------------

// The page labels of the host's paper names, as the Paper page's size list and the booklet's sheets show
// them.
std::u16string PaperLabel(const std::string& name) {
  constexpr std::pair<const char*, const char16_t*> kLabels[] = {{"letter", u"Letter"}, {"legal", u"Legal"},
                                                                {"executive", u"Executive"}, {"a4", u"A4"},
                                                                {"a5", u"A5"}, {"b5-jis", u"B5 (JIS)"}};
  for (const auto& [host, label] : kLabels) {
    if (name == host) return label;
  }
  return winplat::Utf8ToUtf16(name);
}

std::u16string TrayLabel(int16_t tray) {
  for (const TrayName& name : TrayNames()) {
    if (name.tray == tray) return name.shown;
  }
  return winplat::Utf8ToUtf16(std::to_string(tray));
}

std::string TrayWord(int16_t tray) {
  for (const TrayName& name : TrayNames()) {
    if (name.tray == tray) return name.name;
  }
  return std::to_string(tray);
}

// The item of the Paper page's type list for a media type of the model: the item whose data is the
// type's string id. Empty when the list has none.
std::u16string TypeItem(HWND page, int16_t stringId) {
  HWND list = winplat::control::FindControl(page, kPaperType.id);
  winplat::control::WindowView view;
  if (list == nullptr || !winplat::control::ViewWindow(list, view)) return {};
  for (size_t i = 0; i < view.items.size(); ++i) {
    if (SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == stringId) return view.items[i];
  }
  return {};
}

using TypeIds = std::vector<std::pair<std::string, int16_t>>;

// The string ids of the model's media types by their names (the keys of the Paper page's type list).
TypeIds MediaTypeIds(std::span<const uint8_t> model, std::string* error, bool* read) {
  TypeIds ids;
  *read = ReadPrinterSettings(kPrinterName, model, error, [&](GObject* printer) {
    GObject* list = printer != nullptr ? printer->FindById(attrid::kMediaTypeNames) : nullptr;
    if (list == nullptr) return;
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it && it->Next()) {
      auto* entry = dynamic_cast<MPersistentAssociation*>(it->Current());
      auto* name = entry != nullptr ? dynamic_cast<GStringAttribute*>(entry->GetValue()) : nullptr;
      if (name == nullptr) continue;
      int32_t id = -1;
      if (auto* number = dynamic_cast<GPersistableLong*>(entry->GetKey())) id = number->GetValue();
      if (auto* number = dynamic_cast<GValueAttribute*>(entry->GetKey())) id = number->GetValue();
      if (id > 0 && id <= INT16_MAX) ids.emplace_back(name->GetString(), static_cast<int16_t>(id));
    }
  });
  return ids;
}

// The DEVMODE's choices that the sheets of some page languages have no control for.
struct UnshownSettings {
  int16_t renderMode = -1;
  int16_t rasterCompression = -1;
};

// ---- the options, each with the page and controls that take it -------------------------------------------

// What the table's rows read to make their choices.
struct ChoiceInput {
  const Options& options;
  const TypeIds& typeIds;
  const UnshownSettings& unshown;
  const std::shared_ptr<SheetChoiceRun>& run;
};

// The Paper page's controls of a page group (a cover, the last sheet) with its own tray and type.
void AddPaperGroup(SheetChoice* choice, const char16_t* group, std::optional<int16_t> tray, const std::string& type,
                   const TypeIds& typeIds, bool cover) {
  choice->controls.push_back(Choose(kDifferentPaper, Fixed(u"1")));
  choice->controls.push_back(Choose(kPageGroup, Fixed(group), true));
  if (cover) choice->controls.push_back(Choose(kAddCover, Fixed(u"1")));
  if (tray) choice->controls.push_back(Choose(kPaperSource, Fixed(TrayLabel(*tray))));
  if (!type.empty()) {
    int16_t id = -1;
    for (const auto& [name, number] : typeIds) {
      if (name == type) id = number;
    }
    choice->controls.push_back(Choose(kPaperType, [id, type](HWND page) {
      const std::u16string item = TypeItem(page, id);
      return item.empty() ? winplat::Utf8ToUtf16(type) : item;
    }));
  }
}

std::string CoverWord(const Cover& cover) {
  return cover.firstPagePaper ? "first" : TrayWord(cover.tray) + (cover.mediaType.empty() ? "" : "," + cover.mediaType);
}

// The rows' makers: each writes the option's words and its controls' values into the choice, or answers
// false with the message when no page of the language's sheet offers the value. A choice left without
// controls is one the DEVMODE holds already.

bool InnerBookletOrder(const ChoiceInput&, SheetChoice*, std::string* error) {
  *error = "--booklet-order inner is refused: no page of the document sheet offers it (a booklet prints its "
           "outermost sheet first)";
  return false;
}

bool Booklet(const ChoiceInput& in, SheetChoice* choice, std::string*) {
  const Options& options = in.options;
  choice->option = std::string("--booklet ") + (options.booklet == 2 ? "right" : "left");
  if (!options.bookletPaper.empty()) choice->option += " --booklet-paper " + options.bookletPaper;
  choice->controls.push_back(Choose(kBothSides, Fixed(u"1")));
  const std::u16string binding = options.booklet == 2 ? u" (Right Binding)" : u" (Left Binding)";
  choice->controls.push_back(Choose(kBookletPrinting, [run = in.run, paper = options.bookletPaper, binding](HWND) {
    return (paper.empty() ? run->paperShown : PaperLabel(paper)) + binding;
  }));
  return true;
}

bool NupOrder(const ChoiceInput& in, SheetChoice* choice, std::string*) {
  const auto order = static_cast<size_t>(std::clamp<int16_t>(in.options.nupOrder, 0, 3));
  choice->option = std::string("--nup-order ") + kNupOrderWords[order];
  choice->controls.push_back(Choose(kNupOrder, Fixed(kNupOrderItems[order])));
  return true;
}

bool Borders(const ChoiceInput& in, SheetChoice* choice, std::string*) {
  choice->option = "--borders";
  choice->controls.push_back(Choose(kBorders, Fixed(in.options.borders ? u"1" : u"0")));
  return true;
}

bool FrontCover(const ChoiceInput& in, SheetChoice* choice, std::string*) {
  const Cover& cover = *in.options.frontCover;
  choice->option = "--front-cover " + CoverWord(cover);
  AddPaperGroup(choice, u"Front Cover", cover.tray, cover.mediaType, in.typeIds, true);
  return true;
}

bool BackCover(const ChoiceInput& in, SheetChoice* choice, std::string*) {
  const Cover& cover = *in.options.backCover;
  choice->option = "--back-cover " + CoverWord(cover);
  const bool first = cover.firstPagePaper;
  AddPaperGroup(choice, u"Back Cover", first ? std::nullopt : std::optional<int16_t>(cover.tray),
                first ? std::string() : cover.mediaType, in.typeIds, true);
  return true;
}

bool LastPage(const ChoiceInput& in, SheetChoice* choice, std::string*) {
  const Options& options = in.options;
  if (options.lastPageSource) choice->option = "--last-page-source " + TrayWord(*options.lastPageSource);
  if (!options.lastPageType.empty())
    choice->option += (choice->option.empty() ? "" : " ") + std::string("--last-page-type ") + options.lastPageType;
  AddPaperGroup(choice, u"Last Page", options.lastPageSource, options.lastPageType, in.typeIds, false);
  return true;
}

bool FitTo(const ChoiceInput& in, SheetChoice* choice, std::string*) {
  choice->option = "--fit-to " + in.options.fitTo;
  choice->controls = {Choose(kPrintDocumentOn, Fixed(u"1")),
                      Choose(kPrintDocumentOnSize, Fixed(PaperLabel(in.options.fitTo))),
                      Choose(kScaleToFit, Fixed(u"1"))};
  return true;
}

bool Scale(const ChoiceInput& in, SheetChoice* choice, std::string*) {
  choice->option = "--scale " + std::to_string(in.options.scale);
  choice->controls.push_back(Choose(kScale, Fixed(winplat::Utf8ToUtf16(std::to_string(in.options.scale)))));
  return true;
}

bool Watermark(const ChoiceInput& in, SheetChoice* choice, std::string*) {
  choice->option = "--watermark " + in.options.watermark;
  choice->controls.push_back(Choose(kWatermarks, Fixed(winplat::Utf8ToUtf16(in.options.watermark))));
  return true;
}

bool PageOrder(const ChoiceInput& in, SheetChoice* choice, std::string*) {
  // Ordered Printing prints a one-sided job back to front; where two-sided printing forces it on (the
  // sheets stack in order), the job prints front to back and cannot be turned round.
  const bool back = *in.options.pageOrder == 1;
  choice->option = std::string("--page-order ") + (back ? "back" : "front");
  choice->controls.push_back(Choose(kOrderedPrinting, [back](HWND page) {
    winplat::control::WindowView view;
    HWND box = winplat::control::FindControl(page, kOrderedPrinting.id);
    const bool forced =
        box != nullptr && winplat::control::ViewWindow(box, view) && !view.enabled && view.checked == BST_CHECKED;
    return std::u16string(forced != back ? u"1" : u"0");
  }));
  return true;
}

// The rendering mode has a control on the PCL 5e printer's sheet only.
bool RenderMode(const ChoiceInput& in, SheetChoice* choice, std::string* error) {
  const int16_t asked = *in.options.renderMode;
  const auto mode = static_cast<size_t>(std::clamp<int16_t>(asked, 0, 3));
  choice->option = std::string("--render-mode ") + kRenderModeWords[mode];
  if (in.options.language == Language::kPcl5) {
    choice->controls.push_back(Choose(kRenderModes[mode], Fixed(u"1")));
    return true;
  }
  if (in.unshown.renderMode == asked) return true;
  const int16_t held = in.unshown.renderMode;
  *error = choice->option + " is refused: no page of the " +
           (in.options.language == Language::kPclXl ? "PCL XL" : "PostScript") +
           " printer's document sheet offers a rendering mode" +
           (held >= 0 && held <= 3 ? std::string(" (its jobs print as the DEVMODE says: ") + kRenderModeWords[held] + ")"
                                   : std::string());
  return false;
}

// The raster compression has a control on the PCL XL printer's sheet only.
bool RasterCompression(const ChoiceInput& in, SheetChoice* choice, std::string* error) {
  const int16_t asked = *in.options.rasterCompression;
  const auto compression = static_cast<size_t>(std::clamp<int16_t>(asked, 0, 2));
  choice->option = std::string("--raster-compression ") + kCompressionWords[compression];
  if (in.options.language == Language::kPclXl) {
    choice->controls.push_back(Choose(kRasterCompression, Fixed(kCompressionItems[compression])));
    return true;
  }
  if (in.unshown.rasterCompression == asked) return true;
  *error = choice->option + " is refused: no page of the " +
           (in.options.language == Language::kPcl5 ? "PCL 5e" : "PostScript") +
           " printer's document sheet offers a raster compression";
  return false;
}

// A print option as the document sheet takes it: whether the options ask for it, the page (and the modal
// dialog one of its buttons opens) that holds its controls, and the maker of its words and values.
struct OptionOnSheet {
  const char* option;  // for the reader
  bool (*asked)(const Options& options);
  const char16_t* page;
  bool (*make)(const ChoiceInput& in, SheetChoice* choice, std::string* error);
  const char16_t* dialog = nullptr;  // the caption of the modal dialog that holds the controls
  const SheetControl* opener = nullptr;  // the page's button that opens it
};

// The options in the order a user sets them: the Finishing page (two-sided booklet, then the pages on the
// sheet), the Paper page's covers and last sheet, the Effects page, the Basics page's order (which follows
// the two-sided choice) and the Print Quality Details.
constexpr OptionOnSheet kOptionsOnSheet[] = {
    {"--booklet-order inner", [](const Options& o) { return o.bookletOrder && *o.bookletOrder != 2; }, kFinishingPage,
     InnerBookletOrder},
    {"--booklet", [](const Options& o) { return o.booklet != 0; }, kFinishingPage, Booklet},
    {"--nup-order", [](const Options& o) { return Chosen(o, "--nup-order", &Options::nupOrder); }, kFinishingPage,
     NupOrder},
    {"--borders", [](const Options& o) { return Chosen(o, "--borders", &Options::borders); }, kFinishingPage, Borders},
    {"--front-cover", [](const Options& o) { return o.frontCover.has_value(); }, kPaperPage, FrontCover},
    {"--back-cover", [](const Options& o) { return o.backCover.has_value(); }, kPaperPage, BackCover},
    {"--last-page-source, --last-page-type",
     [](const Options& o) { return o.lastPageSource.has_value() || !o.lastPageType.empty(); }, kPaperPage, LastPage},
    {"--fit-to", [](const Options& o) { return !o.fitTo.empty(); }, kEffectsPage, FitTo},
    {"--scale", [](const Options& o) { return Chosen(o, "--scale", &Options::scale); }, kEffectsPage, Scale},
    {"--watermark", [](const Options& o) { return !o.watermark.empty(); }, kEffectsPage, Watermark},
    {"--page-order", [](const Options& o) { return o.pageOrder.has_value(); }, kBasicsPage, PageOrder},
    {"--render-mode", [](const Options& o) { return o.renderMode.has_value(); }, kPaperPage, RenderMode,
     kQualityDetailsDialog, &kQualityDetails},
    {"--raster-compression", [](const Options& o) { return o.rasterCompression.has_value(); }, kPaperPage,
     RasterCompression, kQualityDetailsDialog, &kQualityDetails},
};

// The print command's own options as the document sheet takes them, in the table's order. An option with
// no control on any page of the language's sheet is refused unless the DEVMODE holds its value already:
// false, with the message.
bool SheetChoices(const ChoiceInput& in, std::vector<SheetChoice>* choices, std::string* error) {
  for (const OptionOnSheet& row : kOptionsOnSheet) {
    if (!row.asked(in.options)) continue;
    SheetChoice choice{"", row.page};
    if (row.dialog != nullptr) {
      choice.dialog = row.dialog;
      choice.opener = row.opener->id;
    }
    if (!row.make(in, &choice, error)) return false;
    if (!choice.controls.empty()) choices->push_back(std::move(choice));
  }
  return true;
}

// Whether every page group's paper type in the DEVMODE's settings (the pages', the first, other and last
// sheets' and the covers') is plain paper, or none is named.
bool OnlyPlainPaper(GObject* settings) {
  constexpr std::string_view kPlain = "Plain";
  if (const GMedia* media = FindKind<GMedia>(settings, attrid::kMedia); media != nullptr) {
    const std::string type = media->GetTypeName();
    if (!type.empty() && type != kPlain) return false;
  }
  for (int32_t id : {attrid::kMediaType, attrid::kFrontCoverMediaType, attrid::kBackCoverMediaType,
                     attrid::kLastPageMediaType, attrid::kOtherMediaType}) {
    std::string type;
    if (jobutil::ReadString(settings, id, type) && !type.empty() && type != kPlain) return false;
  }
  return true;
}

}  // namespace

bool SheetRefusesTwoSided(const Options& options, const std::string& modelFile, const UILibrary& ui,
                          const std::vector<uint8_t>& devMode, std::string* error, bool forSize) {
  if (options.duplex == Duplex::kNone) return false;
  // Plain paper takes two sides wherever the sheet offers them: the sheet is asked only for another type,
  // for a size the driver refused, or where the driver's settings of the DEVMODE print one side of the two
  // asked (a printer with neither its duplex unit nor manual duplex, whose sheet hides them).
  HostClasses classes;
  const std::vector<uint8_t> model = ReadFileBytes(modelFile);
  bool plain = true, dropped = false;
  std::vector<uint8_t> unchanged;
  std::string ignored;
  const auto read = [&](GObject* settings) {
    plain = OnlyPlainPaper(settings);
    dropped = jobutil::ValueOr(settings, attrid::kDuplex, 0) == 0;
  };
  if (model.empty() || !ChangeDevMode(kPrinterName, model, devMode, read, &unchanged, &ignored) ||
      (plain && !forSize && !dropped)) {
    return false;
  }
  // What the Finishing page shows of Print on Both Sides on the DEVMODE, and the tip beside it; the sheet is
  // then cancelled.
  auto shown = std::make_shared<std::optional<std::string>>();  // the refusal, when the page does not offer it
  winplat::control::SheetPlan plan;
  plan.ok = false;
  plan.actions.push_back(winplat::control::Action::Page(kFinishingPage));
  plan.actions.push_back(winplat::control::Action::Run([shown, dropped](HWND page) {
    HWND box = winplat::control::FindControl(page, kBothSides.id);
    winplat::control::WindowView view;
    if (box == nullptr || !winplat::control::ViewWindow(box, view)) return;
    if (view.visible && view.enabled) return;
    const std::string tip = TipBeside(page, box);
    *shown = std::string(view.visible ? " greys" : " hides") + " \"" + kBothSides.label + "\"" +
             (tip.empty() ? "" : ": \"" + tip + "\"");
    if (!view.visible && dropped) **shown += ", as the printer has neither its duplex unit nor manual two-sided printing";
  }));
  Options sheet = options;
  sheet.device = false;
  std::vector<uint8_t> result;
  bool applied = false;
  const bool ran = RunSheet(sheet, ui, devMode, plan, &result, &applied, &ignored);
  winplat::control::TakeQueuedMessageBoxAnswers();
  if (!ran || !shown->has_value()) return false;
  const char* const sides = options.duplex == Duplex::kShortEdge ? "short" : "long";
  *error = (forSize ? "--paper " + options.paper + " " : "") +
           (options.mediaType.empty() || (plain && forSize) ? "" : "--media-type " + options.mediaType + " ") +
           "--duplex " + sides + " is refused: the Finishing page" + **shown;
  return true;
}

bool SetPrintOptionsOnSheet(const Options& options, const std::string& modelFile, const std::string& uiLibrary,
                            std::vector<uint8_t>* devMode, std::string* error, bool* refused) {
  HostClasses classes;
  const std::vector<uint8_t> model = ReadFileBytes(modelFile);
  if (model.empty()) {
    *error = "cannot read the driver data file " + modelFile;
    return false;
  }
  bool read = false;
  const TypeIds typeIds = MediaTypeIds(model, error, &read);
  if (!read) return false;
  // What the DEVMODE holds of the choices the language's sheet has no control for.
  UnshownSettings unshown;
  std::vector<uint8_t> unchanged;
  if (!ChangeDevMode(kPrinterName, model, *devMode, [&](GObject* settings) {
        GObject* document = settings->FindById(attrid::kPrintingDocument);
        if (auto* mode = FindKind<GValueAttribute>(document, attrid::kRenderMode)) unshown.renderMode = mode->GetValue();
        if (auto* compression = FindKind<GValueAttribute>(document, attrid::kRasterCompression))
          unshown.rasterCompression = compression->GetValue();
      }, &unchanged, error)) {
    return false;
  }
  auto run = std::make_shared<SheetChoiceRun>();
  std::vector<SheetChoice> choices;
  if (!SheetChoices({options, typeIds, unshown, run}, &choices, error)) {
    *refused = true;
    return false;
  }
  if (choices.empty()) return true;
  UILibrary ui(options, modelFile, uiLibrary, error, false);
  if (!ui.Loaded()) return false;
  using winplat::control::Action;
  winplat::control::SheetPlan plan;
  plan.actions.push_back(Action::Page(kPaperPage));
  plan.actions.push_back(Action::Run([run](HWND page) {
    winplat::control::WindowView view;
    HWND size = winplat::control::FindControl(page, kPaperSize.id);
    if (size != nullptr && winplat::control::ViewWindow(size, view)) run->paperShown = ShownValue(view);
  }));
  for (const SheetChoice& choice : choices) {
    const std::string where = "the " + winplat::Utf16ToUtf8(choice.page) + " page";
    plan.actions.push_back(Action::Page(choice.page));
    if (choice.dialog.empty()) {
      plan.actions.push_back(Action::Run([run, choice, where](HWND page) { SetControls(page, choice, where, run.get()); }));
      continue;
    }
    // Controls of a modal dialog: set when its button opens it, which is then closed with OK.
    plan.actions.push_back(Action::Run([run, choice, where](HWND page) {
      if (!run->failure.empty()) return;
      const std::string dialog = "the " + Quoted(choice.dialog) + " dialog";
      winplat::control::QueueDialogActionsByCaption(
          choice.dialog, {Action::Run([run, choice, dialog](HWND opened) { SetControls(opened, choice, dialog, run.get()); }),
                          Action::Press(u"OK")});
      const std::string failed = winplat::control::RunActions(page, {Action::Press(choice.opener)});
      if (!failed.empty() && run->failure.empty()) run->failure = choice.option + " is refused: " + where + ": " + failed;
    }));
  }
  for (const SheetChoice& choice : choices) {
    if (!choice.dialog.empty()) continue;
    const std::string where = "the " + winplat::Utf16ToUtf8(choice.page) + " page";
    // The page is left first: a page takes what was typed into it (and keeps it in its range) when it is
    // left.
    plan.actions.push_back(Action::Page(choice.page == kBasicsPage ? kPaperPage : kBasicsPage));
    plan.actions.push_back(Action::Page(choice.page));
    plan.actions.push_back(Action::Run([run, choice, where](HWND page) { CheckControls(page, choice, where, run.get()); }));
  }
  const size_t boxesBefore = winplat::control::MessageBoxes().size();
  const size_t sheetsBefore = winplat::control::Sheets().size();
  std::vector<uint8_t> result;
  bool applied = false;
  if (!RunSheet(options, ui, *devMode, plan, &result, &applied, error)) return false;
  std::string failure = run->failure;
  const std::vector<winplat::control::SheetRecord> sheets = winplat::control::Sheets();
  if (failure.empty() && sheets.size() > sheetsBefore && !sheets.back().failure.empty())
    failure = "the document sheet did not take the options: " + sheets.back().failure;
  const auto boxes = winplat::control::MessageBoxes();
  if (failure.empty() && boxes.size() > boxesBefore) {
    failure = "the options are refused: the document sheet answers them with the message box " +
              BoxOnOneLine(boxes[boxesBefore]);
  }
  if (failure.empty() && !applied) failure = "the options are refused: the document sheet did not take them";
  // Whatever was queued for a dialog that did not open goes with this sheet.
  winplat::control::TakeQueuedMessageBoxAnswers();
  if (!failure.empty()) {
    *error = failure;
    *refused = true;
    return false;
  }
  DEVMODEW head{};
  if (result.size() >= sizeof head) std::memcpy(&head, result.data(), sizeof head);
  if (head.dmSize == 0 || result.size() < size_t{head.dmSize} + head.dmDriverExtra) {
    *error = "the document sheet wrote no DEVMODE";
    return false;
  }
  *devMode = std::move(result);
  return true;
}

}  // namespace drvhost
