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

using SheetsProc = LONG (*)(PROPSHEETUI_INFO* info, LPARAM param);
using ConvertProc = BOOL (*)(LPWSTR printerName, DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode);
using QueryProc = BOOL (*)(DEVQUERYPRINT_INFO* info);
using PropertiesProc = BOOL (*)(HWND window, HANDLE printer);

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

// The user-interface library loaded for one command, with the default printer open.
class UILibrary {
 public:
  // `setUp` false: the run has set the printer up already (a print sets it up once, before its DEVMODE).
  UILibrary(const Options& options, const std::string& modelFile, const std::string& uiLibrary, std::string* error,
            bool setUp = true) {
    if (setUp) {
      HostClasses classes;
      if (!SetUpHostPrinter(options, modelFile, uiLibrary, error)) return;
    }
    library_ = LoadLibraryW(winplat::Utf8ToUtf16(uiLibrary).c_str());
    if (library_ == nullptr) {
      *error = "cannot load the user-interface library " + uiLibrary + " (error " + std::to_string(GetLastError()) + ")";
      return;
    }
    std::u16string name = kPrinterName;
    if (!OpenPrinterW(name.data(), &printer_, nullptr)) printer_ = nullptr;
  }
  ~UILibrary() {
    if (printer_ != nullptr) ClosePrinter(printer_);
    if (library_ != nullptr) FreeLibrary(library_);
  }
  UILibrary(const UILibrary&) = delete;
  UILibrary& operator=(const UILibrary&) = delete;

  bool Loaded() const { return library_ != nullptr; }
  HANDLE Printer() const { return printer_; }
  template <typename Proc>
  Proc Get(const char* name, std::string* error) const {
    auto proc = reinterpret_cast<Proc>(GetProcAddress(library_, name));
    if (proc == nullptr) *error = std::string("the user-interface library has no ") + name;
    return proc;
  }

 private:
  HMODULE library_ = nullptr;
  HANDLE printer_ = nullptr;
};

// The size of the driver's whole DEVMODE, as its device capabilities give it.
size_t DevModeBufferSize(const UILibrary& ui) {
  using CapsProc = DWORD (*)(HANDLE, LPWSTR, WORD, PVOID, DEVMODEW*);
  std::string ignored;
  auto caps = ui.Get<CapsProc>("DrvDeviceCapabilities", &ignored);
  if (caps == nullptr) return sizeof(DEVMODEW);
  std::u16string name = kPrinterName;
  const auto size = static_cast<LONG>(caps(ui.Printer(), name.data(), DC_SIZE, nullptr, nullptr));
  const auto extra = static_cast<LONG>(caps(ui.Printer(), name.data(), DC_EXTRA, nullptr, nullptr));
  return size > 0 && extra >= 0 ? static_cast<size_t>(size + extra) : sizeof(DEVMODEW);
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

// The library's answer whether the DEVMODE prints (DevQueryPrintEx, as the spooler asks it before a job
// prints), with its message when it does not; none when the library has no such export.
std::optional<bool> QueryPrints(const UILibrary& ui, std::vector<uint8_t> devMode, std::string* message,
                                std::string* error) {
  auto query = ui.Get<QueryProc>("DevQueryPrintEx", error);
  if (query == nullptr) return std::nullopt;
  char16_t text[256] = {};
  DEVQUERYPRINT_INFO info{};
  info.cbSize = sizeof info;
  info.Level = DQPI_LEVEL_1;
  info.hPrinter = ui.Printer();
  info.pDevMode = reinterpret_cast<DEVMODEW*>(devMode.data());
  info.pszErrorStr = text;
  info.cchErrorStr = 256;
  const bool prints = query(&info) != FALSE;
  *message = prints ? std::string() : Narrow(text);
  return prints;
}

// The DEVMODE of the options' print-dialog choices, as DrvDocumentPropertySheets answers it without a
// sheet: from that of --devmode, else the driver's default; the choices only the settings carry written
// where the document sheet writes them, the others into the public fields, which the library merges.
bool DialogDevMode(const Options& asked, const std::string& modelFile, const UILibrary& ui,
                   std::vector<uint8_t>* result, std::string* error, bool* refused) {
  Options options = asked;
  bool ignored = false;
  if (refused == nullptr) refused = &ignored;
  auto sheets = ui.Get<SheetsProc>("DrvDocumentPropertySheets", error);
  if (sheets == nullptr) return false;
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
      *error = "the paper source is refused: the device sheet assigns paper to the trays (Form Select), so the Paper "
               "page greys the source and a job prints from the tray that holds its size and type";
      *refused = true;
      return false;
    }
    options.source.reset();
  }
  // A tray the printer has not installed is not among the Paper page's sources: a DEVMODE that names one
  // prints from automatic selection, but the command line that asks for it is refused.
  if (options.source && !OffersBin(ui, *options.source)) {
    *error = "the paper source is refused: the printer has not installed it, and the Paper page does not offer it";
    *refused = true;
    return false;
  }
  if (HasDialogSettings(options) && !ApplyDialogSettingsToDevMode(options, modelFile, &base, error, refused))
    return false;
  DEVMODEW pub{};
  std::memcpy(&pub, base.data(), sizeof pub);
  SetDialogFields(pub, options);
  std::memcpy(base.data(), &pub, sizeof pub);
  if (!DocumentNoUI(ui, sheets, reinterpret_cast<DEVMODEW*>(base.data()), result, error)) return false;
  // The whole DEVMODE, paper and duplex merged, answers as check answers it: one that does not print is
  // refused with the driver's message (a paper source and type that the Paper page does not put together,
  // a tray that cannot take the type, are refused so, with the Paper page's message).
  std::string message;
  const std::optional<bool> prints = QueryPrints(ui, *result, &message, error);
  if (!prints) return false;
  if (!*prints) {
    *error = (options.source || !options.mediaType.empty() ? "the paper source and media type are refused: "
                                                            : "the choices are refused, as check refuses their DEVMODE: ") +
             message;
    *refused = true;
    return false;
  }
  return true;
}

