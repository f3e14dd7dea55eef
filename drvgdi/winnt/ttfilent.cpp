/*
 * Gives the printer driver's font reader its TrueType data from the engine's FONTOBJ: raw tables,
 * line metrics and glyph outlines. Table reads go through OpenImage, which gets the font file's
 * bytes, picks the font within a collection by its full name and opens that font's table
 * directory. Outlines take another path: GlyphPath copies the engine's path records, Estimate
 * sizes a buffer for them, and Write fills it with contours in font units. Estimate and Write
 * share one walk over the records, so the size and the bytes follow the same decisions. Glyph
 * requests look in the reader's cache before they turn to the engine.
 */
#include "winnt/ttfilent.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fonts/bigend.h"

namespace {

using bigend::U16;
using bigend::U32;

using NamingTable = GTTFontFileNT::NamingTable;

constexpr uint32_t kNameFormatOffset = 0;
constexpr uint32_t kNameCountOffset = 2;
constexpr uint32_t kNameStringOffset = 4;
constexpr uint16_t kEncodingUnicode = 1;
constexpr uint16_t kNameFullName = 4;
constexpr uint32_t kDirectoryHeaderSize = 12;
constexpr uint32_t kDirectoryRecordSize = 16;

// The engine's calls take a non-const FONTOBJ, while the reader hands fonts around as const
// handles.
FONTOBJ* FontOf(GNativeFont font) { return const_cast<FONTOBJ*>(static_cast<const FONTOBJ*>(font)); }

// A wide string of the IFIMETRICS at a byte offset, read no further than the record's cjThis.
std::u16string_view IfiString(const IFIMETRICS* ifi, PTRDIFF at) {
  if (ifi == nullptr || at < 0 || static_cast<uint64_t>(at) >= ifi->cjThis) return {};
  const auto* base = reinterpret_cast<const uint8_t*>(ifi);
  // Whole characters left in the record: with cjThis 100 and an offset of 95, five bytes remain
  // and room is 2. A string without a terminator ends there.
  const uint64_t room = (ifi->cjThis - static_cast<uint64_t>(at)) / sizeof(char16_t);
  const auto* text = reinterpret_cast<const char16_t*>(base + at);
  size_t n = 0;
  while (n < room && text[n] != 0) ++n;
  return std::u16string_view(text, n);
}

// Stores the low byte first, one byte at a time, so the target needs no alignment.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// A font-unit coordinate as a 16.16 value with a zero fraction.
uint32_t Fixed(int32_t v) { return static_cast<uint32_t>(v) << 16; }

// Walks the records the way the outline writer lays them out and calls the sinks in order.
template <typename Sink>
bool WalkRecords(std::span<const GOutlineRecordNT> records, Sink& sink) {
  // Two states outlive a single record: whether a contour is open, and whether the next line
  // points need a record header of their own. A figure may be spread over several engine records.
  bool contourOpen = false;
  bool lineDue = true;
  for (const GOutlineRecordNT& record : records) {
    std::span<const POINTFIX> points = record.points;
    // The first point of a subpath becomes the contour's start and is taken off the span, so it is
    // not drawn again as a line or curve point. A begin flag inside an open contour is ignored.
    if ((record.flags & PD_BEGINSUBPATH) != 0 && !contourOpen && !points.empty()) {
      if (!sink.ContourStart(points[0])) return false;
      contourOpen = true;
      lineDue = true;
      points = points.subspan(1);
    }
    if ((record.flags & PD_BEZIERS) != 0) {
      // Curves go out in whole groups of kCurvePoints; leftover points that do not fill a group
      // are dropped.
      for (size_t i = 0; i + outlinent::kCurvePoints <= points.size(); i += outlinent::kCurvePoints) {
        if (!sink.Curve(points.subspan(i, outlinent::kCurvePoints))) return false;
      }
      lineDue = true;
    } else if (!points.empty()) {
      // Line points that follow one another join the same line record, even across engine records.
      // With lines of 2 and 3 points in a row, the first call opens a record and the second adds
      // to it, giving one record of 5 points. A curve, a close or a new contour makes the next
      // line open a fresh one.
      if (!sink.Line(points, lineDue)) return false;
      lineDue = false;
    }
    if ((record.flags & PD_CLOSEFIGURE) != 0 && contourOpen) {
      if (!sink.Close()) return false;
      contourOpen = false;
      lineDue = true;
    }
  }
  return true;
}

// Adds up what Writer would emit for the same walk, so a change to Writer's layout must be made
// here too. The sum is 64-bit and cannot wrap before Estimate checks it.
struct Estimator {
  uint64_t size = outlinent::kHeaderSize;
  bool ContourStart(POINTFIX) {
    size += outlinent::kContourStartSize;
    return true;
  }
  bool Curve(std::span<const POINTFIX>) {
    size += outlinent::kCurveRecordSize;
    return true;
  }
  bool Line(std::span<const POINTFIX> points, bool newRecord) {
    size += (newRecord ? outlinent::kLineRecordSize : 0) + uint64_t{outlinent::kLinePointSize} * points.size();
    return true;
  }
  bool Close() { return true; }
};

// Writes the records into a buffer of fixed capacity. `at` is the next free byte, while `contour`
// and `line` remember where the open contour and line record began, so that their length and point
// count can be filled in later.
struct Writer {
  const outlinent::Converter& convert;
  uint8_t* out;
  uint32_t capacity;
  uint32_t at = outlinent::kHeaderSize;
  uint32_t contour = 0;
  uint32_t line = 0;

