#include "install.h"

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "agent.h"
#include "filebytes.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "printer/jobutil.h"
#include "printjob.h"
#include "prnsetup.h"
#include "uirun.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/registry.h"
#include "winplat/spooler.h"
#include "winplat/unicode.h"

namespace drvhost {
namespace {

// A string value of the printer's data, or "(none)".
std::string PrinterString(HANDLE printer, const char16_t* value) {
  std::u16string name = value;
  DWORD type = 0, needed = 0;
  GetPrinterDataW(printer, name.data(), &type, nullptr, 0, &needed);
  if (needed < 2) return "(none)";
  std::vector<char16_t> text(needed / 2 + 1, 0);
  if (GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<LPBYTE>(text.data()), needed, &needed) !=
      ERROR_SUCCESS) {
    return "(none)";
  }
  return winplat::Utf16ToUtf8(std::u16string(text.data()));
}

std::string Text(GObject* tree, int32_t id) {
  auto* text = FindKind<GStringAttribute>(tree, id);
  return text != nullptr ? text->GetString() : std::string();
}

int Value(GObject* tree, int32_t id) {
  auto* value = FindKind<GValueAttribute>(tree, id);
  return value != nullptr ? value->GetValue() : 0;
}

// The installed options that the printer-wide store of physical settings holds, as the listing names them.
struct InstalledOption {
  const char* label;
  int32_t id;
  bool text;
};
constexpr InstalledOption kInstalledOptions[] = {
    {"memory (MB)", attrid::kMemorySize, false},         {"duplex unit", attrid::kDuplexUnit, false},
    {"input accessory", attrid::kInputAccessory, true},  {"output accessory", attrid::kOutputAccessory, true},
    {"hard disk", attrid::kHardDisk, false},             {"printer collates", attrid::kPrinterCollates, false},
    {"stacker", attrid::kStacker, false},                {"envelope feeder", attrid::kEnvelopeFeeder, false},
    {"held jobs", attrid::kHeldJobs, false},             {"scanner", attrid::kScanner, false},
};

// The job defaults the installation leaves (after a configuration import), as the listing names them.
constexpr InstalledOption kJobDefaults[] = {
    {"paper", attrid::kPaper, false},           {"paper source", attrid::kPaperSource, false},
    {"media type", attrid::kMediaType, true},   {"output bin", attrid::kOutputBin, false},
    {"orientation", attrid::kOrientation, false}, {"duplex", attrid::kDuplex, false},
    {"pages per sheet", attrid::kPagesPerSheet, false}, {"copies", attrid::kCopies, false},
    {"print quality", attrid::kPrintQuality, false}, {"colour as grey", attrid::kPrintColorAsGray, false},
    {"watermark", attrid::kWatermarkChosenName, true}, {"watermark number", attrid::kWatermarkNumber, false},
};

std::string DescribeSettings(GObject* settings, std::span<const InstalledOption> entries, const char* prefix) {
  std::string lines;
  for (const InstalledOption& entry : entries) {
    GObject* found = settings != nullptr ? settings->FindById(entry.id) : nullptr;
    if (found == nullptr) continue;
    lines.append(prefix).append(entry.label).append(": ");
    if (entry.text) {
      lines.append(1, '"').append(Text(settings, entry.id)).append(1, '"');
    } else {
      lines.append(std::to_string(Value(settings, entry.id)));
    }
    lines.append(1, '\n');
  }
  return lines;
}

// The listing's first lines: the printer's model and its page language.
std::string PrinterLines(const std::string& printerModel, Language language, const char* done) {
  return "printer: Trevan " + printerModel + " " + done + "\npage language: " + LanguageName(language) + "\n";
}

std::string DescribeInstalledOptions(GObject* physical) {
  return DescribeSettings(physical, kInstalledOptions, "installed ");
}

}  // namespace

