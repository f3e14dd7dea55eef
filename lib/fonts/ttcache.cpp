/*
 * Caches font tables and glyph bytes in memory, and stores and restores them. Tables sit in a
 * fixed array of slots; glyphs sit in nodes reached through pages that are allocated on first use.
 * Incoming blocks are turned into memory the cache owns, while the getters hand out blocks that
 * merely point into it. Presence is tracked apart from size, so an entry cached as empty differs
 * from one never cached. Merging moves entries out of the other cache and fills gaps only, so what
 * is already here wins.
 */
#include "fonts/ttcache.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/objstream.h"
#include "core/vstream.h"

namespace {

// The bytes of a block as memory of our own: taken over from an owning block, else copied. False when
// a copy cannot be had.
bool TakeBytes(std::unique_ptr<GByteBlock> block, std::unique_ptr<uint8_t[]>& bytes, uint32_t& size) {
  // The outputs are emptied first, so a failure leaves no bytes and a size of 0.
  bytes.reset();
  size = 0;
  // A null or empty block is a success without memory; the callers then record an entry that is
  // present with length 0.
  if (block == nullptr || block->GetSize() == 0) return true;
  std::unique_ptr<uint8_t[]> taken = block->Detach();
  if (!taken) return false;
  size = block->GetSize();
  bytes = std::move(taken);
  return true;
}

std::unique_ptr<GByteBlock> BorrowedBlock(const uint8_t* bytes, uint32_t size) {
  // The block points into the cache's memory and does not own it, so it must not be used after the
  // entry is cleared, replaced or destroyed. The const_cast only satisfies the parameter type.
  return std::make_unique<GByteBlock>(size == 0 ? nullptr : const_cast<uint8_t*>(bytes), size, false);
}

bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t size) {
  // With size 0 the pointers do not matter. The null tests keep memcmp from getting a null pointer
  // when just one side has bytes.
  return size == 0 || a == b || (a != nullptr && b != nullptr && std::memcmp(a, b, size) == 0);
}

// Reads a byte array whose length came from the stream, checking it against the input first.
bool ReadBytes(GValueInStream& s, uint32_t size, std::unique_ptr<uint8_t[]>& bytes) {
  bytes.reset();
  if (size == 0) return true;
  if (!s.CheckCount(size, 1)) return false;
  // The non-throwing form lets a failed allocation be reported through the stream like the other
  // read errors.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
  if (!buffer) {
    s.SetError("[MEM] No memory for cached bytes");
    return false;
  }
  if (!s.GetUChars(buffer.get(), size)) return false;
  bytes = std::move(buffer);
  return true;
}

}  // namespace

// ---- GTTTableCache --------------------------------------------------------------------------------------

void GTTTableCache::Clear() {
  count_ = 0;
  for (Slot& slot : slots_) slot = Slot();
}

void GTTTableCache::MergeFrom(GTTTableCache& other) {
  if (&other == this) return;
  for (int i = 0; i < kSlotCount; ++i) {
    // The exchange leaves an empty slot behind. A plain move would take the bytes but leave the
    // other slot marked present with its old length.
    if (other.slots_[i].present && !slots_[i].present) slots_[i] = std::exchange(other.slots_[i], Slot());
  }
}

bool GTTTableCache::Put(int table, std::unique_ptr<GByteBlock> block) {
  if (table < 0 || table >= kSlotCount) return false;
  // The new slot is built aside, so if the bytes cannot be copied the slot's earlier content
  // stays.
  Slot slot;
  slot.present = true;
  if (!TakeBytes(std::move(block), slot.bytes, slot.length)) return false;
  slots_[table] = std::move(slot);
  ++count_;
  return true;
}

std::unique_ptr<GByteBlock> GTTTableCache::Get(int table) const {
  // Null means that the table was never cached; a table cached as empty gives a block of size 0.
  if (!Has(table)) return nullptr;
  return BorrowedBlock(slots_[table].bytes.get(), slots_[table].length);
}

bool GTTTableCache::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GTTTableCache*>(other);
  if (o == nullptr) return false;
  for (int i = 0; i < kSlotCount; ++i) {
    const Slot& a = slots_[i];
    const Slot& b = o->slots_[i];
    // Presence is compared as well as length, so an empty cached table does not equal an absent
    // one.
    if (a.present != b.present || a.length != b.length) return false;
    if (!SameBytes(a.bytes.get(), b.bytes.get(), a.length)) return false;
  }
  return true;
}

uint32_t GTTTableCache::StoreSize() const {
  uint32_t size = GObject::StoreSize() + 4 + 1 + 4;
  // An absent slot takes only its 4-byte flag. A present one adds a 4-byte length and its bytes,
  // so a table of 10 bytes takes 18.
  for (const Slot& slot : slots_) size += slot.present ? 8 + slot.length : 4;
  return size;
}

void GTTTableCache::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  s.PutUChar(kSlotCount);
  s.PutULong(count_);
  for (const Slot& slot : slots_) {
    s.PutULong(slot.present ? 1 : 0);
    if (!slot.present) continue;
    s.PutULong(slot.length);
    if (slot.length != 0) s.PutUChars(slot.bytes.get(), slot.length);
  }
}

