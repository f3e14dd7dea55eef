// Raster images and patterns of the PCL XL back-end: the raster hook cuts an image to the page and the
// clip, the rows come from the raster row pipeline with the encoder the raster mode asks for, and the
// image or pattern goes out as BeginImage / ReadImage blocks / EndImage (or the raster-pattern operators).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/codecs.h"
#include "core/trace.h"
#include "core/state.h"
#include "graphics/bitmap.h"
#include "graphics/bundle.h"
#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/gray.h"
#include "graphics/palette.h"
#include "graphics/raster.h"
#include "graphics/rpaint.h"
#include "graphics/transform.h"
#include "pclxl/jpegenc.h"
#include "pclxl/ostrel.h"
#include "pclxl/rowenc.h"
#include "pclxl/rowpipe.h"
#include "pclxl/xlops.h"
#include "runtime/drvrsrvr.h"
#include "runtime/media.h"

namespace {

// A block holds about this many bytes, more only when a single row needs it.
constexpr int32_t kBlockBytes = 16384;
// Rows are padded to this multiple by every encoder.
constexpr uint16_t kPadMultiple = 4;

// The job's grey routine.
constexpr GGrayFunction kGray = &GGrayConverter::GrayLuminance;

int32_t Width(const GShortRect& r) { return int32_t{r.right} - r.left; }
int32_t Height(const GShortRect& r) { return int32_t{r.bottom} - r.top; }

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
    DRV_TRACE("PCL XL: compressed bitmap refused (length %u); its data is sent as it stands", length);
    return bitmap;
  }
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 4), bitmap.GetDataSize() - 4));
  std::ostringstream out;
  GLzwCodec codec;
  std::string pixels;
  if (codec.Decode(in, out, length) != 0) pixels = std::move(out).str();
  if (pixels.size() != length) {
    DRV_TRACE("PCL XL: compressed bitmap does not decode to its %u bytes; its data is sent as it stands", length);
    return bitmap;
  }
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

XLColorDepth ColorDepthOf(uint8_t bits_per_pixel) {
  switch (bits_per_pixel) {
    case 1: return XLColorDepth::Bits1;
    case 4: return XLColorDepth::Bits4;
    case 8:
    case 24: return XLColorDepth::Bits8;
    default: return static_cast<XLColorDepth>(bits_per_pixel);
  }
}

// The compression each raster mode asks for; other modes send rows unencoded. JPEG is for colour
// photographs only, other images of that mode go as delta rows.
struct RasterModeEncoding {
  int32_t raster_mode;
  XLCompressMode compression;
};
constexpr RasterModeEncoding kEncodingByRasterMode[] = {
    {1, XLCompressMode::RunLength}, {2, XLCompressMode::RunLength}, {4, XLCompressMode::DeltaRow},
    {8, XLCompressMode::Adaptive},  {16, XLCompressMode::Adaptive}, {512, XLCompressMode::Jpeg},
};

XLCompressMode CompressionOfRasterMode(int32_t raster_mode) {
  for (const RasterModeEncoding& e : kEncodingByRasterMode) {
    if (e.raster_mode == raster_mode) return e.compression;
  }
  return XLCompressMode::None;
}

// The last stage of the row pipeline for a compression.
std::unique_ptr<GRowFilter> MakeEncoder(XLCompressMode compression) {
  switch (compression) {
    case XLCompressMode::RunLength: return std::make_unique<GPackBitsRowEncoder>(kPadMultiple);
    case XLCompressMode::DeltaRow: return std::make_unique<GDeltaRowEncoder>(kPadMultiple, false, true);
    case XLCompressMode::Adaptive: return std::make_unique<GAdaptiveRowEncoder>(kPadMultiple);
    case XLCompressMode::Jpeg: return std::make_unique<GJpegRowEncoder>(kPadMultiple);
    case XLCompressMode::None: break;
  }
  return std::make_unique<GRowPadFilter>(kPadMultiple);
}

// The colour-space palette of an indexed image: 1 << bits entries, RGB triples in colour, grey levels
// otherwise; entries the palette lacks stay 0.
std::vector<uint8_t> PaletteData(const GPaletteTable& palette, uint8_t bits, bool colour) {
  const uint32_t entries = 1u << bits;
  const uint32_t per_entry = colour ? 3 : 1;
  std::vector<uint8_t> data(entries * per_entry, 0);
  for (uint32_t i = 0; i < entries && i < palette.GetCount(); ++i) {
    const GColor* color = palette.At(i);
    if (color == nullptr) continue;
    const GRGBColor rgb = color->AsRGBColor();
    if (colour) {
      data[i * 3] = rgb.GetRed();
      data[i * 3 + 1] = rgb.GetGreen();
      data[i * 3 + 2] = rgb.GetBlue();
    } else {
      data[i] = static_cast<uint8_t>(kGray(rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue()) & 0xFF);
    }
  }
  return data;
}

