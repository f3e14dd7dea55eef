// Entry points of the graphics library. The hook table and the device arrive with the front end.
#include "winplat/types.h"

extern "C" DRV_EXPORT BOOL DllMain(HMODULE, DWORD, void*) { return TRUE; }
