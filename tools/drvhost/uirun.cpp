#include "uirun.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "dialogset.h"
#include "filebytes.h"
#include "printjob.h"
#include "winplat/compstui.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/modules.h"
#include "winplat/sheetcontrol.h"
#include "winplat/spooler.h"
#include "winplat/unicode.h"
#include "winplat/winddiui.h"

namespace drvhost {
namespace {

using SheetsProc = LONG (*)(PROPSHEETUI_INFO* info, LPARAM param);
using ConvertProc = BOOL (*)(LPWSTR printerName, DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode);
using QueryProc = BOOL (*)(DEVQUERYPRINT_INFO* info);
using PropertiesProc = BOOL (*)(HWND window, HANDLE printer);

// The DEVMODE paper codes of the host's paper names.
struct DevModePaper {
  const char* name;
  int16_t code;
};
constexpr DevModePaper kDevModePapers[] = {{"letter", 1}, {"legal", 5},  {"executive", 7},
                                           {"a4", 9},     {"a5", 11},    {"b5-jis", 13}};

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteJobFile(path, bytes);
}

std::string Narrow(const char16_t* text) {
  return text != nullptr ? winplat::Utf16ToUtf8(std::u16string_view(text)) : std::string();
}

// The user-interface library loaded for one command, with the default printer open.
class UILibrary {
 public:
  UILibrary(const std::string& modelFile, const std::string& uiLibrary, std::string* error) {
    const std::string folder = uiLibrary.substr(0, uiLibrary.find_last_of('/'));
    winplat::control::PrinterSetup setup;
    setup.name = kPrinterName;
    setup.driverName = kDriverName;
    setup.port = kPortName;
    setup.driverFolder = winplat::Utf8ToUtf16(folder);
    setup.dataFile = winplat::Utf8ToUtf16(modelFile);
    if (!winplat::control::AddPrinter(setup)) {
      *error = "the spooler refused the printer";
      return;
    }
    library_ = LoadLibraryW(winplat::Utf8ToUtf16(uiLibrary).c_str());
    if (library_ == nullptr) {
      *error = "cannot load the user-interface library " + uiLibrary + " (error " + std::to_string(GetLastError()) + ")";
      return;
    }
    std::u16string name = kPrinterName;
    if (!OpenPrinterW(name.data(), &printer_, nullptr)) printer_ = nullptr;
  }
  ~UILibrary() {
    if (printer_ != nullptr) ClosePrinter(printer_);
    if (library_ != nullptr) FreeLibrary(library_);
  }
  UILibrary(const UILibrary&) = delete;
  UILibrary& operator=(const UILibrary&) = delete;

  bool Loaded() const { return library_ != nullptr; }
  HANDLE Printer() const { return printer_; }
  template <typename Proc>
  Proc Get(const char* name, std::string* error) const {
    auto proc = reinterpret_cast<Proc>(GetProcAddress(library_, name));
    if (proc == nullptr) *error = std::string("the user-interface library has no ") + name;
    return proc;
  }

