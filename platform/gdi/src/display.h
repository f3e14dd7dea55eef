#pragma once
// Internal: the one display of the engine (its capabilities and colour scheme) and the rasters of
// top-level windows that window DCs draw on.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine.h"
#include "winplat/wingdi.h"

namespace wingdi {

// The display's capabilities: 96 dots per inch, 32 bits per pixel.
const GDIINFO& DisplayInfo();
// A colour of the scheme; none for an index it does not have.
std::optional<COLORREF> SchemeColor(int index);
// The size of a top-level window's raster; 0 x 0 when it has none.
SIZEL WindowRasterSize(HWND top);
// Part of a top-level window's raster as 0x00RRGGBB pixels, rows `stride` bytes apart; false when the
// window has no raster or the area is not inside it.
bool ReadWindowArea(HWND top, const RECT& area, uint32_t* out, ptrdiff_t stride);

}  // namespace wingdi
