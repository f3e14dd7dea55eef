// resource_fuzz: a resource file may hold anything. Loading it as a module and reading its strings and
// its version block must never crash or read outside the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzztemp.h"
#include "winplat/files.h"
#include "winplat/modules.h"
#include "winplat/resformat.h"
#include "winplat/resources.h"

namespace {

std::string FilePath() {
  static const std::string path = fuzztemp::FileAtExit("resource-fuzz-" + std::to_string(getpid()) + ".dll");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The magic first, so that every input is taken as a resource file.
  std::vector<uint8_t> bytes(winplat::resfile::kMagic, winplat::resfile::kMagic + 4);
  bytes.insert(bytes.end(), data, data + size);
  {
    std::ofstream file(FilePath(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const std::u16string path = winplat::WindowsPath(FilePath());
  if (HMODULE module = LoadLibraryW(path.c_str())) {
    char16_t buffer[64];
    for (UINT id : {1u, 100u, 10120u, 65535u}) LoadStringW(module, id, buffer, 64);
    const char16_t* text = nullptr;
    LoadStringW(module, 1, reinterpret_cast<LPWSTR>(&text), 0);
    FreeLibrary(module);
  }
  DWORD handle = 0;
  const DWORD length = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (length > 0) {
    std::vector<uint8_t> block(length);
    if (GetFileVersionInfoW(path.c_str(), 0, length, block.data())) {
      void* value = nullptr;
      UINT valueLength = 0;
      for (const char16_t* query : {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904E4\\FileVersion"})
        VerQueryValueW(block.data(), query, &value, &valueLength);
    }
  }
  return 0;
}
