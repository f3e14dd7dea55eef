#include "core/vecpaths.h"
#include "pclxl/rowenc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/pclxl_capture.h"

namespace {

// Every encoder test runs twice: on the processor's widest vectors, and held to the narrower paths that
// processors without 64-byte vectors run.
class VectorPathTest : public testing::TestWithParam<bool> {
 protected:
  vecpaths::ScopedWide paths_{GetParam()};
};
std::string PathName(const testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "Narrow"; }
class RowEncoders : public VectorPathTest {};
INSTANTIATE_TEST_SUITE_P(VectorPaths, RowEncoders, testing::Bool(), PathName);
class DeltaRowEncoder : public VectorPathTest {};
INSTANTIATE_TEST_SUITE_P(VectorPaths, DeltaRowEncoder, testing::Bool(), PathName);
class PackBitsRowEncoder : public VectorPathTest {};
INSTANTIATE_TEST_SUITE_P(VectorPaths, PackBitsRowEncoder, testing::Bool(), PathName);
class AdaptiveRowEncoder : public VectorPathTest {};
INSTANTIATE_TEST_SUITE_P(VectorPaths, AdaptiveRowEncoder, testing::Bool(), PathName);

using drvtest::XLBytes;
using drvtest::XLHex;
using Bytes = std::vector<uint8_t>;

// A source of fixed rows of bytes at 8 bits per pixel, one pixel per byte.
class RowsSource final : public GRowFilter {
 public:
  struct Row {
    Bytes bytes;
    uint8_t repeat = 1;
  };
  RowsSource(std::vector<Row> rows, int16_t width) : rows_(std::move(rows)), width_(width) {}

  std::optional<GRowInfo> NextRow(uint8_t* buffer) override {
    if (next_ >= rows_.size()) return std::nullopt;
    const auto index = static_cast<int16_t>(next_);
    const Row& row = rows_[next_++];
    std::copy(row.bytes.begin(), row.bytes.end(), buffer);
    return GRowInfo{index, static_cast<int32_t>(row.bytes.size()), row.repeat, 1};
  }
  int32_t GetMaxRowBytes() override { return width_; }
  void GetBounds(GShortRect& rect) override { rect = GShortRect{0, 0, width_, 100}; }
  uint8_t GetBitsPerPixel() override { return 8; }

