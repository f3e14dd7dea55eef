#pragma once
// The sample document's page of text: lines in the workstation's fonts as an application draws them
// (samplegdi.h), each at a baseline position of the page, all within 3300 dots of the top left corner.
// TrueType faces (DejaVu Sans, Serif Bold and Sans Mono at several sizes) go to the printer as outlines;
// two lines ask DejaVu Sans for bold and for italic; Greek and Cyrillic come from the same faces, CJK from
// the Droid fallback font; one line carries its own advances; one is small (8 points); and two lines ask
// for the printer's resident fonts by their names, one selected by name, one by its PCL template. The
// page is the same on every run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drvhost {

// One line of the page.
struct TextLine {
  std::string file;       // the font file
  std::string faceName;   // the name asked for when it is not the font's own family
  int points = 0;         // the size in points
  int16_t weight = 0;     // asked for, 0 for the face's own
  bool italic = false;    // asked for
  int16_t x = 0;          // the first character's origin on the baseline, in dots
  int16_t y = 0;
  std::u16string text;
  int16_t spacing = 0;    // the line's own advance from character to character (0: the font's)
};

// The lines, from the top of the page down.
const std::vector<TextLine>& TextPageLines();

}  // namespace drvhost