  // The sum is made in 64 bits, so a large request cannot wrap round and seem to fit.
  bool Room(uint64_t bytes) const { return at + bytes <= capacity; }
  bool Point(POINTFIX p) {
    int32_t x = 0;
    int32_t y = 0;
    if (!Room(outlinent::kLinePointSize) || !convert(p, x, y)) return false;
    Put32(out + at, Fixed(x));
    Put32(out + at + 4, Fixed(y));
    at += outlinent::kLinePointSize;
    return true;
  }
  bool ContourStart(POINTFIX p) {
    if (!Room(outlinent::kContourStartSize)) return false;
    contour = at;
    // kContourStartSize includes the start point, which Point writes and advances over itself. The
    // bytes skipped here are not written at this step, so the buffer must arrive zeroed; Close
    // stores the length.
    at += outlinent::kContourStartSize - outlinent::kLinePointSize;  // length and 0 stay zero for now
    return Point(p);
  }
  bool Curve(std::span<const POINTFIX> points) {
    if (!Room(outlinent::kCurveRecordSize)) return false;
    Put16(out + at, outlinent::kCurveType);
    Put16(out + at + 2, outlinent::kCurvePoints);
    at += 4;
    for (POINTFIX p : points) {
      if (!Point(p)) return false;
    }
    return true;
  }
  // With newRecord false the points extend the record at `line`, which an earlier call must have
  // opened; WalkRecords sees to that through lineDue.
  bool Line(std::span<const POINTFIX> points, bool newRecord) {
    if (newRecord) {
      if (!Room(outlinent::kLineRecordSize)) return false;
      line = at;
      Put16(out + at, outlinent::kLineType);
      Put16(out + at + 2, 0);
      at += outlinent::kLineRecordSize;
    }
    for (POINTFIX p : points) {
      if (!Point(p)) return false;
      // The count in the record's header rises with each point written, so it is right however
      // many calls add to the record.
      Put16(out + line + 2, static_cast<uint16_t>(Get16(out + line + 2) + 1));
    }
    return true;
  }
  bool Close() {
    // The length runs from the contour's own header to the current end, header included.
    Put32(out + contour, at - contour);
    return true;
  }
};

constinit const GClassEntry kTTFontFileClasses[] = {GTTFontFileNT::ClassEntry()};

}  // namespace

std::span<const GClassEntry> TTFontFileClassEntries() { return kTTFontFileClasses; }

// ---- outline records ------------------------------------------------------------------------------------

