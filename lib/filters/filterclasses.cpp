/*
 * Gathers the class entries of the page filters and the on-disk composite in one constant table
 * and hands it out as a span, ready for the class factory.
 */
#include "filters/filterclasses.h"

#include "filters/diskcomp.h"
#include "filters/faceup.h"
#include "filters/covers.h"
#include "filters/emulmarg.h"
#include "filters/fitsize.h"
#include "filters/nup.h"
#include "filters/scalepg.h"
#include "filters/symdup.h"
#include "filters/letterhead.h"
#include "filters/reverse.h"
#include "filters/lastpage.h"
#include "filters/copypage.h"
#include "filters/chromalis.h"
#include "filters/reduce.h"
#include "filters/watermark.h"
#include "filters/aafilter.h"
#include "filters/booklet.h"
#include "filters/mandup.h"

namespace {
// The array takes its length from the list, so adding a class needs just its include and a line
// here; keep the order of the existing entries, because registration follows it.
const GClassEntry kFilterClasses[] = {
    GCommandCompositeOnDisk::ClassEntry(),
    GFaceUpFilter::ClassEntry(),
    GScalePageFilter::ClassEntry(),
    GFitToSizeFilter::ClassEntry(),
    GNupFilter::ClassEntry(),
    GEmulateMarginsFilter::ClassEntry(),
    GSymetricalDuplexFilter::ClassEntry(),
    GFrontCoverFilter::ClassEntry(),
    GBackCoverFilter::ClassEntry(),
    GLetterheadFilter::ClassEntry(),
    GReverseFilter::ClassEntry(),
    GLastPageFilter::ClassEntry(),
    GCopyPageFilter::ClassEntry(),
    GWatermarkFilter::ClassEntry(),
    GChromalisFilter::ClassEntry(),
    GReducingFilter::ClassEntry(),
    GAAFilter1::ClassEntry(),
    GAAFilter2::ClassEntry(),
    GBookletFilter::ClassEntry(),
    GManualDuplexFilter::ClassEntry(),
};
}  // namespace

// The span points into static storage, so a caller may keep it without copying the entries.
std::span<const GClassEntry> FilterClassEntries() { return kFilterClasses; }
