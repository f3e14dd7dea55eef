/*
 * Keeps two constant tables of class entries and hands each out as a read-only span. An entry
 * comes from the static ClassEntry() of its class, and a caller that walks a span meets the
 * entries in table order. Nothing is registered here; that is left to the caller of the two
 * functions.
 */
#include "core/attrclasses.h"

#include "core/assoc.h"
#include "core/attrib.h"
#include "core/custsize.h"
#include "core/dispstr.h"
#include "core/enumattr.h"
#include "core/localeinfo.h"
#include "core/optcodes.h"
#include "core/modelrec.h"
#include "core/state.h"
#include "core/valattr.h"

namespace {
// constinit makes the compiler build the table before any code runs, so another static initialiser
// may read it at startup. A ClassEntry() that cannot be evaluated at compile time is a build error
// here. A new settings class needs a row in this table to be part of the span.
constinit const GClassEntry kSettingsClasses[] = {
    GLocaleInfo::ClassEntry(),
    GBinaryData::ClassEntry(),
    GAttributeComposite::ClassEntry(),
    GState::ClassEntry(),
    GConfiguration::ClassEntry(),
    GRangeAttribute::ClassEntry(),
    GValueAttribute::ClassEntry(),
    GEnumAttribute::ClassEntry(),
    MPersistentAssociation::ClassEntry(),
    MAssociationList::ClassEntry(),
    GCustomMediaSize::ClassEntry(),
    GStringAttribute::ClassEntry(),
    GPersistableLong::ClassEntry(),
    GPersistableULong::ClassEntry(),
    GDisplayString::ClassEntry(),
    GDisplayStringAttribute::ClassEntry(),
    GValue32Attribute::ClassEntry(),
    GBookletComposite::ClassEntry(),
    GOptMediaComposite::ClassEntry(),
    GCapabilities::ClassEntry(),
    GResourceMapping::ClassEntry(),
    GResourceMappingList::ClassEntry(),
    GSelectionString::ClassEntry(),
    GMarginPool::ClassEntry(),
    GPMDVersionInfo::ClassEntry(),
};

// Kept apart from the table above so that a caller can register the settings classes without this
// entry.
constinit const GClassEntry kUserInterfaceRecords[] = {
    GPMLDescriptor::ClassEntry(),
};
}  // namespace

// The span points into the static table and takes its length from it, so it stays valid for the
// life of the program and grows with the table.
std::span<const GClassEntry> SettingsClassEntries() { return kSettingsClasses; }
// Same rule as above: a view of static storage that the caller neither frees nor copies.
std::span<const GClassEntry> UserInterfaceRecordEntries() { return kUserInterfaceRecords; }