HANDLE AddPrinterThroughSpooler(const std::string& modelFile, const std::string& uiLibrary,
                                const std::string& modelEntry, std::string* error) {
  // The driver is installed under the name of the model entry it sets up and its language, as a
  // variant's driver is named: the user-interface library takes that variant's installed options.
  const std::u16string driverName = winplat::Utf8ToUtf16(modelEntry + " PCL XL");
  winplat::control::PrinterSetup driver;
  driver.driverName = driverName;
  driver.driverFolder = std::filesystem::path(DRVGDI_LIBRARY).parent_path().u16string();
  driver.driverFile = std::filesystem::path(DRVGDI_LIBRARY).filename().u16string();
  driver.configFile = std::filesystem::path(uiLibrary).u16string();
  driver.dataFile = std::filesystem::path(modelFile).u16string();
  if (!winplat::control::AddPrinterDriver(driver)) {
    *error = SpoolerFailure("the spooler refused the driver", GetLastError());
    return nullptr;
  }
  std::u16string name = kPrinterName;
  std::u16string driverEntry = driverName;
  std::u16string port = kPortName;
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pDriverName = driverEntry.data();
  info.pPortName = port.data();
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (printer == nullptr) *error = SpoolerFailure("the spooler did not add the printer", GetLastError());
  return printer;
}

bool RunInstall(const std::string& modelFile, const std::string& uiLibrary, std::string* out, std::string* error) {
  return RunInstall(modelFile, uiLibrary, std::string(), out, error);
}

bool RunInstall(const std::string& modelFile, const std::string& uiLibrary, const std::string& agentFile,
                std::string* out, std::string* error) {
  return RunInstall(modelFile, uiLibrary, agentFile, Options().printer, Language::kPclXl, out, error);
}

bool RunInstall(const std::string& modelFile, const std::string& uiLibrary, const std::string& agentFile,
                const std::string& printerModel, Language language, std::string* out, std::string* error) {
  const std::string modelEntry = ModelEntryName(printerModel);
  std::optional<std::vector<AgentAnswer>> answers;
  if (!agentFile.empty()) {
    std::vector<uint8_t> bytes;
    if (!ReadInputFile(agentFile, kMaxInputFileBytes, "the agent's answers", &bytes, error)) return false;
    answers = ParseAgentAnswers(std::string(bytes.begin(), bytes.end()), error);
    if (!answers) return false;
  }
  std::u16string name = kPrinterName;
  if (PrinterInstalled()) {
    *error = "the printer is installed already";
    return false;
  }
  // The agent's window lives through the installation, in which the driver may ask it.
  std::unique_ptr<AgentWindow> agent;
  if (answers) agent = std::make_unique<AgentWindow>(name, winplat::Utf8ToUtf16("Trevan " + printerModel), *answers);
  HANDLE printer = AddPrinterThroughSpooler(modelFile, uiLibrary, modelEntry, error);
  const bool agentAnswered = agent != nullptr && agent->Answered();
  agent.reset();
  if (printer == nullptr) return false;
  *out += PrinterLines(printerModel, language, "installed");
  if (modelEntry != kModelEntry) *out += "driver: " + modelEntry + "\n";
  *out += "uuid: " + PrinterString(printer, u"PrinterUUID") + "\n";
  *out += "last updated: " + PrinterString(printer, u"LastUpdated") + "\n";
  *out += "update type: " + PrinterString(printer, u"LastUpdateType") + "\n";
  const std::string imported = PrinterString(printer, u"RVXLastUpdate");
  if (imported != "(none)") *out += "configuration import: " + imported + "\n";
  if (answers) {
    *out += agentAnswered ? "agent: asked, answered\n" : "agent: not asked\n";
    if (agentAnswered) {
      for (const AgentAnswer& answer : *answers) *out += "agent answer: " + DescribeAgentAnswer(answer) + "\n";
    }
    const std::string configured = PrinterString(printer, u"OLTLastUpdate");
    if (configured != "(none)") *out += "configured by the agent: " + configured + "\n";
  }
  ClosePrinter(printer);

  // The watermarks as the printer-wide store holds them.
  const std::vector<uint8_t> model = ReadFileBytes(modelFile);
  HostClasses classes;
  std::string installed;
  if (!ReadPrinterStore(kPrinterName, model, attrid::kPhysicalSettings, error,
                        [&](GObject* physical) { installed = DescribeInstalledOptions(physical); }))
    return false;
  *out += installed;
  std::string defaults;
  std::vector<uint8_t> devMode;
  if (!MakeJobDevMode(kPrinterName, model, [&](GObject* settings) { defaults = DescribeSettings(settings, kJobDefaults, "default "); },
                      &devMode, error))
    return false;
  *out += defaults;
  std::vector<std::string> lines;
  const bool read = ReadPrinterStore(kPrinterName, model, attrid::kSharedUIData, error, [&](GObject* shared) {
    GObject* list = shared != nullptr ? shared->FindById(attrid::kWatermarkList) : nullptr;
    if (list == nullptr) return;
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it->Next()) {
      GObject* entry = it->Current();
      const std::string text = Text(entry, attrid::kWatermarkText);
      lines.push_back("watermark " + std::to_string(Value(entry, attrid::kWatermarkNumber)) + ": \"" +
                      (text.empty() ? Text(entry, attrid::kWatermarkEntryName) : text) + "\" " +
                      Text(entry, attrid::kWatermarkFont) + " " +
                      std::to_string(Value(entry, attrid::kWatermarkSize)) + " pt\n");
    }
  });
  if (!read) return false;
  for (const std::string& line : lines) *out += line;
  return true;
}

