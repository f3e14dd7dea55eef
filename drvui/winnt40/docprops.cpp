// GPrinterEnvironmentUI: printer handles, document properties without a sheet, DEVMODE conversion, the
// printability question and the driver upgrade.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "cfgxchg.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "prnenvui.h"
#include "printer/msfonts.h"
#include "printer/sides.h"
#include "resstr.h"
#include "runtime/devmode.h"
#include "runtime/duplexunit.h"
#include "runtime/media.h"
#include "runtime/osfactry.h"
#include "runtime/prnident.h"
#include "uilib.h"
#include "winplat/compstui.h"
#include "winplat/errors.h"
#include "winplat/spooler.h"
#include "winplat/user.h"

namespace {

// The value of printer data written by the write test.
constexpr const char16_t* kWriteTestValue = u"RegWriteTestStr";
// The mass-storage devices whose state an upgrade turns on unless "DisabledMSDs" has their bit.
constexpr int kFirstUpgradedStorage = 6;
constexpr int kLastUpgradedStorage = 9;

// A caller's DEVMODE as far as its own size fields say (the API gives no size with it).
std::span<const uint8_t> CallerBytes(const DEVMODEW* dm) {
  if (dm == nullptr) return {};
  return {reinterpret_cast<const uint8_t*>(dm), static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra};
}

const PRINTER_INFO_2W* Info2(std::vector<uint64_t>& storage) {
  return storage.empty() ? nullptr : reinterpret_cast<const PRINTER_INFO_2W*>(storage.data());
}

HANDLE OpenByName(const std::u16string& name, DWORD access, bool withDefaults) {
  std::u16string copy = name;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  HANDLE handle = nullptr;
  if (!OpenPrinterW(copy.data(), &handle, withDefaults ? &defaults : nullptr)) return nullptr;
  return handle;
}

// The message of a DevQueryPrintEx failure mask.
uint32_t MessageForMask(uint32_t mask) {
  switch (mask) {
    case DM_PAPERSIZE:
    case DM_PAPERLENGTH:
    case DM_PAPERWIDTH:
    case DM_PAPERLENGTH | DM_PAPERWIDTH:
    case DM_FORMNAME:
      return devquery::kPaperSizeMessage;
    case DM_DEFAULTSOURCE:
      return devquery::kTrayMessage;
    case DM_DEFAULTSOURCE | DM_MEDIATYPE:
      return kTrayRefusesMediaTypeMessage;
    case DM_PRINTQUALITY:
    case DM_YRESOLUTION:
    case DM_PRINTQUALITY | DM_YRESOLUTION:
      return devquery::kResolutionMessage;
    case DM_DUPLEX:
      return devquery::kDuplexMessage;
    case DM_COLLATE:
      return devquery::kCollateMessage;
    case devmode::kHeaderFault:
      return devquery::kHeaderMessage;
    default:
      return devquery::kInvalidMessage;
  }
}

std::u16string Widen(int value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// A resource string with "%1", "%2", ... replaced by the values in order.
std::u16string Fill(std::u16string text, std::initializer_list<std::u16string> values) {
  char16_t digit = u'1';
  for (const std::u16string& value : values) {
    const std::u16string mark{u'%', digit++};
    if (const size_t at = text.find(mark); at != std::u16string::npos) text.replace(at, mark.size(), value);
  }
  return text;
}

// The Finishing page's greyed Print on Both Sides, with the tip it shows beside it.
std::u16string GreyedBothSides(const GResourceModule& library, int16_t tip) {
  return Fill(library.LoadString(devquery::kGreyedBothSides), {library.LoadString(static_cast<uint32_t>(tip))});
}

std::u16string Hex(int value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::u16string text;
  auto rest = static_cast<uint32_t>(value) & 0xFFFFu;
  do {
    text.insert(text.begin(), static_cast<char16_t>(kDigits[rest % 16]));
    rest /= 16;
  } while (rest != 0);
  return u"0x" + text;
}

// A message without its closing full stop, to be followed by more of the sentence.
std::u16string WithoutStop(std::u16string text) {
  if (!text.empty() && text.back() == u'.') text.pop_back();
  return text;
}

// What a row of the refusal table has to tell of: the DEVMODE as the caller wrote it (its public part,
// zeros past the bytes given) and the printer's ranges, with the sentences the rows are made of.
struct RefusalFacts {
  const GResourceModule& library;
  std::span<const uint8_t> bytes;
  DEVMODEW p;
  GDevModeNT& held;
  GObject* printer;
  int chars;

  std::u16string Text(uint32_t id) const { return library.LoadString(id, chars); }
  std::u16string Is(const char16_t* field, const std::u16string& value) const {
    return Fill(Text(devquery::kFieldValue), {field, value});
  }
  // The message of a cause, followed by the fields that have it.
  std::u16string Cause(uint32_t message, const std::u16string& fields) const {
    return Fill(Text(devquery::kCauseFields), {WithoutStop(Text(message)), fields});
  }
  // A field out of its range, with what the printer takes.
  std::u16string Ranged(const char16_t* field, const std::u16string& value, const std::u16string& taken) const {
    return Fill(Text(devquery::kFieldMessage), {field, value, taken});
  }
  std::u16string Range(int low, int high) const {
    return Fill(Text(devquery::kRangeValues), {Widen(low), Widen(high)});
  }
  std::u16string CustomRange(bool length) const {
    int32_t minWidth = 0, minLength = 0, maxWidth = 0, maxLength = 0;
    held.CustomSizeRange(&minWidth, &minLength, &maxWidth, &maxLength);
    return length ? Range(minLength, maxLength) : Range(minWidth, maxWidth);
  }
};

// A row of the refusal table: the mask bits it tells (one of them in the mask makes it speak, and it
// tells them all), and its sentence.
struct RefusalRow {
  uint32_t bits;
  std::u16string (*words)(const RefusalFacts& f, uint32_t mask);
};

// Every cause a check names, in the order of dmFields. A row's bits are told once: the first row that
// has one of them tells them all.
const RefusalRow kRefusalRows[] = {
    // A header the job cannot start with names its sizes, where the bytes hold them.
    {devmode::kHeaderFault,
     [](const RefusalFacts& f, uint32_t) {
       if (f.bytes.size() < offsetof(DEVMODEW, dmFields)) return f.Text(devquery::kHeaderMessage);
       return f.Cause(devquery::kHeaderMessage,
                      f.Is(u"dmSize", Widen(f.p.dmSize)) + u", " + f.Is(u"dmDriverExtra", Widen(f.p.dmDriverExtra)));
     }},
    {DM_ORIENTATION,
     [](const RefusalFacts& f, uint32_t) {
       return f.Ranged(u"dmOrientation", Widen(f.p.dmOrientation), f.Text(devquery::kOrientationValues));
     }},
    {DM_PAPERSIZE,
     [](const RefusalFacts& f, uint32_t) {
       return f.Cause(devquery::kPaperSizeMessage, f.Is(u"dmPaperSize", Widen(f.p.dmPaperSize)));
     }},
    {DM_PAPERLENGTH,
     [](const RefusalFacts& f, uint32_t) {
       return f.Ranged(u"dmPaperLength", Widen(f.p.dmPaperLength), f.CustomRange(true));
     }},
    {DM_PAPERWIDTH,
     [](const RefusalFacts& f, uint32_t) {
       return f.Ranged(u"dmPaperWidth", Widen(f.p.dmPaperWidth), f.CustomRange(false));
     }},
    {DM_COPIES,
     [](const RefusalFacts& f, uint32_t) {
       const auto* copies = FindKind<GRangeAttribute>(f.printer, attrid::kCopiesRange);
       return copies != nullptr ? f.Ranged(u"dmCopies", Widen(f.p.dmCopies), f.Range(copies->GetMin(), copies->GetMax()))
                                : f.Cause(devquery::kInvalidMessage, f.Is(u"dmCopies", Widen(f.p.dmCopies)));
     }},
    // The tray, or a tray that cannot take the paper type of the settings (no public field names that).
    {DM_MEDIATYPE | DM_DEFAULTSOURCE,
     [](const RefusalFacts& f, uint32_t mask) {
       return (mask & DM_MEDIATYPE) != 0 ? f.Text(kTrayRefusesMediaTypeMessage)
                                         : f.Cause(devquery::kTrayMessage, f.Is(u"dmDefaultSource", Widen(f.p.dmDefaultSource)));
     }},
    {DM_PRINTQUALITY | DM_YRESOLUTION,
     [](const RefusalFacts& f, uint32_t mask) {
       std::u16string fields;
       if ((mask & DM_PRINTQUALITY) != 0) fields = f.Is(u"dmPrintQuality", Widen(f.p.dmPrintQuality));
       if ((mask & DM_YRESOLUTION) != 0)
         fields += (fields.empty() ? u"" : u", ") + f.Is(u"dmYResolution", Widen(f.p.dmYResolution));
       return f.Cause(devquery::kResolutionMessage, fields);
     }},
    {DM_COLOR,
     [](const RefusalFacts& f, uint32_t) {
       return f.Ranged(u"dmColor", Widen(f.p.dmColor), f.Text(devquery::kColorValues));
     }},
    // A booklet on a printer with no means of two sides: the private part's booklet is at fault.
    {devmode::kBookletFault,
     [](const RefusalFacts& f, uint32_t) {
       return f.Cause(devquery::kBookletMessage, f.Is(u"the private part's \"Booklet Printing\"", u"on"));
     }},
    // Two sides on a paper the duplex unit does not take: the Finishing page greys them.
    {devmode::kDuplexPaperFault | DM_DUPLEX,
     [](const RefusalFacts& f, uint32_t mask) {
       if ((mask & devmode::kDuplexPaperFault) != 0)
         return f.Text(devquery::kDuplexPaperMessage) + u" " + GreyedBothSides(f.library, duplexunit::kSizeTip);
       if (f.p.dmDuplex < DMDUP_SIMPLEX || f.p.dmDuplex > DMDUP_HORIZONTAL)
         return f.Ranged(u"dmDuplex", Widen(f.p.dmDuplex), f.Text(devquery::kDuplexValues));
       return f.Cause(devquery::kDuplexMessage, f.Is(u"dmDuplex", Widen(f.p.dmDuplex)));
     }},
    {DM_COLLATE,
     [](const RefusalFacts& f, uint32_t) {
       return f.Cause(devquery::kCollateMessage, f.Is(u"dmCollate", Widen(f.p.dmCollate)));
     }},
    {DM_FORMNAME,
     [](const RefusalFacts& f, uint32_t) {
       const std::u16string_view form(f.p.dmFormName, CCHFORMNAME);
       return f.Cause(devquery::kPaperSizeMessage,
                      f.Is(u"dmFormName", u"\"" + std::u16string(form.substr(0, std::min(form.find(u'\0'), form.size()))) + u"\""));
     }},
};

// Why a DEVMODE does not print, in words, for the mask of its check: every cause of the table in the mask
// told with the fields at fault and their values. A mask of no cause is a spec version older than any the
// driver reads; bits no row tells, and a row that found no words, say the mask's message, so that a
// refusal always says why.
std::u16string RefusalWords(const GResourceModule& library, uint32_t mask, std::span<const uint8_t> bytes,
                            GDevModeNT& held, GObject* printer, int chars) {
  RefusalFacts facts{library, bytes, {}, held, printer, chars};
  GCallerDevMode caller;
  if (ReadCallerDevMode(bytes, caller)) {
    facts.p = caller.record.pub;
  } else {
    std::memcpy(&facts.p, bytes.data(), std::min(bytes.size(), offsetof(DEVMODEW, dmFields)));
  }
  std::u16string words;
  const auto sentence = [&](const std::u16string& text) {
    if (!text.empty()) words += (words.empty() ? u"" : u" ") + text;
  };
  if (mask == 0) {
    sentence(facts.Ranged(u"dmSpecVersion", Hex(facts.p.dmSpecVersion),
                          Fill(library.LoadString(devquery::kOrLater), {Hex(0x30A)})));
  }
  uint32_t told = 0;
  for (const RefusalRow& row : kRefusalRows) {
    if ((mask & row.bits & ~told) == 0) continue;
    sentence(row.words(facts, mask));
    told |= row.bits;
  }
  if ((mask & ~told) != 0 || words.empty()) sentence(library.LoadString(MessageForMask(mask & ~told), chars));
  return words;
}

// What a DEVMODE that prints does otherwise than it asks, in words (empty where it prints as it asks): a
// private part of this driver's that does not read, a tray the printer has not installed, two sides that
// the job prints one-sided, for its paper type or for the size it fits its pages to (the job's own
// decision, with the Finishing page's tip), or on a printer with neither its duplex unit nor manual
// duplex. The DEVMODE's own size that the duplex unit does not take is the check's refusal.
std::u16string PrintNotes(const GResourceModule& library, GDevModeNT& held, GDriverContext* context,
                          std::span<const uint8_t> bytes) {
  std::u16string notes;
  const auto add = [&](const std::u16string& note) {
    if (!note.empty()) notes += (notes.empty() ? u"" : u" ") + note;
  };
  if (held.PrivatePartReads(bytes) == 0) add(library.LoadString(devquery::kPrivatePartMessage));
  GDevModeNT job(held);
  if (job.Merge(bytes) == 0) return notes;
  if (job.TraysMovedToAutomatic() != 0) add(library.LoadString(devquery::kTrayNote));
  if (job.SidesDropped() != 0) add(library.LoadString(devquery::kNoTwoSidedNote));
  switch (jobsides::WhyOneSided(job.GetSettings(), context)) {
    case jobsides::OneSidedCause::kPaperType:
      add(library.LoadString(devquery::kOneSidedNote) + u" " + GreyedBothSides(library, duplexunit::kTypeTip));
      break;
    case jobsides::OneSidedCause::kPaperSize:
      add(library.LoadString(devquery::kOneSidedSizeNote) + u" " + GreyedBothSides(library, duplexunit::kSizeTip));
      break;
    default:
      break;
  }
  return notes;
}

}  // namespace

// ---- printer handles ------------------------------------------------------------------------------------

int GPrinterEnvironmentUI::OpenPrinterForWrite() {
  if (writeHandle_ != nullptr) {
    ::ClosePrinter(writeHandle_);
    writeHandle_ = nullptr;
    useWriteHandle_ = false;
  }
  writeHandle_ = OpenByName(GetPrinterName(), PRINTER_ALL_ACCESS, true);
  return writeHandle_ != nullptr ? 1 : 0;
}

int GPrinterEnvironmentUI::ClosePrinter() {
  if (writeHandle_ != nullptr) ::ClosePrinter(writeHandle_);
  writeHandle_ = nullptr;
  useWriteHandle_ = false;
  return 1;
}

void GPrinterEnvironmentUI::UseWriteHandle(int flag) {
  if (writeHandle_ == nullptr) return;
  useWriteHandle_ = flag == 1;
}

int GPrinterEnvironmentUI::CanWritePrinterData() {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr) return 0;
  if (os->SetPrinterDataString(this, kWriteTestValue, kWriteTestValue) != 0) return 1;
  if (writeHandle_ != nullptr || OpenPrinterForWrite() == 0) return 0;
  UseWriteHandle(1);
  if (os->SetPrinterDataString(this, kWriteTestValue, kWriteTestValue) != 0) return 1;
  UseWriteHandle(0);
  ClosePrinter();
  return 0;
}

