#include "pclxl/jpegenc.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/trace.h"
#include "core/workers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Rows of a generated image: depth 24 (RGB) or 8 bits, rowsGiven of its height rows delivered.
class ImageSource final : public GRowFilter {
 public:
  ImageSource(int16_t width, int16_t height, uint8_t depth, int32_t rowsGiven)
      : width_(width), height_(height), depth_(depth), rowsGiven_(rowsGiven) {}

  static uint8_t Pixel(int x, int y, int c) {
    // Smooth colour ramps: photo-like, no hard edges.
    return static_cast<uint8_t>(c == 0 ? 40 + x * 2 : c == 1 ? 40 + y * 3 : 60 + x + y);
  }

  std::optional<GRowInfo> NextRow(uint8_t* buffer) override {
    if (next_ >= rowsGiven_) return std::nullopt;
    const int bytesPerPixel = depth_ / 8;
    for (int x = 0; x < width_; ++x) {
      for (int c = 0; c < bytesPerPixel; ++c) buffer[x * bytesPerPixel + c] = Pixel(x, next_, c);
    }
    const GRowInfo row{static_cast<int16_t>(next_), width_ * bytesPerPixel, 1, 1};
    ++next_;
    return row;
  }
  int32_t GetMaxRowBytes() override { return width_ * depth_ / 8; }
  void GetBounds(GShortRect& rect) override { rect = GShortRect{10, 20, int16_t(10 + width_), int16_t(20 + height_)}; }
  uint8_t GetBitsPerPixel() override { return depth_; }

 private:
  int16_t width_, height_;
  uint8_t depth_;
  int32_t rowsGiven_;
  int32_t next_ = 0;
};

struct Result {
  bool row = false;  // a row was reported
  int32_t length = -1;
  uint8_t repeat = 0, covered = 0;
  bool failed = false;
  int32_t lines = 0;
  Bytes stream;
};

Result Compress(ImageSource& source, size_t areaBytes, Bytes* guard = nullptr) {
  GJpegRowEncoder encoder(4);
  encoder.SetSource(&source);
  EXPECT_TRUE(encoder.Start());
  EXPECT_EQ(encoder.GetPalette(), nullptr);
  Bytes area(areaBytes + 16, 0xA5);  // 16 guard bytes past the area
  encoder.SetOutput(std::span<uint8_t>(area.data(), areaBytes));
  Result r;
  Bytes buffer(static_cast<size_t>(std::max(encoder.GetMaxRowBytes(), 1)));
  if (const std::optional<GRowInfo> row = encoder.NextRow(buffer.data())) {
    r.row = true;
    r.length = row->length;
    r.repeat = row->repeat;
    r.covered = row->covered;
  }
  r.failed = encoder.Failed();
  r.lines = encoder.GetLinesCompressed();
  r.stream.assign(area.begin(), area.begin() + encoder.GetOutputSize());
  if (guard != nullptr) guard->assign(area.end() - 16, area.end());
  // One image per encoder: a second call gives nothing.
  EXPECT_FALSE(encoder.NextRow(buffer.data()).has_value());
  return r;
}

struct DecodeError {
  jpeg_error_mgr pub;
  std::jmp_buf back;
};

// Decodes a stream with libjpeg; empty on a decoding error.
Bytes Decode(const Bytes& stream, int& width, int& height, int& components) {
  jpeg_decompress_struct d{};
  DecodeError err{};
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<DecodeError*>(c->err)->back, 1); };
  Bytes pixels;
  if (setjmp(err.back) != 0) {
    jpeg_destroy_decompress(&d);
    return {};
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  width = static_cast<int>(d.output_width);
  height = static_cast<int>(d.output_height);
  components = d.output_components;
  pixels.resize(static_cast<size_t>(width) * height * components);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = pixels.data() + static_cast<size_t>(d.output_scanline) * width * components;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return pixels;
}

