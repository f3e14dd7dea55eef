#include "core/attrclasses.h"

#include "core/attrib.h"
#include "core/custsize.h"
#include "core/dispstr.h"
#include "core/enumattr.h"
#include "core/optcodes.h"
#include "core/state.h"
#include "core/valattr.h"

namespace {
const GClassEntry kSettingsClasses[] = {
    GAttributeComposite::ClassEntry(),
    GState::ClassEntry(),
    GRangeAttribute::ClassEntry(),
    GValueAttribute::ClassEntry(),
    GEnumAttribute::ClassEntry(),
    GCustomMediaSize::ClassEntry(),
    GStringAttribute::ClassEntry(),
    GDisplayString::ClassEntry(),
    GDisplayStringAttribute::ClassEntry(),
    GValue32Attribute::ClassEntry(),
    GBookletComposite::ClassEntry(),
    GOptMediaComposite::ClassEntry(),
    GMarginPool::ClassEntry(),
};
}  // namespace

std::span<const GClassEntry> SettingsClassEntries() { return kSettingsClasses; }