 private:
  std::vector<Row> rows_;
  size_t next_ = 0;
  int16_t width_;
};

struct Encoded {
  Bytes bytes;
  uint8_t repeat = 0;
  uint8_t covered = 0;
};

// Links the encoder to a source of the rows, starts it and pulls one encoded row per source row.
std::vector<Encoded> Encode(GRowFilter& encoder, std::vector<RowsSource::Row> rows) {
  size_t width = 1;
  for (const auto& r : rows) width = std::max(width, r.bytes.size());
  const size_t count = rows.size();
  RowsSource source(std::move(rows), static_cast<int16_t>(width));
  encoder.SetSource(&source);
  EXPECT_TRUE(encoder.Start());
  std::vector<Encoded> out;
  Bytes buffer(static_cast<size_t>(encoder.GetMaxRowBytes()));
  for (size_t i = 0; i < count; ++i) {
    const std::optional<GRowInfo> row = encoder.NextRow(buffer.data());
    Encoded e;
    EXPECT_TRUE(row.has_value());
    if (row) {
      EXPECT_LE(row->length, encoder.GetMaxRowBytes());
      e.bytes.assign(buffer.begin(), buffer.begin() + row->length);
      e.repeat = row->repeat;
      e.covered = row->covered;
    }
    out.push_back(e);
  }
  encoder.SetSource(nullptr);
  return out;
}

std::string One(GRowFilter& encoder, const Bytes& row) { return XLHex(Encode(encoder, {{row}})[0].bytes); }

Bytes Repeat(uint8_t value, size_t n) { return Bytes(n, value); }

Bytes Alternating(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = i % 2 == 0 ? 0x41 : 0x42;
  return b;
}

std::string ConcatRowenc(std::initializer_list<std::string> parts) {
  std::string s;
  for (const auto& p : parts) s += (s.empty() || p.empty() ? "" : " ") + p;
  return s;
}

std::string Hex(const Bytes& b) { return XLHex(b); }

// ---- decoders, to check that encoded rows give the rows back

Bytes UnpackBits(const Bytes& in) {
  Bytes out;
  for (size_t i = 0; i < in.size();) {
    const uint8_t h = in[i++];
    if (h < 128) {
      out.insert(out.end(), in.begin() + i, in.begin() + i + h + 1);
      i += h + 1u;
    } else {
      EXPECT_NE(h, 0x80);
      out.insert(out.end(), 257u - h, in[i++]);
    }
  }
  return out;
}

void UndoDelta(const Bytes& in, size_t start, size_t end, Bytes& seed) {
  size_t at = 0;
  for (size_t i = start; i < end;) {
    const uint8_t cmd = in[i++];
    const size_t n = cmd / 32 + 1u;
    size_t offset = cmd % 32;
    if (offset == 31) {
      uint8_t more;
      do {
        more = in[i++];
        offset += more;
      } while (more == 0xFF);
    }
    at += offset;
    for (size_t k = 0; k < n; ++k) seed[at++] = in[i++];
  }
}

// ---- the encoding rules byte by byte, as the oracle for the encoders' word-at-a-time scans

Bytes PackBitsByTheRules(const Bytes& row, size_t pad, bool invert) {
  Bytes in = row;
  for (auto& b : in) b = static_cast<uint8_t>(invert ? b ^ 0xFF : b);
  in.resize((row.size() + pad - 1) / pad * pad, 0);
  Bytes out;
  size_t head = 0;
  int n = 0;
  enum { kStart, kOne, kLiteral, kPair, kRepeat } state = kStart;
  uint8_t last = 0;
  const auto open = [&](uint8_t b) {
    head = out.size();
    out.push_back(0);
    out.push_back(b);
    n = 1;
    state = kOne;
  };
  for (const uint8_t b : in) {
    if (state == kStart) {
      open(b);
    } else if (state == kOne) {
      if (b == last) {
        out[head] = 0xFF;
        n = 2;
        state = kRepeat;
      } else {
        out.push_back(b);
        out[head] = 1;
        n = 2;
        state = kLiteral;
      }
    } else if (state == kLiteral || (state == kPair && b != last)) {
      if (state == kPair && n == 128) {
        open(b);
      } else {
        out.push_back(b);
        out[head] = static_cast<uint8_t>(n++);
        state = b == last && state == kLiteral ? kPair : n == 128 ? kStart : kLiteral;
      }
    } else if (state == kPair) {  // a third equal byte
      n -= 2;
      out[head] = static_cast<uint8_t>(n - 1);
      out.resize(out.size() - 2);
      head = out.size();
      out.push_back(0xFE);
      out.push_back(b);
      n = 3;
      state = kRepeat;
    } else if (b == last) {
      out[head] = static_cast<uint8_t>(1 - ++n);
      if (n == 128) state = kStart;
    } else {
      open(b);
    }
    last = b;
  }
  return out;
}

Bytes DeltaByTheRules(const Bytes& row, Bytes& seed, bool invert) {
  Bytes out;
  size_t offset = 0, start = 0, run = 0;
  const auto write = [&] {
    const uint8_t base = static_cast<uint8_t>((run - 1) * 32);
    if (offset < 31) {
      out.push_back(static_cast<uint8_t>(base + offset));
    } else {
      out.push_back(static_cast<uint8_t>(base + 31));
      out.insert(out.end(), (offset - 31) / 255, 0xFF);
      out.push_back(static_cast<uint8_t>((offset - 31) % 255));
    }
    for (size_t k = 0; k < run; ++k) out.push_back(static_cast<uint8_t>(invert ? row[start + k] ^ 0xFF : row[start + k]));
    run = offset = 0;
  };
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] == seed[i]) {
      if (run != 0) write();
      ++offset;
    } else {
      if (run == 0) start = i;
      seed[i] = row[i];
      if (++run == 8) write();
    }
  }
  if (run != 0) write();
  return out;
}