bool PrinterInstalled() {
  std::u16string name = kPrinterName;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return false;
  ClosePrinter(printer);
  return true;
}

std::string UnreadKeyLinesWords() {
  std::string words;
  for (const winplat::control::UnreadKeyLine& line : winplat::control::UnreadKeyLines(HKEY_LOCAL_MACHINE)) {
    words += std::string(words.empty() ? "" : "; ") + winplat::control::UnreadKeyLineWords(line);
  }
  return words;
}

bool UnreadPrinterLines() {
  // What the spooler writes first in a printer's record, and the value the driver's set-up gives its data.
  static constexpr const char16_t* kPrinterValues[] = {u"Name", u"Printer Driver", u"Port", u"PrinterUUID"};
  for (const winplat::control::UnreadKeyLine& line : winplat::control::UnreadKeyLines(HKEY_LOCAL_MACHINE)) {
    for (const std::u16string& value : line.values) {
      if (std::find(std::begin(kPrinterValues), std::end(kPrinterValues), value) != std::end(kPrinterValues))
        return true;
    }
  }
  return false;
}

bool PrinterRecordDamaged() {
  // A printer's key that is there (under any name: a bit of its header line changed) and holds values, with
  // no printer the spooler opens. A key whose set-up never ended (an install killed before its last step:
  // the key's pending mark still set, or no value written yet) is no printer and no damage: the next
  // install takes it away. A key that only holds keys below it (the printer's data under its old name,
  // where its own header line changed) is not its record. A key line of the machine's registry file that
  // did not read and holds a printer's lines may be the printer's: its lines are kept, unread, and the
  // printer is not to be taken for one never installed. Any other such line is the registry's to tell.
  if (PrinterInstalled()) return false;
  if (UnreadPrinterLines()) return true;
  HKEY printers = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0, KEY_READ,
                    &printers) != ERROR_SUCCESS) {
    return false;
  }
  bool damaged = false;
  char16_t name[256];
  DWORD length = 256;
  for (DWORD index = 0; !damaged && RegEnumKeyExW(printers, index, name, &length, nullptr, nullptr, nullptr,
                                                   nullptr) == ERROR_SUCCESS;
       ++index, length = 256) {
    HKEY printer = nullptr;
    if (RegOpenKeyExW(printers, name, 0, KEY_READ, &printer) != ERROR_SUCCESS) continue;
    DWORD pending = 0;
    DWORD type = 0;
    DWORD size = sizeof pending;
    const bool setUpPending =
        RegQueryValueExW(printer, u"Set Up Pending", nullptr, &type, reinterpret_cast<BYTE*>(&pending), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && pending != 0;
    char16_t value[256];
    DWORD valueLength = 256;
    const bool holdsValues = RegEnumValueW(printer, 0, value, &valueLength, nullptr, nullptr, nullptr, nullptr) !=
                             ERROR_NO_MORE_ITEMS;
    RegCloseKey(printer);
    damaged = holdsValues && !setUpPending;
  }
  RegCloseKey(printers);
  return damaged;
}

