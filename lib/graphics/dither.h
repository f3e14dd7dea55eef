#pragma once
// The dither matrix: a small rectangle of one-byte cells that an output device sends as its halftone
// pattern, kept per resolution and halftone keys, and the lookup of the matrix for a job.
#include <cstdint>
#include <memory>
#include <span>

#include "core/object.h"

class GDitherMatrix : public GObject {
  DRV_PERSISTENT_CLASS(GDitherMatrix, GObject, classid::kDitherMatrix)

 public:
  static constexpr uint32_t kVersion = 3;
  // Key 3 of a matrix meant for the special mode of the lookup.
  static constexpr int16_t kSpecialKey = -1;

  GDitherMatrix() = default;
  // Width and height count as bytes; width x height cells are copied from `cells` (missing ones are 0).
  GDitherMatrix(uint8_t width, uint8_t height, std::span<const uint8_t> cells, uint16_t resolution,
                int32_t id);
  GDitherMatrix(uint8_t width, uint8_t height, std::span<const uint8_t> cells, uint16_t x_resolution,
                uint16_t y_resolution, uint8_t key1, uint8_t key2, int16_t key3, int32_t id);
  // Every field and a copy of the cells under a new identity (object id 0, new serial); the row cursor
  // is not copied.
  GDitherMatrix(const GDitherMatrix& other);
  // The same fields and a copy of the cells; this matrix keeps its own identity.
  GDitherMatrix& operator=(const GDitherMatrix& other);
  ~GDitherMatrix() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  // The cell, or 0 outside the matrix.
  uint8_t GetCell(uint8_t row, uint8_t column) const;
  // Nothing happens outside the matrix.
  void SetCell(uint8_t row, uint8_t column, uint8_t value);
  // Sets the cursor to that row at the start column. Outside the matrix the cursor is left empty and
  // NextCell answers 0.
  void SetRow(uint8_t start_column, uint8_t row);
  // The current cell; the cursor then moves one column right, from the last column back to column 0.
  uint8_t NextCell();
  // SetRow, then one period of the row into the buffer: the cells from the start column to the end of the
  // row, then from column 0 up to the start column. Answers the bytes written (at most the buffer's size).
  uint32_t CopyRow(std::span<uint8_t> buffer, int ignored, uint8_t start_column, uint8_t row);
  // The first a x b cells into the buffer, never more than the matrix holds nor than the buffer takes;
  // answers the count copied.
  uint32_t CopyCells(std::span<uint8_t> buffer, uint8_t a, uint8_t b) const;

  uint8_t GetWidth() const { return static_cast<uint8_t>(width_); }
  uint8_t GetHeight() const { return static_cast<uint8_t>(height_); }
  uint16_t GetXResolution() const { return x_resolution_; }
  uint16_t GetYResolution() const { return y_resolution_; }
  uint8_t GetKey1() const { return static_cast<uint8_t>(key1_); }
  uint8_t GetKey2() const { return static_cast<uint8_t>(key2_); }
  int16_t GetKey3() const { return key3_; }
  int32_t GetExtra() const { return extra_; }
  void SetExtra(int32_t extra) { extra_ = extra; }

 private:
  uint32_t CellCount() const { return static_cast<uint32_t>(width_) * static_cast<uint32_t>(height_); }
  void CopyCellsFrom(std::span<const uint8_t> cells);

  int16_t width_ = 0;
  int16_t height_ = 0;
  std::unique_ptr<uint8_t[]> cells_;
  uint16_t x_resolution_ = 0;
  uint16_t y_resolution_ = 0;
  int16_t key1_ = 0;
  int16_t key2_ = 0;
  int16_t key3_ = 0;
  int32_t extra_ = 0;
  // Row cursor.
  int32_t last_column_ = -1;
  int32_t column_ = 0;
  const uint8_t* row_ = nullptr;
};

// The first child of the composite after the position (an index; a negative one starts at the first
// child) that is a dither matrix matching the resolutions and keys, or none; `found_at` receives its
// index. Keys match when equal or when either is 0; in the special mode key 3 of the matrix must be -1
// and the asked key 3 is not used. The answer is borrowed from the composite.
GDitherMatrix* FindDitherMatrix(uint16_t x_resolution, uint16_t y_resolution, int16_t key1, int16_t key2,
                                int16_t key3, GObject& composite, int32_t position, bool special,
                                int32_t* found_at = nullptr);
