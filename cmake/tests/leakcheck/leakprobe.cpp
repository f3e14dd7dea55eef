// The leak check of the test programs, on a small program: it loads and unloads a library with
// thread-local values many times (the unload that made the check crash at exit), keeps a block in the
// thread-local data of the library's last load on the main thread and on a thread still running at exit
// (neither is a leak), and with the argument "lose" also drops the last pointer to a block (a leak).
//   leakprobe LIBRARY [lose]
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
// Volatile, so that the optimiser (the tree's tools are built at -O1) neither drops the allocation nor the
// store that loses it.
int* volatile gLost = nullptr;

using Entry = void (*)();

Entry Find(void* library, const char* name) { return reinterpret_cast<Entry>(::dlsym(library, name)); }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* path = argv[1];
  for (int round = 0; round < 40; ++round) {
    void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "leakprobe: %s\n", ::dlerror());
      return 2;
    }
    Find(library, "Hold")();
    if (round + 1 < 40) {
      Find(library, "Drop")();
      ::dlclose(library);
    }
  }
  std::atomic<bool> held = false;
  std::thread([path, &held] {
    void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) Find(library, "Hold")();
    held = true;
    std::this_thread::sleep_for(std::chrono::hours(1));
  }).detach();
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (argc > 2 && std::strcmp(argv[2], "lose") == 0) {
    gLost = new int[10];
    gLost = nullptr;
  }
  std::puts("leakprobe: done");
  return 0;
}
