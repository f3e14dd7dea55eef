#pragma once
// Control interface of the headless windows for the host program, the tests and the engine that paints
// windows: a read-only view of the window tree, what a person sees of a dialog (Describe), and what a
// person does with one (actions), for modal dialogs queued by their template id. Not a Windows service.
//
// Naming rule of every call here and of everything built on them: a control is named by its text, or by
// the text of the static label just before it in the template, with '&' and a trailing ':' dropped and
// case ignored, or by its decimal id; an item of a list or combo box is named by the text it shows (case
// ignored). The first control in template order that matches wins; a static whose text matches names the
// control after it (itself when that is a static too or there is none); ids count only when no text
// matches.
#include <functional>
#include <string>
#include <vector>

#include "winplat/types.h"
#include "winplat/window.h"

namespace winplat::control {

// ---- the window tree, read only ----------------------------------------------------------------------
struct WindowView {
  HWND window = nullptr;
  HWND parent = nullptr;
  std::u16string className;  // as registered: "Button", "Edit", "#32770", ...
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};               // client coordinates of the parent (screen for a top-level window)
  std::u16string text;
  bool visible = false;      // its own WS_VISIBLE
  bool enabled = false;      // not WS_DISABLED
  bool focused = false;      // it has the keyboard focus
  bool isDefault = false;    // the dialog's default push button
  UINT checked = 0;          // BST_* of a button
  std::vector<std::u16string> items;  // list and combo boxes, in their order
  int selection = -1;        // selected item, -1 for none
  int position = 0;          // up-down, trackbar and scroll bar
  int minimum = 0;
  int maximum = 0;
  HWND buddy = nullptr;      // an up-down's buddy
  COLORREF background = 0;   // a rich edit's background colour
  UINT repaints = 0;         // InvalidateRect calls so far
  std::vector<HWND> children;  // in template (creation) order
};
// The view of a window; false when it does not exist.
WINPLAT_API bool ViewWindow(HWND window, WindowView& view);
// One line per control of the dialog, in template order: class, id, quoted text, then the state a person
// sees (hidden, disabled, checked, default, focus, items with the selection marked, position and range)
// and the rectangle. UTF-8.
WINPLAT_API std::string Describe(HWND dialog);

// ---- acting on a dialog ---------------------------------------------------------------------------------------
struct Action {
  enum class Kind {
    SetValue,          // control, text: an edit's text, a box's check ("1"/"0"), an item, a position
    SetItem,           // as SetValue, but a combo box one can type in takes only an item it offers
    Click,             // control
    Choose,            // control, text: the item shown
    Type,              // control, text: typed into the control, then the focus moves on (tab)
    Arrow,             // control, number: steps of an up-down (positive up) or a scroll bar
    Drag,              // control, number: a trackbar's or scroll bar's thumb to that position
    ClickAt,           // number, y: a mouse click at that point of the dialog's client area
    AnswerMessageBox,  // number: the answer of the next message box (IDOK, IDYES, ...)
    Call,              // call: run with the dialog (the active page of a sheet)
    ShowPage,          // text: a sheet's page by its title or position (sheets only)
    Help,              // the sheet's Help button (sheets only)
  };
  Kind kind = Kind::Click;
  std::u16string control;
  std::u16string text;
  int number = 0;
  int y = 0;
  std::function<void(HWND dialog)> call;

  WINPLAT_API static Action Set(std::u16string control, std::u16string value);
  // A value that a combo box one can type in must offer as an item: it is chosen, never typed.
  WINPLAT_API static Action SetItem(std::u16string control, std::u16string value);
  WINPLAT_API static Action Press(std::u16string control);  // a click
  WINPLAT_API static Action Pick(std::u16string control, std::u16string item);
  WINPLAT_API static Action Enter(std::u16string control, std::u16string text);  // type and tab out
  WINPLAT_API static Action Step(std::u16string control, int steps);
  WINPLAT_API static Action Slide(std::u16string control, int position);
  WINPLAT_API static Action At(int x, int y);
  WINPLAT_API static Action Answer(int answer);
  WINPLAT_API static Action Run(std::function<void(HWND dialog)> call);
  WINPLAT_API static Action Page(std::u16string page);
  WINPLAT_API static Action PressHelp();
};
// The control of a dialog by the naming rule; null when there is none.
WINPLAT_API HWND FindControl(HWND dialog, const std::u16string& name);
// Runs the actions on the dialog in order, stopping at the first that fails or when the dialog ends:
// empty when all ran, else a message naming what was not there (a control, an item) or not usable (a
// hidden or disabled control).
WINPLAT_API std::string RunActions(HWND dialog, const std::vector<Action>& actions);
// The message box answers that Answer actions (and QueueMessageBoxAnswer) queued on the calling thread
// and no message box has taken yet, in the order queued; they are removed from the queue.
WINPLAT_API std::vector<int> TakeQueuedMessageBoxAnswers();
// Actions for the calling thread's next modal dialog of that template id (DialogBoxParamW), queued per
// thread and id; they run after its WM_INITDIALOG. A thread it starts through CreateThread (one the
// driver starts to show a notice) takes them as well; no other thread does.
WINPLAT_API void QueueDialogActions(WORD templateId, std::vector<Action> actions);
// Actions for the calling thread's next modal dialog whose caption after WM_INITDIALOG is that name by the
// naming rule, whatever its template; actions queued for its template id go first.
WINPLAT_API void QueueDialogActionsByCaption(std::u16string caption, std::vector<Action> actions);

struct DialogRecord {
  WORD templateId = 0;
  std::u16string caption;
  INT_PTR result = 0;
  bool endedByPlatform = false;  // its actions left it open: ended with IDCANCEL
  std::string failure;           // the message of an action that failed
  std::string description;       // Describe of the dialog when it ended
};
// Every modal dialog the calling thread showed since the last reset, in the order they ended.
WINPLAT_API std::vector<DialogRecord> Dialogs();

// Sends WM_DRAWITEM with ODA_DRAWENTIRE for an owner-drawn control (each item of a list or combo box) to
// its parent, with that device context: what a paint of the control asks of its owner.
WINPLAT_API void DrawControl(HWND control, HDC dc);

struct HelpRecord {
  HWND window = nullptr;
  std::string file;
  UINT command = 0;
  ULONG_PTR data = 0;
  std::vector<DWORD> ids;  // HELP_WM_HELP and HELP_CONTEXTMENU: the {control, help id} pairs up to {0, 0}
};
// Every WinHelpA call since the last reset.
WINPLAT_API std::vector<HelpRecord> HelpRequests();

}  // namespace winplat::control
