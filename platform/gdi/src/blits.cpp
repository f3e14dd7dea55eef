// Pictures: PatBlt, device-independent bitmaps (1 to 32 bits, RGB, bit fields and run-length encoded)
// turned into engine bitmaps and sent to the device, and DrawEscape.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "dcdraw.h"
#include "record.h"
#include "memdc.h"
#include "winplat/errors.h"

namespace wingdi {
namespace {

constexpr LONG kMaxDibSide = 1 << 16;

bool ValidMask(DWORD m) {
  if (m == 0) return false;
  const DWORD shifted = m >> std::countr_zero(m);
  return (shifted & (shifted + 1)) == 0;
}

struct DibLayout {
  BITMAPINFOHEADER h{};
  LONG width = 0, height = 0;
  bool topDown = false;
  ULONG format = 0;
  size_t stride = 0;
  DWORD colors = 0;           // colour-table entries
  DWORD masks[3] = {0, 0, 0};  // BI_BITFIELDS, or the default masks of 16 and 32 bits
  size_t headerBytes = 0;      // header, masks and colour table
};

bool ReadLayout(const BITMAPINFO* info, UINT usage, DibLayout& d, DWORD& error) {
  error = ERROR_INVALID_PARAMETER;
  if (info == nullptr || usage != DIB_RGB_COLORS) return false;
  std::memcpy(&d.h, info, sizeof d.h);
  const BITMAPINFOHEADER& h = d.h;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 4096 || h.biPlanes != 1 || h.biWidth <= 0 ||
      h.biWidth > kMaxDibSide || h.biHeight == 0 || h.biHeight < -kMaxDibSide || h.biHeight > kMaxDibSide) {
    return false;
  }
  d.width = h.biWidth;
  d.topDown = h.biHeight < 0;
  d.height = d.topDown ? -h.biHeight : h.biHeight;
  switch (h.biBitCount) {
    case 1: d.format = BMF_1BPP; break;
    case 4: d.format = BMF_4BPP; break;
    case 8: d.format = BMF_8BPP; break;
    case 16: d.format = BMF_16BPP; break;
    case 24: d.format = BMF_24BPP; break;
    case 32: d.format = BMF_32BPP; break;
    default: return false;
  }
  switch (h.biCompression) {
    case BI_RGB: break;
    case BI_RLE8: if (h.biBitCount != 8 || d.topDown || h.biSizeImage == 0) return false; break;
    case BI_RLE4: if (h.biBitCount != 4 || d.topDown || h.biSizeImage == 0) return false; break;
    case BI_BITFIELDS: if (h.biBitCount != 16 && h.biBitCount != 32) return false; break;
    default: return false;
  }
  d.stride = ((size_t{h.biBitCount} * static_cast<size_t>(d.width) + 31) / 32) * 4;
  size_t offset = h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    // The three masks follow a 40-byte header; a longer header holds them itself.
    std::memcpy(d.masks, reinterpret_cast<const BYTE*>(info) + 40, sizeof d.masks);
    if (h.biSize == sizeof(BITMAPINFOHEADER)) offset += sizeof d.masks;
    for (DWORD m : d.masks) {
      if (!ValidMask(m)) return false;
    }
    if ((d.masks[0] & d.masks[1]) != 0 || (d.masks[0] & d.masks[2]) != 0 || (d.masks[1] & d.masks[2]) != 0) return false;
    if (h.biBitCount == 16 && ((d.masks[0] | d.masks[1] | d.masks[2]) >> 16) != 0) return false;
  } else if (h.biBitCount == 16) {
    d.masks[0] = 0x7C00;
    d.masks[1] = 0x03E0;
    d.masks[2] = 0x001F;
  }
  if (h.biBitCount <= 8) {
    const DWORD most = 1u << h.biBitCount;
    if (h.biClrUsed > most) return false;
    d.colors = h.biClrUsed == 0 ? most : h.biClrUsed;
  }
  d.headerBytes = offset + size_t{d.colors} * sizeof(RGBQUAD);
  error = 0;
  return true;
}

