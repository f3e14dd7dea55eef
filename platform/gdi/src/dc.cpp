// Printer device contexts: loading a printer's graphics library, the life of its devices, documents and
// pages, with the document events of the printer's configuration library around them.
#include <atomic>
#include <mutex>
#include <cstring>
#include <string>
#include <unordered_map>

#include "dcdraw.h"
#include "engine.h"
#include "memdc.h"
#include "record.h"
#include "textrun.h"
#include "winplat/errors.h"
#include "winplat/gdicontrol.h"
#include "winplat/modules.h"
#include "winplat/lockrank.h"

namespace wingdi {
namespace {

// Ties a printer DC handle to an open printer, its configuration and graphics modules, and one
// enabled device of a driver library. CreateDCW builds that chain and DeleteDC takes it down; in
// between, the inDocument and inPage flags make StartDocW, StartPage, EndPage and EndDoc come in
// that order. ResetDCW swaps the device under the same handle. Drawing code reaches a DC through
// AccessDc, and what it journals for a banding surface is played at EndPage. The DC table is under
// the engine lock and the library counts are under LibrariesLock; driver hooks are called here
// with the engine lock released.
constexpr LONG kMaxDeviceSide = 1 << 20;

// Held by shared_ptr, so a call that has found the DC keeps the object itself in memory even after
// DeleteDC has dropped it from the table. It owns the printer handle and one reference on each
// loaded module, all given back by Unload.
struct DeviceContext {
  // A number from NextSerial, not an address: Hdc() merely casts it, and an HDC coming in is
  // looked up in the table and not dereferenced.
  uintptr_t handle = 0;
  HANDLE printer = nullptr;
  std::u16string printerName, port;
  HMODULE driverModule = nullptr;
  HMODULE configModule = nullptr;
  // Null when the printer has no configuration library, when it failed to load, or when it lacks
  // the export. It points into configModule, so no event may follow Unload.
  PFN_DrvDocumentEvent documentEvent = nullptr;
  std::shared_ptr<Device> device;
  // inPage implies inDocument: StartPage demands an open document, and FinishDocument clears both
  // flags together.
  bool inDocument = false, inPage = false;
  DWORD jobId = 0;
  // Kept beyond StartDocW because ResetDCW must start the same document again on the device that
  // replaces this one.
  std::u16string documentName;
  std::shared_ptr<DrawContext> draw = std::make_shared<DrawContext>();
  HDC Hdc() const { return reinterpret_cast<HDC>(handle); }
};

struct DcTables {
  // Under EngineLock. A DC enters once its device is enabled. Memory DCs are not listed here, so
  // AccessDc, DeleteDC and GetDeviceCaps try those after a failed lookup.
  std::unordered_map<uintptr_t, std::shared_ptr<DeviceContext>> contexts;
  // Under LibrariesLock, with each library's count of devices.
  std::unordered_map<HMODULE, std::shared_ptr<DriverLibrary>> libraries;
};

// The driver libraries' lock: their table, counts, enable and disable. A library's enable and disable
// take the driver's own locks, which in turn call the engine's services under them; so this lock is
// not the engine's, and comes before the driver's locks, the engine's after them.
winplat::RankedRecursiveMutex& LibrariesLock() {
  // Allocated once and not freed, as the tables below are, so a DC call made while static objects
  // are being destroyed at exit still finds it.
  static auto* lock = new winplat::RankedRecursiveMutex(winplat::LockId::kDriverLibraries);
  return *lock;
}

// Atomic because ExtEscape reads the handler without a lock while SetForeignEscapeHandler may be
// replacing it.
std::atomic<winplat::gdi::control::ForeignEscapeHandler>& ForeignEscapes() {
  static std::atomic<winplat::gdi::control::ForeignEscapeHandler> handler{nullptr};
  return handler;
}

DcTables& Tables() {
  static auto* tables = new DcTables();
  return *tables;
}

std::shared_ptr<DeviceContext> FindDc(HDC dc) {
  std::lock_guard lock(EngineLock());
  const auto it = Tables().contexts.find(reinterpret_cast<uintptr_t>(dc));
  return it == Tables().contexts.end() ? nullptr : it->second;
}

// Without an entry point the answer is DOCUMENTEVENT_UNSUPPORTED, which callers take as leave to
// go on, since they test for DOCUMENTEVENT_FAILURE alone. Call it without the engine lock: the
// library may draw on the DC from inside the event.
int Event(const DeviceContext& dc, int event, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
  if (dc.documentEvent == nullptr) return DOCUMENTEVENT_UNSUPPORTED;
  return dc.documentEvent(dc.printer, dc.Hdc(), event, inSize, in, outSize, out);
}

// The lock covers the lookup only, because the result is handed to driver hooks, which run without
// it. Null when the device has no surface the engine knows.
SURFOBJ* DeviceSurface(const Device& device) {
  std::lock_guard lock(EngineLock());
  const auto surface = FindSurfaceLocked(device.surface);
  return surface ? &surface->so : nullptr;
}

// A library's hook table, checked: a count and indices the engine knows, each index once, each entry an
// address, the device and surface hooks present, a driver version of at least 0x20000.
bool TakeHooks(const DRVENABLEDATA& data, DriverLibrary& library) {
  if (data.iDriverVersion < DDI_DRIVER_VERSION_NT4 || data.c == 0 || data.c > INDEX_LAST || data.pdrvfn == nullptr) {
    return false;
  }
  for (ULONG i = 0; i < data.c; ++i) {
    const DRVFN& entry = data.pdrvfn[i];
    // A second entry for an index is refused instead of replacing the first. Hooks stored before a
    // refusal do no harm: AcquireLibrary then discards the whole library object.
    if (entry.iFunc >= INDEX_LAST || entry.pfn == nullptr || library.hooks[entry.iFunc] != nullptr) return false;
    library.hooks[entry.iFunc] = entry.pfn;
  }
  // EnableDevice and DisableDevice call these five without a null test, so their presence must be
  // settled here. The other hooks used in this file are tested at the point of use.
  for (ULONG needed : {INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvDisablePDEV, INDEX_DrvEnableSurface,
                       INDEX_DrvDisableSurface}) {
    if (library.hooks[needed] == nullptr) return false;
  }
  library.version = data.iDriverVersion;
  return true;
}

// The engine finds a library's enable and disable entry points by name; the hook table may list the
// disable entry point too, and then that one is called.
PFN_DrvDisableDriver ExportedDisable(HMODULE module) {
  return reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(module, "DrvDisableDriver"));
}

// The library of a loaded driver module, with one more device counted on it. The library is enabled once
// while any of its devices lives: its enable and disable, and the count, are under the libraries' lock,
// so that a DC created on one thread while another deletes the library's last DC finds the library either
// enabled and counted or gone, never disabled under it. The entry points are looked up before the lock
// is taken: the loader's lock, which a library's unloading holds, is never taken inside it.
std::shared_ptr<DriverLibrary> AcquireLibrary(HMODULE module) {
  const auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(module, "DrvEnableDriver"));
  const PFN_DrvDisableDriver exportedDisable = ExportedDisable(module);
  std::lock_guard lock(LibrariesLock());
  // Loading the same driver twice yields the same module handle, so a second DC on it lands here:
  // the count goes from 1 to 2 and DrvEnableDriver is not called again.
  if (const auto it = Tables().libraries.find(module); it != Tables().libraries.end()) {
    ++it->second->devices;
    return it->second;
  }
  if (enable == nullptr) {
    SetLastError(ERROR_BAD_DRIVER);
    return nullptr;
  }
  DRVENABLEDATA data{};
  auto library = std::make_shared<DriverLibrary>();
  library->module = module;
  if (!enable(EngineVersion(), sizeof data, &data)) {
    SetLastError(ERROR_BAD_DRIVER);
    return nullptr;
  }
  if (!TakeHooks(data, *library)) {
    // Let the library undo its start-up when it says how.
    PFN_DrvDisableDriver disable = nullptr;
    // The table has just been refused, so its pointer and count are tested again before it is
    // walked. With a null pointer or a count above INDEX_LAST, the exported entry point is the one
    // left to try.
    if (data.pdrvfn != nullptr && data.c <= INDEX_LAST) {
      for (ULONG i = 0; i < data.c; ++i) {
        if (data.pdrvfn[i].iFunc == INDEX_DrvDisableDriver && data.pdrvfn[i].pfn != nullptr) {
          disable = reinterpret_cast<PFN_DrvDisableDriver>(data.pdrvfn[i].pfn);
          break;
        }
      }
    }
    if (disable == nullptr) disable = exportedDisable;
    if (disable != nullptr) disable();
    SetLastError(ERROR_BAD_DRIVER);
    return nullptr;
  }
  // The hook table's entry wins over the exported one. Both may be missing; ReleaseLibrary then
  // simply forgets the library.
  library->disable = library->Hook<PFN_DrvDisableDriver>(INDEX_DrvDisableDriver);
  if (library->disable == nullptr) library->disable = exportedDisable;
  library->devices = 1;
  // Entered only after enabling and checking succeeded, so a refused library leaves no entry and
  // the next CreateDCW starts afresh.
  Tables().libraries[module] = library;
  return library;
}

