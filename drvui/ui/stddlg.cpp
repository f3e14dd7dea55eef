/*
 * Runs two modal dialogs from resource templates: a notice of five texts with an optional "don't
 * show again" box, and a prompt for a name. Each DoModal passes its object through
 * DialogBoxParamW; the static procedure gets it back for every message, notes the window at
 * WM_INITDIALOG and forwards to the object's DialogProc. Results stay in the object after the
 * window has gone, so callers read them once DoModal returns. The job storage notice wraps the
 * first dialog and hands back its show-again flag.
 */
#include "stddlg.h"

#include <algorithm>
#include <vector>

#include "dialog.h"
#include "resmod.h"
#include "runtime/osfactry.h"
#include "uihelp.h"
#include "winplat/commctrl.h"
#include "winplat/sysinfo.h"
#include "winplat/user.h"
#include "winplat/window.h"

namespace {

// The notice's rich edit controls, which get the bold font and the button-face background.
constexpr int kBoldControls[] = {stddlg::kNoticeText4, stddlg::kNoticeText3, stddlg::kNoticeNote};

bool IsModalEnd(WPARAM wParam) {
  const int id = LOWORD(wParam);
  return id == IDOK || id == IDCANCEL || id == uidialog::kCloseButton;
}

}  // namespace

// ---- GTimedDialog -------------------------------------------------------------------------------------

GTimedDialog::GTimedDialog(uint16_t dialogId, uint16_t timerPeriod, std::u16string text1, std::u16string text2,
                           std::u16string text3, std::u16string text4, std::u16string text5)
    : dialogId_(dialogId),
      period_(timerPeriod),
      texts_{std::move(text1), std::move(text2), std::move(text3), std::move(text4), std::move(text5)} {}

// The controls use this font without owning it, so it has to outlive the window; the modal loop
// has ended by the time the object goes.
GTimedDialog::~GTimedDialog() {
  if (bold_ != nullptr) DeleteObject(bold_);
}

INT_PTR GTimedDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      uihelp::SetControlText(window, stddlg::kNoticeHeading, texts_[0]);
      auto font = reinterpret_cast<HFONT>(SendDlgItemMessageW(window, stddlg::kNoticeHeading, WM_GETFONT, 0, 0));
      LOGFONTW logFont{};
      // GetObjectW answers the number of bytes it stored, so anything but the full size means the
      // description cannot be used, and the controls keep their own font.
      if (font != nullptr && GetObjectW(font, sizeof(logFont), &logFont) == static_cast<int>(sizeof(logFont))) {
        // The bold font is the heading's own font with another weight and quality, so face and
        // height follow the dialog template.
        logFont.lfWeight = stddlg::kBoldWeight;
        logFont.lfQuality = PROOF_QUALITY;
        // A second DoModal on the same object arrives here with the font of the first run still
        // held.
        if (bold_ != nullptr) DeleteObject(bold_);
        bold_ = CreateFontIndirectW(&logFont);
        if (bold_ != nullptr) {
          for (int id : kBoldControls)
            SendDlgItemMessageW(window, id, WM_SETFONT, reinterpret_cast<WPARAM>(bold_), 0);
        }
      }
      for (int id : {stddlg::kNoticeNote, stddlg::kNoticeText4, stddlg::kNoticeText3})
        SendDlgItemMessageW(window, id, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
      // The array counts from 0 and the controls from 2 here: texts_[1] goes to kNoticeText2,
      // texts_[4] to kNoticeText5.
      uihelp::SetControlText(window, stddlg::kNoticeText2, texts_[1]);
      uihelp::SetControlText(window, stddlg::kNoticeText5, texts_[4]);
      uihelp::SetControlText(window, stddlg::kNoticeText4, texts_[3]);
      uihelp::SetControlText(window, stddlg::kNoticeText3, texts_[2]);
      start_ = GetTickCount();
      SetTimer(window, uidialog::kTimerId, period_, nullptr);
      return 1;
    }
    case WM_DESTROY:
      // The id must match the one given to SetTimer at WM_INITDIALOG.
      KillTimer(window, uidialog::kTimerId);
      // A parent gets WM_DESTROY before its child windows are destroyed, so the box can still be
      // read here. A template without the box, or a box left clear, leaves the flag as it was.
      if (GetDlgItem(window, uidialog::kDontShowAgain) != nullptr &&
          IsDlgButtonChecked(window, uidialog::kDontShowAgain) == BST_CHECKED) {
        showAgain_ = 0;
      }
      return 1;
    case WM_COMMAND:
      // The control's id becomes the result of DoModal. EndDialog only marks the dialog for
      // closing; the window goes after this procedure has returned.
      if (IsModalEnd(wParam)) EndDialog(window, LOWORD(wParam));
      else if (LOWORD(wParam) == uidialog::kHelpButton)
        WinHelpA(window, helpFile_.c_str(), HELP_CONTEXT, stddlg::kNoticeHelpContext);
      return 1;
    default:
      return 0;
  }
}

