#pragma once
// The registration list of the chain classes (the peripheral composite and the add-on proxy), in their
// registration order. A library registers it after the command classes.
#include <span>

#include "core/object.h"

std::span<const GClassEntry> ChainClassEntries();