// Runs the JPEG encoder at the end of the pipeline over the whole image, into the output area: the
// compressed image as one block, or none when it cannot be sent that way.
std::optional<std::span<const uint8_t>> CompressJpeg(GRowPipeline& pipeline, GJpegRowEncoder& encoder,
                                                     GJpegOutputArea& area, int32_t width, int32_t height) {
  const uint64_t size = static_cast<uint64_t>(width > 0 ? width : 0) * (height > 0 ? height : 0) * 3;
  if (size == 0 || size > area.GetLimit()) {
    DRV_TRACE("PCL XL: JPEG refused for a %dx%d image: no output area of %llu bytes (limit %zu)", width,
              height, static_cast<unsigned long long>(size), area.GetLimit());
    return std::nullopt;
  }
  const std::span<uint8_t> output = area.Reserve(static_cast<size_t>(size));
  if (output.empty()) {
    DRV_TRACE("PCL XL: JPEG refused for a %dx%d image: no memory for %llu output bytes", width, height,
              static_cast<unsigned long long>(size));
    return std::nullopt;
  }
  encoder.SetOutput(output);
  pipeline.NextRow(output.data());
  const uint32_t bytes = encoder.GetOutputSize();
  if (encoder.Failed() || bytes == 0) {
    DRV_TRACE("PCL XL: JPEG compression of a %dx%d image failed", width, height);
    return std::nullopt;
  }
  return std::span<const uint8_t>(output.data(), bytes);
}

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
  GShortRect rect;
  if (!RasterVisibleArea(current_media_, *graphic, rect)) return TakeStreamError();
  GClipToSingleRectangle cut(rect, GClip::kInside, GClip::kWinding, attrid::kClipKey);
  GShortRect source, destination;
  graphic->ClipRectangles(&cut, source, destination);
  int16_t result = 0;
  if (Width(source) != 0 && Height(source) != 0 && Width(destination) != 0 && Height(destination) != 0) {
    GBitmap bitmap = graphic->GetBitmap();
    // A pre-scaled raster is in the page's device units: it is drawn under the page's CTM without the
    // scale, which comes back after it. The CTM is the one the printer holds, which a filter that
    // places the page may have sent in a state of its own.
    float sx = 1.0f, sy = 1.0f;
    page_ctm_.GetScale(sx, sy);
    const GTransformAttribute ctm = page_ctm_;
    const GTransformAttribute* unscaled = graphic->IsPreScaled() != 0 && (sx != 1.0f || sy != 1.0f) ? &ctm : nullptr;
    if (unscaled != nullptr) WritePageTransform(*unscaled, false);
    // A pre-scaled raster is a band of the page the driver drew itself.
    result = WriteRasterImage(&bitmap, &cut, destination, source, false, 0, graphic->IsPreScaled() != 0);
    if (unscaled != nullptr) WritePageTransform(*unscaled, true);
  }
  return result != 0 ? result : TakeStreamError();
}

XLCompressMode GOstrel::ChooseCompression(bool as_pattern, bool band, const GBitmap& bitmap,
                                          const GShortRect& destination) {
  if (as_pattern) return XLCompressMode::None;
  int32_t mode = raster_mode_;
  if (mode != 0 && mode != 1 && !HasProtocolClass(2, 1)) mode = 1;
  XLCompressMode compression = CompressionOfRasterMode(mode);
  // A band is the page's own flat colours and edges, which JPEG would shift and ring: it goes as delta
  // rows unless the job asks for the most compression. Every other image is JPEG when it is a colour
  // photograph.
  const bool lossless = band && raster_setting_ != kMostCompression;
  if (compression == XLCompressMode::Jpeg && (lossless || !(color_ != 0 && IsPhotoImage(bitmap, destination)))) {
    compression = XLCompressMode::DeltaRow;
  }
  return compression;
}

XLColorMapping GOstrel::WriteImageColorSpace(const GPaletteTable* palette, uint8_t bits) {
  XLStream* s = stream_.get();
  const XLColorSpace space = color_ != 0 ? XLColorSpace::RGB : XLColorSpace::Gray;
  if (palette == nullptr || bits == 24 || bits > 8) {
    XLOpSetColorSpace(s, space);
    return XLColorMapping::Direct;
  }
  const std::vector<uint8_t> data = PaletteData(*palette, bits, color_ != 0);
  XLOpSetColorSpacePalette(s, space, XLColorDepth::Bits8, data.data(), static_cast<uint16_t>(data.size()));
  return XLColorMapping::Indexed;
}

