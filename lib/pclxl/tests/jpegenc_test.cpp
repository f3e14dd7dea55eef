#include "pclxl/jpegenc.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/trace.h"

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
  GJpegOutputArea area;
  EXPECT_TRUE(area.Reserve(0).empty());
  const auto first = area.Reserve(1000);
  ASSERT_EQ(first.size(), 1000u);
  const auto smaller = area.Reserve(10);
  EXPECT_EQ(smaller.data(), first.data());
  EXPECT_EQ(smaller.size(), 10u);
  EXPECT_EQ(area.GetCapacity(), 1000u);
  EXPECT_EQ(area.Reserve(5000).size(), 5000u);
  EXPECT_EQ(area.GetCapacity(), 5000u);

  area.SetLimit(4000);  // below what it holds: released
  EXPECT_EQ(area.GetCapacity(), 0u);
  EXPECT_TRUE(area.Reserve(4001).empty());
  EXPECT_EQ(area.Reserve(4000).size(), 4000u);
  area.Release();
  EXPECT_EQ(area.GetCapacity(), 0u);
  EXPECT_EQ(area.GetData(), nullptr);
}

}  // namespace
