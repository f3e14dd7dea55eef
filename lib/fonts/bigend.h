#pragma once
// Big-endian values of a font image at a 64-bit offset, checked against the bytes: a read that would
// pass the end answers false and leaves the value alone.
#include <cstdint>
#include <span>
#include <vector>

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

// The checksum of a font table: the sum of its big-endian 32-bit words, the last one padded with zeros.
inline uint32_t TableChecksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < bytes.size() ? bytes[i + k] : 0);
    sum += word;
  }
  return sum;
}

// Bytes of a font header, a segment or a character, written big-endian.
class Writer {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    bytes_.push_back(static_cast<uint8_t>(v));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v >> 16));
    U16(static_cast<uint16_t>(v));
  }
  void Tag(const char* tag) {
    for (int i = 0; tag[i] != 0; ++i) U8(static_cast<uint8_t>(tag[i]));
  }
  void Append(std::span<const uint8_t> more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
  const std::vector<uint8_t>& Get() const { return bytes_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }
  uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace bigend
