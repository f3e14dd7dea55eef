#pragma once
// The registration list of the persistent classes of fonts and text, in their registration order. A
// library registers it after the core and settings lists.
#include <span>

#include "core/object.h"

std::span<const GClassEntry> FontClassEntries();
