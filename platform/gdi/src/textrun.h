#pragma once
// Internal: one text call as a DC journals it (device space), and the string objects the engine hands a
// driver for it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fonts.h"

namespace wingdi {

struct TextRun {
  std::shared_ptr<Realization> font;
  std::vector<HGLYPH> glyphs;
  std::vector<POINTL> positions;  // each glyph's origin, device pixels
  std::u16string characters;      // as the program gave them (glyph indices with SO_GLYPHINDEX_TEXTOUT)
  FLONG accel = 0;
  ULONG charInc = 0;
  RECTL background{};             // the box of the string
  std::optional<RECTL> opaque;    // painted with the background colour first
  std::vector<RECTL> extra;       // underline and strikeout
  COLORREF color = 0, backgroundColor = 0xFFFFFF;
  DWORD codePage = 1252;
};

// A string object for a driver over a run moved by (dx, dy); deleted with DeleteStringObject.
STROBJ* NewStringObject(const TextRun& run, LONG dx, LONG dy);
void DeleteStringObject(STROBJ* string);
// The driver is to hear of the realization's end (DrvDestroyFont) once it has seen it.
void HandOverFont(Realization& realization, const std::shared_ptr<DriverLibrary>& library);
// A DC goes: its realizations die (their drivers hear of it) before its device does.
struct DrawContext;
void ReleaseDcFonts(DrawContext& draw);
// Font escapes of ExtEscape (GETFACENAME, DOWNLOADFACE and QUERYESCSUPPORT of them) to the driver's
// DrvFontManagement with the DC's realized font; nullopt for any other escape.
std::optional<int> FontEscape(HDC dc, const std::shared_ptr<Device>& device, SURFOBJ* surface, int escape,
                              int inputSize, LPCSTR input, int outputSize, LPSTR output);

}  // namespace wingdi

namespace wingdi {

// The run's glyphs (moved by dx, dy) as a one-bit bitmap, ink 0 on white (1), cut to `window`; `at`
// receives where its top-left pixel lies. Null when no ink falls in the window.
std::shared_ptr<Surface> ComposeText(const TextRun& run, LONG dx, LONG dy, const RECTL& window, RECTL& at);

}  // namespace wingdi
