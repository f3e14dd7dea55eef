#pragma once
// The persistent classes of the shared driver library. Each driver library registers them once at
// start-up, in this fixed order, and unregisters them (in reverse) when it unloads. Where two classes
// share an id, the first one registered is the one the factory creates.
#include <span>
#include <vector>

#include "core/object.h"

enum class DriverLibrary { Graphics, UserInterface };

// The registration lists of the shared library, in registration order.
std::vector<std::span<const GClassEntry>> SharedClassLists(DriverLibrary library);

void RegisterSharedClasses(DriverLibrary library);
void UnregisterSharedClasses(DriverLibrary library);