bool PrinterInitialized() {
  std::u16string name = kPrinterName;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return false;
  const bool initialized = PrinterString(printer, u"PrinterUUID") != "(none)";
  ClosePrinter(printer);
  return initialized;
}

bool ReadableConfigTree(const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes;
  return ReadInputFile(path, kMaxInputFileBytes, "the configuration tree", &bytes, error);
}

namespace {

// A line of a configuration tree as the exchange library read it at the import: its number, its kind
// ("feature", "again N" for a second line of a feature, "no feature"), the feature's path and its text.
struct ImportedLine {
  size_t number = 0;
  std::string kind;
  std::string path;
  std::string text;
};

// The tree's lines that the import kept in the printer's data (a line each: "number<TAB>kind<TAB>length<TAB>",
// the path of that length, the text); none where it kept none (the import did not read the tree).
std::optional<std::vector<ImportedLine>> ImportedLines(HANDLE printer) {
  // The value holds the tree's bytes a character each, as the library passes text.
  std::u16string name = u"RVXLines";
  DWORD type = 0, needed = 0;
  GetPrinterDataW(printer, name.data(), &type, nullptr, 0, &needed);
  std::vector<char16_t> wide(needed / 2 + 1, 0);
  if (needed < 2 || GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<LPBYTE>(wide.data()), needed,
                                    &needed) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::string text;
  for (size_t i = 0; i < wide.size() && wide[i] != 0; ++i) text.push_back(static_cast<char>(wide[i] & 0xFF));
  if (text == "(none)") return std::nullopt;
  std::vector<ImportedLine> lines;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(begin, end - begin);
    begin = end + 1;
    const size_t kindAt = entry.find('\t'), lengthAt = entry.find('\t', kindAt + 1),
                 pathAt = lengthAt == std::string::npos ? lengthAt : entry.find('\t', lengthAt + 1);
    if (pathAt == std::string::npos) continue;
    const size_t length =
        std::min<size_t>(std::strtoul(entry.c_str() + lengthAt + 1, nullptr, 10), entry.size() - pathAt - 1);
    lines.push_back({std::strtoul(entry.c_str(), nullptr, 10), entry.substr(kindAt + 1, lengthAt - kindAt - 1),
                     entry.substr(pathAt + 1, length), entry.substr(pathAt + 1 + length)});
  }
  return lines;
}

// Why the import did not take a feature, from the word the driver writes.
std::string NotTakenWhy(const std::string& word) {
  if (word == "unknown") return "the driver has no feature of that name";
  if (word == "value") return "the driver does not take that value there";
  if (word == "stand-in") return "the printer has not installed that tray, and automatic selection would stand in for it";
  if (word == "agent") return "the agent's answers set the installed options, so the tree's physical settings are not read";
  return "the driver did not take it (" + word + ")";
}

}  // namespace

