#pragma once
// The raster row pipeline: the stages that turn a bitmap placed on the page into the rows an output
// device sends. The bitmap source reads rows, a placement filter relabels (direct) or resamples (scale)
// them to the destination rectangle, the clip filter cuts them to a clip's bounding rectangle, the dither
// filter halftones them to one bit per pixel, and an encoder ends the chain. GRowPipeline owns the chain
// and answers for its last stage.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/geom.h"
#include "pclxl/rowfilter.h"

class GClip;
class GDitherMatrix;
class GPaletteTable;

// First stage: the rows of a bitmap's source rectangle, fetched in a colour mode of GBitmap::GetScanline.
// Colour modes 0, 1 and 4 deliver 24-bit bitmaps as 8-bit grey; mode 1 inverts the palette (or the bytes
// of a 24-bit bitmap) and mode 4 the bytes.
class GBitmapRowSource : public GRowFilter {
 public:
  GBitmapRowSource(int32_t colorMode, const GShortRect& source, const GBitmap& bitmap);
  ~GBitmapRowSource() override;

  std::optional<GRowInfo> NextRow(uint8_t* buffer) override;
  void SkipRows(uint16_t n) override;
  // The bitmap's rows are read in place, from any thread.
  bool ReadsRowsAt() override { return !bitmap_.IsNull(); }
  std::optional<GRowInfo> RowAt(int32_t k, uint8_t* buffer) const override;
  std::optional<GRowInfo> RowInPlace(int32_t k, const uint8_t*& pixels, bool& swapped) const override;
  int32_t GetMaxRowBytes() override { return maxRowBytes_; }
  // The source rectangle.
  void GetBounds(GShortRect& rect) override { rect = source_rect_; }
  uint8_t GetBitsPerPixel() override { return depth_; }
  const GPaletteTable* GetPalette() override;

 private:
  int32_t colorMode_;
  GShortRect source_rect_;
  GBitmap bitmap_;  // shares the caller's store
  uint8_t depth_ = 0;
  bool gray_ = false;  // a 24-bit bitmap delivered as 8-bit grey
  int32_t nextRow_ = 0;
  int32_t delivered_ = 0;  // rows delivered and skipped
  std::unique_ptr<GPaletteTable> invertedPalette_;
};

// Base of the placement filters: rows in a destination rectangle.
class GRowRectFilter : public GRowFilter {
 public:
  explicit GRowRectFilter(const GShortRect& destination) : destination_(destination) {}
  void GetBounds(GShortRect& rect) override { rect = destination_; }

 protected:
  GShortRect destination_;
};

// Placement without scaling: the source's rows relabelled with the destination rectangle.
class GRowDirectFilter : public GRowRectFilter {
 public:
  using GRowRectFilter::GRowRectFilter;
  std::optional<GRowInfo> NextRow(uint8_t* buffer) override;
  void SkipRows(uint16_t n) override;
  bool ReadsRowsAt() override { return source_ != nullptr && source_->ReadsRowsAt(); }
  std::optional<GRowInfo> RowAt(int32_t k, uint8_t* buffer) const override;
  std::optional<GRowInfo> RowInPlace(int32_t k, const uint8_t*& pixels, bool& swapped) const override;
};

// Placement with scaling: resamples rows horizontally and repeats (enlarging) or skips (reducing) source
// rows vertically. A source row is delivered once with the count of destination lines it stands for.
class GScaleRowFilter : public GRowRectFilter {
 public:
  using GRowRectFilter::GRowRectFilter;
  bool Start() override;
  std::optional<GRowInfo> NextRow(uint8_t* buffer) override;
  void SkipRows(uint16_t n) override;
  int32_t GetMaxRowBytes() override { return maxRowBytes_; }
  uint8_t GetBitsPerPixel() override { return depth_; }

 private:
  // Destination lines of the next source row when enlarging vertically.
  int64_t NextRepeatCount();
  void Resample(const uint8_t* in, uint8_t* out) const;

  int64_t sourceWidth_ = 0, sourceHeight_ = 0;  // w, h
  int64_t destWidth_ = 0, destHeight_ = 0;      // W, H
  bool horizontal_ = false, vertical_ = false;
  bool reduceX_ = false, reduceY_ = false;
  int64_t carry_ = 0;        // vertical enlargement
  int64_t accumulator_ = 0;  // vertical reduction
  uint8_t depth_ = 0;
  int32_t sourceRowBytes_ = 0;
  std::unique_ptr<uint8_t[]> row_;    // the source row, when resampling or repeating
  std::vector<uint32_t> pixelMap_;    // source pixel of each destination pixel
  int64_t pending_ = 0;               // lines of the held source row not yet delivered
  int32_t rowLength_ = 0;             // length of the held row
  int32_t nextDestRow_ = 0;
};

