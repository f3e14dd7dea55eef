#include "options.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <utility>

#include "capsrun.h"
#include "filebytes.h"

namespace drvhost {

const std::vector<PaperName>& PaperNames() {
  // The driver's paper codes of the sizes the sample job is worth printing on.
  static const std::vector<PaperName> names = {
      {"letter", 1}, {"legal", 6}, {"executive", 17}, {"a4", 23}, {"a5", 27}, {"b5-jis", 40},
  };
  return names;
}

std::optional<int16_t> PaperCode(const std::string& name) {
  for (const auto& paper : PaperNames()) {
    if (name == paper.name) return paper.code;
  }
  return std::nullopt;
}

const std::vector<TrayName>& TrayNames() {
  // The model's trays: automatic selection, the first and the optional second tray, the envelope feeder.
  static const std::vector<TrayName> names = {{"auto", 19, u"Automatically Select"},
                                                     {"tray1", 6, u"Tray 1"},
                                                     {"tray2", 1, u"Tray 2"},
                                                     {"envelope", 5, u"Envelope Feeder"}};
  return names;
}

std::optional<int16_t> TrayCode(const std::string& name) {
  for (const auto& tray : TrayNames()) {
    if (name == tray.name) return tray.tray;
  }
  return std::nullopt;
}

const std::vector<QualityName>& QualityNames() {
  // The print-quality codes of the DEVMODE, which the model's resolution list gives their resolutions.
  static const std::vector<QualityName> names = {{"draft", -1}, {"low", -2}, {"medium", -3}, {"high", -4}};
  return names;
}

const std::vector<std::string>& PrinterNames() {
  static const std::vector<std::string> names = {"5150", "5150dt", "5150dtn"};
  return names;
}

std::string ModelEntryName(const std::string& printer) { return "QX Trevan " + printer; }

namespace {

// ---- the commands ---------------------------------------------------------------------------------------

// The commands by name (print is the command without a name).
constexpr std::pair<const char*, Command> kCommands[] = {{"caps", Command::kCaps},
                                                         {"devmode", Command::kDevMode},
                                                         {"convert", Command::kConvert},
                                                         {"check", Command::kCheck},
                                                         {"properties", Command::kProperties},
                                                         {"install", Command::kInstall},
                                                         {"remove", Command::kRemove}};
constexpr Command kEveryCommand[] = {Command::kPrint, Command::kCaps,       Command::kDevMode, Command::kConvert,
                                     Command::kCheck, Command::kProperties, Command::kInstall, Command::kRemove};

const char* CommandName(Command command) {
  for (const auto& [name, value] : kCommands) {
    if (value == command) return name;
  }
  return "print";
}

// A set of commands, one bit each.
using Commands = unsigned;
constexpr Commands Bit(Command command) { return 1u << static_cast<unsigned>(command); }
constexpr Commands kPrint = Bit(Command::kPrint);
constexpr Commands kEvery = Bit(Command::kPrint) | Bit(Command::kCaps) | Bit(Command::kDevMode) |
                            Bit(Command::kConvert) | Bit(Command::kCheck) | Bit(Command::kProperties) |
                            Bit(Command::kInstall) | Bit(Command::kRemove);
// Every command that talks to the printer (remove only deletes it).
constexpr Commands kPrinterCommands = kEvery & ~Bit(Command::kRemove);
// What a print dialog sets: printed, and written into a DEVMODE by devmode.
constexpr Commands kDialogCommands = kPrint | Bit(Command::kDevMode);
constexpr Commands kSheet = Bit(Command::kProperties);

// ---- the values ---------------------------------------------------------------------------------------

// A word of an option's value and the number it stands for.
struct Choice {
  const char* word;
  int16_t value;
};
using Choices = std::span<const Choice>;

Choices Papers() {
  static const std::vector<Choice> choices = [] {
    std::vector<Choice> made;
    for (const auto& paper : PaperNames()) made.push_back({paper.name, paper.code});
    return made;
  }();
  return choices;
}

Choices Trays() {
  static const std::vector<Choice> choices = [] {
    std::vector<Choice> made;
    for (const auto& tray : TrayNames()) made.push_back({tray.name, tray.tray});
    return made;
  }();
  return choices;
}

Choices Qualities() {
  static const std::vector<Choice> choices = [] {
    std::vector<Choice> made;
    for (const auto& quality : QualityNames()) made.push_back({quality.name, quality.code});
    return made;
  }();
  return choices;
}

Choices Printers() {
  static const std::vector<Choice> choices = [] {
    std::vector<Choice> made;
    for (const auto& printer : PrinterNames()) made.push_back({printer.c_str(), 0});
    return made;
  }();
  return choices;
}

template <const auto& kList>
Choices Listed() {
  return kList;
}

constexpr Choice kOrientations[] = {{"portrait", 0}, {"landscape", 1}};
constexpr Choice kDuplexes[] = {{"none", static_cast<int16_t>(Duplex::kNone)},
                                {"long", static_cast<int16_t>(Duplex::kLongEdge)},
                                {"short", static_cast<int16_t>(Duplex::kShortEdge)}};
constexpr Choice kLanguages[] = {{"pclxl", static_cast<int16_t>(Language::kPclXl)},
                                 {"pcl5", static_cast<int16_t>(Language::kPcl5)},
                                 {"ps", static_cast<int16_t>(Language::kPostScript)}};
constexpr Choice kPagesPerSheet[] = {{"1", 1}, {"2", 2}, {"4", 4}, {"6", 6}, {"9", 9}, {"16", 16}};
constexpr Choice kNupOrders[] = {{"right-down", 0}, {"down-right", 1}, {"left-down", 2}, {"down-left", 3}};
constexpr Choice kRenderModes[] = {{"vector", 1}, {"graphics", 2}, {"all", 3}};
constexpr Choice kCompressions[] = {{"auto", 0}, {"lossless", 1}, {"maximum", 2}};
constexpr Choice kPageOrders[] = {{"front", 0}, {"back", 1}};
constexpr Choice kYesNo[] = {{"yes", 1}, {"no", 0}};
constexpr Choice kColours[] = {{"colour", 0}, {"grey", 1}};
constexpr Choice kBindings[] = {{"left", 1}, {"right", 2}};
constexpr Choice kBookletOrders[] = {{"inner", 1}, {"outer", 2}};
// The buttons of a message box, by the numbers the box answers (IDOK, IDCANCEL, IDYES, IDNO).
constexpr Choice kAnswers[] = {{"ok", 1}, {"cancel", 2}, {"yes", 6}, {"no", 7}};

// The words of the choices: "a|b|c" for the help, "a, b or c" for a message.
std::string Words(Choices choices, const char* between, const char* last) {
  std::string text;
  for (size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) text += i + 1 == choices.size() ? last : between;
    text += choices[i].word;
  }
  return text;
}

// A name as the dialogs take it (media types, watermarks): printable ASCII, 1 to 63 characters.
bool IsDialogName(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// ---- the table ------------------------------------------------------------------------------------------

enum class Form {
  kFlag,    // no value
  kChoice,  // one word of its choices
  kNumber,  // a whole number from min to max
  kText,    // text that `take` checks and stores
};

struct OptionSpec {
  const char* name;
  const char* alias = nullptr;  // a short spelling
  Form form = Form::kFlag;
  const char* argument = nullptr;  // the value as --help shows it (a choice shows its words)
  Choices (*choices)() = nullptr;  // kChoice
  int min = 0;                     // kNumber
  int max = 0;
  Commands commands = kEvery;
  bool dialog = false;  // a print dialog's choice: a job printed with --devmode takes it from the DEVMODE
  const char* help = "";
  // kFlag, kChoice, kNumber: stores the value (a choice's number and its word).
  void (*set)(Options& options, int number, const std::string& word) = nullptr;
  // kText: stores the value, or answers what the option needs instead.
  std::string (*take)(Options& options, const std::string& value) = nullptr;
};

// A file or folder name: any text but the empty one.
std::string TakeName(std::string& into, const std::string& value, const char* need) {
  if (value.empty()) return need;
  into = value;
  return {};
}

std::string TakeSheetStep(Options& options, const std::string& value, bool set) {
  // PAGE/CONTROL=VALUE or PAGE/CONTROL: the page ends at the first '/', the control at the first '='.
  const size_t slash = value.find('/');
  const size_t eq = set && slash != std::string::npos ? value.find('=', slash + 1) : std::string::npos;
  const size_t controlEnd = set ? eq : value.size();
  if (slash == std::string::npos || slash == 0 || controlEnd == std::string::npos || controlEnd == slash + 1)
    return set ? "'PAGE/CONTROL=VALUE'" : "'PAGE/CONTROL'";
  Options::SheetStep step;
  step.kind = set ? Options::SheetStep::Kind::kSet : Options::SheetStep::Kind::kClick;
  step.page = value.substr(0, slash);
  step.control = value.substr(slash + 1, controlEnd - slash - 1);
  if (set) step.value = value.substr(eq + 1);
  options.sheetSteps.push_back(std::move(step));
  return {};
}

// "TRAY[,TYPE]", or "first" where the first page's paper is allowed.
std::string TakeCover(std::optional<Cover>& into, const std::string& text, bool allowFirst) {
  const std::string need = std::string(allowFirst ? "first or " : "") + "TRAY[,TYPE] with a tray of " +
                           Words(Trays(), ", ", " or ");
  Cover cover;
  if (allowFirst && text == "first") {
    cover.firstPagePaper = true;
    into = cover;
    return {};
  }
  const size_t comma = text.find(',');
  if (comma != std::string::npos) {
    cover.mediaType = text.substr(comma + 1);
    if (!IsDialogName(cover.mediaType)) return need;
  }
  const auto tray = TrayCode(text.substr(0, comma));
  if (!tray) return need;
  cover.tray = *tray;
  into = cover;
  return {};
}

const std::vector<OptionSpec>& OptionTable() {
  static const std::vector<OptionSpec> table = {
      {.name = "--state", .form = Form::kText, .argument = "DIR",
       .help = "keep the platform's state (registry, spooler) in DIR across runs; without it, or before install, "
               "each run sets up the printer in a state of its own",
       .take = [](Options& o, const std::string& v) { return TakeName(o.state, v, "a folder name"); }},
      {.name = "--printer", .form = Form::kChoice, .choices = Printers, .commands = kPrinterCommands,
       .help = "the printer model every command of the run talks to (default: 5150dtn), set up as install sets "
               "it up with that model's installed options; on the printer installed in --state, the model it was "
               "installed as (another is refused); the plain 5150 has no duplex unit: --duplex prints the first "
               "half, stops for the stack to be put back, and prints the second half",
       .set = [](Options& o, int, const std::string& w) { o.printer = w; }},
      {.name = "--language", .form = Form::kChoice, .choices = Listed<kLanguages>, .commands = kPrinterCommands,
       .help = "page language: the printer model for PCL XL, PCL 5e or PostScript (default: pclxl; on the printer "
               "installed in --state, the language it was installed with, and another is refused)",
       .set = [](Options& o, int n, const std::string&) { o.language = static_cast<Language>(n); }},
      {.name = "--devmode", .form = Form::kText, .argument = "FILE", .commands = kEvery & ~Bit(Command::kInstall) &
                                                                                  ~Bit(Command::kRemove),
       .help = "the DEVMODE to start from (print: the job's settings come from it; the print command's own "
               "options are written into it where the sheet keeps them, a dialog's are refused)",
       .take = [](Options& o, const std::string& v) { return TakeName(o.devmode, v, "a file name"); }},
      {.name = "--out", .form = Form::kText, .argument = "FILE",
       .commands = Bit(Command::kDevMode) | Bit(Command::kConvert) | kSheet,
       .help = "the DEVMODE file written by devmode, convert and properties",
       .take = [](Options& o, const std::string& v) { return TakeName(o.out, v, "a file name"); }},
      {.name = "--device", .commands = kSheet, .help = "the device sheet instead of the document sheet",
       .set = [](Options& o, int, const std::string&) { o.device = true; }},
      {.name = "--config", .form = Form::kText, .argument = "FILE", .commands = Bit(Command::kInstall) | kSheet,
       .help = "the configuration tree (path=token lines) that the exchange library reads at installation and "
               "--device writes defaults to",
       .take = [](Options& o, const std::string& v) { return TakeName(o.config, v, "a file name"); }},
      {.name = "--set", .form = Form::kText, .argument = "'PAGE/CONTROL=VALUE'", .commands = kSheet,
       .help = "sets a control (an edit's text, a box's 1 or 0, an item shown, a position); PAGE is a page title "
               "or a modal dialog's caption (its actions wait until it opens); a control is named by its text, "
               "the label before it or its id",
       .take = [](Options& o, const std::string& v) { return TakeSheetStep(o, v, true); }},
      {.name = "--click", .form = Form::kText, .argument = "'PAGE/CONTROL'", .commands = kSheet,
       .help = "clicks a control",
       .take = [](Options& o, const std::string& v) { return TakeSheetStep(o, v, false); }},
      {.name = "--answer", .form = Form::kChoice, .choices = Listed<kAnswers>, .commands = kSheet,
       .help = "the answer of the next message box, a button it offers: ok or cancel, yes or no (--set, --click "
               "and --answer are repeatable and run in the order given; one that names no control, an item not "
               "offered, a greyed control, a button the box does not have or an answer no box takes fails the "
               "run, says what is offered and writes no --out)",
       .set = [](Options& o, int, const std::string& w) {
         Options::SheetStep step;
         step.kind = Options::SheetStep::Kind::kAnswer;
         step.value = w;
         o.sheetSteps.push_back(std::move(step));
       }},
      {.name = "--cancel", .commands = kSheet, .help = "the sheet is closed with Cancel; no --out is written",
       .set = [](Options& o, int, const std::string&) { o.cancel = true; }},
      {.name = "--render", .form = Form::kText, .argument = "PAGE", .commands = kSheet,
       .help = "with --png: the page as a person sees it, as a PNG picture",
       .take = [](Options& o, const std::string& v) { return TakeName(o.render, v, "a page title"); }},
      {.name = "--png", .form = Form::kText, .argument = "FILE", .commands = kSheet,
       .help = "the picture file of --render", .take = [](Options& o, const std::string& v) { return TakeName(o.png, v, "a file name"); }},
      {.name = "--agent", .form = Form::kText, .argument = "FILE", .commands = Bit(Command::kInstall) | kSheet,
       .help = "the answers the outside agent writes into the printer's data when the driver asks it (lines "
               "'name = number|text|bytes value'); without a MODEL_NAME line it reports the installed Trevan "
               "5150dtn",
       .take = [](Options& o, const std::string& v) { return TakeName(o.agent, v, "a file name"); }},
      {.name = "--output", .alias = "-o", .form = Form::kText, .argument = "FILE", .commands = kPrint,
       .help = "job file (default: drvhost-job.pxl in the current folder, drvhost-job.pcl with --language pcl5, "
               "drvhost-job.ps with --language ps)",
       .take = [](Options& o, const std::string& v) { return TakeName(o.output, v, "a file name"); }},
      {.name = "--paper", .form = Form::kChoice, .choices = Papers, .commands = kDialogCommands, .dialog = true,
       .help = "paper size (default: letter)",
       .set = [](Options& o, int, const std::string& w) { o.paper = w; }},
      {.name = "--orientation", .form = Form::kChoice, .choices = Listed<kOrientations>, .commands = kDialogCommands,
       .dialog = true, .help = "(default: portrait)",
       .set = [](Options& o, int n, const std::string&) { o.landscape = n == 1; }},
      {.name = "--copies", .form = Form::kNumber, .argument = "N", .min = 1, .max = 999, .commands = kDialogCommands,
       .dialog = true, .help = "copies (default: 1)",
       .set = [](Options& o, int n, const std::string&) { o.copies = n; }},
      {.name = "--duplex", .form = Form::kChoice, .choices = Listed<kDuplexes>, .commands = kDialogCommands,
       .dialog = true, .help = "two-sided printing, bound on the long or the short edge",
       .set = [](Options& o, int n, const std::string&) { o.duplex = static_cast<Duplex>(n); }},
      {.name = "--engine", .commands = kPrint,
       .help = "accepted and without effect: every job is drawn on the engine's printer DC and goes through the "
               "graphics library",
       .set = [](Options& o, int, const std::string&) { o.engine = true; }},
      {.name = "--render-mode", .form = Form::kChoice, .choices = Listed<kRenderModes>, .commands = kPrint,
       .help = "what the driver sends as raster bands: nothing (vector, the model's default), the graphics but "
               "not the text, or all of the page, as the PCL 5e Print Quality Details set it (the PCL XL and "
               "PostScript sheets offer none: a mode the DEVMODE does not hold is refused)",
       .set = [](Options& o, int n, const std::string&) { o.renderMode = static_cast<int16_t>(n); }},
      {.name = "--raster-compression", .form = Form::kChoice, .choices = Listed<kCompressions>, .commands = kPrint,
       .help = "how raster images are compressed: as the port suits (the model's default; the bands of the page "
               "without loss), without loss, or the most (colour photographs and bands as JPEG)",
       .set = [](Options& o, int n, const std::string&) { o.rasterCompression = static_cast<int16_t>(n); }},
      {.name = "--reference", .form = Form::kText, .argument = "DIR", .commands = kPrint,
       .help = "instead of printing: the engine's own drawing of pages 1 to 6 on the physical page, in colour "
               "or in greys as the job prints, as DIR/page-N.png, with the areas a comparison leaves out",
       .take = [](Options& o, const std::string& v) { return TakeName(o.reference, v, "a folder name"); }},
      {.name = "--pages", .form = Form::kNumber, .argument = "N", .min = 1, .max = 999, .commands = kPrint,
       .help = "pages (default: 6): page k is sample page (k - 1) mod 6, and every page carries its number as "
               "rows of black squares at its top",
       .set = [](Options& o, int n, const std::string&) { o.pages = n; }},
      {.name = "--face-up", .commands = kPrint, .help = "face-up delivery: the sheets come out last first",
       .set = [](Options& o, int, const std::string&) { o.faceUp = true; }},
      {.name = "--pages-per-sheet", .form = Form::kChoice, .choices = Listed<kPagesPerSheet>,
       .commands = kDialogCommands, .dialog = true, .help = "pages on one sheet (default: 1)",
       .set = [](Options& o, int n, const std::string&) { o.pagesPerSheet = n; }},
      {.name = "--nup-order", .form = Form::kChoice, .choices = Listed<kNupOrders>, .commands = kPrint,
       .help = "order of the pages on the sheet (default: right-down)",
       .set = [](Options& o, int n, const std::string&) { o.nupOrder = static_cast<int16_t>(n); }},
      {.name = "--borders", .commands = kPrint, .help = "a border around every page on the sheet",
       .set = [](Options& o, int, const std::string&) { o.borders = true; }},
      {.name = "--scale", .form = Form::kNumber, .argument = "PERCENT", .min = 1, .max = 999, .commands = kPrint,
       .help = "print at a percentage of the size (default: 100)",
       .set = [](Options& o, int n, const std::string&) { o.scale = n; }},
      {.name = "--fit-to", .form = Form::kChoice, .choices = Papers, .commands = kPrint,
       .help = "print every page scaled to fit on the paper",
       .set = [](Options& o, int, const std::string& w) { o.fitTo = w; }},
      {.name = "--front-cover", .form = Form::kText, .argument = "TRAY[,TYPE]", .commands = kPrint,
       .help = "a blank front cover from the tray (auto, tray1, tray2, envelope) on the media type (default: the "
               "document's)",
       .take = [](Options& o, const std::string& v) { return TakeCover(o.frontCover, v, false); }},
      {.name = "--back-cover", .form = Form::kText, .argument = "first|TRAY[,TYPE]", .commands = kPrint,
       .help = "a blank back cover on the first page's paper, or from the tray",
       .take = [](Options& o, const std::string& v) { return TakeCover(o.backCover, v, true); }},
      {.name = "--page-order", .form = Form::kChoice, .choices = Listed<kPageOrders>, .commands = kPrint,
       .help = "the order of the pages (default: the model's, front to back)",
       .set = [](Options& o, int n, const std::string&) { o.pageOrder = static_cast<int16_t>(n); }},
      {.name = "--collate", .form = Form::kChoice, .choices = Listed<kYesNo>, .commands = kDialogCommands,
       .dialog = true,
       .help = "copies as whole sets of the document, or each page's copies one after the other (default: the "
               "model's, yes); two-sided sheets take sets, since a page's own copy would print on its back",
       .set = [](Options& o, int n, const std::string&) { o.collate = static_cast<int16_t>(n); }},
      {.name = "--quality", .form = Form::kChoice, .choices = Qualities, .commands = kDialogCommands, .dialog = true,
       .help = "print quality, as the Paper page chooses it, at the resolution the model's list gives: draft is "
               "Fast at 300 dpi, low Normal at 600 dpi (the model's default), medium Best at 600 dpi photo, high "
               "Best at 1200 dpi",
       .set = [](Options& o, int n, const std::string&) { o.quality = static_cast<int16_t>(n); }},
      {.name = "--color", .form = Form::kChoice, .choices = Listed<kColours>, .commands = kDialogCommands,
       .dialog = true, .help = "print in colour (the default) or in greys",
       .set = [](Options& o, int n, const std::string&) { o.grey = n == 1; }},
      {.name = "--source", .form = Form::kChoice, .choices = Trays, .commands = kDialogCommands, .dialog = true,
       .help = "the tray of the pages", .set = [](Options& o, int n, const std::string&) {
         o.source = static_cast<int16_t>(n);
       }},
      {.name = "--media-type", .form = Form::kText, .argument = "NAME", .commands = kDialogCommands, .dialog = true,
       .help = "the media type of the pages, as the model names them, in any case: Plain, CoatedPaper, HeavyCoated, "
               "InkjetFilm, MattePhoto, SemiGlossPhoto, GlossyPhoto1 to GlossyPhoto4, GlossyBrochure, MatteBrochure, "
               "Letterhead, ThickPlain, MatteCoated, PhotoCoated, ThickPhoto, MatteLabels, GlossyLabels, "
               "Transparency, InkjetPaper, PhotoPaper, BrochPaper (also the names of --last-page-type and the "
               "covers); Letterhead with --duplex is turned for the duplex unit",
       .take = [](Options& o, const std::string& v) -> std::string {
         if (!IsDialogName(v)) return "a media-type name of 1 to 63 printable characters";
         o.mediaType = v;
         return {};
       }},
      {.name = "--last-page-source", .form = Form::kChoice, .choices = Trays, .commands = kPrint,
       .help = "the tray of the last sheet",
       .set = [](Options& o, int n, const std::string&) { o.lastPageSource = static_cast<int16_t>(n); }},
      {.name = "--last-page-type", .form = Form::kText, .argument = "NAME", .commands = kPrint,
       .help = "the media type of the last sheet",
       .take = [](Options& o, const std::string& v) -> std::string {
         if (!IsDialogName(v)) return "a media-type name of 1 to 63 printable characters";
         o.lastPageType = v;
         return {};
       }},
      {.name = "--booklet", .form = Form::kChoice, .choices = Listed<kBindings>, .commands = kPrint,
       .help = "print a booklet bound on the left or the right edge: two pages to a sheet side, duplex, the "
               "sheets folded in the middle read in order",
       .set = [](Options& o, int n, const std::string&) { o.booklet = static_cast<int16_t>(n); }},
      {.name = "--booklet-order", .form = Form::kChoice, .choices = Listed<kBookletOrders>, .commands = kPrint,
       .help = "the sheet printed first: the outermost, as the document sheet prints it (inner, which no page "
               "offers, is refused)",
       .set = [](Options& o, int n, const std::string&) { o.bookletOrder = static_cast<int16_t>(n); }},
      {.name = "--booklet-paper", .form = Form::kChoice, .choices = Papers, .commands = kPrint,
       .help = "the booklet's sheets (default: --paper)",
       .set = [](Options& o, int, const std::string& w) { o.bookletPaper = w; }},
      {.name = "--verbose", .commands = kPrint,
       .help = "lists the calls the libraries make on the printer's DC at the start and end of the document and "
               "of each page, as the engine records them",
       .set = [](Options& o, int, const std::string&) { o.verbose = true; }},
      {.name = "--watermark", .form = Form::kText, .argument = "NAME", .commands = kPrint,
       .help = "a watermark of the installed printer's list (Confidential, SAMPLE, Draft), drawn on every page by "
               "the user-interface library",
       .take = [](Options& o, const std::string& v) -> std::string {
         if (!IsDialogName(v)) return "a watermark name of 1 to 63 printable characters";
         o.watermark = v;
         return {};
       }},
      {.name = "--version", .help = "the driver version",
       .set = [](Options& o, int, const std::string&) { o.version = true; }},
      {.name = "--help", .alias = "-h", .help = "this text",
       .set = [](Options& o, int, const std::string&) { o.help = true; }},
  };
  return table;
}

const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& spec : OptionTable()) {
    if (name == spec.name || (spec.alias != nullptr && name == spec.alias)) return &spec;
  }
  return nullptr;
}

