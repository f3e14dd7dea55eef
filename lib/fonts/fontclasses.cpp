#include "fonts/fontclasses.h"

#include "fonts/textesc.h"
#include "fonts/textstr.h"

namespace {
const GClassEntry kFontClasses[] = {
    GTextString::ClassEntry(),
    GTextEscapements::ClassEntry(),
};
}  // namespace

std::span<const GClassEntry> FontClassEntries() { return kFontClasses; }
