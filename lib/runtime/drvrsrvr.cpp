/*
 * Hands out driver contexts by cookie, parks the one released last for reuse, and frees what it
 * can when memory runs out or a critical error ends the process. An acquire first tries the parked
 * spare, then builds a context and loads its model, and only then enters it in the table, so no
 * lookup by cookie finds a half-loaded one. A release moves the context from table to spare, or
 * deletes it once the shutdown flag is up. Code outside the class reaches the current server
 * through one atomic pointer, which the constructor sets and the error, memory and originator
 * hooks read on each call.
 */
#include "runtime/drvrsrvr.h"

#include <new>
#include <utility>

#include "core/newhndlr.h"
#include "core/objstream.h"
#include "core/report.h"
#include "core/strconv.h"
#include "core/trace.h"
#include "graphics/jobcmd.h"
#include "runtime/drvctx.h"
#include "runtime/osfactry.h"
#include "runtime/prnident.h"

namespace {

constexpr const char* kSource = "drvrsrvr";
constexpr int kUnknownCookieLine = 420;

// Static and atomic rather than a member, so it can be set before a server exists and survives the
// replacement of one.
std::atomic<GDriverServer::LastDeviceHook> gLastDeviceHook{nullptr};

// Lines reported with a failing table lock: acquire and release, for the UI table and the device table.
struct LockLines {
  int acquire;
  int release;
};
struct SideLines {
  // The two tables below fill these pairs by position, so a pair added or moved here must be added
  // or moved in both.
  LockLines insert, remove, findCookie, clear, dropSpares, acquire, lookup, releaseDevice, isBusy;
};
// The zero pair stands under releaseDevice, which is read from the device lines alone.
constexpr SideLines kUILines{{307, 325}, {369, 410}, {484, 500}, {533, 544}, {594, 601},
                             {687, 704}, {832, 834}, {0, 0},     {1612, 1624}};
constexpr SideLines kDeviceLines{{307, 325}, {369, 410}, {484, 500}, {547, 567}, {603, 610},
                                 {952, 969}, {1097, 1099}, {1165, 1176}, {1639, 1651}};

// Holds a table lock for a scope by the lock convention.
class TableLock {
 public:
  TableLock(GLockSlot& slot, LockLines lines) : lock_(slot.Get()), lines_(lines) {
    AcquireLock(lock_, kSource, lines_.acquire);
  }
  // A destructor is noexcept by default, and an exception leaving ReleaseLock would then terminate
  // the process at once; noexcept(false) lets it reach the caller.
  ~TableLock() noexcept(false) { ReleaseLock(lock_, kSource, lines_.release); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  GLock* lock_;
  LockLines lines_;
};

// Owns the registered server: whoever exchanges a pointer out of it has to delete that server, as
// the constructor and ServerKeeper do.
std::atomic<GDriverServer*> g_server{nullptr};

// Deletes the registered server when the library unloads.
struct ServerKeeper {
  // The pointer is emptied before the delete, so a hook that fires while the destructor runs finds
  // no server instead of a half-destroyed one.
  ~ServerKeeper() { delete g_server.exchange(nullptr); }
} g_keeper;

// What a critical error shuts down before the process ends. A table lock that fails during the shutdown
// raises a critical error of its own; that one does not shut down again (which would recurse without
// end), and the process ends with the report that started the shutdown.
thread_local bool t_shuttingDown = false;

void ShutdownRegisteredServer() {
  if (t_shuttingDown) return;
  GDriverServer* server = g_server.load();
  if (server == nullptr) return;
  t_shuttingDown = true;
  try {
    server->Shutdown();
  } catch (...) {
    // The process is ending with the report that called this.
  }
  t_shuttingDown = false;
}

// The out-of-memory handler's step: the registered server frees what it can (IsBusy); when it cannot,
// it is shut down.
int ReleaseRegisteredServerMemory() {
  GDriverServer* server = g_server.load();
  if (server == nullptr) return 0;
  if (server->IsBusy() != 0) return 1;
  // IsBusy has already dropped the spares, so what this adds is the flag: contexts released from
  // now on are deleted instead of parked. The 0 that follows says nothing was freed for a retry.
  server->Shutdown();
  return 0;
}

// A restored document start finds the device that issued its job among the registered server's devices.
MJobOriginator* LookUpRegisteredOriginator(uint32_t cookie) {
  GDriverServer* server = g_server.load();
  return server != nullptr ? server->LookupOriginator(cookie) : nullptr;
}

}  // namespace

// ---- GContextTable ------------------------------------------------------------------------------------

GContextTable::~GContextTable() = default;

// Folding the upper bits in makes them count towards the bucket. Address 0x12345 gives 0x12345 XOR
// 0x1 = 0x12344, which falls in bucket 4. Address 0x100010001 gives 0x100000000, whose low 32 bits
// are 0, so the answer is 1 and 0 never names a context.
uint32_t GContextTable::AddressCookie(uintptr_t address) {
  const auto cookie = static_cast<uint32_t>(address ^ (address >> 16));
  return cookie != 0 ? cookie : 1;
}

uint32_t GContextTable::FreshCookie(uintptr_t address) const {
  uint32_t cookie = AddressCookie(address);
  // The table holds far fewer than 2^32 entries, so a free cookie is always found.
  while (Find(cookie) != nullptr) {
    // A spare that is acquired again keeps its address, but another entry may have taken the
    // cookie of that address meanwhile, so a cookie can differ from AddressCookie of its context.
    ++cookie;
    if (cookie == 0) cookie = 1;
  }
  return cookie;
}

uint32_t GContextTable::Insert(std::unique_ptr<GDriverContext> context) {
  // The address is read before the move on the next line empties the pointer. The new entry goes
  // to the front of its bucket.
  const uint32_t cookie = FreshCookie(reinterpret_cast<uintptr_t>(context.get()));
  buckets_[cookie % kBuckets].push_front(Entry{cookie, std::move(context)});
  ++count_;
  return cookie;
}

GDriverContext* GContextTable::Find(uint32_t cookie) const {
  for (const Entry& entry : buckets_[cookie % kBuckets]) {
    if (entry.cookie == cookie) return entry.context.get();
  }
  return nullptr;
}

std::unique_ptr<GDriverContext> GContextTable::Remove(uint32_t cookie) {
  Bucket& bucket = buckets_[cookie % kBuckets];
  // A singly linked list can only erase the element after a given one, so before trails it by one
  // step: before = it++ stores the old position and then advances.
  for (auto before = bucket.before_begin(), it = bucket.begin(); it != bucket.end(); before = it++) {
    if (it->cookie == cookie) {
      // The context is moved out first because erase_after destroys the entry, and with it any
      // context it still owned.
      std::unique_ptr<GDriverContext> context = std::move(it->context);
      bucket.erase_after(before);
      --count_;
      return context;
    }
  }
  return nullptr;
}

// Searches every bucket, since the cookie cannot be worked out from the address once FreshCookie
// has stepped past a taken one. The output is left untouched when the answer is 0, and may be null
// when only membership matters.
int GContextTable::FindCookie(const GDriverContext* context, uint32_t* cookie) const {
  for (const Bucket& bucket : buckets_) {
    for (const Entry& entry : bucket) {
      if (entry.context.get() == context) {
        if (cookie != nullptr) *cookie = entry.cookie;
        return 1;
      }
    }
  }
  return 0;
}

std::vector<std::unique_ptr<GDriverContext>> GContextTable::RemoveAll() {
  std::vector<std::unique_ptr<GDriverContext>> contexts;
  // Reserving up front means the one allocation happens while the table is still whole; if it
  // throws, no context has moved, and the push_backs below cannot reallocate.
  contexts.reserve(count_);
  for (Bucket& bucket : buckets_) {
    for (Entry& entry : bucket) contexts.push_back(std::move(entry.context));
    bucket.clear();
  }
  count_ = 0;
  return contexts;
}

// ---- GDriverServer ------------------------------------------------------------------------------------

namespace {
const SideLines& LinesOf(bool device) { return device ? kDeviceLines : kUILines; }
}  // namespace

GDriverServer::GDriverServer() {
  // Side gives device no default, and LinesOf picks the lock lines by it, so both flags are set
  // before any table lock is taken.
  ui_.device = false;
  device_.device = true;
  if (GOSFactory* os = GetOSFactory()) {
    os->CreateLock(ui_.lock);
    os->CreateLock(device_.lock);
  }
  // The new server is registered before the old one is deleted. The old destructor then finds that
  // it is no longer the registered one and leaves the hooks alone.
  GDriverServer* previous = g_server.exchange(this);
  delete previous;
  SetCriticalErrorShutdown(&ShutdownRegisteredServer);
  SetMemoryReleaseHook(&ReleaseRegisteredServerMemory);
  SetOriginatorLookup(&LookUpRegisteredOriginator);
}

GDriverServer::~GDriverServer() {
  // The workers are joined first, so no pool thread is still running when the contexts are
  // deleted.
  StopWorkers();
  Clear();
  DropSpares();
  // compare_exchange_strong overwrites its first argument on failure, hence the local copy. The
  // hooks are cleared only if this server was still the registered one; otherwise they serve its
  // successor.
  GDriverServer* self = this;
  if (g_server.compare_exchange_strong(self, nullptr)) {
    SetCriticalErrorShutdown(nullptr);
    SetMemoryReleaseHook(nullptr);
    SetOriginatorLookup(nullptr);
  }
}

// Comparing and taking happen under one lock, so two acquires cannot both get the spare. A spare
// of another driver stays parked.
std::unique_ptr<GDriverContext> GDriverServer::TakeMatchingSpare(Side& side, const GPrinterIdentity& identity) {
  TableLock lock(side.lock, LinesOf(side.device).acquire);
  if (!side.spare) return nullptr;
  std::unique_ptr<GPrinterIdentity> own;
  try {
    own = side.spare->GetIdentity();
  } catch (const std::bad_alloc&) {
    // Without a copy of its identity the spare counts as not matching.
  }
  if (!own || own->SameDriver(identity) == 0) return nullptr;
  // side.spare is not a local variable, so it needs the explicit move; the move also leaves the
  // side without a spare.
  return std::move(side.spare);
}

GDriverContext* GDriverServer::Acquire(Side& side, std::unique_ptr<GPrinterIdentity> identity, uint32_t* cookie) {
  if (!identity) return nullptr;
  std::unique_ptr<GDriverContext> context = TakeMatchingSpare(side, *identity);
  if (context) {
    // Retargeting comes first because the data file is looked up through the context, which must
    // already name the new printer.
    context->Reattach(*identity);
    // A spare holds the model of the data file it was read from: where the printer's driver now names
    // another file (the driver was installed again with other data), the model is read anew.
    GOSFactory* os = GetOSFactory();
    // After this reset the context is null and the block below builds a new one, just as if there
    // had been no spare.
    if (os != nullptr && os->GetDriverDataFile(context.get()) != context->GetModelDataFile()) context.reset();
  }
  if (!context) {
    GOSFactory* os = GetOSFactory();
    if (os == nullptr) return nullptr;
    try {
      // Runs without the table lock, so other threads can use the table during a slow load. Two
      // acquires for the same driver may therefore both load the file, and each gets its own
      // context.
      context.reset(side.device ? os->CreateDeviceContext(*identity) : os->CreateDriverContext(*identity));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    if (!context || LoadModelData(*context) == 0) return nullptr;
  }
  identity.reset();
  // Taken before the move, since the table owns the context afterwards. The caller gets a borrowed
  // pointer and ends its use by releasing the cookie.
  GDriverContext* raw = context.get();
  uint32_t fresh = 0;
  {
    TableLock lock(side.lock, LinesOf(side.device).insert);
    fresh = side.table.Insert(std::move(context));
  }
  if (cookie != nullptr) *cookie = fresh;
  return raw;
}

MUserInterfaceView* GDriverServer::AcquireContext(std::unique_ptr<GPrinterIdentity> identity, uint32_t* cookie) {
  GDriverContext* context = Acquire(ui_, std::move(identity), cookie);
  return context != nullptr ? context->GetUIInterface() : nullptr;
}

MDeviceView* GDriverServer::AcquireDevice(std::unique_ptr<GPrinterIdentity> identity, uint32_t* cookie) {
  GDriverContext* context = Acquire(device_, std::move(identity), cookie);
  return context != nullptr ? context->GetDeviceInterface() : nullptr;
}

// The lock covers the search only. The pointer is borrowed, and releasing the cookie may delete
// what it points to, so callers keep the cookie unreleased while they use it.
GDriverContext* GDriverServer::Lookup(Side& side, uint32_t cookie) {
  TableLock lock(side.lock, LinesOf(side.device).lookup);
  return side.table.Find(cookie);
}

MUserInterfaceView* GDriverServer::LookupContext(uint32_t cookie) {
  GDriverContext* context = Lookup(ui_, cookie);
  return context != nullptr ? context->GetUIInterface() : nullptr;
}

MDeviceView* GDriverServer::LookupDevice(uint32_t cookie) {
  GDriverContext* context = Lookup(device_, cookie);
  return context != nullptr ? context->GetDeviceInterface() : nullptr;
}

MJobOriginator* GDriverServer::LookupOriginator(uint32_t cookie) {
  // The cast gives null both for an unknown cookie and for a context that is not a job originator.
  return dynamic_cast<MJobOriginator*>(Lookup(device_, cookie));
}

bool GDriverServer::Release(Side& side, uint32_t cookie) {
  // Declared outside the locked block so that the context it ends up holding is deleted after the
  // lock is released.
  std::unique_ptr<GDriverContext> doomed;
  {
    TableLock lock(side.lock, LinesOf(side.device).remove);
    std::unique_ptr<GDriverContext> context = side.table.Remove(cookie);
    if (!context) return false;
    // The flag is read under the lock that DropSpares also takes. A release that still sees 0 has
    // parked its context before Shutdown collects the spares, and a later one sees 1, so none is
    // left behind.
    if (shutdown_.load() == 0) {
      context->Deactivate();
      // The newly released context becomes the spare and the previous spare is the one deleted.
      // Releasing A and then B leaves B parked and deletes A.
      doomed = std::exchange(side.spare, std::move(context));
    } else {
      doomed = std::move(context);
    }
  }
  return true;
}

void GDriverServer::ReleaseContext(uint32_t cookie) {
  if (!Release(ui_, cookie) && shutdown_.load() == 0) {
    ReportError(errkind::kFatal, errid::kUnknownCookie, kSource, kUnknownCookieLine, "");
  }
}

void GDriverServer::ReleaseDevice(uint32_t cookie) {
  if (!Release(device_, cookie) && shutdown_.load() == 0) {
    ReportError(errkind::kFatal, errid::kUnknownCookie, kSource, kUnknownCookieLine, "");
  }
  // Release has given up the device lock by now, so it is taken again and the count is read
  // afresh; another thread may have acquired a device in between.
  TableLock lock(device_.lock, kDeviceLines.releaseDevice);
  if (device_.table.Count() == 0) {
    if (LastDeviceHook hook = gLastDeviceHook.load()) hook();
    shutdown_.store(0);
  }
}

void GDriverServer::SetLastDeviceHook(LastDeviceHook hook) { gLastDeviceHook.store(hook); }

GDriverServer::LastDeviceHook GDriverServer::GetLastDeviceHook() { return gLastDeviceHook.load(); }

int GDriverServer::FindCookie(const GDriverContext* context, uint32_t* cookie, Table table) {
  Side& side = table == kDeviceTable ? device_ : ui_;
  TableLock lock(side.lock, LinesOf(side.device).findCookie);
  return side.table.FindCookie(context, cookie);
}

void GDriverServer::Clear() {
  std::vector<std::unique_ptr<GDriverContext>> doomed;
  {
    TableLock lock(ui_.lock, kUILines.clear);
    doomed = ui_.table.RemoveAll();
  }
  // Deletes the UI contexts between the two locked blocks, with neither lock held.
  doomed.clear();
  {
    TableLock lock(device_.lock, kDeviceLines.clear);
    // The callback answers 0 for each context, so the walk does not stop early and all of them are
    // deactivated before they leave the table.
    device_.table.FirstNonZero([](GDriverContext& context) {
      context.Deactivate();
      return 0;
    });
    doomed = device_.table.RemoveAll();
  }
  doomed.clear();
}

int GDriverServer::DropSpares() {
  std::unique_ptr<GDriverContext> uiSpare;
  std::unique_ptr<GDriverContext> deviceSpare;
  {
    TableLock lock(ui_.lock, kUILines.dropSpares);
    uiSpare = std::move(ui_.spare);
  }
  {
    TableLock lock(device_.lock, kDeviceLines.dropSpares);
    deviceSpare = std::move(device_.spare);
  }
  // The answer is worked out before the two locals are destroyed, so the spares are deleted on
  // return, after both locks are released.
  return uiSpare || deviceSpare ? 1 : 0;
}

int GDriverServer::Shutdown() {
  // The flag goes up before the spares are dropped; in the reverse order a release in between
  // could park a new one.
  shutdown_.store(1);
  return DropSpares();
}

int GDriverServer::IsBusy() {
  // Dropping a spare already frees memory, so the contexts are asked only when there was none. A
  // busy UI context likewise ends the search before the device table.
  if (DropSpares() != 0) return 1;
  const auto busy = [](GDriverContext& context) { return context.IsBusy(); };
  int answer = 0;
  {
    TableLock lock(ui_.lock, kUILines.isBusy);
    answer = ui_.table.FirstNonZero(busy);
  }
  if (answer != 0) return answer;
  TableLock lock(device_.lock, kDeviceLines.isBusy);
  return device_.table.FirstNonZero(busy);
}

uint32_t GDriverServer::Count(Table table) {
  Side& side = table == kDeviceTable ? device_ : ui_;
  TableLock lock(side.lock, LinesOf(side.device).lookup);
  return side.table.Count();
}

bool GDriverServer::HasSpare(Table table) {
  Side& side = table == kDeviceTable ? device_ : ui_;
  TableLock lock(side.lock, LinesOf(side.device).lookup);
  return static_cast<bool>(side.spare);
}

int GDriverServer::LoadModelData(GDriverContext& context) {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr) return 0;
  const std::u16string path = os->GetDriverDataFile(&context);
  if (path.empty()) {
    DRV_TRACE("driver data file refused: the printer names none");
    return 0;
  }
  // Declared outside the block so that the stream is gone before the model is installed.
  GCountedPtr model;
  {
    std::unique_ptr<GObjectInStream> stream = os->CreateFileInputStream(path, kBinaryKind);
    if (!stream) {
      DRV_TRACE("driver data file %s refused: it cannot be opened", WideToNarrow(path).c_str());
      return 0;
    }
    // The file is the model and nothing else: a file cut short or with bytes after the model is damaged.
    GValueInStream& in = stream->GetStream();
    // A stream that is not good leaves model null, so a bad start and a failed read share the
    // refusal below.
    if (in.IsGood()) model = ReadWholeObject(in);
    if (!model) {
      DRV_TRACE("driver data file %s refused: %s", WideToNarrow(path).c_str(), in.ErrorText().c_str());
      return 0;
    }
  }
  const int installed = context.InstallModel(*model);
  // The path is recorded only for a model that was installed. Acquire compares it with the
  // printer's current data file to decide whether a spare can still be used.
  if (installed != 0) context.SetModelDataFile(path);
  if (installed == 0)
    DRV_TRACE("driver data file %s refused: a part of its model is of the wrong class", WideToNarrow(path).c_str());
  return installed;
}

GWorkerPool* GDriverServer::GetWorkers() {
  std::lock_guard lock(workersMutex_);
  // If the allocation fails the caller gets null, and the next call tries again because the
  // stopped flag is still down.
  if (!workers_ && !workersStopped_) workers_.reset(new (std::nothrow) GWorkerPool());
  return workers_.get();
}

void GDriverServer::StopWorkers() {
  std::unique_ptr<GWorkerPool> workers;
  {
    std::lock_guard lock(workersMutex_);
    workersStopped_ = true;
    // The flag and the move share one locked block, so no new pool can appear in between. The join
    // waits until the mutex is free, since a task calling GetWorkers would otherwise block the
    // thread it is waiting on.
    workers = std::move(workers_);
  }
  workers.reset();  // joins its threads
}

void GDriverServer::ResumeWorkers() {
  std::lock_guard lock(workersMutex_);
  workersStopped_ = false;
}

// ---- the process's server -----------------------------------------------------------------------------

GDriverServer* CreateDriverServer() {
  if (GDriverServer* server = g_server.load()) return server;
  try {
    // The constructor registers the server, so the returned pointer is borrowed and callers do not
    // delete it.
    return new GDriverServer();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

GDriverServer* GetDriverServer() { return g_server.load(); }
