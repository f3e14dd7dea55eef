#pragma once
// A whole file's bytes, as the host reads its model, font and list files.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace drvhost {

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace drvhost
