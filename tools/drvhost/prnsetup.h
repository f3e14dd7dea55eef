#pragma once
// A printer set up as the user-interface library leaves it after installation: the default DEVMODE of
// this driver stored with the printer, and the printer-wide settings in their printer-data stores, with
// the installed options of one entry of the model. The graphics library then builds its own job settings
// from them.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class GObject;

namespace drvhost {

// `model` is the driver data file's bytes; `modelEntry` names the entry of the model whose installed
// options (its physical settings) the printer takes. False, with a one-line message, when anything fails.
bool InstallPrinterDefaults(const std::u16string& printer, std::span<const uint8_t> model,
                            const std::string& modelEntry, std::string* error);

// The printer's DEVMODE with its settings changed by `change` (given the job settings tree), as a program
// gets one from the driver's DEVMODE classes: the whole 1172 bytes with the settings blob. False, with a
// one-line message, when anything fails.
bool MakeJobDevMode(const std::u16string& printer, std::span<const uint8_t> model,
                    const std::function<void(GObject* settings)>& change, std::vector<uint8_t>* devMode,
                    std::string* error);

// The DEVMODE `from` (the printer's when empty) with its settings changed by `change`, as MakeJobDevMode
// makes it. False, with a one-line message, when anything fails.
bool ChangeDevMode(const std::u16string& printer, std::span<const uint8_t> model, std::span<const uint8_t> from,
                   const std::function<void(GObject* settings)>& change, std::vector<uint8_t>* devMode,
                   std::string* error);

// Hands `read` the printer-wide store of that id (none when the printer has none). False, with a one-line
// message, when the printer or the model cannot be had.
bool ReadPrinterStore(const std::u16string& printer, std::span<const uint8_t> model, int32_t storeId,
                      std::string* error, const std::function<void(GObject* store)>& read);

// Hands `read` the printer-wide store of that id as the printer's jobs find it: one the printer lacks, or
// whose data does not read (damaged), is made anew as the printer's set-up makes it and written back, and
// `remade` says so. False, with a one-line message, when the printer or the model cannot be had.
bool ReadJobStore(const std::u16string& printer, std::span<const uint8_t> model, int32_t storeId, bool* remade,
                  std::string* error, const std::function<void(GObject* store)>& read);

// Has the driver mend what of an installed printer's own data does not read, before a run's commands use
// it (datamend::MendPrinterData: the Quick Set pools and the watermark list keep what still reads, their
// damaged bytes kept beside them; installed options and a default DEVMODE that are missing or do not read
// whole are made anew), and tells what it found and did: `told` gets a line for the user for each (none
// when all reads). False, with a one-line message, when a list cannot be read or what was made anew could
// not be written back; a printer or model that cannot be had is left to the commands.
bool MendPrinterData(const std::u16string& printer, std::span<const uint8_t> model, std::vector<std::string>* told,
                     std::string* error);

// Hands `read` the printer settings the model gives the printer (its lists of papers, media types, ...).
// False, with a one-line message, when the printer or the model cannot be had.
bool ReadPrinterSettings(const std::u16string& printer, std::span<const uint8_t> model, std::string* error,
                         const std::function<void(GObject* settings)>& read);

}  // namespace drvhost
