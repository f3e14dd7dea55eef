#pragma once
// A handle on a run of bytes that either owns them or borrows them from someone else, so that font tables
// and glyph data can be passed around and copied only when a copy is needed.
#include <cstdint>
#include <memory>

class GByteBlock {
 public:
  // An owning block takes bytes allocated with new[].
  GByteBlock(uint8_t* data, uint32_t size, bool owns) : data_(data), size_(size), owns_(owns) {}
  ~GByteBlock();
  GByteBlock(const GByteBlock&) = delete;
  GByteBlock& operator=(const GByteBlock&) = delete;

  const uint8_t* GetData() const { return data_; }
  uint32_t GetSize() const { return size_; }
  bool Owns() const { return owns_; }

  // Hands the bytes to the caller. Size 0: none, and nothing changes. An owning block hands out its own
  // bytes and keeps them as borrowed; a borrowing block hands out a new copy (none when memory runs out).
  std::unique_ptr<uint8_t[]> Detach();
  // A new owning block of the same size made from Detach (so an owning block hands its bytes over to the
  // clone); none when memory runs out.
  std::unique_ptr<GByteBlock> Clone();
  // Copies borrowed bytes into memory of the block's own. 1 when the block owns its bytes afterwards (or
  // is empty); 0, unchanged, when memory runs out.
  int MakeOwned();

 private:
  uint8_t* data_;
  uint32_t size_;
  bool owns_;
};
