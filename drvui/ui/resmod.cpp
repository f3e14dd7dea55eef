#include "resmod.h"

#include <memory>
#include <mutex>

#include "winnt40/resstr.h"
#include "winplat/lockrank.h"

namespace {

struct ResourceModuleState {
  winplat::RankedMutex mutex{winplat::LockId::kResourceModule};
  std::unique_ptr<GResourceModule> module;
  uint16_t count = 0;
  HMODULE own = nullptr;
};

// An object of the library's own: the library may be unloaded before the process ends (the sheet host
// loads it as its own UI extension), and its state goes with it.
ResourceModuleState& State() {
  static ResourceModuleState state;
  return state;
}

}  // namespace

bool LoadResourceModule(const std::u16string& path) {
  ResourceModuleState& s = State();
  {
    std::lock_guard lock(s.mutex);
    if (s.count == UINT16_MAX) return false;
    if (s.count != 0) {
      ++s.count;
      return true;
    }
  }
  // Loaded outside the lock, which comes after the loader's; a module another thread loaded meanwhile is
  // kept and this one given back.
  auto module = std::make_unique<GResourceModule>(path);
  if (!module->IsLoaded()) return false;
  std::lock_guard lock(s.mutex);
  if (s.count == UINT16_MAX) return false;
  if (s.count == 0) s.module = std::move(module);
  ++s.count;
  return true;
}

void ReleaseResourceModule() {
  std::unique_ptr<GResourceModule> freed;
  {
    ResourceModuleState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.count == 0) return;
    if (--s.count == 0) freed = std::move(s.module);
  }
}

HMODULE GetResourceInstance() {
  ResourceModuleState& s = State();
  std::lock_guard lock(s.mutex);
  return s.count != 0 && s.module != nullptr ? s.module->Get() : nullptr;
}

HMODULE GetOwnInstance() {
  ResourceModuleState& s = State();
  std::lock_guard lock(s.mutex);
  return s.own;
}

void SetOwnInstance(HMODULE instance) {
  ResourceModuleState& s = State();
  std::lock_guard lock(s.mutex);
  s.own = instance;
}

uint16_t GetResourceModuleCount() {
  ResourceModuleState& s = State();
  std::lock_guard lock(s.mutex);
  return s.count;
}
