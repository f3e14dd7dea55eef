#pragma once

namespace drv {

// Product name and the driver version of this build.
const char* ProductName();
const char* DriverVersionString();

}  // namespace drv
