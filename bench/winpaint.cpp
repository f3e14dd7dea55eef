// A picture of a 400 x 300 DLU dialog (600 x 488 pixels) with 40 controls of the usual kinds: the plain
// look painted through the engine's own drawing calls and written as a PNG.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "winplat/commctrl.h"
#include "winplat/control.h"
#include "winplat/gdicontrol.h"
#include "winplat/window.h"

namespace {

HWND Add(HWND dialog, const char16_t* className, const char16_t* text, DWORD style, RECT r, int id) {
  // Converts dialog units to pixels in place, so the width and height below have to be taken after
  // it. With the dialog's 400 units giving 600 pixels, a left of 8 becomes 12.
  MapDialogRect(dialog, &r);
  return CreateWindowExW(0, reinterpret_cast<LPCWSTR>(className), reinterpret_cast<LPCWSTR>(text),
                         WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// Eight rows of five controls: label, edit, combo box, check box, push button; a list box, trackbar,
// scroll bar and up-down in place of some of them.
HWND BuildDialog() {
  HWND dialog = winplat::control::CreateClassWindow(u"benchdialog", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
  RECT size{0, 0, 400, 300};
  // The dialog has to exist first, because the mapping depends on its font; only then can it get
  // its size in pixels.
  MapDialogRect(dialog, &size);
  MoveWindow(dialog, 0, 0, size.right, size.bottom, FALSE);
  // Five controls in each of eight rows take the ids 100 to 139.
  int id = 100;
  for (int row = 0; row < 8; ++row) {
    const int y = 8 + row * 36;
    Add(dialog, u"Static", u"&Setting name:", SS_LEFT | (row == 3 ? WS_DISABLED : 0), RECT{8, y + 2, 70, y + 10}, id++);
    Add(dialog, u"Edit", u"Some text", WS_BORDER, RECT{74, y, 150, y + 12}, id++);
    if (row == 2) {
      HWND list = Add(dialog, u"ListBox", u"", WS_BORDER, RECT{156, y, 236, y + 34}, id++);
      for (const char16_t* item : {u"First", u"Second", u"Third", u"Fourth"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      SendMessageW(list, LB_SETCURSEL, 2, 0);
    } else {
      // The height of 60 units includes the drop-down list; the closed box is lower, so it does
      // not reach into the next row, 36 units down.
      HWND combo = Add(dialog, u"ComboBox", u"", CBS_DROPDOWNLIST, RECT{156, y, 236, y + 60}, id++);
      for (const char16_t* item : {u"Letter", u"A4", u"Legal"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      // The choice goes round with the row: row 4 shows A4, row 5 Legal.
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(row % 3), 0);
    }
    if (row == 5) {
      HWND track = Add(dialog, TRACKBAR_CLASSW, u"", TBS_HORZ, RECT{242, y, 320, y + 16}, id++);
      // The range is set before the position, as a trackbar holds its position within the range.
      SendMessageW(track, TBM_SETRANGE, TRUE, MAKELONG(0, 10));
      SendMessageW(track, TBM_SETPOS, TRUE, 4);
    } else {
      HWND box = Add(dialog, u"Button", u"&Option", BS_AUTOCHECKBOX, RECT{242, y, 320, y + 10}, id++);
      SendMessageW(box, BM_SETCHECK, row % 2 == 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    if (row == 6) Add(dialog, u"ScrollBar", u"", SBS_VERT, RECT{380, y, 390, y + 34}, id++);
    else if (row == 7) Add(dialog, UPDOWN_CLASSW, u"", 0, RECT{330, y, 340, y + 14}, id++);
    else Add(dialog, u"Button", u"&Button", row == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, RECT{330, y, 392, y + 14}, id++);
  }
  return dialog;
}

void BM_RenderDialog(benchmark::State& state) {
  // The dialog is built once outside the loop, so the time holds the painting and the PNG alone.
  HWND dialog = BuildDialog();
  // The process id keeps benchmarks running at the same time apart; within one process each
  // iteration writes the same file again.
  const std::string path = "/tmp/bench_winpaint_" + std::to_string(::getpid()) + ".png";
  for (auto _ : state) {
    if (!winplat::gdi::control::RenderWindow(dialog, path)) {
      state.SkipWithError("RenderWindow failed");
      // Leaves only the loop, so the file and the window are still cleaned up below.
      break;
    }
  }
  std::remove(path.c_str());
  // Called while the handle is still valid, before the window is destroyed.
  winplat::gdi::control::ForgetWindow(dialog);
  winplat::control::DestroyClassWindow(dialog);
}
BENCHMARK(BM_RenderDialog)->Unit(benchmark::kMillisecond);

}  // namespace
