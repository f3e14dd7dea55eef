// Memory DCs: DCs over a bitmap that a program selects into them, drawn by the engine's own raster code.
// Their device has no driver; one compatible with a printer DC takes the printer's palette and asks its
// driver how to dither colours (DrvDitherColor), so that its pixels are those of the printer's bands.
// Blits between DCs: BitBlt, StretchBlt and MaskBlt, from a memory DC to any DC.
#include "memdc.h"
#include "textrun.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "display.h"
#include "raster.h"
#include "record.h"
#include "textobj.h"
#include "winplat/errors.h"

namespace wingdi {
namespace {

// Keeps the bitmaps and memory DCs of the process in two tables guarded by the engine lock, and
// carries out the blits that read from them. A DC owns a device record whose surface is that of
// the bitmap selected into it; selecting swaps in a new record. Selection counts keep a bitmap
// from being deleted while in use and let a window's raster outlive its window until the last DC
// is released. A blit resolves the target, source and mask to surfaces, packs them into a drawing
// operation and submits it. Functions with Locked in their name expect the caller to hold the
// lock.
struct BitmapObject {
  HSURF handle = nullptr;
  int selections = 0;
  bool dibSection = false;  // its bits are the program's to read (GetObjectW answers them)
  bool raster = false;      // a window's raster: window DCs draw on it, programs never select or delete it
  bool orphan = false;      // a raster its window let go, deleted with its last DC
};

// Held by shared pointer, so a call that has looked a DC up can go on using it after the handle
// has left the table.
struct MemoryDc {
  std::shared_ptr<Device> device;
  std::shared_ptr<DrawContext> draw = std::make_shared<DrawContext>();
  // Used only to find the DCs that depend on a device when ForgetDeviceLocked is called for it.
  HDEV printer = nullptr;    // the device it was made compatible with, null when none
  HGDIOBJ bitmap = nullptr;  // selected
  // Not counted in the bitmap's selections. Deleting the DC deletes it too, and DeleteBitmapObject
  // refuses it until then.
  HGDIOBJ stock = nullptr;   // its own 1 x 1 bitmap
  bool window = false;       // a window DC over a raster (released, never deleted)
};

// DC keys are serial numbers; bitmap keys are the handle values EngCreateBitmap returned, which
// also serve as the surface handles.
struct MemoryTables {
  std::unordered_map<uintptr_t, std::shared_ptr<MemoryDc>> dcs;
  std::unordered_map<uintptr_t, BitmapObject> bitmaps;
};

// The tables are allocated once and not destroyed, so a call made while the process exits still
// finds them.
MemoryTables& Tables() {
  static auto* tables = new MemoryTables();
  return *tables;
}

std::shared_ptr<MemoryDc> FindLocked(HDC dc) {
  const auto it = Tables().dcs.find(reinterpret_cast<uintptr_t>(dc));
  return it == Tables().dcs.end() ? nullptr : it->second;
}

// The memory DC's device now draws on `bitmap`.
void SelectLocked(MemoryDc& dc, HGDIOBJ bitmap) {
  // The device is copied and replaced, not changed in place: a drawing call that already holds the
  // old one keeps a consistent surface and size.
  auto device = std::make_shared<Device>(*dc.device);
  // The bitmap must already be in the table, because the subscript would otherwise add an empty
  // entry with a null handle.
  device->surface = Tables().bitmaps[reinterpret_cast<uintptr_t>(bitmap)].handle;
  // The DC's resolution follows the bitmap's size. A window DC keeps the display's, as its raster
  // is not the whole device.
  if (const auto surface = FindSurfaceLocked(device->surface); surface && !dc.window) {
    device->gdiInfo.ulHorzRes = static_cast<ULONG>(surface->so.sizlBitmap.cx);
    device->gdiInfo.ulVertRes = static_cast<ULONG>(surface->so.sizlBitmap.cy);
  }
  dc.device = device;
  dc.bitmap = bitmap;
}

// The device pixels of a logical rectangle's corners, in their order: a negative extent stays inverted.
bool DeviceCorners(const DcState& s, int x, int y, int width, int height, RECTL& out) {
  // Checked before the corners are added up as plain ints, where an overflow would be undefined.
  if (!InRangeSum(x, width) || !InRangeSum(y, height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const POINT corners[2] = {{x, y}, {x + width, y + height}};
  std::vector<POINTFIX> d;
  if (!ToDevice(s, corners, 2, d)) return false;
  // Rounds sixteenths to the nearest pixel, halves upward: 23 gives 1, 24 gives 2, -8 gives 0.
  auto pixel = [](FIX v) { return static_cast<LONG>((int64_t{v} + 8) >> 4); };
  out = RECTL{pixel(d[0].x), pixel(d[0].y), pixel(d[1].x), pixel(d[1].y)};
  return true;
}

// The pixels of the source DC's bitmap, with the part of it the logical rectangle names.
bool SourceOf(HDC hdc, int x, int y, int width, int height, std::shared_ptr<Surface>& surface, RECTL& rect,
              COLORREF& background) {
  // Takes the lock itself, so it must be called without it. A source that is not in the memory DC
  // table fails with ERROR_INVALID_HANDLE.
  std::lock_guard lock(EngineLock());
  const auto dc = FindLocked(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The shared pointer keeps the pixels alive once the lock is dropped, even if the bitmap is
  // deleted meanwhile.
  surface = FindSurfaceLocked(dc->device->surface);
  if (!surface) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  background = dc->draw->state.bkColor;
  return DeviceCorners(dc->draw->state, x, y, width, height, rect);
}

// A copy of a bitmap for a page that is drawn later, in bands.
std::shared_ptr<Surface> SnapshotLocked(const Surface& from) {
  DWORD error = 0;
  auto copy = MakeBitmapLocked(from.so.sizlBitmap, from.so.iBitmapFormat, BMF_TOPDOWN, error);
  if (!copy) return nullptr;
  // The two row strides may differ in length and in sign, so the smaller absolute value is what
  // fits in both.
  const size_t rowBytes = static_cast<size_t>(std::min(std::abs(from.so.lDelta), std::abs(copy->so.lDelta)));
  for (LONG y = 0; y < from.so.sizlBitmap.cy; ++y) {
    // Row y is reached from the top row by the signed stride, so a bottom-up bitmap is copied into
    // the right order as well.
    std::memcpy(static_cast<BYTE*>(copy->so.pvScan0) + static_cast<intptr_t>(copy->so.lDelta) * y,
                static_cast<const BYTE*>(from.so.pvScan0) + static_cast<intptr_t>(from.so.lDelta) * y, rowBytes);
  }
  copy->palette = from.EffectivePalette();
  return copy;
}

// One blit of a DC's bitmap (or none) onto a DC, as the drawing that reaches its device.
BOOL Blit(HDC hdc, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, int srcWidth, int srcHeight,
          HGDIOBJ mask, int xMask, int yMask, BYTE rop3, std::optional<BYTE> backgroundRop3) {
  // The target is resolved before the lock is taken, because AccessMemoryDc takes it as well.
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  // Without a separate background code both tests below look at the same code twice.
  const BYTE back = backgroundRop3.value_or(rop3);
  // The code is a truth table in which bit 2 of the index is the pattern, bit 1 the source and bit
  // 0 the destination. The source matters when the entries with it set differ from those without:
  // 0xCC gives 0x33 against 0, so it is read; 0xF0 gives 0x30 both times, so it is not.
  const bool usesSource = ((rop3 >> 2) & 0x33) != (rop3 & 0x33) || ((back >> 2) & 0x33) != (back & 0x33);
  // The same test for the pattern: 0xF0 gives 0x0F against 0 and needs the brush, while 0xCC gives
  // 0x0C twice and does not.
  const bool usesPattern = ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F) || ((back >> 4) & 0x0F) != (back & 0x0F);
  DrawOp op;
  {
    std::lock_guard lock(EngineLock());
    const DcState& s = dc.draw->state;
    // A mask forces the picture kind even when no source is read, since the pattern kind is
    // submitted before the mask is looked up.
    op = NewOpLocked(s, usesSource || mask != nullptr ? DrawOp::Kind::Picture : DrawOp::Kind::PatBlt);
    if (!DeviceCorners(s, x, y, width, height, op.rect)) return FALSE;
  }
  if (!usesPattern) op.brush = BrushSpec{};
  // A code that reads the pattern needs a brush that has one, so a null brush is replaced by a
  // solid one.
  if (usesPattern && op.brush.kind == BrushSpec::Kind::Null) op.brush = BrushSpec{BrushSpec::Kind::Solid, 0, 0, nullptr};
  op.rop3 = rop3;
  op.backgroundRop3 = backgroundRop3;
  if (op.kind == DrawOp::Kind::PatBlt) {
    if (!usesPattern) op.brush = BrushSpec{BrushSpec::Kind::Solid, 0, 0, nullptr};
    // A pattern fill has nothing to mirror, so inverted corners are put in order. The picture kind
    // keeps them as they are.
    op.rect = RECTL{std::min(op.rect.left, op.rect.right), std::min(op.rect.top, op.rect.bottom),
                    std::max(op.rect.left, op.rect.right), std::max(op.rect.top, op.rect.bottom)};
    // An empty rectangle succeeds without drawing.
    if (op.rect.left == op.rect.right || op.rect.top == op.rect.bottom) return TRUE;
    return Submit(dc, std::move(op));
  }
  std::shared_ptr<Surface> picture;
  RECTL from{};
  COLORREF background = 0xFFFFFF;
  if (usesSource) {
    if (!SourceOf(source, xSrc, ySrc, srcWidth, srcHeight, picture, from, background)) return FALSE;
  } else {
    // A mask without a source: a one-bit picture of the mask's size stands in for the source.
    std::lock_guard lock(EngineLock());
    DWORD error = 0;
    // Its content has no effect, as neither code reads the source. The size is at least 1 x 1, so
    // that a zero extent still yields a bitmap.
    picture = MakeBitmapLocked(SIZEL{std::max(1, std::abs(width)), std::max(1, std::abs(height))}, BMF_1BPP,
                               BMF_TOPDOWN, error);
    if (!picture) {
      SetLastError(error);
      return FALSE;
    }
    from = RECTL{0, 0, std::abs(width), std::abs(height)};
  }
  if (mask != nullptr) {
    std::lock_guard lock(EngineLock());
    const auto it = Tables().bitmaps.find(reinterpret_cast<uintptr_t>(mask));
    // The mask must be a known bitmap of one bit per pixel; both failures report
    // ERROR_INVALID_HANDLE.
    op.mask = it == Tables().bitmaps.end() ? nullptr : FindSurfaceLocked(it->second.handle);
    if (!op.mask || op.mask->so.iBitmapFormat != BMF_1BPP) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (dc.banding) op.mask = SnapshotLocked(*op.mask);
    op.maskAt = POINTL{xMask, yMask};
  }
  {
    std::lock_guard lock(EngineLock());
    // A banding DC draws its page later, when the program may have changed or deleted the bitmap,
    // so it gets its own copy. Other targets use the live surface.
    if (dc.banding) picture = SnapshotLocked(*picture);
    if (!picture) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
  }
  op.picture = picture;
  op.source = from;
  op.monoBackground = background;
  // Tested last, so a bad source or mask fails even when nothing would be drawn.
  if (op.rect.left == op.rect.right || op.rect.top == op.rect.bottom) return TRUE;
  return Submit(dc, std::move(op));
}

}  // namespace

// Returns with the lock held, but releases it while the surface is made. Whatever the caller
// looked up in the tables before the call may be stale afterwards, iterators above all.
HBITMAP NewBitmapObjectLocked(SIZEL size, ULONG format, FLONG flags, std::shared_ptr<Palette> palette) {
  EngineLock().unlock();
  HBITMAP made = EngCreateBitmap(size, 0, format, flags, nullptr);
  EngineLock().lock();
  if (made == nullptr) return nullptr;
  const HSURF handle = reinterpret_cast<HSURF>(made);
  if (const auto surface = FindSurfaceLocked(handle)) surface->palette = std::move(palette);
  Tables().bitmaps[reinterpret_cast<uintptr_t>(made)] = BitmapObject{handle, 0};
  return made;
}

// Null means either an unknown handle or a bitmap whose surface is no longer found.
std::shared_ptr<Surface> BitmapSurfaceLocked(HGDIOBJ bitmap) {
  const auto it = Tables().bitmaps.find(reinterpret_cast<uintptr_t>(bitmap));
  return it == Tables().bitmaps.end() ? nullptr : FindSurfaceLocked(it->second.handle);
}

HBITMAP NewRasterLocked(SIZEL size) {
  const HBITMAP made = NewBitmapObjectLocked(size, BMF_32BPP, BMF_TOPDOWN, DefaultPaletteFor(BMF_32BPP));
  // The mark makes SelectBitmap, DeleteBitmapObject and GetObjectW refuse the handle.
  if (made != nullptr) Tables().bitmaps[reinterpret_cast<uintptr_t>(made)].raster = true;
  return made;
}

void DropRasterLocked(HBITMAP raster) {
  const auto it = Tables().bitmaps.find(reinterpret_cast<uintptr_t>(raster));
  if (it == Tables().bitmaps.end()) return;
  if (it->second.selections > 0) {
    // Window DCs still draw on it, so it is only marked; ReleaseWindowDc calls here again once a
    // DC is gone.
    it->second.orphan = true;
    return;
  }
  const HSURF handle = it->second.handle;
  Tables().bitmaps.erase(it);
  EngDeleteSurface(handle);
}

// Returns null for an unknown raster without setting an error. Several window DCs may share one
// raster, each adding to its count.
HDC NewWindowDcLocked(HBITMAP raster, const RECT* part) {
  const auto it = Tables().bitmaps.find(reinterpret_cast<uintptr_t>(raster));
  if (it == Tables().bitmaps.end()) return nullptr;
  auto dc = std::make_shared<MemoryDc>();
  auto device = std::make_shared<Device>();
  // An empty library: this device has no driver functions to call.
  device->library = std::make_shared<DriverLibrary>();
  device->gdiInfo = DisplayInfo();
  device->handle = NextSerial();
  dc->device = device;
  dc->window = true;
  InitDrawContextLocked(*dc->draw);
  ++it->second.selections;
  // The device must be in place by now, because selecting copies it.
  SelectLocked(*dc, raster);
  if (part != nullptr) {
    DcState& s = dc->draw->state;
    // Moves the origin to the part's corner and confines drawing to the part, both in raster
    // pixels.
    s.viewportOrg = POINTL{part->left, part->top};
    s.bounds = RECTL{part->left, part->top, part->right, part->bottom};
    s.clip.trivial = false;
    s.clip.rects = {*s.bounds};
  }
  const uintptr_t handle = NextSerial();
  Tables().dcs[handle] = dc;
  return reinterpret_cast<HDC>(handle);
}

// Returns false without setting an error when the handle is unknown or belongs to an ordinary
// memory DC.
bool ReleaseWindowDc(HDC hdc) {
  std::shared_ptr<MemoryDc> dc;
  {
    std::lock_guard lock(EngineLock());
    const auto it = Tables().dcs.find(reinterpret_cast<uintptr_t>(hdc));
    if (it == Tables().dcs.end() || !it->second->window) return false;
    dc = it->second;
    Tables().dcs.erase(it);
    auto& raster = Tables().bitmaps[reinterpret_cast<uintptr_t>(dc->bitmap)];
    --raster.selections;
    // Deletes the raster only if this was its last DC; otherwise the call just marks it again. The
    // reference above may dangle afterwards and must not be used.
    if (raster.orphan) DropRasterLocked(reinterpret_cast<HBITMAP>(dc->bitmap));
    ReleaseStateLocked(dc->draw->state);
    // States put aside by saving hold resources too, so they are released along with the current
    // one.
    for (DcState& saved : dc->draw->saved) ReleaseStateLocked(saved);
    dc->draw->saved.clear();
  }
  // Done after the lock is dropped; the local pointer keeps the drawing context alive although the
  // table entry is gone.
  ReleaseDcFonts(*dc->draw);
  return true;
}

// Hands out shared pointers to the current device and drawing context, so state changes made
// through them reach the DC. Drawing is immediate, hence no banding and a page that counts as
// open.
bool AccessMemoryDc(HDC hdc, DcAccess& access) {
  std::lock_guard lock(EngineLock());
  const auto dc = FindLocked(hdc);
  if (!dc) return false;
  access.device = dc->device;
  access.draw = dc->draw;
  access.inPage = true;
  access.banding = false;
  access.memory = true;
  return true;
}

BOOL DeleteMemoryDc(HDC hdc) {
  std::shared_ptr<MemoryDc> dc;
  HSURF own = nullptr;
  {
    std::lock_guard lock(EngineLock());
    const auto it = Tables().dcs.find(reinterpret_cast<uintptr_t>(hdc));
    if (it == Tables().dcs.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (it->second->window) {
      // A window's DC goes with ReleaseDC or EndPaint.
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    dc = it->second;
    Tables().dcs.erase(it);
    // Only a bitmap the program selected was counted; the DC's own was not, and lowering its count
    // would make it negative.
    if (dc->bitmap != dc->stock) --Tables().bitmaps[reinterpret_cast<uintptr_t>(dc->bitmap)].selections;
    // The DC's own bitmap goes with it, whether or not it was selected at the time. Its surface is
    // deleted below, after the lock is dropped.
    const auto own_it = Tables().bitmaps.find(reinterpret_cast<uintptr_t>(dc->stock));
    if (own_it != Tables().bitmaps.end()) {
      own = own_it->second.handle;
      Tables().bitmaps.erase(own_it);
    }
    ReleaseStateLocked(dc->draw->state);
    for (DcState& saved : dc->draw->saved) ReleaseStateLocked(saved);
    dc->draw->saved.clear();
  }
  ReleaseDcFonts(*dc->draw);
  if (own != nullptr) EngDeleteSurface(own);
  return TRUE;
}

// The pointer leads into the current device record, so it should not be kept past the lock: the
// next selection replaces that record.
const GDIINFO* MemoryDcInfoLocked(HDC hdc) {
  const auto dc = FindLocked(hdc);
  return dc ? &dc->device->gdiInfo : nullptr;
}

void ForgetDeviceLocked(const Device& device) {
  for (auto& [handle, dc] : Tables().dcs) {
    // Matches the DCs made from this device, directly or through another memory DC, since
    // CreateCompatibleDC hands the printer on.
    if (dc->printer != device.Hdev()) continue;
    auto alone = std::make_shared<Device>(*dc->device);
    // The copy gets an empty library and no pdev, so later drawing on the DC cannot call into the
    // driver that is going away. Its surface, palette and capabilities stay.
    alone->library = std::make_shared<DriverLibrary>();
    alone->pdev = nullptr;
    dc->device = alone;
    dc->printer = nullptr;
  }
}

// Returns the bitmap that was selected before, so that the program can put it back.
HGDIOBJ SelectBitmap(HDC hdc, HGDIOBJ bitmap) {
  std::lock_guard lock(EngineLock());
  const auto dc = FindLocked(hdc);
  const auto it = Tables().bitmaps.find(reinterpret_cast<uintptr_t>(bitmap));
  if (!dc || it == Tables().bitmaps.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A bitmap is selected into one DC at a time; a window DC keeps its raster.
  if (dc->window || it->second.raster) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Selecting the bitmap the DC already has is allowed and changes nothing; one that is counted
  // for another DC is refused.
  if (it->second.selections > 0 && dc->bitmap != bitmap) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const HGDIOBJ previous = dc->bitmap;
  if (previous != bitmap) {
    // The DC's own bitmap is left out of the counting on both sides, matching DeleteMemoryDc.
    if (previous != dc->stock) --Tables().bitmaps[reinterpret_cast<uintptr_t>(previous)].selections;
    if (bitmap != dc->stock) ++it->second.selections;
    SelectLocked(*dc, bitmap);
  }
  return previous;
}

BOOL DeleteBitmapObject(HGDIOBJ bitmap) {
  HSURF handle = nullptr;
  {
    std::lock_guard lock(EngineLock());
    const auto it = Tables().bitmaps.find(reinterpret_cast<uintptr_t>(bitmap));
    if (it == Tables().bitmaps.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // This refusal, like the one below, sets no error code.
    if (it->second.selections > 0 || it->second.raster) return FALSE;  // still selected into a DC
    for (const auto& [h, dc] : Tables().dcs) {
      if (dc->stock == bitmap) return FALSE;  // a DC's own bitmap goes with the DC
    }
    handle = it->second.handle;
    // The handle leaves the table under the lock, so no DC can select the bitmap between here and
    // the deletion of its surface.
    Tables().bitmaps.erase(it);
  }
  return EngDeleteSurface(handle);
}

// Also true for window rasters and for the DCs' own bitmaps, which share the table.
bool IsBitmapObject(HGDIOBJ object) {
  std::lock_guard lock(EngineLock());
  return Tables().bitmaps.count(reinterpret_cast<uintptr_t>(object)) != 0;
}

}  // namespace wingdi

using namespace wingdi;

HDC CreateCompatibleDC(HDC hdc) {
  auto dc = std::make_shared<MemoryDc>();
  auto device = std::make_shared<Device>();
  device->library = std::make_shared<DriverLibrary>();
  // Made from no DC, it has the display's capabilities (its fonts take the display's resolution).
  device->gdiInfo = DisplayInfo();
  if (hdc != nullptr) {
    DcAccess other;
    // Called before the lock is taken below, as the lookup takes it for itself.
    if (!AccessDc(hdc, other)) return nullptr;
    std::lock_guard lock(EngineLock());
    const Device& printer = *other.device;
    // The printer's capabilities, palette and dither rules; of its driver only DrvDitherColor is asked.
    device->gdiInfo = printer.gdiInfo;
    device->devInfo = printer.devInfo;
    // The driver's pdev is borrowed, not owned. ForgetDeviceLocked clears it, which is why the
    // printer is recorded below.
    device->pdev = printer.pdev;
    if (printer.library) {
      device->library->version = printer.library->version;
      device->library->hooks[INDEX_DrvDitherColor] = printer.library->hooks[INDEX_DrvDitherColor];
    }
    const auto known = FindLocked(hdc);
    // A DC made from another memory DC takes over that one's printer, so a chain of them still
    // leads to the real device.
    dc->printer = known ? known->printer : printer.Hdev();
  }
  device->handle = NextSerial();
  dc->device = device;
  std::lock_guard lock(EngineLock());
  InitDrawContextLocked(*dc->draw);
  auto palette = std::make_shared<Palette>();
  palette->mode = PAL_INDEXED;
  // Index 0 is black and index 1 white.
  palette->colors = {0x000000, 0xFFFFFF};
  // The lock is released inside this call. The DC is not in the table yet, so no other thread can
  // meet it half made.
  const HBITMAP own = NewBitmapObjectLocked(SIZEL{1, 1}, BMF_1BPP, BMF_TOPDOWN, palette);
  if (own == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  dc->stock = own;
  SelectLocked(*dc, own);
  const uintptr_t handle = NextSerial();
  // Entered last, when the bitmap and the drawing state are complete.
  Tables().dcs[handle] = dc;
  return reinterpret_cast<HDC>(handle);
}

// The DC is only checked for validity; the format and colours come from the header. A file mapping
// is not accepted: a non-null section fails with ERROR_INVALID_PARAMETER.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD /*offset*/) {
  if (hdc != nullptr) {
    DcAccess dc;
    if (!AccessDc(hdc, dc)) return nullptr;
  }
  ULONG format = 0;
  LONG width = 0, height = 0;
  bool topDown = false;
  DWORD error = 0;
  auto palette = section == nullptr ? DibPalette(info, usage, format, width, height, topDown, error) : nullptr;
  // No palette means failure. The parser's own error is passed on when it set one.
  if (!palette) {
    SetLastError(error != 0 ? error : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(EngineLock());
  const HBITMAP made = NewBitmapObjectLocked(SIZEL{width, height}, format, topDown ? BMF_TOPDOWN : 0, palette);
  if (made == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Tables().bitmaps[reinterpret_cast<uintptr_t>(made)].dibSection = true;
  // This is the start of the pixel memory, whichever way the rows run, while pvScan0 is the top
  // row. It is written only on success.
  if (bits != nullptr) *bits = FindSurfaceLocked(reinterpret_cast<HSURF>(made))->so.pvBits;
  return made;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  DcAccess access;
  if (!AccessDc(hdc, access)) return nullptr;
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(EngineLock());
  ULONG format = BMF_32BPP;
  std::shared_ptr<Palette> palette = DefaultPaletteFor(BMF_32BPP);
  SIZEL size{width, height};
  // A zero extent yields a 1 x 1 bitmap of one bit per pixel, not a failure.
  if (width == 0 || height == 0) {
    size = SIZEL{1, 1};
    format = BMF_1BPP;
    palette = DefaultPaletteFor(BMF_1BPP);
  } else if (const auto dc = FindLocked(hdc); dc && !dc->window) {
    // The format and colours of the bitmap the memory DC draws on.
    if (const auto surface = FindSurfaceLocked(dc->device->surface)) {
      // A fresh memory DC still holds its one-bit bitmap, so a bitmap made from it before another
      // is selected has one bit per pixel as well.
      format = surface->so.iBitmapFormat;
      palette = surface->EffectivePalette();
    }
  }
  // Cleared first, so that the test after the creation can tell whether a more exact error was set
  // and keep it.
  SetLastError(0);
  const HBITMAP made = NewBitmapObjectLocked(size, format, BMF_TOPDOWN, palette);
  if (made == nullptr && GetLastError() == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return made;
}

// Accepts one plane of one bit per pixel only; other formats fail with ERROR_INVALID_PARAMETER.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0 || planes != 1 || bitsPerPixel != 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const SIZEL size = width == 0 || height == 0 ? SIZEL{1, 1} : SIZEL{width, height};
  std::lock_guard lock(EngineLock());
  SetLastError(0);
  const HBITMAP made = NewBitmapObjectLocked(size, BMF_1BPP, BMF_TOPDOWN, DefaultPaletteFor(BMF_1BPP));
  if (made == nullptr) {
    if (GetLastError() == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // With a zero extent the bitmap is the 1 x 1 replacement, and the program's bits are not read.
  if (bits != nullptr && width > 0 && height > 0) {
    // Rows of whole WORDs, top row first.
    const auto surface = FindSurfaceLocked(reinterpret_cast<HSURF>(made));
    // The program's rows are padded to 16 bits, but only the bytes that hold pixels are copied: a
    // width of 17 steps 4 bytes and copies 3.
    const size_t from = (static_cast<size_t>(width) + 15) / 16 * 2, row = (static_cast<size_t>(width) + 7) / 8;
    for (LONG y = 0; y < height; ++y) {
      std::memcpy(static_cast<BYTE*>(surface->so.pvScan0) + static_cast<intptr_t>(surface->so.lDelta) * y,
                  static_cast<const BYTE*>(bits) + from * static_cast<size_t>(y), row);
    }
  }
  return made;
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  std::lock_guard lock(EngineLock());
  const auto it = Tables().bitmaps.find(reinterpret_cast<uintptr_t>(object));
  const auto surface = it == Tables().bitmaps.end() ? nullptr : FindSurfaceLocked(it->second.handle);
  LOGFONTW logFont{};
  // Fonts are asked only when the handle is not in the bitmap table.
  if (it == Tables().bitmaps.end() && FontLogFontLocked(object, logFont)) {
    // A null buffer asks for the size needed, here as for bitmaps.
    if (buffer == nullptr) return sizeof(LOGFONTW);
    if (size < static_cast<int>(sizeof(LOGFONTW))) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(buffer, &logFont, sizeof logFont);
    return sizeof(LOGFONTW);
  }
  // A window's raster is hidden from programs, so it is answered like an unknown handle.
  if (!surface || it->second.raster) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (buffer == nullptr) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A device bitmap 10 pixels wide at 24 bits reports (240 + 15) / 16 * 2 = 30 bytes a row. A DIB
  // section reports its real stride, made positive because bottom-up rows have a negative one.
  const ULONG bpp = FormatBits(surface->so.iBitmapFormat);
  BITMAP out{};
  out.bmWidth = surface->so.sizlBitmap.cx;
  out.bmHeight = surface->so.sizlBitmap.cy;
  // A DIB section's rows are whole DWORDs, a device bitmap's whole WORDs.
  out.bmWidthBytes = it->second.dibSection ? std::abs(surface->so.lDelta)
                                           : static_cast<LONG>((int64_t{out.bmWidth} * bpp + 15) / 16 * 2);
  out.bmPlanes = 1;
  out.bmBitsPixel = static_cast<WORD>(bpp);
  // Only a DIB section gives out its memory; for other bitmaps the pointer is null.
  out.bmBits = it->second.dibSection ? surface->so.pvBits : nullptr;
  std::memcpy(buffer, &out, sizeof out);
  return sizeof(BITMAP);
}

BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, DWORD rop) {
  // The far corner is summed in 64 bits, as the range check comes only later, in Blit.
  NoteCall note(hdc, "BitBlt", {POINT{x, y}, POINT{static_cast<LONG>(int64_t{x} + width), static_cast<LONG>(int64_t{y} + height)}});
  note.Rop(rop);
  // Bits 16 to 23 hold the truth table: SRCCOPY, 0x00CC0020, gives 0xCC. Both extents are the same
  // logical size, though the two DCs' transforms may still scale them.
  return Blit(hdc, x, y, width, height, source, xSrc, ySrc, width, height, nullptr, 0, 0, static_cast<BYTE>(rop >> 16),
              std::nullopt);
}

// Source and destination have their own extents; one of negative size keeps its corners inverted
// on the way to the device.
BOOL StretchBlt(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, HDC source, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop) {
  NoteCall note(hdc, "StretchBlt", {POINT{xDest, yDest}, POINT{static_cast<LONG>(int64_t{xDest} + destWidth),
                                                              static_cast<LONG>(int64_t{yDest} + destHeight)}});
  note.Rop(rop);
  return Blit(hdc, xDest, yDest, destWidth, destHeight, source, xSrc, ySrc, srcWidth, srcHeight, nullptr, 0, 0,
              static_cast<BYTE>(rop >> 16), std::nullopt);
}

BOOL MaskBlt(HDC hdc, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, HBITMAP mask, int xMask,
             int yMask, DWORD rop) {
  NoteCall note(hdc, "MaskBlt", {POINT{x, y}, POINT{static_cast<LONG>(int64_t{x} + width), static_cast<LONG>(int64_t{y} + height)}});
  note.Rop(rop);
  // The third byte applies where the mask is 1, the top byte where it is 0. 0xAACC0020 copies the
  // source under the mask's ones and, with 0xAA, leaves the destination elsewhere.
  const BYTE foreground = static_cast<BYTE>(rop >> 16), background = static_cast<BYTE>(rop >> 24);
  // Without a mask the background code is dropped and the call equals a BitBlt with the foreground
  // code.
  if (mask == nullptr) {
    return Blit(hdc, x, y, width, height, source, xSrc, ySrc, width, height, nullptr, 0, 0, foreground, std::nullopt);
  }
  return Blit(hdc, x, y, width, height, source, xSrc, ySrc, width, height, mask, xMask, yMask, foreground, background);
}
