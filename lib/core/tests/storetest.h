// Helpers for the record-file tests: a private temporary folder and whole-file reads.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/blockfile.h"

namespace storetest {

// A fresh folder that only the current user can write, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "recstore-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (path_.empty()) return;
    KeepSeeds();
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  // With DRV_RECSTORE_SEEDS naming a folder, the files a test leaves behind are copied there first: the
  // seeds of the record-store fuzz harness.
  void KeepSeeds() const {
    const char* seeds = std::getenv("DRV_RECSTORE_SEEDS");
    if (seeds == nullptr || *seeds == '\0') return;
    static int counter = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
      if (!entry.is_regular_file(ignored)) continue;
      const std::string name = std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                               entry.path().filename().string();
      std::filesystem::copy_file(entry.path(), std::filesystem::path(seeds) / name, ignored);
    }
  }

  std::string path_;
};

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Hex(const uint8_t* p, std::size_t n) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x ", p[i]);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

inline std::string Hex(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t n) {
  if (from >= bytes.size()) return "";
  return Hex(bytes.data() + from, std::min(n, bytes.size() - from));
}

inline void PutInt(std::vector<uint8_t>& bytes, std::size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

inline int32_t GetInt(const std::vector<uint8_t>& bytes, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

struct Span {
  int32_t offset;
  int32_t length;
};

// Free entries and the blocks of the free-list nodes after the first, walking the ring once.
struct FreeList {
  std::vector<Span> entries;
  std::vector<Span> nodes;
  bool ok = true;
};

inline FreeList ReadFreeList(GBlockFile& file) {
  FreeList list;
  int32_t at = GBlockFile::kFirstNode;
  for (int guard = 0; guard < 100000; ++guard) {
    GBlockFile::Node node;
    if (!file.ReadNode(at, node)) {
      list.ok = false;
      return list;
    }
    if (at != GBlockFile::kFirstNode) list.nodes.push_back({at, GBlockFile::kNodeSize + node.reserved});
    for (int i = 0; i < node.count; ++i) list.entries.push_back({node.offsets[i], node.lengths[i]});
    at = node.next;
    if (at == GBlockFile::kFirstNode) return list;
  }
  list.ok = false;
  return list;
}

// Walks the blocks from the first node to the end: every byte belongs to exactly one allocated block, free
// entry or free-list node, and no two free entries touch.
struct Audit {
  bool ok = false;
  int allocated = 0;
  int freeEntries = 0;
};

inline Audit AuditBlocks(GBlockFile& file) {
  Audit audit;
  const FreeList list = ReadFreeList(file);
  if (!list.ok) return audit;
  std::map<int32_t, std::pair<int32_t, char>> known;
  for (const auto& e : list.entries) known[e.offset] = {e.length, 'F'};
  for (const auto& n : list.nodes) known[n.offset] = {n.length, 'N'};
  int32_t at = GBlockFile::kFirstNode + GBlockFile::kNodeSize;
  char previous = 0;
  while (at < file.End()) {
    int32_t length = 0;
    char kind = 'A';
    if (auto it = known.find(at); it != known.end()) {
      length = it->second.first;
      kind = it->second.second;
      known.erase(it);
    } else if (!file.ReadInt(at, length) || length < 4 || length % 4 != 0) {
      return audit;
    }
    if (kind == 'F' && previous == 'F') return audit;
    if (kind == 'A') ++audit.allocated;
    if (kind == 'F') ++audit.freeEntries;
    previous = kind;
    at += length;
  }
  audit.ok = at == file.End() && known.empty();
  return audit;
}

}  // namespace storetest
