#pragma once
// GTTFontReader: the reader of one TrueType font as the back-ends need it. A platform class supplies the
// raw access (table lengths, whole tables, byte ranges, glyph outlines); the reader builds the tables by
// number, glyph data through head/loca/glyf, composite walking, character mapping through cmap (with the
// OS/2 symbol range, the code-page service and vertical substitution through mort or GSUB), the metrics
// and the bounding box on top of it. Whole tables and glyphs are kept in persistent caches that travel
// with the reader, so that a recorded page can be replayed without the font file.
//
// Every value of the font is outside input: each read is checked against its table, sub-table or glyph
// before it happens, with offsets computed in 64 bits; a failed check gives the failure answer (0 bytes,
// glyph 0, no block).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/object.h"
#include "fonts/fontclasses.h"
#include "fonts/ttcache.h"
#include "graphics/byteblock.h"
#include "runtime/lock.h"

class GCodePageService;
struct GFontMetrics;

// The font that the platform class reads (the GDI font object in the graphics library); opaque here.
using GNativeFont = const void*;

// A table tag as a 32-bit value holding its four bytes in the order in which they stand in the file.
constexpr uint32_t MakeTableTag(const char (&tag)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) | static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(tag[3])) << 24;
}

// What the glyph operations are asked for.
struct GGlyphRequest {
  GNativeFont font = nullptr;
  uint16_t glyph = 0;
  uint16_t code = 0;
  bool wantOutline = false;
  int32_t symbolSet = 0;
  const GFontMetrics* metrics = nullptr;
  bool prepared = false;  // the glyph was prepared before: no outline is built
};

// The cmap sub-table that the mapping uses.
struct GCmapSelection {
  bool found = false;
  uint16_t format = 0;
  uint32_t offset = 0;  // from the start of cmap
  uint16_t platform = 0;
  uint16_t encoding = 0;
};

// Underline and strikeout positions, kept for the platform class.
struct GLineMetrics {
  bool known = false;
  int16_t values[3] = {0, 0, 0};
  bool operator==(const GLineMetrics&) const = default;
};

class GTTFontReader : public GObject {
  DRV_ABSTRACT_CLASS(GTTFontReader, GObject, classid::kTTFontReader)

 public:
  static constexpr uint32_t kVersion = 1;

  // Table numbers: indices into the known-table list.
  enum Table : int {
    kCmap, kHead, kGlyf, kLoca, kMaxp, kMort, kName, kOS2, kPost, kCvt, kEdt0, kEdt1, kCryp,
    kFpgm, kGdir, kHdmx, kHhea, kHmtx, kVhea, kVmtx, kKern, kLTSH, kGSUB, kPrep, kPCLT,
    kTableCount
  };
  // The tag of a table number (0 for a number outside the list).
  static uint32_t TagOf(int table);
  // Tables of this size or more are never cached on demand.
  static constexpr uint32_t kCacheLimit = 250000;
  // Deepest nesting of composite glyphs that GetGlyphInfo walks.
  static constexpr int kMaxCompositeDepth = 16;

  GTTFontReader();
  explicit GTTFontReader(int32_t key);
  // A copy carries the object part only and starts like a default reader.
  GTTFontReader(const GTTFontReader& other);
  GTTFontReader& operator=(const GTTFontReader&) = delete;
  ~GTTFontReader() override;

