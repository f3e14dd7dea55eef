// Row encoders, the JPEG encoder and the raster row pipeline on a full 600 dpi Letter page (5100 x 6600
// pixels, 24 bits), of photo-like and of office-like content, in megabytes of raw rows per second; memcpy
// of the same rows is the bound, plain libjpeg at quality 95 (baseline) the reference for JPEG. The row
// encoders run on the processor's widest vectors and held to the narrower paths.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "core/vecpaths.h"
#include "graphics/bitmap.h"
#include "graphics/dither.h"
#include "pclxl/jpegenc.h"
#include "pclxl/rowenc.h"
#include "pclxl/rowpipe.h"
#include "testpage.h"

namespace {

using testpage::kHeight;
using testpage::kOffice;
using testpage::kPageBytes;
using testpage::kPhoto;
using testpage::kRowBytes;
using testpage::kWidth;
using testpage::Page;

// Hands out the rows of a page.
class PageSource final : public GRowFilter {
 public:
  // Keeps a reference, so the page has to outlive the source; the pages that Page() answers live
  // as long as the program.
  explicit PageSource(const std::vector<uint8_t>& page) : page_(page) {}
  std::optional<GRowInfo> NextRow(uint8_t* buffer) override {
    // There is no way back to the first row: after 6600 rows the source stays empty, so each timed
    // run makes a new one.
    if (next_ >= kHeight) return std::nullopt;
    std::memcpy(buffer, page_.data() + static_cast<size_t>(next_) * kRowBytes, kRowBytes);
    const GRowInfo row{static_cast<int16_t>(next_), static_cast<int32_t>(kRowBytes), 1, 1};
    ++next_;
    return row;
  }
  int32_t GetMaxRowBytes() override { return static_cast<int32_t>(kRowBytes); }
  void GetBounds(GShortRect& rect) override { rect = GShortRect{0, 0, kWidth, kHeight}; }
  uint8_t GetBitsPerPixel() override { return 24; }

 private:
  const std::vector<uint8_t>& page_;
  int next_ = 0;
};

void BM_Memcpy(benchmark::State& state) {
  const auto& page = Page(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(kRowBytes);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      std::memcpy(out.data(), page.data() + static_cast<size_t>(y) * kRowBytes, kRowBytes);
      // One row buffer takes every copy, so the destination stays small and warm. These two calls
      // keep the compiler from dropping copies whose result nobody reads.
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPageBytes);
}

// Declared without a general body: an encoder type needs its own specialization, because the
// constructors take different arguments.
template <typename Encoder>
std::unique_ptr<GRowFilter> MakeEncoder();
template <>
std::unique_ptr<GRowFilter> MakeEncoder<GPackBitsRowEncoder>() { return std::make_unique<GPackBitsRowEncoder>(4); }
template <>
std::unique_ptr<GRowFilter> MakeEncoder<GDeltaRowEncoder>() { return std::make_unique<GDeltaRowEncoder>(4, false, true); }
template <>
std::unique_ptr<GRowFilter> MakeEncoder<GAdaptiveRowEncoder>() { return std::make_unique<GAdaptiveRowEncoder>(4); }

// Second argument: 1 on the processor's widest vectors, 0 held to the paths of processors without
// 64-byte vectors.
template <typename Encoder>
void BM_Encode(benchmark::State& state) {
  const auto& page = Page(static_cast<int>(state.range(0)));
  // Set before any encoder is made and held until the function returns, so every iteration runs on
  // the same paths.
  const vecpaths::ScopedWide paths(state.range(1) != 0);
  int64_t encoded = 0;
  for (auto _ : state) {
    PageSource source(page);
    auto encoder = MakeEncoder<Encoder>();
    // The source is connected before Start, and the buffer is sized only after both, from the
    // encoder's own bound on a row, which need not equal the raw row's length.
    encoder->SetSource(&source);
    encoder->Start();
    std::vector<uint8_t> out(static_cast<size_t>(encoder->GetMaxRowBytes()));
    // Reset in each run, so that the ratio describes one page and not the sum of all iterations.
    encoded = 0;
    for (int y = 0; y < kHeight; ++y) {
      // A call that answers no row adds nothing to the count; the loop still makes one call per
      // source row.
      if (const std::optional<GRowInfo> row = encoder->NextRow(out.data())) encoded += row->length;
    }
    benchmark::DoNotOptimize(encoded);
  }
  // Counts raw input, not encoded output: 5100 x 3 x 6600 = 100,980,000 bytes an iteration. The
  // speeds of encoders that compress differently can thus be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPageBytes);
  state.counters["ratio"] = static_cast<double>(encoded) / kPageBytes;
}

void BM_Jpeg(benchmark::State& state) {
  const auto& page = Page(static_cast<int>(state.range(0)));
  // The vector fills itself with zeros here, so the area's memory is touched before the timing
  // starts.
  std::vector<uint8_t> area(kPageBytes);
  uint32_t size = 0;
  for (auto _ : state) {
    PageSource source(page);
    GJpegRowEncoder encoder(4);
    encoder.SetSource(&source);
    encoder.Start();
    encoder.SetOutput(area);
    // A single call without a row buffer stands for the whole page: the compressed data goes to
    // the area given to SetOutput, and its size is asked for afterwards.
    encoder.NextRow(nullptr);
    if (encoder.Failed()) state.SkipWithError("compression failed");
    size = encoder.GetOutputSize();
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPageBytes);
  state.counters["ratio"] = static_cast<double>(size) / kPageBytes;
}

void BM_PlainLibjpeg(benchmark::State& state) {
  const auto& page = Page(static_cast<int>(state.range(0)));
  // The same kind of output area as the encoder's: allocated and touched once.
  std::vector<uint8_t> area(kPageBytes);
  unsigned long size = 0;
  for (auto _ : state) size = testpage::CompressPlainJpeg(page, area);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPageBytes);
  state.counters["ratio"] = static_cast<double>(size) / kPageBytes;
}

