#pragma once
// A picture written to its PNG file whole or not at all.
#include <cairo.h>

#include <string>

namespace wingdi {

// Writes the surface as a PNG file: into a temporary file beside it, synced, then renamed over it, so
// that a full or read-only disk leaves no cut or empty file (the file that was there stays). A symbolic
// link stays a link: the file it names is replaced; a device or a pipe is written into. False with errno
// at the cause when the file could not be written.
bool WritePngFile(cairo_surface_t* surface, const std::string& path);

}  // namespace wingdi