int GPrinterEnvironmentUI::UpdatePrinterInfo() { return StoreDefaultDevMode(); }

// ---- document properties ------------------------------------------------------------------------------

LONG GPrinterEnvironmentUI::DocumentProperties(HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* out,
                                               const DEVMODEW* in, DWORD mode) {
  if (mode == 0 || out == nullptr) return static_cast<LONG>(GPrinterEnvironment::GetDevModeSize(1));
  const LONG result = ShowDocumentProperties(window, printer, deviceName, out, in, mode);
  if (result > 0) return IDOK;
  if (result == 0) return IDCANCEL;
  return result;
}

LONG GPrinterEnvironmentUI::AdvancedDocumentProperties(HWND window, HANDLE printer, const char16_t* deviceName,
                                                       DEVMODEW* out, const DEVMODEW* in) {
  if (out == nullptr) return static_cast<LONG>(GPrinterEnvironment::GetDevModeSize(1));
  return ShowDocumentProperties(window, printer, deviceName, out, in, DM_ADVANCED | DM_IN_PROMPT | DM_OUT_BUFFER) > 0
             ? 1
             : 0;
}

LONG GPrinterEnvironmentUI::ShowDocumentProperties(HWND window, HANDLE printer, const char16_t* deviceName,
                                                   DEVMODEW* out, const DEVMODEW* in, DWORD mode) {
  std::u16string name = deviceName != nullptr ? std::u16string(deviceName) : std::u16string();
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof(DOCUMENTPROPERTYHEADER);
  header.hPrinter = printer;
  header.pszPrinterName = name.data();
  header.pdmIn = const_cast<DEVMODEW*>(in);
  header.pdmOut = out;
  header.cbOut = 0;
  header.fMode = mode;
  if ((mode & DM_PROMPT) == 0) return DocumentPropertiesNoUI(&header);
  DWORD result = 0;
  CommonPropertySheetUIW(window, &uilib::DocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result);
  return static_cast<LONG>(result);
}

