#include "filters/filterclasses.h"

#include "filters/diskcomp.h"
#include "filters/faceup.h"

namespace {
const GClassEntry kFilterClasses[] = {
    GCommandCompositeOnDisk::ClassEntry(),
    GFaceUpFilter::ClassEntry(),
};
}  // namespace

std::span<const GClassEntry> FilterClassEntries() { return kFilterClasses; }
