/*
 * Answers questions about a native font from its TrueType tables: code to glyph, vertical forms,
 * metrics, bounding box, glyph data and composite parts. Queries go through ReadTable and
 * GetTableBuffer, which try the table cache first and turn to the font through QueryTableLength,
 * ReadTableBuffer and ReadTableBytes only when it can't serve them. Tables, glyphs and header
 * words found on the way stay in the reader, and newly kept data raises generation_. Store and
 * Restore carry the caches and known values through a stream, so a restored reader can answer
 * without the font. The queries do not take the reader lock themselves; AcquireReaderLock is a
 * separate step.
 */
#include "fonts/ttftfile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/objstream.h"
#include "core/osversion.h"
#include "core/unicode.h"
#include "core/vstream.h"
#include "fonts/bigend.h"
#include "fonts/symset.h"
#include "runtime/osfactry.h"

namespace {

constexpr const char* kSource = "ttftfile";

// TagOf indexes this list with the reader's table constants, so both must keep the same order; a
// table added to one has to be added to the other at the same place.
constexpr uint32_t kTags[GTTFontReader::kTableCount] = {
    MakeTableTag("cmap"), MakeTableTag("head"), MakeTableTag("glyf"), MakeTableTag("loca"), MakeTableTag("maxp"),
    MakeTableTag("mort"), MakeTableTag("name"), MakeTableTag("OS/2"), MakeTableTag("post"), MakeTableTag("cvt "),
    MakeTableTag("edt0"), MakeTableTag("edt1"), MakeTableTag("cryp"), MakeTableTag("fpgm"), MakeTableTag("gdir"),
    MakeTableTag("hdmx"), MakeTableTag("hhea"), MakeTableTag("hmtx"), MakeTableTag("vhea"), MakeTableTag("vmtx"),
    MakeTableTag("kern"), MakeTableTag("LTSH"), MakeTableTag("GSUB"), MakeTableTag("prep"), MakeTableTag("PCLT"),
};

// In the order in which they are tested.
constexpr int kRequired[] = {GTTFontReader::kCmap, GTTFontReader::kGlyf, GTTFontReader::kHead,
                             GTTFontReader::kHhea, GTTFontReader::kHmtx, GTTFontReader::kLoca,
                             GTTFontReader::kMaxp, GTTFontReader::kName, GTTFontReader::kPost,
                             GTTFontReader::kOS2};

// In the order in which CacheTables loads them.
constexpr int kPreloaded[] = {GTTFontReader::kCmap, GTTFontReader::kMaxp, GTTFontReader::kMort,
                              GTTFontReader::kName, GTTFontReader::kOS2,  GTTFontReader::kCvt,
                              GTTFontReader::kHead, GTTFontReader::kFpgm, GTTFontReader::kHhea,
                              GTTFontReader::kHmtx, GTTFontReader::kVhea, GTTFontReader::kVmtx,
                              GTTFontReader::kGSUB, GTTFontReader::kPrep};

using bigend::U16;
using bigend::U32;

// Turns an absent block, or one without data, into an empty span, so callers can parse without a
// null check. The span borrows the bytes and is valid only while the block lives.
std::span<const uint8_t> SpanOf(const std::unique_ptr<GByteBlock>& block) {
  if (block == nullptr || block->GetData() == nullptr) return {};
  return {block->GetData(), block->GetSize()};
}

// Preferred encodings of the platform-3 sub-tables, by symbol set.
std::span<const uint16_t> PreferredEncodings(int32_t symbolSet) {
  // The lists are static because the returned span points into them after the function has
  // returned. The best encoding comes first, and FindCmapSubtable stops as soon as it meets that
  // one.
  static constexpr uint16_t kSymbol[] = {0};
  static constexpr uint16_t kJapanese[] = {2, 1};
  static constexpr uint16_t kSimplified[] = {3, 1};
  static constexpr uint16_t kKorean[] = {5, 1};
  static constexpr uint16_t kJohab[] = {6, 1};
  static constexpr uint16_t kTraditional[] = {4, 1};
  static constexpr uint16_t kOther[] = {1};
  switch (symbolSet) {
    case 3: return kSymbol;
    case 17: return kJapanese;
    case 18:
    case 19: return kSimplified;
    case 20:
    case 21: return kKorean;
    case 22: return kJohab;
    case 23: return kTraditional;
    default: return kOther;
  }
}

// A lower rank is better, and encodings that are not listed all share the worst rank. For symbol
// set 17, encoding 2 ranks 0, encoding 1 ranks 1 and encoding 3 ranks 2.
size_t RankOf(std::span<const uint16_t> preferences, uint16_t encoding) {
  auto it = std::find(preferences.begin(), preferences.end(), encoding);
  return static_cast<size_t>(it - preferences.begin());  // the list's size when absent
}

// Format 4: the first segment whose endCode reaches the code.
uint16_t LookUpFormat4(std::span<const uint8_t> sub, uint16_t code) {
  // segX2 is twice the segment count, which is also the byte length of each of the four parallel
  // arrays.
  uint16_t segX2 = 0;
  if (!U16(sub, 6, segX2)) return 0;
  const uint64_t segCount = segX2 / 2;
  if (segCount == 0) return 0;
  const uint64_t ends = 14;
  // Two padding bytes follow the endCodes, hence 16 and not 14. With two segments segX2 is 4, so
  // the arrays start at 14, 20, 24 and 28, and the sub-table needs at least 32 bytes.
  const uint64_t starts = 16 + uint64_t{segX2};
  const uint64_t deltas = starts + segX2;
  const uint64_t ranges = deltas + segX2;
  if (ranges + segX2 > sub.size()) return 0;
  // The size check above covers all four arrays, so this read cannot run past the sub-table for an
  // index below segCount.
  auto endAt = [&](uint64_t i) {
    uint16_t v = 0;
    U16(sub, ends + 2 * i, v);
    return v;
  };
  // endCodes ascend: a binary search finds the first that is not below the code.
  uint64_t lo = 0;
  uint64_t hi = segCount;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (endAt(mid) < code) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == segCount) return 0;  // no segment ends at or after the code
  uint16_t start = 0;
  uint16_t delta = 0;
  uint16_t rangeOffset = 0;
  if (!U16(sub, starts + 2 * lo, start) || !U16(sub, deltas + 2 * lo, delta) ||
      !U16(sub, ranges + 2 * lo, rangeOffset)) {
    return 0;
  }
  // Segments may leave gaps: the first one that ends late enough can still start after the code,
  // and the code then has no glyph.
  if (code < start) return 0;
  // The sum wraps at 65536 as the format intends, so a delta can act as a negative number: code
  // 0x0041 with delta 0xFFE3 gives glyph 0x24.
  if (rangeOffset == 0) return static_cast<uint16_t>(code + delta);
  // rangeOffset counts from the place where it is itself stored, not from the start of the
  // sub-table. With ranges at 28, segment 1 and rangeOffset 4, the glyph of the segment's first
  // code is at 30 + 4 = 34, and each further code adds 2.
  const uint64_t at = ranges + 2 * lo + rangeOffset + 2 * uint64_t{static_cast<uint16_t>(code - start)};
  uint16_t glyph = 0;
  // A stored 0 means no glyph and must be returned as it is; adding the delta would turn it into
  // some other glyph.
  if (!U16(sub, at, glyph) || glyph == 0) return 0;
  return static_cast<uint16_t>(glyph + delta);
}

