// The built libdrvui.so loaded, used and freed on several threads at once: once its keep-alive has given
// its own load back the library is gone from the process, not only from the platform's list of modules,
// while the threads that used it still run. A thread's object with a destructor made by the library (a
// compression state kept per thread, the text of a stored object's read error) would keep it mapped, its
// static objects and all, for the next load to find.
#include <dlfcn.h>
#include <zlib.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/devmode.h"
#include "uitest.h"
#include "winplat/spooler.h"

namespace drvtest {
namespace {

using DocumentPropertiesProc = LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD);

// Whether the dynamic loader still has the file mapped (without loading it).
bool Mapped(const char* path) {
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

class LibraryUnloadTest : public PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    ASSERT_TRUE(AddUIPrinter());
    std::u16string name = kUIPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
  }
  void TearDown() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
    PlatformFixture::TearDown();
  }

  // On the calling thread: loads the library, asks for the printer's DEVMODE (the driver packs its
  // settings into it), hands it a copy whose settings end too soon (it reads them and refuses them),
  // and frees the library. Whether every step answered as it should.
  bool LoadUseAndFree() {
    HMODULE library = LoadLibraryW(Wide(DRVUI_LIBRARY_FILE).c_str());
    if (library == nullptr) return false;
    bool ok = false;
    if (auto properties = reinterpret_cast<DocumentPropertiesProc>(GetProcAddress(library, "DrvDocumentProperties"))) {
      std::u16string name = kUIPrinter;
      GDevModeRecord out{};
      GDevModeRecord in{};
      ok = properties(nullptr, printer_, name.data(), nullptr, nullptr, 0) == static_cast<LONG>(sizeof out) &&
           properties(nullptr, printer_, name.data(), &out.pub, nullptr, DM_OUT_BUFFER) == IDOK &&
           CutSettings(out, in) &&
           properties(nullptr, printer_, name.data(), &out.pub, &in.pub, DM_IN_BUFFER | DM_OUT_BUFFER) == IDOK;
    }
    FreeLibrary(library);
    return ok;
  }
  // The DEVMODE with its settings cut to half their length (packed again as the driver packs them).
  static bool CutSettings(const GDevModeRecord& whole, GDevModeRecord& cut) {
    cut = whole;
    std::vector<uint8_t> serial(devmode::kSerialBufferSize);
    uLongf length = serial.size();
    if (uncompress(serial.data(), &length, whole.blob, whole.blobLength) != Z_OK || length < 16) return false;
    uLongf packed = sizeof cut.blob;
    if (compress2(cut.blob, &packed, serial.data(), length / 2, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    cut.blobLength = static_cast<uint16_t>(packed);
    return true;
  }

  HANDLE printer_ = nullptr;
};

TEST_F(LibraryUnloadTest, UsedAndFreedOnThreadsItIsGoneWhileTheyRun) {
  constexpr int kThreads = 4;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::atomic<int> used{0};
    std::atomic<bool> finish{false};
    std::vector<int> answered(kThreads, 0);
    std::vector<std::thread> threads;
    // One thread in the library at a time: what is tested is what each thread leaves behind.
    std::mutex one;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        {
          std::lock_guard lock(one);
          answered[t] = LoadUseAndFree() ? 1 : 0;
        }
        ++used;
        while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      });
    }
    ASSERT_TRUE(WaitUntil([&] { return used == kThreads; }, 60.0));
    // The keep-alive lets go after its idle periods (the thread it watches still runs).
    EXPECT_TRUE(WaitUntil([&] { return !IsLoaded(u"libdrvui.so"); }, 10.0));
    EXPECT_FALSE(Mapped(DRVUI_LIBRARY_FILE)) << "the library is still mapped after its last load was freed";
    finish = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(answered, std::vector<int>(kThreads, 1));
  }
}

}  // namespace
}  // namespace drvtest
