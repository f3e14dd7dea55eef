#pragma once
// GPrinterEnvironmentUI: the driver context of the user-interface library. The OS services of the
// library make one for every printer the driver server needs a context for; every printer-interface
// export lands in one of its operations. It is a GPrinterEnvironment (DEVMODE, job settings, forms,
// printer-wide stores) and a GDriverContextUI (the user-interface view of the context).
//
// Device capabilities: DeviceCapabilities answers a capability code for a DEVMODE (none: the printer's)
// with a count or a value, writing lists into a caller's buffer that the call has no size for: a list
// is written only into a non-null buffer, exactly as many entries as the same call without a buffer
// answers. Names are cut so that their terminator fits the entry (24 characters for bins, 64 for papers,
// 32 for the personality).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/prnenv.h"
#include "runtime/prnident.h"
#include "winplat/compstui.h"
#include "winplat/errors.h"
#include "winplat/wingdi.h"
#include "winplat/winddiui.h"

class GCPSOSUI;
class GJobAccountingHook;
class GResourceModule;
struct GSheetSession;

// The user-interface layer of a driver context: it has no graphics device, its user-interface view is
// the environment itself.
class GDriverContextUI : public virtual GDriverContext, public MUserInterfaceView {
 public:
  MDeviceView* GetDeviceInterface() override { return nullptr; }
  MUserInterfaceView* GetUIInterface() override { return this; }
};

namespace caps {
// The driver's own capability code: the record of its help hints (kHelpHintsSize bytes).
constexpr WORD kHelpHints = 0x5150;
constexpr int kHelpHintsSize = 1538;
// Entry sizes of the name lists, in characters with the terminator.
constexpr size_t kBinNameChars = 24;
constexpr size_t kPaperNameChars = 64;
constexpr size_t kPersonalityChars = 32;
// The n-up choices offered.
constexpr int32_t kNupChoices[] = {2, 4, 6, 9, 16};
}  // namespace caps

namespace docprops {
// DocumentProperties without a sheet in this mode (DM_IN_BUFFER | DM_OUT_BUFFER and a private bit) also
// writes a marker block of kMarkerSize bytes behind the public part: the signature at 0, its size at 4.
constexpr DWORD kPrivateMarkerMode = 0x100A;
constexpr uint16_t kMarkerSize = 152;
constexpr uint32_t kMarkerSignature = 0x35314D50;
}  // namespace docprops

namespace devquery {
// The messages of DevQueryPrintEx (strings of the resource library) and the least buffer they are read
// into, in characters.
constexpr uint32_t kInvalidMessage = 12001;
constexpr uint32_t kResolutionMessage = 12002;
constexpr uint32_t kPaperSizeMessage = 12003;
constexpr uint32_t kTrayMessage = 12004;
constexpr uint32_t kDuplexMessage = 12005;
constexpr uint32_t kCollateMessage = 12006;
constexpr uint32_t kHeaderMessage = 12007;
// The note of a DEVMODE that prints with the printer's settings for a private part that does not read.
constexpr uint32_t kPrivatePartMessage = 12008;
// Two-sided printing refused for the paper's size, and the Finishing page's greyed Print on Both Sides with
// its tip (%1) after it.
constexpr uint32_t kDuplexPaperMessage = 12009;
constexpr uint32_t kGreyedBothSides = 12010;
// The notes of a DEVMODE that prints otherwise than it asks: one-sided for its paper, from automatic
// selection for a tray the printer has not installed.
constexpr uint32_t kOneSidedNote = 12011;
constexpr uint32_t kTrayNote = 12012;
// A public field out of its range: %1 the field, %2 its value, %3 what the printer takes (the words of
// dmOrientation, dmColor and dmDuplex, or "%1 to %2" of a range).
constexpr uint32_t kFieldMessage = 12013;
constexpr uint32_t kOrientationValues = 12014;
constexpr uint32_t kColorValues = 12015;
constexpr uint32_t kRangeValues = 12016;
constexpr uint32_t kDuplexValues = 12017;
// A cause with the fields that have it: %1 the cause's message (without its full stop), %2 the fields,
// each "%1 is %2" of kFieldValue, joined by commas; a lowest value (%1) and every later one.
constexpr uint32_t kCauseFields = 12018;
constexpr uint32_t kFieldValue = 12019;
constexpr uint32_t kOrLater = 12020;
// The notes of a DEVMODE whose two sides the job prints one-sided: for a paper size the duplex unit does
// not take (the paper its pages are fitted to), and on a printer with no means of printing two sides.
constexpr uint32_t kOneSidedSizeNote = 12021;
constexpr uint32_t kNoTwoSidedNote = 12022;
// A booklet refused on a printer with neither its duplex unit nor manual two-sided printing.
constexpr uint32_t kBookletMessage = 12023;
constexpr uint32_t kMinimumChars = 256;
}  // namespace devquery

