// A 600 dpi image page (5100 x 6600 pixels, 24 bits, photo-like and office-like) printed through the PCL XL
// back-end into a memory channel: document start, page start, the raster graphic, page end, document end.
// Figures: megabytes of raw pixels per second, and the job's bytes per page as a counter; the label is a
// hash of the job's bytes, the same before and after any change that keeps the output.
//  - BM_PlainLibjpeg: libjpeg alone compressing the same pixels at quality 95, the reference for the
//    photo page's JPEG path.
//  - BM_PrintImageJob: one job of 1 or 10 photo pages; pages per second, and the process's peak resident
//    memory during the job (reset before each run) as a counter.
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/modelrec.h"
#include "core/state.h"
#include "core/valattr.h"
#include "graphics/bitmap.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"
#include "graphics/raster.h"
#include "pclxl/ostrel.h"
#include "testpage.h"

namespace {

using testpage::kHeight;
using testpage::kOffice;
using testpage::kPhoto;
using testpage::kWidth;

// The page as a bitmap (blue, green, red rows), made once per content.
const GBitmap& PageBitmap(int content) {
  static GBitmap pages[2];
  GBitmap& page = pages[content];
  if (!page.IsNull()) return page;
  const std::vector<uint8_t>& pixels = testpage::Page(content);
  GBitmapDescription d;
  d.pixels = pixels.data();
  d.data_size = static_cast<uint32_t>(pixels.size());
  d.right = kWidth;
  d.bottom = kHeight;
  d.bits_per_pixel = 24;
  page = GBitmap(d);  // over the page's rows, which live as long as the program
  return page;
}

// Keeps the count and a hash of the bytes written (FNV-1a over eight bytes at a time, then the bytes
// left of each write, 64 bits); the bytes themselves are dropped. Eight bytes a step keep the hash's own
// cost small beside the page's.
class CountingChannel final : public GOutputStream {
 public:
  CountingChannel() : GOutputStream(u"memory") {}
  int16_t WriteBytes(const void* bytes, uint32_t length, uint32_t& written) override {
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
      uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      hash = (hash ^ word) * 0x100000001B3ull;
    }
    for (; i < length; ++i) hash = (hash ^ p[i]) * 0x100000001B3ull;
    written = length;
    total += length;
    AddCount(length);
    return 0;
  }
  int IsUsable() const override { return 1; }
  uint64_t total = 0;
  uint64_t hash = 0xCBF29CE484222325ull;
};

struct JobResult {
  uint64_t bytes = 0;
  uint64_t hash = 0;
};

std::string HashLabel(uint64_t hash) {
  char text[24];
  std::snprintf(text, sizeof text, "%016" PRIx64, hash);
  return text;
}

// One job of `pages` pages of the image.
JobResult PrintPages(const GBitmap& bitmap, int16_t raster_mode, bool color, int pages) {
  auto* configuration = new GConfiguration(198);
  configuration->AddChild(new GValueAttribute(2, 561));
  configuration->AddChild(new GValueAttribute(1, 562));
  GOstrel device("xl", nullptr, configuration, 0);
  CountingChannel channel;
  channel.GOutputStream::Open(u"doc");
  auto* document_state = new GState(attrid::kDocumentState);
  document_state->SetAttribute(new GValueAttribute(color ? 0 : 1, 296));
  document_state->SetAttribute(new GValueAttribute(raster_mode, 297));
  GCountedPtr start(new GDocumentStart(u"doc", "job", u"PORT1:", nullptr, document_state, 0));
  start.As<GDocumentStart>()->SetOutputChannel(&channel);
  device.Submit(start);
  const GShortRect bounds = bitmap.GetBounds();
  for (int page = 0; page < pages; ++page) {
    device.Submit(GCountedPtr(new GPageStart(new GState(attrid::kPageState), 0)));
    device.Submit(GCountedPtr(new GRasterGraphic(bitmap, bounds, bounds, GBitmap(), nullptr, 0)));
    device.Submit(GCountedPtr(new GPageEnd(new GState(attrid::kPageState), 0)));
  }
  device.Submit(GCountedPtr(new GDocumentEnd(u"doc", u"PORT1:", 0)));
  return {channel.total, channel.hash};
}

// The process's peak resident set in kilobytes, and its reset (Linux /proc; 0 where it is missing).
int64_t PeakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Arguments: content, raster mode, colour.
void BM_PrintImagePage(benchmark::State& state) {
  const GBitmap& bitmap = PageBitmap(static_cast<int>(state.range(0)));
  const auto raster_mode = static_cast<int16_t>(state.range(1));
  const bool color = state.range(2) != 0;
  JobResult job;
  for (auto _ : state) {
    job = PrintPages(bitmap, raster_mode, color, 1);
    benchmark::DoNotOptimize(job.bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * testpage::kPageBytes);
  state.counters["job_bytes"] = static_cast<double>(job.bytes);
  state.SetLabel(HashLabel(job.hash));
}

// Argument: pages. The photo page in colour at raster mode 512 (JPEG), as the host prints it.
void BM_PrintImageJob(benchmark::State& state) {
  const GBitmap& bitmap = PageBitmap(kPhoto);
  const int pages = static_cast<int>(state.range(0));
  JobResult job;
  int64_t peak = 0;
  for (auto _ : state) {
    ResetPeakResident();
    job = PrintPages(bitmap, 512, true, pages);
    peak = std::max(peak, PeakResidentKilobytes());
    benchmark::DoNotOptimize(job.bytes);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pages);
  state.counters["job_bytes"] = static_cast<double>(job.bytes);
  state.counters["peak_rss_mb"] = static_cast<double>(peak) / 1024;
  state.SetLabel(HashLabel(job.hash));
}

// libjpeg alone on the photo page's pixels at quality 95, into an area allocated once.
void BM_PlainLibjpeg(benchmark::State& state) {
  const std::vector<uint8_t>& page = testpage::Page(kPhoto);
  std::vector<uint8_t> area(testpage::kPageBytes);
  unsigned long size = 0;
  for (auto _ : state) size = testpage::CompressPlainJpeg(page, area);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * testpage::kPageBytes);
  state.counters["jpeg_bytes"] = static_cast<double>(size);
}

void Arguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"office", "mode", "color"});
  for (int content : {kPhoto, kOffice}) {
    for (int mode : {512, 8, 4, 1, 0}) b->Args({content, mode, 1});
    b->Args({content, 4, 0});
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_PrintImagePage)->Apply(Arguments);
BENCHMARK(BM_PlainLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintImageJob)->ArgName("pages")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
