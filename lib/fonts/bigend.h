#pragma once
// Big-endian values of a font image at a 64-bit offset, checked against the bytes: a read that would
// pass the end answers false and leaves the value alone.
#include <cstdint>
#include <span>

namespace bigend {

inline bool U16(std::span<const uint8_t> b, uint64_t at, uint16_t& v) {
  if (at > b.size() || b.size() - at < 2) return false;
  v = static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
  return true;
}

inline bool U32(std::span<const uint8_t> b, uint64_t at, uint32_t& v) {
  if (at > b.size() || b.size() - at < 4) return false;
  v = static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
      static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
  return true;
}

}  // namespace bigend
