#pragma once
// A TrueType font image in memory: its table directory, read with every record checked against the
// image, and the reader over it that the host's fonts use.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fonts/ttftfile.h"

// The byte of the head table at which its checksum adjustment (32 bits) lies.
constexpr uint32_t kHeadChecksumAdjustmentAt = 8;

// The table directory of one font of an image: the 16-bit table count at byte 4 of the font and 16-byte
// records from byte 12 (tag, checksum, offset, length). Offsets count from the start of the image, also
// in a collection. When several records carry a tag, the last one wins; a record whose table does not
// lie inside the image makes the tag absent.
class GTTTableDirectory {
 public:
  struct Entry {
    uint32_t tag = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
  };

  GTTTableDirectory() = default;
  // Reads the directory of the font that starts at fontOffset; false (and no tables) when the offset
  // table does not fit in the image. Records beyond the image's end are not read.
  bool Open(std::span<const uint8_t> image, uint32_t fontOffset);
  // The offset of font `index` of a collection (an image beginning with the tag ttcf: count at byte 8,
  // offsets from byte 12); 0 for index 0 of a plain font. False when there is no such font.
  static bool FontOffset(std::span<const uint8_t> image, uint32_t index, uint32_t& offset);

  std::optional<Entry> Find(uint32_t tag) const;
  // The table's bytes, empty when the font has no such table.
  std::span<const uint8_t> Table(uint32_t tag) const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::span<const uint8_t> image_;
  std::vector<Entry> entries_;
};

// The reader over a font image that it keeps. The native font argument is not used: the image is the
// font. Whether whole tables are cached on demand is chosen at construction. The prepared form of a
// glyph is its glyf data. A restored reader has no image and answers from its caches only.
class GTTImageReader : public GTTFontReader {
  DRV_PERSISTENT_CLASS(GTTImageReader, GTTFontReader, classid::kTTImageReader)

 public:
  GTTImageReader() = default;
  GTTImageReader(int32_t key, std::vector<uint8_t> image, uint32_t fontOffset, bool cacheOnDemand);
  // A copy carries the object part only and has no image.
  GTTImageReader(const GTTImageReader& other) : GTTFontReader(other) {}

  bool HasImage() const { return !image_.empty(); }

  // post's underlinePosition and underlineThickness.
  bool GetUnderlineMetrics(GNativeFont font, int32_t ignored, int16_t& position, int16_t& thickness) override;
  // OS/2's yStrikeoutPosition and yStrikeoutSize.
  bool GetStrikeoutMetrics(GNativeFont font, int32_t ignored, int16_t& position, int16_t& thickness) override;
  uint32_t ReadTableBuffer(GNativeFont font, uint32_t tag, std::unique_ptr<GByteBlock>& block, uint32_t length) override;
  uint32_t ReadTableBytes(GNativeFont font, uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length) override;
  uint32_t QueryTableLength(GNativeFont font, uint32_t tag) override;
  bool IsTableCachingEnabled() override { return cacheOnDemand_; }
  uint32_t GetGlyphOutline(GNativeFont font, bool cache, uint16_t glyph, uint16_t code, std::unique_ptr<GByteBlock>& block,
                           int32_t flags, int32_t symbolSet, const GFontMetrics* metrics) override;
  uint32_t EstimateGlyphSize(GNativeFont font, uint16_t glyph, uint16_t code, int32_t symbolSet,
                             const GFontMetrics* metrics) override;

 private:
  std::vector<uint8_t> image_;
  GTTTableDirectory directory_;
  bool cacheOnDemand_ = false;
};