std::shared_ptr<Palette> PaletteOf(const BITMAPINFO* info, const DibLayout& d) {
  auto palette = std::make_shared<Palette>();
  if (d.colors != 0) {
    palette->mode = PAL_INDEXED;
    const BYTE* table = reinterpret_cast<const BYTE*>(info) + d.h.biSize;
    for (DWORD i = 0; i < d.colors; ++i) {
      RGBQUAD q;
      std::memcpy(&q, table + size_t{i} * sizeof q, sizeof q);
      palette->colors.push_back((ULONG{q.rgbRed} << 16) | (ULONG{q.rgbGreen} << 8) | q.rgbBlue);
    }
  } else if (d.masks[0] != 0) {
    palette->mode = PAL_BITFIELDS;
    std::copy(d.masks, d.masks + 3, palette->masks);
  } else {
    palette->mode = PAL_BGR;
  }
  return palette;
}

void SetIndex(BYTE* row, ULONG format, LONG x, BYTE value) {
  if (format == BMF_8BPP) {
    row[x] = value;
  } else {
    BYTE& b = row[x >> 1];
    b = (x & 1) == 0 ? static_cast<BYTE>((b & 0x0F) | (value << 4)) : static_cast<BYTE>((b & 0xF0) | (value & 0x0F));
  }
}

// Decodes RLE8 or RLE4 data into the top-down bitmap; false for a run beyond a row or the bitmap.
bool DecodeRle(const BYTE* data, size_t size, const DibLayout& d, Surface& bitmap) {
  const bool four = d.h.biCompression == BI_RLE4;
  LONG x = 0, y = 0;  // y counts from the bottom
  auto row = [&](LONG fromBottom) {
    return static_cast<BYTE*>(bitmap.so.pvScan0) + static_cast<intptr_t>(bitmap.so.lDelta) * (d.height - 1 - fromBottom);
  };
  size_t i = 0;
  while (i + 1 < size) {
    const BYTE count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      if (y >= d.height || x + count > d.width) return false;
      for (int k = 0; k < count; ++k, ++x) {
        SetIndex(row(y), d.format, x, four ? static_cast<BYTE>((k & 1) == 0 ? value >> 4 : value & 0x0F) : value);
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      if (i + 2 > size) return false;
      x += data[i];
      y += data[i + 1];
      i += 2;
      if (x > d.width || y > d.height) return false;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      const size_t bytes = four ? (size_t{value} + 1) / 2 : value;
      if (i + bytes > size || y >= d.height || x + value > d.width) return false;
      for (int k = 0; k < value; ++k, ++x) {
        const BYTE v = four ? static_cast<BYTE>((k & 1) == 0 ? data[i + k / 2] >> 4 : data[i + k / 2] & 0x0F) : data[i + k];
        SetIndex(row(y), d.format, x, v);
      }
      i += (bytes + 1) & ~size_t{1};
    }
  }
  return true;
}

// Puts the given rows of the DIB (or its decoded runs) into a top-down bitmap of its size, whose other
// rows are 0, and gives it the DIB's palette.
bool FillBitmap(const BITMAPINFO* info, const DibLayout& d, const BYTE* bits, UINT firstScan, UINT scans,
                Surface& bitmap, DWORD& error) {
  bitmap.palette = PaletteOf(info, d);
  if (d.h.biCompression == BI_RLE8 || d.h.biCompression == BI_RLE4) {
    if (!DecodeRle(bits, d.h.biSizeImage, d, bitmap)) {
      error = ERROR_INVALID_PARAMETER;
      return false;
    }
    return true;
  }
  const size_t rowBytes = std::min(d.stride, static_cast<size_t>(bitmap.so.lDelta));
  for (UINT k = 0; k < scans; ++k) {
    // Scan k of the bits is DIB row firstScan + k, counted from the bottom for a bottom-up DIB.
    const int64_t dibRow = int64_t{firstScan} + k;
    if (dibRow >= d.height) break;
    const int64_t top = d.topDown ? dibRow : d.height - 1 - dibRow;
    std::memcpy(static_cast<BYTE*>(bitmap.so.pvScan0) + bitmap.so.lDelta * top, bits + size_t{k} * d.stride, rowBytes);
  }
  return true;
}

