// A library that keeps a heap block in a thread-local pointer, as the driver's libraries keep
// thread-local values: the leak probe loads and unloads it.
#include <vector>

namespace {
thread_local std::vector<int>* tHeld = nullptr;
}

extern "C" __attribute__((visibility("default"))) void Hold() {
  delete tHeld;
  tHeld = new std::vector<int>(100);
}

extern "C" __attribute__((visibility("default"))) void Drop() {
  delete tHeld;
  tHeld = nullptr;
}