void GOstrel::WriteRasterBlock(bool as_pattern, uint16_t start, uint16_t lines, XLCompressMode compression,
                               std::span<const uint8_t> data) {
  XLStream* s = stream_.get();
  if (as_pattern) {
    XLOpReadRastPattern_UInt16(s, start, lines, compression);
  } else {
    XLOpReadImage_UInt16(s, start, lines, compression);
  }
  XLWriteDataLength(s, static_cast<uint32_t>(data.size()));
  XLWriteRawBytes(s, data.data(), static_cast<uint32_t>(data.size()));
}

void GOstrel::WriteRowBlocks(GRowPipeline& pipeline, GRowFilter& encoder, XLCompressMode compression,
                             bool as_pattern, int32_t height) {
  const int32_t max_row = pipeline.GetMaxRowBytes() > 0 ? pipeline.GetMaxRowBytes() : 1;
  int64_t capacity = kBlockBytes;
  while (capacity < max_row) capacity *= 2;
  if (compression == XLCompressMode::Adaptive) static_cast<GAdaptiveRowEncoder&>(encoder).ResetSeedRow();
  std::vector<uint8_t> row(static_cast<size_t>(max_row));
  std::vector<uint8_t> block;
  block.reserve(static_cast<size_t>(capacity));
  int32_t lines = 0;
  int32_t pending = 0;  // lines the held row still stands for
  int32_t row_length = 0;
  int32_t row_covers = 1;
  bool ended = false;
  while (lines < height && !ended) {
    const int32_t first_line = lines;
    block.clear();
    do {
      if (pending == 0) {
        const std::optional<GRowInfo> next = pipeline.NextRow(row.data());
        row_length = next ? next->length : 0;
        if (row_length <= 0 || row_length > max_row) {
          ended = true;
          break;
        }
        pending = next->repeat > 0 ? next->repeat : 1;
        row_covers = next->covered > 0 ? next->covered : 1;
      }
      block.insert(block.end(), row.begin(), row.begin() + row_length);
      lines += row_covers;
      pending = pending > row_covers ? pending - row_covers : 0;
    } while (lines < height && static_cast<int64_t>(block.size()) + max_row <= capacity);
    if (lines > first_line && !block.empty()) {
      const int32_t last = lines < height ? lines : height;
      WriteRasterBlock(as_pattern, static_cast<uint16_t>(first_line), static_cast<uint16_t>(last - first_line),
                       compression, block);
    }
  }
}

