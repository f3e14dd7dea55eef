#include "prnsetup.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/attrib.h"
#include "core/dataprox.h"
#include "core/objstream.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "core/wmrecord.h"
#include "install.h"
#include "runtime/liststore.h"
#include "runtime/osfactnt.h"
#include "runtime/prnenv.h"
#include "runtime/prnident.h"
#include "winplat/errors.h"
#include "winplat/spooler.h"

namespace drvhost {

namespace {

// Whether the spooler keeps a default DEVMODE for the printer (one that is not whole it does not hand out).
bool HasStoredDevMode(HANDLE printer) {
  const std::vector<uint64_t> record = ReadPrinterInfo2(printer);
  return !record.empty() && reinterpret_cast<const PRINTER_INFO_2W*>(record.data())->pDevMode != nullptr;
}

// The printer environment the set-up works through, on a printer opened for administration.
class SetupEnvironment final : public GPrinterEnvironment, public MUserInterfaceView, public MDeviceView {
 public:
  // The printer's model is the name of its driver, as the user-interface library takes it: a driver
  // named for a variant of the model gives that variant's installed options.
  SetupEnvironment(const std::u16string& printer, HANDLE handle) : handle_(handle) {
    std::u16string driver = GPrinterIdentity(handle, printer, 0).GetDriverName();
    SetModelName(driver);
    SetNames(printer, std::move(driver), u"");
  }
  MDeviceView* GetDeviceInterface() override { return this; }
  MUserInterfaceView* GetUIInterface() override { return this; }
  void Deactivate() override {}
  std::unique_ptr<GPrinterIdentity> GetIdentity() override {
    return std::make_unique<GPrinterIdentity>(handle_, GetPrinterName(), GetDriverName(), GetPortName(), 0);
  }
  HANDLE GetPrinterHandle() override { return handle_; }

 private:
  HANDLE handle_;
};

// OS services for the set-up when the process has none: printer data through the environment's handle.
class SetupOSServices final : public GOSFactoryNT {
 public:
  explicit SetupOSServices(HANDLE printer) : printer_(printer) {}
  HANDLE GetPrinterHandle(GDriverContextBase*) override { return printer_; }

