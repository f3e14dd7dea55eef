/*
 * Hands out two constant tables of class entries as spans; the arrays have static storage, so a
 * caller may keep a span for the whole run.
 */
#include "graphics/cmdclasses.h"

#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "graphics/passthru.h"

namespace {
// Because of constinit the entries are complete before any dynamic initializer runs, so
// registering during start-up is possible.
constinit const GClassEntry kCommandClasses[] = {
    GCommandComposite::ClassEntry(),
    GPassThroughCommand::ClassEntry(),
    GDownloadHeaderCommand::ClassEntry(),
    GDocumentStart::ClassEntry(),
    GDocumentEnd::ClassEntry(),
    GPageStart::ClassEntry(),
    GPageEnd::ClassEntry(),
    GNullCommand::ClassEntry(),
    GJobAbort::ClassEntry(),
    GErrorCommand::ClassEntry(),
    GNoCommand::ClassEntry(),
};
constinit const GClassEntry kGraphicsLibraryCommands[] = {
    GManualDuplexFirstHalf::ClassEntry(),
};
}  // namespace

std::span<const GClassEntry> CommandClassEntries() { return kCommandClasses; }
std::span<const GClassEntry> GraphicsLibraryCommandEntries() { return kGraphicsLibraryCommands; }