Bytes AdaptiveByTheRules(const Bytes& row, Bytes& seed, bool first, size_t pad) {
  size_t same = 0, pairs = 0;
  for (size_t i = 0; i < row.size(); ++i) {
    same += !first && row[i] == seed[i];
    pairs += i > 0 && row[i] == row[i - 1];
  }
  const size_t threshold = row.size() / 3;
  Bytes data;
  uint8_t method = 3;
  if (same < threshold && pairs < threshold) {
    method = 0;
    data = row;
    data.resize((row.size() + pad - 1) / pad * pad, 0);
    seed = row;
  } else if (pairs > same) {
    method = 2;
    data = PackBitsByTheRules(row, pad, false);
    seed = row;
  } else {
    data = DeltaByTheRules(row, seed, false);
  }
  Bytes out = {method, static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size() & 0xFF)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Rows of stretches: distinct bytes, runs, pairs and noise, some longer than a packet.
Bytes StretchyRow(std::mt19937& random, size_t n) {
  Bytes row;
  while (row.size() < n) {
    const size_t len = 1 + random() % (random() % 4 == 0 ? 300 : 20);
    const unsigned kind = random() % 4;
    const uint8_t v = static_cast<uint8_t>(random());
    for (size_t k = 0; k < len && row.size() < n; ++k) {
      row.push_back(static_cast<uint8_t>(kind == 0 ? v + k : kind == 1 ? v : kind == 2 ? v + k / 2 : random() % 3));
    }
  }
  return row;
}

TEST_P(RowEncoders, WordAtATimeScansGiveTheByteByByteOutput) {
  std::mt19937 random(23);
  for (int trial = 0; trial < 300; ++trial) {
    const size_t n = trial % 50 == 0 ? 9000 : 1 + random() % 1200;
    const uint16_t pad = trial % 3 == 0 ? 4 : 1;
    const bool invert = trial % 5 == 0;
    std::vector<RowsSource::Row> rows;
    Bytes row = StretchyRow(random, n);
    for (int r = 0; r < 4; ++r) {
      rows.push_back({row});
      for (unsigned k = random() % 64; k > 0; --k) row[random() % n] = static_cast<uint8_t>(random());
    }
    GPackBitsRowEncoder packBits(pad, invert);
    const auto packed = Encode(packBits, {rows[0]});
    EXPECT_EQ(packed[0].bytes, PackBitsByTheRules(rows[0].bytes, pad, invert)) << "trial " << trial;

    GDeltaRowEncoder delta(pad, invert, false);
    const auto deltas = Encode(delta, rows);
    Bytes seed(n, 0);
    for (size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(deltas[r].bytes, DeltaByTheRules(rows[r].bytes, seed, invert)) << "trial " << trial << " row " << r;
    }

    GAdaptiveRowEncoder adaptive(pad);
    const auto blocks = Encode(adaptive, rows);
    Bytes adaptiveSeed(n, 0);
    for (size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(blocks[r].bytes, AdaptiveByTheRules(rows[r].bytes, adaptiveSeed, r == 0, pad))
          << "trial " << trial << " row " << r;
    }
  }
}

// Rows built to reach every branch of the scans: a span of one kind at every start and of every length
// around the word and packet sizes, in rows of every short length and around the packet size.
std::vector<Bytes> StructuredRows() {
  std::vector<Bytes> rows;
  for (size_t n = 1; n <= 3; ++n) {
    for (unsigned v = 0; v < (1u << n); ++v) {
      Bytes row(n);
      for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>((v >> i) & 1 ? 0x41 : 0x42);
      rows.push_back(row);
    }
  }
  const size_t lengths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 130, 255, 256, 257, 300};
  for (const size_t n : {size_t{70}, size_t{140}, size_t{400}}) {
    for (size_t start = 0; start < 70; start += (start < 20 ? 1 : 7)) {
      for (const size_t len : lengths) {
        if (start + len > n) continue;
        Bytes literal(n), run(n);
        for (size_t i = 0; i < n; ++i) literal[i] = run[i] = static_cast<uint8_t>(i * 7 + 1);  // no pairs
        for (size_t i = start; i < start + len; ++i) run[i] = 0x55;                          // a run
        for (size_t i = start; i < start + len; ++i) literal[i] = static_cast<uint8_t>(i % 2 ? 0x10 : 0x20);
        rows.push_back(run);
        rows.push_back(literal);
      }
    }
  }
  // Pairs and triples at the packet boundaries of a long literal.
  for (size_t at = 124; at < 134; ++at) {
    for (size_t same = 2; same <= 3; ++same) {
      Bytes row(300);
      for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 3 + 1);
      for (size_t k = 1; k < same; ++k) row[at + k] = row[at];
      rows.push_back(row);
    }
  }
  return rows;
}

TEST_P(RowEncoders, StructuredRowsGiveTheByteByByteOutput) {
  const std::vector<Bytes> rows = StructuredRows();
  for (size_t r = 0; r < rows.size(); ++r) {
    const Bytes& row = rows[r];
    for (const uint16_t pad : {uint16_t{1}, uint16_t{4}}) {
      for (const bool invert : {false, true}) {
        GPackBitsRowEncoder packBits(pad, invert);
        EXPECT_EQ(Encode(packBits, {{row}})[0].bytes, PackBitsByTheRules(row, pad, invert))
            << "row " << r << " pad " << pad << " invert " << invert;
      }
    }
    // Delta rows against a seed that differs in the stretches of the row: the row itself as the
    // seed of the next row with one byte in three changed, and against zeros.
    Bytes next = row;
    for (size_t i = 0; i < next.size(); i += 3) next[i] = static_cast<uint8_t>(next[i] + 1);
    for (const bool invert : {false, true}) {
      GDeltaRowEncoder delta(1, invert, false);
      const auto out = Encode(delta, {{row}, {next}, {row}});
      Bytes seed(row.size(), 0);
      EXPECT_EQ(out[0].bytes, DeltaByTheRules(row, seed, invert)) << "row " << r;
      EXPECT_EQ(out[1].bytes, DeltaByTheRules(next, seed, invert)) << "row " << r;
      EXPECT_EQ(out[2].bytes, DeltaByTheRules(row, seed, invert)) << "row " << r;
    }
  }
}

