#pragma once
// Headless windows inside the platform: made and destroyed by the property sheets for their pages.
#include <string>

#include "winplat/window.h"

namespace winplat::detail {

// A new window with that parent (or none), text and dialog procedure (or none).
HWND CreateHeadlessWindow(HWND parent, const std::u16string& text, DLGPROC dialogProc);
void DestroyHeadlessWindow(HWND window);
// The window's text, empty for a window that does not exist.
std::u16string HeadlessWindowText(HWND window);

}  // namespace winplat::detail