 private:
  HANDLE printer_;
};

// The physical settings (365) of the model entry, merged into the settings' own.
bool MergeEntryOptions(GDriverContext& context, GObject* settings, const std::string& entryName) {
  GObject* printerSettings = context.GetPrinterSettings();
  GObject* entries = printerSettings != nullptr ? printerSettings->FindById(attrid::kVariants) : nullptr;
  GObject* physical = settings != nullptr ? settings->FindById(attrid::kPhysicalSettings) : nullptr;
  if (entries == nullptr || physical == nullptr) return false;
  std::unique_ptr<GIterator> it = entries->CreateIterator();
  while (it && it->Next()) {
    GObject* entry = it->Current();
    auto* name = FindKind<GStringAttribute>(entry, attrid::kVariantName);
    if (name == nullptr || name->GetString() != entryName) continue;
    GObject* merged = FindKind<GAttributeComposite>(FindKind<GAttributeComposite>(entry, attrid::kJobSettings),
                                                    attrid::kPhysicalSettings);
    if (merged == nullptr) return false;
    std::unique_ptr<GIterator> values = merged->CreateIterator();
    while (values && values->Next()) {
      GObject* value = values->Current();
      // In its place: a value moved behind the recorded configuration sources would be found after
      // their snapshots' values.
      if (physical->ReplaceById(value->GetId(), value) == 0) physical->AddChild(value->DeepCopy());
    }
    return true;
  }
  return false;
}

// The name of a watermark record; empty without one.
std::string RecordName(GObject* record) {
  auto* name = FindKind<GStringAttribute>(record, attrid::kWatermarkEntryName);
  return name != nullptr ? name->GetString() : std::string();
}

// Mends the printer-wide store of shared data (which holds the watermark list) when it is stored and does
// not read whole. False, with the message in `error`, when it could not be mended.
bool MendWatermarkList(SetupEnvironment& env, std::vector<std::string>* told, std::string* error) {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr || env.LoadNumberedStore(attrid::kSharedUIData)) return true;
  const std::u16string store = GDataStoreProxy::NumberedName(attrid::kSharedUIData);
  uint32_t length = 0;
  // A store the printer lacks (a printer the driver did not install) is made by the driver, as before.
  if (os->ReadChunkedBlob(&env, store, nullptr, 0, &length) == 0) return true;
  // A list that is there and cannot be read is no list to make anew: nothing is written over it.
  std::vector<uint8_t> bytes;
  if (!os->ReadStoreBytes(&env, store, &bytes)) {
    *error = SpoolerFailure("the printer's watermark list cannot be read; nothing is written over it, and the runs "
                            "use the built-in watermarks",
                            ERROR_CANTREAD);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  const std::u16string keptAs = os->SetAsideStore(&env, store, bytes);
  if (keptAs.empty()) {
    const DWORD cause = GetLastError();
    told->push_back("the printer's watermark list did not read");
    *error = SpoolerFailure("its damaged bytes could not be kept aside, and nothing was written over them", cause);
    return false;
  }
  // The list as the printer's set-up makes it, with the user's own records that still read whole and
  // whose every field is one a watermark can have.
  std::unique_ptr<GAttributeComposite> defaults(env.BuildPrinterSettings());
  SetLastError(ERROR_SUCCESS);
  GCountedPtr made = env.MakeStore(attrid::kSharedUIData, defaults.get());
  DWORD cause = GetLastError();
  GObject* list = made ? made->FindById(attrid::kWatermarkList) : nullptr;
  const auto* sizes = FindKind<GRangeAttribute>(env.GetPrinterSettings(), attrid::kWatermarkSizeRange);
  size_t kept = 0;
  if (list != nullptr) {
    std::vector<std::string> names;
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it && it->Next()) names.push_back(RecordName(it->Current()));
    for (const GCountedPtr& record : liststore::WatermarksIn(bytes)) {
      const std::string name = RecordName(record.Get());
      if (std::find(names.begin(), names.end(), name) != names.end() || !wmrecord::IsWithinBounds(record.Get(), sizes))
        continue;
      names.push_back(name);
      list->AddChild(record->DeepCopy());
      ++kept;
    }
    SetLastError(ERROR_SUCCESS);
    if (kept != 0 && env.SaveNumberedStore(made.Get()) == 0) cause = GetLastError();
  }
  const bool written = static_cast<bool>(env.LoadNumberedStore(attrid::kSharedUIData));
  std::string text = "the printer's watermark list did not read";
  if (written) {
    text += "; it was made anew with the built-in watermarks";
    if (kept != 0) {
      text += ", and the user's " + std::to_string(kept) +
              (kept == 1 ? " watermark that still reads is" : " watermarks that still read are") + " kept";
    }
  }
  text += "; the stored bytes are kept as the printer's data " + WideToNarrow(keptAs);
  told->push_back(text);
  if (written) return true;
  *error = SpoolerFailure("the watermark list made anew could not be written back", cause);
  return false;
}

// Mends a stored Quick Set pool that does not read whole and tells what it found and did (`whose`: the
// pool's owner as the message names it, "the printer's" or "the user's"; `where`: where its damaged
// bytes are kept). False, with the message in `error`, when the pool cannot be read or was not mended.
bool MendQuickSets(SetupEnvironment& env, const std::u16string& store, const std::string& whose,
                   const std::string& where, std::vector<std::string>* told, std::string* error) {
  const liststore::Mended pool = liststore::MendQuickSetPool(&env, store);
  if (pool.unreadable) {
    *error = SpoolerFailure(whose + " Quick Sets cannot be read; nothing is written over them, and no Quick Set can "
                                    "be saved",
                            pool.cause);
    return false;
  }
  if (!pool.damaged) return true;
  const std::u16string keptName = pool.keptAs.substr(pool.keptAs.rfind(u'\\') + 1);
  told->push_back(whose + " Quick Sets did not read whole: " + std::to_string(pool.kept) +
                  (pool.kept == 1 ? " that reads is" : " that read are") + " kept, the damaged one" +
                  (pool.lost == 1 ? "" : "s") + " left out" +
                  (pool.keptAs.empty() ? std::string() : "; the stored bytes are kept as " + where + " " + WideToNarrow(keptName)));
  if (pool.written) return true;
  *error = SpoolerFailure(pool.keptAs.empty() ? "the damaged Quick Sets could not be kept aside, and nothing was "
                                                "written over them"
                                              : "the Quick Sets that read could not be written back",
                          pool.cause);
  return false;
}

// Runs `work` on a printer environment of the printer with the model installed, under OS services of
// its own when the process has none.
bool WithEnvironment(const std::u16string& printer, std::span<const uint8_t> model, std::string* error,
                     const std::function<bool(SetupEnvironment& env, HANDLE handle)>& work) {
  std::u16string name = printer;
  PRINTER_DEFAULTSW defaults{};
  defaults.DesiredAccess = PRINTER_ALL_ACCESS;
  HANDLE handle = nullptr;
  if (!OpenPrinterW(name.data(), &handle, &defaults)) {
    *error = "the spooler does not open the printer";
    return false;
  }
  std::unique_ptr<SetupOSServices> own;
  if (GetOSFactory() == nullptr) own = std::make_unique<SetupOSServices>(handle);  // registers itself
  bool ok = false;
  {
    SetupEnvironment env(printer, handle);
    GCountedPtr restored = RestoreFromBytes(model, kBinaryKind);
    if (!restored || env.InstallModel(*restored) != 1) {
      *error = "the driver data file holds no printer model";
    } else {
      ok = work(env, handle);
    }
  }
  own.reset();
  ClosePrinter(handle);
  return ok;
}

}  // namespace