TEST_P(RowEncoders, DeltaRowsWithChangesAtEveryOffsetAndLength) {
  // Stretches of changed bytes after every count of unchanged ones up to past the 255-byte steps of the
  // offset, of every length up to past a word.
  for (const size_t offset : {size_t{0}, size_t{1}, size_t{30}, size_t{31}, size_t{32}, size_t{63}, size_t{64},
                              size_t{285}, size_t{286}, size_t{287}, size_t{540}, size_t{541}}) {
    for (size_t len = 1; len <= 80; ++len) {
      Bytes row(offset + len + 70, 0);
      for (size_t i = offset; i < offset + len; ++i) row[i] = static_cast<uint8_t>(i | 1);
      // A second stretch after a gap of one to three bytes.
      const size_t second = offset + len + 1 + len % 3;
      for (size_t i = second; i < second + len % 9 && i < row.size(); ++i) row[i] = 0xAB;
      GDeltaRowEncoder delta(4, false, true);
      const auto out = Encode(delta, {{row}});
      Bytes seed(row.size(), 0);
      Bytes expected = DeltaByTheRules(row, seed, false);
      expected.insert(expected.begin(), {static_cast<uint8_t>(expected.size() & 0xFF), static_cast<uint8_t>(expected.size() >> 8)});
      EXPECT_EQ(out[0].bytes, expected) << "offset " << offset << " length " << len;
    }
  }
}

// Rows like a scanned photo: each byte of a row is the byte above it give or take a little, so that
// about one byte in nine is unchanged and few bytes equal their left neighbour; of every length around the
// word and packet sizes.
TEST_P(RowEncoders, PhotoLikeRowsGiveTheByteByByteOutput) {
  std::mt19937 random(31);
  for (const size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{63}, size_t{64}, size_t{65}, size_t{127}, size_t{128},
                         size_t{129}, size_t{191}, size_t{192}, size_t{193}, size_t{1000}, size_t{15300}}) {
    for (int variant = 0; variant < 4; ++variant) {
      const uint16_t pad = variant % 2 == 0 ? 1 : 4;
      const bool invert = variant >= 2;
      std::vector<RowsSource::Row> rows;
      Bytes row(n);
      for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(i * 5 / 3 + random() % 9);
      for (int r = 0; r < 4; ++r) {
        rows.push_back({row});
        for (auto& b : row) b = static_cast<uint8_t>(b + static_cast<int>(random() % 9) - 4);
      }
      GPackBitsRowEncoder packBits(pad, invert);
      EXPECT_EQ(Encode(packBits, {rows[1]})[0].bytes, PackBitsByTheRules(rows[1].bytes, pad, invert)) << n;
      GDeltaRowEncoder delta(pad, invert, true);
      const auto deltas = Encode(delta, rows);
      Bytes seed(n, 0);
      for (size_t r = 0; r < rows.size(); ++r) {
        Bytes expected = DeltaByTheRules(rows[r].bytes, seed, invert);
        expected.insert(expected.begin(), {static_cast<uint8_t>(expected.size() & 0xFF), static_cast<uint8_t>(expected.size() >> 8)});
        EXPECT_EQ(deltas[r].bytes, expected) << n << " row " << r;
      }
      GAdaptiveRowEncoder adaptive(pad);
      const auto blocks = Encode(adaptive, rows);
      Bytes adaptiveSeed(n, 0);
      for (size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(blocks[r].bytes, AdaptiveByTheRules(rows[r].bytes, adaptiveSeed, r == 0, pad)) << n << " row " << r;
      }
    }
  }
}

TEST_P(DeltaRowEncoder, StretchesAcrossWordsWithShortGapsGiveTheByteByByteOutput) {
  // A stretch of changed bytes starting around a 64-byte word boundary, of lengths around a command and
  // around a word, then one to three unchanged bytes and a second stretch that crosses the next boundary.
  std::vector<size_t> starts, lengths;
  for (size_t s = 0; s < 9; ++s) starts.push_back(s);
  for (size_t s = 55; s < 74; ++s) starts.push_back(s);
  for (size_t s = 119; s < 138; ++s) starts.push_back(s);
  for (size_t l = 1; l < 21; ++l) lengths.push_back(l);
  for (size_t l = 60; l < 71; ++l) lengths.push_back(l);
  for (size_t l = 120; l < 137; ++l) lengths.push_back(l);
  for (const size_t start : starts) {
    for (const size_t len : lengths) {
      const size_t gap = 1 + (start + len) % 3;
      Bytes row(start + len + gap + 80, 0);
      for (size_t i = start; i < start + len; ++i) row[i] = static_cast<uint8_t>(i | 1);
      for (size_t i = start + len + gap; i < start + len + gap + 9 + len % 70; ++i) row[i] = 0xAB;
      GDeltaRowEncoder delta(1, false, false);
      Bytes seed(row.size(), 0);
      EXPECT_EQ(Encode(delta, {{row}})[0].bytes, DeltaByTheRules(row, seed, false))
          << "start " << start << " length " << len << " gap " << gap;
    }
  }
}

