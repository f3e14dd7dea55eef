#pragma once
// GTTFontFileNT: the TrueType reader over the font file that the engine maps for a font object. Every
// operation takes the font object and reads that object's image (FONTOBJ_pvTrueTypeFontFile); the font
// of a collection is the one whose full name is the face name of the font object's IFIMETRICS. Line
// metrics come from the IFIMETRICS, glyph outlines from the paths the engine renders for the font.
//
// The image is outside input: the directory, name records, table ranges and glyph ranges are checked
// against the image's size before they are read, and the outline writer never writes past the size it
// estimated.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "fonts/ttftfile.h"
#include "fonts/ttimage.h"
#include "winplat/winddi.h"

// One record of a glyph path as the engine enumerates it (device 28.4 points).
struct GOutlineRecordNT {
  FLONG flags = 0;
  std::span<const POINTFIX> points;
};

// Glyph outline records: a 10-byte header, per contour a 16-byte start, 4 + 8n-byte line records and
// 28-byte curve records, all little-endian, coordinates as 16.16 values with a zero fraction.
namespace outlinent {
inline constexpr uint32_t kHeaderSize = 10;
inline constexpr uint32_t kContourStartSize = 16;
inline constexpr uint32_t kLineRecordSize = 4;
inline constexpr uint32_t kLinePointSize = 8;
inline constexpr uint32_t kCurveRecordSize = 28;
inline constexpr uint32_t kEstimateSlack = 64;
inline constexpr uint16_t kLineType = 1;
inline constexpr uint16_t kCurveType = 0x82;
inline constexpr uint16_t kCurvePoints = 3;

// The estimate of the records of a path: the header, every record as WriteRecords writes it, and slack.
uint32_t Estimate(std::span<const GOutlineRecordNT> records);
// Writes the header and the records into out (capacity bytes, zeroed by the caller); `convert` turns a
// device point into font units (x, y up). Answers the bytes written, 0 when they would not fit.
// Answers false when a point cannot be converted.
using Converter = std::function<bool(POINTFIX point, int32_t& x, int32_t& y)>;
uint32_t Write(uint16_t emPixels, const RECTFX& bounds, std::span<const GOutlineRecordNT> records,
               const Converter& convert, uint8_t* out, uint32_t capacity);
}  // namespace outlinent

class GTTFontFileNT : public GTTFontReader {
  DRV_PERSISTENT_CLASS(GTTFontFileNT, GTTFontReader, classid::kTTFontFileNT)

 public:
  GTTFontFileNT() = default;
  explicit GTTFontFileNT(int32_t key) : GTTFontReader(key) {}
  // A copy carries the object part only.
  GTTFontFileNT(const GTTFontFileNT& other) : GTTFontReader(other) {}

  // IFIMETRICS fwdUnderscorePosition and fwdUnderscoreSize scaled to the em in pixels.
  bool GetUnderlineMetrics(GNativeFont font, int32_t ignored, int16_t& position, int16_t& thickness) override;
  // IFIMETRICS fwdStrikeoutPosition and fwdStrikeoutSize scaled to the em in pixels.
  bool GetStrikeoutMetrics(GNativeFont font, int32_t ignored, int16_t& position, int16_t& thickness) override;
  uint32_t ReadTableBuffer(GNativeFont font, uint32_t tag, std::unique_ptr<GByteBlock>& block, uint32_t length) override;
  uint32_t ReadTableBytes(GNativeFont font, uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length) override;
  uint32_t QueryTableLength(GNativeFont font, uint32_t tag) override;
  bool IsTableCachingEnabled() override { return false; }
  uint32_t GetGlyphOutline(GNativeFont font, bool cache, uint16_t glyph, uint16_t code, std::unique_ptr<GByteBlock>& block,
                           int32_t flags, int32_t symbolSet, const GFontMetrics* metrics) override;
  uint32_t EstimateGlyphSize(GNativeFont font, uint16_t glyph, uint16_t code, int32_t symbolSet,
                             const GFontMetrics* metrics) override;
  uint32_t GetGlyphData(GNativeFont font, bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block) override;

  // The em in device pixels: fwdUnitsPerEm times the font transform's eM22, rounded.
  static int32_t GetEmPixels(FONTOBJ* font);
  // (value * emPixels + unitsPerEm - 1) / unitsPerEm; 0 for no units per em.
  static int32_t ScaleValue(int16_t value, int16_t emPixels, int32_t unitsPerEm);

  // With a tag: `length` bytes of the table from `offset` (the table's length when destination and
  // length are 0; the whole table when length and offset are 0). Without one: bytes of the font from
  // `offset`. Answers the bytes copied (or the length asked about), 0 when they lie outside the table
  // or the image.
  uint32_t ReadFontBytes(FONTOBJ* font, uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length);
  // A pointer into the image at the table (or the font) plus offset; answers `length` when the table
  // holds that many bytes from there, else what it holds from there; 0 and no pointer outside it.
  uint32_t GetFontPointer(FONTOBJ* font, uint32_t tag, uint32_t offset, const uint8_t*& pointer, uint32_t length);

  // A font's naming table as the walk over an image's fonts hands it over: format 0, at least one name
  // record, and the strings after the records and within the table.
  struct NamingTable {
    static constexpr uint32_t kHeaderSize = 6;
    static constexpr uint32_t kRecordSize = 12;
    static constexpr uint16_t kPlatformWindows = 3;
    // Where the name record of the index starts in the table.
    static constexpr uint64_t RecordAt(uint64_t index) { return kHeaderSize + kRecordSize * index; }

    uint32_t fontOffset = 0;
    std::span<const uint8_t> table;
    uint16_t records = 0;
    uint16_t strings = 0;
  };
  // Hands the sound naming table of each font of the image (a plain font is a collection of one) to
  // `visit` in order until it answers true; whether one did. The fonts of a sound collection have
  // directories and name tables of their own, which together fit in the image: the directory records and
  // name records read are paid from a budget of the image's size, and a damaged image that claims more
  // is not walked further.
  static bool VisitNamingTables(std::span<const uint8_t> image, const std::function<bool(const NamingTable&)>& visit);

  // The offset from the image of the font of a collection whose full name (platform 3, encoding 1,
  // name 4) is the face name (without a leading '@'); 0 and true for a plain font, 0 and false when no
  // font of the collection matches.
  static bool FindCollectionFont(std::span<const uint8_t> image, std::u16string_view faceName, uint32_t& offset);
  static bool FindCollectionFont(FONTOBJ* font, std::span<const uint8_t> image, uint32_t& offset);

  // What tells one font file from another: the image's length, head's checkSumAdjustment and the
  // font's offset in a collection. False when the font object has no image.
  struct FileIdentity {
    uint32_t imageLength = 0;
    uint32_t checksumAdjustment = 0;
    uint32_t collectionOffset = 0;
    bool operator==(const FileIdentity&) const = default;
  };
  static bool IdentifyFile(FONTOBJ* font, FileIdentity& identity);

 private:
  // The font object's image and the table directory of its font.
  static bool OpenImage(FONTOBJ* font, std::span<const uint8_t>& image, uint32_t& fontStart, GTTTableDirectory& directory);
};

// The reader's class, registered by the graphics library.
std::span<const GClassEntry> TTFontFileClassEntries();