// Format 2: the sub-header that the code's high byte keys.
uint16_t LookUpFormat2(std::span<const uint8_t> sub, uint16_t code) {
  uint16_t key = 0;
  // The 256 keys of 2 bytes follow the 6-byte header, one for each high byte.
  if (!U16(sub, 6 + 2 * uint64_t{static_cast<uint16_t>(code >> 8)}, key)) return 0;
  // Key 0 marks a high byte that is a character on its own, so for a two-byte code with that key
  // the high byte itself is looked up. Codes below 256 use their low byte.
  const uint16_t byte = (key != 0 || code < 256) ? (code & 0xFF) : (code >> 8);
  // A key is already a byte offset into the 8-byte sub-headers, which begin after the 512 bytes of
  // keys. Key 8 therefore leads to the second sub-header, at 526.
  const uint64_t header = 6 + 512 + uint64_t{key};
  uint16_t first = 0;
  uint16_t count = 0;
  uint16_t delta = 0;
  uint16_t rangeOffset = 0;
  if (!U16(sub, header, first) || !U16(sub, header + 2, count) || !U16(sub, header + 4, delta) ||
      !U16(sub, header + 6, rangeOffset)) {
    return 0;
  }
  // A byte below first wraps to a large number and fails the count test: 0x20 - 0x40 gives 0xFFE0.
  // One comparison thus covers both ends of the range.
  const uint16_t index = static_cast<uint16_t>(byte - first);
  if (index >= count) return 0;
  uint16_t glyph = 0;
  // As in format 4, rangeOffset counts from its own position, here header + 6, and glyph 0 is
  // returned without the delta.
  if (!U16(sub, header + 6 + rangeOffset + 2 * uint64_t{index}, glyph) || glyph == 0) return 0;
  return static_cast<uint16_t>(glyph + delta);
}

// The fixed layout of the mort tables that carry a vertical substitution; -1 is not tested.
constexpr int16_t kMortLayout[68] = {
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, -1,   -1,   -1,   -1,   0x00,
    0x03, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x03,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, -1,   -1,   0x80, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x04,
};

}  // namespace

// An index outside the table list gives tag 0.
uint32_t GTTFontReader::TagOf(int table) { return table >= 0 && table < kTableCount ? kTags[table] : 0; }

GTTFontReader::GTTFontReader() : GTTFontReader(0) {}

// The reader gets its own lock from the OS factory; when there is no factory, none is created
// here.
GTTFontReader::GTTFontReader(int32_t key) : key_(key) {
  if (GOSFactory* os = GetOSFactory()) os->CreateLock(lock_);
}

// Only the base object is taken over, and the new reader makes a lock of its own. Tables, glyphs
// and known values are not copied here; CopyFrom brings those.
GTTFontReader::GTTFontReader(const GTTFontReader& other) : GObject(other) {
  if (GOSFactory* os = GetOSFactory()) os->CreateLock(lock_);
}

GTTFontReader::~GTTFontReader() = default;

// ---- tables ---------------------------------------------------------------------------------------------

bool GTTFontReader::HasRequiredTables(GNativeFont font) {
  // Asks the font itself and not a cache, and counts a table of length 0 as missing. The first
  // missing table ends the search.
  for (int table : kRequired) {
    if (QueryTableLength(font, TagOf(table)) == 0) return false;
  }
  return true;
}

uint32_t GTTFontReader::GetTableLength(GNativeFont font, int table) {
  if (table < 0 || table >= kTableCount) return 0;
  // A cached entry answers without the font. An empty entry records that the font lacks the table
  // and gives length 0.
  if (GTTTableCache* cache = GetTableCache(); cache != nullptr && cache->Has(table)) {
    return cache->Get(table)->GetSize();
  }
  return QueryTableLength(font, TagOf(table));
}

// Gives either the whole requested range or 0, never a part. The cache is tried first even when
// the argument cache is false; that flag only decides whether a table read now may be kept.
uint32_t GTTFontReader::ReadTable(GNativeFont font, int table, uint32_t offset, bool cache, uint8_t* destination,
                                  uint32_t length) {
  if (table < 0 || table >= kTableCount || destination == nullptr || length == 0) return 0;
  // Computed in 64 bits, because offset + length could wrap in 32 bits and slip past the size
  // checks below.
  const uint64_t end = uint64_t{offset} + length;
  GTTTableCache* tables = GetTableCache();
  const bool cached = tables != nullptr && tables->Has(table);
  if (cached) {
    std::unique_ptr<GByteBlock> block = tables->Get(table);
    // A cached table that ends before the requested range does not fail the read at once; the font
    // is asked next.
    if (block->GetSize() >= end) {
      std::memcpy(destination, block->GetData() + offset, length);
      return length;
    }
  }
  const uint32_t tag = TagOf(table);
  if (cache && IsTableCachingEnabled()) {
    const uint32_t size = QueryTableLength(font, tag);
    if (size == 0) {
      // A cached table is never replaced by the empty entry of a font that is not at hand.
      if (!cached) CacheTable(table, std::make_unique<GByteBlock>(nullptr, 0, true));
      return 0;
    }
    if (end > size) return 0;
    // A table below kCacheLimit is read whole so that later reads find it in the cache. A larger
    // one is not kept, and only the requested range is read at the end.
    if (size < kCacheLimit) {
      std::unique_ptr<GByteBlock> block;
      if (ReadTableBuffer(font, tag, block, size) != size || block == nullptr || block->GetSize() != size ||
          block->GetData() == nullptr) {
        return 0;
      }
      // The copy has to come before CacheTable, which takes the block away. If an entry exists
      // already, the bytes are served from the new block but the entry stays.
      std::memcpy(destination, block->GetData() + offset, length);
      if (!cached) CacheTable(table, std::move(block));
      return length;
    }
  }
  return ReadTableBytes(font, tag, offset, destination, length) == length ? length : 0;
}

