#pragma once
// The registry's hive text as the host tests read and damage it: a value's line, the bytes of a binary
// value's line ("name"=hex(3):aa,bb,... #check), and the line with other bytes in their place.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace drvhost {

// The hive text's value line of that name ("name"=...), from its quote to its end; empty without one.
inline std::string ValueLine(const std::string& hive, const std::string& name) {
  const size_t at = hive.find("\n\"" + name + "\"=");
  if (at == std::string::npos) return {};
  return hive.substr(at + 1, hive.find('\n', at + 1) - at - 1);
}

// The bytes of a binary value line; none for a line without them.
inline std::vector<uint8_t> LineBytes(const std::string& line) {
  std::vector<uint8_t> bytes;
  const size_t data = line.find("):");
  if (data == std::string::npos) return bytes;
  // The line's check (" #" and eight digits) follows the bytes.
  const size_t check = line.rfind(" #");
  const size_t end = check == std::string::npos || check < data ? line.size() : check;
  for (size_t at = data + 2; at + 2 <= end; at += 3)
    bytes.push_back(static_cast<uint8_t>(std::stoul(line.substr(at, 2), nullptr, 16)));
  return bytes;
}

// The value line with these bytes in place of its own, without a check: as a hive written before the
// registry checked its lines holds it, so that the registry reads the bytes and the store above is what
// finds them damaged.
inline std::string WithBytes(const std::string& line, const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = line.substr(0, line.find("):") + 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += ',';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// The hive text's value lines of a store (its count and its chunks: "name"=..., "name:0"=..., ...).
inline std::string StoreLines(const std::string& hive, const std::string& store) {
  std::string lines;
  std::istringstream in(hive);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("\"" + store + "\"=", 0) == 0 || line.rfind("\"" + store + ":", 0) == 0) lines += line + "\n";
  }
  return lines;
}

}  // namespace drvhost
