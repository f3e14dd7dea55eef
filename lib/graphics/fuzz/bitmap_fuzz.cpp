// Feeds arbitrary bytes to bitmap restore and to RLE decoding. The first byte picks the path:
// 0-2 restore an object in that encoding (portable, binary, endian-aware) with every class of the
// graphics layer and below registered; 3 builds a bitmap from a description whose compressed pixels are
// the input. Every bitmap that comes out is read row by row in each scanline mode, reduced, stored and
// read back.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/attrclasses.h"
#include "core/coloropt.h"
#include "core/dynlib.h"
#include "core/objstream.h"
#include "core/recstore.h"
#include "graphics/bitmap.h"
#include "graphics/cmdclasses.h"
#include "graphics/gfxclasses.h"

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The classes of this layer and those below it, in the graphics library's order.
  for (const auto list : {CoreClassEntries(), SettingsClassEntries(), ColorOptionClassEntries(),
                          RecordStoreClassEntries(), GraphicsClassEntries(), GraphicsLibraryClassEntries(),
                          CommandClassEntries(), LibraryHolderClassEntries(), GraphicsLibraryCommandEntries()}) {
    GClassFactory::Register(list);
  }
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