// --help and --version go with every command and are not listed among the options given.
bool IsListed(const OptionSpec& spec) { return std::string(spec.name) != "--help" && std::string(spec.name) != "--version"; }

std::string CommandList(Commands commands) {
  std::string text;
  for (const Command command : kEveryCommand) {
    if ((commands & Bit(command)) == 0) continue;
    text += (text.empty() ? "" : ", ") + std::string(CommandName(command));
  }
  return text;
}

// Takes the value of the option into the options; false with the message when it does not fit.
bool TakeValue(const OptionSpec& spec, const std::string& value, Options& options, std::string* error) {
  switch (spec.form) {
    case Form::kFlag:
      spec.set(options, 1, value);
      return true;
    case Form::kChoice: {
      const Choices choices = spec.choices();
      for (const Choice& choice : choices) {
        if (value == choice.word) {
          spec.set(options, choice.value, value);
          return true;
        }
      }
      *error = std::string(spec.name) + " must be " + Words(choices, ", ", " or ") + ", not '" + value + "'";
      return false;
    }
    case Form::kNumber: {
      int number = 0;
      const char* end = value.data() + value.size();
      const auto [ptr, ec] = std::from_chars(value.data(), end, number);
      if (ec != std::errc() || ptr != end || number < spec.min || number > spec.max) {
        *error = std::string(spec.name) + " must be a number from " + std::to_string(spec.min) + " to " +
                 std::to_string(spec.max) + ", not '" + value + "'";
        return false;
      }
      spec.set(options, number, value);
      return true;
    }
    case Form::kText: {
      const std::string need = spec.take(options, value);
      if (need.empty()) return true;
      *error = "option " + std::string(spec.name) + " needs " + need + ", not '" + value + "'";
      return false;
    }
  }
  return false;
}

