#pragma once
// The sample document as an application draws it: GDI calls on a device context (pens, brushes, paths,
// clip regions and a clip path, device-independent bitmaps, text in the engine's fonts of the faces the
// text page's lines name), in the page's coordinates: device units of 600 dpi from the top left of the
// printable area.
#include <vector>

#include "winplat/wingdi.h"

namespace drvhost {

// Draws the sample page (0 .. kSamplePages - 1) and the mark of its number on the DC, whose device
// coordinates put the page's top left at `origin`; the DC's state is left as it was. False when a call fails.
bool DrawSamplePageOnDC(HDC dc, int page, int number, POINT origin);

// The parts of a sample page that the printer draws differently from the engine on purpose, in page
// coordinates: hatch cells are scaled by the printer to its resolution, the engine draws 8 x 8 pixels.
std::vector<RECT> SampleLeftOut(int page);

}  // namespace drvhost
