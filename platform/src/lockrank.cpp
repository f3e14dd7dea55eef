#include "winplat/lockrank.h"

#include <iterator>

namespace winplat {
namespace {

constexpr LockEntry kLockTable[] = {
    {LockId::kUnranked, 0, "unranked", "a test's own lock"},
    {LockId::kInstall, 2, "install.lock", "tools/drvhost/hostsetup.cpp"},
    {LockId::kSetUp, 20, "setup.lock", "platform/src/spooler.cpp"},
    {LockId::kRegistry, 30, "registry", "platform/src/registry.cpp"},
    {LockId::kHives, 31, "hives.lock", "platform/src/registry.cpp"},
    {LockId::kForms, 40, "forms", "platform/src/forms.cpp"},
    {LockId::kDriverLibraries, 45, "driver libraries", "platform/gdi/src/dc.cpp"},
    {LockId::kLoader, 50, "loader", "platform/src/modules.cpp"},
    {LockId::kSpool, 60, "spool", "lib/filters/spool.cpp"},
    {LockId::kSetupServices, 62, "set-up services", "tools/drvhost/prnsetup.cpp"},
    {LockId::kRecordStore, 64, "record store", "lib/core/recstore.cpp"},
    {LockId::kFontMetrics, 66, "font metrics", "drvgdi/winnt/ntfntmtr.cpp"},
    {LockId::kFontDictionary, 67, "font dictionary", "drvgdi/winnt/ntfntmtr.cpp"},
    {LockId::kDriverContexts, 70, "driver contexts", "lib/runtime/drvrsrvr.cpp"},
    {LockId::kTrueTypePool, 71, "TrueType pool", "lib/fonts/ttflpool.cpp"},
    {LockId::kTrueTypeReader, 72, "TrueType reader", "lib/fonts/ttftfile.cpp", true},
    {LockId::kFontDatabase, 73, "font database", "lib/fonts/ftdtabse.cpp"},
    {LockId::kFontObjects, 76, "font objects", "drvgdi/winnt/fontobjnt.cpp"},
    {LockId::kSheets, 77, "sheets", "drvui/ui/uientry.cpp"},
    {LockId::kDocuments, 78, "documents", "drvui/winnt40/uilib.cpp"},
    {LockId::kKeepAlive, 79, "keep-alive guard", "drvui/winnt40/keepalv.cpp"},
    {LockId::kResourceModule, 80, "resource module", "drvui/ui/resmod.cpp"},
    {LockId::kScaleBarProcs, 81, "scale-bar procedures", "drvui/ui/effectsopts.cpp"},
    {LockId::kHostClasses, 82, "host classes", "tools/drvhost/printjob.cpp"},
    {LockId::kClassFactory, 83, "class factory", "lib/core/object.cpp"},
    {LockId::kConfigExchange, 84, "configuration exchange", "drvui/winnt40/cfgxlib.cpp"},
    {LockId::kCodecs, 85, "codecs", "lib/core/codecs.cpp"},
    {LockId::kWorkers, 86, "workers", "lib/core/workers.h"},
    {LockId::kPhotoStrips, 87, "photo strips", "lib/pclxl/jpegenc.cpp"},
    {LockId::kLockCreation, 88, "lock creation", "lib/runtime/osfactry.cpp"},
    {LockId::kNewHandler, 89, "new handler", "lib/core/newhndlr.cpp"},
    {LockId::kUnicode, 90, "unicode tables", "lib/core/unicode.cpp"},
    {LockId::kCrtLocale, 91, "C locale", "lib/core/crtlocale.cpp"},
    {LockId::kEngine, 92, "engine", "platform/gdi/src/engine.cpp"},
    {LockId::kFontFiles, 93, "font files", "platform/gdi/src/fontfiles.cpp"},
    {LockId::kFontconfig, 94, "fontconfig", "platform/gdi/src/fontfiles.cpp"},
    {LockId::kGdiRecords, 95, "engine records", "platform/gdi/src/record.cpp"},
    {LockId::kForeignDc, 96, "foreign DC", "platform/gdi/src/dc.cpp"},
    {LockId::kSpooler, 100, "spooler", "platform/src/spooler.cpp"},
    {LockId::kPropertySheets, 101, "property sheets", "platform/src/compstui.cpp"},
    {LockId::kWindows, 102, "windows", "platform/src/window.cpp"},
    {LockId::kUser, 103, "user", "platform/src/user.cpp"},
    {LockId::kThreadStates, 104, "thread states", "platform/src/threadstate.cpp"},
    {LockId::kTimers, 105, "timers", "platform/src/timers.cpp"},
    {LockId::kSysInfo, 106, "system information", "platform/src/sysinfo.cpp"},
    {LockId::kStateTable, 107, "state", "platform/src/state.cpp"},
    {LockId::kNlsTables, 108, "code pages", "platform/src/nls.cpp"},
    {LockId::kSemaphoreNames, 109, "semaphore names", "platform/src/sync.cpp"},
    {LockId::kHandles, 110, "handles", "platform/src/sync.cpp"},
    {LockId::kForeignThreads, 111, "foreign threads", "platform/src/sync.cpp"},
    {LockId::kWaitables, 113, "waitable object", "platform/src/sync.cpp"},
    {LockId::kNotices, 120, "registry notices", "platform/src/registry.cpp"},
    {LockId::kTrace, 121, "trace", "lib/core/trace.cpp"},
};
static_assert(std::size(kLockTable) == static_cast<size_t>(LockId::kCount), "one entry per lock");

// Each id's entry in the table.
struct TableIndex {
  uint8_t of[static_cast<size_t>(LockId::kCount)] = {};
  constexpr TableIndex() {
    for (size_t i = 0; i < std::size(kLockTable); ++i) of[static_cast<size_t>(kLockTable[i].id)] = static_cast<uint8_t>(i);
  }
};
constexpr TableIndex kIndex;

}  // namespace

const LockEntry* LockTable(size_t* count) {
  *count = std::size(kLockTable);
  return kLockTable;
}

const LockEntry& LockEntryOf(LockId id) { return kLockTable[kIndex.of[static_cast<size_t>(id)]]; }

}  // namespace winplat

