/*
 * Builds a table of class entries at compile time and hands it out as a span that stays valid
 * because the table is static.
 */
#include "runtime/paperclasses.h"

#include "runtime/formtray.h"
#include "runtime/media.h"
#include "runtime/paperdev.h"

namespace {
constinit const GClassEntry kPaperClasses[] = {
    GTray::ClassEntry(),
    GMedia::ClassEntry(),
    GMediaPool::ClassEntry(),
    GBin::ClassEntry(),
    GPaperHandlingDevice::ClassEntry(),
    GFormToTrayDatabase::ClassEntry(),
    GFormToTrayAssociation::ClassEntry(),
};
}  // namespace

std::span<const GClassEntry> PaperClassEntries() { return kPaperClasses; }
