/*
 * Turns argument text back into numbers: plain comma-separated ones, or the packed coordinate
 * pairs of a polyline. The polyline decoder stops at the first bad byte and reports it, keeping
 * the moves read so far.
 */
#include "gl2_reader.h"

#include <cstdlib>

namespace drvtest {

std::vector<double> Gl2Numbers(const std::string& value) {
  std::vector<double> numbers;
  size_t at = 0;
  while (at < value.size()) {
    size_t end = value.find(',', at);
    if (end == std::string::npos) end = value.size();
    const std::string item = value.substr(at, end - at);
    // Empty items are skipped, so "1,,2" gives two numbers and later positions move up.
    if (!item.empty()) numbers.push_back(std::strtod(item.c_str(), nullptr));
    at = end + 1;
  }
  return numbers;
}

Gl2Polyline Gl2DecodePolyline(const std::string& value) {
  Gl2Polyline out;
  bool pen_up = false, absolute = false;
  std::vector<int32_t> pending;
  uint64_t number = 0;
  int shift = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<uint8_t>(value[i]);
    if (c == '<') {
      pen_up = true;
    } else if (c == '=') {
      absolute = true;
    } else if (c >= 63 && c <= 126) {
      // Digits come lowest first, six bits each; a byte from 191 up ends the number, and its
      // lowest bit is the sign. Bytes 72 and 194 give 9 + 3 * 64 = 201, which is odd, so the value
      // is -100.
      number |= static_cast<uint64_t>(c - 63) << shift;
      shift += 6;
    } else if (c >= 191 && c <= 254) {
      number |= static_cast<uint64_t>(c - 191) << shift;
      const auto magnitude = static_cast<int64_t>(number >> 1);
      pending.push_back(static_cast<int32_t>((number & 1) != 0 ? -magnitude : magnitude));
      number = 0;
      shift = 0;
      if (pending.size() == 2) {
        out.moves.push_back({pen_up, absolute, pending[0], pending[1]});
        pending.clear();
        // The flags hold for one pair only.
        pen_up = absolute = false;
      }
    } else {
      out.ok = false;
      out.error = "unexpected byte " + std::to_string(c) + " at " + std::to_string(i);
      return out;
    }
    // Stops after an eleventh unfinished digit, before a shift of 66 would exceed the 64-bit
    // number.
    if (shift > 60) {
      out.ok = false;
      out.error = "number too long";
      return out;
    }
  }
  if (!pending.empty() || shift != 0) {
    out.ok = false;
    out.error = "a coordinate pair is not complete";
  }
  return out;
}

}  // namespace drvtest
