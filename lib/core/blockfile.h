// A file of variable-sized blocks with a free list: the space manager under record files.
//
// Layout (32-bit little-endian integers):
//   header at 0: start (data offset of the first block ever allocated, -1 while none), end (offset
//   just past the last block), free-list node size (268);
//   free-list nodes of 268 bytes, the first at 12: magic 0x1235, 2 reserved bytes, 32 block offsets,
//   32 block lengths, entries in use, offset of the next node (the nodes form a ring);
//   blocks: a 4-byte length L (the request plus the length word, rounded up to 4) and the data.
//
// I/O and format errors never end the process: the call fails, the file is marked failed and
// LastError() tells what happened ("[READERR] Read error", "[FLIST] ...", ...).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

class GBlockFile {
 public:
  static constexpr int32_t kHeaderSize = 12;
  static constexpr int32_t kFirstNode = 12;
  static constexpr int32_t kNodeSize = 268;
  static constexpr uint16_t kNodeMagic = 0x1235;
  static constexpr int kNodeEntries = 32;

  GBlockFile() = default;
  ~GBlockFile();
  GBlockFile(const GBlockFile&) = delete;
  GBlockFile& operator=(const GBlockFile&) = delete;

  // Opens the file for update, or creates it (exclusively, mode 0600) when it does not exist. The
  // folder must belong to the current user and be writable by nobody else, and an existing file must
  // be a regular file of the current user. An empty file gets the header and the first free-list node
  // (Created() then answers true); another file must carry a valid header and first node. Without
  // mayCreate only an existing, non-empty record file is opened.
  bool Open(const std::string& path, bool mayCreate = true);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool Created() const { return created_; }
  bool Failed() const { return failed_; }
  const std::string& LastError() const { return error_; }

  // Allocates a block for n data bytes; answers its data offset (block offset + 4), or -1 on failure.
  int32_t Allocate(uint32_t n);
  // Frees the block whose data starts at dataOffset. The first block ever allocated is never freed.
  bool Free(int32_t dataOffset);
  // Number of data bytes the block at dataOffset can hold (its length less the length word), or -1.
  int32_t DataCapacity(int32_t dataOffset);
  // DataCapacity of a block to be read: -1 (the file marked failed) unless all of its bytes are in the
  // file, so that a damaged length never asks for more than the file holds.
  int32_t StoredCapacity(int32_t dataOffset);

  bool ReadAt(int64_t offset, std::span<uint8_t> data);
  bool WriteAt(int64_t offset, std::span<const uint8_t> data);
  bool ReadInt(int64_t offset, int32_t& value);
  bool WriteInt(int64_t offset, int32_t value);
  bool Sync();

  int32_t Start() const { return start_; }
  int32_t End() const { return end_; }
  // True when [offset, offset + length) lies inside the allocated area after the first node.
  bool InDataArea(int64_t offset, int64_t length) const;
  // Marks the file failed with a message, for format errors that the layers above find.
  bool Fail(const std::string& message);

  // One free-list node as it is stored.
  struct Node {
    uint16_t magic = kNodeMagic;
    uint16_t reserved = 0;
    std::array<int32_t, kNodeEntries> offsets{};
    std::array<int32_t, kNodeEntries> lengths{};
    int32_t count = 0;
    int32_t next = kFirstNode;
  };
  bool ReadNode(int32_t at, Node& node);
  bool WriteNode(int32_t at, const Node& node);

 private:
  bool WriteHeader();
  int NodeLimit() const;
  bool RemoveEmptyNode(int32_t at);
  bool InsertFree(int32_t blockOffset, int32_t length);

  int fd_ = -1;
  bool created_ = false;
  bool failed_ = false;
  std::string error_;
  int32_t start_ = -1;
  int32_t end_ = 0;
  int64_t fileSize_ = 0;  // bytes the file holds: its size when opened, grown by the writes and blocks since
  int32_t current_ = kFirstNode;  // free-list node where the last search began or ended
};
