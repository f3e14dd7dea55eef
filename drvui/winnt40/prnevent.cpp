// GPrinterEnvironmentUI: printer events, the initialisation of a newly installed printer (default
// watermarks, the model's font list, the mini installer, the configuration bookkeeping values and the
// printer's UUID) and the font-list files of printer connections.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/attrids.h"
#include "core/osversion.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "core/wmrecord.h"
#include "cfgxchg.h"
#include "mininst.h"
#include "printer/msfonts.h"
#include "prnenvui.h"
#include "resstr.h"
#include "runtime/osfactry.h"
#include "winplat/errors.h"
#include "winplat/files.h"
#include "winplat/resources.h"
#include "winplat/spooler.h"
#include "winplat/sync.h"
#include "winplat/user.h"

namespace {

// Values of the configuration bookkeeping.
constexpr const char16_t* kLastUpdated = u"LastUpdated";
constexpr const char16_t* kLastUpdateType = u"LastUpdateType";
constexpr const char16_t* kOltLastUpdate = u"OLTLastUpdate";
constexpr const char16_t* kPrinterUuid = u"PrinterUUID";
constexpr const char16_t* kStale = u"Stale";
// The configuration status that the agent query leaves when the agent configured the printer.
constexpr int16_t kConfiguredByAgent = 2;

// Folders of the server's driver share that hold the font-list files, in the order they are tried.
constexpr const char16_t* kShareFolders[] = {u"\\print$\\w32x86\\3\\", u"\\print$\\w32x86\\2\\"};

HANDLE OpenByName(const std::u16string& name, PRINTER_DEFAULTSW* defaults) {
  std::u16string copy = name;
  HANDLE handle = nullptr;
  return OpenPrinterW(copy.data(), &handle, defaults) ? handle : nullptr;
}

// A file name without any folder part: no separator, no drive, not "." or "..".
bool IsBareName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(u"\\/:") == std::u16string::npos;
}

}  // namespace

// ---- dispatch -----------------------------------------------------------------------------------------

BOOL GPrinterEnvironmentUI::PrinterEvent(const char16_t* printerName, int event, DWORD flags, LPARAM) {
  switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION:
    case PRINTER_EVENT_CACHE_REFRESH:
      CopyFontListFiles(printerName);
      return TRUE;
    case PRINTER_EVENT_DELETE_CONNECTION:
    case PRINTER_EVENT_CACHE_DELETE:
      DeleteFontListFiles();
      return TRUE;
    case PRINTER_EVENT_INITIALIZE:
      return InitializePrinter(printerName, flags);
    case PRINTER_EVENT_DELETE:
      return TRUE;
    default:
      return FALSE;
  }
}

// ---- installation ---------------------------------------------------------------------------------------

std::u16string GPrinterEnvironmentUI::TodayText() { return LastUpdateDateText(); }

BOOL GPrinterEnvironmentUI::InitializePrinter(const char16_t* printerName, DWORD) {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr) return FALSE;
  const std::u16string name = printerName != nullptr ? std::u16string(printerName) : GetPrinterName();
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE before = printer_;
  printer_ = OpenByName(name, &defaults);
  if (printer_ == nullptr) {
    printer_ = before;
    return FALSE;
  }
  BOOL result = FALSE;
  // Every write of the set-up must reach the printer's data: a printer that misses one (a full or
  // read-only disk) is not set up, and the event fails (the spooler then takes the printer away again).
  bool written = true;
  DWORD failure = ERROR_SUCCESS;  // the spooler's error of the first write that failed
  const auto check = [&](bool ok) {
    if (!ok && written) failure = GetLastError();
    written = written && ok;
  };
  InitFontListPath();
  if (LoadDevMode({}) != 0) {
    // The cached job settings follow the DEVMODE just loaded.
    RenewJobSettings();
    GAttributeComposite* job = GetOrCreateJobSettings();
    CreateDefaultWatermarks();
    GObject* document = job != nullptr ? job->FindById(attrid::kPrintingDocument) : nullptr;
    std::unique_ptr<GMiniInstaller> installer;
    auto* automatic = FindKind<GValueAttribute>(document, attrid::kAutoConfiguration);
    if (automatic != nullptr && automatic->GetValue() == 1) installer = std::make_unique<GMiniInstaller>(name, printer_);
    auto* query = FindKind<GValueAttribute>(document, attrid::kAgentQueryAtInstall);
    if (query != nullptr && query->GetValue() == 1) ConnectProvider(0);
    const std::u16string today = TodayText();
    const auto write = [&](const char16_t* value, const std::u16string& text) {
      check(os->SetPrinterDataString(this, value, text) != 0);
    };
    write(kLastUpdated, today);
    write(kLastUpdateType, u"Default");
    GObject* installed = FindKind<GObject>(GetPrinterSettings(), attrid::kInstalledOptions);
    auto* status = FindKind<GValueAttribute>(installed, attrid::kAgentStatus);
    if (status != nullptr && status->GetValue() == kConfiguredByAgent) {
      write(kOltLastUpdate, today);
      write(kLastUpdateType, u"Auto");
    } else if (status != nullptr && status->GetValue() == 0 && installer != nullptr && installer->IsLoaded() == 0) {
      write(kOltLastUpdate, u"ERROR");
    }
    installer.reset();
    check(CommitSettings(GetOrCreateJobSettings(), 1) != 0);
    AddMediaForms();
    result = TRUE;
  }
  UUID uuid{};
  RPC_WSTR text = nullptr;
  if (UuidCreate(&uuid) == RPC_S_OK && UuidToStringW(&uuid, &text) == RPC_S_OK && text != nullptr) {
    check(os->SetPrinterDataString(this, kPrinterUuid, std::u16string(text)) != 0);
    RpcStringFreeW(&text);
  }
  const auto fail = [&] {
    ::ClosePrinter(printer_);
    printer_ = before;
    SetLastError(failure != ERROR_SUCCESS ? failure : ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  };
  if (!written) return fail();
  ::ClosePrinter(printer_);
  printer_ = nullptr;
  Sleep(printerevent::kInitializeWait);
  printer_ = OpenByName(name, &defaults);
  if (printer_ == nullptr) {
    printer_ = before;
    return result;
  }
  GAttributeComposite* job = GetOrCreateJobSettings();
  auto* exchange = FindKind<GValueAttribute>(job, attrid::kConfigExchange);
  if (exchange != nullptr && exchange->GetValue() == 1) {
    check(os->SetPrinterDataString(this, kStale, u"FALSE") != 0);
    GConfigExchangeUI(job, this).Import(name, 0);
  }
  check(written && CommitSettings(GetOrCreateJobSettings(), 1) != 0);
  check(written && UpdatePrinterInfo() != 0);
  if (!written) return fail();
  ::ClosePrinter(printer_);
  printer_ = before;
  return result;
}

