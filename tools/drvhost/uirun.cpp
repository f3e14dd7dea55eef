#include "uirun.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "agent.h"
#include "classes.h"
#include "dialogset.h"
#include "filebytes.h"
#include "hostsetup.h"
#include "printjob.h"
#include "prnsetup.h"
#include "sheetoptions.h"
#include "uilibrary.h"
#include "core/assoc.h"
#include "core/attrib.h"
#include "core/modelrec.h"
#include "core/valattr.h"
#include "winplat/window.h"
#include "winplat/compstui.h"
#include "winplat/dialogcontrol.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/gdicontrol.h"
#include "winplat/modules.h"
#include "winplat/sheetcontrol.h"
#include "winplat/spooler.h"
#include "winplat/unicode.h"
#include "winplat/winddiui.h"

namespace drvhost {
namespace {

using ConvertProc = BOOL (*)(LPWSTR printerName, DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode);
using QueryProc = BOOL (*)(DEVQUERYPRINT_INFO* info);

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

// Whether the printer offers the tray among its bins (those of its installed trays and feeders), which the
// device capabilities name as the Paper page does.
bool OffersBin(const UILibrary& ui, int16_t tray) {
  using CapsProc = DWORD (*)(HANDLE, LPWSTR, WORD, PVOID, DEVMODEW*);
  const auto named = std::find_if(TrayNames().begin(), TrayNames().end(),
                                  [tray](const TrayName& name) { return name.tray == tray; });
  std::string ignored;
  auto caps = ui.Get<CapsProc>("DrvDeviceCapabilities", &ignored);
  if (caps == nullptr || named == TrayNames().end()) return true;
  std::u16string printer = kPrinterName;
  const auto count = static_cast<LONG>(caps(ui.Printer(), printer.data(), DC_BINNAMES, nullptr, nullptr));
  if (count <= 0) return true;
  constexpr size_t kNameChars = 24;
  std::vector<char16_t> names(static_cast<size_t>(count) * kNameChars, u'\0');
  caps(ui.Printer(), printer.data(), DC_BINNAMES, names.data(), nullptr);
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    std::u16string name(&names[i * kNameChars], kNameChars);
    name.resize(std::min(name.find(u'\0'), name.size()));
    // The capabilities' names may start with a blank.
    name.erase(0, std::min(name.find_first_not_of(u' '), name.size()));
    if (name == named->shown) return true;
  }
  return false;
}

// Whether the printer's bins are the one "Form Select" bin, which the device sheet's form-to-tray
// assignments leave: the tray of a page is the one that holds its paper.
bool FormSelect(const UILibrary& ui) {
  using CapsProc = DWORD (*)(HANDLE, LPWSTR, WORD, PVOID, DEVMODEW*);
  std::string ignored;
  auto caps = ui.Get<CapsProc>("DrvDeviceCapabilities", &ignored);
  if (caps == nullptr) return false;
  std::u16string printer = kPrinterName;
  const auto count = static_cast<LONG>(caps(ui.Printer(), printer.data(), DC_BINS, nullptr, nullptr));
  if (count != 1) return false;
  WORD bin = 0;
  caps(ui.Printer(), printer.data(), DC_BINS, &bin, nullptr);
  return bin == DMBIN_FORMSOURCE;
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

// The public fields the given DEVMODE sets that the converted one holds otherwise: "copies 1000 became
// 999" each, or none.
std::string ChangedFields(const std::vector<uint8_t>& given, const std::vector<uint8_t>& converted) {
  DEVMODEW from{}, to{};
  std::memcpy(&from, given.data(), std::min(given.size(), sizeof from));
  std::memcpy(&to, converted.data(), std::min(converted.size(), sizeof to));
  const struct {
    DWORD bit;
    const char* name;
    long from, to;
  } fields[] = {
      {DM_ORIENTATION, "orientation", from.dmOrientation, to.dmOrientation},
      {DM_PAPERSIZE, "paper", from.dmPaperSize, to.dmPaperSize},
      {DM_PAPERLENGTH, "paper length", from.dmPaperLength, to.dmPaperLength},
      {DM_PAPERWIDTH, "paper width", from.dmPaperWidth, to.dmPaperWidth},
      {DM_SCALE, "scale", from.dmScale, to.dmScale},
      {DM_COPIES, "copies", from.dmCopies, to.dmCopies},
      {DM_DEFAULTSOURCE, "source", from.dmDefaultSource, to.dmDefaultSource},
      {DM_PRINTQUALITY, "print quality", from.dmPrintQuality, to.dmPrintQuality},
      {DM_COLOR, "colour", from.dmColor, to.dmColor},
      {DM_DUPLEX, "duplex", from.dmDuplex, to.dmDuplex},
      {DM_YRESOLUTION, "y resolution", from.dmYResolution, to.dmYResolution},
      {DM_COLLATE, "collate", from.dmCollate, to.dmCollate},
  };
  std::string changed;
  for (const auto& field : fields) {
    if ((from.dmFields & field.bit) == 0) continue;
    const bool kept = (to.dmFields & field.bit) != 0;
    if (kept && field.from == field.to) continue;
    changed += (changed.empty() ? "" : ", ") + std::string(field.name) + " " + std::to_string(field.from) + " became " +
               (kept ? std::to_string(field.to) : std::string("unset"));
  }
  return changed;
}

// The library's answer whether the DEVMODE prints (DevQueryPrintEx, as the spooler asks it before a job
// prints), with its message when it does not, or the note of one that prints otherwise than it reads (its
// private part damaged); none when the library has no such export.
std::optional<bool> QueryPrints(const UILibrary& ui, std::vector<uint8_t> devMode, std::string* message,
                                std::string* error) {
  auto query = ui.Get<QueryProc>("DevQueryPrintEx", error);
  if (query == nullptr) return std::nullopt;
  // Asked again with room for the whole message where the first answer needed more.
  std::vector<char16_t> text(256, u'\0');
  bool prints = false;
  for (int round = 0; round < 2; ++round) {
    DEVQUERYPRINT_INFO info{};
    info.cbSize = sizeof info;
    info.Level = DQPI_LEVEL_1;
    info.hPrinter = ui.Printer();
    info.pDevMode = reinterpret_cast<DEVMODEW*>(devMode.data());
    info.pszErrorStr = text.data();
    info.cchErrorStr = static_cast<DWORD>(text.size());
    prints = query(&info) != FALSE;
    if (info.cchNeeded <= text.size()) break;
    text.assign(info.cchNeeded, u'\0');
  }
  *message = Narrow(text.data());
  return prints;
}

// The --source option as given: "--source tray2".
std::string SourceWords(const Options& options) {
  for (const TrayName& tray : TrayNames()) {
    if (options.source && tray.tray == *options.source) return std::string("--source ") + tray.name;
  }
  return "--source";
}

// The DEVMODE of the options' print-dialog choices, as DrvDocumentPropertySheets answers it without a
// sheet: from that of --devmode, else the driver's default; the choices only the settings carry written
// where the document sheet writes them, the others into the public fields, which the library merges.
bool DialogDevMode(const Options& asked, const std::string& modelFile, const UILibrary& ui,
                   std::vector<uint8_t>* result, std::string* error, bool* refused, std::string* note = nullptr) {
  Options options = asked;
  bool ignored = false;
  if (refused == nullptr) refused = &ignored;
  auto sheets = ui.Get<SheetsProc>("DrvDocumentPropertySheets", error);
  if (sheets == nullptr) return false;
  // The default DEVMODE, the merge and the check against the installed options read one version of them.
  JobReadScope reads;
  std::vector<uint8_t> base;
  if (!options.devmode.empty()) {
    if (!ReadDevModeFile(options.devmode, &base, error)) return false;
  } else if (!DocumentNoUI(ui, sheets, nullptr, &base, error)) {
    return false;
  }
  // Where the device sheet assigns paper to the trays (Form Select), the Paper page greys its source at
  // automatic selection: a job prints from the tray that holds its size and type. Automatic selection is
  // what the page shows; another tray is refused with that reason.
  if (options.source && FormSelect(ui)) {
    if (*options.source != TrayCode("auto")) {
      *error = SourceWords(options) + " is refused: the device sheet assigns paper to the trays (Form Select), so "
               "the Paper page greys the source and a job prints from the tray that holds its size and type";
      *refused = true;
      return false;
    }
    options.source.reset();
  }
  // A tray the printer has not installed is not among the Paper page's sources: a DEVMODE that names one
  // prints from automatic selection, but the command line that asks for it is refused.
  if (options.source && !OffersBin(ui, *options.source)) {
    *error = SourceWords(options) + " is refused: the printer has not installed that tray, and the Paper page does "
             "not offer it";
    *refused = true;
    return false;
  }
  if (HasDialogSettings(options) && !ApplyDialogSettingsToDevMode(options, modelFile, &base, error, refused))
    return false;
  DEVMODEW pub{};
  std::memcpy(&pub, base.data(), sizeof pub);
  SetDialogFields(pub, options);
  std::memcpy(base.data(), &pub, sizeof pub);
  // The note is the driver's of the DEVMODE as the choices leave it, before the driver writes it anew: what
  // the job prints otherwise than that asks (a private part that does not read, a tray or two sides the
  // printer changes, one side for the paper), as check says it of the DEVMODE.
  if (note != nullptr) {
    const std::optional<bool> asked = QueryPrints(ui, base, note, error);
    if (!asked) return false;
    if (!*asked) note->clear();
  }
  if (!DocumentNoUI(ui, sheets, reinterpret_cast<DEVMODEW*>(base.data()), result, error)) return false;
  // The whole DEVMODE, paper and duplex merged, answers as check answers it: one that does not print is
  // refused with the driver's message (a paper source and type that the Paper page does not put together,
  // a tray that cannot take the type, are refused so, with the Paper page's message).
  std::string message;
  const std::optional<bool> prints = QueryPrints(ui, *result, &message, error);
  if (!prints) return false;
  if (!*prints) {
    // Two sides refused for the paper's size: the Finishing page greys Print on Both Sides, and the refusal
    // names the paper and the two sides asked with the tip beside it, as for a paper type.
    if (options.duplex != Duplex::kNone && SheetRefusesTwoSided(options, modelFile, ui, *result, error, true)) {
      *refused = true;
      return false;
    }
    std::string paper = options.source ? SourceWords(options) : std::string();
    if (!options.mediaType.empty()) paper += (paper.empty() ? "" : " ") + ("--media-type " + options.mediaType);
    *error = (!paper.empty() ? paper + " is refused: " : "the choices are refused, as check refuses their DEVMODE: ") +
             message;
    *refused = true;
    return false;
  }
  // Two-sided printing asked on a paper type that cannot take it: the sheet greys Print on Both Sides, and
  // the job would print one-sided without a word.
  if (SheetRefusesTwoSided(options, modelFile, ui, *result, error)) {
    *refused = true;
    return false;
  }
  return reads.Commit(error);
}

bool RunDevMode(const Options& options, const std::string& modelFile, const UILibrary& ui, std::string* out,
                std::string* error, bool* refused, std::string* done) {
  std::vector<uint8_t> result;
  std::string note;
  if (!DialogDevMode(options, modelFile, ui, &result, error, refused, &note)) return false;
  if (!note.empty()) *out += "note: " + note + "\n";
  *out += Describe(result);
  if (!options.out.empty()) {
    if (!WriteFile(options.out, result)) {
      *error = "cannot write the DEVMODE file " + options.out + ": " + std::strerror(errno);
      return false;
    }
    *out += "written to " + options.out + "\n";
    *done = "the DEVMODE is written to " + options.out;
  }
  return true;
}

bool RunConvert(const Options& options, const UILibrary& ui, std::string* out, std::string* error, std::string* done) {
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
    const DWORD code = GetLastError();
    // A DEVMODE that does not convert is named by what check answers of it (its header, for one), where
    // the code alone tells the user nothing; one that check passes by the layout conversion takes (the
    // driver's own default, written first), with check's note of it.
    std::string message, unused;
    const std::optional<bool> prints = !in.empty() ? QueryPrints(ui, in, &message, &unused) : std::nullopt;
    const std::string number = " (error " + std::to_string(code) + ")";
    if (prints == std::optional<bool>(false) && !message.empty()) {
      *error = "the library did not convert the DEVMODE: " + message;
    } else if (prints && code == ERROR_INVALID_PARAMETER) {
      DEVMODEW own{}, given{};
      std::memcpy(&own, result.data(), std::min(result.size(), sizeof own));
      std::memcpy(&given, in.data(), std::min(in.size(), sizeof given));
      // The driver version the DEVMODE names does not matter: its sizes and private header do.
      const auto layout = [](const DEVMODEW& dm) {
        return "a public part of " + std::to_string(dm.dmSize) + " bytes and a private part of " +
               std::to_string(dm.dmDriverExtra);
      };
      const std::string cause =
          layout(own) == layout(given)
              ? "it converts only a DEVMODE whose private header is this driver's, and this one's is not"
              : "it converts only a DEVMODE of this driver's sizes (" + layout(own) + "), and this one has " +
                    layout(given);
      *error = "the library did not convert the DEVMODE: " + cause + "; check answers that it prints" +
               (message.empty() ? "" : ", with the note \"" + message + "\"") + number;
    } else {
      *error = "the library did not convert the DEVMODE" + number;
    }
    return false;
  }
  result.resize(static_cast<size_t>(needed));
  // What check answers of the DEVMODE given is told beside its conversion: the fields it refuses, with what
  // the conversion made of the fields given (a number brought into its range, the driver's default), or
  // its note of one that prints otherwise than it asks.
  if (!in.empty()) {
    std::string message, unused;
    const std::optional<bool> prints = QueryPrints(ui, in, &message, &unused);
    if (prints == std::optional<bool>(false)) {
      const std::string changed = ChangedFields(in, result);
      *out += "note: the DEVMODE given does not print, as check answers: " + message +
              (changed.empty() ? " The converted DEVMODE holds every public field as given."
                               : " In the converted DEVMODE " + changed + ".") +
              "\n";
    } else if (prints && !message.empty()) {
      *out += "note: " + message + "\n";
    }
  }
  *out += Describe(result);
  if (!WriteFile(options.out, result)) {
    *error = "cannot write the DEVMODE file " + options.out + ": " + std::strerror(errno);
    return false;
  }
  *out += "written to " + options.out + "\n";
  *done += (done->empty() ? "" : ", ") + ("the DEVMODE is written to " + options.out);
  return true;
}

bool RunCheck(const Options& options, const UILibrary& ui, std::string* out, std::string* error, bool* declined) {
  std::vector<uint8_t> in;
  if (!ReadDevModeFile(options.devmode, &in, error)) return false;
  std::string message;
  const std::optional<bool> prints = QueryPrints(ui, std::move(in), &message, error);
  if (!prints) return false;
  if (*prints) {
    *out += "prints: yes\n";
    if (!message.empty()) *out += "note: " + message + "\n";
  } else {
    *out += "prints: no: " + message + "\n";
    *declined = true;
  }
  return true;
}

// The label a person reads for each child of a dialog: its text, or the static text just before it.
std::string ControlLabel(const winplat::control::WindowView& view, const std::u16string& previousStatic) {
  const bool isStatic = view.className == u"Static";
  // An edit's text, and that of a combo box one types into, is its value, not its name.
  const bool typed = view.className == u"Edit" || (view.className == u"ComboBox" && (view.style & 0x3) != CBS_DROPDOWNLIST);
  std::u16string label = !view.text.empty() && !isStatic && !typed ? view.text : previousStatic;
  if (isStatic) label = view.text;
  std::u16string out;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == u'&' && !(i + 1 < label.size() && label[i + 1] == u'&')) continue;
    out += label[i];
  }
  while (!out.empty() && (out.back() == u':' || out.back() == u' ')) out.pop_back();
  return winplat::Utf16ToUtf8(out);
}

