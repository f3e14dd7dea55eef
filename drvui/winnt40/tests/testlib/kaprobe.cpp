// A library that notes in the environment how often it was attached and detached, so that a test can
// see it unloaded (DRVUI_PROBE_ATTACHED, DRVUI_PROBE_DETACHED).
#include <cstdlib>
#include <string>

#include "winplat/modules.h"

namespace {
void Bump(const char* name) {
  const char* value = std::getenv(name);
  const int count = value != nullptr ? std::atoi(value) : 0;
  ::setenv(name, std::to_string(count + 1).c_str(), 1);
}
}  // namespace

extern "C" DRV_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Bump("DRVUI_PROBE_ATTACHED");
  if (reason == DLL_PROCESS_DETACH) Bump("DRVUI_PROBE_DETACHED");
  return TRUE;
}
