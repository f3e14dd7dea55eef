#pragma once
// The commands that ask the user-interface library for DEVMODEs and property sheets, loaded as the
// spooler and applications load it, on the default printer:
//   devmode     the DEVMODE an application gets without a dialog (the file's, or the driver's default,
//               with the print options in its public fields, merged by the library);
//   convert     the driver's default DEVMODE, or the file's converted;
//   check       whether the file's DEVMODE prints on the printer, with the library's message;
//   properties  the document sheet (or with --device the device sheet) closed with OK, its pages listed
//               with their dialogs, controls and shown tips.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "options.h"

namespace drvhost {

// Runs the options' command (devmode, convert, check or properties) with the driver data file and the
// library at these paths. Answers the text to print, or false with a one-line message; `declined`, when
// given, says whether check answered that the DEVMODE does not print, and `refused` whether devmode
// refused the choices the options name (a paper source that cannot take the media type); `done` what the
// command kept for good (the device sheet's settings saved, the DEVMODE file written), empty for nothing.
bool RunUICommand(const Options& options, const std::string& modelFile, const std::string& uiLibrary, std::string* out,
                  std::string* error, bool* declined = nullptr, bool* refused = nullptr, std::string* done = nullptr);

// The DEVMODE of the options' print-dialog choices as the devmode command makes it, on the printer the run
// sets up (`setUp` false: the run has set it up already): the driver's default (or that of --devmode) from
// the library, the choices that only the driver's settings carry written where the document sheet writes
// them, the public fields merged by the library, and the driver's check of the whole, as `check` makes it.
// False with a message; `refused` when the options are refused (the check's message, or a media type the
// model does not have). `note` receives what the driver says of a DEVMODE made that prints otherwise than
// it asks (empty when nothing).
bool MakeDialogDevMode(const Options& options, const std::string& modelFile, const std::string& uiLibrary,
                       std::vector<uint8_t>* devMode, std::string* error, bool* refused, bool setUp = true,
                       std::string* note = nullptr);

// The driver's check of a DEVMODE, as `check` asks it, on the printer the run has set up: false with the
// driver's message and `refused` when it does not print; `note` receives what the driver says of one that
// prints otherwise than it reads (empty when nothing).
bool CheckDevModePrints(const Options& options, const std::string& modelFile, const std::string& uiLibrary,
                        const std::vector<uint8_t>& devMode, std::string* error, bool* refused,
                        std::string* note = nullptr);

// Every message box shown and modal dialog ended since those counts of the platform's records: caption,
// text (a dialog's controls) and the answer given; the boxes of `leftOut` (by their place in the record)
// are not listed.
std::string ShownDialogs(size_t firstBox, size_t firstDialog, const std::set<size_t>& leftOut = {});

// The DEVMODE of a file: the file must hold what its own size fields say, and no more than 64 KB and the
// driver's extra bytes it gives. False with a message.
bool ReadDevModeFile(const std::string& path, std::vector<uint8_t>* devMode, std::string* error);

// The DEVMODE paper code of a host paper name, 0 when unknown.
int16_t DevModePaperCode(const std::string& name);

}  // namespace drvhost