 private:
  HMODULE library_ = nullptr;
  HANDLE printer_ = nullptr;
};

// The size of the driver's whole DEVMODE, as its device capabilities give it.
size_t DevModeBufferSize(const UILibrary& ui) {
  using CapsProc = DWORD (*)(HANDLE, LPWSTR, WORD, PVOID, DEVMODEW*);
  std::string ignored;
  auto caps = ui.Get<CapsProc>("DrvDeviceCapabilities", &ignored);
  if (caps == nullptr) return sizeof(DEVMODEW);
  std::u16string name = kPrinterName;
  const auto size = static_cast<LONG>(caps(ui.Printer(), name.data(), DC_SIZE, nullptr, nullptr));
  const auto extra = static_cast<LONG>(caps(ui.Printer(), name.data(), DC_EXTRA, nullptr, nullptr));
  return size > 0 && extra >= 0 ? static_cast<size_t>(size + extra) : sizeof(DEVMODEW);
}

// DrvDocumentPropertySheets without a sheet: the DEVMODE of the mode, from `in` when given.
bool DocumentNoUI(const UILibrary& ui, SheetsProc sheets, DEVMODEW* in, std::vector<uint8_t>* out,
                  std::string* error) {
  std::u16string name = kPrinterName;
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = ui.Printer();
  header.pszPrinterName = name.data();
  header.fMode = 0;
  header.pdmOut = nullptr;
  const LONG size = sheets(nullptr, reinterpret_cast<LPARAM>(&header));
  if (size <= 0) {
    *error = "the library answers no DEVMODE size";
    return false;
  }
  out->assign(static_cast<size_t>(size), 0);
  header.pdmIn = in;
  header.pdmOut = reinterpret_cast<DEVMODEW*>(out->data());
  header.fMode = DM_OUT_BUFFER | (in != nullptr ? DM_IN_BUFFER : 0);
  if (sheets(nullptr, reinterpret_cast<LPARAM>(&header)) <= 0) {
    *error = "the library wrote no DEVMODE";
    return false;
  }
  return true;
}

std::string Describe(const std::vector<uint8_t>& bytes) {
  DEVMODEW dm{};
  std::memcpy(&dm, bytes.data(), std::min(bytes.size(), sizeof dm));
  return "DEVMODE: " + std::to_string(bytes.size()) + " bytes (public " + std::to_string(dm.dmSize) + ", private " +
         std::to_string(dm.dmDriverExtra) + "), paper " + std::to_string(dm.dmPaperSize) + ", orientation " +
         std::to_string(dm.dmOrientation) + ", copies " + std::to_string(dm.dmCopies) + ", duplex " +
         std::to_string(dm.dmDuplex) + "\n";
}

bool RunDevMode(const Options& options, const std::string& modelFile, const UILibrary& ui, std::string* out,
                std::string* error) {
  auto sheets = ui.Get<SheetsProc>("DrvDocumentPropertySheets", error);
  if (sheets == nullptr) return false;
  std::vector<uint8_t> base;
  if (!options.devmode.empty()) {
    if (!ReadDevModeFile(options.devmode, &base, error)) return false;
  } else if (!DocumentNoUI(ui, sheets, nullptr, &base, error)) {
    return false;
  }
  // The choices only the settings carry go into the DEVMODE's settings; the others into the public
  // fields, which the library merges into its settings.
  if (HasDialogSettings(options) && !ApplyDialogSettingsToDevMode(options, modelFile, &base, error)) return false;
  DEVMODEW pub{};
  std::memcpy(&pub, base.data(), sizeof pub);
  SetDialogFields(pub, options);
  std::memcpy(base.data(), &pub, sizeof pub);
  std::vector<uint8_t> result;
  if (!DocumentNoUI(ui, sheets, reinterpret_cast<DEVMODEW*>(base.data()), &result, error)) return false;
  *out += Describe(result);
  if (!options.out.empty()) {
    if (!WriteFile(options.out, result)) {
      *error = "cannot write the DEVMODE file " + options.out;
      return false;
    }
    *out += "written to " + options.out + "\n";
  }
  return true;
}

bool RunConvert(const Options& options, const UILibrary& ui, std::string* out, std::string* error) {
  auto convert = ui.Get<ConvertProc>("DrvConvertDevMode", error);
  if (convert == nullptr) return false;
  std::u16string name = kPrinterName;
  std::vector<uint8_t> in;
  std::vector<uint8_t> result(DevModeBufferSize(ui), 0);
  LONG needed = static_cast<LONG>(result.size());
  BOOL ok = FALSE;
  if (options.devmode.empty()) {
    ok = convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(result.data()), &needed, CDM_DRIVER_DEFAULT);
  } else {
    if (!ReadDevModeFile(options.devmode, &in, error)) return false;
    // Conversion writes over a DEVMODE of the driver's own: the default, asked for first.
    ok = convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(result.data()), &needed, CDM_DRIVER_DEFAULT);
    needed = static_cast<LONG>(result.size());
    ok = ok && convert(name.data(), reinterpret_cast<DEVMODEW*>(in.data()), reinterpret_cast<DEVMODEW*>(result.data()),
                       &needed, CDM_CONVERT);
  }
  if (!ok) {
    *error = "the library did not convert the DEVMODE (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  result.resize(static_cast<size_t>(needed));
  *out += Describe(result);
  if (!WriteFile(options.out, result)) {
    *error = "cannot write the DEVMODE file " + options.out;
    return false;
  }
  *out += "written to " + options.out + "\n";
  return true;
}

bool RunCheck(const Options& options, const UILibrary& ui, std::string* out, std::string* error) {
  auto query = ui.Get<QueryProc>("DevQueryPrintEx", error);
  if (query == nullptr) return false;
  std::vector<uint8_t> in;
  if (!ReadDevModeFile(options.devmode, &in, error)) return false;
  char16_t message[256] = {};
  DEVQUERYPRINT_INFO info{};
  info.cbSize = sizeof info;
  info.Level = DQPI_LEVEL_1;
  info.hPrinter = ui.Printer();
  info.pDevMode = reinterpret_cast<DEVMODEW*>(in.data());
  info.pszErrorStr = message;
  info.cchErrorStr = 256;
  if (query(&info)) {
    *out += "prints: yes\n";
  } else {
    *out += "prints: no: " + Narrow(message) + "\n";
  }
  return true;
}

