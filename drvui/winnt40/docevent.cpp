// GPrinterEnvironmentUI: document events. The DEVMODE of a new device context gets the job value and the
// time-zone bias; a document hands its job information to the graphics library as private escapes,
// feeds the job accounting, may show the stored-job notice on a thread of its own and, when it was
// duplexed by hand, the instructions for its second half.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/attrids.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "jobacct.h"
#include "printer/jobctl.h"
#include "printer/sides.h"
#include "prnenvui.h"
#include "resstr.h"
#include "runtime/devmode.h"
#include "runtime/jobescape.h"
#include "runtime/osfactry.h"
#include "sheethost.h"
#include "uilib.h"
#include "winplat/crt.h"
#include "winplat/modules.h"
#include "winplat/registry.h"
#include "winplat/resources.h"
#include "winplat/spooler.h"
#include "winplat/sync.h"
#include "winplat/sysinfo.h"
#include "winplat/user.h"
#include "winplat/wingdi.h"

namespace {

// The registry values of the machine's names.
constexpr const char16_t* kComputerNameKey = u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
constexpr const char16_t* kWinlogonKey = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
// Room for 16 UTF-16 units, so a name of 15 with its terminator just fits. The registry answers a
// longer value with an error, and the name then counts as unreadable.
constexpr DWORD kMachineNameBytes = 32;
// A stored-job name that the printer numbers.
constexpr const char16_t* kNumberedSuffix = u"(01-99)";
// The Windows NT platform and its last version whose OS text names the kernel.
constexpr DWORD kPlatformNT = 2;
constexpr DWORD kLastKernelNamedVersion = 4;
// Five DWORDs and 128 UTF-16 units, 20 + 256 bytes. GetVersionExW looks at this size to tell which
// form of the structure it was given.
constexpr DWORD kOSVersionInfoSize = 276;

// Atomic because the notice thread reads it in NoticeMain while SetJobStorageNotice may be storing
// another.
std::atomic<MJobStorageNotice*> gNotice{nullptr};

int16_t ValueOr(GObject* tree, int32_t id, int16_t fallback) {
  auto* value = FindKind<GValueAttribute>(tree, id);
  return value != nullptr ? value->GetValue() : fallback;
}

// Tells a value set to 0 from one that is missing, which ValueOr with a fallback of 0 could not.
bool IsPresentAndZero(GObject* tree, int32_t id) {
  auto* value = FindKind<GValueAttribute>(tree, id);
  return value != nullptr && value->GetValue() == 0;
}

// The terminating zero is counted and sent, so "abc" goes out as 4 bytes and an empty text as 1.
// The answer is dropped: an escape that nobody takes does not stop the document.
void SendString(HDC dc, int code, const std::string& text) {
  ExtEscape(dc, code, static_cast<int>(text.size() + 1), text.c_str(), 0, nullptr);
}

// A REG_SZ of the machine of at most kMachineNameBytes bytes, narrowed; empty when it cannot be read.
std::string ReadMachineName(const char16_t* key, const char16_t* value) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return {};
  // One unit more than the query may fill, all zeros, because a registry string need not carry its
  // own terminator.
  char16_t buffer[kMachineNameBytes / 2 + 1] = {};
  DWORD type = 0;
  DWORD size = kMachineNameBytes;
  const LONG status = RegQueryValueExW(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  // Closed before the status is looked at, so the failing paths release the key too.
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  // The size comes back in bytes: "PC1" with its terminator is 8, which makes 4 units, and the cut
  // at the first zero leaves 3.
  std::u16string text(buffer, std::min<size_t>(size / 2, kMachineNameBytes / 2));
  if (const size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
  return text.empty() ? std::string() : WideToNarrow(text);
}

// A string of a version block, empty when it has none.
std::u16string VersionString(const std::vector<uint8_t>& block, const std::u16string& path) {
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || value == nullptr || length == 0) return {};
  // The value points into the block, so the text is copied out. For strings the length is in
  // characters and may include the terminator, which the next line cuts off.
  std::u16string text(static_cast<const char16_t*>(value), length);
  if (const size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
  return text;
}

bool IsPrintableAscii(char16_t c) { return c >= 32 && c <= 126 && c != u'"'; }

// Upper-cases a..z and ends the name before its first character that is not printable ASCII or is '"'.
std::u16string UpperPrintable(const std::u16string& name) {
  // "user-é1" becomes "USER-". A name that starts with such a character becomes empty, which
  // CleanUserName answers with the untitled text.
  std::u16string out;
  for (char16_t c : name) {
    if (!IsPrintableAscii(c)) break;
    out += c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  }
  return out;
}

}  // namespace

// Only the pointer is kept, so the notice must live until no notice thread can use it. With null,
// documents print without a notice.
void GPrinterEnvironmentUI::SetJobStorageNotice(MJobStorageNotice* notice) { gNotice.store(notice); }

// ---- the DEVMODE stamp ------------------------------------------------------------------------------------

DEVMODEW* GPrinterEnvironmentUI::StampDevMode(const DEVMODEW* devMode, bool fillWords, bool* refused) {
  // Cleared before any test, so that after a null or refused DEVMODE the POST event finds no stamp
  // to match.
  stamp_.clear();
  if (devMode == nullptr) return nullptr;
  const size_t size = size_t{devMode->dmSize} + devMode->dmDriverExtra;
  // The headers the check of whether a DEVMODE prints refuses too (DevQueryPrintEx).
  if (!devmode::HeaderPrints(devMode->dmSize, devMode->dmDriverExtra)) {
    *refused = true;
    // Null here comes with `refused` set; null for a missing DEVMODE comes without it. The caller
    // fails the event only for the first. The flag is never cleared here, so it must start as
    // false.
    return nullptr;
  }
  // A short DEVMODE gets a larger, zeroed buffer, which gives the words written below a place past
  // its own end.
  stamp_.assign(size < docevent::kStampTooSmall ? docevent::kStampMinimum : size, 0);
  std::memcpy(stamp_.data(), devMode, size);
  if (fillWords) {
    const auto jobValue = static_cast<uint32_t>(GetAppFlags());
    // Copied bytewise, so the offset need not be aligned for the type; the bias is stored in the
    // same way.
    std::memcpy(stamp_.data() + docevent::kJobValueOffset, &jobValue, sizeof jobValue);
    TIME_ZONE_INFORMATION zone{};
    int16_t bias = 0;
    if (GetTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID) {
      // Minutes to add to local time to reach UTC: -60 for an hour east, 300 for five hours west.
      // Both fit the 16-bit word.
      bias = static_cast<int16_t>(zone.Bias);
    } else {
      // The runtime's offset, in minutes west of UTC like the zone's bias.
      crt::timeb now{};
      crt::ftime(&now);
      bias = static_cast<int16_t>(now.timezone - (now.dstflag != 0 ? 60 : 0));
    }
    std::memcpy(stamp_.data() + docevent::kBiasOffset, &bias, sizeof bias);
  }
  // Points into stamp_, so it holds only until the next stamping or until the POST event empties
  // the buffer.
  return reinterpret_cast<DEVMODEW*>(stamp_.data());
}

// ---- the events -------------------------------------------------------------------------------------------

int GPrinterEnvironmentUI::DocumentEvent(HANDLE, HDC dc, int event, ULONG inputSize, void* input, ULONG outputSize,
                                         void* output) {
  // The events build on each other. PRE hands out a stamped copy of the DEVMODE and POST loads it;
  // STARTDOC sends the job information and opens the accounting; STARTDOCPOST may start the
  // notice; the page events count; ENDDOC, ENDDOCPOST and DELETEDC finish up. Several events do
  // their work here and still answer UNSUPPORTED.
  switch (event) {
    case DOCUMENTEVENT_CREATEDCPRE:
    case DOCUMENTEVENT_RESETDCPRE: {
      const DEVMODEW* devMode = nullptr;
      bool fill = true;
      if (event == DOCUMENTEVENT_CREATEDCPRE) {
        // Input too short for the structure is treated as a missing DEVMODE: the event succeeds
        // and hands back a null pointer.
        const auto* create = inputSize >= sizeof(DOCEVENT_CREATEDC) ? static_cast<const DOCEVENT_CREATEDC*>(input)
                                                                      : nullptr;
        if (create != nullptr) {
          devMode = create->pdm;
          // An information context prints nothing, so its copy goes out without the job value and
          // the bias.
          fill = create->bIC == FALSE;
        }
      } else {
        devMode = static_cast<const DEVMODEW*>(input);
      }
      bool refused = false;
      DEVMODEW* stamped = StampDevMode(devMode, fill, &refused);
      if (refused) return DOCUMENTEVENT_FAILURE;
      // The output is a slot for a pointer, and it is written even when that pointer is null.
      if (output != nullptr && outputSize >= sizeof(DEVMODEW*)) *static_cast<DEVMODEW**>(output) = stamped;
      return DOCUMENTEVENT_SUCCESS;
    }
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_RESETDCPOST: {
      const DEVMODEW* devMode =
          input != nullptr && inputSize >= sizeof(DEVMODEW*) ? *static_cast<DEVMODEW* const*>(input) : nullptr;
      // Only the DEVMODE this library answered at the PRE event is read back.
      const bool ours = devMode != nullptr && !stamp_.empty() && reinterpret_cast<const uint8_t*>(devMode) == stamp_.data();
      // For any other pointer an empty span is loaded, so a DEVMODE of unknown size is never read.
      const int loaded = LoadDevMode(ours ? std::span<const uint8_t>(stamp_) : std::span<const uint8_t>());
      // Renewed only after a successful load, and before the settings are fetched whose presence
      // decides the answer.
      if (loaded != 0) RenewJobSettings();
      GAttributeComposite* job = loaded != 0 ? GetOrCreateJobSettings() : nullptr;
      // The buffer is given up only now: the address comparison and the load above both need it.
      // Clearing alone would keep the memory, hence the shrink.
      stamp_.clear();
      stamp_.shrink_to_fit();
      return job != nullptr ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_FAILURE;
    }
    case DOCUMENTEVENT_STARTDOC:
      return OnStartDoc(dc, inputSize >= sizeof(DOCINFOW*) ? static_cast<const DOCINFOW*>(input) : nullptr);
    case DOCUMENTEVENT_STARTPAGE:
      ++pageCounter_;
      return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_ENDPAGE: {
      // Counted even when the drawing below fails, since ENDDOCPOST judges the second half by the
      // pages that ended.
      ++endPageCount_;
      // The overlay text is drawn before the accounting closes the page. A failed drawing fails
      // the event, but the page is still accounted for.
      const int drawn = DrawOverlayText(dc);
      if (accounting_ != nullptr) accounting_->EndPage();
      return drawn != 0 ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_FAILURE;
    }
    case DOCUMENTEVENT_ENDDOC:
      SendJobInfoEscape(dc, 1);
      return DOCUMENTEVENT_UNSUPPORTED;
    case DOCUMENTEVENT_ABORTDOC:
      if (accounting_ != nullptr) accounting_->Abort();
      return DOCUMENTEVENT_UNSUPPORTED;
    case DOCUMENTEVENT_ENDDOCPOST:
      OnEndDocPost();
      return DOCUMENTEVENT_UNSUPPORTED;
    case DOCUMENTEVENT_STARTDOCPOST:
      OnStartDocPost(dc);
      return DOCUMENTEVENT_UNSUPPORTED;
    case DOCUMENTEVENT_DELETEDC:
      // The thread works on this object and its texts, so it has to end before the device
      // context's owner moves on.
      WaitForNotice();
      return DOCUMENTEVENT_UNSUPPORTED;
    default:
      return DOCUMENTEVENT_UNSUPPORTED;
  }
}

// ---- STARTDOC ---------------------------------------------------------------------------------------------

std::u16string GPrinterEnvironmentUI::CleanUserName(const std::u16string& name) {
  // Makes a name fit to send, in one of two ways. In UTF-8 mode each refused character becomes '~'
  // and the length is kept; otherwise the name is upper-cased and ends at its first unusable
  // character. Both cut it to kUserNameSent characters and put an untitled text in place of a name
  // with nothing usable. Without the printing group the name passes unchanged.
  GAttributeComposite* job = GetOrCreateJobSettings();
  GObject* printing = job != nullptr ? job->FindById(attrid::kPrinting) : nullptr;
  if (printing == nullptr) return name;
  GResourceModule library(GetResourcePath());
  auto* utf8 = FindKind<GValueAttribute>(printing, attrid::kUtf8Mode);
  if (utf8 != nullptr && utf8->GetValue() == 1) {
    auto* table = FindKind<GStringAttribute>(GetPrinterSettings(), attrid::kUtf8NameCharacters);
    if (table == nullptr) return name;
    const std::string& bytes = table->GetString();
    const std::span<const uint8_t> cmap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Must come before the replacement count: an empty name has 0 of 0 characters replaced and
    // would pass for one that was refused completely.
    if (name.empty()) return library.LoadString(docevent::kUntitledText);
    std::u16string cleaned = name;
    size_t replaced = 0;
    for (char16_t& c : cleaned) {
      if (GJobController::IsNameCharAllowed(c, cmap)) continue;
      c = u'~';
      ++replaced;
    }
    // When every character was refused, only a row of '~' is left, so the untitled text is sent in
    // its place. One refused character in three, as in "a~b", is kept.
    if (replaced == cleaned.size()) cleaned = library.LoadString(docevent::kUntitledUpperText);
    if (cleaned.size() > docevent::kUserNameSent) cleaned.resize(docevent::kUserNameSent);
    return cleaned;
  }
  std::u16string cleaned = UpperPrintable(name);
  if (cleaned.size() > docevent::kUserNameSent) cleaned.resize(docevent::kUserNameSent);
  if (!cleaned.empty()) return cleaned;
  const std::u16string untitled = library.LoadString(docevent::kUntitledText);
  std::u16string upper = UpperPrintable(untitled);
  // A shorter result means that the localized text has a character outside the printable range and
  // was cut there. The ready-made upper-case string is then used whole, not the stump.
  if (upper.size() != untitled.size()) return library.LoadString(docevent::kUntitledUpperText);
  return upper;
}

void GPrinterEnvironmentUI::SendUserName(HDC dc) {
  char16_t buffer[docevent::kUserNameChars] = {};
  DWORD size = docevent::kUserNameChars;
  // Fails when the name does not fit the buffer; no user name is sent then.
  if (!GetUserNameW(buffer, &size)) return;
  std::u16string name(buffer, std::min<DWORD>(size, docevent::kUserNameChars));
  if (const size_t end = name.find(u'\0'); end != std::u16string::npos) name.resize(end);
  SendString(dc, jobescape::kUserName, WideToNarrow(CleanUserName(name)));
}

void GPrinterEnvironmentUI::SendMachineNames(HDC dc) {
  const std::string computer = ReadMachineName(kComputerNameKey, u"ComputerName");
  if (!computer.empty()) SendString(dc, jobescape::kComputerName, computer);
  // The cached primary domain is preferred, and the default logon domain is read only when that is
  // empty. A name that cannot be read is left out, not sent as an empty text.
  std::string domain = ReadMachineName(kWinlogonKey, u"CachePrimaryDomain");
  if (domain.empty()) domain = ReadMachineName(kWinlogonKey, u"DefaultDomainName");
  if (!domain.empty()) SendString(dc, jobescape::kDomain, domain);
}

void GPrinterEnvironmentUI::SendApplicationInfo(HDC dc) {
  // One unit more than the call may fill, since a cut path can come back without a terminator. The
  // null module stands for the program of the running process, which is the one that prints.
  char16_t path[257] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 256);
  const std::u16string program(path, std::min<DWORD>(length, 256));
  std::u16string description, product, version;
  DWORD handle = 0;
  const DWORD size = program.empty() ? 0 : GetFileVersionInfoSizeW(program.c_str(), &handle);
  std::vector<uint8_t> block(size);
  if (size != 0 && GetFileVersionInfoW(program.c_str(), handle, size, block.data())) {
    void* value = nullptr;
    UINT bytes = 0;
    if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &bytes) && value != nullptr &&
        bytes >= sizeof(DWORD)) {
      DWORD translation = 0;
      // Takes the last language entry of the table: with 8 bytes there are two, and the offset is
      // (8 / 4 - 1) * 4 = 4.
      std::memcpy(&translation, static_cast<const uint8_t*>(value) + (bytes / sizeof(DWORD) - 1) * sizeof(DWORD),
                  sizeof translation);
      char prefix[40];
      // The low word is the language and the high word the code page, both as four hex digits:
      // 0x04B00409 leads to "\StringFileInfo\040904b0\".
      std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", translation & 0xFFFF, translation >> 16);
      const std::u16string base = NarrowToWide(prefix);
      description = VersionString(block, base + u"FileDescription");
      product = VersionString(block, base + u"ProductName");
      version = VersionString(block, base + u"ProductVersion");
    }
  }
  if (!description.empty()) SendString(dc, jobescape::kProgramDescription, WideToNarrow(description));
  // The combined text needs all three strings; if one is missing, the fixed sentence is sent, so
  // this escape goes out in either case. The description above is sent by itself whenever it was
  // found.
  const std::string info = !description.empty() && !product.empty() && !version.empty()
                               ? "Application Info: " + WideToNarrow(description) + ";" + WideToNarrow(product) + ";" +
                                     WideToNarrow(version) + ";"
                               : std::string("Application Context not Available");
  SendString(dc, jobescape::kApplicationInfo, info);
}

