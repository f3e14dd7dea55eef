#include "runtime/datamend.h"

#include <memory>
#include <string>
#include <vector>

#include "core/attrids.h"
#include "core/dataprox.h"
#include "runtime/devmode.h"
#include "runtime/osfactry.h"
#include "runtime/prnenv.h"
#include "runtime/prnident.h"
#include "winplat/errors.h"
#include "winplat/spooler.h"

namespace datamend {
namespace {

// Whether the spooler keeps a default DEVMODE for the printer (one that is not whole it does not hand out).
bool HasStoredDevMode(HANDLE printer) {
  const std::vector<uint64_t> record = ReadPrinterInfo2(printer);
  return !record.empty() && reinterpret_cast<const PRINTER_INFO_2W*>(record.data())->pDevMode != nullptr;
}

// Whether the printer's own data reads whole: its installed options and its default DEVMODE.
void Reads(GPrinterEnvironment* environment, HANDLE printer, bool* options, bool* devMode) {
  *options = static_cast<bool>(environment->LoadNumberedStore(attrid::kPhysicalSettings));
  *devMode = HasStoredDevMode(printer) && GDevModeNT(environment, printer).IsStoredDamaged() == 0;
}

// The key path of a store in the user's registry ("???\<root>\<key>\<value>"), empty for another name.
std::u16string UserStoreKey(const std::u16string& store) {
  const size_t keyStart = store.find(u'\\', store.find(u'\\') + 1);
  const size_t keyEnd = store.rfind(u'\\');
  if (keyStart == std::u16string::npos || keyEnd == std::u16string::npos || keyEnd <= keyStart) return {};
  return store.substr(keyStart + 1, keyEnd - keyStart - 1);
}

}  // namespace

Report MendPrinterData(GPrinterEnvironment* environment, HANDLE printer) {
  Report report;
  GOSFactory* os = GetOSFactory();
  if (environment == nullptr || os == nullptr) return report;
  report.printerSets = liststore::MendQuickSetPool(environment, liststore::kQuickSetPool);
  // The user's store is looked at only where its key is: reading it would make the key.
  const std::u16string userStore = environment->GetLocalQuickSetPoolName();
  const std::u16string userKey = UserStoreKey(userStore);
  if (!userKey.empty() && os->UserKeyExists(userKey) != 0) {
    report.userSetsLooked = true;
    report.userSets = liststore::MendQuickSetPool(environment, userStore);
  }
  // Shared data the printer lacks (a printer the driver did not install) is made by the driver's readers
  // as the set-up makes it; only one that is stored and does not read is mended here.
  uint32_t length = 0;
  if (!environment->LoadNumberedStore(attrid::kSharedUIData) &&
      os->ReadChunkedBlob(environment, GDataStoreProxy::NumberedName(attrid::kSharedUIData), nullptr, 0, &length) != 0) {
    report.watermarksLooked = true;
    std::unique_ptr<GAttributeComposite> defaults(environment->BuildPrinterSettings());
    report.watermarks =
        liststore::MendWatermarkList(environment, environment->BuildStore(attrid::kSharedUIData, defaults.get()));
  }
  // The installed options and the printer-wide data that are stored and do not read as what they are keep
  // their bytes beside them before they are made anew (or written back as they read).
  const std::pair<int32_t, MendedStore*> stores[] = {{attrid::kPhysicalSettings, &report.options},
                                                      {attrid::kPrinterWideData, &report.printerWide}};
  for (const auto& [id, mended] : stores) {
    if (environment->LoadNumberedStore(id) ||
        os->ReadChunkedBlob(environment, GDataStoreProxy::NumberedName(id), nullptr, 0, &length) == 0) {
      continue;
    }
    std::unique_ptr<GAttributeComposite> defaults(environment->BuildPrinterSettings());
    *mended = environment->MendNumberedStore(id, environment->BuildStore(id, defaults.get()));
  }
  // Looked at first without writing anything: a printer whose data reads is left as it is.
  bool optionsRead = false;
  bool devModeRead = false;
  Reads(environment, printer, &optionsRead, &devModeRead);
  report.optionsReset = report.options.damaged && !report.options.recovered;
  if (optionsRead && devModeRead) return report;
  report.optionsReset = !optionsRead || report.optionsReset;
  report.devModeRemade = !devModeRead;
  // The driver makes anew what does not read and writes it back; a DEVMODE the spooler no longer has is
  // written here.
  if (environment->LoadDevMode({}) == 1 && !HasStoredDevMode(printer)) environment->StoreDefaultDevMode();
  bool optionsWritten = false;
  bool devModeWritten = false;
  Reads(environment, printer, &optionsWritten, &devModeWritten);
  // Stored options that did not read and could not be kept or written are the mend's to tell: nothing is
  // written over them here.
  if (report.options.damaged && !report.options.written) optionsWritten = true;
  if (optionsWritten && devModeWritten) return report;
  report.remadeWritten = false;
  // The cause is that of the write itself, made once more and taken as it fails: the reads and size
  // queries after the first attempt left errors of their own.
  DWORD cause = ERROR_SUCCESS;
  if (!optionsWritten) {
    std::unique_ptr<GAttributeComposite> defaults(environment->BuildPrinterSettings());
    GObject* made = defaults != nullptr ? defaults->FindById(attrid::kPhysicalSettings) : nullptr;
    SetLastError(ERROR_SUCCESS);
    if (made != nullptr && environment->SaveNumberedStore(made) == 0) cause = GetLastError();
  }
  if (cause == ERROR_SUCCESS && !devModeWritten) {
    SetLastError(ERROR_SUCCESS);
    if (environment->StoreDefaultDevMode() == 0) cause = GetLastError();
  }
  report.remadeCause = cause;
  return report;
}

}  // namespace datamend