namespace printerevent {
// The ten mass-storage devices whose font-list files a printer connection copies from the server.
constexpr int kFontListDevices = 10;
// The device whose font-list path the model's string setting names at installation (the first DIMM).
constexpr int kModelFontListDevice = 6;
// The wait between the two halves of the installation, in milliseconds.
constexpr DWORD kInitializeWait = 3000;
// The mini installer's library in the driver folder.
inline constexpr char16_t kMiniInstallerLibrary[] = u"setupaid.DLL";
}  // namespace printerevent

namespace docevent {
// A DEVMODE stamp is at least this large, with the job value at kJobValueOffset and the time-zone bias
// at kBiasOffset.
constexpr size_t kStampMinimum = 264;
constexpr size_t kStampTooSmall = 262;
constexpr size_t kJobValueOffset = 256;
constexpr size_t kBiasOffset = 260;
// User names: characters read, characters sent.
constexpr DWORD kUserNameChars = 42;
constexpr size_t kUserNameSent = 16;
// Texts of the resource library for names that come out empty or unprintable.
constexpr uint32_t kUntitledText = 11029;
constexpr uint32_t kUntitledUpperText = 12111;
// The start index with which the driver's own UI extension shows the manual-duplex instructions.
constexpr int kManualDuplexPages = 30874;
}  // namespace docevent

// The five texts of the stored-job notice, and where its dialog and help come from.
struct GJobStorageNoticeTexts {
  std::u16string printer;
  std::u16string port;
  std::u16string user;
  std::u16string jobName;
  std::u16string location;
  std::u16string resourcePath;  // the resource library of the printer
  std::string helpFile;
};

// Shows the stored-job notice: 1 when it may be shown again, 0 when the user asked not to see it again.
class MJobStorageNotice {
 public:
  virtual int Show(const GJobStorageNoticeTexts& texts) = 0;

 protected:
  ~MJobStorageNotice() = default;
};

// The watermark text that the library draws on an application's pages.
struct GOverlayRecord {
  std::u16string text;
  LOGFONTW font{};
  bool prepared = false;
  int16_t pointSize = 0;
  COLORREF color = 0;
  int16_t shade = 0;
  int16_t extra1 = 0;
  int16_t extra2 = 0;
  int32_t x = 0;
  int32_t y = 0;
  int16_t angleMode = 0;
  int16_t customAngle = 0;
};

class GPrinterEnvironmentUI : public GPrinterEnvironment, public GDriverContextUI {
 public:
  // One entry of the paper lists: name, paper code (the 1-based form index, or 256 for the custom
  // size) and size in tenths of a millimetre.
  struct PaperEntry {
    std::u16string name;
    WORD code = 0;
    POINT size{0, 0};
  };

  GPrinterEnvironmentUI(HANDLE printer, std::u16string printerName, std::u16string driverName,
                        std::u16string portName);
  explicit GPrinterEnvironmentUI(const GPrinterIdentity& identity);
  ~GPrinterEnvironmentUI() override;

  // ---- GPrinterEnvironment ------------------------------------------------------------------------
  // The write handle while the use-write-handle flag is set, else the printer handle.
  HANDLE GetPrinterHandle() override;

