/*
 * Serves the printer-interface calls from one process-wide state that attach fills and detach
 * empties. A typical call touches the keep-alive, acquires a driver context for the printer from
 * the driver server, runs one operation on it and gives the context back when the call ends. Two
 * kinds of call hold their context longer: property sheets keep it from INIT to DESTROY through
 * UserData and a sheet cookie, and document events keep its cookie in a table keyed by printer
 * handle, which they read and change under the document lock. Exceptions are turned into failure
 * values before they can reach the caller.
 */
#include "uilib.h"

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "core/codecs.h"
#include "core/crtlocale.h"
#include "core/lock.h"
#include "core/newhndlr.h"
#include "core/report.h"
#include "core/strconv.h"
#include "doctable.h"
#include "extuimgr.h"
#include "keepalv.h"
#include "osfactui.h"
#include "prnenvui.h"
#include "runtime/drvrsrvr.h"
#include "runtime/prnident.h"
#include "vmlprov.h"
#include "winplat/errors.h"
#include "winplat/modules.h"
#include "winplat/winnls.h"

namespace uilib {
namespace {

// Source named in the lock failures of the document events.
constexpr const char* kSource = ".\\winnt40\\nt40qddi";
// Lines of those reports: creating the entry (acquire, release), looking it up, removing it.
constexpr int kCreateAcquireLine = 1606;
constexpr int kCreateReleaseLine = 1612;
constexpr int kLookupAcquireLine = 1619;
constexpr int kLookupReleaseLine = 1621;
constexpr int kRemoveAcquireLine = 1677;
constexpr int kRemoveReleaseLine = 1682;
// Primary languages whose systems take the ANSI code page for every locale category.
constexpr WORD kChinese = 4, kJapanese = 17, kKorean = 18;

// What the library keeps from its attach to its detach. Plain data: the detach frees what the attach
// made, and a process that ends with the library loaded leaves it as it is (nothing of it is destroyed
// by the exit handlers, while another thread may still be in the library).
struct LibraryState {
  HMODULE module = nullptr;
  DWORD appFlags = 0;
  // Detach empties the server but neither deletes it nor clears this pointer.
  GDriverServer* server = nullptr;
  // Borrowed from the caller of Attach; detach forgets it without deleting it. Null is allowed.
  GKeepAlive* keepAlive = nullptr;
  GDocumentEventTable* documents = nullptr;
  GLockSlot* documentLock = nullptr;
  GVMLProvider* agent = nullptr;  // the outside agent's provider, registered while attached
};
// Adding a member with a real destructor, such as a string or a unique_ptr, stops the build here.
static_assert(std::is_trivially_destructible_v<LibraryState>);

// Constant initialization puts the null members in place before any dynamic initializer runs, so a
// call that arrives before attach finds a null server and not an unset one.
constinit LibraryState g_state;

LibraryState& State() { return g_state; }

void Touch() {
  if (GKeepAlive* keepAlive = State().keepAlive) keepAlive->Touch();
}

GDriverServer* Server() { return State().server; }

// The static cast steps from the view to GDriverContextUI unchecked; the dynamic cast then answers
// null for a context of another kind. Callers treat that null like a context they did not get.
GPrinterEnvironmentUI* EnvironmentOf(MUserInterfaceView* view) {
  return view != nullptr ? dynamic_cast<GPrinterEnvironmentUI*>(static_cast<GDriverContextUI*>(view)) : nullptr;
}

// A context acquired for one call, released when the call ends.
class ScopedContext {
 public:
  // Stays empty without a server, or when the acquired context is no printer environment. In the
  // second case the cookie goes back at once, so a non-zero cookie implies a usable environment. A
  // null name is passed on as an empty one.
  ScopedContext(HANDLE printer, const char16_t* name) {
    GDriverServer* server = Server();
    if (server == nullptr) return;
    auto identity = std::make_unique<GPrinterIdentity>(printer, name != nullptr ? std::u16string(name) : std::u16string(), 0);
    environment_ = EnvironmentOf(server->AcquireContext(std::move(identity), &cookie_));
    if (environment_ != nullptr) {
      environment_->InitAppFlags();
    } else if (cookie_ != 0) {
      server->ReleaseContext(cookie_);
      cookie_ = 0;
    }
  }
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;
  // Destructors are noexcept by default, and an exception leaving one would end the process;
  // noexcept(false) lets a failing release travel on to Guarded. DocumentLock does the same.
  ~ScopedContext() noexcept(false) {
    if (cookie_ != 0 && Server() != nullptr) Server()->ReleaseContext(cookie_);
  }
  GPrinterEnvironmentUI* operator->() const { return environment_; }
  explicit operator bool() const { return environment_ != nullptr; }
  uint32_t Cookie() const { return cookie_; }
  // The context stays acquired; the caller takes over its cookie.
  uint32_t Keep() {
    // Zeroing the cookie turns the destructor into a no-op, so whoever calls this has to release
    // the returned cookie later.
    const uint32_t cookie = cookie_;
    cookie_ = 0;
    return cookie;
  }

