/*
 * Keeps a B-tree of fixed-length keys in the blocks of a GBlockFile. Lookups descend from root_ by
 * LowerBound; insertion recurses to a leaf and hands splits back up, and removal recurses to a
 * leaf and refills short nodes on the way back. Nodes travel as copies: ReadNode fills one from
 * the cache or the file, the caller edits it, and the edit counts only once WriteNode has stored
 * it. Create or Load has to come first, since they set info_, where Save writes, and root_, where
 * each descent starts.
 */
#include "core/btree.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxDepth = 32;  // far beyond any tree the 32-bit offsets allow; a deeper one is a cycle
constexpr int32_t kVersion = 512;

// Stores the least significant byte first whatever the host's byte order, so 512 becomes 00 02 00
// 00. Going through unsigned keeps the shifts well defined for negative values; -1 becomes four FF
// bytes.
void PutInt(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetInt(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// Text beyond 16 bytes is cut off, so two texts that agree in their first 16 bytes give the same
// key.
GBTree::Key GBTree::MakeKey(std::string_view text) {
  Key key{};
  std::memcpy(key.data(), text.data(), std::min<std::size_t>(text.size(), kKeyLength));
  return key;
}

int GBTree::Compare(const Key& a, const Key& b) {
  for (int i = 0; i < kKeyLength; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    // The bytes are equal here, so a zero ends both keys at once. A key that is a prefix of a
    // longer one has already sorted before it, because its zero is the smaller byte.
    if (a[i] == 0) return 0;
  }
  return 0;
}

GBTree::Result GBTree::Error(const char* message) {
  file_.Fail(message);
  return Result::kError;
}

// An empty tree has an information record but no node; the first Insert allocates the root. Save
// is skipped when the allocation fails, as info_ is then no valid offset.
bool GBTree::Create() {
  info_ = file_.Allocate(kInfoSize);
  root_ = -1;
  count_ = 0;
  ownerWord_ = 0;
  for (auto& slot : cache_) slot.at = -1;
  return info_ >= 0 && Save();
}

bool GBTree::Load(int32_t infoOffset) {
  // Slots are found by offset alone, so nodes cached before the load could be mistaken for nodes
  // of this tree.
  for (auto& slot : cache_) slot.at = -1;
  info_ = infoOffset;
  uint8_t raw[kInfoSize];
  if (!file_.InDataArea(infoOffset, kInfoSize)) return file_.Fail("[BTREE] Bad index record");
  if (!file_.ReadAt(infoOffset, raw)) return false;
  root_ = GetInt(raw);
  count_ = GetInt(raw + 12);
  ownerWord_ = static_cast<uint32_t>(GetInt(raw + 32));
  // Nodes are read and written at fixed positions, so a record with another key length, order or
  // minimum fill cannot be used. The words at 4 and 28 are not checked.
  const bool valid = GetInt(raw + 8) == kVersion && GetInt(raw + 16) == kKeyLength &&
                     GetInt(raw + 20) == kOrder && GetInt(raw + 24) == kMinKeys &&
                     GetInt(raw + 36) == 0 && count_ >= 0 &&
                     (root_ == -1 || file_.InDataArea(root_, kNodeSize));
  if (!valid) return file_.Fail("[BTREE] Bad index record");
  return true;
}

// SetOwnerWord changes only memory; its word reaches the file with the next Save.
bool GBTree::Save() {
  uint8_t raw[kInfoSize];
  PutInt(raw, root_);
  PutInt(raw + 4, -1);
  PutInt(raw + 8, kVersion);
  PutInt(raw + 12, count_);
  PutInt(raw + 16, kKeyLength);
  PutInt(raw + 20, kOrder);
  PutInt(raw + 24, kMinKeys);
  PutInt(raw + 28, -1);
  PutInt(raw + 32, static_cast<int32_t>(ownerWord_));
  PutInt(raw + 36, 0);
  return file_.WriteAt(info_, raw);
}

// A hit copies the cached node and renews its stamp; a miss reads, checks and then caches it. The
// offset must not be -1, because that value marks an empty slot and would match one.
bool GBTree::ReadNode(int32_t at, Node& node) {
  for (auto& slot : cache_) {
    if (slot.at == at) {
      slot.used = ++tick_;
      node = slot.node;
      return true;
    }
  }
  if (!file_.InDataArea(at, kNodeSize)) return file_.Fail("[BTREE] Bad node offset");
  uint8_t raw[kNodeSize];
  if (!file_.ReadAt(at, raw)) return false;
  node = Node{};
  node.count = GetInt(raw);
  if (node.count < 0 || node.count > kMaxKeys) return file_.Fail("[BTREE] Bad node");
  // Node{} leaves zeros in the child slots, but "no child" is -1.
  node.child.fill(-1);
  // The first child decides for the whole node. The loop then requires the others to agree, so a
  // mix of -1 and real offsets is rejected.
  const bool leaf = GetInt(raw + 4) == -1;
  for (int i = 0; i <= node.count; ++i) {
    node.child[i] = GetInt(raw + 4 + 4 * i);
    const bool valid = leaf ? node.child[i] == -1 : file_.InDataArea(node.child[i], kNodeSize);
    if (!valid) return file_.Fail("[BTREE] Bad node");
  }
  for (int i = 0; i < node.count; ++i) {
    // The values start after the count and 21 children (4 + 21 * 4 = 88), the keys after 20 values
    // (88 + 20 * 4 = 168).
    node.value[i] = GetInt(raw + 88 + 4 * i);
    std::memcpy(node.key[i].data(), raw + 168 + kKeyLength * i, kKeyLength);
  }
  // The slot with the oldest stamp gives way. Slots not yet used have stamp 0 and so go before
  // filled ones.
  auto& victim = *std::min_element(cache_.begin(), cache_.end(),
                                   [](const CacheSlot& a, const CacheSlot& b) { return a.used < b.used; });
  victim = CacheSlot{at, ++tick_, node};
  return true;
}

// The node may hold at most 20 keys: a 21st would be copied to byte 168 + 16 * 20 = 488, just past
// the end of raw. InsertInto therefore splits an overfull node before writing.
bool GBTree::WriteNode(int32_t at, const Node& node) {
  uint8_t raw[kNodeSize] = {};
  PutInt(raw, node.count);
  for (int i = 0; i <= kMaxKeys; ++i) PutInt(raw + 4 + 4 * i, i <= node.count ? node.child[i] : -1);
  for (int i = 0; i < node.count; ++i) {
    PutInt(raw + 88 + 4 * i, node.value[i]);
    std::memcpy(raw + 168 + kKeyLength * i, node.key[i].data(), kKeyLength);
  }
  // The cache is changed only after the file write succeeds, so it does not run ahead of the file.
  if (!file_.WriteAt(at, raw)) return false;
  // A slot that already holds this offset must be reused. A second slot for the same node would
  // leave an old copy for ReadNode to find.
  CacheSlot* target = nullptr;
  for (auto& slot : cache_) {
    if (slot.at == at) target = &slot;
  }
  if (target == nullptr) {
    target = &*std::min_element(cache_.begin(), cache_.end(),
                                [](const CacheSlot& a, const CacheSlot& b) { return a.used < b.used; });
  }
  *target = CacheSlot{at, ++tick_, node};
  // Child slots past the last one in use may hold leftovers from the caller; clearing them makes
  // the cached copy match what a read from the file would give.
  for (int i = node.count + 1; i < kMaxKeys + 2; ++i) target->node.child[i] = -1;
  return true;
}

int32_t GBTree::NewNode(const Node& node) {
  const int32_t at = file_.Allocate(kNodeSize);
  if (at < 0 || !WriteNode(at, node)) return -1;
  return at;
}

bool GBTree::FreeNode(int32_t at) {
  // A copy left in the cache would still answer reads of this offset after the block is freed.
  for (auto& slot : cache_) {
    if (slot.at == at) slot.at = -1;
  }
  return file_.Free(at);
}

// Binary search for the first key not less than the one sought. The result is also the index of
// the child to descend into: among keys 10, 20, 30, a search for 20 gives 1, 25 gives 2 and 35
// gives 3. The last equals count, so callers test i < count before looking at the key.
int GBTree::LowerBound(const Node& node, const Key& key) {
  int low = 0;
  int high = node.count;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (Compare(node.key[mid], key) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// Inner nodes carry values too, so the descent can end above the leaves. The output value is
// written only with kOk.
GBTree::Result GBTree::Find(const Key& key, int32_t& value) {
  int32_t at = root_;
  for (int depth = 0; at != -1; ++depth) {
    Node node;
    if (depth > kMaxDepth) return Error("[BTREE] Index too deep");
    if (!ReadNode(at, node)) return Result::kError;
    const int i = LowerBound(node, key);
    if (i < node.count && Compare(node.key[i], key) == 0) {
      value = node.value[i];
      return Result::kOk;
    }
    at = node.child[i];
  }
  return Result::kAbsent;
}

// Overwrites the value where the key lies. Neither count_ nor root_ changes, so no Save is needed.
GBTree::Result GBTree::Replace(const Key& key, int32_t value) {
  int32_t at = root_;
  for (int depth = 0; at != -1; ++depth) {
    Node node;
    if (depth > kMaxDepth) return Error("[BTREE] Index too deep");
    if (!ReadNode(at, node)) return Result::kError;
    const int i = LowerBound(node, key);
    if (i < node.count && Compare(node.key[i], key) == 0) {
      node.value[i] = value;
      return WriteNode(at, node) ? Result::kOk : Result::kError;
    }
    at = node.child[i];
  }
  return Result::kAbsent;
}

GBTree::Result GBTree::Insert(const Key& key, int32_t value) {
  Node root;
  root.child.fill(-1);
  if (root_ == -1) {
    root.count = 1;
    root.key[0] = key;
    root.value[0] = value;
    const int32_t at = NewNode(root);
    if (at < 0) return Result::kError;
    root_ = at;
    ++count_;
    return Save() ? Result::kOk : Result::kError;
  }
  Split up;
  const Result result = InsertInto(root_, key, value, 0, up);
  if (result != Result::kOk) return result;
  ++count_;
  if (up.right == -1) return Save() ? Result::kOk : Result::kError;
  // The root itself was split. A new root with a single key takes the old root as its left child
  // and the new node as its right one; both halves sink one level together, which keeps the leaves
  // at one depth.
  root.count = 1;
  root.key[0] = up.key;
  root.value[0] = up.value;
  root.child[0] = root_;
  root.child[1] = up.right;
  const int32_t at = NewNode(root);
  if (at < 0) return Result::kError;
  root_ = at;
  return Save() ? Result::kOk : Result::kError;
}

// Reports to its caller through up: right == -1 means the subtree absorbed the entry, otherwise up
// holds a key, its value and the new node that belongs to the right of that key.
GBTree::Result GBTree::InsertInto(int32_t at, const Key& key, int32_t value, int depth, Split& up) {
  if (depth > kMaxDepth) return Error("[BTREE] Index too deep");
  Node node;
  if (!ReadNode(at, node)) return Result::kError;
  const int i = LowerBound(node, key);
  if (i < node.count && Compare(node.key[i], key) == 0) return Result::kExists;
  // In a leaf the entry is the new key, with no child beside it. In an inner node it is replaced
  // by the entry pushed up from the split below.
  Split entry{key, value, -1};
  if (!node.IsLeaf()) {
    Split below;
    const Result result = InsertInto(node.child[i], key, value, depth + 1, below);
    if (result != Result::kOk) return result;
    if (below.right == -1) {
      up.right = -1;
      return Result::kOk;
    }
    entry = below;
  }
  // Moves from the top down so that nothing is overwritten before it is copied. Child i stays,
  // being the left half of any split below, and the new node goes to i + 1. A full node uses the
  // spare slots here.
  for (int j = node.count; j > i; --j) {
    node.key[j] = node.key[j - 1];
    node.value[j] = node.value[j - 1];
    node.child[j + 1] = node.child[j];
  }
  node.key[i] = entry.key;
  node.value[i] = entry.value;
  node.child[i + 1] = entry.right;
  ++node.count;
  if (node.count <= kMaxKeys) {
    up.right = -1;
    return WriteNode(at, node) ? Result::kOk : Result::kError;
  }

  // 21 keys: ten stay, the middle one goes up, ten move to a new right node.
  Node right;
  right.child.fill(-1);
  right.count = kOrder;
  // Keys 11 to 20 move with children 11 to 21, key 10 goes up, and keys 0 to 9 keep children 0 to
  // 10.
  for (int j = 0; j < kOrder; ++j) {
    right.key[j] = node.key[kOrder + 1 + j];
    right.value[j] = node.value[kOrder + 1 + j];
  }
  for (int j = 0; j <= kOrder; ++j) right.child[j] = node.child[kOrder + 1 + j];
  up.key = node.key[kOrder];
  up.value = node.value[kOrder];
  node.count = kOrder;
  for (int j = kOrder + 1; j < kMaxKeys + 2; ++j) node.child[j] = -1;
  // The new right node is written before the old one is cut down, so a failure here leaves the old
  // node in the file with all its keys.
  up.right = NewNode(right);
  if (up.right < 0 || !WriteNode(at, node)) return Result::kError;
  return Result::kOk;
}

GBTree::Result GBTree::Remove(const Key& key) {
  if (root_ == -1) return Result::kAbsent;
  const Result result = RemoveFrom(root_, key, 0);
  if (result != Result::kOk) return result;
  --count_;
  Node root;
  if (!ReadNode(root_, root)) return Result::kError;
  if (root.count > 0) return Save() ? Result::kOk : Result::kError;
  const int32_t old = root_;
  // The root has lost its last key. A leaf root means the tree is empty; an inner root has just
  // had its last two children merged, and the merged node takes over, making the tree one level
  // lower.
  root_ = root.IsLeaf() ? -1 : root.child[0];
  return FreeNode(old) && Save() ? Result::kOk : Result::kError;
}

// May leave the node at this offset with too few keys. The caller one level up repairs that,
// because only the parent can reach the neighbours; for the root, Remove does it.
GBTree::Result GBTree::RemoveFrom(int32_t at, const Key& key, int depth) {
  if (depth > kMaxDepth) return Error("[BTREE] Index too deep");
  Node node;
  if (!ReadNode(at, node)) return Result::kError;
  const int i = LowerBound(node, key);
  const bool here = i < node.count && Compare(node.key[i], key) == 0;
  if (node.IsLeaf()) {
    if (!here) return Result::kAbsent;
    for (int j = i; j + 1 < node.count; ++j) {
      node.key[j] = node.key[j + 1];
      node.value[j] = node.value[j + 1];
    }
    --node.count;
    return WriteNode(at, node) ? Result::kOk : Result::kError;
  }
  if (!here) {
    const Result result = RemoveFrom(node.child[i], key, depth + 1);
    if (result != Result::kOk) return result;
    // The local copy of the node is still current, since the recursion writes only nodes below it.
    return Rebalance(at, node, i) ? Result::kOk : Result::kError;
  }

  // An inner key takes the place of its successor, the smallest key of its right subtree, which is
  // then removed from that subtree.
  Node leaf;
  int32_t down = node.child[i + 1];
  // The leftmost path of the right subtree ends at the leaf that holds the successor.
  for (int d = depth + 1;; ++d) {
    if (d > kMaxDepth) return Error("[BTREE] Index too deep");
    if (!ReadNode(down, leaf)) return Result::kError;
    if (leaf.IsLeaf()) break;
    down = leaf.child[0];
  }
  // ReadNode accepts a node without keys, so this has to be ruled out before key 0 is used.
  if (leaf.count == 0) return Error("[BTREE] Bad node");
  const Key successor = leaf.key[0];
  node.key[i] = successor;
  node.value[i] = leaf.value[0];
  // Rebalance writes the parent only when it moves keys, so the replaced key must be stored here.
  if (!WriteNode(at, node)) return Result::kError;
  const Result result = RemoveFrom(node.child[i + 1], successor, depth + 1);
  if (result != Result::kOk) {
    // The successor was just read from this subtree. Not finding it again means the key order is
    // broken, and passing kAbsent on would wrongly tell the caller that its own key was missing.
    return result == Result::kAbsent ? Error("[BTREE] Bad node") : Result::kError;
  }
  return Rebalance(at, node, i + 1) ? Result::kOk : Result::kError;
}

// After a removal below parent's child `index`: a child left with fewer than 10 keys borrows one
// through the parent from a neighbour holding more than 10, else merges with a neighbour.
bool GBTree::Rebalance(int32_t parentAt, Node& parent, int index) {
  Node child;
  if (!ReadNode(parent.child[index], child)) return false;
  if (child.count >= kMinKeys) return true;

  if (index > 0) {
    Node left;
    if (!ReadNode(parent.child[index - 1], left)) return false;
    if (left.count > kMinKeys) {
      // The parent's key comes down to the front of the child and the left node's last key
      // replaces it, which keeps the order. Counts of 11 and 9 become 10 and 10.
      for (int j = child.count; j > 0; --j) {
        child.key[j] = child.key[j - 1];
        child.value[j] = child.value[j - 1];
      }
      for (int j = child.count + 1; j > 0; --j) child.child[j] = child.child[j - 1];
      child.key[0] = parent.key[index - 1];
      child.value[0] = parent.value[index - 1];
      // The subtree right of the moved key changes sides with it; between leaves this copies -1.
      child.child[0] = left.child[left.count];
      ++child.count;
      parent.key[index - 1] = left.key[left.count - 1];
      parent.value[index - 1] = left.value[left.count - 1];
      left.child[left.count] = -1;
      --left.count;
      return WriteNode(parent.child[index - 1], left) && WriteNode(parent.child[index], child) &&
             WriteNode(parentAt, parent);
    }
  }
  if (index < parent.count) {
    Node right;
    if (!ReadNode(parent.child[index + 1], right)) return false;
    if (right.count > kMinKeys) {
      // The mirror case: the parent's key goes to the end of the child and the right node's first
      // key goes up.
      child.key[child.count] = parent.key[index];
      child.value[child.count] = parent.value[index];
      child.child[child.count + 1] = right.child[0];
      ++child.count;
      parent.key[index] = right.key[0];
      parent.value[index] = right.value[0];
      for (int j = 0; j + 1 < right.count; ++j) {
        right.key[j] = right.key[j + 1];
        right.value[j] = right.value[j + 1];
      }
      // Runs one step further than the key loop, as a node with n keys has n + 1 children.
      for (int j = 0; j < right.count; ++j) right.child[j] = right.child[j + 1];
      right.child[right.count] = -1;
      --right.count;
      return WriteNode(parent.child[index + 1], right) && WriteNode(parent.child[index], child) &&
             WriteNode(parentAt, parent);
    }
  }

  // Merge the pair (left, left + 1) around the parent's key between them into the left node.
  if (parent.count == 0) return file_.Fail("[BTREE] Bad node");
  // The child is the right half of the pair unless it is the first child: index 3 merges nodes 2
  // and 3, index 0 merges nodes 0 and 1.
  const int li = index > 0 ? index - 1 : index;
  Node left;
  Node right;
  if (!ReadNode(parent.child[li], left) || !ReadNode(parent.child[li + 1], right)) return false;
  // A child of 9 and a neighbour of 10 give 9 + 1 + 10 = 20, exactly a full node.
  if (left.count + 1 + right.count > kMaxKeys) return file_.Fail("[BTREE] Bad node");
  left.key[left.count] = parent.key[li];
  left.value[left.count] = parent.value[li];
  for (int j = 0; j < right.count; ++j) {
    left.key[left.count + 1 + j] = right.key[j];
    left.value[left.count + 1 + j] = right.value[j];
  }
  for (int j = 0; j <= right.count; ++j) left.child[left.count + 1 + j] = right.child[j];
  left.count += 1 + right.count;
  // Taken now, because the shift below overwrites this slot.
  const int32_t rightAt = parent.child[li + 1];
  for (int j = li; j + 1 < parent.count; ++j) {
    parent.key[j] = parent.key[j + 1];
    parent.value[j] = parent.value[j + 1];
  }
  // Children shift from li + 1, keys from li: the separating key and the right node drop out, the
  // left node stays.
  for (int j = li + 1; j < parent.count; ++j) parent.child[j] = parent.child[j + 1];
  parent.child[parent.count] = -1;
  --parent.count;
  // The merged node is stored before the right one is freed, so the moved keys are not lost if
  // that write fails.
  return WriteNode(parent.child[li], left) && FreeNode(rightAt) && WriteNode(parentAt, parent);
}

bool GBTree::ClearFrom(int32_t at, int depth) {
  if (depth > kMaxDepth) return file_.Fail("[BTREE] Index too deep");
  Node node;
  if (!ReadNode(at, node)) return false;
  // Children go before their node; the offsets come from the local copy.
  if (!node.IsLeaf()) {
    for (int i = 0; i <= node.count; ++i) {
      if (!ClearFrom(node.child[i], depth + 1)) return false;
    }
  }
  return FreeNode(at);
}

// The information record keeps its block and the owner's word, so the tree can be filled again at
// once.
bool GBTree::Clear() {
  if (root_ != -1 && !ClearFrom(root_, 0)) return false;
  root_ = -1;
  count_ = 0;
  for (auto& slot : cache_) slot.at = -1;
  return Save();
}

// The bounds are exclusive, and null means unbounded on that side.
bool GBTree::VerifyFrom(int32_t at, int depth, const Key* low, const Key* high, bool isRoot,
                        int& leafDepth, int& nodes) {
  if (depth > kMaxDepth) return false;
  Node node;
  if (!ReadNode(at, node)) return false;
  ++nodes;
  if (node.count > kMaxKeys || (!isRoot && node.count < kMinKeys) || node.count == 0) return false;
  for (int i = 0; i < node.count; ++i) {
    if (low != nullptr && Compare(*low, node.key[i]) >= 0) return false;
    if (high != nullptr && Compare(node.key[i], *high) >= 0) return false;
    if (i > 0 && Compare(node.key[i - 1], node.key[i]) >= 0) return false;
  }
  if (node.IsLeaf()) {
    // The first leaf reached sets the depth that the others must match.
    if (leafDepth == -1) leafDepth = depth;
    return leafDepth == depth;
  }
  for (int i = 0; i <= node.count; ++i) {
    // A child's keys must lie between the keys on either side of it. With keys 10 and 20 under an
    // upper bound of 50, child 1 gets 10 to 20 and child 2 gets 20 to 50.
    const Key* lo = i == 0 ? low : &node.key[i - 1];
    const Key* hi = i == node.count ? high : &node.key[i];
    if (!VerifyFrom(node.child[i], depth + 1, lo, hi, false, leafDepth, nodes)) return false;
  }
  return true;
}

// The depth counts levels, so a lone root leaf gives 1. The stored key count is compared only for
// an empty tree.
bool GBTree::Verify(int& depth, int& nodes) {
  depth = 0;
  nodes = 0;
  if (root_ == -1) return count_ == 0;
  int leafDepth = -1;
  if (!VerifyFrom(root_, 0, nullptr, nullptr, true, leafDepth, nodes)) return false;
  depth = leafDepth + 1;
  return true;
}