  // ---- own operations -------------------------------------------------------------------------------
  // Makes sure that each media size of the model without a standard paper code has a spooler form, and
  // each saved custom size too: 1 when a form was added or changed, else 0.
  virtual int AddMediaForms();
  virtual LONG DeviceCapabilities(HANDLE printer, const char16_t* deviceName, WORD capability, void* output,
                                  const DEVMODEW* devMode);
  // The operations of the other printer-interface exports answer the value of a call without a
  // context until they are built.
  virtual LONG DocumentProperties(HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* out,
                                  const DEVMODEW* in, DWORD mode);
  virtual LONG DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param);
  virtual LONG AdvancedDocumentProperties(HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* out,
                                          const DEVMODEW* in);
  virtual BOOL ConvertDevMode(const char16_t* printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed,
                              DWORD mode);
  virtual LONG DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param);
  virtual BOOL PrinterProperties(HWND window, HANDLE printer);
  // A write that a page of the sheet on this thread told the user it could not make (a Quick Set store),
  // with its cause: the document sheet ends with that cause as the last error. The first one is kept.
  static void KeepSheetFailure(DWORD error);
  virtual BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info);
  virtual BOOL UpgradePrinter(DWORD level, BYTE* info);
  virtual BOOL PrinterEvent(const char16_t* printerName, int event, DWORD flags, LPARAM param);
  virtual int DocumentEvent(HANDLE printer, HDC dc, int event, ULONG inputSize, void* input, ULONG outputSize,
                            void* output);
  // The printer name, the printer handle and 0.
  virtual void GetPrinterNameAndHandle(std::u16string* name, HANDLE* handle, int* flag);
  // The help file of setting 374 in the folder of the library; the setting alone without the folder.
  virtual std::string GetHelpFilePath();
  // A 1-based index into the spooler's form list for a paper code, or 0 when no form was found.
  virtual int32_t MapFormIndex(int16_t paperCode);
  // The three parallel paper lists (never empty: the custom size ends them), built once until the
  // DEVMODE changes.
  virtual const std::vector<PaperEntry>& BuildPaperLists();

  // ---- GDriverContext -----------------------------------------------------------------------------
  // Re-reads the application flags when the calling program is another than the one remembered.
  void InitAppFlags() override;
  void Reattach(const GPrinterIdentity& identity) override;
  void Deactivate() override;
  std::unique_ptr<GPrinterIdentity> GetIdentity() override;

  // ---- printer handles, document properties and DEVMODE conversion (docprops.cpp) ---------------------
  // Opens the printer by name with full access as the write handle (closing one that is open): 1, else 0
  // with no write handle.
  virtual int OpenPrinterForWrite();
  // Closes the write handle and stops using it; 1.
  virtual int ClosePrinter();
  // Uses the write handle (flag 1) or the printer handle; ignored while there is no write handle.
  virtual void UseWriteHandle(int flag);
  // 1 when printer data can be written, through the write handle when only it can (left open and in use).
  virtual int CanWritePrinterData();
  // Stores the job DEVMODE as the printer's (PRINTER_INFO_2): the spooler's answer, 0 without one.
  virtual int UpdatePrinterInfo();
  virtual LONG ShowDocumentProperties(HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* out,
                                      const DEVMODEW* in, DWORD mode);
  virtual LONG DocumentPropertiesNoUI(const DOCUMENTPROPERTYHEADER* header);
  // The sheet record of the sheet that is open (sheets.cpp): made with the sheet's own job settings, or
  // none when they cannot be made.
  virtual GSheetSession* CreateSheetSession();
  virtual void FreeSheetSession();
  // The outside agent's query of the printer settings; when it succeeded and the flag is 0, every UI
  // extension takes over the outside configuration too (1 when one of them failed).
  int16_t ConnectProvider(int flag) override;
  GSheetSession* GetSheetSession() const { return session_.get(); }
  GCPSOSUI* GetSheetHost() const { return host_.get(); }
  // QXDrv_RegisterExtension: registers (flag 0) or unregisters a driver extension and commits the
  // printer-wide data; the base operation's result.
  int16_t RegisterExtension(std::string_view library, int flag);
  bool HasWriteHandle() const { return writeHandle_ != nullptr; }
  bool IsUsingWriteHandle() const { return useWriteHandle_; }

  // The sheet cookie that the sheet exports keep from INIT to DESTROY.
  void SetSheetCookie(uint32_t cookie) { sheetCookie_ = cookie; }
  uint32_t GetSheetCookie() const { return sheetCookie_; }
  HANDLE GetOwnPrinterHandle() const { return printer_; }

  // ---- printer events (prnevent.cpp) --------------------------------------------------------------------
  virtual BOOL InitializePrinter(const char16_t* printerName, DWORD flags);
  // Points the first DIMM's font list at the model's string setting (switching mass-storage fonts on
  // when the model says so).
  virtual void InitFontListPath();
  // Adds the four default watermarks to an empty watermark list of the job settings.
  virtual void CreateDefaultWatermarks();
  // For a printer on a server: copies each configured font-list file from the server's driver share.
  // Only bare file names are copied, into the driver folder. 1, or 0 when the printer cannot be opened.
  virtual int CopyFontListFiles(const char16_t* printerName);
  // Deletes each configured font-list file that is a bare name in the driver folder.
  virtual int DeleteFontListFiles();

  // ---- document events (docevent.cpp) ------------------------------------------------------------------
  // Sends the manual-duplex escape for a duplexed job (value 1 at the end of the document) and shows the
  // instructions when the graphics library answers that it held the second half back. 1.
  virtual int SendJobInfoEscape(HDC dc, int value);
  virtual int ShowManualDuplexInstructions();
  // The stored-job name of the job, asked of the graphics library.
  virtual void QueryJobStorageName(HDC dc);
  // The user name as the job sends it (the settings decide how it is cleaned).
  std::u16string CleanUserName(const std::u16string& name);
  int GetPageCounter() const { return pageCounter_; }
  int GetEndPageCount() const { return endPageCount_; }
  const std::u16string& GetStoredJobName() const { return storedJobName_; }
  // The notice shown on its own thread for jobs that the printer stores (the library sets the timed
  // notice dialog when it is loaded; none: no notice).
  static void SetJobStorageNotice(MJobStorageNotice* notice);

  // ---- the watermark text (overlay.cpp) ----------------------------------------------------------------
  virtual void PrepareOverlayText();
  virtual void LoadOverlayFont(GObject* entry);
  virtual int DrawOverlayText(HDC dc);
  virtual int DrawOverlayString(HDC dc);
  // 0 none, 1 first page only, 2 every page.
  int GetOverlayMode() const { return overlayMode_; }
  const GOverlayRecord* GetOverlay() const { return overlay_.get(); }

 protected:
  // One bin of DC_BINS: its code and the texts its name is made of.
  struct BinEntry {
    WORD code = 0;
    bool tray = false;           // a tray of the paper path (its name gets a leading space)
    std::string displayText;     // the tray's display string, resolved
    int32_t stringId = 0;        // string of the name in the resource library, 0 when none
    std::string givenName;       // name of a media-pool entry without a string id
  };
  // The capability operations, each for the DEVMODE just loaded.
  LONG GetFields();
  LONG GetPapers(void* output);
  LONG GetPaperSizes(void* output);
  LONG GetPaperNames(void* output);
  LONG GetMinExtent();
  LONG GetMaxExtent();
  LONG GetBins(void* output);
  LONG GetBinNames(void* output);
  LONG GetDuplex();
  LONG GetDevModeSize();
  LONG GetDriverExtra();
  LONG GetSpecVersion();
  LONG GetDriverVersion();
  LONG EnumResolutions(void* output);
  LONG GetFileDependencies(void* output);
  LONG GetTrueType();
  LONG GetOrientation();
  LONG GetMaxCopies();
  LONG GetCollate();
  LONG GetPersonality(void* output);
  LONG GetPrintRate();
  LONG GetPrintRateUnit();
  LONG GetPrinterMemory();
  LONG GetMediaReady(void* output);
  LONG GetStaple();
  LONG GetPrintRatePpm();
  LONG IsColorDevice();
  LONG GetNupChoices(void* output);
  LONG GetHelpHints(void* output);
  LONG UnsupportedCapability();

  // True when the form-to-tray database (setting 510) has assignments.
  bool IsFormSelectMode();
  // The physical options (365 of the job settings), or none.
  GObject* PhysicalOptions();
  // A setting of the job's DEVMODE, else of the job settings, else of the printer settings; none when
  // absent.
  GObject* FindSetting(int32_t id);
  std::vector<BinEntry> CollectBins();
  // The extent of a custom-size limit media as POINTS in tenths of a millimetre; 0 when unknown.
  LONG MediaExtent(int16_t mediaId);

 private:
  int16_t DevModeOrientation();
  int16_t DevModeXResolution();
  int16_t DevModeYResolution();

  // Fills the header of a sheet (flags, title, instance, icon).
  void FillSheetHeader(PROPSHEETUI_INFO_HEADER* header, const char16_t* title, WORD flags, ULONG_PTR icon);
  // Writes "LastUpdated" (today, month/ day/ year) and "LastUpdateType" "User"; false (the cause the last
  // error) when one of them could not be written.
  bool WriteLastUpdated();
  // A sheet's OK that did not reach the printer's data or the configuration tree: a message box tells
  // the user what was lost and why (the error), after "the settings were saved" when they were (a write
  // after them failed), and PrinterProperties answers the error.
  void TellSheetFailure(uint32_t message, DWORD error, bool saved = false);
  // The first of a sheet's checked writes that failed: the message of what it lost (0 while every write
  // was made) and why. A failed write is recorded with the error it names, else the last error it left.
  struct WriteFailure {
    uint32_t lost = 0;
    DWORD cause = ERROR_SUCCESS;
    void Check(bool written, uint32_t what, DWORD error = ERROR_SUCCESS);
  };
  // Exports the factory defaults to the configuration tree: the error of an export that failed.
  DWORD ExportConfiguration(GAttributeComposite* settings);
  // The device sheet's OK: the settings, the record of the change, the default DEVMODE and the directory
  // update are written in one transaction, all or none (a failure is told with its cause); the
  // configuration export follows once they are saved.
  void CommitDeviceSheet(GAttributeComposite* settings);
  // Asks the directory service to update the printer's published entry (unless a publication is
  // pending): false, with the cause the last error, when that could not be written.
  bool UpdatePublishedPrinter();
  // Today as "LastUpdated" writes it; empty when the clock cannot be read.
  std::u16string TodayText();
  // The DEVMODE stamp of a PRE event into stamp_; null without a DEVMODE or for a refused one.
  DEVMODEW* StampDevMode(const DEVMODEW* devMode, bool fillWords, bool* refused);
  int OnStartDoc(HDC dc, const DOCINFOW* docInfo);
  void OnStartDocPost(HDC dc);
  void OnEndDocPost();
  void SendUserName(HDC dc);
  void SendMachineNames(HDC dc);
  void SendApplicationInfo(HDC dc);
  void StartNotice();
  void WaitForNotice();
  static DWORD NoticeMain(LPVOID self);

  HANDLE printer_ = nullptr;
  HANDLE writeHandle_ = nullptr;
  // The error of the last sheet's OK on this thread that could not be carried out. The sheet's calls
  // come through contexts of their own, so the one of PrinterProperties finds it here.
  static thread_local DWORD sheetFailure_;
  // Whether that OK saved the settings (the write that failed came after them).
  static thread_local bool sheetSaved_;
  std::unique_ptr<GSheetSession> session_;
  // What the device sheet's set-up failed to write; its OK tells it once the settings are saved.
  WriteFailure setupFailure_;
  // The cause of the document sheet's last commit of the printer's shared stores, when it failed.
  DWORD sharedStoresFailure_ = ERROR_SUCCESS;
  // The sheet has yet to export the configuration: from its opening to the commit that exports. The
  // sheet's own, never the printer's: sheets open at once each export at their own commit.
  bool exportDue_ = false;
  // The device sheet was closed with OK (each of its applied pages says so): its end commits it.
  bool deviceSheetOk_ = false;
  std::unique_ptr<GCPSOSUI> host_;
  bool useWriteHandle_ = false;
  std::u16string processPath_;
  uint32_t sheetCookie_ = 0;
  // The paper lists and the DEVMODE they were built for.
  std::vector<PaperEntry> papers_;
  std::vector<uint8_t> papersFor_;
  bool papersBuilt_ = false;

  // Document events of the device context that holds this environment.
  std::vector<uint8_t> stamp_;
  int pageCounter_ = 0;
  int endPageCount_ = 0;
  std::u16string storedJobName_;
  // The thread that shows the stored-job notice (started through the platform, so that it acts for the
  // thread that printed), and the texts it shows.
  HANDLE notice_ = nullptr;
  GJobStorageNoticeTexts noticeTexts_;
  std::unique_ptr<GJobAccountingHook> accounting_;
  // The watermark text.
  int overlayMode_ = 0;
  bool textAsBlack_ = false;
  std::unique_ptr<GOverlayRecord> overlay_;
};
