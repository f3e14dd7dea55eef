// The host's sample document printed end to end as the host prints it: each page drawn on the engine's
// printer DC (StretchDIBits and SetDIBitsToDevice for the images), which loads the graphics library and
// hands it the drawing; the graphics library's job controller drives the chain (PJL node, PCL XL back-end)
// over the generated Trevan 5150 model at 600 dpi, and the platform's spooler stores the job, whose bytes
// are the result. Each run starts in a fresh state root of the platform (made outside the timing) and sets
// up the spooler's printer, the DEVMODE of the options and the printer's DC, as the host does for every job.
//  - BM_SampleImagePage: a document of the sample's image page (a 480 x 320 photograph that goes as JPEG,
//    a 640 x 360 office image that goes as delta rows).
//  - BM_EmptyDocument: a document of no pages, the cost of the set-up alone (the driver starts no job for
//    a document without pages, so it writes no bytes).
//  - BM_SampleImagePagePcl5: the image page printed the same way through the PCL 5e model.
//  - BM_BandedPage: sample page 1 on Letter in colour, all of it rasterized (render mode 3, which the
//    DEVMODE carries; it is made outside the timing): the engine
//    draws the calls into the graphics library's band bitmap, band by band, and each band goes to the
//    back-end as an image (goal: at most 0.25 s). Its time splits by library in a profile of the release
//    build (perf record, then perf report --sort dso): the engine's library is the rendering, libjpeg and
//    the back-end's row encoders the encoding, the rest of the graphics library (the band's blit to the
//    back-end, its pixel conversions and copies) the band flushes.
// Counters: the job's bytes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "core/attrib.h"
#include "core/valattr.h"
#include "filebytes.h"
#include "printjob.h"
#include "prnsetup.h"
#include "sample.h"
#include "uirun.h"

namespace {

// A DEVMODE whose settings carry render mode 3, which no page of the PCL XL sheet offers (an
// application's DEVMODE may carry it), written into the state root for the options to print.
bool AllRasterDevMode(drvhost::Options* options, const char* model, const std::string& root, std::string* error) {
  std::vector<uint8_t> made;
  bool refused = false;
  if (!drvhost::MakeDialogDevMode(*options, model, DRVUI_LIBRARY, &made, error, &refused)) return false;
  std::vector<uint8_t> banded;
  drvhost::HostClasses classes;
  bool set = false;
  if (!drvhost::ChangeDevMode(drvhost::kPrinterName, drvhost::ReadFileBytes(model), made, [&set](GObject* settings) {
        GObject* document = settings->FindById(attrid::kPrintingDocument);
        auto* mode = FindKind<GValueAttribute>(document, attrid::kRenderMode);
        if (mode == nullptr) return;
        mode->SetValue(3);
        set = true;
      }, &banded, error))
    return false;
  // Without the mode the page would print as vectors, and the benchmark would time another job.
  if (!set) {
    *error = "the DEVMODE's settings hold no rendering mode to set to 3";
    return false;
  }
  options->devmode = root + "/banded.dm";
  return drvhost::WriteJobFile(options->devmode, banded);
}

void PrintPages(benchmark::State& state, std::span<const int> pages, const char* model = DRV_MODEL_FILE,
                const drvhost::Options& given = {}, bool allRaster = false) {
  std::vector<uint8_t> job;
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<drvhost::TemporaryStateRoot>();
    job.clear();
    drvhost::Options options = given;
    if (allRaster && !AllRasterDevMode(&options, model, root->path(), &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.ResumeTiming();
    if (!drvhost::PrintSamplePages(options, model, pages, &job, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(job.data());
    if (!pages.empty() && job.empty()) {
      state.SkipWithError("the job of the pages has no bytes");
      break;
    }
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.counters["job_bytes"] = static_cast<double>(job.size());
}

void BM_SampleImagePage(benchmark::State& state) {
  const int pages[] = {drvhost::kSampleImagePage};
  PrintPages(state, pages);
}

void BM_EmptyDocument(benchmark::State& state) { PrintPages(state, {}); }

void BM_SampleImagePagePcl5(benchmark::State& state) {
  const int pages[] = {drvhost::kSampleImagePage};
  PrintPages(state, pages, DRV_MODEL_FILE_PCL5);
}

// The banded page: sample page 1, Letter, colour, all rasterized.
constexpr int kBandedPage = 0;

void BM_BandedPage(benchmark::State& state) {
  const int pages[] = {kBandedPage};
  PrintPages(state, pages, DRV_MODEL_FILE, {}, true);
}

BENCHMARK(BM_BandedPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SampleImagePage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SampleImagePagePcl5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
