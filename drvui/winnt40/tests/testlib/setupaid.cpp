// A mini installer for the tests (the product ships none): it notes its two calls in printer data of the
// printer it is given, so that the tests see that and how it was called.
#include <cstdint>
#include <string>

#include "winplat/registry.h"
#include "winplat/spooler.h"

namespace {

void Note(HANDLE printer, const char16_t* value, DWORD flag) {
  if (printer == nullptr) return;
  std::u16string name = value;
  SetPrinterDataW(printer, name.data(), REG_DWORD, reinterpret_cast<BYTE*>(&flag), sizeof flag);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t InitializeMiniInstaller(HANDLE printer, const char16_t*, DWORD flag) {
  Note(printer, u"TestMiniInstallerStarted", flag);
  return 1;
}

__attribute__((visibility("default"))) int32_t KillMiniInstaller(HANDLE printer, const char16_t*, DWORD flag) {
  Note(printer, u"TestMiniInstallerEnded", flag);
  return 0;
}

}  // extern "C"
