// Text printed end to end through the engine: each page drawn on the engine's printer DC with
// CreateFontIndirectW and ExtTextOutW, which loads the graphics library and hands it the text; its job
// controller drives the chain over the generated Trevan 5150 model at 600 dpi and the platform's spooler
// stores the job, whose bytes are the result. Each run starts in a fresh state root of the platform (made
// outside the timing) and sets up the spooler's printer, the DEVMODE and the printer's DC, as the host
// does for every job.
//  - BM_TextPagesThroughEngine: 100 pages of 60 lines of 80 characters, the lines taking turns in three
//    TrueType faces that the job downloads (DejaVu Sans, Serif Bold, Sans Mono) and the face of the
//    printer's resident font (the workstation's "Courier New", which the job selects and does not
//    download); each page makes its fonts anew, as an application's fonts are realized per page.
// Counters: the job's bytes and its bytes per page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devfonts.h"
#include "printjob.h"
#include "winplat/wingdi.h"

namespace {

constexpr int kPages = 100;
constexpr int kLines = 60;
constexpr int kCharacters = 80;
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

// The page drawn as an application draws it: the fonts made anew for every page, the lines taking turns.
bool DrawPageOnDC(HDC dc, int page) {
  const std::string& resident = drvhost::ResidentFonts()[0].typefaceName;
  const std::u16string families[] = {u"DejaVu Sans", u"DejaVu Serif", u"DejaVu Sans Mono",
                                     std::u16string(resident.begin(), resident.end())};
  const LONG weights[] = {FW_NORMAL, FW_BOLD, FW_NORMAL, FW_NORMAL};
  std::array<HFONT, 4> fonts{};
  bool ok = true;
  for (size_t i = 0; i < fonts.size(); ++i) {
    LOGFONTW font{};
    font.lfHeight = -kEm;
    font.lfWeight = weights[i];
    const std::u16string& family = families[i];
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

BENCHMARK(BM_TextPagesThroughEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
