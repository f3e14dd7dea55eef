#include "filters/filterclasses.h"

#include "filters/diskcomp.h"
#include "filters/faceup.h"
#include "filters/letterhead.h"
#include "filters/reverse.h"
#include "filters/lastpage.h"
#include "filters/copypage.h"

namespace {
const GClassEntry kFilterClasses[] = {
    GCommandCompositeOnDisk::ClassEntry(),
    GFaceUpFilter::ClassEntry(),
    GLetterheadFilter::ClassEntry(),
    GReverseFilter::ClassEntry(),
    GLastPageFilter::ClassEntry(),
    GCopyPageFilter::ClassEntry(),
};
}  // namespace

std::span<const GClassEntry> FilterClassEntries() { return kFilterClasses; }
