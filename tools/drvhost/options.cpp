/*
 * Turns drvhost's command line into an Options value and writes its help, both from the same table
 * of options. ParseOptions finds each option in that table, lets the entry's own function check
 * and store the value, and records which options were given. Rules that span several options or
 * depend on the command run after the last argument is read. The help functions walk the same
 * table together with the command texts, so a new table entry is parsed, refused for the wrong
 * commands and listed without further code. The name lists at the top feed both the accepted words
 * and the messages. The tables are function-local statics, so pointers and spans into them stay
 * valid while the program runs.
 */
#include "options.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <span>
#include <utility>

#include "capsrun.h"
#include "filebytes.h"

namespace drvhost {

// The order here is the order in which the help and the error messages show the words. Papers()
// reads this list, so a size added here is at once accepted by --paper, --booklet-paper and
// --fit-to.
const std::vector<PaperName>& PaperNames() {
  // The driver's paper codes of the sizes the sample job is worth printing on.
  static const std::vector<PaperName> names = {
      {"letter", 1}, {"legal", 6}, {"executive", 17}, {"a4", 23}, {"a5", 27}, {"b5-jis", 40},
  };
  return names;
}

// Exact, case-sensitive search: "a4" gives 23, while "A4" gives nullopt. The caller has to test
// for nullopt, as no code is set aside to mean an unknown paper.
std::optional<int16_t> PaperCode(const std::string& name) {
  for (const auto& paper : PaperNames()) {
    if (name == paper.name) return paper.code;
  }
  return std::nullopt;
}

// The numbers are codes, not positions: "tray2" is 1 and "tray1" is 6, so go through the list
// instead of deriving one from the name. The command line's choices use the word and the number;
// the UTF-16 text is a third field they leave alone.
const std::vector<TrayName>& TrayNames() {
  // The model's trays: automatic selection, the first and the optional second tray, the envelope feeder.
  static const std::vector<TrayName> names = {{"auto", 19, u"Automatically Select"},
                                                     {"tray1", 6, u"Tray 1"},
                                                     {"tray2", 1, u"Tray 2"},
                                                     {"envelope", 5, u"Envelope Feeder"}};
  return names;
}

// TakeCover uses this lookup for the part before the comma, where the value is not a plain choice
// and so does not go through TakeValue's own search.
std::optional<int16_t> TrayCode(const std::string& name) {
  for (const auto& tray : TrayNames()) {
    if (name == tray.name) return tray.tray;
  }
  return std::nullopt;
}

// The codes are negative, so whatever holds them has to be signed; the choices carry them as
// int16_t.
const std::vector<QualityName>& QualityNames() {
  // The print-quality codes of the DEVMODE, which the model's resolution list gives their resolutions.
  static const std::vector<QualityName> names = {{"draft", -1}, {"low", -2}, {"medium", -3}, {"high", -4}};
  return names;
}

// Printers() keeps c_str() pointers into these strings, so the vector has to stay unchanged once
// built; static const ensures that.
const std::vector<std::string>& PrinterNames() {
  static const std::vector<std::string> names = {"5150", "5150dt", "5150dtn"};
  return names;
}

// Plain joining without a check of the name: "5150dt" gives "QX Trevan 5150dt", and any other text
// would be joined just the same.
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
// Unlike kCommands this holds print too. CommandList and CommandTag walk it, so its order is the
// order of command names in messages and help, and a command left out of it would not be named
// there.
constexpr Command kEveryCommand[] = {Command::kPrint, Command::kCaps,       Command::kDevMode, Command::kConvert,
                                     Command::kCheck, Command::kProperties, Command::kInstall, Command::kRemove};

// Falls back to "print" because kCommands has no entry for it. The same fallback would label any
// command that was added to the enum but not to kCommands.
const char* CommandName(Command command) {
  for (const auto& [name, value] : kCommands) {
    if (value == command) return name;
  }
  return "print";
}

// A set of commands, one bit each.
using Commands = unsigned;
// The enumerator's number becomes the bit position, so each command's number has to stay below the
// width of unsigned, and no two commands may share one.
constexpr Commands Bit(Command command) { return 1u << static_cast<unsigned>(command); }
// A mask that shares its spelling with an enumerator: kPrint is the set holding print,
// Command::kPrint is the command. Only the masks can be combined with | and &.
constexpr Commands kPrint = Bit(Command::kPrint);
// The default of OptionSpec::commands, and so the set of options such as --state and --help. A new
// command has to be added here, or ParseOptions refuses those options for it.
constexpr Commands kEvery = Bit(Command::kPrint) | Bit(Command::kCaps) | Bit(Command::kDevMode) |
                            Bit(Command::kConvert) | Bit(Command::kCheck) | Bit(Command::kProperties) |
                            Bit(Command::kInstall) | Bit(Command::kRemove);
// Every command that talks to the printer (remove only deletes it).
constexpr Commands kPrinterCommands = kEvery & ~Bit(Command::kRemove);
// What a print dialog sets: printed, and written into a DEVMODE by devmode.
constexpr Commands kDialogCommands = kPrint | Bit(Command::kDevMode);
// The property-sheet command alone. The entries for --set, --click and the other steps use it, and
// --out, --config and --agent combine it with further commands.
constexpr Commands kSheet = Bit(Command::kProperties);

// ---- the values ---------------------------------------------------------------------------------------

// A word of an option's value and the number it stands for.
struct Choice {
  // Points at text owned elsewhere, a literal or a string of a static list, and does not free it.
  // The user has to type it exactly.
  const char* word;
  // Handed to the option's set function along with the word. Options that store the word, such as
  // --paper, ignore it.
  int16_t value;
};
using Choices = std::span<const Choice>;

// Built once, on the first call, by a lambda run in the static's initialiser. The returned span
// looks into that static vector, so it stays valid; returning a span over a local vector would
// leave it dangling.
Choices Papers() {
  static const std::vector<Choice> choices = [] {
    std::vector<Choice> made;
    for (const auto& paper : PaperNames()) made.push_back({paper.name, paper.code});
    return made;
  }();
  return choices;
}

// Same pattern as Papers(). Beside --source and --last-page-source, TakeCover reads these words
// for the message that names the trays a cover can come from.
Choices Trays() {
  static const std::vector<Choice> choices = [] {
    std::vector<Choice> made;
    for (const auto& tray : TrayNames()) made.push_back({tray.name, tray.tray});
    return made;
  }();
  return choices;
}

// Keeps the negative quality codes as they are, since Choice::value is signed: "draft" arrives at
// the option's set function as -1.
Choices Qualities() {
  static const std::vector<Choice> choices = [] {
    std::vector<Choice> made;
    for (const auto& quality : QualityNames()) made.push_back({quality.name, quality.code});
    return made;
  }();
  return choices;
}

// The number is 0 for each model because --printer stores the word and ignores the number. The
// words point into the strings of PrinterNames().
Choices Printers() {
  static const std::vector<Choice> choices = [] {
    std::vector<Choice> made;
    for (const auto& printer : PrinterNames()) made.push_back({printer.c_str(), 0});
    return made;
  }();
  return choices;
}

// Wraps a constant array in a function without parameters, the shape OptionSpec::choices needs.
// Fixed lists and lists built at run time, such as Papers, can then sit in the same field. The
// array is a template argument, so it has to have static storage, which also keeps the span valid.
template <const auto& kList>
Choices Listed() {
  return kList;
}

// The set function of --orientation tests for 1 to mean landscape, so these numbers and that test
// have to change together.
constexpr Choice kOrientations[] = {{"portrait", 0}, {"landscape", 1}};
// Built from the enumerators instead of bare numbers, because the set function casts the number
// back to Duplex. The round trip holds as long as the enumerators fit in int16_t.
constexpr Choice kDuplexes[] = {{"none", static_cast<int16_t>(Duplex::kNone)},
                                {"long", static_cast<int16_t>(Duplex::kLongEdge)},
                                {"short", static_cast<int16_t>(Duplex::kShortEdge)}};
// Works as kDuplexes does: the number goes back to Language by a cast in the set function of
// --language.
constexpr Choice kLanguages[] = {{"pclxl", static_cast<int16_t>(Language::kPclXl)},
                                 {"pcl5", static_cast<int16_t>(Language::kPcl5)},
                                 {"ps", static_cast<int16_t>(Language::kPostScript)}};
// A choice and not a number range, because the accepted counts have gaps: "4" and "6" pass, "5" is
// refused with the list of words.
constexpr Choice kPagesPerSheet[] = {{"1", 1}, {"2", 2}, {"4", 4}, {"6", 6}, {"9", 9}, {"16", 16}};
constexpr Choice kNupOrders[] = {{"right-down", 0}, {"down-right", 1}, {"left-down", 2}, {"down-left", 3}};
constexpr Choice kRenderModes[] = {{"vector", 1}, {"graphics", 2}, {"all", 3}};
constexpr Choice kCompressions[] = {{"auto", 0}, {"lossless", 1}, {"maximum", 2}};
constexpr Choice kPageOrders[] = {{"front", 0}, {"back", 1}};
constexpr Choice kYesNo[] = {{"yes", 1}, {"no", 0}};
constexpr Choice kColours[] = {{"colour", 0}, {"grey", 1}};
// Starts at 1 because 0 in Options::booklet means that no booklet was asked for. ParseOptions
// relies on this when it tests booklet against 0, and it reads 1 as left when it words a message.
constexpr Choice kBindings[] = {{"left", 1}, {"right", 2}};
constexpr Choice kBookletOrders[] = {{"inner", 1}, {"outer", 2}};
// The buttons of a message box, by the numbers the box answers (IDOK, IDCANCEL, IDYES, IDNO).
constexpr Choice kAnswers[] = {{"ok", 1}, {"cancel", 2}, {"yes", 6}, {"no", 7}};

// The words of the choices: "a|b|c" for the help, "a, b or c" for a message.
std::string Words(Choices choices, const char* between, const char* last) {
  // With ", " and " or ", three words become "a, b or c" and two become "a or b", as only the last
  // joint uses `last`. One word stands alone, and an empty list gives an empty text.
  std::string text;
  for (size_t i = 0; i < choices.size(); ++i) {
    // No separator goes before the first word. For three choices the joint at i = 1 is `between`
    // and the one at i = 2 is `last`, since 2 + 1 equals the size.
    if (i > 0) text += i + 1 == choices.size() ? last : between;
    text += choices[i].word;
  }
  return text;
}

// A name as the dialogs take it (media types, watermarks): printable ASCII, 1 to 63 characters.
bool IsDialogName(const std::string& name) {
  // Counts bytes, which are the same as characters here because the next test admits ASCII alone.
  if (name.empty() || name.size() > 63) return false;
  // Holds whether char is signed or not: a byte above 0x7F is either negative, so below 0x20, or
  // larger than 0x7E. Both ways a letter outside ASCII is refused, while a space is allowed.
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// ---- the table ------------------------------------------------------------------------------------------

enum class Form {
  // TakeValue calls set with the number 1. ParseOptions refuses a value written after '=', even an
  // empty one.
  kFlag,    // no value
  // Compared exactly, so neither abbreviations nor other letter cases are accepted.
  kChoice,  // one word of its choices
  kNumber,  // a whole number from min to max
  // The only form that uses take; the other three use set.
  kText,    // text that `take` checks and stores
};

// The tasks --help groups the options by, in its order.
enum class Group {
  kCommon,    // every command, or most
  kDialog,    // what a print dialog sets
  kLayout,    // the print command's own choices, set on the document sheet
  kJob,       // the printed job itself
  kSheets,    // what a user does on a sheet
  kDevice,    // installation and the device sheet
  kUnlisted,  // accepted for older command lines, without effect: not listed
};
// Each group's title, and the commands that take its options when all of them take each (the help names
// them once, after the title, instead of after each option): none when they differ.
struct GroupTitle {
  // OptionLines looks the title up by this field, and OptionGroups gathers the options of the same
  // group beneath it.
  Group group;
  const char* title;
  // OptionLines compares this for equality with an option's own set. An option whose set differs
  // from its group's therefore still gets its own tag, even under a title that names commands.
  Commands commands = 0;
  bool dialog = false;
};
// The array's order is the order of the help's sections. kUnlisted has no entry on purpose:
// OptionGroups goes through these titles, so an option of that group is parsed but not listed.
constexpr GroupTitle kGroupTitles[] = {
    {Group::kCommon, "common"},
    {Group::kDialog, "print dialog", kDialogCommands, true},
    {Group::kLayout, "layout and finishing, set on the document sheet as a user sets them", kPrint},
    {Group::kJob, "the printed job", kPrint},
    {Group::kSheets, "the sheet's steps, run in the order given", kSheet},
    {Group::kDevice, "install and the device"},
};

// One row of the option table. The rows use designated initialisers, which C++ accepts only in the
// order the fields are declared, so moving a field here means reordering the rows. A flag, choice
// or number has to fill `set`, a text has to fill `take`, and a choice needs `choices` too:
// TakeValue calls them without testing for null.
struct OptionSpec {
  // The long spelling with its two dashes. It is also what ParseOptions records as used, whichever
  // spelling was typed.
  const char* name;
  Group group = Group::kCommon;
  // Matched as a whole argument. An alias begins with a single dash, so its value has to be the
  // next argument: "-o job.pxl" works, "-o=job.pxl" is looked up whole and is unknown.
  const char* alias = nullptr;  // a short spelling
  Form form = Form::kFlag;
  const char* argument = nullptr;  // the value as --help shows it (a choice shows its words)
  // A function and not a list, so the words are fetched when a value is checked or the help is
  // written.
  Choices (*choices)() = nullptr;  // kChoice
  // Both limits are inclusive, and the help prints them after the argument, as in "(1 to 999)".
  int min = 0;                     // kNumber
  int max = 0;
  // Checked once the whole line is read. An entry that leaves this out goes with each command.
  Commands commands = kEvery;
  // Also shown in the help, as "; dialog" in the brackets after the option or its group's title.
  bool dialog = false;  // a print dialog's choice: a job printed with --devmode takes it from the DEVMODE
  const char* help = "";
  // kFlag, kChoice, kNumber: stores the value (a choice's number and its word).
  void (*set)(Options& options, int number, const std::string& word) = nullptr;
  // kText: stores the value, or answers what the option needs instead.
  std::string (*take)(Options& options, const std::string& value) = nullptr;
};

// A file or folder name: any text but the empty one.
std::string TakeName(std::string& into, const std::string& value, const char* need) {
  // An empty result means success and any other text names what was expected, which TakeValue puts
  // after "needs". The name is stored as typed; whether such a file exists is not looked at here.
  // On failure `into` keeps its earlier value.
  if (value.empty()) return need;
  into = value;
  return {};
}

// Shared by --set and --click, told apart by `set`. For "Finishing/Pages per Sheet=4" the slash is
// at 9 and the '=' at 25, so the page is the first 9 characters, the control the 15 from position
// 10, and the value "4".
std::string TakeSheetStep(Options& options, const std::string& value, bool set) {
  // PAGE/CONTROL=VALUE or PAGE/CONTROL: the page ends at the first '/', the control at the first '='.
  const size_t slash = value.find('/');
  // The search for '=' starts after the slash, so a page title may itself contain one. The test
  // for a missing slash comes first because npos + 1 wraps to 0 and would search from the start.
  const size_t eq = set && slash != std::string::npos ? value.find('=', slash + 1) : std::string::npos;
  // For a click the control runs to the end of the text, so an '=' in it belongs to the control's
  // name.
  const size_t controlEnd = set ? eq : value.size();
  // Refuses a missing slash, an empty page, a missing '=' for --set, and an empty control such as
  // "Paper/" or "Paper/=1". An empty value passes: "Paper/Name=" sets the control to an empty
  // text.
  if (slash == std::string::npos || slash == 0 || controlEnd == std::string::npos || controlEnd == slash + 1)
    return set ? "'PAGE/CONTROL=VALUE'" : "'PAGE/CONTROL'";
  Options::SheetStep step;
  step.kind = set ? Options::SheetStep::Kind::kSet : Options::SheetStep::Kind::kClick;
  step.page = value.substr(0, slash);
  step.control = value.substr(slash + 1, controlEnd - slash - 1);
  // When '=' is the last character, eq + 1 equals the size, which substr accepts and answers with
  // an empty text.
  if (set) step.value = value.substr(eq + 1);
  // --set, --click and --answer append to this one list, which is what keeps the steps in the
  // order of the command line.
  options.sheetSteps.push_back(std::move(step));
  return {};
}

// "TRAY[,TYPE]", or "first" where the first page's paper is allowed.
std::string TakeCover(std::optional<Cover>& into, const std::string& text, bool allowFirst) {
  // Composed before the checks because two of them return it. The tray words come from Trays(), so
  // the message follows the list.
  const std::string need = std::string(allowFirst ? "first or " : "") + "TRAY[,TYPE] with a tray of " +
                           Words(Trays(), ", ", " or ");
  // Filled as a local and copied to `into` only when the whole text is good, so a refused value
  // leaves no half-set cover behind.
  Cover cover;
  // Only the bare word counts. "first,Plain" goes on to the tray lookup and is refused there, as
  // is "first" for the front cover, since no tray has that name.
  if (allowFirst && text == "first") {
    cover.firstPagePaper = true;
    into = cover;
    return {};
  }
  // "tray1,GlossyBrochure" splits at 5 into the tray word and the type. Only the first comma
  // splits; a later one stays in the type.
  const size_t comma = text.find(',');
  if (comma != std::string::npos) {
    cover.mediaType = text.substr(comma + 1);
    // Also catches "tray1,", whose type is empty. Leaving the comma out is the way to give no
    // type.
    if (!IsDialogName(cover.mediaType)) return need;
  }
  // Without a comma the length is npos, and substr then takes the whole text.
  const auto tray = TrayCode(text.substr(0, comma));
  if (!tray) return need;
  cover.tray = *tray;
  into = cover;
  return {};
}

// The one list that parsing, command checks and help share. Within a group the help follows the
// order of the rows. ParseOptions keeps pointers to rows, which is sound because the vector is not
// changed after it is built. The lambdas capture nothing, so they convert to the plain function
// pointers of OptionSpec; one that captured something would not compile here.
const std::vector<OptionSpec>& OptionTable() {
  static const std::vector<OptionSpec> table = {
      {.name = "--state", .group = Group::kCommon, .form = Form::kText, .argument = "DIR",
       .help = "keep the platform's state (registry, spooler, the installed printer) in DIR "
               "across runs; without it each run sets up the printer in a state of its own",
       .take = [](Options& o, const std::string& v) { return TakeName(o.state, v, "a folder name"); }},
      {.name = "--printer", .group = Group::kCommon, .form = Form::kChoice, .choices = Printers,
       .commands = kPrinterCommands,
       .help = "the printer model (default: 5150dtn), set up with its installed options as "
               "install sets it up; in --state, the model installed there (another is refused). "
               "The 5150 has no duplex unit: it prints two-sided by hand",
       .set = [](Options& o, int, const std::string& w) { o.printer = w; }},
      {.name = "--language", .group = Group::kCommon, .form = Form::kChoice, .choices = Listed<kLanguages>,
       .commands = kPrinterCommands,
       .help = "page language, each with its own printer model (default: pclxl; in --state, the "
               "language installed there, and another is refused)",
       .set = [](Options& o, int n, const std::string&) { o.language = static_cast<Language>(n); }},
      {.name = "--devmode", .group = Group::kCommon, .form = Form::kText, .argument = "FILE",
       .commands = kEvery & ~Bit(Command::kInstall) &
                                                                                  ~Bit(Command::kRemove),
       .help = "the DEVMODE to start from; print takes the job's settings from it (its layout "
               "options are set on the sheet over it, print-dialog options are refused)",
       .take = [](Options& o, const std::string& v) { return TakeName(o.devmode, v, "a file name"); }},
      {.name = "--out", .group = Group::kCommon, .form = Form::kText, .argument = "FILE",
       .commands = Bit(Command::kDevMode) | Bit(Command::kConvert) | kSheet,
       .help = "the DEVMODE file that devmode, convert and properties write",
       .take = [](Options& o, const std::string& v) { return TakeName(o.out, v, "a file name"); }},
      {.name = "--version", .group = Group::kCommon, .help = "the driver version",
       .set = [](Options& o, int, const std::string&) { o.version = true; }},
      {.name = "--help", .group = Group::kCommon, .alias = "-h",
       .help = "this text; after a command, that command's own help",
       .set = [](Options& o, int, const std::string&) { o.help = true; }},
      {.name = "--paper", .group = Group::kDialog, .form = Form::kChoice, .choices = Papers,
       .commands = kDialogCommands, .dialog = true,
       .help = "paper size (default: letter)",
       .set = [](Options& o, int, const std::string& w) { o.paper = w; }},
      {.name = "--orientation", .group = Group::kDialog, .form = Form::kChoice, .choices = Listed<kOrientations>,
       .commands = kDialogCommands, .dialog = true, .help = "paper orientation (default: portrait)",
       .set = [](Options& o, int n, const std::string&) { o.landscape = n == 1; }},
      {.name = "--copies", .group = Group::kDialog, .form = Form::kNumber, .argument = "N", .min = 1, .max = 999,
       .commands = kDialogCommands, .dialog = true, .help = "copies (default: 1)",
       .set = [](Options& o, int n, const std::string&) { o.copies = n; }},
      {.name = "--duplex", .group = Group::kDialog, .form = Form::kChoice, .choices = Listed<kDuplexes>,
       .commands = kDialogCommands, .dialog = true, .help = "two-sided printing, bound on the long or the short edge",
       .set = [](Options& o, int n, const std::string&) { o.duplex = static_cast<Duplex>(n); }},
      {.name = "--pages-per-sheet", .group = Group::kDialog, .form = Form::kChoice, .choices = Listed<kPagesPerSheet>,
       .commands = kDialogCommands, .dialog = true, .help = "pages on one sheet (default: 1)",
       .set = [](Options& o, int n, const std::string&) { o.pagesPerSheet = n; }},
      {.name = "--collate", .group = Group::kDialog, .form = Form::kChoice, .choices = Listed<kYesNo>,
       .commands = kDialogCommands, .dialog = true,
       .help = "copies as whole sets, or each page's copies together (default: the model's, yes); "
               "two-sided sheets take sets, as a page's own copy would print on its back",
       .set = [](Options& o, int n, const std::string&) { o.collate = static_cast<int16_t>(n); }},
      {.name = "--quality", .group = Group::kDialog, .form = Form::kChoice, .choices = Qualities,
       .commands = kDialogCommands, .dialog = true,
       .help = "print quality as the Paper page names it: draft is Fast at 300 dpi, low Normal at "
               "600 dpi (the model's default), medium Best at 600 dpi photo, high Best at 1200 "
               "dpi",
       .set = [](Options& o, int n, const std::string&) { o.quality = static_cast<int16_t>(n); }},
      {.name = "--color", .group = Group::kDialog, .form = Form::kChoice, .choices = Listed<kColours>,
       .commands = kDialogCommands, .dialog = true, .help = "print in colour (the default) or in greys",
       .set = [](Options& o, int n, const std::string&) { o.grey = n == 1; }},
      {.name = "--source", .group = Group::kDialog, .form = Form::kChoice, .choices = Trays,
       .commands = kDialogCommands, .dialog = true,
       .help = "the tray of the pages", .set = [](Options& o, int n, const std::string&) {
         // The number began as the int16_t of a Choice, so the cast back loses nothing. The same
         // holds for the other choices stored this way.
         o.source = static_cast<int16_t>(n);
       }},
      {.name = "--media-type", .group = Group::kDialog, .form = Form::kText, .argument = "NAME",
       .commands = kDialogCommands, .dialog = true,
       .help = "the pages' media type, as the model names it, in any case: Plain, CoatedPaper, "
               "HeavyCoated, InkjetFilm, MattePhoto, SemiGlossPhoto, GlossyPhoto1 to "
               "GlossyPhoto4, GlossyBrochure, MatteBrochure, Letterhead, ThickPlain, MatteCoated, "
               "PhotoCoated, ThickPhoto, MatteLabels, GlossyLabels, Transparency, InkjetPaper, "
               "PhotoPaper, BrochPaper (the names of --last-page-type and the covers too); "
               "Letterhead with --duplex is turned for the duplex unit",
       .take = [](Options& o, const std::string& v) -> std::string {
         // Checks only the shape of the name, not whether it is one of the types in the help. The
         // text returned is worded to follow "needs" in TakeValue's message.
         if (!IsDialogName(v)) return "a media-type name of 1 to 63 printable characters";
         o.mediaType = v;
         return {};
       }},
      {.name = "--booklet", .group = Group::kLayout, .form = Form::kChoice, .choices = Listed<kBindings>,
       .commands = kPrint,
       .help = "print a booklet bound on the left or the right edge: two pages to a sheet side, duplex, the "
               "sheets folded in the middle read in order",
       .set = [](Options& o, int n, const std::string&) { o.booklet = static_cast<int16_t>(n); }},
      {.name = "--booklet-paper", .group = Group::kLayout, .form = Form::kChoice, .choices = Papers, .commands = kPrint,
       .help = "the booklet's sheets (default: --paper)",
       .set = [](Options& o, int, const std::string& w) { o.bookletPaper = w; }},
      {.name = "--booklet-order", .group = Group::kLayout, .form = Form::kChoice, .choices = Listed<kBookletOrders>,
       .commands = kPrint,
       .help = "the sheet printed first: the outermost, as the document sheet prints it (inner, which no page "
               "offers, is refused)",
       .set = [](Options& o, int n, const std::string&) { o.bookletOrder = static_cast<int16_t>(n); }},
      {.name = "--nup-order", .group = Group::kLayout, .form = Form::kChoice, .choices = Listed<kNupOrders>,
       .commands = kPrint,
       .help = "order of the pages on the sheet (default: right-down)",
       .set = [](Options& o, int n, const std::string&) { o.nupOrder = static_cast<int16_t>(n); }},
      {.name = "--borders", .group = Group::kLayout, .commands = kPrint,
       .help = "a border around every page on the sheet",
       .set = [](Options& o, int, const std::string&) { o.borders = true; }},
      {.name = "--scale", .group = Group::kLayout, .form = Form::kNumber, .argument = "PERCENT", .min = 1, .max = 999,
       .commands = kPrint,
       .help = "print at a percentage of the size (default: 100)",
       .set = [](Options& o, int n, const std::string&) { o.scale = n; }},
      {.name = "--fit-to", .group = Group::kLayout, .form = Form::kChoice, .choices = Papers, .commands = kPrint,
       .help = "print every page scaled to fit on the paper",
       .set = [](Options& o, int, const std::string& w) { o.fitTo = w; }},
      {.name = "--front-cover", .group = Group::kLayout, .form = Form::kText, .argument = "TRAY[,TYPE]",
       .commands = kPrint,
       .help = "a blank front cover from the tray (auto, tray1, tray2, envelope) on the media type (default: the "
               "document's)",
       .take = [](Options& o, const std::string& v) { return TakeCover(o.frontCover, v, false); }},
      {.name = "--back-cover", .group = Group::kLayout, .form = Form::kText, .argument = "first|TRAY[,TYPE]",
       .commands = kPrint,
       .help = "a blank back cover on the first page's paper, or from the tray",
       .take = [](Options& o, const std::string& v) { return TakeCover(o.backCover, v, true); }},
      {.name = "--last-page-source", .group = Group::kLayout, .form = Form::kChoice, .choices = Trays,
       .commands = kPrint,
       .help = "the tray of the last sheet",
       .set = [](Options& o, int n, const std::string&) { o.lastPageSource = static_cast<int16_t>(n); }},
      {.name = "--last-page-type", .group = Group::kLayout, .form = Form::kText, .argument = "NAME", .commands = kPrint,
       .help = "the media type of the last sheet",
       .take = [](Options& o, const std::string& v) -> std::string {
         if (!IsDialogName(v)) return "a media-type name of 1 to 63 printable characters";
         o.lastPageType = v;
         return {};
       }},
      {.name = "--page-order", .group = Group::kLayout, .form = Form::kChoice, .choices = Listed<kPageOrders>,
       .commands = kPrint,
       .help = "the order of the pages (default: the model's, front to back)",
       .set = [](Options& o, int n, const std::string&) { o.pageOrder = static_cast<int16_t>(n); }},
      {.name = "--watermark", .group = Group::kLayout, .form = Form::kText, .argument = "NAME", .commands = kPrint,
       .help = "a watermark of the installed printer's list (Confidential, SAMPLE, Draft), drawn on every page by "
               "the user-interface library",
       .take = [](Options& o, const std::string& v) -> std::string {
         // As with media types only the form is checked, so a name that no watermark has still
         // gets through parsing.
         if (!IsDialogName(v)) return "a watermark name of 1 to 63 printable characters";
         o.watermark = v;
         return {};
       }},
      {.name = "--output", .group = Group::kJob, .alias = "-o", .form = Form::kText, .argument = "FILE",
       .commands = kPrint,
       .help = "job file (default: drvhost-job.pxl in the current folder, drvhost-job.pcl with --language pcl5, "
               "drvhost-job.ps with --language ps)",
       .take = [](Options& o, const std::string& v) { return TakeName(o.output, v, "a file name"); }},
      {.name = "--pages", .group = Group::kJob, .form = Form::kNumber, .argument = "N", .min = 1, .max = 999,
       .commands = kPrint,
       .help = "pages (default: 6): page k is sample page (k - 1) mod 6 and carries its number as "
               "rows of black squares at its top",
       .set = [](Options& o, int n, const std::string&) { o.pages = n; }},
      {.name = "--face-up", .group = Group::kJob, .commands = kPrint,
       .help = "face-up delivery: the sheets come out last first",
       .set = [](Options& o, int, const std::string&) { o.faceUp = true; }},
      {.name = "--render-mode", .group = Group::kJob, .form = Form::kChoice, .choices = Listed<kRenderModes>,
       .commands = kPrint,
       .help = "what the driver sends as raster bands: nothing (vector, the model's default), the "
               "graphics but not the text, or the whole page; a choice of the PCL 5e Print "
               "Quality Details (the PCL XL and PostScript sheets offer none: a mode the DEVMODE "
               "does not hold is refused)",
       .set = [](Options& o, int n, const std::string&) { o.renderMode = static_cast<int16_t>(n); }},
      {.name = "--raster-compression", .group = Group::kJob, .form = Form::kChoice, .choices = Listed<kCompressions>,
       .commands = kPrint,
       .help = "how raster images are compressed: as the port suits (the model's default; the "
               "page's bands without loss), without loss, or the most (colour photographs and "
               "bands as JPEG); a choice of the PCL XL Print Quality Details",
       .set = [](Options& o, int n, const std::string&) { o.rasterCompression = static_cast<int16_t>(n); }},
      {.name = "--verbose", .group = Group::kJob, .commands = kPrint,
       .help = "list the calls the libraries make on the printer's DC at the start and end of the "
               "document and of each page, as the engine records them",
       .set = [](Options& o, int, const std::string&) { o.verbose = true; }},
      {.name = "--reference", .group = Group::kJob, .form = Form::kText, .argument = "DIR", .commands = kPrint,
       .help = "instead of printing: the engine's own drawing of pages 1 to 6 on the physical "
               "page, at the job's --scale, in colour or greys as the job prints, as DIR/page-N.png, "
               "with the areas a comparison leaves out; refused beside --pages-per-sheet, --fit-to "
               "and --booklet",
       .take = [](Options& o, const std::string& v) { return TakeName(o.reference, v, "a folder name"); }},
      {.name = "--set", .group = Group::kSheets, .form = Form::kText, .argument = "'PAGE/CONTROL=VALUE'",
       .commands = kSheet,
       .help = "set a control: an edit's text, a box's 1 or 0, an item shown, a position. PAGE is "
               "a page's title or a modal dialog's caption (its steps wait until it opens); "
               "CONTROL is the control's text, the label before it or its id",
       .take = [](Options& o, const std::string& v) { return TakeSheetStep(o, v, true); }},
      {.name = "--click", .group = Group::kSheets, .form = Form::kText, .argument = "'PAGE/CONTROL'",
       .commands = kSheet,
       .help = "click a control",
       .take = [](Options& o, const std::string& v) { return TakeSheetStep(o, v, false); }},
      {.name = "--answer", .group = Group::kSheets, .form = Form::kChoice, .choices = Listed<kAnswers>,
       .commands = kSheet,
       .help = "the answer of the next message box, a button it offers. A step that names no "
               "control, an item not offered or a greyed control, a button the box does not have, "
               "or an answer no box takes fails the run, says what is offered and writes no --out",
       .set = [](Options& o, int, const std::string& w) {
         // An answer is queued among the control steps, so its place in the line decides which
         // message box it meets. It names no page or control, and it keeps the word, not the
         // button's number.
         Options::SheetStep step;
         step.kind = Options::SheetStep::Kind::kAnswer;
         step.value = w;
         o.sheetSteps.push_back(std::move(step));
       }},
      {.name = "--cancel", .group = Group::kSheets, .commands = kSheet,
       .help = "close the sheet with Cancel; no --out is written",
       .set = [](Options& o, int, const std::string&) { o.cancel = true; }},
      {.name = "--render", .group = Group::kSheets, .form = Form::kText, .argument = "PAGE", .commands = kSheet,
       .help = "with --png: draw the page (or dialog, or message box) as a person sees it, as a "
               "PNG picture",
       .take = [](Options& o, const std::string& v) { return TakeName(o.render, v, "a page title"); }},
      {.name = "--png", .group = Group::kSheets, .form = Form::kText, .argument = "FILE", .commands = kSheet,
       .help = "the picture file of --render", .take = [](Options& o, const std::string& v) { return TakeName(o.png, v, "a file name"); }},
      {.name = "--device", .group = Group::kDevice, .commands = kSheet,
       .help = "the device sheet instead of the document sheet",
       .set = [](Options& o, int, const std::string&) { o.device = true; }},
      {.name = "--config", .group = Group::kDevice, .form = Form::kText, .argument = "FILE",
       .commands = Bit(Command::kInstall) | kSheet,
       .help = "the configuration tree (path=token lines) that the exchange library reads at "
               "installation and --device writes defaults to",
       .take = [](Options& o, const std::string& v) { return TakeName(o.config, v, "a file name"); }},
      {.name = "--agent", .group = Group::kDevice, .form = Form::kText, .argument = "FILE",
       .commands = Bit(Command::kInstall) | kSheet,
       .help = "the answers the outside agent writes into the printer's data when the driver asks "
               "it ('name = number|text|bytes value' lines); without a MODEL_NAME line it reports "
               "the model installed (install's --printer)",
       .take = [](Options& o, const std::string& v) { return TakeName(o.agent, v, "a file name"); }},
      {.name = "--engine", .group = Group::kUnlisted, .commands = kPrint,
       .help = "accepted and without effect: every job is drawn on the engine's printer DC and goes through the "
               "graphics library",
       .set = [](Options& o, int, const std::string&) { o.engine = true; }},
  };
  return table;
}

// Needs the full name or the alias; "--pap" is not taken for "--paper". Returns null for an
// unknown name, else a pointer into the static table that the caller may keep.
const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& spec : OptionTable()) {
    if (name == spec.name || (spec.alias != nullptr && name == spec.alias)) return &spec;
  }
  return nullptr;
}