// One line a control: label, kind, value, choices and state, as a person sees the dialog; a shown tip
// with its message.
std::string DescribeControls(HWND dialog, std::set<size_t>& tipBoxes) {
  std::string text;
  winplat::control::WindowView page;
  if (!winplat::control::ViewWindow(dialog, page)) return text;
  std::u16string previousStatic;
  for (HWND child : page.children) {
    winplat::control::WindowView view;
    if (!winplat::control::ViewWindow(child, view)) continue;
    const bool tip = IsTip(view);
    const std::string label = ControlLabel(view, previousStatic);
    text += "    \"" + label + "\" " + (tip ? std::string("tip") : winplat::Utf16ToUtf8(view.className)) + " (id " +
            std::to_string(view.id) + ")";
    const std::u16string& kind = view.className;
    if (tip) {
      // its state follows
    } else if (kind == u"Button") {
      const DWORD type = view.style & 0xF;
      const bool box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                       type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE;
      if (box) text += " value " + std::to_string(view.checked);
    } else if (kind == u"ComboBox" || kind == u"ListBox") {
      if (view.selection >= 0 && static_cast<size_t>(view.selection) < view.items.size())
        text += " value \"" + winplat::Utf16ToUtf8(view.items[static_cast<size_t>(view.selection)]) + "\"";
      text += " choices [";
      for (size_t i = 0; i < view.items.size(); ++i)
        text += (i > 0 ? ", \"" : "\"") + winplat::Utf16ToUtf8(view.items[i]) + "\"";
      text += "]";
    } else if (kind == u"Edit" || kind == u"RichEdit20W" || kind == u"RICHEDIT") {
      text += " value \"" + winplat::Utf16ToUtf8(view.text) + "\"";
    } else if (kind == u"msctls_updown32" || kind == u"msctls_trackbar32" || kind == u"ScrollBar") {
      text += " value " + std::to_string(view.position) + " range " + std::to_string(view.minimum) + ".." +
              std::to_string(view.maximum);
    }
    text += !view.visible ? " hidden" : !view.enabled ? " greyed" : " enabled";
    if (tip && view.visible && view.enabled) {
      const std::string message = TipMessage(dialog, view.id, &tipBoxes);
      text += message.empty() ? " (no message)" : " message \"" + message + "\"";
    }
    text += "\n";
    previousStatic = kind == u"Static" ? view.text : std::u16string();
  }
  return text;
}

