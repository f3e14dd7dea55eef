#include "options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <span>
#include <utility>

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
  static const std::vector<TrayName> names = {{"auto", 19}, {"tray1", 6}, {"tray2", 1}, {"envelope", 5}};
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

namespace {

// "TRAY[,TYPE]", or "first" where the first page's paper is allowed.
std::optional<Cover> ParseCover(const std::string& text, bool allowFirst) {
  Cover cover;
  if (allowFirst && text == "first") {
    cover.firstPagePaper = true;
    return cover;
  }
  const size_t comma = text.find(',');
  const std::string tray = text.substr(0, comma);
  if (comma != std::string::npos) {
    cover.mediaType = text.substr(comma + 1);
    if (cover.mediaType.empty()) return std::nullopt;
  }
  for (const auto& t : TrayNames()) {
    if (tray == t.name) {
      cover.tray = t.tray;
      return cover;
    }
  }
  return std::nullopt;
}

// A media-type name as the dialogs take it: printable ASCII, 1 to 63 characters.
bool IsMediaTypeName(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  for (const char c : name) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

bool ParseCount(const std::string& text, int* value) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ec != std::errc() || ptr != end || parsed < 1 || parsed > 999) return false;
  *value = parsed;
  return true;
}

}  // namespace

// What a print dialog sets: the devmode command writes them into the DEVMODE, and a job printed with
// --devmode takes them from it.
constexpr const char* kDialogOptions[] = {"--paper",   "--orientation", "--copies",     "--duplex",
                                          "--collate", "--source",      "--media-type", "--pages-per-sheet",
                                          "--quality", "--color"};

// The options each command takes (help and version go with every command).
bool CommandTakes(Command command, const std::string& option) {
  if (option == "--state") return true;
  // The language picks the printer model for every command but remove.
  if (option == "--language") return command != Command::kRemove;
  switch (command) {
    case Command::kPrint:
      return option == "--output" || option == "--paper" || option == "--orientation" || option == "--copies" ||
             option == "--duplex" || option == "--language" || option == "--pages" || option == "--face-up" ||
             option == "--engine" || option == "--pages-per-sheet" || option == "--nup-order" ||
             option == "--borders" || option == "--scale" || option == "--fit-to" || option == "--front-cover" ||
             option == "--back-cover" || option == "--page-order" || option == "--collate" ||
             option == "--source" || option == "--media-type" || option == "--last-page-source" ||
             option == "--last-page-type" || option == "--devmode" || option == "--reference" ||
             option == "--booklet" || option == "--booklet-order" || option == "--booklet-paper" ||
             option == "--printer" || option == "--verbose" || option == "--watermark" ||
             option == "--render-mode" || option == "--raster-compression" || option == "--quality" ||
             option == "--color";
    case Command::kCaps:
      return option == "--devmode";
    case Command::kDevMode:
      return option == "--devmode" || option == "--out" ||
             std::find(std::begin(kDialogOptions), std::end(kDialogOptions), option) != std::end(kDialogOptions);
    case Command::kConvert:
      return option == "--devmode" || option == "--out";
    case Command::kCheck:
      return option == "--devmode";
    case Command::kProperties:
      return option == "--device" || option == "--devmode" || option == "--out" || option == "--config" ||
             option == "--set" || option == "--click" || option == "--answer" || option == "--cancel" ||
             option == "--render" || option == "--png" || option == "--agent";
    case Command::kInstall:
      return option == "--config" || option == "--agent" || option == "--printer";
    case Command::kRemove:
      return false;
  }
  return false;
}

// The commands by name (print is the command without a name).
constexpr std::pair<const char*, Command> kCommands[] = {{"caps", Command::kCaps},
                                                         {"devmode", Command::kDevMode},
                                                         {"convert", Command::kConvert},
                                                         {"check", Command::kCheck},
                                                         {"properties", Command::kProperties},
                                                         {"install", Command::kInstall},
                                                         {"remove", Command::kRemove}};

const char* CommandName(Command command) {
  for (const auto& [name, value] : kCommands) {
    if (value == command) return name;
  }
  return "print";
}

const std::vector<std::string>& PrinterNames() {
  static const std::vector<std::string> names = {"5150", "5150dt", "5150dtn"};
  return names;
}