std::shared_ptr<Surface> MakeBitmap(const BITMAPINFO* info, const DibLayout& d, const BYTE* bits, UINT firstScan,
                                    UINT scans, DWORD& error) {
  std::shared_ptr<Surface> bitmap;
  {
    std::lock_guard lock(EngineLock());
    bitmap = MakeBitmapLocked(SIZEL{d.width, d.height}, d.format, BMF_TOPDOWN, error);
  }
  if (!bitmap || !FillBitmap(info, d, bits, firstScan, scans, *bitmap, error)) return nullptr;
  return bitmap;
}

// The picture of a DIB drawn on a DC. The call reads the DIB's own rows in place (a surface over them, read
// only, for the length of the call) when they are all given and not run-length encoded and the drawing
// ends with the call on a printer's DC; a DC that journals its drawing for bands keeps the picture past the
// call, and a memory DC may draw into the very bits it reads, so both get a copy. A copy goes into the area the DC kept from its last copy when that is of the same size and free.
std::shared_ptr<Surface> PictureOfDib(const DcAccess& dc, const BITMAPINFO* info, const DibLayout& d, const BYTE* bits,
                                      UINT firstScan, UINT scans, DWORD& error) {
  if (bits == nullptr) {
    error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  const bool rle = d.h.biCompression == BI_RLE8 || d.h.biCompression == BI_RLE4;
  const bool everyRow = !rle && firstScan == 0 && int64_t{scans} >= d.height;
  const SIZEL size{d.width, d.height};
  std::shared_ptr<Surface> bitmap;
  if (everyRow && !dc.banding && !dc.memory) {
    {
      std::lock_guard lock(EngineLock());
      bitmap = MakeBitmapOverLocked(size, static_cast<LONG>(d.stride), d.format, d.topDown ? BMF_TOPDOWN : 0,
                                    const_cast<BYTE*>(bits), error);
    }
    if (bitmap) bitmap->palette = PaletteOf(info, d);
    return bitmap;
  }
  const uint64_t bytes = uint64_t{d.stride} * static_cast<uint64_t>(d.height);
  bool fresh = false;
  {
    std::lock_guard lock(EngineLock());
    DrawContext& draw = *dc.draw;
    // Free: held by the DC alone, no picture of a journalled call lies over it.
    if (!draw.pictureArea || draw.pictureBytes != bytes || draw.pictureArea.use_count() > 1) {
      draw.pictureArea.reset();
      draw.pictureBytes = 0;
      if (bytes > (uint64_t{1} << 30)) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
      }
      std::shared_ptr<BYTE> area(static_cast<BYTE*>(std::calloc(static_cast<size_t>(bytes), 1)), std::free);
      if (!area) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
      }
      draw.pictureArea = std::move(area);
      draw.pictureBytes = bytes;
      fresh = true;
    }
    bitmap = MakeBitmapOverLocked(size, 0, d.format, BMF_TOPDOWN, draw.pictureArea.get(), error);
    if (!bitmap) return nullptr;
    bitmap->area = draw.pictureArea;
  }
  // Rows the call does not give stay 0, as in a new bitmap.
  if (!fresh && !everyRow) std::memset(bitmap->so.pvBits, 0, static_cast<size_t>(bytes));
  if (!FillBitmap(info, d, bits, firstScan, scans, *bitmap, error)) return nullptr;
  return bitmap;
}

// A picture drawn through the DC: the device rectangle of the logical one, and the source part.
BOOL DrawPicture(HDC hdc, int x, int y, int width, int height, const std::shared_ptr<Surface>& bitmap,
                 RECTL source, BYTE rop3) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  DrawOp op;
  {
    std::lock_guard lock(EngineLock());
    const DcState& s = dc.draw->state;
    op = NewOpLocked(s, DrawOp::Kind::Picture);
    const POINT corners[2] = {{x, y}, {static_cast<LONG>(int64_t{x} + width), static_cast<LONG>(int64_t{y} + height)}};
    std::vector<POINTFIX> d;
    if (!InRangeSum(x, width) || !InRangeSum(y, height) || !ToDevice(s, corners, 2, d)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    auto pixel = [](FIX v) { return static_cast<LONG>((int64_t{v} + 8) >> 4); };
    op.rect = RECTL{pixel(d[0].x), pixel(d[0].y), pixel(d[1].x), pixel(d[1].y)};
  }
  // Only the source and the brush are read: a raster operation that uses the brush takes the DC's.
  const bool usesPattern = ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F);
  if (!usesPattern) op.brush = BrushSpec{};
  op.picture = bitmap;
  op.source = source;
  op.rop3 = rop3;
  return Submit(dc, std::move(op));
}

}  // namespace

