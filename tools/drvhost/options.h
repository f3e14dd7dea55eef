#pragma once
// Command-line options of the host program.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace drvhost {

enum class Duplex { kNone, kLongEdge, kShortEdge };

// The page language of the job: the model's driver data file for it prints it.
enum class Language { kPclXl, kPcl5, kPostScript };
// The commands: the first argument that is neither an option nor an option's value; none prints the
// sample job.
enum class Command { kPrint, kCaps, kDevMode, kConvert, kCheck, kProperties, kInstall, kRemove };

// A cover sheet: on the first page's paper (back cover only), or from a tray with a media type (empty:
// the document's).
struct Cover {
  bool firstPagePaper = false;
  int16_t tray = 0;
  std::string mediaType;
  bool operator==(const Cover&) const = default;
};

struct Options {
  Command command = Command::kPrint;
  std::vector<std::string> operands;  // arguments after the command (caps: the capability codes)
  std::string state;                  // --state: the platform's state folder, kept across runs
  std::string devmode;                // --devmode: the DEVMODE file to start from
  std::string out;                    // --out: a DEVMODE file the command writes
  bool help = false;
  bool version = false;
  std::string output;             // job file; empty: chosen by the host in the current folder
  std::string paper = "letter";   // a name of PaperNames()
  bool landscape = false;
  int copies = 1;
  Duplex duplex = Duplex::kNone;
  Language language = Language::kPclXl;
  bool engine = false;            // --engine: accepted for older command lines; every job goes through the engine
  std::optional<int16_t> renderMode;  // --render-mode: 1 vector, 2 graphics as raster, 3 all as raster
  std::optional<int16_t> rasterCompression;  // --raster-compression: 0 automatic, 1 lossless, 2 maximum
  std::string reference;          // --reference DIR: the engine's own drawing of the pages, as PNG files
  int pages = 6;                  // pages printed: page k is sample page (k - 1) mod 6
  bool faceUp = false;            // face-up delivery (the sheets come out for a face-up stack)
  int pagesPerSheet = 1;          // pages on one sheet: 1, 2, 4, 6, 9 or 16
  int16_t nupOrder = 0;           // page order on the sheet: 0 right then down, 1 down then right, 2 left
                                  // then down, 3 down then left
  bool borders = false;           // a border around every page of the sheet
  int scale = 100;                // scale in percent
  std::string fitTo;              // a name of PaperNames() to fit every page to; empty: actual size
  std::optional<Cover> frontCover;  // a front cover
  std::optional<Cover> backCover;   // a back cover
  std::optional<int16_t> pageOrder;       // --page-order: 0 front to back, 1 back to front
  std::optional<int16_t> collate;         // --collate: 1 yes, 0 no
  std::optional<int16_t> quality;         // --quality: the DEVMODE's print-quality code (-4 high ... -1 draft)
  std::optional<bool> grey;               // --color: true grey, false colour
  std::optional<int16_t> source;          // --source: the tray of the pages
  std::string mediaType;                  // --media-type: the media type of the pages; empty: the model's
  std::optional<int16_t> lastPageSource;  // --last-page-source: the tray of the last sheet
  std::string lastPageType;               // --last-page-type: the media type of the last sheet
  std::string printer = "5150dtn";        // --printer: the model entry (5150, 5150dt or 5150dtn)
  int16_t booklet = 0;                    // --booklet: 1 bound on the left edge, 2 on the right
  std::string bookletPaper;               // --booklet-paper: a name of PaperNames(); empty: --paper
  std::optional<int16_t> bookletOrder;    // --booklet-order: 1 innermost sheet first, 2 outermost first
  bool verbose = false;                   // --verbose: lists the libraries' calls on the printer's DC
  std::string watermark;                  // --watermark: the name of a watermark of the printer's list
  bool device = false;            // --device: the device sheet instead of the document sheet
  std::string config;             // --config: the configuration tree of the exchange library
  std::string agent;              // --agent: the answers the outside agent's window writes when asked
  // --set, --click and --answer of properties, in the order given: what the user does on the sheet.
  struct SheetStep {
    enum class Kind { kSet, kClick, kAnswer };
    Kind kind = Kind::kSet;
    std::string page;     // a page title or a modal dialog's caption (set, click)
    std::string control;  // by the platform's naming rule (set, click)
    std::string value;    // set: the value; answer: "ok" or "cancel"
  };
  std::vector<SheetStep> sheetSteps;
  bool cancel = false;            // --cancel: the sheet is closed with Cancel
  std::string render;             // --render: the page drawn into --png
  std::string png;                // --png: the picture of --render
  std::vector<std::string> used;  // the options given, by their long names
};

// Whether the options choose what `option` sets: it was given on the command line, or a caller that fills
// the options in itself set its field away from the default.
template <typename T>
bool Chosen(const Options& options, const char* option, T Options::*field) {
  static const Options defaults;
  return !(options.*field == defaults.*field) ||
         std::find(options.used.begin(), options.used.end(), option) != options.used.end();
}

// The paper names the host accepts, with the driver's paper codes.
struct PaperName {
  const char* name;
  int16_t code;
};
const std::vector<PaperName>& PaperNames();
std::optional<int16_t> PaperCode(const std::string& name);

// The trays the host names, with the driver's tray ids.
struct TrayName {
  const char* name;
  int16_t tray;
  const char16_t* shown;  // the name of its bin in the device capabilities and on the Paper page
};
const std::vector<TrayName>& TrayNames();
std::optional<int16_t> TrayCode(const std::string& name);

// The print qualities --quality names, with the DEVMODE's print-quality codes.
struct QualityName {
  const char* name;
  int16_t code;
};
const std::vector<QualityName>& QualityNames();

// The model entries --printer names, and the name of the entry in the printer model.
const std::vector<std::string>& PrinterNames();
std::string ModelEntryName(const std::string& printer);

// Parses argv[1..]; on a bad option answers nothing and sets |error| to a one-line message.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error);

// The options the command takes, by their long names, in the order of the help (--help and --version go
// with every command).
std::vector<std::string> CommandOptions(Command command);

// The text of --help: the commands, and the options grouped by task.
std::string UsageText();

// The text of COMMAND --help: what the command does, the options it takes and examples (the print
// command, which has no name, answers UsageText).
std::string CommandHelp(Command command);

}  // namespace drvhost