INT_PTR GTimedDialog::DoModal(HWND owner, const std::u16string& resourcePath) {
  if (GetOwnInstance() == nullptr) {
    GOSFactory* os = GetOSFactory();
    if (os != nullptr) SetOwnInstance(os->GetModuleHandle());
  }
  // Failing here, before the owner is disabled, leaves nothing to undo. DialogBoxParamW also
  // answers -1 when it cannot create the dialog, so callers see one failure value for both.
  if (!LoadResourceModule(resourcePath)) return -1;
  EnableWindow(owner, FALSE);
  const INT_PTR result = DialogBoxParamW(GetResourceInstance(), MAKEINTRESOURCEW(dialogId_), owner, ModalDlgProc,
                                         reinterpret_cast<LPARAM>(this));
  EnableWindow(owner, TRUE);
  // Released only after the modal loop, because the dialog is created from this module's template.
  ReleaseResourceModule();
  return result;
}

INT_PTR GTimedDialog::ModalDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* dialog = static_cast<GTimedDialog*>(uidialog::ModalObject(window, message, lParam));
  // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG brings the object;
  // answering 0 leaves them to default handling.
  if (dialog == nullptr) return 0;
  if (message == WM_INITDIALOG) dialog->window_ = window;
  const INT_PTR answer = dialog->DialogProc(window, message, wParam, lParam);
  // Comes after the handler, which still needs the object for the message being handled.
  uidialog::ForgetModalObject(window, message);
  return answer;
}

// ---- GGetStringDialog ---------------------------------------------------------------------------------

GGetStringDialog::GGetStringDialog(HWND owner, uint32_t promptId, uint16_t maxLength)
    : owner_(owner), promptId_(promptId), maxLength_(maxLength) {}

GGetStringDialog::~GGetStringDialog() = default;

namespace {

// The edit's text; false when it cannot be read.
bool EditText(HWND dialog, std::u16string& text) {
  HWND edit = GetDlgItem(dialog, stddlg::kNameEdit);
  if (edit == nullptr) return false;
  const int length = GetWindowTextLengthW(edit);
  // One unit more than the length, for the terminator: "abc" gives a length of 3, a buffer of 4
  // and 3 copied. An empty edit yields an empty text and still counts as read.
  std::vector<char16_t> buffer(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  const int copied = GetWindowTextW(edit, buffer.data(), static_cast<int>(buffer.size()));
  text.assign(buffer.data(), static_cast<size_t>(std::max(copied, 0)));
  return true;
}

// True for an empty text as well, since all_of holds on an empty range.
bool IsBlank(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' ' || c == u'\t'; });
}

}  // namespace

INT_PTR GGetStringDialog::DialogProc(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      std::u16string prompt;
      if (uihelp::LoadResourceString(promptId_, prompt) > 0) uihelp::SetControlText(window_, stddlg::kNamePrompt, prompt);
      // A maximum of 0 leaves the edit's own limit in place.
      if (maxLength_ != 0) SendDlgItemMessageW(window_, stddlg::kNameEdit, EM_LIMITTEXT, maxLength_, 0);
      // The edit starts without a name, and EN_CHANGE enables the button once there is something
      // other than spaces and tabs.
      EnableWindow(GetDlgItem(window_, IDOK), FALSE);
      break;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == stddlg::kNameEdit && HIWORD(wParam) == EN_CHANGE) {
        std::u16string text;
        const bool named = EditText(window_, text) && !IsBlank(text);
        EnableWindow(GetDlgItem(window_, IDOK), named ? TRUE : FALSE);
      } else if (id == IDOK || id == IDCANCEL) {
        std::u16string text;
        // Read before EndDialog, while the edit exists. Cancel stores the text too, so only the
        // result of DoModal tells whether the name was accepted; an empty edit leaves the earlier
        // text.
        if (EditText(window_, text) && !text.empty()) text_ = text;
        EndDialog(window_, id);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

// Answers IDOK or IDCANCEL from the dialog, or -1 when it cannot be created. Unlike the notice, it
// loads no module of its own but uses the resource instance uihelp supplies.
INT_PTR GGetStringDialog::DoModal() {
  return DialogBoxParamW(uihelp::GetResourceInstance(), MAKEINTRESOURCEW(stddlg::kNameDialog), owner_, GetStrDlgProc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR GGetStringDialog::GetStrDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* dialog = static_cast<GGetStringDialog*>(uidialog::ModalObject(window, message, lParam));
  if (dialog == nullptr) return 0;
  // Set before forwarding, because DialogProc takes no window argument and reaches its controls
  // through window_.
  if (message == WM_INITDIALOG) dialog->window_ = window;
  const INT_PTR answer = dialog->DialogProc(message, wParam, lParam);
  uidialog::ForgetModalObject(window, message);
  return answer;
}

// ---- GTimedJobStorageNotice ---------------------------------------------------------------------------

int GTimedJobStorageNotice::Show(const GJobStorageNoticeTexts& texts) {
  // The order fixes the places: the printer becomes the heading, the port text 2, the user text 3,
  // the job name text 4 and the location text 5.
  GTimedDialog dialog(stddlg::kNoticeDialog, stddlg::kNoticePeriod, texts.printer, texts.port, texts.user,
                      texts.jobName, texts.location);
  dialog.SetHelpFile(texts.helpFile);
  // The result is not looked at: if the dialog cannot open, the flag returned below is the one the
  // object started with.
  dialog.DoModal(nullptr, texts.resourcePath);
  return dialog.GetShowAgain();
}

GTimedJobStorageNotice& GTimedJobStorageNotice::Instance() {
  static GTimedJobStorageNotice notice;
  return notice;
}