// The text's words in lines of at most `width` columns, the first starting at column `indent` and the
// others indented to it.
std::string Wrapped(const std::string& text, size_t indent, size_t width) {
  std::string out;
  size_t column = indent;
  bool lineHasWords = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const size_t length = end - at;
    if (length > 0) {
      if (lineHasWords && column + 1 + length > width) {
        out += "\n" + std::string(indent, ' ');
        column = indent;
        lineHasWords = false;
      }
      if (lineHasWords) {
        out += ' ';
        ++column;
      }
      out.append(text, at, length);
      column += length;
      lineHasWords = true;
    }
    at = end + 1;
  }
  return out;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  Options options;
  bool haveCommand = false;
  std::vector<const OptionSpec*> given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty() || arg[0] != '-') {
      if (haveCommand) {
        options.operands.push_back(arg);
        continue;
      }
      const auto* found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                       [&](const auto& command) { return arg == command.first; });
      if (found == std::end(kCommands)) {
        *error = "unknown command '" + arg + "' (try --help)";
        return std::nullopt;
      }
      options.command = found->second;
      haveCommand = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      }
    }
    const OptionSpec* spec = FindOption(name);
    if (spec == nullptr) {
      *error = "unknown option '" + arg + "' (try --help)";
      return std::nullopt;
    }
    if (spec->form == Form::kFlag) {
      if (value) {
        *error = "option " + std::string(spec->name) + " takes no value";
        return std::nullopt;
      }
    } else if (!value) {
      if (i + 1 >= args.size()) {
        *error = "option " + std::string(spec->name) + " needs a value (try --help)";
        return std::nullopt;
      }
      value = args[++i];
    }
    if (!TakeValue(*spec, value.value_or(std::string()), options, error)) return std::nullopt;
    if (IsListed(*spec)) {
      given.push_back(spec);
      options.used.push_back(spec->name);
    }
  }
  // --help and --version answer for every command, whatever else it needs.
  if (options.help || options.version) return options;
  for (const OptionSpec* spec : given) {
    if ((spec->commands & Bit(options.command)) == 0) {
      *error = "the " + std::string(CommandName(options.command)) + " command takes no option " + spec->name +
               " (it goes with " + CommandList(spec->commands) + "; try --help)";
      return std::nullopt;
    }
  }
  const auto used = [&](const char* option) {
    return std::find(options.used.begin(), options.used.end(), option) != options.used.end();
  };
  if (options.command == Command::kConvert && !used("--out")) {
    *error = "the convert command needs --out FILE";
    return std::nullopt;
  }
  if (used("--render") != used("--png")) {
    *error = "--render PAGE and --png FILE go together";
    return std::nullopt;
  }
  if (options.command == Command::kCheck && !used("--devmode")) {
    *error = "the check command needs --devmode FILE";
    return std::nullopt;
  }
  if (options.command == Command::kPrint && used("--devmode")) {
    for (const OptionSpec* spec : given) {
      if (spec->dialog) {
        *error = std::string("print --devmode takes the job's ") + (spec->name + 2) + " from the DEVMODE, not from " +
                 spec->name;
        return std::nullopt;
      }
    }
  }
  // The booklet's options go with a booklet.
  if (options.booklet == 0 && (used("--booklet-paper") || used("--booklet-order"))) {
    *error = "--booklet-paper and --booklet-order need --booklet left|right";
    return std::nullopt;
  }
  if (options.command != Command::kCaps && !options.operands.empty()) {
    *error = "unexpected argument '" + options.operands.front() + "' (try --help)";
    return std::nullopt;
  }
  for (const std::string& operand : options.operands) {
    if (CapabilityCode(operand) < 0) {
      *error = "unknown capability '" + operand + "' (try --help)";
      return std::nullopt;
    }
  }
  return options;
}

