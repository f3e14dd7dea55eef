// Modules over the dynamic loader: dlopen/dlsym/dlclose with Windows load counts and DllMain calls.
#include "winplat/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "headless.h"
#include "procend.h"
#include "resmodule.h"
#include "state.h"
#include "winplat/errors.h"
#include "winplat/files.h"
#include "winplat/unicode.h"
#include "winplat/winnls.h"
#include "winplat/lockrank.h"

namespace {

struct Loaded {
  void* dl = nullptr;  // dlopen handle; none for a data-only module
  int loads = 0;       // LoadLibrary count
  std::string path;
  std::shared_ptr<const std::vector<uint8_t>> data;  // the bytes of a data-only module
};

// The loader lock: recursive, because a DllMain may load or free other libraries.
winplat::RankedRecursiveMutex& LoaderLock() {
  static auto* lock = new winplat::RankedRecursiveMutex(winplat::LockId::kLoader);
  return *lock;
}

// Set when the process has begun to end. As on the real system, where the other threads are gone before
// the libraries hear of the end, a library is no longer unloaded from then on: a thread still running
// (a library's keep-alive, say) must neither run its DllMain detach while the exit handlers take its
// static objects apart nor unmap the code an exit handler runs. Read and set under the loader lock.
bool gProcessEnding = false;

void MarkEnding() { winplat::detail::MarkProcessEnding(); }

std::map<void*, Loaded>& LoadedModules() {
  static auto* modules = new std::map<void*, Loaded>;
  return *modules;
}

// The program path that a control call set, else empty.
std::string& ProgramPathOverride() {
  static auto* path = new std::string;
  return *path;
}

std::string ProgramPath() {
  {
    std::lock_guard lock(LoaderLock());
    if (!ProgramPathOverride().empty()) return ProgramPathOverride();
  }
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

void* ProgramBase() {
  Dl_info info{};
  const auto phdr = reinterpret_cast<void*>(::getauxval(AT_PHDR));
  return (phdr && ::dladdr(phdr, &info)) ? info.dli_fbase : nullptr;
}

// The base and file name of the object that holds an address; false when none does.
bool ObjectOf(const void* address, void*& base, std::string& path) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!address || !::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return false;
  base = info.dli_fbase;
  path = (base == ProgramBase() || !map || !map->l_name || !*map->l_name) ? ProgramPath() : map->l_name;
  return true;
}

void* BaseOfHandle(void* dl) {
  link_map* map = nullptr;
  if (::dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
  Dl_info info{};
  return ::dladdr(map->l_ld, &info) ? info.dli_fbase : nullptr;
}

// Resolves a requested name to the file to load under the search rules; empty when it is not allowed.
std::string ResolveLibrary(std::u16string_view name, const void* caller) {
  if (name.empty()) return {};
  if (name.find_first_of(u"\\/:") == std::u16string_view::npos) {
    void* base = nullptr;
    std::string callerPath;
    if (!ObjectOf(caller, base, callerPath)) return {};
    const size_t slash = callerPath.find_last_of('/');
    if (slash == std::string::npos) return {};
    std::string file = winplat::Utf16ToUtf8(name);
    if (file.find('.') == std::string::npos) file += ".so";
    return callerPath.substr(0, slash + 1) + file;
  }
  std::string native = winplat::NativePath(name);
  return (!native.empty() && native[0] == '/') ? native : std::string();
}

enum class FileKind { kMissing, kResource, kOther };

// Whether the file begins with the magic of a resource file.
FileKind IsResourceFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return FileKind::kMissing;
  char magic[sizeof winplat::resfile::kMagic] = {};
  file.read(magic, sizeof magic);
  if (file.gcount() == static_cast<std::streamsize>(sizeof magic) &&
      std::memcmp(magic, winplat::resfile::kMagic, sizeof magic) == 0)
    return FileKind::kResource;
  return FileKind::kOther;
}

// Maps a resource file as a data-only module (caller holds the loader lock): its bytes are read into
// memory, whose address is the module handle; no code runs. The same file loaded again counts a load.
HMODULE LoadDataModule(const std::string& path) {
  auto& modules = LoadedModules();
  for (auto& [base, loaded] : modules) {
    if (loaded.dl == nullptr && loaded.path == path) {
      ++loaded.loads;
      return static_cast<HMODULE>(base);
    }
  }
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
  if (size < 0 || size > static_cast<std::streamoff>(winplat::resfile::kMaxFileSize)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size) + 1);  // never empty
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes->data()), size);
  if (file.gcount() != size) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  bytes->resize(static_cast<size_t>(size));
  void* base = bytes->data();
  modules[base] = Loaded{nullptr, 1, path, std::move(bytes)};
  return static_cast<HMODULE>(base);
}