TEST(JpegRowEncoder, StreamDecodesToTheImageWithinQuality95Loss) {
  const int16_t w = 67, h = 45;  // not multiples of the block size
  ImageSource source(w, h, 24, h);
  const Result r = Compress(source, static_cast<size_t>(w) * h * 3);
  ASSERT_FALSE(r.failed);
  ASSERT_TRUE(r.row);
  ASSERT_GT(r.length, 4);
  EXPECT_EQ(static_cast<size_t>(r.length), r.stream.size());
  EXPECT_EQ(r.repeat, 1);
  EXPECT_EQ(r.covered, h);
  EXPECT_EQ(r.stream[0], 0xFF);
  EXPECT_EQ(r.stream[1], 0xD8);
  EXPECT_EQ(r.stream[r.stream.size() - 2], 0xFF);
  EXPECT_EQ(r.stream.back(), 0xD9);

  int dw = 0, dh = 0, dc = 0;
  const Bytes pixels = Decode(r.stream, dw, dh, dc);
  ASSERT_EQ(dw, w);
  ASSERT_EQ(dh, h);
  ASSERT_EQ(dc, 3);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h * 3);
  long total = 0;
  int worst = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int diff = std::abs(pixels[(static_cast<size_t>(y) * w + x) * 3 + c] - ImageSource::Pixel(x, y, c));
        total += diff;
        worst = std::max(worst, diff);
      }
    }
  }
  EXPECT_LT(static_cast<double>(total) / (w * h * 3), 2.0);
  EXPECT_LE(worst, 8);
}

TEST(JpegRowEncoder, ImagesTallerThan255LinesKeepTheirWholeLineCount) {
  // The 8-bit covered count stops at 255 instead of wrapping (300 would read as 44); the encoder keeps
  // the whole count, and the stream holds every line.
  const int16_t w = 16, h = 300;
  ImageSource source(w, h, 24, h);
  const Result r = Compress(source, static_cast<size_t>(w) * h * 3);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(r.covered, 255);
  EXPECT_EQ(r.lines, 300);
  int dw = 0, dh = 0, dc = 0;
  EXPECT_EQ(Decode(r.stream, dw, dh, dc).size(), static_cast<size_t>(w) * h * 3);
  EXPECT_EQ(dh, h);
}

TEST(JpegRowEncoder, FailuresReportNoRowAndAreFlagged) {
  struct Case {
    const char* name;
    uint8_t depth;
    int32_t rowsGiven;
    size_t area;  // 0: width x height x 3
  } cases[] = {
      {"8-bit rows make libjpeg fail", 8, 16, 0},
      {"stream larger than the output area", 24, 16, 200},
      {"source ends before the image height", 24, 9, 0},
  };
  for (const auto& c : cases) {
    ImageSource source(40, 16, c.depth, c.rowsGiven);
    Bytes guard;
    const Result r = Compress(source, c.area != 0 ? c.area : 40 * 16 * 3, &guard);
    EXPECT_TRUE(r.failed) << c.name;
    EXPECT_FALSE(r.row) << c.name;
    EXPECT_EQ(guard, Bytes(16, 0xA5)) << c.name << ": wrote past the output area";
  }
}

TEST(JpegRowEncoder, FailuresSayWhyInATraceLine) {
  const struct {
    const char* name;
    uint8_t depth;
    int32_t rowsGiven;
    size_t area;
    const char* says;
  } cases[] = {
      {"libjpeg error", 8, 16, 40 * 16 * 3, "JPEG encoder: "},
      {"too long", 24, 16, 200, "does not fit the 200 bytes of the output area"},
      {"rows end early", 24, 9, 40 * 16 * 3, "the rows ended after 9 of 16 lines"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> trace;
    drvtrace::ScopedSink sink([&](std::string_view line) { trace.emplace_back(line); });
    ImageSource source(40, 16, c.depth, c.rowsGiven);
    EXPECT_TRUE(Compress(source, c.area).failed) << c.name;
    ASSERT_EQ(trace.size(), 1u) << c.name;
    EXPECT_NE(trace[0].find(c.says), std::string::npos) << c.name << ": " << trace[0];
  }
  std::vector<std::string> trace;
  drvtrace::ScopedSink sink([&](std::string_view line) { trace.emplace_back(line); });
  ImageSource source(40, 16, 24, 16);
  EXPECT_FALSE(Compress(source, 40 * 16 * 3).failed);
  EXPECT_TRUE(trace.empty());
}

TEST(JpegOutputArea, GrowsOnlyWhenAskedForMoreAndStaysWithinItsLimit) {
  for (const bool largePages : {false, true}) {
    SCOPED_TRACE(largePages ? "large pages" : "small pages");
    GJpegOutputArea area(largePages);
    EXPECT_TRUE(area.Reserve(0).empty());
    const auto first = area.Reserve(1000);
    ASSERT_EQ(first.size(), 1000u);
    std::memset(first.data(), 0xA5, first.size());
    const auto smaller = area.Reserve(10);
    EXPECT_EQ(smaller.data(), first.data());
    EXPECT_EQ(smaller.size(), 10u);
    EXPECT_EQ(area.GetCapacity(), 1000u);
    // A size that is no multiple of a large page: every byte of it is the area's.
    const size_t odd = (size_t{3} << 20) + 17;
    const auto grown = area.Reserve(odd);
    ASSERT_EQ(grown.size(), odd);
    std::memset(grown.data(), 0x5A, grown.size());
    EXPECT_EQ(area.GetCapacity(), odd);

    area.SetLimit(4000);  // below what it holds: released
    EXPECT_EQ(area.GetCapacity(), 0u);
    EXPECT_TRUE(area.Reserve(4001).empty());
    EXPECT_EQ(area.Reserve(4000).size(), 4000u);
    area.Release();
    EXPECT_EQ(area.GetCapacity(), 0u);
    EXPECT_EQ(area.GetData(), nullptr);
  }
}

}  // namespace

