#pragma once
// The registration list of the persistent classes of fonts and text, in their registration order. A
// library registers it after the core and settings lists.
#include <span>

#include "core/object.h"

std::span<const GClassEntry> FontClassEntries();

// ---- Class ids of fonts and TrueType readers ---------------------------------------------------------------
namespace classid {
inline constexpr ClassId kFont = 851;            // abstract, not registered
inline constexpr ClassId kFontImp = 852;         // abstract, not registered
inline constexpr ClassId kTTFontFile = 859;
inline constexpr ClassId kGlyphSource = 866;     // abstract, not registered
inline constexpr ClassId kTTFontReader = 860;    // abstract, not registered
inline constexpr ClassId kGlyphCache = 869;
inline constexpr ClassId kGlyphCacheNode = 870;
inline constexpr ClassId kTTTableCache = 872;
inline constexpr ClassId kTTImageReader = 880;   // the reader over a font image in memory
}  // namespace classid
