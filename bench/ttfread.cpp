// The TrueType reader on DejaVu Sans: preloading a new reader and fetching the glyphs of the 95
// printable ASCII codes (goal: under 2 ms per font), and a warm MapCodeToGlyph (goal: under 250 ns
// per code). The argument says whether whole tables are cached on demand.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fonts/fontclasses.h"
#include "fonts/ttimage.h"

namespace {

const std::vector<uint8_t>& DejaVuSans() {
  static const std::vector<uint8_t> image = [] {
    std::ifstream in(std::string(DRV_DEJAVU_DIR) + "/DejaVuSans.ttf", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return image;
}

void PreloadAndFetchAscii(benchmark::State& state) {
  const bool onDemand = state.range(0) != 0;
  if (DejaVuSans().empty()) {
    state.SkipWithError("DejaVu Sans is not installed (scripts/setup.sh)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto reader = std::make_unique<GTTImageReader>(1, DejaVuSans(), 0, onDemand);
    state.ResumeTiming();
    reader->CacheTables(nullptr, 16);
    for (uint16_t code = 0x20; code < 0x7F; ++code) {
      GGlyphRequest request;
      request.glyph = reader->MapCodeToGlyph(nullptr, false, code, 16);
      request.code = code;
      request.symbolSet = 16;
      request.wantOutline = true;
      benchmark::DoNotOptimize(reader->GetGlyphInfo(request));
    }
    state.PauseTiming();
    reader.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(PreloadAndFetchAscii)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void WarmMapCodeToGlyph(benchmark::State& state) {
  const bool onDemand = state.range(0) != 0;
  if (DejaVuSans().empty()) {
    state.SkipWithError("DejaVu Sans is not installed (scripts/setup.sh)");
    return;
  }
  GTTImageReader reader(1, DejaVuSans(), 0, onDemand);
  reader.CacheTables(nullptr, 16);
  std::vector<uint16_t> codes;
  for (uint16_t code = 0x20; code < 0x7F; ++code) codes.push_back(code);
  for (uint16_t code : {0x00E9, 0x0416, 0x03B1, 0x20AC, 0x2122, 0x4E00}) codes.push_back(code);
  for (auto _ : state) {
    for (uint16_t code : codes) benchmark::DoNotOptimize(reader.MapCodeToGlyph(nullptr, false, code, 16));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(codes.size()));
}
BENCHMARK(WarmMapCodeToGlyph)->Arg(0)->Arg(1);

}  // namespace
