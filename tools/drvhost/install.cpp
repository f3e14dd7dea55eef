#include "install.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "classes.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "printjob.h"
#include "prnsetup.h"
#include "winplat/control.h"
#include "winplat/errors.h"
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

}  // namespace

bool RunInstall(const std::string& modelFile, const std::string& uiLibrary, std::string* out, std::string* error) {
  std::u16string name = kPrinterName;
  HANDLE existing = nullptr;
  if (OpenPrinterW(name.data(), &existing, nullptr)) {
    ClosePrinter(existing);
    *error = "the printer is installed already";
    return false;
  }
  winplat::control::PrinterSetup driver;
  driver.driverName = kDriverName;
  driver.driverFolder = std::filesystem::path(DRVGDI_LIBRARY).parent_path().u16string();
  driver.driverFile = std::filesystem::path(DRVGDI_LIBRARY).filename().u16string();
  driver.configFile = std::filesystem::path(uiLibrary).u16string();
  driver.dataFile = std::filesystem::path(modelFile).u16string();
  if (!winplat::control::AddPrinterDriver(driver)) {
    *error = "the spooler refused the driver";
    return false;
  }
  std::u16string driverName = kDriverName;
  std::u16string port = kPortName;
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pDriverName = driverName.data();
  info.pPortName = port.data();
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (printer == nullptr) {
    *error = "the spooler did not add the printer (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  *out += "printer: Trevan 5150dtn installed\n";
  *out += "uuid: " + PrinterString(printer, u"PrinterUUID") + "\n";
  *out += "last updated: " + PrinterString(printer, u"LastUpdated") + "\n";
  *out += "update type: " + PrinterString(printer, u"LastUpdateType") + "\n";
  const std::string imported = PrinterString(printer, u"RVXLastUpdate");
  if (imported != "(none)") *out += "configuration import: " + imported + "\n";
  ClosePrinter(printer);

  // The watermarks as the printer-wide store holds them.
  std::ifstream in(modelFile, std::ios::binary);
  const std::vector<uint8_t> model{std::istreambuf_iterator<char>(in), {}};
  RegisterSharedClasses(DriverLibrary::Graphics);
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
  UnregisterSharedClasses(DriverLibrary::Graphics);
  if (!read) return false;
  for (const std::string& line : lines) *out += line;
  return true;
}

bool RunRemove(std::string* out, std::string* error) {
  std::u16string name = kPrinterName;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, &defaults)) {
    *error = "the printer is not installed";
    return false;
  }
  const BOOL deleted = DeletePrinter(printer);
  ClosePrinter(printer);
  if (!deleted) {
    *error = "the spooler did not delete the printer (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  *out += "printer: Trevan 5150dtn removed\n";
  return true;
}

}  // namespace drvhost
