#pragma once
// The install and remove commands: the printer added and deleted through the spooler, which hands the
// user-interface library its printer events.
#include <string>

#include "options.h"

namespace drvhost {

// Adds the printer (its driver entry first) and describes what the installation left in its data: the
// bookkeeping values, the installed options of the printer-wide store and the watermarks. With an agent's
// answers file, the agent's window runs during the installation (the driver asks it what the printer has
// installed) and the listing says whether it was asked and what it answered.
bool RunInstall(const std::string& modelFile, const std::string& uiLibrary, const std::string& agentFile,
                std::string* out, std::string* error);
bool RunInstall(const std::string& modelFile, const std::string& uiLibrary, std::string* out, std::string* error);
// Deletes the printer; an error when it is not installed.
bool RunRemove(std::string* out, std::string* error);

}  // namespace drvhost
