// Text printed end to end: the host's job controller drives the chain over the generated Trevan 5150
// model at 600 dpi and the platform's spooler stores the job, whose bytes are the result. Each run starts
// in a fresh state root of the platform (made outside the timing) and sets up the spooler's printer, the
// driver's classes, the model and the host's fonts, as the host does for every job.
//  - BM_TextPages: 100 pages of 60 lines of 80 characters, the lines taking turns in three TrueType
//    faces that the job downloads (DejaVu Sans, Serif Bold, Sans Mono) and a resident font of the
//    printer; each page makes its fonts anew, as an application's fonts are realized per page.
//  - BM_TextPagesThroughEngine: the same document from the drawing calls: each page drawn on the engine's
//    printer DC with CreateFontIndirectW and ExtTextOutW in the same faces (the fourth face's lines in
//    DejaVu Sans Mono: the engine knows no printer fonts), through the graphics library to the job's bytes.
// Counters: the job's bytes and its bytes per page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devfonts.h"
#include "fonts/textgfx.h"
#include "hostdev.h"
#include "hostfonts.h"
#include "printjob.h"
#include "textpage.h"
#include "winplat/wingdi.h"

namespace {

constexpr int kPages = 100;
constexpr int kLines = 60;
constexpr int kCharacters = 80;
constexpr int16_t kResolution = 600;
constexpr int16_t kEm = 42;  // 5 points
constexpr int16_t kLeft = 150;
constexpr int16_t kTop = 200;
constexpr int16_t kLinePitch = 50;

// A line of words of a fixed-seed generator: the same document on every run.
std::u16string Line(uint32_t& seed) {
  std::u16string line;
  while (line.size() < kCharacters) {
    seed = seed * 1664525u + 1013904223u;
    const size_t word = 2 + (seed >> 28) % 9;
    for (size_t i = 0; i < word && line.size() < kCharacters; ++i) {
      seed = seed * 1664525u + 1013904223u;
      line.push_back(static_cast<char16_t>(u'a' + (seed >> 24) % 26));
    }
    if (line.size() < kCharacters) line.push_back(u' ');
  }
  return line;
}

int16_t DrawPage(GHostDevice& device, int page) {
  const std::string dejavu = DRV_DEJAVU_DIR;
  const std::array<drvhost::HostFontRequest, 4> requests = {{
      {dejavu + "/DejaVuSans.ttf", kEm, 0, false, ""},
      {dejavu + "/DejaVuSerif-Bold.ttf", kEm, 0, false, ""},
      {dejavu + "/DejaVuSansMono.ttf", kEm, 0, false, ""},
      // The printer's font selected by name, which no download replaces.
      {dejavu + "/DejaVuSansMono.ttf", kEm, 0, false, drvhost::ResidentFonts()[0].typefaceName},
  }};
  std::array<GCountedPtr, 4> fonts;
  for (size_t i = 0; i < fonts.size(); ++i) {
    fonts[i].Reset(drvhost::MakeTrueTypeFont(requests[i], kResolution, &device));
    if (!fonts[i]) return drvhost::kMissingFont;
  }
  uint32_t seed = 20261214u + static_cast<uint32_t>(page);
  for (int line = 0; line < kLines; ++line) {
    auto* font = static_cast<GFont*>(fonts[static_cast<size_t>(line) % fonts.size()]->Copy());
    const GShortPoint origin{kLeft, static_cast<int16_t>(kTop + line * kLinePitch)};
    if (const int16_t r = device.Draw(drvhost::TextGraphic(font, origin, Line(seed))); r != 0) return r;
  }
  return 0;
}

// Times printing the document as one job in a fresh state root; `print` answers the job's bytes.
using JobPrinter = std::function<bool(std::vector<uint8_t>* job, std::string* error)>;
void TimeJob(benchmark::State& state, const JobPrinter& print) {
  std::vector<uint8_t> job;
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<drvhost::TemporaryStateRoot>();
    job.clear();
    state.ResumeTiming();
    if (!print(&job, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(job.data());
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.counters["job_bytes"] = static_cast<double>(job.size());
  state.counters["bytes_per_page"] = static_cast<double>(job.size()) / kPages;
}

void BM_TextPages(benchmark::State& state) {
  TimeJob(state, [](std::vector<uint8_t>* job, std::string* error) {
    return drvhost::PrintDrawnPages(drvhost::Options{}, DRV_MODEL_FILE, kPages, DrawPage, job, error);
  });
}

// The page drawn as an application draws it: the fonts made anew for every page, the lines taking turns.
bool DrawPageOnDC(HDC dc, int page) {
  const char16_t* const families[] = {u"DejaVu Sans", u"DejaVu Serif", u"DejaVu Sans Mono", u"DejaVu Sans Mono"};
  const LONG weights[] = {FW_NORMAL, FW_BOLD, FW_NORMAL, FW_NORMAL};
  std::array<HFONT, 4> fonts{};
  bool ok = true;
  for (size_t i = 0; i < fonts.size(); ++i) {
    LOGFONTW font{};
    font.lfHeight = -kEm;
    font.lfWeight = weights[i];
    const std::u16string family = families[i];
    std::copy(family.begin(), family.end(), font.lfFaceName);
    fonts[i] = CreateFontIndirectW(&font);
    ok = ok && fonts[i] != nullptr;
  }
  const int saved = SaveDC(dc);
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  SetBkMode(dc, TRANSPARENT);
  uint32_t seed = 20261214u + static_cast<uint32_t>(page);
  for (int line = 0; ok && line < kLines; ++line) {
    const std::u16string text = Line(seed);
    SelectObject(dc, fonts[static_cast<size_t>(line) % fonts.size()]);
    ok = ExtTextOutW(dc, kLeft, kTop + line * kLinePitch, 0, nullptr, text.data(), static_cast<UINT>(text.size()),
                     nullptr) != 0;
  }
  RestoreDC(dc, saved);
  for (HFONT font : fonts) {
    if (font != nullptr) DeleteObject(font);
  }
  return ok;
}

void BM_TextPagesThroughEngine(benchmark::State& state) {
  TimeJob(state, [](std::vector<uint8_t>* job, std::string* error) {
    return drvhost::PrintDrawnThroughEngine(drvhost::Options{}, DRV_MODEL_FILE, kPages, DrawPageOnDC, job, error);
  });
}

BENCHMARK(BM_TextPages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextPagesThroughEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
