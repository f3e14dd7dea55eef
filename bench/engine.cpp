// The engine's own raster code on a 600 dpi band of a letter page: 5100 x 2192 pixels at 24 bits, erased,
// filled with a rectangle of a solid brush, and blitted from another band with ROP4 0x8888 (SRCAND).
#include <benchmark/benchmark.h>

#include <cstring>

#include "winplat/gdicontrol.h"
#include "winplat/winddi.h"

namespace {

// Times an erase, a solid fill and an AND blit over the whole of a locked 24-bit surface. Each
// benchmark makes its surfaces before the loop and gives them up on return through Band's
// destructor, so only the raster call repeats. Throughput counts the destination's bytes.
constexpr LONG kWidth = 5100, kHeight = 2192;

class Band {
 public:
  Band() {
    handle_ = EngCreateBitmap(SIZEL{kWidth, kHeight}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    so = EngLockSurface(reinterpret_cast<HSURF>(handle_));
  }
  ~Band() {
    // Unlocked first, since the lock must not outlast the surface deleted next.
    EngUnlockSurface(so);
    EngDeleteSurface(reinterpret_cast<HSURF>(handle_));
  }
  Band(const Band&) = delete;
  Band& operator=(const Band&) = delete;
  // Positive because the surface is top-down; a row of 5100 x 3 = 15300 bytes needs no padding to
  // a multiple of 4.
  int64_t Bytes() const { return int64_t{so->lDelta} * kHeight; }
  SURFOBJ* so = nullptr;

 private:
  HBITMAP handle_ = nullptr;
};

void BM_EraseBand(benchmark::State& state) {
  Band band;
  RECTL all{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    EngEraseSurface(band.so, &all, 0xFFFFFF);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * band.Bytes());
}
BENCHMARK(BM_EraseBand)->Unit(benchmark::kMillisecond);

void BM_FillRectangle(benchmark::State& state) {
  Band band;
  BRUSHOBJ* brush = winplat::gdi::control::MakeSolidBrush(band.so, RGB(0x20, 0x40, 0x80));
  RECTL all{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    // Both bytes of 0xF0F0 are the pattern-copy code, so neither a source nor a mask is needed.
    EngBitBlt(band.so, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, brush, nullptr, 0xF0F0);
    benchmark::ClobberMemory();
  }
  winplat::gdi::control::DeleteBrush(brush);
  state.SetBytesProcessed(state.iterations() * band.Bytes());
}
BENCHMARK(BM_FillRectangle)->Unit(benchmark::kMillisecond);

void BM_BlitSrcAnd(benchmark::State& state) {
  Band band, source;
  std::memset(source.so->pvBits, 0x5A, static_cast<size_t>(source.Bytes()));
  RECTL all{0, 0, kWidth, kHeight};
  POINTL at{0, 0};
  for (auto _ : state) {
    // ANDing the same source again changes nothing, so passes after the first write back equal
    // pixels.
    EngBitBlt(band.so, source.so, nullptr, nullptr, nullptr, &all, &at, nullptr, nullptr, nullptr, 0x8888);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * band.Bytes());
}
BENCHMARK(BM_BlitSrcAnd)->Unit(benchmark::kMillisecond);

}  // namespace
