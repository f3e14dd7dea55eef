#pragma once
// Test helpers for PCL XL streams: a sink that keeps every byte it is handed and the size of each
// hand-over, and conversion between byte vectors and hex text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pclxl/xlstream.h"

namespace drvtest {

class XLCaptureSink final : public XLStreamSink {
 public:
  // markEmpty: whether the sink itself marks the stream empty before it returns.
  explicit XLCaptureSink(bool markEmpty = true) : markEmpty_(markEmpty) {}

  int32_t Flush(XLStream* stream, uint32_t userValue, uint8_t* buffer, int32_t count) override;

  std::vector<uint8_t> bytes;         // everything handed over, in order
  std::vector<int32_t> calls;         // byte count of each call
  std::vector<uint32_t> userValues;   // user value of each call
  int32_t result = 0;                 // what Flush answers

 private:
  bool markEmpty_;
};

// "C1 34 12" -> {0xC1, 0x34, 0x12}; blanks are ignored.
std::vector<uint8_t> XLBytes(std::string_view hex);
// {0xC1, 0x34, 0x12} -> "C1 34 12".
std::string XLHex(const std::vector<uint8_t>& bytes);
// The bytes still held in the stream's buffer.
std::vector<uint8_t> XLBuffered(const XLStream& stream);

}  // namespace drvtest
