#pragma once
// Device-independent bitmaps: the pixel store GBitmapImp (pixels, format, palette) and the cheap handle
// GBitmap that shares it. Every reader gets rows through GBitmap::GetScanline, which checks each row it
// reads against the store's data, so a store made from outside data is never read past its buffer.
#include <cstdint>
#include <memory>
#include <span>

#include "core/object.h"
#include "graphics/geom.h"

class GPaletteTable;

// A grey routine: the grey level in the low byte of the result.
using GGrayFunction = int (*)(int red, int green, int blue);

// The values a bitmap is made from. The palette, when given, passes to the store.
struct GBitmapDescription {
  int32_t owns = 0;
  const uint8_t* pixels = nullptr;
  uint32_t data_size = 0;
  uint8_t alignment = 4;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  uint8_t bits_per_pixel = 8;
  uint8_t planes = 1;
  int32_t color_order = 0;
  int32_t compression = 0;
  GPaletteTable* palette = nullptr;
  int32_t bottom_up = 0;
  int32_t mirror = 0;
  int32_t masks_given = 0;
  uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;
  uint16_t segment_step = 0;
  int16_t rows_per_segment = 0;
  uint32_t segment_value = 0;
};

// The channel of a masked 16- or 32-bit pixel.
struct GBitmapChannel {
  uint32_t mask = 0;
  uint8_t width = 0;
  uint8_t shift = 0;
  bool operator==(const GBitmapChannel&) const = default;
  // (pixel AND mask) >> shift, scaled to 8 bits by the width (0 for a channel without bits).
  uint8_t Value(uint32_t pixel) const;
};

class GBitmapImp : public GObject {
  DRV_PERSISTENT_CLASS(GBitmapImp, GObject, classid::kBitmapImp)

 public:
  static constexpr uint32_t kVersion = 2;
  // kLzw: a 32-bit length of the rows, then their LZW code stream; the back-ends decode it.
  enum Compression : int32_t { kNone = 0, kRle4 = 1, kRle8 = 2, kLzw = 3 };

  // The factory's store: no pixels, owning, everything else 0.
  GBitmapImp();
  // Stores the values, sets up the masks and decodes RLE4/RLE8 data into an owned buffer. A description
  // that does not make a sound bitmap (unknown depth, rows beyond the data, truncated runs) leaves the
  // store not valid.
  explicit GBitmapImp(const GBitmapDescription& d);
  // A deep copy: owned pixels and a copy of the palette.
  GBitmapImp(const GBitmapImp& other);
  GBitmapImp& operator=(const GBitmapImp& other);
  ~GBitmapImp() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  // A store whose format or rows do not fit its data fails the stream.
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  // The format is one the readers know, and every stored row lies inside the data.
  bool IsValid() const { return valid_; }

 private:
  friend class GBitmap;

  void CopyFrom(const GBitmapImp& other);
  void FreePixels();
  void SetUpMasks();
  bool CheckLayout() const;
  bool DecodeRle();
  // Offset of a stored row (plane 0) in the data; false when the row's planes do not lie in the data.
  bool RowOffset(uint32_t stored_row, uint64_t& offset) const;
  int32_t Width() const { return int32_t{right_} - left_; }
  int32_t Height() const { return int32_t{bottom_} - top_; }

  int32_t owns_ = 1;
  uint32_t data_size_ = 0;
  int16_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  uint8_t bits_per_pixel_ = 0;
  uint8_t planes_ = 0;
  int32_t compression_ = 0;
  int32_t color_order_ = 0;
  int32_t bottom_up_ = 0;
  const uint8_t* pixels_ = nullptr;
  std::unique_ptr<uint8_t[]> owned_;
  uint8_t alignment_ = 0;
  GCountedPtr palette_;  // a GPaletteTable, held by this store
  const GPaletteTable* Palette() const;
  int16_t rows_per_segment_ = 0;
  uint32_t segment_value_ = 0;
  uint16_t segment_step_ = 0;
  uint32_t stored_size_ = 0;
  int32_t stored_size_valid_ = 0;
  uint32_t row_bytes_ = 0;
  uint32_t stride_ = 0;
  int32_t masks_given_ = 0;
  GBitmapChannel channels_[3];
  int32_t mirror_ = 0;
  GGrayFunction gray_ = nullptr;
  bool valid_ = true;
};

class GBitmap : public GObject {
  DRV_PERSISTENT_CLASS(GBitmap, GObject, classid::kBitmap)

