// Raster images and patterns of the PCL XL back-end: the raster hook cuts an image to the page and the
// clip, the rows come from the raster row pipeline with the encoder the raster mode asks for, and the
// image or pattern goes out as BeginImage / ReadImage blocks / EndImage (or the raster-pattern operators).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/codecs.h"
#include "core/state.h"
#include "graphics/bitmap.h"
#include "graphics/bundle.h"
#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/gray.h"
#include "graphics/palette.h"
#include "graphics/raster.h"
#include "graphics/transform.h"
#include "pclxl/jpegenc.h"
#include "pclxl/ostrel.h"
#include "pclxl/rowenc.h"
#include "pclxl/rowpipe.h"
#include "pclxl/xlops.h"
#include "printer/media.h"

namespace {

// Compression modes of ReadImage and ReadRastPattern.
enum : uint8_t { kNoCompression = 0, kRunLength = 1, kJpeg = 2, kDeltaRow = 3, kAdaptive = 5 };

// A block holds about this many bytes, more only when a single row needs it.
constexpr int32_t kBlockBytes = 16384;
// Rows are padded to this multiple by every encoder.
constexpr uint16_t kPadMultiple = 4;

// The job's grey routine.
constexpr GGrayFunction kGray = &GGrayConverter::GrayLuminance;

int32_t Width(const GShortRect& r) { return int32_t{r.right} - r.left; }
int32_t Height(const GShortRect& r) { return int32_t{r.bottom} - r.top; }

// The page extent at a scale: the quotient truncated to 16 bits, 32767 when that is negative.
int16_t PageExtent(int16_t printable, float scale) {
  const double q = static_cast<double>(printable) / scale;
  int64_t whole = 0;
  if (q >= -2147483648.0 && q <= 2147483647.0) whole = static_cast<int64_t>(q);
  const auto extent = static_cast<int16_t>(static_cast<uint16_t>(whole & 0xFFFF));
  return extent < 0 ? int16_t{32767} : extent;
}

// A bitmap stored as a 32-bit length and an LZW code stream, decoded into a bitmap of the same bounds
// and depth; the bitmap itself when it is not stored that way or its data does not decode.
GBitmap Decompressed(const GBitmap& bitmap) {
  if (!bitmap.IsCompressed() || bitmap.GetBits() == nullptr || bitmap.GetDataSize() < 4) return bitmap;
  const uint8_t* data = bitmap.GetBits();
  const uint32_t length = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                          uint32_t{data[3]} << 24;
  const GShortRect bounds = bitmap.GetBounds();
  const uint32_t depth = bitmap.GetBitsPerPixel();
  const uint64_t row_bytes = ((static_cast<uint64_t>(Width(bounds)) * depth + 31) / 32) * 4;
  if (length == 0 || length > GLzwCodec::kDefaultDecodeLimit ||
      row_bytes * static_cast<uint64_t>(Height(bounds)) > length) {
    return bitmap;
  }
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 4), bitmap.GetDataSize() - 4));
  std::ostringstream out;
  GLzwCodec codec;
  if (codec.Decode(in, out, length) == 0) return bitmap;
  std::string pixels = std::move(out).str();
  if (pixels.size() != length) return bitmap;
  GBitmapDescription d;
  d.owns = 0;  // borrowed until MakeOwned copies them
  d.pixels = reinterpret_cast<const uint8_t*>(pixels.data());
  d.data_size = length;
  d.alignment = 4;
  d.left = bounds.left;
  d.top = bounds.top;
  d.right = bounds.right;
  d.bottom = bounds.bottom;
  d.bits_per_pixel = static_cast<uint8_t>(depth);
  d.bottom_up = bitmap.IsBottomUp() ? 1 : 0;
  if (const GPaletteTable* palette = bitmap.GetPalette()) d.palette = new GPaletteTable(*palette);
  GBitmap decoded(d);
  if (decoded.IsNull()) return bitmap;
  decoded.MakeOwned();
  return decoded;
}

uint8_t ColorDepthOf(uint8_t bits_per_pixel) {
  switch (bits_per_pixel) {
    case 1: return 0;
    case 4: return 1;
    case 8:
    case 24: return 2;
    default: return bits_per_pixel;
  }
}

// The encoder an image gets, and its CompressMode.
struct EncoderChoice {
  std::unique_ptr<GRowFilter> encoder;
  uint8_t mode = kNoCompression;
};

EncoderChoice DeltaRow() { return {std::make_unique<GDeltaRowEncoder>(kPadMultiple, false, true), kDeltaRow}; }

}  // namespace

