// Raster images and patterns of the PCL 5e back-end: the raster hook cuts an image to the page and the
// clip (once per rectangle of a clip made of several), the rows come from the raster row pipeline with
// the encoder the colour mode and the row size ask for, and the image goes out as PCL raster graphics in
// chunks of at most 32512 bytes. Patterns go out as user-defined patterns with unencoded rows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/codecs.h"
#include "core/state.h"
#include "core/trace.h"
#include "graphics/bitmap.h"
#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/gray.h"
#include "graphics/palette.h"
#include "graphics/raster.h"
#include "graphics/transform.h"
#include "pclxl/rowenc.h"
#include "pclxl/rowpipe.h"
#include "pdl/pcl5e.h"
#include "printer/jobctl.h"

namespace {

constexpr GGrayFunction kGray = &GGrayConverter::GrayLuminance;
// Room for the "ESC * b <n> W" ahead of a row.
constexpr int32_t kRowHeaderRoom = 16;

int32_t Width(const GShortRect& r) { return int32_t{r.right} - r.left; }
int32_t Height(const GShortRect& r) { return int32_t{r.bottom} - r.top; }
bool IsEmpty(const GShortRect& r) { return Width(r) <= 0 || Height(r) <= 0; }

int16_t Clamp16(double v) {
  if (!(v == v)) return 0;
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int16_t>(v);
}

GShortRect Ordered(int16_t a, int16_t b, int16_t c, int16_t d) {
  return {std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d)};
}

// A bitmap stored as its decoded size and an LZW code stream, decoded into a bitmap of the same bounds,
// depth and palette. The bitmap itself when it is not stored that way; none when its size does not
// match its geometry or its data does not decode.
std::optional<GBitmap> Decoded(const GBitmap& bitmap) {
  if (!bitmap.IsCompressed()) return bitmap;
  if (bitmap.GetBits() == nullptr || bitmap.GetDataSize() < 4) return std::nullopt;
  const uint8_t* data = bitmap.GetBits();
  const uint32_t length = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                          uint32_t{data[3]} << 24;
  const GShortRect bounds = bitmap.GetBounds();
  const uint32_t depth = bitmap.GetBitsPerPixel();
  const uint64_t row_bytes = ((static_cast<uint64_t>(std::max(Width(bounds), 0)) * depth + 31) / 32) * 4;
  const uint64_t expected = row_bytes * static_cast<uint64_t>(std::max(Height(bounds), 0));
  if (length == 0 || length > GLzwCodec::kDefaultDecodeLimit || expected == 0 || expected > length) {
    DRV_TRACE("PCL 5e: compressed bitmap of %u bytes does not fit its geometry; not printed", length);
    return std::nullopt;
  }
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 4), bitmap.GetDataSize() - 4));
  std::ostringstream out;
  GLzwCodec codec;
  std::string pixels;
  if (codec.Decode(in, out, length) != 0) pixels = std::move(out).str();
  if (pixels.size() != length) {
    DRV_TRACE("PCL 5e: compressed bitmap does not decode to its %u bytes; not printed", length);
    return std::nullopt;
  }
  GBitmapDescription d;
  d.owns = 0;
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
  if (decoded.IsNull()) return std::nullopt;
  decoded.MakeOwned();
  return decoded;
}

enum class RowCompression { kRaw, kPackBits, kAdaptive, kDelta };

