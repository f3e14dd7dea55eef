// GPrinterEnvironmentUI: the document and device property sheets of the Common Property Sheet UI, the
// sheet record they keep from INIT to DESTROY, and the registration of driver extensions.
#include <cstdio>

#include "cfgxchg.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/provider.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "prnenvui.h"
#include "resstr.h"
#include "runtime/osfactry.h"
#include "sheethost.h"
#include "winplat/errors.h"
#include "winplat/modules.h"
#include "winplat/spooler.h"
#include "winplat/user.h"

namespace {

// The icon of the device sheet.
constexpr ULONG_PTR kDeviceSheetIcon = 64082;
// The capability of the outside agent's provider.
constexpr uint32_t kAgentCapability = 0x10000;
// Access codes of the sheet record.
constexpr uint32_t kFullAccess = 0;
constexpr uint32_t kNoAccess = 1;
constexpr uint32_t kRestrictedAccess = 2;
// OS version words: major 5.0, and the last of major 4.
constexpr uint32_t kVersion5 = 0x50000;
constexpr uint32_t kLastVersion4 = 0x4FFFF;

// Texts of the messages of a sheet's OK that could not be carried out: what was kept, what was lost, then
// why.
constexpr uint32_t kSettingsNotSavedText = 11950;
constexpr uint32_t kConfigurationNotExportedText = 11951;
constexpr uint32_t kSettingsSavedText = 11956;
constexpr uint32_t kChangeRecordNotWrittenText = 11958;
constexpr uint32_t kSharedSettingsNotSavedText = 11964;

int16_t ValueOf(GObject* tree, int32_t id, int16_t fallback) {
  auto* value = FindKind<GValueAttribute>(tree, id);
  return value != nullptr ? value->GetValue() : fallback;
}

bool CalledFromExplorer() {
  char16_t path[261] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 260);
  std::u16string program(path, length < 260 ? length : 260);
  for (char16_t& c : program) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return program.find(u"EXPLORER.EXE") != std::u16string::npos;
}

std::span<const uint8_t> CallerBytes(const DEVMODEW* dm) {
  if (dm == nullptr) return {};
  return {reinterpret_cast<const uint8_t*>(dm), static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra};
}

}  // namespace

// ---- the sheet record -----------------------------------------------------------------------------------

GSheetSession* GPrinterEnvironmentUI::CreateSheetSession() {
  FreeSheetSession();
  auto session = std::make_unique<GSheetSession>();
  GOSFactory* os = GetOSFactory();
  session->context = this;
  session->osVersion = std::make_unique<GOSVersion>(os != nullptr ? os->GetOSVersion() : GOSVersion());
  session->settings = GCountedPtr(CreateJobSettings());
  if (session->Settings() == nullptr) return nullptr;
  session->settingsRoot = GetSettingsRoot();
  session->module = os != nullptr ? os->GetModuleHandle() : nullptr;
  if (auto* agent = FindKind<GValueAttribute>(session->Settings(), attrid::kAgentStatus))
    agent->SetValue(GetProviderRegistry().CountProviders(kAgentCapability) > 0 ? 1 : 0);
  session_ = std::move(session);
  return session_.get();
}

void GPrinterEnvironmentUI::FreeSheetSession() { session_.reset(); }

int16_t GPrinterEnvironmentUI::ConnectProvider(int flag) {
  const int16_t result = GDriverContext::ConnectProvider(flag);
  if (result != 0 || flag != 0) return result;
  GOSFactory* os = GetOSFactory();
  std::u16string driver = GetDriverName();
  std::u16string printer = GetPrinterName();
  std::u16string port = GetPortName();
  GUIData data{};
  data.size = sizeof(GUIData);
  data.context = this;
  data.settings = GetOrCreateJobSettings();
  data.settingsRoot = GetSettingsRoot();
  data.module = os != nullptr ? os->GetModuleHandle() : nullptr;
  data.pageSet = uiext::kNoPages;
  data.access = 0;
  data.driverName = driver.data();
  data.printerName = printer.data();
  data.portName = port.data();
  GCPSOSUI host;
  return host.ConfigToSettings(&data) != 0 ? 1 : result;
}