bool GOstrel::IsPhotoImage(const GBitmap& bitmap, const GShortRect& destination) const {
  if (bitmap.IsNull()) return false;
  if (Width(destination) <= 40 || Height(destination) <= 40) return false;
  const GShortRect bounds = bitmap.GetBounds();
  const int32_t width = Width(bounds), height = Height(bounds);
  if (width <= 40 || height <= 40 || width + height <= 100) return false;
  if (bitmap.GetBitsPerPixel() != 24) return false;
  if (raster_setting_ != 0) return true;
  // Edge test: hard colour steps between neighbouring pixels mark drawn (not photographed) images.
  const int32_t step = height / 16 > 0 ? height / 16 : 1;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  uint32_t histogram[256] = {};
  for (int32_t y = 0; y < height; y += step) {
    const uint32_t n = bitmap.GetScanline(row, 0, width, y, GBitmap::kRgb) / 3;
    for (uint32_t x = 1; x < n; ++x) {
      for (uint32_t c = 0; c < 3; ++c) ++histogram[std::abs(int{row[x * 3 + c]} - int{row[(x - 1) * 3 + c]})];
    }
    uint32_t hard = 0;
    for (int d = 224; d < 256; ++d) hard += histogram[d];
    if (hard > 229) return false;
  }
  return true;
}

int16_t GOstrel::DrawRaster(GRasterGraphic* graphic) {
  GState* sub = GetSubState(attrid::kGraphicState);
  float sx = 1.0f, sy = 1.0f;
  if (auto* transform = sub != nullptr ? dynamic_cast<GTransformAttribute*>(sub->FindIsA(GTransformAttribute::kClassId))
                                       : nullptr) {
    transform->GetScale(sx, sy);
    if (sx == 0.0f) sx = 1.0f;
    if (sy == 0.0f) sy = 1.0f;
  }
  GShortRect page{0, 0, 32767, 32767};
  if (current_media_ != nullptr) {
    const GShortSize printable = current_media_->GetPrintableSize();
    page = {0, 0, PageExtent(printable.width, sx), PageExtent(printable.height, sy)};
  }
  GShortRect rect = page;
  auto* clip = sub != nullptr ? dynamic_cast<GClip*>(sub->FindIsA(GClip::kClassId)) : nullptr;
  GShortRect bounds;
  if (clip != nullptr && clip->GetExterior() != GClip::kOutside && clip->GetBounds(bounds) != 0) {
    rect = bounds.Intersect(page);
    if (rect.left >= rect.right || rect.top >= rect.bottom) return TakeStreamError();
  }
  GClipToSingleRectangle cut(rect, GClip::kInside, GClip::kWinding, attrid::kClipKey);
  GShortRect source, destination;
  graphic->ClipRectangles(&cut, source, destination);
  int16_t result = 0;
  if (Width(source) != 0 && Height(source) != 0 && Width(destination) != 0 && Height(destination) != 0) {
    GBitmap bitmap = graphic->GetBitmap();
    result = WriteRasterImage(&bitmap, &cut, destination, source, 0, 0);
  }
  return result != 0 ? result : TakeStreamError();
}