uint32_t outlinent::Estimate(std::span<const GOutlineRecordNT> records) {
  Estimator estimator;
  WalkRecords(records, estimator);
  const uint64_t size = estimator.size + kEstimateSlack;
  // A size beyond 32 bits is reported as 0, which GetGlyphOutline takes as a failure.
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

uint32_t outlinent::Write(uint16_t emPixels, const RECTFX& bounds, std::span<const GOutlineRecordNT> records,
                          const Converter& convert, uint8_t* out, uint32_t capacity) {
  // Returns the number of bytes written, or 0 when the buffer is too small or a point cannot be
  // converted. After a 0 the buffer may hold part of an outline.
  if (out == nullptr || capacity < kHeaderSize) return 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  // The bounds pass through the same converter as the points, so both end up in the same units.
  if (!convert(POINTFIX{bounds.xLeft, bounds.yTop}, x1, y1) || !convert(POINTFIX{bounds.xRight, bounds.yBottom}, x2, y2)) {
    return 0;
  }
  Put16(out, emPixels);
  // Both x values come first, then both y values.
  Put16(out + 2, static_cast<uint16_t>(x1));
  Put16(out + 4, static_cast<uint16_t>(x2));
  Put16(out + 6, static_cast<uint16_t>(y1));
  Put16(out + 8, static_cast<uint16_t>(y2));
  Writer writer{convert, out, capacity};
  if (!WalkRecords(records, writer)) return 0;
  return writer.at;
}

// ---- GTTFontFileNT: the image ---------------------------------------------------------------------------

bool GTTFontFileNT::VisitNamingTables(std::span<const uint8_t> image, const std::function<bool(const NamingTable&)>& visit) {
  // Directories and name records together may cost no more than the image's size. This ends the
  // walk when a collection lists the same tables again and again: in 1000 bytes, a directory of 20
  // tables costs 12 + 320 = 332, so a fourth one is refused even before names are counted.
  uint64_t budget = image.size();
  for (uint32_t index = 0;; ++index) {
    uint32_t fontOffset = 0;
    uint16_t tables = 0;
    if (!GTTTableDirectory::FontOffset(image, index, fontOffset) || !U16(image, uint64_t{fontOffset} + 4, tables)) {
      return false;
    }
    const uint64_t directorySize = kDirectoryHeaderSize + uint64_t{kDirectoryRecordSize} * tables;
    if (directorySize > budget) return false;
    budget -= directorySize;
    GTTTableDirectory directory;
    // A font that does not open, or whose name table is unusable, is passed over, and the walk
    // goes on to the next one.
    if (!directory.Open(image, fontOffset)) continue;
    NamingTable name;
    name.fontOffset = fontOffset;
    name.table = directory.Table(MakeTableTag("name"));
    uint16_t format = 0;
    if (name.table.size() < NamingTable::kHeaderSize || !U16(name.table, kNameFormatOffset, format) ||
        !U16(name.table, kNameCountOffset, name.records) || !U16(name.table, kNameStringOffset, name.strings)) {
      continue;
    }
    // The string storage must start after the last name record and within the table.
    if (format != 0 || name.records == 0 || name.strings < NamingTable::RecordAt(name.records) ||
        name.strings > name.table.size()) {
      continue;
    }
    if (uint64_t{NamingTable::kRecordSize} * name.records > budget) return false;
    budget -= uint64_t{NamingTable::kRecordSize} * name.records;
    // A visitor that returns true ends the walk, and that true becomes the result.
    if (visit(name)) return true;
  }
}

// An image that is not a collection succeeds at offset 0. In a collection, true means that a name
// matched; otherwise the offset stays 0.
bool GTTFontFileNT::FindCollectionFont(std::span<const uint8_t> image, std::u16string_view faceName, uint32_t& offset) {
  offset = 0;
  if (image.size() < 4 || std::memcmp(image.data(), "ttcf", 4) != 0) return true;
  // Windows puts @ before the face name for vertical writing; the font's own name table lacks it.
  if (!faceName.empty() && faceName.front() == u'@') faceName.remove_prefix(1);
  return VisitNamingTables(image, [&](const NamingTable& name) {
    for (uint64_t r = 0; r < name.records; ++r) {
      const uint64_t at = NamingTable::RecordAt(r);
      uint16_t platform = 0, encoding = 0, id = 0, length = 0, start = 0;
      if (!U16(name.table, at, platform) || !U16(name.table, at + 2, encoding) || !U16(name.table, at + 6, id) ||
          !U16(name.table, at + 8, length) || !U16(name.table, at + 10, start)) {
        // Leaves this font's records; the visitor then returns false and the next font is tried.
        break;
      }
      if (platform != NamingTable::kPlatformWindows || encoding != kEncodingUnicode || id != kNameFullName) continue;
      const uint64_t text = uint64_t{name.strings} + start;
      // The record's length is in bytes and the face name's in 16-bit characters, so a name of 9
      // characters needs a length of 18.
      if (text + length > name.table.size() || length != 2 * faceName.size()) continue;
      bool same = true;
      for (size_t c = 0; c < faceName.size() && same; ++c) {
        // The characters are read through U16 rather than compared as memory, because the font
        // file stores them high byte first.
        uint16_t ch = 0;
        same = U16(name.table, text + 2 * c, ch) && ch == faceName[c];
      }
      if (same) {
        offset = name.fontOffset;
        return true;
      }
    }
    return false;
  });
}

bool GTTFontFileNT::FindCollectionFont(FONTOBJ* font, std::span<const uint8_t> image, uint32_t& offset) {
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  return FindCollectionFont(image, ifi != nullptr ? IfiString(ifi, ifi->dpwszFaceName) : std::u16string_view{}, offset);
}

bool GTTFontFileNT::OpenImage(FONTOBJ* font, std::span<const uint8_t>& image, uint32_t& fontStart, GTTTableDirectory& directory) {
  if (font == nullptr) return false;
  ULONG size = 0;
  const auto* bytes = static_cast<const uint8_t*>(FONTOBJ_pvTrueTypeFontFile(font, &size));
  if (bytes == nullptr) return false;
  image = std::span<const uint8_t>(bytes, size);
  // The result is not tested: without a match fontStart is 0, and directory.Open decides whether
  // that can be used.
  FindCollectionFont(font, image, fontStart);
  return directory.Open(image, fontStart);
}

bool GTTFontFileNT::IdentifyFile(FONTOBJ* font, FileIdentity& identity) {
  identity = FileIdentity{};
  std::span<const uint8_t> image;
  GTTTableDirectory directory;
  if (!OpenImage(font, image, identity.collectionOffset, directory)) return false;
  identity.imageLength = static_cast<uint32_t>(image.size());
  // The checksum read is optional: the file counts as identified even if this value cannot be
  // read.
  U32(directory.Table(MakeTableTag("head")), kHeadChecksumAdjustmentAt, identity.checksumAdjustment);
  return true;
}

// Copies all the bytes asked for or none. Tag 0 addresses the font from its start in the image;
// any other tag addresses that table. For a table, a null destination with length 0 asks for the
// size.
uint32_t GTTFontFileNT::ReadFontBytes(FONTOBJ* font, uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length) {
  std::span<const uint8_t> image;
  uint32_t fontStart = 0;
  GTTTableDirectory directory;
  if (!OpenImage(font, image, fontStart, directory)) return 0;
  std::span<const uint8_t> source = image.subspan(fontStart);
  if (tag != 0) {
    if (!directory.Find(tag)) return 0;
    source = directory.Table(tag);
    if (destination == nullptr && length == 0) return static_cast<uint32_t>(source.size());
    // Length 0 at offset 0 means the whole table, so the destination must have room for all of it.
    if (length == 0 && offset == 0) length = static_cast<uint32_t>(source.size());
  }
  if (destination == nullptr || length == 0 || uint64_t{offset} + length > source.size()) return 0;
  std::memcpy(destination, source.data() + offset, length);
  return length;
}

// Hands out a pointer into the engine's image without copying. Unlike ReadFontBytes it shortens a
// request that is too long: in a 100-byte table at offset 90, a length of 4 returns 4, while 20 or
// 0 returns 10.
uint32_t GTTFontFileNT::GetFontPointer(FONTOBJ* font, uint32_t tag, uint32_t offset, const uint8_t*& pointer, uint32_t length) {
  pointer = nullptr;
  std::span<const uint8_t> image;
  uint32_t fontStart = 0;
  GTTTableDirectory directory;
  if (!OpenImage(font, image, fontStart, directory)) return 0;
  std::span<const uint8_t> source = image.subspan(fontStart);
  if (tag != 0) {
    if (!directory.Find(tag)) return 0;
    source = directory.Table(tag);
  }
  if (offset > source.size()) return 0;
  const uint32_t held = static_cast<uint32_t>(source.size() - offset);
  if (held == 0) return 0;
  pointer = source.data() + offset;
  return length != 0 && length <= held ? length : held;
}

// ---- GTTFontFileNT: the reader's raw access --------------------------------------------------------------

int32_t GTTFontFileNT::GetEmPixels(FONTOBJ* font) {
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  XFORMOBJ* xform = FONTOBJ_pxoGetXform(font);
  XFORML m{};
  if (ifi == nullptr || xform == nullptr || XFORMOBJ_iGetXform(xform, &m) == DDI_ERROR) return 0;
  // The vertical scale of the font's transform turns units per em into device pixels, rounded by
  // adding a half: 2048 units at 0.05 give 102.4, then 102.9, stored as 102.
  const double pixels = ifi->fwdUnitsPerEm * static_cast<double>(m.eM22) + 0.5;
  // Written as a negated range test so that a NaN fails too; converting an out-of-range double to
  // an integer is undefined.
  if (!(pixels > INT32_MIN && pixels < INT32_MAX)) return 0;
  return static_cast<int32_t>(pixels);
}

int32_t GTTFontFileNT::ScaleValue(int16_t value, int16_t emPixels, int32_t unitsPerEm) {
  if (unitsPerEm == 0) return 0;
  // A positive value rounds up, so a thin line does not vanish: 150 units at 100 pixels per 2048
  // units is 7.3 and gives 8, and 1 unit still gives 1.
  return (int32_t{value} * emPixels + unitsPerEm - 1) / unitsPerEm;
}

bool GTTFontFileNT::GetUnderlineMetrics(GNativeFont font, int32_t, int16_t& position, int16_t& thickness) {
  // Both results are cleared first, so a caller that gets false still reads zeros.
  position = thickness = 0;
  const IFIMETRICS* ifi = font != nullptr ? FONTOBJ_pifi(FontOf(font)) : nullptr;
  if (ifi == nullptr) return false;
  const auto em = static_cast<int16_t>(GetEmPixels(FontOf(font)));
  position = static_cast<int16_t>(ScaleValue(ifi->fwdUnderscorePosition, em, ifi->fwdUnitsPerEm));
  thickness = static_cast<int16_t>(ScaleValue(ifi->fwdUnderscoreSize, em, ifi->fwdUnitsPerEm));
  return true;
}

bool GTTFontFileNT::GetStrikeoutMetrics(GNativeFont font, int32_t, int16_t& position, int16_t& thickness) {
  position = thickness = 0;
  const IFIMETRICS* ifi = font != nullptr ? FONTOBJ_pifi(FontOf(font)) : nullptr;
  if (ifi == nullptr) return false;
  const auto em = static_cast<int16_t>(GetEmPixels(FontOf(font)));
  position = static_cast<int16_t>(ScaleValue(ifi->fwdStrikeoutPosition, em, ifi->fwdUnitsPerEm));
  thickness = static_cast<int16_t>(ScaleValue(ifi->fwdStrikeoutSize, em, ifi->fwdUnitsPerEm));
  return true;
}

uint32_t GTTFontFileNT::ReadTableBuffer(GNativeFont font, uint32_t tag, std::unique_ptr<GByteBlock>& block, uint32_t length) {
  block.reset();
  if (font == nullptr) {
    block = std::make_unique<GByteBlock>(nullptr, 0, true);
    return 0;
  }
  const uint8_t* pointer = nullptr;
  // GetFontPointer returns less than asked when the table is shorter, so the comparison turns a
  // short table into a failure. A length of 0 fails here as well, and the block stays null.
  if (GetFontPointer(FontOf(font), tag, 0, pointer, length) != length || pointer == nullptr) return 0;
  // The block refers to the engine's bytes, hence false; GetGlyphOutline passes true with a buffer
  // it gives away.
  block = std::make_unique<GByteBlock>(const_cast<uint8_t*>(pointer), length, false);
  return length;
}

uint32_t GTTFontFileNT::ReadTableBytes(GNativeFont font, uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length) {
  // Turns away the size query and whole-table forms of ReadFontBytes, so a nonzero result here is
  // exactly the length asked for.
  if (destination == nullptr || length == 0) return 0;
  return ReadFontBytes(FontOf(font), tag, offset, destination, length) == length ? length : 0;
}

uint32_t GTTFontFileNT::QueryTableLength(GNativeFont font, uint32_t tag) {
  std::span<const uint8_t> image;
  uint32_t fontStart = 0;
  GTTTableDirectory directory;
  if (tag == 0 || !OpenImage(FontOf(font), image, fontStart, directory)) return 0;
  return static_cast<uint32_t>(directory.Table(tag).size());
}

uint32_t GTTFontFileNT::GetGlyphData(GNativeFont font, bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block) {
  block.reset();
  // The cache is asked before the font is tested, so a cached glyph can be served without a font.
  if (FindCachedGlyph(glyph, block)) return block->GetSize();
  if (font == nullptr) {
    block = std::make_unique<GByteBlock>(nullptr, 0, true);
    return 0;
  }
  return GTTFontReader::GetGlyphData(font, cache, glyph, block);
}

// ---- GTTFontFileNT: outlines through the engine's paths ---------------------------------------------------

namespace {

// The glyph's path records and bounds as the engine gives them; false when it gives none or an empty
// one. (A right or bottom edge at 0 alone does not make a path empty: a glyph that sits on the baseline
// or ends at its origin has one.)
bool GlyphPath(FONTOBJ* font, uint16_t glyph, std::vector<GOutlineRecordNT>& records, std::vector<std::vector<POINTFIX>>& points,
               RECTFX& bounds) {
  HGLYPH handle = glyph;
  PVOID data = nullptr;
  if (FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &handle, &data) != 1 || data == nullptr) return false;
  PATHOBJ* path = static_cast<GLYPHDATA*>(data)->gdf.ppo;
  if (path == nullptr) return false;
  bounds = RECTFX{};
  PATHOBJ_vGetBounds(path, &bounds);
  if (bounds.xRight <= bounds.xLeft && bounds.yBottom <= bounds.yTop) return false;
  PATHOBJ_vEnumStart(path);
  BOOL more = TRUE;
  while (more) {
    PATHDATA record{};
    more = PATHOBJ_bEnum(path, &record);
    // PATHOBJ_bEnum returns FALSE along with the last record, so a record is used before `more` is
    // tested; the continue goes to that test.
    if (record.count == 0 || record.pptfx == nullptr) continue;
    points.emplace_back(record.pptfx, record.pptfx + record.count);
    records.push_back(GOutlineRecordNT{record.flags, {}});
  }
  if (records.empty()) return false;
  // Records and points were added in pairs, so the indices match. The spans refer to the memory of
  // `points`, which the caller must keep as long as the records.
  for (size_t i = 0; i < records.size(); ++i) records[i].points = points[i];
  return true;
}

}  // namespace

