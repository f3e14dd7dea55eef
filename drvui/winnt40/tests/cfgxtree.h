#pragma once
// A configuration tree of a test for the configuration-exchange library of this build: a file in a fresh
// folder, named to the library by CFGXCHG32_TREE.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace drvtest {

class ConfigTree {
 public:
  ConfigTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cfgxtree-XXXXXX").string();
    folder_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    file_ = folder_ + "/tree.txt";
    setenv("CFGXCHG32_TREE", file_.c_str(), 1);
  }
  ~ConfigTree() {
    unsetenv("CFGXCHG32_TREE");
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  ConfigTree(const ConfigTree&) = delete;
  ConfigTree& operator=(const ConfigTree&) = delete;

  void Write(const std::vector<std::string>& lines) const {
    std::ofstream out(file_, std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
  }
  // The features of the file: path -> value (attributes dropped).
  std::map<std::string, std::string> Read() const {
    std::map<std::string, std::string> features;
    std::ifstream in(file_);
    std::string line;
    while (std::getline(in, line)) {
      const size_t equal = line.find('=');
      if (equal == std::string::npos || line[0] == '!' || line[0] == '#') continue;
      features[line.substr(0, equal)] = line.substr(equal + 1, line.find(';') - equal - 1);
    }
    return features;
  }
  const std::string& File() const { return file_; }

 private:
  std::string folder_;
  std::string file_;
};

}  // namespace drvtest
