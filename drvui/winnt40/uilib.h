#pragma once
// The user-interface library as a whole: its process-wide state (module handle, application flags, the
// driver server, the table of document-event contexts and its lock), what DllMain does on attach and
// detach, and the printer-interface exports, each a thin wrapper that keys the printer, obtains a driver
// context from the driver server, calls one operation of GPrinterEnvironmentUI and releases the context.
// nt40qddi.cpp exports these under their Windows names.
#include <cstdint>
#include <string>

#include "winplat/types.h"
#include "winplat/winddiui.h"

class GKeepAlive;

namespace uilib {

// The file of the per-application flags, looked up in the library's own folder.
inline constexpr const char* kAppFlagsLibrary = "appflg32.DLL";

// DllMain attach (with the library's keep-alive, none in tests that run it in their own process): FALSE when the OS services, the driver server or
// the document-event table cannot be made.
BOOL Attach(HMODULE module, GKeepAlive* keepAlive);
// DllMain detach.
void Detach();
// The runtime locale of the library: the ANSI code page for every category on Chinese, Japanese and
// Korean systems, for the character types only on others.
void SetRuntimeLocale();
// The flags of GetAppFlags in "appflg32.DLL" of the module's folder; 0 without the library or entry.
DWORD ReadAppFlags(HMODULE module);
// What attach kept.
HMODULE GetModule();
DWORD GetAppFlags();
// Entries of the document-event table (for inspection).
uint32_t DocumentEventCount();

// The exports. They never throw: a failure is their documented failure value.
LONG DeviceCapabilities(HANDLE printer, const char16_t* deviceName, WORD capability, void* output,
                        const DEVMODEW* devMode);
LONG DocumentProperties(HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* out, const DEVMODEW* in,
                        DWORD mode);
LONG AdvancedDocumentProperties(HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* out,
                                const DEVMODEW* in);
BOOL PrinterProperties(HWND window, HANDLE printer);
BOOL ConvertDevMode(const char16_t* printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode);
BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info);
BOOL UpgradePrinter(DWORD level, BYTE* info);
BOOL PrinterEvent(const char16_t* printerName, int event, DWORD flags, LPARAM param);
LONG DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param);
LONG DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param);
int DocumentEvent(HANDLE printer, HDC dc, int event, ULONG inputSize, void* input, ULONG outputSize, void* output);
int16_t RegisterExtension(const char* printerName, void* reserved, const char* extensionName, int registerFlag);
// The placeholder sheet function: answers its third argument.
LONG_PTR NonPropPageSheet(HANDLE sheet, UINT code, LPARAM value, LPARAM extra);

}  // namespace uilib
