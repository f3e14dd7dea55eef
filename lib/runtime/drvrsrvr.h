#pragma once
// GDriverServer: the process-wide holder of the driver contexts that the entry points of both libraries
// work on.
//
// An entry point hands the server a printer identity and gets back a cookie (a non-zero 32-bit number)
// with the view of the context it needs; it hands the cookie back when it is done. Contexts whose
// user-interface view drvui works on live in the UI table, contexts whose device view drvgdi works on in
// the device table. Each table keeps the context released last as its spare, which the next acquire for
// a printer of the same driver takes over (retargeted to that printer) without reading the driver data
// file again. Each table and its spare are guarded by their own lock; no code holds both at once, and
// contexts are made, loaded and deleted outside the locks.
#include <array>
#include <atomic>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <mutex>
#include <vector>

#include "core/workers.h"
#include "runtime/lock.h"

class GDriverContext;
class GPrinterIdentity;
class MJobOriginator;
class MUserInterfaceView;
class MDeviceView;

// One of the server's tables: cookie to context in 64 buckets (the cookie modulo 64), each a singly
// linked list; the table owns its contexts and is never resized. It takes no lock: the server does.
class GContextTable {
 public:
  static constexpr uint32_t kBuckets = 64;

  GContextTable() = default;
  GContextTable(const GContextTable&) = delete;
  GContextTable& operator=(const GContextTable&) = delete;
  ~GContextTable();

  // The cookie that an address starts from: p XOR (p >> 16), cut to 32 bits, 0 becoming 1.
  static uint32_t AddressCookie(uintptr_t address);
  // The first cookie from AddressCookie (address) upwards that the table does not hold yet (a step past
  // 0xFFFFFFFF goes to 1).
  uint32_t FreshCookie(uintptr_t address) const;
  // Takes the context under a fresh cookie and answers the cookie.
  uint32_t Insert(std::unique_ptr<GDriverContext> context);
  // The context under the cookie (borrowed), or none.
  GDriverContext* Find(uint32_t cookie) const;
  // Takes the context under the cookie out of the table, or answers none.
  std::unique_ptr<GDriverContext> Remove(uint32_t cookie);
  // The cookie of the context (1) or 0 when the table does not hold it.
  int FindCookie(const GDriverContext* context, uint32_t* cookie) const;
  // Takes every context out, in table order.
  std::vector<std::unique_ptr<GDriverContext>> RemoveAll();
  // Calls fn with each context in table order until it answers non-zero; answers that answer, else 0.
  template <typename Fn>
  int FirstNonZero(Fn fn) const {
    for (const Bucket& bucket : buckets_) {
      for (const Entry& entry : bucket) {
        if (int answer = fn(*entry.context); answer != 0) return answer;
      }
    }
    return 0;
  }

  uint32_t Count() const { return count_; }

 private:
  struct Entry {
    uint32_t cookie;
    std::unique_ptr<GDriverContext> context;
  };
  using Bucket = std::forward_list<Entry>;

  std::array<Bucket, kBuckets> buckets_;
  uint32_t count_ = 0;
};

class GDriverServer {
 public:
  enum Table { kUITable = 0, kDeviceTable = 1 };

  // Makes the locks through the OS services; deletes the server registered before and registers itself.
  GDriverServer();
  GDriverServer(const GDriverServer&) = delete;
  GDriverServer& operator=(const GDriverServer&) = delete;
  // Empties both tables and drops the spares.
  virtual ~GDriverServer();

  // The context for the identity (the UI spare when it is of the same driver, else a new one loaded from
  // the driver data file) under a fresh cookie, and its user-interface view; none (the cookie untouched)
  // when no context can be made or loaded. The identity is deleted in every outcome.
  MUserInterfaceView* AcquireContext(std::unique_ptr<GPrinterIdentity> identity, uint32_t* cookie);
  // The context leaves the UI table and becomes the UI spare (deleted at once during shutdown). An
  // unknown cookie ends the process (error 501), except during shutdown.
  void ReleaseContext(uint32_t cookie);
  MUserInterfaceView* LookupContext(uint32_t cookie);

  // The twins over the device table.
  MDeviceView* AcquireDevice(std::unique_ptr<GPrinterIdentity> identity, uint32_t* cookie);
  // Also: once the device table is empty, the last-device hook runs (under the device lock) and the
  // shutdown flag is cleared.
  void ReleaseDevice(uint32_t cookie);
  // What runs when ReleaseDevice leaves the device table empty: the process-wide TrueType font pool
  // installs its Clear here while it lives. None by default.
  using LastDeviceHook = void (*)();
  static void SetLastDeviceHook(LastDeviceHook hook);
  static LastDeviceHook GetLastDeviceHook();
  MDeviceView* LookupDevice(uint32_t cookie);
  // The device context under the cookie as the originator of a job (a restored document start finds its
  // device through it), or none.
  MJobOriginator* LookupOriginator(uint32_t cookie);

  // 1 and the context's cookie when the context is in that table, else 0.
  int FindCookie(const GDriverContext* context, uint32_t* cookie, Table table);
  // Deletes every context of both tables (device contexts are deactivated first).
  void Clear();
  // Deletes both spares; 1 when there was one.
  int DropSpares();
  // From now on released contexts are deleted at once; drops the spares and answers as DropSpares.
  int Shutdown();
  // Non-zero when a retry of a failed allocation can help: a spare was dropped, or a context answered
  // its own IsBusy with non-zero.
  int IsBusy();

  // What the server holds, for inspection.
  uint32_t Count(Table table);
  bool HasSpare(Table table);
  bool IsShuttingDown() const { return shutdown_.load() != 0; }

  // Fills a context from the driver data file of its printer; 1 on success. On failure the context is
  // left as it was.
  static int LoadModelData(GDriverContext& context);

  // The process's worker threads (one per processor the process may run on, each started when a task
  // needs it), made on first call; none after StopWorkers until the driver is enabled again (ResumeWorkers).
  GWorkerPool* GetWorkers();
  // Ends and joins the worker threads (the driver is disabled): no thread of the pool outlives the call.
  void StopWorkers();
  // Lets GetWorkers make a pool again (the driver is enabled).
  void ResumeWorkers();

 private:
  struct Side;
  std::unique_ptr<GDriverContext> TakeMatchingSpare(Side& side, const GPrinterIdentity& identity);
  GDriverContext* Acquire(Side& side, std::unique_ptr<GPrinterIdentity> identity, uint32_t* cookie);
  GDriverContext* Lookup(Side& side, uint32_t cookie);
  // Answers whether the cookie was there.
  bool Release(Side& side, uint32_t cookie);

  struct Side {
    GContextTable table;
    GLockSlot lock{winplat::LockId::kDriverContexts};
    std::unique_ptr<GDriverContext> spare;
    bool device;
  };
  Side ui_;
  Side device_;
  std::atomic<int> shutdown_{0};
  std::mutex workersMutex_;
  std::unique_ptr<GWorkerPool> workers_;
  bool workersStopped_ = false;
};

// Makes the process's driver server unless one exists; answers it (none when it cannot be made).
GDriverServer* CreateDriverServer();
// The registered driver server, or none.
GDriverServer* GetDriverServer();