 private:
  GPrinterEnvironmentUI* environment_ = nullptr;
  uint32_t cookie_ = 0;
};

// Holds the document-event lock for a scope; failures are the critical errors 301 and 302 with the
// lines of the step.
class DocumentLock {
 public:
  // The lock is fetched from its slot once and remembered, so the release goes to the object that
  // was acquired.
  DocumentLock(GLockSlot& slot, int acquireLine, int releaseLine) : lock_(slot.Get()), releaseLine_(releaseLine) {
    AcquireLock(lock_, kSource, acquireLine);
  }
  ~DocumentLock() noexcept(false) { ReleaseLock(lock_, kSource, releaseLine_); }
  DocumentLock(const DocumentLock&) = delete;
  DocumentLock& operator=(const DocumentLock&) = delete;

 private:
  GLock* lock_;
  int releaseLine_;
};

// Runs an export's body; an exception that reaches it becomes the failure value.
template <typename Result, typename Body>
Result Guarded(Result failure, Body body) {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace

// ---- attach and detach ------------------------------------------------------------------------------

void SetRuntimeLocale() {
  // The low byte keeps the language and drops the sublanguage: 0x0411 gives 0x11, which is 17 and
  // matches kJapanese.
  const WORD primary = GetSystemDefaultLangID() & 0xFF;
  const bool everything = primary == kChinese || primary == kJapanese || primary == kKorean;
  crtlocale::SetLocale(everything ? crt::RuntimeLocale::kAll : crt::RuntimeLocale::kCType, ".ACP");
}

DWORD ReadAppFlags(HMODULE module) {
  // One byte longer than the size passed below, so the text stays terminated even when the path is
  // cut off at 260.
  char path[261] = {};
  const DWORD length = module != nullptr ? GetModuleFileNameA(module, path, 260) : 0;
  // A length of 260 means a truncated path and 0 a failed call; both count as no path. The bare
  // file name is then loaded, and the loader's search order decides the folder.
  std::string file(path, length < 260 ? length : 0);
  const size_t cut = file.find_last_of('\\');
  file = cut == std::string::npos ? std::string(kAppFlagsLibrary) : file.substr(0, cut + 1) + kAppFlagsLibrary;
  HMODULE library = LoadLibraryA(file.c_str());
  if (library == nullptr) return 0;
  DWORD flags = 0;
  using GetAppFlagsProc = DWORD (*)();
  // The entry has to run before FreeLibrary, which can unmap its code.
  if (auto proc = reinterpret_cast<GetAppFlagsProc>(GetProcAddress(library, "GetAppFlags"))) flags = proc();
  FreeLibrary(library);
  return flags;
}

// The OS factory comes first because the module handle and the document lock go through it. What
// was made before a FALSE return stays in the state, where Detach can free it.
BOOL Attach(HMODULE module, GKeepAlive* keepAlive) {
  LibraryState& state = State();
  state.module = module;
  GOSFactory* os = CreateOSFactoryUI();
  if (os == nullptr) return FALSE;
  InstallNewHandler(kLibraryNewHandlerReserve);
  os->SetModuleHandle(module);
  state.server = CreateDriverServer();
  if (state.server == nullptr) return FALSE;
  // A repeated attach starts with an empty table but keeps an existing lock slot and agent
  // provider.
  delete state.documents;
  state.documents = new (std::nothrow) GDocumentEventTable;
  if (state.documents == nullptr) return FALSE;
  if (state.documentLock == nullptr) state.documentLock = new (std::nothrow) GLockSlot(winplat::LockId::kDocuments);
  if (state.documentLock == nullptr) return FALSE;
  // The slot is only the place for the lock; the OS factory fills it, and DocumentLock later gets
  // the lock from it.
  os->CreateLock(*state.documentLock);
  SetRuntimeLocale();
  // Stored only after the last step that can return FALSE, so a failed attach does not start the
  // keep-alive.
  state.keepAlive = keepAlive;
  if (keepAlive != nullptr) keepAlive->Start(module);
  state.appFlags = ReadAppFlags(module);
  // Driver extensions that ask this library for its entries get those of the property pages.
  SetDriverTable(GExtensionUIManager::UITable());
  GPrinterEnvironment::SetProcessAppFlags(static_cast<int>(state.appFlags));
  if (state.agent == nullptr) {
    // The agent is optional: if this allocation fails, attach still answers TRUE.
    state.agent = new (std::nothrow) GVMLProvider();
    if (state.agent != nullptr) GetProviderRegistry().Register(state.agent, GVMLProvider::kRegisteredName);
  }
  return TRUE;
}

void Detach() {
  LibraryState& state = State();
  // Deleting null does nothing, so this also works after an attach that stopped halfway. With the
  // pointers cleared, a later DocumentEvent answers -1.
  delete state.documents;
  state.documents = nullptr;
  delete state.documentLock;
  state.documentLock = nullptr;
  if (state.server != nullptr) {
    state.server->DropSpares();
    state.server->Clear();
  }
  SetDriverTable(nullptr);
  if (state.agent != nullptr) {
    // Unregistering comes before the delete, so that the registry is not left with a pointer to a
    // freed provider.
    GetProviderRegistry().Unregister(GVMLProvider::kRegisteredName);
    delete state.agent;
    state.agent = nullptr;
  }
  state.keepAlive = nullptr;
  state.module = nullptr;
  RemoveNewHandler();
  GBlobCompressor::ReleaseStates();
}

HMODULE GetModule() { return State().module; }
DWORD GetAppFlags() { return State().appFlags; }

uint32_t DocumentEventCount() {
  LibraryState& state = State();
  return state.documents != nullptr ? state.documents->Count() : 0;
}

// ---- the exports --------------------------------------------------------------------------------------

LONG DeviceCapabilities(HANDLE printer, const char16_t* deviceName, WORD capability, void* output,
                        const DEVMODEW* devMode) {
  return Guarded<LONG>(-1, [&]() -> LONG {
    Touch();
    // The context is released after the return expression has been evaluated, so the operation
    // still has it. The result tells the cases apart: 0 for no context, -1 for an exception.
    ScopedContext context(printer, deviceName);
    if (!context) return 0;
    return context->DeviceCapabilities(printer, deviceName, capability, output, devMode);
  });
}

LONG DocumentProperties(HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* out, const DEVMODEW* in,
                        DWORD mode) {
  return Guarded<LONG>(-1, [&]() -> LONG {
    Touch();
    ScopedContext context(printer, deviceName);
    if (!context) return 0;
    return context->DocumentProperties(window, printer, deviceName, out, in, mode);
  });
}

LONG AdvancedDocumentProperties(HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* out,
                                const DEVMODEW* in) {
  return Guarded<LONG>(0, [&]() -> LONG {
    Touch();
    ScopedContext context(printer, deviceName);
    if (!context) return 0;
    return context->AdvancedDocumentProperties(window, printer, deviceName, out, in);
  });
}

BOOL PrinterProperties(HWND window, HANDLE printer) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Touch();
    // This call brings only a handle, so the name is empty; calls that bring only a name pass a
    // null handle instead.
    ScopedContext context(printer, u"");
    if (!context) return FALSE;
    return context->PrinterProperties(window, printer);
  });
}

