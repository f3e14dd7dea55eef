#pragma once
// Helpers that every page, dialog, wrapper and rule of the property sheets shares: the resource module
// of the user interface (dialogs, strings, bitmaps), its strings, the message box and control texts,
// drawing the module's bitmaps into controls, paper code checks and the glyph coverage check.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "winplat/types.h"
#include "winplat/wingdi.h"

// The version information of a module: its translations {language, code page}.
class GFileVersionInfo {
 public:
  // Reads the version information of the module's file (none: no translation).
  explicit GFileVersionInfo(HMODULE module);
  GFileVersionInfo(const GFileVersionInfo&) = delete;
  GFileVersionInfo& operator=(const GFileVersionInfo&) = delete;
  ~GFileVersionInfo();

  struct Translation {
    uint16_t language = 0;
    uint16_t codePage = 0;
  };
  // The current translation (the first), {0, 0} without version information.
  Translation GetTranslation() const { return current_; }
  uint32_t GetTranslationCount() const { return count_; }
  uint32_t GetDataSize() const { return static_cast<uint32_t>(data_.size()); }

 private:
  std::u16string path_;
  std::vector<uint8_t> data_;
  uint32_t count_ = 0;
  Translation current_;
};

namespace uihelp {

// The resource module that the sheets' texts come from: the counted module of resmod.h while one is
// loaded, else the module set here (a host or a test that loaded the file itself); none until then.
void SetResourceInstance(HMODULE module);
HMODULE GetResourceInstance();

// String `id` of the resource module (at most 255 characters) into text: its length, 0 (and an empty
// text) when the string or the module is missing.
int LoadResourceString(uint32_t id, std::u16string& text);

// The first translation {language, code page} of a module's version information; {0, 0} without one.
using GTranslation = GFileVersionInfo::Translation;
GTranslation FirstTranslation(HMODULE module);

// MessageBoxW with the owner, text, caption and style; for a resource module in a right-to-left code page
// (Hebrew 1255, Arabic 1256) the box reads right to left. Answers MessageBoxW's answer.
int ShowMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style);

// A message for a write that failed: the text `what` says what was not written, then the cause in words
// where there are words for it (WriteFailureTextId), and its number.
std::u16string WriteFailureText(uint32_t what, DWORD error);

// Typed text that the settings keep narrow: when the narrow encoding lacks some of its characters (they
// are kept as "?"), a message box names them, so that nothing typed is lost without a word. True when
// there were such characters.
bool WarnUnconvertible(HWND owner, std::u16string_view typed);

// The text of the dialog's control; empty without the control.
std::u16string GetControlText(HWND dialog, int controlId);

// Sets the text of the dialog's control only when it differs from the current text; true when the
// control has the text afterwards.
bool SetControlText(HWND dialog, int controlId, const std::u16string& text);

// Fills the rectangle (device units) with the button face.
void PaintControlBackground(HDC dc, const RECT& rect);
// {0, 0, width, height} of a bitmap of the resource module; all zero when it does not load.
RECT GetBitmapRect(uint16_t bitmapId);

// Where DrawBitmapInControl puts the bitmap, and how.
enum class BitmapAlign : int16_t { Centred = 0, LeftCentred = 1, TopCentred = 2, TopLeft = 3 };
enum class BitmapMode : int16_t {
  Plain = 0,        // copied as it is
  ButtonFace = 1,   // the control and the bitmap's own background become the button face
  Transparent = 2,  // the mask's 1 bits (or the bitmap's background) let the control show through
};
// Draws a bitmap of the resource module into a control (mask 0: made from the bitmap's background).
void DrawBitmapInControl(HWND control, uint16_t bitmapId, uint16_t maskId, BitmapAlign align, BitmapMode mode);
// Transparent drawing at (x, y) of an owner-draw device context, in the mapping of its window's context.
void DrawMaskedBitmap(HDC dc, int x, int y, uint16_t bitmapId, uint16_t maskId);

// Paper codes that the pages never offer (8 to 16, 50, 52, 59, 60, 73).
bool IsRestrictedPaperCode(int16_t code);

// Whether a character lies in a segment of a character coverage table: the 16-bit words of a TrueType
// cmap format-4 subtable from its language word on, in the machine's byte order; false for an empty
// table or a segment past its end.
bool HasGlyph(uint16_t code, std::span<const uint16_t> table);

}  // namespace uihelp