namespace {

// A photo-like image with noise (every coefficient band in use), rows delivered up to rowsGiven, in order
// or (readsAt) also out of order from any thread, as an application's bitmap read in place. A held image
// also lies in memory, its first heldRows rows with the red byte first or (bgr) the blue byte first.
enum class Held { kNone, kRgb, kBgr };
class NoisyImage final : public GRowFilter {
 public:
  NoisyImage(int16_t width, int16_t height, int32_t rowsGiven = -1, bool readsAt = false, Held held = Held::kNone,
             int32_t heldRows = -1)
      : width_(width), height_(height), rowsGiven_(rowsGiven < 0 ? height : rowsGiven), readsAt_(readsAt),
        held_(held), heldRows_(heldRows < 0 ? height : heldRows) {
    if (held_ == Held::kNone) return;
    memory_.resize(static_cast<size_t>(width_) * height_ * 3);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        for (int c = 0; c < 3; ++c) {
          memory_[(static_cast<size_t>(y) * width_ + x) * 3 + (held_ == Held::kBgr ? 2 - c : c)] = Pixel(x, y, c);
        }
      }
    }
  }
  static uint8_t Pixel(int x, int y, int c) {
    const uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^
                       (static_cast<uint32_t>(c) * 83492791u);
    const int ramp = c == 0 ? x * 3 : c == 1 ? y * 2 : (x + y) * 5 / 2;
    return static_cast<uint8_t>((ramp + static_cast<int>(h % 23)) & 0xFF);
  }
  std::optional<GRowInfo> NextRow(uint8_t* buffer) override {
    if (next_ >= rowsGiven_) return std::nullopt;
    for (int x = 0; x < width_; ++x) {
      for (int c = 0; c < 3; ++c) buffer[x * 3 + c] = Pixel(x, next_, c);
    }
    return GRowInfo{static_cast<int16_t>(next_++), width_ * 3, 1, 1};
  }
  bool ReadsRowsAt() override { return readsAt_; }
  std::optional<GRowInfo> RowAt(int32_t k, uint8_t* buffer) const override {
    const int32_t y = next_ + k;
    if (!readsAt_ || k < 0 || y >= rowsGiven_) return std::nullopt;
    for (int x = 0; x < width_; ++x) {
      for (int c = 0; c < 3; ++c) buffer[x * 3 + c] = Pixel(x, y, c);
    }
    return GRowInfo{static_cast<int16_t>(y), width_ * 3, 1, 1};
  }
  std::optional<GRowInfo> RowInPlace(int32_t k, const uint8_t*& pixels, bool& swapped) const override {
    const int32_t y = next_ + k;
    if (!readsAt_ || held_ == Held::kNone || k < 0 || y >= rowsGiven_ || y >= heldRows_) return std::nullopt;
    pixels = memory_.data() + static_cast<size_t>(y) * width_ * 3;
    swapped = held_ == Held::kBgr;
    return GRowInfo{static_cast<int16_t>(y), width_ * 3, 1, 1};
  }
  int32_t GetMaxRowBytes() override { return width_ * 3; }
  void GetBounds(GShortRect& rect) override { rect = GShortRect{0, 0, width_, height_}; }
  uint8_t GetBitsPerPixel() override { return 24; }

 private:
  int16_t width_, height_;
  int32_t rowsGiven_;
  bool readsAt_;
  Held held_;
  int32_t heldRows_;
  Bytes memory_;
  int32_t next_ = 0;
};