TEST_P(DeltaRowEncoder, DenseChangesWithGapsAroundTheOneByteOffsetGiveTheByteByByteOutput) {
  // Rows of several words whose stretches of changed bytes are one to twenty bytes long, with gaps drawn
  // from a table that reaches past the largest offset a command byte holds alone (30): word after word of
  // commands, some of whose offsets need a further byte, stretches that cross word boundaries, and rows
  // that end within a command's eight bytes of a word's end.
  struct Case {
    size_t maxGap;
    size_t maxStretch;
  };
  const Case cases[] = {{0, 20}, {1, 8}, {3, 20}, {30, 3}, {31, 9}, {33, 20}, {300, 20}};
  std::mt19937 random(41);
  for (const Case& c : cases) {
    for (const size_t n : {size_t{199}, size_t{200}, size_t{264}, size_t{270}, size_t{271}, size_t{1031}}) {
      for (const bool invert : {false, true}) {
        std::vector<RowsSource::Row> rows;
        Bytes row(n);
        for (auto& b : row) b = static_cast<uint8_t>(random());
        for (int r = 0; r < 5; ++r) {
          rows.push_back({row});
          // The next row: stretches changed, gaps kept.
          for (size_t i = random() % (c.maxGap + 1); i < n;) {
            const size_t stretch = 1 + random() % c.maxStretch;
            for (size_t k = 0; k < stretch && i < n; ++k, ++i) row[i] = static_cast<uint8_t>(row[i] + 1 + random() % 255);
            i += c.maxGap == 0 ? 0 : 1 + random() % c.maxGap;
          }
        }
        GDeltaRowEncoder delta(4, invert, true);
        const auto out = Encode(delta, rows);
        Bytes seed(n, 0);
        for (size_t r = 0; r < rows.size(); ++r) {
          Bytes expected = DeltaByTheRules(rows[r].bytes, seed, invert);
          expected.insert(expected.begin(), {static_cast<uint8_t>(expected.size() & 0xFF), static_cast<uint8_t>(expected.size() >> 8)});
          EXPECT_EQ(out[r].bytes, expected) << "gaps " << c.maxGap << " stretches " << c.maxStretch << " length " << n
                                            << " invert " << invert << " row " << r;
        }
      }
    }
  }
}

TEST_P(PackBitsRowEncoder, LongLiteralsAroundPacketsGiveTheByteByByteOutput) {
  // A run or a short literal first (so that the long literal starts in every state), a literal with no
  // pairs around one, two and three packets long, then a pair, a run of three, a run of 130 or nothing.
  for (const size_t lead : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{127}, size_t{128}, size_t{129}}) {
    for (const bool leadRun : {false, true}) {
      for (const size_t literal : {size_t{1}, size_t{2}, size_t{126}, size_t{127}, size_t{128}, size_t{129}, size_t{130},
                                   size_t{254}, size_t{255}, size_t{256}, size_t{257}, size_t{383}, size_t{384}, size_t{385}}) {
        for (const size_t tail : {size_t{0}, size_t{2}, size_t{3}, size_t{130}}) {
          Bytes row;
          for (size_t i = 0; i < lead; ++i) row.push_back(leadRun ? 0x55 : static_cast<uint8_t>(0x60 + i % 2));
          for (size_t i = 0; i < literal; ++i) row.push_back(static_cast<uint8_t>(i * 7 + 1));
          const uint8_t last = row.empty() ? 0 : row.back();
          for (size_t i = 1; i < tail; ++i) row.push_back(last);
          row.push_back(0x99);
          for (const uint16_t pad : {uint16_t{1}, uint16_t{4}}) {
            GPackBitsRowEncoder packBits(pad, false);
            EXPECT_EQ(Encode(packBits, {{row}})[0].bytes, PackBitsByTheRules(row, pad, false))
                << "lead " << lead << (leadRun ? " run" : " literal") << " literal " << literal << " tail " << tail;
          }
        }
      }
    }
  }
}

TEST_P(AdaptiveRowEncoder, ChoiceAtItsThresholdsIsTheRulesChoice) {
  // Rows of 30 bytes (threshold 10) whose counts of bytes equal to the seed and to their left neighbour
  // lie around the threshold and around each other.
  for (size_t sameSeed = 7; sameSeed <= 13; ++sameSeed) {
    for (size_t pairs = 7; pairs <= 13; ++pairs) {
      Bytes seedRow(30), row(30);
      for (size_t i = 0; i < 30; ++i) seedRow[i] = static_cast<uint8_t>(100 + i);
      for (size_t i = 0; i < 30; ++i) row[i] = static_cast<uint8_t>(i < sameSeed ? seedRow[i] : 200 + 2 * i);
      // Pairs at the end of the row, where it differs from the seed.
      for (size_t k = 0; k < pairs && 29 - 2 * k > sameSeed; ++k) row[29 - 2 * k] = row[28 - 2 * k];
      GAdaptiveRowEncoder adaptive(4);
      const auto out = Encode(adaptive, {{seedRow}, {row}});
      Bytes seed(30, 0);
      EXPECT_EQ(out[0].bytes, AdaptiveByTheRules(seedRow, seed, true, 4));
      EXPECT_EQ(out[1].bytes, AdaptiveByTheRules(row, seed, false, 4)) << sameSeed << " " << pairs;
    }
  }
}

