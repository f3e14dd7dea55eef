#pragma once
// The dialog layer of the property sheets. A GDialog owns the wrappers of one dialog template and turns
// the window messages of its dialog into calls on them: every routed control message runs inside a change
// scope of the UI context, and afterwards the option rules run and the wrappers are refreshed when the
// wrapper reported a change or the context's modified flag is set. GPropertyPage is a page of the sheet
// (its procedure is PropertyPageProc); GModalDialog and GTimedModalDialog run their template modally over
// a page, optionally as an undo scope that Cancel rolls back.
//
// Help: a dialog's help table is the {control id, help id} pairs of all its wrappers ending {0, 0}, the
// layout that WinHelpA's HELP_WM_HELP and HELP_CONTEXTMENU expect.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "winplat/compstui.h"
#include "winplat/types.h"
#include "winplat/window.h"

class GUIContext;
class GWrapper;

namespace uidialog {
// Help base of a dialog without context help.
constexpr uint16_t kNoHelp = 0xFFFF;
// The Help button of the templates.
constexpr int kHelpButton = 9;
// IDCLOSE, which ends a modal dialog like OK and Cancel.
constexpr int kCloseButton = 8;
// The timer of the timed dialogs, and the period at which a timed modal dialog checks its time-out.
constexpr UINT_PTR kTimerId = 19283;
constexpr UINT kTimedModalPeriod = 250;
// The check box "Don't show this message again." of the timed dialogs.
constexpr int kDontShowAgain = 11530;
}  // namespace uidialog

class GDialog {
 public:
  // The help flag matters only to a property page (the page gets a Help button).
  GDialog(uint16_t dialogId, GUIContext* context, bool helpFlag, uint16_t helpBase);
  GDialog(const GDialog&) = delete;
  GDialog& operator=(const GDialog&) = delete;
  // Deletes the wrappers in list order, then the help table.
  virtual ~GDialog();

  // The dialog owns the wrapper from now on.
  virtual void AddWrapper(std::unique_ptr<GWrapper> wrapper);
  // Attach (dialog window) then Refresh (no force) of each wrapper in order.
  virtual void AttachWrappers();
  virtual void RefreshAll(bool force);
  // Every wrapper gets the message inside one change scope; their answers are ORed into the change mark.
  virtual int16_t BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The wrapper owning the window gets the message inside a change scope (none: the scope still opens).
  virtual int16_t RouteToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  virtual int16_t RouteToControl(int controlId, UINT message, WPARAM wParam, LPARAM lParam);
  // The dialog's message handling; its answer is the dialog procedure's result.
  virtual INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual HWND GetHwnd() const;
  // Context help for a window with the help table, else with the control list of the wrapper owning it
  // that has a help id; false when there is neither.
  virtual bool ShowHelp(HWND window, UINT command);
  virtual GWrapper* FindWrapperByWindow(HWND window);
  virtual GWrapper* FindWrapperWithHelp(HWND window);
  // The pairs of every wrapper's control list in wrapper order, ending {0, 0}; the builders call it once
  // every wrapper is added.
  virtual void BuildHelpIdTable();
  virtual void SetHwnd(HWND window);
  // Resolves and refreshes after a routed message (see the file comment); closes the change scope and
  // clears the modified flag. Answers 0.
  virtual int16_t AfterChange(int16_t mark);

  uint16_t GetDialogId() const { return dialogId_; }
  uint16_t GetHelpBase() const { return helpBase_; }
  GUIContext* GetContext() const { return context_; }
  const std::string& GetHelpFile() const { return helpFile_; }
  size_t GetWrapperCount() const { return wrappers_.size(); }
  GWrapper* GetWrapper(size_t index) const { return index < wrappers_.size() ? wrappers_[index].get() : nullptr; }
  // The help table (pairs of 32-bit integers ending {0, 0}); empty until BuildHelpIdTable.
  const std::vector<DWORD>& GetHelpTable() const { return helpTable_; }

 protected:
  // WinHelpA (dialog window, help file, HELP_CONTEXT, help base).
  void ShowContextHelp();

 private:
  GUIContext* context_;
  uint16_t dialogId_;
  uint16_t helpBase_;
  HWND window_ = nullptr;
  std::string helpFile_;
  std::vector<std::unique_ptr<GWrapper>> wrappers_;
  std::vector<DWORD> helpTable_;
};

// A page of the property sheet over the page record that the host allocated (not owned). The
// constructor fills the record: flags, the resource instance, the template, PropertyPageProc and the page
// object in the host record that the record's lParam points to.
class GPropertyPage : public GDialog {
 public:
  GPropertyPage(PROPSHEETPAGEW* record, HMODULE resources, uint16_t dialogId, GUIContext* context, bool helpFlag,
                uint16_t helpBase);
  ~GPropertyPage() override;

  // The dialog's answer; every message then goes to the context's page handling (first full resolve,
  // the host's hook).
  INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  PROPSHEETPAGEW* GetPageRecord() const { return record_; }

 private:
  PROPSHEETPAGEW* record_;
};

// The dialog procedure of every driver page: finds the page object through the page record in DWLP_USER.
INT_PTR PropertyPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class GModalDialog : public GDialog {
 public:
  GModalDialog(uint16_t dialogId, GUIContext* context, bool helpFlag, uint16_t helpBase);
  ~GModalDialog() override;

  // Runs the template modally over the owner (disabled meanwhile) with the caller's change scopes closed;
  // with `useScope` an undo scope that Cancel rolls back. The dialog's result, -1 when it could not be made.
  virtual INT_PTR DoModal(HWND owner, bool useScope);
  // OK, Cancel and Close go to their control's wrapper first, then end the dialog.
  INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  static INT_PTR ModalDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// A modal dialog that is shown only while its show flag (a setting) is not 0, that closes itself with OK
// after its time-out, and whose box "Don't show this message again." clears the show flag.
class GTimedModalDialog : public GDialog {
 public:
  GTimedModalDialog(uint16_t dialogId, GUIContext* context, uint16_t timeoutSeconds, int32_t showFlagId,
                    bool helpFlag, uint16_t helpBase);
  ~GTimedModalDialog() override;

  INT_PTR DoModal(HWND owner, bool useScope);
  virtual INT_PTR TimedDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  static INT_PTR ModalDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  uint16_t timeout_;
  int32_t showFlagId_;
  DWORD start_ = 0;
  DWORD lastTick_ = 0;
};

namespace uidialog {
// Runs a dialog's template modally over the owner with that procedure: the caller's change scopes are
// closed meanwhile and opened again afterwards, `useScope` makes it an undo scope that Cancel rolls back,
// and the modified flag is set afterwards. The dialog's result, -1 when it could not be made.
INT_PTR RunModal(GDialog& dialog, HWND owner, bool useScope, DLGPROC procedure);
// OK, Cancel and Close: routed to that control first when the dialog has it, then the dialog ends with
// the id. False for every other message.
bool EndOnButton(GDialog& dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The object of a modal dialog's procedure: the init parameter at WM_INITDIALOG, kept in DWLP_USER until
// WM_DESTROY; none before and after.
void* ModalObject(HWND window, UINT message, LPARAM lParam);
void ForgetModalObject(HWND window, UINT message);
}  // namespace uidialog