std::string RefusedConfigLines(const std::string& path) {
  std::u16string name = kPrinterName;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return {};
  const std::string imported = PrinterString(printer, u"RVXLastUpdate");
  std::string notTaken = PrinterString(printer, u"RVXNotTaken");
  const std::string readText = PrinterString(printer, u"RVXRead");
  const std::optional<std::vector<ImportedLine>> imports = ImportedLines(printer);
  ClosePrinter(printer);
  if (notTaken == "(none)") notTaken.clear();
  // The features whose values the import's translators read, a path a line (none: the import read none).
  std::set<std::string> read;
  if (readText != "(none)") {
    for (size_t begin = 0; begin < readText.size();) {
      size_t end = readText.find('\n', begin);
      if (end == std::string::npos) end = readText.size();
      if (end > begin) read.insert(readText.substr(begin, end - begin));
      begin = end + 1;
    }
  }
  // The features the driver did not take, "path=why" a line each.
  std::vector<std::pair<std::string, std::string>> features;
  for (size_t begin = 0; begin < notTaken.size();) {
    size_t end = notTaken.find('\n', begin);
    if (end == std::string::npos) end = notTaken.size();
    const std::string entry = notTaken.substr(begin, end - begin);
    begin = end + 1;
    const size_t equal = entry.rfind('=');
    if (equal != std::string::npos) features.emplace_back(entry.substr(0, equal), entry.substr(equal + 1));
  }
  struct TreeLine {
    size_t number;
    std::string text;
    std::string path;
    bool refused = false;
  };
  std::vector<TreeLine> lines;
  std::vector<std::string> refusals;
  const auto refuse = [&](size_t number, const std::string& line, const std::string& why) {
    refusals.push_back("line " + std::to_string(number) + " \"" + line + "\": " + why);
  };
  // A feature line is named once, with the first why found.
  const auto refuseLine = [&](TreeLine& line, const std::string& why) {
    if (line.refused) return;
    line.refused = true;
    refuse(line.number, line.text, why);
  };
  // The tree's lines as the exchange library read them; an import that kept none did not read the tree.
  if (!imports) {
    if (imported != "ERROR" && imported != "(none)") return {};
    return "the configuration tree " + path + " is refused: the configuration exchange did not import it; nothing "
           "is installed";
  }
  bool physical = false;
  for (const ImportedLine& line : *imports) {
    if (line.kind == "no feature") {
      refuse(line.number, line.text, "not a feature line (path=token)");
      continue;
    }
    if (line.path.starts_with("factory/")) continue;  // where an export writes the printer's defaults
    if (!line.path.starts_with("physical/") && !line.path.starts_with("printing/")) {
      refuse(line.number, line.text, "the import reads only the features below physical/ and printing/");
      continue;
    }
    if (line.kind.starts_with("again ")) {
      refuse(line.number, line.text,
             "line " + line.kind.substr(6) + " sets the same feature, and the import reads that one");
      continue;
    }
    physical = physical || line.path.starts_with("physical/");
    lines.push_back({line.number, line.text, line.path, false});
  }
  // An import that did not run: the printing settings are imported only after the physical ones; an
  // import that took nothing and named nothing it did not take did not read the tree.
  if ((!physical && imported == "(none)") || (imported == "ERROR" && features.empty())) {
    const std::string why = physical ? "the configuration exchange did not import the tree"
                                     : "not imported: the tree has no physical settings, and the import takes its "
                                       "printing settings only after them";
    for (TreeLine& line : lines) refuseLine(line, why);
  }
  for (const auto& [feature, word] : features) {
    for (TreeLine& line : lines) {
      if (line.path == feature) {
        refuseLine(line, NotTakenWhy(word));
      } else if (line.path.starts_with(feature + "/") && word != "unknown") {
        // A line below a name of no translator of its own may be another feature's (the grey options,
        // below "PrintColorAsGray[TRUE]"): taken when that translator read it, else named below as not read.
        refuseLine(line, "its feature " + feature + " is not taken: " + NotTakenWhy(word));
      }
    }
  }
  // A line that no translator read (a name below a feature that the feature's translator has not, or one
  // it reads only with another value of the feature) changed nothing.
  for (TreeLine& line : lines) {
    if (read.count(line.path) != 0) continue;
    std::string above;  // the nearest feature above it that a line of the tree sets and the import read
    for (size_t slash = line.path.rfind('/'); slash != std::string::npos && slash > 0 && above.empty();
         slash = line.path.rfind('/', slash - 1)) {
      std::string parent = line.path.substr(0, slash);
      // A name that carries its feature's value ("PrintColorAsGray[TRUE]") is below that feature.
      if (parent.ends_with("]") && parent.rfind('[') != std::string::npos && parent.rfind('[') > parent.rfind('/') + 1)
        parent.erase(parent.rfind('['));
      const bool set = std::any_of(lines.begin(), lines.end(), [&](const TreeLine& l) { return l.path == parent; });
      if (set && read.count(parent) != 0) above = parent;
    }
    refuseLine(line, above.empty() ? std::string("not read: the driver reads no line of that path")
                                   : "not read: the driver reads no line of that path below " + above +
                                         " as the tree sets it");
  }
  if (refusals.empty()) return {};
  std::stable_sort(refusals.begin(), refusals.end(), [](const std::string& a, const std::string& b) {
    return std::stoul(a.substr(5)) < std::stoul(b.substr(5));
  });
  std::string message = "the configuration tree " + path + " is refused: " +
                        (refusals.size() == 1 ? std::string("a line is") : std::to_string(refusals.size()) + " lines are") +
                        " not taken: ";
  for (size_t i = 0; i < refusals.size(); ++i) message += (i == 0 ? "" : "; ") + refusals[i];
  return message + "; nothing is installed";
}