bool InRangeSum(int64_t a, int64_t b) {
  const int64_t v = a + b;
  return v >= INT32_MIN && v <= INT32_MAX;
}

std::shared_ptr<Surface> BitmapOfDib(const BITMAPINFO* info, const void* bits, UINT usage, UINT firstScan, UINT scans,
                                     DWORD& error) {
  DibLayout d;
  if (!ReadLayout(info, usage, d, error)) return nullptr;
  if (bits == nullptr) {
    error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  return MakeBitmap(info, d, static_cast<const BYTE*>(bits), firstScan, scans, error);
}

std::shared_ptr<Surface> BitmapOfPackedDib(const BITMAPINFO* info, UINT usage, DWORD& error) {
  DibLayout d;
  if (!ReadLayout(info, usage, d, error)) return nullptr;
  const BYTE* bits = reinterpret_cast<const BYTE*>(info) + d.headerBytes;
  return MakeBitmap(info, d, bits, 0, static_cast<UINT>(d.height), error);
}

std::shared_ptr<Surface> BitmapOfPackedDibBytes(const BYTE* data, size_t size, DWORD& error) {
  error = ERROR_INVALID_DATA;
  // The header, and for bit fields the masks after it, lie in the data before the layout reads them.
  if (data == nullptr || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  if (h.biSize > size || (h.biCompression == BI_BITFIELDS && size < sizeof h + 3 * sizeof(DWORD))) return nullptr;
  // A copy on DWORD boundaries, as the layout reads the header in place.
  std::vector<DWORD> aligned((size + 3) / 4);
  std::memcpy(aligned.data(), data, size);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(aligned.data());
  DibLayout d;
  DWORD layoutError = 0;
  if (!ReadLayout(info, DIB_RGB_COLORS, d, layoutError) || d.headerBytes > size) return nullptr;
  const size_t room = size - d.headerBytes;
  const bool rle = d.h.biCompression == BI_RLE8 || d.h.biCompression == BI_RLE4;
  if (rle ? d.h.biSizeImage > room : static_cast<uint64_t>(d.stride) * static_cast<uint64_t>(d.height) > room) {
    return nullptr;
  }
  auto bitmap = MakeBitmap(info, d, reinterpret_cast<const BYTE*>(aligned.data()) + d.headerBytes, 0,
                           static_cast<UINT>(d.height), error);
  if (!bitmap && error == 0) error = ERROR_INVALID_DATA;
  return bitmap;
}

}  // namespace wingdi

using namespace wingdi;

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  NoteCall note(hdc, "PatBlt", {POINT{x, y}, POINT{static_cast<LONG>(int64_t{x} + width), static_cast<LONG>(int64_t{y} + height)}});
  note.Rop(rop);
  const BYTE rop3 = static_cast<BYTE>(rop >> 16);
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  // No source: the operation must not depend on one.
  if (((rop3 >> 2) & 0x33) != (rop3 & 0x33) || !InRangeSum(x, width) || !InRangeSum(y, height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DrawOp op;
  {
    std::lock_guard lock(EngineLock());
    const DcState& s = dc.draw->state;
    op = NewOpLocked(s, DrawOp::Kind::PatBlt);
    if (!ToDeviceRect(s, x, y, x + width, y + height, op.rect)) return FALSE;
  }
  const bool usesPattern = ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F);
  if (usesPattern && op.brush.kind == BrushSpec::Kind::Null) return TRUE;
  if (!usesPattern) op.brush = BrushSpec{BrushSpec::Kind::Solid, 0, 0, nullptr};
  op.rop3 = rop3;
  if (op.rect.left == op.rect.right || op.rect.top == op.rect.bottom) return TRUE;
  return Submit(dc, std::move(op));
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  NoteCall note(hdc, "StretchDIBits", {POINT{xDest, yDest}, POINT{static_cast<LONG>(int64_t{xDest} + destWidth),
                                                                 static_cast<LONG>(int64_t{yDest} + destHeight)}});
  note.Rop(rop);
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return 0;
  DWORD error = 0;
  DibLayout d;
  if (!ReadLayout(info, usage, d, error) || !InRangeSum(xSrc, srcWidth) || !InRangeSum(ySrc, srcHeight)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto bitmap = PictureOfDib(dc, info, d, static_cast<const BYTE*>(bits), 0, static_cast<UINT>(d.height), error);
  if (!bitmap) {
    SetLastError(error);
    return 0;
  }
  // The source rectangle's y counts from the DIB's bottom edge for a bottom-up DIB.
  const LONG top = d.topDown ? ySrc : static_cast<LONG>(int64_t{d.height} - ySrc - srcHeight);
  const RECTL source{xSrc, top, static_cast<LONG>(int64_t{xSrc} + srcWidth), static_cast<LONG>(int64_t{top} + srcHeight)};
  if (!DrawPicture(hdc, xDest, yDest, destWidth, destHeight, bitmap, source, static_cast<BYTE>(rop >> 16))) return 0;
  return srcHeight < 0 ? -srcHeight : srcHeight;
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  NoteCall note(hdc, "SetDIBitsToDevice", {POINT{xDest, yDest}});
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return 0;
  DWORD error = 0;
  DibLayout d;
  if (!ReadLayout(info, usage, d, error) || width > 0x7FFFFFFF || height > 0x7FFFFFFF || lines == 0 ||
      startScan >= static_cast<UINT>(d.height) || !InRangeSum(xSrc, width) || !InRangeSum(ySrc, height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto bitmap = PictureOfDib(dc, info, d, static_cast<const BYTE*>(bits), startScan, lines, error);
  if (!bitmap) {
    SetLastError(error);
    return 0;
  }
  const LONG w = static_cast<LONG>(width), h = static_cast<LONG>(height);
  const LONG top = d.topDown ? ySrc : static_cast<LONG>(int64_t{d.height} - ySrc - h);
  const RECTL source{xSrc, top, xSrc + w, static_cast<LONG>(int64_t{top} + h)};
  if (!DrawPicture(hdc, xDest, yDest, w, h, bitmap, source, 0xCC)) return 0;
  return static_cast<int>(std::min<int64_t>(lines, d.height - int64_t{startScan}));
}

int DrawEscape(HDC hdc, int escape, int inputSize, LPCSTR input) {
  NoteCall note(hdc, "DrawEscape");
  note.Code(escape);
  if (inputSize > 0) note.Data(input, static_cast<size_t>(inputSize));
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return -1;
  if (inputSize < 0 || (inputSize > 0 && input == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (dc.device->library->Hook<PFN_DrvDrawEscape>(INDEX_DrvDrawEscape) == nullptr) return 0;
  DrawOp op;
  {
    std::lock_guard lock(EngineLock());
    op = NewOpLocked(dc.draw->state, DrawOp::Kind::Escape);
  }
  op.escape = static_cast<ULONG>(escape);
  op.data.assign(input, input + inputSize);
  int answer = 1;  // a journalled escape is accepted for the page
  if (!dc.banding) op.escapeAnswer = &answer;
  if (!Submit(dc, std::move(op))) return -1;
  return answer;
}

std::shared_ptr<Palette> wingdi::DibPalette(const BITMAPINFO* info, UINT usage, ULONG& format, LONG& width,
                                            LONG& height, bool& topDown, DWORD& error) {
  DibLayout d;
  if (!ReadLayout(info, usage, d, error)) return nullptr;
  if (d.h.biCompression == BI_RLE8 || d.h.biCompression == BI_RLE4) {
    error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  format = d.format;
  width = d.width;
  height = d.height;
  topDown = d.topDown;
  return PaletteOf(info, d);
}