TEST_P(PackBitsRowEncoder, EncodesTheDocumentedExamples) {
  struct Case {
    const char* name;
    Bytes row;
    uint16_t pad;
    std::string hex;
  } cases[] = {
      {"ten zeros", Repeat(0, 10), 1, "F7 00"},
      {"all different", XLBytes("41 42 43 44 45 46"), 1, "05 41 42 43 44 45 46"},
      {"pair at packet start", XLBytes("41 41 42"), 1, "FF 41 00 42"},
      {"run of three after a literal", XLBytes("41 42 42 42"), 1, "00 41 FE 42"},
      {"pair inside a literal stays literal", XLBytes("41 42 42 43"), 1, "03 41 42 42 43"},
      {"130 equal bytes", Repeat(0x55, 130), 1, "81 55 FF 55"},
      {"140 alternating bytes", Alternating(140), 1,
       ConcatRowenc({"7F", Hex(Alternating(128)), "0B", Hex(Alternating(12))})},
      {"padded to four", XLBytes("41 42 43"), 4, "03 41 42 43 00"},
      {"pad zeros join a run", XLBytes("41 42 00 00 00"), 4, "01 41 42 FB 00"},
  };
  for (auto& c : cases) {
    GPackBitsRowEncoder encoder(c.pad);
    EXPECT_EQ(One(encoder, c.row), XLHex(XLBytes(c.hex))) << c.name;
  }
}

TEST_P(PackBitsRowEncoder, InvertsDataButNotPadBytes) {
  GPackBitsRowEncoder encoder(4, true);
  EXPECT_EQ(One(encoder, XLBytes("00 01 02")), "03 FF FE FD 00");
}

TEST_P(PackBitsRowEncoder, RandomRowsDecodeBackWithinTheLargestRow) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    const size_t n = 1 + random() % 700;
    Bytes row(n);
    const unsigned alphabet = 1 + random() % 4;  // few values: many pairs and runs
    for (auto& b : row) b = static_cast<uint8_t>(random() % alphabet);
    const uint16_t pad = trial % 2 == 0 ? 1 : 4;
    GPackBitsRowEncoder encoder(pad);
    const Bytes encoded = Encode(encoder, {{row}})[0].bytes;
    Bytes expected = row;
    expected.resize((n + pad - 1) / pad * pad, 0);
    EXPECT_EQ(UnpackBits(encoded), expected) << "trial " << trial;
  }
}

TEST_P(DeltaRowEncoder, EncodesTheDocumentedExamplesAgainstAZeroSeed) {
  struct Case {
    const char* name;
    Bytes row;
    std::string hex;
  } cases[] = {
      {"one change at offset 2", XLBytes("00 00 05 00"), "02 05"},
      {"nine changes from the start", XLBytes("01 02 03 04 05 06 07 08 09"),
       "E0 01 02 03 04 05 06 07 08 00 09"},
      {"change after 31 unchanged", [] {
         Bytes b(32, 0);
         b[31] = 0x77;
         return b;
       }(), "1F 00 77"},
      {"change after 300 unchanged", [] {
         Bytes b(301, 0);
         b[300] = 0x77;
         return b;
       }(), "1F FF 0E 77"},
      {"change after 286 unchanged", [] {
         Bytes b(287, 0);
         b[286] = 0x77;
         return b;
       }(), "1F FF 00 77"},
      {"unchanged row", Repeat(0, 5), ""},
  };
  for (auto& c : cases) {
    GDeltaRowEncoder encoder(1, false, false);
    EXPECT_EQ(One(encoder, c.row), XLHex(XLBytes(c.hex))) << c.name;
  }
}

TEST_P(DeltaRowEncoder, LengthPrefixAndSeedFollowTheRows) {
  GDeltaRowEncoder encoder(4, false, true);
  auto out = Encode(encoder, {{XLBytes("00 00 05 00")}, {XLBytes("00 00 05 00")}, {XLBytes("01 00 05 09")}});
  EXPECT_EQ(XLHex(out[0].bytes), "02 00 02 05");
  EXPECT_EQ(XLHex(out[1].bytes), "00 00");
  EXPECT_EQ(XLHex(out[2].bytes), "04 00 00 01 02 09");
}

TEST_P(DeltaRowEncoder, InvertsReplacementBytesButKeepsTheSeedUninverted) {
  GDeltaRowEncoder encoder(1, true, false);
  auto out = Encode(encoder, {{XLBytes("00 10")}, {XLBytes("00 10")}});
  EXPECT_EQ(XLHex(out[0].bytes), "01 EF");
  EXPECT_EQ(XLHex(out[1].bytes), "");
}