std::string UnimportedConfigTree(const std::string& /*path*/, const std::string& listing) {
  if (listing.find("configuration import: ") != std::string::npos) return {};
  std::u16string name = kPrinterName;
  HANDLE printer = nullptr;
  std::optional<std::vector<ImportedLine>> imports;
  if (OpenPrinterW(name.data(), &printer, nullptr)) {
    imports = ImportedLines(printer);
    ClosePrinter(printer);
  }
  const bool physical = imports && std::any_of(imports->begin(), imports->end(), [](const ImportedLine& line) {
                          return line.kind == "feature" && line.path.starts_with("physical/");
                        });
  // A tree of physical settings alone is imported (install refuses one whose lines it did not take), and
  // the import dates only an import of printing settings.
  if (physical) return "configuration import: the installed options alone (the tree has no printing settings)\n";
  return "configuration import: nothing imported (the tree has no physical settings, and its printing settings "
         "are imported only after them)\n";
}

namespace {

// The job defaults of a tree that the sheet's rules put together (paper, its tray and type, two-sided
// printing), each with the print-dialog choice that takes the model's own default in its place.
struct DefaultLine {
  const char* path;
  void (*reset)(Options& options);
};
constexpr DefaultLine kPaperPathLines[] = {
    {"printing/InputBin", [](Options& o) { o.source = TrayCode("auto"); }},
    {"printing/MediaType", [](Options& o) { o.mediaType = "Plain"; }},
    {"printing/Duplex", [](Options& o) { o.duplex = Duplex::kNone, o.used.push_back("--duplex"); }},
    {"printing/PaperSize", [](Options& o) { o.used.push_back("--paper"); }},
};

// The tree's line that sets `path` ("printing/InputBin=Tray2"), as the import read it; empty without one.
std::string TreeLine(const std::optional<std::vector<ImportedLine>>& imports, const std::string& path) {
  if (!imports) return {};
  for (const ImportedLine& line : *imports) {
    if (line.kind == "feature" && line.path == path) return line.text;
  }
  return {};
}

std::string Listed(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : ", ") + line;
  return text;
}

}  // namespace