std::string UsageText() {
  std::string text =
      "usage: drvhost [COMMAND] [OPTIONS]\n"
      "  Every command of a run talks to one printer: the one installed in --state, else the --printer model\n"
      "  set up in the run's own state as install sets it up.\n"
      "  Without a command: prints the built-in sample document through the driver and writes the job (PJL\n"
      "  header, pages in the page language, PJL trailer) to a file. The job's DEVMODE is the one devmode\n"
      "  makes of the same options (or that of --devmode), refused as devmode refuses it, with the print\n"
      "  command's own options set on the document sheet as properties --set sets them: what the sheet greys,\n"
      "  does not offer, changes or answers with a message box is refused, with the sheet's reason.\n"
      "  caps [CODE ...]: loads the user-interface library and prints its device capabilities (every code,\n"
      "  or the codes named, as numbers or names such as DC_PAPERS or papers).\n"
      "  devmode: the DEVMODE an application gets from the user-interface library without a dialog (that of\n"
      "  --devmode, else the printer's), with what a print dialog sets merged (the options marked 'dialog'),\n"
      "  each where the document sheet sets it; written to --out. A job printed with --devmode takes these\n"
      "  from the DEVMODE.\n"
      "  convert --out FILE: the driver's default DEVMODE, or that of --devmode converted.\n"
      "  check --devmode FILE: whether the DEVMODE prints on the printer, with the driver's message (exit\n"
      "  status 3 when it does not).\n"
      "  properties: the document sheet (--device: the device sheet) closed with OK (--cancel: Cancel), every\n"
      "  page listed with its dialog and its controls (label, kind, value, choices, state; a shown feature tip\n"
      "  with its message), and every message box and dialog shown with the answer given; the document\n"
      "  sheet's DEVMODE is written to --out.\n"
      "  install: adds the printer as the spooler does, which lets the user-interface library set it up,\n"
      "  and prints what that left (UUID, dates, update type, installed options, watermarks); with --state\n"
      "  it stays installed.\n"
      "  remove: deletes the installed printer.\n"
      "  COMMAND --help: this text.\n"
      "exit status: 0 done, 1 a step failed (the message says which), 2 the command line refused, 3 check's\n"
      "answer \"prints: no\".\n"
      "\n"
      "options (an option a command does not take is refused; the commands that take one follow its text):\n";
  constexpr size_t kIndent = 29;
  constexpr size_t kWidth = 110;
  for (const OptionSpec& spec : OptionTable()) {
    std::string head = "  ";
    if (spec.alias != nullptr) head += std::string(spec.alias) + ", ";
    head += spec.name;
    if (spec.form == Form::kChoice) {
      head += " " + Words(spec.choices(), "|", "|");
    } else if (spec.argument != nullptr) {
      head += " " + std::string(spec.argument);
    }
    if (spec.form == Form::kNumber)
      head += " (" + std::to_string(spec.min) + " to " + std::to_string(spec.max) + ")";
    std::string help = spec.help;
    if (spec.commands != kEvery) help += " [" + CommandList(spec.commands) + (spec.dialog ? "; dialog]" : "]");
    if (head.size() + 1 < kIndent) {
      text += head + std::string(kIndent - head.size(), ' ') + Wrapped(help, kIndent, kWidth) + "\n";
    } else {
      text += head + "\n" + std::string(kIndent, ' ') + Wrapped(help, kIndent, kWidth) + "\n";
    }
  }
  text += "\nfiles read: a DEVMODE file up to " + std::to_string(kDevModeBytes >> 10) +
          " KB and the driver's extra bytes its header gives (dmDriverExtra);\n"
          "the --agent and --config files and the driver data files up to " +
          std::to_string(kMaxInputFileBytes >> 20) +
          " MB. A folder, a larger file or an\n"
          "input that does not end is refused.\n";
  return text;
}

}  // namespace drvhost