bool InstallPrinterDefaults(const std::u16string& printer, std::span<const uint8_t> model,
                            const std::string& modelEntry, std::string* error) {
  return WithEnvironment(printer, model, error, [&](SetupEnvironment& env, HANDLE handle) {
    // The printer's defaults, as the environment builds them for a printer without a DEVMODE of its own.
    env.LoadDevMode({});
    GCountedPtr settings(env.CreateJobSettings());
    auto* tree = settings.As<GAttributeComposite>();
    std::vector<uint8_t> devMode(GDevModeBase::TotalSize());
    if (tree == nullptr || !MergeEntryOptions(env, tree, modelEntry)) {
      *error = "the printer model has no entry " + modelEntry;
      return false;
    }
    if (env.CommitSettings(tree, 1) != 1 || env.GetDevModeObject() == nullptr ||
        env.GetDevModeObject()->CopyOut(devMode) != 1) {
      *error = "the printer's settings were not stored";
      return false;
    }
    PRINTER_INFO_2W info{};
    info.pDevMode = reinterpret_cast<DEVMODEW*>(devMode.data());
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    if (SetPrinterW(handle, 2, reinterpret_cast<LPBYTE>(&info), 0) == FALSE) {
      *error = "the spooler did not take the printer's DEVMODE";
      return false;
    }
    return true;
  });
}

bool ReadPrinterStore(const std::u16string& printer, std::span<const uint8_t> model, int32_t storeId,
                      std::string* error, const std::function<void(GObject* store)>& read) {
  return WithEnvironment(printer, model, error, [&](SetupEnvironment& env, HANDLE) {
    GCountedPtr store = env.LoadNumberedStore(storeId);
    read(store.Get());
    return true;
  });
}

bool ReadJobStore(const std::u16string& printer, std::span<const uint8_t> model, int32_t storeId, bool* remade,
                  std::string* error, const std::function<void(GObject* store)>& read) {
  return WithEnvironment(printer, model, error, [&](SetupEnvironment& env, HANDLE) {
    *remade = !env.LoadNumberedStore(storeId);
    if (env.LoadDevMode({}) != 1) {
      *error = "the driver does not take the printer's DEVMODE";
      return false;
    }
    GCountedPtr settings(env.CreateJobSettings());
    read(settings ? settings->FindById(storeId) : nullptr);
    return true;
  });
}