  // ---- the operations a platform class supplies ---------------------------------------------------------
  // Merges the other reader's caches into this one's and copies its loca format, line metrics and the
  // four header values.
  virtual void CopyFrom(GTTFontReader& other);
  // Position and thickness; false (both 0) without a native font.
  virtual bool GetUnderlineMetrics(GNativeFont font, int32_t ignored, int16_t& position, int16_t& thickness) = 0;
  virtual bool GetStrikeoutMetrics(GNativeFont font, int32_t ignored, int16_t& position, int16_t& thickness) = 0;
  // The whole table of that length as a new block (which may borrow the font's bytes); answers the
  // number of bytes, which the caller compares with the length.
  virtual uint32_t ReadTableBuffer(GNativeFont font, uint32_t tag, std::unique_ptr<GByteBlock>& block,
                                   uint32_t length) = 0;
  // Copies length bytes of the table from offset; answers length, or 0 on failure.
  virtual uint32_t ReadTableBytes(GNativeFont font, uint32_t tag, uint32_t offset, uint8_t* destination,
                                  uint32_t length) = 0;
  // The table's length, 0 when the font has none.
  virtual uint32_t QueryTableLength(GNativeFont font, uint32_t tag) = 0;
  // Whether whole tables may be cached on demand.
  virtual bool IsTableCachingEnabled() = 0;
  // The glyph in the form the back-ends download; answers its size, 0 on failure.
  virtual uint32_t GetGlyphOutline(GNativeFont font, bool cache, uint16_t glyph, uint16_t code,
                                   std::unique_ptr<GByteBlock>& block, int32_t flags, int32_t symbolSet,
                                   const GFontMetrics* metrics) = 0;
  // Bytes the downloaded glyph will take, 0 when it has no outline.
  virtual uint32_t EstimateGlyphSize(GNativeFont font, uint16_t glyph, uint16_t code, int32_t symbolSet,
                                     const GFontMetrics* metrics) = 0;
  // The glyph's glyf data (an empty block for an empty glyph); answers its length, 0 without a block on
  // failure.
  virtual uint32_t GetGlyphData(GNativeFont font, bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block);
  // The glyph's offset in glyf, 0 on failure.
  virtual uint32_t GetGlyphLocation(GNativeFont font, uint16_t glyph);
  // Chooses the platform-3 sub-table for a symbol set.
  virtual bool FindCmapSubtable(std::span<const uint8_t> cmap, int32_t symbolSet, GCmapSelection& selection);

  // ---- the reader's own operations ------------------------------------------------------------------------
  bool HasRequiredTables(GNativeFont font);
  uint32_t GetTableLength(GNativeFont font, int table);
  // Length bytes of the table from offset; answers length, 0 on failure.
  uint32_t ReadTable(GNativeFont font, int table, uint32_t offset, bool cache, uint8_t* destination, uint32_t length);
  // The whole table; answers its length, or 0 (with an empty block only for a table the font lacks,
  // when caching on demand is on and asked for).
  uint32_t GetTableBuffer(GNativeFont font, int table, bool cache, std::unique_ptr<GByteBlock>& block);
  // Makes sure the glyph's data (and its components') is at hand, and prepares its outline when asked.
  bool GetGlyphInfo(const GGlyphRequest& request);
  // head's xMin, yMin, xMax, yMax; answers 8, or 0 on failure.
  uint32_t GetFontBBox(GNativeFont font, int16_t box[4]);
  // The glyph of a character code, 0 when it cannot be mapped.
  uint16_t MapCodeToGlyph(GNativeFont font, bool vertical, uint16_t code, int32_t symbolSet);
  bool GetNumGlyphs(GNativeFont font, uint16_t& count);
  bool GetOS2Field70(GNativeFont font, int16_t& value);
  bool GetHMetrics(GNativeFont font, uint16_t glyph, uint16_t& advance, int16_t& sideBearing);
  bool GetVMetrics(GNativeFont font, uint16_t glyph, uint16_t& advance, int16_t& sideBearing);
  // Loads the preloaded tables and glyph 0 once.
  bool CacheTables(GNativeFont font, int32_t symbolSet);

  void CacheTable(int table, std::unique_ptr<GByteBlock> block);
  void CacheGlyph(uint16_t glyph, std::unique_ptr<GByteBlock> data, std::unique_ptr<GByteBlock> prepared);
  // The cached glyf data, or the cached prepared glyph, as a block over the cached bytes.
  bool FindCachedGlyph(uint16_t glyph, std::unique_ptr<GByteBlock>& block) const;
  bool FindCachedGlyphMetrics(uint16_t glyph, std::unique_ptr<GByteBlock>& block) const;