// Hands out a whole table and returns its size. Callers must go by the size and not by the block:
// when caching is on, an absent table gives an empty block the first time, while its cached empty
// entry later leaves the block null.
uint32_t GTTFontReader::GetTableBuffer(GNativeFont font, int table, bool cache, std::unique_ptr<GByteBlock>& block) {
  block.reset();
  if (table < 0 || table >= kTableCount) return 0;
  if (GTTTableCache* tables = GetTableCache(); tables != nullptr && tables->Has(table)) {
    std::unique_ptr<GByteBlock> cached = tables->Get(table);
    if (cached->GetSize() == 0) return 0;
    block = std::move(cached);
    return block->GetSize();
  }
  const uint32_t tag = TagOf(table);
  const uint32_t size = QueryTableLength(font, tag);
  const bool caching = cache && IsTableCachingEnabled();
  if (size == 0) {
    if (caching) {
      CacheTable(table, std::make_unique<GByteBlock>(nullptr, 0, true));
      block = std::make_unique<GByteBlock>(nullptr, 0, true);
    }
    return 0;
  }
  std::unique_ptr<GByteBlock> read;
  if (ReadTableBuffer(font, tag, read, size) != size || read == nullptr || read->GetSize() != size ||
      read->GetData() == nullptr) {
    return 0;
  }
  if (caching && size < kCacheLimit) {
    // The block now belongs to the cache, so the caller's block is fetched from there again.
    CacheTable(table, std::move(read));
    if (GTTTableCache* tables = GetTableCache(); tables != nullptr && tables->Has(table)) {
      block = tables->Get(table);
      return size;
    }
    return 0;
  }
  block = std::move(read);
  return size;
}

// Makes the cache on first use and takes over the block. The generation grows only when the number
// of entries does, so putting a table under an index that is already filled does not make the
// reader count as newer.
void GTTFontReader::CacheTable(int table, std::unique_ptr<GByteBlock> block) {
  if (!tableCache_) tableCache_.Reset(new GTTTableCache());
  GTTTableCache* tables = GetTableCache();
  const uint32_t before = tables->GetCount();
  tables->Put(table, std::move(block));
  if (tables->GetCount() != before) ++generation_;
}

// Loads the listed tables ahead of use, once per reader: later calls return at once, even for
// another symbol set. It reports true even when a table could not be read.
bool GTTFontReader::CacheTables(GNativeFont font, int32_t symbolSet) {
  if (tablesCached_) return true;
  for (int table : kPreloaded) {
    if (GTTTableCache* tables = GetTableCache(); tables != nullptr && tables->Has(table)) continue;
    const uint32_t tag = TagOf(table);
    const uint32_t size = QueryTableLength(font, tag);
    if (size == 0) {
      // The empty entry records the absence, so later lookups need not ask the font again.
      CacheTable(table, std::make_unique<GByteBlock>(nullptr, 0, true));
      continue;
    }
    std::unique_ptr<GByteBlock> block;
    if (ReadTableBuffer(font, tag, block, size) != size || block == nullptr || block->GetSize() != size ||
        block->GetData() == nullptr) {
      // A table that exists but fails to read gets no entry, unlike an absent one, so a later
      // query will try the font again.
      continue;
    }
    CacheTable(table, std::move(block));
  }
  GGlyphRequest request;
  request.font = font;
  request.symbolSet = symbolSet;
  // The result is ignored; the call is made because GetGlyphInfo puts the glyph data, and that of
  // its components, into the glyph cache.
  GetGlyphInfo(request);
  if (symbolSet == 17) {
    request.code = 165;
    request.glyph = MapCodeToGlyph(font, false, 165, symbolSet);
    GetGlyphInfo(request);
  }
  tablesCached_ = true;
  return true;
}

// ---- glyphs ---------------------------------------------------------------------------------------------

void GTTFontReader::CacheGlyph(uint16_t glyph, std::unique_ptr<GByteBlock> data, std::unique_ptr<GByteBlock> prepared) {
  if (!glyphCache_) glyphCache_.Reset(new GGlyphCache());
  GGlyphCache* glyphs = GetGlyphCache();
  const uint32_t before = glyphs->GetCount();
  glyphs->Insert(glyph, std::make_unique<GGlyphCacheNode>(std::move(data), std::move(prepared)));
  if (glyphs->GetCount() != before) ++generation_;
}

// Success means that a block is there, whatever its size. An empty glyph is therefore a hit, which
// keeps GetGlyphData from reading it again.
bool GTTFontReader::FindCachedGlyph(uint16_t glyph, std::unique_ptr<GByteBlock>& block) const {
  block.reset();
  const GGlyphCache* glyphs = GetGlyphCache();
  const GGlyphCacheNode* node = glyphs != nullptr ? glyphs->Find(glyph) : nullptr;
  if (node != nullptr) block = node->GetData();
  return block != nullptr;
}

// The prepared half can be missing although the glyph is cached, since GetGlyphData stores null
// for it.
bool GTTFontReader::FindCachedGlyphMetrics(uint16_t glyph, std::unique_ptr<GByteBlock>& block) const {
  block.reset();
  const GGlyphCache* glyphs = GetGlyphCache();
  const GGlyphCacheNode* node = glyphs != nullptr ? glyphs->Find(glyph) : nullptr;
  if (node != nullptr) block = node->GetPrepared();
  return block != nullptr;
}

bool GTTFontReader::ReadLocaFormat(GNativeFont font) {
  // 255 stands for a format not read yet.
  if (locaFormat_ != 255) return true;
  uint8_t bytes[2];
  if (ReadTable(font, kHead, 50, false, bytes, 2) != 2) return false;
  // The format is a big-endian word at offset 50 of head with the value 0 or 1, so its low byte is
  // enough.
  locaFormat_ = bytes[1];
  return true;
}