int16_t GOstrel::WriteRasterImage(GBitmap* bitmap_in, GClip* clip, const GShortRect& destination_in,
                                  const GShortRect& source, bool as_pattern, int16_t pattern_id, bool band) {
  if (bitmap_in == nullptr || bitmap_in->IsNull()) return 0;
  XLStream* s = stream_.get();
  const GBitmap bitmap = Decompressed(*bitmap_in);

  const int32_t color_mode = color_ != 0 ? 3 : 0;
  const GRowStrategy strategy =
      color_ == 0 && resolution_mode2_ == 0 && x_resolution_ != 1200 && y_resolution_ != 1200 ? kDitherWhenSmaller
                                                                                              : kScaleWhenSmaller;
  GDitherMatrix* matrix = strategy == kDitherWhenSmaller ? dither_ : nullptr;
  XLCompressMode compression = ChooseCompression(as_pattern, band, bitmap, destination_in);
  // The pipeline ends in the encoder of the compression; the destination becomes its clipped part.
  GShortRect destination;
  GRowFilter* encoder = nullptr;
  auto make_pipeline = [&]() {
    std::unique_ptr<GRowFilter> last = MakeEncoder(compression);
    encoder = last.get();
    const GRasterPlacement placement{source, destination_in, clip, color_mode, strategy, matrix, false, kGray};
    GRasterRows rows = MakeRasterRowPipeline(bitmap, placement, std::move(last));
    destination = rows.destination;
    std::unique_ptr<GRowPipeline> made = std::move(rows.pipeline);
    if (!made) DRV_TRACE("PCL XL: no row pipeline for a raster image; nothing sent");
    return made;
  };
  std::unique_ptr<GRowPipeline> pipeline = make_pipeline();
  if (!pipeline) return TakeStreamError();
  GShortRect bounds;
  pipeline->GetBounds(bounds);

  // JPEG compresses the whole image into one block; an image it cannot take goes as delta rows.
  std::optional<std::span<const uint8_t>> jpeg_block;
  if (compression == XLCompressMode::Jpeg) {
    auto& jpeg = static_cast<GJpegRowEncoder&>(*encoder);
    GDriverServer* server = workers_set_ ? nullptr : GetDriverServer();
    jpeg.SetStrips(workers_set_ ? workers_ : server != nullptr ? server->GetWorkers() : nullptr, &jpeg_strips_);
    jpeg_block = CompressJpeg(*pipeline, jpeg, jpeg_area_, Width(bounds),
                              Height(bounds));
    if (!jpeg_block) {
      DRV_TRACE("PCL XL: JPEG falls back to delta rows");
      compression = XLCompressMode::DeltaRow;
      pipeline = make_pipeline();
      if (!pipeline) return TakeStreamError();
      pipeline->GetBounds(bounds);
    }
  }
  const auto source_width = static_cast<uint16_t>(Width(bounds));
  const auto source_height = static_cast<uint16_t>(Height(bounds));
  const uint8_t bits = pipeline->GetBitsPerPixel();

  const XLColorMapping mapping = WriteImageColorSpace(pipeline->GetPalette(), bits);
  XLOpSetCursor_SInt16(s, destination.left, destination.top);
  const auto dest_width = static_cast<uint16_t>(Width(destination));
  const auto dest_height = static_cast<uint16_t>(Height(destination));
  if (as_pattern) {
    XLOpBeginRastPattern_UInt16(s, mapping, ColorDepthOf(bits), source_width, source_height, dest_width,
                                dest_height, pattern_id, XLPatternPersistence::Temporary);
  } else {
    XLOpBeginImage_UInt16(s, mapping, ColorDepthOf(bits), source_width, source_height, dest_width, dest_height);
  }
  if (jpeg_block) {
    WriteRasterBlock(as_pattern, 0, source_height, XLCompressMode::Jpeg, *jpeg_block);
  } else {
    WriteRowBlocks(*pipeline, *encoder, compression, as_pattern, source_height);
  }
  if (as_pattern) {
    XLOpEndRastPattern(s);
  } else {
    XLOpEndImage(s);
  }
  return TakeStreamError();
}

bool GOstrel::DefineRasterPattern(const GBitmap& pattern, bool hatch, bool hatch_like, int16_t pattern_id) {
  if (pattern.IsNull()) return false;
  const GShortRect bounds = pattern.GetBounds();
  const int32_t width = Width(bounds), height = Height(bounds);
  if (width == 0 || height == 0) return false;
  const int32_t k = hatch || (pattern_scaling_ != 0 && !hatch_like) ? y_resolution_ / kPatternResolution : 1;
  const int32_t side = width * k < height * k ? width * k : height * k;
  const GShortRect destination{0, 0, static_cast<int16_t>(side), static_cast<int16_t>(side)};
  GBitmap bitmap = pattern;
  WriteRasterImage(&bitmap, nullptr, destination, bounds, true, pattern_id, false);
  return true;
}

int16_t GOstrel::SelectRasterPaint(bool as_pen, const GBitmap& pattern, bool hatch, bool hatch_like) {
  XLStream* s = stream_.get();
  (as_pen ? pen_kind_ : brush_kind_) = hatch_like ? GOstrelPaintKind::kHatch : GOstrelPaintKind::kPattern;
  constexpr int16_t kPatternId = 1;
  if (DefineRasterPattern(pattern, hatch, hatch_like, kPatternId)) {
    if (as_pen) {
      XLOpSetPenSourcePattern(s, kPatternId);
    } else {
      XLOpSetBrushSourcePattern(s, kPatternId);
    }
  } else if (as_pen) {
    XLOpSetPenSourceNull(s);
  } else {
    XLOpSetBrushSourceNull(s);
  }
  return 0;
}

// A raster paint selects its pattern bitmap, read with its hatch flags, as the pen's or the brush's source.
int16_t GOstrel::VisitRasterPaintAsPen(GRasterPaint* paint) {
  if (paint == nullptr) return 0;
  return SelectRasterPaint(true, paint->GetBitmap(), paint->IsHatch() != 0, paint->IsHatchLike() != 0);
}

int16_t GOstrel::VisitRasterPaintAsBrush(GRasterPaint* paint) {
  if (paint == nullptr) return 0;
  return SelectRasterPaint(false, paint->GetBitmap(), paint->IsHatch() != 0, paint->IsHatchLike() != 0);
}

bool GOstrel::DefineRasterPattern(GRasterPaint* paint, int16_t pattern_id) {
  if (paint == nullptr) return false;
  return DefineRasterPattern(paint->GetBitmap(), paint->IsHatch() != 0, paint->IsHatchLike() != 0, pattern_id);
}
