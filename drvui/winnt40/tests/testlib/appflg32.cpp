// The per-application flags library of the tests: every application asks for public-only DEVMODEs.
#include "winplat/types.h"

extern "C" DRV_EXPORT DWORD GetAppFlags() { return 0x40100; }
