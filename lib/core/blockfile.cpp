/*
 * Hands out and takes back variable-sized blocks inside one file, addressed by 32-bit offsets.
 * Open checks folder, file and header and must succeed first; Allocate then takes space from the
 * free list or extends the end, and Free gives it back by lowering the end or through InsertFree.
 * The free list is a ring of nodes kept in the file itself, those after the first living in
 * ordinary allocated blocks, so Allocate, InsertFree and RemoveEmptyNode can call one another.
 * start_ and end_ mirror the header, while current_ exists only in memory. After a failure, reads
 * and writes are refused until the next Open.
 */
#include "core/blockfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// Shifting the unsigned value fixes the byte order whatever the host's is; -1 is stored as four
// 0xFF bytes and GetInt turns them back into -1.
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

std::string Format(const char* format, long a, long b) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// "a.dat" gives ".", "/a.dat" gives "/", and "/x/a.dat" gives "/x".
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// 12 + 268 = 280, the lowest offset a block can have and the value of end_ while no block exists.
constexpr int32_t kDataArea = GBlockFile::kFirstNode + GBlockFile::kNodeSize;

}  // namespace

GBlockFile::~GBlockFile() { Close(); }

bool GBlockFile::Fail(const std::string& message) {
  // The first message wins, so a caller that fails as a consequence cannot hide the original
  // cause. The constant false lets callers write "return Fail(...)".
  if (!failed_) error_ = message;
  failed_ = true;
  return false;
}

void GBlockFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool GBlockFile::Open(const std::string& path, bool mayCreate) {
  Close();
  failed_ = false;
  error_.clear();
  created_ = false;
  start_ = -1;
  end_ = 0;
  fileSize_ = 0;
  current_ = kFirstNode;

  // Records are read back as objects: only the current user may have written the file.
  struct stat folder {};
  const std::string dir = FolderOf(path);
  if (::stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
      folder.st_uid != ::geteuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return Fail("[OPENERR] Folder not private to the user: " + dir);
  // O_NOFOLLOW refuses a symbolic link as the last path component. In the second call O_EXCL makes
  // creation fail if the file has appeared since the first attempt.
  fd_ = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0 && errno == ENOENT && mayCreate)
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) return Fail("[OPENERR] Cannot open " + path);
  struct stat file {};
  // fstat asks about the descriptor, so the answer concerns the file that was opened even if the
  // path now names another.
  if (::fstat(fd_, &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::geteuid()) {
    Close();
    return Fail("[OPENERR] Not a regular file of the user: " + path);
  }

  // Besides a file just created, this takes in an existing one of zero length. The two writes
  // bring it to 280 bytes, exactly kDataArea.
  if (file.st_size == 0) {
    if (!mayCreate) return Fail("[OPENERR] Not a record file: " + path);
    created_ = true;
    end_ = kDataArea;
    return WriteHeader() && WriteNode(kFirstNode, Node{});
  }
  if (file.st_size < kDataArea || file.st_size > std::numeric_limits<int32_t>::max())
    return Fail("[READERR] Read error");
  fileSize_ = file.st_size;
  uint8_t header[kHeaderSize];
  if (!ReadAt(0, header)) return false;
  const int32_t nodeSize = GetInt(header + 8);
  if (nodeSize != kNodeSize)
    return Fail(Format("[FLIST] Free list size error: expected %ld, got %ld", kNodeSize, nodeSize));
  // Both fields must be loaded before the check below, because InDataArea compares against end_.
  start_ = GetInt(header);
  end_ = GetInt(header + 4);
  // The data area ends inside the file: an end beyond it is a damaged header (the file is made as long
  // as a block before the header counts it, and a freed last block leaves the file as long as it was).
  if (end_ < kDataArea || end_ > fileSize_ || (start_ != -1 && !InDataArea(int64_t{start_} - 4, 4)))
    return Fail("[FLIST] Bad header");
  // The node's contents are dropped; the read is made for ReadNode's validation, so a damaged
  // first node fails the Open.
  Node first;
  return ReadNode(kFirstNode, first);
}

