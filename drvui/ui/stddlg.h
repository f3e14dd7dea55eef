#pragma once
// Two small stand-alone dialogs: GTimedDialog, the stored-job notice that the print path shows on a
// thread of its own (dialog 11540 with five texts), and GGetStringDialog, the name entry of the Quick
// Sets (dialog 11511). Neither has wrappers; both are made, run once and deleted by their callers.
// GTimedJobStorageNotice shows the stored-job notice of the document events with a GTimedDialog.
#include <cstdint>
#include <string>

#include "winnt40/prnenvui.h"
#include "winplat/types.h"
#include "winplat/window.h"
#include "winplat/wingdi.h"

namespace stddlg {
// The notice dialog and its controls: the bold heading (text 1), the port line (text 2), the rich edit
// lines of texts 3 and 4, the rich edit line under them, and the location line (text 5).
constexpr uint16_t kNoticeDialog = 11540;
constexpr int kNoticeHeading = 11541;
constexpr int kNoticeText3 = 11542;
constexpr int kNoticeText4 = 11543;
constexpr int kNoticeText2 = 11544;
constexpr int kNoticeNote = 11545;
constexpr int kNoticeText5 = 11546;
// The notice's timer period (milliseconds) and its help context.
constexpr uint16_t kNoticePeriod = 10;
constexpr ULONG_PTR kNoticeHelpContext = 435;
// The bold weight of the notice's rich edit lines.
constexpr LONG kBoldWeight = 700;
// The name dialog of the Quick Sets: its prompt label and its edit.
constexpr uint16_t kNameDialog = 11511;
constexpr int kNamePrompt = 11513;
constexpr int kNameEdit = 11514;
}  // namespace stddlg

class GTimedDialog {
 public:
  GTimedDialog(uint16_t dialogId, uint16_t timerPeriod, std::u16string text1, std::u16string text2,
               std::u16string text3, std::u16string text4, std::u16string text5);
  GTimedDialog(const GTimedDialog&) = delete;
  GTimedDialog& operator=(const GTimedDialog&) = delete;
  // Deletes the bold font.
  virtual ~GTimedDialog();

  virtual INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Loads the resource module (counted), runs the dialog over the owner (disabled meanwhile) and releases
  // the module: the dialog's result, -1 when the module does not load.
  INT_PTR DoModal(HWND owner, const std::u16string& resourcePath);
  void SetHelpFile(const std::string& path) { helpFile_ = path; }
  // 0 when the user ticked "Don't show this message again.", else 1.
  int GetShowAgain() const { return showAgain_; }
  HWND GetHwnd() const { return window_; }

  static INT_PTR ModalDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  uint16_t dialogId_;
  HWND window_ = nullptr;
  int showAgain_ = 1;
  uint16_t period_;
  DWORD start_ = 0;
  std::u16string texts_[5];
  std::string helpFile_;
  HFONT bold_ = nullptr;
};

class GGetStringDialog {
 public:
  // `maxLength` 0: no limit.
  GGetStringDialog(HWND owner, uint32_t promptId, uint16_t maxLength);
  GGetStringDialog(const GGetStringDialog&) = delete;
  GGetStringDialog& operator=(const GGetStringDialog&) = delete;
  virtual ~GGetStringDialog();

  virtual INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam);

  // IDOK or IDCANCEL (-1 when the dialog could not be made).
  INT_PTR DoModal();
  const std::u16string& GetText() const { return text_; }
  HWND GetHwnd() const { return window_; }

  static INT_PTR GetStrDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  HWND owner_;
  HWND window_ = nullptr;
  std::u16string text_;
  uint32_t promptId_;
  uint16_t maxLength_;
};

// The stored-job notice of the document events as the timed notice dialog, run on the resource module of
// the texts' environment; 0 when the user asked not to see it again.
class GTimedJobStorageNotice final : public MJobStorageNotice {
 public:
  int Show(const GJobStorageNoticeTexts& texts) override;
  static GTimedJobStorageNotice& Instance();
};