std::string RefusedConfigDefaults(const std::string& path, const std::string& modelFile, const std::string& uiLibrary,
                                  const std::string& printerModel, Language language, bool* refused) {
  Options asked;
  asked.command = Command::kDevMode;
  asked.printer = printerModel;
  asked.language = language;
  HostClasses classes;
  std::vector<uint8_t> devMode;
  const auto prints = [&](const Options& options, std::string* why, bool* wasRefused) {
    devMode.clear();
    return MakeDialogDevMode(options, modelFile, uiLibrary, &devMode, why, wasRefused, false);
  };
  std::string why;
  *refused = false;
  bool made = prints(asked, &why, refused);
  // Two sides that the defaults ask for, as the driver's settings of their DEVMODE have them: the sheet's
  // rule for them (the one a --duplex on the command line meets) says whether the paper takes them, so
  // that no plain print turns one-sided without a word.
  int16_t sides = 0;
  const std::vector<uint8_t> model = made ? ReadFileBytes(modelFile) : std::vector<uint8_t>();
  std::vector<uint8_t> unchanged;
  std::string ignored;
  if (made && !model.empty() &&
      ChangeDevMode(kPrinterName, model, devMode,
                    [&](GObject* settings) { sides = jobutil::ValueOr(settings, attrid::kDuplex, 0); }, &unchanged,
                    &ignored) &&
      sides != 0) {
    asked.duplex = sides == 2 ? Duplex::kLongEdge : Duplex::kShortEdge;
    asked.used.push_back("--duplex");
    made = prints(asked, &why, refused);
  }
  if (made) return {};
  if (!*refused) return "the job defaults of the configuration tree " + path + " could not be made: " + why;
  std::vector<std::string> lines, alone;
  std::optional<std::vector<ImportedLine>> imports;
  std::u16string name = kPrinterName;
  HANDLE printer = nullptr;
  if (OpenPrinterW(name.data(), &printer, nullptr)) {
    imports = ImportedLines(printer);
    ClosePrinter(printer);
  }
  for (const DefaultLine& entry : kPaperPathLines) {
    const std::string line = TreeLine(imports, entry.path);
    if (line.empty()) continue;
    lines.push_back(line);
    Options other = asked;
    entry.reset(other);
    std::string ignored;
    bool otherRefused = false;
    if (prints(other, &ignored, &otherRefused)) alone.push_back(line);
  }
  // The driver's reason, without the words that speak of command-line choices.
  constexpr std::string_view kChoices = "the choices are refused, as check refuses their DEVMODE: ";
  if (why.starts_with(kChoices)) why.erase(0, kChoices.size());
  for (const std::string_view sides : {"--duplex long is refused: ", "--duplex short is refused: "}) {
    const size_t at = why.find(sides);
    if (at != std::string::npos) why = "two-sided printing is refused: " + why.substr(at + sides.size());
  }
  std::string text = "the configuration tree " + path + " is refused: the job defaults it sets do not print: " + why;
  if (!alone.empty()) {
    text += " The lines that set them: " + Listed(alone) + " (changing " +
            (alone.size() == 1 ? "it" : alone.size() == 2 ? "either" : "any one of them") + " lets them print)";
  } else if (!lines.empty()) {
    text += " The lines that set them: " + Listed(lines);
  }
  return text + "; nothing is installed";
}

bool RunRemove(std::string* out, std::string* error) { return RunRemove(Options().printer, Language::kPclXl, out, error); }

bool RunRemove(const std::string& printerModel, Language language, std::string* out, std::string* error) {
  std::u16string name = kPrinterName;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, &defaults)) {
    *error = "the printer is not installed";
    return false;
  }
  // The spooler deletes the printer and what its driver removes with it in one change.
  const BOOL deleted = DeletePrinter(printer);
  const DWORD cause = deleted ? ERROR_SUCCESS : GetLastError();
  ClosePrinter(printer);
  if (!deleted) {
    *error = SpoolerFailure("the spooler did not delete the printer", cause);
    return false;
  }
  *out += PrinterLines(printerModel, language, "removed");
  return true;
}

const char* LanguageName(Language language) {
  switch (language) {
    case Language::kPclXl: return "PCL XL";
    case Language::kPcl5: return "PCL 5e";
    case Language::kPostScript: return "PostScript";
  }
  return "?";
}

std::string SpoolerFailure(const std::string& what, unsigned long error) {
  const char* cause = error == ERROR_WRITE_PROTECT   ? "the state folder is read-only"
                      : error == ERROR_DISK_FULL     ? "the disk of the state folder is full"
                      : error == ERROR_ACCESS_DENIED ? "access is denied"
                      : error == ERROR_CANTWRITE     ? "a registry file of the state folder could not be written"
                      : error == ERROR_WRITE_FAULT   ? "a write to the disk of the state folder failed"
                      : error == ERROR_GEN_FAILURE   ? "a device of the state folder's disk is not working"
                      : error == ERROR_PRINTER_ALREADY_EXISTS
                          ? "the printer is installed already (another installation added it meanwhile)"
                          : nullptr;
  if (error == ERROR_SUCCESS) return what;
  const std::string code = "error " + std::to_string(error);
  return cause != nullptr ? what + ": " + cause + " (" + code + ")" : what + " (" + code + ")";
}

}  // namespace drvhost