std::string ModelEntryName(const std::string& printer) { return "QX Trevan " + printer; }

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  Options options;
  bool haveCommand = false;
  std::vector<std::string> used;  // the options given, by their long names
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty() || arg[0] != '-') {
      if (haveCommand) {
        options.operands.push_back(arg);
        continue;
      }
      bool known = false;
      for (const auto& [commandName, value] : kCommands) {
        if (arg == commandName) {
          options.command = value;
          known = true;
        }
      }
      if (!known) {
        *error = "unknown command '" + arg + "' (try --help)";
        return std::nullopt;
      }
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
    auto take_value = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < args.size()) return args[++i];
      *error = "option " + name + " needs a value (try --help)";
      return std::nullopt;
    };
    if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "--engine") {
      options.engine = true;
      used.push_back(name);
    } else if (name == "--reference") {
      auto v = take_value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        *error = "option --reference needs a folder name";
        return std::nullopt;
      }
      options.reference = *v;
      used.push_back(name);
    } else if (name == "--state" || name == "--devmode" || name == "--out" || name == "--config" ||
               name == "--agent") {
      auto v = take_value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        *error = "option " + name + " needs a file or folder name";
        return std::nullopt;
      }
      (name == "--state"     ? options.state
       : name == "--devmode" ? options.devmode
       : name == "--config"  ? options.config
       : name == "--agent"   ? options.agent
                             : options.out) = *v;
      used.push_back(name);
    } else if (name == "--output" || name == "-o") {
      used.push_back("--output");
      auto v = take_value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        *error = "option --output needs a file name";
        return std::nullopt;
      }
      options.output = *v;
    } else if (name == "--paper") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (!PaperCode(*v)) {
        *error = "unknown paper size '" + *v + "' (try --help)";
        return std::nullopt;
      }
      options.paper = *v;
    } else if (name == "--orientation") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (*v == "portrait") {
        options.landscape = false;
      } else if (*v == "landscape") {
        options.landscape = true;
      } else {
        *error = "orientation must be portrait or landscape, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--copies") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (!ParseCount(*v, &options.copies)) {
        *error = "copies must be a number from 1 to 999, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--duplex") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (*v == "none") {
        options.duplex = Duplex::kNone;
      } else if (*v == "long") {
        options.duplex = Duplex::kLongEdge;
      } else if (*v == "short") {
        options.duplex = Duplex::kShortEdge;
      } else {
        *error = "duplex must be none, long or short, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--language") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (*v == "pclxl") {
        options.language = Language::kPclXl;
      } else if (*v == "pcl5") {
        options.language = Language::kPcl5;
      } else if (*v == "ps") {
        options.language = Language::kPostScript;
      } else {
        *error = "language must be pclxl, pcl5 or ps, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--pages") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (!ParseCount(*v, &options.pages)) {
        *error = "pages must be a number from 1 to 999, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--device") {
      if (value) {
        *error = "option --device takes no value";
        return std::nullopt;
      }
      options.device = true;
      used.push_back(name);
    } else if (name == "--set" || name == "--click") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      // PAGE/CONTROL=VALUE or PAGE/CONTROL: the page ends at the first '/', the control at the first '='.
      const bool set = name == "--set";
      const size_t slash = v->find('/');
      const size_t eq = set && slash != std::string::npos ? v->find('=', slash + 1) : std::string::npos;
      const size_t controlEnd = set ? eq : v->size();
      if (slash == std::string::npos || slash == 0 || controlEnd == std::string::npos || controlEnd == slash + 1) {
        *error = "option " + name + " needs " + (set ? "'PAGE/CONTROL=VALUE'" : "'PAGE/CONTROL'") + ", not '" + *v + "'";
        return std::nullopt;
      }
      Options::SheetStep step;
      step.kind = set ? Options::SheetStep::Kind::kSet : Options::SheetStep::Kind::kClick;
      step.page = v->substr(0, slash);
      step.control = v->substr(slash + 1, controlEnd - slash - 1);
      if (set) step.value = v->substr(eq + 1);
      options.sheetSteps.push_back(std::move(step));
    } else if (name == "--answer") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (*v != "ok" && *v != "cancel") {
        *error = "answer must be ok or cancel, not '" + *v + "'";
        return std::nullopt;
      }
      Options::SheetStep step;
      step.kind = Options::SheetStep::Kind::kAnswer;
      step.value = *v;
      options.sheetSteps.push_back(std::move(step));
    } else if (name == "--cancel") {
      if (value) {
        *error = "option --cancel takes no value";
        return std::nullopt;
      }
      options.cancel = true;
      used.push_back(name);
    } else if (name == "--render" || name == "--png") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        *error = "option " + name + (name == "--render" ? " needs a page title" : " needs a file name");
        return std::nullopt;
      }
      (name == "--render" ? options.render : options.png) = *v;
    } else if (name == "--face-up") {
      if (value) {
        *error = "option --face-up takes no value";
        return std::nullopt;
      }
      options.faceUp = true;
      used.push_back(name);
    } else if (name == "--pages-per-sheet") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      int count = 0;
      if (!ParseCount(*v, &count) || (count != 1 && count != 2 && count != 4 && count != 6 && count != 9 && count != 16)) {
        *error = "pages per sheet must be 1, 2, 4, 6, 9 or 16, not '" + *v + "'";
        return std::nullopt;
      }
      options.pagesPerSheet = count;
    } else if (name == "--nup-order") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      static const char* const kOrders[] = {"right-down", "down-right", "left-down", "down-left"};
      int16_t order = -1;
      for (int16_t i = 0; i < 4; ++i)
        if (*v == kOrders[i]) order = i;
      if (order < 0) {
        *error = "page order must be right-down, down-right, left-down or down-left, not '" + *v + "'";
        return std::nullopt;
      }
      options.nupOrder = order;
    } else if (name == "--borders") {
      if (value) {
        *error = "option --borders takes no value";
        return std::nullopt;
      }
      options.borders = true;
      used.push_back(name);
    } else if (name == "--scale") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (!ParseCount(*v, &options.scale)) {
        *error = "scale must be a percentage from 1 to 999, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--fit-to") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (!PaperCode(*v)) {
        *error = "unknown paper size '" + *v + "' (try --help)";
        return std::nullopt;
      }
      options.fitTo = *v;
    } else if (name == "--front-cover" || name == "--back-cover") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      const bool back = name == "--back-cover";
      std::optional<Cover> cover = ParseCover(*v, back);
      if (!cover) {
        *error = std::string("a cover is ") + (back ? "first or " : "") + "TRAY[,TYPE] with a tray of";
        for (const auto& t : TrayNames()) *error += std::string(" ") + t.name;
        *error += ", not '" + *v + "'";
        return std::nullopt;
      }
      (back ? options.backCover : options.frontCover) = *cover;
    } else if (name == "--render-mode" || name == "--raster-compression") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      using Named = std::pair<const char*, int16_t>;
      constexpr Named kModes[] = {{"vector", 1}, {"graphics", 2}, {"all", 3}};
      constexpr Named kCompressions[] = {{"auto", 0}, {"lossless", 1}, {"maximum", 2}};
      const bool mode = name == "--render-mode";
      std::optional<int16_t>& chosen = mode ? options.renderMode : options.rasterCompression;
      chosen.reset();
      for (const auto& [word, value] : mode ? std::span<const Named>(kModes) : std::span<const Named>(kCompressions)) {
        if (*v == word) chosen = value;
      }
      if (!chosen) {
        *error = std::string(mode ? "render mode must be vector, graphics or all"
                                  : "raster compression must be auto, lossless or maximum") +
                 ", not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--page-order" || name == "--collate") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      const bool order = name == "--page-order";
      const char* first = order ? "front" : "no";
      const char* second = order ? "back" : "yes";
      if (*v != first && *v != second) {
        *error = std::string(order ? "page order must be front or back" : "collate must be yes or no") + ", not '" +
                 *v + "'";
        return std::nullopt;
      }
      (order ? options.pageOrder : options.collate) = static_cast<int16_t>(*v == second ? 1 : 0);
    } else if (name == "--quality") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      options.quality.reset();
      for (const auto& quality : QualityNames()) {
        if (*v == quality.name) options.quality = quality.code;
      }
      if (!options.quality) {
        *error = "quality must be draft, low, medium or high, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--color") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (*v != "colour" && *v != "grey") {
        *error = "color must be colour or grey, not '" + *v + "'";
        return std::nullopt;
      }
      options.grey = *v == "grey";
    } else if (name == "--source" || name == "--last-page-source") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      const auto tray = TrayCode(*v);
      if (!tray) {
        *error = "unknown tray '" + *v + "' (try --help)";
        return std::nullopt;
      }
      (name == "--source" ? options.source : options.lastPageSource) = *tray;
    } else if (name == "--media-type" || name == "--last-page-type") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (!IsMediaTypeName(*v)) {
        *error = "option " + name + " needs a media-type name of 1 to 63 printable characters";
        return std::nullopt;
      }
      (name == "--media-type" ? options.mediaType : options.lastPageType) = *v;
    } else if (name == "--booklet") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (*v != "left" && *v != "right") {
        *error = "booklet must be left or right, not '" + *v + "'";
        return std::nullopt;
      }
      options.booklet = static_cast<int16_t>(*v == "left" ? 1 : 2);
    } else if (name == "--booklet-order") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (*v != "inner" && *v != "outer") {
        *error = "booklet order must be inner or outer, not '" + *v + "'";
        return std::nullopt;
      }
      options.bookletOrder = static_cast<int16_t>(*v == "inner" ? 1 : 2);
    } else if (name == "--booklet-paper") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (!PaperCode(*v)) {
        *error = "unknown paper size '" + *v + "' (try --help)";
        return std::nullopt;
      }
      options.bookletPaper = *v;
    } else if (name == "--printer") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      const auto& names = PrinterNames();
      if (std::find(names.begin(), names.end(), *v) == names.end()) {
        *error = "printer must be 5150, 5150dt or 5150dtn, not '" + *v + "'";
        return std::nullopt;
      }
      options.printer = *v;
    } else if (name == "--verbose") {
      if (value) {
        *error = "option --verbose takes no value";
        return std::nullopt;
      }
      used.push_back(name);
      options.verbose = true;
    } else if (name == "--watermark") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (!IsMediaTypeName(*v)) {
        *error = "option --watermark needs a watermark name of 1 to 63 printable characters";
        return std::nullopt;
      }
      options.watermark = *v;
    } else {
      *error = "unknown option '" + arg + "' (try --help)";
      return std::nullopt;
    }
  }
  for (const std::string& option : used) {
    if (!CommandTakes(options.command, option)) {
      *error = "the " + std::string(CommandName(options.command)) + " command takes no option " + option +
               " (try --help)";
      return std::nullopt;
    }
  }
  const auto given = [&](const char* option) { return std::find(used.begin(), used.end(), option) != used.end(); };
  if (options.command == Command::kConvert && !given("--out")) {
    *error = "the convert command needs --out FILE";
    return std::nullopt;
  }
  if (given("--render") != given("--png")) {
    *error = "--render PAGE and --png FILE go together";
    return std::nullopt;
  }
  if (options.command == Command::kCheck && !given("--devmode")) {
    *error = "the check command needs --devmode FILE";
    return std::nullopt;
  }
  if (options.command == Command::kPrint && given("--devmode")) {
    for (const char* option : kDialogOptions) {
      if (given(option)) {
        *error = std::string("print --devmode takes the job's ") + (option + 2) + " from the DEVMODE, not from " + option;
        return std::nullopt;
      }
    }
  }
  // The booklet's options go with a booklet; its outer sheet is its cover.
  if (options.booklet == 0 && (given("--booklet-paper") || given("--booklet-order"))) {
    *error = "--booklet-paper and --booklet-order need --booklet left|right";
    return std::nullopt;
  }
  if (options.booklet != 0 && (options.frontCover || options.backCover)) {
    *error = "a booklet's outer sheet is its cover: --front-cover and --back-cover do not go with --booklet";
    return std::nullopt;
  }
  if (options.command != Command::kCaps && !options.operands.empty()) {
    *error = "unexpected argument '" + options.operands.front() + "' (try --help)";
    return std::nullopt;
  }
  options.used = used;
  return options;
}

