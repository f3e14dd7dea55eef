#pragma once
// The caps command: the user-interface library loaded as the spooler loads it, asked for its device
// capabilities on the default printer, and the answers printed as a readable table.
#include <string>
#include <vector>

#include "options.h"

namespace drvhost {

// The capability code of a name ("DC_PAPERS", "papers", any case) or a number; -1 when unknown.
int CapabilityCode(const std::string& text);

// The names of the capabilities caps knows, as a user types them: "fields", "papers", ... (DC_ left off,
// lower case); the driver's own help hints have a number only.
std::vector<std::string> CapabilityNames();

// The message for a capability CapabilityCode does not know, with the names that work.
std::string UnknownCapability(const std::string& text);

// Runs the caps command with the driver data file and the library at these paths. The platform's state
// goes where the platform keeps it. Answers the text to print, or false with a one-line message.
bool RunCaps(const Options& options, const std::string& modelFile, const std::string& uiLibrary, std::string* out,
             std::string* error);

}  // namespace drvhost