TEST_P(DeltaRowEncoder, RandomRowSequencesDecodeBack) {
  std::mt19937 random(11);
  const size_t n = 900;
  GDeltaRowEncoder encoder(1, false, true);
  std::vector<RowsSource::Row> rows;
  Bytes row(n, 0);
  for (int r = 0; r < 40; ++r) {
    const unsigned changes = random() % 200;
    for (unsigned k = 0; k < changes; ++k) row[random() % n] = static_cast<uint8_t>(random());
    rows.push_back({row});
  }
  auto out = Encode(encoder, rows);
  Bytes seed(n, 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    const Bytes& e = out[r].bytes;
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[0] + e[1] * 256u, e.size() - 2);
    UndoDelta(e, 2, e.size(), seed);
    EXPECT_EQ(seed, rows[r].bytes) << "row " << r;
  }
}

TEST_P(DeltaRowEncoder, RowEncodedAloneAndRowEncodedFromItsMarksAgree) {
  // A row encoded alone may mark its changed bytes as it writes the commands; marked first (as the
  // adaptive method does), the same rows give the same bytes and leave the same seed row.
  enum Content { kNoise, kSparse, kAll, kNone };
  std::mt19937 random(23);
  for (const int32_t n : {1, 63, 64, 65, 128, 200, 1000, 15300}) {
    for (const Content content : {kNoise, kSparse, kAll, kNone}) {
      for (const bool invert : {false, true}) {
        GDeltaRowEncoder alone(1, invert, true), marked(1, invert, true);
        alone.SetRowBytes(n);
        marked.SetRowBytes(n);
        Bytes row(static_cast<size_t>(n), 0), seed(row);
        for (int r = 0; r < 4; ++r) {
          for (auto& b : row) {
            const uint32_t roll = random() % 10;
            if (content == kAll || (content == kNoise && roll != 0) || (content == kSparse && roll == 0)) ++b;
          }
          Bytes a(static_cast<size_t>(alone.MaxEncodedBytes(n))), m(a.size());
          a.resize(static_cast<size_t>(alone.EncodeRow(row.data(), n, a.data())));
          marked.MarkChangedBytes(row.data(), n);
          m.resize(static_cast<size_t>(marked.EncodeMarkedRow(row.data(), n, m.data())));
          Bytes expected = DeltaByTheRules(row, seed, invert);
          expected.insert(expected.begin(), {static_cast<uint8_t>(expected.size() & 0xFF), static_cast<uint8_t>(expected.size() >> 8)});
          EXPECT_EQ(a, expected) << n << " content " << content << " invert " << invert << " row " << r;
          EXPECT_EQ(m, expected) << n << " content " << content << " invert " << invert << " row " << r;
          EXPECT_TRUE(std::equal(row.begin(), row.end(), alone.SeedRow())) << n << " row " << r;
          EXPECT_TRUE(std::equal(row.begin(), row.end(), marked.SeedRow())) << n << " row " << r;
        }
      }
    }
  }
}

TEST_P(AdaptiveRowEncoder, ChoosesTheMethodPerRowAndFoldsRepeats) {
  const Bytes noisy = XLBytes("10 20 30 40 50 60");
  const Bytes flat = Repeat(0, 6);
  GAdaptiveRowEncoder encoder(4);
  auto out = Encode(encoder, {{flat}, {flat}, {noisy, 4}, {XLBytes("10 20 30 40 50 61")}});
  // First row: never delta encoded; all pairs, so PackBits with the pad zeros joining the run.
  EXPECT_EQ(XLHex(out[0].bytes), "02 00 02 F9 00");
  // Equal to the seed: delta row with no data.
  EXPECT_EQ(XLHex(out[1].bytes), "03 00 00");
  // Nothing in common: unencoded and padded, then the duplicate-rows block.
  EXPECT_EQ(XLHex(out[2].bytes), "00 00 08 10 20 30 40 50 60 00 00 05 00 03");
  EXPECT_EQ(out[2].covered, 4);
  EXPECT_EQ(out[2].repeat, 1);
  // One byte changed against the seed.
  EXPECT_EQ(XLHex(out[3].bytes), "03 00 02 05 61");
  EXPECT_EQ(out[3].covered, 1);
}

TEST_P(AdaptiveRowEncoder, ResetMakesTheNextRowNotDeltaEncoded) {
  GAdaptiveRowEncoder encoder(1);
  const Bytes row = XLBytes("01 02 03 04 05 06");
  RowsSource source({{row}, {row}}, 6);
  encoder.SetSource(&source);
  ASSERT_TRUE(encoder.Start());
  Bytes buffer(static_cast<size_t>(encoder.GetMaxRowBytes()));
  ASSERT_TRUE(encoder.NextRow(buffer.data()).has_value());
  encoder.ResetSeedRow();
  const std::optional<GRowInfo> second = encoder.NextRow(buffer.data());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(XLHex(Bytes(buffer.begin(), buffer.begin() + second->length)), "00 00 06 01 02 03 04 05 06");
}

