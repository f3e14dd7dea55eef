#pragma once
// A DEVMODE as the host writes it to a file (`devmode --out`, `properties --out`): its public fields read
// and changed as an application reads and changes them.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "winplat/spooler.h"

namespace drvhost {

// The public fields at the front of the DEVMODE's bytes; none when the bytes are too short to hold them.
std::optional<DEVMODEW> PublicFields(std::span<const uint8_t> devmode);

// Changes the public fields at the front of the DEVMODE's bytes, as an application changes them before it
// gives the DEVMODE back; false (nothing changed) when the bytes are too short to hold them.
bool ChangePublicFields(std::vector<uint8_t>& devmode, const std::function<void(DEVMODEW&)>& change);

}  // namespace drvhost
