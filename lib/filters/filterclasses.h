#pragma once
// The registration list of the page filters and the on-disk command composite, in their registration
// order. A library registers it after the chain classes.
#include <span>

#include "core/object.h"

std::span<const GClassEntry> FilterClassEntries();