LONG GPrinterEnvironmentUI::DocumentPropertiesNoUI(const DOCUMENTPROPERTYHEADER* header) {
  if (header == nullptr) return -1;
  if (header->fMode == 0 || header->pdmOut == nullptr) return static_cast<LONG>(GPrinterEnvironment::GetDevModeSize(1));
  if ((header->fMode & (DM_IN_BUFFER | DM_IN_PROMPT)) != 0) {
    LoadDevMode(CallerBytes(header->pdmIn));
  } else {
    LoadDevMode({});
  }
  GDevModeNT* devMode = GetDevModeObject();
  if (devMode == nullptr) return -1;
  LONG result = 1;
  // The caller's buffer is as large as the size this driver answers for it.
  const uint32_t size = GPrinterEnvironment::GetDevModeSize(0);
  auto* out = reinterpret_cast<uint8_t*>(header->pdmOut);
  if ((header->fMode & (DM_OUT_BUFFER | DM_OUT_DEFAULT)) != 0) result = devMode->CopyOut(std::span(out, size));
  if (header->fMode == docprops::kPrivateMarkerMode) {
    // The marker block goes behind the public part only when the DEVMODE just written has room for it.
    DEVMODEW written;
    std::memcpy(&written, out, sizeof written);
    const uint32_t publicSize = written.dmSize;
    if (publicSize >= offsetof(DEVMODEW, dmFields) && publicSize <= devmode::kPublicSize &&
        written.dmDriverExtra >= docprops::kMarkerSize && publicSize + docprops::kMarkerSize <= size) {
      const uint32_t rest = devmode::kTotalSize - publicSize;
      written.dmDriverExtra = static_cast<WORD>(rest > docprops::kMarkerSize ? rest : docprops::kMarkerSize);
      std::memcpy(out + offsetof(DEVMODEW, dmDriverExtra), &written.dmDriverExtra, sizeof(WORD));
      uint8_t marker[docprops::kMarkerSize] = {};
      const uint32_t signature = docprops::kMarkerSignature;
      const uint16_t length = docprops::kMarkerSize;
      std::memcpy(marker, &signature, sizeof signature);
      std::memcpy(marker + 4, &length, sizeof length);
      std::memcpy(out + publicSize, marker, sizeof marker);
    }
  }
  return result;
}