bool MendPrinterData(const std::u16string& printer, std::span<const uint8_t> model, std::vector<std::string>* told,
                     std::string* error) {
  // Whether the printer's own data reads whole: its installed options and its default DEVMODE.
  const auto reads = [](SetupEnvironment& env, HANDLE handle, bool* options, bool* devMode) {
    *options = static_cast<bool>(env.LoadNumberedStore(attrid::kPhysicalSettings));
    *devMode = HasStoredDevMode(handle) && GDevModeNT(&env, handle).IsStoredDamaged() == 0;
  };
  bool ran = false;
  std::string unavailable;
  const bool mended = WithEnvironment(printer, model, &unavailable, [&](SetupEnvironment& env, HANDLE handle) {
    ran = true;
    // A Quick Set pool that does not read whole keeps the sets that read: its bytes are kept beside it,
    // then those sets are written back; the user's own pool, where the user has one, likewise. Shared
    // data (its watermark list) that does not read whole is made anew as the printer's set-up makes it,
    // with the user's own watermarks that still read in its bytes; those bytes are kept beside it before
    // anything is written over them.
    std::vector<std::string> failures;
    std::string failure;
    if (!MendQuickSets(env, liststore::kQuickSetPool, "the printer's", "the printer's data", told, &failure))
      failures.push_back(failure);
    // The user's store ("???\<root>\<key>\<value>") is looked at only where its key is: reading it
    // would make the key.
    const std::u16string userStore = env.GetLocalQuickSetPoolName();
    const size_t keyStart = userStore.find(u'\\', userStore.find(u'\\') + 1);
    const size_t keyEnd = userStore.rfind(u'\\');
    GOSFactory* os = GetOSFactory();
    if (os != nullptr && keyStart != std::u16string::npos && keyEnd > keyStart &&
        os->UserKeyExists(userStore.substr(keyStart + 1, keyEnd - keyStart - 1)) != 0 &&
        !MendQuickSets(env, userStore, "the user's", "the user's registry value", told, &failure)) {
      failures.push_back(failure);
    }
    if (!MendWatermarkList(env, told, &failure)) failures.push_back(failure);
    for (const std::string& line : failures) *error += (error->empty() ? "" : "; ") + line;
    const bool poolWritten = failures.empty();
    // Looked at first without writing anything: a printer whose data reads is left as it is.
    bool optionsRead = false;
    bool devModeRead = false;
    reads(env, handle, &optionsRead, &devModeRead);
    if (optionsRead && devModeRead) return poolWritten;
    // The driver makes anew what does not read and writes it back; a DEVMODE the spooler no longer has
    // is written here.
    if (env.LoadDevMode({}) == 1 && !HasStoredDevMode(handle)) env.StoreDefaultDevMode();
    if (!optionsRead) {
      told->push_back(
          "the printer's installed options did not read and were reset to the model's: check them on the "
          "Configure page of the device sheet");
    }
    if (!devModeRead) {
      told->push_back(
          "the printer's default settings (its DEVMODE) did not read and were made anew from the model and the "
          "installed options");
    }
    bool optionsWritten = false;
    bool devModeWritten = false;
    reads(env, handle, &optionsWritten, &devModeWritten);
    if (optionsWritten && devModeWritten) return poolWritten;
    // The cause is that of the write itself, made once more and taken as it fails: the reads and size
    // queries after the first attempt left errors of their own.
    DWORD cause = ERROR_SUCCESS;
    if (!optionsWritten) {
      std::unique_ptr<GAttributeComposite> defaults(env.BuildPrinterSettings());
      GObject* made = defaults != nullptr ? defaults->FindById(attrid::kPhysicalSettings) : nullptr;
      SetLastError(ERROR_SUCCESS);
      if (made != nullptr && env.SaveNumberedStore(made) == 0) cause = GetLastError();
    }
    if (cause == ERROR_SUCCESS && !devModeWritten) {
      SetLastError(ERROR_SUCCESS);
      if (env.StoreDefaultDevMode() == 0) cause = GetLastError();
    }
    *error += (error->empty() ? "" : "; ") +
              SpoolerFailure("what was made anew could not be written back, and is made anew again in each run", cause);
    return false;
  });
  // A printer or model that cannot be had is left to the commands, which say why.
  return mended || !ran;
}

bool ReadPrinterSettings(const std::u16string& printer, std::span<const uint8_t> model, std::string* error,
                         const std::function<void(GObject* settings)>& read) {
  return WithEnvironment(printer, model, error, [&](SetupEnvironment& env, HANDLE) {
    read(env.GetPrinterSettings());
    return true;
  });
}

bool MakeJobDevMode(const std::u16string& printer, std::span<const uint8_t> model,
                    const std::function<void(GObject* settings)>& change, std::vector<uint8_t>* devMode,
                    std::string* error) {
  return ChangeDevMode(printer, model, {}, change, devMode, error);
}

bool ChangeDevMode(const std::u16string& printer, std::span<const uint8_t> model, std::span<const uint8_t> from,
                   const std::function<void(GObject* settings)>& change, std::vector<uint8_t>* devMode,
                   std::string* error) {
  return WithEnvironment(printer, model, error, [&](SetupEnvironment& env, HANDLE) {
    if (env.LoadDevMode(from) != 1) {
      *error = "the driver does not take the DEVMODE";
      return false;
    }
    GDevModeNT* dm = env.GetDevModeObject();
    GAttributeComposite* held = dm != nullptr ? dm->GetSettings() : nullptr;
    GCountedPtr settings(held != nullptr ? held->DeepCopy() : nullptr);
    auto* tree = settings.As<GAttributeComposite>();
    if (tree == nullptr) {
      *error = "the printer has no DEVMODE of this driver";
      return false;
    }
    change(tree);
    devMode->assign(GDevModeBase::TotalSize(), 0);
    if (dm->Store(tree) != 1 || dm->CopyOut(*devMode) != 1) {
      *error = "the job's settings do not fit a DEVMODE";
      return false;
    }
    return true;
  });
}

}  // namespace drvhost