// The image compressed in strips of stripPixels on `threads` threads (0: no pool), its rows read by the
// strips' threads when readsAt; failed: an empty stream.
Bytes CompressInStrips(int16_t w, int16_t h, int64_t stripPixels, unsigned threads, size_t area = 0,
                       int32_t rowsGiven = -1, Bytes* guard = nullptr, bool readsAt = false,
                       Held held = Held::kNone, int32_t heldRows = -1) {
  NoisyImage source(w, h, rowsGiven, readsAt, held, heldRows);
  GJpegRowEncoder encoder(4);
  encoder.SetSource(&source);
  EXPECT_TRUE(encoder.Start());
  std::unique_ptr<GWorkerPool> pool;
  if (threads > 0) pool = std::make_unique<GWorkerPool>(threads);
  GJpegOutputArea strips;
  encoder.SetStrips(pool.get(), threads % 2 == 0 ? &strips : nullptr, stripPixels);
  // By default the image's bytes, and room for the headers of the smallest images.
  const size_t size = area != 0 ? area : std::max<size_t>(static_cast<size_t>(w) * h * 3, 4096);
  Bytes output(size + 16, 0xA5);
  encoder.SetOutput(std::span<uint8_t>(output.data(), size));
  Bytes row(static_cast<size_t>(encoder.GetMaxRowBytes()));
  const std::optional<GRowInfo> answer = encoder.NextRow(row.data());
  if (guard != nullptr) guard->assign(output.end() - 16, output.end());
  if (!answer || encoder.Failed()) return {};
  EXPECT_EQ(static_cast<uint32_t>(answer->length), encoder.GetOutputSize());
  EXPECT_EQ(encoder.GetLinesCompressed(), h);
  return Bytes(output.begin(), output.begin() + encoder.GetOutputSize());
}

struct ReferenceError {
  jpeg_error_mgr pub;
  std::jmp_buf back;
};

// The stream one libjpeg compressor writes for the image at the encoder's settings (quality 95, its
// default sampling) with a restart interval of `restartMcus` MCUs (0: none).
Bytes ReferenceStream(int16_t w, int16_t h, unsigned restartMcus) {
  jpeg_compress_struct c{};
  ReferenceError err{};
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = [](j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ReferenceError*>(cinfo->err)->back, 1); };
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(err.back) != 0) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  jpeg_default_colorspace(&c);
  jpeg_set_quality(&c, 95, TRUE);
  c.restart_interval = restartMcus;
  jpeg_start_compress(&c, TRUE);
  Bytes row(static_cast<size_t>(w) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < 3; ++k) row[static_cast<size_t>(x) * 3 + k] = NoisyImage::Pixel(x, static_cast<int>(c.next_scanline), k);
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  Bytes stream(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return stream;
}

size_t CountRestartMarkers(const Bytes& s) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < s.size(); ++i) n += s[i] == 0xFF && s[i + 1] >= 0xD0 && s[i + 1] <= 0xD7;
  return n;
}

