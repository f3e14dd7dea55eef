/*
 * Forwards font queries to a shared TrueType reader through one helper, Locked, which takes the
 * reader's lock, runs a small lambda and gives the lock back. The reader's use count ties the
 * handle's life to the reader: the constructor adds a use, or the pool's Find adds it during a
 * restore, and ReleaseReader gives it back. Calls into the pool are made without the reader's
 * lock, because the pool takes its own lock first and the reader's lock second. GetGlyph does more
 * than forward, since it also fills the reader's cache of prepared glyphs.
 */
#include "fonts/ttfentry.h"

#include <algorithm>
#include <new>

#include "core/vstream.h"
#include "fonts/ttflpool.h"

GTTFontFile::GTTFontFile(GTTFontPool* pool, GTTFontReader* reader) : reader_(reader), pool_(pool) {
  if (reader_ == nullptr) return;
  reader_->AcquireReaderLock();
  reader_->SetUseCount(static_cast<int16_t>(reader_->GetUseCount() + 1));
  reader_->ReleaseReaderLock();
}

GTTFontFile::~GTTFontFile() { ReleaseReader(); }

// Clears reader_ before anything else, so a second call finds null and the use is given back once.
void GTTFontFile::ReleaseReader() {
  GTTFontReader* reader = reader_;
  reader_ = nullptr;
  if (reader == nullptr) return;
  if (pool_ != nullptr) {
    pool_->Release(reader);
    return;
  }
  // A handle outside any pool: the use is given back here.
  reader->AcquireReaderLock();
  // The new count is kept in a local because the decision to delete comes after the unlock; the
  // lock belongs to the reader and must be free before the reader goes.
  const auto uses = static_cast<int16_t>(reader->GetUseCount() - 1);
  reader->SetUseCount(uses);
  reader->ReleaseReaderLock();
  if (uses <= 0) delete reader;
}

// The fallback's type fixes the answer's type, which is why callers pass 0u or uint16_t{0} and not
// a plain 0. As the reader's lock is not re-entrant, fn must call the reader directly and never
// another locking method of this handle.
template <typename R, typename Fn>
R GTTFontFile::Locked(R fallback, Fn fn) const {
  if (reader_ == nullptr) return fallback;
  reader_->AcquireReaderLock();
  R answer = fn(*reader_);
  reader_->ReleaseReaderLock();
  return answer;
}

bool GTTFontFile::HasRequiredTables(GNativeFont font) {
  return Locked(false, [&](GTTFontReader& r) { return r.HasRequiredTables(font); });
}

bool GTTFontFile::GetUnderlineMetrics(GNativeFont font, int32_t value, int16_t& position, int16_t& thickness) {
  return Locked(false, [&](GTTFontReader& r) { return r.GetUnderlineMetrics(font, value, position, thickness); });
}

bool GTTFontFile::GetStrikeoutMetrics(GNativeFont font, int32_t value, int16_t& position, int16_t& thickness) {
  return Locked(false, [&](GTTFontReader& r) { return r.GetStrikeoutMetrics(font, value, position, thickness); });
}

uint32_t GTTFontFile::ReadTable(GNativeFont font, int table, uint32_t offset, bool cache, uint8_t* destination,
                                uint32_t length) {
  return Locked(0u, [&](GTTFontReader& r) { return r.ReadTable(font, table, offset, cache, destination, length); });
}

uint32_t GTTFontFile::GetTableBuffer(GNativeFont font, int table, bool cache, std::unique_ptr<GByteBlock>& block) {
  // Cleared before the lock is tried, so that a handle without a reader leaves the caller with no
  // block instead of an old one.
  block.reset();
  return Locked(0u, [&](GTTFontReader& r) { return r.GetTableBuffer(font, table, cache, block); });
}

uint32_t GTTFontFile::GetTableLength(GNativeFont font, int table) {
  return Locked(0u, [&](GTTFontReader& r) { return r.GetTableLength(font, table); });
}

