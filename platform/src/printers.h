#pragma once
// Internal: what the form calls need of the spooler's printer handles.
#include "winplat/types.h"

namespace winplat::detail {

// True for an open printer or print-server handle.
bool IsSpoolerHandle(HANDLE handle);

}  // namespace winplat::detail