std::string UsageText() {
  std::string text =
      "usage: drvhost [COMMAND] [OPTIONS]\n"
      "  Without a command: prints the built-in sample document on a Trevan 5150dtn (or --printer) through\n"
      "  the driver and writes the job (PJL header, PCL XL pages, PJL trailer) to a file.\n"
      "  caps [CODE ...]: loads the user-interface library and prints its device capabilities (every code,\n"
      "  or the codes named, as numbers or names such as DC_PAPERS or papers).\n"
      "  devmode: the DEVMODE an application gets from the user-interface library without a dialog (that of\n"
      "  --devmode, else the driver's default), with what a print dialog sets merged: --paper, --orientation,\n"
      "  --copies, --duplex, --collate, --source, --media-type, --pages-per-sheet, --quality and --color;\n"
      "  written to --out. A job printed with --devmode takes these from the DEVMODE.\n"
      "  convert --out FILE: the driver's default DEVMODE, or that of --devmode converted.\n"
      "  check --devmode FILE: whether the DEVMODE prints on the printer, with the driver's message.\n"
      "  properties: the document sheet (--device: the device sheet) closed with OK (--cancel: Cancel), every\n"
      "  page listed with its dialog and its controls (label, kind, value, choices, state; a shown feature tip\n"
      "  with its message), and every message box and dialog shown with the answer given; the document\n"
      "  sheet's DEVMODE is written to --out. --language picks the printer model whose sheet it is.\n"
      "  install: adds the printer as the spooler does, which lets the user-interface library set it up,\n"
      "  and prints what that left (UUID, dates, update type, installed options, watermarks); with --state\n"
      "  it stays installed.\n"
      "  remove: deletes the installed printer.\n"
      "\n"
      "options (an option a command does not take is refused):\n"
      "  --state DIR                keep the platform's state (registry, spooler) in DIR across runs\n"
      "  --devmode FILE             the DEVMODE to start from (print: the job's settings come from it)\n"
      "  --out FILE                 the DEVMODE file written by devmode, convert and properties\n"
      "  --device                   properties: the device sheet\n"
      "  --config FILE              install, properties: the configuration tree (path=token lines) that the\n"
      "                             exchange library reads at installation and --device writes defaults to\n"
      "  --set 'PAGE/CONTROL=VALUE'  properties: sets a control (an edit's text, a box's 1 or 0, an item shown,\n"
      "                             a position); PAGE is a page title or a modal dialog's caption (its\n"
      "                             actions wait until it opens); a control is named by its text, the label\n"
      "                             before it or its id\n"
      "  --click 'PAGE/CONTROL'     properties: clicks a control\n"
      "  --answer ok|cancel         properties: the answer of the next message box\n"
      "                             (--set, --click and --answer are repeatable and run in the order given;\n"
      "                             one that names no control, an item not offered or a greyed control\n"
      "                             cancels the sheet, says what is offered and writes no --out)\n"
      "  --cancel                   properties: the sheet is closed with Cancel; no --out is written\n"
      "  --render PAGE --png FILE   properties: the page as a person sees it, as a PNG picture\n"
      "  --agent FILE               install, properties: the answers the outside agent writes into the printer's data when\n"
      "                             the driver asks it (lines 'name = number|text|bytes value'); without a\n"
      "                             MODEL_NAME line it reports the installed Trevan 5150dtn\n"
      "  -o, --output FILE          job file (default: drvhost-job.pxl in the current folder, drvhost-job.pcl\n"
      "                             with --language pcl5, drvhost-job.ps with --language ps)\n"
      "  --paper NAME               paper size:";
  for (const auto& paper : PaperNames()) {
    text += ' ';
    text += paper.name;
  }
  text +=
      " (default: letter)\n"
      "  --orientation portrait|landscape   (default: portrait)\n"
      "  --copies N                 copies, 1 to 999 (default: 1)\n"
      "  --duplex none|long|short   two-sided printing, bound on the long or the short edge\n"
      "  --language pclxl|pcl5|ps   page language: the printer model for PCL XL, PCL 5e or PostScript\n"
      "                             (default: pclxl)\n"
      "  --engine                   accepted and without effect: every job is drawn on the engine's printer\n"
      "                             DC and goes through the graphics library\n"
      "  --render-mode vector|graphics|all   what the driver sends as raster bands: nothing (vector, the\n"
      "                             model's default), the graphics but not the text, or all of the page\n"
      "  --raster-compression auto|lossless|maximum   how raster images are compressed: as the port suits\n"
      "                             (the model's default; the bands of the page without loss), without loss,\n"
      "                             or the most (colour photographs and bands as JPEG)\n"
      "  --reference DIR            instead of printing: the engine's own drawing of pages 1 to 6 on the\n"
      "                             physical page, as DIR/page-N.png, with the areas a comparison leaves out\n"
      "  --pages N                  pages, 1 to 999 (default: 6): page k is sample page (k - 1) mod 6, and\n"
      "                             every page carries its number as rows of black squares at its top\n"
      "  --face-up                  face-up delivery: the sheets come out last first\n"
      "  --pages-per-sheet 1|2|4|6|9|16   pages on one sheet (default: 1)\n"
      "  --nup-order right-down|down-right|left-down|down-left   order of the pages on the sheet\n"
      "                             (default: right-down)\n"
      "  --borders                  a border around every page on the sheet\n"
      "  --scale PERCENT            print at a percentage of the size, 1 to 999 (default: 100)\n"
      "  --fit-to PAPER             print every page scaled to fit on the paper (a name of --paper)\n"
      "  --front-cover TRAY[,TYPE]  a blank front cover from the tray (auto, tray1, tray2, envelope) on the\n"
      "                             media type (default: the document's)\n"
      "  --back-cover first|TRAY[,TYPE]   a blank back cover on the first page's paper, or from the tray\n"
      "  --page-order front|back    the order of the pages (default: the model's, front to back)\n"
      "  --collate yes|no           copies as whole sets of the document, or each page's copies one after\n"
      "                             the other (default: the model's, yes); two-sided sheets take sets, since\n"
      "                             a page's own copy would print on its back\n"
      "  --quality draft|low|medium|high   print quality, as the model's resolution list gives it: draft\n"
      "                             300 dpi, low 600 dpi (the model's default), medium 600 dpi photo, high\n"
      "                             1200 dpi\n"
      "  --color colour|grey        print in colour (the default) or in greys\n"
      "  --source TRAY              the tray of the pages:";
  for (const auto& tray : TrayNames()) {
    text += ' ';
    text += tray.name;
  }
  text +=
      "\n"
      "  --media-type NAME          the media type of the pages, as the model names them (Plain, Letterhead,\n"
      "                             ...); Letterhead with --duplex is turned for the duplex unit\n"
      "  --last-page-source TRAY    the tray of the last sheet\n"
      "  --last-page-type NAME      the media type of the last sheet\n"
      "  --booklet left|right       print a booklet bound on the left or the right edge: two pages to a\n"
      "                             sheet side, duplex, the sheets folded in the middle read in order\n"
      "  --booklet-order inner|outer   the sheet printed first (default: the outermost)\n"
      "  --booklet-paper PAPER      the booklet's sheets (a name of --paper; default: --paper)\n"
      "  --printer 5150|5150dt|5150dtn   the printer model (default: 5150dtn); the plain 5150 has no\n"
      "                             duplex unit: --duplex prints the first half, stops for the stack to be\n"
      "                             put back, and prints the second half; with install, the model whose\n"
      "                             driver is installed (its installed options)\n"
      "  --verbose                  lists the calls the libraries make on the printer's DC at the start\n"
      "                             and end of the document and of each page, as the engine records them\n"
      "  --watermark NAME           a watermark of the installed printer's list (Confidential, SAMPLE,\n"
      "                             Draft), drawn on every page by the user-interface library\n"
      "  --version                  the driver version\n"
      "  -h, --help                 this text\n"
      "\n"
      "files read: a DEVMODE file up to " + std::to_string(kDevModeBytes >> 10) +
      " KB and the driver's extra bytes its header gives (dmDriverExtra);\n"
      "the --agent and --config files and the driver data files up to " + std::to_string(kMaxInputFileBytes >> 20) +
      " MB. A folder, a larger file or an\n"
      "input that does not end is refused.\n";
  return text;
}

}  // namespace drvhost
