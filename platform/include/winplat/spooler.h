#pragma once
// The print spooler: printers, their printer data, printer drivers and job output.
//
// Printers are made through winplat::control::AddPrinter and kept in the registry under
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Printers\<printer> (a connection "\\server\printer" under
// ",,server,printer"). A printer's data is the registry key <that key>\PrinterDriverData: GetPrinterDataW
// and RegQueryValueExW on that key see the same values. Each job is written to a file of its own in
// the spool folder (\SystemRoot\System32\Spool\Printers\<job>.SPL), or to the output file the document
// names, with the byte offset of every page end recorded.
#include "winplat/errors.h"
#include "winplat/types.h"

constexpr DWORD CCHDEVICENAME = 32;
constexpr DWORD CCHFORMNAME = 32;
constexpr WORD DM_SPECVERSION = 0x0401;
// dmDefaultSource: the printer picks the source.
constexpr SHORT DMBIN_AUTO = 7;

// The public part of a DEVMODE (220 bytes); a driver's private bytes (dmDriverExtra) follow it.
struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  SHORT dmOrientation;
  SHORT dmPaperSize;
  SHORT dmPaperLength;
  SHORT dmPaperWidth;
  SHORT dmScale;
  SHORT dmCopies;
  SHORT dmDefaultSource;
  SHORT dmPrintQuality;
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmNup;  // dmDisplayFlags on displays
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
using PDEVMODEW = DEVMODEW*;
using LPDEVMODEW = DEVMODEW*;
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW public part");
static_assert(offsetof(DEVMODEW, dmDefaultSource) == 88 && offsetof(DEVMODEW, dmFormName) == 102 &&
                  offsetof(DEVMODEW, dmICMMethod) == 188,
              "DEVMODEW offsets");

constexpr SHORT DMORIENT_PORTRAIT = 1;
constexpr SHORT DMORIENT_LANDSCAPE = 2;
constexpr SHORT DMDUP_SIMPLEX = 1;
constexpr SHORT DMDUP_VERTICAL = 2;
constexpr SHORT DMDUP_HORIZONTAL = 3;
constexpr SHORT DMCOLOR_MONOCHROME = 1;
constexpr SHORT DMCOLOR_COLOR = 2;
constexpr SHORT DMCOLLATE_FALSE = 0;
constexpr SHORT DMCOLLATE_TRUE = 1;
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_SCALE = 0x00000010;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_DUPLEX = 0x00001000;
constexpr DWORD DM_YRESOLUTION = 0x00002000;
constexpr DWORD DM_TTOPTION = 0x00004000;
constexpr DWORD DM_COLLATE = 0x00008000;
constexpr DWORD DM_FORMNAME = 0x00010000;
constexpr DWORD DM_ICMMETHOD = 0x00800000;
constexpr DWORD DM_ICMINTENT = 0x01000000;
constexpr DWORD DM_MEDIATYPE = 0x02000000;
constexpr DWORD DM_DITHERTYPE = 0x04000000;

// Access rights of a printer handle.
constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x00000004;
constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
constexpr DWORD PRINTER_ALL_ACCESS = 0x000F000C;
constexpr DWORD SERVER_ACCESS_ADMINISTER = 0x00000001;

constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
constexpr DWORD PRINTER_ATTRIBUTE_HIDDEN = 0x00000020;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_DEVQ = 0x00000080;
constexpr DWORD PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS = 0x00000100;
constexpr DWORD PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST = 0x00000200;
constexpr DWORD PRINTER_ATTRIBUTE_WORK_OFFLINE = 0x00000400;
constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_BIDI = 0x00000800;
constexpr DWORD PRINTER_ATTRIBUTE_RAW_ONLY = 0x00001000;
constexpr DWORD PRINTER_ATTRIBUTE_PUBLISHED = 0x00002000;

constexpr DWORD DSPRINT_PUBLISH = 0x00000001;
constexpr DWORD DSPRINT_UPDATE = 0x00000002;
constexpr DWORD DSPRINT_UNPUBLISH = 0x00000004;
constexpr DWORD DSPRINT_REPUBLISH = 0x00000008;
constexpr DWORD DSPRINT_PENDING = 0x80000000;

constexpr DWORD ERROR_INVALID_PRINTER_STATE = 1906;

struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  DEVMODEW* pDevMode;
  DWORD DesiredAccess;
};

// Level-2 printer information; the strings and the DEVMODE lie in the caller's buffer after it.
struct PRINTER_INFO_2W {
  LPWSTR pServerName;  // "\\server" for a connection, null for a local printer
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  DEVMODEW* pDevMode;  // null when the printer has no (valid) DEVMODE
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  void* pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};

// Level-7 printer information: the directory-service publication of the printer.
struct PRINTER_INFO_7W {
  LPWSTR pszObjectGUID;  // null while the printer is not published
  DWORD dwAction;        // DSPRINT_PUBLISH or DSPRINT_UNPUBLISH
};

