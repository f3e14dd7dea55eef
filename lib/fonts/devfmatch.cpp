/*
 * Compares one printer font description with a job font's metrics through early rejections: weight
 * and italic, then symbol set, then size, scales and name.
 */
#include "fonts/devfmatch.h"

#include <algorithm>

#include "printer/devfont.h"

namespace {
constexpr int32_t kUnicodeSymbolSet = 16;

// Font types 4 to 7 (the DIMM fonts) take Unicode text and any height.
bool MatchesFreely(int32_t fontType) { return fontType >= 4 && fontType <= 7; }
}  // namespace

bool DeviceFontMatches(const GDeviceFontDescription& description, const GFontMetrics& metrics) {
  if (description.GetWeight() != metrics.weight) return false;
  if (description.GetItalic() != (metrics.italic ? 1 : 0)) return false;
  const std::vector<int32_t>& sets = description.GetSymbolSets();
  const bool listed = std::find(sets.begin(), sets.end(), metrics.symbolSet) != sets.end();
  const bool free = MatchesFreely(description.GetFontType());
  if (!listed && !(free && metrics.symbolSet == kUnicodeSymbolSet)) return false;
  // A scalable font is decided here, so its height and the job font's scales play no part.
  if (description.IsScalable() != 0) return description.GetTypefaceName() == metrics.typefaceName;
  // Types 4 to 7 skip only this height test; an xScale of 0.5 still fails below.
  if (!free && description.GetHeight() != metrics.emHeight) return false;
  return metrics.xScale == 1.0f && metrics.yScale == 1.0f && description.GetTypefaceName() == metrics.typefaceName;
}
