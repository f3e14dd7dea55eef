// The exports of the user-interface library: DllMain, the printer-interface entry points, each
// forwarding to uilib (which keeps exceptions inside the library), and the UI plug-in interface of its
// own property pages.
#include "cfgxchg.h"
#include "classes.h"
#include "keepalv.h"
#include "prnenvui.h"
#include "ui/stddlg.h"
#include "ui/uientry.h"
#include "uilib.h"
#include "vmlprov.h"
#include "winplat/modules.h"

namespace {
// The library's keep-alive, made before DllMain runs. It goes with DllMain detach, never with the static
// objects: when the process ends with the library loaded, its thread may still be waiting on it.
GKeepAlive* g_keepAlive = new GKeepAlive(GKeepAlive::kDefaultPeriod);
}  // namespace

extern "C" {

DRV_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  try {
    // The persistent classes come first and go last. (Their registration lists are built by the static
    // initialisers of other files, whose order is not known: registering from a static initialiser of
    // this file could find them empty.)
    if (reason == DLL_PROCESS_ATTACH) {
      RegisterSharedClasses(DriverLibrary::UserInterface);
      GClassFactory::Register(AgentProviderClassEntries());
      GPrinterEnvironmentUI::SetJobStorageNotice(&GTimedJobStorageNotice::Instance());
      return uilib::Attach(instance, g_keepAlive);
    }
    if (reason == DLL_PROCESS_DETACH) {
      uilib::Detach();
      GPrinterEnvironmentUI::SetJobStorageNotice(nullptr);
      GClassFactory::Unregister(AgentProviderClassEntries());
      UnregisterSharedClasses(DriverLibrary::UserInterface);
      delete g_keepAlive;
      g_keepAlive = nullptr;
    }
    return TRUE;
  } catch (...) {
    return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
  }
}

DRV_EXPORT DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD capability, PVOID output,
                                       DEVMODEW* devMode) {
  return static_cast<DWORD>(uilib::DeviceCapabilities(printer, deviceName, capability, output, devMode));
}

DRV_EXPORT LONG DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, DEVMODEW* out, DEVMODEW* in,
                                      DWORD mode) {
  return uilib::DocumentProperties(window, printer, deviceName, out, in, mode);
}

DRV_EXPORT LONG DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, DEVMODEW* out,
                                              DEVMODEW* in) {
  return uilib::AdvancedDocumentProperties(window, printer, deviceName, out, in);
}

DRV_EXPORT BOOL PrinterProperties(HWND window, HANDLE printer) { return uilib::PrinterProperties(window, printer); }

DRV_EXPORT BOOL DrvConvertDevMode(LPWSTR printerName, DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode) {
  return uilib::ConvertDevMode(printerName, in, out, needed, mode);
}

DRV_EXPORT BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info) { return uilib::DevQueryPrintEx(info); }

DRV_EXPORT BOOL DrvUpgradePrinter(DWORD level, LPBYTE info) { return uilib::UpgradePrinter(level, info); }

DRV_EXPORT BOOL DrvPrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM param) {
  return uilib::PrinterEvent(printerName, event, flags, param);
}

DRV_EXPORT LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param) {
  return uilib::DocumentPropertySheets(info, param);
}

DRV_EXPORT LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param) {
  return uilib::DevicePropertySheets(info, param);
}

DRV_EXPORT int DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG inputSize, PVOID input, ULONG outputSize,
                                PVOID output) {
  return uilib::DocumentEvent(printer, dc, event, inputSize, input, outputSize, output);
}

DRV_EXPORT int16_t QXDrv_RegisterExtension(const char* printerName, void* reserved, const char* extensionName,
                                           int registerFlag) {
  return uilib::RegisterExtension(printerName, reserved, extensionName, registerFlag);
}

DRV_EXPORT LONG_PTR NonPropPageSheet(HANDLE sheet, UINT code, LPARAM value, LPARAM extra) {
  return uilib::NonPropPageSheet(sheet, code, value, extra);
}

// The UI plug-in interface of the driver's own pages, bound by name by the sheet host like that of any UI
// extension the printer model names.
DRV_EXPORT uint32_t UI_INTERFACEVERSION() { return uientry::InterfaceVersion(); }

DRV_EXPORT int16_t UI_INITIALIZE(GUIData* data, uint32_t indexWord) {
  try {
    return uientry::Initialize(data, indexWord);
  } catch (...) {
    return 0;
  }
}

DRV_EXPORT int16_t UI_DESTROY(GUIData* data) {
  try {
    return uientry::Destroy(data);
  } catch (...) {
    return 0;
  }
}

DRV_EXPORT int16_t UI_CONFIGTOSETTINGS(GUIData* data) {
  try {
    return uientry::ConfigToSettings(data);
  } catch (...) {
    return 0;
  }
}

DRV_EXPORT int16_t UI_SETTINGSTOCONFIG(GUIData* data) { return uientry::SettingsToConfig(data); }

// Media-name help of the configuration-exchange library.
DRV_EXPORT int16_t RVXHELPER(GConfigCallbackRequest* request) {
  try {
    return ConfigExchangeHelper(request);
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