// The start is the glyph's own loca entry and the end is the next glyph's entry, so both are read
// at once. Callers must handle end equal to start (an empty glyph) and end below start.
bool GTTFontReader::ReadGlyphRange(GNativeFont font, uint16_t glyph, uint32_t& start, uint32_t& end) {
  if (!ReadLocaFormat(font)) return false;
  uint8_t bytes[8];
  if (locaFormat_ == 1) {
    // Long entries take 4 bytes: glyph 5 reads bytes 20 to 27.
    if (ReadTable(font, kLoca, uint32_t{glyph} * 4, true, bytes, 8) != 8) return false;
    U32(bytes, 0, start);
    U32(bytes, 4, end);
  } else {
    // Short entries take 2 bytes and hold half the offset. Glyph 5 reads bytes 10 to 13, and a
    // stored 0x0123 means offset 0x0246.
    if (ReadTable(font, kLoca, uint32_t{glyph} * 2, true, bytes, 4) != 4) return false;
    uint16_t a = 0;
    uint16_t b = 0;
    U16(bytes, 0, a);
    U16(bytes, 2, b);
    start = uint32_t{a} * 2;
    end = uint32_t{b} * 2;
  }
  return true;
}

// The result 0 is ambiguous: it stands for a failure as well as for a glyph at the very start of
// glyf.
uint32_t GTTFontReader::GetGlyphLocation(GNativeFont font, uint16_t glyph) {
  uint32_t start = 0;
  uint32_t end = 0;
  return ReadGlyphRange(font, glyph, start, end) ? start : 0;
}

// A return of 0 has two meanings that the block tells apart: a null block is a failure, an empty
// block is a glyph without an outline, such as a space.
uint32_t GTTFontReader::GetGlyphData(GNativeFont font, bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block) {
  block.reset();
  if (FindCachedGlyph(glyph, block)) return block->GetSize();
  uint32_t start = 0;
  uint32_t end = 0;
  if (!ReadGlyphRange(font, glyph, start, end)) return 0;
  // Offsets in the wrong order are treated as an empty glyph, which also keeps the subtraction
  // from wrapping.
  const uint32_t length = end < start ? 0 : end - start;
  std::unique_ptr<GByteBlock> data;
  if (length > 0) {
    // The range must lie inside glyf before anything is allocated for it.
    if (uint64_t{start} + length > GetTableLength(font, kGlyf)) return 0;
    // The length comes from the font, so a failed allocation is turned into a result of 0 instead
    // of an exception.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[length]);
    if (!bytes || ReadTable(font, kGlyf, start, true, bytes.get(), length) != length) return 0;
    data = std::make_unique<GByteBlock>(bytes.release(), length, true);
  } else {
    data = std::make_unique<GByteBlock>(nullptr, 0, true);
  }
  if (cache) {
    CacheGlyph(glyph, std::move(data), nullptr);
    // CacheGlyph has taken the data, so the caller's block comes from the cache.
    if (!FindCachedGlyph(glyph, block)) return 0;
    return block->GetSize();
  }
  block = std::move(data);
  return length;
}

// Lists the glyphs that a composite refers to. It returns false for a simple glyph too, whose
// contour count is not negative, and after a failure the list may hold the parts read so far.
bool GTTFontReader::ListComponents(std::span<const uint8_t> data, std::vector<uint16_t>& components) {
  components.clear();
  uint16_t contours = 0;
  if (data.size() < 10 || !U16(data, 0, contours) || static_cast<int16_t>(contours) >= 0) return false;
  // The component records follow the 10-byte glyph header: the contour count and four bounding box
  // words.
  uint64_t at = 10;
  uint16_t flags = 0;
  do {
    uint16_t glyph = 0;
    if (!U16(data, at, flags) || !U16(data, at + 2, glyph)) return false;
    // A record is flags and glyph (4 bytes), then arguments and an optional transform. With flags
    // 0x0021 it takes 4 + 4 bytes, so the next one starts at 18. Each round moves on by at least 6
    // bytes, so the size check ends the loop even if the flags always ask for more.
    at += 4;
    at += (flags & 0x0001) ? 4 : 2;  // ARG_1_AND_2_ARE_WORDS
    if (flags & 0x0080) {            // WE_HAVE_A_TWO_BY_TWO
      at += 8;
    } else if (flags & 0x0040) {     // WE_HAVE_AN_X_AND_Y_SCALE
      at += 4;
    } else if (flags & 0x0008) {     // WE_HAVE_A_SCALE
      at += 2;
    }
    if (at > data.size()) return false;
    components.push_back(glyph);
  } while (flags & 0x0020);          // MORE_COMPONENTS
  return true;
}

bool GTTFontReader::GetGlyphInfo(const GGlyphRequest& request) {
  // Holds the glyphs on the path from the requested one down to the current component, not every
  // glyph seen.
  std::vector<uint16_t> walking;
  return GetGlyphInfoAt(request, 0, walking);
}

bool GTTFontReader::GetGlyphInfoAt(const GGlyphRequest& request, int depth, std::vector<uint16_t>& walking) {
  // A composite that nests too deeply or refers back to a glyph being walked fails.
  if (depth > kMaxCompositeDepth) return false;
  if (std::find(walking.begin(), walking.end(), request.glyph) != walking.end()) return false;
  std::unique_ptr<GByteBlock> block;
  const uint32_t length = GetGlyphData(request.font, true, request.glyph, block);
  // An empty glyph succeeds and a glyph that could not be read fails; only the block tells which
  // it is.
  if (length == 0 || block == nullptr) return block != nullptr;
  uint16_t contours = 0;
  if (U16(SpanOf(block), 0, contours) && static_cast<int16_t>(contours) < 0) {
    std::vector<uint16_t> components;
    if (!ListComponents(SpanOf(block), components)) return false;
    walking.push_back(request.glyph);
    for (uint16_t component : components) {
      // The component keeps everything from the request except the glyph number.
      GGlyphRequest part = request;
      part.glyph = component;
      if (!GetGlyphInfoAt(part, depth + 1, walking)) return false;
    }
    // Removing the glyph once its parts are done lets one component appear several times in a
    // composite without looking like a cycle. The failing returns above may skip the removal,
    // because a failure ends the whole walk.
    walking.pop_back();
  }
  if (!request.prepared && request.wantOutline) {
    const int32_t set = request.symbolSet;
    // For these symbol sets the outline is requested by glyph number, for the others by character
    // code.
    const bool byGlyph = set == symset::kGlyphIndex || (set >= 16 && set <= 23);
    std::unique_ptr<GByteBlock> outline;
    GetGlyphOutline(request.font, true, byGlyph ? request.glyph : request.code, request.code, outline, 0, set,
                    request.metrics);
    return outline != nullptr;
  }
  return true;
}

