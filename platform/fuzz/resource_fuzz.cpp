// resource_fuzz: a resource file may hold anything. Loading it as a module and reading its strings, its
// version block, its dialog templates (made into dialogs), bitmaps and cursors must never crash or read
// outside the file. Seeds: platform/fuzz/seeds/resource/dialogs (a file of the dialog tests without its magic).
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
#include "winplat/window.h"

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
    // Every resource of the kinds with a structure: loaded resources are read to their last byte.
    for (LPCWSTR type : {RT_DIALOG, RT_BITMAP, RT_CURSOR}) {
      for (UINT id : {1u, 100u, 101u, 200u, 300u, 400u, 500u}) {
        HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), type);
        const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, resource)));
        if (bytes == nullptr) continue;
        unsigned sum = 0;
        for (DWORD i = 0, n = SizeofResource(module, resource); i < n; ++i) sum += bytes[i];
        if (sum == 0xFFFFFFFFu) std::abort();  // keeps the reads
      }
    }
    for (UINT id : {100u, 200u, 300u}) {
      if (HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(id), nullptr, nullptr, 0)) DestroyWindow(dialog);
    }
    LoadCursorW(module, MAKEINTRESOURCEW(500));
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