// One device less of the library; the last one disables it, under the libraries' lock (see AcquireLibrary).
void ReleaseLibrary(const std::shared_ptr<DriverLibrary>& library) {
  // The disable entry point lies in the driver module, so this must run before Unload frees that
  // module.
  std::lock_guard lock(LibrariesLock());
  if (--library->devices != 0) return;
  Tables().libraries.erase(library->module);
  if (library->disable != nullptr) library->disable();
}

// Undoes EnableDevice: surface first, then the PDEV, and the engine's record last, so that engine
// services the driver calls while shutting down can still find the device. Pass false for
// surfaceEnabled when DrvEnableSurface was not reached or returned null.
void DisableDevice(const std::shared_ptr<Device>& device, bool surfaceEnabled) {
  if (surfaceEnabled) device->library->Hook<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(device->pdev);
  device->library->Hook<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(device->pdev);
  std::lock_guard lock(EngineLock());
  RemoveDeviceLocked(*device);
}

// Enables, completes and gives a surface to a new device of the library: null (last error set) when the
// driver refused or answered something the engine cannot use. With `beforeSurface` the caller runs a
// step between completing the device and enabling its surface (ResetDC hands the job over there); its
// refusal disables the device again.
template <class Step>
std::shared_ptr<Device> EnableDevice(const std::shared_ptr<DriverLibrary>& library, DeviceContext& dc,
                                     DEVMODEW* devMode, Step&& beforeSurface) {
  auto device = std::make_shared<Device>();
  device->library = library;
  device->handle = NextSerial();
  {
    std::lock_guard lock(EngineLock());
    // The device is registered before DrvEnablePDEV because the driver receives its Hdev() there
    // and may use it with engine services at once.
    AddDeviceLocked(device);
  }
  HSURF patterns[HS_DDI_MAX] = {};
  // Cleared so that an error set by the driver can be told from a stale one; a refusal that sets
  // none is reported as ERROR_BAD_DRIVER.
  SetLastError(0);
  device->pdev = library->Hook<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV)(
      devMode, dc.port.data(), HS_DDI_MAX, patterns, sizeof(GDIINFO), reinterpret_cast<ULONG*>(&device->gdiInfo),
      sizeof(DEVINFO), &device->devInfo, device->Hdev(), dc.printerName.data(), dc.printer);
  if (device->pdev == nullptr) {
    // Read before the clean-up, which could overwrite it.
    const DWORD error = GetLastError();
    std::lock_guard lock(EngineLock());
    RemoveDeviceLocked(*device);
    SetLastError(error != 0 ? error : ERROR_BAD_DRIVER);
    return nullptr;
  }
  const GDIINFO& gdi = device->gdiInfo;
  // The resolution becomes a divisor or an extent later: SetMapMode uses the dots per inch as
  // viewport extents, which must not be zero. The side limit is 1048576 pixels, or 16777216 in
  // 28.4 units, well inside 32 bits; a letter page 8.5 inches wide at 600 dpi needs just 5100
  // pixels.
  bool good = gdi.ulHorzRes > 0 && gdi.ulVertRes > 0 && gdi.ulHorzRes <= kMaxDeviceSide &&
              gdi.ulVertRes <= kMaxDeviceSide && gdi.ulLogPixelsX > 0 && gdi.ulLogPixelsY > 0;
  // A default palette is optional, but one that is named must be known to the engine.
  if (good && device->devInfo.hpalDefault != nullptr) {
    std::lock_guard lock(EngineLock());
    good = FindPaletteLocked(device->devInfo.hpalDefault) != nullptr;
  }
  if (!good) {
    DisableDevice(device, false);
    SetLastError(ERROR_BAD_DRIVER);
    return nullptr;
  }
  library->Hook<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(device->pdev, device->Hdev());
  // The step sets the last error itself when it refuses, so none is set here. No surface exists
  // yet, hence the false.
  if (!beforeSurface(*device)) {
    DisableDevice(device, false);
    return nullptr;
  }
  const HSURF surface = library->Hook<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(device->pdev);
  bool ours = false;
  {
    std::lock_guard lock(EngineLock());
    const auto found = FindSurfaceLocked(surface);
    // A handle that merely names some surface is not enough: it must belong to this device by both
    // its engine handle and its PDEV, or drawing would land on another device's surface.
    ours = found && found->so.hdev == device->Hdev() && found->so.dhpdev == device->pdev;
  }
  if (!ours) {
    // A surface that is not null but fails the check is still one the driver believes enabled, so
    // it is disabled too; after a null answer only the PDEV is.
    DisableDevice(device, surface != nullptr);
    SetLastError(ERROR_BAD_DRIVER);
    return nullptr;
  }
  device->surface = surface;
  return device;
}

