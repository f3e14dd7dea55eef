/*
 * Serves the raw table access of the font reader from a font image held in memory. The constructor
 * indexes the image's table directory once, and later table requests go through that index, which
 * gives an empty span for a table that is absent or runs past the image. Glyph outlines are the
 * glyf data fetched through the base reader, cloned and, on request, kept in its glyph cache.
 */
#include "fonts/ttimage.h"

#include <cstring>
#include <new>

#include "fonts/bigend.h"

namespace {

using bigend::U16;
using bigend::U32;

// The first byte lands in the low bits, as in MakeTableTag, so "head" gives 0x64616568; a
// big-endian read would never match. The caller checks the range.
uint32_t TagAt(std::span<const uint8_t> b, uint64_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

// ---- GTTTableDirectory ----------------------------------------------------------------------------------

bool GTTTableDirectory::Open(std::span<const uint8_t> image, uint32_t fontOffset) {
  // Only a view is kept, so the image must outlive the directory and stay where it is.
  image_ = image;
  entries_.clear();
  uint16_t count = 0;
  if (uint64_t{fontOffset} + 12 > image.size() || !U16(image, uint64_t{fontOffset} + 4, count)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t record = uint64_t{fontOffset} + 12 + 16 * i;
    Entry entry;
    // A directory cut short keeps the records read so far and still opens.
    if (record + 16 > image.size()) break;
    entry.tag = TagAt(image, record);
    U32(image, record + 8, entry.offset);
    U32(image, record + 12, entry.length);
    entries_.push_back(entry);
  }
  return true;
}

bool GTTTableDirectory::FontOffset(std::span<const uint8_t> image, uint32_t index, uint32_t& offset) {
  offset = 0;
  // A file that is not a collection holds one font, index 0, at offset 0. In a collection, index 2
  // has its offset at byte 12 + 4 * 2 = 20.
  if (image.size() < 4 || std::memcmp(image.data(), "ttcf", 4) != 0) return index == 0;
  uint32_t count = 0;
  if (!U32(image, 8, count) || index >= count) return false;
  return U32(image, 12 + 4 * uint64_t{index}, offset);
}

std::optional<GTTTableDirectory::Entry> GTTTableDirectory::Find(uint32_t tag) const {
  // Searched from the back, so the last of duplicate tags wins; if that one overruns the image, no
  // earlier one is tried.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->tag != tag) continue;
    if (uint64_t{it->offset} + it->length > image_.size()) return std::nullopt;
    return *it;
  }
  return std::nullopt;
}

std::span<const uint8_t> GTTTableDirectory::Table(uint32_t tag) const {
  const std::optional<Entry> entry = Find(tag);
  if (!entry) return {};
  return image_.subspan(entry->offset, entry->length);
}

// ---- GTTImageReader -------------------------------------------------------------------------------------

GTTImageReader::GTTImageReader(int32_t key, std::vector<uint8_t> image, uint32_t fontOffset, bool cacheOnDemand)
    : GTTFontReader(key), image_(std::move(image)), cacheOnDemand_(cacheOnDemand) {
  // Opens the member, since the parameter's bytes have been moved away.
  directory_.Open(image_, fontOffset);
}

bool GTTImageReader::GetUnderlineMetrics(GNativeFont, int32_t, int16_t& position, int16_t& thickness) {
  position = thickness = 0;
  const std::span<const uint8_t> post = directory_.Table(MakeTableTag("post"));
  uint16_t p = 0;
  uint16_t t = 0;
  if (!U16(post, 8, p) || !U16(post, 10, t)) return false;
  position = static_cast<int16_t>(p);
  thickness = static_cast<int16_t>(t);
  return true;
}

bool GTTImageReader::GetStrikeoutMetrics(GNativeFont, int32_t, int16_t& position, int16_t& thickness) {
  position = thickness = 0;
  const std::span<const uint8_t> os2 = directory_.Table(MakeTableTag("OS/2"));
  uint16_t size = 0;
  uint16_t p = 0;
  // Here the size stands before the position, the reverse of post.
  if (!U16(os2, 26, size) || !U16(os2, 28, p)) return false;
  position = static_cast<int16_t>(p);
  thickness = static_cast<int16_t>(size);
  return true;
}

uint32_t GTTImageReader::ReadTableBuffer(GNativeFont, uint32_t tag, std::unique_ptr<GByteBlock>& block, uint32_t length) {
  block.reset();
  const std::span<const uint8_t> table = directory_.Table(tag);
  if (table.empty() || table.size() != length) return 0;
  block = std::make_unique<GByteBlock>(const_cast<uint8_t*>(table.data()), length, false);
  return length;
}

uint32_t GTTImageReader::ReadTableBytes(GNativeFont, uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length) {
  const std::span<const uint8_t> table = directory_.Table(tag);
  // The 64-bit sum keeps a large offset from wrapping round past the check.
  if (destination == nullptr || length == 0 || uint64_t{offset} + length > table.size()) return 0;
  std::memcpy(destination, table.data() + offset, length);
  return length;
}

uint32_t GTTImageReader::QueryTableLength(GNativeFont, uint32_t tag) {
  return static_cast<uint32_t>(directory_.Table(tag).size());
}

uint32_t GTTImageReader::GetGlyphOutline(GNativeFont font, bool cache, uint16_t glyph, uint16_t, std::unique_ptr<GByteBlock>& block,
                                         int32_t, int32_t, const GFontMetrics*) {
  block.reset();
  if (FindCachedGlyphMetrics(glyph, block)) return block->GetSize();
  std::unique_ptr<GByteBlock> data;
  const uint32_t size = GetGlyphData(font, cache, glyph, data);
  if (data == nullptr) return 0;
  std::unique_ptr<GByteBlock> prepared = data->Clone();
  if (prepared == nullptr) return 0;
  if (cache) {
    // The cache takes ownership of the clone, so the block must be fetched back from it.
    CacheGlyph(glyph, nullptr, std::move(prepared));
    FindCachedGlyphMetrics(glyph, block);
    return block != nullptr ? block->GetSize() : 0;
  }
  block = std::move(prepared);
  return size;
}

uint32_t GTTImageReader::EstimateGlyphSize(GNativeFont font, uint16_t glyph, uint16_t, int32_t, const GFontMetrics*) {
  std::unique_ptr<GByteBlock> data;
  // The outline is a plain clone of the glyf data, so that length is the size; false avoids asking
  // for caching.
  return GetGlyphData(font, false, glyph, data);
}