// ---- character mapping ----------------------------------------------------------------------------------

bool GTTFontReader::FindCmapSubtable(std::span<const uint8_t> cmap, int32_t symbolSet, GCmapSelection& selection) {
  // Reset first, so a failed search never leaves the caller with an old choice.
  selection = GCmapSelection();
  uint16_t count = 0;
  if (!U16(cmap, 2, count)) return false;
  const std::span<const uint16_t> preferences = PreferredEncodings(symbolSet);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t platform = 0;
    uint16_t encoding = 0;
    uint32_t offset = 0;
    // Records of 8 bytes follow the 4-byte cmap header. The search stops at the first one that
    // does not fit but keeps a choice made before it.
    const uint64_t record = 4 + 8 * uint64_t{i};
    if (!U16(cmap, record, platform) || !U16(cmap, record + 2, encoding) || !U32(cmap, record + 4, offset)) break;
    if (platform != 3) continue;
    uint16_t format = 0;
    if (!U16(cmap, offset, format)) continue;  // a record whose sub-table lies outside cmap is no choice
    // Only a strictly better rank replaces the choice, so among equal ranks the first record wins.
    // A font with nothing but unlisted encodings still gets its first usable platform-3 sub-table.
    if (selection.found && RankOf(preferences, encoding) >= RankOf(preferences, selection.encoding)) continue;
    selection = GCmapSelection{true, format, offset, platform, encoding};
    if (encoding == preferences.front()) break;
  }
  return selection.found;
}

// A service set in the reader goes before the process-wide one. The result may be null, which both
// conversions below turn into 0.
GCodePageService* GTTFontReader::CodePages() const {
  return codePages_ != nullptr ? codePages_ : GetCodePageService();
}

// Converts a code of the symbol set's code page; 0 means no mapping, and MapCodeToGlyph gives up
// on it. A code above 0xFF is passed as two bytes, high byte first: 0x82A0 becomes 0x82, 0xA0.
uint16_t GTTFontReader::ToUnicode(uint16_t code, int32_t symbolSet) const {
  GCodePageService* service = CodePages();
  if (service == nullptr) return 0;
  char bytes[2];
  int count = 0;
  if (code > 0xFF) bytes[count++] = static_cast<char>(code >> 8);
  bytes[count++] = static_cast<char>(code & 0xFF);
  char16_t wide[2] = {0, 0};
  return service->MultiByteToWide(bytes, wide, symbolSet, count) > 0 ? static_cast<uint16_t>(wide[0]) : 0;
}

uint16_t GTTFontReader::FromUnicode(uint16_t code, int32_t symbolSet) const {
  GCodePageService* service = CodePages();
  return service != nullptr ? service->WideToChar(static_cast<char16_t>(code), symbolSet) : 0;
}

// Works in steps: choose a cmap sub-table, bring the code into that sub-table's encoding, look it
// up, then replace the glyph by its vertical form if asked. Glyph 0 stands for every failure on
// the way.
uint16_t GTTFontReader::MapCodeToGlyph(GNativeFont font, bool vertical, uint16_t code, int32_t symbolSet) {
  if (symbolSet == symset::kGlyphIndex) {
    std::unique_ptr<GByteBlock> maxp;
    uint16_t glyphs = 0;
    // When the glyph count can't be read, the code is trusted to be a glyph number. A code at or
    // above a known count is not refused but mapped through cmap like a character.
    if (GetTableBuffer(font, kMaxp, true, maxp) == 0 || !U16(SpanOf(maxp), 4, glyphs)) return code;
    if (code < glyphs) return code;
  }
  std::unique_ptr<GByteBlock> os2;
  std::unique_ptr<GByteBlock> cmap;
  if (GetTableBuffer(font, kOS2, true, os2) == 0 || GetTableBuffer(font, kCmap, true, cmap) == 0) return 0;
  GCmapSelection selection;
  if (!FindCmapSubtable(SpanOf(cmap), symbolSet, selection)) return 0;
  uint16_t first = 0;
  if (!U16(SpanOf(os2), 64, first)) return 0;
  // The top four bits of the font's first character code (OS/2 offset 64) show whether its
  // characters lie in a high range such as 0xF000.
  const uint16_t range = first & 0xF000;

  if (selection.platform == 3 && selection.encoding == 0) {
    if (range != 0) {
      // A one-byte code is moved into the font's range: with 0xF000, code 0x41 becomes 0xF041.
      // Larger codes are taken to be in the range already.
      if (code < 256) code = static_cast<uint16_t>(range | code);
    } else {
      uint16_t last = 0;
      if (!U16(SpanOf(os2), 66, last)) return 0;
      // When the font's last character (OS/2 offset 66) is below 256, its sub-table holds plain
      // one-byte codes, so the code needs no conversion.
      bool keep = last < 256 || symbolSet == symset::kUnicode;
      if (!keep && symbolSet == symset::kSymbol) {
        GOSVersion os;
        if (GOSFactory* factory = GetOSFactory()) {
          os = factory->GetOSVersion();
        } else {
          os.Query();
        }
        // For the symbol set the choice depends on the system: the code stays as it is when the
        // upper half of the version is at most 4 and is converted to Unicode otherwise.
        keep = (os.GetVersion() >> 16) <= 4;
      }
      if (!keep && (code = ToUnicode(code, symbolSet)) == 0) return 0;
    }
  } else if (selection.platform == 3 && selection.encoding == 1) {
    if (symbolSet != symset::kUnicode && symbolSet != symset::kSymbol) {
      if (range == 0xF000) {
        // A Unicode sub-table whose characters sit at 0xF000 belongs to a symbol-like font, so
        // one-byte codes are shifted there instead of being converted.
        if (code < 256) code = static_cast<uint16_t>(0xF000 | code);
      } else if ((code = ToUnicode(code, symbolSet)) == 0) {
        return 0;
      }
    }
  } else if (symbolSet == symset::kUnicode) {
    // The sub-table is keyed by code-page codes, so a Unicode code is converted back first. The
    // pairs match PreferredEncodings, for example encoding 2 with symbol set 17. Codes of other
    // symbol sets are looked up unchanged.
    int32_t target = 0;
    switch (selection.encoding) {
      case 2: target = 17; break;
      case 3: target = 18; break;
      case 4: target = 23; break;
      case 5: target = 21; break;
      case 6: target = 22; break;
      default: return 0;
    }
    if ((code = FromUnicode(code, target)) == 0) return 0;
  }

  // The sub-table: format, length and language, then the format's data; it ends at its length or at the
  // end of cmap, whichever comes first.
  const std::span<const uint8_t> all = SpanOf(cmap);
  uint16_t subLength = 0;
  if (!U16(all, uint64_t{selection.offset} + 2, subLength) || subLength < 6) return 0;
  // Cannot wrap: FindCmapSubtable only chooses a sub-table whose first word lies inside cmap, so
  // the offset is below the size.
  const uint64_t available = all.size() - selection.offset;
  const std::span<const uint8_t> sub = all.subspan(selection.offset, std::min<uint64_t>(subLength, available));
  uint16_t glyph = 0;
  if (selection.format == 4) {
    glyph = LookUpFormat4(sub, code);
  } else if (selection.format == 2) {
    glyph = LookUpFormat2(sub, code);
  } else {
    return 0;
  }

  if (vertical) {
    std::unique_ptr<GByteBlock> table;
    // GSUB counts only for a font without mort. A mort table that has no entry for the glyph, or
    // another layout, does not lead on to GSUB.
    if (GetTableLength(font, kMort) != 0) {
      if (GetTableBuffer(font, kMort, true, table) != 0) glyph = MortSubstitute(SpanOf(table), glyph);
    } else if (GetTableLength(font, kGSUB) != 0) {
      if (GetTableBuffer(font, kGSUB, true, table) != 0) glyph = GsubSubstitute(SpanOf(table), glyph);
    }
  }
  return glyph;
}