TEST(JpegRowEncoderStrips, StripsDecodeToTheOneStreamsPixelsWithTheSameBytesForAnyThreadCount) {
  // Colour images use 2 x 2 luminance sampling: MCUs of 16 x 16 pixels. Strips of one MCU row each (the
  // smallest strip), so that every image of more than one MCU row has as many restarts as it can have.
  const struct {
    const char* name;
    int16_t w, h;
  } cases[] = {
      {"odd width and height", 67, 45},          {"one MCU row", 37, 16},
      {"less than one MCU row", 9, 5},           {"one MCU row and a line", 37, 17},
      {"fewer strips than threads", 130, 40},    {"more than 8 strips (RST0 again)", 23, 161},
      {"width a multiple of 16", 64, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int mcusPerRow = (c.w + 15) / 16;
    const int mcuRows = (c.h + 15) / 16;
    const Bytes single = CompressInStrips(c.w, c.h, int64_t{1} << 40, 0);
    ASSERT_FALSE(single.empty());
    EXPECT_EQ(single, ReferenceStream(c.w, c.h, 0)) << "one strip: the plain stream";
    const Bytes one = CompressInStrips(c.w, c.h, 1, 0);
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(CountRestartMarkers(one), static_cast<size_t>(mcuRows - 1));
    // The bytes of one compressor with a restart interval of a strip (when there is more than one).
    EXPECT_EQ(one, ReferenceStream(c.w, c.h, mcuRows > 1 ? static_cast<unsigned>(mcusPerRow) : 0));
    for (unsigned threads : {1u, 2u, 8u}) EXPECT_EQ(CompressInStrips(c.w, c.h, 1, threads), one) << threads << " threads";
    // Rows read by the strips' own threads give the same bytes.
    EXPECT_EQ(CompressInStrips(c.w, c.h, int64_t{1} << 40, 0, 0, -1, nullptr, true), single) << "in place, one strip";
    for (unsigned threads : {0u, 1u, 2u, 8u}) {
      EXPECT_EQ(CompressInStrips(c.w, c.h, 1, threads, 0, -1, nullptr, true), one) << "in place, " << threads << " threads";
    }
    // Rows that libjpeg reads straight from the source's memory, either byte order, and a source whose
    // rows lie in memory only down to the middle of a strip: the same bytes.
    for (const Held held : {Held::kRgb, Held::kBgr}) {
      for (unsigned threads : {0u, 8u}) {
        SCOPED_TRACE(std::string(held == Held::kBgr ? "blue first, " : "red first, ") + std::to_string(threads) +
                     " threads");
        EXPECT_EQ(CompressInStrips(c.w, c.h, 1, threads, 0, -1, nullptr, true, held), one);
        EXPECT_EQ(CompressInStrips(c.w, c.h, 1, threads, 0, -1, nullptr, true, held, c.h / 2 + 1), one);
      }
    }
    int w1 = 0, h1 = 0, c1 = 0, w2 = 0, h2 = 0, c2 = 0;
    const Bytes plain = Decode(single, w1, h1, c1);
    const Bytes restarted = Decode(one, w2, h2, c2);
    ASSERT_EQ(plain.size(), static_cast<size_t>(c.w) * c.h * 3);
    EXPECT_EQ(restarted, plain) << "the restarts change no pixel";
  }
  // Strips of several MCU rows: the restart interval is the strip's MCUs.
  const Bytes three = CompressInStrips(100, 200, 100 * 48, 2);
  EXPECT_EQ(CountRestartMarkers(three), 4u);  // 13 MCU rows in strips of 3
  EXPECT_EQ(three, ReferenceStream(100, 200, 3 * 7));
  EXPECT_EQ(CompressInStrips(100, 200, 100 * 48, 8, 0, -1, nullptr, true), three);
}

TEST(JpegRowEncoderStrips, AStripImageThatFailsFailsWholeWithinTheArea) {
  const struct {
    const char* name;
    size_t area;
    int32_t rowsGiven;
    const char* says;
  } cases[] = {
      {"stream larger than the output area", 2000, -1, "does not fit the 2000 bytes"},
      {"rows end in the fourth strip", 0, 55, "the rows ended after 55 of 120 lines"},
      {"rows end at a strip's edge", 0, 32, "the rows ended after 32 of 120 lines"},
  };
  for (const auto& c : cases) {
    for (const auto& [threads, readsAt, held] :
         {std::tuple{0u, false, Held::kNone}, {2u, false, Held::kNone}, {0u, true, Held::kNone},
          {2u, true, Held::kNone}, {8u, true, Held::kNone}, {2u, true, Held::kBgr}}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads" + (readsAt ? ", in place" : "") +
                   (held != Held::kNone ? ", held" : ""));
      std::vector<std::string> trace;
      drvtrace::ScopedSink sink([&](std::string_view line) { trace.emplace_back(line); });
      Bytes guard;
      EXPECT_TRUE(CompressInStrips(80, 120, 1, threads, c.area, c.rowsGiven, &guard, readsAt, held).empty());
      EXPECT_EQ(guard, Bytes(16, 0xA5)) << "wrote past the output area";
      ASSERT_EQ(trace.size(), 1u);
      EXPECT_NE(trace[0].find(c.says), std::string::npos) << trace[0];
    }
  }
}

}  // namespace