bool RunDevMode(const Options& options, const std::string& modelFile, const UILibrary& ui, std::string* out,
                std::string* error, bool* refused, std::string* done) {
  std::vector<uint8_t> result;
  if (!DialogDevMode(options, modelFile, ui, &result, error, refused)) return false;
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
    *error = "the library did not convert the DEVMODE (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  result.resize(static_cast<size_t>(needed));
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

// A feature tip: an owner-drawn button named after the box it opens.
bool IsTip(const winplat::control::WindowView& view) {
  return view.className == u"Button" && (view.style & BS_TYPEMASK) == BS_OWNERDRAW && view.text == u"Feature Tip";
}

// What a shown tip says: the text of the box a click on it opens (a tip changes no setting). The boxes it
// opened are noted, so that the list of boxes shown leaves them out.
std::string TipMessage(HWND dialog, const winplat::control::WindowView& tip, std::set<size_t>& tipBoxes) {
  const size_t before = winplat::control::MessageBoxes().size();
  // The tip's box is the listing's, not the user's: the answers queued for the user's boxes wait for them.
  const std::vector<int> queued = winplat::control::TakeQueuedMessageBoxAnswers();
  winplat::control::RunActions(dialog, {winplat::control::Action::Press(winplat::Utf8ToUtf16(std::to_string(tip.id)))});
  for (const int answer : queued) winplat::control::QueueMessageBoxAnswer(answer);
  const auto boxes = winplat::control::MessageBoxes();
  std::string message;
  for (size_t i = before; i < boxes.size(); ++i) {
    tipBoxes.insert(i);
    if (message.empty()) message = winplat::Utf16ToUtf8(boxes[i].text);
  }
  return message.empty() ? " (no message)" : " message \"" + message + "\"";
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
    if (tip && view.visible && view.enabled) text += TipMessage(dialog, view, tipBoxes);
    text += "\n";
    previousStatic = kind == u"Static" ? view.text : std::u16string();
  }
  return text;
}

// What a failed step names: the control's choices and state while its dialog is still open.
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
      const std::string label = ControlLabel(c, previousStatic);
      previousStatic = c.className == u"Static" ? c.text : std::u16string();
      if (c.className == u"Static" || label.empty() || !c.visible) continue;
      names += (names.empty() ? "\"" : ", \"") + label + "\"";
    }
    return "the controls offered on \"" + winplat::Utf16ToUtf8(page.text) + "\": " + (names.empty() ? "none" : names);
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

