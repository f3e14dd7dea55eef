// Throughput of the PCL XL stream writer on a long vector-heavy stream, against memcpy of the same
// byte count. Compare the two bytes_per_second figures: writer / memcpy is the writer's ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pclxl/xlops.h"
#include "pclxl/xlstream.h"

namespace {

// Takes the full buffers and drops them, as a spooler would after copying them.
class DiscardSink final : public XLStreamSink {
 public:
  int32_t Flush(XLStream*, uint32_t, uint8_t* buffer, int32_t count) override {
    benchmark::DoNotOptimize(buffer);
    bytes += static_cast<uint64_t>(count);
    return count;
  }
  uint64_t bytes = 0;
};

constexpr int kShapes = 20000;

// One page of vector graphics: paths with relative points, shapes, colours and line attributes.
void WritePage(XLStream* s) {
  static const uint8_t rgb[3] = {200, 30, 40};
  static const uint16_t dashes[2] = {8, 4};
  static const int8_t narrow[16] = {3, -2, 5, 1, -4, 6, 2, 2, 7, -1, -3, -3, 1, 4, 0, 5};
  static const int16_t wide[12] = {300, -20, 5, 400, -250, 12, 18, -600, 33, 44, -55, 66};
  XLOpBeginSession(s, 600, 600, XLMeasure::Inch, XLErrorReport::None);
  XLOpOpenDataSource(s, XLSourceType::Default, XLDataOrg::BinaryLowByteFirst);
  for (int i = 0; i < kShapes; ++i) {
    const auto x = static_cast<int16_t>(i % 4000);
    const auto y = static_cast<int16_t>((i * 7) % 6000);
    XLOpSetBrushSourceRGB(s, rgb, 3);
    XLOpSetPenSourceGray(s, static_cast<uint8_t>(i));
    XLOpSetPenWidth(s, static_cast<uint16_t>(1 + i % 8));
    XLOpNewPath(s);
    XLOpSetCursor_SInt16(s, x, y);
    XLOpLineRelPathPoints(s, 8, XLDataType::SByte);
    XLWriteDataLength(s, sizeof narrow);
    XLWriteRawBytes(s, reinterpret_cast<const uint8_t*>(narrow), sizeof narrow);
    XLOpBezierRelPathPoints(s, 3, XLDataType::SInt16);
    XLWriteDataLength(s, 12);
    XLWriteRawUInt16ArrayLE(s, reinterpret_cast<const uint16_t*>(wide), 6);
    XLOpCloseSubPath(s);
    XLOpPaintPath(s);
    switch (i % 4) {
      case 0: XLOpRectanglePath_SInt16(s, {x, y, static_cast<int16_t>(x + 50), static_cast<int16_t>(y + 40)}); break;
      case 1: XLOpEllipsePath_SInt16(s, {x, y, static_cast<int16_t>(x + 30), static_cast<int16_t>(y + 20)}); break;
      case 2: XLOpArcPath_SInt16(s, {x, y, static_cast<int16_t>(x + 90), static_cast<int16_t>(y + 60)}, {x, y}, {y, x},
                                 XLArcDirection::Clockwise); break;
      default: XLOpSetLineDash(s, dashes, 2, 0); XLOpLinePath_SInt16(s, y, x); break;
    }
    XLOpPaintPath(s);
  }
  XLOpCloseDataSource(s);
  XLOpEndSession(s);
}

uint64_t PageBytes() {
  DiscardSink sink;
  XLStreamPtr s(XLStreamCreate(8192, &sink, 0));
  WritePage(s.get());
  XLStreamFlush(s.get());
  return sink.bytes;
}

void BM_WriterVectorStream(benchmark::State& state) {
  DiscardSink sink;
  XLStreamPtr s(XLStreamCreate(8192, &sink, 0));
  for (auto _ : state) {
    WritePage(s.get());
    XLStreamFlush(s.get());
  }
  if (s->error != 0) state.SkipWithError("stream failed");
  state.SetBytesProcessed(static_cast<int64_t>(sink.bytes));
  state.counters["stream_bytes"] = static_cast<double>(PageBytes());
}
BENCHMARK(BM_WriterVectorStream)->Unit(benchmark::kMicrosecond);

// memcpy of the byte count of one page, in one call.
void BM_MemcpySameBytes(benchmark::State& state) {
  const size_t n = PageBytes();
  std::vector<uint8_t> from(n, 0x5A);
  std::vector<uint8_t> to(n);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
  state.counters["stream_bytes"] = static_cast<double>(n);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
