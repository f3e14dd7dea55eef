#pragma once
// The registration list of the paper-path classes (media, media pool, trays, bins, paper-handling
// devices and the form-to-tray database), in their registration order. A library registers it after the
// chain classes.
#include <span>

#include "core/object.h"

std::span<const GClassEntry> PaperClassEntries();
