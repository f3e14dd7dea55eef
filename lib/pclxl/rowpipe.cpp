/*
 * Pulls raster rows on demand through a chain of stages: a request goes to the last stage, which
 * asks the one before it, and so on back to the bitmap source. An appended stage is linked to its
 * source first and started second, since Start reads the source's bounds, depth and palette and
 * sizes buffers from them. A stage whose Start answers false is left out and the chain goes on
 * without it. Row positions live in the stages, and the index in a GRowInfo counts skipped rows as
 * well as delivered ones, which later stages rely on to place lines.
 */
#include "pclxl/rowpipe.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/dither.h"
#include "graphics/gray.h"
#include "graphics/palette.h"

namespace {

// Clamped at zero, so an inverted rectangle counts as empty; 64 bits leave room for the products
// of sizes formed later.
int64_t Width(const GShortRect& r) { return std::max<int64_t>(0, int64_t{r.right} - r.left); }
int64_t Height(const GShortRect& r) { return std::max<int64_t>(0, int64_t{r.bottom} - r.top); }

// Asks a filter to skip any number of rows, in steps its 16-bit count can carry.
void SkipSourceRows(GRowFilter* source, int64_t n) {
  while (n > 0) {
    // For example, 70000 rows go out as 65535 and then 4465.
    const auto step = static_cast<uint16_t>(std::min<int64_t>(n, 0xFFFF));
    source->SkipRows(step);
    n -= step;
  }
}

// Positive remainder.
int64_t Mod(int64_t a, int64_t m) {
  // The % operator takes the sign of the dividend: -3 % 8 is -3, which becomes 5.
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// The leftmost pixel sits in the highest bits. At depth 1, pixel 10 is in byte 1, shifted down by
// 5; at depth 4, even pixels are the high half of the byte. A depth other than 1 is read as 4.
uint32_t PackedPixel(const uint8_t* row, uint32_t i, uint8_t depth) {
  if (depth == 1) return (row[i >> 3] >> (7 - (i & 7))) & 1u;
  return (row[i >> 1] >> ((i & 1) != 0 ? 0 : 4)) & 0x0Fu;
}

// Only sets bits, so the row must be zeroed before its first pixel is stored.
void SetPackedPixel(uint8_t* row, uint32_t i, uint8_t depth, uint32_t v) {
  if (depth == 1) {
    row[i >> 3] = static_cast<uint8_t>(row[i >> 3] | (v << (7 - (i & 7))));
  } else {
    row[i >> 1] = static_cast<uint8_t>(row[i >> 1] | (v << ((i & 1) != 0 ? 0 : 4)));
  }
}

}  // namespace

// ---- GBitmapRowSource

GBitmapRowSource::GBitmapRowSource(int32_t colorMode, const GShortRect& source, const GBitmap& bitmap)
    : colorMode_(colorMode), source_rect_(source), bitmap_(bitmap) {
  if (bitmap_.IsNull()) return;
  const uint32_t depth = bitmap_.GetBitsPerPixel();
  const bool grayMode = colorMode == 0 || colorMode == 1 || colorMode == 4;
  gray_ = grayMode && depth == 24;
  depth_ = static_cast<uint8_t>(gray_ ? 8 : depth);
  maxRowBytes_ = static_cast<int32_t>(bitmap_.GetSpanBytes(source.left, source.right));
  nextRow_ = source.top;
  const GPaletteTable* palette = bitmap_.GetPalette();
  if (colorMode == 1 && palette != nullptr) {
    std::vector<GRGBColor> colors;
    colors.reserve(palette->GetCount());
    for (uint32_t i = 0; i < palette->GetCount(); ++i) {
      const GRGBColor c = palette->At(i)->AsRGBColor();
      // Mode 1 inverts the colours here and leaves the pixel indices alone, so RowAt must not
      // invert palette rows again.
      colors.emplace_back(static_cast<uint8_t>(255 - c.GetRed()), static_cast<uint8_t>(255 - c.GetGreen()),
                          static_cast<uint8_t>(255 - c.GetBlue()), 255);
    }
    std::vector<const GColor*> list;
    list.reserve(colors.size());
    // The pointers are taken once the colours are all in place, because a vector that grows may
    // move its elements.
    for (const GRGBColor& c : colors) list.push_back(&c);
    invertedPalette_ = std::make_unique<GPaletteTable>(std::span<const GColor* const>(list));
  }
}

GBitmapRowSource::~GBitmapRowSource() = default;

std::optional<GRowInfo> GBitmapRowSource::NextRow(uint8_t* buffer) {
  const std::optional<GRowInfo> row = RowAt(0, buffer);
  // The position moves on even when the scanline came back empty, so one empty row cannot hold up
  // those after it. Past the bottom nothing moves.
  if (!bitmap_.IsNull() && nextRow_ < source_rect_.bottom) {
    ++nextRow_;
    ++delivered_;
  }
  return row;
}

std::optional<GRowInfo> GBitmapRowSource::RowAt(int32_t k, uint8_t* buffer) const {
  // Worked out in 64 bits so that a large k cannot overflow before it is compared with the bottom.
  const int64_t at = int64_t{nextRow_} + k;
  if (bitmap_.IsNull() || k < 0 || at >= source_rect_.bottom) return std::nullopt;
  const uint32_t n = bitmap_.GetScanline(std::span<uint8_t>(buffer, static_cast<size_t>(maxRowBytes_)),
                                         source_rect_.left, source_rect_.right, static_cast<int32_t>(at), colorMode_);
  if (n == 0) return std::nullopt;
  if (colorMode_ == 4 || (colorMode_ == 1 && bitmap_.GetBitsPerPixel() == 24)) {
    for (uint32_t i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>(~buffer[i]);
  }
  // The index counts from the first row of the source rectangle, not of the bitmap: with a top of
  // 20, bitmap row 20 is index 0.
  return GRowInfo{static_cast<int16_t>(delivered_ + k), static_cast<int32_t>(n), 1, 1};
}

std::optional<GRowInfo> GBitmapRowSource::RowInPlace(int32_t k, const uint8_t*& pixels, bool& swapped) const {
  const int64_t at = int64_t{nextRow_} + k;
  if (bitmap_.IsNull() || gray_ || k < 0 || at >= source_rect_.bottom) return std::nullopt;
  // These modes may need their bytes inverted, which cannot be done on the bitmap's own memory.
  if (colorMode_ == 4 || colorMode_ == 1) return std::nullopt;
  uint32_t n = 0;
  const uint8_t* row = bitmap_.GetScanlineInPlace(source_rect_.left, source_rect_.right, static_cast<int32_t>(at),
                                                  colorMode_, swapped, n);
  if (row == nullptr || n == 0 || n > static_cast<uint32_t>(maxRowBytes_)) return std::nullopt;
  pixels = row;
  return GRowInfo{static_cast<int16_t>(delivered_ + k), static_cast<int32_t>(n), 1, 1};
}

void GBitmapRowSource::SkipRows(uint16_t n) {
  delivered_ += n;
  // Stops at the bottom, while delivered_ takes the full count. The inner max keeps an inverted
  // rectangle, whose top lies below its bottom, from moving the position backwards.
  nextRow_ = std::min<int32_t>(nextRow_ + n, std::max<int32_t>(nextRow_, source_rect_.bottom));
}

const GPaletteTable* GBitmapRowSource::GetPalette() {
  // Rows delivered as grey hold levels, not indices, so they have no palette.
  if (gray_ || bitmap_.IsNull()) return nullptr;
  if (invertedPalette_) return invertedPalette_.get();
  return bitmap_.GetPalette();
}

// ---- GRowDirectFilter

std::optional<GRowInfo> GRowDirectFilter::NextRow(uint8_t* buffer) {
  if (source_ == nullptr) return std::nullopt;
  return source_->NextRow(buffer);
}

std::optional<GRowInfo> GRowDirectFilter::RowAt(int32_t k, uint8_t* buffer) const {
  if (source_ == nullptr) return std::nullopt;
  return source_->RowAt(k, buffer);
}

std::optional<GRowInfo> GRowDirectFilter::RowInPlace(int32_t k, const uint8_t*& pixels, bool& swapped) const {
  if (source_ == nullptr) return std::nullopt;
  return source_->RowInPlace(k, pixels, swapped);
}

void GRowDirectFilter::SkipRows(uint16_t n) {
  if (source_ != nullptr) source_->SkipRows(n);
}

// ---- GScaleRowFilter

bool GScaleRowFilter::Start() {
  if (source_ == nullptr) return false;
  GShortRect from;
  source_->GetBounds(from);
  sourceWidth_ = Width(from);
  sourceHeight_ = Height(from);
  destWidth_ = Width(destination_);
  destHeight_ = Height(destination_);
  // Empty rectangles have nothing to scale (and would divide by zero).
  if (sourceWidth_ == 0 || sourceHeight_ == 0 || destWidth_ == 0 || destHeight_ == 0) return false;
  depth_ = source_->GetBitsPerPixel();
  horizontal_ = destWidth_ != sourceWidth_;
  vertical_ = destHeight_ != sourceHeight_;
  reduceX_ = destWidth_ < sourceWidth_;
  reduceY_ = destHeight_ < sourceHeight_;
  carry_ = 0;
  // Starting at the source height makes the first reduction step 1, so source row 0 is delivered
  // and not skipped.
  accumulator_ = sourceHeight_;
  sourceRowBytes_ = std::max(source_->GetMaxRowBytes(), 1);
  const auto scaledBytes = static_cast<int32_t>((depth_ * destWidth_ + 7) / 8);
  // Rows that pass through unresampled are as long as the source's.
  maxRowBytes_ = horizontal_ ? scaledBytes : std::max(scaledBytes, sourceRowBytes_);
  // A row is held when it is resampled, or when it stands for more lines than one row can report.
  if (horizontal_ || (vertical_ && !reduceY_)) {
    row_ = std::make_unique<uint8_t[]>(static_cast<size_t>(sourceRowBytes_));
  }
  if (horizontal_ && (depth_ == 1 || depth_ == 4 || depth_ == 8 || depth_ == 24)) {
    const int64_t w = sourceWidth_, W = destWidth_;
    pixelMap_.resize(static_cast<size_t>(W));
    for (int64_t k = 0; k < W; ++k) {
      int64_t i;
      if (depth_ == 24) {
        // Reducing 4 pixels to 2 picks source pixels 0 and 1 here, while the fixed-point branch
        // picks 0 and 2.
        i = !reduceX_ ? k * w / W : (k == 0 ? 0 : (k - 1) * w / W + 1);
      } else {
        const int64_t step = (W * 65536 + w - 1) / w;  // 16.16
        // The step is the scale factor rounded up, and both divisions round up as well. Enlarging
        // 2 pixels to 4 gives a step of 131072 and the source pixels 0, 0, 1, 1.
        i = !reduceX_ ? ((k + 1) * 65536 + step - 1) / step - 1 : (k * 65536 + step - 1) / step;
      }
      pixelMap_[static_cast<size_t>(k)] = static_cast<uint32_t>(std::clamp<int64_t>(i, 0, w - 1));
    }
  }
  started_ = true;
  return true;
}

// Shares the destination lines among the source rows without drift: carry_ keeps what the last row
// took beyond its exact share, in units of 1 / sourceHeight_ of a line. For 3 rows on 7 lines the
// counts are 3, 2, 2 with carries 2, 1, 0, which add up to 7.
int64_t GScaleRowFilter::NextRepeatCount() {
  const int64_t a = destHeight_ - carry_;
  if (a % sourceHeight_ == 0) {
    carry_ = 0;
    return a / sourceHeight_;
  }
  carry_ = sourceHeight_ - a % sourceHeight_;
  return a / sourceHeight_ + 1;
}

void GScaleRowFilter::Resample(const uint8_t* in, uint8_t* out) const {
  const size_t count = pixelMap_.size();
  if (depth_ == 8) {
    for (size_t k = 0; k < count; ++k) out[k] = in[pixelMap_[k]];
  } else if (depth_ == 24) {
    for (size_t k = 0; k < count; ++k) std::memcpy(out + 3 * k, in + 3 * size_t{pixelMap_[k]}, 3);
  } else {
    // SetPackedPixel only sets bits, so bits left from an earlier row would show through.
    std::memset(out, 0, static_cast<size_t>(maxRowBytes_));
    for (size_t k = 0; k < count; ++k) {
      SetPackedPixel(out, static_cast<uint32_t>(k), depth_, PackedPixel(in, pixelMap_[k], depth_));
    }
  }
}

std::optional<GRowInfo> GScaleRowFilter::NextRow(uint8_t* buffer) {
  if (source_ == nullptr || !started_) return std::nullopt;
  int64_t count = pending_;
  if (count == 0) {
    count = 1;
    if (vertical_ && !reduceY_) {
      count = NextRepeatCount();
    } else if (vertical_) {
      // d is how many source rows to move on, the last of them being the one delivered. For 7 rows
      // on 3 lines d is 1, 2, 2 while the accumulator goes 7, 3, 2, 1, so rows 0, 2 and 4 are
      // delivered.
      const int64_t d = (sourceHeight_ - accumulator_ + destHeight_) / destHeight_;
      accumulator_ = d * destHeight_ + accumulator_ - sourceHeight_;
      SkipSourceRows(source_, d - 1);
    }
    // Without a held row the source writes straight into the caller's buffer. That is sound
    // because counts above 1 arise only when enlarging vertically, and then row_ exists.
    const std::optional<GRowInfo> got = source_->NextRow(row_ ? row_.get() : buffer);
    rowLength_ = got && got->length > 0 ? got->length : sourceRowBytes_;
  }
  // The repeat is 8 bits: a row standing for more lines is delivered again for the rest.
  const int64_t lines = std::min<int64_t>(count, 255);
  // A count of 600 is delivered as 255, 255 and 90, and the source is not read again until
  // pending_ is back to 0.
  pending_ = count - lines;
  GRowInfo row{static_cast<int16_t>(nextDestRow_), 0, static_cast<uint8_t>(lines), 1};
  nextDestRow_ += static_cast<int32_t>(lines);
  if (horizontal_ && !pixelMap_.empty()) {
    Resample(row_.get(), buffer);
    row.length = maxRowBytes_;
  } else if (row_) {
    // Copied, not handed over, because the held row may be needed again for its remaining lines.
    row.length = std::min(rowLength_, maxRowBytes_);
    std::memcpy(buffer, row_.get(), static_cast<size_t>(row.length));
  } else {
    row.length = rowLength_;
  }
  return row;
}

void GScaleRowFilter::SkipRows(uint16_t count) {
  if (count == 0 || source_ == nullptr || !started_) return;
  int64_t n = count;
  nextDestRow_ += count;
  // Lines still owed by the held row go first.
  const int64_t held = std::min(n, pending_);
  pending_ -= held;
  n -= held;
  if (n == 0) return;
  int64_t t = n;
  if (vertical_ && !reduceY_) {
    // Continues the state of NextRepeatCount in mid-row. For 3 rows on 7 lines, skipping 1 line
    // drops no source row and sets the carry to 3; the next count is then 2, the rest of the first
    // row's 3 lines.
    t = (n * sourceHeight_ + carry_) / destHeight_;
    carry_ = (n * sourceHeight_ + carry_) % destHeight_;
  } else if (vertical_) {
    // The closed form of n reduction steps from NextRow. For 7 rows on 3 lines, skipping 2 lines
    // drops 3 source rows and leaves the accumulator at 2, just as two deliveries would.
    t = (destHeight_ + n * sourceHeight_ - accumulator_) / destHeight_;
    accumulator_ = destHeight_ * t + accumulator_ - n * sourceHeight_;
  }
  SkipSourceRows(source_, t);
}

// ---- GRowClipFilter

bool GRowClipFilter::Start() {
  if (source_ == nullptr || clip_ == nullptr || clip_->GetExterior() != 0) return false;
  GShortRect bounds;
  if (clip_->GetBounds(bounds) == 0) return false;
  GShortRect from;
  source_->GetBounds(from);
  const GShortRect cut = from.Intersect(bounds);
  // When the clip does not cut the source's rectangle the stage declines, which saves the work of
  // moving each row.
  if (Width(cut) == 0 || cut == from) return false;
  clipped_ = cut;
  // Both rectangles must be in the same coordinates, which is why this stage follows the placement
  // filter.
  rowsToSkip_ = cut.top - from.top;
  pixelsToSkip_ = cut.left - from.left;
  depth_ = source_->GetBitsPerPixel();
  const int64_t skipBits = int64_t{depth_} * pixelsToSkip_;
  const int64_t clippedBits = int64_t{depth_} * Width(cut);
  shift_ = static_cast<uint8_t>(skipBits % 8);
  clippedRowBytes_ = static_cast<int32_t>((clippedBits + 7) / 8);
  const int32_t keep = static_cast<int32_t>(clippedBits % 8);
  // Keeps the top bits of the last byte: 13 kept bits leave 5 over, giving the mask 0xF8. A whole
  // number of bytes needs no mask.
  endMask_ = keep == 0 ? 0 : static_cast<uint8_t>(0xFF << (8 - keep));
  // The extra byte lets the shifting loop read one past the source's longest row. Cutting 3 bits
  // off a 16-bit row reads bytes 0 to 2, though the source fills only two; the mask 0xF8 then
  // clears the bits borrowed from the third.
  maxRowBytes_ = source_->GetMaxRowBytes() + 1;
  // The kept bytes and the one they borrow bits from lie inside the source's rows.
  if (skipBits / 8 + clippedRowBytes_ + (shift_ != 0 ? 1 : 0) > maxRowBytes_) return false;
  skipDone_ = false;
  started_ = true;
  return true;
}

std::optional<GRowInfo> GRowClipFilter::NextRow(uint8_t* buffer) {
  if (source_ == nullptr || !started_) return std::nullopt;
  if (!skipDone_) {
    // Skipping waits for the first request, so Start leaves the source at its first row.
    skipDone_ = true;
    SkipSourceRows(source_, rowsToSkip_);
  }
  std::optional<GRowInfo> row = source_->NextRow(buffer);
  if (!row || row->length <= 0) return std::nullopt;
  const int32_t index = row->index - rowsToSkip_;
  row->index = static_cast<int16_t>(index);
  const int32_t left = static_cast<int32_t>(Height(clipped_)) - index;
  // A repeated row must not run past the clip's last line: with 10 lines, a row at index 8 that
  // repeats 5 times is cut to 2.
  if (row->repeat > left) row->repeat = static_cast<uint8_t>(std::max(left, 1));
  {
    const size_t from = static_cast<size_t>(int64_t{depth_} * pixelsToSkip_ / 8);
    const auto bytes = static_cast<size_t>(clippedRowBytes_);
    if (shift_ == 0) {
      // The ranges may overlap within the one buffer, which memcpy does not allow.
      std::memmove(buffer, buffer + from, bytes);
    } else {
      const int back = 8 - shift_;
      for (size_t i = 0; i < bytes; ++i) {
        // Works in place because it runs upwards: the bytes read lie at or after the one written,
        // so none has been overwritten yet.
        buffer[i] = static_cast<uint8_t>((buffer[from + i] << shift_) | (buffer[from + i + 1] >> back));
      }
    }
    if (endMask_ != 0) buffer[bytes - 1] &= endMask_;
    row->length = clippedRowBytes_;
  }
  return row;
}

// ---- GDitherRowFilter

GDitherRowFilter::GDitherRowFilter(const GShortRect& destination, GDitherMatrix* matrix, GGrayFunction gray)
    : GRowOriginFilter(destination.left, destination.top), matrix_(matrix), gray_(gray) {
  const GRGBColor black(0, 0, 0, 255), white(255, 255, 255, 255);
  const GColor* colors[] = {&black, &white};
  palette_ = std::make_unique<GPaletteTable>(std::span<const GColor* const>(colors));
}

GDitherRowFilter::~GDitherRowFilter() = default;

bool GDitherRowFilter::Start() {
  if (source_ == nullptr || matrix_ == nullptr) return false;
  sourceDepth_ = source_->GetBitsPerPixel();
  if (sourceDepth_ != 1 && sourceDepth_ != 4 && sourceDepth_ != 8) return false;
  matrixWidth_ = matrix_->GetWidth();
  matrixHeight_ = matrix_->GetHeight();
  // The threshold row holds one period of a matrix row: wider matrices are refused.
  if (matrixWidth_ == 0 || matrixHeight_ == 0 || matrixWidth_ > kThresholdCells) return false;
  source_->GetBounds(sourceRect_);
  const int64_t width = Width(sourceRect_);
  // Takes the largest of the source's own limit and the bytes Halftone reads for the width, and at
  // least one.
  const int64_t inputBytes = std::max<int64_t>({source_->GetMaxRowBytes(), (width * sourceDepth_ + 7) / 8, 1});
  sourceRow_ = std::make_unique<uint8_t[]>(static_cast<size_t>(inputBytes));

  const GPaletteTable* palette = source_->GetPalette();
  if (palette != nullptr) {
    std::memset(grayTable_, 0, sizeof grayTable_);
    // Also guards the call below: without a function, the built-in weights are used. They add up
    // to 100, so white stays (30 + 59 + 11) * 255 / 100 = 255.
    const bool standard = gray_ == nullptr || gray_ == &GGrayConverter::GrayLuminance;
    const uint32_t entries = std::min(1u << sourceDepth_, palette->GetCount());
    for (uint32_t i = 0; i < entries; ++i) {
      const GRGBColor c = palette->At(i)->AsRGBColor();
      const int r = c.GetRed(), g = c.GetGreen(), b = c.GetBlue();
      const auto level =
          static_cast<uint8_t>(standard ? (30 * r + 59 * g + 11 * b) / 100 : (gray_(r, g, b) & 0xFF));
      // At every pixel position of a byte, so that a byte masked to one pixel finds its level.
      for (uint32_t j = 0; j < 8u / sourceDepth_; ++j) grayTable_[(i << (sourceDepth_ * j)) & 0xFF] = level;
    }
  } else {
    for (int i = 0; i < 256; ++i) grayTable_[i] = static_cast<uint8_t>(i);
  }
  maxRowBytes_ = static_cast<int32_t>((width + 7) / 8);
  // Ties the pattern to page coordinates, so it does not depend on where the graphic starts. With
  // a matrix 8 wide, x = -3 starts at column 5.
  xPhase_ = static_cast<int32_t>(Mod(x_, matrixWidth_));
  yPhase_ = y_;
  while (yPhase_ < 0) yPhase_ += matrixHeight_;
  pending_ = 0;
  started_ = true;
  return true;
}

void GDitherRowFilter::Halftone(int32_t line, uint8_t* out) {
  const auto matrixRow = static_cast<uint8_t>(Mod(int64_t{yPhase_} + line, matrixHeight_));
  matrix_->CopyRow(std::span<uint8_t>(threshold_, kThresholdCells), 0, static_cast<uint8_t>(xPhase_), matrixRow);
  // Only white pixels are set below, so black is whatever stays zero.
  std::memset(out, 0, static_cast<size_t>(maxRowBytes_));
  const uint8_t* in = sourceRow_.get();
  const auto width = static_cast<uint32_t>(Width(sourceRect_));
  int32_t t = 0;
  for (uint32_t x = 0; x < width; ++x) {
    uint8_t value;
    if (sourceDepth_ == 8) {
      value = in[x];
    } else if (sourceDepth_ == 4) {
      value = static_cast<uint8_t>(in[x >> 1] & ((x & 1) != 0 ? 0x0F : 0xF0));
    } else {
      value = static_cast<uint8_t>(in[x >> 3] & (0x80 >> (x & 7)));
    }
    // A level equal to its threshold comes out white.
    if (grayTable_[value] >= threshold_[t]) out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
    // Thresholds repeat with the matrix width, so one stored period serves a row of any width.
    if (++t == matrixWidth_) t = 0;
  }
}

std::optional<GRowInfo> GDitherRowFilter::NextRow(uint8_t* buffer) {
  if (source_ == nullptr || !started_) return std::nullopt;
  if (pending_ > 0) {
    // The source row again, as the next line.
    --pending_;
    ++lastIndex_;
  } else {
    const std::optional<GRowInfo> got = source_->NextRow(sourceRow_.get());
    if (!got || got->length <= 0) return std::nullopt;
    lastIndex_ = got->index;
    // A source row that stands for several lines is unrolled, because each line needs its own
    // matrix row. A row at index 5 with repeat 3 comes out as 5, 6 and 7, with pending_ going 2,
    // 1, 0; sourceRow_ must stay untouched meanwhile.
    pending_ = got->repeat > 1 ? got->repeat - 1 : 0;
  }
  Halftone(lastIndex_, buffer);
  return GRowInfo{lastIndex_, maxRowBytes_, 1, 1};
}

// ---- GRowPipeline

GRowPipeline::GRowPipeline(std::unique_ptr<GRowFilter> first) {
  if (first) {
    // The pipeline's own source_ is its last stage, so the inherited bounds, depth, palette and
    // buffer size answer for the whole chain.
    source_ = first.get();
    stages_.push_back(std::move(first));
  }
  started_ = true;
}

GRowPipeline::GRowPipeline(std::unique_ptr<GRowFilter> first, std::unique_ptr<GRowFilter> second,
                           std::unique_ptr<GRowFilter> third, std::unique_ptr<GRowFilter> fourth,
                           std::unique_ptr<GRowFilter> fifth, std::unique_ptr<GRowFilter> last)
    : GRowPipeline(std::move(first)) {
  Append(std::move(second));
  Append(std::move(third));
  Append(std::move(fourth));
  Append(std::move(fifth));
  Append(std::move(last));
}

// Later stages point at earlier ones without owning them, so they are destroyed first. The
// explicit loop fixes that order, which the vector's destructor does not promise.
GRowPipeline::~GRowPipeline() {
  while (!stages_.empty()) stages_.pop_back();
}

bool GRowPipeline::Append(std::unique_ptr<GRowFilter> stage) {
  if (!stage || source_ == nullptr) return false;
  // Must come before Start, which inspects the source. On refusal source_ has not changed, so the
  // next stage links to the same one.
  stage->SetSource(source_);
  if (!stage->Start()) return false;  // the stage is destroyed here
  source_ = stage.get();
  stages_.push_back(std::move(stage));
  return true;
}

std::optional<GRowInfo> GRowPipeline::NextRow(uint8_t* buffer) {
  if (source_ == nullptr) return std::nullopt;
  return source_->NextRow(buffer);
}

// ---- MakeRasterRowPipeline

GRasterRows MakeRasterRowPipeline(const GBitmap& bitmap, const GRasterPlacement& placement,
                                  std::unique_ptr<GRowFilter> lastStage) {
  const GShortRect& source = placement.source;
  GShortRect destination = placement.destination;
  const GClip* clip = placement.clip;
  const int32_t colorMode = placement.colorMode;
  const GRowStrategy strategy = placement.strategy;
  const GGrayFunction gray = placement.gray;
  if (!lastStage || bitmap.IsNull()) return {nullptr, destination};
  GBitmap shared(bitmap);
  shared.SetGrayFunction(gray);
  int64_t depth = shared.GetBitsPerPixel();
  // Matches the depth GBitmapRowSource delivers in the grey modes, so that the comparison below
  // weighs the real data.
  if ((colorMode == 0 || colorMode == 1 || colorMode == 4) && depth > 8) depth = 8;

  auto pipeline = std::make_unique<GRowPipeline>(std::make_unique<GBitmapRowSource>(colorMode, source, shared));

  GShortRect clipped = destination;
  GShortRect bounds;
  if (clip != nullptr && clip->GetBounds(bounds) != 0) clipped = destination.Intersect(bounds);
  const int64_t sourceArea = Width(source) * Height(source);
  const int64_t clippedArea = Width(clipped) * Height(clipped);

  bool place = false;
  bool dither = false;
  switch (strategy) {
    case kScaleWhenSmaller:
      place = clippedArea < sourceArea || placement.forceScaling;
      break;
    case kScaleAndDither:
      place = dither = true;
      break;
    case kDitherWhenSmaller:
      // Compares bits, since dithered output takes 1 bit per pixel: 100 x 100 pixels of 8 bits are
      // 80000, more than the 60000 of a 200 x 300 destination, so dithering wins.
      place = dither = sourceArea * depth > clippedArea;
      break;
    default:
      break;
  }

  std::unique_ptr<GRowFilter> placementFilter;
  std::unique_ptr<GRowFilter> clipFilter;
  if (place) {
    const bool sameSize = Width(destination) == Width(source) && Height(destination) == Height(source);
    // Otherwise a scale filter is used even at equal size; it then passes rows through without
    // resampling.
    if (sameSize && (strategy != kScaleWhenSmaller || clip == nullptr)) {
      placementFilter = std::make_unique<GRowDirectFilter>(destination);
    } else {
      placementFilter = std::make_unique<GScaleRowFilter>(destination);
    }
    if (clip != nullptr) {
      clipFilter = std::make_unique<GRowClipFilter>(clip);
      // Must precede the dither filter, which takes the matrix phase from this rectangle's corner;
      // with the unclipped corner the pattern would be shifted.
      destination = clipped;
    }
  }
  std::unique_ptr<GRowFilter> ditherFilter;
  if (dither) ditherFilter = std::make_unique<GDitherRowFilter>(destination, placement.matrix, gray);

  // Placement comes first to move rows into page coordinates, clipping next so that only kept
  // pixels are dithered, and the encoder last. Append refuses null, so stages not built need no
  // test here.
  pipeline->Append(std::move(placementFilter));
  pipeline->Append(std::move(clipFilter));
  pipeline->Append(std::move(ditherFilter));
  pipeline->Append(std::move(lastStage));
  return {std::move(pipeline), destination};
}
