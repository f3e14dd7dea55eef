// The PostScript back-end's speed.
//  - BM_Ascii85Lines, BM_HexLines: 16 MiB of data through the writer's ASCII85 and hexadecimal lines (the
//    goal: under 100 ms each).
//  - BM_SampleImagePagePostScript: a document of the sample's image page printed through the PostScript
//    model, as BM_SampleImagePage of xljob.cpp prints it through the PCL XL model (the goal: within 1.5
//    times that benchmark's time); BM_SampleImagePage here repeats it for the comparison in one run. Both
//    print as the host does, through the engine's printer DC (a fresh state root made outside the timing):
//    the time holds the engine's and the libraries' own work besides the back-end's, the same for both,
//    so that the ratio still compares the back-ends as the goal asks.
// Counters: the bytes written.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "pdl/pswriter.h"
#include "printjob.h"
#include "sample.h"

namespace {

struct CountingSink : GPSSink {
  void Write(const uint8_t*, uint32_t count) override { bytes += count; }
  uint64_t bytes = 0;
};

constexpr uint32_t kDataBytes = 16u << 20;
constexpr uint32_t kChunk = 65536;

std::vector<uint8_t> Data() {
  std::vector<uint8_t> data(kChunk);
  uint32_t v = 12345;
  for (auto& b : data) {
    v = v * 1103515245u + 12345u;
    b = static_cast<uint8_t>(v >> 24);
  }
  return data;
}

void BM_Ascii85Lines(benchmark::State& state) {
  const std::vector<uint8_t> data = Data();
  CountingSink sink;
  for (auto _ : state) {
    GPSWriter writer(&sink);
    for (uint32_t done = 0; done < kDataBytes; done += kChunk) writer.WriteAscii85(data.data(), kChunk, false);
    writer.WriteAscii85(nullptr, 0, true);
    writer.Flush();
  }
  state.counters["bytes"] = static_cast<double>(sink.bytes) / static_cast<double>(state.iterations());
}

void BM_HexLines(benchmark::State& state) {
  const std::vector<uint8_t> data = Data();
  CountingSink sink;
  for (auto _ : state) {
    GPSWriter writer(&sink);
    for (uint32_t done = 0; done < kDataBytes; done += kChunk) writer.WriteHexLines(data.data(), kChunk);
    writer.Flush();
  }
  state.counters["bytes"] = static_cast<double>(sink.bytes) / static_cast<double>(state.iterations());
}

void PrintPages(benchmark::State& state, const char* model, drvhost::Language language) {
  drvhost::Options options;
  options.language = language;
  const int pages[] = {drvhost::kSampleImagePage};
  std::vector<uint8_t> job;
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<drvhost::TemporaryStateRoot>();
    job.clear();
    state.ResumeTiming();
    if (!drvhost::PrintSamplePages(options, model, pages, &job, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(job.data());
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.counters["job_bytes"] = static_cast<double>(job.size());
}

void BM_SampleImagePage(benchmark::State& state) { PrintPages(state, DRV_MODEL_FILE, drvhost::Language::kPclXl); }
void BM_SampleImagePagePostScript(benchmark::State& state) {
  PrintPages(state, DRV_MODEL_FILE_PS, drvhost::Language::kPostScript);
}

BENCHMARK(BM_Ascii85Lines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HexLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SampleImagePage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SampleImagePagePostScript)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