std::vector<BYTE> CopyDevMode(const DEVMODEW* devMode) {
  // Both size fields lie before dmFields, so this test makes sure they are part of the structure
  // before they are used. The copy includes the driver's private data: dmSize 220 with
  // dmDriverExtra 100 gives 320 bytes. An empty vector stands for no DEVMODE.
  if (devMode == nullptr || devMode->dmSize < offsetof(DEVMODEW, dmFields)) return {};
  const size_t size = size_t{devMode->dmSize} + devMode->dmDriverExtra;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(devMode);
  return std::vector<BYTE>(bytes, bytes + size);
}

// The printer's level-2 driver information: driver and configuration library paths.
bool ReadDriverPaths(HANDLE printer, std::u16string& driverPath, std::u16string& configPath) {
  DWORD needed = 0;
  // The first call passes no buffer and serves to learn the size. The strings of the answer lie in
  // the same buffer as the structure, so they are copied out before the buffer goes.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return false;
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
  if (info->pDriverPath == nullptr) return false;
  driverPath = info->pDriverPath;
  // A missing configuration file is no failure: the DC then works without document events.
  if (info->pConfigFile != nullptr) configPath = info->pConfigFile;
  return true;
}

// Used when the caller of CreateDCW names no port. A failed query gives an empty string, so the
// driver gets a pointer to an empty port name and not null.
std::u16string PrinterPort(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return {};
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  return info->pPortName != nullptr ? std::u16string(info->pPortName) : std::u16string();
}