BOOL ConvertDevMode(const char16_t* printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Touch();
    ScopedContext context(nullptr, printerName);
    if (!context) return FALSE;
    return context->ConvertDevMode(printerName, in, out, needed, mode);
  });
}

BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Touch();
    // Has to precede the context, whose handle is read from info.
    if (info == nullptr) return FALSE;
    ScopedContext context(info->hPrinter, u"");
    if (!context) return FALSE;
    return context->DevQueryPrintEx(info);
  });
}

BOOL UpgradePrinter(DWORD level, BYTE* info) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Touch();
    const auto* upgrade = reinterpret_cast<const DRIVER_UPGRADE_INFO_1*>(info);
    // Only level 1 is accepted, because info is read as DRIVER_UPGRADE_INFO_1. The arguments are
    // checked before a context is acquired, and this is the one failure for which the wrapper
    // itself sets the last error.
    if (level != 1 || upgrade == nullptr || upgrade->pPrinterName == nullptr || upgrade->pOldDriverDirectory == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ScopedContext context(nullptr, upgrade->pPrinterName);
    if (!context) return FALSE;
    return context->UpgradePrinter(level, info);
  });
}

BOOL PrinterEvent(const char16_t* printerName, int event, DWORD flags, LPARAM param) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Touch();
    ScopedContext context(nullptr, printerName);
    if (!context) return FALSE;
    return context->PrinterEvent(printerName, event, flags, param);
  });
}