  // The component glyphs of a composite glyph's data, in order. False when the data is not a composite
  // or a record runs past its end.
  static bool ListComponents(std::span<const uint8_t> glyphData, std::vector<uint16_t>& components);

  void AddSaveOwner(int32_t owner);
  void RemoveSaveOwner(int32_t owner);
  bool HasSaveOwner(int32_t owner) const;
  void AddUser(int32_t owner);
  void RemoveUser(int32_t owner);
  uint32_t CountUsers() const { return static_cast<uint32_t>(users_.size()); }

  void AcquireReaderLock();
  void ReleaseReaderLock();
  bool IsLocked() const { return locked_; }

  uint32_t GetGeneration() const { return generation_; }
  // The pool gives a reader that takes over a newer reader's caches that reader's generation.
  void SetGeneration(uint32_t generation) { generation_ = generation; }
  int32_t GetKey() const { return key_; }
  int16_t GetUseCount() const { return useCount_; }
  void SetUseCount(int16_t count) { useCount_ = count; }
  GTTTableCache* GetTableCache() const { return static_cast<GTTTableCache*>(tableCache_.Get()); }
  GGlyphCache* GetGlyphCache() const { return static_cast<GGlyphCache*>(glyphCache_.Get()); }
  const GLineMetrics& GetUnderlineRecord() const { return underline_; }
  const GLineMetrics& GetStrikeoutRecord() const { return strikeout_; }
  void SetLineRecords(const GLineMetrics& underline, const GLineMetrics& strikeout);

  // The code-page service of the conversions; none uses the library's.
  void SetCodePageService(GCodePageService* service) { codePages_ = service; }

  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 protected:
  GLockSlot& ReaderLockSlot() { return lock_; }

 private:
  bool GetGlyphInfoAt(const GGlyphRequest& request, int depth, std::vector<uint16_t>& walking);
  bool ReadLocaFormat(GNativeFont font);
  bool ReadGlyphRange(GNativeFont font, uint16_t glyph, uint32_t& start, uint32_t& end);
  bool ReadHeaderWord(GNativeFont font, int table, uint32_t offset, bool& known, uint16_t& value);
  bool GetMetrics(GNativeFont font, int header, int metrics, bool& known, uint16_t& count, uint16_t glyph,
                  uint16_t& advance, int16_t& sideBearing);
  uint16_t MortSubstitute(std::span<const uint8_t> mort, uint16_t glyph) const;
  uint16_t GsubSubstitute(std::span<const uint8_t> gsub, uint16_t glyph) const;
  GCodePageService* CodePages() const;
  uint16_t ToUnicode(uint16_t code, int32_t symbolSet) const;
  uint16_t FromUnicode(uint16_t code, int32_t symbolSet) const;

  GLockSlot lock_{winplat::LockId::kTrueTypeReader};
  bool locked_ = false;
  uint32_t generation_ = 0;
  int32_t key_ = 0;
  std::vector<int32_t> saveOwners_;
  std::vector<int32_t> users_;
  uint8_t locaFormat_ = 255;
  GLineMetrics underline_;
  GLineMetrics strikeout_;
  bool glyphCountKnown_ = false;
  uint16_t glyphCount_ = 0;
  bool os2Known_ = false;
  uint16_t os2Word_ = 0;
  bool hmetricsKnown_ = false;
  uint16_t hmetricCount_ = 0;
  bool vmetricsKnown_ = false;
  uint16_t vmetricCount_ = 0;
  int16_t useCount_ = 0;
  bool tablesCached_ = false;
  GCountedPtr tableCache_;  // GTTTableCache, made on the first cached table
  GCountedPtr glyphCache_;  // GGlyphCache, made on the first cached glyph
  GCodePageService* codePages_ = nullptr;
};