// --help and --version go with every command and are not listed among the options given.
bool IsListed(const OptionSpec& spec) { return std::string(spec.name) != "--help" && std::string(spec.name) != "--version"; }

// Lists the set in the order of kEveryCommand, so kDialogCommands gives "print, devmode". An empty
// set gives an empty text.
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
  // Each case either stores the value and returns true, or sets *error and returns false with the
  // option left unchanged.
  switch (spec.form) {
    case Form::kFlag:
      // The 1 and the empty value are only there to fit the signature; the flags' set functions
      // ignore both.
      spec.set(options, 1, value);
      return true;
    case Form::kChoice: {
      const Choices choices = spec.choices();
      // The first equal word wins, so the words of one list have to differ from each other.
      for (const Choice& choice : choices) {
        if (value == choice.word) {
          // Passes the number and the word, because some options keep one and some the other:
          // --source stores 6 for "tray1", --paper stores "a4".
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
      // from_chars reads base 10 and takes neither leading spaces nor a plus sign. It reports an
      // empty text or one too large for int through ec and does not throw.
      const auto [ptr, ec] = std::from_chars(value.data(), end, number);
      // The test of ptr against end refuses a number followed by anything else: "12x" stops after
      // two characters. With limits 1 and 999, "0" and "1000" fail the range test. The order
      // matters, as number is meaningful only when ec is clear.
      if (ec != std::errc() || ptr != end || number < spec.min || number > spec.max) {
        *error = std::string(spec.name) + " must be a number from " + std::to_string(spec.min) + " to " +
                 std::to_string(spec.max) + ", not '" + value + "'";
        return false;
      }
      spec.set(options, number, value);
      return true;
    }
    case Form::kText: {
      // The row's function both checks and stores, so by the time an empty text comes back the
      // value is already in the options.
      const std::string need = spec.take(options, value);
      if (need.empty()) return true;
      *error = "option " + std::string(spec.name) + " needs " + need + ", not '" + value + "'";
      return false;
    }
  }
  // The four forms all return inside the switch; this ends the function for a value outside the
  // enumeration.
  return false;
}

// The text's words in lines of at most `width` columns, the first starting at column `indent` and the
// others indented to it.
std::string Wrapped(const std::string& text, size_t indent, size_t width) {
  // The caller has already written whatever stands before the first word, so the result starts
  // without indentation and ends without a newline.
  std::string out;
  size_t column = indent;
  // Tells a fresh line from a filled one. Comparing column with indent could serve for that, but
  // the flag also decides whether a space goes before the word.
  bool lineHasWords = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const size_t length = end - at;
    // Two spaces in a row give a word of length 0, which is skipped, so runs of spaces shrink to
    // one.
    if (length > 0) {
      // The 1 is the space before the word. At width 100, a line that has reached column 95 still
      // takes a word of 4 letters (95 + 1 + 4 = 100) but not one of 5. A word too long for any
      // line is put on a line of its own and left whole, because an empty line does not break.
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
    // Steps over the space. After the last word this is size + 1, which ends the loop.
    at = end + 1;
  }
  return out;
}

}  // namespace

