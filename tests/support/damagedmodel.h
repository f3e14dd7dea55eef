#pragma once
// Damaged copies of a driver data file, each with the reason a load of it gives, and the whole file last
// (reason null): for the tests that show a library refusing a damaged model itself.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace drvtest {

struct DamagedModel {
  const char* what;
  std::vector<uint8_t> bytes;
  // The start of the reason after "refused: " ("" for any: where a cut file fails depends on what it held
  // there); nullptr: the file is whole.
  const char* reason;
};

inline std::vector<DamagedModel> DamagedModels(const std::string& modelFile) {
  std::ifstream in(modelFile, std::ios::binary);
  const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> oneMore = good;
  oneMore.push_back(0);
  std::vector<uint8_t> hundredMore = good;
  hundredMore.insert(hundredMore.end(), 100, 0x41);
  return {
      {"one byte appended", oneMore, "[TRAILING] 1 bytes after the stored object"},
      {"100 bytes appended", hundredMore, "[TRAILING] 100 bytes after the stored object"},
      {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
       ""},
      {"whole", good, nullptr},
  };
}

}  // namespace drvtest
