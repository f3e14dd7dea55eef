// The PCL command-template interpreter: every PCL 5e command with a value passes through it.
//  - BM_CursorMoveTemplates: one million cursor moves ("ESC * p <x> x <y> Y") expanded into an 8192-byte
//    stream whose sink drops the bytes. The goal is under 150 ms for the million.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "pclxl/xlstream.h"
#include "pdl/pcltmpl.h"

namespace {

class DropSink : public XLStreamSink {
 public:
  int32_t Flush(XLStream*, uint32_t, uint8_t*, int32_t count) override {
    bytes += static_cast<uint64_t>(count);
    return 0;
  }
  uint64_t bytes = 0;
};

void BM_CursorMoveTemplates(benchmark::State& state) {
  DropSink sink;
  XLStreamPtr stream(XLStreamCreate(8192, &sink, 0));
  GPclTemplateInterpreter interpreter(stream.get());
  interpreter.Select("#1B*p%fA%A0x%fB%A0Y");
  for (auto _ : state) {
    for (int32_t i = 0; i < 1000000; ++i) {
      interpreter.SetArgument(0, i % 5100);
      interpreter.SetArgument(1, i % 6600);
      interpreter.Emit();
    }
    XLStreamFlush(stream.get());
  }
  state.counters["bytes"] = static_cast<double>(sink.bytes);
}

BENCHMARK(BM_CursorMoveTemplates)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