// Cuts rows to the bounding rectangle of an inside clip.
class GRowClipFilter : public GRowFilter {
 public:
  explicit GRowClipFilter(const GClip* clip) : clip_(clip) {}
  bool Start() override;
  std::optional<GRowInfo> NextRow(uint8_t* buffer) override;
  int32_t GetMaxRowBytes() override { return maxRowBytes_; }
  void GetBounds(GShortRect& rect) override { rect = clipped_; }

 private:
  const GClip* clip_;  // borrowed
  GShortRect clipped_;
  int32_t rowsToSkip_ = 0;
  int32_t pixelsToSkip_ = 0;
  uint8_t depth_ = 0;
  uint8_t shift_ = 0;
  int32_t clippedRowBytes_ = 0;
  uint8_t endMask_ = 0;  // 0: no mask
  bool skipDone_ = false;
};

// Base of the dither filter: a point on the page.
class GRowOriginFilter : public GRowFilter {
 public:
  GRowOriginFilter(int16_t x, int16_t y) : x_(x), y_(y) {}

 protected:
  int16_t x_, y_;
};

// Halftones 1-, 4- and 8-bit rows to 1 bit per pixel (0 black, 1 white) through a dither matrix of at
// most 64 columns, each destination line with its own matrix row.
class GDitherRowFilter : public GRowOriginFilter {
 public:
  static constexpr int kThresholdCells = 64;

  // The matrix is borrowed; copying its rows moves its row cursor.
  GDitherRowFilter(const GShortRect& destination, GDitherMatrix* matrix, GGrayFunction gray);
  ~GDitherRowFilter() override;

  bool Start() override;
  std::optional<GRowInfo> NextRow(uint8_t* buffer) override;
  int32_t GetMaxRowBytes() override { return maxRowBytes_; }
  uint8_t GetBitsPerPixel() override { return 1; }
  const GPaletteTable* GetPalette() override { return palette_.get(); }

 private:
  void Halftone(int32_t line, uint8_t* out);

  GDitherMatrix* matrix_;
  int32_t matrixWidth_ = 0, matrixHeight_ = 0;
  GGrayFunction gray_;
  std::unique_ptr<GPaletteTable> palette_;
  uint8_t grayTable_[256] = {};
  std::unique_ptr<uint8_t[]> sourceRow_;
  GShortRect sourceRect_;
  uint8_t sourceDepth_ = 0;
  int32_t xPhase_ = 0, yPhase_ = 0;
  uint8_t threshold_[kThresholdCells] = {};
  int32_t pending_ = 0;
  int16_t lastIndex_ = 0;
  int32_t lastLength_ = 0;
};

// The whole chain seen as one filter: rows, bounds, depth, palette and buffer size come from the last
// stage. Owns every stage; destroys them from the last back to the first.
class GRowPipeline : public GRowFilter {
 public:
  explicit GRowPipeline(std::unique_ptr<GRowFilter> first);
  // Links up to six stages in order; the first and the last are required, the others may be null.
  GRowPipeline(std::unique_ptr<GRowFilter> first, std::unique_ptr<GRowFilter> second,
               std::unique_ptr<GRowFilter> third, std::unique_ptr<GRowFilter> fourth,
               std::unique_ptr<GRowFilter> fifth, std::unique_ptr<GRowFilter> last);
  ~GRowPipeline() override;

  // Links the stage behind the chain when its Start succeeds; otherwise destroys it and answers false.
  bool Append(std::unique_ptr<GRowFilter> stage);

  std::optional<GRowInfo> NextRow(uint8_t* buffer) override;

 private:
  std::vector<std::unique_ptr<GRowFilter>> stages_;
};

// Strategies of MakeRasterRowPipeline.
enum GRowStrategy : int32_t {
  kScaleWhenSmaller = 0,     // scale on the host only when that reduces the data
  kScaleAndDither = 1,       // always scale and dither
  kDitherWhenSmaller = 2,    // scale and dither when dithering reduces the data
};

// Where and how a raster graphic's rows are placed.
struct GRasterPlacement {
  GShortRect source;       // the rectangle of the bitmap
  GShortRect destination;  // the rectangle on the page
  const GClip* clip = nullptr;
  int32_t colorMode = GBitmap::kGray;  // a scanline mode of GBitmap::GetScanline
  GRowStrategy strategy = kScaleWhenSmaller;
  GDitherMatrix* matrix = nullptr;
  bool forceScaling = false;
  GGrayFunction gray = nullptr;
};

// A raster graphic's pipeline and the destination its rows fill: the placement's destination, or its
// clipped part when a clip filter was built.
struct GRasterRows {
  std::unique_ptr<GRowPipeline> pipeline;
  GShortRect destination;
};

// Builds the pipeline for one raster graphic: the source rectangle of the bitmap placed into the
// destination rectangle, with the encoder as the last stage. Answers no pipeline without a last stage or
// a bitmap. The clip and the matrix are borrowed for the pipeline's life.
GRasterRows MakeRasterRowPipeline(const GBitmap& bitmap, const GRasterPlacement& placement,
                                  std::unique_ptr<GRowFilter> lastStage);