// Rows of 24-bit pixels, each the same given bytes.
class WideSource final : public GRowFilter {
 public:
  WideSource(int16_t pixels, Bytes row) : pixels_(pixels), row_(std::move(row)) {}
  std::optional<GRowInfo> NextRow(uint8_t* buffer) override {
    std::copy(row_.begin(), row_.end(), buffer);
    return GRowInfo{static_cast<int16_t>(next_++), static_cast<int32_t>(row_.size()), 1, 1};
  }
  int32_t GetMaxRowBytes() override { return pixels_ * 3; }
  void GetBounds(GShortRect& rect) override { rect = GShortRect{0, 0, pixels_, 2}; }
  uint8_t GetBitsPerPixel() override { return 24; }

 private:
  int16_t pixels_;
  Bytes row_;
  int next_ = 0;
};

TEST_P(AdaptiveRowEncoder, RefusesRowsLongerThanABlockCanCarry) {
  struct Case {
    int16_t pixels;
    uint16_t pad;
    bool started;
  };
  const Case cases[] = {
      {21844, 4, true},   // 65,532 bytes
      {21845, 1, true},   // 65,535 bytes
      {21845, 4, false},  // 65,535 bytes, padded to 65,536
      {21846, 1, false},  // 65,538 bytes
  };
  for (const Case& c : cases) {
    WideSource source(c.pixels, {});
    GAdaptiveRowEncoder encoder(c.pad);
    encoder.SetSource(&source);
    EXPECT_EQ(encoder.Start(), c.started) << c.pixels << " pixels, pad " << c.pad;
  }
}

TEST_P(AdaptiveRowEncoder, RowWhoseEncodingOutgrowsTheBlockLengthIsSentUnencoded) {
  // 65,532 bytes of "41 41 42": a third of the bytes are pairs, so PackBits is chosen, and its literals
  // (the pairs stay inside them) grow past 65,535 bytes.
  Bytes row(65532);
  for (size_t i = 0; i < row.size(); ++i) row[i] = i % 3 == 2 ? 0x42 : 0x41;
  GPackBitsRowEncoder packBits(4);
  WideSource packSource(21844, row);
  packBits.SetSource(&packSource);
  ASSERT_TRUE(packBits.Start());
  Bytes packed(static_cast<size_t>(packBits.GetMaxRowBytes()));
  EXPECT_GT(packBits.EncodeRow(row.data(), static_cast<int32_t>(row.size()), packed.data()), 0xFFFF);

  WideSource source(21844, row);
  GAdaptiveRowEncoder encoder(4);
  encoder.SetSource(&source);
  ASSERT_TRUE(encoder.Start());
  Bytes buffer(static_cast<size_t>(encoder.GetMaxRowBytes()));
  std::optional<GRowInfo> next = encoder.NextRow(buffer.data());
  ASSERT_TRUE(next.has_value());
  ASSERT_EQ(next->length, 3 + 65532);
  EXPECT_EQ(XLHex(Bytes(buffer.begin(), buffer.begin() + 3)), "00 FF FC");
  EXPECT_TRUE(std::equal(row.begin(), row.end(), buffer.begin() + 3));
  // The seed is the row: the same row again is delta encoded with no data.
  next = encoder.NextRow(buffer.data());
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(XLHex(Bytes(buffer.begin(), buffer.begin() + next->length)), "03 00 00");
}

TEST_P(RowEncoders, NoSourceRowGivesNoRow) {
  GRowPadFilter pad(4);
  GPackBitsRowEncoder packBits(4);
  GDeltaRowEncoder delta(4, false, true);
  GAdaptiveRowEncoder adaptive(4);
  for (GRowFilter* encoder : std::initializer_list<GRowFilter*>{&pad, &packBits, &delta, &adaptive}) {
    RowsSource source({}, 4);
    encoder->SetSource(&source);
    ASSERT_TRUE(encoder->Start());
    Bytes buffer(static_cast<size_t>(encoder->GetMaxRowBytes()));
    EXPECT_FALSE(encoder->NextRow(buffer.data()).has_value());
  }
}

TEST(RowPadFilter, PadsAndInvertsRows) {
  GRowPadFilter plain(4);
  EXPECT_EQ(One(plain, XLBytes("41 42 43")), "41 42 43 00");
  GRowPadFilter inverted(4, true);
  EXPECT_EQ(One(inverted, XLBytes("41 42 43 44 45")), "BE BD BC BB BA 00 00 00");
  GRowPadFilter none(4);
  EXPECT_FALSE(none.Start());
}

}  // namespace
