// Pages held on disk and released last first: the host's sample document of 100 vector pages (the four
// drawing pages of the sample in turn) printed end to end as xljob.cpp prints, once face down and once
// face up. The face-up filter writes every page into a record file of the job's spool folder at its page
// end and reads it back at the document end; the difference of the two is the cost of holding the pages
// (the goal: under 100 ms for the 100 pages in the release build).
// Counters: the job's bytes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "printjob.h"
#include "sample.h"

namespace {

constexpr int kPages = 100;
// The sample pages without images.
constexpr int kVectorPages = 4;

void PrintHundredPages(benchmark::State& state, bool faceUp) {
  std::vector<int> pages(kPages);
  for (int i = 0; i < kPages; ++i) pages[static_cast<size_t>(i)] = i % kVectorPages;
  drvhost::Options options;
  options.faceUp = faceUp;
  std::vector<uint8_t> job;
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<drvhost::TemporaryStateRoot>();
    job.clear();
    state.ResumeTiming();
    if (!drvhost::PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error)) {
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

void BM_HundredVectorPages(benchmark::State& state) { PrintHundredPages(state, false); }
void BM_HundredVectorPagesFaceUp(benchmark::State& state) { PrintHundredPages(state, true); }

BENCHMARK(BM_HundredVectorPages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HundredVectorPagesFaceUp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