uint32_t GTTFontFile::EstimateGlyphSize(GNativeFont font, uint16_t glyph, uint16_t code, int32_t symbolSet,
                                        const GFontMetrics* metrics) {
  return Locked(0u, [&](GTTFontReader& r) { return r.EstimateGlyphSize(font, glyph, code, symbolSet, metrics); });
}

uint32_t GTTFontFile::GetGlyphData(GNativeFont font, bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block) {
  block.reset();
  return Locked(0u, [&](GTTFontReader& r) { return r.GetGlyphData(font, cache, glyph, block); });
}

uint32_t GTTFontFile::GetGlyphLocation(GNativeFont font, uint16_t glyph) {
  return Locked(0u, [&](GTTFontReader& r) { return r.GetGlyphLocation(font, glyph); });
}

uint32_t GTTFontFile::GetFontBBox(GNativeFont font, int16_t box[4]) {
  return Locked(0u, [&](GTTFontReader& r) { return r.GetFontBBox(font, box); });
}

uint16_t GTTFontFile::MapCodeToGlyph(GNativeFont font, bool vertical, uint16_t code, int32_t symbolSet) {
  return Locked(uint16_t{0}, [&](GTTFontReader& r) { return r.MapCodeToGlyph(font, vertical, code, symbolSet); });
}

// The request comes by value, so clearing the flag changes this copy and not the caller's request.
bool GTTFontFile::GetGlyphInfo(GGlyphRequest request) {
  request.prepared = false;
  return Locked(false, [&](GTTFontReader& r) { return r.GetGlyphInfo(request); });
}

// Locked has to return something, hence the unused 0. Without a reader the lambda does not run and
// both blocks are freed with the parameters.
void GTTFontFile::CacheGlyph(uint16_t glyph, std::unique_ptr<GByteBlock> data, std::unique_ptr<GByteBlock> prepared) {
  Locked(0, [&](GTTFontReader& r) {
    r.CacheGlyph(glyph, std::move(data), std::move(prepared));
    return 0;
  });
}

bool GTTFontFile::FindCachedGlyph(uint16_t glyph, std::unique_ptr<GByteBlock>& block) {
  block.reset();
  return Locked(false, [&](GTTFontReader& r) { return r.FindCachedGlyph(glyph, block); });
}

bool GTTFontFile::FindCachedGlyphMetrics(uint16_t glyph, std::unique_ptr<GByteBlock>& block) {
  block.reset();
  return Locked(false, [&](GTTFontReader& r) { return r.FindCachedGlyphMetrics(glyph, block); });
}

bool GTTFontFile::CacheTables(GNativeFont font, int32_t symbolSet) {
  return Locked(false, [&](GTTFontReader& r) { return r.CacheTables(font, symbolSet); });
}

bool GTTFontFile::GetNumGlyphs(GNativeFont font, uint16_t& count) {
  return Locked(false, [&](GTTFontReader& r) { return r.GetNumGlyphs(font, count); });
}

bool GTTFontFile::GetOS2Field70(GNativeFont font, int16_t& value) {
  return Locked(false, [&](GTTFontReader& r) { return r.GetOS2Field70(font, value); });
}

bool GTTFontFile::GetHMetrics(GNativeFont font, uint16_t glyph, uint16_t& advance, int16_t& sideBearing) {
  return Locked(false, [&](GTTFontReader& r) { return r.GetHMetrics(font, glyph, advance, sideBearing); });
}

bool GTTFontFile::GetVMetrics(GNativeFont font, uint16_t glyph, uint16_t& advance, int16_t& sideBearing) {
  return Locked(false, [&](GTTFontReader& r) { return r.GetVMetrics(font, glyph, advance, sideBearing); });
}

