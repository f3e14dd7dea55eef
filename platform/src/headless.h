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
// A page's dialog inside the sheet's window: made from the template of the instance's resource file (an
// empty dialog without a template; the title as its text when the template has no caption), shown,
// then WM_INITDIALOG with the init parameter. Null with a last error when the template is missing or
// damaged.
HWND CreatePageDialog(HINSTANCE instance, LPCWSTR templateName, HWND sheet, DLGPROC procedure, LPARAM initParam,
                      const std::u16string& title);
// The caption and the resource id of a page's template (empty and 0 when it has none or cannot be read);
// the last error stays as it was.
std::u16string PageTemplateCaption(HINSTANCE instance, LPCWSTR templateName, WORD& id);

}  // namespace winplat::detail

namespace winplat::control {
struct Action;
}
namespace winplat::detail {
// Drops the cursors loaded from a data-only module that is unloaded.
void ForgetModuleCursors(HMODULE module);
// One action of a plan on a dialog (not the sheet's own ShowPage and Help): empty, or why it failed.
std::string RunAction(HWND dialog, const winplat::control::Action& action);
// Whether two texts name one thing by the naming rule of controls.
bool SameName(std::u16string_view a, std::u16string_view b);
}  // namespace winplat::detail
