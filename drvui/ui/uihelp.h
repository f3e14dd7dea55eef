#pragma once
// Helpers that every page, dialog, wrapper and rule of the property sheets shares: the resource module
// of the user interface (dialogs, strings, bitmaps), its strings, the message box and control texts.
#include <cstdint>
#include <string>

#include "winplat/types.h"

namespace uihelp {

// The resource module that the sheets' texts come from (set by the plug-in entry when it loads the
// module, cleared when it frees it); none until then.
void SetResourceInstance(HMODULE module);
HMODULE GetResourceInstance();

// String `id` of the resource module (at most 255 characters) into text: its length, 0 (and an empty
// text) when the string or the module is missing.
int LoadResourceString(uint32_t id, std::u16string& text);

// The first translation {language, code page} of a module's version information; {0, 0} without one.
struct GTranslation {
  uint16_t language = 0;
  uint16_t codePage = 0;
};
GTranslation FirstTranslation(HMODULE module);

// MessageBoxW with the owner, text, caption and style; for a resource module in a right-to-left code page
// (Hebrew 1255, Arabic 1256) the box reads right to left. Answers MessageBoxW's answer.
int ShowMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style);

// Sets the text of the dialog's control only when it differs from the current text; true when the
// control has the text afterwards.
bool SetControlText(HWND dialog, int controlId, const std::u16string& text);

}  // namespace uihelp