void GPrinterEnvironmentUI::FillSheetHeader(PROPSHEETUI_INFO_HEADER* header, const char16_t* title, WORD flags,
                                            ULONG_PTR icon) {
  if (header == nullptr) return;
  GOSFactory* os = GetOSFactory();
  header->Flags = flags;
  header->pTitle = title;
  header->hInst = os != nullptr ? os->GetModuleHandle() : nullptr;
  header->IconID = icon;
}

bool GPrinterEnvironmentUI::WriteLastUpdated() {
  GOSFactory* os = GetOSFactory();
  const std::u16string today = TodayText();
  if (os == nullptr || today.empty()) return true;
  return os->SetPrinterDataString(this, u"LastUpdated", today) != 0 &&
         os->SetPrinterDataString(this, u"LastUpdateType", u"User") != 0;
}

thread_local DWORD GPrinterEnvironmentUI::sheetFailure_ = ERROR_SUCCESS;
thread_local bool GPrinterEnvironmentUI::sheetSaved_ = false;

void GPrinterEnvironmentUI::TellSheetFailure(uint32_t message, DWORD error, bool saved) {
  sheetFailure_ = error != ERROR_SUCCESS ? error : ERROR_CAN_NOT_COMPLETE;
  sheetSaved_ = saved;
  GResourceModule library(GetResourcePath());
  std::u16string text = saved ? library.LoadString(kSettingsSavedText) + u"\n" : std::u16string();
  text += WriteFailureText(library.LoadString(message), sheetFailure_,
                           [&library](uint32_t id) { return library.LoadString(id); });
  const std::u16string caption = GetPrinterName();
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR | MB_OK);
}

void GPrinterEnvironmentUI::KeepSheetFailure(DWORD error) {
  if (sheetFailure_ == ERROR_SUCCESS) sheetFailure_ = error != ERROR_SUCCESS ? error : ERROR_CAN_NOT_COMPLETE;
}

void GPrinterEnvironmentUI::WriteFailure::Check(bool written, uint32_t what, DWORD error) {
  if (written || lost != 0) return;
  lost = what;
  cause = error != ERROR_SUCCESS ? error : GetLastError();
}

DWORD GPrinterEnvironmentUI::ExportConfiguration(GAttributeComposite* settings) {
  GConfigExchangeUI exchange(settings, this);
  if (exchange.ExportFactoryDefaults(GetPrinterName()) == 0 && exchange.ExportError() != ERROR_SUCCESS)
    return exchange.ExportError();
  return ERROR_SUCCESS;
}

// ---- the document sheet ---------------------------------------------------------------------------------

