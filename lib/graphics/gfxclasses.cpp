#include "graphics/gfxclasses.h"

#include "graphics/color.h"
#include "graphics/dither.h"
#include "graphics/paint.h"
#include "graphics/palette.h"

namespace {
const GClassEntry kGraphicsClasses[] = {
    GRGBColor::ClassEntry(),
    GColorPaint::ClassEntry(),
    GPaletteTable::ClassEntry(),
    GDitherMatrix::ClassEntry(),
};
}  // namespace

std::span<const GClassEntry> GraphicsClassEntries() { return kGraphicsClasses; }
