#pragma once
// The registration list of the settings classes (attributes, state bag, option lists, paper sizes and
// display strings), in their registration order. A library registers it after CoreClassEntries().
#include <span>

#include "core/object.h"

std::span<const GClassEntry> SettingsClassEntries();
