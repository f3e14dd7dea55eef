#pragma once
// The print command's own options (booklet, pages-per-sheet order and borders, covers, the last sheet's
// paper, fit to paper, scale, watermark, page order, rendering mode, raster compression), which the
// print dialog's DEVMODE fields do not carry: set on the document sheet as a user sets them there.
#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "uilibrary.h"

namespace drvhost {

// The options set on the document sheet opened on `devMode`, each through the sheet's own control as a
// user sets it (as `properties --set` sets it), and the sheet closed with OK: `devMode` becomes the
// sheet's DEVMODE. A choice the sheet hides or greys, a value it does not offer, a value it changes (then
// or after a later choice) and a choice it answers with a message box are refused, as is a value that no
// page of the language's sheet offers and the DEVMODE does not hold already: false, `refused`, with the
// sheet's reason. The run has set the printer up already.
bool SetPrintOptionsOnSheet(const Options& options, const std::string& modelFile, const std::string& uiLibrary,
                            std::vector<uint8_t>* devMode, std::string* error, bool* refused);

// Whether the document sheet refuses the two-sided printing the options ask for (--duplex) on the DEVMODE
// made of them: for a paper type that cannot take two sides, or a paper size the duplex unit does not take
// (`forSize`: the driver refused two sides for the size), the Finishing page greys Print on Both Sides.
// True with the message, the sheet's reason (the tip beside it) and the options it refuses.
bool SheetRefusesTwoSided(const Options& options, const std::string& modelFile, const UILibrary& ui,
                          const std::vector<uint8_t>& devMode, std::string* error, bool forSize = false);

}  // namespace drvhost