int GPrinterEnvironmentUI::OnStartDoc(HDC dc, const DOCINFOW* docInfo) {
  // Starts the count that ENDDOCPOST uses to decide whether there is a second half to print.
  endPageCount_ = 0;
  if (IsRemotePrinter() == 0) CanWritePrinterData();
  UpdateAddedFonts();
  SendUserName(dc);
  SendMachineNames(dc);
  UUID uuid{};
  RPC_CSTR text = nullptr;
  if (UuidCreate(&uuid) == RPC_S_OK && UuidToStringA(&uuid, &text) == RPC_S_OK && text != nullptr) {
    char block[jobescape::kJobUuidSize] = {};
    // The UUID text has 36 characters. At most one less than the block is copied, so a zero ends
    // it, and the block is then sent at its full fixed size.
    std::memcpy(block, text, std::min<size_t>(std::strlen(reinterpret_cast<char*>(text)), sizeof block - 1));
    ExtEscape(dc, jobescape::kJobUuid, sizeof block, block, 0, nullptr);
    // The runtime allocated this text, and it is released only on the path where the conversion
    // succeeded.
    RpcStringFreeA(&text);
  }
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = kOSVersionInfoSize;
  if (GetVersionExW(&version)) {
    std::string os = "OS Info: ";
    if (version.dwPlatformId == kPlatformNT && version.dwMajorVersion <= kLastKernelNamedVersion) os += "WinNT Kernel;";
    // NT 4.0 gives "OS Info: WinNT Kernel;4.0;1381;" and version 5.1 gives "OS Info: 5.1;2600;".
    // The mask is there because the Windows 9x line keeps version numbers in the high word of the
    // build.
    os += std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) + ";" +
          std::to_string(version.dwBuildNumber & 0xFFFF) + ";";
    SendString(dc, jobescape::kOSInfo, os);
  }
  SendApplicationInfo(dc);
  // Sends the file name alone: "C:\App\edit.exe" gives "edit.exe". A path without a backslash is
  // sent whole.
  const size_t cut = processPath_.rfind(u'\\');
  SendString(dc, jobescape::kProgramFile,
             WideToNarrow(cut == std::u16string::npos ? processPath_ : processPath_.substr(cut + 1)));
  SendString(dc, jobescape::kPortName, WideToNarrow(GetPortName()));
  // Any write handle still held is given up before the accounting starts.
  if (HasWriteHandle()) {
    UseWriteHandle(0);
    ClosePrinter();
  }
  GOSFactory* os = GetOSFactory();
  // Made at the first document and kept for the following ones, so one hook sees every document of
  // this object. The page, end and abort events test for null because they may come without a
  // STARTDOC.
  if (accounting_ == nullptr) accounting_ = std::make_unique<GJobAccountingHook>(os != nullptr ? os->GetDriverDirectory() : u"");
  accounting_->StartDoc(GetPrinterName(), GetPortName(), GetOrCreateJobSettings(), GetPrinterSettings(), docInfo);
  return DOCUMENTEVENT_SUCCESS;
}