// The name that finds a control of the dialog by the naming rule, as a user reads it: a button's own text,
// else the label (the static text) before it; empty when neither finds it (its id does). A list's or an
// edit's text is its value, which changes: never its name.
std::u16string WorkingName(HWND dialog, const winplat::control::WindowView& view, const std::u16string& label) {
  const bool valued = view.className == u"ComboBox" || view.className == u"ListBox" || view.className == u"Edit" ||
                      view.className == u"RichEdit20W" || view.className == u"RICHEDIT";
  for (const std::u16string* name : {valued ? nullptr : &view.text, &label}) {
    if (name != nullptr && !name->empty() && winplat::control::FindControl(dialog, *name) == view.window) return *name;
  }
  return {};
}

// What a failed step names: the control's choices and state while its dialog is still open; where no
// control has the step's name, each shown control by the name that finds it and its id.
std::string Offered(HWND dialog, const std::u16string& control) {
  winplat::control::WindowView page;
  if (!winplat::control::ViewWindow(dialog, page)) return {};
  HWND found = winplat::control::FindControl(dialog, control);
  winplat::control::WindowView view;
  if (found == nullptr || !winplat::control::ViewWindow(found, view)) {
    std::string names;
    std::u16string previousStatic;
    for (HWND child : page.children) {
      winplat::control::WindowView c;
      if (!winplat::control::ViewWindow(child, c)) continue;
      const std::u16string label = previousStatic;
      previousStatic = c.className == u"Static" ? c.text : std::u16string();
      if (c.className == u"Static" || !c.visible) continue;
      std::u16string name = WorkingName(dialog, c, label);
      // As a user reads it: without the access key's mark and the colon.
      std::u16string shown;
      for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != u'&' || (i + 1 < name.size() && name[i + 1] == u'&' && ++i)) shown += name[i];
      }
      while (!shown.empty() && (shown.back() == u':' || shown.back() == u' ')) shown.pop_back();
      const std::string id = "id " + std::to_string(c.id);
      names += (names.empty() ? "" : ", ") + (shown.empty() ? id : "\"" + winplat::Utf16ToUtf8(shown) + "\" (" + id + ")");
    }
    return "the controls offered on \"" + winplat::Utf16ToUtf8(page.text) + "\", by name and id: " +
           (names.empty() ? "none" : names);
  }
  if (!view.visible || !view.enabled) return "the control is " + std::string(!view.visible ? "hidden" : "greyed");
  if (view.items.empty()) return {};
  std::string items;
  for (size_t i = 0; i < view.items.size(); ++i)
    items += (i > 0 ? ", \"" : "\"") + winplat::Utf16ToUtf8(view.items[i]) + "\"";
  return "the items offered: " + items;
}