// Works in two passes. The loop reads the arguments in order, storing values as it goes; the
// checks after it compare what was given with the command. The first problem ends the parse with
// nullopt and a message in *error, so `error` has to point to a string. With --help or --version
// the result comes back before the second pass, so its combination of options is then unchecked.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  Options options;
  bool haveCommand = false;
  // The rows of the options given, in their order and with repeats, for the checks that need more
  // than a name.
  std::vector<const OptionSpec*> given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument counts as a word, which also keeps arg[0] from being read on an empty
    // text. A lone "-" goes on as an option and is unknown.
    if (arg.empty() || arg[0] != '-') {
      // Operands are only collected here. Whether the command takes them, and whether each one is
      // a known capability, is decided after the loop.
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
    // Only long options may carry their value after '='; a short one is looked up exactly as
    // typed.
    if (arg.rfind("--", 0) == 0) {
      // Splits at the first '=', so "--set=Paper/Copies=2" gives the name "--set" and the value
      // "Paper/Copies=2", whose own '=' TakeSheetStep then finds.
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
      // Asks whether a value is present, not whether it has text, so "--borders=" is refused too.
      if (value) {
        *error = "option " + std::string(spec->name) + " takes no value";
        return std::nullopt;
      }
    } else if (!value) {
      if (i + 1 >= args.size()) {
        *error = "option " + std::string(spec->name) + " needs a value (try --help)";
        return std::nullopt;
      }
      // Takes the next argument whatever it looks like, even with a leading dash, and moves i on
      // so that the loop does not read it again as an option or a command.
      value = args[++i];
    }
    // Stored at once, so a repeated option replaces the earlier value: "--copies 2 --copies 3"
    // leaves 3. The sheet's steps are the exception, as they add up. A bad value fails here even
    // when --help stands on the same line.
    if (!TakeValue(*spec, value.value_or(std::string()), options, error)) return std::nullopt;
    if (IsListed(*spec)) {
      given.push_back(spec);
      // Records the table's name and not the typed one, so "-o" is kept as "--output". The checks
      // below therefore ask for long names only.
      options.used.push_back(spec->name);
    }
  }
  // --help and --version answer for every command, whatever else it needs.
  if (options.help || options.version) return options;
  // This has to wait until the loop is over, because the command may come after its options, as in
  // "drvhost --out a4.dm devmode". Without a command word the command is print.
  for (const OptionSpec* spec : given) {
    if ((spec->commands & Bit(options.command)) == 0) {
      *error = "the " + std::string(CommandName(options.command)) + " command takes no option " + spec->name +
               " (it goes with " + CommandList(spec->commands) + "; try --help)";
      return std::nullopt;
    }
  }
  // Answers whether the user gave the option at all, which the stored value cannot tell when it
  // equals the default. Takes the long name as the table spells it.
  const auto used = [&](const char* option) {
    return std::find(options.used.begin(), options.used.end(), option) != options.used.end();
  };
  if (options.command == Command::kConvert && !used("--out")) {
    *error = "the convert command needs --out FILE";
    return std::nullopt;
  }
  // The device sheet keeps its settings in the printer and writes no DEVMODE; the tree it exports the
  // printer's defaults to goes with it alone.
  if (options.command == Command::kProperties && options.device && used("--out")) {
    *error = "properties --device writes no DEVMODE (the device sheet keeps its settings in the printer): --out "
             "goes with the document sheet";
    return std::nullopt;
  }
  if (options.command == Command::kProperties && !options.device && used("--config")) {
    *error = "properties --config FILE needs --device: the device sheet exports the printer's defaults to the "
             "tree, the document sheet does not";
    return std::nullopt;
  }
  // Comparing the two answers with != is true when exactly one was given; both together and
  // neither pass.
  if (used("--render") != used("--png")) {
    *error = "--render PAGE and --png FILE go together";
    return std::nullopt;
  }
  // A run without --state sets its own printer up and ends with it: only an installed printer is removed.
  if (options.command == Command::kRemove && !used("--state")) {
    *error = "the remove command needs --state DIR, the state folder the printer was installed in";
    return std::nullopt;
  }
  if (options.command == Command::kCheck && !used("--devmode")) {
    *error = "the check command needs --devmode FILE";
    return std::nullopt;
  }
  if (options.command == Command::kPrint && used("--devmode")) {
    // Looks at the options given and not at their values, so "--copies 1" is refused as well
    // although 1 is the default. The message cuts the two dashes off the name to read "the job's
    // copies". The devmode command is not held to this and may combine both.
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
  // The reference is the engine's own drawing of each page on the physical page, at the job's scale: a
  // placement the driver makes of the pages (several to a sheet, fitted to another paper, a booklet's) it
  // does not draw, so it is not written as though it were that job's.
  if (used("--reference")) {
    // Keeps the first placement found, in the order of the three tests, so the message names one
    // option even when several were given.
    std::string placed;
    // Tests the value here, so "--pages-per-sheet 1", which places nothing, is allowed beside
    // --reference.
    if (options.pagesPerSheet != 1) placed = "--pages-per-sheet " + std::to_string(options.pagesPerSheet);
    if (placed.empty() && !options.fitTo.empty()) placed = "--fit-to " + options.fitTo;
    if (placed.empty() && options.booklet != 0) placed = std::string("--booklet ") + (options.booklet == 1 ? "left" : "right");
    if (!placed.empty()) {
      *error = placed + " is refused beside --reference: the reference is the engine's drawing of each page alone on "
               "the physical page (at the job's --scale), and the engine draws no placement of the driver's (pages "
               "to a sheet, a page fitted to another paper, a booklet)";
      return std::nullopt;
    }
  }
  // Only caps takes operands. Past this check the list is empty for the other commands, so the
  // loop below does nothing for them.
  if (options.command != Command::kCaps && !options.operands.empty()) {
    *error = "unexpected argument '" + options.operands.front() + "' (try --help)";
    return std::nullopt;
  }
  for (const std::string& operand : options.operands) {
    // A negative answer marks a name that is not a capability. Checking here refuses a misspelt
    // one before the command runs.
    if (CapabilityCode(operand) < 0) {
      *error = UnknownCapability(operand);
      return std::nullopt;
    }
  }
  return options;
}

