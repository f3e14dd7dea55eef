// The B-tree index of a record file: maps keys of up to 16 bytes to 32-bit values (data offsets).
//
// Order 10: at most 20 keys and 21 children per node, every node but the root at least 10 keys.
// The information record is written whenever the number of keys or the root changes. Information record
// (40 bytes): root node offset (-1 when empty), -1, format version 512, number of
// keys, key length 16, order 10, minimum fill 10, -1, a word kept for the tree's owner, and 0 (keys
// compared as strings). Node (488 bytes): key count, 21 child offsets (-1 for none), 20 values, 20
// keys of 16 bytes, zero-filled. Keys compare byte by byte as unsigned values up to the first zero.
//
// A damaged node (count out of range, children outside the file, a cycle) fails the call and marks the
// block file failed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/blockfile.h"

class GBTree {
 public:
  static constexpr int kOrder = 10;
  static constexpr int kMaxKeys = 2 * kOrder;
  static constexpr int kMinKeys = kOrder;
  static constexpr int kKeyLength = 16;
  static constexpr uint32_t kInfoSize = 40;
  static constexpr uint32_t kNodeSize = kOrder * 16 + kOrder * kKeyLength * 2 + 8;  // 488
  static constexpr int kCacheSize = 10;

  using Key = std::array<uint8_t, kKeyLength>;
  static Key MakeKey(std::string_view text);
  static int Compare(const Key& a, const Key& b);

  enum class Result { kOk, kAbsent, kExists, kError };

  explicit GBTree(GBlockFile& file) : file_(file) {}

  // A new tree: allocates and writes its information record (the first block of a new file).
  bool Create();
  // An existing tree whose information record is at infoOffset.
  bool Load(int32_t infoOffset);
  // Writes the information record.
  bool Save();

  Result Find(const Key& key, int32_t& value);
  Result Insert(const Key& key, int32_t value);  // kExists leaves the tree unchanged
  Result Remove(const Key& key);
  Result Replace(const Key& key, int32_t value);
  // Frees every node; the tree is empty afterwards.
  bool Clear();

  int32_t Count() const { return count_; }
  int32_t Root() const { return root_; }
  int32_t InfoOffset() const { return info_; }
  // The reserved word of the information record, kept for the owner of the tree.
  uint32_t OwnerWord() const { return ownerWord_; }
  void SetOwnerWord(uint32_t value) { ownerWord_ = value; }

  // Whether every node keeps its fill and key order and every leaf lies at one depth; the depth and
  // the number of nodes (for checks).
  bool Verify(int& depth, int& nodes);

 private:
  struct Node {
    int32_t count = 0;
    std::array<int32_t, kMaxKeys + 2> child{};  // one spare slot while a node overflows
    std::array<int32_t, kMaxKeys + 1> value{};
    std::array<Key, kMaxKeys + 1> key{};
    bool IsLeaf() const { return child[0] == -1; }
  };
  struct Split {
    Key key{};
    int32_t value = 0;
    int32_t right = -1;
  };

  Result Error(const char* message);
  bool ReadNode(int32_t at, Node& node);
  bool WriteNode(int32_t at, const Node& node);
  int32_t NewNode(const Node& node);
  bool FreeNode(int32_t at);
  static int LowerBound(const Node& node, const Key& key);

  Result InsertInto(int32_t at, const Key& key, int32_t value, int depth, Split& up);
  Result RemoveFrom(int32_t at, const Key& key, int depth);
  bool Rebalance(int32_t parentAt, Node& parent, int index);
  bool ClearFrom(int32_t at, int depth);
  bool VerifyFrom(int32_t at, int depth, const Key* low, const Key* high, bool isRoot, int& leafDepth,
                  int& nodes);

  GBlockFile& file_;
  int32_t info_ = -1;
  int32_t root_ = -1;
  int32_t count_ = 0;
  uint32_t ownerWord_ = 0;

  struct CacheSlot {
    int32_t at = -1;
    uint64_t used = 0;
    Node node;
  };
  std::array<CacheSlot, kCacheSize> cache_{};
  uint64_t tick_ = 0;
};