int16_t GOstrel::WriteRasterImage(GBitmap* bitmap_in, GClip* clip, const GShortRect& destination_in,
                                  const GShortRect& source, int32_t pattern, int16_t pattern_id) {
  if (bitmap_in == nullptr || bitmap_in->IsNull()) return 0;
  XLStream* s = stream_.get();
  const GBitmap bitmap = Decompressed(*bitmap_in);
  const bool as_pattern = pattern != 0;

  // The encoder: unencoded rows for patterns; by raster mode for images.
  int32_t mode = raster_mode_;
  if (mode != 0 && mode != 1 && !HasProtocolClass(2, 1)) mode = 1;
  const int32_t color_mode = color_ != 0 ? 3 : 0;
  const int32_t strategy =
      color_ == 0 && resolution_mode2_ == 0 && x_resolution_ != 1200 && y_resolution_ != 1200 ? kDitherWhenSmaller
                                                                                              : kScaleWhenSmaller;
  GDitherMatrix* matrix = strategy == kDitherWhenSmaller ? dither_ : nullptr;
  auto choose = [&]() -> EncoderChoice {
    if (as_pattern) return {std::make_unique<GRowPadFilter>(kPadMultiple), kNoCompression};
    switch (mode) {
      case 1:
      case 2: return {std::make_unique<GPackBitsRowEncoder>(kPadMultiple), kRunLength};
      case 4: return DeltaRow();
      case 8:
      case 16: return {std::make_unique<GAdaptiveRowEncoder>(kPadMultiple), kAdaptive};
      case 512:
        if (color_ != 0 && IsPhotoImage(bitmap, destination_in)) {
          return {std::make_unique<GJpegRowEncoder>(kPadMultiple), kJpeg};
        }
        return DeltaRow();
      default: return {std::make_unique<GRowPadFilter>(kPadMultiple), kNoCompression};
    }
  };
  EncoderChoice choice = choose();
  GRowFilter* encoder = choice.encoder.get();
  GShortRect destination = destination_in;
  std::unique_ptr<GRowPipeline> pipeline = MakeRasterRowPipeline(
      source, destination, clip, bitmap, color_mode, strategy, matrix, std::move(choice.encoder), false, kGray);
  if (!pipeline) return TakeStreamError();

  GShortRect bounds;
  pipeline->GetBounds(bounds);
  const int32_t width = Width(bounds), height = Height(bounds);

  // JPEG compresses the whole image at once; an image it cannot take goes as delta rows.
  std::unique_ptr<uint8_t[]> jpeg;
  uint32_t jpeg_bytes = 0;
  if (choice.mode == kJpeg) {
    auto* jpeg_encoder = static_cast<GJpegRowEncoder*>(encoder);
    const uint64_t area = static_cast<uint64_t>(width > 0 ? width : 0) * (height > 0 ? height : 0) * 3;
    if (area > 0 && area <= 0x7FFFFFFF) jpeg.reset(new (std::nothrow) uint8_t[area]);
    bool done = false;
    if (jpeg) {
      jpeg_encoder->SetOutput(std::span<uint8_t>(jpeg.get(), static_cast<size_t>(area)));
      int16_t index = 0;
      int32_t length = 0;
      uint8_t repeat = 1, covered = 1;
      pipeline->NextRow(jpeg.get(), index, length, repeat, covered);
      jpeg_bytes = jpeg_encoder->GetOutputSize();
      done = !jpeg_encoder->Failed() && jpeg_bytes > 0;
    }
    if (!done) {
      jpeg.reset();
      choice = DeltaRow();
      encoder = choice.encoder.get();
      destination = destination_in;
      pipeline = MakeRasterRowPipeline(source, destination, clip, bitmap, color_mode, strategy, matrix,
                                       std::move(choice.encoder), false, kGray);
      if (!pipeline) return TakeStreamError();
      pipeline->GetBounds(bounds);
    }
  }
  const uint16_t source_width = static_cast<uint16_t>(Width(bounds));
  const uint16_t source_height = static_cast<uint16_t>(Height(bounds));
  const uint8_t bits = pipeline->GetBitsPerPixel();
  const uint8_t color_depth = ColorDepthOf(bits);

  // The colour space, and with it whether the pixels index a palette.
  const GPaletteTable* palette = pipeline->GetPalette();
  uint8_t mapping = 0;
  if (palette == nullptr || bits == 24 || bits > 8) {
    XLOpSetColorSpace(s, color_ != 0 ? 2 : 1);
  } else {
    const uint32_t entries = 1u << bits;
    const uint32_t per_entry = color_ != 0 ? 3 : 1;
    std::vector<uint8_t> data(entries * per_entry, 0);
    for (uint32_t i = 0; i < entries && i < palette->GetCount(); ++i) {
      const GColor* color = palette->At(i);
      if (color == nullptr) continue;
      const GRGBColor rgb = color->AsRGBColor();
      if (per_entry == 3) {
        data[i * 3] = rgb.GetRed();
        data[i * 3 + 1] = rgb.GetGreen();
        data[i * 3 + 2] = rgb.GetBlue();
      } else {
        data[i] = static_cast<uint8_t>(kGray(rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue()) & 0xFF);
      }
    }
    XLOpSetColorSpacePalette(s, color_ != 0 ? 2 : 1, 2, data.data(), static_cast<uint16_t>(data.size()));
    mapping = 1;
  }

  XLOpSetCursor_SInt16(s, destination.left, destination.top);
  const auto dest_width = static_cast<uint16_t>(Width(destination));
  const auto dest_height = static_cast<uint16_t>(Height(destination));
  if (as_pattern) {
    XLOpBeginRastPattern_UInt16(s, mapping, color_depth, source_width, source_height, dest_width, dest_height,
                                pattern_id, 0);
  } else {
    XLOpBeginImage_UInt16(s, mapping, color_depth, source_width, source_height, dest_width, dest_height);
  }

  auto read_block = [&](uint16_t start, uint16_t lines, uint8_t compress, const uint8_t* data, uint32_t count) {
    if (as_pattern) {
      XLOpReadRastPattern_UInt16(s, start, lines, compress);
    } else {
      XLOpReadImage_UInt16(s, start, lines, compress);
    }
    XLWriteDataLength(s, count);
    XLWriteRawBytes(s, data, count);
  };

  if (jpeg) {
    read_block(0, source_height, kJpeg, jpeg.get(), jpeg_bytes);
  } else {
    const int32_t max_row = pipeline->GetMaxRowBytes() > 0 ? pipeline->GetMaxRowBytes() : 1;
    int64_t capacity = kBlockBytes;
    while (capacity < max_row) capacity *= 2;
    if (choice.mode == kAdaptive) static_cast<GAdaptiveRowEncoder*>(encoder)->ResetSeedRow();
    std::vector<uint8_t> row(static_cast<size_t>(max_row));
    std::vector<uint8_t> block;
    block.reserve(static_cast<size_t>(capacity));
    int32_t lines = 0;
    int32_t pending = 0;  // lines the held row still stands for
    int32_t row_length = 0;
    int32_t row_covers = 1;
    bool ended = false;
    while (lines < source_height && !ended) {
      const int32_t first_line = lines;
      block.clear();
      do {
        if (pending == 0) {
          int16_t index = 0;
          uint8_t repeat = 1, covered = 1;
          row_length = 0;
          pipeline->NextRow(row.data(), index, row_length, repeat, covered);
          if (row_length <= 0 || row_length > max_row) {
            ended = true;
            break;
          }
          pending = repeat > 0 ? repeat : 1;
          row_covers = covered > 0 ? covered : 1;
        }
        block.insert(block.end(), row.begin(), row.begin() + row_length);
        lines += row_covers;
        pending = pending > row_covers ? pending - row_covers : 0;
      } while (lines < source_height && static_cast<int64_t>(block.size()) + max_row <= capacity);
      if (lines > first_line && !block.empty()) {
        const int32_t last = lines < source_height ? lines : source_height;
        read_block(static_cast<uint16_t>(first_line), static_cast<uint16_t>(last - first_line), choice.mode,
                   block.data(), static_cast<uint32_t>(block.size()));
      }
    }
  }

  if (as_pattern) {
    XLOpEndRastPattern(s);
  } else {
    XLOpEndImage(s);
  }
  return TakeStreamError();
}