// A two-colour pattern drawn into a cell of width x height dots that has fewer dots than the pattern has
// pixels along a side. A dot sampled from one pixel keeps or loses a hatch's lines by where the samples
// fall (a diagonal cross in two by two dots comes out solid, a plain cross as paper); here each dot
// takes the colour of which its part of the pattern holds a larger share than the whole pattern does,
// so every line keeps dots where it runs and the cell stays a hatch. A dot whose part holds just the
// pattern's share takes the two colours in turn, as a checkerboard. None when the pattern is not one
// bit per pixel or its rows cannot be read.
std::optional<GBitmap> ReducedTwoColourPattern(const GBitmap& pattern, int32_t width, int32_t height) {
  if (pattern.IsNull() || pattern.GetBitsPerPixel() != 1 || width <= 0 || height <= 0) return std::nullopt;
  const GShortRect bounds = pattern.GetBounds();
  const int32_t w = Width(bounds), h = Height(bounds);
  if (w <= 0 || h <= 0) return std::nullopt;
  // The pattern's pixels, one byte each, 1 for a pixel of the first colour (index 0).
  std::vector<uint8_t> first(static_cast<size_t>(w) * static_cast<size_t>(h));
  std::vector<uint8_t> row(static_cast<size_t>(w + 7) / 8);
  int64_t count = 0;
  for (int32_t y = 0; y < h; ++y) {
    if (pattern.GetScanline(row, 0, w, y, GBitmap::kBgr) == 0) return std::nullopt;
    for (int32_t x = 0; x < w; ++x) {
      const bool is_first = ((row[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1) == 0;
      first[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = is_first ? 1 : 0;
      count += is_first ? 1 : 0;
    }
  }
  // In units of 1/height of a pixel down and 1/width across, pixel row r spans [r * height, (r + 1) *
  // height) and dot row i spans [i * h, (i + 1) * h): a dot's part of the pattern is h * w such units,
  // the pattern's share of the first colour is count / (w * h), so the dot's share exceeds it exactly
  // when the first colour's units in the dot exceed count.
  const auto overlap = [](int64_t pixel, int64_t pixel_size, int64_t dot, int64_t dot_size) {
    return std::max<int64_t>(0, std::min((pixel + 1) * pixel_size, (dot + 1) * dot_size) -
                                    std::max(pixel * pixel_size, dot * dot_size));
  };
  const uint32_t row_bytes = ((static_cast<uint32_t>(width) + 31) / 32) * 4;
  std::vector<uint8_t> pixels(static_cast<size_t>(row_bytes) * static_cast<size_t>(height), 0);
  for (int32_t i = 0; i < height; ++i) {
    const int32_t r0 = static_cast<int32_t>(int64_t{i} * h / height);
    const int32_t r1 = static_cast<int32_t>(std::min<int64_t>(h, (int64_t{i + 1} * h + height - 1) / height));
    for (int32_t j = 0; j < width; ++j) {
      const int32_t c0 = static_cast<int32_t>(int64_t{j} * w / width);
      const int32_t c1 = static_cast<int32_t>(std::min<int64_t>(w, (int64_t{j + 1} * w + width - 1) / width));
      int64_t units = 0;
      for (int32_t r = r0; r < r1; ++r) {
        const int64_t down = overlap(r, height, i, h);
        if (down == 0) continue;
        for (int32_t c = c0; c < c1; ++c)
          if (first[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(c)] != 0)
            units += down * overlap(c, width, j, w);
      }
      const bool take_first = units > count || (units == count && (i + j) % 2 == 0);
      if (!take_first)
        pixels[static_cast<size_t>(i) * row_bytes + static_cast<size_t>(j / 8)] |= static_cast<uint8_t>(0x80 >> (j % 8));
    }
  }
  GBitmapDescription d;
  d.owns = 0;
  d.pixels = pixels.data();
  d.data_size = static_cast<uint32_t>(pixels.size());
  d.alignment = 4;
  d.right = static_cast<int16_t>(width);
  d.bottom = static_cast<int16_t>(height);
  d.bits_per_pixel = 1;
  if (const GPaletteTable* palette = pattern.GetPalette()) d.palette = new GPaletteTable(*palette);
  GBitmap reduced(d);
  if (reduced.IsNull()) return std::nullopt;
  reduced.MakeOwned();
  return reduced;
}

}  // namespace

int16_t GPcl5e::DrawRaster(GRasterGraphic* graphic) {
  if (graphic == nullptr) return TakePendingError();
  GState* sub = GetSubState(attrid::kGraphicState);
  auto* clip = sub != nullptr ? dynamic_cast<GClip*>(sub->FindIsA(GClip::kClassId)) : nullptr;
  auto draw_once = [&](GClip* c) -> int16_t {
    LeaveGL2(kRestoreSourceTransparency | kRestorePatternTransparency | kRestoreRasterOperation);
    const PageTransform transform = CurrentPageTransform();
    const float sx = transform.sx, sy = transform.sy;
    const GShortPoint offset = transform.offset;
    const GShortPoint origin = current_media_ != nullptr ? current_media_->GetPrintableOrigin() : GShortPoint{0, 0};
    const GShortSize printable =
        current_media_ != nullptr ? current_media_->GetPrintableSize() : GShortSize{32767, 32767};
    const bool prescaled = graphic->IsPreScaled() != 0;
    GShortRect page;
    if (prescaled) {
      const int32_t l = origin.x - offset.x, t = origin.y - offset.y;
      page = Ordered(Clamp16(l), Clamp16(t), Clamp16(static_cast<double>(l) + printable.width),
                     Clamp16(static_cast<double>(t) + printable.height));
    } else {
      page = Ordered(Clamp16(origin.x - offset.x), Clamp16(origin.y - offset.y),
                     Clamp16(static_cast<double>(static_cast<float>(printable.width) / sx) - offset.x + origin.x),
                     Clamp16(static_cast<double>(static_cast<float>(printable.height) / sy) - offset.y + origin.y));
    }
    GShortRect rect = page;
    GShortRect bounds;
    if (c != nullptr && c->GetExterior() != GClip::kOutside && c->GetBounds(bounds) != 0) {
      rect = bounds.Intersect(page);
      if (IsEmpty(rect)) return 0;
    }
    GClipToSingleRectangle cut(rect, GClip::kInside, GClip::kWinding, attrid::kClipKey);
    GShortRect source, destination;
    graphic->ClipRectangles(&cut, source, destination);
    if (IsEmpty(source) || IsEmpty(destination)) return 0;
    auto to_device = [&](const GShortRect& r) {
      if (prescaled)
        return GShortRect{Clamp16(r.left + offset.x), Clamp16(r.top + offset.y), Clamp16(r.right + offset.x),
                          Clamp16(r.bottom + offset.y)};
      auto x = [&](int16_t v) { return Clamp16(offset.x + static_cast<double>(static_cast<float>(v) * sx)); };
      auto y = [&](int16_t v) { return Clamp16(offset.y + static_cast<double>(static_cast<float>(v) * sy)); };
      return GShortRect{x(r.left), y(r.top), x(r.right), y(r.bottom)};
    };
    destination = to_device(destination);
    // The PCL cursor reaches no point left of the logical page or above the top margin: the part of
    // the image there is cut off rather than the whole image moved.
    GShortRect device_clip = to_device(rect);
    device_clip.left = static_cast<int16_t>(std::max<int32_t>(device_clip.left, page_left_));
    device_clip.top = static_cast<int16_t>(std::max<int32_t>(device_clip.top, page_top_));
    if (IsEmpty(device_clip)) return 0;
    GBitmap bitmap = graphic->GetBitmap();
    GBitmap mask = graphic->GetMask();
    GClipToSingleRectangle single(device_clip, GClip::kInside, GClip::kWinding, attrid::kClipKey);
    return WriteRaster(&bitmap, destination, source, mask.IsNull() ? nullptr : &mask, false, 0, &single);
  };

  int16_t result = 0;
  auto* rectangles = dynamic_cast<GClipToRectangle*>(clip);
  if (rectangles != nullptr && rectangles->GetCount() >= 2) {
    for (uint32_t i = 0; i < rectangles->GetCount() && result == 0; ++i) {
      GClipToSingleRectangle one(rectangles->GetRectangle(i), rectangles->GetExterior(), GClip::kWinding,
                                 attrid::kClipKey);
      result = draw_once(&one);
    }
  } else {
    result = draw_once(clip);
  }
  const int16_t pending = TakePendingError();
  return result != 0 ? result : pending;
}

int16_t GPcl5e::WriteRaster(GBitmap* bitmap_in, const GShortRect& destination_in, const GShortRect& source,
                            GBitmap* mask, bool as_pattern, int16_t pattern_id, GClip* clip) {
  if (bitmap_in == nullptr || bitmap_in->IsNull() || IsEmpty(destination_in)) return 0;
  const std::optional<GBitmap> decoded = Decoded(*bitmap_in);
  if (!decoded) return 0;
  const GBitmap& bitmap = *decoded;
  const uint32_t depth = bitmap.GetBitsPerPixel();
  const bool colour = color_mode_ == GPcl5eColorMode::kColor;
  const bool grey = color_mode_ == GPcl5eColorMode::kGray;
  const bool mono = color_mode_ == GPcl5eColorMode::kMonochrome;
  const bool has_mask = mask != nullptr && !mask->IsNull();

  // Monochrome rows come out of the dither filter with 0 for black; PCL takes 1 for black, so the
  // encoder inverts them (the scanline itself is not inverted as well).
  const int32_t scanline_mode = colour ? 3 : grey ? 0 : has_mask ? 4 : 0;
  const bool invert = !(colour || grey) && !(has_mask && (depth == 1 || depth == 4));
  bool driver_scaling = mono || as_pattern;
  if (clip != nullptr) {
    GShortRect bounds;
    const bool has_bounds = clip->GetBounds(bounds) != 0;
    const GShortRect both = has_bounds ? bounds.Intersect(destination_in) : GShortRect{0, 0, 0, 0};
    const bool contains = has_bounds && both.left == destination_in.left && both.top == destination_in.top &&
                          both.right == destination_in.right && both.bottom == destination_in.bottom;
    if (clip->GetExterior() == GClip::kOutside || !contains) driver_scaling = true;
  }

  RowCompression compression = RowCompression::kRaw;
  if (as_pattern) {
    compression = RowCompression::kRaw;
  } else if (mono) {
    compression = RowCompression::kPackBits;
  } else {
    auto* controller = dynamic_cast<GJobController*>(GetOriginator());
    const bool rasterized = controller != nullptr && controller->IsRasterized(0) != 0;
    const int64_t row_bytes = static_cast<int64_t>(Width(destination_in)) * depth / 8;
    if (row_bytes <= kAdaptiveRowLimit && !rasterized) {
      compression = RowCompression::kAdaptive;
    } else if (depth == 1) {
      compression = RowCompression::kPackBits;
    } else {
      compression = RowCompression::kDelta;
    }
  }
  auto make_encoder = [&]() -> std::unique_ptr<GRowFilter> {
    switch (compression) {
      case RowCompression::kPackBits: return std::make_unique<GPackBitsRowEncoder>(1, invert);
      case RowCompression::kAdaptive: return std::make_unique<GAdaptiveRowEncoder>(1, invert);
      case RowCompression::kDelta: return std::make_unique<GDeltaRowEncoder>(1, invert, false);
      case RowCompression::kRaw: break;
    }
    return std::make_unique<GRowPadFilter>(1, invert);
  };
  std::unique_ptr<GRowFilter> last = make_encoder();
  GRowFilter* encoder = last.get();
  const GRasterPlacement placement{source, destination_in, clip, scanline_mode,
                                   mono ? kScaleAndDither : kScaleWhenSmaller,
                                   mono ? dither_ : nullptr, driver_scaling, kGray};
  GRasterRows rows = MakeRasterRowPipeline(bitmap, placement, std::move(last));
  if (!rows.pipeline) {
    DRV_TRACE("PCL 5e: no row pipeline for a raster image; nothing sent");
    return 0;
  }
  GRowPipeline& pipeline = *rows.pipeline;
  GShortRect out_rect;
  pipeline.GetBounds(out_rect);
  const int32_t W = Width(out_rect);
  const int32_t H = Height(out_rect);
  if (W <= 0 || H <= 0) return 0;
  const uint8_t bits = pipeline.GetBitsPerPixel();
  if (!mono) ConfigureImageData(pipeline.GetPalette(), bits, as_pattern);

  if (as_pattern) {
    LeaveGL2(0);
    if (mono) {
      Emit("#1b*c%fA%A0G#1b*c%fB7+8/iC*12+%A0W#14#00#01#00%fC%I2%fB%I2%fD%I2%fD%I2",
           {pattern_id, W, H, x_resolution_});
    } else {
      Emit("#1b*c%fA%A0G#1b*c%fBE*7+8/iC*8+%A0W#01#00%fE%H1#00%fC%I2%fB%I2", {pattern_id, W, H, 0, bits});
    }
  } else {
    const GShortRect& d = rows.destination;
    MoveCursorToDevice(d.left, d.top, true, true);
    if (raster_presentation_written_ == 0) {
      Emit("#1B*r0F");
      raster_presentation_written_ = 1;
    }
    if (mono) {
      Emit("#1B*r%fB%A0s1A", {0, W});
    } else if (driver_scaling) {
      Emit("#1B*r%fB%A0s%fC%A0t1A", {0, W, H});
    } else {
      Emit("#1B*t%f720D*A/%F1h%f720E*A/%F1V#1B*r%fB%A0s%fC%A0t3A",
           {x_resolution_, W, H, Width(destination_in), Height(destination_in)});
    }
    switch (compression) {
      case RowCompression::kPackBits: Emit("#1B*b2M"); break;
      case RowCompression::kAdaptive: Emit("#1B*b5M"); break;
      case RowCompression::kDelta: Emit("#1B*b3M"); break;
      case RowCompression::kRaw: break;
    }
  }

  // Rows gathered into chunks; each chunk goes out with one write.
  int32_t max_row = pipeline.GetMaxRowBytes() > 0 ? pipeline.GetMaxRowBytes() : 1;
  std::vector<uint8_t> row(static_cast<size_t>(max_row));
  std::vector<uint8_t> chunk;
  chunk.reserve(kRasterChunkBytes);
  uint8_t header[kRowHeaderRoom];
  const bool adaptive = compression == RowCompression::kAdaptive;
  auto* adaptive_encoder = adaptive ? static_cast<GAdaptiveRowEncoder*>(encoder) : nullptr;
  if (adaptive_encoder != nullptr) adaptive_encoder->ResetSeedRow();
  auto write_chunk = [&]() {
    if (chunk.empty()) return;
    if (adaptive) {
      Emit("#1B*b%fA%A0W", {static_cast<int32_t>(chunk.size())});
      adaptive_encoder->ResetSeedRow();
    }
    WriteBytes(chunk.data(), static_cast<uint32_t>(chunk.size()));
    chunk.clear();
  };
  const int32_t per_row = as_pattern || adaptive ? 0 : kRowHeaderRoom;
  // A PCL 5 transfer command carries one row: a row that stands for several lines goes out once per
  // line, in delta-row mode as an empty transfer that repeats the seed row. Adaptive blocks carry their
  // own duplicate-row counts.
  const bool delta = compression == RowCompression::kDelta;
  int32_t lines = 0;
  int32_t pending = 0;
  int32_t row_length = 0;
  int32_t covers = 1;
  bool repeat_of_row = false;
  while (lines < H) {
    if (pending == 0) {
      if (adaptive && !chunk.empty() &&
          static_cast<int64_t>(chunk.size()) + pipeline.GetMaxRowBytes() > kRasterChunkBytes) {
        write_chunk();
      }
      std::optional<GRowInfo> next = pipeline.NextRow(row.data());
      if (!next) break;
      row_length = next->length;
      if (row_length > max_row) {
        // The encoder asks for more room than it first said: a larger buffer, the row is lost and the
        // image ends here rather than reading past the buffer.
        DRV_TRACE("PCL 5e: encoded row of %d bytes exceeds the row buffer of %d", row_length, max_row);
        break;
      }
      // A delta row that equals the seed row encodes to nothing: an empty transfer repeats the seed.
      if (row_length < 0 || (row_length == 0 && !delta)) break;
      pending = std::max<int32_t>({next->repeat, next->covered, 1});
      covers = adaptive && next->covered > 0 ? next->covered : 1;
      repeat_of_row = false;
    }
    const int32_t sent = delta && repeat_of_row ? 0 : row_length;
    if (!chunk.empty() && static_cast<int64_t>(chunk.size()) + per_row + sent > kRasterChunkBytes) write_chunk();
    if (per_row != 0) {
      interpreter_.Select("#1B*b%fA%A0W");
      interpreter_.SetArgument(0, sent);
      const std::optional<uint32_t> n = interpreter_.Format(header);
      if (n) chunk.insert(chunk.end(), header, header + *n);
    }
    chunk.insert(chunk.end(), row.begin(), row.begin() + sent);
    repeat_of_row = true;
    lines += covers;
    pending = pending > covers ? pending - covers : 0;
  }
  write_chunk();
  if (!as_pattern) {
    Emit("#1B*rC");
    cursor_x_stale_ = 1;
    cursor_y_stale_ = 1;
  }
  return 0;
}

bool GPcl5e::DownloadPattern(const GBitmap& pattern, bool scale, bool refuse_scaling, int16_t pattern_id) {
  if (pattern.IsNull()) return false;
  const GShortRect bounds = pattern.GetBounds();
  if (IsEmpty(bounds)) return false;
  // A scaled pattern's pixel is a dot at kPatternResolution, as the other page languages print it. The
  // monochrome header states the job's resolution, so the pixel grows by the job's resolution over it;
  // the colour and grey header states none and the printer lays those patterns at
  // kUnstatedPatternResolution whatever the job's resolution, so the pixel grows by that over it.
  int32_t factor = 1;
  if (scale || (scale_patterns_ != 0 && !refuse_scaling)) {
    factor = color_mode_ == GPcl5eColorMode::kMonochrome ? y_resolution_ / kPatternResolution
                                                         : kUnstatedPatternResolution / kPatternResolution;
    if (factor < 1) factor = 1;
  }
  // The cells grow and shrink with the page's drawing (a scaled page, pages placed several to a sheet), as
  // the other page languages, which lay a pattern in the page's units, print them.
  // The cell follows the page's scale to the nearest dot, as the other page languages' printers lay
  // theirs, and keeps two dots a side at least: a cell of one dot prints solid or as paper.
  const PageTransform page = CurrentPageTransform();
  const int32_t side = std::min(Width(bounds) * factor, Height(bounds) * factor);
  const auto scaled = [side](float s) {
    const double dots = std::round(static_cast<double>(side) * std::fabs(static_cast<double>(s)));
    return Clamp16(std::max(dots, std::min(2.0, static_cast<double>(side))));
  };
  const GShortRect destination{0, 0, scaled(page.sx), scaled(page.sy)};
  GBitmap bitmap = pattern;
  GShortRect source = bounds;
  if (Width(destination) < Width(bounds) || Height(destination) < Height(bounds)) {
    // A cell smaller than the pattern: a two-colour pattern is drawn into it here, so that it stays a
    // hatch; the row pipeline samples any other.
    if (const std::optional<GBitmap> decoded = Decoded(pattern)) {
      if (std::optional<GBitmap> reduced =
              ReducedTwoColourPattern(*decoded, Width(destination), Height(destination))) {
        bitmap = std::move(*reduced);
        source = destination;
      }
    }
  }
  if (color_mode_ == GPcl5eColorMode::kColor && bitmap.GetBitsPerPixel() > 7) bitmap = bitmap.ReduceColors();
  if (bitmap.IsNull()) return false;
  WriteRaster(&bitmap, destination, source, nullptr, true, pattern_id, nullptr);
  return true;
}

void GPcl5e::ConfigureImageData(const GPaletteTable* palette_in, uint8_t bits, bool as_pattern) {
  if (color_mode_ == GPcl5eColorMode::kMonochrome) return;
  std::optional<GPaletteTable> grey_ramp;
  const GPaletteTable* palette = palette_in;
  if (bits == 8 && palette == nullptr) {
    std::vector<GRGBColor> levels;
    levels.reserve(256);
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      levels.emplace_back(v, v, v, uint8_t{255});
    }
    std::vector<const GColor*> entries;
    for (const GRGBColor& c : levels) entries.push_back(&c);
    grey_ramp.emplace(std::span<const GColor* const>(entries));
    palette = &*grey_ramp;
  }
  if ((bits == 1 || bits == 4 || bits == 8) && palette != nullptr) {
    LeaveGL2(0);
    const int32_t index = bits == 1 ? 0 : bits == 4 ? 1 : 2;
    const int32_t number = (as_pattern ? 7 : 4) + index;
    if (number != palette_) SetPalette(number);
    const bool same = image_palette_ != nullptr && image_palette_->Equals(palette);
    if (!same || number != palette_configured_) {
      image_palette_ = std::make_unique<GPaletteTable>(*palette);
      palette_configured_ = number;
      const uint32_t entries = 1u << bits;
      for (uint32_t i = 0; i < entries; ++i) {
        int32_t r = 0, g = 0, b = 0;
        if (i < palette->GetCount()) {
          if (const GColor* color = palette->At(i)) {
            const GRGBColor rgb = color->AsRGBColor();
            r = rgb.GetRed();
            g = rgb.GetGreen();
            b = rgb.GetBlue();
            if (color_mode_ == GPcl5eColorMode::kGray) r = g = b = kGray(r, g, b) & 0xFF;
          }
        }
        Emit("#1B*v%fA%A0a%fB%A0b%fC%A0c%fD%A0I", {r, g, b, static_cast<int32_t>(i)});
      }
    }
    return;
  }
  LeaveGL2(0);
  SetPalette(as_pattern ? 2 : 3);
}