namespace {

// ---- the help -------------------------------------------------------------------------------------------

constexpr size_t kHelpWidth = 100;   // no line of the help is wider
// Counted from 0, so 28 characters stand before the text: the spelling and its padding, or only
// spaces when the spelling has a line of its own.
constexpr size_t kOptionIndent = 28;  // where an option's text starts

// What --help says of a command: its usage, one line for the list of commands, what it does and examples.
struct CommandDoc {
  // DocOf searches by this field, so each command needs its own entry to get its own help.
  Command command;
  const char* usage;    // after "drvhost "
  const char* summary;  // the list of commands
  const char* what;     // the command's own help
  // Whole command lines, printed as they stand; Examples neither wraps them nor adds the program's
  // name.
  std::vector<const char*> examples;
};

// The order is that of the command list in the general help. Print has to stay first, because
// DocOf answers with the first entry when it finds no match.
const std::vector<CommandDoc>& CommandDocs() {
  static const std::vector<CommandDoc> docs = {
      {Command::kPrint, "[OPTIONS]", "print the built-in sample document; the job goes to a file",
       "Without a command, drvhost prints its built-in sample document through the driver and writes the job "
       "(PJL, the pages in the page language) to -o FILE, by default drvhost-job.pxl (.pcl, .ps) in the "
       "current folder. The job's DEVMODE is the one devmode makes of the same options, or that of --devmode.",
       {"drvhost --paper a4 --duplex long -o job.pxl", "drvhost --language ps --booklet left --front-cover tray1",
        "drvhost --devmode a4.dm --watermark Draft"}},
      {Command::kCaps, "caps [CODE ...] [OPTIONS]", "the printer's device capabilities, as a table",
       "Loads the user-interface library as the spooler loads it and prints the printer's device "
       "capabilities as a table: every one, or the CODEs named.",
       {"drvhost caps", "drvhost caps papers binnames", "drvhost caps --printer 5150 duplex"}},
      {Command::kDevMode, "devmode [OPTIONS]", "the DEVMODE an application gets, with the print-dialog options",
       "Asks the user-interface library for the DEVMODE an application gets without a dialog (that of "
       "--devmode, else the printer's default), with the print-dialog options merged where the document sheet "
       "sets them, and checks it as check does: choices that do not print together are refused. With --out it "
       "is written to a file that the other commands take with --devmode.",
       {"drvhost devmode --paper a4 --duplex long --out a4.dm", "drvhost check --devmode a4.dm",
        "drvhost --devmode a4.dm -o a4.pxl"}},
      {Command::kConvert, "convert --out FILE [OPTIONS]", "the driver's default DEVMODE, or one converted",
       "Writes the driver's default DEVMODE to FILE, or the DEVMODE of --devmode as the library converts it to "
       "this driver's version: one of this driver's sizes and private header, whatever driver version it names.",
       {"drvhost convert --out default.dm", "drvhost convert --devmode old.dm --out new.dm"}},
      {Command::kCheck, "check --devmode FILE [OPTIONS]", "whether a DEVMODE prints on the printer",
       "Asks the driver whether the DEVMODE of FILE prints on the printer, as the spooler asks before a job "
       "prints: \"prints: yes\", or \"prints: no\" with the driver's message and exit status 3.",
       {"drvhost check --devmode a4.dm", "drvhost check --devmode a4.dm --printer 5150"}},
      {Command::kProperties, "properties [OPTIONS]", "a property sheet with a user's steps, listed",
       "Opens the document sheet (--device: the device sheet), does the steps of --set, --click and --answer "
       "as a user does them, in their order, and closes it with OK (--cancel: Cancel). Lists every page with "
       "its controls (label, kind, id, value, choices, state, a shown tip's message) and every message box and "
       "dialog shown with its answer, and writes the document sheet's DEVMODE to --out. A step that cannot be "
       "done fails the run, says what is offered and writes nothing.",
       {"drvhost properties --set 'Finishing/Pages per Sheet=4' --out four.dm",
        "drvhost properties --state st --device --set 'Configure/Duplexing Unit=0'",
        "drvhost properties --render Paper --png paper.png"}},
      {Command::kInstall, "install [OPTIONS]", "add the printer as the spooler does",
       "Adds the printer as the spooler does, which lets the user-interface library set it up, and prints "
       "what that left: identity, dates, update type, installed options and watermarks. With --state the "
       "printer stays installed for the later runs in that folder, which take its model and language.",
       {"drvhost install --state st --printer 5150dt", "drvhost --state st --duplex long",
        "drvhost remove --state st"}},
      {Command::kRemove, "remove [OPTIONS]", "delete the installed printer",
       "Deletes the printer installed in --state.", {"drvhost remove --state st"}},
  };
  return docs;
}

// Returns a reference in each case, so callers need no null test; a command without an entry would
// show print's text.
const CommandDoc& DocOf(Command command) {
  for (const CommandDoc& doc : CommandDocs()) {
    if (doc.command == command) return doc;
  }
  return CommandDocs().front();
}

// The commands that take options, in brackets: "[print, devmode; dialog]", "[every command but remove]".
std::string CommandTag(Commands commands, bool dialog) {
  // Collects the commands outside the set, for the shorter wording used when most of them are
  // inside.
  std::string but;
  for (const Command command : kEveryCommand) {
    if ((commands & Bit(command)) == 0) but += (but.empty() ? "" : ", ") + std::string(CommandName(command));
  }
  // With more than four commands, naming those left out is shorter: the six that take --devmode
  // become "every command but install, remove", while two stay "print, devmode". The full set
  // would leave nothing after "but", so OptionLines does not ask for a tag then.
  const std::string list = std::popcount(commands) > 4 ? "every command but " + but : CommandList(commands);
  return "[" + list + (dialog ? "; dialog]" : "]");
}

// The option's lines: its spelling and value, its text wrapped beside them; `tagged` ends the text with
// the commands that take the option, in brackets, when not every command does and its group's title does
// not name them.
std::string OptionLines(const OptionSpec& spec, bool tagged) {
  // For the job file the head becomes "  -o, --output FILE", 19 characters. The checks below then
  // fill it up to column 28 with 9 spaces.
  std::string head = "  ";
  if (spec.alias != nullptr) head += std::string(spec.alias) + ", ";
  head += spec.name;
  if (spec.form == Form::kChoice) {
    head += " " + Words(spec.choices(), "|", "|");
  } else if (spec.argument != nullptr) {
    head += " " + std::string(spec.argument);
  }
  // Added after the argument, so --copies reads "--copies N (1 to 999)". The limits come from the
  // row that TakeValue checks against.
  if (spec.form == Form::kNumber) head += " (" + std::to_string(spec.min) + " to " + std::to_string(spec.max) + ")";
  std::string help = spec.help;
  const GroupTitle* group = nullptr;
  // Runs through all the titles and keeps the match; a group without a title leaves the pointer
  // null, which the next line allows for.
  for (const GroupTitle& title : kGroupTitles) group = title.group == spec.group ? &title : group;
  // Both the set and the dialog mark have to match, as the title's tag states both. A title with
  // no commands matches no option, so options in the common group and the device group carry their
  // own tags.
  const bool named = group != nullptr && group->commands == spec.commands && group->dialog == spec.dialog;
  if (tagged && spec.commands != kEvery && !named) help += " " + CommandTag(spec.commands, spec.dialog);
  const std::string text = Wrapped(help, kOptionIndent, kHelpWidth);
  // Asks for at least two spaces between spelling and text: a head of 26 characters still fits,
  // one of 27 puts the text on the next line.
  if (head.size() + 1 < kOptionIndent) return head + std::string(kOptionIndent - head.size(), ' ') + text + "\n";
  return head + "\n" + std::string(kOptionIndent, ' ') + text + "\n";
}

// The options the commands take, grouped by task; `tagged` as OptionLines.
std::string OptionGroups(Commands commands, bool tagged) {
  // UsageText passes all commands and gets the tags; CommandHelp passes a single command's bit and
  // needs none, since its reader already knows the command.
  std::string text;
  for (const GroupTitle& group : kGroupTitles) {
    std::string lines;
    for (const OptionSpec& spec : OptionTable()) {
      // One shared command is enough, so with kEvery each option of a titled group is listed.
      if (spec.group == group.group && (spec.commands & commands) != 0) lines += OptionLines(spec, tagged);
    }
    const std::string tag = tagged && group.commands != 0 ? " " + CommandTag(group.commands, group.dialog) : "";
    // A group without a line for these commands loses its title as well: the help of convert has
    // no print dialog section.
    if (!lines.empty()) text += "\n" + std::string(group.title) + tag + ":\n" + lines;
  }
  return text;
}

std::string ExitStatus(Command command) {
  // Only check adds status 3, as it alone answers yes or no about a DEVMODE. The parentheses
  // around the choice are needed, because + binds tighter than ?:.
  return Wrapped(std::string("exit status: 0 done, 1 a step failed (the message says which), 2 refused: the command "
                             "line, or choices the driver or its sheet refuses (nothing is written)") +
                     (command == Command::kCheck ? ", 3 the answer \"prints: no\"" : "") + ".",
                 0, kHelpWidth) +
         "\n";
}

// Begins with a newline to leave an empty line after whatever comes before it.
std::string Examples(const CommandDoc& doc) {
  std::string text = "\nexamples:\n";
  for (const char* example : doc.examples) text += "  " + std::string(example) + "\n";
  return text;
}

}  // namespace