// Comes last in any teardown: the driver's hooks and the document event are code in these modules.
// The handles are cleared, so a second call does nothing.
void Unload(DeviceContext& dc) {
  if (dc.configModule != nullptr) FreeLibrary(dc.configModule);
  if (dc.driverModule != nullptr) FreeLibrary(dc.driverModule);
  if (dc.printer != nullptr) ClosePrinter(dc.printer);
  dc.configModule = dc.driverModule = nullptr;
  dc.printer = nullptr;
}

void SetJob(Device& device, DWORD jobId) {
  std::lock_guard lock(EngineLock());
  device.jobId = jobId;
}

// Ends the document on the driver and the spooler; `abort` throws the job away.
bool FinishDocument(DeviceContext& dc, bool abort) {
  SURFOBJ* surface = DeviceSurface(*dc.device);
  BOOL ok = FALSE;
  // The driver ends its document before the spooler does, because DrvEndDoc may still send closing
  // data to the job. The result is the driver's answer alone, and a driver without the hook counts
  // as having succeeded.
  if (auto endDoc = dc.device->library->Hook<PFN_DrvEndDoc>(INDEX_DrvEndDoc)) {
    ok = endDoc(surface, abort ? ED_ABORTDOC : 0);
  } else {
    ok = TRUE;
  }
  if (abort) {
    AbortPrinter(dc.printer);
  } else {
    EndDocPrinter(dc.printer);
  }
  // Cleared whatever the driver answered, so a failed end does not leave the DC stuck in a
  // document.
  dc.inDocument = dc.inPage = false;
  SetJob(*dc.device, 0);
  return ok != FALSE;
}

// Shared by AbortDoc and DeleteDC. The event goes out first, while the job still exists, and its
// answer cannot stop the abort.
int AbortDocument(DeviceContext& dc) {
  Event(dc, DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr);
  FinishDocument(dc, true);
  return 1;
}

bool IsBanding(const Device& device) {
  std::lock_guard lock(EngineLock());
  const auto surface = FindSurfaceLocked(device.surface);
  return surface && surface->banding;
}

}  // namespace