BOOL GPrinterEnvironmentUI::PrinterProperties(HWND window, HANDLE printer) {
  DEVICEPROPERTYHEADER header{};
  header.cbSize = sizeof(DEVICEPROPERTYHEADER);
  header.Flags = 0;
  header.hPrinter = printer;
  header.pszPrinterName = nullptr;
  DWORD result = 1;
  sheetFailure_ = ERROR_SUCCESS;
  sheetSaved_ = false;
  CommonPropertySheetUIW(window, &uilib::DevicePropertySheets, reinterpret_cast<LPARAM>(&header), &result);
  // An OK whose changes could not be written fails with the cause it showed the user; one that saved the
  // settings and then failed a later write took effect, and answers TRUE with that cause as the last
  // error. A sheet whose every write was done, or a cancelled one, leaves no error.
  if (sheetFailure_ != ERROR_SUCCESS) {
    SetLastError(sheetFailure_);
    return sheetSaved_ ? TRUE : FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return result != 0 ? TRUE : FALSE;
}

// ---- DEVMODE conversion ---------------------------------------------------------------------------------

BOOL GPrinterEnvironmentUI::ConvertDevMode(const char16_t* printerName, const DEVMODEW* in, DEVMODEW* out,
                                           LONG* needed, DWORD mode) {
  // Making the new DEVMODE object asks the spooler; what the caller sees as the last error is this
  // call's own.
  const DWORD callerError = GetLastError();
  ResetDevMode(nullptr);
  SetLastError(callerError);
  bool needOutput = false;
  DWORD error = ERROR_SUCCESS;
  BOOL result = TRUE;
  switch (mode) {
    case CDM_CONVERT:
      if (GDevModeNT::IsValid(CallerBytes(in)) == 0 || GDevModeNT::IsValid(CallerBytes(out)) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      needOutput = true;
      break;
    case CDM_DRIVER_DEFAULT:
      needOutput = true;
      break;
    default:  // CDM_CONVERT351 and unknown modes
      return FALSE;
  }
  if (needOutput && (needed == nullptr || *needed < static_cast<LONG>(GDevMode::TotalSize()))) {
    if (needed != nullptr) *needed = GDevMode::TotalSize();
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }

  const std::u16string name = printerName != nullptr ? std::u16string(printerName) : GetPrinterName();
  HANDLE first = OpenByName(name, 0, false);
  HANDLE handle = nullptr;
  if (first != nullptr) {
    std::vector<uint64_t> storage = ReadPrinterInfo2(first, nullptr);
    const PRINTER_INFO_2W* info = Info2(storage);
    const bool local = info != nullptr && (info->pServerName == nullptr || info->pServerName[0] == 0);
    handle = local ? OpenByName(name, PRINTER_ALL_ACCESS, true) : OpenByName(name, 0, false);
  }
  if (first == nullptr || handle == nullptr) result = FALSE;

  // The converted DEVMODE goes through the all-access handle while this call holds it.
  const bool borrowed = handle != nullptr && writeHandle_ == nullptr;
  if (borrowed) {
    writeHandle_ = handle;
    useWriteHandle_ = true;
  }
  if (handle != nullptr) {
    GDevModeNT stored(this, nullptr);
    if (stored.ReadPrinterDevMode(handle) == 0) {
      std::unique_ptr<GAttributeComposite> fresh(BuildPrinterSettings());
      auto* exchange = fresh != nullptr ? FindKind<GValueAttribute>(fresh.get(), attrid::kConfigExchange) : nullptr;
      if (exchange != nullptr && exchange->GetValue() == 1)
        GConfigExchangeUI(fresh.get(), this).Import(GetPrinterName(), 0);
      if (fresh != nullptr && CommitSettings(fresh.get(), 0) != 0) {
        UpdatePrinterInfo();
      } else {
        result = FALSE;
      }
    }
  }
  if (mode == CDM_CONVERT && GetDevModeObject() != nullptr && GetDevModeObject()->Merge(CallerBytes(in)) == 0) {
    error = ERROR_INVALID_PARAMETER;
    result = FALSE;
  }
  if (needOutput && out != nullptr) {
    GDevModeNT* devMode = GetDevModeObject();
    if (devMode != nullptr &&
        devMode->CopyOut(std::span(reinterpret_cast<uint8_t*>(out), static_cast<size_t>(*needed))) != 0) {
      *needed = GDevMode::TotalSize();
    } else {
      result = FALSE;
    }
  }
  if (borrowed) {
    writeHandle_ = nullptr;
    useWriteHandle_ = false;
  }
  if (handle != nullptr) ::ClosePrinter(handle);
  if (first != nullptr) ::ClosePrinter(first);
  if (result == FALSE && error != ERROR_SUCCESS) SetLastError(error);
  return result;
}

// ---- whether a DEVMODE prints ---------------------------------------------------------------------------

BOOL GPrinterEnvironmentUI::DevQueryPrintEx(DEVQUERYPRINT_INFO* info) {
  if (info == nullptr || info->cbSize != sizeof(DEVQUERYPRINT_INFO) || info->Level != DQPI_LEVEL_1 ||
      info->hPrinter == nullptr) {
    return FALSE;
  }
  if (info->pDevMode == nullptr) return TRUE;
  if (LoadDevMode({}) == 0 || GetDevModeObject() == nullptr) return FALSE;
  if (!HasJobSettings() || IsStale()) RenewJobSettings();
  ApplyExtensionMaps(GetOrCreateJobSettings());
  uint32_t mask = 0;
  const std::span<const uint8_t> bytes = CallerBytes(info->pDevMode);
  const BOOL prints = GetDevModeObject()->CheckPrintable(bytes, &mask) != 0 ? TRUE : FALSE;
  const uint32_t chars = info->cchErrorStr & 0x7FFFFFFF;
  GResourceModule library(GetResourcePath());
  // A DEVMODE that prints otherwise than it asks is told so: the message is the note of a TRUE answer.
  const std::u16string message =
      prints ? PrintNotes(library, *GetDevModeObject(), this, bytes)
             : RefusalWords(library, mask, bytes, *GetDevModeObject(), GetPrinterSettings(),
                            static_cast<int>(std::max<uint32_t>(chars, devquery::kMinimumChars)));
  if (prints && message.empty()) return TRUE;
  if (!message.empty()) {
    // The whole buffer is the caller's: the message is cut so that its terminator fits.
    if (info->pszErrorStr != nullptr && chars >= 1) {
      const size_t n = std::min<size_t>(message.size(), chars - 1);
      std::memcpy(info->pszErrorStr, message.data(), n * sizeof(char16_t));
      info->pszErrorStr[n] = 0;
    }
    info->cchNeeded = static_cast<DWORD>(message.size() + 1);
  } else if (chars >= 2 && info->pszErrorStr != nullptr) {
    info->pszErrorStr[0] = 0;
    info->cchNeeded = 2;
  }
  return prints;
}

// ---- driver upgrade -------------------------------------------------------------------------------------

BOOL GPrinterEnvironmentUI::UpgradePrinter(DWORD level, BYTE* infoBlock) {
  bool upgraded = false;
  if (ReloadNamedObject(attrid::kPhysicalSettings) != 0) {
    upgraded = true;
    GOSFactory* os = GetOSFactory();
    const DWORD disabled = os != nullptr ? os->GetPrinterDataDword(this, u"DisabledMSDs", 0) : 0;
    for (int device = kFirstUpgradedStorage; device <= kLastUpgradedStorage; ++device) {
      if ((disabled & (1u << device)) == 0) SetMassStorageDeviceState(*this, device, 1);
    }
    if (ReloadNamedObject(attrid::kSharedUIData) == 0) upgraded = false;
    if (ReloadNamedObject(attrid::kPrinterWideData) == 0) upgraded = false;
    LoadNamedObject("QuicksetPool");
  }
  const auto* info = reinterpret_cast<const DRIVER_UPGRADE_INFO_1*>(infoBlock);
  if (level != 1 || info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = info->pPrinterName != nullptr ? std::u16string(info->pPrinterName) : GetPrinterName();
  HANDLE handle = OpenByName(name, PRINTER_ALL_ACCESS, true);
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ResetDevMode(handle);
  BOOL result = FALSE;
  if (GetDevModeObject()->IsFromPrinter() != 0 || upgraded) {
    result = TRUE;
  } else {
    DWORD size = 0;
    std::vector<uint64_t> storage = ReadPrinterInfo2(handle, &size);
    std::unique_ptr<GAttributeComposite> fresh(BuildPrinterSettings());
    if (fresh != nullptr && CommitSettings(fresh.get(), 1) != 0) {
      result = TRUE;
      // The printer's own DEVMODE, when it has one, goes over the rebuilt settings.
      const PRINTER_INFO_2W* printerInfo = Info2(storage);
      if (printerInfo != nullptr && printerInfo->pDevMode != nullptr) {
        const auto* begin = reinterpret_cast<const uint8_t*>(storage.data());
        const auto* dm = reinterpret_cast<const uint8_t*>(printerInfo->pDevMode);
        if (dm >= begin && dm < begin + size) GetDevModeObject()->Merge(std::span(dm, static_cast<size_t>(begin + size - dm)));
      }
    }
  }
  ::ClosePrinter(handle);
  return result;
}