// Serves both as the general help and as print's own help, so it holds the command list, print's
// text and examples, and the options of all the commands.
std::string UsageText() {
  std::string text = "usage: drvhost [COMMAND] [OPTIONS]\n";
  text += Wrapped("Runs the Trevan 5150 printer driver as the application, the graphics engine and the spooler "
                  "of Windows run it. Every command talks to one printer: the one installed in --state, else "
                  "the --printer model set up in the run's own state as install sets it up.",
                  0, kHelpWidth) +
          "\n\ncommands:\n";
  for (const CommandDoc& doc : CommandDocs()) {
    // Print has no word to type, so it is shown as "(none)" and not by the name that CommandName
    // gives it.
    const std::string name = doc.command == Command::kPrint ? "(none)" : CommandName(doc.command);
    // The subtraction is unsigned, so a name may have at most 12 characters; a longer one would
    // wrap to a huge count. "properties", the longest now, has 10 and gets 2 spaces.
    text += "  " + name + std::string(12 - name.size(), ' ') + doc.summary + "\n";
  }
  text += "'drvhost COMMAND --help' gives a command's own help, its options and examples.\n";
  text += "\n" + Wrapped(DocOf(Command::kPrint).what, 0, kHelpWidth) + "\n";
  text += Examples(DocOf(Command::kPrint));
  text += "\n" + ExitStatus(Command::kPrint);
  text += "\n" +
          Wrapped("options by task: the commands that take an option follow it or its group's title in brackets "
                  "(none: every command); 'dialog': print --devmode takes it from the DEVMODE instead.",
                  0, kHelpWidth) +
          "\n";
  // Asks for tags because this list mixes the options of all the commands.
  text += OptionGroups(kEvery, true);
  // The limits are taken from the constants, so the text follows when they change. The shifts turn
  // bytes into whole KB (by 10) and whole MB (by 20), dropping any remainder.
  text += "\n" +
          Wrapped("files read: a DEVMODE file up to " + std::to_string(kDevModeBytes >> 10) +
                      " KB and the driver's extra bytes its header gives (dmDriverExtra); the --agent and --config "
                      "files and the driver data files up to " +
                      std::to_string(kMaxInputFileBytes >> 20) +
                      " MB. A folder, a pipe or socket (whose end cannot be told from a writer that is late) and a "
                      "larger file or device are refused.",
                  0, kHelpWidth) +
          "\n";
  // Written out by hand because --engine belongs to the group without a title, which OptionGroups
  // passes over.
  text += Wrapped("--engine, of older command lines, is still accepted by print and has no effect: every job goes "
                  "through the graphics engine.",
                  0, kHelpWidth) +
          "\n";
  return text;
}