bool AccessDc(HDC hdc, DcAccess& access) {
  const auto dc = FindDc(hdc);
  if (!dc) {
    if (AccessMemoryDc(hdc, access)) return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The flags are a snapshot taken at this call, while the shared pointers keep the device and
  // drawing state objects in memory as long as the caller holds the access.
  access.device = dc->device;
  access.draw = dc->draw;
  access.inPage = dc->inPage;
  access.banding = IsBanding(*dc->device);
  return true;
}

}  // namespace wingdi

using namespace wingdi;

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devMode) {
  if (device == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto dc = std::make_shared<DeviceContext>();
  dc->printerName = device;
  if (!OpenPrinterW(dc->printerName.data(), &dc->printer, nullptr)) return nullptr;
  std::u16string driverPath, configPath;
  if (!ReadDriverPaths(dc->printer, driverPath, configPath)) {
    // Unload could change the last error, so it is saved first and set again afterwards.
    const DWORD error = GetLastError();
    Unload(*dc);
    SetLastError(error != 0 ? error : ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  dc->port = port != nullptr ? std::u16string(port) : PrinterPort(dc->printer);
  if (!configPath.empty()) {
    dc->configModule = LoadLibraryW(configPath.c_str());
    if (dc->configModule != nullptr) {
      dc->documentEvent = reinterpret_cast<PFN_DrvDocumentEvent>(GetProcAddress(dc->configModule, "DrvDocumentEvent"));
    }
  }
  // Given before the first event because Event passes the handle along. The table entry comes
  // later, so a lookup of this handle finds no DC until the device is enabled.
  dc->handle = NextSerial();

  std::vector<BYTE> mode = CopyDevMode(devMode);
  DEVMODEW* eventMode = nullptr;  // the configuration library's DEVMODE, its to free at CREATEDCPOST
  DOCEVENT_CREATEDC create{driver, dc->printerName.c_str(), mode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(mode.data()),
                           FALSE};
  if (Event(*dc, DOCUMENTEVENT_CREATEDCPRE, sizeof create, &create, sizeof eventMode, &eventMode) ==
      DOCUMENTEVENT_FAILURE) {
    Unload(*dc);
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  // Copied because the library takes its own DEVMODE back at CREATEDCPOST, while the mode is still
  // needed to enable the device.
  if (eventMode != nullptr) mode = CopyDevMode(eventMode);

  HDC result = nullptr;
  DWORD error = 0;
  dc->driverModule = LoadLibraryW(driverPath.c_str());
  if (dc->driverModule == nullptr) {
    error = GetLastError();
  } else if (auto library = AcquireLibrary(dc->driverModule)) {
    dc->device = EnableDevice(library, *dc, mode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(mode.data()),
                              [](Device&) { return true; });
    if (dc->device) {
      // Published last, with the stock objects selected, so that no other thread can find a DC
      // without a device.
      std::lock_guard lock(EngineLock());
      InitDrawContextLocked(*dc->draw);
      Tables().contexts[dc->handle] = dc;
      result = dc->Hdc();
    } else {
      error = GetLastError();
      // Gives back the count AcquireLibrary took; if this was the library's sole device, the
      // library is disabled here.
      ReleaseLibrary(library);
    }
  } else {
    error = GetLastError();
  }
  // Sent after a failure as well, since this is where the configuration library frees the DEVMODE
  // it handed out. It must precede Unload, which frees that library.
  Event(*dc, DOCUMENTEVENT_CREATEDCPOST, sizeof eventMode, &eventMode, 0, nullptr);
  if (result == nullptr) {
    Unload(*dc);
    SetLastError(error);
  }
  return result;
}

BOOL DeleteDC(HDC hdc) {
  std::shared_ptr<DeviceContext> dc;
  {
    std::lock_guard lock(EngineLock());
    // Lookup and removal are one step under the lock, so of two threads deleting the same handle
    // one gets the DC and the other falls through to DeleteMemoryDc.
    const auto it = Tables().contexts.find(reinterpret_cast<uintptr_t>(hdc));
    if (it != Tables().contexts.end()) {
      dc = it->second;
      Tables().contexts.erase(it);
      ForgetDeviceLocked(*dc->device);
    }
  }
  if (!dc) return DeleteMemoryDc(hdc);
  // A document still open is thrown away, not printed half finished.
  if (dc->inDocument) AbortDocument(*dc);
  Event(*dc, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
  // Fonts go while the device is still enabled, because letting go of their realizations may call
  // the driver's DrvDestroyFont.
  ReleaseDcFonts(*dc->draw);
  // The order matters: the device needs an enabled library, and disabling the library needs its
  // module loaded.
  DisableDevice(dc->device, true);
  ReleaseLibrary(dc->device->library);
  Unload(*dc);
  {
    std::lock_guard lock(EngineLock());
    ReleaseStateLocked(dc->draw->state);
    // SaveDC counted a pen and brush selection for each saved state, so these are released like
    // the current one.
    for (DcState& saved : dc->draw->saved) ReleaseStateLocked(saved);
    dc->draw->saved.clear();
    dc->draw->journal.clear();
  }
  return TRUE;
}

HDC ResetDCW(HDC hdc, const DEVMODEW* devMode) {
  const auto dc = FindDc(hdc);
  // Between the pages of a document a reset is allowed; within a page it is refused, as the page's
  // surface would be replaced under its drawing.
  if (!dc || dc->inPage) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::vector<BYTE> mode = CopyDevMode(devMode);
  DEVMODEW* eventMode = nullptr;
  if (Event(*dc, DOCUMENTEVENT_RESETDCPRE, static_cast<ULONG>(mode.size()), mode.empty() ? nullptr : mode.data(),
            sizeof eventMode, &eventMode) == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  if (eventMode != nullptr) mode = CopyDevMode(eventMode);

  const auto old = dc->device;
  const auto library = old->library;
  {
    std::lock_guard lock(LibrariesLock());
    // Counts the device about to be made, so the library stays enabled throughout. With one DC the
    // count goes from 1 to 2, and the single release below brings it back to 1 whether the new
    // device came or not.
    ++library->devices;
  }
  // Runs between completing the new device and enabling its surface, so the driver can carry state
  // over from the old PDEV. The hook is optional; if it refuses, EnableDevice removes the new
  // device and the DC stays on the old one.
  auto handOver = [&](Device& fresh) {
    auto reset = library->Hook<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
    if (reset != nullptr && !reset(old->pdev, fresh.pdev)) {
      SetLastError(ERROR_BAD_DRIVER);
      return false;
    }
    return true;
  };
  auto fresh = EnableDevice(library, *dc, mode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(mode.data()), handOver);
  HDC result = nullptr;
  if (fresh) {
    {
      std::lock_guard lock(EngineLock());
      ForgetDeviceLocked(*old);
    }
    // Swapped only now that the new device is complete, so a failure up to here leaves the DC
    // usable as it was.
    dc->device = fresh;
    if (dc->inDocument) {
      // The document goes on on the new surface.
      SetJob(*fresh, dc->jobId);
      if (auto startDoc = library->Hook<PFN_DrvStartDoc>(INDEX_DrvStartDoc)) {
        startDoc(DeviceSurface(*fresh), dc->documentName.data(), dc->jobId);
      }
      SetJob(*old, 0);
    }
    DisableDevice(old, true);
    // The handle stays the same, so the program goes on with the one it has.
    result = hdc;
  }
  // Read before the release and the event, either of which may run library code that changes it.
  const DWORD error = GetLastError();
  ReleaseLibrary(library);  // the device that went, or the one that never came
  Event(*dc, DOCUMENTEVENT_RESETDCPOST, sizeof eventMode, &eventMode, 0, nullptr);
  if (result == nullptr) SetLastError(error);
  return result;
}

int StartDocW(HDC hdc, const DOCINFOW* docInfo) {
  const auto dc = FindDc(hdc);
  if (!dc || docInfo == nullptr || dc->inDocument) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  if (Event(*dc, DOCUMENTEVENT_STARTDOC, sizeof(DOCINFOW*), const_cast<DOCINFOW*>(docInfo), 0, nullptr) ==
      DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  std::u16string name = docInfo->lpszDocName != nullptr ? docInfo->lpszDocName : u"";
  std::u16string output = docInfo->lpszOutput != nullptr ? docInfo->lpszOutput : u"";
  std::u16string datatype = docInfo->lpszDatatype != nullptr ? docInfo->lpszDatatype : u"";
  DOC_INFO_1W info{name.data(), output.empty() ? nullptr : output.data(), datatype.empty() ? nullptr : datatype.data()};
  const DWORD jobId = StartDocPrinterW(dc->printer, 1, reinterpret_cast<LPBYTE>(&info));
  if (jobId == 0) return SP_ERROR;
  dc->documentName = name;
  dc->jobId = jobId;
  // Set before DrvStartDoc so that the device already carries its job while the hook runs.
  SetJob(*dc->device, jobId);
  auto startDoc = dc->device->library->Hook<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
  // If the driver refuses, the spooler's job is aborted and the device's job cleared. inDocument
  // has not been set yet, so StartDocW may be tried again on the DC.
  if (startDoc != nullptr && !startDoc(DeviceSurface(*dc->device), dc->documentName.data(), jobId)) {
    const DWORD error = GetLastError();
    AbortPrinter(dc->printer);
    SetJob(*dc->device, 0);
    SetLastError(error != 0 ? error : ERROR_CANCELLED);
    return SP_ERROR;
  }
  dc->inDocument = true;
  DWORD postJob = jobId;
  Event(*dc, DOCUMENTEVENT_STARTDOCPOST, sizeof postJob, &postJob, 0, nullptr);
  return static_cast<int>(jobId);
}

int StartPage(HDC hdc) {
  const auto dc = FindDc(hdc);
  if (!dc || !dc->inDocument || dc->inPage) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  if (Event(*dc, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  auto startPage = dc->device->library->Hook<PFN_DrvStartPage>(INDEX_DrvStartPage);
  if (startPage != nullptr && !startPage(DeviceSurface(*dc->device))) return SP_ERROR;
  {
    std::lock_guard lock(EngineLock());
    // Each page starts with an empty journal, so nothing left from an earlier page is played on
    // it.
    dc->draw->journal.clear();
  }
  // Set once the driver has accepted the page. Until then Submit drops what is drawn on a banding
  // surface.
  dc->inPage = true;
  return 1;
}

int EndPage(HDC hdc) {
  const auto dc = FindDc(hdc);
  if (!dc || !dc->inPage) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  // The configuration library draws its last things on the page (escapes, watermark) before it is sent.
  const int drawn = Event(*dc, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr);
  BOOL sent = TRUE;
  if (IsBanding(*dc->device)) {
    // A banded page: its journal is played band by band; the driver ends the page with its last band.
    std::vector<DrawOp> journal;
    {
      std::lock_guard lock(EngineLock());
      // The swap takes the drawings out under the lock, so they can be played without it, and
      // leaves the journal empty.
      journal.swap(dc->draw->journal);
    }
    sent = PlayBandedPage(*dc->device, journal) ? TRUE : FALSE;
  } else {
    auto sendPage = dc->device->library->Hook<PFN_DrvSendPage>(INDEX_DrvSendPage);
    sent = sendPage != nullptr ? sendPage(DeviceSurface(*dc->device)) : TRUE;
  }
  // Still true during the ENDPAGE event, or Submit would drop what the library draws there on a
  // banding surface. Cleared even when sending failed, so EndDoc does not send the page again.
  dc->inPage = false;
  // The page is sent even if the event failed, but the call reports success only when both went
  // well.
  return sent && drawn != DOCUMENTEVENT_FAILURE ? 1 : SP_ERROR;
}

int EndDoc(HDC hdc) {
  const auto dc = FindDc(hdc);
  if (!dc || !dc->inDocument) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  // A page left open is sent first, so its drawing is not lost with the end of the document.
  if (dc->inPage) EndPage(hdc);
  Event(*dc, DOCUMENTEVENT_ENDDOC, 0, nullptr, 0, nullptr);
  const bool ok = FinishDocument(*dc, false);
  Event(*dc, DOCUMENTEVENT_ENDDOCPOST, 0, nullptr, 0, nullptr);
  return ok ? 1 : SP_ERROR;
}

int AbortDoc(HDC hdc) {
  const auto dc = FindDc(hdc);
  if (!dc || !dc->inDocument) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  // Also allowed inside a page: the page is not sent, and FinishDocument clears both flags.
  return AbortDocument(*dc);
}

int ExtEscape(HDC hdc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
  NoteCall note(hdc, "ExtEscape");
  note.Code(escape);
  if (inputSize > 0 && input != nullptr) note.Data(input, static_cast<size_t>(inputSize));
  const auto dc = FindDc(hdc);
  if (!dc && inputSize >= 0 && outputSize >= 0) {
    // Handles that are not printer DCs go to the registered handler, once the sizes are known not
    // to be negative. The pointers are passed on untested.
    if (const auto handler = ForeignEscapes().load()) return handler(hdc, escape, inputSize, input, outputSize, output);
  }
  if (!dc || inputSize < 0 || outputSize < 0 || (inputSize > 0 && input == nullptr) ||
      (outputSize > 0 && output == nullptr)) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return -1;
  }
  // FontEscape is asked first, and the driver sees the escape only when no answer comes back.
  if (const auto answer = FontEscape(hdc, dc->device, DeviceSurface(*dc->device), escape, inputSize, input, outputSize,
                                     output)) {
    return *answer;
  }
  auto escapeHook = dc->device->library->Hook<PFN_DrvEscape>(INDEX_DrvEscape);
  // 0 tells the program that the escape is not supported, as opposed to -1 for bad arguments.
  if (escapeHook == nullptr) return 0;
  return static_cast<int>(escapeHook(DeviceSurface(*dc->device), static_cast<ULONG>(escape),
                                     static_cast<ULONG>(inputSize), const_cast<char*>(input),
                                     static_cast<ULONG>(outputSize), output));
}

void winplat::gdi::control::SetForeignEscapeHandler(ForeignEscapeHandler handler) { ForeignEscapes().store(handler); }

namespace {

// One slot: registering another DC replaces the one before it.
struct ForeignDc {
  winplat::RankedMutex lock{winplat::LockId::kForeignDc};
  HDC dc = nullptr;
  const winplat::gdi::control::ForeignDcCalls* calls = nullptr;
};

ForeignDc& TheForeignDc() {
  static ForeignDc foreign;
  return foreign;
}

}  // namespace

const winplat::gdi::control::ForeignDcCalls* wingdi::ForeignCalls(HDC dc) {
  if (dc == nullptr) return nullptr;
  ForeignDc& foreign = TheForeignDc();
  // The lock is released before the caller uses the returned table, so a table given to
  // SetForeignDcCalls must outlive the calls made through it.
  std::lock_guard guard(foreign.lock);
  return foreign.dc == dc ? foreign.calls : nullptr;
}

void winplat::gdi::control::SetForeignDcCalls(HDC dc, const ForeignDcCalls* calls) {
  ForeignDc& foreign = TheForeignDc();
  std::lock_guard guard(foreign.lock);
  // A null in either argument empties both fields, so a DC is not stored without its calls, nor
  // calls without a DC.
  foreign.dc = calls != nullptr ? dc : nullptr;
  foreign.calls = dc != nullptr ? calls : nullptr;
}

int GetDeviceCaps(HDC hdc, int index) {
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->GetDeviceCaps(hdc, index);
  const auto dc = FindDc(hdc);
  GDIINFO g{};
  if (dc) {
    g = dc->device->gdiInfo;
  } else {
    std::lock_guard lock(EngineLock());
    const GDIINFO* memory = MemoryDcInfoLocked(hdc);
    if (memory == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // Copied while the lock is held, because the pointer to a memory DC's information is meant for
    // use under it.
    g = *memory;
  }
  switch (index) {
    case DRIVERVERSION: return static_cast<int>(g.ulVersion);
    case TECHNOLOGY: return static_cast<int>(g.ulTechnology);
    case HORZSIZE: return static_cast<int>(g.ulHorzSize);
    case VERTSIZE: return static_cast<int>(g.ulVertSize);
    case HORZRES: return static_cast<int>(g.ulHorzRes);
    case VERTRES: return static_cast<int>(g.ulVertRes);
    case BITSPIXEL: return static_cast<int>(g.cBitsPixel);
    case PLANES: return static_cast<int>(g.cPlanes);
    // Above 8 bits per pixel the answer is -1: 24 bits on 1 plane gives -1, while 1 bit on 1 plane
    // gives the driver's own count.
    case NUMCOLORS: return g.cBitsPixel * g.cPlanes > 8 ? -1 : static_cast<int>(g.ulNumColors);
    case TEXTCAPS: return static_cast<int>(g.flTextCaps);
    case ASPECTX: return static_cast<int>(g.ulAspectX);
    case ASPECTY: return static_cast<int>(g.ulAspectY);
    case ASPECTXY: return static_cast<int>(g.ulAspectXY);
    case LOGPIXELSX: return static_cast<int>(g.ulLogPixelsX);
    case LOGPIXELSY: return static_cast<int>(g.ulLogPixelsY);
    case SIZEPALETTE: return static_cast<int>(g.ulNumPalReg);
    case PHYSICALWIDTH: return g.szlPhysSize.cx;
    case PHYSICALHEIGHT: return g.szlPhysSize.cy;
    case PHYSICALOFFSETX: return g.ptlPhysOffset.x;
    case PHYSICALOFFSETY: return g.ptlPhysOffset.y;
    default: return 0;
  }
}
