#include "prnsetup.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/attrib.h"
#include "core/dataprox.h"
#include "core/objstream.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "install.h"
#include "runtime/datamend.h"
#include "runtime/liststore.h"
#include "runtime/osfactnt.h"
#include "runtime/prnenv.h"
#include "runtime/prnident.h"
#include "winplat/errors.h"
#include "winplat/spooler.h"
#include "winplat/lockrank.h"

namespace drvhost {

namespace {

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

// OS services for the set-up when the process has none: printer data through the handle of the
// environment that asks, so that runs on several threads each reach their own printer handle.
class SetupOSServices final : public GOSFactoryNT {
 public:
  HANDLE GetPrinterHandle(GDriverContextBase* context) override {
    auto* environment = dynamic_cast<GPrinterEnvironment*>(context);
    return environment != nullptr ? environment->GetPrinterHandle() : nullptr;
  }
};

// The set-up's OS services are one for the process while any run uses them: made by the first run that
// finds none registered and deleted when the last run ends, never under another thread's run.
class SetupServicesUse {
 public:
  SetupServicesUse() {
    std::lock_guard lock(Mutex());
    if (users_++ == 0 && GetOSFactory() == nullptr) made_ = new SetupOSServices();  // registers itself
  }
  ~SetupServicesUse() {
    std::lock_guard lock(Mutex());
    if (--users_ == 0) {
      delete made_;
      made_ = nullptr;
    }
  }
  SetupServicesUse(const SetupServicesUse&) = delete;
  SetupServicesUse& operator=(const SetupServicesUse&) = delete;

