#pragma once
// Internal: the bytes of data-only modules (resource files loaded through LoadLibraryW).
#include <cstdint>
#include <memory>
#include <vector>

#include "winplat/resformat.h"
#include "winplat/types.h"

namespace winplat::detail {
// The bytes of a data-only module, or none when the handle is not one.
std::shared_ptr<const std::vector<uint8_t>> DataModuleBytes(HMODULE module);
}  // namespace winplat::detail