uint32_t GTTFontFile::GetGlyph(GNativeFont font, bool cache, uint16_t glyph, uint16_t code,
                               std::unique_ptr<GByteBlock>& block, int32_t flags, int32_t symbolSet,
                               const GFontMetrics* metrics) {
  block.reset();
  // Lookup, outline and caching run under one hold of the lock, so another thread cannot cache the
  // same glyph between the miss and the insert.
  return Locked(0u, [&](GTTFontReader& r) -> uint32_t {
    // The lookup goes by glyph index alone; code, flags, symbolSet and metrics matter only when
    // the outline has to be made.
    if (r.FindCachedGlyphMetrics(glyph, block)) return block->GetSize();
    const uint32_t size = r.GetGlyphOutline(font, cache, glyph, code, block, flags, symbolSet, metrics);
    if (cache && block != nullptr) {
      // The cache keeps a copy of its own; the caller's block stays as the outline gave it.
      std::unique_ptr<GByteBlock> copy;
      // An empty outline is cached too, as an empty owning block: a cache node counts a buffer as
      // present even when its size is 0.
      if (block->GetSize() == 0) {
        copy = std::make_unique<GByteBlock>(nullptr, 0, true);
      } else if (std::unique_ptr<uint8_t[]> bytes{new (std::nothrow) uint8_t[block->GetSize()]}) {
        std::copy(block->GetData(), block->GetData() + block->GetSize(), bytes.get());
        copy = std::make_unique<GByteBlock>(bytes.release(), block->GetSize(), true);
      }
      // The null first block means that no glyf data is offered, only the prepared glyph.
      if (copy != nullptr) r.CacheGlyph(glyph, nullptr, std::move(copy));
    }
    return size;
  });
}

// No reader lock is taken here, because the pool's Register takes the pool lock and then the
// reader's lock itself.
bool GTTFontFile::Register(int32_t owner) {
  if (reader_ == nullptr || pool_ == nullptr) return false;
  return pool_->Register(reader_, owner);
}

bool GTTFontFile::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GTTFontFile*>(other);
  if (o == nullptr) return false;
  GTTFontReader* a = reader_;
  GTTFontReader* b = o->reader_;
  // Also covers two handles without readers, which are equal. For a shared reader the early answer
  // is needed, since locking it twice would block.
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  // The locks are not re-entrant, and two tests of the same pair in opposite order must not deadlock:
  // take them in one fixed order.
  GTTFontReader* first = ReaderLockOrder(a, b) ? a : b;
  GTTFontReader* second = first == a ? b : a;
  first->AcquireReaderLock();
  second->AcquireReaderLock();
  const bool equal = a->Equals(b);
  second->ReleaseReaderLock();
  first->ReleaseReaderLock();
  return equal;
}

// The 12 bytes are the three 32-bit values that Store writes after the object part: version, id
// and generation. A change to Store must change this sum as well.
uint32_t GTTFontFile::StoreSize() const { return GObject::StoreSize() + 12; }

void GTTFontFile::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  uint32_t id = kNoReader;
  uint32_t generation = kNoReader;
  if (reader_ != nullptr) {
    // Id and generation are read under one hold of the lock, so the stored pair belongs together.
    reader_->AcquireReaderLock();
    id = static_cast<uint32_t>(reader_->GetKey());
    generation = reader_->GetGeneration();
    reader_->ReleaseReaderLock();
  }
  s.PutULong(id);
  s.PutULong(generation);
}

void GTTFontFile::Restore(GValueInStream& s) {
  // Must run while pool_ is still set, because ReleaseReader uses it to choose between the pool's
  // release and its own.
  ReleaseReader();
  pool_ = nullptr;
  GObject::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  uint32_t id = 0;
  uint32_t generation = 0;
  if (!s.GetULong(id) || !s.GetULong(generation)) return;
  if (id == kNoReader && generation == kNoReader) return;
  GTTFontPool* pool = GetTTFontPool();
  if (pool == nullptr) return;
  // Find has already added the use that this handle will give back, so nothing is counted here.
  // The stored generation is a minimum: with 3 stored, a pooled reader of generation 5 is accepted
  // and one of generation 2 is not.
  reader_ = pool->Find(id, generation);
  if (reader_ != nullptr) pool_ = pool;
}