// Accepts only tables that match one fixed layout and returns the glyph unchanged in every other
// case. The pair count is at 68 and the pairs of old and new glyph start at 76.
uint16_t GTTFontReader::MortSubstitute(std::span<const uint8_t> mort, uint16_t glyph) const {
  if (mort.size() < 77) return glyph;
  for (size_t i = 0; i < std::size(kMortLayout); ++i) {
    if (kMortLayout[i] >= 0 && mort[i] != kMortLayout[i]) return glyph;
  }
  uint16_t count = 0;
  U16(mort, 68, count);
  // All pairs must fit before any is read, which is why the reads in the loop go unchecked: 2
  // pairs need 84 bytes.
  if (76 + 4 * uint64_t{count} > mort.size()) return glyph;
  for (uint64_t i = 0; i < count; ++i) {
    uint16_t from = 0;
    uint16_t to = 0;
    U16(mort, 76 + 4 * i, from);
    U16(mort, 78 + 4 * i, to);
    if (from == glyph) return to;
  }
  return glyph;
}

// Finds the vertical form through the feature tagged vert, without looking at scripts or
// languages. Damaged or unsupported data gives back the glyph unchanged, so the caller always has
// one to draw.
uint16_t GTTFontReader::GsubSubstitute(std::span<const uint8_t> gsub, uint16_t glyph) const {
  uint32_t version = 0;
  uint16_t featureList = 0;
  uint16_t lookupList = 0;
  if (gsub.size() <= 10 || !U32(gsub, 0, version) || (version != 0x00010000 && version != 0x00001000) ||
      !U16(gsub, 6, featureList) || !U16(gsub, 8, lookupList)) {
    return glyph;
  }
  // The first feature tagged vert.
  uint16_t features = 0;
  if (!U16(gsub, featureList, features)) return glyph;
  uint64_t feature = 0;
  for (uint64_t i = 0; i < features; ++i) {
    // Feature records take 6 bytes, a tag and an offset, after the 2-byte count: with the list at
    // 32, record 1 is at 40. The offset counts from the feature list.
    const uint64_t record = uint64_t{featureList} + 2 + 6 * i;
    if (record + 6 > gsub.size()) return glyph;
    if (std::memcmp(gsub.data() + record, "vert", 4) != 0) continue;
    uint16_t offset = 0;
    U16(gsub, record + 4, offset);
    feature = uint64_t{featureList} + offset;
    break;
  }
  // 0 can mean not found, because a match is placed relative to the feature list and a usable list
  // does not start at 0, where the version is.
  if (feature == 0) return glyph;
  uint16_t lookupIndices = 0;
  uint16_t lookups = 0;
  if (!U16(gsub, feature + 2, lookupIndices) || !U16(gsub, lookupList, lookups)) return glyph;
  for (uint64_t i = 0; i < lookupIndices; ++i) {
    uint16_t index = 0;
    uint16_t lookupOffset = 0;
    // The feature names its lookups by index; each index is checked against the lookup list before
    // its offset is read.
    if (!U16(gsub, feature + 4 + 2 * i, index) || index >= lookups ||
        !U16(gsub, uint64_t{lookupList} + 2 + 2 * uint64_t{index}, lookupOffset)) {
      return glyph;
    }
    const uint64_t lookup = uint64_t{lookupList} + lookupOffset;
    uint16_t type = 0;
    uint16_t subtables = 0;
    // Single substitutions, also behind an extension lookup (type 7), which large fonts use to reach
    // sub-tables beyond 64 KB.
    if (!U16(gsub, lookup, type) || (type != 1 && type != 7) || !U16(gsub, lookup + 4, subtables)) return glyph;
    for (uint64_t k = 0; k < subtables; ++k) {
      uint16_t subOffset = 0;
      if (!U16(gsub, lookup + 6 + 2 * k, subOffset)) return glyph;
      uint64_t sub = lookup + subOffset;
      if (type == 7) {
        uint16_t extensionFormat = 0;
        uint16_t extensionType = 0;
        uint32_t extensionOffset = 0;
        if (!U16(gsub, sub, extensionFormat) || extensionFormat != 1 || !U16(gsub, sub + 2, extensionType) ||
            extensionType != 1 || !U32(gsub, sub + 4, extensionOffset)) {
          return glyph;
        }
        // The 32-bit offset counts from the extension sub-table itself: one at 0x100 with offset
        // 0x12000 leads to 0x12100. From here on both lookup types are handled alike.
        sub += extensionOffset;
      }
      uint16_t format = 0;
      uint16_t coverageOffset = 0;
      if (!U16(gsub, sub, format) || !U16(gsub, sub + 2, coverageOffset)) return glyph;
      if (format != 1 && format != 2) continue;
      // Where the glyph stands in the coverage table.
      const uint64_t coverage = sub + coverageOffset;
      uint16_t coverageFormat = 0;
      uint16_t count = 0;
      if (!U16(gsub, coverage, coverageFormat) || !U16(gsub, coverage + 2, count)) return glyph;
      // Stays -1 while the glyph is not found, since 0 is a valid position in the coverage table.
      int64_t coverageIndex = -1;
      if (coverageFormat == 1) {
        for (uint64_t c = 0; c < count && coverageIndex < 0; ++c) {
          uint16_t g = 0;
          if (!U16(gsub, coverage + 4 + 2 * c, g)) return glyph;
          if (g == glyph) coverageIndex = static_cast<int64_t>(c);
        }
      } else if (coverageFormat == 2) {
        for (uint64_t c = 0; c < count && coverageIndex < 0; ++c) {
          uint16_t start = 0;
          uint16_t end = 0;
          uint16_t startIndex = 0;
          const uint64_t range = coverage + 4 + 6 * c;
          if (!U16(gsub, range, start) || !U16(gsub, range + 2, end) || !U16(gsub, range + 4, startIndex)) {
            return glyph;
          }
          // A range gives the position of its first glyph: for glyphs 100 to 110 starting at
          // position 5, glyph 103 is at position 8.
          if (glyph >= start && glyph <= end) coverageIndex = int64_t{startIndex} + (glyph - start);
        }
      }
      // A sub-table that does not cover the glyph is passed over. The first one that does decides
      // the result, and later lookups are not applied to it.
      if (coverageIndex < 0) continue;
      uint16_t value = 0;
      if (format == 1) {
        if (!U16(gsub, sub + 4, value)) return glyph;
        // Format 1 has one delta for all covered glyphs, added modulo 65536: glyph 500 with 0xFFFE
        // gives 498.
        return static_cast<uint16_t>(glyph + value);
      }
      // Format 2 lists one substitute per coverage position, so the position must be checked
      // against the length of that list.
      uint16_t substitutes = 0;
      if (!U16(gsub, sub + 4, substitutes) || coverageIndex >= substitutes ||
          !U16(gsub, sub + 6 + 2 * static_cast<uint64_t>(coverageIndex), value)) {
        return glyph;
      }
      return value;
    }
  }
  return glyph;
}

