// Vector output of the PCL 5e back-end.
//  - BM_Pcl5Polyline: a polyline of 100,000 points (a zigzag of small steps) drawn through the back-end
//    into a channel that only counts the bytes; the page and the pen are set up outside the timing.
//  - BM_CurvePagePclXl and BM_CurvePagePcl5: the host's sample page of curves, clips, caps, joins and
//    dashes printed end to end as the host prints it (a fresh state root made outside the timing): drawn
//    on the engine's printer DC, which loads the graphics library and the user-interface library, through
//    the PCL XL model and through the PCL 5e model, side by side. The time holds the engine's and the
//    libraries' own work besides the back-end's, the same for both models: the difference between the two
//    is the back-ends'.
// Counters: the bytes written.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/modelrec.h"
#include "core/state.h"
#include "core/valattr.h"
#include "graphics/color.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"
#include "graphics/paint.h"
#include "graphics/pen.h"
#include "graphics/shape.h"
#include "pdl/pcl5e.h"
#include "printjob.h"
#include "sample.h"

namespace {

constexpr uint32_t kPolylinePoints = 100000;
// The sample page of curves, clips and line attributes.
constexpr int kCurvePage = 3;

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

void BM_Pcl5Polyline(benchmark::State& state) {
  std::vector<GShortPoint> points(kPolylinePoints);
  for (uint32_t i = 0; i < kPolylinePoints; ++i)
    points[i] = {static_cast<int16_t>(100 + (i % 4000)), static_cast<int16_t>(100 + (i % 2 == 0 ? 0 : 37))};
  // The polyline command is a shape with no fields of its own: a shape with the points stands for it.
  GRectangleGraphic shape(GShortRect{0, 0, 0, 0}, nullptr, 0);
  shape.SetPoints(GPointList{0, nullptr, points.data(), kPolylinePoints});
  shape.SetStartPoint({100, 100});
  auto* polyline = reinterpret_cast<GPolyLineGraphic*>(static_cast<GShapeGraphic*>(&shape));

  GPcl5e device("PCL", nullptr, new GConfiguration(198), 0);
  CountingChannel channel;
  channel.GOutputStream::Open(u"doc");
  auto* document_state = new GState(attrid::kDocumentState);
  document_state->SetAttribute(new GValueAttribute(0, attrid::kPrintColorAsGray));
  GCountedPtr start(new GDocumentStart(u"doc", "job", u"PORT1:", nullptr, document_state, 0));
  start.As<GDocumentStart>()->SetOutputChannel(&channel);
  device.Submit(start);
  device.Submit(GCountedPtr(new GPageStart(new GState(attrid::kPageState), 0)));
  GPen pen(4, new GColorPaint(new GRGBColor(0, 0, 0, 255)), 0);
  device.VisitPen(&pen);
  for (auto _ : state) {
    if (device.DrawPolyline(polyline) != 0) {
      state.SkipWithError("the polyline failed");
      break;
    }
  }
  device.Submit(GCountedPtr(new GPageEnd(new GState(attrid::kPageState), 0)));
  device.Submit(GCountedPtr(new GDocumentEnd(u"doc", u"PORT1:", 0)));
  state.counters["bytes_per_polyline"] =
      static_cast<double>(channel.total) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPolylinePoints);
}

void PrintCurvePage(benchmark::State& state, const char* model, drvhost::Language language) {
  drvhost::Options options;
  options.language = language;
  std::vector<uint8_t> job;
  std::string error;
  const int pages[] = {kCurvePage};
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

void BM_CurvePagePclXl(benchmark::State& state) { PrintCurvePage(state, DRV_MODEL_FILE, drvhost::Language::kPclXl); }
void BM_CurvePagePcl5(benchmark::State& state) { PrintCurvePage(state, DRV_MODEL_FILE_PCL5, drvhost::Language::kPcl5); }

BENCHMARK(BM_Pcl5Polyline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurvePagePclXl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurvePagePcl5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
