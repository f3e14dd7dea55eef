#pragma once
// The registration lists of the settings classes (attributes, state bag, option lists, paper sizes,
// display strings) and of the model records (associations, mappings, records, locale), in their
// registration order. Both driver libraries register SettingsClassEntries() after CoreClassEntries();
// the user-interface library also registers UserInterfaceRecordEntries().
#include <span>

#include "core/object.h"

std::span<const GClassEntry> SettingsClassEntries();
std::span<const GClassEntry> UserInterfaceRecordEntries();
