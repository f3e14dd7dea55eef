#pragma once
// A printer's own data that does not read, mended before it is used, as the driver's readers of it would
// mend it on their own: the Quick Set pools and the watermark list keep what still reads (liststore), the
// installed options and the default DEVMODE are made anew from the model. Whoever plays the spooler calls
// it once before a run's work and tells the user what the report says; the words are its own.
#include <cstdint>

#include "runtime/liststore.h"
#include "runtime/prnenv.h"
#include "winplat/types.h"

class GPrinterEnvironment;

namespace datamend {

// What MendPrinterData found and did.
struct Report {
  liststore::Mended printerSets;   // the printer's Quick Set pool
  bool userSetsLooked = false;     // the user has a pool of his own (its key is there), looked at too
  liststore::Mended userSets;      // the user's own Quick Set pool
  bool watermarksLooked = false;   // the shared data is stored and did not read whole
  liststore::MendedWatermarks watermarks;
  MendedStore options;             // the installed options, where they were stored and did not read
  MendedStore printerWide;         // the printer-wide data, where it was stored and did not read
  bool optionsReset = false;       // the installed options did not read and were made anew
  bool devModeRemade = false;      // the default DEVMODE did not read and was made anew
  bool remadeWritten = true;       // the options and the DEVMODE made anew were written back
  DWORD remadeCause = 0;           // why they were not
};

// Mends the printer's data on a printer opened for administration: first the lists (a pool that does not
// read whole keeps the sets that read, the user's own pool where the user has one likewise; shared data
// that does not read whole is made anew with the user's own watermarks that still read), each kept beside
// its store before anything is written over it and never written over where it cannot be read; then,
// looked at first without writing anything, installed options and a default DEVMODE that are missing or
// do not read whole are made anew as the printer's set-up makes them and written back.
Report MendPrinterData(GPrinterEnvironment* environment, HANDLE printer);

}  // namespace datamend
