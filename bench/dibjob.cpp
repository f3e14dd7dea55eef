// An application's image page through the whole path: a printer DC of the engine over the built graphics
// library (as the host opens it), the 600 dpi page of the raster benchmarks (5100 x 6600, 24-bit top-down
// DIB, photo-like or office-like) drawn with one StretchDIBits at 1:1 from the page's origin, EndPage, and
// the job in the spooler. The DIB is made once, outside the timing; each run starts in a fresh state root
// of the platform with the printer installed in it (both outside the timing) and times the DC's opening to
// the job's end in the spooler (the read-back of its bytes is not timed).
//  - BM_DibJob: a job of 1 or 10 pages of one content; the time per page (page_s), the job's bytes, the
//    process's peak resident memory during the job (reset before each run, peak_rss_mb) and that peak less
//    what was resident before the job (job_rss_mb: the test pages the program holds are not in it) as
//    counters; with 3 pages or more, the first page's time (first_page_s) and the mean time of the pages
//    between it and the last (later_page_s), which a job that reuses what it made for its first page keeps
//    equal. The photo page goes as JPEG, the office page as delta rows. With 0 pages: the cost of the
//    DC's opening and the document alone (the driver writes no job for it).
//  - BM_PlainLibjpeg: libjpeg alone on the photo page's pixels at the driver's quality (95), in this
//    binary: the reference of the photo page's figures.
// With DRV_DIBJOB_OUT set, the last job of each run is written to that file (for a check by an interpreter).
// Run (release build): cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRV_BENCH=ON,
// cmake --build build/release --target bench_dibjob, then build/release/bench/bench_dibjob
// --benchmark_repetitions=5 (the machine's other load shows as spread between repetitions).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "printjob.h"
#include "testpage.h"
#include "winplat/wingdi.h"

namespace {

using testpage::kHeight;
using testpage::kOffice;
using testpage::kPhoto;
using testpage::kWidth;

// A field of the process's status in kilobytes (VmHWM: the peak resident set, VmRSS: the resident set).
int64_t StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::strtoll(line.c_str() + length, nullptr, 10);
  }
  return 0;
}

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The page as an application holds it: a top-down 24-bit DIB over the test page's rows.
bool DrawPage(HDC dc, const std::vector<uint8_t>& pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = -kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  return StretchDIBits(dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, pixels.data(), &info, DIB_RGB_COLORS,
                       SRCCOPY) == kHeight;
}

// Arguments: content, pages.
void BM_DibJob(benchmark::State& state) {
  const std::vector<uint8_t>& pixels = testpage::Page(static_cast<int>(state.range(0)));
  const int pages = static_cast<int>(state.range(1));
  std::vector<uint8_t> job;
  std::string error;
  int64_t peak = 0, added = 0;
  // When each page's drawing began: page k's time runs from its drawing to the next page's (its EndPage
  // and the next StartPage with it).
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> drawn(static_cast<size_t>(pages));
  double firstPages = 0, laterPages = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<drvhost::TemporaryStateRoot>();
    // The printer is installed before the timing, by a job of one blank page: the timing holds the job
    // on an installed printer, not the installation.
    if (!drvhost::PrintDrawnThroughEngine(drvhost::Options{}, DRV_MODEL_FILE, 1, [](HDC, int) { return true; }, &job,
                                          &error)) {
      state.ResumeTiming();
      state.SkipWithError(error.c_str());
      break;
    }
    job.clear();
    job.shrink_to_fit();
    ResetPeakResident();
    const int64_t before = StatusKilobytes("VmRSS:");
    state.ResumeTiming();
    int64_t high = 0;
    bool paused = false;
    // The timing ends with the job in the spooler; reading its bytes back is not timed.
    const bool ok = drvhost::PrintDrawnThroughEngine(
        drvhost::Options{}, DRV_MODEL_FILE, pages,
        [&](HDC dc, int page) {
          drawn[static_cast<size_t>(page)] = Clock::now();
          return DrawPage(dc, pixels);
        },
        &job, &error,
        [&] {
          state.PauseTiming();
          paused = true;
          high = StatusKilobytes("VmHWM:");
        });
    if (!paused) state.PauseTiming();
    if (!ok && pages > 0) {
      state.ResumeTiming();
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(job.data());
    if (const char* out = std::getenv("DRV_DIBJOB_OUT"); out != nullptr && !job.empty()) {
      std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(job.data()),
                                                 static_cast<std::streamsize>(job.size()));
    }
    if (pages >= 3) {
      const std::chrono::duration<double> first = drawn[1] - drawn[0];
      const std::chrono::duration<double> later = drawn[static_cast<size_t>(pages) - 1] - drawn[1];
      firstPages += first.count();
      laterPages += later.count() / (pages - 2);
      ++runs;
    }
    peak = std::max(peak, high);
    added = std::max(added, high - before);
    root.reset();
    state.ResumeTiming();
  }
  if (pages > 0) {
    state.counters["page_s"] = benchmark::Counter(
        static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
  if (runs > 0) {
    state.counters["first_page_s"] = firstPages / runs;
    state.counters["later_page_s"] = laterPages / runs;
  }
  state.counters["job_bytes"] = static_cast<double>(job.size());
  state.counters["peak_rss_mb"] = static_cast<double>(peak) / 1024;
  state.counters["job_rss_mb"] = static_cast<double>(added) / 1024;
}

void BM_PlainLibjpeg(benchmark::State& state) {
  const std::vector<uint8_t>& page = testpage::Page(kPhoto);
  std::vector<uint8_t> area(testpage::kPageBytes);
  std::memset(area.data(), 0, area.size());
  unsigned long size = 0;
  for (auto _ : state) size = testpage::CompressPlainJpeg(page, area);
  state.counters["page_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
  state.counters["jpeg_bytes"] = static_cast<double>(size);
}

BENCHMARK(BM_PlainLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DibJob)
    ->ArgNames({"office", "pages"})
    ->Args({kPhoto, 0})
    ->Args({kPhoto, 1})
    ->Args({kPhoto, 10})
    ->Args({kOffice, 1})
    ->Args({kOffice, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
