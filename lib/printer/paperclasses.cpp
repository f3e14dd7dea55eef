/*
 * Gathers the class entries of the paper-handling classes in one table and returns a span over it,
 * valid throughout because the table is static.
 */
#include "printer/paperclasses.h"

#include "printer/formtray.h"
#include "printer/media.h"
#include "printer/paperdev.h"

namespace {
const GClassEntry kPaperClasses[] = {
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