struct DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;  // full paths in Windows form
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
};

struct DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;  // null: the job goes to the spool folder
  LPWSTR pDatatype;    // null, "RAW", "TEXT" or "NT EMF 1.008"
};

// Opens a printer by name (null: the print server, for the form calls). Access from the defaults
// (PRINTER_ACCESS_USE when none is asked); ERROR_INVALID_PRINTER_NAME for an unknown printer,
// ERROR_ACCESS_DENIED when the control interface denies the access.
WINPLAT_API BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults);
// Closes the handle; a job still open on it is kept as incomplete.
WINPLAT_API BOOL ClosePrinter(HANDLE printer);
// Levels 2 and 7. A buffer that is too small fails with ERROR_INSUFFICIENT_BUFFER and the size needed.
WINPLAT_API BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize, LPDWORD needed);
// Levels 2 (port, driver, share name, comment, location, DEVMODE, attributes) and 7 (publish action);
// needs PRINTER_ACCESS_ADMINISTER. Printer control commands are not offered (ERROR_NOT_SUPPORTED).
WINPLAT_API BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command);
// Level 2 of the printer's driver; environment null or "Windows x64".
WINPLAT_API BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD bufferSize,
                                   LPDWORD needed);

// Installation. AddPrinterW (level 2, on this machine: a null server name) adds a printer of an
// installed driver (a driver entry as the control interface's AddPrinter makes it) and answers a handle
// with full access; DeletePrinter (a handle with PRINTER_ACCESS_ADMINISTER) removes a printer with its
// data. The connection calls take a printer of a server ("\\server\printer") that the control
// interface set up. Each loads the printer's configuration library and calls its "DrvPrinterEvent" as
// the spooler does: PRINTER_EVENT_INITIALIZE after adding (a FALSE answer takes the printer away again:
// ERROR_CAN_NOT_COMPLETE), PRINTER_EVENT_DELETE before deleting, PRINTER_EVENT_ADD_CONNECTION and
// PRINTER_EVENT_DELETE_CONNECTION. ERROR_PRINTER_ALREADY_EXISTS, ERROR_UNKNOWN_PRINTER_DRIVER and
// ERROR_INVALID_PRINTER_NAME as their names say.
// Printer events that the spooler hands a configuration library's DrvPrinterEvent.
constexpr int PRINTER_EVENT_ADD_CONNECTION = 1;
constexpr int PRINTER_EVENT_DELETE_CONNECTION = 2;
constexpr int PRINTER_EVENT_INITIALIZE = 3;
constexpr int PRINTER_EVENT_DELETE = 4;
constexpr int PRINTER_EVENT_CACHE_REFRESH = 5;
constexpr int PRINTER_EVENT_CACHE_DELETE = 6;

WINPLAT_API HANDLE AddPrinterW(LPWSTR serverName, DWORD level, LPBYTE printer);
WINPLAT_API BOOL DeletePrinter(HANDLE printer);
WINPLAT_API BOOL AddPrinterConnectionW(LPWSTR name);
WINPLAT_API BOOL DeletePrinterConnectionW(LPWSTR name);

// Printer data. The answers are error codes. GetPrinterDataW: ERROR_MORE_DATA with the size in *needed
// when `size` is too small (a size probe passes 0), ERROR_FILE_NOT_FOUND for a missing value.
// Setting and deleting need PRINTER_ACCESS_ADMINISTER.
WINPLAT_API DWORD GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                                  LPDWORD needed);
WINPLAT_API DWORD SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type, LPBYTE data, DWORD size);
WINPLAT_API DWORD DeletePrinterDataW(HANDLE printer, LPWSTR valueName);
// Value by index. Name sizes are in bytes with the terminator. With both buffer sizes 0: the sizes of
// the longest name and data of all values. ERROR_MORE_DATA (with the sizes needed) when a buffer is
// too small, ERROR_NO_MORE_ITEMS past the last value.
WINPLAT_API DWORD EnumPrinterDataW(HANDLE printer, DWORD index, LPWSTR valueName, DWORD valueNameSize,
                                   LPDWORD valueNameNeeded, LPDWORD type, LPBYTE data, DWORD dataSize,
                                   LPDWORD dataNeeded);

// Jobs: level-1 document information; the answer is the job id (0 on failure).
WINPLAT_API DWORD StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo);
WINPLAT_API BOOL StartPagePrinter(HANDLE printer);
// Appends to the job; *written tells how much was taken (less than asked when a short write is injected).
WINPLAT_API BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD size, LPDWORD written);
// Records the end of a page at the job's current byte count.
WINPLAT_API BOOL EndPagePrinter(HANDLE printer);
WINPLAT_API BOOL EndDocPrinter(HANDLE printer);
// Ends the job and deletes what was spooled.
WINPLAT_API BOOL AbortPrinter(HANDLE printer);