void GTTTableCache::Restore(GValueInStream& s) {
  GObject::Restore(s);
  Clear();
  if (!RestoreVersion(s, kVersion)) return;
  uint8_t slots = 0;
  if (!s.GetUChar(slots)) return;
  // Fewer slots than kSlotCount are accepted and the rest stay empty. More would write past the
  // array.
  if (slots > kSlotCount) {
    s.SetError("[COUNT] Table cache with more than 26 slots");
    return;
  }
  if (!s.GetULong(count_)) return;
  for (int i = 0; i < slots; ++i) {
    uint32_t present = 0;
    if (!s.GetULong(present)) return;
    if (present != 1) continue;
    // The slot enters the array only when its bytes are complete. Slots read before a failure stay
    // in the cache.
    Slot slot;
    slot.present = true;
    if (!s.GetULong(slot.length) || !ReadBytes(s, slot.length, slot.bytes)) return;
    slots_[i] = std::move(slot);
  }
}

// ---- GGlyphCacheNode ------------------------------------------------------------------------------------

GGlyphCacheNode::GGlyphCacheNode(std::unique_ptr<GByteBlock> data, std::unique_ptr<GByteBlock> prepared) {
  // A null block leaves the part absent, while an empty block makes it present with size 0. The
  // part also counts as absent when its bytes could not be copied.
  if (data != nullptr) hasData_ = TakeBytes(std::move(data), data_, dataSize_);
  if (prepared != nullptr) hasPrepared_ = TakeBytes(std::move(prepared), prepared_, preparedSize_);
}

void GGlyphCacheNode::MergeFrom(GGlyphCacheNode& other) {
  if (&other == this) return;
  // The two parts merge independently: a node with data only can gain the prepared form from
  // another and keep its own data. The other node's size and flag are reset with the pointer so
  // that they still describe what it holds.
  if (!hasData_ && other.hasData_) {
    hasData_ = true;
    data_ = std::move(other.data_);
    dataSize_ = std::exchange(other.dataSize_, 0);
    other.hasData_ = false;
  }
  if (!hasPrepared_ && other.hasPrepared_) {
    hasPrepared_ = true;
    prepared_ = std::move(other.prepared_);
    preparedSize_ = std::exchange(other.preparedSize_, 0);
    other.hasPrepared_ = false;
  }
}

std::unique_ptr<GByteBlock> GGlyphCacheNode::GetData() const {
  // Null stands for absent data, a block of size 0 for data cached as empty.
  return hasData_ ? BorrowedBlock(data_.get(), dataSize_) : nullptr;
}

std::unique_ptr<GByteBlock> GGlyphCacheNode::GetPrepared() const {
  return hasPrepared_ ? BorrowedBlock(prepared_.get(), preparedSize_) : nullptr;
}

bool GGlyphCacheNode::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GGlyphCacheNode*>(other);
  // Only the glyph data is compared. The prepared form takes no part, and absent data equals empty
  // data because both have size 0.
  return o != nullptr && o->dataSize_ == dataSize_ && SameBytes(data_.get(), o->data_.get(), dataSize_);
}

// The three fours are the version and the two sizes, which are written even when they are 0.
uint32_t GGlyphCacheNode::StoreSize() const { return GObject::StoreSize() + 4 + 4 + 4 + dataSize_ + preparedSize_; }

void GGlyphCacheNode::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  s.PutULong(dataSize_);
  if (dataSize_ != 0) s.PutUChars(data_.get(), dataSize_);
  s.PutULong(preparedSize_);
  if (preparedSize_ != 0) s.PutUChars(prepared_.get(), preparedSize_);
}

void GGlyphCacheNode::Restore(GValueInStream& s) {
  GObject::Restore(s);
  hasData_ = hasPrepared_ = false;
  data_.reset();
  prepared_.reset();
  dataSize_ = preparedSize_ = 0;
  if (!RestoreVersion(s, kVersion)) return;
  // The stored form does not tell an empty buffer from none: the glyph data comes back as present
  // (the reader always caches a glyph's data before its prepared form), the prepared glyph only when
  // it has bytes.
  uint32_t size = 0;
  if (!s.GetULong(size) || !ReadBytes(s, size, data_)) return;
  // The size is set only after the bytes have arrived, so it never describes memory that is not
  // there. If the prepared form then fails to read, the data stays.
  dataSize_ = size;
  hasData_ = true;
  if (!s.GetULong(size) || !ReadBytes(s, size, prepared_)) return;
  preparedSize_ = size;
  hasPrepared_ = size != 0;
}

// ---- GGlyphCache ----------------------------------------------------------------------------------------

GGlyphCacheNode* GGlyphCache::NodeAt(int page, int entry) const {
  // The cast relies on Insert and Restore, which put nothing but GGlyphCacheNode objects into the
  // pages.
  const Page* p = pages_[page].get();
  return p == nullptr ? nullptr : static_cast<GGlyphCacheNode*>((*p)[entry].Get());
}