bool GBlockFile::ReadAt(int64_t offset, std::span<uint8_t> data) {
  if (fd_ < 0 || failed_) return false;
  if (offset < 0) return Fail("[SEEKERR] Seek error");
  std::size_t done = 0;
  // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped, and an
  // interrupted call is repeated. A result of 0 means end of file and counts as an error, since
  // the span cannot be filled.
  while (done < data.size()) {
    const ssize_t n = ::pread(fd_, data.data() + done, data.size() - done,
                              static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail("[READERR] Read error");
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool GBlockFile::WriteAt(int64_t offset, std::span<const uint8_t> data) {
  if (fd_ < 0 || failed_) return false;
  if (offset < 0) return Fail("[SEEKERR] Seek error");
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                               static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail("[WRITEERR] Write error");
    done += static_cast<std::size_t>(n);
  }
  // Overwriting existing bytes leaves the size as it is; only a write past the old end raises it.
  fileSize_ = std::max(fileSize_, offset + static_cast<int64_t>(data.size()));
  return true;
}

bool GBlockFile::ReadInt(int64_t offset, int32_t& value) {
  uint8_t bytes[4];
  if (!ReadAt(offset, bytes)) return false;
  value = GetInt(bytes);
  return true;
}

bool GBlockFile::WriteInt(int64_t offset, int32_t value) {
  uint8_t bytes[4];
  PutInt(bytes, value);
  return WriteAt(offset, bytes);
}

// No other method here calls this, so the caller decides when written data must reach the disk.
bool GBlockFile::Sync() {
  if (fd_ < 0 || failed_) return false;
  if (::fsync(fd_) != 0) return Fail("[WRITEERR] Write error");
  return true;
}

bool GBlockFile::WriteHeader() {
  uint8_t header[kHeaderSize];
  PutInt(header, start_);
  PutInt(header + 4, end_);
  PutInt(header + 8, kNodeSize);
  return WriteAt(0, header);
}

// The range is half open, so one that stops exactly at end_ is inside. The 64-bit sum cannot
// overflow for 32-bit offsets and lengths.
bool GBlockFile::InDataArea(int64_t offset, int64_t length) const {
  return offset >= kDataArea && length >= 0 && offset + length <= end_;
}

// Upper bound on the nodes in the ring, as each takes at least 268 bytes. With end_ at 816 it is
// 804 / 268 + 1 = 4. Walks stop at this count, so a damaged ring that never closes cannot loop
// forever.
int GBlockFile::NodeLimit() const { return (end_ - kFirstNode) / kNodeSize + 1; }

// Decodes the node and refuses one whose fields break the rules the other methods index and add
// by: at most 32 entries, each inside the data area, in ascending order and not overlapping. The
// arrays start at 4 and 132 (4 + 32 * 4), count at 260 and next at 264.
bool GBlockFile::ReadNode(int32_t at, Node& node) {
  uint8_t raw[kNodeSize];
  if (!ReadAt(at, raw)) return false;
  node.magic = static_cast<uint16_t>(raw[0] | raw[1] << 8);
  node.reserved = static_cast<uint16_t>(raw[2] | raw[3] << 8);
  if (node.magic != kNodeMagic)
    return Fail(Format("[MAGIC] Bad magic number: %ld (should be %ld)", node.magic, kNodeMagic));
  for (int i = 0; i < kNodeEntries; ++i) {
    node.offsets[i] = GetInt(raw + 4 + 4 * i);
    node.lengths[i] = GetInt(raw + 132 + 4 * i);
  }
  node.count = GetInt(raw + 260);
  node.next = GetInt(raw + 264);
  // The reserved word holds the bytes by which the node's block is longer than the node.
  bool valid = node.count >= 0 && node.count <= kNodeEntries && node.reserved <= 4 &&
               node.reserved % 4 == 0 &&
               (node.next == kFirstNode || InDataArea(node.next, kNodeSize));
  for (int i = 0; valid && i < node.count; ++i) {
    valid = node.lengths[i] >= 4 && InDataArea(node.offsets[i], node.lengths[i]) &&
            (i == 0 || node.offsets[i] >= node.offsets[i - 1] + node.lengths[i - 1]);
  }
  if (!valid) return Fail("[FLIST] Bad free-list node");
  return true;
}

bool GBlockFile::WriteNode(int32_t at, const Node& node) {
  uint8_t raw[kNodeSize] = {};
  raw[0] = static_cast<uint8_t>(node.magic);
  raw[1] = static_cast<uint8_t>(node.magic >> 8);
  raw[2] = static_cast<uint8_t>(node.reserved);
  raw[3] = static_cast<uint8_t>(node.reserved >> 8);
  for (int i = 0; i < kNodeEntries; ++i) {
    PutInt(raw + 4 + 4 * i, node.offsets[i]);
    PutInt(raw + 132 + 4 * i, node.lengths[i]);
  }
  PutInt(raw + 260, node.count);
  PutInt(raw + 264, node.next);
  return WriteAt(at, raw);
}

namespace {

void EraseEntry(GBlockFile::Node& node, int i) {
  for (int j = i; j + 1 < node.count; ++j) {
    node.offsets[j] = node.offsets[j + 1];
    node.lengths[j] = node.lengths[j + 1];
  }
  // The vacated last slot is zeroed because WriteNode stores all 32 slots, used or not.
  --node.count;
  node.offsets[node.count] = 0;
  node.lengths[node.count] = 0;
}

// Shifts larger offsets up to keep the ascending order that ReadNode demands. The caller must make
// sure that count is below kNodeEntries.
void InsertEntry(GBlockFile::Node& node, int32_t offset, int32_t length) {
  int i = node.count;
  while (i > 0 && node.offsets[i - 1] > offset) {
    node.offsets[i] = node.offsets[i - 1];
    node.lengths[i] = node.lengths[i - 1];
    --i;
  }
  node.offsets[i] = offset;
  node.lengths[i] = length;
  ++node.count;
}

}  // namespace

int32_t GBlockFile::Allocate(uint32_t n) {
  if (fd_ < 0 || failed_) return -1;
  // Adds the 4-byte length word and rounds up to a multiple of 4: n = 5 gives 12 & ~3 = 12, n = 10
  // gives 17 & ~3 = 16. The sum is 64-bit so that a huge n cannot wrap to a small block.
  const uint64_t wanted = (static_cast<uint64_t>(n) + 7) & ~uint64_t{3};
  if (wanted > static_cast<uint64_t>(std::numeric_limits<int32_t>::max() - end_)) {
    Fail("[WRITEERR] Write error");
    return -1;
  }
  auto length = static_cast<int32_t>(wanted);

  // First fit in ascending offset order, walking the ring once from the current node.
  int32_t at = current_;
  const int limit = NodeLimit();
  for (int visited = 0; visited < limit; ++visited) {
    Node node;
    if (!ReadNode(at, node)) return -1;
    for (int i = 0; i < node.count; ++i) {
      if (node.lengths[i] < length) continue;
      const int32_t block = node.offsets[i];
      // Splits only if at least 8 bytes remain. For a length of 16, a free block of 24 leaves 8
      // behind, while one of 20 is handed out whole and its length word says 20. Taking the front
      // part keeps the entries in order.
      if (node.lengths[i] > length + 7) {
        node.offsets[i] += length;
        node.lengths[i] -= length;
      } else {
        length = node.lengths[i];
        EraseEntry(node, i);
      }
      current_ = at;
      if (!WriteNode(at, node) || !WriteInt(block, length)) return -1;
      if (start_ == -1) {
        start_ = block + 4;
        if (!WriteHeader()) return -1;
      }
      // The block's length word is already written here, which matters because removing the node
      // frees its space and may rearrange the list.
      if (node.count == 0 && at != kFirstNode && !RemoveEmptyNode(at)) return -1;
      return block + 4;
    }
    at = node.next;
    if (at == current_) break;
  }

  const int32_t block = end_;
  // The file reaches the new end before the header says so: a file never ends inside its data area,
  // whatever its writer does with the block (and Open refuses a header whose end lies past the file's).
  if (block + length > fileSize_) {
    if (::ftruncate(fd_, block + length) != 0) {
      Fail("[WRITEERR] Write error");
      return -1;
    }
    fileSize_ = block + length;
  }
  end_ += length;
  if (start_ == -1) start_ = block + 4;
  if (!WriteHeader() || !WriteInt(block, length)) return -1;
  return block + 4;
}

bool GBlockFile::Free(int32_t dataOffset) {
  if (fd_ < 0 || failed_) return false;
  if (dataOffset == start_) return true;
  // An offset read from a damaged file may lie anywhere, the lowest int32_t among them.
  if (!InDataArea(int64_t{dataOffset} - 4, 4)) return Fail("[FLIST] Bad block offset");
  const int32_t block = dataOffset - 4;
  int32_t length = 0;
  if (!ReadInt(block, length)) return false;
  if (length < 4 || length % 4 != 0 || !InDataArea(block, length))
    return Fail("[FLIST] Bad block length");
  // The last block just lowers end_ and gets no list entry. The file is not shortened, so a later
  // Allocate can grow into those bytes without ftruncate.
  if (block + length >= end_) {
    end_ = block;
    return WriteHeader();
  }
  return InsertFree(block, length);
}

int32_t GBlockFile::DataCapacity(int32_t dataOffset) {
  int32_t length = 0;
  // The range check comes first, so dataOffset - 4 cannot overflow. If ReadInt failed, its own
  // message stays.
  if (!InDataArea(int64_t{dataOffset} - 4, 4) || !ReadInt(dataOffset - 4, length)) {
    Fail("[FLIST] Bad block offset");
    return -1;
  }
  if (length < 4 || !InDataArea(dataOffset - 4, length)) {
    Fail("[FLIST] Bad block length");
    return -1;
  }
  return length - 4;
}

int32_t GBlockFile::StoredCapacity(int32_t dataOffset) {
  const int32_t capacity = DataCapacity(dataOffset);
  if (capacity < 0) return -1;
  if (static_cast<int64_t>(dataOffset) + capacity > fileSize_) {
    Fail("[FLIST] Block beyond the end of the file");
    return -1;
  }
  return capacity;
}

// Walks the whole ring before changing anything, then extends a neighbouring entry, or adds one to
// a node with room, or builds a new node.
bool GBlockFile::InsertFree(int32_t block, int32_t length) {
  // Neighbours anywhere in the ring merge with the block; an overlap means a double free.
  struct Place {
    int32_t node = -1;
    int index = -1;
  } before, after;
  const int limit = NodeLimit();
  int32_t at = kFirstNode;
  for (int visited = 0;; ++visited) {
    if (visited == limit) return Fail("[FLIST] Free list ring broken");
    Node node;
    if (!ReadNode(at, node)) return false;
    for (int i = 0; i < node.count; ++i) {
      const int32_t o = node.offsets[i];
      const int32_t l = node.lengths[i];
      // Touching ranges do not overlap: with 280..296 free, a block at 296 is a neighbour, while
      // one at 288 is refused.
      if (o < block + length && block < o + l) return Fail("[FLIST] Block already free");
      if (o + l == block) before = {at, i};
      if (o == block + length) after = {at, i};
    }
    at = node.next;
    if (at == kFirstNode) break;
  }

  if (before.node >= 0) {
    Node node;
    if (!ReadNode(before.node, node)) return false;
    node.lengths[before.index] += length;
    // The block fills the gap between two entries of one node. With 280 (length 16) and 320
    // (length 8) free, freeing 296 (length 24) leaves one entry at 280 of length 48.
    if (after.node == before.node) {
      node.lengths[before.index] += node.lengths[after.index];
      EraseEntry(node, after.index);
      return WriteNode(before.node, node);
    }
    int32_t afterLength = 0;
    Node next;
    if (after.node >= 0) {
      if (!ReadNode(after.node, next)) return false;
      afterLength = next.lengths[after.index];
      node.lengths[before.index] += afterLength;
    }
    current_ = before.node;
    if (!WriteNode(before.node, node)) return false;
    if (after.node < 0) return true;
    EraseEntry(next, after.index);
    if (!WriteNode(after.node, next)) return false;
    return next.count > 0 || after.node == kFirstNode || RemoveEmptyNode(after.node);
  }
  if (after.node >= 0) {
    Node node;
    if (!ReadNode(after.node, node)) return false;
    // Moving the offset down keeps the order, since the walk found no entry overlapping the block.
    node.offsets[after.index] = block;
    node.lengths[after.index] += length;
    current_ = after.node;
    return WriteNode(after.node, node);
  }

  // A new entry: the first node from the current one that has room.
  at = current_;
  for (int visited = 0; visited < limit; ++visited) {
    Node node;
    if (!ReadNode(at, node)) return false;
    if (node.count < kNodeEntries) {
      InsertEntry(node, block, length);
      current_ = at;
      return WriteNode(at, node);
    }
    at = node.next;
    if (at == current_) break;
  }

  // Every node is full: a new node, linked in after the current one, takes the entry.
  const int32_t data = Allocate(kNodeSize - 4);
  if (data < 0) return false;
  const int32_t nodeAt = data - 4;
  int32_t blockLength = 0;
  // Must be read before the node is written, because the node starts at the block offset and
  // overwrites the length word.
  if (!ReadInt(nodeAt, blockLength)) return false;
  Node current;
  // Read only now, as Allocate may have moved current_ or changed that node's entries.
  if (!ReadNode(current_, current)) return false;
  Node fresh;
  fresh.reserved = static_cast<uint16_t>(blockLength - kNodeSize);
  fresh.next = current.next;
  InsertEntry(fresh, block, length);
  // Written before the ring points to it, so the link never leads to a block that holds no node.
  if (!WriteNode(nodeAt, fresh)) return false;
  current.next = nodeAt;
  if (!WriteNode(current_, current)) return false;
  current_ = nodeAt;
  return true;
}

bool GBlockFile::RemoveEmptyNode(int32_t at) {
  Node node;
  if (!ReadNode(at, node)) return false;
  const int limit = NodeLimit();
  // The links run one way, so the predecessor is found by walking from the first node, which is
  // never removed.
  int32_t pred = kFirstNode;
  for (int visited = 0;; ++visited) {
    if (visited == limit) return Fail("[FLIST] Free list ring broken");
    Node p;
    if (!ReadNode(pred, p)) return false;
    if (p.next == at) {
      p.next = node.next;
      if (!WriteNode(pred, p)) return false;
      break;
    }
    pred = p.next;
  }
  // Later searches start at current_, and the Free below may be the first of them, so it must not
  // stay on the unlinked node.
  if (current_ == at) current_ = pred;
  // The node's magic took the place of its block length: put the length back, then free the block.
  if (!WriteInt(at, kNodeSize + node.reserved)) return false;
  return Free(at + 4);
}
