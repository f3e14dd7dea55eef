#pragma once
// Internal: the font objects of programs (HFONT) and their realizations on DCs.
#include <memory>
#include <vector>

#include "dcdraw.h"
#include "fonts.h"

namespace wingdi {

// A font object: its LOGFONTW and its realizations, one per DC, transform and resolution.
struct FontObject {
  LOGFONTW logFont{};
  bool stock = false;  // DeleteObject leaves it
  struct Entry {
    const void* owner = nullptr;  // the DC's drawing state
    Affine transform;
    SIZE resolution{0, 0};
    std::shared_ptr<Realization> realization;
  };
  std::vector<Entry> realizations;
};

bool IsFontObject(HGDIOBJ object);
// The LOGFONTW of a font object (the engine lock held); false for another handle.
bool FontLogFontLocked(HGDIOBJ object, LOGFONTW& logFont);
// SelectObject and DeleteObject of a font: the previous font / TRUE. A deleted font that DCs still hold
// lives on until the last of them lets it go; its realizations die with it.
HGDIOBJ SelectFont(HDC dc, HGDIOBJ font);
BOOL DeleteFontObject(HGDIOBJ font);
// The realization of the DC's font for its current transform; null when no face can be had.
std::shared_ptr<Realization> RealizeForDc(const DcAccess& dc);
// The logical-to-device transform text takes from the DC: without GM_ADVANCED only the scales of the
// axes, so that text stays upright whichever way the axes point.
Affine TextTransformLocked(const DcState& state);
// The LOGFONTW of the DC's font (the default font's when it selected none).
LOGFONTW DcFontLocked(const DcState& state);
// DEFAULT_GUI_FONT: 8 points at the display's resolution.
HGDIOBJ StockGuiFont();

}  // namespace wingdi
