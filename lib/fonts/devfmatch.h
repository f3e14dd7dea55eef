#pragma once
// Whether a printer-resident font can stand in for a font of the job: the rule the back-ends apply to
// each description of the printer's font lists.
#include "fonts/fontmetr.h"

class GDeviceFontDescription;

// True when the description matches the job font whose metrics record is `metrics`:
// - equal weight and italic flag;
// - the text's symbol set is one the description lists, except that font types 4 to 7 take Unicode text
//   (symbol set 16) whatever they list;
// - a scalable description matches by typeface name alone (byte by byte);
// - a fixed-height one needs the font's em height (not for font types 4 to 7), unit x and y scales and
//   the same typeface name.
bool DeviceFontMatches(const GDeviceFontDescription& description, const GFontMetrics& metrics);
