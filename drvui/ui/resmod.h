#pragma once
// The resource module of the user interface (dialog templates, strings, bitmaps, cursors): loaded by the
// first open property sheet or notice, counted by every later one, freed when the last one releases it.
// The count is shared by the sheets' threads and the notice thread, so a lock guards it.
#include <cstdint>
#include <string>

#include "winplat/types.h"

// Loads the module at `path` when the count is 0 (a later call only counts; a path is not compared):
// false, counting nothing, when the module does not load.
bool LoadResourceModule(const std::u16string& path);
// Counts down; the release that reaches 0 frees the module. Without a count it does nothing.
void ReleaseResourceModule();
// The loaded module, none while the count is 0.
HMODULE GetResourceInstance();
// The instance of the user-interface library itself (none until set).
HMODULE GetOwnInstance();
void SetOwnInstance(HMODULE instance);
// The number of open loads.
uint16_t GetResourceModuleCount();
