#pragma once
// Small TrueType fonts built in the tests, for the cases that no packaged font has.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ttfbuild {

// Big-endian bytes.
class Be {
 public:
  Be& U8(uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  Be& U16(uint32_t v) {
    b_.push_back(static_cast<uint8_t>(v >> 8));
    b_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Be& U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
  Be& Tag(const std::string& t) {
    for (char c : t) b_.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  Be& Bytes(const std::vector<uint8_t>& v) {
    b_.insert(b_.end(), v.begin(), v.end());
    return *this;
  }
  Be& Zeros(size_t n) {
    b_.insert(b_.end(), n, 0);
    return *this;
  }
  size_t Size() const { return b_.size(); }
  std::vector<uint8_t>& Get() { return b_; }
  operator std::vector<uint8_t>() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// A font image: the offset table, one record per table in the order added, then the tables, each
// padded to 4 bytes.
class Font {
 public:
  Font& Add(const std::string& tag, std::vector<uint8_t> bytes) {
    tables_.emplace_back(tag, std::move(bytes));
    return *this;
  }
  Font& Remove(const std::string& tag) {
    std::erase_if(tables_, [&](const auto& t) { return t.first == tag; });
    return *this;
  }
  std::vector<uint8_t> Build() const {
    Be out;
    out.U32(0x00010000).U16(static_cast<uint32_t>(tables_.size())).U16(0).U16(0).U16(0);
    uint32_t offset = static_cast<uint32_t>(12 + 16 * tables_.size());
    for (const auto& [tag, bytes] : tables_) {
      out.Tag(tag).U32(0).U32(offset).U32(static_cast<uint32_t>(bytes.size()));
      offset += static_cast<uint32_t>((bytes.size() + 3) & ~size_t{3});
    }
    for (const auto& [tag, bytes] : tables_) {
      out.Bytes(bytes);
      out.Zeros(((bytes.size() + 3) & ~size_t{3}) - bytes.size());
    }
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::vector<uint8_t>>> tables_;
};

// head with the bounding box and the loca format.
inline std::vector<uint8_t> Head(int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax, uint16_t locaFormat) {
  Be b;
  b.U32(0x00010000).U32(0).U32(0).U32(0x5F0F3CF5).U16(0).U16(2048).Zeros(16);
  b.U16(static_cast<uint16_t>(xMin)).U16(static_cast<uint16_t>(yMin)).U16(static_cast<uint16_t>(xMax)).U16(static_cast<uint16_t>(yMax));
  b.U16(0).U16(8).U16(2).U16(locaFormat).U16(0);
  return b;
}

inline std::vector<uint8_t> Maxp(uint16_t glyphs) { return Be().U32(0x00005000).U16(glyphs); }

// OS/2 with the first and last character index; the strikeout size 50 and position 300; word 70 -400.
inline std::vector<uint8_t> Os2(uint16_t first, uint16_t last) {
  Be b;
  b.U16(1).Zeros(24).U16(50).U16(300).Zeros(64 - 30).U16(first).U16(last).U16(800).U16(static_cast<uint16_t>(-400)).Zeros(6);
  return b;
}

// A format-4 segment: codes start..end map to code + delta, or, with glyphs given, to those glyphs.
struct Segment {
  uint16_t start;
  uint16_t end;
  uint16_t delta;
  std::vector<uint16_t> glyphs;
};

// A format-4 sub-table; the closing 0xFFFF segment is added unless asked not to.
inline std::vector<uint8_t> Format4(std::vector<Segment> segments, bool close = true) {
  if (close) segments.push_back({0xFFFF, 0xFFFF, 1, {}});
  const uint16_t n = static_cast<uint16_t>(segments.size());
  std::vector<uint16_t> glyphArray;
  std::vector<uint16_t> rangeOffsets(n, 0);
  for (uint16_t i = 0; i < n; ++i) {
    if (segments[i].glyphs.empty()) continue;
    // From the segment's idRangeOffset word to its first glyph entry.
    rangeOffsets[i] = static_cast<uint16_t>(2 * (n - i) + 2 * glyphArray.size());
    glyphArray.insert(glyphArray.end(), segments[i].glyphs.begin(), segments[i].glyphs.end());
  }
  Be body;
  body.U16(2 * n).U16(0).U16(0).U16(0);
  for (const auto& s : segments) body.U16(s.end);
  body.U16(0);
  for (const auto& s : segments) body.U16(s.start);
  for (const auto& s : segments) body.U16(s.delta);
  for (uint16_t r : rangeOffsets) body.U16(r);
  for (uint16_t g : glyphArray) body.U16(g);
  Be out;
  out.U16(4).U16(static_cast<uint32_t>(6 + body.Size())).U16(0).Bytes(body);
  return out;
}

// A format-2 sub-table: single bytes 0x20..0x7F map to byte - 0x1F; lead byte `lead` with trail bytes
// from `firstTrail` maps to `glyphs`.
inline std::vector<uint8_t> Format2(uint8_t lead, uint16_t firstTrail, const std::vector<uint16_t>& glyphs) {
  Be body;
  for (int k = 0; k < 256; ++k) body.U16(k == lead ? 8 : 0);
  // Sub-header 0: bytes 0x20..0x7F; sub-header 1: the lead byte's trail bytes. The glyph arrays follow.
  std::vector<uint16_t> single;
  for (int c = 0x20; c < 0x80; ++c) single.push_back(static_cast<uint16_t>(c - 0x1F));
  body.U16(0x20).U16(static_cast<uint32_t>(single.size())).U16(0).U16(10);  // to the glyph arrays
  body.U16(firstTrail).U16(static_cast<uint32_t>(glyphs.size())).U16(0).U16(2 + 2 * static_cast<uint32_t>(single.size()));
  for (uint16_t g : single) body.U16(g);
  for (uint16_t g : glyphs) body.U16(g);
  Be out;
  out.U16(2).U16(static_cast<uint32_t>(6 + body.Size())).U16(0).Bytes(body);
  return out;
}

struct CmapRecord {
  uint16_t platform;
  uint16_t encoding;
  std::vector<uint8_t> subtable;
};

inline std::vector<uint8_t> Cmap(const std::vector<CmapRecord>& records) {
  Be b;
  b.U16(0).U16(static_cast<uint32_t>(records.size()));
  uint32_t offset = static_cast<uint32_t>(4 + 8 * records.size());
  for (const auto& r : records) {
    b.U16(r.platform).U16(r.encoding).U32(offset);
    offset += static_cast<uint32_t>(r.subtable.size());
  }
  for (const auto& r : records) b.Bytes(r.subtable);
  return b;
}

inline std::vector<uint8_t> Hhea(uint16_t longMetrics) { return Be().U32(0x00010000).Zeros(30).U16(longMetrics); }

// hmtx (or vmtx): long metrics (advance, bearing), then bare bearings.
inline std::vector<uint8_t> Metrics(const std::vector<std::pair<uint16_t, int16_t>>& longs, const std::vector<int16_t>& bearings) {
  Be b;
  for (auto [a, s] : longs) b.U16(a).U16(static_cast<uint16_t>(s));
  for (int16_t s : bearings) b.U16(static_cast<uint16_t>(s));
  return b;
}

// A simple glyph of one contour (a triangle), 2 bytes padded to an even length.
inline std::vector<uint8_t> SimpleGlyph(int16_t size) {
  Be b;
  b.U16(1).U16(0).U16(0).U16(static_cast<uint16_t>(size)).U16(static_cast<uint16_t>(size));
  b.U16(2).U16(0).U8(1).U8(1).U8(1);                 // endPts, no instructions, three on-curve flags
  b.U16(0).U16(static_cast<uint16_t>(size)).U16(0);  // x deltas
  b.U16(0).U16(0).U16(static_cast<uint16_t>(size));  // y deltas
  if (b.Size() % 2) b.U8(0);
  return b;
}

// A composite glyph of the components, each with byte offsets 0 and no scale.
inline std::vector<uint8_t> CompositeGlyph(const std::vector<uint16_t>& components) {
  Be b;
  b.U16(0xFFFF).U16(0).U16(0).U16(10).U16(10);
  for (size_t i = 0; i < components.size(); ++i) {
    const uint16_t flags = (i + 1 < components.size() ? 0x0020 : 0) | 0x0002;  // more, args are x/y
    b.U16(flags).U16(components[i]).U8(0).U8(0);
  }
  return b;
}

// loca (long or short) and glyf for the glyphs; an empty entry is an empty glyph.
inline std::pair<std::vector<uint8_t>, std::vector<uint8_t>> LocaGlyf(const std::vector<std::vector<uint8_t>>& glyphs,
                                                                      bool longFormat) {
  Be loca;
  Be glyf;
  auto put = [&](size_t at) {
    if (longFormat) {
      loca.U32(static_cast<uint32_t>(at));
    } else {
      loca.U16(static_cast<uint32_t>(at / 2));
    }
  };
  for (const auto& g : glyphs) {
    put(glyf.Size());
    glyf.Bytes(g);
    if (glyf.Size() % 2) glyf.U8(0);
  }
  put(glyf.Size());
  return {loca, glyf};
}

// The fixed mort layout with one substitution list.
inline std::vector<uint8_t> Mort(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  Be b;
  b.U32(0x00010000).U32(1).U32(1).U32(0x11223344).U32(0x00030001).U32(0x00030000).U32(1).U32(0xFFFFFFFF);
  b.U32(0x00030001).U32(0).U32(0xFFFFFFFE).U32(0x00080000).U32(0).U32(0).U32(0xAAAA8004).U32(1).U32(0x00060004);
  b.U16(static_cast<uint32_t>(pairs.size())).U16(0).U32(0);
  for (auto [from, to] : pairs) b.U16(from).U16(to);
  b.Zeros(1);
  return b;
}

// GSUB with one vert feature of one single-substitution lookup (format 2 over a format-1 coverage),
// directly or behind an extension lookup.
inline std::vector<uint8_t> Gsub(const std::vector<std::pair<uint16_t, uint16_t>>& pairs, bool extension = false) {
  Be b;
  b.U32(0x00010000).U16(10).U16(12).U16(26);
  b.U16(0);                                           // 10: empty script list
  b.U16(1).Tag("vert").U16(8);                        // 12: feature list, feature at +8
  b.U16(0).U16(1).U16(0);                             // 20: feature: params, one lookup, index 0
  b.U16(1).U16(4);                                    // 26: lookup list, lookup at +4
  b.U16(extension ? 7 : 1).U16(0).U16(1).U16(8);      // 30: lookup type, flag, one subtable at +8
  if (extension) b.U16(1).U16(1).U32(8);              // 38: extension of a type-1 sub-table at +8
  const uint16_t n = static_cast<uint16_t>(pairs.size());
  b.U16(2).U16(6 + 2 * n).U16(n);                     // 38: subst format 2, coverage offset, count
  for (auto p : pairs) b.U16(p.second);
  b.U16(1).U16(n);                                    // coverage format 1
  for (auto p : pairs) b.U16(p.first);
  return b;
}

}  // namespace ttfbuild