void GGlyphCache::MergeFrom(GGlyphCache& other) {
  if (&other == this) return;
  for (int page = 0; page < kPageCount; ++page) {
    Page* from = other.pages_[page].get();
    if (from == nullptr) continue;
    if (pages_[page] == nullptr) pages_[page] = std::make_unique<Page>();
    Page& to = *pages_[page];
    for (int entry = 0; entry < kEntriesPerPage; ++entry) {
      // Whole nodes are moved into empty entries. Where both caches have the glyph, this node
      // stays as it is and its parts are not merged, unlike in Insert.
      if ((*from)[entry] && !to[entry]) to[entry] = std::move((*from)[entry]);
    }
  }
}

void GGlyphCache::Insert(uint16_t glyph, std::unique_ptr<GGlyphCacheNode> node) {
  if (node == nullptr) return;
  // The high byte of the glyph selects the page and the low byte the entry: glyph 0x1234 goes to
  // page 18, entry 52. A 16-bit glyph therefore needs no range check with 256 pages of 256
  // entries.
  std::unique_ptr<Page>& page = pages_[glyph >> 8];
  if (page == nullptr) page = std::make_unique<Page>();
  GCountedPtr& slot = (*page)[glyph & 0xFF];
  if (!slot) {
    slot.Reset(node.release());
  } else {
    // The existing node stays in place and takes only the parts it lacks, so pointers from Find
    // remain valid. The rest of the new node is freed on return.
    static_cast<GGlyphCacheNode*>(slot.Get())->MergeFrom(*node);
  }
  ++count_;
}

GGlyphCacheNode* GGlyphCache::Find(uint16_t glyph) const { return NodeAt(glyph >> 8, glyph & 0xFF); }

// Counts allocated pages, not glyphs; a page whose nodes have been merged away still counts.
int GGlyphCache::CountPages() const {
  int n = 0;
  for (const auto& page : pages_) n += page != nullptr ? 1 : 0;
  return n;
}

bool GGlyphCache::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GGlyphCache*>(other);
  if (o == nullptr) return false;
  for (int page = 0; page < kPageCount; ++page) {
    // Skips pages absent on both sides. If only one side has the page, NodeAt gives null for the
    // other, so an allocated page without nodes equals an absent one.
    if (pages_[page] == nullptr && o->pages_[page] == nullptr) continue;
    for (int entry = 0; entry < kEntriesPerPage; ++entry) {
      const GGlyphCacheNode* a = NodeAt(page, entry);
      const GGlyphCacheNode* b = o->NodeAt(page, entry);
      if (a == b) continue;
      if (a == nullptr || b == nullptr || !a->Equals(b)) return false;
    }
  }
  return true;
}

uint32_t GGlyphCache::StoreSize() const {
  GSizeScope scope;
  // The fixed part is version 4, page count 2, entry count 2, count_ 4 and a 4-byte flag per page.
  // Each allocated page adds a flag per entry, which is 1024 bytes for 256 entries, plus its
  // nodes.
  uint32_t size = GObject::StoreSize() + 4 + 2 + 2 + 4 + 4 * kPageCount;
  for (const auto& page : pages_) {
    if (page == nullptr) continue;
    size += 4 * kEntriesPerPage;
    for (const GCountedPtr& node : *page) {
      if (node) size += NestedStoreSize(node.Get());
    }
  }
  return size;
}

void GGlyphCache::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  s.PutUShort(kPageCount);
  s.PutUShort(kEntriesPerPage);
  s.PutULong(count_);
  for (const auto& page : pages_) {
    s.PutULong(page != nullptr ? 1 : 0);
    if (page == nullptr) continue;
    for (const GCountedPtr& node : *page) {
      // The flag is written for empty entries too, because a node's position in the page is its
      // glyph's low byte and is not stored otherwise.
      s.PutULong(node ? 1 : 0);
      if (node) WriteObject(s, node.Get());
    }
  }
}

void GGlyphCache::Restore(GValueInStream& s) {
  GObject::Restore(s);
  count_ = 0;
  for (auto& page : pages_) page.reset();
  if (!RestoreVersion(s, kVersion)) return;
  uint16_t pages = 0;
  uint16_t entries = 0;
  if (!s.GetUShort(pages) || !s.GetUShort(entries)) return;
  // Smaller dimensions are accepted and leave the remaining entries empty; larger ones would index
  // past the arrays.
  if (pages > kPageCount || entries > kEntriesPerPage) {
    s.SetError("[COUNT] Glyph cache with more than 256 pages or entries");
    return;
  }
  if (!s.GetULong(count_)) return;
  for (int page = 0; page < pages; ++page) {
    uint32_t present = 0;
    if (!s.GetULong(present)) return;
    if (present != 1) continue;
    for (int entry = 0; entry < entries; ++entry) {
      if (!s.GetULong(present)) return;
      if (present != 1) continue;
      GCountedPtr node = ReadObjectAs<GGlyphCacheNode>(s);
      if (!s.IsGood()) return;
      if (!node) continue;
      // The page is made when its first node arrives, so a page stored without nodes comes back as
      // absent, which Equals treats as the same.
      if (pages_[page] == nullptr) pages_[page] = std::make_unique<Page>();
      (*pages_[page])[entry] = std::move(node);
    }
  }
}