winplat::control::Action StepAction(const Options::SheetStep& step) {
  const std::u16string control = winplat::Utf8ToUtf16(step.control);
  switch (step.kind) {
    case Options::SheetStep::Kind::kSet:
      return winplat::control::Action::Set(control, winplat::Utf8ToUtf16(step.value));
    case Options::SheetStep::Kind::kClick:
      return winplat::control::Action::Press(control);
    case Options::SheetStep::Kind::kAnswer:
      break;
  }
  return winplat::control::Action::Answer(AnswerOfWord(step.value));
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

PlannedSteps PlanSteps(const Options& options, const std::vector<std::u16string>& pageTitles) {
  PlannedSteps planned;
  planned.plan.ok = !options.cancel;
  std::u16string current;  // the page (or dialog) of the step before
  bool onDialog = false;
  for (const Options::SheetStep& step : options.sheetSteps) {
    winplat::control::Action action = StepAction(step);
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
  auto ran = steps.ran;
  auto failure = steps.failure;
  winplat::control::QueueDialogActionsByCaption(
      steps.caption, {winplat::control::Action::Run([shared, ran, failure](HWND dialog) {
        *ran = true;
        *failure = winplat::control::RunActions(dialog, *shared);
      })});
}

// Runs the sheet the options name with the plan; answers false when the library was not there.
// A device sheet whose OK could not be carried out (its changes not written), or saved its settings and
// then failed a later write, sets `refused` to the error; so does a document sheet that told the user of a
// write it could not make.
bool RunSheet(const Options& options, const UILibrary& ui, const std::vector<uint8_t>& in,
              const winplat::control::SheetPlan& plan, std::vector<uint8_t>* result, bool* applied, std::string* error,
              DWORD* refused = nullptr) {
  winplat::control::QueueSheetPlan(plan);
  if (options.device) {
    auto properties = ui.Get<PropertiesProc>("PrinterProperties", error);
    if (properties == nullptr) return false;
    // The printer folder opens the printer whose device sheet it shows with full access (the user
    // administers it): the sheet's OK writes the installed options through that handle.
    std::u16string name = kPrinterName;
    PRINTER_DEFAULTSW administer{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, &administer)) {
      *error = "the spooler did not open the printer for its device sheet (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    // Closed as the printer folder would close it, so that the defaults go to the configuration tree.
    winplat::control::SetProgramPath("/EXPLORER.EXE");
    SetLastError(ERROR_SUCCESS);
    *applied = properties(nullptr, printer) != FALSE;
    // An OK that took effect with an error saved the settings and then failed a later write.
    if (refused != nullptr) *refused = GetLastError();
    winplat::control::SetProgramPath("");
    ClosePrinter(printer);
    return true;
  }
  auto sheets = ui.Get<SheetsProc>("DrvDocumentPropertySheets", error);
  if (sheets == nullptr) return false;
  std::u16string name = kPrinterName;
  result->assign(DevModeBufferSize(ui), 0);
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = ui.Printer();
  header.pszPrinterName = name.data();
  header.pdmIn = in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(const_cast<uint8_t*>(in.data()));
  header.pdmOut = reinterpret_cast<DEVMODEW*>(result->data());
  header.fMode = DM_IN_PROMPT | DM_OUT_BUFFER | (in.empty() ? 0 : DM_IN_BUFFER);
  DWORD answer = 0;
  const LONG shown = CommonPropertySheetUIW(nullptr, sheets, reinterpret_cast<LPARAM>(&header), &answer);
  *applied = shown > 0 && answer == static_cast<DWORD>(CPSUI_OK);
  // A sheet that showed ends with the cause of a write it told the user it could not make (a Quick Set
  // Save), OK or cancelled.
  if (refused != nullptr && shown > 0) *refused = GetLastError();
  return true;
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

bool RunProperties(const Options& options, const UILibrary& ui, std::string* out, std::string* error,
                   std::string* done) {
  std::vector<uint8_t> in;
  if (!options.devmode.empty() && !ReadDevModeFile(options.devmode, &in, error)) return false;
  std::unique_ptr<AgentWindow> agent;
  if (!options.agent.empty()) {
    std::vector<uint8_t> bytes;
    if (!ReadInputFile(options.agent, kMaxInputFileBytes, "the agent's answers", &bytes, error)) return false;
    auto answers = ParseAgentAnswers(std::string(bytes.begin(), bytes.end()), error);
    if (!answers) return false;
    agent = std::make_unique<AgentWindow>(kPrinterName, *answers);
  }
  // The sheet's windows are gone once it returns: a first sheet, cancelled at once, tells the pages it
  // has, so that the plan of the second can name them and end by describing each.
  std::vector<uint8_t> result;
  bool applied = false;
  std::vector<std::u16string> titles;
  {
    winplat::control::SheetPlan probe;
    probe.ok = false;
    if (!RunSheet(options, ui, in, probe, &result, &applied, error)) return false;
    const auto sheets = winplat::control::Sheets();
    if (!sheets.empty()) {
      for (const auto& page : sheets.back().pages) {
        if (page.created) titles.push_back(page.title);
      }
    }
  }
  const size_t sheetsBefore = winplat::control::Sheets().size();
  const size_t boxesBefore = winplat::control::MessageBoxes().size();
  const size_t dialogsBefore = winplat::control::Dialogs().size();
  const size_t programsBefore = winplat::control::ProgramsStarted().size();
  PlannedSteps planned = PlanSteps(options, titles);
  auto listing = std::make_shared<std::vector<std::string>>(titles.size());
  auto tipBoxes = std::make_shared<std::set<size_t>>();
  // The picture of the page `--render` names, framed as the sheet shows it, once the steps have run; or
  // of the modal dialog of that caption as it stands after its steps (drawn again after each of them, so
  // that the last picture is the one before a step that ends it); or of the message box of that caption.
  auto rendered = std::make_shared<bool>(false);
  auto pictureError = std::make_shared<int>(0);  // why the picture's file could not be written (errno)
  auto cuts = std::make_shared<std::vector<winplat::gdi::control::CutText>>();
  const std::u16string renderName = winplat::Utf8ToUtf16(options.render);
  bool renderPage = false;
  for (const std::u16string& title : titles) renderPage = renderPage || (!options.render.empty() && SameName(title, renderName));
  if (!options.render.empty() && !renderPage) {
    bool hasSteps = false;
    for (const auto& steps : planned.dialogs) hasSteps = hasSteps || SameName(steps.caption, renderName);
    if (!hasSteps) {
      planned.dialogs.push_back({renderName, {}});
      planned.dialogs.back().pictureOnly = true;
    }
    for (auto& steps : planned.dialogs) {
      if (!SameName(steps.caption, renderName)) continue;
      const auto picture = winplat::control::Action::Run([rendered, pictureError, cuts, png = options.png](HWND dialog) {
        cuts->clear();
        errno = 0;
        *rendered = winplat::gdi::control::RenderWindow(dialog, png, cuts.get());
        *pictureError = *rendered ? 0 : errno;
      });
      std::vector<winplat::control::Action> actions{picture};
      for (auto& action : steps.actions) {
        actions.push_back(std::move(action));
        actions.push_back(picture);
      }
      steps.actions = std::move(actions);
    }
  }
  for (const auto& steps : planned.dialogs) QueueDialogSteps(steps);
  for (size_t i = 0; i < titles.size(); ++i) {
    planned.plan.actions.push_back(winplat::control::Action::Page(winplat::Utf8ToUtf16(std::to_string(i))));
    const bool render = renderPage && SameName(titles[i], renderName);
    planned.plan.actions.push_back(winplat::control::Action::Run([listing, tipBoxes, i, render, rendered, pictureError,
                                                                  cuts, png = options.png](HWND dialog) {
      (*listing)[i] = DescribeControls(dialog, *tipBoxes);
      if (render && !*rendered) {
        errno = 0;
        *rendered = winplat::gdi::control::RenderSheet(dialog, png, cuts.get());
        *pictureError = *rendered ? 0 : errno;
      }
    }));
  }
  DWORD refused = ERROR_SUCCESS;
  for (const int answer : planned.opening) winplat::control::QueueMessageBoxAnswer(answer);
  if (!RunSheet(options, ui, in, planned.plan, &result, &applied, error, &refused)) return false;

  std::string failure;
  const std::vector<winplat::control::SheetRecord> sheetsRun = winplat::control::Sheets();
  if (sheetsRun.size() > sheetsBefore) failure = sheetsRun.back().failure;
  if (failure.empty() && refused != ERROR_SUCCESS) {
    // The sheet told the user of the write it could not make: the last message box it showed that names
    // the cause's code says it.
    const auto boxes = winplat::control::MessageBoxes();
    const std::string cause = "(error " + std::to_string(refused) + ")";
    std::string told;
    for (size_t i = boxes.size(); told.empty() && i > boxesBefore; --i) {
      const std::string text = winplat::Utf16ToUtf8(boxes[i - 1].text);
      if (text.find(cause) != std::string::npos) told = text;
    }
    for (char& c : told) c = c == '\n' ? ' ' : c;
    failure = (!options.device ? "a write of the document sheet failed: "
               : applied       ? "the device sheet's OK saved the settings, and a write after them failed: "
                               : "the device sheet's OK did not take effect: ") +
              (told.empty() ? "error " + std::to_string(refused) : told);
  }
  for (const auto& steps : planned.dialogs) {
    if (!failure.empty()) break;
    if (!*steps.ran && steps.pictureOnly) continue;
    if (!*steps.ran) {
      std::string pages;
      for (const auto& title : titles) pages += (pages.empty() ? "\"" : ", \"") + winplat::Utf16ToUtf8(title) + "\"";
      failure = "no page or dialog \"" + winplat::Utf16ToUtf8(steps.caption) + "\" was shown (the pages: " +
                (pages.empty() ? "none" : pages) + ")";
    } else if (!steps.failure->empty()) {
      failure = *steps.failure;
    }
  }
  // An answer the box did not offer: the box took it as its own code reads it, so nothing the sheet did
  // after it is kept.
  const std::string unoffered = failure.empty() ? UnofferedAnswer(boxesBefore, *tipBoxes) : std::string();
  if (!unoffered.empty()) failure = unoffered;
  // An answer that no box took when the sheet closed: its box was not shown, or was shown before it and
  // took its own default, so the sheet did not do what the steps say.
  const std::vector<int> unused = winplat::control::TakeQueuedMessageBoxAnswers();
  if (failure.empty() && !unused.empty()) {
    failure = "--answer " + AnswerWord(unused.front()) +
              " was taken by no message box (an answer goes before the step that shows its box)";
  }
  if (options.device && !options.cancel && failure.empty() && applied) *done = "the device sheet's settings are saved";
  const char* sheetName = options.device ? "device sheet: " : "document sheet: ";
  *out += sheetName + std::string(options.cancel ? "cancelled" : !failure.empty() ? "cancelled" : applied ? "OK" : "not applied") + "\n";
  if (sheetsRun.size() > sheetsBefore) {
    const winplat::control::SheetRecord& sheet = sheetsRun.back();
    *out += "title: " + winplat::Utf16ToUtf8(sheet.windowTitle) + "\n";
    *out += "pages: " + std::to_string(sheet.pages.size()) + "\n";
    size_t shownIndex = 0;
    for (const auto& page : sheet.pages) {
      *out += "  \"" + winplat::Utf16ToUtf8(page.title) + "\"" +
              (page.templateId != 0 ? " (dialog " + std::to_string(page.templateId) + ")" : std::string()) + "\n";
      if (page.created && shownIndex < listing->size()) *out += (*listing)[shownIndex++];
    }
  }
  *out += ShownDialogs(boxesBefore, dialogsBefore, *tipBoxes);
  // Programs the sheet started (Update Now's configuration agent), as the spooler's user would see them.
  const std::vector<winplat::control::ProgramRecord> programs = winplat::control::ProgramsStarted();
  for (size_t i = programsBefore; i < programs.size(); ++i)
    *out += "program started: " + programs[i].commandLine + (programs[i].show == SW_HIDE ? " (hidden)\n" : "\n");
  if (!failure.empty()) {
    *error = failure + (planned.offered->empty() || !unoffered.empty() ? "" : "; " + *planned.offered) +
             (options.out.empty() ? "" : "; " + options.out + " not written");
    return false;
  }
  if (!options.render.empty()) {
    // A message box of that caption: the last one the steps made (not one the listing opened to read a
    // tip's message).
    const auto boxes = winplat::control::MessageBoxes();
    for (size_t i = boxes.size(); !*rendered && !renderPage && i > boxesBefore; --i) {
      if (!SameName(boxes[i - 1].caption, renderName) || tipBoxes->count(i - 1) != 0) continue;
      cuts->clear();
      errno = 0;
      *rendered = winplat::gdi::control::RenderMessageBox(boxes[i - 1].text, boxes[i - 1].type, options.png, cuts.get());
      *pictureError = *rendered ? 0 : errno;
      if (!*rendered) break;
    }
    if (!*rendered && *pictureError != 0) {
      // The picture was drawn, and its file could not be written (the file that was there is kept).
      *error = "cannot write the picture of \"" + options.render + "\" to " + options.png + ": " +
               std::strerror(*pictureError);
      return false;
    }
    if (!*rendered) {
      std::string pages;
      for (const auto& title : titles) pages += (pages.empty() ? "\"" : ", \"") + winplat::Utf16ToUtf8(title) + "\"";
      *error = "no picture of \"" + options.render + "\" was written to " + options.png + " (the pages: " +
               (pages.empty() ? "none" : pages) + "; no dialog or message box of that caption was shown)";
      return false;
    }
    *out += "picture of \"" + options.render + "\" written to " + options.png + "\n";
    // What the picture cuts at a control's edge.
    for (const auto& cut : *cuts) {
      *out += "text cut in the picture: \"" + winplat::Utf16ToUtf8(cut.text) + "\" (id " + std::to_string(cut.id) +
              ") needs " + std::to_string(cut.needed) + " pixels, has " + std::to_string(cut.room) + "\n";
    }
  }
  if (options.device || options.out.empty()) return true;
  if (options.cancel) {
    *out += "cancelled: " + options.out + " not written\n";
    return true;
  }
  // A sheet that was not applied leaves the DEVMODE as it came: the input, else the driver's default.
  if (!applied) {
    auto sheets = ui.Get<SheetsProc>("DrvDocumentPropertySheets", error);
    if (!in.empty()) {
      result = in;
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

// ---- the print command's own options, set on the document sheet ------------------------------------------

// What a control shows, as a --set names it: a box's "1" or "0", the item a list shows, an edit's text, a
// bar's position.
std::u16string ShownValue(const winplat::control::WindowView& view) {
  const std::u16string& kind = view.className;
  if (kind == u"Button") return view.checked == BST_CHECKED ? u"1" : u"0";
  if (kind == u"ComboBox" || kind == u"ListBox") {
    return view.selection >= 0 && static_cast<size_t>(view.selection) < view.items.size()
               ? view.items[static_cast<size_t>(view.selection)]
               : std::u16string();
  }
  if (kind == u"msctls_updown32" || kind == u"msctls_trackbar32" || kind == u"ScrollBar")
    return winplat::Utf8ToUtf16(std::to_string(view.position));
  return view.text;
}

// One control an option of the print command sets, on a page of the document sheet or on a modal dialog
// one of its buttons opens.
struct ControlChoice {
  std::u16string control;  // by the naming rule
  std::string label;       // as the page shows it, for the message
  std::function<std::u16string(HWND dialog)> value;  // worked out when the step runs, from what the sheet shows then
  // A choice of view (the page group the Paper page shows): set again before the check at the end, not
  // checked itself.
  bool view = false;
};

// An option of the print command as the sheet takes it: its controls, set in order on one page.
struct SheetChoice {
  std::string option;      // as given on the command line: "--scale 50"
  std::u16string page;     // the page's title
  std::vector<ControlChoice> controls = {};
  std::u16string dialog = {};  // the caption of the modal dialog that holds the controls, when they are on one
  std::u16string opener = {};  // the page's button that opens it
};

// What the plan's steps share: the first choice the sheet did not take, and what earlier steps read.
struct SheetChoiceRun {
  std::string failure;
  std::u16string paperShown;  // the Paper page's size
  bool twoSided = false;      // the Finishing page prints on both sides
};

std::string Quoted(const std::u16string& text) { return "\"" + winplat::Utf16ToUtf8(text) + "\""; }

// A message box as a refusal names it on one line: its caption and its text, line ends as blanks.
std::string BoxOnOneLine(const winplat::control::MessageBoxRecord& box) {
  std::string text = winplat::Utf16ToUtf8(box.text);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return Quoted(box.caption) + ": \"" + text + "\"";
}

std::string ItemsOf(const winplat::control::WindowView& view) {
  std::string items;
  for (const std::u16string& item : view.items) items += (items.empty() ? "" : ", ") + Quoted(item);
  return items;
}

// Sets the choice's controls on the dialog (a page, or a modal dialog) as a user sets them: a control that
// shows the value already is left as it is; one the page hides or greys, a value it does not offer, and a
// message box the sheet answers the choice with refuse the option.
void SetControls(HWND dialog, const SheetChoice& choice, const std::string& where, SheetChoiceRun* run) {
  for (const ControlChoice& control : choice.controls) {
    if (!run->failure.empty()) return;
    const std::u16string value = control.value(dialog);
    HWND found = winplat::control::FindControl(dialog, control.control);
    winplat::control::WindowView view;
    if (found == nullptr || !winplat::control::ViewWindow(found, view)) {
      run->failure = choice.option + " is refused: " + where + " has no \"" + control.label + "\"";
      return;
    }
    if (ShownValue(view) == value && !control.view) continue;
    if (!view.visible || !view.enabled) {
      run->failure = choice.option + " is refused: " + where + (view.visible ? " greys" : " hides") + " \"" +
                     control.label + "\"";
      return;
    }
    const size_t boxes = winplat::control::MessageBoxes().size();
    const std::string failed = winplat::control::RunActions(dialog, {winplat::control::Action::Set(control.control, value)});
    if (!failed.empty()) {
      run->failure = choice.option + " is refused: " + where + " does not offer " + Quoted(value) + " for \"" +
                     control.label + "\"" + (view.items.empty() ? "" : " (it offers " + ItemsOf(view) + ")");
      return;
    }
    const auto shown = winplat::control::MessageBoxes();
    if (shown.size() > boxes) {
      run->failure = choice.option + " is refused: the document sheet answers it with the message box " +
                     BoxOnOneLine(shown[boxes]);
      return;
    }
  }
}

// Checks, once every choice is made, that the page still shows each of the choice's values: a later
// choice that made the sheet change an earlier one, or a value the page took and then moved (a scale it
// keeps within its range), refuses the option.
void CheckControls(HWND dialog, const SheetChoice& choice, const std::string& where, SheetChoiceRun* run) {
  for (const ControlChoice& control : choice.controls) {
    if (!run->failure.empty()) return;
    const std::u16string value = control.value(dialog);
    if (control.view) {
      winplat::control::RunActions(dialog, {winplat::control::Action::Set(control.control, value)});
      continue;
    }
    HWND found = winplat::control::FindControl(dialog, control.control);
    winplat::control::WindowView view;
    if (found == nullptr || !winplat::control::ViewWindow(found, view)) continue;
    const std::u16string shown = ShownValue(view);
    if (shown != value) {
      run->failure = choice.option + " is refused: " + where + " shows " + Quoted(shown) + " for \"" + control.label +
                     "\", not " + Quoted(value) + (view.visible && view.enabled ? "" : " (the control is greyed)");
    }
  }
}

// The page labels of the host's paper names, as the Paper page's size list and the booklet's sheets show
// them.
std::u16string PaperLabel(const std::string& name) {
  constexpr std::pair<const char*, const char16_t*> kLabels[] = {{"letter", u"Letter"}, {"legal", u"Legal"},
                                                                {"executive", u"Executive"}, {"a4", u"A4"},
                                                                {"a5", u"A5"}, {"b5-jis", u"B5 (JIS)"}};
  for (const auto& [host, label] : kLabels) {
    if (name == host) return label;
  }
  return winplat::Utf8ToUtf16(name);
}

std::u16string TrayLabel(int16_t tray) {
  for (const TrayName& name : TrayNames()) {
    if (name.tray == tray) return name.shown;
  }
  return winplat::Utf8ToUtf16(std::to_string(tray));
}

std::string TrayWord(int16_t tray) {
  for (const TrayName& name : TrayNames()) {
    if (name.tray == tray) return name.name;
  }
  return std::to_string(tray);
}

// The item of the Paper page's type list for a media type of the model: the item whose data is the
// type's string id. Empty when the list has none.
std::u16string TypeItem(HWND page, int16_t stringId) {
  HWND list = winplat::control::FindControl(page, u"2018");
  winplat::control::WindowView view;
  if (list == nullptr || !winplat::control::ViewWindow(list, view)) return {};
  for (size_t i = 0; i < view.items.size(); ++i) {
    if (SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == stringId) return view.items[i];
  }
  return {};
}

// The string ids of the model's media types by their names (the keys of the Paper page's type list).
std::vector<std::pair<std::string, int16_t>> MediaTypeIds(std::span<const uint8_t> model, std::string* error,
                                                          bool* read) {
  std::vector<std::pair<std::string, int16_t>> ids;
  *read = ReadPrinterSettings(kPrinterName, model, error, [&](GObject* printer) {
    GObject* list = printer != nullptr ? printer->FindById(attrid::kMediaTypeNames) : nullptr;
    if (list == nullptr) return;
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it && it->Next()) {
      auto* entry = dynamic_cast<MPersistentAssociation*>(it->Current());
      auto* name = entry != nullptr ? dynamic_cast<GStringAttribute*>(entry->GetValue()) : nullptr;
      if (name == nullptr) continue;
      int32_t id = -1;
      if (auto* number = dynamic_cast<GPersistableLong*>(entry->GetKey())) id = number->GetValue();
      if (auto* number = dynamic_cast<GValueAttribute*>(entry->GetKey())) id = number->GetValue();
      if (id > 0 && id <= INT16_MAX) ids.emplace_back(name->GetString(), static_cast<int16_t>(id));
    }
  });
  return ids;
}

std::function<std::u16string(HWND)> Fixed(std::u16string value) {
  return [value = std::move(value)](HWND) { return value; };
}

constexpr const char16_t* kNupOrderItems[] = {u"Right, then Down", u"Down, then Right", u"Left, then Down",
                                              u"Down, then Left"};
constexpr const char16_t* kRenderModeButtons[] = {u"9021", u"9022", u"9023", u"9024"};  // by the mode's number
constexpr const char* kRenderModeLabels[] = {"Automatic", "Send Graphics as Vector", "Send Graphics as Raster",
                                             "Send Page as Raster"};
constexpr const char16_t* kCompressionItems[] = {u"Automatic", u"Best Quality", u"Maximum Compression"};
constexpr const char* kRenderModeWords[] = {"automatic", "vector", "graphics", "all"};
constexpr const char* kCompressionWords[] = {"auto", "lossless", "maximum"};

// The Paper page's controls of a page group (a cover, the last sheet) with its own tray and type.
void AddPaperGroup(SheetChoice* choice, const char16_t* group, std::optional<int16_t> tray, const std::string& type,
                   const std::vector<std::pair<std::string, int16_t>>& typeIds, bool cover) {
  choice->controls.push_back({u"2022", "Use Different Paper/Covers", Fixed(u"1")});
  choice->controls.push_back({u"11553", "Use Different Paper/Covers", Fixed(group), true});
  if (cover) choice->controls.push_back({u"11554", "Add Blank or Preprinted Cover", Fixed(u"1")});
  if (tray) choice->controls.push_back({u"2020", "Source is", Fixed(TrayLabel(*tray))});
  if (!type.empty()) {
    int16_t id = -1;
    for (const auto& [name, number] : typeIds) {
      if (name == type) id = number;
    }
    choice->controls.push_back({u"2018", "Type is", [id, type](HWND page) {
                                  const std::u16string item = TypeItem(page, id);
                                  return item.empty() ? winplat::Utf8ToUtf16(type) : item;
                                }});
  }
}

std::string CoverWord(const Cover& cover) {
  return cover.firstPagePaper ? "first" : TrayWord(cover.tray) + (cover.mediaType.empty() ? "" : "," + cover.mediaType);
}

// The DEVMODE's choices that the sheets of some page languages have no control for.
struct UnshownSettings {
  int16_t renderMode = -1;
  int16_t rasterCompression = -1;
};

// The print command's own options as the document sheet takes them, in the order a user sets them: the
// Finishing page (two-sided booklet, then the pages on the sheet), the Paper page's covers and last sheet,
// the Effects page, the Basics page's order (which follows the two-sided choice) and the Print Quality
// Details. An option with no control on any page of the language's sheet is refused unless the DEVMODE
// holds its value already: false, with the message.
bool SheetChoices(const Options& options, const std::vector<std::pair<std::string, int16_t>>& typeIds,
                  const UnshownSettings& unshown, const std::shared_ptr<SheetChoiceRun>& run,
                  std::vector<SheetChoice>* choices, std::string* error) {
  if (options.bookletOrder && *options.bookletOrder != 2) {
    *error = "--booklet-order inner is refused: no page of the document sheet offers it (a booklet prints its "
             "outermost sheet first)";
    return false;
  }
  if (options.booklet != 0) {
    SheetChoice choice{std::string("--booklet ") + (options.booklet == 2 ? "right" : "left"), u"Finishing"};
    if (!options.bookletPaper.empty()) choice.option += " --booklet-paper " + options.bookletPaper;
    choice.controls.push_back({u"3011", "Print on Both Sides", Fixed(u"1")});
    const std::u16string binding = options.booklet == 2 ? u" (Right Binding)" : u" (Left Binding)";
    choice.controls.push_back({u"3025", "Booklet Printing", [run, paper = options.bookletPaper, binding](HWND) {
                                 return (paper.empty() ? run->paperShown : PaperLabel(paper)) + binding;
                               }});
    choices->push_back(std::move(choice));
  }
  if (Chosen(options, "--nup-order", &Options::nupOrder)) {
    const auto order = static_cast<size_t>(std::clamp<int16_t>(options.nupOrder, 0, 3));
    choices->push_back({"--nup-order " + winplat::Utf16ToUtf8(kNupOrderItems[order]), u"Finishing",
                        {{u"3041", "Page Order", Fixed(kNupOrderItems[order])}}});
    static const char* const kWords[] = {"right-down", "down-right", "left-down", "down-left"};
    choices->back().option = std::string("--nup-order ") + kWords[order];
  }
  if (Chosen(options, "--borders", &Options::borders))
    choices->push_back({"--borders", u"Finishing", {{u"3019", "Print Page Borders", Fixed(options.borders ? u"1" : u"0")}}});
  if (options.frontCover) {
    SheetChoice choice{"--front-cover " + CoverWord(*options.frontCover), u"Paper"};
    AddPaperGroup(&choice, u"Front Cover", options.frontCover->tray, options.frontCover->mediaType, typeIds, true);
    choices->push_back(std::move(choice));
  }
  if (options.backCover) {
    SheetChoice choice{"--back-cover " + CoverWord(*options.backCover), u"Paper"};
    const bool first = options.backCover->firstPagePaper;
    AddPaperGroup(&choice, u"Back Cover", first ? std::nullopt : std::optional<int16_t>(options.backCover->tray),
                  first ? std::string() : options.backCover->mediaType, typeIds, true);
    choices->push_back(std::move(choice));
  }
  if (options.lastPageSource || !options.lastPageType.empty()) {
    SheetChoice choice{"", u"Paper"};
    if (options.lastPageSource) choice.option = "--last-page-source " + TrayWord(*options.lastPageSource);
    if (!options.lastPageType.empty())
      choice.option += (choice.option.empty() ? "" : " ") + std::string("--last-page-type ") + options.lastPageType;
    AddPaperGroup(&choice, u"Last Page", options.lastPageSource, options.lastPageType, typeIds, false);
    choices->push_back(std::move(choice));
  }
  if (!options.fitTo.empty()) {
    const std::u16string paper = PaperLabel(options.fitTo);
    choices->push_back({"--fit-to " + options.fitTo, u"Effects",
                        {{u"6024", "Print Document On", Fixed(u"1")},
                         {u"6033", "Print Document On", Fixed(paper)},
                         {u"6034", "Scale to Fit", Fixed(u"1")}}});
  }
  if (Chosen(options, "--scale", &Options::scale)) {
    choices->push_back({"--scale " + std::to_string(options.scale), u"Effects",
                        {{u"6021", "% of Normal Size", Fixed(winplat::Utf8ToUtf16(std::to_string(options.scale)))}}});
  }
  if (!options.watermark.empty()) {
    choices->push_back({"--watermark " + options.watermark, u"Effects",
                        {{u"6011", "Watermarks", Fixed(winplat::Utf8ToUtf16(options.watermark))}}});
  }
  if (options.pageOrder) {
    // Ordered Printing prints a one-sided job back to front; where two-sided printing forces it on (the
    // sheets stack in order), the job prints front to back and cannot be turned round.
    const bool back = *options.pageOrder == 1;
    choices->push_back({std::string("--page-order ") + (back ? "back" : "front"), u"Basics",
                        {{u"1025", "Ordered Printing", [back](HWND page) {
                            winplat::control::WindowView view;
                            HWND box = winplat::control::FindControl(page, u"1025");
                            const bool forced = box != nullptr && winplat::control::ViewWindow(box, view) &&
                                                !view.enabled && view.checked == BST_CHECKED;
                            return std::u16string(forced != back ? u"1" : u"0");
                          }}}});
  }
  const bool pcl5 = options.language == Language::kPcl5;
  const bool pclXl = options.language == Language::kPclXl;
  if (options.renderMode) {
    const auto mode = static_cast<size_t>(std::clamp<int16_t>(*options.renderMode, 0, 3));
    const std::string option = std::string("--render-mode ") + kRenderModeWords[mode];
    if (pcl5) {
      choices->push_back({option, u"Paper", {{kRenderModeButtons[mode], kRenderModeLabels[mode], Fixed(u"1")}},
                          u"Print Quality Details", u"3034"});
    } else if (unshown.renderMode != *options.renderMode) {
      *error = option + " is refused: no page of the " + (pclXl ? "PCL XL" : "PostScript") +
               " printer's document sheet offers a rendering mode" +
               (unshown.renderMode >= 0 && unshown.renderMode <= 3
                    ? std::string(" (its jobs print as the DEVMODE says: ") + kRenderModeWords[unshown.renderMode] + ")"
                    : std::string());
      return false;
    }
  }
  if (options.rasterCompression) {
    const auto compression = static_cast<size_t>(std::clamp<int16_t>(*options.rasterCompression, 0, 2));
    const std::string option = std::string("--raster-compression ") + kCompressionWords[compression];
    if (pclXl) {
      choices->push_back({option, u"Paper", {{u"1005", "Raster Compression", Fixed(kCompressionItems[compression])}},
                          u"Print Quality Details", u"3034"});
    } else if (unshown.rasterCompression != *options.rasterCompression) {
      *error = option + " is refused: no page of the " + (pcl5 ? "PCL 5e" : "PostScript") +
               " printer's document sheet offers a raster compression";
      return false;
    }
  }
  return true;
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
                       std::vector<uint8_t>* devMode, std::string* error, bool* refused, bool setUp) {
  UILibrary ui(options, modelFile, uiLibrary, error, setUp);
  return ui.Loaded() && DialogDevMode(options, modelFile, ui, devMode, error, refused);
}

bool CheckDevModePrints(const Options& options, const std::string& modelFile, const std::string& uiLibrary,
                        const std::vector<uint8_t>& devMode, std::string* error, bool* refused) {
  UILibrary ui(options, modelFile, uiLibrary, error, false);
  if (!ui.Loaded()) return false;
  std::string message;
  const std::optional<bool> prints = QueryPrints(ui, devMode, &message, error);
  if (!prints) return false;
  if (*prints) return true;
  *error = "the DEVMODE " + options.devmode + " does not print, as check answers: " + message;
  *refused = true;
  return false;
}

bool SetPrintOptionsOnSheet(const Options& options, const std::string& modelFile, const std::string& uiLibrary,
                            std::vector<uint8_t>* devMode, std::string* error, bool* refused) {
  HostClasses classes;
  const std::vector<uint8_t> model = ReadFileBytes(modelFile);
  if (model.empty()) {
    *error = "cannot read the driver data file " + modelFile;
    return false;
  }
  bool read = false;
  const auto typeIds = MediaTypeIds(model, error, &read);
  if (!read) return false;
  // What the DEVMODE holds of the choices the language's sheet has no control for.
  UnshownSettings unshown;
  std::vector<uint8_t> unchanged;
  if (!ChangeDevMode(kPrinterName, model, *devMode, [&](GObject* settings) {
        GObject* document = settings->FindById(attrid::kPrintingDocument);
        if (auto* mode = FindKind<GValueAttribute>(document, attrid::kRenderMode)) unshown.renderMode = mode->GetValue();
        if (auto* compression = FindKind<GValueAttribute>(document, attrid::kRasterCompression))
          unshown.rasterCompression = compression->GetValue();
      }, &unchanged, error)) {
    return false;
  }
  auto run = std::make_shared<SheetChoiceRun>();
  std::vector<SheetChoice> choices;
  if (!SheetChoices(options, typeIds, unshown, run, &choices, error)) {
    *refused = true;
    return false;
  }
  if (choices.empty()) return true;
  UILibrary ui(options, modelFile, uiLibrary, error, false);
  if (!ui.Loaded()) return false;
  using winplat::control::Action;
  winplat::control::SheetPlan plan;
  plan.actions.push_back(Action::Page(u"Paper"));
  plan.actions.push_back(Action::Run([run](HWND page) {
    winplat::control::WindowView view;
    HWND size = winplat::control::FindControl(page, u"2015");
    if (size != nullptr && winplat::control::ViewWindow(size, view)) run->paperShown = ShownValue(view);
  }));
  for (const SheetChoice& choice : choices) {
    const std::string where = "the " + winplat::Utf16ToUtf8(choice.page) + " page";
    plan.actions.push_back(Action::Page(choice.page));
    if (choice.dialog.empty()) {
      plan.actions.push_back(Action::Run([run, choice, where](HWND page) { SetControls(page, choice, where, run.get()); }));
      continue;
    }
    // Controls of a modal dialog: set when its button opens it, which is then closed with OK.
    plan.actions.push_back(Action::Run([run, choice, where](HWND page) {
      if (!run->failure.empty()) return;
      const std::string dialog = "the " + Quoted(choice.dialog) + " dialog";
      winplat::control::QueueDialogActionsByCaption(
          choice.dialog, {Action::Run([run, choice, dialog](HWND opened) { SetControls(opened, choice, dialog, run.get()); }),
                          Action::Press(u"OK")});
      const std::string failed = winplat::control::RunActions(page, {Action::Press(choice.opener)});
      if (!failed.empty() && run->failure.empty()) run->failure = choice.option + " is refused: " + where + ": " + failed;
    }));
  }
  for (const SheetChoice& choice : choices) {
    if (!choice.dialog.empty()) continue;
    const std::string where = "the " + winplat::Utf16ToUtf8(choice.page) + " page";
    // The page is left first: a page takes what was typed into it (and keeps it in its range) when it is
    // left.
    plan.actions.push_back(Action::Page(choice.page == u"Basics" ? u"Paper" : u"Basics"));
    plan.actions.push_back(Action::Page(choice.page));
    plan.actions.push_back(Action::Run([run, choice, where](HWND page) { CheckControls(page, choice, where, run.get()); }));
  }
  const size_t boxesBefore = winplat::control::MessageBoxes().size();
  const size_t sheetsBefore = winplat::control::Sheets().size();
  std::vector<uint8_t> result;
  bool applied = false;
  if (!RunSheet(options, ui, *devMode, plan, &result, &applied, error)) return false;
  std::string failure = run->failure;
  const std::vector<winplat::control::SheetRecord> sheets = winplat::control::Sheets();
  if (failure.empty() && sheets.size() > sheetsBefore && !sheets.back().failure.empty())
    failure = "the document sheet did not take the options: " + sheets.back().failure;
  const auto boxes = winplat::control::MessageBoxes();
  if (failure.empty() && boxes.size() > boxesBefore) {
    failure = "the options are refused: the document sheet answers them with the message box " +
              BoxOnOneLine(boxes[boxesBefore]);
  }
  if (failure.empty() && !applied) failure = "the options are refused: the document sheet did not take them";
  // Whatever was queued for a dialog that did not open goes with this sheet.
  winplat::control::TakeQueuedMessageBoxAnswers();
  if (!failure.empty()) {
    *error = failure;
    *refused = true;
    return false;
  }
  DEVMODEW head{};
  if (result.size() >= sizeof head) std::memcpy(&head, result.data(), sizeof head);
  if (head.dmSize == 0 || result.size() < size_t{head.dmSize} + head.dmDriverExtra) {
    *error = "the document sheet wrote no DEVMODE";
    return false;
  }
  *devMode = std::move(result);
  return true;
}

int16_t DevModePaperCode(const std::string& name) {
  for (const DevModePaper& paper : kDevModePapers) {
    if (name == paper.name) return paper.code;
  }
  return 0;
}

bool ReadDevModeFile(const std::string& path, std::vector<uint8_t>* devMode, std::string* error) {
  if (!ReadInputFile(path, kMaxDevModeFileBytes, "the DEVMODE file", devMode, error)) return false;
  DEVMODEW head{};
  if (devMode->size() >= sizeof head) std::memcpy(&head, devMode->data(), sizeof head);
  if (devMode->size() < sizeof head || devMode->size() < size_t{head.dmSize} + head.dmDriverExtra) {
    *error = "the DEVMODE file " + path + " is shorter than the DEVMODE it describes";
    return false;
  }
  if (devMode->size() > kDevModeBytes + head.dmDriverExtra) {
    *error = "cannot read the DEVMODE file " + path + ": it holds more than 64 KB and its " +
             std::to_string(head.dmDriverExtra) + " extra bytes";
    return false;
  }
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