// Goes by the command set alone and ignores the groups. The names for print therefore include
// --engine, which the help does not list, and those for each command include --help and --version.
// Aliases are left out.
std::vector<std::string> CommandOptions(Command command) {
  std::vector<std::string> names;
  for (const OptionSpec& spec : OptionTable()) {
    if ((spec.commands & Bit(command)) != 0) names.push_back(spec.name);
  }
  return names;
}

// Print is sent to UsageText before DocOf is asked, so the code below deals with named commands
// only.
std::string CommandHelp(Command command) {
  if (command == Command::kPrint) return UsageText();
  const CommandDoc& doc = DocOf(command);
  std::string text = "usage: drvhost " + std::string(doc.usage) + "\n" + Wrapped(doc.what, 0, kHelpWidth) + "\n";
  // Caps is the only command with operands, so it alone gets a paragraph on what CODE may be. The
  // names come from CapabilityNames().
  if (command == Command::kCaps) {
    std::string names;
    for (const std::string& name : CapabilityNames()) names += (names.empty() ? "" : ", ") + name;
    text += "\n" +
            Wrapped("CODE: " + names + " (with or without DC_, in any case), or a number (20816: the driver's "
                    "help hints).",
                    0, kHelpWidth) +
            "\n";
  }
  // A single bit selects the options of this command, the common ones among them.
  text += OptionGroups(Bit(command), false);
  text += Examples(doc);
  text += "\n" + ExitStatus(command);
  return text;
}

}  // namespace drvhost