// ---- STARTDOCPOST and the notice --------------------------------------------------------------------------

void GPrinterEnvironmentUI::QueryJobStorageName(HDC dc) {
  // One byte more than the escape may fill, all zeros, so a reply that uses the full size is still
  // terminated.
  char reply[jobescape::kStoredJobNameSize + 1] = {};
  const int answer =
      ExtEscape(dc, jobescape::kStoredJobName, 0, nullptr, jobescape::kStoredJobNameSize, reply);
  if (answer <= 0) return;
  storedJobName_ = NarrowToWide(std::string(reply, strnlen(reply, jobescape::kStoredJobNameSize)));
}

void GPrinterEnvironmentUI::OnStartDocPost(HDC dc) {
  // Has to happen before the first page ends, because ENDPAGE draws the text.
  PrepareOverlayText();
  GOSFactory* os = GetOSFactory();
  const std::u16string key = GetLocalJobStorageKey();
  // A user value other than 0 turns the notice off. Without a factory or a key it counts as 0, and
  // the notice may show.
  const DWORD shown = os != nullptr && !key.empty() ? os->GetUserDword(key, u"LocalJobStorage", 0) : 0;
  GAttributeComposite* job = GetOrCreateJobSettings();
  GObject* printing = job != nullptr ? job->FindById(attrid::kPrinting) : nullptr;
  if (shown == 0 && printing != nullptr && ValueOr(printing, attrid::kRetentionMode, 0) != 0) {
    // A document without this setting gets no notice, even when its retention mode is on. The
    // setting picks the source of the name: the job's own, or the graphics library by escape.
    if (auto* useJobName = FindKind<GValueAttribute>(printing, attrid::kRetentionUseJobName)) {
      if (useJobName->GetValue() != 0) {
        auto* name = FindKind<GStringAttribute>(printing, attrid::kJobName);
        storedJobName_ = name != nullptr ? NarrowToWide(name->GetString()) : std::u16string();
      } else {
        QueryJobStorageName(dc);
      }
      // The printer numbers such jobs itself, so the notice shows the span: "Report" becomes
      // "Report(01-99)".
      if (ValueOr(printing, attrid::kDuplicateJob, 0) == 1) storedJobName_ += kNumberedSuffix;
      StartNotice();
    }
  }
  pageCounter_ = 0;
}

