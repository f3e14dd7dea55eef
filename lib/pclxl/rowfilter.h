#pragma once
// Row filters: the stages of a raster row pipeline. Each stage pulls rows from the stage before it (its
// source) into a caller-provided buffer.
#include <cstdint>
#include <memory>
#include <optional>

#include "graphics/geom.h"

class GPaletteTable;

// A row a filter delivers, besides its bytes.
struct GRowInfo {
  int16_t index = 0;    // destination row of the row's first line
  int32_t length = 0;   // bytes written into the buffer (> 0)
  uint8_t repeat = 1;   // consecutive destination lines the row stands for (>= 1)
  uint8_t covered = 1;  // destination lines one emission of the row produces
};

class GRowFilter {
 public:
  GRowFilter() = default;
  GRowFilter(const GRowFilter&) = delete;
  GRowFilter& operator=(const GRowFilter&) = delete;
  virtual ~GRowFilter();

  // Writes the next row into buffer (of GetMaxRowBytes bytes) and describes it; none when no row is left
  // or the source's row was empty.
  virtual std::optional<GRowInfo> NextRow(uint8_t* buffer) = 0;
  // Drops the next n rows.
  virtual void SkipRows(uint16_t n);
  // Prepares the filter once its source is linked; false when it cannot or need not take part.
  virtual bool Start();
  virtual int32_t GetMaxRowBytes();
  virtual void GetBounds(GShortRect& rect);
  virtual uint8_t GetBitsPerPixel();
  virtual const GPaletteTable* GetPalette();
  // Rows read out of order: true when RowAt answers for this filter. A filter that reads its rows straight
  // from memory that does not change while the rows are read can; one that keeps state from row to row
  // (scaling, clipping, dithering, encoding) cannot.
  virtual bool ReadsRowsAt();
  // The row k rows after the one NextRow would deliver next, as NextRow would deliver it, without moving
  // the filter. Safe from several threads at once as long as no other call of the filter runs meanwhile.
  virtual std::optional<GRowInfo> RowAt(int32_t k, uint8_t* buffer) const;
  // Row k as RowAt would deliver it when it is 24-bit colour that lies in memory as it would be delivered
  // (`swapped` false) or with each pixel's first and third bytes swapped (true): its bytes, read only and
  // good while the filter's source lives. None where RowAt would have to convert the row.
  virtual std::optional<GRowInfo> RowInPlace(int32_t k, const uint8_t*& pixels, bool& swapped) const;

  void SetSource(GRowFilter* source) { source_ = source; }
  GRowFilter* GetSource() const { return source_; }
  bool IsStarted() const { return started_; }

 protected:
  GRowFilter* source_ = nullptr;  // the stage before this one, not owned
  bool started_ = false;
  int32_t maxRowBytes_ = 0;       // longest row this filter produces
};

// Base of the row encoders: a pad multiple and an optional inversion of every data byte.
class GRowFilterWithSource : public GRowFilter {
 public:
  explicit GRowFilterWithSource(uint16_t padMultiple, bool invert = false)
      : padMultiple_(padMultiple == 0 ? 1 : padMultiple), invert_(invert) {}

 protected:
  // Bytes of one source row: (depth x width + 7) / 8, from the source's bounds and depth.
  int32_t SourceRowBytes();
  // Bytes that bring length to a multiple of the pad multiple.
  int32_t PadBytesFor(int32_t length) const {
    const int32_t rest = length % padMultiple_;
    return rest == 0 ? 0 : padMultiple_ - rest;
  }

  uint16_t padMultiple_;
  bool invert_;
};
