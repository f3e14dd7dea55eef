#pragma once
// The registry's hive text as the host tests read and damage it: a value's line with its check line, the
// bytes of a binary value's line ("name"=hex(3):aa,bb,...), the line with other bytes in their place, and
// the text as the version before the checks wrote it.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace drvhost {

// A check line of the hive text (";#" and eight lowercase hexadecimal digits, the check of the line before
// it, and sixteen more where the line's place in the file is checked as well).
inline bool IsCheckLine(const std::string& line) {
  if ((line.size() != 10 && line.size() != 26) || line.compare(0, 2, ";#") != 0) return false;
  for (size_t i = 2; i < line.size(); ++i) {
    const char c = line[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A line and its check line of the line's own bytes alone (the CRC-32 of its bytes), as a line is written
// that reads wherever it stands: a line that a tool puts in place of another.
inline std::string CheckedLine(const std::string& line) {
  uint32_t c = 0xFFFFFFFFu;
  for (const unsigned char b : line) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string check = ";#";
  for (int shift = 28; shift >= 0; shift -= 4) check += kDigits[(~c >> shift) & 0xF];
  return line + "\n" + check;
}

// The hive text's value line of that name ("name"=...), from its quote to its end, with its check line
// after a line end where it has one; empty without one.
inline std::string ValueLine(const std::string& hive, const std::string& name) {
  const size_t at = hive.find("\n\"" + name + "\"=");
  if (at == std::string::npos) return {};
  const size_t end = hive.find('\n', at + 1);
  if (end == std::string::npos) return hive.substr(at + 1);
  const size_t checkEnd = hive.find('\n', end + 1);
  const std::string check = hive.substr(end + 1, checkEnd == std::string::npos ? std::string::npos : checkEnd - end - 1);
  return hive.substr(at + 1, (IsCheckLine(check) ? end + 1 + check.size() : end) - at - 1);
}

// The bytes of a binary value line (its check line, or a check at its end, left aside); none for a line
// without them.
inline std::vector<uint8_t> LineBytes(const std::string& line) {
  std::vector<uint8_t> bytes;
  const size_t data = line.find("):");
  if (data == std::string::npos) return bytes;
  size_t end = line.find('\n', data);
  if (end == std::string::npos) end = line.size();
  const size_t check = line.rfind(" #", end);
  if (check != std::string::npos && check > data) end = check;
  for (size_t at = data + 2; at + 2 <= end; at += 3)
    bytes.push_back(static_cast<uint8_t>(std::stoul(line.substr(at, 2), nullptr, 16)));
  return bytes;
}

// The value line with these bytes in place of its own, without a check: a line as the version before the
// checks wrote it. Written into a hive made WrittenBeforeChecks, it is what a disk's fault leaves in
// such a file: the registry reads the bytes, and the store above is what finds them changed.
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

// The hive text as the version before the checks wrote it: no check lines, no checks at the lines' ends,
// an empty line before each key line. The registry reads it as written, and writes it with checks again.
inline std::string WrittenBeforeChecks(const std::string& hive) {
  std::istringstream in(hive);
  std::string out;
  bool first = true;
  for (std::string line; std::getline(in, line);) {
    if (IsCheckLine(line) || line.rfind(";$", 0) == 0) continue;  // the check lines and the end line
    if (!first && !line.empty() && line[0] == '[') out += "\n";
    const size_t check = line.rfind(" #");
    if (!first && !line.empty() && line[0] == '"' && check != std::string::npos && line.size() == check + 10)
      line.resize(check);
    out += line + "\n";
    first = false;
  }
  return out;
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