uint32_t GTTFontFileNT::EstimateGlyphSize(GNativeFont font, uint16_t glyph, uint16_t, int32_t, const GFontMetrics*) {
  if (font == nullptr) return 0;
  std::vector<GOutlineRecordNT> records;
  std::vector<std::vector<POINTFIX>> points;
  RECTFX bounds{};
  if (!GlyphPath(FontOf(font), glyph, records, points, bounds)) return 0;
  return outlinent::Estimate(records);
}

uint32_t GTTFontFileNT::GetGlyphOutline(GNativeFont font, bool cache, uint16_t glyph, uint16_t, std::unique_ptr<GByteBlock>& block,
                                        int32_t, int32_t, const GFontMetrics*) {
  block.reset();
  if (FindCachedGlyphMetrics(glyph, block)) return block->GetSize();
  if (font == nullptr) return 0;
  FONTOBJ* fo = FontOf(font);
  std::vector<GOutlineRecordNT> records;
  std::vector<std::vector<POINTFIX>> points;
  RECTFX bounds{};
  if (!GlyphPath(fo, glyph, records, points, bounds)) return 0;
  const uint32_t estimate = outlinent::Estimate(records);
  if (estimate == 0) return 0;
  // The parentheses zero the buffer, which Writer relies on for the bytes it skips.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[estimate]());
  if (!buffer) return 0;
  XFORMOBJ* xform = FONTOBJ_pxoGetXform(fo);
  const outlinent::Converter convert = [xform](POINTFIX p, int32_t& x, int32_t& y) {
    // The engine's path is in device space in 28.4 fixed point. The inverse transform takes it
    // back to font units, still with four fraction bits.
    POINTL in{p.x, p.y};
    POINTL out{};
    if (xform == nullptr || !XFORMOBJ_bApplyXform(xform, XF_INV_LTOL, 1, &in, &out)) return false;
    // Rounds sixteenths to the nearest whole unit: 40 (2.5) becomes 5, 6, then 3, while 39 (2.44)
    // becomes 4, 5, then 2.
    x = ((out.x >> 3) + 1) >> 1;
    // The engine's y grows downward and the font's upward, hence the minus sign.
    y = -(((out.y >> 3) + 1) >> 1);
    return true;
  };
  const auto em = static_cast<uint16_t>(GetEmPixels(fo));
  const uint32_t size = outlinent::Write(em, bounds, records, convert, buffer.get(), estimate);
  if (size == 0) return 0;
  auto outline = std::make_unique<GByteBlock>(buffer.release(), size, true);
  if (cache) {
    // The cache takes over the outline, so the caller's block has to come from a new lookup; if
    // that finds nothing, the result is 0.
    CacheGlyph(glyph, nullptr, std::move(outline));
    return FindCachedGlyphMetrics(glyph, block) ? block->GetSize() : 0;
  }
  block = std::move(outline);
  return size;
}