LONG GPrinterEnvironmentUI::DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param) {
  const auto* header = reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(info != nullptr ? info->lParamInit : param);
  if (header == nullptr) return -1;
  GOSFactory* os = GetOSFactory();
  const uint32_t version = os != nullptr ? os->GetOSVersion().GetVersion() : 0;

  bool readOnly = true;
  const bool server = IsRemotePrinter() != 0;
  if (server) {
    if (writeHandle_ != nullptr) {
      readOnly = false;
    } else if (OpenPrinterForWrite() != 0) {
      readOnly = false;
      ClosePrinter();
    }
  } else if (CanWritePrinterData() != 0) {
    readOnly = false;
  }
  const bool perUser = readOnly && version > kLastVersion4;
  SetLocalWatermarksEnabled(perUser ? 1 : 0);

  if (info == nullptr) {
    const LONG result = DocumentPropertiesNoUI(header);
    if (writeHandle_ != nullptr) ClosePrinter();
    return result;
  }
  const DWORD mode = header->fMode;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      sheetFailure_ = ERROR_SUCCESS;
      sheetSaved_ = false;
      sharedStoresFailure_ = ERROR_SUCCESS;
      // The sheet exports at its first commit. The printer's "ExportPrinting" says that a sheet is open
      // that has yet to export, for whoever reads it; each sheet decides on its own export.
      exportDue_ = true;
      if (os != nullptr) os->SetPrinterDataDword(this, u"ExportPrinting", 1);
      LoadDevMode((mode & DM_IN_BUFFER) != 0 ? CallerBytes(header->pdmIn) : std::span<const uint8_t>());
      GSheetSession* session = CreateSheetSession();
      if (session == nullptr) return 0;
      host_ = std::make_unique<GCPSOSUI>();
      session->sheetHandle = info->hComPropSheet;
      session->sheetFunction = info->pfnComPropSheet;
      session->pageSet = uiext::kDocumentPages;
      session->access = kFullAccess;
      const bool above4 = version > kLastVersion4;
      const uint32_t marks = uiext::kPerUserMark | uiext::kOpenMark;
      if ((mode & DM_NOPERMISSION) != 0) {
        session->access = kNoAccess | (above4 ? marks : 0);
      } else if ((mode & DM_ADVANCED) != 0) {
        session->access = kRestrictedAccess;
      } else {
        if (readOnly && above4) session->access |= marks;
        if ((mode & DM_USER_DEFAULT) == 0) {
          if (server) {
            if (version < kVersion5 || !CalledFromExplorer()) session->access |= kRestrictedAccess;
          } else if (readOnly) {
            session->access |= kRestrictedAccess | (above4 ? marks : 0);
          }
        }
      }
      const int added = host_->AddPages(session, 0);
      info->Result = 0;
      return added != 0 ? 1 : 0;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      const WORD flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE | ((mode & DM_USER_DEFAULT) != 0 ? PSUIHDRF_DEFTITLE : 0);
      FillSheetHeader(reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(param), header->pszPrinterName, flags, 0);
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: {
      const bool opened = host_ != nullptr;
      if (host_ != nullptr && session_ != nullptr) host_->RemovePages(session_.get());
      // The settings go before the extensions' libraries: values an extension put into them run its code
      // when they are released.
      FreeSheetSession();
      host_.reset();
      if (writeHandle_ != nullptr) {
        UseWriteHandle(0);
        ClosePrinter();
      }
      // The printer's shared stores (the watermark list among them) that the OK could not write: the
      // document keeps the sheet's settings, and the user learns what was not saved and why.
      if (opened && sharedStoresFailure_ != ERROR_SUCCESS) TellSheetFailure(kSharedSettingsNotSavedText, sharedStoresFailure_);
      sharedStoresFailure_ = ERROR_SUCCESS;
      // A sheet that opened ends with the cause of a write it told the user it could not make (its pages'
      // included, whose ends ran just now), or with no error once every write was made.
      if (opened) SetLastError(sheetFailure_);
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      const auto* result = reinterpret_cast<const SETRESULT_INFO*>(param);
      if (result == nullptr) return 0;
      GAttributeComposite* settings = session_ != nullptr ? session_->Settings() : nullptr;
      if (result->Result == CPSUI_OK && settings != nullptr) {
        const bool full = (session_->access & uiext::kAccessCodeMask) == kFullAccess;
        SetLastError(ERROR_SUCCESS);
        const bool committed = CommitSettings(settings, full ? 1 : 0) != 0;
        // Each applied page commits: what the last commit left stands, and is told when the sheet ends.
        if (full) {
          const DWORD cause = GetLastError();
          sharedStoresFailure_ = committed ? ERROR_SUCCESS : cause != ERROR_SUCCESS ? cause : ERROR_CAN_NOT_COMPLETE;
        }
        if (committed && ValueOf(settings, attrid::kConfigExchange, 0) == 1 && os != nullptr && exportDue_) {
          // The settings are saved: a failed export loses only the tree's copy of them.
          if (CalledFromExplorer()) {
            if (const DWORD failure = ExportConfiguration(settings); failure != ERROR_SUCCESS)
              TellSheetFailure(kConfigurationNotExportedText, failure, true);
          }
          exportDue_ = false;
          os->SetPrinterDataDword(this, u"ExportPrinting", 0);
        }
        if (auto* notice = FindKind<GValueAttribute>(settings, attrid::kLocalJobStorageNotice))
          SetLocalJobStorage(notice->GetValue() == 0 ? 1 : 0);
        if ((mode & (DM_OUT_BUFFER | DM_OUT_DEFAULT)) != 0 && header->pdmOut != nullptr && GetDevModeObject() != nullptr)
          GetDevModeObject()->CopyOut(std::span(reinterpret_cast<uint8_t*>(header->pdmOut), GPrinterEnvironment::GetDevModeSize(0)));
      }
      info->Result = static_cast<ULONG_PTR>(result->Result);
      return 1;
    }
    default:
      return 0;
  }
}

