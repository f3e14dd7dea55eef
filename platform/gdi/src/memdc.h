#pragma once
// Internal: memory DCs and the bitmaps programs select into them. The printer DC code asks here for the
// DCs it does not know.
#include "dcdraw.h"

namespace wingdi {

bool AccessMemoryDc(HDC dc, DcAccess& access);
// FALSE with ERROR_INVALID_HANDLE when it is no memory DC either.
BOOL DeleteMemoryDc(HDC dc);
const GDIINFO* MemoryDcInfoLocked(HDC dc);
// A printer device goes: memory DCs made compatible with it keep its palette but no longer ask its driver.
void ForgetDeviceLocked(const Device& device);
// SelectObject and DeleteObject of a bitmap; null / FALSE (ERROR_INVALID_HANDLE) for a handle that is none.
HGDIOBJ SelectBitmap(HDC dc, HGDIOBJ bitmap);
BOOL DeleteBitmapObject(HGDIOBJ bitmap);
bool IsBitmapObject(HGDIOBJ object);
// A bitmap of the engine's handle table, registered as a GDI object; null with the last error.
HBITMAP NewBitmapObjectLocked(SIZEL size, ULONG format, FLONG flags, std::shared_ptr<Palette> palette);
// The surface of a bitmap object, null for a handle that is none.
std::shared_ptr<Surface> BitmapSurfaceLocked(HGDIOBJ bitmap);

// Window rasters: 32-bit bitmaps that window DCs draw on. A dropped raster goes with its last DC.
HBITMAP NewRasterLocked(SIZEL size);
void DropRasterLocked(HBITMAP raster);
// A DC with the display's capabilities on the raster, its origin and clip at `part` (null: the whole).
HDC NewWindowDcLocked(HBITMAP raster, const RECT* part);
// ReleaseDC: false for a DC that is no window DC.
bool ReleaseWindowDc(HDC dc);

// The format, size, orientation and palette a DIB header states (no RLE); null with the error otherwise.
std::shared_ptr<Palette> DibPalette(const BITMAPINFO* info, UINT usage, ULONG& format, LONG& width, LONG& height,
                                    bool& topDown, DWORD& error);

}  // namespace wingdi