int GOstrel::DefineRasterPattern(const GBitmap& pattern, bool hatch, bool hatch_like, int16_t pattern_id) {
  if (pattern.IsNull()) return 0;
  const GShortRect bounds = pattern.GetBounds();
  const int32_t width = Width(bounds), height = Height(bounds);
  if (width == 0 || height == 0) return 0;
  const int32_t k = hatch || (pattern_scaling_ != 0 && !hatch_like) ? y_resolution_ / 150 : 1;
  const int32_t side = width * k < height * k ? width * k : height * k;
  const GShortRect destination{0, 0, static_cast<int16_t>(side), static_cast<int16_t>(side)};
  GBitmap bitmap = pattern;
  WriteRasterImage(&bitmap, nullptr, destination, bounds, 1, pattern_id);
  return 1;
}

int16_t GOstrel::SelectRasterPaint(bool as_pen, const GBitmap& pattern, bool hatch, bool hatch_like) {
  XLStream* s = stream_.get();
  (as_pen ? pen_kind_ : brush_kind_) = hatch_like ? 1 : 2;
  constexpr int16_t kPatternId = 1;
  if (DefineRasterPattern(pattern, hatch, hatch_like, kPatternId) != 0) {
    if (as_pen) {
      XLOpSetPenSourcePattern(s, kPatternId);
    } else {
      XLOpSetBrushSourcePattern(s, kPatternId);
    }
  } else if (as_pen) {
    XLOpSetPenSourceNull(s, 0);
  } else {
    XLOpSetBrushSourceNull(s, 0);
  }
  return 0;
}

// The raster paint arrives with the graphics library; until its class is declared to the back-end, its
// visits and pattern definition find nothing to read and define no pattern. Once it is, they read the
// paint's pattern bitmap and flags and call SelectRasterPaint and the bitmap form of DefineRasterPattern.
int16_t GOstrel::VisitRasterPaintAsPen(GRasterPaint*) { return 0; }
int16_t GOstrel::VisitRasterPaintAsBrush(GRasterPaint*) { return 0; }
int GOstrel::DefineRasterPattern(GRasterPaint*, int16_t) { return 0; }
