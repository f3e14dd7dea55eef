#pragma once
// The persistent caches of a TrueType reader: whole tables by table number (GTTTableCache) and glyphs
// by 16-bit glyph index (GGlyphCache, whose entries are GGlyphCacheNode objects holding a glyph's glyf
// data and the glyph prepared for download). They travel with the reader into font-database files, so a
// held page can be replayed without the font file.
#include <array>
#include <cstdint>
#include <memory>

#include "core/object.h"
#include "fonts/fontclasses.h"
#include "graphics/byteblock.h"

// Whole tables in 26 fixed slots; slot n holds table number n.
class GTTTableCache : public GObject {
  DRV_PERSISTENT_CLASS(GTTTableCache, GObject, classid::kTTTableCache)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr int kSlotCount = 26;

  GTTTableCache() = default;
  // A copy carries the object part only and starts empty.
  GTTTableCache(const GTTTableCache& other) : GObject(other) {}
  GTTTableCache& operator=(const GTTTableCache&) = delete;

  // Moves every slot that the other cache has and this one lacks; slots present in both stay. The
  // counts do not change.
  virtual void MergeFrom(GTTTableCache& other);

  // The slot becomes present with the block's bytes (taken over when the block owns them, else copied;
  // none for size 0); count + 1. A table number outside the slots, or a copy that memory cannot hold,
  // stores nothing and answers false.
  bool Put(int table, std::unique_ptr<GByteBlock> block);
  // Null when the slot is not present; else a block over the cached bytes that does not own them (an
  // empty block for length 0).
  std::unique_ptr<GByteBlock> Get(int table) const;
  bool Has(int table) const { return table >= 0 && table < kSlotCount && slots_[table].present; }
  uint32_t GetCount() const override { return count_; }

  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 private:
  struct Slot {
    bool present = false;
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes;
  };
  void Clear();

  uint32_t count_ = 0;
  std::array<Slot, kSlotCount> slots_;
};

// One glyph's entry: its glyf data and the glyph prepared for download, each optional.
class GGlyphCacheNode : public GObject {
  DRV_PERSISTENT_CLASS(GGlyphCacheNode, GObject, classid::kGlyphCacheNode)

 public:
  static constexpr uint32_t kVersion = 1;

  GGlyphCacheNode() = default;
  // Each block may be null; a present block gives its bytes (taken over or copied) and is deleted.
  GGlyphCacheNode(std::unique_ptr<GByteBlock> data, std::unique_ptr<GByteBlock> prepared);
  // A copy carries the object part only and starts empty.
  GGlyphCacheNode(const GGlyphCacheNode& other) : GObject(other) {}
  GGlyphCacheNode& operator=(const GGlyphCacheNode&) = delete;

  // Takes the other node's data when this node has none and the other has, and the same for the
  // prepared glyph; the other loses what moved.
  virtual void MergeFrom(GGlyphCacheNode& other);
  // Blocks over the node's bytes that do not own them, or null when the node has none.
  virtual std::unique_ptr<GByteBlock> GetData() const;
  virtual uint32_t GetDataSize() const { return dataSize_; }
  virtual std::unique_ptr<GByteBlock> GetPrepared() const;
  virtual uint32_t GetPreparedSize() const { return preparedSize_; }
  bool HasData() const { return hasData_; }
  bool HasPrepared() const { return hasPrepared_; }

  // Equal data (size and bytes); the prepared glyph is not compared.
  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 private:
  // A buffer is present when a block gave it, even an empty one; a restored node has a buffer for
  // each nonzero size.
  bool hasData_ = false;
  bool hasPrepared_ = false;
  std::unique_ptr<uint8_t[]> data_;
  uint32_t dataSize_ = 0;
  std::unique_ptr<uint8_t[]> prepared_;
  uint32_t preparedSize_ = 0;
};

// Glyph entries in a sparse two-level table: glyph g is entry g & 0xFF of page g >> 8.
class GGlyphCache : public GObject {
  DRV_PERSISTENT_CLASS(GGlyphCache, GObject, classid::kGlyphCache)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr int kPageCount = 256;
  static constexpr int kEntriesPerPage = 256;

  GGlyphCache() = default;
  // A copy carries the object part only and starts empty.
  GGlyphCache(const GGlyphCache& other) : GObject(other) {}
  GGlyphCache& operator=(const GGlyphCache&) = delete;

  // Moves every entry that the other cache has and this one lacks; entries present in both stay.
  virtual void MergeFrom(GGlyphCache& other);

  // An empty entry takes the node; an occupied entry's node merges the new node in and the new node is
  // deleted. Count + 1 in both cases.
  void Insert(uint16_t glyph, std::unique_ptr<GGlyphCacheNode> node);
  // The node (kept by the cache) or null.
  GGlyphCacheNode* Find(uint16_t glyph) const;
  uint32_t GetCount() const override { return count_; }
  // Pages made so far.
  int CountPages() const;

  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 private:
  using Page = std::array<GCountedPtr, kEntriesPerPage>;
  GGlyphCacheNode* NodeAt(int page, int entry) const;

  uint32_t count_ = 0;
  std::array<std::unique_ptr<Page>, kPageCount> pages_;
};
