/*
 * Keeps the chain classes' registration entries in one constant-initialized table and hands it out
 * as a non-owning span over static storage.
 */
#include "printer/chainclasses.h"

#include "printer/periphcomp.h"
#include "printer/pjl.h"
#include "printer/printer.h"
#include "printer/proxy.h"

namespace {
constinit const GClassEntry kChainClasses[] = {
    GPeripheralComposite::ClassEntry(),
    GPeripheralProxy::ClassEntry(),
    GPrinter::ClassEntry(),
    GPJL::ClassEntry(),
};
}  // namespace

std::span<const GClassEntry> ChainClassEntries() { return kChainClasses; }
