// The public fields of a DEVMODE file.
#include "devmodefile.h"

#include <cstring>

namespace drvhost {

std::optional<DEVMODEW> PublicFields(std::span<const uint8_t> devmode) {
  if (devmode.size() < sizeof(DEVMODEW)) return std::nullopt;
  DEVMODEW fields{};
  // Copied rather than cast, since the bytes need not be aligned for a DEVMODEW.
  std::memcpy(&fields, devmode.data(), sizeof fields);
  return fields;
}

bool ChangePublicFields(std::vector<uint8_t>& devmode, const std::function<void(DEVMODEW&)>& change) {
  std::optional<DEVMODEW> fields = PublicFields(devmode);
  if (!fields) return false;
  change(*fields);
  // PublicFields' size check covers this write too, so `change` must not shrink the vector; bytes
  // past the struct are left as they were.
  std::memcpy(devmode.data(), &*fields, sizeof *fields);
  return true;
}

}  // namespace drvhost
