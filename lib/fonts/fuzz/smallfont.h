#pragma once
// Small seed fonts for the font harnesses: a packaged font cut down to its first glyphs, whose inputs run
// many times faster than the whole font's. Written into the seed folder (fuzztemp.h) for each font that
// FUZZ_SEED_FONTS names, as small<n>.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fonts/ttimage.h"
#include "fuzztemp.h"

namespace fuzzfonts {

// The glyphs of a small seed font: enough for composites and the first letters.
inline constexpr uint16_t kSeedGlyphs = 16;

inline uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3] : 0;
}
inline uint16_t Be16(const std::vector<uint8_t>& b, size_t at) {
  return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] << 8 | b[at + 1]) : 0;
}
inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  if (at + 2 > b.size()) return;
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

// The font cut down to its first `glyphs` glyphs: loca, glyf, hmtx and vmtx shortened, maxp, hhea and
// vhea counts lowered; the mapping and substitution tables kept whole.
inline std::vector<uint8_t> SmallFont(const std::vector<uint8_t>& image, uint16_t glyphs) {
  GTTTableDirectory directory;
  if (!directory.Open(image, 0)) return {};
  auto table = [&](const std::string& tag) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(tag[i]);
    const auto t = directory.Table(value);
    return std::vector<uint8_t>(t.begin(), t.end());
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> tables;
  const auto head = table("head");
  const bool longLoca = Be16(head, 50) == 1;
  auto loca = table("loca");
  const size_t locaEntries = std::min<size_t>(glyphs + 1, loca.size() / (longLoca ? 4 : 2));
  const uint32_t glyfEnd =
      locaEntries == 0 ? 0 : (longLoca ? Be32(loca, 4 * (locaEntries - 1)) : 2u * Be16(loca, 2 * (locaEntries - 1)));
  loca.resize(locaEntries * (longLoca ? 4 : 2));
  auto glyf = table("glyf");
  glyf.resize(std::min<size_t>(glyf.size(), glyfEnd));
  auto maxp = table("maxp");
  Put16(maxp, 4, glyphs);
  for (const auto& [header, metrics] : {std::pair<std::string, std::string>{"hhea", "hmtx"}, {"vhea", "vmtx"}}) {
    auto h = table(header);
    auto m = table(metrics);
    if (h.empty()) continue;
    const uint16_t longs = std::min<uint16_t>(Be16(h, 34), glyphs);
    Put16(h, 34, longs);
    m.resize(std::min<size_t>(m.size(), size_t{longs} * 4 + (size_t{glyphs} - longs) * 2));
    tables.emplace_back(header, h);
    tables.emplace_back(metrics, m);
  }
  tables.emplace_back("head", head);
  tables.emplace_back("loca", loca);
  tables.emplace_back("glyf", glyf);
  tables.emplace_back("maxp", maxp);
  // The glyph names go (a post table of version 3 keeps its header); other tables are kept whole when
  // they are small.
  auto post = table("post");
  if (post.size() >= 32) {
    post.resize(32);
    post[0] = 0, post[1] = 3, post[2] = 0, post[3] = 0;
    tables.emplace_back("post", post);
  }
  for (const char* tag : {"cmap", "OS/2", "GSUB", "mort", "name", "cvt ", "fpgm", "prep"}) {
    auto t = table(tag);
    if (!t.empty() && t.size() < 8192) tables.emplace_back(tag, t);
  }
  std::vector<uint8_t> out = {0, 1, 0, 0, 0, static_cast<uint8_t>(tables.size()), 0, 0, 0, 0, 0, 0};
  uint32_t offset = static_cast<uint32_t>(12 + 16 * tables.size());
  for (const auto& [tag, bytes] : tables) {
    out.insert(out.end(), tag.begin(), tag.end());
    for (uint32_t v : {0u, offset, static_cast<uint32_t>(bytes.size())}) {
      for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
    }
    offset += static_cast<uint32_t>((bytes.size() + 3) & ~size_t{3});
  }
  for (const auto& [tag, bytes] : tables) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.resize((out.size() + 3) & ~size_t{3});
  }
  return out;
}

// The seed fonts' files, read whole (an unreadable one is left out).
inline std::vector<std::vector<uint8_t>> SeedFontImages() {
  std::vector<std::vector<uint8_t>> images;
  for (const std::string& path : fuzztemp::SeedFonts()) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
    if (!image.empty()) images.push_back(std::move(image));
  }
  return images;
}

// Writes small<n>, the first 16 glyphs of each seed font, into the seed folder.
inline void WriteSmallFontSeeds() {
  if (fuzztemp::SeedFolder().empty()) return;
  int n = 0;
  for (const std::vector<uint8_t>& image : SeedFontImages()) {
    fuzztemp::WriteSeed("small" + std::to_string(n++), SmallFont(image, kSeedGlyphs));
  }
}

}  // namespace fuzzfonts