 public:
  static constexpr uint32_t kVersion = 1;
  // Scanline modes: 0, 1, 4 grey where the format has it (else as 2); 2 blue-green-red; 3 red-green-blue.
  enum Mode : int32_t { kGray = 0, kBgr = 2, kRgb = 3 };

  // A null bitmap.
  GBitmap() = default;
  // A new store; a null bitmap when the description is not a sound bitmap or memory runs out.
  explicit GBitmap(const GBitmapDescription& d);
  // Shares the other's store.
  GBitmap(const GBitmap& other) = default;
  GBitmap& operator=(const GBitmap& other);
  ~GBitmap() override = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // The same store, or equal stores.
  bool Equals(const GObject* other) const override;

  bool IsNull() const { return !imp_; }
  // Handles on the store (0 for a null bitmap).
  int32_t GetShareCount() const { return imp_ ? imp_->RefCount() + 1 : 0; }
  // The store's own object (borrowed), or none.
  const GBitmapImp* GetStore() const { return imp(); }

  // The accessors below need a store.
  void SetPalette(GPaletteTable* palette);
  // Copies borrowed pixels into memory of the store's own (every handle sees it).
  void MakeOwned();
  void SetGrayFunction(GGrayFunction routine) { imp()->gray_ = routine; }
  GShortRect GetBounds() const { return {imp()->left_, imp()->top_, imp()->right_, imp()->bottom_}; }
  uint32_t GetDataSize() const { return imp()->data_size_; }
  const uint8_t* GetBits() const { return imp()->pixels_; }
  uint32_t GetBitsPerPixel() const;
  uint32_t GetSpanBytes(int32_t x0, int32_t x1) const;
  int32_t GetCompression() const { return imp()->compression_; }
  bool IsCompressed() const { return imp()->compression_ != 0; }
  const GPaletteTable* GetPalette() const { return imp()->Palette(); }
  uint32_t GetRedMask() const { return imp()->channels_[0].mask; }
  uint32_t GetGreenMask() const { return imp()->channels_[1].mask; }
  uint32_t GetBlueMask() const { return imp()->channels_[2].mask; }
  const GBitmapChannel& GetChannel(int i) const { return imp()->channels_[i]; }
  int32_t GetMasksGiven() const { return imp()->masks_given_; }
  uint8_t GetAlignment() const { return imp()->alignment_; }
  uint32_t GetRowBytes() const { return imp()->row_bytes_; }
  uint32_t GetStride() const { return imp()->stride_; }
  int16_t GetRowsPerSegment() const { return imp()->rows_per_segment_; }
  uint32_t GetSegmentValue() const { return imp()->segment_value_; }
  uint16_t GetSegmentStep() const { return imp()->segment_step_; }
  bool IsSegmented() const { return imp()->segment_step_ != 0; }
  bool IsBottomUp() const { return imp()->bottom_up_ != 0; }
  bool IsMirrored() const { return imp()->mirror_ != 0; }
  int32_t IsOwned() const { return imp()->owns_; }
  // Data size, doubled for compressed data; computed once and kept.
  uint32_t GetStoredSize();

  // Pixels x0 to x1 - 1 of a row (clamped to the bitmap) in the row shape of the mode. Answers the bytes
  // written: the span bytes, or one per pixel for grey rows; 0 when the row is outside the bitmap or its
  // data, or the buffer is too small.
  uint32_t GetScanline(std::span<uint8_t> buffer, int32_t x0, int32_t x1, int32_t row, int32_t mode) const;
  // The bytes GetScanline would write for a row of a one-plane 24-bit bitmap in a colour mode, read in
  // place: the row's stored pixels x0 to x1 - 1 (clamped alike), with `swapped` true when GetScanline
  // would swap each pixel's first and third bytes. None where GetScanline converts the row otherwise or
  // answers nothing. The bytes are the store's: read only, and good as long as a handle on it lives.
  const uint8_t* GetScanlineInPlace(int32_t x0, int32_t x1, int32_t row, int32_t mode, bool& swapped,
                                    uint32_t& bytes) const;
  // An indexed bitmap of the same image when it has few enough colours, else a copy of this one.
  GBitmap ReduceColors() const;

 private:
  explicit GBitmap(GBitmapImp* imp) : imp_(imp) {}
  GBitmapImp* imp() const { return static_cast<GBitmapImp*>(imp_.Get()); }

  GCountedPtr imp_;
};
