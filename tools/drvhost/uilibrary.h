#pragma once
// The user-interface library as the host's commands load it (as the spooler and applications load it),
// on the default printer, and its document or device sheet run with a plan of the user's actions. Shared
// by the commands of uirun.cpp and the print command's own options (sheetoptions.cpp).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "options.h"
#include "winplat/compstui.h"
#include "winplat/dialogcontrol.h"
#include "winplat/modules.h"
#include "winplat/sheetcontrol.h"
#include "winplat/winddiui.h"

namespace drvhost {

using SheetsProc = LONG (*)(PROPSHEETUI_INFO* info, LPARAM param);

// The user-interface library loaded for one command, with the default printer open.
class UILibrary {
 public:
  // `setUp` false: the run has set the printer up already (a print sets it up once, before its DEVMODE).
  UILibrary(const Options& options, const std::string& modelFile, const std::string& uiLibrary, std::string* error,
            bool setUp = true);
  ~UILibrary();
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
size_t DevModeBufferSize(const UILibrary& ui);

// Runs the sheet the options name (--device: the device sheet, else the document sheet on `in`, the
// driver's default when empty) with the plan; answers false when the library was not there. `result` is
// the document sheet's DEVMODE, `applied` whether its OK took effect. A device sheet whose OK could not be
// carried out (its changes not written), or saved its settings and then failed a later write, sets
// `refused` to the error; so does a document sheet that told the user of a write it could not make.
bool RunSheet(const Options& options, const UILibrary& ui, const std::vector<uint8_t>& in,
              const winplat::control::SheetPlan& plan, std::vector<uint8_t>* result, bool* applied, std::string* error,
              DWORD* refused = nullptr);

// A feature tip: an owner-drawn button named after the box it opens.
bool IsTip(const winplat::control::WindowView& view);

// What a shown tip says: the text of the first box a click on it opens (a tip changes no setting), empty
// when it opens none. The boxes it opened are added to `boxes` by their place in the platform's record;
// the answers queued for the user's own boxes wait for them.
std::string TipMessage(HWND dialog, int tipId, std::set<size_t>* boxes = nullptr);

// The message of the tip beside a control of the dialog (the first tip after it, before the next label)
// where the dialog shows that tip; empty otherwise.
std::string TipBeside(HWND dialog, HWND control);

}  // namespace drvhost
