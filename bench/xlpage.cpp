// A 600 dpi image page (5100 x 6600 pixels, 24 bits, photo-like and office-like) printed through the PCL XL
// back-end into a memory channel: document start, page start, the raster graphic, page end, document end.
// Figures: megabytes of raw pixels per second, and the job's bytes per page as a counter.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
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

// Keeps the count of the bytes written; the bytes themselves are dropped.
class CountingChannel final : public GOutputStream {
 public:
  CountingChannel() : GOutputStream(u"memory") {}
  int16_t WriteBytes(const void*, uint32_t length, uint32_t& written) override {
    written = length;
    total += length;
    AddCount(length);
    return 0;
  }
  int IsUsable() const override { return 1; }
  uint64_t total = 0;
};

// One job of one page; answers the job's bytes.
uint64_t PrintPage(const GBitmap& bitmap, int16_t raster_mode, bool color) {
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
  device.Submit(GCountedPtr(new GPageStart(new GState(attrid::kPageState), 0)));
  const GShortRect bounds = bitmap.GetBounds();
  device.Submit(GCountedPtr(new GRasterGraphic(bitmap, bounds, bounds, GBitmap(), nullptr, 0)));
  device.Submit(GCountedPtr(new GPageEnd(new GState(attrid::kPageState), 0)));
  device.Submit(GCountedPtr(new GDocumentEnd(u"doc", u"PORT1:", 0)));
  return channel.total;
}

// Arguments: content, raster mode, colour.
void BM_PrintImagePage(benchmark::State& state) {
  const GBitmap& bitmap = PageBitmap(static_cast<int>(state.range(0)));
  const auto raster_mode = static_cast<int16_t>(state.range(1));
  const bool color = state.range(2) != 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    bytes = PrintPage(bitmap, raster_mode, color);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * testpage::kPageBytes);
  state.counters["job_bytes"] = static_cast<double>(bytes);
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

}  // namespace