#if defined(DRV_LOCK_RANK)

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace winplat::lockrank {
namespace {

// Whether an acquisition out of order stops the process (else it is reported and the run goes on).
constexpr bool kFailAtOnce = true;

constexpr int kMaxHeld = 32;
constexpr int kFrames = 5;

struct Held {
  const void* lock;
  LockId id;
  void* frames[kFrames];
};

// Trivially constructible and destructible: a thread's list costs no constructor and no exit handler.
struct ThreadLocks {
  int depth;
  uintptr_t stackLow;
  uintptr_t stackHigh;
  Held held[kMaxHeld];
};
thread_local ThreadLocks tLocks;

void FindStack(ThreadLocks& t) {
  pthread_attr_t attr;
  if (::pthread_getattr_np(::pthread_self(), &attr) != 0) {
    t.stackHigh = 1;  // known not to be known: no frames are read
    return;
  }
  void* low = nullptr;
  size_t size = 0;
  if (::pthread_attr_getstack(&attr, &low, &size) == 0) {
    t.stackLow = reinterpret_cast<uintptr_t>(low);
    t.stackHigh = t.stackLow + size;
  } else {
    t.stackHigh = 1;
  }
  ::pthread_attr_destroy(&attr);
}

// The return addresses of the callers of Acquiring, by the frame pointers (every tree with the check
// keeps them), read only within the thread's stack.
__attribute__((noinline)) void CaptureFrames(ThreadLocks& t, void** frames) {
  if (t.stackHigh == 0) FindStack(t);
  int n = 0;
  auto fp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  while (n < kFrames + 1 && fp >= t.stackLow && fp + 2 * sizeof(void*) <= t.stackHigh && fp % sizeof(void*) == 0) {
    const auto* frame = reinterpret_cast<const uintptr_t*>(fp);
    void* ret = reinterpret_cast<void*>(frame[1]);
    if (ret == nullptr) break;
    if (n > 0) frames[n - 1] = ret;  // frame 0 is Acquiring's own call of this function
    ++n;
    if (frame[0] <= fp) break;
    fp = frame[0];
  }
  for (int i = n > 0 ? n - 1 : 0; i < kFrames; ++i) frames[i] = nullptr;
}

bool IsLockCode(const char* location) {
  return std::strstr(location, "lockrank.") != nullptr || std::strstr(location, "/c++/") != nullptr ||
         std::strstr(location, "core/lock.") != nullptr;
}

// The first of the inlined frames at pc (the symbolizer gives them innermost first, each ended by a
// zero byte) that is not the lock code's own; empty when all are.
std::string CallerAt(void* pc) {
  char buffer[2048] = {};
  __sanitizer_symbolize_pc(static_cast<char*>(pc) - 1, "%L %F", buffer, sizeof buffer - 1);
  for (const char* frame = buffer; frame < buffer + sizeof buffer && *frame != '\0'; frame += std::strlen(frame) + 1) {
    if (!IsLockCode(frame)) return frame;
  }
  if (buffer[0] == '\0') {
    char address[32];
    std::snprintf(address, sizeof address, "%p", pc);
    return address;
  }
  return std::string();
}

// A frame by its module and offset: what a report that lets the run go on gives, since symbolizing in
// every process that reports would cost each a second or more (resolve with addr2line).
std::string ModuleOffset(void* pc) {
  Dl_info info{};
  char text[64];
  if (::dladdr(pc, &info) == 0 || info.dli_fname == nullptr) {
    std::snprintf(text, sizeof text, "%p", pc);
    return text;
  }
  std::snprintf(text, sizeof text, "+0x%zx)", static_cast<size_t>(static_cast<char*>(pc) - static_cast<char*>(info.dli_fbase)));
  return "(" + std::string(info.dli_fname) + text;
}

// "name (rank N, where declared)" and where it was taken: the calls outside the lock code, one a line.
std::string Describe(LockId id, void* const* frames) {
  const LockEntry& e = LockEntryOf(id);
  std::string text = "\"" + std::string(e.name) + "\" (rank " + std::to_string(e.rank) + ", " + e.where + ")";
  int shown = 0;
  for (int i = 0; i < kFrames && frames[i] != nullptr && shown < 3; ++i) {
    const std::string caller = kFailAtOnce ? CallerAt(frames[i]) : ModuleOffset(frames[i]);
    if (caller.empty()) continue;
    text += shown++ == 0 ? "\n    taken at " : "\n       from ";
    text += caller;
  }
  return text;
}

uintptr_t FramesKey(void* const* frames) {
  uintptr_t key = 0;
  for (int i = 0; i < kFrames; ++i) key = key * 1000003u ^ reinterpret_cast<uintptr_t>(frames[i]);
  return key;
}

// Reports once per pair of code paths in a process: a loop that takes a pair out of order says so once.
bool FirstReport(void* const* holding, void* const* taking) {
  static std::mutex mutex;  // outside the table: nothing is taken under it
  static uintptr_t seen[256][2];
  static int count = 0;
  const uintptr_t a = FramesKey(holding);
  const uintptr_t b = FramesKey(taking);
  std::lock_guard lock(mutex);
  for (int i = 0; i < count; ++i) {
    if (seen[i][0] == a && seen[i][1] == b) return false;
  }
  if (count < 256) {
    seen[count][0] = a;
    seen[count][1] = b;
    ++count;
  }
  return true;
}

void Report(const Held& holding, LockId taking, void* const* frames, const char* what) {
  if (!kFailAtOnce && !FirstReport(holding.frames, frames)) return;
  std::string text = std::string("lock order: ") + what + "\n  taking " + Describe(taking, frames) +
                     "\n  while holding " + Describe(holding.id, holding.frames) + "\n";
  text += "  (pid " + std::to_string(::getpid()) + ")\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  if (const char* log = std::getenv("DRV_LOCK_RANK_LOG"); log != nullptr && log[0] != '\0') {
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ssize_t ignored = ::write(fd, text.data(), text.size());
      (void)ignored;
      ::close(fd);
    }
  }
  if (kFailAtOnce) std::abort();
}