// The steps of the options turned into the sheet's actions: steps on a page of the sheet go to its plan,
// after a move to that page; steps on any other name wait for a modal dialog of that caption. Each step
// keeps a note of what was offered, made just before it runs, for the message when it fails.
struct PlannedSteps {
  winplat::control::SheetPlan plan;
  struct DialogSteps {
    std::u16string caption;
    std::vector<winplat::control::Action> actions;
    bool pictureOnly = false;  // no steps: only the picture that --render asks for, if it is shown
    // Run once the actions ran, while the dialog is still there (the picture after the last step, which
    // a step that ends the dialog leaves out): never a failure.
    std::vector<winplat::control::Action> after{};
    std::shared_ptr<bool> ran = std::make_shared<bool>(false);
    std::shared_ptr<std::string> failure = std::make_shared<std::string>();
  };
  std::vector<DialogSteps> dialogs;
  std::shared_ptr<std::string> offered = std::make_shared<std::string>();
  // The answers given before any step: for the boxes the sheet shows as it opens (a DEVMODE whose choices
  // it must move), queued before it opens.
  std::vector<int> opening;
};

// The button an --answer word names.
int AnswerOfWord(const std::string& word) {
  if (word == "yes") return IDYES;
  if (word == "no") return IDNO;
  if (word == "cancel") return IDCANCEL;
  return IDOK;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The step's action; `next` is the step after it, if any. A value set into a combo box one can type in is
// typed where the box does not offer it, unless the next step sets that control again: text typed and
// replaced at once would do nothing, so the value names an item to choose (a saved size picked to rename
// it), and a box that no longer offers it fails the run instead of taking the typing.
winplat::control::Action StepAction(const Options::SheetStep& step, const Options::SheetStep* next) {
  const std::u16string control = winplat::Utf8ToUtf16(step.control);
  switch (step.kind) {
    case Options::SheetStep::Kind::kSet: {
      const bool setAgain = next != nullptr && next->kind == Options::SheetStep::Kind::kSet &&
                            SameName(winplat::Utf8ToUtf16(next->page), winplat::Utf8ToUtf16(step.page)) &&
                            SameName(winplat::Utf8ToUtf16(next->control), control);
      const std::u16string value = winplat::Utf8ToUtf16(step.value);
      return setAgain ? winplat::control::Action::SetItem(control, value) : winplat::control::Action::Set(control, value);
    }
    case Options::SheetStep::Kind::kClick:
      return winplat::control::Action::Press(control);
    case Options::SheetStep::Kind::kAnswer:
      break;
  }
  return winplat::control::Action::Answer(AnswerOfWord(step.value));
}

PlannedSteps PlanSteps(const Options& options, const std::vector<std::u16string>& pageTitles) {
  PlannedSteps planned;
  planned.plan.ok = !options.cancel;
  std::u16string current;  // the page (or dialog) of the step before
  bool onDialog = false;
  const std::vector<Options::SheetStep>& steps = options.sheetSteps;
  for (size_t at = 0; at < steps.size(); ++at) {
    const Options::SheetStep& step = steps[at];
    winplat::control::Action action = StepAction(step, at + 1 < steps.size() ? &steps[at + 1] : nullptr);
    if (step.kind != Options::SheetStep::Kind::kAnswer) {
      const std::u16string page = winplat::Utf8ToUtf16(step.page);
      bool isPage = false;
      for (const std::u16string& title : pageTitles) isPage = isPage || SameName(title, page);
      onDialog = !isPage;
      if (isPage && !SameName(page, current)) planned.plan.actions.push_back(winplat::control::Action::Page(page));
      if (onDialog && (planned.dialogs.empty() || !SameName(planned.dialogs.back().caption, page) || !SameName(current, page)))
        planned.dialogs.push_back({page, {}});
      current = page;
      const std::u16string control = action.control;
      auto note = winplat::control::Action::Run([offered = planned.offered, control](HWND dialog) {
        *offered = Offered(dialog, control);
      });
      auto& target = onDialog ? planned.dialogs.back().actions : planned.plan.actions;
      target.push_back(std::move(note));
      target.push_back(std::move(action));
      continue;
    }
    if (current.empty()) {
      planned.opening.push_back(action.number);
      continue;
    }
    (onDialog ? planned.dialogs.back().actions : planned.plan.actions).push_back(std::move(action));
  }
  return planned;
}

// Queues the steps of a dialog for the first modal dialog of its caption, whichever template it has.
void QueueDialogSteps(const PlannedSteps::DialogSteps& steps) {
  auto shared = std::make_shared<std::vector<winplat::control::Action>>(steps.actions);
  auto after = std::make_shared<std::vector<winplat::control::Action>>(steps.after);
  auto ran = steps.ran;
  auto failure = steps.failure;
  winplat::control::QueueDialogActionsByCaption(
      steps.caption, {winplat::control::Action::Run([shared, after, ran, failure](HWND dialog) {
        *ran = true;
        *failure = winplat::control::RunActions(dialog, *shared);
        // Only where the dialog is still there: what it ended with is not run.
        if (failure->empty()) winplat::control::RunActions(dialog, *after);
      })});
}


std::string AnswerName(int answer) {
  switch (answer) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return std::to_string(answer);
  }
}

