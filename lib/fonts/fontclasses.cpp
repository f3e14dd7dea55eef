/*
 * Builds the constant table of class entries for the text, glyph-cache and TrueType classes and
 * hands it out as a span, which stays usable because the table lives as long as the program.
 */
#include "fonts/fontclasses.h"

#include "fonts/dlface.h"
#include "fonts/textesc.h"
#include "fonts/textgfx.h"
#include "fonts/ttfentry.h"
#include "fonts/textstr.h"
#include "fonts/ttcache.h"
#include "fonts/ttimage.h"

namespace {
const GClassEntry kFontClasses[] = {
    GTextString::ClassEntry(),
    GTextEscapements::ClassEntry(),
    GTTTableCache::ClassEntry(),
    GGlyphCache::ClassEntry(),
    GGlyphCacheNode::ClassEntry(),
    GTTImageReader::ClassEntry(),
    GTTFontFile::ClassEntry(),
    GTextStringGraphic::ClassEntry(),
    GDownloadFace::ClassEntry(),
};
}  // namespace

std::span<const GClassEntry> FontClassEntries() { return kFontClasses; }