void Push(ThreadLocks& t, LockId id, const void* lock, void* const* frames) {
  if (t.depth >= kMaxHeld) {
    ++t.depth;  // counted, not recorded: the oldest records still check what follows
    return;
  }
  Held& h = t.held[t.depth++];
  h.lock = lock;
  h.id = id;
  std::memcpy(h.frames, frames, sizeof h.frames);
}

}  // namespace

void Acquiring(LockId id, const void* lock, bool recursive) {
  if (id == LockId::kUnranked) return;
  ThreadLocks& t = tLocks;
  void* frames[kFrames];
  CaptureFrames(t, frames);
  const int recorded = t.depth < kMaxHeld ? t.depth : kMaxHeld;
  bool heldAlready = false;
  for (int i = 0; i < recorded && !heldAlready; ++i) heldAlready = t.held[i].lock == lock;
  if (!(heldAlready && recursive)) {  // a recursive lock the thread holds is taken without a wait
    const LockEntry& taking = LockEntryOf(id);
    for (int i = 0; i < recorded; ++i) {
      const Held& h = t.held[i];
      if (h.lock == lock) {
        Report(h, id, frames, "a lock taken again by the thread that holds it");
        continue;
      }
      const LockEntry& held = LockEntryOf(h.id);
      if (held.rank < taking.rank || (h.id == id && taking.peersNest)) continue;
      Report(h, id, frames, held.rank == taking.rank ? "two locks of one rank nested" : "a lock of a lower rank taken");
    }
  }
  Push(t, id, lock, frames);
}

void Acquired(LockId id, const void* lock) {
  if (id == LockId::kUnranked) return;
  ThreadLocks& t = tLocks;
  void* frames[kFrames];
  CaptureFrames(t, frames);
  Push(t, id, lock, frames);
}

void Released(const void* lock) {
  ThreadLocks& t = tLocks;
  if (t.depth > kMaxHeld) {
    --t.depth;
    return;
  }
  for (int i = t.depth - 1; i >= 0; --i) {
    if (t.held[i].lock != lock) continue;
    for (int j = i; j + 1 < t.depth; ++j) t.held[j] = t.held[j + 1];
    --t.depth;
    return;
  }
}

int HeldCount() { return tLocks.depth; }

bool Checking() { return true; }

}  // namespace winplat::lockrank

#else

namespace winplat::lockrank {

bool Checking() { return false; }
void Acquiring(LockId, const void*, bool) {}
void Acquired(LockId, const void*) {}
void Released(const void*) {}
int HeldCount() { return 0; }

}  // namespace winplat::lockrank

#endif