namespace {

// The sheet exports: a Common Property Sheet UI call keeps its context from INIT to DESTROY.
template <typename Operation>
LONG SheetCall(PROPSHEETUI_INFO* info, LPARAM param, HANDLE printer, Operation operation) {
  // INIT parks the environment's address in UserData, where later calls with the same info find
  // it, and stores the cookie in the environment itself. One pointer is then enough for DESTROY to
  // reach both.
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    ScopedContext context(printer, u"");
    if (!context) return 0;
    context->SetSheetCookie(context.Cookie());
    info->UserData = reinterpret_cast<ULONG_PTR>(&*context.operator->());
    GPrinterEnvironmentUI* environment = context.operator->();
    context.Keep();
    return operation(environment, info, param);
  }
  auto* environment = reinterpret_cast<GPrinterEnvironmentUI*>(info->UserData);
  // Covers an INIT that got no context and calls that come after DESTROY.
  if (environment == nullptr) return 0;
  const LONG result = operation(environment, info, param);
  if (info->Reason == PROPSHEETUI_REASON_DESTROY) {
    // The operation has already run, as it needs the context. The cookie is read and both
    // references are cleared before the release, after which the environment must not be used.
    const uint32_t cookie = environment->GetSheetCookie();
    environment->SetSheetCookie(0);
    info->UserData = 0;
    if (cookie != 0 && Server() != nullptr) Server()->ReleaseContext(cookie);
  }
  return result;
}

}  // namespace

LONG DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param) {
  return Guarded<LONG>(-1, [&]() -> LONG {
    Touch();
    // With an info the header hangs on lParamInit; without one, param itself is the header's
    // address.
    const auto* header = reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(info != nullptr ? info->lParamInit : param);
    if (header == nullptr) return -1;
    const auto operation = [](GPrinterEnvironmentUI* environment, PROPSHEETUI_INFO* i, LPARAM p) {
      return environment->DocumentPropertySheets(i, p);
    };
    // No info means no INIT and DESTROY to span, so the context lasts for this one call.
    if (info == nullptr) {
      ScopedContext context(header->hPrinter, u"");
      if (!context) return 0;
      return context->DocumentPropertySheets(nullptr, param);
    }
    return SheetCall(info, param, header->hPrinter, operation);
  });
}

