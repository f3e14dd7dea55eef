#pragma once
// The registration list of the chain classes (the peripheral composite, the add-on proxy, the printer
// node and the PJL node), in their registration order. A library registers it after the command classes.
#include <span>

#include "core/object.h"

std::span<const GClassEntry> ChainClassEntries();
