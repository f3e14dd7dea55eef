#pragma once
// The install and remove commands: the printer added and deleted through the spooler, which hands the
// user-interface library its printer events.
#include <string>

#include "options.h"
#include "winplat/spooler.h"

namespace drvhost {

// Adds the printer (its driver entry first) and describes what the installation left in its data: the
// bookkeeping values, the installed options of the printer-wide store and the watermarks. With an agent's
// answers file, the agent's window runs during the installation (the driver asks it what the printer has
// installed) and the listing says whether it was asked and what it answered.
bool RunInstall(const std::string& modelFile, const std::string& uiLibrary, const std::string& agentFile,
                std::string* out, std::string* error);
// The same with the driver of the model that --printer names ("5150", "5150dt", "5150dtn"), whose entry's
// (ModelEntryName) installed options the user-interface library takes, from the driver data file of
// `language`: the listing names them. The others install the 5150dtn's PCL XL printer.
bool RunInstall(const std::string& modelFile, const std::string& uiLibrary, const std::string& agentFile,
                const std::string& printerModel, Language language, std::string* out, std::string* error);
bool RunInstall(const std::string& modelFile, const std::string& uiLibrary, std::string* out, std::string* error);
// Adds the printer through the spooler as install does: the driver entry named after the model entry
// (whose installed options the user-interface library takes), then the printer, whose events let the
// library set it up. The open printer, or null with a one-line message.
HANDLE AddPrinterThroughSpooler(const std::string& modelFile, const std::string& uiLibrary,
                                const std::string& modelEntry, std::string* error);
// Whether the configuration tree an installation is to import can be read; false with a message that
// says why not.
bool ReadableConfigTree(const std::string& path, std::string* error);
// After the installation from the configuration tree at `path`: empty when the import took every line of
// it; else the message that refuses the tree, naming every line not taken (by its number and text, as the
// exchange library read the tree at the import and the import kept them in the printer's data) and
// why: a line that is no feature, one outside physical/ and printing/, a second line of one feature, one
// whose feature the driver has not or whose value it does not take (as the import writes them into the
// printer's data), a tray the printer has not installed, and printing lines that nothing imported.
std::string RefusedConfigLines(const std::string& path);
// When the installation's listing shows no configuration import although a tree was given: the line that
// says so and why (an import takes the tree's printing settings only after its physical ones, and dates
// only an import of printing settings).
std::string UnimportedConfigTree(const std::string& path, const std::string& listing);
// Whether the job defaults that the installed printer took from the configuration tree at `path` print, as
// `devmode` answers them: empty when they do; else why not and the tree's lines that stand in the way (the
// lines whose change alone lets them print, else every line that sets the paper, its tray and type or
// two-sided printing). `refused` says whether they were refused (else they could not be made).
std::string RefusedConfigDefaults(const std::string& path, const std::string& modelFile, const std::string& uiLibrary,
                                  const std::string& printerModel, Language language, bool* refused);
// Whether the platform's spooler has the printer installed.
bool PrinterInstalled();
// Whether the state holds a printer whose record does not read (its key there, under any name, without a
// printer the spooler opens): damaged, never a printer that was not installed.
bool PrinterRecordDamaged();
// Whether a key line of the machine's registry file that did not read holds lines of a printer's record or
// of its data (a line the spooler or the driver's set-up writes there): such a line may be the printer's.
bool UnreadPrinterLines();
// Whether the printer was installed by `install`: the driver initialised it (it has the UUID the
// installation gave it), so that it holds installed options of its own.
bool PrinterInitialized();
// The key lines of the machine's registry file that did not read (kept in it as found) in words, each with
// the copy of the file kept aside; empty when every key line reads.
std::string UnreadKeyLinesWords();
// Deletes the printer, installed as that model ("5150", ...) and page language, which the listing names;
// an error when it is not installed. Without them, the 5150dtn's PCL XL printer is named.
bool RunRemove(const std::string& printerModel, Language language, std::string* out, std::string* error);
bool RunRemove(std::string* out, std::string* error);
// The name of a page language in the listings: "PCL XL", "PCL 5e" or "PostScript".
const char* LanguageName(Language language);
// What the spooler did not do and why, from its last error: a state folder on a read-only or full disk is
// named as such ("the spooler refused the printer: the state folder is read-only (error 19)").
std::string SpoolerFailure(const std::string& what, unsigned long error);

}  // namespace drvhost