void GPrinterEnvironmentUI::StartNotice() {
  // An earlier thread must end first, since its texts and its handle are both replaced below.
  WaitForNotice();
  GJobStorageNoticeTexts texts;
  texts.printer = GetPrinterName();
  texts.port = GetPortName();
  texts.jobName = storedJobName_;
  texts.resourcePath = GetResourcePath();
  texts.helpFile = GetHelpFilePath();
  GAttributeComposite* job = GetOrCreateJobSettings();
  GObject* printing = job != nullptr ? job->FindById(attrid::kPrinting) : nullptr;
  // Only a setting that is present and 0 selects the logged-on user. When it is missing or not 0,
  // the name stored in the job is used, if there is one.
  if (IsPresentAndZero(printing, attrid::kRetentionUseUser)) {
    char16_t user[17] = {};
    DWORD size = 17;
    // The size counts the terminator, so a name of 4 comes back as 5 units; going through c_str
    // ends the text at the zero. A name of more than 16 characters makes the call fail and leaves
    // the user empty.
    if (GetUserNameW(user, &size)) texts.user = std::u16string(user, std::min<DWORD>(size, 16)).c_str();
  } else if (auto* user = FindKind<GStringAttribute>(printing, attrid::kJobUserName)) {
    texts.user = NarrowToWide(user->GetString());
  }
  DWORD needed = 0;
  HANDLE printer = GetPrinterHandle();
  // Meant to fail: with no buffer it reports only how many bytes the record and its strings need.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed >= sizeof(PRINTER_INFO_2W)) {
    // Eight-byte units keep the record aligned for its pointers. The count is rounded up, so 1001
    // bytes take 126 units, or 1008 bytes.
    std::vector<uint64_t> storage((needed + 7) / 8);
    if (GetPrinterW(printer, 2, reinterpret_cast<BYTE*>(storage.data()), needed, &needed)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(storage.data());
      if (info->pLocation != nullptr) texts.location = info->pLocation;
    }
  }
  // The thread works on the texts until it ends; ENDDOCPOST, DELETEDC and the environment's end wait for
  // it. Where no thread can be started, the notice is shown on this one.
  noticeTexts_ = std::move(texts);
  notice_ = CreateThread(nullptr, 0, &GPrinterEnvironmentUI::NoticeMain, this, 0, nullptr);
  if (notice_ == nullptr) NoticeMain(this);
}

