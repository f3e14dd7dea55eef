#include "filters/filterclasses.h"

#include "filters/diskcomp.h"
#include "filters/faceup.h"
#include "filters/chromalis.h"
#include "filters/reduce.h"
#include "filters/watermark.h"

namespace {
const GClassEntry kFilterClasses[] = {
    GCommandCompositeOnDisk::ClassEntry(),
    GFaceUpFilter::ClassEntry(),
    GWatermarkFilter::ClassEntry(),
    GChromalisFilter::ClassEntry(),
    GReducingFilter::ClassEntry(),
};
}  // namespace

std::span<const GClassEntry> FilterClassEntries() { return kFilterClasses; }