// The --answer word of an answer: "ok", "cancel", ...
std::string AnswerWord(int answer) {
  std::string word = AnswerName(answer);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

// The buttons of a message box's style.
std::string ButtonNames(UINT type) {
  switch (type & 0xF) {
    case MB_OK: return "OK";
    case MB_OKCANCEL: return "OK, Cancel";
    case MB_ABORTRETRYIGNORE: return "Abort, Retry, Ignore";
    case MB_YESNOCANCEL: return "Yes, No, Cancel";
    case MB_YESNO: return "Yes, No";
    case MB_RETRYCANCEL: return "Retry, Cancel";
    default: return std::to_string(type & 0xF);
  }
}

// Whether a message box of this style has the button of the answer.
bool Offers(UINT type, int answer) {
  switch (type & 0xF) {
    case MB_OK: return answer == IDOK;
    case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
    case MB_ABORTRETRYIGNORE: return answer == IDABORT || answer == IDRETRY || answer == IDIGNORE;
    case MB_YESNOCANCEL: return answer == IDYES || answer == IDNO || answer == IDCANCEL;
    case MB_YESNO: return answer == IDYES || answer == IDNO;
    case MB_RETRYCANCEL: return answer == IDRETRY || answer == IDCANCEL;
    default: return true;
  }
}

// The first message box shown since `firstBox` (those the listing opened to read tips left out) that got
// an answer it does not offer: the --answer that did not fit it, naming the box. Empty when none.
std::string UnofferedAnswer(size_t firstBox, const std::set<size_t>& tipBoxes) {
  const auto boxes = winplat::control::MessageBoxes();
  for (size_t i = firstBox; i < boxes.size(); ++i) {
    if (tipBoxes.count(i) != 0 || Offers(boxes[i].type, boxes[i].answer)) continue;
    return "--answer " + AnswerWord(boxes[i].answer) + " does not fit the message box \"" +
           winplat::Utf16ToUtf8(boxes[i].caption) +
           "\": \"" + winplat::Utf16ToUtf8(boxes[i].text) + "\", whose buttons are " + ButtonNames(boxes[i].type);
  }
  return {};
}

// The first error message box shown since `firstBox` (those the listing opened to read tips left out): the
// sheet refused a step with it (a Quick Set or custom paper name too long), so the sheet did not do what
// the step asks. A write's failure, whose box names its error code, is not one: the sheet's failure code
// tells it, and a later write may have made it good. Empty when none.
std::string RefusingBox(size_t firstBox, const std::set<size_t>& tipBoxes) {
  const auto boxes = winplat::control::MessageBoxes();
  for (size_t i = firstBox; i < boxes.size(); ++i) {
    if (tipBoxes.count(i) != 0 || (boxes[i].type & 0xF0) != MB_ICONERROR) continue;
    std::string text = winplat::Utf16ToUtf8(boxes[i].text);
    if (text.find("(error ") != std::string::npos) continue;
    std::replace(text.begin(), text.end(), '\n', ' ');
    return "the sheet refused a step with the message box \"" + winplat::Utf16ToUtf8(boxes[i].caption) + "\": \"" +
           text + "\"";
  }
  return {};
}

// A properties run: what its plan sets up, the sheet runs on and the report reads.
struct PropertiesRun {
  std::vector<uint8_t> in;             // the DEVMODE the sheet opens on; empty: the driver's default
  std::unique_ptr<AgentWindow> agent;  // the outside agent's window, open while the sheet runs
  std::vector<std::u16string> titles;  // the pages the sheet has
  PlannedSteps planned;
  std::shared_ptr<std::vector<std::string>> listing;  // each created page's controls, described
  std::shared_ptr<std::set<size_t>> tipBoxes = std::make_shared<std::set<size_t>>();
  // The picture of the page `--render` names, framed as the sheet shows it, once the steps have run; or
  // of the modal dialog of that caption as it stands after its steps (drawn again after each of them, so
  // that the last picture is the one before a step that ends it); or of the message box of that caption.
  std::u16string renderName;
  bool renderPage = false;  // --render names a page of the sheet
  std::shared_ptr<bool> rendered = std::make_shared<bool>(false);
  std::shared_ptr<int> pictureError = std::make_shared<int>(0);  // why the picture's file could not be written (errno)
  std::shared_ptr<std::vector<winplat::gdi::control::CutText>> cuts =
      std::make_shared<std::vector<winplat::gdi::control::CutText>>();
  // The platform's records before the sheet: what it showed and started is what comes after.
  size_t sheetsBefore = 0;
  size_t boxesBefore = 0;
  size_t dialogsBefore = 0;
  size_t programsBefore = 0;
  // What the sheet did.
  std::vector<uint8_t> result;
  bool applied = false;
  std::string failure;    // why the sheet did not do what the steps say; empty when it did
  std::string unoffered;  // an --answer that did not fit its message box
  std::string refusal;    // the error box with which the sheet refused a step; empty when none
};

std::string PageNames(const std::vector<std::u16string>& titles) {
  std::string pages;
  for (const auto& title : titles) pages += (pages.empty() ? "\"" : ", \"") + winplat::Utf16ToUtf8(title) + "\"";
  return pages.empty() ? "none" : pages;
}

// The picture --render asks of a modal dialog: drawn when the dialog opens and after each of its steps.
void PlanDialogPicture(PropertiesRun* run, const std::string& png) {
  bool hasSteps = false;
  for (const auto& steps : run->planned.dialogs) hasSteps = hasSteps || SameName(steps.caption, run->renderName);
  if (!hasSteps) {
    run->planned.dialogs.push_back({run->renderName, {}});
    run->planned.dialogs.back().pictureOnly = true;
  }
  for (auto& steps : run->planned.dialogs) {
    if (!SameName(steps.caption, run->renderName)) continue;
    const auto picture = winplat::control::Action::Run(
        [rendered = run->rendered, pictureError = run->pictureError, cuts = run->cuts, png](HWND dialog) {
          cuts->clear();
          errno = 0;
          *rendered = winplat::gdi::control::RenderWindow(dialog, png, cuts.get());
          *pictureError = *rendered ? 0 : errno;
        });
    // The picture as the dialog opens and after each step; the one after the last step only while the
    // dialog is there (a last step that ends it, OK or Cancel, leaves the picture before it).
    std::vector<winplat::control::Action> actions{picture};
    for (auto& action : steps.actions) {
      if (actions.size() > 1) actions.push_back(picture);
      actions.push_back(std::move(action));
    }
    steps.actions = std::move(actions);
    if (steps.actions.size() > 1) steps.after.push_back(picture);
  }
}

// Reads what the sheet is to do: the DEVMODE it opens on, the agent's answers, the pages it has (a first
// sheet, cancelled at once, tells them: the sheet's windows are gone once it returns) and the plan of the
// steps, which ends by describing each page (and drawing the one --render names).
bool PlanProperties(const Options& options, const UILibrary& ui, PropertiesRun* run, std::string* error) {
  if (!options.devmode.empty() && !ReadDevModeFile(options.devmode, &run->in, error)) return false;
  if (!options.agent.empty()) {
    std::vector<uint8_t> bytes;
    if (!ReadInputFile(options.agent, kMaxInputFileBytes, "the agent's answers", &bytes, error)) return false;
    auto answers = ParseAgentAnswers(std::string(bytes.begin(), bytes.end()), error);
    if (!answers) return false;
    run->agent =
        std::make_unique<AgentWindow>(kPrinterName, winplat::Utf8ToUtf16("Trevan " + HostPrinterModel(options)), *answers);
  }
  {
    winplat::control::SheetPlan probe;
    probe.ok = false;
    if (!RunSheet(options, ui, run->in, probe, &run->result, &run->applied, error)) return false;
    const auto sheets = winplat::control::Sheets();
    if (!sheets.empty()) {
      for (const auto& page : sheets.back().pages) {
        if (page.created) run->titles.push_back(page.title);
      }
    }
  }
  run->sheetsBefore = winplat::control::Sheets().size();
  run->boxesBefore = winplat::control::MessageBoxes().size();
  run->dialogsBefore = winplat::control::Dialogs().size();
  run->programsBefore = winplat::control::ProgramsStarted().size();
  run->planned = PlanSteps(options, run->titles);
  run->listing = std::make_shared<std::vector<std::string>>(run->titles.size());
  run->renderName = winplat::Utf8ToUtf16(options.render);
  for (const std::u16string& title : run->titles)
    run->renderPage = run->renderPage || (!options.render.empty() && SameName(title, run->renderName));
  if (!options.render.empty() && !run->renderPage) PlanDialogPicture(run, options.png);
  for (const auto& steps : run->planned.dialogs) QueueDialogSteps(steps);
  for (size_t i = 0; i < run->titles.size(); ++i) {
    run->planned.plan.actions.push_back(winplat::control::Action::Page(winplat::Utf8ToUtf16(std::to_string(i))));
    const bool render = run->renderPage && SameName(run->titles[i], run->renderName);
    run->planned.plan.actions.push_back(winplat::control::Action::Run(
        [listing = run->listing, tipBoxes = run->tipBoxes, i, render, rendered = run->rendered,
         pictureError = run->pictureError, cuts = run->cuts, png = options.png](HWND dialog) {
          (*listing)[i] = DescribeControls(dialog, *tipBoxes);
          if (render && !*rendered) {
            errno = 0;
            *rendered = winplat::gdi::control::RenderSheet(dialog, png, cuts.get());
            *pictureError = *rendered ? 0 : errno;
          }
        }));
  }
  return true;
}

// Runs the sheet with the plan and works out whether it did what the steps say: a write it could not
// make, a dialog the steps name that was not shown, a step that failed, an answer that did not fit its
// box or that no box took.
bool RunPropertiesSheet(const Options& options, const UILibrary& ui, PropertiesRun* run, std::string* error) {
  DWORD refused = ERROR_SUCCESS;
  for (const int answer : run->planned.opening) winplat::control::QueueMessageBoxAnswer(answer);
  if (!RunSheet(options, ui, run->in, run->planned.plan, &run->result, &run->applied, error, &refused)) return false;

  std::string& failure = run->failure;
  const std::vector<winplat::control::SheetRecord> sheetsRun = winplat::control::Sheets();
  if (sheetsRun.size() > run->sheetsBefore) failure = sheetsRun.back().failure;
  if (failure.empty() && refused != ERROR_SUCCESS) {
    // The sheet told the user of the write it could not make: the last message box it showed that names
    // the cause's code says it.
    const auto boxes = winplat::control::MessageBoxes();
    const std::string cause = "(error " + std::to_string(refused) + ")";
    std::string told;
    for (size_t i = boxes.size(); told.empty() && i > run->boxesBefore; --i) {
      const std::string text = winplat::Utf16ToUtf8(boxes[i - 1].text);
      if (text.find(cause) != std::string::npos) told = text;
    }
    for (char& c : told) c = c == '\n' ? ' ' : c;
    failure = (!options.device  ? "a write of the document sheet failed: "
               : run->applied   ? "the device sheet's OK saved the settings, and a write after them failed: "
                                : "the device sheet's OK did not take effect: ") +
              (told.empty() ? "error " + std::to_string(refused) : told);
  }
  for (const auto& steps : run->planned.dialogs) {
    if (!failure.empty()) break;
    if (!*steps.ran && steps.pictureOnly) continue;
    if (!*steps.ran) {
      failure = "no page or dialog \"" + winplat::Utf16ToUtf8(steps.caption) + "\" was shown (the pages: " +
                PageNames(run->titles) + ")";
    } else if (!steps.failure->empty()) {
      failure = *steps.failure;
    }
  }
  // An answer the box did not offer: the box took it as its own code reads it, so nothing the sheet did
  // after it is kept.
  run->unoffered = failure.empty() ? UnofferedAnswer(run->boxesBefore, *run->tipBoxes) : std::string();
  if (!run->unoffered.empty()) failure = run->unoffered;
  // An answer that no box took when the sheet closed: its box was not shown, or was shown before it and
  // took its own default, so the sheet did not do what the steps say.
  const std::vector<int> unused = winplat::control::TakeQueuedMessageBoxAnswers();
  if (failure.empty() && !unused.empty()) {
    failure = "--answer " + AnswerWord(unused.front()) +
              " was taken by no message box (an answer goes before the step that shows its box)";
  }
  if (failure.empty()) run->refusal = RefusingBox(run->boxesBefore, *run->tipBoxes);
  return true;
}

// Writes the picture --render asks for where the plan did not (a message box of that caption), and says
// where it went and what it cuts.
bool ReportPicture(const Options& options, const PropertiesRun& run, std::string* out, std::string* error) {
  bool& rendered = *run.rendered;
  int& pictureError = *run.pictureError;
  // A message box of that caption: the last one the steps made (not one the listing opened to read a
  // tip's message).
  const auto boxes = winplat::control::MessageBoxes();
  for (size_t i = boxes.size(); !rendered && !run.renderPage && i > run.boxesBefore; --i) {
    if (!SameName(boxes[i - 1].caption, run.renderName) || run.tipBoxes->count(i - 1) != 0) continue;
    run.cuts->clear();
    errno = 0;
    rendered = winplat::gdi::control::RenderMessageBox(boxes[i - 1].text, boxes[i - 1].type, options.png, run.cuts.get());
    pictureError = rendered ? 0 : errno;
    if (!rendered) break;
  }
  if (!rendered && pictureError != 0) {
    // The picture was drawn, and its file could not be written (the file that was there is kept).
    *error = "cannot write the picture of \"" + options.render + "\" to " + options.png + ": " +
             std::strerror(pictureError);
    return false;
  }
  if (!rendered) {
    *error = "no picture of \"" + options.render + "\" was written to " + options.png + " (the pages: " +
             PageNames(run.titles) + "; no dialog or message box of that caption was shown)";
    return false;
  }
  *out += "picture of \"" + options.render + "\" written to " + options.png + "\n";
  // What the picture cuts at a control's edge.
  for (const auto& cut : *run.cuts) {
    *out += "text cut in the picture: \"" + winplat::Utf16ToUtf8(cut.text) + "\" (id " + std::to_string(cut.id) +
            ") needs " + std::to_string(cut.needed) + " pixels, has " + std::to_string(cut.room) + "\n";
  }
  return true;
}

// Writes the document sheet's DEVMODE to --out: a sheet that was not applied leaves the DEVMODE as it
// came, the input, else the driver's default.
bool WriteSheetDevMode(const Options& options, const UILibrary& ui, PropertiesRun& run, std::string* out,
                       std::string* error, std::string* done) {
  std::vector<uint8_t>& result = run.result;
  if (!run.applied) {
    auto sheets = ui.Get<SheetsProc>("DrvDocumentPropertySheets", error);
    if (!run.in.empty()) {
      result = run.in;
    } else if (sheets == nullptr || !DocumentNoUI(ui, sheets, nullptr, &result, error)) {
      return false;
    }
  }
  DEVMODEW head{};
  if (result.size() >= sizeof head) std::memcpy(&head, result.data(), sizeof head);
  if (head.dmSize == 0 || result.size() < size_t{head.dmSize} + head.dmDriverExtra) {
    *error = "the document sheet wrote no DEVMODE";
    return false;
  }
  if (!WriteFile(options.out, result)) {
    *error = "cannot write the DEVMODE file " + options.out + ": " + std::strerror(errno);
    return false;
  }
  *out += "written to " + options.out + "\n";
  *done += (done->empty() ? "" : ", ") + ("the DEVMODE is written to " + options.out);
  return true;
}

// The report of the sheet: how it ended, its pages with their controls, the boxes and dialogs it showed
// and the programs it started; then the picture and the DEVMODE file the options ask for. False with the
// sheet's failure when it did not do what the steps say.
bool ReportProperties(const Options& options, const UILibrary& ui, PropertiesRun& run, std::string* out,
                      std::string* error, std::string* done) {
  const std::string& failure = run.failure;
  if (options.device && !options.cancel && failure.empty() && run.applied) *done = "the device sheet's settings are saved";
  const char* sheetName = options.device ? "device sheet: " : "document sheet: ";
  *out += sheetName +
          std::string(options.cancel ? "cancelled" : !failure.empty() ? "cancelled" : run.applied ? "OK" : "not applied") +
          "\n";
  const std::vector<winplat::control::SheetRecord> sheetsRun = winplat::control::Sheets();
  if (sheetsRun.size() > run.sheetsBefore) {
    const winplat::control::SheetRecord& sheet = sheetsRun.back();
    *out += "title: " + winplat::Utf16ToUtf8(sheet.windowTitle) + "\n";
    *out += "pages: " + std::to_string(sheet.pages.size()) + "\n";
    size_t shownIndex = 0;
    for (const auto& page : sheet.pages) {
      *out += "  \"" + winplat::Utf16ToUtf8(page.title) + "\"" +
              (page.templateId != 0 ? " (dialog " + std::to_string(page.templateId) + ")" : std::string()) + "\n";
      if (page.created && shownIndex < run.listing->size()) *out += (*run.listing)[shownIndex++];
    }
  }
  *out += ShownDialogs(run.boxesBefore, run.dialogsBefore, *run.tipBoxes);
  // Programs the sheet started (Update Now's configuration agent), as the spooler's user would see them.
  const std::vector<winplat::control::ProgramRecord> programs = winplat::control::ProgramsStarted();
  for (size_t i = run.programsBefore; i < programs.size(); ++i)
    *out += "program started: " + programs[i].commandLine + (programs[i].show == SW_HIDE ? " (hidden)\n" : "\n");
  if (!failure.empty()) {
    *error = failure + (run.planned.offered->empty() || !run.unoffered.empty() ? "" : "; " + *run.planned.offered) +
             (options.out.empty() ? "" : "; " + options.out + " not written");
    return false;
  }
  if (!options.render.empty() && !ReportPicture(options, run, out, error)) return false;
  // A step the sheet refused fails the run, its picture drawn first for the user to see the box.
  if (!run.refusal.empty()) {
    *error = run.refusal + (options.out.empty() ? "" : "; " + options.out + " not written");
    return false;
  }
  if (options.device || options.out.empty()) return true;
  if (options.cancel) {
    *out += "cancelled: " + options.out + " not written\n";
    return true;
  }
  return WriteSheetDevMode(options, ui, run, out, error, done);
}

bool RunProperties(const Options& options, const UILibrary& ui, std::string* out, std::string* error,
                   std::string* done) {
  PropertiesRun run;
  return PlanProperties(options, ui, &run, error) && RunPropertiesSheet(options, ui, &run, error) &&
         ReportProperties(options, ui, run, out, error, done);
}

}  // namespace

