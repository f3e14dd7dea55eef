#pragma once
// Row encoders: the last stage of a raster row pipeline. Each pulls a row from its source and writes it,
// encoded, into the caller's buffer: unencoded and padded, PackBits, delta row against a seed row, or the
// adaptive method that picks one of them per row and folds repeated rows into its output.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "pclxl/rowfilter.h"

// Unencoded rows, padded with zero bytes to a multiple of the pad multiple.
class GRowPadFilter : public GRowFilterWithSource {
 public:
  using GRowFilterWithSource::GRowFilterWithSource;
  bool Start() override;
  int32_t GetMaxRowBytes() override;
  std::optional<GRowInfo> NextRow(uint8_t* buffer) override;
};

// PackBits run-length packets: header h = 0..127 then h + 1 literal bytes, or h = 0x81..0xFF then one
// byte standing for 1 - h copies.
class GPackBitsRowEncoder : public GRowFilterWithSource {
 public:
  using GRowFilterWithSource::GRowFilterWithSource;
  bool Start() override;
  int32_t GetMaxRowBytes() override;
  std::optional<GRowInfo> NextRow(uint8_t* buffer) override;

  // Encodes length bytes of row (inverted when asked) followed by zero pad bytes into out; answers the
  // encoded length.
  int32_t EncodeRow(const uint8_t* row, int32_t length, uint8_t* out) const;
  // Largest encoded row for rows of rowBytes bytes.
  int32_t MaxEncodedBytes(int32_t rowBytes) const;

 private:
  std::unique_ptr<uint8_t[]> input_;
  int32_t rowBytes_ = 0;
  int32_t padBytes_ = 0;
  // A bit per byte of the row being encoded, set where it equals the byte before it.
  mutable std::unique_ptr<uint64_t[]> pairs_;
  mutable size_t pairWords_ = 0;
};

// Zeroed bytes on a 64-byte boundary, for the rows that are read and written 64 bytes at once.
struct GAlignedBytesDelete {
  void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t{64}); }
};
using GAlignedBytes = std::unique_ptr<uint8_t[], GAlignedBytesDelete>;
inline GAlignedBytes MakeAlignedBytes(size_t n) { return GAlignedBytes(new (std::align_val_t{64}) uint8_t[n]()); }

// Delta-row compression against a seed row that holds the previous row (all zeros at first).
class GDeltaRowEncoder : public GRowFilterWithSource {
 public:
  // lengthPrefix: the output begins with the count of the bytes that follow, two bytes, low first.
  GDeltaRowEncoder(uint16_t padMultiple, bool invert, bool lengthPrefix)
      : GRowFilterWithSource(padMultiple, invert), lengthPrefix_(lengthPrefix) {}
  bool Start() override;
  int32_t GetMaxRowBytes() override;
  std::optional<GRowInfo> NextRow(uint8_t* buffer) override;

  // Sizes the seed row (zeros) for rows of rowBytes bytes; Start does this for a linked encoder.
  void SetRowBytes(int32_t rowBytes);
  // Encodes length bytes of row against the seed row, updates the seed and answers the encoded length.
  int32_t EncodeRow(const uint8_t* row, int32_t length, uint8_t* out);
  // EncodeRow in two steps: marks the bytes of the row that differ from the seed (the count of them is
  // then at hand) and takes the row as the next seed, then encodes the marked row, which must be the same
  // row.
  void MarkChangedBytes(const uint8_t* row, int32_t length);
  int32_t CountChangedBytes() const;
  int32_t EncodeMarkedRow(const uint8_t* row, int32_t length, uint8_t* out);
  int32_t MaxEncodedBytes(int32_t rowBytes) const;
  uint8_t* SeedRow() { return seed_.get(); }
  void ClearSeedRow();

 private:
  // Marks the bytes of the row's last, partial word (none when the row is whole words) and ends the marks.
  void MarkLastWord(const uint8_t* row, int32_t length);
  // The commands of a row whose last word is marked; with markWords (only where the commands are written
  // 64 bytes at once) the whole words are marked, and taken into the seed, as the commands go.
  int32_t EncodeCommands(const uint8_t* row, int32_t length, uint8_t* out, bool markWords);

  GAlignedBytes input_;
  GAlignedBytes seed_;
  std::unique_ptr<uint64_t[]> changed_;  // a bit per byte of the marked row, a zero word on either side
  int32_t markedWords_ = 0;
  int32_t rowBytes_ = 0;
  bool lengthPrefix_;
};

// Adaptive compression: per row a block of method (0 unencoded, 2 PackBits, 3 delta row), data length
// (two bytes, high first) and data; a row standing for several lines is followed by a duplicate-rows
// block (5, 0, repeat - 1).
class GAdaptiveRowEncoder : public GRowFilterWithSource {
 public:
  // Largest data length of a block. Start refuses rows longer than this unencoded (with their pad bytes);
  // a row whose PackBits or delta-row form would be longer is sent unencoded.
  static constexpr int32_t kMaxBlockBytes = 0xFFFF;

  GAdaptiveRowEncoder(uint16_t padMultiple, bool invert = false);
  bool Start() override;
  int32_t GetMaxRowBytes() override;
  std::optional<GRowInfo> NextRow(uint8_t* buffer) override;
  // Clears the seed row and makes the next row not delta-encoded; called before each image's first row.
  void ResetSeedRow();

 private:
  std::unique_ptr<uint8_t[]> input_;
  bool firstRow_ = true;
  int32_t rowBytes_ = 0;
  int32_t padBytes_ = 0;
  int32_t threshold_ = 0;
  std::unique_ptr<GPackBitsRowEncoder> packBits_;
  std::unique_ptr<GDeltaRowEncoder> delta_;  // its seed row is the adaptive encoder's seed row
};
