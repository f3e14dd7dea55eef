#include "uilibrary.h"

#include <algorithm>

#include "hostsetup.h"
#include "printjob.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/sheetcontrol.h"
#include "winplat/spooler.h"
#include "winplat/unicode.h"

namespace drvhost {
namespace {

using PropertiesProc = BOOL (*)(HWND window, HANDLE printer);

}  // namespace

UILibrary::UILibrary(const Options& options, const std::string& modelFile, const std::string& uiLibrary,
                     std::string* error, bool setUp) {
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

UILibrary::~UILibrary() {
  if (printer_ != nullptr) ClosePrinter(printer_);
  if (library_ != nullptr) FreeLibrary(library_);
}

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

bool RunSheet(const Options& options, const UILibrary& ui, const std::vector<uint8_t>& in,
              const winplat::control::SheetPlan& plan, std::vector<uint8_t>* result, bool* applied, std::string* error,
              DWORD* refused) {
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
  // Save), OK or cancelled (CPSUI_CANCEL is 0; a sheet that did not open answers less).
  if (refused != nullptr && shown >= 0) *refused = GetLastError();
  return true;
}

bool IsTip(const winplat::control::WindowView& view) {
  return view.className == u"Button" && (view.style & BS_TYPEMASK) == BS_OWNERDRAW && view.text == u"Feature Tip";
}

std::string TipMessage(HWND dialog, int tipId, std::set<size_t>* boxes) {
  const size_t before = winplat::control::MessageBoxes().size();
  const std::vector<int> queued = winplat::control::TakeQueuedMessageBoxAnswers();
  winplat::control::RunActions(dialog, {winplat::control::Action::Press(winplat::Utf8ToUtf16(std::to_string(tipId)))});
  for (const int answer : queued) winplat::control::QueueMessageBoxAnswer(answer);
  const auto shown = winplat::control::MessageBoxes();
  std::string message;
  for (size_t i = before; i < shown.size(); ++i) {
    if (boxes != nullptr) boxes->insert(i);
    if (message.empty()) message = winplat::Utf16ToUtf8(shown[i].text);
  }
  return message;
}

std::string TipBeside(HWND dialog, HWND control) {
  winplat::control::WindowView page;
  if (!winplat::control::ViewWindow(dialog, page)) return {};
  auto child = std::find(page.children.begin(), page.children.end(), control);
  if (child == page.children.end()) return {};
  for (auto next = child + 1; next != page.children.end(); ++next) {
    winplat::control::WindowView view;
    if (!winplat::control::ViewWindow(*next, view)) return {};
    // A label starts the next control's place, but for the control's own label after it (the scale's
    // "% of Normal Size" after its field), which its tip follows.
    if (view.className == u"Static" && next != child + 1) return {};
    if (IsTip(view)) return view.visible && view.enabled ? TipMessage(dialog, view.id) : std::string();
  }
  return {};
}

}  // namespace drvhost