// The page as a bitmap over its rows (stored blue-green-red, top-down).
GBitmap PageBitmap(const std::vector<uint8_t>& page) {
  GBitmapDescription d;
  d.pixels = page.data();
  d.data_size = static_cast<uint32_t>(page.size());
  // A row of 15300 bytes is already a multiple of 4, so this alignment adds no padding and agrees
  // with the page's tightly packed rows.
  d.alignment = 4;
  d.right = kWidth;
  d.bottom = kHeight;
  d.bits_per_pixel = 24;
  return GBitmap(d);
}

// A 16 x 16 ordered-dither matrix.
GDitherMatrix& Matrix() {
  static GDitherMatrix matrix = [] {
    uint8_t cells[256];
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        int v = 0;
        for (int bit = 0; bit < 4; ++bit) {
          const int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
          // Interleaves the bits of x ^ y and y, the lowest bits going to the highest places.
          // Cells (0,0), (1,0), (0,1) and (1,1) get 0, 128, 192 and 64, so neighbours lie far
          // apart. Each pair of bits can be traced back to one x and y, so the 256 cells hold each
          // value from 0 to 255 once.
          v |= ((xb ^ yb) << (7 - 2 * bit)) | (yb << (6 - 2 * bit));
        }
        cells[y * 16 + x] = static_cast<uint8_t>(v);
      }
    }
    return GDitherMatrix(16, 16, cells, 600, 1);
  }();
  return matrix;
}

enum PipelineKind { kColourDirect = 0, kColourHalved = 1, kGreyDithered = 2 };

// A pipeline ending in the pad filter, pulled by the back-ends' loop over the destination lines.
void BM_Pipeline(benchmark::State& state) {
  const auto& page = Page(static_cast<int>(state.range(0)));
  const auto kind = static_cast<PipelineKind>(state.range(1));
  const GBitmap bitmap = PageBitmap(page);
  const GShortRect source{0, 0, kWidth, kHeight};
  // Halving gives 2550 x 3300 pixels, a quarter of the page; the other kinds keep the source's
  // size.
  const GShortRect target = kind == kColourHalved ? GShortRect{0, 0, kWidth / 2, kHeight / 2} : source;
  const int32_t mode = kind == kGreyDithered ? 0 : 3;
  const GRowStrategy strategy = kind == kGreyDithered ? kScaleAndDither : kScaleWhenSmaller;
  // The matrix is passed for all three kinds, though only the grey one chooses the dithering
  // strategy. Matrix() builds it on first use, here before the timed loop.
  const GRasterPlacement placement{source, target, nullptr, mode, strategy, &Matrix(), kind == kColourDirect};
  int64_t sent = 0;
  for (auto _ : state) {
    GRasterRows rows = MakeRasterRowPipeline(bitmap, placement, std::make_unique<GRowPadFilter>(4));
    GRowPipeline* pipeline = rows.pipeline.get();
    std::vector<uint8_t> row(static_cast<size_t>(pipeline->GetMaxRowBytes()));
    // The line count comes from the destination the pipeline reports, not from the target asked
    // for.
    const int lines = rows.destination.bottom - rows.destination.top;
    int done = 0;
    int pending = 0;
    GRowInfo info;
    sent = 0;
    while (done < lines) {
      // A fetched row is used info.repeat times before the next is pulled, and each use advances
      // by info.covered lines. With repeat 2 and covered 1, one NextRow call serves two lines and
      // its length is added to sent twice.
      if (pending == 0) {
        const std::optional<GRowInfo> next = pipeline->NextRow(row.data());
        // The pipeline may run out before the last line; the loop then ends instead of waiting for
        // done to reach lines.
        if (!next) break;
        info = *next;
        pending = info.repeat;
      }
      benchmark::DoNotOptimize(row.data());
      sent += info.length;
      done += info.covered;
      --pending;
    }
  }
  // Speed is measured on the source page for every kind, even where fewer bytes come out; the
  // ratio shows the bytes sent.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPageBytes);
  state.counters["ratio"] = static_cast<double>(sent) / kPageBytes;
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(kPhoto)->Arg(kOffice)->Unit(benchmark::kMillisecond);
// Four runs per encoder: both contents, each with the wide vectors and without.
BENCHMARK(BM_Encode<GPackBitsRowEncoder>)->ArgsProduct({{kPhoto, kOffice}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<GDeltaRowEncoder>)->ArgsProduct({{kPhoto, kOffice}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<GAdaptiveRowEncoder>)->ArgsProduct({{kPhoto, kOffice}, {1, 0}})->Unit(benchmark::kMillisecond);
// The count is fixed at three pages here and for plain libjpeg, so both JPEG results rest on the
// same number of runs.
BENCHMARK(BM_Jpeg)->Arg(kPhoto)->Arg(kOffice)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainLibjpeg)->Arg(kPhoto)->Arg(kOffice)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pipeline)
    ->ArgsProduct({{kPhoto, kOffice}, {kColourDirect, kColourHalved, kGreyDithered}})
    ->Unit(benchmark::kMillisecond);
