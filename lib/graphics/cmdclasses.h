#pragma once
// The registration list of the job-stream and steering commands (document, page and abort commands,
// command lists, error, no-op and null commands, pass-through and download-header commands), in their
// registration order. A library registers it after CoreClassEntries() and SettingsClassEntries().
#include <span>

#include "core/object.h"

std::span<const GClassEntry> CommandClassEntries();
// The commands that only the graphics library registers (the manual-duplex first-half command).
std::span<const GClassEntry> GraphicsLibraryCommandEntries();