LONG DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param) {
  return Guarded<LONG>(-1, [&]() -> LONG {
    Touch();
    // A missing info is a failure here, unlike in DocumentPropertySheets.
    if (info == nullptr || info->lParamInit == 0) return -1;
    const auto* header = reinterpret_cast<const DEVICEPROPERTYHEADER*>(info->lParamInit);
    const auto operation = [](GPrinterEnvironmentUI* environment, PROPSHEETUI_INFO* i, LPARAM p) {
      return environment->DevicePropertySheets(i, p);
    };
    return SheetCall(info, param, header->hPrinter, operation);
  });
}

int DocumentEvent(HANDLE printer, HDC dc, int event, ULONG inputSize, void* input, ULONG outputSize, void* output) {
  return Guarded<int>(-1, [&]() -> int {
    Touch();
    LibraryState& state = State();
    GDriverServer* server = Server();
    if (server == nullptr || state.documents == nullptr || state.documentLock == nullptr) return -1;
    GPrinterEnvironmentUI* environment = nullptr;
    uint32_t cookie = 0;
    // CREATEDCPRE makes the table entry; other events need an existing one and answer -1 without
    // it.
    if (event == DOCUMENTEVENT_CREATEDCPRE) {
      ScopedContext context(printer, u"");
      if (!context) return -1;
      environment = context.operator->();
      cookie = context.Keep();
      uint32_t replaced = 0;
      {
        // The lock covers only the table access. Releasing a replaced context and running the
        // operation happen outside it, so a slow event does not hold up those of other printers.
        DocumentLock lock(*state.documentLock, kCreateAcquireLine, kCreateReleaseLine);
        replaced = state.documents->Set(printer, cookie);
      }
      // A handle that already had a context gives the old one back instead of leaking it.
      if (replaced != 0 && replaced != cookie) server->ReleaseContext(replaced);
      if (state.keepAlive != nullptr) state.keepAlive->SetDocumentsOpen(1);
    } else {
      bool found = false;
      {
        DocumentLock lock(*state.documentLock, kLookupAcquireLine, kLookupReleaseLine);
        found = state.documents->Find(printer, &cookie);
      }
      if (!found) return -1;
      // The table stores only the cookie, so the server has to turn it back into a context. If
      // that yields no printer environment, the call answers -1 and leaves the entry in place.
      environment = EnvironmentOf(server->LookupContext(cookie));
      if (environment == nullptr) return -1;
    }
    const int result = environment->DocumentEvent(printer, dc, event, inputSize, input, outputSize, output);
    // The entry ends with DELETEDC, or at once when CREATEDCPRE does not succeed.
    if (event == DOCUMENTEVENT_DELETEDC || (event == DOCUMENTEVENT_CREATEDCPRE && result != DOCUMENTEVENT_SUCCESS)) {
      bool removed = false;
      uint32_t count = 0;
      {
        DocumentLock lock(*state.documentLock, kRemoveAcquireLine, kRemoveReleaseLine);
        removed = state.documents->Remove(printer, &cookie);
        // Counted under the same lock as the removal, so 0 means that this removal left the table
        // empty.
        count = state.documents->Count();
      }
      // The release depends on Remove's answer: of two calls closing the same handle, only the one
      // that took the entry out gives the context back.
      if (removed) server->ReleaseContext(cookie);
      if (count == 0 && state.keepAlive != nullptr) state.keepAlive->SetDocumentsOpen(0);
    }
    return result;
  });
}

int16_t RegisterExtension(const char* printerName, void*, const char* extensionName, int registerFlag) {
  // The failure value is 1, both for an exception and for a missing context.
  return Guarded<int16_t>(1, [&]() -> int16_t {
    const std::u16string name = NarrowToWide(printerName != nullptr ? printerName : "");
    ScopedContext context(nullptr, name.c_str());
    if (!context) return 1;
    // The context registers with flag 0 and unregisters with any other.
    return context->RegisterExtension(extensionName != nullptr ? extensionName : "", registerFlag != 0 ? 0 : 1);
  });
}

LONG_PTR NonPropPageSheet(HANDLE, UINT, LPARAM value, LPARAM) { return value; }

}  // namespace uilib
