#pragma once
// A DEVMODE whose settings carry the print command's own choices written straight where the document sheet
// keeps them, whatever the sheet would take together: the DEVMODE an application may hand the driver (one
// saved long ago, or made by a program of its own), for the tests of the graphics library's page filters and
// raster paths over such DEVMODEs. The print command itself sets these choices on the sheet.
#include <string>

#include "options.h"

namespace drvhost {

// The options with their print-dialog choices made into a DEVMODE as devmode makes it, the print command's
// own choices (page order, pages-per-sheet order and borders, scale, fit to paper, covers, booklet, the last
// sheet's paper, rendering mode, raster compression) written into its settings, the DEVMODE saved in
// `folder`, and answered as options that print it (`devmode` set, those choices cleared); face-up delivery
// stays an option. Sets up the printer of the options. False, with a message, when anything fails.
bool WithSettingsDevMode(const Options& options, const std::string& modelFile, const std::string& folder,
                         Options* printing, std::string* error);

// The DEVMODE file `from` (one a sheet wrote, say) with the print command's own choices of `choices` written
// into its settings as WithSettingsDevMode writes them, saved as `out`; the printer of the options is set
// up in the platform's state for it. False, with a message, when anything fails.
bool WriteSettingsIntoDevMode(const Options& choices, const std::string& modelFile, const std::string& from,
                              const std::string& out, std::string* error);

}  // namespace drvhost