std::string ShownDialogs(size_t firstBox, size_t firstDialog, const std::set<size_t>& leftOut) {
  std::string text;
  const auto boxes = winplat::control::MessageBoxes();
  for (size_t i = firstBox; i < boxes.size(); ++i) {
    if (leftOut.count(i) != 0) continue;
    text += "message box \"" + winplat::Utf16ToUtf8(boxes[i].caption) + "\": \"" + winplat::Utf16ToUtf8(boxes[i].text) +
            "\" (" + ButtonNames(boxes[i].type) + ") answered " + AnswerName(boxes[i].answer) + "\n";
  }
  const auto dialogs = winplat::control::Dialogs();
  for (size_t i = firstDialog; i < dialogs.size(); ++i) {
    text += "dialog \"" + winplat::Utf16ToUtf8(dialogs[i].caption) + "\" (" + std::to_string(dialogs[i].templateId) +
            ") answered " + AnswerName(static_cast<int>(dialogs[i].result)) + "\n" + dialogs[i].description;
  }
  return text;
}

bool MakeDialogDevMode(const Options& options, const std::string& modelFile, const std::string& uiLibrary,
                       std::vector<uint8_t>* devMode, std::string* error, bool* refused, bool setUp,
                       std::string* note) {
  ThreadRun run;
  UILibrary ui(options, modelFile, uiLibrary, error, setUp);
  return ui.Loaded() && DialogDevMode(options, modelFile, ui, devMode, error, refused, note);
}