bool RunProperties(const Options& options, const UILibrary& ui, std::string* out, std::string* error) {
  std::vector<uint8_t> in;
  if (!options.devmode.empty() && !ReadDevModeFile(options.devmode, &in, error)) return false;
  winplat::control::QueueSheetPlan(winplat::control::SheetPlan{});
  const size_t before = winplat::control::Sheets().size();
  std::vector<uint8_t> result;
  if (options.device) {
    auto properties = ui.Get<PropertiesProc>("PrinterProperties", error);
    if (properties == nullptr) return false;
    // Closed as the printer folder would close it, so that the defaults go to the configuration tree.
    winplat::control::SetProgramPath("/EXPLORER.EXE");
    const BOOL applied = properties(nullptr, ui.Printer());
    winplat::control::SetProgramPath("");
    *out += std::string("device sheet: ") + (applied ? "OK" : "not applied") + "\n";
  } else {
    auto sheets = ui.Get<SheetsProc>("DrvDocumentPropertySheets", error);
    if (sheets == nullptr) return false;
    std::u16string name = kPrinterName;
    result.assign(DevModeBufferSize(ui), 0);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = ui.Printer();
    header.pszPrinterName = name.data();
    header.pdmIn = in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data());
    header.pdmOut = reinterpret_cast<DEVMODEW*>(result.data());
    header.fMode = DM_IN_PROMPT | DM_OUT_BUFFER | (in.empty() ? 0 : DM_IN_BUFFER);
    DWORD answer = 0;
    const LONG shown = CommonPropertySheetUIW(nullptr, sheets, reinterpret_cast<LPARAM>(&header), &answer);
    const bool applied = shown > 0 && answer == static_cast<DWORD>(CPSUI_OK);
    *out += std::string("document sheet: ") + (applied ? "OK" : "not applied") + "\n";
    // A sheet that was not applied leaves the DEVMODE as it came: the input, else the driver's default.
    if (!applied) {
      if (!in.empty()) {
        result = in;
      } else if (!DocumentNoUI(ui, sheets, nullptr, &result, error)) {
        return false;
      }
    }
    DEVMODEW head{};
    if (result.size() >= sizeof head) std::memcpy(&head, result.data(), sizeof head);
    if (head.dmSize == 0 || result.size() < size_t{head.dmSize} + head.dmDriverExtra) {
      *error = "the document sheet wrote no DEVMODE";
      return false;
    }
  }
  const std::vector<winplat::control::SheetRecord> sheetsRun = winplat::control::Sheets();
  if (sheetsRun.size() > before) {
    const winplat::control::SheetRecord& sheet = sheetsRun.back();
    *out += "title: " + winplat::Utf16ToUtf8(sheet.windowTitle) + "\n";
    *out += "pages: " + std::to_string(sheet.pages.size()) + "\n";
    for (const auto& page : sheet.pages) *out += "  \"" + winplat::Utf16ToUtf8(page.title) + "\"\n";
  }
  if (!options.device && !options.out.empty()) {
    if (!WriteFile(options.out, result)) {
      *error = "cannot write the DEVMODE file " + options.out;
      return false;
    }
    *out += "written to " + options.out + "\n";
  }
  return true;
}

}  // namespace

int16_t DevModePaperCode(const std::string& name) {
  for (const DevModePaper& paper : kDevModePapers) {
    if (name == paper.name) return paper.code;
  }
  return 0;
}

bool ReadDevModeFile(const std::string& path, std::vector<uint8_t>* devMode, std::string* error) {
  if (!ReadInputFile(path, kMaxDevModeFileBytes, "the DEVMODE file", devMode, error)) return false;
  DEVMODEW head{};
  if (devMode->size() >= sizeof head) std::memcpy(&head, devMode->data(), sizeof head);
  if (devMode->size() < sizeof head || devMode->size() < size_t{head.dmSize} + head.dmDriverExtra) {
    *error = "the DEVMODE file " + path + " is shorter than the DEVMODE it describes";
    return false;
  }
  if (devMode->size() > kDevModeBytes + head.dmDriverExtra) {
    *error = "cannot read the DEVMODE file " + path + ": it holds more than 64 KB and its " +
             std::to_string(head.dmDriverExtra) + " extra bytes";
    return false;
  }
  return true;
}

bool RunUICommand(const Options& options, const std::string& modelFile, const std::string& uiLibrary, std::string* out,
                  std::string* error) {
  UILibrary ui(modelFile, uiLibrary, error);
  if (!ui.Loaded()) return false;
  *out += "printer: Trevan 5150dtn\n";
  switch (options.command) {
    case Command::kDevMode: return RunDevMode(options, modelFile, ui, out, error);
    case Command::kConvert: return RunConvert(options, ui, out, error);
    case Command::kCheck: return RunCheck(options, ui, out, error);
    case Command::kProperties: return RunProperties(options, ui, out, error);
    default:
      *error = "not a command of the user-interface library";
      return false;
  }
}

}  // namespace drvhost