// ---- the device sheet -----------------------------------------------------------------------------------

LONG GPrinterEnvironmentUI::DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param) {
  if (info == nullptr || info->lParamInit == 0) return -1;
  const auto* header = reinterpret_cast<const DEVICEPROPERTYHEADER*>(info->lParamInit);
  GOSFactory* os = GetOSFactory();
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      LoadDevMode({});
      GSheetSession* session = CreateSheetSession();
      if (session == nullptr) return 0;
      host_ = std::make_unique<GCPSOSUI>();
      session->sheetHandle = info->hComPropSheet;
      session->sheetFunction = info->pfnComPropSheet;
      session->pageSet = uiext::kDevicePages;
      session->access = (header->Flags & DPS_NOPERMISSION) != 0 ? kNoAccess : kRestrictedAccess;
      host_->AddPages(session, 0);
      info->Result = 0;
      deviceSheetOk_ = false;
      // What these writes are for happens at the OK: a failed one is told there, once the settings are
      // saved. Without the flag the OK still exports; without the snapshot of the installed options it
      // cannot tell whether they changed, and the record of the change may be wrong.
      setupFailure_ = {};
      // The sheet's OK exports; the printer's "ExportConfig" says that a device sheet is open that has
      // yet to export, for whoever reads it, and another sheet's commit clearing it changes nothing here.
      exportDue_ = true;
      if (os != nullptr) {
        SetLastError(ERROR_SUCCESS);
        setupFailure_.Check(os->SetPrinterDataDword(this, u"ExportConfig", 1) != 0, kChangeRecordNotWrittenText);
        if (GObject* physical = session->Settings()->FindById(attrid::kPhysicalSettings)) {
          SetLastError(ERROR_SUCCESS);
          setupFailure_.Check(os->SaveObject(this, u"PhySetting", physical) != 0, kChangeRecordNotWrittenText);
        }
      }
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
      FillSheetHeader(reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(param), header->pszPrinterName,
                      PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE, kDeviceSheetIcon);
      return 1;
    case PROPSHEETUI_REASON_DESTROY:
      // The OK is committed once, when every page has applied: one write of all it changed.
      if (deviceSheetOk_ && session_ != nullptr && session_->Settings() != nullptr)
        CommitDeviceSheet(session_->Settings());
      deviceSheetOk_ = false;
      if (host_ != nullptr && session_ != nullptr) host_->RemovePages(session_.get());
      // The settings go before the extensions' libraries: values an extension put into them run its code
      // when they are released.
      FreeSheetSession();
      host_.reset();
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
      const auto* result = reinterpret_cast<const SETRESULT_INFO*>(param);
      if (result == nullptr) return 0;
      // Each applied page of the OK says so; what they changed is committed at the sheet's end.
      if (result->Result == CPSUI_OK && session_ != nullptr && session_->Settings() != nullptr &&
          (session_->access & kNoAccess) == 0) {
        deviceSheetOk_ = true;
      }
      info->Result = static_cast<ULONG_PTR>(result->Result);
      return 1;
    }
    default:
      return 0;
  }
}