HMODULE LoadFrom(std::u16string_view name, const void* caller) {
  DWORD injected = 0;
  if (winplat::detail::TakeFault(winplat::control::Fault::LoadLibrary, injected)) {
    SetLastError(injected ? injected : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const std::string path = ResolveLibrary(name, caller);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard lock(LoaderLock());
  switch (IsResourceFile(path)) {
    case FileKind::kResource:
      return LoadDataModule(path);
    case FileKind::kMissing:
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    case FileKind::kOther:
      break;
  }
  void* dl = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    struct stat st {};
    SetLastError(::stat(path.c_str(), &st) == 0 ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* base = BaseOfHandle(dl);
  if (!base) {
    ::dlclose(dl);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  auto& modules = LoadedModules();
  if (auto it = modules.find(base); it != modules.end()) {
    ::dlclose(dl);  // the entry keeps its own loader reference
    ++it->second.loads;
    return static_cast<HMODULE>(base);
  }
  modules[base] = Loaded{dl, 1, path, nullptr};
  auto entry = reinterpret_cast<DllMainProc>(::dlsym(dl, "DllMain"));
  if (entry && !entry(static_cast<HMODULE>(base), DLL_PROCESS_ATTACH, nullptr)) {
    entry(static_cast<HMODULE>(base), DLL_PROCESS_DETACH, nullptr);
    modules.erase(base);
    ::dlclose(dl);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  // The thread that ends the process marks the end before any exit handler runs (sync.cpp); this one is
  // for a thread the platform cannot tell from its own end (one it did not start, other than the main
  // thread), registered after the attach so that it runs before the exit handlers of what the attach made.
  std::atexit(&MarkEnding);
  return static_cast<HMODULE>(base);
}

DWORD CopyName(const std::u16string& name, LPWSTR out, DWORD size) {
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (name.size() >= size) {
    name.copy(out, size - 1);
    out[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  name.copy(out, name.size());
  out[name.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(name.size());
}

bool ModulePath(HMODULE module, std::string& path) {
  if (!module) {
    path = ProgramPath();
    return !path.empty();
  }
  {
    std::lock_guard lock(LoaderLock());
    auto& modules = LoadedModules();
    if (auto it = modules.find(module); it != modules.end() && it->second.dl == nullptr) {
      path = it->second.path;
      return true;
    }
  }
  void* base = nullptr;
  return ObjectOf(module, base, path) && base == static_cast<void*>(module);
}

}  // namespace

namespace winplat::detail {
void MarkProcessEnding() {
  std::lock_guard lock(LoaderLock());
  gProcessEnding = true;
}

void ResetModules() {}  // loaded libraries belong to the process, not to the state root

std::shared_ptr<const std::vector<uint8_t>> DataModuleBytes(HMODULE module) {
  std::lock_guard lock(LoaderLock());
  auto& modules = LoadedModules();
  auto it = modules.find(module);
  if (it == modules.end() || it->second.dl != nullptr) return nullptr;
  return it->second.data;
}
}  // namespace winplat::detail

namespace winplat::control {
void SetProgramPath(const std::string& nativePath) {
  std::lock_guard lock(LoaderLock());
  ProgramPathOverride() = nativePath;
}
}  // namespace winplat::control

__attribute__((noinline)) HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadFrom(fileName, __builtin_return_address(0));
}

__attribute__((noinline)) HMODULE LoadLibraryA(LPCSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadFrom(winplat::AnsiToWide(fileName), __builtin_return_address(0));
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard lock(LoaderLock());
  auto& modules = LoadedModules();
  auto it = modules.find(module);
  if (it == modules.end()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (--it->second.loads > 0) return TRUE;
  if (gProcessEnding) return TRUE;  // the library stays until the process is gone
  void* dl = it->second.dl;
  modules.erase(it);
  if (dl == nullptr) {  // a data-only module: its bytes go with the entry, its cursors with it
    winplat::detail::ForgetModuleCursors(module);
    return TRUE;
  }
  if (auto entry = reinterpret_cast<DllMainProc>(::dlsym(dl, "DllMain")))
    entry(module, DLL_PROCESS_DETACH, nullptr);
  ::dlclose(dl);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!procName || reinterpret_cast<uintptr_t>(procName) < 0x10000) {  // ordinals are not offered
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = nullptr;
  {
    std::lock_guard lock(LoaderLock());
    auto& modules = LoadedModules();
    if (auto it = modules.find(module); it != modules.end()) {
      if (it->second.dl != nullptr) symbol = ::dlsym(it->second.dl, procName);
    } else {
      std::string path;
      if (!ModulePath(module, path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
      }
      const bool program = !module || static_cast<void*>(module) == ProgramBase();
      void* dl = program ? ::dlopen(nullptr, RTLD_NOW) : ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
      if (dl) {
        symbol = ::dlsym(dl, procName);
        ::dlclose(dl);
      }
    }
  }
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::string path;
  if (!ModulePath(module, path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyName(winplat::WindowsPath(path), fileName, size);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  std::string path;
  if (!ModulePath(module, path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::string narrow = winplat::WideToAnsi(winplat::WindowsPath(path));
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (narrow.size() >= size) {
    narrow.copy(fileName, size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  narrow.copy(fileName, narrow.size());
  fileName[narrow.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(narrow.size());
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  void* base = nullptr;
  std::lock_guard lock(LoaderLock());
  auto& modules = LoadedModules();
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    std::string path;
    if (!ObjectOf(moduleName, base, path)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
  } else if (!moduleName) {
    base = ProgramBase();
  } else {
    const std::string wanted = winplat::Utf16ToUtf8(moduleName);
    for (const auto& [b, loaded] : modules) {
      const size_t slash = loaded.path.find_last_of('/');
      if (loaded.path.substr(slash + 1) == wanted || loaded.path == winplat::NativePath(moduleName)) base = b;
    }
    if (!base) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
  }
  if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
    if (auto it = modules.find(base); it != modules.end()) ++it->second.loads;
  *module = static_cast<HMODULE>(base);
  return TRUE;
}
