/*
 * Returns string literals, so callers have nothing to free.
 */
#include "version.h"

namespace drv {

const char* ProductName() { return "Trevan 5150"; }
const char* DriverVersionString() { return "1.0.0"; }

}  // namespace drv