void GPrinterEnvironmentUI::CommitDeviceSheet(GAttributeComposite* settings) {
  GOSFactory* os = GetOSFactory();
  // The cause of the first write that failed, taken when it fails.
  DWORD cause = ERROR_SUCCESS;
  const auto check = [&cause](bool written) {
    if (!written && cause == ERROR_SUCCESS)
      cause = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_CAN_NOT_COMPLETE;
    return written;
  };
  bool exporting = false;
  bool committed = false;
  {
    // Everything the OK writes into the printer's data is one transaction: a run killed on the way, or a
    // disk that fails, leaves the installed options, the record of the change and the default DEVMODE
    // all as they were, or all as the OK leaves them.
    GStoreTransaction transaction(os);
    SetLastError(ERROR_SUCCESS);
    bool written = check(transaction.Begun() || os == nullptr);
    SetLastError(ERROR_SUCCESS);
    written = written && check(CommitSettings(settings, 1) != 0);
    if (written && ValueOf(settings, attrid::kConfigExchange, 0) == 1 && os != nullptr && exportDue_) {
      exporting = true;
      SetLastError(ERROR_SUCCESS);
      written = check(os->SetPrinterDataDword(this, u"ExportConfig", 0) != 0);
    }
    GObject* physical = settings->FindById(attrid::kPhysicalSettings);
    if (written && physical != nullptr && CheckAutoConfiguration(physical) == 0) {
      SetLastError(ERROR_SUCCESS);
      written = check(WriteLastUpdated());
    }
    SetLastError(ERROR_SUCCESS);
    written = written && check(UpdatePrinterInfo() != 0);
    written = written && check(UpdatePublishedPrinter());
    SetLastError(ERROR_SUCCESS);
    committed = written && check(transaction.Commit() != 0);
  }
  // The printer's data could not be written (a full or read-only disk): nothing of the OK is kept, and
  // the user is told so instead of a sheet that seems to have taken the changes.
  if (!committed) {
    TellSheetFailure(kSettingsNotSavedText, cause);
    return;
  }
  if (exporting) exportDue_ = false;
  // The settings are saved. The export after them, or a write of the set-up before them, that failed is
  // told with its cause: the user learns that the settings were kept and what was not written.
  WriteFailure failure = setupFailure_;
  if (exporting && CalledFromExplorer()) {
    const DWORD refused = ExportConfiguration(settings);
    failure.Check(refused == ERROR_SUCCESS, kConfigurationNotExportedText, refused);
  }
  if (failure.lost != 0) TellSheetFailure(failure.lost, failure.cause, true);
}

bool GPrinterEnvironmentUI::UpdatePublishedPrinter() {
  if (writeHandle_ != nullptr || OpenPrinterForWrite() == 0) return true;
  UseWriteHandle(1);
  DWORD needed = 0;
  std::vector<uint64_t> storage((sizeof(PRINTER_INFO_7W) + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  BOOL read = GetPrinterW(writeHandle_, 7, reinterpret_cast<BYTE*>(storage.data()), sizeof(PRINTER_INFO_7W), &needed);
  if (!read && needed > sizeof(PRINTER_INFO_7W)) {
    storage.resize((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    read = GetPrinterW(writeHandle_, 7, reinterpret_cast<BYTE*>(storage.data()), needed, &needed);
  }
  const auto* published = reinterpret_cast<const PRINTER_INFO_7W*>(storage.data());
  bool written = true;
  if (read && published->dwAction != DSPRINT_PENDING) {
    PRINTER_INFO_7W update{nullptr, DSPRINT_UPDATE};
    SetLastError(ERROR_SUCCESS);
    written = SetPrinterW(writeHandle_, 7, reinterpret_cast<BYTE*>(&update), 0) != FALSE;
  }
  const DWORD cause = GetLastError();
  UseWriteHandle(0);
  ClosePrinter();
  SetLastError(cause);
  return written;
}

// ---- driver extensions ----------------------------------------------------------------------------------

int16_t GPrinterEnvironmentUI::RegisterExtension(std::string_view library, int flag) {
  if (IsRemotePrinter() == 0) CanWritePrinterData();
  LoadDevMode({});
  RenewJobSettings();
  const int16_t result = GDriverContext::RegisterExtension(library, flag);
  if (!library.empty() && result == 0) {
    // The settings and the default DEVMODE that takes them are one write.
    GStoreTransaction transaction(GetOSFactory());
    if (CommitSettings(GetOrCreateJobSettings(), 1) != 0 && UpdatePrinterInfo() != 0) transaction.Commit();
  }
  if (writeHandle_ != nullptr) ClosePrinter();
  return result;
}
