#pragma once
// Internal: the one FreeType library of the engine, used under the font lock.
#include <ft2build.h>
#include FT_FREETYPE_H

namespace wingdi {

FT_Library FreeTypeLocked();

}  // namespace wingdi