 private:
  static winplat::RankedMutex& Mutex() {
    static winplat::RankedMutex mutex{winplat::LockId::kSetupServices};
    return mutex;
  }
  static inline int users_ = 0;
  static inline SetupOSServices* made_ = nullptr;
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

// What a store's damage was where it lay in its chunks: its count, or chunks missing or damaged (`whose`:
// "its" or "their"); empty for damage in its bytes alone.
std::string DamagedChunks(bool countLost, uint32_t chunksLost, const std::string& whose) {
  std::string text;
  if (countLost) text += " (" + whose + " count was damaged)";
  if (chunksLost != 0)
    text += " (" + std::to_string(chunksLost) + (chunksLost == 1 ? " chunk of " : " chunks of ") +
            (whose == "its" ? "it" : "them") + " missing or damaged)";
  return text;
}

// The older copies of a store's damaged bytes deleted as a new one was kept, told after where the new one
// is (names without their registry path); empty when none went.
std::string LetGoText(const std::vector<std::u16string>& letGo) {
  if (letGo.empty()) return {};
  std::string names;
  for (const std::u16string& name : letGo)
    names += (names.empty() ? "" : ", ") + WideToNarrow(name.substr(name.rfind(u'\\') + 1));
  return letGo.size() == 1 ? "; the older copy " + names + " was let go"
                           : "; the older copies " + names + " were let go";
}

// What the mend of the watermark list found and did, told: a line for the user in `told`, and what
// failed in `error` (false then).
bool TellWatermarkMend(const liststore::MendedWatermarks& list, std::vector<std::string>* told, std::string* error) {
  if (list.unreadable) {
    *error = SpoolerFailure("the printer's watermark list cannot be read; nothing is written over it, and the runs "
                            "use the built-in watermarks",
                            list.cause);
    return false;
  }
  if (!list.damaged) return true;
  std::string text = "the printer's watermark list did not read";
  text += DamagedChunks(list.uncounted, list.chunksLost, "its");
  if (list.keptAs.empty()) {
    told->push_back(text);
    *error = SpoolerFailure("its damaged bytes could not be kept aside, and nothing was written over them", list.cause);
    return false;
  }
  if (list.written) {
    text += "; it was made anew with the built-in watermarks";
    if (list.kept != 0) {
      text += ", and the user's " + std::to_string(list.kept) +
              (list.kept == 1 ? " watermark that still reads is" : " watermarks that still read are") + " kept";
    }
  }
  text += "; the stored bytes are kept as the printer's data " + WideToNarrow(list.keptAs) + LetGoText(list.letGo);
  told->push_back(text);
  if (list.written) return true;
  *error = SpoolerFailure("the watermark list made anew could not be written back", list.cause);
  return false;
}

// What the mend of a Quick Set pool found and did, told (`whose`: the pool's owner as the message names
// it, "the printer's" or "the user's"; `where`: where its damaged bytes are kept). False, with the message
// in `error`, when the pool cannot be read or was not mended.
bool TellQuickSetMend(const liststore::Mended& pool, const std::string& whose, const std::string& where,
                      std::vector<std::string>* told, std::string* error) {
  if (pool.unreadable) {
    *error = SpoolerFailure(whose + " Quick Sets cannot be read; nothing is written over them, and no Quick Set can "
                                    "be saved",
                            pool.cause);
    return false;
  }
  if (!pool.damaged) return true;
  const std::u16string keptName = pool.keptAs.substr(pool.keptAs.rfind(u'\\') + 1);
  std::string text = whose + " Quick Sets did not read whole";
  text += DamagedChunks(pool.uncounted, pool.chunksLost, "their");
  text += ": " + std::to_string(pool.kept) + (pool.kept == 1 ? " that reads is" : " that read are") + " kept";
  // The sets lost as the pool's own count gives them; where that count is lost too, at least one a
  // stretch of damaged bytes.
  if (const uint32_t lost = pool.listed > pool.kept ? pool.listed - pool.kept : 0; lost != 0) {
    text += ", " + std::to_string(lost) + (lost == 1 ? " that does not read is" : " that do not read are") + " lost";
  } else if (pool.lost != 0) {
    text += ", at least " + std::to_string(pool.lost) + (pool.lost == 1 ? " that does not read is" : " that do not read are") +
            " lost";
  }
  if (!pool.keptAs.empty())
    text += "; the stored bytes are kept as " + where + " " + WideToNarrow(keptName) + LetGoText(pool.letGo);
  told->push_back(text);
  if (pool.written) return true;
  *error = SpoolerFailure(pool.keptAs.empty() ? "the damaged Quick Sets could not be kept aside, and nothing was "
                                                "written over them"
                                              : "the Quick Sets that read could not be written back",
                          pool.cause);
  return false;
}

// What the mend of a printer-wide store found and did, told (`what`: the store as the message names it,
// `made`: what became of it where it was made anew). False, with the message in `error`, when its bytes
// could not be kept or the store written back.
bool TellStoreMend(const MendedStore& store, const std::string& what, const std::string& made,
                   std::vector<std::string>* told, std::string* error) {
  if (!store.damaged) return true;
  std::string text = what + " did not read";
  text += DamagedChunks(store.countLost, store.chunksLost, "its");
  if (store.keptAs.empty()) {
    told->push_back(text);
    *error = SpoolerFailure("its damaged bytes could not be kept aside, and nothing was written over them", store.cause);
    return false;
  }
  if (store.written) text += store.recovered ? " and was written back whole as it read" : made;
  text += "; the stored bytes are kept as the printer's data " + WideToNarrow(store.keptAs) + LetGoText(store.letGo);
  told->push_back(text);
  if (store.written) return true;
  *error = SpoolerFailure("what was made anew could not be written back", store.cause);
  return false;
}

// Runs `work` on a printer environment of the printer with the model installed, under the set-up's OS
// services when the process has no others.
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
  bool ok = false;
  {
    SetupServicesUse services;
    SetupEnvironment env(printer, handle);
    GCountedPtr restored = RestoreFromBytes(model, kBinaryKind);
    if (!restored || env.InstallModel(*restored) != 1) {
      *error = "the driver data file holds no printer model";
    } else {
      ok = work(env, handle);
    }
  }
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
  bool ran = false;
  std::string unavailable;
  const bool mended = WithEnvironment(printer, model, &unavailable, [&](SetupEnvironment& env, HANDLE handle) {
    ran = true;
    // The driver mends; the host tells what it found and did.
    const datamend::Report report = datamend::MendPrinterData(&env, handle);
    std::vector<std::string> failures;
    std::string failure;
    if (!TellQuickSetMend(report.printerSets, "the printer's", "the printer's data", told, &failure))
      failures.push_back(failure);
    if (report.userSetsLooked &&
        !TellQuickSetMend(report.userSets, "the user's", "the user's registry value", told, &failure)) {
      failures.push_back(failure);
    }
    if (report.watermarksLooked && !TellWatermarkMend(report.watermarks, told, &failure)) failures.push_back(failure);
    if (!TellStoreMend(report.options, "the printer's installed options",
                       " and were reset to the model's: check them on the Configure page of the device sheet", told,
                       &failure)) {
      failures.push_back(failure);
    }
    if (!TellStoreMend(report.printerWide, "the printer's printer-wide data (its registered extensions)",
                       " and was made anew as install makes it", told, &failure)) {
      failures.push_back(failure);
    }
    for (const std::string& line : failures) *error += (error->empty() ? "" : "; ") + line;
    if (report.optionsReset && !report.options.damaged) {
      told->push_back(
          "the printer's installed options did not read and were reset to the model's: check them on the "
          "Configure page of the device sheet");
    }
    if (report.devModeRemade) {
      told->push_back(
          "the printer's default settings (its DEVMODE) did not read and were made anew from the model and the "
          "installed options");
    }
    if (report.remadeWritten) return failures.empty();
    *error += (error->empty() ? "" : "; ") +
              SpoolerFailure("what was made anew could not be written back, and is made anew again in each run",
                             report.remadeCause);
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
