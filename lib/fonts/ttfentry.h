#pragma once
// GTTFontFile: the handle through which the rest of the system uses a pooled TrueType reader. Each
// handle holds one use of its reader and brackets every call with the reader's lock. It is persisted as
// a reference (the reader's id and generation), never with the font data; a restore finds the reader in
// the process-wide pool.
//
// A handle without a reader (made for restoring, copied, or restored from a reference that the pool
// cannot honour) answers failure from every operation (0, false, no block) and releases nothing.
#include <cstdint>
#include <memory>

#include "core/object.h"
#include "fonts/fontclasses.h"
#include "fonts/ttftfile.h"

class GTTFontPool;

class GTTFontFile : public GObject {
  DRV_PERSISTENT_CLASS(GTTFontFile, GObject, classid::kTTFontFile)

 public:
  static constexpr uint32_t kVersion = 1;
  // The reference written by a handle without a reader; a restore never resolves it.
  static constexpr uint32_t kNoReader = 0xFFFFFFFF;

  GTTFontFile() = default;
  // The reader gains one use, under its lock.
  GTTFontFile(GTTFontPool* pool, GTTFontReader* reader);
  // A copy carries the object part only: no reader and no pool.
  GTTFontFile(const GTTFontFile& other) : GObject(other) {}
  GTTFontFile& operator=(const GTTFontFile&) = delete;
  // Gives the reader's use back to the pool (pool lock, then reader lock).
  ~GTTFontFile() override;

  GTTFontReader* GetReader() const { return reader_; }
  GTTFontPool* GetPool() const { return pool_; }

  // ---- the reader's operations, each under the reader's lock ----------------------------------------
  bool HasRequiredTables(GNativeFont font);
  bool GetUnderlineMetrics(GNativeFont font, int32_t value, int16_t& position, int16_t& thickness);
  bool GetStrikeoutMetrics(GNativeFont font, int32_t value, int16_t& position, int16_t& thickness);
  uint32_t ReadTable(GNativeFont font, int table, uint32_t offset, bool cache, uint8_t* destination, uint32_t length);
  uint32_t GetTableBuffer(GNativeFont font, int table, bool cache, std::unique_ptr<GByteBlock>& block);
  uint32_t GetTableLength(GNativeFont font, int table);
  uint32_t EstimateGlyphSize(GNativeFont font, uint16_t glyph, uint16_t code, int32_t symbolSet,
                             const GFontMetrics* metrics);
  uint32_t GetGlyphData(GNativeFont font, bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block);
  uint32_t GetGlyphLocation(GNativeFont font, uint16_t glyph);
  uint32_t GetFontBBox(GNativeFont font, int16_t box[4]);
  uint16_t MapCodeToGlyph(GNativeFont font, bool vertical, uint16_t code, int32_t symbolSet);
  // The request's already-prepared flag is taken as 0.
  bool GetGlyphInfo(GGlyphRequest request);
  void CacheGlyph(uint16_t glyph, std::unique_ptr<GByteBlock> data, std::unique_ptr<GByteBlock> prepared);
  bool FindCachedGlyph(uint16_t glyph, std::unique_ptr<GByteBlock>& block);
  bool FindCachedGlyphMetrics(uint16_t glyph, std::unique_ptr<GByteBlock>& block);
  bool CacheTables(GNativeFont font, int32_t symbolSet);
  bool GetNumGlyphs(GNativeFont font, uint16_t& count);
  bool GetOS2Field70(GNativeFont font, int16_t& value);
  bool GetHMetrics(GNativeFont font, uint16_t glyph, uint16_t& advance, int16_t& sideBearing);
  bool GetVMetrics(GNativeFont font, uint16_t glyph, uint16_t& advance, int16_t& sideBearing);

  // The glyph prepared for download: a block over the cached prepared glyph when there is one;
  // otherwise the reader's outline, of which a copy is cached as the prepared glyph when `cache` is set.
  // Answers the size, 0 on failure.
  uint32_t GetGlyph(GNativeFont font, bool cache, uint16_t glyph, uint16_t code, std::unique_ptr<GByteBlock>& block,
                    int32_t flags, int32_t symbolSet, const GFontMetrics* metrics);
  // Makes the owner a save owner of the reader and enters the reader in the pool's table.
  bool Register(int32_t owner);

  // The same handle, or readers that are the same or compare equal (two different readers are locked in
  // the order of their ids, then their addresses).
  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 private:
  // Runs fn (reader) under the reader's lock; the fallback without a reader.
  template <typename R, typename Fn>
  R Locked(R fallback, Fn fn) const;
  void ReleaseReader();

  GTTFontReader* reader_ = nullptr;
  GTTFontPool* pool_ = nullptr;
};