// ---- metrics --------------------------------------------------------------------------------------------

bool GTTFontReader::ReadHeaderWord(GNativeFont font, int table, uint32_t offset, bool& known, uint16_t& value) {
  // The flag and the value are fields of the reader passed by the caller, so each header word is
  // read from the font once. A failed read leaves the flag false and the next call tries again.
  if (known) return true;
  uint8_t bytes[2];
  if (ReadTable(font, table, offset, true, bytes, 2) != 2) return false;
  value = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
  known = true;
  // A newly known word counts as new data, like an added table or glyph, because Store writes it
  // too.
  ++generation_;
  return true;
}

bool GTTFontReader::GetNumGlyphs(GNativeFont font, uint16_t& count) {
  if (!ReadHeaderWord(font, kMaxp, 4, glyphCountKnown_, glyphCount_)) return false;
  count = glyphCount_;
  return true;
}

bool GTTFontReader::GetOS2Field70(GNativeFont font, int16_t& value) {
  if (!ReadHeaderWord(font, kOS2, 70, os2Known_, os2Word_)) return false;
  // The word is kept unsigned, as read, and only takes its sign here.
  value = static_cast<int16_t>(os2Word_);
  return true;
}

// Serves horizontal and vertical metrics alike, since both headers hold the number of long metrics
// at offset 34 and both metrics tables have the same layout. If only the bearing fails to read,
// the advance has already been written.
bool GTTFontReader::GetMetrics(GNativeFont font, int header, int metrics, bool& known, uint16_t& count,
                               uint16_t glyph, uint16_t& advance, int16_t& sideBearing) {
  if (!ReadHeaderWord(font, header, 34, known, count)) return false;
  // Without long metrics there is no advance to fall back on.
  if (count == 0) return false;
  const uint32_t n = count;
  // Glyphs from n on share the last advance. With n = 3, glyph 1 has its advance at 4, and glyph 5
  // uses the one at 8.
  const uint32_t advanceAt = glyph < n ? uint32_t{glyph} * 4 : n * 4 - 4;
  // After the n long entries of 4 bytes come bearings of 2 bytes. With n = 3, glyph 5 is the third
  // of them, at 12 + 2 * 2 = 16, which is (3 + 5) * 2.
  const uint32_t bearingAt = glyph < n ? uint32_t{glyph} * 4 + 2 : (n + glyph) * 2;
  uint8_t bytes[2];
  if (ReadTable(font, metrics, advanceAt, true, bytes, 2) != 2) return false;
  advance = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
  // No caching is asked for, as the read of the advance from the same table has already done so.
  if (ReadTable(font, metrics, bearingAt, false, bytes, 2) != 2) return false;
  sideBearing = static_cast<int16_t>(bytes[0] << 8 | bytes[1]);
  return true;
}

bool GTTFontReader::GetHMetrics(GNativeFont font, uint16_t glyph, uint16_t& advance, int16_t& sideBearing) {
  return GetMetrics(font, kHhea, kHmtx, hmetricsKnown_, hmetricCount_, glyph, advance, sideBearing);
}

bool GTTFontReader::GetVMetrics(GNativeFont font, uint16_t glyph, uint16_t& advance, int16_t& sideBearing) {
  return GetMetrics(font, kVhea, kVmtx, vmetricsKnown_, vmetricCount_, glyph, advance, sideBearing);
}

// Returns the 8 bytes read or 0, and leaves the box untouched on failure. The four words at offset
// 36 of head are the left, bottom, right and top edges.
uint32_t GTTFontReader::GetFontBBox(GNativeFont font, int16_t box[4]) {
  uint8_t bytes[8];
  if (box == nullptr || ReadTable(font, kHead, 36, true, bytes, 8) != 8) return 0;
  for (int i = 0; i < 4; ++i) box[i] = static_cast<int16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  return 8;
}

// ---- owners, locks, copies ------------------------------------------------------------------------------

namespace {
// Keeps the owner lists free of duplicates, so adding an owner twice has no further effect and one
// removal is enough.
void AddOnce(std::vector<int32_t>& list, int32_t id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}
// Removing an id that is not in the list does nothing.
void RemoveId(std::vector<int32_t>& list, int32_t id) { list.erase(std::remove(list.begin(), list.end(), id), list.end()); }
}  // namespace

