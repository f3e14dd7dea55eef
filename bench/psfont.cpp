// The PostScript back-end's downloaded outline fonts: the 95 printable ASCII glyphs of DejaVu Sans sent
// as the first text in that font does, as a Type 42 font (goal: under 5 ms) and as a Type 1 font (goal:
// under 20 ms). Each iteration starts a new document, so nothing is at the printer yet.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/attrids.h"
#include "core/state.h"
#include "core/valattr.h"
#include "fonts/textgfx.h"
#include "fonts/ttflpool.h"
#include "graphics/jobcmd.h"
#include "pclxl/tests/ostreltest.h"
#include "pdl/postscript.h"
#include "printer/printer.h"
#include "runtime/media.h"
#include "runtime/osfactnt.h"
#include "support/fontsupport.h"
#include "support/platform_fixture.h"

namespace {

// `mode` is the document's device-font mode: 0 sends outline fonts as Type 42, 1 as Type 1.
void DownloadAscii(benchmark::State& state, int16_t mode) {
  // Declared ahead of the font, which is built with its address, so the bytes outlive it.
  drvtest::GFontImage image;
  {
    std::ifstream in(std::string(DRV_DEJAVU_DIR) + "/DejaVuSans.ttf", std::ios::binary);
    image.bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Checked before the classes are registered and the factory is made, so this early return has
  // nothing to undo.
  if (image.bytes.empty()) {
    state.SkipWithError("DejaVu Sans is not installed (scripts/setup.sh)");
    return;
  }
  drvtest::ScopedPlatformRoot root;
  drvtest::RegisterFontTestClasses();
  auto* os = new GOSFactoryNT();
  auto* pool = new drvtest::GImageFontPool();
  GFontMetrics m;
  m.verticalResolution = 600;
  m.horizontalResolution = 600;
  m.emHeight = 100;
  m.weight = 400;
  m.symbolSet = 16;
  m.xScale = 1.0f;
  m.yScale = 1.0f;
  m.firstChar = 0x20;
  m.lastChar = 0xFF;
  m.typefaceName = "DejaVu Sans";
  auto font = std::make_unique<drvtest::GTestTTFont>(
      new drvtest::GTestFontImp(GFontImp::kTrueTypeKind, &image, m, {}, pool->GetFontFile(&image)), nullptr);
  std::vector<uint16_t> codes;
  // The end is exclusive: 0x20 to 0x7E gives 0x7F - 0x20 = 95 codes.
  for (uint16_t c = 0x20; c < 0x7F; ++c) codes.push_back(c);

  for (auto _ : state) {
    // The document, page and text graphic are made anew for each iteration with the clock stopped.
    state.PauseTiming();
    GPostScript device("POSTSCRIPT", nullptr, new GConfiguration(attrid::kConfiguration), 0);
    xltest::ChannelLog log;
    xltest::MemoryChannel channel(log);
    channel.GOutputStream::Open(u"doc");
    auto* document = new GState(attrid::kDocumentState);
    // The font mode travels in the document state, so it must be set before the start command is
    // submitted.
    document->SetAttribute(new GValueAttribute(mode, attrid::kPostScriptFontMode));
    GCountedPtr start(new GDocumentStart(u"doc", "job", u"PORT1:", nullptr, document, 0));
    // The channel is attached before the submit, so that the device has somewhere to write from
    // the document's start.
    start.As<GDocumentStart>()->SetOutputChannel(&channel);
    device.Submit(start);
    device.GetMemoryBudget().Reset(64u << 20);
    auto* page = new GState(attrid::kPageState);
    // A Letter page at 600 dpi: 5100 x 6600 is 8.5 x 11 inches. The 4800 x 6400 area at (150, 100)
    // is centred, as 150 + 4800 + 150 = 5100 and 100 + 6400 + 100 = 6600.
    page->SetAttribute(new GMedia("paper", GShortSize{5100, 6600}, GShortSize{4800, 6400}, GShortPoint{150, 100}, 0,
                                  1, 600, 600, 259, 0, nullptr, nullptr));
    device.Submit(GCountedPtr(new GPageStart(page, 0)));
    // Each graphic gets its own heap copy, which leaves codes intact for the next iteration.
    auto* owned = new uint16_t[codes.size()];
    std::copy(codes.begin(), codes.end(), owned);
    // One start point serves the whole run of codes. The vector is declared before the graphic, so
    // it is still alive when the graphic is released.
    std::vector<GShortPoint> points{{200, 300}};
    GPointList list{0, points.data(), points.data(), 1};
    GCountedPtr graphic(new GTextStringGraphic(static_cast<GFont*>(font->Copy()), owned, 1, 16, list, 0,
                                               static_cast<uint16_t>(codes.size()), nullptr));
    // The font object is shared by all iterations while the device is not; what an earlier
    // document attached to it is dropped here, so that the next draw has to send the font again.
    font->DetachDeviceData();
    state.ResumeTiming();
    benchmark::DoNotOptimize(device.DrawTextString(graphic.As<GTextStringGraphic>()));
    // Part of the measured work: bytes still held in the writer would otherwise be missing from
    // both the time and the count below.
    device.Writer().Flush();
    state.PauseTiming();
    // The log is new in each iteration, so the counter holds the bytes of one document, not a sum.
    state.counters["bytes"] = static_cast<double>(log.bytes.size());
    device.Submit(GCountedPtr(new GDocumentEnd(u"doc", u"PORT1:", 0)));
    state.ResumeTiming();
  }
  // Taken down in the reverse order of the set-up: the font was built with a file from the pool,
  // so it goes before the pool, then the factory and the class registrations.
  font.reset();
  DeleteTTFontPool();
  delete os;
  drvtest::UnregisterFontTestClasses();
}

void BM_AsciiAsType42(benchmark::State& state) { DownloadAscii(state, 0); }
void BM_AsciiAsType1(benchmark::State& state) { DownloadAscii(state, 1); }
BENCHMARK(BM_AsciiAsType42)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsciiAsType1)->Unit(benchmark::kMillisecond);

}  // namespace
