#pragma once
// The sample document as an application draws it: GDI calls on a device context (pens, brushes, paths,
// clip regions and a clip path, device-independent bitmaps, text in the engine's fonts of the faces the
// text page's lines name), in the page's coordinates: units of kSampleDpi to the inch from the top left of
// the printable area, which the drawing maps onto the DC's own resolution as an application does.
#include <string>
#include <vector>

#include "winplat/wingdi.h"

namespace drvhost {

// The page's units to the inch.
constexpr int kSampleDpi = 600;

// Draws the sample page (0 .. kSamplePages - 1) and the mark of its number on the DC, whose logical
// coordinates put the page's top left at their origin, at the DC's resolution; the DC's state is left as it
// was. False when a call fails.
bool DrawSamplePageOnDC(HDC dc, int page, int number);

// A font made of a LOGFONTW as an application makes it (CreateFontIndirectW) and selected into the DC for
// the object's life; at its end the DC's font before it is selected again and the made one deleted.
class SelectedFont {
 public:
  SelectedFont(HDC dc, const LOGFONTW& font) : dc_(dc), made_(CreateFontIndirectW(&font)) {
    if (made_ != nullptr) previous_ = SelectObject(dc_, made_);
  }
  ~SelectedFont() {
    if (made_ == nullptr) return;
    SelectObject(dc_, previous_);
    DeleteObject(made_);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;
  // False when the font could not be made (nothing was selected).
  bool Made() const { return made_ != nullptr; }

 private:
  HDC dc_;
  HFONT made_;
  HGDIOBJ previous_ = nullptr;
};

// Lines that only the engine's fonts and text calls give (DejaVu Sans, 12 points at 600 dpi), in page
// coordinates below the page of text's own lines; they end the sample's page of text.
struct DcTextLine {
  LONG x = 0, y = 0;            // the first character's origin on the baseline
  std::u16string text;
  LONG escapement = 0;          // the baseline's turn counter-clockwise, tenths of a degree
  bool underline = false;
  bool strikeOut = false;
  bool opaqueBox = false;       // ETO_OPAQUE over the box kOpaqueBox (page coordinates)
  bool opaqueMode = false;      // the OPAQUE background mode
  bool glyphIndices = false;    // drawn as the font's glyph indices (ETO_GLYPH_INDEX)
};
const std::vector<DcTextLine>& DcTextLines();
// Draws the lines on the DC as an application does (CreateFontIndirectW, ExtTextOutW), black on a light grey
// background where a line asks for one; the DC's state is left as it was. False when a call fails.
bool DrawDcTextLines(HDC dc, const std::vector<DcTextLine>& lines);
constexpr RECT kOpaqueBox{280, 2840, 2200, 2960};

struct TextLine;
// The font an application asks for to draw a line of the page of text at `resolution` dots per inch: the
// face of the line's file, or the face the line names (the resident fonts' names), at the line's size,
// weight and slant. False when the line's file is none of the page's faces.
bool TextLineFont(const TextLine& line, int resolution, LOGFONTW* font);

// The parts of a sample page that the printer draws differently from the engine on purpose, in page
// coordinates: hatch cells are scaled by the printer to its resolution, the engine draws 8 x 8 pixels.
std::vector<RECT> SampleLeftOut(int page);

}  // namespace drvhost