void GTTFontReader::AddSaveOwner(int32_t owner) { AddOnce(saveOwners_, owner); }
void GTTFontReader::RemoveSaveOwner(int32_t owner) { RemoveId(saveOwners_, owner); }
bool GTTFontReader::HasSaveOwner(int32_t owner) const {
  return std::find(saveOwners_.begin(), saveOwners_.end(), owner) != saveOwners_.end();
}
void GTTFontReader::AddUser(int32_t owner) { AddOnce(users_, owner); }
void GTTFontReader::RemoveUser(int32_t owner) { RemoveId(users_, owner); }

void GTTFontReader::AcquireReaderLock() {
  AcquireLock(lock_.Get(), kSource, __LINE__);
  // The flag changes only while the lock is held: it is set after the lock is taken and, in
  // ReleaseReaderLock, cleared before it is given up.
  locked_ = true;
}

void GTTFontReader::ReleaseReaderLock() {
  locked_ = false;
  ReleaseLock(lock_.Get(), kSource, __LINE__);
}

void GTTFontReader::SetLineRecords(const GLineMetrics& underline, const GLineMetrics& strikeout) {
  underline_ = underline;
  strikeout_ = strikeout;
}

// Merges the other reader's caches into this one and overwrites the known values with the other's.
// The key, the generation and the owner lists stay as they are. The other reader is changed by
// nothing shown here except through the two merges.
void GTTFontReader::CopyFrom(GTTFontReader& other) {
  if (&other == this) return;
  if (GTTTableCache* theirs = other.GetTableCache()) {
    if (!tableCache_) tableCache_.Reset(new GTTTableCache());
    GetTableCache()->MergeFrom(*theirs);
  }
  if (GGlyphCache* theirs = other.GetGlyphCache()) {
    if (!glyphCache_) glyphCache_.Reset(new GGlyphCache());
    GetGlyphCache()->MergeFrom(*theirs);
  }
  locaFormat_ = other.locaFormat_;
  underline_ = other.underline_;
  strikeout_ = other.strikeout_;
  glyphCountKnown_ = other.glyphCountKnown_;
  glyphCount_ = other.glyphCount_;
  os2Known_ = other.os2Known_;
  os2Word_ = other.os2Word_;
  hmetricsKnown_ = other.hmetricsKnown_;
  hmetricCount_ = other.hmetricCount_;
  vmetricsKnown_ = other.vmetricsKnown_;
  vmetricCount_ = other.vmetricCount_;
}

// ---- persistence ----------------------------------------------------------------------------------------

namespace {
// Two absent caches are equal, but an absent cache and an empty one are not.
bool SameCache(const GObject* a, const GObject* b) { return a == b || (a != nullptr && b != nullptr && a->Equals(b)); }

// GetLine must read the same fields in the same order and widths.
void PutLine(GValueOutStream& s, const GLineMetrics& line) {
  s.PutULong(line.known ? 1 : 0);
  for (int16_t v : line.values) s.PutShort(v);
}

bool GetLine(GValueInStream& s, GLineMetrics& line) {
  uint32_t known = 0;
  if (!s.GetULong(known)) return false;
  line.known = known != 0;
  for (int16_t& v : line.values) {
    if (!s.GetShort(v)) return false;
  }
  return true;
}

void PutKnown(GValueOutStream& s, bool known, uint16_t value) {
  s.PutULong(known ? 1 : 0);
  s.PutUShort(value);
}

// The value is stored even when it is not known, so it has to be read in either case to keep the
// stream in step.
bool GetKnown(GValueInStream& s, bool& known, uint16_t& value) {
  uint32_t flag = 0;
  if (!s.GetULong(flag) || !s.GetUShort(value)) return false;
  known = flag != 0;
  return true;
}
}  // namespace

// Compares the font data only. The key, the generation and the owners are left out, so readers
// with different ids can be equal.
bool GTTFontReader::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GTTFontReader*>(other);
  return o != nullptr && o->locaFormat_ == locaFormat_ && o->underline_ == underline_ && o->strikeout_ == strikeout_ &&
         o->glyphCountKnown_ == glyphCountKnown_ && o->glyphCount_ == glyphCount_ && o->os2Known_ == os2Known_ &&
         o->os2Word_ == os2Word_ && o->hmetricsKnown_ == hmetricsKnown_ && o->hmetricCount_ == hmetricCount_ &&
         o->vmetricsKnown_ == vmetricsKnown_ && o->vmetricCount_ == vmetricCount_ &&
         SameCache(tableCache_.Get(), o->tableCache_.Get()) && SameCache(glyphCache_.Get(), o->glyphCache_.Get());
}

uint32_t GTTFontReader::StoreSize() const {
  GSizeScope scope;
  // The 57 bytes are the fixed fields that Store writes: 13 for version, generation, key and loca
  // format, 24 for the four known words and 20 for the two line records. A field added to Store
  // must be added here too.
  return GObject::StoreSize() + 57 + NestedStoreSize(tableCache_.Get()) + NestedStoreSize(glyphCache_.Get());
}

// Restore reads the same sequence, so both must change together. The owner lists, the lock and
// tablesCached_ are not written; they belong to the running process.
void GTTFontReader::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  s.PutULong(generation_);
  s.PutLong(key_);
  s.PutUChar(locaFormat_);
  PutLine(s, underline_);
  PutLine(s, strikeout_);
  PutKnown(s, glyphCountKnown_, glyphCount_);
  PutKnown(s, os2Known_, os2Word_);
  PutKnown(s, hmetricsKnown_, hmetricCount_);
  PutKnown(s, vmetricsKnown_, vmetricCount_);
  WriteObject(s, tableCache_.Get());
  WriteObject(s, glyphCache_.Get());
}

// Reports no result of its own. After a failure the reader may be partly overwritten, so the
// caller has to check the stream.
void GTTFontReader::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  if (!s.GetULong(generation_) || !s.GetLong(key_) || !s.GetUChar(locaFormat_) || !GetLine(s, underline_) ||
      !GetLine(s, strikeout_) || !GetKnown(s, glyphCountKnown_, glyphCount_) || !GetKnown(s, os2Known_, os2Word_) ||
      !GetKnown(s, hmetricsKnown_, hmetricCount_) || !GetKnown(s, vmetricsKnown_, vmetricCount_)) {
    return;
  }
  tableCache_ = ReadObjectAs<GTTTableCache>(s);
  // The second cache is read only when the first came through, because a failed stream no longer
  // stands at the start of an object.
  if (!s.IsGood()) return;
  glyphCache_ = ReadObjectAs<GGlyphCache>(s);
}