bool CheckDevModePrints(const Options& options, const std::string& modelFile, const std::string& uiLibrary,
                        const std::vector<uint8_t>& devMode, std::string* error, bool* refused, std::string* note) {
  ThreadRun run;
  UILibrary ui(options, modelFile, uiLibrary, error, false);
  if (!ui.Loaded()) return false;
  std::string message;
  const std::optional<bool> prints = QueryPrints(ui, devMode, &message, error);
  if (!prints) return false;
  if (*prints) {
    if (note != nullptr) *note = message;
    return true;
  }
  *error = "the DEVMODE " + options.devmode + " does not print, as check answers: " + message;
  *refused = true;
  return false;
}
int16_t DevModePaperCode(const std::string& name) {
  for (const DevModePaper& paper : kDevModePapers) {
    if (name == paper.name) return paper.code;
  }
  return 0;
}

bool ReadDevModeFile(const std::string& path, std::vector<uint8_t>* devMode, std::string* error) {
  if (!ReadInputFile(path, kMaxDevModeFileBytes, "the DEVMODE file", devMode, error)) return false;
  // The header's own fields (up to dmDriverExtra) say how long the DEVMODE is: one of an older, shorter
  // form (dmSize 156) is whole at dmSize and its extra bytes.
  constexpr size_t kSizeFields = offsetof(DEVMODEW, dmDriverExtra) + sizeof(DEVMODEW::dmDriverExtra);
  DEVMODEW head{};
  std::memcpy(&head, devMode->data(), std::min(devMode->size(), sizeof head));
  if (devMode->size() < kSizeFields || devMode->size() < size_t{head.dmSize} + head.dmDriverExtra) {
    *error = "the DEVMODE file " + path + " is shorter than the DEVMODE it describes";
    return false;
  }
  if (devMode->size() > kDevModeBytes + head.dmDriverExtra) {
    *error = "cannot read the DEVMODE file " + path + ": it holds more than 64 KB and its " +
             std::to_string(head.dmDriverExtra) + " extra bytes";
    return false;
  }
  // Zeros after a shorter DEVMODE, up to a whole public part: the driver reads dmSize and the extra bytes
  // only, and a reader of the public part never reads past the buffer.
  if (devMode->size() < sizeof head) devMode->resize(sizeof head, 0);
  return true;
}

