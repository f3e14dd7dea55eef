// Entry points of the user-interface library. The printer-interface exports arrive with the UI environment.
#include "winplat/types.h"

extern "C" DRV_EXPORT BOOL DllMain(HMODULE, DWORD, void*) { return TRUE; }
