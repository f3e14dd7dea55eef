// Surfaces: device surfaces, bitmaps, their association with a device, locks and erasing.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "engine.h"
#include "winplat/errors.h"
#include "winplat/gdicontrol.h"

namespace wingdi {
namespace {

// Longest side of a surface, 1,048,576 pixels. At 32 bits per pixel a row then takes at most 2^25
// bits, so the size sums in LayOut stay far inside 64 bits.
constexpr LONG kMaxSide = 1 << 20;
constexpr uint64_t kMaxBytes = uint64_t{1} << 30;
// The most bytes a bitmap may take, as the control interface set it (0: no limit beyond kMaxBytes).
std::atomic<uint64_t> g_bitmapLimit{0};
// Every hook flag the engine knows.
constexpr FLONG kKnownHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_PLGBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH |
                              HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_LINETO | HOOK_COPYBITS | HOOK_MOVEPANNING |
                              HOOK_SYNCHRONIZE | HOOK_STRETCHBLTROP | HOOK_SYNCHRONIZEACCESS | HOOK_TRANSPARENTBLT |
                              HOOK_ALPHABLEND | HOOK_GRADIENTFILL;
// Creation flags that LayOut accepts; any other bit is refused.
constexpr FLONG kBitmapFlags =
    BMF_TOPDOWN | BMF_NOZEROINIT | BMF_DONTCACHE | BMF_USERMEM | BMF_KMSECTION | BMF_NOTSYSMEM | BMF_WINDOW_BLT;

// The engine's record of surfaces, used under the engine lock. `byHandle` and `locked` own what
// they hold, while `live` only observes, so a surface dies once its handle, its locks and outside
// references are gone.
struct SurfaceTables {
  std::unordered_map<uintptr_t, std::shared_ptr<Surface>> byHandle;
  std::unordered_map<const SURFOBJ*, std::weak_ptr<Surface>> live;  // every surface alive
  std::unordered_map<const SURFOBJ*, std::shared_ptr<Surface>> locked;
};

// Allocated once and not freed, so the tables still exist for surfaces destroyed late in the
// program's exit.
SurfaceTables& Surfaces() {
  static SurfaceTables* tables = new SurfaceTables();
  return *tables;
}

// 0 means a format with no fixed pixel size here, which callers treat as invalid.
ULONG BitsPerPixel(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

std::shared_ptr<Surface> Register(std::unique_ptr<Surface> made) {
  std::shared_ptr<Surface> surface(made.release());
  // Keyed by the address of the SURFOBJ inside the Surface, which is why a registered Surface must
  // stay where it was allocated. Callers hold the engine lock.
  Surfaces().live[&surface->so] = surface;
  return surface;
}

// Lays out a bitmap over `bits` (the engine's own when null); false with an error when it cannot be.
bool LayOut(Surface& surface, SIZEL size, LONG width, ULONG format, FLONG flags, PVOID bits, DWORD& error) {
  const ULONG bpp = BitsPerPixel(format);
  if (bpp == 0 || size.cx <= 0 || size.cy <= 0 || size.cx > kMaxSide || size.cy > kMaxSide || width < 0 ||
      (flags & ~kBitmapFlags) != 0) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  // `packed` is the least a row needs, `aligned` rounds it up to 4 bytes. Five pixels at 24 bits
  // take 15 bytes and align to 16.
  const uint64_t packed = (uint64_t{bpp} * static_cast<uint64_t>(size.cx) + 7) / 8;
  const uint64_t aligned = ((uint64_t{bpp} * static_cast<uint64_t>(size.cx) + 31) / 32) * 4;
  // A width of 0 asks for the aligned stride. Any other value is a stride in bytes and may be
  // unaligned, as long as a row fits.
  const uint64_t stride = width == 0 ? aligned : static_cast<uint64_t>(width);
  if (stride < packed) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  const uint64_t bytes = stride * static_cast<uint64_t>(size.cy);
  const uint64_t limit = g_bitmapLimit.load();
  // The stride must also fit a LONG, because lDelta holds it with a sign. The limits apply to
  // caller-supplied memory as well.
  if (bytes > kMaxBytes || stride > 0x7FFFFFFF || (limit != 0 && bytes > limit)) {
    error = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  BYTE* base = static_cast<BYTE*>(bits);
  if (base == nullptr) {
    // Engine-owned memory starts zeroed, whatever the flags say. Caller-supplied bits are not
    // stored in `storage`, so their owner must keep them valid as long as the surface is used.
    surface.storage.reset(static_cast<BYTE*>(std::calloc(static_cast<size_t>(bytes), 1)));
    if (!surface.storage) {
      error = ERROR_NOT_ENOUGH_MEMORY;
      return false;
    }
    base = surface.storage.get();
  }
  SURFOBJ& so = surface.so;
  so.sizlBitmap = size;
  so.cjBits = static_cast<ULONG>(bytes);
  so.pvBits = base;
  so.iBitmapFormat = format;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = static_cast<USHORT>(flags);
  if ((flags & BMF_TOPDOWN) != 0) {
    so.pvScan0 = base;
    so.lDelta = static_cast<LONG>(stride);
  } else {
    // Bottom-up bitmaps keep the first scan line last in memory. With 3 rows of 16 bytes, pvScan0
    // is base + 32 and lDelta is -16, so `pvScan0 + lDelta * y` finds row y in either layout.
    so.pvScan0 = base + stride * static_cast<uint64_t>(size.cy - 1);
    so.lDelta = -static_cast<LONG>(stride);
  }
  return true;
}

// Writes one pixel already encoded for the surface's format. Nothing is clipped here: x and y must
// lie inside the bitmap and pvScan0 must be set.
void PutPixel(SURFOBJ& so, LONG x, LONG y, ULONG color) {
  BYTE* row = static_cast<BYTE*>(so.pvScan0) + static_cast<intptr_t>(so.lDelta) * y;
  switch (so.iBitmapFormat) {
    case BMF_1BPP: {
      // The leftmost pixel is the highest bit, so x = 10 is bit 0x20 of byte 1.
      const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
      row[x >> 3] = (color & 1) != 0 ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case BMF_4BPP: {
      BYTE& b = row[x >> 1];
      // Even pixels take the high half of the byte and odd ones the low half; the neighbour's half
      // is kept.
      b = (x & 1) == 0 ? static_cast<BYTE>((b & 0x0F) | ((color & 0xF) << 4)) : static_cast<BYTE>((b & 0xF0) | (color & 0xF));
      break;
    }
    case BMF_8BPP: row[x] = static_cast<BYTE>(color); break;
    case BMF_16BPP: row[2 * x] = static_cast<BYTE>(color); row[2 * x + 1] = static_cast<BYTE>(color >> 8); break;
    case BMF_24BPP:
      // Colour bytes are stored lowest first.
      row[3 * x] = static_cast<BYTE>(color);
      row[3 * x + 1] = static_cast<BYTE>(color >> 8);
      row[3 * x + 2] = static_cast<BYTE>(color >> 16);
      break;
    case BMF_32BPP: std::memcpy(row + 4 * x, &color, 4); break;
    default: break;
  }
}

}  // namespace

// Each surface starts with a fresh uniqueness value, and EngEraseSurface takes another when it
// changes pixels.
Surface::Surface() { so.iUniq = NextUniq(); }
Surface::~Surface() {
  std::lock_guard lock(EngineLock());
  // Removes the observing entry, so a later surface at the same address is not mixed up with this
  // one. For a surface that failed in LayOut and was never registered, the erase finds nothing.
  Surfaces().live.erase(&so);
}

// A surface without a palette of its own falls back to the default for its format.
std::shared_ptr<Palette> Surface::EffectivePalette() const {
  return palette ? palette : DefaultPaletteFor(so.iBitmapFormat);
}

std::shared_ptr<Surface> FindSurfaceLocked(HSURF handle) {
  const auto it = Surfaces().byHandle.find(reinterpret_cast<uintptr_t>(handle));
  return it == Surfaces().byHandle.end() ? nullptr : it->second;
}

// Finds the owner of a SURFOBJ by address alone, without reading through the pointer, so an
// unknown one gives null. Null also comes back for a surface whose last owner has just gone.
std::shared_ptr<Surface> FindSurfaceLocked(const SURFOBJ* surface) {
  if (surface == nullptr) return nullptr;
  const auto it = Surfaces().live.find(surface);
  return it == Surfaces().live.end() ? nullptr : it->second.lock();
}

// Makes a bitmap without a handle. It is reachable by its SURFOBJ but not through `byHandle`, and
// lives as long as someone holds the returned pointer.
std::shared_ptr<Surface> MakeBitmapLocked(SIZEL size, ULONG format, FLONG flags, DWORD& error) {
  auto made = std::make_unique<Surface>();
  if (!LayOut(*made, size, 0, format, flags, nullptr, error)) return nullptr;
  return Register(std::move(made));
}

// Like MakeBitmapLocked, over memory that stays the caller's. A stride of 0 means rows aligned to
// 4 bytes.
std::shared_ptr<Surface> MakeBitmapOverLocked(SIZEL size, LONG stride, ULONG format, FLONG flags, BYTE* bits,
                                              DWORD& error) {
  auto made = std::make_unique<Surface>();
  if (bits == nullptr || !LayOut(*made, size, stride, format, flags, bits, error)) return nullptr;
  return Register(std::move(made));
}

ULONG DeviceColorLocked(const Surface& surface, COLORREF color) {
  const auto palette = surface.EffectivePalette();
  return Encode(palette->View(), RgbOfColorRef(color));
}

}  // namespace wingdi

using namespace wingdi;

HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL size, ULONG formatCompat) {
  // The format must have a known pixel size even though no memory is laid out for it, since later
  // code derives colours and sizes from it.
  if (size.cx <= 0 || size.cy <= 0 || size.cx > kMaxSide || size.cy > kMaxSide || BitsPerPixel(formatCompat) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto made = std::make_unique<Surface>();
  // The same serial is the key in `byHandle` and the hsurf that the SURFOBJ carries.
  made->handle = NextSerial();
  made->so.dhsurf = dhsurf;
  made->so.hsurf = reinterpret_cast<HSURF>(made->handle);
  made->so.sizlBitmap = size;
  made->so.iBitmapFormat = formatCompat;
  made->so.iType = STYPE_DEVICE;
  std::lock_guard lock(EngineLock());
  auto surface = Register(std::move(made));
  Surfaces().byHandle[surface->handle] = surface;
  return surface->so.hsurf;
}

HBITMAP EngCreateBitmap(SIZEL size, LONG width, ULONG format, FLONG flags, PVOID bits) {
  auto made = std::make_unique<Surface>();
  DWORD error = 0;
  // The layout, including a possibly large allocation, is done before the lock is taken. The size
  // limit is atomic for that reason.
  if (!LayOut(*made, size, width, format, flags, bits, error)) {
    SetLastError(error);
    return nullptr;
  }
  made->handle = NextSerial();
  made->so.hsurf = reinterpret_cast<HSURF>(made->handle);
  std::lock_guard lock(EngineLock());
  auto surface = Register(std::move(made));
  Surfaces().byHandle[surface->handle] = surface;
  return reinterpret_cast<HBITMAP>(surface->handle);
}

BOOL EngAssociateSurface(HSURF handle, HDEV hdev, FLONG hooks) {
  std::lock_guard lock(EngineLock());
  const auto surface = FindSurfaceLocked(handle);
  const auto device = FindDeviceLocked(hdev);
  // Everything is checked before the surface is touched, so a failed call leaves it unchanged. A
  // hook bit outside kKnownHooks is refused.
  if (!surface || !device || (hooks & ~kKnownHooks) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  surface->so.hdev = hdev;
  surface->so.dhpdev = device->pdev;
  surface->hooks = hooks;
  // The device's default palette fills a gap only; a palette the surface already has is kept.
  if (!surface->palette) {
    if (const auto palette = FindPaletteLocked(device->devInfo.hpalDefault)) surface->palette = palette;
  }
  return TRUE;
}

BOOL EngMarkBandingSurface(HSURF handle) {
  std::lock_guard lock(EngineLock());
  const auto surface = FindSurfaceLocked(handle);
  if (!surface) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  surface->banding = true;
  return TRUE;
}

SURFOBJ* EngLockSurface(HSURF handle) {
  std::lock_guard lock(EngineLock());
  const auto surface = FindSurfaceLocked(handle);
  if (!surface) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Locks nest: each EngLockSurface needs its own EngUnlockSurface. The owning entry keeps the
  // surface alive even if its handle is deleted in between.
  ++surface->locks;
  Surfaces().locked[&surface->so] = surface;
  return &surface->so;
}

void EngUnlockSurface(SURFOBJ* so) {
  std::lock_guard lock(EngineLock());
  const auto it = Surfaces().locked.find(so);
  // A pointer that is not locked is ignored without an error.
  if (it == Surfaces().locked.end()) return;
  if (--it->second->locks <= 0) Surfaces().locked.erase(it);  // the last reference may go with it
}

BOOL EngDeleteSurface(HSURF handle) {
  std::shared_ptr<Surface> surface;  // released after the lock
  std::lock_guard lock(EngineLock());
  const auto it = Surfaces().byHandle.find(reinterpret_cast<uintptr_t>(handle));
  if (it == Surfaces().byHandle.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Ends the handle, not necessarily the surface: one that is locked or held elsewhere lives on
  // until that holder lets go, but can no longer be found by handle.
  surface = std::move(it->second);
  Surfaces().byHandle.erase(it);
  return TRUE;
}

BOOL EngEraseSurface(SURFOBJ* so, RECTL* rect, ULONG color) {
  std::lock_guard lock(EngineLock());
  const auto surface = FindSurfaceLocked(so);
  // A surface without directly addressable bits cannot be erased here.
  if (!surface || rect == nullptr || surface->so.pvScan0 == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SURFOBJ& s = surface->so;
  // Clips the rectangle to the bitmap. What is left may be empty, which succeeds and changes
  // nothing.
  const LONG left = std::max<LONG>(rect->left, 0), top = std::max<LONG>(rect->top, 0);
  const LONG right = std::min<LONG>(rect->right, s.sizlBitmap.cx), bottom = std::min<LONG>(rect->bottom, s.sizlBitmap.cy);
  if (left < right && top < bottom) {
    const ULONG bpp = BitsPerPixel(s.iBitmapFormat);
    // Whole-byte pixels whose bytes are all alike (white, black) fill each row's bytes at once.
    const size_t pixelBytes = bpp / 8;
    bool alike = pixelBytes > 0;
    // 0xFFFFFF at 24 bits passes, while the same value at 32 bits does not, because its top byte
    // is 0. Formats of 8 bits have a single byte and always pass.
    for (size_t i = 1; alike && i < pixelBytes; ++i) alike = ((color >> (8 * i)) & 0xFF) == (color & 0xFF);
    if (alike) {
      for (LONG y = top; y < bottom; ++y) {
        BYTE* row = static_cast<BYTE*>(s.pvScan0) + static_cast<intptr_t>(s.lDelta) * y;
        std::memset(row + size_t(left) * pixelBytes, static_cast<int>(color & 0xFF), size_t(right - left) * pixelBytes);
      }
      // A new value marks the pixels as changed for anyone who remembered the old one.
      s.iUniq = NextUniq();
      return TRUE;
    }
    // The first row pixel by pixel; the others copy its whole bytes, the edge bytes of formats below 8
    // bits pixel by pixel.
    for (LONG x = left; x < right; ++x) PutPixel(s, x, top, color);
    // Finds the bytes that lie wholly inside the span. At 4 bits with left 1 and right 6, the bits
    // run from 4 to 24, so bytes 1 and 2 are copied and pixel 1 is set by itself. When no whole
    // byte fits, endByte can fall below firstByte and the copy is skipped.
    const int64_t firstBit = int64_t{left} * bpp, endBit = int64_t{right} * bpp;
    const int64_t firstByte = (firstBit + 7) / 8, endByte = endBit / 8;
    const BYTE* source = static_cast<const BYTE*>(s.pvScan0) + static_cast<intptr_t>(s.lDelta) * top;
    for (LONG y = top + 1; y < bottom; ++y) {
      BYTE* row = static_cast<BYTE*>(s.pvScan0) + static_cast<intptr_t>(s.lDelta) * y;
      if (endByte > firstByte) std::memcpy(row + firstByte, source + firstByte, static_cast<size_t>(endByte - firstByte));
      // These two loops keep the neighbouring pixels that share an edge byte with the span. In a
      // span within one byte both may set the same pixel, with the same colour.
      for (LONG x = left; x < right && int64_t{x} * bpp < firstByte * 8; ++x) PutPixel(s, x, y, color);
      for (LONG x = right - 1; x >= left && (int64_t{x} + 1) * bpp > endByte * 8; --x) PutPixel(s, x, y, color);
    }
    s.iUniq = NextUniq();
  }
  return TRUE;
}

BOOL EngCheckAbort(SURFOBJ* so) {
  std::lock_guard lock(EngineLock());
  const auto surface = FindSurfaceLocked(so);
  // An unknown surface, or one without a device, counts as not cancelled.
  if (!surface) return FALSE;
  const auto device = FindDeviceLocked(surface->so.hdev);
  return device && IsJobCancelledLocked(device->jobId) ? TRUE : FALSE;
}

ULONG winplat::gdi::control::DeviceColor(SURFOBJ* so, COLORREF color) {
  std::lock_guard lock(EngineLock());
  const auto surface = FindSurfaceLocked(so);
  // 0xFFFFFFFF stands for an unknown surface. At 32 bits it could also be a colour value, so it is
  // no firm proof of failure.
  return surface ? DeviceColorLocked(*surface, color) : 0xFFFFFFFF;
}

// Affects bitmaps laid out from now on; those that exist are not measured again.
void winplat::gdi::control::SetBitmapLimit(uint64_t bytes) { wingdi::g_bitmapLimit.store(bytes); }
