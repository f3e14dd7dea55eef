// Feeds arbitrary bytes to bitmap restore and to RLE decoding. The first byte picks the path:
// 0-2 restore an object in that encoding (portable, binary, endian-aware) with every class of the
// graphics layer and below registered; 3 builds a bitmap from a description whose compressed pixels are
// the input. Every bitmap that comes out is read row by row in each scanline mode, reduced, stored and
// read back.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/attrclasses.h"
#include "core/coloropt.h"
#include "core/dynlib.h"
#include "core/objstream.h"
#include "core/recstore.h"
#include "graphics/bitmap.h"
#include "graphics/cmdclasses.h"
#include "graphics/gfxclasses.h"
#include "fuzztemp.h"

namespace {

void Exercise(const GBitmap& bitmap) {
  if (bitmap.IsNull()) return;
  const GShortRect bounds = bitmap.GetBounds();
  const int32_t width = int32_t{bounds.right} - bounds.left;
  if (width <= 0 || width > 4096) return;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4 + 16);
  for (int32_t y = bounds.top - 1; y <= bounds.bottom && y < bounds.top + 512; ++y) {
    for (int32_t mode : {0, 1, 2, 3, 4}) {
      const uint32_t written = bitmap.GetScanline(row, bounds.left - 1, bounds.right + 1, y, mode);
      if (written > row.size()) __builtin_trap();
    }
  }
  GBitmap reduced = bitmap.ReduceColors();
  (void)reduced.IsNull();
}

void RestorePath(std::span<const uint8_t> bytes, int kind) {
  GCountedPtr object = RestoreFromBytes(bytes, kind);
  if (!object) return;
  if (auto* bitmap = object.As<GBitmap>()) Exercise(*bitmap);
  const auto stored = StoreToBytes(object.Get(), kBinaryKind);
  if (!RestoreFromBytes(stored, kBinaryKind)) __builtin_trap();
}

void RlePath(std::span<const uint8_t> bytes) {
  if (bytes.size() < 3) return;
  GBitmapDescription d;
  d.right = static_cast<int16_t>(bytes[0] + 1);
  d.bottom = static_cast<int16_t>(bytes[1] + 1);
  const bool rle4 = (bytes[2] & 1) != 0;
  d.bits_per_pixel = rle4 ? 4 : 8;
  d.compression = rle4 ? GBitmapImp::kRle4 : GBitmapImp::kRle8;
  d.bottom_up = (bytes[2] >> 1) & 1;
  d.mirror = (bytes[2] >> 2) & 1;
  // A copy of exactly the remaining bytes, so a read past them is caught.
  std::vector<uint8_t> pixels(bytes.begin() + 3, bytes.end());
  d.pixels = pixels.data();
  d.data_size = static_cast<uint32_t>(pixels.size());
  GBitmap bitmap(d);
  if (bitmap.IsNull()) return;
  bitmap.MakeOwned();
  Exercise(bitmap);
}

// The seeds: a small 8-bit bitmap stored in each encoding, and run-length pixels of each kind (runs, an
// end of line, a delta, a literal run and the end of the bitmap).
void WriteSeeds() {
  if (fuzztemp::SeedFolder().empty()) return;
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  GBitmapDescription d;
  d.pixels = pixels.data();
  d.data_size = static_cast<uint32_t>(pixels.size());
  d.right = 4;
  d.bottom = 3;
  GBitmap bitmap(d);
  bitmap.MakeOwned();
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    std::vector<uint8_t> seed{static_cast<uint8_t>(kind)};
    const std::vector<uint8_t> stored = StoreToBytes(&bitmap, kind);
    seed.insert(seed.end(), stored.begin(), stored.end());
    fuzztemp::WriteSeed("bitmap" + std::to_string(kind), seed);
  }
  // 3: the run-length path; width 6, height 4, then RLE8 (flags 0) or RLE4 (flags 1).
  fuzztemp::WriteSeed("rle8", std::vector<uint8_t>{3, 5, 3, 0, 4, 9, 0, 0, 0, 2, 1, 1, 0, 4, 1, 2, 3, 4, 0, 1});
  fuzztemp::WriteSeed("rle4", std::vector<uint8_t>{3, 5, 3, 1, 6, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The classes of this layer and those below it, in the graphics library's order.
  for (const auto list : {CoreClassEntries(), SettingsClassEntries(), ColorOptionClassEntries(),
                          RecordStoreClassEntries(), GraphicsClassEntries(), GraphicsLibraryClassEntries(),
                          CommandClassEntries(), LibraryHolderClassEntries(), GraphicsLibraryCommandEntries()}) {
    GClassFactory::Register(list);
  }
  WriteSeeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  const int path = data[0] % 4;
  if (path == 3) {
    RlePath(rest);
  } else {
    RestorePath(rest, path);
  }
  return 0;
}
