/*
 * Records what an XL stream hands to its sink, so that a test can compare the bytes and the size
 * of each hand-over, and converts bytes to and from spaced hex text. Entries in calls and
 * userValues share an index, one per Flush, while bytes runs on across calls.
 */
#include "support/pclxl_capture.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace drvtest {

int32_t XLCaptureSink::Flush(XLStream* stream, uint32_t userValue, uint8_t* buffer, int32_t count) {
  bytes.insert(bytes.end(), buffer, buffer + count);
  calls.push_back(count);
  userValues.push_back(userValue);
  // Without markEmpty_ the cursor and free count are the same on return as on entry.
  if (markEmpty_) {
    stream->cursor = stream->buffer.get();
    stream->free = stream->size;
  }
  return result;
}

std::vector<uint8_t> XLBytes(std::string_view hex) {
  std::vector<uint8_t> out;
  int nibbles = 0;
  unsigned value = 0;
  for (char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("hex digit");
    // For "C1" value goes from 12 to 12 * 16 + 1 = 193. Blanks do not end a pair, so "C 1" gives
    // the same byte.
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                   ? c - '0'
                                                   : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
    if (++nibbles == 2) {
      out.push_back(static_cast<uint8_t>(value));
      nibbles = 0;
      value = 0;
    }
  }
  if (nibbles != 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

std::string XLHex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, "%02X", bytes[i]);
    if (i) out += ' ';
    out += b;
  }
  return out;
}

std::vector<uint8_t> XLBuffered(const XLStream& stream) {
  return std::vector<uint8_t>(stream.buffer.get(), stream.cursor);
}

}  // namespace drvtest