DWORD GPrinterEnvironmentUI::NoticeMain(LPVOID self) {
  auto* environment = static_cast<GPrinterEnvironmentUI*>(self);
  MJobStorageNotice* notice = gNotice.load();
  // An answer of 0 from the notice is passed on through the job flag: OnEndDocPost reads it after
  // waiting for this thread and then records it with SetLocalJobStorage. Without a registered
  // notice the flag stays as it is.
  if (notice != nullptr && notice->Show(environment->noticeTexts_) == 0) environment->SetJobFlag(1);
  return 0;
}

void GPrinterEnvironmentUI::WaitForNotice() {
  // The handle is null both before a notice starts and after it was waited for, so repeated calls
  // return at once. Otherwise the wait has no time limit and lasts as long as the notice is open.
  if (notice_ == nullptr) return;
  WaitForSingleObject(notice_, INFINITE);
  CloseHandle(notice_);
  notice_ = nullptr;
}

// ---- the end of the document ------------------------------------------------------------------------------

int GPrinterEnvironmentUI::SendJobInfoEscape(HDC dc, int value) {
  GAttributeComposite* job = GetOrCreateJobSettings();
  // Nothing is sent unless the job is duplexed and that by hand; the return value is 1 in either
  // case.
  if (ValueOr(job, attrid::kDuplex, 0) != 0 && ValueOr(job, attrid::kManualDuplex, 0) != 0) {
    const jobescape::Block block{jobescape::kManualDuplexSignature, static_cast<uint32_t>(value), 0};
    const int answer =
        ExtEscape(dc, jobescape::kManualDuplex, sizeof block, reinterpret_cast<const char*>(&block), 0, nullptr);
    // The instructions appear here only when the escape is answered with 1. A job with the
    // manual-duplex line attribute is left to OnEndDocPost, which first asks whether a second half
    // exists, so the two do not both show them.
    if (value == 1 && answer == 1 && FindKind<GAttribute>(job, attrid::kManualDuplexLine) == nullptr) {
      ShowManualDuplexInstructions();
    }
  }
  return 1;
}