void GPrinterEnvironmentUI::InitFontListPath() {
  GObject* settings = GetPrinterSettings();
  auto* path = FindKind<GStringAttribute>(settings, attrid::kBackEndPhysicalValue);
  if (path == nullptr || path->GetString().empty()) return;
  auto* enable = FindKind<GValueAttribute>(settings, attrid::kMassStorageFontsOn);
  if (enable != nullptr && enable->GetValue() != 0) SetMassStorageFontsEnabled(*this, 1);
  SetMassStorageFontListPath(*this, printerevent::kModelFontListDevice, NarrowToWide(path->GetString()));
}

void GPrinterEnvironmentUI::CreateDefaultWatermarks() {
  GAttributeComposite* job = GetOrCreateJobSettings();
  GObject* shared = job != nullptr ? job->FindById(attrid::kSharedUIData) : nullptr;
  AddDefaultWatermarks(shared != nullptr ? shared->FindById(attrid::kWatermarkList) : nullptr, job);
}

// ---- font-list files of connections ---------------------------------------------------------------------

int GPrinterEnvironmentUI::CopyFontListFiles(const char16_t* printerName) {
  GOSFactory* os = GetOSFactory();
  const std::u16string name = printerName != nullptr ? std::u16string(printerName) : GetPrinterName();
  HANDLE before = printer_;
  printer_ = OpenByName(name, nullptr);
  if (printer_ == nullptr || os == nullptr) {
    if (printer_ != nullptr) ::ClosePrinter(printer_);
    printer_ = before;
    return 0;
  }
  const size_t cut = name.rfind(u'\\');
  const std::u16string server = cut == std::u16string::npos ? std::u16string() : name.substr(0, cut);
  const std::u16string folder = os->GetDriverDirectory();
  if (!server.empty() && !folder.empty()) {
    for (int i = 0; i < printerevent::kFontListDevices; ++i) {
      // Printer data of a connection is the server's: only a bare file name is taken, into the driver
      // folder, and only from the share's driver folders.
      const std::u16string file = os->GetPrinterDataString(this, msfonts::DeviceValueName(i), u"");
      if (!IsBareName(file)) continue;
      const std::u16string target = folder + u"\\" + file;
      for (const char16_t* share : kShareFolders) {
        const std::u16string source = server + share + file;
        if (CopyFileW(source.c_str(), target.c_str(), FALSE)) break;
      }
    }
  }
  ::ClosePrinter(printer_);
  printer_ = before;
  return 1;
}

int GPrinterEnvironmentUI::DeleteFontListFiles() {
  GOSFactory* os = GetOSFactory();
  HANDLE before = printer_;
  printer_ = OpenByName(GetPrinterName(), nullptr);
  if (printer_ == nullptr || os == nullptr) {
    if (printer_ != nullptr) ::ClosePrinter(printer_);
    printer_ = before;
    return 0;
  }
  const std::u16string folder = os->GetDriverDirectory();
  for (int i = 0; i < printerevent::kFontListDevices && !folder.empty(); ++i) {
    const std::u16string file = os->GetPrinterDataString(this, msfonts::DeviceValueName(i), u"");
    if (!IsBareName(file)) continue;
    DeleteFileW((folder + u"\\" + file).c_str());
  }
  ::ClosePrinter(printer_);
  printer_ = before;
  return 1;
}
