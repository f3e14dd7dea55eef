#pragma once
// Internal: the end of the process as the loader sees it.
namespace winplat::detail {

// Marks the process as ending: from then on no library is unloaded (FreeLibrary counts the load off and
// leaves the library where it is). Taken under the loader lock, so that an unload under way on another
// thread finishes first. The thread that ends the process marks it before any exit handler runs.
void MarkProcessEnding();

}  // namespace winplat::detail