int GPrinterEnvironmentUI::ShowManualDuplexInstructions() {
  GAttributeComposite* job = GetOrCreateJobSettings();
  // Tested again because OnEndDocPost calls this without looking at the duplex settings.
  if (ValueOr(job, attrid::kDuplex, 0) == 0 || ValueOr(job, attrid::kManualDuplex, 0) == 0) return 1;
  GSheetSession* session = CreateSheetSession();
  if (session != nullptr) {
    // The session must be complete before AddPages is called with it. The pages are added and
    // removed on the same host, and the session is freed after that, also on the path where none
    // was created.
    session->sheetFunction = &uilib::NonPropPageSheet;
    session->sheetHandle = reinterpret_cast<HANDLE>(session->module);
    session->pageSet = uiext::kDocumentPages;
    session->access = 0;
    GCPSOSUI host;
    host.AddPages(session, docevent::kManualDuplexPages);
    host.RemovePages(session);
  }
  FreeSheetSession();
  if (HasWriteHandle()) ClosePrinter();
  return 1;
}

void GPrinterEnvironmentUI::OnEndDocPost() {
  // Comes first because the notice thread sets the job flag that is read next.
  WaitForNotice();
  if (GetJobFlag() == 1) {
    SetLocalJobStorage(1);
    // Reset so that the answer given for this document does not count for the next one.
    SetJobFlag(0);
  }
  if (accounting_ != nullptr) accounting_->EndDoc();
  GAttributeComposite* job = GetOrCreateJobSettings();
  // Uses the number of ended pages, so the counter may be cleared only after this test.
  if (FindKind<GAttribute>(job, attrid::kManualDuplexLine) != nullptr &&
      jobsides::HasSecondHalf(job, this, static_cast<uint32_t>(endPageCount_))) {
    ShowManualDuplexInstructions();
  }
  endPageCount_ = 0;
}