bool RunUICommand(const Options& options, const std::string& modelFile, const std::string& uiLibrary, std::string* out,
                  std::string* error, bool* declined, bool* refused, std::string* done) {
  std::string ignored;
  if (done == nullptr) done = &ignored;
  done->clear();
  bool checkDeclined = false;
  if (declined != nullptr) *declined = false;
  if (refused != nullptr) *refused = false;
  ThreadRun run;
  UILibrary ui(options, modelFile, uiLibrary, error);
  if (!ui.Loaded()) return false;
  // A loaded driver has a version; without one the library found no context for the printer, which here
  // means that it refused the driver data file: one line says so, as caps says it, instead of answers
  // made without a printer model.
  using CapsProc = DWORD (*)(HANDLE, LPWSTR, WORD, PVOID, DEVMODEW*);
  auto caps = ui.Get<CapsProc>("DrvDeviceCapabilities", error);
  if (caps == nullptr) return false;
  std::u16string name = kPrinterName;
  if (caps(ui.Printer(), name.data(), DC_DRIVER, nullptr, nullptr) == 0) {
    *error = "the user-interface library did not load the driver data file " + modelFile +
             " (WINPLAT_DEBUG_OUTPUT=1 shows its reason)";
    return false;
  }
  *out += "printer: Trevan " + HostPrinterModel(options) + "\n";
  switch (options.command) {
    case Command::kDevMode: return RunDevMode(options, modelFile, ui, out, error, refused, done);
    case Command::kConvert: return RunConvert(options, ui, out, error, done);
    case Command::kCheck: {
      const bool ran = RunCheck(options, ui, out, error, &checkDeclined);
      if (declined != nullptr) *declined = checkDeclined;
      return ran;
    }
    case Command::kProperties: return RunProperties(options, ui, out, error, done);
    default:
      *error = "not a command of the user-interface library";
      return false;
  }
}

}  // namespace drvhost
