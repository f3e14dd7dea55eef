// Bitmaps of resource modules: LoadBitmapW reads a packed DIB resource and makes a bitmap of the display's
// format of it (a one-bit DIB stays one-bit).
#include "dcdraw.h"
#include "memdc.h"
#include "raster.h"
#include "winplat/errors.h"
#include "winplat/resources.h"

using namespace wingdi;

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  const HRSRC resource = FindResourceW(instance, name, RT_BITMAP);
  if (resource == nullptr) return nullptr;
  const HGLOBAL data = LoadResource(instance, resource);
  const DWORD size = SizeofResource(instance, resource);
  const auto* bytes = static_cast<const BYTE*>(LockResource(data));
  DWORD error = 0;
  const auto dib = BitmapOfPackedDibBytes(bytes, size, error);
  if (!dib) {
    SetLastError(error != 0 ? error : ERROR_INVALID_DATA);
    return nullptr;
  }
  std::lock_guard lock(EngineLock());
  const bool mono = dib->so.iBitmapFormat == BMF_1BPP;
  const ULONG format = mono ? BMF_1BPP : BMF_32BPP;
  const HBITMAP made = NewBitmapObjectLocked(dib->so.sizlBitmap, format, BMF_TOPDOWN, DefaultPaletteFor(format));
  if (made == nullptr) return nullptr;
  const auto target = BitmapSurfaceLocked(made);
  const auto from = BitsOf(&dib->so), to = BitsOf(&target->so);
  if (!from || !to) {
    DeleteBitmapObject(made);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Each pixel through the colours: a one-bit DIB's entries go to black or white by their grey.
  const PaletteView source = dib->EffectivePalette()->View(), display = target->EffectivePalette()->View();
  for (LONG y = 0; y < from->cy; ++y) {
    for (LONG x = 0; x < from->cx; ++x) {
      const Rgb c = Decode(source, wingdi::GetPixel(from->Row(y), from->format, x));
      const ULONG value = mono ? (Luminance(c) >= 128 ? 1u : 0u) : Encode(display, c);
      wingdi::SetPixel(to->Row(y), to->format, x, value);
    }
  }
  return made;
}
